// Relays of one session delivering numbered messages over a lossy network.
#include "engine/mp/net_relay_trial.h"

#include <memory>
#include <vector>

#include "engine/mp/mp_event_domain_records.h"
#include "engine/mp/mp_record_type.h"
#include "engine/mp/net_relay_comm.h"
#include "engine/mp/net_relay_records.h"
#include "engine/net/net_mem_physical.h"
#include "engine/net/net_station_context.h"

namespace net {

namespace {

// Simulated time starts here and not at zero, so the time limit and elapsedMs are both taken as
// differences from this value.
constexpr uint32_t kRelayTrialStartMs = 70000;
constexpr uint64_t kRelayTrialSession = 0x4E1A7000000000A1ull;
constexpr uint32_t kRelayTrialHost = 0x7F000001u;
// Member m listens on this port plus m, so member 2 is at 7402. The resolver gets the same base,
// and the lost endpoints are worked out from it too.
constexpr uint16_t kRelayTrialBasePort = 7400;

// A station's transport that loses everything it sends to one endpoint
// once `cut` is set: the trial's way to lose one link and keep the others.
class RELAY_TRIAL_PHYSICAL final : public PHYSICAL {
public:
    explicit RELAY_TRIAL_PHYSICAL(MEM_PHYSICAL* inner) : m_inner(inner) {}
    bool Init() override { return m_inner->Init(); }
    // Releases the inner transport first, then this object. The destructor is private, so an
    // instance must come from new and end here; nothing may touch it after the call.
    void Release() override
    {
        m_inner->Release();
        delete this;
    }
    void SetResolver(RESOLVE_IFACE* resolver) override { m_inner->SetResolver(resolver); }
    RESOLVE_IFACE* GetResolver() const override { return m_inner->GetResolver(); }
    int Open(const IP_PORT& local) override { return m_inner->Open(local); }
    int Close() override { return m_inner->Close(); }
    bool IsOpen() const override { return m_inner->IsOpen(); }
    // A cut datagram is swallowed with a result of 0 and does not reach the in-memory network.
    // Receive is not filtered, so losing a link in both directions takes a cut at both of its
    // ends.
    int Send(const IP_PORT& to, const void* data, int length) override
    {
        if (cut && to == lost)
            return 0;
        return m_inner->Send(to, data, length);
    }
    int Receive(void* buffer, int size, int& length, IP_PORT& from) override
    {
        return m_inner->Receive(buffer, size, length, from);
    }
    void EndReceivePass() override { m_inner->EndReceivePass(); }
    IP_PORT GetLocalAddress() const override { return m_inner->GetLocalAddress(); }
    int GetSocket() const override { return m_inner->GetSocket(); }
    int Resolve(const NET_ADDRESS& address, IP_PORT& out) override { return m_inner->Resolve(address, out); }
    void OnResolved(int state, const IP_PORT& result, int entry) override { m_inner->OnResolved(state, result, entry); }

