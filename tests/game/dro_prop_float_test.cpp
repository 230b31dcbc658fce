// The floating-object property: its keys, the switch at exactly zero
// gravity with a new home pose each time, the rocking, the disturbed
// states' damping, freeze, pull home and settling, a home pose that cannot
// be inverted, the gravity link's flag, the camera's question and the main
// body of a body set; on a main body that records what it is asked.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_container.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_set.h"
#include "engine/ps/ps_text_reader.h"
#include "game/gravity/dro_phys_system.h"
#include "game/gravity/dro_prop_float.h"
#include "game/gravity/dro_prop_gravity_base.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/game/gravity_test_support.h"

namespace {

// What the recording body was asked, and what it answers.
struct FLOAT_BODY_LOG {
    // The translation sits in row 3, so a test moves the body by writing m[3][0], which is what
    // Moved does.
    m3dMATR transform = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    m3dV linear = {0.0f, 0.0f, 0.0f};
    m3dV angular = {0.0f, 0.0f, 0.0f};
    // The three axes differ, so a test can tell which entry came back when a locked inertia is
    // restored: x is 2, y is 3 and z is 4.
    m3dMATR3 inertia = {{{2, 0, 0}, {0, 3, 0}, {0, 0, 4}}};
    // One entry for each SetAngularVelocity call. The tests use the size as the number of rocking
    // steps taken.
    std::vector<m3dV> spins;
    std::vector<std::pair<float, float>> dampings;
    std::vector<m3dMATR3> inertias;
    // Filled together with driveTargets in DriveTo, so the same index in both belongs to one
    // drive.
    std::vector<droFLOAT_DRIVE> drives;
    std::vector<m3dMATR> driveTargets;
    // The history of switch-ons and switch-offs as the body saw them. {true, false} is one of
    // each, in that order.
    std::vector<bool> floating;
    // Counts the bodies handed out by RecordingFloatBody, not the times it was asked: a refused
    // request leaves it alone.
    int made = 0;
    bool alive = true;   // false: the body died, and the source has none
};

// The body source is a plain function pointer and can't capture the fixture, so the log reaches it
// through this global. Null makes the source answer that there is no main body.
FLOAT_BODY_LOG* gFloatLog = nullptr;

class FLOAT_RECORDING_BODY final : public droFLOAT_BODY {
public:
    // The body keeps a reference, so the log must outlive it. Fresh therefore assigns a new value
    // to the fixture's log and never moves it.
    explicit FLOAT_RECORDING_BODY(FLOAT_BODY_LOG& log) : m_log(log) {}
    bool IsAlive() const override { return m_log.alive; }
    void GetTransform(m3dMATR& out) const override { out = m_log.transform; }
    void GetLinearVelocity(m3dV& out) const override { out = m_log.linear; }
    void GetAngularVelocity(m3dV& out) const override { out = m_log.angular; }
    // The setters only record. Nothing here changes transform or linear, so the object stays put
    // between updates until the test moves it.
    void SetAngularVelocity(const m3dV& velocity) override { m_log.spins.push_back(velocity); }
    void SetDamping(float linear, float angular) override { m_log.dampings.emplace_back(linear, angular); }
    void GetInertia(m3dMATR3& out) const override { out = m_log.inertia; }
    // The inertia that GetInertia reports stays at the log's own value even after a lock has been
    // written, so a replacement body starts out with the normal inertia.
    void SetInertia(const m3dMATR3& inertia) override { m_log.inertias.push_back(inertia); }
    void DriveTo(const m3dMATR& pose, const droFLOAT_DRIVE& gains) override
    {
        m_log.driveTargets.push_back(pose);
        m_log.drives.push_back(gains);
    }
    void SetFloating(bool floating) override { m_log.floating.push_back(floating); }

private:
    FLOAT_BODY_LOG& m_log;
};

// Both a missing log and a dead body give null, which is how the tests play an object whose main
// body hasn't come yet or is gone.
std::unique_ptr<droFLOAT_BODY> RecordingFloatBody(entENTITY*)
{
    if (!gFloatLog || !gFloatLog->alive)
        return nullptr;
    ++gFloatLog->made;
    return std::make_unique<FLOAT_RECORDING_BODY>(*gFloatLog);
}

psSECTION ParseFloatClass(const std::string& text)
{
    psPARSER parser;
    psSECTION section;
    parser.Parse(text.data(), text.data() + text.size(), section);
    return section;
}

// A pose at x with a turn about z. The turn moves the x and y axes by the same angle and leaves z
// alone, which the angular damping cases rely on.
m3dMATR Moved(float x, float turnZ = 0.0f)
{
    m3dMATR matrix;
    matrix.SetRotationZDeg(turnZ);
    matrix.m[3][0] = x;
    return matrix;
}

// The damping expected at or beyond a limit and while frozen, for the linear and the angular side
// alike.
constexpr float kStill = 2000000.0f;

class droPropFloat : public entity_test::EntityTest {
protected:
    // The kit has to be up before the world is made, and the two property classes are registered
    // before any test builds a property from them. Fresh comes last, so each test starts with one
    // entity and an empty log.
    void SetUp() override
    {
        EntityTest::SetUp();
        m_physics.InitKit();
        m_physics.CreateWorld(nullptr);
        gravity_test::RegisterGravityProperty();
        ASSERT_TRUE(droRegisterFloatProperty());
        m_frameTime = gsFRAME_STATE::GetFrameTime();
        // Half a second a frame keeps the sums exact: two updates make 1 s and four make 2 s. The
        // frame time is global, so the old value is kept for TearDown.
        gsFRAME_STATE::SetFrameTime(0.5f);
        gFloatLog = &m_log;
        droSetFloatBodySource(&RecordingFloatBody);
        Fresh();
    }
    // The source and the log pointer go first, so nothing can ask for a recording body while the
    // entities are deleted. The physics world goes only after the entities that may have bodies in
    // it.
    void TearDown() override
    {
        droSetFloatBodySource(nullptr);
        gFloatLog = nullptr;
        gsFRAME_STATE::SetFrameTime(m_frameTime);
        for (entENTITY* entity : m_entities) {
            // The class test attaches a real body set to the instance; it is taken off before the
            // entity goes. For the other entities there is none to take off.
            physAttachBodySet(entity->GetInstance(), nullptr);
            delete entity;
        }
        m_physics.DestroyWorld();
        m_physics.ShutdownKit();
        EntityTest::TearDown();
    }

