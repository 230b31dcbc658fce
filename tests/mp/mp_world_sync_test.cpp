// World synchronisation over the in-process session: a local game's
// readiness, a host and a joining client streaming their worlds, a client
// leaving mid-stream, real-time destruction, farm states, confirmations,
// messages before Begin, bad records, and the client update driver's
// budget and byte window.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/ds/ds_bit_stream.h"
#include "engine/mp/mp_client_updater.h"
#include "engine/mp/mp_loopback.h"
#include "engine/mp/mp_machine.h"
#include "engine/mp/mp_record_type.h"
#include "engine/mp/mp_replicate.h"
#include "engine/mp/mp_sync_state.h"
#include "engine/mp/mp_update_object.h"
#include "engine/mp/mp_world_sync.h"

namespace {

// The creation record of the test kind. The tag travels as 16 unsigned bits, so tags must lie in 0
// to 65535 to come back unchanged; a negative one would return as a positive number.
struct WSYNC_TEST_REC {
    static constexpr const char* kTypeName = "WSYNC_TEST_REC";
    int32_t tag = 0;
    void Write(ds::BIT_STREAM& stream) const { stream.Write(uint32_t(tag), 16); }
    bool Read(ds::BIT_STREAM& stream)
    {
        uint32_t value = 0;
        // A stream that is too short fails the read before tag is touched, so the record keeps its
        // former value.
        if (!stream.Read(value, 16))
            return false;
        tag = int32_t(value);
        return true;
    }
};

const dsDATA_TYPE& WsyncTestType() { return mpRecordType<WSYNC_TEST_REC>(); }

// Points at the kind the fixture owns and is set only between SetUp and TearDown. While it is
// null, FillReplicateInfo refuses, so an object cannot describe its creation with a kind that is
// gone.
const mpREPLICATE_KIND* gWsyncKind = nullptr;

// An entity of the tests: a state value that joining machines receive and
// a tag its creation carries.
class WSYNC_OBJECT : public mpSYNC_STATE {
public:
    // The farm flag becomes the registration option. Meet passes true for the barrel that both
    // machines register themselves, and false for the crates that exist on the host and have to be
    // sent.
    WSYNC_OBJECT(int32_t tag, bool farm) : tag(tag), farm(farm) {}
    bool GetRegistrationOption() const override { return farm; }
    // Writes the 32 bits that Deserialize reads back; the two must change together. The value goes
    // this way and not in the creation record, which holds the tag alone.
    bool Serialize(ds::BIT_STREAM& stream) override
    {
        stream.Write(uint32_t(value), 32);
        return true;
    }
    void Deserialize(ds::BIT_STREAM& stream) override
    {
        uint32_t read = 0;
        if (stream.Read(read, 32))
            value = int32_t(read);
    }
    bool FillReplicateInfo(dsDATA& info) override
    {
        if (!gWsyncKind)
            return false;
        // The receiving side gets this record in WsyncCreate, which builds the copy from its tag.
        // A crate with tag 11 and value 111 is therefore made with value 0 and gets 111 from its
        // state afterwards.
        WSYNC_TEST_REC rec{tag};
        dsDATA data;
        data.AssignTyped(&WsyncTestType(), &rec);
        info = mpMakeReplicateInfo(*gWsyncKind, data);
        return true;
    }
    // Unregisters the object but does not delete it: the unique_ptr that owns it lives on in the
    // fixture or a global list, so a test can still read the destroyed flag.
    void OnWorldDestroy() override
    {
        destroyed = true;
        Unregister();
    }
    int32_t tag;
    bool farm;
    int32_t value = 0;
    bool destroyed = false;
};

// What the kind's handler made, per test.
std::vector<std::unique_ptr<WSYNC_OBJECT>> gWsyncMade;

// Stores the object only once it is registered; if that fails, the unique_ptr deletes it and false
// reports the creation as failed. The cast is valid because the kind is built with WsyncTestType,
// so its values hold a WSYNC_TEST_REC.
bool WsyncCreate(const mpREPLICATE_CONTEXT&, const dsDATA& value)
{
    const auto* rec = static_cast<const WSYNC_TEST_REC*>(value.GetConstData());
    auto made = std::make_unique<WSYNC_OBJECT>(rec->tag, false);
    if (!made->Register("crate"))
        return false;
    gWsyncMade.push_back(std::move(made));
    return true;
}

// The farm's seeds of the tests: creating one makes a farm object and
// gives the record its object again.
std::vector<std::unique_ptr<WSYNC_OBJECT>> gWsyncSeeded;
bool WsyncCreateFromSeed(int32_t id)
{
    auto made = std::make_unique<WSYNC_OBJECT>(0, true);
    // Attaches to the record that already has this id instead of registering anew, so the entity
    // returns under its old id. With no fitting record the attach fails and the new object is
    // dropped.
    if (!mpENTITY_MAP::Get().AttachObject(id, made.get()))
        return false;
    gWsyncSeeded.push_back(std::move(made));
    return true;
}

std::vector<std::string> Events(const mpENTITY_MAP& world)
{
    std::vector<std::string> out;
    for (const dsSTRING& name : world.GetFiredEvents())
        out.emplace_back(name.CStr());
    return out;
}

class WorldSync : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The kind has to exist before the numbering runs, as the numbering gives kinds the index
        // that creation records carry. The present farm hooks are saved for TearDown because they
        // are shared by all machines.
        m_kind = std::make_unique<mpREPLICATE_KIND>("WSYNC_TEST", &WsyncTestType, &WsyncCreate);
        mpNumberReplicateKinds();
        gWsyncKind = m_kind.get();
        m_hooks = mpENTITY_MAP::GetFarmSeedHooks();
        mpFARM_SEED_HOOKS hooks;
        hooks.createFromSeed = &WsyncCreateFromSeed;
        mpENTITY_MAP::SetFarmSeedHooks(hooks);
    }
    void TearDown() override
    {
        // The order matters: the machines leave the session and stop their worlds while the
        // objects still live, and the kind goes last, after the objects whose creations refer to
        // it. The final numbering then runs without the test kind.
        m_session.Leave(m_client);
        m_session.Leave(m_host);
        for (mpMACHINE* machine : {&m_host, &m_client}) {
            mpMACHINE_SCOPE scope(*machine);
            machine->GetNetwork().Stop();
        }
        gWsyncMade.clear();
        gWsyncSeeded.clear();
        m_hostObjects.clear();
        m_clientFarm.reset();
        m_hostFarm.reset();
        mpENTITY_MAP::SetFarmSeedHooks(m_hooks);
        gWsyncKind = nullptr;
        m_kind.reset();
        mpNumberReplicateKinds();
    }

    // Both machines in the session; the host with two own entities, both
    // with the level's one shared entity.
    void Meet(bool begin = true)
    {
        ASSERT_TRUE(m_session.Join(m_host, 0, true));
        ASSERT_TRUE(m_session.Join(m_client, 1, false));
        {
            mpMACHINE_SCOPE scope(m_host);
            // The barrel is registered before Start and the crates after it. That makes the barrel
            // part of the level, known to both sides under one id, and the crates the host's own
            // entities, which the client learns of through the stream.
            m_hostFarm = std::make_unique<WSYNC_OBJECT>(0, true);
            ASSERT_TRUE(m_hostFarm->Register("barrel"));
            Host().Start(0, 0, 0x3);
            for (int32_t tag : {11, 12}) {
                m_hostObjects.push_back(std::make_unique<WSYNC_OBJECT>(tag, false));
                // Tags 11 and 12 get the values 111 and 112, so mixed-up entities or a lost state
                // show up in the comparison.
                m_hostObjects.back()->value = 100 + tag;
                ASSERT_TRUE(m_hostObjects.back()->Register("crate"));
            }
        }
        {
            mpMACHINE_SCOPE scope(m_client);
            m_clientFarm = std::make_unique<WSYNC_OBJECT>(0, true);
            ASSERT_TRUE(m_clientFarm->Register("barrel"));
            Client().Start(0, 1, 0x3);
        }
        // Both worlds begin before the first Pump, since stream messages that reach a world that
        // has not begun are dropped. Tests that pass false choose for themselves who begins and
        // when.
        if (begin) {
            Begin(m_host);
            Begin(m_client);
            m_session.Pump();
        }
    }
    void Begin(mpMACHINE& machine)
    {
        mpMACHINE_SCOPE scope(machine);
        machine.GetNetwork().Begin();
    }
    // Sends a "SYNC_WORLD" record from `from` to `to`.
    void SendRecord(mpMACHINE& from, int32_t to, int32_t message, const ds::BIT_STREAM& record)
    {
        {
            // The scope covers the sending alone and ends before Pump, which runs the receiving
            // side on the other machine.
            mpMACHINE_SCOPE scope(from);
            mpWorldSendRecord(mpClientBit(to), message, record);
        }
        m_session.Pump();
    }
    mpENTITY_MAP& Host() { return m_host.GetNetwork(); }
    mpENTITY_MAP& Client() { return m_client.GetNetwork(); }

    std::unique_ptr<mpREPLICATE_KIND> m_kind;
    mpFARM_SEED_HOOKS m_hooks;
    mpMACHINE m_host;
    mpMACHINE m_client;
    mpLOOPBACK_SESSION m_session;
    std::vector<std::unique_ptr<WSYNC_OBJECT>> m_hostObjects;
    std::unique_ptr<WSYNC_OBJECT> m_hostFarm;
    std::unique_ptr<WSYNC_OBJECT> m_clientFarm;
};

