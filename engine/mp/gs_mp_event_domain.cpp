/*
 * Keeps a group of machines executing one ordered stream of events, and moves the role of host to
 * another machine when the host is lost. Members send requests to the host, which turns them into
 * events for the active clients, itself included; each machine runs them in order from
 * m_receivedEvents. A coordinator, which need not be the host, collects the states of the machines
 * and elects or resumes a host. A joining client takes a snapshot and then the stream, while a
 * migrating one takes just the events it missed. Counters are 16 bits wide, start at 65535 and
 * wrap.
 */
#include "engine/mp/gs_mp_event_domain.h"

#include <algorithm>
#include <bit>
#include <cstdio>

#include "engine/mp/mp_event_domain_records.h"
#include "engine/mp/mp_message_data.h"
#include "engine/mp/mp_record_type.h"

namespace {

bool EvdomValidClient(int32_t client) { return client >= 0 && client < kDomainClients; }

// An invalid client, such as -1 for no host, gives an empty mask, so sends to it go nowhere and
// tests against it fail.
uint64_t EvdomBit(int32_t client) { return EvdomValidClient(client) ? (uint64_t(1) << client) : 0; }

template <class T>
dsDATA EvdomRecord(const T& record)
{
    dsDATA data;
    data.AssignTyped(&mpRecordType<T>(), &record);
    return data;
}

template <class T>
const T* EvdomRecordOf(const dsDATA* data)
{
    return data ? ds_data::dsDATA_TYPE_IMPL<mpRECORD<T>>::RecordOf(*data) : nullptr;
}

const mpEVENT_DOMAIN_IDS& EvdomIds() { return mpEventDomainIds(); }

}   // namespace

// --- listener defaults ---------------------------------------------------------------------------

void mpDOMAIN_LISTENER::OnStart(int32_t, const uint64_t*) {}
void mpDOMAIN_LISTENER::OnStop() {}
void mpDOMAIN_LISTENER::OnClientJoined(int32_t) {}
void mpDOMAIN_LISTENER::OnClientLeft(int32_t) {}
void mpDOMAIN_LISTENER::OnHostChanged(int32_t) {}
void mpDOMAIN_LISTENER::OnMessage(int32_t, dsSTRID, const dsDATA*) {}
void mpDOMAIN_LISTENER::OnManagedStartHost() {}
void mpDOMAIN_LISTENER::OnManagedSyncStart() {}
void mpDOMAIN_LISTENER::OnManagedSyncEnd() {}
void mpDOMAIN_LISTENER::OnManagedSyncClient(int32_t) {}
const char* mpDOMAIN_LISTENER::GetListenerName() const { return "unknown"; }

// --- the event domain ----------------------------------------------------------------------------

mpEVENT_DOMAIN::mpEVENT_DOMAIN()
{
    mpRegisterEventDomainRecords();
    ResetDomain();
}

mpEVENT_DOMAIN::~mpEVENT_DOMAIN() = default;

void mpEVENT_DOMAIN::ResetDomain()
{
    for (int32_t i = 0; i < kDomainClients; ++i) {
        // 65535 is the value before 0, so the first event or request moves a counter to 0.
        // m_execId and m_requestSeq start the same way.
        m_processedRequests[i] = 65535;
        m_takenSinceLastEvent[i] = 0;
        m_releasedExecId[i] = 65535;
    }
    m_state = STATE_NONE;
    m_hostClient = -1;
    m_hostInitSeen = false;
    m_activeMask = m_joinedMask = m_migratingMask = 0;
    m_initWaitMask = 0;
    m_execId = 65535;
    m_unexecutedCount = 0;
    m_inheritedUnexecuted = 0;
    m_receivedEvents.clear();
    m_publishedEvents.clear();
    m_executing = m_inDelivery = m_runPermitted = false;
    m_requestSeq = 65535;
    m_pendingRequests.clear();
    m_lastReleasedExecId = 0;
    m_deferredMessages.clear();
    m_joinHeld = 0;
    m_joinKeepsRequests = false;
    m_started = false;
}

uint16_t mpEVENT_DOMAIN::GetProcessedRequests(int32_t client) const
{
    return EvdomValidClient(client) ? m_processedRequests[client] : 0;
}

uint16_t mpEVENT_DOMAIN::GetReleasedExecId(int32_t client) const
{
    return EvdomValidClient(client) ? m_releasedExecId[client] : 0;
}

// Drops the events and requests of this machine but leaves m_joinHeld and m_publishedEvents to the
// callers. HeldRequests must be called before it, since that copies from m_pendingRequests.
void mpEVENT_DOMAIN::ClearStream()
{
    m_execId = 65535;
    m_unexecutedCount = 0;
    m_inheritedUnexecuted = 0;
    m_receivedEvents.clear();
    m_requestSeq = 65535;
    m_pendingRequests.clear();
}

void mpEVENT_DOMAIN::SendToOne(int32_t client, dsSTRID id, const dsDATA* payload)
{
    const uint64_t mask = EvdomBit(client);
    if (mask)
        Send(&mask, id, payload);
}

// `message` names the envelope and request.id what it carries. The kind is not sent: the receiver
// derives it from the envelope, 3 for an event request and 2 for a host message.
void mpEVENT_DOMAIN::SendDomainMsg(uint64_t mask, dsSTRID message, const mpDOMAIN_REQUEST& request)
{
    if (!mask)
        return;
    DOMAIN_MSG record;
    mpStoreMessageData(record.data, request.data);
    record.id = request.id;
    record.listenerId = request.listenerId;
    const dsDATA payload = EvdomRecord(record);
    Send(&mask, message, &payload);
}

void mpEVENT_DOMAIN::Start()
{
    // Before SetOnline: a lone coordinator becomes host inside it and runs
    // what was issued meanwhile.
    m_started = true;
    SetOnline(true);
}

void mpEVENT_DOMAIN::Stop()
{
    // Sent while m_hostClient still names the host; the lines below forget it.
    if ((m_state == STATE_JOINING || m_state == STATE_HOST_LOST || m_state == STATE_SYNCED) && m_hostClient != -1)
        SendToOne(m_hostClient, EvdomIds().msgClientStopSync, nullptr);
    m_hostInitSeen = false;
    ClearStream();
    m_hostClient = -1;
    m_joinHeld = 0;
    m_started = false;
    SetOnline(false);
    SetSynced(false);
}

void mpEVENT_DOMAIN::IssueEvent(int32_t listenerId, dsSTRID id, const dsDATA* data)
{
    SubmitRequest(3, EvdomIds().msgEventReqMessage, listenerId, id, data);
}

void mpEVENT_DOMAIN::SendToHost(int32_t listenerId, dsSTRID id, const dsDATA* data)
{
    SubmitRequest(2, EvdomIds().msgHostMessage, listenerId, id, data);
}

// Kind 3 asks the host to publish an event for everyone, kind 2 to deliver a message on its own
// machine. The host runs its own requests at once and leaves m_requestSeq alone, so its request
// count and the processed count stay in step. Others queue the request until an event confirms it.
void mpEVENT_DOMAIN::SubmitRequest(uint8_t kind, dsSTRID message, int32_t listenerId, dsSTRID id, const dsDATA* data)
{
    if (!TakesRequests()) {
        // Nothing will ever send it: said, not dropped silently.
        std::fprintf(stderr, "mp: event domain not started: '%s' not sent\n", id.GetStr() ? id.GetStr() : "");
        return;
    }
    mpDOMAIN_REQUEST request;
    request.kind = kind;
    request.id = id;
    request.listenerId = listenerId;
    if (data)
        request.data = *data;
    if (m_state == STATE_HOST) {
        ExecuteRequest(GetLocalClient(), request);
        return;
    }
    // Newest first: index 0 is the last request issued, so the untaken ones are a prefix, and
    // sending in order means walking backwards.
    m_pendingRequests.insert(m_pendingRequests.begin(), request);
    ++m_requestSeq;
    if (m_state == STATE_JOINING || m_state == STATE_NONE)
        ++m_joinHeld;
    // While the host is lost (a new one named included) requests wait for
    // its init notification, which says which it has taken and sends the
    // rest; sent now as well they would run twice. A joining client's wait
    // for the snapshot, which counts none of them, so the count of its
    // untaken requests starts right; a started domain that has no host yet
    // waits for the join or for hosting itself.
    if (m_hostClient != -1 && m_state != STATE_HOST_LOST && m_state != STATE_JOINING)
        SendDomainMsg(EvdomBit(m_hostClient), message, request);
}

