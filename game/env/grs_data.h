// Grass data: the level's grass blocks (one render batch each) with their
// instances, and their cache in the level's named data block "grs"
// (engine/render/gsr_named_blob.h).
//
// The grass entity "dro_grass" creates the holder grsDATA over its block
// list at initialisation and calls Prepare: Load from the cache, or, when
// that fails, the generator (grs_types.h) and Save when it made a block. It
// then builds one render object per block, reading a loaded block's
// instances straight into its vertex buffer (ReadInstances) or copying a
// generated block's from memory, calls Close and deletes the holder.
//
// The "grs" file, all numbers little-endian, each written with its element
// size (2 or 4) so that the file layer can reverse them:
//
//   0      the level's 16-byte signature (written by the named block layer)
//   16     format version, u32: 21
//   20     grass version, u32: the entity description's "grsVersion"
//   chunk 241  used grass types: type count (ignored on reading), used-type
//              count n, then n type indices, use slot 0 first
//   chunk 242  blocks: block count, then per block the 114-byte block
//              record, the instance count (u32, at most 65,535) and that
//              many 14-byte instance records
//
// Block record: flags (1 byte), origin x, z, edge U x, z, edge V x, z,
// minimum and maximum height (8 floats), fade start, fade end, lodMul,
// lodAdd, lodPow (5 floats), type slot (1 byte), gvtScale (float), domain
// set (8 u32), source index (i32), the five animation values (floats).
// Instance record: position x, y, z (i16), tilt, heading, scale (bytes),
// colour (u32), weight and flag (byte).
//
// Reading checks every count against the bytes left and every type index
// against the type table: a damaged file makes Load false, and the grass is
// generated again. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/ds/ds_vector.h"
#include "engine/fio/fio_file.h"

struct gsrNAMED_BLOB;

inline constexpr uint32_t grsFORMAT_VERSION = 21;
inline constexpr uint16_t grsCHUNK_TYPES = 241;
inline constexpr uint16_t grsCHUNK_BLOCKS = 242;
inline constexpr int32_t grsBLOCK_RECORD_SIZE = 114;
inline constexpr int32_t grsINSTANCE_RECORD_SIZE = 14;
inline constexpr int32_t grsMAX_BLOCK_INSTANCES = 65535;

// Block flags.
inline constexpr uint8_t grsBLOCK_FADING = 0x01;   // set by the entity while it evaluates the fade
inline constexpr uint8_t grsBLOCK_WIND = 0x04;     // "isWindAffected"
inline constexpr uint8_t grsBLOCK_VOLUME = 0x08;   // placed through a domain with "isVolumeGrass"
inline constexpr uint8_t grsBLOCK_DOUBLE_SIDED = 0x10;
inline constexpr uint8_t grsBLOCK_SSAO = 0x20;
inline constexpr uint8_t grsBLOCK_SHADOWS = 0x40;

// Bit 7 of an instance's weight byte: set by the generator for a sample
// whose flag was clear, and on every instance read from the file.
inline constexpr uint8_t grsINSTANCE_READ = 0x80;

// One grass instance as its vertex buffer holds it (16 bytes).
struct grsINSTANCE {
    int16_t position[3] = {};   // within the block's quantisation frame
    uint16_t random = 0;        // 0..32767, drawn when made or read; not stored
    uint8_t tilt = 0;           // radians x 40.58451
    uint8_t heading = 0;
    uint8_t scale = 0;     // scale x 25.5
    uint8_t weight = 0;    // weight x 127 in bits 0-6, grsINSTANCE_READ
    uint32_t colour = 0;   // alpha 24-31, red 16-23, green 8-15, blue 0-7

    void Write(fioFILE& file) const;
    // False when the record is not there whole.
    bool Read(fioFILE& file);
};
static_assert(sizeof(grsINSTANCE) == 16, "grass instances are vertex records");

// The box a block's frame covers: centre and half extent per axis.
struct grsQUANT_FRAME {
    int16_t centre[3] = {};
    int16_t extent[3] = {};
};

