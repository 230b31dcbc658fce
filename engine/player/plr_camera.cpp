/*
 * Drives the player camera in two passes a frame around one rig. PreUpdate steps the rig and then
 * the look angles and aim; Update composes rotation, focus and position from the mode's state,
 * scripted tracks and running blends, and writes the result to the render camera. Calls such as
 * StartScriptedView or SetFovScale mostly set flags, targets and start values that the next Update
 * consumes. Shakes are laid over a copy of the rig's matrix, so the rig itself stays unshaken.
 * Init and OnLevelStart must have run before the frames, since they supply the filters, the mode
 * and the first view.
 */
#include "engine/player/plr_camera.h"

#include "engine/actor/ent_create.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_instance_of.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/col/cdt_result.h"
#include "engine/col/cdt_world.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/online/gs_player_list.h"
#include "engine/os/os_log_output.h"
#include "engine/player/plr_cam_body.h"
#include "engine/player/plr_camera_registration.h"
#include "engine/player/plr_fly_camera.h"
#include "engine/player/plr_input.h"
#include "engine/player/plr_names.h"

namespace {

// How near to 1 a blend's progress must come for its flag to be cleared.
constexpr float kBlendDone = 1e-6f;
// A scripted view started or stopped at this speed or less cuts over without a blend.
constexpr float kMinSpeed = 1e-6f;
constexpr float kSplitScreenFov = 1.2f;
// Turns a progress of 0 to 1 into a quarter sine wave, so blends start fast and ease out: a
// progress of 0.5 gives a weight of about 0.707.
constexpr float kHalfPi = 1.5707964f;

// While this is null, the field of view is not widened for a split screen.
plrSPLIT_SCREEN_QUERY gSplitScreenQuery = nullptr;

// The shared default controller of speed 12 and the shared instant roll
// transition: one each for every camera, made on first use.
const camBLEND_PTR& SharedDefaultTransition()
{
    static const camBLEND_PTR transition = camMakeBlend(camBLEND_KIND_PROPORTIONAL, 12.0f);
    return transition;
}
const camBLEND_PTR& SharedInstantTransition()
{
    // Many cameras hold this one object, so changing its speed through one of them would change it
    // for the others.
    static const camBLEND_PTR transition = camMakeBlend(camBLEND_KIND_INSTANT, 0.0f);
    return transition;
}

// Row 3 is the position, row 2 the forward axis, row 1 the up axis and row 0 the side.
m3dV CameraMatrixRow(const m3dMATR& m, int row) { return {m.m[row][0], m.m[row][1], m.m[row][2]}; }

// The rotation of the frame with z = forward and x = side (y = z x x).
m3dQUAT FrameRotation(const m3dV& forward, const m3dV& side)
{
    // Both inputs must be unit length and perpendicular, as y is not normalised here. Forward (0,
    // 0, 1) and side (1, 0, 0) give y = (0, 1, 0).
    const m3dV y = m3dV::Cross(forward, side);
    m3dMATR frame;
    frame.SetAxes({0.0f, 0.0f, 0.0f}, &side, &y, &forward);
    m3dQUAT q;
    q.SetFromRotation(frame);
    q.Normalize();
    return q;
}

// side made perpendicular to the unit forward and normalised; false when
// nothing is left.
bool Perpendicular(m3dV& side, const m3dV& forward)
{
    side = side - forward * m3dV::Dot(side, forward);
    return side.Normalize();
}

// The rotation looking along forward with the side axis up x forward; the
// side (1, 0, 0), then (0, 0, 1), when up and forward run together.
m3dQUAT LookRotation(const m3dV& forward, const m3dV& up, const m3dV* secondUp)
{
    m3dV side = m3dV::Cross(up, forward);
    // The second up is tried when the first runs along forward, and a null one is skipped. The
    // fixed side (1, 0, 0) fails only for a forward along x, and then (0, 0, 1) is perpendicular,
    // so the last result needs no check.
    if (!side.Normalize() && !(secondUp && (side = m3dV::Cross(*secondUp, forward)).Normalize())) {
        side = {1.0f, 0.0f, 0.0f};
        if (!Perpendicular(side, forward)) {
            side = {0.0f, 0.0f, 1.0f};
            Perpendicular(side, forward);
        }
    }
    return FrameRotation(forward, side);
}

// The unit direction from a to b, (1, 0, 0) when they meet.
m3dV DirectionOrX(const m3dV& from, const m3dV& to)
{
    m3dV d = to - from;
    if (!d.Normalize())
        d = {1.0f, 0.0f, 0.0f};
    return d;
}

// Advances a blend's progress toward 1 with its controller.
void AdvanceProgress(const camBLEND_PTR& controller, float& progress, float dt)
{
    // Without a controller the progress stays where it is.
    if (controller)
        controller->BlendScalar(progress, 1.0f, dt);
}

}   // namespace

