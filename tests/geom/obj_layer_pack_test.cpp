// Per-face layer culling, texture/wide set compaction and colour-mask lane
// packing of blended materials.
#include "engine/geom/obj_layer_pack.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_mtl_layer.h"

namespace {

// faces loose triangles (face f uses vertices 3f .. 3f + 2), every colour of
// 4-byte sets 0..2 zero, texture-coordinate set k at vertex v (10 k + v, k)
// for each k of texSets, one part over every face with layers.
void LpkMesh(m3dOBJECT& o, int32_t faces, const std::vector<int32_t>& texSets, const vidMTL_LAYERS& layers)
{
    o.CreateGeometry();
    const int32_t n = 3 * faces;
    ASSERT_TRUE(o.ResizePositions(n));
    for (int32_t v = 0; v < n; ++v)
        o.SetVertex(v, m3dV{float(v), 0, float(v % 3)});
    ASSERT_TRUE(o.ResizeFaces(faces));
    for (int32_t f = 0; f < faces; ++f)
        for (int32_t c = 0; c < 3; ++c)
            o.SetFaceVertexIndex(f, c, 3 * f + c);
    for (int32_t s = 0; s < 3; ++s) {
        ASSERT_TRUE(o.ResizeIntSet(s, n));
        for (int32_t v = 0; v < n; ++v)
            o.SetIntSetValue(s, v, 0);
    }
    for (int32_t k : texSets) {
        ASSERT_TRUE(o.ResizeTexCoordSet(k, n));
        for (int32_t v = 0; v < n; ++v)
            o.SetTexCoord(k, v, m3dV2{float(10 * k + v), float(k)});
    }
    m3dGEOM_PARTS* table = o.NewParts();
    table->Resize(1);
    table->items[0]->faceCount = uint16_t(faces);
    table->items[0]->layers = layers;
}

// An "lm" layer weighted by the vertex mask in lane of 4-byte set colourSet.
vidMTL_LAYER LpkBase(int32_t colourSet, int32_t lane, int32_t texSet = -1, txmTEXTURE* texture = nullptr)
{
    vidMTL_LAYER l;
    l.Init(vidMTL_LM, texture, texture ? texSet : -1, nullptr, -1);
    l.SetAlphaSource(vidMTL_ALPHA_VERT);
    l.setA0 = texSet;
    l.setB0 = colourSet;
    l.SetColorComp(uint32_t(lane));
    return l;
}

vidMTL_LAYER LpkKind(uint32_t kind, int32_t texSet = -1, txmTEXTURE* texture = nullptr)
{
    vidMTL_LAYER l;
    l.Init(kind, texture, -1, nullptr, -1);
    l.setA0 = texSet;
    return l;
}

vidMTL_LAYERS LpkList(std::initializer_list<vidMTL_LAYER> items)
{
    vidMTL_LAYERS list;
    for (const vidMTL_LAYER& l : items)
        list.Add(l);
    return list;
}

uint32_t LpkShift(int32_t lane) { return uint32_t(24 - 8 * lane); }

// The mask bytes of lane of set at the face's three corners.
void LpkSetMask(m3dOBJECT& o, int32_t face, int32_t set, int32_t lane, std::vector<uint32_t> bytes)
{
    for (int32_t c = 0; c < 3; ++c) {
        const int32_t v = o.GetFaceVertexIndex(face, c);
        const uint32_t old = o.GetIntSetValue(set, v);
        o.SetIntSetValue(set, v, (old & ~(0xFFu << LpkShift(lane))) | (bytes[size_t(c)] << LpkShift(lane)));
    }
}

std::vector<uint32_t> LpkMask(const m3dOBJECT& o, int32_t face, int32_t set, int32_t lane)
{
    std::vector<uint32_t> out;
    for (int32_t c = 0; c < 3; ++c)
        out.push_back((o.GetIntSetValue(set, o.GetFaceVertexIndex(face, c)) >> LpkShift(lane)) & 0xFF);
    return out;
}

const vidMTL_LAYERS& LpkLayersOf(const m3dOBJECT& o, int32_t face)
{
    return o.GetParts()->items[o.PartOfFace(face)]->layers;
}

class LayerPack : public testing::Test {
protected:
    void SetUp() override
    {
        txmSetManager(&m_manager);
        m_rock = m_manager.GetTexture("rock", 0);
        m_moss = m_manager.GetTexture("moss", 0);
    }
    void TearDown() override { txmSetManager(nullptr); }

