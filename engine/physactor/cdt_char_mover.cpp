/*
 * Turns one wanted displacement into a new position, centre and radius by correcting it in stages
 * against the collision world. Run parks the request, setup and result in member pointers that the
 * private stages read, so those stages depend on being called from Run while the caller's objects
 * live. FloorProbe and WeaponPoint edit the displacement in place; SpherePass then applies pushing
 * and Slide, and NextRadius picks the radius. The order matters: the probe's on-floor flag feeds
 * the hold test and the wall flag, and the contact Slide leaves behind decides the radius.
 */
#include "engine/physactor/cdt_char_mover.h"

#include <algorithm>
#include <cmath>

#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_world.h"
#include "engine/obj/m3d_object.h"
#include "engine/physactor/cdt_char_constraints.h"

namespace {

// Compared with squared lengths, so it stands for a length of 1e-6.
constexpr float kTinySq = 1e-12f;
constexpr float kProbeExtra = 0.2f;       // probe length beyond 3 x dt
constexpr float kLiftDefault = 0.2f;      // lift when the centre is not above the position
constexpr float kRiseWhole = 0.05f;       // a rise taken whole
constexpr float kRiseLeftMost = 0.15f;    // the most of a rise left for later frames
constexpr float kOnFloorSlack = 0.001f;   // a floor this far below still counts as stood on
constexpr float kHoldNear = 0.2f;
constexpr float kSteepDeg = 30.0f;
constexpr float kGrowSpeed = 0.5f;   // radius units a second
constexpr float kShrinkGap = 0.01f;
constexpr float kGroundRayLength = 2000000.0f;
constexpr float kWallMoveLeastDeg = 3.0f;   // a move steeper than 87 degrees is no walk into a wall
constexpr float kWeaponExtra = 0.1f;        // the weapon point's extra reach unless unlimited
constexpr float kWeaponBeyond = 0.25f;
constexpr float kWeaponFacingDeg = 135.0f;
constexpr float kWeaponPushSpeed = 1.5f;   // units a second

// The weapon filter: it leaves out "biped_char", "char_item", "weapon" and
// "biped_char_dead" and looks for "cdt_on_plr_move", "cdt_on_wpn_bullet",
// "cdt_on_scorch" and type bit 0x40.
cdtFILTER& WeaponFilter()
{
    // Built on first use and shared by every mover.
    static cdtFILTER filter(0, 0xFFFF977Fu, 0x161);
    return filter;
}

}   // namespace

void cdtCHAR_MOVER::Run(const cdtMOVE_REQUEST& request, const cdtMOVER_SETUP& setup, cdtMOVE_RESULT& result)
{
    m_request = &request;
    m_setup = &setup;
    m_result = &result;
    result = cdtMOVE_RESULT{};
    // The result starts from the incoming flag word, so when the probe is skipped the on-floor bit
    // of the earlier step carries over.
    result.flags = setup.moveFlags;
    if (setup.moveFlags & cdtMOVE_NO_HOLD)
        result.flags &= ~cdtRES_FLOOR_PROBED;
    result.lastFree = setup.centre;
    result.floorNormal = setup.steepDir;
    result.newRadius = setup.radius;
    result.rotation = request.rotation;
    result.rotationCopied = request.copyRotation;

    m3dV displacement = request.displacement;
    if (setup.steepDir.LengthSq() >= kTinySq && m3dV::Dot(setup.steepDir, displacement) > 0.0f) {
        m3dV steep = setup.steepDir;
        steep.Normalize();
        displacement = cdtAlongOut(displacement, steep);
    }
    displacement += setup.dynamicPush;

    if (!(setup.capabilities & cdtCAP_FLOOR)) {
        if (setup.capabilities & cdtCAP_ON_FLOOR_UNPROBED)
            result.flags |= cdtRES_ON_FLOOR;
        result.floorNormal = m3dVZero;
    } else {
        const bool moving = displacement.LengthSq() >= kTinySq;
        // With a nonzero distSkipFloor one probe serves until cdtRES_FLOOR_PROBED is cleared; with
        // 0 each real movement probes again.
        if (!(result.flags & cdtRES_FLOOR_PROBED) || (request.params.distSkipFloor == 0.0f && moving)) {
            FloorProbe(displacement);
            result.flags |= cdtRES_FLOOR_PROBED;
        }
    }

    if (request.forceGroundRay) {
        result.groundRayRan = true;
        cdtWORLD::CastRay(request.position, request.downDir, kGroundRayLength, setup.filters[cdtCHAR_FILTER_COLOUR],
                          &result.groundRayHit);
    }

    if ((setup.capabilities & (cdtCAP_WEAPON_POINT | cdtCAP_WEAPON_UNLIMITED)) && !request.weaponName.IsEmpty())
        WeaponPoint(displacement);

    const uint32_t noHold = cdtMOVE_SHRINK_EMBEDDED | cdtMOVE_NO_HOLD;
    // The on-floor bit must be settled by now, which is why the hold is decided after the probe.
    const bool heldStill = request.holdStill && !(setup.moveFlags & noHold) && (result.flags & cdtRES_ON_FLOOR) &&
                           (request.position - setup.centre).Length() < kHoldNear;
    const bool held = heldStill || !request.collide;
    if (!held) {
        SpherePass(displacement, false);
    } else if (request.params.neverSkipBodies) {
        // Here the slide runs only if pushing met a body; otherwise the target is taken without a
        // sweep.
        SpherePass(displacement, true);
    } else {
        result.newPosition = request.position + displacement;
        result.newCentre = setup.centre + displacement;
    }
    result.held = held;
    if (request.adjuster) {
        const m3dV before = result.newCentre;
        request.adjuster->Adjust(result.newCentre);
        // The position shifts by the same amount as the centre, which keeps the offset between
        // them.
        result.newPosition += result.newCentre - before;
    }
    result.displacement = result.newCentre - setup.centre;
    if (!heldStill)
        result.lastFree = result.newCentre;
    if (request.holdStill)
        result.flags |= cdtRES_HOLD;
    else
        result.flags &= ~cdtRES_HOLD;
    // These bits have the same values as cdtMOVE_SHRINK_EMBEDDED and cdtMOVE_NO_SPHERE. Clearing
    // them keeps the just-placed treatment from passing into the next step with the result flags.
    result.flags &= ~(cdtRES_PLACED_KEEP | cdtRES_PLACED);
}