TEST_F(WorldSync, ALocalGameIsReadyAtOnceWithTheThreeEventsInOrder)
{
    mpMACHINE_SCOPE scope(m_host);
    // The mask names only the local client, so there is nobody to wait for and the world is ready
    // inside Start, without Begin or a session.
    Host().Start(0, 0, mpClientBit(0));
    EXPECT_EQ(Host().GetWaitMask(), 0u);
    EXPECT_TRUE(Host().IsWorldReady());
    EXPECT_EQ(Events(Host()), (std::vector<std::string>{"MPWorldSyncronized", "MPWorldJoined", "MPWorldReady"}));
    // Stop twice does the work once; a new Start fires the events again.
    Host().Stop();
    Host().Stop();
    EXPECT_EQ(Host().GetSyncFlags(), 0u);
    Host().Start(0, 0, mpClientBit(0));
    // Three and not six: the list of fired events starts over with the new world.
    EXPECT_EQ(Events(Host()).size(), 3u);
}

TEST_F(WorldSync, AJoiningClientEndsWithTheHostsEntitiesItsFarmStateAndBothReady)
{
    Meet();
    const int32_t farmId = m_hostFarm->GetNetId();
    EXPECT_EQ(farmId, m_clientFarm->GetNetId());
    for (const auto& object : m_hostObjects) {
        // The cast holds because the entities registered in this fixture are all WSYNC_OBJECTs.
        // The lookup uses the host's id, which shows that a copy keeps the id of its original.
        auto* copy = static_cast<WSYNC_OBJECT*>(Client().FindByUid(object->GetNetId()));
        ASSERT_NE(copy, nullptr) << std::hex << object->GetNetId();
        EXPECT_EQ(copy->tag, object->tag);
        EXPECT_EQ(copy->value, object->value);
    }
    // Two, for the crates: the barrel was registered by the client itself, so the creation handler
    // never ran for it.
    EXPECT_EQ(gWsyncMade.size(), 2u);
    // The host keeps the shared entity alive: its bit is in the client's
    // presence mask, and the other way round.
    EXPECT_TRUE(Client().FindRecord(farmId)->presenceMask & mpClientBit(0));
    EXPECT_TRUE(Host().FindRecord(farmId)->presenceMask & mpClientBit(1));
    EXPECT_TRUE(Host().IsWorldReady());
    EXPECT_TRUE(Client().IsWorldReady());
    EXPECT_EQ(Events(Client()).back(), "MPWorldReady");
    EXPECT_EQ(Host().GetWorldDropCount(), 0u);
    EXPECT_EQ(Client().GetWorldDropCount(), 0u);

    // An entity made after the meeting travels at once.
    {
        mpMACHINE_SCOPE scope(m_host);
        m_hostObjects.push_back(std::make_unique<WSYNC_OBJECT>(13, false));
        ASSERT_TRUE(m_hostObjects.back()->Register("crate"));
    }
    m_session.Pump();
    EXPECT_NE(Client().FindByUid(m_hostObjects.back()->GetNetId()), nullptr);
}

