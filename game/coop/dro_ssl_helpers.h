// The co-op script helpers: 47 global script functions with which level
// scripts drive both player characters at once, and the per-player
// operations they share with the receivers of "DRO_SSL_HELPERS"
// (game/coop/dro_ssl_helpers_mp.h).
//
// Players come from the player list (gsGetPlayerList): entry 0 is this
// machine's first user's character, entry 1 the other character (the second
// user's in split screen, the other machine's in online co-op). The co-op
// state is read afresh on every call from the event variables "IsHost",
// "IsCoop", "IsSplitScreen", "IsMainChar" (the first player plays the main
// character), "SyncContext" ("local", "host" or "sync") and
// "SyncFromClient".
//
// Three forwarding rules serve 38 of the functions:
// - by name (LeaveHO, PlrsHeal, ShakeCamera, ...): the method on player 0,
//   on player 1 too in split screen; in online co-op, on the host (or on a
//   client with "SyncFromClient"), outside "sync" and "local" contexts, the
//   same method goes to the other machine as a synchronised script event of
//   player 1, whose character is that machine's player 0;
// - the hints: without a user as by name; for player 0 on it alone; for
//   another user, on the host in the "host" context, as an event of the
//   user's entity;
// - per character (Kalvo..., Ruk...): the main or the other character runs
//   the method; on the host of an online game with "local" as
//   "SyncContext" meanwhile, so that what it calls is not sent again, and
//   then as an event to the client. A Ruk function outside co-op (but
//   RukWlnJump) calls the script object named "MATE".
// The other nine (weapons, show and hide, transport, cover entry, aiming,
// teleports, smart objects) have rules of their own.
//
// No function reports an error to the script: a missing player, script
// object or method skips that step. Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"

class iaIACTOR;

// The co-op state variables as one call sees them; a variable that cannot
// be read keeps its default.
struct droCOOP_STATE {
    bool isHost = false;
    bool isCoop = false;
    bool isSplitScreen = false;
    bool isMainChar = true;
    bool syncFromClient = false;
    dsSTRID syncContext;   // null: unset
};
droCOOP_STATE droReadCoopState();

// Entry 0 or 1 of the player list; null when the list has no such entry.
iaIACTOR* droGetPlayer(int32_t index);

// The per-player operations.
// The weapon setup: the list emptied, "gravlink" made (not in the active
// slot) and given the upgrade "gravlink_lvl3", the non-empty slots made
// (slot1 in the active slot), "grenade" with isGiveGrenade; a hidden player
// hides its new weapons at once. Nothing for a player without a weapon list.
void droPlrSetupWeapons(iaIACTOR* player, const dsSTRING& slot1, const dsSTRING& slot2, const dsSTRING& slot3,
                        bool isGiveGrenade);
// "Show()" or "Hide()" on player 0 and, when listed, player 1.
void droPlrsShowAll();
void droPlrsHideAll();
// Falling stops ("TurnOffFalling(0)", when the player's class has it), then
// the entity moves to the placement ("Transport(name, true)").
void droPlrTransportTo(iaIACTOR* player, const dsSTRING& placement);
// The aimable state of player 0 and, when listed, player 1.
void droPlrsSetAimableAll(bool isOn);
// The partner of `player` that fell behind goes to the placement `pos`;
// only on a host, in online co-op or split screen. The partner is player 1
// when `player` is player 0 in co-op (moved through MP_PLR_TRANSPORT unless
// split screen), else player 0 here. With `dist` above 0 it moves only when
// the squared distance between `player` and it is above dist squared; with
// a domain name the first domain of that name (any letter case, the domain
// systems in update order) decides instead: it moves exactly when it is not
// inside. No domain of that name leaves the distance rule in force.
void droForceTeleport(iaIACTOR* player, const dsSTRING& pos, float dist, const dsSTRING& domainName);
// The player uses the named smart object (invite "AI", snapped to it, no
// position check, no enter action, not waiting for streaming); nothing, and
// false, for a name that finds no object or an object without a
// smart-object property.
bool droPlrUseSmartObject(iaIACTOR* player, const dsSTRING& objectName);

// Registers the 47 functions on the global script object's class, in their
// fixed order (none without a script run time), builds the interface and
// then makes the helper object. True; false when a signature is refused.
bool droSslHelpersRegister();
// The names of the 47 functions in registration order (for tests and tools).
const char* droSslHelpersFunctionName(int32_t index);
inline constexpr int32_t droSSL_HELPERS_FUNCTION_COUNT = 47;
