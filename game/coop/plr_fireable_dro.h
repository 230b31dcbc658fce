// "plr_fireable_dro": the game's player health, a subclass of
// "plr_fireable" (engine/player/plr_fireable.h) that every player
// character carries.
//
// On top of the player health it
// - scales the health by the difficulty value "plrHealth" whenever the
//   initialisation runs, outside competitive matches only ("IsMP" false,
//   or "IsCoop" true): a factor of at least 1e-6 makes current = maximum =
//   base x factor for a living player; 1.0 (the difficulty system's answer
//   for anything it lacks) and 0 leave the health alone;
// - waits the difficulty value "timeBeginRegen" (seconds) before
//   regenerating; a value below 1e-6 falls back on the class's key;
// - can ignore every damage with a shooter or a sender (the custom shield,
//   cleared on each death); falling and other sourceless damage still
//   applies;
// - tells the AI manager (aiSYSTEM::OnPlayerHit) of every hit that does not
//   kill;
// - keeps the death tip the death screen shows.
// The difficulty values are asked for with the player's slot in the player
// list (-1 when not listed); without a difficulty system there is no
// scaling and the class's delay holds.
//
// Script functions (on the entity's script object or the property's; they
// act on the first "plr_fireable_dro" of the tree, else do nothing and
// answer false or an empty string):
//   "DefineComplicatedDeathTip(dmg : dmgSIMPLE_DAMAGE) : bool"
//   "GetKillerClassName(dmg : dmgSIMPLE_DAMAGE) : string"
//   "GetComplicatedDeathTip() : string"
//   "SetCustomShieldInvulnerable(is : bool)"
// A call without its argument changes nothing and leaves "Not enough
// arguments, 1 expected" as the call's diagnostic; an argument that is no
// damage reads as no damage.
//
// Main thread only.
#pragma once

#include "engine/ds/ds_string.h"
#include "engine/player/plr_fireable.h"

// The killer type (game info "killerType") that gives the cars' death tip,
// compared with letter case.
inline constexpr char plrKILLER_TYPE_CAR_EXPLOSIVE[] = "car_explosive";
inline constexpr char plrDEATH_HINT_CARS[] = "UI_DEATH_HINT_CARS";

class plrFIREABLE_DRO_DESC : public plrFIREABLE_DESC {
public:
    // The mask of "plr_fireable_dro", derived from the player health's.
    const dsCLASS_MASK& GetClassMask() const override;
    // The player health's functions, then the four above; 0 when one of
    // them could not be bound.
    int RegisterNatives(const sslCLASS_REF& cls) override;

    static dsCLASS_MASK s_classMask;

private:
    bool m_droNativesBound = false;
};

class plrFIREABLE_DRO : public plrFIREABLE {
public:
    // The player health's start, then the difficulty scaling (see the top).
    bool Init() override;
    // The AI manager hears a hit that did not kill, then the player
    // health's reaction.
    void ReactToHit(const dmgSIMPLE_DAMAGE& damage, bool wasDead) override;
    // The custom shield off, then the player health's death.
    void DieFromDamage(const dmgSIMPLE_DAMAGE& damage) override;
    // Ignored under the custom shield when the damage has a source; else
    // the player health's.
    void ApplyDamage(const dmgSIMPLE_DAMAGE& damage) override;
    // The difficulty's delay, else the class's (see the top).
    float GetRegenDelay() const override;

    // When the damage's shooter carries a game info whose killer type is
    // exactly "car_explosive": the death tip becomes "UI_DEATH_HINT_CARS"
    // and the answer is true; otherwise false and the tip stays.
    bool DefineComplicatedDeathTip(const dmgSIMPLE_DAMAGE& damage);
    // The instance name of the damage's sender; empty without a sender, a
    // live one or an instance.
    static dsSTRING GetKillerClassName(const dmgSIMPLE_DAMAGE& damage);
    // Empty until a tip is defined; kept across deaths.
    const dsSTRING& GetComplicatedDeathTip() const { return m_deathTip; }
    void SetCustomShieldInvulnerable(bool on) { m_customShield = on; }
    bool IsCustomShieldInvulnerable() const { return m_customShield; }

private:
    dsSTRING m_deathTip;
    bool m_customShield = false;
};

// The first "plr_fireable_dro" of the actor's property tree; null when none.
plrFIREABLE_DRO* plrFindFireableDro(iaIACTOR* actor);

// Registers "plr_fireable" when it is missing, then "plr_fireable_dro"
// under it; true when it is there already; true, nothing done, without the
// property registry.
bool plrRegisterFireableDro();
