/*
 * Turns a user's saves into one checked run of bytes and back. The writer lays down zeros for the
 * header and for each block's CRC, appends the blocks, then patches the real values into the
 * buffer once the bytes they describe exist. The reader proves the header first, then both
 * lengths, and only then opens the blocks named in the mask. Any failure ends the read with a
 * reason in the error string.
 */
#include "engine/user/gs_user_saves_payload.h"

#include <zlib.h>

#include <cstring>

#include "engine/ps/ps_text_reader.h"

namespace {

// The inner call with a null buffer gives zlib's starting value. `size` must not be negative,
// because the cast to uInt would turn it into a huge count.
uint32_t Crc(const uint8_t* bytes, int32_t size) { return uint32_t(crc32(crc32(0L, nullptr, 0), bytes, uInt(size))); }

void PutWord(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(value >> (8 * i));
}

// Each byte is widened to unsigned before its shift, so a high byte of 0x80 or more never reaches
// a sign bit. The bytes 09 FF FF FF give 0xFFFFFF09, which reads as the tag -247 once cast to
// int32_t.
uint32_t Word(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

void WriteWord(fioFILE_MEM& file, uint32_t value)
{
    uint8_t bytes[4];
    PutWord(bytes, value);
    file.Write(bytes, 4);
}

// Ends the block whose CRC placeholder is at `start`: the CRC of what
// follows it goes into the placeholder. Its length.
int32_t FinishBlock(fioFILE_MEM& file, int32_t start)
{
    // The position must stand at the end of the block. With a start of 24 and ten payload bytes,
    // the end is 38, the CRC covers bytes 28 to 37 and the length returned is 14.
    const int32_t end = file.GetPosition();
    PutWord(file.GetBuffer() + start, Crc(file.GetBuffer() + start + 4, end - start - 4));
    return end - start;
}

// A block of `length` bytes at `start` lies in the payload and its CRC
// matches.
bool CheckBlock(const uint8_t* bytes, int32_t size, int32_t start, int32_t length, const char* name, dsSTRING& error)
{
    // A length under 4 has no room for the CRC and would make the size given to Crc negative.
    // Subtracting from `size` rather than adding to `start` keeps a huge length from overflowing.
    if (length < 4 || length > size - start) {
        error = dsStrFormat("the %s block runs past the payload", name);
        return false;
    }
    if (Word(bytes + start) != Crc(bytes + start + 4, length - 4)) {
        error = dsStrFormat("the %s block's CRC does not match", name);
        return false;
    }
    return true;
}

bool ReadSavedata(const uint8_t* text, int32_t size, psSECTION& out, dsSTRING& error)
{
    // The search stops at the block's end, so a block holding only its CRC fails here. The first
    // zero ends the text, and bytes behind it are ignored.
    const void* zero = std::memchr(text, 0, size_t(size));
    if (!zero) {
        error = "the savedata text has no terminating zero";
        return false;
    }
    const char* start = reinterpret_cast<const char*>(text);
    psPARSER parser;
    parser.SetDataOnly(true);
    psSECTION section;
    if (!parser.Parse(start, static_cast<const char*>(zero), section)) {
        error =
            dsStrFormat("the savedata text does not read (line %d: %s)", parser.GetLine(), parser.GetError().CStr());
        return false;
    }
    int version = 0;
    if (!section.GetInt("Version", version, PS_FIND_OWN_ONLY) || version != gsSAVES_VERSION) {
        error = dsStrFormat("the savedata is not of version %d", gsSAVES_VERSION);
        return false;
    }
    out = section;
    return true;
}

}   // namespace

void gsWriteSavesPayload(fioFILE_MEM& file, psSECTION* savedata, bool (*writeTrophies)(fioFILE_MEM&, void*),
                         void* context)
{
    file.SetPosition(0);
    WriteWord(file, 0);
    WriteWord(file, uint32_t(gsSAVES_TAG));
    for (int i = 0; i < 4; ++i)
        WriteWord(file, 0);
    int32_t savedataLength = 0;
    if (savedata) {
        const int32_t start = file.GetPosition();
        WriteWord(file, 0);
        savedata->SetValue("Version", dsDATA(gsSAVES_VERSION), PS_SET_REPLACE);
        const dsSTRING text = savedata->ToText();
        // The extra byte is the terminating zero that ReadSavedata insists on.
        file.Write(text.CStr(), text.Length() + 1);
        savedataLength = FinishBlock(file, start);
    }
    int32_t trophyLength = 0;
    if (writeTrophies) {
        const int32_t start = file.GetPosition();
        WriteWord(file, 0);
        if (writeTrophies(file, context))
            trophyLength = FinishBlock(file, start);
        else
            file.SetPosition(start);
    }
    // A dropped block's bytes may stand past the end: the payload ends
    // where its last block does.
    file.SetSize(gsSAVES_HEADER_BYTES + savedataLength + trophyLength);
    uint8_t* header = file.GetBuffer();
    PutWord(header + 8, uint32_t(savedataLength));
    PutWord(header + 12, 0);
    PutWord(header + 16, uint32_t(trophyLength));
    PutWord(header + 20, 0);
    // This comes last because the header's CRC covers the lengths patched just above.
    PutWord(header, Crc(header + 4, gsSAVES_HEADER_BYTES - 4));
    file.SetPosition(0);
}

bool gsReadSavesPayload(const uint8_t* bytes, int32_t size, int mask, gsSAVES_PAYLOAD& out, dsSTRING& error)
{
    out = gsSAVES_PAYLOAD();
    error.Clear();
    if (!bytes || size < gsSAVES_HEADER_BYTES) {
        error = "the payload is shorter than its header";
        return false;
    }
    if (Word(bytes) != Crc(bytes + 4, gsSAVES_HEADER_BYTES - 4) || int32_t(Word(bytes + 4)) != gsSAVES_TAG) {
        error = "the header's CRC or tag does not match";
        return false;
    }
    const int32_t savedataLength = int32_t(Word(bytes + 8));
    const int32_t trophyLength = int32_t(Word(bytes + 16));
    const int32_t data = gsSAVES_HEADER_BYTES;
    // The savedata length is checked first, so the trophy limit cannot go negative. With 100 bytes
    // in all, 76 follow the header, and a savedata block of 60 leaves at most 16 for trophies.
    if (savedataLength < 0 || savedataLength > size - data || trophyLength < 0 ||
        trophyLength > size - data - savedataLength) {
        error = "a block length runs past the payload";
        return false;
    }
    out.savedata.Create();
    if ((mask & gsSAVES_CONTENT_SAVEDATA) && savedataLength > 0) {
        if (!CheckBlock(bytes, size, data, savedataLength, "savedata", error) ||
            !ReadSavedata(bytes + data + 4, savedataLength - 4, out.savedata, error))
            return false;
    }
    // The savedata length counts here even when the mask left that block unread.
    const int32_t trophies = data + savedataLength;
    if ((mask & gsSAVES_CONTENT_TROPHY_SYS) && trophyLength > 0) {
        if (!CheckBlock(bytes, size, trophies, trophyLength, "trophy_sys", error))
            return false;
        // This is an offset into the caller's bytes, not a copy, so those bytes must be kept for
        // as long as the trophies are needed.
        out.trophyStart = trophies + 4;
        out.trophySize = trophyLength - 4;
    }
    return true;
}