    // A new entity for the next case, and a new log.
    void Fresh()
    {
        // Assigned in place: bodies of earlier cases still refer to this same object.
        m_log = FLOAT_BODY_LOG();
        // The number of entities so far keeps the names apart. SetUp makes cover_0, so the first
        // Fresh inside a test makes cover_1. Earlier entities stay alive until TearDown.
        m_entity = Make("entity", ("cover_" + std::to_string(m_entities.size())).c_str());
        ASSERT_NE(m_entity, nullptr);
        m_entities.push_back(m_entity);
    }
    // The floating property of the class text on the entity, initialised
    // after a gravity property whose body has the magnitude.
    propHO_FLOAT_BASE* Float(const std::string& text, float magnitude = 0.0f)
    {
        // The list holds one magnitude, so the gravity property gets one body, the one SetGravity
        // changes later through GetBody0.
        m_gravity = gravity_test::AddGravity(m_entity, {magnitude});
        EXPECT_NE(m_gravity, nullptr);
        auto* desc = new propHO_FLOAT_BASE_DESC();
        desc->ReadParams(ParseFloatClass(text), "test");
        // The order matters: the property has its class values and its owner before Init, because
        // Init already looks for the main body and takes the home pose. A test that wants another
        // home pose must set m_log.transform before calling Float.
        auto* property = new propHO_FLOAT_BASE();
        property->SetDesc(desc);
        property->Attach(m_entity, propCREATE_CONTEXT{});
        m_entity->GetContainer()->AppendPlain(property);
        EXPECT_TRUE(property->Init());
        return property;
    }
    // The magnitude becomes a downward vector: 9.8 gives (0, -9.8, 0), and 0 gives the exact zero
    // that switches the floating on.
    void SetGravity(float magnitude) { m_gravity->GetBody0()->SetGravity({0.0f, -magnitude, 0.0f}); }
    // A collidable object, switched on at the identity, marked disturbed.
    propHO_FLOAT_BASE* Disturbed(const std::string& text = "")
    {
        // Without isCollidable the disturbed state has no effect, as the test of the object that
        // only rocks shows, so the key goes ahead of the caller's text.
        propHO_FLOAT_BASE* property = Float("isCollidable = true\n" + text);
        property->SetState(propHO_FLOAT_BASE::DISTURBED);
        // Drops what was recorded up to here, so the first entry left is the first damping of the
        // update under test.
        m_log.dampings.clear();
        return property;
    }

