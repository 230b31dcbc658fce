/*
 * Reads and writes level-object records as a sequence of chunks in a fioFILE. The reader checks
 * the header, then parses one record at a time and hands it to the callback at once, so records
 * before a failure have already been delivered when the error is returned. After each chunk it
 * seeks to the chunk's stored end, which keeps it in step whatever the callback consumed. The
 * writer works out each end beforehand, so its payload sizes must match the fields it writes, and
 * those must keep the order the reader expects.
 */
#include "engine/obj/obj_slo_file.h"

#include <cmath>

#include "engine/fio/fio_file.h"

namespace {

constexpr int32_t kSloReservedBytes = 16;
constexpr int32_t kSloPlacementFloats = 12;

// A chunk whose end lies after its header and inside the file.
bool ChunkFits(const fioFILE& file, const fioCHUNK& chunk)
{
    // The position must be just past the chunk's header. An empty payload passes, and since the
    // end cannot lie behind the position, the seek to it in the read loop never goes backwards.
    return chunk.end >= file.GetPosition() && chunk.end <= file.GetSize();
}

// The placement, class name and flag of a record chunk; false with the
// reason for one that does not fit its chunk.
bool ReadRecord(fioFILE& file, const fioCHUNK& chunk, objSLO_RECORD& out, dsSTRING& error)
{
    float rows[kSloPlacementFloats];
    // The 8 bytes are the name length and the flag, so the smallest record, with an empty name,
    // has 48 + 8 = 56 bytes.
    if (chunk.end - file.GetPosition() < int32_t(sizeof rows) + 8 ||
        file.Read(rows, int32_t(sizeof rows), 4) != int32_t(sizeof rows)) {
        error = "a record is cut short";
        return false;
    }
    for (float value : rows)
        if (!std::isfinite(value)) {
            error = "a record's placement is not finite";
            return false;
        }
    for (int32_t r = 0; r < 4; ++r) {
        for (int32_t c = 0; c < 3; ++c)
            out.placement.m[r][c] = rows[r * 3 + c];
        out.placement.m[r][3] = r == 3 ? 1.0f : 0.0f;
    }
    // Starting at -1 makes a read that delivers nothing fail the range test below.
    int32_t length = -1;
    file.Read(&length, 4, 4);
    // The 4 bytes held back are for the flag: with 20 bytes left in the chunk the name may take
    // 16. The upper limit also keeps the read inside the name buffer.
    if (length < 0 || length > objSLO_MAX_CLASS_NAME || length > chunk.end - file.GetPosition() - 4) {
        error = "a record's class name does not fit it";
        return false;
    }
    char name[objSLO_MAX_CLASS_NAME + 1];
    if (file.Read(name, length) != length) {
        error = "a record is cut short";
        return false;
    }
    name[length] = 0;
    out.className = name;
    if (file.Read(&out.flag, 4, 4) != 4) {
        error = "a record is cut short";
        return false;
    }
    out.end = chunk.end;
    return true;
}

}   // namespace

bool objReadSloFile(fioFILE& file, objSLO_HEADER& header, const std::function<void(const objSLO_RECORD&)>& record,
                    dsSTRING& error)
{
    header = objSLO_HEADER();
    error.Clear();
    fioCHUNK chunk;
    if (file.ReadChunkHeader(&chunk) != objSLO_CHUNK_HEADER || !ChunkFits(file, chunk)) {
        error = "no header chunk";
        return false;
    }
    uint8_t version = 0;
    uint8_t reserved[kSloReservedBytes];
    int32_t count = 0;
    if (file.Read(&version, 1) != 1) {
        error = "the header is cut short";
        return false;
    }
    header.version = version;
    // An unknown version is not an error: the caller sees it in the header, with the count still
    // 0. Version 1 goes on to have its count read, but no records.
    if (version != 1 && version != objSLO_VERSION)
        return true;
    if (file.Read(reserved, kSloReservedBytes) != kSloReservedBytes || file.Read(&count, 4, 4) != 4) {
        error = "the header is cut short";
        return false;
    }
    header.count = count;
    if (version != objSLO_VERSION || count <= 0)
        return true;
    int32_t made = 0;
    while (file.HasMoreChunks(&chunk)) {
        if (!ChunkFits(file, chunk)) {
            error = "a chunk's end lies outside the file";
            return false;
        }
        if (chunk.id == objSLO_CHUNK_RECORD) {
            // Tested before parsing, so a surplus record never reaches the callback. Fewer records
            // than the count are accepted.
            if (made == count) {
                error = "more records than the header counts";
                return false;
            }
            objSLO_RECORD one;
            if (!ReadRecord(file, chunk, one, error))
                return false;
            ++made;
            if (record)
                record(one);
        }
        file.SetPosition(chunk.end);
    }
    // The loop leaves the last header it met in chunk, and only the end marker there tells a
    // complete file from one that stops early.
    if (file.HasError() || chunk.id != fioCHUNK_END_ID) {
        error = "the records are cut short";
        return false;
    }
    return true;
}

namespace {

// A chunk header with its end already known, so that the file needs no
// patching when it is closed (a memory file is read back as it stands).
void WriteChunkHeader(fioFILE& file, uint16_t id, int32_t payloadBytes)
{
    // The end is an absolute file position, and 6 is the header itself: 2 bytes of id and 4 of
    // end. The 21-byte file header payload written at position 0 gets the end 27.
    const int32_t end = file.GetPosition() + 6 + payloadBytes;
    file.WriteSwapped(&id, 2, 2);
    file.WriteSwapped(&end, 4, 4);
}

}   // namespace

bool objWriteSloFile(fioFILE& file, const objSLO_RECORD* records, int32_t count)
{
    const uint8_t version = objSLO_VERSION;
    const uint8_t reserved[kSloReservedBytes] = {};
    WriteChunkHeader(file, objSLO_CHUNK_HEADER, 1 + kSloReservedBytes + 4);
    file.Write(&version, 1);
    file.Write(reserved, kSloReservedBytes);
    file.WriteSwapped(&count, 4, 4);
    for (int32_t i = 0; i < count; ++i) {
        const objSLO_RECORD& record = records[i];
        // Names have to stay within objSLO_MAX_CLASS_NAME, as the reader refuses longer ones.
        const int32_t length = record.className.Length();
        float rows[kSloPlacementFloats];
        for (int32_t r = 0; r < 4; ++r)
            for (int32_t c = 0; c < 3; ++c)
                rows[r * 3 + c] = record.placement.m[r][c];
        // A 9-character name gives 48 + 4 + 9 + 4 = 65 bytes.
        WriteChunkHeader(file, objSLO_CHUNK_RECORD, int32_t(sizeof rows) + 4 + length + 4);
        file.WriteSwapped(rows, int32_t(sizeof rows), 4);
        file.WriteSwapped(&length, 4, 4);
        file.Write(record.className.CStr(), length);
        file.WriteSwapped(&record.flag, 4, 4);
    }
    // The reader reports success for a file with records only when it reaches this marker.
    WriteChunkHeader(file, fioCHUNK_END_ID, 0);
    return !file.HasError();
}
