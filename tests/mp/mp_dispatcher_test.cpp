// The message dispatcher, sync interfaces, the in-process session and the
// replicated-object state: two machines side by side in one process.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_loopback.h"
#include "engine/mp/mp_machine.h"
#include "engine/mp/mp_sync_state.h"

namespace {

// One delivery as a handler saw it.
struct DELIVERY {
    std::string message;
    mpMACHINE* machine;
    int32_t sender;
    int32_t netId;
    uint32_t key;
    std::string record;
    bool found;   // FindTarget resolved the context
};

std::vector<DELIVERY> gDispatchLog;

// An interface of objects named by network id: variant 0 addresses by id,
// variant 1 by id and key. Objects are mpSYNC_RECORDs; a record with
// netId 0x7777 is skipped; client 5 is never active.
class DISPATCH_TEST_IFACE final : public mpSYNC_INTERFACE {
public:
    DISPATCH_TEST_IFACE() : mpSYNC_INTERFACE("tstOBJECT") {}

    bool IsClientActive(int32_t client) override { return client != 5; }
    bool SkipSend(void* object) override { return object && static_cast<mpSYNC_RECORD*>(object)->netId == 0x7777; }
    int PreparePayload(void* object, mpPAYLOAD& payload) override
    {
        payload.netId = object ? static_cast<mpSYNC_RECORD*>(object)->netId : -1;
        payload.contextType = useKey ? mpCONTEXT_TYPE::EXTENDED : mpCONTEXT_TYPE::UID;
        payload.key = useKey ? 0xA1B2C3D4u : 0;
        return useKey ? 1 : 0;
    }
    void* FindTarget(const mpPAYLOAD& payload) override { return mpENTITY_MAP::Get().FindByUid(payload.netId); }
    mpCONTEXT_TYPE GetContextType(int variant) override
    {
        return variant == 1 ? mpCONTEXT_TYPE::EXTENDED : mpCONTEXT_TYPE::UID;
    }
    void RegisterMessages() override;

