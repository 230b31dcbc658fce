// The cover behaviour's script functions ("HO_Cover" ...): members of the
// unit's script class that act on the cover behaviour whose hook runs.
#include <cstdio>

#include "engine/ai/ai_unit.h"
#include "engine/aibhv/ai_bhv_ho.h"
#include "engine/ds/ds_data.h"
#include "engine/ssl/ssl_obj_ref.h"

namespace {

// Finds the unit's current cover behaviour, or null when the owner is null, is no unit or has
// none, so callers must test it. The void pointer has to come from an iaIACTOR*, because the
// static cast restores exactly that type.
bhvHO* CoverOf(void* owner)
{
    aiUNIT* unit = owner ? dynamic_cast<aiUNIT*>(static_cast<iaIACTOR*>(owner)) : nullptr;
    return unit ? dynamic_cast<bhvHO*>(CurrentBehaviourOfKind(*unit, bhvHO_KIND)) : nullptr;
}

// A missing or unconvertible argument counts as 0; the count is tested first so that an empty
// argument array is never read.
float FloatArg(int count, dsDATA* arguments)
{
    float value = 0.0f;
    if (count < 1 || !arguments[0].GetFloat(value, dsCONV_EXPLICIT))
        return 0.0f;
    return value;
}

// The result may be null. The value's type picks this overload or the float one, so an int
// argument would be ambiguous.
void Answer(dsDATA* result, bool value)
{
    if (result)
        result->AssignBool(value);
}

void Answer(dsDATA* result, float value)
{
    if (result)
        result->AssignFloat(value);
}

// Keeps the parameter list in one place, since each function must match sslCB_FUNC_MEMBER to fit
// the table below.
#define HO_FUNCTION(NAME) void NAME(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)

HO_FUNCTION(Cover)
{
    (void)caller;
    bhvHO* cover = CoverOf(owner);
    Answer(result, cover && cover->EnterCover(FloatArg(count, arguments)));
}

HO_FUNCTION(AimedShoot)
{
    (void)caller;
    bhvHO* cover = CoverOf(owner);
    Answer(result, cover && cover->EnterAimedShoot(FloatArg(count, arguments)));
}

HO_FUNCTION(BlindShoot)
{
    (void)caller;
    bhvHO* cover = CoverOf(owner);
    Answer(result, cover && cover->EnterBlindShoot(FloatArg(count, arguments)));
}

// Answers 0 without a cover behaviour, which the script cannot tell from a true time of 0.
HO_FUNCTION(GetStateTime)
{
    (void)count, (void)arguments, (void)caller;
    bhvHO* cover = CoverOf(owner);
    Answer(result, cover ? cover->StateTime() : 0.0f);
}

HO_FUNCTION(GetStateTimeLeft)
{
    (void)count, (void)arguments, (void)caller;
    bhvHO* cover = CoverOf(owner);
    Answer(result, cover ? cover->StateTimeLeft() : 0.0f);
}

HO_FUNCTION(GetTimeToExecute)
{
    (void)count, (void)arguments, (void)caller;
    bhvHO* cover = CoverOf(owner);
    Answer(result, cover ? cover->TimeToExecute() : 0.0f);
}

HO_FUNCTION(IsDirOK)
{
    (void)count, (void)arguments, (void)caller;
    bhvHO* cover = CoverOf(owner);
    Answer(result, cover && cover->IsDirOK());
}

HO_FUNCTION(DisableCheckPenaltyOnStart)
{
    (void)count, (void)arguments, (void)result, (void)caller;
    if (bhvHO* cover = CoverOf(owner))
        cover->checkPenaltyOnStart = false;
}

HO_FUNCTION(AnimExitEvent)
{
    (void)caller;
    bhvHO* cover = CoverOf(owner);
    dsSTRING event;
    // The order matters: the count guards arguments[0], and GetString fills the event before
    // AnimExitEvent reads it.
    Answer(result,
           cover && count > 0 && arguments[0].GetString(event, dsCONV_EXPLICIT) && cover->AnimExitEvent(event.CStr()));
}

HO_FUNCTION(AbandonInvalidateHO)
{
    (void)count, (void)arguments, (void)result, (void)caller;
    if (bhvHO* cover = CoverOf(owner))
        cover->invalidateOnAbandon = true;
}

HO_FUNCTION(ForceStopState)
{
    (void)count, (void)arguments, (void)result, (void)caller;
    if (bhvHO* cover = CoverOf(owner))
        cover->ForceStopState();
}

HO_FUNCTION(SetNeedHasAnyAvailableStrike)
{
    (void)result, (void)caller;
    bool need = false;
    // An argument that does not convert leaves the earlier setting, where FloatArg would fall back
    // to 0.
    if (bhvHO* cover = CoverOf(owner); cover && count > 0 && arguments[0].GetBool(need, dsCONV_EXPLICIT))
        cover->needAnyAvailableStrike = need;
}

#undef HO_FUNCTION

struct HO_SCRIPT_FUNCTION {
    const char* name;
    const char* signature;
    sslCB_FUNC_MEMBER callback;
};

const HO_SCRIPT_FUNCTION kHoFunctions[] = {
    {"Cover", "(time : float) : bool", &Cover},
    {"AimedShoot", "(time : float) : bool", &AimedShoot},
    {"BlindShoot", "(time : float) : bool", &BlindShoot},
    {"GetStateTime", "() : float", &GetStateTime},
    {"GetStateTimeLeft", "() : float", &GetStateTimeLeft},
    {"GetTimeToExecute", "() : float", &GetTimeToExecute},
    {"IsDirOK", "() : bool", &IsDirOK},
    {"DisableCheckPenaltyOnStart", "()", &DisableCheckPenaltyOnStart},
    {"AnimExitEvent", "(eventName : string) : bool", &AnimExitEvent},
    {"AbandonInvalidateHO", "()", &AbandonInvalidateHO},
    {"ForceStopState", "()", &ForceStopState},
    {"SetNeedHasAnyAvailableStrike", "(isNeed : bool)", &SetNeedHasAnyAvailableStrike},
};

}   // namespace

bool bhvRegisterHoScriptFunctions(const sslCLASS_REF& unitClass)
{
    // No class means nothing to register, which counts as success.
    if (unitClass.IsNull())
        return true;
    bool ok = true;
    for (const HO_SCRIPT_FUNCTION& f : kHoFunctions) {
        char signature[128];
        // For the first row this gives "HO_Cover(time : float) : bool", while the lookup name
        // below becomes "HO_Cover".
        std::snprintf(signature, sizeof signature, "%s_%s%s", "HO", f.name, f.signature);
        char name[64];
        std::snprintf(name, sizeof name, "HO_%s", f.name);
        // A member that is already there is skipped, so registering the same class twice adds
        // nothing twice.
        if (unitClass.FindMember(dsSTRID(name)) >= 0)
            continue;
        // The call stands left of ok so that one failure does not stop the remaining functions
        // from being added.
        ok = unitClass.AddCbFunc(signature, f.callback, "", nullptr).IsOk() && ok;
    }
    return ok;
}
