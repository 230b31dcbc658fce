// "ai_fireable": the health property of AI units, a subclass of "main"
// (propFIREABLE) whose owners are AI units ("ai_brain").
//
// Ignored hits (neither wound nor kill), unless a ragdoll was asked for:
// from a living AI unit that is the unit itself, or a team mate (the same
// team) while the unit does not accept friendly fire (aiFLAG2_FRIENDLY_FIRE
// clear) and the shooter does not force it (aiFLAG_NO_FINISH's neighbour
// 0x4000 of its state flags clear); never an "explosive" hit, never while
// the property's friendly fire is on.
//
// The amount that arrives: an anonymous hit above 1,000,000 as it is; in
// revitalize mode (without a ragdoll) x 1e-9 until the body state "can_bleed"
// is set; from an AI unit x its damage curve at their distance; from a
// local player x 1e-9 for a class with "abilIsTinyDamageFromPlayer". A hit
// that leaves the unit alive is reported: "OnWounded()" and the
// perception's Hit (the unit that dealt it hears of it through the route of
// every health property, propFIREABLE::ReportToAttacker).
//
// Death: revitalize mode (without a ragdoll) makes the unit bleed (condition
// aiFLAG_DEAD_ALT, "OnBleed", no "OnDeath"); otherwise "OnDeath(type, dmg)",
// the body's "bfsm__die", the unit's death handler (aiDEATH_HANDLER, its one
// death path), then "OnAIKill(unit, dmg)". Revitalize clears the bleeding.
//
// Die(kind), the script's "Die(nameSeq)": "REMOVE" takes the unit out of the
// world once (mark 0x200); other kinds, one at a time: "RAGDOLL" revives a
// bleeding unit first and asks for the ragdoll (impulse 2,000,000,
// "ragdoll__start"); "HIDE" removes it; others do nothing to the dead; then
// a killing hit of health + 10 from a random point 5 beside and 2 above,
// marked "PIERCE" 0x40, "MIND" 0x20, "KEEP" 0x80 (impulse 2,000,000),
// "BURN" 0x100, "WATER" 0x10 in the unit's condition flags; an unknown kind
// still kills.
//
// Dead AI units keep accepting hits (their bodies can still be shot).
//
// A wound (hit level 1 and below, the unit started) reaches the body as
// "hit__wounding" carrying the body's own hit record of the damage, which
// the body's hit states read and write: the body library builds it and
// installs the hook that does (aiSetWoundBodyHook; it builds on this
// library). Without the hook the body hears nothing of a wound.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/attack/prop_fireable.h"

class aiUNIT;

// The death marks in the unit's condition flags.
enum : uint32_t {
    aiDEATH_WATER = 0x10,
    aiDEATH_MIND = 0x20,
    aiDEATH_PIERCE = 0x40,
    aiDEATH_KEEP = 0x80,
    aiDEATH_BURN = 0x100,
    aiDEATH_REMOVED = 0x200,
    aiDEATH_RAGDOLL_FROM_BLEEDING = 0x1000000,
};

// The property state bit: a death kind is being applied.
inline constexpr uint32_t aiFIREABLE_APPLYING_KIND = 0x80;

class aiFIREABLE_DESC : public propFIREABLE_DESC {
public:
    const dsCLASS_MASK& GetClassMask() const override;
    // The hit-reaction level ("hitLevel", 0): 2 and above sends "hit__apply"
    // to the body with every hit; 1 and below "hit__wounding".
    void ReadParams(const psSECTION& section, const char* context) override;

    int32_t hitLevel = 0;
    static dsCLASS_MASK s_classMask;
};

class aiFIREABLE : public propFIREABLE {
public:
    bool AcceptsHitObject(const dmgTYPE* type, bool directHit, const entHIT_INFO& hit) const override;
    void OnDamage(const dmgDAMAGE& damage) override;
    void ApplyDamage(const dmgSIMPLE_DAMAGE& damage) override;
    // A hit of a gun type on a unit alive before it: "sps_hit" to the
    // shooting statistics (when they run), a kill when it died of it.
    void ReportHitToStatistics(const dmgSIMPLE_DAMAGE& damage, bool wasDead) const;
    void DieFromDamage(const dmgSIMPLE_DAMAGE& damage) override;
    void DieByKind(const char* kind) override;
    void Revitalize() override;

    // See the top.
    bool IsIgnoredDamage(const dmgSIMPLE_DAMAGE& damage) const;
    // The amount that arrives of the hit.
    float ArrivingAmount(const dmgSIMPLE_DAMAGE& damage) const;
    bool IsRagdollRequested() const { return m_ragdoll; }
    // The last killing hit a death kind made.
    const dmgDAMAGE& GetLastKill() const { return m_lastKill; }
    aiUNIT* GetUnit() const;

private:
    const aiFIREABLE_DESC* AiDesc() const;
    void SendToBody(const char* event, const void* data) const;

    bool m_ragdoll = false;
    dmgDAMAGE m_lastKill{nullptr, 0.0f};
};

// Hands the unit's body a wound: "hit__wounding" with the body's hit record
// of the damage; the owner is the unit's entity.
using aiWOUND_BODY_HOOK = void (*)(iaIACTOR& owner, const dmgSIMPLE_DAMAGE& damage);
// Installs the hook (null: wounds reach no body); answers the one before.
aiWOUND_BODY_HOOK aiSetWoundBodyHook(aiWOUND_BODY_HOOK hook);

// atkRegisterFireableSubclass of "ai_fireable" under "main".
bool atkRegisterAiFireable();