    bool Pack(m3dOBJECT& o, bool cullKindZero = false)
    {
        m_message = nullptr;
        m_failed = nullptr;
        return objPackLayerChannels(&o, cullKindZero, m_message, m_failed);
    }

    txmMANAGER m_manager;
    txmTEXTURE* m_rock = nullptr;
    txmTEXTURE* m_moss = nullptr;
    const char* m_message = nullptr;
    m3dOBJECT* m_failed = nullptr;
};

// --- visibility ---------------------------------------------------------------------------

TEST_F(LayerPack, VisibilityFollowsTheMasksAtAllThreeCorners)
{
    struct CASE {
        const char* what;
        std::vector<uint32_t> own;     // layer 0's mask (set 0 lane 1)
        std::vector<uint32_t> later;   // layer 1's mask (set 1 lane 3)
        bool visible;
    };
    const CASE cases[] = {
        {"own mask 0..3 everywhere", {0, 3, 2}, {0, 0, 0}, false},
        {"own mask 4 at one corner", {0, 4, 0}, {0, 0, 0}, true},
        {"covered: 252 or more everywhere", {200, 200, 200}, {252, 255, 252}, false},
        {"one corner 251 does not cover", {200, 200, 200}, {252, 251, 255}, true},
    };
    for (const CASE& k : cases) {
        m3dOBJECT o;
        LpkMesh(o, 1, {}, LpkList({LpkBase(0, 1), LpkBase(1, 3)}));
        LpkSetMask(o, 0, 0, 1, k.own);
        LpkSetMask(o, 0, 1, 3, k.later);
        EXPECT_EQ(objIsLayerVisible(o, 0, LpkLayersOf(o, 0), 0), k.visible) << k.what;
        // Layer 1 has nothing after it: only its own mask decides.
        EXPECT_EQ(objIsLayerVisible(o, 0, LpkLayersOf(o, 0), 1), k.later[0] > 3) << k.what;
    }

    // A "base" layer is hidden only by covering; a mask that cannot be read
    // (its set missing) hides nothing and covers nothing.
    m3dOBJECT o;
    LpkMesh(o, 1, {}, LpkList({LpkKind(vidMTL_BASE), LpkBase(2, 0), LpkBase(0, 0)}));
    LpkSetMask(o, 0, 2, 0, {255, 255, 255});
    EXPECT_FALSE(objIsLayerVisible(o, 0, LpkLayersOf(o, 0), 0));
    o.FreeIntSet(2);
    EXPECT_TRUE(objIsLayerVisible(o, 0, LpkLayersOf(o, 0), 0));
    EXPECT_TRUE(objIsLayerVisible(o, 0, LpkLayersOf(o, 0), 1));
}

// Face 0: layer A's mask is at most 3 everywhere; face 1: layer B covers A;
// face 2: both are seen. A goes from faces 0 and 1, whose parts (B moved to
// lane 0 of set 0 on both) merge again.
TEST_F(LayerPack, InvisibleBaseLayersLeaveTheirFacesSplit)
{
    m3dOBJECT o;
    LpkMesh(o, 3, {}, LpkList({LpkBase(0, 0), LpkBase(0, 1)}));
    LpkSetMask(o, 0, 0, 0, {1, 0, 3});
    LpkSetMask(o, 0, 0, 1, {100, 110, 120});
    LpkSetMask(o, 1, 0, 0, {90, 90, 90});
    LpkSetMask(o, 1, 0, 1, {252, 253, 254});
    LpkSetMask(o, 2, 0, 0, {90, 4, 0});
    LpkSetMask(o, 2, 0, 1, {200, 200, 200});
    ASSERT_TRUE(Pack(o));

    const m3dGEOM_PARTS* parts = o.GetParts();
    ASSERT_EQ(parts->count, 2);
    EXPECT_EQ(parts->items[0]->firstFace, 0);
    EXPECT_EQ(parts->items[0]->faceCount, 2);
    EXPECT_EQ(parts->items[1]->faceCount, 1);
    const vidMTL_LAYERS& culled = parts->items[0]->layers;
    ASSERT_EQ(culled.Count(), 1);
    EXPECT_EQ(culled[0].setB0, 0);
    EXPECT_EQ(culled[0].GetColorComp(), 0u);
    EXPECT_EQ(LpkMask(o, 0, 0, 0), (std::vector<uint32_t>{100, 110, 120}));
    EXPECT_EQ(LpkMask(o, 1, 0, 0), (std::vector<uint32_t>{252, 253, 254}));
    EXPECT_EQ(parts->items[1]->layers.Count(), 2);
    EXPECT_EQ(parts->items[1]->layers[1].GetColorComp(), 1u);
    EXPECT_EQ(o.vertexCount, 9);
}

TEST_F(LayerPack, ObjectsWithoutBaseLayersAreLeftAlone)
{
    m3dOBJECT o;
    LpkMesh(o, 2, {3}, LpkList({LpkKind(vidMTL_BASE, 3), LpkKind(vidMTL_LM, 3)}));
    const m3dGEOM_PARTS* before = o.GetParts();
    ASSERT_TRUE(Pack(o, true));
    EXPECT_EQ(o.GetParts(), before);
    EXPECT_EQ(o.GetParts()->items[0]->layers[0].setA0, 3);
    m3dOBJECT empty;
    EXPECT_TRUE(Pack(empty));
}

TEST_F(LayerPack, FixedGeometryIsReportedNotRewritten)
{
    m3dOBJECT o;
    LpkMesh(o, 2, {2}, LpkList({LpkBase(0, 3, 2)}));
    LpkSetMask(o, 0, 0, 3, {50, 50, 50});
    o.SetFormatFlags(m3dFMT_NOT_EDITABLE);
    const m3dGEOM_PARTS* before = o.GetParts();
    EXPECT_FALSE(Pack(o));
    ASSERT_NE(m_message, nullptr);
    EXPECT_EQ(std::string(m_message), objLAYER_PACK_GEOMETRY_NOT_EDITABLE);
    EXPECT_EQ(m_failed, &o);
    EXPECT_EQ(o.GetParts(), before);
    EXPECT_EQ(before->items[0]->layers[0].setA0, 2);
    EXPECT_FALSE(objCompactFaceChannels(&o));
}

// --- removing layers ------------------------------------------------------------------------

TEST_F(LayerPack, RemovingABaseKindLayerTakesOverTheNextLmLayer)
{
    vidMTL_LAYERS list = LpkList({LpkKind(vidMTL_BASE, 2, m_rock), LpkKind(vidMTL_BASE_LAYER),
                                  LpkKind(vidMTL_LM, 3, m_moss), LpkKind(vidMTL_LM, 1, m_rock)});
    list[0].SetNameCrc(0x11);
    list[2].SetNameCrc(0x22);
    list[2].setC0 = 4;
    list[2].setB0 = 1;
    EXPECT_EQ(m_rock->GetRefCount(), 2);
    EXPECT_EQ(m_moss->GetRefCount(), 1);

    ASSERT_TRUE(objRemoveLayer(list, 0));
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[0].kind, uint32_t(vidMTL_BASE));
    EXPECT_EQ(list[0].texture[0], m_moss);
    EXPECT_EQ(list[0].GetNameCrc(), 0x22u);
    EXPECT_EQ(list[0].setA0, 3);
    EXPECT_EQ(list[0].setC0, 4);
    EXPECT_EQ(list[0].setB0, -1);   // only the named fields move
    EXPECT_EQ(list[1].kind, uint32_t(vidMTL_BASE_LAYER));
    EXPECT_EQ(list[2].texture[0], m_rock);
    EXPECT_EQ(m_rock->GetRefCount(), 1);
    EXPECT_EQ(m_moss->GetRefCount(), 1);