// The newest m_joinHeld entries of the queue, those issued while no host could take them. In other
// states the result is empty, because the requests have been sent or wait for the new host's init
// notification.
std::vector<mpDOMAIN_REQUEST> mpEVENT_DOMAIN::HeldRequests() const
{
    std::vector<mpDOMAIN_REQUEST> held;
    if (m_state != STATE_NONE && m_state != STATE_JOINING)
        return held;
    const int32_t count = std::min(m_joinHeld, int32_t(m_pendingRequests.size()));
    held.assign(m_pendingRequests.begin(), m_pendingRequests.begin() + count);
    return held;
}

// A message to this machine is stored and loaded as if it had travelled, then delivered at once,
// outside the event stream. One to another machine goes directly there, whoever is host.
void mpEVENT_DOMAIN::SendToClient(int32_t client, int32_t listenerId, dsSTRID id, const dsDATA* data)
{
    const dsDATA empty;
    if (client == GetLocalClient()) {
        dsDATA stored;
        mpStoreMessageData(stored, data ? *data : empty);
        Deliver(client, id, listenerId, stored);
        return;
    }
    mpDOMAIN_REQUEST request;
    request.kind = 1;
    request.id = id;
    request.listenerId = listenerId;
    if (data)
        request.data = *data;
    SendDomainMsg(EvdomBit(client), EvdomIds().msgDomainMessage, request);
}

void mpEVENT_DOMAIN::SendToMask(uint64_t mask, int32_t listenerId, dsSTRID id, const dsDATA* data)
{
    mpDOMAIN_REQUEST request;
    request.kind = 1;
    request.id = id;
    request.listenerId = listenerId;
    if (data)
        request.data = *data;
    SendDomainMsg(mask, EvdomIds().msgDomainMessage, request);
}

// Kind 3 is published and runs only when the event comes back through TakeEvent, on the host as on
// the others; the rest is delivered right here.
void mpEVENT_DOMAIN::ExecuteRequest(int32_t sender, mpDOMAIN_REQUEST& request)
{
    if (request.kind == 3) {
        if (m_state == STATE_HOST)
            Publish(sender, request);
        return;
    }
    dsDATA stored;
    mpStoreMessageData(stored, request.data);
    Deliver(sender, request.id, request.listenerId, stored);
}

void mpEVENT_DOMAIN::TakeRequest(int32_t sender, mpDOMAIN_REQUEST& request)
{
    // Counted before it runs, because Publish moves the counts into the event it sends. Two host
    // messages and then an event request from client 5 give that event increments[5] = 3, which
    // confirms all three.
    ++m_takenSinceLastEvent[sender];
    ExecuteRequest(sender, request);
}

// The entry stays in m_publishedEvents until this machine has executed the event itself; until
// then it is also sent to clients that join or migrate. Taken counts not yet reported leave with
// the event and restart at 0.
void mpEVENT_DOMAIN::Publish(int32_t sender, const mpDOMAIN_REQUEST& request)
{
    mpDOMAIN_EVENT_ENTRY& entry = m_publishedEvents.emplace_back();
    entry.sender = sender;
    entry.id = request.id;
    entry.listenerId = request.listenerId;
    mpStoreMessageData(entry.data, request.data);
    DOMAIN_EVENT record;
    record.data = entry.data;
    record.id = request.id;
    record.listenerId = request.listenerId;
    record.sender = sender;
    for (int32_t i = 0; i < kDomainClients; ++i) {
        entry.counts[i] = m_takenSinceLastEvent[i];
        record.increments[i] = m_takenSinceLastEvent[i];
        m_takenSinceLastEvent[i] = 0;
    }
    const dsDATA payload = EvdomRecord(record);
    // m_activeMask holds the host's own bit too, and that copy is what brings the event to its own
    // TakeEvent.
    const uint64_t mask = m_activeMask;
    Send(&mask, EvdomIds().msgEvent, &payload);
}

// Runs one message or event here. Listener id -1 marks the domain's own events, which change the
// membership before the listeners are told; the joined mask makes a repeated join or leave notify
// nobody.
void mpEVENT_DOMAIN::Deliver(int32_t sender, dsSTRID id, int32_t listenerId, const dsDATA& stored)
{
    // Only the outermost delivery clears the flag. While it is set, TakeEvent just queues, so one
    // event cannot start another in the middle of a listener's call.
    const bool outer = !m_inDelivery;
    m_inDelivery = true;
    dsDATA data;
    mpLoadMessageData(data, stored);
    if (listenerId == -1) {
        const auto* ref = EvdomRecordOf<CLIENT_REF_MSG>(&data);
        const int32_t c = ref ? ref->client : -1;
        if (!EvdomValidClient(c)) {
            if (ref)
                CountDrop();
        } else if (id == EvdomIds().evtDomainClientJoined) {
            if (!(m_joinedMask & EvdomBit(c))) {
                m_joinedMask |= EvdomBit(c);
                NotifyClientJoined(c);
            }
        } else if (id == EvdomIds().evtDomainClientLeft) {
            if (m_joinedMask & EvdomBit(c)) {
                m_joinedMask &= ~EvdomBit(c);
                NotifyClientLeft(c);
            }
        } else if (id == EvdomIds().evtDomainHostChanged) {
            NotifyHostChanged(c);
        }
    }
    DeliverToListener(sender, id, listenerId, &data);
    if (outer)
        m_inDelivery = false;
}

void mpEVENT_DOMAIN::RunReceivedEvents()
{
    if (m_inDelivery)
        return;
    while (m_unexecutedCount > 0 && m_state != STATE_NONE) {
        // The last m_unexecutedCount entries wait, oldest first. With m_execId 9 and three
        // waiting, the ids run are 7, 8 and 9.
        const size_t position = m_receivedEvents.size() - size_t(m_unexecutedCount);
        // The entry is copied: a delivery may grow the array.
        const mpDOMAIN_EVENT_ENTRY entry = m_receivedEvents[position];
        m_executing = true;
        m_runningExecId = uint16_t(m_execId - uint16_t(m_unexecutedCount - 1));
        Deliver(entry.sender, entry.id, entry.listenerId, entry.data);
        m_runningExecId = -1;
        m_executing = false;
        if (m_unexecutedCount <= 0)
            break;   // a delivery reset or stopped the domain
        --m_unexecutedCount;
        // A resumed host first executes the old host's events, which it
        // never published.
        if (m_inheritedUnexecuted > 0)
            --m_inheritedUnexecuted;
        else if (m_state == STATE_HOST && !m_publishedEvents.empty())
            m_publishedEvents.erase(m_publishedEvents.begin());
    }
    // Executed events are kept while members still migrate, since OnMigrateJoin sends them from
    // here. A client's list is trimmed by OnHostRelease instead.
    if (m_state == STATE_HOST && m_migratingMask == 0) {
        m_receivedEvents.erase(m_receivedEvents.begin(), m_receivedEvents.end() - m_unexecutedCount);
    }
}

void mpEVENT_DOMAIN::SendEntry(int32_t client, const mpDOMAIN_EVENT_ENTRY& entry)
{
    DOMAIN_EVENT record;
    record.data = entry.data;
    record.id = entry.id;
    record.listenerId = entry.listenerId;
    // The issuing member stays the sender: a joining or reconnecting client
    // executes the event as every other member does.
    record.sender = entry.sender;
    for (int32_t i = 0; i < kDomainClients; ++i)
        record.increments[i] = entry.counts[i];
    const dsDATA payload = EvdomRecord(record);
    SendToOne(client, EvdomIds().msgEvent, &payload);
}

// --- becoming host, joining, reconnecting ----------------------------------------------------------

