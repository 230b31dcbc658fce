#include "engine/mp/mp_strid_dictionaries.h"

#include <bit>
#include <cstring>
#include <memory>

#include "engine/ds/ds_string.h"
#include "engine/mp/mp_str_sync.h"

namespace {

constexpr uint32_t kStridMaxLength = 0xFFFF;

// Texts up to this length are read into a buffer on the stack.
constexpr uint32_t kStridReadInline = 256;

// The ids a thread interned from read texts lately, by a hash of the
// text: one id each, with its length.
struct STRID_TEXT_SLOT {
    dsSTRID id;
    uint32_t length = 0;
};
constexpr uint32_t kStridReadSlotBits = 6;
thread_local STRID_TEXT_SLOT gStridTextSlots[1u << kStridReadSlotBits];

// The id of the text (length bytes, terminated), from the remembered ids
// when one has the same bytes. The text ends at its first zero byte: the
// loop that hashes it finds that.
dsSTRID StridFromRead(const char* text, uint32_t length)
{
    uint32_t h = 2166136261u;
    uint32_t end = 0;
    for (; end < length && text[end] != 0; ++end)
        h = (h ^ uint8_t(text[end])) * 16777619u;
    if (end == 0)
        return dsSTRID();
    STRID_TEXT_SLOT& slot = gStridTextSlots[h >> (32 - kStridReadSlotBits)];
    if (slot.length == end && std::memcmp(slot.id.GetStr(), text, end) == 0)
        return slot.id;
    const dsSTRID id(text);
    slot = STRID_TEXT_SLOT{id, end};
    return id;
}

// length bytes of the stream into text, eight at a time.
bool ReadTextBytes(ds::BIT_STREAM& stream, char* text, uint32_t length)
{
    for (; length >= 8; length -= 8, text += 8) {
        uint64_t word = 0;
        if (!stream.Read64(word, 64))
            return false;
        if constexpr (std::endian::native == std::endian::big)
            word = __builtin_bswap64(word);
        std::memcpy(text, &word, 8);
    }
    if (length == 0)
        return true;
    uint64_t word = 0;
    if (!stream.Read64(word, length * 8))
        return false;
    for (uint32_t i = 0; i < length; ++i)
        text[i] = char(uint8_t(word >> (i * 8)));
    return true;
}

}   // namespace

void mpSTRID_DICTIONARIES::PackString(ds::BIT_STREAM& stream, const dsSTRING& text)
{
    PackString(stream, text.CStr(), size_t(text.Length()));
}

void mpSTRID_DICTIONARIES::PackString(ds::BIT_STREAM& stream, const char* text, size_t length)
{
    const uint32_t cut = uint32_t(length > kStridMaxLength ? kStridMaxLength : length);
    if (mpSTR_SYNC* sync = mpSTR_SYNC::GetCurrent()) {
        sync->WriteString(stream, text, cut);
        return;
    }
    // The full form's marker bit 0, then the string.
    stream.WriteString16(text, cut, 0, 1);
}

void mpSTRID_DICTIONARIES::FullFormWords(const char* text, uint32_t length, uint64_t& low, uint64_t& high)
{
    uint8_t bytes[16] = {};
    std::memcpy(bytes, text, length);
    uint64_t first = 0;
    uint64_t second = 0;
    std::memcpy(&first, bytes, 8);
    std::memcpy(&second, bytes + 8, 8);
    if constexpr (std::endian::native == std::endian::big) {
        first = __builtin_bswap64(first);
        second = __builtin_bswap64(second);
    }
    low = uint64_t(length) << 1 | first << 17;
    high = first >> 47 | second << 17;
}

void mpSTRID_DICTIONARIES::PackStrIdCall(ds::BIT_STREAM& stream, dsSTRID id)
{
    const char* text = id.GetStr();
    const size_t length = std::strlen(text);
    if (length <= kRememberedTextBytes && !mpSTR_SYNC::GetCurrent()) {
        STRID_WRITE_SLOT& slot = s_writeSlots[WriteSlotIndex(text)];
        FullFormWords(text, uint32_t(length), slot.low, slot.high);
        slot.text = text;
        slot.bits = uint32_t(17 + length * 8);
    }
    PackString(stream, text, length);
}

bool mpSTRID_DICTIONARIES::UnpackString(ds::BIT_STREAM& stream, dsSTRING& out)
{
    if (mpSTR_SYNC* sync = mpSTR_SYNC::GetCurrent())
        return sync->ReadString(stream, out);
    out.Clear();
    uint32_t marker = 0;
    if (!stream.Read(marker, 1) || stream.IsOverflow() || marker != 0)
        return false;
    if (!stream.ReadString16(out) || stream.IsOverflow()) {
        out.Clear();
        return false;
    }
    return true;
}

bool mpSTRID_DICTIONARIES::UnpackStrIdCall(ds::BIT_STREAM& stream, dsSTRID& out)
{
    out = dsSTRID();
    if (mpSTR_SYNC::GetCurrent()) {
        dsSTRING text;
        const bool ok = UnpackString(stream, text);
        out = ok && !text.IsEmpty() ? dsSTRID(text.CStr()) : dsSTRID();
        return ok;
    }
    // The full form, as UnpackString and ReadString16 read it: the marker
    // and the length together when the stream holds both.
    uint32_t marker = 0;
    uint32_t length = 0;
    uint64_t head = 0;
    if (stream.Peek64(head, 17)) {
        marker = uint32_t(head & 1);
        stream.SetBitPos(stream.GetBitPos() + (marker != 0 ? 1 : 17));
        if (marker != 0)
            return false;
        length = uint32_t(head >> 1);
    } else {
        if (!stream.Read(marker, 1) || stream.IsOverflow() || marker != 0)
            return false;
        if (!stream.Read(length, 16) || stream.IsOverflow())
            return false;
    }
    if (stream.GetByteSwap())
        length = __builtin_bswap16(uint16_t(length));
    if (length == 0)
        return true;
    char inlineText[kStridReadInline + 1];
    std::unique_ptr<char[]> longText;
    char* text = inlineText;
    if (length > kStridReadInline) {
        longText.reset(new char[length + 1]);
        text = longText.get();
    }
    if (!ReadTextBytes(stream, text, length) || stream.IsOverflow())
        return false;
    text[length] = 0;
    if (length > kRememberedTextBytes) {
        out = StridFromRead(text, length);
        return true;
    }
    // A short text is remembered by the words of its full form, which the
    // inline path matches on the stream; one with a zero byte is not (its
    // words and the text it reads as differ).
    uint64_t low = 0;
    uint64_t high = 0;
    FullFormWords(text, length, low, high);
    STRID_READ_SLOT& slot = s_readSlots[ReadSlotIndex(low, high)];
    if (slot.low == low && slot.high == high) {
        out = slot.id;
        return true;
    }
    out = StridFromRead(text, length);
    if (std::memchr(text, 0, length) == nullptr)
        slot = STRID_READ_SLOT{low, high, out};
    return true;
}
