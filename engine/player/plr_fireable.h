// "plr_fireable": the player's health, a subclass of "main" (propFIREABLE).
//
// On top of the shared health it regenerates after a delay without damage
// ("regenSpeed" points a second once "timeBeginRegen" seconds passed, up to
// the maximum), keeps a measure of recent damage halved every
// "recentDamageHalflife" seconds (the camera's damage shake asks it through
// HasAccumulatedDamage), scales every damage by a script-set sensitivity,
// absorbs hits for "lowHealthGodModeDuration" seconds of level time once
// health is at or below "lowHealthGodMode", and drops damage while the
// frame runs in cinematic mode, from the co-op partner, from a player's gun
// when "isAcceptDamageFromPlayer" is false, between multiplayer teams of
// relation 2 while "HackCheckFF" is set, and from allied AI units.
//
// It reports to the callbacks of the owner's "fsm" property:
// "cb_health_changed" (the property, propFIREABLE*), "cb_dmg_modifier"
// (plrDMG_MODIFIER, before a hit is taken: the callbacks may scale it),
// "bfsm__dmg_applied" (plrDMG_APPLIED, plr_camera.h) and "bfsm__die" (the
// killing dmgSIMPLE_DAMAGE); every routed hit goes to the owner's machine
// as "hit__apply" with {"dmg"}. A hit's stun factor starts the sound stun
// (intensity amount × stun); a type with "isNoKillPLayer" does nothing more.
// In cover without shooting or peeking (the use processor's "hideout"
// without "body_shooting" or "floor_ho_minizoom") damage does not restart
// the regeneration delay. While regenerating the health goes to the other
// clients at most every 0.5 s and once more at the maximum.
//
// Script functions: "SetDamageSens(sensitivity : float = 1.0)",
// "IsHealthRegenEnabled() : bool", "SetHealthRegenEnabled(isOn : bool =
// true)", "Stun(amount : float)", "DbgRevitalize()"; a call without its
// argument changes nothing and leaves "Not enough arguments, 1 expected"
// as the call's diagnostic.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/attack/prop_fireable.h"

class propFSM;
class usePROCESSOR;

// The record of "cb_dmg_modifier": the damage about to be taken (scaled in
// place) and a mark byte (0 when handed over).
struct plrDMG_MODIFIER {
    dmgDAMAGE* damage = nullptr;
    uint8_t mark = 0;
};

// The record of "bfsm__revitalize_body": where the revived body stands and
// which way it faces. The body reads it as its position-direction record
// (engine/body's bfsmPOS_DIR, which checks that the two agree): the same
// three vectors in the same order.
struct plrREVITALIZE_BODY {
    m3dV position = {0.0f, 0.0f, 0.0f};
    m3dV direction = {0.0f, 0.0f, 1.0f};
    m3dV up = {0.0f, 1.0f, 0.0f};
};

class plrFIREABLE_DESC : public propFIREABLE_DESC {
public:
    const dsCLASS_MASK& GetClassMask() const override;
    // The "main" keys, then the keys below ("recentDamageHalflife" is 1.0
    // unless the section gives it).
    void ReadParams(const psSECTION& section, const char* context) override;
    int RegisterNatives(const sslCLASS_REF& cls) override;

    float regenSpeed = 3.0f;
    float timeBeginRegen = 2.0f;
    float recentDamageHalflife = 1.0f;
    float timeHitStateSparse = 1.0f;
    float lowHealthGodMode = 0.0f;
    float lowHealthGodModeDuration = 0.0f;
    float heartBeatStartHealthLevel = 0.0f;
    float desaturationStartHealthLevel = 0.0f;
    float fullDesaturationHealthLevel = 0.0f;
    bool isAcceptDamageFromPlayer = true;

    static dsCLASS_MASK s_classMask;

private:
    bool m_playerNativesBound = false;
};

