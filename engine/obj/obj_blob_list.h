// objTPL_BLOB_LIST: the named data blobs a template file carries (chunk
// 787), such as the physics data "hkxData".
//
// The chunk holds an int32 count, then per entry a length-prefixed name,
// an int32 size and that many bytes. Reading keeps the entries of this
// platform: names beginning with "x360_" or "ps3_" are stepped over, a
// leading "pc_" is dropped from the name. An entry whose size is negative
// or runs past the chunk ends the list (the entries before it stay).
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/fio/fio_file.h"

class objSCENE;
class objTEMPLATE;

class objTPL_BLOB_LIST {
public:
    struct ENTRY {
        dsSTRING name;
        void* data = nullptr;   // 16-byte aligned, owned
        int32_t size = 0;
    };

    objTPL_BLOB_LIST() = default;
    ~objTPL_BLOB_LIST();
    objTPL_BLOB_LIST(const objTPL_BLOB_LIST&) = delete;
    objTPL_BLOB_LIST& operator=(const objTPL_BLOB_LIST&) = delete;

    // Reads the chunk's body (its header read) into the list: false, the
    // file's read error set, for a negative count or a cut name.
    bool Read(fioFILE& file, const fioCHUNK& chunk);
    // Writes the whole chunk 787 with every entry.
    void Write(fioFILE& file) const;
    // The data of the first entry named exactly name, its size in size;
    // null (size 0) when there is none.
    const void* Find(const char* name, int32_t& size) const;
    // Appends a copy of the bytes unless an entry of that name exists.
    void AddCopy(const char* name, const void* data, int32_t size);
    // Appends the block, which the list owns from now on (allocated with
    // dsMallocAligned at 16 bytes), without looking for the name.
    void Add(const char* name, void* data, int32_t size);
    int32_t GetCount() const { return m_entries.Count(); }
    const ENTRY& GetEntry(int32_t i) const { return m_entries[i]; }

private:
    dsVECTOR<ENTRY> m_entries;
};

// Installs the template reader and writer of chunk 787 (objSetChunkReader,
// objSetChunkWriter): the list is kept in objTEMPLATE::blobList.
void objInstallBlobListChunks();
