// The gravity-link weapon's two messages between a host and a client over
// the loopback session: a drop goes to the other machines only, a push to
// every machine, a start to the others; cut records are dropped; a weapon
// whose owner speaks under an owner reference is addressed by it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/prop_container.h"
#include "engine/ai/ai_object_reports.h"
#include "engine/attack/prop_fireable.h"
#include "engine/damage/dmg_type.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_loopback.h"
#include "engine/mp/mp_machine.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/physkit/phys_system.h"
#include "engine/player/plr_aim_event.h"
#include "engine/wpn/wpn_list.h"
#include "game/gravity/dro_gravity_domain.h"
#include "game/gravity/dro_gravity_mng.h"
#include "game/gravity/dro_phys_category.h"
#include "game/gravity/dro_phys_system.h"
#include "game/gravity/grav_body.h"
#include "game/gravlink/wpn_gravlink.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/game/gravity_test_support.h"

namespace {

constexpr int32_t kUserId = 0x00000005;   // made by client 0, the host

// A body of a category that records the link's hold and release.
class HELD_BODY final : public gravBODY {
public:
    explicit HELD_BODY(droPHYS_CATEGORY* category) { SetCategory(category); }
    void Hold(const m3dV& position, const m3dQUAT&, float) override
    {
        ++holds;
        target = position;
    }
    void ReleaseHold() override { ++releases; }
    int holds = 0;
    int releases = 0;
    m3dV target{0.0f, 0.0f, 0.0f};
};

// A gravity-link weapon that records what reaches it.
class HEARING_GRAVLINK final : public wpnGRAVLINK {
public:
    void OnStartMessage(const gvlMANIP_START_DATA& start) override
    {
        starts.push_back(start.aimPoint);
        wpnGRAVLINK::OnStartMessage(start);
    }
    void OnStopMessage(const gvlPUSH_INFO& record) override
    {
        stops.push_back(record);
        wpnGRAVLINK::OnStopMessage(record);
    }
    std::vector<m3dV> starts;
    std::vector<gvlPUSH_INFO> stops;
};

class WpnGravlinkMp : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(propRegisterSyncable());
        ASSERT_TRUE(propRegisterFsm());
        ASSERT_TRUE(wpnRegisterGravlink());
        wpnGravlinkInitGlobals();
        ASSERT_TRUE(m_session.Join(m_hostMachine, 0, true));
        ASSERT_TRUE(m_session.Join(m_clientMachine, 1, false));
        {
            mpMACHINE_SCOPE scope(m_hostMachine);
            m_host = Place("user@host");
        }
        {
            mpMACHINE_SCOPE scope(m_clientMachine);
            m_client = Place("user@client");
        }
    }
    void TearDown() override
    {
        m_session.Leave(m_clientMachine);
        m_session.Leave(m_hostMachine);
        EntityTest::TearDown();
    }
    template <class T>
    T* AddProperty(entENTITY* entity, const char* cls)
    {
        BRAND_ENTRY* entry = propGetBrand()->FindDesc(cls);
        EXPECT_NE(entry, nullptr) << cls;
        if (!entry)
            return nullptr;
        propGetBrand()->ParseDescTree(entry);
        auto* property = dynamic_cast<T*>(propCreateObject(entry));
        EXPECT_NE(property, nullptr) << cls;
        if (!property)
            return nullptr;
        property->SetDesc(dynamic_cast<propDESC*>(entry->prototype.Get()));
        property->Attach(entity, propCREATE_CONTEXT{});
        entity->GetContainer()->AppendPlain(property);
        return property;
    }
    // A user with a network identity carrying its own gravity-link weapon,
    // registered under kUserId in the current machine's map.
    HEARING_GRAVLINK* Place(const char* name)
    {
        entENTITY* user = StartEntity("entity", name);
        AddProperty<propBASE>(user, "prop_syncable_entity");
        auto* weapon = new HEARING_GRAVLINK();
        weapon->SetDesc(dynamic_cast<propDESC*>(propGetBrand()->FindDesc("gravlink")->prototype.Get()));
        weapon->Attach(user, propCREATE_CONTEXT{});
        user->GetContainer()->AppendPlain(weapon);
        weapon->SetUser(user);
        m_records.push_back(std::make_unique<mpSYNC_RECORD>());
        m_records.back()->netId = kUserId;
        m_records.back()->entity = user;
        EXPECT_TRUE(mpENTITY_MAP::Get().Register(m_records.back().get()));
        return weapon;
    }
    // A stop message as the client receives it from the host, its record
    // cut to `bytes`.
    void ReceiveCutStop(const gvlPUSH_INFO& record, uint32_t bytes)
    {
        mpMACHINE_SCOPE scope(m_clientMachine);
        mpDISPATCHER& dispatcher = mpDISPATCHER::Instance();
        const int32_t index = dispatcher.FindIndexByName("wpnGRAVLINK:MP_STOP_MANIPULATOR");
        ASSERT_GE(index, 0);
        ds::BIT_STREAM stream(64);
        record.Write(stream);
        mpPAYLOAD payload;
        payload.contextType = mpCONTEXT_TYPE::UID;
        payload.netId = kUserId;
        for (uint32_t i = 0; i < bytes && i < stream.GetByteSize(); ++i)
            payload.record.Push(stream.GetData()[i]);
        dispatcher.OnReceive(0, dispatcher.GetEntry(index)->globalId, payload, 0);
    }

    std::vector<std::unique_ptr<mpSYNC_RECORD>> m_records;
    mpLOOPBACK_SESSION m_session;
    mpMACHINE m_hostMachine;
    mpMACHINE m_clientMachine;
    HEARING_GRAVLINK* m_host = nullptr;
    HEARING_GRAVLINK* m_client = nullptr;
};

