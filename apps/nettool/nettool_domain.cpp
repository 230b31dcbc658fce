// nettool domain [--members N] [--late L] [--events E] [--loss P] [--seed S]
//                [--kill-host K]
//
// N members start one event domain (member 0 hosts), L more join it half-way
// through; E events are issued by randomly chosen synced members, with
// messages to the host and to every member among them. The carrier keeps
// each link's order, as the relay does, and interleaves links at random; a
// message it loses (P percent of tries) is sent again later, still in its
// link's order. Each member records the events it executed (exec id,
// sender, event id text, listener id) and hashes them with zlib's crc32;
// the late members (and members a new host sent back to join from scratch)
// hash the events after their snapshot and are compared with the host over
// the same events. Prints
//   domain: 4 members, 300 events, one hash 0x1234abcd
// or the differing hashes on stderr (exit 1). With --kill-host the host
// (and coordinator) is removed after K events, with what it still had to
// send; the lowest survivor coordinates, the members migrate to a new host
// and the run goes on; the survivors are compared and it prints
//   domain: 3 members after migration, one hash 0x1234abcd
#include "apps/nettool/nettool_domain.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "apps/nettool/nettool_options.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_startup.h"
#include "engine/mp/gs_mp_event_domain.h"
#include "engine/mp/mp_event_domain_records.h"
#include "engine/mp/mp_message_data.h"
#include "engine/mp/mp_packer_registry.h"

namespace {

class DOMAIN_TOOL_MEMBER;

struct DOMAIN_TOOL_WIRE {
    int32_t from;
    int32_t to;
    dsSTRID id;
    std::vector<uint8_t> bytes;
    bool empty;
};

// Links in order, interleaved at random.
struct DOMAIN_TOOL_CARRIER {
    std::map<int32_t, DOMAIN_TOOL_MEMBER*> members;
    std::map<std::pair<int32_t, int32_t>, std::deque<DOMAIN_TOOL_WIRE>> links;
    std::mt19937 random;
    int lossPercent = 0;
    uint64_t resent = 0;
    uint64_t delivered = 0;
    void Post(int32_t from, uint64_t mask, dsSTRID id, const dsDATA* payload);
    bool Step();
    // Removes the member and everything on its links.
    void Remove(int32_t client);
};

struct DOMAIN_TOOL_EXECUTED {
    int32_t execId;
    int32_t sender;
    std::string id;
    int32_t listenerId;
};

class DOMAIN_TOOL_MEMBER final : public mpMANAGED_EVENT_DOMAIN {
public:
    DOMAIN_TOOL_MEMBER(DOMAIN_TOOL_CARRIER& carrier, int32_t client) : m_carrier(carrier), m_client(client)
    {
        carrier.members[client] = this;
        listenerId = AddListener(&m_listener);
    }
    void Send(const uint64_t* mask, dsSTRID id, const dsDATA* payload) override
    {
        m_carrier.Post(m_client, *mask, id, payload);
    }
    int32_t GetLocalClient() const override { return m_client; }
    void Run()
    {
        SetRunPermitted(true);
        RunReceivedEvents();
        SetRunPermitted(false);
    }
    uint32_t Hash(int32_t after) const
    {
        uLong crc = crc32(0L, Z_NULL, 0);
        for (const DOMAIN_TOOL_EXECUTED& e : executed) {
            if (e.execId <= after)
                continue;
            const uint8_t head[5] = {uint8_t(e.execId), uint8_t(e.execId >> 8), uint8_t(e.sender),
                                     uint8_t(e.listenerId), uint8_t(e.listenerId >> 8)};
            crc = crc32(crc, head, sizeof(head));
            crc = crc32(crc, reinterpret_cast<const Bytef*>(e.id.data()), uInt(e.id.size()));
        }
        return uint32_t(crc);
    }
    // Late, or sent back by a new host to join it from scratch: the
    // member holds only the events after its last snapshot.
    bool IsLate() const { return late || syncs > 1; }
    int32_t syncs = 0;
    int32_t listenerId = -1;
    int32_t snapshot = -1;
    bool late = false;
    std::vector<DOMAIN_TOOL_EXECUTED> executed;

protected:
    void DeliverToListener(int32_t sender, dsSTRID id, int32_t listener, const dsDATA* data) override
    {
        if (GetExecutingExecId() >= 0)
            executed.push_back({GetExecutingExecId(), sender, id.GetStr(), listener});
        mpMANAGED_EVENT_DOMAIN::DeliverToListener(sender, id, listener, data);
    }
    void OnSyncEnd() override
    {
        snapshot = GetExecId();
        ++syncs;
        mpMANAGED_EVENT_DOMAIN::OnSyncEnd();
    }

private:
    DOMAIN_TOOL_CARRIER& m_carrier;
    int32_t m_client;
    mpDOMAIN_LISTENER m_listener;
};

void DOMAIN_TOOL_CARRIER::Post(int32_t from, uint64_t mask, dsSTRID id, const dsDATA* payload)
{
    for (int32_t to = 0; to < kDomainClients; ++to) {
        if (!((mask >> to) & 1u) || !members.count(to))
            continue;
        DOMAIN_TOOL_WIRE wire{from, to, id, {}, !payload || payload->IsEmpty()};
        if (!wire.empty) {
            ds::BIT_STREAM stream(4096u);
            mpWriteMessageData(stream, *payload);
            wire.bytes.assign(stream.GetData(), stream.GetData() + stream.GetByteSize());
        }
        links[{from, to}].push_back(std::move(wire));
    }
}

void DOMAIN_TOOL_CARRIER::Remove(int32_t client)
{
    members.erase(client);
    for (auto it = links.begin(); it != links.end();)
        it = (it->first.first == client || it->first.second == client) ? links.erase(it) : std::next(it);
}

bool DOMAIN_TOOL_CARRIER::Step()
{
    std::vector<std::pair<int32_t, int32_t>> ready;
    for (auto& [key, queue] : links)
        if (!queue.empty())
            ready.push_back(key);
    if (ready.empty())
        return false;
    auto& queue = links[ready[random() % ready.size()]];
    if (int(random() % 100) < lossPercent) {
        ++resent;   // lost: it goes again, still first on its link
        return true;
    }
    const DOMAIN_TOOL_WIRE wire = std::move(queue.front());
    queue.pop_front();
    ++delivered;
    dsDATA payload;
    if (!wire.empty) {
        ds::BIT_STREAM stream(wire.bytes.data(), uint32_t(wire.bytes.size()));
        if (!mpReadMessageData(stream, payload))
            return true;
    }
    members[wire.to]->OnMessage(wire.from, wire.id, wire.empty ? nullptr : &payload);
    return true;
}

}   // namespace

