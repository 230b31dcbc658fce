/*
 * Answers the yes-or-no questions a trigger tree puts to its context: flags, input commands,
 * animation state, script results, timing and direction. DeclareFields reads a condition's keys
 * from its section, in many cases leaving the present value when a key is missing. Evaluate then
 * looks up what it needs, mostly through the context, and answers false when that is not there.
 * The timing condition also remembers past evaluations; it keeps them on the root context, keyed
 * by condition, and not in the description, so one description can serve several roots.
 */
#include "engine/fsm/ctrl_conditions.h"

#include <algorithm>
#include <functional>
#include <map>

#include "engine/actor/ent_entity.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/ds/ds_data.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/ctrl_operators.h"
#include "engine/fsm/use_processor.h"
#include "engine/input/gsi_declared_commands.h"
#include "engine/input/gsi_user_input_mng.h"
#include "engine/input/inp_action.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/obj/obj_instance.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"

namespace {

// The animation set of the entity a recipient value names; null when the
// value is missing, is no entity or has no instance or set.
objBODY_SET* RecipientBodySet(const ctrlCONTEXT& context, const ctrlCONTEXT_KEY& recipient)
{
    // The value is cast from an untyped pointer, so whatever is stored under a recipient key must
    // have been stored as an iaIACTOR*. A null value passes through the dynamic_cast as null.
    iaIACTOR* actor = static_cast<iaIACTOR*>(context.Lookup(recipient));
    const entENTITY* entity = dynamic_cast<const entENTITY*>(actor);
    return entity ? anmGetBodySet(entity->GetInstance()) : nullptr;
}

// Orders ids by the address of their string, not by its text. That is enough to bring equal ids
// together for std::unique, but the order means nothing else and may differ from run to run.
// std::less is used because a plain < on unrelated pointers has no guaranteed order.
bool IdLess(dsSTRID a, dsSTRID b) { return std::less<const char*>()(a.GetStr(), b.GetStr()); }

// The timing histories of one root context, by condition.
using TIMING_MAP = std::map<const ctrlCOND_TIMING*, ctrlTIMING_HISTORY>;

void ReleaseTimingMap(void* map) { delete static_cast<TIMING_MAP*>(map); }

// The root context's history of the condition, made (with the root's map)
// when missing; null when the root has no slot for the map.
ctrlTIMING_HISTORY* FindHistory(ctrlCONTEXT& context, const ctrlCOND_TIMING* condition)
{
    // The history sits on the root, so contexts chained below one root share a single history for
    // a condition, while separate roots keep separate ones.
    ctrlCONTEXT* root = context.GetRoot();
    auto* map = static_cast<TIMING_MAP*>(root->GetOwnValue(gCtrlKeyTimingHistory.index));
    if (!map) {
        map = new TIMING_MAP();
        // Once the root accepts the map it owns it and frees it through ReleaseTimingMap. If it
        // refuses, the map still belongs to this function and must be deleted here.
        if (!root->SetOwnedValue(gCtrlKeyTimingHistory, map, &ReleaseTimingMap)) {
            delete map;
            return nullptr;
        }
    }
    // Indexing creates an empty history on first use. The address stays valid when other
    // conditions add theirs, as a std::map does not move its elements.
    return &(*map)[condition];
}

}   // namespace

// --- flags -------------------------------------------------------------------------------

void ctrlCOND_FLAGS::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlCONDITION_DESC::DeclareFields(section, context);
    const dsSTRING text = section.GetStringDef("condition", dsSTRING());
    // A text that does not compile is false (and logged).
    if (!text.IsEmpty())
        expression.CompileOrLog(text.CStr(), context);
}

bool ctrlCOND_FLAGS::Evaluate(ctrlCONTEXT& context) { return expression.Evaluate(context.GetEffectiveFlags()); }

// --- input and dbg_input ------------------------------------------------------------------

void ctrlCOND_INPUT::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlCONDITION_DESC::DeclareFields(section, context);
    nameAction = section.GetStrIdDef("nameAction", nameAction);
    ctrlReadStrIdArray(section, "nameCmd", commands, true);
    // Declared while the section is read, so the input side knows the commands before the first
    // Evaluate asks for them.
    for (const dsSTRID& command : commands)
        gsiDeclareCommand(command);
}

bool ctrlCOND_INPUT::Evaluate(ctrlCONTEXT& context)
{
    const inpACTION_LIST* table = static_cast<const inpACTION_LIST*>(context.Lookup(gCtrlKeyInputCtrl));
    return table && table->IsActionOn(nameAction, commands.Data(), commands.Count());
}

void ctrlCOND_DBG_INPUT::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlCONDITION_DESC::DeclareFields(section, context);
    nameCmd = section.GetStrIdDef("nameCmd", dsSTRID(""));
    gsiDeclareCommand(nameCmd);
}

bool ctrlCOND_DBG_INPUT::Evaluate(ctrlCONTEXT& /*context*/)
{
    const gsiCONTEXT::REF debug = sslUserInputMng::GetDbgContext();
    return debug.Get() && debug->IsCmdJustOn(nameCmd);
}