TEST_F(WpnGravlinkMp, TheInterfaceRegistersItsTwoMessagesInOrder)
{
    mpMACHINE_SCOPE scope(m_hostMachine);
    mpDISPATCHER& dispatcher = mpDISPATCHER::Instance();
    const int32_t start = dispatcher.FindIndexByName("wpnGRAVLINK:MP_START_MANIPULATOR");
    const int32_t stop = dispatcher.FindIndexByName("wpnGRAVLINK:MP_STOP_MANIPULATOR");
    ASSERT_GE(start, 0);
    EXPECT_EQ(stop, start + 2);   // two context variants each
    EXPECT_EQ(wpnGravlinkInterface().GetMessageId(wpnGRAVLINK_MSG_STOP, 1), stop + 1);
}

TEST_F(WpnGravlinkMp, ADropGoesToTheOthersAndAPushToEveryMachine)
{
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        // The host drives its user: a drop (here a push with nothing held)
        // is released here and told to the client.
        m_host->Push();
    }
    EXPECT_EQ(m_session.Pump(), 1);
    EXPECT_TRUE(m_host->stops.empty());
    ASSERT_EQ(m_client->stops.size(), 1u);
    EXPECT_TRUE(m_client->stops[0].IsDrop());

    // The client does not drive the user: its drop sends nothing.
    {
        mpMACHINE_SCOPE scope(m_clientMachine);
        m_client->Drop();
    }
    EXPECT_EQ(m_session.Pump(), 0);

    gvlPUSH_INFO push;
    push.direction = {0.0f, 0.0f, 1.0f};
    push.velocity = {0.0f, 0.0f, 12.0f};
    push.alongAim = true;
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        wpnGravlinkSendStop(*m_host, push, true);
    }
    EXPECT_EQ(m_session.Pump(), 2);
    ASSERT_EQ(m_host->stops.size(), 1u);
    ASSERT_EQ(m_client->stops.size(), 2u);
    EXPECT_FALSE(m_client->stops[1].IsDrop());
    EXPECT_EQ(m_client->stops[1].velocity.z, 12.0f);
    EXPECT_TRUE(m_client->stops[1].alongAim);

    gvlMANIP_START_DATA start;
    start.aimPoint = {1.0f, 2.0f, 3.0f};
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        wpnGravlinkSendStart(*m_host, start);
    }
    EXPECT_EQ(m_session.Pump(), 1);
    EXPECT_TRUE(m_host->starts.empty());
    ASSERT_EQ(m_client->starts.size(), 1u);
    EXPECT_EQ(m_client->starts[0].y, 2.0f);
    // The client's weapon aims at the grabbing machine's point.
    EXPECT_TRUE(m_client->GetTarget().IsValid());
    EXPECT_EQ(m_client->GetTarget().GetPoint()->z, 3.0f);
    EXPECT_EQ(m_session.GetDropCount(), 0);
}

