// nettool domain [--members N] [--late L] [--events E] [--loss P] [--seed S]
//
// N members start one event domain (member 0 hosts), L more join it half-way
// through; E events are issued by randomly chosen synced members, with
// messages to the host and to every member among them. The carrier keeps
// each link's order, as the relay does, and interleaves links at random; a
// message it loses (P percent of tries) is sent again later, still in its
// link's order. Each member records the events it executed (exec id,
// sender, event id text, listener id) and hashes them with zlib's crc32;
// the late members hash the events after their snapshot and are compared
// with the host over the same events. Prints
//   domain: 4 members, 300 events, one hash 0x1234abcd
// or the differing hashes on stderr (exit 1).
#include "apps/nettool/nettool_domain.h"

#include <zlib.h>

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
    int32_t listenerId = -1;
    int32_t snapshot = -1;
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
    long members = 3, late = 1, events = 300, loss = 0, seed = 1;
    const NETTOOL_NUMBER_OPTION options[] = {
        {"--members", 2, 16, [&](long v) { members = v; }},   {"--late", 0, 15, [&](long v) { late = v; }},
        {"--events", 0, 100000, [&](long v) { events = v; }}, {"--loss", 0, 90, [&](long v) { loss = v; }},
        {"--seed", 0, 0x7FFFFFFF, [&](long v) { seed = v; }},
    };
    if (!NettoolReadNumberOptions(argc, argv, 2, options, std::size(options)))
        return 2;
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
    auto startMember = [&](int32_t client) {
        all.push_back(std::make_unique<DOMAIN_TOOL_MEMBER>(carrier, client));
        for (auto& other : all)
            if (other.get() != all.back().get())
                other->OnClientJoined(client);
        all.back()->OnStart(0, &everyone);
        all.back()->Start();
    };
    for (int32_t c = 0; c < members; ++c)
        startMember(c);
    auto settle = [&] {
        for (int round = 0; round < 1000; ++round) {
            bool moved = false;
            for (int n = 0; n < 1000000 && carrier.Step(); ++n)
                moved = true;
            for (auto& member : all)
                member->Run();
            if (!moved)
                break;
        }
    };
    settle();
    const dsSTRID ask("domainToolAsk"), note("domainToolNote");
    for (long i = 0; i < events; ++i) {
        std::vector<DOMAIN_TOOL_MEMBER*> synced;
        for (auto& member : all)
            if (member->GetState() == mpEVENT_DOMAIN::STATE_HOST || member->GetState() == mpEVENT_DOMAIN::STATE_SYNCED)
                synced.push_back(member.get());
        DOMAIN_TOOL_MEMBER& issuer = *synced[plan() % synced.size()];
        const std::string name = "domainToolEvent" + std::to_string(i);
        issuer.IssueEvent(issuer.listenerId, dsSTRID(name.c_str()), nullptr);
        if (plan() % 5 == 0)
            issuer.SendToHost(issuer.listenerId, ask, nullptr);
        if (plan() % 4 == 0)
            issuer.SendToMask(everyone, issuer.listenerId, note, nullptr);
        for (int k = int(plan() % 4); k > 0; --k)
            carrier.Step();
        if (plan() % 3 == 0)
            all[plan() % all.size()]->Run();
        if (i == events / 2)
            for (int32_t c = int32_t(members); c < total; ++c)
                startMember(c);
    }
    if (events / 2 >= events)
        for (int32_t c = int32_t(members); c < total; ++c)
            startMember(c);
    settle();
    // Messages to the host are confirmed by the next event.
    all[0]->IssueEvent(all[0]->listenerId, dsSTRID("domainToolLast"), nullptr);
    settle();

    bool same = true;
    const uint32_t hash = all[0]->Hash(-1);
    for (size_t m = 0; m < all.size(); ++m) {
        const DOMAIN_TOOL_MEMBER& member = *all[m];
        const bool isLate = int32_t(m) >= members;
        const int32_t after = isLate ? member.snapshot : -1;
        const uint32_t expected = isLate ? all[0]->Hash(after) : hash;
        const uint32_t got = member.Hash(after);
        if (got != expected || member.GetDropCount() != 0 || (isLate && after < 0)) {
            std::fprintf(stderr, "nettool: member %zu hash 0x%08x, the host's 0x%08x, %llu dropped\n", m, got, expected,
                         static_cast<unsigned long long>(member.GetDropCount()));
            same = false;
        }
    }
    if (!same)
        return 1;
    std::printf("domain: %zu members, %ld events, one hash 0x%08x\n", all.size(), events, hash);
    std::printf("domain: %llu messages carried, %llu sent again after a loss\n",
                static_cast<unsigned long long>(carrier.delivered), static_cast<unsigned long long>(carrier.resent));
    return 0;
}
