// The enemy manipulator over a host the test plays: the score curve and
// the selection by distance, ready candidates, vanished targets, the
// category lists, the scans (none at distance 0, "player" within 50 for the
// debug throw), a grab and throw through its states, and the boss step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actor/ia_manager.h"
#include "game/ai/dro_ai_manip.h"
#include "game/ai/dro_ai_motion.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/game/gravity_test_support.h"

namespace {

// Plays the unit for the manipulator without any real AI. Tests set the public fields to decide
// what the queries answer, and read the recording fields to see what the manipulator asked for.
// Nothing advances by itself: a strike, once started, counts as running until a test clears the
// field.
class TEST_MANIP_HOST final : public droMANIP_HOST {
public:
    droAI_MOTION& ManipMotion() override { return motion; }
    uint32_t& ManipUnitFlags() override { return unitFlags; }
    bool ManipOutOfAction() const override { return outOfAction; }
    m3dV ManipPosition() const override { return position; }
    m3dV ManipUp() const override { return up; }
    m3dV ManipLookPosition() const override { return position; }
    float ManipScanHeight() const override { return 2.0f; }
    objINSTANCE* ManipOwnInstance() const override { return nullptr; }
    int32_t ManipCollect(const m3dV& low, const m3dV& high, cdtFILTER* filter, objINSTANCE** out,
                         int32_t capacity) override
    {
        // Counted on every call, so a test can tell a scan that found nothing from one that never
        // asked.
        ++collects;
        boxLow = low;
        boxHigh = high;
        scannedCategories.clear();
        // The names are read back through the filter's real type. With another kind of filter the
        // list stays empty, as it was cleared just above.
        if (auto* scan = dynamic_cast<droMANIP_SCAN_FILTER*>(filter))
            for (dsSTRID id : scan->Categories())
                scannedCategories.push_back(id.GetStr());
        int32_t count = 0;
        // Hands back the prepared instances without testing them against the box or the filter, so
        // a test decides directly what a scan finds. Instances beyond the capacity are left out,
        // and the count returned never exceeds it.
        for (objINSTANCE* instance : inBox)
            if (count < capacity)
                out[count++] = instance;
        return count;
    }
    bool ManipStrikeAvailable(dsSTRID) override { return true; }
    bool ManipStrikeUsable(dsSTRID) override { return true; }
    bool ManipCanAimAt(dsSTRID, const m3dV&) override { return canAim; }
    bool ManipStartStrike(dsSTRID strike) override
    {
        strikes.push_back(strike.GetStr());
        running = true;
        return true;
    }
    bool ManipCurrentStrike(float& duration) override
    {
        // Written even when no strike runs; the return value alone tells whether there is one.
        duration = strikeDuration;
        return running;
    }
    bool ManipStrikeRunning() const override { return running; }
    void ManipLookAt(const m3dV& point, const char* label) override
    {
        look = point;
        lookActive = true;
        // A null label leaves the former one standing; only ManipResetLook clears it.
        if (label)
            this->label = label;
    }
    void ManipResetLook() override
    {
        lookActive = false;
        label.clear();
    }
    bool ManipLookActive() const override { return lookActive; }
    float ManipSpeedSq() const override { return speedSq; }
    // A fixed draw makes each random choice repeatable. The boss test depends on it being above
    // 0.5.
    float ManipRandom() override { return 0.75f; }
    int32_t ManipStrikeWish(bool) override { return 0; }
    bool ManipIsLocalPlayer(const entENTITY&) const override { return false; }
    void ManipGrapped(entENTITY* target) override { grapped.push_back(target); }
    void ManipStrikeEnd(const char* strike) override { strikeEnds.push_back(strike); }
    bool ManipPrepareThrow(entENTITY&, bool, m3dV& grabPoint) override
    {
        // The point is filled in whether or not the path is free, so a refusal shows only in the
        // return value.
        grabPoint = {1.0f, 2.0f, 3.0f};
        return throwPath;
    }
    bool ManipUsageReports(dsSTRID) const override { return false; }
    void ManipThrowEnded() override { ++throwEnds; }

