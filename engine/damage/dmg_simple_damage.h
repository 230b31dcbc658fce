// The compact copy of a damage (dmgSIMPLE_DAMAGE) that the health logic and
// the scripts work with once a hit was taken: the amount and type, who was
// hit, who sent the hit and who caused it, the gun type, the hit bone and
// part, and the direct-hit mark.
//
// A new record has the registry's default type (null while none is
// registered), bone 0 and part -1. One made from a damage record
// (dmgDAMAGE) copies the amount, type, sender, shooter, gun type and
// direct-hit mark; who was hit, the bone (the hit record's sub-part index)
// and the part (the index of the hit object in its model) come from the
// hit record of its parameters when it is usable (valid, its entity alive
// and not dead): otherwise no hit entity, bone -1 and part -1.
//
// Copies share the weak references; destruction releases them (shooter,
// sender, then the hit entity), each only when set.
//
// On the wire (dmg_hurt_message.h, keys on "dmgSIMPLE_DAMAGE") it travels
// with its wire copies: PrepareWire fills the type's name and the network
// ids of sender and shooter, Write sends them; Read fills them (false,
// nothing changed, for a short or out-of-range stream), ResolveWire turns
// them back into the type (unknown: "default") and the references (an id
// that is -1 or nobody's leaves that reference as it was).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/damage/dmg_damage.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"

class iaIACTOR;
class m3dOBJECT;
class objINSTANCE;

struct dmgSIMPLE_DAMAGE {
    dmgSIMPLE_DAMAGE();
    // Empty references first, then FromDamage.
    explicit dmgSIMPLE_DAMAGE(const dmgDAMAGE& damage);

    // Fills the record from the damage (see the top).
    void FromDamage(const dmgDAMAGE& damage);
    // The registry's type of that name (any letter case), else its
    // "default" type, else unchanged.
    void SetTypeByName(dsSTRID name);
    // The type is the named one or derives from it (letter case counts).
    bool IsDerivedFrom(dsSTRID name) const;
    // The hit bone's name: the zone name of entry boneId of the hit
    // entity's collision part table (the primitive list of its instance,
    // obj_prim_list.h); the null id for a negative bone, a dead or missing
    // hit entity, an instance without a table or a bone past its end.
    dsSTRID GetBoneName() const;
    // The node of the hit bone's collision primitive; null for a negative
    // bone, a dead or missing hit entity, or no such entry.
    m3dOBJECT* GetHitBone() const;
    // The unit direction from the hit's source (the sender; for an
    // explosive type the shooter while it lives) to the receiver, and
    // their distance when asked; false without a source, an instance on
    // either side, or for coincident positions.
    bool GetSourceDirection(objINSTANCE* receiver, m3dV& direction, float* distance = nullptr) const;

    void PrepareWire();
    void ResolveWire();
    void Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);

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
    // Wire copies of the type's name and of sender and shooter.
    dsSTRID dmgTypeName;
    int32_t senderId = -1;
    int32_t shooterId = -1;
};
