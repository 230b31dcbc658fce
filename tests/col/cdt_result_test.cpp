// Collision results: the checking getters and the validity of indices
// against the instance or the static scene they name.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <new>

#include "engine/col/cdt_result.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/video/vid_mtl_layer.h"

namespace {

// Gives the tests a current scene holding one instance of a two-object tree and one static object,
// and reads cdtRESULT records against them. A result stores indices, not object pointers: with an
// instance set the index is looked up in that instance, and with a null instance it selects an
// entry of the scene's staticObjects. Tests can therefore retarget a result by swapping the
// array's contents. The scene must be installed before any getter runs, and the static objects,
// which belong to the fixture or to a test body, must leave the array before they die.
class CdtResultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        objSetScene(&m_scene);
        m_tree = new m3dOBJECT();
        m_tree->SetName("crate");
        // Face counts are set without any geometry, since the index checks read only the count.
        m_tree->faceCount = 4;
        m3dOBJECT* lid = new m3dOBJECT();
        lid->SetName("lid");
        lid->faceCount = 2;
        m_tree->AddChild(lid);
        // Numbering starts at the root, so "crate" is object 0 with 4 faces and "lid" is object 1
        // with 2 faces. The index tests depend on this order.
        m3dOBJECT::Renumber(m_tree, 0);
        objTEMPLATE* tpl = m_scene.AllocTemplate();
        tpl->SetName("crate");
        tpl->root = m_tree;
        m_instance = m_scene.CreateInstance(tpl, nullptr);
        ASSERT_NE(m_instance, nullptr);
        ASSERT_EQ(m_instance->GetObjectCount(), 2);

        m_static.faceCount = 3;
        m_scene.staticObjects.Push(&m_static);
    }
    void TearDown() override
    {
        // m_static is declared after m_scene and so is destroyed before it; without this the scene
        // would still hold a pointer to a dead object.
        m_scene.staticObjects.Clear();
        objSetScene(nullptr);
        m3dOBJECT::DeleteTree(m_tree);
    }

    objSCENE m_scene;
    m3dOBJECT* m_tree = nullptr;
    objINSTANCE* m_instance = nullptr;
    m3dOBJECT m_static;
};

TEST_F(CdtResultTest, ZeroedResultAnswersNothing)
{
    cdtRESULT result;
    result.index = 5;
    result.Clear();
    EXPECT_FALSE(result.IsHit());
    EXPECT_EQ(result.GetInstance(), nullptr);
    EXPECT_EQ(result.GetBoneIndex(), -1);
    EXPECT_EQ(result.GetPrimitiveIndex(), -1);
    EXPECT_EQ(result.GetObject(), nullptr);
    EXPECT_FALSE(result.IsValid());
    // Filled with values that are not the default, so the checks show that a failing getter writes
    // (0, 1, 0) instead of leaving its output alone.
    m3dV normal{5.0f, 5.0f, 5.0f};
    EXPECT_FALSE(result.GetNormal(normal));
    EXPECT_EQ(normal.x, 0.0f);
    EXPECT_EQ(normal.y, 1.0f);
    EXPECT_EQ(normal.z, 0.0f);
    cdtTRIANGLE triangle;
    // The normal is optional; even on failure the triangle is filled with a default of three
    // corners.
    EXPECT_FALSE(result.GetFaceGeometry(&triangle, nullptr));
    EXPECT_EQ(triangle.count, 3);
    EXPECT_EQ(triangle.corners[0].x, -1.0f);
    EXPECT_EQ(triangle.corners[1].z, 1.0f);
    EXPECT_FALSE(result.GetLocalNormal(normal));
    // The local default points down, the opposite of the world default above.
    EXPECT_EQ(normal.y, -1.0f);
}

TEST_F(CdtResultTest, ClearZeroesEveryByteOfTheRecord)
{
    alignas(cdtRESULT) unsigned char bytes[sizeof(cdtRESULT)];
    // The 0xAB pattern stays in any byte the constructor and Set do not write, such as padding, so
    // the loop passes only if Clear covers the whole record.
    std::memset(bytes, 0xAB, sizeof(bytes));
    cdtRESULT* result = new (bytes) cdtRESULT();
    result->Set(m_instance, 1, 4.0f, {1.0f, 1.0f, 1.0f}, 0, cdtHIT | cdtKIND_FACE);
    result->Clear();
    for (size_t i = 0; i < sizeof(bytes); ++i)
        ASSERT_EQ(bytes[i], 0) << "byte " << i;
}

