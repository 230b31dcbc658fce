/*
 * Implements the actions that controllers run as triggers. DeclareFields loads a description from
 * its section, starting with the base class's fields, and Execute later looks up the objects it
 * needs in the running context and acts on them. The descriptions hold settings rather than
 * targets, so one description can serve many contexts. Hint triggers share a single Execute and
 * differ in the GetHint it calls; the flag triggers share the search for the context to change.
 * Most failures are a missing context value, answered with false before anything is changed.
 */
#include "engine/fsm/ctrl_triggers.h"

#include <cstdio>
#include <cstring>

#include "engine/actor/ia_actor.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/ds/ds_data.h"
#include "engine/fsm/ctrl_base.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/ctrl_operators.h"
#include "engine/fsm/fsm_machine.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/fsm/fsm_state.h"
#include "engine/fsm/use_processor.h"
#include "engine/input/gsi_declared_commands.h"
#include "engine/input/inp_action.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/online/gs_player_list.h"
#include "engine/postproc/gsr_postproc.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ds_pipe.h"

namespace {

// The recipient kind of a "recipient" text; `current` for any other text.
int32_t FlagsRecipient(const dsSTRING& text, int32_t current)
{
    if (text == "controller")
        return ctrlFLAGS_CONTROLLER;
    if (text == "usable")
        return ctrlFLAGS_USABLE;
    if (text == "processor")
        return ctrlFLAGS_PROCESSOR;
    if (text == "context")
        return ctrlFLAGS_CONTEXT;
    return current;
}

// The goal list of "goal": one list for the program, valid during one
// Execute.
dsVECTOR<dsSTRID>& GoalScratch()
{
    // The list outlives the call, so its storage can be reused from one goal trigger to the next.
    static dsVECTOR<dsSTRID> list;
    return list;
}

// A copy of `text` with every occurrence of `pattern` replaced.
dsSTRING ReplaceAll(const dsSTRING& text, const char* pattern, const char* replacement)
{
    dsSTRING out;
    const char* p = text.CStr();
    const size_t length = std::strlen(pattern);
    // Scans once from left to right. Replacements go straight to the output and are not scanned
    // again, so a replacement containing the pattern cannot loop. The pattern must not be empty: a
    // match of length 0 would never advance.
    while (*p) {
        if (std::strncmp(p, pattern, length) == 0) {
            out += replacement;
            p += length;
        } else {
            // The append takes a C string, so the single character needs its own terminator.
            const char one[2] = {*p, 0};
            out += one;
            ++p;
        }
    }
    return out;
}

}   // namespace

// --- flags and ext_flags --------------------------------------------------------------------

void ctrlTRIG_FLAGS::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlDESC::DeclareFields(section, context);
    recipient = FlagsRecipient(section.GetStringDef("recipient", dsSTRING()), recipient);
    psARRAY list;
    // A missing or empty list keeps the inherited flags. A list with entries replaces them, which
    // is why the set is cleared before the names are read.
    if (section.ReadArray("list", list) && list.Count() > 0) {
        set.ClearAll();
        set.ReadNames(list);
    }
}

ctrlCONTEXT* ctrlTRIG_FLAGS::TargetContext(ctrlCONTEXT& context, int32_t recipient)
{
    // Callers must have checked that the controller key is present, since the first two cases use
    // the pointer without a test.
    ctrlBASE* controller = static_cast<ctrlBASE*>(context.Lookup(gCtrlKeyCtrl));
    switch (recipient) {
    case ctrlFLAGS_CONTROLLER: return &controller->GetContext();
    case ctrlFLAGS_USABLE: return controller->GetOwner() ? controller->GetOwner()->GetContext() : nullptr;
    // The walk starts at the running context and stops at the nearest holder. It tests own values
    // because the context itself is wanted, not just the processor stored in it.
    case ctrlFLAGS_PROCESSOR:
        // The use processor's context is the one that publishes it.
        for (ctrlCONTEXT* at = &context; at; at = at->GetParent())
            if (at->GetOwnValue(gCtrlKeyUseProcessor.index))
                return at;
        return nullptr;
    // The "context" recipient also ends here with null; both Execute methods deal with it before
    // calling.
    default: return nullptr;
    }
}

