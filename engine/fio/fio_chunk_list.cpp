#include "engine/fio/fio_chunk_list.h"

namespace {
bool Sizeless(const fioFILE& file) { return (file.GetFlags() & fioFLAG_SIZELESS_CHUNKS) != 0; }
}   // namespace

bool fioFailList(fioFILE& file)
{
    file.SetFlags(file.GetFlags() | fioFLAG_READ_ERROR);
    return false;
}

bool fioReadListHeader(fioFILE& file, fioCHUNK& chunk)
{
    if (file.HasError() || file.GetBytesLeft() < (Sizeless(file) ? 2 : 6))
        return fioFailList(file);
    file.ReadChunkHeader(&chunk);
    if (file.HasError())
        return false;
    if (!Sizeless(file) && (chunk.end < file.GetPosition() || chunk.end > file.GetSize()))
        return fioFailList(file);
    return true;
}

bool fioFinishListChunk(fioFILE& file, const fioCHUNK& chunk)
{
    if (file.HasError())
        return false;
    if (Sizeless(file))
        return true;
    if (file.GetPosition() > chunk.end)
        return fioFailList(file);
    file.SetPosition(chunk.end);
    return !file.HasError();
}

bool fioSkipListChunk(fioFILE& file, const fioCHUNK& chunk)
{
    if (Sizeless(file))
        return fioFailList(file);
    file.SetPosition(chunk.end);
    return !file.HasError();
}
