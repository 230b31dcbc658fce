/*
 * Chains two registrations; the second runs only when the first succeeds.
 */
#include "engine/anim/prop_anim_startup.h"

#include "engine/anim/prop_anim_mng.h"
#include "engine/anim/prop_anim_rules.h"

bool propRegisterAnimManager() { return propRegisterAnimClasses() && animRegisterRuleAccess(); }
