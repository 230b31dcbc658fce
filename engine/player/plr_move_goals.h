// The movement-goal triggers and the player's use actions.
//
// The move goal (plrMOVE_GOAL, the record of the body event "move__set"):
// target point (2,000,000 on every axis: none), a zero byte, direction,
// reference axis, one number. The triggers (parent "base"):
//   floor_set_goal          target = the user's position + its input
//                           normalised, direction = the user's second
//                           vector (vector2), axis = the forward of the
//                           camera "plr_camera_base", number = the aim value
//                           of the user's plr_input; sent as "move__set";
//   floor_set_goal_straight the same goal as "fsm__straight_event" to the
//                           state "floor";
//   set_goal_by_camera      direction (0, -clamp(pitch / 90, 0, 1), 0), axis
//                           (0, 0, 1), no target ("plr_camera");
//   set_goal_forw           target = the user's position + the render
//                           camera's ("camera") forward, (0, 0, 1) twice.
// The use actions (on "use_action_base"; CanUse is their condition, Apply
// what they do):
//   use_action_pre_cmd      "namePreCmd" commands, appended to the
//                           inherited: with any, one must be on in the
//                           user's plr_input context;
//   use_action_dir_ho_pre_cmd  the input against the current cover (below):
//                           "desiredDir" (else "namePreCmd") "move_forward",
//                           "move_backward", "move_left" or "move_right" of
//                           the cover's frame within 45 degrees, and a power
//                           (the input's length, or the analog value of
//                           "namePreCmd"; no such command passes) above
//                           "powerPreCmd";
//   (both declare their "namePreCmd" names as commands the game reads,
//   engine/input/gsi_declared_commands.h);
//   use_action_move_floor   the input, flattened, is a move the body can make;
//   use_action_move_floor_ho_minizoom  on floor cover, input of 0.5 or more
//                           (pulled toward the cover when behind it), not
//                           past the edge ("ua_ho_pos_left", "_right") unless
//                           "enableSideExit"; sends "move__set";
//   use_action_move_ho      the input along the cover (at least 0.4 of it);
//                           at an edge the turn "floor_hideout__turn_left"
//                           (or _right) is sent and it fails; Apply sends
//                           "move__set" to the point along it;
//   use_action_rotate_camera_simple  then the plr_input's simple rotation;
//   nav_aid_on, nav_aid_off then the user's name enters or leaves the
//                           active navigation aid (plrNavaidNotify,
//                           plr_navaid_notify.h).
// The current cover ("the usable"): the user's cover user when it is valid
// cover and ready (plrGetCurrentUsable).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/fsm/ctrl_desc.h"
#include "engine/fsm/use_action.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"

struct useUSER;

// The body's move request ("move__set"); its layout is the body's
// (bfsmMOVE_REQUEST, engine/body/bsm_floor.h).
struct plrMOVE_GOAL {
    static constexpr float NO_TARGET = 2000000.0f;

    m3dV target{NO_TARGET, NO_TARGET, NO_TARGET};
    uint8_t stop = 0;
    m3dV direction{0.0f, 0.0f, 1.0f};
    m3dV axis{0.0f, 0.0f, 1.0f};
    float value = 0.0f;
};

// The current cover of a user: its frame at the current point (rows x
// along the cover, y up, z facing out, origin) and its floor flag.
struct plrUSABLE_VIEW {
    m3dMATR frame;
    bool floor = false;
    m3dV Row(int row) const { return {frame.m[row][0], frame.m[row][1], frame.m[row][2]}; }
};
bool plrGetCurrentUsable(const useUSER& user, plrUSABLE_VIEW& out);

// The user entity's position ((0, 0, 0) without an instance).
m3dV plrUserPosition(const useUSER& user);

class plrTRIG_FLOOR_SET_GOAL : public ctrlDESC {
public:
    bool Execute(ctrlCONTEXT& context) override;

protected:
    bool BuildGoal(ctrlCONTEXT& context, plrMOVE_GOAL& goal, useUSER*& user) const;
};
class plrTRIG_FLOOR_SET_GOAL_STRAIGHT : public plrTRIG_FLOOR_SET_GOAL {
public:
    bool Execute(ctrlCONTEXT& context) override;
};
class plrTRIG_SET_GOAL_BY_CAMERA : public ctrlDESC {
public:
    bool Execute(ctrlCONTEXT& context) override;
    // The goal's y direction for a camera pitch in degrees.
    static float DirectionForPitch(float pitch);
};
class plrTRIG_SET_GOAL_FORW : public ctrlDESC {
public:
    bool Execute(ctrlCONTEXT& context) override;
};

class plrUSE_ACTION_PRE_CMD : public useACTION_BASE {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool CanUse(useUSER* user, ctrlBASE* controller) override;

    dsVECTOR<dsSTRID> preCommands;
};

class plrUSE_ACTION_DIR_HO_PRE_CMD : public useACTION_BASE {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool CanUse(useUSER* user, ctrlBASE* controller) override;

    dsSTRID namePreCmd;
    dsSTRID desiredDir;
    float powerPreCmd = 0.0f;
};

class plrUSE_ACTION_MOVE_FLOOR : public useACTION_BASE {
public:
    bool CanUse(useUSER* user, ctrlBASE* controller) override;
};

class plrUSE_ACTION_MOVE_FLOOR_HO_MINIZOOM : public useACTION_BASE {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool CanUse(useUSER* user, ctrlBASE* controller) override;

    bool enableSideExit = false;
};

class plrUSE_ACTION_MOVE_HO : public plrUSE_ACTION_MOVE_FLOOR {
public:
    bool CanUse(useUSER* user, ctrlBASE* controller) override;
    void Apply(useUSER* user, ctrlBASE* controller) override;

    // The move of the last test; zero when it failed.
    m3dV move{0.0f, 0.0f, 0.0f};
};

class plrUSE_ACTION_ROTATE_CAMERA_SIMPLE : public useACTION_BASE {
public:
    void Apply(useUSER* user, ctrlBASE* controller) override;
};

class plrUSE_ACTION_NAV_AID : public useACTION_BASE {
public:
    explicit plrUSE_ACTION_NAV_AID(bool on = true) : m_on(on) {}
    void Apply(useUSER* user, ctrlBASE* controller) override;

private:
    bool m_on;
};
class plrUSE_ACTION_NAV_AID_OFF : public plrUSE_ACTION_NAV_AID {
public:
    plrUSE_ACTION_NAV_AID_OFF() : plrUSE_ACTION_NAV_AID(false) {}
};

// Registers the use actions and the goal triggers, parents first (kept when
// registered); false when a parent is missing.
bool plrRegisterMoveGoals();
