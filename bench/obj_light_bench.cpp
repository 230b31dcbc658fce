// Light influence on the processor side: objLightInfluence over 64 scene
// lights and 10,000 points (640,000 calls per round), per light type and
// for a mix of every type and fall-off. No library a user would pick knows
// these light records, so the light manager's own plain attenuation
// (objLIGHT_DESC::GetAttenuation: a sphere and a linear or curved term) over
// the same positions and ranges stands beside it as the floor.
//
// Lights lie in a cube of 100 units with outer radii 10 to 40 (about one
// point in sixteen in range, so most calls stop at the range test), or,
// "in range", 180 to 200, so that every point lies in range of every light
// and each call runs its type's whole term.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "engine/m3d/m3d_matrix.h"
#include "engine/obj/obj_light.h"
#include "engine/obj/obj_light_influence.h"
#include "engine/obj/obj_scene_lights.h"

namespace {

constexpr int kLights = 64, kPoints = 10000;
constexpr int kMixed = -1;

struct BENCH_LIGHTS {
    std::vector<objLIGHT_RECORD> lights;
    std::vector<objLIGHT_DESC> descs;
    std::vector<m3dV> points;
};

// type kMixed cycles through the five types and the fall-offs.
BENCH_LIGHTS MakeLights(int type, bool inRange)
{
    BENCH_LIGHTS b;
    std::mt19937 rng(77);
    std::uniform_real_distribution<float> pos(-50.0f, 50.0f), unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> range(inRange ? 180.0f : 10.0f, inRange ? 200.0f : 40.0f);
    for (int i = 0; i < kLights; ++i) {
        objLIGHT_RECORD l;
        l.type = type == kMixed ? i % 5 : type;
        l.falloff = type == kMixed ? 1 + (i / 5) % 5 : objLIGHT_FALLOFF_LINEAR;
        m3dV z{unit(rng), unit(rng), unit(rng)};
        z.NormalizeOrUp();
        m3dV x = m3dV::Cross({0.0f, 1.0f, 0.0f}, z);
        if (!x.Normalize())
            x = {1.0f, 0.0f, 0.0f};
        const m3dV y = m3dV::Cross(z, x);
        const m3dV p{pos(rng), pos(rng), pos(rng)};
        const m3dV rows[4] = {x, y, z, p};
        l.matrix.SetIdentity();
        for (int r = 0; r < 4; ++r) {
            l.matrix.m[r][0] = rows[r].x;
            l.matrix.m[r][1] = rows[r].y;
            l.matrix.m[r][2] = rows[r].z;
        }
        l.range[1] = range(rng);
        l.range[0] = l.range[1] * 0.25f;
        l.radius = l.type == objLIGHT_REC_SPOT ? 60.0f : 3.0f;
        l.ratio = 0.5f;
        const float h = l.range[1] * 0.5f;
        l.box[0] = {h * 0.5f, h * 0.5f, h * 0.5f};
        l.box[1] = {-h * 0.5f, -h * 0.5f, -h * 0.5f};
        l.box[2] = {h, h, h};
        b.lights.push_back(l);

        objLIGHT_DESC d;
        d.matrix = l.matrix;
        d.baseRadius = l.range[1];
        d.hasRange = i & 1;
        b.descs.push_back(d);
    }
    for (int i = 0; i < kPoints; ++i)
        b.points.push_back({pos(rng), pos(rng), pos(rng)});
    return b;
}

void SetCallCounters(benchmark::State& state)
{
    const double calls = double(kLights) * kPoints;
    state.SetItemsProcessed(int64_t(state.iterations() * calls));
    state.counters["per_call"] =
        benchmark::Counter(calls, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Args: the light type (0 point, 1 spot, 2 no position, 3 tube, 4 box; -1
// a mix), and 1 for every point in range.
void BM_LightInfluence(benchmark::State& state)
{
    const BENCH_LIGHTS b = MakeLights(int(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        float sum = 0.0f;
        for (const objLIGHT_RECORD& l : b.lights)
            for (const m3dV& p : b.points)
                sum += objLightInfluence(l, p);
        benchmark::DoNotOptimize(sum);
    }
    SetCallCounters(state);
}
BENCHMARK(BM_LightInfluence)
    ->ArgsProduct({{kMixed, 0, 1, 2, 3, 4}, {0, 1}})
    ->ArgNames({"type", "in_range"})
    ->Unit(benchmark::kMillisecond);

// The light manager's attenuation over the same positions and ranges.
void BM_LightDescAttenuation(benchmark::State& state)
{
    const BENCH_LIGHTS b = MakeLights(kMixed, state.range(0) != 0);
    for (auto _ : state) {
        float sum = 0.0f;
        for (const objLIGHT_DESC& d : b.descs)
            for (const m3dV& p : b.points)
                sum += d.GetAttenuation(p);
        benchmark::DoNotOptimize(sum);
    }
    SetCallCounters(state);
}
BENCHMARK(BM_LightDescAttenuation)->Arg(0)->Arg(1)->ArgName("in_range")->Unit(benchmark::kMillisecond);

}   // namespace
