// The relay: exactly-once, per-sender-ordered delivery of registered
// messages between the machines of one network session.
//
// Message types live in one program-wide table (index = net::MESSAGE_ID).
// RegisterRelayMessages creates it with the relay's 21 types, ids 0-20
// ("SetClientAndExecBlock" ... "EndMessage"), and must run before any
// other type is added through AddMessageType. Each type has a delivery
// kind: 0 to all (the origin too when its bit is in the recipients), 1
// everywhere once a host is known, 2 to the recipients of the slot mask,
// 3 unsequenced (written into the open datagram at once, or queued like a
// sequenced message when none is open); any other kind travels but runs
// nowhere.
//
// Every client of the session is a record of the relay's client table (64
// at most; the local one at index 0); the host gives slots 0-31. Send
// queues a message under the local client's next 16-bit exec id. Each
// origin's messages are kept in an ordered array by exec id and executed
// strictly in exec-id order (wrap-around order, net_relay_containers.h):
// a gap stops that origin until the missing message arrives, a copy of a
// message already held or executed is never executed again. Executing a
// message that is not the relay's own raises a kind 9 event (PopEvent).
// The local client keeps its messages until every target has acknowledged
// them; every 64th exec id it drops sends "ReleaseQueue", and the others
// then drop that origin's kept messages up to it.
//
// Datagrams (OpenNextDatagram, FlushDatagram, Receive, OnDelivered,
// OnLost) are built per link within the transport's datagram and window
// budgets: per origin a header ("SetExecBlock", or "SetClientAndExecBlock"
// for a forwarded origin) where a run of exec ids starts or breaks, then
// each message: its id and, for the relay's own, its fixed form (kind 2
// with its recipient mask); any other carries its wire kind (2 bits), for
// kind 2 the 64-bit recipient mask, and its payload's length in bits, so
// that a receiver that does not know the type skips it by that length
// (holding its exec id); then "EndMessage". Kind 2 messages and those that
// are not the relay's own go whole, with their mask, to every link. A lost
// datagram makes its messages go out again; a delivered one acknowledges
// them.
//
// Links are the transport's connections (RELAY_TRANSPORT). A link joins
// the session through AttachLink with a slot given beforehand, or, in a
// session started with StartHost/StartJoin, through AttachPeer without
// one. The relay then announces its clients to it ("AddClient" with each
// client's address and generation bit, repeated until a datagram that
// carried them is delivered), which fills the other side's index
// translation table, and starts streaming to it ("InitStreaming"). A
// station first heard of in an "AddClient" gets a record and is asked for
// directly (ConnectStation). A released client is withdrawn from every
// link with "RemoveClient" under its generation bit; a late withdrawal of
// an older generation leaves the newer announcement alone.
//
// Admission (the host, in Update): a joiner is admitted once it reaches
// every member directly or through a member both link to (the host does
// not count as that member): it gets the first free slot, the others hear
// "HostClientJoined" and the joiner "HostJoinNetwork" with every member's
// slot (events 3, and 1 at the joiner). A member that cannot reach another
// that way splits the session: the one with the most unreachable peers
// is excommunicated with "INCONSISTENT_TOPOLOGY". Joins and excommunications
// form the numbered membership history. Only the host's joining messages
// are obeyed; one from anyone else, or naming a slot of 32 or more, is
// dropped and counted (badControl).
//
// A link that hears nothing for kRelayLinkQuietMs is reported timed out
// ("UpdateClient"); it still counts as linked. What it hears is the
// relay's datagrams or, where the transport keeps the time (QuietTime),
// anything at all: an idle relay's datagram may pack to no bits, which the
// transport does not hand on, while its keep-alives still arrive.
//
// Routing: every client tells the others whom it links to ("AddClient"
// hasLink, then "UpdateClient" on every change). A link that is lost
// (DetachLink without `departed`) keeps its client while some linked
// client still links to it: the relay routes the client via the first
// such neighbour ("StartRouting" with the first exec id the client
// lacks), the neighbour forwards this relay's messages to it under a
// "SetClientAndExecBlock" header and answers with "TransitReceipt" (at
// most once a second per link, and only when it moved), which
// acknowledges them here. When the direct link comes back (AttachLink
// with the same station) the route ends with "StopRouting" and the
// unacknowledged messages go directly. A client nobody links to any more,
// or one that departed, is released (event 4); when that is the host, the
// relay stops (event 5 with "LOST", or "DEACTIVATED" for a host that
// left). In a session with a membership history (StartHost/StartJoin) a
// departed member is released only by the host's declared leave of it
// ("HostExcommunicate" with the departure's reason, not refused later),
// so that every member logs the leave at the same revision; until then it
// is sent nothing and admits nobody. Releasing a record folds the history
// entries about it into the base; a base that then disagrees with the
// joined clients stops the relay with "FATAL_ERROR" (the newest 16
// applied entries are kept for members that missed them).
// A client's record stays while a link reports needing it ("AddClient",
// "UpdateClient" isNeedRef); each relay reports needing the clients that
// are joined, or reachable and not excommunicated, tells its links when
// that changes, and releases a record nobody needs.
// With host migration on (SetHostMigration) losing the host starts an
// election instead ("MigrateStart", "MigrateCommit", "MigrateAbort",
// "MigrateFinalize", "MigrateReject", "NetworkHistory"), see below.
// Client slots are below 32 (the 32-bit joined mask of host migration
// carries no more); a 33rd client is refused.
//
// Hostile datagrams are dropped and counted (GetDropCounts): an origin
// index the link's table does not map, a message id outside the table, a
// relay message's payload that does not read back (the rest of that
// datagram is skipped), another message whose payload does not read back
// as its type within its length (its exec id is taken, it runs nowhere),
// an exec id older than what the origin keeps (a replay), an origin queue
// grown past kRelayMaxKept.
//
// Main thread only: the receive context is process-wide.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_shared_ptr.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/mp/net_relay_containers.h"
#include "engine/mp/net_relay_records.h"
#include "engine/net/net_address.h"
#include "engine/net/net_message_id.h"
#include "engine/net/net_stream.h"

