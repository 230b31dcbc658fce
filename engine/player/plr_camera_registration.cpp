/*
 * Ties the player camera into the engine's registries in one start-up call. The script symbol, the
 * filter and the pad hook come first, then the controller and its operations, then the rule
 * actions, and the property classes last, each parent before its child. A failed step ends the
 * call and leaves the earlier ones in place.
 */
#include "engine/player/plr_camera_registration.h"

#include "engine/actor/brand.h"
#include "engine/actor/prop_find.h"
#include "engine/col/cdt_filter.h"
#include "engine/fx/cam_shake_manager.h"
#include "engine/os/os_stand_in.h"
#include "engine/player/plr_camera.h"
#include "engine/player/plr_camera_actions.h"
#include "engine/player/plr_camera_controller.h"
#include "engine/player/plr_camera_operators.h"
#include "engine/player/plr_names.h"
#include "engine/player/ws_vibration_actions.h"
#include "engine/ps/ps_loader.h"
#include "engine/sml/sml_registry.h"

namespace {

constexpr uint32_t kRefineGroups = 0xFFFF9777u;
constexpr uint64_t kRefineTypes = 0x04000000u;

}   // namespace

cdtFILTER* plrCreateRefineFilter() { return new cdtFILTER(0, kRefineGroups, kRefineTypes, nullptr); }

bool plrRegisterCamera()
{
    (void)plrGetNames();
    // Without a loader just the symbol is skipped; the steps below still run.
    if (psLOADER* loader = psLOADER::Get())
        loader->AddSymbol("_WIDESCREEN");
    cdtGetFilterRegistry().Register("refine_camera_simple", &plrCreateRefineFilter);
    camSetShakePadHook(&wsGetPadVibration);
    if (!plrRegisterCameraController() || !plrRegisterCameraOperators())
        return false;
    // One of the two names already known is enough to skip this step, which then counts as done.
    if (smlGetRegistry().FindAction(dsSTRID("ShakeCamera")) < 0 &&
        smlGetRegistry().FindAction(dsSTRID("StopShakeCamera")) < 0 && !plrRegisterCameraActions())
        return false;
    // Without the property registry there is no class to register in yet,
    // which is no failure of this step.
    BRAND_KIND* brand = propGetBrand();
    if (!brand || !brand->FindDesc("prop_ent"))
        return true;
    if (!brand->FindDesc("plr_camera_base"))
        RegisterKindClass<wsCAM_DESC, plrCAMERA_BASE>(
            "plr_camera_base", "prop_ent", brand, propGetKindMask(propKIND_PLAYER_CAMERA), &propENT_DESC::s_classMask);
    // The parent mask given here is the one plr_camera_base was registered with, so that class
    // must come first.
    if (!brand->FindDesc("plr_camera"))
        RegisterKindClass<plrCAMERA_DESC, plrCAMERA>("plr_camera", "plr_camera_base", brand,
                                                     plrCAMERA_DESC::s_classMask,
                                                     &propGetKindMask(propKIND_PLAYER_CAMERA));
    return brand->FindDesc("plr_camera") != nullptr;
}
