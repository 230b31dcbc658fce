#include "engine/fx/cam_shake_manager.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/actor/ia_actor.h"
#include "engine/ds/ds_string.h"
#include "engine/input/gsi_context_vibration.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/online/gs_player_list.h"
#include "engine/os/os_crash.h"

namespace {

camSHAKE_PAD_HOOK gPadHook = nullptr;

// The vibration request's name for an owner: a local player's own preset,
// else the one without a digit.
const char* ShakeRecordName(const iaIACTOR* owner)
{
    switch (sysGetLocalPlayerIndex(owner)) {
    case 0: return "SHAKECAMERA0";
    case 1: return "SHAKECAMERA1";
    default: return "SHAKECAMERA";
    }
}

// Identity turned about x, then z, then y (a point turns about x first).
m3dMATR RotationXZY(const m3dV& degrees)
{
    m3dMATR matrix;
    matrix.SetIdentity();
    matrix.RotateXDeg(degrees.x, 2);
    matrix.RotateZDeg(degrees.z, 2);
    matrix.RotateYDeg(degrees.y, 2);
    return matrix;
}

m3dMATR MulShake(const m3dMATR& a, const m3dMATR& b)
{
    m3dMATR out;
    m3dMATR::Mul(a, b, out);
    return out;
}

}   // namespace

camSHAKE_PAD_HOOK camSetShakePadHook(camSHAKE_PAD_HOOK hook)
{
    const camSHAKE_PAD_HOOK previous = gPadHook;
    gPadHook = hook;
    return previous;
}

camSHAKE_MANAGER::camSHAKE_MANAGER()
{
    m_playerShake.SetIdentity();
    m_cameraShake.SetIdentity();
}

void camSHAKE_MANAGER::SetOwner(iaIACTOR* owner) { m_owner.Set(owner); }

iaIACTOR* camSHAKE_MANAGER::GetOwner() const { return m_owner.Get(); }

gsiCONTEXT_VIBRATION* camSHAKE_MANAGER::OwnerPad() const
{
    iaIACTOR* owner = m_owner.Get();
    return owner && gPadHook ? gPadHook(owner) : nullptr;
}

void camSHAKE_MANAGER::Update(float dt, const camSHAKE_TARGET& target, const camSHAKE_LIBRARY& library)
{
    // A library seen before that loaded again since; the first one seen
    // is only remembered.
    if (&library == m_library && library.GetGeneration() != m_libraryGeneration)
        Rebind(library);
    m_library = &library;
    m_libraryGeneration = library.GetGeneration();
    for (int32_t i = 0; i < m_running.Count();) {
        camSHAKE_PRESET& preset = m_running[i];
        preset.Update(dt);
        if (!preset.IsFinished()) {
            ++i;
            continue;
        }
        if (gsiCONTEXT_VIBRATION* pad = preset.GetFFPreset().IsEmpty() ? nullptr : OwnerPad())
            pad->Stop(preset.GetFFPreset());
        m_running.Erase(i);
    }
    m_aimDelta = {0.0f, 0.0f};
    for (camSHAKE_PRESET& preset : m_running) {
        const m3dV2 delta = preset.AimDelta();
        m_aimDelta = {m_aimDelta.u + delta.u, m_aimDelta.v + delta.v};
    }
    if (!target.camera)
        return;
    m3dV player = {0.0f, 0.0f, 0.0f};
    m3dV translation = {0.0f, 0.0f, 0.0f};
    m3dV rotation = {0.0f, 0.0f, 0.0f};
    for (const camSHAKE_PRESET& preset : m_running) {
        player += preset.PlayerRotation();
        m3dV t;
        m3dV r;
        preset.Evaluate(t, r);
        translation += t;
        rotation += r;
    }
    m_playerShake = RotationXZY(player);
    m_cameraShake.SetIdentity();
    if (m_running.Count() > 0) {
        m_cameraShake = RotationXZY(rotation);
        // The plain square root: a clamped length is exact to the float.
        const float length = std::sqrt(translation.LengthSq());
        if (length >= camSHAKE_MAX_TRANSLATION)
            translation = translation * (camSHAKE_MAX_TRANSLATION / length);
        m_cameraShake.Translate(translation.x, translation.y, translation.z, 0);
    }
    if (target.owner)
        SendVibration(target.owner);
}

void camSHAKE_MANAGER::SendVibration(iaIACTOR* owner) const
{
    gsiCONTEXT_VIBRATION* pad = gPadHook ? gPadHook(owner) : nullptr;
    if (!pad)
        return;
    m3dV2 sum = {0.0f, 0.0f};
    for (const camSHAKE_PRESET& preset : m_running) {
        const m3dV2 v = preset.Vibration();
        sum = {sum.u + v.u, sum.v + v.v};
    }
    gsiVIBRATION_REQUEST request;
    request.name = ShakeRecordName(owner);
    request.flags = 5;
    request.lowStrength = std::min(sum.u, 1.0f);
    request.highStrength = std::min(sum.v, 1.0f);
    request.duration = 1000;
    pad->Play(request);
    if (request.highStrength > 1e-6f)
        pad->Start(dsSTRID("PlayerJumpLanding"));
}

