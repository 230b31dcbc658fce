// The physics projectile "pjl_phys" (an entity class under "entity"): a
// thrown object (a grenade) that flies as a free rigid body of its "phys"
// property and blows up through its explosive property (propEXPL, which
// makes the blast happen once on every machine).
//
// The attack dispatcher `dsp_phys` creates it with its throw record
// (dspTHROW_LAUNCH) as the init data: the shooter, the weapon entity and
// the dispatcher's name are kept. When the shooter is alive and the weapon
// entity has a weapon property, the shooter's weapon list decides whether
// the throw goes off at its first contact (the current grade's
// explodeOnCollision for the weapon's type).
//
// Class keys (after the entity's; a missing key keeps the inherited
// value): "maxLifeTime" (5 s): the life time after which it explodes;
// "explodeOnFlashContact" (false): explode on contact with a local player
// or an AI unit; "loseEnergyOnCDT" (false): every contact damps the body
// (angular 7, linear 0.7) and caps its speed at 4.
//
// A contact faster than 3.6 (the contact's normal speed) sets the state
// bit "CDT_HAPPENED". On a machine where the entity's syncable property
// takes part in a session but the entity is hosted elsewhere, neither the
// life time nor a contact explodes it and the energy hook is not called:
// the host's explosion reaches it through the explosive.
//
// Script: "IsHostedHere() : bool" (true without a running session).
//
// Main thread only.
#pragma once

#include "engine/actor/ent_desc.h"
#include "engine/actor/ent_entity.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_string.h"

class dspDESC;
class physBODY;
struct physCOLLISION_EVENT;

class wsPJL_PHYS_DESC : public entity {
public:
    wsPJL_PHYS_DESC() = default;
    wsPJL_PHYS_DESC(const wsPJL_PHYS_DESC&) = default;
    wsPJL_PHYS_DESC& operator=(const wsPJL_PHYS_DESC&) = default;
    ~wsPJL_PHYS_DESC() override;

    void GetClassMask(dsCLASS_MASK& out) const override;
    static dsCLASS_MASK s_classMask;

    // The entity's members, then "IsHostedHere() : bool", once per
    // description tree.
    bool RegisterScriptMethods() override;

    float maxLifeTime = 5.0f;
    bool explodeOnFlashContact = false;
    bool loseEnergyOnCDT = false;

protected:
    bool ParseFields(const psSECTION& section, const char* context) override;

private:
    uint8_t m_bound = 0;
};

class wsPJL_PHYS : public entENTITY {
public:
    // The contact speed above which "CDT_HAPPENED" is set.
    static constexpr float CDT_SPEED = 3.6f;
    // What "loseEnergyOnCDT" does at a contact.
    static constexpr float CDT_ANGULAR_DAMPING = 7.0f;
    static constexpr float CDT_LINEAR_DAMPING = 0.7f;
    static constexpr float CDT_MAX_SPEED = 4.0f;

    wsPJL_PHYS() = default;
    ~wsPJL_PHYS() override;

    // data: a const dspTHROW_LAUNCH* (0: none, as a placed object).
    bool Init(intptr_t data) override;
    // Starts the body once it exists, ages, and explodes past "maxLifeTime"
    // where the entity is hosted.
    void Update() override;
    void Term() override;
    // The entity's contact handling, "CDT_HAPPENED", the contact explosion,
    // then OnContactEnergy (see the top).
    void OnContact(const physCOLLISION_EVENT& contact) override;

    // Called at the end of every contact handled here; this class applies
    // "loseEnergyOnCDT".
    virtual void OnContactEnergy(const physCOLLISION_EVENT& contact);
    // The explosive's Explode with the shooter as instigator; nothing
    // without an explosive or once it has exploded.
    void Explode();

    // False only while a session runs, the entity is synchronised and
    // another machine hosts it.
    bool IsHostedHere() const;
    // The fuse: the life time runs only while it is lit (from Init on).
    // Lighting an unlit fuse starts the life time from 0; putting it out
    // holds it.
    void SetFuseLit(bool lit);
    bool IsFuseLit() const { return m_launched; }
    float GetLifeTime() const { return m_lifeTime; }
    float GetAge() const { return m_age; }
    bool IsBodyStarted() const { return m_bodyStarted; }
    bool ExplodesOnContact() const { return m_explodeOnContact; }
    entENTITY* GetShooter() const { return m_shooter.Get(); }
    dspDESC* GetDispatch() const { return m_dispatch.Get(); }
    const wsPJL_PHYS_DESC* PhysDesc() const;

protected:
    // The main body of the "phys" property; null before it is made.
    physBODY* MainBody() const;
    // The main body's angular, then linear damping, and its speed capped at
    // maxSpeed; nothing without a body.
    void DampBody(float maxSpeed, float linearDamping, float angularDamping);

private:
    dsWEAK_REF<entENTITY> m_shooter;
    dsREF_PTR<dspDESC> m_dispatch;
    dsSTRING m_dispatcherName;
    bool m_bodyStarted = false;
    bool m_explodeOnContact = false;
    bool m_launched = false;
    float m_lifeTime = 0.0f;
    float m_age = 0.0f;
};

// Registers "pjl_phys" under "entity" (once); true, nothing done, before
// the entity classes exist.
bool wsRegisterPjlPhys();
