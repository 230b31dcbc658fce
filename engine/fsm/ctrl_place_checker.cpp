/*
 * Decides whether a user is placed well enough to use something, and ranks places by distance and
 * camera angle. On attach, the controller publishes a pointer to its record in the parent context.
 * The condition later fetches that record through its own context's parent, refreshes it for the
 * current frame and user, then runs the reach test and, if asked, a ray cast. It writes a priority
 * only after those tests pass. ctrlPlaceCheckerPriority ranks a placement by itself, using neither
 * the record nor the tests.
 */
#include "engine/fsm/ctrl_place_checker.h"

#include <cmath>

#include "engine/actor/ent_entity.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_result.h"
#include "engine/col/cdt_world.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/ctrl_operators.h"
#include "engine/fsm/fsm_names.h"
#include "engine/fsm/use_processor.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/obj/obj_instance.h"
#include "engine/online/gs_player_list.h"
#include "engine/ps/ps_section.h"

namespace {

// The line of sight: what it may hit, and how far short of the target it
// stops.
constexpr uint32_t kRayQueryFlags = 384;
constexpr uint32_t kRayGroupMask = 0;
constexpr uint64_t kRayTypeMask = 0xC004000FBFull;   // bits 0-5, 7-11, 26, 38 and 39
constexpr float kRayShortOfTarget = 0.4f;

// Row 3 of a matrix holds the translation; row 1, read below from the camera, holds the up axis.
m3dV Position(const m3dMATR& matrix) { return {matrix.m[3][0], matrix.m[3][1], matrix.m[3][2]}; }

m3dV Sub(const m3dV& a, const m3dV& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

ctrlEYE_POINT_SOURCE gEyePointSource = nullptr;

objINSTANCE* UserInstance(const useUSER& user)
{
    // An owner that is null or not an entENTITY gives a null instance, which callers must expect.
    const entENTITY* owner = dynamic_cast<const entENTITY*>(user.owner);
    return owner ? owner->GetInstance() : nullptr;
}

}   // namespace

bool ctrlRefreshPlaceInfo(ctrlPLACE_CHECKER_INFO& info, const useUSER& user, bool fromCentre)
{
    const int32_t frame = gsFRAME_STATE::GetFrameCounter();
    // A new record has a null user, so it cannot match here and the first call computes it.
    if (info.frame == frame && info.user == &user)
        return true;
    objINSTANCE* instance = UserInstance(user);
    // Leaving here keeps the record and its stamp as they were.
    if (!instance && !fromCentre)
        return false;
    // With only the centre to go by, the user matrix stays the identity, but the distance still
    // starts from the real centre.
    info.userMatrix.SetIdentity();
    if (instance)
        instance->GetMatrix(info.userMatrix);
    const m3dV point = fromCentre ? user.centre : Position(info.userMatrix);
    if (!info.target.GetMatrix(info.targetMatrix))
        info.targetMatrix.SetIdentity();
    info.distance = Sub(Position(info.targetMatrix), point).Length();
    // The stamp is written last, once the matrices and the distance it covers are in place.
    info.frame = frame;
    info.user = &user;
    return true;
}

namespace {

// Whether something stands between the user's eye point and the target.
bool IsSightBlocked(const ctrlCONTEXT& context, const useUSER& user, const m3dMATR& userMatrix, const m3dV& target)
{
    m3dV start;
    if (!gEyePointSource || !gEyePointSource(user.owner, start)) {
        // No eye point: one unit above the user along the camera's up axis
        // (world up without a camera).
        m3dV up = {0.0f, 1.0f, 0.0f};
        if (const m3dCAMERA* camera = static_cast<const m3dCAMERA*>(context.Lookup(gCtrlKeyCamera))) {
            const m3dMATR& placement = camera->GetPlacement();
            up = {placement.m[1][0], placement.m[1][1], placement.m[1][2]};
        }
        const m3dV at = Position(userMatrix);
        start = {at.x + up.x, at.y + up.y, at.z + up.z};
    }
    m3dV end = target;
    m3dV back = Sub(start, target);
    // With the eye 10 units from the target, the segment is 9.6 units long. If Normalize fails,
    // there is no direction to pull back along and the end stays on the target.
    if (back.Normalize())
        end = {target.x + back.x * kRayShortOfTarget, target.y + back.y * kRayShortOfTarget,
               target.z + back.z * kRayShortOfTarget};
    cdtFILTER filter(kRayQueryFlags, kRayGroupMask, kRayTypeMask, nullptr);
    cdtRESULT result;
    return cdtWORLD::CastSegment(start, end, &filter, &result);
}

}   // namespace

// --- the controller ----------------------------------------------------------------------

bool ctrlPLACE_CHECKER::Attach(ctrlCONTEXT* parent)
{
    // The context receives the address of m_info, not a copy, so the record must stay alive while
    // the key can be read. The target set below is seen through the same pointer.
    if (parent)
        parent->SetValue(gCtrlKeyPlaceCheckerInfo, &m_info);
    const entENTITY* entity = dynamic_cast<const entENTITY*>(GetActor());
    if (entity && entity->GetInstance())
        m_info.target.SetObject(entity->GetInstance());
    return ctrlPLAIN::Attach(parent);
}

// --- the condition -----------------------------------------------------------------------

void ctrlSetEyePointSource(ctrlEYE_POINT_SOURCE source) { gEyePointSource = source; }

void ctrlCOND_PLACE_CHECKER::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlCONDITION_DESC::DeclareFields(section, context);
    isNeedShootray = section.GetBoolDef("isNeedShootray", isNeedShootray) ? 1 : 0;
    reach.Read(section);
}

