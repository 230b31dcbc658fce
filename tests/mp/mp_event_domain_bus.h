// An in-memory bus for event domains that carries each message's wire
// form, members on it with a log of what they executed, a session of n
// members with 0 as coordinator, and the replay hash of an executed stream.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/ds/ds_bit_stream.h"
#include "engine/mp/gs_mp_event_domain.h"
#include "engine/mp/mp_event_domain_records.h"
#include "engine/mp/mp_message_data.h"
#include "engine/mp/mp_record_type.h"

namespace {

const mpEVENT_DOMAIN_IDS& Ids() { return mpEventDomainIds(); }

template <class T>
dsDATA Rec(const T& record)
{
    dsDATA data;
    data.AssignTyped(&mpRecordType<T>(), &record);
    return data;
}

// The bus needs only pointers to nodes here. Step and Arrive are defined after the class because
// delivery calls into it.
class EVDOM_NODE;

// Messages in flight. Each link (sender, receiver) keeps its order, as the
// relay does; in shuffled mode the next link is chosen at random.
struct EVDOM_BUS {
    // One message to one receiver. empty covers both a null payload and one without content; bytes
    // is then left empty and the receiver gets a null pointer.
    struct WIRE {
        int32_t from;
        int32_t to;
        dsSTRID id;
        std::vector<uint8_t> bytes;
        bool empty;
    };
    // Not owned: each node enters itself when it is constructed, and the session holds the
    // objects.
    std::map<int32_t, EVDOM_NODE*> nodes;
    std::map<std::pair<int32_t, int32_t>, std::deque<WIRE>> links;
    // Each queued message stays here after delivery, and also when its link is cut or held, so the
    // counts below tell what was sent and not what arrived.
    std::vector<WIRE> log;
    // The fixed seed makes a shuffled run repeat the same order of delivery.
    std::mt19937 random{1};
    bool shuffled = false;
    // A machine's messages to itself arrive before the send returns.
    bool localAtOnce = false;
    // Links whose messages wait (in order) until released.
    std::set<std::pair<int32_t, int32_t>> held;

