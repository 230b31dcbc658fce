// "main": the fireable property, the health of anything that can be hit,
// and "main_rb", its variant for plain physics props, whose hits change
// nothing.
//
// propFIREABLE keeps the maximum and current health, a flag word (bit 0
// invulnerable, bit 4 tested before pieces break, bit 16 invulnerable to
// physics) and its description's two strength tables (the sensitivity
// tables "dmg_sensitivity" and "imp_sensitivity", dmg_sensitivity.h),
// evaluated for a hit's object, its damage type, its direct-hit mark and a
// scale. It is the damage receiver (dmgRECEIVER) that propFindFireable
// reaches. Its description reads "hp" (the maximum health),
// "isInvulnerable" (flag bit 0), the two tables and "dmg_obj" (the names of
// the model's objects a hit may land on; empty: all) before a subclass's
// keys, each missing key keeping the value held, so derived classes inherit
// (a table a derived class changes is its own copy). A
// hit runs through its operations in their slot order: RedeliverHit,
// ListReceivers, CanBeHit, GetDamageProfileName, ApplyHit, ReceiveHit. The
// base ApplyHit takes the damage strength times the amount off the health
// (dying at 0) and raises "OnHit" on the property's script object, its last
// argument the hit as a compact damage (the script type "dmgSIMPLE_DAMAGE",
// dmg_simple_damage_ref.h); Revitalize raises "OnRevitalize".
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
#include "engine/attack/dmg_sensitivity.h"
#include "engine/damage/dmg_damage.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

class BRAND_KIND;
class iaIACTOR;
class m3dOBJECT;
class psSECTION;
class sslOBJ_REF;

// The fireable's flag word.
enum : uint32_t {
    propFIREABLE_INVULNERABLE = 0x1,
    propFIREABLE_PIECES_GUARD = 0x10,
    propFIREABLE_INVULNERABLE_PHYS = 0x10000,
};

class propFIREABLE_DESC : public propDESC {
public:
    // The mask of "main" (propKIND_FIREABLE).
    const dsCLASS_MASK& GetClassMask() const override;
    // The propDESC keys, then "hp", "isInvulnerable", "dmg_sensitivity",
    // "imp_sensitivity" and "dmg_obj" (a present list replaces the names
    // held).
    void ReadParams(const psSECTION& section, const char* context) override;
    // The propDESC build, then "OnHit" (ApplyHit) and "OnRevitalize()"
    // added to the class built when missing.
    bool BuildClass(bool argument, bool force) override;
    bool HasScriptInterface() const override { return true; }

    float maxHealth = 100.0f;
    uint32_t flags = 0;
    dmgSTRENGTH_TABLE damageStrength{"dmg_sensitivity"};
    dmgSTRENGTH_TABLE impulseStrength{"imp_sensitivity"};
    dsVECTOR<dsSTRING> damageObjects;
};

// One receiver of a hit that ListReceivers names: the whole entity, or one
// object of its model.
struct propFIREABLE_RECEIVER {
    bool wholeEntity = false;
    m3dOBJECT* object = nullptr;
    dsWEAK_REF<iaIACTOR> entity;
};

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
    // Appends the owner as a receiver: {not the whole entity, the owner's
    // model root (null without an instance), the owner}.
    virtual void ListReceivers(dsVECTOR<propFIREABLE_RECEIVER>& out);
    // Not dying or dead, some damage strength for the hit, and a hit object
    // that is one of the damage objects.
    virtual bool CanBeHit(const dmgDAMAGE& damage) const;
    // "Damage_base".
    virtual const char* GetDamageProfileName() const;
    // TakeHit, reported.
    virtual void ApplyHit(const dmgDAMAGE& damage);
    // A hit that can land (CanBeHit, whose strength test it relies on: an
    // override without that test overrides this too) on a fireable that
    // is not invulnerable: ApplyHit.
    virtual void ReceiveHit(const dmgDAMAGE& damage);

    // Invulnerable by its own flag.
    bool IsInvulnerable() const { return (m_flags & propFIREABLE_INVULNERABLE) != 0; }
    // The damage table counts some of a hit of 2,000,000 of its type on its
    // object (at least 1e-6; dmgSTRENGTH_TABLE::IsSensitive).
    bool HasStrength(const dmgDAMAGE& damage) const;
    // Invulnerable, or no damage strength for the hit (HasStrength).
    bool Rejects(const dmgDAMAGE& damage) const;
    // Health to maximum, the state cleared, then "OnRevitalize" on the
    // script object when its class has it.
    void Revitalize();
    // Whether a hit on the object counts: any object (null too) when the
    // description names none, else only a named one.
    bool IsDamageObject(const m3dOBJECT* object) const;
    // The scale as the damage or impulse table counts the hit (for
    // `object`, else the hit object); the scale itself without a table.
    float DamageStrength(const dmgDAMAGE& damage, float scale, const m3dOBJECT* object = nullptr) const;
    float ImpulseStrength(const dmgDAMAGE& damage, float scale, const m3dOBJECT* object = nullptr) const;

    float GetHealth() const { return m_health; }
    float GetMaxHealth() const { return m_maxHealth; }
    uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t flags) { m_flags = flags; }

protected:
    const propFIREABLE_DESC* FireableDesc() const;
    // The damage strength of the amount off the health; at 0 the state is
    // dying; then, with report, RaiseOnHit with the type's name, that
    // strength, the hit object's name ("" without one), the health left and
    // the distance from the hit point to the sender's entity's instance (0
    // without one). A subclass that reports hits on parts of its owner
    // itself takes its own share without a report.
    void TakeHit(const dmgDAMAGE& damage, bool report);
    // "OnHit(sender : object, dmgType : string, dmgAmount: float, objName :
    // string, health : float, distance : float, capsuleID : string, dmg :
    // dmgSIMPLE_DAMAGE)" on the property's script object when its class has
    // it: the sender's script object (null without one), the texts and
    // values given, an empty capsule and a compact damage made from the
    // damage (the script's own copy).
    void RaiseOnHit(const dmgDAMAGE& damage, const dsSTRING& typeText, float amount, const char* objectName,
                    float health, float distance);
    // The position of the sender's entity's instance; false for another
    // sender or an entity without an instance.
    static bool SenderPosition(const dmgDAMAGE& damage, m3dV& out);
    // The member index of the event on the object's class; -1 without the
    // object or the event.
    static int FindEvent(const sslOBJ_REF& object, dsSTRID name);

private:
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

// Enters the compact damage's script type (atkRegisterDamageScriptTypes),
// registers "main" under "prop_base" (kind mask propKIND_FIREABLE) when it
// is missing, then the subclass `name` through registerClass. A second
// registration of `name` is refused and logged (false). True, nothing
// done, without the property registry.
bool atkRegisterFireableSubclass(const char* name, void (*registerClass)(BRAND_KIND* brand));

// atkRegisterFireableSubclass of "main_rb" under "main".
bool atkRegisterRbProperty();
