// Bone order and palettes of a skinned template: the bone order search
// over a 200-bone skin, and the palette split of a 200-bone skin of 12,000
// faces. No library a user would pick does this; the figures are ours alone
// (docs/benchmarks.md).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_bone_order.h"

namespace {

constexpr int32_t kBones = 200;

// Parts the way a character's skin has them: each part uses a run of
// neighbouring bones of the skeleton (in skeleton order), while the ids in
// the file are shuffled, so the search has work to do.
void MakeSkinParts(objBONE_ORDER::ORDER& order, objBONE_ORDER::PARTS& parts, int32_t partCount)
{
    std::mt19937 random(7);
    dsVECTOR<int32_t> ids;
    for (int32_t i = 0; i < kBones; ++i)
        ids.Push(i);
    std::shuffle(ids.begin(), ids.end(), random);
    order.Clear();
    for (int32_t i = 0; i < kBones; ++i)
        order.Push(i);
    parts.Clear();
    for (int32_t p = 0; p < partCount; ++p) {
        objBONE_PART& part = parts.PushDefault();
        const int32_t first = int32_t(random() % (kBones - 16));
        const int32_t length = 6 + int32_t(random() % 10);
        for (int32_t b = first; b < first + length; ++b)
            part.bones.Push(ids[b]);
    }
}

void BM_BoneOrderSearch(benchmark::State& state)
{
    objBONE_ORDER::ORDER order, work;
    objBONE_ORDER::PARTS parts, workParts;
    MakeSkinParts(order, parts, int32_t(state.range(0)));
    int32_t cost = 0;
    for (auto _ : state) {
        work = order;
        workParts = parts;
        objBONE_ORDER::Optimise(work, workParts);
        bool valid;
        cost = objBONE_ORDER::Cost(work, workParts, false, valid);
        benchmark::DoNotOptimize(cost);
    }
    state.counters["parts"] = double(parts.Count());
    state.counters["final_cost"] = double(cost);
}
BENCHMARK(BM_BoneOrderSearch)->Arg(20)->Arg(60)->Unit(benchmark::kMillisecond);

// A strip of faces whose vertices walk the skeleton: face k names bones near
// k x 200 / faces.
void MakeStripSkin(m3dOBJECT& node, int32_t faces)
{
    node.flags |= m3dOBJ_SKIN;
    node.CreateGeometry();
    node.ResizePositions(faces * 4);
    node.ResizeSkinStreams(faces * 4);
    for (int32_t v = 0; v < faces * 4; ++v) {
        const int32_t bone = int32_t(int64_t(v / 4) * kBones / faces);
        for (int32_t s = 0; s < 4; ++s) {
            node.SetBoneIndex(v, s, std::min(bone + s, kBones - 1));
            node.SetBoneWeight(v, s, 0.25f);
        }
    }
    node.ResizeFaces(faces);
    for (int32_t k = 0; k < faces; ++k)
        for (int32_t c = 0; c < 3; ++c)
            node.SetFaceVertexIndex(k, c, 4 * k + c);
    m3dGEOM_PARTS* parts = node.NewParts();
    parts->Resize(1);
    parts->items[0]->faceCount = uint16_t(faces);
    node.UpdatePartVertexRanges();
}

void BM_SplitPalettes(benchmark::State& state)
{
    const int32_t faces = int32_t(state.range(0));
    int32_t partCount = 0;
    for (auto _ : state) {
        state.PauseTiming();
        m3dOBJECT node;
        MakeStripSkin(node, faces);
        state.ResumeTiming();
        node.SplitPalettes();
        partCount = node.GetParts()->count;
    }
    state.counters["parts"] = double(partCount);
    state.SetItemsProcessed(int64_t(state.iterations()) * faces);
}
BENCHMARK(BM_SplitPalettes)->Arg(12000)->Unit(benchmark::kMillisecond);

}   // namespace