    droPHYS_SYSTEM m_physics;
    FLOAT_BODY_LOG m_log;
    float m_frameTime = 0.0f;
    std::vector<entENTITY*> m_entities;
    entENTITY* m_entity = nullptr;
    propGRAVITY* m_gravity = nullptr;
};

TEST_F(droPropFloat, SwitchesOnOnlyAtExactlyZeroGravity)
{
    struct CASE {
        float magnitude;   // negative: never set
        bool on;
    };
    // 1e-7 is there to rule out a tolerance: gravity that small still switches the floating off.
    const CASE cases[] = {{0.0f, true}, {1e-7f, false}, {9.8f, false}, {-1.0f, false}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.magnitude);
        Fresh();
        propHO_FLOAT_BASE* property = Float("", c.magnitude);
        // The start switches on whatever the gravity; the update decides.
        EXPECT_TRUE(property->HasBody());
        property->Update();
        EXPECT_EQ(property->IsActive(), c.on);
        EXPECT_EQ(property->HasBody(), c.on);
        // Init gives the first true in every case. When the gravity isn't zero, the first update
        // adds the false.
        EXPECT_EQ(m_log.floating, (c.on ? std::vector<bool>{true} : std::vector<bool>{true, false}));
        // An update that switches off doesn't rock any more, so no spin reaches the body. One that
        // stays on rocks once.
        EXPECT_EQ(m_log.spins.size(), c.on ? 1u : 0u);
        property->Update();
        EXPECT_EQ(m_log.made, 1);   // no switch-on again while the gravity stays
    }
}

TEST_F(droPropFloat, TermGivesTheBodyItsOwnSetUpBack)
{
    propHO_FLOAT_BASE* property = Float("");
    property->Update();
    ASSERT_TRUE(property->IsActive());
    // Term on a floating object has to do the whole switch-off, including SetFloating(false), not
    // just forget the body.
    property->Term();
    EXPECT_FALSE(property->IsActive());
    EXPECT_FALSE(property->HasBody());
    EXPECT_EQ(m_log.floating, (std::vector<bool>{true, false}));
}

TEST_F(droPropFloat, AnObjectWhoseBodyComesLaterFloatsOnceItIsThere)
{
    gFloatLog = nullptr;   // no main body at the start
    propHO_FLOAT_BASE* property = Float("");
    // Being active and having a body are separate: the switch is on, but there is nothing yet to
    // act on.
    EXPECT_TRUE(property->IsActive());
    EXPECT_FALSE(property->HasBody());
    property->Update();
    EXPECT_FALSE(property->HasBody());
    gFloatLog = &m_log;
    // An active property without a body asks the source again at each update. Here it gets the
    // body, switches it to floating and rocks it, all in one update, hence one spin.
    property->Update();
    EXPECT_TRUE(property->HasBody());
    EXPECT_EQ(m_log.made, 1);
    EXPECT_EQ(m_log.floating, std::vector<bool>{true});
    EXPECT_EQ(m_log.spins.size(), 1u);
}

TEST_F(droPropFloat, RocksAboutTheHomePoseWithTheDrawnAmplitudes)
{
    struct CASE {
        const char* text;
        float amplitude;
    };
    // Equal minimum and maximum leave the draw a single possible value, so the amplitude is known
    // without fixing the random numbers. The last case shows that a collidable object rocks the
    // same way while undisturbed.
    const CASE cases[] = {
        {"floatMinVel = 0.5\nfloatMaxVel = 0.5", 0.5f},
        {"", 0.0f},   // a missing range reads as 0: no rocking
        {"isCollidable = true\nfloatMinVel = 0.25\nfloatMaxVel = 0.25", 0.25f},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.text);
        Fresh();
        propHO_FLOAT_BASE* property = Float(c.text);
        for (int frame = 0; frame < 4; ++frame)   // t = 2 s
            property->Update();
        ASSERT_EQ(m_log.spins.size(), 4u);
        const m3dV spin = m_log.spins.back();
        // Each axis has its own sine. At t = 2 s with amplitude 0.5, x is at its peak, 0.5; y is
        // 0.5 * sin(2.257), about 0.387; z is 0.5 * sin(3.795), about -0.304. The different
        // periods and phases keep the axes from turning in step.
        const double pi = 3.14159265358979323846;
        EXPECT_NEAR(spin.x, c.amplitude, 1e-6f);   // sin(pi / 2)
        EXPECT_NEAR(spin.y, c.amplitude * std::sin(2.0 * pi * 2.0 / 10.0 + 1.0), 1e-5);
        EXPECT_NEAR(spin.z, c.amplitude * std::sin(2.0 * pi * 2.0 / 7.0 + 2.0), 1e-5);
        EXPECT_FLOAT_EQ(property->GetRockingTime(), 2.0f);
        // Rocking runs with damping 1 on both sides, far from the still value used in the
        // disturbed states.
        EXPECT_EQ(m_log.dampings.back(), std::make_pair(1.0f, 1.0f));
    }
}

