/*
 * Computes the fog constants for one camera into a single shared set, and evaluates the height fog
 * and the atmosphere's colour on the CPU. gsrPrepareFogConstants comes first, since
 * gsrPrepareFogVolumes reads the set through gsrAtmosphereColor to find the local fog colour;
 * gsrPrepareLocalFogColor then copies that colour in. Preparing the next camera overwrites the
 * set, so its readers must be done with it by then.
 */
#include "engine/env/sky/gsr_fog_consts.h"

#include <algorithm>
#include <cmath>

#include "engine/env/sky/fog_params.h"
#include "engine/env/sky/gsr_fog_volumes.h"
#include "engine/env/sky/gsr_sky.h"

namespace {

constexpr float kLeastFogHeight = 1e-6f;
constexpr float kLevelPath = 0.01f;

gsrFOG_CONSTANTS gConstants;

void Scaled(const float in[4], float exposure, float out[4])
{
    for (int c = 0; c < 4; ++c)
        out[c] = in[c] * exposure;
}

}   // namespace

gsrFOG_CONSTANTS& gsrGetFogConstants() { return gConstants; }

void gsrFogParamsAt(const fogPARAMS& fog, float y, float out[4])
{
    const float height = fog.height > kLeastFogHeight ? fog.height : kLeastFogHeight;
    // At sea level this is the density itself; one height H above, about 0.37 of it.
    const float rho = fog.density * std::exp(-(y - fog.seaLevel) / height);
    out[0] = rho;
    out[1] = 1.0f / height;
    out[2] = rho * fog.artistDensityOffset;
    out[3] = fog.cutoffDistance;
}

void gsrPrepareFogConstants(const fogPARAMS& fog, const gsrSKY& sky, const m3dV& eye, float exposure)
{
    gsrFOG_CONSTANTS& k = gConstants;
    for (int c = 0; c < 3; ++c)
        k.fogColor[c] = fog.colour[c] * fog.colourMultiplier;
    k.fogColor[3] = 0.0f;
    const float fullColour[4] = {k.fogColor[0], k.fogColor[1], k.fogColor[2], fog.colour[3] * fog.colourMultiplier};
    Scaled(fullColour, exposure, k.fogColorHDR);

    const gsrSKY_PARAMS& p = sky.params;
    const float light[4] = {-p.sunDirection.x, -p.sunDirection.y, -p.sunDirection.z, 0.0f};
    std::copy(light, light + 4, k.fogSunDir);
    for (int c = 0; c < 3; ++c) {
        const float w = p.wavelength[c];
        const float sun = p.sunColourMultiplier * p.sunColour[c];
        k.fogRayleighFactor[c] =
            w > 0.0f ? fog.rayleighInscatter / (w * w * w * w) * p.rayleighK * sky.horizonRayleigh[c] * sun : 0.0f;
    }
    k.fogRayleighFactor[3] = 0.0f;
    const float rayleigh[4] = {k.fogRayleighFactor[0], k.fogRayleighFactor[1], k.fogRayleighFactor[2], 255.0f};
    Scaled(rayleigh, exposure, k.fogRayleighFactorHDR);
    gsrFogParamsAt(fog, eye.y, k.fogParams);
}

void gsrPrepareLocalFogColor(float exposure)
{
    const float* local = gsrGetFogVolumes().localColour;
    std::copy(local, local + 3, gConstants.fogColor2);
    gConstants.fogColor2[3] = 0.0f;
    Scaled(local, exposure, gConstants.fogColor2HDR);
}

m3dCOLOR gsrFogTransmittance(const float fogParams[4], const m3dV& point, const m3dV& eye)
{
    const float rho = fogParams[0];
    const float inverseHeight = fogParams[1];
    const float cutoff = fogParams[3];
    const m3dV path = point - eye;
    const float d = path.Length();
    // Beyond the cut-off distance the path counts as cut to it; without
    // one (0) it counts whole.
    const float m = cutoff > 0.0f && d > 0.0f ? cutoff / std::max(cutoff, d) : 1.0f;
    // With a cut-off of 100 and a point 400 away, m is 0.25, so both the height change and the
    // length shrink to a quarter.
    const float r = path.y * m;
    const float tau = d * m * rho;
    const float x = r * inverseHeight;
    // The averaged falloff (1 - exp(-x)) / x tends to 1 near x = 0 but divides by 0 there, hence
    // the plain tau for level paths. A climb of one H gives x = 1 and a factor of about 0.63.
    const float depth = std::fabs(r) > kLevelPath ? tau * (1.0f - std::exp(-x)) / x : tau;
    // A depth of 1 left after the offset halves the light; a depth below the offset gives more
    // than 1 and is clamped, and a NaN counts as opaque.
    const float t = std::exp2(-(depth - fogParams[2]));
    return m3dCOLOR{0.0f, 0.0f, 0.0f, std::clamp(std::isnan(t) ? 0.0f : t, 0.0f, 1.0f)};
}

m3dCOLOR gsrAtmosphereColor(const gsrFOG_CONSTANTS& constants, const m3dV& direction)
{
    const float length = direction.Length();
    const m3dV toward = length > 0.0f ? direction * (1.0f / length) : m3dV{0.0f, 0.0f, 0.0f};
    const m3dV sun = {constants.fogSunDir[0], constants.fogSunDir[1], constants.fogSunDir[2]};
    const float c = toward.x * sun.x + toward.y * sun.y + toward.z * sun.z;
    // The square makes the sign of the sun direction irrelevant: the phase is 1.5 along the light
    // and 0.75 across it or for a zero direction.
    const float phase = (c * c + 1.0f) * 0.75f;
    const float* k = constants.fogRayleighFactor;
    const float* f = constants.fogColor;
    return m3dCOLOR{k[0] * phase + f[0], k[1] * phase + f[1], k[2] * phase + f[2], phase * 255.0f + f[3]};
}
