// The network records of a hit and of a health value.
//
// HURT_MESSAGE is a compact damage (dmg_simple_damage.h) as it travels:
// the damage type's name, the gun type, the amount, the sender's and the
// shooter's network entity ids (-1: none), the bone id (-1: none), the
// part index (-1: none) and the direct-hit mark. It holds no references.
// HEALTH_MESSAGE is one health value.
//
// Bit-stream form of a hit (shared with the compact damage, whose keys are
// built on "dmgSIMPLE_DAMAGE"): inside the packer structure R ("R_M", M
// being dmgHURT_PACKER_MODULE), the type's name and the gun type as keyed
// string ids ("R::dmgTypeName", "R::typeGun"), then the amount: for the
// types "explosive", "explosive_grenade" and "flame" with the plain float
// packer, else as the keyed float field "R::amount"; after the structure
// the two ids in the compact entity-id form, the bone id under the key
// "R::boneId", the part index (32 bits) and the mark (1 bit). The reader
// takes the same branch from the name it has just read.
//
// A health value is the 32 bits of its float, byte-swapped on a swapping
// stream.
//
// Read refuses (false, the record unchanged) a stream that ends early or
// overflows, an amount or health that is not a finite number, a bone id
// below -1 and a part index outside -1 .. 32767.
#pragma once

#include <cstdint>

#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_strid.h"

struct dmgSIMPLE_DAMAGE;

// The source module whose name ends the hit records' packer keys.
inline constexpr const char dmgHURT_PACKER_MODULE[] = "prop_fireable_mp.cpp";

struct HURT_MESSAGE {
    float amount = 0.0f;
    dsSTRID dmgTypeName;
    dsSTRID typeGun;
    int32_t senderId = -1;
    int32_t shooterId = -1;
    int32_t boneId = -1;
    int32_t partIndex = -1;
    bool isDirectHit = false;

    // The wire copy of a compact damage: its fields, the type's name and
    // the network ids of its sender and shooter (-1 without one or without
    // an id).
    static HURT_MESSAGE FromSimpleDamage(const dmgSIMPLE_DAMAGE& damage);
    // Fills the compact damage: its fields, the type by name (unknown:
    // "default"), sender and shooter from the ids (an id that is -1 or
    // nobody's leaves that reference as it was); not the hit entity.
    static void ToSimpleDamage(const HURT_MESSAGE& message, dmgSIMPLE_DAMAGE& damage);

    void Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);
    // The same form under the keys of another record name.
    void WriteAs(ds::BIT_STREAM& stream, const char* recordName) const;
    bool ReadAs(ds::BIT_STREAM& stream, const char* recordName);
};

struct HEALTH_MESSAGE {
    float health = 0.0f;

    void Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);
};
