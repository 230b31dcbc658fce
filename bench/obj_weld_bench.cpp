// Welding and face ordering of a generated scene of 998,400 faces: 48
// objects of 20,800 faces (the most a 16-bit object holds unwelded is
// 21,845), each of four parts, each part a 52 x 50 cell grid over a rolling
// surface with positions, normals, texture set 0 and 4-byte set 0. The
// input is indexed but not clean: every fifth cell has private copies of
// its four corners (equal in every attribute, so they must be shared), a
// texture seam runs down the middle column (u jumps by 0.5) and a hard edge
// across the middle row (the normals differ), and neither seam may be
// shared.
//
// BM_WeldTree times objWeldTree over the scene: the expansion to one vertex
// per corner, the weld groups, the per-part sharing with the tolerance
// tests, the vertex-cache face order, the first-use vertex order and the
// rebuild of the index buffer and every stream. Beside it,
// BM_MeshoptWeldOrder does what a user of meshoptimizer writes on the same
// data (one interleaved vertex buffer per object, the part's 32-bit
// indices): meshopt_generateVertexRemap (exact binary equality),
// meshopt_remapVertexBuffer, meshopt_remapIndexBuffer and
// meshopt_optimizeVertexCache per part. Both report the vertices they keep;
// on this data they must agree (docs/benchmarks.md).
#include <benchmark/benchmark.h>

#include <meshoptimizer.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/geom/obj_weld.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"