void plrSetSplitScreenQuery(plrSPLIT_SCREEN_QUERY query) { gSplitScreenQuery = query; }

// --- the user-hiding sweep ---------------------------------------------------------------

void plrCAM_HIDE_SWEEP::Submit(const m3dV& from, const m3dV& to, float radius, objINSTANCE* instance)
{
    // The inputs are copied into the sweep because the cast may run later. The object itself is
    // what gets queued, so it must stay alive until Finish.
    m_from = from;
    m_to = to;
    m_radius = radius;
    m_filter.target = instance;
    m_filter.groupMask = 0xFFFFFFFFu;
    m_filter.typeMask = cdtTYPE_MASK_ALL;
    m_pending = true;
    m_hasResult = false;
    m_executed = false;
    if (cdtWORLD* world = cdtGetWorld()) {
        world->AddDeferred(this, false);
        return;
    }
    // With no collision world there is no queue to finish the sweep, so it is completed here and
    // its result is ready on return.
    Execute();
    Finish();
}

void plrCAM_HIDE_SWEEP::Execute()
{
    cdtSWEEP_RESULT result;
    result.ClearSweep();
    // The far distance stands for "nothing in the way" and remains when there is no target
    // instance or the cast misses.
    m_distance = 2000000.0f;
    if (m_filter.target && cdtWORLD::CastSphere(m_from, m_to, m_radius, &m_filter, &result) && result.IsHit())
        m_distance = result.GetDist();
    m_executed = true;
}

void plrCAM_HIDE_SWEEP::Finish()
{
    // A sweep queued after the frame's jobs ran is finished without them.
    if (!m_executed)
        Execute();
    m_pending = false;
    m_hasResult = true;
}

// Taking the result drops its flag but leaves the distance, so the flag is what tells a new result
// from an old one.
float plrCAM_HIDE_SWEEP::Take()
{
    m_hasResult = false;
    return m_distance;
}

// --- construction --------------------------------------------------------------------

plrCAMERA_BASE::plrCAMERA_BASE()
    : m_fovTransition(SharedInstantTransition()), m_rollTransition(SharedInstantTransition()),
      m_blendTransition(camMakeBlend(camBLEND_KIND_LINEAR, 1.0f)),
      m_fovScalePrototype(camMakeBlend(camBLEND_KIND_PROPORTIONAL, 3.0f)),
      m_upTransition(camMakeBlend(camBLEND_KIND_PROPORTIONAL, 0.0f)),
      m_upPrototype(camMakeBlend(camBLEND_KIND_PROPORTIONAL, 1.0f))
{
    m_blendStartRotation.SetIdentity();
    m_externalLook.SetIdentity();
    m_rig.SetUpTransition(m_upTransition);
    m_mode.name = plrGetNames().modeDefault;
    m_mode.fov.values[0] = 60.0f;
    m_flags = plrCAM_LOOK_ANGLES;
    (void)SharedDefaultTransition();
}

