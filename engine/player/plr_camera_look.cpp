// The player camera's look angles: the look input, the automatic pitch
// return and yaw correction, the pull back into the soft limits and the
// integration.
#include <algorithm>
#include <cmath>

#include "engine/appstate/gs_frame_state.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/player/plr_camera.h"
#include "engine/player/plr_input.h"
#include "engine/player/plr_names.h"

namespace {

// An axis's input this strong ends its automatic movement.
constexpr float kStrongInput = 0.5f;
constexpr float kPullSpeed = 3.0f;
constexpr float kCorrectionSpeed = 5.0f;
constexpr float kCorrectionHold = 0.5f;
constexpr float kPitchReturnSpeed = 3.0f;
constexpr float kLimitOff = 1e-6f;
// A limit that is off, pulled or overridden bounds at this.
constexpr float kOpenBound = 180.0f;

// The shared transition of the automatic movements: parameters only, its
// speed set before each step.
camBLEND& AutoTransition()
{
    static const camBLEND_PTR transition = camMakeBlend(camBLEND_KIND_PROPORTIONAL, kPullSpeed);
    return *transition;
}

// value stepped toward target at speed, minus value.
float AutoStep(float value, float target, float speed, float dt)
{
    camBLEND& transition = AutoTransition();
    transition.SetSpeed(speed, camMAX_SPEED);
    float copy = value;
    transition.BlendScalar(copy, target, dt);
    return copy - value;
}

// Into [-180, 180).
float Wrap(float a)
{
    if (a < 0.0f)
        a += 360.0f;
    // Within [0, 360) the whole turns are 0 (a / 360 stays below 1).
    if (a < 0.0f || a >= 360.0f)
        a -= 360.0f * std::trunc(a / 360.0f);
    return a >= 180.0f ? a - 360.0f : a;
}

// The pull into [-lowLimit, highLimit] (each on above 0): its sign (0 for
// none) and the step.
struct PULL {
    float sign = 0.0f;
    float step = 0.0f;
};
PULL Pull(float angle, float highLimit, float lowLimit, float dt)
{
    PULL pull;
    float target = 0.0f;
    if (highLimit > kLimitOff && angle > highLimit) {
        target = highLimit;
        pull.sign = -1.0f;
    } else if (lowLimit > kLimitOff && angle < -lowLimit) {
        target = -lowLimit;
        pull.sign = 1.0f;
    } else {
        return pull;
    }
    pull.step = AutoStep(angle, target, kPullSpeed, dt);
    return pull;
}

// The input on an axis with a pull: back toward the range at least the
// pull, else only the pull.
float PulledInput(const PULL& pull, float input)
{
    if (pull.sign * input > 0.0f)
        return pull.sign * std::max(std::fabs(pull.step), std::fabs(input));
    return pull.step;
}

// Beyond this |forward.y| the view counts as straight up or down.
constexpr float kPole = 0.99999f;

}   // namespace

m3dQUAT camOrientationFromAngles(float pitch, float yaw, float roll)
{
    m3dQUAT q;
    q.SetEulerDeg(pitch, yaw, roll, 1);
    return q;
}

m3dQUAT camOrientationFromAngles(const m3dQUAT& pitchTurn, float yaw, float roll)
{
    m3dQUAT q;
    q.SetEulerDeg(pitchTurn, yaw, roll, 1);
    return q;
}

void plrCamAngles(const m3dQUAT& rotation, float& pitch, float& yaw, float& roll)
{
    // forward = (sin y cos p, -sin p, cos y cos p); side.y = sin r cos p and
    // up.y = cos r cos p.
    m3dV forward;
    m3dV side;
    m3dV up;
    rotation.Rotate({0.0f, 0.0f, 1.0f}, forward);
    rotation.Rotate({1.0f, 0.0f, 0.0f}, side);
    rotation.Rotate({0.0f, 1.0f, 0.0f}, up);
    pitch = std::asin(std::clamp(-forward.y, -1.0f, 1.0f)) * m3dRAD_TO_DEG;
    if (std::fabs(forward.y) > kPole) {
        // Roll 0: side = (cos y, 0, -sin y).
        yaw = std::atan2(-side.z, side.x) * m3dRAD_TO_DEG;
        roll = 0.0f;
        return;
    }
    yaw = std::atan2(forward.x, forward.z) * m3dRAD_TO_DEG;
    roll = std::atan2(side.y, up.y) * m3dRAD_TO_DEG;
}

