// Geometry sharing: candidates, runs, the aligned layout of a sharing
// object and the binding of its members.
#include "engine/geom/obj_share_geom.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/geom/obj_export.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"

namespace {

// Each test builds objects under a fresh root with Member, runs Share and then looks among the
// root's children for the sharing object. The fixture owns the whole tree: deleting the root frees
// the members wherever sharing has moved them, so tests hold bare pointers.
class GeomShareTest : public ::testing::Test {
protected:
    void SetUp() override { m_root = m3dOBJECT::Create(); }
    void TearDown() override { m3dOBJECT::DeleteTree(m_root); }

    // A world-space object under the root: vertices at (i + 1, base, 0)
    // with normals, faces (f, f + 1, f + 2) modulo the vertex count, one
    // part.
    m3dOBJECT* Member(const char* name, int32_t vertices, int32_t faces, float base, bool normals = true)
    {
        m3dOBJECT* o = m3dOBJECT::Create();
        o->SetName(name);
        // Marks the object as world space; without this flag it is no candidate for sharing.
        o->flags |= m3dOBJ_NO_MATRIX;
        m3dOBJECT::LinkToParent(o, m_root);
        o->CreateGeometry();
        o->ResizePositions(vertices);
        if (normals)
            o->ResizeNormals(vertices);
        for (int32_t i = 0; i < vertices; ++i) {
            o->SetVertex(i, {float(i + 1), base, 0.0f});
            if (normals)
                o->SetNormal(i, {0.0f, 1.0f, 0.0f});
        }
        o->ResizeFaces(faces);
        // With 5 vertices, face 0 is (0, 1, 2) and face 2 is (2, 3, 4); the modulo keeps the
        // indices in range when the faces run past the last vertex.
        for (int32_t f = 0; f < faces; ++f)
            for (int32_t c = 0; c < 3; ++c)
                o->SetFaceVertexIndex(f, c, (f + c) % vertices);
        m3dGEOM_PARTS* parts = o->NewParts();
        parts->Resize(1);
        // Part counts are 16 bits wide: 32768 vertices still fit, while 65536 would wrap to 0.
        parts->items[0]->faceCount = uint16_t(faces);
        parts->items[0]->vertexCount = uint16_t(vertices);
        parts->items[0]->layers.AddNew(vidMTL_BASE, nullptr, 0, nullptr, 0);
        return o;
    }

    int32_t Share()
    {
        objEXPORT_CONTEXT context;
        context.root = m_root;
        objEXPORT_OPTIONS options;
        // Sharing is off in default options, so it has to be switched on here. The result is 0
        // when nothing was grouped and 1 when one group was made.
        options.split.shareGeometry = 1;
        return objShareGeometry(context, options);
    }

    m3dOBJECT* SharingObject() const
    {
        // Looks at the root's direct children; rfind from position 0 is a prefix test, so the name
        // after the @ does not matter.
        for (m3dOBJECT* c = m_root->firstChild; c; c = m_root->NextChild(c))
            if (std::string(c->GetName()).rfind("sharingObj@", 0) == 0)
                return c;
        return nullptr;
    }

    static bool AllZero(const void* data, size_t bytes)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < bytes; ++i)
            if (p[i] != 0)
                return false;
        return true;
    }

    m3dOBJECT* m_root = nullptr;
};

TEST_F(GeomShareTest, NothingWithoutTheSwitchOrForARunOfOne)
{
    // These two would form one group; the default options alone keep them apart.
    Member("a", 5, 3, 0.0f);
    Member("b", 5, 3, 1.0f);
    objEXPORT_CONTEXT context;
    context.root = m_root;
    objEXPORT_OPTIONS options;
    EXPECT_EQ(objShareGeometry(context, options), 0);
    EXPECT_EQ(SharingObject(), nullptr);

    // Two objects of different stream keys are two runs of one.
    m3dOBJECT::DeleteTree(m_root);
    m_root = m3dOBJECT::Create();
    Member("a", 5, 3, 0.0f, true);
    Member("b", 5, 3, 1.0f, false);
    EXPECT_EQ(Share(), 0);
    EXPECT_EQ(SharingObject(), nullptr);
}

