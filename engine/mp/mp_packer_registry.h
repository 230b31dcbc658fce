// The multiplayer packer registry: how record fields are packed, by key.
//
// A packer key is a field key, "_" and the defining source file's name
// (mp::PackerKey), interned once. The least registry so far: every key
// packs a value with its type's default packer (a text as a 16-bit length
// and the bytes, the bit stream's string form; an int as 32 raw bits; a
// bool as one bit); the registry of packer kinds and their statistics
// replaces it in place. Raw words are byte-swapped with the stream's swap
// flag.
//
// Any thread; no state.
#pragma once

#include <cstdint>

#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"

namespace mp {

// The interned key "<fieldKey>_<sourceFile>".
dsSTRID PackerKey(const char* fieldKey, const char* sourceFile);

class PACKER_REGISTRY {
public:
    // Packs the text under the key: a 16-bit length, then that many bytes.
    // A text of 65,536 bytes or more is cut to 65,535, so the length and the
    // bytes always agree.
    static void Pack(dsSTRID key, ds::BIT_STREAM& stream, const dsSTRING& value);
    // Unpacks what Pack wrote; false (out empty) when the stream ends first.
    static bool Unpack(dsSTRID key, ds::BIT_STREAM& stream, dsSTRING& out);
    // Packs the int under the key: 32 raw bits.
    static void Pack(dsSTRID key, ds::BIT_STREAM& stream, int32_t value);
    // Unpacks what the int Pack wrote; false (out 0) when the stream ends
    // first.
    static bool Unpack(dsSTRID key, ds::BIT_STREAM& stream, int32_t& out);
    // The bool type's packer: one bit.
    static void PackBool(ds::BIT_STREAM& stream, bool value);
    // False (out false) when the stream ends first.
    static bool UnpackBool(ds::BIT_STREAM& stream, bool& out);
};

}   // namespace mp