TEST_F(WorldSync, AClientThatLeavesMidStreamNoLongerBlocksReadiness)
{
    Meet(false);
    Begin(m_host);
    m_session.Pump();   // the client never began: it streams nothing
    EXPECT_FALSE(Host().IsWorldReady());
    EXPECT_EQ(Host().GetWaitMask(), mpClientBit(1));
    mpMACHINE_SCOPE scope(m_host);
    // Called directly, without leaving the session, to show that this call alone clears the
    // awaited bit and makes the world ready. The session is left in TearDown as usual.
    Host().OnClientLeft(1);
    EXPECT_EQ(Host().GetWaitMask(), 0u);
    EXPECT_TRUE(Host().IsWorldReady());
}

TEST_F(WorldSync, AnEntityDestroyedOnTheHostIsGoneOnTheClient)
{
    Meet();
    // Index 0 is used on both sides: creations arrive in the order the host registered its crates,
    // so gWsyncMade[0] is the copy of m_hostObjects[0].
    const int32_t id = m_hostObjects[0]->GetNetId();
    ASSERT_NE(Client().FindByUid(id), nullptr);
    {
        mpMACHINE_SCOPE scope(m_host);
        Host().DestroyEntity(id);
    }
    EXPECT_TRUE(m_hostObjects[0]->destroyed);
    m_session.Pump();
    EXPECT_EQ(Client().FindByUid(id), nullptr);
    EXPECT_TRUE(gWsyncMade[0]->destroyed);
    // The client cannot destroy the host's entity.
    const int32_t other = m_hostObjects[1]->GetNetId();
    {
        mpMACHINE_SCOPE scope(m_client);
        Client().DestroyEntity(other);
    }
    m_session.Pump();
    EXPECT_NE(Host().FindByUid(other), nullptr);
}