    // Other kinds simply go; a "base" layer with no "lm" layer after it stays.
    ASSERT_TRUE(objRemoveLayer(list, 2));
    EXPECT_EQ(m_rock->GetRefCount(), 0);
    EXPECT_FALSE(objRemoveLayer(list, 0));
    EXPECT_EQ(list.Count(), 2);
    EXPECT_FALSE(objRemoveLayer(list, 5));
}

// With cullKindZero a covered "base" layer takes over the covering layer;
// without, it stays. A covered "base" layer that cannot be removed does not
// stop the walk.
TEST_F(LayerPack, CoveredBaseKindLayersGoOnlyWhenAsked)
{
    for (bool cull : {false, true}) {
        m3dOBJECT o;
        LpkMesh(o, 1, {0, 1}, LpkList({LpkKind(vidMTL_BASE, 0, m_rock), LpkBase(0, 2, 1, m_moss)}));
        LpkSetMask(o, 0, 0, 2, {255, 252, 255});
        ASSERT_TRUE(Pack(o, cull));
        const vidMTL_LAYERS& layers = LpkLayersOf(o, 0);
        if (!cull) {
            EXPECT_EQ(layers.Count(), 2);
            continue;
        }
        ASSERT_EQ(layers.Count(), 1);
        EXPECT_EQ(layers[0].kind, uint32_t(vidMTL_BASE));
        EXPECT_EQ(layers[0].texture[0], m_moss);
        EXPECT_EQ(layers[0].setA0, 0);   // set 1 packed into slot 0
        m3dV2 uv{};
        ASSERT_TRUE(o.GetStreamElem(0, 2, uv));
        EXPECT_FLOAT_EQ(uv.u, 12.0f);
    }
    EXPECT_EQ(m_rock->GetRefCount(), 0);
    EXPECT_EQ(m_moss->GetRefCount(), 0);
}

