// The weapon-use component's strike machine: its phases and throw delays,
// how a strike ends and stores its sparse time, the laser pointer, the aim
// test, the lob corrections and the range test with its exclusive ends.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/ai/ai_weapon_user.h"
#include "tests/actor/ia_actor_test_support.h"

namespace {

// A host whose weapon state the test sets, and which records what it is told.
class HOST : public aiWEAPON_HOST {
public:
    bool IsHeld() const override { return held; }
    bool IsBodyFree() const override { return true; }
    bool IsOnPath() const override { return onPath; }
    float TargetDistance() const override { return distance; }
    m3dV TargetOffset() const override { return offset; }
    bool HandlesOwnAim() const override { return false; }
    m3dV LookTarget() const override { return look; }
    void SetLookTarget(const m3dV& point) override { look = point; }
    // Values are appended, not overwritten, so a test can check the whole sequence and also that
    // nothing was sent.
    void SetLaserValue(float value) override { laser.push_back(value); }
    int32_t WeaponState(const aiWEAPON_SLOT&) const override { return state; }
    // The call is logged before the result is known, so a refused start would still leave "start "
    // in the log. The "no weapon" case expects only "ended:shot ", which shows that this was not
    // even called there.
    bool StartWeapon(const aiWEAPON_SLOT&) override
    {
        told += "start ";
        return state >= 0;
    }
    void StopWeapon(const aiWEAPON_SLOT&) override { told += "stop "; }
    void RestoreWeapon(const aiWEAPON_SLOT&) override { told += "restore "; }
    bool HasPointer(const aiWEAPON_SLOT&) const override { return pointer; }
    void SetPointer(const aiWEAPON_SLOT&, bool on) override { told += on ? "pointer-on " : "pointer-off "; }
    // The muzzle sits at the origin and points along +z, so the aim of a test point can be read
    // straight from its coordinates: the larger its z share, the better the aim.
    bool ShootingPoint(const aiWEAPON_SLOT&, m3dV& point, m3dV& direction) const override
    {
        point = {0.0f, 0.0f, 0.0f};
        direction = {0.0f, 0.0f, 1.0f};
        return true;
    }
    void StrikeStarted(dsSTRID name, bool) override { told += std::string("started:") + name.GetStr() + " "; }
    void StrikeEnded(dsSTRID name) override { told += std::string("ended:") + name.GetStr() + " "; }
    void SetSharedSparse(const aiSTRIKE_DESC&, float time) override { shared = time; }

    // Tests move this from firing to ready to tell the component that the shot is out; a negative
    // value stands for no weapon.
    int32_t state = aiWEAPON_FIRING;
    bool held = false;
    bool onPath = false;
    bool pointer = false;
    float distance = 0.0f;
    m3dV offset = {0.0f, 0.0f, 0.0f};
    m3dV look = {0.0f, 0.0f, 0.0f};
    std::vector<float> laser;
    // Each call adds one word and a space. Tests compare the whole string, so the order of the
    // calls counts, and an extra call fails as surely as a missing one.
    std::string told;
    // -1 means that nothing was stored, which a stored time of 0 could not be told from.
    float shared = -1.0f;
};

class AiWeaponStrikes : public actor_test::IaActorTest {
protected:
    void SetUp() override
    {
        actor_test::IaActorTest::SetUp();
        m_user.SetHost(&m_host);
        m_user.SetUserEnable(true);
    }
    // The descriptor is shared with the slot: tests keep the pointer, change fields after Add, and
    // expect the next strike to follow the new values.
    std::shared_ptr<aiSTRIKE_DESC> Strike(const char* name)
    {
        auto strike = std::make_shared<aiSTRIKE_DESC>();
        strike->name = dsSTRID(name);
        strike->filter.SetSingle(strike->name);
        return strike;
    }
    // Each slot gets the same gun, so slots differ by weapon number and strike alone. The result
    // is the index into GetSlots().
    int32_t Add(const std::shared_ptr<aiSTRIKE_DESC>& strike, int32_t weapon = 0)
    {
        const int32_t at = m_user.AddSlot(weapon, strike, &m_gun);
        m_user.SetUserEnable(true);
        return at;
    }
    // A failed ASSERT leaves only this helper; the calling test runs on without a strike.
    void Start(int32_t slot)
    {
        uint32_t flags = 0;
        ASSERT_TRUE(m_user.StartStrike(aiSTRIKE_REQUEST{slot, {}}, flags));
    }
    // Updates in steps of dt until no strike is current; the time taken.
    float RunToEnd(float dt, float limit = 10.0f)
    {
        float t = 0.0f;
        // The limit keeps a strike that never ends from hanging the test. The time returned is
        // then at least the limit, which a caller has to check for itself. With no strike current
        // the result is 0.
        while (m_user.CurrentStrikeName().IsValid() && t < limit) {
            m_user.Update(dt);
            t += dt;
        }
        return t;
    }

