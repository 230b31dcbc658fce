/*
 * Carries out a trigger's use by finding the smart object behind the controller's usable and the
 * user's state machine, then asking the smart object about the trigger's action. The priority,
 * test and authorisation methods put questions or answers to it, while Apply goes through Attach,
 * which repeats the place check in its strict form before requesting anything. The static lookups
 * return null when a link is absent, and their callers test for that.
 */
#include "engine/smart/use_action_smt.h"

#include "engine/actor/brand.h"
#include "engine/actor/gs_obj_path.h"
#include "engine/actor/prop_find.h"
#include "engine/ds/ds_param_list.h"
#include "engine/fsm/ctrl_base.h"
#include "engine/fsm/ctrl_place_checker.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/fsm/use_processor.h"
#include "engine/ps/ps_section.h"
#include "engine/smart/use_usable_smt.h"

void useACTION_SMT::DeclareFields(const psSECTION& section, const char* context)
{
    useACTION_BASE::DeclareFields(section, context);
    // Each current value is passed as the default, so an absent key keeps what the field already
    // held.
    smtName = section.GetStrIdDef("smtName", smtName);
    smtAction = section.GetStrIdDef("smtAction", smtAction);
    isNoAttach = section.GetBoolDef("isNoAttach", isNoAttach) != 0 ? 1 : 0;
    isNoPchkPriority = section.GetBoolDef("isNoPchkPriority", isNoPchkPriority) != 0 ? 1 : 0;
    isForceAcquire = section.GetBoolDef("isForceAcquire", isForceAcquire) != 0 ? 1 : 0;
    isCheckUsableState = section.GetBoolDef("isCheckUsableState", isCheckUsableState) != 0 ? 1 : 0;
}

propUSABLE_SMT* useACTION_SMT::UsableOf(ctrlBASE* controller)
{
    return controller ? dynamic_cast<propUSABLE_SMT*>(controller->GetOwner()) : nullptr;
}

smtOBJ* useACTION_SMT::SmtOf(ctrlBASE* controller)
{
    const propUSABLE_SMT* usable = UsableOf(controller);
    return usable ? usable->GetSmt() : nullptr;
}

propFSM* useACTION_SMT::UserFsm(useUSER* user)
{
    if (!user)
        return nullptr;
    // A machine given with the user wins; the owner's property tree is searched just when there is
    // none.
    if (user->fsm)
        return user->fsm;
    propCONTAINER* container = user->owner ? user->owner->GetContainer() : nullptr;
    return container ? dynamic_cast<propFSM*>(propFindFsm(container)) : nullptr;
}

smtPOSE_HINT useACTION_SMT::HintOf(const useUSER* user)
{
    return user ? smtPOSE_HINT{user->direction, user->centre} : smtPOSE_HINT{};
}

int32_t useACTION_SMT::GetPostTriggerPriority(const ctrlCONTEXT& context) const
{
    // The qualified call goes straight to ctrlDESC's version, past any override in between.
    if (isNoPchkPriority)
        return ctrlDESC::GetPostTriggerPriority(context);
    // The context hands back untyped entries, so the two keys must hold exactly these types. A
    // missing entry comes through as null and ends in priority 0.
    return GetHintPriority(static_cast<useUSER*>(context.Lookup(gCtrlKeyUser)),
                           static_cast<ctrlBASE*>(context.Lookup(gCtrlKeyCtrl)));
}

int32_t useACTION_SMT::GetHintPriority(useUSER* user, ctrlBASE* controller) const
{
    if (isNoPchkPriority)
        return hint.priority;
    smtOBJ* smt = SmtOf(controller);
    if (!smt || !user || !smt->FindAction(GetAction()))
        return 0;
    gsOBJ_PATH placement;
    if (!smt->GetPlacement(GetAction(), placement))
        return 0;
    return ctrlPlaceCheckerPriority(user->owner, placement);
}

void useACTION_SMT::Apply(useUSER* user, ctrlBASE* controller)
{
    if (!isNoAttach)
        Attach(GetAction(), user, controller);
}

bool useACTION_SMT::TryAlternative(useUSER* user, ctrlBASE* controller)
{
    smtOBJ* smt = SmtOf(controller);
    return smt && smt->IsAwaitingAuth(GetAction(), UserFsm(user));
}

void useACTION_SMT::OnAlternative(useUSER* user, ctrlBASE* controller)
{
    if (smtOBJ* smt = SmtOf(controller))
        smt->SetAuthAnswer(GetAction(), UserFsm(user), true);
}

bool useACTION_SMT::CanUse(useUSER* user, ctrlBASE* controller)
{
    smtOBJ* smt = SmtOf(controller);
    propFSM* fsm = UserFsm(user);
    if (!smt || !fsm)
        return false;
    const smtPOSE_HINT hint = HintOf(user);
    return smt->CheckPlace(GetAction(), fsm, &hint, PLACE_CHECK_MODE);
}

void useACTION_SMT::Attach(const smtACTION_ID& action, useUSER* user, ctrlBASE* controller)
{
    smtOBJ* smt = SmtOf(controller);
    propFSM* fsm = UserFsm(user);
    if (!smt || !fsm || !action.IsSet())
        return;
    const smtPOSE_HINT hint = HintOf(user);
    // CanUse passed the looser check earlier; the strict one is made here because the user may
    // have moved since.
    if (!smt->CheckPlaceAction(action, fsm, &hint, true))
        return;
    // A pending authorisation is answered before the request, so the attach is not asked for while
    // its permission is still open.
    if (smt->IsAwaitingAuth(action, fsm))
        smt->SetAuthAnswer(action, fsm, true);
    smt->RequestAttach(fsm, action, false, isCheckUsableState != 0);
    // The call must stay qualified. A virtual Apply would dispatch back to this class or a derived
    // one, which calls Attach again without end.
    useACTION_BASE::Apply(user, controller);
    if (!sslFuncName.IsEmpty()) {
        dsVECTOR_PARAM_LIST params;
        AddScriptParams(user, controller, params);
        smt->CallScript(sslFuncName.GetStr(), params);
    }
}

bool useRegisterSmtAction()
{
    if (!useRegisterActionBase())
        return false;
    BRAND_FACTORY* triggers = ctrlGetTriggerBrand();
    // The lookup makes repeated calls harmless: the class is registered once and later calls just
    // return true. The base has to be registered first, as it is named here as the parent.
    if (!triggers->FindDesc(useACTION_SMT_CLASS))
        RegisterClass<useACTION_SMT>(useACTION_SMT_CLASS, useACTION_BASE_CLASS, triggers);
    return true;
}