TEST_F(droPropFloat, AnObjectThatIsNotCollidableOnlyRocks)
{
    propHO_FLOAT_BASE* property = Float("floatMinVel = 0.5\nfloatMaxVel = 0.5");
    property->SetState(propHO_FLOAT_BASE::DISTURBED);
    m_log.transform = Moved(5.0f);   // far beyond the limit
    // The object is disturbed and 5 away from home, yet it takes the rocking step: one spin, no
    // lock on the inertia, and the state is left as it was.
    property->Update();
    EXPECT_EQ(m_log.spins.size(), 1u);
    EXPECT_TRUE(m_log.inertias.empty());
    EXPECT_EQ(property->GetState(), propHO_FLOAT_BASE::DISTURBED);
}

TEST_F(droPropFloat, DisturbedDampingGrowsTowardsTheLimits)
{
    struct CASE {
        float distance;
        float turnZ;   // degrees: the x and y axes turn by it
        float linear;
        float angular;
    };
    // An axis that hasn't turned adds 1/(90 - 0) + 1/90. Three such axes give an angular damping
    // of 1 + 3 * 2/90, about 1.067.
    const float a90 = 2.0f / 90.0f;   // one axis at home
    // The linear part is 1 + 1/(2 - distance) + 0.5: 2.5 at distance 1, 2 at home, about 2.167 at
    // 0.5. A turn of 30 degrees gives x and y 1/60 + 1/90 each, so about 1.078 in all. Each side
    // is judged against its own limit: at distance 3 without a turn only the linear damping jumps
    // to kStill, and at 100 degrees only the angular one.
    const CASE cases[] = {
        {1.0f, 0.0f, 1.0f + (1.0f + 0.5f), 1.0f + 3.0f * a90},
        {0.0f, 30.0f, 1.0f + (0.5f + 0.5f), 1.0f + 2.0f * (1.0f / 60.0f + 1.0f / 90.0f) + a90},
        {2.0f, 0.0f, kStill, 1.0f + 3.0f * a90},   // at the limit
        {3.0f, 0.0f, kStill, 1.0f + 3.0f * a90},
        {0.5f, 100.0f, 1.0f + (1.0f / 1.5f + 0.5f), kStill},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.distance);
        SCOPED_TRACE(c.turnZ);
        Fresh();
        propHO_FLOAT_BASE* property = Disturbed("linMaxDist = 2\nlinDamping = 1\nstartLinDamping = 1");
        m_log.transform = Moved(c.distance, c.turnZ);
        property->Update();
        ASSERT_FALSE(m_log.dampings.empty());
        // The first damping is the one to check: an object at rest beyond a limit goes on to the
        // pull home within the same update, with a damping of its own. The tolerance is relative,
        // 0.00025 at 2.5 and 200 at kStill.
        EXPECT_NEAR(m_log.dampings.front().first, c.linear, 1e-4f * c.linear);
        EXPECT_NEAR(m_log.dampings.front().second, c.angular, 1e-4f * c.angular);
    }
}

