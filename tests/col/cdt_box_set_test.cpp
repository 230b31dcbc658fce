// The special-mesh set of an instance: its nearest hit over the entries,
// its bounds and nearest node, the off switch, the entries of a name, and
// one set per instance, deleted with it.
#include "engine/col/cdt_box_set.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/col/cdt_bone_mesh.h"
#include "engine/col/cdt_result.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_instance_side.h"
#include "engine/obj/obj_scene.h"
#include "tests/col/cdt_bone_mesh_support.h"

namespace {

using cdttest::AddShape;
using cdttest::Node;

// root (0) > spine (1) > spine_cdt (2), root > arm (3) > arm_cdt (4); the
// spine two above the root, the arm five: their testers' planes y = 1 lie
// at y = 3 and y = 6 of the world.
class BoxSet : public testing::Test {
protected:
    // The shapes must be in the template before Init, which looks the mesh up among them. The
    // records are filled through local pointers and then kept as pointers to const, so the tests
    // can share them but not change them.
    void SetUp() override
    {
        m3dOBJECT* root = Node(nullptr, "root", 0, false);
        m3dOBJECT* spineCdt = Node(Node(root, "spine", 1, false), "spine_cdt", 2, true);
        m3dOBJECT* armCdt = Node(Node(root, "arm", 3, false), "arm_cdt", 4, true);
        m_tpl.AdoptRoot(root);
        AddShape(m_tpl, spineCdt, {2});
        AddShape(m_tpl, armCdt, {4});
        auto spine = std::make_shared<cdtSPECIAL_MESH>();
        auto arm = std::make_shared<cdtSPECIAL_MESH>();
        ASSERT_TRUE(spine->Init(m_tpl, *spineCdt, 1, -1, false, dsSTRID("chest"), ""));
        ASSERT_TRUE(arm->Init(m_tpl, *armCdt, 3, -1, false, dsSTRID("arm"), ""));
        m_spine = spine;
        m_arm = arm;
        m_instance = m_scene.CreateInstance(&m_tpl, nullptr);
        ASSERT_NE(m_instance, nullptr);
        m_instance->GetObject(1)->AllocLocalMatrix().m[3][1] = 2.0f;
        m_instance->GetObject(3)->AllocLocalMatrix().m[3][1] = 5.0f;
        // No update follows, yet the tests expect the moved planes, so the queries must work with
        // the new placement after this mark alone.
        m_instance->SetDirty(objDIRTY_TREE);
    }
    void TearDown() override
    {
        // The pointer is null when an assert ended SetUp early or when a test removed the instance
        // itself.
        if (m_instance)
            m_scene.RemoveInstance(m_instance);
    }
    // The spine becomes entry 0 and the arm entry 1. The null record is there to show that Add
    // ignores it: the count stays 2.
    cdtBOX_SET Both() const
    {
        cdtBOX_SET set;
        set.Add(m_spine);
        set.Add(m_arm);
        set.Add(nullptr);
        return set;
    }

