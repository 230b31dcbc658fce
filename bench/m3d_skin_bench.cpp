// CPU skinning of object vertices: 100,000 vertices with 4 weights each
// over 60 bones, from plain and from compact (quantised) positions, beside
// a plain loop over float arrays with the same data; and the animated
// matrices of a 100-node skeleton sampled from a range.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "engine/obj/m3d_anim_range.h"
#include "engine/obj/m3d_anim_sample.h"
#include "engine/obj/m3d_object.h"

namespace {

// Generates one fixed set of skinning input and times the engine's skinning call and a
// hand-written loop over it. Data() builds that input on first use; MakeSkin() copies its
// positions, bones and weights into an object, while the matrices go straight to the skinning call
// and the plain loop. Both sides therefore blend the same numbers, and their rates count vertices.
// The skeleton benchmark shares none of this and builds its own clip and node tree before its
// timed loop.
constexpr int32_t kVertices = 100000;
constexpr int32_t kBones = 60;

struct SKIN_DATA {
    std::vector<m3dV> positions;
    std::vector<int32_t> bones;   // 4 per vertex
    std::vector<float> weights;   // 4 per vertex, decreasing, summing to 1
    std::vector<m3dSKIN_MATRIX> matrices;
};

// Built once, on the first call, and only read afterwards. The constant seed gives each run the
// same vertices and bone choices.
const SKIN_DATA& Data()
{
    static const SKIN_DATA data = [] {
        SKIN_DATA d;
        std::mt19937 random(11);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        for (int32_t i = 0; i < kVertices; ++i) {
            d.positions.push_back({unit(random), unit(random), unit(random)});
            const float w[4] = {0.4f, 0.3f, 0.2f, 0.1f};
            for (int32_t s = 0; s < 4; ++s) {
                // The four draws are independent, so a vertex may name the same bone twice; its
                // weights still sum to 1.
                d.bones.push_back(int32_t(random() % kBones));
                d.weights.push_back(w[s]);
            }
        }
        for (int32_t b = 0; b < kBones; ++b) {
            m3dMATR m;
            m.SetRotationYDeg(float(b) * 6.0f);
            m.m[3][0] = float(b) * 0.1f;
            m3dSKIN_MATRIX s;
            // Transposes the matrix: m3dMATR keeps its translation in row 3, the skin matrix in
            // column 3 of its three rows. Bone 10 turns by 60 degrees, and its x offset of 1.0
            // moves from m[3][0] to s.m[0][3].
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 4; ++c)
                    s.m[r][c] = m.m[c][r];
            d.matrices.push_back(s);
        }
        return d;
    }();
    return data;
}

// The caller owns the returned object and must pass it to m3dOBJECT::Destroy. Compression comes
// last, once the positions it works on are set.
m3dOBJECT* MakeSkin(bool compact)
{
    const SKIN_DATA& d = Data();
    m3dOBJECT* o = m3dOBJECT::Create();
    o->CreateGeometry();
    o->ResizePositions(kVertices);
    for (int32_t i = 0; i < kVertices; ++i)
        o->SetVertex(i, d.positions[size_t(i)]);
    o->ResizeFaces(1);
    o->flags |= m3dOBJ_SKIN;
    o->ResizeSkinStreams(kVertices);
    for (int32_t i = 0; i < kVertices; ++i)
        for (int32_t s = 0; s < 4; ++s) {
            o->SetBoneIndex(i, s, d.bones[size_t(i * 4 + s)]);
            o->SetBoneWeight(i, s, d.weights[size_t(i * 4 + s)]);
        }
    if (compact)
        o->CompressPositions(nullptr);
    return o;
}

void BM_SkinPositions(benchmark::State& state)
{
    m3dOBJECT* skin = MakeSkin(state.range(0) != 0);
    const SKIN_DATA& d = Data();
    std::vector<m3dV> out(kVertices);
    for (auto _ : state) {
        // The object and the output buffer are made before the loop, so a pass times the skinning
        // call alone.
        skin->SkinPositions(out.data(), kVertices, 0, nullptr, d.matrices.data(), kBones);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
    m3dOBJECT::Destroy(skin);
}
BENCHMARK(BM_SkinPositions)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same blend over plain float arrays.
void BM_PlainSkinLoop(benchmark::State& state)
{
    const SKIN_DATA& d = Data();
    std::vector<m3dV> out(kVertices);
    for (auto _ : state) {
        for (int32_t i = 0; i < kVertices; ++i) {
            const m3dV v = d.positions[size_t(i)];
            m3dV acc = {0.0f, 0.0f, 0.0f};
            for (int32_t s = 0; s < 4; ++s) {
                const float w = d.weights[size_t(i * 4 + s)];
                // Weights decrease, so the first negligible one ends the vertex. With 0.4, 0.3,
                // 0.2 and 0.1 the test never fires, and each vertex pays for four blends and four
                // tests.
                if (w < 1e-6f)
                    break;
                const float(*r)[4] = d.matrices[size_t(d.bones[size_t(i * 4 + s)])].m;
                // The translation r[0][3] lies inside the brackets, so it is scaled by the weight
                // like the rotated part.
                acc.x += (r[0][0] * v.x + r[0][1] * v.y + r[0][2] * v.z + r[0][3]) * w;
                acc.y += (r[1][0] * v.x + r[1][1] * v.y + r[1][2] * v.z + r[1][3]) * w;
                acc.z += (r[2][0] * v.x + r[2][1] * v.y + r[2][2] * v.z + r[2][3]) * w;
            }
            out[size_t(i)] = acc;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_PlainSkinLoop)->Unit(benchmark::kMillisecond);

// A 100-node chain-and-branch skeleton, every node with a constant channel.
void BM_BuildAnimMatrices(benchmark::State& state)
{
    constexpr int32_t kNodes = 100;
    m3dANIM_CLIP clip;
    clip.tracks.Resize(kNodes);
    std::vector<m3dOBJECT*> nodes;
    // Node i hangs under node (i - 1) / 2, as in a binary heap: 1 and 2 under 0, 99 under 49. A
    // parent's index is always lower, so it is already in the list when its child is attached.
    for (int32_t i = 0; i < kNodes; ++i) {
        m3dOBJECT* o = m3dOBJECT::Create();
        o->nodeIndex = int16_t(i);
        o->nodeId = int16_t(i);
        if (i > 0)
            nodes[size_t((i - 1) / 2)]->AddChild(o);
        nodes.push_back(o);
        objTRACK& t = clip.tracks[i];
        t.pos = {0.1f, 0.2f, 0.0f};
        t.rot.SetRotationYDeg(float(i));
        t.flags = objTRACK_POS | objTRACK_ROT;
    }
    m3dANIM_RANGE range;
    // The range holds a pointer to the local clip, which must outlive its use.
    range.clip = &clip;
    range.endFrame = 30.0f;
    range.UpdateDirection();
    dsVECTOR<m3dMATR> matrices;
    for (auto _ : state) {
        nodes[0]->BuildAnimMatrices(&range, 12.0f, matrices);
        benchmark::DoNotOptimize(matrices.Data());
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
    m3dOBJECT::DeleteTree(nodes[0]);
}
BENCHMARK(BM_BuildAnimMatrices)->Unit(benchmark::kMicrosecond);

}   // namespace
