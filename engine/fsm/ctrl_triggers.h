// Trigger kinds of entity controllers (registry "ctrl_triggers").
//
// Each reads the trigger keys, then its own over the inherited description
// (string arrays replace the inherited list when present), and acts in
// Execute; the answer is true unless a context value it needs is missing:
//
//   "flags"        ORs its flags ("list") into the pending flags of the
//                  controller's context ("recipient" "controller"), of its
//                  owner's ("usable", the default) or of the use processor's
//                  ("processor"): they join the effective flags at that
//                  context's next MergeFlags; "context" ORs them into the
//                  effective flags of the running context at once.
//   "ext_flags"    the same on the persistent flags, setting ("action" "set")
//                  or clearing (any other word); "context" does nothing.
//   "event"        sends each of "event" to the recipient state.
//   "wpn_cmd"      gives the recipient weapon each of "event" as a command
//                  with the attack number "attack".
//   "sml_state"    sets the recipient actor's state bits named by "state"
//                  (positions beyond 63 have no bit); without names, the
//                  bit numbers of the context value "list_sml_state_ext".
//   "ssl"          calls the recipient's script function (fsm/ctrl_operators.h).
//   "release_input"  the action "nameAction" of the user's input actions
//                  ("input_ctrl") releases the command "nameCmd": it reads
//                  pressed again only after the key is let go. True also
//                  without the table or the action. "nameCmd" is declared
//                  as a command the game reads (gsi_declared_commands.h).
//   "ui"           fires "event" into the data pipe "hud" with "params", whose
//                  "player_id" is always the user's local player index.
//   "goal"         sends "fsm__enter" with the goal list "goal" to the
//                  recipient state.
//   "hint_base"    offers no hint: a shown hint is withdrawn.
//   "hint"         offers its hint ("name", "priority").
//   "hint_ssl"     offers the hint the usable's script function "func" gives
//                  for the user ("name", "param1", "param2" of its answer).
//   "set_effect"   stores a camera effect for the context camera's
//                  post-processing slot ("cmd": "start_motion_blur",
//                  "start_zooming_dof" with "time" and "blendSpl",
//                  "start_scope_distort"), or asks one to stop
//                  ("stop_motion_blur", "stop_scope_distort").
//   "strm_notify_zoom", "log", "dbg_show_flags", "dbg_draw_text": keep their
//                  keys and show nothing.
//
// Main thread only; descriptions are shared by every controller built from
// them ("ui" and "dbg_draw_text" change their own state, which all users
// share).
#pragma once

#include <cstdint>

#include "engine/ds/ds_flags.h"
#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/fsm/ctrl_desc.h"
#include "engine/fsm/fsm_names.h"
#include "engine/fsm/use_hint.h"
#include "engine/m3d/m3d_spline.h"

// Recipients of "flags" and "ext_flags".
enum ctrlFLAGS_RECIPIENT : int32_t {
    ctrlFLAGS_CONTROLLER = 0,
    ctrlFLAGS_USABLE = 1,
    ctrlFLAGS_PROCESSOR = 2,
    ctrlFLAGS_CONTEXT = 3,
};

class ctrlTRIG_FLAGS : public ctrlDESC {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool Execute(ctrlCONTEXT& context) override;

    int32_t recipient = ctrlFLAGS_USABLE;
    STRID_FLAGS set;

protected:
    // The context whose flags a recipient kind changes: the controller's,
    // its owner's or the use processor's; null when there is none.
    static ctrlCONTEXT* TargetContext(ctrlCONTEXT& context, int32_t recipient);
};

class ctrlTRIG_EXT_FLAGS : public ctrlTRIG_FLAGS {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool Execute(ctrlCONTEXT& context) override;

    uint8_t clear = 0;
};

class ctrlTRIG_EVENT : public ctrlDESC {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool Execute(ctrlCONTEXT& context) override;

    ctrlCONTEXT_KEY recipient;
    dsVECTOR<dsSTRID> events;
};

class ctrlTRIG_WPN_CMD : public ctrlTRIG_EVENT {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool Execute(ctrlCONTEXT& context) override;

    int32_t attack = 0;
};

class ctrlTRIG_SML_STATE : public ctrlDESC {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool Execute(ctrlCONTEXT& context) override;

    ctrlCONTEXT_KEY recipient;
    dsVECTOR<dsSTRING> states;
};

class ctrlTRIG_SSL : public ctrlDESC {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool Execute(ctrlCONTEXT& context) override;

    ctrlCONTEXT_KEY recipient;
    dsSTRID function;
    dsVECTOR_PARAM_LIST params;
};

class ctrlTRIG_RELEASE_INPUT : public ctrlDESC {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool Execute(ctrlCONTEXT& context) override;

    dsSTRID nameAction;
    dsSTRID nameCmd;
};

class ctrlTRIG_UI : public ctrlDESC {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool Execute(ctrlCONTEXT& context) override;

    dsSTRID event;
    dsVECTOR_PARAM_LIST params;
};

class ctrlTRIG_GOAL : public ctrlDESC {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool Execute(ctrlCONTEXT& context) override;

    ctrlCONTEXT_KEY recipient;
    dsVECTOR<dsSTRID> goals;
};

class ctrlTRIG_HINT_BASE : public ctrlDESC {
public:
    // Offers GetHint's hint in place of the shown one (fsm/use_hint.h).
    bool Execute(ctrlCONTEXT& context) override;
    // No hint (an empty name).
    virtual void GetHint(useHINT& out, ctrlCONTEXT& context);
};

class ctrlTRIG_HINT : public ctrlTRIG_HINT_BASE {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    void GetHint(useHINT& out, ctrlCONTEXT& context) override;

    useHINT hint;
};

class ctrlTRIG_HINT_SSL : public ctrlTRIG_HINT_BASE {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    void GetHint(useHINT& out, ctrlCONTEXT& context) override;

    dsSTRID function;
};

class ctrlTRIG_SET_EFFECT : public ctrlDESC {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool Execute(ctrlCONTEXT& context) override;

    dsSTRID command;
    float time = 0.0f;
    dsREF_COUNT_PTR<m3dSPL_LINEAR1D> blend;
};

class ctrlTRIG_STRM_NOTIFY_ZOOM : public ctrlDESC {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool Execute(ctrlCONTEXT& context) override;

    uint8_t isZooming = 0;
};

class ctrlTRIG_LOG : public ctrlDESC {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool Execute(ctrlCONTEXT& context) override;

    dsSTRID text;
};

class ctrlTRIG_DBG_SHOW_FLAGS : public ctrlDESC {
public:
    bool Execute(ctrlCONTEXT& context) override;
};

class ctrlTRIG_DBG_DRAW_TEXT : public ctrlDESC {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool Execute(ctrlCONTEXT& context) override;
    // The text with "%t" replaced by the game time and "%c" by the counter.
    dsSTRING Format() const;

    dsSTRING text;
    float time = 2000000.0f;
    int32_t executions = 0;
};
