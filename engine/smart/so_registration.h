// Smart objects and usables: the registration of the usable objects,
// entered by the shared-world registration.
//
// Main thread only.
#pragma once

// Registers the property classes "use_processor" (parent
// "prop_entcontainer"), "usable" and "prop_smt" (parent "prop_ent"),
// "usable_smt" (parent "usable"), the trigger classes "use_action_base",
// "use_action_place_checker", "use_action_smt", "use_action_smt_area",
// "use_action_smt_fatality", "use_action_axis" and "use_action_axis_twist"
// in "ctrl_triggers", the condition
// "smt_fatality_victim_flags" in "ctrl_conditions" and the controller class
// "ctrl_weapon" in "controllers" (each when that registry exists), and
// creates and starts the usable system (when none exists). A registry that
// does not exist yet is skipped. False when the usable system cannot start.
bool soRegisterUseProcessor();

// Removes the usable system soRegisterUseProcessor started (the actor
// manager destroys it at its next purge); nothing when it started none.
void soReleaseUseProcessor();
