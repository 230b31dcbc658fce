/*
 * Loads, frees and opens named blocks of level data, each stamped with a signature that ties it to
 * one level. Bytes arrive through Load into pool or heap memory, or stay in a side file that
 * OpenRead and OpenWrite handle. Either way the reader gets the signature in the block's header
 * and a file that starts just after it; comparing that signature with the level's is left to the
 * caller. The table owns its blocks and finds them by name.
 */
#include "engine/render/gsr_named_blob.h"

#include "engine/fio/fio_file_disk.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/fio/fnm_name.h"
#include "engine/level/gs_level_path.h"
#include "engine/obj/obj_scene.h"
#include "engine/os/os_file.h"
#include "engine/os/os_heap.h"
#include "engine/os/os_sysinfo.h"
#include "engine/render/gsr_blob_pool.h"

#include <cstring>

bool gsrNAMED_BLOB::Load(fioFILE& stream)
{
    // Besides releasing old data, this makes the data pointer null, which the pool loop below
    // relies on to run at all.
    Free();
    if (stream.GetBytesLeft() < gsrSIGNATURE_SIZE)
        return false;
    if (stream.Read(header, gsrSIGNATURE_SIZE) != gsrSIGNATURE_SIZE || stream.HasError()) {
        Free();
        return false;
    }
    const int32_t bytes = stream.GetBytesLeft();
    // A stream holding only the signature is a valid block with null data and size 0. For 20
    // bytes, 16 go to the header and 4 become data.
    if (bytes == 0)
        return true;
    for (int32_t i = 0; i < gsrBlobPoolCount() && !data; ++i) {
        gsrBLOB_POOL* pool = gsrBlobPoolAt(i);
        data = static_cast<uint8_t*>(gsrBlobPoolAlloc(*pool, bytes));
        // Stores the pool's id, not the loop index, because Free looks the pool up by id.
        if (data)
            poolIndex = pool->id;
    }
    if (!data)
        data = static_cast<uint8_t*>(dsMalloc(static_cast<size_t>(bytes)));
    size = bytes;
    if (stream.Read(data, bytes) != bytes || stream.HasError()) {
        Free();
        return false;
    }
    return true;
}

void gsrNAMED_BLOB::Free()
{
    if (data) {
        gsrBLOB_POOL* pool = poolIndex >= 0 ? gsrBlobPoolFind(poolIndex) : nullptr;
        // Pool memory must never reach dsFree. If the id no longer finds a pool, the pointer is
        // simply dropped; only index -1 means heap.
        if (pool)
            gsrBlobPoolFree(*pool, data);
        else if (poolIndex < 0)
            dsFree(data);
    }
    // The name is kept, so a block in the table can still be found and loaded again.
    std::memset(header, 0, sizeof header);
    data = nullptr;
    size = 0;
    poolIndex = -1;
}

dsSTRING gsrNAMED_BLOB::SidePath() const
{
    // Side files are caches the game rebuilds: in the user's cache folder,
    // keyed by the level file, never beside the level's data.
    char folder[fioMAX_PATH];
    const char* level = gsCurrentLevelPath();
    if (!level || !*level || !osGetKeyedCacheFolder("levels", level, folder, int(sizeof folder)))
        return dsSTRING();
    dsSTRING path;
    fioSetExtensionString(path, gsLevelBaseName(level), name.CStr());
    // Joined without adding a separator, so the folder has to end with one.
    return dsSTRING(folder) + path;
}

dsSTRING gsrNAMED_BLOB::LevelSidePath() const
{
    dsSTRING path;
    fioSetExtensionString(path, dsSTRING(gsCurrentLevelPath()), name.CStr());
    return path;
}