void camSHAKE_MANAGER::UpdateForCamera(m3dCAMERA* camera, float dt, const camSHAKE_LIBRARY& library)
{
    camSHAKE_TARGET target;
    target.camera = camera;
    Update(dt, target, library);
}

bool camSHAKE_MANAGER::StartPreset(dsSTRID name, const camSHAKE_LIBRARY& library,
                                   const camSHAKE_TIME_LIMITS& limitsOverride, dsSTRID label, float scale)
{
    const int32_t index = library.Find(name);
    if (index < 0)
        return false;
    const camSHAKE_PRESET_DESC& desc = library[index];
    gsiCONTEXT_VIBRATION* pad = OwnerPad();
    if (pad && !desc.nameFFPreset.IsEmpty())
        pad->Start(desc.nameFFPreset);
    m_running.Push(camSHAKE_PRESET(desc, limitsOverride, label, scale, desc.nameFFPreset));
    if (osDebugOutputOn()) {
        const iaIACTOR* owner = m_owner.Get();
        osDebugPrint(dsStrFormat("camera: shake \"%s\" started, pad %s\n", name.GetStr(),
                                 owner ? ShakeRecordName(owner) : "none")
                         .CStr());
    }
    return true;
}

void camSHAKE_MANAGER::StartSimple(float intensity, const camSHAKE_TIME_LIMITS& limits, bool useCustomVibration,
                                   dsSTRID label)
{
    const camSHAKE_PRESET_DESC desc = camSimplePresetDesc(intensity, limits, useCustomVibration);
    m_running.Push(camSHAKE_PRESET(desc, limits, label, 1.0f, dsSTRID()));
}

void camSHAKE_MANAGER::Release(camSHAKE_PRESET& preset)
{
    preset.Release();
    if (gsiCONTEXT_VIBRATION* pad = preset.GetFFPreset().IsEmpty() ? nullptr : OwnerPad())
        pad->Stop(preset.GetFFPreset());
}

void camSHAKE_MANAGER::Stop(dsSTRID text)
{
    for (camSHAKE_PRESET& preset : m_running)
        if (preset.GetLabel() == text || preset.GetName() == text)
            Release(preset);
}

void camSHAKE_MANAGER::StopAll()
{
    if (gsiCONTEXT_VIBRATION* pad = OwnerPad())
        for (const camSHAKE_PRESET& preset : m_running)
            if (!preset.GetFFPreset().IsEmpty())
                pad->Stop(preset.GetFFPreset());
    m_running.Clear();
    m_modeId = dsSTRID();
}

dsSTRID camSHAKE_MANAGER::ModeShakeLabel(dsSTRID modeId)
{
    return dsSTRID((std::string("cammode_shake_label_") + modeId.GetStr()).c_str());
}

void camSHAKE_MANAGER::SetModeShake(dsSTRID modeId, dsSTRID modePresetId, const camSHAKE_LIBRARY& library,
                                    const camSHAKE_TIME_LIMITS& limitsOverride, float scale)
{
    if (modeId == m_modeId && modePresetId == m_modePresetId)
        return;
    if (!m_modeId.IsEmpty()) {
        const int32_t previous = library.Find(m_modePresetId);
        if (previous < 0 || library[previous].isAutoStop)
            Stop(ModeShakeLabel(m_modeId));
    }
    m_modeId = modeId;
    m_modePresetId = modePresetId;
    if (!modePresetId.IsEmpty())
        StartPreset(modePresetId, library, limitsOverride, ModeShakeLabel(modeId), scale);
}

void camSHAKE_MANAGER::ToggleDebugShake(dsSTRID name, const camSHAKE_LIBRARY& library)
{
    const dsSTRID label("dbgShakeTestLabel");
    bool wasRunning = false;
    for (camSHAKE_PRESET& preset : m_running)
        if (preset.GetLabel() == label) {
            wasRunning = wasRunning || preset.GetName() == name;
            Release(preset);
        }
    if (!wasRunning)
        StartPreset(name, library, camSHAKE_TIME_LIMITS(), label, 1.0f);
}

void camSHAKE_MANAGER::Rebind(const camSHAKE_LIBRARY& library)
{
    for (camSHAKE_PRESET& preset : m_running) {
        const int32_t index = library.Find(preset.GetName());
        if (index < 0)
            Release(preset);
        else
            preset.RebuildComponents(library[index]);
    }
}

void camSHAKE_MANAGER::ApplyPlayerShake(m3dMATR& matrix) const { matrix = MulShake(m_playerShake, matrix); }

void camSHAKE_MANAGER::ApplyCameraShake(m3dMATR& matrix) const { matrix = MulShake(m_cameraShake, matrix); }

void camSHAKE_MANAGER::ApplyToCamera(m3dCAMERA& camera) const
{
    const m3dMATR placed = MulShake(m_cameraShake, MulShake(m_playerShake, camera.GetPlacement()));
    const auto row = [&placed](int i) { return m3dV{placed.m[i][0], placed.m[i][1], placed.m[i][2]}; };
    camera.SetAxes(row(3), row(1), row(0), row(2));
}

void camSHAKE_MANAGER::AddAimDelta(m3dV2& angles) const
{
    angles.u += m_aimDelta.u;
    angles.v += m_aimDelta.v;
}
