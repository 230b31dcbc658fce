/*
 * Launches and ends strikes on a weapon's state machines, and carries the clip, event and script
 * work around them. A strike normally runs from LaunchStrike, which marks the runtime busy and
 * feeds the machines, to EndStrike, which clears that mark; StrikeState, StrikeConditionHolds and
 * StopRequest read the same machines in between. The runtime and the unit's weapon user refer to
 * each other, so SetUser and the destructor keep both ends in step. The free functions reach clips
 * through optional service callbacks, and unit events pass an IsBlocked check before they are
 * raised.
 */
#include "engine/ai/ai_strike.h"

#include <algorithm>
#include <cmath>

#include "engine/ai/ai_behav.h"
#include "engine/ai/ai_bhv_stack.h"
#include "engine/ai/ai_brain_desc.h"
#include "engine/ai/ai_services.h"
#include "engine/ai/ai_unit.h"
#include "engine/ai/ai_wpn_usable.h"
#include "engine/ds/ds_data.h"
#include "engine/ssl/ssl_obj_ref.h"

namespace {

// Serves both as the smallest clip capacity worth dividing by and as the shortest time for which a
// timer is set.
constexpr float kStrikeEpsilon = 0.000001f;

// False means nothing is known of the clip: no weapon, no service installed, or the service gave
// no answer. aiClipAbove then counts the weapon as full, and aiRefillClips leaves it alone.
bool ReadClip(const iaIACTOR* weapon, aiCLIP_STATE& clip)
{
    const aiOBJECT_SERVICES& services = aiGetObjectServices();
    return weapon && services.clipState && services.clipState(*weapon, clip);
}

void StrikeRaiseName(aiUNIT& unit, const char* event, dsSTRID name)
{
    dsDATA argument;
    argument.AssignString(dsSTRING(name.IsValid() ? name.GetStr() : ""));
    unit.RaiseScriptEvent(event, 1, &argument);
}

// The id is built on the first call and reused afterwards, so nothing is made at program load.
const dsSTRID& MultiCount()
{
    static const dsSTRID id("multistrike_count");
    return id;
}
const dsSTRID& MultiTime()
{
    static const dsSTRID id("multistrike_time");
    return id;
}
const dsSTRID& MultiPause()
{
    static const dsSTRID id("multistrike_pausetime");
    return id;
}

}   // namespace

// --- clips ---------------------------------------------------------------------------------

int32_t aiClipFill(const aiCLIP_STATE& clip)
{
    if (clip.unlimited || clip.capacity <= kStrikeEpsilon)
        return 100;
    // Adding 0.5 before truncating rounds to the nearest percent: 5 rounds of 30 give 16.67 + 0.5
    // = 17.17, so 17.
    return static_cast<int32_t>(std::trunc(clip.ammo * 100.0f / clip.capacity + 0.5f));
}

bool aiClipAbove(const iaIACTOR* weapon, int32_t percent)
{
    aiCLIP_STATE clip;
    if (!ReadClip(weapon, clip) || !clip.hasUsage || !clip.hasClip)
        return true;
    // The comparison is strict, so a clip at exactly the given percent is not above it and
    // aiNeedsReload asks for a reload: a fill of 25 against 25 reloads, 26 does not.
    return aiClipFill(clip) > percent;
}

bool aiNeedsReload(const iaIACTOR* weapon, int32_t percent) { return weapon && !aiClipAbove(weapon, percent); }

void aiRefillClips(iaIACTOR* weapon)
{
    aiCLIP_STATE clip;
    const aiOBJECT_SERVICES& services = aiGetObjectServices();
    if (!ReadClip(weapon, clip) || !clip.hasUsage || !services.reloadClip)
        return;
    // The clip count alone decides here; hasClip is not tested, and a count of 0 makes no call.
    for (int32_t i = 0; i < clip.clipCount; ++i)
        services.reloadClip(*weapon, i);
}

void aiReloadIfLow(iaIACTOR* weapon, int32_t percent)
{
    if (aiNeedsReload(weapon, percent))
        aiRefillClips(weapon);
}

void aiReloadWeapon(aiUNIT& unit, iaIACTOR* weapon, aiWPN_RUNTIME* runtime)
{
    const aiBRAIN_DESC* desc = unit.GetBrainDesc();
    if (!desc || !desc->abilities.abilReload) {
        aiRefillClips(weapon);
        return;
    }
    // The machines get the reload event while the clip still has its old fill. The refill follows,
    // and the script hears of it last, so a blocked unit is refilled all the same but raises no
    // "OnReload".
    if (runtime)
        runtime->FireReloadEvent();
    aiRefillClips(weapon);
    aiReloaded(unit);
}

// --- events --------------------------------------------------------------------------------

