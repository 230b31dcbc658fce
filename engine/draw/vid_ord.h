// vidORD: the render data of one scene object (its render order), the
// video side of drawing it.
//
// The object's face indices and its five vertex streams (the stream kinds
// 0-4 of vid_draw_stream.h: positions, skin weights, skin indices, instance
// data, interleaved data) each live in a video chunk (vid_defrag_chunk.h)
// or stay in system memory, from where the ring buffers stream them at draw
// time. A chunk slot is null before the object is prepared, the marker
// vidOrdSystemMemory() when the data stays in system memory, else the
// chunk. A chunk may be another object's (an instance drawing its
// template's faces, at a byte offset of its own); chunks are never freed
// here: the buffer manager destroys them when it rebuilds video memory.
//
// Each part of the geometry (a run of faces with one material) has a part
// record: its material draw record, its material variants and the render
// entries the render driver built from the current variant's passes: up to
// two colour entries per view (two views), one extra entry and one entry
// each for the first pass of the kinds 0x2 and 0x4.
//
// A record, its part array and the part records it is made with are one
// block of the fixed-size block allocator (dsFIXED_ALLOC), the parts right
// behind the header: a frame's build walks the record's memory forwards.
// Parts added later come one block each. Every part starts a cache line
// (what a build reads of a part it keeps lies in its first one). An
// object's record hangs on its geometry holder and is destroyed with it.
// Records are built and changed under the video lock.
#pragma once

#include <cstdint>

#include "engine/draw/rend_driver.h"
#include "engine/draw/vid_mtl_setup_memo.h"
#include "engine/draw/vid_ord_key_cache.h"
#include "engine/video/vid_mtl_variant.h"
#include "engine/video/vid_pass_obj.h"
#include "engine/video/vid_render_entry.h"

class vidDEFRAG_CHUNK;

// The vertex stream kinds a record keeps (vid_draw_stream.h kinds 0-4).
inline constexpr int32_t vidORD_STREAMS = 5;
// Ownership bit of the faces (bit k is stream k's).
inline constexpr uint8_t vidORD_OWN_FACES = 0x40;

// The chunk slot's marker for data that stays in system memory.
vidDEFRAG_CHUNK* vidOrdSystemMemory();
// A slot that holds a chunk (neither null nor the marker).
bool vidOrdIsChunk(const vidDEFRAG_CHUNK* chunk);

// One part's record.
struct vidORD_PART {
    static constexpr int32_t MAX_COLOUR = 2;   // per view
    static constexpr int32_t VIEWS = 2;

    // The material's variants (a table of the material code's
    // vidMtlPutVariant, owned: freed with the record, copied with it) and
    // the current one (vidMTL_VARIANT::NONE: none).
    const vidMTL_VARIANT* variants = nullptr;
    uint32_t variantCount = 0;
    uint8_t currentVariant = vidMTL_VARIANT::NONE;
    uint8_t colourCount = 0;   // per view, at most 2
    uint8_t extraCount = 0;    // at most 1
    // What the entries and the passes' render flags were last built from
    // (vid_ord_key_cache.h); not copied. With the variant fields it comes
    // first: a frame that keeps the part's entries reads these and the draw
    // record alone.
    vidORD_KEY_CACHE keys;
    vidPASS_OBJ drawRecord;   // the object record of the part
    // Main-block entries: variant v's entries at 2 v and 2 v + 1.
    vidRENDER_ENTRY colour[MAX_COLOUR * VIEWS];
    vidRENDER_ENTRY extra;   // the distortion-offset pass (render flag 0x8)
    vidRENDER_ENTRY kind1;   // the depth pass (the first with render flag 0x2)
    vidRENDER_ENTRY kind2;   // the shadow-map pass (the first with render flag 0x4)
    // What the material setup last set this part up from
    // (vid_mtl_setup_memo.h); not copied.
    vidMTL_SETUP_PART_MEMO setupMemo;

    vidORD_PART() = default;
    vidORD_PART(const vidORD_PART&) = delete;
    // Every field but the key cache and the setup memo (which lapse); the
    // variant table as a copy of its own (none when it cannot be had).
    vidORD_PART& operator=(const vidORD_PART& other);
    ~vidORD_PART();

