#include "engine/level/gs_package_file.h"

#include <cstring>

#include "engine/fio/fio_file.h"

namespace {

// The fixed part of a directory entry: offset, size, name length, kind and
// the two tags.
constexpr int32_t kEntryFixedBytes = 4 + 4 + 4 + 4 + 4 + 4;
constexpr int32_t kTextureInfoFixedBytes = 4 + 7 * 4;

bool ReadU32(fioFILE& file, uint32_t& value)
{
    uint8_t bytes[4];
    if (file.GetBytesLeft() < 4 || file.Read(bytes, 4) != 4)
        return false;
    value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    return true;
}

// A name: a length no larger than the bytes left, then its characters.
bool ReadName(fioFILE& file, dsSTRING& name)
{
    uint32_t length = 0;
    if (!ReadU32(file, length) || length > uint32_t(file.GetBytesLeft()))
        return false;
    dsVECTOR<char> text;
    text.Resize(int32_t(length) + 1);
    if (length > 0 && file.Read(text.Data(), int32_t(length)) != int32_t(length))
        return false;
    text[int32_t(length)] = 0;
    name = dsSTRING(text.Data(), int32_t(length));
    return true;
}

bool ReadTag(fioFILE& file, char (&tag)[5])
{
    std::memset(tag, 0, sizeof tag);
    return file.GetBytesLeft() >= 4 && file.Read(tag, 4) == 4;
}

}   // namespace

bool gsReadPackageDirectory(fioFILE& file, dsVECTOR<gsPACKAGE_ENTRY>& entries)
{
    entries.Clear();
    file.SetPosition(0);
    uint32_t count = 0;
    if (!ReadU32(file, count) || count > uint32_t(file.GetBytesLeft() / kEntryFixedBytes))
        return false;
    const uint32_t fileSize = uint32_t(file.GetSize());
    for (uint32_t i = 0; i < count; ++i) {
        gsPACKAGE_ENTRY entry;
        uint32_t kind = 0;
        const bool ok = ReadU32(file, entry.offset) && ReadU32(file, entry.size) && ReadName(file, entry.name) &&
                        ReadU32(file, kind) && ReadTag(file, entry.language) && ReadTag(file, entry.variant);
        if (!ok || entry.offset > fileSize || entry.size > fileSize - entry.offset) {
            entries.Clear();
            return false;
        }
        entry.kind = int32_t(kind);
        entry.name.MakeLower();
        entries.Push(entry);
    }
    return true;
}

bool gsReadPackageListHead(fioFILE& file, dsSTRING& packageName) { return ReadName(file, packageName); }

bool gsReadTextureInfoRecords(fioFILE& file, dsVECTOR<gsTEXTURE_INFO_RECORD>& records)
{
    records.Clear();
    while (file.GetBytesLeft() > 0) {
        gsTEXTURE_INFO_RECORD record;
        if (file.GetBytesLeft() < kTextureInfoFixedBytes || !ReadName(file, record.name))
            return false;
        for (int32_t& value : record.values) {
            uint32_t word = 0;
            if (!ReadU32(file, word))
                return false;
            value = int32_t(word);
        }
        records.Push(record);
    }
    return true;
}