    // Members are destroyed in reverse order. The component is given pointers to the gun and the
    // host, so it is declared last and goes first.
    iaIACTOR m_gun;
    HOST m_host;
    aiWEAPON_USER m_user;
};

TEST_F(AiWeaponStrikes, TheThrowDelayOfARangeIsDrawnBetweenItsBounds)
{
    auto strike = Strike("lob");
    // The fields are count, first and second: a count of 2 makes it a range from 1 to 3 s.
    strike->timeThrow = aiVALUE_RANGE{2, 1.0f, 3.0f};
    const int32_t at = Add(strike);
    std::set<int> delays;   // in tenths
    for (const uint32_t seed : {1u, 7u, 12345u, 0xdeadbeefu, 99u}) {
        // The seed is set before the strike starts, so each pass draws its delay from a known
        // state.
        m_user.SetSeed(seed);
        m_host.state = aiWEAPON_FIRING;
        m_host.told.clear();
        Start(at);
        m_user.Update(0.1f);   // phase 0: the weapon starts
        EXPECT_EQ(m_user.GetPhase(), aiPHASE_WAIT_WEAPON);
        // The aim wait begins at 6.5 s, and the very update that starts the weapon already counts
        // it down, to 6.4.
        EXPECT_FLOAT_EQ(m_user.GetAimTimer(), 6.5f - 0.1f);
        m_user.Update(0.1f);   // still firing
        EXPECT_EQ(m_user.GetPhase(), aiPHASE_WAIT_WEAPON);
        m_host.state = aiWEAPON_READY;
        m_user.Update(0.1f);   // fired: the delay is drawn
        ASSERT_EQ(m_user.GetPhase(), aiPHASE_THROW_DELAY);
        const float delay = m_user.GetSlots()[at].throwDelay;
        EXPECT_GE(delay, 1.0f) << seed;
        EXPECT_LE(delay, 3.0f) << seed;
        // Whole tenths keep tiny float differences from passing as different delays: 1.23 and 1.27
        // both count as 12.
        delays.insert(int(delay * 10.0f));
        const float waited = RunToEnd(0.1f);
        // The wait is measured in steps of 0.1, so it can miss the drawn delay by a step or so.
        // For a delay of 2.0 it must lie between 1.85 and 2.25.
        EXPECT_GT(waited, delay - 0.15f) << seed;
        EXPECT_LT(waited, delay + 0.25f) << seed;
        EXPECT_EQ(m_user.GetPhase(), aiPHASE_END);
        // A strike that runs its full course restores the weapon and never stops it, and the end
        // is reported last.
        EXPECT_EQ(m_host.told, "start started:lob restore ended:lob ") << seed;
    }
    EXPECT_GT(delays.size(), 1u);   // the seeds give different delays

    // Mode 1 waits its value, mode 0 not at all.
    struct CASE {
        aiVALUE_RANGE range;
        float delay;
    };
    for (const CASE& c : {CASE{aiVALUE_RANGE{1, 0.5f, 0.0f}, 0.5f}, CASE{aiVALUE_RANGE{}, 0.0f}}) {
        strike->timeThrow = c.range;
        m_host.state = aiWEAPON_READY;
        Start(at);
        // The weapon is ready from the start, so two updates are enough: the first starts it, the
        // second finds it fired and sets the delay.
        m_user.Update(0.1f);
        m_user.Update(0.1f);
        EXPECT_FLOAT_EQ(m_user.GetSlots()[at].throwDelay, c.delay);
        RunToEnd(0.1f);
    }
}

TEST_F(AiWeaponStrikes, AStrikeEndsWithoutAWeaponWhenHeldAndWhenItsAimWaitRunsOut)
{
    const int32_t at = Add(Strike("shot"));
    struct CASE {
        const char* what;
        int32_t state;
        bool held;
        int32_t updates;   // of 1 s each
        const char* told;
    };
    // The aim wait of 6.5 s drops by 1 with each update: 0.5 is left after six, the seventh takes
    // it below zero, and the eighth is to spare. In that row the weapon was started, yet neither a
    // stop nor a restore is expected.
    const CASE cases[] = {
        {"no weapon", -1, false, 1, "ended:shot "},
        {"held", aiWEAPON_FIRING, true, 1, "ended:shot "},
        {"aim wait", aiWEAPON_FIRING, false, 8, "start started:shot ended:shot "},
    };
    for (const CASE& c : cases) {
        m_host.state = c.state;
        // The hold is off while the strike is requested and set only afterwards, so the "held" row
        // tests a hold that arrives during a strike and not a refused request.
        m_host.held = false;
        m_host.told.clear();
        Start(at);
        m_host.held = c.held;
        for (int i = 0; i < c.updates; ++i)
            m_user.Update(1.0f);
        EXPECT_FALSE(m_user.CurrentStrikeName().IsValid()) << c.what;
        EXPECT_EQ(m_host.told, c.told) << c.what;
        EXPECT_EQ(m_user.GetStrikeBits() & aiSTRIKE_BITS_CLEARED, 0u) << c.what;
    }
}

TEST_F(AiWeaponStrikes, TheSparseTimeGoesWhereItsTypeSays)
{
    auto a = Strike("a");
    auto b = Strike("b");
    auto other = Strike("other");
    a->timeSparse = aiVALUE_RANGE{1, 4.0f, 0.0f};
    // "a" and "b" share weapon 0 while "other" is on weapon 1, so the by-controller rows can show
    // the time reaching "b" and leaving "other" at 0.
    const int32_t atA = Add(a, 0);
    const int32_t atB = Add(b, 0);
    const int32_t atOther = Add(other, 1);
    m_host.state = aiWEAPON_READY;
    struct CASE {
        int32_t type;
        const char* over;
        float a, b, other, shared;
    };
    // The strike's own time is 4 and timeOverSparse is 0.5, so the slot that gets the extra ends
    // at 4.5. The global kind leaves the slots at 0 and hands the 4 to the host.
    const CASE cases[] = {
        {aiSPARSE_DEFAULT, "", 4.0f, 0.0f, 0.0f, -1.0f},
        {aiSPARSE_BY_CONTROLLER, "", 4.5f, 4.0f, 0.0f, -1.0f},    // its own name gets timeOverSparse
        {aiSPARSE_BY_CONTROLLER, "b", 4.0f, 4.5f, 0.0f, -1.0f},   // the named one does
        {aiSPARSE_GLOBAL, "", 0.0f, 0.0f, 0.0f, 4.0f},
    };
    for (const CASE& c : cases) {
        // Each row begins from cleared values, or a time left by the row before could pass for a
        // new one.
        for (const int32_t at : {atA, atB, atOther})
            m_user.GetSlots()[at].sparseTime = 0.0f;
        m_host.shared = -1.0f;
        a->typeSparse = c.type;
        a->timeOverSparse = 0.5f;
        a->snameOverSparse = dsSTRING(c.over);
        Start(atA);
        // The strike is ended directly, without an update, so only the storing of the sparse time
        // is at work here.
        m_user.EndStrike(true);
        EXPECT_FLOAT_EQ(m_user.GetSlots()[atA].sparseTime, c.a) << c.type << c.over;
        EXPECT_FLOAT_EQ(m_user.GetSlots()[atB].sparseTime, c.b) << c.type << c.over;
        EXPECT_FLOAT_EQ(m_user.GetSlots()[atOther].sparseTime, c.other) << c.type << c.over;
        EXPECT_FLOAT_EQ(m_host.shared, c.shared) << c.type << c.over;
    }
    // Ready once the sparse time has run out; marked while above 0.2 s.
    a->typeSparse = aiSPARSE_DEFAULT;
    Start(atA);
    m_user.EndStrike(true);
    EXPECT_FALSE(m_user.IsReadyAgainst(dsSTRID("a")));
    EXPECT_NE(m_user.GetSlots()[atA].enableFlags & aiSLOT_SPARSED, 0u);
    // 4.0 - 3.9 leaves about 0.1 s: under 0.2, so the mark is gone, but above zero, so the strike
    // is still not ready. The mark and the readiness have different limits.
    m_user.UpdateTimers(3.9f);
    EXPECT_FALSE(m_user.IsReadyAgainst(dsSTRID("a")));
    EXPECT_EQ(m_user.GetSlots()[atA].enableFlags & aiSLOT_SPARSED, 0u);
    m_user.UpdateTimers(0.2f);
    EXPECT_TRUE(m_user.IsReadyAgainst(dsSTRID("a")));
    // A name that no slot carries is answered with not ready.
    EXPECT_FALSE(m_user.IsReadyAgainst(dsSTRID("none")));

    // A strike ended because the unit must hold keeps no sparse time
    // unless "isSparsedOnWounded".
    a->isSparsedOnWounded = false;
    m_host.held = true;
    Start(atA);
    m_user.Update(0.1f);
    // "a" still has its sparse time of 4, so an ordinary end would store 4 here.
    EXPECT_FLOAT_EQ(m_user.GetSlots()[atA].sparseTime, 0.0f);
}

TEST_F(AiWeaponStrikes, TheLaserPointerFollowsThePhasesOfAStrikeThatUsesIt)
{
    auto strike = Strike("laser");
    strike->UseLaser = true;
    const int32_t at = Add(strike);
    // The strike asks for the laser in both passes; the second shows that the weapon must have a
    // pointer as well.
    for (const bool pointer : {true, false}) {
        m_host.pointer = pointer;
        m_host.told.clear();
        m_host.laser.clear();
        m_host.state = aiWEAPON_FIRING;
        Start(at);
        m_user.Update(0.1f);
        m_host.state = aiWEAPON_READY;
        m_user.Update(0.1f);
        RunToEnd(0.1f);
        EXPECT_EQ(m_host.told, pointer ? "pointer-on start started:laser pointer-off restore ended:laser "
                                       : "start started:laser restore ended:laser ");
        // Exactly two values are sent, however many updates the strike takes, and none without a
        // pointer.
        const std::vector<float> values = pointer ? std::vector<float>{0.2f, 0.3f} : std::vector<float>();
        EXPECT_EQ(m_host.laser, values);
    }
}

TEST_F(AiWeaponStrikes, SlotsStopAtFifty)
{
    for (int i = 0; i < aiMAX_STRIKE_SLOTS; ++i)
        EXPECT_EQ(m_user.AddSlot(0, Strike(("s" + std::to_string(i)).c_str()), &m_gun), i);
    // A full list refuses the slot with -1 and keeps its count. The slots all use weapon 0 and the
    // same gun, so the limit is on slots, not on weapons.
    EXPECT_EQ(m_user.AddSlot(0, Strike("one_too_many"), &m_gun), -1);
    EXPECT_EQ(m_user.GetSlots().Count(), aiMAX_STRIKE_SLOTS);
}

TEST_F(AiWeaponStrikes, TheAimTestTakesTheAngleFromTheShootingPoint)
{
    auto strike = Strike("aimed");
    strike->typeIsAimedCheck = 0;
    // coeffAim is compared with the cosine of the angle off the muzzle direction; 0.9 allows about
    // 26 degrees.
    strike->coeffAim = 0.9f;
    const int32_t at = Add(strike);
    // Without a strike: any enabled, usable weapon's slot.
    EXPECT_TRUE(m_user.CanHitPoint({0.0f, 0.0f, 10.0f}));
    EXPECT_FALSE(m_user.CanHitPoint({10.0f, 0.0f, 0.0f}));
    // The point straight ahead passed above, so its failure now comes from the disabled gun alone.
    m_user.WeaponDisabled(&m_gun);
    EXPECT_FALSE(m_user.CanHitPoint({0.0f, 0.0f, 10.0f}));
    m_user.WeaponEnabled(&m_gun);
    Start(at);
    // The cosine is 10 / 10.01, about 0.999, which is above 0.9. For the next point it is 2 /
    // 10.2, about 0.2.
    EXPECT_TRUE(m_user.CanHitPoint({0.5f, 0.0f, 10.0f}));
    EXPECT_FALSE(m_user.CanHitPoint({0.0f, 10.0f, 2.0f}));
    // The override lets the point through that has just failed, and is switched off again before
    // the checks that follow.
    m_user.SetAimOverride(true);
    EXPECT_TRUE(m_user.CanHitPoint({0.0f, 10.0f, 2.0f}));
    m_user.SetAimOverride(false);

    // The look point: the aim point plus ten along the aim direction.
    m_host.look = {0.0f, 10.0f, 0.0f};
    m_host.state = aiWEAPON_FIRING;
    m_user.Update(0.1f);
    // The muzzle is at the origin and points along +z, so the look point moves from (0, 10, 0) to
    // (0, 0, 10).
    EXPECT_NEAR(m_host.look.z, 10.0f, 1e-4f);
    EXPECT_NEAR(m_host.look.y, 0.0f, 1e-4f);

    // Stored aim points are used once refreshed, until reset.
    m_user.RefreshAimPoints();
    EXPECT_EQ(m_user.GetSlots()[at].aimFlags & 0x1u, 0x1u);
    m_user.ResetAimPoints();
    EXPECT_EQ(m_user.GetSlots()[at].aimFlags & 0x1u, 0u);
}

TEST_F(AiWeaponStrikes, LobsAimAt45DegreesWithoutASolutionAndLowWhenAsked)
{
    const m3dV origin = {0.0f, 0.0f, 0.0f};
    const m3dV up = {0.0f, 1.0f, 0.0f};
    // Too slow to reach: x - h.
    EXPECT_NEAR(aiLobHeight(origin, {100.0f, 0.0f, 0.0f}, up, 1.0f, 10.0f, 1.0f, false), 100.01f, 1e-3f);
    // The horizontal distance enters with 0.01 added, and the target's height is taken off: 100.01
    // - 20 = 80.01.
    EXPECT_NEAR(aiLobHeight(origin, {100.0f, 20.0f, 0.0f}, up, 1.0f, 10.0f, 1.0f, false), 80.01f, 1e-3f);
    // Two solutions: (v^2 -+ sqrt(u)) / g - h.
    const float low = aiLobHeight(origin, {10.0f, 0.0f, 0.0f}, up, 20.0f, 10.0f, 1.0f, true);
    const float high = aiLobHeight(origin, {10.0f, 0.0f, 0.0f}, up, 20.0f, 10.0f, 1.0f, false);
    // With x = 10.01, v^2 = 400 and g = 10, u is 400^2 - 10 * 10 * 10.01^2, about 149980, and its
    // root 387.27. That gives (400 - 387.27) / 10 = 1.273 for the low arc and (400 + 387.27) / 10
    // = 78.727 for the high one.
    EXPECT_NEAR(low, 1.2727f, 1e-3f);
    EXPECT_NEAR(high, 78.727f, 1e-2f);
    // The solution divides by gravity, so zero gravity has its own answer, 0.
    EXPECT_FLOAT_EQ(aiLobHeight(origin, {10.0f, 0.0f, 0.0f}, up, 20.0f, 0.0f, 1.0f, true), 0.0f);

    // The parabolic lead over heightMax 5 to a target 10 away: rise 10,
    // fall 10, two seconds of flight.
    float height = -1.0f;
    float speed = -1.0f;
    aiParabolicLead(origin, {10.0f, 0.0f, 0.0f}, up, 10.0f, 5.0f, height, speed);
    // Rising 5 under gravity 10 takes a vertical speed of sqrt(2 * 10 * 5) = 10. Crossing 10 in
    // two seconds takes a horizontal speed of 5, so the aim height is 10 * 10 / 5 = 20 and the
    // speed sqrt(10^2 + 5^2) = 11.18.
    EXPECT_NEAR(height, 20.0f, 1e-3f);
    EXPECT_NEAR(speed, 11.1803f, 1e-3f);
    // A target at the origin, or no heightMax: both 0.
    aiParabolicLead({1.0f, 0.0f, 0.0f}, origin, up, 10.0f, 5.0f, height, speed);
    // The call before left 20 and 11.18 in these variables, so the zeros must really be written.
    EXPECT_EQ(height, 0.0f);
    EXPECT_EQ(speed, 0.0f);
    aiParabolicLead(origin, {10.0f, 0.0f, 0.0f}, up, 10.0f, 0.0f, height, speed);
    EXPECT_EQ(height, 0.0f);
    EXPECT_EQ(speed, 0.0f);

    // Without the trajectory mark the component raises nothing.
    const int32_t at = Add(Strike("plain"));
    EXPECT_EQ(m_user.LobCorrectionFor(at), 0.0f);
}

TEST_F(AiWeaponStrikes, RangeIsExclusiveAtBothEnds)
{
    auto strike = Strike("mid");
    strike->distMinUsing = 2.0f;
    strike->distMaxUsing = 10.0f;
    strike->heightDiffMax = 3.0f;
    Add(strike);
    struct CASE {
        float distance;
        float height;
        bool onPath;
        bool inRange;
    };
    // The ends themselves fail: distance 2 and 10, and a height difference of 3. Half a unit
    // inside them passes. The last row is on a path, which does not matter while mayUseOnPath
    // keeps its default.
    const CASE cases[] = {
        {2.0f, 0.0f, false, false}, {2.5f, 0.0f, false, true}, {9.5f, 0.0f, false, true}, {10.0f, 0.0f, false, false},
        {5.0f, 3.0f, false, false}, {5.0f, 2.5f, false, true}, {5.0f, 0.0f, true, true},
    };
    for (const CASE& c : cases) {
        m_host.distance = c.distance;
        // The height difference is taken from the offset's y. The distance is set apart from it,
        // so each limit can be tested alone.
        m_host.offset = {0.0f, c.height, 0.0f};
        m_host.onPath = c.onPath;
        EXPECT_EQ(m_user.IsInRange(dsSTRID("mid")), c.inRange) << c.distance << " " << c.height;
    }
    // The host still has the values of the last row, distance 5 and on a path, which was in range;
    // only this switch changes the answer.
    strike->mayUseOnPath = false;
    EXPECT_FALSE(m_user.IsInRange(dsSTRID("mid")));
    EXPECT_FALSE(m_user.IsInRange(dsSTRID("unknown")));
}

}   // namespace
