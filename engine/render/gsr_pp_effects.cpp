/*
 * Builds the effect objects, hands them to the store and connects them to each other and to the
 * loaded records. Creation runs in stages: the effects are installed first, then fetched back by
 * kind and cast to their classes for links, parameters and textures, and the frame pass that uses
 * them goes in last. Ownership moves to the store with each install, so nothing is kept here.
 */
#include "engine/render/gsr_pp_effects.h"

#include <memory>

#include "engine/postproc/gsr_postproc.h"
#include "engine/ps/ps_loader.h"
#include "engine/render/gsr_pp_dof.h"
#include "engine/render/gsr_pp_flare.h"
#include "engine/render/gsr_pp_frame.h"
#include "engine/render/gsr_pp_motion.h"
#include "engine/render/gsr_pp_overlay.h"

namespace {

std::unique_ptr<gsrPP_EFFECT> MakeEffect(gsrPOSTPROC& store, gsrPP_KIND kind)
{
    switch (kind) {
    case PP_DOF: return std::make_unique<gsrPP_DOF>(store);
    case PP_RADIAL_BLUR: return std::make_unique<gsrPP_RADIAL_BLUR>();
    case PP_MOTION_BLUR: return std::make_unique<gsrPP_MOTION_BLUR>();
    case PP_FADE: return std::make_unique<gsrPP_FADE>();
    case PP_LENS_FLARE: return std::make_unique<gsrPP_LENS_FLARE>();
    case PP_STRIPES: return std::make_unique<gsrPP_STRIPES>();
    case PP_SCOPE_DISTORT: return std::make_unique<gsrPP_SCOPE_DISTORT>();
    // Both desaturation kinds share one class; the kind handed to the constructor tells the two
    // objects apart.
    case PP_DESATURATION:
    case PP_UI_DESATURATION: return std::make_unique<gsrPP_DESATURATION>(store, kind);
    case PP_BLUR: return std::make_unique<gsrPP_BLUR>();
    case PP_FILM_GRAIN: return std::make_unique<gsrPP_FILM_GRAIN>();
    case PP_RGB_SEPARATION: return std::make_unique<gsrPP_RGB_SEPARATION>();
    case PP_THERMO_VISION: return std::make_unique<gsrPP_THERMO_VISION>(store);
    case PP_VIGNETTE: return std::make_unique<gsrPP_VIGNETTE>();
    // The count is no effect of its own, so it ends in the null return.
    case gsrPP_KIND_COUNT: break;
    }
    return nullptr;
}

psSECTION LoadRecord(const char* name)
{
    // Without a loader the result is an empty section, which the callers use in the same way as a
    // loaded one.
    psLOADER* loader = psLOADER::Get();
    return loader ? loader->LoadPakRecord(name, "", "") : psSECTION();
}

}   // namespace

void gsrPpCreateEffects(gsrPOSTPROC& store)
{
    const gsrPP_KIND order[] = {PP_RADIAL_BLUR,     PP_MOTION_BLUR, PP_DOF,           PP_FADE,
                                PP_LENS_FLARE,      PP_STRIPES,     PP_SCOPE_DISTORT, PP_DESATURATION,
                                PP_UI_DESATURATION, PP_BLUR,        PP_FILM_GRAIN,    PP_RGB_SEPARATION,
                                PP_THERMO_VISION,   PP_VIGNETTE};
    for (gsrPP_KIND kind : order)
        store.InstallEffect(kind, MakeEffect(store, kind));
    // dynamic_cast gives null for an absent effect or one of another class, so each step below can
    // be skipped by itself. The link needs both objects, as each is given a pointer to the other.
    auto* camera = dynamic_cast<gsrPP_DESATURATION*>(store.GetEffect(PP_DESATURATION));
    auto* player = dynamic_cast<gsrPP_DESATURATION*>(store.GetEffect(PP_UI_DESATURATION));
    if (camera && player) {
        camera->Link(player);
        player->Link(camera);
    }
    if (auto* flares = dynamic_cast<gsrPP_LENS_FLARE*>(store.GetEffect(PP_LENS_FLARE)))
        flares->LoadParams(LoadRecord("lens_flares"));
    // The three overlays share this record, so it is loaded once and each takes its texture from
    // its own sub-section.
    const psSECTION overlays = LoadRecord("scope_effects");
    if (auto* stripes = dynamic_cast<gsrPP_STRIPES*>(store.GetEffect(PP_STRIPES)))
        stripes->SetTexture(gsrPpLoadOverlayTexture(overlays, "noise"));
    if (auto* scope = dynamic_cast<gsrPP_SCOPE_DISTORT*>(store.GetEffect(PP_SCOPE_DISTORT)))
        scope->SetTexture(gsrPpLoadOverlayTexture(overlays, "distort"));
    if (auto* grain = dynamic_cast<gsrPP_FILM_GRAIN*>(store.GetEffect(PP_FILM_GRAIN)))
        grain->SetTexture(gsrPpLoadOverlayTexture(overlays, "film_grain"));
    store.InstallFramePass(std::make_unique<gsrPP_FRAME>());
}

void gsrPpDestroyEffects(gsrPOSTPROC& store)
{
    // The frame pass looks effects up in the store while it draws, so it is taken out before they
    // are deleted.
    store.InstallFramePass(nullptr);
    store.RemoveEffects();
}
