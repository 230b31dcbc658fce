// Gravity bodies: sources, pumps and their relax timers, the float-away
// lift, the zero-gravity spin, holding and steering, on a body that records
// what it asks of its physics bodies.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/actor/ia_actor.h"
#include "engine/ds/ds_ptr_multimap.h"
#include "engine/mp/mp_update_object.h"
#include "engine/physkit/phys_system.h"
#include "game/gravity/dro_gravity_mng.h"
#include "game/gravity/dro_gravity_zone.h"
#include "game/gravity/dro_phys_system.h"
#include "game/gravity/dro_prop_gravity_mp.h"
#include "game/gravity/grav_body_phys.h"
#include "game/gravity/grav_sync_entry.h"

namespace {

// Drives a gravity body through its public calls and reads back what it asked for, because the
// subclass under test answers physics queries from plain fields and logs requests in vectors. The
// fixture starts the physics kit and world, gives the body world-strength gravity, and listens on
// the shared handler map, so performed pumps land in `m_pumps`. Nothing advances by itself: time
// passes only through the steps a test hands to `Update` and `UpdatePump`. Expected strengths are
// mostly relative to the world strength read at set-up.
constexpr int32_t kSeed = 7;

// A gravity body over a recording physics fake: one point body at
// `position` with `velocity` and `mass`.
class RECORDING_BODY final : public gravBODY_PHYS {
public:
    using gravBODY_PHYS::gravBODY_PHYS;

    void GetPosition(m3dV& out) const override { out = position; }
    float GetMass() const override { return mass; }
    void GetLinearVelocity(m3dV& out) const override { out = velocity; }
    // Logged only: `velocity` stays as the test set it, so a request never feeds back into the
    // next query.
    void SetLinearVelocity(const m3dV& v) override { linearVelocities.push_back(v); }
    void SetAngularVelocity(const m3dV& v) override { angularVelocities.push_back(v); }
    void ApplyForce(const m3dV& force) override { forces.push_back(force); }
    void EnableCollision(bool enable) override { collision = enable; }
    void AddMainActions(const std::vector<gravACTION>& list) override
    {
        mainActions.insert(mainActions.end(), list.begin(), list.end());
    }
    // The two action lists are really emptied, so they show what is in force now, while forces,
    // velocities and dampings pile up as a history.
    void ClearMainActions() override { mainActions.clear(); }
    void AddAction(const gravACTION& action) override { actions.push_back(action); }
    void ClearActions() override { actions.clear(); }
    // Packed into a vector to reuse the type: x is linear damping, y is angular, z is unused.
    void SetDamping(float linear, float angular) override { dampings.push_back({linear, angular, 0.0f}); }
    int32_t GetSeed() const override { return kSeed; }

