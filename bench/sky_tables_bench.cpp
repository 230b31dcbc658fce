// The sky's two 64 x 64 scattering tables of the demo's afternoon sky
// (an Earth-like atmosphere, the sun at pitch 35 and azimuth 120, the
// rows from the zenith to the horizon): gsrSkyComputeTables, the work of
// gsrBuildSkyTables between the horizon ring and the texture loads.
//
// Beside it, the same integrals as a plain loop over glm vectors: for
// each texel's direction the 20 view samples, each with the two 30-step
// trapezoid optical depths towards the viewer and towards the sun, then
// both tables' scales and their texel bytes. One iteration is both tables.
#include <benchmark/benchmark.h>

#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/env/sky/gsr_sky_params.h"
#include "engine/env/sky/gsr_sky_scatter.h"
#include "engine/ps/ps_loader.h"

namespace {

// Times two ways of filling the sky tables from one atmosphere, so that their figures can be set
// side by side. Both benchmarks parse the same text into sky parameters before timing starts; one
// hands them to the engine's function, the other copies them into its own struct and works texel
// by texel. In the plain loop, ray lengths feed the optical depths and these feed the attenuation
// of each view sample. The summed light waits in float arrays until the largest value is known and
// bytes can be written.
constexpr char kSky[] = "sky = { earth_radius = 6360; atmosphere_radius = 6420; view_height = 0.1;"
                        " rayleighK = 0.0025; rayleighH = 8; mieK = 0.001; mieG = 0.76; mieH = 1.2;"
                        " wavelength = [0.65 0.57 0.475]; sunAzimuth = 120; sunPitch = 35; visibleVertAngle = 90; }";

gsrSKY_PARAMS DemoSky()
{
    psLOADER loader;
    gsrSKY_PARAMS sky;
    gsrReadSkyParams(loader.ParseText(dsSTRING(kSky), "", "", "sky_data.ps"), sky);
    return sky;
}

void BM_gsrSkyComputeTables(benchmark::State& state)
{
    const gsrSKY_PARAMS sky = DemoSky();
    gsrSKY_TABLES tables;
    for (auto _ : state) {
        gsrSkyComputeTables(sky, gsrSKY_TABLE_SIZE, tables);
        benchmark::DoNotOptimize(tables.rayleigh[0]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * gsrSKY_TABLE_SIZE * gsrSKY_TABLE_SIZE);
}
BENCHMARK(BM_gsrSkyComputeTables)->Unit(benchmark::kMillisecond);

// The plain loop's atmosphere.
struct ATMOSPHERE {
    float planet, atmosphere, inverseThickness;
    float rayleighK, rayleighH, mieK, mieH;
    glm::vec3 inverseFourth;   // 1 / wavelength^4
    glm::vec3 viewer, toSun;
    float visibleVertAngle;
};

// Distance along the unit direction d to a sphere centred on the origin: the nearer crossing if it
// lies ahead, else the farther one, or 0 if that is behind too. From 6360.1 above the centre
// looking straight up at radius 6420, b is 6360.1 and root 6420, which gives 59.9. The inner max
// keeps a ray that misses from taking the root of a negative number.
float Distance(const glm::vec3& from, const glm::vec3& d, float radius)
{
    const float b = glm::dot(from, d);
    const float root = std::sqrt(std::max(b * b - (glm::dot(from, from) - radius * radius), 0.0f));
    return -b - root >= 0.0f ? -b - root : std::max(-b + root, 0.0f);
}

float Density(const glm::vec3& p, float planet, float height)
{
    return std::exp(-std::max(0.0f, glm::length(p) - planet) / height);
}

float Depth(const ATMOSPHERE& a, const glm::vec3& p, const glm::vec3& d, float length, float height)
{
    // The 1/30 and the loop bound must change together. Each step's end density is kept as the
    // next one's start, so 31 densities are evaluated, not 60.
    const float step = length * (1.0f / 30.0f);
    float previous = Density(p, a.planet, height);
    float sum = 0.0f;
    for (int k = 1; k <= 30; ++k) {
        const float next = Density(p + d * (float(k) * step), a.planet, height);
        sum += (next + previous) * step * 0.5f;
        previous = next;
    }
    return sum * a.inverseThickness;
}

// The Rayleigh part differs per channel through inverseFourth (a wavelength of 0.65 gives about
// 5.6, 0.475 about 19.6); the Mie part is the same for all three.
glm::vec3 Outscatter(const ATMOSPHERE& a, const glm::vec3& p, const glm::vec3& d, float length)
{
    const float fourPi = 12.566371f;
    return Depth(a, p, d, length, a.rayleighH) * a.rayleighK * fourPi * a.inverseFourth +
           glm::vec3(Depth(a, p, d, length, a.mieH) * a.mieK * fourPi);
}

void Inscatter(const ATMOSPHERE& a, const glm::vec3& d, glm::vec3& rayleigh, glm::vec3& mie)
{
    // One twentieth of the ray, tied to the 20 samples below, each taken at the middle of its
    // step.
    const float step = Distance(a.viewer, d, a.atmosphere) * 0.05f;
    rayleigh = mie = glm::vec3(0.0f);
    for (int k = 0; k < 20; ++k) {
        const float u = (float(k) + 0.5f) * step;
        const glm::vec3 q = a.viewer + d * u;
        // Both sums share this attenuation. It takes four Depth calls, or 124 densities, so with
        // the two below a texel costs 20 x 126 = 2,520 density evaluations.
        const glm::vec3 attenuation =
            a.inverseThickness *
            glm::exp(-(Outscatter(a, a.viewer, d, u) + Outscatter(a, q, a.toSun, Distance(q, a.toSun, a.atmosphere))));
        rayleigh += attenuation * (Density(q, a.planet, a.rayleighH) * step);
        mie += attenuation * (Density(q, a.planet, a.mieH) * step);
    }
}

void Encode(const glm::vec3& rgb, float scale, uint8_t* out)
{
    const float largest = std::max(rgb.x, std::max(rgb.y, rgb.z));
    // The negated comparisons are also true for NaN, so such a texel becomes four zero bytes
    // before anything is divided.
    if (!(largest > 0.0f) || !(scale > 0.0f)) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    // Splits the range between a multiplier in byte 0 and a colour in bytes 1 to 3: multiplier x
    // colour (before the gamma) x scale gives rgb back. With scale 4 and a largest channel of 1, k
    // is 0.5, the multiplier byte is 127 and that channel's byte is 186.
    const float k = 1.0f / std::sqrt(largest * scale);
    const glm::vec3 colour = glm::pow(glm::clamp(rgb * k, 0.0f, 1.0f), glm::vec3(0.45454544f));
    out[0] = uint8_t(255.0f * std::clamp(largest * k, 0.0f, 1.0f));
    for (int c = 0; c < 3; ++c)
        out[c + 1] = uint8_t(255.0f * colour[c]);
}

void BM_GlmSkyTables(benchmark::State& state)
{
    const gsrSKY_PARAMS sky = DemoSky();
    ATMOSPHERE a{};
    a.planet = sky.planet.radius;
    a.atmosphere = sky.atmosphere.radius;
    a.inverseThickness = sky.inverseThickness;
    a.rayleighK = sky.rayleighK;
    a.rayleighH = sky.rayleighH;
    a.mieK = sky.mieK;
    a.mieH = sky.mieH;
    for (int c = 0; c < 3; ++c)
        a.inverseFourth[c] = 1.0f / std::pow(sky.wavelength[c], 4.0f);
    a.viewer = glm::vec3(sky.viewer.x, sky.viewer.y, sky.viewer.z);
    a.toSun = glm::vec3(sky.sunDirection.x, sky.sunDirection.y, sky.sunDirection.z);
    a.visibleVertAngle = sky.visibleVertAngle;
    const int n = gsrSKY_TABLE_SIZE;
    std::vector<glm::vec3> rayleigh(n * n);
    std::vector<glm::vec3> mie(n * n);
    std::vector<uint8_t> rayleighTexels(n * n * 4);
    std::vector<uint8_t> mieTexels(n * n * 4);
    for (auto _ : state) {
        float rayleighScale = 0.0f;
        float mieScale = 0.0f;
        for (int i = 0; i < n; ++i) {
            // Dividing by n - 1 puts the first row exactly at the zenith and the last at
            // visibleVertAngle. Columns likewise run from 0 to a full turn, so the first and last
            // look the same way.
            const float fromZenith = float(i) * a.visibleVertAngle / float(n - 1);
            for (int j = 0; j < n; ++j) {
                const float azimuth = float(j) * 6.2831855f / float(n - 1);
                const glm::vec3 d =
                    glm::normalize(glm::vec3(std::cos(azimuth) * std::sin(fromZenith), std::cos(fromZenith),
                                             std::sin(azimuth) * std::sin(fromZenith)));
                Inscatter(a, d, rayleigh[i * n + j], mie[i * n + j]);
                rayleighScale =
                    std::max(rayleighScale,
                             glm::max(rayleigh[i * n + j].x, glm::max(rayleigh[i * n + j].y, rayleigh[i * n + j].z)));
                mieScale = std::max(mieScale, glm::max(mie[i * n + j].x, glm::max(mie[i * n + j].y, mie[i * n + j].z)));
            }
        }
        // A second pass, because Encode needs the largest channel of the whole table as its scale.
        for (int t = 0; t < n * n; ++t) {
            Encode(rayleigh[t], rayleighScale, &rayleighTexels[t * 4]);
            Encode(mie[t], mieScale, &mieTexels[t * 4]);
        }
        benchmark::DoNotOptimize(rayleighTexels[0]);
        benchmark::DoNotOptimize(mieTexels[0]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n * n);
}
BENCHMARK(BM_GlmSkyTables)->Unit(benchmark::kMillisecond);

}   // namespace