namespace net {

// --- message-type table ---------------------------------------------------

struct MESSAGE_TYPE {
    const dsDATA_TYPE* payloadType = nullptr;
    int32_t kind = 0;
    dsDATA defaultValue;
    dsSTRING name;
    uint8_t flag = 0;
};

enum RELAY_MESSAGE : int32_t {
    RELAY_SET_CLIENT_AND_EXEC_BLOCK = 0,
    RELAY_SET_EXEC_BLOCK = 1,
    RELAY_EMPTY_MESSAGE = 2,
    RELAY_ADD_CLIENT = 3,
    RELAY_REMOVE_CLIENT = 4,
    RELAY_UPDATE_CLIENT = 5,
    RELAY_START_ROUTING = 6,
    RELAY_STOP_ROUTING = 7,
    RELAY_INIT_STREAMING = 8,
    RELAY_TRANSIT_RECEIPT = 9,
    RELAY_RELEASE_QUEUE = 10,
    RELAY_HOST_JOIN_NETWORK = 11,
    RELAY_HOST_CLIENT_JOINED = 12,
    RELAY_HOST_EXCOMMUNICATE = 13,
    RELAY_MIGRATE_START = 14,
    RELAY_NETWORK_HISTORY = 15,
    RELAY_MIGRATE_ABORT = 16,
    RELAY_MIGRATE_COMMIT = 17,
    RELAY_MIGRATE_REJECT = 18,
    RELAY_MIGRATE_FINALIZE = 19,
    RELAY_END_MESSAGE = 20,
    RELAY_LAST_RELAY_ID = RELAY_MIGRATE_FINALIZE,
};

// Creates the table with the relay's 21 types (a second call does
// nothing) and sets the end-of-messages id; true.
bool RegisterRelayMessages();
// Appends a type; its id. Registers the relay's types first when nobody
// has yet, so that they always hold ids 0-20.
int32_t AddMessageType(int32_t kind, const dsDATA_TYPE* payloadType, const char* name,
                       const dsDATA& defaultValue = dsDATA(), uint8_t flag = 0);
int32_t GetMessageTypeCount();
// Null for an id outside the table.
const MESSAGE_TYPE* GetMessageType(int32_t id);

// --- transport --------------------------------------------------------------

// What the relay needs of the connections that carry its datagrams (the
// communication manager in a game, a test's own in memory).
class RELAY_TRANSPORT {
public:
    virtual ~RELAY_TRANSPORT() = default;
    // The next connection that may send now and its datagram's sequence
    // number; -1 when none may (each connection at most once per round).
    virtual int NextSend(uint8_t& sequence) = 0;
    // Bytes this datagram and the link's window still take.
    virtual int DatagramRoom(int connection) const = 0;
    virtual int WindowRoom(int connection) const = 0;
    // Sends the datagram; its fate comes back as Relay OnDelivered/OnLost.
    virtual void SendDatagram(int connection, uint8_t sequence, const ds::BIT_STREAM& datagram) = 0;
    // Closes the connection with the reason's text (an excommunication).
    virtual void CloseLink(int connection, const char* reason) = 0;
    // Asks for a link to a station another client announced at `address`;
    // when it comes up the owner hands it over with AttachPeer. Nothing by
    // default (a transport that only carries fixed links).
    virtual void ConnectStation(const uint8_t stationId[16], const NET_ADDRESS& address)
    {
        (void)stationId;
        (void)address;
    }
    // The address the transport holds for the connection (announced to
    // the other clients); none by default.
    virtual NET_ADDRESS LinkAddress(int connection) const
    {
        (void)connection;
        return NET_ADDRESS();
    }
    // Milliseconds since the connection last received anything, its
    // keep-alives included; -1 when the transport keeps no such time (the
    // default: the relay's own datagrams then count alone).
    virtual int QuietTime(int connection) const
    {
        (void)connection;
        return -1;
    }
};

// --- relay --------------------------------------------------------------------

constexpr int32_t kRelayMaxClients = 64;
constexpr int32_t kRelayMaxSlots = 32;
// Messages one origin may keep before the relay drops what it sends on.
constexpr int32_t kRelayMaxKept = 8192;
constexpr int32_t kRelayEventMessage = 9;
// Membership revisions a session may reach (a declared one beyond is refused).
constexpr int32_t kRelayMaxRevision = 0x40000000;
// Applied history entries a fold keeps (a "NetworkHistory" record's worth),
// for members that missed the host's last declarations.
constexpr int32_t kRelayHistoryKept = 16;

enum RELAY_CLIENT_FLAGS : uint32_t {
    RELAY_CLIENT_IN_USE = 0x1,
    RELAY_CLIENT_JOINED = 0x2,
    RELAY_CLIENT_LINKED = 0x4,
    RELAY_CLIENT_EXCOMMUNICATED = 0x8,
    RELAY_CLIENT_LEAVING = 0x10,
    RELAY_CLIENT_LEFT = 0x20,
    RELAY_CLIENT_EXEC_BASE = 0x40,
    RELAY_CLIENT_STREAMING = 0x80,
    RELAY_CLIENT_TIMED_OUT = 0x100,
    RELAY_CLIENT_MIGRATION_CANDIDATE = 0x200,
    RELAY_CLIENT_WAITING = 0x400,
};

// Event kinds: 1 the local client was admitted (its slot), 2 joining failed
// (the offered slot or -1), 3 another client was admitted (its slot), 4 a
// client left or was excommunicated (its former slot and the reason), 5
// the relay stopped (slot -1, the reason; the last event), 9 a received
// message.
constexpr int32_t kRelayEventJoined = 1;
constexpr int32_t kRelayEventJoinFailed = 2;
constexpr int32_t kRelayEventClientJoined = 3;
constexpr int32_t kRelayEventClientLeft = 4;
constexpr int32_t kRelayEventStopped = 5;
// A new host took over after host migration (its slot).
constexpr int32_t kRelayEventHostMigrated = 8;
// A link quiet for longer than this is reported timed out (it still
// counts as linked).
constexpr uint32_t kRelayLinkQuietMs = 20000;

// An event for the session layer.
struct RELAY_EVENT {
    int32_t messageId = -1;
    dsDATA payload;
    int32_t slot = -1;
    int32_t kind = 0;
    int32_t tag = -1;
    dsSTRID reason;   // kinds 4 and 5
};
using RELAY_EVENT_REF = dsSHARED_PTR<RELAY_EVENT>;

struct RELAY_DROP_COUNTS {
    uint32_t badOrigin = 0;       // an origin index the link's table does not map
    uint32_t badMessageId = 0;    // a message id outside the table
    uint32_t badPayload = 0;      // a payload or mask that did not read back
    uint32_t replay = 0;          // an exec id older than the origin keeps
    uint32_t overflow = 0;        // an origin queue past kRelayMaxKept
    uint32_t unknownReport = 0;   // a delivery report for no datagram
    uint32_t badLink = 0;         // a datagram from a connection no client has
    uint32_t badControl = 0;      // a joining message from the wrong sender or naming a bad slot
    // Messages of a type this machine does not know (yet) when they run:
    // skipped, not hostile, so not in Total.
    uint32_t unknownType = 0;
    uint32_t Total() const
    {
        return badOrigin + badMessageId + badPayload + replay + overflow + unknownReport + badLink + badControl;
    }
};

struct RELAY_QUEUE_ENTRY {
    int32_t messageId = -1;
    uint16_t execId = 0;
    int32_t arrivedVia = 0;
    uint64_t targets = 0;
    uint64_t recipients = 0;
    uint64_t sent = 0;
    uint64_t acknowledged = 0;
    uint64_t sentWithPayload = 0;
    dsDATA payload;
};

struct RELAY_UNSEQUENCED {
    int32_t messageId = -1;
    uint8_t channel = 0;
    dsDATA payload;
};

struct RELAY_SENT_ORIGIN {
    int32_t origin = -1;
    std::vector<uint16_t> execIds;
};

struct RELAY_SENT_DATAGRAM {
    uint8_t sequence = 0;
    int32_t serial = 0;
    uint64_t referenced = 0;
    std::vector<std::pair<int32_t, bool>> removals;
    std::vector<RELAY_SENT_ORIGIN> origins;
};

struct RELAY_CLIENT {
    uint32_t flags = 0;
    int32_t slot = -1;
    uint8_t stationId[16] = {};
    int32_t connection = -1;
    uint64_t confirmed = 0;   // clients whose announcement this link holds
    std::vector<RELAY_SENT_DATAGRAM> sentDatagrams;
    uint16_t lastExecuted = 0xFFFF;
    uint16_t released = 0xFFFF;
    int32_t topologySerial = 0;
    dsVECTOR<int32_t> translation;   // this client's index -> local index
    dsVECTOR<RELAY_QUEUE_ENTRY> queue;
    dsRING_QUEUE<RELAY_UNSEQUENCED> unsequenced;
    std::vector<RELAY_EVENT_REF> pendingEvents;
    NET_STREAM originStream;
    uint32_t lastReceiveTime = 0;
    int32_t linkTag = -1;
    NET_ADDRESS address;
    // Generation bit: flipped each time the local client starts announcing
    // this client; AddClient and RemoveClient carry it.
    bool gen = false;
    // (a client) the links that announced it, and the bit each announced.
    uint64_t referencedBy = 0;
    uint64_t referencedGen = 0;
    // (a client) the links that report needing it ("AddClient", then
    // "UpdateClient" isNeedRef): its record stays while one does.
    uint64_t neededBy = 0;
    // Whether this relay last told its links it needs the client (an
    // "AddClient" says so).
    bool reportedNeed = true;
    // (a departed member) the reason its leave is declared with.
    dsSTRID leaveReason;
    // (a link) clients it reports timed out.
    uint64_t timedOutLinks = 0;
    // (a candidate) its last "MigrateStart" report.
    MIGRATE_START_STRUCT migrateReport;
    // (a link) withdrawn clients it has not yet been told of: {index, gen}.
    std::vector<std::pair<int32_t, bool>> removals;
    // Topology (bit i = local client index i).
    uint64_t links = 0;          // whom this client links to, as it last reported
    uint64_t routeTargets = 0;   // (an origin) whom the local client forwards its messages to
    uint64_t routedVia = 0;      // (a neighbour) whom the local client reaches through it
    int32_t routeVia = -1;       // (a client) the neighbour it is reached through
    // (a neighbour) receipts for the clients its messages are forwarded to.
    int32_t receiptCursor = 0;
    uint32_t lastReceiptTime = 0;
    uint64_t receiptSentMask = 0;
    uint16_t receiptSent[kRelayMaxClients] = {};
};

// One join or leave of the membership history the host declares.
struct RELAY_HISTORY_ENTRY {
    bool isJoin = false;
    int32_t index = -1;
    int32_t slot = -1;
};

class RELAY {
public:
    // `stationId`: the 16 bytes that name this machine.
    RELAY(RELAY_TRANSPORT& transport, const uint8_t stationId[16]);
    virtual ~RELAY();
    RELAY(const RELAY&) = delete;
    RELAY& operator=(const RELAY&) = delete;

