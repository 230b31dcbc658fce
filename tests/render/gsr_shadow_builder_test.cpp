// The static shadow cache builder: which triangles a light gathers, point
// lights face by face, the split into 16-bit batches, welding, the pool of
// small batches, and a built cache that reads back equal.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/fio/fio_file_mem.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_light.h"
#include "engine/render/gsr_shadow_builder.h"
#include "engine/render/gsr_shadow_cache.h"
#include "engine/render/gsr_shadow_clusters.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_mtl_layer.h"

namespace {

// The write and the read in the round-trip test take this same array, so the cache is offered back
// under the signature it was written with.
const uint8_t kBuildSignature[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};

// A source of count unit squares (two triangles each) side by side along x
// from the corner c, in the plane y = c.y.
gsSM_BUILD_SOURCE Squares(m3dV c, int32_t count, bool transhole = false, bool keepAlone = false)
{
    // Needs a count of at least 1, because the box starts from corner 0. A square pushes six
    // corners, a b e and a e d, so the diagonal a-e is stored twice and welding has duplicates to
    // find. Two squares give 12 corners and 4 triangles.
    gsSM_BUILD_SOURCE source;
    source.transhole = transhole;
    source.keepAlone = keepAlone;
    // Only a transhole source carries a texture and an alpha value. The 7 is looked for again as
    // alphaRefIncrement on the caster made from it.
    if (transhole) {
        source.texture = dsSTRING("fence");
        source.alphaTest = 7;
    }
    for (int32_t i = 0; i < count; ++i) {
        const float x = c.x + float(i);
        const m3dV a = {x, c.y, c.z}, b = {x + 1, c.y, c.z}, d = {x, c.y, c.z + 1}, e = {x + 1, c.y, c.z + 1};
        for (const m3dV& v : {a, b, e, a, e, d})
            source.corners.Push(v);
    }
    // Starting from a real corner keeps the box tight. Growing it from a default box could pull in
    // a point that no triangle has.
    source.box.min = source.box.max = source.corners[0];
    for (const m3dV& v : source.corners)
        source.box.AddPoint(v);
    return source;
}

// Makes a record on the heap at the origin, looking down, with a range of 10. The caller owns it
// and hands it to a BUILT list, which frees it. The name must fit record->name together with its
// terminator.
gsSM_STATIC_LIGHT* Light(int32_t kind, int32_t dynamicFlag, const char* name)
{
    auto* record = new gsSM_STATIC_LIGHT();
    record->kind = kind;
    record->dynamicFlag = dynamicFlag;
    record->position = {0, 0, 0};
    record->direction = {0, -1, 0};
    record->range = 10.0f;
    record->coneAngle = 0.5f;
    std::strcpy(record->name, name);
    return record;
}

// Owns the records of a test. The destructor also runs when a failed ASSERT returns early, so the
// records are released on that path too.
struct BUILT {
    dsVECTOR<gsSM_STATIC_LIGHT*> list;
    ~BUILT() { gsSmDestroyRecords(list); }
};

// Sums over the objects, so a test can check how much geometry was gathered without depending on
// how it was divided into batches.
int32_t Triangles(const gsSM_CASTER_LIST& list)
{
    int32_t n = 0;
    for (const m3dOBJECT* object : list.objects)
        n += object->faceCount;
    return n;
}

}   // namespace

