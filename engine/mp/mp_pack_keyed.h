// Keyed packing of the small control values of multiplayer messages:
// bytes (counts, states), data-type indices, 32-bit ints and client
// indices, each under a key of its own so that the packer registry can hold
// a packer trained on that very value.
//
// The byte and type-index forms follow the structure being written: inside
// an open structure on the stream the value is a field of it under the key;
// outside, it goes through the registry's keyed packers (PackWith,
// PackTypeIdWith) with no factory id, so a key without a packer uses the
// type's default and adds no entry. A structure packer that hands back a
// field of another type has it converted to the byte or type-index type;
// an empty field leaves the destination as it was.
//
// mpPackValue / mpUnpackValue pack an int under its key, with the factory id
// choosing a kind for a key that has no packer yet (created on first use,
// registered, and reused by both directions); a null factory id packs with
// the "int" type's default packer. The client index byte is the low byte of
// a client index under the network's key "packerClientId": -1 travels as
// 255 and reads back as -1, any other byte zero-extended.
//
// Readers answer false when the stream cannot deliver the value; they
// never read past the buffer.
#pragma once

#include <cstdint>

#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_strid.h"

namespace mp {
class PACKER_REGISTRY;
}

void mpPackKeyedByte(mp::PACKER_REGISTRY& registry, ds::BIT_STREAM& stream, dsSTRID key, const uint8_t* value);
bool mpUnpackKeyedByte(mp::PACKER_REGISTRY& registry, ds::BIT_STREAM& stream, dsSTRID key, uint8_t* value);
void mpPackKeyedTypeId(mp::PACKER_REGISTRY& registry, ds::BIT_STREAM& stream, dsSTRID key, const int32_t* typeIndex);
bool mpUnpackKeyedTypeId(mp::PACKER_REGISTRY& registry, ds::BIT_STREAM& stream, dsSTRID key, int32_t* typeIndex);

// The int under the key (mpPackValue packs with the registry instance, the
// only one there is).
void mpPackValue(dsSTRID key, mp::PACKER_REGISTRY& registry, ds::BIT_STREAM& stream, const int32_t* value,
                 dsSTRID factoryId);
bool mpUnpackValue(mp::PACKER_REGISTRY& registry, ds::BIT_STREAM& stream, dsSTRID key, int32_t* value,
                   dsSTRID factoryId);

// The client index byte under "packerClientId" (source key "net_types").
dsSTRID mpClientIndexKey();
void mpPackClientIndex(ds::BIT_STREAM& stream, int32_t clientIndex);
// False (index -1) when the stream cannot deliver the byte.
bool mpUnpackClientIndex(ds::BIT_STREAM& stream, int32_t& clientIndex);
