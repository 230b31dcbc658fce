// Collision primitive lists of an instance: building, parent links,
// attaching, bounds and lookups.
#include <gtest/gtest.h>

#include "engine/colgeom/cdt_flags.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_prim_list.h"

namespace {

// root(0) / hips(1) / spine(2) / head(3), and hips / arm(4); each node's
// world matrix a translation.
class PrimListTest : public testing::Test {
protected:
    // World matrices are set directly as absolute positions, not worked out from the parents, so
    // most tests can use them without an update. Each primitive's box is a cube of side 1 around
    // its node, and m_prims[i] belongs to node i.
    void SetUp() override
    {
        m3dOBJECT* root = Node(nullptr, "root", 0, m3dV{0, 0, 0});
        m3dOBJECT* hips = Node(root, "hips", 1, m3dV{0, 1, 0});
        m3dOBJECT* spine = Node(hips, "spine", 2, m3dV{0, 2, 0});
        Node(spine, "head", 3, m3dV{0, 3, 0});
        Node(hips, "arm", 4, m3dV{1, 1, 0});
        m_inst.AdoptTree(root);
        m_inst.BuildObjectTable(false);
        for (int16_t i = 0; i < 5; ++i) {
            m_prims[i].node = i;
            m_prims[i].box = m3dBOX{m3dV{-0.5f, -0.5f, -0.5f}, m3dV{0.5f, 0.5f, 0.5f}};
        }
        m_prims[3].zoneName = dsSTRID("head");
        // Two primitives share this zone name, so the zone lookups have a duplicate to deal with.
        m_prims[2].zoneName = dsSTRID("belly");
        m_prims[1].zoneName = dsSTRID("belly");
    }

    static m3dOBJECT* Node(m3dOBJECT* parent, const char* name, int16_t index, const m3dV& p)
    {
        m3dOBJECT* o = m3dOBJECT::Create();
        o->SetName(name);
        o->nodeIndex = index;
        o->AllocWorldMatrix().SetTranslation(p.x, p.y, p.z);
        if (parent)
            parent->AddChild(o);
        return o;
    }

    // Builds a list against a table that holds nodes 1 to 4 only. Listed nodes without a row, such
    // as 0, 7 or 9, are skipped. The table is a local that is gone on return, while the primitives
    // it points to live in the fixture. The caller deletes the list unless Attach hands it to the
    // instance.
    objPRIM_LIST* BuildOf(std::initializer_list<int16_t> nodes)
    {
        const objPRIM_TABLE_ENTRY table[] = {
            {1, &m_prims[1], 0}, {2, &m_prims[2], 0}, {3, &m_prims[3], 0}, {4, &m_prims[4], 0}};
        return objPRIM_LIST::Build(nodes.begin(), int32_t(nodes.size()), table, 4);
    }

    objINSTANCE m_inst;
    objPRIM m_prims[5];
};

TEST_F(PrimListTest, BuildAddsAnEntryPerListedNodeTheTableHolds)
{
    // Node 9 has no row and is skipped, while node 3 is listed twice and gets two entries. The
    // order follows the request, and an entry's index is its place in the list, not its node: the
    // second 3 has index 2.
    objPRIM_LIST* list = BuildOf({3, 9, 2, 3});
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 3);
    EXPECT_EQ(list->GetPrim(0), &m_prims[3]);
    EXPECT_EQ(list->GetPrim(1), &m_prims[2]);
    EXPECT_EQ(list->GetPrim(2), &m_prims[3]);
    EXPECT_EQ(list->GetEntry(2)->index, 2);
    EXPECT_EQ(list->GetPrim(3), nullptr);
    EXPECT_EQ(list->GetPrim(-1), nullptr);
    EXPECT_EQ(list->GetEntry(3), nullptr);
    delete list;
    // When no listed node is in the table the result is null, not an empty list, so callers have
    // to check it.
    EXPECT_EQ(BuildOf({0, 7}), nullptr);
    EXPECT_EQ(BuildOf({}), nullptr);
}

