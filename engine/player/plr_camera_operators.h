// The camera's controller operations, in the registry "ctrl_triggers"
// (parent "base"). Each reads its keys after the base keys and, run,
// works on the items of its controller context: "plr_camera_base" (the
// camera; without the item, the camera of "ent_user"), "ctrl" (the running
// controller), "plr_input", "ent_user" and the root context's "stateHide".
// A run whose item is missing changes nothing and answers false.
//
//   "cam_mode_set"        name, overrideAnim: the camera controller's mode override
//   "cam_shake_set"       name, overrideAnim: its shake override
//   "ext_cam_mode"        name: the camera's external mode (SetCamMode)
//   "set_cam_sensitivity" sensitivity (1): scales the player input's look
//                         sensitivity for the pass it runs in
//   "hide_user"           layer (bit mask), isHide: sets or clears the layer's
//                         bits of "stateHide"; the user entity is hidden from the
//                         camera's view while any bit is set, shown when none is
//   "cam_reset_angle_x"   the camera's pitch returns to 0 (ResetPitch)
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_strid.h"
#include "engine/fsm/ctrl_desc.h"

class plrCAMERA_BASE;

// The camera of the context (see above); null without one.
plrCAMERA_BASE* plrContextCamera(ctrlCONTEXT& context);

class plrCAM_MODE_SET : public ctrlDESC {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool Execute(ctrlCONTEXT& context) override;

    dsSTRID name;
    bool overrideAnim = false;
};

class plrCAM_SHAKE_SET : public plrCAM_MODE_SET {
public:
    bool Execute(ctrlCONTEXT& context) override;
};

class plrEXT_CAM_MODE : public ctrlDESC {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool Execute(ctrlCONTEXT& context) override;

    dsSTRID name;
};

class plrSET_CAM_SENSITIVITY : public ctrlDESC {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool Execute(ctrlCONTEXT& context) override;

    float sensitivity = 1.0f;
};

class plrHIDE_USER : public ctrlDESC {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool Execute(ctrlCONTEXT& context) override;

    int32_t layer = 0;
    bool isHide = false;
};

class plrCAM_RESET_ANGLE_X : public ctrlDESC {
public:
    bool Execute(ctrlCONTEXT& context) override;
};

// Registers the six under "base" in "ctrl_triggers" (kept when registered).
// True without the registry; false when "base" is missing.
bool plrRegisterCameraOperators();