// --- af ----------------------------------------------------------------------------------

void ctrlCOND_AF::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlCONDITION_DESC::DeclareFields(section, context);
    nameSeq = section.GetStringDef("nameSeq", dsSTRING());
    // Forgets a key found earlier, as nameSeq may just have changed; otherwise Evaluate would go
    // on using the sequence of the old name.
    sequence = anmSEQ_KEY();
    psARRAY array;
    if (section.ReadArray("af", array)) {
        // The old values are dropped only when the section has an "af" array, so a section without
        // one keeps the list already there.
        values.Truncate(0);
        for (int i = 0; i < array.Count(); ++i)
            values.Push(array.GetInt(i, 0));
    }
    ctrlReadRecipient(section, recipient);
}

bool ctrlCOND_AF::Evaluate(ctrlCONTEXT& context)
{
    objBODY_SET* set = RecipientBodySet(context, recipient);
    if (!set)
        return false;
    // The search by name runs until it succeeds, then the key is kept in the description and later
    // calls skip it. A failed search answers false and is tried again next time.
    if (!sequence.IsValid())
        sequence = set->Find(nameSeq.CStr());
    if (!sequence.IsValid())
        return false;
    for (int i = 0; i < values.Count(); ++i)
        if (set->HasFlagEntry(sequence, values[i]))
            return true;
    return false;
}

// --- not ---------------------------------------------------------------------------------

bool ctrlCOND_NOT::Evaluate(ctrlCONTEXT& context)
{
    // Only the first child is negated and further ones are ignored. With no child, or a null one,
    // the answer is false and not the negation of nothing, so an empty "not" does not let its
    // trigger run.
    if (children.Count() == 0)
        return false;
    ctrlCONDITION_DESC* first = children[0].element.Get();
    return first && !first->Evaluate(context);
}

// --- anim_event --------------------------------------------------------------------------

void ctrlCOND_ANIM_EVENT::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlCONDITION_DESC::DeclareFields(section, context);
    if (ctrlReadStrIdArray(section, "af", events, false)) {
        dsSTRID* begin = events.Data();
        // Sorting puts equal ids side by side, which std::unique needs to drop repeats: A, B, A
        // becomes A, A, B, then A, B, and the list is cut to 2. Evaluate then asks for each event
        // once.
        std::sort(begin, begin + events.Count(), IdLess);
        const int32_t unique = static_cast<int32_t>(std::unique(begin, begin + events.Count()) - begin);
        events.Truncate(unique);
    }
    ctrlReadRecipient(section, recipient);
}

bool ctrlCOND_ANIM_EVENT::Evaluate(ctrlCONTEXT& context)
{
    const objBODY_SET* set = RecipientBodySet(context, recipient);
    if (!set)
        return false;
    for (int i = 0; i < events.Count(); ++i)
        if (set->HasEvent(events[i]))
            return true;
    return false;
}

// --- ssl ---------------------------------------------------------------------------------

void ctrlCOND_SSL::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlCONDITION_DESC::DeclareFields(section, context);
    ctrlReadRecipient(section, recipient);
    function = section.GetStrIdDef("func", function);
    ctrlReadParams(section, params);
}

bool ctrlCOND_SSL::Evaluate(ctrlCONTEXT& context)
{
    dsDATA result;
    // The result is read only if the call succeeded; a script that could not be called counts as
    // false.
    return ctrlCallRecipientScript(context, recipient, function, params, &result) && result.AsBool();
}

// --- kinect ------------------------------------------------------------------------------

void ctrlCOND_KINECT::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlCONDITION_DESC::DeclareFields(section, context);
    // Any text but "left", a missing key included, selects 1.
    hand = section.GetStringDef("handIdx", dsSTRING()) == "left" ? 0 : 1;
    deadZone = section.GetFloatDef("deadZone", deadZone);
    // Text that is none of the three tested below, or no text, ends as 1.
    const dsSTRING text = section.GetStringDef("direction", dsSTRING());
    if (text == "left")
        direction = 2;
    else if (text == "right")
        direction = 3;
    else if (text == "up")
        direction = 0;
    else
        direction = 1;
}

bool ctrlCOND_KINECT::Evaluate(ctrlCONTEXT& /*context*/) { return false; }

// --- timing ------------------------------------------------------------------------------

void ctrlCOND_TIMING::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlCONDITION_OPERATOR_DESC::DeclareFields(section, context);
    psARRAY array;
    if (!section.ReadArray("timing", array) || array.Count() == 0)
        return;
    phases.Truncate(0);
    for (int i = 0; i < array.Count(); ++i) {
        const psSECTION element = array.GetSection(i);
        ctrlTIMING_PHASE phase;
        if (!element.IsNull()) {
            phase.isActive = element.GetBoolDef("isActive", 0) ? 1 : 0;
            phase.timeMin = element.GetFloatDef("timeMin", phase.timeMin);
            phase.timeMax = element.GetFloatDef("timeMax", phase.timeMax);
        }
        // Stored phases alternate: a repeat of the phase before is dropped.
        if (phases.Count() > 0 && phases[phases.Count() - 1].isActive == phase.isActive)
            continue;
        // Evaluate records only changes of state, so two phases in a row with the same isActive
        // could not be matched. Of active, active, inactive the first and third are stored, and
        // the times of the second are lost.
        phases.Push(phase);
    }
}

