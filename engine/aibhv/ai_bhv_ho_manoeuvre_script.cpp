// The special move's script function "HOSPEC_ForceBlindShoot": a member of
// the unit's script class that acts on the unit's current special move.
#include "engine/ai/ai_unit.h"
#include "engine/aibhv/ai_bhv_ho_manoeuvre.h"
#include "engine/ds/ds_data.h"
#include "engine/ssl/ssl_obj_ref.h"

namespace {

void HoSpecForceBlindShoot(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)result, (void)caller;
    // The untyped owner must first be cast to iaIACTOR, the type it is taken to point at; the
    // dynamic cast then yields null for an actor that is not a unit, and the call does nothing.
    aiUNIT* unit = owner ? dynamic_cast<aiUNIT*>(static_cast<iaIACTOR*>(owner)) : nullptr;
    bhvHO_SPEC_MOVE* move = unit ? bhvCurrentHoSpecMove(*unit) : nullptr;
    if (!move)
        return;
    float delay = 0.0f;
    // The count is tested before the argument is read. A missing or unconvertible delay becomes 0,
    // which lets the blind event go out without a wait.
    if (count < 1 || !arguments[0].GetFloat(delay, dsCONV_EXPLICIT))
        delay = 0.0f;
    dsSTRING event;
    if (count < 2 || !arguments[1].GetString(event, dsCONV_EXPLICIT))
        event = dsSTRING();
    move->ForceBlindShoot(delay, dsSTRID(event.CStr()));
}

}   // namespace

bhvHO_SPEC_MOVE* bhvCurrentHoSpecMove(aiUNIT& unit)
{
    return dynamic_cast<bhvHO_SPEC_MOVE*>(CurrentBehaviourOfKind(unit, bhvHO_SPEC_MOVE_KIND));
}

bool bhvRegisterHoSpecScriptFunctions(const sslCLASS_REF& unitClass)
{
    // A function that is already bound counts as success, so registering twice adds nothing; a
    // null class also gives true.
    if (unitClass.IsNull() || unitClass.FindMember(dsSTRID("HOSPEC_ForceBlindShoot")) >= 0)
        return true;
    return unitClass
        .AddCbFunc("HOSPEC_ForceBlindShoot(timeDelay : float, fsmEventName : string)", &HoSpecForceBlindShoot, "",
                   nullptr)
        .IsOk();
}