m3dV plrCAMERA_BASE::ReadLookInput()
{
    plrINPUT* input = plrFindInput(GetOwner());
    if (!input)
        return {0.0f, 0.0f, 0.0f};
    // An uncontrolled player turns the camera only where the controller
    // allows it.
    const plrNAMES& names = plrGetNames();
    if (!HasControllerFlag(names.uncontrolled) || HasControllerFlag(names.enableCamMove))
        input->ReadLook();
    return input->GetLookDelta();
}

void plrCAMERA_BASE::RequestLookCorrection(float amount)
{
    targetYaw = yaw + amount;
    m_autoYawSpeed = kCorrectionSpeed;
    m_yawHold = kCorrectionHold;
    m_flags |= plrCAM_YAW_CORRECTION;
}

void plrCAMERA_BASE::ResetPitch()
{
    targetPitch = 0.0f;
    m_autoPitchSpeed = kPitchReturnSpeed;
    m_flags |= plrCAM_PITCH_RETURN;
}

void plrCAMERA_BASE::UpdateLookAngles(const m3dCAMERA* camera)
{
    const float dt = gsFRAME_STATE::GetFrameTime();
    // The input's vertical turn looks down when positive, as the pitch
    // does: it adds to the pitch as it is.
    m3dV input = ReadLookInput();
    if (std::fabs(input.x) > kStrongInput)
        m_flags &= ~plrCAM_PITCH_RETURN;
    if (std::fabs(input.y) > kStrongInput && m_yawHold < 1e-6f)
        m_flags &= ~plrCAM_YAW_CORRECTION;
    if (const wsCAM_DESC* desc = Desc()) {
        const float fov = camera ? camera->GetFovDeg() : m_fov;
        if (const m3dSPL_LINEAR1D* curve = desc->GetFovToSensHor())
            input.y *= curve->Evaluate(fov);
        if (const m3dSPL_LINEAR1D* curve = desc->GetFovToSensVert())
            input.x *= curve->Evaluate(fov);
    }
    // The shake's aim channels turn the look as input does.
    m3dV2 aim = {input.x, input.y};
    m_shakes.AddAimDelta(aim);
    input.x = aim.u;
    input.y = aim.v;
    input.y += m_pendingYaw;
    m_pendingYaw = 0.0f;
    if (m_rollTransition)
        m_rollTransition->BlendScalar(roll, targetRoll, dt);

    PULL pitchPull;
    PULL yawPull;
    if (m_flags & (plrCAM_PITCH_RETURN | plrCAM_YAW_CORRECTION)) {
        if (m_flags & plrCAM_PITCH_RETURN)
            input.x = AutoStep(pitch, targetPitch, m_autoPitchSpeed, dt);
        if (m_flags & plrCAM_YAW_CORRECTION)
            input.y = AutoStep(yaw, targetYaw, m_autoYawSpeed, dt);
    } else {
        pitchPull = Pull(pitch, m_pitchUpLimit, m_pitchDownLimit, dt);
        yawPull = Pull(yaw, m_yawLimit, m_yawLimit, dt);
        if (pitchPull.sign != 0.0f)
            input.x = PulledInput(pitchPull, input.x);
        if (yawPull.sign != 0.0f)
            input.y = PulledInput(yawPull, input.y);
    }

    if (m_flags & plrCAM_LOOK_ANGLES) {
        if (m_flags & plrCAM_YAW_CORRECTION)
            yaw = yaw + input.y;
        else if (m_yawLimit > kLimitOff && yawPull.sign == 0.0f)
            yaw = std::clamp(yaw + input.y, -m_yawLimit, m_yawLimit);
        else
            yaw = Wrap(yaw + input.y);
        if (m_pitchUpLimit < kLimitOff && m_pitchDownLimit < kLimitOff) {
            pitch = Wrap(pitch + input.x);
        } else {
            const bool returning = (m_flags & plrCAM_PITCH_RETURN) != 0;
            const bool upOpen = m_pitchUpLimit <= kLimitOff || pitchPull.sign < 0.0f || returning;
            const bool downOpen = m_pitchDownLimit <= kLimitOff || pitchPull.sign > 0.0f || returning;
            float upper = upOpen ? kOpenBound : m_pitchUpLimit;
            float lower = downOpen ? -kOpenBound : -m_pitchDownLimit;
            if (lower > upper)
                std::swap(lower, upper);
            pitch = std::clamp(pitch + input.x, lower, upper);
        }
    }
    m_yawHold -= dt;
}
