// The character gravity bodies: without an active ragdoll the events an
// AI's state machine receives for pumps, holds, impulses and the emulated
// lift, the notices on its state-machine property, the answer to
// "fsm__init", and a remote player that never looks its gravity source up;
// with one the gravity split over its bones and its collision bit. The
// state machine's root records what reaches it.
#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/actor/dom_domain.h"
#include "engine/actor/dom_system.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/fsm/fsm_machine.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/os/os_thread.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_op_registry.h"
#include "engine/physkit/phys_ragdoll.h"
#include "engine/physkit/phys_world.h"
#include "engine/player/plr_camera.h"
#include "engine/player/plr_camera_registration.h"
#include "game/gravity/dro_gravity_domain.h"
#include "game/gravity/dro_gravity_mng.h"
#include "game/gravity/dro_gravity_registration.h"
#include "game/gravity/dro_phys_category.h"
#include "game/gravity/dro_phys_system.h"
#include "game/gravity/dro_prop_gravity_base.h"
#include "game/gravity/grav_body_char.h"
#include "tests/actor/dom_test_support.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/game/gravity_test_support.h"
#include "tests/physkit/phys_ragdoll_fixture.h"

namespace {

// What reached the character: state-machine events and notices by name,
// and the vector of the events that carry one, in order.
struct HEARD {
    // Three forms are stored: the bare event name when no data came with it, the name with
    // "+record" when data did, and "notice:" before the name for a property notice. Events and
    // notices share this one list, so their relative order can be checked.
    std::vector<std::string> names;
    std::vector<m3dV> vectors;   // one per vector event, in order
};
// One global, because the root machine is made through a plain function pointer and has no way to
// reach the fixture. SetUp and Ai() empty it, and tests empty it again between steps so that a
// check sees only what the last step caused.
HEARD gHeard;

// Decides when an event's data may be read as an m3dV. An event belongs in this list only if its
// record really is a vector, since ReceiveEvent casts the untyped pointer on this answer alone.
// The gravity events carry a gravEVENT_PARAM instead and must stay out.
bool CarriesVector(dsSTRID id)
{
    for (gravEVENT e :
         {gravEV_APPLY_SPEED, gravEV_APPLY_ANG_SPEED, gravEV_APPLY_ACCEL, gravEV_SET_SPEED, gravEV_ORIENT_UP})
        if (id == gravGetEventId(e))
            return true;
    return false;
}

class RECORDING_ROOT : public fsmMACHINE {
public:
    void ReceiveEvent(fsmEVENT_ID eventId, void* data) override
    {
        gHeard.names.push_back(std::string(eventId.GetStr()) + (data ? "+record" : ""));
        if (data && CarriesVector(eventId.Id()))
            gHeard.vectors.push_back(*static_cast<m3dV*>(data));
        // Of the gravity events only the normal one has its vector kept, so a SetGravity to the
        // world's strength can add an entry to the vectors. Tests that index them from zero rely
        // on the list being emptied after that call.
        if (data && eventId == gravGetEventId(gravEV_GRAVITY_NORMAL))
            gHeard.vectors.push_back(static_cast<gravEVENT_PARAM*>(data)->gravity);
        // The base class still gets the event, so recording does not change how the machine
        // behaves.
        fsmMACHINE::ReceiveEvent(eventId, data);
    }
};

fsmSTATE* NewRecordingRoot() { return new RECORDING_ROOT(); }

// A notice on the state-machine property, heard as "notice:<id>".
struct NOTICE {
    // The context is the NOTICE itself, not a copy, so each one has to outlive its subscription.
    // The fixture keeps them as members and unsubscribes them in TearDown.
    static void Heard(void* context, void* data)
    {
        const auto* self = static_cast<NOTICE*>(context);
        std::string name = std::string("notice:") + gravGetEventId(self->event).GetStr();
        // Only the collision notice has its data read as a bool. It becomes "=on" or "=off" at the
        // end of the name, which also means that Only(), matching whole names, does not find it;
        // such notices are compared through gHeard.names.
        if (self->event == gravEV_ENABLE_CDT && data)
            name += *static_cast<bool*>(data) ? "=on" : "=off";
        gHeard.names.push_back(name);
    }
    gravEVENT event;
};

// The AI body over a recording physics fake: its velocity and mass are the
// test's.
class MOVING_AI final : public gravBODY_AI {
public:
    using gravBODY_AI::gravBODY_AI;
    void GetLinearVelocity(m3dV& out) const override { out = velocity; }
    float GetMass() const override { return mass; }
    m3dV velocity = {0.0f, 0.0f, 0.0f};
    float mass = 100.0f;
};

// Stands for the remote player's body. Only the mass is replaced, as the events for impulses
// divide by it.
class LIGHT_NET final : public gravBODY_NET {
public:
    using gravBODY_NET::gravBODY_NET;
    float GetMass() const override { return mass; }
    float mass = 100.0f;
};

// An active ragdoll of the five test bones (masses 1 to 5) that records
// what reaches its bones: impulses and forces per bone.
class RECORDING_RAGDOLL final : public physRAGDOLL_BASE {
public:
    // Construction alone makes this the owner's ragdoll, with no separate physSetRagdoll call in
    // the tests. The total mass is entered by hand as 1 + 2 + 3 + 4 + 5 = 15 and has to agree with
    // GetBoneMass, because a force is shared out by half mass over total mass.
    explicit RECORDING_RAGDOLL(objINSTANCE* owner) : physRAGDOLL_BASE(owner)
    {
        m_totalMass = 15.0f;
        physSetRagdoll(owner, this);
    }
    physMP_RAGDOLL_OBJECT* GetMultiplayerObject() override { return nullptr; }
    void SetJointFriction(float value) override { friction.push_back(value); }
    void SetBonesFriction(float) override {}
    bool IsActive() const override { return true; }
    int32_t GetBoneCount() const override { return bones; }
    int32_t GetParent(int32_t bone) const override
    {
        // The root and an index outside the current bone count both answer -1. The count is read
        // each time, so a test that lowers it to one leaves a skeleton of the root alone.
        return bone > 0 && bone < bones ? phystest::kFiveBones[size_t(bone)].parent : -1;
    }
    float GetBoneMass(int32_t bone) const override { return float(bone + 1); }
    void ImpulseAtBone(int32_t bone, const m3dV& impulse) override { impulses.push_back({bone, impulse}); }
    void ApplyBoneForce(int32_t bone, const m3dV& force, float) override { forces.push_back({bone, force}); }
    void KeyframeBone(int32_t bone, const m3dMATR& target, const physKEYFRAME_SETTINGS&, float) override
    {
        // Row 3 of the matrix is its translation; the rotation of the target is not kept.
        drives.push_back({bone, m3dV{target.m[3][0], target.m[3][1], target.m[3][2]}});
    }