void cdtCHAR_MOVER::FloorProbe(m3dV& displacement)
{
    const cdtMOVE_REQUEST& request = *m_request;
    cdtMOVE_RESULT& result = *m_result;
    // Cleared before the early return, so a zero down direction also ends with no floor.
    result.flags &= ~(cdtRES_ON_FLOOR | cdtRES_FLOOR_FOUND);
    const m3dV down = request.downDir;
    if (down.LengthSq() < kTinySq)
        return;   // no down direction: no floor
    result.floorNotProbed = false;
    const float dt = request.dt;
    const float probeLength = 3.0f * dt + kProbeExtra;
    // Positive when the centre lies above the position: a centre 0.5 above the feet gives a lift
    // of 0.5.
    float lift = m3dV::Dot(request.position - m_setup->centre, down);
    if (!(lift > 0.0f))
        lift = kLiftDefault;
    const float vertical = m3dV::Dot(displacement, down);
    m3dV horizontal = displacement - down * vertical;
    const float reach = m_setup->radius;
    // Only the probed spot is clamped; the displacement itself keeps its full length.
    if (horizontal.LengthSq() > reach * reach && reach > 0.0f)
        horizontal *= reach / horizontal.Length();
    // The spot walked to, at the height the move's downward part reaches.
    const m3dV base = request.position + horizontal;
    const m3dV from = base + down * std::max(vertical, 0.0f);
    float below = probeLength;
    if (vertical < 0.0f)
        below += vertical;   // moving up: the probe ends higher
    const float probeRadius = std::min(cdtPROBE_RADIUS, std::max(m_setup->radius, cdtRADIUS_LEAST));
    const m3dV sweepFrom = base - down * lift;
    const m3dV sweepTo = from + down * (below + probeRadius);
    // This is the probe's reach below `from`, set before the sweep, and a hit does not replace it.
    result.floorDistance = below;
    if (!cdtWORLD::CastSphere(sweepFrom, sweepTo, probeRadius, m_setup->filters[cdtCHAR_FILTER_FLOOR],
                              &result.floorHit))
        return;
    result.flags |= cdtRES_FLOOR_FOUND;
    // m is positive for a floor below `from`, so down * m moves the character exactly onto the
    // touched height, whether up or down.
    const float m = m3dV::Dot(result.floorHit.point - from, down);
    const float u = -m;
    if (u >= -3.0f * dt) {
        m3dV correction = down * m;
        // Holds back part of a tall rise. With dt 0.02, u 0.25 and a downward part of 0.05, the
        // rise is 0.2 and 0.15 * 0.9 = 0.135 is left, so the character ends 0.065 above its start.
        // With cdtMOVE_NO_FLOOR_SNAP nothing is held back and the full correction applies at once.
        if (u >= 0.0f && !(m_setup->moveFlags & cdtMOVE_NO_FLOOR_SNAP)) {
            float rise = u;
            if (vertical > 0.0f)
                rise -= vertical;
            if (rise > kRiseWhole)
                correction += down * (std::min(rise, kRiseLeftMost) * (1.0f - std::min(0.5f, 5.0f * dt)));
        }
        displacement += correction;
    }
    // Uses u from before the snap, so a floor 0.03 below is snapped to when dt is 0.02 but does
    // not count as stood on in this step.
    if (u >= -kOnFloorSlack)
        result.flags |= cdtRES_ON_FLOOR;

    const m3dOBJECT* object = result.floorHit.GetObject();
    m3dV normal;
    if (object && (object->flags & cdtOBJ_STEEP_FLOOR) && result.floorHit.GetNormal(normal) &&
        m3dV::AngleDeg(normal, -down) > kSteepDeg) {
        // The horizontal part of the normal points out of the slope, and its negative points into
        // it. A normal of (0.6, 0.8, 0) with down (0, -1, 0) is about 37 degrees steep and gives
        // (-1, 0, 0).
        m3dV into = -cdtAlongOut(normal, down);
        if (into.Normalize())
            result.floorNormal = into;
    }
}

