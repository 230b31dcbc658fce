/*
 * Flies a render camera with a player's input and, in the debug form, swaps control between that
 * camera and a linked player. Update reads look and move input and hands them to the virtual Move.
 * The debug override polls the linked player's debug commands there first and then falls through
 * to the plain movement. Activate compares the wanted state with m_on and runs the switch hooks
 * before storing it. Those hooks exchange cameras, input contexts and suspension between the two
 * entities, and m_up, taken from the player's camera at switch-on, serves both the turning and the
 * later placement of the player.
 */
#include "engine/player/plr_fly_camera.h"

#include <cstddef>

#include "engine/actor/brand.h"
#include "engine/actor/ia_script_args.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_event_index.h"
#include "engine/ds/ds_param_list.h"
#include "engine/fsm/fsm_event_ids.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/input/gsi_declared_commands.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/m3d/m3d_quat.h"
#include "engine/player/plr_camera.h"
#include "engine/player/plr_input.h"
#include "engine/player/plr_names.h"
#include "engine/ssl/ssl_native_list.h"

namespace {

// Moving while "accel" is held goes this much farther.
constexpr float kAccel = 9.0f;
// A unit of input moves this far.
constexpr float kMoveScale = 10.0f;
constexpr float kFov = 60.0f;

// The commands the cameras read: "accel" of the owner's input context, the
// others of the linked player's debug context.
constexpr const char kAccelCmd[] = "accel";
constexpr const char kFreezeCmd[] = "dbg_freeze";
constexpr const char kActivatePlayerCmd[] = "dbg_activate_player_in_fly_mode";
constexpr const char kSwitchCmd[] = "switch_fly_mode";
constexpr const char* kFlyCommands[] = {kAccelCmd, kFreezeCmd, kActivatePlayerCmd, kSwitchCmd};
// Holds the same strings that Update and Move look up, so a command added there belongs in
// kFlyCommands too.
const gsiCOMMAND_TABLE gFlyCommands(kFlyCommands);

plrCAMERA_BASE* FlyPlayerCamera(iaIACTOR* player)
{
    propCONTAINER* container = player ? player->GetContainer() : nullptr;
    return container ? dynamic_cast<plrCAMERA_BASE*>(propFindPlayerCamera(container)) : nullptr;
}

propFSM* FlyPlayerFsm(iaIACTOR* player)
{
    propCONTAINER* container = player ? player->GetContainer() : nullptr;
    return container ? dynamic_cast<propFSM*>(propFindFsm(container)) : nullptr;
}

// Tests the lowest bit of the suspend mask alone; other bits don't count as suspended here.
bool FlyIsSuspended(const iaIACTOR* actor) { return (actor->GetSuspendMask() & 0x1u) != 0; }

m3dV FlyTurned(const m3dQUAT& q, const m3dV& v)
{
    m3dV out;
    q.Rotate(v, out);
    return out;
}

// "Activate(isAct : bool)" of the script object's entity (actor form) or
// property tree.
template <bool ACTOR_FORM>
void ActivateNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    // GetNative is untyped, so the template form must match what the script object stands for: an
    // actor in one form, a property in the other. RegisterNatives picks the form.
    void* owner = self.GetNative();
    if (!owner || count < 1)
        return;
    propBASE* root = ACTOR_FORM ? static_cast<iaIACTOR*>(owner)->GetContainer() : static_cast<propBASE*>(owner);
    if (auto* fly = dynamic_cast<flyCAMERA*>(propFindFlyCamera(root)))
        fly->Activate(iaArgBool(count, arguments, 0, false));
}

void FillFlyNatives(sslNATIVE_LIST& list)
{
    sslAddNative(list, &ActivateNative<true>, &ActivateNative<false>,
                 offsetof(flyCAMERA_DESC::NATIVE_INDICES, activate), "Activate(isAct : bool)");
}

constinit sslNATIVE_LIST gFlyNatives{&FillFlyNatives};

}   // namespace