void mpEVENT_DOMAIN::BecomeHost()
{
    const int32_t own = GetLocalClient();
    if (!EvdomValidClient(own)) {
        CountDrop();
        return;
    }
    m_hostInitSeen = true;
    // Requests issued before this machine knew it would host were sent
    // nowhere: it publishes them once it hosts, oldest first.
    std::vector<mpDOMAIN_REQUEST> held = HeldRequests();
    m_joinHeld = 0;
    ClearStream();
    m_publishedEvents.clear();
    m_lastReleasedExecId = 0;
    m_state = STATE_HOST;
    m_activeMask = m_joinedMask = EvdomBit(own);
    m_hostClient = own;
    uint64_t online = 0;
    GetOnlineMask(&online);
    const EXEC_ID_REF start{65535};
    const dsDATA payload = EvdomRecord(start);
    // Each online machine learns that the host is ready. One that has not been pointed at this
    // host yet ignores the notice and is answered again when it asks. Both sides then count its
    // requests from 65535.
    for (int32_t c = 0; c < kDomainClients; ++c) {
        if (!(online & EvdomBit(c)))
            continue;
        m_processedRequests[c] = 65535;
        m_takenSinceLastEvent[c] = 0;
        SendToOne(c, EvdomIds().msgHostInitNotification, &payload);
    }
    OnHostStarted();
    SetSynced(true);
    AnswerWaitingInits();
    // The listeners have been started by now, so events from these requests find them ready.
    for (auto it = held.rbegin(); it != held.rend(); ++it)
        ExecuteRequest(own, *it);
}

void mpEVENT_DOMAIN::AnswerWaitingInits()
{
    const uint64_t waiting = m_initWaitMask & ~EvdomBit(GetLocalClient());
    m_initWaitMask = 0;
    for (int32_t c = 0; c < kDomainClients; ++c) {
        if (!(waiting & EvdomBit(c)))
            continue;
        const EXEC_ID_REF ref{m_processedRequests[c]};
        const dsDATA payload = EvdomRecord(ref);
        SendToOne(c, EvdomIds().msgHostInitNotification, &payload);
    }
}

void mpEVENT_DOMAIN::JoinHost(int32_t host) { BeginJoin(host, false); }

// Used for a fresh join and for the restart a new host orders. With `keepRequests` the request
// queue and its count survive, because the host goes on counting them; without it both sides start
// over and only the held requests remain.
void mpEVENT_DOMAIN::BeginJoin(int32_t host, bool keepRequests)
{
    const int32_t own = GetLocalClient();
    if (!EvdomValidClient(own) || !EvdomValidClient(host)) {
        CountDrop();
        return;
    }
    m_hostInitSeen = false;
    // Requests issued before a host was named, or during a join that
    // starts again, were sent to no host: they wait for this join's
    // snapshot like those issued from now on.
    std::vector<mpDOMAIN_REQUEST> held = keepRequests ? std::vector<mpDOMAIN_REQUEST>() : HeldRequests();
    if (keepRequests) {
        // The host counts this machine's requests as this machine does;
        // those sent already are taken by it in their order.
        m_execId = 65535;
        m_unexecutedCount = 0;
        m_inheritedUnexecuted = 0;
        m_receivedEvents.clear();
    } else {
        ClearStream();
        // The count of this machine's requests and the host's count of them
        // start together, so confirmations line up after a leave and rejoin.
        m_processedRequests[own] = 65535;
        m_pendingRequests = std::move(held);
        // With two held requests the count goes from 65535 to 1, two ahead of
        // m_processedRequests[own], so both are still untaken.
        m_requestSeq = uint16_t(m_requestSeq + uint16_t(m_pendingRequests.size()));
    }
    m_joinKeepsRequests = keepRequests;
    m_joinHeld = keepRequests ? 0 : int32_t(m_pendingRequests.size());
    m_publishedEvents.clear();
    m_deferredMessages.clear();
    m_state = STATE_JOINING;
    m_activeMask = m_joinedMask = EvdomBit(own);
    m_hostClient = host;
    SendToOne(host, EvdomIds().msgClientInitNotification, nullptr);
}

// The stream, the queue and the unexecuted events are kept; OnHostInit then reports m_execId, so
// that the new host can send what is missing.
void mpEVENT_DOMAIN::RejoinHost(int32_t host)
{
    if (m_state != STATE_HOST_LOST || !EvdomValidClient(host))
        return;
    m_hostClient = host;
    m_hostInitSeen = false;
    SendToOne(host, EvdomIds().msgClientInitNotification, nullptr);
}

// `mask` lists the members that take part in the migration. Each stays in m_migratingMask until it
// reports its position, asks for the snapshot or leaves, and until it is active again it receives
// no new events.
void mpEVENT_DOMAIN::ResumeAsHost(const uint64_t* mask)
{
    const int32_t own = GetLocalClient();
    if (m_state != STATE_HOST_LOST || !EvdomValidClient(own))
        return;
    const uint64_t migrating = (mask ? *mask : 0) & 0xFFFFFFFFu;
    m_hostClient = own;
    m_state = STATE_HOST;
    m_migratingMask = migrating & ~EvdomBit(own);
    m_activeMask = EvdomBit(own);
    // The id before the oldest kept event: with m_execId 40 and eight events kept, 33 to 40, it is
    // 32.
    m_lastReleasedExecId = uint16_t(m_execId - uint16_t(m_receivedEvents.size()));
    // These events came from the old host and are not in m_publishedEvents. RunReceivedEvents
    // counts them down before it takes entries off that list.
    m_inheritedUnexecuted = m_unexecutedCount;
    for (int32_t c = 0; c < kDomainClients; ++c) {
        if (c == own || !(migrating & EvdomBit(c)))
            continue;
        // Carries a request count, not an event id: how many of the member's requests the old host
        // took, from which the member knows which to send again.
        const EXEC_ID_REF ref{m_processedRequests[c]};
        const dsDATA payload = EvdomRecord(ref);
        SendToOne(c, EvdomIds().msgHostInitNotification, &payload);
    }
    // Own requests the old host never took run as taken from this machine;
    // their counts travel with the events, which confirms them.
    const int32_t untaken = mpDomainDiff(m_requestSeq, m_processedRequests[own]);
    const int32_t last = std::min(untaken, int32_t(m_pendingRequests.size()));
    if (untaken != last)
        CountDrop();
    // Copied, because publishing can bring events in that shorten m_pendingRequests during the
    // loop.
    const std::vector<mpDOMAIN_REQUEST> pending = m_pendingRequests;
    for (int32_t i = last - 1; i >= 0; --i) {
        mpDOMAIN_REQUEST request = pending[size_t(i)];
        TakeRequest(own, request);
    }
    const CLIENT_REF_MSG self{own};
    const dsDATA changed = EvdomRecord(self);
    // The state is already STATE_HOST, so this is published at once, behind the requests above and
    // ahead of the leave events.
    IssueEvent(-1, EvdomIds().evtDomainHostChanged, &changed);
    for (int32_t c = 0; c < kDomainClients; ++c) {
        // Joined members that are missing from the migration count as gone; the event tells every
        // machine at the same place in the stream.
        if ((m_joinedMask & EvdomBit(c)) && !(migrating & EvdomBit(c))) {
            const CLIENT_REF_MSG gone{c};
            const dsDATA left = EvdomRecord(gone);
            IssueEvent(-1, EvdomIds().evtDomainClientLeft, &left);
        }
    }
    AnswerWaitingInits();
}

// --- receiving -------------------------------------------------------------------------------------