TEST_F(droPropFloat, AKnockedObjectIsFrozenPulledHomeAndSettles)
{
    propHO_FLOAT_BASE* property = Disturbed("timeWaitCDT = 1");
    // Beyond the limit and moving: the rotation locks and it freezes.
    m_log.transform = Moved(3.0f);
    // The speed matters: an object at rest beyond the limit would skip the freeze and be pulled
    // home at once.
    m_log.linear = {1.0f, 0.0f, 0.0f};
    property->Update();
    EXPECT_EQ(property->GetState(), propHO_FLOAT_BASE::FROZEN);
    EXPECT_TRUE(property->IsRotationLocked());
    ASSERT_EQ(m_log.inertias.size(), 1u);
    // The lock is an inertia so large that the body hardly turns. It stands on the y axis, whose
    // own inertia is 3.
    EXPECT_FLOAT_EQ(m_log.inertias[0].m[1][1], 4e12f);
    EXPECT_EQ(m_log.dampings.back(), std::make_pair(kStill, kStill));
    // The update that freezes already counts its own half second.
    EXPECT_FLOAT_EQ(property->GetTimer(), 0.5f);
    // The timer reaches 1.0 here and the object stays frozen: reaching the wait exactly doesn't
    // end it, the next update does.
    property->Update();   // 1 s frozen
    EXPECT_EQ(property->GetState(), propHO_FLOAT_BASE::FROZEN);
    property->Update();   // the wait is over
    EXPECT_EQ(property->GetState(), propHO_FLOAT_BASE::PULLED_HOME);

    // Pulled home with the feedback gains while beyond the limit.
    m_log.dampings.clear();
    property->Update();
    EXPECT_EQ(m_log.dampings.back(), std::make_pair(5.0f, 5.0f));
    // One drive in all, so the update that ended the wait only changed the state, and the pull
    // began with this one.
    ASSERT_EQ(m_log.drives.size(), 1u);
    EXPECT_FLOAT_EQ(m_log.drives[0].linearPosition, 1.0f);
    EXPECT_FLOAT_EQ(m_log.drives[0].linearVelocity, 0.1f);
    EXPECT_FLOAT_EQ(m_log.drives[0].angularPosition, 1.0f);
    EXPECT_FLOAT_EQ(m_log.drives[0].angularVelocity, 0.1f);
    // The target is the home pose taken in Init, where the log still held the identity.
    EXPECT_TRUE(m_log.driveTargets[0].IsIdentity());

    // Within the limits: unlocked, settling with the plain gains.
    m_log.transform = Moved(0.5f);
    // One update does three things in turn: it finds the object within the limits, gives back the
    // inertia and already drives with the weaker gains.
    property->Update();
    EXPECT_EQ(property->GetState(), propHO_FLOAT_BASE::SETTLING);
    EXPECT_FALSE(property->IsRotationLocked());
    ASSERT_EQ(m_log.inertias.size(), 2u);
    EXPECT_FLOAT_EQ(m_log.inertias[1].m[2][2], 4.0f);   // the inertia saved at switch-on
    ASSERT_EQ(m_log.drives.size(), 2u);
    EXPECT_FLOAT_EQ(m_log.drives[1].linearPosition, 0.1f);

    // Near home it rocks again.
    m_log.transform = Moved(0.05f, 0.5f);
    // Counted just before the update, because the step from settling to floating rocks in the same
    // update and must add exactly one spin.
    const size_t spins = m_log.spins.size();
    property->Update();
    EXPECT_EQ(property->GetState(), propHO_FLOAT_BASE::FLOATING);
    EXPECT_EQ(m_log.spins.size(), spins + 1);
}

TEST_F(droPropFloat, AnObjectAtRestWithinTheLimitsFreezesAfterTheFirstCheck)
{
    propHO_FLOAT_BASE* property = Disturbed();
    m_log.transform = Moved(1.0f);
    // At rest and 1 away the first update leaves it disturbed; only the second finds it still
    // resting and freezes it. Nothing crossed a limit, so the rotation stays free.
    property->Update();
    EXPECT_EQ(property->GetState(), propHO_FLOAT_BASE::DISTURBED);
    property->Update();
    EXPECT_EQ(property->GetState(), propHO_FLOAT_BASE::FROZEN);
    EXPECT_FALSE(property->IsRotationLocked());

    // Beyond the limit at rest it goes straight to the pull home.
    Fresh();
    property = Disturbed();
    // At home but turned by 120 degrees, which is past the 90 degree limit, so the angle alone is
    // enough to lock it and pull it home.
    m_log.transform = Moved(0.0f, 120.0f);
    property->Update();
    EXPECT_EQ(property->GetState(), propHO_FLOAT_BASE::PULLED_HOME);
    EXPECT_TRUE(property->IsRotationLocked());
    // Unlike after a freeze, the change of state and the first drive happen in one update, and the
    // timer stays at 0 because no wait was started.
    EXPECT_EQ(m_log.drives.size(), 1u);
    EXPECT_FLOAT_EQ(property->GetTimer(), 0.0f);
}