// The conductor's answer to the weapon's target request.
struct TARGET_ANSWER {
    entHIT_INFO hit;
    static void Answer(void* self, void* data)
    {
        *static_cast<entHIT_INFO**>(data) = &static_cast<TARGET_ANSWER*>(self)->hit;
    }
};

// Gives the target a gravity holding one body of the category, which the
// link finds 5 ahead and pushes straight ahead, both answered through
// `answer` (the caller unsubscribes it and ends the gravity). The body;
// null when the gravity cannot be made.
HELD_BODY* PushableCrate(HEARING_GRAVLINK& link, entENTITY* target, droPHYS_CATEGORY* category, TARGET_ANSWER& answer,
                         propGRAVITY*& gravity)
{
    gravity = gravity_test::AddGravity(target, {});
    if (!gravity)
        return nullptr;
    gravity->Term();
    auto* body = new HELD_BODY(category);
    gravity->AddBody(body);
    answer.hit.Set(m3dV{0.0f, 0.0f, 5.0f}, target->GetInstance(), nullptr);
    link.Subscribe(gvlRequestTargetEventId(), &TARGET_ANSWER::Answer, &answer);
    link.Subscribe(
        gvlRequestPushEventId(),
        [](void*, void* data) {
            static_cast<gvlPUSH_INFO*>(data)->direction = m3dV{0.0f, 0.0f, 1.0f};
        },
        &answer);
    return body;
}

TEST_F(WpnGravlinkMp, AGrabHoldsWithinTheCategorysDistancesAndTellsTheOthers)
{
    droPHYS_SYSTEM physics;
    gravity_test::StartGravityLevel(physics);
    ASSERT_FALSE(HasFatalFailure());
    dsREF_PTR<droPHYS_CATEGORY> crate(new droPHYS_CATEGORY());
    crate->manipulatorDefaultDist = 8.0f;
    crate->manipulatorMinDist = 3.0f;
    crate->isDropable = true;
    struct CASE {
        float distance;
        float held;
    };
    for (const CASE& c : {CASE{20.0f, 8.0f}, CASE{2.0f, 3.0f}}) {
        SCOPED_TRACE(c.distance);
        mpMACHINE_SCOPE scope(m_hostMachine);
        entENTITY* target = StartEntity("entity", "crate");
        propGRAVITY* gravity = gravity_test::AddGravity(target, {});
        ASSERT_NE(gravity, nullptr);
        gravity->Term();
        auto* body = new HELD_BODY(crate.Get());
        gravity->AddBody(body);
        TARGET_ANSWER answer;
        // The weapon aims from its owner's origin (no tips): the target's
        // point lies `distance` ahead.
        answer.hit.Set(m3dV{0.0f, 0.0f, c.distance}, target->GetInstance(), nullptr);
        m_host->Subscribe(gvlRequestTargetEventId(), &TARGET_ANSWER::Answer, &answer);
        m_host->Grab();
        EXPECT_EQ(m_host->GetHeldObject(), body);
        EXPECT_FLOAT_EQ(m_host->GetHoldDistance(), c.held);
        EXPECT_FALSE(m_host->IsCanDropOpject() == false);
        m_host->Hold(1.0f / 30.0f);
        EXPECT_EQ(body->holds, 1);
        EXPECT_NEAR(body->target.z, c.held, 1e-4f);   // along the identity aim's z axis
        // The AI hears of the hold: its holder and point.
        const aiHOLD_REPORT* heard = aiOBJECT_REPORTS::Get().FindHold(target);
        ASSERT_NE(heard, nullptr);
        EXPECT_EQ(heard->holder.Get(), m_host->GetHolder());
        EXPECT_NEAR(heard->holdPoint.z, c.held, 1e-4f);
        EXPECT_EQ(m_session.Pump(), 1);   // the start, to the client
        // The drop releases here and then tells the client.
        m_host->Drop();
        EXPECT_EQ(body->releases, 1);
        EXPECT_EQ(m_host->GetHeldObject(), nullptr);
        m_host->Unsubscribe(&answer);
        EXPECT_EQ(m_session.Pump(), 1);
        ASSERT_FALSE(m_client->stops.empty());
        EXPECT_TRUE(m_client->stops.back().IsDrop());
        gravity->Term();
    }
    droReleaseGravity();
    droReleaseGravityDomains();
    physics.DestroyWorld();
    physics.ShutdownKit();
}

