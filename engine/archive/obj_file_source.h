// Packages: file sources (fio/fio_source.h) over a package of files.
//
// A package is named after the directory whose files it holds; the file
// system asks the source named after a request's directory for the file by
// the 32-bit hash of its name (fio/fio_system.h). This source reads a
// package held in one memory block. Its layout, all numbers little-endian:
//
//   header, 16 bytes:   u32 magic "TVPK", u32 version (1 or 2), u32 entry
//                       count, u32 reserved (0)
//   entry table:        entry count entries of 16 bytes, sorted by hash
//                       (ascending; equal hashes may repeat):
//                         u32 hash    fioSOURCE::HashName of the name
//                         u32 offset  from the block start to the entry's record
//                         u32 size    unpacked size of the payload in bytes
//                         u32 packed  size of the zlib stream; 0: stored as is
//   entry record:       u16 name length n, n bytes of the file name (no
//                       terminator); version 2 only: u16 part count p (1 or
//                       more) and p u32 part sizes, which add up to size;
//                       then the payload: size bytes stored, or packed
//                       bytes of a zlib stream (with its header)
//
// An entry of several parts holds them one after another in its payload
// (one zlib stream when packed); the file is its last part. Version 1
// entries are one part.
//
// Create checks the whole block (header, order of the table, every record,
// part list and payload inside the block) so that look-ups never read
// outside it. Files opened from a source are read-only and borrow its
// bytes unless opened aligned: close them before the source is deleted.
#pragma once

#include <cstdint>

#include "engine/fio/fio_file.h"
#include "engine/fio/fio_file_inflate.h"
#include "engine/fio/fio_source.h"

// A package entry's file over a zlib stream: its last part, optionally read
// from a 16-byte aligned copy of the packed bytes that the file owns (the
// copy keeps the bytes' offset within 16 bytes and is rounded up to whole
// 16 bytes).
class fioFILE_ARCHIVE : public fioFILE_INFLATE {
public:
    fioFILE_ARCHIVE() = default;
    ~fioFILE_ARCHIVE() override;
    // The stream of packedSize bytes inflates to earlier + last bytes; the
    // file shows the last. False (closed) as fioFILE_INFLATE::Open, or when
    // the aligned copy cannot be made.
    bool OpenEntry(const void* packed, int32_t packedSize, int32_t earlier, int32_t last, uint32_t mode, bool align);
    bool Close() override;
    // The aligned copy's block; null when the file reads the source's bytes.
    const void* GetAlignedCopy() const { return m_copy; }

private:
    void* m_copy = nullptr;
};

constexpr uint32_t fioFILE_SOURCE_MAGIC = 0x4B505654;   // "TVPK"
constexpr uint32_t fioFILE_SOURCE_VERSION = 2;
constexpr uint32_t fioFILE_SOURCE_VERSION_ONE_PART = 1;
constexpr int32_t fioFILE_SOURCE_HEADER_SIZE = 16;
constexpr int32_t fioFILE_SOURCE_ENTRY_SIZE = 16;

class fioFILE_SOURCE : public fioSOURCE {
public:
    const char* GetName() const override { return m_name; }
    ~fioFILE_SOURCE() override;
    fioFILE_SOURCE(const fioFILE_SOURCE&) = delete;
    fioFILE_SOURCE& operator=(const fioFILE_SOURCE&) = delete;

    // A source named name over the package in block (size bytes). With
    // owned set the block is from the engine heap and the source frees it;
    // otherwise it is borrowed and must outlive the source. Null when the
    // block is not a well-formed package (the block then stays the
    // caller's) or the name is null.
    static fioFILE_SOURCE* Create(const char* name, const void* block, int32_t size, bool owned, uint32_t classMask);

    // The entry with that hash whose stored name equals name
    // (case-insensitive); with a null name the first entry with the hash.
    // -1 when none.
    int32_t Find(uint32_t hash, const char* name) const override;
    // A new read-only file over the entry's last part (a memory file for a
    // stored entry, an archive file for a packed one; with fioFLAG_ALIGNED
    // in mode the archive file reads an aligned copy); null for a bad index.
    fioFILE* OpenEntry(int32_t index, uint32_t mode) const override;
    uint32_t GetClassMask() const override { return m_classMask; }

    int32_t GetEntryCount() const { return m_count; }
    uint32_t GetVersion() const { return m_version; }

protected:
    fioFILE_SOURCE() = default;

private:
    struct ENTRY {
        uint32_t hash;
        uint32_t offset;
        uint32_t size;
        uint32_t packed;
    };
    ENTRY GetEntry(int32_t index) const;
    // The entry's stored name (not terminated) and its length.
    const char* GetEntryName(const ENTRY& entry, int32_t* length) const;
    // The entry's parts: the bytes of the parts before the last, the last
    // part's size and where the payload starts.
    void GetEntryParts(const ENTRY& entry, uint32_t* earlier, uint32_t* last, const unsigned char** payload) const;

    char* m_name = nullptr;
    const unsigned char* m_block = nullptr;
    int32_t m_size = 0;
    int32_t m_count = 0;
    bool m_owned = false;
    uint32_t m_classMask = 0;
    uint32_t m_version = fioFILE_SOURCE_VERSION;
};
