// The scripted fight behaviour's script functions ("HLB_KeepPos" ...),
// acting on the HLB whose hook runs, and the unit's battle-mode switches.
#include <cstdio>

#include "engine/ai/ai_bhv_hlb.h"
#include "engine/ai/ai_state.h"
#include "engine/ai/ai_unit.h"
#include "engine/ds/ds_data.h"
#include "engine/ssl/ssl_obj_ref.h"

namespace {

// The owner must have been turned into a void pointer from an iaIACTOR*, because the static_cast
// checks nothing. The dynamic_cast then gives null for an actor that is not a unit.
aiUNIT* UnitOf(void* owner) { return owner ? dynamic_cast<aiUNIT*>(static_cast<iaIACTOR*>(owner)) : nullptr; }

// Null when the owner is no unit or no bhvHLB is found; the functions that call this then do
// nothing, and KeepPos answers false.
bhvHLB* FightOf(void* owner)
{
    aiUNIT* unit = UnitOf(owner);
    return unit ? dynamic_cast<bhvHLB*>(CurrentBehaviourOfKind(*unit, bhvHLB_KIND)) : nullptr;
}

// A missing argument and one that does not convert are treated alike. The fallback is returned by
// name on failure, so whatever the conversion left in value is dropped.
float HlbFloatArg(int count, dsDATA* arguments, int index, float fallback)
{
    float value = fallback;
    if (count <= index || !arguments[index].GetFloat(value, dsCONV_EXPLICIT))
        return fallback;
    return value;
}

// Goes through the float reader, so a nonzero number counts as true and a missing argument as
// false.
bool BoolArg(int count, dsDATA* arguments, int index) { return HlbFloatArg(count, arguments, index, 0.0f) != 0.0f; }

void HlbAnswer(dsDATA* result, bool value)
{
    if (result)
        result->AssignBool(value);
}

#define HLB_FUNCTION(NAME) void NAME(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)

HLB_FUNCTION(KeepPos)
{
    (void)caller;
    bhvHLB* fight = FightOf(owner);
    // The fallback of 2.0 repeats the default written in the KeepPos signature below; change both
    // together.
    HlbAnswer(result, fight && fight->KeepPos(BoolArg(count, arguments, 0), HlbFloatArg(count, arguments, 1, 2.0f)));
}

HLB_FUNCTION(SetReticleReaction)
{
    (void)caller;
    (void)result;
    if (bhvHLB* fight = FightOf(owner))
        fight->SetReticleReaction(BoolArg(count, arguments, 0), HlbFloatArg(count, arguments, 1, 0.0f),
                                  HlbFloatArg(count, arguments, 2, 0.0f));
}

HLB_FUNCTION(CancelPath)
{
    (void)caller;
    (void)count;
    (void)arguments;
    (void)result;
    if (bhvHLB* fight = FightOf(owner))
        fight->CancelPath();
}

HLB_FUNCTION(ForceNewPhase)
{
    (void)caller;
    (void)count;
    (void)arguments;
    (void)result;
    if (bhvHLB* fight = FightOf(owner))
        fight->ForceNewPhase();
}

// The group holds no waypoint choice for the behaviour yet: no name.
HLB_FUNCTION(GetSelectedWPName)
{
    (void)caller;
    (void)count;
    (void)arguments;
    (void)owner;
    if (result)
        result->AssignString(dsSTRING());
}

// Makes a callback that ignores its arguments and hands the unit to CALL. The switches act on the
// unit itself, so they work without a fight behaviour running.
#define UNIT_SWITCH(NAME, CALL)                                                                                        \
    void NAME(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)                            \
    {                                                                                                                  \
        (void)count;                                                                                                   \
        (void)arguments;                                                                                               \
        (void)result;                                                                                                  \
        (void)caller;                                                                                                  \
        if (aiUNIT* unit = UnitOf(owner))                                                                              \
            CALL(*unit);                                                                                               \
    }
UNIT_SWITCH(ForceWarFn, aiForceWar)
UNIT_SWITCH(ForcePeaceFn, aiForcePeace)
UNIT_SWITCH(AutoBattleFn, aiAutoBattle)

using CALLBACK = void (*)(void*, int, dsDATA*, dsDATA*, sslOBJ_REF);
struct HLB_SCRIPT_FUNCTION {
    const char* name;
    // Holds only the part after the name; registration puts the name in front.
    const char* signature;
    CALLBACK callback;
};

constexpr HLB_SCRIPT_FUNCTION kHlbFunctions[] = {
    {"GetSelectedWPName", "() : string", &GetSelectedWPName},
    {"KeepPos", "(wantUseHO : bool, time : float = 2.0) : bool", &KeepPos},
    {"ForceNewPhase", "()", &ForceNewPhase},
    {"SetReticleReaction", "(enable : bool, time : float = 0, dist : float = 0)", &SetReticleReaction},
    {"CancelPath", "()", &CancelPath},
};

// Registered under their bare names, without the "HLB_" prefix.
constexpr HLB_SCRIPT_FUNCTION kSwitches[] = {
    {"ForceWar", "()", &ForceWarFn},
    {"ForcePeace", "()", &ForcePeaceFn},
    {"AutoBattle", "()", &AutoBattleFn},
};

// Sets the battle bit and raises "OnBattleChanged" under the lock when it
// changed.
void SetBattle(aiUNIT& unit, bool battle)
{
    aiSTATE& state = unit.GetState();
    const bool was = (state.switchFlags & aiSWITCH_IN_BATTLE) != 0;
    // Written before the event is raised, so a script that runs from it already finds the new
    // battle state.
    state.switchFlags = battle ? state.switchFlags | aiSWITCH_IN_BATTLE : state.switchFlags & ~aiSWITCH_IN_BATTLE;
    // A second ForceWar in a row ends here: the bit was already set, so no event is raised.
    if (was == battle)
        return;
    // A ForceWar or ForcePeace called from inside the hook returns at once, which keeps the event
    // from nesting. AutoBattle does not test the lock and still takes effect.
    state.flags |= aiFLAG2_BATTLE_LOCK;
    dsDATA argument;
    argument.AssignBool(battle);
    unit.RaiseScriptEvent("OnBattleChanged", 1, &argument);
    unit.GetState().flags &= ~aiFLAG2_BATTLE_LOCK;
}

}   // namespace

