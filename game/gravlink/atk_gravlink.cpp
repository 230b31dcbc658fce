/*
 * Shapes the gravity link's shots. The attack description holds the parameters and picks the ray
 * filter, while the weapon's PrepareAttack turns those parameters into a shot context.
 * PrepareAttack runs the base weapon's preparation first and then replaces parts of its result:
 * strength and gravity for a push, origin and direction for a shockwave, and the reach for both
 * and for a plain pump shot. AimAssistDirection stands apart from that path and bends a direction
 * towards a target found from a local player's camera.
 */
#include "game/gravlink/atk_gravlink.h"

#include <cmath>

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/obj/obj_instance.h"
#include "engine/online/gs_player_list.h"
#include "engine/player/ws_aim_target.h"
#include "engine/player/ws_shields.h"
#include "engine/ps/ps_section.h"
#include "game/gravity/dro_phys_category.h"
#include "game/gravity/dro_prop_gravity_base.h"
#include "game/gravity/grav_body.h"
#include "game/gravlink/gvl_target_search.h"
#include "game/gravlink/wpn_gravlink.h"

namespace {

constexpr float kNoStrength = 1e-6f;

// The first body of the entity's gravity property; null without either.
gravBODY* AtkGravlinkFirstBody(const entENTITY* entity)
{
    const propGRAVITY* gravity = entity ? droFindGravityProperty(entity) : nullptr;
    // Calling front() on an empty list is undefined, so a property without bodies counts the same
    // as no property.
    if (!gravity || gravity->GetBodies().empty())
        return nullptr;
    return gravity->GetBodies().front().body.Get();
}

}   // namespace

void atkGRAVLINK_DESC::ReadParams(const psSECTION& section)
{
    wsATK_PLR::ReadParams(section);
    if (section.IsNull())
        return;
    pumpShotDist = section.GetFloatDef("pumpShotDist", pumpShotDist);
    angleAimAssist = section.GetFloatDef("angleAimAssist", angleAimAssist);
    angleAimAssistMinizoom = section.GetFloatDef("angleAimAssistMinizoom", angleAimAssistMinizoom);
    isShockwave = section.GetBoolDef("isShockwave", isShockwave) != 0;
    isWlnShockwave = section.GetBoolDef("isWlnShockwave", isWlnShockwave) != 0;
    isPush = section.GetBoolDef("isPush", isPush) != 0;
}

void atkGRAVLINK_DESC::ApplySpread(atkSHOT_CONTEXT& context) { (void)context; }

cdtFILTER& atkGRAVLINK_DESC::GetRayFilter(entENTITY* shooter)
{
    // The filter comes by reference, so both ignore fields are written on every call, to null
    // where there is no shooter or shield. Otherwise an instance from an earlier call could stay
    // ignored.
    wpnGRAVLINK_FILTER& filter = wpnGravlinkFilter();
    entENTITY* shield = nullptr;
    if (wsSHIELDS_MANAGER* shields = shooter ? wsGetShieldsManager() : nullptr)
        shield = shields->GetShieldOfUser(shooter);
    filter.extraIgnored = shield ? shield->GetInstance() : nullptr;
    filter.ignoredInstance = shooter ? shooter->GetInstance() : nullptr;
    return filter;
}

