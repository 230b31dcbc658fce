// The trail effect: its keys, the sampling of points (steps of a long jump,
// bends), the strand's bound, ageing and fading, the particles it follows,
// the registry's bound, the frame job on several threads and the drawing
// (of what the frame job left).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/draw/vid_rend_driver.h"
#include "engine/fx/sfx_trail.h"
#include "engine/pass/vid_pass_registry.h"
#include "engine/video/vid_draw_data.h"
#include "tests/fx/sfx_test_support.h"

namespace {

// Drives trail effects end to end: a description is derived from key text, a trail made from it is
// fed points or particles, and the tests read back its strands or the draw records of a driver
// owned by the fixture. Attached trails sit in a slot registry that outlives a single test, so
// leftovers must be released and purged or they would add to later counts and draws. A frame runs
// in a fixed order: reset the slot counter, update, then render. Rendering shows what the last
// update left, so a change to a trail needs another update before it is seen.
class SfxTrail : public sfx_test::SfxTest {
protected:
    void SetUp() override
    {
        SfxTest::SetUp();
        RegisterAllPasses();
    }
    void TearDown() override
    {
        // Every trail a test left goes with it.
        for (int32_t slot = 0; slot < sfxTRAIL_SLOTS; ++slot)
            if (sfx_trail* trail = sfxTrailAt(slot))
                trail->Release();
        // Release alone leaves an attached trail in its slot; the purge empties the slots. It has
        // to come after the loop, and before the base class takes down the state it set up in
        // SetUp.
        sfxTrailPurge();
        ClearDrawData();
        SfxTest::TearDown();
    }

    // Registers a description under the name, derived from "sfx_trail", and returns its prototype.
    // The result is null when the lookup fails or gives another type of effect, hence the null
    // checks in the callers. Table-driven tests build a new name for each case so that no case
    // derives from or looks up another's description.
    sfxTRAIL_DESC* Trail(const char* name, const std::string& text)
    {
        m_registry->DeriveDesc(name, "sfx_trail", Section(text));
        return dynamic_cast<sfxTRAIL_DESC*>(Effect(name));
    }

    // A running trail of the description, in a slot when `attach`.
    sfx_trail* Make(sfxTRAIL_DESC* desc, bool attach = false)
    {
        // Without a slot the trail is out of reach of the registry's update, render and purge and
        // of the sweep in TearDown, so the caller must free it, as the tests do with unique_ptr.
        auto* trail = new sfx_trail(desc, dsSTRID("trail"));
        if (attach)
            trail->OnAttach(nullptr, nullptr);
        // A trail takes points while it runs; after Stop, AddPoint leaves it empty, as
        // StoppedTrailTakesNoPoints checks.
        trail->Start();
        return trail;
    }

    // Goes by strand index, where 0 is the oldest point and Count() - 1 the newest, so the result
    // reads from the back of the trail to its front.
    static std::vector<float> Xs(const sfxTRAIL_STRAND& strand)
    {
        std::vector<float> xs;
        for (int32_t i = 0; i < strand.Count(); ++i)
            xs.push_back(strand.At(i).position.x);
        return xs;
    }

