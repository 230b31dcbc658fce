// Collision primitive queries over the physics layer's mesh bodies: each
// primitive tested in its node's space, the nearest (or first) hit kept and
// marked as a hit on the primitive, and the hit's face resolved back.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_result.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_prim_list.h"
#include "engine/obj/obj_template.h"
#include "engine/obj/obj_tpl_shape.h"
#include "engine/physkit/phys_system.h"
#include "engine/ps/ps_loader.h"
#include "tests/physkit/phys_mesh_fixture.h"

namespace {

// A template of one unit plate (y = 0 over [0, 1] x [0, 1]) with its shape;
// an instance whose nodes near (1), far (2, one unit lower) and thin (3,
// x scale 1e-7) each carry a primitive on that shape, listed far first.
class PrimQueryTest : public testing::Test {
protected:
    // The one plate mesh serves all three primitives, so hits on different nodes differ only
    // through the node matrices. Primitive i is built on node i, which leaves slot 0 and the root
    // node without a primitive.
    void SetUp() override
    {
        m3dOBJECT* plate = m3dOBJECT::Create();
        phystest::FillGrid(*plate, 1, phystest::PLAIN16);
        plate->ComputeLocalBox(nullptr);
        m_tpl.AdoptRoot(plate);
        psLOADER loader;
        m_tpl.script = loader.ParseText(dsSTRING("ANIM_PROP = { isExactCDT = 1 }\n"), "params", "", "mem");
        m_tpl.BuildCollisionShapes(true);
        ASSERT_EQ(m_tpl.shapes.Count(), 1);

        m3dOBJECT* root = Node(nullptr, 0, m3dV{0, 0, 0});
        Node(root, 1, m3dV{0, 0, 0});
        Node(root, 2, m3dV{0, -1, 0});
        // Squashing x collapses the plate to a sliver at x = 0, so queries meant for this node
        // have to aim at x = 0.
        Node(root, 3, m3dV{0, 0, 0})->AllocWorldMatrix().m[0][0] = 1e-7f;
        m_inst.AdoptTree(root);
        m_inst.BuildObjectTable(false);
        m_inst.tpl = &m_tpl;
        for (int16_t i = 1; i <= 3; ++i)
            ASSERT_TRUE(m_prims[i].InitFromTemplate(m_tpl, *plate, i, 0, 0, dsSTRID("zone"), "label"));
    }

    // The instance borrows the fixture's template. Clearing the pointer here, before the members
    // are destroyed, means the instance's destructor finds no template to work on.
    void TearDown() override { m_inst.tpl = nullptr; }

    // Writes p straight into the node's world matrix; the parent's matrix is not combined with it,
    // so positions are given in world space even for children. Without a parent the node is
    // returned loose, and the caller has to hand it over, as SetUp does with AdoptTree.
    static m3dOBJECT* Node(m3dOBJECT* parent, int16_t index, const m3dV& p)
    {
        m3dOBJECT* o = m3dOBJECT::Create();
        o->nodeIndex = index;
        o->AllocWorldMatrix().SetTranslation(p.x, p.y, p.z);
        if (parent)
            parent->AddChild(o);
        return o;
    }

    // Takes node numbers, but a hit's index is the position in this order. After List({2, 1}) the
    // far plate is index 0 and the near plate index 1.
    void List(std::initializer_list<int> order)
    {
        for (int i : order)
            m_list.Add(&m_prims[i]);
    }

