#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/draw/vid_rend_driver.h"
#include "engine/draw/vid_sw_project.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"

namespace {

// A render driver whose polygon sink keeps every polygon with the
// projector flags it was emitted under.
class SwProjDriver final : public vidREND_DRIVER {
public:
    struct POLYGON {
        std::vector<vidPROJ_VERTEX> vertices;
        std::vector<m3dV> points;
        uint32_t flags = 0;
    };

    SwProjDriver()
    {
        // A 90-degree window (-1..1 at near distance 1) onto 640 x 480.
        EXPECT_TRUE(GetProjector().SetWindow(1.0f, cgmPROJ_NO_FAR, -1.0f, 1.0f, -1.0f, 1.0f,
                                             m3dRECT{0.0f, 0.0f, 640.0f, 480.0f}));
    }
    void ReceivePolygon(int32_t count, const vidPROJ_VERTEX* vertices, const m3dV* points) override
    {
        POLYGON p;
        p.vertices.assign(vertices, vertices + count);
        p.points.assign(points, points + count);
        p.flags = GetProjector().flags;
        polygons.push_back(p);
    }

    std::vector<POLYGON> polygons;
};

// One vertex of a test mesh.
struct SW_VERTEX {
    m3dV position;
    uint32_t colour;
    m3dV2 uv;
};

// A node with the vertices (colour in 4-byte set 0 unless noColours, uv in
// texture set 0), the faces and one part over them (or one part per run of
// partFaces faces).
void SwProjMesh(m3dOBJECT& node, const std::vector<SW_VERTEX>& vertices, const std::vector<int32_t>& faces,
                bool noColours = false, int32_t partFaces = 0)
{
    const int32_t n = int32_t(vertices.size());
    node.CreateGeometry();
    ASSERT_TRUE(node.ResizePositions(n));
    ASSERT_TRUE(node.ResizeTexCoordSet(0, n));
    if (!noColours) {
        ASSERT_TRUE(node.ResizeIntSet(0, n));
    }
    for (int32_t v = 0; v < n; ++v) {
        node.SetVertex(v, vertices[size_t(v)].position);
        node.SetTexCoord(0, v, vertices[size_t(v)].uv);
        if (!noColours)
            node.SetIntSetValue(0, v, vertices[size_t(v)].colour);
    }
    const int32_t faceCount = int32_t(faces.size() / 3);
    ASSERT_TRUE(node.ResizeFaces(faceCount));
    for (int32_t f = 0; f < faceCount; ++f)
        for (int32_t c = 0; c < 3; ++c)
            node.SetFaceVertexIndex(f, c, faces[size_t(f) * 3 + size_t(c)]);
    const int32_t perPart = partFaces > 0 ? partFaces : faceCount;
    const int32_t partCount = (faceCount + perPart - 1) / perPart;
    m3dGEOM_PARTS* table = node.NewParts();
    table->Resize(partCount);
    for (int32_t i = 0; i < partCount; ++i) {
        table->items[i]->firstFace = uint16_t(i * perPart);
        table->items[i]->faceCount = uint16_t(std::min(perPart, faceCount - i * perPart));
    }
}

// A triangle at depth z facing the eye, its corners 0.2 z off the view
// axis; with back, the same corners the other way round.
void SwProjTriangle(m3dOBJECT& node, float z, bool back = false)
{
    const float h = 0.2f * z;
    std::vector<SW_VERTEX> v = {
        {{-h, -h, z}, 0xFF102030u, {0, 0}},
        {{h, -h, z}, 0xFF405060u, {1, 0}},
        {{-h, h, z}, 0xFF708090u, {0, 1}},
    };
    SwProjMesh(node, v, back ? std::vector<int32_t>{0, 2, 1} : std::vector<int32_t>{0, 1, 2});
}

// The barycentric pair of p against the corners a, b, c (in their plane),
// in double, for checking the emitted values independently.
void SwProjBary(const m3dV& a, const m3dV& b, const m3dV& c, const m3dV& p, double& s, double& t)
{
    const double e1[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
    const double e2[3] = {double(c.x) - a.x, double(c.y) - a.y, double(c.z) - a.z};
    const double d[3] = {double(p.x) - a.x, double(p.y) - a.y, double(p.z) - a.z};
    const double d11 = e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2];
    const double d12 = e1[0] * e2[0] + e1[1] * e2[1] + e1[2] * e2[2];
    const double d22 = e2[0] * e2[0] + e2[1] * e2[1] + e2[2] * e2[2];
    const double q1 = d[0] * e1[0] + d[1] * e1[1] + d[2] * e1[2];
    const double q2 = d[0] * e2[0] + d[1] * e2[1] + d[2] * e2[2];
    const double det = d11 * d22 - d12 * d12;
    s = (q1 * d22 - q2 * d12) / det;
    t = (q2 * d11 - q1 * d12) / det;
}

}   // namespace

