/*
 * Checks how a node's table of parts is split, merged, cloned and resized, where each part covers
 * a run of consecutive faces that share a list of layers. The fixture builds one small node with
 * geometry and faces first and the table after them, and stores each face's number in its first
 * corner. The tests change the node and read back both the table and those numbers, so a change of
 * the parts can be told from a move of the faces. Merging may keep the face order or change it,
 * and must leave the data shared with a clone's source alone.
 */
#include "engine/obj/m3d_geom_part.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/obj/m3d_object.h"

namespace {

// A node of six faces (face f's first corner is f) in three parts: faces
// 0-1 "base", face 2 "lm", faces 3-5 "base" again.
class PartsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_node.CreateGeometry();
        m_node.ResizeFaces(6);
        for (int f = 0; f < 6; ++f)
            m_node.SetFaceVertexIndex(f, 0, f);
        m3dGEOM_PARTS* table = m_node.NewParts();
        table->Resize(3);
        const int first[3] = {0, 2, 3};
        const int count[3] = {2, 1, 3};
        const uint32_t kind[3] = {vidMTL_BASE, vidMTL_LM, vidMTL_BASE};
        for (int i = 0; i < 3; ++i) {
            table->items[i]->firstFace = uint16_t(first[i]);
            table->items[i]->faceCount = uint16_t(count[i]);
            table->items[i]->layers.AddNew(kind[i], nullptr, -1, nullptr, -1);
        }
        // Part 1 is left at its defaults of 1, so each part has ranges of its own and a mix-up
        // after a split or merge shows.
        for (int s = 0; s < 5; ++s) {
            table->items[0]->rangeMin[s] = 0.5f;
            table->items[0]->rangeMax[s] = 2.0f;
            table->items[2]->rangeMin[s] = 0.25f;
            table->items[2]->rangeMax[s] = 1.5f;
        }
    }
    // {first face, face count, kind of the first layer} per part.
    std::vector<std::vector<int>> Parts() const
    {
        std::vector<std::vector<int>> parts;
        const m3dGEOM_PARTS* t = m_node.GetParts();
        // A node without a table gives an empty list.
        for (int i = 0; t && i < t->count; ++i)
            parts.push_back({t->items[i]->firstFace, t->items[i]->faceCount, int(t->items[i]->layers[0].kind)});
        return parts;
    }
    std::vector<int> FaceOrder() const
    {
        std::vector<int> order;
        for (int f = 0; f < m_node.faceCount; ++f)
            order.push_back(m_node.GetFaceVertexIndex(f, 0));
        return order;
    }

    m3dOBJECT m_node;
};

