// "main_rb_hkx": the fireable property of a breakable physics object whose
// pieces are the bodies of its instance's body set (engine/phys).
//
// Every hit goes to the pieces: the piece it names (a point hit) or the
// pieces within its radius (an area hit). A piece that takes a hit keeps a
// health of its own, starting at the property's maximum health at its
// first hit; the damage strength times the amount comes off it.
//
// At 0 the piece breaks: the impulse is applied at the hit point, the
// script hears "PIECE_DESTROYED" with the piece's index in the
// body set and the owner's physics property "BREAK_HAPPENED" with 0, and
// the physics system is told (physSYSTEM::OnBodyBreak: the shared world's
// plays the compound effect "sfxBreak" through PlayBreakEffect); the
// physics system's next post-step pass then gives the piece its set's
// reaction to a hit (physBODY_SET::ApplyHit, no spin for a flame, the
// direction from the hit point to the piece) and breaks it at the hit
// point (physBODY_SET::BreakPiece: a breakable splits a piece of several
// parts; any other piece breaks loose, leaving the set).
//
// While the piece lives the hit pushes it (the impulse at the hit point,
// then the set's hit reaction), unless it is a "melee" hit and the set
// refuses melee pushes (the description's noMeleePush), or the set's
// window of actor collisions is open (its timer at most 10); a set whose
// description has autoAnimSwitch first takes the piece and the bodies
// joined to it out of animation (MakeDynamicFrom).
//
// An explosion releases a piece marked physBODY_BLAST_RELEASE (the pieces
// of a flexible-joint tree's break) that lies within its radius times the
// set's break-radius factor (the description's fjConstrDisablingRadius; 0
// releases none) and marks it physBODY_CONSTRAINTS_OFF; the piece still
// takes the hit.
//
// A piece frozen in place (physBODY_FROZEN) takes no hit unless it is also
// marked physBODY_HIT_BREAKABLE. When a piece the hit reaches is marked
// physBODY_HIT_LATER (the pieces of a flexible-joint tree), that piece is
// stopped and the whole hit waits: the physics system's next post-step
// pass delivers it again through the body set's commands, and then it is
// applied, the mark left as it is (a hit without damage strength is
// dropped). A point hit that names no object goes to the fireable's own
// health. The fireable's own handling then takes a point hit and an area
// hit that a piece took.
//
// "OnHit" (the fireable's script event, which the fireable's own handling
// then leaves out) is raised for the piece that takes the hit, and with
// "usePerBodyHitEvent" for every piece the hit reaches, when the damage
// strength with the amount as scale is at least 1e-6: the sender's script
// object, "explosive" for a type whose name contains it (else the type's
// name), that strength, the piece's object name, the taking piece's
// health before the hit (0 for the others) and a distance: for an area
// hit from the hit point to the piece's centre (0 for a direct hit
// without usePerBodyHitEvent), for a point hit from the hit point to the
// sender (0 without one), an empty capsule and the hit as a compact damage
// (the fireable's RaiseOnHitWith).
//
// A hit from a sender that is the floating host here on a floating
// synchronised object makes this machine the object's floating host.
//
// Hits are applied inside the physics step (while the physics system may
// touch its objects directly): one that arrives outside it is queued as a
// physics operation on the body set and applied from the next step. Inside
// the step each hit is first shown to the physics system
// (physSYSTEM::OnDestructiblePiece with the instance and the damage), also
// one the checks below then ignore; a hit that waited for its pieces is
// shown once. The operation holds the property weakly: when the property
// is gone it does nothing.
//
// Ignored: hits while the physics system drops hits (on receipt), hits
// while invulnerable to physics (SetInvulnerablePhys),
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

class m3dOBJECT;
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
    // The fireable's build, then "SetInvulnerablePhys(flag: bool)",
    // "ExplodePhys(objName: string)" and the event "PIECE_DESTROYED(nmb :
    // int)" on the class built, each when missing.
    bool BuildClass(bool argument, bool force) override;

    dsSTRID sfxBreak;
    bool isIgnoreSelfDamage = true;
    bool isIgnoreSelfImpulse = true;
    bool usePerBodyHitEvent = false;
    bool removeAllBodiesOnExpl = false;
    float radiusIgnoreExplosiveDmg = -1.0f;
    static dsCLASS_MASK s_classMask;
};

