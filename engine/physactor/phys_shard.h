// "phys_shard": a light debris piece. An entity with a 3D instance that
// flies on a simple ballistic path (its velocity, less the record's gravity
// each second, and a constant spin) with no body in the physics world; it
// is hidden once its hide time has passed and ends itself when its lifetime
// does.
//
// Init takes the body description it was made from (a const
// physBODY_DESC*, engine/physkit/phys_body_desc.h, or 0) and keeps a copy:
// the extended fields (lifetime, hide-gate and hide-time overrides,
// lifetime spread) only of an extended record (size physEXTENDED_SIZE),
// the defaults otherwise. With a lifetime L above 0 and a spread S (0 when
// not set), a time f is drawn from the shared random generator between
// L - S (clamped into 0..1000) and L + S: the hide gate is the override or
// f x 0.9, the hide time the override or f, the lifetime the larger of f
// and the hide time + 15. Without one: hidden after 1.5 s, ended after 15 s.
//
// Entities of the class update at priority 40 unless their class section
// gives one.
//
// Main thread only.
#pragma once

#include "engine/actor/ent_desc.h"
#include "engine/actor/ent_entity.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/physkit/phys_body_desc.h"

class entPHYS_SHARD_DESC : public entity {
public:
    // Priority 40 unless the class section gives one.
    entPHYS_SHARD_DESC();
    entPHYS_SHARD_DESC(const entPHYS_SHARD_DESC&) = default;
    entPHYS_SHARD_DESC& operator=(const entPHYS_SHARD_DESC&) = default;
    ~entPHYS_SHARD_DESC() override;

    // The mask of "phys_shard".
    void GetClassMask(dsCLASS_MASK& out) const override;
    // All zero until the class is registered.
    static dsCLASS_MASK s_classMask;

protected:
    // The entity's fields; priority 40 unless given.
    bool ParseFields(const psSECTION& section, const char* context) override;
};

class entPHYS_SHARD : public entENTITY {
public:
    entPHYS_SHARD() = default;
    ~entPHYS_SHARD() override;

    // data: a const physBODY_DESC* or 0 (see the top); then the entity's
    // Init, whose answer it returns.
    bool Init(intptr_t data) override;
    // The effects and properties; age += frame time; past the lifetime the
    // entity's end is queued; hidden (instance flag objINST_DISABLED) while
    // the instance has a root object, the hide gate is above 0 and the age
    // past the hide time; otherwise it moves and spins.
    void Update() override;

    const physBODY_DESC_EX& GetRecord() const { return m_record; }
    float GetAge() const { return m_age; }
    float GetLifetime() const { return m_lifetime; }
    float GetHideGate() const { return m_hideGate; }
    float GetHideTime() const { return m_hideTime; }
    const m3dV& GetVelocity() const { return m_velocity; }

private:
    physBODY_DESC_EX m_record;
    float m_age = 0.0f;
    float m_lifetime = 15.0f;
    float m_hideGate = 0.5f;
    float m_hideTime = 1.5f;
    m3dV m_velocity{0.0f, 0.0f, 0.0f};
};

// Registers "phys_shard" under "entity" in the actor brand: once, and its
// class bit once however often it is called. False without the brand or
// its "entity".
bool physRegisterShard();