    droAI_MOTION motion;
    uint32_t unitFlags = droUNIT_HAS_GRAVLINK;
    bool outOfAction = false;
    m3dV position = {0.0f, 0.0f, 0.0f};
    m3dV up = {0.0f, 1.0f, 0.0f};
    std::vector<objINSTANCE*> inBox;
    int collects = 0;
    m3dV boxLow, boxHigh;
    std::vector<std::string> scannedCategories;
    bool canAim = true;
    bool running = false;
    float strikeDuration = 2.0f;
    std::vector<std::string> strikes;
    m3dV look = {0.0f, 0.0f, 0.0f};
    bool lookActive = false;
    std::string label;
    float speedSq = 0.0f;
    std::vector<entENTITY*> grapped;
    std::vector<std::string> strikeEnds;
    bool throwPath = true;
    int throwEnds = 0;
};

class DroAiManip : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        // The property has to be registered before Crate can give an entity gravity bodies.
        gravity_test::RegisterGravityProperty();
    }
    // An entity whose instance is centred `distance` along x from the
    // origin; with magnitudes, a gravity property with those bodies.
    entENTITY* Crate(const char* name, float distance, std::initializer_list<float> magnitudes = {})
    {
        entENTITY* entity = StartEntity("entity", name);
        EXPECT_NE(entity, nullptr);
        if (!entity)
            return nullptr;
        const m3dV wanted = {distance, 0.0f, 0.0f};
        entity->GetInstance()->SetPosition(wanted);
        const m3dBOX box = entity->GetInstance()->GetBox();
        // Moves the instance by the gap between its box centre and the wanted point, as distances
        // are meant to the centre and not to the instance's origin. With 10 wanted and a centre
        // found at 10.5, the instance is put at 9.5.
        entity->GetInstance()->SetPosition(wanted - ((box.min + box.max) * 0.5f - wanted));
        // An empty list and a list holding 0 differ: the first gives no gravity property at all,
        // the second a property with one weightless body, which makes the candidate ready.
        if (magnitudes.size() > 0) {
            EXPECT_NE(gravity_test::AddGravity(entity, magnitudes), nullptr);
        }
        return entity;
    }
    TEST_MANIP_HOST m_host;
};

TEST_F(DroAiManip, TheDefaultCurveScoresByDistanceAndSelectsOnlyAboveZero)
{
    droAI_MANIP manip(m_host);
    struct CASE {
        float distance;
        float low, high;   // the score's bounds
        bool selected;
    };
    int n = 0;
    // The bounds follow the curve from about 20 near the unit to 22 at 15 m, then down through 5
    // at 25 m. The sign changes between 28.5 and 28.7 m, and the score goes on falling beyond. At
    // distance 0 it is about zero, which is not enough to be selected.
    for (const CASE c :
         {CASE{3.0f, 19.99f, 20.01f, true}, CASE{9.0f, 20.0f, 22.0f, true}, CASE{15.0f, 21.99f, 22.01f, true},
          CASE{25.0f, 4.99f, 5.01f, true}, CASE{28.5f, 0.0f, 0.2f, true}, CASE{28.7f, -0.2f, 0.0f, false},
          CASE{60.0f, -50.0f, -40.0f, false}, CASE{0.0f, -0.01f, 0.01f, false}}) {
        SCOPED_TRACE(c.distance);
        // A fresh manipulator for each distance keeps the crate the only candidate, so index 0 is
        // the one just added and earlier crates cannot win the selection.
        droAI_MANIP one(m_host);
        const std::string name = "t_crate_" + std::to_string(n++);
        ASSERT_TRUE(one.Add(Crate(name.c_str(), c.distance)));
        EXPECT_GE(manip.CurveScore(c.distance), c.low);
        EXPECT_LE(manip.CurveScore(c.distance), c.high);
        EXPECT_EQ(one.Select() >= 0, c.selected);
        EXPECT_GE(one.Candidates()[0].score, c.low);
        EXPECT_LE(one.Candidates()[0].score, c.high);
    }
}

