#include "engine/mp/mp_strid_dictionaries.h"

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
struct STRID_READ_SLOT {
    dsSTRID id;
    uint32_t length = 0;
};
constexpr uint32_t kStridReadSlotBits = 6;
thread_local STRID_READ_SLOT gStridReadSlots[1u << kStridReadSlotBits];

uint32_t StridReadHash(const char* text, uint32_t length)
{
    uint32_t h = 2166136261u;
    for (uint32_t i = 0; i < length; ++i)
        h = (h ^ uint8_t(text[i])) * 16777619u;
    return h >> (32 - kStridReadSlotBits);
}

// The id of the text (length bytes, terminated), from the remembered ids
// when one has the same bytes.
dsSTRID StridFromRead(const char* text, uint32_t length)
{
    if (length == 0)
        return dsSTRID();
    STRID_READ_SLOT& slot = gStridReadSlots[StridReadHash(text, length)];
    if (slot.length == length && std::memcmp(slot.id.GetStr(), text, length) == 0)
        return slot.id;
    const dsSTRID id(text);
    slot = STRID_READ_SLOT{id, length};
    return id;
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

bool mpSTRID_DICTIONARIES::UnpackStrId(ds::BIT_STREAM& stream, dsSTRID& out)
{
    out = dsSTRID();
    if (mpSTR_SYNC::GetCurrent()) {
        dsSTRING text;
        const bool ok = UnpackString(stream, text);
        out = ok && !text.IsEmpty() ? dsSTRID(text.CStr()) : dsSTRID();
        return ok;
    }
    // The full form, as UnpackString and ReadString16 read it.
    uint32_t marker = 0;
    if (!stream.Read(marker, 1) || stream.IsOverflow() || marker != 0)
        return false;
    uint32_t length = 0;
    if (!stream.Read(length, 16) || stream.IsOverflow())
        return false;
    if (stream.GetByteSwap())
        length = __builtin_bswap16(uint16_t(length));
    char inlineText[kStridReadInline + 1];
    std::unique_ptr<char[]> longText;
    char* text = inlineText;
    if (length > kStridReadInline) {
        longText.reset(new char[length + 1]);
        text = longText.get();
    }
    if (length != 0 && (!stream.ReadBits(text, length * 8) || stream.IsOverflow()))
        return false;
    text[length] = 0;
    // The text ends at its first zero byte.
    out = StridFromRead(text, uint32_t(std::strlen(text)));
    return true;
}