class plrFIREABLE : public propFIREABLE {
public:
    // The base start, then the regeneration state reset and
    // "cb_health_changed".
    bool Init() override;
    // The base update, then regeneration and the recent-damage decay.
    void Update() override;
    // Dropped by the filter, else stun, "cb_dmg_modifier" and the base.
    void TakeDamage(const dmgDAMAGE& damage) override;
    // "hit__apply" to the owner's machine.
    void OnDamage(const dmgDAMAGE& damage) override;
    // Sensitivity, "bfsm__dmg_applied", recent damage, the regeneration
    // delay and the low-health window, then the base.
    void ApplyDamage(const dmgSIMPLE_DAMAGE& damage) override;
    // Death muting, dead, "OnDeath", "bfsm__die", the object event
    // "LOW_HEALTH_STOP" on the owner, the death message; the owner stays.
    void DieFromDamage(const dmgSIMPLE_DAMAGE& damage) override;
    // Stun reset, the base revival, "LOW_HEALTH_STOP", an instance drawn
    // dead (objRENDER_MODE_DEAD) drawn normally again, "cb_health_changed".
    void Revitalize() override;
    // The base, then the event "GodModeToggle" ("isOn" the state after the
    // change, "player_id" the owner's local player index or -1).
    void SetInvulnerable(bool on) override;
    void SetHealth(int32_t percent) override;
    // The base notice, then "cb_health_changed".
    void NotifyHealthChanged(float change) override;
    bool KeepsAccumulatedDamage() const override { return true; }
    bool HasAccumulatedDamage(float threshold) const override { return HasRecentDamage(threshold); }

    // Whether the damage is dropped (see the top).
    virtual bool RejectsDamage(const dmgDAMAGE& damage);
    virtual bool HasRecentDamage(float threshold) const { return threshold <= m_recentDamage; }
    virtual float GetRegenDelay() const;

    void SetDamageSens(float sensitivity) { m_damageSens = sensitivity; }
    float GetDamageSens() const { return m_damageSens; }
    bool IsRegenEnabled() const { return m_regenEnabled; }
    void SetRegenEnabled(bool on) { m_regenEnabled = on; }
    float GetTimeSinceDamage() const { return m_timeSinceDamage; }
    float GetRecentDamage() const { return m_recentDamage; }
    bool IsLowHealthWindowOpen() const { return m_lowHealthOpen; }
    // Health notifications sent while regenerating.
    int32_t CountHealthNotifications() const { return m_notifications; }
    // "DbgRevitalize()": nothing without the owner's player camera; else
    // "bfsm__revitalize_body" and the revival; an owner with a gib body
    // ("gibs") then has it reset and its class's revival handler raised
    // (iaRaiseDescHandler, iaHANDLER_SUSPEND_BIT_CLEARED).
    void DbgRevitalize();

    const plrFIREABLE_DESC* PlayerDesc() const;
    // The owner's first "fsm" and use processor (looked up once).
    propFSM* Fsm();
    usePROCESSOR* UseProcessor();

private:
    void NotifyCallbacks(const char* id, void* data);
    void NotifyHealth();

    float m_timeSinceDamage = -1.0f;
    float m_damageSens = 1.0f;
    float m_previousHealth = 0.0f;
    float m_recentDamage = 0.0f;
    float m_elapsed = 0.0f;
    bool m_regenEnabled = true;
    bool m_lowHealthOpen = false;
    bool m_halflifeReported = false;
    float m_windowStart = 0.0f;
    float m_notifyTimer = -1.0f;
    int32_t m_notifications = 0;
    propFSM* m_fsm = nullptr;
    usePROCESSOR* m_useProcessor = nullptr;
    bool m_fsmLooked = false;
    bool m_useLooked = false;
};

// The first "plr_fireable" of the actor's property tree; null when none.
plrFIREABLE* plrFindFireable(iaIACTOR* actor);

// Registers "plr_fireable" under "main" (a second run is refused, false).
bool plrRegisterFireable();
