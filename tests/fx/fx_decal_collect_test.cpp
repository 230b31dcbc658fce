// Decal geometry collection on small meshes: a wall, a strip of small
// faces, a thin box; the facing, connection and animated-surface rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/fx/fx_decal_collect.h"
#include "engine/obj/obj_instance.h"
#include "tests/fx/fx_decal_fixture.h"

namespace {

// A wall in the plane z = 0 of n x n quads of side 0.2 around the origin.
std::unique_ptr<m3dOBJECT> Wall(int n)
{
    std::vector<DecalTriangle> triangles;
    // Centres the wall on the origin: with n = 4 it starts at -0.4 and ends at 0.4. Each quad adds
    // two triangles, so that wall has 32 faces.
    const float side = 0.2f, start = -side * float(n) / 2;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const float x = start + side * float(i), y = start + side * float(j);
            DecalQuad(triangles, {x, y, 0.0f}, {x + side, y, 0.0f}, {x + side, y + side, 0.0f}, {x, y + side, 0.0f});
        }
    return DecalMesh(triangles);
}

// Leaves the hit object and hit face as constructed. A test that cares where the flood fill starts
// has to set them afterwards.
DecalProjectionContext Context(uint32_t flags, const m3dV& centre, float radius, const m3dV& direction)
{
    DecalProjectionContext context;
    context.flags = flags;
    context.centre = centre;
    context.radius = radius;
    context.surfaceDirection = direction;
    context.typeId = dsSTRID("bullet_hole");
    return context;
}

constexpr uint32_t kAllFilters = fxDECAL_FILTER_MATERIAL | fxDECAL_FILTER_DISCONTINUITY | fxDECAL_FILTER_NORMAL;

// Adds up the pieces rather than taking the size of the face list, so it also checks that the
// filter keeps the pieces' counts up to date. Only static pieces are counted.
int32_t CountFaces(const DecalProjectionContext& context)
{
    int32_t total = 0;
    for (const DecalPiece& piece : context.staticPieces)
        total += piece.faceCount;
    return total;
}

TEST(DecalCollect, AWallKeepsTheFacesFacingTheDecalAndDropsTheOthers)
{
    auto wall = Wall(4);
    // The normal is read from the mesh, so the test holds for either winding; the sign then turns
    // the decal towards the wall or away from it.
    const m3dV facing = DecalFaceNormal(*wall, 0);
    for (const float sign : {1.0f, -1.0f}) {
        DecalProjectionContext context = Context(kAllFilters, {0.0f, 0.0f, 0.0f}, 0.3f, facing * sign);
        fxCollectDecalObject(context, wall.get(), true);
        // Taken before the filter runs, so the facing case can require that not one collected face
        // is lost. The wall reaches 0.4 each way, beyond the radius of 0.3, so part of it must
        // already be missing here.
        const int32_t collected = CountFaces(context);
        EXPECT_GT(collected, 0);
        EXPECT_LT(collected, wall->faceCount) << "only the faces within the radius";
        fxFilterDecalFaces(context, true);
        if (sign > 0) {
            EXPECT_EQ(CountFaces(context), collected);
            EXPECT_EQ(context.facesKept, collected);
            EXPECT_FALSE(IsPoorFit(context));
        } else {
            // When all faces go, the piece itself has to go too; an empty one must not stay in the
            // list.
            EXPECT_EQ(CountFaces(context), 0) << "every face turned away";
            EXPECT_TRUE(context.staticPieces.empty());
            EXPECT_TRUE(IsPoorFit(context));
        }
    }
}

