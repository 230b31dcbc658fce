// The camera shake manager: the running shake presets of one camera (the
// player camera has one, the cinematic camera controller another), in start
// order.
//
// Each frame Update advances them, drops the finished ones and composes
// the player shake (the rotation of components marked shake_player, which
// the aim follows), the camera shake (every other rotation and the summed
// translation, clamped to camSHAKE_MAX_TRANSLATION) and the aim delta. It
// sends the summed vibration, each level clamped to 1, to the owner's pad
// every frame as a vibration request named "SHAKECAMERA0" or
// "SHAKECAMERA1" for local player 0 or 1, "SHAKECAMERA" for any other
// owner, and starts the pad's preset "PlayerJumpLanding" while the second
// level is above 0. Presets start by name from a library (with the
// preset's force-feedback preset) or from plain numbers (StartSimple);
// stopping by name or label fades them out. A library that loaded again
// since the last update rebinds the running presets: those whose name
// vanished fade out, the others are rebuilt at their current time.
//
// The pad of an owner comes from a hook that the player layer installs
// (camSetShakePadHook); without the hook, an owner, or an owner that is
// alive, nothing reaches a pad, but the camera still shakes.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/fx/cam_shake.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"

class gsiCONTEXT_VIBRATION;
class iaIACTOR;
class m3dCAMERA;

// The longest translation the camera shake moves a camera by.
inline constexpr float camSHAKE_MAX_TRANSLATION = 0.2f;

// The vibration of an owner's pad, or null.
using camSHAKE_PAD_HOOK = gsiCONTEXT_VIBRATION* (*)(iaIACTOR* owner);
// Installs the hook (null removes it); answers the previous one.
camSHAKE_PAD_HOOK camSetShakePadHook(camSHAKE_PAD_HOOK hook);

// What an update shakes: the camera (only tested for being set: without one
// both shake matrices keep their values) and the entity whose pad vibrates.
struct camSHAKE_TARGET {
    m3dCAMERA* camera = nullptr;
    iaIACTOR* owner = nullptr;
};

class camSHAKE_MANAGER {
public:
    camSHAKE_MANAGER();

    // The entity whose pad plays and stops the presets' force feedback.
    void SetOwner(iaIACTOR* owner);
    // Null once the owner is gone.
    iaIACTOR* GetOwner() const;

    // The frame step (see the top).
    void Update(float dt, const camSHAKE_TARGET& target, const camSHAKE_LIBRARY& library);
    // Update for that camera without an owner to vibrate.
    void UpdateForCamera(m3dCAMERA* camera, float dt, const camSHAKE_LIBRARY& library);

    // Appends a running preset of the library's preset of that name, with
    // the limits (the preset's own when default), label and scale, and
    // starts the preset's force-feedback preset on the owner's pad. False,
    // changing nothing, for a name not in the library.
    bool StartPreset(dsSTRID name, const camSHAKE_LIBRARY& library, const camSHAKE_TIME_LIMITS& limitsOverride,
                     dsSTRID label, float scale);
    // Appends a running preset of camSimplePresetDesc (scale 1, no
    // force-feedback preset).
    void StartSimple(float intensity, const camSHAKE_TIME_LIMITS& limits, bool useCustomVibration, dsSTRID label);
    // Releases every running preset whose label or name is the text ("" also
    // those without a label, such as released ones) and stops their
    // force-feedback presets.
    void Stop(dsSTRID text);
    // Removes every running preset (stopping their force feedback) and
    // forgets the mode, so that the next SetModeShake starts again.
    void StopAll();
    // The camera mode's shake, called every frame: nothing while the pair
    // stays; on a change the previous mode's shake (label
    // "cammode_shake_label_" + mode) stops when its preset is gone or
    // auto-stopping, and the new preset, when given, starts under the new
    // mode's label.
    void SetModeShake(dsSTRID modeId, dsSTRID modePresetId, const camSHAKE_LIBRARY& library,
                      const camSHAKE_TIME_LIMITS& limitsOverride, float scale);
    // The label of a mode's shake.
    static dsSTRID ModeShakeLabel(dsSTRID modeId);
    // A test switch: releases the presets labelled "dbgShakeTestLabel"; when
    // none of them was the named one, starts it under that label.
    void ToggleDebugShake(dsSTRID name, const camSHAKE_LIBRARY& library);

    // matrix = shake x matrix (points turn in the matrix's own frame).
    void ApplyPlayerShake(m3dMATR& matrix) const;
    void ApplyCameraShake(m3dMATR& matrix) const;
    // The camera placed by camera shake x player shake x its placement.
    void ApplyToCamera(m3dCAMERA& camera) const;
    // Adds the aim delta to a pair of aim angles.
    void AddAimDelta(m3dV2& angles) const;

    int32_t GetPresetCount() const { return m_running.Count(); }
    const camSHAKE_PRESET& GetPreset(int32_t i) const { return m_running[i]; }
    const m3dMATR& GetPlayerShake() const { return m_playerShake; }
    const m3dMATR& GetCameraShake() const { return m_cameraShake; }
    m3dV2 GetAimDelta() const { return m_aimDelta; }
    dsSTRID GetModeId() const { return m_modeId; }

private:
    void Rebind(const camSHAKE_LIBRARY& library);
    void Release(camSHAKE_PRESET& preset);
    // The pad of the owner while it is alive.
    gsiCONTEXT_VIBRATION* OwnerPad() const;
    void SendVibration(iaIACTOR* owner) const;

    dsVECTOR<camSHAKE_PRESET> m_running;
    dsSTRID m_modeId;
    dsSTRID m_modePresetId;
    m3dMATR m_playerShake;
    m3dMATR m_cameraShake;
    m3dV2 m_aimDelta = {0.0f, 0.0f};
    dsWEAK_REF<iaIACTOR> m_owner;
    // The library the running presets were bound to, at which load.
    const camSHAKE_LIBRARY* m_library = nullptr;
    uint32_t m_libraryGeneration = 0;
};
