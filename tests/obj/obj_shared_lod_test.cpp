#include "engine/obj/obj_shared_lod.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_template.h"
#include "engine/os/os_log_output.h"

namespace {

struct SHL_VERTEX {
    m3dV p;
    m3dV n;
    m3dV2 uv;
};
using SHL_FACES = std::vector<std::array<int32_t, 3>>;

// Positions, normals, texture set 0 (unless noUv) and faces; one part per
// entry of partFaces (all faces in one part when empty).
void ShlMesh(m3dOBJECT& o, const std::vector<SHL_VERTEX>& vertices, const SHL_FACES& faces,
             std::vector<int32_t> partFaces = {}, bool noUv = false)
{
    const int32_t n = int32_t(vertices.size());
    o.CreateGeometry();
    ASSERT_TRUE(o.ResizePositions(n));
    ASSERT_TRUE(o.ResizeNormals(n));
    if (!noUv) {
        ASSERT_TRUE(o.ResizeTexCoordSet(0, n));
    }
    for (int32_t v = 0; v < n; ++v) {
        o.SetVertex(v, vertices[size_t(v)].p);
        o.SetNormal(v, vertices[size_t(v)].n);
        if (!noUv)
            o.SetTexCoord(0, v, vertices[size_t(v)].uv);
    }
    ASSERT_TRUE(o.ResizeFaces(int32_t(faces.size())));
    for (size_t f = 0; f < faces.size(); ++f)
        for (int32_t c = 0; c < 3; ++c)
            o.SetFaceVertexIndex(int32_t(f), c, faces[f][size_t(c)]);
    if (partFaces.empty())
        partFaces.push_back(int32_t(faces.size()));
    m3dGEOM_PARTS* parts = o.NewParts();
    parts->Resize(int32_t(partFaces.size()));
    int32_t first = 0;
    for (size_t p = 0; p < partFaces.size(); ++p) {
        parts->items[p]->firstFace = uint16_t(first);
        parts->items[p]->faceCount = uint16_t(partFaces[p]);
        first += partFaces[p];
    }
    o.UpdatePartVertexRanges();
}

// Each face corner as drawn: its position through the node's world matrix,
// its normal and its texture coordinate.
struct SHL_CORNER {
    m3dV p;
    m3dV n;
    m3dV2 uv;
};

std::vector<SHL_CORNER> ShlCorners(const m3dOBJECT& o)
{
    std::vector<SHL_CORNER> out;
    for (int32_t f = 0; f < o.faceCount; ++f)
        for (int32_t c = 0; c < 3; ++c) {
            const int32_t v = o.GetFaceVertexIndex(f, c);
            SHL_CORNER corner{{0, 0, 0}, {0, 0, 0}, {0, 0}};
            EXPECT_TRUE(o.GetVertex(v, corner.p)) << o.GetName() << " face " << f;
            o.GetWorld().TransformPoint(corner.p);
            o.GetNormal(v, corner.n);
            o.GetStreamElem(0, v, corner.uv);
            out.push_back(corner);
        }
    return out;
}

void ShlExpectSameCorners(const std::vector<SHL_CORNER>& want, const std::vector<SHL_CORNER>& got)
{
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(got[i].p.x, want[i].p.x, 1e-5f);
        EXPECT_NEAR(got[i].p.y, want[i].p.y, 1e-5f);
        EXPECT_NEAR(got[i].p.z, want[i].p.z, 1e-5f);
        EXPECT_FLOAT_EQ(got[i].n.x, want[i].n.x);
        EXPECT_FLOAT_EQ(got[i].n.y, want[i].n.y);
        EXPECT_FLOAT_EQ(got[i].n.z, want[i].n.z);
        EXPECT_FLOAT_EQ(got[i].uv.u, want[i].uv.u);
        EXPECT_FLOAT_EQ(got[i].uv.v, want[i].uv.v);
    }
}

std::vector<int32_t> ShlFaceIndices(const m3dOBJECT& o)
{
    std::vector<int32_t> out;
    for (int32_t f = 0; f < o.faceCount; ++f)
        for (int32_t c = 0; c < 3; ++c)
            out.push_back(o.GetFaceVertexIndex(f, c));
    return out;
}

