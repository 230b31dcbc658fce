// End-effect sets: the table an attack dispatcher keeps from its key
// "end_effect", mapping surface kinds to end-effect objects (ee_base.h):
//
//   end_effect = {
//       default = { type = "ee_dust" }
//       wood = { type = "ee_bullet_wood" }
//       player = { type = "ee_blood"; nameClass = "fx_blood" }
//   }
//
// Each sub-section makes one object of the class its "type" names (any
// letter case) in the registry "end_effects", read from the sub-section,
// whose name is the surface kind it answers for; an unknown class is
// skipped, and a later kind of the same name replaces the earlier one.
//
// The surface kind of a hit (eeGetEndEffectType): the "end_effect_type"
// block's "type" in the property text of the hit object node; for a hit
// without a node on an instance with a skeleton, the bone's type
// (ee_bone_registry.h); else, and when neither says, the end effect of the
// material (engine/env/mat_database.h). A set finds the object of a kind
// ("none": no effect; "player_god" without an object of its own: "player"),
// else its "default", else none.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/fx/ee_base.h"

class BRAND;
class psSECTION;
class txmTEXTURE;
struct cdtRESULT;

class eeSET {
public:
    // Adds the objects of the section (the top) to the set.
    void Read(const psSECTION& section);
    // Inserts the object by its type id, replacing one of the same id.
    void Insert(const dsREF_PTR<eeBASE>& object);
    // The object of the surface kind (the top); null for none.
    eeBASE* Find(dsSTRID typeId) const;
    eeBASE* FindForHit(const cdtRESULT& hit) const;
    // By the end effect of the texture's material (without a texture, of
    // the material keyed by the two CRC-32 halves).
    eeBASE* FindForTexture(const txmTEXTURE* texture, uint32_t high, uint32_t low) const;
    // Releases every object.
    void Clear() { m_objects.clear(); }

    bool IsEmpty() const { return m_objects.empty(); }
    int32_t Count() const { return int32_t(m_objects.size()); }

private:
    // The object of exactly that id; null for none.
    eeBASE* FindExact(dsSTRID typeId) const;

    // Sorted by the identity of the type ids.
    std::vector<dsREF_PTR<eeBASE>> m_objects;
};

// The registry "end_effects" of the brand list; null before it is made.
BRAND* eeGetRegistry();
// The surface kind of a hit (the top).
dsSTRID eeGetEndEffectType(const cdtRESULT& hit);
