// Team and special constraints of character movement.
//
// Team constraints: level geometry flagged "cdt_on_team1_move" (or
// "cdt_on_team2_move") blocks only the movement of characters of team 1
// (team 2). The two team ids start as the null id; the script function
// "SetupTeamConstraints(nameTeam1, nameTeam2)" sets them, and before every
// sweep a mover applies its character's team to the filter in use
// (cdtApplyTeamBits), so one filter follows the character's current team.
//
// Special constraint: "SetSpecialConstraint(nameInst, isSet)" sets or
// clears cdtINST2_SPECIAL_CONSTRAINT on a named instance, which every
// filter with CDTQ_SKIP_MARKED then refuses: a scripted obstacle can be
// switched between blocking characters and being ignored by them without
// touching its collision data.
//
// Main thread only.
#pragma once

#include "engine/ds/ds_strid.h"

class cdtFILTER;
class m3dOBJECT;

// The instFlags2 bit of the special constraint (the one CDTQ_SKIP_MARKED
// refuses).
inline constexpr uint32_t cdtINST2_SPECIAL_CONSTRAINT = 0x08000000;

// The team ids "SetupTeamConstraints" set; the null id before.
dsSTRID cdtGetTeam1Id();
dsSTRID cdtGetTeam2Id();
// What "SetupTeamConstraints" does: interns both names as the team ids
// (null text gives the null id).
void cdtSetupTeamConstraints(const char* nameTeam1, const char* nameTeam2);
// What "SetSpecialConstraint" does: resolves the object path ("instance" or
// "instance/node") in the current scene and, when it names a live
// instance, sets or clears the flag on it. False when nothing resolved.
bool cdtSetSpecialConstraint(const char* nameInst, bool isSet);

// The team rule of the movers: team 1 sets "cdt_on_team1_move" and clears
// "cdt_on_team2_move" in the high word of the filter's type mask, team 2
// the reverse, any other team clears both; the low word stays. A null team
// id matches team 1 while that is still the null id.
void cdtApplyTeamBits(cdtFILTER& filter, dsSTRID teamId);
// Whether an object is for one team only, or not for players at all: its
// types lack "cdt_on_plr_move", or hold exactly one of the two team bits.
// A null object is not.
bool cdtIsTeamOnlyObject(const m3dOBJECT* object);

// Binds "SetupTeamConstraints" and "SetSpecialConstraint" on the script
// system's global object (a second call finds them bound). False when a
// binding failed.
bool cdtRegisterConstraintScripts();
