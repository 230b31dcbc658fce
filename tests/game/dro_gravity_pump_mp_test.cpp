// The pump's network side: the message's wire form and the records a
// receiver refuses, and a host and a client machine in one process (an
// in-process session) whose bodies are pumped alike.
#include "game/gravity/dro_gravity_pump_mp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/level/gs_level.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_loopback.h"
#include "engine/mp/mp_machine.h"
#include "engine/mpactor/prop_syncable.h"
#include "game/gravity/dro_gravity_domain.h"
#include "game/gravity/dro_gravity_mng.h"
#include "game/gravity/dro_gravity_registration.h"
#include "game/gravity/dro_phys_category.h"
#include "game/gravity/dro_phys_system.h"
#include "game/gravity/dro_prop_gravity_base.h"
#include "game/gravity/grav_events.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/game/gravity_test_support.h"
#include "tests/support/cdt_scene_fixture.h"

namespace {

droPUMP_MSG Message()
{
    droPUMP_MSG message;
    message.position = {1.5f, -2.0f, 300.25f};
    message.radius = 7.0f;
    message.amount = -10.0f;
    message.pumper = 0x01000004;
    message.entries = {{0x00000007, 0}, {-1, -1}, {int32_t(0xFF000123), 3}};
    return message;
}

std::vector<uint8_t> Bytes(const droPUMP_MSG& message, bool swap = false)
{
    ds::BIT_STREAM stream(mpPAYLOAD_MAX_RECORD);
    stream.SetByteSwap(swap);
    EXPECT_TRUE(message.Write(stream));
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetByteSize());
}

bool ReadBack(const std::vector<uint8_t>& bytes, droPUMP_MSG& out, bool swap = false)
{
    ds::BIT_STREAM reader(bytes.data(), uint32_t(bytes.size()));
    reader.SetByteSwap(swap);
    return out.Read(reader);
}

TEST(droPumpMsgWire, AMessageReadsBackWholeInEitherByteOrder)
{
    for (bool swap : {false, true}) {
        SCOPED_TRACE(swap);
        droPUMP_MSG back;
        ASSERT_TRUE(ReadBack(Bytes(Message(), swap), back, swap));
        EXPECT_EQ(back.position.x, 1.5f);
        EXPECT_EQ(back.position.y, -2.0f);
        EXPECT_EQ(back.position.z, 300.25f);
        EXPECT_EQ(back.radius, 7.0f);
        EXPECT_EQ(back.amount, -10.0f);
        EXPECT_EQ(back.pumper, 0x01000004);
        ASSERT_EQ(back.entries.size(), 3u);
        EXPECT_EQ(back.entries[0].netId, 0x00000007);
        EXPECT_EQ(back.entries[1].netId, -1);
        EXPECT_EQ(back.entries[1].bodyIndex, -1);
        EXPECT_EQ(back.entries[2].netId, int32_t(0xFF000123));
        EXPECT_EQ(back.entries[2].bodyIndex, 3);
    }
    // Swapped words differ on the wire: the radius's word is reversed.
    EXPECT_NE(Bytes(Message(), true), Bytes(Message(), false));

    // The longest message a sender may build fits a payload record; one
    // entry more is not written.
    droPUMP_MSG longest = Message();
    longest.entries.assign(droPUMP_MSG_MAX_ENTRIES, {int32_t(0x3F00FFFF), 7});
    EXPECT_LE(Bytes(longest).size(), mpPAYLOAD_MAX_RECORD);
    longest.entries.push_back({1, 0});
    ds::BIT_STREAM stream(mpPAYLOAD_MAX_RECORD);
    EXPECT_FALSE(longest.Write(stream));
    EXPECT_EQ(stream.GetBitPos(), 0u);
}

