// The player camera's script-driven views: looking along a view or at a
// point, the world turn, and the script functions of the scripted camera
// ("StartCamera", "SetLookAt", "SetWorldByObj") over object paths.
#include <cmath>

#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_find.h"
#include "engine/fsm/use_processor.h"
#include "engine/player/plr_camera.h"
#include "engine/player/plr_names.h"

namespace {

constexpr float kScriptLookSpeed = 1.0f;
constexpr float kScriptAimPause = 3.0f;

// The shared transitions of the look-along step and of the world turn, one
// each for every camera, made on first use; each use sets their speed.
const camBLEND_PTR& ScriptLookAlongTransition()
{
    static const camBLEND_PTR transition = camMakeBlend(camBLEND_KIND_PROPORTIONAL, 1.0f);
    return transition;
}
const camBLEND_PTR& ScriptWorldTurnTransition()
{
    static const camBLEND_PTR transition = camMakeBlend(camBLEND_KIND_PROPORTIONAL, 2.0f);
    return transition;
}

// Into [-180, 180).
float ScriptWrapDegrees(float a)
{
    a = std::fmod(a, 360.0f);
    if (a < -180.0f)
        a += 360.0f;
    else if (a >= 180.0f)
        a -= 360.0f;
    return a;
}

// The rotation seen from the frame: inverse(frame) x rotation.
m3dQUAT ScriptInFrame(const m3dQUAT& frame, const m3dQUAT& rotation)
{
    m3dQUAT inverse = frame;
    inverse.Invert();
    m3dQUAT local;
    m3dQUAT::Mul(inverse, rotation, local);
    local.Normalize();
    return local;
}

// The rotation of a matrix, its axes' scale divided out.
m3dQUAT ScriptRotationOf(const m3dMATR& m)
{
    m3dQUAT q;
    q.SetFromMatrix(m);
    q.Normalize();
    return q;
}

}   // namespace

void plrCAMERA_BASE::LookAlong(const m3dMATR& view, float speed)
{
    const camBLEND_PTR& transition = ScriptLookAlongTransition();
    const m3dQUAT wanted = ScriptRotationOf(view);
    // The change of pitch and yaw from the current view to the wanted one,
    // both read in the current up frame with the look angles' own Euler
    // order.
    float fromPitch = 0.0f;
    float fromYaw = 0.0f;
    float fromRoll = 0.0f;
    float toPitch = 0.0f;
    float toYaw = 0.0f;
    float toRoll = 0.0f;
    plrCamAngles(ScriptInFrame(m_rig.upFrame, m_rig.rotation), fromPitch, fromYaw, fromRoll);
    plrCamAngles(ScriptInFrame(m_rig.upFrame, wanted), toPitch, toYaw, toRoll);
    targetPitch = pitch + (toPitch - fromPitch);
    targetYaw = yaw + ScriptWrapDegrees(toYaw - fromYaw);
    targetRoll = 0.0f;
    m_rollTransition = transition;
    if (speed < 0.0f) {
        pitch = targetPitch;
        yaw = targetYaw;
        roll = targetRoll;
        m_rig.rotation = m_rig.targetRotation = wanted;
    } else {
        // The angles move to their targets only by the automatic movements;
        // started here, the player's own strong input still ends them.
        m_autoPitchSpeed = speed;
        m_autoYawSpeed = speed;
        m_yawHold = 0.0f;
        m_flags |= plrCAM_PITCH_RETURN | plrCAM_YAW_CORRECTION;
        // A cut leaves the shared transition's speed alone: a negative one
        // would turn another camera's roll away from its target.
        transition->SetSpeed(speed, camMAX_SPEED);
    }
}

void plrCAMERA_BASE::LookAtPoint(const m3dV& point, float speed)
{
    const m3dV eye = m_rig.position;
    const m3dV up = GetTargetUp();
    m3dV forward = point - eye;
    if (!forward.Normalize())
        return;
    m3dV viewUp = m3dV::Cross(m3dV::Cross(forward, up), forward);
    m3dMATR view;
    if (viewUp.Normalize()) {
        const m3dV side = m3dV::Cross(viewUp, forward);
        view.SetAxes(eye, &side, &viewUp, &forward);
    } else {
        // Straight up or down the up frame: no up is left to turn the view
        // about, so the yaw stays and only the pitch turns (pitch is
        // positive looking down).
        const float straight = m3dV::Dot(forward, up) > 0.0f ? -90.0f : 90.0f;
        m3dQUAT rotation;
        m3dQUAT::Mul(m_rig.upFrame, camOrientationFromAngles(straight, yaw, 0.0f), rotation);
        rotation.Normalize();
        rotation.ToMatrix(view);
    }
    LookAlong(view, speed);
}

void plrCAMERA_BASE::TurnWorldTo(const m3dMATR& transform, float speed)
{
    // The rig's rotation is the view in the world: the angles are read from
    // it in the new frame, so the view keeps its direction.
    m_rig.upFrame = m_rig.targetUpFrame = ScriptRotationOf(transform);
    AnglesFromView();
    targetPitch = pitch;
    targetYaw = yaw;
    targetRoll = 0.0f;
    const camBLEND_PTR& transition = ScriptWorldTurnTransition();
    if (speed < 0.0f) {
        roll = targetRoll;
    } else {
        transition->SetSpeed(speed, camMAX_SPEED);
        m_rollTransition = transition;
    }
    m_rig.flags |= camRIG_RESET;
    // The rotation from the new angles, stored as current and previous so
    // no blend runs from the old frame.
    m_rig.rotation = m_rig.targetRotation = AngleRotation();
    m_rig.UpdateLookAxes();
}

void plrCAMERA_BASE::StartCamera(const char* positionText, const char* lookText, float speed)
{
    const bool noPosition = !positionText || !*positionText;
    const bool noLook = !lookText || !*lookText;
    if (noPosition && !noLook) {
        if (m_lookAt.SetByPath(lookText))
            StartScriptedView(gsOBJ_PATH(), m_lookAt, speed);
        return;
    }
    if (!noPosition && !m_positionTrack.SetByPath(positionText))
        return;
    if (!noLook && !m_lookTrack.SetByPath(lookText))
        return;
    // Copies: StartScriptedView assigns the tracks it is given.
    const gsOBJ_PATH position = m_positionTrack;
    const gsOBJ_PATH look = m_lookTrack;
    StartScriptedView(position, look, speed);
}

void plrCAMERA_BASE::SetLookAt(const char* pointText)
{
    gsOBJ_PATH path;
    m3dV point;
    if (pointText && path.SetByPath(pointText) && path.GetPosition(point))
        LookAtPoint(point, kScriptLookSpeed);
}

bool plrCAMERA_BASE::SetWorldByObj(const char* objectText, float speed)
{
    auto* entity = dynamic_cast<entENTITY*>(GetOwner());
    propBASE* root = entity ? entity->GetContainer() : nullptr;
    if (auto* processor = root ? dynamic_cast<usePROCESSOR*>(propFindUseProcessor(root)) : nullptr)
        if (!processor->GetContext().GetEffectiveFlags().Test(plrGetNames().zeroGravity.GetIndex()))
            return false;
    gsOBJ_PATH path;
    m3dMATR matrix;
    if (!objectText || !path.SetByPath(objectText) || !path.GetMatrix(matrix))
        return false;
    TurnWorldTo(matrix, speed);
    if (speed > 0.0f)
        m_aimPause = kScriptAimPause;
    return true;
}
