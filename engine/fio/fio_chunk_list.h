// Checked chunk lists: the loop of a reader whose chunk ids, end offsets
// and counts come from a file it trusts in nothing.
//
// A header counts only when it is whole and, in files with chunk sizes,
// its end lies between the header and the end of the file; a chunk's
// content must not run past its end; a chunk the reader does not know is
// passed over by its end offset, which a file without chunk sizes
// (fioFLAG_SIZELESS_CHUNKS) does not have. Every failure sets
// fioFLAG_READ_ERROR, so the caller's later reads fail too.
//
// A file that ends before its format's end (a header cut short, a chunk
// whose end lies past the file, content due past its last byte, no end
// chunk) is refused through fioFailEarlyEnd, which keeps for the calling
// thread where the file ended and what was still due there: the error text
// a caller shows with the file's name ("x.pct: ends early at byte 186 (no
// end chunk)"). The loaders of whole files clear it as they start, so after
// a failed load it tells whether that load met an early end. Like errno it
// is only set, never cleared, by the readers below them.
#pragma once

#include <cstdint>

#include "engine/fio/fio_file.h"

// Where a file ended before its format's end.
struct fioEARLY_END {
    int32_t offset = -1;   // the byte offset where the file ended: its size
    char due[160] = {};    // what the format still needed there
};

// Refuses the file as ending early: sets the read error and records the
// file's size and the text (printf-style) for fioGetEarlyEnd. False.
__attribute__((format(printf, 2, 3))) bool fioFailEarlyEnd(fioFILE& file, const char* dueFormat, ...);
// The calling thread's early end since the last fioClearEarlyEnd; null
// when none was recorded.
const fioEARLY_END* fioGetEarlyEnd();
void fioClearEarlyEnd();
// In a file with chunk sizes (the header just read): false (read error
// set) when the chunk's end lies past the end of the file, recorded as an
// early end; fioCheckChunkEnd also when it lies before the chunk's content.
// True in a file without chunk sizes.
bool fioCheckChunkInFile(fioFILE& file, const fioCHUNK& chunk);
bool fioCheckChunkEnd(fioFILE& file, const fioCHUNK& chunk);

// The bytes a read inside the chunk may still take at the file's
// position: to the chunk's end, never past the file's end; the file's
// bytes left in a file without chunk sizes or for a chunk with no end.
inline int64_t fioChunkRoom(const fioFILE& file, const fioCHUNK& chunk)
{
    const int64_t left = file.GetBytesLeft();
    if (file.HasSizelessChunks() || chunk.end < 0)
        return left;
    const int64_t inChunk = int64_t(chunk.end) - file.GetPosition();
    return inChunk < left ? inChunk : left;
}

// The next header of a list. False (read error set) when the file already
// failed, no whole header is left or the chunk's end is out of range; a
// file that ends before the header or the chunk is an early end.
bool fioReadListHeaderGeneral(fioFILE& file, fioCHUNK& chunk);
inline bool fioReadListHeader(fioFILE& file, fioCHUNK& chunk)
{
    return file.ReadListHeaderInMemory(chunk) || fioReadListHeaderGeneral(file, chunk);
}
// After a chunk's content was read: false (read error set) when the file
// failed or the read ran past the chunk's end; otherwise the file moves to
// the end (files with chunk sizes).
bool fioFinishListChunkGeneral(fioFILE& file, const fioCHUNK& chunk);
inline bool fioFinishListChunk(fioFILE& file, const fioCHUNK& chunk)
{
    return file.FinishChunkInMemory(chunk) || fioFinishListChunkGeneral(file, chunk);
}
// Passes over a chunk the reader does not know; false (read error set) in a
// file without chunk sizes.
bool fioSkipListChunk(fioFILE& file, const fioCHUNK& chunk);
// Sets the read error; false.
bool fioFailList(fioFILE& file);

// Reads chunks up to the list's end marker, handing each header to
// handle(chunk), which answers 1 when it read the chunk, 0 to have it
// passed over, -1 for bad content. True at the end marker; false (read
// error set) on the first failure.
template <class HANDLE>
bool fioReadChunkList(fioFILE& file, HANDLE handle)
{
    for (;;) {
        fioCHUNK c;
        if (!fioReadListHeader(file, c))
            return false;
        if (c.id == fioCHUNK_END_ID)
            return true;
        const int r = handle(c);
        if (r < 0)
            return fioFailList(file);
        if (!(r ? fioFinishListChunk(file, c) : fioSkipListChunk(file, c)))
            return false;
    }
}
