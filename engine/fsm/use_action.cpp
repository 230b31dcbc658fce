/*
 * Runs a use action through the passes of its context. Process is the entry: by the pass bits it
 * shows the hint, queues the action or applies it, and in the main pass it first tests the flags,
 * the input and CanUse, in that order. A list kept in the context remembers which actions are in
 * use, so OnStart runs once however often Apply repeats, and OnStop runs only for an action that
 * was started. DeclareFields fills the action from its section on top of the values it already
 * has.
 */
#include "engine/fsm/use_action.h"

#include <new>

#include "engine/actor/brand.h"
#include "engine/actor/ia_actor.h"
#include "engine/actor/ia_desc.h"
#include "engine/fsm/ctrl_base.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/fsm_names.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/fsm/fsm_state.h"
#include "engine/fsm/use_processor.h"
#include "engine/input/gsi_declared_commands.h"
#include "engine/input/inp_action.h"
#include "engine/online/gs_player_list.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"

namespace {

// The use actions in use in one context: each started (OnStart) by an
// application and not yet stopped. Held by reference, so a listed action
// lives as long as its entry.
struct useIN_USE {
    // Holds an action at most once, since MarkStarted looks it up before pushing.
    dsVECTOR<dsREF_PTR<useACTION_BASE>> actions;
};

// Registered with the program's start, before any context is made (a
// context has slots only for the keys registered before it).
const ctrlCONTEXT_KEY gInUseKey = ctrlCONTEXT_KEY::Registered(dsSTRID("useActionsInUse"));

// The context's list; created on first use when `create` (null when it
// cannot be stored, or when not creating and there is none).
useIN_USE* InUse(ctrlCONTEXT& context, bool create)
{
    const ctrlCONTEXT_KEY& key = gInUseKey;
    if (auto* list = static_cast<useIN_USE*>(context.GetOwnValue(key.index)))
        return list;
    if (!create)
        return nullptr;
    // The list belongs to this function until SetOwnedValue accepts it together with its deleter;
    // when that fails it is deleted here and the caller gets null.
    auto* list = new (std::nothrow) useIN_USE();
    if (list && !context.SetOwnedValue(key, list, [](void* value) { delete static_cast<useIN_USE*>(value); })) {
        delete list;
        return nullptr;
    }
    return list;
}

// Compares by identity, so two actions with equal settings are two entries; -1 when the action is
// not listed.
int32_t IndexIn(const useIN_USE& list, const useACTION_BASE* action)
{
    for (int32_t i = 0; i < list.actions.Count(); ++i)
        if (list.actions[i].Get() == action)
            return i;
    return -1;
}

// A string array key into `names`: a present key replaces the list.
void ReadNameList(const psSECTION& section, const char* key, dsVECTOR<dsSTRID>& names)
{
    // An absent or null key returns before Clear, so the names already in the list survive.
    psARRAY array;
    if (!section.ReadArray(key, array) || array.IsNull())
        return;
    names.Clear();
    for (int i = 0; i < array.Count(); ++i) {
        const dsSTRID name = array.GetStrId(i, dsSTRID());
        // Empty names are dropped: "a", "", "b" gives two entries.
        if (!name.IsEmpty())
            names.Push(name);
    }
}

// A flag-name array key into `flags`: a present key clears the set first.
void ReadFlagList(const psSECTION& section, const char* key, STRID_FLAGS& flags)
{
    psARRAY array;
    if (!section.ReadArray(key, array) || array.IsNull())
        return;
    flags.ClearAll();
    flags.ReadNames(array);
}

void ReadInput(const psSECTION& section, dsVECTOR<useACTION_INPUT>& inputs)
{
    // The reference points into the vector, so nothing may be pushed to `inputs` until this
    // function is done with it.
    useACTION_INPUT& input = inputs.PushDefault();
    input.action = section.GetStrIdDef("nameAction", dsSTRID(inpACTION_SIMPLE_CLASS));
    ReadNameList(section, "nameCmd", input.commands);
    for (const dsSTRID& command : input.commands)
        gsiDeclareCommand(command);
    input.isClearOnly = section.GetBoolDef("isClearOnly", 0) != 0;
}

// The array "input": one input per section element, appended; a lone
// section is one input.
void ReadInputs(const psSECTION& section, dsVECTOR<useACTION_INPUT>& inputs)
{
    psSECTION single;
    if (section.ReadSection("input", single) && !single.IsNull()) {
        ReadInput(single, inputs);
        return;
    }
    psARRAY array;
    if (!section.ReadArray("input", array) || array.IsNull())
        return;
    for (int i = 0; i < array.Count(); ++i) {
        const psSECTION element = array.GetSection(i);
        // A null element is skipped here because ReadInput would otherwise append an input made of
        // defaults.
        if (!element.IsNull())
            ReadInput(element, inputs);
    }
}

// The cast is unchecked: what is stored under the key must be a useUSER. Callers handle null.
useUSER* UserOf(const ctrlCONTEXT& context) { return static_cast<useUSER*>(context.Lookup(gCtrlKeyUser)); }

ctrlBASE* ControllerOf(const ctrlCONTEXT& context) { return static_cast<ctrlBASE*>(context.Lookup(gCtrlKeyCtrl)); }

}   // namespace

