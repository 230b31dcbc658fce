// The player camera's modes: setting a mode by name and the per-frame
// selection of the mode and its kind.
#include <string>

#include "engine/actor/ia_actor.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/ds/ds_string.h"
#include "engine/os/os_crash.h"
#include "engine/player/plr_camera.h"
#include "engine/player/plr_names.h"

namespace {

// The blends on entering and leaving the modes of kinds 1 and 2.
constexpr float kEnterBlendSpeed = 0.5f;
constexpr float kFinishingMoveBlendSpeed = 2.0f;
constexpr float kLeaveLocatorBlendSpeed = 1.2f;
// The up frame's turn to an interest transform.
constexpr float kInterestTurnSpeed = 2.0f;

// Whether a reference names an object that still resolves.
bool Resolves(const gsOBJ_PATH& path)
{
    gsOBJ_PATH copy = path;
    m3dV at;
    return copy.GetKind() != gsOBJ_PATH::KIND_NONE && copy.GetPosition(at);
}

}   // namespace

void plrCAMERA_BASE::SetMode(dsSTRID name)
{
    const wsCAM_DESC* desc = Desc();
    const wsCAM_MODE* mode = desc ? desc->FindMode(name) : nullptr;
    if (!mode && desc)
        mode = desc->FindMode(plrGetNames().modeDefault);
    // The mode of the same name in the same description is the one copied
    // last frame.
    if (mode && !(m_modeCopied && name == m_modeName))
        m_mode = *mode;
    m_modeCopied = mode != nullptr;
    const m3dV* offsets = m_mode.interest.values;
    const float* distances = m_mode.dist.values;
    m_rig.SetTargets(camPITCH_VECTOR{offsets[0], offsets[1], offsets[2]}.Get(pitch),
                     camPITCH_FLOAT{distances[0], distances[1], distances[2]}.Get(pitch), m_mode.base.values[0]);
    if (name == m_modeName)
        return;
    m_previousModeName = m_modeName;
    m_modeName = name;
    // A switch is rare (a few a minute at most): worth a diagnostic line,
    // naming the mode used when the one asked for is unknown.
    if (const iaIACTOR* owner = GetOwner()) {
        const std::string asked = name.IsValid() ? name.GetStr() : "";
        const std::string used = m_mode.name.IsValid() ? m_mode.name.GetStr() : "";
        const std::string fallback = asked == used ? std::string() : " (unknown: \"" + used + "\" used)";
        osDebugPrint(
            dsStrFormat("camera: %s enters mode \"%s\"%s\n", owner->GetName().CStr(), asked.c_str(), fallback.c_str())
                .CStr());
    }
    m_rig.SetBlends(m_mode.base.For(m_previousModeName), m_mode.interest.For(m_previousModeName),
                    m_mode.dist.For(m_previousModeName));
    m_yawLimit = m_mode.maxHorAngle;
    m_pitchUpLimit = m_mode.maxVertAngleUp;
    m_pitchDownLimit = m_mode.maxVertAngleDown;
    m_targetFov = m_mode.fov.values[0];
    m_fovTransition = m_mode.fov.For(m_previousModeName);
}

void plrCAMERA_BASE::SubscribeStateInfo(STATE_INFO_HANDLER handler, void* context)
{
    if (!handler)
        return;
    for (const STATE_INFO_SUBSCRIBER& s : m_stateInfoHandlers)
        if (s.context == context)
            return;
    m_stateInfoHandlers.Push(STATE_INFO_SUBSCRIBER{handler, context});
}

void plrCAMERA_BASE::UnsubscribeStateInfo(void* context)
{
    for (int32_t i = m_stateInfoHandlers.Count() - 1; i >= 0; --i)
        if (m_stateInfoHandlers[i].context == context)
            m_stateInfoHandlers.Erase(i);
}

void plrCAMERA_BASE::UpdateAnimationShake()
{
    const dsSTRID wanted = m_state.animShake;
    if (wanted == m_lastAnimShake)
        return;
    const camSHAKE_LIBRARY& library = GetShakeLibrary();
    const auto label = [](dsSTRID name) { return dsSTRID((std::string("shake_by_anim_") + name.GetStr()).c_str()); };
    if (m_lastAnimShake.IsValid() && !m_lastAnimShake.IsEmpty()) {
        const int32_t last = library.Find(m_lastAnimShake);
        if (last < 0 || library[last].isAutoStop)
            m_shakes.Stop(label(m_lastAnimShake));
    }
    if (wanted.IsValid() && !wanted.IsEmpty())
        m_shakes.StartPreset(wanted, library, camSHAKE_TIME_LIMITS(), label(wanted), 1.0f);
    m_lastAnimShake = wanted;
}

