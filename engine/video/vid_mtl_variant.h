// Material variants: the ways a render order can draw its surface.
//
// vidMTL_VARIANT is one entry of a render order's variant table (vidORD's
// parts hold {table, count, current}, the current index one byte with 255
// for none). A variant names its key (vid_mtl_key.h) and up to five passes,
// each with the index of its material data block in that pass's pool
// (vid_draw_data.h). Slots at or after the pass count carry pass 35 and
// index 0xFFFF. The render driver walks the passes of the current variant
// when it builds a part's render entries; the material code fills the
// table.
//
// While variants are built a pass is a vidMTL_PASS_REF (vid_mtl_pass_ref.h)
// and a variant a pass list; a variant set is the pass lists and their keys
// side by side.
//
// Variant building, for one render order: gather the layers of its
// material (CollectLayers: the shared material of the base name, then the
// shared materials the text's "vid.mtl_add" adds), build one plain variant
// per layer, one overridden variant per layer when the text has "vid.sdr."
// overrides, and add the "vid.sdr_add" pass to every variant
// (BuildVariants). The variant cache keeps objects with the same inputs
// (base name, material text, global-material type) from building the same
// variants twice; it lives while a level loads and is cleared after.
//
// Tables hold at most 255 variants (indices 0-254; 255 is "none"): a build
// beyond that logs and adds no more. A variant keeps at most five passes:
// the first five of its layer; the rest are logged and dropped.
//
// Everything here runs on the thread that builds the level's objects and
// takes no lock.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/ps/ps_section.h"
#include "engine/video/vid_mtl_key.h"
#include "engine/video/vid_mtl_pass_ref.h"
#include "engine/video/vid_pass.h"

class vidMTL_LIB;

struct vidMTL_VARIANT {
    static constexpr int32_t MAX_PASSES = 5;
    static constexpr uint8_t NONE = 255;
    // Entries a table may hold: every index but NONE.
    static constexpr uint32_t MAX_TABLE = 255;

    struct SLOT {
        uint8_t pass = uint8_t(vidPASS_NONE);
        uint16_t data = 0xFFFF;
    };

    uint32_t keyLow = 0;
    uint32_t keyHigh = 0;
    uint32_t passCount = 0;   // 0-5
    SLOT slots[MAX_PASSES];

    vidMTL_KEY Key() const { return vidMTL_KEY(keyLow, keyHigh); }
};

// A current-variant byte as an index: -1 for NONE, else the byte itself
// (0-254, never read as a signed byte).
constexpr int32_t vidMtlVariantIndex(uint8_t current)
{
    return current == vidMTL_VARIANT::NONE ? -1 : int32_t(current);
}
// An index as a current-variant byte: NONE for -1 and for anything outside
// 0-254.
constexpr uint8_t vidMtlVariantByte(int32_t index)
{
    return index >= 0 && index < int32_t(vidMTL_VARIANT::MAX_TABLE) ? uint8_t(index) : vidMTL_VARIANT::NONE;
}

// A render order's table (the part record's pointer and count): the index
// of the entry with that key, or -1.
int32_t vidMtlFindVariant(const vidMTL_VARIANT* table, uint32_t count, vidMTL_KEY key);
// Overwrites the entry with the variant's key (key, count and the first
// count slots) or appends the variant; every earlier index stays. False,
// nothing changed, when the table already holds MAX_TABLE entries.
bool vidMtlPutVariant(const vidMTL_VARIANT*& table, uint32_t& count, const vidMTL_VARIANT& variant);
// Frees a table made by vidMtlPutVariant; table null and count 0 after.
void vidMtlFreeVariants(const vidMTL_VARIANT*& table, uint32_t& count);

// Variants while they are built: one pass list and one key each.
struct vidMTL_VARIANT_SET {
    dsVECTOR<vidMTL_PASS_LIST> passLists;
    dsVECTOR<vidMTL_KEY> keys;

    int32_t Count() const { return passLists.Count(); }
    void Clear();
};

// The layer sections of a material (null entries allowed).
using vidMTL_LAYER_LIST = dsVECTOR<psSECTION>;

// The variant cache (owned by vidMTL_LIB): entries sorted by name, then text (bytes as unsigned
// characters), then type.
class vidMTL_VARIANT_CACHE {
public:
    struct ENTRY {
        dsSTRING name;      // the base texture's name, "" without one
        dsSTRING text;      // the render order's material text
        int32_t type = 0;   // global-material type of the base layer
        vidMTL_LAYER_LIST layers;
        vidMTL_VARIANT_SET variants;
        // The first eight bytes of name and text as big-endian numbers, set
        // by the cache when it stores the entry (the search compares them
        // first).
        uint64_t nameHead = 0;
        uint64_t textHead = 0;
    };

    // Frees every entry; both counters back to 0.
    void Clear();
    // Index of the entry with these inputs, or -1 (bisection).
    int32_t Find(const dsSTRING& name, const dsSTRING& text, int32_t type) const;
    // Index of the entry with the inputs of `entry`; a copy of it is
    // inserted in order when missing.
    int32_t FindOrInsert(const ENTRY& entry);
    // The same, moving the entry in when it is missing.
    int32_t FindOrInsert(ENTRY&& entry);

    int32_t Count() const { return m_entries.Count(); }
    const ENTRY& operator[](int32_t i) const { return m_entries[i]; }

    uint32_t lookups = 0;
    uint32_t misses = 0;
    // Clear calls (Clear leaves this one).
    uint32_t clears = 0;

private:
    // First index whose inputs are not below the given ones; found tells
    // whether they are equal there.
    int32_t LowerBound(const dsSTRING& name, const dsSTRING& text, int32_t type, bool& found) const;

    dsVECTOR<ENTRY> m_entries;
};

// Appends the layers of a material to list: those of the shared material
// of baseName ("gmtl_terrain" when type is 1), then for each name of the
// text's "vid.mtl_add" "global_mtl_name" the layers of "gmtl_" + name,
// skipping a layer named like the list's first layer.
void vidMtlCollectLayers(vidMTL_LIB& lib, vidMTL_LAYER_LIST& list, const dsSTRING& baseName, int32_t type,
                         const dsSTRING& materialText);
// Appends the variants of a layer list: one plain variant per layer (key:
// CRC-32 of the whole layer name, 0); with overrides in the text one more
// per layer (CRC-32 of at most 15 characters of the name, the override
// hash); then the text's "vid.sdr_add" pass is added to every variant.
void vidMtlBuildVariants(vidMTL_LIB& lib, vidMTL_VARIANT_SET& variants, const vidMTL_LAYER_LIST& list,
                         const dsSTRING& baseName, const dsSTRING& materialText);
// A variant of a table from one built pass list: the key and, per pass,
// the index its block gets in the pass's data pool (a block the pass judges
// equal to a pooled one shares it). Passes past five are logged and left
// out.
vidMTL_VARIANT vidMtlMakeVariant(vidMTL_KEY key, const vidMTL_PASS_LIST& passes);
// The video side of a render order's variant build: counts a lookup of the
// inputs in the library's variant cache (building and inserting them on a
// counted miss), then puts every variant into the table (vidMtlPutVariant).
// layers, when given, receives the gathered layer list (for the material
// database).
void vidMtlBuildTableVariants(vidMTL_LIB& lib, const dsSTRING& baseName, const dsSTRING& materialText, int32_t type,
                              const vidMTL_VARIANT*& table, uint32_t& count, vidMTL_LAYER_LIST* layers);