TEST_F(PartsTest, SplittingThenMergingGivesOnePartPerRunOfEqualLayers)
{
    // Three parts become six of one face each, and the node's flag records that state.
    m_node.SplitPartsPerFace();
    ASSERT_EQ(m_node.GetParts()->count, 6);
    EXPECT_NE(m_node.flags & m3dOBJ_PARTS_PER_FACE, 0u);
    const std::vector<std::vector<int>> split = Parts();
    EXPECT_EQ(split[2], (std::vector<int>{2, 1, int(vidMTL_LM)}));
    EXPECT_EQ(split[5], (std::vector<int>{5, 1, int(vidMTL_BASE)}));
    // Each face keeps the texture densities of the part that held it.
    EXPECT_EQ(m_node.GetParts()->items[1]->rangeMin[3], 0.5f);
    EXPECT_EQ(m_node.GetParts()->items[2]->rangeMax[0], 1.0f);
    EXPECT_EQ(m_node.GetParts()->items[4]->rangeMax[4], 1.5f);
    const m3dGEOM_PARTS* table = m_node.GetParts();
    m_node.SplitPartsPerFace();   // already one part per face: unchanged
    // The same pointer means the second call did not even rebuild the table.
    EXPECT_EQ(m_node.GetParts(), table);

    // Without reordering, just neighbouring faces with equal layers join. The lm face 2 keeps the
    // two base runs apart, so the original three parts come back and the flag is cleared.
    EXPECT_TRUE(m_node.MergeParts(false));
    EXPECT_EQ(m_node.flags & m3dOBJ_PARTS_PER_FACE, 0u);
    EXPECT_EQ(Parts(), (std::vector<std::vector<int>>{{0, 2, 0}, {2, 1, 1}, {3, 3, 0}}));
    EXPECT_EQ(FaceOrder(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST_F(PartsTest, MergingWithReorderMakesEachMaterialsFacesConsecutive)
{
    EXPECT_TRUE(m_node.MergeParts(true));
    // The base faces 0-1 and 3-5 move together, 2 + 3 = 5 faces, and the lm face goes last. Within
    // a material the faces keep their order.
    EXPECT_EQ(Parts(), (std::vector<std::vector<int>>{{0, 5, 0}, {5, 1, 1}}));
    EXPECT_EQ(FaceOrder(), (std::vector<int>{0, 1, 3, 4, 5, 2}));
    // The merged ranges are the component-wise minimum and maximum.
    const m3dGEOM_PART& merged = *m_node.GetParts()->items[0];
    for (int s = 0; s < 5; ++s) {
        // min(0.5, 0.25) = 0.25 and max(2, 1.5) = 2, so the merged range covers both of the old
        // ones.
        EXPECT_EQ(merged.rangeMin[s], 0.25f);
        EXPECT_EQ(merged.rangeMax[s], 2.0f);
    }
    const m3dGEOM_PART& lm = *m_node.GetParts()->items[1];
    EXPECT_EQ(lm.rangeMin[0], 1.0f);
}

TEST_F(PartsTest, MergingAClonesPartsCopiesFacesAndTableFirst)
{
    m3dOBJECT* clone = m_node.Clone(true);
    ASSERT_NE(clone, nullptr);
    // The clone has to have faces and a table of its own before the reorder, or the source's would
    // change with them.
    EXPECT_TRUE(clone->MergeParts(true));
    EXPECT_EQ(FaceOrder(), (std::vector<int>{0, 1, 2, 3, 4, 5}));   // the source is untouched
    EXPECT_EQ(m_node.GetParts()->count, 3);
    EXPECT_EQ(clone->GetParts()->count, 2);
    EXPECT_EQ(clone->GetFaceVertexIndex(5, 0), 2);
    delete clone;
}

TEST_F(PartsTest, EqualNeighboursMergeEndToEndAndOthersStay)
{
    // A, B, A: no neighbours are equal, nothing changes.
    const m3dGEOM_PARTS* before = m_node.GetParts();
    // Having nothing to merge still counts as success, and the table is not replaced.
    EXPECT_TRUE(m_node.MergeEqualFaceGroups(false));
    EXPECT_EQ(m_node.GetParts(), before);
    EXPECT_EQ(Parts().size(), 3u);

    // A, A, B: two parts, the first covering both A ranges end to end and
    // keeping the first A's record but not its extra record.
    m3dGEOM_PARTS* table = m_node.GetParts();
    // Equal layers make parts 0 and 1 mergeable: faces 0-1 and 2 become one run of three.
    table->items[1]->layers = table->items[0]->layers;
    table->items[1]->firstFace = 2;
    table->items[2]->layers.Clear();
    table->items[2]->layers.AddNew(vidMTL_LM, nullptr, -1, nullptr, -1);
    // The vertex ranges 0-3 and 4-6 touch, so the merged part spans 4 + 3 = 7 vertices from 0.
    table->items[0]->firstVertex = 0;
    table->items[0]->vertexCount = 4;
    table->items[1]->firstVertex = 4;
    table->items[1]->vertexCount = 3;
    table->items[0]->wordA = 17;
    // Extra creates the record when there is none, which gives the merge something to leave out.
    table->items[0]->Extra();
    EXPECT_TRUE(m_node.MergeEqualFaceGroups(false));
    EXPECT_EQ(Parts(), (std::vector<std::vector<int>>{{0, 3, 0}, {3, 3, 1}}));
    const m3dGEOM_PART& merged = *m_node.GetParts()->items[0];
    EXPECT_EQ(merged.firstVertex, 0);
    EXPECT_EQ(merged.vertexCount, 7);
    EXPECT_EQ(merged.wordA, 17);
    EXPECT_EQ(merged.extra, nullptr);
}

TEST(GeomParts, AssigningAPartToItselfKeepsItsExtraRecord)
{
    m3dGEOM_PART part;
    m3dGEOM_PART_EXTRA* extra = &part.Extra();
    part.faceCount = 9;
    // Assigning must notice that source and target are the same; releasing the target's extra
    // record first would destroy what is to be copied.
    part.Assign(part);
    EXPECT_EQ(part.extra, extra);
    EXPECT_EQ(part.faceCount, 9);
    part.Clear();
    EXPECT_EQ(part.extra, nullptr);
    EXPECT_EQ(part.faceCount, 0);
}

TEST(GeomParts, ResizeAndCloneKeepDefaultsAndExtraRecords)
{
    m3dGEOM_PARTS table;
    table.Resize(2);
    EXPECT_EQ(table.items[1]->index, -1);
    EXPECT_EQ(table.items[1]->rangeMax[4], 1.0f);
    // Gives part 1 an extra record and a layer, so that the clone has more than plain fields to
    // copy.
    table.items[1]->Extra().v2 = 77;
    table.items[1]->layers.AddNew(vidMTL_LM, nullptr, -1, nullptr, -1);
    m3dGEOM_PARTS* copy = table.Clone();
    ASSERT_EQ(copy->count, 2);
    ASSERT_NE(copy->items[1]->extra, nullptr);
    // The clone gets a record of its own with equal contents, so neither table depends on the life
    // of the other.
    EXPECT_NE(copy->items[1]->extra, table.items[1]->extra);
    EXPECT_EQ(copy->items[1]->extra->v2, 77u);
    EXPECT_EQ(copy->items[1]->layers.Count(), 1);
    table.Resize(1);
    EXPECT_EQ(table.count, 1);
    table.Resize(3);
    EXPECT_EQ(table.items[2]->extra, nullptr);   // a new part
    // The clone is a separate heap table the caller must release, while table goes with the scope.
    m3dGEOM_PARTS::Destroy(copy);
}

}   // namespace
