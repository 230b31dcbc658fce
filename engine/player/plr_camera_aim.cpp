// The player camera's aim link: the aim record "aiming__set" the camera
// sends its owner's state machine each frame, the aim distance (the
// weapon's answer to "weapon__request_cam_corr"), and what the owner's
// machine tells the camera (its placement, the yaw of a ride).
#include <algorithm>
#include <cmath>

#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_instance_of.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/obj/obj_instance.h"
#include "engine/physactor/cdt_char.h"
#include "engine/player/plr_aim_event.h"
#include "engine/player/plr_camera.h"
#include "engine/player/plr_cursor.h"
#include "engine/player/plr_input.h"
#include "engine/player/plr_names.h"
#include "engine/wpn/wpn_list.h"

namespace {

constexpr float kZeroGravityAimDistance = 50000.0f;
constexpr float kUnarmedAimDistance = 20.0f;
// Used by SendAimAlongView: the aim point lies this far along the look direction and
// kAlongViewHeight up the owner's own up axis, counted from the owner's origin.
constexpr float kAlongViewDistance = 100.0f;
constexpr float kAlongViewHeight = 1.8f;

// Rows as this file uses them: 0 side, 1 up, 2 forward, 3 position.
m3dV AimRow(const m3dMATR& m, int row) { return {m.m[row][0], m.m[row][1], m.m[row][2]}; }

propFSM* FsmOf(iaIACTOR* owner)
{
    propCONTAINER* container = owner ? owner->GetContainer() : nullptr;
    return container ? dynamic_cast<propFSM*>(propFindFsm(container)) : nullptr;
}

// t in [0, 1] from `from` to `to`.
float Mix(float from, float to, float t) { return from + (to - from) * std::clamp(t, 0.0f, 1.0f); }

}   // namespace

bool plrCAMERA_BASE::HasStateFlag(const fsmNAME_ID& flag) const
{
    // Without a flag set every flag reads as clear. The camera controller supplies both sets when
    // it attaches and takes them away when it detaches.
    return m_stateFlags && m_stateFlags->Test(flag.GetIndex());
}

bool plrCAMERA_BASE::HasControllerFlag(const fsmNAME_ID& flag) const
{
    return m_controllerFlags && m_controllerFlags->Test(flag.GetIndex());
}

// --- the aim record ---------------------------------------------------------------------------

void plrCAMERA_BASE::UpdateAim()
{
    // In locator mode no record goes out, so the last aim point stays as it was.
    if (m_state.kind == wsCAM_KIND_LOCATOR)
        return;
    // Without a machine to hear it no view is worked out.
    propFSM* fsm = FsmOf(GetOwner());
    if (!fsm)
        return;
    const m3dCAMERA* camera = GetRenderCamera();
    m3dMATR view;
    // With a look-at target the angles do not describe the view, so the whole frame is taken from
    // the render camera. Otherwise the rotation comes from the angles and only the position from
    // the render camera, or from the rig when there is none.
    if ((m_flags & plrCAM_LOOK_AT) && camera) {
        m3dV position;
        m3dV up;
        m3dV x;
        m3dV forward;
        camera->GetAxes(&position, &up, &x, &forward);
        // The x axis GetAxes returns points opposite to the side axis this matrix is built with.
        const m3dV side = -x;
        view.SetAxes(position, &side, &up, &forward);
    } else {
        AngleRotation().ToMatrix(view);
        m3dV position = m_rig.position;
        if (camera)
            camera->GetAxes(&position, nullptr, nullptr, nullptr);
        view.m[3][0] = position.x;
        view.m[3][1] = position.y;
        view.m[3][2] = position.z;
    }
    if (m_disaimed)
        SendAimAlongView(*fsm, view);
    else
        SendAimAtTarget(*fsm, view);
}

void plrCAMERA_BASE::SendAim(propFSM& fsm, aimEVENT_PARAM& record)
{
    // Stored before the notification, so a handler that asks the camera for its last aim point
    // already gets the new one.
    SetLastAimPoint(record.aimPoint);
    fsm.Notify(plrGetNames().aimingSet, &record);
}