void aiForceWar(aiUNIT& unit)
{
    aiSTATE& state = unit.GetState();
    if (state.flags & aiFLAG2_BATTLE_LOCK)
        return;
    // Sets one forced bit and clears the other in one step, so both are never left on: 0x2 becomes
    // 0x3, then 0x1.
    state.flags = (state.flags | aiFLAG2_FORCED_WAR) & ~aiFLAG2_FORCED_PEACE;
    SetBattle(unit, true);
}

void aiForcePeace(aiUNIT& unit)
{
    aiSTATE& state = unit.GetState();
    if (state.flags & aiFLAG2_BATTLE_LOCK)
        return;
    state.flags = (state.flags | aiFLAG2_FORCED_PEACE) & ~aiFLAG2_FORCED_WAR;
    SetBattle(unit, false);
}

void aiAutoBattle(aiUNIT& unit) { unit.GetState().flags &= ~(aiFLAG2_FORCED_WAR | aiFLAG2_FORCED_PEACE); }

bool bhvRegisterHlbScriptFunctions(const sslCLASS_REF& unitClass)
{
    // No class means nothing to add, which counts as success.
    if (unitClass.IsNull())
        return true;
    bool ok = true;
    for (const HLB_SCRIPT_FUNCTION& f : kHlbFunctions) {
        char signature[160];
        // Gives for example "HLB_CancelPath()". snprintf cuts off what does not fit, so a new row
        // must stay within the buffer together with its terminator.
        std::snprintf(signature, sizeof signature, "%s_%s%s", "HLB", f.name, f.signature);
        char name[64];
        std::snprintf(name, sizeof name, "HLB_%s", f.name);
        // The lookup uses the name without the signature. A member that is already there is
        // skipped and does not count as a failure.
        if (unitClass.FindMember(dsSTRID(name)) >= 0)
            continue;
        // The call stands to the left of && so that it runs even after an earlier failure: one bad
        // row turns the result false but does not keep later rows from being added.
        ok = unitClass.AddCbFunc(signature, f.callback, "", nullptr).IsOk() && ok;
    }
    for (const HLB_SCRIPT_FUNCTION& f : kSwitches) {
        char signature[64];
        std::snprintf(signature, sizeof signature, "%s%s", f.name, f.signature);
        if (unitClass.FindMember(dsSTRID(f.name)) >= 0)
            continue;
        ok = unitClass.AddCbFunc(signature, f.callback, "", nullptr).IsOk() && ok;
    }
    return ok;
}