    // Every entry empty, no counts (the next build makes them anew); the
    // draw record and the variants stay.
    void ResetEntries();
    // The current variant, or null.
    const vidMTL_VARIANT* CurrentVariant() const;
};

class vidORD : public rendORD {
public:
    // A record from the block allocator with partCount empty part records.
    static vidORD* Create(int32_t partCount);

    void CloneInto(m3dOBJECT* object) override;
    void Destroy() override;
    // The header, one part record and one reference per part, and the
    // block of kept textures of each part that has one.
    uint32_t GetMemSize() const override;

    // The part array grown or cut to count records (new ones empty; kept
    // ones keep their contents). False, nothing changed, when it cannot be
    // had.
    bool ResizeParts(int32_t count) { return (count == partCount && parts) || ChangePartCount(count); }
    vidORD_PART* GetPart(int32_t index) const { return index >= 0 && index < partCount ? parts[index] : nullptr; }
    // parts[index] (0 <= index < partCount), found without reading the
    // pointer array for a part in the record's own block.
    vidORD_PART& Part(int32_t index) const { return index < m_slabParts ? *SlabPart(index) : *parts[index]; }

    // The object's record; null without geometry or record.
    static vidORD* Of(const m3dOBJECT* object);
    // The object's record, made (with one part record per geometry part)
    // when it has none; null without geometry.
    static vidORD* Ensure(m3dOBJECT* object);

    vidDEFRAG_CHUNK* faceChunk = nullptr;
    uint32_t faceByteOffset = 0;   // inside faceChunk, when shared
    vidDEFRAG_CHUNK* streamChunks[vidORD_STREAMS] = {};
    uint16_t streamParams[vidORD_STREAMS] = {};
    uint8_t elementSizes[vidORD_STREAMS] = {255, 255, 255, 255, 255};   // 255: unset
    uint8_t ownership = 0;   // bit k: stream k lives only in its chunk; vidORD_OWN_FACES
    int32_t partCount = 0;
    vidORD_PART** parts = nullptr;
    // What the last record build worked out of the object alone, with its
    // inputs (vid_ord_key_cache.h); not copied.
    vidORD_HEAD_MEMO headMemo;
    // What the material setup last set the object up from
    // (vid_mtl_setup_memo.h); not copied.
    vidMTL_SETUP_MEMO setupMemo;

private:
    // Parts 0 to slabParts - 1 live in the record's own block (the pointer
    // array too while it has no more parts). Beside the part count: a
    // build reads them together.
    int32_t m_slabParts = 0;

public:
    // Per render pass: 1 when the object lies beyond the far-switch distance
    // of that pass's view (obj_pass_switch.h); the slice counter spreads
    // their refresh over five frames.
    uint8_t passFar[64] = {};
    uint32_t sliceCounter = 0;

private:
    vidORD() = default;
    // ResizeParts to another count (or the first array).
    bool ChangePartCount(int32_t count);
    ~vidORD() override;
    // The block of a record made with `slabParts` parts.
    static uint32_t SlabBytes(int32_t slabParts);
    vidORD_PART** SlabPointers() const;
    vidORD_PART* SlabPart(int32_t index) const;
};

// Asks for the memory a record build reads of each part (its variant and
// key words, its current variant, its geometry part) ahead of it: the
// upload, which runs before an object's build, asks while it copies, and
// the build asks again for what the upload did not.
void vidOrdPrefetchForBuild(const vidORD& ord, const m3dOBJECT& object);

// The vertex format of an object's geometry for the format table's general
// lookup (vidFVF_TABLE::GetFormat, four masks): out[0] the format word,
// out[1] the elements in streams of their own (positions, skin weights and
// indices), out[2] the interleaved elements, out[3] the instance elements
// (none). All zero without geometry. Every field read here is an input of
// the record build's kept head (vidOrdHeadInputs) too.
void vidOrdFormatMasks(const m3dOBJECT& object, uint64_t out[4]);