const dsCLASS_MASK& flyCAMERA_DESC::GetClassMask() const { return propGetKindMask(propKIND_FLY_CAMERA); }

// Natives are bound even when the base step failed, since that call stands left of the &&. A null
// class has nothing to bind and doesn't count as a failure.
bool flyCAMERA_DESC::BuildClass(bool argument, bool force)
{
    const bool built = propENT_DESC::BuildClass(argument, force);
    const sslCLASS_REF cls = GetClass();
    return (cls.IsNull() || RegisterNatives(cls) != 0) && built;
}

int flyCAMERA_DESC::RegisterNatives(const sslCLASS_REF& cls)
{
    if (m_nativesBound)
        return 1;
    m_nativesBound = true;
    // The actor form of the native casts to iaIACTOR, so it is chosen just when the class is
    // shared with an owner description and this one makes no script object of its own.
    const bool actorForm = GetOwnerDesc() && SharesOwnerClass() && !IsCreateSslObject();
    return sslRegisterNativeList(gFlyNatives, natives, cls, actorForm) != 0 ? 1 : 0;
}

dsCLASS_MASK flyCAMERA_DBG_DESC::s_classMask;
const dsCLASS_MASK& flyCAMERA_DBG_DESC::GetClassMask() const { return s_classMask; }

// --- the plain fly camera -----------------------------------------------------------------

void flyCAMERA::Activate(bool on)
{
    // Both hooks run while m_on still has its old value, and an unchanged state runs neither. A
    // hook that needs the new state can't read it from IsOn.
    if (m_on && !on)
        OnSwitchOff();
    else if (!m_on && on)
        OnSwitchOn();
    m_on = on;
}

void flyCAMERA::Update()
{
    // The input is the one on the camera's own entity. Without it Move isn't called, so the debug
    // form doesn't poll its commands either.
    plrINPUT* input = plrFindInput(GetOwner());
    if (!input)
        return;
    // Must precede GetLookDelta: ReadLook computes the turn from the current commands, and
    // plrINPUT::PostUpdate zeroes it again.
    input->ReadLook();
    const m3dV rotation = input->GetLookDelta();
    m3dV movement = input->GetMoveVector() * gsFRAME_STATE::GetFrameTime();
    static const dsSTRID kAccelCommand(kAccelCmd);
    const gsiCONTEXT::REF context = input->GetContext();
    if (context.Get() && context->IsCmdOn(kAccelCommand))
        movement = movement * kAccel;
    // Called while the camera is off too. The debug form relies on this, because its switch-on
    // command is polled inside Move.
    Move(rotation, movement);
}

m3dCAMERA* flyCAMERA::GetCamera() { return gsGetCamera(0); }

void flyCAMERA::Move(const m3dV& rotation, const m3dV& movement)
{
    m3dCAMERA* camera = m_on ? GetCamera() : nullptr;
    if (!camera)
        return;
    m3dV position, up, forward;
    camera->GetAxes(&position, &up, nullptr, &forward);
    m3dV side = m3dV::Cross(up, forward);
    // The vertical turn about the side axis, then the horizontal one about
    // the fly camera's up.
    m3dQUAT pitch, yaw;
    // The pitch axis is normalised first. If up and forward are parallel their cross product
    // vanishes, and the X axis stands in to avoid a division by zero.
    pitch.SetAxisAngleDeg(rotation.x, side.Length() > 1e-6f ? side * (1.0f / side.Length()) : m3dV{1, 0, 0});
    yaw.SetAxisAngleDeg(rotation.y, m_up);
    // All three axes get the same pitch and then yaw, so they keep their angles to one another.
    // Yaw about m_up, not the camera's own up, keeps the horizon from rolling as the view turns.
    side = FlyTurned(yaw, FlyTurned(pitch, side));
    up = FlyTurned(yaw, FlyTurned(pitch, up));
    forward = FlyTurned(yaw, FlyTurned(pitch, forward));
    // Movement already holds the frame time: full input over a 0.02 s frame gives 0.02 * 10 = 0.2
    // units, or 1.8 with "accel" held.
    const m3dV step = movement * kMoveScale;
    position = position + side * step.x + up * step.y + forward * step.z;
    camera->SetAxes(position, up, -side, forward);
    camera->SetFovDeg(kFov);
}

