// Condition kinds of entity controllers (registry "ctrl_conditions").
//
// Each reads its keys over the inherited description (an absent key keeps
// the inherited value) and answers Evaluate against a controller context:
//
//   "flags"        a flag expression ("condition") over the context's
//                  effective flags; an empty one is true, a malformed one
//                  false (and logged).
//   "input"        the action "nameAction" of the user's input actions
//                  (the context value "input_ctrl") has one of the commands
//                  "nameCmd" on; the names of "nameCmd" add to the inherited.
//   "dbg_input"    the command "nameCmd" of the user input manager's debug
//                  context switched on this frame.
//   (Both declare their "nameCmd" names as commands the game reads,
//   engine/input/gsi_declared_commands.h.)
//   "af"           the recipient entity's animation set holds, for the
//                  sequence "nameSeq", an entry of one of the values "af".
//   "not"          the negation of its first child; false without one.
//   "anim_event"   one of the names "af" is a current animation event of the
//                  recipient entity's animation set.
//   "ssl"          the script function "func" of the recipient, called with
//                  "params" (fsm/ctrl_operators.h); its answer as a bool.
//   "kinect"       always false; "handIdx", "deadZone", "direction" are kept.
//   "timing"       an "and" of its children whose changes of answer must
//                  follow the phases of "timing" (below).
//   "place_checker"  fsm/ctrl_place_checker.h.
//
// "timing": each root context keeps, per timing condition, the times at
// which the children's answer changed (the history). A condition not asked
// for more than 0.5 s of game time starts a new history. With n phases the
// last n changes are kept, and the answer is true when there are exactly n,
// the current answer is that of the last phase, and the time spent in each
// phase (up to the next change, or now for the last) lies within the
// phase's [timeMin, timeMax]. Consecutive phases with the same isActive are
// read as one (the first stays). A condition without phases is false.
//
// ctrlCOND_DIRECTION tests the user's direction vector: at least "thresh"
// long, and (unless isThreshOnly) within "accuracy" degrees of "dir",
// measured around the reference axis from the reference forward direction
// (GetReference: the user entity's forward and up axes here). It is
// registered as "input_check_dir_inst" (ctrlCOND_DIRECTION_INST, every key
// zero), the base of the player's direction checks.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/anim/anm_body_set.h"
#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/fsm/ctrl_desc.h"
#include "engine/fsm/fsm_flag_expression.h"
#include "engine/fsm/fsm_names.h"

struct m3dV;

class ctrlCOND_FLAGS : public ctrlCONDITION_DESC {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool Evaluate(ctrlCONTEXT& context) override;

    fsmFLAG_EXPRESSION expression;
};

class ctrlCOND_INPUT : public ctrlCONDITION_DESC {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool Evaluate(ctrlCONTEXT& context) override;

    dsSTRID nameAction;
    dsVECTOR<dsSTRID> commands;
};

class ctrlCOND_DBG_INPUT : public ctrlCONDITION_DESC {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool Evaluate(ctrlCONTEXT& context) override;

    dsSTRID nameCmd;
};

class ctrlCOND_AF : public ctrlCONDITION_DESC {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool Evaluate(ctrlCONTEXT& context) override;

    // Resolved on first use; -1 until then.
    anmSEQ_KEY sequence;
    dsSTRING nameSeq;
    dsVECTOR<int32_t> values;
    ctrlCONTEXT_KEY recipient;
};

class ctrlCOND_NOT : public ctrlCONDITION_OPERATOR_DESC {
public:
    bool Evaluate(ctrlCONTEXT& context) override;
};

class ctrlCOND_ANIM_EVENT : public ctrlCONDITION_DESC {
public:
    ctrlCOND_ANIM_EVENT() { events.Reserve(16); }
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool Evaluate(ctrlCONTEXT& context) override;

    // Sorted by id value, without duplicates.
    dsVECTOR<dsSTRID> events;
    ctrlCONTEXT_KEY recipient;
};

class ctrlCOND_SSL : public ctrlCONDITION_DESC {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool Evaluate(ctrlCONTEXT& context) override;

    ctrlCONTEXT_KEY recipient;
    dsSTRID function;
    dsVECTOR_PARAM_LIST params;
};

class ctrlCOND_KINECT : public ctrlCONDITION_DESC {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    // False.
    bool Evaluate(ctrlCONTEXT& context) override;

    int32_t hand = 0;
    float deadZone = 0.4f;
    int32_t direction = 0;
};

struct ctrlTIMING_PHASE {
    int32_t isActive = 0;
    float timeMin = 0.0f;
    float timeMax = 2000000.0f;
};

// One timing condition's record in one root context.
struct ctrlTIMING_HISTORY {
    dsVECTOR<float> changes;
    int32_t lastState = 0;
    float lastEvaluation = 0.0f;
};

class ctrlCOND_TIMING : public ctrlCONDITION_OPERATOR_DESC {
public:
    // Histories older than this (seconds of game time) start again.
    static constexpr float kForgetAfter = 0.5f;

    void DeclareFields(const psSECTION& section, const char* context) override;
    bool Evaluate(ctrlCONTEXT& context) override;

    dsVECTOR<ctrlTIMING_PHASE> phases;
};

class ctrlCOND_DIRECTION : public ctrlCONDITION_DESC {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool Evaluate(ctrlCONTEXT& context) override;
    // The reference directions: the user entity's forward and up axes. False
    // without a user or its instance.
    virtual bool GetReference(ctrlCONTEXT& context, m3dV& forward, m3dV& axis);

    dsSTRID nameCmd;
    dsSTRID secondName;
    float dir = 0.0f;
    uint8_t isThreshOnly = 0;
    float thresh = 0.000001f;
    float accuracy = 40.0f;
};

// "input_check_dir_inst": the direction test with every key zero or empty.
class ctrlCOND_DIRECTION_INST : public ctrlCOND_DIRECTION {
public:
    ctrlCOND_DIRECTION_INST()
    {
        thresh = 0.0f;
        accuracy = 0.0f;
    }
};