// The light sits at the origin with range 10. The first source spans x 3 to 5 and falls on face 0
// (+x), the second lies at y -4 and falls on face 3 (-y), and the third starts at x 50, out of
// reach. This leaves two casters, of 4 and 2 triangles.
TEST(ShadowBuilder, PointLightGathersFaceByFaceWithinItsRange)
{
    dsVECTOR<gsSM_BUILD_SOURCE> sources;
    sources.Push(Squares({3, 0, -0.5f}, 2));        // +x
    sources.Push(Squares({-0.5f, -4, -0.5f}, 1));   // -y
    sources.Push(Squares({50, 0, 0}, 3));           // out of range
    gsSM_CACHE_BUILDER builder(sources, nullptr, nullptr);
    BUILT built;
    built.list.Push(Light(gsSM_KIND_POINT, 0, "bulb"));
    builder.Build(*built.list[0], nullptr);

    const gsSM_CASTER_LIST& opaque = built.list[0]->opaque;
    ASSERT_EQ(opaque.objects.Count(), 2);
    // The face list runs parallel to the objects: entry i is the cube face that object i was
    // gathered for.
    ASSERT_EQ(opaque.faces.Count(), 2);
    EXPECT_EQ(opaque.faces[0], 0);
    EXPECT_EQ(opaque.faces[1], 3);
    EXPECT_EQ(opaque.objects[0]->faceCount, 4);
    EXPECT_EQ(opaque.objects[1]->faceCount, 2);
    EXPECT_STREQ(opaque.objects[0]->GetName(), "sm_static_0");
    EXPECT_STREQ(opaque.objects[1]->GetName(), "sm_static_1");
    EXPECT_EQ(built.list[0]->transhole.objects.Count(), 0);

    // A directional light takes the whole level, without faces.
    built.list.Push(Light(gsSM_KIND_DIRECTIONAL, 0, "sun"));
    // The same builder is used again, so the numbering goes on: the first caster of this light is
    // sm_static_2. The range of 10 does not limit it, and all squares count: (2 + 1 + 3) * 2 = 12
    // triangles.
    builder.Build(*built.list[1], nullptr);
    EXPECT_EQ(Triangles(built.list[1]->opaque), 12);
    EXPECT_EQ(built.list[1]->opaque.faces.Count(), 0);
    EXPECT_STREQ(built.list[1]->opaque.objects[0]->GetName(), "sm_static_2");
}

// The two cluster points span x 0 to 3. The square at x 1 to 2 lies inside and the one at x -5 to
// -4 outside, so a directional light, which would otherwise take both, gets 2 triangles.
TEST(ShadowBuilder, ClusterBoxLimitsTheSources)
{
    dsVECTOR<gsSM_BUILD_SOURCE> sources;
    sources.Push(Squares({1, 0, 0}, 1));
    sources.Push(Squares({-5, 0, 0}, 1));
    gsSM_CLUSTER cluster;
    cluster.points.Push({0, -1, -1});
    cluster.points.Push({3, 1, 2});
    // Comes after both points are pushed, so that the bounds cover the two of them.
    cluster.UpdateBounds();
    gsSM_CACHE_BUILDER builder(sources, nullptr, nullptr);
    BUILT built;
    built.list.Push(Light(gsSM_KIND_DIRECTIONAL, 0, "sun"));
    builder.Build(*built.list[0], &cluster);
    EXPECT_EQ(Triangles(built.list[0]->opaque), 2);
}

// Three opaque sources have 6 triangles each. The first two share one pooled caster of 12, while
// the third keeps its own of 6. The squares lie above the light although its direction is down, so
// these counts rely on a gather that does not reject by the cone.
TEST(ShadowBuilder, SmallBatchesOfOneSourceMergeUnlessKeptAlone)
{
    dsVECTOR<gsSM_BUILD_SOURCE> sources;
    sources.Push(Squares({0, 1, 0}, 3));
    sources.Push(Squares({0, 2, 0}, 3));
    sources.Push(Squares({0, 3, 0}, 3, false, true));
    sources.Push(Squares({0, 4, 0}, 2, true));
    gsSM_CACHE_BUILDER builder(sources, nullptr, nullptr);
    BUILT built;
    built.list.Push(Light(gsSM_KIND_SPOT, 0, "spot"));
    builder.Build(*built.list[0], nullptr);
    const gsSM_STATIC_LIGHT& record = *built.list[0];
    ASSERT_EQ(record.opaque.objects.Count(), 2);   // the kept-alone one, then the pool
    // The kept-alone source is pushed last but comes out first, because the pool is turned into a
    // caster only after the sources have been gone through.
    EXPECT_EQ(record.opaque.objects[0]->faceCount, 6);
    EXPECT_EQ(record.opaque.objects[1]->faceCount, 12);
    EXPECT_EQ(record.opaque.faces.Count(), 0);
    ASSERT_EQ(record.transhole.objects.Count(), 1);
    // Transhole casters have their own prefix and their own count from 0, whatever number of
    // opaque ones was made before.
    EXPECT_STREQ(record.transhole.objects[0]->GetName(), "sm_static_transhole_0");
    EXPECT_STREQ(record.transhole.textures[0].CStr(), "fence");
    EXPECT_EQ(record.transhole.objects[0]->geom->alphaRefIncrement, 7);
    // These totals count casters made, not triangles.
    EXPECT_EQ(builder.GetOpaqueMade(), 2);
    EXPECT_EQ(builder.GetTransholeMade(), 1);
}