TEST_F(WpnGravlinkMp, OutsideASessionAPushIsCarriedOutOnThisMachine)
{
    droPHYS_SYSTEM physics;
    gravity_test::StartGravityLevel(physics);
    ASSERT_FALSE(HasFatalFailure());
    dsREF_PTR<droPHYS_CATEGORY> crate(new droPHYS_CATEGORY());
    crate->pushSpeed = 10.0f;
    mpMACHINE_SCOPE scope(m_hostMachine);
    entENTITY* target = StartEntity("entity", "crate");
    propGRAVITY* gravity = nullptr;
    TARGET_ANSWER answer;
    ASSERT_NE(PushableCrate(*m_host, target, crate.Get(), answer, gravity), nullptr);
    m_session.Leave(m_clientMachine);
    m_session.Leave(m_hostMachine);
    ASSERT_FALSE(mpENTITY_MAP::Get().IsSessionRunning());
    m_host->Grab();
    ASSERT_NE(m_host->GetHeldObject(), nullptr);
    m_host->Push();
    ASSERT_EQ(m_host->stops.size(), 1u) << "thrown here at once";
    EXPECT_EQ(m_host->GetHeldObject(), nullptr);
    const aiTHROW_REPORT* thrown = aiOBJECT_REPORTS::Get().FindThrow(target);
    ASSERT_NE(thrown, nullptr);
    EXPECT_NEAR(thrown->velocity.z, 10.0f, 1e-4f);
    m_host->Unsubscribe(&answer);
    gravity->Term();
    droReleaseGravity();
    droReleaseGravityDomains();
    physics.DestroyWorld();
    physics.ShutdownKit();
}