// --- texture-coordinate and wide sets -----------------------------------------------------

TEST_F(LayerPack, UsedTexSetsMoveToTheLowestSlotsInLayerOrder)
{
    m3dOBJECT o;
    vidMTL_LAYER second = LpkKind(vidMTL_LM, 1);
    second.setC0 = 4;
    LpkMesh(o, 1, {1, 3}, LpkList({LpkKind(vidMTL_BASE, 3), second}));
    ASSERT_TRUE(o.ResizeVec4Set(4, 3));
    const float wide[4] = {5, 6, 7, 8};
    for (int32_t v = 0; v < 3; ++v)
        o.SetVec4(4, v, wide);
    m3dGEOM_PART& part = *o.GetParts()->items[0];
    part.rangeMin[3] = 30;
    part.rangeMax[3] = 31;
    part.rangeMin[1] = 10;
    part.rangeMax[1] = 11;

    ASSERT_TRUE(objCompactFaceChannels(&o));
    const vidMTL_LAYERS& layers = LpkLayersOf(o, 0);
    EXPECT_EQ(layers[0].setA0, 0);
    EXPECT_EQ(layers[1].setA0, 1);
    EXPECT_EQ(layers[1].setC0, 0);
    const m3dGEOM_PART& split = *o.GetParts()->items[0];
    EXPECT_EQ(split.rangeMin[0], 30.0f);
    EXPECT_EQ(split.rangeMax[0], 31.0f);
    EXPECT_EQ(split.rangeMin[1], 10.0f);
    EXPECT_EQ(split.rangeMax[1], 11.0f);
    for (int32_t v = 0; v < 3; ++v) {
        m3dV2 uv{};
        ASSERT_TRUE(o.GetStreamElem(0, v, uv));   // made: the object had no set 0
        EXPECT_FLOAT_EQ(uv.u, float(30 + v));
        EXPECT_FLOAT_EQ(uv.v, 3.0f);
        ASSERT_TRUE(o.GetStreamElem(1, v, uv));
        EXPECT_FLOAT_EQ(uv.u, float(10 + v));
        ASSERT_TRUE(o.GetStreamElem(3, v, uv));   // no longer named: the default
        EXPECT_FLOAT_EQ(uv.u, 0.0f);
        float w[4] = {};
        ASSERT_TRUE(o.GetVec4(0, v, w));
        EXPECT_FLOAT_EQ(w[2], 7.0f);
        ASSERT_TRUE(o.GetVec4(4, v, w));
        EXPECT_FLOAT_EQ(w[0], 0.0f);
        EXPECT_FLOAT_EQ(w[3], 1.0f);
    }
}

