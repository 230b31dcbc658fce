// The parameter records of the post-processing effect kinds: what gameplay
// code hands the store for one effect on one camera slot.
//
// Every record derives from gsrPP_PARAMS, which fixes its kind at
// construction; the constructors set each kind's defaults. AssignFrom copies
// a record of the same class (kinds 7 and 8 share one) and refuses any
// other, so a record never lands in the storage of a different kind.
#pragma once

#include <cstdint>

#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_spline.h"

// The effect kinds, in their fixed numeric order.
enum gsrPP_KIND : int32_t {
    PP_DOF = 0,
    PP_RADIAL_BLUR = 1,
    PP_MOTION_BLUR = 2,
    PP_FADE = 3,
    PP_LENS_FLARE = 4,
    PP_STRIPES = 5,
    PP_SCOPE_DISTORT = 6,
    PP_DESATURATION = 7,
    PP_UI_DESATURATION = 8,
    PP_BLUR = 9,
    PP_FILM_GRAIN = 10,
    PP_RGB_SEPARATION = 11,
    PP_THERMO_VISION = 12,
    PP_VIGNETTE = 13,
    gsrPP_KIND_COUNT = 14,
};

class gsrPP_PARAMS {
public:
    explicit gsrPP_PARAMS(gsrPP_KIND kind) : m_kind(kind) {}
    virtual ~gsrPP_PARAMS() = default;
    gsrPP_KIND Kind() const { return m_kind; }
    // Copies `other` into this record when both are of one class and kind;
    // false (nothing copied) otherwise.
    virtual bool AssignFrom(const gsrPP_PARAMS& other) = 0;

protected:
    gsrPP_PARAMS(const gsrPP_PARAMS&) = default;
    gsrPP_PARAMS& operator=(const gsrPP_PARAMS&) = default;

private:
    gsrPP_KIND m_kind;
};

// The copy of a record class with one fixed kind.
template <class SELF, gsrPP_KIND KIND>
class gsrPP_RECORD : public gsrPP_PARAMS {
public:
    gsrPP_RECORD() : gsrPP_PARAMS(KIND) {}
    bool AssignFrom(const gsrPP_PARAMS& other) override
    {
        const auto* same = dynamic_cast<const SELF*>(&other);
        if (!same || other.Kind() != Kind())
            return false;
        static_cast<SELF&>(*this) = *same;
        return true;
    }
};

struct gsrPP_DOF_PARAMS : gsrPP_RECORD<gsrPP_DOF_PARAMS, PP_DOF> {
    float distNear = 1.0f;
    float distFocus = 2.0f;
    float distFar = 3.0f;
    float rangeFocus = 0.0f;
    float maxDistFar = 4.0f;
    float radius = 0.0f;
    float blendFactor = 0.0f;
};

struct gsrPP_RADIAL_BLUR_PARAMS : gsrPP_RECORD<gsrPP_RADIAL_BLUR_PARAMS, PP_RADIAL_BLUR> {
    float position[3] = {};
    float holdTime = 0.0f;
    float fadeInTime = 0.0f;
    float fadeOutTime = 0.0f;
    float blur = 0.0f;
    float tint[4] = {};   // red, green, blue, alpha, 0-255
    float tintIntensity = 0.0f;
    float extra = 0.0f;

    // How strongly the request blurs: ((r + g + b) / 3 + 1) x (tint
    // intensity + 1) x blur.
    float Strength() const { return ((tint[0] + tint[1] + tint[2]) / 3.0f + 1.0f) * (tintIntensity + 1.0f) * blur; }
};

struct gsrPP_MOTION_BLUR_PARAMS : gsrPP_RECORD<gsrPP_MOTION_BLUR_PARAMS, PP_MOTION_BLUR> {};

