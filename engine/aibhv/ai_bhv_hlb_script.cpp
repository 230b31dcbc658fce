// The scripted fight behaviour's script functions ("HLB_KeepPos" ...),
// acting on the HLB whose hook runs, and the unit's battle-mode switches.
#include <cstdio>

#include "engine/ai/ai_perception.h"
#include "engine/ai/ai_state.h"
#include "engine/ai/ai_unit.h"
#include "engine/aibhv/ai_bhv_hlb.h"
#include "engine/ds/ds_data.h"
#include "engine/ssl/ssl_obj_ref.h"

namespace {

// The void pointer is read back as an iaIACTOR, so the caller must have stored it as exactly that
// type; a pointer to another base would be misread. An owner that is not a unit gives null.
aiUNIT* HlbUnitOf(void* owner) { return owner ? dynamic_cast<aiUNIT*>(static_cast<iaIACTOR*>(owner)) : nullptr; }

// Null for an owner that is no unit or runs no behaviour of this kind. The callbacks below then
// answer false or an empty text, or do nothing.
bhvHLB* HlbFightOf(void* owner)
{
    aiUNIT* unit = HlbUnitOf(owner);
    return unit ? dynamic_cast<bhvHLB*>(CurrentBehaviourOfKind(*unit, bhvHLB_KIND)) : nullptr;
}

float HlbFloatArg(int count, dsDATA* arguments, int index, float fallback)
{
    float value = fallback;
    // With count 1, index 1 is already past the end and gives the fallback. A failed conversion
    // returns the fallback itself, whatever GetFloat left in value.
    if (count <= index || !arguments[index].GetFloat(value, dsCONV_EXPLICIT))
        return fallback;
    return value;
}

// The script hands its bool arguments over as bools, which do not read as
// floats; a number reads as true when it is not 0.
bool HlbBoolArg(int count, dsDATA* arguments, int index)
{
    bool value = false;
    if (count > index && arguments[index].GetBool(value, dsCONV_EXPLICIT))
        return value;
    // A missing argument ends here too and reads as 0, hence false.
    return HlbFloatArg(count, arguments, index, 0.0f) != 0.0f;
}

// The speed text; "AUTO" when missing or not a string.
dsSTRING HlbSpeedArg(int count, dsDATA* arguments, int index)
{
    dsSTRING value;
    // An empty text counts as missing, so the movement calls get a speed word even when the script
    // passes "".
    if (count <= index || !arguments[index].GetString(value, dsCONV_EXPLICIT) || value.IsEmpty())
        return dsSTRING("AUTO");
    return value;
}

// The value is worked out before this call, so the fight's action has already run even when there
// is no result to write to.
void HlbAnswer(dsDATA* result, bool value)
{
    if (result)
        result->AssignBool(value);
}

// Gives each callback the exact parameter list of HLB_CALLBACK, so that its address fits the
// function table.
#define HLB_FUNCTION(NAME) void Hlb##NAME(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)

HLB_FUNCTION(KeepPos)
{
    (void)caller;
    bhvHLB* fight = HlbFightOf(owner);
    // The && keeps the arguments unread when there is no fight. The script then gets false, the
    // same answer as a refusal by the fight.
    HlbAnswer(result, fight && fight->KeepPos(HlbBoolArg(count, arguments, 0), HlbFloatArg(count, arguments, 1, 2.0f)));
}

HLB_FUNCTION(SetReticleReaction)
{
    (void)caller;
    (void)result;
    if (bhvHLB* fight = HlbFightOf(owner))
        fight->SetReticleReaction(HlbBoolArg(count, arguments, 0), HlbFloatArg(count, arguments, 1, 0.0f),
                                  HlbFloatArg(count, arguments, 2, 0.0f));
}

HLB_FUNCTION(CancelPath)
{
    (void)caller;
    (void)count;
    (void)arguments;
    (void)result;
    if (bhvHLB* fight = HlbFightOf(owner))
        fight->CancelPath();
}

HLB_FUNCTION(ForceNewPhase)
{
    (void)caller;
    (void)count;
    (void)arguments;
    (void)result;
    if (bhvHLB* fight = HlbFightOf(owner))
        fight->ForceNewPhase();
}

HLB_FUNCTION(GetSelectedWPName)
{
    (void)caller;
    (void)count;
    (void)arguments;
    const bhvHLB* fight = HlbFightOf(owner);
    // Without a fight the script gets an empty string instead of an unset result.
    if (result)
        result->AssignString(fight ? fight->GetSelectedWPName() : dsSTRING());
}

HLB_FUNCTION(SelectWP)
{
    (void)caller;
    bhvHLB* fight = HlbFightOf(owner);
    HlbAnswer(result, fight && fight->SelectWP(HlbBoolArg(count, arguments, 0), HlbFloatArg(count, arguments, 1, 0.0f),
                                               HlbFloatArg(count, arguments, 2, 0.0f)));
}

HLB_FUNCTION(MoveToPoint)
{
    (void)caller;
    bhvHLB* fight = HlbFightOf(owner);
    // The text behind CStr() belongs to a temporary that lasts until the end of this statement, so
    // the pointer is good only during the call.
    HlbAnswer(result, fight && fight->MoveToPoint(HlbSpeedArg(count, arguments, 0).CStr()));
}

HLB_FUNCTION(MoveThroughEnemy)
{
    (void)caller;
    bhvHLB* fight = HlbFightOf(owner);
    HlbAnswer(result, fight && fight->MoveThroughEnemy(HlbSpeedArg(count, arguments, 0).CStr()));
}

bool HlbUseNsArg(int count, dsDATA* arguments) { return HlbFloatArg(count, arguments, 1, 1.0f) != 0.0f; }

HLB_FUNCTION(MoveToEnemy)
{
    (void)caller;
    bhvHLB* fight = HlbFightOf(owner);
    HlbAnswer(result,
              fight && fight->MoveToEnemy(HlbSpeedArg(count, arguments, 0).CStr(), HlbUseNsArg(count, arguments),
                                          HlbFloatArg(count, arguments, 2, -1.0f)));
}

HLB_FUNCTION(MoveToPlayer)
{
    (void)caller;
    bhvHLB* fight = HlbFightOf(owner);
    HlbAnswer(result,
              fight && fight->MoveToPlayer(HlbSpeedArg(count, arguments, 0).CStr(), HlbUseNsArg(count, arguments),
                                           HlbFloatArg(count, arguments, 2, -1.0f)));
}

HLB_FUNCTION(StartMelee)
{
    (void)caller;
    (void)count;
    (void)arguments;
    bhvHLB* fight = HlbFightOf(owner);
    HlbAnswer(result, fight && fight->StartMelee());
}

HLB_FUNCTION(StartEvade)
{
    (void)caller;
    bhvHLB* fight = HlbFightOf(owner);
    // Here the distance comes first and the speed second, unlike the move functions, which take
    // the speed first.
    HlbAnswer(result, fight && fight->StartEvade(HlbFloatArg(count, arguments, 0, 0.0f),
                                                 HlbSpeedArg(count, arguments, 1).CStr()));
}

using HLB_CALLBACK = void (*)(void*, int, dsDATA*, dsDATA*, sslOBJ_REF);
struct HLB_SCRIPT_FUNCTION {
    const char* name;
    // The text that follows the name in the declaration: parameters, defaults and return type.
    const char* signature;
    HLB_CALLBACK callback;
};

// The defaults written in these signatures are repeated as fallbacks in the callbacks, so a change
// to one needs the same change in the other.
constexpr HLB_SCRIPT_FUNCTION kHlbFunctions[] = {
    {"SelectWP", "(wantUseHO : bool, maxDistToTarget : float, weightToMetersRatio : float = 0) : bool", &HlbSelectWP},
    {"GetSelectedWPName", "() : string", &HlbGetSelectedWPName},
    {"MoveToPoint", "(speedDesc : string = \"AUTO\") : bool", &HlbMoveToPoint},
    {"MoveThroughEnemy", "(speedDesc : string = \"AUTO\") : bool", &HlbMoveThroughEnemy},
    {"MoveToEnemy", "(speedDesc : string = \"AUTO\", useNS : bool = true, distKeepAside : float = -1) : bool",
     &HlbMoveToEnemy},
    {"MoveToPlayer", "(speedDesc : string = \"AUTO\", useNS : bool = true, distKeepAside : float = -1) : bool",
     &HlbMoveToPlayer},
    {"KeepPos", "(wantUseHO : bool, time : float = 2.0) : bool", &HlbKeepPos},
    {"ForceNewPhase", "()", &HlbForceNewPhase},
    {"SetReticleReaction", "(enable : bool, time : float = 0, dist : float = 0)", &HlbSetReticleReaction},
    {"CancelPath", "()", &HlbCancelPath},
    {"StartMelee", "() : bool", &HlbStartMelee},
    {"StartEvade", "(dist : float, speedDesc : string = \"AUTO\") : bool", &HlbStartEvade},
};

}   // namespace

// Adds the table's functions to the unit's script class. Members already present are skipped, so
// calling it again adds no duplicates.
bool bhvRegisterHlbScriptFunctions(const sslCLASS_REF& unitClass)
{
    // A null class means there is nothing to register and counts as success.
    if (unitClass.IsNull())
        return true;
    bool ok = true;
    for (const HLB_SCRIPT_FUNCTION& f : kHlbFunctions) {
        char signature[192];
        // For KeepPos this builds "HLB_KeepPos(wantUseHO : bool, time : float = 2.0) : bool".
        // snprintf cuts a longer text without notice, so a new entry must fit the buffer.
        std::snprintf(signature, sizeof signature, "%s_%s%s", "HLB", f.name, f.signature);
        char name[64];
        std::snprintf(name, sizeof name, "HLB_%s", f.name);
        if (unitClass.FindMember(dsSTRID(name)) >= 0)
            continue;
        // AddCbFunc stands left of the &&, so the remaining functions are still added after one
        // fails, while ok stays false from then on.
        ok = unitClass.AddCbFunc(signature, f.callback, "", nullptr).IsOk() && ok;
    }
    return ok;
}
