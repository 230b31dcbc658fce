// The AI's two script tables: the unit table on "ai_brain" (its events, then
// its native functions) and the global AI table.
//
// The unit table (ai_unit_script.cpp) is registered once per description
// tree by aiBRAIN_DESC::RegisterScriptMethods: first the behaviour
// descriptor types add their behaviours' own functions ("HO_...",
// "SHOOT_...", ai_behav_desc.h), then the table's own rows in order, each
// with its signature text and an empty hint, then the registrars of the
// unit's other function groups (kUnitScriptRegistrars there: one line
// each). The first failing registration of the table stops it; the members
// before it stay. The description keeps the member index of
// every event and of the functions native code calls through the script
// (aiUNIT_FUNCTION), so a script class that defines a function of the same
// name takes the native's place.
//
// The global table (ai_script_globals.cpp) is registered once on the AI
// manager's class by aiGLOBAL_DESC::RegisterScriptMethods (ai_global_desc.h).
//
// Main thread only.
#pragma once

#include <cstdint>

// The unit's events, in registration order.
enum aiUNIT_EVENT : int32_t {
    aiEVENT_ON_BHV_END,
    aiEVENT_ON_BHV_END_FAILED,
    aiEVENT_ON_BHV_END_SUCCESS,
    aiEVENT_ON_BHV_END_TERMINATE,
    aiEVENT_ON_ALERT,
    aiEVENT_ON_ENEMY_SEEN,
    aiEVENT_ON_RELOAD,
    aiEVENT_ON_INIT,
    aiEVENT_ON_WOUNDED,
    aiEVENT_ON_SMT_DEATH,
    aiEVENT_ON_TOWER_MAN,
    aiEVENT_ON_COMPLETE,
    aiEVENT_ON_KILLED_BY_PLAYER,
    aiEVENT_ON_DEATH_DETAILED,
    aiEVENT_ON_BATTLE_CHANGED,
    aiEVENT_ON_ENTER,
    aiEVENT_ON_LEAVE,
    aiEVENT_ON_REACH,
    aiEVENT_ON_ENTER_HO,
    aiEVENT_ON_LEAVE_HO,
    aiEVENT_ON_STRIKE_START,
    aiEVENT_ON_MELEE_STRIKE,
    aiEVENT_ON_STRIKE_END,
    aiEVENT_ON_ENEMY_DAMAGED,
    aiEVENT_ON_STUCK_WAIT,
    aiEVENT_COUNT
};

// The unit functions that native code calls through the unit's script
// object (aiUNIT::CallScriptFunc).
enum aiUNIT_FUNCTION : int32_t {
    aiFUNC_ON_CREATE,
    aiFUNC_ON_DESTROY,
    aiFUNC_SET_BHV_ON_EMPTY_STACK,
    aiFUNC_GET_BHV,
    aiFUNC_ON_TIMER,
    aiFUNC_ON_EX_STARTED,
    aiFUNC_ON_EX_PLAYED,
    aiFUNC_ON_EX_CANCELLED,
    aiFUNC_COUNT
};

// The event's name ("OnBhvEnd", ...); null outside the list.
const char* aiUnitEventName(int32_t event);
// The event of the name; -1 for a name outside the list (or null).
int32_t aiUnitEventOf(const char* name);

// One row of a script table as registered: its signature text and whether
// it is an event.
struct aiSCRIPT_ROW {
    const char* signature;
    bool event;
};
// The rows of the unit table's own list and of the global table, in
// registration order (the registrars' members come after the unit rows).
int32_t aiUnitTableRowCount();
aiSCRIPT_ROW aiUnitTableRow(int32_t i);
int32_t aiGlobalTableRowCount();
aiSCRIPT_ROW aiGlobalTableRow(int32_t i);

// The danger of a player's reticle to a unit (0 to 100) for the reticle's
// miss of the unit's head: 40 when the enemy aims at the unit (aimedAt) and
// the miss is below 5, plus, when the unit also sees it aim (seen), 60
// falling linearly to 0 from a miss of 1.5 to 4.
float aiReticleDanger(float miss, bool aimedAt, bool seen);