plrCAMERA_BASE::~plrCAMERA_BASE()
{
    // The owner's events are cut off first, while the members that handling them may touch still
    // exist. Term does the same when it has run before.
    UnsubscribeFromOwner();
    dsWEAK_TARGET::Destroy();
    // Objects hidden for this camera would otherwise stay hidden, as the record of them goes away
    // with it.
    ShowHiddenObjects();
    delete m_nearFilter;
    delete m_refineFilter;
}

// Caches the typed description. The reference in m_descSeen keeps the object alive, so the bare
// typed pointer stays valid while it is cached. Clearing m_modeCopied marks the mode's copy as
// stale. The result is null for a description of another class, and the callers here allow for
// that.
const wsCAM_DESC* plrCAMERA_BASE::SeeDesc() const
{
    propDESC* desc = GetDesc();
    m_descSeen = dsREF_PTR<propDESC>(desc);
    m_descTyped = dynamic_cast<const wsCAM_DESC*>(desc);
    m_modeCopied = false;
    return m_descTyped;
}

// --- initialisation and level start ---------------------------------------------------

void plrCAMERA_BASE::CreateFilters()
{
    const wsCAM_DESC* desc = Desc();
    const cdtFILTER_REGISTRY& registry = cdtGetFilterRegistry();
    objINSTANCE* ownInstance = entInstanceOf(GetOwner());
    delete m_refineFilter;
    // The description may name a filter. If it has none, or the registry makes nothing of the
    // name, the default one steps in, so the refine filter exists from here on.
    m_refineFilter = desc ? registry.Create(desc->GetNameRefine()) : nullptr;
    if (!m_refineFilter)
        m_refineFilter = plrCreateRefineFilter();
    // The owner's own instance is left out, or the camera would collide with the body it follows.
    m_refineFilter->ignoredInstance = ownInstance;
    // The rig must get the new pointer before its next query, as the filter it held was deleted
    // above.
    m_rig.SetFilter(m_refineFilter);
    delete m_nearFilter;
    // This filter is optional: unlike the refine filter it has no fallback and may stay null.
    m_nearFilter = desc ? registry.Create(desc->GetNameRefineHideNearObj()) : nullptr;
    if (m_nearFilter)
        m_nearFilter->ignoredInstance = ownInstance;
}

void plrCAMERA_BASE::CreateDebugCamera()
{
    const wsCAM_DESC* desc = Desc();
    if (!desc || desc->GetDbgCameraClass().IsEmpty())
        return;
    objSCENE* scene = objGetScene();
    entENTITY* camera = scene ? entCreateEntity(scene, desc->GetDbgCameraClass().CStr(), "", nullptr, 0) : nullptr;
    if (!camera)
        return;
    if (objINSTANCE* instance = camera->GetInstance())
        instance->SetName("DbgCam");
    LinkDebugCamera(camera);
}

void plrCAMERA_BASE::LinkDebugCamera(iaIACTOR* camera)
{
    // A null camera clears the link and ends here.
    m_debugCamera.Set(camera);
    propCONTAINER* container = camera ? camera->GetContainer() : nullptr;
    if (!container)
        return;
    if (auto* fly = dynamic_cast<flyCAMERA_DBG*>(propFindFlyCamera(container)))
        fly->SetPlayer(GetOwner());
    if (plrINPUT* input = plrFindInput(camera))
        input->BindFlyCameraContext(GetOwner());
}

bool plrCAMERA_BASE::Init()
{
    if (!propENT::Init())
        return false;
    // The owner is followed until AttachCamera picks another entity.
    SetFollowedEntity(GetOwner());
    CreateFilters();
    m_rollTransition = SharedInstantTransition();
    CreateDebugCamera();
    m_viewIndex = GetViewIndex();
    return true;
}

