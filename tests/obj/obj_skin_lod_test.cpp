#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_small_sort.h"

namespace {

// One part's faces and the channel sets its single layer names (-1: none).
struct SL_PART {
    int32_t faces;
    int32_t tex = -1;
    int32_t byteSet = -1;
    int32_t wide = -1;
};

// A node of 3 vertices per face (face f uses 3f .. 3f + 2), positions
// (v, f, 0) and texture set 0 holding (v, 0); the listed parts in order.
void SlMakeMesh(m3dOBJECT& node, const std::vector<SL_PART>& parts)
{
    int32_t faces = 0;
    for (const SL_PART& p : parts)
        faces += p.faces;
    node.CreateGeometry();
    ASSERT_TRUE(node.ResizePositions(faces * 3));
    ASSERT_TRUE(node.ResizeFaces(faces));
    ASSERT_TRUE(node.ResizeTexCoordSet(0, faces * 3));
    for (int32_t f = 0; f < faces; ++f)
        for (int32_t c = 0; c < 3; ++c) {
            const int32_t v = 3 * f + c;
            node.SetFaceVertexIndex(f, c, v);
            node.SetVertex(v, m3dV{float(v), float(f), 0});
            node.SetTexCoord(0, v, m3dV2{float(v), 0});
        }
    m3dGEOM_PARTS* table = node.NewParts();
    table->Resize(int32_t(parts.size()));
    int32_t first = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        m3dGEOM_PART& part = *table->items[i];
        part.firstFace = uint16_t(first);
        part.faceCount = uint16_t(parts[i].faces);
        vidMTL_LAYER layer;
        layer.kind = vidMTL_BASE;
        layer.setA0 = parts[i].tex;
        layer.setB0 = parts[i].byteSet;
        layer.setC0 = parts[i].wide;
        part.layers.Add(layer);
        first += parts[i].faces;
    }
    node.UpdatePartVertexRanges();
}

std::vector<std::string> SlChildNames(const m3dOBJECT& node)
{
    std::vector<std::string> names;
    for (m3dOBJECT* c = node.firstChild; c; c = node.NextChild(c))
        names.push_back(c->GetName());
    return names;
}

struct SL_TREE_DELETER {
    void operator()(m3dOBJECT* root) const { m3dOBJECT::DeleteTree(root); }
};
using SL_TREE = std::unique_ptr<m3dOBJECT, SL_TREE_DELETER>;

TEST(M3dSplitByParts, EachPartBecomesAChildWithItsOwnCompactGeometry)
{
    SL_TREE node(m3dOBJECT::Create());
    node->SetName("crate");
    node->properties = "lod_a\n\n";
    node->AllocWorldMatrix().SetTranslation(5, 0, 0);
    SlMakeMesh(*node, {{2, 0}, {1, 1}, {3, 0}});
    // Parts share vertices across their boundary: face 2 (part 1) uses a
    // vertex of face 1 (part 0).
    node->SetFaceVertexIndex(2, 0, 4);

    ASSERT_TRUE(node->SplitByParts());
    EXPECT_EQ(SlChildNames(*node), (std::vector<std::string>{"crate_$p0", "crate_$p1", "crate_$p2"}));
    EXPECT_EQ(node->GetDesc(), nullptr);
    EXPECT_EQ(node->vertexCount, 0);
    EXPECT_EQ(node->faceCount, 0);

    struct WANT {
        int32_t faces, vertices;
        int32_t tex;
        float firstY;   // y of the first vertex: the source face it came from
    };
    const WANT want[] = {{2, 6, 0, 0}, {1, 3, 1, 1}, {3, 9, 0, 3}};
    int32_t i = 0;
    for (m3dOBJECT* c = node->firstChild; c; c = node->NextChild(c), ++i) {
        SCOPED_TRACE(c->GetName());
        EXPECT_EQ(c->faceCount, want[i].faces);
        EXPECT_EQ(c->vertexCount, want[i].vertices);
        ASSERT_EQ(c->GetParts()->count, 1);
        const m3dGEOM_PART& part = *c->GetParts()->items[0];
        EXPECT_EQ(part.firstFace, 0);
        EXPECT_EQ(part.faceCount, want[i].faces);
        EXPECT_EQ(part.firstVertex, 0);
        EXPECT_EQ(part.vertexCount, want[i].vertices);
        EXPECT_EQ(part.layers[0].setA0, want[i].tex);
        EXPECT_STREQ(c->properties.CStr(), "lod_a\n\n");
        EXPECT_FLOAT_EQ(c->GetWorld().m[3][0], 5);
        EXPECT_FLOAT_EQ(c->GetLocal().m[3][0], 0);
        m3dV v;
        ASSERT_TRUE(c->GetVertex(0, v));
        EXPECT_FLOAT_EQ(v.y, want[i].firstY);
        for (int32_t f = 0; f < c->faceCount; ++f)
            for (int32_t k = 0; k < 3; ++k) {
                const int32_t index = c->GetFaceVertexIndex(f, k);
                EXPECT_GE(index, 0);
                EXPECT_LT(index, c->vertexCount);
            }
    }
    // The shared vertex 4 came along into part 1 with its coordinates.
    m3dOBJECT* middle = node->firstChild->nextSibling;
    m3dV shared;
    m3dV2 uv;
    ASSERT_TRUE(middle->GetVertex(middle->GetFaceVertexIndex(0, 0), shared));
    ASSERT_TRUE(middle->GetStreamElem(0, middle->GetFaceVertexIndex(0, 0), uv));
    EXPECT_FLOAT_EQ(shared.x, 4);
    EXPECT_FLOAT_EQ(uv.u, 4);
}

