/*
 * Fills a sky record from the "sky" part of a section and refuses values that would break the
 * divisions and radius arithmetic done with them. Reading works on a copy of the caller's record:
 * keys are read over it, the viewer position, inverse thickness and sun angles or direction are
 * derived, and the checker judges the result. Only a copy that passes replaces the caller's
 * record, so a refusal leaves the old sky whole. The checker changes nothing in the record and
 * stops at the first bad value.
 */
#include "engine/env/sky/gsr_sky_params.h"

#include <cmath>

#include "engine/ds/ds_data.h"
#include "engine/env/sky/env_linear_colour.h"
#include "engine/ps/ps_section.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.29578f;
// Past this the squares of the radii leave the float range.
constexpr float kLargestRadius = 1e18f;

// A missing key does not keep the old colour: `out` becomes the conversion of four zeros.
void ReadColour(const psSECTION& section, const char* key, float out[4])
{
    const m3dCOLOR none = {0.0f, 0.0f, 0.0f, 0.0f};
    envLinearColour(section.GetVector4Def(key, none), out);
}

// Returns false so that a check can refuse in one return statement; a null `refusal` just drops
// the reason.
bool Refuse(dsSTRING* refusal, const dsSTRING& reason)
{
    if (refusal)
        *refusal = reason;
    return false;
}

bool IsFinite(float value) { return std::isfinite(value); }

}   // namespace

bool gsrCheckSkyParams(const gsrSKY_PARAMS& record, dsSTRING* refusal)
{
    const float rp = record.planet.radius;
    const float ra = record.atmosphere.radius;
    const float h = record.viewHeight;
    const struct {
        const char* key;
        float value;
    } lengths[] = {{"earth_radius", rp}, {"atmosphere_radius", ra}, {"view_height", h}};
    for (const auto& length : lengths) {
        // Tested before the sign, because NaN < 0 is false and would slip through. Zero is
        // accepted for all three lengths.
        if (!IsFinite(length.value))
            return Refuse(refusal, dsStrFormat("%s %g is no finite number", length.key, double(length.value)));
        if (length.value < 0.0f)
            return Refuse(refusal, dsStrFormat("%s %g below 0", length.key, double(length.value)));
    }
    // Bounding this one radius is enough: the next check puts the planet's radius and the view
    // height, neither negative, below it.
    if (ra > kLargestRadius)
        return Refuse(refusal, dsStrFormat("atmosphere_radius %g above %g", double(ra), double(kLargestRadius)));
    // The thickness must be above the viewer's height and its inverse a
    // number.
    if (!(ra > rp + h) || !IsFinite(1.0f / (ra - rp)))
        return Refuse(refusal, dsStrFormat("atmosphere_radius %g not above earth_radius %g + view_height %g",
                                           double(ra), double(rp), double(h)));
    const struct {
        const char* key;
        float value;
    } heights[] = {{"rayleighH", record.rayleighH}, {"mieH", record.mieH}};
    // Written as a negated comparison so that NaN is refused along with zero and negatives.
    for (const auto& height : heights)
        if (!(height.value > 0.0f) || !IsFinite(height.value))
            return Refuse(refusal, dsStrFormat("%s %g not above 0", height.key, double(height.value)));
    for (float wavelength : record.wavelength) {
        // The Rayleigh term divides by the fourth power.
        const float fourth = wavelength * wavelength * wavelength * wavelength;
        // The wavelength alone is not enough to test: 1e-12 is above 0 but its fourth power
        // underflows to 0, and 1e10 overflows to infinity.
        if (!(wavelength > 0.0f) || !(fourth > 0.0f) || !IsFinite(fourth))
            return Refuse(refusal, dsStrFormat("wavelength %g %g %g not above 0 in each", double(record.wavelength[0]),
                                               double(record.wavelength[1]), double(record.wavelength[2])));
    }
    const struct {
        const char* key;
        float value;
    } constants[] = {{"rayleighK", record.rayleighK}, {"mieK", record.mieK}};
    // Unlike the heights, 0 is allowed here: these are factors, and 0 just removes their term.
    for (const auto& constant : constants)
        if (!(constant.value >= 0.0f) || !IsFinite(constant.value))
            return Refuse(refusal,
                          dsStrFormat("%s %g below 0 or no finite number", constant.key, double(constant.value)));
    if (!record.sunDirection.IsFinite())
        return Refuse(refusal,
                      dsStrFormat("sun direction %g %g %g is no finite direction", double(record.sunDirection.x),
                                  double(record.sunDirection.y), double(record.sunDirection.z)));
    // The record holds radians; the message converts back to the degrees the key is written in.
    if (!IsFinite(record.visibleVertAngle))
        return Refuse(refusal, dsStrFormat("visibleVertAngle %g is no finite number",
                                           double(record.visibleVertAngle * kRadiansToDegrees)));
    return true;
}