    // The records pile up over successive renders, so a test calls ClearDraws before the render it
    // wants to count.
    const std::vector<vidIMM_DRAW_RECORD>& Draws() { return m_driver.GetDynGeom().Draws(); }
    vidREND_DRIVER m_driver;
};

TEST_F(SfxTrail, KeysGiveLifeRateBackFadeAndDefaults)
{
    // The life rate is the inverse of the segment life, so 0.5 gives 2, and a life of 0 falls back
    // to 1 instead of dividing by zero. The transparent length is a fraction held to 0..1, so 2
    // becomes 1 and -1 becomes 0, unless it is given in metres, where 2 stays 2.
    struct CASE {
        const char* text;
        float lifeRate;
        float back;
        bool metres;
    } cases[] = {
        {"timeLifeSeg = 0\n", 1.0f, 0.0f, false},
        {"timeLifeSeg = 0.5\n", 2.0f, 0.0f, false},
        {"distTranspMax = 2\n", 1.0f, 1.0f, false},
        {"distTranspMax = -1\n", 1.0f, 0.0f, false},
        {"distTranspMax = 2\ndistTranspMax_useMeters = true\n", 1.0f, 2.0f, true},
    };
    int n = 0;
    for (const CASE& c : cases) {
        const std::string name = "trail_keys_" + std::to_string(n++);
        sfxTRAIL_DESC* desc = Trail(name.c_str(), c.text);
        ASSERT_NE(desc, nullptr) << c.text;
        EXPECT_NEAR(desc->lifeRate, c.lifeRate, 1e-5f) << c.text;
        EXPECT_NEAR(desc->distTranspMax, c.back, 1e-5f) << c.text;
        EXPECT_EQ(desc->distTranspMaxInMeters, c.metres) << c.text;
        EXPECT_EQ(desc->segSubdivs, 2);
    }
    sfxTRAIL_DESC* full = Trail("trail_full", "degradationRadius = 3\nspeed = [0, 1, 0]\nsfxName = \"sparks\"\n"
                                              "emitName = \"main\"\nshape = \"cylinder\"\nsegSubdivs = 6\n");
    ASSERT_NE(full, nullptr);
    // The radius is stored squared: 3 in the text is 9 here.
    EXPECT_NEAR(full->degradationRadius2, 9.0f, 1e-4f);
    EXPECT_NEAR(full->speed.y, 1.0f, 1e-6f);
    EXPECT_STREQ(full->sfxName.CStr(), "sparks");
    EXPECT_STREQ(full->emitName.CStr(), "main");
    EXPECT_EQ(full->shape, sfxSHAPE_CYLINDER);
    EXPECT_EQ(full->segSubdivs, 6);
}

TEST_F(SfxTrail, LongJumpIsCutIntoStepsOfTheSegmentLength)
{
    sfxTRAIL_DESC* desc = Trail("trail_steps", "maxSegLength = 1\n");
    ASSERT_NE(desc, nullptr);
    struct CASE {
        float jump;
        std::vector<float> xs;
    } cases[] = {
        // L moves 1 from B, 9 steps follow, then P (on the ninth).
        {10.0f, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10}},
        // Only 15 steps after L, then P.
        {100.0f, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 100}},
    };
    for (const CASE& c : cases) {
        std::unique_ptr<sfx_trail> trail(Make(desc));
        trail->AddPoint(0, {0.0f, 0.0f, 0.0f});
        // The repeated point gives the strand a second, newest point that still lies on the first.
        // The jump then pulls that point out to one segment length before any steps are added.
        trail->AddPoint(0, {0.0f, 0.0f, 0.0f});
        trail->AddPoint(0, {c.jump, 0.0f, 0.0f});
        const std::vector<sfxTRAIL_STRAND> strands = trail->Strands();
        ASSERT_EQ(strands.size(), 1u);
        const std::vector<float> xs = Xs(strands[0]);
        // A jump of 10 gives 12 points: the first, the moved one at 1, nine steps from 2 to 10,
        // and the target. A jump of 100 gives 18, because the steps stop after fifteen at 16 and
        // the last segment spans the remaining 84.
        ASSERT_EQ(xs.size(), c.xs.size()) << c.jump;
        for (size_t i = 0; i < xs.size(); ++i)
            EXPECT_NEAR(xs[i], c.xs[i], 1e-4f) << c.jump << " point " << i;
        EXPECT_NEAR(strands[0].At(1).distance, 1.0f, 1e-5f);
        // Distance adds up along the strand, so the last point carries the whole jump even where
        // the step limit left one long segment.
        EXPECT_NEAR(strands[0].Last().distance, c.jump == 10.0f ? 10.0f : 100.0f, 1e-3f);
    }
}