// --- the debug camera ------------------------------------------------------------------------

m3dCAMERA* flyCAMERA_DBG::GetCamera()
{
    if (plrCAMERA_BASE* camera = FlyPlayerCamera(m_player.Get()))
        return camera->GetRenderCamera();
    return flyCAMERA::GetCamera();
}

void flyCAMERA_DBG::OnSwitchOn()
{
    iaIACTOR* player = m_player.Get();
    if (!player)
        return;
    plrCAMERA_BASE* camera = FlyPlayerCamera(player);
    // Stopped first so the player's camera and this one don't both drive the render camera that
    // GetCamera returns.
    if (camera)
        camera->SetCameraActive(false);
    plrINPUT* own = plrFindInput(GetOwner());
    plrINPUT* theirs = plrFindInput(player);
    const gsiCONTEXT::REF ownContext = own ? own->GetContext() : gsiCONTEXT::REF();
    const gsiCONTEXT::REF playerContext = theirs ? theirs->GetContext() : gsiCONTEXT::REF();
    if (!ownContext.Get() || !playerContext.Get())
        return;
    ownContext->Activate(true);
    playerContext->Activate(false);
    // Yaw then turns about the player's up, and OnSwitchOff builds the placement from the same
    // axis.
    if (camera)
        m_up = camera->GetTargetUp();
    if (!FlyIsSuspended(player))
        player->DoSuspend(true);
}

void flyCAMERA_DBG::OnSwitchOff()
{
    iaIACTOR* player = m_player.Get();
    if (!player)
        return;
    plrCAMERA_BASE* camera = FlyPlayerCamera(player);
    if (camera)
        camera->SetCameraActive(true);
    plrINPUT* own = plrFindInput(GetOwner());
    plrINPUT* theirs = plrFindInput(player);
    if (own && own->GetContext().Get())
        own->GetContext()->Activate(false);
    if (theirs && theirs->GetContext().Get())
        theirs->GetContext()->Activate(true);
    // The player stands where the camera was, facing along its view.
    if (m3dCAMERA* view = GetCamera()) {
        m3dV position, x;
        view->GetAxes(&position, nullptr, &x, nullptr);
        plrPOS_DIR placement;
        placement.position = position;
        // Move stores the negated side as this axis, so the cross product yields the forward
        // flattened onto the up plane. With up (0,1,0) and forward (0,0,1), x is (-1,0,0) and the
        // result is (0,0,1) again.
        placement.direction = m3dV::Cross(m_up, x);
        placement.up = m_up;
        if (propFSM* fsm = FlyPlayerFsm(player)) {
            // Sent before the suspension is lifted below, so the player resumes at the new place.
            fsm->Notify(plrGetNames().setPosDir, &placement);
            // A body that is in no cover any more starts over.
            if (!plrIsInCover(player, fsm))
                fsm->Notify(fsmGetResetEventId(), nullptr);
        }
    }
    // The bit is already clear when "dbg_activate_player_in_fly_mode" had let the player run, and
    // then no second release is made.
    if (FlyIsSuspended(player))
        player->DoSuspend(false);
    m_playerActive = false;
}

bool flyCAMERA_DBG::AdjustSuspendableMask(uint32_t* mask)
{
    *mask &= ~gsMODE_PAUSE;
    return true;
}