    void Post(int32_t from, uint64_t mask, dsSTRID id, const dsDATA* payload)
    {
        // Members 0 to 31 can be reached. A mask bit without a node is skipped and leaves no trace
        // in the log.
        for (int32_t to = 0; to < 32; ++to) {
            if (!((mask >> to) & 1u) || !nodes.count(to))
                continue;
            if (localAtOnce && to == from) {
                // This path skips the wire form, the log and held links, and the receiver's
                // handler runs inside the sender's Send.
                Arrive(WIRE{from, to, id, {}, !payload || payload->IsEmpty()}, payload);
                continue;
            }
            WIRE wire{from, to, id, {}, !payload || payload->IsEmpty()};
            if (!wire.empty) {
                ds::BIT_STREAM stream(4096);
                mpWriteMessageData(stream, *payload);
                wire.bytes.assign(stream.GetData(), stream.GetData() + stream.GetByteSize());
            }
            // The log takes its copy first, since the next line moves the message into the link.
            log.push_back(wire);
            links[{from, to}].push_back(std::move(wire));
        }
    }
    bool Step();
    void Arrive(const WIRE& wire, const dsDATA* direct);
    // Returns how many messages were delivered. Handlers may post more while it runs, so the limit
    // ends an exchange that never settles. Messages on held links are left waiting.
    int Pump(int limit = 1000000)
    {
        int n = 0;
        while (n < limit && Step())
            ++n;
        return n;
    }
    // Loses what waits from `from` to `to`.
    void Cut(int32_t from, int32_t to) { links.erase({from, to}); }
    int CountSent(int32_t from, int32_t to, dsSTRID id) const
    {
        int n = 0;
        for (const WIRE& wire : log)
            n += wire.from == from && wire.to == to && wire.id == id;
        return n;
    }
    std::vector<uint16_t> SentExecIds(int32_t from, dsSTRID id) const;
};

// Equality covers all four fields, so the streams of two members can be compared as whole vectors.
struct EXECUTED {
    int32_t execId;
    int32_t sender;
    std::string id;
    int32_t listenerId;
    bool operator==(const EXECUTED&) const = default;
};

// Records what reaches it.
class EVDOM_LOG final : public mpDOMAIN_LISTENER {
public:
    explicit EVDOM_LOG(mpEVENT_DOMAIN* domain) : domain(domain) {}
    void OnStart(int32_t, const uint64_t*) override { ++starts; }
    void OnClientJoined(int32_t client) override { joined.push_back(client); }
    void OnClientLeft(int32_t client) override { left.push_back(client); }
    void OnMessage(int32_t sender, dsSTRID id, const dsDATA*) override
    {
        // An exec id of 0 or more means an event is being executed, which the node records itself.
        // The rest is kept as name and sender, such as "Ping<2".
        if (domain->GetExecutingExecId() < 0)
            messages.push_back(std::string(id.GetStr()) + "<" + std::to_string(sender));
    }
    void OnManagedSyncEnd() override { snapshotExecId = domain->GetExecId(); }
    mpEVENT_DOMAIN* domain;
    int32_t listenerId = -1;
    int32_t starts = 0;
    int32_t snapshotExecId = -1;
    std::vector<int32_t> joined;
    std::vector<int32_t> left;
    std::vector<EXECUTED> executed;
    std::vector<std::string> messages;
};

class EVDOM_NODE final : public mpMANAGED_EVENT_DOMAIN {
public:
    // The log only stores the pointer to the node here, which is why it can be given this during
    // construction.
    EVDOM_NODE(EVDOM_BUS& bus, int32_t client) : bus(bus), client(client), log(this)
    {
        bus.nodes[client] = this;
        log.listenerId = AddListener(&log);
    }
    void Send(const uint64_t* mask, dsSTRID id, const dsDATA* payload) override
    {
        // Only the first 64-bit word of the mask is read.
        bus.Post(client, *mask, id, payload);
    }
    int32_t GetLocalClient() const override { return client; }
    // Every executed event, the domain's own included.
    void DeliverToListener(int32_t sender, dsSTRID id, int32_t listenerId, const dsDATA* data) override
    {
        // The entry is made before the base class passes the event on, so anything executed from
        // within a listener comes after it in the log.
        if (GetExecutingExecId() >= 0)
            log.executed.push_back({GetExecutingExecId(), sender, id.GetStr(), listenerId});
        mpMANAGED_EVENT_DOMAIN::DeliverToListener(sender, id, listenerId, data);
    }
    void Run()
    {
        // Permission lasts for this one call. Messages that a later Pump delivers arrive while
        // running is not permitted, so tests decide when received events run.
        SetRunPermitted(true);
        RunReceivedEvents();
        SetRunPermitted(false);
    }
    EVDOM_BUS& bus;
    int32_t client;
    EVDOM_LOG log;
};

bool EVDOM_BUS::Step()
{
    // Emptied queues stay in the map, so both they and held links must be filtered out here.
    std::vector<std::pair<int32_t, int32_t>> ready;
    for (auto& [key, queue] : links)
        if (!queue.empty() && !held.count(key))
            ready.push_back(key);
    if (ready.empty())
        return false;
    // Without shuffling the lowest (sender, receiver) pair goes first: (0, 1) before (0, 2) before
    // (1, 0). Shuffling picks among links but still takes the front message, so order within a
    // link holds.
    const auto key = shuffled ? ready[random() % ready.size()] : ready.front();
    WIRE wire = std::move(links[key].front());
    // The message leaves its queue before delivery, because the handler may post to this same link
    // or step the bus again.
    links[key].pop_front();
    Arrive(wire, nullptr);
    return true;
}

void EVDOM_BUS::Arrive(const WIRE& wire, const dsDATA* direct)
{
    auto node = nodes.find(wire.to);
    if (node == nodes.end())
        return;
    dsDATA payload;
    if (direct) {
        payload = *direct;
    } else if (!wire.empty) {
        ds::BIT_STREAM stream(wire.bytes.data(), uint32_t(wire.bytes.size()));
        // A payload that cannot be read back fails the test, but delivery goes on.
        EXPECT_TRUE(mpReadMessageData(stream, payload)) << wire.id.GetStr();
    }
    node->second->OnMessage(wire.from, wire.id, wire.empty ? nullptr : &payload);
}

std::vector<uint16_t> EVDOM_BUS::SentExecIds(int32_t from, dsSTRID id) const
{
    // The log has one entry per receiver, so an event sent to three members gives its exec id
    // three times. Payloads that hold no EXEC_ID_REF add nothing, so the result can be shorter
    // than the number of messages.
    std::vector<uint16_t> out;
    for (const WIRE& wire : log) {
        if (wire.from != from || !(wire.id == id))
            continue;
        ds::BIT_STREAM stream(wire.bytes.data(), uint32_t(wire.bytes.size()));
        dsDATA payload;
        mpReadMessageData(stream, payload);
        if (const auto* ref = ds_data::dsDATA_TYPE_IMPL<mpRECORD<EXEC_ID_REF>>::RecordOf(payload))
            out.push_back(ref->execId);
    }
    return out;
}

uint64_t Bits(std::initializer_list<int32_t> clients)
{
    // Bits({0, 2}) gives 5. The 64-bit one keeps clients from 32 up valid.
    uint64_t mask = 0;
    for (int32_t c : clients)
        mask |= uint64_t(1) << c;
    return mask;
}

// A session of members 0..n-1 with 0 as coordinator, every one started;
// with `meet` false nothing has been carried yet (no host named).
struct EVDOM_SESSION {
    explicit EVDOM_SESSION(int n, bool meet = true)
    {
        mpRegisterEventDomainRecords();
        // All nodes are on the bus before the first one starts. Post skips members it does not
        // know, so a node started earlier would lose its messages to those not yet made.
        for (int i = 0; i < n; ++i)
            nodes.push_back(std::make_unique<EVDOM_NODE>(bus, i));
        uint64_t all = 0;
        for (int i = 0; i < n; ++i)
            all |= uint64_t(1) << i;
        for (auto& node : nodes) {
            node->OnStart(0, &all);
            node->Start();
        }
        if (meet)
            bus.Pump();
    }
    EVDOM_NODE& operator[](int i) { return *nodes[size_t(i)]; }
    void RunAll()
    {
        // Each round delivers, lets the members run, then delivers what they sent. It ends once
        // that last delivery carries nothing; otherwise the messages just delivered may have
        // brought events that need another round. The cap of 100 stops members that keep answering
        // each other.
        for (int round = 0; round < 100; ++round) {
            bus.Pump();
            for (auto& node : nodes)
                node->Run();
            if (bus.links.empty() || bus.Pump() == 0)
                break;
        }
    }
    // Declared before the nodes so that it outlives them, since each node keeps a reference to it.
    EVDOM_BUS bus;
    std::vector<std::unique_ptr<EVDOM_NODE>> nodes;
};

dsSTRID Ev(const std::string& text) { return dsSTRID(text.c_str()); }

std::vector<std::string> Names(const std::vector<EXECUTED>& executed)
{
    std::vector<std::string> out;
    for (const EXECUTED& e : executed)
        out.push_back(e.id);
    return out;
}

uint32_t ReplayHash(const std::vector<EXECUTED>& executed, int32_t after)
{
    // This is zlib's start value, 0, so a stream with nothing after the given id hashes to 0.
    uLong crc = crc32(0L, Z_NULL, 0);
    for (const EXECUTED& e : executed) {
        // Passing -1 hashes every event with an exec id from 0 up. A higher value allows comparing
        // members from a common point onwards.
        if (e.execId <= after)
            continue;
        // The bytes are laid out by hand, low byte first, so the hash does not depend on struct
        // padding or byte order. Exec id 258 from sender 1 to listener 3 gives 2, 1, 1, 3, 0, 0.
        // Only the low 16 bits of the exec id and listener and the low 8 of the sender count.
        const uint8_t head[6] = {uint8_t(e.execId),     uint8_t(e.execId >> 8),     uint8_t(e.sender),
                                 uint8_t(e.listenerId), uint8_t(e.listenerId >> 8), 0};
        crc = crc32(crc, head, sizeof(head));
        crc = crc32(crc, reinterpret_cast<const Bytef*>(e.id.data()), uInt(e.id.size()));
    }
    return uint32_t(crc);
}

}   // namespace