void aiStrikeStarted(aiUNIT& unit, dsSTRID strike, bool melee)
{
    // One check under the "OnStrikeStart()" text governs both events, so a unit blocked for it
    // raises no "OnMeleeStrike" either.
    if (unit.IsBlocked("OnStrikeStart()", 0))
        return;
    if (melee)
        StrikeRaiseName(unit, "OnMeleeStrike", strike);
    StrikeRaiseName(unit, "OnStrikeStart", strike);
}

void aiStrikeEnded(aiUNIT& unit, dsSTRID strike)
{
    if (!unit.IsBlocked("OnStrikeEnd()", 0))
        StrikeRaiseName(unit, "OnStrikeEnd", strike);
}

void aiReloaded(aiUNIT& unit)
{
    if (!unit.IsBlocked("OnReload()", 0))
        unit.RaiseScriptEvent("OnReload", 0, nullptr);
}

bool aiDebugStrike(aiUNIT& unit, dsSTRID name)
{
    aiWEAPON_USER& user = unit.GetWeaponUser();
    aiSTRIKE_REQUEST request;
    request.slot = user.FindSlot(name);
    uint32_t strikeFlags = 0;
    // A negative slot must stop here, before StartStrike, because the slot number indexes the slot
    // array below.
    if (request.slot < 0 || !user.StartStrike(request, strikeFlags))
        return false;
    const aiWEAPON_SLOT& slot = user.GetSlots()[request.slot];
    for (aiWPN_RUNTIME* runtime : user.GetRuntimes())
        if (runtime && runtime->GetWeapon() == slot.usable.Get())
            runtime->LaunchStrike(*slot.strike);
    aiStrikeStarted(unit, name, !slot.strike->isNotMelee);
    return true;
}

bool aiHasAnyAvailableStrike(aiUNIT& unit)
{
    const base_stack* stack = unit.GetSubsystems().best.Get();
    bhvBASE* top = stack ? stack->Top() : nullptr;
    return top && top->ShootRequestAccepted();
}

namespace {

// The script passes its owner as a bare pointer, which must have been made from an iaIACTOR
// pointer: the static cast relies on it, and only then can the dynamic cast tell whether the actor
// is a unit.
aiUNIT* ScriptUnit(void* owner, const char* text)
{
    auto* unit = owner ? dynamic_cast<aiUNIT*>(static_cast<iaIACTOR*>(owner)) : nullptr;
    return unit && !unit->IsBlocked(text, 0) ? unit : nullptr;
}

void DbgStrike(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)result;
    (void)caller;
    dsSTRING type;
    // The count is tested first, so arguments[0] is not touched when the script passed none.
    if (aiUNIT* unit = ScriptUnit(owner, "DbgStrike()");
        unit && count > 0 && arguments[0].GetString(type, dsCONV_EXPLICIT))
        aiDebugStrike(*unit, dsSTRID(type.CStr()));
}

void SetWpn(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)count;
    (void)arguments;
    (void)result;
    (void)caller;
    ScriptUnit(owner, "SetWpn()");
}

void DropWeapon(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)owner;
    (void)count;
    (void)arguments;
    (void)result;
    (void)caller;
}

void CurWeaponClassName(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)owner;
    (void)count;
    (void)arguments;
    (void)caller;
    if (result)
        result->AssignString(dsSTRING());
}

void HasAnyAvailableStrike(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)count;
    (void)arguments;
    (void)caller;
    auto* unit = owner ? dynamic_cast<aiUNIT*>(static_cast<iaIACTOR*>(owner)) : nullptr;
    if (result)
        result->AssignBool(unit && aiHasAnyAvailableStrike(*unit));
}

}   // namespace

bool aiRegisterUnitStrikeScript(const sslCLASS_REF& cls)
{
    // The chain stops at the first refusal: functions added before it stay added, and those after
    // it are not tried.
    return cls.AddCbFunc("DbgStrike(type : string)", &DbgStrike, "", nullptr).IsOk() &&
           cls.AddCbFunc("SetWpn(type : string)", &SetWpn, "", nullptr).IsOk() &&
           cls.AddCbFunc("DropWeapon()", &DropWeapon, "", nullptr).IsOk() &&
           cls.AddCbFunc("AIGetCurWeaponClassName() : string", &CurWeaponClassName, "", nullptr).IsOk() &&
           cls.AddCbFunc("HasAnyAvailableStrike() : bool", &HasAnyAvailableStrike, "", nullptr).IsOk();
}

// --- the runtime ---------------------------------------------------------------------------

aiWPN_RUNTIME::~aiWPN_RUNTIME()
{
    // The weapon user lists runtimes by plain pointer, so it is told to let go before this one's
    // memory is gone. The weak reference gives null when the unit died first.
    if (aiUNIT* user = m_user.Get())
        user->GetWeaponUser().UsableDetached(this);
}