bool ctrlTRIG_FLAGS::Execute(ctrlCONTEXT& context)
{
    // The controller is required even for the "context" recipient, which does not otherwise use
    // it.
    if (!context.Lookup(gCtrlKeyCtrl))
        return false;
    if (recipient == ctrlFLAGS_CONTEXT) {
        context.GetEffectiveFlags() |= set;
        return true;
    }
    // A missing target, such as the owner of a controller that has none, is skipped and still
    // counts as success.
    if (ctrlCONTEXT* target = TargetContext(context, recipient))
        target->GetPendingFlags() |= set;
    return true;
}

void ctrlTRIG_EXT_FLAGS::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlTRIG_FLAGS::DeclareFields(section, context);
    const dsSTRING action = section.GetStringDef("action", dsSTRING());
    // Without the key, the inherited choice between setting and clearing stays.
    if (!action.IsEmpty())
        clear = action == "set" ? 0 : 1;
}

bool ctrlTRIG_EXT_FLAGS::Execute(ctrlCONTEXT& context)
{
    if (!context.Lookup(gCtrlKeyCtrl))
        return false;
    ctrlCONTEXT* target = recipient == ctrlFLAGS_CONTEXT ? nullptr : TargetContext(context, recipient);
    if (!target)
        return true;
    STRID_FLAGS& persistent = target->GetPersistentFlags();
    // Works a word at a time and leaves flags outside the set alone. With persistent bits 0011 and
    // set bits 0110, setting gives 0111 and clearing gives 0001.
    for (int i = 0; i < STRID_FLAGS::WORDS; ++i)
        persistent.words[i] = clear ? persistent.words[i] & ~set.words[i] : persistent.words[i] | set.words[i];
    return true;
}

// --- event and wpn_cmd --------------------------------------------------------------------

void ctrlTRIG_EVENT::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlDESC::DeclareFields(section, context);
    ctrlReadRecipient(section, recipient);
    ctrlReadStrIdArray(section, "event", events, false);
}

bool ctrlTRIG_EVENT::Execute(ctrlCONTEXT& context)
{
    // The static cast checks nothing, so the recipient key must be one whose value is stored as an
    // fsmSTATE.
    fsmSTATE* state = static_cast<fsmSTATE*>(context.Lookup(recipient));
    if (!state)
        return false;
    // Events go out in list order, and a name listed twice is sent twice.
    for (int i = 0; i < events.Count(); ++i)
        state->HandleEventId(events[i]);
    return true;
}

void ctrlTRIG_WPN_CMD::DeclareFields(const psSECTION& section, const char* context)
{
    // The recipient and the command names are read by the event trigger; only the attack number is
    // added here.
    ctrlTRIG_EVENT::DeclareFields(section, context);
    attack = section.GetIntDef("attack", attack);
}

bool ctrlTRIG_WPN_CMD::Execute(ctrlCONTEXT& context)
{
    propBASE* property = static_cast<propBASE*>(context.Lookup(recipient));
    // The stored value is first taken as the common base, then tested for the derived type. A null
    // value and a property of another kind both end as null and make the trigger fail.
    propFSM* weapon = dynamic_cast<propFSM*>(property);
    if (!weapon)
        return false;
    for (int i = 0; i < events.Count(); ++i) {
        // Each command gets a fresh data record, so nothing carries over from the one before.
        wpnCMD_DATA data;
        data.attack = attack;
        wpnSendCommand(*weapon, events[i], data);
    }
    return true;
}

// --- sml_state ----------------------------------------------------------------------------