TEST_F(SfxTrail, BendSharperThanTheMinimumStartsASegment)
{
    // The strand runs along x and ends in two points at x = 2, so each next position is judged
    // against that direction. All the moves are shorter than the segment length of 1, which leaves
    // the angle and the minimum move to decide whether a point is added.
    struct CASE {
        float angleMin;
        m3dV next;
        int32_t count;
    } cases[] = {
        {30.0f, {2.0f, 0.5f, 0.0f}, 5},    // 90 degrees: a new point
        {30.0f, {2.5f, 0.0f, 0.0f}, 4},    // straight on: the last point moves
        {95.0f, {2.0f, 0.5f, 0.0f}, 4},    // a bend under the minimum
        {30.0f, {2.03f, 0.0f, 0.0f}, 4},   // too short a move for a bend
    };
    int n = 0;
    for (const CASE& c : cases) {
        const std::string name = "trail_bend_" + std::to_string(n++);
        sfxTRAIL_DESC* desc = Trail(name.c_str(), "maxSegLength = 1\nangleMin = " + std::to_string(c.angleMin) + "\n");
        std::unique_ptr<sfx_trail> trail(Make(desc));
        // 0, 1, 2, 2: a jump of 2 from the first point.
        trail->AddPoint(0, {0.0f, 0.0f, 0.0f});
        trail->AddPoint(0, {0.5f, 0.0f, 0.0f});
        // The newest point is pulled from 0.5 to 1, one step lands at 2 and the target is added at
        // 2 as well, which makes four points.
        trail->AddPoint(0, {2.0f, 0.0f, 0.0f});
        ASSERT_EQ(trail->Strands()[0].Count(), 4);
        trail->AddPoint(0, c.next);
        const sfxTRAIL_STRAND strand = trail->Strands()[0];
        EXPECT_EQ(strand.Count(), c.count) << name;
        // Whether a point was added or the last one moved, the strand has to end exactly at the
        // new position.
        EXPECT_NEAR(strand.Last().position.y, c.next.y, 1e-5f) << name;
        EXPECT_NEAR(strand.Last().position.x, c.next.x, 1e-5f) << name;
    }
}

TEST_F(SfxTrail, StoppedTrailTakesNoPoints)
{
    sfxTRAIL_DESC* desc = Trail("trail_stopped", "");
    std::unique_ptr<sfx_trail> trail(Make(desc));
    trail->Stop();
    trail->AddPoint(0, {1.0f, 0.0f, 0.0f});
    EXPECT_TRUE(trail->IsEmpty());
}

TEST_F(SfxTrail, StrandPastItsBoundOverwritesItsOldestPoint)
{
    sfxTRAIL_STRAND strand;
    // One append more than the strand holds: with a bound of 256 the values run from 0 to 256, the
    // point at 0 is overwritten and index 0 now gives the point at 1.
    for (int32_t i = 0; i < sfxTRAIL_MAX_POINTS + 1; ++i)
        strand.Append({float(i), 0.0f, 0.0f});
    EXPECT_EQ(strand.Count(), sfxTRAIL_MAX_POINTS);
    EXPECT_EQ(strand.Capacity(), sfxTRAIL_MAX_POINTS);
    EXPECT_NEAR(strand.At(0).position.x, 1.0f, 1e-6f);
    EXPECT_NEAR(strand.Last().position.x, 256.0f, 1e-6f);
    // Dropping the oldest point does not rebase the distances: the newest still counts the full
    // 256 from the first point ever added.
    EXPECT_NEAR(strand.Last().distance, 256.0f, 1e-3f);
}