TEST_F(DroAiManip, AReadyCandidateScoresAHundredTimesAndWinsOverANearerOne)
{
    droAI_MANIP manip(m_host);
    // At 15 m the curve gives 22, and with gravity still acting that is the whole score. The
    // floating crate at 25 m gets only 5 from the curve, but being ready multiplies it to 500, so
    // index 1 wins.
    entENTITY* heavy = Crate("t_heavy", 15.0f, {9.81f});
    entENTITY* floating = Crate("t_floating", 25.0f, {0.0f});
    ASSERT_TRUE(manip.Add(heavy));
    ASSERT_TRUE(manip.Add(floating));
    EXPECT_FALSE(manip.Add(heavy)) << "listed once";
    EXPECT_EQ(manip.Select(), 1);
    EXPECT_NEAR(manip.Candidates()[0].score, 22.0f, 0.01f);
    EXPECT_NEAR(manip.Candidates()[1].score, 500.0f, 1.0f);
    // One the strike-start strike cannot be aimed at scores -888 and
    // leaves nothing selected.
    m_host.canAim = false;
    EXPECT_EQ(manip.SelectOnce(), -1);
    EXPECT_FLOAT_EQ(manip.Candidates()[1].score, droMANIP_NO_AIM_SCORE);
}

TEST_F(DroAiManip, AVanishedTargetScoresMinus999UntilTheNextScanDropsIt)
{
    droAI_MANIP manip(m_host);
    entENTITY* crate = Crate("t_gone", 10.0f);
    ASSERT_TRUE(manip.Add(crate));
    // Removal and purge together make the entity really go away while the manipulator still lists
    // it.
    iaMANAGER::Get().RemoveObject(crate, nullptr);
    iaMANAGER::Get().Purge();
    // Scoring marks the entry but keeps it in the list, so the count is still one.
    manip.ScoreAll();
    ASSERT_EQ(manip.Candidates().Count(), 1);
    EXPECT_FLOAT_EQ(manip.Candidates()[0].score, droMANIP_GONE_SCORE);
    EXPECT_EQ(manip.SelectOnce(), -1);
    // A scan of distance 0 does nothing, not even the drop.
    manip.Scan(0.0f);
    EXPECT_EQ(m_host.collects, 0);
    EXPECT_EQ(manip.Candidates().Count(), 1);
    // The host's box is empty, so this scan adds nothing and the count of zero shows the drop
    // alone.
    manip.Scan(5.0f);
    EXPECT_EQ(m_host.collects, 1);
    EXPECT_EQ(manip.Candidates().Count(), 0);
}

TEST_F(DroAiManip, CategoryListsAreSortedKnownIdsAndABadTextKeepsTheOldList)
{
    droAI_MANIP manip(m_host);
    // Making the ids first interns both names. SetCategories accepts only names that are already
    // known, so without this line the list below would be refused.
    const dsSTRID crate("t_cat_crate"), barrel("t_cat_barrel");
    // Empty pieces are skipped, blanks round a name dropped, a repeat kept once.
    EXPECT_TRUE(manip.SetCategories("t_cat_crate,,t_cat_barrel, ,  t_cat_crate "));
    ASSERT_EQ(manip.Categories().Count(), 2);
    EXPECT_TRUE(droAI_MANIP::HasCategory(manip.Categories(), crate));
    EXPECT_TRUE(droAI_MANIP::HasCategory(manip.Categories(), barrel));
    // The order is that of the interned string pointers, not of the alphabet. std::less is used
    // because it gives a total order even for pointers into unrelated storage.
    EXPECT_TRUE(std::less<const char*>()(manip.Categories()[0].GetStr(), manip.Categories()[1].GetStr()));
    // One unknown name refuses the whole text, even though the piece before it is known, and the
    // two earlier entries stay.
    EXPECT_FALSE(manip.SetCategories("t_cat_crate,t_cat_never_interned_anywhere"));
    EXPECT_EQ(manip.Categories().Count(), 2);
    // An empty id belongs to no category.
    EXPECT_FALSE(droAI_MANIP::HasCategory(manip.Categories(), dsSTRID()));

    // A curve text without a point keeps the curve.
    EXPECT_FALSE(manip.SetCurve("far away"));
    EXPECT_NEAR(manip.CurveScore(15.0f), 22.0f, 0.01f);
    EXPECT_TRUE(manip.SetCurve("0;1 | 10;11"));
    // Scores between two points are interpolated: halfway from 0;1 to 10;11 gives 1 + 5 = 6.
    EXPECT_NEAR(manip.CurveScore(5.0f), 6.0f, 0.01f);
}