    // Starts with the local client at index 0 in `slot`; `hostSlot` is the
    // session host's slot (the local one when hosting). The local messages
    // take exec ids from `firstExecId` on.
    void Start(int32_t slot, int32_t hostSlot, uint16_t firstExecId = 0);
    void Stop();
    bool IsRunning() const { return m_localIndex == 0; }
    // Hosts a new session: the local client joined in slot 0, its
    // membership history at revision 1. `signature` is the session's
    // (0-32767, the caller draws it). Links then come through AttachPeer
    // and the host admits them (Update).
    void StartHost(uint32_t signature, uint16_t firstExecId = 0);
    // Starts as a joining client: not joined, no slot, no host known; the
    // owner connects to the host and hands the link over with AttachPeer.
    // The host's "HostJoinNetwork" joins it (event 1) or fails it (event 2).
    void StartJoin(uint16_t firstExecId = 0);
    // A link came up to a station that holds no slot yet (a joiner, or a
    // member learnt through another link's "AddClient"). Its client index,
    // or -1 (excommunicated station: the caller closes "EXCOMMUNICATED";
    // table full or connection already attached: "REJECTED").
    int32_t AttachPeer(int connection, const uint8_t stationId[16]);
    uint32_t GetSignature() const { return m_signature; }
    // The membership history's next revision: the entries below it are
    // applied; those from it to GetHistoryEnd are pending (declared while
    // an election ran, applied when it ends or up to the revision the new
    // host chooses).
    int32_t GetHistoryRevision() const { return m_historyNext; }
    int32_t GetHistoryEnd() const { return m_historyBase + int32_t(m_history.size()); }
    // The oldest revision still in the log, and the joined clients at it:
    // entries about a released client are folded into that mask.
    int32_t GetHistoryBase() const { return m_historyBase; }
    uint64_t GetHistoryBaseMask() const { return m_historyBaseMask; }
    const std::vector<RELAY_HISTORY_ENTRY>& GetHistory() const { return m_history; }
    // Host migration (off after Start): when the host can no longer be
    // reached, the joined clients elect the candidate with the most live
    // links to joined clients (the lower slot on a tie) instead of ending
    // the session; it takes over after (joined + 1) / 2 - 1 commits, or on
    // its own after slot x 200 + 16,000 ms, and the others raise event 8.
    // The old host coming back during the election aborts it. `newSignature`
    // draws the session signature a new host gives (0-32767).
    void SetHostMigration(bool enabled, int (*newSignature)() = nullptr);
    bool IsMigrating() const { return m_migrating; }
    // The client index the local client proposes as the new host, -1 none.
    int32_t GetProposedHost() const { return m_proposed; }
    // 32 x live links to joined clients - slot + 31.
    int32_t Priority(int32_t index) const;