    // Declared first, so it is constructed before the template, instance and primitives and
    // destroyed after them.
    physSYSTEM m_system;
    objTEMPLATE m_tpl;
    objINSTANCE m_inst;
    objPRIM m_prims[4];
    objPRIM_LIST m_list;
};

// Unit length, so distances along it are plain differences in y.
const m3dV kDown{0, -1, 0};

TEST_F(PrimQueryTest, PrimitivesComeFromTheTemplateShapes)
{
    EXPECT_EQ(m_prims[1].item, 0);
    EXPECT_EQ(m_prims[1].node, 1);
    EXPECT_NEAR(m_prims[1].box.max.x, 1.01f, 1e-5f);   // the source's local box
    objPRIM other;
    // An object outside the template has no shape there to bind to, so the call fails and item
    // ends at -1.
    m3dOBJECT stranger;
    stranger.nodeIndex = 5;
    EXPECT_FALSE(other.InitFromTemplate(m_tpl, stranger, 5, 0, 0, dsSTRID("zone"), "x"));
    EXPECT_EQ(other.item, -1);
    cdtRESULT result;
    // The template is reached through the result's instance; with no instance set there is nothing
    // to resolve.
    EXPECT_EQ(m_prims[1].GetTemplateObject(result), nullptr);
    result.instance = &m_inst;
    EXPECT_EQ(m_prims[1].GetTemplateObject(result), m_tpl.root);
}

TEST_F(PrimQueryTest, TheNearestHitWinsUnlessTheFirstIsAsked)
{
    // Far comes first so that the near hit has to replace one already kept; in the other order,
    // stopping at the first hit would pass as well.
    List({2, 1});
    cdtRESULT result;
    ASSERT_TRUE(m_list.RayTest(m_inst, m3dV{0.3f, 5, 0.6f}, kDown, 10.0f, nullptr, &result, false));
    EXPECT_NEAR(result.point.y, 0.0f, 1e-5f);
    EXPECT_NEAR(result.dist, 5.0f, 1e-5f);
    // A face hit becomes a face of primitive number index.
    EXPECT_EQ(result.flags, cdtHIT | cdtKIND_PRIMITIVE | cdtKIND_PRIM_FACE);
    EXPECT_EQ(result.index, 1);
    EXPECT_EQ(result.instance, &m_inst);

    cdtFILTER first(CDTQ_FIRST_HIT);
    cdtRESULT firstHit;
    // The same ray now stops at list entry 0, the plate at y = -1, although entry 1 is nearer.
    ASSERT_TRUE(m_list.RayTest(m_inst, m3dV{0.3f, 5, 0.6f}, kDown, 10.0f, &first, &firstHit, false));
    EXPECT_NEAR(firstHit.point.y, -1.0f, 1e-5f);
    EXPECT_EQ(firstHit.index, 0);

    // Too short for either, or beside them.
    cdtRESULT none;
    // From y = 5 a length of 4 ends at y = 1, above both plates. The next ray is long enough but
    // runs at x = 3, outside [0, 1].
    EXPECT_FALSE(m_list.RayTest(m_inst, m3dV{0.3f, 5, 0.6f}, kDown, 4.0f, nullptr, &none, false));
    EXPECT_FALSE(m_list.RayTest(m_inst, m3dV{3.0f, 5, 0.6f}, kDown, 10.0f, nullptr, &none, false));
    EXPECT_FALSE(none.IsHit());
}

TEST_F(PrimQueryTest, ADisabledListOrNodeAnswersNothing)
{
    List({1});
    m_list.disabled = 1;
    cdtRESULT result;
    // An arbitrary marker distance: finding it unchanged afterwards shows that a disabled list
    // leaves the caller's records alone.
    result.dist = 123.0f;
    cdtSWEEP_RESULT sweep;
    sweep.dist = 123.0f;
    EXPECT_FALSE(m_list.RayTest(m_inst, m3dV{0.3f, 5, 0.6f}, kDown, 10.0f, nullptr, &result, false));
    EXPECT_FALSE(m_list.SphereTest(m_inst, m3dV{0.5f, 0.2f, 0.5f}, 0.5f, nullptr, &result));
    EXPECT_FALSE(m_list.SweepTest(m_inst, m3dV{0.5f, 5, 0.5f}, 0.2f, kDown, 10.0f, nullptr, &sweep, false));
    EXPECT_FALSE(m_list.BoxSweepTest(m_inst, m3dV{0.5f, 5, 0.5f}, 0.2f, kDown, 10.0f, nullptr, &sweep, false));
    EXPECT_EQ(result.dist, 123.0f);
    EXPECT_EQ(sweep.dist, 123.0f);

    m_list.disabled = 0;
    // The list is enabled again, so the miss now comes from the hide bit on the node its only
    // primitive uses.
    m_inst.GetObject(1)->hideFlags |= 0x1;
    EXPECT_FALSE(m_list.RayTest(m_inst, m3dV{0.3f, 5, 0.6f}, kDown, 10.0f, nullptr, &result, false));
    // A primitive naming a node or shape that does not exist misses.
    objPRIM lost = m_prims[2];
    // The template has a single shape, number 0, and the nodes run from 0 to 3. Each copy has one
    // bad field and keeps the other valid.
    lost.item = 4;
    objPRIM nowhere = m_prims[2];
    nowhere.node = 40;
    EXPECT_FALSE(lost.RayTest(m_inst, m3dV{0.3f, 5, 0.6f}, kDown, 10.0f, nullptr, result));
    EXPECT_FALSE(nowhere.RayTest(m_inst, m3dV{0.3f, 5, 0.6f}, kDown, 10.0f, nullptr, result));
}

TEST_F(PrimQueryTest, AThinNodeIsMissedBySpheresAndSweepsNotByRays)
{
    List({3});
    cdtRESULT ray;
    EXPECT_TRUE(m_list.RayTest(m_inst, m3dV{0.0f, 5, 0.6f}, kDown, 10.0f, nullptr, &ray, false));
    cdtRESULT sphere;
    // The centre is 0.2 above the plate and the radius 0.5, so reach is not what makes this miss;
    // the node's scale is.
    EXPECT_FALSE(m_list.SphereTest(m_inst, m3dV{0.0f, 0.2f, 0.6f}, 0.5f, nullptr, &sphere));
    cdtSWEEP_RESULT sweep;
    EXPECT_FALSE(m_list.SweepTest(m_inst, m3dV{0.0f, 5, 0.6f}, 0.2f, kDown, 10.0f, nullptr, &sweep, false));
}

TEST_F(PrimQueryTest, SpheresAndSweepsFindTheNearestSurface)
{
    List({2, 1});
    m_inst.GetOBox();
    cdtRESULT sphere;
    // A radius of 2 reaches both plates, 0.3 and 1.3 below the centre. The distance reported runs
    // from the centre to the surface.
    ASSERT_TRUE(m_list.SphereTest(m_inst, m3dV{0.5f, 0.3f, 0.5f}, 2.0f, nullptr, &sphere));
    EXPECT_NEAR(sphere.dist, 0.3f, 1e-5f);
    EXPECT_EQ(sphere.index, 1);

    cdtSWEEP_RESULT sweep;
    ASSERT_TRUE(m_list.SweepTest(m_inst, m3dV{0.5f, 5, 0.5f}, 0.25f, kDown, 10.0f, nullptr, &sweep, false));
    EXPECT_NEAR(sweep.centre.y, 0.25f, 0.01f);
    // Here the distance is the centre's travel: it stops one radius above the plate, 5 - 0.25 =
    // 4.75. The far plate would give 5.75.
    EXPECT_NEAR(sweep.dist, 4.75f, 0.01f);
    EXPECT_EQ(sweep.flags, cdtHIT | cdtKIND_PRIMITIVE | cdtKIND_PRIM_FACE);
    EXPECT_EQ(sweep.index, 1);

    // A radius below 0.001 is the ray query.
    cdtSWEEP_RESULT thin;
    cdtRESULT ray;
    ASSERT_TRUE(m_list.SweepTest(m_inst, m3dV{0.3f, 5, 0.6f}, 0.0005f, kDown, 10.0f, nullptr, &thin, false));
    ASSERT_TRUE(m_list.RayTest(m_inst, m3dV{0.3f, 5, 0.6f}, kDown, 10.0f, nullptr, &ray, false));
    EXPECT_EQ(thin.flags, ray.flags);
    EXPECT_EQ(thin.index, ray.index);
    // Exact equality, not a tolerance, since both calls should take the same path.
    EXPECT_EQ(thin.dist, ray.dist);
}

// The first-hit flag ends a sweep at the first primitive hit, as it ends a
// ray; a sphere test asks every primitive whatever the filter.
TEST_F(PrimQueryTest, TheFirstHitFlagEndsSweepsNotSpheres)
{
    List({2, 1});
    m_inst.GetOBox();
    cdtFILTER first(CDTQ_FIRST_HIT);
    // Both plates lie within reach of both queries, so the filter alone can change the index. Only
    // the sweep's answer moves, from 1 to 0.
    const struct {
        cdtFILTER* filter;
        int32_t sweepIndex;
        int32_t sphereIndex;
    } cases[] = {{nullptr, 1, 1}, {&first, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter ? "first hit" : "nearest");
        cdtSWEEP_RESULT sweep;
        ASSERT_TRUE(m_list.SweepTest(m_inst, m3dV{0.5f, 5, 0.5f}, 0.25f, kDown, 10.0f, c.filter, &sweep, false));
        EXPECT_EQ(sweep.index, c.sweepIndex);
        cdtRESULT sphere;
        ASSERT_TRUE(m_list.SphereTest(m_inst, m3dV{0.5f, 0.3f, 0.5f}, 2.0f, c.filter, &sphere));
        EXPECT_EQ(sphere.index, c.sphereIndex);
        EXPECT_NEAR(sphere.dist, 0.3f, 1e-5f);
    }
}

TEST_F(PrimQueryTest, BoxSweepKeepsHitsStrictlyBelowTheLength)
{
    List({1});
    const m3dV along{1, 0, 0};
    cdtSWEEP_RESULT sweep;
    ASSERT_TRUE(m_list.BoxSweepTest(m_inst, m3dV{-3.0f, 0.0f, 0.5f}, 0.25f, along, 10.0f, nullptr, &sweep, false));
    // The sweep meets the primitive's box and not a triangle, so the face kind is absent.
    EXPECT_EQ(sweep.flags, cdtHIT | cdtKIND_PRIMITIVE);
    EXPECT_EQ(sweep.index, 0);
    // The box starts at the plate's local box (x from -0.01).
    EXPECT_NEAR(sweep.point.x, -0.01f, 0.01f);
    EXPECT_NEAR(sweep.dist, 2.99f, 0.01f);
    // The sphere touches within 2.9, but the point touched lies farther.
    cdtSWEEP_RESULT shortSweep;
    // The centre stops near x = -0.26 after about 2.74, under 2.9, but the distance compared is
    // the 2.99 to the touched point.
    EXPECT_FALSE(m_list.BoxSweepTest(m_inst, m3dV{-3.0f, 0.0f, 0.5f}, 0.25f, along, 2.9f, nullptr, &shortSweep, false));
}

TEST_F(PrimQueryTest, PrimitiveFaceHitsResolveThroughTheList)
{
    objPRIM_LIST* list = new objPRIM_LIST;
    list->Add(&m_prims[2]);
    list->Add(&m_prims[1]);
    // The calls below that resolve a hit receive just the result, so the list has to be reachable
    // from its instance.
    list->Attach(m_inst);
    cdtRESULT result;
    ASSERT_TRUE(list->RayTest(m_inst, m3dV{0.3f, 5, 0.6f}, kDown, 10.0f, nullptr, &result, false));
    EXPECT_TRUE(result.IsValid());
    EXPECT_EQ(objPRIM_LIST::ResolveHitObject(result), m_tpl.root);
    cdtTRIANGLE triangle;
    m3dV normal;
    ASSERT_TRUE(result.GetFaceGeometry(&triangle, &normal));
    // The sign depends on the triangle's winding, so only the axis is checked.
    EXPECT_NEAR(std::fabs(normal.y), 1.0f, 1e-5f);
    for (const m3dV& c : triangle.corners)
        EXPECT_NEAR(c.y, 0.0f, 1e-6f);
    m3dV local;
    // The near node has no rotation, so the local normal lies along y too.
    ASSERT_TRUE(result.GetLocalNormal(local));
    EXPECT_NEAR(std::fabs(local.y), 1.0f, 1e-5f);
    // The node one unit lower moves its face with it.
    cdtFILTER first(CDTQ_FIRST_HIT);
    ASSERT_TRUE(list->RayTest(m_inst, m3dV{0.3f, 5, 0.6f}, kDown, 10.0f, &first, &result, false));
    ASSERT_TRUE(result.GetFaceGeometry(&triangle, nullptr));
    // The mesh corner has y = 0 and the node adds -1, so the corners come back in world space.
    EXPECT_NEAR(triangle.corners[0].y, -1.0f, 1e-6f);

    cdtRESULT bad = result;
    // One quad gives two triangles, so 7 is out of range, as is index 9 in a list of two. Copying
    // the good result again before the second change keeps each case to one wrong field.
    bad.face = 7;
    EXPECT_FALSE(bad.IsValid());
    bad = result;
    bad.index = 9;
    EXPECT_FALSE(bad.IsValid());
}

}   // namespace