TEST_F(SfxTrail, AgeingFadesTheBackByAlphaOrByDarkeningAndDropsDeadPoints)
{
    struct CASE {
        const char* blend;
        bool additive;
    } cases[] = {{"blend", false}, {"add", true}};
    for (const CASE& c : cases) {
        const std::string name = std::string("trail_fade_") + c.blend;
        // A segment length of 10 keeps the move of 4 in one piece, so the strand has exactly two
        // points, and a transparent length of 1 spreads the fade over the whole strand.
        sfxTRAIL_DESC* desc =
            Trail(name.c_str(), std::string("blend = \"") + c.blend + "\"\ndistTranspMax = 1\nmaxSegLength = 10\n");
        ASSERT_NE(desc, nullptr);
        std::unique_ptr<sfx_trail> trail(Make(desc, true));
        trail->AddPoint(0, {0.0f, 0.0f, 0.0f});
        trail->AddPoint(0, {4.0f, 0.0f, 0.0f});
        ASSERT_TRUE(trail->UpdateFrame(0.25f));
        sfxTRAIL_STRAND strand = trail->Strands()[0];
        ASSERT_EQ(strand.Count(), 2);
        // Age advances by time times the life rate, which is 1 here, so a quarter of a second
        // gives 0.25 of a life.
        EXPECT_NEAR(strand.At(0).age, 0.25f, 1e-5f);
        EXPECT_NEAR(strand.At(0).width, 1.0f, 1e-6f);
        // The oldest point fades out entirely, the newest not at all.
        const uint32_t oldest = strand.At(0).colour;
        const uint32_t newest = strand.At(1).colour;
        EXPECT_EQ(newest, 0xFFFFFFFFu) << c.blend;
        // Alpha blending fades by taking alpha to 0 and leaving the colour white. Additive
        // blending fades by taking the colour to black, which adds nothing, and leaves alpha full.
        EXPECT_EQ(oldest, c.additive ? 0xFF000000u : 0x00FFFFFFu) << c.blend;
        // Past their life both points go, the first only with the second.
        trail->UpdateFrame(1.0f);
        // Both points are now at age 1.25, past their life of 1, yet the strand still holds them.
        // The next update removes them even though it passes no time.
        EXPECT_EQ(trail->Strands()[0].Count(), 2);
        trail->UpdateFrame(0.0f);
        EXPECT_TRUE(trail->IsEmpty()) << c.blend;
    }
}

TEST_F(SfxTrail, FollowsEveryParticleWithAStrandAndLetsDeadOnesFade)
{
    sfxTRAIL_DESC* desc = Trail("trail_particles", "maxSegLength = 10\n");
    std::unique_ptr<sfx_trail> trail(Make(desc));
    partPARTICLE_RING ring;
    ASSERT_TRUE(ring.Reserve(8));
    for (int i = 0; i < 3; ++i)
        ring.Push()->position = {float(i), 0.0f, 0.0f};
    // The second argument is the number of particles born since the last call. All three are new
    // here, so each starts a strand with one point.
    trail->Notify(ring, 3);
    std::vector<sfxTRAIL_STRAND> strands = trail->Strands();
    ASSERT_EQ(strands.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(strands[size_t(i)].Count(), 1);
        EXPECT_NEAR(strands[size_t(i)].At(0).position.x, float(i), 1e-6f);
    }
    // The oldest particle dies, one is born: its strand stays in front to
    // fade, the others take a point each and a new one starts at the back.
    ring.head = (ring.head + 1) % int32_t(ring.items.size());
    // Moving the head on by one, wrapped at the ring's size, and lowering the count drops the
    // oldest particle by hand. The push then brings the ring back to three: two survivors and one
    // newborn.
    --ring.count;
    ring.Push()->position = {7.0f, 0.0f, 0.0f};
    trail->Notify(ring, 1);
    strands = trail->Strands();
    // Three living particles but four strands. Strands are matched to particles from the back, so
    // the newborn takes index 3, the survivors 1 and 2, and the strand of the dead one is left at
    // index 0 without a new point.
    ASSERT_EQ(strands.size(), 4u);
    EXPECT_EQ(strands[0].Count(), 1);
    EXPECT_NEAR(strands[0].At(0).position.x, 0.0f, 1e-6f);
    EXPECT_EQ(strands[1].Count(), 2);
    EXPECT_EQ(strands[2].Count(), 2);
    ASSERT_EQ(strands[3].Count(), 1);
    EXPECT_NEAR(strands[3].At(0).position.x, 7.0f, 1e-6f);
}

