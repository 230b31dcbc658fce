/*
 * Checks a flag expression against the victim held by the user's sensor. DeclareFields compiles
 * the expression once, and Evaluate follows the chain from user to sensors to victim to use
 * processor, where a missing link ends in false.
 */
#include "engine/smart/use_cond_victim_flags.h"

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/use_processor.h"
#include "engine/fsm/use_sensors.h"
#include "engine/ps/ps_section.h"

void useCOND_VICTIM_FLAGS::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlCONDITION_DESC::DeclareFields(section, context);
    nameFatalitySensor = section.GetStrIdDef("nameFatalitySensor", nameFatalitySensor);
    const dsSTRING text = section.GetStringDef("condition", dsSTRING());
    // An absent or empty text leaves the condition as it was before this section was read.
    if (!text.IsEmpty()) {
        hasCondition = condition.Compile(text.CStr());
        // The expression is replaced by a fresh one after a failed compile, so that nothing half
        // built stays behind.
        if (!hasCondition)
            condition = fsmFLAG_EXPRESSION();
    }
}

bool useCOND_VICTIM_FLAGS::Evaluate(ctrlCONTEXT& context)
{
    const auto* user = static_cast<const useUSER*>(context.Lookup(gCtrlKeyUser));
    useSENSORS* sensors = user && user->context ? useUserSensors(*user->context) : nullptr;
    entENTITY* victim = sensors ? useSensorEntity(*sensors, nameFatalitySensor) : nullptr;
    usePROCESSOR* processor = victim ? useFindProcessor(victim) : nullptr;
    if (!processor)
        return false;
    // A victim with a processor is enough when there is no expression to evaluate.
    return !hasCondition || condition.Evaluate(processor->GetContext().GetEffectiveFlags());
}

bool useRegisterVictimFlagsCondition()
{
    BRAND_FACTORY* conditions = ctrlGetConditionBrand();
    if (!conditions)
        return false;
    if (!conditions->FindDesc(useCOND_VICTIM_FLAGS_CLASS))
        RegisterClass<useCOND_VICTIM_FLAGS>(useCOND_VICTIM_FLAGS_CLASS, "base", conditions);
    return true;
}
