/*
 * Links a player's body to its camera in both directions. Attach finds the camera, lends it the
 * use processor's live flag sets and subscribes to its state request, which AnswerStateInfo then
 * fills from the body and the stored overrides. In the main pass Update refreshes the context
 * flags, runs the operators, lets the camera select its mode and reports the view direction to the
 * user interface. The camera holds raw pointers to the controller and to the flag sets, so Detach
 * has to take them back.
 */
#include "engine/player/plr_camera_controller.h"

#include <cmath>

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_instance_of.h"
#include "engine/actor/prop_find.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_param_list.h"
#include "engine/fsm/fsm_names.h"
#include "engine/fsm/use_processor.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/obj/obj_instance.h"
#include "engine/online/gs_player_list.h"
#include "engine/player/plr_camera.h"
#include "engine/player/plr_names.h"
#include "engine/ps/ps_section.h"
#include "engine/wpn/wpn_list.h"

dsCLASS_MASK plrCTRL_CAMERA_DESC::s_classMask;

namespace {

m3dV Row(const m3dMATR& m, int i) { return {m.m[i][0], m.m[i][1], m.m[i][2]}; }
void SetRow(m3dMATR& m, int i, const m3dV& v)
{
    m.m[i][0] = v.x;
    m.m[i][1] = v.y;
    m.m[i][2] = v.z;
}

// The frame turned round its up axis: forward and side negated.
void TurnRound(m3dMATR& m)
{
    // Negating two axes is a half turn about the third, so the frame keeps its handedness. Row 3,
    // the position, is left alone.
    SetRow(m, 0, Row(m, 0) * -1.0f);
    SetRow(m, 2, Row(m, 2) * -1.0f);
}

// The owner's body: its instance, the rest through the installed body link
// (none: no animation, no interest, no jump segment).
class OWNER_BODY : public plrCAM_BODY {
public:
    explicit OWNER_BODY(plrCTRL_CAMERA& controller) : m_controller(controller) {}
    bool GetWorldMatrix(m3dMATR& out) override
    {
        // Needs only the owner's instance, so the world matrix is available even without an
        // installed body link.
        objINSTANCE* instance = entInstanceOf(m_controller.GetActor());
        if (!instance)
            return false;
        instance->GetMatrix(out);
        return true;
    }
    bool GetAnimation(plrCAM_ANIMATION& out) override
    {
        // The link is fetched anew on each call and not stored, so installing or replacing it
        // takes effect at once. Without a link or an actor the answer is false.
        plrCAM_BODY_LINK* link = plrGetCamBodyLink();
        return link && m_controller.GetActor() && link->GetAnimation(m_controller.GetActor(), out);
    }
    bool GetLocator(float time, m3dMATR& out) override
    {
        plrCAM_BODY_LINK* link = plrGetCamBodyLink();
        return link && m_controller.GetActor() && link->GetLocator(m_controller.GetActor(), time, out);
    }
    bool GetInterest(m3dMATR& out, bool& turned) override
    {
        plrCAM_BODY_LINK* link = plrGetCamBodyLink();
        return link && m_controller.GetActor() && link->GetInterest(m_controller.GetActor(), out, turned);
    }
    bool GetJumpFrame(m3dV& position, m3dV& forward, m3dV& up) override
    {
        plrCAM_BODY_LINK* link = plrGetCamBodyLink();
        return link && m_controller.GetActor() && link->GetJumpFrame(m_controller.GetActor(), position, forward, up);
    }

private:
    plrCTRL_CAMERA& m_controller;
};

// Cast to ctrlBASE before the pointer becomes void, because whoever turns it back can only do so
// correctly to the exact type it was made from.
void* CreateController() { return static_cast<ctrlBASE*>(new plrCTRL_CAMERA()); }

}   // namespace

// --- the description -----------------------------------------------------------------

