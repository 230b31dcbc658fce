// "dro_blood_base" (under "ee_blood_base", engine/fx/ee_base.h): the
// game's blood end effect, with two rules for weightlessness, where blood
// floats and sticks to floating bodies.
//
//   wlnCreateParams = {
//       drops = { nameClass = "fx_blood_drops"; createInWln = true }
//       pool = { nameClass = "fx_blood_pool"; createInWln = false }
//   }
//   numEEPerEnt = 2
//
// A rule makes its class only in weightlessness (createInWln true) or only
// outside it (false); two rules of one class that disagree refuse it
// everywhere. In weightlessness at most "numEEPerEnt" entities of one class
// stay alive on one entity (3 for a class without "wlnCreateParams";
// with it, a missing "numEEPerEnt" is 0: the first effect of a class on an
// entity, and no other while that entity lives, since its record stays).
// Every value of "wlnCreateParams" appends a rule; a "wlnCreateParams" that
// is no section, and a value that is none, are warned and skipped.
//
// A hit is weightless when it has an instance that an entity owns and the
// gravity manager's strength at the instance's position is below 1e-6
// (without a manager: never). Effects made there are kept by weak reference
// per (entity, class); the next limit check in weightlessness drops the
// records of entities gone and the effects removed.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_string.h"
#include "engine/fx/ee_base.h"

class BRAND;

inline constexpr float droWLN_THRESHOLD = 1e-6f;
inline constexpr int32_t droBLOOD_DEFAULT_PER_ENTITY = 3;

struct WLN_CREATE_RULE {
    dsSTRING nameClass;
    bool createInWln = false;
};

// The effects of one class made on one entity in weightlessness.
struct WLN_ENTITY_EFFECTS {
    dsSTRING nameClass;
    dsWEAK_REF<entENTITY> entity;
    std::vector<dsWEAK_REF<entENTITY>> effects;
};

class droBLOOD_BASE : public eeBLOOD_BASE {
public:
    // The blood keys, then "wlnCreateParams" and, with it, "numEEPerEnt".
    void DeclareFields(const psSECTION& section, const char* context) override;
    // The base creation, then the bookkeeping of an effect made in
    // weightlessness on an entity.
    entENTITY* SpawnEntity(const eeENTITY_DESC& entry, const cdtRESULT& hit, entINST_PARAMS& params,
                           entENTITY* attacker) override;
    // The class rules, then, in weightlessness, the per-entity limit.
    bool CanSpawn(const eeENTITY_DESC& entry, const cdtRESULT& hit) override;

    // Whether the hit is weightless (the top).
    static bool IsHitWeightless(const cdtRESULT& hit);

    std::vector<WLN_CREATE_RULE> wlnRules;
    std::vector<WLN_ENTITY_EFFECTS> wlnEntities;
    int32_t numEEPerEnt = droBLOOD_DEFAULT_PER_ENTITY;
};

// Registers "dro_blood_base" under "ee_blood_base" in the end-effect
// registry (null: the brand list's "end_effects"; none there: true, no
// class); false when it could not be registered.
bool droRegisterBloodBase(BRAND* registry);
