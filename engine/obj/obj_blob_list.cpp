/*
 * Keeps a template's named data blocks and moves them between memory and their file chunk. The
 * installed callbacks create the list on a template when its chunk is first read, and write it
 * only when one exists. Read and AddCopy both allocate an aligned block and pass it to Add, after
 * which the list owns it until its destructor.
 */
#include "engine/obj/obj_blob_list.h"

#include <cstring>

#include "engine/fio/fio_chunk_list.h"
#include "engine/obj/obj_load.h"
#include "engine/obj/obj_template.h"
#include "engine/os/os_heap.h"

namespace {

constexpr size_t kBlobAlign = 16;

bool HasPrefix(const dsSTRING& s, const char* prefix)
{
    return std::strncmp(s.CStr(), prefix, std::strlen(prefix)) == 0;
}

void* CopyBlock(const void* data, int32_t size)
{
    // An empty blob still gets one byte, so its data pointer marks it as present; Find returns
    // null for a missing name, and AddCopy tests that pointer to detect duplicates.
    void* block = dsMallocAligned(size_t(size > 0 ? size : 1), kBlobAlign);
    if (size > 0)
        std::memcpy(block, data, size_t(size));
    return block;
}

bool ReadBlobChunk(fioFILE& file, const fioCHUNK& chunk, objTEMPLATE* tpl, objSCENE*)
{
    if (!tpl)
        return false;
    // An existing list is reused, so a further chunk for the same template appends to it.
    if (!tpl->blobList)
        tpl->blobList = new objTPL_BLOB_LIST;
    return tpl->blobList->Read(file, chunk);
}

void WriteBlobChunk(fioFILE& file, objTEMPLATE* tpl, objSCENE*)
{
    if (tpl && tpl->blobList)
        tpl->blobList->Write(file);
}

}   // namespace

// ENTRY has no destructor of its own, so entries can be copied inside the vector without freeing
// data; each block is released here.
objTPL_BLOB_LIST::~objTPL_BLOB_LIST()
{
    for (ENTRY& e : m_entries)
        dsFreeAligned(e.data);
}

bool objTPL_BLOB_LIST::Read(fioFILE& file, const fioCHUNK& chunk)
{
    int32_t count = 0;
    if (file.Read(&count, 4, 4) != 4 || count < 0)
        return false;
    for (int32_t i = 0; i < count; ++i) {
        dsSTRING name;
        int32_t size = 0;
        if (!file.ReadString(name))
            return false;
        // The size is checked against the room left in the chunk before it is used to allocate or
        // to skip.
        if (file.Read(&size, 4, 4) != 4 || size < 0 || size > fioChunkRoom(file, chunk))
            break;
        if (HasPrefix(name, "x360_") || HasPrefix(name, "ps3_")) {
            file.SetPosition(file.GetPosition() + size);
            continue;
        }
        void* block = dsMallocAligned(size_t(size > 0 ? size : 1), kBlobAlign);
        if (size > 0 && file.Read(block, size) != size) {
            // The block has not reached Add yet, so the list would not free it.
            dsFreeAligned(block);
            return false;
        }
        // "pc_hkxData" is stored as "hkxData", the name Find then expects. Write puts out the
        // shortened name, which reads back unchanged.
        Add(HasPrefix(name, "pc_") ? name.CStr() + 3 : name.CStr(), block, size);
    }
    return !file.HasError();
}

void objTPL_BLOB_LIST::Write(fioFILE& file) const
{
    fioCHUNK chunk;
    file.BeginChunk(objCHUNK_PLATFORMS, &chunk);
    const int32_t count = m_entries.Count();
    file.WriteSwapped(&count, 4, 4);
    for (const ENTRY& e : m_entries) {
        fioWriteString(&file, e.name);
        file.WriteSwapped(&e.size, 4, 4);
        if (e.size > 0)
            file.Write(e.data, e.size);
    }
    file.EndChunk(&chunk);
}

const void* objTPL_BLOB_LIST::Find(const char* name, int32_t& size) const
{
    for (const ENTRY& e : m_entries)
        if (name && e.name == name) {
            size = e.size;
            return e.data;
        }
    size = 0;
    return nullptr;
}

void objTPL_BLOB_LIST::AddCopy(const char* name, const void* data, int32_t size)
{
    int32_t existing = 0;
    if (Find(name, existing) || size < 0 || (size > 0 && !data))
        return;
    Add(name, CopyBlock(data, size), size);
}

void objTPL_BLOB_LIST::Add(const char* name, void* data, int32_t size)
{
    // Names are not compared here, so a duplicate can be stored, but Find keeps returning the
    // earlier one.
    m_entries.Push(ENTRY{});
    ENTRY& e = m_entries.Last();
    e.name = name ? name : "";
    e.data = data;
    e.size = size;
}

void objInstallBlobListChunks()
{
    objSetChunkReader(objCHUNK_PLATFORMS, false, ReadBlobChunk);
    objSetChunkWriter(objCHUNK_PLATFORMS, false, WriteBlobChunk);
}
