/*
 * Rebuilds the "vis" block as one contiguous buffer: the stamp, held apart in the named block, is
 * put back in front of the bytes read from its file.
 */
#include "engine/render/gsr_vis_block.h"

#include <cstring>
#include <memory>

#include "engine/fio/fio_file.h"
#include "engine/render/gsr_named_blob.h"

bool gsrReadVisBlock(dsVECTOR<uint8_t>& out)
{
    out.Clear();
    gsrNAMED_BLOB& block = gsrGetNamedBlobTable().FindOrAdd("vis");
    std::unique_ptr<fioFILE> file = block.OpenRead();
    if (!file)
        return false;
    const int32_t left = file->GetRemainingBytes();
    if (left < 0)
        return false;
    out.Resize(gsrSIGNATURE_SIZE + left);
    std::memcpy(out.begin(), block.header, gsrSIGNATURE_SIZE);
    // A block with no bytes after its stamp is valid. A short read or a file error empties out, so
    // no partial block is left.
    const bool read = left == 0 || (file->Read(out.begin() + gsrSIGNATURE_SIZE, left) == left && !file->HasError());
    if (!read)
        out.Clear();
    return read;
}