// --- reading ------------------------------------------------------------------------

void useACTION_BASE::DeclareFields(const psSECTION& section, const char* context)
{
    // The base keys are read first, as the default of isClear further down asks IsBreak.
    ctrlDESC::DeclareFields(section, context);
    // The present value serves as the default, so an absent key keeps it. eventSML and sslFuncName
    // differ: without their key they become empty.
    hint.priority = section.GetIntDef("hintPriority", hint.priority);
    hint.name = section.GetStrIdDef("nameHint", hint.name);
    isSwitch = static_cast<uint8_t>(section.GetBoolDef("isSwitch", isSwitch) != 0);
    ReadNameList(section, "nameEvent", events);
    eventSml = section.GetStrIdDef("eventSML", dsSTRID());
    // A resolved index belongs to the former name; -1 makes Apply resolve the new one.
    smlBit = -1;
    ReadInputs(section, inputs);
    sslFuncName = section.GetStrIdDef("sslFuncName", dsSTRID());
    isClear = static_cast<uint8_t>(section.GetBoolDef("isClear", IsBreak() ? 1 : 0) != 0);
    ReadFlagList(section, "fsmPropExcl", excluded);
    ReadFlagList(section, "fsmPropIncl", included);
    // Must follow the reading of nameHint. Process turns away a pass whose bits are not all in
    // `flags`, so the UI bit is what lets the action queue its hint.
    if (HasHint())
        flags |= ctrlPASS_UI;
}

// --- processing ----------------------------------------------------------------------

bool useACTION_BASE::FlagsMatch(const ctrlCONTEXT& context) const
{
    // With excluded {A} and included {B}, the effective flags {B, C} match, while {A, B} fails on
    // A and {C} fails for want of B.
    const STRID_FLAGS& effective = context.GetEffectiveFlags();
    return !effective.Intersects(excluded) && effective.Contains(included);
}

bool useACTION_BASE::IsInputActive(const useUSER* user) const
{
    const inpACTION_LIST* table = user ? user->inputTable : nullptr;
    if (!table)
        return false;
    // One active input is enough. With no inputs, or only isClearOnly ones, the result is false
    // and the main pass goes to TryAlternative instead of Apply.
    for (const useACTION_INPUT& input : inputs) {
        if (input.isClearOnly)
            continue;
        if (table->IsActionOn(input.action, input.commands.Data(), input.commands.Count()))
            return true;
    }
    return false;
}