void mpEVENT_DOMAIN::ReceiveDomainMessage(int32_t sender, dsSTRID id, const dsDATA* data)
{
    const mpEVENT_DOMAIN_IDS& ids = EvdomIds();
    if (m_state == STATE_NONE)
        return;
    if (!EvdomValidClient(sender)) {
        CountDrop();
        return;
    }
    if (id == ids.msgEventReqMessage || id == ids.msgHostMessage) {
        // A request that reaches a machine which is not host is ignored; its sender still has it
        // queued, as only an event confirms it.
        if (m_state != STATE_HOST)
            return;
        const auto* record = EvdomRecordOf<DOMAIN_MSG>(data);
        if (!record) {
            CountDrop();
            return;
        }
        mpDOMAIN_REQUEST request;
        request.kind = id == ids.msgEventReqMessage ? 3 : 2;
        request.id = record->id;
        request.listenerId = record->listenerId;
        mpLoadMessageData(request.data, record->data);
        TakeRequest(sender, request);
    } else if (id == ids.msgEvent) {
        TakeEvent(sender, data);
    } else if (id == ids.msgDomainMessage) {
        const auto* record = EvdomRecordOf<DOMAIN_MSG>(data);
        if (!record) {
            CountDrop();
            return;
        }
        // A message sent during a join may belong to the snapshot, so it waits, in its stored
        // form, until OnFinishSync delivers it.
        if (m_state == STATE_JOINING) {
            mpDOMAIN_REQUEST& kept = m_deferredMessages.emplace_back();
            kept.kind = 1;
            kept.id = record->id;
            kept.listenerId = record->listenerId;
            kept.data = record->data;
        } else {
            Deliver(sender, record->id, record->listenerId, record->data);
        }
    } else if (id == ids.msgClientInitNotification) {
        // A member sent here before this machine became host (the
        // coordinator's word to it overtook the word to this machine) is
        // answered once it is.
        if (m_state != STATE_HOST) {
            m_initWaitMask |= EvdomBit(sender);
            return;
        }
        const EXEC_ID_REF ref{m_processedRequests[sender]};
        const dsDATA payload = EvdomRecord(ref);
        SendToOne(sender, ids.msgHostInitNotification, &payload);
    } else if (id == ids.msgHostInitNotification) {
        OnHostInit(sender, data);
    } else if (id == ids.msgSyncRequest) {
        if (m_state == STATE_HOST)
            OnSyncRequest(sender);
    } else if (id == ids.msgClientStartSync) {
        if (m_state == STATE_JOINING && sender == m_hostClient)
            m_deferredMessages.clear();
    } else if (id == ids.msgClientFinishSync) {
        if (m_state == STATE_JOINING && sender == m_hostClient)
            OnFinishSync(sender, data);
    } else if (id == ids.msgClientReady) {
        // The host admits only a client it synchronised.
        if (m_state == STATE_HOST && !(m_activeMask & EvdomBit(sender))) {
            CountDrop();
            return;
        }
        const CLIENT_REF_MSG ref{sender};
        const dsDATA payload = EvdomRecord(ref);
        // Issued as an event rather than noted here, so that every member counts the client in at
        // the same place.
        IssueEvent(-1, ids.evtDomainClientJoined, &payload);
    } else if (id == ids.msgMigrateJoin) {
        if (m_state == STATE_HOST && (m_migratingMask & EvdomBit(sender)))
            OnMigrateJoin(sender, data);
    } else if (id == ids.msgMigrateRestart) {
        // The new host lacks the events this machine missed: it joins again
        // from scratch, with the host's snapshot.
        if ((m_state == STATE_SYNCED || m_state == STATE_HOST_LOST) && sender == m_hostClient) {
            SetSynced(false);
            BeginJoin(sender, true);
        }
    } else if (id == ids.msgClientExecRelease) {
        if (m_state == STATE_HOST)
            OnClientRelease(sender, data);
    } else if (id == ids.msgHostExecRelease) {
        if (m_state == STATE_SYNCED)
            OnHostRelease(sender, data);
    }
    // msgClientStopSync and unknown ids: nothing.
}

void mpEVENT_DOMAIN::TakeEvent(int32_t sender, const dsDATA* data)
{
    const auto* record = EvdomRecordOf<DOMAIN_EVENT>(data);
    // Only the host orders the stream.
    if (!record || sender != m_hostClient) {
        CountDrop();
        return;
    }
    mpDOMAIN_EVENT_ENTRY& entry = m_receivedEvents.emplace_back();
    entry.sender = record->sender;
    entry.id = record->id;
    entry.listenerId = record->listenerId;
    entry.data = record->data;
    for (int32_t i = 0; i < kDomainClients; ++i) {
        entry.counts[i] = record->increments[i];
        // Every member keeps the counts of all clients, not just its own, so any of them can
        // become host and tell the others which requests were taken.
        m_processedRequests[i] = uint16_t(m_processedRequests[i] + record->increments[i]);
    }
    // One release in 32 events: at m_execId 64 the arrival of event 65 reports 64. As 65536
    // divides by 32, the rhythm survives the wrap.
    if (m_state == STATE_SYNCED && (m_execId % 32) == 0) {
        const EXEC_ID_REF ref{m_execId};
        const dsDATA payload = EvdomRecord(ref);
        SendToOne(m_hostClient, EvdomIds().msgClientExecRelease, &payload);
    }
    ++m_execId;
    ++m_unexecutedCount;
    // During a delivery the event only waits; the loop in RunReceivedEvents picks it up when it
    // looks at the count again, or a later call does.
    if (m_runPermitted && !m_inDelivery)
        RunReceivedEvents();
    const int32_t own = GetLocalClient();
    if (!EvdomValidClient(own))
        return;
    // Taken after the run, as deliveries may issue requests that raise both m_requestSeq and the
    // queue length. m_requestSeq 2 and a processed count of 1 leave one untaken; resizing to 1
    // drops the older, confirmed entries at the back.
    const int32_t k = mpDomainDiff(m_requestSeq, m_processedRequests[own]);
    if (k >= 0 && k < int32_t(m_pendingRequests.size()))
        m_pendingRequests.resize(size_t(k));
}

void mpEVENT_DOMAIN::OnHostInit(int32_t sender, const dsDATA* data)
{
    // m_hostInitSeen lets one answer through per join or rejoin; a host may notify twice, from
    // BecomeHost and in reply to the init request.
    if ((m_state != STATE_JOINING && m_state != STATE_HOST_LOST) || sender != m_hostClient || m_hostInitSeen)
        return;
    const auto* ref = EvdomRecordOf<EXEC_ID_REF>(data);
    if (!ref) {
        CountDrop();
        return;
    }
    m_hostInitSeen = true;
    const mpEVENT_DOMAIN_IDS& ids = EvdomIds();
    if (m_state == STATE_JOINING) {
        m_deferredMessages.clear();
        SendToOne(m_hostClient, ids.msgSyncRequest, nullptr);
        return;
    }
    const EXEC_ID_REF own{m_execId};
    const dsDATA payload = EvdomRecord(own);
    // Sent ahead of the requests, so that the host can make this machine active before it
    // publishes events for them.
    SendToOne(m_hostClient, ids.msgMigrateJoin, &payload);
    const int32_t untaken = mpDomainDiff(m_requestSeq, ref->execId);
    // With m_requestSeq 7 and a host count of 5, two are untaken: index 1 goes first, then index
    // 0. A difference outside the queue is cut to it and counted.
    const int32_t last = std::max(0, std::min(untaken, int32_t(m_pendingRequests.size())));
    if (untaken != last)
        CountDrop();
    for (int32_t i = last - 1; i >= 0; --i) {
        const mpDOMAIN_REQUEST& request = m_pendingRequests[size_t(i)];
        SendDomainMsg(EvdomBit(m_hostClient), request.kind == 2 ? ids.msgHostMessage : ids.msgEventReqMessage, request);
    }
    m_state = STATE_SYNCED;
}

void mpEVENT_DOMAIN::OnSyncRequest(int32_t client)
{
    // The snapshot stands at the last executed event, since the listeners have seen nothing later.
    // With m_execId 20 and five waiting, of which two are inherited, it stands at 15; 16 and 17
    // come from m_receivedEvents, the rest from m_publishedEvents.
    const uint16_t executed = uint16_t(m_execId - uint16_t(m_unexecutedCount));
    // A migrating member sent to join from scratch migrates no more.
    m_migratingMask &= ~EvdomBit(client);
    m_activeMask |= EvdomBit(client);
    m_releasedExecId[client] = executed;
    const mpEVENT_DOMAIN_IDS& ids = EvdomIds();
    SendToOne(client, ids.msgClientStartSync, nullptr);
    // Listeners can send their state between the start and finish messages; the client keeps it as
    // deferred messages and delivers it in OnFinishSync.
    OnSyncClient(client);
    SYNC_START_MSG start;
    start.joinMask = m_joinedMask;
    // Only joined clients have an id in the list, in rising client order; OnFinishSync walks the
    // mask in the same order to match them.
    for (int32_t k = 0; k < kDomainClients; ++k)
        if (m_joinedMask & EvdomBit(k))
            start.execIds.Push(m_processedRequests[k]);
    start.eventExecId = executed;
    const dsDATA payload = EvdomRecord(start);
    SendToOne(client, ids.msgClientFinishSync, &payload);
    // After the snapshot: a resumed host's inherited events, then its own.
    const auto first = m_receivedEvents.end() - m_unexecutedCount;
    const std::vector<mpDOMAIN_EVENT_ENTRY> inherited(first, first + m_inheritedUnexecuted);
    for (const mpDOMAIN_EVENT_ENTRY& entry : inherited)
        SendEntry(client, entry);
    const std::vector<mpDOMAIN_EVENT_ENTRY> published = m_publishedEvents;
    for (const mpDOMAIN_EVENT_ENTRY& entry : published)
        SendEntry(client, entry);
}