bool ctrlCOND_PLACE_CHECKER::Evaluate(ctrlCONTEXT& context)
{
    const ctrlCONTEXT* parent = context.GetParent();
    // Only the direct parent's own values are searched; a record published further up the chain is
    // not used.
    auto* info =
        parent ? static_cast<ctrlPLACE_CHECKER_INFO*>(parent->GetOwnValue(gCtrlKeyPlaceCheckerInfo.index)) : nullptr;
    const useUSER* user = static_cast<const useUSER*>(context.Lookup(gCtrlKeyUser));
    // The refresh has to come before the reach test, which reads the matrices it fills in.
    if (!info || !user || !ctrlRefreshPlaceInfo(*info, *user, (reach.flags & smtREACH_FROM_CENTRE) != 0))
        return false;
    objINSTANCE* targetObject = info->target.IsInstanceAlive() ? info->target.GetInstance() : nullptr;
    const smtPOSE_HINT hint = {user->direction, user->centre};
    if (!smtReachTestAt(nullptr, nullptr, reach, info->targetMatrix, targetObject, info->userMatrix,
                        UserInstance(*user), &hint, smtREACH_MODE_PLACE))
        return false;
    const m3dV target = Position(info->targetMatrix);
    // The ray comes after the reach test, so a user out of reach costs no cast.
    if (isNeedShootray && IsSightBlocked(context, *user, info->userMatrix, target))
        return false;

    const m3dCAMERA* camera = static_cast<const m3dCAMERA*>(context.Lookup(gCtrlKeyCamera));
    auto* priority = static_cast<int32_t*>(context.Lookup(gCtrlKeyPostTriggerPriority));
    // The priority is optional: without a camera or a place to store it, the condition still
    // holds.
    if (camera && priority) {
        const float angle = m3dV::AngleDeg(camera->GetDirection(), Sub(target, camera->GetPosition()));
        // Both factors run from 1 down to 0 and are clamped. At 45 degrees and distance 5, a = 0.5
        // and d = 0.5, so the priority is (0.5 + 0.25) * 100 = 75; the highest possible is 200.
        const float a = m3dRemapClamped(1.0f, 0.0f, 0.0f, kPriorityAngle, angle);
        const float d = m3dRemapClamped(1.0f, 0.0f, 0.0f, kPriorityDistance, info->distance);
        *priority = static_cast<int32_t>(std::lround((d + a * a) * 100.0f));
    }
    return true;
}

// --- the priority of a placement ------------------------------------------------------------

int32_t ctrlPlaceCheckerPriority(const iaIACTOR* player, gsOBJ_PATH& placement)
{
    const int32_t index = sysGetLocalPlayerIndex(player);
    const m3dCAMERA* camera = index >= 0 ? gsGetCamera(index) : nullptr;
    if (!camera || placement.GetKind() == gsOBJ_PATH::KIND_NONE)
        return 0;
    // The liveness test applies only to placements tied to an object; others go straight to the
    // position.
    if (placement.HasWeakOwner() && !placement.IsInstanceAlive())
        return 0;
    m3dV point;
    if (!placement.GetPosition(point))
        return 0;
    // The distance here starts at the camera, whereas the condition uses the user's distance.
    const m3dV toPoint = Sub(point, camera->GetPosition());
    const float byDistance =
        m3dRemapClamped(100.0f, 0.0f, 0.0f, ctrlCOND_PLACE_CHECKER::kPriorityDistance, toPoint.Length());
    const float byAngle = m3dRemapClamped(100.0f, 0.0f, 0.0f, ctrlCOND_PLACE_CHECKER::kPriorityAngle,
                                          m3dV::AngleDeg(camera->GetDirection(), toPoint));
    // The angle counts linearly here, not squared: 5 units and 45 degrees give 50 + 50 = 100.
    return static_cast<int32_t>(std::lround(byDistance + byAngle));
}