void plrCTRL_CAMERA_DESC::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlPLAIN_DESC::DeclareFields(section, context);
    const psSECTION assist = section.GetSectionDef("aim_assist");
    if (assist.IsNull())
        return;
    // Each key below is read with the member's current value as its default, so a missing key
    // changes nothing: without "aimingTime" the 0.5 set in the class stays.
    aimAssist.Read(assist);
    aimingTime = assist.GetFloatDef("aimingTime", aimingTime);
    aimingSpeed = assist.GetFloatDef("aimingSpeed", aimingSpeed);
    aimAssistSkipInputPower = assist.GetFloatDef("aimAssistSkipInputPower", aimAssistSkipInputPower);
    aimAssistCooldown = assist.GetFloatDef("aimAssistCooldown", aimAssistCooldown);
}

const dsCLASS_MASK& plrCTRL_CAMERA_DESC::GetClassMask() const { return s_classMask; }

// --- the controller ------------------------------------------------------------------

plrCTRL_CAMERA::plrCTRL_CAMERA() = default;

plrCTRL_CAMERA::~plrCTRL_CAMERA()
{
    // The camera keeps this object's address for its callback, so it must be unsubscribed even
    // when Detach was not called.
    if (plrCAMERA_BASE* camera = m_camera.Get())
        camera->UnsubscribeStateInfo(this);
    // Only the body made by Body() is owned; one given through SetBody is left to its owner.
    delete m_ownBody;
}

plrCAMERA_BASE* plrCTRL_CAMERA::GetCamera() const { return m_camera.Get(); }

bool plrCTRL_CAMERA::Attach(ctrlCONTEXT* parent)
{
    ctrlPLAIN::Attach(parent);
    auto* entity = dynamic_cast<entENTITY*>(GetActor());
    propBASE* root = entity ? entity->GetContainer() : nullptr;
    auto* camera = root ? dynamic_cast<plrCAMERA_BASE*>(propFindPlayerCamera(root)) : nullptr;
    // Also done when the same camera is found again, so that attaching twice does not leave two
    // subscriptions.
    if (plrCAMERA_BASE* old = m_camera.Get())
        old->UnsubscribeStateInfo(this);
    m_camera.Set(camera);
    // Written even when no camera was found, which clears a value left by an earlier attach.
    GetContext().SetValue(plrGetNames().cameraItem, camera);
    if (!camera)
        return true;
    camera->GetStateInfo().requestedMode = dsSTRID("default");
    if (auto* processor = dynamic_cast<usePROCESSOR*>(propFindUseProcessor(root))) {
        // These are pointers to the processor's own sets, not copies: the camera sees each change
        // at once, and the sets must outlive the pointers.
        camera->SetStateFlags(&processor->GetReportedFlags());
        camera->SetControllerFlags(&processor->GetContext().GetEffectiveFlags());
        m_useFlags = &processor->GetContext().GetEffectiveFlags();
    }
    camera->SubscribeStateInfo(&plrCTRL_CAMERA::OnStateInfo, this);
    return true;
}

void plrCTRL_CAMERA::Detach()
{
    // The camera is released before the weak reference to it is dropped, and the base detaches
    // last because the context is still written to just before.
    if (plrCAMERA_BASE* camera = m_camera.Get()) {
        camera->UnsubscribeStateInfo(this);
        camera->SetStateFlags(nullptr);
        camera->SetControllerFlags(nullptr);
    }
    m_camera.Set(nullptr);
    m_useFlags = nullptr;
    GetContext().SetValue(plrGetNames().cameraItem, nullptr);
    ctrlPLAIN::Detach();
}

void plrCTRL_CAMERA::SetModeOverride(dsSTRID name, bool force)
{
    // Only stored here; it takes effect the next time the camera asks for its state.
    m_modeOverride = name;
    m_forceMode = force;
}

void plrCTRL_CAMERA::SetShakeOverride(dsSTRID name, bool force)
{
    m_shakeOverride = name;
    m_forceShake = force;
}

bool plrCTRL_CAMERA::HasFlag(const fsmNAME_ID& flag) const
{
    return GetContext().GetEffectiveFlags().Test(flag.GetIndex());
}

plrCAM_BODY& plrCTRL_CAMERA::Body()
{
    // A body set from outside wins. The owner's adapter is made on first need and then kept until
    // the destructor.
    if (m_body)
        return *m_body;
    if (!m_ownBody)
        m_ownBody = new OWNER_BODY(*this);
    return *m_ownBody;
}

