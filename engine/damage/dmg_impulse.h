// Damage pushing physics bodies: the whole body (a linear push, with spin
// for a type that is "isFlightDeath") or the one body part that was hit.
//
// ApplyPhysics (dmgApplyPhysics) on a receiver (dmgPHYS_CONTEXT): the up
// vector is the normalised gravity at the object (zero gravity: every
// component within 1e-6 of 0, and no up vector). In zero gravity a
// non-explosive damage on a whole-body receiver pushes the whole body, its
// impulse times the type's impCoefZeroG, never spinning. A whole-body
// receiver or an explosive type pushes the whole body only for an
// "isFlightDeath" type (with spin). Otherwise the hit part is pushed along
// the damage's direction with the bullet kind's magnitude
// (dmgBulletMagnitude), its part along the up vector reversed and scaled by
// 0.2. The part is the body part the skeleton gives the hit bone (the
// bone's collision primitive names a node, the node answers to a body; 0
// when it gives none), else the hit record's part index (0 without one; a
// part of -1: the part nearest the origin). The "up vector" is the
// normalised gravity, as the type's impUpAngle expects.
//
// A whole-body push (dmgIMPULSE_CMD) never slows the body: the new
// velocity has the direction of push + current velocity and the larger of
// the current speed and the push's speed change (impulse / mass).
// An explosive pushes along its direction ("isUseDirOrg") or away from its
// origin, tilted up by the type's impUpAngle degrees; its spin is random.
//
// Delayed impulses (dmgApplyDelayedImpulses): the receiver's recent hits of
// types with "isDelayImpulse" merge into one push: the first one's impulse,
// the mean origin and the normalised sum of the first direction and the
// others weighted by their impulses; other hits are applied at once; the
// list is emptied.
//
// Main thread; the commands carry copies of what they need.
#pragma once

#include <cstdint>

#include "engine/damage/dmg_damage.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/phys/phys_cmd.h"

class objINSTANCE;
class physBODY;

// A hit a receiver keeps until its delayed impulses run: what the pushes
// read of it, taken when it came. A plain value without references, so a
// receiver keeps and drops its hits at no cost.
struct dmgRECENT_HIT {
    dmgRECENT_HIT() = default;
    // The damage's type, impulse, direction and origin, and its hit
    // record's bone (sub-part index) and part index as they are now.
    // Inline: every hit keeps one.
    dmgRECENT_HIT(float hitTime, const dmgDAMAGE& damage)
        : type(damage.type), time(hitTime), impulse(damage.impulse), direction(damage.params.direction),
          origin(damage.params.origin)
    {
        // The record's liveness asked once: a dead or ended one names no
        // bone or part.
        const dspPARAMS& record = damage.params;
        // The record's flag first, inline: a hit from a script has none.
        if (!(record.GetFlags() & entHIT_VALID) || !record.IsValid())
            return;
        if (record.IsSubPartHit() && record.GetIndex1() >= 0)
            bone = record.GetIndex1();
        else if (record.IsPartHit())
            part = record.GetIndex1();
    }

    // The type first, so the record is 48 bytes with no padding: a receiver
    // keeps every hit it takes for half a second.
    const dmgTYPE* type = nullptr;
    float time = 0.0f;
    float impulse = 0.0f;
    m3dV direction{0.0f, 0.0f, 0.0f};
    m3dV origin{0.0f, 0.0f, 0.0f};
    // The hit bone, -1 for none; without one the hit's part (0 when the
    // record names none; -1 picks the part nearest the origin).
    int32_t bone = -1;
    int32_t part = 0;
};

// The receiving side: its health property (the owner of the recent hits),
// its object and whether hits push the whole body.
struct dmgPHYS_CONTEXT {
    dmgRECEIVER* owner = nullptr;
    objINSTANCE* object = nullptr;
    int32_t bodyImpulse = 0;
    // The recent hits of the owner: the health property's list.
    dsVECTOR<dmgRECENT_HIT>* recentHits = nullptr;
};

// The push on a whole body.
class dmgIMPULSE_CMD : public physCMD {
public:
    dmgIMPULSE_CMD(const m3dV& linearPush, const m3dV& angularVelocity, bool spin);
    void ApplyToBody(physBODY* body) override;

    m3dV linear;
    m3dV angular;
    int32_t hasAngular;
};

// The velocity a push gives a body moving at `velocity` (see the top).
m3dV dmgPushedVelocity(const m3dV& velocity, const m3dV& push, float inverseMass);
// The push magnitude of a part hit: 30 for "bullet" and "bullet_plasma",
// 300 for "sniper_heavy_bullet" and "sniper_rifle_bullet", 50 for the
// shotgun bullets, 60 for "heavy_bullet" and "heavy_arifle_bullet" (names
// exact); the damage's impulse for any other type.
float dmgBulletMagnitude(const dmgRECENT_HIT& hit);
// The part push: direction x magnitude, its component along `up` reversed
// and scaled by 0.2.
m3dV dmgPartPush(const m3dV& direction, float magnitude, const m3dV& up);
// An explosive's push direction at an object centred at `centre` (see the
// top); `up` the up vector (zero in zero gravity).
m3dV dmgExplosiveDirection(const dmgRECENT_HIT& hit, const m3dV& centre, const m3dV& up);
// The merged damage of delayed hits; false when none of the hits delays.
// Hits that do not delay are appended to `now`.
bool dmgMergeDelayed(const dsVECTOR<dmgRECENT_HIT>& hits, dmgRECENT_HIT& merged, dsVECTOR<const dmgRECENT_HIT*>& now);

// ApplyPhysics of the damage on the receiver (see the top); nothing without
// a body.
void dmgApplyPhysics(const dmgRECENT_HIT& hit, dmgPHYS_CONTEXT& context);
// Submits the whole-body push of the damage to the body, with the up vector.
void dmgApplyBodyImpulse(const dmgRECENT_HIT& hit, const dmgPHYS_CONTEXT& context, physBODY* body, const m3dV& up,
                         bool spin);
// The receiver's delayed impulses (see the top); clears bodyImpulse.
void dmgApplyDelayedImpulses(dmgPHYS_CONTEXT& context);
