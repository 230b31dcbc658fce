/*
 * Turns a list of named spawn points into a chunk file and back. gsSpawnCacheRead takes the
 * announced count, then walks the top-level chunks and hands each entry chunk to ReadEntry, which
 * reads name, point count and points in that fixed order. gsSpawnCacheWrite emits the same order,
 * so a layout change must be made on both sides. Nothing is kept between calls except the file's
 * own position and error flag.
 */
#include "engine/ai/ai_spawn_cache.h"

#include "engine/fio/fio_chunk_list.h"
#include "engine/fio/fio_file.h"

namespace {

constexpr int32_t kHeaderBytes = 6;

// The next header of a chunk that must lie inside [file position, limit].
bool ReadInnerHeader(fioFILE& file, fioCHUNK& chunk, int32_t limit)
{
    if (!fioReadListHeader(file, chunk))
        return false;
    // An end equal to limit passes, since the last inner chunk ends exactly where its parent does.
    return chunk.end <= limit || fioFailList(file);
}

// Reads a 32-bit number that must end at or before `limit`.
bool SpawnCacheReadInt(fioFILE& file, int32_t& value, int32_t limit)
{
    // Comparing the bytes left, rather than position + 4, cannot overflow near the largest 32-bit
    // offset.
    if (limit - file.GetPosition() < 4)
        return false;
    return file.Read(&value, 4, 4) == 4 && !file.HasError();
}

// The zero-terminated name, read no further than `limit`; the first 99
// characters are kept.
bool ReadName(fioFILE& file, dsSTRING& name, int32_t limit)
{
    char buffer[gsSPAWN_CACHE_NAME_MAX + 1];
    int32_t kept = 0;
    for (;;) {
        if (file.GetPosition() >= limit)
            return false;
        char c = 0;
        if (file.Read(&c, 1, 1) != 1 || file.HasError())
            return false;
        if (c == 0)
            break;
        // Characters past the limit are still consumed, so the position ends just after the
        // terminator, where the next header starts: a 120-character name keeps 99 but reads 121
        // bytes.
        if (kept < gsSPAWN_CACHE_NAME_MAX)
            buffer[kept++] = c;
    }
    buffer[kept] = 0;
    name = dsSTRING(buffer);
    return true;
}

// One entry from inside chunk 242 (which ends at `end`).
bool ReadEntry(fioFILE& file, int32_t end, gsSPAWN_CACHE_ENTRY& entry)
{
    if (!ReadName(file, entry.name, end))
        return false;
    fioCHUNK countChunk;
    int32_t count = 0;
    if (!ReadInnerHeader(file, countChunk, end) || countChunk.id != gsSPAWN_CACHE_POINT_COUNT ||
        !SpawnCacheReadInt(file, count, countChunk.end) || count < 0)
        return false;
    file.SetPosition(countChunk.end);
    fioCHUNK pointChunk;
    if (!ReadInnerHeader(file, pointChunk, end) || pointChunk.id != gsSPAWN_CACHE_POINTS)
        return false;
    const int64_t room = int64_t(pointChunk.end) - file.GetPosition();
    // The product is 64-bit because a count of 200,000,000 would need 5,600,000,000 bytes and wrap
    // in 32 bits. Spare room is accepted; the caller's jump to the entry's end passes over it.
    if (int64_t(count) * gsSPAWN_CACHE_POINT_BYTES > room)
        return false;
    entry.points.Resize(count);
    for (gsSPAWN_POINT& point : entry.points) {
        float position[3];
        float vector[3];
        if (file.Read(position, 12, 4) != 12 || file.Read(vector, 12, 4) != 12 || file.Read(&point.value, 4, 4) != 4 ||
            file.HasError())
            return false;
        point.position = {position[0], position[1], position[2]};
        point.vector = {vector[0], vector[1], vector[2]};
        point.area = -1;
    }
    return true;
}

}   // namespace

bool gsSpawnCacheRead(fioFILE& file, dsVECTOR<gsSPAWN_CACHE_ENTRY>& out)
{
    // Every bound and skip below rests on chunk ends, so a file flagged as sizeless is refused
    // before anything is read.
    if (file.GetFlags() & fioFLAG_SIZELESS_CHUNKS)
        return false;
    fioCHUNK countChunk;
    int32_t count = 0;
    if (!fioReadListHeader(file, countChunk) || countChunk.id != gsSPAWN_CACHE_COUNT ||
        !SpawnCacheReadInt(file, count, countChunk.end) || count <= 0)
        return false;
    file.SetPosition(countChunk.end);

    int32_t read = 0;
    // Only entries read whole are counted: with 3 announced and one bad, the walk goes on, `out`
    // gains 2 and the result is false.
    while (read < count && file.GetBytesLeft() >= kHeaderBytes) {
        fioCHUNK chunk;
        if (!fioReadListHeader(file, chunk) || chunk.id == fioCHUNK_END_ID)
            break;
        if (chunk.id == gsSPAWN_CACHE_ENTRY_ID) {
            gsSPAWN_CACHE_ENTRY entry;
            if (ReadEntry(file, chunk.end, entry)) {
                out.Push(entry);
                ++read;
            }
            // A bad entry leaves its chunk; the read error of a bad header
            // inside it is the entry's own.
            file.SetFlags(file.GetFlags() & ~fioFLAG_READ_ERROR);
        }
        // Jumps from the chunk's own end, however much of it ReadEntry consumed.
        file.SetPosition(chunk.end);
        if (file.HasError())
            break;
    }
    return read == count;
}

void gsSpawnCacheWrite(fioFILE& file, const dsVECTOR<gsSPAWN_CACHE_ENTRY>& entries)
{
    fioCHUNK countChunk;
    file.BeginChunk(gsSPAWN_CACHE_COUNT, &countChunk);
    const int32_t count = entries.Count();
    file.WriteSwapped(&count, 4, 4);
    file.EndChunk(&countChunk);
    // Inner chunks are closed before the entry chunk so that its end covers them: name "a" with 2
    // points takes 2 + 10 + 62 = 74 bytes after the entry's header.
    for (const gsSPAWN_CACHE_ENTRY& entry : entries) {
        fioCHUNK entryChunk;
        file.BeginChunk(gsSPAWN_CACHE_ENTRY_ID, &entryChunk);
        file.WriteCString(entry.name.CStr());
        fioCHUNK pointCount;
        file.BeginChunk(gsSPAWN_CACHE_POINT_COUNT, &pointCount);
        const int32_t n = entry.points.Count();
        file.WriteSwapped(&n, 4, 4);
        file.EndChunk(&pointCount);
        fioCHUNK points;
        file.BeginChunk(gsSPAWN_CACHE_POINTS, &points);
        for (const gsSPAWN_POINT& p : entry.points) {
            const float position[3] = {p.position.x, p.position.y, p.position.z};
            const float vector[3] = {p.vector.x, p.vector.y, p.vector.z};
            file.WriteSwapped(position, 12, 4);
            file.WriteSwapped(vector, 12, 4);
            file.WriteSwapped(&p.value, 4, 4);
        }
        file.EndChunk(&points);
        file.EndChunk(&entryChunk);
    }
    file.WriteEndChunk();
}