TEST(VidSwProject, FarDistanceSkipsOnlyFacesWhollyBeyondIt)
{
    struct CASE {
        float farDistance;
        float depth;
        size_t polygons;
    };
    const CASE cases[] = {
        {40.0f, 50.0f, 0},             // all three depths beyond far
        {60.0f, 50.0f, 1},             // in front of far
        {2000000.0f, 3000000.0f, 1},   // 2,000,000 or more: no far distance
        {2500000.0f, 3000000.0f, 1}, {1900000.0f, 3000000.0f, 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "far " << c.farDistance << " depth " << c.depth);
        SwProjDriver driver;
        cgmPROJECTOR& p = driver.GetProjector();
        ASSERT_TRUE(p.SetWindow(1.0f, c.farDistance, -1, 1, -1, 1, m3dRECT{0, 0, 640, 480}));
        m3dOBJECT node;
        SwProjTriangle(node, c.depth);
        driver.ProjectPart(&node, 0, 0);
        EXPECT_EQ(driver.polygons.size(), c.polygons);
        // The inside path skips for depth as well.
        driver.polygons.clear();
        driver.ProjectPart(&node, -1, 0);
        EXPECT_EQ(driver.polygons.size(), c.polygons);
    }

    // A face only partly beyond far is not skipped for depth: the volume
    // clips it.
    SwProjDriver driver;
    ASSERT_TRUE(driver.GetProjector().SetWindow(1.0f, 55.0f, -1, 1, -1, 1, m3dRECT{0, 0, 640, 480}));
    m3dOBJECT node;
    SwProjMesh(node, {{{0, 0, 50}, 0, {}}, {{5, 0, 60}, 0, {}}, {{0, 5, 60}, 0, {}}}, {0, 1, 2});
    driver.ProjectPart(&node, 0, 0);
    ASSERT_EQ(driver.polygons.size(), 1u);
    for (const m3dV& q : driver.polygons[0].points)
        EXPECT_LE(q.z, 55.0f + 1e-3f);
}

