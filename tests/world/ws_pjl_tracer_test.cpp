// The tracer: its streak grows with the flown distance to "length", is
// hidden at once at the end without "timeHideOnTerm", it has no shift
// without the launch mark or a shooter, and a model without a "Tracer"
// flies as a plain projectile.
#include "engine/world/ws_pjl_tracer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/actor/brand.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/attack/atk_disp.h"
#include "engine/col/cdt_world.h"
#include "engine/damage/dsp_desc.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_phys_world.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// A dispatcher description that adds nothing to its base. It gives the launches a name to refer to
// without bringing in any values of its own.
class QUIET_DSP final : public dspDESC {};

// Fixture that derives a tracer class for each launch and drives it by direct Update calls. At a
// speed of 20 and 0.05 s a frame, one update flies one unit.
class WsPjlTracer : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(pjlRegister());
        ASSERT_TRUE(wsRegisterPjlTracer());
        objSetPhysWorld(&m_world);
        gsFRAME_STATE::SetFrameTime(0.05f);
        RegisterClass<QUIET_DSP>("t_quiet", "dsp_base", dspCreateDispatcherRegistry());
    }
    void TearDown() override
    {
        dspDestroyDispatcherRegistry();
        objSetPhysWorld(nullptr);
        cdtSetWorld(nullptr);
        EntityTest::TearDown();
    }

    // A started tracer of the keys flying along x at `speed`, its model
    // with a "Tracer" node when asked.
    wsPJL_TRACER* Launch(const std::string& keys, float speed, bool streak, uint32_t flags = 0,
                         entENTITY* shooter = nullptr)
    {
        // A fresh class name for each call, so a test can launch several tracers with different
        // keys.
        const std::string name = "t_tracer_" + std::to_string(m_classes++);
        Derive(name.c_str(), "ws_pjl_tracer", keys);
        auto* tracer = dynamic_cast<wsPJL_TRACER*>(Make(name.c_str(), "tracer"));
        if (!tracer)
            return nullptr;
        // The tree is handed to the instance before the start, so the node is already there when
        // the tracer is started. Without it GetStreak gives null.
        if (streak) {
            m3dOBJECT* root = m3dOBJECT::Create();
            m3dOBJECT* node = m3dOBJECT::Create();
            node->SetName("Tracer");
            root->AddChild(node);
            tracer->GetInstance()->AdoptTree(root);
        }
        pjlLAUNCH launch;
        launch.velocity = m3dV{speed, 0.0f, 0.0f};
        launch.dispatcherName = dsSTRING("t_quiet");
        launch.flags = flags;
        launch.shooter = shooter;
        // Passes the address of the local launch as an integer, good only until this function
        // returns. A tracer that is refused remains ours and is deleted.
        if (!iaMANAGER::Get().StartObject(tracer, reinterpret_cast<intptr_t>(&launch))) {
            delete tracer;
            return nullptr;
        }
        return tracer;
    }
    // Needs a tracer launched with a streak, since GetStreak is used without a check for null.
    static void Scale(const wsPJL_TRACER& tracer, float& x, float& y, float& z)
    {
        tracer.GetStreak()->GetLocal().GetScale(x, y, z);
    }

    phystest::TEST_WORLD m_world;
    int m_classes = 0;
};

TEST_F(WsPjlTracer, TheStreakGrowsWithTheFlownDistanceUpToItsLength)
{
    wsPJL_TRACER* tracer = Launch("length = 10\n", 20.0f, true);
    ASSERT_NE(tracer, nullptr);
    ASSERT_NE(tracer->GetStreak(), nullptr);
    for (int frame = 0; frame < 20; ++frame) {
        tracer->Update();
        const float flown = tracer->GetDistTravelled();
        // With a length of 10, 4 units flown give 0.4, and 10 or more give 1. The lower bound
        // keeps the streak from vanishing at the start.
        const float expected = std::max(std::min(flown, 10.0f) / 10.0f, wsPJL_TRACER::MIN_STREAK);
        float x = 0.0f;
        float y = 0.0f;
        float z = 0.0f;
        Scale(*tracer, x, y, z);
        // Row lengths: within the square root's error.
        EXPECT_NEAR(z, expected, 1e-5f) << flown;
        // The width follows the square root of the length factor, so a streak at a quarter of its
        // length is already half as wide as it will be.
        EXPECT_NEAR(x, std::sqrt(expected), 1e-5f) << flown;
        EXPECT_NEAR(y, std::sqrt(expected), 1e-5f) << flown;
    }
    // Confirms that the loop went beyond the full length, so the upper limit was really exercised.
    EXPECT_GT(tracer->GetDistTravelled(), 10.0f);
}

