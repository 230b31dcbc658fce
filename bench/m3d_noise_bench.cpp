// Speed of the gradient noise and the half-float conversions beside glm,
// the library a user would otherwise pick: m3dNOISE_GRAD::Evaluate beside
// glm::perlin (both classic lattice gradient noise in 3D), and
// m3dHalfFromFloat / m3dFloatFromHalf beside glm::packHalf1x16 /
// glm::unpackHalf1x16. Each benchmark works through an array of inputs so
// that nothing folds away; items are values computed.
#include <benchmark/benchmark.h>

#include "engine/m3d/m3d_noise.h"
#include "engine/m3d/m3d_quant_formats.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/m3d/m3d_startup.h"

#include <glm/glm.hpp>
#include <glm/gtc/noise.hpp>
#include <glm/gtc/packing.hpp>

#include <cmath>
#include <vector>

namespace {

// Fills arrays of inputs from fixed seeds, runs one conversion or noise function over them per
// pass and writes the results to an output array. Paired benchmarks call the same generator, so
// the noise pair sees the same points and the packing pair the same floats. Input conversion and
// allocation stay ahead of the timed loops. Only the engine's noise needs the library started
// first and shut down afterwards.
constexpr int kValues = 4096;

std::vector<m3dV> MakePoints()
{
    // The generator is local and its seed fixed, so each call starts the sequence afresh and
    // yields the same points.
    m3dRAND r{2024};
    std::vector<m3dV> out(kValues);
    for (m3dV& p : out)
        p = {r.NextFloatSym(100.0f), r.NextFloatSym(100.0f), r.NextFloatSym(100.0f)};
    return out;
}

// Floats over the half range: small, normal and large magnitudes of both signs.
std::vector<float> MakeFloats()
{
    // The power of two spreads the values over many magnitudes, where a plain uniform draw would
    // leave few tiny ones. Exponents below -14 reach the subnormal halves: 0.5 * 2^-20 is 2^-21.
    // At the top, 2^15 = 32768 stays under the largest finite half, 65504, so overflow to infinity
    // is not exercised.
    m3dRAND r{7};
    std::vector<float> out(kValues);
    for (float& f : out)
        f = r.NextFloatSym(1.0f) * std::ldexp(1.0f, r.NextIntRange(-20, 15));
    return out;
}

void BM_NoiseGrad(benchmark::State& state)
{
    // Must come before the global noise is fetched; the matching m3dTerm waits until the last use
    // of that pointer.
    m3dInit();
    const m3dNOISE_GRAD* noise = m3dGlobalNoise();
    const std::vector<m3dV> points = MakePoints();
    std::vector<float> out(kValues);
    for (auto _ : state) {
        for (int i = 0; i < kValues; ++i)
            out[i] = noise->Evaluate(points[i]);
        // Makes the compiler treat the stored results as observed, so it can't drop the writes to
        // out.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kValues);
    m3dTerm();
}
BENCHMARK(BM_NoiseGrad);

void BM_GlmPerlin(benchmark::State& state)
{
    const std::vector<m3dV> points = MakePoints();
    // Copied to glm's type before timing, so the loop measures the noise alone.
    std::vector<glm::vec3> in(kValues);
    for (int i = 0; i < kValues; ++i)
        in[i] = glm::vec3(points[i].x, points[i].y, points[i].z);
    std::vector<float> out(kValues);
    for (auto _ : state) {
        for (int i = 0; i < kValues; ++i)
            out[i] = glm::perlin(in[i]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_GlmPerlin);

void BM_HalfFromFloat(benchmark::State& state)
{
    const std::vector<float> in = MakeFloats();
    std::vector<uint16_t> out(kValues);
    for (auto _ : state) {
        for (int i = 0; i < kValues; ++i)
            out[i] = m3dHalfFromFloat(in[i]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_HalfFromFloat);

void BM_GlmPackHalf(benchmark::State& state)
{
    const std::vector<float> in = MakeFloats();
    std::vector<uint16_t> out(kValues);
    for (auto _ : state) {
        for (int i = 0; i < kValues; ++i)
            out[i] = glm::packHalf1x16(in[i]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_GlmPackHalf);

void BM_FloatFromHalf(benchmark::State& state)
{
    const std::vector<float> floats = MakeFloats();
    std::vector<uint16_t> in(kValues);
    // The halves are prepared with the engine's own packer, outside the timed loop, so that only
    // decoding is measured.
    for (int i = 0; i < kValues; ++i)
        in[i] = m3dHalfFromFloat(floats[i]);
    std::vector<float> out(kValues);
    for (auto _ : state) {
        for (int i = 0; i < kValues; ++i)
            out[i] = m3dFloatFromHalf(in[i]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_FloatFromHalf);

void BM_GlmUnpackHalf(benchmark::State& state)
{
    const std::vector<float> floats = MakeFloats();
    std::vector<uint16_t> in(kValues);
    // These halves come from glm's packer, so each decoder reads what its own library encoded from
    // the same floats.
    for (int i = 0; i < kValues; ++i)
        in[i] = glm::packHalf1x16(floats[i]);
    std::vector<float> out(kValues);
    for (auto _ : state) {
        for (int i = 0; i < kValues; ++i)
            out[i] = glm::unpackHalf1x16(in[i]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_GlmUnpackHalf);

}   // namespace