    m3dV position = {0.0f, 0.0f, 0.0f};
    m3dV velocity = {0.0f, 0.0f, 0.0f};
    float mass = 1.0f;
    bool collision = true;
    std::vector<m3dV> linearVelocities;
    std::vector<m3dV> angularVelocities;
    std::vector<m3dV> forces;
    std::vector<gravACTION> mainActions;
    std::vector<gravACTION> actions;
    std::vector<m3dV> dampings;
};

// The state before `target` under the engine generator's step, so that the
// next draw reads `target`.
uint32_t StateBefore(uint32_t target)
{
    // An odd number is its own inverse mod 8, so the start value has 3 correct low bits. Each
    // round doubles them: 6, 12, 24, 48, which passes 32 by the fourth round. Unsigned wrap-around
    // supplies the mod 2^32.
    uint32_t inverse = 214013u;   // odd: Newton's iteration gives its inverse mod 2^32
    for (int i = 0; i < 5; ++i)
        inverse *= 2u - 214013u * inverse;
    // Undoes state * 214013 + 2531011 in reverse order: the addend comes off first, then the
    // multiplier is cancelled.
    return (target - 2531011u) * inverse;
}

class gravBodyPhys : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_physics.InitKit();
        m_physics.CreateWorld(nullptr);
        m_world = droWorldGravityStrength();
        ASSERT_GT(m_world, 1.0f);
        // With no range the random part of the relax time vanishes, so tests can compare timers
        // exactly. The test of the seeded term sets its own range.
        m_category->pumpRelaxTimeRandRange = 0.0f;
        // A new body's strength is `gravNOT_SET`, so the tests need this to start from a known
        // strength.
        m_body->SetGravity({0.0f, -m_world, 0.0f});
        m_map.Subscribe(gravEventKey(gravEV_PUMP_PERFORM), &HearPump, this);
    }
    void TearDown() override
    {
        // A test may have installed a generator that lives on its own stack. That object is gone
        // by now, so the pointer must be cleared before another test draws.
        gravSetRandom(nullptr);
        m_physics.DestroyWorld();
        m_physics.ShutdownKit();
    }

    static void HearPump(void* context, void* data)
    {
        // Stores a copy, so the record stays valid after the announcement returns.
        static_cast<gravBodyPhys*>(context)->m_pumps.push_back(*static_cast<gravPUMP_PERFORM_PARAM*>(data));
    }
    static void RefuseHigh(void* context, void* data)
    {
        (void)context;
        // The answer goes back through the asker's own parameter; the handler has no return value.
        static_cast<gravQUESTION_PARAM*>(data)->answer = false;
    }

    // The caller owns the zone and deletes it by hand, which lets a test end a source while a body
    // still refers to it.
    static droGRAVITY_ZONE* MakeZone(const m3dV& direction, float strength)
    {
        droGRAVITY_ZONE_PARAMS params;
        params.direction = direction;
        params.strength = strength;
        return new droGRAVITY_ZONE(params);
    }

    droPHYS_SYSTEM m_physics;
    float m_world = 0.0f;
    // Declared before `m_body`, which is built with its address: members are destroyed in reverse
    // order, so the map outlives the body.
    dsPTR_MULTIMAP m_map;
    dsREF_PTR<droPHYS_CATEGORY> m_category{new droPHYS_CATEGORY()};
    dsREF_PTR<RECORDING_BODY> m_body{new RECORDING_BODY(m_category.Get(), &m_map)};
    std::vector<gravPUMP_PERFORM_PARAM> m_pumps;
};

TEST_F(gravBodyPhys, PumpsBeyondTheRangeAreRefused)
{
    struct CASE {
        float gravity;
        float amount;
        bool performed;
        float after;
    };
    const float w = droWorldGravityStrength();
    // The amount is added to the current strength and the result stops at zero. With a strength of
    // 9.8, -10 gives 0 rather than -0.2, -3 gives 6.8 and +10 gives 19.8.
    const CASE cases[] = {
        {1.5f * w, 10.0f, false, 1.5f * w},   // already high
        {0.0f, -10.0f, false, 0.0f},          // already zero
        {w, -10.0f, true, 0.0f},              // lowered, not below zero
        {w, -3.0f, true, w - 3.0f},
        {w, 10.0f, true, w + 10.0f},
    };
    for (const CASE& c : cases) {
        // A fresh body for each case, so flags and timers from one pump can't affect the next. All
        // share `m_map`, so their pumps reach the same list.
        dsREF_PTR<RECORDING_BODY> body{new RECORDING_BODY(m_category.Get(), &m_map)};
        body->SetGravity({0.0f, -c.gravity, 0.0f});
        EXPECT_EQ(body->Pump(c.amount, {0.0f, 0.0f, 0.0f}, nullptr), c.performed) << c.gravity << " " << c.amount;
        EXPECT_NEAR(body->GetGravityMagnitude(), c.after, 1e-4f);
    }
    // Only performed pumps are announced, in table order: index 0 is the -10 case, 1 the -3 case
    // and 2 the +10 case.
    ASSERT_EQ(m_pumps.size(), 3u);
    EXPECT_TRUE(m_pumps[0].low);
    EXPECT_FALSE(m_pumps[0].claim);
    EXPECT_FALSE(m_pumps[2].low);
}