void plrCAMERA_BASE::OnLevelStart()
{
    propENT::OnLevelStart();
    // A camera reads its look from its owner's player input: without one it
    // follows the owner and cannot be turned, which a class should say.
    if (iaIACTOR* owner = GetOwner(); owner && !plrFindInput(owner))
        osErrorOutput("camera: %s has no \"plr_input\": its camera follows it without look input\n",
                      owner->GetName().CStr());
    m_fov = 60.0f;
    m_shakes.StopAll();
    pitch = yaw = roll = targetPitch = targetYaw = targetRoll = 0.0f;
    m_flags = plrCAM_LOOK_ANGLES;
    m_state.Reset();
    // Both names are cleared before SetMode, so it finds no mode name left from an earlier level.
    m_modeName = m_previousModeName = dsSTRID();
    SetMode(plrGetNames().modeDefault);
    if (auto* entity = dynamic_cast<entENTITY*>(GetOwner()))
        if (objINSTANCE* instance = entity->GetInstance()) {
            m3dMATR world;
            instance->GetMatrix(world);
            SetPosDir(CameraMatrixRow(world, 3), CameraMatrixRow(world, 2), CameraMatrixRow(world, 1));
        }
    // Every transition completes in one step of 2,000,000 seconds.
    constexpr float kComplete = 2000000.0f;
    // The steps build on each other: the rig is settled first, AngleRotation then multiplies by
    // the rig's up frame, the look axes follow from that rotation, and PlaceCamera comes last.
    // Another order would start the level with a view made from stale values.
    m_rig.flags |= camRIG_RESET;
    m_rig.Update(kComplete);
    m_rig.rotation = AngleRotation();
    if (m_fovTransition)
        m_fovTransition->BlendScalar(m_fov, m_targetFov, kComplete);
    m_rig.UpdateLookAxes();
    m_rig.PlaceCamera();
    // The index is read again, as the owner's local player index may not have been known at Init.
    m_viewIndex = GetViewIndex();
    m_input = true;
    SubscribeToOwner();
}

void plrCAMERA_BASE::Term()
{
    UnsubscribeFromOwner();
    m_shakes.StopAll();
    propENT::Term();
}

// --- the frame -----------------------------------------------------------------------

void plrCAMERA_BASE::PreUpdate()
{
    if (!m_active)
        return;
    const float dt = gsFRAME_STATE::GetFrameTime();
    // The root motion of the body the camera frames, which the blend kinds
    // with root compensation follow (zero without a body).
    m_rig.SetRootVelocity(plrBodyRootVelocity(m_followed.Get()));
    m_rig.Update(dt);
    // The render camera is written in Update, so at this point it still holds the last frame's
    // view, and the hiding check and the look angles work from that.
    const m3dCAMERA* camera = GetRenderCamera();
    CheckUserHiding(camera);
    UpdateLookAngles(camera);
    // The input switch stops the aim alone; the look angles are updated either way.
    if (m_input)
        UpdateAim();
}

void plrCAMERA_BASE::Update()
{
    if (!m_active)
        return;
    if (m_aimPause > 0.0f)
        m_aimPause -= gsFRAME_STATE::GetFrameTime();
    UpdateView();
}

m3dQUAT plrCAMERA_BASE::AngleRotation() const
{
    // The memo is changed although the method is const; it affects the cost, not the result.
    ANGLE_MEMO& memo = m_angleMemo;
    // The same values (bit for bit) give the same rotation.
    if (memo.valid && camSameBits(memo.pitch, pitch) && camSameBits(memo.yaw, yaw) && camSameBits(memo.roll, roll) &&
        camSameBits(memo.upFrame, m_rig.upFrame))
        return memo.rotation;
    // The pitch mostly stays while the yaw turns: its turn is kept.
    if (!memo.valid || !camSameBits(memo.pitch, pitch))
        memo.pitchTurn.SetRotationXDeg(pitch);
    // When the yaw goes from 10 to 11 degrees at the same pitch, the stored pitch turn is reused
    // and just this product and the next are redone.
    const m3dQUAT angles = camOrientationFromAngles(memo.pitchTurn, yaw, roll);
    m3dQUAT out;
    m3dQUAT::Mul(m_rig.upFrame, angles, out);
    out.Normalize();
    // The pitch is stored after the comparison above, since pitchTurn belongs to memo.pitch and
    // the two must change together.
    memo.pitch = pitch;
    memo.yaw = yaw;
    memo.roll = roll;
    memo.upFrame = m_rig.upFrame;
    memo.rotation = out;
    memo.valid = true;
    return out;
}