void ctrlTRIG_SML_STATE::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlDESC::DeclareFields(section, context);
    ctrlReadRecipient(section, recipient);
    psARRAY array;
    // A "state" array that is present but empty clears the inherited names, which makes Execute
    // fall back to the bit numbers in the context.
    if (section.ReadArray("state", array)) {
        states.Truncate(0);
        for (int i = 0; i < array.Count(); ++i)
            states.Push(array.GetString(i, dsSTRING()));
    }
}

bool ctrlTRIG_SML_STATE::Execute(ctrlCONTEXT& context)
{
    iaSTATE_BITS* bits = static_cast<iaSTATE_BITS*>(context.Lookup(recipient));
    if (!bits)
        return false;
    // Names win over numbers: with at least one name, the context's list is not consulted.
    if (states.Count() > 0) {
        // A name is added to the actor's state-name table when missing; a
        // position of 64 or more has no bit.
        for (int i = 0; i < states.Count(); ++i)
            bits->SetByName(states[i].CStr());
        return true;
    }
    // The list of numbers is optional; without it no bit changes and the trigger still succeeds.
    if (const auto* numbers = static_cast<const dsVECTOR<int32_t>*>(context.Lookup(gCtrlKeyListSmlStateExt)))
        for (int i = 0; i < numbers->Count(); ++i)
            bits->Set((*numbers)[i]);
    return true;
}

// --- ssl ----------------------------------------------------------------------------------

void ctrlTRIG_SSL::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlDESC::DeclareFields(section, context);
    ctrlReadRecipient(section, recipient);
    function = section.GetStrIdDef("func", function);
    ctrlReadParams(section, params);
}

bool ctrlTRIG_SSL::Execute(ctrlCONTEXT& context)
{
    // The script's answer is received here only to be dropped; the trigger reports what the call
    // helper returns.
    dsDATA result;
    return ctrlCallRecipientScript(context, recipient, function, params, &result);
}

// --- release_input ------------------------------------------------------------------------

void ctrlTRIG_RELEASE_INPUT::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlDESC::DeclareFields(section, context);
    nameAction = section.GetStrIdDef("nameAction", dsSTRID(""));
    nameCmd = section.GetStrIdDef("nameCmd", dsSTRID(""));
    // The command is declared while the description loads, so this happens before the trigger can
    // run. It must follow the read of nameCmd.
    gsiDeclareCommand(nameCmd);
}

bool ctrlTRIG_RELEASE_INPUT::Execute(ctrlCONTEXT& context)
{
    if (auto* table = static_cast<inpACTION_LIST*>(context.Lookup(gCtrlKeyInputCtrl)))
        table->ConsumeAction(nameAction, &nameCmd, 1);
    return true;
}

// --- ui -----------------------------------------------------------------------------------

void ctrlTRIG_UI::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlDESC::DeclareFields(section, context);
    event = section.GetStrIdDef("event", event);
    ctrlReadParams(section, params);
}

bool ctrlTRIG_UI::Execute(ctrlCONTEXT& context)
{
    static const dsSTRID kPlayerId("player_id");
    static const dsSTRID kHud("hud");
    const iaIACTOR* user = static_cast<const iaIACTOR*>(context.Lookup(gCtrlKeyEntUser));
    // The description's own parameter list is edited on each run. Erasing first removes an id left
    // by the previous run or given in the section, so the id added next is the current user's.
    params.Erase(kPlayerId);
    params.AddInt(kPlayerId, sysGetLocalPlayerIndex(user));
    // Without a pipe manager no event is fired, yet the trigger still answers true.
    if (dsPIPE_MGR* pipes = dsGetPipeMgr())
        pipes->FireEvent(kHud, event, params);
    return true;
}

// --- goal ---------------------------------------------------------------------------------

void ctrlTRIG_GOAL::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlDESC::DeclareFields(section, context);
    ctrlReadRecipient(section, recipient);
    ctrlReadStrIdArray(section, "goal", goals, false);
}

