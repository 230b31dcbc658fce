// Where a gravity-link shot lands: three end effects (engine/fx/ee_base.h)
// that, besides their entities, ask the gravity manager for an area pump at
// the hit (droPUMP_REQUEST, game/gravity/dro_gravity_pump.h), and the
// cursor's refine filter that looks past what its player holds.
//
//   class               parent     pump                    when
//   "ee_grp_zg"         "ee_base"  -10 after the entities  the source is this machine's
//   "ee_grp_hg"         "ee_base"  +10 before them         the source is this machine's
//   "ee_grp_shockwave"  "ee_base"  +10 before them         single player or co-op
//
// The source of a hit is the projectile (or weapon) the end effect is made
// for. It is this machine's while it is not a projectile made from another
// machine's launch record and, with a syncable identity taking part in a
// session, this machine controls it (hosts it, or its floating host). Its
// weapon is the projectile's sender (a source that is no projectile is its
// own weapon); its shooter the projectile's shooter (else the holder of the
// source's weapon property; a weapon nobody holds is its own shooter). The
// two source pumps need the weapon still alive.
//
// The pump record (FillPumpParams): the target is the entity that owns the
// hit instance; a weapon with a gravity-link property gives the owner (its
// holder) and the friends rule (its "isPumpFriends"), else the owner is the
// shooter and friends are pumped; the position is the hit point. The low
// and high pumps then take the radius and categories of the shooter's
// equipment "prop_grap_mng" (the current upgrade's "pumpLowCategory" or
// "pumpHighCategory", the current low or high pump radius), radius 3.0 and
// every category without one. The shock wave takes its own "radius" (3.0;
// a value at or below 0 is warned and skipped), the target, the owner of a
// gravity-link property of the source itself and the high categories of
// that owner's equipment.
//
// "ee_grp_zg" also scatters: an entry of "entities" with "genRadius" and
// "numBlobs" both above 0 makes "numBlobs" copies (at most
// eeGRP_MAX_BLOBS), each at a random angle and a random distance below
// "genRadius" from the placement, level along the world's x and z axes,
// each through the base's own creation (frequency and test). Only the
// source's machine scatters; elsewhere such an entry makes nothing. Entries
// without a rule are plain; a negative value, or more blobs than the limit,
// is warned and leaves the entry plain (or at the limit).
//
// Under TVX_DEBUG_OUTPUT each pump prints "CLASS: pump AMOUNT within
// RADIUS" ("ee_grp_zg: pump -10 within 3.0").
//
// refine_cursor_dro: the cursor filter (engine/player/plr_cursor_filter.h)
// that also refuses an object whose gravity property is held by the gravity
// link of the filter's player (the owner of its ignored instance).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ds/ds_string.h"
#include "engine/fx/ee_base.h"
#include "engine/player/plr_cursor_filter.h"

struct droPUMP_REQUEST;

inline constexpr float eeGRP_PUMP_LOW = -10.0f;
inline constexpr float eeGRP_PUMP_HIGH = 10.0f;
inline constexpr float eeGRP_DEFAULT_RADIUS = 3.0f;
// The most copies one entry scatters.
inline constexpr int32_t eeGRP_MAX_BLOBS = 64;
inline constexpr const char* droREFINE_CURSOR_FILTER_NAME = "refine_cursor_dro";

// The base of the three: the common part of the pump record.
class eeGRP_BASE : public eeBASE {
public:
    // Target, owner, friends rule and position (the top); the derived
    // classes add radius and categories.
    virtual void FillPumpParams(droPUMP_REQUEST& request, entENTITY* source, const cdtRESULT& hit);

protected:
    // The pump of the source, when it is this machine's and its weapon
    // lives: FillPumpParams, then the gravity manager's area pump.
    void PumpFor(entENTITY* source, const cdtRESULT& hit, float amount, const char* className);
    // The pump itself (and its debug line).
    void Pump(const droPUMP_REQUEST& request, float amount, const char* className) const;
};

// One scatter rule of an "ee_grp_zg" entry.
struct GEN_BLOBS_RULE {
    dsSTRING nameClass;
    float genRadius = 0.0f;
    int32_t numBlobs = 0;
};

class eeGRP_ZG : public eeGRP_BASE {
public:
    // The base keys, then the scatter rules of "entities" (replacing the
    // class's when the section gives its own entities).
    void DeclareFields(const psSECTION& section, const char* context) override;
    // The base's effect, then the low pump; the base's result.
    entENTITY* Create(const cdtRESULT& hit, entENTITY* attacker, const void* source, const m3dV* userDir, float scale,
                      bool* appeared) override;
    // Scattered copies of a ruled entry (the top); else the base's.
    entENTITY* SpawnEntity(const eeENTITY_DESC& entry, const cdtRESULT& hit, entINST_PARAMS& params,
                           entENTITY* attacker) override;
    // The common part, then the low radius and categories.
    void FillPumpParams(droPUMP_REQUEST& request, entENTITY* source, const cdtRESULT& hit) override;

    std::vector<GEN_BLOBS_RULE> genRules;
};

class eeGRP_HG : public eeGRP_BASE {
public:
    // The high pump, then the base's effect.
    entENTITY* Create(const cdtRESULT& hit, entENTITY* attacker, const void* source, const m3dV* userDir, float scale,
                      bool* appeared) override;
    // The common part, then the high radius and categories.
    void FillPumpParams(droPUMP_REQUEST& request, entENTITY* source, const cdtRESULT& hit) override;
};

class eeGRP_SHOCKWAVE : public eeGRP_BASE {
public:
    // The base keys, then "radius".
    void DeclareFields(const psSECTION& section, const char* context) override;
    // The shock-wave pump (single player or co-op), then the base's effect.
    entENTITY* Create(const cdtRESULT& hit, entENTITY* attacker, const void* source, const m3dV* userDir, float scale,
                      bool* appeared) override;

    float radius = eeGRP_DEFAULT_RADIUS;
};

class droREFINE_CURSOR_FILTER : public cdtCURSOR_FILTER {
public:
    // The cursor filter's test, then: refused when the object's gravity
    // property is held by the filter's player.
    bool AcceptInstance(objINSTANCE* instance) override;
};

// Whether the source of a hit is this machine's (the top).
bool eeGrpIsSourceLocal(entENTITY* source);

// Registers the three classes under "ee_base" in the end-effect registry
// (null: the brand list's "end_effects"; none there: no classes) and
// refine_cursor_dro in the named filters; false when a class could not be
// registered.
bool droRegisterGravityPumpEffects(BRAND* registry = nullptr);