// Undoes AngleRotation: there the rotation is the up frame times the angles, so the inverse up
// frame times the rotation gives the angles back. The rig's rotation must be the view wanted when
// this is called.
void plrCAMERA_BASE::AnglesFromView()
{
    m3dQUAT inverse = m_rig.upFrame;
    inverse.Invert();
    m3dQUAT local;
    m3dQUAT::Mul(inverse, m_rig.rotation, local);
    local.Normalize();
    plrCamAngles(local, pitch, yaw, roll);
}

m3dQUAT plrCAMERA_BASE::LookAtRotation() const
{
    // A non-const copy: resolving a path follows its instance.
    gsOBJ_PATH positionTrack = m_positionTrack;
    gsOBJ_PATH lookTrack = m_lookTrack;
    gsOBJ_PATH lookAt = m_lookAt;
    const bool hasPosition = positionTrack.GetKind() != gsOBJ_PATH::KIND_NONE;
    const bool hasLook = lookTrack.GetKind() != gsOBJ_PATH::KIND_NONE;
    m3dMATR matrix;
    // A position track alone also supplies the orientation, from its own matrix.
    if (hasPosition && !hasLook) {
        positionTrack.GetMatrix(matrix);
        m3dQUAT q;
        q.SetFromMatrix(matrix);
        return q;
    }
    m3dV up = GetTargetUp();
    if (!hasPosition && lookAt.GetKind() != gsOBJ_PATH::KIND_NONE) {
        m3dV target;
        lookAt.GetPosition(target);
        // The eye is where the render camera stands; the rig's position serves when there is no
        // such camera.
        m3dV eye = m_rig.position;
        if (const m3dCAMERA* camera = GetRenderCamera())
            camera->GetAxes(&eye, nullptr, nullptr, nullptr);
        return LookRotation(DirectionOrX(eye, target), up, nullptr);
    }
    m3dV from;
    m3dV to;
    positionTrack.GetPosition(from);
    lookTrack.GetPosition(to);
    positionTrack.GetMatrix(matrix);
    // With both tracks the view runs from one to the other and takes its up from the position
    // track. That track's forward is the second up, for a view running along the first.
    const m3dV trackUp = CameraMatrixRow(matrix, 1);
    const m3dV trackForward = CameraMatrixRow(matrix, 2);
    return LookRotation(DirectionOrX(from, to), trackUp, &trackForward);
}

// Builds the rotation in layers, each working on the one before: the kind's own rotation, the
// scripted look that replaces it, the blend from the stored start, and the mix with the look
// angles. Kinds without a rule of their own start from the identity.
m3dQUAT plrCAMERA_BASE::ComposeRotation()
{
    m3dQUAT rotation;
    rotation.SetIdentity();
    if (m_state.kind == wsCAM_KIND_FREE || m_state.kind == wsCAM_KIND_INTEREST) {
        rotation = AngleRotation();
    } else if (m_state.kind == wsCAM_KIND_LOCATOR) {
        rotation.SetFromMatrix(m_state.locatorTransform);
        rotation.Normalize();
    }
    if (m_flags & plrCAM_LOOK_AT)
        rotation = LookAtRotation();
    if (m_flags & plrCAM_ROT_BLEND) {
        rotation = camSlerp(m_blendStartRotation, rotation, m3dSin(m_rotationProgress * kHalfPi));
        rotation.Normalize();
        // The flag is cleared after the slerp, so the last blended frame has a weight of
        // practically 1 and the switch to the plain rotation does not show.
        if (m3dAbs(1.0f - m_rotationProgress) < kBlendDone)
            m_flags &= ~plrCAM_ROT_BLEND;
    }
    // A negative factor means no mix. 0 keeps the composed rotation, 1 gives the look angles and
    // 0.25 goes a quarter of the way toward them.
    if (m_state.blendFactor >= 0.0f) {
        rotation = camSlerp(rotation, AngleRotation(), m_state.blendFactor);
        rotation.Normalize();
    }
    return rotation;
}

