// Damage dispatchers: the classes a damage list names under "dispatcher",
// which turn one delivery of damage (dspPARAMS: what was hit, from where, by
// whom) into damage records on concrete receivers.
//
// Four classes live in the damage registry's brand "dispatcher" (each a
// description made by class name, dmgCreateDispatcher): `dmg_base`
// (dmgDISPATCHER) and `dmg_point` (the same, by its own name) reach only
// the receiver of the hit record; `dmg_sphere` and `dmg_capsule`
// (dmgDISPATCHER_AREA with a dmgSHAPE_SPHERE or dmgSHAPE_CAPSULE) also
// reach every receiver zone their shape holds, the amount and impulse
// falling with distance.
//
// Dispatch never damages at once: it hands a copy of the parameters (its
// `radius` the dispatcher's GetRadius, `isDirectHit` set) to the registry
// (dmg_pending.h), which runs it at its next update, or before Dispatch
// returns when the parameters are `isImmediate`. The run calls back
// FindCandidates, MakeHitRecord, AcceptReceiver and ApplyToReceiver.
//
// Keys (a missing key keeps the value held): "amount", "impulse", "stun",
// "dmgType" (a name the registry does not know: the type "default"); area:
// "isIgnoreVisibility" and the shape's filter flags "isIgnoreSender",
// "isIgnoreEnvObj", "isAffectPlayerOnly", "isAffectPlayerAndAIOnly",
// "isIgnoreShooter"; sphere: "radius" (else "outerRadius") and
// "innerRadius" (zero or less: full damage nowhere, the fall starts at the
// origin); capsule: "radius" and "lseg" (the segment from the origin along
// the direction).
//
// Sphere falloff (not a direct hit): inner = innerRadiusScale x innerRadius
// x dmgScale, outer = outerRadiusScale x radius x dmgScale; the value in
// full within inner, falling linearly to 0 at outer. The search itself
// reaches outerRadiusScale x radius (no dmgScale). Capsule: value x dmgScale
// falling linearly to 0 at radius x dmgScale from the segment. A direct hit
// takes value x dmgScale.
//
// Local players are the only receivers tested for cover: an area
// dispatcher casts one ray per local-player candidate (none with
// "isIgnoreVisibility" on it or on its type). A search examines at most 100
// instances, 100 zones per receiver and 100 candidates (zones past them are
// dropped, with one log line per dispatch) and allocates nothing per
// receiver beyond the damage record.
//
// Dispatchers are counted (dscDESC): they live on the heap behind counted
// references, and every queued dispatch holds one. The area dispatcher's
// blast direction and clearance are worked out by each Dispatch; receivers
// of a queued dispatch are tested with the values the latest one left.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/dsc_desc.h"
#include "engine/damage/dmg_damage.h"
#include "engine/ds/ds_ref.h"
#include "engine/m3d/m3d_vector.h"

class entENTITY;
class objINSTANCE;
class psSECTION;

// The bounds of one area search.
inline constexpr int32_t dmgMAX_INSTANCES = 100;
inline constexpr int32_t dmgMAX_CANDIDATES = 100;

// The shape's filter flags.
enum : uint32_t {
    dmgSHAPE_IGNORE_SENDER = 0x1,           // "isIgnoreSender": not the sender's nor the shooter's instance
    dmgSHAPE_IGNORE_ENV_OBJ = 0x2,          // "isIgnoreEnvObj": not environment objects
    dmgSHAPE_AFFECT_PLAYER_ONLY = 0x8,      // "isAffectPlayerOnly": the local players only
    dmgSHAPE_AFFECT_PLAYER_AND_AI = 0x10,   // "isAffectPlayerAndAIOnly": the character group only
    dmgSHAPE_IGNORE_SHOOTER = 0x20,         // "isIgnoreShooter": not the shooter's instance
};