TEST(VidSwProject, BackFacesCullUnlessTheObjectAsksAndAreFlagged)
{
    struct CASE {
        const char* name;
        bool cull;
        bool projectBack;
        bool back;
        size_t polygons;
        bool flagged;
    };
    const CASE cases[] = {
        {"culled back face", true, false, true, 0, false},
        {"object flag 0x200 keeps it", true, true, true, 1, true},
        {"no culling", false, false, true, 1, true},
        {"front face", true, false, false, 1, false},
        {"front face of a 0x200 object", true, true, false, 1, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        SwProjDriver driver;
        cgmPROJECTOR& p = driver.GetProjector();
        // The back-facing flag left over from an earlier face is cleared by a
        // front face.
        p.flags = cgmPROJ_BACK_FACING | (c.cull ? cgmPROJ_CULL_BACK : 0u);
        m3dOBJECT node;
        if (c.projectBack)
            node.flags |= vidOBJ_PROJECT_BACK_FACES;
        SwProjTriangle(node, 10.0f, c.back);
        driver.ProjectPart(&node, 0, 0);
        ASSERT_EQ(driver.polygons.size(), c.polygons);
        if (c.polygons) {
            EXPECT_EQ((driver.polygons[0].flags & cgmPROJ_BACK_FACING) != 0, c.flagged);
        }
    }
}

TEST(VidSwProject, UnclippedTriangleKeepsItsValuesAndMapsToTheScreen)
{
    SwProjDriver driver;
    cgmPROJECTOR& p = driver.GetProjector();
    p.depthScale = 0.5f;
    p.depthBias = 0.25f;
    driver.SetFrameCounter(77);
    m3dOBJECT node;
    SwProjTriangle(node, 10.0f);
    driver.ProjectPart(&node, 0, 0);
    ASSERT_EQ(driver.polygons.size(), 1u);
    const std::vector<vidPROJ_VERTEX>& v = driver.polygons[0].vertices;
    ASSERT_EQ(v.size(), 3u);
    // (-2, -2, 10) projects to (-0.2, -0.2) on the window.
    EXPECT_NEAR(v[0].x, 0.8f * 320.0f, 1e-3f);
    EXPECT_NEAR(v[0].y, 1.2f * 240.0f, 1e-3f);
    EXPECT_NEAR(v[0].rhw, 0.1f, 1e-7f);
    EXPECT_NEAR(v[0].depth, 0.1f * 0.5f + 0.25f, 1e-7f);
    EXPECT_EQ(v[0].colour, 0xFF102030u);
    EXPECT_EQ(v[1].colour, 0xFF405060u);
    EXPECT_EQ(v[2].colour, 0xFF708090u);
    EXPECT_EQ(v[1].u, 1.0f);
    EXPECT_EQ(v[2].v, 1.0f);
    EXPECT_EQ(driver.polygons[0].points[1].x, 2.0f);
    EXPECT_EQ(node.frameStamp, 77u);

    // Without a colour set the geometry's constant colour; positions only:
    // no colour or texture coordinates.
    m3dOBJECT plain;
    SwProjMesh(plain, {{{-1, -1, 5}, 0, {3, 3}}, {{1, -1, 5}, 0, {3, 3}}, {{-1, 1, 5}, 0, {3, 3}}}, {0, 1, 2}, true);
    plain.geom->constantColor = 0x80FF0000u;
    driver.polygons.clear();
    driver.ProjectPart(&plain, 0, 0);
    ASSERT_EQ(driver.polygons.size(), 1u);
    EXPECT_EQ(driver.polygons[0].vertices[2].colour, 0x80FF0000u);
    p.flags |= cgmPROJ_POSITIONS_ONLY;
    driver.polygons.clear();
    driver.ProjectPart(&plain, 0, 0);
    ASSERT_EQ(driver.polygons.size(), 1u);
    EXPECT_EQ(driver.polygons[0].vertices[2].colour, 0u);
    EXPECT_EQ(driver.polygons[0].vertices[2].u, 0.0f);
    EXPECT_NEAR(driver.polygons[0].vertices[2].rhw, 0.2f, 1e-7f);
}

TEST(VidSwProject, ClippedPolygonInterpolatesColourAndTextureCoordinates)
{
    // A triangle across the window's left edge and the near plane, with
    // texture coordinates beyond 0..1 and colours whose channels both rise
    // and fall between the corners.
    const std::vector<SW_VERTEX> corners = {
        {{-30, 0, 10}, 0x00FF10F0u, {-2, 0}},
        {{3, -2, 0.5f}, 0xFF00F010u, {6, 1}},
        {{3, 3, 12}, 0x7F7F7F7Fu, {0, 9}},
    };
    for (int inside : {0, -1}) {
        SCOPED_TRACE(inside);
        SwProjDriver driver;
        m3dOBJECT node;
        SwProjMesh(node, corners, {0, 1, 2});
        driver.ProjectPart(&node, inside, 0);
        ASSERT_EQ(driver.polygons.size(), 1u);
        const SwProjDriver::POLYGON& poly = driver.polygons[0];
        ASSERT_GE(poly.vertices.size(), 3u);
        bool cutByTheEdge = false;
        for (size_t k = 0; k < poly.vertices.size(); ++k) {
            const m3dV& q = poly.points[k];
            EXPECT_GE(q.z, 1.0f - 1e-3f);   // nothing in front of the near plane
            double s = 0, t = 0;
            SwProjBary(corners[0].position, corners[1].position, corners[2].position, q, s, t);
            const vidPROJ_VERTEX& v = poly.vertices[k];
            EXPECT_NEAR(v.u, s * (6 - -2) + t * (0 - -2) + -2, 1e-3);
            EXPECT_NEAR(v.v, s * 1 + t * 9, 1e-3);
            const uint32_t colours[3] = {corners[0].colour, corners[1].colour, corners[2].colour};
            for (int shift = 0; shift < 32; shift += 8) {
                double expected = s * (double((colours[1] >> shift) & 0xFF) - double((colours[0] >> shift) & 0xFF)) +
                                  t * (double((colours[2] >> shift) & 0xFF) - double((colours[0] >> shift) & 0xFF)) +
                                  double((colours[0] >> shift) & 0xFF);
                EXPECT_NEAR(double((v.colour >> shift) & 0xFF), expected, 1.01) << "channel at bit " << shift;
            }
            EXPECT_NEAR(v.rhw, 1.0f / q.z, 1e-6f);
            cutByTheEdge = cutByTheEdge || q.x < -1.001f * q.z;   // left of the window
        }
        // The triangle test cut it at the window edge; the inside path
        // only at the near plane.
        EXPECT_EQ(cutByTheEdge, inside == -1);
    }
}

TEST(VidSwProject, ColourInterpolationClampsAndTruncates)
{
    const uint32_t colours[3] = {0x00FF8000u, 0xFF0080FFu, 0x10101010u};
    struct CASE {
        double s, t;
        uint32_t expected;
    };
    const CASE cases[] = {
        {0, 0, 0x00FF8000u},     {1, 0, 0xFF0080FFu},
        {0, 1, 0x10101010u},     {0.5, 0, 0x7F7F807Fu},   // 127.5 truncated, 128 kept
        {2, 0, 0xFF0080FFu},                              // past corner 1: every channel clamped
        {-1, 0, 0x00FF8000u},                             // before corner 0: clamped the other way
        {0.3, 0.3, 0x516A5E51u},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(vidProjInterpolateColour(colours, c.s, c.t), c.expected) << c.s << ", " << c.t;
}

TEST(VidSwProject, ClipVolumeAndInsidePath)
{
    SwProjDriver driver;
    cgmPROJECTOR& p = driver.GetProjector();
    m3dOBJECT node;
    SwProjTriangle(node, 10.0f);

    // A clip volume keeping x >= 0 cuts the triangle on both paths.
    m3dFRUSTUM_PLANE keepRight;
    keepRight.SetPlaneFromNormal(m3dV{1, 0, 0}, m3dV{0, 0, 0});
    p.clipVolume[0].AppendPlane(keepRight);
    p.flags |= cgmPROJ_CLIP_VOLUME;
    for (int inside : {0, -1}) {
        driver.polygons.clear();
        driver.ProjectPart(&node, inside, 0);
        ASSERT_EQ(driver.polygons.size(), 1u);
        for (const m3dV& q : driver.polygons[0].points)
            EXPECT_GE(q.x, -1e-3f);
    }
    // A second set that keeps x <= -5 leaves nothing.
    m3dFRUSTUM_PLANE keepFarLeft;
    keepFarLeft.SetPlaneFromNormal(m3dV{-1, 0, 0}, m3dV{-5, 0, 0});
    p.clipVolume[1].AppendPlane(keepFarLeft);
    for (int inside : {0, -1}) {
        driver.polygons.clear();
        driver.ProjectPart(&node, inside, 0);
        EXPECT_TRUE(driver.polygons.empty());
    }
    // The clip flag off: the volume is ignored.
    p.flags &= ~cgmPROJ_CLIP_VOLUME;
    driver.polygons.clear();
    driver.ProjectPart(&node, -1, 0);
    ASSERT_EQ(driver.polygons.size(), 1u);
    EXPECT_EQ(driver.polygons[0].vertices.size(), 3u);

    // Outside the window: the triangle test rejects it, the inside path
    // takes the caller's word.
    m3dOBJECT aside;
    SwProjMesh(aside, {{{20, 0, 5}, 0, {}}, {{30, 0, 5}, 0, {}}, {{20, 10, 5}, 0, {}}}, {0, 1, 2});
    driver.polygons.clear();
    driver.ProjectPart(&aside, 0, 0);
    EXPECT_TRUE(driver.polygons.empty());
    driver.ProjectPart(&aside, -1, 0);
    EXPECT_EQ(driver.polygons.size(), 1u);
}

TEST(VidSwProject, ObjectProjectsEveryPartAndSkipsBadInput)
{
    SwProjDriver driver;
    m3dOBJECT node;
    std::vector<SW_VERTEX> v;
    for (int i = 0; i < 4; ++i)
        v.push_back({{float(i % 2), float(i / 2), 5.0f}, 0xFFFFFFFFu, {}});
    // Faces 0 and 1 in part 0, face 2 (naming a vertex that does not
    // exist) and face 3 in part 1.
    SwProjMesh(node, v, {0, 1, 2, 1, 3, 2, 0, 1, 9, 0, 1, 2}, false, 2);
    driver.ProjectObject(&node, 0);
    EXPECT_EQ(driver.polygons.size(), 3u);

    driver.polygons.clear();
    driver.ProjectPart(&node, 0, 2);
    driver.ProjectPart(&node, 0, -1);
    driver.ProjectPart(nullptr, 0, 0);
    driver.ProjectObject(nullptr, 0);
    m3dOBJECT empty;
    driver.ProjectObject(&empty, 0);
    EXPECT_TRUE(driver.polygons.empty());

    // The object's world matrix and the projector's view both apply.
    m3dOBJECT moved;
    SwProjTriangle(moved, 10.0f);
    moved.AllocWorldMatrix().SetTranslation(0, 0, 5);
    driver.GetProjector().view.SetTranslation(0, 0, 5);
    driver.ProjectPart(&moved, 0, 0);
    ASSERT_EQ(driver.polygons.size(), 1u);
    EXPECT_NEAR(driver.polygons[0].points[0].z, 20.0f, 1e-4f);
    EXPECT_NEAR(driver.polygons[0].vertices[0].rhw, 0.05f, 1e-7f);
}