TEST_F(gravBodyPhys, NoPumpAfterAZeroGravityLookupNorRelaxWhileHeld)
{
    m_body->SetFlags(gravBODY_ZERO_FOUND);
    EXPECT_FALSE(m_body->Pump(-3.0f, {0.0f, 0.0f, 0.0f}, nullptr));
    m_body->ClearFlags(gravBODY_ZERO_FOUND);
    ASSERT_TRUE(m_body->Pump(-3.0f, {0.0f, 0.0f, 0.0f}, nullptr));
    const float relax = m_body->GetRelaxTimer();
    m_body->Grab();
    // A full second passes while the body is held, yet the timer must not move; the same step
    // after the release takes off exactly 1.
    m_body->UpdatePump(1.0f, true);
    EXPECT_FLOAT_EQ(m_body->GetRelaxTimer(), relax);
    m_body->ReleaseHold();
    m_body->UpdatePump(1.0f, true);
    EXPECT_FLOAT_EQ(m_body->GetRelaxTimer(), relax - 1.0f);
}

TEST_F(gravBodyPhys, AnInstantCategoryPumpsToZeroOrAboveTheWorld)
{
    // For an instant category the sign of the amount picks the goal and the current strength
    // doesn't count: -1 from 5 gives 0, not 4, and +2 from 5 gives world strength plus 2, not 7.
    m_category->isPumpInstant = true;
    m_body->SetGravity({0.0f, -5.0f, 0.0f});
    EXPECT_TRUE(m_body->Pump(-1.0f, {0.0f, 0.0f, 0.0f}, nullptr));
    EXPECT_NEAR(m_body->GetGravityMagnitude(), 0.0f, 1e-6f);
    dsREF_PTR<RECORDING_BODY> other{new RECORDING_BODY(m_category.Get(), &m_map)};
    other->SetGravity({0.0f, -5.0f, 0.0f});
    EXPECT_TRUE(other->Pump(2.0f, {0.0f, 0.0f, 0.0f}, nullptr));
    EXPECT_NEAR(other->GetGravityMagnitude(), m_world + 2.0f, 1e-4f);
}

TEST_F(gravBodyPhys, ADelayedLowPumpRelaxesAfterTheRelaxTimeLessTheDelay)
{
    m_category->pumpRelaxTimeLograv = 3.0f;
    m_category->pumpStartDelayTime = 1.0f;
    m_category->pumpEndDelayTime = 0.0f;
    // The delay draw reads the top state: exactly the start delay, 1.
    m3dRAND rand{StateBefore(0xffffffffu)};
    // The body draws from this local generator, so it has to stay alive through the calls below.
    gravSetRandom(&rand);
    // True here means the pump was accepted. It is performed only when the 1 s delay has run out,
    // after the second half-second step.
    EXPECT_TRUE(m_body->PumpDelayed(-10.0f, {2.0f, 0.0f, 0.0f}, nullptr));
    EXPECT_FLOAT_EQ(m_body->GetPendingTimer(), 1.0f);
    m_body->Update(0.5f);
    EXPECT_TRUE(m_pumps.empty());
    m_body->Update(0.5f);
    ASSERT_EQ(m_pumps.size(), 1u);
    EXPECT_TRUE(m_body->IsWeightless());
    EXPECT_NE(m_body->GetFlags() & gravBODY_PUMPED_LOW, 0);
    // The relax time of 3 less the delay of 1. The step that fired the pump takes nothing off the
    // new timer.
    EXPECT_NEAR(m_body->GetRelaxTimer(), 2.0f, 1e-5f);

    // Leaves 0.5 of the 2 seconds, so the body is still weightless; the next step uses up the rest
    // and brings world gravity back.
    m_body->UpdatePump(1.5f, true);
    EXPECT_EQ(m_body->GetPumpRequest(), gravREQUEST_LOW);
    EXPECT_TRUE(m_body->IsWeightless());
    m_body->UpdatePump(0.5f, true);
    EXPECT_NEAR(m_body->GetGravityMagnitude(), m_world, 1e-4f);
    EXPECT_EQ(m_body->GetFlags() & (gravBODY_PUMPED_LOW | gravBODY_PUMPED_HIGH), 0);
    EXPECT_EQ(m_body->GetPumpRequest(), 0);
}