void cdtCHAR_MOVER::WeaponPoint(m3dV& displacement)
{
    const cdtMOVE_REQUEST& request = *m_request;
    cdtMOVE_RESULT& result = *m_result;
    const m3dV d = request.weaponPoint - request.position;
    const float h = m3dV::Dot(d, request.up);
    const m3dV horizontal = cdtAlongOut(d, request.downDir);
    float reach = horizontal.Length();
    m3dV e = horizontal;
    // A least distance of 0 lets any positive reach through. A weapon point more than a third of
    // the radius below the position is ignored.
    if (!(reach > request.params.wpnPointDistMin) || h < -m_setup->radius / 3.0f || !e.Normalize())
        return;
    const bool limited = !(m_setup->capabilities & cdtCAP_WEAPON_UNLIMITED);
    const m3dV from = request.weaponPoint - horizontal;
    m3dV point = request.weaponPoint;
    // The point and the reach grow together, so the later comparison with hit.dist still refers to
    // the same spot.
    if (limited) {
        point += e * kWeaponExtra;
        reach += kWeaponExtra;
    }
    // The hit goes straight into the result, so it stays there even when a later test returns
    // without a correction.
    if (!cdtWORLD::CastSegment(from, point + e * kWeaponBeyond, &WeaponFilter(), &result.weaponHit))
        return;
    const cdtRESULT& hit = result.weaponHit;
    if (cdtIsTeamOnlyObject(hit.FaceObject()) || !(m_setup->capabilities & cdtCAP_WEAPON_POINT))
        return;
    m3dV n;
    if (!hit.GetNormal(n))
        return;
    if (m3dV::AngleDeg(n, e) > kWeaponFacingDeg)
        result.contactNormal = -n;
    if (hit.dist < reach) {
        // r is how far the point lies behind the wall's face. For a normal of (-1, 0, 0), a hit at
        // x 0.7 and a point at x 0.9, r is 0.2; with dt 0.02 the push is cut to 0.03. A dt of 0
        // skips the cap and the division.
        const float r = m3dV::Dot(hit.point - point, n);
        m3dV correction = n * r;
        const float dt = request.dt;
        if (dt > 0.0f && r / dt > kWeaponPushSpeed)
            correction *= kWeaponPushSpeed * dt / r;
        displacement += correction;
    }
}

void cdtCHAR_MOVER::SpherePass(const m3dV& displacement, bool requireBodies)
{
    const cdtMOVE_REQUEST& request = *m_request;
    const cdtMOVER_SETUP& setup = *m_setup;
    cdtMOVE_RESULT& result = *m_result;
    cdtFILTER* sphereFilter = setup.filters[cdtCHAR_FILTER_SPHERE];
    // Must come before Slide and NextRadius, which both query with this filter.
    cdtApplyTeamBits(*sphereFilter, setup.self.team);
    const m3dV from = request.position;
    result.flags &= ~cdtRES_SPHERE_FLAG;
    m3dV target = from + displacement;
    const bool sphereOn = !(setup.moveFlags & cdtMOVE_NO_SPHERE);
    if (sphereOn && (setup.capabilities & cdtCAP_PUSH) && setup.self.radius > 0.0f) {
        cdtCollectBodies(from, target, m_neighbours, setup.filters[cdtCHAR_FILTER_BODIES],
                         (setup.capabilities & cdtCAP_NO_AI_PUSH) != 0);
        cdtPushFromBodies(-request.downDir, target, m_neighbours, setup.self, from, result.bodiesHit, m_random);
    }
    result.flags &= ~cdtRES_WALL_ON_FLOOR;
    // bodiesHit can only be set by the push above, so with requireBodies a character that does not
    // push never slides.
    if (sphereOn && (!requireBodies || result.bodiesHit.IsHit()) && (setup.capabilities & cdtCAP_SPHERE)) {
        // Pushing has already moved the target, so the sweep covers the pushed move and can still
        // stop it at a wall.
        const m3dV move = target - from;
        const m3dV end = Slide(setup.centre, move);
        target = from + (end - setup.centre);
        // Flags a walk into a wall: the move must lie at least about 3 degrees off the vertical,
        // and the touched point must be ahead of the centre. A straight fall has an angle of 0 and
        // fails.
        if (result.sphereHit.IsHit() && move.Length() > 1e-6f && (result.flags & cdtRES_ON_FLOOR) &&
            std::fabs(90.0f - m3dV::AngleDeg(request.downDir, move)) < 90.0f - kWallMoveLeastDeg &&
            m3dV::AngleDeg(result.sphereHit.point - setup.centre, move) < 90.0f)
            result.flags |= cdtRES_WALL_ON_FLOOR;
    }
    result.newPosition = target;
    result.newCentre = setup.centre + (target - from);
    result.newRadius = NextRadius(result.newCentre);
}

