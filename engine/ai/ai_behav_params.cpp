/*
 * Fills a move record from a transport mode, and behaviour parameters from a descriptor section.
 * Each ReadFromDesc runs its base class first, so the shared keys are in place before the class
 * reads its own, and a null section ends it there. Most missing keys leave the field as it was,
 * but the path type, the turn switch and the turn angle go back to fixed values.
 */
#include "engine/ai/ai_behav_params.h"

#include <cmath>
#include <cstdint>

#include "engine/ai/ai_brain_desc.h"
#include "engine/ai/ai_nav_agent.h"
#include "engine/ai/ai_unit.h"
#include "engine/nav/nav_manager.h"
#include "engine/ps/ps_section.h"

// Only the name and the events are taken; speeds, limits and ranges keep what the record held.
bool aiMOVE_RECORD::TakeMode(const aiSPEED_ENTRY& mode)
{
    if (!aiModeIsValid(mode))
        return false;
    name = mode.name;
    hasEvents = true;
    moveEvent = mode.fsmEvent;
    startEvent = mode.fsmTriggerEventOn;
    endEvent = mode.fsmTriggerEventOff;
    return true;
}

void bhvSIMPLE_PARAMS::ReadFromDesc(const psSECTION& section, aiUNIT* unit)
{
    bhvPARAMS::ReadFromDesc(section, unit);
    if (section.IsNull())
        return;
    const psSECTION common = section.GetSectionDef("sec_simple");
    if (common.IsNull())
        return;
    common.GetFloat("commonfloat", commonFloat);
    int value = commonInt;
    if (common.GetInt("commonint", value))
        commonInt = value;
}

void bhvPATH_PARAMS::ReadFromDesc(const psSECTION& section, aiUNIT* unit)
{
    bhvSIMPLE_PARAMS::ReadFromDesc(section, unit);
    if (section.IsNull())
        return;
    const dsSTRING word = section.GetStringDef("type", dsSTRING());
    type = word.IsEmpty() ? dsSTRID("NONE") : dsSTRID(word.CStr());
    loop = section.GetBoolDef("isLoop", loop ? 1 : 0) != 0;
    shoot = section.GetBoolDef("isShoot", shoot ? 1 : 0) != 0;
    useNavSystems = section.GetBoolDef("isUseNavSys", useNavSystems ? 1 : 0) != 0;
    useSnsOnBigTurn = section.GetBoolDef("useSNSOnBigTurn", useSnsOnBigTurn ? 1 : 0) != 0;
    optimizePath = section.GetBoolDef("optimizePath", optimizePath ? 1 : 0) != 0;
    // Without a nav system the points name their waypoints alone.
    path.BuildFromSection(section, unit && unit->navAgent ? unit->navAgent->System() : nullptr);
}

void bhvHO_PARAMS::ReadFromDesc(const psSECTION& section, aiUNIT* unit)
{
    bhvSIMPLE_PARAMS::ReadFromDesc(section, unit);
    if (section.IsNull())
        return;
    enableTurnToEnemy = section.GetBoolDef("enableTurnToEnemy", 0) != 0;
    const float degrees = section.GetFloatDef("angleTurnToEnemy", 0.0f);
    // The factor turns degrees into radians: 60 degrees is kept as about 0.5.
    turnThreshold = std::cos(degrees * 0.017453292f);
    const dsSTRING hideout = section.GetStringDef("hideout", dsSTRING());
    if (!hideout.IsEmpty())
        if (navMANAGER* manager = navGetManager()) {
            const int32_t id = manager->FindWaypoint(hideout.CStr());
            // The field has 16 bits, so an id of 40000 becomes -1 instead of wrapping to another
            // number.
            hideoutId = (id >= 0 && id <= INT16_MAX) ? static_cast<int16_t>(id) : -1;
        }
}
