// Shader cache archives: compiled shader variants kept on disk per render
// pass.
//
// The local archive (".sdrc") is written by the running program: every
// variant that had to be compiled is added to it and saved back, so that the
// next run finds the bytecode. A variant is keyed by its shader kind (0
// vertex, 1 pixel) and its variant mask (192 bits over the pass's define
// table, reduced to the defines of the kind). The file stores define names,
// never bit numbers: on reading, every stored name is mapped back to the
// pass's current bit, so an archive stays valid when the pass's define table
// is reordered, and one that names a define the pass no longer has loads
// empty. It also lists every source file that compiled an entry with that
// file's stamp when it was first recorded; a changed stamp empties the
// archive at its next load.
//
// ".sdrc", integers 32-bit little-endian, strings a 32-bit length and that
// many bytes (a reader stops a string at its first zero byte):
//   version 261; include count N; N x {file name, uint32 stamp}, sorted by
//   name; define slot count 192; 192 define names (empty for an index
//   without a define); entry count M; M x {uint8 kind, bit list (a string of
//   one byte per set bit, define index + 1, ascending), int32 size, bytes}.
//
// Reading is bounded by the bytes present: a count or length beyond them, a
// version other than 261, a slot count other than 192, a kind other than 0
// or 1, a bit-list byte outside 1-192 or naming no define, or an entry over
// 1,048,576 bytes leaves the archive empty (ReadLocalArchiveFile says why).
//
// Not thread-safe: the shader cache's lock serialises every operation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/video/vid_sdrc.h"

struct vidPASS_DEFINES;

namespace vid_sdrc {

inline constexpr int32_t SDRC_LOCAL_VERSION = 261;
inline constexpr int32_t SDRC_DEFINE_SLOTS = 192;
inline constexpr int32_t SDRC_MAX_ENTRY_BYTES = 0x100000;

// What an archive asks of the shader cache that owns it.
class ARCHIVE_OWNER {
public:
    // The stamp of a shader source file as it is now (0 when unreadable).
    virtual uint32_t GetSourceStamp(const char* fileName) = 0;

protected:
    ~ARCHIVE_OWNER() = default;
};

// A ".sdrc" file as stored, every count and length checked.
struct LOCAL_ARCHIVE_FILE {
    struct INCLUDE {
        std::string name;
        uint32_t stamp;
    };
    struct ENTRY {
        uint8_t kind;
        std::vector<uint8_t> bits;   // define index + 1 per set bit
        const uint8_t* code;         // inside the bytes read
        int32_t size;
    };
    std::vector<INCLUDE> includes;
    std::vector<std::string> defines;   // SDRC_DEFINE_SLOTS names
    std::vector<ENTRY> entries;
};

// Reads the bytes of a ".sdrc"; false with the reason in `error` when it is
// damaged (`file` then holds what was read before).
bool ReadLocalArchiveFile(const uint8_t* bytes, size_t size, LOCAL_ARCHIVE_FILE& file, std::string& error);

// Masks are ordered as 192-bit unsigned numbers, highest word first.
int CompareMasks(const uint32_t* a, const uint32_t* b);

class ARCHIVE {
public:
    // `owner` and `defines` (the pass's define table) are borrowed.
    ARCHIVE(ARCHIVE_OWNER* owner, const vidPASS_DEFINES* defines) : m_owner(owner), m_defines(defines) {}
    ARCHIVE(const ARCHIVE&) = delete;
    ARCHIVE& operator=(const ARCHIVE&) = delete;
    virtual ~ARCHIVE() = default;

    const dsSTRING& GetPath() const { return m_path; }

protected:
    dsSTRING m_path;
    ARCHIVE_OWNER* m_owner;
    const vidPASS_DEFINES* m_defines;
};

class LOCAL_ARCHIVE : public ARCHIVE {
public:
    struct ENTRY {
        uint32_t mask[SDR_MASK_WORDS];
        uint8_t kind;
        uint8_t* bytecode;   // owned heap block
        uint32_t size;
    };
    struct INCLUDE_STAMP {
        dsSTRING name;
        uint32_t stamp;
    };

    using ARCHIVE::ARCHIVE;
    // Frees the entries without saving.
    ~LOCAL_ARCHIVE() override;

    // Sets the path, clears the dirty flag and loads the file (a missing or
    // damaged file, a changed source stamp or an unknown define: empty).
    void Open(const char* path);
    // Copies the bytecode of the first entry of that mask and kind into
    // `bytecode` (exactly its size); false, `bytecode` unchanged, when none.
    bool Find(const uint32_t* mask, int32_t kind, dsVECTOR<uint8_t>& bytecode) const;
    // Stores a copy at its sorted place (before equal ones); dirty.
    void Add(const uint32_t* mask, int32_t kind, const void* bytecode, uint32_t size);
    // Records a source stamp unless the name is listed (the old stamp stays);
    // dirty when it inserted.
    void AddIncludeStamp(const char* name, uint32_t stamp);
    // Writes the file when dirty, creating its folder; the flag stays set
    // when the file cannot be written. True when nothing is left unsaved.
    bool Save();
    // Frees every entry; the include list is emptied by ClearIncludes.
    void Clear();
    void ClearIncludes() { m_includes.Clear(); }

    int32_t GetEntryCount() const { return m_entries.Count(); }
    const ENTRY& GetEntry(int32_t i) const { return m_entries[i]; }
    int32_t GetIncludeCount() const { return m_includes.Count(); }
    const INCLUDE_STAMP& GetInclude(int32_t i) const { return m_includes[i]; }
    bool IsDirty() const { return m_dirty; }

private:
    bool Load();

    dsVECTOR<ENTRY> m_entries;
    dsVECTOR<INCLUDE_STAMP> m_includes;   // sorted by name (bytes)
    bool m_dirty = false;
};

}   // namespace vid_sdrc
