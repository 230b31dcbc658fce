/*
 * Resolves the configured recipient in the controller context, asks that entity's gravity property
 * whether its bodies are weightless, and makes the test available to controllers by name.
 */
#include "game/gravity/dro_zero_gravity.h"

#include "engine/actor/brand.h"
#include "engine/actor/ia_actor.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/ctrl_operators.h"
#include "game/gravity/dro_prop_gravity_base.h"

void droCOND_ZERO_GRAVITY::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlCONDITION_DESC::DeclareFields(section, context);
    ctrlReadRecipient(section, recipient);
}

bool droCOND_ZERO_GRAVITY::Evaluate(ctrlCONTEXT& context)
{
    const propGRAVITY* gravity = droFindGravityProperty(static_cast<iaIACTOR*>(context.Lookup(recipient)));
    return gravity && gravity->AreAllBodiesWeightless();
}

bool droRegisterZeroGravityCondition()
{
    BRAND_FACTORY* conditions = ctrlGetConditionBrand();
    if (!conditions)
        return false;
    // The search by name makes repeated calls harmless: a second call registers nothing and still
    // returns true.
    if (!conditions->FindDesc("zero_gravity"))
        RegisterClass<droCOND_ZERO_GRAVITY>("zero_gravity", "base", conditions);
    return true;
}
