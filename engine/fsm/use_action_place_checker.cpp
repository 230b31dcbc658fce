/*
 * Limits a use action to users within reach of a place. CanUse finds the place record through the
 * controller's context, has it refreshed for this user and compares the distance; the base Process
 * calls it in both the UI and the main pass.
 */
#include "engine/fsm/use_action_place_checker.h"

#include "engine/actor/brand.h"
#include "engine/fsm/ctrl_base.h"
#include "engine/fsm/ctrl_place_checker.h"
#include "engine/fsm/fsm_names.h"
#include "engine/fsm/use_processor.h"
#include "engine/ps/ps_section.h"

void useACTION_PLACE_CHECKER::DeclareFields(const psSECTION& section, const char* context)
{
    useACTION_BASE::DeclareFields(section, context);
    distReach = section.GetFloatDef("placeChecker.distReach", distReach);
}

// Fixed, so the "hintPriority" key has no effect on this kind.
int32_t useACTION_PLACE_CHECKER::GetHintPriority(useUSER* /*user*/, ctrlBASE* /*controller*/) const { return 1; }

bool useACTION_PLACE_CHECKER::CanUse(useUSER* user, ctrlBASE* controller)
{
    auto* info = controller
                     ? static_cast<ctrlPLACE_CHECKER_INFO*>(controller->GetContext().Lookup(gCtrlKeyPlaceCheckerInfo))
                     : nullptr;
    // The refresh must succeed before `distance` is read, as it brings the record up to date for
    // this user.
    if (!info || !user || !ctrlRefreshPlaceInfo(*info, *user, false))
        return false;
    return info->distance <= distReach;
}

bool useRegisterPlaceCheckerAction()
{
    if (!useRegisterActionBase())
        return false;
    BRAND_FACTORY* triggers = ctrlGetTriggerBrand();
    if (!triggers->FindDesc(useACTION_PLACE_CHECKER_CLASS))
        RegisterClass<useACTION_PLACE_CHECKER>(useACTION_PLACE_CHECKER_CLASS, useACTION_BASE_CLASS, triggers);
    return true;
}