std::vector<std::string> gShlLog;

constexpr const char* kShlShared = "lod_system_root\nis_shared\n1\n\n";
const m3dV kShlUp{0, 1, 0};

class SharedLodTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gShlLog.clear();
        m_previousHook = osSetLogOutputHook([](const char* text) { gShlLog.push_back(text ? text : ""); });
    }
    void TearDown() override
    {
        osSetLogOutputHook(m_previousHook);
        m_tpl.root = nullptr;
        m3dOBJECT::DeleteTree(m_root);
    }

    m3dOBJECT* Node(const char* name, m3dOBJECT* parent, const char* properties = "")
    {
        m3dOBJECT* o = m3dOBJECT::Create();
        o->SetName(name);
        o->properties = properties;
        if (parent)
            m3dOBJECT::LinkToParent(o, parent);
        else
            m_root = o;
        return o;
    }

    bool Run()
    {
        m3dOBJECT::Renumber(m_root, 0);
        m_tpl.root = m_root;
        return objInitSharedLod(m_tpl, m_root);
    }

    objTEMPLATE m_tpl;
    m3dOBJECT* m_root = nullptr;
    osOUTPUT_HOOK m_previousHook = nullptr;
};

TEST_F(SharedLodTest, TemplateWorldMatricesFollowTheLocalOnes)
{
    m3dOBJECT* top = Node("top", nullptr);
    top->AllocLocalMatrix().SetTranslation(1, 0, 0);
    m3dOBJECT* arm = Node("arm", top);
    arm->AllocLocalMatrix().SetRotationYDeg(90);
    m3dOBJECT* hand = Node("hand", arm);
    hand->AllocLocalMatrix().SetTranslation(0, 0, 2);
    hand->AllocWorldMatrix().SetTranslation(50, 50, 50);   // stale
    m_tpl.root = top;
    m_tpl.RefreshWorldMatrices();
    // The hand's origin: 2 along z, turned by the arm, moved by the top.
    m3dV origin{0, 0, 0};
    hand->GetWorld().TransformPoint(origin);
    m3dV want{0, 0, 2};
    arm->GetLocal().RotateVector(want);
    want.x += 1;
    EXPECT_NEAR(origin.x, want.x, 1e-5f);
    EXPECT_NEAR(origin.y, want.y, 1e-5f);
    EXPECT_NEAR(origin.z, want.z, 1e-5f);
    EXPECT_FLOAT_EQ(top->GetWorld().m[3][0], 1.0f);
}

