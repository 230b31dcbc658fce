// The script type of the compact damage: scripts see a dmgSIMPLE_DAMAGE
// (engine/damage dmg_simple_damage.h) as a value of the type
// "refSIMPLE_DAMAGE", named "dmgSIMPLE_DAMAGE" in scripts (the damage script
// types' registration enters the name, atkRegisterDamageScriptTypes in
// dmg_damage_ref.h). A value is
// a shared handle (ds/ds_handle.h) on one compact damage; its operator-table
// row is the fixed type id 29.
//
// Members (a const method may be called on a read-only value, a non-const
// one may not; methods with an argument check the count):
//   amount                       property, read and write (float)
//   Bone() : string id           the hit bone's name (GetBoneName): the null
//                                id for a negative bone id, without a live hit
//                                entity or past its collision part table
//   Type() : string id           the damage type's name (null id without one)
//   SetType(name : string id)    the registry's type of that name, else its
//                                "default" type, else unchanged
//   SetSourceEntity(obj : object) the shooter becomes the object's entity (an
//                                object that is no entity changes nothing)
//   GetShooter() : object, GetSender() : object   their script objects, or null
//   GetGunType() : string id, SetGunType(type : string)
//   IsDirectHit() : int          0 or 1
//   IsDerivedFrom(name : string id) : bool   the type or an ancestor has that
//                                name (letter case counts)
//   ref_New                      a new compact damage
//
// Main thread only.
#pragma once

#include "engine/damage/dmg_simple_damage.h"
#include "engine/ds/ds_data.h"
#include "engine/ds/ds_handle.h"

// The operator-table row of the compact damage's script type.
inline constexpr int dmgTYPE_ID_REF_SIMPLE_DAMAGE = 29;

namespace ds_data {
template <>
struct REF_TRAITS<dmgSIMPLE_DAMAGE> {
    static constexpr int typeId = dmgTYPE_ID_REF_SIMPLE_DAMAGE;
    static constexpr int typeIndex = dsTYPE_INDEX_ASSIGN;
    static constexpr const char* typeName = "refSIMPLE_DAMAGE";
};
}   // namespace ds_data

using dmgSIMPLE_DAMAGE_REF = ds_data::REF_TYPE<dmgSIMPLE_DAMAGE>;

// The value type, in the type table with its members from the first call.
const dsDATA_TYPE& dmgGetRefSimpleDamageType();
// A value holding a new compact damage, a copy of `damage`, owned by the
// value (scripts receive their own copy).
dsDATA dmgMakeSimpleDamageValue(const dmgSIMPLE_DAMAGE& damage);
// The compact damage a value holds; null for any other value.
dmgSIMPLE_DAMAGE* dmgSimpleDamageOf(const dsDATA& value);