TEST_F(GeomShareTest, MembersStartOnSixteenByteBoundaries)
{
    // Positions and normals take 12 bytes per vertex, a face takes 6. A member starts on a
    // multiple of 16 bytes that is also a whole element, hence on a multiple of 48: a's 60 vertex
    // bytes round up to 96 (vertex 8), its 18 face bytes to 48 (face 8).
    m3dOBJECT* a = Member("a", 5, 3, 0.0f);
    m3dOBJECT* b = Member("b", 5, 2, 7.0f);
    ASSERT_EQ(Share(), 1);
    m3dOBJECT* sharing = SharingObject();
    ASSERT_NE(sharing, nullptr);
    EXPECT_STREQ(sharing->GetName(), "sharingObj@a");
    EXPECT_EQ(sharing->flags & objSHARING_OBJECT_FLAGS, objSHARING_OBJECT_FLAGS);
    EXPECT_EQ(sharing->hideFlags & objSHARING_OBJECT_STATE, objSHARING_OBJECT_STATE);

    // Vertices: a at 0, b at 8 (96 bytes is the first boundary after 60);
    // faces: a at 0, b at 8 (48 bytes).
    EXPECT_EQ(sharing->vertexCount, 13);
    // 8 + 2 faces, as 8 + 5 vertices above: nothing is padded behind the last member.
    EXPECT_EQ(sharing->faceCount, 10);
    EXPECT_EQ(a->geom->vertexOffset, 0);
    EXPECT_EQ(b->geom->vertexOffset, 8);
    EXPECT_EQ(a->geom->faceOffset, 0);
    EXPECT_EQ(b->geom->faceOffset, 8);
    const auto* positions = static_cast<const uint8_t*>(sharing->GetStream(m3dSTREAM_POSITIONS));
    // The gaps between members are zero filled: 36 bytes from 60 to 96 in both vertex streams, 30
    // bytes from 18 to 48 in the faces.
    EXPECT_TRUE(AllZero(positions + 60, 36));
    EXPECT_TRUE(AllZero(static_cast<const uint8_t*>(sharing->GetStream(m3dSTREAM_NORMALS)) + 60, 36));
    EXPECT_TRUE(AllZero(static_cast<const uint8_t*>(sharing->GetStream(m3dSTREAM_FACES)) + 18, 30));
    m3dV v;
    ASSERT_TRUE(sharing->GetVertex(8, v));
    EXPECT_FLOAT_EQ(v.y, 7.0f);
    // Faces keep their member-relative indices.
    EXPECT_EQ(sharing->GetFaceVertexIndex(8, 0), 0);
    // Face 9 is b's face 1, (1, 2, 3); an index rebased to the shared buffer would be 11.
    EXPECT_EQ(sharing->GetFaceVertexIndex(9, 2), 3);

    // The members are the sharing object's children and read its vertices.
    EXPECT_EQ(a->parent, sharing);
    EXPECT_EQ(b->parent, sharing);
    ASSERT_TRUE(b->GetVertex(0, v));
    EXPECT_FLOAT_EQ(v.x, 1.0f);
    EXPECT_FLOAT_EQ(v.y, 7.0f);
    EXPECT_EQ(b->faceCount, 2);

    // One part spans the whole buffer, padding included.
    const m3dGEOM_PART& part = *sharing->GetParts()->items[0];
    EXPECT_EQ(part.firstFace, 0);
    EXPECT_EQ(part.vertexCount, 13);
    EXPECT_EQ(part.faceCount, 10);
}

TEST_F(GeomShareTest, DifferentStorageFormsAreNotGrouped)
{
    // Packed normals (4 bytes) beside plain ones (12) would be read through
    // the sharing object's one form: such objects stay apart.
    Member("a", 5, 3, 0.0f);
    ASSERT_TRUE(Member("b", 5, 3, 1.0f)->CompressNormals());
    EXPECT_EQ(Share(), 0);
    EXPECT_EQ(SharingObject(), nullptr);
    // c has the same form as a, so these two group although b was added between them: 8 + 5
    // vertices again.
    Member("c", 5, 3, 2.0f);
    EXPECT_EQ(Share(), 1);
    ASSERT_NE(SharingObject(), nullptr);
    EXPECT_EQ(SharingObject()->vertexCount, 13);
}

