#include "engine/player/plr_ctrl_keys.h"

// Registered before any context is made, so that every context has their
// slots.
const ctrlCONTEXT_KEY gPlrKeyCameraBase = ctrlCONTEXT_KEY::Registered(dsSTRID("plr_camera_base"));
const ctrlCONTEXT_KEY gPlrKeyCamera = ctrlCONTEXT_KEY::Registered(dsSTRID("plr_camera"));
const ctrlCONTEXT_KEY gPlrKeyInput = ctrlCONTEXT_KEY::Registered(dsSTRID("plr_input"));
