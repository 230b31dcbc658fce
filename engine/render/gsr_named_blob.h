// Named level data blocks: per-level precomputed data (rain, grass,
// visibility tables and others) kept under a name and stamped with the
// 16-byte signature of the level it was made for.
//
// A block's bytes come from a stream (a package chunk) through Load, or from
// a side file named after the level file with the block's name as its
// extension (OpenRead, OpenWrite): the one written in the user's cache
// folder, else one shipped beside the level. Data lives in the first block
// pool that has room
// (gsr_blob_pool.h) or on the engine heap.
//
// Owners open the block for reading, check its header against the level
// signature (gsrIsLevelSignature), read their own version and data from the
// handle, then free the block's data. Writers open it for writing, which
// puts the signature in front, and write their version and data after it.
//
// The table holds the blocks looked up by name; the level loader clears it
// once a level has started. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

class fioFILE;

constexpr int32_t gsrSIGNATURE_SIZE = 16;

struct gsrNAMED_BLOB {
    uint8_t header[gsrSIGNATURE_SIZE] = {};
    uint8_t* data = nullptr;
    int32_t size = 0;
    // The id of the pool that holds the data; -1 for the heap or no data.
    int32_t poolIndex = -1;
    dsSTRING name;

    gsrNAMED_BLOB() = default;
    explicit gsrNAMED_BLOB(const char* blockName) : name(blockName ? blockName : "") {}
    ~gsrNAMED_BLOB() { Free(); }
    gsrNAMED_BLOB(const gsrNAMED_BLOB&) = delete;
    gsrNAMED_BLOB& operator=(const gsrNAMED_BLOB&) = delete;

    // Frees the old data, reads the 16-byte header and keeps the rest of the
    // stream as the data. False, with a zero header and no data, when the
    // stream holds fewer than 16 bytes or a read comes up short.
    bool Load(fioFILE& stream);
    // Gives the data back to its pool or the heap; header, data and size
    // become zero and the pool index -1.
    void Free();
    // A file to read the block (the caller owns it): over the data when the
    // block has data (the header is already in the block); else, when a
    // level exists, the side file with its header read into the block's
    // header and positioned after it; else, or when the file does not open
    // or is shorter than a header, null.
    std::unique_ptr<fioFILE> OpenRead();
    // The side file created for writing, the level signature written first
    // (the caller owns and closes it); null without a level or when the file
    // cannot be created.
    std::unique_ptr<fioFILE> OpenWrite();
    // The side file written: in the user's cache folder's
    // "levels/XXXXXXXX/" of the current level file (os_sysinfo.h), the
    // level's base name with the block's name as extension; empty without
    // a level path or cache folder. OpenRead takes it, else the file the
    // level ships beside it (LevelSidePath).
    dsSTRING SidePath() const;
    // The current level path with its extension replaced by the block's name.
    dsSTRING LevelSidePath() const;
};

// Frees the block's data and releases its name.
void dsNamedBlockRelease(gsrNAMED_BLOB& block);

class gsrNAMED_BLOB_TABLE {
public:
    ~gsrNAMED_BLOB_TABLE() { Clear(); }

    // Index of the first block of that name (case-sensitive), or -1.
    int32_t Find(const char* name) const;
    // The block of that name, appended empty when missing. The table keeps
    // it until Clear.
    gsrNAMED_BLOB& FindOrAdd(const char* name);
    // FindOrAdd, then the stream loaded into the block (Load's answer).
    bool Store(fioFILE& stream, const char* name);
    gsrNAMED_BLOB* At(int32_t index) { return index >= 0 && index < Count() ? m_blocks[index] : nullptr; }
    int32_t Count() const { return m_blocks.Count(); }
    // Every block's data and name released, the table emptied.
    void Clear();

private:
    dsVECTOR<gsrNAMED_BLOB*> m_blocks;
};

// The program's table (built on first use, destroyed at exit).
gsrNAMED_BLOB_TABLE& gsrGetNamedBlobTable();

// Whether a level exists (a current scene object) and the 16 bytes equal
// its signature.
bool gsrIsLevelSignature(const uint8_t* bytes);
// The current level's signature into out; false (out zeroed) without a level.
bool gsrGetLevelSignature(uint8_t* out);
bool gsrSignatureEqual(const uint8_t* a, const uint8_t* b);