    // A link to another machine came up and that machine holds `slot`.
    // Its client index, or -1 (slot taken or out of 0-31, table full,
    // connection already attached): the caller closes the link "REJECTED".
    int32_t AttachLink(int connection, int32_t slot, const uint8_t stationId[16]);
    // The link went. A client that `departed` (or that no linked client
    // links to) leaves and its messages are dropped; otherwise it stays
    // and is routed through a neighbour. False when no client has the
    // connection. `reason` (default "DEACTIVATED" or "LOST") goes with
    // the events.
    bool DetachLink(int connection, bool departed = true, const char* reason = nullptr);

    // Queues a message for the clients at the slots of `slotMask`; its exec
    // id, or -1 for an unsequenced message written at once (or dropped when
    // it did not fit) and for a stopped relay or an unknown id.
    int32_t Send(uint32_t slotMask, int32_t messageId, const dsDATA& payload);
    // Executes every pending origin's queue and trims the queues.
    void Update();

    // Datagram building: the next link's slot with its datagram filled
    // (the caller may add nothing of its own yet and calls FlushDatagram),
    // or -1 when the transport offers no more links.
    int32_t OpenNextDatagram();
    void FlushDatagram();
    // A datagram arrived on the connection, with the connection's tag.
    void Receive(int connection, ds::BIT_STREAM& datagram, int32_t tag = -1, uint8_t channel = 0);
    // The transport's report on a datagram this relay sent.
    void OnDelivered(int connection, uint8_t sequence);
    void OnLost(int connection, uint8_t sequence);

