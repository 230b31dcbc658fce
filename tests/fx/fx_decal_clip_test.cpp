// Decal clipping and the 48-byte decal vertex.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "engine/fx/fx_decal_clip.h"
#include "engine/fx/scr_base.h"
#include "engine/obj/obj_scene.h"
#include "engine/video/vid_fvf_descr.h"
#include "tests/fx/fx_decal_fixture.h"
#include "tests/fx/fx_lit_surface.h"

namespace {

// Keeps the builder's returned counts next to the batch it filled, so a test can compare the two.
// The batch lives in here and is handed back by value, after the job that pointed at it is gone.
struct Built {
    DecalBuildResult result;
    DecalBatch batch;
};

// One decal of size 1 at the origin on the mesh, atlas rectangle
// (0.25, 0.5) + (0.5, 0.25).
Built Build(m3dOBJECT& mesh, const scrBASE* type = nullptr, m3dV centre = {0.0f, 0.0f, 0.0f}, float size = 1.0f)
{
    Built out;
    // The job takes faces as a list of indices, and the piece says how many entries belong to it.
    // Listing every face leaves the whole mesh to the clipper, with no collection or filtering
    // before it.
    std::vector<int32_t> faces;
    for (int32_t f = 0; f < mesh.faceCount; ++f)
        faces.push_back(f);
    DecalPiece piece;
    piece.object = &mesh;
    piece.layers = &mesh.GetParts()->items[0]->layers;
    piece.faceCount = mesh.faceCount;
    DecalClipJob job;
    job.piece = &piece;
    job.faces = &faces;
    job.size = size;
    job.centre = centre;
    job.posU = 0.25f;
    job.posV = 0.5f;
    job.sizeU = 0.5f;
    job.sizeV = 0.25f;
    job.batch = &out.batch;
    job.type = type;
    out.result = BuildDecalGeometry(job);
    // The counts can equal the batch sizes only because the batch starts empty. These are EXPECT
    // checks since gtest's ASSERT macros need a function returning void; every test that goes
    // through this helper gets them, the degenerate ones included.
    EXPECT_EQ(out.result.vertices, int32_t(out.batch.vertices.size()));
    EXPECT_EQ(out.result.indices, int32_t(out.batch.indices.size()));
    for (uint16_t index : out.batch.indices)
        EXPECT_LT(index, out.batch.vertices.size());
    return out;
}

// A stored 32767 reads back as 2.0, so one step is about 0.00006. That is far below the 1e-3 the
// tests allow, and packing cannot fail them by itself.
float AtlasU(const DecalVertex& v) { return v.atlasUV[0] / 32767.0f * 2.0f; }
float AtlasV(const DecalVertex& v) { return v.atlasUV[1] / 32767.0f * 2.0f; }

TEST(DecalVertexLayout, TheVertexFormatLaysOutTheStructsOffsets)
{
    vidFVF_DESCR descr;
    descr.Build(vidDECAL_VERTEX_FORMAT, 0, vidDECAL_VERTEX_FORMAT, 0);
    EXPECT_EQ(descr.Refusal(), nullptr);
    EXPECT_EQ(descr.vertexSize, sizeof(DecalVertex));
    // Pairs each element number of the format with the struct member that must sit there. Moving a
    // member without changing the format, or the reverse, breaks the offset check of that row.
    const struct {
        int element;
        size_t offset;
    } elements[] = {{0, offsetof(DecalVertex, position)}, {3, offsetof(DecalVertex, normal)},
                    {4, offsetof(DecalVertex, tangent)},  {8, offsetof(DecalVertex, colour)},
                    {9, offsetof(DecalVertex, light)},    {11, offsetof(DecalVertex, surfaceUV)},
                    {12, offsetof(DecalVertex, atlasUV)}, {13, offsetof(DecalVertex, parallax)},
                    {14, offsetof(DecalVertex, detail)}};
    for (const auto& e : elements) {
        EXPECT_TRUE(descr.HasElement(e.element)) << e.element;
        EXPECT_EQ(descr.elements[e.element].offset, e.offset) << e.element;
        // The literal 48 pins the size on its own: if the struct and the format grew together, the
        // comparison with sizeof would still hold and only this would fail.
        EXPECT_EQ(descr.elements[e.element].stride, 48) << e.element;
    }
}

TEST(DecalClip, TrianglesAreCutByTheBoxIntoFans)
{
    scrBASE cloned;
    cloned.cloneOffset = 0.01f;
    // The box of a size 1 decal reaches x = 1, so the corner at x = 2 is cut off. Its two edges
    // are cut halfway, at (1, 0, -0.25) and (1, 0, 0.25), which leaves a four-sided polygon: 4
    // vertices, and a fan of 2 triangles with 6 indices. A second side doubles both counts and a
    // clone doubles them again, hence 16 and 24.
    const m3dV a{0.0f, 0.0f, -0.5f}, far{2.0f, 0.0f, 0.0f}, c{0.0f, 0.0f, 0.5f};
    const struct {
        const char* what;
        DecalTriangle triangle;
        bool twoSided;
        const scrBASE* type;
        int32_t vertices, indices;
    } cases[] = {
        {"inside", {m3dV{-0.5f, 0.0f, -0.5f}, m3dV{0.0f, 0.0f, 0.5f}, m3dV{0.5f, 0.0f, -0.5f}}, false, nullptr, 3, 3},
        {"outside +x", {m3dV{2.0f, 0.0f, 0.0f}, m3dV{3.0f, 0.0f, 0.0f}, m3dV{2.0f, 0.0f, 1.0f}}, false, nullptr, 0, 0},
        {"cut by +x", {a, far, c}, false, nullptr, 4, 6},
        {"cut, two-sided", {a, far, c}, true, nullptr, 8, 12},
        {"cut, two-sided, cloned", {a, far, c}, true, &cloned, 16, 24},
        {"cut, cloned", {a, far, c}, false, &cloned, 8, 12},
    };
    for (const auto& t : cases) {
        // The mesh is made anew for each row because the two-sided flag is set on the mesh itself
        // and would otherwise carry over into the next row.
        auto mesh = DecalMesh({t.triangle});
        if (t.twoSided)
            mesh->flags |= fxDECAL_TWO_SIDED;
        const Built built = Build(*mesh, t.type);
        EXPECT_EQ(built.result.vertices, t.vertices) << t.what;
        EXPECT_EQ(built.result.indices, t.indices) << t.what;
        for (const DecalVertex& v : built.batch.vertices)
            EXPECT_LE(v.position[0], 1.0f + 1e-5f) << t.what << ": nothing past the box";
    }
}

TEST(DecalClip, TheBackSideIsReversedAndTheCloneMovedAlongTheSurface)
{
    scrBASE cloned;
    cloned.cloneOffset = 0.25f;
    auto mesh = DecalMesh({{m3dV{-0.5f, 0.0f, -0.5f}, m3dV{0.0f, 0.0f, 0.5f}, m3dV{0.5f, 0.0f, -0.5f}}});
    mesh->flags |= fxDECAL_TWO_SIDED;
    DecalBatch batch;
    std::vector<int32_t> faces{0};
    // The job is filled by hand here because the helper does not set a surface direction, which
    // this test needs as the direction the clone moves in.
    DecalPiece piece{mesh.get(), &mesh->GetParts()->items[0]->layers, 0, 1, 0};
    DecalClipJob job;
    job.piece = &piece;
    job.faces = &faces;
    job.size = 1.0f;
    job.surfaceDirection = {0.0f, 1.0f, 0.0f};
    job.batch = &batch;
    job.type = &cloned;
    // 3 corners x 2 sides x 2 copies = 12. The order is front 0-2, back 3-5, then the clone's
    // 6-11, and the fixed indices below rely on it; the ASSERT keeps them from reading past the
    // batch.
    ASSERT_EQ(BuildDecalGeometry(job).vertices, 12);
    // Front fan (0, 1, 2), back fan reversed over the copies (3, 5, 4).
    EXPECT_EQ(batch.indices[3], 3);
    EXPECT_EQ(batch.indices[4], 5);
    EXPECT_EQ(batch.indices[5], 4);
    // Normals are stored packed, so the unpacked pair is only nearly opposite; -0.99 leaves room
    // for that.
    const m3dV front = fxUnpackDecalDirection(batch.vertices[0].normal);
    const m3dV back = fxUnpackDecalDirection(batch.vertices[3].normal);
    EXPECT_LT(m3dV::Dot(front, back), -0.99f);
    // Vertex 6 + i is the clone of vertex i. Both sides must rise by +0.25 in y: the back copies
    // follow the surface direction too, not their own reversed normals.
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(batch.vertices[size_t(6 + i)].position[1] - batch.vertices[size_t(i)].position[1], 0.25f, 1e-6f);
}

TEST(DecalClip, AtlasCoordinatesSpanTheRectangleOverTheDecalSize)
{
    // Without stored tangents a face in the xz plane takes +x as tangent.
    auto mesh = DecalMesh({{m3dV{0.0f, 0.0f, 0.0f}, m3dV{1.0f, 0.0f, 0.0f}, m3dV{0.0f, 0.0f, 0.5f}}});
    const Built built = Build(*mesh);
    ASSERT_EQ(built.result.vertices, 3);
    // The first corner lies on the decal's centre, so it takes the middle of the atlas rectangle:
    // u = 0.25 + 0.25 = 0.5 and v = 0.5 + 0.125 = 0.625.
    const DecalVertex& centre = built.batch.vertices[0];
    EXPECT_NEAR(AtlasU(centre), 0.25f + 0.5f / 2, 1e-3f);
    EXPECT_NEAR(AtlasV(centre), 0.5f + 0.25f / 2, 1e-3f);
    // One full size along the tangent is the rectangle's far edge, u = 0.75. Offsets from -1 to 1
    // thus cover the whole width. The corner lies exactly on the box's plane and is kept without
    // an extra vertex.
    const DecalVertex& alongTangent = built.batch.vertices[1];
    EXPECT_NEAR(AtlasU(alongTangent), 0.25f + 0.5f, 1e-3f);
    // Defaults: white, row 255, blend 0, the light along the normal.
    EXPECT_EQ(centre.colour, 0xFFFFFFFFu);
    EXPECT_EQ(centre.row, 255);
    EXPECT_EQ(centre.blend, 0);
    EXPECT_EQ(centre.zero, 0);
    // L.N = 1 from normalised vectors: the square-root estimate may leave
    // it a step short of 255.
    EXPECT_GE(centre.light & 0xFFu, 254u) << "L.N = 1";
    EXPECT_EQ(centre.light >> 24, 0u) << "intensity 0";
}

TEST(DecalClip, TheStoredTangentTurnedByTheRotationOrientsTheAtlas)
{
    // Tangents along +z in wide set 0, which the base layer names.
    auto mesh = DecalMesh({{m3dV{0.0f, 0.0f, 0.0f}, m3dV{1.0f, 0.0f, 0.0f}, m3dV{0.0f, 0.0f, 0.5f}}});
    mesh->GetParts()->items[0]->layers[0].setC0 = 0;
    ASSERT_TRUE(mesh->ResizeVec4Set(0, 3));
    const float alongZ[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(mesh->SetVec4(0, i, alongZ));
    // With the tangent along z, the corner (1, 0, 0) has no extent along it and gets the middle,
    // 0.5; (0, 0, 0.5) is at half the size, so u = 0.25 + 0.5 * 0.75 = 0.625. After a quarter turn
    // the two swap roles and the second corner gets 0.5. The -1 is a marker, not a coordinate.
    const struct {
        float rotation;
        float u1, u2;   // atlas u of the corners (1, 0, 0) and (0, 0, 0.5)
    } cases[] = {{0.0f, 0.5f, 0.625f}, {90.0f, -1.0f, 0.5f}};
    for (const auto& c : cases) {
        std::vector<int32_t> faces{0};
        DecalPiece piece{mesh.get(), &mesh->GetParts()->items[0]->layers, 0, 1, 0};
        DecalBatch batch;
        DecalClipJob job;
        job.piece = &piece;
        job.faces = &faces;
        job.size = 1.0f;
        job.rotation = c.rotation;
        job.posU = 0.25f;
        job.sizeU = 0.5f;
        job.batch = &batch;
        ASSERT_EQ(BuildDecalGeometry(job).vertices, 3);
        // A negative u1 means that either edge, 0.25 or 0.75, is accepted, so the test does not
        // fix which way the rotation turns.
        if (c.u1 >= 0.0f)
            EXPECT_NEAR(AtlasU(batch.vertices[1]), c.u1, 1e-3f) << c.rotation;
        else   // turned a quarter: the corner along x lies at one side's edge
            EXPECT_NEAR(std::fabs(AtlasU(batch.vertices[1]) - 0.5f), 0.25f, 1e-3f) << c.rotation;
        EXPECT_NEAR(AtlasU(batch.vertices[2]), c.u2, 1e-3f) << c.rotation;
    }
}

TEST(DecalClip, AScaledObjectTakesADecalOfItsWorldSize)
{
    // Scaled by 2: the decal of size 1 spans half a unit of the object's own.
    auto mesh = DecalMesh({{m3dV{0.0f, 0.0f, -0.25f}, m3dV{0.75f, 0.0f, 0.0f}, m3dV{0.0f, 0.0f, 0.25f}}});
    m3dMATR world;
    world.SetScaling(2.0f, 2.0f, 2.0f);
    std::vector<int32_t> faces{0};
    DecalPiece piece{mesh.get(), &mesh->GetParts()->items[0]->layers, 0, 1, 0};
    DecalBatch batch;
    DecalClipJob job;
    job.piece = &piece;
    job.faces = &faces;
    job.size = 1.0f;
    // The corners stay in the object's units while size is in world units. The matrix and the
    // scaled flag are set together so that the box shrinks to 0.5 in the object's space.
    job.placement = world;
    job.scaled = true;
    job.posU = 0.25f;
    job.sizeU = 0.5f;
    job.batch = &batch;
    const DecalBuildResult result = BuildDecalGeometry(job);
    EXPECT_EQ(result.vertices, 4) << "cut at x = 0.5 of the object, 1 in the world";
    float largest = 0.0f;
    // A largest x of 1 rather than 0.5 shows that the vertices come out placed in the world. The
    // cut ones sit right on the rectangle's edge at u = 0.75, hence the small tolerance.
    for (const DecalVertex& v : batch.vertices) {
        largest = std::max(largest, v.position[0]);
        EXPECT_LE(AtlasU(v), 0.25f + 0.5f + 1e-3f);
    }
    EXPECT_NEAR(largest, 1.0f, 1e-5f) << "placed in the world";
}

TEST(DecalClip, ASampledColourEncodesByItsLargestComponent)
{
    // Each channel is divided by the largest, 2, and rounded down: 1 gives 255, 0.5 gives 127 and
    // 0.25 gives 63. The brightness lost that way survives only in alpha, which drops to 180,
    // about 255 times the square root of one half.
    const uint32_t word = fxEncodeDecalColour(2.0f, 1.0f, 0.5f);
    EXPECT_EQ(word >> 16 & 0xFF, 255u);
    EXPECT_EQ(word >> 8 & 0xFF, 127u);
    EXPECT_EQ(word & 0xFF, 63u);
    EXPECT_EQ(word >> 24, 180u);
    // Dim colours are measured against 0.5: alpha stays 255.
    EXPECT_EQ(fxEncodeDecalColour(0.25f, 0.25f, 0.25f), 0xFF7F7F7Fu);
}

TEST(DecalClip, DegenerateInputAddsNothing)
{
    const DecalTriangle good{m3dV{-0.5f, 0.0f, -0.5f}, m3dV{0.0f, 0.0f, 0.5f}, m3dV{0.5f, 0.0f, -0.5f}};
    // Every ordered comparison with NaN is false, so a plain "size <= 0" test lets it through. The
    // rows below require it to be turned away in the centre, the size and the corners alike.
    const float nan = std::nanf("");
    {
        // One triangle has three corners on a line, the other has three equal corners. All of them
        // lie inside the box, so it is the missing area and not the clipping that must drop them.
        auto flat = DecalMesh({{m3dV{0.0f, 0.0f, 0.0f}, m3dV{0.5f, 0.0f, 0.0f}, m3dV{1.0f, 0.0f, 0.0f}},
                               {m3dV{0.2f, 0.0f, 0.2f}, m3dV{0.2f, 0.0f, 0.2f}, m3dV{0.2f, 0.0f, 0.2f}}});
        EXPECT_EQ(Build(*flat).result.vertices, 0) << "zero-area triangles";
    }
    {
        // These are the corners of the "inside" case above, which yields 3 vertices, so an empty
        // result here can only come from the bad centre or size.
        auto mesh = DecalMesh({good});
        EXPECT_EQ(Build(*mesh, nullptr, {nan, 0.0f, 0.0f}).result.vertices, 0) << "a NaN centre";
        EXPECT_EQ(Build(*mesh, nullptr, {0.0f, 0.0f, 0.0f}, 0.0f).result.vertices, 0) << "size 0";
        EXPECT_EQ(Build(*mesh, nullptr, {0.0f, 0.0f, 0.0f}, nan).result.vertices, 0) << "size NaN";
    }
    {
        auto nanCorner = DecalMesh({{m3dV{nan, 0.0f, 0.0f}, m3dV{0.0f, 0.0f, 0.5f}, m3dV{0.5f, 0.0f, -0.5f}}});
        EXPECT_EQ(Build(*nanCorner).result.vertices, 0) << "a NaN corner";
    }
    {
        // Zero vertex normals fall back on the face's.
        auto mesh = DecalMesh({good});
        mesh->ResizeNormals(3);
        for (int i = 0; i < 3; ++i)
            mesh->SetNormal(i, m3dV{0.0f, 0.0f, 0.0f});
        const Built built = Build(*mesh);
        ASSERT_EQ(built.result.vertices, 3);
        // The face lies in the xz plane, so its normal is +y or -y depending on the winding; the
        // absolute value accepts both.
        const m3dV n = fxUnpackDecalDirection(built.batch.vertices[0].normal);
        EXPECT_NEAR(std::fabs(n.y), 1.0f, 0.01f);
    }
}

TEST(DecalClip, APolygonNeverOutgrowsItsCapacity)
{
    // A triangle far larger than the box is cut by all six planes.
    auto mesh = DecalMesh({{m3dV{-50.0f, -0.3f, -40.0f}, m3dV{60.0f, 0.4f, -30.0f}, m3dV{0.0f, 0.1f, 70.0f}}});
    const Built built = Build(*mesh);
    EXPECT_GE(built.result.vertices, 4);
    // Cutting a convex polygon by a plane adds at most one corner, so a triangle cut by six planes
    // ends with 9 at most. The clipper works in a fixed array, which this bound protects.
    EXPECT_LE(built.result.vertices, fxDECAL_POLY_CAPACITY);

    m3dV points[fxDECAL_POLY_CAPACITY] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    int32_t count = 3;
    // The plane is given by a point and a normal, and the side the normal points to is kept. At x
    // = -1 all three corners are in front and the polygon is untouched; at x = 2 all are behind,
    // the result is 1 and the count drops to 0. The second call reuses the three corners the first
    // one left alone.
    EXPECT_EQ(fxClipDecalPolygon(points, count, {-1, 0, 0}, {1, 0, 0}), -1) << "nothing cut";
    EXPECT_EQ(count, 3);
    EXPECT_EQ(fxClipDecalPolygon(points, count, {2, 0, 0}, {1, 0, 0}), 1) << "all behind";
    EXPECT_EQ(count, 0);
}

}   // namespace

namespace {

// A corner a hair outside the plane: the cut next to it is the polygon's
// edge point and stays, so a thin but real piece is kept (the floor's
// diagonal through the decal's corner lost every such triangle).
TEST(DecalClip, ACornerJustOutsideThePlaneKeepsTheCutBesideIt)
{
    // Floats just above 1 are about 1.2e-7 apart, so 1 + hair rounds to the very next float after
    // 1: the smallest amount by which a corner can be outside.
    const float hair = 1e-7f;
    const struct {
        m3dV corners[3];
        int32_t kept;
    } cases[] = {
        // The last corner just outside: in, in, and the two cuts beside it.
        {{{0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {1.0f + hair, 1.0f, 0.0f}}, 4},
        // The first corner just outside.
        {{{1.0f + hair, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f}}, 4},
        // Every corner inside or on the plane: nothing cut.
        {{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f}}, 3},
    };
    for (const auto& c : cases) {
        m3dV points[fxDECAL_POLY_CAPACITY] = {c.corners[0], c.corners[1], c.corners[2]};
        int32_t count = 3;
        // The plane stands at x = 1 and keeps the smaller x. A result of 1 would mean the whole
        // polygon was dropped; -1 is still allowed, since the last row cuts nothing. The two cuts
        // beside the outside corner nearly coincide, and merging them would leave 3 corners
        // instead of 4.
        EXPECT_NE(fxClipDecalPolygon(points, count, {1.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}), 1);
        EXPECT_EQ(count, c.kept);
        for (int32_t i = 0; i < count; ++i)
            EXPECT_LE(points[i].x, 1.0f + hair);
    }
}

TEST(DecalClip, TheColourComesFromTheLightmapUnderEachVertex)
{
    objSCENE scene;
    objSetScene(&scene);
    fxLIT_FLOOR lit(0xFF808080u, 0x408080FFu);
    fxLIT_FLOOR plain(0xFF808080u, 0x408080FFu, false);
    scrBASE fromLight;
    fromLight.isApplyColorFromLM = 1;
    scrBASE ownColour;
    ownColour.isApplyColorFromLM = 0;
    const uint32_t grey = fxEncodeDecalColour(fxLIT_FLOOR_GREY, fxLIT_FLOOR_GREY, fxLIT_FLOOR_GREY);
    // Differs from both white and the encoded grey, so the colour found on a vertex tells which of
    // the three sources it came from.
    const uint32_t sampled = 0xFF112233u;
    const struct {
        const char* what;
        fxLIT_FLOOR* floor;
        const scrBASE* type;
        bool named;
        uint32_t colour;
    } cases[] = {
        {"the lightmap under the vertex wins over the job's sample", &lit, &fromLight, true, grey},
        {"the object not named: the job's sample", &lit, &fromLight, false, sampled},
        {"no lightmap on the material: the job's sample", &plain, &fromLight, true, sampled},
        {"a type with its own colour stays white", &lit, &ownColour, true, 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        // The scene is shared by all rows, so it is emptied first and holds only the floor under
        // test.
        scene.staticObjects.Clear();
        scene.staticObjects.Push(&c.floor->node);
        std::vector<int32_t> faces = {0};
        DecalPiece piece;
        piece.object = &c.floor->node;
        piece.layers = &c.floor->node.GetParts()->items[0]->layers;
        piece.faceCount = 1;
        DecalBatch batch;
        DecalClipJob job;
        job.piece = &piece;
        job.faces = &faces;
        job.size = 1.0f;
        job.centre = {-1.0f, 0.0f, -1.0f};
        job.batch = &batch;
        job.type = c.type;
        job.light.present = true;
        job.light.colour = sampled;
        // Without this the hit stays as constructed and names no object, so the builder has only
        // the job's sampled light to fall back on.
        if (c.named)
            job.lightmapHit.Set(nullptr, 0, 0.0f, job.centre, 0, cdtHIT | cdtKIND_FACE);
        // Also makes sure the colour loop has vertices to look at, as it would pass on an empty
        // batch.
        ASSERT_GT(BuildDecalGeometry(job).vertices, 2) << c.what;
        for (const DecalVertex& v : batch.vertices)
            EXPECT_TRUE(fxColourWordsNear(v.colour, c.colour)) << c.what << std::hex << " " << v.colour;
        if (c.colour == grey) {
            // Intensity: the brightest channel over maxIntensity 2.5.
            EXPECT_NEAR(float(batch.vertices[0].light >> 24), fxLIT_FLOOR_GREY / 2.5f * 255.0f, 1.5f);
        }
    }
    // The scene is a local of this test, so the global pointer to it is cleared before it goes out
    // of scope.
    objSetScene(nullptr);
}

}   // namespace
