// The geometry export's accumulator: appending parts and accumulators,
// copying faces, dropping unused vertices, welding and extracting into a
// scene object.
#include "engine/geom/obj_geom_accum.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "engine/ds/ds_data.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"

namespace {

// One vertex for Fill(). It has a field for each stream Fill() can write, including those a test
// leaves switched off.
struct GaVertexSpec {
    m3dV position;
    m3dV normal;
    m3dV2 uv;
    uint32_t color;
};

// What a test object carries besides positions and faces.
struct GaStreams {
    bool normals = false;
    bool uv0 = false;
    bool color0 = false;
    bool vec4Set1 = false;
};

// Copies the values into a std::vector, so a whole index or tag list is compared in one check and
// printed in full when it differs.
std::vector<int32_t> GaInts(const dsVECTOR<int32_t>& v) { return {v.begin(), v.end()}; }

// Vertex i sits at (i, 10 i, 100 i) with normal (0, 0, 1), uv (i, -i),
// colour 0xFF000000 + i and wide value (i, 1, 2, 3) in set 1.
class GeomAccumTest : public ::testing::Test {
protected:
    // Runs after the test body, so the objects outlive the accumulators declared there, whose
    // lastSource points at them.
    ~GeomAccumTest() override
    {
        for (m3dOBJECT* o : m_objects)
            m3dOBJECT::Destroy(o);
    }

    // Builds an object with positions and faces, plus the streams asked for. The face list holds
    // three indices per face, so {0, 1, 0, 4, 2, 3} gives faces (0, 1, 0) and (4, 2, 3), and an
    // incomplete triple at the end is dropped by the division.
    m3dOBJECT* Object(int32_t vertices, const std::vector<int32_t>& faces, GaStreams streams)
    {
        m3dOBJECT* o = m3dOBJECT::Create();
        // Listed before it is filled, so the destructor releases it however the test ends.
        m_objects.push_back(o);
        o->CreateGeometry();
        o->ResizePositions(vertices);
        if (streams.normals)
            o->ResizeNormals(vertices);
        if (streams.uv0)
            o->ResizeTexCoordSet(0, vertices);
        if (streams.color0)
            o->ResizeIntSet(0, vertices);
        if (streams.vec4Set1)
            o->ResizeVec4Set(1, vertices);
        for (int32_t i = 0; i < vertices; ++i) {
            const float f = float(i);
            o->SetVertex(i, {f, 10 * f, 100 * f});
            // The setters below run even for streams that were not sized. The tests rely on such a
            // call leaving the stream absent: an object built without normals must still append as
            // one that has none.
            o->SetNormal(i, {0, 0, 1});
            o->SetTexCoord(0, i, {f, -f});
            o->SetIntSetValue(0, i, 0xFF000000u + uint32_t(i));
            const float wide[4] = {f, 1, 2, 3};
            o->SetVec4(1, i, wide);
        }
        const int32_t faceCount = int32_t(faces.size() / 3);
        o->ResizeFaces(faceCount);
        for (int32_t f = 0; f < faceCount; ++f)
            for (int32_t c = 0; c < 3; ++c)
                o->SetFaceVertexIndex(f, c, faces[size_t(3 * f + c)]);
        return o;
    }

    // A part of o over the given ranges with one layer of the given kind.
    static m3dGEOM_PART& Part(m3dOBJECT* o, int32_t firstVertex, int32_t vertices, int32_t firstFace, int32_t faces,
                              uint32_t kind = vidMTL_BASE)
    {
        // The first call for an object creates its part table; later calls extend it.
        m3dGEOM_PARTS* table = o->GetParts() ? o->GetParts() : o->NewParts();
        // Tests keep references to earlier parts while adding more, as MaterialsMergeByLayers does
        // with three. This relies on growth leaving the existing part objects where they are.
        table->Resize(table->count + 1);
        m3dGEOM_PART& p = *table->items[table->count - 1];
        // The ranges are stored in 16 bits, so a value above 65535 would wrap here and describe a
        // different range.
        p.firstVertex = uint16_t(firstVertex);
        p.vertexCount = uint16_t(vertices);
        p.firstFace = uint16_t(firstFace);
        p.faceCount = uint16_t(faces);
        p.layers.AddNew(kind, nullptr, 0, nullptr, 0);
        return p;
    }

