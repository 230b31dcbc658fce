// The cover leave, roll and hint actions (registry "ctrl_triggers",
// plrRegisterControls). The leave and roll actions derive from
// "use_action_dir_ho_pre_cmd" (plr_move_goals.h) and look at the user's
// cover user (hoUSER): in cover when its state is in-cover; valid cover when
// it is also active on an enabled hideout.
//   ho_leave             its parent's condition; Apply: the base's, then
//                        "hideout__leave" to the user's body;
//   ho_leave_invalid     in cover that is not valid;
//   ho_leave_constrained in cover, the user and its cover ready; leaving
//                        already: true; in wall cover ("wln"): false; else
//                        the user stands behind the cover's plane;
//   ho_leave_auto        "leaveDist" (2): in cover and, beyond leaveDist to
//                        go, the leave request or (not "wln") the hideout's
//                        leave permission; else as constrained;
//   ho_leave_minizoom    valid cover, edge mode 1 or low cover, the leave
//                        request and more than leaveDist to go; Apply sends
//                        "hideout__leave" only (no base: no events);
//   ho_roll_floor        "sideChange" (exactly "left": -1; anything else:
//                        +1, a text other than "left" and "right" logged
//                        once), "nameHintHi", "nameHintLo", "maxCornerDist"
//                        (1, kept, unused): its parent's condition, valid
//                        cover, the hint by height, and the edge end on the
//                        side nearer than 4; Apply: the base's, then
//                        "move__set" to the edge point one unit along the
//                        side (its axis that way: a player's body rolls
//                        along it) and "floor_hideout__roll";
//   ho_hint              (on "hint_base") offers "stand_ho" on high cover,
//                        else "sit_ho", for the context's "ho_itrc" cover
//                        (hoINTERACTION), which it then removes; without
//                        one the shown hint is withdrawn.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/fsm/ctrl_triggers.h"
#include "engine/fsm/fsm_names.h"
#include "engine/player/plr_move_goals.h"

class hoUSER;

// The context item of ho_hint: the cover the hint is about.
extern const ctrlCONTEXT_KEY gPlrKeyHoItrc;

class plrHO_LEAVE : public plrUSE_ACTION_DIR_HO_PRE_CMD {
public:
    void Apply(useUSER* user, ctrlBASE* controller) override;
};

class plrHO_LEAVE_INVALID : public plrHO_LEAVE {
public:
    bool CanUse(useUSER* user, ctrlBASE* controller) override;
};

class plrHO_LEAVE_CONSTRAINED : public plrHO_LEAVE {
public:
    bool CanUse(useUSER* user, ctrlBASE* controller) override;
    // Steps 2 to 5 of the constrained test, for an in-cover user.
    static bool Constrained(const useUSER& user, const hoUSER& cover);
};

class plrHO_LEAVE_AUTO : public plrHO_LEAVE {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool CanUse(useUSER* user, ctrlBASE* controller) override;

    float leaveDist = 2.0f;
};

class plrHO_LEAVE_MINIZOOM : public plrHO_LEAVE_AUTO {
public:
    bool CanUse(useUSER* user, ctrlBASE* controller) override;
    void Apply(useUSER* user, ctrlBASE* controller) override;
};

class plrHO_ROLL_FLOOR : public plrUSE_ACTION_DIR_HO_PRE_CMD {
public:
    // The edge end on the side must be nearer than this.
    static constexpr float ROLL_REACH = 4.0f;

    void DeclareFields(const psSECTION& section, const char* context) override;
    bool CanUse(useUSER* user, ctrlBASE* controller) override;
    void Apply(useUSER* user, ctrlBASE* controller) override;
    void GetHintName(dsSTRID& name, useUSER* user, ctrlBASE* controller) const override;

    int32_t side = 1;
    float maxCornerDist = 1.0f;
    dsSTRID nameHintHi;
    dsSTRID nameHintLo;
    dsSTRID currentHint;
};

class plrHO_HINT : public ctrlTRIG_HINT_BASE {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    void GetHint(useHINT& out, ctrlCONTEXT& context) override;

    useHINT standHo;
    useHINT sitHo;
};

// Registers the seven (kept when registered); false when a parent is missing.
bool plrRegisterCoverLeave();
