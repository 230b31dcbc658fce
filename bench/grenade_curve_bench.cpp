// The grenade preview's path: 1,000 curves of 30 samples, 0.1 s apart,
// each thrown through two gravity areas (normal gravity up to x = 5, none
// from there to x = 10, sideways gravity beyond), with droSampleGrenadePath.
//
// Beside it, the same sampling written over glm::vec3: the parabola under
// 0.93 times the gravity, begun again at the first sample where the
// gravity differs. One iteration is the 1,000 curves.
#include <benchmark/benchmark.h>

#include <glm/glm.hpp>

#include <cmath>
#include <vector>

#include "game/fx/sfx_grenade_curve.h"

namespace {

constexpr int kCurves = 1000;
constexpr int kSamples = 30;
constexpr float kStep = 0.1f;

m3dV CurveBenchGravity(const m3dV& at)
{
    if (at.x < 5.0f)
        return m3dV{0.0f, -9.8f, 0.0f};
    if (at.x < 10.0f)
        return m3dV{0.0f, 0.0f, 0.0f};
    return m3dV{-9.8f, 0.0f, 0.0f};
}

glm::vec3 GlmBenchGravity(const glm::vec3& at)
{
    if (at.x < 5.0f)
        return glm::vec3(0.0f, -9.8f, 0.0f);
    if (at.x < 10.0f)
        return glm::vec3(0.0f);
    return glm::vec3(-9.8f, 0.0f, 0.0f);
}

// The curves' throws: along +x, a little up, spread in speed.
m3dV Throw(int i) { return m3dV{6.0f + 0.004f * float(i), 3.0f + 0.001f * float(i), 0.0f}; }

void BM_GrenadeCurvePaths(benchmark::State& state)
{
    std::vector<sfxPOINTER_PATH_POINT> path;
    for (auto _ : state) {
        for (int i = 0; i < kCurves; ++i) {
            droSampleGrenadePath(m3dV{0.0f, 1.5f, 0.0f}, Throw(i), kSamples, kStep, &CurveBenchGravity, path);
            benchmark::DoNotOptimize(path.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCurves);
}
BENCHMARK(BM_GrenadeCurvePaths);

// The gravity comes from a lookup the sampling is handed, as the game's does.
using GLM_GRAVITY = glm::vec3 (*)(const glm::vec3&);

void GlmSample(const glm::vec3& start, const glm::vec3& velocity, GLM_GRAVITY gravity, std::vector<glm::vec4>& out)
{
    out.resize(kSamples);
    glm::vec3 p = start;
    glm::vec3 v = velocity;
    glm::vec3 a = gravity(p) * 0.93f;
    float t = 0.0f;
    for (int i = 0; i < kSamples; ++i) {
        const glm::vec3 point = p + v * t + a * (0.5f * t * t);
        out[size_t(i)] = glm::vec4(point, 1.0f);
        t += kStep;
        const glm::vec3 next = gravity(point) * 0.93f;
        const glm::vec3 change = glm::abs(next - a);
        if (change.x >= 1e-6f || change.y >= 1e-6f || change.z >= 1e-6f) {
            v += a * t;
            p = point;
            a = next;
            t = kStep;
        }
    }
}

void BM_GlmGrenadeCurvePaths(benchmark::State& state)
{
    std::vector<glm::vec4> path;
    GLM_GRAVITY gravity = &GlmBenchGravity;
    benchmark::DoNotOptimize(gravity);
    for (auto _ : state) {
        for (int i = 0; i < kCurves; ++i) {
            const m3dV v = Throw(i);
            GlmSample(glm::vec3(0.0f, 1.5f, 0.0f), glm::vec3(v.x, v.y, v.z), gravity, path);
            benchmark::DoNotOptimize(path.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCurves);
}
BENCHMARK(BM_GlmGrenadeCurvePaths);

}   // namespace
