// Multiplayer rigid bodies: the change test, the 216-bit wire form in the
// level's box, registration and priorities, freezes, and a host and a client machine in
// one process (an in-process session) whose crates follow each other, with
// the updates a receiver refuses; the physics property's body switches and
// entity replacement on one machine and over the session.
#include "engine/physactor/phys_mp_ragdoll.h"
#include "engine/physactor/phys_mp_rb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/actor/ia_manager.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/ds/ds_event.h"
#include "engine/level/lvl_static_world.h"
#include "engine/level/lvl_template_library.h"
#include "engine/mp/mp_loopback.h"
#include "engine/mp/mp_machine.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_blob_list.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_template.h"
#include "engine/os/os_thread.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_set.h"
#include "engine/phys/phys_cmd_body.h"
#include "engine/phys/phys_op_registry.h"
#include "engine/phys/phys_ragdoll_base.h"
#include "engine/physactor/phys_prop.h"
#include "engine/physactor/phys_rb_link.h"
#include "engine/physkit/phys_body_proxy.h"
#include "engine/physkit/phys_destructible.h"
#include "engine/physkit/phys_system_hk.h"
#include "engine/physkit/phys_world_listener.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/physkit/phys_asset_fixture.h"

namespace {

physMP_BODY_STATE At(float x, float y, float z, const m3dQUAT& rotation = {1.0f, 0.0f, 0.0f, 0.0f})
{
    physMP_BODY_STATE state;
    state.position = m3dV{x, y, z};
    state.rotation = rotation;
    return state;
}

m3dQUAT Turn(float degrees, const m3dV& axis)
{
    m3dQUAT q{};
    q.SetAxisAngleDeg(degrees, axis);
    return q;
}

TEST(PhysMpChangeTest, MovesAndTurnsOfTheXAxisCountTurnsAboutItDoNot)
{
    struct CASE {
        const char* what;
        physMP_BODY_STATE state;
        bool changed;
    };
    const CASE cases[] = {
        {"at the origin with the identity: as the first snapshot", At(0, 0, 0), false},
        {"a move of exactly 0.05 counts", At(0.05f, 0, 0), true},
        {"a move just under 0.05 does not", At(0.0499f, 0, 0), false},
        {"a spin about the own x axis does not", At(0, 0, 0, Turn(90.0f, {1, 0, 0})), false},
        {"a half turn reversing x does not", At(0, 0, 0, Turn(180.0f, {0, 0, 1})), false},
        {"a turn of x by 3 degrees counts", At(0, 0, 0, Turn(3.0f, {0, 0, 1})), true},
        {"a turn of x by 2 degrees does not", At(0, 0, 0, Turn(2.0f, {0, 1, 0})), false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        dsVECTOR<physMP_SNAPSHOT> snapshots;
        EXPECT_EQ(physMpStateChanged(snapshots, 2, c.state), c.changed);
        ASSERT_EQ(snapshots.Count(), 3);   // grown to the client
        // A change is remembered: the same state again is no change.
        EXPECT_FALSE(physMpStateChanged(snapshots, 2, c.state));
    }
    dsVECTOR<physMP_SNAPSHOT> snapshots;
    EXPECT_FALSE(physMpStateChanged(snapshots, -1, At(5, 5, 5)));
    EXPECT_EQ(snapshots.Count(), 0);
}

physMP_BODY_STATE RoundTrip(const physMP_BODY_STATE& state, uint32_t* bits = nullptr)
{
    ds::BIT_STREAM stream(physMP_STATE_BYTES);
    physMpWriteState(stream, state);
    if (bits)
        *bits = stream.GetBitPos();
    ds::BIT_STREAM reader(stream.GetData(), stream.GetByteSize());
    physMP_BODY_STATE back;
    EXPECT_TRUE(physMpReadState(reader, back));
    return back;
}

float Length(const m3dV& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

TEST(PhysMpWire, AStateIs216BitsAndArrivesClampedQuantisedAndNormalised)
{
    physMP_BODY_STATE state = At(12.5f, -3.25f, 1500.0f, Turn(37.0f, {0.0f, 0.6f, 0.8f}));
    state.linearVelocity = m3dV{300.0f, 0.0f, 400.0f};   // 500: arrives as 50
    state.angularVelocity = m3dV{0.0000005f, 0.0f, 0.0f};
    state.state = 0xA5;
    uint32_t bits = 0;
    const physMP_BODY_STATE back = RoundTrip(state, &bits);
    EXPECT_EQ(bits, physMP_STATE_BITS);
    const float step = 2000.0f / 65536.0f;
    EXPECT_NEAR(back.position.x, 12.5f, step);
    EXPECT_NEAR(back.position.y, -3.25f, step);
    EXPECT_NEAR(back.position.z, 1000.0f, step);   // clamped to the box
    EXPECT_NEAR(Length(back.linearVelocity), 50.0f, 0.01f);
    EXPECT_NEAR(back.linearVelocity.x / 50.0f, 0.6f, 0.001f);
    EXPECT_NEAR(back.linearVelocity.z / 50.0f, 0.8f, 0.001f);
    EXPECT_EQ(Length(back.angularVelocity), 0.0f);
    EXPECT_EQ(back.state, 0xA5);

    // The received rotation becomes a rotation matrix whatever the four
    // quantised parts add up to, and so does one sent unnormalised.
    for (const physMP_BODY_STATE& turned :
         {RoundTrip(At(0, 0, 0, {0.7071f, 0.0f, 0.0f, 0.7071f})), At(0, 0, 0, {1.0f, 1.0f, 1.0f, 1.0f})}) {
        const m3dMATR m = physMpStateTransform(turned);
        const float det = m.m[0][0] * (m.m[1][1] * m.m[2][2] - m.m[1][2] * m.m[2][1]) -
                          m.m[0][1] * (m.m[1][0] * m.m[2][2] - m.m[1][2] * m.m[2][0]) +
                          m.m[0][2] * (m.m[1][0] * m.m[2][1] - m.m[1][1] * m.m[2][0]);
        EXPECT_LT(std::fabs(det - 1.0f), 1e-5f);
    }
    // A rotation of no length is the identity.
    const m3dMATR none = physMpStateTransform(At(1, 2, 3, {0.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(none.m[0][0], 1.0f);
    EXPECT_EQ(none.m[1][1], 1.0f);
    EXPECT_EQ(none.m[3][2], 3.0f);

    // A record shorter than 216 bits reads nothing.
    ds::BIT_STREAM stream(physMP_STATE_BYTES);
    physMpWriteState(stream, state);
    ds::BIT_STREAM shortReader(stream.GetData(), physMP_STATE_BYTES - 1);
    physMP_BODY_STATE untouched = At(7, 7, 7);
    EXPECT_FALSE(physMpReadState(shortReader, untouched));
    EXPECT_EQ(untouched.position.x, 7.0f);
}

// A session that keeps what it is given.
// With a level's static collision the box is the world's broad phase: the
// level's bounds, each reaching at least 500 from the origin; without one
// again +-1000.
TEST(PhysMpWire, ALevelGivesTheSyncBoxItsBroadPhase)
{
    lvlSTATIC_WORLD level;
    lvlSetStaticWorld(&level);
    {
        physSYSTEM_HK system;
        system.InitKit();
        const float bounds[6] = {-2000, -10, -10, 3000, 10, 700};
        system.CreateWorld(bounds);
        const m3dBOX box = physSyncBox();
        EXPECT_EQ(box.min.x, -2000.0f);
        EXPECT_EQ(box.max.x, 3000.0f);
        EXPECT_EQ(box.min.y, -500.0f);
        EXPECT_EQ(box.max.y, 500.0f);
        EXPECT_EQ(box.max.z, 700.0f);
        const physMP_BODY_STATE back = RoundTrip(At(2500.0f, 600.0f, -1.0f));
        EXPECT_NEAR(back.position.x, 2500.0f, 5000.0f / 65536.0f);
        EXPECT_NEAR(back.position.y, 500.0f, 1000.0f / 65536.0f);   // clamped to the box
        system.DestroyWorld();
        EXPECT_EQ(physSyncBox().max.x, 1000.0f);
    }
    lvlSetStaticWorld(nullptr);
}

class CAPTURE_SESSION final : public mpSESSION {
public:
    struct SENT {
        uint64_t mask;
        int32_t globalId;
        mpPAYLOAD payload;
    };
    bool HasRelay() const override { return true; }
    void SendMessage(mpDISPATCHER&, uint64_t mask, int32_t globalId, const mpPAYLOAD& payload) override
    {
        sent.push_back({mask, globalId, payload});
    }
    std::vector<SENT> sent;
};

constexpr int32_t kCrateNetId = 0x00000007;   // made by client 0, the host

class PhysMpRb : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        osSetThreadIndex(0);
        ASSERT_TRUE(propRegisterPhys());
        physSystemMp();
        const float bounds[6] = {-100, -100, -100, 100, 100, 100};
        m_system.InitKit();
        m_system.CreateWorld(bounds);
        m_template = m_scene->AllocTemplate();
        m3dOBJECT* root = m3dOBJECT::Create();
        root->SetName("crate");
        for (const char* name : {"piece_0", "piece_1", "piece_2", "lamp"}) {
            m3dOBJECT* node = m3dOBJECT::Create();
            node->SetName(name);
            root->AddChild(node);
        }
        m_template->AdoptRoot(root);
        m_template->blobList = new objTPL_BLOB_LIST;
        const std::vector<uint8_t> bytes = phystest::CrateBytes(3);
        m_template->blobList->AddCopy("hkxData", bytes.data(), int32_t(bytes.size()));
    }
    void TearDown() override
    {
        // Replacements belong to the actor manager, which removes them
        // after their bodies went with the world.
        for (entENTITY* made : m_made) {
            if (propPHYS* phys = PhysOf(made))
                phys->Term();
            m_system.GetOperations().PostStepPass();
            physAttachBodySet(made->GetInstance(), nullptr);
        }
        iaMANAGER::Get().ClearQueues();
        lvlTEMPLATE_LIBRARY::Get().Clear();
        if (m_ownEvents)
            dsEVENT_MGR::Destroy();
        for (entENTITY* owner : m_owners) {
            if (propPHYS* phys = PhysOf(owner))
                phys->Term();
            m_system.GetOperations().PostStepPass();
            physAttachBodySet(owner->GetInstance(), nullptr);
            delete owner;
        }
        m_system.GetOperations().ClearAll();
        osSetThreadIndex(-1);
        EntityTest::TearDown();
    }
    static propPHYS* PhysOf(entENTITY* owner) { return dynamic_cast<propPHYS*>(propFindPhys(owner->GetContainer())); }
    // A crate entity with a "phys" property (its body set made), and a
    // "prop_syncable_entity" unless `bare`.
    entENTITY* Crate(bool syncUpdate = true, bool identity = true)
    {
        auto* owner = new entENTITY();
        objINSTANCE* instance = m_scene->CreateInstance(m_template, nullptr);
        instance->SetTemplateName("crate.tpl");
        owner->SetInstance(instance);
        m_owners.push_back(owner);
        BRAND_ENTRY* entry = propGetBrand()->FindDesc("phys");
        propGetBrand()->ParseDescTree(entry);
        auto* property = dynamic_cast<propPHYS*>(propCreateObject(entry));
        auto* desc = new propPHYS_DESC(*dynamic_cast<propPHYS_DESC*>(entry->prototype.Get()));
        desc->GetRbDesc().params.Set(physRB_MP_SYNC_UPDATE, syncUpdate);
        property->SetDesc(desc);
        owner->GetContainer()->AppendPlain(property);
        property->Attach(owner, propCREATE_CONTEXT{});
        if (identity) {
            BRAND_ENTRY* entity = propGetBrand()->FindDesc("prop_syncable_entity");
            propGetBrand()->ParseDescTree(entity);
            propBASE* syncable = propCreateObject(entity);
            syncable->SetDesc(dynamic_cast<propDESC*>(entity->prototype.Get()));
            owner->GetContainer()->AppendPlain(syncable);
        }
        EXPECT_TRUE(property->Init());
        m_system.GetOperations().PostStepPass();
        return owner;
    }
    void Register(entENTITY* owner, int32_t netId = kCrateNetId)
    {
        m_records.push_back(std::make_unique<mpSYNC_RECORD>());
        m_records.back()->netId = netId;
        m_records.back()->entity = owner;
        ASSERT_TRUE(mpENTITY_MAP::Get().Register(m_records.back().get()));
    }
    static physMP_RB_OBJECT* MpOf(entENTITY* owner) { return PhysOf(owner)->GetLink()->GetMpObject(); }
    static void Place(entENTITY* owner, float x, float y, float z, const m3dQUAT& rotation = {1, 0, 0, 0})
    {
        m3dMATR m;
        rotation.ToMatrix(m);
        m.m[3][0] = x;
        m.m[3][1] = y;
        m.m[3][2] = z;
        physCmdSetTransform(MpOf(owner)->GetMainBody()->GetMirror(), m);
        physCmdActivate(MpOf(owner)->GetMainBody()->GetMirror());
    }
    static m3dV PositionOf(entENTITY* owner)
    {
        m3dV position{};
        m3dQUAT rotation{};
        EXPECT_TRUE(MpOf(owner)->GetTransform(position, rotation));
        return position;
    }

    // The class `cls`: an entity with a "phys" property on the crate's
    // template, entered in the template library as "<cls>_tpl".
    void ReplacementClass(const char* cls)
    {
        const std::string tpl = std::string(cls) + "_tpl";
        lvlTEMPLATE_LIBRARY::Get().Add(tpl.c_str(), "", psSECTION(), m_template);
        Derive(cls, "entity", "nameTpl = \"" + tpl + "\"\nproperties {\n body {\n  type = \"phys\"\n }\n}\n");
    }
    // The entity that replaced the instance's entity; null when none. The
    // fixture ends its bodies.
    entENTITY* ReplacementOf(const char* instanceName)
    {
        const objINSTANCE* made = m_scene->FindInstance((std::string(instanceName) + "_EntCreateByMe").c_str());
        if (made && made->GetEntity() && std::find(m_made.begin(), m_made.end(), made->GetEntity()) == m_made.end())
            m_made.push_back(made->GetEntity());
        return made ? made->GetEntity() : nullptr;
    }
    void SetHost(bool host)
    {
        if (!dsEVENT_MGR::IsCreated()) {
            ASSERT_TRUE(dsEVENT_MGR::Create());
            m_ownEvents = true;
        }
        dsEVENT_MGR::SetVar(dsEVENT_MGR::RegisterVar(dsSTRID("IsHost"), false), dsDATA::FromBool(host));
    }
    static bool TermQueued(const entENTITY* owner) { return (owner->GetFlags() & iaFLAG_TERM_QUEUED) != 0; }

    physSYSTEM_HK m_system;
    objTEMPLATE* m_template = nullptr;
    std::vector<entENTITY*> m_owners;
    std::vector<entENTITY*> m_made;
    std::vector<std::unique_ptr<mpSYNC_RECORD>> m_records;
    bool m_ownEvents = false;
};

TEST_F(PhysMpRb, RegistrationMakesANodeOnlyForSyncedUpdatesAndPrioritiesOutsideTheRangeStay)
{
    physMEQ_LOCK lock;
    entENTITY* synced = Crate(true);
    entENTITY* unsynced = Crate(false);
    ASSERT_NE(MpOf(synced), nullptr);
    ASSERT_NE(MpOf(unsynced), nullptr);   // freezes and lookups still work
    EXPECT_NE(MpOf(synced)->GetEntry(), nullptr);
    EXPECT_EQ(MpOf(unsynced)->GetEntry(), nullptr);
    EXPECT_EQ(MpOf(synced)->GetInterface(), &physSystemMp());

    physMP_RB_ENTRY& entry = *MpOf(synced)->GetEntry();
    struct CASE {
        float priority;
        float expected;
    };
    // Every point is visible until the scene has visibility domains.
    for (const CASE& c : {CASE{0.5f, 1.0f}, CASE{0.2f, 1.0f}, CASE{1.5f, 1.5f}, CASE{0.1f, 0.1f}, CASE{-1.0f, -1.0f}}) {
        MpOf(synced)->SetPriority(c.priority);
        EXPECT_EQ(entry.GetPriority(1), c.expected) << c.priority;
    }
    // No record yet: out of every pass, named "unknown".
    EXPECT_EQ(entry.GetSyncRecord(), nullptr);
    EXPECT_STREQ(entry.GetName().CStr(), "unknown");
    entry.SetUserFlag(true);
    EXPECT_EQ(MpOf(synced)->GetFlags() & physMP_USER, physMP_USER);
}

TEST_F(PhysMpRb, FreezingWithoutASessionIndexSendsToEveryClientButClientZero)
{
    physMEQ_LOCK lock;
    mpMACHINE machine;
    mpMACHINE_SCOPE scope(machine);
    CAPTURE_SESSION session;
    mpDISPATCHER::Instance().RegisterAllInterfaces();
    mpDISPATCHER::Instance().AttachSession(&session);
    mpENTITY_MAP::Get().SetJoinedClientMask(0xF);
    entENTITY* crate = Crate();
    Register(crate);
    MpOf(crate)->SetFrozen(true);
    EXPECT_EQ(MpOf(crate)->GetFlags() & physMP_FROZEN, physMP_FROZEN);
    ASSERT_EQ(session.sent.size(), 1u);
    EXPECT_EQ(session.sent[0].mask, 0xEu);
    EXPECT_EQ(session.sent[0].payload.netId, kCrateNetId);

    // A running session that gives this machine no index: the flag alone.
    mpENTITY_MAP::Get().SetSessionRunning(true);
    MpOf(crate)->SetFrozen(false);
    EXPECT_EQ(MpOf(crate)->GetFlags() & physMP_FROZEN, 0);
    EXPECT_EQ(session.sent.size(), 1u);
    mpDISPATCHER::Instance().DetachSession();
}

class PhysMpRbSession : public PhysMpRb {
protected:
    void SetUp() override
    {
        PhysMpRb::SetUp();
        ASSERT_TRUE(m_session.Join(m_hostMachine, 0, true));
        ASSERT_TRUE(m_session.Join(m_clientMachine, 1, false));
        {
            mpMACHINE_SCOPE scope(m_clientMachine);
            mpENTITY_MAP::Get().SetHostClientId(0);
            m_client = Crate();
            Register(m_client);
        }
        mpMACHINE_SCOPE scope(m_hostMachine);
        mpENTITY_MAP::Get().SetHostClientId(0);
        m_host = Crate();
        Register(m_host);
    }
    void TearDown() override
    {
        m_session.Leave(m_clientMachine);
        m_session.Leave(m_hostMachine);
        PhysMpRb::TearDown();
    }
    // One scheduler pass on the host for client 1; the messages delivered.
    int32_t HostPass(uint32_t now)
    {
        {
            mpMACHINE_SCOPE scope(m_hostMachine);
            mpSendNodeUpdates(1, 100000, now);
        }
        return m_session.Pump();
    }

    mpLOOPBACK_SESSION m_session;
    mpMACHINE m_hostMachine;
    mpMACHINE m_clientMachine;
    entENTITY* m_host = nullptr;
    entENTITY* m_client = nullptr;
};

TEST_F(PhysMpRbSession, TheHostsCrateIsSentOnceWhileItRestsAndTheClientsCrateSnapsToIt)
{
    physMEQ_LOCK lock;
    Place(m_host, 3.0f, 4.0f, 5.0f, Turn(30.0f, {0, 0, 1}));
    EXPECT_EQ(HostPass(1000), 1);
    EXPECT_EQ(HostPass(2000), 0);   // at rest: nothing more
    EXPECT_EQ(MpOf(m_host)->GetFlags() & physMP_SENT, physMP_SENT);
    EXPECT_EQ(MpOf(m_client)->GetFlags() & physMP_RECEIVED, physMP_RECEIVED);
    const m3dV at = PositionOf(m_client);
    EXPECT_NEAR(at.x, 3.0f, 0.05f);
    EXPECT_NEAR(at.y, 4.0f, 0.05f);
    EXPECT_NEAR(at.z, 5.0f, 0.05f);

    // A move is sent again, and only the move.
    Place(m_host, 4.0f, 4.0f, 5.0f, Turn(30.0f, {0, 0, 1}));
    EXPECT_EQ(HostPass(3000), 1);
    EXPECT_NEAR(PositionOf(m_client).x, 4.0f, 0.05f);
    EXPECT_EQ(HostPass(4000), 0);

    // The client does not control the crate: its node stays out.
    {
        mpMACHINE_SCOPE scope(m_clientMachine);
        EXPECT_FALSE(MpOf(m_client)->GetEntry()->IsActive());
    }
}

TEST_F(PhysMpRbSession, AReceiverRefusesShortRecordsAndMessagesFromClientsThatDoNotControlTheEntity)
{
    physMEQ_LOCK lock;
    mpMACHINE_SCOPE scope(m_clientMachine);
    mpDISPATCHER& dispatcher = mpDISPATCHER::Instance();
    auto globalId = [&](const char* name) { return dispatcher.GetEntry(dispatcher.FindIndexByName(name))->globalId; };
    const int32_t update = globalId("physSYSTEM_MP:MP_PHYS_UPDATE");
    const int32_t freeze = globalId("physSYSTEM_MP:MP_FREEZE");

    physMP_BODY_STATE moved = At(20.0f, 0.0f, 0.0f);
    ds::BIT_STREAM state(physMP_STATE_BYTES);
    physMpWriteState(state, moved);
    ds::BIT_STREAM frozen(1);
    frozen.Write(1, 1);
    auto payload = [](const ds::BIT_STREAM& record, uint32_t bytes) {
        mpPAYLOAD p;
        p.contextType = mpCONTEXT_TYPE::UID;
        p.netId = kCrateNetId;
        for (uint32_t i = 0; i < bytes; ++i)
            p.record.Push(record.GetData()[i]);
        return p;
    };
    physBODY* body = MpOf(m_client)->GetMainBody();
    struct CASE {
        const char* what;
        int32_t sender;
        int32_t globalId;
        mpPAYLOAD payload;
    };
    const CASE refused[] = {
        {"an update shorter than 216 bits", 0, update, payload(state, physMP_STATE_BYTES - 1)},
        {"an update from a client that does not control the crate", 1, update, payload(state, physMP_STATE_BYTES)},
        {"a freeze from a client that does not control the crate", 1, freeze, payload(frozen, 1)},
        {"an empty freeze", 0, freeze, payload(frozen, 0)},
    };
    for (const CASE& c : refused) {
        SCOPED_TRACE(c.what);
        dispatcher.OnReceive(c.sender, c.globalId, c.payload, 0);
        m_system.GetOperations().PostStepPass();
        EXPECT_LT(PositionOf(m_client).x, 10.0f);
        EXPECT_EQ(MpOf(m_client)->GetFlags() & physMP_RECEIVED, 0);
        EXPECT_EQ(body->GetFlags() & physBODY_FROZEN, 0u);
    }

    // A floating host takes the control over from the creator.
    auto* syncable = dynamic_cast<propSYNCABLE_ENTITY*>(propFindSyncableEntity(m_client->GetContainer()));
    ASSERT_NE(syncable, nullptr);
    syncable->SetFloatingHost(1);
    dispatcher.OnReceive(0, update, payload(state, physMP_STATE_BYTES), 0);
    EXPECT_LT(PositionOf(m_client).x, 10.0f);
    dispatcher.OnReceive(1, update, payload(state, physMP_STATE_BYTES), 0);
    EXPECT_NEAR(PositionOf(m_client).x, 20.0f, 0.05f);
    dispatcher.OnReceive(1, freeze, payload(frozen, 1), 0);
    m_system.GetOperations().PostStepPass();
    EXPECT_EQ(body->GetFlags() & physBODY_FROZEN, physBODY_FROZEN);
    EXPECT_EQ(MpOf(m_client)->GetFlags() & physMP_FROZEN, 0);   // the receiver's own flag stays
}

// --- the physics property's body switches ----------------------------------

int32_t AnimDrivenBodies(entENTITY* owner)
{
    const physBODY_SET* set = dynamic_cast<propPHYS*>(propFindPhys(owner->GetContainer()))->GetBodySet();
    int32_t count = 0;
    for (int32_t i = 0; i < set->Count(); ++i)
        count += set->At(i)->IsAnimDriven() ? 1 : 0;
    return count;
}

TEST_F(PhysMpRbSession, ABodySwitchOfASynchronisedEntityGoesToEveryMachineAndHappensOnArrival)
{
    physMEQ_LOCK lock;
    const dsSTRING piece("piece_0");
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        EXPECT_TRUE(propPhysSendBodySwitch(*PhysOf(m_host), true, piece));
    }
    m_system.GetOperations().PostStepPass();
    EXPECT_EQ(AnimDrivenBodies(m_host), 0);     // nothing queued locally
    EXPECT_EQ(m_session.GetQueuedCount(), 2);   // the client and the host itself
    EXPECT_EQ(m_session.Pump(), 2);
    m_system.GetOperations().PostStepPass();
    EXPECT_EQ(AnimDrivenBodies(m_host), 1);
    EXPECT_EQ(AnimDrivenBodies(m_client), 1);

    // Back to physics; an empty name arrives and switches nothing.
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        EXPECT_TRUE(propPhysSendBodySwitch(*PhysOf(m_host), true, dsSTRING("")));
        EXPECT_TRUE(propPhysSendBodySwitch(*PhysOf(m_host), false, piece));
    }
    EXPECT_EQ(m_session.Pump(), 4);
    m_system.GetOperations().PostStepPass();
    EXPECT_EQ(AnimDrivenBodies(m_host), 0);
    EXPECT_EQ(AnimDrivenBodies(m_client), 0);

    // A switch from a machine that neither controls the entity nor hosts
    // the game is dropped everywhere.
    {
        mpMACHINE_SCOPE scope(m_clientMachine);
        EXPECT_TRUE(propPhysSendBodySwitch(*PhysOf(m_client), true, piece));
    }
    EXPECT_EQ(m_session.Pump(), 2);
    m_system.GetOperations().PostStepPass();
    EXPECT_EQ(AnimDrivenBodies(m_host), 0);
    EXPECT_EQ(AnimDrivenBodies(m_client), 0);

    // An owner without a "prop_syncable_entity" sends nothing.
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        EXPECT_FALSE(propPhysSendBodySwitch(*PhysOf(Crate(true, false)), true, piece));
    }
    EXPECT_EQ(m_session.GetQueuedCount(), 0);

    // A record that does not hold its name changes nothing.
    {
        mpMACHINE_SCOPE scope(m_clientMachine);
        mpDISPATCHER& dispatcher = mpDISPATCHER::Instance();
        const int32_t toAnim = dispatcher.GetEntry(dispatcher.FindIndexByName("propPHYS:MP_BODY2ANIM"))->globalId;
        mpPAYLOAD cut;
        cut.contextType = mpCONTEXT_TYPE::UID;
        cut.netId = kCrateNetId;
        for (uint8_t byte : {uint8_t(7), uint8_t(0), uint8_t('p'), uint8_t('i')})   // 7 bytes announced, 2 there
            cut.record.Push(byte);
        dispatcher.OnReceive(0, toAnim, cut, 0);
    }
    m_system.GetOperations().PostStepPass();
    EXPECT_EQ(AnimDrivenBodies(m_client), 0);
}

TEST_F(PhysMpRb, WithoutAnIdentityOrASessionABodySwitchStaysOnThisMachine)
{
    physMEQ_LOCK lock;
    entENTITY* crate = Crate();
    // No session attached: switched here.
    EXPECT_FALSE(propPhysSendBodySwitch(*PhysOf(crate), true, dsSTRING("piece_0")));
}

// The physics property's network state is the breakable's transform
// record; a property without a link passes over one.
TEST_F(PhysMpRb, TheNetworkStatePlacesTheReadersMainBodyAndKeepsTheStreamAligned)
{
    physMEQ_LOCK lock;
    entENTITY* writer = Crate();
    entENTITY* reader = Crate();
    Place(writer, 3.0f, 4.0f, 5.0f);
    ds::BIT_STREAM stream(64);
    PhysOf(writer)->WriteState(stream);
    ASSERT_GT(stream.GetBitPos(), 0u);
    const uint32_t recordBits = stream.GetBitPos();
    PhysOf(writer)->WriteState(stream);
    stream.WriteV3(m3dV{7.0f, 8.0f, 9.0f});   // a record behind them

    ds::BIT_STREAM in(stream.GetData(), stream.GetByteSize());
    PhysOf(reader)->ReadState(in);
    EXPECT_EQ(in.GetBitPos(), recordBits);
    m_system.GetOperations().PostStepPass();
    const m3dV at = PositionOf(reader);
    EXPECT_NEAR(at.x, 3.0f, 0.05f);
    EXPECT_NEAR(at.y, 4.0f, 0.05f);
    EXPECT_NEAR(at.z, 5.0f, 0.05f);
    propPHYS unlinked;
    unlinked.ReadState(in);
    m3dV behind;
    ASSERT_TRUE(in.ReadV3(behind));
    EXPECT_EQ(behind.z, 9.0f);
}

// The gravity code's pump request travels with the state: the two request
// bits, then the bit that says whether a record follows.
TEST_F(PhysMpRb, TheNetworkStateCarriesTheGravityPumpRequest)
{
    physMEQ_LOCK lock;
    entENTITY* writer = Crate();
    entENTITY* reader = Crate();
    for (uint8_t request : {uint8_t(0x2), uint8_t(0x1), uint8_t(0x0), uint8_t(0xFF)}) {
        SCOPED_TRACE(int(request));
        PhysOf(writer)->GetPumpRequest() = request;
        PhysOf(reader)->GetPumpRequest() = 0x2;
        ds::BIT_STREAM stream(64);
        PhysOf(writer)->WriteState(stream);
        ds::BIT_STREAM in(stream.GetData(), stream.GetByteSize());
        PhysOf(reader)->ReadState(in);
        EXPECT_EQ(PhysOf(reader)->GetPumpRequest(), request & 0x3);
    }
    // Without a link the request and a clear "record follows" bit are
    // written; an unlinked and a linked reader take those three bits and
    // find the data written behind them.
    propPHYS unlinked;
    unlinked.GetPumpRequest() = 0x1;
    ds::BIT_STREAM alone(64);
    unlinked.WriteState(alone);
    EXPECT_EQ(alone.GetBitPos(), 3u);
    alone.WriteV3(m3dV{7.0f, 8.0f, 9.0f});
    propPHYS unlinkedReader;
    for (propPHYS* target : {&unlinkedReader, PhysOf(reader)}) {
        SCOPED_TRACE(target == &unlinkedReader ? "unlinked reader" : "linked reader");
        target->GetPumpRequest() = 0x2;
        ds::BIT_STREAM in(alone.GetData(), alone.GetByteSize());
        target->ReadState(in);
        EXPECT_EQ(in.GetBitPos(), 3u);
        EXPECT_EQ(target->GetPumpRequest(), 0x1);
        m3dV behind;
        ASSERT_TRUE(in.ReadV3(behind));
        EXPECT_EQ(behind.x, 7.0f);
        EXPECT_EQ(behind.z, 9.0f);
    }
}

// --- the floating host on contact ---------------------------------------

propSYNCABLE_ENTITY* SyncableOf(entENTITY* owner)
{
    return dynamic_cast<propSYNCABLE_ENTITY*>(propFindSyncableEntity(owner->GetContainer()));
}

// This machine is client 1. A contact of two floating crates: the one hosted
// here takes the other over unless a lower client hosts it; nothing for a
// crate that does not float or a contact with static geometry.
TEST_F(PhysMpRb, TouchingFloatingEntitiesShareTheHostOfTheLowerClient)
{
    physMEQ_LOCK lock;
    mpMACHINE machine;
    mpMACHINE_SCOPE scope(machine);
    mpENTITY_MAP::Get().SetLocalClientId(1);
    entENTITY* a = Crate();
    entENTITY* b = Crate();
    for (entENTITY* crate : {a, b}) {
        propSYNCABLE_ENTITY* syncable = SyncableOf(crate);
        auto* desc = new propSYNCABLE_ENTITY_DESC(*dynamic_cast<const propSYNCABLE_ENTITY_DESC*>(syncable->GetDesc()));
        desc->ReadParams(Section("MPIsFloating = 1\n"), "test");
        syncable->SetDesc(desc);
    }
    entENTITY* plain = Crate();   // synchronised, not floating
    physCOLLISION_EVENT contact;
    contact.link = &MpOf(a)->GetMainBody()->GetLink();
    struct CASE {
        const char* what;
        entENTITY* other;
        int32_t hostA;
        int32_t hostOther;
        int32_t expectedA;
        int32_t expectedOther;
    };
    const CASE cases[] = {
        {"A hosted here takes over an unhosted B", b, 1, -1, 1, 1},
        {"nor from a lower client", b, 1, 0, 1, 0},
        {"but from a higher one", b, 1, 2, 1, 1},
        {"B hosted here takes over A the same way", b, 3, 1, 1, 1},
        {"neither hosted here", b, 0, 2, 0, 2},
        {"the other does not float", plain, 1, -1, 1, -1},
        {"static geometry", nullptr, 1, -1, 1, -1},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        entENTITY* other = c.other ? c.other : b;
        SyncableOf(a)->SetFloatingHost(c.hostA);
        SyncableOf(other)->SetFloatingHost(c.hostOther);
        contact.other = c.other ? &MpOf(c.other)->GetMainBody()->GetLink() : nullptr;
        PhysOf(a)->OnContact(contact);
        EXPECT_EQ(SyncableOf(a)->GetFloatingHost(), c.expectedA);
        EXPECT_EQ(SyncableOf(other)->GetFloatingHost(), c.expectedOther);
    }
}

// --- the physics property's entity replacement ----------------------------

TEST_F(PhysMpRb, AReplacementTakesTheMainBodysPlaceAndMotionOnceAndOnlyForAKnownClass)
{
    physMEQ_LOCK lock;
    ReplacementClass("crate_b");
    entENTITY* crate = Crate(true, false);
    crate->GetInstance()->SetName("box");
    propPHYS& phys = *PhysOf(crate);
    physBODY_SET* set = phys.GetBodySet();
    physBODY* main = set->GetMainBody();
    ASSERT_NE(main, nullptr);
    Place(crate, 2.0f, 3.0f, 4.0f);
    physCmdSetLinearVelocity(main->GetMirror(), m3dV{1.0f, 0.0f, 0.0f});
    physCmdSetAngularVelocity(main->GetMirror(), m3dV{0.0f, 0.0f, 2.0f});

    // Refused: a class the registry does not have, or a machine that is not
    // the game's host. Nothing changes, even at the end of the frame.
    propPhysCreateEntityByMe(phys, dsSTRING("no_such_class"));
    EXPECT_FALSE(propPhysReplaceEntity(phys, dsSTRING("no_such_class")));
    SetHost(false);
    propPhysCreateEntityByMe(phys, dsSTRING("crate_b"));
    m_system.GetOperations().FinalPass();
    EXPECT_EQ(ReplacementOf("box"), nullptr);
    EXPECT_EQ(set->GetRuntimeFlags() & (physSET_NO_COLLISIONS | physSET_REPLACED), 0u);
    EXPECT_FALSE(TermQueued(crate));

    // The host's call waits for the end of the frame.
    SetHost(true);
    propPhysCreateEntityByMe(phys, dsSTRING("crate_b"));
    EXPECT_EQ(ReplacementOf("box"), nullptr);
    m_system.GetOperations().FinalPass();
    entENTITY* made = ReplacementOf("box");
    ASSERT_NE(made, nullptr);
    m3dV at;
    made->GetInstance()->GetPos(at);
    EXPECT_NEAR(at.x, 2.0f, 1e-4f);
    EXPECT_NEAR(at.y, 3.0f, 1e-4f);
    EXPECT_NEAR(at.z, 4.0f, 1e-4f);
    physBODY* next = PhysOf(made)->GetMainBody();
    ASSERT_NE(next, nullptr);
    m3dV linear;
    m3dV angular;
    next->GetLinearVelocity(linear);
    next->GetAngularVelocity(angular);
    EXPECT_NEAR(linear.x, 1.0f, 1e-4f);
    EXPECT_NEAR(angular.z, 2.0f, 1e-4f);
    EXPECT_EQ(set->GetRuntimeFlags() & (physSET_NO_COLLISIONS | physSET_REPLACED),
              physSET_NO_COLLISIONS | physSET_REPLACED);
    EXPECT_TRUE(TermQueued(crate));   // no network id: the manager's removal

    // A second call, by script or by request, makes nothing more.
    const int32_t instances = m_scene->GetInstanceCount();
    propPhysCreateEntityByMe(phys, dsSTRING("crate_b"));
    m_system.GetOperations().FinalPass();
    EXPECT_FALSE(propPhysReplaceEntity(phys, dsSTRING("crate_b")));
    EXPECT_EQ(m_scene->GetInstanceCount(), instances);
}

TEST_F(PhysMpRb, AReplacementThatCreatesNothingLeavesTheEntityAsItWas)
{
    physMEQ_LOCK lock;
    // A class whose template the library does not have.
    Derive("crate_lost", "entity", "nameTpl = \"no_such_tpl\"\n");
    entENTITY* crate = Crate(true, false);
    crate->GetInstance()->SetName("box");
    physBODY_SET* set = PhysOf(crate)->GetBodySet();
    set->SetRuntimeFlags(set->GetRuntimeFlags() | physSET_WHITELIST);
    EXPECT_FALSE(propPhysReplaceEntity(*PhysOf(crate), dsSTRING("crate_lost")));
    EXPECT_EQ(set->GetRuntimeFlags() & (physSET_NO_COLLISIONS | physSET_REPLACED | physSET_WHITELIST),
              physSET_WHITELIST);
    EXPECT_FALSE(TermQueued(crate));

    // Without bodies there is nothing to replace.
    ReplacementClass("crate_b");
    physAttachBodySet(crate->GetInstance(), new physBODY_SET(crate->GetInstance(), physRB_PARAMS{}));
    EXPECT_FALSE(propPhysReplaceEntity(*PhysOf(crate), dsSTRING("crate_b")));
    EXPECT_EQ(ReplacementOf("box"), nullptr);
}

TEST_F(PhysMpRbSession, TheHostsRequestReplacesTheEntityWhereItIsControlledAndNothingElseDoes)
{
    physMEQ_LOCK lock;
    ReplacementClass("crate_b");
    m_host->GetInstance()->SetName("box_host");
    m_client->GetInstance()->SetName("box_client");
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        propPhysCreateEntityByMe(*PhysOf(m_host), dsSTRING("crate_b"));
        m_system.GetOperations().FinalPass();
        EXPECT_EQ(ReplacementOf("box_host"), nullptr);   // asked on the network, not made
    }
    // The host made the crate and controls it: the request comes back to it.
    EXPECT_EQ(m_session.Pump(), 1);
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        m_system.GetOperations().FinalPass();
        EXPECT_NE(ReplacementOf("box_host"), nullptr);
        // A network id: the network's removal, not the manager's.
        EXPECT_FALSE(TermQueued(m_host));
        const mpENTITY_RECORD* asked = mpENTITY_MAP::Get().FindRecord(kCrateNetId);
        EXPECT_TRUE(!asked || (asked->flags & mpENTITY_DESTROY_ANNOUNCED));
    }
    EXPECT_EQ(ReplacementOf("box_client"), nullptr);

    // Requests arriving at the client: only the host's, for a class the
    // registry has, replace the entity.
    mpMACHINE_SCOPE scope(m_clientMachine);
    mpDISPATCHER& dispatcher = mpDISPATCHER::Instance();
    const int32_t request = dispatcher.GetEntry(dispatcher.FindIndexByName("propPHYS:msgCreateEntityByMe"))->globalId;
    auto payload = [](const char* className, uint32_t cut) {
        ds::BIT_STREAM record(64);
        record.WriteString16(dsSTRING(className));
        mpPAYLOAD p;
        p.contextType = mpCONTEXT_TYPE::UID;
        p.netId = kCrateNetId;
        for (uint32_t i = 0; i + cut < record.GetByteSize(); ++i)
            p.record.Push(record.GetData()[i]);
        return p;
    };
    struct CASE {
        const char* what;
        int32_t sender;
        mpPAYLOAD payload;
    };
    const CASE refused[] = {
        {"from a client that is not the host", 1, payload("crate_b", 0)},
        {"for a class the registry does not have", 0, payload("no_such_class", 0)},
        {"with a name cut short", 0, payload("crate_b", 2)},
    };
    for (const CASE& c : refused) {
        SCOPED_TRACE(c.what);
        dispatcher.OnReceive(c.sender, request, c.payload, 0);
        m_system.GetOperations().FinalPass();
        EXPECT_EQ(ReplacementOf("box_client"), nullptr);
        EXPECT_EQ(PhysOf(m_client)->GetBodySet()->GetRuntimeFlags() & physSET_NO_COLLISIONS, 0u);
    }
    dispatcher.OnReceive(0, request, payload("crate_b", 0), 0);
    m_system.GetOperations().FinalPass();
    EXPECT_NE(ReplacementOf("box_client"), nullptr);
}

