// The condition and trigger kinds of entity controllers: their registration
// and what the kinds share.
//
// ctrlRegisterOperators registers every condition kind (fsm/ctrl_conditions.h,
// the direction test as "input_check_dir_inst")
// and trigger kind (fsm/ctrl_triggers.h) in the registries
// "ctrl_conditions" and "ctrl_triggers", and the controller class
// "ctrl_place_checker" (fsm/ctrl_place_checker.h) in "controllers". The
// shared gameplay registration calls it once, right after
// ctrlRegisterDescriptions and before the usable objects' registration.
//
// Recipients: a kind that acts on a context value names it by "recipient",
// registered as a context key when the description is read; a kind without
// one has no key, and its lookups find nothing. Missing context values make
// conditions false and triggers answer false; nothing is reported.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_strid.h"
#include "engine/fsm/fsm_names.h"

class dsDATA;
class iaIACTOR;
class psSECTION;
class ctrlCONTEXT;

// Registers the kinds (their registries must exist: ctrlRegisterDescriptions)
// and "ctrl_place_checker". A kind registered already is kept. False when a
// registry is missing.
bool ctrlRegisterOperators();
// The weapon-command trigger "wpn_cmd" alone (the weapon module makes sure
// of it before its own registrations); kept when registered already. False
// without the trigger registry.
bool ctrlRegisterWpnCmdTrigger();
// Registers the direction test "input_check_dir_inst" under "base" (the
// kinds' registration above and the usables' registration call it; the
// first one registers it). False when the registry is missing.
bool ctrlRegisterDirectionCondition();
// Registers the condition "timing" under "and" (the usables' registration
// calls it). False when the registry is missing.
bool ctrlRegisterTimingCondition();

// --- shared by the kinds ------------------------------------------------------------

// Reads "recipient": a non-empty text becomes the key (registered when new);
// otherwise the key stays as it was.
void ctrlReadRecipient(const psSECTION& section, ctrlCONTEXT_KEY& key);
// Reads "params": every key of that section becomes a parameter of the same
// name and value, replacing an entry of that name.
void ctrlReadParams(const psSECTION& section, dsVECTOR_PARAM_LIST& params);
// A string array under `path`: when present, `names` becomes its elements
// (or, with `append`, gains them at its end). False when the key is absent.
bool ctrlReadStrIdArray(const psSECTION& section, const char* path, dsVECTOR<dsSTRID>& names, bool append);

// The script call of "ssl" conditions and triggers: the function called by
// name on the recipient's script object with the parameter list (entries
// matched to the function's parameter names). The recipient "usable" is a
// property, any other an actor. A parameter "user" is set to the script
// object of "ent_user" for the call and emptied after it. False (no call)
// without the recipient, its script object or, when asked for, "ent_user";
// otherwise whether the call succeeded, with its result in `result`.
bool ctrlCallRecipientScript(ctrlCONTEXT& context, const ctrlCONTEXT_KEY& recipient, dsSTRID function,
                             dsVECTOR_PARAM_LIST& params, dsDATA* result);
