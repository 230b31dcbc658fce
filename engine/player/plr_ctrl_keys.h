// The context keys the player's controllers publish in the context of the
// player's use processor (plr_ctrl_common), registered at start-up:
// "plr_camera_base" (plrCAMERA_BASE), "plr_camera" (plrCAMERA, when the
// camera is one) and "plr_input" (plrINPUT). "camera" (the render camera)
// and "input_ctrl" are the framework's keys (fsm/fsm_names.h,
// fsm/use_processor.h).
#pragma once

#include "engine/fsm/fsm_names.h"

extern const ctrlCONTEXT_KEY gPlrKeyCameraBase;
extern const ctrlCONTEXT_KEY gPlrKeyCamera;
extern const ctrlCONTEXT_KEY gPlrKeyInput;