TEST_F(WorldSync, ASharedEntityDestroyedByTheClientGoesEverywhereThroughTheHost)
{
    Meet();
    const int32_t farmId = m_clientFarm->GetNetId();
    {
        mpMACHINE_SCOPE scope(m_client);
        // The request goes to the host and its answer comes back within the one Pump below. Until
        // then the client's object stays whole, because the destruction of a shared entity is the
        // host's to decide.
        Client().DestroyEntity(farmId);
    }
    // Asked of the host: nothing happens before it answers.
    EXPECT_FALSE(m_clientFarm->destroyed);
    m_session.Pump();
    EXPECT_TRUE(m_hostFarm->destroyed);
    EXPECT_TRUE(m_clientFarm->destroyed);
    EXPECT_EQ(Host().FindByUid(farmId), nullptr);
    EXPECT_EQ(Client().FindByUid(farmId), nullptr);
}

TEST_F(WorldSync, AFarmStatePresentRecreatesAFarmedOutEntityAndAbsentDestroysNothing)
{
    Meet();
    const int32_t farmId = m_clientFarm->GetNetId();
    {
        mpMACHINE_SCOPE scope(m_client);
        m_clientFarm->Unregister(true);   // farmed out here: the record stays
    }
    m_session.Pump();
    ASSERT_EQ(Client().FindByUid(farmId), nullptr);
    // Farming out is announced: the host keeps its own barrel and its record, and clears the
    // client's bit from the presence mask.
    EXPECT_FALSE(Host().FindRecord(farmId)->presenceMask & mpClientBit(1));

    ds::BIT_STREAM absent(16);
    SYNC_FARM_STATE_DATA{farmId, false}.Write(absent);
    SendRecord(m_host, 1, mpSYNC_SET_FARM_STATE, absent);
    EXPECT_EQ(Client().FindByUid(farmId), nullptr);
    EXPECT_TRUE(gWsyncSeeded.empty());

    ds::BIT_STREAM present(16);
    SYNC_FARM_STATE_DATA{farmId, true}.Write(present);
    SendRecord(m_host, 1, mpSYNC_SET_FARM_STATE, present);
    // The present state finds a record without an object and calls the createFromSeed hook, which
    // fills gWsyncSeeded. The earlier absent state found the same record and left it alone.
    ASSERT_EQ(gWsyncSeeded.size(), 1u);
    EXPECT_EQ(Client().FindByUid(farmId), gWsyncSeeded[0].get());

    // Absent again: the entity stays.
    SendRecord(m_host, 1, mpSYNC_SET_FARM_STATE, absent);
    EXPECT_EQ(Client().FindByUid(farmId), gWsyncSeeded[0].get());
    EXPECT_FALSE(gWsyncSeeded[0]->destroyed);
}

