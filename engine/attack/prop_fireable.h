// "main": the fireable property, the health of anything that can be hit,
// and "main_rb", its variant for plain physics props, whose hits change
// nothing.
//
// propFIREABLE keeps the maximum and current health, a flag word (bit 0
// invulnerable, bit 4 tested before pieces break, bit 16 invulnerable to
// physics) and its description's two strength tables (dmgHIT_STRENGTH:
// damage and impulse), evaluated for a hit's damage type, its direct-hit
// mark and a scale. It is the damage receiver (dmgRECEIVER) that
// propFindFireable reaches. A hit runs through its operations in their
// slot order: RedeliverHit, ListReceivers, CanBeHit, GetDamageProfileName,
// ApplyHit, ReceiveHit. The base ApplyHit takes the damage strength times
// the amount off the health (dying at 0) and raises "OnHit" on the
// property's script object.
//
// propRB ("main_rb") replaces ApplyHit with nothing; its description adds
// "impMaxImpact" (default 2,000,000, read after the fireable keys with the
// value held as default, so derived classes inherit it), kept for the
// physics code that compares impacts with it.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/prop_base.h"
#include "engine/damage/dmg_damage.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/os/os_stand_in.h"

class BRAND_KIND;

// The fireable's flag word.
enum : uint32_t {
    propFIREABLE_INVULNERABLE = 0x1,
    propFIREABLE_PIECES_GUARD = 0x10,
    propFIREABLE_INVULNERABLE_PHYS = 0x10000,
};

// A strength table: a factor per damage type name (letter case ignored),
// the default factor for the others, and the factor a direct hit adds.
struct dmgHIT_STRENGTH {
    struct ENTRY {
        dsSTRING type;
        float strength = 1.0f;
    };
    dsVECTOR<ENTRY> entries;
    float defaultStrength = 1.0f;
    float directHitFactor = 1.0f;

    // The type's factor (the default one for a null or unlisted type),
    // times directHitFactor for a direct hit, times the scale.
    float Evaluate(const dmgTYPE* type, bool directHit, float scale) const;
    // Sets a type's factor (replacing a listed one).
    void Set(const char* type, float strength);
};

class propFIREABLE_DESC : public propDESC {
public:
    // The mask of "main" (propKIND_FIREABLE).
    const dsCLASS_MASK& GetClassMask() const override;
    // The propDESC build, then "OnHit" (ApplyHit) added to the class built
    // when missing.
    bool BuildClass(bool argument, bool force) override;

    float maxHealth = 100.0f;
    uint32_t flags = 0;
    dmgHIT_STRENGTH damageStrength;
    dmgHIT_STRENGTH impulseStrength;
};

TVX_STAND_IN("propFIREABLE", "the fireable property \"main\": health, flags and strength tables without their class "
                             "keys, damage profiles, hit redelivery, receiver lists or the \"dmg\" record of OnHit");
class propFIREABLE : public propBASE, public dmgRECEIVER {
public:
    // The health starts at the description's maximum.
    bool Init() override;

    uint32_t GetHealthState() const override { return m_state; }
    // ReceiveHit.
    void TakeDamage(const dmgDAMAGE& damage) override;

    // The hit operations, in their slot order.
    // Delivers a hit again: ApplyHit.
    virtual void RedeliverHit(const dmgDAMAGE& damage);
    // The properties that share a hit: none here.
    virtual int32_t ListReceivers(propFIREABLE** out, int32_t capacity);
    // Not invulnerable, dying or dead.
    virtual bool CanBeHit(const dmgDAMAGE& damage) const;
    // "Damage_base".
    virtual const char* GetDamageProfileName() const;
    // The damage strength times the amount off the health; at 0 the state
    // is dying; then, unless a subclass reports the hits itself
    // (SetReportsHits), "OnHit(sender : object, dmgType : string,
    // dmgAmount : float, objName : string, health : float, distance :
    // float, capsuleID : string)" on the script object when its class has
    // it.
    virtual void ApplyHit(const dmgDAMAGE& damage);
    // A hit that can land and is not rejected: ApplyHit.
    virtual void ReceiveHit(const dmgDAMAGE& damage);

    // Invulnerable by its own flag.
    bool IsInvulnerable() const { return (m_flags & propFIREABLE_INVULNERABLE) != 0; }
    // Invulnerable, or no damage strength for the hit.
    bool Rejects(const dmgDAMAGE& damage) const;
    // Health to maximum, the state cleared.
    void Revitalize();
    float DamageStrength(const dmgDAMAGE& damage, float scale) const;
    float ImpulseStrength(const dmgDAMAGE& damage, float scale) const;

    float GetHealth() const { return m_health; }
    float GetMaxHealth() const { return m_maxHealth; }
    uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t flags) { m_flags = flags; }

protected:
    const propFIREABLE_DESC* FireableDesc() const;
    // A subclass that routes hits to parts of its owner raises "OnHit"
    // for them itself: the base ApplyHit then raises none.
    void SetReportsHits(bool reports) { m_reportsHits = reports; }
    bool ReportsHits() const { return m_reportsHits; }

private:
    bool m_reportsHits = true;
    float m_maxHealth = 100.0f;
    float m_health = 100.0f;
    uint32_t m_flags = 0;
    uint32_t m_state = 0;
};

class propRB_DESC : public propFIREABLE_DESC {
public:
    // The mask of "main_rb", derived from the fireable's.
    const dsCLASS_MASK& GetClassMask() const override;
    // The fireable keys, then "impMaxImpact".
    void ReadParams(const psSECTION& section, const char* context) override;

    float impMaxImpact = 2000000.0f;
    static dsCLASS_MASK s_classMask;
};

// "main_rb": hits change nothing.
class propRB : public propFIREABLE {
public:
    void ApplyHit(const dmgDAMAGE& damage) override;
};

// Registers "main" under "prop_base" (kind mask propKIND_FIREABLE) when it
// is missing, then the subclass `name` through registerClass. A second
// registration of `name` is refused and logged (false). True, nothing
// done, without the property registry.
bool atkRegisterFireableSubclass(const char* name, void (*registerClass)(BRAND_KIND* brand));

// atkRegisterFireableSubclass of "main_rb" under "main".
bool atkRegisterRbProperty();
