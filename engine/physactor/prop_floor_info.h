// "prop_floor_info": what an entity stands on. It keeps the collision hit
// of the entity's floor, the entity's position in the floor object's own
// frame (so that a moving floor carries it) and the material ids at the
// floor point, for footsteps and similar effects.
//
// The character collision hands it the results of its floor queries
// (StoreAndUpdateFromHit, UpdateFromHit); the property itself checks every
// frame that what it holds is still valid (Update) and refreshes the
// material list after a change (PostUpdate). At Init it can drop the
// entity onto the floor below it and turn it to the floor's slope: the
// class description's bits entDESC_FLOOR_PLACE ("isFloorPlace") and
// entDESC_ALIGN_NORMAL ("isAlignNormal"). The owner entity points at the
// property (entENTITY::GetFloorInfo) from Init until the property ends.
//
// A synchronised property ("prop_syncable"); its description also reads
// "isUpdateable" (bool, false).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/colactor/ent_hit_info.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/physactor/cdt_char_floor_target.h"

class entENTITY;

class propFLOOR_INFO_DESC : public propSYNCABLE_DESC {
public:
    // The mask of "prop_floor_info".
    const dsCLASS_MASK& GetClassMask() const override;
    // The entity class mask.
    const dsCLASS_MASK& GetOwnerMask() const override;
    // The synchronised property's keys, then "isUpdateable" (a missing key
    // keeps the inherited value).
    void ReadParams(const psSECTION& section, const char* context) override;
    bool IsUpdateable() const { return m_updateable; }

    // All zero until the class is registered.
    static dsCLASS_MASK s_classMask;

private:
    bool m_updateable = false;
};

// The floor record.
struct propFLOOR_INFO_RECORD {
    // 1 after a new floor hit was accepted, until the materials are
    // refreshed.
    int32_t floorChanged = 0;
    // The last floor query result handed in.
    entHIT_INFO queryHit;
    // The accepted floor hit.
    entHIT_INFO floorHit;
    // The material ids at the floor point.
    dsVECTOR<int32_t> materials;
    // The entity's position in the floor object's frame, or its world
    // position without a usable floor object.
    m3dV relativePos{0.0f, 0.0f, 0.0f};
};

class propFLOOR_INFO : public propSYNCABLE, public cdtFLOOR_TARGET {
public:
    propFLOOR_INFO();
    // Clears the owner's pointer when it still points here.
    ~propFLOOR_INFO() override;

    // Points the owner entity at the property; with the class's
    // entDESC_FLOOR_PLACE the entity drops onto the floor less than 50
    // below the top of its box, and with entDESC_ALIGN_NORMAL as well it
    // turns its up axis to the floor's normal. True; nothing without an
    // entity owner.
    bool Init() override;
    // Resets the record when the query hit or the floor hit is no longer
    // valid (no hit, or its entity ended or died).
    void Update() override;
    // After an accepted floor change: the materials at the floor hit, and
    // the change mark cleared.
    void PostUpdate() override;
    // The synchronised property's end; then, when the owner is being
    // terminated, the record is reset.
    void Term() override;

    // A floor query's result as the new floor candidate. Without a hit only
    // the relative position is recomputed. A hit on an instance the floor
    // filter refuses, or on no object or an object with a hide bit of
    // 0x41100DF, changes nothing. Otherwise the hit becomes the floor.
    void UpdateFromHit(const cdtRESULT& result);
    // Keeps the result as the query hit, then UpdateFromHit.
    void StoreAndUpdateFromHit(const cdtRESULT& result);
    // A character's floor or ground-ray hit: StoreAndUpdateFromHit.
    void TakeFloorHit(const cdtRESULT& hit) override { StoreAndUpdateFromHit(hit); }

    const propFLOOR_INFO_RECORD& GetRecord() const { return m_record; }
    // The owner entity; null before Init or once it ended.
    entENTITY* GetEntity() const { return m_entity.Get(); }

private:
    // The drop onto the floor at Init: true when a floor was found (the
    // instance moved onto it and the hit handed in).
    bool DropToFloor(entENTITY& entity, cdtRESULT& result);
    // relativePos from the floor hit and the entity's position.
    void UpdateRelativePos();
    void Reset();

    propFLOOR_INFO_RECORD m_record;
    dsWEAK_REF<entENTITY> m_entity;
};

// Registers "prop_floor_info" under "prop_syncable" in the property
// registry (which registers the synchronised classes first when they are
// not there yet). True; nothing when the registry does not exist.
bool propRegisterFloorInfo();
