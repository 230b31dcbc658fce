/*
 * Reads and writes the binary records of the preload files, building each integer from single
 * bytes so that the machine's byte order does not matter. Counts and lengths are compared with the
 * bytes left before they size a buffer or a read. gsWritePackage lays out count, entries and
 * blocks; gsReadPackageDirectory takes back the count and the entries and leaves the blocks to its
 * caller, who finds them by offset and size.
 */
#include "engine/level/gs_package_file.h"

#include <cstring>

#include "engine/fio/fio_file.h"

namespace {

// The fixed part of a directory entry: offset, size, name length, kind and
// the two tags.
constexpr int32_t kEntryFixedBytes = 4 + 4 + 4 + 4 + 4 + 4;
// The size of a record with an empty name: 4 bytes of length and seven ints, 32 in all.
constexpr int32_t kTextureInfoFixedBytes = 4 + 7 * 4;

uint32_t LittleU32(const uint8_t* bytes)
{
    // The lowest byte comes first: hex 10 02 00 00 gives 0x210, or 528. Each byte is widened to
    // unsigned before the shift, since a promoted signed int could be shifted into its sign bit.
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

bool ReadU32(fioFILE& file, uint32_t& value)
{
    uint8_t bytes[4];
    if (file.GetBytesLeft() < 4 || file.Read(bytes, 4) != 4)
        return false;
    value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    return true;
}

// A name: a length no larger than the bytes left, then its characters,
// read through `buffer` (kept between calls).
bool ReadName(fioFILE& file, dsSTRING& name, dsVECTOR<char>& buffer)
{
    uint32_t length = 0;
    if (!ReadU32(file, length) || length > uint32_t(file.GetBytesLeft()))
        return false;
    // One more than the length, for the terminator. The buffer only grows, so characters of a
    // longer earlier name may remain behind it.
    if (buffer.Count() < int32_t(length) + 1)
        buffer.Resize(int32_t(length) + 1);
    char* text = buffer.Data();
    if (length > 0 && file.Read(text, int32_t(length)) != int32_t(length))
        return false;
    text[length] = 0;
    name = dsSTRING(text, int32_t(length));
    return true;
}

}   // namespace

bool gsReadPackageDirectory(fioFILE& file, dsVECTOR<gsPACKAGE_ENTRY>& entries, int32_t* badEntry)
{
    entries.Clear();
    file.SetPosition(0);
    uint32_t count = 0;
    // An entry takes at least 24 bytes, which limits the count before Reserve uses it: with 100
    // bytes left, at most 4 entries can be claimed.
    if (!ReadU32(file, count) || count > uint32_t(file.GetBytesLeft() / kEntryFixedBytes)) {
        if (badEntry)
            *badEntry = -1;
        return false;
    }
    const uint32_t fileSize = uint32_t(file.GetSize());
    entries.Reserve(int32_t(count));
    dsVECTOR<char> buffer;
    for (uint32_t i = 0; i < count; ++i) {
        // The entry joins the list before it is checked, so a failure has to clear the list or a
        // half-read entry would remain.
        gsPACKAGE_ENTRY& entry = entries.PushDefault();
        // Offset, size and name length in one read; kind and tags in one.
        uint8_t head[12];
        uint8_t tail[12];
        bool ok = file.GetBytesLeft() >= 12 && file.Read(head, 12) == 12;
        const uint32_t length = ok ? LittleU32(head + 8) : 0;
        ok = ok && length <= uint32_t(file.GetBytesLeft());
        if (ok) {
            entry.offset = LittleU32(head);
            entry.size = LittleU32(head + 4);
            if (buffer.Count() < int32_t(length) + 1)
                buffer.Resize(int32_t(length) + 1);
            char* text = buffer.Data();
            ok = length == 0 || file.Read(text, int32_t(length)) == int32_t(length);
            // Changes only ASCII A to Z, independent of the locale; other bytes stay as stored.
            for (uint32_t c = 0; ok && c < length; ++c)
                text[c] = char(text[c] >= 'A' && text[c] <= 'Z' ? text[c] - 'A' + 'a' : text[c]);
            if (ok)
                entry.name = dsSTRING(text, int32_t(length));
        }
        ok = ok && file.GetBytesLeft() >= 12 && file.Read(tail, 12) == 12;
        // Subtracting after the offset test cannot go below zero, while offset + size could wrap
        // at 32 bits. In a 100-byte file an offset of 90 allows a size of up to 10.
        if (!ok || entry.offset > fileSize || entry.size > fileSize - entry.offset) {
            if (badEntry)
                *badEntry = int32_t(i);
            entries.Clear();
            return false;
        }
        entry.kind = int32_t(LittleU32(tail));
        // Four of the five chars are filled; the fifth stays zero from the initializer and ends a
        // full four-letter tag.
        std::memcpy(entry.language, tail + 4, 4);
        std::memcpy(entry.variant, tail + 8, 4);
    }
    return true;
}

namespace {

void PutU32(dsVECTOR<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.Push(uint8_t(value >> (8 * i)));
}

void PutTag(dsVECTOR<uint8_t>& out, const char* tag)
{
    const size_t length = strnlen(tag, 4);
    for (size_t i = 0; i < 4; ++i)
        out.Push(i < length ? uint8_t(tag[i]) : 0);
}

}   // namespace

dsVECTOR<uint8_t> gsWritePackage(dsVECTOR<gsPACKAGE_ENTRY>& entries, const dsVECTOR<dsVECTOR<uint8_t>>& blocks)
{
    dsVECTOR<uint8_t> out;
    if (entries.Count() != blocks.Count())
        return out;
    // Blocks begin after the count and the whole directory. One entry named "ab" with a 5-byte
    // block puts the block at 4 + 24 + 2 = 30, and the total is 35.
    uint64_t at = 4;
    for (const gsPACKAGE_ENTRY& e : entries)
        at += uint64_t(kEntryFixedBytes) + uint64_t(e.name.Length());
    uint64_t total = at;
    for (const dsVECTOR<uint8_t>& block : blocks)
        total += uint64_t(block.Count());
    // The 64-bit sum cannot wrap before this test. It comes ahead of the loop below, so a refused
    // package leaves the entries' offsets and sizes unchanged.
    if (total >= 0x7FFFFFFFu)
        return out;
    for (int32_t i = 0; i < entries.Count(); ++i) {
        entries[i].offset = uint32_t(at);
        entries[i].size = uint32_t(blocks[i].Count());
        at += entries[i].size;
    }
    PutU32(out, uint32_t(entries.Count()));
    for (const gsPACKAGE_ENTRY& e : entries) {
        PutU32(out, e.offset);
        PutU32(out, e.size);
        PutU32(out, uint32_t(e.name.Length()));
        for (int32_t c = 0; c < e.name.Length(); ++c)
            out.Push(uint8_t(e.name[c]));
        PutU32(out, uint32_t(e.kind));
        PutTag(out, e.language);
        PutTag(out, e.variant);
    }
    for (const dsVECTOR<uint8_t>& block : blocks)
        for (const uint8_t b : block)
            out.Push(b);
    return out;
}

bool gsReadPackageListHead(fioFILE& file, dsSTRING& packageName)
{
    dsVECTOR<char> buffer;
    return ReadName(file, packageName, buffer);
}

bool gsReadTextureInfoRecords(fioFILE& file, dsVECTOR<gsTEXTURE_INFO_RECORD>& records)
{
    records.Clear();
    dsVECTOR<char> buffer;
    while (file.GetBytesLeft() > 0) {
        gsTEXTURE_INFO_RECORD record;
        // The fixed size does not count the name's characters, so the ints can still run short
        // after a long name; ReadU32 checks each one again.
        if (file.GetBytesLeft() < kTextureInfoFixedBytes || !ReadName(file, record.name, buffer))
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
