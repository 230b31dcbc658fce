// The fixed wire forms of the plain value types: what their default packer
// kinds write and read (mp_packer_kinds.h), shared with record plans
// (mp_pack_plan.h), which write a field with its form directly when the
// field's packer is the type's default kind.
//
// DEFAULT_FORM<T>: Write (stream, value) and Read (stream, out) -> false
// when the stream cannot deliver; the fixed-width forms also give their
// width (kBits), the word they write on an unswapped stream (Word) and the
// value a word read from one gives (FromWord). byte 8 bits; short, word 16
// bits; int, dword, float 32 bits (16- and 32-bit forms byte-swapped with
// the stream's flag); bool 1 bit (a read clears the whole byte first); string
// and str_id the string form of the string dictionaries; an external type
// id its 32-bit index, unswapped.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/mp/mp_strid_dictionaries.h"
#include "engine/mp/mp_type_id_external.h"

namespace mp {

template <class T>
struct DEFAULT_FORM;

// The types with a DEFAULT_FORM below.
template <class T>
inline constexpr bool HAS_PLAIN_DEFAULT_FORM =
    std::is_same_v<T, uint8_t> || std::is_same_v<T, int16_t> || std::is_same_v<T, uint16_t> ||
    std::is_same_v<T, int32_t> || std::is_same_v<T, uint32_t> || std::is_same_v<T, bool> || std::is_same_v<T, float> ||
    std::is_same_v<T, dsSTRING> || std::is_same_v<T, dsSTRID> || std::is_same_v<T, mpDATA_TYPE_ID_EXTERNAL>;

template <>
struct DEFAULT_FORM<uint8_t> {
    static constexpr uint32_t kBits = 8;
    static uint32_t Word(uint8_t v) { return v; }
    static uint8_t FromWord(uint32_t w) { return uint8_t(w); }
    static void Write(ds::BIT_STREAM& s, uint8_t v) { s.Write(Word(v), kBits); }
    static bool Read(ds::BIT_STREAM& s, uint8_t& out)
    {
        uint32_t w = 0;
        const bool ok = s.Read(w, 8);
        out = FromWord(w);
        return ok;
    }
};
template <>
struct DEFAULT_FORM<int16_t> {
    static constexpr uint32_t kBits = 16;
    static uint32_t Word(int16_t v) { return uint16_t(v); }
    static int16_t FromWord(uint32_t w) { return int16_t(uint16_t(w)); }
    static void Write(ds::BIT_STREAM& s, int16_t v) { s.WriteSwappable(Word(v), kBits); }
    static bool Read(ds::BIT_STREAM& s, int16_t& out)
    {
        uint32_t w = 0;
        const bool ok = s.ReadSwappable(w, 16);
        out = FromWord(w);
        return ok;
    }
};
template <>
struct DEFAULT_FORM<uint16_t> {
    static constexpr uint32_t kBits = 16;
    static uint32_t Word(uint16_t v) { return v; }
    static uint16_t FromWord(uint32_t w) { return uint16_t(w); }
    static void Write(ds::BIT_STREAM& s, uint16_t v) { s.WriteSwappable(Word(v), kBits); }
    static bool Read(ds::BIT_STREAM& s, uint16_t& out)
    {
        uint32_t w = 0;
        const bool ok = s.ReadSwappable(w, 16);
        out = FromWord(w);
        return ok;
    }
};
template <>
struct DEFAULT_FORM<int32_t> {
    static constexpr uint32_t kBits = 32;
    static uint32_t Word(int32_t v) { return uint32_t(v); }
    static int32_t FromWord(uint32_t w) { return int32_t(w); }
    static void Write(ds::BIT_STREAM& s, int32_t v) { s.WriteSwappable(Word(v), kBits); }
    static bool Read(ds::BIT_STREAM& s, int32_t& out)
    {
        uint32_t w = 0;
        const bool ok = s.ReadSwappable(w, 32);
        out = FromWord(w);
        return ok;
    }
};
template <>
struct DEFAULT_FORM<uint32_t> {
    static constexpr uint32_t kBits = 32;
    static uint32_t Word(uint32_t v) { return v; }
    static uint32_t FromWord(uint32_t w) { return w; }
    static void Write(ds::BIT_STREAM& s, uint32_t v) { s.WriteSwappable(Word(v), kBits); }
    static bool Read(ds::BIT_STREAM& s, uint32_t& out) { return s.ReadSwappable(out, 32); }
};
template <>
struct DEFAULT_FORM<bool> {
    static constexpr uint32_t kBits = 1;
    static uint32_t Word(bool v) { return v ? 1u : 0u; }
    static bool FromWord(uint32_t w) { return w != 0; }
    static void Write(ds::BIT_STREAM& s, bool v) { s.Write(Word(v), kBits); }
    // The whole byte is cleared before the bit goes in: 0 or 1, whatever
    // the byte held.
    static bool Read(ds::BIT_STREAM& s, bool& out)
    {
        uint32_t bit = 0;
        const bool ok = s.Read(bit, 1);
        out = FromWord(bit);
        return ok;
    }
};
template <>
struct DEFAULT_FORM<float> {
    static constexpr uint32_t kBits = 32;
    static uint32_t Word(float v) { return std::bit_cast<uint32_t>(v); }
    static float FromWord(uint32_t w) { return std::bit_cast<float>(w); }
    static void Write(ds::BIT_STREAM& s, float v) { s.WriteSwappable(Word(v), kBits); }
    static bool Read(ds::BIT_STREAM& s, float& out)
    {
        uint32_t w = 0;
        const bool ok = s.ReadSwappable(w, 32);
        out = FromWord(w);
        return ok;
    }
};
// The 32-bit type index, never byte-swapped.
template <>
struct DEFAULT_FORM<mpDATA_TYPE_ID_EXTERNAL> {
    static void Write(ds::BIT_STREAM& s, mpDATA_TYPE_ID_EXTERNAL v) { s.Write(uint32_t(v.typeIndex), 32); }
    static bool Read(ds::BIT_STREAM& s, mpDATA_TYPE_ID_EXTERNAL& out)
    {
        uint32_t w = 0;
        const bool ok = s.Read(w, 32);
        out = mpDATA_TYPE_ID_EXTERNAL(int32_t(w));
        return ok;
    }
};
template <>
struct DEFAULT_FORM<dsSTRING> {
    static void Write(ds::BIT_STREAM& s, const dsSTRING& v) { mpSTRID_DICTIONARIES::PackString(s, v); }
    static bool Read(ds::BIT_STREAM& s, dsSTRING& out) { return mpSTRID_DICTIONARIES::UnpackString(s, out); }
};
template <>
struct DEFAULT_FORM<dsSTRID> {
    static void Write(ds::BIT_STREAM& s, dsSTRID v) { mpSTRID_DICTIONARIES::PackStrId(s, v); }
    static bool Read(ds::BIT_STREAM& s, dsSTRID& out) { return mpSTRID_DICTIONARIES::UnpackStrId(s, out); }
};

}   // namespace mp