void mpEVENT_DOMAIN::OnFinishSync(int32_t sender, const dsDATA* data)
{
    const auto* start = EvdomRecordOf<SYNC_START_MSG>(data);
    // No bit may lie beyond the last client, and each set bit needs its id: mask 0b1011 goes with
    // exactly three ids. With fewer, the loop below would read past the list.
    if (!start || (start->joinMask >> kDomainClients) != 0 ||
        start->execIds.Count() != std::popcount(start->joinMask)) {
        CountDrop();
        return;
    }
    const SYNC_START_MSG snapshot = *start;
    m_executing = true;
    OnSyncBegin();
    const std::vector<mpDOMAIN_REQUEST> deferred = std::move(m_deferredMessages);
    m_deferredMessages.clear();
    // The snapshot's messages run before the counters are set, so the listeners have their state
    // before the first event of the stream.
    for (const mpDOMAIN_REQUEST& message : deferred)
        Deliver(sender, message.id, message.listenerId, message.data);
    m_execId = snapshot.eventExecId;
    m_joinedMask = snapshot.joinMask;
    int32_t next = 0;
    for (int32_t k = 0; k < kDomainClients; ++k)
        if (snapshot.joinMask & EvdomBit(k))
            m_processedRequests[k] = snapshot.execIds[next++];
    // The requests issued while joining waited, counted in no snapshot.
    // After a fresh join this machine's count continues from the host's
    // count of it when the host still lists it; they go now, oldest first.
    const int32_t own = GetLocalClient();
    const int32_t held = std::min(m_joinHeld, int32_t(m_pendingRequests.size()));
    // A host count of 9 with two held requests gives 11, so the two are exactly the untaken ones.
    // When requests were kept, m_requestSeq already includes them.
    if (!m_joinKeepsRequests && (snapshot.joinMask & EvdomBit(own)))
        m_requestSeq = uint16_t(m_processedRequests[own] + uint16_t(held));
    m_joinHeld = 0;
    m_joinKeepsRequests = false;
    const mpEVENT_DOMAIN_IDS& ids = EvdomIds();
    for (int32_t i = held - 1; i >= 0; --i) {
        const mpDOMAIN_REQUEST request = m_pendingRequests[size_t(i)];
        SendDomainMsg(EvdomBit(m_hostClient), request.kind == 2 ? ids.msgHostMessage : ids.msgEventReqMessage, request);
    }
    // The host answers with a joined event; when it runs here, NotifyClientJoined starts this
    // machine's listeners.
    SendToOne(m_hostClient, ids.msgClientReady, nullptr);
    m_state = STATE_SYNCED;
    SetSynced(true);
    OnSyncEnd();
    m_executing = false;
}

void mpEVENT_DOMAIN::OnMigrateJoin(int32_t sender, const dsDATA* data)
{
    const auto* ref = EvdomRecordOf<EXEC_ID_REF>(data);
    const int32_t count = int32_t(m_receivedEvents.size());
    // d is the number of events the sender missed: at m_execId 50 a sender at 47 lacks three, the
    // last three of the history.
    const int32_t d = ref ? mpDomainDiff(m_execId, ref->execId) : -1;
    // The sender's position must not be ahead of the stream.
    if (!ref || d < 0) {
        CountDrop();
        return;
    }
    // Older than the kept history (this machine joined after the sender's
    // position, or released it): the sender joins again from scratch and
    // takes the snapshot instead of the missed events; it migrates until
    // it asks for the snapshot.
    if (d > count) {
        SendToOne(sender, EvdomIds().msgMigrateRestart, nullptr);
        return;
    }
    // Once the last member is out of this mask, releases go out again and executed history can be
    // erased.
    m_migratingMask &= ~EvdomBit(sender);
    m_activeMask |= EvdomBit(sender);
    m_releasedExecId[sender] = ref->execId;
    const std::vector<mpDOMAIN_EVENT_ENTRY> history = m_receivedEvents;
    // Inherited events not executed yet are history too: they are in no
    // published list.
    const int32_t end = count - (m_unexecutedCount - m_inheritedUnexecuted);
    for (int32_t i = count - d; i < end; ++i)
        SendEntry(sender, history[size_t(i)]);
    const std::vector<mpDOMAIN_EVENT_ENTRY> published = m_publishedEvents;
    for (const mpDOMAIN_EVENT_ENTRY& entry : published)
        SendEntry(sender, entry);
    if (!(m_joinedMask & EvdomBit(sender))) {
        const CLIENT_REF_MSG joined{sender};
        const dsDATA payload = EvdomRecord(joined);
        IssueEvent(-1, EvdomIds().evtDomainClientJoined, &payload);
    }
}

void mpEVENT_DOMAIN::OnClientRelease(int32_t sender, const dsDATA* data)
{
    const auto* ref = EvdomRecordOf<EXEC_ID_REF>(data);
    // A client may have received events this machine has published and
    // not yet received itself; nothing beyond the last published one.
    const int32_t unseen = int32_t(m_publishedEvents.size()) - (m_unexecutedCount - m_inheritedUnexecuted);
    const uint16_t published = uint16_t(m_execId + uint16_t(std::max(0, unseen)));
    if (!ref || mpDomainNewer(ref->execId, published)) {
        CountDrop();
        return;
    }
    if (m_activeMask & EvdomBit(sender))
        m_releasedExecId[sender] = ref->execId;
    // No release goes out while members migrate: they may still need any event of the history.
    if (m_migratingMask != 0)
        return;
    const int32_t own = GetLocalClient();
    // The slowest active client decides: reports of 64 and 96 at m_execId 100 allow a release of
    // 64.
    uint16_t m = m_execId;
    for (int32_t c = 0; c < kDomainClients; ++c)
        if (c != own && (m_activeMask & EvdomBit(c)) && mpDomainDiff(m_releasedExecId[c], m) < 0)
            m = m_releasedExecId[c];
    // The host releases m itself: every active client has executed it.
    if (mpDomainNewer(m, m_lastReleasedExecId)) {
        const EXEC_ID_REF release{m};
        const dsDATA payload = EvdomRecord(release);
        const uint64_t mask = m_activeMask & ~EvdomBit(own);
        if (mask)
            Send(&mask, EvdomIds().msgHostExecRelease, &payload);
        m_lastReleasedExecId = m;
    }
}

void mpEVENT_DOMAIN::OnHostRelease(int32_t sender, const dsDATA* data)
{
    const auto* ref = EvdomRecordOf<EXEC_ID_REF>(data);
    // The number of events newer than the release: at m_execId 100 a release of 64 keeps the
    // newest 36.
    const int32_t k = ref ? mpDomainDiff(m_execId, ref->execId) : -1;
    if (!ref || sender != m_hostClient || k < 0) {
        CountDrop();
        return;
    }
    const int32_t count = int32_t(m_receivedEvents.size());
    // Entries still waiting for execution are never released.
    const int32_t keep = std::max(k, m_unexecutedCount);
    if (keep < count)
        m_receivedEvents.erase(m_receivedEvents.begin(), m_receivedEvents.begin() + (count - keep));
}

// --- host election and migration -----------------------------------------------------------------

mpMIGRATING_EVENT_DOMAIN::mpMIGRATING_EVENT_DOMAIN()
{
    std::fill(std::begin(m_migrationExecIds), std::end(m_migrationExecIds), uint16_t(65535));
}

bool mpMIGRATING_EVENT_DOMAIN::IsClientJoined(int32_t client) const { return (m_joinedMask & EvdomBit(client)) != 0; }

