// Compressed face index blocks beside meshoptimizer's index decoder
// (meshopt_decodeIndexBuffer), on the triangles of one mesh: a 256 x 200
// vertex grid (101,490 triangles) in row order, each decoder reading its own
// encoding of the same triangle list.
//
// Face blocks: 256 triangles a block, indices relative to the block's least
// vertex, written by the test writer; each block is copied into a reused
// work buffer, decoded and its base vertex added to every index, as the
// geometry code does. meshoptimizer: one buffer for the whole list. Both
// write 32-bit indices and report indices per second ("items_per_second")
// and their encoding's size ("bytes").
#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/obj/obj_face_block.h"
#include "tests/obj/obj_face_block_writer.h"

namespace {

constexpr int kColumns = 256;
constexpr int kRows = 200;
constexpr size_t kBlockTriangles = 256;

std::vector<uint32_t> GridTriangles()
{
    std::vector<uint32_t> out;
    for (int r = 0; r + 1 < kRows; ++r) {
        for (int c = 0; c + 1 < kColumns; ++c) {
            const uint32_t a = uint32_t(r * kColumns + c), b = a + 1, d = a + kColumns, e = d + 1;
            out.insert(out.end(), {a, d, b, b, d, e});
        }
    }
    return out;
}

struct FACE_BLOCK_MESH {
    struct BLOCK {
        std::vector<uint8_t> bytes;
        uint32_t indexCount;
        uint32_t base;
        uint32_t vertexCount;
    };
    std::vector<uint32_t> indices = GridTriangles();
    std::vector<BLOCK> blocks;
    size_t bufferBytes = 2048;
    std::vector<uint8_t> meshopt;

    FACE_BLOCK_MESH()
    {
        for (size_t first = 0; first < indices.size(); first += kBlockTriangles * 3) {
            const size_t count = std::min(kBlockTriangles * 3, indices.size() - first);
            const auto begin = indices.begin() + long(first), end = begin + long(count);
            const uint32_t base = *std::min_element(begin, end);
            const uint32_t top = *std::max_element(begin, end);
            std::vector<uint16_t> local;
            for (auto it = begin; it != end; ++it)
                local.push_back(uint16_t(*it - base));
            BLOCK block{objWriteFaceBlock(local), uint32_t(count), base, top - base + 1};
            bufferBytes = std::max(bufferBytes,
                                   objFaceBlockNeededBytes(block.indexCount, block.bytes.data(), block.bytes.size()));
            blocks.push_back(std::move(block));
        }
        meshopt.resize(meshopt_encodeIndexBufferBound(indices.size(), size_t(kColumns) * kRows));
        meshopt.resize(meshopt_encodeIndexBuffer(meshopt.data(), meshopt.size(), indices.data(), indices.size()));
    }
    size_t FaceBlockBytes() const
    {
        size_t n = 0;
        for (const BLOCK& b : blocks)
            n += b.bytes.size();
        return n;
    }
};

const FACE_BLOCK_MESH& Mesh()
{
    static FACE_BLOCK_MESH mesh;
    return mesh;
}

void BM_FaceBlockDecode(benchmark::State& state)
{
    const FACE_BLOCK_MESH& mesh = Mesh();
    std::vector<uint16_t> work((mesh.bufferBytes + 1) / 2);
    std::vector<uint32_t> out(mesh.indices.size());
    for (auto _ : state) {
        uint32_t* to = out.data();
        for (const FACE_BLOCK_MESH::BLOCK& b : mesh.blocks) {
            std::memcpy(work.data(), b.bytes.data(), b.bytes.size());
            const uint16_t* end =
                objDecodeFaceBlock(b.indexCount, work.data(), mesh.bufferBytes, b.bytes.size(), b.vertexCount);
            if (!end) {
                state.SkipWithError("a block was refused");
                return;
            }
            for (const uint16_t* i = work.data(); i != end; ++i)
                *to++ = *i + b.base;
        }
        benchmark::DoNotOptimize(out.data());
    }
    if (out != mesh.indices)
        state.SkipWithError("decoded indices differ");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(mesh.indices.size()));
    state.counters["bytes"] = double(mesh.FaceBlockBytes());
}
BENCHMARK(BM_FaceBlockDecode)->Unit(benchmark::kMicrosecond);

void BM_MeshoptDecodeIndexBuffer(benchmark::State& state)
{
    const FACE_BLOCK_MESH& mesh = Mesh();
    std::vector<uint32_t> out(mesh.indices.size());
    for (auto _ : state) {
        if (meshopt_decodeIndexBuffer(out.data(), out.size(), sizeof(uint32_t), mesh.meshopt.data(),
                                      mesh.meshopt.size()) != 0) {
            state.SkipWithError("meshopt_decodeIndexBuffer failed");
            return;
        }
        benchmark::DoNotOptimize(out.data());
    }
    if (out != mesh.indices)
        state.SkipWithError("decoded indices differ");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(mesh.indices.size()));
    state.counters["bytes"] = double(mesh.meshopt.size());
}
BENCHMARK(BM_MeshoptDecodeIndexBuffer)->Unit(benchmark::kMicrosecond);

}   // namespace