// A root whose corners carry several normals each (hard edges) and two
// vertices no coarser version uses, and a coarser version with vertices at
// the same world places, each with one of those normals.
TEST_F(SharedLodTest, CoincidentVersionTakesTheBestNormalAndItsVerticesComeFirst)
{
    const m3dV p0{0, 0, 0}, p1{1, 0, 0}, p2{0, 1, 0};
    const m3dV nx{1, 0, 0}, ny{0, 1, 0}, nz{0, 0, 1};
    m3dOBJECT* root = Node("tower", nullptr, kShlShared);
    root->AllocLocalMatrix().SetTranslation(5, 0, 0);
    ShlMesh(*root,
            {{{0, 0, 5}, ny, {0, 0}},
             {{1, 0, 5}, ny, {0, 0}},
             {p0, nx, {0, 0}},
             {p0, ny, {0, 0}},
             {p0, nz, {0, 0}},
             {p1, nx, {0, 0}},
             {p1, ny, {0, 0}},
             {p2, nz, {0, 0}}},
            {{0, 1, 7}, {2, 5, 7}, {3, 6, 7}, {4, 5, 7}});
    // The coarser version sits 2 units higher in its parent's space, its
    // vertices 2 units lower: the same world places.
    m3dOBJECT* lod1 = Node("tower_lod1", root);
    lod1->AllocLocalMatrix().SetTranslation(0, 2, 0);
    const m3dV down{0, -2, 0};
    ShlMesh(*lod1, {{p0 + down, ny, {0, 0}}, {p1 + down, nx, {0, 0}}, {p2 + down, nz, {0, 0}}, {p0 + down, nz, {0, 0}}},
            {{0, 1, 2}, {3, 1, 2}});
    m_tpl.root = root;
    m_tpl.RefreshWorldMatrices();
    const std::vector<SHL_CORNER> rootBefore = ShlCorners(*root);
    const std::vector<SHL_CORNER> lodBefore = ShlCorners(*lod1);

    ASSERT_TRUE(Run());
    EXPECT_TRUE(gShlLog.empty());

    // The version draws the root's buffer, placed where the root is.
    EXPECT_EQ(lod1->GetGeometrySource(), root);
    EXPECT_TRUE(lod1->GetLocal().IsIdentity());
    EXPECT_EQ(lod1->GetStream(m3dSTREAM_POSITIONS), root->GetStream(m3dSTREAM_POSITIONS));
    // Every corner keeps its place and its normal: each coarse vertex went
    // to the root vertex whose normal agrees.
    ShlExpectSameCorners(lodBefore, ShlCorners(*lod1));
    ShlExpectSameCorners(rootBefore, ShlCorners(*root));

    // The four root vertices the version uses come first.
    std::set<int32_t> used;
    for (int32_t v : ShlFaceIndices(*lod1))
        used.insert(v);
    EXPECT_EQ(used, (std::set<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(root->vertexCount, 8);
    EXPECT_EQ(lod1->vertexCount, 4);
    const m3dGEOM_PART& lodPart = *lod1->GetParts()->items[0];
    EXPECT_EQ(lodPart.firstVertex, 0);
    EXPECT_EQ(lodPart.vertexCount, 4);
    const m3dGEOM_PART& rootPart = *root->GetParts()->items[0];
    EXPECT_EQ(rootPart.firstVertex, 0);
    EXPECT_EQ(rootPart.vertexCount, 8);

    // A second preparation finds the version shared and changes nothing.
    const std::vector<int32_t> rootFaces = ShlFaceIndices(*root);
    ASSERT_TRUE(Run());
    EXPECT_EQ(ShlFaceIndices(*root), rootFaces);
    EXPECT_EQ(lod1->GetGeometrySource(), root);
}

// Two root vertices at the same place with the same normal differ only in
// their texture coordinates; the coarse vertex takes the one nearer in
// texture space, counting distances across whole numbers.
TEST_F(SharedLodTest, TextureDistanceWrapsAroundWholeNumbers)
{
    struct CASE {
        m3dV2 query;
        m3dV2 first;
        m3dV2 second;
        m3dV2 want;
    };
    const CASE cases[] = {
        {{0.02f, 0}, {0.10f, 0}, {0.98f, 0}, {0.98f, 0}},   // 0.04 apart across 0, not 0.96
        {{0.98f, 0}, {0.90f, 0}, {0.02f, 0}, {0.02f, 0}},
        {{0.3f, 0.02f}, {0.3f, 0.10f}, {0.3f, 0.98f}, {0.3f, 0.98f}},
        {{1.02f, 0}, {1.10f, 0}, {0.98f, 0}, {0.98f, 0}},
        {{0.50f, 0}, {0.45f, 0}, {0.99f, 0}, {0.45f, 0}},   // no wrap nearer
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << c.query.u << ", " << c.query.v);
        m3dOBJECT* root = Node("rock", nullptr, kShlShared);
        const m3dV q{0, 0, 0}, r{1, 0, 0}, s{0, 1, 0};
        ShlMesh(*root, {{q, kShlUp, c.first}, {q, kShlUp, c.second}, {r, kShlUp, {0, 0}}, {s, kShlUp, {0, 0}}},
                {{0, 2, 3}, {1, 2, 3}});
        m3dOBJECT* lod1 = Node("rock_lod1", root);
        ShlMesh(*lod1, {{q, kShlUp, c.query}, {r, kShlUp, {0, 0}}, {s, kShlUp, {0, 0}}}, {{0, 1, 2}});
        ASSERT_TRUE(Run());
        ASSERT_EQ(lod1->GetGeometrySource(), root);
        m3dV2 uv{-1, -1};
        ASSERT_TRUE(lod1->GetStreamElem(0, lod1->GetFaceVertexIndex(0, 0), uv));
        EXPECT_FLOAT_EQ(uv.u, c.want.u);
        EXPECT_FLOAT_EQ(uv.v, c.want.v);
        m_tpl.root = nullptr;
        m3dOBJECT::DeleteTree(m_root);
        m_root = nullptr;
    }
}

// Two root vertices at the same place, with the same normal and texture
// coordinate, differ in their wide set 0 (tangent): the coarse vertex
// takes the one whose direction agrees.
TEST_F(SharedLodTest, WideSetAgreementDecidesBetweenOtherwiseEqualVertices)
{
    const float along[4] = {1, 0, 0, 1}, across[4] = {0, 0, 1, 1};
    for (const bool wantAlong : {true, false}) {
        SCOPED_TRACE(wantAlong);
        m3dOBJECT* root = Node("beam", nullptr, kShlShared);
        const m3dV q{0, 0, 0}, r{1, 0, 0}, s{0, 1, 0};
        ShlMesh(*root, {{q, kShlUp, {0, 0}}, {q, kShlUp, {0, 0}}, {r, kShlUp, {0, 0}}, {s, kShlUp, {0, 0}}},
                {{0, 2, 3}, {1, 2, 3}});
        ASSERT_TRUE(root->ResizeVec4Set(0, 4));
        root->SetVec4(0, 0, across);
        root->SetVec4(0, 1, along);
        m3dOBJECT* lod1 = Node("beam_lod1", root);
        ShlMesh(*lod1, {{q, kShlUp, {0, 0}}, {r, kShlUp, {0, 0}}, {s, kShlUp, {0, 0}}}, {{0, 1, 2}});
        ASSERT_TRUE(lod1->ResizeVec4Set(0, 3));
        lod1->SetVec4(0, 0, wantAlong ? along : across);
        ASSERT_TRUE(Run());
        ASSERT_EQ(lod1->GetGeometrySource(), root);
        float got[4] = {};
        ASSERT_TRUE(lod1->GetVec4(0, lod1->GetFaceVertexIndex(0, 0), got));
        EXPECT_FLOAT_EQ(got[0], wantAlong ? 1.0f : 0.0f);
        EXPECT_FLOAT_EQ(got[2], wantAlong ? 0.0f : 1.0f);
        m_tpl.root = nullptr;
        m3dOBJECT::DeleteTree(m_root);
        m_root = nullptr;
    }
}

// Skins are matched as stored (their bones place them, not their matrix)
// and the coarse version draws the root's bone indices and weights too.
TEST_F(SharedLodTest, SkinnedVersionsShareTheRootsSkinStreams)
{
    const std::vector<SHL_VERTEX> tri = {{{0, 0, 0}, kShlUp, {0, 0}},
                                         {{1, 0, 0}, kShlUp, {0, 0}},
                                         {{0, 1, 0}, kShlUp, {0, 0}},
                                         {{0, 0, 1}, kShlUp, {0, 0}}};
    m3dOBJECT* root = Node("body", nullptr, kShlShared);
    root->flags |= m3dOBJ_SKIN;
    root->AllocLocalMatrix().SetTranslation(0, 10, 0);
    ShlMesh(*root, tri, {{0, 1, 2}, {0, 2, 3}});
    ASSERT_TRUE(root->ResizeSkinStreams(4));
    for (int32_t v = 0; v < 4; ++v) {
        root->SetBoneIndex(v, 0, 10 + v);
        root->SetBoneWeight(v, 0, 1.0f);
    }
    m3dOBJECT* lod1 = Node("body_lod1", root);
    lod1->flags |= m3dOBJ_SKIN;
    // Through the matrices the coarse vertices would lie 3 units off.
    lod1->AllocLocalMatrix().SetTranslation(3, 0, 0);
    ShlMesh(*lod1, {tri[3], tri[2], tri[0]}, {{0, 1, 2}});
    ASSERT_TRUE(lod1->ResizeSkinStreams(3));
    for (int32_t v = 0; v < 3; ++v) {
        lod1->SetBoneIndex(v, 0, 99);
        lod1->SetBoneWeight(v, 0, 1.0f);
    }

    ASSERT_TRUE(Run());
    ASSERT_EQ(lod1->GetGeometrySource(), root);
    EXPECT_EQ(lod1->GetStream(m3dSTREAM_INDICES), root->GetStream(m3dSTREAM_INDICES));
    EXPECT_EQ(lod1->GetStream(m3dSTREAM_WEIGHTS), root->GetStream(m3dSTREAM_WEIGHTS));
    // Each corner draws the root vertex at its stored place, with that
    // vertex's bone.
    const int32_t wantBone[3] = {13, 12, 10};
    const m3dV wantPlace[3] = {tri[3].p, tri[2].p, tri[0].p};
    for (int32_t c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        const int32_t v = lod1->GetFaceVertexIndex(0, c);
        m3dV p{-1, -1, -1};
        ASSERT_TRUE(lod1->GetVertex(v, p));
        EXPECT_EQ(p.x, wantPlace[c].x);
        EXPECT_EQ(p.y, wantPlace[c].y);
        EXPECT_EQ(p.z, wantPlace[c].z);
        EXPECT_EQ(lod1->GetBoneIndex(v, 0), wantBone[c]);
    }
}

// Geometry that cannot be shared safely leaves the object as it is (and
// the preparation goes on): the root's buffers stay where they are and the
// coarse version keeps its own.
TEST_F(SharedLodTest, GeometryThatCannotBeSharedIsLeftAlone)
{
    enum KIND {
        ROOT_LENDS,
        ROOT_NOT_EDITABLE,
        ROOT_TOO_LARGE,
        VERSION_NOT_EDITABLE,
        VERSION_FACE_OUT_OF_RANGE,
        VERSION_SKINNED_ALONE
    };
    const std::vector<SHL_VERTEX> tri = {
        {{0, 0, 0}, kShlUp, {0, 0}}, {{1, 0, 0}, kShlUp, {0, 0}}, {{0, 1, 0}, kShlUp, {0, 0}}};
    for (const KIND kind : {ROOT_LENDS, ROOT_NOT_EDITABLE, ROOT_TOO_LARGE, VERSION_NOT_EDITABLE,
                            VERSION_FACE_OUT_OF_RANGE, VERSION_SKINNED_ALONE}) {
        SCOPED_TRACE(int(kind));
        m3dOBJECT* root = Node("gate", nullptr, kShlShared);
        if (kind == ROOT_TOO_LARGE) {
            std::vector<SHL_VERTEX> many(65536, tri[0]);
            for (size_t v = 0; v < many.size(); ++v)
                many[v].p = {float(v % 256), float(v / 256), 0};
            ShlMesh(*root, many, {{0, 1, 256}}, {}, true);
        } else {
            ShlMesh(*root, tri, {{0, 1, 2}});
        }
        m3dOBJECT* lod1 = Node("gate_lod1", root);
        ShlMesh(*lod1, tri, {{2, 1, 0}}, {}, kind == ROOT_TOO_LARGE);
        if (kind == ROOT_LENDS)
            root->flags |= m3dOBJ_LENDS;
        if (kind == ROOT_NOT_EDITABLE)
            root->SetFormatFlags(m3dFMT_NOT_EDITABLE);
        if (kind == VERSION_NOT_EDITABLE)
            lod1->SetFormatFlags(m3dFMT_NOT_EDITABLE);
        if (kind == VERSION_FACE_OUT_OF_RANGE)
            lod1->SetFaceVertexIndex(0, 1, 7);
        if (kind == VERSION_SKINNED_ALONE)
            lod1->flags |= m3dOBJ_SKIN;
        const void* rootPositions = root->GetStream(m3dSTREAM_POSITIONS);
        const std::vector<int32_t> lodFaces = ShlFaceIndices(*lod1);

        EXPECT_TRUE(Run());
        EXPECT_EQ(root->GetStream(m3dSTREAM_POSITIONS), rootPositions);
        EXPECT_EQ(lod1->GetGeometrySource(), nullptr);
        EXPECT_EQ(ShlFaceIndices(*lod1), lodFaces);
        m_tpl.root = nullptr;
        m3dOBJECT::DeleteTree(m_root);
        m_root = nullptr;
    }
}

// An object that is not marked shared is left alone, but the walk goes on
// into its children.
TEST_F(SharedLodTest, UnmarkedObjectIsUnchangedButItsChildrenAreVisited)
{
    const char* unmarked[] = {"", "lod_system_root\n\n", "lod_system_root\nis_shared\n0\n\n",
                              "lod_system_root\nis_shared\nyes\n\n", "lod_other\nis_shared\n1\n\n"};
    const std::vector<SHL_VERTEX> tri = {
        {{0, 0, 0}, kShlUp, {0, 0}}, {{1, 0, 0}, kShlUp, {0, 0}}, {{0, 1, 0}, kShlUp, {0, 0}}};
    const std::vector<SHL_VERTEX> flipped = {tri[2], tri[1], tri[0]};
    for (const char* properties : unmarked) {
        SCOPED_TRACE(properties);
        m3dOBJECT* house = Node("house", nullptr, properties);
        ShlMesh(*house, tri, {{0, 1, 2}});
        m3dOBJECT* houseLod = Node("house_lod1", house);
        ShlMesh(*houseLod, flipped, {{0, 1, 2}});
        m3dOBJECT* shed = Node("shed", house, kShlShared);
        ShlMesh(*shed, tri, {{0, 1, 2}});
        m3dOBJECT* shedLod = Node("shed_lod1", shed);
        ShlMesh(*shedLod, flipped, {{0, 1, 2}});
        const void* houseLodPositions = houseLod->GetStream(m3dSTREAM_POSITIONS);

        ASSERT_TRUE(Run());
        EXPECT_EQ(houseLod->GetGeometrySource(), nullptr);
        EXPECT_EQ(houseLod->GetStream(m3dSTREAM_POSITIONS), houseLodPositions);
        EXPECT_EQ(ShlFaceIndices(*houseLod), (std::vector<int32_t>{0, 1, 2}));
        EXPECT_EQ(ShlFaceIndices(*house), (std::vector<int32_t>{0, 1, 2}));
        EXPECT_EQ(shedLod->GetGeometrySource(), shed);
        EXPECT_EQ(ShlFaceIndices(*shedLod), (std::vector<int32_t>{2, 1, 0}));
        m_tpl.root = nullptr;
        m3dOBJECT::DeleteTree(m_root);
        m_root = nullptr;
    }
}

TEST_F(SharedLodTest, MarkedObjectWithoutVersionsLogsAndStopsTheWalk)
{
    const std::vector<SHL_VERTEX> tri = {
        {{0, 0, 0}, kShlUp, {0, 0}}, {{1, 0, 0}, kShlUp, {0, 0}}, {{0, 1, 0}, kShlUp, {0, 0}}};
    m3dOBJECT* scene = Node("scene", nullptr);
    m3dOBJECT* lonely = Node("lonely", scene, kShlShared);
    ShlMesh(*lonely, tri, {{0, 1, 2}});
    // Visited after the failure: left alone.
    m3dOBJECT* tower = Node("tower", scene, kShlShared);
    ShlMesh(*tower, tri, {{0, 1, 2}});
    m3dOBJECT* towerLod = Node("tower_lod1", tower);
    ShlMesh(*towerLod, tri, {{0, 1, 2}});

    EXPECT_FALSE(Run());
    EXPECT_EQ(gShlLog, (std::vector<std::string>{"Unable to init lod for Tpl"}));
    EXPECT_EQ(towerLod->GetGeometrySource(), nullptr);
}

TEST_F(SharedLodTest, MarkedObjectWithOneVersionOfVerticesIsLeftAlone)
{
    const std::vector<SHL_VERTEX> tri = {
        {{0, 0, 0}, kShlUp, {0, 0}}, {{1, 0, 0}, kShlUp, {0, 0}}, {{0, 1, 0}, kShlUp, {0, 0}}};
    m3dOBJECT* tower = Node("tower", nullptr, kShlShared);
    ShlMesh(*tower, tri, {{0, 1, 2}});
    m3dOBJECT* empty = Node("tower_lod1", tower);
    const void* positions = tower->GetStream(m3dSTREAM_POSITIONS);

    EXPECT_TRUE(Run());
    EXPECT_TRUE(gShlLog.empty());
    EXPECT_EQ(tower->GetStream(m3dSTREAM_POSITIONS), positions);
    EXPECT_EQ(empty->GetGeometrySource(), nullptr);
}

// Version 1 and version 2 use separate root vertices: the ones version 2
// uses come first (the larger mask), so version 1's range starts after
// them. Each part's range covers its own faces.
TEST_F(SharedLodTest, RangesFollowTheFacesAfterTheReorder)
{
    std::vector<SHL_VERTEX> grid;
    for (int32_t i = 0; i < 8; ++i)
        grid.push_back({{float(i), float(i % 2), 0}, kShlUp, {0, 0}});
    m3dOBJECT* root = Node("wall", nullptr, kShlShared);
    ShlMesh(*root, grid, {{0, 1, 2}, {2, 3, 4}, {4, 5, 6}, {5, 6, 7}});
    m3dOBJECT* lod1 = Node("wall_lod1", root);
    // Two parts: vertices 0..2 and 3..5 of the root.
    ShlMesh(*lod1, {grid[0], grid[1], grid[2], grid[3], grid[4], grid[5]}, {{0, 1, 2}, {3, 4, 5}}, {1, 1});
    m3dOBJECT* lod2 = Node("wall_lod2", lod1);
    ShlMesh(*lod2, {grid[6], grid[7], grid[6]}, {{0, 1, 2}});
    m_tpl.root = root;
    m_tpl.RefreshWorldMatrices();
    const std::vector<SHL_CORNER> before1 = ShlCorners(*lod1);
    const std::vector<SHL_CORNER> before2 = ShlCorners(*lod2);

    ASSERT_TRUE(Run());
    ShlExpectSameCorners(before1, ShlCorners(*lod1));
    ShlExpectSameCorners(before2, ShlCorners(*lod2));
    EXPECT_EQ(lod2->GetGeometrySource(), root);
    EXPECT_TRUE(lod2->GetLocal().IsIdentity());

    // Version 2's two vertices, then version 1's six.
    const std::vector<int32_t> faces2 = ShlFaceIndices(*lod2);
    EXPECT_EQ(std::set<int32_t>(faces2.begin(), faces2.end()), (std::set<int32_t>{0, 1}));
    EXPECT_EQ(lod2->vertexCount, 2);
    EXPECT_EQ(lod2->GetParts()->items[0]->firstVertex, 0);
    EXPECT_EQ(lod2->GetParts()->items[0]->vertexCount, 2);

    const std::vector<int32_t> faces1 = ShlFaceIndices(*lod1);
    const int32_t lo = *std::min_element(faces1.begin(), faces1.end());
    const int32_t hi = *std::max_element(faces1.begin(), faces1.end());
    EXPECT_EQ(lo, 2);
    EXPECT_EQ(hi, 7);
    // Every index the faces use lies inside the version's count.
    EXPECT_EQ(lod1->vertexCount, hi + 1);
    for (int32_t p = 0; p < 2; ++p) {
        SCOPED_TRACE(p);
        const m3dGEOM_PART& part = *lod1->GetParts()->items[p];
        const auto first = faces1.begin() + 3 * p;
        EXPECT_EQ(part.firstVertex, *std::min_element(first, first + 3));
        EXPECT_EQ(part.vertexCount, *std::max_element(first, first + 3) - part.firstVertex + 1);
    }
}

// A coarse vertex whose score is not a number (its texture coordinate) matches no root vertex: the
// versions matched before stay shared, that one keeps its geometry and its
// matrix, and the root keeps its order.
TEST_F(SharedLodTest, VersionWithoutMatchKeepsItsGeometry)
{
    const std::vector<SHL_VERTEX> tri = {{{0, 0, 0}, kShlUp, {0, 0}},
                                         {{1, 0, 0}, kShlUp, {0, 0}},
                                         {{0, 1, 0}, kShlUp, {0, 0}},
                                         {{0, 0, 1}, kShlUp, {0, 0}}};
    m3dOBJECT* root = Node("cart", nullptr, kShlShared);
    ShlMesh(*root, tri, {{3, 1, 2}, {0, 1, 2}});
    m3dOBJECT* lod1 = Node("cart_lod1", root);
    ShlMesh(*lod1, {tri[0], tri[1], tri[2]}, {{0, 1, 2}});
    m3dOBJECT* lod2 = Node("cart_lod2", root);
    lod2->AllocLocalMatrix().SetTranslation(0, 0, 0.5f);
    std::vector<SHL_VERTEX> broken = {tri[0], tri[1], tri[2]};
    broken[1].uv = {std::numeric_limits<float>::quiet_NaN(), 0};
    ShlMesh(*lod2, broken, {{0, 1, 2}});
    const std::vector<int32_t> rootFaces = ShlFaceIndices(*root);

    EXPECT_TRUE(Run());
    EXPECT_EQ(lod1->GetGeometrySource(), root);
    EXPECT_EQ(ShlFaceIndices(*lod1), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(lod2->GetGeometrySource(), nullptr);
    EXPECT_FLOAT_EQ(lod2->GetLocal().m[3][2], 0.5f);
    EXPECT_EQ(ShlFaceIndices(*root), rootFaces);
}

// The nearest root position comes from the spatial search: against a scan
// of all pairs, on a random cloud and on a shuffled lattice queried at the
// midpoints between neighbours (equal distances: the first root vertex).
TEST_F(SharedLodTest, NearestRootPositionMatchesAScanOfAllPairs)
{
    for (const bool lattice : {false, true}) {
        SCOPED_TRACE(lattice ? "lattice" : "cloud");
        std::mt19937 random(lattice ? 7u : 11u);
        std::uniform_real_distribution<float> coord(0.0f, 10.0f);
        std::vector<SHL_VERTEX> rootVertices;
        if (lattice) {
            for (int32_t x = 0; x < 12; ++x)
                for (int32_t y = 0; y < 12; ++y)
                    for (int32_t z = 0; z < 12; ++z)
                        rootVertices.push_back({{float(x), float(y), float(z)}, kShlUp, {0, 0}});
            std::shuffle(rootVertices.begin(), rootVertices.end(), random);
        } else {
            for (int32_t i = 0; i < 3000; ++i)
                rootVertices.push_back({{coord(random), coord(random), coord(random)}, kShlUp, {0, 0}});
        }
        SHL_FACES rootFaces;
        for (int32_t v = 0; v + 2 < int32_t(rootVertices.size()); v += 3)
            rootFaces.push_back({v, v + 1, v + 2});
        std::vector<SHL_VERTEX> lodVertices;
        std::uniform_int_distribution<int32_t> cell(0, 10);
        std::uniform_int_distribution<int32_t> axis(0, 2);
        for (int32_t i = 0; i < 900; ++i) {
            m3dV p{coord(random), coord(random), coord(random)};
            if (lattice) {
                p = {float(cell(random)), float(cell(random)), float(cell(random))};
                const int32_t a = axis(random);
                (a == 0 ? p.x : a == 1 ? p.y : p.z) += 0.5f;
            }
            lodVertices.push_back({p, kShlUp, {0, 0}});
        }
        SHL_FACES lodFaces;
        for (int32_t v = 0; v < int32_t(lodVertices.size()); v += 3)
            lodFaces.push_back({v, v + 1, v + 2});
        m3dOBJECT* root = Node("cloud", nullptr, kShlShared);
        ShlMesh(*root, rootVertices, rootFaces, {}, true);
        m3dOBJECT* lod1 = Node("cloud_lod1", root);
        ShlMesh(*lod1, lodVertices, lodFaces, {}, true);

        ASSERT_TRUE(Run());
        ASSERT_EQ(lod1->GetGeometrySource(), root);
        int32_t wrong = 0;
        for (int32_t f = 0; f < lod1->faceCount; ++f)
            for (int32_t c = 0; c < 3; ++c) {
                const m3dV& q = lodVertices[size_t(3 * f + c)].p;
                size_t best = 0;
                for (size_t j = 1; j < rootVertices.size(); ++j)
                    if ((rootVertices[j].p - q).LengthSq() < (rootVertices[best].p - q).LengthSq())
                        best = j;
                m3dV got{0, 0, 0};
                lod1->GetVertex(lod1->GetFaceVertexIndex(f, c), got);
                const m3dV& want = rootVertices[best].p;
                wrong += got.x != want.x || got.y != want.y || got.z != want.z;
            }
        EXPECT_EQ(wrong, 0);
        m_tpl.root = nullptr;
        m3dOBJECT::DeleteTree(m_root);
        m_root = nullptr;
    }
}

}   // namespace