void plrCAMERA_BASE::SendAimAtTarget(propFSM& fsm, const m3dMATR& view)
{
    aimEVENT_PARAM record({0.0f, 0.0f, 0.0f});
    // A point supplied by the camera state is used as it is; distance, height and the no-action
    // mark matter only when the point has to be worked out.
    if (m_state.flags & wsCAM_STATE_AIM_POINT) {
        record.aimPoint = m_state.aimPoint;
    } else {
        float distance = 0.0f;
        float height = 0.0f;
        GetAimDistance(distance, height);
        record.flag1 = m_noAction ? 1 : 0;
        // Starts at the rig's pivot, not at the camera. With the pivot at (0, 1.5, 0), forward (0,
        // 0, 1), distance 20 and height 0 the point is (0, 1.5, 20).
        record.aimPoint = m_rig.GetPivotPoint() + AimRow(view, 2) * distance + AimRow(view, 1) * height;
    }
    record.aimMatrix = view;
    // Works on the record's copy after the aim point is set, so the shake alters the matrix sent
    // but not the point.
    m_shakes.ApplyPlayerShake(record.aimMatrix);
    SendAim(fsm, record);
}

void plrCAMERA_BASE::SendAimAlongView(propFSM& fsm, const m3dMATR& /*view*/)
{
    m3dV look;
    if (!GetLookDirection(look))
        return;
    m3dV direction;
    // The look direction is relative to the rig's up frame; this brings it into world space. A
    // zero look cannot be normalised, and then nothing is sent.
    m_rig.upFrame.Rotate(look, direction);
    if (!direction.Normalize())
        return;
    objINSTANCE* instance = entInstanceOf(GetOwner());
    if (!instance)
        return;
    m3dMATR world;
    instance->GetMatrix(world);
    aimEVENT_PARAM record(AimRow(world, 3) + direction * kAlongViewDistance + AimRow(world, 1) * kAlongViewHeight);
    record.flag2 = 1;
    SendAim(fsm, record);
}

void plrCAMERA_BASE::GetAimDistance(float& distance, float& height) const
{
    distance = BASE_AIM_DISTANCE;
    height = 0.0f;
}

bool plrCAMERA_BASE::GetLookDirection(m3dV& out) const
{
    const plrINPUT* input = plrFindInput(GetOwner());
    if (!input)
        return false;
    out = input->GetLookDirection();
    return true;
}

// --- what the owner's machine tells -----------------------------------------------------------

void plrCAMERA_BASE::SubscribeToOwner()
{
    propFSM* fsm = FsmOf(GetOwner());
    // Makes repeated calls cheap and prevents double subscriptions. When the owner's machine has
    // changed, the old one is dropped before the new one is joined; with no machine the camera
    // ends up subscribed to none.
    if (fsm == m_ownerFsm.Get())
        return;
    UnsubscribeFromOwner();
    if (!fsm)
        return;
    fsm->Subscribe(plrGetNames().setPosDir, &plrCAMERA_BASE::OnSetPosDir, this);
    fsm->Subscribe(cdtRideProcessedId(), &plrCAMERA_BASE::OnRideProcessed, this);
    fsm->Subscribe(plrGetNames().dmgApplied, &plrCAMERA_BASE::OnDamageApplied, this);
    m_ownerFsm.Set(fsm);
}

void plrCAMERA_BASE::UnsubscribeFromOwner()
{
    if (propFSM* fsm = m_ownerFsm.Get())
        fsm->Unsubscribe(this);
    m_ownerFsm.Set(nullptr);
}

void plrCAMERA_BASE::OnSetPosDir(void* self, void* data)
{
    // The self pointer is the one given to Subscribe. The cast relies on the sender passing a
    // plrPOS_DIR under this name; null data is ignored.
    if (const auto* placement = static_cast<const plrPOS_DIR*>(data))
        static_cast<plrCAMERA_BASE*>(self)->SetPosDir(placement->position, placement->direction, placement->up);
}

