// The flush stream "sfx_flush": its keys, emission at the nozzle, the pieces
// it hands its points to, the flight in gravity and without it, the stop at
// a wall with its strike, and the strip it feeds "sfx_flush_streamer"
// (while another thread reads it, as the render preparation does).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>

#include "engine/actor/brand.h"
#include "engine/actor/ent_create.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/col/cdt_filter.h"
#include "engine/colactor/ent_hit_info.h"
#include "engine/fx/sfx_entity_effects.h"
#include "engine/fx/sfx_static_streamer.h"
#include "engine/level/lvl_template_library.h"
#include "game/fx/dro_fx_path_lock.h"
#include "game/fx/dro_fx_registration.h"
#include "game/fx/dro_sfx_flush.h"
#include "game/fx/sfx_flush_streamer.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// A wall across the x axis at x = 5, facing the origin.
bool FlushWallAtFive(const m3dV& from, const m3dV& to, cdtFILTER* filter, entHIT_INFO& hit, m3dV& normal)
{
    (void)filter;
    if ((from.x - 5.0f) * (to.x - 5.0f) > 0.0f || from.x == to.x)
        return false;
    const float t = (5.0f - from.x) / (to.x - from.x);
    hit.Set(from + (to - from) * t, nullptr, nullptr);
    normal = m3dV{from.x < 5.0f ? -1.0f : 1.0f, 0.0f, 0.0f};
    return true;
}

bool FlushNoWorld(const m3dV&, const m3dV&, cdtFILTER*, entHIT_INFO&, m3dV&) { return false; }
m3dV FlushDownGravity(const m3dV&) { return m3dV{0.0f, -9.81f, 0.0f}; }
m3dV FlushZeroGravity(const m3dV&) { return m3dV{0.0f, 1e-7f, 0.0f}; }

class droSfxFlush : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(sfxRegisterDescRegistry());
        ASSERT_TRUE(sfxRegisterStaticStreamer());
        sfxInstallEntityEffects();
        ASSERT_TRUE(droRegisterSfxFlush());
        droSFX_FLUSH::SetSegmentTest(&FlushNoWorld);
        droSFX_FLUSH::SetGravity(&FlushDownGravity);
        // Pieces are made from the class: it needs a template.
        objTEMPLATE* tpl = m_scene->AllocTemplate();
        tpl->SetName("t_flush_tpl");
        lvlTEMPLATE_LIBRARY::Get().Add("t_flush_tpl", "", psSECTION(), tpl);
        if (!sfxGetDescRegistry()->FindDesc("fx_lava_strip"))
            sfxGetDescRegistry()->DeriveDesc("fx_lava_strip", droSFX_FLUSH_STREAMER_CLASS,
                                             Section("pointsTranspMax = 0.5\n"));
    }
    void TearDown() override
    {
        droSFX_FLUSH::SetSegmentTest(nullptr);
        droSFX_FLUSH::SetGravity(nullptr);
        entSetEffectsFactory(nullptr);
        lvlTEMPLATE_LIBRARY::Get().Clear();
        EntityTest::TearDown();
    }
    // A flush of a class under "sfx_flush" with the text, its nozzle at the
    // origin pointing along +x.
    droSFX_FLUSH* StartFlush(const char* cls, const std::string& text)
    {
        Derive(cls, droSFX_FLUSH_CLASS, "nameTpl = \"t_flush_tpl\"\n" + text);
        // Made as the game makes it, so that it knows its class.
        entINST_PARAMS params;
        auto* flush = dynamic_cast<droSFX_FLUSH*>(entCreateEntity(m_scene, cls, nullptr, &params, 0));
        if (flush)
            flush->SetSource(m3dV{0.0f, 0.0f, 0.0f}, m3dV{1.0f, 0.0f, 0.0f}, 0.0f);
        return flush;
    }
    static constexpr const char* kSlowStream = "pointsSpeedMin = 10\npointsSpeedMax = 10\npointsBreakDistance = 100\n";
};