// --- ragdolls ------------------------------------------------------------------

// A ragdoll of one bone whose part is a node of its own; it records the
// drives it is given.
class STUB_RAGDOLL final : public physRAGDOLL_BASE {
public:
    explicit STUB_RAGDOLL(objINSTANCE* owner) : physRAGDOLL_BASE(owner)
    {
        m_root = m3dOBJECT::Create();
        m_root->SetName("root");
        m_root->instance = owner;
        m_boneParts.Push(m_root);
        m_multiplayer = CreateMultiplayerObject();
        physSetRagdoll(owner, this);
    }
    ~STUB_RAGDOLL() override
    {
        physDeleteRagdollMpObject(m_multiplayer);
        m3dOBJECT::Destroy(m_root);
    }
    physMP_RAGDOLL_OBJECT* GetMultiplayerObject() override { return m_multiplayer; }
    void SetJointFriction(float) override {}
    void SetBonesFriction(float) override {}
    int32_t GetBoneCount() const override { return 1; }
    bool IsActive() const override { return active; }
    void GetBoneVelocities(int32_t, m3dV& linear, m3dV& angular) override
    {
        linear = m3dV{0.0f, 0.0f, 1.0f};
        angular = m3dV{0.0f, 0.0f, 0.0f};
    }
    void KeyframeBone(int32_t bone, const m3dMATR& target, const physKEYFRAME_SETTINGS& settings, float) override
    {
        ++drives;
        drivenBone = bone;
        drivenTo = target;
        drive = settings;
    }
    // Places the root part (its world matrix, kept while the instance's
    // tree is clean).
    void Place(float x, float y, float z, const m3dQUAT& rotation = {1, 0, 0, 0})
    {
        m3dMATR& world = m_root->AllocWorldMatrix();
        rotation.ToMatrix(world);
        world.m[3][0] = x;
        world.m[3][1] = y;
        world.m[3][2] = z;
        m_root->AllocLocalMatrix() = world;
    }

