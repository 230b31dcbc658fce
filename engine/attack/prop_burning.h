// "prop_burning": a temperature that rises while something heats the
// entity and falls otherwise; above its burning threshold the entity takes
// its class's damage at intervals.
//
// The description reads "tMax", "tBurning", "speedWarming",
// "speedCooling", "dmgDelay" (all 0 by default) and "damage" (attack
// dispatchers, dmg_dispatcher_list.h) after the entity property keys, and
// binds on the owner's script class "SendDamageBurning(damage : float =
// 0)" (the owner's burning heats for 0.5 s; the amount is not used) and
// the events "OnBurningStart" and "OnBurningEnd" (no arguments).
//
// Each Update, dt the frame time: while heating the temperature gains
// speedWarming x dt and the heating time loses dt, else it loses
// speedCooling x dt; it stays within 0 and tMax. Crossing up to tBurning or
// above raises "OnBurningStart" on the owner, falling below it
// "OnBurningEnd". While strictly above it the damage timer counts; when it
// passes dmgDelay it restarts and the damage goes out: every dispatcher of
// "damage" with parameters at the owner's root node (origin and hit point)
// along the instance's forward axis, the owner as shooter, radius 1.
//
// Main thread only.
#pragma once

#include "engine/actor/prop_base.h"
#include "engine/actor/prop_natives_desc.h"
#include "engine/damage/dmg_dispatcher_list.h"
#include "engine/os/ds_class_mask.h"

class propBURNING_DESC : public propNATIVES_DESC<propENT_DESC> {
public:
    const dsCLASS_MASK& GetClassMask() const override;
    void ReadParams(const psSECTION& section, const char* context) override;

    // Heating one "SendDamageBurning" gives, seconds.
    static constexpr float HEATING_TIME = 0.5f;

    float tMax = 0.0f;
    float tBurning = 0.0f;
    float speedWarming = 0.0f;
    float speedCooling = 0.0f;
    float dmgDelay = 0.0f;
    dmgDISPATCHER_LIST damage;

    static dsCLASS_MASK s_classMask;

protected:
    sslNATIVE_LIST& Natives() const override;
};

class propBURNING : public propENT {
public:
    void Update() override;
    // Heats for the description's heating time; the amount is not used.
    virtual void StartHeating(float amount);
    // StartHeating.
    virtual void SendDamageBurning(float amount);

    float GetTemperature() const { return m_temperature; }
    float GetHeatingTime() const { return m_heating; }

private:
    void RaiseOwnerEvent(const char* name) const;
    void DealDamage(const propBURNING_DESC& desc);

    float m_previous = 0.0f;
    float m_temperature = 0.0f;
    float m_damageTimer = 0.0f;
    float m_heating = 0.0f;
};

// Registers "prop_burning" under "prop_ent" (once); true, nothing done,
// without the property registry or without "prop_ent".
bool burningRegister();
