// The use action: the base of every trigger that a character uses
// something through ("use_action_base" in the registry "ctrl_triggers").
//
// A use action has a hint (what the UI offers the player), a list of inputs
// (an input action of the user's table and the commands it is asked about),
// the events it sends to the user's state machine, an actor state bit it
// sets on the used entity ("eventSML"), a script function it calls there
// ("sslFuncName"), and a flag requirement over the use-property flags
// ("fsmPropExcl", "fsmPropIncl"). The use processor (fsm/use_processor.h)
// runs it in its passes:
// - modify-context and main pass: when the flags match, an input is on (or
//   an alternative succeeds) and CanUse holds, the action applies at once
//   or, as a post-execution trigger, queues itself to compete with the
//   pass's other actions;
// - UI pass: an action with a hint whose flags match and that CanUse queues
//   itself at its hint priority; the winner, run with the post-execution
//   bit, shows its hint.
//
// Keys, after the trigger keys: "nameHint", "hintPriority", "nameEvent"
// (string array, replaces the list when present), "eventSML", "isSwitch",
// "fsmPropExcl", "fsmPropIncl" (string arrays; a present key clears its set
// first), "input" (array of sections {"nameAction" default
// "inp_action_simple", "nameCmd" string array (each declared as a command
// the game reads, gsi_declared_commands.h), "isClearOnly"}, appended to
// the inherited inputs), "sslFuncName", "isClear" (default: the isBreak
// flag). An action with a hint joins the UI pass.
//
// The operations a use-action kind overrides, by their part in the pass:
// GetPostTriggerPriority (the priority it is queued with), GetHintPriority
// (its place-check priority), TryAlternative (the preparation of a first
// use: no input on), OnAlternative (its start once prepared and usable),
// CanUse (the test of each pass), Apply (the use itself) and
// AddScriptParams (what a kind that calls a smart object's script function
// passes it).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_flags.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/fsm/ctrl_desc.h"
#include "engine/fsm/use_hint.h"

class ctrlBASE;
class dsVECTOR_PARAM_LIST;
struct useUSER;

inline constexpr const char useACTION_BASE_CLASS[] = "use_action_base";

// One input of a use action.
struct useACTION_INPUT {
    dsSTRID action;
    dsVECTOR<dsSTRID> commands;
    bool isClearOnly = false;
};

class useACTION_BASE : public ctrlDESC {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    // See the top.
    bool Process(ctrlCONTEXT& context) override;
    // In the UI pass the hint priority; otherwise as a trigger's.
    int32_t GetPostTriggerPriority(const ctrlCONTEXT& context) const override;
    // Nothing; false.
    bool Execute(ctrlCONTEXT& context) override;

    // The hint's name ("nameHint").
    virtual void GetHintName(dsSTRID& name, useUSER* user, ctrlBASE* controller) const;
    // The hint's parameters; nothing here.
    virtual void GetHintParams(useUSER* user, ctrlBASE* controller, dsSTRID& param1, dsSTRID& param2) const;
    // "hintPriority".
    virtual int32_t GetHintPriority(useUSER* user, ctrlBASE* controller) const;
    // Sends the events, sets the state bit, calls the script function and,
    // with isClear, clears the inputs' commands.
    virtual void Apply(useUSER* user, ctrlBASE* controller);
    // The path taken when no input is on; false here.
    virtual bool TryAlternative(useUSER* user, ctrlBASE* controller);
    virtual void OnAlternative(useUSER* user, ctrlBASE* controller);
    // True here.
    virtual bool CanUse(useUSER* user, ctrlBASE* controller);
    // False here.
    virtual bool IsSpecial(useUSER* user, ctrlBASE* controller);
    // The parameters of a smart object's script function the action calls;
    // nothing here.
    virtual void AddScriptParams(useUSER* user, ctrlBASE* controller, dsVECTOR_PARAM_LIST& params);
    bool HasHint() const { return !hint.name.IsEmpty(); }
    // The action's use in a context starts: it applies (at once or in the
    // post pass) after a main pass where it did not, or for the first
    // time. Nothing here.
    virtual void OnStart(useUSER* user, ctrlBASE* controller);
    // Its use stops: a later main pass finds it unusable (flags, input
    // off without an alternative, CanUse false) or takes its alternative.
    // A context that goes while an action is in use stops nothing.
    // Nothing here.
    virtual void OnStop(useUSER* user, ctrlBASE* controller);

    // Shows the action's hint in place of the context's "cur_ui_hint" for
    // the context's "ent_user" (see use_hint.h).
    void ApplyHint(ctrlCONTEXT& context);
    // No excluded flag is in the context's effective flags and every
    // included one is.
    bool FlagsMatch(const ctrlCONTEXT& context) const;
    // An input that is not isClearOnly has one of its commands on in the
    // user's input table.
    bool IsInputActive(const useUSER* user) const;

    useHINT hint;
    dsVECTOR<dsSTRID> events;
    dsSTRID eventSml;
    // The state bit of eventSML; -1 until first resolved.
    int32_t smlBit = -1;
    uint8_t isSwitch = 0;
    STRID_FLAGS excluded;
    STRID_FLAGS included;
    dsVECTOR<useACTION_INPUT> inputs;
    dsSTRID sslFuncName;
    uint8_t isClear = 0;

private:
    // The context's record of the actions in use: OnStart on entering it,
    // OnStop on leaving it.
    void MarkStarted(ctrlCONTEXT& context, useUSER& user, ctrlBASE& controller);
    void MarkStopped(ctrlCONTEXT& context, useUSER& user, ctrlBASE& controller);
};

// Registers "use_action_base" under "base" in "ctrl_triggers". False
// without the registry.
bool useRegisterActionBase();