TEST_F(CdtResultTest, FaceGeometryOfAMeshFaceAndOfABoxFace)
{
    // A static triangle in the plane z = 2 facing +z or -z.
    m3dOBJECT floor;
    // The geometry must exist before its arrays are sized, and the arrays must be sized before
    // vertices and face indices are written.
    floor.CreateGeometry();
    floor.ResizePositions(3);
    floor.ResizeFaces(1);
    const m3dV corners[3] = {{0.0f, 0.0f, 2.0f}, {1.0f, 0.0f, 2.0f}, {0.0f, 1.0f, 2.0f}};
    for (int32_t k = 0; k < 3; ++k) {
        floor.SetVertex(k, corners[k]);
        floor.SetFaceVertexIndex(0, k, k);
    }
    m_scene.staticObjects.Clear();
    // Replaces m_static, so static index 0 now means this triangle.
    m_scene.staticObjects.Push(&floor);
    cdtRESULT result;
    result.Set(nullptr, 0, 1.0f, {0.2f, 0.2f, 2.0f}, 0, cdtHIT | cdtKIND_FACE);
    cdtTRIANGLE triangle;
    m3dV normal;
    ASSERT_TRUE(result.GetFaceGeometry(&triangle, &normal));
    for (int32_t k = 0; k < 3; ++k) {
        EXPECT_NEAR(triangle.corners[k].x, corners[k].x, 1e-5f);
        EXPECT_NEAR(triangle.corners[k].y, corners[k].y, 1e-5f);
        EXPECT_NEAR(triangle.corners[k].z, corners[k].z, 1e-5f);
    }
    EXPECT_NEAR(std::fabs(normal.z), 1.0f, 1e-4f);
    EXPECT_NEAR(normal.x, 0.0f, 1e-4f);
    // The face past the count is invalid: defaults again.
    result.face = 1;
    // The floor has one face, so 0 is the only valid face index. The normal still holds the z
    // direction from the call above, and the failing call must overwrite it.
    EXPECT_FALSE(result.GetNormal(normal));
    EXPECT_EQ(normal.y, 1.0f);

    // A box face of the instance's root: a unit normal along an axis.
    result.Set(m_instance, 0, 1.0f, {0.0f, 0.0f, 0.0f}, 1, cdtHIT | cdtKIND_BOX_FACE);
    ASSERT_TRUE(result.GetNormal(normal));
    // For a unit vector the absolute components add up to 1 only along an axis; (0.6, 0.8, 0)
    // would give 1.4.
    EXPECT_NEAR(std::fabs(normal.x) + std::fabs(normal.y) + std::fabs(normal.z), 1.0f, 1e-4f);
    // A face inside a primitive: the instance keeps no primitive list.
    result.flags = cdtHIT | cdtKIND_PRIMITIVE | cdtKIND_PRIM_FACE;
    EXPECT_FALSE(result.GetNormal(normal));
}

// Each kind has its own limits. Mesh faces are checked against the object's count, so the lid
// takes faces 0 and 1 but not 2. Box faces stop at 7 whatever the mesh has: face 7 is valid on the
// root, which has 4 faces. A primitive index may go up to 99, far past the two objects of the
// instance. Without cdtHIT nothing is valid, even with good indices.
TEST_F(CdtResultTest, IndicesMustFitWhatTheyName)
{
    const m3dV p{1.0f, 2.0f, 3.0f};
    // clang-format off
    const struct { const char* what; bool onInstance; int32_t index; int32_t face; uint32_t flags; bool valid; } cases[] = {
        {"mesh face, last face",        true,  1, 1, cdtHIT | cdtKIND_FACE,      true},
        {"mesh face = face count",      true,  1, 2, cdtHIT | cdtKIND_FACE,      false},
        {"mesh face, no such object",   true,  2, 0, cdtHIT | cdtKIND_FACE,      false},
        {"box face 7",                  true,  0, 7, cdtHIT | cdtKIND_BOX_FACE,  true},
        {"box face 8",                  true,  0, 8, cdtHIT | cdtKIND_BOX_FACE,  false},
        {"primitive 99",                true, 99, 0, cdtHIT | cdtKIND_PRIMITIVE, true},
        {"primitive 100",               true, 100, 0, cdtHIT | cdtKIND_PRIMITIVE, false},
        {"bone -1",                     true, -1, 0, cdtHIT | cdtKIND_PRIM_LOCAL, false},
        {"object point",                true,  1, 0, cdtHIT | cdtKIND_OBJECT,    true},
        {"object point past the table", true,  2, 0, cdtHIT | cdtKIND_OBJECT,    false},
        {"static object face",          false, 0, 2, cdtHIT | cdtKIND_FACE,      true},
        {"static object face count",    false, 0, 3, cdtHIT | cdtKIND_FACE,      false},
        {"static object missing",       false, 1, 0, cdtHIT | cdtKIND_FACE,      false},
        {"no hit flag",                 true,  1, 0, cdtKIND_FACE,               false},
    };
    // clang-format on
    for (const auto& c : cases) {
        cdtRESULT result;
        result.Set(c.onInstance ? m_instance : nullptr, c.index, 2.5f, p, c.face, c.flags);
        EXPECT_EQ(result.IsValid(), c.valid) << c.what;
        if (!c.valid) {
            // GetObject has to refuse by itself. The row ends here because an index such as -1 or
            // 2 has no object to compare with.
            EXPECT_EQ(result.GetObject(), nullptr) << c.what;
            continue;
        }
        // The one valid static row uses index 0, which is m_static.
        m3dOBJECT* expected = c.onInstance ? m_instance->GetObject(c.index) : &m_static;
        if (c.flags & cdtKIND_PRIMITIVE)
            expected = nullptr;   // a primitive names no sub-object
        EXPECT_EQ(result.GetObject(), expected) << c.what;
    }
}