class propRB_HKX : public propFIREABLE {
public:
    // The dispatchers' hits go to ReceiveHit.
    void TakeDamage(const dmgDAMAGE& damage) override { ReceiveHit(damage); }
    // Every hit object counts.
    bool AcceptsHitObject(const dmgTYPE* type, bool directHit, const entHIT_INFO& hit) const override;

    // ApplyHit.
    void RedeliverHit(const dmgDAMAGE& damage);
    // "Damage_hkx".
    const char* GetDamageProfileName() const;
    // The hit handling (see the top).
    void ApplyHit(const dmgDAMAGE& damage);
    // A copy of the hit as a physics operation on the owner's body set,
    // applied at once inside the physics step, else from the next one;
    // nothing without a body set or while the physics system drops hits.
    void ReceiveHit(const dmgDAMAGE& damage);

    // Queues on the body set the break of the named object (a descendant
    // of the instance's root object; the root itself when none has the
    // name): from inside the step an "instant" hit of 2,000,000 with
    // impulse 50 at the object's position, pushing it away from the body
    // set's centre. Nothing without a body set or an "instant" damage type.
    void ExplodePhys(const char* objectName);
    // The queued work of ExplodePhys, inside the step.
    void Explode(const dsSTRING& objectName);
    // The owner entity plays the compound effect "sfxBreak" at the object
    // (entENTITY::PlaySfx, value 1.0; the root object without one), and
    // with the diagnostics on logs "rb_hkx: OWNER breaks PIECE, effect
    // CLASS" once; nothing without "sfxBreak" or an entity owner.
    void PlayBreakEffect(const m3dOBJECT* at);

    // Sets or clears the fireable's invulnerable-to-physics flag.
    void SetInvulnerablePhys(bool on);
    // The piece's health; -1 before its first hit.
    float GetPieceHealth(const physBODY* piece) const;

private:
    struct PIECE {
        dsWEAK_REF<physBODY> body;
        float health = 0.0f;
    };
    // The hit again as a physics operation on the body set, and a piece's
    // callback that holds a hit back until the piece takes hits.
    class DEFERRED_HIT;
    class PIECE_HIT;

    const propRB_HKX_DESC* Desc() const;
    physBODY_SET* BodySet() const;
    bool Ignores(const dmgDAMAGE& damage, physBODY_SET& set) const;
    // ApplyHit's work; waited: the hit was held back for a piece that takes
    // hits later and comes back now, so it waits no more and the physics
    // system, which saw it when it came, does not see it again.
    void ApplyPieces(const dmgDAMAGE& damage, bool waited);
    // The piece's health entry, made at the maximum health when missing.
    PIECE& Health(physBODY* piece);
    // What a hit is, worked out once for all the pieces it reaches: the
    // owner's body set, an area hit, a flame, a melee hit.
    struct HIT_KIND {
        physBODY_SET& set;
        bool area;
        bool flame;
        bool melee;
    };
    // Whether the piece took the hit (its health ran out: it broke);
    // strength: the damage strength of the hit's amount on the piece's
    // object.
    bool ProcessPiece(physBODY* piece, const dmgDAMAGE& damage, float strength, const HIT_KIND& kind);
    // A breaking piece: "PIECE_DESTROYED", "BREAK_HAPPENED" and the physics
    // system's OnBodyBreak.
    void ReportBreak(const physBODY* piece, const dmgDAMAGE& damage);
    // The piece's "OnHit" with the strength ProcessPiece took off it.
    void ReportHit(const physBODY* piece, const dmgDAMAGE& damage, float strength, bool area, float healthBefore);
    // The floating host moves here on a hit from one hosted here.
    void TakeOverFrom(const dmgDAMAGE& damage);

    std::vector<PIECE> m_pieces;
};

// Registers "main_rb_hkx" under "main" (registered first when missing);
// a second registration is refused and logged (false). True, nothing done,
// without the property registry.
bool atkRegisterRbHkxProperty();