void plrCAMERA_BASE::ComposeFocus()
{
    const uint8_t state = m_state.flags;
    m3dV focus = m_rig.focus;
    // The first match wins: the interest point if the mode asks for it and the state has one, then
    // the locator, then the interest kind's own point, and last the followed entity.
    if ((m_mode.flags & wsCAM_MODE_EXTROOT_ITRC_MATR) && (state & wsCAM_STATE_INTEREST)) {
        focus = CameraMatrixRow(m_state.interestTransform, 3);
    } else if ((state & wsCAM_STATE_LOCATOR_ROOT) && (state & wsCAM_STATE_LOCATOR)) {
        focus = CameraMatrixRow(m_state.locatorTransform, 3);
    } else if (m_state.kind == wsCAM_KIND_INTEREST && !(m_mode.flags & wsCAM_MODE_USE_INST_POS)) {
        focus = CameraMatrixRow(m_state.interestTransform, 3);
    } else {
        // A followed entity that is gone, or has no instance, leaves the
        // last focus.
        entENTITY* entity = FollowedAsEntity();
        if (objINSTANCE* instance = entity ? entity->GetInstance() : nullptr)
            instance->GetPos(focus);
    }
    m_rig.focus = focus;
}

m3dV plrCAMERA_BASE::ComposePosition()
{
    // UpdateView has just stored the rig's own camera point here, so a camera with no locator,
    // track or blend keeps it.
    m3dV position = m_rig.position;
    if (m_state.kind == wsCAM_KIND_LOCATOR)
        position = CameraMatrixRow(m_state.locatorTransform, 3);
    if (m_flags & plrCAM_POS_TRACK)
        m_positionTrack.GetPosition(position);
    if (m_flags & plrCAM_POS_BLEND) {
        position = camLerpPoint(m_blendStartPosition, position, m3dSin(m_positionProgress * kHalfPi));
        if (m3dAbs(1.0f - m_positionProgress) < kBlendDone)
            m_flags &= ~plrCAM_POS_BLEND;
    }
    // Uses the same factor as ComposeRotation, so position and rotation move together toward the
    // free view.
    if (m_state.blendFactor >= 0.0f)
        position = camLerpPoint(position, m_rig.position, m_state.blendFactor);
    return position;
}

void plrCAMERA_BASE::UpdateView()
{
    const float dt = gsFRAME_STATE::GetFrameTime();
    // The progress moves before anything is composed, so a blend started since the last frame
    // already shows its first step.
    AdvanceProgress(m_positionBlend, m_positionProgress, dt);
    AdvanceProgress(m_rotationBlend, m_rotationProgress, dt);
    m_rig.rotation = ComposeRotation();
    ComposeFocus();
    if (m_fovTransition)
        m_fovTransition->BlendScalar(m_fov, m_targetFov, dt);
    // The look frame of this frame's rotation, the camera point on it, then
    // the collision query for the next frame.
    m_rig.UpdateLookAxes();
    m3dV pivot;
    // Writes the rig's own point into the position that ComposePosition then reads, so these two
    // lines must keep their order.
    m_rig.GetPoints(&m_rig.position, &pivot, nullptr);
    m_rig.position = ComposePosition();
    m_rig.RequestCollision(pivot);
    m_shakes.SetOwner(GetOwner());
    // Taken over on each frame, so a controller set by SetFovScale takes effect at the next
    // update.
    m_fovScaleTransition = m_fovScalePrototype;
    m_fovScaleTransition->BlendScalar(m_fovScale, m_targetFovScale, dt);
    m3dCAMERA* camera = GetRenderCamera();
    // The shakes in this matrix are as the last m_shakes.Update left them; the update below comes
    // after the camera is written and is handed that camera.
    UpdateRenderCamera(camera);
    camSHAKE_TARGET target;
    target.camera = camera;
    target.owner = GetOwner();
    m_shakes.Update(dt, target, GetShakeLibrary());
    // Stored last, so during a frame a difference between the two kinds shows that the kind has
    // changed.
    m_state.previousKind = m_state.kind;
}