TEST_F(gravBodyPhys, TheRelaxTimeAddsTheSeededRangeTerm)
{
    m_category->pumpRelaxTimeLograv = 3.0f;
    m_category->pumpRelaxTimeRandRange = 2.0f;
    const m3dV at = {4.0f, 1.0f, -2.0f};
    EXPECT_TRUE(m_body->Pump(-10.0f, at, nullptr));
    // The term depends on the pump position and twice the body's seed, not on the shared
    // generator, so the test can recompute it. A range of 2 spreads as -1 to 1, putting the timer
    // between 2 and 4.
    const float term = m3dRandomFloatAt(at, static_cast<uint32_t>(kSeed * 2), -1.0f, 1.0f);
    EXPECT_NEAR(m_body->GetRelaxTimer(), 3.0f + term, 1e-5f);
}

TEST_F(gravBodyPhys, AnotherMachineFollowsTheRequestByte)
{
    // The getter returns a reference, so the test writes the byte directly, standing in for the
    // machine that made the request.
    m_body->GetPumpRequest() = gravREQUEST_LOW;
    m_body->UpdatePump(0.1f, false);
    EXPECT_TRUE(m_body->IsWeightless());
    m_body->UpdatePump(0.1f, false);   // pumped low already: no second pump
    EXPECT_EQ(m_pumps.size(), 1u);
    // Clearing the byte is the signal to end the pump: the next update brings the world strength
    // back.
    m_body->GetPumpRequest() = 0;
    m_body->UpdatePump(0.1f, false);
    EXPECT_NEAR(m_body->GetGravityMagnitude(), m_world, 1e-4f);
}

TEST_F(gravBodyPhys, APumpIntoZeroGravityLiftsAndBrakesAboveTheHeight)
{
    m_category->pumpMaxHeight = 3.0f;
    m_category->pumpMaxHeightRandRange = 0.0f;
    m_category->pumpTime = 2.0f;
    // The amount exceeds the world strength, so gravity ends at zero, which is what starts the
    // lift and the spin.
    ASSERT_TRUE(m_body->Pump(-20.0f, {0.0f, 0.0f, 0.0f}, nullptr));
    ASSERT_EQ(m_body->actions.size(), 1u);
    const gravACTION& lift = m_body->actions[0];
    EXPECT_EQ(lift.kind, gravACTION_LIFT);
    EXPECT_FLOAT_EQ(lift.duration, 2.0f);
    // A climb of 3 against gravity (0, -1, 0) in 2 s.
    EXPECT_NEAR(lift.vector.y, 1.5f, 1e-5f);
    // Float-away runs for 4 s against the lift's 2 s, so height braking can still act once the
    // climb is over.
    EXPECT_NEAR(m_body->GetFloatAway().remaining, 4.0f, 1e-6f);
    // The zero-gravity spin: an endless motor and the angle record.
    ASSERT_EQ(m_body->mainActions.size(), 2u);
    EXPECT_EQ(m_body->mainActions[0].kind, gravACTION_SPIN_MOTOR);
    EXPECT_EQ(m_body->mainActions[0].duration, gravENDLESS);
    // The category gives the motor speed in degrees, the action takes radians. The speed is drawn
    // from the top fifth, 0.8 to 1 times the maximum.
    const float maxSpeed = m_category->angMotorVelMax * 0.017453292f;
    EXPECT_GE(m_body->mainActions[0].value, 0.8f * maxSpeed - 1e-5f);
    EXPECT_LE(m_body->mainActions[0].value, maxSpeed + 1e-5f);
    // The spin axis is not normalised: its length falls between 1 and 2.
    const float axis = m_body->mainActions[0].vector.Length();
    EXPECT_GE(axis, 1.0f - 1e-4f);
    EXPECT_LE(axis, 2.0f + 1e-4f);
    EXPECT_NEAR(m_body->mainActions[1].value, 3.1415927f, 1e-6f);

    // Below the height: no braking; above it, braking along gravity.
    m_body->position = {0.0f, 2.0f, 0.0f};
    m_body->velocity = {0.0f, 1.0f, 0.0f};
    // Height 2 is under the limit of 3, so even a rising body is left alone. At 3.5 the same
    // upward velocity draws a downward force.
    m_body->Update(0.1f);
    EXPECT_TRUE(m_body->forces.empty());
    m_body->position = {0.0f, 3.5f, 0.0f};
    m_body->Update(0.1f);
    ASSERT_EQ(m_body->forces.size(), 1u);
    EXPECT_NEAR(m_body->forces[0].y, -5.0f, 1e-4f);
    // No mass, no force.
    m_body->mass = 0.0f;
    m_body->Update(0.1f);
    EXPECT_EQ(m_body->forces.size(), 1u);

    // Back to the world strength: lift and spin end, own damping restored.
    m_body->SetGravity({0.0f, -m_world, 0.0f});
    EXPECT_FALSE(m_body->GetFloatAway().IsRunning());
    EXPECT_TRUE(m_body->actions.empty());
    EXPECT_TRUE(m_body->mainActions.empty());
    EXPECT_FLOAT_EQ(m_body->dampings.back().x, -1.0f);
}