TEST_F(droPropFloat, ASingularHomePoseSkipsTheMeasuredStep)
{
    // Set before Disturbed, because Init reads the transform as the home pose.
    m_log.transform = m3dMATR{};   // all zero: no inverse
    propHO_FLOAT_BASE* property = Disturbed();
    m_log.transform = Moved(3.0f);
    property->Update();
    // Distance and angle can't be measured without the inverse, so the update leaves the body and
    // the state alone even at 3 away, where it would otherwise lock.
    EXPECT_TRUE(m_log.dampings.empty());
    EXPECT_TRUE(m_log.inertias.empty());
    EXPECT_EQ(property->GetState(), propHO_FLOAT_BASE::DISTURBED);
    // The rocking needs no home pose.
    property->SetState(propHO_FLOAT_BASE::FLOATING);
    property->Update();
    EXPECT_EQ(m_log.spins.size(), 1u);
}

TEST_F(droPropFloat, EachSwitchOnTakesANewHomePose)
{
    m_log.transform = Moved(1.0f);
    propHO_FLOAT_BASE* property = Disturbed();
    EXPECT_FLOAT_EQ(property->GetHomePose().m[3][0], 1.0f);
    // Locked when the gravity comes back: the switch-off unlocks it.
    m_log.transform = Moved(4.0f);
    // Distances are measured from the home at x = 1, so x = 4 is 3 away and beyond the limit.
    property->Update();
    EXPECT_TRUE(property->IsRotationLocked());
    SetGravity(9.8f);
    property->Update();
    EXPECT_FALSE(property->IsActive());
    EXPECT_FALSE(property->IsRotationLocked());
    // The first entry is the lock, the second the inertia given back by the switch-off. Without it
    // the object would fall with its rotation still locked.
    ASSERT_EQ(m_log.inertias.size(), 2u);
    EXPECT_FLOAT_EQ(m_log.inertias[1].m[0][0], 2.0f);
    // It drifted while the gravity pulled: it floats where it is now.
    m_log.transform = Moved(7.0f, 45.0f);
    SetGravity(0.0f);
    property->Update();
    EXPECT_TRUE(property->IsActive());
    // Switching on again asks the source for a new body and doesn't reuse the old one.
    EXPECT_EQ(m_log.made, 2);
    EXPECT_TRUE(property->GetHomePose().IsEqual(Moved(7.0f, 45.0f), 1e-6f, 1e-6f));
    EXPECT_EQ(m_log.floating, (std::vector<bool>{true, false, true}));
}

TEST_F(droPropFloat, ABodyThatDiedWhileLockedIsReplacedUnlocked)
{
    propHO_FLOAT_BASE* property = Disturbed();
    m_log.transform = Moved(4.0f);
    property->Update();
    ASSERT_TRUE(property->IsRotationLocked());
    m_log.alive = false;
    // The update notices that the body is dead and drops it together with the lock. A lock flag
    // left over would keep the next body from being locked.
    property->Update();
    EXPECT_FALSE(property->HasBody());
    EXPECT_FALSE(property->IsRotationLocked());
    // The next main body floats from where it is and locks on its own.
    m_log.alive = true;
    // Cleared so that the single entry below can only come from the new body.
    m_log.inertias.clear();
    property->Update();
    ASSERT_TRUE(property->HasBody());
    EXPECT_EQ(m_log.made, 2);
    property->SetState(propHO_FLOAT_BASE::DISTURBED);
    // The new body's home is x = 4, where the transform stood when it was taken, so x = 8 is 4
    // away and beyond the limit.
    m_log.transform = Moved(8.0f);
    property->Update();
    ASSERT_EQ(m_log.inertias.size(), 1u);
    EXPECT_FLOAT_EQ(m_log.inertias[0].m[0][0], 4e12f);
}

