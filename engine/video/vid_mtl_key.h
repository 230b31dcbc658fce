// vidMTL_KEY: the 64-bit address of a material variant, and the material
// text that objects and instances choose and override materials with.
//
// The low word is the CRC-32 of a layer (material) name; the high word is
// the override hash: 0 for a variant without shader overrides, otherwise
// the CRC-32 of the eight-character text "%08X" of the CRC-32 of the
// override text. The key value 0 means no key. Every CRC here is zlib's
// crc32 with initial value 0 over a text's bytes without terminator.
//
// A material text is a property text (obj_prop_text.h) made of these
// blocks:
//   "vid.mtl"         "material_name": the layer to show; its key carries
//                     the override hash
//   "vid.mtl_strict"  "material_name": the layer to show; never overridden
//   "vid.mtl_add"     "global_mtl_name": shared material names separated by
//                     commas or spaces, each adding the layers of "gmtl_"
//                     and the name
//   "...vid.sdr...."  any block whose name holds "vid.sdr.": shader
//                     overrides, together the override text of the passes
//   "vid.sdr_add"     its first value "pass:preset": one more pass, with
//                     that shader preset, added to every variant
// MaterialText keeps the blocks the material system reads and writes them
// sorted by name, so the order of the blocks in the source never changes a
// key.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"

// zlib's CRC-32 (initial value 0) over n bytes of text; 0 for null text or
// n <= 0 (the CRC of the empty text).
uint32_t vidMtlNameCrc(const char* text, int32_t n);
// The same over a whole string, or over at most its first maxLength
// characters.
uint32_t vidMtlNameCrc(const dsSTRING& text);
uint32_t vidMtlNameCrcPrefix(const dsSTRING& text, int32_t maxLength);

// Characters of a name that the overridden variants key on: longer names
// are cut to this many before their CRC is taken (stored keys rely on it).
inline constexpr int32_t vidMTL_OVERRIDE_NAME_MAX = 15;

struct vidMTL_KEY {
    uint32_t low = 0;    // CRC-32 of the layer name
    uint32_t high = 0;   // override hash, 0 without overrides

    constexpr vidMTL_KEY() = default;
    constexpr vidMTL_KEY(uint32_t lowWord, uint32_t highWord) : low(lowWord), high(highWord) {}
    static constexpr vidMTL_KEY FromValue(uint64_t value) { return vidMTL_KEY(uint32_t(value), uint32_t(value >> 32)); }
    constexpr uint64_t Value() const { return (uint64_t(high) << 32) | low; }
    constexpr bool IsNone() const { return low == 0 && high == 0; }
    constexpr bool operator==(const vidMTL_KEY& other) const { return low == other.low && high == other.high; }
    constexpr bool operator!=(const vidMTL_KEY& other) const { return !(*this == other); }

    // The blocks of a property text that name or override materials (name
    // holding "vid.mtl" or "vid.sdr."), joined sorted by name; empty when
    // the text holds neither "vid.mtl" nor "vid.sdr".
    static dsSTRING MaterialText(const dsSTRING& propertyText);
    // The same keeping only the "vid.sdr." blocks; empty without "vid.sdr".
    static dsSTRING OverrideText(const dsSTRING& propertyText);
    // "%08X" of the text's CRC-32; empty for an empty text.
    static dsSTRING OverrideHashText(const dsSTRING& text);
    // The CRC-32 of OverrideHashText in the high word (low word 0); 0 for
    // an empty text.
    static uint64_t OverrideHash(const dsSTRING& text);
    // The prefix text followed by MaterialText of an object's property text
    // (the caller passes the scene object's text).
    static dsSTRING ObjectMaterialText(const dsSTRING& prefix, const dsSTRING& objectPropertyText);
    // The key a material text asks for: "vid.mtl_strict" names the layer
    // with no override hash; else "vid.mtl" with "material_name" names it
    // with the override hash of the text's "vid.sdr." blocks; else 0.
    static uint64_t FromText(const dsSTRING& materialText);
};