TEST_F(gravBodyPhys, NoLiftWithoutTime)
{
    m_category->pumpTime = 0.0f;
    // The climb speed is height over time, so a zero time can give no lift. The pump itself still
    // succeeds.
    ASSERT_TRUE(m_body->Pump(-20.0f, {0.0f, 0.0f, 0.0f}, nullptr));
    EXPECT_TRUE(m_body->actions.empty());
    EXPECT_FALSE(m_body->GetFloatAway().IsRunning());
}

TEST_F(gravBodyPhys, AHeldBodyRemembersAZoneAndAppliesItAfterTheHoldEnds)
{
    droGRAVITY_ZONE* zone = MakeZone({1.0f, 0.0f, 0.0f}, 4.0f);
    m_body->Grab();
    EXPECT_FALSE(m_body->collision);
    m_body->SetGravitySource(zone);
    // The source changes at once, but the strength stays at the world's: remembering a zone and
    // applying it are separate steps.
    EXPECT_EQ(m_body->GetCurrentSource(), zone);
    EXPECT_NEAR(m_body->GetGravityMagnitude(), m_world, 1e-4f);
    // Checked again after a step, since an update during the hold must not apply the waiting zone
    // either.
    m_body->Update(0.1f);   // still held
    EXPECT_NEAR(m_body->GetGravityMagnitude(), m_world, 1e-4f);
    m_body->ReleaseHold();
    EXPECT_TRUE(m_body->collision);
    m_body->Update(0.1f);
    EXPECT_NEAR(m_body->GetGravityMagnitude(), 4.0f, 1e-5f);
    EXPECT_NEAR(m_body->GetGravityDirection().x, 1.0f, 1e-5f);
    delete zone;
}

TEST_F(gravBodyPhys, AHighZoneRefusedByThePropertyKeepsTheOldGravity)
{
    droGRAVITY_ZONE* first = MakeZone({0.0f, -1.0f, 0.0f}, 5.0f);
    droGRAVITY_ZONE* high = MakeZone({0.0f, -1.0f, 0.0f}, 1.5f * m_world);
    m_body->SetGravitySource(first);
    ASSERT_NEAR(m_body->GetGravityMagnitude(), 5.0f, 1e-5f);
    m_map.Subscribe(gravEventKey(gravEV_IS_PUMPABLE_HIGH), &RefuseHigh, this);
    m_body->SetGravitySource(high);
    EXPECT_NEAR(m_body->GetGravityMagnitude(), 5.0f, 1e-5f);
    // Not refused: applied.
    m_map.UnsubscribeContext(this);
    // Unsubscribing by context also removed `HearPump`, which this test doesn't need. Going back
    // to the first zone makes the second try start from the same gravity as the refused one.
    m_body->SetGravitySource(first);
    m_body->SetGravitySource(high);
    EXPECT_NEAR(m_body->GetGravityMagnitude(), 1.5f * m_world, 1e-4f);
    delete high;
    delete first;
}