    // An accumulator of loose vertices (each a face of its own corner
    // triple is left to the test) with the given streams.
    static void Fill(objGEOM_ACCUM& a, const std::vector<GaVertexSpec>& vertices, bool normals, bool uv, bool color)
    {
        // A stream that is switched off stays empty instead of receiving zeros. The append test
        // depends on this, because an empty stream is how an accumulator shows that it lacks one.
        for (const GaVertexSpec& v : vertices) {
            a.positions.Push(v.position);
            if (normals)
                a.normals.Push(v.normal);
            if (uv)
                a.uvSets[0].Push(v.uv);
            if (color)
                a.colorChannels[0].Push(v.color);
        }
    }

    // Adds three indices and one tag, keeping the tags at one per face. The indices are not
    // checked against the vertex count, which the extraction test uses to build a face with a
    // missing vertex. The default tag, -1, is also what AppendPart gives its faces.
    static void Face(objGEOM_ACCUM& a, int32_t i0, int32_t i1, int32_t i2, int32_t tag = -1)
    {
        a.indices.Push(i0);
        a.indices.Push(i1);
        a.indices.Push(i2);
        a.faceTags.Push(tag);
    }

    // Owned by the fixture; tests must not destroy these objects themselves.
    std::vector<m3dOBJECT*> m_objects;
};

TEST_F(GeomAccumTest, AppendPartCopiesTheRangeAndMovesTheFaceIndices)
{
    // Part 1 of the object: vertices 2..4, face 1.
    m3dOBJECT* o = Object(5, {0, 1, 0, 4, 2, 3}, {true, true, true, true});
    // Takes up vertices 0..1 and face 0, so the part under test starts at a nonzero vertex and
    // face. A copy that ignored the part's start would then read the wrong values.
    Part(o, 0, 2, 0, 1);
    const m3dGEOM_PART& part = Part(o, 2, 3, 1, 1);
    objGEOM_ACCUM a;
    a.positions.Push({7, 7, 7});   // one vertex already there (b = 1) ...
    // The earlier vertex has a normal of its own, which must survive the append, unlike the
    // streams it lacks.
    a.normals.Push({1, 0, 0});
    ASSERT_TRUE(a.AppendPart(o, part, 0));

    EXPECT_EQ(a.VertexCount(), 4);
    // Slot 1 holds source vertex 2 and slot 3 holds source vertex 4, whose z is 100 * 4.
    EXPECT_EQ(a.positions[1].x, 2.0f);
    EXPECT_EQ(a.positions[3].z, 400.0f);
    EXPECT_EQ(GaInts(a.indices), (std::vector<int32_t>{3, 1, 2}));   // (4, 2, 3) - 2 + 1
    EXPECT_EQ(GaInts(a.faceTags), (std::vector<int32_t>{-1}));
    EXPECT_EQ(a.lastSource, o);
    // ... so every stream the object brings is zero there.
    ASSERT_EQ(a.uvSets[0].Count(), 4);
    EXPECT_EQ(a.uvSets[0][0].u, 0.0f);
    EXPECT_EQ(a.uvSets[0][2].v, -3.0f);
    ASSERT_EQ(a.colorChannels[0].Count(), 4);
    EXPECT_EQ(a.colorChannels[0][0], 0u);
    EXPECT_EQ(a.colorChannels[0][1], 0xFF000002u);
    ASSERT_EQ(a.vec4Channels[1].Count(), 4);
    EXPECT_EQ(a.vec4Channels[1][3].v[0], 4.0f);
    EXPECT_EQ(a.normals[0].x, 1.0f);
    EXPECT_EQ(a.normals[1].z, 1.0f);
    // Only set 1 was on the object. Zero filling applies to streams that one side has, so the
    // other channels stay empty.
    for (int32_t k : {0, 2, 3, 4})
        EXPECT_TRUE(a.vec4Channels[k].IsEmpty()) << k;
    EXPECT_TRUE(a.uvSets[1].IsEmpty());
    EXPECT_TRUE(a.colorChannels[1].IsEmpty());
}

TEST_F(GeomAccumTest, NormalsStayEmptyUnlessOneSideHasThem)
{
    m3dOBJECT* bare = Object(3, {0, 1, 2}, {});
    const m3dGEOM_PART& barePart = Part(bare, 0, 3, 0, 1);
    m3dOBJECT* lit = Object(3, {0, 1, 2}, {true});
    const m3dGEOM_PART& litPart = Part(lit, 0, 3, 0, 1);

    objGEOM_ACCUM a;
    ASSERT_TRUE(a.AppendPart(bare, barePart, 0));
    EXPECT_TRUE(a.normals.IsEmpty());

    objGEOM_ACCUM b;
    ASSERT_TRUE(b.AppendPart(lit, litPart, 0));
    // Here the accumulator has the stream and the new part lacks it, the reverse of the uv case in
    // the test before. The three new vertices get zero normals so that the stream keeps one entry
    // per vertex.
    ASSERT_TRUE(b.AppendPart(bare, barePart, 0));
    ASSERT_EQ(b.normals.Count(), 6);
    EXPECT_EQ(b.normals[2].z, 1.0f);
    for (int32_t i = 3; i < 6; ++i)
        EXPECT_TRUE(b.normals[i].x == 0 && b.normals[i].y == 0 && b.normals[i].z == 0) << i;
    EXPECT_EQ(GaInts(b.indices), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
}

TEST_F(GeomAccumTest, AppendPartPadsToFourAndReadsWideFaces)
{
    // Built by hand because Object() sets no format flags. The flag for 32-bit faces goes in
    // before the faces are sized and written.
    m3dOBJECT* o = m3dOBJECT::Create();
    m_objects.push_back(o);
    o->CreateGeometry();
    o->SetFormatFlags(m3dFMT_FACES32);
    o->ResizePositions(3);
    o->ResizeNormals(3);
    o->ResizeFaces(1);
    for (int32_t c = 0; c < 3; ++c)
        o->SetFaceVertexIndex(0, c, 2 - c);
    const m3dGEOM_PART& part = Part(o, 0, 3, 0, 1);

    objGEOM_ACCUM a;
    ASSERT_TRUE(a.AppendPart(o, part, objACCUM_PAD_TO_4));
    EXPECT_EQ(a.VertexCount(), 4);
    EXPECT_EQ(a.normals.Count(), 4);   // the other streams follow the padded count
    EXPECT_EQ(GaInts(a.indices), (std::vector<int32_t>{2, 1, 0}));
    // The second copy starts at vertex 4, after the padding, not at 3: (2, 1, 0) + 4 = (6, 5, 4).
    ASSERT_TRUE(a.AppendPart(o, part, objACCUM_PAD_TO_4));
    EXPECT_EQ(a.VertexCount(), 8);
    EXPECT_EQ(GaInts(a.indices), (std::vector<int32_t>{2, 1, 0, 6, 5, 4}));
}

TEST_F(GeomAccumTest, AppendPartRefusesRangesTheObjectDoesNotHold)
{
    m3dOBJECT* o = Object(4, {0, 1, 2, 1, 2, 3}, {true});
    struct CASE {
        int32_t firstVertex, vertices, firstFace, faces;
    } cases[] = {
        {0, 5, 0, 1},   // past the vertices
        {0, 3, 1, 2},   // past the faces
        {0, 3, 1, 1},   // face 1 names vertex 3, outside 0..2
        {1, 3, 0, 1},   // face 0 names vertex 0, outside 1..3
    };
    for (const CASE& c : cases) {
        // Each round adds another part to the same object, and only the newest one is passed on.
        const m3dGEOM_PART& part = Part(o, c.firstVertex, c.vertices, c.firstFace, c.faces);
        objGEOM_ACCUM a;
        EXPECT_FALSE(a.AppendPart(o, part, 0)) << c.firstVertex << " " << c.vertices << " " << c.firstFace;
        // A refusal leaves the accumulator as it was, without even a material entry. The last two
        // cases have ranges that fit the object, so they can be refused only by looking at the
        // face's own indices.
        EXPECT_EQ(a.VertexCount(), 0);
        EXPECT_EQ(a.indices.Count(), 0);
        EXPECT_EQ(a.lastSource, nullptr);
        EXPECT_EQ(a.materials->count, 0);
    }
}

TEST_F(GeomAccumTest, MaterialsMergeByLayers)
{
    m3dOBJECT* o = Object(3, {0, 1, 2, 0, 1, 2, 0, 1, 2}, {});
    const m3dGEOM_PART& base = Part(o, 0, 3, 0, 1, vidMTL_BASE);
    // Differs from the first part in its face range but not in its layers, so it must share the
    // existing material.
    const m3dGEOM_PART& sameLayers = Part(o, 0, 3, 1, 1, vidMTL_BASE);
    const m3dGEOM_PART& other = Part(o, 0, 3, 2, 1, vidMTL_LM);
    objGEOM_ACCUM a;
    ASSERT_TRUE(a.AppendPart(o, base, 0));
    ASSERT_TRUE(a.AppendPart(o, sameLayers, 0));
    EXPECT_EQ(a.materials->count, 1);
    ASSERT_TRUE(a.AppendPart(o, other, 0));
    ASSERT_EQ(a.materials->count, 2);
    // A new layer set goes after the earlier ones, so the first material keeps index 0.
    EXPECT_EQ(a.materials->items[1]->layers.Compare(other.layers), 0);

    a.Clear();
    EXPECT_EQ(a.materials->count, 0);
    EXPECT_EQ(a.lastSource, nullptr);
}

TEST_F(GeomAccumTest, AppendAccumulatorZeroFillsTheStreamsOneSideLacks)
{
    // Serves only as a pointer to recognise in lastSource; its geometry is never appended.
    m3dOBJECT* source = Object(1, {}, {});
    objGEOM_ACCUM a;
    // This side has normals only, and the other has uv and colour only, so one append must fill
    // gaps in both directions.
    Fill(a, {{{1, 0, 0}, {0, 1, 0}, {}, 0}, {{2, 0, 0}, {0, 1, 0}, {}, 0}}, true, false, false);
    Face(a, 0, 1, 1, 5);
    objGEOM_ACCUM b;
    Fill(b, {{{3, 0, 0}, {}, {0.5f, 0.25f}, 0x11223344u}}, false, true, true);
    Face(b, 0, 0, 0, 7);
    b.lastSource = source;
    b.materials->Resize(1);

    a.AppendAccumulator(b);
    EXPECT_EQ(a.VertexCount(), 3);
    EXPECT_EQ(a.positions[2].x, 3.0f);
    ASSERT_EQ(a.normals.Count(), 3);
    EXPECT_EQ(a.normals[1].y, 1.0f);
    EXPECT_EQ(a.normals[2].y, 0.0f);
    ASSERT_EQ(a.uvSets[0].Count(), 3);
    EXPECT_EQ(a.uvSets[0][0].u, 0.0f);
    EXPECT_EQ(a.uvSets[0][2].u, 0.5f);
    ASSERT_EQ(a.colorChannels[0].Count(), 3);
    EXPECT_EQ(a.colorChannels[0][2], 0x11223344u);
    EXPECT_TRUE(a.uvSets[1].IsEmpty());
    // The second accumulator's face (0, 0, 0) moves up by the two vertices already present and
    // becomes (2, 2, 2). Tags are carried over without an offset.
    EXPECT_EQ(GaInts(a.indices), (std::vector<int32_t>{0, 1, 1, 2, 2, 2}));
    EXPECT_EQ(GaInts(a.faceTags), (std::vector<int32_t>{5, 7}));
    // The target had neither a source nor a material, so both come from the appended side.
    EXPECT_EQ(a.lastSource, source);
    EXPECT_EQ(a.materials->count, 1);
}

TEST_F(GeomAccumTest, CopyFacesUnindexesTheListedFaces)
{
    m3dOBJECT* source = Object(1, {}, {});
    objGEOM_ACCUM a;
    // Vertex i has x = i, u = i and colour 10 + i, so one table of expected x values can check all
    // three streams.
    Fill(a,
         {{{0, 0, 0}, {0, 0, 1}, {0, 0}, 10},
          {{1, 0, 0}, {0, 0, 1}, {1, 0}, 11},
          {{2, 0, 0}, {0, 0, 1}, {2, 0}, 12},
          {{3, 0, 0}, {0, 0, 1}, {3, 0}, 13}},
         true, true, true);
    Face(a, 0, 1, 2, 4);
    Face(a, 2, 1, 3, 9);
    a.lastSource = source;
    a.materials->Resize(2);
    // Gives the second material a layer, so the copy can be checked by content as well as by
    // count.
    a.materials->items[1]->layers.AddNew(vidMTL_LM, nullptr, 0, nullptr, 0);

    objGEOM_ACCUM empty;
    empty.positions.Push({9, 9, 9});   // stale content goes
    // An empty list is a success, not a refusal: the target ends up without geometry but still
    // takes over the source object and the materials.
    ASSERT_TRUE(a.CopyFaces(dsVECTOR<int32_t>(), empty));
    EXPECT_EQ(empty.VertexCount(), 0);
    EXPECT_EQ(empty.FaceCount(), 0);
    EXPECT_TRUE(empty.normals.IsEmpty());
    EXPECT_EQ(empty.lastSource, source);
    ASSERT_EQ(empty.materials->count, 2);
    EXPECT_EQ(empty.materials->items[1]->layers.Compare(a.materials->items[1]->layers), 0);

    dsVECTOR<int32_t> list;
    // The list is out of order and names face 1 twice. Both must be kept, giving 3 faces * 3
    // corners = 9 separate vertices.
    list.Push(1);
    list.Push(0);
    list.Push(1);
    objGEOM_ACCUM t;
    ASSERT_TRUE(a.CopyFaces(list, t));
    EXPECT_EQ(t.VertexCount(), 9);
    EXPECT_EQ(GaInts(t.indices), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(GaInts(t.faceTags), (std::vector<int32_t>{9, 4, 9}));
    // Face 1 is (2, 1, 3) and face 0 is (0, 1, 2), so the list 1, 0, 1 reads the vertices in this
    // order.
    const float xs[9] = {2, 1, 3, 0, 1, 2, 2, 1, 3};
    for (int32_t i = 0; i < 9; ++i) {
        EXPECT_EQ(t.positions[i].x, xs[i]) << i;
        EXPECT_EQ(t.uvSets[0][i].u, xs[i]) << i;
        EXPECT_EQ(t.colorChannels[0][i], 10u + uint32_t(xs[i])) << i;
        EXPECT_EQ(t.normals[i].z, 1.0f) << i;
    }

    dsVECTOR<int32_t> bad;
    bad.Push(0);
    // With two faces, index 2 is the first one out of range. Entry 0 is valid, yet the target must
    // end up empty, holding neither that face nor the nine vertices from the previous copy.
    bad.Push(2);
    EXPECT_FALSE(a.CopyFaces(bad, t));
    EXPECT_EQ(t.VertexCount(), 0);
    // A copy empties its target first, so copying onto itself would destroy the faces still to be
    // read. The call is refused and both faces remain.
    EXPECT_FALSE(a.CopyFaces(list, a));   // a target that is the source itself
    EXPECT_EQ(a.FaceCount(), 2);
}

TEST_F(GeomAccumTest, RemoveUnusedVerticesKeepsOrderAndRenumbers)
{
    objGEOM_ACCUM a;
    std::vector<GaVertexSpec> vertices;
    for (int32_t i = 0; i < 6; ++i)
        vertices.push_back({{float(i), 0, 0}, {0, float(i), 0}, {float(i), 0}, uint32_t(i)});
    Fill(a, vertices, true, true, true);
    // Vertices 1, 4 and 5 are in use and become 0, 1 and 2, following their old order, not the
    // order in which the faces name them. So (4, 1, 5) becomes (1, 0, 2) and (1, 4, 4) becomes (0,
    // 1, 1).
    Face(a, 4, 1, 5);
    Face(a, 1, 4, 4);
    // Taken before the removal to show that dropping vertices does not give up the storage.
    const int32_t capacity = a.positions.Capacity();
    a.RemoveUnusedVertices();
    EXPECT_EQ(GaInts(a.indices), (std::vector<int32_t>{1, 0, 2, 0, 1, 1}));
    ASSERT_EQ(a.VertexCount(), 3);
    const float kept[3] = {1, 4, 5};
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(a.positions[i].x, kept[i]);
        EXPECT_EQ(a.normals[i].y, kept[i]);
        EXPECT_EQ(a.uvSets[0][i].u, kept[i]);
        EXPECT_EQ(a.colorChannels[0][i], uint32_t(kept[i]));
    }
    EXPECT_EQ(a.positions.Capacity(), capacity);
}

TEST_F(GeomAccumTest, WeldExactZeroMergesOnlyVerticesEqualInEveryStream)
{
    const GaVertexSpec base = {{1, 2, 3}, {0, 1, 0}, {0.5f, 0.5f}, 0xFF8040C0u};
    struct CASE {
        const char* name;
        GaVertexSpec twin;
        bool merged;
    } cases[] = {
        {"equal", base, true},
        {"position", {{1, 2, 3.0001f}, base.normal, base.uv, base.color}, false},
        {"normal", {base.position, {0, 1, 0.0001f}, base.uv, base.color}, false},
        {"uv", {base.position, base.normal, {0.5f, 0.5001f}, base.color}, false},
        {"colour", {base.position, base.normal, base.uv, 0xFF8040C1u}, false},
    };
    for (const CASE& c : cases) {
        objGEOM_ACCUM a;
        // An unrelated vertex sits between the two candidates, so the twin is vertex 2. When it
        // merges, the last index changes from 2 to 0 and vertex 1 keeps its number.
        Fill(a, {base, {{50, 0, 0}, {}, {}, 0}, c.twin}, true, true, true);
        Face(a, 0, 1, 2);
        // The return value counts redirected vertices, and the vertex count then shows that they
        // were also removed.
        EXPECT_EQ(a.WeldExact(0.0f), c.merged ? 1 : 0) << c.name;
        EXPECT_EQ(a.VertexCount(), c.merged ? 2 : 3) << c.name;
        EXPECT_EQ(GaInts(a.indices), c.merged ? (std::vector<int32_t>{0, 1, 0}) : (std::vector<int32_t>{0, 1, 2}))
            << c.name;
    }

    // The four-float channels count as well.
    objGEOM_ACCUM w;
    // Positions match and the other streams are off, so only the channel filled below can tell the
    // two vertices apart.
    Fill(w, {base, base}, false, false, false);
    w.vec4Channels[2].Push({{1, 2, 3, 4}});
    w.vec4Channels[2].Push({{1, 2, 3, 5}});
    Face(w, 0, 1, 1);
    EXPECT_EQ(w.WeldExact(0.0f), 0);
    // The weld before this merged nothing, so vertex 1 still exists and can be edited. Once its
    // last component matches, the same call merges the pair.
    w.vec4Channels[2][1].v[3] = 4;
    EXPECT_EQ(w.WeldExact(0.0f), 1);
}

TEST_F(GeomAccumTest, WeldExactWithToleranceAndCoincidentGroups)
{
    objGEOM_ACCUM a;
    // Three coincident vertices, one near them, one far away along x.
    Fill(a,
         {{{0, 0, 0}, {}, {}, 0},
          {{0, 0, 0}, {}, {}, 0},
          {{0.004f, 0, 0}, {}, {}, 0},
          {{0, 0, 0}, {}, {}, 0},
          {{1, 0, 0}, {}, {}, 0}},
         false, false, false);
    Face(a, 0, 1, 2);
    Face(a, 3, 4, 1);
    // Every redirected vertex goes to one that stays, so the faces keep
    // valid vertices; the far vertex finds no candidate in its window.
    EXPECT_EQ(a.WeldExact(0.01f), 3);
    EXPECT_EQ(a.VertexCount(), 2);
    EXPECT_EQ(GaInts(a.indices), (std::vector<int32_t>{0, 0, 0, 0, 1, 0}));
    EXPECT_EQ(a.positions[1].x, 1.0f);
}

TEST_F(GeomAccumTest, WeldClosestSearchesTheFirstVerticesWithinTheDistance)
{
    // The count limits how many leading vertices are searched, and -1 searches them all. Vertices
    // 1 and 3 lie about 0.14 and 0.28 from vertex 0, so 0.5 takes both and 0.05 neither. With
    // count 1, vertex 0 alone is enough for the same result. The expected indices tell where
    // vertices 0 to 3 went; vertex 2 becomes 1 once vertex 1 is gone.
    struct CASE {
        int32_t count;
        float maxDistance;
        int32_t redirected;
        std::vector<int32_t> indices;
    } cases[] = {
        {-1, 0.5f, 2, {0, 0, 1, 0}},   // 1 -> 0 and 3 -> 0; 2 is too far from both
        {-1, 0.05f, 0, {0, 1, 2, 3}},
        {1, 0.5f, 2, {0, 0, 1, 0}},
        {0, 0.5f, 0, {0, 1, 2, 3}},   // nothing to search
        {-1, std::numeric_limits<float>::infinity(), 3, {0, 0, 0, 0}},
    };
    for (const CASE& c : cases) {
        objGEOM_ACCUM a;
        // Different attributes do not matter to the closest weld.
        Fill(a,
             {{{0, 0, 0}, {}, {0, 0}, 1},
              {{0.1f, 0.1f, 0}, {}, {1, 1}, 2},
              {{3, 0, 0}, {}, {0, 0}, 1},
              {{0, 0.2f, 0.2f}, {}, {5, 5}, 3}},
             false, true, true);
        Face(a, 0, 1, 2);
        // The second face names vertex 3 at all its corners, so its first corner tells where that
        // vertex went.
        a.indices.Push(3);
        a.indices.Push(3);
        a.indices.Push(3);
        a.faceTags.Push(-1);
        EXPECT_EQ(a.WeldClosest(c.count, c.maxDistance), c.redirected) << c.count << " " << c.maxDistance;
        std::vector<int32_t> firstFace(a.indices.begin(), a.indices.begin() + 3);
        firstFace.push_back(a.indices[3]);
        EXPECT_EQ(firstFace, c.indices) << c.count << " " << c.maxDistance;
    }
}

TEST_F(GeomAccumTest, ExtractToObjectWritesStreamsFacesOnePartAndTheSourcesSettings)
{
    m3dOBJECT* source = Object(3, {0, 1, 2}, {true, true, true, true});
    // Set after the object is built. The first flag should reach the target and the second should
    // not.
    source->flags = m3dOBJ_SKIN | m3dOBJ_LENDS;
    source->flags64[0] = 0x10;
    source->flags64[1] = 0x20;
    source->params.SetValue("from_source", dsMakeIntData(42));
    const m3dGEOM_PART& part = Part(source, 0, 3, 0, 1, vidMTL_LM);

    objGEOM_ACCUM a;
    // Also records the object as lastSource, from which the extraction later takes flags and
    // parameters.
    ASSERT_TRUE(a.AppendPart(source, part, 0));
    // Edited after the append, so the check on vertex 1 can tell the accumulator's data from the
    // source's (1, 10, 100).
    a.positions[1] = {5, 6, 7};

    // Starts larger than the result, with 10 vertices and 2 faces, so the extraction has to
    // replace the old geometry and shrink the counts.
    m3dOBJECT* target = Object(10, {0, 1, 2, 3, 4, 5}, {true, true, true, true});
    target->SetFormatFlags(m3dFMT_PACKED_NORMALS);
    target->flags64[0] = 0x1;
    ASSERT_TRUE(a.ExtractToObject(target));

    EXPECT_EQ(target->vertexCount, 3);
    EXPECT_EQ(target->faceCount, 1);
    EXPECT_FALSE(target->HasAnyFlag64(m3dFMT_FACES32 | m3dFMT_PACKED_NORMALS));
    m3dV p;
    ASSERT_TRUE(target->GetVertex(1, p));
    EXPECT_EQ(p.x, 5.0f);
    EXPECT_EQ(p.z, 7.0f);
    m3dV n;
    ASSERT_TRUE(target->GetNormal(2, n));
    EXPECT_EQ(n.z, 1.0f);
    m3dV2 uv;
    ASSERT_TRUE(target->GetStreamElem(0, 2, uv));
    EXPECT_EQ(uv.v, -2.0f);
    EXPECT_EQ(target->GetIntSetValue(0, 1), 0xFF000001u);
    float wide[4];
    ASSERT_TRUE(target->GetVec4(1, 2, wide));
    EXPECT_EQ(wide[0], 2.0f);
    // The accumulator has no second uv set, so reading one from the target must fail.
    EXPECT_FALSE(target->GetStreamElem(1, 0, uv));
    for (int32_t c = 0; c < 3; ++c)
        EXPECT_EQ(target->GetFaceVertexIndex(0, c), c);

    ASSERT_NE(target->GetParts(), nullptr);
    ASSERT_EQ(target->GetParts()->count, 1);
    const m3dGEOM_PART& written = *target->GetParts()->items[0];
    EXPECT_EQ(written.firstVertex, 0);
    EXPECT_EQ(written.vertexCount, 3);
    EXPECT_EQ(written.firstFace, 0);
    EXPECT_EQ(written.faceCount, 1);
    // The layers come from the material that the append recorded, so they match those of the
    // source part.
    EXPECT_EQ(written.layers.Compare(part.layers), 0);

    EXPECT_EQ(target->flags, m3dOBJ_SKIN);   // nothing borrows the new buffers
    // The target's own bit 0x1 is joined with the source's 0x10, not overwritten by it.
    EXPECT_EQ(target->flags64[0], 0x11u);
    EXPECT_EQ(target->flags64[1], 0x20u);
    int value = 0;
    EXPECT_TRUE(target->params.GetInt("from_source", value));
    EXPECT_EQ(value, 42);
}

TEST_F(GeomAccumTest, ExtractToObjectRefusesWhatSixteenBitsCannotHold)
{
    m3dOBJECT* target = Object(3, {0, 1, 2}, {});
    objGEOM_ACCUM big;
    // 65536 vertices, one more than a 16-bit count can hold. The refusal must come before the
    // target is changed, which its vertex count shows.
    big.positions.Resize(0x10000);
    EXPECT_FALSE(big.ExtractToObject(target));
    EXPECT_EQ(target->vertexCount, 3);

    objGEOM_ACCUM stray;
    stray.positions.Resize(2);
    // Names vertex 2 although only 0 and 1 exist.
    Face(stray, 0, 1, 2);
    EXPECT_FALSE(stray.ExtractToObject(target));

    m3dOBJECT* lender = Object(3, {0, 1, 2}, {});
    // A lending object's buffers may be in use elsewhere, so its geometry must not be replaced.
    lender->flags |= m3dOBJ_LENDS;
    // Filled by hand, with no source object and no material; neither is needed for an extraction
    // to succeed.
    objGEOM_ACCUM ok;
    ok.positions.Resize(3);
    Face(ok, 0, 1, 2);
    EXPECT_FALSE(ok.ExtractToObject(lender));
    EXPECT_EQ(lender->vertexCount, 3);
    // The accumulator that the lender refused is accepted here, so the refusal came from the
    // target's flag and not from the data.
    EXPECT_TRUE(ok.ExtractToObject(target));
    EXPECT_EQ(target->faceCount, 1);
}

TEST_F(GeomAccumTest, ClearKeepsCapacity)
{
    m3dOBJECT* o = Object(8, {0, 1, 2, 5, 6, 7}, {true, true, true});
    const m3dGEOM_PART& part = Part(o, 0, 8, 0, 2);
    objGEOM_ACCUM a;
    ASSERT_TRUE(a.AppendPart(o, part, 0));
    // Read while the accumulator is full, to compare with the storage after clearing.
    const int32_t positions = a.positions.Capacity();
    const int32_t indices = a.indices.Capacity();
    a.Clear();
    EXPECT_EQ(a.VertexCount(), 0);
    EXPECT_EQ(a.FaceCount(), 0);
    EXPECT_TRUE(a.normals.IsEmpty());
    EXPECT_EQ(a.positions.Capacity(), positions);
    EXPECT_EQ(a.indices.Capacity(), indices);
    // Appending the same part again needs no more room than before, so the positions must fit the
    // kept storage without growing it.
    ASSERT_TRUE(a.AppendPart(o, part, 0));
    EXPECT_EQ(a.positions.Capacity(), positions);
}

}   // namespace