TEST_F(PrimListTest, AttachLinksParentsMarksNodesAndHandsTheListOver)
{
    // These groups and the hidden flag are set so that Attach can be seen to change them: the
    // groups are replaced as a whole, not added to, and the flag is cleared.
    m_inst.SetGroups(cdtGROUP_DEFAULT | cdtGROUP_BIPED_CHAR);
    m_inst.SetFlagsOn(objINST_HIDDEN);
    objPRIM_LIST* list = BuildOf({1, 3, 4});
    ASSERT_NE(list, nullptr);
    // From here the instance owns the list, so this test never deletes it.
    list->Attach(m_inst);
    EXPECT_EQ(m_inst.GetPrimList(), list);
    EXPECT_NE(m_inst.GetFlags() & objINST_PRIM_LIST, 0u);
    EXPECT_EQ(m_inst.GetFlags() & objINST_HIDDEN, 0u);
    EXPECT_EQ(m_inst.GetGroups(), cdtGROUP_PRIMITIVES);
    // hips is bound to the top node only: no parent. head skips the
    // unbound spine up to hips; arm hangs from hips too.
    const objPRIM_ENTRY* hips = list->GetEntry(0);
    EXPECT_EQ(hips->parentEntry, nullptr);
    EXPECT_EQ(list->GetEntry(1)->parentEntry, hips);
    EXPECT_EQ(list->GetEntry(2)->parentEntry, hips);
    ASSERT_EQ(hips->children.Count(), 2);
    EXPECT_EQ(hips->children[0], list->GetEntry(1));
    for (int16_t i : {0, 1, 2, 3, 4})
        EXPECT_NE(m_inst.GetObject(i)->flags & m3dOBJ_ANIMATED, 0u) << i;
    // A new list replaces (and frees) the old one.
    objPRIM_LIST* second = BuildOf({2});
    // This frees the first list, so list, hips and the other entry pointers must not be used after
    // it.
    second->Attach(m_inst);
    EXPECT_EQ(m_inst.GetPrimList(), second);
}

TEST_F(PrimListTest, BoundsLeaveOutDisabledNodes)
{
    objPRIM_LIST empty;
    m3dBOX box{};
    EXPECT_FALSE(empty.ComputeBounds(m_inst, box));

    objPRIM_LIST* list = BuildOf({3, 4});
    // The head's cube is centred on (0, 3, 0) and the arm's on (1, 1, 0), so x runs from 0 - 0.5
    // to 1 + 0.5 and y from 1 - 0.5 to 3 + 0.5.
    ASSERT_TRUE(list->ComputeBounds(m_inst, box));
    EXPECT_FLOAT_EQ(box.min.x, -0.5f);
    EXPECT_FLOAT_EQ(box.max.x, 1.5f);
    EXPECT_FLOAT_EQ(box.min.y, 0.5f);
    EXPECT_FLOAT_EQ(box.max.y, 3.5f);

    // With the arm left out only the head's cube remains, which pulls the largest x back to 0.5
    // and lifts the lowest y to 2.5.
    m_inst.GetObject(4)->hideFlags |= 0x100000;
    ASSERT_TRUE(list->ComputeBounds(m_inst, box));
    EXPECT_FLOAT_EQ(box.max.x, 0.5f);
    EXPECT_FLOAT_EQ(box.min.y, 2.5f);

    m_inst.GetObject(3)->hideFlags |= 0x1;
    // With every node disabled the call still answers true but leaves an invalid box; false is the
    // answer for a list without entries. A caller has to test the box as well as the result.
    ASSERT_TRUE(list->ComputeBounds(m_inst, box));
    EXPECT_FALSE(box.IsValid());
    delete list;
}

TEST_F(PrimListTest, NearestPrimComparesNodePositions)
{
    objPRIM_LIST* list = BuildOf({1, 4, 3, 3});
    struct CASE {
        const char* name;
        m3dV point;
        const objPRIM* expected;
    };
    // Distances are to the node, not to its box. From (0, 2.9, 0) the head is 0.1 away and hips
    // 1.9, so a later entry wins. From (1500, 0, 0) the arm is the closest, yet the answer is the
    // first entry, as no node lies within the distance the search starts from.
    const CASE cases[] = {
        {"nearer later entry", m3dV{0, 2.9f, 0}, &m_prims[3]},
        {"arm", m3dV{1.2f, 1, 0}, &m_prims[4]},
        {"every node beyond the start distance", m3dV{1500, 0, 0}, &m_prims[1]},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(list->NearestPrim(m_inst, c.point), c.expected);
    }
    EXPECT_EQ(objPRIM_LIST().NearestPrim(m_inst, m3dV{0, 0, 0}), nullptr);
    delete list;
}