uint16_t mpMIGRATING_EVENT_DOMAIN::GetMigrationExecId(int32_t client) const
{
    return EvdomValidClient(client) ? m_migrationExecIds[client] : uint16_t(65535);
}

bool mpMIGRATING_EVENT_DOMAIN::IsCoordinator() const
{
    return m_coordinator != -1 && m_coordinator == GetLocalClient();
}

// A false result means that nothing more is to be done; callers still return true, so the message
// does not go on to the domain's own handler.
bool mpMIGRATING_EVENT_DOMAIN::FromCoordinator(int32_t sender)
{
    // From another machine: dropped and counted. From the coordinator in a
    // state that does not take it (the elected host's repeated assignment,
    // a request answered already): ignored.
    if (m_coordinator == -1 || sender != m_coordinator) {
        CountDrop();
        return false;
    }
    return m_migrationState == MIGRATION_FOLLOWER;
}

// 2 is synchronised with a host, 1 online without one, 0 offline; ProcessClientState acts on these
// numbers.
int32_t mpMIGRATING_EVENT_DOMAIN::OwnOnlineState() const { return m_synced ? 2 : (m_online ? 1 : 0); }

void mpMIGRATING_EVENT_DOMAIN::SendTo(uint64_t mask, dsSTRID id, const dsDATA* payload)
{
    mask &= 0xFFFFFFFFu;
    if (mask)
        Send(&mask, id, payload);
}

void mpMIGRATING_EVENT_DOMAIN::SendClientState()
{
    const CLIENT_ONLINE_STATE state{OwnOnlineState(), m_assignedHost};
    const dsDATA payload = EvdomRecord(state);
    SendTo(EvdomBit(m_coordinator), EvdomIds().msgClientState, &payload);
}

void mpMIGRATING_EVENT_DOMAIN::SetOnline(bool online)
{
    m_online = online;
    if (!online)
        m_synced = false;
    if (IsCoordinator())
        ProcessClientState(GetLocalClient(), OwnOnlineState(), m_assignedHost);
    else if (m_coordinator != -1)
        SendClientState();
}

// A follower announces itself; the coordinator answers with a request, and the follower's state
// goes back once. Without a coordinator, OnHostChanged picks this up later.
void mpMIGRATING_EVENT_DOMAIN::OnStart(int32_t coordinator, const uint64_t* connectedMask)
{
    m_coordinator = coordinator;
    m_assignedHost = -1;
    m_migrationState = MIGRATION_FOLLOWER;
    m_connectedMask = connectedMask ? *connectedMask : 0;
    if (coordinator == -1)
        return;
    if (IsCoordinator())
        BeginCoordinating();
    else
        SendTo(EvdomBit(coordinator), EvdomIds().msgClientRequest, nullptr);
}

void mpMIGRATING_EVENT_DOMAIN::OnStop() { ResetMigration(); }

// `coordinator` is the new coordinator, not the event host. A machine that takes the role collects
// the states of the others anew; a follower must answer again, hence the reset of m_stateSent.
void mpMIGRATING_EVENT_DOMAIN::OnHostChanged(int32_t coordinator)
{
    m_coordinator = coordinator;
    if (IsCoordinator()) {
        BeginCoordinating();
    } else if (coordinator != -1) {
        SendTo(EvdomBit(coordinator), EvdomIds().msgClientRequest, nullptr);
        m_stateSent = false;
    }
}

void mpMIGRATING_EVENT_DOMAIN::OnClientJoined(int32_t client)
{
    if (client < 0 || client >= 64)
        return;
    m_connectedMask |= uint64_t(1) << client;
    if (m_migrationState >= MIGRATION_COLLECTING)
        SendTo(EvdomBit(client), EvdomIds().msgCoordinatorRequest, nullptr);
}

void mpMIGRATING_EVENT_DOMAIN::OnClientLeft(int32_t client)
{
    if (client < 0 || client >= 64)
        return;
    const uint64_t wide = uint64_t(1) << client;
    m_connectedMask &= ~wide;
    m_onlineMask &= ~wide;
    m_syncedMask &= ~wide;
    m_migrationReportedMask &= ~wide;
    // Taking the client out of this mask can complete a collection or a migration that waited only
    // for it, so the switch below checks again.
    m_expectedMask &= ~wide;
    const uint64_t bit = EvdomBit(client);
    m_activeMask &= ~bit;
    m_migratingMask &= ~bit;
    switch (m_migrationState) {
    case MIGRATION_FOLLOWER:
        if (client == m_assignedHost)
            m_assignedHost = -1;
        break;
    case MIGRATION_COLLECTING:
        if ((m_expectedMask & ~m_respondedMask) == 0)
            Decide();
        break;
    case MIGRATION_MIGRATING: CheckMigration(); break;
    case MIGRATION_HOST_ASSIGNED:
        if (client == m_assignedHost) {
            m_assignedHost = -1;
            // Synchronised members left over still have the stream, so one of them can resume it;
            // with none, any online machine starts a new one.
            if (m_syncedMask)
                StartMigration();
            else if (m_onlineMask)
                Elect();
            else
                m_migrationState = MIGRATION_SETTLED;
        }
        break;
    default: break;
    }
    // m_joinedMask keeps the bit until the event runs; Deliver needs it to notify the leave. If
    // ResumeAsHost has issued one already, the second finds the bit cleared and notifies nobody.
    if (GetState() == STATE_HOST && (m_joinedMask & bit)) {
        const CLIENT_REF_MSG gone{client};
        const dsDATA payload = EvdomRecord(gone);
        IssueEvent(-1, EvdomIds().evtDomainClientLeft, &payload);
    } else if (bit && client == GetHostClient() && GetState() != STATE_HOST) {
        // The host is gone: requests wait for the new one.
        m_state = STATE_HOST_LOST;
        m_hostClient = -1;
    }
}

void mpMIGRATING_EVENT_DOMAIN::BeginCoordinating()
{
    const uint64_t own = EvdomBit(GetLocalClient());
    m_respondedMask = own;
    m_onlineMask = m_online ? own : 0;
    // All connected machines are expected, and this one counts as having answered. With
    // connections 0, 1 and 2 (mask 7) and own client 0, mask 6 is asked.
    m_expectedMask = m_connectedMask;
    m_migrationReportedMask = 0;
    m_syncedMask = m_synced ? own : 0;
    m_migrationState = MIGRATION_COLLECTING;
    m_assignedHost = -1;
    if ((m_expectedMask & ~m_respondedMask) == 0)
        Decide();
    else
        SendTo(m_expectedMask & ~m_respondedMask, EvdomIds().msgCoordinatorRequest, nullptr);
}

void mpMIGRATING_EVENT_DOMAIN::ProcessClientState(int32_t client, int32_t state, int32_t host)
{
    const uint64_t bit = EvdomBit(client);
    switch (m_migrationState) {
    case MIGRATION_COLLECTING:
        m_respondedMask |= bit;
        if (state != 0)
            m_onlineMask |= bit;
        else
            m_onlineMask &= ~bit;
        if (state == 2) {
            m_syncedMask |= bit;
            // A synchronised member names the host it follows, so a new coordinator finds the
            // running host instead of electing another.
            m_assignedHost = host;
        }
        if ((m_expectedMask & ~m_respondedMask) == 0)
            Decide();
        break;
    case MIGRATION_SETTLED:
        if (state == 0) {
            m_onlineMask &= ~bit;
            m_syncedMask &= ~bit;
        } else if (state == 1) {
            m_onlineMask |= bit;
            Elect();
        }
        break;
    case MIGRATION_MIGRATING:
        // A member that is offline or no longer synchronised cannot resume the stream; it leaves
        // the candidates, and the migration may now be complete.
        if (state == 0 || state == 1) {
            if (state == 0)
                m_onlineMask &= ~bit;
            else
                m_onlineMask |= bit;
            m_syncedMask &= ~bit;
            m_migrationReportedMask &= ~bit;
            m_expectedMask &= ~bit;
            CheckMigration();
        }
        break;
    case MIGRATION_HOST_ASSIGNED:
        if (state == 0) {
            m_onlineMask &= ~bit;
            m_syncedMask &= ~bit;
            // The host went offline but may still be connected, so no OnClientLeft needs to
            // follow; the migration starts here.
            if (client == m_assignedHost)
                StartMigration();
        } else if (state == 1) {
            m_onlineMask |= bit;
            // A member already sent to the host reports online again when
            // it answers a second request; it joins once.
            if (m_syncedMask & bit)
                break;
            if (client == GetLocalClient()) {
                JoinHost(m_assignedHost);
            } else {
                const CLIENT_REF_MSG ref{m_assignedHost};
                const dsDATA payload = EvdomRecord(ref);
                SendTo(bit, EvdomIds().msgAssignHost, &payload);
            }
            // In this state the mask means sent to the host, not that the client has finished its
            // join.
            m_syncedMask |= bit;
        }
        break;
    default: break;
    }
}