bool ctrlCOND_TIMING::Evaluate(ctrlCONTEXT& context)
{
    // 1 while every child that runs in the current pass holds. Children of other passes are
    // skipped, so with none left to ask the state is 1.
    int32_t state = 1;
    for (int i = 0; i < children.Count(); ++i) {
        ctrlCONDITION_DESC* child = children[i].element.Get();
        if (child && child->IsInPass(context) && !child->Evaluate(context)) {
            state = 0;
            break;
        }
    }

    ctrlTIMING_HISTORY* history = FindHistory(context, this);
    if (!history)
        return false;
    const float now = gsFRAME_STATE::GetGameTime();
    // After too long a gap, changes may have gone unseen, so the old ones are dropped and the
    // pattern starts afresh. The condition therefore has to be evaluated regularly to be able to
    // match.
    if (now > history->lastEvaluation + kForgetAfter)
        history->changes.Truncate(0);
    history->lastEvaluation = now;
    // An empty history takes the present time as the start of the current state, even if that
    // state began earlier. After that only a real change adds an entry.
    if (history->changes.Count() == 0 || state != history->lastState) {
        history->lastState = state;
        history->changes.Push(now);
    }

    const int32_t n = phases.Count();
    dsVECTOR<float>& changes = history->changes;
    // One start time per phase is enough, so only the latest n are kept. With two phases, changes
    // at 1.0, 2.0 and 2.3 become 2.0 and 2.3.
    if (changes.Count() > n) {
        const int32_t drop = changes.Count() - n;
        for (int32_t i = 0; i < n; ++i)
            changes[i] = changes[i + drop];
        changes.Truncate(n);
    }
    // Comparing the last phase alone is enough: recorded states alternate and so do stored phases,
    // so if the newest pair agrees, all earlier pairs agree too.
    if (n == 0 || changes.Count() != n || state != phases[n - 1].isActive)
        return false;
    for (int32_t i = 0; i < n; ++i) {
        // The last phase has not ended, so it is measured up to now. Take active 0 to 0.3, then
        // inactive 0 to 0.2, with changes at 2.0 and 2.25: at 2.35 the durations are 0.25 and 0.1
        // and the condition holds; at 2.5 the second is 0.25, over its limit, and it does not.
        const float end = i + 1 < n ? changes[i + 1] : now;
        const float duration = end - changes[i];
        if (duration < phases[i].timeMin || duration > phases[i].timeMax)
            return false;
    }
    return true;
}

// --- direction ---------------------------------------------------------------------------

void ctrlCOND_DIRECTION::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlCONDITION_DESC::DeclareFields(section, context);
    nameCmd = section.GetStrIdDef("nameCmd", nameCmd);
    dir = section.GetFloatDef("dir", dir);
    isThreshOnly = section.GetBoolDef("isThreshOnly", isThreshOnly) ? 1 : 0;
    thresh = section.GetFloatDef("thresh", thresh);
    accuracy = section.GetFloatDef("accuracy", accuracy);
}

// Takes the reference from the matrix of the user's owner: row 2 as forward, row 1 as the axis to
// turn about. On false both outputs are left unset, so the caller must not use them.
bool ctrlCOND_DIRECTION::GetReference(ctrlCONTEXT& context, m3dV& forward, m3dV& axis)
{
    const useUSER* user = static_cast<const useUSER*>(context.Lookup(gCtrlKeyUser));
    const entENTITY* owner = user ? dynamic_cast<const entENTITY*>(user->owner) : nullptr;
    objINSTANCE* instance = owner ? owner->GetInstance() : nullptr;
    if (!instance)
        return false;
    m3dMATR matrix;
    instance->GetMatrix(matrix);
    forward = {matrix.m[2][0], matrix.m[2][1], matrix.m[2][2]};
    axis = {matrix.m[1][0], matrix.m[1][1], matrix.m[1][2]};
    return true;
}

bool ctrlCOND_DIRECTION::Evaluate(ctrlCONTEXT& context)
{
    const useUSER* user = static_cast<const useUSER*>(context.Lookup(gCtrlKeyUser));
    if (!user)
        return false;
    const m3dV v = user->direction;
    // A length equal to thresh passes.
    if (v.Length() < thresh)
        return false;
    // Comes before GetReference, so a threshold-only condition works even when the owner has no
    // instance.
    if (isThreshOnly)
        return true;
    m3dV forward, axis;
    if (!GetReference(context, forward, axis))
        return false;
    // The difference is wrapped because angles jump at 180 degrees. An angle of 175 against a dir
    // of -170 differs by 345, which wraps to -15, so an accuracy of 20 accepts it; unwrapped it
    // would fail.
    const float angle = m3dWrapDeg180(m3dV::SignedAngleAroundAxisDeg(v, forward, axis) - dir);
    return m3dAbs(angle) <= accuracy;
}