void plrCAMERA_BASE::SelectMode()
{
    const plrNAMES& names = plrGetNames();
    const float dt = gsFRAME_STATE::GetFrameTime();
    // The state request: a handler that unsubscribes while it runs is not
    // skipped past the end.
    for (int32_t i = 0; i < m_stateInfoHandlers.Count(); ++i)
        m_stateInfoHandlers[i].handler(m_stateInfoHandlers[i].context, m_state);
    SetMode(m_externalMode.IsValid() && !m_externalMode.IsEmpty() ? m_externalMode : m_state.requestedMode);

    const uint8_t state = m_state.flags;
    int32_t kind = wsCAM_KIND_FREE;
    if (m_mode.statusPreset == names.presetAnimCamloc) {
        kind = (state & wsCAM_STATE_LOCATOR) ? wsCAM_KIND_LOCATOR : wsCAM_KIND_FREE;
    } else if (m_mode.statusPreset == names.presetNormalItrc) {
        kind = (state & wsCAM_STATE_INTEREST) ? wsCAM_KIND_INTEREST : wsCAM_KIND_FREE;
    } else if (m_mode.statusPreset == names.presetAuto) {
        if ((state & wsCAM_STATE_LOCATOR) && !(state & wsCAM_STATE_LOCATOR_ROOT))
            kind = wsCAM_KIND_LOCATOR;
        else if (state & wsCAM_STATE_INTEREST)
            kind = wsCAM_KIND_INTEREST;
    }
    if (state & wsCAM_STATE_ZERO_G_JUMP) {
        // The turn to the external look transform starts once, in the frame
        // in which the delay runs out.
        if (m_externalDelay >= 0.0f && m_externalDelay - dt < 0.0f) {
            const wsCAM_DESC* desc = Desc();
            TurnWorldTo(m_externalLook, desc ? desc->GetSpeedBlend0gJumpCam() : 1.0f);
        }
        m_externalDelay -= dt;
        kind = wsCAM_KIND_FREE;
    }
    m_state.kind = kind;

    if (kind != m_state.previousKind) {
        if (kind == wsCAM_KIND_INTEREST) {
            if (m_mode.flags & wsCAM_MODE_DROP_VIEW_ANGLES) {
                pitch = yaw = roll = targetPitch = targetYaw = targetRoll = 0.0f;
                m_rig.rotation = AngleRotation();
                StartBlend(true, true, kEnterBlendSpeed);
            }
            TurnWorldTo(m_state.interestTransform, kInterestTurnSpeed);
        } else if (kind == wsCAM_KIND_LOCATOR) {
            static const fsmNAME_ID kFinishingMove("smart_obj_finishing_move");
            const bool finishing = m_stateFlags && m_stateFlags->Test(kFinishingMove.GetIndex());
            StartBlend(true, true, finishing ? kFinishingMoveBlendSpeed : kEnterBlendSpeed);
        }
        if (m_state.previousKind == wsCAM_KIND_LOCATOR && !(state & wsCAM_STATE_ANIM_BLEND)) {
            AnglesFromView();
            roll = 0.0f;
            targetPitch = pitch;
            targetYaw = yaw;
            targetRoll = roll;
            StartBlend(true, true, kLeaveLocatorBlendSpeed);
        }
    }
    if (kind != wsCAM_KIND_LOCATOR && !(m_flags & plrCAM_LOOK_AT))
        m_flags |= plrCAM_LOOK_ANGLES;
    else
        m_flags &= ~plrCAM_LOOK_ANGLES;
    if (kind == wsCAM_KIND_LOCATOR && (state & wsCAM_STATE_CAM_BLEND)) {
        AnglesFromView();
        pitch = roll = 0.0f;
        targetPitch = pitch;
        targetYaw = yaw;
        targetRoll = roll;
    }
    UpdateUpFrame();
    m_shakes.SetModeShake(m_mode.name, m_mode.shakeName, GetShakeLibrary(), m_mode.shakeTimes, m_mode.shakeScale);
    UpdateAnimationShake();
    // A scripted view whose objects are gone ends. A position track without
    // a look track (it looks along the track's own matrix) has no look
    // object to lose.
    const bool lookAt = (m_flags & plrCAM_LOOK_AT) != 0;
    const bool track = (m_flags & plrCAM_POS_TRACK) != 0;
    const bool lookLost = m_lookTrack.GetKind() != gsOBJ_PATH::KIND_NONE && !Resolves(m_lookTrack);
    if ((lookAt && track && (!Resolves(m_positionTrack) || lookLost)) || (lookAt && !track && !Resolves(m_lookAt)))
        StopScriptedView(-1.0f, false);
}