struct gsrPP_FADE_PARAMS : gsrPP_RECORD<gsrPP_FADE_PARAMS, PP_FADE> {
    bool isPause = false;
    bool isKeep = false;
    float color[4] = {};   // 0-1
    dsREF_COUNT_PTR<m3dSPL_LINEAR1D> opacity;
    float duration = 0.0f;   // seconds
    int32_t extra = 0;
    dsSTRID name;   // the library fade's; null for a fade built on the fly
};

struct gsrFLARE_SOURCE {
    float position[3] = {};
    float colour[4] = {};   // 0-255
    float intensity = 0.0f;
    dsSTRING flareType;
};

struct gsrPP_LENS_FLARE_PARAMS : gsrPP_RECORD<gsrPP_LENS_FLARE_PARAMS, PP_LENS_FLARE> {
    gsrFLARE_SOURCE sources[2];
};

struct gsrPP_STRIPES_PARAMS : gsrPP_RECORD<gsrPP_STRIPES_PARAMS, PP_STRIPES> {
    float opacity = 0.0f;
};

struct gsrPP_SCOPE_DISTORT_PARAMS : gsrPP_RECORD<gsrPP_SCOPE_DISTORT_PARAMS, PP_SCOPE_DISTORT> {
    float animFreq = 0.0f;
    float minT = 0.6f;
    float maxT = 0.8f;
    float distort = 1.0f;
    float tiling = 1.0f;
};

// Kinds 7 (the camera's) and 8 (the player's pain and health effects).
class gsrPP_DESATURATION_PARAMS : public gsrPP_PARAMS {
public:
    // `kind` is PP_DESATURATION or PP_UI_DESATURATION; any other gives 7.
    explicit gsrPP_DESATURATION_PARAMS(gsrPP_KIND kind = PP_DESATURATION)
        : gsrPP_PARAMS(kind == PP_UI_DESATURATION ? PP_UI_DESATURATION : PP_DESATURATION)
    {
    }
    bool AssignFrom(const gsrPP_PARAMS& other) override;

    dsREF_COUNT_PTR<m3dSPL_COLOR> tint;
    dsREF_COUNT_PTR<m3dSPL_LINEAR1D> tintIntensity;
    dsREF_COUNT_PTR<m3dSPL_LINEAR1D> factor;
    int32_t extra = 0;
    dsSTRID name;   // the library preset's; null for one built on the fly
};

struct gsrPP_BLUR_PARAMS : gsrPP_RECORD<gsrPP_BLUR_PARAMS, PP_BLUR> {
    float startValue = -1.0f;   // -1 keeps the current value
    float targetValue = 0.0f;
    float transitionTime = 0.0f;   // seconds
    dsREF_COUNT_PTR<m3dSPL_LINEAR1D> curve;
    float curveDuration = 0.0f;   // seconds
    bool isStrong = false;
    bool ignorePause = false;
};

struct gsrPP_FILM_GRAIN_PARAMS : gsrPP_RECORD<gsrPP_FILM_GRAIN_PARAMS, PP_FILM_GRAIN> {
    float opacity = 0.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
};

struct gsrPP_RGB_SEPARATION_PARAMS : gsrPP_RECORD<gsrPP_RGB_SEPARATION_PARAMS, PP_RGB_SEPARATION> {
    float animFreq = 6.0f;
    float minT = 0.6f;
    float maxT = 0.8f;
};

struct gsrPP_THERMO_VISION_PARAMS : gsrPP_RECORD<gsrPP_THERMO_VISION_PARAMS, PP_THERMO_VISION> {
    float factor = 0.0f;
};

struct gsrPP_VIGNETTE_PARAMS : gsrPP_RECORD<gsrPP_VIGNETTE_PARAMS, PP_VIGNETTE> {
    bool enable = false;
    float transTime = 0.0f;
    float fadeSize = 1.5f;
    float fade = 0.2f;
    float blurSize = 2.0f;
    float blur = 1.0f;
};

// A new record of the kind with its defaults; null for a kind outside the
// list.
gsrPP_PARAMS* gsrPpNewParams(gsrPP_KIND kind);