TEST_F(WpnGravlinkMp, APushWhileTheUserIsDyingOrDeadIsADrop)
{
    droPHYS_SYSTEM physics;
    gravity_test::StartGravityLevel(physics);
    ASSERT_FALSE(HasFatalFailure());
    dmgREGISTRY::Get().Clear();
    dmgREGISTRY::Get().AddType("default");
    ASSERT_TRUE(atkRegisterRbProperty());
    dsREF_PTR<droPHYS_CATEGORY> crate(new droPHYS_CATEGORY());
    crate->pushSpeed = 10.0f;
    mpMACHINE_SCOPE scope(m_hostMachine);
    auto* user = dynamic_cast<entENTITY*>(m_host->GetHolder());
    ASSERT_NE(user, nullptr);
    auto* health = AddProperty<propFIREABLE>(user, "main");
    ASSERT_NE(health, nullptr);
    entENTITY* target = StartEntity("entity", "crate");
    propGRAVITY* gravity = nullptr;
    TARGET_ANSWER answer;
    ASSERT_NE(PushableCrate(*m_host, target, crate.Get(), answer, gravity), nullptr);
    // Alive: the push goes to every machine, this one too.
    m_host->Grab();
    ASSERT_NE(m_host->GetHeldObject(), nullptr);
    m_session.Pump();
    m_host->Push();
    EXPECT_EQ(m_session.Pump(), 2);
    ASSERT_FALSE(m_client->stops.empty());
    EXPECT_FALSE(m_client->stops.back().IsDrop());
    // The AI hears of the throw on each machine that ran it, with the
    // release velocity (direction x push speed), and of no hold any more.
    const aiTHROW_REPORT* thrown = aiOBJECT_REPORTS::Get().FindThrow(target);
    ASSERT_NE(thrown, nullptr);
    EXPECT_EQ(thrown->thrower.Get(), m_host->GetHolder());
    EXPECT_NEAR(thrown->velocity.z, 10.0f, 1e-4f);
    EXPECT_EQ(aiOBJECT_REPORTS::Get().FindHold(target), nullptr);
    // Dead: a drop, released here and told to the other machine only.
    m_host->Grab();
    ASSERT_NE(m_host->GetHeldObject(), nullptr);
    m_session.Pump();
    health->Die();
    ASSERT_TRUE(health->GetHealthState() & 0x2);
    m_session.Pump();   // the death, to the other machine
    const size_t heardHere = m_host->stops.size();
    m_host->Push();
    EXPECT_EQ(m_host->GetHeldObject(), nullptr);
    EXPECT_EQ(m_session.Pump(), 1);
    EXPECT_TRUE(m_client->stops.back().IsDrop());
    EXPECT_EQ(m_host->stops.size(), heardHere);
    m_host->Unsubscribe(&answer);
    gravity->Term();
    droReleaseGravity();
    droReleaseGravityDomains();
    physics.DestroyWorld();
    physics.ShutdownKit();
}

TEST_F(WpnGravlinkMp, WhileThePhysicsSystemKeepsHeldObjectsNeitherADropNorAPushLetsGo)
{
    droPHYS_SYSTEM physics;
    gravity_test::StartGravityLevel(physics);
    ASSERT_FALSE(HasFatalFailure());
    dsREF_PTR<droPHYS_CATEGORY> crate(new droPHYS_CATEGORY());
    crate->pushSpeed = 10.0f;
    mpMACHINE_SCOPE scope(m_hostMachine);
    entENTITY* target = StartEntity("entity", "crate");
    propGRAVITY* gravity = nullptr;
    TARGET_ANSWER answer;
    HELD_BODY* body = PushableCrate(*m_host, target, crate.Get(), answer, gravity);
    ASSERT_NE(body, nullptr);
    m_host->Grab();
    ASSERT_NE(m_host->GetHeldObject(), nullptr);
    m_session.Pump();
    physics.SetFlagsOn(droPHYS_FLAG_KEEP_HELD);
    m_host->Push();
    m_host->Drop();
    EXPECT_EQ(m_host->GetHeldObject(), body);
    EXPECT_EQ(body->releases, 0);
    EXPECT_EQ(m_session.Pump(), 0);
    // Once the bit is off the drop runs: released here, told to the client.
    physics.SetFlagsOff(droPHYS_FLAG_KEEP_HELD);
    m_host->Drop();
    EXPECT_EQ(m_host->GetHeldObject(), nullptr);
    EXPECT_EQ(m_session.Pump(), 1);
    ASSERT_FALSE(m_client->stops.empty());
    EXPECT_TRUE(m_client->stops.back().IsDrop());
    m_host->Unsubscribe(&answer);
    gravity->Term();
    droReleaseGravity();
    droReleaseGravityDomains();
    physics.DestroyWorld();
    physics.ShutdownKit();
}

struct INIT_HEARD {
    std::vector<void*> weapons;
    static void Hear(void* self, void* data) { static_cast<INIT_HEARD*>(self)->weapons.push_back(data); }
};