void plrCAMERA_BASE::OnDamageApplied(void* self, void* data)
{
    if (const auto* damage = static_cast<const plrDMG_APPLIED*>(data))
        static_cast<plrCAMERA_BASE*>(self)->StartDamageShake(damage->amount, damage->type);
}

void plrCAMERA_BASE::OnRideProcessed(void* self, void* data)
{
    const auto* ride = static_cast<const cdtRIDE_PROCESSED*>(data);
    if (!ride || !ride->riding)
        return;
    // The ride's turn about the camera's up axis (the twist of its
    // rotation) turns the view with the support.
    auto* camera = static_cast<plrCAMERA_BASE*>(self);
    m3dV up;
    camera->m_rig.upFrame.Rotate({0.0f, 1.0f, 0.0f}, up);
    const m3dQUAT& q = ride->rotation;
    // Projects the rotation's vector part on the up axis, which leaves only the turn about it. A
    // 90 degree turn gives along = 0.707 and w = 0.707, so 2 * atan2 = 90; a pure tilt gives along
    // = 0 and no yaw.
    const float along = q.x * up.x + q.y * up.y + q.z * up.z;
    // A half turn about an axis square to up has no defined twist, so it adds nothing.
    if (along == 0.0f && q.w == 0.0f)
        return;
    float degrees = 2.0f * std::atan2(along, q.w) * m3dRAD_TO_DEG;
    // Doubling atan2 can reach 360 either way. For along = 0.5 and w = -0.866 the result is 300,
    // wrapped to -60, the same turn the negated quaternion gives.
    if (degrees > 180.0f)
        degrees -= 360.0f;
    else if (degrees < -180.0f)
        degrees += 360.0f;
    // Added rather than assigned, so several ride messages sum up until the pending yaw is used.
    camera->m_pendingYaw += degrees;
}

// --- plr_camera -------------------------------------------------------------------------------

void plrCAMERA::UpdateAim()
{
    // While the flag is set no aim record is sent; the state is only remembered for the first
    // update after it.
    if (HasControllerFlag(plrGetNames().noAction)) {
        SetNoAction(true);
        return;
    }
    // Must run before the mark is cleared: the first record worked out from the aim distance after
    // a no-action spell then still carries flag1 = 1, and later ones carry 0.
    plrCAMERA_BASE::UpdateAim();
    SetNoAction(false);
}

void plrCAMERA::GetAimDistance(float& distance, float& height) const
{
    const plrNAMES& names = plrGetNames();
    height = 0.0f;
    // Tested first, so zero gravity wins over cover and over any weapon's answer.
    if (HasStateFlag(names.zeroGravity)) {
        distance = kZeroGravityAimDistance;
        return;
    }
    // In cover or shooting from the body: as far as the cursor's aim ray
    // hits (20 without a cursor).
    if (HasStateFlag(names.hideoutLow) || HasStateFlag(names.hideout) || HasStateFlag(names.bodyShooting)) {
        plrCURSOR* cursor = plrFindCursor(GetOwner());
        distance = cursor ? cursor->GetAimHit().GetDistance() : kUnarmedAimDistance;
        return;
    }
    wpnLIST* list = wpnFindList(GetOwner());
    propFSM* weapon = list ? list->GetCurrentWeapon() : nullptr;
    if (!weapon) {
        distance = kUnarmedAimDistance;
        return;
    }
    wpnCAM_CORRECTION correction;
    // The weapon's handlers write their answer into the local record during this call, and it is
    // read straight afterwards. If none answers, the record's initial values are used.
    weapon->Notify(wpnCamCorrectionRequestId(), &correction);
    distance = correction.distance;
    // Pitch is positive looking down.
    height = pitch > 0.0f ? Mix(correction.height, correction.heightDown, pitch / 90.0f)
                          : Mix(correction.height, correction.heightUp, -pitch / 90.0f);
}