// The head of a message with a given count and nothing after it.
std::vector<uint8_t> HeadWithCount(uint32_t count, uint32_t entryBytes)
{
    ds::BIT_STREAM stream(mpPAYLOAD_MAX_RECORD);
    const float position[3] = {0.0f, 0.0f, 0.0f};
    stream.WriteRaw96(position, sizeof(float));
    stream.Write(0, 32);
    stream.Write(0, 32);
    mpWriteEntityId(stream, -1);
    stream.Write(count, 32);
    for (uint32_t i = 0; i < entryBytes; ++i)
        stream.Write(0xFF, 8);
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetByteSize());
}

TEST(droPumpMsgWire, BadRecordsAreRefusedAndLeaveTheMessageEmpty)
{
    std::vector<uint8_t> truncated = Bytes(Message());
    truncated.resize(truncated.size() - 3);
    auto with = [](void (*change)(droPUMP_MSG&)) {
        droPUMP_MSG message = Message();
        change(message);
        return Bytes(message);
    };
    struct CASE {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const CASE cases[] = {
        {"empty", {}},
        {"ends inside the entries", truncated},
        {"a count above the most a sender lists", HeadWithCount(droPUMP_MSG_MAX_ENTRIES + 1, 2000)},
        {"a count of four thousand million and no entries", HeadWithCount(0xFFFFFFFFu, 0)},
        {"a count above what the bits left hold", HeadWithCount(10, 40)},   // 330 bits needed, 327 left
        {"a position not a number",
         with([](droPUMP_MSG& m) { m.position.y = std::numeric_limits<float>::quiet_NaN(); })},
        {"an endless radius", with([](droPUMP_MSG& m) { m.radius = std::numeric_limits<float>::infinity(); })},
        {"an amount not a number", with([](droPUMP_MSG& m) { m.amount = -std::numeric_limits<float>::quiet_NaN(); })},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        droPUMP_MSG message = Message();
        EXPECT_FALSE(ReadBack(c.bytes, message));
        EXPECT_TRUE(message.entries.empty());
        EXPECT_EQ(message.pumper, -1);
        EXPECT_EQ(message.amount, 0.0f);
    }
    // Ten entries of -1 ids fit 330 bits: the same count with enough bits
    // reads.
    droPUMP_MSG message;
    EXPECT_TRUE(ReadBack(HeadWithCount(10, 42), message));
    EXPECT_EQ(message.entries.size(), 10u);
    // The most a sender lists reads from the bits that held one more.
    EXPECT_TRUE(ReadBack(HeadWithCount(droPUMP_MSG_MAX_ENTRIES, 2000), message));
    EXPECT_EQ(message.entries.size(), size_t(droPUMP_MSG_MAX_ENTRIES));
}

// Every pump a body took, in order: its name and amount.
std::vector<std::string> gNetPumped;

// A body without size that takes every pump and records it.
class NET_BODY final : public gravBODY {
public:
    NET_BODY(std::string name, droPHYS_CATEGORY* category) : m_name(std::move(name)) { SetCategory(category); }
    void GetBounds(m3dOBOX& out) const override
    {
        out.Set({0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f});
    }
    bool Pump(float amount, const m3dV&, iaIACTOR*) override
    {
        gNetPumped.push_back(m_name + " " + std::to_string(int(amount)));
        return true;
    }

private:
    std::string m_name;
};

// The pump-perform notifications a property's handler map heard.
struct PERFORMS {
    std::vector<bool> low;
    static void Heard(void* context, void* data)
    {
        static_cast<PERFORMS*>(context)->low.push_back(static_cast<gravPUMP_PERFORM_PARAM*>(data)->low);
    }
};

constexpr int32_t kPumpCrateId = 0x00000007;   // made by the host, client 0
constexpr int32_t kBarrelId = 0x00000008;      // no identity on the host

class droGravityPumpMp : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        gravity_test::StartGravityLevel(m_physics);
        ASSERT_FALSE(HasFatalFailure());
        m_gravity = droGetGravity();
        ASSERT_NE(m_gravity, nullptr);
        ASSERT_TRUE(phystest::BuildGrid(*m_scene));
        m_crate = new droPHYS_CATEGORY();
        m_crate->typeName = dsSTRID("crate");
        m_crate->accelHiGravFactor = 2.0f;
        gNetPumped.clear();
        ASSERT_TRUE(m_session.Join(m_hostMachine, 0, true));
        ASSERT_TRUE(m_session.Join(m_clientMachine, 1, false));
    }
    void TearDown() override
    {
        m_session.Leave(m_clientMachine);
        m_session.Leave(m_hostMachine);
        droReleaseGravity();
        droReleaseGravityDomains();
        EntityTest::TearDown();
        m_physics.DestroyWorld();
        m_physics.ShutdownKit();
    }
    // A pumpable gravity object at x with one body per name, registered
    // under `netId` in the current machine's map; with a network identity
    // unless `bare`.
    entENTITY* Place(const char* name, float x, std::vector<std::string> bodies, int32_t netId, bool bare = false)
    {
        entENTITY* entity = StartEntity("entity", name);
        entity->GetInstance()->SetGroups(cdtGROUP_DEFAULT);
        entity->GetInstance()->SetPosition({x, 0.0f, 0.0f});
        propGRAVITY* gravity = gravity_test::AddGravity(entity, {});
        gravity->Term();
        gravity->SetPumpableLow(true, false);
        gravity->SetPumpableHi(true, false);
        for (const std::string& body : bodies)
            gravity->AddBody(new NET_BODY(body, m_crate.Get()));
        if (!bare) {
            BRAND_ENTRY* entry = propGetBrand()->FindDesc("prop_syncable_entity");
            propGetBrand()->ParseDescTree(entry);
            propBASE* syncable = propCreateObject(entry);
            syncable->SetDesc(dynamic_cast<propDESC*>(entry->prototype.Get()));
            entity->GetContainer()->AppendPlain(syncable);
        }
        m_records.push_back(std::make_unique<mpSYNC_RECORD>());
        m_records.back()->netId = netId;
        m_records.back()->entity = entity;
        EXPECT_TRUE(mpENTITY_MAP::Get().Register(m_records.back().get()));
        m_scene->RefreshInstanceGrid();
        return entity;
    }
    // The host pumps around the origin; the messages delivered.
    int32_t HostPump(float amount)
    {
        {
            mpMACHINE_SCOPE scope(m_hostMachine);
            droPUMP_REQUEST request;
            request.radius = 5.0f;
            m_gravity->PumpArea(request, amount);
        }
        return m_session.Pump();
    }

    droPHYS_SYSTEM m_physics;
    droGRAVITY* m_gravity = nullptr;
    dsREF_PTR<droPHYS_CATEGORY> m_crate;
    // Outlive the machines whose maps name them.
    std::vector<std::unique_ptr<mpSYNC_RECORD>> m_records;
    mpLOOPBACK_SESSION m_session;
    mpMACHINE m_hostMachine;
    mpMACHINE m_clientMachine;
};