TEST_F(droSfxFlush, KeysTakeTheirDefaultsFromTheRightPlaceAndBadOnesAreWarned)
{
    Derive("t_parent", droSFX_FLUSH_CLASS, "cdApproxRange = 3\npointsAccel = 20\n");
    Derive("t_child", "t_parent", "pointsAccel = 7\npointsDistance = -1\ncdCheckTime = -0.5\n");
    testing::internal::CaptureStderr();
    auto* parent = dynamic_cast<droSFX_FLUSH*>(StartEntity("t_parent", "parent"));
    auto* child = dynamic_cast<droSFX_FLUSH*>(StartEntity("t_child", "child"));
    const std::string warned = testing::internal::GetCapturedStderr();
    ASSERT_NE(parent, nullptr);
    ASSERT_NE(child, nullptr);
    EXPECT_FLOAT_EQ(parent->Keys().cdApproxRange, 3.0f);
    // Left out, the range is 1 whatever the parent said; the deceleration
    // follows the acceleration just read.
    EXPECT_FLOAT_EQ(child->Keys().cdApproxRange, 1.0f);
    EXPECT_FLOAT_EQ(child->Keys().pointsDecel, 7.0f);
    EXPECT_FLOAT_EQ(child->Keys().pointsDistance, 0.2f);
    EXPECT_FLOAT_EQ(child->Keys().cdCheckTime, 0.0f);
    EXPECT_NE(warned.find("pointsDistance"), std::string::npos) << warned;
    EXPECT_NE(warned.find("cdCheckTime"), std::string::npos) << warned;
    EXPECT_NE(warned.find("t_child"), std::string::npos) << warned;
}

// Keys that blow a stream apart (a spring past all measure, speeds at the
// float's end, no life) neither crash the step nor strike anything with a
// point that is not a number.
TEST_F(droSfxFlush, HostileKeysStepWithoutStrikingAnything)
{
    droSFX_FLUSH::SetSegmentTest(&FlushWallAtFive);
    const char* const classes[][2] = {
        {"t_wild_spring", "densityCoeff = 1e30\npointsDistance = 0\ncdApproxRange = -1\n"},
        {"t_wild_speed", "pointsSpeedMin = 3e38\npointsSpeedMax = 3e38\npointsAccel = 3e38\n"},
        {"t_no_life", "pointsLifeTime = -1\npointsBreakDistance = 0\n"},
    };
    for (const auto& c : classes) {
        droSFX_FLUSH* flush = StartFlush(c[0], c[1]);
        ASSERT_NE(flush, nullptr) << c[0];
        for (int frame = 0; frame < 30; ++frame) {
            flush->SetEmitting(frame % 10 != 9);
            flush->FlushStep(0.05f);
        }
        for (const droFLUSH_POINT& point : flush->Points())
            EXPECT_FALSE(std::isnan(point.age)) << c[0];
        EXPECT_LE(flush->hitCount, 30) << c[0];
    }
}

TEST_F(droSfxFlush, EmissionAppendsAtOnceThenOnlyPastTheSpacingAndClosingHandsTheStreamToAPiece)
{
    droSFX_FLUSH* flush = StartFlush("t_emit", kSlowStream);
    ASSERT_NE(flush, nullptr);
    flush->SetEmitting(true);
    ASSERT_EQ(flush->Points().Count(), 1);
    // Kept on with the nozzle still: one point more (the first has left),
    // then none while the two newest lie closer than the spacing.
    flush->SetEmitting(true);
    EXPECT_EQ(flush->Points().Count(), 2);
    flush->SetEmitting(true);
    EXPECT_EQ(flush->Points().Count(), 2);
    // The older point flies 10 m/s: after 0.05 s it is 0.5 m off.
    flush->SimulatePoints(0.05f);
    flush->SetEmitting(true);
    EXPECT_EQ(flush->Points().Count(), 3);
    const int32_t before = flush->Points().Count();
    flush->SetEmitting(false);
    EXPECT_EQ(flush->Points().Count(), 0);
    ASSERT_EQ(flush->Pieces().Count(), 1);
    auto* piece = dynamic_cast<droSFX_FLUSH*>(flush->Pieces()[0].Get());
    ASSERT_NE(piece, nullptr);
    // Closing released the newest point and added one: all go to the piece.
    EXPECT_EQ(piece->Points().Count(), before + 1);
    EXPECT_FALSE(piece->emitting);
    // A piece with points is not used again; an empty one is.
    droSFX_FLUSH* fresh = flush->GetPiece();
    EXPECT_NE(fresh, piece);
    EXPECT_EQ(flush->GetPiece(), fresh);
    EXPECT_EQ(flush->Pieces().Count(), 2);
}