TEST_F(SfxTrail, RegistryFullGivesSlotMinusOneAndNoDraw)
{
    sfxTRAIL_DESC* desc = Trail("trail_many", "maxSegLength = 10\n");
    // Counts from what is already registered, so the loop fills exactly the slots that are left.
    const int32_t before = sfxTrailCount();
    std::vector<sfx_trail*> trails;
    for (int32_t i = before; i < sfxTRAIL_SLOTS; ++i)
        trails.push_back(Make(desc, true));
    EXPECT_EQ(sfxTrailCount(), sfxTRAIL_SLOTS);
    for (sfx_trail* trail : trails)
        EXPECT_GE(trail->GetSlot(), 0);
    sfx_trail* extra = Make(desc, true);
    // A full registry is not an error: the trail still runs and takes points, but with slot -1 the
    // shared update and render pass it by.
    EXPECT_EQ(extra->GetSlot(), -1);
    extra->AddPoint(0, {0.0f, 0.0f, 0.0f});
    extra->AddPoint(0, {1.0f, 0.0f, 0.0f});
    for (sfx_trail* trail : trails)
        trail->Release();
    // The other trails have to leave their slots first, or their draws would hide whether the
    // extra one draws. The extra trail does not move into a freed slot.
    sfxTrailPurge();
    sfxTrailResetCounter();
    sfxTrailUpdateAll(0.1f);
    m_driver.GetDynGeom().ClearDraws();
    EXPECT_EQ(sfxTrailRender(sfxSTREAMER_PASS{&m_driver, nullptr, 0, false}), 0);
    EXPECT_TRUE(Draws().empty());
    // Never updated: its points keep their birth age.
    EXPECT_NEAR(extra->Strands()[0].At(0).age, 0.0f, 1e-6f);
    extra->Release();   // no slot: gone at once
    EXPECT_EQ(sfxTrailCount(), before);
}

TEST_F(SfxTrail, PushTrailOnFourThreadsUpdatesEachSlotOnce)
{
    sfxTRAIL_DESC* desc = Trail("trail_threads", "maxSegLength = 10\n");
    std::vector<sfx_trail*> trails;
    for (int i = 0; i < 600; ++i) {
        sfx_trail* trail = Make(desc, true);
        ASSERT_GE(trail->GetSlot(), 0);
        trail->AddPoint(0, {0.0f, 0.0f, 0.0f});
        // Lengths run from 1 to 7, below the segment length of 10, so no trail is cut and each
        // keeps exactly two points.
        trail->AddPoint(0, {float(i % 7) + 1.0f, 0.0f, 0.0f});
        trails.push_back(trail);
    }
    sfxTrailResetCounter();
    // The maxima are kept in the shared template, so earlier updates of the same shape could
    // otherwise raise the value checked at the end.
    sfxTrailClearMaxima();
    std::vector<std::thread> threads;
    // The threads get no range of their own; they share out the slots through the counter reset
    // above.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] { sfxTrailUpdateAll(0.1f); });
    for (std::thread& thread : threads)
        thread.join();
    // The life rate is 1, so one update of 0.1 gives age 0.1. A slot taken by two threads would
    // show 0.2, and a skipped one 0.
    for (sfx_trail* trail : trails)
        EXPECT_NEAR(trail->Strands()[0].At(0).age, 0.1f, 1e-5f) << trail->GetSlot();
    // Each trail streams 2 points and the two end points.
    EXPECT_EQ(sfxTrailTemplate(desc->templateIndex).maxOrdinary, 4);
}

TEST_F(SfxTrail, TemplatesHaveTheirShapesCounts)
{
    // The flat shapes are made of quads with 4 vertices and 2 triangles each: one for the
    // billboard and the parts, two for the cross, four for the star. A cylinder has two rings of
    // sides + 1 vertices, so 3 sides give 8 vertices and 6 triangles, and 0 counts as one side.
    struct CASE {
        int32_t shape;
        int32_t subdivs;
        int32_t vertices;
        int32_t triangles;
    } cases[] = {
        {sfxSHAPE_CROSS, 2, 8, 4}, {sfxSHAPE_STAR, 2, 16, 8},    {sfxSHAPE_BB, 2, 4, 2},
        {sfxSHAPE_PARTS, 2, 4, 2}, {sfxSHAPE_CYLINDER, 3, 8, 6}, {sfxSHAPE_CYLINDER, 0, 4, 2},
    };
    for (const CASE& c : cases) {
        const int32_t index = sfxTrailTemplateFor(c.shape, c.subdivs);
        // Asking again for the same shape and subdivisions must give the same template, not add
        // another.
        EXPECT_EQ(sfxTrailTemplateFor(c.shape, c.subdivs), index);
        const sfxTRAIL_TEMPLATE t = sfxTrailTemplate(index);
        EXPECT_EQ(t.vertexCount, c.vertices) << c.shape;
        EXPECT_EQ(t.triangleCount, c.triangles) << c.shape;
        for (uint16_t i : t.indices)
            EXPECT_LT(i, c.vertices) << c.shape;
    }
}