void plrCAMERA_BASE::UpdateRenderCamera(m3dCAMERA* camera)
{
    if (!camera)
        return;
    m3dMATR matrix;
    m_rig.BuildMatrix(matrix);
    // The shakes go onto the local matrix. Put into the rig, they would feed the next frame's view
    // and add up.
    m_shakes.ApplyPlayerShake(matrix);
    m_shakes.ApplyCameraShake(matrix);
    // The render camera's side axis points opposite to the rig's, hence the negated row 0.
    camera->SetAxes(CameraMatrixRow(matrix, 3), CameraMatrixRow(matrix, 1), -CameraMatrixRow(matrix, 0),
                    CameraMatrixRow(matrix, 2));
    // A field of view of 60 at scale 1 becomes 72 on a split screen.
    float fov = m_fovScale * m_fov;
    if (gSplitScreenQuery && gSplitScreenQuery())
        fov *= kSplitScreenFov;
    // The window is rebuilt only when the field of view changes.
    if (camera->GetFovDeg() != fov)
        camera->SetFovDeg(fov);
}

// --- what other code calls -----------------------------------------------------------

const camSHAKE_LIBRARY& plrCAMERA_BASE::GetShakeLibrary() const
{
    // An empty library that outlives the call, so a reference can be returned without a
    // description.
    static const camSHAKE_LIBRARY gNoShakes;
    const wsCAM_DESC* desc = Desc();
    return desc ? desc->GetShakes() : gNoShakes;
}

int32_t plrCAMERA_BASE::GetViewIndex() const { return sysGetLocalPlayerIndex(GetOwner()); }

m3dCAMERA* plrCAMERA_BASE::GetRenderCamera() const
{
    // A cached index below 0 is looked up afresh, and if that is negative too, camera 0 is used.
    const int32_t index = m_viewIndex >= 0 ? m_viewIndex : GetViewIndex();
    return gsGetCamera(index >= 0 ? index : 0);
}

// Gives the matrix that UpdateRenderCamera would use at this moment, without touching the render
// camera.
void plrCAMERA_BASE::GetViewMatrix(m3dMATR& out) const
{
    m_rig.BuildMatrix(out);
    m_shakes.ApplyPlayerShake(out);
    m_shakes.ApplyCameraShake(out);
}

void plrCAMERA_BASE::SetFovScale(float scale, float speed)
{
    m_targetFovScale = scale;
    // A negative speed jumps at once, and the old controller then finds scale and target equal.
    // Otherwise a new controller replaces the old one.
    if (speed < 0.0f)
        m_fovScale = scale;
    else
        m_fovScalePrototype = camMakeBlend(camBLEND_KIND_PROPORTIONAL, speed);
}

bool plrCAMERA_BASE::AttachCamera(const char* instanceName)
{
    objSCENE* scene = objGetScene();
    objINSTANCE* instance = scene && instanceName ? scene->FindInstance(instanceName) : nullptr;
    entENTITY* entity = instance ? instance->GetEntity() : nullptr;
    // A null name, an unknown instance or one without an entity leaves the followed entity as it
    // was.
    if (!entity)
        return false;
    SetFollowedEntity(entity);
    return true;
}