// Calls MakeCaster directly with a hand-filled batch, so the builder's source list can stay empty.
// The distinct points are x 0, 1 and 2 at z 0 and 1, six in all, down from 12 corners.
TEST(ShadowBuilder, CasterWeldsSharedCorners)
{
    dsVECTOR<gsSM_BUILD_SOURCE> sources;
    gsSM_CACHE_BUILDER builder(sources, nullptr, nullptr);
    gsSM_BATCH leaf = {};
    leaf.corners = Squares({0, 0, 0}, 2).corners;   // 12 corners, 6 distinct points
    m3dOBJECT* object = builder.MakeCaster(leaf, false);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->faceCount, 4);
    EXPECT_EQ(object->vertexCount, 6);
    for (int32_t f = 0; f < 4; ++f) {
        for (int32_t c = 0; c < 3; ++c) {
            m3dV v;
            ASSERT_TRUE(object->GetVertex(object->GetFaceVertexIndex(f, c), v));
            // Welding may renumber vertices but must keep the order of faces and of corners within
            // a face, otherwise the winding would change. Corner c of face f is therefore compared
            // with input corner f * 3 + c.
            const m3dV& want = leaf.corners[f * 3 + c];
            EXPECT_EQ(v.x, want.x);
            EXPECT_EQ(v.z, want.z);
        }
    }
    EXPECT_EQ(object->geom->desc->bounds.max.x, 2.0f);
    // The caster belongs to the caller here, as no record list has taken it.
    m3dOBJECT::DeleteTree(object);
}

// 40000 triangles have 120000 corners, more than the 65536 values of a 16-bit index, so at least
// two leaves are needed.
TEST(ShadowBuilder, LargeBatchesSplitUntilTheirCornersIndexIn16Bits)
{
    gsSM_BATCH batch;
    batch.corners = Squares({0, 0, 0}, 20000).corners;   // 40000 triangles
    // A batch keeps one source entry per triangle, parallel to the corners. The corners must be
    // filled first, since the loop takes its length from them.
    for (int32_t t = 0; t < batch.TriangleCount(); ++t)
        batch.sources.Push(0);
    dsVECTOR<gsSM_BATCH> leaves;
    gsSM_CACHE_BUILDER::SplitBatch(batch, leaves);
    ASSERT_GE(leaves.Count(), 2);
    int32_t triangles = 0;
    for (const gsSM_BATCH& leaf : leaves) {
        EXPECT_LT(leaf.corners.Count(), gsSM_BATCH_CORNERS);
        // A split has to divide both arrays alike, or triangles would be paired with the wrong
        // source.
        EXPECT_EQ(leaf.sources.Count(), leaf.TriangleCount());
        triangles += leaf.TriangleCount();
    }
    // The sum shows that no triangle was dropped at a split or put into both halves.
    EXPECT_EQ(triangles, 40000);

    // Coinciding triangles still split.
    gsSM_BATCH same;
    // 90000 corners at one point exceed 16 bits, yet no plane can separate them. The split must
    // still make progress here instead of recursing without end; two halves of 45000 corners would
    // fit.
    for (int32_t i = 0; i < 30000 * 3; ++i)
        same.corners.Push({1, 1, 1});
    for (int32_t t = 0; t < 30000; ++t)
        same.sources.Push(0);
    dsVECTOR<gsSM_BATCH> sameLeaves;
    gsSM_CACHE_BUILDER::SplitBatch(same, sameLeaves);
    EXPECT_EQ(sameLeaves.Count(), 2);
}

