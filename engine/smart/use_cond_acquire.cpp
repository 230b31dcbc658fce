/*
 * Answers whether the user's awaited action, found through the context, matches what the
 * condition's section asks for. The two "any" switches are tested before the name, so smtAction
 * counts when both are off.
 */
#include "engine/smart/use_cond_acquire.h"

#include "engine/actor/brand.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/ps/ps_section.h"

void useCOND_ACQUIRE::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlCONDITION_DESC::DeclareFields(section, context);
    smtAction = section.GetStrIdDef("smtAction", smtAction);
    isWaitingForAny = section.GetBoolDef("isWaitingForAny", isWaitingForAny) ? 1 : 0;
    isNotWaitingForAny = section.GetBoolDef("isNotWaitingForAny", isNotWaitingForAny) ? 1 : 0;
}

bool useCOND_ACQUIRE::Evaluate(ctrlCONTEXT& context)
{
    const ctrlAWAITED_ACTION* awaited = context.FindAwaitedAction();
    if (isWaitingForAny)
        return awaited != nullptr;
    if (isNotWaitingForAny)
        return awaited == nullptr;
    // An unset smtAction matches nothing, not even an awaited action whose own name is unset; that
    // is what the IsValid test is for.
    return awaited && smtAction.IsValid() && awaited->name == smtAction;
}

bool useRegisterAcquireCondition()
{
    BRAND_FACTORY* conditions = ctrlGetConditionBrand();
    if (!conditions)
        return false;
    if (!conditions->FindDesc(useCOND_ACQUIRE_CLASS))
        RegisterClass<useCOND_ACQUIRE>(useCOND_ACQUIRE_CLASS, "base", conditions);
    return true;
}
