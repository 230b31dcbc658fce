// The event domain: one ordered stream of events per session.
//
// One member is the host, the others its clients. Any member issues
// events; a client sends them to the host as requests, the host publishes
// them in the order it takes them, and every member, the host included,
// executes them in that order (RunReceivedEvents, called by the owner with
// runPermitted set). Messages go to the host, to one client or to a mask
// and take no place in the order. A joining client receives the listeners'
// snapshot, then every event after it (its own requests wait for the
// snapshot); a client that reconnects to a new host receives the events it
// missed and sends again the requests the old host never took, or, when
// the new host's history starts after its position ("msgMigrateRestart"),
// joins it again from scratch. The host releases history once its active
// clients have executed it.
//
// Class chain: mpEVENT_DOMAIN (the stream) -> mpMIGRATING_EVENT_DOMAIN
// (connected clients, online and synced state, the choice of host) ->
// mpMANAGED_EVENT_DOMAIN (the listeners and the fan-out to them) -> the
// owner's domain, which supplies Send and GetLocalClient.
//
// Exec ids, request counts and released positions are 16-bit and wrap
// from 65535 to 0; newer and older are decided by the sign of their 16-bit
// difference (mpDomainNewer). Client indices 0-31 only: messages from 32
// and above are dropped and such clients never admitted, since the
// per-client tables hold 32 entries. Every position derived from an exec
// id or a request count is checked against its array; a message that
// would reach outside, a payload of the wrong record, a message from a
// machine outside the connected mask, a release ahead of the host's own
// exec id, an event from a machine that is not the host, and a snapshot
// that lists more clients than its join mask are dropped and counted
// (GetDropCount), the domain unchanged.
//
// Main thread only; no locks.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_strid.h"

inline constexpr int32_t kDomainClients = 32;

// a is newer than b (signed 16-bit difference above 0).
inline bool mpDomainNewer(uint16_t a, uint16_t b) { return int16_t(uint16_t(a - b)) > 0; }
// a - b as a signed 16-bit value.
inline int32_t mpDomainDiff(uint16_t a, uint16_t b) { return int16_t(uint16_t(a - b)); }

// What attaches to a domain, and the domain's own face to its owner. Every
// operation does nothing by default.
class mpDOMAIN_LISTENER {
public:
    virtual ~mpDOMAIN_LISTENER() = default;
    // Synchronisation starts: the host and the members.
    virtual void OnStart(int32_t hostClient, const uint64_t* joinedMask);
    virtual void OnStop();
    virtual void OnClientJoined(int32_t client);
    virtual void OnClientLeft(int32_t client);
    virtual void OnHostChanged(int32_t client);
    // An event or message addressed to this listener; data may be empty.
    virtual void OnMessage(int32_t sender, dsSTRID id, const dsDATA* data);
    virtual void OnManagedStartHost();
    virtual void OnManagedSyncStart();
    virtual void OnManagedSyncEnd();
    // Send the joining client this listener's full state.
    virtual void OnManagedSyncClient(int32_t client);
    virtual const char* GetListenerName() const;
};

// A request issued and not yet confirmed, or a deferred message.
struct mpDOMAIN_REQUEST {
    int32_t kind = 0;   // 1 direct message, 2 message to the host, 3 event
    dsSTRID id;
    int32_t listenerId = -1;
    dsDATA data;
};

struct mpDOMAIN_EVENT_ENTRY {
    int32_t sender = -1;
    dsSTRID id;
    int32_t listenerId = -1;
    dsDATA data;
    uint16_t counts[kDomainClients] = {};
};

class mpEVENT_DOMAIN : public mpDOMAIN_LISTENER {
public:
    enum STATE : int32_t { STATE_NONE = 0, STATE_HOST = 1, STATE_JOINING = 2, STATE_HOST_LOST = 3, STATE_SYNCED = 4 };

    mpEVENT_DOMAIN();
    ~mpEVENT_DOMAIN() override;
    mpEVENT_DOMAIN(const mpEVENT_DOMAIN&) = delete;
    mpEVENT_DOMAIN& operator=(const mpEVENT_DOMAIN&) = delete;

    // Sends the message to the clients of the mask (the transport reaches
    // the low 32 bits; this machine too when its bit is set).
    virtual void Send(const uint64_t* mask, dsSTRID id, const dsDATA* payload) = 0;
    virtual int32_t GetLocalClient() const = 0;

