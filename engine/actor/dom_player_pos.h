// Where a player of the player list (online/gs_player_list.h) stands, as the
// domains, the domains' activation grid and the AI's spawn rules see it.
//
// A player listed by its entity (the use processor lists the local player
// that way) carries no game-information property in its record: the
// entity's own is looked up. Its position and up vector count once the
// owner has set a position; until then, or without such a property, the
// entity's instance gives the position and the up vector is left alone.
//
// Main thread only.
#pragma once

#include "engine/m3d/m3d_vector.h"

struct gsPLAYER;

// Writes the player's position and, with `up`, its up vector when the
// game-information property gives one; false (nothing written) for null,
// an absent player or one with neither a positioned property nor an entity
// with an instance.
bool gsGetPlayerPosition(const gsPLAYER* player, m3dV& position, m3dV* up);