    bool cut = false;
    IP_PORT lost;

private:
    ~RELAY_TRIAL_PHYSICAL() override = default;
    MEM_PHYSICAL* m_inner;
};

// The static registers the type on the first call and keeps its id for the life of the process, so
// repeated trials share one id and do not add the type again.
int32_t RelayTrialType()
{
    static const int32_t id = AddMessageType(0, &mpRecordType<EXEC_ID_REF>(), "RelayTrial:Number");
    return id;
}

// The session is built on the context's communication manager. Members are destroyed in reverse
// order, so context must stay declared before session for the manager to outlive its user.
struct RELAY_TRIAL_MEMBER {
    std::unique_ptr<STATION_CONTEXT> context;
    std::unique_ptr<RELAY_COMM_SESSION> session;
    // Counts on past 65535 although the numbers on the wire are 16 bits wide; the comparison
    // narrows it.
    std::vector<int32_t> next;   // per origin slot: the number expected next
    int sent = 0;
    RELAY_TRIAL_PHYSICAL* transport = nullptr;
};

}   // namespace

// Runs all stations in one thread, tick by tick: link, send in bursts, drain each relay's events,
// then stop when all is executed and acknowledged or the time limit passes. Out-of-range member
// and message counts are clamped, not refused.
RELAY_TRIAL_RESULT RunRelayTrial(const RELAY_TRIAL_SETTINGS& settings)
{
    RELAY_TRIAL_RESULT result;
    const int members =
        settings.members < 1 ? 1 : (settings.members > kRelayMaxSlots ? kRelayMaxSlots : settings.members);
    const int messages = settings.messages < 0 ? 0 : settings.messages;
    MEM_NETWORK_SETTINGS carried;
    carried.lossPercent = settings.lossPercent;
    carried.reorderPercent = settings.reorderPercent;
    carried.duplicatePercent = settings.duplicatePercent;
    carried.delayMs = settings.delayMs;
    carried.seed = settings.seed;
    // Declared before the stations, so it is destroyed after the transports and sessions that use
    // it.
    MEM_NETWORK network(carried, kRelayTrialStartMs);
    auto clock = network.InstallClock();
    const int32_t type = RelayTrialType();
    MEM_SESSION_RESOLVER resolver(kRelayTrialSession, kRelayTrialHost, kRelayTrialBasePort, members);

    std::vector<RELAY_TRIAL_MEMBER> stations(static_cast<size_t>(members));
    for (int m = 0; m < members; ++m) {
        const IP_PORT local(kRelayTrialHost, uint16_t(kRelayTrialBasePort + m));
        RELAY_TRIAL_MEMBER& member = stations[size_t(m)];
        MEM_PHYSICAL* inner = network.CreateStation(local);
        inner->SetResolver(&resolver);
        member.transport = new RELAY_TRIAL_PHYSICAL(inner);
        // The first and the last member lose each other when cut.
        const int peer = m == 0 ? members - 1 : 0;
        // With four members, member 0 would lose port 7403 and member 3 port 7400. The members
        // between also get member 0 as their lost endpoint, but their cut flag stays false, so it
        // has no effect.
        member.transport->lost = IP_PORT(kRelayTrialHost, uint16_t(kRelayTrialBasePort + peer));
        member.context = std::make_unique<STATION_CONTEXT>(member.transport, local);
        // The member number in the sixth byte is what makes each station id distinct; the
        // remaining bytes are zero.
        uint8_t station[16] = {'r', 'e', 'l', 'a', 'y', uint8_t(m)};
        member.session = std::make_unique<RELAY_COMM_SESSION>(*member.context->GetCommMgr(), station);
        member.session->Start(kRelayTrialSession, m, 0);
        member.next.assign(size_t(members), 0);
    }
    // Each pair links once: the lower member asks the higher.
    for (int m = 0; m < members; ++m)
        for (int other = m + 1; other < members; ++other)
            stations[size_t(m)].session->Connect(NET_ADDRESS::SessionMember(kRelayTrialSession, other));

    // A member also executes its own messages, hence the second term: 3 members with 1000 messages
    // give 6000 from others plus 3000 of their own, 9000 in all. The cast comes first so that the
    // whole product is computed in 64 bits.
    const int64_t expected = int64_t(members) * (members - 1) * messages + int64_t(members) * messages;
    int64_t executed = 0;
    bool allLinked = false;
    // With two members there would be no third one to route through, so the setting is ignored.
    const bool cutting = settings.cutLink && members >= 3;
    RELAY_TRIAL_MEMBER& first = stations.front();
    RELAY_TRIAL_MEMBER& last = stations.back();
    while (network.Now() - kRelayTrialStartMs < settings.limitMs) {
        network.Advance(uint32_t(settings.tickMs));
        // Sending starts once every member is linked to every other.
        if (!allLinked) {
            // Counted afresh each tick until all are linked, then left alone, so a later cut does
            // not lower the reported figure. A single member needs 0 links and passes at once.
            result.linked = 0;
            for (RELAY_TRIAL_MEMBER& member : stations)
                result.linked += member.session->GetLinkCount() == members - 1 ? 1 : 0;
            allLinked = result.linked == members;
        }
        // With 1000 messages and bursts of 50, the first member reaches 500 after ten bursts and
        // the cut falls at the start of the next tick. Both ends are set together because each one
        // filters just what it sends.
        if (cutting && !first.transport->cut && first.sent >= messages / 2)
            first.transport->cut = last.transport->cut = true;
        if (cutting && first.transport->cut) {
            const RELAY& relay = first.session->GetRelay();
            // Looks for the last member's slot in the first member's relay. The flag is not
            // cleared again, so one tick with a route is enough.
            for (int32_t c = 1; c < relay.GetClientCount(); ++c)
                if (relay.GetClient(c)->slot == members - 1 && relay.GetClient(c)->routeVia > 0)
                    result.routed = true;
        }
        // Each station completes its frame before the next one starts. Its datagrams go out last,
        // after this frame's messages have been handed to the relay and its events drained.
        for (size_t m = 0; m < stations.size(); ++m) {
            RELAY_TRIAL_MEMBER& member = stations[m];
            member.context->GetCommMgr()->Update();
            // Messages go once everyone is linked, a burst per frame.
            for (int burst = 0; allLinked && burst < 50 && member.sent < messages; ++burst) {
                dsDATA payload;
                // The number is cut to 16 bits, so message 65536 travels as 0.
                RelayMakeRecord<EXEC_ID_REF>(payload)->execId = uint16_t(member.sent++);
                member.session->GetRelay().Send(0, type, payload);
            }
            member.session->Update();
            RELAY& relay = member.session->GetRelay();
            while (RELAY_EVENT_REF event = relay.PopEvent()) {
                const EXEC_ID_REF* record = RelayRecordOf<EXEC_ID_REF>(event->payload);
                // The slot indexes member.next below, so it must be checked here; events of other
                // types or with another payload are skipped without being counted.
                if (event->messageId != type || !record || event->slot < 0 || event->slot >= members)
                    continue;
                // Counts every accepted event, in order or not; the order is judged separately
                // below.
                ++executed;
                int32_t& next = member.next[size_t(event->slot)];
                const int32_t number = record->execId;
                // Equality is tested on the low 16 bits so that counting carries on past 65535:
                // when 65536 is expected, 0 matches. Otherwise, with 7 expected, a 7 moves it to
                // 8, a following 5 is a duplicate, and a 10 is a gap.
                if (number == uint16_t(next))
                    ++next;
                else if (number < next)
                    ++result.duplicates;
                else {
                    ++result.gaps;
                    // Resumes after the number that arrived, so one jump counts as one gap however
                    // many numbers it skipped.
                    next = number + 1;
                }
            }
            member.session->SendDatagrams();
        }
        // Executing everything is not enough: each member must also have sent its full share and
        // hold no kept messages.
        bool idle = executed >= expected;
        for (RELAY_TRIAL_MEMBER& member : stations)
            idle = idle && member.sent == messages && member.session->GetRelay().GetKeptCount() == 0;
        if (allLinked && idle) {
            result.finished = true;
            break;
        }
    }
    // A message counts once every member executed it in order.
    for (int origin = 0; origin < members; ++origin) {
        // The slowest receiver decides: if the members expect 1000, 1000 and 998 next from this
        // origin, 998 is added.
        int32_t reached = messages;
        for (const RELAY_TRIAL_MEMBER& member : stations)
            reached = member.next[size_t(origin)] < reached ? member.next[size_t(origin)] : reached;
        result.delivered += reached;
    }
    // Read while the sessions still exist; the stations are destroyed on return.
    for (RELAY_TRIAL_MEMBER& member : stations)
        result.dropped += member.session->GetRelay().GetDropCounts().Total();
    result.elapsedMs = network.Now() - kRelayTrialStartMs;
    return result;
}

}   // namespace net
