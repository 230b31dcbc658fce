/*
 * Overlays a section's keys on the values a record already holds, so reading two sections in turn
 * layers the second over the first.
 */
#include "engine/phys/phys_cdt_params.h"

#include "engine/ps/ps_section.h"

void physCDT_PARAMS::Read(const psSECTION& section)
{
    // A null section returns before any lookup, leaving the whole record as it was.
    if (section.IsNull())
        return;
    // Each lookup passes the field's present value as its default.
    radCdt = section.GetFloatDef("radCdt", radCdt);
    radCdtSafe = section.GetFloatDef("radCdtSafe", radCdtSafe);
    radCdtAnim = section.GetFloatDef("radCdtAnim", radCdtAnim);
    heightCdtAnim = section.GetFloatDef("heightCdtAnim", heightCdtAnim);
    checkFloorCrash = section.GetBoolDef("checkFloorCrash", checkFloorCrash) != 0;
    charPhysWeight = section.GetFloatDef("charPhysWeight", charPhysWeight);
    neverSkipBodies = section.GetBoolDef("neverSkipBodies", neverSkipBodies) != 0;
    distSkipFloor = section.GetFloatDef("distSkipFloor", distSkipFloor);
    notifyStandOnPhys = section.GetBoolDef("notifyStandOnPhys", notifyStandOnPhys) != 0;
    wpnPointDistMin = section.GetFloatDef("wpnPointDistMin", wpnPointDistMin);
    isPushAnyObjects = section.GetBoolDef("isPushAnyObjects", isPushAnyObjects) != 0;
}