TEST(DecalCollect, AnObjectWhoseBoundsMissTheSphereIsPassedOver)
{
    auto wall = Wall(4);
    wall->ComputeLocalBox(nullptr);
    const m3dV facing = DecalFaceNormal(*wall, 0);
    // The wall has no depth, so a sphere of radius 0.3 reaches it from z = 0.2 but not from z =
    // 0.4. The last centre is in the wall's plane but far past its edge at x = 0.4.
    for (const auto& [centre, found] :
         {std::pair{m3dV{0.0f, 0.0f, 0.2f}, true}, std::pair{m3dV{0.0f, 0.0f, 0.4f}, false},
          std::pair{m3dV{5.0f, 0.0f, 0.0f}, false}}) {
        DecalProjectionContext context = Context(kAllFilters, centre, 0.3f, facing);
        fxCollectDecalObject(context, wall.get(), true);
        EXPECT_EQ(!context.staticPieces.empty(), found) << centre.x << " " << centre.z;
    }
}

TEST(DecalCollect, TheFloodFillStopsAt150Faces)
{
    // A strip of small quads along x, all inside the sphere (the last
    // quad's second triangle left out for an odd count).
    for (const int count : {150, 151}) {
        std::vector<DecalTriangle> triangles;
        // Quads come in twos: 150 faces take 75 quads, while 151 take 76 and the resize drops the
        // surplus triangle. The longer strip ends at x = 0.36, still inside the radius of 0.5.
        for (int i = 0; triangles.size() < size_t(count); ++i) {
            const float x = -0.4f + 0.01f * float(i);
            DecalQuad(triangles, {x, 0.0f, 0.0f}, {x + 0.01f, 0.0f, 0.0f}, {x + 0.01f, 0.01f, 0.0f}, {x, 0.01f, 0.0f});
        }
        triangles.resize(size_t(count));
        auto mesh = DecalMesh(triangles);
        const m3dV facing = DecalFaceNormal(*mesh, 0);
        for (const uint32_t flags : {kAllFilters, uint32_t(fxDECAL_FILTER_MATERIAL)}) {
            DecalProjectionContext context = Context(flags, {0.0f, 0.0f, 0.0f}, 0.5f, facing);
            fxCollectDecalObject(context, mesh.get(), true);
            // All faces must be collected first, so that a zero further down is the filter's doing
            // and not the sphere's.
            ASSERT_EQ(CountFaces(context), count);
            fxFilterDecalFaces(context, true);
            const bool discontinuity = flags & fxDECAL_FILTER_DISCONTINUITY;
            // The limit is inclusive: 150 faces are still followed, while 151 lose every face
            // rather than being trimmed to 150. Without the discontinuity filter there is no flood
            // fill, and the same 151 all stay.
            if (count > fxDECAL_FLOOD_LIMIT && discontinuity)
                EXPECT_EQ(CountFaces(context), 0) << "too many faces to follow";
            else
                EXPECT_EQ(CountFaces(context), count) << count << (discontinuity ? " with" : " without");
        }
    }
}

TEST(DecalCollect, TheNormalFilterKeepsFacesWithin85DegreesOfTheDirection)
{
    // One face in the plane z = 0; the hit point 60 degrees off its normal.
    auto face = DecalMesh({{m3dV{-0.1f, -0.1f, 0.0f}, m3dV{0.1f, -0.1f, 0.0f}, m3dV{0.0f, 0.1f, 0.0f}}});
    const m3dV n = DecalFaceNormal(*face, 0);
    const m3dV side{1.0f, 0.0f, 0.0f};
    const float deg = 3.14159265f / 180.0f;
    // The point is 0.1 above the face and about 0.17 to the side, on the front and within the
    // radius, so only the direction decides: 80 degrees is under the limit of 85 and 88 is over
    // it.
    const m3dV hit = (side * std::sin(60 * deg) + n * std::cos(60 * deg)) * 0.2f;
    const struct {
        float directionDegrees;
        bool stays;
    } cases[] = {{80.0f, true}, {88.0f, false}};
    for (const auto& c : cases) {
        const m3dV direction = side * std::sin(c.directionDegrees * deg) + n * std::cos(c.directionDegrees * deg);
        DecalProjectionContext context = Context(fxDECAL_FILTER_NORMAL, hit, 0.5f, direction);
        fxCollectDecalObject(context, face.get(), true);
        ASSERT_EQ(CountFaces(context), 1);
        fxFilterDecalFaces(context, true);
        EXPECT_EQ(CountFaces(context) == 1, c.stays) << c.directionDegrees;
    }
}