bool aiWPN_RUNTIME::SetUser(iaIACTOR* user)
{
    aiUNIT* unit = nullptr;
    if (user) {
        unit = aiIsBrain(user) ? dynamic_cast<aiUNIT*>(user) : nullptr;
        if (!unit)
            return false;
    }
    aiUNIT* previous = m_user.Get();
    if (unit && unit == previous)
        return true;
    // No live user on either side. The answer tells a user that has since died or been removed
    // (true) from one that was never set (false).
    if (!unit && !previous)
        return m_userEverSet;
    // Stored before the weapon user is called, so GetUser already returns the new unit during that
    // call.
    m_user = dsWEAK_REF<aiUNIT>(unit);
    m_userEverSet = true;
    if (unit)
        return unit->GetWeaponUser().UsableAttached(this);
    return previous->GetWeaponUser().UsableDetached(this);
}

void aiWPN_RUNTIME::LaunchStrike(const aiSTRIKE_DESC& strike)
{
    m_running = true;
    if (strike.stateIndex != -1) {
        // Inserting at the lower bound keeps the list sorted, which the binary search in EndStrike
        // depends on. With {2, 5, 9}, index 7 lands before 9 and gives {2, 5, 7, 9}; index 5 is
        // found and not added twice.
        const int32_t* at = std::lower_bound(m_active.begin(), m_active.end(), strike.stateIndex);
        if (at == m_active.end() || *at != strike.stateIndex)
            m_active.Insert(static_cast<int32_t>(at - m_active.begin()), strike.stateIndex);
    }
    // A runtime without machines still counts as running and keeps its active state; only the
    // machine work is skipped.
    if (!m_machines)
        return;
    // The parameters go in before the event, so a machine that reacts to the event finds this
    // strike's values and not those of an earlier one.
    if (strike.multiStrikeCount > 0) {
        m_machines->SetIntParam(MultiCount(), strike.multiStrikeCount);
        m_machines->SetFloatParam(MultiTime(), strike.timeShooting.Value());
        m_machines->SetFloatParam(MultiPause(), strike.multiStrikePause);
    }
    if (strike.eventCtrl.IsValid() && !strike.eventCtrl.IsEmpty())
        m_machines->FireEvent(strike.eventCtrl);
    if (strike.timeShooting.HasValue()) {
        // Value() can draw a new number on each call, so one draw is kept, and the time tested is
        // the time set.
        const float t = strike.timeShooting.Value();
        if (t > kStrikeEpsilon)
            m_machines->SetTimer(dsSTRID(), t, false);
    }
    if (strike.timeReadyNext.HasValue()) {
        const float r = strike.timeReadyNext.Value();
        if (r > kStrikeEpsilon)
            m_machines->SetTimer(dsSTRID("pause"), r, true);
    }
}

void aiWPN_RUNTIME::EndStrike(const aiSTRIKE_DESC& strike)
{
    // An unresolved index of -1 is never inserted by LaunchStrike, so the search finds nothing and
    // only the running mark is cleared.
    const int32_t* at = std::lower_bound(m_active.begin(), m_active.end(), strike.stateIndex);
    if (at != m_active.end() && *at == strike.stateIndex)
        m_active.Erase(static_cast<int32_t>(at - m_active.begin()));
    m_running = false;
}

int32_t aiWPN_RUNTIME::StrikeState() const
{
    static const dsSTRID pause("pause");
    if (!m_machines)
        return 0;
    for (int32_t i = 0; i < m_machines->Count(); ++i)
        if (m_machines->IsRunning(i))
            return m_machines->HasFlag(i, pause) ? 2 : 1;
    return 0;
}

bool aiWPN_RUNTIME::StrikeConditionHolds(const aiSTRIKE_DESC& strike) const
{
    if (!m_user.Get() || (m_machines && !m_machines->IsAvailable()))
        return false;
    if (!strike.hasCondition)
        return true;
    if (!m_machines)
        return false;
    // With a count of 0 the loop has nothing to fail, so the condition passes; a null machines
    // pointer fails it above.
    for (int32_t i = 0; i < m_machines->Count(); ++i)
        if (!m_machines->Holds(i, strike.condition))
            return false;
    return true;
}

bool aiWPN_RUNTIME::StopRequest()
{
    // Stop() is asked first, whatever m_running says. Once the machines have finished, the answer
    // stays true until EndStrike clears m_running.
    if (m_machines && m_machines->Stop())
        return true;
    return m_running;
}

void aiWPN_RUNTIME::FireReloadEvent()
{
    if (m_machines && m_desc && m_desc->eventReload.IsValid() && !m_desc->eventReload.IsEmpty())
        m_machines->FireEvent(m_desc->eventReload);
}
