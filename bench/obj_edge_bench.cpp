// Edge processing of one mesh of 100,352 triangles (a 225 x 225 vertex
// grid, rows of quads in order, with one texture set), held as two objects
// of 224 x 112 quads (a part's first face is a 16-bit number, so one object
// holds at most 65,535 faces once partitioned):
//   - BM_EdgePartitionObject: objEDGE::PartitionObject of the plain objects;
//   - BM_EdgeCompressFaces: objEDGE::CompressFaces of the partitioned ones,
//     beside BM_MeshoptEncodeIndexBuffer, meshopt_encodeIndexBuffer of the
//     same partitioned triangle lists;
//   - BM_EdgeExpandFaces: objEDGE::ExpandFaces of the compressed objects
//     (every part's block copied, decoded and moved to its vertices) beside
//     BM_MeshoptDecodeIndexBuffer on meshoptimizer's encodings of the same
//     lists.
// Each object operation runs on fresh copies made with the timer paused.
// Counters: "bytes_per_triangle" of each encoding; decoders report bytes of
// 16-bit indices written per second ("bytes_per_second").
#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <cstring>
#include <vector>

#include "engine/geom/obj_edge.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"

namespace {

constexpr int32_t kEdgeColumns = 225;   // vertices per row
constexpr int32_t kEdgeRows = 113;      // vertex rows of one object
constexpr int32_t kEdgeObjects = 2;

// Object k: vertex rows 112k .. 112k + 112 of the grid.
m3dOBJECT* EdgeBenchPlainObject(int32_t k)
{
    m3dOBJECT* o = m3dOBJECT::Create();
    o->CreateGeometry();
    const int32_t vertices = kEdgeColumns * kEdgeRows;
    o->ResizePositions(vertices);
    o->ResizeTexCoordSet(0, vertices);
    for (int32_t i = 0; i < vertices; ++i) {
        const float x = float(i % kEdgeColumns), y = float(i / kEdgeColumns + k * (kEdgeRows - 1));
        o->SetVertex(i, m3dV{x, 0, y});
        o->SetTexCoord(0, i, m3dV2{x / kEdgeColumns, y / kEdgeColumns});
    }
    const int32_t quads = (kEdgeColumns - 1) * (kEdgeRows - 1);
    o->ResizeFaces(quads * 2);
    uint16_t* f = static_cast<uint16_t*>(o->GetStream(m3dSTREAM_FACES));
    for (int32_t r = 0; r + 1 < kEdgeRows; ++r)
        for (int32_t c = 0; c + 1 < kEdgeColumns; ++c) {
            const uint16_t a = uint16_t(r * kEdgeColumns + c), b = uint16_t(a + 1), d = uint16_t(a + kEdgeColumns),
                           e = uint16_t(d + 1);
            const uint16_t tri[6] = {a, d, b, b, d, e};
            std::memcpy(f, tri, sizeof(tri));
            f += 6;
        }
    m3dGEOM_PARTS* parts = o->NewParts();
    parts->Resize(1);
    parts->items[0]->faceCount = uint16_t(quads * 2);
    parts->items[0]->vertexCount = uint16_t(vertices);
    return o;
}

struct EDGE_BENCH_MESH {
    m3dOBJECT* plain[kEdgeObjects] = {};
    m3dOBJECT* partitioned[kEdgeObjects] = {};
    m3dOBJECT* compressed[kEdgeObjects] = {};
    std::vector<uint16_t> list[kEdgeObjects];   // each partitioned object's expanded faces
    std::vector<uint8_t> meshopt[kEdgeObjects];
    int64_t triangles = 0;
    int64_t indices = 0;
    bool ok = true;

    EDGE_BENCH_MESH()
    {
        const bool previous = objSetEdgePartitioning(true);
        for (int32_t k = 0; k < kEdgeObjects; ++k) {
            plain[k] = EdgeBenchPlainObject(k);
            triangles += plain[k]->faceCount;
            partitioned[k] = plain[k]->Clone(false);
            ok = ok && objEDGE::PartitionObject(partitioned[k]);
            compressed[k] = partitioned[k]->Clone(false);
            ok = ok && objEDGE::CompressFaces(compressed[k]);
            const int32_t capacity = objEDGE::PlainFaceSize(compressed[k]);
            list[k].resize(size_t(capacity) * 3);
            const int32_t n = objEDGE::ExpandFaces(compressed[k], list[k].data(), capacity);
            ok = ok && n > 0;
            list[k].resize(size_t(n > 0 ? n : 0) * 3);
            indices += int64_t(list[k].size());
            meshopt[k].resize(meshopt_encodeIndexBufferBound(list[k].size(), size_t(partitioned[k]->vertexCount)));
            meshopt[k].resize(
                meshopt_encodeIndexBuffer(meshopt[k].data(), meshopt[k].size(), list[k].data(), list[k].size()));
        }
        objSetEdgePartitioning(previous);
    }
};

// The same triangles in the same order, each possibly turned (meshoptimizer's
// codec may start a triangle at another corner; the winding stays).
bool EdgeSameTriangles(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t t = 0; t < a.size(); t += 3) {
        bool same = false;
        for (size_t r = 0; r < 3 && !same; ++r)
            same = a[t] == b[t + r] && a[t + 1] == b[t + (r + 1) % 3] && a[t + 2] == b[t + (r + 2) % 3];
        if (!same)
            return false;
    }
    return true;
}

const EDGE_BENCH_MESH& EdgeBenchMesh()
{
    static EDGE_BENCH_MESH mesh;
    return mesh;
}

