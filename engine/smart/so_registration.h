// Smart objects and usables: the one registration of the usable classes,
// which the shared gameplay registration runs as one of its steps
// (engine/app/gs_shared_init.cpp), and the smart objects' own hooks for
// the usables, which the shared-world registration runs.
//
// Main thread only.
#pragma once

// The registries the usable classes go into.
enum usableREGISTRY : int {
    usableREG_PROPERTIES,    // the property classes (prop_base.h)
    usableREG_CONTROLLERS,   // "controllers" (fsm/ctrl_base.h)
    usableREG_TRIGGERS,      // "ctrl_triggers" (fsm/ctrl_desc.h)
    usableREG_CONDITIONS,    // "ctrl_conditions"
};

// One row of the registration: the class registered under its parent in
// the registry, by the class's own registration function (which keeps a
// class registered already).
struct usableREGISTRATION {
    usableREGISTRY registry;
    const char* parent;
    const char* className;
    bool (*function)();
};

// The rows in their order: "usable", "use_processor", "usable_smt",
// "prop_ownership_mng", "prop_smt", "prop_ent_ref_mng"; the controllers
// "ctrl_fsm", "ctrl_weapon"; the triggers "use_action_base",
// "use_action_place_checker", "use_action_smt", "use_action_smt_area",
// "use_action_smt_fatality", "use_action_axis", "use_action_axis_twist",
// "wpn_set_flags"; the conditions "wpn_even_reload_count",
// "input_check_dir_inst", "smt_check_clear_sphere",
// "smt_fatality_victim_flags", "smt_check_acquire" and "timing" (under
// "and").
const usableREGISTRATION* usableGetRegistrations(int& count);

// Told of each row whose class was not there before its function ran and
// is there after (a registration that registers nothing twice tells
// nothing more). Null: nobody (the default).
using usableREGISTRATION_RECORDER = void (*)(const usableREGISTRATION& row);
void usableSetRegistrationRecorder(usableREGISTRATION_RECORDER recorder);

// Runs the rows in order, then creates the usable list (useUSABLE_SYSTEM)
// and starts it with the actor manager, unless one runs already. A row
// whose registry does not exist yet (a tool without controllers) is
// skipped; false when a row's function fails with its registry there, or
// the usable list cannot start. A second call registers nothing twice.
bool usableRegister();

// Removes the usable list usableRegister started (the actor manager
// destroys it at its next purge); nothing when it started none.
void usableRelease();

// What the smart objects add to the usables: the AI's melee finds a smart
// object's minigame through its script object, and the reach functions
// ("CanReachSmartObject") are bound. False when the functions cannot be
// bound.
bool soRegisterUseProcessor();
