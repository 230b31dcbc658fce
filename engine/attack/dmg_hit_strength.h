// Hit strength: the damage an entity takes from one damage type at a time,
// fading over time, against the thresholds its class gives per reaction.
//
// A health class's "hit_system" section holds one entry per reaction
// ("wound", "death", any other name; dmgHIT_SYSTEM_ENTRY):
//
//   hit_system {
//       wound {
//           timeSparse = 1          // seconds an ordinary threshold waits
//           sslFunc = "OnWound"     // called instead of the reaction's function
//           hit_strength {
//               common { fadeSpeed = 0.5  light = [10]  heavy__low = [30, 60] }
//               bullet { parent = "common"  isNoSparse = 1 }
//           }
//       }
//   }
//
// Type settings (dmgHIT_TYPE_SETTINGS) are found by the damage type's name,
// else "common". Keys with an array value are thresholds: one bound (from
// it up) or two (swapped when given the wrong way round; "-inf" and "inf"
// are -2,000,000 and 2,000,000), their key split at "__" into tags; they
// are kept sorted by lower bound. "fadeSpeed" (0.5) is the per-second fade
// factor, "timeSparse" (-1: the entry's) the time an ordinary threshold
// starts, "isNoSparse" lets ordinary thresholds react while it runs,
// "degradation" a curve over the attacker's distance (read and kept; it
// does not scale the hits).
//
// Evaluate adds a hit: another type starts the sum again with its fade; the
// hit tags are the side the attacker stands on ("front", "back", "left",
// "right", from the victim's facing) and "alive"; the thresholds are tried
// from the highest lower bound down: a matching one (within 1e-6) that is
// not skipped by the sparse timer (thresholds tagged "low" never wait nor
// start it) adds its tags and calls the owner's script function (the
// entry's sslFunc, else the reaction's) with the hit strength and a copy of
// the hit; true accepts: its lower bound comes off the sum and no lower one
// is tried. Then "OnHitStrength" hears the hit. Fade shrinks the sum by the
// fade per second (below 0.001: 0) and runs the sparse timer down.
//
// The script type "dmgHIT_STRENGTH" ("refHIT_STRENGTH") reaches one by
// reference: properties "value", "hit_value", "type", "degrade_value";
// methods "Is", "Set", "Clear", "Reset" (a tag each) and "GetStr" (the
// tags joined by "__").
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/damage/dmg_simple_damage.h"
#include "engine/ds/ds_data.h"
#include "engine/ds/ds_handle.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_spline.h"

class objINSTANCE;
class psSECTION;
class sslOBJ_REF;

struct dmgHIT_THRESHOLD {
    dsSTRID key;
    int32_t boundCount = 0;
    float lower = 0.0f;
    float upper = 0.0f;
    dsVECTOR<dsSTRID> tags;

    // The array's bounds (the first two elements) and the key's tags.
    void Parse(dsSTRID keyName, const dsDATA& array);
    bool Matches(float value) const;
    bool HasTag(dsSTRID tag) const;
};

struct dmgHIT_TYPE_SETTINGS {
    dmgHIT_TYPE_SETTINGS();
    dsSTRID name;
    dsVECTOR<dmgHIT_THRESHOLD> thresholds;          // by lower bound, ascending
    dsREF_COUNT_PTR<m3dSPL_LINEAR1D> degradation;   // shared until read
    float fadeSpeed = 0.5f;
    float timeSparse = -1.0f;
    bool isNoSparse = false;

    void Read(const psSECTION& section);
};

struct dmgHIT_SYSTEM_ENTRY {
    dsSTRID name;
    dsVECTOR<dmgHIT_TYPE_SETTINGS> types;
    dsSTRID sslFunc;
    float timeSparse = 0.0f;

    const dmgHIT_TYPE_SETTINGS* Find(dsSTRID typeName) const;
    // The settings (type settings, sslFunc, timeSparse) of another entry.
    void CopySettings(const dmgHIT_SYSTEM_ENTRY& other);
    // "hit_strength", "timeSparse", "sslFunc" (see the top).
    void Read(const psSECTION& section);
};

class dmgHIT_STRENGTH {
public:
    // Adds the hit (see the top). `script` is the owner's script object,
    // `victim` the owner's instance (its facing gives the side tag);
    // `scriptValue` is what the reactions receive for this hit strength
    // (dmgHitStrengthValue of the handle that holds it).
    void Evaluate(const sslOBJ_REF& script, objINSTANCE* victim, dsSTRID function, const dmgHIT_SYSTEM_ENTRY& entry,
                  const dmgSIMPLE_DAMAGE& damage, bool alive, const dsDATA& scriptValue);
    // One frame of dt seconds (see the top).
    void Fade(float dt);

    bool Is(dsSTRID tag) const;
    void Set(dsSTRID tag);
    void Clear(dsSTRID tag);
    void Reset(dsSTRID tag);
    dsSTRING GetStr() const;
    const dsVECTOR<dsSTRID>& GetTags() const { return m_tags; }

    int32_t reserved = -1;
    dsSTRID type;
    float value = 0.0f;
    float sparseTimer = 0.0f;
    float fade = 0.0f;
    float hitValue = 0.0f;
    float degradeValue = 0.0f;

private:
    dsVECTOR<dsSTRID> m_tags;
};

// The side of a hit: "back" within 60 degrees of the victim's facing, else
// "right" for 0 < h < 130, "left" for -130 < h < 0, else "front"; h the
// signed angle from the facing to the hit's direction about the up axis.
dsSTRID dmgHitSide(float degrees);

namespace ds_data {
template <>
struct REF_TRAITS<dmgHIT_STRENGTH> {
    static constexpr int typeId = 0;
    static constexpr int typeIndex = dsTYPE_INDEX_ASSIGN;
    static constexpr const char* typeName = "refHIT_STRENGTH";
};
}   // namespace ds_data

using dmgHIT_STRENGTH_REF = ds_data::REF_TYPE<dmgHIT_STRENGTH>;

// The value type, in the type table with its members from the first call.
const dsDATA_TYPE& dmgGetRefHitStrengthType();
// A value sharing the handle: a script that keeps it keeps the hit
// strength alive, even past its owner.
dsDATA dmgHitStrengthValue(const dmgHIT_STRENGTH_REF& strength);
// The hit strength a value holds; null for any other value.
dmgHIT_STRENGTH* dmgHitStrengthOf(const dsDATA& value);
