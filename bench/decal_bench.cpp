// Decal geometry over a level patch of 2,000 triangles (a 40 x 25 grid of
// bumpy quads, 10 x 6.25 units) with 10,000 decals of size 0.3 at seeded
// points on it:
//   - the box clip of every decal's faces (each face's triangle cut by the
//     six planes of the decal's box, fxClipDecalPolygon) beside the same
//     Sutherland-Hodgman clip written over glm's vectors;
//   - the whole vertex building of the decals (BuildDecalGeometry: clip,
//     48-byte vertices, fans), without a peer;
//   - the collection with its flood fill per decal (fxCollectDecalObject
//     and fxFilterDecalFaces on the patch), without a peer.
// The faces under each decal are collected once, outside the timing, for
// the two clip runs and the build.
#include <benchmark/benchmark.h>

#include <glm/glm.hpp>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "engine/fx/fx_decal_clip.h"
#include "engine/fx/fx_decal_collect.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/video/vid_mtl_layer.h"

namespace {

// Prepares one patch with its decal centres and the faces near each centre, then times separate
// stages of decal work on it. Patch() builds this data on its first call, before a timing loop
// starts, and the later benchmarks reuse it. The two clip runs and the build read the stored face
// lists, while the collection run gathers its own into a context it resets for every decal. The
// clip runs share their plane order and stopping limit, which must stay alike for the comparison
// to hold.
constexpr int kColumns = 40, kRows = 25;
constexpr float kCell = 0.25f;
constexpr int kDecals = 10000;
constexpr float kSize = 0.3f;

// Gives the height of both grid vertices and decal centres, so the centres lie on the smooth
// surface that the flat triangles approximate.
float Height(float x, float z) { return 0.05f * std::sin(x * 3.1f) * std::cos(z * 2.3f); }

struct PATCH {
    std::unique_ptr<m3dOBJECT> mesh;
    // Corner k of face f is at f * 3 + k.
    std::vector<m3dV> corners;   // three per face
    std::vector<m3dV> centres;
    // Holds raw pointers into the mesh and its parts, so it is usable only while mesh lives.
    // Moving the PATCH keeps them valid, since the mesh itself stays on the heap.
    std::vector<DecalPiece> pieces;
    // Indexed like centres: faces[d] belongs to centres[d].
    std::vector<std::vector<int32_t>> faces;   // per decal
};

PATCH& Patch()
{
    static PATCH patch = [] {
        PATCH p;
        p.mesh = std::make_unique<m3dOBJECT>();
        m3dOBJECT& mesh = *p.mesh;
        mesh.CreateGeometry();
        const int vertices = (kColumns + 1) * (kRows + 1);
        mesh.ResizePositions(vertices);
        mesh.ResizeFaces(kColumns * kRows * 2);
        for (int j = 0; j <= kRows; ++j)
            for (int i = 0; i <= kColumns; ++i) {
                const float x = float(i) * kCell, z = float(j) * kCell;
                mesh.SetVertex(j * (kColumns + 1) + i, m3dV{x, Height(x, z), z});
            }
        int32_t face = 0;
        for (int j = 0; j < kRows; ++j)
            for (int i = 0; i < kColumns; ++i) {
                // With 41 vertices to a row, the quad at i = 0, j = 1 has a = 41, b = 42, c = 82
                // and d = 83.
                const int32_t a = j * (kColumns + 1) + i, b = a + 1, c = a + kColumns + 1, d = c + 1;
                // Both triangles share the edge b-c and are wound alike, with the cross product of
                // their edges pointing towards +y.
                const int32_t tris[2][3] = {{a, c, b}, {b, c, d}};
                for (const auto& t : tris) {
                    for (int k = 0; k < 3; ++k)
                        mesh.SetFaceVertexIndex(face, k, t[k]);
                    ++face;
                }
            }
        auto* parts = new m3dGEOM_PARTS();
        parts->Resize(1);
        parts->items[0]->layers.AddNew(vidMTL_BASE, nullptr, -1, nullptr, -1);
        // The part covers all 2,000 faces; a larger grid must stay within 65,535 for this cast to
        // keep the count.
        parts->items[0]->faceCount = uint16_t(face);
        mesh.SetParts(parts);
        for (int32_t f = 0; f < face; ++f)
            for (int k = 0; k < 3; ++k) {
                m3dV v;
                mesh.GetFaceCorner(f, k, v);
                p.corners.push_back(v);
            }

        // The fixed seed repeats the same centres from run to run.
        std::mt19937 random(7);
        // Centres keep 0.2 from the border, x running from 0.2 to 9.8, so a box reaching 0.3 each
        // way can overhang the patch by up to 0.1.
        std::uniform_real_distribution<float> along(0.2f, float(kColumns) * kCell - 0.2f);
        std::uniform_real_distribution<float> across(0.2f, float(kRows) * kCell - 0.2f);
        for (int d = 0; d < kDecals; ++d) {
            const float x = along(random), z = across(random);
            p.centres.push_back(m3dV{x, Height(x, z), z});
        }
        // The faces of each decal, as the collection gives them.
        for (const m3dV& centre : p.centres) {
            DecalProjectionContext context;
            context.flags = fxDECAL_FILTER_DISCONTINUITY | fxDECAL_FILTER_NORMAL;
            context.centre = centre;
            context.radius = kSize;
            // The flood fill is not run here, so the stored lists are what collection alone leaves
            // in staticFaces.
            fxCollectDecalObject(context, p.mesh.get(), true);
            p.faces.push_back(context.staticFaces);
        }
        p.pieces.resize(1);
        p.pieces[0].object = p.mesh.get();
        p.pieces[0].layers = &parts->items[0]->layers;
        return p;
    }();
    return patch;
}

// A face counts once for every decal that lists it: lists of 18 and 20 faces give 38 items, even
// where they overlap.
int64_t TotalFaces(const PATCH& p)
{
    int64_t total = 0;
    for (const auto& list : p.faces)
        total += int64_t(list.size());
    return total;
}

void BM_DecalClip(benchmark::State& state)
{
    PATCH& p = Patch();
    int64_t kept = 0;
    for (auto _ : state) {
        for (int d = 0; d < kDecals; ++d) {
            const m3dV& centre = p.centres[size_t(d)];
            for (const int32_t f : p.faces[size_t(d)]) {
                m3dV polygon[fxDECAL_POLY_CAPACITY];
                int32_t n = 3;
                for (int k = 0; k < 3; ++k)
                    polygon[k] = p.corners[size_t(f) * 3 + size_t(k)];
                bool gone = false;
                // One plane adds at most one corner to a convex polygon, so a triangle can reach 8
                // corners after five planes. The loop ends at 8 corners or once nothing is left.
                for (int plane = 0; plane < 6 && !gone && n < 8; ++plane) {
                    // Planes 0 and 1 are the x sides, 2 and 3 the y sides, 4 and 5 the z sides,
                    // the positive side first. Plane 3 gives axis 1 and sign -1, so inward is (0,
                    // 1, 0) and the point lies 0.3 below the centre.
                    const int axis = plane / 2;
                    const float sign = plane % 2 == 0 ? 1.0f : -1.0f;
                    const m3dV inward{axis == 0 ? -sign : 0.0f, axis == 1 ? -sign : 0.0f, axis == 2 ? -sign : 0.0f};
                    const m3dV point = centre - inward * kSize;
                    // The polygon is cut in place and n updated; a result of 1 is taken as nothing
                    // left.
                    gone = fxClipDecalPolygon(polygon, n, point, inward) == 1;
                }
                kept += gone ? 0 : n;
            }
        }
        benchmark::DoNotOptimize(kept);
    }
    state.SetItemsProcessed(state.iterations() * TotalFaces(p));
}
BENCHMARK(BM_DecalClip)->Unit(benchmark::kMillisecond);

// The same clip over glm: Sutherland-Hodgman into a second buffer, swapped
// after each plane.
int GlmClip(glm::vec3* in, glm::vec3* out, int count, const glm::vec3& point, const glm::vec3& normal)
{
    // The two buffers must be distinct, because input corners are still read while output is
    // written. Corners beyond fxDECAL_POLY_CAPACITY are dropped.
    int n = 0;
    for (int i = 0; i < count; ++i) {
        const glm::vec3& a = in[i];
        const glm::vec3& b = in[i + 1 == count ? 0 : i + 1];
        const float da = glm::dot(normal, a - point), db = glm::dot(normal, b - point);
        // A corner exactly on the plane counts as inside.
        if (da >= 0.0f && n < fxDECAL_POLY_CAPACITY)
            out[n++] = a;
        if ((da >= 0.0f) != (db >= 0.0f)) {
            // The ends lie on different sides, so da - db cannot be zero. With da = 0.1 and db =
            // -0.3, t is 0.25.
            const float t = da / (da - db);
            // A crossing this close to an end is left out, so a corner lying on the plane is not
            // written twice.
            if (t > 1e-4f && t < 1.0f - 1e-4f && n < fxDECAL_POLY_CAPACITY)
                out[n++] = a + (b - a) * t;
        }
    }
    return n;
}

void BM_GlmClip(benchmark::State& state)
{
    PATCH& p = Patch();
    // Converted before timing, so the loop measures clipping over glm vectors and not the
    // conversion.
    std::vector<glm::vec3> corners;
    for (const m3dV& v : p.corners)
        corners.emplace_back(v.x, v.y, v.z);
    int64_t kept = 0;
    for (auto _ : state) {
        for (int d = 0; d < kDecals; ++d) {
            const glm::vec3 centre(p.centres[size_t(d)].x, p.centres[size_t(d)].y, p.centres[size_t(d)].z);
            for (const int32_t f : p.faces[size_t(d)]) {
                glm::vec3 a[fxDECAL_POLY_CAPACITY], b[fxDECAL_POLY_CAPACITY];
                glm::vec3* in = a;
                glm::vec3* out = b;
                int n = 3;
                for (int k = 0; k < 3; ++k)
                    in[k] = corners[size_t(f) * 3 + size_t(k)];
                // Fewer than three corners enclose no area, so the remaining planes are skipped.
                for (int plane = 0; plane < 6 && n >= 3 && n < 8; ++plane) {
                    const int axis = plane / 2;
                    const float sign = plane % 2 == 0 ? 1.0f : -1.0f;
                    glm::vec3 point = centre, inward(0.0f);
                    point[axis] += sign * kSize;
                    inward[axis] = -sign;
                    n = GlmClip(in, out, n, point, inward);
                    // After the swap, in holds the latest polygon, ready for the next plane
                    // without a copy.
                    std::swap(in, out);
                }
                kept += n >= 3 ? n : 0;
            }
        }
        benchmark::DoNotOptimize(kept);
    }
    state.SetItemsProcessed(state.iterations() * TotalFaces(p));
}
BENCHMARK(BM_GlmClip)->Unit(benchmark::kMillisecond);

void BM_DecalBuild(benchmark::State& state)
{
    PATCH& p = Patch();
    DecalBatch batch;
    // Reserved up front, and clear() keeps the capacity, so the timed loop seldom if ever pays for
    // growth.
    batch.vertices.reserve(65536);
    batch.indices.reserve(65536 * 3);
    int64_t vertices = 0;
    for (auto _ : state) {
        for (int d = 0; d < kDecals; ++d) {
            // A copy, because faceCount differs per decal and the shared piece must stay
            // unchanged. The job points at it, so it has to outlive the build call.
            DecalPiece piece = p.pieces[0];
            piece.faceCount = int32_t(p.faces[size_t(d)].size());
            DecalClipJob job;
            job.piece = &piece;
            job.faces = &p.faces[size_t(d)];
            job.size = kSize;
            job.centre = p.centres[size_t(d)];
            job.batch = &batch;
            batch.vertices.clear();
            batch.indices.clear();
            vertices += BuildDecalGeometry(job).vertices;
        }
        benchmark::DoNotOptimize(vertices);
    }
    state.SetItemsProcessed(state.iterations() * kDecals);
}
BENCHMARK(BM_DecalBuild)->Unit(benchmark::kMillisecond);

void BM_DecalCollect(benchmark::State& state)
{
    PATCH& p = Patch();
    DecalProjectionContext context;
    context.flags = fxDECAL_FILTER_DISCONTINUITY | fxDECAL_FILTER_NORMAL;
    int64_t kept = 0;
    int d = 0;
    for (auto _ : state) {
        // The context is reused between iterations, so the centre, hit face, lists and counters
        // are all set again before collecting; otherwise one decal's state would carry into the
        // next.
        context.centre = p.centres[size_t(d)];
        context.radius = kSize;
        context.hit.face = -1;
        context.staticPieces.clear();
        context.staticFaces.clear();
        context.facesTested = context.facesAccepted = context.facesConnected = context.facesKept = 0;
        fxCollectDecalObject(context, p.mesh.get(), true);
        // Runs after the collection because it filters the faces gathered there; facesKept is read
        // only once it is done.
        fxFilterDecalFaces(context, true);
        kept += context.facesKept;
        // One decal per iteration, going from 9,999 back to 0, so items equal iterations here.
        d = d + 1 == kDecals ? 0 : d + 1;
        benchmark::DoNotOptimize(kept);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecalCollect)->Unit(benchmark::kMicrosecond);

}   // namespace
