// The script natives of the player camera's two script classes, bound by
// their descriptions (plr_cam_desc.h) through sslRegisterNativeList.
//
// "plr_camera_base": StartShakeCamera, StartShakeCameraTimed,
// StopShakeCamera, StopShakeCameraAll, StartCamera, StopCamera, SetLookAt,
// SetCameraActive, SetCamMode, AttachCamera, SetFovScale,
// SetDisaimedCameraMode, StopCameraInterest, StartCameraInterest,
// SetWorldByObj; "plr_camera": ShakeCamera, RestoreUpVector. Each finds the
// camera of its script object (an actor's tree, or the tree below a
// property, by actorForm) and runs the camera operation of its name; an
// object without a camera does nothing.
//
// Main thread only.
#pragma once

#include "engine/player/plr_cam_desc.h"
#include "engine/ssl/ssl_obj_ref.h"

// Bind each list to the class, storing the member indices (-1 for a refused
// entry); false when an entry was refused.
bool plrBindCameraBaseNatives(const sslCLASS_REF& cls, wsCAM_DESC::NATIVE_INDICES& indices, bool actorForm);
bool plrBindCameraNatives(const sslCLASS_REF& cls, wsCAM_DESC::NATIVE_INDICES& indices, bool actorForm);
