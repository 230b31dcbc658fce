// Teams as the AI sees them: an object's team (its game-info property's,
// "NEUTRAL" without one), relations through the team table
// (engine/mpgame/mpg_teams.h), the friendliness of two objects and the
// count of neutral units near a point.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_strid.h"
#include "engine/m3d/m3d_vector.h"

class iaIACTOR;
class aiUNIT;

// The id of "PLAYERS", the players' team.
dsSTRID aiTeamPlayersId();
// The number the unit entries keep for a team (aiUNIT_ENTRY::GetTeam): the
// same team always gives the same number, two teams two numbers; 0 for the
// null team.
uint32_t aiTeamKey(dsSTRID team);
// The object's team: that of the first game-info property among its
// properties; "NEUTRAL" otherwise (also for null).
dsSTRID aiGetObjectTeam(const iaIACTOR* object);
// The team's relation to "PLAYERS" is enemy.
bool aiIsEnemyOfPlayers(dsSTRID team);
// Stores the relation (0 neutral, 1 enemy) of (from, to); false when either
// team is unknown to the table or is "NEUTRAL".
bool aiSetTeamsRelation(const char* from, const char* to, int32_t relation);
// False unless both are entities; true for one object; otherwise true
// exactly when the table relates their teams neutrally both ways (friends,
// relation 2, are therefore not friendly here; "NEUTRAL" is friendly with
// everything).
bool aiIsFriendly(const iaIACTOR* a, const iaIACTOR* b);
// The units of the AI system's list (the caller included) within the
// radius of the centre (on it counts) whose team stands neutral to the
// caller's; a team the table does not know counts as "NEUTRAL". 0 without
// an AI system.
int32_t aiCountNeutralsAround(const aiUNIT& caller, const m3dV& centre, float radius);
// The unit's commands: guarded by aiUNIT::IsBlocked ("CountMyNeutralsAroundMe()").
int32_t aiCountMyNeutralsAroundMe(const aiUNIT& unit, float radius);
// The same around the unit's current enemy ("CountMyNeutralsAroundEnemy()");
// 0 without one.
int32_t aiCountMyNeutralsAroundEnemy(const aiUNIT& unit, float radius);
// The team table's default file "default_teams.ps" (gsTEAMS::LoadDefaults);
// the AI's start-up runs it.
bool aiLoadDefaultTeams();
// The unit's team name; empty without a game-info property.
const char* aiGetTeamName(const aiUNIT& unit);
// Ignored for an empty name, a unit without a game-info property and a
// team the table does not know; else the unit's team becomes it.
void aiSetTeamName(aiUNIT& unit, const char* name);
