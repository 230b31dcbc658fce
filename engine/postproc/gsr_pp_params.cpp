/*
 * Copies and creates parameter records for callers that hold only the base class.
 */
#include "engine/postproc/gsr_pp_params.h"

bool gsrPP_DESATURATION_PARAMS::AssignFrom(const gsrPP_PARAMS& other)
{
    const auto* same = dynamic_cast<const gsrPP_DESATURATION_PARAMS*>(&other);
    // The cast alone is not enough: kinds 7 and 8 share this class, and the assignment below
    // copies the kind too, so a kind 8 record would turn a kind 7 one into kind 8.
    if (!same || other.Kind() != Kind())
        return false;
    *this = *same;
    return true;
}

gsrPP_PARAMS* gsrPpNewParams(gsrPP_KIND kind)
{
    switch (kind) {
    case PP_DOF: return new gsrPP_DOF_PARAMS();
    case PP_RADIAL_BLUR: return new gsrPP_RADIAL_BLUR_PARAMS();
    case PP_MOTION_BLUR: return new gsrPP_MOTION_BLUR_PARAMS();
    case PP_FADE: return new gsrPP_FADE_PARAMS();
    case PP_LENS_FLARE: return new gsrPP_LENS_FLARE_PARAMS();
    case PP_STRIPES: return new gsrPP_STRIPES_PARAMS();
    case PP_SCOPE_DISTORT: return new gsrPP_SCOPE_DISTORT_PARAMS();
    case PP_DESATURATION:
    case PP_UI_DESATURATION: return new gsrPP_DESATURATION_PARAMS(kind);
    case PP_BLUR: return new gsrPP_BLUR_PARAMS();
    case PP_FILM_GRAIN: return new gsrPP_FILM_GRAIN_PARAMS();
    case PP_RGB_SEPARATION: return new gsrPP_RGB_SEPARATION_PARAMS();
    case PP_THERMO_VISION: return new gsrPP_THERMO_VISION_PARAMS();
    case PP_VIGNETTE: return new gsrPP_VIGNETTE_PARAMS();
    // The count is no kind: it leaves the switch and gives null, like a value outside the list.
    case gsrPP_KIND_COUNT: break;
    }
    return nullptr;
}
