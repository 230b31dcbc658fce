// The player's weightless-hideout jumps (registry "ctrl_triggers"):
//
//   wln_ho_jump      a use action of the cover controller: "typeJump"
//                    (compared in order: "jump_cur" type 0 kind 13,
//                    "jump_enter" 1 (from gravity into a hideout) kind 14,
//                    "jump_leave" 2 (back into gravity) kind 15,
//                    "jump_strafe_left" / "_right" kind 17 / 18 keeping the
//                    inherited type, "jump_from_action" 4 and
//                    "jump_without_grappler" 5 of kind 12, anything else
//                    or no key 3 (between hideouts) of kind 12; a fresh
//                    description is type 3 of kind 12, so a strafe without
//                    a parent strafes between hideouts), "enterDist" (30),
//                    "fastJumpDistMax" (12), "fastJumpDistMin" (4),
//                    "fastJumpElapsedMin" (0.5 s), "edgeHighlightPriority"
//                    (0: no highlight calls), "enableBackJumps" (false),
//                    after the use-position keys ("usePosition");
//   wln_ho_jump_ssl  an action for scripts: the hideout named by the
//                    parameter "hideout", found from the user's placement
//                    with a search of kind 9, sent as a jump (the AI units'
//                    "WlnJumpToHO" sends the same jump).
//
// A type-3 jump from a hideout not reached yet must cover between
// fastJumpDistMin and fastJumpDistMax and wait fastJumpElapsedMin after the
// hideout was taken. A type-3 target is cached per controller and command
// for the hideout system's "timeCacheJump" seconds: a newer target on the
// same geometry replaces it, another one does not. The flight is checked by
// sphere sweeps of 0.4. Before the jump the script callback "OnWlnJump"
// (from, to) gets the surfaces: "normal_gravity" for gravity, the owning
// instance's name for a hideout ("static" without an owner). A jump from a
// hideout whose geometry carries flag 8 never leaves it into gravity, and
// bit 0 of the controller's flags blocks the leave and between jumps.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/fsm/ctrl_desc.h"
#include "engine/player/plr_cover_entry.h"
#include "engine/player/plr_move_goals.h"
#include "game/cover/dro_plr_ctrl_ho.h"

class entENTITY;

using hoUSE_POSITION_SELECTOR = plrUSE_POSITION;

// Jump types.
enum : int32_t {
    droJUMP_CUR = 0,
    droJUMP_ENTER = 1,
    droJUMP_LEAVE = 2,
    droJUMP_BETWEEN = 3,
    droJUMP_FROM_ACTION = 4,
    droJUMP_WITHOUT_GRAPPLER = 5,
};
// The record flag of a geometry that is never left into gravity.
inline constexpr uint8_t droGEOM_NO_LEAVE = 0x08;

// The script callback "OnWlnJump" (from, to) on the user's gravity
// property; tests and tools install their own.
using droWLN_JUMP_CALLBACK = void (*)(const useUSER& user, const char* from, const char* to);
void droSetWlnJumpCallback(droWLN_JUMP_CALLBACK callback);

// The navigation-aid manager's notice of a weightless jump, with the name
// of the user's 3D instance; the manager installs it (null: there is no
// manager and nothing is told).
using droJUMP_NAV_AID_NOTICE = void (*)(const char* instanceName);
void droSetJumpNavAidNotice(droJUMP_NAV_AID_NOTICE notice);

class droWLN_HO_JUMP : public plrUSE_ACTION_PRE_CMD, public hoUSE_POSITION_SELECTOR {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool CanUse(useUSER* user, ctrlBASE* controller) override;
    void Apply(useUSER* user, ctrlBASE* controller) override;
    // The target (owned by the caller), with the path hideouts in the list.
    hoEDGE_HIDEOUT* FindTarget(useUSER& user, ctrlBASE* controller, m3dHANDLE_LIST& list) const;
    // The surfaces "OnWlnJump" gets for a jump of this type.
    void Surfaces(const hoEDGE_HIDEOUT* current, const hoEDGE_HIDEOUT& target, dsSTRING& from, dsSTRING& to) const;

    int32_t typeJump = droJUMP_BETWEEN;
    uint8_t queryKind = 12;
    float enterDist = 30.0f;
    float fastJumpElapsedMin = 0.5f;
    float fastJumpDistMin = 4.0f;
    float fastJumpDistMax = 12.0f;
    int32_t edgeHighlightPriority = 0;
    bool enableBackJumps = false;
};

// The jump to the hideout of that name, found from the user's placement
// with a search of kind 9 (in zero gravity), sent to the user's body: as a
// straight event to "wln_jump" while the user is in a jump, else as
// "wln_ho__jump". False (nothing sent) without an instance, a name or a
// hideout of that name.
bool droJumpToNamedHideout(const useUSER& user, const char* name);
// The AI units' sender (ai_wall_jump.h): the jump of the unit's body state
// machine, read with its flags; false for a unit without one.
bool droAiWallJump(entENTITY& unit, const char* name);
// The AI units' zero-gravity cover entry (ai_wall_jump.h): the hideout
// system's enter request from the unit's placement (query type 11 where
// it is weightless), its search for a hideout and the mover it makes for
// it, sent to the unit's body as "wln_ho__jump"; logged as "cover: NAME
// enters wall cover by query type T: a wall hideout, the game's mover".
// False (nothing sent) without a hideout system, an instance or a body
// state machine, while the body flies to a hideout, under gravity, or when
// no wall is found.
bool droAiWallEnter(entENTITY& unit);
// A zero-gravity path's jump target (game/ai dro_bhv_zero_path.h), for the
// "wln_ho__..." event the path sends the unit's body: the wall hideout of
// that name found from the unit's placement (search kind 9) appended to the
// list; false (the list as it was) without an instance or such a hideout.
bool droAiZeroJumpTargets(entENTITY& unit, const char* target, m3dHANDLE_LIST& list);

class droWLN_HO_JUMP_SSL : public ctrlDESC {
public:
    bool Execute(ctrlCONTEXT& context) override;
};
