/*
 * Refuses damaged chunk lists before their offsets are used. A header that was read goes through
 * fioCheckChunkEnd and fioCheckChunkInFile; a failure found here sets the read error through
 * fioFailList, and one caused by a file that is too short is first recorded for the calling thread
 * by fioFailEarlyEnd.
 */
#include "engine/fio/fio_chunk_list.h"

#include <cstdarg>
#include <cstdio>

namespace {

// The early end of each thread's last refused file; offset -1: none.
thread_local fioEARLY_END gEarlyEnd;

}   // namespace

bool fioFailEarlyEnd(fioFILE& file, const char* dueFormat, ...)
{
    // The offset doubles as the mark by which fioGetEarlyEnd sees a record; vsnprintf cuts a text
    // too long for due.
    gEarlyEnd.offset = file.GetSize();
    va_list args;
    va_start(args, dueFormat);
    std::vsnprintf(gEarlyEnd.due, sizeof gEarlyEnd.due, dueFormat, args);
    va_end(args);
    return fioFailList(file);
}

const fioEARLY_END* fioGetEarlyEnd() { return gEarlyEnd.offset >= 0 ? &gEarlyEnd : nullptr; }

void fioClearEarlyEnd() { gEarlyEnd = fioEARLY_END{}; }

bool fioCheckChunkInFile(fioFILE& file, const fioCHUNK& chunk)
{
    if (file.HasSizelessChunks() || chunk.end <= file.GetSize())
        return true;
    return fioFailEarlyEnd(file, "chunk %u at byte %d runs to byte %d", unsigned(chunk.id), chunk.start, chunk.end);
}

bool fioCheckChunkEnd(fioFILE& file, const fioCHUNK& chunk)
{
    if (!fioCheckChunkInFile(file, chunk))
        return false;
    // The position is just behind the header, so an empty chunk passes, while a negative end,
    // which the file size test lets through, fails.
    if (!file.HasSizelessChunks() && chunk.end < file.GetPosition())
        return fioFailList(file);
    return true;
}

bool fioFailList(fioFILE& file)
{
    file.SetFlags(file.GetFlags() | fioFLAG_READ_ERROR);
    return false;
}

bool fioReadListHeaderGeneral(fioFILE& file, fioCHUNK& chunk)
{
    if (file.HasError())
        return false;
    if (file.GetBytesLeft() < file.GetChunkHeaderBytes())
        return file.GetBytesLeft() == 0
                   ? fioFailEarlyEnd(file, "a chunk header due at byte %d", file.GetPosition())
                   : fioFailEarlyEnd(file, "a chunk header cut short at byte %d", file.GetPosition());
    file.ReadChunkHeader(&chunk);
    if (file.HasError())
        return false;
    return fioCheckChunkEnd(file, chunk);
}

bool fioFinishListChunkGeneral(fioFILE& file, const fioCHUNK& chunk)
{
    if (file.HasError())
        return false;
    if (file.HasSizelessChunks())
        return true;
    if (file.GetPosition() > chunk.end)
        return fioFailList(file);
    // Content the reader left unread is passed over here, so the next header is read from the
    // right place.
    file.SetPosition(chunk.end);
    return !file.HasError();
}

bool fioSkipListChunk(fioFILE& file, const fioCHUNK& chunk)
{
    if (file.HasSizelessChunks())
        return fioFailList(file);
    file.SetPosition(chunk.end);
    return !file.HasError();
}
