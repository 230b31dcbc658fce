/*
 * Overlays the keys of a section on an existing parameter record, each field serving as its own
 * default.
 */
#include "engine/physactor/cdt_char_params.h"

#include "engine/ps/ps_section.h"

void cdtReadCharParams(cdtCHAR_PARAMS& params, const psSECTION& section)
{
    if (section.IsNull())
        return;
    // Because the current value is the fallback, reading two sections in turn layers them: the
    // second overrides only the keys it holds.
    params.radCdt = section.GetFloatDef("radCdt", params.radCdt);
    params.radCdtSafe = section.GetFloatDef("radCdtSafe", params.radCdtSafe);
    params.radCdtAnim = section.GetFloatDef("radCdtAnim", params.radCdtAnim);
    params.heightCdtAnim = section.GetFloatDef("heightCdtAnim", params.heightCdtAnim);
    // The getter's value is compared with 0, so any nonzero value is stored as true.
    params.checkFloorCrash = section.GetBoolDef("checkFloorCrash", params.checkFloorCrash) != 0;
    params.charPhysWeight = section.GetFloatDef("charPhysWeight", params.charPhysWeight);
    params.neverSkipBodies = section.GetBoolDef("neverSkipBodies", params.neverSkipBodies) != 0;
    params.distSkipFloor = section.GetFloatDef("distSkipFloor", params.distSkipFloor);
    params.notifyStandOnPhys = section.GetBoolDef("notifyStandOnPhys", params.notifyStandOnPhys) != 0;
    params.wpnPointDistMin = section.GetFloatDef("wpnPointDistMin", params.wpnPointDistMin);
    params.isPushAnyObjects = section.GetBoolDef("isPushAnyObjects", params.isPushAnyObjects) != 0;
}