    RELAY_EVENT_REF PopEvent();

    // The host excommunicates a client ("HostExcommunicate" to every joined
    // client): each closes its link with the reason, raises event 4 and
    // refuses that station from then on; the excommunicated relay stops
    // with event 5. False when the local client is not the host or the
    // client is not a joined one.
    bool Excommunicate(int32_t slot, const dsSTRID& reason);
    bool SendExcommunicate(int32_t index, const dsSTRID& reason);
    bool IsExcommunicated(const uint8_t stationId[16]) const;

    // 1 joined, 0 taken but not joined, -1 free.
    int32_t IsSlotJoined(int32_t slot) const;
    int32_t GetHostSlot() const;
    int32_t GetSlotTag(int32_t slot) const;
    // Milliseconds since the direct link of the slot last heard anything
    // (see QuietTime); -1 for the local slot, a free one or one not linked.
    int32_t GetSlotQuietTime(int32_t slot) const;
    int32_t GetClientCount() const { return int32_t(m_clients.size()); }
    const RELAY_CLIENT* GetClient(int32_t index) const;
    // Messages the local client still keeps (not acknowledged by all).
    int32_t GetKeptCount() const;
    // Messages sent or forwarded but not yet known delivered everywhere.
    bool IsIdle() const;
    const RELAY_DROP_COUNTS& GetDropCounts() const { return m_drops; }

private:
    int32_t FindClientByConnection(int connection) const;
    int32_t AllocClient();
    uint64_t JoinedMask() const;
    uint64_t StreamTargets() const;
    int32_t QueueOwn(int32_t messageId, uint64_t recipients, uint64_t targets, const dsDATA& payload);
    void StartStreaming(int32_t client);
    void ExecuteQueue(int32_t origin);
    void ExecuteRelayMessage(int32_t origin, const RELAY_QUEUE_ENTRY& entry);
    void ReleaseClient(int32_t index, const char* reason);
    void RaiseStatus(int32_t kind, int32_t slot, const dsSTRID& reason);
    void OnHostExcommunicate(int32_t origin, const dsDATA& payload);
    void AnnounceLink(int32_t index);
    void RecomputeRoutes();
    void EndRoute(int32_t client);
    bool FindRoute(int32_t client);
    void SendReceipts();
    void OnUpdateClient(int32_t origin, const dsDATA& payload);
    void OnStartRouting(int32_t origin, const dsDATA& payload);
    void OnStopRouting(int32_t origin, const dsDATA& payload);
    void OnTransitReceipt(int32_t origin, const dsDATA& payload);
    void RaiseMessage(int32_t origin, int32_t messageId, const dsDATA& payload);
    // A message that is not the relay's own, after its id: its wire kind,
    // mask and length, its payload read as the type or kept as bits. False
    // when the rest of the datagram cannot be read.
    bool ReadForeign(int32_t link, int32_t origin, bool haveExec, uint16_t& running, int32_t id,
                     const MESSAGE_TYPE* type, ds::BIT_STREAM& stream, uint8_t channel);
    // A sequenced message under exec id `running` (which moves on): held in
    // the origin's queue unless already there or a replay.
    void StoreSequenced(int32_t link, int32_t origin, uint16_t& running, int32_t id, uint64_t recipients,
                        dsDATA& payload);
    // RaiseMessage with a raw payload read as its type first (skipped when
    // it cannot be: counted unknownType while the type is not known here,
    // badPayload when the bits do not read back as it).
    void RaiseResolved(int32_t origin, int32_t messageId, const dsDATA& payload);
    // One message's id and body into `item`: the relay's own in their
    // fixed forms, any other with its wire kind and length (net_relay.cpp).
    void WriteMessage(NET_STREAM& item, int32_t messageId, int32_t kind, const uint64_t* mask, const dsDATA& payload);
    int32_t FindClientByStation(const uint8_t stationId[16]) const;
    int32_t SetUpClient(const uint8_t stationId[16]);
    int32_t FirstFreeSlot() const;
    bool CanReach(int32_t a, int32_t b, bool viaHost) const;
    int32_t CountUnreachable(int32_t client, bool viaHost) const;
    void Admit();
    void AdmitClient(int32_t index);
    void MarkJoined(int32_t index, int32_t slot);
    void OnHostJoinNetwork(int32_t origin, const dsDATA& payload);
    void OnHostClientJoined(int32_t origin, const dsDATA& payload);
    void OnRemoveClient(int32_t link, const dsDATA& payload);
    void Unreference(int32_t link, int32_t client);
    void Withdraw(int32_t index);
    void CheckQuietLinks();
    int32_t LinkQuietTime(int32_t index, uint32_t now) const;
    bool IsHostReachable() const;
    void ElectionStep();
    void SendMigrateStart();
    // A linked, joined member that is neither timed out nor the old host:
    // one whose report the election waits for.
    bool IsElectionMember(size_t index) const;
    // Whether every linked member other than the old host reported itself
    // a candidate of this election.
    bool AllCandidatesReported() const;
    void EndMigration();
    void Finalize();
    void SendToLinked(int32_t messageId, const dsDATA& payload, uint64_t only = ~uint64_t(0));
    void OnMigrateStart(int32_t origin, const dsDATA& payload);
    void OnMigrateCommit(int32_t origin, const dsDATA& payload);
    void OnMigrateAbort(int32_t origin);
    void OnMigrateFinalize(int32_t origin, const dsDATA& payload);
    void OnMigrateReject(int32_t origin);
    void OnNetworkHistory(int32_t origin, const dsDATA& payload);
    // The history: a declared join or leave is applied and logged, or only
    // logged while an election runs (pending); replaying applies the
    // pending entries below `revision` and drops the rest.
    void RecordHistory(bool isJoin, int32_t index, int32_t slot);
    void ApplyHistoryJoin(int32_t index, int32_t slot);
    void ApplyHistoryLeave(int32_t index, const dsSTRID& reason);
    void ReplayHistory(int32_t revision);
    int32_t ChooseFinalRevision(uint64_t& joined) const;
    void SendHistoryTo(int32_t client);
    void TrimQueues();
    // A joined member that departed or lost every path: it stays joined,
    // receives nothing, until the host's declared leave of it runs.
    void MarkDeparted(int32_t index, const char* reason);
    void DeclareDepartures();
    bool IsNeeded(int32_t index) const;
    void ForgetIfUnneeded(int32_t index);
    void EvaluateNeeds();
    uint64_t MemberMask() const;
    void FoldHistory(int32_t index);
    // A history found broken stops the running relay with "FATAL_ERROR";
    // true when it did.
    bool StopIfHistoryBroken();
    bool IsRecipient(int32_t origin, const RELAY_QUEUE_ENTRY& entry, int32_t kind) const;
    bool FillTopology(int32_t link);
    bool FillOrigin(int32_t origin, int32_t link);
    void ReadDatagram(int32_t link, ds::BIT_STREAM& stream, uint8_t channel);
    void ApplyAddClient(int32_t link, const dsDATA& payload);
    void SetAnnouncedLink(int32_t link, int32_t client, bool hasLink);
    bool NextGen(const uint8_t stationId[16]);
    void Report(int connection, uint8_t sequence, bool delivered);
    bool ConsumeBudget(uint32_t bits);