TEST_F(WorldSync, AConfirmFromAClientWithoutAPlayerRecordOnlySetsItsBit)
{
    Meet(false);
    Begin(m_host);
    {
        mpMACHINE_SCOPE scope(m_client);
        // No client updater is created in this fixture, so the confirmation finds no player record
        // to mark. It sets its own mask and leaves the end-of-sync mask at 0, so it cannot make
        // the host ready in place of the client's stream.
        mpWorldSendBare(mpClientBit(0), mpSYNC_SYNC_CONFIRM);
    }
    m_session.Pump();
    EXPECT_EQ(Host().GetConfirmMask(), mpClientBit(1));
    EXPECT_EQ(Host().GetEndSyncMask(), 0u);
    EXPECT_FALSE(Host().IsWorldReady());
}

TEST_F(WorldSync, MessagesBeforeBeginAreLostWithTheOnesThatFollow)
{
    Meet(false);
    Begin(m_host);   // streams to a client that has not begun
    m_session.Pump();
    // The host's start message was dropped, so its stream bit stays clear. The creations and the
    // end message after it have no effect either, which the checks below confirm one by one.
    EXPECT_EQ(Client().GetStreamMask() & mpClientBit(0), 0u);
    for (const auto& object : m_hostObjects)
        EXPECT_EQ(Client().FindByUid(object->GetNetId()), nullptr);
    EXPECT_EQ(Client().GetEndSyncMask(), 0u);
    // Start, both creations, the farm state and the end: five drops.
    EXPECT_EQ(Client().GetWorldDropCount(), 5u);
    EXPECT_TRUE(gWsyncMade.empty());
}