TEST_F(gravBodyPhys, ADeadSourceCountsAsNone)
{
    droGRAVITY_ZONE* zero = MakeZone({0.0f, -1.0f, 0.0f}, 0.0f);
    m_body->SetGravitySource(zero);
    EXPECT_TRUE(m_body->IsWeightless());
    // Refused because of the source, not the amount: the same pump of 5 succeeds below once the
    // zone is deleted.
    EXPECT_FALSE(m_body->Pump(5.0f, {0.0f, 0.0f, 0.0f}, nullptr));   // a zero-strength source
    delete zero;
    // The body was never told of the deletion by the test, yet it must report no source rather
    // than a stale pointer.
    EXPECT_EQ(m_body->GetCurrentSource(), nullptr);
    EXPECT_TRUE(m_body->Pump(5.0f, {0.0f, 0.0f, 0.0f}, nullptr));
}

TEST_F(gravBodyPhys, ConstantGravityIsTheAnswerOfTheProperty)
{
    // Nobody has subscribed yet, so the question goes unanswered and the flag must stay off.
    m_body->ApplyConstGravity();
    EXPECT_EQ(m_body->GetFlags() & gravBODY_CONST_GRAVITY, 0);
    m_map.Subscribe(
        gravEventKey(gravEV_GET_CONST_GRAVITY),
        [](void*, void* data) {
            auto* answer = static_cast<gravEVENT_PARAM*>(data);
            answer->gravity = {0.0f, 0.0f, -2.0f};
            answer->first = true;
        },
        nullptr);
    m_body->ApplyConstGravity();
    EXPECT_NE(m_body->GetFlags() & gravBODY_CONST_GRAVITY, 0);
    EXPECT_NEAR(m_body->GetGravityVector().z, -2.0f, 1e-5f);
    // Sources change nothing while it is in force.
    droGRAVITY_ZONE* zone = MakeZone({1.0f, 0.0f, 0.0f}, 4.0f);
    m_body->SetGravitySource(zone);
    EXPECT_NEAR(m_body->GetGravityVector().z, -2.0f, 1e-5f);
    delete zone;
}

TEST_F(gravBodyPhys, SteeringCapsTheSpeedAndMarksTheTarget)
{
    m3dQUAT identity;
    identity.SetIdentity();
    // Gives the body its frame time before steering. At the top speed of 200, one frame of 1/30 s
    // covers about 6.67 units, the distance that separates full speed from creeping.
    m_body->Update(1.0f / 30.0f);
    m_body->Hold({100.0f, 0.0f, 0.0f}, identity, 1.0f);
    ASSERT_EQ(m_body->linearVelocities.size(), 1u);
    // The target is 100 away, far beyond one frame's travel, so the speed is the cap of 200.
    EXPECT_NEAR(m_body->linearVelocities[0].x, 200.0f, 1e-3f);
    EXPECT_EQ(m_body->GetFlags() & gravBODY_TARGET_REACHED, 0);
    ASSERT_EQ(m_body->angularVelocities.size(), 1u);
    EXPECT_NEAR(m_body->angularVelocities[0].Length(), 0.0f, 1e-5f);

    // Within one frame's travel: creeps at 0.01; closer than 1 marks it.
    m_body->Hold({0.5f, 0.0f, 0.0f}, identity, 2.0f);
    // 0.5 is less than 6.67, so the body creeps instead of overshooting, and it is also under 1,
    // which sets the flag.
    EXPECT_NEAR(m_body->linearVelocities[1].Length(), 0.01f, 1e-5f);
    EXPECT_NE(m_body->GetFlags() & gravBODY_TARGET_REACHED, 0);

    // A quarter turn about y to go: turned towards at the angular gain.
    m3dQUAT quarter;
    quarter.SetAxisAngleDeg(90.0f, {0.0f, 1.0f, 0.0f});
    m_body->Hold({0.0f, 0.0f, 0.0f}, quarter, 1.0f);
    // 90 degrees is 1.5707964 radians; at strength 1 the angular velocity equals the angle still
    // to turn.
    EXPECT_NEAR(m_body->angularVelocities.back().y, 1.5707964f, 1e-4f);
}