void plrCTRL_CAMERA::OnStateInfo(void* self, wsCAM_STATE_INFO& info)
{
    static_cast<plrCTRL_CAMERA*>(self)->AnswerStateInfo(info);
}

void plrCTRL_CAMERA::AnswerStateInfo(wsCAM_STATE_INFO& info)
{
    plrCAM_BODY& body = Body();
    plrCAM_ANIMATION anim;
    const bool hasAnim = body.GetAnimation(anim);

    // The presets, or the overrides.
    const bool validMode = hasAnim && anim.cameraPreset.IsValid() && !anim.cameraPreset.IsEmpty();
    // With preset "a" and override "b" the answer is "a", or "b" when forced. When the animation
    // names no preset the override is used, even if it is empty.
    info.requestedMode = validMode && !m_forceMode ? anim.cameraPreset : m_modeOverride;
    const bool validShake = hasAnim && anim.shakePreset.IsValid() && !anim.shakePreset.IsEmpty();
    info.animShake = validShake && !m_forceShake ? anim.shakePreset : m_shakeOverride;

    // The aim point is the controller's; the state info never claims it
    // (the camera aims by the aim distance).
    info.aimPoint = m_aimPoint;
    // The info record lives on between requests. The blend bits carry over because the blend runs
    // across frames; the bits outside this mask are cleared and must be earned again below.
    info.flags &= wsCAM_STATE_ANIM_BLEND | wsCAM_STATE_CAM_BLEND | 0x80;
    m3dMATR world;
    // On failure the transform of the previous request stays in place.
    if (body.GetWorldMatrix(world))
        info.bodyTransform = world;

    // The interest.
    bool turned = false;
    m3dMATR interest;
    if (body.GetInterest(interest, turned)) {
        static const fsmNAME_ID kHideout("hideout");
        plrCAMERA_BASE* camera = GetCamera();
        // One half turn is made even when both conditions hold; two would cancel out.
        if (turned || (camera && camera->HasStateFlag(kHideout)))
            TurnRound(interest);
        info.interestTransform = interest;
        info.flags |= wsCAM_STATE_INTEREST;
    }

    // The zero-gravity jump.
    static const fsmNAME_ID kJump("wln_jump");
    static const fsmNAME_ID kJumpLeave("wln_jump_leave");
    // Comes after the interest on purpose: a usable jump frame replaces the interest transform set
    // above.
    if (HasFlag(kJump) || HasFlag(kJumpLeave)) {
        m3dV position, forward, up;
        if (body.GetJumpFrame(position, forward, up)) {
            forward = forward * -1.0f;
            // If either vector has no length the frame is not built, and the earlier interest
            // stays. The jump itself is flagged below in any case.
            if (forward.Normalize() && up.Normalize()) {
                info.interestTransform.SetIdentity();
                info.interestTransform.SetLookDir(position, forward, up);
                info.flags |= wsCAM_STATE_INTEREST;
            }
        }
        info.flags |= wsCAM_STATE_ZERO_G_JUMP;
    }

    // The animation's camera locator, and its blend.
    info.flags &= ~wsCAM_STATE_LOCATOR_ROOT;
    if (!hasAnim || !anim.useCameraLoc) {
        // A negative factor stands for no blend; real factors run from 0 to 1.
        info.blendFactor = -1.0f;
        return;
    }
    if (anim.locatorAsRoot)
        info.flags |= wsCAM_STATE_LOCATOR_ROOT;
    // A cut up to one time unit ahead: the camera cuts to where the
    // animation will be.
    float at = anim.time;
    for (int32_t i = 0; i < anim.cutCount && i < plrCAM_ANIMATION::MAX_CUTS; ++i) {
        const float t = anim.cutTimes[i];
        // For a cut at 10 the times above 9 and up to 10 read the locator at 10: 9.2 gives 10,
        // while 9.0 and 10.1 keep their own time. The first matching cut wins.
        if (anim.time > t - 1.0f && anim.time <= t) {
            at = t;
            break;
        }
    }
    m3dMATR locator;
    if (body.GetLocator(at, locator))
        info.locatorTransform = locator;
    info.flags |= wsCAM_STATE_LOCATOR;

    // While the marker is active each request moves the start to the current time, so the factor
    // stays at 0 until the marker ends, provided the animation has time left.
    if (anim.camBlendActive) {
        info.camBlendAnim = anim.id;
        info.camBlendTime = anim.time;
        info.flags |= wsCAM_STATE_CAM_BLEND;
    }
    // The stored id ties the blend to its animation; another one ends it. With a start at 2 and an
    // end at 6, time 3 gives (3 - 2) / (6 - 2) = 0.25. An empty span counts as finished, factor 1.
    if (info.camBlendAnim != 0 && info.camBlendAnim == anim.id) {
        const float span = anim.endTime - info.camBlendTime;
        float factor = span > 0.0f ? (anim.time - info.camBlendTime) / span : 1.0f;
        factor = factor < 0.0f ? 0.0f : (factor > 1.0f ? 1.0f : factor);
        info.blendFactor = factor;
        info.flags |= wsCAM_STATE_ANIM_BLEND;
    } else {
        info.blendFactor = -1.0f;
        info.flags &= ~wsCAM_STATE_ANIM_BLEND;
    }
}