    virtual void Start();
    virtual void Stop();
    // A request (an event for every member, or a message to the host) runs
    // at once on the host and waits on a client as the file comment says.
    // Between Start and the first host (the coordinator's choice still on
    // its way) it waits too: this machine sends it after its join's
    // snapshot, or publishes it when it becomes the host itself, in the
    // order issued. In state none before Start, or after a Stop there,
    // nothing can carry it: it is not kept and a line on stderr says so
    // (TakesRequests is false).
    virtual void IssueEvent(int32_t listenerId, dsSTRID id, const dsDATA* data);
    virtual void SendToHost(int32_t listenerId, dsSTRID id, const dsDATA* data);
    // Whether a request issued now is run or kept to be sent.
    bool TakesRequests() const { return m_state != STATE_NONE || m_started; }
    // The own index delivers before the call returns, in any state.
    virtual void SendToClient(int32_t client, int32_t listenerId, dsSTRID id, const dsDATA* data);
    virtual void SendToMask(uint64_t mask, int32_t listenerId, dsSTRID id, const dsDATA* data);

    virtual int32_t GetAssignedHost() const = 0;
    virtual void GetJoinedMask(uint64_t* out) const = 0;
    virtual void GetOnlineMask(uint64_t* out) const = 0;
    virtual void SetOnline(bool online) = 0;
    virtual void SetSynced(bool synced) = 0;
    virtual bool IsClientJoined(int32_t client) const = 0;

    // Executes the received events while any wait and the state is not
    // none; nothing inside a delivery. A delivery that issues an event on
    // the host has it executed in the same call.
    void RunReceivedEvents();
    // Every field back to its initial value (state none).
    void ResetDomain();

    // This machine starts the domain as its host, with no history.
    void BecomeHost();
    // Joins the domain of host h as a new client; this machine's request
    // count and its own processedRequests entry restart together.
    void JoinHost(int32_t host);
    // Host lost only: reconnects to the new host h.
    void RejoinHost(int32_t host);
    // Host lost only: becomes the host and continues the stream; `mask`
    // holds the clients that migrate.
    void ResumeAsHost(const uint64_t* mask);

    // The domain's receive: a message of the domain's table from sender.
    void ReceiveDomainMessage(int32_t sender, dsSTRID id, const dsDATA* data);

    int32_t GetState() const { return m_state; }
    int32_t GetHostClient() const { return m_hostClient; }
    uint16_t GetExecId() const { return m_execId; }
    uint16_t GetRequestSeq() const { return m_requestSeq; }
    int32_t GetUnexecutedCount() const { return m_unexecutedCount; }
    uint64_t GetActiveMask() const { return m_activeMask; }
    uint64_t GetMigratingMask() const { return m_migratingMask; }
    uint16_t GetLastReleasedExecId() const { return m_lastReleasedExecId; }
    uint16_t GetProcessedRequests(int32_t client) const;
    uint16_t GetReleasedExecId(int32_t client) const;
    const std::vector<mpDOMAIN_EVENT_ENTRY>& GetReceivedEvents() const { return m_receivedEvents; }
    const std::vector<mpDOMAIN_EVENT_ENTRY>& GetPublishedEvents() const { return m_publishedEvents; }
    const std::vector<mpDOMAIN_REQUEST>& GetPendingRequests() const { return m_pendingRequests; }
    const std::vector<mpDOMAIN_REQUEST>& GetDeferredMessages() const { return m_deferredMessages; }
    bool IsExecuting() const { return m_executing; }
    // The exec id of the event the run loop is executing; -1 outside it.
    int32_t GetExecutingExecId() const { return m_runningExecId; }
    bool IsInDelivery() const { return m_inDelivery; }
    bool IsRunPermitted() const { return m_runPermitted; }
    void SetRunPermitted(bool on) { m_runPermitted = on; }
    // Messages dropped since construction (see the file comment).
    uint64_t GetDropCount() const { return m_drops; }
    void CountDrop() { ++m_drops; }

protected:
    // The fan-out, supplied by the managed domain. The notifications of a
    // member joining, leaving or becoming host are named apart from the
    // listener operations the owner calls on the domain.
    virtual void OnHostStarted() = 0;
    virtual void OnSyncBegin() = 0;
    virtual void OnSyncEnd() = 0;
    virtual void DeliverToListener(int32_t sender, dsSTRID id, int32_t listenerId, const dsDATA* data) = 0;
    virtual void OnSyncClient(int32_t client) = 0;
    virtual void NotifyClientJoined(int32_t client) = 0;
    virtual void NotifyClientLeft(int32_t client) = 0;
    virtual void NotifyHostChanged(int32_t client) = 0;