    bool useKey = false;
};

class LOG_HANDLER final : public mpMSG_HANDLER {
public:
    explicit LOG_HANDLER(const char* name) : name(name) {}
    void Handle(mpSYNC_INTERFACE& iface, int32_t sender, const mpPAYLOAD& payload, uint32_t) override
    {
        gDispatchLog.push_back(
            DELIVERY{name, &mpMACHINE::GetCurrent(), sender, payload.netId, payload.key,
                     std::string(payload.record.Data(), payload.record.Data() + payload.record.Count()),
                     iface.FindTarget(payload) != nullptr});
        if (sendOnHandle) {
            // A handler that sends: the second delivery waits for this one.
            mpSYNC_RECORD* target = static_cast<mpSYNC_RECORD*>(iface.FindTarget(payload));
            mpSendInterfaceMessage(~uint64_t(0), mpTARGET{iface.GetId(), target}, 0);
            gDispatchLog.push_back(DELIVERY{"after-send", nullptr, 0, 0, 0, "", false});
        }
    }
    const char* name;
    bool sendOnHandle = false;
};

LOG_HANDLER gPingHandler("PING");
LOG_HANDLER gChainHandler("CHAIN");
LOG_HANDLER gPairHandler("PAIR");
DISPATCH_TEST_IFACE gTestIface;

void DISPATCH_TEST_IFACE::RegisterMessages()
{
    RegisterMessage(0, 2, &gPingHandler, 1, "MP_PING");
    RegisterMessage(1, 2, &gChainHandler, 1, "MP_CHAIN");
    RegisterMessage(5, 3, &gPairHandler, 2, "MP_PAIR");
}

// A static interface with one message registered late in the ring.
class STATIC_TEST_IFACE final : public mpSYNC_INTERFACE {
public:
    STATIC_TEST_IFACE() : mpSYNC_INTERFACE("tstSTATIC") {}
    int PreparePayload(void*, mpPAYLOAD&) override { return 0; }
    void* FindTarget(const mpPAYLOAD&) override { return this; }
    mpCONTEXT_TYPE GetContextType(int) override { return mpCONTEXT_TYPE::STATIC; }
    void RegisterMessages() override { RegisterMessage(0, 2, &gPingHandler, 1, "MP_STATIC"); }
};

STATIC_TEST_IFACE gStaticIface;

class DispatcherTest : public ::testing::Test {
protected:
    void SetUp() override { gDispatchLog.clear(); }
    void TearDown() override
    {
        gChainHandler.sendOnHandle = false;
        gTestIface.useKey = false;
    }
};

TEST_F(DispatcherTest, RegistrationNumbersInterfacesAndMessagesByPosition)
{
    mpMACHINE machine;
    mpDISPATCHER& dispatcher = machine.GetDispatcher();
    dispatcher.RegisterAllInterfaces();

    // Ids follow the ring: both test interfaces, in construction order.
    ASSERT_GE(gTestIface.GetId(), 0);
    EXPECT_EQ(gStaticIface.GetId(), gTestIface.GetId() + 1);
    EXPECT_EQ(dispatcher.GetInterface(gTestIface.GetId()), &gTestIface);
    EXPECT_EQ(dispatcher.GetInterface(dispatcher.GetInterfaceCount()), nullptr);

    // Index 5 grew the table to 6; entries 2-4 have no handler.
    const auto& messages = gTestIface.GetMessages();
    ASSERT_EQ(messages.Count(), 6);
    for (int i = 2; i < 5; ++i)
        EXPECT_EQ(messages[i].handler, nullptr) << i;
    // Two variants: two consecutive dispatcher indices and global ids.
    const int32_t pair = messages[5].index[0];
    EXPECT_EQ(messages[5].index[1], pair + 1);
    EXPECT_EQ(dispatcher.GetEntry(pair + 1)->globalId, dispatcher.GetEntry(pair)->globalId + 1);
    EXPECT_EQ(dispatcher.GetEntry(pair + 1)->variant, 1);
    EXPECT_EQ(dispatcher.GetEntry(pair)->flags, 3u);
    EXPECT_EQ(dispatcher.FindIndexByName("tstOBJECT:MP_PAIR"), pair);
    EXPECT_EQ(dispatcher.FindIndexByName("tstSTATIC:MP_STATIC"), messages[5].index[1] + 1);
    EXPECT_EQ(messages[1].index[1], -1);

    // A second machine makes the same registrations: the same numbers.
    mpMACHINE other;
    other.GetDispatcher().RegisterAllInterfaces();
    ASSERT_EQ(other.GetDispatcher().GetEntryCount(), dispatcher.GetEntryCount());
    for (int32_t i = 0; i < dispatcher.GetEntryCount(); ++i) {
        EXPECT_EQ(other.GetDispatcher().GetEntry(i)->globalId, dispatcher.GetEntry(i)->globalId);
        EXPECT_STREQ(other.GetDispatcher().GetEntry(i)->name.CStr(), dispatcher.GetEntry(i)->name.CStr());
    }
    // Outside a registration nothing is entered.
    EXPECT_FALSE(gTestIface.RegisterMessage(7, 2, &gPingHandler, 1, "MP_LATE"));
    EXPECT_EQ(gTestIface.GetMessages().Count(), 6);
}

TEST_F(DispatcherTest, MessageIdsByIndexAndVariantRefuseWhatWasNotRegistered)
{
    mpMACHINE machine;
    machine.GetDispatcher().RegisterAllInterfaces();
    const auto& messages = gTestIface.GetMessages();
    EXPECT_EQ(gTestIface.GetMessageId(5, 0), messages[5].index[0]);
    EXPECT_EQ(gTestIface.GetMessageId(5, 1), messages[5].index[1]);
    EXPECT_EQ(gTestIface.GetMessageId(0, 0), messages[0].index[0]);
    struct CASE {
        int32_t index;
        int variant;
    };
    // One variant only, a gap, past the table, negative, variants 2 and -1.
    const CASE refused[] = {{0, 1}, {3, 0}, {6, 0}, {-1, 0}, {5, 2}, {5, -1}};
    for (const CASE& c : refused)
        EXPECT_EQ(gTestIface.GetMessageId(c.index, c.variant), -1) << c.index << " " << c.variant;

    // The base walk of interface ids: the own id once, then -1.
    const int32_t id = gTestIface.GetId();
    EXPECT_EQ(gTestIface.ResolveId(-1), id);
    EXPECT_EQ(gTestIface.ResolveId(id), -1);
    EXPECT_TRUE(gTestIface.AcceptsId(id));
    EXPECT_FALSE(gTestIface.AcceptsId(id + 1));
}

TEST_F(DispatcherTest, InterfaceRingKeepsConstructionOrderAndHealsWhenOneLeaves)
{
    auto names = [] {
        std::string out;
        mpSYNC_INTERFACE* head = mpSYNC_INTERFACE::GetHead();
        mpSYNC_INTERFACE* it = head;
        do {
            out += it->GetName();
            out += ' ';
            it = it->GetNext();
        } while (it != head);
        return out;
    };
    const std::string before = names();
    {
        STATIC_TEST_IFACE a, b, c;
        EXPECT_EQ(names(), before + "tstSTATIC tstSTATIC tstSTATIC ");
    }
    EXPECT_EQ(names(), before);
}

TEST_F(DispatcherTest, WithoutSessionTheLocalClientGetsWhatItsBitAddresses)
{
    mpMACHINE machine;
    mpMACHINE_SCOPE scope(machine);
    machine.GetNetwork().SetLocalClientId(2);
    machine.GetDispatcher().RegisterAllInterfaces();
    mpSYNC_RECORD record{0x0100002A};
    ASSERT_TRUE(machine.GetNetwork().Register(&record));
    const mpTARGET target{gTestIface.GetId(), &record};

    mpSendInterfaceMessage(mpClientBit(2), target, 0);
    ASSERT_EQ(gDispatchLog.size(), 1u);
    EXPECT_EQ(gDispatchLog[0].message, "PING");
    EXPECT_EQ(gDispatchLog[0].sender, 2);
    EXPECT_EQ(gDispatchLog[0].netId, 0x0100002A);
    EXPECT_TRUE(gDispatchLog[0].found);

    // Sends that deliver nothing.
    bool skipped = true;
    mpSendInterfaceMessage(0, target, 0, &skipped);   // mask 0
    EXPECT_FALSE(skipped);
    mpSendInterfaceMessage(mpClientBit(3), target, 0);                // not the local client
    mpSendInterfaceMessage(~uint64_t(0), mpTARGET{99, &record}, 0);   // no such interface
    mpSendInterfaceMessage(~uint64_t(0), target, 3);                  // index without a message
    mpSYNC_RECORD skippedRecord{0x7777};
    mpSendInterfaceMessage(~uint64_t(0), mpTARGET{gTestIface.GetId(), &skippedRecord}, 0, &skipped);
    EXPECT_TRUE(skipped);
    EXPECT_EQ(gDispatchLog.size(), 1u);

    // A client the interface holds inactive gets nothing either.
    machine.GetNetwork().SetLocalClientId(5);
    mpSendInterfaceMessage(~uint64_t(0), target, 0);
    EXPECT_EQ(gDispatchLog.size(), 1u);

    // A record travels with the message.
    machine.GetNetwork().SetLocalClientId(2);
    mpSendInterfaceRecord(~uint64_t(0), target, 0, "abc", 3);
    ASSERT_EQ(gDispatchLog.size(), 2u);
    EXPECT_EQ(gDispatchLog[1].record, "abc");
}

TEST_F(DispatcherTest, MessageSentByAHandlerWaitsUntilTheHandlerReturns)
{
    mpMACHINE machine;
    mpMACHINE_SCOPE scope(machine);
    machine.GetNetwork().SetLocalClientId(0);
    machine.GetDispatcher().RegisterAllInterfaces();
    mpSYNC_RECORD record{0x01};
    ASSERT_TRUE(machine.GetNetwork().Register(&record));
    gChainHandler.sendOnHandle = true;

    mpSendInterfaceMessage(mpClientBit(0), mpTARGET{gTestIface.GetId(), &record}, 1);
    gDispatchLog.push_back(DELIVERY{"returned", nullptr, 0, 0, 0, "", false});

    std::vector<std::string> order;
    for (const DELIVERY& d : gDispatchLog)
        order.push_back(d.message);
    // The ping the chain handler sent is delivered after it returned and
    // before the first send returned.
    EXPECT_EQ(order, (std::vector<std::string>{"CHAIN", "after-send", "PING", "returned"}));
    EXPECT_FALSE(machine.GetDispatcher().IsDelivering());
}

TEST_F(DispatcherTest, HostAndClientExchangeMessagesThroughTheSession)
{
    mpMACHINE host, client, far;
    mpLOOPBACK_SESSION session;
    ASSERT_TRUE(session.Join(host, 0, true));
    ASSERT_TRUE(session.Join(client, 1, false));
    // Client 63 has the top bit of the 64-bit mask; 64 has none.
    ASSERT_TRUE(session.Join(far, 63, false));
    mpMACHINE spare;
    EXPECT_FALSE(session.Join(spare, 64, false));
    EXPECT_FALSE(session.Join(spare, 1, false));
    EXPECT_FALSE(session.Join(spare, 2, true));
    EXPECT_EQ(client.GetNetwork().GetJoinedClientMask(), mpClientBit(0) | mpClientBit(1) | mpClientBit(63));
    EXPECT_TRUE(host.GetNetwork().IsHost());
    EXPECT_FALSE(client.GetNetwork().IsHost());

    // The same object on each machine, under the same id.
    mpSYNC_RECORD onHost{0x0000002A}, onClient{0x0000002A}, onFar{0x0000002A};
    host.GetNetwork().Register(&onHost);
    client.GetNetwork().Register(&onClient);
    far.GetNetwork().Register(&onFar);

    {
        mpMACHINE_SCOPE scope(host);
        // Everybody but the host.
        mpSendInterfaceMessage(~mpClientBit(0), mpTARGET{gTestIface.GetId(), &onHost}, 0);
        // With a relay, even a message only for the host goes through the
        // session.
        mpSendInterfaceMessage(mpClientBit(0), mpTARGET{gTestIface.GetId(), &onHost}, 0);
    }
    EXPECT_TRUE(gDispatchLog.empty());
    EXPECT_EQ(session.GetQueuedCount(), 3);
    EXPECT_EQ(session.Pump(), 3);
    ASSERT_EQ(gDispatchLog.size(), 3u);
    EXPECT_EQ(gDispatchLog[0].machine, &client);
    EXPECT_EQ(gDispatchLog[1].machine, &far);
    EXPECT_EQ(gDispatchLog[2].machine, &host);
    for (const DELIVERY& d : gDispatchLog) {
        EXPECT_EQ(d.sender, 0);
        EXPECT_EQ(d.netId, 0x2A);
        EXPECT_TRUE(d.found);
    }

    // Variant 1 carries the key in its extended context.
    gDispatchLog.clear();
    gTestIface.useKey = true;
    {
        mpMACHINE_SCOPE scope(client);
        mpSendInterfaceRecord(mpClientBit(0), mpTARGET{gTestIface.GetId(), &onClient}, 5, "xy", 2);
    }
    session.Pump();
    ASSERT_EQ(gDispatchLog.size(), 1u);
    EXPECT_EQ(gDispatchLog[0].message, "PAIR");
    EXPECT_EQ(gDispatchLog[0].machine, &host);
    EXPECT_EQ(gDispatchLog[0].sender, 1);
    EXPECT_EQ(gDispatchLog[0].key, 0xA1B2C3D4u);
    EXPECT_EQ(gDispatchLog[0].record, "xy");

    // An id the receiver does not know: the handler finds no target.
    gDispatchLog.clear();
    gTestIface.useKey = false;
    client.GetNetwork().Release(0x2A);
    {
        mpMACHINE_SCOPE scope(host);
        mpSendInterfaceMessage(mpClientBit(1), mpTARGET{gTestIface.GetId(), &onHost}, 0);
    }
    session.Pump();
    ASSERT_EQ(gDispatchLog.size(), 1u);
    EXPECT_FALSE(gDispatchLog[0].found);

    // A machine that left gets nothing more, queued or new.
    gDispatchLog.clear();
    {
        mpMACHINE_SCOPE scope(host);
        mpSendInterfaceMessage(mpClientBit(63), mpTARGET{gTestIface.GetId(), &onHost}, 0);
    }
    session.Leave(far);
    EXPECT_EQ(session.Pump(), 0);
    EXPECT_TRUE(gDispatchLog.empty());
    EXPECT_EQ(far.GetDispatcher().GetSession(), nullptr);
    EXPECT_EQ(host.GetNetwork().GetJoinedClientMask(), mpClientBit(0) | mpClientBit(1));
}

TEST(PayloadWireTest, ContextsAndRecordsReadBackAndBadCountsAreRefused)
{
    struct CASE {
        mpCONTEXT_TYPE type;
        int32_t netId;
        uint32_t key;
        const char* record;
        bool byteSwap;
    };
    const CASE cases[] = {
        {mpCONTEXT_TYPE::STATIC, -1, 0, "", false},
        {mpCONTEXT_TYPE::UID, -1, 0, "", false},
        {mpCONTEXT_TYPE::UID, int32_t(0xFF000123), 0, "record", false},
        {mpCONTEXT_TYPE::EXTENDED, 0x3F0001FF, 0x01020304u, "k", false},
        {mpCONTEXT_TYPE::EXTENDED, 7, 0x01020304u, "", true},
    };
    for (const CASE& c : cases) {
        mpPAYLOAD out;
        out.contextType = c.type;
        out.netId = c.netId;
        out.key = c.key;
        for (const char* ch = c.record; *ch; ++ch)
            out.record.Push(uint8_t(*ch));
        ds::BIT_STREAM stream(256);
        stream.SetByteSwap(c.byteSwap);
        ASSERT_TRUE(mpWritePayload(stream, out));
        EXPECT_EQ(mpPayloadWireBytes(out), stream.GetByteSize());
        ds::BIT_STREAM reader(stream.GetData(), stream.GetByteSize());
        reader.SetByteSwap(c.byteSwap);
        mpPAYLOAD in;
        ASSERT_TRUE(mpReadPayload(reader, c.type, in));
        EXPECT_EQ(in.netId, c.type == mpCONTEXT_TYPE::STATIC ? -1 : c.netId);
        EXPECT_EQ(in.key, c.type == mpCONTEXT_TYPE::EXTENDED ? c.key : 0u);
        EXPECT_EQ(std::string(in.record.Data(), in.record.Data() + in.record.Count()), c.record);
    }
    // A static bare wrapper is its record count alone.
    {
        ds::BIT_STREAM stream(16);
        ASSERT_TRUE(mpWritePayload(stream, mpPAYLOAD{}));
        EXPECT_EQ(stream.GetBitPos(), 16u);
    }
    // A count that claims more bytes than the packet holds is refused.
    {
        ds::BIT_STREAM stream(16);
        stream.Write(200, 16);
        stream.Write(0x55, 8);
        ds::BIT_STREAM reader(stream.GetData(), stream.GetByteSize());
        mpPAYLOAD in;
        EXPECT_FALSE(mpReadPayload(reader, mpCONTEXT_TYPE::STATIC, in));
        EXPECT_TRUE(in.record.IsEmpty());
    }
    // A record above the limit is not written.
    {
        mpPAYLOAD big;
        big.record.Resize(int32_t(mpPAYLOAD_MAX_RECORD + 1));
        ds::BIT_STREAM stream(8192);
        EXPECT_FALSE(mpWritePayload(stream, big));
        EXPECT_EQ(stream.GetBitPos(), 0u);
        EXPECT_EQ(mpPayloadWireBytes(big), 0u);
    }
}

// The counted size of an id's wire form is what the writer writes, at
// each edge of its short and long serials, owned and ownerless.
TEST(PayloadWireTest, TheCountedBitsOfAnIdAreTheWrittenOnes)
{
    const int32_t ids[] = {-1,
                           0,
                           510,
                           511,
                           0x3F000000,
                           0x3F0001FE,
                           0x3F0001FF,
                           0x00FFFFFF,
                           int32_t(0x80000000),
                           int32_t(0xFF000FFE),
                           int32_t(0xFF000FFF),
                           int32_t(0xFFFFFFFE)};
    for (const int32_t id : ids) {
        ds::BIT_STREAM stream(8);
        mpWriteEntityId(stream, id);
        EXPECT_EQ(mpEntityIdBits(id), stream.GetBitPos()) << std::hex << id;
    }
}

// A replicated state that carries one 32-bit value to joining machines.
class COUNT_STATE final : public mpSYNC_STATE {
public:
    bool Serialize(ds::BIT_STREAM& stream) override
    {
        stream.Write(uint32_t(value), 32);
        return true;
    }
    void Deserialize(ds::BIT_STREAM& stream) override
    {
        uint32_t v = 0;
        if (stream.Read(v, 32))
            value = int32_t(v);
        ++reads;
    }
    bool IsReplicated() const override { return true; }
    int32_t value = 0;
    int reads = 0;
};

TEST(SyncStateTest, NamedStatesShareTheirIdsAndJoiningMachinesReceiveTheirForm)
{
    mpMACHINE host, client;
    COUNT_STATE hostA, hostB, clientA, clientB;
    mpSYNC_STATE plain;   // not replicated: no part of the world state
    {
        mpMACHINE_SCOPE scope(host);
        ASSERT_TRUE(hostA.Register("door_a"));
        ASSERT_TRUE(hostB.Register("door_b"));
        ASSERT_TRUE(plain.Register("plain"));
    }
    {
        mpMACHINE_SCOPE scope(client);
        ASSERT_TRUE(clientA.Register("door_a"));
        ASSERT_TRUE(clientB.Register("door_b"));
    }
    // Registered in the same order, the states take the same ids; without a
    // client the owner is -1, so the top byte reads 0xFF.
    EXPECT_EQ(hostA.GetNetId(), clientA.GetNetId());
    EXPECT_EQ(hostB.GetNetId(), clientB.GetNetId());
    EXPECT_NE(hostA.GetNetId(), hostB.GetNetId());
    EXPECT_EQ(uint32_t(hostA.GetNetId()) >> 24, 0xFFu);
    EXPECT_EQ(hostA.GetStateBits() & (mpSYNC_JUST_CREATED | mpSYNC_TERM_CALLED), 0u);

    hostA.value = 2;
    hostB.value = -7;
    mpLOOPBACK_SESSION session;
    ASSERT_TRUE(session.Join(host, 0, true));
    ASSERT_TRUE(session.Join(client, 1, false));
    EXPECT_EQ(clientA.value, 2);
    EXPECT_EQ(clientB.value, -7);
    EXPECT_EQ(clientA.reads, 1);
    EXPECT_EQ(hostA.reads, 0);

    // Release and unregistration take the id out of the machine's map once.
    {
        mpMACHINE_SCOPE scope(host);
        const int32_t id = hostA.GetNetId();
        hostA.ReleaseId();
        EXPECT_EQ(hostA.GetNetId(), -1);
        EXPECT_TRUE(hostA.IsReleased());
        EXPECT_EQ(host.GetNetwork().FindByUid(id), nullptr);
        hostB.Unregister();
        EXPECT_TRUE(hostB.GetStateBits() & mpSYNC_TERM_CALLED);
        EXPECT_EQ(host.GetNetwork().FindByUid(hostB.GetNetId()), nullptr);
    }
    EXPECT_NE(client.GetNetwork().FindByUid(clientA.GetNetId()), nullptr);
}

TEST(SyncStateTest, WorldStateSkipsUnknownIdsAndRefusesLengthsPastTheEnd)
{
    mpMACHINE host, client;
    COUNT_STATE first, second, onlyOnHost, clientSecond;
    mpSYNC_STATE clientFirst;   // known on the client, not replicated there
    {
        mpMACHINE_SCOPE scope(host);
        first.Register("first");
        second.Register("second");
        onlyOnHost.Register("last");
    }
    {
        mpMACHINE_SCOPE scope(client);
        clientFirst.Register("first");
        clientSecond.Register("second");
    }
    second.value = 42;
    ds::BIT_STREAM world(1024);
    {
        mpMACHINE_SCOPE scope(host);
        EXPECT_EQ(mpWriteWorldState(world), 3);
    }
    {
        mpMACHINE_SCOPE scope(client);
        ds::BIT_STREAM reader(world.GetData(), world.GetByteSize());
        EXPECT_EQ(mpReadWorldState(reader), 1);
        EXPECT_EQ(clientSecond.value, 42);

        // One state whose length runs past the end of the stream.
        ds::BIT_STREAM bad(64);
        bad.Write(1, 16);
        mpWriteEntityId(bad, clientSecond.GetNetId());
        bad.Write(4000, 16);
        ds::BIT_STREAM badReader(bad.GetData(), bad.GetByteSize());
        clientSecond.value = 0;
        EXPECT_EQ(mpReadWorldState(badReader), -1);
        EXPECT_EQ(clientSecond.value, 0);
    }
}

// An interface of the kind a class builds when it loads, after the
// machines registered: static context, two messages (the second with two
// variants).
class LATE_TEST_IFACE final : public mpSTATIC_SYNC_INTERFACE {
public:
    explicit LATE_TEST_IFACE(const char* name) : mpSTATIC_SYNC_INTERFACE(name) {}
    void RegisterMessages() override
    {
        RegisterMessage(0, 2, &gPingHandler, 1, "MP_LATE_PING");
        RegisterMessage(1, 2, &gPairHandler, 2, "MP_LATE_PAIR");
    }
};

// The (name, variant, global id) of each entry from `first` on.
std::vector<std::string> DispatchEntriesFrom(const mpDISPATCHER& dispatcher, int32_t first)
{
    std::vector<std::string> out;
    for (int32_t i = first; i < dispatcher.GetEntryCount(); ++i) {
        const mpDISPATCH_ENTRY* entry = dispatcher.GetEntry(i);
        out.push_back(std::string(entry->name.CStr()) + "/" + std::to_string(entry->variant) + "/" +
                      std::to_string(entry->globalId));
    }
    return out;
}

TEST_F(DispatcherTest, InterfaceBuiltAfterRegistrationTakesTheNextIdsOnEveryMachineAndItsMessagesArrive)
{
    mpMACHINE host, client;
    mpLOOPBACK_SESSION session;
    ASSERT_TRUE(session.Join(host, 0, true));
    ASSERT_TRUE(session.Join(client, 1, false));
    host.GetDispatcher().RegisterAllInterfaces();
    client.GetDispatcher().RegisterAllInterfaces();
    const int32_t interfaces = host.GetDispatcher().GetInterfaceCount();
    const int32_t entries = host.GetDispatcher().GetEntryCount();
    ASSERT_EQ(client.GetDispatcher().GetInterfaceCount(), interfaces);
    const int32_t lastGlobal = host.GetDispatcher().GetEntry(entries - 1)->globalId;

    {
        // Two classes load, one after the other; the first id asked for
        // registers both, in the order they were built.
        LATE_TEST_IFACE first("tstLATE_A");
        LATE_TEST_IFACE second("tstLATE_B");
        ASSERT_GE(second.GetId(), 0);
        for (mpMACHINE* machine : {&host, &client}) {
            EXPECT_EQ(machine->GetDispatcher().GetInterface(interfaces), &first);
            EXPECT_EQ(machine->GetDispatcher().GetInterface(interfaces + 1), &second);
        }
        // Global ids go on from the last one in registration order, the
        // same on both machines.
        const std::vector<std::string> expected = {
            "tstLATE_A:MP_LATE_PING/0/" + std::to_string(lastGlobal + 1),
            "tstLATE_A:MP_LATE_PAIR/0/" + std::to_string(lastGlobal + 2),
            "tstLATE_A:MP_LATE_PAIR/1/" + std::to_string(lastGlobal + 3),
            "tstLATE_B:MP_LATE_PING/0/" + std::to_string(lastGlobal + 4),
            "tstLATE_B:MP_LATE_PAIR/0/" + std::to_string(lastGlobal + 5),
            "tstLATE_B:MP_LATE_PAIR/1/" + std::to_string(lastGlobal + 6),
        };
        EXPECT_EQ(DispatchEntriesFrom(host.GetDispatcher(), entries), expected);
        EXPECT_EQ(DispatchEntriesFrom(client.GetDispatcher(), entries), expected);
        // Registering again adds nothing.
        host.GetDispatcher().RegisterAllInterfaces();
        EXPECT_EQ(host.GetDispatcher().GetEntryCount(), entries + 6);

        // Its messages travel through the session both ways.
        {
            mpMACHINE_SCOPE scope(host);
            mpSendInterfaceRecord(mpClientBit(1), mpTARGET{interfaces + 1, nullptr}, 0, "late", 4);
        }
        {
            mpMACHINE_SCOPE scope(client);
            mpSendInterfaceMessage(mpClientBit(0), mpTARGET{interfaces, nullptr}, 1);
        }
        EXPECT_EQ(session.Pump(), 2);
        ASSERT_EQ(gDispatchLog.size(), 2u);
        EXPECT_EQ(gDispatchLog[0].message, "PING");
        EXPECT_EQ(gDispatchLog[0].machine, &client);
        EXPECT_EQ(gDispatchLog[0].record, "late");
        EXPECT_EQ(gDispatchLog[1].message, "PAIR");
        EXPECT_EQ(gDispatchLog[1].machine, &host);
        EXPECT_EQ(gDispatchLog[1].sender, 1);
        EXPECT_EQ(host.GetDispatcher().GetDropCount(), 0u);
        EXPECT_EQ(client.GetDispatcher().GetDropCount(), 0u);
    }

    // Gone interfaces leave the dispatchers: their ids address nothing, a
    // message for them is dropped, and a machine that registers only now
    // never sees them.
    EXPECT_EQ(host.GetDispatcher().GetInterface(interfaces), nullptr);
    EXPECT_EQ(host.GetDispatcher().GetEntry(entries)->iface, nullptr);
    gDispatchLog.clear();
    {
        mpMACHINE_SCOPE scope(host);
        mpSendInterfaceMessage(mpClientBit(1), mpTARGET{interfaces, nullptr}, 0);
    }
    mpPAYLOAD payload;
    client.GetDispatcher().OnReceive(0, lastGlobal + 1, payload, 0);
    session.Pump();
    EXPECT_TRUE(gDispatchLog.empty());
    mpMACHINE fresh;
    fresh.GetDispatcher().RegisterAllInterfaces();
    EXPECT_EQ(fresh.GetDispatcher().GetInterfaceCount(), interfaces);
}

TEST_F(DispatcherTest, InterfaceBuiltBeforeAMachineRegistersIsNotRegisteredTwice)
{
    mpMACHINE early;
    early.GetDispatcher().RegisterAllInterfaces();
    const int32_t interfaces = early.GetDispatcher().GetInterfaceCount();
    LATE_TEST_IFACE late("tstLATE_C");
    // A machine that registers now walks the whole ring, the new one too;
    // the early machine catches up when the id is asked for.
    mpMACHINE later;
    later.GetDispatcher().RegisterAllInterfaces();
    EXPECT_EQ(later.GetDispatcher().GetInterfaceCount(), interfaces + 1);
    EXPECT_GE(late.GetId(), 0);
    EXPECT_EQ(early.GetDispatcher().GetInterface(interfaces), &late);
    EXPECT_EQ(later.GetDispatcher().GetInterface(interfaces), &late);
    EXPECT_EQ(early.GetDispatcher().GetInterfaceCount(), interfaces + 1);
    EXPECT_EQ(later.GetDispatcher().GetInterfaceCount(), interfaces + 1);
    EXPECT_EQ(DispatchEntriesFrom(early.GetDispatcher(), 0), DispatchEntriesFrom(later.GetDispatcher(), 0));
}

}   // namespace