TEST_F(DroAiManip, TheScanBoxAndTheDebugThrowsPlayerCategory)
{
    droAI_MANIP manip(m_host);
    m_host.position = {1.0f, 2.0f, 3.0f};
    entENTITY* crate = Crate("t_found", 4.0f);
    // The crate is placed in the host's answer by hand, since the host does not look at positions.
    m_host.inBox.push_back(crate->GetInstance());
    ASSERT_TRUE(manip.SetCategories("t_cat_crate"));
    manip.Scan(10.0f);
    EXPECT_EQ(manip.Candidates().Count(), 1);
    EXPECT_EQ(m_host.scannedCategories, std::vector<std::string>{"t_cat_crate"});
    // Half-size 10, and the scan height along the up axis (y).
    EXPECT_NEAR(m_host.boxLow.x, -9.0f, 1e-5f);
    // From the position (1, 2, 3), x starts at 1 - 10 = -9 and z ends at 3 + 10 = 13.
    EXPECT_NEAR(m_host.boxHigh.z, 13.0f, 1e-5f);
    // Along the up axis the scan height of 2 replaces the distance: 2 - 2 = 0 and 2 + 2 = 4.
    EXPECT_NEAR(m_host.boxLow.y, 0.0f, 1e-5f);
    EXPECT_NEAR(m_host.boxHigh.y, 4.0f, 1e-5f);
    manip.Scan(10.0f);
    EXPECT_EQ(manip.Candidates().Count(), 1) << "found twice, listed once";

    m_host.inBox.clear();
    // Up now points along negative z, so the short side of the box moves to z: twice the height
    // gives 4, while x spans twice 50. The negative sign must not swap the low and high corners,
    // or the differences below would come out negative.
    m_host.up = {0.0f, 0.0f, -1.0f};
    // This scan asks for "player" in place of the configured category. The crate still exists, but
    // as the box no longer returns it, it leaves the list.
    manip.ThrowPlayerScan();
    EXPECT_EQ(manip.Candidates().Count(), 0);
    EXPECT_EQ(m_host.scannedCategories, std::vector<std::string>{"player"});
    EXPECT_NEAR(m_host.boxHigh.x - m_host.boxLow.x, 100.0f, 1e-4f);
    EXPECT_NEAR(m_host.boxHigh.z - m_host.boxLow.z, 4.0f, 1e-4f);
}

TEST_F(DroAiManip, AReadyCandidateIsGraspedThrownAndReportedAfterTheDelay)
{
    droAI_MANIP manip(m_host);
    // A weightless body makes the crate ready from the start, so the first request goes straight
    // to the throw without an aiming strike.
    entENTITY* crate = Crate("t_thrown", 10.0f, {0.0f});
    ASSERT_TRUE(manip.Add(crate));
    droMANIP_STRIKE_REQUEST request;
    manip.StrikeChoice(request);
    EXPECT_TRUE(request.taken);
    EXPECT_EQ(m_host.strikes, std::vector<std::string>{"manipulator"});
    EXPECT_EQ(manip.State(), droMANIP_THROWING);
    EXPECT_NEAR(manip.Timer(), 1.5f, 1e-5f);
    EXPECT_NE(m_host.motion.engineFlags & droENG_THROW_UNDER_WAY, 0u);
    EXPECT_FLOAT_EQ(manip.GrabPoint().y, 2.0f);
    // Seven ticks reach 0.7 s and must not report yet; the eighth, at 0.8 s, does.
    for (int i = 0; i < 7; ++i)
        manip.Tick(0.1f);
    EXPECT_TRUE(m_host.grapped.empty());
    manip.Tick(0.1f);
    ASSERT_EQ(m_host.grapped.size(), 1u);
    EXPECT_EQ(m_host.grapped[0], crate);
    // The limit of ten rounds turns a throw that never ends into a failed state check and not a
    // hang. The host still says that the strike is running, so the end does not wait for it to
    // stop.
    for (int i = 0; i < 10 && manip.State() == droMANIP_THROWING; ++i) {
        manip.Tick(0.1f);
        manip.Update(0.1f);
    }
    EXPECT_EQ(manip.State(), droMANIP_IDLE);
    EXPECT_EQ(m_host.throwEnds, 1);
    EXPECT_EQ(m_host.motion.engineFlags & droENG_THROW_UNDER_WAY, 0u);
    // Still one report after the throw has ended: the grab is told once, not on each later tick.
    EXPECT_EQ(m_host.grapped.size(), 1u);
}