int NettoolDomain(int argc, char** argv)
{
    long members = 3, late = -1, events = 300, loss = 0, seed = 1, killHost = -1;
    const NETTOOL_NUMBER_OPTION options[] = {
        {"--members", 2, 16, [&](long v) { members = v; }},   {"--late", 0, 15, [&](long v) { late = v; }},
        {"--events", 0, 100000, [&](long v) { events = v; }}, {"--loss", 0, 90, [&](long v) { loss = v; }},
        {"--seed", 0, 0x7FFFFFFF, [&](long v) { seed = v; }}, {"--kill-host", 0, 100000, [&](long v) { killHost = v; }},
    };
    if (!NettoolReadNumberOptions(argc, argv, 2, options, std::size(options)))
        return 2;
    // One late joiner by default; none when the host is killed.
    if (late < 0)
        late = killHost >= 0 ? 0 : 1;
    if (killHost >= events) {
        std::fprintf(stderr, "nettool: --kill-host needs a number below --events (%ld)\n", events);
        return 2;
    }
    if (members + late > kDomainClients) {
        std::fprintf(stderr, "nettool: at most %d members in all\n", kDomainClients);
        return 2;
    }
    dsDataRuntimeInit();
    mp::PACKER_REGISTRY::Instance().Init();
    mpRegisterEventDomainRecords();

    DOMAIN_TOOL_CARRIER carrier;
    carrier.random.seed(uint32_t(seed));
    carrier.lossPercent = int(loss);
    std::mt19937 plan(uint32_t(seed) * 7u + 1u);
    std::vector<std::unique_ptr<DOMAIN_TOOL_MEMBER>> all;
    const int32_t total = int32_t(members + late);
    const uint64_t everyone = total >= 64 ? ~uint64_t(0) : (uint64_t(1) << total) - 1;
    int32_t coordinator = 0;
    // The machines on the network: a late member connects when it starts.
    uint64_t connected = (uint64_t(1) << members) - 1;
    std::vector<bool> dead;
    auto startMember = [&](int32_t client) {
        all.push_back(std::make_unique<DOMAIN_TOOL_MEMBER>(carrier, client));
        dead.push_back(false);
        connected |= uint64_t(1) << client;
        for (size_t m = 0; m + 1 < all.size(); ++m)
            if (!dead[m])
                all[m]->OnClientJoined(client);
        all.back()->OnStart(coordinator, &connected);
        all.back()->Start();
    };
    // The host leaves: the survivors hear of it, and of a new coordinator
    // when it was the coordinator too.
    auto killTheHost = [&] {
        for (size_t h = 0; h < all.size(); ++h) {
            if (dead[h] || all[h]->GetState() != mpEVENT_DOMAIN::STATE_HOST)
                continue;
            dead[h] = true;
            carrier.Remove(int32_t(h));
            connected &= ~(uint64_t(1) << h);
            const bool newCoordinator = int32_t(h) == coordinator;
            if (newCoordinator)
                for (size_t m = 0; m < all.size(); ++m)
                    if (!dead[m]) {
                        coordinator = int32_t(m);
                        break;
                    }
            for (size_t m = 0; m < all.size(); ++m) {
                if (dead[m])
                    continue;
                all[m]->OnClientLeft(int32_t(h));
                if (newCoordinator)
                    all[m]->OnHostChanged(coordinator);
            }
            return;
        }
    };
    for (int32_t c = 0; c < members; ++c)
        startMember(c);
    auto startLate = [&](int32_t client) {
        startMember(client);
        all.back()->late = true;
    };
    auto settle = [&] {
        for (int round = 0; round < 1000; ++round) {
            bool moved = false;
            for (int n = 0; n < 1000000 && carrier.Step(); ++n)
                moved = true;
            for (size_t m = 0; m < all.size(); ++m)
                if (!dead[m])
                    all[m]->Run();
            if (!moved)
                break;
        }
    };
    settle();
    const dsSTRID ask("domainToolAsk"), note("domainToolNote");
    for (long i = 0; i < events; ++i) {
        if (i == killHost)
            killTheHost();
        std::vector<DOMAIN_TOOL_MEMBER*> synced;
        for (size_t m = 0; m < all.size(); ++m) {
            const int32_t state = all[m]->GetState();
            // Members whose host is lost issue too: their requests wait.
            if (!dead[m] && (state == mpEVENT_DOMAIN::STATE_HOST || state == mpEVENT_DOMAIN::STATE_SYNCED ||
                             state == mpEVENT_DOMAIN::STATE_HOST_LOST))
                synced.push_back(all[m].get());
        }
        if (!synced.empty()) {
            DOMAIN_TOOL_MEMBER& issuer = *synced[plan() % synced.size()];
            const std::string name = "domainToolEvent" + std::to_string(i);
            issuer.IssueEvent(issuer.listenerId, dsSTRID(name.c_str()), nullptr);
            if (plan() % 5 == 0)
                issuer.SendToHost(issuer.listenerId, ask, nullptr);
            if (plan() % 4 == 0)
                issuer.SendToMask(everyone, issuer.listenerId, note, nullptr);
        }
        for (int k = int(plan() % 4); k > 0; --k)
            carrier.Step();
        if (plan() % 3 == 0) {
            const size_t m = plan() % all.size();
            if (!dead[m])
                all[m]->Run();
        }
        if (i == events / 2)
            for (int32_t c = int32_t(members); c < total; ++c)
                startLate(c);
    }
    if (events / 2 >= events)
        for (int32_t c = int32_t(members); c < total; ++c)
            startLate(c);
    settle();
    DOMAIN_TOOL_MEMBER* host = nullptr;
    int hosts = 0;
    size_t survivors = 0;
    for (size_t m = 0; m < all.size(); ++m) {
        survivors += !dead[m];
        if (!dead[m] && all[m]->GetState() == mpEVENT_DOMAIN::STATE_HOST) {
            host = all[m].get();
            ++hosts;
        }
    }
    if (hosts != 1) {
        std::fprintf(stderr, "nettool: %d hosts after the run\n", hosts);
        return 1;
    }
    // Messages to the host are confirmed by the next event.
    host->IssueEvent(host->listenerId, dsSTRID("domainToolLast"), nullptr);
    settle();

    bool same = true;
    // A late member that took over hosts only the events after its snapshot.
    const int32_t hostAfter = host->IsLate() ? host->snapshot : -1;
    const uint32_t hash = host->Hash(hostAfter);
    for (size_t m = 0; m < all.size(); ++m) {
        if (dead[m])
            continue;
        const DOMAIN_TOOL_MEMBER& member = *all[m];
        const bool isLate = member.IsLate();
        const int32_t after = std::max(isLate ? member.snapshot : -1, hostAfter);
        const uint32_t expected = host->Hash(after);
        const uint32_t got = member.Hash(after);
        if (got != expected || member.GetDropCount() != 0 || (isLate && after < 0)) {
            std::fprintf(stderr,
                         "nettool: member %zu hash 0x%08x, the host's 0x%08x, %llu dropped (state %d, host %d)\n", m,
                         got, expected, static_cast<unsigned long long>(member.GetDropCount()), int(member.GetState()),
                         int(member.GetHostClient()));
            same = false;
        }
    }
    if (!same)
        return 1;
    if (killHost >= 0 && killHost < events)
        std::printf("domain: %zu members after migration, one hash 0x%08x\n", survivors, hash);
    else
        std::printf("domain: %zu members, %ld events, one hash 0x%08x\n", all.size(), events, hash);
    std::printf("domain: %llu messages carried, %llu sent again after a loss\n",
                static_cast<unsigned long long>(carrier.delivered), static_cast<unsigned long long>(carrier.resent));
    return 0;
}
