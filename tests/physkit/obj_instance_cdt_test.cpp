// Collision tests of one instance over its template's exact shapes: the
// oriented-box gate, scaled instances, primitive lists taking over, the
// nearest or first entry, the hit marking, sweeps and closest points; a
// collision part the instance's items switched off is passed through.
#include <gtest/gtest.h>

#include "engine/obj/obj_cdt_items.h"
#include "engine/obj/obj_prim_list.h"
#include "tests/support/cdt_scene_fixture.h"

namespace {

using phystest::SceneFixture;

const m3dV kIcDown{0, -1, 0};

class InstanceCdtTest : public SceneFixture {};

TEST_F(InstanceCdtTest, ARayHitsTheTopFaceAndNamesTheInstance)
{
    objINSTANCE* inst = Place(CubeTemplate({{0, 0, 0}}), m3dV{10, 0, 10});
    cdtRESULT result;
    ASSERT_TRUE(inst->RayTest(m3dV{10.5f, 5, 10.5f}, kIcDown, 10.0f, nullptr, result));
    EXPECT_NEAR(result.point.y, 1.0f, 1e-4f);
    EXPECT_NEAR(result.point.x, 10.5f, 1e-4f);
    EXPECT_NEAR(result.dist, 4.0f, 1e-4f);
    EXPECT_EQ(result.instance, inst);
    EXPECT_EQ(result.flags, cdtHIT | cdtKIND_FACE);
    EXPECT_EQ(result.index, 0);
    // Too short, or beside the cube.
    EXPECT_FALSE(inst->RayTest(m3dV{10.5f, 5, 10.5f}, kIcDown, 3.9f, nullptr, result));
    EXPECT_FALSE(inst->RayTest(m3dV{12.5f, 5, 10.5f}, kIcDown, 10.0f, nullptr, result));
    EXPECT_FALSE(result.IsHit());
}

TEST_F(InstanceCdtTest, ARayMissingTheOrientedBoxHitsNothingWhereverTheShapesAre)
{
    objTEMPLATE* tpl = CubeTemplate({{0, 0, 0}});
    objINSTANCE* inst = Place(tpl, m3dV{10, 0, 10});
    // The box says the instance lies elsewhere; the shapes are still here.
    tpl->bounds = {{5, 5, 5}, {6, 6, 6}};
    inst->SetDirty(objDIRTY_BOUNDS);
    cdtRESULT result;
    EXPECT_FALSE(inst->RayTest(m3dV{10.5f, 5, 10.5f}, kIcDown, 10.0f, nullptr, result));
    EXPECT_FALSE(result.IsHit());
    cdtRESULT shapes;
    EXPECT_TRUE(tpl->ShapesSegment(*inst, m3dV{10.5f, 5, 10.5f}, m3dV{10.5f, -5, 10.5f}, nullptr, shapes));
}

TEST_F(InstanceCdtTest, AZeroLengthSegmentHitsNothingAndClearsTheResult)
{
    objINSTANCE* inst = Place(CubeTemplate({{0, 0, 0}}), m3dV{10, 0, 10});
    cdtRESULT result;
    result.Set(inst, 3, 2.0f, m3dV{1, 2, 3}, 4, cdtHIT | cdtKIND_BOX_FACE);
    const m3dV p{10.5f, 0.5f, 10.5f};
    EXPECT_FALSE(inst->SegmentTestFrom(p, p, nullptr, result));
    cdtRESULT cleared;
    cleared.Clear();
    EXPECT_EQ(result.flags, 0u);
    EXPECT_EQ(result.instance, nullptr);
    EXPECT_EQ(result.dist, cleared.dist);
    cdtSWEEP_RESULT sweep;
    sweep.flags = cdtHIT;
    EXPECT_FALSE(inst->SweepTest(p, 0.25f, p, nullptr, sweep));
    EXPECT_EQ(sweep.flags, 0u);
}

TEST_F(InstanceCdtTest, AScaledInstanceHitsItsTrueSurface)
{
    objINSTANCE* inst = Place(CubeTemplate({{0, 0, 0}}), m3dV{10, 0, 10});
    inst->SetScale(2, 2, 2, false);
    cdtRESULT result;
    // The top of the doubled cube is at y = 2; a ray at x = 11.5 crosses
    // it only because the cube now reaches x = 12.
    ASSERT_TRUE(inst->SegmentTestFrom(m3dV{11.5f, 10, 11.5f}, m3dV{11.5f, -10, 11.5f}, nullptr, result));
    EXPECT_NEAR(result.point.y, 2.0f, 1e-4f);
    EXPECT_NEAR(result.point.x, 11.5f, 1e-4f);
    EXPECT_NEAR(result.point.z, 11.5f, 1e-4f);
    EXPECT_NEAR(result.dist, 8.0f, 1e-4f);
    EXPECT_FALSE(inst->SegmentTestFrom(m3dV{12.5f, 10, 11.5f}, m3dV{12.5f, -10, 11.5f}, nullptr, result));
}

TEST_F(InstanceCdtTest, APrimitiveListAnswersInsteadOfTheTemplateShapes)
{
    objINSTANCE* inst = Place(CubeTemplate({{0, 0, 0}}), m3dV{10, 0, 10});
    inst->SetPrimList(new objPRIM_LIST);   // no primitives: nothing to hit
    cdtRESULT result;
    EXPECT_FALSE(inst->RayTest(m3dV{10.5f, 5, 10.5f}, kIcDown, 10.0f, nullptr, result));
    cdtSWEEP_RESULT sweep;
    EXPECT_FALSE(inst->SweepTest(m3dV{10.5f, 5, 10.5f}, 0.25f, m3dV{10.5f, -5, 10.5f}, nullptr, sweep));
    EXPECT_FALSE(inst->SphereClosest(m3dV{10.5f, 1.5f, 10.5f}, 1.0f, nullptr, result));
    EXPECT_FALSE(
        inst->GetTemplateRef()->ShapesSegment(*inst, m3dV{10.5f, 5, 10.5f}, m3dV{10.5f, -5, 10.5f}, nullptr, result));
}

TEST_F(InstanceCdtTest, TheNearestEntryWinsUnlessTheFirstHitIsAsked)
{
    // Entry 0 is the lower cube; entry 1 sits 3 above it, nearer a ray from above.
    objINSTANCE* inst = Place(CubeTemplate({{0, 0, 0}, {0, 3, 0}}), m3dV{10, 0, 10});
    const m3dV from{10.5f, 10, 10.5f};
    cdtRESULT nearest;
    ASSERT_TRUE(inst->RayTest(from, kIcDown, 20.0f, nullptr, nearest));
    EXPECT_NEAR(nearest.point.y, 4.0f, 1e-4f);
    EXPECT_EQ(nearest.index, 1);
    cdtFILTER first = phystest::AllFilter(CDTQ_FIRST_HIT);
    cdtRESULT firstHit;
    ASSERT_TRUE(inst->RayTest(from, kIcDown, 20.0f, &first, firstHit));
    EXPECT_NEAR(firstHit.point.y, 1.0f, 1e-4f);
    EXPECT_EQ(firstHit.index, 0);
    EXPECT_EQ(firstHit.flags, cdtHIT | cdtKIND_FACE);
}

TEST_F(InstanceCdtTest, ASwitchedOffPartIsPassedThroughUntilItIsRestored)
{
    // Part 1 sits 3 above part 0, nearer a ray from above.
    objINSTANCE* inst = Place(CubeTemplate({{0, 0, 0}, {0, 3, 0}}), m3dV{10, 0, 10});
    auto* items = new cdtINSTANCE_ITEMS;
    inst->SetCollisionItems(items);
    const m3dV from{10.5f, 10, 10.5f};
    const m3dV above{10.5f, 4.1f, 10.5f};
    items->SetPartOff(1);
    cdtRESULT result;
    ASSERT_TRUE(inst->RayTest(from, kIcDown, 20.0f, nullptr, result));
    EXPECT_NEAR(result.point.y, 1.0f, 1e-4f);
    EXPECT_EQ(result.index, 0);
    cdtSWEEP_RESULT sweep;
    ASSERT_TRUE(inst->SweepTest(from, 0.25f, m3dV{10.5f, -5, 10.5f}, nullptr, sweep));
    EXPECT_NEAR(sweep.point.y, 1.0f, 1e-3f);
    EXPECT_FALSE(inst->SphereClosest(above, 0.2f, nullptr, result));
    items->RestoreParts();
    ASSERT_TRUE(inst->RayTest(from, kIcDown, 20.0f, nullptr, result));
    EXPECT_NEAR(result.point.y, 4.0f, 1e-4f);
    EXPECT_TRUE(inst->SphereClosest(above, 0.2f, nullptr, result));
}

TEST_F(InstanceCdtTest, SweepsStopWithTheCentreARadiusAway)
{
    objINSTANCE* inst = Place(CubeTemplate({{0, 0, 0}}), m3dV{10, 0, 10});
    cdtSWEEP_RESULT result;
    ASSERT_TRUE(inst->SweepTest(m3dV{10.5f, 5, 10.5f}, 0.25f, m3dV{10.5f, -5, 10.5f}, nullptr, result));
    EXPECT_NEAR(result.centre.y, 1.25f, 1e-3f);
    EXPECT_NEAR(result.point.y, 1.0f, 1e-3f);
    EXPECT_NEAR(result.dist, 3.75f, 1e-3f);
    EXPECT_EQ(result.instance, inst);
    EXPECT_EQ(result.flags, cdtHIT | cdtKIND_FACE);
    // Passing beside the cube, farther than the radius.
    EXPECT_FALSE(inst->SweepTest(m3dV{11.5f, 5, 10.5f}, 0.25f, m3dV{11.5f, -5, 10.5f}, nullptr, result));
}

TEST_F(InstanceCdtTest, TheClosestPointLiesWithinTheRadiusAndSkipsAVanishingScale)
{
    objINSTANCE* inst = Place(CubeTemplate({{0, 0, 0}}), m3dV{10, 0, 10});
    cdtRESULT result;
    ASSERT_TRUE(inst->ClosestPointInSphere(m3dV{10.5f, 1.5f, 10.5f}, 1.0f, nullptr, &result));
    EXPECT_NEAR(result.point.y, 1.0f, 1e-4f);
    EXPECT_NEAR(result.dist, 0.5f, 1e-4f);
    EXPECT_EQ(result.flags, cdtHIT | cdtKIND_FACE);
    EXPECT_FALSE(inst->ClosestPointInSphere(m3dV{10.5f, 1.5f, 10.5f}, 0.4f, nullptr, &result));
    EXPECT_FALSE(result.IsHit());
    // An x scale below 1e-6 would divide the radius by almost nothing.
    inst->SetScale(1e-7f, 1, 1, false);
    EXPECT_FALSE(inst->GetTemplateRef()->ShapesClosestPoint(*inst, m3dV{10, 1.5f, 10.5f}, 1.0f, nullptr, result));
}

}   // namespace