    bool active = false;
    int drives = 0;
    int32_t drivenBone = -1;
    m3dMATR drivenTo;
    physKEYFRAME_SETTINGS drive;

private:
    m3dOBJECT* m_root = nullptr;
    physMP_RAGDOLL_OBJECT* m_multiplayer = nullptr;
};

TEST_F(PhysMpRbSession, ASimulatedRagdollsRootDrivesTheRemoteRootSoftly)
{
    physInstallRagdollMp();
    STUB_RAGDOLL hostRagdoll(m_host->GetInstance());
    STUB_RAGDOLL clientRagdoll(m_client->GetInstance());
    ASSERT_NE(hostRagdoll.GetMultiplayerObject(), nullptr);
    physMP_RAGDOLL_ENTRY& entry = hostRagdoll.GetMultiplayerObject()->GetEntry();
    hostRagdoll.Place(1.0f, 2.0f, 3.0f);
    auto hostPass = [&](uint32_t now) {
        {
            mpMACHINE_SCOPE scope(m_hostMachine);
            hostRagdoll.RefreshRootVelocities();
            mpSendNodeUpdates(1, 100000, now);
        }
        return m_session.Pump();
    };

    // Not simulated: never sent, whoever controls it.
    EXPECT_EQ(hostPass(1000), 0);
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        EXPECT_FALSE(entry.IsActive());
    }

    hostRagdoll.active = true;
    EXPECT_EQ(hostPass(2000), 1);
    EXPECT_EQ(hostRagdoll.GetMultiplayerObject()->GetFlags() & physMP_SENT, physMP_SENT);
    EXPECT_EQ(clientRagdoll.GetMultiplayerObject()->GetFlags() & physMP_RECEIVED, physMP_RECEIVED);
    // The drive waits for the next step: the root toward the pose, soft
    // key-framing with every factor 5.
    physOP_REGISTRY& ops = m_system.GetOperations();
    ops.PromoteSteps();
    ops.SubstepPass(0.25f);
    ops.EndOfStepPass();
    EXPECT_EQ(clientRagdoll.drives, 1);
    EXPECT_EQ(clientRagdoll.drivenBone, 0);
    EXPECT_NEAR(clientRagdoll.drivenTo.m[3][0], 1.0f, 0.05f);
    EXPECT_NEAR(clientRagdoll.drivenTo.m[3][2], 3.0f, 0.05f);
    EXPECT_EQ(clientRagdoll.drive.flags, 0u);
    for (float factor : {clientRagdoll.drive.linearPosition, clientRagdoll.drive.linearVelocity,
                         clientRagdoll.drive.angularPosition, clientRagdoll.drive.angularVelocity})
        EXPECT_EQ(factor, 5.0f);

    // A roll about the root's x axis is not sent again.
    hostRagdoll.Place(1.0f, 2.0f, 3.0f, Turn(70.0f, {1, 0, 0}));
    EXPECT_EQ(hostPass(3000), 0);

    // SetFrozen changes and sends nothing.
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        hostRagdoll.GetMultiplayerObject()->SetFrozen(true);
    }
    EXPECT_EQ(hostRagdoll.GetMultiplayerObject()->GetFlags() & physMP_FROZEN, 0);
    EXPECT_EQ(m_session.GetQueuedCount(), 0);

    // An update from a client that does not control the entity drives nothing.
    {
        mpMACHINE_SCOPE scope(m_clientMachine);
        mpDISPATCHER& dispatcher = mpDISPATCHER::Instance();
        const int32_t update =
            dispatcher.GetEntry(dispatcher.FindIndexByName("physSYSTEM_MP_RAGDOLL:MP_PHYS_RAGDOLL_UPDATE"))->globalId;
        ds::BIT_STREAM state(physMP_STATE_BYTES);
        physMpWriteState(state, At(9.0f, 9.0f, 9.0f));
        mpPAYLOAD payload;
        payload.contextType = mpCONTEXT_TYPE::UID;
        payload.netId = kCrateNetId;
        for (uint32_t i = 0; i < physMP_STATE_BYTES; ++i)
            payload.record.Push(state.GetData()[i]);
        dispatcher.OnReceive(1, update, payload, 0);
        payload.record.Pop();
        dispatcher.OnReceive(0, update, payload, 0);   // one byte short
    }
    EXPECT_EQ(ops.CountRagdollSteps(true) + ops.CountRagdollSteps(false), 0);
}

}   // namespace
