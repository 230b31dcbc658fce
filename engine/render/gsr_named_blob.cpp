#include "engine/render/gsr_named_blob.h"

#include "engine/os/os_stand_in.h"

#include <cstring>
#include <new>

void dsNamedBlockRelease(gsrNAMED_BLOB& block)
{
    gsrGetNamedBlobTable().ReleaseItem(block);
    block.name = dsSTRING();
}

gsrNAMED_BLOB* gsrNAMED_BLOB_TABLE::Add(const char* name, const void* bytes, int32_t size)
{
    if (size < 0 || (size > 0 && !bytes))
        return nullptr;
    auto* block = new (std::nothrow) gsrNAMED_BLOB;
    if (!block)
        return nullptr;
    block->name = dsSTRING(name ? name : "");
    block->data.Resize(size);
    if (size > 0)
        std::memcpy(block->data.Data(), bytes, size_t(size));
    block->index = m_blobs.Count();
    m_blobs.Push(block);
    return block;
}

void gsrNAMED_BLOB_TABLE::ReleaseItem(gsrNAMED_BLOB& block)
{
    block.data.Clear();
    block.data.ShrinkToFit();
}

void gsrNAMED_BLOB_TABLE::Clear()
{
    for (gsrNAMED_BLOB* block : m_blobs) {
        dsNamedBlockRelease(*block);
        delete block;
    }
    m_blobs.Clear();
}

TVX_STAND_IN("gsrGetNamedBlobTable", "the named level data blocks: nothing reads a level's blocks into the table yet");
gsrNAMED_BLOB_TABLE& gsrGetNamedBlobTable()
{
    static gsrNAMED_BLOB_TABLE* table = new gsrNAMED_BLOB_TABLE();
    return *table;
}