// A free piece is stepped by the stream it split from, once a frame: its
// own update leaves it, so it flies no faster than the stream.
TEST_F(droSfxFlush, APieceIsSteppedOnceAFrameByTheStreamItSplitFrom)
{
    droSFX_FLUSH::SetGravity(&FlushZeroGravity);
    droSFX_FLUSH* flush = StartFlush("t_split", std::string(kSlowStream) + "pointsDecel = 0\ndensityCoeff = 0\n");
    ASSERT_NE(flush, nullptr);
    flush->SetEmitting(true);
    flush->SimulatePoints(0.05f);
    flush->SetEmitting(false);
    ASSERT_EQ(flush->Pieces().Count(), 1);
    auto* piece = dynamic_cast<droSFX_FLUSH*>(flush->Pieces()[0].Get());
    ASSERT_NE(piece, nullptr);
    ASSERT_FALSE(piece->Points().IsEmpty());
    const m3dV before = piece->Points()[0].position;
    const m3dV velocity = piece->Points()[0].velocity;
    gsFRAME_STATE::SetFrameTime(0.01f);
    piece->Update();
    EXPECT_LT((piece->Points()[0].position - before).Length(), 1e-6f);
    flush->FlushStep(0.01f);
    EXPECT_LT((piece->Points()[0].position - (before + velocity * 0.01f)).Length(), 1e-4f);
    gsFRAME_STATE::SetFrameTime(0.0f);
}

TEST_F(droSfxFlush, PointsFallAlongGravityKeepFlyingWithoutItAndAPointAtRestStartsDown)
{
    droSFX_FLUSH* flush = StartFlush("t_fly", "pointsAccel = 10\npointsDecel = 2\npointsBreakDistance = 100\n");
    ASSERT_NE(flush, nullptr);
    struct CASE {
        droFLUSH_GRAVITY gravity;
        m3dV velocity;
        m3dV expected;   // the velocity after one step of 0.1 s
    };
    const CASE cases[] = {
        // Zero gravity: only the slowing along the motion, 2 x 0.1.
        {&FlushZeroGravity, {3.0f, 0.0f, 0.0f}, {2.8f, 0.0f, 0.0f}},
        // At rest: slowed along (0, 1, 0), so it moves down.
        {&FlushZeroGravity, {0.0f, 0.0f, 0.0f}, {0.0f, -0.2f, 0.0f}},
        // Gravity: sampled after the move (10 down, shown by the next
        // step), and the slowing of a point at rest.
        {&FlushDownGravity, {0.0f, 0.0f, 0.0f}, {0.0f, -1.2f, 0.0f}},
    };
    for (const CASE& c : cases) {
        droSFX_FLUSH::SetGravity(c.gravity);
        dsVECTOR<droFLUSH_POINT>& points = flush->Points();
        points.Clear();
        droFLUSH_POINT point;
        point.velocity = c.velocity;
        points.Push(point);
        points.Push(droFLUSH_POINT{});   // the newest is not slowed
        points.Last().position = m3dV{0.0f, 0.0f, -0.1f};
        // The first step samples gravity after the move, so the second
        // shows it; the case is the first step's velocity plus the sample.
        flush->SimulatePoints(0.1f);
        const m3dV v = flush->Points()[0].velocity;
        const m3dV sampled = flush->Points()[0].acceleration * 0.1f;
        EXPECT_NEAR(v.x + sampled.x, c.expected.x, 1e-4f) << c.velocity.x;
        EXPECT_NEAR(v.y + sampled.y, c.expected.y, 1e-4f) << c.velocity.x;
    }
}

TEST_F(droSfxFlush, AStreamStopsAtAWallAndStrikesOnce)
{
    droSFX_FLUSH::SetSegmentTest(&FlushWallAtFive);
    droSFX_FLUSH::SetGravity(&FlushZeroGravity);
    droSFX_FLUSH* flush = StartFlush("t_wall", "pointsSpeedMin = 20\npointsSpeedMax = 20\npointsDecel = 0\n"
                                               "pointsDistance = 0.5\npointsBreakDistance = 100\ncdCheckTime = 10\n");
    ASSERT_NE(flush, nullptr);
    // Half a second of emission at 20 m/s without a check: the stream
    // reaches about 10 m, through the wall.
    flush->SetEmitting(true);
    for (int frame = 0; frame < 50; ++frame) {
        flush->SimulatePoints(0.01f);
        flush->SetEmitting(true);
    }
    ASSERT_GT(flush->Points()[0].position.x, 5.0f);
    flush->CollisionCheck();
    EXPECT_EQ(flush->hitCount, 1);
    ASSERT_FALSE(flush->Points().IsEmpty());
    for (const droFLUSH_POINT& point : flush->Points())
        EXPECT_LT(point.position.x, 5.0f);
    // Short of the wall now: a second check strikes nothing.
    droSFX_FLUSH::SetSegmentTest(&FlushNoWorld);
    flush->CollisionCheck();
    EXPECT_EQ(flush->hitCount, 1);
}