TEST_F(SfxTrail, DrawsEachSegmentInItsPassOnly)
{
    struct CASE {
        const char* text;
        bool distortionPass;
        size_t draws;
        int32_t vertices;
    } cases[] = {
        // Points 0, 1, 2, 2: three segments of 8 vertices, or 4 diamonds.
        {"shape = \"cross\"\n", false, 1, 24},
        {"shape = \"parts\"\n", false, 1, 16},
        {"shape = \"cross\"\n", true, 0, 0},
        {"shape = \"cross\"\nisDistortion = true\n", true, 1, 24},
    };
    int n = 0;
    for (const CASE& c : cases) {
        const std::string name = "trail_draw_" + std::to_string(n++);
        sfxTRAIL_DESC* desc = Trail(name.c_str(), std::string("maxSegLength = 1\n") + c.text);
        sfx_trail* trail = Make(desc, true);
        trail->AddPoint(0, {0.0f, 0.0f, 0.0f});
        trail->AddPoint(0, {0.0f, 0.0f, 0.0f});
        trail->AddPoint(0, {2.0f, 0.0f, 0.0f});
        ASSERT_EQ(trail->Strands()[0].Count(), 4);
        // Rendering works from what an update prepared. An update of zero time prepares the points
        // without ageing them.
        trail->UpdateFrame(0.0f);
        m_driver.GetDynGeom().ClearDraws();
        sfxTrailRender(sfxSTREAMER_PASS{&m_driver, nullptr, 0, c.distortionPass});
        // A trail draws in the pass that matches its distortion flag, so a plain one leaves no
        // record at all in the distortion pass.
        ASSERT_EQ(Draws().size(), c.draws) << name;
        if (c.draws) {
            EXPECT_EQ(Draws()[0].vertexCount, c.vertices) << name;
            EXPECT_EQ(Draws()[0].tag, vidMakeTag("SFXT")) << name;
        }
        trail->Hide(-1);
        // Hiding takes effect with this update; without it the render would repeat the earlier
        // draw.
        trail->UpdateFrame(0.0f);
        m_driver.GetDynGeom().ClearDraws();
        sfxTrailRender(sfxSTREAMER_PASS{&m_driver, nullptr, 0, c.distortionPass});
        EXPECT_TRUE(Draws().empty()) << name;
        trail->Release();
        // The render covers the whole registry, so a trail left here would add its draws to the
        // next case.
        sfxTrailPurge();
    }
}