// The point light gets an opaque caster on face 0 and a transhole one on face 3, and the sun gets
// both kinds without faces, so the round trip covers lists with and without face entries.
TEST(ShadowBuilder, BuiltCacheReadsBackEqual)
{
    dsVECTOR<gsSM_BUILD_SOURCE> sources;
    sources.Push(Squares({3, 0, -0.5f}, 2));
    sources.Push(Squares({-0.5f, -4, -0.5f}, 1, true));
    gsSM_CACHE_BUILDER builder(
        sources,
        [](const m3dBOX& box, void*) {
            // The mask depends on the box, so casters can be told apart after reading: the source
            // from x 3 gets 0x2, the one from x -0.5 gets 0x4.
            gsSM_DOMAIN_MASK mask;
            mask.words[0] = box.min.x > 0 ? 0x2u : 0x4u;
            return mask;
        },
        nullptr);
    BUILT built;
    built.list.Push(Light(gsSM_KIND_POINT, 0, "bulb"));
    built.list.Push(Light(gsSM_KIND_DIRECTIONAL, 0, "sun"));
    for (gsSM_STATIC_LIGHT* record : built.list)
        builder.Build(*record, nullptr);

    fioFILE_MEM out;
    ASSERT_TRUE(out.OpenWrite(0, fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS));
    ASSERT_TRUE(gsSmWriteCache(out, kBuildSignature, built.list));
    // The file is closed before its buffer is copied, so the copy holds the finished contents.
    ASSERT_TRUE(out.Close());
    // Declared before the reading file and so destroyed after it: the buffer that file was opened
    // on outlives it.
    std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + out.GetSize());

    fioFILE_MEM in;
    in.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
    BUILT back;
    ASSERT_EQ(gsSmReadCache(in, kBuildSignature, nullptr, back.list), gsSM_CACHE_READ::OK);
    ASSERT_EQ(back.list.Count(), 2);
    for (int32_t r = 0; r < 2; ++r) {
        const gsSM_STATIC_LIGHT& a = *built.list[r];
        const gsSM_STATIC_LIGHT& b = *back.list[r];
        EXPECT_STREQ(a.name, b.name);
        for (int32_t l = 0; l < 2; ++l) {
            const gsSM_CASTER_LIST& la = l == 0 ? a.opaque : a.transhole;
            const gsSM_CASTER_LIST& lb = l == 0 ? b.opaque : b.transhole;
            ASSERT_EQ(la.objects.Count(), lb.objects.Count());
            for (int32_t i = 0; i < la.objects.Count(); ++i) {
                EXPECT_EQ(la.objects[i]->faceCount, lb.objects[i]->faceCount);
                EXPECT_EQ(la.objects[i]->vertexCount, lb.objects[i]->vertexCount);
                EXPECT_EQ(la.domains[i].words[0], lb.domains[i].words[0]);
            }
            // For the sun both counts are 0 and the loop below does nothing. For the point light
            // there is one entry per caster.
            ASSERT_EQ(la.faces.Count(), lb.faces.Count());
            for (int32_t i = 0; i < la.faces.Count(); ++i)
                EXPECT_EQ(la.faces[i], lb.faces[i]);
        }
    }
    // Comparing the two lists would also pass if both held the same wrong value, so these two
    // checks pin the results to known numbers.
    EXPECT_EQ(back.list[0]->transhole.faces[0], 3);
    EXPECT_EQ(back.list[0]->opaque.domains[0].words[0], 0x2u);
}