TEST_F(droSfxFlush, TheStripFollowsTheStreamAndFadesOnlyOnceReleased)
{
    droSFX_FLUSH* flush = StartFlush("t_strip", std::string(kSlowStream) + "sfx {\n a = \"fx_lava_strip\"\n}\n");
    ASSERT_NE(flush, nullptr);
    auto* effects = dynamic_cast<sfxENTITY_EFFECTS*>(flush->GetEffects());
    ASSERT_NE(effects, nullptr);
    auto* strip = dynamic_cast<sfx_flush_streamer*>(effects->At(0));
    ASSERT_NE(strip, nullptr);
    dsVECTOR<droFLUSH_POINT>& points = flush->Points();
    for (int i = 0; i < 3; ++i) {
        droFLUSH_POINT point;
        point.position = m3dV{float(2 - i), 0.0f, 0.0f};   // oldest farthest
        point.age = 0.75f - 0.25f * float(i);
        points.Push(point);
    }
    flush->emitting = true;
    flush->UpdateStreamers();
    ASSERT_EQ(strip->PointCount(), 3);
    EXPECT_FLOAT_EQ(strip->GetTranspLimit(), -1.0f);
    // Newest first; along is the age over the life time (1.5 s).
    EXPECT_NEAR(strip->GetPoint(0).position.x, 0.0f, 1e-6f);
    EXPECT_NEAR(strip->GetPoint(2).along, 0.5f, 1e-6f);
    EXPECT_NEAR(strip->GetPointFade(1), 0.5f, 1e-6f);
    EXPECT_NEAR(strip->GetLength(), 2.0f, 1e-5f);
    float colour[4];
    strip->GetColor(0, colour);
    const float full = colour[3];
    flush->emitting = false;
    flush->UpdateStreamers();
    EXPECT_FLOAT_EQ(strip->GetTranspLimit(), 0.5f);
    // The newest end fades in over half the length.
    strip->GetColor(0, colour);
    EXPECT_NEAR(colour[3], 0.0f, 1e-4f);
    strip->GetColor(2, colour);
    EXPECT_NEAR(colour[3], full, 1e-3f);
}

// The stream steps on the main thread while another thread copies its
// strip, as the render preparation does, under the effect path lock: the
// copy always sees a whole strip, its last fade at the far end.
TEST_F(droSfxFlush, TheStripRebuiltWhileAnotherThreadReadsItStaysWhole)
{
    droSFX_FLUSH* flush = StartFlush("t_shared", std::string(kSlowStream) + "sfx {\n a = \"fx_lava_strip\"\n}\n");
    ASSERT_NE(flush, nullptr);
    auto* strip = dynamic_cast<sfx_flush_streamer*>(dynamic_cast<sfxENTITY_EFFECTS*>(flush->GetEffects())->At(0));
    ASSERT_NE(strip, nullptr);
    std::atomic<bool> done{false};
    std::atomic<int> broken{0};
    std::thread reader([&] {
        while (!done.load()) {
            std::lock_guard<std::recursive_mutex> hold(droEffectPathLock());
            const int32_t count = strip->PointCount();
            if (count > 0 && strip->GetPointFade(count - 1) != 1.0f && strip->GetLength() > 0.0f)
                broken.fetch_add(1);
        }
    });
    flush->SetEmitting(true);
    for (int frame = 0; frame < 200; ++frame) {
        flush->SetSource(m3dV{0.0f, 0.0f, 0.0f}, m3dV{1.0f, 0.0f, 0.0f}, 0.01f);
        flush->SetEmitting(frame % 50 != 49);
        flush->FlushStep(0.01f);
    }
    done.store(true);
    reader.join();
    EXPECT_EQ(broken.load(), 0);
}

}   // namespace