// The render job draws beside the actor update: whatever the update does to
// the trails after "push_trail" (hide, release, more points, a new trail)
// waits for the next frame's update, so the frame draws the same either way.
TEST_F(SfxTrail, TheFrameDrawsTheTrailsAsTheirUpdateLeftThem)
{
    sfxTRAIL_DESC* desc = Trail("trail_frame", "maxSegLength = 1\nshape = \"cross\"\n");
    struct CASE {
        const char* change;
        void (*apply)(sfx_trail&);
    } cases[] = {
        {"hidden", [](sfx_trail& t) { t.Hide(-1); }},
        {"released", [](sfx_trail& t) { t.Release(); }},
        {"fed",
         [](sfx_trail& t) {
             t.AddPoint(0, {5.0f, 0.0f, 0.0f});
         }},
    };
    for (const CASE& c : cases) {
        sfx_trail* trail = Make(desc, true);
        trail->AddPoint(0, {0.0f, 0.0f, 0.0f});
        trail->AddPoint(0, {0.0f, 0.0f, 0.0f});
        trail->AddPoint(0, {2.0f, 0.0f, 0.0f});
        sfxTrailResetCounter();
        sfxTrailUpdateAll(0.0f);
        m_driver.GetDynGeom().ClearDraws();
        sfxTrailRender(sfxSTREAMER_PASS{&m_driver, nullptr, 0, false});
        // Points 0, 0, 1, 2: three segments of 8 vertices.
        ASSERT_EQ(Draws().size(), 1u);
        ASSERT_EQ(Draws()[0].vertexCount, 24);
        // The change comes after the update and before the second render, which must still give
        // the same 24 vertices. Even the released trail draws, as it keeps its slot until the
        // purge.
        c.apply(*trail);
        // Started after the update: nothing of it this frame.
        sfx_trail* late = Make(desc, true);
        late->AddPoint(0, {0.0f, 1.0f, 0.0f});
        late->AddPoint(0, {2.0f, 1.0f, 0.0f});
        m_driver.GetDynGeom().ClearDraws();
        sfxTrailRender(sfxSTREAMER_PASS{&m_driver, nullptr, 0, false});
        // A second record, or more vertices in the first, would mean that the late trail or the
        // changed state had reached this frame.
        ASSERT_EQ(Draws().size(), 1u) << c.change;
        EXPECT_EQ(Draws()[0].vertexCount, 24) << c.change;
        trail->Release();
        late->Release();
        sfxTrailPurge();
    }
}

// A trail with more vertices than a batch holds (a cylinder of many
// sides) draws in batches, each locking the scratch buffers once, each
// batch's indices counted from its own first vertex, no segment lost.
TEST_F(SfxTrail, ALongTrailDrawsInBatchesOfOneScratchLockEach)
{
    sfxTRAIL_DESC* desc = Trail("trail_batches", "maxSegLength = 1\nshape = \"cylinder\"\nsegSubdivs = 100\n");
    sfx_trail* trail = Make(desc, true);
    for (int32_t i = 0; i <= 40; ++i)
        trail->AddPoint(0, {float(i), 0.0f, 0.0f});
    // Taken from the strand itself, so the totals below do not depend on how the sampling placed
    // the points.
    const int32_t segments = trail->Strands()[0].Count() - 1;
    const sfxTRAIL_TEMPLATE tpl = sfxTrailTemplate(sfxTrailTemplateFor(sfxSHAPE_CYLINDER, 100));
    // Guards the remainder taken below, which would otherwise divide by zero.
    ASSERT_GT(tpl.vertexCount, 0);
    trail->UpdateFrame(0.0f);
    m_driver.GetDynGeom().ClearDraws();
    // The lock counter runs on for the driver's life, so the test compares the difference with the
    // number of draws.
    const int32_t locks = m_driver.GetScratchLocks();
    sfxTrailRender(sfxSTREAMER_PASS{&m_driver, nullptr, 0, false});
    ASSERT_GT(Draws().size(), 1u);
    EXPECT_EQ(m_driver.GetScratchLocks() - locks, int32_t(Draws().size()));
    int32_t vertices = 0;
    for (const vidIMM_DRAW_RECORD& draw : Draws()) {
        // A batch is made of whole segments; none is split between two draws.
        EXPECT_EQ(draw.vertexCount % tpl.vertexCount, 0);
        // Every batch but the last is full.
        if (&draw != &Draws().back()) {
            EXPECT_EQ(draw.vertexCount, Draws()[0].vertexCount);
        }
        // Indices carried on from the batch before would start at that batch's vertex count and
        // fail here in the second draw.
        for (uint16_t index : draw.indices)
            ASSERT_LT(index, draw.vertexCount);
        vertices += draw.vertexCount;
    }
    EXPECT_EQ(vertices, segments * tpl.vertexCount);
    trail->Release();
    sfxTrailPurge();
}

}   // namespace