TEST_F(WorldSync, BadRecordsAreDroppedAndCountedWithTheWorldUnchanged)
{
    Meet();
    const int32_t entitiesBefore = Client().GetCount();
    // An entity the client owns, so that the host can be made to send a destruction for an id that
    // is not its own. It is registered and pumped before the baseline count is taken, so the cases
    // start from a settled world.
    WSYNC_OBJECT mine(5, false);
    {
        mpMACHINE_SCOPE scope(m_client);
        ASSERT_TRUE(mine.Register("mine"));
    }
    const int32_t clientOwn = mine.GetNetId();
    m_session.Pump();
    const int32_t before = Client().GetCount();
    ASSERT_EQ(before, entitiesBefore + 1);
    struct CASE {
        const char* what;
        int32_t message;
        std::vector<uint8_t> bytes;
    };
    auto bytesOf = [](const auto& record) {
        ds::BIT_STREAM stream(mpPAYLOAD_MAX_RECORD);
        record.Write(stream);
        return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetByteSize());
    };
    // A creation of a kind no machine numbered: the id, no state, index 200.
    ds::BIT_STREAM unknownKind(16);
    // Follows the layout of a creation record: the entity id, 16 zero bits for an empty state,
    // then the kind index in 8 bits. With the parts before it well formed, the index is what gets
    // the record rejected.
    mpWriteEntityId(unknownKind, 0x0005);
    unknownKind.Write(0, 16);
    unknownKind.Write(200, 8);
    const std::vector<uint8_t> unknownBytes(unknownKind.GetData(), unknownKind.GetData() + unknownKind.GetByteSize());
    // Each case breaks a different rule: kind, ownership, known id, and length, both cut short and
    // empty.
    const CASE cases[] = {
        {"creation of an unknown kind", mpSYNC_RT_ENTITY, unknownBytes},
        {"destruction of an id the sender does not own", mpSYNC_DESTROY_ENTITY, bytesOf(UID_DATA{clientOwn})},
        {"farm state of an unknown id", mpSYNC_SET_FARM_STATE, bytesOf(SYNC_FARM_STATE_DATA{mpFarmId(77), true})},
        {"a record cut short", mpSYNC_DESTROY_ENTITY, {0x00}},
        {"an empty creation", mpSYNC_RT_ENTITY, {}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // Read again for each case because the counter keeps growing. The check for exactly one
        // more catches a record that is ignored silently as well as one that is counted twice.
        const uint64_t drops = Client().GetWorldDropCount();
        {
            mpMACHINE_SCOPE scope(m_host);
            const mpTARGET target{mpWorldSyncInterface().GetId(), nullptr};
            // Sends the raw bytes to the world interface without a record type, as a typed writer
            // could not produce the short and empty ones.
            mpSendInterfaceRecord(mpClientBit(1), target, c.message, c.bytes.data(), uint32_t(c.bytes.size()));
        }
        m_session.Pump();
        EXPECT_EQ(Client().GetWorldDropCount(), drops + 1);
        EXPECT_EQ(Client().GetCount(), before);
        EXPECT_NE(Client().FindByUid(clientOwn), nullptr);
    }
}

TEST_F(WorldSync, ClientsFromIndex32AreNeverSentTo)
{
    mpMACHINE_SCOPE scope(m_host);
    const uint64_t far = mpClientBit(40);
    // Client 40 counts for waiting but not for sending: its bit keeps the world from becoming
    // ready, while the outgoing list stays empty.
    Host().Start(0, 0, mpClientBit(0) | far);
    Host().Begin();
    EXPECT_EQ(Host().GetOutgoing().size(), 0u);
    EXPECT_FALSE(Host().IsWorldReady());   // still waiting for client 40
    WSYNC_OBJECT object(1, false);
    ASSERT_TRUE(object.Register("crate"));
    // The creation is noted against the mask, and nothing leaves for 40.
    EXPECT_EQ(m_host.GetDispatcher().GetSentBytes(), 0u);
    // The object ends with this test body, before TearDown stops the host's world, so it gives its
    // id back here.
    object.ReleaseId();
}

// --- the client update driver ------------------------------------------------------------------

class WSYNC_NODE_IFACE final : public mpSTATIC_SYNC_INTERFACE {
public:
    WSYNC_NODE_IFACE() : mpSTATIC_SYNC_INTERFACE("tstWSYNC_NODE") {}
    void RegisterMessages() override;
};

// Completes the registration of the test message; the updater tests look at the sending side and
// need nothing done on receipt.
class WSYNC_NULL_HANDLER final : public mpMSG_HANDLER {
public:
    void Handle(mpSYNC_INTERFACE&, int32_t, const mpPAYLOAD&, uint32_t) override {}
};
WSYNC_NULL_HANDLER gWsyncNullHandler;
WSYNC_NODE_IFACE gWsyncNodeIface;
// Defined down here because it needs the handler object above. Message 0 is the one WSYNC_NODE
// sends.
void WSYNC_NODE_IFACE::RegisterMessages() { RegisterMessage(0, 3, &gWsyncNullHandler, 1, "UPDATE"); }