struct grsBLOCK {
    uint8_t flags = 0;
    uint8_t typeSlot = 0;   // index into the grass model items
    float origin[2] = {};   // x, z
    float edgeU[2] = {};
    float edgeV[2] = {};
    float minHeight = 0.0f;
    float maxHeight = 0.0f;
    // "distFadeStart", "distFadeEnd", "lodMul", "lodAdd", "lodPow".
    float fade[5] = {30.0f, 45.0f, 0.0f, 1.0f, 1.0f};
    // "scale", "scaleVertical", "speed", "falloffStart", "falloffEnd".
    float anim[5] = {};
    float gvtScale = 0.0f;
    uint32_t domains[8] = {};   // bit i: the block's grass lies in scene domain i
    grsQUANT_FRAME frame;
    int32_t sourceIndex = -1;
    float fadeFactor = -1.0f;
    float sphere[4] = {};   // centre x, y, z and radius
    float distance = 2000000.0f;
    dsVECTOR<grsINSTANCE> instances;   // generated blocks; empty for blocks read from the file
    void* renderObject = nullptr;      // the entity's
    void* renderState = nullptr;
    dsVECTOR<uint32_t> candidates;   // the generator's placement candidates
    uint16_t itemValue = 0;          // from the block's model item
    uint16_t instanceCount = 0;
    int32_t instanceOffset = -1;   // of the instance records in the open grass file; -1 in memory
    uint32_t spare[2] = {};

    // The defaults (the member initialisers), buffers freed.
    void Init();
    void Write(fioFILE& file) const;
    // Reads the record and derives the quantisation frame; false when the
    // record is not there whole.
    bool Read(fioFILE& file);
    void WriteBounds(fioFILE& file) const;
    bool ReadBounds(fioFILE& file);
    // The frame of the placement area and height range.
    void UpdateFrame();
};

// The entity's blocks.
class grsBLOCK_LIST {
public:
    // Shrinking frees the dropped blocks' buffers; growing reallocates to
    // exactly count and gives the new blocks the defaults.
    void Resize(int32_t count) { items.Resize(count); }
    // Drops the blocks from index on (nothing when index is not below the
    // count).
    void Truncate(int32_t index)
    {
        if (index >= 0 && index < items.Count())
            items.Truncate(index);
    }
    int32_t Count() const { return items.Count(); }
    grsBLOCK& operator[](int32_t i) { return items[i]; }

    dsVECTOR<grsBLOCK> items;
};

// The named block "grs" of the level data table.
gsrNAMED_BLOB& grsGetBlob();

class grsDATA {
public:
    explicit grsDATA(grsBLOCK_LIST* blocks) : m_blocks(blocks) {}
    ~grsDATA();
    grsDATA(const grsDATA&) = delete;
    grsDATA& operator=(const grsDATA&) = delete;

    // Writes the blocks to the blob (its side file: the level's signature,
    // the versions, chunks 241 and 242). False, writing nothing, when the
    // blob cannot be opened for writing or a block holds more than 65,535
    // instances (logged).
    bool Save(gsrNAMED_BLOB& blob, int32_t grassVersion);
    // Opens the blob (its data, else its side file) and keeps the file open
    // until Close. False for no file, another level's signature, another
    // grass version, a format version other than 21, or damaged chunks
    // (the blocks are then emptied).
    bool Load(gsrNAMED_BLOB& blob, int32_t grassVersion);
    // Load, else the generator and, when it made a block, Save. Whether the
    // blocks came from the cache.
    bool Prepare(gsrNAMED_BLOB& blob, int32_t grassVersion);
    void WriteTypeChunk(fioFILE& file) const;
    bool ReadTypeChunk(fioFILE& file);
    void WriteBlockChunk(fioFILE& file) const;
    bool ReadBlockChunk(fioFILE& file);
    // Reads count instance records at the absolute offset of the open file
    // into consecutive slots of destination; false without an open file or
    // when they are not there whole.
    bool ReadInstances(int32_t offset, grsINSTANCE* destination, int32_t count);
    // Releases the open file and the blob's loaded data; nothing without an
    // open file.
    void Close();
    bool HasOpenFile() const { return m_file != nullptr; }

private:
    grsBLOCK_LIST* m_blocks;
    std::unique_ptr<fioFILE> m_file;
};