bool ctrlTRIG_GOAL::Execute(ctrlCONTEXT& context)
{
    fsmSTATE* state = static_cast<fsmSTATE*>(context.Lookup(recipient));
    if (!state)
        return false;
    // The event carries a pointer and a count, not the names themselves. The copy must therefore
    // be complete before Data is taken, because assigning to the list can move its storage.
    dsVECTOR<dsSTRID>& list = GoalScratch();
    list = goals;
    fsmENTER_LIST enter;
    enter.names = list.Data();
    enter.count = list.Count();
    state->HandleEvent(fsmGetEnterEventId(), &enter);
    return true;
}

// --- hints --------------------------------------------------------------------------------

bool ctrlTRIG_HINT_BASE::Execute(ctrlCONTEXT& context)
{
    useHINT* current = static_cast<useHINT*>(context.Lookup(gCtrlKeyCurUiHint));
    const iaIACTOR* user = static_cast<const iaIACTOR*>(context.Lookup(gCtrlKeyEntUser));
    // Both values are needed: the hint record that is currently shown, and the user whose local
    // player index selects where the new one goes.
    if (!current || !user)
        return false;
    useHINT next;
    // This virtual call is the only step that differs between the hint triggers. A class that
    // supplies nothing leaves an empty hint, and passing that on is what withdraws the shown one.
    GetHint(next, context);
    useShowHint(*current, next, sysGetLocalPlayerIndex(user));
    return true;
}

void ctrlTRIG_HINT_BASE::GetHint(useHINT& out, ctrlCONTEXT& /*context*/) { out = useHINT(); }

void ctrlTRIG_HINT::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlTRIG_HINT_BASE::DeclareFields(section, context);
    hint.name = section.GetStrIdDef("name", hint.name);
    hint.priority = section.GetIntDef("priority", hint.priority);
}

// The whole record is copied, so fields without a key of their own here keep the values they have
// in the description.
void ctrlTRIG_HINT::GetHint(useHINT& out, ctrlCONTEXT& /*context*/) { out = hint; }

void ctrlTRIG_HINT_SSL::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlTRIG_HINT_BASE::DeclareFields(section, context);
    function = section.GetStrIdDef("func", function);
}

void ctrlTRIG_HINT_SSL::GetHint(useHINT& out, ctrlCONTEXT& context)
{
    static const dsSTRID kName("name");
    static const dsSTRID kParam1("param1");
    static const dsSTRID kParam2("param2");
    // The output is reset first so that every early return below means "no hint" rather than
    // leftover contents.
    out = useHINT();
    const iaIACTOR* usable = static_cast<const iaIACTOR*>(context.Lookup(gCtrlKeyEntUsable));
    const iaIACTOR* user = static_cast<const iaIACTOR*>(context.Lookup(gCtrlKeyEntUser));
    const sslOBJ_REF object = usable ? usable->GetSslObj() : sslOBJ_REF();
    // Both a missing usable and one without a script object stop here, before the call is
    // attempted.
    if (!object)
        return;
    // The script function takes the user as its single argument; an empty reference stands in when
    // there is none.
    dsDATA argument = user ? user->GetSslObj().ToData() : sslOBJ_REF().ToData();
    dsDATA result;
    // The result is typed as a parameter list before the call, matching how it is unpacked
    // afterwards.
    result.Reset(&dsGetParamListType());
    if (!object.CallFuncByName(function, &argument, 1, &result).IsOk())
        return;
    const dsVECTOR_PARAM_LIST::REF list = dsDataToParams(result);
    if (!list.Get())
        return;
    // The two arrays are paired by index, so a new field needs its key at the same position and a
    // larger loop bound. A key absent from the answer leaves its field at the default.
    dsSTRID* fields[] = {&out.name, &out.param1, &out.param2};
    const dsSTRID keys[] = {kName, kParam1, kParam2};
    for (int i = 0; i < 3; ++i)
        if (const dsPARAM* entry = list->FindEntry(keys[i]))
            entry->value.GetStrId(*fields[i], 2);
}