TEST(DecalCollect, TheBackOfAThinWallIsDropped)
{
    // A box 1 x 1 x 0.1 with its faces outward; the hit on the front (z+).
    const float h = 0.05f;
    const m3dV p[8] = {{-0.5f, -0.5f, h},  {0.5f, -0.5f, h},  {0.5f, 0.5f, h},  {-0.5f, 0.5f, h},
                       {-0.5f, -0.5f, -h}, {0.5f, -0.5f, -h}, {0.5f, 0.5f, -h}, {-0.5f, 0.5f, -h}};
    // The order of the quads fixes the face numbers used below: 0 and 1 are the front, 2 and 3 the
    // back, 4 to 11 the sides.
    std::vector<DecalTriangle> triangles;
    DecalQuad(triangles, p[0], p[1], p[2], p[3]);   // front
    DecalQuad(triangles, p[5], p[4], p[7], p[6]);   // back
    DecalQuad(triangles, p[1], p[5], p[6], p[2]);   // sides
    DecalQuad(triangles, p[4], p[0], p[3], p[7]);
    DecalQuad(triangles, p[3], p[2], p[6], p[7]);
    DecalQuad(triangles, p[4], p[5], p[1], p[0]);
    auto box = DecalMesh(triangles);
    const m3dV front = DecalFaceNormal(*box, 0);
    ASSERT_LT(m3dV::Dot(front, DecalFaceNormal(*box, 2)), -0.99f) << "front and back face apart";
    // The back is only 0.1 behind the hit, well inside the radius of 0.6, and joined to the front
    // through the side quads. The second run has the normal filter alone, so facing must be enough
    // to drop it.
    for (const uint32_t flags : {kAllFilters, uint32_t(fxDECAL_FILTER_NORMAL)}) {
        DecalProjectionContext context = Context(flags, {0.0f, 0.0f, h}, 0.6f, front);
        context.hit.face = 0;
        fxCollectDecalObject(context, box.get(), true);
        fxFilterDecalFaces(context, true);
        bool hasFront = false, hasBack = false;
        for (const int32_t f : context.staticFaces) {
            hasFront |= f == 0 || f == 1;
            hasBack |= f == 2 || f == 3;
        }
        EXPECT_TRUE(hasFront) << flags;
        EXPECT_FALSE(hasBack) << flags;
    }
}

TEST(DecalCollect, TheFloodFillStartsAtTheHitFace)
{
    // Two quads of one object that do not touch, the hit point between them.
    std::vector<DecalTriangle> triangles;
    // The left quad is faces 0 and 1, ending at x = -0.1; the right one is faces 2 and 3, starting
    // at x = 0.12. They share no corner, so a fill started in one cannot reach the other.
    DecalQuad(triangles, {-0.5f, -0.2f, 0.0f}, {-0.1f, -0.2f, 0.0f}, {-0.1f, 0.2f, 0.0f}, {-0.5f, 0.2f, 0.0f});
    DecalQuad(triangles, {0.12f, -0.2f, 0.0f}, {0.5f, -0.2f, 0.0f}, {0.5f, 0.2f, 0.0f}, {0.12f, 0.2f, 0.0f});
    auto mesh = DecalMesh(triangles);
    // In the last row the hit face is 2 but no hit object is given. The number means nothing
    // without its object, so the fill must start at face 0 instead.
    const struct {
        m3dOBJECT* hitObject;
        int32_t hitFace;
        int32_t first;
    } cases[] = {{mesh.get(), 2, 2}, {mesh.get(), 0, 0}, {nullptr, 2, 0}};
    for (const auto& c : cases) {
        DecalProjectionContext context = Context(kAllFilters, {0.0f, 0.0f, 0.0f}, 0.6f, DecalFaceNormal(*mesh, 0));
        context.hitObject = c.hitObject;
        context.hit.face = c.hitFace;
        fxCollectDecalObject(context, mesh.get(), true);
        ASSERT_EQ(CountFaces(context), 4);
        fxFilterDecalFaces(context, true);
        // Without the hit object the face nearest to the point (the left
        // quad, 0.1 away) seeds the fill.
        ASSERT_EQ(context.staticFaces.size(), 2u) << c.hitFace;
        // The seed comes first in the filtered list, which makes the start of the fill visible.
        // Losing the other two of the four faces does not yet count as a poor fit.
        EXPECT_EQ(context.staticFaces[0], c.first) << c.hitFace;
        EXPECT_EQ(context.facesConnected, 2);
        EXPECT_FALSE(IsPoorFit(context));
    }
}