bool useACTION_BASE::Process(ctrlCONTEXT& context)
{
    const uint8_t pass = context.GetPass();
    // Stands before the pass test so that an action without the post bit in its own flags can
    // still show its hint. It also stands before the null test below, so ApplyHint may meet a null
    // user or controller.
    if ((pass & ctrlPASS_UI) && (pass & ctrlPASS_POST) && HasHint()) {
        ApplyHint(context);
        return true;
    }
    const uint8_t passes = flags & ctrlPASS_BITS;
    // Every bit of the pass must be among the action's: a pass with two bits set is refused when
    // the action has just one of them.
    if ((pass & passes) != pass)
        return false;
    useUSER* user = UserOf(context);
    ctrlBASE* controller = ControllerOf(context);
    if (!user || !controller)
        return false;
    // The input is not asked here: the hint is offered before the player presses anything. The
    // in-use list stays untouched too.
    if (pass & ctrlPASS_UI) {
        if (!FlagsMatch(context) || !CanUse(user, controller) || !HasHint())
            return false;
        QueuePostTrigger(context);
        return true;
    }
    // Flags, input and CanUse are not tested again; that happened in the main pass that queued the
    // action.
    if (pass & ctrlPASS_POST) {
        Apply(user, controller);
        MarkStarted(context, *user, *controller);
        return true;
    }
    bool alternative = false;
    bool usable = FlagsMatch(context);
    // `alternative` is set even when TryAlternative fails; `usable` then tells the two outcomes
    // apart. CanUse comes afterwards and so sees whatever the alternative prepared.
    if (usable && !IsInputActive(user)) {
        usable = TryAlternative(user, controller);
        alternative = true;
    }
    usable = usable && CanUse(user, controller);
    // An action on its alternative path is not in use, so an earlier use ends here, before
    // OnAlternative runs. The result is false even if the alternative succeeded, as Apply did not
    // run.
    if (!usable || alternative) {
        MarkStopped(context, *user, *controller);
        if (usable)
            OnAlternative(user, controller);
        return false;
    }
    // Queueing does not start the use: MarkStarted waits for the post pass.
    if (passes & ctrlPASS_POST) {
        QueuePostTrigger(context);
    } else {
        Apply(user, controller);
        MarkStarted(context, *user, *controller);
    }
    return true;
}

void useACTION_BASE::MarkStarted(ctrlCONTEXT& context, useUSER& user, ctrlBASE& controller)
{
    // Without a list OnStart is skipped, although Apply has already run. For an action applied in
    // three passes and unusable in the fourth, OnStart runs in the first and OnStop in the fourth.
    useIN_USE* list = InUse(context, true);
    if (!list || IndexIn(*list, this) >= 0)
        return;
    list->actions.Push(dsREF_PTR<useACTION_BASE>(this));
    OnStart(&user, &controller);
}

void useACTION_BASE::MarkStopped(ctrlCONTEXT& context, useUSER& user, ctrlBASE& controller)
{
    // Runs in each main pass that finds the action unusable, so a missing list or entry is the
    // ordinary case and does nothing.
    useIN_USE* list = InUse(context, false);
    const int32_t index = list ? IndexIn(*list, this) : -1;
    if (index < 0)
        return;
    // The entry may hold the last reference: this stays alive until OnStop
    // has returned.
    const dsREF_PTR<useACTION_BASE> keep = list->actions[index];
    // Erased before OnStop, so the action no longer counts as in use while its override runs.
    list->actions.Erase(index);
    OnStop(&user, &controller);
}

int32_t useACTION_BASE::GetPostTriggerPriority(const ctrlCONTEXT& context) const
{
    // In the UI pass actions compete by hint priority, which a derived kind can compute from the
    // user and controller.
    if (context.GetPass() & ctrlPASS_UI)
        return GetHintPriority(UserOf(context), ControllerOf(context));
    return ctrlDESC::GetPostTriggerPriority(context);
}

bool useACTION_BASE::Execute(ctrlCONTEXT& /*context*/) { return false; }

// --- the use-action operations ------------------------------------------------------------

void useACTION_BASE::GetHintName(dsSTRID& name, useUSER* /*user*/, ctrlBASE* /*controller*/) const { name = hint.name; }

void useACTION_BASE::GetHintParams(useUSER* /*user*/, ctrlBASE* /*controller*/, dsSTRID& /*param1*/,
                                   dsSTRID& /*param2*/) const
{
}