// Tells the online machines that are not synchronised to join host h.
void mpMIGRATING_EVENT_DOMAIN::AssignToUnsynced(int32_t host)
{
    const uint64_t own = EvdomBit(GetLocalClient());
    const CLIENT_REF_MSG ref{host};
    const dsDATA payload = EvdomRecord(ref);
    SendTo(m_onlineMask & ~m_syncedMask & ~own, EvdomIds().msgAssignHost, &payload);
    m_syncedMask = m_onlineMask;
    if (m_online && !(m_syncedMask & own))
        JoinHost(host);
}

// Called once all expected answers are in. A reported host that is still connected is kept; one
// that is gone leads to a migration, and with none reported the masks decide.
void mpMIGRATING_EVENT_DOMAIN::Decide()
{
    if (m_assignedHost == -1) {
        if (m_syncedMask)
            StartMigration();
        else if (m_onlineMask)
            Elect();
        else
            m_migrationState = MIGRATION_SETTLED;
        return;
    }
    if (m_assignedHost >= 0 && m_assignedHost < 64 && (m_connectedMask & (uint64_t(1) << m_assignedHost)))
        AssignToUnsynced(m_assignedHost);
    else
        StartMigration();
}

void mpMIGRATING_EVENT_DOMAIN::Elect()
{
    const int32_t own = GetLocalClient();
    const uint64_t online = m_onlineMask & 0xFFFFFFFFu;
    if (!online) {
        m_migrationState = MIGRATION_SETTLED;
        return;
    }
    // The coordinator takes the role itself when it is online; otherwise the lowest online client
    // hosts, client 2 for the mask 0b10100.
    if (online & EvdomBit(own)) {
        m_assignedHost = own;
        BecomeHost();
    } else {
        m_assignedHost = std::countr_zero(online);
        SendTo(EvdomBit(m_assignedHost), EvdomIds().msgStartHost, nullptr);
    }
    m_migrationState = MIGRATION_HOST_ASSIGNED;
    m_migratingMask = 0;
    const CLIENT_REF_MSG ref{m_assignedHost};
    const dsDATA payload = EvdomRecord(ref);
    // The elected host is in this mask too; once it has handled msgStartHost it is no follower any
    // more and ignores the assignment.
    SendTo(m_onlineMask & ~EvdomBit(own), EvdomIds().msgAssignHost, &payload);
    m_syncedMask = m_onlineMask;
    if (m_online && !(m_syncedMask & EvdomBit(own)))
        JoinHost(m_assignedHost);
}

void mpMIGRATING_EVENT_DOMAIN::StartMigration()
{
    const int32_t own = GetLocalClient();
    m_expectedMask = m_syncedMask;
    m_migrationReportedMask = 0;
    m_assignedHost = -1;
    m_migrationState = MIGRATION_MIGRATING;
    // This machine's own position is recorded directly instead of by message. STATE_HOST_LOST
    // makes it hold new requests back and allows RejoinHost or ResumeAsHost later.
    if (m_synced && EvdomValidClient(own)) {
        m_migrationExecIds[own] = GetExecId();
        m_migrationReportedMask |= EvdomBit(own);
        m_hostClient = -1;
        m_state = STATE_HOST_LOST;
    } else {
        m_expectedMask &= ~EvdomBit(own);
    }
    if (m_migrationReportedMask == m_expectedMask)
        FinishMigration();
    else
        SendTo(m_expectedMask & ~EvdomBit(own), EvdomIds().msgMigrationRequest, nullptr);
}

void mpMIGRATING_EVENT_DOMAIN::RecordMigrationState(int32_t client, bool isOnline, uint16_t execId)
{
    if (isOnline) {
        m_migrationReportedMask |= EvdomBit(client);
        m_migrationExecIds[client] = execId;
    } else {
        // Not synchronised: no candidate, and it joins the new host from
        // scratch with the online machines that are not synchronised.
        m_expectedMask &= ~EvdomBit(client);
        m_syncedMask &= ~EvdomBit(client);
    }
    CheckMigration();
}

// Tested after each report and each loss. With nobody left to wait for, no machine holds the
// stream and a new host is elected.
void mpMIGRATING_EVENT_DOMAIN::CheckMigration()
{
    if (!m_expectedMask) {
        if (m_onlineMask)
            Elect();
        else
            m_migrationState = MIGRATION_SETTLED;
    } else if (m_migrationReportedMask == m_expectedMask) {
        FinishMigration();
    }
}

void mpMIGRATING_EVENT_DOMAIN::FinishMigration()
{
    const uint64_t reported = m_migrationReportedMask & 0xFFFFFFFFu;
    if (!reported) {
        if (m_onlineMask)
            Elect();
        else
            m_migrationState = MIGRATION_SETTLED;
        return;
    }
    int32_t host = -1;
    for (int32_t c = 0; c < kDomainClients; ++c) {
        if (!(reported & EvdomBit(c)))
            continue;
        // The newest position wins, because that machine can send the others what they lack and
        // nobody is ahead of it. Ties go to the lowest client: positions 12, 15 and 15 on clients
        // 0, 3 and 5 choose client 3.
        if (host == -1 || mpDomainNewer(m_migrationExecIds[c], m_migrationExecIds[host]))
            host = c;
    }
    const int32_t own = GetLocalClient();
    const uint64_t ownBit = EvdomBit(own);
    m_assignedHost = host;
    m_migrationState = MIGRATION_HOST_ASSIGNED;
    if (host != own) {
        const MIGRATE_MSG migrate{reported};
        const dsDATA payload = EvdomRecord(migrate);
        // The host is told first and gets the list of members to expect; a member that reaches it
        // earlier waits in its m_initWaitMask.
        SendTo(EvdomBit(host), EvdomIds().msgResumeHost, &payload);
    }
    const CLIENT_REF_MSG ref{host};
    const dsDATA payload = EvdomRecord(ref);
    SendTo(reported & ~EvdomBit(host) & ~ownBit, EvdomIds().msgMigrateHost, &payload);
    if (reported & ownBit) {
        if (host == own)
            ResumeAsHost(&reported);
        else
            RejoinHost(host);
    }
    // Done before AssignToUnsynced, which adds all online machines to m_syncedMask, after which
    // this test would no longer hold.
    if (!(m_syncedMask & ownBit) && (m_onlineMask & ownBit))
        JoinHost(host);
    AssignToUnsynced(host);
}