namespace {

// An object of one triangle at the given corners (no matrix: world = local).
m3dOBJECT* TriangleObject(m3dV a, m3dV b, m3dV c)
{
    // Geometry is created first, then sized, then filled. The checks are EXPECT because gtest's
    // ASSERT macros cannot be used in a function that returns a value. The caller frees the object
    // with DeleteTree.
    m3dOBJECT* object = m3dOBJECT::Create();
    EXPECT_TRUE(object->CreateGeometry());
    EXPECT_TRUE(object->ResizePositions(3));
    EXPECT_TRUE(object->ResizeFaces(1));
    object->SetVertex(0, a);
    object->SetVertex(1, b);
    object->SetVertex(2, c);
    for (int32_t i = 0; i < 3; ++i)
        object->SetFaceVertexIndex(0, i, i);
    return object;
}

}   // namespace

// Three lights go in and one record comes out: the dynamic light gets none, and the repeated lamp
// finds the record already there.
TEST(ShadowBuilder, StaticLightsOfTheLevelGetRecordsOnce)
{
    dsVECTOR<m3dOBJECT*> opaque, alpha;
    opaque.Push(TriangleObject({2, 0, 0}, {3, 0, 0}, {2, 1, 0}));
    opaque.Push(TriangleObject({100, 0, 0}, {101, 0, 0}, {100, 1, 0}));
    alpha.Push(TriangleObject({0, 0, 2}, {1, 0, 2}, {0, 1, 2}));

    objLIGHT_DESC lamp;
    lamp.name = dsSTRING("lamp");
    lamp.type = objLIGHT_POINT;
    lamp.baseRadius = 10.0f;
    // Copied after type and radius are set, so the moving light differs only in its name and kind,
    // and the kind alone explains why it is left out.
    objLIGHT_DESC moving = lamp;
    moving.name = dsSTRING("moving");
    moving.kind = objLIGHTD_DYNAMIC;
    dsVECTOR<const objLIGHT_DESC*> lights;
    lights.Push(&lamp);
    lights.Push(&moving);
    lights.Push(&lamp);   // matches the record the first made

    BUILT built;
    dsVECTOR<gsSM_CLUSTER> clusters;
    const int32_t made = gsSmBuildStaticRecords(built.list, lights, opaque, alpha, clusters, nullptr, nullptr);
    ASSERT_EQ(built.list.Count(), 1);
    const gsSM_STATIC_LIGHT& record = *built.list[0];
    EXPECT_STREQ(record.name, "lamp");
    EXPECT_EQ(record.kind, gsSM_KIND_POINT);
    // The return value counts casters, not records: one opaque and one transhole for the single
    // lamp.
    EXPECT_EQ(made, 2);
    ASSERT_EQ(record.opaque.objects.Count(), 1);   // the far triangle lies outside the range
    EXPECT_EQ(record.opaque.faces[0], 0);
    ASSERT_EQ(record.transhole.objects.Count(), 1);
    // The alpha triangle lies at z 2, which is face 4 (+z).
    EXPECT_EQ(record.transhole.faces[0], 4);

    // The test made these source objects and frees them itself. The record's casters are separate
    // objects that go with built.
    for (m3dOBJECT* object : opaque)
        m3dOBJECT::DeleteTree(object);
    for (m3dOBJECT* object : alpha)
        m3dOBJECT::DeleteTree(object);
}