TEST_F(CdtResultTest, SetPointReplacesTheHit)
{
    cdtRESULT result;
    result.Set(m_instance, 1, 4.0f, {1.0f, 1.0f, 1.0f}, 0, cdtHIT | cdtKIND_FACE);
    result.SetDistance(9.0f);
    EXPECT_EQ(result.marks, cdtMARK_DISTANCE);
    result.SetPoint({5.0f, 6.0f, 7.0f});
    // Comparing the whole word shows that the face kind set before is gone, not just joined by the
    // object kind.
    EXPECT_EQ(result.flags, 0x8002u);
    EXPECT_EQ(result.instance, nullptr);
    EXPECT_EQ(result.marks, 0u);
    // The 9 set above is dropped along with its mark, so a new point does not inherit an old
    // distance.
    EXPECT_EQ(result.GetDist(), 0.0f);
    EXPECT_EQ(result.GetPoint()->y, 6.0f);
    EXPECT_TRUE(result.HasOnlyKinds(cdtKIND_OBJECT));
    EXPECT_FALSE(result.HasOnlyKinds(cdtKIND_FACE));
}

// A static triangle in the xz plane facing +y, tangent +x, with a
// "base_layer" of source "vert" over byte sets 0 (colour) and 1 (normal).
struct SURFACE {
    m3dOBJECT node;

    SURFACE(uint32_t colour, uint32_t normalMap)
    {
        node.CreateGeometry();
        node.ResizePositions(3);
        node.ResizeNormals(3);
        node.ResizeVec4Set(0, 3);
        node.ResizeIntSet(0, 3);
        node.ResizeIntSet(1, 3);
        node.ResizeFaces(1);
        // The winding agrees with the vertex normals: edge (0, 0, 1) crossed with edge (1, 0, 0)
        // is (0, 1, 0).
        const m3dV corners[3] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}};
        const float tangent[4] = {1, 0, 0, 1};
        for (int32_t k = 0; k < 3; ++k) {
            node.SetVertex(k, corners[k]);
            node.SetNormal(k, {0, 1, 0});
            node.SetVec4(0, k, tangent);
            node.SetIntSetValue(0, k, colour);
            node.SetIntSetValue(1, k, normalMap);
            node.SetFaceVertexIndex(0, k, k);
        }
        m3dGEOM_PARTS* table = node.NewParts();
        table->Resize(1);
        // The part covers face 0, the only face, so a hit on it leads to this part's layer.
        table->items[0]->firstFace = 0;
        table->items[0]->faceCount = 1;
        vidMTL_LAYERS& layers = table->items[0]->layers;
        layers.AddNew(vidMTL_BASE_LAYER, nullptr, -1, nullptr, -1);
        vidMTL_LAYER& layer = layers[0];
        // Source 1 reads the vertex byte sets; source 0, used further down, reads textures.
        layer.SetSource(1);
        layer.SetMaxIntensity(2.5f);
        // These numbers must match the sets sized above: colour in set 0, normal map in set 1.
        layer.setB0 = 0;
        layer.setB1 = 1;
        layer.setC0 = 0;
    }
};

