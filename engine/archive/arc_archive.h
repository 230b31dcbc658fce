// Archives (".q3darc"): one file holding many named entries, each a zlib
// stream, looked up by bucket and name. An archive may name a parent
// archive; an entry then may live in the parent.
//
// File layout (32-bit little-endian integers; a string is a 32-bit length
// and that many bytes, the text ending at its first zero byte):
//   block 1 at offset 0: unpacked size, packed size, zlib data; unpacked it
//     holds the version, 1;
//   block 2 right after: the same framing; unpacked it holds the parent
//     archive's name (a string, empty for none);
//   right after block 2: the directory's absolute offset;
//   directory: the same framing; unpacked, the entry count and per entry
//     {name, bucket word (bucket index in the low 8 bits), offset of its zlib
//     data or 0xFFFFFFFF when it lives in the parent, parent index, unpacked
//     size, packed size}.
// Every block and entry must inflate to exactly its unpacked size.
//
// Everything read from a file is checked before use: sizes and offsets
// against the file, counts against the bytes present, every inflated length.
// A parent is named by a bare file name (no folder, no ".."), found under
// the search folders; chains loop-free and at most arcMAX_PARENT_DEPTH deep.
//
// Counting: Open gives a counted reference (an archive opened twice is one
// object); Mount keeps one for the mounted list until shut-down; an archive
// holds one on its parent and every entry stream one on the archive that
// stores its data. Release drops one; the last one deletes.
//
// One manager per process, made by arcCreateManager at start-up and
// destroyed by arcDestroyManager at shut-down. Loading thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/fio/fio_file_mem.h"

class fioFILE_DISK;
class arcARCHIVE;

constexpr uint32_t arcVERSION = 1;
constexpr uint32_t arcIN_PARENT = 0xFFFFFFFF;   // entry offset of an entry stored in the parent
constexpr int32_t arcMAX_PARENT_DEPTH = 8;
constexpr int32_t arcMAX_BUCKETS = 256;

struct arcENTRY {
    std::string name;
    uint32_t bucket = 0;   // low 8 bits: the bucket index
    uint32_t offset = 0;
    int32_t parentIndex = -1;
    uint32_t unpackedSize = 0;
    uint32_t packedSize = 0;
};

// A growable byte buffer of the manager's pool.
struct arcBUFFER {
    unsigned char* data = nullptr;
    uint32_t size = 0;
    uint32_t capacity = 0;
};

// An entry's memory file: the entry is read and inflated on the first seek
// or read, once; writes do nothing. Holds a reference on its archive until
// it is loaded or destroyed.
class arcENTRY_STREAM : public fioFILE_MEM {
public:
    arcENTRY_STREAM(arcARCHIVE* archive, uint32_t offset, uint32_t unpackedSize, uint32_t packedSize);
    ~arcENTRY_STREAM() override;

    void SeekRaw(int32_t position) override;
    int32_t ReadRaw(void* destination, int32_t bytes) override;
    void WriteRaw(const void*, int32_t) override {}
    bool CanAccess(int32_t bytes) override;

    bool IsLoaded() const { return m_archive == nullptr; }
    // Reads and inflates the entry unless done; false (and the read-error
    // flag) when the read or the inflation fails or gives another size.
    bool Load();

private:
    arcARCHIVE* m_archive;
    uint32_t m_offset;
    uint32_t m_unpackedSize;
    uint32_t m_packedSize;
    arcBUFFER m_buffer;
    bool m_failed = false;
};

class arcARCHIVE {
public:
    // The entry index of a name in a bucket (case-insensitive), -1 when the
    // bucket index is not below the bucket count or the name is missing.
    int32_t FindEntry(uint32_t bucket, const char* name) const;
    // A new entry stream (close with arcCloseStream); null for a missing
    // entry or one whose parent lacks it.
    arcENTRY_STREAM* OpenEntry(int32_t index);
    // The file that stores the entry's data, through the parents; null for
    // a missing entry.
    fioFILE* FileOfEntry(int32_t index);

    const std::string& GetName() const { return m_name; }
    int32_t GetRefs() const { return m_refs; }
    arcARCHIVE* GetParent() const { return m_parent; }
    const std::vector<arcENTRY>& GetEntries() const { return m_entries; }
    int32_t GetBucketCount() const { return int32_t(m_buckets.size()); }

private:
    friend class arcMANAGER;
    friend class arcENTRY_STREAM;
    arcARCHIVE() = default;
    ~arcARCHIVE();

    std::string m_name;
    int32_t m_refs = 0;
    arcARCHIVE* m_parent = nullptr;
    fioFILE_DISK* m_file = nullptr;
    std::vector<arcENTRY> m_entries;
    std::vector<std::vector<int32_t>> m_buckets;
};

class arcMANAGER {
public:
    arcMANAGER() = default;
    ~arcMANAGER();
    arcMANAGER(const arcMANAGER&) = delete;
    arcMANAGER& operator=(const arcMANAGER&) = delete;

    // Ignores an empty text; ends the folder with a backslash, lower-cases it
    // and adds it unless present.
    void AddSearchPath(const char* folder);
    const std::vector<std::string>& GetSearchPaths() const { return m_paths; }
    // A counted reference, or null when no file opens or it is not a sound
    // archive. The name is opened as given, then under every search folder
    // from the last added to the first.
    arcARCHIVE* Open(const char* name);
    // Opens and keeps the archive in the mounted list until shut-down.
    bool Mount(const char* name);
    void Release(arcARCHIVE* archive);
    // Makes `buffer` at least `size` bytes, swapping in the smallest pooled
    // buffer that fits (ties: the lower slot); size 0 only empties it.
    void TakeBuffer(arcBUFFER& buffer, uint32_t size);
    // Hands a scratch buffer back: it takes the place of the smallest pooled
    // buffer when it is larger; what is left over is freed.
    void ReturnBuffer(arcBUFFER& buffer);
    const std::vector<arcARCHIVE*>& GetMounted() const { return m_mounted; }

private:
    arcARCHIVE* OpenAt(const std::string& name, int32_t depth, std::vector<std::string>& chain);
    arcARCHIVE* Parse(fioFILE_DISK* file, const std::string& name, int32_t depth, std::vector<std::string>& chain);
    arcARCHIVE* FindOpen(const std::string& name) const;

    std::vector<std::string> m_paths;
    std::vector<arcARCHIVE*> m_mounted;
    std::vector<arcARCHIVE*> m_open;   // every live archive, for sharing by name
    arcBUFFER m_pool[4];
};

// The process's manager (null outside start-up and shut-down).
arcMANAGER* arcGetManager();
void arcCreateManager();
void arcDestroyManager();
// Destroys a stream; null is ignored.
void arcCloseStream(arcENTRY_STREAM* stream);
// Frees a pool buffer's memory.
void arcFreeBuffer(arcBUFFER& buffer);