TEST_F(DroAiManip, AnObjectInGravityIsAimedAtFirstThenGraspedWhenItFloats)
{
    droAI_MANIP manip(m_host);
    manip.Configure("", false, 0.5f);
    // With gravity acting the crate is not ready, which sends the first request to the
    // strike-start strike and the aiming state.
    entENTITY* crate = Crate("t_aimed", 10.0f, {9.81f});
    ASSERT_TRUE(manip.Add(crate));
    droMANIP_STRIKE_REQUEST request;
    manip.StrikeChoice(request);
    EXPECT_EQ(m_host.strikes, std::vector<std::string>{droMANIP_STRIKE_START});
    EXPECT_EQ(manip.State(), droMANIP_AIMING);
    EXPECT_EQ(m_host.label, droMANIP_LABEL);
    EXPECT_NE(m_host.motion.flags & droMF_MANIPULATING, 0u);
    EXPECT_FLOAT_EQ(manip.TimeOut(), 6.0f);
    // Before the grasp delay the request is only taken.
    droMANIP_STRIKE_REQUEST early;
    manip.StrikeChoice(early);
    EXPECT_TRUE(early.taken);
    // No second strike was started, although the request was marked as taken.
    EXPECT_EQ(m_host.strikes.size(), 1u);
    // Five ticks of 0.1 s bring the time to the 0.5 s given to Configure.
    for (int i = 0; i < 5; ++i)
        manip.Tick(0.1f);
    // The strike made it weightless: it is grasped.
    droFindGravityProperty(crate)->GetBodies()[0].body->SetGravity({0.0f, 0.0f, 0.0f});
    droMANIP_STRIKE_REQUEST grasp;
    manip.StrikeChoice(grasp);
    EXPECT_EQ(m_host.strikes, (std::vector<std::string>{droMANIP_STRIKE_START, droMANIP_STRIKE}));
    EXPECT_EQ(manip.State(), droMANIP_THROWING);
    EXPECT_TRUE(m_host.label.empty()) << "the look is the unit's again";

    // Without a line to the target the grasp resets.
    droAI_MANIP blocked(m_host);
    entENTITY* hidden = Crate("t_hidden", 10.0f, {0.0f});
    ASSERT_TRUE(blocked.Add(hidden));
    // Set before the request, because the path is asked for while the grasp is being made.
    m_host.throwPath = false;
    droMANIP_STRIKE_REQUEST failed;
    blocked.StrikeChoice(failed);
    EXPECT_EQ(blocked.State(), droMANIP_IDLE);
    EXPECT_FLOAT_EQ(blocked.Timer(), droMANIP_RESET_TIMER);
}

TEST_F(DroAiManip, TheBossFollowUpNeverFiresWhileTheUnitMovesOrStrikes)
{
    struct CASE {
        float speedSq;
        bool running;
    };
    // Each case breaks just one condition: the first moves too fast with no strike running, the
    // second is slow enough but busy with a strike.
    for (const CASE c : {CASE{1.5f, false}, CASE{0.5f, true}}) {
        SCOPED_TRACE(c.speedSq);
        // A host of its own for each case, so that the recorded strike ends start empty.
        TEST_MANIP_HOST boss;
        boss.motion.movementFlags |= droMOVE_BOSS_STEP;
        droAI_MANIP manip(boss);
        manip.Configure("", true, 0.0f);
        boss.speedSq = c.speedSq;
        boss.running = c.running;
        // 1200 steps of 0.1 s make 120 s, many times the 6 s wait. The timer still stands at its
        // full period afterwards, so it is held there while the unit is busy and does not count
        // down in secret.
        for (int i = 0; i < 1200; ++i)
            manip.BossStep(0.1f);
        EXPECT_TRUE(boss.strikeEnds.empty());
        EXPECT_FLOAT_EQ(manip.BossTimer(), droMANIP_BOSS_PERIOD);
        // Still and idle: the follow-up comes 6 s later.
        boss.speedSq = 0.0f;
        boss.running = false;
        // 6 s in steps of 0.1 s is 60 frames; one frame either way allows for rounding in the
        // summed floats. The cap of 200 ends the loop if the follow-up never comes.
        int frames = 0;
        while (boss.strikeEnds.empty() && frames < 200) {
            manip.BossStep(0.1f);
            ++frames;
        }
        EXPECT_GE(frames, 59);
        EXPECT_LE(frames, 61);
        // The draw above 0.5 picks the strike-start strike.
        EXPECT_EQ(boss.strikeEnds, std::vector<std::string>{droMANIP_STRIKE_START});
    }
}

}   // namespace