void flyCAMERA_DBG::Move(const m3dV& rotation, const m3dV& movement)
{
    iaIACTOR* player = m_player.Get();
    // Gives null for a null player, so this check also covers the uses of player further down.
    plrINPUT* theirs = plrFindInput(player);
    if (!theirs)
        return;
    static const dsSTRID kFreeze(kFreezeCmd);
    static const dsSTRID kActivatePlayer(kActivatePlayerCmd);
    static const dsSTRID kSwitch(kSwitchCmd);
    const gsiCONTEXT::REF debug = theirs->GetDebugContext();
    // Each press flips the freeze; the pause bit follows it.
    if (debug.Get() && debug->IsCmdJustOn(kFreeze)) {
        s_frozen = !s_frozen;
        if (s_frozen)
            gsFRAME_STATE::SetPendingMode(gsMODE_PAUSE);
        else
            gsFRAME_STATE::ClearPendingMode(gsMODE_PAUSE);
    }
    // Flipping the flag suspends or releases the player at once; while it is set, the last line of
    // this method leaves the camera where it stands.
    if (m_on && debug.Get() && debug->IsCmdJustOn(kActivatePlayer)) {
        m_playerActive = !m_playerActive;
        player->DoSuspend(!m_playerActive);
    }
    if (debug.Get() && debug->IsCmdJustOn(kSwitch)) {
        // Handled before the movement below, so a switch-on already moves the camera in this
        // frame. The event fires after Activate, and "isOn" therefore carries the new state.
        Activate(!m_on);
        static const dsEVENT_INDEX kEvent("OnSwitchFlyMode");
        const int32_t event = kEvent.Get();
        dsFIXED_PARAM_LIST<1> params;
        params.Add(dsSTRID("isOn"), dsDATA::FromBool(m_on));
        dsEVENT_MGR::FireEvent(event, &params);
    }
    if (!m_playerActive)
        flyCAMERA::Move(rotation, movement);
}

bool plrIsInCover(iaIACTOR* player, propFSM* body)
{
    plrHO_INFO info;
    if (body) {
        static const dsSTRID kGetHoInfo = fsmJoinEventId("bfsm", "get_ho_info");
        // The body answers by filling info in place; one that ignores the event leaves it as
        // constructed, and the cover system is asked next.
        body->Notify(kGetHoInfo, &info);
    }
    if (info.IsValid())
        return true;
    const hoUSER* user = player ? hoHIDEOUT_SYS::GetCoverUser(player) : nullptr;
    return user && user->IsActive() && user->GetState() != hoUSER_STATE_NONE;
}

flyCAMERA* plrFindPlayerFlyCamera(iaIACTOR* player)
{
    propCONTAINER* container = player ? player->GetContainer() : nullptr;
    if (!container)
        return nullptr;
    // An entity's own fly camera wins over the debug camera linked through its player camera.
    if (auto* own = dynamic_cast<flyCAMERA*>(propFindFlyCamera(container)))
        return own;
    plrCAMERA_BASE* camera = FlyPlayerCamera(player);
    iaIACTOR* debug = camera ? camera->GetDebugCamera() : nullptr;
    propCONTAINER* debugContainer = debug ? debug->GetContainer() : nullptr;
    return debugContainer ? dynamic_cast<flyCAMERA*>(propFindFlyCamera(debugContainer)) : nullptr;
}

bool plrRegisterFlyCameraClasses()
{
    BRAND_KIND* brand = propGetBrand();
    // Without the property registry there is nothing to register into.
    if (!brand)
        return true;
    // A description needs its parent registered, hence the order prop_ent, fly_camera,
    // fly_camera_dbg. False tells the caller that the parent isn't there yet.
    if (!brand->FindDesc("prop_ent"))
        return false;
    if (!brand->FindDesc("fly_camera"))
        RegisterKindClass<flyCAMERA_DESC, flyCAMERA>("fly_camera", "prop_ent", brand,
                                                     propGetKindMask(propKIND_FLY_CAMERA), &propENT_DESC::s_classMask);
    if (brand->FindDesc("fly_camera") && !brand->FindDesc("fly_camera_dbg"))
        RegisterKindClass<flyCAMERA_DBG_DESC, flyCAMERA_DBG>("fly_camera_dbg", "fly_camera", brand,
                                                             flyCAMERA_DBG_DESC::s_classMask,
                                                             &propGetKindMask(propKIND_FLY_CAMERA));
    return brand->FindDesc("fly_camera_dbg") != nullptr;
}
