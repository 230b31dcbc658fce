// What a behaviour's shoot request asks of its unit's strikes: the strike
// choice request made from it, and the chosen strike started.
//
// The request's modes become the situation: cover mode 2 requires
// "covered", blind mode 2 "blind", turret mode 2 "turret"; the grenade flag
// allows a grenade, else none is thrown; the shot mode keeps its start
// value. The target is the unit's enemy: without one there is nothing to
// strike. The choice checks the path marks (a blocked one reported to the
// unit's movement), the strikes' rests and the aim (a weapon that does not
// aim at the enemy yet does not fire); on a path the stay-only strikes
// are left out. Strikes are not refused for the unit's movement: the
// strike machine ends a strike whose body moves unless the strike skips
// the body checks ("isSkipBodyChecks").
//
// Main thread only (the choice's candidate list is shared).
#pragma once

class aiUNIT;
struct aiCHOICE_REQUEST;
struct aiSHOOT_REQUEST;

// The choice request of the shoot request; false without an enemy.
bool aiChoiceOfShoot(aiUNIT& unit, const aiSHOOT_REQUEST& shoot, aiCHOICE_REQUEST& out);
// Whether a strike would be chosen for the request (nothing started).
bool aiShootHasStrike(aiUNIT& unit, const aiSHOOT_REQUEST& shoot);
// Chooses a strike for the request and makes it the weapon user's current
// strike, which its strike machine launches on its next update; false when
// no strike is chosen.
bool aiShootStartStrike(aiUNIT& unit, const aiSHOOT_REQUEST& shoot);