// Faces that share vertices get vertices of their own first, so one face's
// packing does not rewrite its neighbour's coordinates.
TEST_F(LayerPack, SharedVerticesAreSeparatedBeforeFacesAreRewritten)
{
    m3dOBJECT o;
    LpkMesh(o, 2, {0, 3}, LpkList({LpkKind(vidMTL_LM, 0)}));
    o.SetFaceVertexIndex(1, 0, 0);
    o.SetFaceVertexIndex(1, 1, 1);
    o.SetFaceVertexIndex(1, 2, 2);   // both faces over vertices 0..2
    o.GetParts()->items[0]->faceCount = 1;
    o.GetParts()->Resize(2);
    o.GetParts()->items[1]->firstFace = 1;
    o.GetParts()->items[1]->faceCount = 1;
    o.GetParts()->items[1]->layers = LpkList({LpkKind(vidMTL_LM, 3)});

    ASSERT_TRUE(objCompactFaceChannels(&o));
    EXPECT_EQ(o.vertexCount, 6);
    for (int32_t c = 0; c < 3; ++c) {
        m3dV2 uv{};
        ASSERT_TRUE(o.GetStreamElem(0, o.GetFaceVertexIndex(0, c), uv));
        EXPECT_FLOAT_EQ(uv.u, float(c)) << "face 0 keeps set 0";
        ASSERT_TRUE(o.GetStreamElem(0, o.GetFaceVertexIndex(1, c), uv));
        EXPECT_FLOAT_EQ(uv.u, float(30 + c)) << "face 1 has set 3 in slot 0";
    }
}

// --- mask lanes and the base-layer limit ----------------------------------------------------

TEST_F(LayerPack, TheBaseLayerLimitIsThreePerSplit)
{
    for (int32_t count : {3, 4}) {
        vidMTL_LAYERS list;
        for (int32_t i = 0; i < count; ++i)
            list.Add(LpkBase(i / 2, i % 2));
        m3dOBJECT o;
        LpkMesh(o, 2, {}, list);
        for (int32_t i = 0; i < count; ++i)
            for (int32_t f = 0; f < 2; ++f)
                LpkSetMask(o, f, i / 2, i % 2, {128, 128, 128});
        const bool ok = Pack(o);
        EXPECT_EQ(ok, count == 3) << count;
        if (count == 3) {
            EXPECT_EQ(o.GetParts()->count, 1);
            EXPECT_EQ(m_message, nullptr);
        } else {
            ASSERT_NE(m_message, nullptr);
            EXPECT_EQ(std::string(m_message), "Some split has more than three BASE_LAYER's visible.");
            EXPECT_EQ(m_failed, &o);
        }
    }
}

TEST_F(LayerPack, TheTreeWalkStopsAtTheFirstFailingObject)
{
    m3dOBJECT* root = m3dOBJECT::Create();
    m3dOBJECT* bad = m3dOBJECT::Create();
    m3dOBJECT* after = m3dOBJECT::Create();
    m3dOBJECT::LinkToParent(bad, root);
    m3dOBJECT::LinkToParent(after, root);
    LpkMesh(*root, 1, {}, LpkList({LpkBase(0, 3)}));
    LpkSetMask(*root, 0, 0, 3, {50, 50, 50});
    LpkMesh(*bad, 1, {}, LpkList({LpkBase(0, 0), LpkBase(0, 1), LpkBase(0, 2), LpkBase(0, 3)}));
    for (int32_t lane = 0; lane < 4; ++lane)
        LpkSetMask(*bad, 0, 0, lane, {50, 50, 50});
    LpkMesh(*after, 1, {}, LpkList({LpkBase(0, 3)}));
    LpkSetMask(*after, 0, 0, 3, {50, 50, 50});

    const char* message = nullptr;
    m3dOBJECT* failed = nullptr;
    EXPECT_FALSE(objPackLayerChannelsTree(root, false, message, failed));
    EXPECT_EQ(failed, bad);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(std::string(message), objLAYER_PACK_TOO_MANY_BASE_LAYERS);
    EXPECT_EQ(LpkLayersOf(*root, 0)[0].GetColorComp(), 0u);    // root packed first
    EXPECT_EQ(LpkLayersOf(*after, 0)[0].GetColorComp(), 3u);   // never reached
    m3dOBJECT::DeleteTree(root);
}