void plrCTRL_CAMERA::RaiseHideUser()
{
    static const fsmNAME_ID kHideUser("hide_user");
    plrCAMERA_BASE* camera = GetCamera();
    // Clears the flag as well as setting it, so it cannot outlast the camera's report, and a
    // missing camera clears it too.
    if (camera && (camera->GetFlags() & plrCAM_USER_CLOSE))
        GetContext().GetEffectiveFlags().Set(kHideUser.GetIndex());
    else
        GetContext().GetEffectiveFlags().Clear(kHideUser.GetIndex());
}

void plrCTRL_CAMERA::RequestAimPoint()
{
    // Set before the weapon is looked up, so a frame without a weapon still counts as valid, with
    // the previous point.
    m_aimPointValid = true;
    wpnLIST* list = wpnFindList(GetActor());
    propFSM* weapon = list ? list->GetCurrentWeapon() : nullptr;
    if (!weapon)
        return;
    wpnTARGET_REQUEST request;
    // The weapon fills the request during this call, which is why the hit can be read on the next
    // line.
    weapon->Notify(wpnTargetRequestId(), &request);
    m_aimPoint = *request.hit.GetPoint();
}

void plrCTRL_CAMERA::SeeDesc()
{
    // Identity of the description decides whether the casts are repeated. With no description both
    // sides are null, and so are the two cast forms.
    if (m_desc.Get() == m_descSeen.Get())
        return;
    m_descSeen = m_desc;
    m_plainDesc = dynamic_cast<ctrlPLAIN_DESC*>(m_desc.Get());
    m_cameraDesc = dynamic_cast<const plrCTRL_CAMERA_DESC*>(m_desc.Get());
}

ctrlPLAIN_DESC* plrCTRL_CAMERA::PlainDesc()
{
    SeeDesc();
    return m_plainDesc;
}

const plrCTRL_CAMERA_DESC* plrCTRL_CAMERA::CameraDesc()
{
    SeeDesc();
    return m_cameraDesc;
}

void plrCTRL_CAMERA::RunOperators()
{
    if (ctrlPLAIN_DESC* desc = PlainDesc())
        desc->GetRoot()->Process(GetContext());
}

void plrCTRL_CAMERA::Process()
{
    // Other passes run just the operators. Running the whole update there would count the timers
    // down more than once a frame.
    if (GetContext().GetPass() & ctrlPASS_MAIN)
        Update();
    else
        RunOperators();
}

void plrCTRL_CAMERA::Update()
{
    const float dt = gsFRAME_STATE::GetFrameTime();
    static const fsmNAME_ID kAimAssistedMode("set_aim_assisted_mode");
    // The aim point and the "hide_user" flag are refreshed before the operators run, so operators
    // that read them see this frame's values. The mode selection follows, so it sees what the
    // operators changed.
    if (HasFlag(kAimAssistedMode))
        RequestAimPoint();
    RaiseHideUser();
    RunOperators();
    if (plrCAMERA_BASE* camera = GetCamera()) {
        camera->SelectMode();
        SendDirection();
    }
    UpdateAimAssist(dt);
    // Both count down every frame, assisting or not.
    m_aimAssistLeft -= dt;
    m_aimCooldown -= dt;
    // Cleared last: the point counts as valid only inside the update that requested it.
    m_aimPointValid = false;
}

