// "prop_damager": the damaging volume of an entity, which hurts whatever
// comes near it at a steady rate while it is enabled and not paused.
//
// Every "timerHit" seconds of running updates (a countdown that drops the
// rest of the frame it runs out in, so at most one pulse a frame; 0 never
// pulses) the volume takes the instances in its shape's bounds (dmg_model.h:
// "dmgModelName" "cylinder" exactly, else a sphere, of "radius", placed by
// the model objects "objOrig" and "objBase"; at most 100 instances, only the
// players-and-AI group with "isAffectPlayerAndAIOnly"), or the local players
// alone with "isAffectPlayersOnly", and hands each entity its shape holds,
// never its own, to its damage list ("damage", dmg_dispatcher_list.h): the
// dispatch parameters name the volume's entity as sender and shooter, start
// at its position and hit the receiver at the centre of the shape's bounds.
// While the entity has no instance or its instance is disabled the
// countdown stands still.
//
// Its two switches are independent: enabled (at construction) and paused
// (not at construction); neither resets the countdown. Scripts reach them
// through "IsDamageEnabled() : bool", "EnableDamage(isEnable : bool =
// true)" and "PauseDamage(isPaused : bool = true)"; the gravity-affected
// object switches damage dealing on while the gravity link holds it and
// off when it lets go.
//
// Main thread only.
#pragma once

#include <memory>

#include "engine/actor/prop_base.h"
#include "engine/attack/dmg_model.h"
#include "engine/damage/dmg_dispatcher_list.h"
#include "engine/ds/ds_string.h"

class entENTITY;

class propDAMAGER_DESC : public propDESC {
public:
    // The mask of "prop_damager", derived from the property base's.
    const dsCLASS_MASK& GetClassMask() const override;
    // The propDESC keys, then "timerHit", "radius", "objBase", "objOrig",
    // "damage", "dmgModelName", "isAffectPlayerAndAIOnly",
    // "isAffectPlayersOnly" (a missing key keeps the value held).
    void ReadParams(const psSECTION& section, const char* context) override;
    // The propDESC build, then RegisterNatives on the class built.
    bool BuildClass(bool argument, bool force) override;
    // The base step, then (once, unless skipNatives) the three natives.
    int RegisterNatives(const sslCLASS_REF& cls) override;
    bool HasScriptInterface() const override { return true; }

    float timerHit = 0.5f;
    float radius = 0.5f;
    dsSTRING objBase;
    dsSTRING objOrig;
    dmgDISPATCHER_LIST damage;
    dsSTRING dmgModelName;
    bool isAffectPlayerAndAIOnly = false;
    bool isAffectPlayersOnly = false;
    bool skipNatives = false;

    static dsCLASS_MASK s_classMask;

private:
    bool m_nativesBound = false;
};

class propDAMAGER : public propBASE {
public:
    // The shape from the description, placed on the owner; the countdown
    // from "timerHit". True (a shape without its objects never damages).
    bool Init() override;
    // One frame of the countdown and, when it runs out, one pulse.
    void Update() override;
    // The property's script object (with "createSslObject"), then the shape.
    void Term() override;

    virtual bool IsDamageEnabled() const { return m_enabled; }
    virtual void EnableDamage(bool enable) { m_enabled = enable; }
    virtual void PauseDamage(bool pause) { m_paused = pause; }
    bool IsDamagePaused() const { return m_paused; }

    // One pulse on one receiver (see the top).
    void AffectEntity(entENTITY* entity);

    float GetTimer() const { return m_timer; }
    const dmgMODEL* GetModel() const { return m_model.get(); }

private:
    const propDAMAGER_DESC* DamagerDesc() const;
    entENTITY* OwnerEntity() const;

    float m_timer = 0.5f;
    bool m_enabled = true;
    bool m_paused = false;
    std::unique_ptr<dmgMODEL> m_model;
};

// Registers "prop_damager" under "prop_base" unless it is registered; true,
// nothing done, without the property registry.
bool atkRegisterDamagerProperty();

// The first damaging volume in the property tree (depth first); null for
// none.
propDAMAGER* atkFindDamager(propBASE* root);