// A null section or one without "sky" counts as success and leaves `record` untouched.
bool gsrReadSkyParams(const psSECTION& section, gsrSKY_PARAMS& record, dsSTRING* refusal)
{
    if (section.IsNull())
        return true;
    psSECTION sky = section.GetSectionDef("sky");
    if (sky.IsNull())
        return true;
    gsrSKY_PARAMS read = record;

    const psSECTION flare = sky.GetSectionDef("sunFlare");
    // Without "sunFlare" the flare fields keep their values; with it, each key left out resets its
    // field to zero or an empty name.
    if (!flare.IsNull()) {
        ReadColour(flare, "discColor", read.discColour);
        read.discIntensity = flare.GetFloatDef("discIntens", 0.0f);
        read.discSize = flare.GetFloatDef("discSize", 0.0f);
        ReadColour(flare, "flareColor", read.flareColour);
        read.flareIntensity = flare.GetFloatDef("flareIntens", 0.0f);
        read.flareSize = flare.GetFloatDef("flareSize", 0.0f);
        read.lensFlareIntensity = flare.GetFloatDef("lensFlareIntens", 0.0f);
        read.lensFlare = flare.GetStringDef("lensFlare", dsSTRING());
    }

    read.planet.centre = read.atmosphere.centre = read.viewer = {0.0f, 0.0f, 0.0f};
    read.planet.radius = sky.GetFloatDef("earth_radius", read.planet.radius);
    read.atmosphere.radius = sky.GetFloatDef("atmosphere_radius", read.atmosphere.radius);
    // Equal radii give infinity here, which goes no further because the check below refuses that
    // copy.
    read.inverseThickness = 1.0f / (read.atmosphere.radius - read.planet.radius);
    read.viewHeight = sky.GetFloatDef("view_height", read.viewHeight);
    // The centres sit at the origin, so the viewer stands on the y axis: radius 6000 and height 2
    // give y = 6002.
    read.viewer.y = read.viewHeight + read.planet.radius;

    read.rayleighK = sky.GetFloatDef("rayleighK", read.rayleighK);
    read.rayleighH = sky.GetFloatDef("rayleighH", read.rayleighH);
    read.mieK = sky.GetFloatDef("mieK", read.mieK);
    read.mieG = sky.GetFloatDef("mieG", read.mieG);
    read.mieH = sky.GetFloatDef("mieH", read.mieH);
    const m3dV wavelength =
        sky.GetVectorDef("wavelength", m3dV{read.wavelength[0], read.wavelength[1], read.wavelength[2]});
    read.wavelength[0] = wavelength.x;
    read.wavelength[1] = wavelength.y;
    read.wavelength[2] = wavelength.z;
    // The texture keys do not fall back on the record: a section naming no texture clears it, and
    // the sky is built from the scattering tables again.
    read.skyTexture = sky.GetStringDef("skyTexture", dsSTRING());
    read.skyTextureIntensity = sky.GetFloatDef("skyTextureIntensity", 0.0f);
    read.skyTextureRotation = sky.GetFloatDef("skyTextureRotation", 0.0f);
    ReadColour(sky, "sunColor", read.sunColour);
    read.sunColourMultiplier = sky.GetFloatDef("sunColorMultiplier", read.sunColourMultiplier);

    // One angle key is enough to choose this form; the other angle then comes from the record and
    // "sunDir" is ignored.
    const bool byAngles = sky.HasKey("sunAzimuth") || sky.HasKey("sunPitch");
    if (byAngles) {
        read.sunAzimuth = sky.GetFloatDef("sunAzimuth", read.sunAzimuth);
        read.sunPitch = sky.GetFloatDef("sunPitch", read.sunPitch);
        const float a = read.sunAzimuth * kDegreesToRadians;
        const float p = read.sunPitch * kDegreesToRadians;
        // Azimuth turns from +x towards +z and pitch rises towards +y, giving unit length: azimuth
        // 90, pitch 30 is about (0, 0.5, 0.866).
        read.sunDirection = {std::cos(p) * std::cos(a), std::sin(p), std::cos(p) * std::sin(a)};
    } else {
        // The inverse of the angle form: (0, 1, 1) normalises to (0, 0.707, 0.707), giving pitch
        // 45 and azimuth 90.
        read.sunDirection = sky.GetVectorDef("sunDir", read.sunDirection);
        read.sunDirection.NormalizeOrUp();
        // asin of a component a rounding step past 1 would be no number.
        const float y = std::fmax(-1.0f, std::fmin(read.sunDirection.y, 1.0f));
        read.sunPitch = std::asin(y) * kRadiansToDegrees;
        read.sunAzimuth = std::atan2(read.sunDirection.z, read.sunDirection.x) * kRadiansToDegrees;
    }

    read.visibleVertAngle = sky.GetFloatDef("visibleVertAngle", 0.0f) * kDegreesToRadians;
    read.outscatterFromFog = sky.GetBoolDef("outscatterFromFog", read.outscatterFromFog) ? 1 : 0;
    read.outscatterFromFogAmount = sky.GetFloatDef("outscatterFromFogAmount", read.outscatterFromFogAmount);

    if (!gsrCheckSkyParams(read, refusal))
        return false;
    // Done only after the check, so a refused section gains no keys. Once the angles are present,
    // a later read of them takes the angle form and no longer looks at "sunDir".
    if (!byAngles) {
        sky.SetValue("sunAzimuth", dsDATA::FromFloat(read.sunAzimuth), PS_SET_REPLACE);
        sky.SetValue("sunPitch", dsDATA::FromFloat(read.sunPitch), PS_SET_REPLACE);
    }
    record = read;
    return true;
}
