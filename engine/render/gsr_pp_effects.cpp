#include "engine/render/gsr_pp_effects.h"

#include <memory>

#include "engine/postproc/gsr_postproc.h"

void gsrPP_BLUR::Set(int32_t slot, const gsrPP_PARAMS& record, uint32_t& flags)
{
    gsrPP_EFFECT::Set(slot, record, flags);
    const auto* blur = dynamic_cast<const gsrPP_BLUR_PARAMS*>(&record);
    if (blur && blur->ignorePause)
        flags |= gsrPP_STATE_IN_PAUSE;
    else
        flags &= ~gsrPP_STATE_IN_PAUSE;
}

void gsrPpCreateEffects(gsrPOSTPROC& store)
{
    const gsrPP_KIND order[] = {PP_RADIAL_BLUR,     PP_MOTION_BLUR, PP_DOF,           PP_FADE,
                                PP_LENS_FLARE,      PP_STRIPES,     PP_SCOPE_DISTORT, PP_DESATURATION,
                                PP_UI_DESATURATION, PP_BLUR,        PP_FILM_GRAIN,    PP_RGB_SEPARATION,
                                PP_THERMO_VISION,   PP_VIGNETTE};
    for (gsrPP_KIND kind : order) {
        std::unique_ptr<gsrPP_EFFECT> effect;
        if (kind == PP_DOF)
            effect = std::make_unique<gsrPP_DOF>();
        else if (kind == PP_BLUR)
            effect = std::make_unique<gsrPP_BLUR>();
        else
            effect = std::make_unique<gsrPP_EFFECT>();
        store.InstallEffect(kind, std::move(effect));
    }
}

void gsrPpDestroyEffects(gsrPOSTPROC& store) { store.RemoveEffects(); }