// A "base_layer" layer reserves every lane of the sets it names; masks move
// to the first free slot with their bytes, other lanes of the target kept.
TEST_F(LayerPack, MasksMoveToTheFirstFreeLaneAfterReservedSets)
{
    m3dOBJECT o;
    vidMTL_LAYER reserved = LpkKind(vidMTL_BASE_LAYER);
    reserved.setB0 = 1;
    LpkMesh(o, 1, {}, LpkList({reserved, LpkBase(0, 2)}));
    for (int32_t v = 0; v < 3; ++v)
        o.SetIntSetValue(1, v, 0xA0B0C0D0u + uint32_t(v));   // the reserved colours
    LpkSetMask(o, 0, 0, 2, {60, 61, 62});
    LpkSetMask(o, 0, 0, 1, {7, 8, 9});   // a lane nothing names

    const char* message = nullptr;
    m3dOBJECT* failed = nullptr;
    ASSERT_TRUE(objPackMaskLanes(&o, message, failed));
    const vidMTL_LAYERS& layers = LpkLayersOf(o, 0);
    EXPECT_EQ(layers[0].setB0, 0);   // set 1 packed into set 0
    EXPECT_EQ(layers[1].setB0, 1);
    EXPECT_EQ(layers[1].GetColorComp(), 0u);
    for (int32_t v = 0; v < 3; ++v)
        EXPECT_EQ(o.GetIntSetValue(0, v), 0xA0B0C0D0u + uint32_t(v));
    EXPECT_EQ(LpkMask(o, 0, 1, 0), (std::vector<uint32_t>{60, 61, 62}));
    EXPECT_EQ(LpkMask(o, 0, 1, 1), (std::vector<uint32_t>{7, 8, 9}));
    EXPECT_EQ(LpkMask(o, 0, 1, 2), (std::vector<uint32_t>{60, 61, 62}));
}

// Masks are moved from the colours as they stood: a mask moved into a lane
// that a later layer still has to leave does not replace that layer's bytes.
TEST_F(LayerPack, AMoveNeverOverwritesAMaskStillToMove)
{
    m3dOBJECT o;
    vidMTL_LAYER plain = LpkBase(0, 0);
    plain.SetAlphaSource(vidMTL_ALPHA_LAYER);   // an "lm" mask that is not a base layer
    LpkMesh(o, 1, {}, LpkList({LpkBase(0, 3), plain}));
    LpkSetMask(o, 0, 0, 3, {30, 31, 32});
    LpkSetMask(o, 0, 0, 0, {40, 41, 42});

    const char* message = nullptr;
    m3dOBJECT* failed = nullptr;
    ASSERT_TRUE(objPackMaskLanes(&o, message, failed));
    const vidMTL_LAYERS& layers = LpkLayersOf(o, 0);
    EXPECT_EQ(layers[0].GetColorComp(), 0u);
    EXPECT_EQ(layers[1].GetColorComp(), 1u);
    EXPECT_EQ(LpkMask(o, 0, 0, 0), (std::vector<uint32_t>{30, 31, 32}));
    EXPECT_EQ(LpkMask(o, 0, 0, 1), (std::vector<uint32_t>{40, 41, 42}));
}

// Two reserved sets leave four lanes; a fifth mask layer has none.
TEST_F(LayerPack, MoreMaskLayersThanFreeLanesIsReported)
{
    vidMTL_LAYER reserved = LpkKind(vidMTL_BASE_LAYER);
    reserved.setB0 = 0;
    reserved.setB1 = 1;
    vidMTL_LAYERS list = LpkList({reserved});
    for (int32_t i = 0; i < 5; ++i) {
        vidMTL_LAYER l = LpkBase(2, i % 4);
        if (i >= 3)
            l.SetAlphaSource(vidMTL_ALPHA_LAYER);
        list.Add(l);
    }
    m3dOBJECT o;
    LpkMesh(o, 1, {}, list);
    for (int32_t lane = 0; lane < 4; ++lane)
        LpkSetMask(o, 0, 2, lane, {128, 128, 128});
    EXPECT_FALSE(Pack(o));
    ASSERT_NE(m_message, nullptr);
    EXPECT_EQ(std::string(m_message), objLAYER_PACK_NO_FREE_MASK_LANE);
    EXPECT_EQ(m_failed, &o);
}

}   // namespace
