/*
 * Carries a behaviour from its parameters to its reported end and lets scripts answer its hooks.
 * Finish and Fail only mark the end in the flags, Fail also telling the linked behaviours;
 * Complete turns the flags into a result, tells the task system and then raises the unit's events.
 * The flags must therefore be set first, as an end without bhvFINISHED is reported as terminated.
 * bhvFireHook leaves the behaviour's id in the stack during a script call, and
 * CurrentBehaviourOfKind finds the behaviour by it.
 */
#include "engine/ai/ai_behav.h"

#include <cstdio>
#include <cstring>

#include "engine/actor/dsc_desc.h"
#include "engine/ai/ai_unit.h"
#include "engine/ai/ai_unit_script.h"
#include "engine/ds/ds_data.h"
#include "engine/ps/ps_section.h"

const char* bhvKindName(int32_t kind)
{
    // The position is the kind's number, so the "UNKNOWN" fillers must stay: those at 27 to 31
    // keep "DRO_MAJOR_PATH" at 32.
    static const char* const kNames[] = {
        "ERR_SIMPLE",   "DEAD",       "UNKNOWN",    "ROAM",         "PATH",           "MAJOR_PATH",  "HO_PATH",
        "HO_SPEC_MOVE", "AV_GRENADE", "AV_BONFIRE", "AV_TIMEDBOMB", "CHASE",          "SNS",         "DNS",
        "HO",           "MAJOR_HO",   "STAY",       "SNIPE",        "SHOOT",          "MELEE",       "FLANK",
        "TURRET",       "IDLE",       "IDLE_SMART", "HLB",          "SMART",          "MAJOR_SMART", "UNKNOWN",
        "UNKNOWN",      "UNKNOWN",    "UNKNOWN",    "UNKNOWN",      "DRO_MAJOR_PATH", "ZERO_PATH",   "ZERO_SHOOT",
        "ZERO_HO",      "TEACH_HO",
    };
    if (kind < 0 || kind >= static_cast<int32_t>(sizeof kNames / sizeof kNames[0]))
        return "UNKNOWN";
    return kNames[kind];
}

// --- the behaviour -----------------------------------------------------------------------

bhvBASE::~bhvBASE() = default;

bhvPARAMS& bhvBASE::GetDefaultParams()
{
    // One object shared by all callers and reset on each call: changes made through an earlier
    // reference are lost at the next call.
    static bhvPARAMS params;
    params = bhvPARAMS();
    return params;
}

void bhvBASE::ApplyParams(const bhvPARAMS& params)
{
    if (params.background != 0)
        flags |= bhvBACKGROUND;
    for (int32_t linked : params.linkedIds)
        AddLinkedId(linked);
    if (params.link && m_owner) {
        // No target: the task system collects the id.
        aiTaskOnLink(*m_owner, params.linkTarget, id);
    }
}

void bhvBASE::OnEnded() { Complete(); }

bhvRESULT bhvBASE::Result() const
{
    // Cancelling outweighs the rest: finished and failed gives a failure, but with bhvCANCELLED
    // added it is a termination.
    if ((flags & bhvCANCELLED) || !(flags & bhvFINISHED))
        return bhvRESULT_TERMINATE;
    return (flags & bhvFAILED) ? bhvRESULT_FAILURE : bhvRESULT_SUCCESS;
}

void bhvBASE::Complete()
{
    if (flags & bhvREPORTED)
        return;
    // Set before anything is called, so that a handler that leads back here does not report the
    // end twice.
    flags |= bhvREPORTED;
    if (!m_owner)
        return;
    aiUNIT& unit = *m_owner;
    const bhvRESULT result = Result();
    // The task system hears of each end first and can hold back the unit's events by answering
    // false.
    if (!aiTaskOnEnd(unit, id, m_name, result))
        return;
    const uint32_t state = unit.GetState().conditionFlags;
    if ((flags & bhvBACKGROUND) || (state & (aiFLAG_DEAD | aiFLAG_DEAD_ALT)))
        return;
    unit.RaiseEventWithName(aiEVENT_ON_BHV_END, m_name);
    if (state & aiFLAG_REMOVED)
        return;
    // Indexed by the result, so the order must follow the values of bhvRESULT.
    static const int32_t kEvents[] = {aiEVENT_ON_BHV_END_SUCCESS, aiEVENT_ON_BHV_END_FAILED,
                                      aiEVENT_ON_BHV_END_TERMINATE};
    unit.RaiseEventWithName(kEvents[result], m_name);
}

void bhvBASE::Finish() { flags |= bhvFINISHED; }

void bhvBASE::Fail()
{
    // The linked behaviours are told only if this one was still unfinished. A failure after Finish
    // just adds bhvFAILED, which changes the result if it is not reported yet.
    if (!(flags & bhvFINISHED) && m_stack) {
        // The stack may be told of more while it notifies; the ids are copied.
        const dsVECTOR<int32_t> linked = m_linkedIds;
        for (int32_t other : linked)
            m_stack->NotifyLinkedFailed(other, *this);
    }
    flags |= bhvFAILED;
    Finish();
}

void bhvBASE::NoticeWounded(float amount) { bhvFireHookFloat(*this, HookNoticeWounded(), amount, true); }