// --- set_effect ---------------------------------------------------------------------------

void ctrlTRIG_SET_EFFECT::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlDESC::DeclareFields(section, context);
    command = section.GetStrIdDef("cmd", command);
    time = section.GetFloatDef("time", time);
    section.GetSpline("blendSpl", blend);
}

bool ctrlTRIG_SET_EFFECT::Execute(ctrlCONTEXT& context)
{
    const m3dCAMERA* camera = static_cast<const m3dCAMERA*>(context.Lookup(gCtrlKeyCamera));
    if (!camera)
        return false;
    // Effects are kept per slot, so the command affects the slot of the camera found in this
    // context.
    const int32_t slot = camera->postProcSlot;
    gsrPOSTPROC& store = gsrGetPostProc();
    const char* name = command.GetStr();
    // The command is matched as text on every run. A word that fits no branch changes nothing, and
    // the trigger still answers true.
    if (dsSTRING(name) == "start_motion_blur") {
        store.SetEffect(slot, gsrPP_MOTION_BLUR_PARAMS());
    } else if (dsSTRING(name) == "start_zooming_dof") {
        // The blur follows the blend curve over the given time.
        gsrPP_BLUR_PARAMS record;
        record.curve = blend;
        record.curveDuration = time;
        store.SetEffect(slot, record);
    } else if (dsSTRING(name) == "start_scope_distort") {
        store.SetEffect(slot, gsrPP_SCOPE_DISTORT_PARAMS());
    } else if (dsSTRING(name) == "stop_motion_blur") {
        // Stopping names the kind of effect and the slot; no parameter record is needed.
        store.RequestStop(PP_MOTION_BLUR, slot);
    } else if (dsSTRING(name) == "stop_scope_distort") {
        store.RequestStop(PP_SCOPE_DISTORT, slot);
    }
    return true;
}

// --- triggers that keep their keys only ----------------------------------------------------

void ctrlTRIG_STRM_NOTIFY_ZOOM::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlDESC::DeclareFields(section, context);
    isZooming = section.GetBoolDef("isZooming", isZooming) ? 1 : 0;
}

bool ctrlTRIG_STRM_NOTIFY_ZOOM::Execute(ctrlCONTEXT& /*context*/) { return true; }

void ctrlTRIG_LOG::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlDESC::DeclareFields(section, context);
    text = section.GetStrIdDef("out", dsSTRID(""));
}

bool ctrlTRIG_LOG::Execute(ctrlCONTEXT& /*context*/) { return true; }

bool ctrlTRIG_DBG_SHOW_FLAGS::Execute(ctrlCONTEXT& /*context*/) { return true; }

void ctrlTRIG_DBG_DRAW_TEXT::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlDESC::DeclareFields(section, context);
    text = section.GetStringDef("text", text);
    time = section.GetFloatDef("time", time);
}

dsSTRING ctrlTRIG_DBG_DRAW_TEXT::Format() const
{
    char buffer[64];
    // Six decimals are printed, so a game time of 12.5 becomes 12.500000. The size limit makes
    // snprintf cut longer text instead of writing past the buffer.
    std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(gsFRAME_STATE::GetGameTime()));
    // The time is already copied into the new string here, which allows the buffer to be reused
    // for the counter. For "t=%t n=%c" at time 12.5 and count 3, the result is "t=12.500000 n=3".
    const dsSTRING timed = ReplaceAll(text, "%t", buffer);
    std::snprintf(buffer, sizeof buffer, "%i", executions);
    return ReplaceAll(timed, "%c", buffer);
}

bool ctrlTRIG_DBG_DRAW_TEXT::Execute(ctrlCONTEXT& /*context*/)
{
    // The counter goes up before formatting, so the first run counts as 1.
    ++executions;
    (void)Format();   // nothing draws debug text
    return true;
}
