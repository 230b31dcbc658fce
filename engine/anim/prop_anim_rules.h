// The animation side of the entity rule kinds (engine/sml/sml_actor_kinds.h):
// the operations through which "ActionFrame", "AnimEvent" and "StartAnim"
// reach an entity's animation manager, its instance's animation set
// (anm_body_set.h).
//
// A sequence index there is the set's animation index; the set's id tells
// a rule's cache whether the set it resolved a name on was replaced.
// "StartAnim" plays once through the extended play command on the layer
// that plays the animation (the transition's or the default blend); with no
// such layer nothing plays.
//
// Main thread only.
#pragma once

#include "engine/sml/sml_actor_kinds.h"

// The operations; a context that is no entity, or an entity without an
// instance, a set or animations, has no manager.
smlANIM_ACCESS animRuleAccess();

// Hands the operations to the rule kinds.
bool animRegisterRuleAccess();