TEST_F(CdtResultTest, SurfaceSampleFromVertexColours)
{
    // Colour alpha 0xFF, rgb 0x80; the normal map (0x80, 0x80, 0xFF): straight up
    // in tangent space; its alpha 0x40.
    SURFACE surface(0xFF808080u, 0x408080FFu);
    m_scene.staticObjects.Clear();
    m_scene.staticObjects.Push(&surface.node);
    cdtRESULT result;
    // The point lies inside the triangle. All three corners carry the same values, so the sample
    // does not depend on the interpolation weights.
    result.Set(nullptr, 0, 1.0f, {0.2f, 0.0f, 0.2f}, 0, cdtHIT | cdtKIND_FACE);
    float tint[4], colour[4], alpha = 0.0f, parameter = 0.0f;
    m3dV normal;
    ASSERT_TRUE(result.GetSurfaceSample(tint, &normal, colour, &alpha, &parameter));
    // 128 / 255 * 0.5 is about 0.251. The colour's alpha is 1 here, so it adds no scaling.
    const float rgb = 128.0f / 255.0f * 0.5f;
    EXPECT_NEAR(colour[0], rgb, 1e-4f);
    EXPECT_EQ(colour[3], 1.0f);
    // This alpha is the normal map's byte 0x40 = 64, not the colour's 0xFF.
    EXPECT_NEAR(alpha, 64.0f / 255.0f, 1e-5f);
    // The parameter is the layer's maximum intensity, set to 2.5 in SURFACE.
    EXPECT_FLOAT_EQ(parameter, 2.5f);
    // n is nearly (0, 0, 1): the tint follows the colour, the world normal the face's.
    EXPECT_NEAR(tint[1], rgb, 1e-2f);
    EXPECT_NEAR(normal.y, 1.0f, 1e-3f);

    // A colour alpha of 0 counts as 1/255: a large but finite colour.
    SURFACE clear(0x00808080u, 0x408080FFu);
    // The result is not set again: it still names static index 0, face 0, which now finds the new
    // surface.
    m_scene.staticObjects.Clear();
    m_scene.staticObjects.Push(&clear.node);
    // Each output may be null on its own; only the tint and the colour are asked for.
    ASSERT_TRUE(result.GetSurfaceSample(tint, nullptr, colour, nullptr, nullptr));
    EXPECT_TRUE(std::isfinite(colour[0]));
    // The colour is divided by the fourth power of its alpha. With alpha 1/255 that multiplies it
    // by 255^4, about 4.23e9, giving roughly 1.06e9. The tolerance is relative because a float
    // cannot hold such a value to a small absolute error.
    EXPECT_NEAR(colour[0] / rgb, 255.0f * 255.0f * 255.0f * 255.0f, 255.0f * 255.0f * 255.0f * 255.0f * 1e-4f);

    // The defaults where no sample is taken: an instance without the
    // surface-sample switch; a texture-sourced layer whose face has no
    // texture coordinates in its set.
    SURFACE untextured(0xFF808080u, 0x408080FFu);
    untextured.node.GetParts()->items[0]->layers[0].SetSource(0);
    // Kept because the first pass overwrites result with an instance hit; the second pass restores
    // it and swaps the surface underneath.
    cdtRESULT staticHit = result;
    for (const bool switchedOff : {true, false}) {
        if (switchedOff) {
            // Object 0 has 4 faces, so the indices are in range and the refusal does not come from
            // the index check.
            result.Set(m_instance, 0, 1.0f, {0, 0, 0}, 0, cdtHIT | cdtKIND_FACE);
        } else {
            result = staticHit;
            m_scene.staticObjects.Clear();
            m_scene.staticObjects.Push(&untextured.node);
        }
        // A sample taken before leaves nothing behind.
        tint[0] = colour[2] = alpha = parameter = normal.y = 0.25f;
        EXPECT_FALSE(result.GetSurfaceSample(tint, &normal, colour, &alpha, &parameter));
        EXPECT_EQ(tint[0], 1.0f);
        EXPECT_EQ(colour[2], 1.0f);
        EXPECT_EQ(alpha, 0.0f);
        EXPECT_EQ(parameter, 1.0f);
        EXPECT_EQ(normal.y, 1.0f);
    }
    // The three surfaces are locals of this test and die before TearDown runs, so the array lets
    // go of them here.
    m_scene.staticObjects.Clear();
}

}   // namespace
