// The multiplayer packer registry: how record fields are packed, by key.
//
// A packer key is a field key, "_" and the defining source file's name
// (mp::PackerKey), interned once. The least registry so far: every key
// packs a value with its type's default packer (a text or a string id's
// text as a 16-bit length and the bytes, the bit stream's string form; an
// int or a float as 32 raw bits; a bool as one bit), and a structure's
// begin and end write nothing; the registry of packer kinds and their
// statistics replaces it in place. Raw words are byte-swapped with the
// stream's swap flag.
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
    // A string id as its text (the null id as the empty text); the reader
    // interns the text back (the empty text gives the null id).
    static void PackStrId(dsSTRID key, ds::BIT_STREAM& stream, dsSTRID value);
    static bool UnpackStrId(dsSTRID key, ds::BIT_STREAM& stream, dsSTRID& out);
    // A float under the key: 32 raw bits. False (out 0) when the stream
    // ends first.
    static void PackFloat(dsSTRID key, ds::BIT_STREAM& stream, float value);
    static bool UnpackFloat(dsSTRID key, ds::BIT_STREAM& stream, float& out);
    // A bool field under the key: one bit.
    static void PackBoolField(dsSTRID key, ds::BIT_STREAM& stream, bool value);
    static bool UnpackBoolField(dsSTRID key, ds::BIT_STREAM& stream, bool& out);
    // The begin and end of a structure under its key: the fields packed
    // between them belong to it. Nothing on the stream yet; the reader's
    // twins answer whether the stream is still readable.
    static void BeginWriteStruct(dsSTRID key, ds::BIT_STREAM& stream);
    static void EndWriteStruct(dsSTRID key, ds::BIT_STREAM& stream);
    static bool BeginReadStruct(dsSTRID key, ds::BIT_STREAM& stream);
    static bool EndReadStruct(dsSTRID key, ds::BIT_STREAM& stream);
    // The bool type's packer: one bit.
    static void PackBool(ds::BIT_STREAM& stream, bool value);
    // False (out false) when the stream ends first.
    static bool UnpackBool(ds::BIT_STREAM& stream, bool& out);
};

}   // namespace mp

// A float field under the key: to the innermost open structure's packer
// when a structure is open, else with the float type's default packer (32
// raw bits; the least registry packs both the same way). The reader answers
// false (out 0) when the stream ends first.
void mpPackFloatField(float value, ds::BIT_STREAM& stream, dsSTRID key);
bool mpUnpackFloatField(ds::BIT_STREAM& stream, dsSTRID key, float& out);
// The float type's default packer, no key: 32 raw bits.
void mpDefaultFloatPack(ds::BIT_STREAM& stream, float value);
bool mpDefaultFloatUnpack(ds::BIT_STREAM& stream, float& out);
