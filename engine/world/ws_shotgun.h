// The shotgun attack "atk_shotgun" (attack registry, under the player
// attack "atk_plr"): one shot of the weapon fires several pellets, each a
// single shot of the attack along its own direction within the spread.
//
// Keys after the player attack's: "numStgShots" (0): the pellets of a full
// shot; "isSyncBuckshot" (true): the pellet count and seed go to the other
// machines ("MP_BUCKSHOT", ws_plr_weapon_sync.h), whose receivers make the
// same pellets.
//
// A shot fires ceil(numStgShots x ammo / shootAmmo) pellets: a shot that
// takes half the ammunition fires half the pellets, rounded up. The seed
// is the low 8 bits of the engine's global random generator's next value;
// the pellet directions are those wsBuckshotDirections makes of the seed,
// the count, the prepared aim and the spread, on every machine alike. The
// spread factor (the weapon's spread scale) is held to [1, 2].
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/player/ws_plr_weapon.h"

class wsATK_SHOTGUN : public wsATK_PLR {
public:
    static constexpr float MIN_SPREAD_FACTOR = 1.0f;
    static constexpr float MAX_SPREAD_FACTOR = 2.0f;

    void ReadParams(const psSECTION& section) override;
    // Fires the pellets of one shot (see the top); true.
    bool Attack(const atkSHOT_CONTEXT& context) override;
    // The player attack's factor held to [1, 2].
    float GetSpreadScale(const atkSHOT_CONTEXT& context) override;
    int32_t GetPelletCount() const override { return numStgShots; }

    // The pellets a shot taking `ammo` fires; a full shot's without a
    // positive "shootAmmo".
    int32_t CountPellets(float ammo) const;

    int32_t numStgShots = 0;
    bool isSyncBuckshot = true;
};

// Registers "atk_shotgun" under "atk_plr" in the attack registry (once);
// true, nothing done, without the registry; false without "atk_plr".
bool wsRegisterShotgun();