namespace {

// Four triangles in a row, parts of one face each drawn with the textures
// given (null: a part without a base layer).
m3dOBJECT* PartedObject(txmTEXTURE* const (&textures)[4], uint16_t lastPartFaces)
{
    // Triangle f spans x 2f to 2f + 1 and shares no vertices with the others, so a box or a corner
    // count tells which parts went into a source.
    m3dOBJECT* object = m3dOBJECT::Create();
    EXPECT_TRUE(object->CreateGeometry());
    EXPECT_TRUE(object->ResizePositions(12));
    EXPECT_TRUE(object->ResizeFaces(4));
    for (int32_t f = 0; f < 4; ++f) {
        const float x = float(f * 2);
        object->SetVertex(f * 3, {x, 0, 0});
        object->SetVertex(f * 3 + 1, {x + 1, 0, 0});
        object->SetVertex(f * 3 + 2, {x, 1, 0});
        for (int32_t c = 0; c < 3; ++c)
            object->SetFaceVertexIndex(f, c, f * 3 + c);
    }
    m3dGEOM_PARTS* parts = object->NewParts();
    parts->Resize(4);
    for (int32_t p = 0; p < 4; ++p) {
        parts->items[p]->firstFace = uint16_t(p);
        // Part p starts at face p and covers one face; only the last part's count comes from the
        // caller, who can make it run past the end of the object.
        parts->items[p]->faceCount = p == 3 ? lastPartFaces : 1;
        if (textures[p])
            parts->items[p]->layers.AddNew(vidMTL_BASE, textures[p], 0, nullptr, -1);
    }
    object->geom->alphaRefIncrement = 9;
    return object;
}

}   // namespace

TEST(ShadowBuilder, AnObjectsPartsGroupByTheTextureTheyAreDrawnWith)
{
    txmTEXTURE bark("bark");
    txmTEXTURE leaf("leaf");
    {
        // The last part claims faces past the object's four: only its own is taken.
        m3dOBJECT* object = PartedObject({&bark, &leaf, &bark, nullptr}, 40);
        dsVECTOR<gsSM_BUILD_SOURCE> sources;
        EXPECT_EQ(gsSmSourcesOfObject(object, true, sources), 3);
        // Parts 0 and 2 share bark and join although leaf lies between them. The sources come in
        // the order in which their textures are first met, and the part without a layer forms a
        // group of its own.
        ASSERT_EQ(sources.Count(), 3);
        EXPECT_STREQ(sources[0].texture.CStr(), "bark");
        EXPECT_EQ(sources[0].corners.Count(), 6);   // parts 0 and 2
        // Part 2 reaches from x 4 to 5, so a maximum of 5 confirms that it was joined to part 0.
        EXPECT_EQ(sources[0].box.max.x, 5.0f);
        EXPECT_STREQ(sources[1].texture.CStr(), "leaf");
        EXPECT_EQ(sources[1].corners.Count(), 3);
        EXPECT_TRUE(sources[2].texture.IsEmpty());
        // The part claims 40 faces from face 3 on, but the object ends after face 3, leaving one
        // triangle of 3 corners.
        EXPECT_EQ(sources[2].corners.Count(), 3);
        for (const gsSM_BUILD_SOURCE& source : sources) {
            EXPECT_TRUE(source.transhole);
            EXPECT_EQ(source.alphaTest, 9);
            EXPECT_EQ(source.object, object);
        }
        // Opaque sources keep no texture and no alpha byte.
        dsVECTOR<gsSM_BUILD_SOURCE> opaque;
        // There are still three sources: the grouping goes by the drawn texture even though the
        // opaque sources do not record it.
        EXPECT_EQ(gsSmSourcesOfObject(object, false, opaque), 3);
        EXPECT_TRUE(opaque[0].texture.IsEmpty());
        EXPECT_EQ(opaque[0].alphaTest, 0);
        m3dOBJECT::DeleteTree(object);
    }
    {
        // Render flag 0x10 keeps the object's small leaves its own.
        m3dOBJECT* object = PartedObject({&bark, &bark, &bark, &bark}, 1);
        object->stateFlags = 0x10;
        dsVECTOR<gsSM_BUILD_SOURCE> sources;
        // With one texture on all four parts the object becomes a single source of 4 * 3 = 12
        // corners.
        EXPECT_EQ(gsSmSourcesOfObject(object, false, sources), 1);
        EXPECT_EQ(sources[0].corners.Count(), 12);
        EXPECT_TRUE(sources[0].keepAlone);
        m3dOBJECT::DeleteTree(object);
    }
}
