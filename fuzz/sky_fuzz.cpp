// Fuzz target for the sky and fog parameters: any input is the text of a
// parameter script, whose "sky" is read by gsrReadSkyParams over an
// Earth-like atmosphere and whose "fog" by fogReadParams. A sky refused
// says why and leaves the record as it was; a sky taken passes the check,
// reads again from the section it wrote its sun angles back into, and
// gives tables, a horizon and a dome without a NaN or an infinity (small
// tables: the rows and columns cover the same angles as the game's). A
// fog block keeps its height scale at 1e-6 or more and blends and prints
// from any values.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/env/sky/fog_params.h"
#include "engine/env/sky/gsr_sky_params.h"
#include "engine/env/sky/gsr_sky_scatter.h"
#include "engine/ps/ps_loader.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_data_system.h"

namespace {

constexpr int32_t kTableSize = 9;

constexpr char kAtmosphere[] = "sky = { earth_radius = 6360; atmosphere_radius = 6420; view_height = 0.1;"
                               " rayleighK = 0.0025; rayleighH = 8; mieK = 0.001; mieG = 0.76; mieH = 1.2;"
                               " wavelength = [0.65 0.57 0.475]; sunPitch = 35; sunAzimuth = 120;"
                               " visibleVertAngle = 90; }";

psSECTION Parse(const dsSTRING& text) { return psLOADER::Get()->ParseText(text, "", "", "sky_data.ps"); }

bool Finite(const float* values, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(values[i]))
            return false;
    return true;
}

// The fields a refused read must leave as they were (the strings aside).
bool SameAtmosphere(const gsrSKY_PARAMS& a, const gsrSKY_PARAMS& b)
{
    return std::memcmp(&a.planet, &b.planet, sizeof a.planet) == 0 && a.atmosphere.radius == b.atmosphere.radius &&
           a.viewHeight == b.viewHeight && a.rayleighK == b.rayleighK && a.rayleighH == b.rayleighH &&
           a.mieK == b.mieK && a.mieH == b.mieH && std::memcmp(a.wavelength, b.wavelength, sizeof a.wavelength) == 0 &&
           std::memcmp(&a.sunDirection, &b.sunDirection, sizeof a.sunDirection) == 0 &&
           a.visibleVertAngle == b.visibleVertAngle;
}

void CheckSky(const psSECTION& root, const gsrSKY_PARAMS& base)
{
    gsrSKY_PARAMS sky = base;
    dsSTRING refusal;
    if (!gsrReadSkyParams(root, sky, &refusal)) {
        tvxfuzz::Check(!refusal.IsEmpty() && SameAtmosphere(sky, base));
        return;
    }
    tvxfuzz::Check(gsrCheckSkyParams(sky));
    gsrSKY_PARAMS again = sky;
    tvxfuzz::Check(gsrReadSkyParams(root, again) && again.sunDirection.IsFinite());

    gsrSKY_TABLES tables;
    gsrSkyComputeTables(sky, kTableSize, tables);
    tvxfuzz::Check(std::isfinite(tables.rayleighScale) && tables.rayleighScale >= 0.0f);
    tvxfuzz::Check(std::isfinite(tables.mieScale) && tables.mieScale >= 0.0f);
    const gsrSKY_INSCATTER horizon = gsrSkyHorizon(sky, kTableSize);
    tvxfuzz::Check(Finite(horizon.rayleigh, 4) && Finite(horizon.mie, 4));

    dsVECTOR<gsrSKY_DOME_VERTEX> vertices;
    dsVECTOR<uint16_t> indices;
    gsrSkyComputeDome(sky, vertices, indices);
    for (int32_t i = 0; i < vertices.Count(); ++i) {
        const gsrSKY_DOME_VERTEX& v = vertices[i];
        const float values[5] = {v.x, v.y, v.z, v.u, v.v};
        tvxfuzz::Check(Finite(values, 5));
    }
    for (int32_t i = 0; i < indices.Count(); ++i)
        tvxfuzz::Check(indices[i] < vertices.Count());
}

void CheckFog(const psSECTION& root)
{
    fogPARAMS fog;
    fogReadParams(root, fog);
    if (root.GetSectionDef("fog").IsNull())
        return;
    tvxfuzz::Check(fog.heightScale >= 1e-6f && (fog.inscatterFromSky == 0 || fog.inscatterFromSky == 1));
    const fogPARAMS none;
    fogPARAMS blended;
    for (const float t : {0.0f, 0.5f, 1.0f})
        fogBlend(fog, none, blended, t);
    dsSTRING text;
    fogDumpParams(text, blended);
    tvxfuzz::Check(!text.IsEmpty());
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const gsrSKY_PARAMS base = [] {
        tvxfuzz::StartDataSystem();
        psLoaderCreate();
        gsrSKY_PARAMS params;
        tvxfuzz::Check(gsrReadSkyParams(Parse(kAtmosphere), params));
        return params;
    }();
    if (size > (1u << 16))
        return 0;
    const dsSTRING text(reinterpret_cast<const char*>(size ? data : nullptr), int(size));
    const psSECTION root = Parse(text);
    CheckSky(root, base);
    CheckFog(root);
    return 0;
}
