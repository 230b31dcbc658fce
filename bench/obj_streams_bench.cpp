// Vertex stream compression and interleaving of a 100,000-vertex skinned
// object (positions, normals, two texture sets, four bone indices and
// weights), in vertices per second:
//   BM_CompressStreams    box-frame positions, then CompressStreams (texture
//                         sets, normals, bone indices, weights)
//   BM_CompressInterleave the same, then InterleaveStreams
//   BM_MeshoptQuantize    meshoptimizer's quantisation helpers over the same
//                         streams into the same layout: positions as 16-bit
//                         unorm in the object's box, normals 8-bit snorm,
//                         texture coordinates half floats, weights 8-bit
//                         unorm, normals and both texture sets interleaved
//                         (built only when libmeshoptimizer-dev is there)
// Each iteration starts from a fresh copy of the plain object; making the
// copy is not timed.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "engine/obj/m3d_object.h"

#if defined(TVX_HAVE_MESHOPTIMIZER)
#include <meshoptimizer.h>
#endif

namespace {

constexpr int32_t kVertices = 100000;

// The plain source object, made once.
m3dOBJECT* Source()
{
    static m3dOBJECT* source = [] {
        m3dOBJECT* o = m3dOBJECT::Create();
        o->CreateGeometry();
        o->flags |= m3dOBJ_SKIN;
        o->ResizePositions(kVertices);
        o->ResizeNormals(kVertices);
        o->ResizeTexCoordSet(0, kVertices);
        o->ResizeTexCoordSet(1, kVertices);
        o->ResizeSkinStreams(kVertices);
        std::mt19937 random(7);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        std::uniform_int_distribution<int32_t> bone(0, 60);
        for (int32_t i = 0; i < kVertices; ++i) {
            o->SetVertex(i, {5.0f * unit(random), 2.0f * unit(random), 5.0f * unit(random)});
            m3dV n = {unit(random), unit(random), unit(random)};
            n.NormalizeOrUp();
            o->SetNormal(i, n);
            o->SetTexCoord(0, i, {0.5f + 0.5f * unit(random), 0.5f + 0.5f * unit(random)});
            o->SetTexCoord(1, i, {3.0f * unit(random), 6.0f * unit(random)});
            const int32_t first = bone(random);
            float rest = 1.0f;
            for (int32_t s = 0; s < 4; ++s) {
                o->SetBoneIndex(i, s, first + s);
                const float w = s < 3 ? rest * 0.5f : rest;
                o->SetBoneWeight(i, s, w);
                rest -= w;
            }
        }
        return o;
    }();
    return source;
}

void Compress(benchmark::State& state, bool interleave)
{
    m3dOBJECT* source = Source();
    for (auto _ : state) {
        state.PauseTiming();
        m3dOBJECT* copy = source->Clone(false);
        state.ResumeTiming();
        copy->CompressPositions(nullptr);
        copy->CompressStreams();
        if (interleave)
            copy->InterleaveStreams();
        benchmark::DoNotOptimize(copy->GetStream(m3dSTREAM_INTERLEAVED));
        state.PauseTiming();
        m3dOBJECT::Destroy(copy);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}

void BM_CompressStreams(benchmark::State& state) { Compress(state, false); }
BENCHMARK(BM_CompressStreams)->Unit(benchmark::kMillisecond);

void BM_CompressInterleave(benchmark::State& state) { Compress(state, true); }
BENCHMARK(BM_CompressInterleave)->Unit(benchmark::kMillisecond);

#if defined(TVX_HAVE_MESHOPTIMIZER)
void BM_MeshoptQuantize(benchmark::State& state)
{
    m3dOBJECT* source = Source();
    const float* positions = static_cast<const float*>(source->GetStream(m3dSTREAM_POSITIONS));
    const float* normals = static_cast<const float*>(source->GetStream(m3dSTREAM_NORMALS));
    const float* uv0 = static_cast<const float*>(source->GetStream(m3dSTREAM_TEXCOORD0));
    const float* uv1 = static_cast<const float*>(source->GetStream(m3dSTREAM_TEXCOORD0 + 1));
    const float* weights = static_cast<const float*>(source->GetStream(m3dSTREAM_WEIGHTS));
    const uint16_t* bones = static_cast<const uint16_t*>(source->GetStream(m3dSTREAM_INDICES));
    for (auto _ : state) {
        // The same buffers the object ends with, allocated per iteration.
        std::vector<uint16_t> packedPositions(size_t(kVertices) * 4);
        std::vector<uint8_t> skin(size_t(kVertices) * 8);
        std::vector<uint8_t> interleaved(size_t(kVertices) * 12);
        float lo[3] = {positions[0], positions[1], positions[2]};
        float hi[3] = {lo[0], lo[1], lo[2]};
        for (int32_t i = 0; i < kVertices; ++i)
            for (int a = 0; a < 3; ++a) {
                lo[a] = std::fmin(lo[a], positions[3 * i + a]);
                hi[a] = std::fmax(hi[a], positions[3 * i + a]);
            }
        float scale[3];
        for (int a = 0; a < 3; ++a)
            scale[a] = hi[a] > lo[a] ? 1.0f / (hi[a] - lo[a]) : 0.0f;
        for (int32_t i = 0; i < kVertices; ++i) {
            uint16_t* p = &packedPositions[size_t(i) * 4];
            for (int a = 0; a < 3; ++a)
                p[a] = uint16_t(meshopt_quantizeUnorm((positions[3 * i + a] - lo[a]) * scale[a], 16));
            p[3] = 0xFFFF;
            uint8_t* s = &skin[size_t(i) * 8];
            for (int k = 0; k < 4; ++k) {
                s[k] = uint8_t(bones[4 * i + k]);
                s[4 + k] = uint8_t(meshopt_quantizeUnorm(weights[4 * i + k], 8));
            }
            uint8_t* v = &interleaved[size_t(i) * 12];
            for (int a = 0; a < 3; ++a)
                v[a] = uint8_t(int8_t(meshopt_quantizeSnorm(normals[3 * i + a], 8)));
            v[3] = 0;
            const uint16_t h[4] = {meshopt_quantizeHalf(uv0[2 * i]), meshopt_quantizeHalf(uv0[2 * i + 1]),
                                   meshopt_quantizeHalf(uv1[2 * i]), meshopt_quantizeHalf(uv1[2 * i + 1])};
            std::memcpy(v + 4, h, 8);
        }
        benchmark::DoNotOptimize(packedPositions.data());
        benchmark::DoNotOptimize(skin.data());
        benchmark::DoNotOptimize(interleaved.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}
BENCHMARK(BM_MeshoptQuantize)->Unit(benchmark::kMillisecond);
#endif

}   // namespace