int32_t useACTION_BASE::GetHintPriority(useUSER* /*user*/, ctrlBASE* /*controller*/) const { return hint.priority; }

void useACTION_BASE::Apply(useUSER* user, ctrlBASE* controller)
{
    // The events go to the active state of the user's machine.
    fsmSTATE* state = user && user->fsm ? user->fsm->GetActiveState() : nullptr;
    if (state)
        for (const dsSTRID& event : events)
            state->HandleEventId(event);

    iaIACTOR* used = controller ? controller->GetActor() : nullptr;
    if (!eventSml.IsEmpty() && used) {
        // Resolved at the first use, because the name is added through the used entity's class
        // description. Without a description the index stays -1 and the next Apply tries again.
        if (smlBit < 0) {
            iactor* desc = used->GetClassDesc();
            if (desc)
                smlBit = desc->AddStateName(eventSml.GetStr());
        }
        // Only indices 0 to 63 are set; any other leaves the state bits alone.
        if (smlBit >= 0 && smlBit < 64)
            used->GetStateBits().Set(smlBit);
    }

    if (!sslFuncName.IsEmpty() && used && used->GetSslObj()) {
        // The script function gets one argument in either case: the user's owner object, or a
        // default dsDATA when there is no owner.
        dsDATA argument;
        if (user && user->owner)
            dsDataFromObjectRef(argument, user->owner->GetSslObj());
        used->GetSslObj().CallFuncByName(sslFuncName, &argument, 1, nullptr);
    }

    // Covers the isClearOnly inputs as well: they cannot trigger the action, but their commands
    // are cleared along with those that did.
    if (isClear && user && user->inputTable)
        for (const useACTION_INPUT& input : inputs)
            user->inputTable->ClearAction(input.action, input.commands.Data(), input.commands.Count());
}

bool useACTION_BASE::TryAlternative(useUSER* /*user*/, ctrlBASE* /*controller*/) { return false; }

void useACTION_BASE::OnAlternative(useUSER* /*user*/, ctrlBASE* /*controller*/) {}

bool useACTION_BASE::CanUse(useUSER* /*user*/, ctrlBASE* /*controller*/) { return true; }

bool useACTION_BASE::IsSpecial(useUSER* /*user*/, ctrlBASE* /*controller*/) { return false; }

void useACTION_BASE::AddScriptParams(useUSER* /*user*/, ctrlBASE* /*controller*/, dsVECTOR_PARAM_LIST& /*params*/) {}

void useACTION_BASE::OnStart(useUSER* /*user*/, ctrlBASE* /*controller*/) {}

void useACTION_BASE::OnStop(useUSER* /*user*/, ctrlBASE* /*controller*/) {}

void useACTION_BASE::ApplyHint(ctrlCONTEXT& context)
{
    // `current` is the context's own record, which useShowHint overwrites, so the next call
    // compares against what was shown last.
    auto* current = static_cast<useHINT*>(context.Lookup(gCtrlKeyCurUiHint));
    auto* entUser = static_cast<iaIACTOR*>(context.Lookup(gCtrlKeyEntUser));
    if (!current || !entUser)
        return;
    useUSER* user = UserOf(context);
    ctrlBASE* controller = ControllerOf(context);
    useHINT next;
    // Overrides of these three getters must accept a null user and controller, since neither is
    // tested on this path.
    GetHintName(next.name, user, controller);
    next.priority = GetHintPriority(user, controller);
    GetHintParams(user, controller, next.param1, next.param2);
    useShowHint(*current, next, sysGetLocalPlayerIndex(entUser));
}

bool useRegisterActionBase()
{
    BRAND_FACTORY* triggers = ctrlGetTriggerBrand();
    if (!triggers)
        return false;
    // Makes repeated calls harmless: each derived kind's registration calls this function first.
    if (!triggers->FindDesc(useACTION_BASE_CLASS))
        RegisterClass<useACTION_BASE>(useACTION_BASE_CLASS, "base", triggers);
    return true;
}