void plrCAMERA_BASE::SetFollowedEntity(iaIACTOR* entity)
{
    m_followed.Set(entity);
    // The two must be set together; the typed one is null for an actor that is no entENTITY.
    m_followedEntity = dynamic_cast<entENTITY*>(entity);
}

void plrCAMERA_BASE::StartBlend(bool position, bool rotation, float speed)
{
    // The position and rotation blends share this camera's own controller, so a new blend also
    // changes the speed of one still running.
    m_blendTransition->SetSpeed(speed, camMAX_SPEED);
    if (position) {
        m_positionBlend = m_blendTransition;
        // The start is the rig's last composed view, so a blend begun in the middle of another
        // goes on from where the camera is, without a jump.
        m_blendStartPosition = m_rig.position;
        m_positionProgress = 0.0f;
        m_flags |= plrCAM_POS_BLEND;
    }
    if (rotation) {
        m_rotationBlend = m_blendTransition;
        m_blendStartRotation = m_rig.rotation;
        m_rotationProgress = 0.0f;
        m_flags |= plrCAM_ROT_BLEND;
    }
}

void plrCAMERA_BASE::StartScriptedView(const gsOBJ_PATH& positionTrack, const gsOBJ_PATH& lookTrack, float speed)
{
    m_savedPitch = pitch;
    m_savedYaw = yaw;
    m_savedRoll = roll;
    // The copies are needed because resolving a path changes it. The probe's value is not used,
    // just whether the path resolves.
    gsOBJ_PATH position = positionTrack;
    gsOBJ_PATH look = lookTrack;
    m3dV probe;
    const bool positionValid = position.GetKind() != gsOBJ_PATH::KIND_NONE && position.GetPosition(probe);
    const bool lookValid = look.GetKind() != gsOBJ_PATH::KIND_NONE && look.GetPosition(probe);
    if (positionValid) {
        m_positionTrack = positionTrack;
        m_lookTrack = lookTrack;
        m_flags |= plrCAM_LOOK_AT | plrCAM_POS_TRACK;
    } else if (lookValid) {
        // With the look track alone the camera keeps its own position and merely turns toward the
        // target.
        m_lookAt = lookTrack;
        m_flags |= plrCAM_LOOK_AT;
    } else {
        // When neither path resolves, the view stays as it is and no blend starts.
        return;
    }
    if (speed > kMinSpeed)
        StartBlend(true, true, speed);
}

void plrCAMERA_BASE::StopScriptedView(float speed, bool keepAngles)
{
    // Read before the flags are cleared at the end, because it decides whether the rotation blends
    // back.
    const bool hadTrack = (m_flags & plrCAM_POS_TRACK) != 0;
    m_positionTrack.Reset();
    m_lookTrack.Reset();
    m_lookAt.Reset();
    if (hadTrack && speed > kMinSpeed)
        StartBlend(false, true, speed);
    if (!keepAngles) {
        // The angles come from the last scripted view, so the free camera goes on looking the same
        // way, but level. With keepAngles the earlier angles stand and the view returns to them.
        AnglesFromView();
        roll = 0.0f;
        targetPitch = pitch;
        targetYaw = yaw;
        targetRoll = roll;
    }
    if (speed > kMinSpeed)
        StartBlend(true, false, speed);
    // Clearing these flags hands the view back to the mode's kind at the next update; the blend
    // flags set above are left alone.
    m_flags &= ~(plrCAM_LOOK_AT | plrCAM_POS_TRACK);
}

void plrCAMERA_BASE::SetExternalLookTransform(const m3dMATR& transform, float delay)
{
    m_externalLook = transform;
    const wsCAM_DESC* desc = Desc();
    // A negative delay asks for the description's value, or 1 without a description. A delay of 0
    // is taken as given.
    m_externalDelay = delay < 0.0f ? (desc ? desc->GetTimeBeforeBlend0gJumpCam() : 1.0f) : delay;
}
