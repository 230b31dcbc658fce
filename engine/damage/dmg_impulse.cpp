/*
 * Turns recorded damage hits into pushes on an object's physics bodies. dmgApplyDelayedImpulses
 * empties a receiver's hit list: it merges the delaying hits, then sends the other hits and the
 * merged one through dmgApplyPhysics. That function chooses between a whole-body push, submitted
 * as a dmgIMPULSE_CMD, and a direct impulse on one body part. The context's bodyImpulse steers the
 * choice, so it is cleared only after the pushes.
 */
#include "engine/damage/dmg_impulse.h"

#include <cmath>
#include <cstring>

#include "engine/m3d/m3d_quat.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_prim_list.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_set.h"
#include "engine/physkit/phys_system.h"

namespace {

constexpr float kSmall = 1e-6f;
constexpr float kVerticalPartFactor = -0.2f;
// Compared with squared distances, so a body more than about 1414 units from the hit origin is
// never picked as the nearest.
constexpr float kNearestStart = 2000000.0f;

// Exact length and normalisation: the pushes are shared by every machine's
// physics, so they do not use the square-root estimate.
float Length(const m3dV& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

m3dV Unit(const m3dV& v)
{
    const float length = Length(v);
    if (!(length > kSmall))
        return v;
    return m3dV{v.x / length, v.y / length, v.z / length};
}

m3dV UnitOrUp(const m3dV& v)
{
    const float length = Length(v);
    // 1e-12 is kSmall squared. Unlike Unit, this yields a usable direction when two opposed
    // vectors cancel or two points coincide.
    if (!(length * length >= 1e-12f))
        return m3dV{0.0f, 1.0f, 0.0f};
    return m3dV{v.x / length, v.y / length, v.z / length};
}

bool IsZero(const m3dV& v) { return std::fabs(v.x) <= kSmall && std::fabs(v.y) <= kSmall && std::fabs(v.z) <= kSmall; }

// v turned by `degrees` about the unit axis (the engine's rotation).
m3dV Rotate(const m3dV& v, const m3dV& axis, float degrees)
{
    m3dQUAT turn;
    turn.SetAxisAngleDeg(degrees, axis);
    m3dV out;
    turn.Rotate(v, out);
    return out;
}

m3dV Centre(objINSTANCE* object)
{
    const m3dBOX box = object->GetBox();
    return (box.min + box.max) * 0.5f;
}

bool IsExplosive(const dmgRECENT_HIT& hit) { return hit.type && hit.type->phys.isExplosive != 0; }

// The body part the skeleton gives a bone: the bone's collision primitive
// (the hit entity's collision part table) names a node of the instance,
// and the node answers to the first body up its parents; 0 when the
// skeleton has no such entry.
int32_t BonePart(int32_t bone, const objINSTANCE* object, const physBODY_SET& set)
{
    // A lookup that finds nothing passes null down the chain. The result is then part 0, not -1,
    // so a bone hit never starts HitPart's nearest search.
    const objPRIM_LIST* table = object ? object->GetPrimList() : nullptr;
    const objPRIM* entry = table ? table->GetPrim(bone) : nullptr;
    const m3dOBJECT* node = entry ? entry->GetNode(*object) : nullptr;
    const physBODY* body = node ? set.FindBodyByPart(node) : nullptr;
    const int32_t part = body ? set.IndexOf(body) : -1;
    return part >= 0 ? part : 0;
}

// The part of the hit (see the header): the bone's part, else the part
// index, else 0; -1 picks the part nearest the origin.
int32_t HitPart(const dmgRECENT_HIT& hit, const objINSTANCE* object, const physBODY_SET& set)
{
    const int32_t part = hit.bone >= 0 ? BonePart(hit.bone, object, set) : hit.part;
    // Only a hit without a bone can bring -1 here. With no bodies the index goes back unsearched
    // and fails the range check in dmgApplyPhysics.
    if (part != -1 || set.Count() == 0)
        return part;
    int32_t nearest = -1;
    float best = kNearestStart;
    for (int32_t i = 0; i < set.Count(); ++i) {
        const physBODY* body = set.At(i);
        if (!body)
            continue;
        m3dMATR m;
        body->GetTransform(m);
        const m3dV d = m3dV{m.m[3][0], m.m[3][1], m.m[3][2]} - hit.origin;
        const float distance = m3dV::Dot(d, d);
        if (distance < best) {
            best = distance;
            nearest = i;
        }
    }
    return nearest;
}

}   // namespace

dmgIMPULSE_CMD::dmgIMPULSE_CMD(const m3dV& linearPush, const m3dV& angularVelocity, bool spin)
    : linear(linearPush), angular(angularVelocity), hasAngular(spin ? 1 : 0)
{
}

void dmgIMPULSE_CMD::ApplyToBody(physBODY* body)
{
    // Read when the command runs, not when it was submitted. The linear push is combined with this
    // velocity, while a spin replaces the angular velocity the body had.
    m3dV velocity;
    body->GetLinearVelocity(velocity);
    body->SetLinearVelocity(dmgPushedVelocity(velocity, linear, body->GetInverseMass()));
    if (hasAngular)
        body->SetAngularVelocity(angular);
}

m3dV dmgPushedVelocity(const m3dV& velocity, const m3dV& push, float inverseMass)
{
    const float speed = Length(velocity);
    const m3dV v = speed > kSmall ? Unit(velocity) : velocity;
    const float magnitude = Length(push);
    const m3dV u = magnitude > kSmall ? Unit(push) : push;
    const float change = magnitude * inverseMass;
    // For a body at 10 along x with inverse mass 0.1, a push of 300 along x is a change of 30: the
    // new speed is 30, not 40. A push of 50 against the motion is a change of 5: the sum still
    // points along x and the speed stays 10. If the two cancel exactly, the body leaves along +Y.
    const m3dV w = UnitOrUp(u * change + v * speed);
    return w * (speed > change ? speed : change);
}

float dmgBulletMagnitude(const dmgRECENT_HIT& hit)
{
    struct KIND {
        const char* name;
        float magnitude;
    };
    static const KIND kinds[] = {
        {"bullet", 30.0f},
        {"bullet_plasma", 30.0f},
        {"sniper_heavy_bullet", 300.0f},
        {"sniper_rifle_bullet", 300.0f},
        {"shotgun_bullet", 50.0f},
        {"heavy_shotgun_bullet", 50.0f},
        {"heavy_bullet", 60.0f},
        {"heavy_arifle_bullet", 60.0f},
    };
    if (hit.type && hit.type->name.IsValid())
        for (const KIND& kind : kinds)
            if (std::strcmp(hit.type->name.GetStr(), kind.name) == 0)
                return kind.magnitude;
    return hit.impulse;
}

m3dV dmgPartPush(const m3dV& direction, float magnitude, const m3dV& up)
{
    const m3dV p = direction * magnitude;
    // With direction (0.6, 0.8, 0), magnitude 30 and up (0, 1, 0), p is (18, 24, 0) and the result
    // (18, -4.8, 0). A zero up vector leaves p unchanged.
    const m3dV along = up * m3dV::Dot(up, p);
    return (p - along) + along * kVerticalPartFactor;
}

m3dV dmgExplosiveDirection(const dmgRECENT_HIT& hit, const m3dV& centre, const m3dV& up)
{
    const m3dV d = hit.type && hit.type->phys.isUseDirOrg ? hit.direction : UnitOrUp(centre - hit.origin);
    const m3dV flat = d - up * m3dV::Dot(up, d);
    if (flat.x == 0.0f && flat.y == 0.0f && flat.z == 0.0f)
        return d;
    // The turn starts from the flat part of d, so impUpAngle replaces the elevation d had instead
    // of adding to it. A hit without a type gets no tilt.
    const m3dV axis = Unit(m3dV::Cross(up, d));
    return Rotate(UnitOrUp(flat), axis, hit.type ? hit.type->phys.impUpAngle : 0.0f);
}

void dmgApplyBodyImpulse(const dmgRECENT_HIT& hit, const dmgPHYS_CONTEXT& context, physBODY* body, const m3dV& up,
                         bool spin)
{
    if (!body || !context.object)
        return;
    const bool explosive = IsExplosive(hit);
    const m3dV linear =
        (explosive ? dmgExplosiveDirection(hit, Centre(context.object), up) : hit.direction) * hit.impulse;
    m3dV angular{0.0f, 0.0f, 0.0f};
    if (spin) {
        const float coefficient = hit.type ? hit.type->phys.angImpulseCoef : 1.0f;
        if (explosive) {
            m3dV random;
            m3dGlobalRand().NextDir(random);
            angular = random * (coefficient * hit.impulse);
        } else {
            // The arm from the object's centre to the hit, crossed with the push. A push whose
            // line runs through the centre gives zero, which then replaces the body's spin.
            angular = m3dV::Cross(hit.origin - Centre(context.object), linear) * coefficient;
        }
        angular = angular * body->GetInverseMass();
    }
    physCMD::SubmitToBody(body->GetMirror(), new dmgIMPULSE_CMD(linear, angular, spin));
}

void dmgApplyPhysics(const dmgRECENT_HIT& hit, dmgPHYS_CONTEXT& context)
{
    physBODY_SET* set = context.object ? physGetBodySet(context.object) : nullptr;
    physBODY* body = set ? set->GetMainBody() : nullptr;
    physSYSTEM* system = physGetSystem();
    if (!body || !system)
        return;
    const m3dV gravity = system->GetGravity(context.object);
    const bool zeroG = IsZero(gravity);
    const m3dV up = zeroG ? m3dV{0.0f, 0.0f, 0.0f} : Unit(gravity);
    const bool explosive = IsExplosive(hit);
    // Tested first because the next branch pushes the whole body only for an isFlightDeath type.
    // The hit is copied so that the scaled impulse does not reach the caller's record.
    if (zeroG && !explosive && context.bodyImpulse) {
        dmgRECENT_HIT scaled = hit;
        scaled.impulse = hit.impulse * (hit.type ? hit.type->phys.impCoefZeroG : 1.0f);
        dmgApplyBodyImpulse(scaled, context, body, up, false);
        return;
    }
    if (context.bodyImpulse || explosive) {
        if (hit.type && hit.type->phys.isFlightDeath)
            dmgApplyBodyImpulse(hit, context, body, up, true);
        return;
    }
    const int32_t part = HitPart(hit, context.object, *set);
    if (part < 0 || part >= set->Count() || !set->At(part))
        return;
    set->At(part)->ApplyLinearImpulse(dmgPartPush(hit.direction, dmgBulletMagnitude(hit), up));
}

bool dmgMergeDelayed(const dsVECTOR<dmgRECENT_HIT>& hits, dmgRECENT_HIT& merged, dsVECTOR<const dmgRECENT_HIT*>& now)
{
    int32_t count = 0;
    for (const dmgRECENT_HIT& hit : hits) {
        if (!hit.type || !hit.type->phys.isDelayImpulse) {
            now.Push(&hit);
            continue;
        }
        if (count == 0) {
            // The first delayed hit supplies the type and impulse, and its direction enters
            // unweighted. A first hit (1, 0, 0) with impulse 100 and a second (0, 1, 0) with
            // impulse 3 sum to (1, 3, 0), normalised to about (0.32, 0.95, 0); the impulse stays
            // 100.
            merged = hit;
        } else {
            merged.direction = merged.direction + hit.direction * hit.impulse;
            merged.origin = merged.origin + hit.origin;
        }
        ++count;
    }
    if (count == 0)
        return false;
    merged.origin = merged.origin * (1.0f / float(count));
    if (Length(merged.direction) > kSmall)
        merged.direction = Unit(merged.direction);
    return true;
}

void dmgApplyDelayedImpulses(dmgPHYS_CONTEXT& context)
{
    if (!context.owner || !context.recentHits)
        return;
    dsVECTOR<dmgRECENT_HIT>& hits = *context.recentHits;
    if (!hits.IsEmpty()) {
        dmgRECENT_HIT merged;
        // Holds pointers into hits, so that list must not grow or be emptied before the loop below
        // has finished.
        dsVECTOR<const dmgRECENT_HIT*> now;
        const bool delayed = dmgMergeDelayed(hits, merged, now);
        for (const dmgRECENT_HIT* hit : now)
            dmgApplyPhysics(*hit, context);
        if (delayed)
            dmgApplyPhysics(merged, context);
        hits.Clear();
    }
    // Cleared after the pushes, which read it, and also when no hit was waiting.
    context.bodyImpulse = 0;
}