TEST_F(GeomShareTest, GroupOf65536VerticesRecordsFFFF)
{
    // 32768 vertices are 393216 bytes, a multiple of 48, so b follows without padding and the
    // total is 65536, one more than a 16-bit part count can hold. The single face of a is padded
    // to 8, which makes 8 + 1 = 9 faces.
    Member("a", 32768, 1, 0.0f, false);
    Member("b", 32768, 1, 1.0f, false);
    ASSERT_EQ(Share(), 1);
    m3dOBJECT* sharing = SharingObject();
    ASSERT_NE(sharing, nullptr);
    EXPECT_EQ(sharing->vertexCount, 65536);
    EXPECT_EQ(sharing->GetParts()->items[0]->vertexCount, 0xFFFF);
    EXPECT_EQ(sharing->GetParts()->items[0]->faceCount, 9);
}

TEST_F(GeomShareTest, CandidatesNeedWorldSpaceOnePartAndOwnBuffers)
{
    // The members after the first each break one condition: no world-space flag, two parts, a
    // domain property, no faces.
    Member("ok", 4, 2, 0.0f);
    Member("local", 4, 2, 0.0f)->flags &= ~m3dOBJ_NO_MATRIX;
    m3dOBJECT* twoParts = Member("parts", 4, 2, 0.0f);
    twoParts->GetParts()->Resize(2);
    Member("domain", 4, 2, 0.0f)->properties = "domain\n\n";
    Member("faceless", 4, 0, 0.0f);
    const objSPLIT_BOX_VOLUME low({0, -1, -1}, {10, 0.5f, 1});
    const objSPLIT_BOX_VOLUME high({0, 5, -1}, {10, 6, 1});
    const objSPLIT_VOLUME* volumes[2] = {&low, &high};
    objEXPORT_OPTIONS options;
    // The array holds pointers to locals, which must live until the candidates are collected. The
    // vertices of "ok" lie at y = 0, inside low (-1 to 0.5) and outside high (5 to 6), so bit 0 is
    // set and bit 1 is not.
    options.split.volumes = volumes;
    options.split.volumeCount = 2;
    dsVECTOR<objSHARE_CANDIDATE> candidates;
    objCollectShareCandidates(m_root, options, candidates);
    ASSERT_EQ(candidates.Count(), 1);
    EXPECT_STREQ(candidates[0].object->GetName(), "ok");
    EXPECT_EQ(candidates[0].streamKey, objSHARE_POSITIONS | objSHARE_NORMALS);
    EXPECT_TRUE(candidates[0].mask.TestBit(0));
    EXPECT_FALSE(candidates[0].mask.TestBit(1));
}

TEST_F(GeomShareTest, CandidateOrder)
{
    m3dOBJECT* small = Member("small", 3, 1, 0.0f);
    m3dOBJECT* large = Member("large", 6, 1, 0.0f);
    m3dOBJECT* plain = Member("plain", 3, 1, 0.0f, false);
    auto candidate = [](m3dOBJECT* o) {
        objSHARE_CANDIDATE c;
        c.object = o;
        c.streamKey = objShareStreamKey(o);
        // Cleared masks of equal size tie, so they do not affect the order until a test sets a
        // bit.
        c.mask.Resize(1);
        c.mask.ClearAll();
        return c;
    };
    const objSHARE_CANDIDATE s = candidate(small);
    const objSHARE_CANDIDATE l = candidate(large);
    const objSHARE_CANDIDATE p = candidate(plain);
    EXPECT_EQ(objCompareShareCandidates(p, s), -1);   // fewer streams: smaller key
    EXPECT_EQ(objCompareShareCandidates(s, l), -1);   // fewer vertices
    EXPECT_EQ(objCompareShareCandidates(l, s), 1);
    EXPECT_EQ(objCompareShareCandidates(s, s), 0);
    // The same object as l, so stream key and vertex count tie and the mask decides; the empty
    // mask sorts first.
    objSHARE_CANDIDATE masked = candidate(large);
    masked.mask.SetBit(0);
    EXPECT_EQ(objCompareShareCandidates(l, masked), -1);
}

}   // namespace
