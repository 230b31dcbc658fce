// The player's weightless cover commands (registry "ctrl_triggers"; CanUse
// is a command's check, Apply its execution, FindTarget its search):
//
//   ho_enter_wln          "ho_enter", refused in low gravity ("low_g");
//   ho_enter_floor_dro    "ho_enter_floor" whose candidates need a clear
//                         path: any while weightless ("wln"); else none on
//                         an owner that floats weightless, and a sphere
//                         of 0.25 from one unit above the use position to
//                         the candidate's point brought onto that height
//                         meets nothing but the candidate's own object;
//   ho_leave_wln          "ho_leave", then, weightless, the camera's up
//                         turned to the reversed gravity direction (world up
//                         without a gravity property) over 0.5 s;
//   wln_ho_flip           "typeFlip" (hoFLIP_TYPE: "left_down" 0,
//                         "right_down" 1, "left_forw" 2, "right_forw" 3,
//                         "back" 4, "forw" 5, matched exactly; another text
//                         4; no key keeps the inherited type), "camAngDiff"
//                         (degrees; 0 no camera check, else the camera may
//                         look at most that far from the hideout's reversed
//                         up axis): "forw" jumps ("wln_ho__jump"), the rest
//                         change surface ("hideout__change", changeKind =
//                         the type);
//   wln_ho_flip_better    weightless, the hideout's up at least 45 degrees
//                         from the reversed gravity: the edge probed along
//                         it, the place there; a target more than 1.0 away
//                         (or of kind 6) is a jump, else a change of the
//                         found kind;
//   ho_change_wln_along_wall  "sideChange" (exactly "left" is left, anything
//                         else or no key right), "distMin" (0.5), "distMax"
//                         (3, stored negated for the left): the place along
//                         the wall, sent as a jump;
//   ho_right_high_grappler_slide  while in use (its input held) the current
//                         target's move request is (0.5, 0, 0): OnStart
//                         sets it, OnStop sets it back to zero;
//   wln_ho_debug          an action that succeeds and does nothing.
//
// A search that finds nothing makes the check false and the execution
// send nothing; a missing user, hideout, gravity property or camera is
// the same. Main thread only.
#pragma once

#include <cstdint>

#include "engine/cover/ho_edge_hideout.h"
#include "engine/fsm/ctrl_desc.h"
#include "engine/player/plr_cover_entry.h"
#include "engine/player/plr_cover_leave.h"
#include "engine/player/plr_move_goals.h"

class ctrlBASE;
class iaIACTOR;
struct useUSER;

enum hoFLIP_TYPE : int32_t {
    hoFLIP_LEFT_DOWN = 0,
    hoFLIP_RIGHT_DOWN = 1,
    hoFLIP_LEFT_FORW = 2,
    hoFLIP_RIGHT_FORW = 3,
    hoFLIP_BACK = 4,
    hoFLIP_FORW = 5,
};
// The change kind that means a jump.
inline constexpr int32_t hoCHANGE_JUMP = 6;
// The type of a "typeFlip" text: one of the six names, else back.
hoFLIP_TYPE hoFlipTypeFromText(const char* text);

// The reversed gravity direction of the user's gravity property; false
// without one (droPLR_HO_SEARCH::UserUp).
bool droUserUp(const useUSER& user, m3dV& out);

class droHO_ENTER_WLN : public plrHO_ENTER {
public:
    bool CanUse(useUSER* user, ctrlBASE* controller) override;
};

// The owner floats weightless: the first body of its instance's body set
// is not fixed and its gravity property pulls none of its bodies. False
// for no owner, or one without a body or a gravity property.
bool droOwnerFloatsWeightless(iaIACTOR* owner);

// The floor entry of the game: any candidate while the user is weightless
// ("wln"); otherwise a candidate on an owner that floats weightless is
// refused, and one whose point a sphere of 0.25 cannot reach from a unit
// above the user's use position (a hit on the candidate's own object
// aside).
class droHO_ENTER_FLOOR_DRO : public plrHO_ENTER_FLOOR {
public:
    bool AcceptCandidate(const useUSER& user, const hoCANDIDATE& candidate) override;
};

class droHO_LEAVE_WLN : public plrHO_LEAVE {
public:
    void Apply(useUSER* user, ctrlBASE* controller) override;
};

class droWLN_HO_FLIP : public plrUSE_ACTION_PRE_CMD {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool CanUse(useUSER* user, ctrlBASE* controller) override;
    void Apply(useUSER* user, ctrlBASE* controller) override;
    // The flip target from the current hideout (owned by the caller).
    hoEDGE_HIDEOUT* FindTarget(const useUSER& user, ctrlBASE* controller) const;

    int32_t typeFlip = hoFLIP_BACK;
    float camAngDiff = 0.0f;
};

class droWLN_HO_FLIP_BETTER : public plrUSE_ACTION_PRE_CMD {
public:
    bool CanUse(useUSER* user, ctrlBASE* controller) override;
    void Apply(useUSER* user, ctrlBASE* controller) override;
    // The target and its change kind (6: a jump).
    hoEDGE_HIDEOUT* FindTarget(const useUSER& user, ctrlBASE* controller, int32_t& kind) const;
};

class droHO_CHANGE_WLN_ALONG_WALL : public useACTION_BASE {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool CanUse(useUSER* user, ctrlBASE* controller) override;
    void Apply(useUSER* user, ctrlBASE* controller) override;

    bool right = false;
    float distMin = 0.5f;
    float distMax = 3.0f;
};

class droHO_RIGHT_HIGH_GRAPPLER_SLIDE : public plrUSE_ACTION_DIR_HO_PRE_CMD {
public:
    void OnStart(useUSER* user, ctrlBASE* controller) override;
    void OnStop(useUSER* user, ctrlBASE* controller) override;
};

class droWLN_HO_DEBUG : public ctrlDESC {
public:
    bool Execute(ctrlCONTEXT& context) override;
};
