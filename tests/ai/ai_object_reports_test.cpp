// The reports of held and thrown objects: a hold stands for its frame and
// the next, a throw ends the hold, an ended object is forgotten.
#include <gtest/gtest.h>

#include "engine/ai/ai_object_reports.h"
#include "engine/appstate/gs_frame_state.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// Runs the shared store of object reports through holds and throws at chosen frame numbers. Every
// test starts with an empty store at frame 100. Store and frame counter are global, so the old
// frame is put back afterwards and the store is emptied before the scene goes. The tests make
// their own entities, report on them, look the reports up by the object and delete the entities at
// the end.
class AiObjectReports : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        aiOBJECT_REPORTS::Get().Clear();
        m_frame = gsFRAME_STATE::GetFrameCounter();
        gsFRAME_STATE::SetFrameCounter(100);
    }
    void TearDown() override
    {
        aiOBJECT_REPORTS::Get().Clear();
        gsFRAME_STATE::SetFrameCounter(m_frame);
        EntityTest::TearDown();
    }
    int32_t m_frame = 0;
};

TEST_F(AiObjectReports, AHoldStandsForItsFrameAndTheNext)
{
    entENTITY* holder = Make("entity", "holder");
    entENTITY* crate = Make("entity", "crate");
    aiOBJECT_REPORTS& reports = aiOBJECT_REPORTS::Get();
    reports.ReportHold(holder, crate, m3dV{1.0f, 2.0f, 3.0f}, m3dOBOX{});
    struct CASE {
        int32_t frame;
        bool stands;
    };
    for (const CASE& c : {CASE{100, true}, CASE{101, true}, CASE{102, false}}) {
        SCOPED_TRACE(c.frame);
        // The frame is set by hand, nothing ticks: a hold reported at 100 is found at ages 0 and 1
        // and is gone at age 2.
        gsFRAME_STATE::SetFrameCounter(c.frame);
        const aiHOLD_REPORT* hold = reports.FindHold(crate);
        ASSERT_EQ(hold != nullptr, c.stands);
        if (hold) {
            EXPECT_EQ(hold->holder.Get(), holder);
            EXPECT_FLOAT_EQ(hold->holdPoint.y, 2.0f);
        }
    }
    // Reported again, it stands anew; nothing is heard of a null object.
    reports.ReportHold(holder, crate, m3dV{4.0f, 5.0f, 6.0f}, m3dOBOX{});
    // The loop left the counter at 102, where the first hold had lapsed, so this one is found by
    // its own report.
    ASSERT_NE(reports.FindHold(crate), nullptr);
    EXPECT_FLOAT_EQ(reports.FindHold(crate)->holdPoint.y, 5.0f);
    reports.ReportHold(holder, nullptr, m3dV{}, m3dOBOX{});
    EXPECT_EQ(reports.FindHold(nullptr), nullptr);
    delete crate;
    delete holder;
}

TEST_F(AiObjectReports, AThrowEndsTheHoldAndAnEndedObjectIsForgotten)
{
    entENTITY* holder = Make("entity", "holder");
    entENTITY* crate = Make("entity", "crate");
    aiOBJECT_REPORTS& reports = aiOBJECT_REPORTS::Get();
    reports.ReportHold(holder, crate, m3dV{}, m3dOBOX{});
    // No separate release is reported: the throw alone makes FindHold answer null within the same
    // frame.
    reports.ReportThrow(holder, crate, m3dV{0.0f, 0.0f, 12.0f}, m3dV{0.0f, 0.0f, 30.0f}, true);
    EXPECT_EQ(reports.FindHold(crate), nullptr);
    const aiTHROW_REPORT* thrown = reports.FindThrow(crate);
    ASSERT_NE(thrown, nullptr);
    EXPECT_EQ(thrown->thrower.Get(), holder);
    EXPECT_FLOAT_EQ(thrown->velocity.z, 12.0f);
    EXPECT_FLOAT_EQ(thrown->aimPoint.z, 30.0f);
    EXPECT_TRUE(thrown->aimAssisted);
    // With the crate ended, another object's throw is kept beside nothing stale.
    delete crate;
    // Made after the delete, this entity may be given the crate's old address, so the stale report
    // must not be taken for its own.
    entENTITY* other = Make("entity", "other");
    reports.ReportThrow(holder, other, m3dV{}, m3dV{}, false);
    ASSERT_NE(reports.FindThrow(other), nullptr);
    EXPECT_FALSE(reports.FindThrow(other)->aimAssisted);
    delete other;
    delete holder;
}

}   // namespace
