// "main_rb_hkx": the fireable property of a breakable physics object whose
// pieces are the bodies of its instance's body set (engine/phys).
//
// Every hit goes to the pieces: the piece it names (a point hit) or the
// pieces within its radius (an area hit). A piece that takes a hit keeps a
// health of its own, starting at the property's maximum health at its
// first hit; the damage strength times the amount comes off it; while the
// piece lives the hit pushes it, at 0 it breaks loose (its body is
// released) with an impulse at the hit point. A point hit that names no
// object goes to the fireable's own health. The fireable's own handling
// then takes a point hit and an area hit that a piece took.
//
// Hits are applied inside the physics step (while the physics system may
// touch its objects directly): one that arrives outside it is queued as a
// physics operation on the body set and applied from the next step. The
// operation holds the property weakly: when the property is gone it does
// nothing.
//
// Ignored: hits while invulnerable to physics (SetInvulnerablePhys),
// "hit_wave" hits, "grav_pump_phys" hits on a heavy category (rank 4 of the
// physical container), hits without damage strength that are no area
// damage, the object's own shots when both self flags are set, and (with
// "radiusIgnoreExplosiveDmg" above 0) hits whose sphere of that radius
// misses the body set's bounds.
//
// Main thread, and the physics step's commands.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/attack/prop_fireable.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/os/os_stand_in.h"

class physBODY;
class physBODY_SET;

class propRB_HKX_DESC : public propFIREABLE_DESC {
public:
    // The mask of "main_rb_hkx", derived from the fireable's.
    const dsCLASS_MASK& GetClassMask() const override;
    // The fireable keys, then "sfxBreak", "isIgnoreSelfDamage",
    // "isIgnoreSelfImpulse", "usePerBodyHitEvent", "removeAllBodiesOnExpl"
    // and "radiusIgnoreExplosiveDmg", each with the value held as default.
    void ReadParams(const psSECTION& section, const char* context) override;
    // The fireable's build, then "SetInvulnerablePhys(flag: bool)" and the
    // event "PIECE_DESTROYED(nmb : int)" on the class built, when missing.
    bool BuildClass(bool argument, bool force) override;

    dsSTRID sfxBreak;
    bool isIgnoreSelfDamage = true;
    bool isIgnoreSelfImpulse = true;
    bool usePerBodyHitEvent = false;
    bool removeAllBodiesOnExpl = false;
    float radiusIgnoreExplosiveDmg = -1.0f;
    static dsCLASS_MASK s_classMask;
};

TVX_STAND_IN("propRB_HKX", "the destructible's hits without the physics system's no-hit state, the ownership "
                           "hand-over of a synchronised sender, the pieces' later-delivery, blast-release and "
                           "not-breakable-unless flags, the per-piece \"OnHit\" report, the break sound, the break "
                           "callback and notification, the melee and threshold tests of a push, ExplodePhys and "
                           "\"PIECE_DESTROYED\"");
class propRB_HKX : public propFIREABLE {
public:
    // ApplyHit.
    void RedeliverHit(const dmgDAMAGE& damage) override;
    // Always.
    bool CanBeHit(const dmgDAMAGE& damage) const override;
    // "Damage_hkx".
    const char* GetDamageProfileName() const override;
    // The hit handling (see the top).
    void ApplyHit(const dmgDAMAGE& damage) override;
    // A copy of the hit as a physics operation on the owner's body set,
    // applied at once inside the physics step, else from the next one;
    // nothing without a body set.
    void ReceiveHit(const dmgDAMAGE& damage) override;

    // Sets or clears the fireable's invulnerable-to-physics flag.
    void SetInvulnerablePhys(bool on);
    // The piece's health; -1 before its first hit.
    float GetPieceHealth(const physBODY* piece) const;

private:
    struct PIECE {
        dsWEAK_REF<physBODY> body;
        float health = 0.0f;
    };
    const propRB_HKX_DESC* Desc() const;
    physBODY_SET* BodySet() const;
    bool Ignores(const dmgDAMAGE& damage, physBODY_SET& set) const;
    // The piece's health entry, made at the maximum health when missing.
    PIECE& Health(physBODY* piece);
    void ProcessPiece(physBODY* piece, const dmgDAMAGE& damage);

    std::vector<PIECE> m_pieces;
};

// Registers "main_rb_hkx" under "main" (registered first when missing);
// a second registration is refused and logged (false). True, nothing done,
// without the property registry.
bool atkRegisterRbHkxProperty();
