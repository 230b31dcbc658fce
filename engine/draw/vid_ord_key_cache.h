// vidORD_KEY_CACHE: what a part's render entries were last built from, so
// that the per-frame material setup and record build of an unchanged part
// reuse its render flags and entries (keys, state blocks, shader pairs)
// instead of asking the passes again.
//
// Two levels. The render flags of the current variant's passes depend on
// the part's draw record (its scale aside: no pass reads it for flags,
// keys or state), the variant's slots, and the usage words and alpha-kill
// references of the textures the passes look at (the draw record's and
// those the pass records hold). The entries depend on those and on the
// object's entry bits (vidRFLAG_KIND2_ONLY, _NO_COLOUR, _VIEW_0, _VIEW_1,
// _NO_FALLBACK_KIND2 and the kind flag vidOBJ_FALLBACK_DATA), the object's
// vertex format and the running driver's platform and shader features.
// Both are good only within one record generation (vid_draw_data.h): a
// pass slot set, the pools cleared or the shader cache replaced or flushed
// builds everything anew. A pass whose behaviour changes in place must
// start a new generation (vidNewRecordGeneration).
//
// Beside them, a key of what the record build's fill read (vidOrdFillKey:
// the object's record head, the geometry part's layers and texture
// densities): while the fill's inputs give the same key and the record was
// not written since, the fill would store what the record holds, so a
// build keeps the record without filling it or reading it for its key.
// The record is the fills' and the material setup's to write; code that
// writes it otherwise calls RecordWritten, so that the next build fills it
// again and takes its key.
//
// Records are built under the video lock; so is the cache.
#pragma once

#include <cstdint>

#include "engine/video/vid_mtl_variant.h"
#include "engine/video/vid_pass_obj.h"
#include "engine/video/vid_platform.h"

class m3dOBJECT;
class txmTEXTURE;
struct m3dGEOM_PART;
struct vidDRAW_RECORD_HEAD;
struct vidORD_PART;

// What a part's entries depend on besides its render flags, the same for
// every part of an object: its entry bits and kind flag, its vertex format
// and the running driver's platform and shader features, packed in two
// words (worked out in registers: compared whole, never read back from
// narrower stores).
struct vidORD_ENTRY_CONTEXT {
    uint64_t words[2] = {};

    bool operator==(const vidORD_ENTRY_CONTEXT& other) const
    {
        return ((words[0] ^ other.words[0]) | (words[1] ^ other.words[1])) == 0;
    }
};

// The context of an object's entries.
vidORD_ENTRY_CONTEXT vidOrdEntryContext(const m3dOBJECT& object, uint16_t vertexFormat,
                                        const vidPASS_PLATFORM& platform, uint32_t features);

// What the record build works out of the object alone: the key of its
// record head and entry context (vidOrdFillHeadKey), the context and the
// vertex format, kept in the object's record with the inputs they were
// worked out of (vidOrdHeadInputs). A build whose inputs are the same
// takes them as they are.
struct vidORD_HEAD_INPUTS {
    uint64_t words[7] = {};

    bool operator==(const vidORD_HEAD_INPUTS& other) const
    {
        uint64_t differ = 0;
        for (int i = 0; i < 7; ++i)
            differ |= words[i] ^ other.words[i];
        return differ == 0;
    }
};
struct vidORD_HEAD_MEMO {
    vidORD_HEAD_INPUTS inputs;
    vidORD_ENTRY_CONTEXT context;
    uint64_t headKey = 0;
    uint16_t vertexFormat = 0;
    bool valid = false;
};

// Everything the head (vidDrawRecordHeadOf without a matrix table, in
// coordinate space 0), the vertex format's masks (vidOrdFormatMasks) and
// the entry context read, packed: the object's kind flags, billboard bits
// and bias level, its geometry description's stream forms, element and
// layout words and which of its streams exist, the head's scale, the
// record generation (a new vertex-format table starts one, so a format
// index stays good within it) and `context`, the entry context with no
// vertex format (vidOrdEntryContext of format 0). Equal inputs give equal
// heads, formats and contexts.
vidORD_HEAD_INPUTS vidOrdHeadInputs(const m3dOBJECT& object, const vidORD_ENTRY_CONTEXT& context, uint32_t generation);

struct vidORD_KEY_CACHE {
    // Textures whose usage the flags were built from: the draw record's
    // (base 3, lightmap 2, three layers of 5; the record's bytes hold which)
    // that are set and those the pass records hold. A part with more is not
    // kept.
    static constexpr int32_t TEXTURES = 24;
    // The first ones live in the part record; the others in a block of
    // their own, made when a part first keeps more (most parts keep few,
    // and a smaller part record leaves more of a frame's records in the
    // caches).
    static constexpr int32_t NEAR_TEXTURES = 4;