TEST_F(WpnGravlinkMp, TheUserGivesItsAimWhileItHoldsTheWeapon)
{
    mpMACHINE_SCOPE scope(m_hostMachine);
    ASSERT_TRUE(wpnRegisterListClasses());
    entENTITY* user = StartEntity("entity", "aimer");
    auto* fsm = AddProperty<propFSM>(user, "fsm");
    auto* list = AddProperty<wpnLIST_BASE>(user, "wpn_list_base");
    ASSERT_NE(fsm, nullptr);
    ASSERT_NE(list, nullptr);
    INIT_HEARD heard;
    list->Subscribe(gvlInitEventId(), &INIT_HEARD::Hear, &heard);
    m_host->SetUser(user);
    ASSERT_EQ(heard.weapons.size(), 1u);
    EXPECT_EQ(heard.weapons[0], static_cast<void*>(static_cast<wpnGRAVLINK*>(m_host)));
    // The camera's record: the weapon takes its aim matrix, not the point
    // ahead of it.
    aimEVENT_PARAM aim({1.0f, 2.0f, 3.0f});
    aim.aimMatrix.m[3][0] = 7.0f;
    fsm->Notify(gvlAimingSetEventId(), &aim);
    EXPECT_EQ(m_host->GetAimMatrix().m[3][0], 7.0f);
    // Without a matrix and without tips the aim stays.
    fsm->Notify(gvlAimingSetEventId(), nullptr);
    EXPECT_EQ(m_host->GetAimMatrix().m[3][0], 7.0f);
    m_host->ClearUser();
    aim.aimMatrix.m[3][0] = 9.0f;
    fsm->Notify(gvlAimingSetEventId(), &aim);
    EXPECT_EQ(m_host->GetAimMatrix().m[3][0], 7.0f);   // no longer subscribed
    // A new user replaces the old one's subscriptions.
    m_host->SetUser(user);
    m_host->SetUser(user);
    fsm->Notify(gvlAimingSetEventId(), &aim);
    EXPECT_EQ(m_host->GetAimMatrix().m[3][0], 9.0f);
    EXPECT_EQ(heard.weapons.size(), 3u);
    m_host->ClearUser();
    list->Unsubscribe(&heard);
}

TEST_F(WpnGravlinkMp, ACutRecordIsDropped)
{
    gvlPUSH_INFO push;
    push.direction = {1.0f, 0.0f, 0.0f};
    for (const uint32_t bytes : {0u, 11u, 24u, 36u}) {
        ReceiveCutStop(push, bytes);
        EXPECT_TRUE(m_client->stops.empty()) << bytes;
    }
    ReceiveCutStop(push, 37);
    EXPECT_EQ(m_client->stops.size(), 1u);
}

TEST_F(WpnGravlinkMp, AWeaponBehindAnOwnerReferenceIsAddressedByIt)
{
    mpMACHINE_SCOPE scope(m_hostMachine);
    entENTITY* holder = StartEntity("entity", "gun@host");
    auto* reference = AddProperty<propMP_OWNER_REF>(holder, "prop_mp_owner_ref");
    ASSERT_NE(reference, nullptr);
    reference->SetReference(kUserId, 4);
    auto* weapon = new HEARING_GRAVLINK();
    weapon->SetDesc(dynamic_cast<propDESC*>(propGetBrand()->FindDesc("gravlink")->prototype.Get()));
    weapon->Attach(holder, propCREATE_CONTEXT{});
    holder->GetContainer()->AppendPlain(weapon);
    mpPAYLOAD payload;
    EXPECT_EQ(wpnGravlinkInterface().PreparePayload(static_cast<propBASE*>(weapon), payload), 1);
    EXPECT_EQ(payload.contextType, mpCONTEXT_TYPE::EXTENDED);
    EXPECT_EQ(payload.netId, kUserId);
    EXPECT_EQ(payload.key, 4u);
    // The user's own weapon goes by its entity id.
    mpPAYLOAD own;
    EXPECT_EQ(wpnGravlinkInterface().PreparePayload(static_cast<propBASE*>(m_host), own), 0);
    EXPECT_EQ(own.contextType, mpCONTEXT_TYPE::UID);
    EXPECT_EQ(own.netId, kUserId);
}

}   // namespace