    objTEMPLATE m_tpl;
    objSCENE m_scene;
    objINSTANCE* m_instance = nullptr;
    std::shared_ptr<const cdtSPECIAL_MESH> m_spine;
    std::shared_ptr<const cdtSPECIAL_MESH> m_arm;
};

TEST_F(BoxSet, TheNearestEntryIsHitAndTheOffSwitchFindsNothing)
{
    cdtBOX_SET set = Both();
    ASSERT_EQ(set.Count(), 2);
    EXPECT_EQ(set.GetRecord(1), m_arm.get());
    EXPECT_EQ(set.GetRecord(2), nullptr);
    cdtRESULT hit;
    hit.Clear();
    int32_t entry = -1;
    // From y = 8 the arm's plane at 6 is 2 away and the spine's at 3 is 5 away, so the arm wins.
    // The entry is its place in the set (1), while hit.index is its bone node (3).
    ASSERT_TRUE(set.SegmentHit(*m_instance, m3dV{0, 8, 0}, m3dV{0, -8, 0}, hit, &entry));
    EXPECT_EQ(entry, 1);
    EXPECT_EQ(hit.index, 3);
    EXPECT_NEAR(hit.dist, 2.0f, 1e-4f);
    cdtSWEEP_RESULT sweep;
    sweep.ClearSweep();
    // The sphere spans y = 4 to 5 and moves down, away from the arm's plane at 6. It meets the
    // spine's plane at 3 with its centre at 3.5.
    ASSERT_TRUE(set.SweptSphereHit(*m_instance, m3dV{0, 4.5f, 0}, 0.5f, m3dV{0, -8, 0}, sweep, &entry));
    EXPECT_EQ(entry, 0) << "starting below the arm's plane";
    EXPECT_NEAR(sweep.centre.y, 3.5f, 1e-4f);

    // A node whose collision is off takes no part.
    m_instance->GetObject(3)->hideFlags |= m3dHIDE_COLLISION_OFF;
    // The result still holds the arm's hit at distance 2, and it isn't cleared. The farther spine
    // at 5 is reported all the same, so an old distance doesn't limit a new query.
    ASSERT_TRUE(set.SegmentHit(*m_instance, m3dV{0, 8, 0}, m3dV{0, -8, 0}, hit, &entry));
    EXPECT_EQ(entry, 0);
    EXPECT_NEAR(hit.dist, 5.0f, 1e-4f);
    m_instance->GetObject(3)->hideFlags &= ~m3dHIDE_COLLISION_OFF;

    set.SetBoxesOnly(true);
    EXPECT_FALSE(set.SegmentHit(*m_instance, m3dV{0, 8, 0}, m3dV{0, -8, 0}, hit));
    EXPECT_FALSE(set.SweptSphereHit(*m_instance, m3dV{0, 8, 0}, 0.5f, m3dV{0, -8, 0}, sweep));
    // The arm's box reaches up to y = 8, one below the point, and the spine's only to 5.
    EXPECT_EQ(set.NearestNode(*m_instance, m3dV{0, 9, 0}), 3) << "the boxes stay";
}

TEST_F(BoxSet, BoundsNearestNodeAndNamesFollowThePlacedEntries)
{
    const cdtBOX_SET set = Both();
    m3dBOX box;
    ASSERT_TRUE(set.GetBounds(*m_instance, box));
    // Each box spans 0 to 3 in y before placing. Moved by 2 and by 5 they cover 2 to 5 and 5 to 8,
    // and their union is 2 to 8.
    EXPECT_NEAR(box.min.y, 2.0f, 1e-4f);
    EXPECT_NEAR(box.max.y, 8.0f, 1e-4f);
    // The answer is a node index, not an entry: the point lies in the spine's box, whose node is
    // 1.
    EXPECT_EQ(set.NearestNode(*m_instance, m3dV{0, 2.5f, 0}), 1);
    EXPECT_EQ(set.NearestNode(*m_instance, m3dV{0, 7, 0}), 3);
    dsVECTOR<int32_t> arms;
    set.FindByName(dsSTRID("arm"), arms);
    ASSERT_EQ(arms.Count(), 1);
    // Names lead to entries, so the arm is 1 here although its node is 3.
    EXPECT_EQ(arms[0], 1);

    m_instance->GetObject(1)->hideFlags |= m3dHIDE_COLLISION_OFF;
    m_instance->GetObject(3)->hideFlags |= m3dHIDE_COLLISION_OFF;
    const m3dBOX before = box;
    // With both nodes off there is nothing to bound. A caller must test the return value, since
    // the box keeps its earlier contents.
    EXPECT_FALSE(set.GetBounds(*m_instance, box));
    EXPECT_EQ(box.max.y, before.max.y) << "untouched";
    EXPECT_EQ(set.NearestNode(*m_instance, m3dV{0, 0, 0}), -1);
    const cdtBOX_SET empty;
    EXPECT_FALSE(empty.GetBounds(*m_instance, box));
}

TEST_F(BoxSet, AnInstanceHoldsOneSetUntilItGoes)
{
    // Other tests may have left sides behind, so the checks compare with this count and not with
    // zero.
    const int32_t held = objCountInstanceSides();
    EXPECT_EQ(cdtBOX_SET::Get(m_instance), nullptr);
    // The instance takes the set over through the unique_ptr; the copied set shares the records.
    cdtBOX_SET::Attach(m_instance, std::make_unique<cdtBOX_SET>(Both()));
    ASSERT_NE(cdtBOX_SET::Get(m_instance), nullptr);
    EXPECT_EQ(cdtBOX_SET::Get(m_instance)->Count(), 2);
    // A new set replaces the old one.
    auto one = std::make_unique<cdtBOX_SET>();
    one->Add(m_spine);
    cdtBOX_SET::Attach(m_instance, std::move(one));
    EXPECT_EQ(cdtBOX_SET::Get(m_instance)->Count(), 1);
    // Still only one more than at the start, so Attach deleted the set it replaced.
    EXPECT_EQ(objCountInstanceSides(), held + 1);
    cdtBOX_SET::Release(m_instance);
    EXPECT_EQ(cdtBOX_SET::Get(m_instance), nullptr);
    EXPECT_EQ(objCountInstanceSides(), held);
    // The instance's end deletes the set it still holds.
    cdtBOX_SET::Attach(m_instance, std::make_unique<cdtBOX_SET>(Both()));
    m_scene.RemoveInstance(m_instance);
    // Nulled so that TearDown doesn't remove the instance a second time.
    m_instance = nullptr;
    EXPECT_EQ(objCountInstanceSides(), held);
    // The one reference left is the fixture's own, so each deleted set gave back its share.
    EXPECT_EQ(m_spine.use_count(), 1) << "the records stay with their owner";
}

}   // namespace