m3dV atkGRAVLINK_DESC::AimAssistDirection(const m3dV& direction, iaIACTOR* player, float angle, const m3dV& origin,
                                          m3dV* point)
{
    // Marked before the first early return, so that each way out without a target leaves NO_POINT
    // behind.
    if (point)
        *point = m3dV{NO_POINT, NO_POINT, NO_POINT};
    const int32_t local = player ? sysGetLocalPlayerIndex(player) : -1;
    if (local < 0)
        return direction;
    const m3dCAMERA* camera = gsGetCamera(local);
    if (!camera)
        return direction;
    wsAIM_VIEW view;
    view.position = camera->GetPosition();
    view.direction = camera->GetDirection();
    if (!view.direction.Normalize())
        return direction;
    wsAIM_TARGET_SEARCH search;
    search.SetOwner(player);
    search.params.minDistFocusAngle = angle;
    search.params.maxDistFocusAngle = angle;
    search.params.minDist = 0.0f;
    search.params.maxDist = AIM_ASSIST_DIST;
    search.params.scaleViewMin = 0.0f;
    search.params.angleWeight = 1.0f;
    search.params.distWeight = 1.0f;
    search.params.isTargetShape = true;
    search.params.isSpecGeomIgnore = true;
    search.Search(view, nullptr);
    if (!search.HasTarget())
        return direction;
    const m3dV found = search.GetPoint();
    if (point)
        *point = found;
    // The search looks from the camera, but the result is measured from origin: origin (1, 0, 0)
    // and a point at (1, 0, 20) give (0, 0, 1) wherever the camera stands. A point equal to origin
    // has no direction, and the caller's own is returned.
    m3dV towards = found - origin;
    return towards.Normalize() ? towards : direction;
}

bool atkRegisterGravlinkAttack()
{
    BRAND* attacks = atkGetAttackRegistry();
    return !attacks || RegisterClassBelow<atkGRAVLINK_DESC>("atk_gravlink", "atk_plr", attacks);
}

// --- the weapon's preparation of its shots ------------------------------------------------------

bool wpnGRAVLINK::PrepareAttack(int32_t attack, atkSHOT_CONTEXT& context)
{
    if (!wpnWEAPON::PrepareAttack(attack, context))
        return false;
    const wpnATTACK* row = GetAttacks().GetAttack(attack);
    const auto* desc = row ? dynamic_cast<const atkGRAVLINK_DESC*>(row->attack.Get()) : nullptr;
    // An attack of another class keeps what the base prepared, and that counts as success.
    if (!desc)
        return true;
    entENTITY* user = GetUserEntity();
    gravBODY* userBody = AtkGravlinkFirstBody(user);
    if (desc->isPush) {
        // Holding an object matters for the strength only; gravity is filled in for a push with
        // nothing held too.
        if (m_heldCategory) {
            context.strength = GetPushStrength();
            // The strength may be negative, so its magnitude is tested: -3 sets the flag, 0 clears
            // it. Clearing also drops a flag that was already in the context.
            if (std::fabs(context.strength) >= kNoStrength)
                context.flags |= atkSHOT_CONTEXT::FLAG_STRENGTH_SET;
            else
                context.flags &= ~uint32_t(atkSHOT_CONTEXT::FLAG_STRENGTH_SET);
        }
        if (userBody) {
            context.gravity = userBody->GetGravityMagnitude();
            context.flags |= atkSHOT_CONTEXT::FLAG_GRAVITY_SET;
        }
    }
    objINSTANCE* instance = user ? user->GetInstance() : nullptr;
    if (desc->isShockwave && instance) {
        m3dMATR world;
        instance->GetMatrix(world);
        const m3dV position = gvlMatrixRow(world, 3);
        context.aimResult.SetPoint(position);
        context.origin = position;
        m3dV along = context.direction;
        if (desc->isWlnShockwave)
            along = gvlMatrixRow(world, 2);
        else if (userBody)
            along = userBody->GetGravityDirection();
        // A zero vector cannot be normalized; the context then keeps the direction it had.
        if (along.Normalize())
            context.direction = along;
        context.flags |= atkSHOT_CONTEXT::FLAG_ORIGIN_GIVEN | atkSHOT_CONTEXT::FLAG_DIRECTION_GIVEN;
    }
    // Written after the shockwave branch has called SetPoint, so pumpShotDist is the distance that
    // stands whichever branch ran.
    context.aimResult.SetDistance(desc->pumpShotDist);
    context.flags |= atkSHOT_CONTEXT::FLAG_TIMED;
    return true;
}
