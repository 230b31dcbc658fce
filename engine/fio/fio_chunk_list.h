// Checked chunk lists: the loop of a reader whose chunk ids, end offsets
// and counts come from a file it trusts in nothing.
//
// A header counts only when it is whole and, in files with chunk sizes,
// its end lies between the header and the end of the file; a chunk's
// content must not run past its end; a chunk the reader does not know is
// passed over by its end offset, which a file without chunk sizes
// (fioFLAG_SIZELESS_CHUNKS) does not have. Every failure sets
// fioFLAG_READ_ERROR, so the caller's later reads fail too.
#pragma once

#include "engine/fio/fio_file.h"

// The next header of a list. False (read error set) when the file already
// failed, no whole header is left or the chunk's end is out of range.
bool fioReadListHeader(fioFILE& file, fioCHUNK& chunk);
// After a chunk's content was read: false (read error set) when the file
// failed or the read ran past the chunk's end; otherwise the file moves to
// the end (files with chunk sizes).
bool fioFinishListChunk(fioFILE& file, const fioCHUNK& chunk);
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
