/*
 * Reads a fog block from a section, blends two blocks and writes one out as text, with no state
 * kept between calls. Reading stores derived values, a linear-light colour and a height already
 * multiplied by its scale, and blending and dumping work on those stored forms. Three small
 * helpers decide how a value moves between two blocks: evenly by difference, evenly by ratio, or
 * by ratio with a small offset that admits zero.
 */
#include "engine/env/sky/fog_params.h"

#include <cmath>

#include "engine/env/sky/env_linear_colour.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/ps/ps_section.h"

namespace {

constexpr float kLeastHeightScale = 1e-6f;
constexpr float kBlendOffset = 1e-6f;

float Linear(float to, float from, float t) { return from + t * (to - from); }

// Between two positive values the blend moves evenly in ratio; a value of
// 0 or less has no logarithm, so such a pair blends linearly.
float Geometric(float to, float from, float t)
{
    if (!(to > 0.0f && from > 0.0f))
        return Linear(to, from, t);
    // From 1 to 100 at t = 0.5 this gives 10, the geometric mean, where the linear blend would
    // give 50.5.
    const float low = std::log(from);
    return std::exp(low + t * (std::log(to) - low));
}

float GeometricFromZero(float to, float from, float t)
{
    // The offset keeps the logarithm finite at 0 and is taken off again afterwards: from 0 to 1 at
    // t = 0.5 gives about 0.001. Both values must lie above -1e-6.
    const float low = std::log(from + kBlendOffset);
    return std::exp(low + t * (std::log(to + kBlendOffset) - low)) - kBlendOffset;
}

}   // namespace

void fogReadParams(const psSECTION& section, fogPARAMS& block)
{
    if (section.IsNull())
        return;
    const psSECTION fog = section.GetSectionDef("fog");
    if (fog.IsNull())
        return;
    block.density = fog.GetFloatDef("density", 0.0f);
    block.artistDensityOffset = fog.GetFloatDef("artistTweakDensityOffset", 0.0f);
    block.volumeDensityOffset = fog.GetFloatDef("volumeDensityOffset", 0.0f);
    const float scale = fog.GetFloatDef("atmosphereHeightScale", 2.0f);
    // Written so that a NaN scale also ends at the floor.
    block.heightScale = scale > kLeastHeightScale ? scale : kLeastHeightScale;
    // Needs heightScale set first: a height of 1000 with the default scale of 2 is stored as 1000.
    block.height = fog.GetFloatDef("atmosphereHeight", 0.0f) * block.heightScale * 0.5f;
    block.cutoffDistance = fog.GetFloatDef("atmosphereCutoffDist", 0.0f);
    block.seaLevel = fog.GetFloatDef("atmosphereSeaLevel", 0.0f);
    const m3dCOLOR none = {0.0f, 0.0f, 0.0f, 0.0f};
    envLinearColour(fog.GetVector4Def("color", none), block.colour);
    block.colourMultiplier = fog.GetFloatDef("colorMultiplier", 0.0f);
    block.inscatterFromSky = fog.GetBoolDef("inscatterFromSky", 0) ? 1 : 0;
    block.rayleighInscatter = fog.GetFloatDef("rayleighInscatter", 0.0f);
}

void fogBlend(const fogPARAMS& to, const fogPARAMS& from, fogPARAMS& out, float t)
{
    // Each field is read from both inputs before the same field of out is written, which is what
    // lets out be one of them.
    out.density = GeometricFromZero(to.density, from.density, t);
    for (int i = 0; i < 3; ++i) {
        out.geometric[i] = Geometric(to.geometric[i], from.geometric[i], t);
        out.linear[i] = Linear(to.linear[i], from.linear[i], t);
    }
    out.artistDensityOffset = Linear(to.artistDensityOffset, from.artistDensityOffset, t);
    out.volumeDensityOffset = Linear(to.volumeDensityOffset, from.volumeDensityOffset, t);
    out.cutoffDistance = Linear(to.cutoffDistance, from.cutoffDistance, t);
    out.seaLevel = Linear(to.seaLevel, from.seaLevel, t);
    out.height = Geometric(to.height, from.height, t);
    for (int c = 0; c < 3; ++c)
        out.colour[c] = Linear(to.colour[c], from.colour[c], t);
    out.colourMultiplier = GeometricFromZero(to.colourMultiplier, from.colourMultiplier, t);
    out.inscatterFromSky = t < 0.5f ? from.inscatterFromSky : to.inscatterFromSky;
    out.rayleighInscatter = Linear(to.rayleighInscatter, from.rayleighInscatter, t);
}

void fogDumpParams(dsSTRING& text, const fogPARAMS& block)
{
    dsSTRING line;
    // heightScale is not printed, so the height shown cannot be turned back into the key's value
    // from this text alone.
    line.Format("density: %f\nartistTweakDensityOffset: %f\nvolumeDensityOffset: %f\natmosphereHeight: %f\n"
                "atmosphereCutoffDist: %f\natmosphereSeaLevel: %f\ncolor: %f %f %f\ncolorMultiplier: %f\n"
                "inscatterFromSkyAmount: %f\ninscatterFromSky: %s\n",
                double(block.density), double(block.artistDensityOffset), double(block.volumeDensityOffset),
                double(block.height), double(block.cutoffDistance), double(block.seaLevel), double(block.colour[0]),
                double(block.colour[1]), double(block.colour[2]), double(block.colourMultiplier),
                double(block.rayleighInscatter), block.inscatterFromSky ? "true" : "false");
    text += line;
}
