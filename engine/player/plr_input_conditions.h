// The player's input and direction conditions and the trigger
// "store_input_dir": tests of where the stick or keys point, relative to the
// player camera or to the cover, whether that changed since it was stored,
// whether the camera is turning, and which kind of input device is in use.
// plrRegisterControls (plr_shared_registration.h) registers them.
//
// The user record (context item "user", useUSER) gives the input: its
// direction vector is the input vector in world space (its length says how
// far the stick is pushed), the scaled input of the tests below; vector2 is
// the second input vector of the interface pass.
//
// The direction checks derive from "input_check_dir_inst"
// (ctrlCOND_DIRECTION, engine/fsm/ctrl_conditions.h) and replace only the
// reference:
//   input_check_dir       the player camera's forward axis, the user
//                         instance's up;
//   input_check_dir_ho    the cover's facing reversed, the cover's up (the
//                         user's cover user, hoHIDEOUT_SYS, when ready);
//   _trolley              "isHo" (true) as _ho, else the body movement of
//                         the entity the user's use processor uses; in the
//                         interface pass the second input vector, no
//                         threshold step;
//   _sticky               a lock shared per context ("moveStickyData"): the
//                         holder stays true within 20 degrees of its locked
//                         direction; another takes it only when free or not
//                         refreshed for 0.5 s.
// store_input_dir keeps the scaled input in "storedInput"; input_dir_changed
// is true (and forgets it) when nothing is stored, either vector is shorter
// than "thresh" or they part by more than "accuracy" degrees.
// camera_check_dir_ho: the camera's forward flattened on the user's up plane
// lies strictly within "accuracy" of "dir" from the user's facing (the angle
// taken the other way round). keep_straight ("straightDetector") is false
// while the camera turned faster than "speedAngMax" degrees a second within
// the last "timeReduce" seconds (sampled every 0.1 s). input_device_type_check
// evaluates "condition" on a flag set holding only the focus device kind of
// the user's game input context.
//
// Missing items, properties or cover users make the conditions false
// (keep_straight true); nothing is reported. Times are the game clock.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/fsm/ctrl_conditions.h"
#include "engine/fsm/ctrl_desc.h"
#include "engine/fsm/fsm_flag_expression.h"
#include "engine/m3d/m3d_vector.h"

class ctrlCONTEXT;
class plrCAMERA_BASE;

// The context items of these classes.
struct plrSTORED_INPUT {
    m3dV vector = {0.0f, 0.0f, 0.0f};
    bool stored = false;
};
struct plrMOVE_STICKY_DATA {
    float refreshTime = 0.0f;
    const void* owner = nullptr;   // the condition that holds the lock
    m3dV direction = {0.0f, 0.0f, 0.0f};
};
struct plrSTRAIGHT_DETECTOR {
    m3dV direction = {0.0f, 0.0f, 0.0f};
    float sampleTime = 0.0f;
    float fastTurnTime = 0.0f;
};

// "input_check_dir".
class plrCOND_INPUT_DIR : public ctrlCOND_DIRECTION_INST {
public:
    bool GetReference(ctrlCONTEXT& context, m3dV& forward, m3dV& axis) override;
};

// "input_check_dir_ho".
class plrCOND_INPUT_DIR_HO : public ctrlCOND_DIRECTION_INST {
public:
    bool GetReference(ctrlCONTEXT& context, m3dV& forward, m3dV& axis) override;
};

// "input_check_dir_ho_trolley": with "isHo" the cover's frame; without,
// the frame of the body movement of the entity the user's use processor
// uses (its forward reversed, its up; plr_body_link.h), false when any of
// them is missing.
class plrCOND_INPUT_DIR_HO_TROLLEY : public plrCOND_INPUT_DIR_HO {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool Evaluate(ctrlCONTEXT& context) override;
    bool GetReference(ctrlCONTEXT& context, m3dV& forward, m3dV& axis) override;

    uint8_t isHo = 1;
};

// "input_check_dir_ho_sticky".
class plrCOND_INPUT_DIR_HO_STICKY : public plrCOND_INPUT_DIR_HO {
public:
    static constexpr float kHoldAngle = 20.0f;
    static constexpr float kStaleTime = 0.5f;

    bool Evaluate(ctrlCONTEXT& context) override;
};

// "store_input_dir".
class plrTRIG_STORE_INPUT_DIR : public ctrlDESC {
public:
    bool Execute(ctrlCONTEXT& context) override;
};

// "input_dir_changed".
class plrCOND_INPUT_DIR_CHANGED : public ctrlCONDITION_DESC {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool Evaluate(ctrlCONTEXT& context) override;

    float accuracy = 10.0f;
    float thresh = 0.5f;
};

// "camera_check_dir_ho".
class plrCOND_CAMERA_DIR_HO : public ctrlCONDITION_DESC {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool Evaluate(ctrlCONTEXT& context) override;

    float dir = 0.0f;
    float accuracy = 90.0f;
};

// "keep_straight".
class plrCOND_KEEP_STRAIGHT : public ctrlCONDITION_DESC {
public:
    static constexpr float kSampleTime = 0.1f;

    void DeclareFields(const psSECTION& section, const char* context) override;
    bool Evaluate(ctrlCONTEXT& context) override;

    float speedAngMax = 10.0f;
    float timeReduce = 0.2f;
};

// "input_device_type_check".
class plrCOND_INPUT_DEVICE_TYPE : public ctrlCONDITION_DESC {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool Evaluate(ctrlCONTEXT& context) override;

    fsmFLAG_EXPRESSION condition;
};

// The user's player camera (found by kind in the user entity's properties);
// null without a user or camera.
plrCAMERA_BASE* plrFindUserCamera(ctrlCONTEXT& context);

// Registers the classes above in "ctrl_conditions" and "ctrl_triggers"
// (each under its parent, in the order of the player's cover table), a
// class registered already kept. False when a parent is missing; true
// without the registries (nothing to register into).
bool plrRegisterInputConditions();