    uint64_t m_joinedMask = 0;
    int32_t m_state = STATE_NONE;
    int32_t m_hostClient = -1;
    uint64_t m_activeMask = 0;
    uint64_t m_migratingMask = 0;

private:
    void SendToOne(int32_t client, dsSTRID id, const dsDATA* payload);
    // A request of `kind` (3 an event, 2 a message to the host): run at once
    // on the host, else queued and sent as `message` while a host is known.
    void SubmitRequest(uint8_t kind, dsSTRID message, int32_t listenerId, dsSTRID id, const dsDATA* data);
    // The requests no host has been sent yet (issued before a host was
    // named or while joining), newest first; none in other states.
    std::vector<mpDOMAIN_REQUEST> HeldRequests() const;
    void SendDomainMsg(uint64_t mask, dsSTRID message, const mpDOMAIN_REQUEST& request);
    void ExecuteRequest(int32_t sender, mpDOMAIN_REQUEST& request);
    void TakeRequest(int32_t sender, mpDOMAIN_REQUEST& request);
    void Publish(int32_t sender, const mpDOMAIN_REQUEST& request);
    void Deliver(int32_t sender, dsSTRID id, int32_t listenerId, const dsDATA& stored);
    void SendEntry(int32_t client, const mpDOMAIN_EVENT_ENTRY& entry);
    void TakeEvent(int32_t sender, const dsDATA* data);
    void OnHostInit(int32_t sender, const dsDATA* data);
    void OnSyncRequest(int32_t sender);
    void OnFinishSync(int32_t sender, const dsDATA* data);
    void OnMigrateJoin(int32_t sender, const dsDATA* data);
    void OnClientRelease(int32_t sender, const dsDATA* data);
    void OnHostRelease(int32_t sender, const dsDATA* data);
    void ClearStream();
    void AnswerWaitingInits();
    // Joins host h; `keepRequests` (a member the new host sends back to
    // join from scratch) keeps this machine's requests and their count.
    void BeginJoin(int32_t host, bool keepRequests);

    uint16_t m_processedRequests[kDomainClients];
    uint16_t m_takenSinceLastEvent[kDomainClients];
    uint16_t m_releasedExecId[kDomainClients];
    bool m_hostInitSeen = false;
    uint16_t m_execId = 65535;
    int32_t m_unexecutedCount = 0;
    // Of the unexecuted events, those a resumed host received from the old
    // host: they come first and were never published here.
    int32_t m_inheritedUnexecuted = 0;
    // Members whose init notification came before this machine hosted.
    uint64_t m_initWaitMask = 0;
    std::vector<mpDOMAIN_EVENT_ENTRY> m_receivedEvents;
    std::vector<mpDOMAIN_EVENT_ENTRY> m_publishedEvents;
    bool m_executing = false;
    bool m_inDelivery = false;
    bool m_runPermitted = false;
    uint16_t m_requestSeq = 65535;
    std::vector<mpDOMAIN_REQUEST> m_pendingRequests;   // newest first
    uint16_t m_lastReleasedExecId = 0;
    std::vector<mpDOMAIN_REQUEST> m_deferredMessages;
    uint64_t m_drops = 0;
    int32_t m_runningExecId = -1;
    // Requests issued before a host was named or while joining: they wait
    // for the snapshot (or for this machine to host).
    int32_t m_joinHeld = 0;
    bool m_joinKeepsRequests = false;
    // Between Start and Stop.
    bool m_started = false;
};

// Host election and migration. The network names one machine coordinator;
// the coordinator's domain collects every connected machine's state
// (offline, online, synchronised with its host), decides who hosts and
// tells every machine what to do. A lone online coordinator hosts at once;
// otherwise an online coordinator hosts a new domain itself, else the
// lowest online index does. When the host leaves, the coordinator asks the
// synchronised members for their exec ids and makes the newest (signed
// 16-bit difference; the lower index on a tie) the new host; the others
// reconnect to it, and members online but not synchronised join it from
// scratch. Only senders in the connected mask are heard; coordinator
// messages from a machine that is not the coordinator, a migration state
// outside a migration and payloads of the wrong record are dropped and
// counted; the coordinator's messages in a state that does not take them
// are ignored.
class mpMIGRATING_EVENT_DOMAIN : public mpEVENT_DOMAIN {
public:
    enum MIGRATION : int32_t {
        MIGRATION_IDLE = 0,
        MIGRATION_FOLLOWER = 1,
        MIGRATION_COLLECTING = 2,
        MIGRATION_SETTLED = 3,
        MIGRATION_MIGRATING = 4,
        MIGRATION_HOST_ASSIGNED = 5
    };

    mpMIGRATING_EVENT_DOMAIN();