TEST_F(droGravityPumpMp, TheClientPumpsTheBodiesTheHostPumpedAndHearsOfThoseItLacks)
{
    PERFORMS performs;
    {
        // The client's copies lie far away: only the host's pump reaches
        // them.
        mpMACHINE_SCOPE scope(m_clientMachine);
        Place("crate@client", 100.0f, {"crate@client"}, kPumpCrateId);
        Place("barrel@client", 110.0f, {"barrel@client"}, kBarrelId);
        propGRAVITY* crate = droFindGravityProperty(mpENTITY_MAP::Get().FindByUid(kPumpCrateId)->entity);
        crate->GetHandlerMap().Subscribe(gravEventKey(gravEV_PUMP_PERFORM), &PERFORMS::Heard, &performs);
    }
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        Place("crate@host", 1.0f, {"crate@host", "lid@host"}, kPumpCrateId);
        Place("barrel@host", 2.0f, {"barrel@host"}, kBarrelId, true);
    }
    // A lowering pump: the host's three bodies (the lid, at the crate's
    // distance, listed in front of it), the client's crate body; the lid
    // has no body on the client (heard of instead), the barrel has no
    // identity on the host (not listed).
    EXPECT_EQ(HostPump(-10.0f), 1);
    EXPECT_EQ(gNetPumped,
              (std::vector<std::string>{"lid@host -10", "crate@host -10", "barrel@host -10", "crate@client -10"}));
    EXPECT_EQ(performs.low, std::vector<bool>{true});
    EXPECT_EQ(m_session.GetDropCount(), 0);

    // A raise: the message carries the raw amount and the client applies
    // the category's factor once, as the host did.
    gNetPumped.clear();
    performs.low.clear();
    EXPECT_EQ(HostPump(10.0f), 1);
    EXPECT_EQ(gNetPumped,
              (std::vector<std::string>{"lid@host 20", "crate@host 20", "barrel@host 20", "crate@client 20"}));
    EXPECT_EQ(performs.low, std::vector<bool>{false});
    EXPECT_FLOAT_EQ(m_gravity->GetLastPumpPosition().x, 0.0f);
}

