// The segment query over a scene of boxes: the nearest box the segment
// meets, what the filter and the query flags leave out, and segments too
// short to hit anything.
#include <gtest/gtest.h>

#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_result.h"
#include "engine/col/cdt_world.h"
#include "engine/colgeom/cdt_flags.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"

namespace {

// Each crate is a 2-unit cube centred on the x axis, so the near one covers x 4 to 6 and the far
// one 9 to 11. The distances expected below follow from those spans.
class CdtSegment : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The casts take no scene argument, so the scene has to be made current before any test
        // runs.
        objSetScene(&m_scene);
        m_crate = m_scene.AllocTemplate();
        m_crate->bounds.min = {-1.0f, -1.0f, -1.0f};
        m_crate->bounds.max = {1.0f, 1.0f, 1.0f};
        m_near = Crate(5.0f);
        m_far = Crate(10.0f);
    }
    // Clears the current scene while m_scene still exists, so no pointer to a destroyed member is
    // left behind.
    void TearDown() override { objSetScene(nullptr); }

    objINSTANCE* Crate(float x)
    {
        objINSTANCE* instance = m_scene.CreateInstance(m_crate, nullptr);
        m3dMATR m;
        m.SetTranslation(x, 0.0f, 0.0f);
        instance->SetMatrix(m);
        instance->Show();
        instance->SetGroups(cdtGROUP_DEFAULT);
        return instance;
    }

    objSCENE m_scene;
    objTEMPLATE* m_crate = nullptr;
    objINSTANCE* m_near = nullptr;
    objINSTANCE* m_far = nullptr;
};

TEST_F(CdtSegment, HitsTheNearestBoxOnTheSegment)
{
    cdtRESULT result;
    // The near crate's face lies at 5 - 1 = 4, which from a start at x = 0 is both the distance
    // and the hit's x.
    ASSERT_NE(cdtWORLD::CastSegment({0.0f, 0.0f, 0.0f}, {20.0f, 0.0f, 0.0f}, nullptr, &result, 0, 0), 0);
    EXPECT_EQ(result.GetInstance(), m_near);
    EXPECT_NEAR(result.GetDist(), 4.0f, 1e-4f);
    EXPECT_NEAR(result.GetPoint()->x, 4.0f, 1e-4f);

    // From the other side the far crate comes first; the older entry point
    // answers the same.
    ASSERT_TRUE(cdtCastSegment({20.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, nullptr, &result));
    EXPECT_EQ(result.GetInstance(), m_far);
}

TEST_F(CdtSegment, MissesWhatItDoesNotReach)
{
    struct CASE {
        m3dV start, end;
    };
    // The last two cases start on the near crate's face at x = 4, so it is their length, 0.0005
    // and 0, that makes them miss, not their place.
    const CASE cases[] = {
        {{0.0f, 0.0f, 0.0f}, {3.5f, 0.0f, 0.0f}},      // stops short
        {{0.0f, 3.0f, 0.0f}, {20.0f, 3.0f, 0.0f}},     // passes above
        {{4.0f, 0.0f, 0.0f}, {4.0005f, 0.0f, 0.0f}},   // shorter than 0.001
        {{4.0f, 0.0f, 0.0f}, {4.0f, 0.0f, 0.0f}},
    };
    for (const CASE& c : cases) {
        cdtRESULT result;
        EXPECT_EQ(cdtWORLD::CastSegment(c.start, c.end, nullptr, &result, 0, 0), 0) << c.end.x;
        EXPECT_FALSE(result.IsHit());
    }
}

TEST_F(CdtSegment, TheFilterAndTheQueryFlagsDecide)
{
    cdtFILTER ignoreNear(0, 0xFFFFFFFFu, 0, m_near);
    cdtRESULT result;
    ASSERT_NE(cdtWORLD::CastSegment({0.0f, 0.0f, 0.0f}, {20.0f, 0.0f, 0.0f}, &ignoreNear, &result, 0, 0), 0);
    EXPECT_EQ(result.GetInstance(), m_far);

    // The fixture places nothing but instances, so leaving them out leaves nothing to hit.
    cdtFILTER noInstances(CDTQ_NO_INSTANCES, 0xFFFFFFFFu, 0, nullptr);
    EXPECT_EQ(cdtWORLD::CastSegment({0.0f, 0.0f, 0.0f}, {20.0f, 0.0f, 0.0f}, &noInstances, &result, 0, 0), 0);

    // The filter is null here, so being hidden is enough to take both crates out of the cast.
    m_near->Hide();
    m_far->Hide();
    EXPECT_EQ(cdtWORLD::CastSegment({0.0f, 0.0f, 0.0f}, {20.0f, 0.0f, 0.0f}, nullptr, &result, 0, 0), 0);
}

}   // namespace