TEST_F(droPropFloat, TheGravityLinkCannotTakeAFloatingObject)
{
    // Built by hand and not with Float, because the flags have to be set between the gravity
    // property and the floating one's Init.
    m_gravity = gravity_test::AddGravity(m_entity, {0.0f});
    ASSERT_NE(m_gravity, nullptr);
    // A copy, so the changed value stays out of the desc the property had before.
    auto* gravityDesc = new propGRAVITY_DESC(*dynamic_cast<propGRAVITY_DESC*>(m_gravity->GetDesc()));
    gravityDesc->isRestrictFloating = true;
    m_gravity->SetDesc(gravityDesc);
    m_gravity->SetManipulable(true);
    // Asked on purpose before the floating property exists: a null remembered from here would make
    // the last check fail.
    EXPECT_EQ(m_gravity->GetFloatProperty(), nullptr);
    auto* property = new propHO_FLOAT_BASE();
    property->SetDesc(new propHO_FLOAT_BASE_DESC());
    property->Attach(m_entity, propCREATE_CONTEXT{});
    m_entity->GetContainer()->AppendPlain(property);
    ASSERT_TRUE(property->Init());
    // Init of the floating property takes the manipulable bit away and also clears
    // isRestrictFloating in the gravity property's desc.
    EXPECT_EQ(m_gravity->GetFlags() & propGRAVITY_MANIPULABLE, 0);
    EXPECT_FALSE(gravityDesc->isRestrictFloating);
    EXPECT_EQ(droFindFloatProperty(m_entity), property);
    // The gravity property, which asked before the floating one came, finds
    // it now.
    EXPECT_EQ(m_gravity->GetFloatProperty(), property);
}

TEST_F(droPropFloat, TheUserCameraPassesThroughAMarkedObject)
{
    struct CASE {
        const char* text;   // null: no floating property
        bool ignored;
    };
    const CASE cases[] = {{"isIgnoreUserCameraCdt = true", true},
                          {"isIgnoreUserCameraCdt = false", false},
                          {"", false},
                          {nullptr, false}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "none");
        Fresh();
        if (c.text)
            Float(c.text);
        EXPECT_EQ(droIsIgnoredByUserCamera(m_entity), c.ignored);
    }
    EXPECT_FALSE(droIsIgnoredByUserCamera(nullptr));
}

TEST_F(droPropFloat, TheRegisteredClassFloatsTheMainBodyOfTheBodySet)
{
    // Without a source set by the test, the property looks for the main body in the entity's own
    // body set.
    droSetFloatBodySource(nullptr);
    BRAND_KIND* brand = propGetBrand();
    BRAND_ENTRY* entry = brand->FindDesc(droFLOAT_CLASS_NAME);
    ASSERT_NE(entry, nullptr);
    // The class is parsed first, since its prototype serves as the desc further down.
    brand->ParseDescTree(entry);
    auto* property = dynamic_cast<propHO_FLOAT_BASE*>(propCreateObject(entry));
    ASSERT_NE(property, nullptr);
    property->SetDesc(dynamic_cast<propDESC*>(entry->prototype.Get()));
    EXPECT_TRUE(property->GetClassMask().Includes(propHO_FLOAT_BASE_DESC::s_classMask));
    EXPECT_TRUE(property->GetClassMask().Includes(propENT_DESC::s_classMask));

    objINSTANCE* instance = m_entity->GetInstance();
    // The set is filled, has its main body chosen and is attached before Init, because Init looks
    // for the main body at once.
    auto* set = new physBODY_SET(instance, physRB_PARAMS{});
    auto* body = new physBODY(instance);
    set->Add(body);
    set->ChooseMainBody();
    physAttachBodySet(instance, set);
    m_gravity = gravity_test::AddGravity(m_entity, {0.0f});
    property->Attach(m_entity, propCREATE_CONTEXT{});
    m_entity->GetContainer()->AppendPlain(property);
    ASSERT_TRUE(property->Init());
    ASSERT_TRUE(property->HasBody());
    // On a real body the floating shows as this link flag: set at the switch-on and taken back at
    // the switch-off, when the gravity returns.
    EXPECT_TRUE(physTestBits(body->GetLink().flags, physLINK_CLOSED_TO_UNOWNED));
    SetGravity(9.8f);
    property->Update();
    EXPECT_FALSE(property->HasBody());
    EXPECT_FALSE(physTestBits(body->GetLink().flags, physLINK_CLOSED_TO_UNOWNED));
}

}   // namespace