std::unique_ptr<fioFILE> gsrNAMED_BLOB::OpenRead()
{
    // Loaded data takes precedence over side files, and needs no current scene.
    if (data) {
        auto file = std::make_unique<fioFILE_MEM>();
        if (!file->OpenBuffer(data, size, fioFLAG_READ))
            return nullptr;
        return file;
    }
    if (!objGetScene())
        return nullptr;
    // The cache's file, else the one shipped beside the level.
    auto file = std::make_unique<fioFILE_DISK>();
    const dsSTRING cached = SidePath();
    // An empty cache path skips straight to the shipped file. Once the cached file opens it is the
    // one used: if its header turns out short, the call fails without trying the shipped one.
    if ((cached.IsEmpty() || !file->Open(cached.CStr(), fioFLAG_READ, 0)) &&
        !file->Open(LevelSidePath().CStr(), fioFLAG_READ, 0))
        return nullptr;
    if (file->Read(header, gsrSIGNATURE_SIZE) != gsrSIGNATURE_SIZE || file->HasError()) {
        // Clears a partly read header so that it cannot be taken for a signature.
        std::memset(header, 0, sizeof header);
        return nullptr;
    }
    return file;
}

std::unique_ptr<fioFILE> gsrNAMED_BLOB::OpenWrite()
{
    uint8_t signature[gsrSIGNATURE_SIZE];
    // Fetched before any folder or file is created, so a call without a level leaves nothing on
    // disk.
    if (!gsrGetLevelSignature(signature))
        return nullptr;
    const dsSTRING path = SidePath();
    char folder[fioMAX_PATH];
    if (path.IsEmpty() || !fioGetDirPart(path.CStr(), folder) || !osCreateDirectoryPath(folder))
        return nullptr;
    auto file = std::make_unique<fioFILE_DISK>();
    if (!file->Open(path.CStr(), fioFLAG_WRITE, 0))
        return nullptr;
    file->Write(signature, gsrSIGNATURE_SIZE);
    return file;
}

void dsNamedBlockRelease(gsrNAMED_BLOB& block)
{
    block.Free();
    block.name = dsSTRING();
}

int32_t gsrNAMED_BLOB_TABLE::Find(const char* name) const
{
    for (int32_t i = 0; i < m_blocks.Count(); ++i) {
        // Null counts as the empty name, just as in the block's constructor, so FindOrAdd with
        // null finds the same block the second time.
        if (m_blocks[i]->name == (name ? name : ""))
            return i;
    }
    return -1;
}

gsrNAMED_BLOB& gsrNAMED_BLOB_TABLE::FindOrAdd(const char* name)
{
    const int32_t index = Find(name);
    if (index >= 0)
        return *m_blocks[index];
    // Blocks are allocated one by one and the vector holds pointers, so returned references
    // survive its growth; they end at Clear.
    auto* block = new gsrNAMED_BLOB(name);
    m_blocks.Push(block);
    return *block;
}

// Storing under an existing name replaces that block's data. When the load fails, the block
// remains in the table, empty.
bool gsrNAMED_BLOB_TABLE::Store(fioFILE& stream, const char* name) { return FindOrAdd(name).Load(stream); }

void gsrNAMED_BLOB_TABLE::Clear()
{
    for (gsrNAMED_BLOB* block : m_blocks) {
        // The destructor's later call to Free finds null data and releases nothing twice.
        dsNamedBlockRelease(*block);
        delete block;
    }
    m_blocks.Clear();
}

gsrNAMED_BLOB_TABLE& gsrGetNamedBlobTable()
{
    static gsrNAMED_BLOB_TABLE table;
    return table;
}

bool gsrGetLevelSignature(uint8_t* out)
{
    const objSCENE* scene = objGetScene();
    if (!scene) {
        std::memset(out, 0, gsrSIGNATURE_SIZE);
        return false;
    }
    // The copy below takes exactly 16 bytes, so a scene id of another size must stop the build.
    static_assert(sizeof(objSCENE_ID::words) == gsrSIGNATURE_SIZE);
    std::memcpy(out, scene->GetId().words, gsrSIGNATURE_SIZE);
    return true;
}

bool gsrIsLevelSignature(const uint8_t* bytes)
{
    uint8_t signature[gsrSIGNATURE_SIZE];
    // Without a level the answer is false whatever the bytes are, because the comparison is
    // skipped.
    return gsrGetLevelSignature(signature) && gsrSignatureEqual(signature, bytes);
}

bool gsrSignatureEqual(const uint8_t* a, const uint8_t* b) { return std::memcmp(a, b, gsrSIGNATURE_SIZE) == 0; }