m3dV cdtCHAR_MOVER::Slide(const m3dV& from, const m3dV& move)
{
    cdtMOVE_RESULT& result = *m_result;
    const float radius = m_setup->radius;
    cdtFILTER* filter = m_setup->filters[cdtCHAR_FILTER_SPHERE];
    m3dV position = from;
    m3dV end = from + move;
    m3dV previousNormal = m3dVZero;
    for (int32_t sweep = 0; sweep < cdtSLIDE_MAX_SWEEPS; ++sweep) {
        if ((end - position).LengthSq() < kTinySq)
            return end;
        cdtSWEEP_RESULT hit;
        ++result.sweeps;
        if (!cdtWORLD::CastSphere(position, end, radius, filter, &hit))
            return end;
        // Only the first contact is kept; SpherePass and NextRadius judge by it, not by later ones
        // in a corner.
        if (!result.sphereHit.IsHit())
            result.sphereHit = hit;
        m3dV normal = hit.centre - hit.point;
        // When the touched point coincides with the centre there is no direction to take, so the
        // sphere backs off against its motion.
        if (!normal.Normalize()) {
            normal = position - end;
            normal.Normalize();
        }
        // The small gap keeps the next sweep from starting in contact with the same surface.
        position = hit.centre + normal * cdtSLIDE_SKIN;
        m3dV rest = end - position;
        const float into = m3dV::Dot(rest, normal);
        if (into < 0.0f)
            rest -= normal * into;
        // For walls with normals (1, 0, 0) and (0, 0, 1) the crease is vertical, so a horizontal
        // rest becomes zero and the move stops. Parallel planes have no crease and also give zero.
        if (sweep > 0 && m3dV::Dot(rest, previousNormal) < 0.0f) {
            m3dV crease = m3dV::Cross(previousNormal, normal);
            rest = crease.Normalize() ? crease * m3dV::Dot(rest, crease) : m3dVZero;
        }
        if (m3dV::Dot(rest, move) <= 0.0f || rest.LengthSq() < kTinySq)
            return position;
        end = position + rest;
        previousNormal = normal;
    }
    // The sweeps are used up; what remains of the move is dropped.
    return position;
}

float cdtCHAR_MOVER::NextRadius(const m3dV& centre) const
{
    const cdtMOVE_RESULT& result = *m_result;
    const cdtCHAR_PARAMS& params = m_request->params;
    float radius = m_setup->radius;
    if (result.sphereHit.IsHit()) {
        // A hit without this flag leaves the radius as it is.
        if (m_setup->moveFlags & cdtMOVE_SHRINK_EMBEDDED) {
            // Measured from the starting centre. With radius 0.5 and radCdtSafe 0.2, a point 0.3
            // away gives 0.2 and one 0.15 away gives 0.14.
            const float fits = (result.sphereHit.point - m_setup->centre).Length() - kShrinkGap;
            radius = std::max(cdtRADIUS_LEAST, std::min(std::min(params.radCdtSafe, radius), fits));
        }
    } else if (radius < params.radCdt) {
        // With dt 0.02 a radius of 0.2 tries 0.21; if that touches something the old radius stays
        // and a later step tries again.
        const float grown = std::min(params.radCdt, radius + kGrowSpeed * m_request->dt);
        cdtRESULT touch;
        if (!cdtWORLD::ClosestPointInSphere(centre, grown, m_setup->filters[cdtCHAR_FILTER_SPHERE], &touch))
            radius = grown;
    }
    // Brings a radius above radCdt down at once, even after a hit.
    return std::min(radius, params.radCdt);
}