TEST_F(PrimListTest, BoneDirectionAndZones)
{
    m3dV d;
    m_prims[4].GetBoneDirection(m_inst, d);   // hips (0, 1, 0) to arm (1, 1, 0)
    EXPECT_FLOAT_EQ(d.x, 1.0f);
    EXPECT_FLOAT_EQ(d.y, 0.0f);
    // Node and parent now share a position, so there is no direction to take and the answer falls
    // back to straight up, (0, 1, 0). A node without a parent gets the same fallback below.
    m_inst.GetObject(4)->AllocWorldMatrix().SetTranslation(0, 1, 0);   // on its parent
    m_prims[4].GetBoneDirection(m_inst, d);
    EXPECT_FLOAT_EQ(d.y, 1.0f);
    EXPECT_FLOAT_EQ(d.x, 0.0f);
    objPRIM orphan;
    orphan.node = 0;   // the root: no parent
    orphan.GetBoneDirection(m_inst, d);
    EXPECT_FLOAT_EQ(d.y, 1.0f);
    m3dV p{7, 7, 7};
    orphan.node = 40;
    // There is no node 40, so the call answers false and leaves the point it was given untouched.
    EXPECT_FALSE(orphan.GetNodePosition(p, m_inst));
    EXPECT_FLOAT_EQ(p.x, 7.0f);

    objPRIM_LIST* list = BuildOf({3, 2, 1});
    dsVECTOR<const objPRIM_ENTRY*> bellies;
    // Matches come in list order, so primitive 2 is ahead of primitive 1, and FindPrimByZone below
    // returns the first of them.
    list->CollectByZone(dsSTRID("belly"), bellies);
    ASSERT_EQ(bellies.Count(), 2);
    EXPECT_EQ(bellies[0]->prim, &m_prims[2]);
    EXPECT_EQ(bellies[1]->prim, &m_prims[1]);
    int32_t position = -5;
    EXPECT_EQ(list->FindPrimByZone(dsSTRID("belly"), position), &m_prims[2]);
    EXPECT_EQ(position, 1);
    // On a miss the position is set to the number of entries, 3 here, instead of keeping its old
    // value.
    EXPECT_EQ(list->FindPrimByZone(dsSTRID("tail"), position), nullptr);
    EXPECT_EQ(position, 3);
    delete list;
}

TEST_F(PrimListTest, TheInstanceBoxComesFromTheAttachedList)
{
    // Local matrices the update turns into the same world positions.
    const m3dV local[5] = {{0, 0, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {1, 0, 0}};
    // The arm's local (1, 0, 0) on hips at (0, 1, 0) gives world (1, 1, 0), the position the
    // fixture set directly.
    for (int16_t i = 0; i < 5; ++i)
        m_inst.GetObject(i)->AllocLocalMatrix().SetTranslation(local[i].x, local[i].y, local[i].z);
    objPRIM_LIST* list = BuildOf({3, 4});
    list->Attach(m_inst);
    m_inst.SetDirty(0xFFFFFFFF);
    m3dBOX box = m_inst.GetBox(false);
    EXPECT_NEAR(box.min.x, -0.5f, 1e-5f);
    EXPECT_NEAR(box.max.x, 1.5f, 1e-5f);
    EXPECT_NEAR(box.min.y, 0.5f, 1e-5f);
    EXPECT_NEAR(box.max.y, 3.5f, 1e-5f);
    // Every primitive node disabled: the list's empty box is passed over.
    m_inst.GetObject(3)->hideFlags |= 0x1;
    m_inst.GetObject(4)->hideFlags |= 0x1;
    // The hide flags were written straight to the nodes, so the instance has to be told to work
    // its box out again.
    m_inst.SetDirty(0xFFFFFFFF);
    box = m_inst.GetBox(false);
    EXPECT_TRUE(box.min.x <= box.max.x);
    // A primitive's cube is exactly 1 wide, so a narrower box cannot have come from the list.
    EXPECT_LT(box.max.x - box.min.x, 1.0f);
}

}   // namespace