// True means the id belongs to the migration protocol, even when the message is bad or ignored;
// only other ids go on to ReceiveDomainMessage.
bool mpMIGRATING_EVENT_DOMAIN::ReceiveMigrationMessage(int32_t sender, dsSTRID id, const dsDATA* data)
{
    const mpEVENT_DOMAIN_IDS& ids = EvdomIds();
    const bool coordinating = m_migrationState >= MIGRATION_COLLECTING;
    if (id == ids.msgClientRequest) {
        if (coordinating)
            SendTo(EvdomBit(sender), ids.msgCoordinatorRequest, nullptr);
        else
            CountDrop();
    } else if (id == ids.msgCoordinatorRequest) {
        // One answer per coordinator: OnHostChanged clears m_stateSent. Later changes go out from
        // SetOnline.
        if (FromCoordinator(sender) && !m_stateSent) {
            SendClientState();
            m_stateSent = true;
        }
    } else if (id == ids.msgClientState) {
        const CLIENT_ONLINE_STATE* state = EvdomRecordOf<CLIENT_ONLINE_STATE>(data);
        if (!coordinating || !state || !EvdomValidClient(sender) || state->state < 0 || state->state > 2)
            CountDrop();
        else
            ProcessClientState(sender, state->state, state->host);
    } else if (id == ids.msgStartHost) {
        if (!FromCoordinator(sender))
            return true;
        m_assignedHost = GetLocalClient();
        BecomeHost();
        // Leaving the follower state makes FromCoordinator refuse later assignments, which would
        // turn this host into a joining client.
        m_migrationState = MIGRATION_HOST_ASSIGNED;
    } else if (id == ids.msgAssignHost) {
        const CLIENT_REF_MSG* ref = EvdomRecordOf<CLIENT_REF_MSG>(data);
        if (!FromCoordinator(sender))
            return true;
        if (!ref || !EvdomValidClient(ref->client)) {
            CountDrop();
            return true;
        }
        m_assignedHost = ref->client;
        // Already joining or following that host: a repeated assignment
        // would throw away the join in progress.
        const bool following =
            (GetState() == STATE_JOINING || GetState() == STATE_SYNCED) && GetHostClient() == ref->client;
        if (m_online && !following)
            JoinHost(ref->client);
    } else if (id == ids.msgMigrationRequest) {
        if (!FromCoordinator(sender))
            return true;
        // With no host set, TakeEvent refuses further events, so the exec id reported below stays
        // true until the new host is known.
        if (GetState() != STATE_NONE) {
            m_hostClient = -1;
            m_state = STATE_HOST_LOST;
        }
        const MIGRATION_STATE state{uint8_t(m_synced ? 1 : 0), GetExecId()};
        const dsDATA payload = EvdomRecord(state);
        SendTo(EvdomBit(m_coordinator), ids.msgMigrationState, &payload);
    } else if (id == ids.msgMigrationState) {
        const MIGRATION_STATE* state = EvdomRecordOf<MIGRATION_STATE>(data);
        if (m_migrationState != MIGRATION_MIGRATING || !state || !EvdomValidClient(sender))
            CountDrop();
        else
            RecordMigrationState(sender, state->isOnline != 0, state->execId);
    } else if (id == ids.msgMigrateHost) {
        const CLIENT_REF_MSG* ref = EvdomRecordOf<CLIENT_REF_MSG>(data);
        if (!FromCoordinator(sender))
            return true;
        if (!ref || !EvdomValidClient(ref->client)) {
            CountDrop();
            return true;
        }
        m_assignedHost = ref->client;
        RejoinHost(ref->client);
    } else if (id == ids.msgResumeHost) {
        const MIGRATE_MSG* migrate = EvdomRecordOf<MIGRATE_MSG>(data);
        if (!FromCoordinator(sender))
            return true;
        if (!migrate) {
            CountDrop();
            return true;
        }
        m_assignedHost = GetLocalClient();
        ResumeAsHost(&migrate->migrateList);
    } else {
        return false;
    }
    return true;
}

void mpMIGRATING_EVENT_DOMAIN::OnMessage(int32_t sender, dsSTRID id, const dsDATA* data)
{
    // Only connected senders get through. Migration ids are tried first, and what they do not
    // claim goes to the event domain.
    if (sender < 0 || sender >= 64 || !(m_connectedMask & (uint64_t(1) << sender))) {
        CountDrop();
        return;
    }
    if (!ReceiveMigrationMessage(sender, id, data))
        ReceiveDomainMessage(sender, id, data);
}

void mpMIGRATING_EVENT_DOMAIN::ResetMigration()
{
    m_online = false;
    m_synced = false;
    m_migrationState = MIGRATION_IDLE;
    m_assignedHost = -1;
    std::fill(std::begin(m_migrationExecIds), std::end(m_migrationExecIds), uint16_t(65535));
    m_connectedMask = 0;
    m_stateSent = false;
    m_respondedMask = m_onlineMask = m_expectedMask = m_migrationReportedMask = m_syncedMask = 0;
    ResetDomain();
}

// --- listeners -----------------------------------------------------------------------------------

int32_t mpMANAGED_EVENT_DOMAIN::AddListener(mpDOMAIN_LISTENER* listener)
{
    if (!listener)
        return -1;
    // The index is the listener id that travels in messages, so an object must get the same id on
    // every machine. Free slots are used first, which makes the ids depend on the order of adding
    // and removing.
    for (size_t i = 0; i < m_listeners.size(); ++i) {
        if (!m_listeners[i]) {
            m_listeners[i] = listener;
            return int32_t(i);
        }
    }
    m_listeners.push_back(listener);
    return int32_t(m_listeners.size() - 1);
}

void mpMANAGED_EVENT_DOMAIN::RemoveListener(int32_t id)
{
    // The slot is emptied, not erased, so the ids of the other listeners stay as they are.
    if (id >= 0 && id < int32_t(m_listeners.size()))
        m_listeners[size_t(id)] = nullptr;
}

mpDOMAIN_LISTENER* mpMANAGED_EVENT_DOMAIN::GetListener(int32_t id) const
{
    return id >= 0 && id < int32_t(m_listeners.size()) ? m_listeners[size_t(id)] : nullptr;
}

void mpMANAGED_EVENT_DOMAIN::Reset()
{
    m_listenersReady = false;
    m_listeners.clear();
    ResetMigration();
}

// Each fan-out walks by index and reads the entry afresh, so a listener
// that adds or removes listeners meanwhile is safe.
#define EVDOM_FOR_EACH_LISTENER(call)                                                                                  \
    for (size_t i = 0; i < m_listeners.size(); ++i) {                                                                  \
        if (mpDOMAIN_LISTENER* listener = m_listeners[i])                                                              \
            listener->call;                                                                                            \
    }

void mpMANAGED_EVENT_DOMAIN::OnHostStarted()
{
    m_listenersReady = true;
    EVDOM_FOR_EACH_LISTENER(OnManagedStartHost());
    // BecomeHost sets the own bit in m_joinedMask itself, so no joined event would announce this
    // machine; it is done here.
    NotifyClientJoined(GetLocalClient());
}

void mpMANAGED_EVENT_DOMAIN::OnSyncBegin() { EVDOM_FOR_EACH_LISTENER(OnManagedSyncStart()); }

void mpMANAGED_EVENT_DOMAIN::OnSyncEnd() { EVDOM_FOR_EACH_LISTENER(OnManagedSyncEnd()); }

void mpMANAGED_EVENT_DOMAIN::OnSyncClient(int32_t client) { EVDOM_FOR_EACH_LISTENER(OnManagedSyncClient(client)); }

void mpMANAGED_EVENT_DOMAIN::DeliverToListener(int32_t sender, dsSTRID id, int32_t listenerId, const dsDATA* data)
{
    // Listener id -1 finds nobody, so the domain's own events reach listeners only through the
    // Notify methods.
    if (mpDOMAIN_LISTENER* listener = GetListener(listenerId))
        listener->OnMessage(sender, id, data);
}

void mpMANAGED_EVENT_DOMAIN::NotifyClientJoined(int32_t client)
{
    // For its own join the machine starts the listeners first, with the host and the members so
    // far, then reports itself like any other client. Members that joined earlier are known to
    // them only from that mask.
    if (client == GetLocalClient()) {
        m_listenersReady = true;
        const int32_t host = GetHostClient();
        EVDOM_FOR_EACH_LISTENER(OnStart(host, &m_joinedMask));
    }
    if (m_listenersReady)
        EVDOM_FOR_EACH_LISTENER(OnClientJoined(client));
}

void mpMANAGED_EVENT_DOMAIN::NotifyClientLeft(int32_t client)
{
    // Until the listeners have been started they know of no members, so they hear of no leave
    // either.
    if (!m_listenersReady)
        return;
    if (client == GetLocalClient()) {
        EVDOM_FOR_EACH_LISTENER(OnStop());
    } else {
        EVDOM_FOR_EACH_LISTENER(OnClientLeft(client));
    }
}

void mpMANAGED_EVENT_DOMAIN::NotifyHostChanged(int32_t client)
{
    if (m_listenersReady)
        EVDOM_FOR_EACH_LISTENER(OnHostChanged(client));
}

#undef EVDOM_FOR_EACH_LISTENER