TEST(M3dSplitByParts, RefusesWhatItCannotCut)
{
    {
        SCOPED_TRACE("one part");
        SL_TREE node(m3dOBJECT::Create());
        SlMakeMesh(*node, {{2, 0}});
        EXPECT_FALSE(node->SplitByParts());
        EXPECT_EQ(node->firstChild, nullptr);
        EXPECT_EQ(node->faceCount, 2);
    }
    {
        SCOPED_TRACE("a face naming a missing vertex");
        SL_TREE node(m3dOBJECT::Create());
        SlMakeMesh(*node, {{1, 0}, {1, 0}});
        node->SetFaceVertexIndex(1, 2, 40);
        EXPECT_FALSE(node->SplitByParts());
        EXPECT_EQ(node->firstChild, nullptr);
        EXPECT_EQ(node->vertexCount, 6);
    }
    {
        SCOPED_TRACE("buffers lent to a clone");
        SL_TREE node(m3dOBJECT::Create());
        SlMakeMesh(*node, {{1, 0}, {1, 0}});
        m3dOBJECT* clone = node->Clone(true);
        EXPECT_FALSE(node->SplitByParts());
        EXPECT_EQ(node->faceCount, 2);
        m3dOBJECT::Destroy(clone);
    }
}

TEST(M3dNormalizeChannels, DropsUnnamedSetsAndPacksTheByteSets)
{
    m3dOBJECT node;
    SlMakeMesh(node, {{1, 2, 2, -1}, {1, 2, -1, 1}});
    ASSERT_TRUE(node.ResizeTexCoordSet(2, node.vertexCount));
    ASSERT_TRUE(node.ResizeVec4Set(1, node.vertexCount));
    ASSERT_TRUE(node.ResizeVec4Set(3, node.vertexCount));
    ASSERT_TRUE(node.ResizeIntSet(0, node.vertexCount));
    ASSERT_TRUE(node.ResizeIntSet(2, node.vertexCount));
    node.SetIntSetValue(2, 1, 0x11223344u);

    ASSERT_TRUE(node.NormalizeChannels());
    EXPECT_EQ(node.GetStream(m3dSTREAM_TEXCOORD0), nullptr);   // named by no layer
    EXPECT_NE(node.GetStream(m3dSTREAM_TEXCOORD0 + 2), nullptr);
    EXPECT_NE(node.GetStream(m3dSTREAM_VEC4_SET0 + 1), nullptr);
    EXPECT_EQ(node.GetStream(m3dSTREAM_VEC4_SET0 + 3), nullptr);
    // Set 0 goes unnamed; set 2 moves down to 0 with its layer.
    EXPECT_NE(node.GetStream(m3dSTREAM_INT_SET0), nullptr);
    EXPECT_EQ(node.GetStream(m3dSTREAM_INT_SET0 + 2), nullptr);
    EXPECT_EQ(node.GetIntSetValue(0, 1), 0x11223344u);
    EXPECT_EQ(node.GetParts()->items[0]->layers[0].setB0, 0);
    EXPECT_EQ(node.GetParts()->items[1]->layers[0].setB0, -1);
}

TEST(M3dNormalizeChannels, LeavesCompoundsAndViewsAlone)
{
    struct CASE {
        const char* what;
        uint32_t flags;
        bool view;
    };
    const CASE cases[] = {
        {"compound skin", m3dOBJ_SKIN_ALT, false},
        {"kind flag 0x400", m3dOBJ_HIDDEN_STATS, false},
        {"view of a base", 0, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        m3dOBJECT base;
        SlMakeMesh(base, {{2, 1}});
        m3dOBJECT node;
        SlMakeMesh(node, {{1, 1}});
        node.flags |= c.flags;
        if (c.view) {
            ASSERT_TRUE(node.ShareVertexRange(&base, 3));
        }
        EXPECT_FALSE(node.NormalizeChannels());
        EXPECT_NE(node.GetStream(m3dSTREAM_TEXCOORD0), nullptr);
    }
}

TEST(ObjLodOrder, AncestorsFirstThenTheLastDigitOfTheName)
{
    SL_TREE root(m3dOBJECT::Create());
    root->SetName("house_lod2");
    m3dOBJECT* child = m3dOBJECT::Create();
    child->SetName("house_lod0");
    m3dOBJECT::LinkToParent(child, root.get());
    m3dOBJECT* a = m3dOBJECT::Create();
    a->SetName("part_13");
    m3dOBJECT::LinkToParent(a, child);
    m3dOBJECT* plain = m3dOBJECT::Create();
    plain->SetName("roof");
    m3dOBJECT::LinkToParent(plain, root.get());
    m3dOBJECT* b = m3dOBJECT::Create();
    b->SetName("wall_1x");
    m3dOBJECT::LinkToParent(b, root.get());

    EXPECT_LT(objLodOrderCompare(root.get(), child), 0);   // parent first although its digit is larger
    EXPECT_GT(objLodOrderCompare(a, root.get()), 0);       // any ancestor
    EXPECT_LT(objLodOrderCompare(plain, b), 0);            // no digit counts as -1
    EXPECT_GT(objLodOrderCompare(a, b), 0);                // 3 after 1
    EXPECT_EQ(objLodOrderCompare(b, b), 0);

    m3dOBJECT* levels[] = {b, a, plain, child};
    objSmallSort(levels, 4, [](const m3dOBJECT* x, const m3dOBJECT* y) { return objLodOrderCompare(x, y) < 0; });
    EXPECT_EQ(levels[0], plain);
    EXPECT_EQ(levels[1], child);
    EXPECT_EQ(levels[2], b);
    EXPECT_EQ(levels[3], a);
}

}   // namespace