    struct AT_BONE {
        int32_t bone;
        m3dV v;
    };
    // Not constant: a test sets it to 1 in mid-run to get a ragdoll without a second half. The
    // total mass does not follow it and stays 15.
    int32_t bones = 5;
    std::vector<AT_BONE> impulses;
    std::vector<AT_BONE> forces;
    std::vector<AT_BONE> drives;   // keyframe targets' positions
    std::vector<float> friction;
};

const char kCharacter[] = "properties {\n fsm {\n type = \"fsm\"\n descFsm {\n nameStateFactory = \"common\"\n"
                          " states {\n  UNDEF { type = \"base\" }\n }\n }\n }\n}\n";

class gravBodyChar : public entity_test::EntityTest {
protected:
    // The order matters. The world exists before its strength is read, the property and
    // state-machine types are registered before a class uses them, and the root creator is set
    // before the entity starts so that its machine gets a recording root. The record is emptied
    // last, which drops whatever the start itself sent.
    void SetUp() override
    {
        EntityTest::SetUp();
        m_physics.InitKit();
        m_physics.CreateWorld(nullptr);
        m_world = droWorldGravityStrength();
        ASSERT_GT(m_world, 1.0f);
        gravity_test::RegisterGravityProperty();
        fsmRegisterFsmTypes();
        // The factory is added only when the library does not hold one under this name, so the
        // set-up works whether or not the type registration has brought it along.
        if (!fsmLibrary().FindFactory(dsSTRID("common")))
            fsmLibrary().AddFactory(dsSTRID("common"), fsmGetCommonFactory());
        fsmLibrary().SetRootCreator(&NewRecordingRoot);
        Derive("ai_brain", "entity", kCharacter);
        m_entity = StartEntity("ai_brain", "grunt_1");
        ASSERT_NE(m_entity, nullptr);
        // This place is used again later: the domain fixture's zero-gravity volume contains the
        // point (0, 0, 2), and the steering tests measure their targets from it.
        m_entity->GetInstance()->SetPosition({0.0f, 0.0f, 2.0f});
        m_fsm = dynamic_cast<propFSM*>(propFindFsm(m_entity->GetContainer()));
        ASSERT_NE(m_fsm, nullptr);
        m_gravity = gravity_test::AddGravity(m_entity, {});
        ASSERT_NE(m_gravity, nullptr);
        for (NOTICE& notice : m_notices)
            m_fsm->Subscribe(gravGetEventId(notice.event), &NOTICE::Heard, &notice);
        // Takes the random part out of the relax time, so that a pump gives the same countdown on
        // every run.
        m_category->pumpRelaxTimeRandRange = 0.0f;
        gHeard = HEARD{};
    }
    void TearDown() override
    {
        // Subscriptions are removed by their context pointer, the same address that was given to
        // Subscribe. This comes before the base TearDown, while the test still has its entity and
        // m_fsm can be used.
        for (NOTICE& notice : m_notices)
            m_fsm->Unsubscribe(&notice);
        // The library and its root creator are global. Without this the next test would start with
        // this one's factories and with machines that write into gHeard.
        fsmLibrary().Clear();
        fsmLibrary().SetRootCreator(nullptr);
        fsmReleaseEventMaps();
        m_physics.DestroyWorld();
        m_physics.ShutdownKit();
        EntityTest::TearDown();
    }

    // A fresh AI body at the world's gravity. Setting that gravity may itself send events, so the
    // record is emptied after it and a test starts from silence. It also wipes anything a test had
    // recorded earlier, so check earlier results before calling this.
    dsREF_PTR<MOVING_AI> Ai()
    {
        dsREF_PTR<MOVING_AI> body(new MOVING_AI(m_category.Get(), m_gravity, m_entity, m_fsm));
        body->SetGravity({0.0f, -m_world, 0.0f});
        gHeard = HEARD{};
        return body;
    }
    // The names heard that are among `wanted`, in order.
    static std::vector<std::string> Only(std::initializer_list<gravEVENT> wanted)
    {
        // Names are compared whole in each of the three forms. "gvl__body_applied" therefore does
        // not also pick up "gvl__body_applied_hig", which the pump test needs to tell the two
        // apart. The result keeps the order of arrival, not the order of the wanted list.
        std::vector<std::string> out;
        for (const std::string& name : gHeard.names)
            for (gravEVENT e : wanted)
                if (name == gravGetEventId(e).GetStr() || name == std::string(gravGetEventId(e).GetStr()) + "+record" ||
                    name == std::string("notice:") + gravGetEventId(e).GetStr())
                    out.push_back(name);
        return out;
    }

