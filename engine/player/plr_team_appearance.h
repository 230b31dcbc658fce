// The team appearance of a versus match (multiplayer, not co-operative):
// the local player's look comes from the active user's team options, and
// every other machine shows exactly the parts the owning machine announced.
// The instance constructor (inst_constructor.h) reads these for its
// "dynamicskin" path.
//
// The event-manager variables read ("HackTeamID" int, the local team, 1 or
// 2, 0 unset; "IsTeamMode", "IsMP", "IsCoop" bool) are registered on first
// use and their indices kept; a variable that cannot be read reads 0 or
// false. The options are the active user's (the user manager's primary
// user, 0 without one) "GameOpt.Team%d.color" (int) and
// "GameOpt.Team%d.p%d" (the name of a model object to show; p0 up), which
// the built-in user defaults (data/config/user_default.ps) hold for the
// teams 1 and 2 with p0 to p29.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

class plrTEAM_APPEARANCE {
public:
    // "IsMP" and not "IsCoop": a versus match.
    static bool IsVersusMatch();
    // The local team's colour. False without team mode (colour -1) or when
    // the team has no colour option (colour unchanged).
    static bool GetTeamColor(int32_t& colour);
    // Appends the local team's part names: p0, p1, ... up to the first key
    // that does not exist, the empty ones left out. Nothing outside
    // multiplayer or in a co-operative game.
    static void GetTeamPartNames(dsVECTOR<dsSTRING>& names);
    // The part list received with a remote player's creation record: set as
    // a whole (a copy), read by the constructor of the replicated player.
    static void SetReceivedPartNames(const dsVECTOR<dsSTRING>& names);
    static const dsVECTOR<dsSTRING>& GetReceivedPartNames();
    // Empties the received list (at exit, and between runs).
    static void Reset();
};