void plrCTRL_CAMERA::SendDirection()
{
    // Only these screens show the direction: without them nothing is
    // measured.
    static const fsmNAME_ID kObjectives("objective_screen_active");
    static const fsmNAME_ID kAllyBleeding("ally_bleeding");
    static const fsmNAME_ID kScopedZoom("scoped_zoom");
    if (!HasFlag(kObjectives) && !HasFlag(kAllyBleeding) && !HasFlag(kScopedZoom))
        return;
    plrCAMERA_BASE* camera = GetCamera();
    m3dCAMERA* view = camera ? camera->GetRenderCamera() : nullptr;
    if (!view)
        return;
    const int32_t playerId = sysGetLocalPlayerIndex(GetActor());
    objINSTANCE* instance = entInstanceOf(GetActor());
    m3dV up = {0.0f, 1.0f, 0.0f};
    if (instance) {
        m3dMATR m;
        instance->GetMatrix(m);
        // The owner's own up axis is used, so the angle stays meaningful when the player stands on
        // a wall or ceiling.
        up = Row(m, 1);
    }
    up.NormalizeOrUp();
    m3dV side = m3dV::Cross(up, {0.0f, 0.0f, 1.0f});
    // For unit vectors the squared length is the squared sine of the angle between them. Below
    // 0.25 up lies within 30 degrees of the z axis, where the cross product gets unreliable, so y
    // serves instead. Up (0, 1, 0) gives side (1, 0, 0) without the fallback.
    if (m3dV::Dot(side, side) < 0.25f)
        side = m3dV::Cross(up, {0.0f, 1.0f, 0.0f});
    side.Normalize();
    m3dV forward;
    view->GetAxes(nullptr, nullptr, nullptr, &forward);
    const float direction = m3dV::SignedAngleAroundAxisDeg(forward, side, up);
    // Compared with the last value sent, not the last one measured, so a slow drift adds up until
    // it is large enough to send.
    if (std::fabs(m_lastDirection - direction) < DIRECTION_STEP)
        return;
    if (!dsEVENT_MGR::IsCreated())
        return;
    // The event is registered once and its id kept. A negative id means there is none yet; since
    // the last direction is not updated on that return, the next frame tries again.
    if (m_directionEvent < 0)
        m_directionEvent = dsEVENT_MGR::RegisterEventByText("uiSetCameraDirection");
    if (m_directionEvent < 0)
        return;
    dsFIXED_PARAM_LIST<2> params;
    params.Add(dsSTRID("direction"), dsDATA::FromFloat(direction));
    params.Add(dsSTRID("player_id"), dsDATA(playerId));
    dsEVENT_MGR::FireEvent(m_directionEvent, &params);
    m_lastDirection = direction;
}

// --- registration ----------------------------------------------------------------------

bool plrRegisterCameraController()
{
    BRAND_KIND* controllers = ctrlGetControllerBrand();
    // A missing registry counts as success with nothing to do, whereas a missing parent kind is a
    // failure, because the new kind is derived from it.
    if (!controllers)
        return true;
    if (!controllers->FindDesc("ctrl_plain"))
        return false;
    // A kind registered earlier is kept, so a repeated call is harmless.
    if (!controllers->FindDesc("ctrl_plr_camera"))
        BrandRegisterKindClass(controllers, "ctrl_plr_camera", "ctrl_plain", &BrandCreateDesc<plrCTRL_CAMERA_DESC>,
                               &BrandCopyDesc<plrCTRL_CAMERA_DESC>, &CreateController, plrCTRL_CAMERA_DESC::s_classMask,
                               &ctrlGetPlainMask());
    // Success is judged by looking the kind up again, which covers a fresh registration and an
    // earlier one alike.
    return controllers->FindDesc("ctrl_plr_camera") != nullptr;
}
