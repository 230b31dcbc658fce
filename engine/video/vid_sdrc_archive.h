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
// The prebuilt archive (".sdc") is made outside the program and only read:
// a package in our package format (engine/archive/obj_file_source.h) that the
// shader cache registers as a file source under its base name; its members
// are opened from the registered sources only, by the base path and the
// member name:
//   "src"                   int32 N, N x {source name, uint32 stamp}; read
//   "binarydictionarysize"  int32; must exist
//   "macro"                 int32 N (at most 255), N x define name
//   "filenamespreload"      optional: int32 N, N x {key, int32 binary index}
//   "shaderbinary%06d"      the bytecode of that binary index, whole
//   probe members           named by a key; content int32 binary index
// A key is a byte string: kind + 1, then for every macro j (ascending)
// whose define is set in the mask, j + 1. With a preload table only its
// variants are found; without one, keys are probed. A mask that sets a
// define the archive's macros do not name is never served from it. A
// member that is missing or short, more than 255 macros, or a preload key
// with a kind other than 0 or 1 or a byte past the macro list leaves the
// archive unloaded; a preload key naming a macro the pass lacks drops the
// preload table (the archive stays loaded).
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

class PREBUILD_ARCHIVE : public ARCHIVE {
public:
    static constexpr int32_t MAX_MACROS = 255;
    static constexpr uint8_t NO_DEFINE = 255;

    struct PRELOAD {
        uint8_t kind;
        uint32_t mask[SDR_MASK_WORDS];
        int32_t index;
    };

    using ARCHIVE::ARCHIVE;

    // Loads the package registered under `basePath`'s file part (the path
    // without ".sdc"); false (unloaded) when a required member is missing or
    // damaged.
    bool Load(const char* basePath);
    // Unloaded, no base path.
    void Reset();
    // The binary index of the variant; false when it is not in the archive.
    bool FindBinaryIndex(const uint32_t* mask, int32_t kind, int32_t& index) const;
    // Reads the variant's bytecode into `bytecode` and answers its index;
    // -1, `bytecode` unchanged, when any step fails.
    int32_t GetBinary(int32_t kind, const uint32_t* mask, dsVECTOR<uint8_t>& bytecode) const;

    bool IsLoaded() const { return m_loaded; }
    int32_t GetMacroCount() const { return m_macroCount; }
    int32_t GetPreloadCount() const { return m_preload.Count(); }
    const dsSTRING& GetBasePath() const { return m_basePath; }

private:
    // The whole member, from the registered sources only.
    bool ReadMember(const char* member, std::vector<uint8_t>& bytes) const;
    // False when the file is damaged; `dropped` when a key names a macro the
    // pass lacks.
    bool ReadPreload(const std::vector<uint8_t>& bytes, bool& dropped);

    bool m_loaded = false;
    int32_t m_macroCount = 0;
    uint8_t m_macroMap[MAX_MACROS] = {};   // pass define index per macro, or NO_DEFINE
    uint32_t m_unmapped[SDR_MASK_WORDS] = {};
    dsVECTOR<PRELOAD> m_preload;   // by kind, then mask
    dsSTRING m_basePath;
};

}   // namespace vid_sdrc