// Takes the place of a real connection: it reports a relay and swallows what it is given, so the
// byte counts come from the sending side alone.
class WSYNC_COUNT_SESSION final : public mpSESSION {
public:
    bool HasRelay() const override { return true; }
    void SendMessage(mpDISPATCHER&, uint64_t, int32_t, const mpPAYLOAD&) override { ++sent; }
    int sent = 0;
};

// Spends 20 bytes a turn.
class WSYNC_NODE final : public mpUPDATE_OBJECT {
public:
    WSYNC_NODE() { record.netId = 0x10001; }
    // Ignores the client it is called for and addresses client 1, the one these tests serve. The
    // served counter tells whether the updater gave the object a turn at all.
    void SendUpdate(int32_t) override
    {
        ++served;
        const std::vector<uint8_t> data(17, 0xAB);
        mpSendInterfaceRecord(mpClientBit(1), mpTARGET{gWsyncNodeIface.GetId(), nullptr}, 0, data.data(),
                              uint32_t(data.size()));
    }
    mpSYNC_RECORD* GetSyncRecord() override { return &record; }
    mpSYNC_INTERFACE* GetInterface() override { return &gWsyncNodeIface; }
    mpSYNC_RECORD record;
    int served = 0;
};

class ClientUpdater : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The interfaces and the session are in place before the updater starts, and the node is
        // registered last, in a world that has begun. TearDown undoes this from the node back to
        // the session.
        m_machine.GetDispatcher().RegisterAllInterfaces();
        m_machine.GetDispatcher().AttachSession(&m_session);
        m_updater.StartSession(0, 0, mpClientBit(0) | mpClientBit(1));
        m_machine.GetNetwork().Begin();
        ASSERT_TRUE(m_machine.GetNetwork().Register(&m_node.record));
    }
    void TearDown() override
    {
        m_machine.GetNetwork().Release(m_node.record.netId);
        m_updater.Detach();
        m_machine.GetDispatcher().DetachSession();
    }
    mpMACHINE m_machine;
    // Declared right after the machine so that it stays the current one through SetUp, the test
    // and TearDown, and until the updater and the node below are destroyed.
    mpMACHINE_SCOPE m_scope{m_machine};
    WSYNC_COUNT_SESSION m_session;
    mpCLIENT_UPDATER m_updater;
    WSYNC_NODE m_node;
};

TEST_F(ClientUpdater, ABudgetOfFiftyBytesSendsNothingAndAddsNothing)
{
    // The budget has to be above 50: with 50 the object gets no turn and the window stays at 0,
    // with 51 it is served once. The current client and statistics are cleared again when the call
    // returns.
    EXPECT_EQ(m_updater.SendUpdates(1, 50, 1000), 0u);
    EXPECT_EQ(m_node.served, 0);
    ASSERT_NE(m_updater.FindClient(1), nullptr);
    EXPECT_EQ(m_updater.FindClient(1)->bytesInWindow, 0);
    EXPECT_EQ(m_updater.GetCurrentClient(), -1);
    EXPECT_EQ(mpCLIENT_UPDATER::GetCurrentStats(), nullptr);

    // The returned byte count and the growth of the client's window must be the same number, here
    // checked from an empty window.
    const uint32_t spent = m_updater.SendUpdates(1, 51, 1000);
    EXPECT_EQ(m_node.served, 1);
    EXPECT_GT(spent, 0u);
    EXPECT_EQ(m_updater.FindClient(1)->bytesInWindow, int32_t(spent));
}

TEST_F(ClientUpdater, AfterThreeSecondsTheWindowRestarts)
{
    const uint32_t first = m_updater.SendUpdates(1, 200, 1000);
    ASSERT_GT(first, 0u);
    const int32_t afterFirst = m_updater.FindClient(1)->bytesInWindow;
    // Inside the window the bytes add up.
    m_updater.SendUpdates(1, 200, 3000);
    EXPECT_GT(m_updater.FindClient(1)->bytesInWindow, afterFirst);
    // More than 3,000 ms after the start: dropped with the old window.
    m_updater.SendUpdates(1, 200, 4001);
    EXPECT_EQ(m_updater.FindClient(1)->bytesInWindow, 0);
    EXPECT_EQ(m_updater.FindClient(1)->windowStart, 4001u);
    m_updater.SendUpdates(1, 200, 4100);
    EXPECT_GT(m_updater.FindClient(1)->bytesInWindow, 0);
}

