// The unit table's smart-object and turret functions: "AttachBodyToSmtObj",
// "FindBestTurret" and "UseSmartIdleInstant" (the commands in
// ai_unit_smart.cpp).
#include "engine/ai/ai_unit.h"
#include "engine/ds/ds_data.h"
#include "engine/ssl/ssl_obj_ref.h"

namespace unit_smart_script {

// The owner must have been stored as an iaIACTOR pointer, since the cast from void does no
// adjustment. An actor that is not a unit gives null.
aiUNIT* UnitOf(void* owner) { return owner ? dynamic_cast<aiUNIT*>(static_cast<iaIACTOR*>(owner)) : nullptr; }

// The text argument at i; empty when missing or not a text.
dsSTRING Text(int count, dsDATA* arguments, int i)
{
    dsSTRING text;
    // A failed conversion is reset to empty, so nothing it may have written reaches the command.
    if (i < count && !arguments[i].GetString(text, dsCONV_EXPLICIT))
        text = dsSTRING();
    return text;
}

// The text temporaries live until the whole call expression ends, so their CStr pointers hold for
// the length of the command. Without a unit the answer is false.
void AttachBodyToSmtObj(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)caller;
    aiUNIT* unit = UnitOf(owner);
    const bool done =
        unit && unit->AttachBodyToSmtObj(Text(count, arguments, 0).CStr(), Text(count, arguments, 1).CStr());
    if (result)
        result->AssignBool(done);
}

void FindBestTurret(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)caller;
    aiUNIT* unit = UnitOf(owner);
    float radius = 0.0f;
    bool check = false;
    // A missing or unreadable radius becomes 0, which the unit's command refuses, so the script
    // gets an empty name.
    if (count < 1 || !arguments[0].GetFloat(radius, dsCONV_EXPLICIT))
        radius = 0.0f;
    if (count < 2 || !arguments[1].GetBool(check, dsCONV_EXPLICIT))
        check = false;
    if (result)
        result->AssignString(unit ? unit->FindBestTurret(radius, check) : dsSTRING());
}

void UseSmartIdleInstant(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)caller;
    aiUNIT* unit = UnitOf(owner);
    const bool done =
        unit && unit->UseSmartIdleInstant(Text(count, arguments, 0).CStr(), Text(count, arguments, 1).CStr());
    if (result)
        result->AssignBool(done);
}

struct SMART_FUNCTION {
    const char* signature;
    sslCB_FUNC_MEMBER callback;
};

// The callbacks read their arguments by position, so a change to the order of parameters in a
// signature needs the same change in its callback.
const SMART_FUNCTION kSmartFunctions[] = {
    {"AttachBodyToSmtObj(smtObjName : string, entryPointName : string = \"\") : bool", &AttachBodyToSmtObj},
    {"FindBestTurret(radius : float, isCheckAnges : bool) : string", &FindBestTurret},
    {"UseSmartIdleInstant(smtObjName : string, bhvName : string = \"\") : bool", &UseSmartIdleInstant},
};

}   // namespace unit_smart_script

bool aiRegisterUnitSmartScript(const sslCLASS_REF& unitClass)
{
    // With no class there is nothing to register, and that counts as success.
    if (unitClass.IsNull())
        return true;
    bool ok = true;
    // AddCbFunc stands left of the &&, so it runs for the later rows even after a failure: if the
    // first row fails, the other two are still tried and the result is false.
    for (const unit_smart_script::SMART_FUNCTION& f : unit_smart_script::kSmartFunctions)
        ok = unitClass.AddCbFunc(f.signature, f.callback, "", nullptr).IsOk() && ok;
    return ok;
}
