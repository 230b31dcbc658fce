// "main_rb_barrel" (under "main_rb_hkx", engine/attack/prop_rb_hkx.h): a
// breakable barrel that shows a hit effect entity where a shot lands on it
// and takes its hit effects away when it dies.
//
//   main { type = "main_rb_barrel"; name_sfx_hit = "demo_hit"
//          name_sfx_hit_gravity = "demo_hit" }
//
// A hit first makes its effect, then gets the breakable's own handling
// (TakeDamage). Nothing at all happens to a hit once the barrel is dead or
// its death is pending. No effect, the breakable's handling still run, for
// a damage type that is or derives from "grap_wave", "kinetic", "melee" or
// "hit_burst", or while the script variable "isActed" of the property's
// script object reads true (a missing or unconvertible one reads false).
//
// The effect's class is "name_sfx_hit_gravity" while the owner's gravity
// property has a body whose gravity is 1e-6 or more, else "name_sfx_hit"
// (also without a gravity property). It is made 0.01 off the hit point
// along the hit face's normal (the shot's way back where the hit names no
// face), turned to that normal, and follows the hit node of the hit
// entity. When it cannot be made (an empty class name, the default, or one
// nobody registered) the hit is dropped: no effect and no breakable
// handling either, so such a barrel does not break under shots.
//
// The barrel keeps its effects by weak reference; when it dies, each one
// still there is terminated (those gone already are skipped).
//
// With debug output on it prints "main_rb_barrel: barrel shows CLASS" per
// effect made and "main_rb_barrel: barrel removes N hit effects" at death.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/attack/prop_rb_hkx.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

class entENTITY;

inline constexpr const char droMAIN_RB_BARREL_CLASS[] = "main_rb_barrel";
// The distance from the hit point at which a hit effect is made.
inline constexpr float droBARREL_HIT_OFFSET = 0.01f;

class droMAIN_RB_BARREL_DESC : public propRB_HKX_DESC {
public:
    // The mask of "main_rb_barrel", derived from "main_rb_hkx"'s.
    const dsCLASS_MASK& GetClassMask() const override;
    // The "main_rb_hkx" keys, then "name_sfx_hit" and "name_sfx_hit_gravity"
    // (each keeps the value held when missing).
    void ReadParams(const psSECTION& section, const char* context) override;

    dsSTRING nameSfxHit;
    dsSTRING nameSfxHitGravity;
    static dsCLASS_MASK s_classMask;
};

class droMAIN_RB_BARREL : public propRB_HKX {
public:
    ~droMAIN_RB_BARREL() override;

    // The hit effect, then the breakable's handling (see the top).
    void TakeDamage(const dmgDAMAGE& damage) override;
    // The fireable's death; the death that made it dead then terminates
    // every hit effect still there.
    void DieFromDamage(const dmgSIMPLE_DAMAGE& damage) override;

    // The class a hit effect takes now (see the top); may be empty.
    const dsSTRING& HitEffectClass() const;
    // Whether the hit's damage type makes no hit effect.
    static bool IsEffectlessType(const dmgDAMAGE& damage);
    // The script variable "isActed" reads true.
    bool IsActed() const;

    // The effects made so far (weak: gone ones read null).
    const dsVECTOR<dsWEAK_REF<entENTITY>>& GetHitEffects() const { return m_hitEffects; }

private:
    const droMAIN_RB_BARREL_DESC* BarrelDesc() const;
    // Steps 2-7 of a hit: false when a due effect could not be made.
    bool ShowHitEffect(const dmgDAMAGE& damage);
    entENTITY* MakeHitEffect(const dmgDAMAGE& damage, const char* className);

    dsVECTOR<dsWEAK_REF<entENTITY>> m_hitEffects;
};

// Registers "main_rb_hkx" when missing, then "main_rb_barrel" under it
// (once); true, nothing done, without the property registry.
bool droRegisterRbProps();
