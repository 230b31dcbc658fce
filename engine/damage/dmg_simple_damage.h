// The compact copy of a damage (dmgSIMPLE_DAMAGE) that the health logic and
// the scripts work with once a hit was taken: the amount and type, who was
// hit, who sent the hit and who caused it, the gun type, the hit bone and
// part, and the direct-hit mark.
//
// A new record has the registry's default type (null while none is
// registered), bone 0 and part -1. One made from a damage record
// (dmgDAMAGE) copies the amount, type, sender, shooter (sharing their weak
// references) and direct-hit mark. Who was hit, the bone and the part come
// from a usable hit record; dmgDAMAGE carries none yet (only the hit
// object), so such a record has no hit entity, bone -1 and part -1, and no
// gun type.
//
// Copies share the weak references; destruction releases them (shooter,
// sender, then the hit entity), each only when set.
//
// Scripts hold a record through the value type "refSIMPLE_DAMAGE" (a
// shared handle, dmgSimpleDamageType); dmgSimpleDamageValue copies a
// record into a new value of it. The value type has no script members yet.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/damage/dmg_damage.h"
#include "engine/ds/ds_handle.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"

class iaIACTOR;

struct dmgSIMPLE_DAMAGE {
    dmgSIMPLE_DAMAGE();
    // Empty references first, then FromDamage.
    explicit dmgSIMPLE_DAMAGE(const dmgDAMAGE& damage);

    // Fills the record from the damage (see the top).
    void FromDamage(const dmgDAMAGE& damage);

    float amount = 0.0f;
    const dmgTYPE* type;
    dsWEAK_REF<iaIACTOR> hitEntity;
    dsWEAK_REF<iaIACTOR> sender;
    dsWEAK_REF<iaIACTOR> shooter;
    dsSTRID typeGun;
    // The hit bone's index in the hit entity's collision part table.
    int32_t boneId = 0;
    // The hit 3D object's index within its model.
    int32_t partIndex = -1;
    bool isDirectHit = false;
};

namespace ds_data {
template <>
struct REF_TRAITS<dmgSIMPLE_DAMAGE> {
    static constexpr int typeId = dsTYPE_ID_NONE;
    static constexpr int typeIndex = dsTYPE_INDEX_ASSIGN;
    static constexpr const char* typeName = "refSIMPLE_DAMAGE";
};
}   // namespace ds_data

// The value type of a shared record, put in the type table on first use.
const dsDATA_TYPE& dmgSimpleDamageType();
// A new value holding its own copy of the record.
dsDATA dmgSimpleDamageValue(const dmgSIMPLE_DAMAGE& record);
// The record a value of dmgSimpleDamageType holds; null for another value.
const dmgSIMPLE_DAMAGE* dmgSimpleDamageOf(dsDATA& value);