TEST_F(droGravityPumpMp, ASinglePlayerPumpSendsNothing)
{
    m_session.Leave(m_clientMachine);
    m_session.Leave(m_hostMachine);
    mpMACHINE alone;
    mpMACHINE_SCOPE scope(alone);
    mpDISPATCHER::Instance().RegisterAllInterfaces();
    Place("crate", 1.0f, {"crate"}, kPumpCrateId);
    droPUMP_REQUEST request;
    request.radius = 5.0f;
    m_gravity->PumpArea(request, -10.0f);
    EXPECT_EQ(gNetPumped, std::vector<std::string>{"crate -10"});   // not again by a local delivery
    EXPECT_EQ(mpDISPATCHER::Instance().GetSentBytes(), 0u);
    EXPECT_EQ(m_session.GetQueuedCount(), 0);
}

TEST_F(droGravityPumpMp, AReceiverTakesPumpsOnlyFromJoinedClientsAndOnlyWholeFiniteRecords)
{
    mpMACHINE_SCOPE scope(m_clientMachine);
    Place("crate@client", 100.0f, {"crate@client"}, kPumpCrateId);
    mpDISPATCHER& dispatcher = mpDISPATCHER::Instance();
    const int32_t index = dispatcher.FindIndexByName("droGRAVITY:MP_USE_GRAVITY_PUMP");
    ASSERT_GE(index, 0);
    const int32_t globalId = dispatcher.GetEntry(index)->globalId;
    auto payload = [](const std::vector<uint8_t>& bytes) {
        mpPAYLOAD p;
        for (uint8_t byte : bytes)
            p.record.Push(byte);
        return p;
    };
    droPUMP_MSG pump;
    pump.amount = -10.0f;
    pump.radius = 5.0f;
    pump.entries = {{kPumpCrateId, 0}};
    droPUMP_MSG endless = pump;
    endless.position.x = std::numeric_limits<float>::infinity();
    std::vector<uint8_t> cut = Bytes(pump);
    cut.pop_back();
    struct CASE {
        const char* what;
        int32_t sender;
        std::vector<uint8_t> bytes;
        bool pumped;
    };
    const CASE cases[] = {
        {"from a client that never joined", 5, Bytes(pump), false},
        {"from a client index outside the mask", 64, Bytes(pump), false},
        {"a record cut short", 0, cut, false},
        {"an endless position", 0, Bytes(endless), false},
        {"from the host", 0, Bytes(pump), true},
        {"from another client: its gravity weapon pumps too", 1, Bytes(pump), true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        gNetPumped.clear();
        dispatcher.OnReceive(c.sender, globalId, payload(c.bytes), 0);
        EXPECT_EQ(gNetPumped.size(), c.pumped ? 1u : 0u);
    }
}

}   // namespace