    droPHYS_SYSTEM m_physics;
    float m_world = 0.0f;
    entENTITY* m_entity = nullptr;
    propFSM* m_fsm = nullptr;
    propGRAVITY* m_gravity = nullptr;
    dsREF_PTR<droPHYS_CATEGORY> m_category{new droPHYS_CATEGORY()};
    NOTICE m_notices[4] = {{gravEV_GRAVLINK_PUMP}, {gravEV_PRE_PUSH}, {gravEV_ENABLE_CDT}, {gravEV_SWITCH_CDT_TO_PHYS}};
};

// The order of the two entries is what counts here, hence the comparison with a whole list. Each
// block makes its own body, because a pump leaves the body at a new strength and that decides how
// the next one is treated.
TEST_F(gravBodyChar, ALoweringPumpIsAppliedBeforeThePumpNoticeAndARaiseAboveOneAndAHalfWAfterIt)
{
    {
        dsREF_PTR<MOVING_AI> body = Ai();
        ASSERT_TRUE(body->Pump(-10.0f, {0.0f, 0.0f, 0.0f}, nullptr));
        EXPECT_EQ(Only({gravEV_BODY_APPLIED, gravEV_GRAVLINK_PUMP, gravEV_BODY_APPLIED_HIG}),
                  (std::vector<std::string>{"gvl__body_applied", "notice:gravity__gravlink_pump"}));
        // With W = 9.8 a pump of -10 would give -0.2; the strength stops at zero and the gravity
        // does not turn round.
        EXPECT_NEAR(body->GetGravityMagnitude(), 0.0f, 1e-6f);
    }
    {
        // From W = 9.8 by +10: 19.8, above 1.5 W = 14.7.
        dsREF_PTR<MOVING_AI> body = Ai();
        ASSERT_TRUE(body->Pump(10.0f, {0.0f, 0.0f, 0.0f}, nullptr));
        EXPECT_EQ(Only({gravEV_BODY_APPLIED, gravEV_GRAVLINK_PUMP, gravEV_BODY_APPLIED_HIG}),
                  (std::vector<std::string>{"notice:gravity__gravlink_pump", "gvl__body_applied_hig"}));
    }
    {
        // A raise that stays under 1.5 W, and one refused (already above W).
        dsREF_PTR<MOVING_AI> body = Ai();
        // 9.8 + 2 = 11.8 stays below 14.7, so only the notice is heard. The body is then left at
        // 11.8, which is the state the refused pump below depends on; a refused pump returns false
        // and sends none of the three.
        ASSERT_TRUE(body->Pump(2.0f, {0.0f, 0.0f, 0.0f}, nullptr));
        EXPECT_EQ(Only({gravEV_BODY_APPLIED, gravEV_GRAVLINK_PUMP, gravEV_BODY_APPLIED_HIG}),
                  (std::vector<std::string>{"notice:gravity__gravlink_pump"}));
        gHeard = HEARD{};
        EXPECT_FALSE(body->Pump(10.0f, {0.0f, 0.0f, 0.0f}, nullptr));
        EXPECT_TRUE(Only({gravEV_BODY_APPLIED, gravEV_GRAVLINK_PUMP, gravEV_BODY_APPLIED_HIG}).empty());
    }
}

// The limit is on the length of the velocity and is strict: (6, 8, 0) has a length of exactly 10
// and passes unnoticed, while 10.01 along either axis is reported.
TEST_F(gravBodyChar, AHeldCharacterFasterThanTenIsApplied)
{
    struct CASE {
        m3dV velocity;
        bool applied;
    };
    const CASE cases[] = {
        {{10.0f, 0.0f, 0.0f}, false},
        {{6.0f, 8.0f, 0.0f}, false},   // 10 as well
        {{10.01f, 0.0f, 0.0f}, true},
        {{0.0f, 0.0f, -10.01f}, true},
    };
    m3dQUAT turned;
    // A quarter turn about x takes the y axis onto the z axis. The check at the end accepts either
    // sign of z, so it does not depend on which way a positive angle turns.
    turned.SetRotationXDeg(90.0f);
    for (const CASE& c : cases) {
        SCOPED_TRACE(int(&c - cases));
        dsREF_PTR<MOVING_AI> body = Ai();
        body->velocity = c.velocity;
        body->Grab();
        // Emptied between Grab and Hold, so that only events of the hold itself are counted.
        gHeard = HEARD{};
        body->Hold({0.0f, 5.0f, 0.0f}, turned, 1.0f);
        const std::vector<std::string> applied = Only({gravEV_BODY_APPLIED});
        EXPECT_EQ(applied.size(), c.applied ? 1u : 0u);
        // "orient_up" carries the target's up axis: y turned about x.
        ASSERT_EQ(Only({gravEV_ORIENT_UP}).size(), 1u);
    }
    // The up axis of the last hold (after its steering's velocities).
    ASSERT_FALSE(gHeard.vectors.empty());
    const m3dV up = gHeard.vectors.back();
    EXPECT_NEAR(up.x, 0.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(up.z), 1.0f, 1e-5f);
}

// Without bones to act on, the body plays the lift itself by sending a speed each update. The
// speed is acceleration times elapsed time: 3 * 0.25 = 0.75 after the first frame, 1.5 after the
// second and 6 after the eighth.
TEST_F(gravBodyChar, ALiftWithoutARagdollSetsAGrowingSpeedForItsTime)
{
    dsREF_PTR<MOVING_AI> body = Ai();
    gravACTION lift;
    lift.kind = gravACTION_LIFT;
    lift.duration = 2.0f;
    lift.vector = {0.0f, 3.0f, 0.0f};
    body->AddAction(lift);
    const float dt = 0.25f;
    // Twelve frames make 3 s, one second longer than the lift, so the last four must send nothing;
    // the count of eight vectors proves that it ends.
    for (int frame = 0; frame < 12; ++frame)
        body->Update(dt);
    ASSERT_EQ(gHeard.vectors.size(), 8u);   // 2 s of 0.25 s frames
    for (size_t i = 0; i < gHeard.vectors.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(gHeard.vectors[i].x, 0.0f, 1e-6f);
        EXPECT_NEAR(gHeard.vectors[i].y, 3.0f * dt * float(i + 1), 1e-5f);
        EXPECT_NEAR(gHeard.vectors[i].z, 0.0f, 1e-6f);
    }
    // gravNO_CHANGE is the answer when no emulated action is running, both after one has run out
    // and after one was stopped or never started.
    EXPECT_EQ(body->GetEmulatedTime(), gravNO_CHANGE);

    // A hold stops a running lift; no lift starts while zero gravity was found.
    body->AddAction(lift);
    // One update first, so that the hold below meets a lift already under way.
    body->Update(dt);
    m3dQUAT identity;
    identity.SetIdentity();
    body->Hold({0.0f, 0.0f, 0.0f}, identity, 1.0f);
    EXPECT_EQ(body->GetEmulatedTime(), gravNO_CHANGE);
    body->SetFlags(gravBODY_ZERO_FOUND);
    body->AddAction(lift);
    EXPECT_EQ(body->GetEmulatedTime(), gravNO_CHANGE);
}

// Impulse and force become speed and acceleration by dividing by the mass, which a mass of zero or
// nearly zero does not allow; then nothing is sent at all. With 50 the impulse of 100 gives a
// speed of 2 and the force of 50 an acceleration of 1.
TEST_F(gravBodyChar, AMassBelowTheEpsilonSuppressesTheSpeedAndAccelerationEvents)
{
    struct CASE {
        float mass;
        bool sent;
    };
    for (const CASE c : {CASE{50.0f, true}, CASE{1e-7f, false}, CASE{0.0f, false}}) {
        SCOPED_TRACE(c.mass);
        dsREF_PTR<MOVING_AI> ai = Ai();
        ai->mass = c.mass;
        ai->ApplyImpulse({0.0f, 100.0f, 0.0f});
        ai->ApplyForce({0.0f, 0.0f, 50.0f});
        // No SetGravity here, unlike in Ai(): a normal-gravity event could add a vector and shift
        // the indices checked below.
        dsREF_PTR<LIGHT_NET> remote(new LIGHT_NET(m_category.Get(), m_gravity, m_entity, m_fsm));
        remote->mass = c.mass;
        remote->ApplyImpulse({100.0f, 0.0f, 0.0f});
        remote->ApplyForce({0.0f, 0.0f, 50.0f});   // never an event
        const std::vector<std::string> expected =
            c.sent ? std::vector<std::string>{"phys__apply_speed+record", "phys__apply_accel+record",
                                              "phys__apply_speed+record", "ragdoll__start"}
                   : std::vector<std::string>{};
        EXPECT_EQ(Only({gravEV_APPLY_SPEED, gravEV_APPLY_ACCEL, gravEV_RAGDOLL_START}), expected);
        if (c.sent) {
            // In order: the AI's speed, the AI's acceleration, the remote player's speed. The
            // remote player's impulse also starts the ragdoll, but that event carries no vector,
            // and its force adds none.
            ASSERT_EQ(gHeard.vectors.size(), 3u);
            EXPECT_NEAR(gHeard.vectors[0].y, 2.0f, 1e-5f);   // the impulse over the mass
            EXPECT_NEAR(gHeard.vectors[1].z, 1.0f, 1e-5f);
            EXPECT_NEAR(gHeard.vectors[2].x, 2.0f, 1e-5f);
        }
        gHeard = HEARD{};
    }
}

TEST_F(gravBodyChar, PushesAndCollisionSwitchesReachTheStateMachineProperty)
{
    dsREF_PTR<MOVING_AI> body = Ai();
    m3dMATR identity;
    identity.SetIdentity();
    // A push without any strength is no push: neither the ragdoll start nor the notice may come
    // from it.
    body->Push({0.0f, 0.0f, 0.0f}, gravPUSH_RECORD{}, identity);
    EXPECT_TRUE(Only({gravEV_RAGDOLL_START, gravEV_PRE_PUSH}).empty());
    body->Push({0.0f, 50.0f, 0.0f}, gravPUSH_RECORD{}, identity);
    EXPECT_EQ(Only({gravEV_RAGDOLL_START, gravEV_PRE_PUSH}),
              (std::vector<std::string>{"ragdoll__start", "notice:gravity__pre_push"}));
    EXPECT_NEAR(body->GetRelaxTimer(), 1e-6f, 1e-9f);   // a pumped body relaxes next
    // Compared with the whole mask, so both bits have to be set; a test for a nonzero result would
    // pass with one of them.
    EXPECT_EQ(m_entity->GetInstance()->GetFlags() & 0x4800u, 0x4800u);

    gHeard = HEARD{};
    body->EnableCollision(false);
    body->EnableCollision(true);
    // The full list is compared, which also proves that each switch sends exactly two notices on
    // the AI, the state first and the hand-over second. The remote player below sends the first
    // one only.
    EXPECT_EQ(gHeard.names,
              (std::vector<std::string>{"notice:bfsm__enable_cdt=off", "notice:bfsm__switch_cdt_to_phys",
                                        "notice:bfsm__enable_cdt=on", "notice:bfsm__switch_cdt_to_phys"}));
    gHeard = HEARD{};
    dsREF_PTR<LIGHT_NET> remote(new LIGHT_NET(m_category.Get(), m_gravity, m_entity, m_fsm));
    remote->EnableCollision(true);
    EXPECT_EQ(gHeard.names, (std::vector<std::string>{"notice:bfsm__enable_cdt=on"}));
}

// The body listens for the machine's init on the property and answers with the gravity where its
// owner stands. There is no gravity domain in this fixture, so the answer is the world's own, W
// downwards.
TEST_F(gravBodyChar, TheStateMachinesInitHearsTheGravityAtTheOwnersPlace)
{
    dsREF_PTR<MOVING_AI> body = Ai();
    m_fsm->Notify(fsmPropInitId(), nullptr);
    EXPECT_EQ(gHeard.names, (std::vector<std::string>{"gravity__normal+record"}));
    ASSERT_EQ(gHeard.vectors.size(), 1u);
    EXPECT_NEAR(gHeard.vectors[0].y, -m_world, 1e-4f);

    // A body that went is no longer subscribed.
    body = dsREF_PTR<MOVING_AI>();
    gHeard = HEARD{};
    m_fsm->Notify(fsmPropInitId(), nullptr);
    EXPECT_TRUE(gHeard.names.empty());
}

// A source that takes no box.
class REFUSING_SOURCE final : public droGRAVITY_SOURCE {
public:
    // The answer is a plain switch, so one source can take the box in one call and refuse it in
    // the next.
    bool Accepts(const m3dOBOX&) const override { return accepts; }
    bool accepts = false;
};

TEST_F(gravBodyChar, APlayerInASourceThatDoesNotTakeItsBoxIsSentAlongTheSourcesDirection)
{
    dsREF_PTR<gravBODY_PLAYER> player(new gravBODY_PLAYER(m_category.Get(), m_gravity, m_entity, m_fsm));
    player->SetGravity({0.0f, -m_world, 0.0f});
    REFUSING_SOURCE source;
    source.direction = {1.0f, 0.0f, 0.0f};
    source.strength = m_world;
    gHeard = HEARD{};
    player->SetGravitySource(&source);
    EXPECT_EQ(player->GetCurrentSource(), &source);
    ASSERT_EQ(Only({gravEV_SET_SPEED}), (std::vector<std::string>{"phys__set_speed+record"}));
    // The speed sent is the source's direction itself, of length 1; the strength W does not scale
    // it.
    EXPECT_NEAR(gHeard.vectors.back().x, 1.0f, 1e-6f);

    // A source that takes it, and an AI in the refusing one: no speed.
    source.accepts = true;
    gHeard = HEARD{};
    player->SetGravitySource(&source);
    dsREF_PTR<MOVING_AI> ai = Ai();
    source.accepts = false;
    ai->SetGravitySource(&source);
    EXPECT_TRUE(Only({gravEV_SET_SPEED}).empty());
}

TEST_F(gravBodyChar, ARemotePlayerRunsItsDelayedPumpAndSteersToTheHeldTargetItWasSent)
{
    dsREF_PTR<LIGHT_NET> remote(new LIGHT_NET(m_category.Get(), m_gravity, m_entity, m_fsm));
    remote->SetGravity({0.0f, -m_world, 0.0f});
    // With no delay the stored pump is due at the first update. PumpDelayed itself only stores it,
    // so the gravity is read after Update, when 9.8 - 10 has stopped at zero.
    m_category->pumpStartDelayTime = 0.0f;
    ASSERT_TRUE(remote->PumpDelayed(-10.0f, {0.0f, 0.0f, 0.0f}, nullptr));
    remote->Update(0.1f);
    EXPECT_NEAR(remote->GetGravityMagnitude(), 0.0f, 1e-6f);
    EXPECT_FALSE(remote->HasDelayedPump());

    // Held, with the host's target in its active hold link: it steers.
    remote->Grab();
    gravSYNC_ENTRY* link = remote->GetHoldLink();
    ASSERT_NE(link, nullptr);
    m3dQUAT identity;
    identity.SetIdentity();
    // The target is 3 above the character's place at (0, 0, 2) and equal to it in x and z, so a
    // correct steering speed points up. Storing a target does not make the link active; until
    // SetActive the update ignores it.
    link->SetHoldTarget({0.0f, 3.0f, 2.0f}, identity, 1.0f);
    gHeard = HEARD{};
    remote->Update(0.1f);
    EXPECT_TRUE(Only({gravEV_SET_SPEED}).empty());   // the link is not active
    link->SetActive(true);
    remote->Update(0.1f);
    ASSERT_EQ(Only({gravEV_SET_SPEED}).size(), 1u);
    EXPECT_GT(gHeard.vectors.front().y, 0.0f);   // up towards the target
}

TEST_F(gravBodyChar, TheRelaxCountdownResetsANotHeldCharacter)
{
    dsREF_PTR<MOVING_AI> body = Ai();
    ASSERT_TRUE(body->Pump(10.0f, {0.0f, 0.0f, 0.0f}, nullptr));
    body->SetRelaxTimer(0.5f);
    body->Grab();
    // One second is more than the 0.5 s left, so the countdown would have run out here if a held
    // body counted at all.
    body->UpdatePump(1.0f, true);
    EXPECT_NEAR(body->GetRelaxTimer(), 0.5f, 1e-6f);   // held: nothing
    body->ReleaseHold();
    body->UpdatePump(0.25f, false);   // on any machine
    EXPECT_NEAR(body->GetRelaxTimer(), 0.25f, 1e-6f);
    // 0.5 - 0.25 - 0.25 reaches zero: the gravity returns to W and the mark of a high pump goes
    // with it.
    body->UpdatePump(0.25f, false);
    EXPECT_NEAR(body->GetGravityMagnitude(), m_world, 1e-4f);
    EXPECT_EQ(body->GetFlags() & gravBODY_PUMPED_HIGH, 0);
}

TEST_F(gravBodyChar, AnActiveRagdollTakesTheGravityAsAFactorAndAForcePerBone)
{
    physKIT_WORLD world{m3dV{-100.0f, -100.0f, -100.0f}, m3dV{100.0f, 100.0f, 100.0f}};
    physRAGDOLL_LIBRARY library;
    std::vector<uint8_t> bytes;
    // The template is written to bytes and loaded back, so the ragdoll comes from the library as
    // one from an asset would, with real bodies in the world above.
    physWriteAsset(phystest::Template(phystest::kFiveBones), bytes);
    std::unique_ptr<physRAGDOLL_TEMPLATE> tpl = library.LoadTemplate("", bytes.data(), int32_t(bytes.size()));
    ASSERT_NE(tpl, nullptr);
    objINSTANCE* instance = m_entity->GetInstance();
    std::unique_ptr<physRAGDOLL> ragdoll = library.CreateInstance(instance, tpl.get(), &world);
    ASSERT_NE(ragdoll, nullptr);
    physSetRagdoll(instance, ragdoll.get());
    ASSERT_TRUE(ragdoll->IsActive());

    dsREF_PTR<MOVING_AI> ai = Ai();
    dsREF_PTR<gravBODY_CHAR> owned(new gravBODY_CHAR(m_category.Get(), m_gravity, m_entity));
    gravBODY_CHAR& body = *owned;
    body.SetRelaxTimer(1.0f);   // a pump running: the gravity is applied, not looked up
    body.AttachRagdoll();
    ASSERT_EQ(body.GetActiveRagdoll(), ragdoll.get());
    EXPECT_FLOAT_EQ(body.GetMass(), ragdoll->GetTotalMass());

    // The world's own gravity can be scaled per bone but not turned, so the rest has to come as a
    // force. At 2 W downwards the world gives W and the force adds W. Sideways the force is the
    // whole W with nothing along y, so the world's share must be off.
    struct CASE {
        m3dV gravity;   // in units of W
        m3dV force;     // per unit of a bone's mass, in units of W
    };
    const CASE cases[] = {
        {{0.0f, -1.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
        {{0.0f, -2.0f, 0.0f}, {0.0f, -1.0f, 0.0f}},
        {{1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
        {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(int(&c - cases));
        body.SetGravity(c.gravity * m_world);
        for (int32_t bone = 0; bone < ragdoll->GetBoneCount(); ++bone) {
            const physBODY_LINK* link = ragdoll->GetBoneLink(bone);
            ASSERT_NE(link, nullptr);
            if (c.force.LengthSq() == 0.0f) {
                EXPECT_EQ(link->CountForces(), 0);
                continue;
            }
            // Still one force after several changes of gravity: each SetGravity replaces the
            // body's earlier force on the bone instead of adding another.
            ASSERT_EQ(link->CountForces(), 1);
            // Scaled by the bone's own mass, so heavy and light bones get the same acceleration
            // and the ragdoll is not pulled apart.
            const m3dV expected = c.force * (m_world * ragdoll->GetBoneMass(bone));
            EXPECT_NEAR(link->GetForce(0).x, expected.x, 1e-3f);
            EXPECT_NEAR(link->GetForce(0).y, expected.y, 1e-3f);
        }
    }

    // Collision switches the bones' object-touching bit.
    body.EnableCollision(false);
    EXPECT_EQ(ragdoll->GetFlags() & physRAGDOLL_TOUCHES_OBJECTS, 0);
    body.EnableCollision(true);
    EXPECT_NE(ragdoll->GetFlags() & physRAGDOLL_TOUCHES_OBJECTS, 0);

    // In ragdoll an AI is not turned upright by a hold.
    ai->AttachRagdoll();
    gHeard = HEARD{};
    m3dQUAT identity;
    identity.SetIdentity();
    m3dMATR root;
    ragdoll->GetBoneTransform(0, root);
    // The target is placed half a unit above where the root bone is now, near enough to count as
    // reached.
    ai->Hold({root.m[3][0], root.m[3][1] + 0.5f, root.m[3][2]}, identity, 1.0f);
    EXPECT_TRUE(Only({gravEV_ORIENT_UP, gravEV_SET_SPEED}).empty());
    EXPECT_NE(ai->GetFlags() & gravBODY_TARGET_REACHED, 0);   // the root is within 1

    // The instance is told first, so that it never points to a destroyed ragdoll. The body needs
    // no call of its own: it answers null from then on.
    physSetRagdoll(instance, nullptr);
    ragdoll.reset();
    EXPECT_EQ(body.GetActiveRagdoll(), nullptr);   // a ragdoll that went is gone
}

// A character inside a zero-gravity domain (no direction entity) with the
// gravity manager.
class gravBodyCharDomain : public gravBodyChar {
protected:
    // The plain domain system has to live before the gravity domain is registered, and the class
    // has to exist before a node is given to it. The gravity manager comes last and is released
    // first.
    void SetUp() override
    {
        gravBodyChar::SetUp();
        gsSetLevelStateBits(~0u, false);
        gsDOMAIN_SYS* plain =
            gsDomainRegisterWithSystem("domain", "iactor", "domain", gsDomainKindFactories<gsDOMAIN_DESC, gsDOMAIN>());
        ASSERT_NE(plain, nullptr);
        ASSERT_TRUE(plain->Start());
        ASSERT_TRUE(droRegisterGravityDomain());
        Derive("t_grav", "dom_gravity", "DOMAIN {\n height = 2\n}\n");
        m_node = dom_test::SquareNode("dom1", -1.0f, false, -2.0f);
        droGetGravityDomainSystem()->AddDomain("t_grav", m_node.get());
        ASSERT_NE(droGetGravityDomainSystem()->FindDomain("dom1"), nullptr);
        ASSERT_TRUE(droRegisterGravity());
    }
    void TearDown() override
    {
        droReleaseGravity();
        droReleaseGravityDomains();
        // The system was given the node as a bare pointer, so the node may go only after the
        // domains have been released.
        m_node.reset();
        gravBodyChar::TearDown();
    }
    std::unique_ptr<m3dOBJECT> m_node;
};

TEST_F(gravBodyCharDomain, ARemotePlayerNeverChangesItsSourceOnItsOwn)
{
    droGRAVITY_SOURCE* domain = droGetGravityDomainSystem()->FindSourceAtPoint({0.0f, 0.0f, 2.0f});
    ASSERT_NE(domain, nullptr);
    // If the character stood in the default source, the checks below would pass without showing
    // anything. The AI serves as the counterpart: one update is enough for it to take the domain,
    // while the remote player keeps the default over five.
    ASSERT_NE(domain, droGetDefaultGravitySource());

    dsREF_PTR<MOVING_AI> ai = Ai();
    ai->Update(0.1f);
    EXPECT_EQ(ai->GetCurrentSource(), domain);

    dsREF_PTR<LIGHT_NET> remote(new LIGHT_NET(m_category.Get(), m_gravity, m_entity, m_fsm));
    remote->SetGravity({0.0f, -m_world, 0.0f});
    for (int frame = 0; frame < 5; ++frame)
        remote->Update(0.1f);
    EXPECT_EQ(remote->GetCurrentSource(), droGetDefaultGravitySource());
    EXPECT_NEAR(remote->GetGravityMagnitude(), m_world, 1e-4f);
    // The host's message sets it.
    remote->SetGravitySource(domain);
    EXPECT_EQ(remote->GetCurrentSource(), domain);
    // Nor when its ragdoll starts: the host's source stays.
    osSetThreadIndex(0);
    remote->SetGravitySource(droGetDefaultGravitySource());
    RECORDING_RAGDOLL ragdoll(m_entity->GetInstance());
    remote->Update(0.1f);
    ASSERT_EQ(remote->GetActiveRagdoll(), &ragdoll);
    EXPECT_EQ(remote->GetCurrentSource(), droGetDefaultGravitySource());
    physSetRagdoll(m_entity->GetInstance(), nullptr);
}

TEST_F(gravBodyCharDomain, AStateMachineStartingInZeroGravityHearsZeroWithoutARecord)
{
    // The body's own gravity does not matter: the place's does.
    dsREF_PTR<MOVING_AI> body = Ai();
    // Twice W would be high gravity. The machine still hears zero, and by the bare name without
    // "+record", since a place without gravity has no vector to send.
    body->SetGravity({0.0f, -2.0f * m_world, 0.0f});
    gHeard = HEARD{};
    m_fsm->Notify(fsmPropInitId(), nullptr);
    EXPECT_EQ(Only({gravEV_GRAVITY_ZERO, gravEV_GRAVITY_NORMAL, gravEV_GRAVITY_HIGH}),
              (std::vector<std::string>{"gravity__zero"}));
}

TEST_F(gravBodyChar, ARagdollsHalvesShareImpulsesEquallyAndForcesByTheirMass)
{
    osSetThreadIndex(0);
    RECORDING_RAGDOLL ragdoll(m_entity->GetInstance());
    dsREF_PTR<gravBODY_CHAR> body(new gravBODY_CHAR(m_category.Get(), m_gravity, m_entity));
    body->SetRelaxTimer(1.0f);
    body->AttachRagdoll();
    ASSERT_EQ(body->GetActiveRagdoll(), &ragdoll);
    // Bone 1 with 2 and 3 below it is the upper half (mass 2 + 3 + 4), the
    // root and bone 4 the lower (1 + 5).
    EXPECT_FLOAT_EQ(ragdoll.GetHalfMass(0), 6.0f);
    EXPECT_FLOAT_EQ(ragdoll.GetHalfMass(1), 9.0f);

    // Impulses and forces are not passed to the ragdoll at once but wait as operations. This runs
    // them through one step of 0.1 s; before it the recorded lists would be empty.
    auto flush = [&] {
        m_physics.PostStep(0.0f);
        physOP_REGISTRY& ops = m_physics.GetOperations();
        ops.PromoteSteps();
        ops.SubstepPass(0.1f);
        ops.EndOfStepPass();
    };
    // The impulse of 10 is split evenly, 5 for each half. The force of 30 goes by mass: 30 * 6 /
    // 15 = 12 to the root and 30 * 9 / 15 = 18 to bone 1, each taking the share of its whole half.
    body->ApplyImpulse({0.0f, 10.0f, 0.0f});
    body->ApplyForce({0.0f, 0.0f, 30.0f});
    flush();
    ASSERT_EQ(ragdoll.impulses.size(), 2u);
    EXPECT_EQ(ragdoll.impulses[0].bone, 0);
    EXPECT_EQ(ragdoll.impulses[1].bone, 1);
    for (const RECORDING_RAGDOLL::AT_BONE& at : ragdoll.impulses)
        EXPECT_NEAR(at.v.y, 5.0f, 1e-5f);
    ASSERT_EQ(ragdoll.forces.size(), 2u);
    EXPECT_EQ(ragdoll.forces[0].bone, 0);
    EXPECT_NEAR(ragdoll.forces[0].v.z, 30.0f * 6.0f / 15.0f, 1e-4f);
    EXPECT_EQ(ragdoll.forces[1].bone, 1);
    EXPECT_NEAR(ragdoll.forces[1].v.z, 30.0f * 9.0f / 15.0f, 1e-4f);

    // A ragdoll of one bone has no second half: its root takes all.
    ragdoll.bones = 1;
    ragdoll.impulses.clear();
    ragdoll.forces.clear();
    body->ApplyImpulse({0.0f, 10.0f, 0.0f});
    body->ApplyForce({0.0f, 0.0f, 30.0f});
    flush();
    ASSERT_EQ(ragdoll.impulses.size(), 1u);
    EXPECT_EQ(ragdoll.impulses[0].bone, 0);
    EXPECT_NEAR(ragdoll.impulses[0].v.y, 10.0f, 1e-5f);
    ASSERT_EQ(ragdoll.forces.size(), 1u);
    // The divisor is still the total mass of 15, so the force is 2 and not the full 30, while the
    // impulse is passed on whole.
    EXPECT_NEAR(ragdoll.forces[0].v.z, 30.0f * 1.0f / 15.0f, 1e-4f) << "its share of the mass";
    osSetThreadIndex(-1);
}

TEST_F(gravBodyChar, ARagdollsJointsLoosenInZeroGravityAndItsMarkerAndWindowFollowTheHoldAndThePush)
{
    osSetThreadIndex(0);
    RECORDING_RAGDOLL ragdoll(m_entity->GetInstance());
    dsREF_PTR<gravBODY_CHAR> body(new gravBODY_CHAR(m_category.Get(), m_gravity, m_entity));
    body->SetRelaxTimer(1.0f);
    body->AttachRagdoll();
    ASSERT_EQ(body->GetActiveRagdoll(), &ragdoll);
    struct CASE {
        m3dV gravity;
        float friction;
    };
    // The last case marks the edge of zero: even a gravity of 1e-5 counts as some gravity and
    // keeps the joints at the stiffer value.
    const CASE cases[] = {{{0.0f, 0.0f, 0.0f}, 0.5f}, {{0.0f, -m_world, 0.0f}, 2.0f}, {{0.0f, 1e-5f, 0.0f}, 2.0f}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(int(&c - cases));
        ragdoll.friction.clear();
        body->SetGravity(c.gravity);
        // The friction reaches the ragdoll only when the waiting operations run, so without this
        // step the list would be empty.
        m_physics.PostStep(0.0f);
        ASSERT_FALSE(ragdoll.friction.empty());
        EXPECT_FLOAT_EQ(ragdoll.friction.back(), c.friction);
    }

    EXPECT_EQ(ragdoll.GetHeldMarker(), 1);
    body->Grab();
    EXPECT_EQ(ragdoll.GetHeldMarker(), -1);
    body->Update(0.1f);
    EXPECT_EQ(ragdoll.GetHeldMarker(), -1) << "held stays held";
    body->ReleaseHold();
    EXPECT_EQ(ragdoll.GetHeldMarker(), 1);
    // Unlike Grab and ReleaseHold, which move the marker at once, a flag set from outside shows on
    // it only after the next update.
    body->SetFlags(gravBODY_PUSHED_BY_USE);
    body->Update(0.1f);
    EXPECT_EQ(ragdoll.GetHeldMarker(), -1) << "a use push counts as held";
    body->ClearFlags(gravBODY_PUSHED_BY_USE);
    body->Update(0.1f);
    EXPECT_EQ(ragdoll.GetHeldMarker(), 1);

    // A push opens the ragdoll's collision window; the body's updates close
    // it after 10 s.
    ASSERT_FALSE(ragdoll.IsCollisionWindowOpen());
    m3dMATR orientation;
    orientation.SetIdentity();
    body->Push({0.0f, 0.0f, 50.0f}, gravPUSH_RECORD{}, orientation);
    EXPECT_TRUE(ragdoll.IsCollisionWindowOpen());
    // 99 frames of 0.1 s make 9.9 s, just short of the limit. The next one is 0.2 s long, to 10.1
    // s, so rounding in the sum cannot decide the result.
    for (int i = 0; i < 99; ++i)
        body->Update(0.1f);
    EXPECT_TRUE(ragdoll.IsCollisionWindowOpen());
    body->Update(0.2f);
    EXPECT_FALSE(ragdoll.IsCollisionWindowOpen());
    m_physics.PostStep(0.0f);
    osSetThreadIndex(-1);
}

TEST_F(gravBodyChar, AHeldRagdollIsSteeredToTheTargetInThePhysicsStep)
{
    osSetThreadIndex(0);
    RECORDING_RAGDOLL ragdoll(m_entity->GetInstance());
    dsREF_PTR<gravBODY_CHAR> body(new gravBODY_CHAR(m_category.Get(), m_gravity, m_entity));
    body->SetRelaxTimer(1.0f);
    body->AttachRagdoll();
    ASSERT_EQ(body->GetActiveRagdoll(), &ragdoll);
    body->Grab();
    m3dQUAT identity;
    identity.SetIdentity();
    // Far away from the character at (0, 0, 2), so the hold cannot count as reached. The call only
    // prepares the steering; the bones are driven in the substep below.
    body->Hold({20.0f, 0.0f, 0.0f}, identity, 1.0f);
    EXPECT_TRUE(ragdoll.drives.empty()) << "not before the step";
    physOP_REGISTRY& ops = m_physics.GetOperations();
    ops.PromoteSteps();
    ops.SubstepPass(0.1f);
    ops.EndOfStepPass();
    ASSERT_EQ(ragdoll.drives.size(), 5u) << "far from the target every bone is driven";
    for (const RECORDING_RAGDOLL::AT_BONE& at : ragdoll.drives)
        EXPECT_NEAR(at.v.x, 20.0f, 1e-4f);
    EXPECT_EQ(body->GetFlags() & gravBODY_TARGET_REACHED, 0);
    m_physics.PostStep(0.0f);
    osSetThreadIndex(-1);
}

TEST_F(gravBodyChar, TheRequestOfAPumpIsKeptOnTheActiveRagdoll)
{
    dsREF_PTR<gravBODY_CHAR> body(new gravBODY_CHAR(m_category.Get(), m_gravity, m_entity));
    body->SetGravity({0.0f, -2.0f * m_world, 0.0f});
    body->SetRelaxTimer(1.0f);
    body->UpdatePump(0.1f, true);
    EXPECT_EQ(body->GetPumpRequest(), gravREQUEST_HIGH) << "without a ragdoll the body's own";
    // GetPumpRequest returns a reference to wherever the request is kept at that moment. Clearing
    // the body's own byte now lets the last check tell it from the ragdoll's, which is set to high
    // in between.
    body->GetPumpRequest() = 0;

    auto ragdoll = std::make_unique<RECORDING_RAGDOLL>(m_entity->GetInstance());
    body->AttachRagdoll();
    ASSERT_EQ(body->GetActiveRagdoll(), ragdoll.get());
    body->UpdatePump(0.1f, true);
    EXPECT_EQ(ragdoll->GetPumpRequest(), gravREQUEST_HIGH);
    ragdoll.reset();
    EXPECT_EQ(body->GetPumpRequest(), 0) << "the ragdoll went with its request";
}

TEST_F(gravBodyChar, AnActiveRagdollsBonesCarryBothActionListsApart)
{
    physKIT_WORLD world{m3dV{-100.0f, -100.0f, -100.0f}, m3dV{100.0f, 100.0f, 100.0f}};
    physRAGDOLL_LIBRARY library;
    std::vector<uint8_t> bytes;
    physWriteAsset(phystest::Template(phystest::kFiveBones), bytes);
    std::unique_ptr<physRAGDOLL_TEMPLATE> tpl = library.LoadTemplate("", bytes.data(), int32_t(bytes.size()));
    ASSERT_NE(tpl, nullptr);
    objINSTANCE* instance = m_entity->GetInstance();
    dsREF_PTR<gravBODY_CHAR> body(new gravBODY_CHAR(m_category.Get(), m_gravity, m_entity));
    gravACTION lift;
    lift.kind = gravACTION_LIFT;
    lift.duration = 2.0f;
    lift.value = 100.0f;
    lift.vector = {0.0f, 3.0f, 0.0f};
    std::vector<gravACTION> spin(2);
    spin[0].kind = gravACTION_SPIN_MOTOR;
    spin[0].duration = gravENDLESS;
    spin[0].value = 1.0f;
    spin[0].vector = {0.0f, 1.0f, 0.0f};
    spin[1].kind = gravACTION_SPIN_ANGLE;
    spin[1].duration = gravENDLESS;
    spin[1].value = 3.1415927f;
    std::unique_ptr<physRAGDOLL> ragdoll = library.CreateInstance(instance, tpl.get(), &world);
    ASSERT_NE(ragdoll, nullptr);
    physSetRagdoll(instance, ragdoll.get());
    // Reads the goals from each bone's link rather than from the body, so it also works while the
    // body has no active ragdoll. Lifts are linear goals and spins angular ones, and every bone
    // must carry the same number.
    auto counts = [&ragdoll](int32_t linear, int32_t angular) {
        for (int32_t bone = 0; bone < ragdoll->GetBoneCount(); ++bone) {
            SCOPED_TRACE(bone);
            const physBODY_LINK* link = ragdoll->GetBoneLink(bone);
            ASSERT_NE(link, nullptr);
            EXPECT_EQ(link->CountLinearGoals(), linear);
            EXPECT_EQ(link->CountAngularGoals(), angular);
        }
    };
    // Asleep, the ragdoll is not active: every bone's body sleeps.
    auto sleep = [&ragdoll] {
        for (int32_t bone = 0; bone < ragdoll->GetBoneCount(); ++bone)
            ragdoll->GetKitBody(bone)->forceActivationState(ISLAND_SLEEPING);
        ASSERT_FALSE(ragdoll->IsActive());
    };

    // Without an active ragdoll the main actions go nowhere: neither on the
    // sleeping ragdoll's bones nor into the emulated action.
    sleep();
    body->AttachRagdoll();
    EXPECT_EQ(body->GetActiveRagdoll(), nullptr);
    body->AddMainActions(spin);
    EXPECT_EQ(body->GetEmulatedTime(), gravNO_CHANGE);
    // Waking it shows that the main actions were dropped and not put aside for later.
    ragdoll->SetActive(true);
    counts(0, 0);

    body->SetRelaxTimer(1.0f);
    body->AttachRagdoll();
    ASSERT_EQ(body->GetActiveRagdoll(), ragdoll.get());
    body->AddMainActions(spin);
    body->AddAction(lift);
    // One lift and two spins on each bone: a ragdoll has no main body, so here the main actions go
    // to all of them. The clears that follow each empty their own list and leave the other.
    counts(1, 2);
    EXPECT_EQ(body->GetEmulatedTime(), gravNO_CHANGE);   // the lift is the bones', not emulated
    body->ClearActions();
    counts(0, 2);
    body->AddAction(lift);
    body->ClearMainActions();
    counts(1, 0);
    body->ClearActions();
    counts(0, 0);

    // A ragdoll that falls asleep with both lists on its bones is dropped
    // with them: woken again it spins and lifts no more.
    body->AddMainActions(spin);
    body->AddAction(lift);
    counts(1, 2);
    sleep();
    body->AttachRagdoll();   // as each update does first
    EXPECT_EQ(body->GetActiveRagdoll(), nullptr);
    counts(0, 0);
    ragdoll->SetActive(true);
    body->AttachRagdoll();
    ASSERT_EQ(body->GetActiveRagdoll(), ragdoll.get());
    counts(0, 0);

    physSetRagdoll(instance, nullptr);
    ragdoll.reset();
    EXPECT_EQ(body->GetActiveRagdoll(), nullptr);
}

TEST_F(gravBodyChar, ALocalPlayersCameraTurnsToTheUpOfEachNormalOrHighGravity)
{
    ASSERT_TRUE(plrRegisterCamera());
    BRAND_ENTRY* entry = propGetBrand()->FindDesc("plr_camera");
    ASSERT_NE(entry, nullptr);
    // The prototype, which serves as the description below, is read from the entry after its tree
    // has been parsed.
    propGetBrand()->ParseDescTree(entry);
    auto* camera = dynamic_cast<plrCAMERA*>(propCreateObject(entry));
    ASSERT_NE(camera, nullptr);
    camera->SetDesc(dynamic_cast<propDESC*>(entry->prototype.Get()));
    camera->Attach(m_entity, propCREATE_CONTEXT{});
    // The camera has to be in the container before the player's body is made, since the body has
    // found it by the end of its construction.
    m_entity->GetContainer()->AppendPlain(camera);

    const int32_t handlers = m_gravity->GetHandlerMap().GetCount();
    dsREF_PTR<gravBODY_PLAYER> player(new gravBODY_PLAYER(m_category.Get(), m_gravity, m_entity, m_fsm));
    ASSERT_EQ(player->GetCamera(), camera);
    EXPECT_EQ(m_gravity->GetHandlerMap().GetCount(), handlers + 2);
    EXPECT_EQ(camera->GetAimPauseTimer(), 0.0f);
    struct CASE {
        m3dV gravity;   // in units of W
        m3dV up;        // the camera's up afterwards
    };
    // The up is the opposite of the gravity's direction at length 1: (0, 0, 1.5) gives (0, 0, -1).
    // The cases run in order on one camera, and the zero case expects the up left by the sideways
    // one before it.
    const CASE cases[] = {
        {{0.0f, -2.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},   // high
        {{1.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}},   // normal, sideways
        {{0.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}},   // zero: the camera keeps its up
        {{0.0f, 0.0f, 1.5f}, {0.0f, 0.0f, -1.0f}},   // high, along z
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(int(&c - cases));
        player->SetGravity(c.gravity * m_world);
        EXPECT_NEAR(camera->GetTargetUp().x, c.up.x, 1e-5f);
        EXPECT_NEAR(camera->GetTargetUp().y, c.up.y, 1e-5f);
        EXPECT_NEAR(camera->GetTargetUp().z, c.up.z, 1e-5f);
        EXPECT_NEAR(camera->GetStoredUp().y, c.up.y, 1e-5f);
        EXPECT_EQ(camera->GetUpSpeed(), plrCAMERA::GRAVITY_UP_SPEED);
        EXPECT_EQ(camera->GetAimPauseTimer(), plrCAMERA::GRAVITY_AIM_PAUSE);
    }
    // A record too short to give an up, and none, change nothing.
    gravEVENT_PARAM tiny;
    // At a length of 1e-7 no direction can be taken from the vector, so the up of the last case
    // has to remain.
    tiny.gravity = {1e-7f, 0.0f, 0.0f};
    camera->OnGravityChange(&tiny);
    camera->OnGravityChange(nullptr);
    EXPECT_NEAR(camera->GetTargetUp().z, -1.0f, 1e-5f);

    // The body goes: the property's map forgets it.
    player = dsREF_PTR<gravBODY_PLAYER>();
    // Back at the count taken before the body was made, so both handlers it had added are gone.
    EXPECT_EQ(m_gravity->GetHandlerMap().GetCount(), handlers);
}

}   // namespace
