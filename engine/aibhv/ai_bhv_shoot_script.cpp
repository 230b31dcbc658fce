// The shoot behaviour's script functions ("SHOOT_Cover" ...): members of the
// unit's script class that act on the unit's current shoot behaviour.
#include <cstdio>

#include "engine/ai/ai_unit.h"
#include "engine/aibhv/ai_bhv_shoot.h"
#include "engine/ds/ds_data.h"
#include "engine/ssl/ssl_obj_ref.h"

// Named: the cover behaviour's script functions share these short names.
namespace shoot_script {

// A null owner, an actor that is not a unit and a unit without a current shoot behaviour all give
// null, so the callers test one pointer.
bhvSHOOT* ShootOf(void* owner)
{
    // The void pointer is taken back as an iaIACTOR first; dynamic_cast needs a class pointer to
    // check for a unit.
    aiUNIT* unit = owner ? dynamic_cast<aiUNIT*>(static_cast<iaIACTOR*>(owner)) : nullptr;
    return unit ? bhvCurrentShoot(*unit) : nullptr;
}

float FloatArg(int count, dsDATA* arguments)
{
    float value = 0.0f;
    // The count is tested before the array is read. A missing or unconvertible time counts as 0.0,
    // so the state is still asked for.
    if (count < 1 || !arguments[0].GetFloat(value, dsCONV_EXPLICIT))
        return 0.0f;
    return value;
}

void Enter(void* owner, int count, dsDATA* arguments, dsDATA* result, bhvSHOOT::STATE state)
{
    bhvSHOOT* shoot = ShootOf(owner);
    // Without a shoot behaviour the argument is not read and the script gets false.
    const bool entered = shoot && shoot->EnterState(state, FloatArg(count, arguments));
    if (result)
        result->AssignBool(entered);
}

#define SHOOT_FUNCTION(NAME) void NAME(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)

SHOOT_FUNCTION(Cover)
{
    (void)caller;
    Enter(owner, count, arguments, result, bhvSHOOT::COVER);
}

SHOOT_FUNCTION(AimedShoot)
{
    (void)caller;
    Enter(owner, count, arguments, result, bhvSHOOT::AIMED_SHOOT);
}

SHOOT_FUNCTION(BlindShoot)
{
    (void)caller;
    Enter(owner, count, arguments, result, bhvSHOOT::BLIND_SHOOT);
}

SHOOT_FUNCTION(GetStateTimeLeft)
{
    (void)count, (void)arguments, (void)caller;
    const bhvSHOOT* shoot = ShootOf(owner);
    if (result)
        result->AssignFloat(shoot ? shoot->StateTimeLeft() : 0.0f);
}

#undef SHOOT_FUNCTION

struct SHOOT_SCRIPT_FUNCTION {
    const char* name;
    const char* signature;
    sslCB_FUNC_MEMBER callback;
};

// The names lack the "SHOOT_" prefix, which registration adds. Each signature must agree with what
// its callback reads and assigns.
const SHOOT_SCRIPT_FUNCTION kFunctions[] = {
    {"Cover", "(time : float) : bool", &Cover},
    {"AimedShoot", "(time : float) : bool", &AimedShoot},
    {"BlindShoot", "(time : float) : bool", &BlindShoot},
    {"GetStateTimeLeft", "() : float", &GetStateTimeLeft},
};

}   // namespace shoot_script

bhvSHOOT* bhvCurrentShoot(aiUNIT& unit) { return dynamic_cast<bhvSHOOT*>(CurrentBehaviourOfKind(unit, bhvSHOOT_KIND)); }

bool bhvRegisterShootScriptFunctions(const sslCLASS_REF& unitClass)
{
    if (unitClass.IsNull())
        return true;
    bool ok = true;
    for (const shoot_script::SHOOT_SCRIPT_FUNCTION& f : shoot_script::kFunctions) {
        char signature[128];
        // The first entry becomes "SHOOT_Cover(time : float) : bool".
        std::snprintf(signature, sizeof signature, "%s_%s%s", "SHOOT", f.name, f.signature);
        char name[64];
        std::snprintf(name, sizeof name, "SHOOT_%s", f.name);
        // A member already on the class is skipped, so registering twice does not fail.
        if (unitClass.FindMember(dsSTRID(name)) >= 0)
            continue;
        // AddCbFunc stands left of the && so that it runs even after an earlier failure: one bad
        // entry does not keep the others from binding.
        ok = unitClass.AddCbFunc(signature, f.callback, "", nullptr).IsOk() && ok;
    }
    return ok;
}