TEST_F(WsPjlTracer, AStreakWithoutALengthStaysAtItsLeast)
{
    // A zero length cannot be divided by, and a negative one would turn the factor negative; both
    // must end at the lower bound.
    for (const char* keys : {"length = 0\n", "length = -1\n"}) {
        SCOPED_TRACE(keys);
        wsPJL_TRACER* tracer = Launch(keys, 20.0f, true);
        ASSERT_NE(tracer, nullptr);
        tracer->Update();
        EXPECT_FLOAT_EQ(tracer->StreakFactor(), wsPJL_TRACER::MIN_STREAK);
    }
}

TEST_F(WsPjlTracer, WithoutTimeHideOnTermTheStreakKeepsItsScaleAndIsHiddenOnceEnded)
{
    // One update flies one unit, which is the whole length, so the streak is already at full scale
    // when it ends.
    wsPJL_TRACER* tracer = Launch("length = 1\ntimeTerm = 1\n", 20.0f, true);
    ASSERT_NE(tracer, nullptr);
    tracer->Update();
    tracer->End();
    ASSERT_TRUE(tracer->IsEnded());
    EXPECT_FLOAT_EQ(tracer->StreakFactor(), 1.0f);
    // End itself does not hide the node. The bit is still clear here and is set by the next
    // Update, while the scale stays at 1.
    EXPECT_EQ(tracer->GetStreak()->hideFlags & 0x8u, 0u);
    tracer->Update();
    EXPECT_FLOAT_EQ(tracer->StreakFactor(), 1.0f);
    EXPECT_NE(tracer->GetStreak()->hideFlags & 0x8u, 0u);
}

TEST_F(WsPjlTracer, ItShrinksFromItsLengthAtTheEndOverTimeHideOnTerm)
{
    // Here one unit of 100 has been flown at the end, so shrinking starts near 0.01 and not from
    // the full length.
    wsPJL_TRACER* tracer = Launch("length = 100\ntimeTerm = 1\ntimeHideOnTerm = 0.5\n", 20.0f, true);
    ASSERT_NE(tracer, nullptr);
    tracer->Update();
    tracer->End();
    // About a hundredth flown: the streak starts shrinking from there.
    EXPECT_NEAR(tracer->GetShrinkStart(), std::max(tracer->GetDistTravelled() / 100.0f, 0.01f), 1e-5f);
    tracer->Update();
    // The start value is a ceiling: after the end the streak may only get shorter, down to its
    // lower bound.
    EXPECT_LE(tracer->StreakFactor(), tracer->GetShrinkStart());
    EXPECT_GE(tracer->StreakFactor(), wsPJL_TRACER::MIN_STREAK);
}

TEST_F(WsPjlTracer, NoLaunchMarkOrNoShooterGivesNoShift)
{
    entENTITY* shooter = StartEntity("entity", "shooter");
    // Each case lacks a single requirement: the mark, the shooter, or a weapon on the shooter. One
    // missing is enough for a shift of exactly zero.
    const struct {
        const char* what;
        uint32_t flags;
        entENTITY* shooter;
    } cases[] = {
        {"no mark", 0, shooter}, {"no shooter", pjlLAUNCH_MARK, nullptr}, {"no weapon", pjlLAUNCH_MARK, shooter}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        wsPJL_TRACER* tracer = Launch("", 20.0f, true, c.flags, c.shooter);
        ASSERT_NE(tracer, nullptr);
        EXPECT_EQ(tracer->GetShift().x, 0.0f);
        EXPECT_EQ(tracer->GetShift().y, 0.0f);
        EXPECT_EQ(tracer->GetShift().z, 0.0f);
    }
}

TEST_F(WsPjlTracer, AModelWithoutTheStreakFliesAsAProjectile)
{
    // The two tracers differ only in the "Tracer" node, so equal distances at the end show that
    // the streak has no influence on the flight.
    wsPJL_TRACER* plain = Launch("length = 10\n", 20.0f, false);
    wsPJL_TRACER* streaked = Launch("length = 10\n", 20.0f, true);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(streaked, nullptr);
    EXPECT_EQ(plain->GetStreak(), nullptr);
    for (int frame = 0; frame < 3; ++frame) {
        plain->Update();
        streaked->Update();
    }
    EXPECT_GT(plain->GetDistTravelled(), 0.0f);
    EXPECT_EQ(plain->GetDistTravelled(), streaked->GetDistTravelled());
}

}   // namespace