    int32_t GetAssignedHost() const override { return m_assignedHost; }
    void GetJoinedMask(uint64_t* out) const override { *out = m_joinedMask; }
    // The coordinator's gathered online mask; empty elsewhere after a reset.
    void GetOnlineMask(uint64_t* out) const override { *out = m_onlineMask; }
    // Sets `online` (false clears synced too) and reports this machine's
    // state to the coordinator, itself included.
    void SetOnline(bool online) override;
    void SetSynced(bool synced) override { m_synced = synced; }
    bool IsClientJoined(int32_t client) const override;
    bool IsOnline() const { return m_online; }
    bool IsSynced() const { return m_synced; }
    uint64_t GetConnectedMask() const { return m_connectedMask; }
    int32_t GetMigrationState() const { return m_migrationState; }
    int32_t GetCoordinator() const { return m_coordinator; }
    uint64_t GetSyncedMask() const { return m_syncedMask; }
    uint64_t GetExpectedMask() const { return m_expectedMask; }
    uint64_t GetRespondedMask() const { return m_respondedMask; }
    uint64_t GetMigrationReportedMask() const { return m_migrationReportedMask; }
    bool IsStateSent() const { return m_stateSent; }
    uint16_t GetMigrationExecId(int32_t client) const;

    // The network's notifications, forwarded by the owner: the start with
    // the coordinator and the connected mask (this machine's bit included),
    // the stop, a client connected or disconnected, the coordinator changed.
    void OnStart(int32_t coordinator, const uint64_t* connectedMask) override;
    void OnStop() override;
    void OnClientJoined(int32_t client) override;
    void OnClientLeft(int32_t client) override;
    void OnHostChanged(int32_t coordinator) override;
    // Every message for the domain: dropped and counted when the sender is
    // outside the connected mask; the migration's nine messages here, the
    // rest to the event domain.
    void OnMessage(int32_t sender, dsSTRID id, const dsDATA* data) override;

    void NetStart(int32_t coordinator, const uint64_t* connectedMask) { OnStart(coordinator, connectedMask); }
    void NetStop() { OnStop(); }
    void NetClientConnected(int32_t client) { OnClientJoined(client); }
    void NetClientDisconnected(int32_t client) { OnClientLeft(client); }
    void NetCoordinatorChanged(int32_t coordinator) { OnHostChanged(coordinator); }

    // Back to no session, the event domain's reset included; the
    // coordinator index is kept.
    void ResetMigration();

private:
    bool IsCoordinator() const;
    bool FromCoordinator(int32_t sender);
    int32_t OwnOnlineState() const;
    void SendTo(uint64_t mask, dsSTRID id, const dsDATA* payload);
    void SendClientState();
    void BeginCoordinating();
    void ProcessClientState(int32_t client, int32_t state, int32_t host);
    void Decide();
    void Elect();
    void StartMigration();
    void RecordMigrationState(int32_t client, bool isOnline, uint16_t execId);
    void CheckMigration();
    void FinishMigration();
    void AssignToUnsynced(int32_t host);
    bool ReceiveMigrationMessage(int32_t sender, dsSTRID id, const dsDATA* data);

    bool m_online = false;
    bool m_synced = false;
    int32_t m_migrationState = MIGRATION_IDLE;
    int32_t m_assignedHost = -1;
    uint16_t m_migrationExecIds[kDomainClients];
    uint64_t m_connectedMask = 0;
    bool m_stateSent = false;
    uint64_t m_respondedMask = 0;
    uint64_t m_onlineMask = 0;
    uint64_t m_expectedMask = 0;
    uint64_t m_migrationReportedMask = 0;
    uint64_t m_syncedMask = 0;
    int32_t m_coordinator = -1;
};

// The listeners: a listener id is the index under which the domain keeps
// the listener, so every machine that attaches the same listeners in the
// same order names them alike. A freed id goes to the next listener.
class mpMANAGED_EVENT_DOMAIN : public mpMIGRATING_EVENT_DOMAIN {
public:
    int32_t AddListener(mpDOMAIN_LISTENER* listener);
    void RemoveListener(int32_t id);
    mpDOMAIN_LISTENER* GetListener(int32_t id) const;
    int32_t GetListenerCount() const { return int32_t(m_listeners.size()); }
    bool AreListenersReady() const { return m_listenersReady; }
    // Listeners not ready, none attached, the migration reset.
    void Reset();

protected:
    void OnHostStarted() override;
    void OnSyncBegin() override;
    void OnSyncEnd() override;
    void DeliverToListener(int32_t sender, dsSTRID id, int32_t listenerId, const dsDATA* data) override;
    void OnSyncClient(int32_t client) override;
    void NotifyClientJoined(int32_t client) override;
    void NotifyClientLeft(int32_t client) override;
    void NotifyHostChanged(int32_t client) override;

private:
    bool m_listenersReady = false;
    std::vector<mpDOMAIN_LISTENER*> m_listeners;
};
