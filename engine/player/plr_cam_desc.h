// The class descriptions of the player camera: wsCAM_DESC for
// "plr_camera_base" (under "prop_ent") and plrCAMERA_DESC for "plr_camera"
// (under "plr_camera_base"), read from the class database.
//
// Keys, after the property keys (each keeps its current, inherited value
// when missing):
//   nameRefine               the refine filter's class in the collision
//                            filter registry (empty or unknown: the
//                            default, "refine_camera_simple")
//   nameRefineHideNearObj    the near-object filter's class (none: no
//                            hiding of near objects)
//   distCheckHide 1.1, distCheckShow 1.4, distCheckRadius 0.3
//                            the user-hiding sweep (metres)
//   shakes                   the shake presets (fx/cam_shake_desc.h)
//   trans                    one sub-section per transition: "type"
//                            ("instant", "proportional", "linear"; others
//                            instant) and the transition's keys; a later one
//                            of a name replaces the earlier
//   modes                    one sub-section per mode (plr_cam_mode.h), in
//                            order: "parent" names an earlier mode to copy
//                            (unknown: the defaults); a mode defined again
//                            replaces the first, while modes read in between
//                            keep the copy they took. A mode "default" (fov
//                            60, base (0, 0, 2)) is appended when none is.
//   fov2sensHor, fov2sensVert
//                            the field of view (degrees) to a factor on the
//                            horizontal and vertical look input: inline
//                            curves "x;y|x;y..." (none: factor 1)
//   dbgCameraClass           the class of a debug camera to create ("")
//   speedBlend0gJumpCam 1, timeBeforeBlend0gJumpCam 1
//                            the external look transform's turn speed and
//                            default delay (seconds)
//
// Main thread only.
#pragma once

#include "engine/actor/prop_base.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/fx/cam_shake_desc.h"
#include "engine/m3d/m3d_spline.h"
#include "engine/player/plr_cam_blend.h"
#include "engine/player/plr_cam_mode.h"

class wsCAM_DESC : public propENT_DESC {
public:
    // The defaults above; no modes until read, one unnamed instant
    // transition.
    wsCAM_DESC();

    // The mask of "plr_camera_base" (propKIND_PLAYER_CAMERA), which every
    // camera class includes.
    const dsCLASS_MASK& GetClassMask() const override;
    // The property keys, then the camera's, in the order listed above.
    void ReadParams(const psSECTION& section, const char* context) override;
    // The class, then the natives of "plr_camera_base".
    bool BuildClass(bool argument, bool force) override;
    bool HasScriptInterface() const override { return true; }
    int RegisterNatives(const sslCLASS_REF& cls) override;

    // The first mode of that name, or null.
    const wsCAM_MODE* FindMode(dsSTRID name) const;
    const dsVECTOR<wsCAM_MODE>& GetModes() const { return m_modes; }
    const camBLEND_LIST& GetTransitions() const { return m_transitions; }
    const camSHAKE_LIBRARY& GetShakes() const { return m_shakes; }
    // The sensitivity curves; null for none.
    const m3dSPL_LINEAR1D* GetFovToSensHor() const { return m_fov2sensHor.Get(); }
    const m3dSPL_LINEAR1D* GetFovToSensVert() const { return m_fov2sensVert.Get(); }
    float GetDistCheckShow() const { return m_distCheckShow; }
    float GetDistCheckHide() const { return m_distCheckHide; }
    float GetDistCheckRadius() const { return m_distCheckRadius; }
    dsSTRID GetNameRefine() const { return m_nameRefine; }
    dsSTRID GetNameRefineHideNearObj() const { return m_nameRefineHideNearObj; }
    const dsSTRING& GetDbgCameraClass() const { return m_dbgCameraClass; }
    float GetSpeedBlend0gJumpCam() const { return m_speedBlend0gJumpCam; }
    float GetTimeBeforeBlend0gJumpCam() const { return m_timeBeforeBlend0gJumpCam; }

    // The member indices of the natives (-1 until bound).
    struct NATIVE_INDICES {
        int startShakeCamera = -1;
        int startShakeCameraTimed = -1;
        int stopShakeCamera = -1;
        int stopShakeCameraAll = -1;
        int startCamera = -1;
        int stopCamera = -1;
        int setLookAt = -1;
        int setCameraActive = -1;
        int setCamMode = -1;
        int attachCamera = -1;
        int setFovScale = -1;
        int setDisaimedCameraMode = -1;
        int stopCameraInterest = -1;
        int startCameraInterest = -1;
        int setWorldByObj = -1;
        int shakeCamera = -1;
        int restoreUpVector = -1;
    };
    NATIVE_INDICES natives;

protected:
    // Binds the "plr_camera_base" list once (its flag); false when an entry
    // was refused.
    bool BindBaseNatives(const sslCLASS_REF& cls);
    // Whether the class holds actors (the owner's class) or property trees.
    bool IsActorForm() const;

private:
    void ReadModes(const psSECTION& modes);

    bool m_nativesBound = false;
    dsVECTOR<wsCAM_MODE> m_modes;
    camBLEND_LIST m_transitions;
    dsREF_COUNT_PTR<m3dSPL_LINEAR1D> m_fov2sensHor;
    dsREF_COUNT_PTR<m3dSPL_LINEAR1D> m_fov2sensVert;
    camSHAKE_LIBRARY m_shakes;
    float m_distCheckShow = 1.4f;
    float m_distCheckHide = 1.1f;
    float m_distCheckRadius = 0.3f;
    dsSTRID m_nameRefine;
    dsSTRID m_nameRefineHideNearObj;
    dsSTRING m_dbgCameraClass;
    float m_speedBlend0gJumpCam = 1.0f;
    float m_timeBeforeBlend0gJumpCam = 1.0f;
};

class plrCAMERA_DESC : public wsCAM_DESC {
public:
    // The mask of "plr_camera".
    const dsCLASS_MASK& GetClassMask() const override;
    // The base natives, then those of "plr_camera" once (its own flag).
    int RegisterNatives(const sslCLASS_REF& cls) override;

    // The mask of "plr_camera"; all zero until registered.
    static dsCLASS_MASK s_classMask;

private:
    bool m_ownNativesBound = false;
};
