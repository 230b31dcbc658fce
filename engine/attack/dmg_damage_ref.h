// The script types of the damage record and of a set of string ids.
//
// Scripts see a dmgDAMAGE (engine/damage dmg_damage.h) as a value of the
// type "refDAMAGE", named "dmgDAMAGE" in scripts; its operator-table row
// is the fixed type id 30, and converting between it and the compact
// damage's row 29 changes nothing and succeeds. A value is a shared handle
// (ds/ds_handle.h): a read-only one refuses property writes and non-const
// methods; methods with an argument check the count.
//   amount                         property, read and write (float)
//   Bone() : string                the hit bone's name ("" without one)
//   Type() : string                the type's name ("" without a type)
//   SetType(name : string)         the type of that name (any letter case),
//                                  else "default", else unchanged
//   SetSourceEntity(obj : object)  an entity becomes the shooter; null or a
//                                  non-entity changes nothing
//   SetShooter(obj), SetSender(obj) an entity becomes the shooter (sender),
//                                  null clears it, a non-entity changes nothing
//   GetShooter(), GetSender() : object  their script objects, or null once
//                                  they are gone
//   GetGunType() : string, SetGunType(name : string)
//   IsDirectHit() : bool, IsDerivedFrom(name : string) : bool
//   GetHitMaterial() : string      the game material's name at the hit
//                                  (dmgSetHitMaterialNamer); "" without one
//   ref_New                        a new damage (amount 0, type "default")
//
// "refSTRID_FLAGS" ("strid_flags" in scripts) is a sorted set of string ids
// (ascending by id, no duplicates): Is(id) : bool, Set(id), Clear(id),
// GetStr() : string (the ids' texts in set order joined by "__").
//
// Main thread only.
#pragma once

#include "engine/damage/dmg_damage.h"
#include "engine/ds/ds_data.h"
#include "engine/ds/ds_handle.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"

class entHIT_INFO;

// What names the game material at a hit for "GetHitMaterial"; the
// game-material database installs it. Null (the default): "".
using dmgHIT_MATERIAL_NAMER = dsSTRING (*)(const entHIT_INFO& hit);
void dmgSetHitMaterialNamer(dmgHIT_MATERIAL_NAMER namer);

// The operator-table row of the damage record's script type.
inline constexpr int dmgTYPE_ID_REF_DAMAGE = 30;

// A sorted set of string ids.
struct dmgSTRID_FLAGS {
    // The set holds the id.
    bool Is(dsSTRID id) const;
    // Inserts the id at its place unless present.
    void Set(dsSTRID id);
    // Removes the id when present.
    void Clear(dsSTRID id);
    // The texts in set order joined by "__".
    dsSTRING GetStr() const;

    dsVECTOR<dsSTRID> ids;
};

namespace ds_data {
template <>
struct REF_TRAITS<dmgDAMAGE> {
    static constexpr int typeId = dmgTYPE_ID_REF_DAMAGE;
    static constexpr int typeIndex = dsTYPE_INDEX_ASSIGN;
    static constexpr const char* typeName = "refDAMAGE";
};
template <>
struct REF_TRAITS<dmgSTRID_FLAGS> {
    static constexpr int typeId = 0;
    static constexpr int typeIndex = dsTYPE_INDEX_ASSIGN;
    static constexpr const char* typeName = "refSTRID_FLAGS";
};
}   // namespace ds_data

using dmgDAMAGE_REF = ds_data::REF_TYPE<dmgDAMAGE>;
using dmgSTRID_FLAGS_REF = ds_data::REF_TYPE<dmgSTRID_FLAGS>;

// The value types, in the type table with their members from the first call.
const dsDATA_TYPE& dmgGetRefDamageType();
const dsDATA_TYPE& dmgGetRefStridFlagsType();
// A value holding a copy of the damage, owned by the value.
dsDATA dmgMakeDamageValue(const dmgDAMAGE& damage);
// A read-only value lending the damage itself (the caller keeps it alive
// while the value lives): scripts may read it, not change it.
dsDATA dmgLendDamageValue(const dmgDAMAGE& damage);
// The damage a value holds; null for any other value.
dmgDAMAGE* dmgDamageOf(const dsDATA& value);

// The damage script types' registration: the script names "dmgDAMAGE",
// "strid_flags" and "dmgSIMPLE_DAMAGE" (dmg_simple_damage_ref.h), each
// entered when the script system exists and the name is not taken, and the
// conversions between the rows 29 and 30 (succeed, change nothing).
void atkRegisterDamageScriptTypes();