    struct DESC {
        uint32_t usage = 0;
        int32_t alphaKillRef = 0;
        bool operator==(const DESC&) const = default;
    };
    struct FAR_TEXTURES {
        const txmTEXTURE* textures[TEXTURES - NEAR_TEXTURES];
        DESC descs[TEXTURES - NEAR_TEXTURES];
    };

    vidORD_KEY_CACHE() = default;
    // A copy would share the far block: a copied part starts with a lapsed
    // cache instead (Lapse).
    vidORD_KEY_CACHE(const vidORD_KEY_CACHE&) = delete;
    vidORD_KEY_CACHE& operator=(const vidORD_KEY_CACHE&) = delete;
    ~vidORD_KEY_CACHE();

    // Neither level holds: the next build asks the passes again. The far
    // block stays for the next keep.
    void Lapse();
    // The draw record was written other than by a build's fill: the next
    // build fills it again and checks its key (the levels stand until then).
    void RecordWritten() { fillValid = false; }

    // What a build reads of a part it keeps lies in these first words (40
    // bytes; with the part's variant fields, one cache line of a part that
    // starts one); the rest is read when the record is filled or checked,
    // the kept textures only when there are some.
    // The render-flags level.
    bool flagsValid = false;
    uint8_t slotCount = 0;
    uint8_t textureCount = 0;
    // Whether the draw record is the fill of the inputs `fill` names and
    // has not been written since its key was last taken or checked.
    bool fillValid = false;
    uint32_t generation = 0;
    // The key of the build's inputs (vidOrdFillKey: the fill's and the
    // entries' context) the record and entries were made from.
    uint64_t fill = 0;
    vidMTL_VARIANT::SLOT slots[vidMTL_VARIANT::MAX_PASSES];
    // The entries level (good only with the flags level).
    bool entriesValid = false;
    uint16_t addedState = 0;   // the object's render flags the build set

    uint8_t flags[vidMTL_VARIANT::MAX_PASSES] = {};
    // A 64-bit key of the draw record's bytes but its scale (which no pass
    // reads for flags, keys or state): a change to the record changes it
    // but for a chance of one in 2^64.
    uint64_t record = 0;
    vidORD_ENTRY_CONTEXT context;

    // Kept textures 0 to NEAR_TEXTURES - 1, then the rest in `far` (owned;
    // null until a part keeps more).
    const txmTEXTURE* textures[NEAR_TEXTURES] = {};
    DESC descs[NEAR_TEXTURES];
    FAR_TEXTURES* far = nullptr;
};

// The render flags of the part's current variant, one per slot (0 for a
// slot without a registered pass), from the cache when nothing they depend
// on changed, else asked of the passes and kept (the entries level then
// lapses). Null without a current variant.
const uint8_t* vidOrdPassFlags(vidORD_PART& part);
// Whether a pass of the part's current variant takes the light data
// (vidRENDER_FLAG_LIGHT_DATA in vidOrdPassFlags).
bool vidOrdPartTakesLightData(vidORD_PART& part);

// Whether the part's entries were built from what it holds now and the
// object's context (call vidOrdPassFlags first); then `addedState` gives
// the object's render flags that build set.
bool vidOrdEntriesCurrent(const vidORD_PART& part, const vidORD_ENTRY_CONTEXT& context, uint16_t& addedState);
// Both levels at once, for a build that reads the record generation and
// the context once per object: whether the part's render flags and entries
// stand as they were built (then `addedState` gives the object's render
// flags that build set). False leaves the part as it was: the build asks
// vidOrdPassFlags.
bool vidOrdPartCurrent(const vidORD_PART& part, uint32_t generation, const vidORD_ENTRY_CONTEXT& context,
                       uint16_t& addedState);
// Records that the part's entries were just built from what it holds and
// the context.
void vidOrdEntriesBuilt(vidORD_PART& part, const vidORD_ENTRY_CONTEXT& context, uint16_t addedState);

// A 64-bit key of everything FillDrawRecord(record, head, part) reads and
// of the entries' context: the head's fields and the context
// (vidOrdFillHeadKey, the same for every part of an object), and of the
// part (null: none) every field of each of its layers, their count and
// order, and its texture densities. Equal keys give equal fills and
// contexts but for a chance of one in 2^64.
uint64_t vidOrdFillHeadKey(const vidDRAW_RECORD_HEAD& head, const vidORD_ENTRY_CONTEXT& context);
uint64_t vidOrdFillKey(uint64_t headKey, const m3dGEOM_PART* part);
// Whether the part's record holds the fill of the inputs of key `fill`
// unwritten since, and its render flags and entries stand as they were
// built (the record itself not read; the context is the key's): then
// `addedState` gives the object's render flags that build set. False
// leaves the part as it was: the build fills the record and asks
// vidOrdPartCurrent.
bool vidOrdPartKept(const vidORD_PART& part, uint64_t fill, uint32_t generation, uint16_t& addedState);
// Records that the part's record was just filled from the inputs of key
// `fill` and its flags and entries checked or built from it.
void vidOrdFillBuilt(vidORD_PART& part, uint64_t fill);
