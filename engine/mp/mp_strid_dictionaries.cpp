#include "engine/mp/mp_strid_dictionaries.h"

#include "engine/ds/ds_string.h"
#include "engine/mp/mp_str_sync.h"

namespace {

constexpr uint32_t kStridMaxLength = 0xFFFF;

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
    stream.Write(0, 1);
    stream.WriteString16(text, cut);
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
