// The melee behaviour's script functions ("MEL_KeepPos" ...): members of the
// unit's script class that act on the unit's current melee behaviour.
#include <cstdio>

#include "engine/ai/ai_unit.h"
#include "engine/aibhv/ai_bhv_melee.h"
#include "engine/ds/ds_data.h"
#include "engine/ssl/ssl_obj_ref.h"

// Named: the other behaviours' script functions share these short names.
namespace melee_script {

// The owner arrives as a bare pointer and must be cast back to iaIACTOR before the checked cast to
// aiUNIT. Null for no owner, another kind of actor or a unit not in melee; the script functions
// then do nothing or answer false.
bhvMELEE* MeleeOf(void* owner)
{
    aiUNIT* unit = owner ? dynamic_cast<aiUNIT*>(static_cast<iaIACTOR*>(owner)) : nullptr;
    return unit ? bhvCurrentMelee(*unit) : nullptr;
}

#define MEL_FUNCTION(NAME) void NAME(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)

MEL_FUNCTION(KeepPos)
{
    (void)count, (void)arguments, (void)result, (void)caller;
    if (bhvMELEE* melee = MeleeOf(owner))
        melee->KeepPos();
}

MEL_FUNCTION(AllowMove)
{
    (void)count, (void)arguments, (void)result, (void)caller;
    if (bhvMELEE* melee = MeleeOf(owner))
        melee->AllowMove();
}

MEL_FUNCTION(NotifyMinigameSmtObj)
{
    (void)result, (void)caller;
    // Without an argument an empty reference is passed on. The old record is forgotten in either
    // case.
    if (bhvMELEE* melee = MeleeOf(owner))
        melee->NotifyMinigame(count > 0 ? arguments[0].ToSslRef() : sslOBJ_REF());
}

MEL_FUNCTION(CanUseMinigameSmt)
{
    (void)caller;
    bool allowEnemyInHideout = false;
    // A value that does not convert counts as false, the stricter choice.
    if (count > 0 && !arguments[0].GetBool(allowEnemyInHideout, dsCONV_EXPLICIT))
        allowEnemyInHideout = false;
    const bhvMELEE* melee = MeleeOf(owner);
    if (result)
        result->AssignBool(melee && melee->CanUseMinigame(allowEnemyInHideout));
}

MEL_FUNCTION(UseMinigameSmt)
{
    (void)caller;
    dsSTRING name;
    if (count > 0 && !arguments[0].GetString(name, dsCONV_EXPLICIT))
        name = dsSTRING();
    bhvMELEE* melee = MeleeOf(owner);
    // Called before result is tested, because the push is wanted even when the script ignores the
    // answer.
    const bool used = melee && melee->UseMinigame(name.CStr());
    if (result)
        result->AssignBool(used);
}

#undef MEL_FUNCTION

struct MEL_SCRIPT_FUNCTION {
    const char* name;
    const char* signature;
    sslCB_FUNC_MEMBER callback;
};

const MEL_SCRIPT_FUNCTION kMeleeFunctions[] = {
    {"KeepPos", "()", &KeepPos},
    {"AllowMove", "()", &AllowMove},
    {"NotifyMinigameSmtObj", "(smtObj : object)", &NotifyMinigameSmtObj},
    {"CanUseMinigameSmt", "(allowEnemyInHO : bool) : bool", &CanUseMinigameSmt},
    {"UseMinigameSmt", "(bhvName : string = \"\") : bool", &UseMinigameSmt},
};

}   // namespace melee_script

bhvMELEE* bhvCurrentMelee(aiUNIT& unit) { return dynamic_cast<bhvMELEE*>(CurrentBehaviourOfKind(unit, bhvMELEE_KIND)); }

bool bhvRegisterMeleeScriptFunctions(const sslCLASS_REF& unitClass)
{
    // No class means nothing to bind, which counts as success.
    if (unitClass.IsNull())
        return true;
    bool ok = true;
    for (const melee_script::MEL_SCRIPT_FUNCTION& f : melee_script::kMeleeFunctions) {
        char signature[128];
        // The parts are joined without a space, so "CanUseMinigameSmt" starts as
        // "MEL_CanUseMinigameSmt(allowEnemyInHO". A longer entry in the table must still fit the
        // 128 bytes, or snprintf cuts it.
        std::snprintf(signature, sizeof signature, "%s_%s%s", "MEL", f.name, f.signature);
        char name[64];
        std::snprintf(name, sizeof name, "MEL_%s", f.name);
        // A name already on the class is skipped, so registering again does not add it twice.
        if (unitClass.FindMember(dsSTRID(name)) >= 0)
            continue;
        // The call stands left of "&& ok" so that the remaining functions are still bound after
        // one has failed.
        ok = unitClass.AddCbFunc(signature, f.callback, "", nullptr).IsOk() && ok;
    }
    return ok;
}