// The receivers' zones one search found, at most dmgMAX_CANDIDATES.
struct dmgCANDIDATE_LIST {
    // Empty, and nothing dropped.
    void Clear();
    // Appends the zone with the receiver of its entity when the search
    // found it (null: the run finds it); past the capacity counts it
    // dropped (false).
    bool Add(const dmgCANDIDATE& zone, dmgRECEIVER* receiver = nullptr);
    // The same, taking the zone over (its entity reference moves).
    bool Add(dmgCANDIDATE&& zone, dmgRECEIVER* receiver = nullptr);

    int32_t count = 0;
    int32_t dropped = 0;
    dmgCANDIDATE items[dmgMAX_CANDIDATES];
    // The receiver of items[i]'s entity, found once by the search; good
    // while that entity lives.
    dmgRECEIVER* receivers[dmgMAX_CANDIDATES] = {};
};

class dmgDISPATCHER : public dscDESC {
public:
    // ReadParams of the section.
    void DeclareFields(const psSECTION& section, const char* context) override;

    // "amount", "impulse", "stun", "dmgType".
    virtual void ReadParams(const psSECTION& section);
    // Hands a copy of the parameters to the registry (see the top); true.
    // The caller's parameters may change (the sphere's splash factors).
    virtual bool Dispatch(dspPARAMS& params);
    // The splash receivers' zones: none here.
    virtual void FindCandidates(dmgCANDIDATE_LIST& list, const dspPARAMS& params);
    // The reach for the parameters: -1 here.
    virtual float GetRadius(const dspPARAMS& params) const;
    // Builds the damage record and delivers push and damage to `entity`;
    // `receiver` is dmgFindReceiver(entity), found once by the caller.
    virtual void ApplyToReceiver(entENTITY* entity, dmgRECEIVER* receiver, const dspPARAMS& params);
    // The value by distance and dmgScale: value x dmgScale here.
    virtual float ScaleAmount(const dspPARAMS& params, float value) const;
    // Whether `entity` may take the dispatch: without a receiver (`receiver`
    // is dmgFindReceiver(entity)) true, else the receiver's
    // AcceptsHitObject.
    virtual bool AcceptReceiver(entENTITY* entity, const dmgRECEIVER* receiver, const dspPARAMS& params);
    // Fills the hit record of the parameters for one zone: nothing here.
    virtual void MakeHitRecord(const dmgCANDIDATE& zone, dspPARAMS& params);

    // The damage type of the records it hands out (the registry's "default"
    // until "dmgType" names one).
    const dmgTYPE* GetType() const;

    const dmgTYPE* damageType = nullptr;
    float impulse = 0.0f;
    float amount = 0.0f;
    float stun = 0.0f;
};

// The shape of an area dispatcher.
class dmgSHAPE {
public:
    virtual ~dmgSHAPE() = default;
    // Whether the point lies inside the shape as the parameters place it.
    virtual bool Contains(const dspPARAMS& params, const m3dV& point) const = 0;
    // The shape's keys and the filter flags.
    virtual void ReadParams(const psSECTION& section);
    // The instances of the collision world the shape may reach (those whose
    // entity has a receiver), at most capacity; answers the count. With
    // `receivers` (capacity entries), each instance's receiver beside it,
    // or null where it was not kept (to be found again).
    virtual int32_t Query(const dspPARAMS& params, objINSTANCE** out, int32_t capacity,
                          dmgRECEIVER** receivers = nullptr) const = 0;
    // How far from its line the shape reaches receivers' boxes.
    virtual float GetReach(const dspPARAMS& params) const = 0;
    // The point of the entity's instance box nearest to the shape's line
    // through `point` along `direction`, when it lies within `reach`.
    virtual bool LineTest(entENTITY* entity, const m3dV& point, const m3dV& direction, float reach,
                          m3dV& out) const = 0;

    uint32_t flags = 0;
};