TEST(DecalCollect, ABlendedSurfaceMarksItsPiecesForTheNormalMap)
{
    for (const bool blended : {false, true}) {
        auto wall = Wall(2);
        vidMTL_LAYERS& layers = wall->GetParts()->items[0]->layers;
        // The plain wall is the control: the piece must carry the flag only after the lightmap and
        // the second base layer are added to its material.
        if (blended) {
            layers.AddNew(vidMTL_LM, nullptr, -1, nullptr, -1);
            layers.AddNew(vidMTL_BASE_LAYER, nullptr, -1, nullptr, -1);
        }
        DecalProjectionContext context = Context(kAllFilters, {0.0f, 0.0f, 0.0f}, 0.3f, DecalFaceNormal(*wall, 0));
        fxCollectDecalObject(context, wall.get(), true);
        fxFilterDecalFaces(context, true);
        ASSERT_FALSE(context.staticPieces.empty());
        EXPECT_EQ((context.staticPieces[0].flags & fxDECAL_PIECE_NORMAL_MAP) != 0, blended);
    }
}

TEST(DecalCollect, AnAnimatedSurfaceOfAnInstanceTakesNoDecal)
{
    objINSTANCE instance;
    for (const char* properties :
         {"", "anim_frame_base_texture\nspeed\n2\n\n", "anim_uv_rotate_base_texture\nangle\n1\n\n"}) {
        auto wall = Wall(2);
        wall->properties = properties;
        wall->instance = &instance;
        DecalProjectionContext context =
            Context(fxDECAL_FILTER_NORMAL, {0.0f, 0.0f, 0.0f}, 0.3f, DecalFaceNormal(*wall, 0));
        // Passing false sends the faces to the dynamic lists, which is why the check below looks
        // at dynamicPieces, unlike the other tests here.
        fxCollectDecalObject(context, wall.get(), false);
        EXPECT_EQ(context.dynamicPieces.empty(), *properties != '\0') << properties;
        // The instance is a local shared by all passes and not owned by the wall, so it is
        // detached before the wall is destroyed at the end of the pass.
        wall->instance = nullptr;
    }
    EXPECT_TRUE(fxDecalAnimatedProperty("anim_object_transparency_blink"));
    EXPECT_FALSE(fxDecalAnimatedProperty("game_material"));
}

TEST(DecalCollect, AFillWithoutAWorldOrWithBadInputCollectsNothing)
{
    const float nan = std::nanf("");
    cdtRESULT hit;
    // Everything but the point describes a valid face hit, so the NaN is the only thing wrong with
    // it. The second call repairs the point and passes a radius of 0 instead.
    hit.Set(nullptr, 0, 0.0f, m3dV{nan, 0.0f, 0.0f}, 0, cdtHIT | cdtKIND_FACE);
    DecalProjectionContext context;
    FillProjectionContext(context, hit, 0.5f);
    EXPECT_TRUE(context.staticPieces.empty());
    // A context that never held any faces is not a poor fit, unlike one whose collected faces were
    // all filtered away.
    EXPECT_FALSE(IsPoorFit(context));
    hit.point = {0.0f, 0.0f, 0.0f};
    FillProjectionContext(context, hit, 0.0f);
    EXPECT_TRUE(context.staticPieces.empty());
    EXPECT_TRUE(context.dynamicPieces.empty());
}

}   // namespace