namespace {

constexpr int32_t kWeldBenchObjects = 48;
constexpr int32_t kWeldBenchParts = 4;
constexpr int32_t kWeldBenchCellsX = 52;
constexpr int32_t kWeldBenchCellsZ = 50;
constexpr int32_t kWeldBenchPartFaces = 2 * kWeldBenchCellsX * kWeldBenchCellsZ;
constexpr int32_t kWeldBenchObjectFaces = kWeldBenchParts * kWeldBenchPartFaces;
constexpr int64_t kWeldBenchSceneFaces = int64_t(kWeldBenchObjects) * kWeldBenchObjectFaces;
constexpr float kWeldBenchCell = 0.5f;

// One vertex as meshoptimizer's caller lays it out; the object gets the
// same values in its separate streams.
struct WELD_BENCH_VERTEX {
    float position[3];
    float normal[3];
    float uv[2];
    uint32_t colour;
};
static_assert(sizeof(WELD_BENCH_VERTEX) == 36);

// The vertices and faces of one object (before its offset in the scene).
struct WELD_BENCH_MESH {
    std::vector<WELD_BENCH_VERTEX> vertices;
    std::vector<uint32_t> indices;   // 3 per face, the parts one after another
};

float WeldBenchHeight(float x, float z) { return 2.0f * std::sin(x * 0.21f) * std::cos(z * 0.17f); }

WELD_BENCH_VERTEX WeldBenchMakeVertex(int32_t part, int32_t i, int32_t k, bool rightOfSeam, bool belowEdge)
{
    const float x = float(k) * kWeldBenchCell, z = float(i + part * (kWeldBenchCellsZ + 2)) * kWeldBenchCell;
    WELD_BENCH_VERTEX v{};
    v.position[0] = x;
    v.position[1] = WeldBenchHeight(x, z);
    v.position[2] = z;
    const float dx = 0.42f * std::cos(x * 0.21f) * std::cos(z * 0.17f);
    const float dz = -0.34f * std::sin(x * 0.21f) * std::sin(z * 0.17f);
    float n[3] = {-dx, 1.0f, -dz};
    if (belowEdge)
        n[0] += 0.5f;   // the hard edge: the faces below the middle row lean
    const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (int32_t c = 0; c < 3; ++c)
        v.normal[c] = n[c] / len;
    v.uv[0] = float(k) / float(kWeldBenchCellsX) + (rightOfSeam ? 0.5f : 0.0f);
    v.uv[1] = float(i) / float(kWeldBenchCellsZ);
    v.colour = 0xFF000000u | uint32_t((i * 5) & 0xFF) << 16 | uint32_t((k * 3) & 0xFF) << 8 | uint32_t(part * 60);
    return v;
}

// The shared grid vertices of a part are numbered (i, k, side of the seam,
// side of the edge); the private corners of every fifth cell follow.
WELD_BENCH_MESH WeldBenchBuildMesh()
{
    WELD_BENCH_MESH mesh;
    const int32_t seamK = kWeldBenchCellsX / 2, edgeI = kWeldBenchCellsZ / 2;
    for (int32_t part = 0; part < kWeldBenchParts; ++part) {
        // index of grid vertex (i, k, right, below); -1 where none is needed
        std::vector<int32_t> grid(size_t(kWeldBenchCellsZ + 1) * (kWeldBenchCellsX + 1) * 4, -1);
        auto gridVertex = [&](int32_t i, int32_t k, bool right, bool below) {
            int32_t& slot =
                grid[((size_t(i) * (kWeldBenchCellsX + 1) + size_t(k)) * 4) + (right ? 1 : 0) + (below ? 2 : 0)];
            if (slot < 0) {
                slot = int32_t(mesh.vertices.size());
                mesh.vertices.push_back(WeldBenchMakeVertex(part, i, k, right, below));
            }
            return uint32_t(slot);
        };
        for (int32_t i = 0; i < kWeldBenchCellsZ; ++i)
            for (int32_t k = 0; k < kWeldBenchCellsX; ++k) {
                // The cell's corners a (i, k), b (i, k+1), c (i+1, k), d (i+1, k+1).
                const bool right = k >= seamK, below = i >= edgeI;
                uint32_t corner[4];
                const int32_t ci[4] = {i, i, i + 1, i + 1}, ck[4] = {k, k + 1, k, k + 1};
                const bool privateCorners = (i * kWeldBenchCellsX + k) % 5 == 0;
                for (int32_t q = 0; q < 4; ++q) {
                    if (privateCorners) {
                        corner[q] = uint32_t(mesh.vertices.size());
                        mesh.vertices.push_back(WeldBenchMakeVertex(part, ci[q], ck[q], right, below));
                    } else {
                        corner[q] = gridVertex(ci[q], ck[q], right, below);
                    }
                }
                const uint32_t faces[6] = {corner[0], corner[2], corner[1], corner[1], corner[2], corner[3]};
                mesh.indices.insert(mesh.indices.end(), faces, faces + 6);
            }
    }
    return mesh;
}

const WELD_BENCH_MESH& WeldBenchMesh()
{
    static const WELD_BENCH_MESH mesh = WeldBenchBuildMesh();
    return mesh;
}

// One object of the scene: the mesh moved along x by its place.
m3dOBJECT* WeldBenchObject(const WELD_BENCH_MESH& mesh, int32_t place)
{
    m3dOBJECT* o = m3dOBJECT::Create();
    const int32_t n = int32_t(mesh.vertices.size());
    o->CreateGeometry();
    o->ResizePositions(n);
    o->ResizeNormals(n);
    o->ResizeTexCoordSet(0, n);
    o->ResizeIntSet(0, n);
    const float offset = float(place) * (kWeldBenchCellsX + 4) * kWeldBenchCell;
    for (int32_t v = 0; v < n; ++v) {
        const WELD_BENCH_VERTEX& s = mesh.vertices[size_t(v)];
        o->SetVertex(v, m3dV{s.position[0] + offset, s.position[1], s.position[2]});
        o->SetNormal(v, m3dV{s.normal[0], s.normal[1], s.normal[2]});
        o->SetTexCoord(0, v, m3dV2{s.uv[0], s.uv[1]});
        o->SetIntSetValue(0, v, s.colour);
    }
    o->ResizeFaces(kWeldBenchObjectFaces);
    for (int32_t f = 0; f < kWeldBenchObjectFaces; ++f)
        for (int32_t c = 0; c < 3; ++c)
            o->SetFaceVertexIndex(f, c, int32_t(mesh.indices[size_t(f) * 3 + size_t(c)]));
    m3dGEOM_PARTS* parts = o->NewParts();
    parts->Resize(kWeldBenchParts);
    for (int32_t p = 0; p < kWeldBenchParts; ++p) {
        parts->items[p]->firstFace = uint16_t(p * kWeldBenchPartFaces);
        parts->items[p]->faceCount = uint16_t(kWeldBenchPartFaces);
    }
    o->UpdatePartVertexRanges();
    return o;
}

m3dOBJECT* WeldBenchScene()
{
    const WELD_BENCH_MESH& mesh = WeldBenchMesh();
    m3dOBJECT* root = m3dOBJECT::Create();
    root->SetName("weld_scene");
    for (int32_t place = 0; place < kWeldBenchObjects; ++place)
        m3dOBJECT::LinkToParent(WeldBenchObject(mesh, place), root);
    m3dOBJECT::Renumber(root, 0);
    return root;
}

void WeldBenchReport(benchmark::State& state, int64_t vertices)
{
    state.SetItemsProcessed(state.iterations() * kWeldBenchSceneFaces);
    state.counters["faces"] = double(kWeldBenchSceneFaces);
    state.counters["vertices"] = double(vertices);
}

// Each run welds a fresh scene. The previous one is deleted after the next
// is built, so the pass's buffers reuse warm heap memory rather than pages
// trimmed off the heap and faulted in again (see bench_obj_shared_lod).
void BM_WeldTree(benchmark::State& state)
{
    m3dOBJECT* previous = nullptr;
    int64_t vertices = 0;
    for (auto _ : state) {
        state.PauseTiming();
        m3dOBJECT* scene = WeldBenchScene();
        m3dOBJECT::DeleteTree(previous);
        previous = scene;
        state.ResumeTiming();
        const bool ok = objWeldTree(scene, 0.0f);
        benchmark::DoNotOptimize(ok);
        if (!ok) {
            state.SkipWithError("the scene was not welded");
            break;
        }
        vertices = 0;
        for (m3dOBJECT* o = scene->firstChild; o; o = scene->NextChild(o))
            vertices += o->vertexCount;
    }
    m3dOBJECT::DeleteTree(previous);
    WeldBenchReport(state, vertices);
}
BENCHMARK(BM_WeldTree)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same data for meshoptimizer: per object, its interleaved vertices
// (moved like the object) and one index list per part.
void BM_MeshoptWeldOrder(benchmark::State& state)
{
    const WELD_BENCH_MESH& mesh = WeldBenchMesh();
    std::vector<std::vector<WELD_BENCH_VERTEX>> objects(kWeldBenchObjects, mesh.vertices);
    for (int32_t place = 0; place < kWeldBenchObjects; ++place)
        for (WELD_BENCH_VERTEX& v : objects[size_t(place)])
            v.position[0] += float(place) * (kWeldBenchCellsX + 4) * kWeldBenchCell;
    const size_t vertexCount = mesh.vertices.size();
    const size_t partIndices = size_t(kWeldBenchPartFaces) * 3;
    int64_t vertices = 0;
    for (auto _ : state) {
        vertices = 0;
        for (const std::vector<WELD_BENCH_VERTEX>& object : objects)
            for (int32_t p = 0; p < kWeldBenchParts; ++p) {
                const uint32_t* indices = mesh.indices.data() + size_t(p) * partIndices;
                std::vector<uint32_t> remap(vertexCount);
                const size_t unique = meshopt_generateVertexRemap(remap.data(), indices, partIndices, object.data(),
                                                                  vertexCount, sizeof(WELD_BENCH_VERTEX));
                std::vector<WELD_BENCH_VERTEX> partVertices(unique);
                meshopt_remapVertexBuffer(partVertices.data(), object.data(), vertexCount, sizeof(WELD_BENCH_VERTEX),
                                          remap.data());
                std::vector<uint32_t> remapped(partIndices), ordered(partIndices);
                meshopt_remapIndexBuffer(remapped.data(), indices, partIndices, remap.data());
                meshopt_optimizeVertexCache(ordered.data(), remapped.data(), partIndices, unique);
                benchmark::DoNotOptimize(partVertices.data());
                benchmark::DoNotOptimize(ordered.data());
                vertices += int64_t(unique);
            }
        benchmark::ClobberMemory();
    }
    WeldBenchReport(state, vertices);
}
BENCHMARK(BM_MeshoptWeldOrder)->Unit(benchmark::kMillisecond)->UseRealTime();

}   // namespace