    RELAY_TRANSPORT& m_transport;
    uint8_t m_stationId[16] = {};
    int32_t m_localIndex = -1;
    int32_t m_hostIndex = -1;
    int32_t m_hostSlot = -1;
    std::vector<RELAY_CLIENT> m_clients;
    int32_t m_slots[kRelayMaxSlots];
    dsRING_QUEUE<RELAY_EVENT_REF> m_events;
    int32_t m_currentLink = -1;
    uint8_t m_datagramSequence = 0;
    NET_STREAM m_directStream;
    int32_t m_datagramSerial = 0;
    int64_t m_windowBits = 0;
    int64_t m_datagramBits = 0;
    uint16_t m_nextExecId = 0;
    uint64_t m_pending = 0;
    bool m_topologyChanged = false;
    bool m_admissionBlocked = false;
    uint32_t m_signature = 0;
    bool m_migrationEnabled = false;
    int (*m_newSignature)() = nullptr;
    bool m_migrating = false;
    int32_t m_proposed = -1;
    int32_t m_requiredVotes = 0;
    // The priority this client last reported in its "MigrateStart": every
    // member compares the same reported numbers, its own included.
    int32_t m_reportedPriority = 0;
    uint64_t m_votes = 0;
    uint16_t m_voteStart = 0;
    int32_t m_oldHost = -1;
    int32_t m_historyBase = 0;
    int32_t m_historyNext = 0;
    bool m_replaying = false;
    // The session keeps a membership history (StartHost, or admitted by
    // a host); the fixed-slot sessions of Start do not.
    bool m_historyOn = false;
    uint64_t m_historyBaseMask = 0;
    // A fold found the history disagreeing with the joined clients: the
    // relay stops with "FATAL_ERROR" at the next Update (never while a
    // datagram is read).
    bool m_historyBroken = false;
    std::vector<RELAY_HISTORY_ENTRY> m_history;
    // The generation bit each station was last announced with.
    std::vector<std::pair<std::vector<uint8_t>, bool>> m_generations;
    NET_STREAM m_forwardStream;
    // Reused for each item and each datagram built, and for counting a
    // message's payload.
    NET_STREAM m_itemStream;
    NET_STREAM m_payloadStream;
    NET_STREAM m_datagramStream;
    // A foreign message's bits as they came, before they are read.
    std::vector<uint8_t> m_rawBytes;
    RELAY_DROP_COUNTS m_drops;
};

// The slot global: the slot of the link whose datagram is being read or
// built, -1 outside.
int32_t RelayCurrentSlot();

}   // namespace net