TEST_F(ClientUpdater, ClientsAndViewpoints)
{
    // Static because the hook below captures nothing and can reach only such variables. The
    // counter is set to 0 by hand since a static keeps its value when the test is run again in the
    // same process.
    static m3dV seen;
    static int calls = 0;
    calls = 0;
    mpCLIENT_UPDATER_HOOKS hooks;
    hooks.setViewpoint = [](const m3dV& point) {
        seen = point;
        ++calls;
    };
    m_updater.SetHooks(hooks);
    // Never set: no viewpoint change.
    m_updater.SetViewpoint(1);
    EXPECT_EQ(calls, 0);
    // Storing the point does not call the hook; SendUpdates does, once, before the check. The y
    // value of 2 shows that the stored point of client 1 was passed on.
    m_updater.SetClientViewpoint(m3dV{1, 2, 3}, 1);
    m_updater.SendUpdates(1, 200, 100);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen.y, 2.0f);
    // A client not listed: only its mask bit goes; the world is not told.
    m_updater.RemoveClient(5);
    EXPECT_EQ(m_updater.GetClientMask(), mpClientBit(0) | mpClientBit(1));
    EXPECT_EQ(m_machine.GetNetwork().GetWaitMask(), mpClientBit(1));
    // Adding a client that is already listed makes no second entry: after the single removal below
    // there is none left to find.
    EXPECT_EQ(m_updater.AddClient(1), 1);
    m_updater.RemoveClient(1);
    EXPECT_EQ(m_updater.FindClient(1), nullptr);
    EXPECT_EQ(m_updater.GetClientMask(), mpClientBit(0));
    // A listed one leaves the world too: it is no longer waited for.
    EXPECT_EQ(m_machine.GetNetwork().GetWaitMask(), 0u);
    EXPECT_TRUE(m_machine.GetNetwork().IsWorldReady());
}

// A confirmation marks the sender's client record world-synchronised; a
// sender without a record only gets its confirmation bit.
TEST(ClientUpdaterConfirm, AConfirmMarksOnlyAListedClientWorldSynchronised)
{
    // The world's OnSyncConfirm is given no updater and has to find it through the global
    // instance, so this test uses Create rather than a local object. It must start without one and
    // calls Destroy at the end, so that it leaves none behind.
    ASSERT_EQ(mpCLIENT_UPDATER::Get(), nullptr);
    mpMACHINE machine;
    mpMACHINE_SCOPE scope(machine);
    WSYNC_COUNT_SESSION session;
    machine.GetDispatcher().RegisterAllInterfaces();
    machine.GetDispatcher().AttachSession(&session);
    mpCLIENT_UPDATER& updater = mpCLIENT_UPDATER::Create();
    updater.StartSession(0, 0, mpClientBit(0) | mpClientBit(1));
    mpENTITY_MAP& world = machine.GetNetwork();
    world.Begin();
    ASSERT_NE(updater.FindClient(1), nullptr);
    EXPECT_FALSE(updater.FindClient(1)->worldSynchronised);
    world.OnSyncConfirm(1);
    // Client 5 was not in the start mask and has no record. Its confirmation still sets bit 5, but
    // must not add it to the updater's list.
    world.OnSyncConfirm(5);
    EXPECT_TRUE(updater.FindClient(1)->worldSynchronised);
    EXPECT_FALSE(updater.FindClient(0)->worldSynchronised);
    EXPECT_EQ(updater.FindClient(5), nullptr);
    EXPECT_EQ(world.GetConfirmMask(), mpClientBit(1) | mpClientBit(5));
    updater.Detach();
    machine.GetDispatcher().DetachSession();
    mpCLIENT_UPDATER::Destroy();
}

}   // namespace