class dmgSHAPE_SPHERE : public dmgSHAPE {
public:
    bool Contains(const dspPARAMS& params, const m3dV& point) const override;
    void ReadParams(const psSECTION& section) override;
    int32_t Query(const dspPARAMS& params, objINSTANCE** out, int32_t capacity,
                  dmgRECEIVER** receivers = nullptr) const override;
    float GetReach(const dspPARAMS& params) const override;
    bool LineTest(entENTITY* entity, const m3dV& point, const m3dV& direction, float reach, m3dV& out) const override;

    float radius = 0.0f;
    float innerRadius = -1.0f;
};

class dmgSHAPE_CAPSULE : public dmgSHAPE {
public:
    bool Contains(const dspPARAMS& params, const m3dV& point) const override;
    void ReadParams(const psSECTION& section) override;
    int32_t Query(const dspPARAMS& params, objINSTANCE** out, int32_t capacity,
                  dmgRECEIVER** receivers = nullptr) const override;
    float GetReach(const dspPARAMS& params) const override;
    bool LineTest(entENTITY* entity, const m3dV& point, const m3dV& direction, float reach, m3dV& out) const override;

    float lseg = 0.0f;
    float radius = 0.0f;
};

// The common part of the sphere and the capsule.
class dmgDISPATCHER_AREA : public dmgDISPATCHER {
public:
    // The base keys, "isIgnoreVisibility", then the shape's.
    void ReadParams(const psSECTION& section) override;
    // The blast direction (the hit surface's normal, else the stored one)
    // and the clearance ray, then the base Dispatch.
    bool Dispatch(dspPARAMS& params) override;
    // The shape's search with the reject filter (see the top).
    void FindCandidates(dmgCANDIDATE_LIST& list, const dspPARAMS& params) override;
    // The base test; then a local player must be in sight of the blast.
    bool AcceptReceiver(entENTITY* entity, const dmgRECEIVER* receiver, const dspPARAMS& params) override;
    void MakeHitRecord(const dmgCANDIDATE& zone, dspPARAMS& params) override;

    // Stores the blast direction.
    virtual void SetDirection(const m3dV& value) { direction = value; }
    // The stored direction, the one to use.
    const m3dV& UseStoredDirection() const { return direction; }
    virtual bool LineTest(entENTITY* entity, const m3dV& point, const m3dV& dir, float reach, m3dV& out) const;
    // "isIgnoreVisibility" on the dispatcher or its type.
    bool IgnoresVisibility() const;

    virtual dmgSHAPE& Shape() = 0;
    virtual const dmgSHAPE& Shape() const = 0;

    bool isIgnoreVisibility = false;
    float clearance = 0.0f;
    m3dV direction{0.0f, 1.0f, 0.0f};
};

class dmgDISPATCHER_SPHERE : public dmgDISPATCHER_AREA {
public:
    // The shooter's splash upgrade for the gun type (its factors go into the
    // caller's parameters), then the area Dispatch.
    bool Dispatch(dspPARAMS& params) override;
    float GetRadius(const dspPARAMS& params) const override;
    float ScaleAmount(const dspPARAMS& params, float value) const override;
    dmgSHAPE& Shape() override { return shape; }
    const dmgSHAPE& Shape() const override { return shape; }

    dmgSHAPE_SPHERE shape;
};

class dmgDISPATCHER_CAPSULE : public dmgDISPATCHER_AREA {
public:
    float GetRadius(const dspPARAMS& params) const override;
    float ScaleAmount(const dspPARAMS& params, float value) const override;
    dmgSHAPE& Shape() override { return shape; }
    const dmgSHAPE& Shape() const override { return shape; }

    dmgSHAPE_CAPSULE shape;
};

// A new dispatcher of the class (a class of the brand "dispatcher") with
// the section's keys read; null when the brand has no such class (an empty
// name too).
dsREF_PTR<dmgDISPATCHER> dmgCreateDispatcher(const char* className, const psSECTION& section);
// Registers "dmg_base" (parent "null"), "dmg_point", "dmg_sphere" and
// "dmg_capsule" (parent "dmg_base") in the brand; the registry does it when
// it makes its brands.
void dmgRegisterDispatchers(BRAND* brand);
