/*
 * Fills an HDR parameter block from a parameter section and evaluates its exposure curve. Tables
 * pair each key with the float field it sets, and ReadFloats runs over a table to store the
 * values. gsrHdrReadParams resets the block before it visits the sub-sections, and that order
 * matters because ReadFloats passes the field's present value as the default. The curve is read
 * apart from the tables, since it can come as text or in another form.
 */
#include "engine/render/gsr_hdr_params.h"

#include "engine/ps/ps_getters.h"
#include "engine/ps/ps_section.h"

namespace {
// Pairs a key with a pointer to a float member, so another plain float needs one more table row
// and no reading code. Such a pointer can't name an array element, so the gamma values are read
// outside the tables.
struct FLOAT_KEY {
    const char* key;
    float gsrHDR_PARAMS::*field;
};

const FLOAT_KEY kHdrKeys[] = {
    {"adaptation_speed", &gsrHDR_PARAMS::adaptationSpeed},
    {"white_point", &gsrHDR_PARAMS::whitePoint},
    {"blue_shift_point", &gsrHDR_PARAMS::blueShiftPoint},
    {"blue_shift_amount", &gsrHDR_PARAMS::blueShiftAmount},
};

const FLOAT_KEY kBloomKeys[] = {
    {"bloom_point", &gsrHDR_PARAMS::bloomPoint},
    {"bloom_offset", &gsrHDR_PARAMS::bloomOffset},
    {"bloom_radius0", &gsrHDR_PARAMS::bloomRadius0},
    {"bloom_radius1", &gsrHDR_PARAMS::bloomRadius1},
    {"bloom_radius1_dscl", &gsrHDR_PARAMS::bloomRadius1Dscl},
    {"bloom_radius2", &gsrHDR_PARAMS::bloomRadius2},
    {"bloom_radius2_dscl", &gsrHDR_PARAMS::bloomRadius2Dscl},
    {"bloom_radius3", &gsrHDR_PARAMS::bloomRadius3},
    {"bloom_intensity0", &gsrHDR_PARAMS::bloomIntensity0},
    {"bloom_intensity1", &gsrHDR_PARAMS::bloomIntensity1},
    {"bloom_intensity2", &gsrHDR_PARAMS::bloomIntensity2},
    {"bloom_intensity3", &gsrHDR_PARAMS::bloomIntensity3},
    {"bloom_intensity0_bl", &gsrHDR_PARAMS::bloomIntensity0Bl},
    {"bloom_intensity1_bl", &gsrHDR_PARAMS::bloomIntensity1Bl},
    {"bloom_intensity2_bl", &gsrHDR_PARAMS::bloomIntensity2Bl},
};

const FLOAT_KEY kStreakKeys[] = {
    {"streak_point", &gsrHDR_PARAMS::streakPoint},         {"streak_offset", &gsrHDR_PARAMS::streakOffset},
    {"streak_radius", &gsrHDR_PARAMS::streakRadius},       {"streak_angle", &gsrHDR_PARAMS::streakAngle},
    {"streak_intencity", &gsrHDR_PARAMS::streakIntensity},   // spelled as the data files spell it
};

// The exposure curve: the text "x;y|x;y|..." or an array of pairs. A
// value that holds no point leaves no curve.
void ReadExposureCurve(const psSECTION& hdr, gsrHDR_PARAMS& block)
{
    const char* key = "auto_exposure_spline";
    const dsDATA value = hdr.GetValue(key);
    if (psValueKind(value) != PS_KIND_STRING) {
        hdr.GetSpline(key, block.exposureCurve);
        return;
    }
    dsSTRING text;
    hdr.GetString(key, text);
    // The new curve has no owner until the block takes it, so a failed parse has to release it
    // here. The block's curve then stays as it was, null after the reset in gsrHdrReadParams.
    auto* curve = new dsREF_OBJECT<m3dSPL_LINEAR1D>();
    if (m3dSplineFromText(text.CStr(), *curve))
        block.exposureCurve = curve;
    else
        curve->Release();
}

template <size_t N>
void ReadFloats(const psSECTION& section, const FLOAT_KEY (&keys)[N], gsrHDR_PARAMS& block)
{
    for (const FLOAT_KEY& k : keys)
        block.*k.field = section.GetFloatDef(k.key, block.*k.field);
}
}   // namespace

float gsrHDR_PARAMS::ExposureKey(float adapted) const
{
    return exposureCurve ? exposureCurve->Evaluate(adapted) : 1.0f;
}

void gsrHdrReadParams(const psSECTION& section, gsrHDR_PARAMS& block)
{
    // Without this reset, a block read a second time would keep the first section's values for
    // keys the second one lacks.
    block = gsrHDR_PARAMS();
    if (section.IsNull())
        return;
    const psSECTION hdr = section.GetSectionDef("hdr");
    if (!hdr.IsNull()) {
        ReadExposureCurve(hdr, block);
        ReadFloats(hdr, kHdrKeys, block);
        block.gamma[0] = hdr.GetFloatDef("gamma_r", 1.0f);
        block.gamma[1] = hdr.GetFloatDef("gamma_g", 1.0f);
        block.gamma[2] = hdr.GetFloatDef("gamma_b", 1.0f);
    }
    const psSECTION bloom = section.GetSectionDef("bloom");
    if (!bloom.IsNull())
        ReadFloats(bloom, kBloomKeys, block);
    const psSECTION streak = section.GetSectionDef("streak");
    if (!streak.IsNull())
        ReadFloats(streak, kStreakKeys, block);
}
