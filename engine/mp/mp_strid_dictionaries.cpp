#include "engine/mp/mp_strid_dictionaries.h"

#include "engine/ds/ds_string.h"

namespace {

constexpr uint32_t kMaxStringLength = 0xFFFF;

uint32_t StringWordSwap(const ds::BIT_STREAM& stream, uint32_t word)
{
    return stream.GetByteSwap() ? uint32_t(__builtin_bswap16(uint16_t(word))) : word;
}

}   // namespace

void mpSTRID_DICTIONARIES::PackString(ds::BIT_STREAM& stream, const dsSTRING& text)
{
    PackString(stream, text.CStr(), size_t(text.Length()));
}

void mpSTRID_DICTIONARIES::PackString(ds::BIT_STREAM& stream, const char* text, size_t length)
{
    // Neither dictionary holds anything yet: the full form.
    stream.Write(0, 1);
    stream.WriteString16(text, uint32_t(length > kMaxStringLength ? kMaxStringLength : length));
}

bool mpSTRID_DICTIONARIES::UnpackString(ds::BIT_STREAM& stream, dsSTRING& out)
{
    out.Clear();
    uint32_t marker = 0;
    if (!stream.Read(marker, 1) || stream.IsOverflow())
        return false;
    if (marker == 0) {
        if (!stream.ReadString16(out) || stream.IsOverflow()) {
            out.Clear();
            return false;
        }
        return true;
    }
    uint32_t isStatic = 0;
    uint32_t word = 0;
    if (!stream.Read(isStatic, 1) || !stream.Read(word, 16) || stream.IsOverflow())
        return false;
    word = StringWordSwap(stream, word);
    if (isStatic != 0)
        out = dsStrFormat("String not found in static dictionary %d", int(word));
    else
        out = "Unknown pending client";
    return true;
}