void bhvBASE::NoticeGoalBlocked(float amount) { bhvFireHookFloat(*this, HookGoalBlocked(), amount, true); }

void bhvBASE::NoticeStuck() { bhvFireHook(*this, HookStuck(), nullptr, 0, true); }

void bhvBASE::NoticeTimer(int32_t timer) { bhvFireHookInt(*this, HookTimer(), timer, true); }

// A null name gives an empty one and a long one is cut at bhvNAME_MAX characters; the closing zero
// needs one place more.
void bhvBASE::SetName(const char* name)
{
    // Copied as it is measured: names are short, a length call and a copy
    // call cost more than the few bytes.
    int32_t length = 0;
    if (name)
        for (; length < bhvNAME_MAX && name[length]; ++length)
            m_name[length] = name[length];
    m_name[length] = 0;
}

void bhvBASE::SetDescType(dscDESC* prototype) { m_descType = dsREF_PTR<dscDESC>(prototype); }

void bhvBASE::DumpLine(dsSTRING& out) const
{
    // Puts the separator between fields only, so a line begun on an empty string has none in
    // front.
    const auto part = [&out](const char* text) {
        if (!out.IsEmpty())
            out.AppendChar('\x01');
        out.Append(text);
    };
    char number[24];
    if (id == bhvNO_ID)
        std::snprintf(number, sizeof number, "[-UNDEF-]");
    else
        std::snprintf(number, sizeof number, "[%10d]", id);
    part(number);
    dsSTRING kindText(KindName());
    kindText.Append(StatusText());
    part(kindText.CStr());
    part(std::strcmp(m_name, bhvNO_SCRIPT) == 0 ? " " : m_name);
    part((flags & bhvBACKGROUND) ? " " : "<== MAJOR");
    if (flags & bhvFINISHED)
        part("CANCELLED");
}

// --- hooks and end events ----------------------------------------------------------------

dsSTRID bhvMakeHookId(const char* tag, const char* hook)
{
    // The tag "PATH" and the hook "Stuck" give "On_PATH_Stuck". A null part is left empty, and
    // text beyond 159 characters is cut.
    char text[160];
    std::snprintf(text, sizeof text, "On_%s_%s", tag ? tag : "", hook ? hook : "");
    return dsSTRID(text);
}

bool bhvFireHook(bhvBASE& behaviour, dsSTRID hook, dsDATA* arguments, int count, bool onlyWhenPresent)
{
    bhvSTACK* stack = behaviour.GetStack();
    if (hook.IsEmpty() || !stack)
        return false;
    // The caller is saved and put back after the call, so an outer hook finds its own behaviour
    // again once a nested one returns.
    const int32_t previous = stack->HookCaller();
    stack->SetHookCaller(behaviour.id);
    dsDATA result;
    bool answer = false;
    // A hook that was not called, or whose result does not convert to a bool, answers false.
    if (stack->CallScript(hook, arguments, count, &result, onlyWhenPresent) && !result.GetBool(answer, dsCONV_EXPLICIT))
        answer = false;
    // Hooks may nest (a hook that pushes a behaviour whose start fires one).
    if (previous == bhvNO_ID)
        stack->ClearHookCaller();
    else
        stack->SetHookCaller(previous);
    return answer;
}

bool bhvFireHookFloat(bhvBASE& behaviour, dsSTRID hook, float value, bool onlyWhenPresent)
{
    dsDATA argument;
    argument.AssignFloat(value);
    return bhvFireHook(behaviour, hook, &argument, 1, onlyWhenPresent);
}

bool bhvFireHookInt(bhvBASE& behaviour, dsSTRID hook, int32_t value, bool onlyWhenPresent)
{
    dsDATA argument;
    argument.AssignInt(value);
    return bhvFireHook(behaviour, hook, &argument, 1, onlyWhenPresent);
}

// Gives a behaviour only while one of its hooks is running; outside a hook there is no caller id
// and the answer is null. It is also null when the caller is of another kind or no longer open.
bhvBASE* CurrentBehaviourOfKind(aiUNIT& unit, int32_t kind)
{
    base_stack* stack = unit.GetSubsystems().best.Get();
    if (!stack || stack->HookCaller() == bhvNO_ID)
        return nullptr;
    bhvBASE* behaviour = stack->FindById(stack->HookCaller());
    return behaviour && behaviour->IsKind(kind) && behaviour->IsOpen() ? behaviour : nullptr;
}

void bhvFireUnitEndEvent(aiUNIT& unit, const char* name, const char* event)
{
    unit.RaiseEventWithName(aiUnitEventOf(event), name);
}

void bhvDEAD_PARAMS::ReadFromDesc(const psSECTION& section, aiUNIT* unit)
{
    bhvPARAMS::ReadFromDesc(section, unit);
    if (section.IsNull())
        return;
    // Each timer's present value is passed as the default, so a key absent from the section leaves
    // it unchanged.
    minBeforeFade = section.GetFloatDef("timerMinBeforeFadeOut", minBeforeFade);
    maxBeforeFade = section.GetFloatDef("timerMaxBeforeFadeOut", maxBeforeFade);
    minFade = section.GetFloatDef("timerMinFadeOut", minFade);
    maxFade = section.GetFloatDef("timerMaxFadeOut", maxFade);
}
