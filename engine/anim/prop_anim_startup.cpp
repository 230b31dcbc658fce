#include "engine/anim/prop_anim_startup.h"

#include "engine/anim/prop_anim_rules.h"
#include "engine/os/os_stand_in.h"

TVX_STAND_IN("propRegisterAnimManager", "registers the animation-manager property \"prop_anim_mng\" and the "
                                        "animated-object property \"anim\"; the rule kinds' animation operations are "
                                        "handed over");
bool propRegisterAnimManager() { return animRegisterRuleAccess(); }