TEST_F(gravBodyPhys, TheHoldLinkFollowsGrabAndRelease)
{
    // Compared as a difference, so update objects that already exist don't matter.
    const int32_t before = mpUPDATE_OBJECT::GetCount();
    m_body->SetHoldLink(std::make_unique<gravSYNC_ENTRY>(m_body.Get(), nullptr, nullptr));
    EXPECT_EQ(mpUPDATE_OBJECT::GetCount(), before + 1);
    // The body owns the entry. This raw pointer is valid only until `SetHoldLink(nullptr)` below
    // destroys it, which the final count confirms.
    gravSYNC_ENTRY* link = m_body->GetHoldLink();
    EXPECT_FALSE(link->IsEnabled());
    EXPECT_STREQ(link->GetName().CStr(), "unknown");
    // It sends through the gravity property's interface; without a
    // property it has no record, so the scheduler leaves it out.
    EXPECT_EQ(link->GetInterface(), &droPropGravityInterface());
    EXPECT_EQ(link->GetSyncRecord(), nullptr);
    m_body->Grab();
    EXPECT_FLOAT_EQ(link->GetPriority(0), gravSYNC_HOLD_PRIORITY);
    m3dQUAT identity;
    identity.SetIdentity();
    // The target set on the body is passed on to the link, where position and strength can be read
    // back.
    m_body->SetHoldTarget({1.0f, 2.0f, 3.0f}, identity, 0.5f);
    EXPECT_FLOAT_EQ(link->GetTargetPosition().z, 3.0f);
    EXPECT_FLOAT_EQ(link->GetStrength(), 0.5f);
    m_body->ReleaseHold();
    EXPECT_FALSE(link->IsEnabled());
    EXPECT_FALSE(link->IsHoldActive());
    m_body->SetHoldLink(nullptr);
    EXPECT_EQ(mpUPDATE_OBJECT::GetCount(), before);
}

TEST_F(gravBodyPhys, CopyStateTakesGravityTimersAndVelocity)
{
    ASSERT_TRUE(m_body->Pump(-3.0f, {0.0f, 0.0f, 0.0f}, nullptr));
    m_body->velocity = {1.0f, 2.0f, 3.0f};
    dsREF_PTR<RECORDING_BODY> copy{new RECORDING_BODY(m_category.Get(), &m_map)};
    copy->CopyStateFrom(*m_body, true);
    EXPECT_NEAR(copy->GetGravityMagnitude(), m_world - 3.0f, 1e-4f);
    EXPECT_FLOAT_EQ(copy->GetRelaxTimer(), m_body->GetRelaxTimer());
    // The copied velocity goes out as one request to the new body's physics, so it shows up in the
    // log.
    ASSERT_EQ(copy->linearVelocities.size(), 1u);
    EXPECT_FLOAT_EQ(copy->linearVelocities[0].z, 3.0f);
    // From a plain default body only the use-push bit.
    gravBODY plain;
    plain.SetFlags(gravBODY_DEFAULT | gravBODY_PUSHED_BY_USE);
    plain.SetGravity({0.0f, -1.0f, 0.0f});
    dsREF_PTR<RECORDING_BODY> other{new RECORDING_BODY(m_category.Get(), &m_map)};
    other->CopyStateFrom(plain, true);
    EXPECT_NE(other->GetFlags() & gravBODY_PUSHED_BY_USE, 0);
    // The plain body's strength of 1 was ignored: the receiver still has the unset value it was
    // built with.
    EXPECT_EQ(other->GetGravityMagnitude(), gravNOT_SET);
}

TEST_F(gravBodyPhys, ManipulableUnlessFlaggedInAZeroSource)
{
    EXPECT_TRUE(m_body->IsManipulable());
    m_category->isNonManipulableInZerogArea = true;
    // Built after the category changes, so the result doesn't depend on when a body reads its
    // category.
    dsREF_PTR<RECORDING_BODY> body{new RECORDING_BODY(m_category.Get(), &m_map)};
    droGRAVITY_ZONE* zero = MakeZone({0.0f, -1.0f, 0.0f}, 0.0f);
    // The flag alone changes nothing. It takes a zero-strength source as well, and a body already
    // held stays manipulable even there.
    EXPECT_TRUE(body->IsManipulable());
    body->SetGravitySource(zero);
    EXPECT_FALSE(body->IsManipulable());
    body->Grab();
    EXPECT_TRUE(body->IsManipulable());
    delete zero;
}

}   // namespace