// Runs op on fresh copies of the objects (copies made and freed with the
// timer paused); false from op ends the run with the error text.
template <class OP>
void EdgeBenchOnCopies(benchmark::State& state, m3dOBJECT* const* sources, OP op, const char* error)
{
    for (auto _ : state) {
        state.PauseTiming();
        m3dOBJECT* copies[kEdgeObjects];
        for (int32_t k = 0; k < kEdgeObjects; ++k)
            copies[k] = sources[k]->Clone(false);
        state.ResumeTiming();
        bool ok = true;
        for (int32_t k = 0; k < kEdgeObjects; ++k)
            ok = op(copies[k]) && ok;
        state.PauseTiming();
        for (int32_t k = 0; k < kEdgeObjects; ++k)
            m3dOBJECT::Destroy(copies[k]);
        if (!ok) {
            state.SkipWithError(error);
            break;
        }
        state.ResumeTiming();
    }
}

void BM_EdgePartitionObject(benchmark::State& state)
{
    const EDGE_BENCH_MESH& mesh = EdgeBenchMesh();
    const bool previous = objSetEdgePartitioning(true);
    EdgeBenchOnCopies(state, mesh.plain, objEDGE::PartitionObject, "partitioning failed");
    objSetEdgePartitioning(previous);
    int32_t parts = 0;
    for (const m3dOBJECT* o : mesh.partitioned)
        parts += o->GetParts()->count;
    state.SetItemsProcessed(int64_t(state.iterations()) * mesh.triangles);
    state.counters["partitions"] = parts;
}
BENCHMARK(BM_EdgePartitionObject)->Unit(benchmark::kMillisecond);

void BM_EdgeCompressFaces(benchmark::State& state)
{
    const EDGE_BENCH_MESH& mesh = EdgeBenchMesh();
    EdgeBenchOnCopies(state, mesh.partitioned, objEDGE::CompressFaces, "compression failed");
    int64_t units = 0;
    for (const m3dOBJECT* o : mesh.compressed)
        units += o->faceCount;
    state.SetItemsProcessed(int64_t(state.iterations()) * mesh.triangles);
    state.counters["bytes_per_triangle"] = double(units) * 6 / double(mesh.triangles);
}
BENCHMARK(BM_EdgeCompressFaces)->Unit(benchmark::kMillisecond);

void BM_MeshoptEncodeIndexBuffer(benchmark::State& state)
{
    const EDGE_BENCH_MESH& mesh = EdgeBenchMesh();
    std::vector<uint8_t> out[kEdgeObjects];
    for (int32_t k = 0; k < kEdgeObjects; ++k)
        out[k].resize(meshopt_encodeIndexBufferBound(mesh.list[k].size(), size_t(mesh.partitioned[k]->vertexCount)));
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (int32_t k = 0; k < kEdgeObjects; ++k) {
            bytes += meshopt_encodeIndexBuffer(out[k].data(), out[k].size(), mesh.list[k].data(), mesh.list[k].size());
            benchmark::DoNotOptimize(out[k].data());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * mesh.triangles);
    state.counters["bytes_per_triangle"] = double(bytes) / double(mesh.triangles);
}
BENCHMARK(BM_MeshoptEncodeIndexBuffer)->Unit(benchmark::kMillisecond);

void BM_EdgeExpandFaces(benchmark::State& state)
{
    const EDGE_BENCH_MESH& mesh = EdgeBenchMesh();
    if (!mesh.ok) {
        state.SkipWithError("the mesh could not be prepared");
        return;
    }
    std::vector<uint16_t> out[kEdgeObjects];
    for (int32_t k = 0; k < kEdgeObjects; ++k)
        out[k].resize(size_t(objEDGE::PlainFaceSize(mesh.compressed[k])) * 3);
    for (auto _ : state) {
        for (int32_t k = 0; k < kEdgeObjects; ++k) {
            if (objEDGE::ExpandFaces(mesh.compressed[k], out[k].data(), int32_t(out[k].size() / 3)) < 0)
                state.SkipWithError("expansion failed");
            benchmark::DoNotOptimize(out[k].data());
        }
    }
    int64_t units = 0;
    for (int32_t k = 0; k < kEdgeObjects; ++k) {
        out[k].resize(mesh.list[k].size());
        if (out[k] != mesh.list[k])
            state.SkipWithError("expanded indices differ");
        units += mesh.compressed[k]->faceCount;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * mesh.indices * 2);
    state.counters["bytes_per_triangle"] = double(units) * 6 / double(mesh.triangles);
}
BENCHMARK(BM_EdgeExpandFaces)->Unit(benchmark::kMicrosecond);

void BM_MeshoptDecodeIndexBuffer(benchmark::State& state)
{
    const EDGE_BENCH_MESH& mesh = EdgeBenchMesh();
    std::vector<uint16_t> out[kEdgeObjects];
    for (int32_t k = 0; k < kEdgeObjects; ++k)
        out[k].resize(mesh.list[k].size());
    for (auto _ : state) {
        for (int32_t k = 0; k < kEdgeObjects; ++k) {
            if (meshopt_decodeIndexBuffer(out[k].data(), out[k].size(), sizeof(uint16_t), mesh.meshopt[k].data(),
                                          mesh.meshopt[k].size()) != 0)
                state.SkipWithError("meshopt_decodeIndexBuffer failed");
            benchmark::DoNotOptimize(out[k].data());
        }
    }
    size_t bytes = 0;
    for (int32_t k = 0; k < kEdgeObjects; ++k) {
        if (!EdgeSameTriangles(mesh.list[k], out[k]))
            state.SkipWithError("decoded triangles differ");
        bytes += mesh.meshopt[k].size();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * mesh.indices * 2);
    state.counters["bytes_per_triangle"] = double(bytes) / double(mesh.triangles);
}
BENCHMARK(BM_MeshoptDecodeIndexBuffer)->Unit(benchmark::kMicrosecond);

}   // namespace
