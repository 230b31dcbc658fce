// The contacts a character's move leaves: the floor crash check, the
// character's weight on the physics body below, the glass its weapon point
// pokes into, and the reports to the owner's state machine and floor
// target.
#include <cmath>

#include "engine/actor/ent_entity.h"
#include "engine/col/cdt_result.h"
#include "engine/colgeom/cdt_flags.h"
#include "engine/damage/dsp_desc.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_set.h"
#include "engine/physactor/cdt_char.h"

namespace {

constexpr float kCrashSteepDeg = 30.0f;
constexpr float kGlassNudge = 0.01f;

// Whether a hit names an instance whose entity is missing or dead.
bool HitsDeadEntity(const cdtRESULT& hit)
{
    const objINSTANCE* instance = hit.GetInstance();
    if (!instance)
        return false;
    const entENTITY* entity = instance->GetEntity();
    return !entity || (entity->GetFlags() & iaFLAG_DEAD);
}

// Null when the instance is null or has no body set, so callers test the result before use.
physBODY* FirstBody(const objINSTANCE* instance)
{
    const physBODY_SET* bodies = instance ? physGetBodySet(instance) : nullptr;
    return bodies ? bodies->At(0) : nullptr;
}

}   // namespace

dsSTRID cdtMoveProcessedId()
{
    static const dsSTRID id("move__cdt_processed");
    return id;
}

dsSTRID cdtRideProcessedId()
{
    static const dsSTRID id("move__ride_processed");
    return id;
}

// Tracks the crash state across moves: entering sets both flags, a second crashing move in a row
// keeps FLOOR_CRASH alone, and a move that fails the test clears both. The caller must pass in the
// flags left by the previous move, or every crash would look newly begun.
uint32_t cdtCheckFloorCrash(uint32_t flags, const cdtRESULT& floorHit, const m3dV& down)
{
    const uint32_t both = cdtCHAR::FLOOR_CRASH | cdtCHAR::FLOOR_CRASH_BEGAN;
    m3dV normal;
    const objINSTANCE* instance = floorHit.GetInstance();
    if (!instance || !floorHit.IsValid() || !floorHit.FaceObject() || !floorHit.GetNormal(normal))
        return flags & ~both;
    flags &= ~cdtCHAR::FLOOR_CRASH_BEGAN;
    const physBODY* body = FirstBody(instance);
    // A flat floor has its normal 180 degrees from down, so the subtraction gives the slope: a 45
    // degree floor measures 135 and yields 45, above the limit, while a 20 degree one yields 20
    // and does not count.
    if (body && (body->GetFlags() & cdtBODY_CRASH_FLOOR) && 180.0f - m3dV::AngleDeg(normal, down) > kCrashSteepDeg)
        return (flags & cdtCHAR::FLOOR_CRASH) ? flags : flags | both;
    return flags & ~both;
}

void cdtCHAR::ApplyContacts()
{
    const cdtMOVE_RESULT& result = m_result;
    const cdtCHAR_PARAMS& params = m_request.params;
    objINSTANCE* floor = result.floorHit.GetInstance();
    // The floor hit and the support must name the same instance; otherwise no weight is applied
    // and m_flags keeps its crash bits as they were.
    if (floor && m_support.IsValid() && m_support.GetInstance() == floor) {
        if (params.checkFloorCrash)
            m_flags = cdtCheckFloorCrash(m_flags, result.floorHit, m_request.downDir);
        if (params.charPhysWeight != 0.0f)
            if (physBODY* body = FirstBody(floor))
                body->ApplyForce(m_request.downDir * params.charPhysWeight);
    }
    BreakGlass();
}

void cdtCHAR::BreakGlass()
{
    const cdtRESULT& hit = m_result.weaponHit;
    objINSTANCE* instance = hit.GetInstance();
    entENTITY* entity = instance ? instance->GetEntity() : nullptr;
    if (!entity || (entity->GetFlags() & iaFLAG_DEAD) || !(entity->GetCreatedClassName() == "glass"))
        return;
    const m3dOBJECT* object = hit.FaceObject();
    if (!object || (object->flags64[0] & cdtTYPE_PLR_MOVE))
        return;   // glass that blocks walking is not broken by a weapon point
    const dsREF_PTR<dspDESC> dispatcher = dspFindDispatcher(cdtCHAR_GLASS_DISPATCHER);
    if (!dispatcher)
        return;
    m3dV normal;
    hit.GetNormal(normal);
    dspPARAMS attack;
    attack.Set(hit.point, instance, nullptr);
    attack.SetPart(hit.index);
    // The origin sits 0.01 off the surface along the normal, and the direction runs from the
    // request's centre to that point.
    attack.origin = hit.point + normal * kGlassNudge;
    attack.direction = attack.origin - m_request.centre;
    attack.direction.Normalize();
    dispatcher->ApplyDamage(attack);
}

void cdtCHAR::NotifyCdtProcessed(cdtMOVE_PROCESSED& processed)
{
    m_owner.NotifyStateMachine(cdtMoveProcessedId(), &processed);
}

void cdtCHAR::ReportMove()
{
    cdtMOVE_RESULT& result = m_result;
    cdtMOVE_PROCESSED processed;
    processed.position = result.newPosition;
    processed.displacement = result.displacement;
    // The hit pointers lead into m_result and the record itself is a local, so a receiver must
    // copy whatever it wants to keep past the call.
    processed.bodiesHit = &result.bodiesHit;
    processed.sphereHit = &result.sphereHit;
    processed.rotationCopied = result.rotationCopied;
    NotifyCdtProcessed(processed);
    if (result.sphereHit.IsHit() || result.bodiesHit.IsHit())
        OnMoveHit();

    // Fetched after the notifications above, so a target they change is already the one used here.
    cdtFLOOR_TARGET* target = m_owner.GetFloorTarget();
    if (!result.floorNotProbed && target) {
        const objINSTANCE* floor = result.floorHit.GetInstance();
        const entENTITY* entity = floor ? floor->GetEntity() : nullptr;
        // A floor instance without an entity is accepted here, whereas HitsDeadEntity below
        // refuses an instance that has none.
        if (!entity || !(entity->GetFlags() & iaFLAG_DEAD))
            target->TakeFloorHit(result.floorHit);
    }
    if (result.groundRayRan) {
        // A miss leaves the earlier distance in place.
        if (result.groundRayHit.IsHit())
            m_groundRayDistance = result.groundRayHit.dist;
        // Runs after the floor hit, so when both are handed over, the ground ray's is the last one
        // the target takes.
        if (target && !HitsDeadEntity(result.groundRayHit))
            target->TakeFloorHit(result.groundRayHit);
    }
}
