// Skin compounds: one new object drawn in place of the parts of several
// rigid objects of a template.
//
// Every vertex of a compound is bound to the object it came from (all four
// bone indices are that object's node index), so the source objects keep
// moving their pieces while the renderer draws one object. The builder
// turns the parts of candidate objects into part entries, orders them,
// decides which entries may share a compound and builds the compound
// objects; the template passes that pick the candidates (plain compounds and
// level-of-detail systems) drive it.
//
// Part entry: the part's channel mask and remap (each channel set a layer
// names gets the next compact number of its kind, in the order the layers
// name them), a copy of the part's layers renumbered to the compact sets,
// the source's property text reduced to the blocks that the configuration's
// "useAffixes" admits, and the material classifier's two flags.
//
// The configuration is the parameter-script record "skin_compound" (keys
// "useAffixes", "excludeFromSkinAffixes"), read through the global loader on
// first use and kept until objReleaseSkinCompoundConfig; while it is missing
// every use tries again, and no compound is built without it.
//
// Everything here runs on the loading thread and takes no lock.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/ps/ps_section.h"
#include "engine/video/vid_mtl_layer.h"

class m3dOBJECT;
class objTEMPLATE;
struct m3dGEOM_PART;

// Channel mask bits of a part entry: compact texture-coordinate set k
// (k < 5), compact wide set k (k < 5), compact 4-byte set k (k < 3).
inline constexpr uint64_t objCHANNEL_TEXCOORD0 = 1ull << 36;   // << k
inline constexpr uint64_t objCHANNEL_WIDE0 = 1ull << 16;       // << k
inline constexpr uint64_t objCHANNEL_BYTE0 = 1ull << 30;       // << k

// Slots of an entry's channel remap: the source set of each compact set.
inline constexpr int32_t objREMAP_BYTE0 = 0;   // 4-byte sets 0..2
inline constexpr int32_t objREMAP_TEX0 = 3;    // texture-coordinate sets 0..4
inline constexpr int32_t objREMAP_WIDE0 = 8;   // wide sets 0..4
inline constexpr int32_t objREMAP_COUNT = 13;

// Kind flag of an object kept out of (further) compounds.
inline constexpr uint32_t m3dOBJ_NO_COMPOUND = 0x400000;
// Second flag word (m3dOBJECT::flags64[1]): a new compound's bits, and the
// bit a source gives up drawing with.
inline constexpr uint32_t objCOMPOUND_SECOND_FLAGS = 0x42000;
inline constexpr uint32_t objSOURCE_NOT_DRAWN = 0x400000;

// Compounds stay below this many vertices.
inline constexpr int32_t objCOMPOUND_VERTEX_LIMIT = 65000;
// Source objects (bones) of one compound stay below these counts: with the
// reduced palette on either side, and otherwise.
inline constexpr int32_t objCOMPOUND_OBJECT_LIMIT_REDUCED = 33;
inline constexpr int32_t objCOMPOUND_OBJECT_LIMIT = 41;

// One part of one source object.
struct objSKIN_PART_ENTRY {
    uint64_t mask = 0;   // objCHANNEL_...
    m3dOBJECT* object = nullptr;
    int32_t partIndex = -1;
    int8_t remap[objREMAP_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    vidMTL_LAYERS layers;   // the part's layers on the compact set numbers
    dsSTRING affixes;       // the admitted property blocks
    uint8_t reducedPalette = 0;
    uint8_t strictMaterial = 0;
    int32_t compoundIndex = -1;   // node index of the compound it went into

    // The source part; null when the object no longer has it.
    m3dGEOM_PART* GetPart() const;
    int32_t GetVertexCount() const;
    int32_t GetFaceCount() const;
};

// A part entry of a level-of-detail system.
struct objLOD_ENTRY : objSKIN_PART_ENTRY {
    int32_t lodLevel = 0;
    int32_t lodSystem = 0;
    int32_t materialGroup = -1;
};

// The running totals of the compound being built.
struct objSKIN_COMPOUND_ACCUMULATOR {
    const objSKIN_PART_ENTRY* first = nullptr;
    dsVECTOR<m3dOBJECT*> objects;   // distinct source objects, by address
    int32_t faceTotal = 0;
    int32_t vertexTotal = 0;

    // Empties the totals; entry (when given) becomes the first entry and is
    // added.
    void Start(const objSKIN_PART_ENTRY* entry);
    // Adds the part's faces and vertices and the source object unless held.
    void Add(const objSKIN_PART_ENTRY& entry);
    bool Holds(const m3dOBJECT* object) const;
};

// Builder options.
inline constexpr uint32_t objSCB_SPLIT_PARTS = 0x1;      // one object per part before grouping
inline constexpr uint32_t objSCB_REFRESH_ROOT = 0x2;     // refresh the root after grouping
inline constexpr uint32_t objSCB_COMPARE_LAYERS = 0x4;   // joining compares whole layer lists

class objSKIN_COMPOUND_BUILDER {
public:
    // nextIndex: the first node index a new object takes (the template's
    // object count).
    objSKIN_COMPOUND_BUILDER(objTEMPLATE* tpl, int32_t nextIndex, uint32_t options);

    // Fills entry from part partIndex of object: false, entry untouched,
    // without the configuration, for an object without geometry or a part
    // out of range.
    bool MakeEntry(m3dOBJECT* object, m3dGEOM_PART* part, int32_t partIndex, objSKIN_PART_ENTRY& entry) const;
    // Three-way entry order, first difference wins: reduced-palette flag,
    // strict-material flag, channel mask, affix text, setA0 of the first
    // "base_layer" layer, the layer lists (compareLayers or a strict first
    // entry), the source objects' node indices (compareObjects).
    static int CompareEntries(const objSKIN_PART_ENTRY& a, const objSKIN_PART_ENTRY& b, bool compareLayers,
                              bool compareObjects);
    // Order by the name of the first texture of the first layer; with full,
    // equal names put non-bones first, then CompareEntries with layers.
    static int CompareEntriesByTexture(const objSKIN_PART_ENTRY& a, const objSKIN_PART_ENTRY& b, bool full);
    // Sorts entries by CompareEntries.
    static void SortEntries(objSKIN_PART_ENTRY** entries, int32_t count, bool compareLayers, bool compareObjects);
    // Whether entry may join the compound accumulated so far: below the
    // vertex limit, equal to its first entry, within the source-object limit.
    static bool CanJoin(const objSKIN_COMPOUND_ACCUMULATOR& compound, const objSKIN_PART_ENTRY& entry,
                        bool compareLayers);
    // Creates one compound from the entries (in order), named
    // "TEMPLATE@SkinCompound_N" (N from 1), links it under the template's
    // root and records its index in each entry and source part; the sources
    // are marked as bones given to compounds and not drawn, and single-part
    // sources whose layers name the same set numbers become views of it.
    // Null for no entries.
    m3dOBJECT* MakeCompound(objSKIN_PART_ENTRY* const* entries, int32_t count);
    // A one-part copy of the entry's object named "%s^%d" (not linked, no
    // index given); null when the entry's part is gone.
    m3dOBJECT* MakePartCopy(const objSKIN_PART_ENTRY& entry);

    // The compound and level-of-detail pass over the candidate objects: true
    // (1) when a plain compound was built, else the number of level-of-detail
    // compounds recorded.
    int32_t Run(dsVECTOR<m3dOBJECT*>& objects);

    objTEMPLATE* GetTemplate() const { return m_template; }
    m3dOBJECT* GetRoot() const { return m_root; }
    const dsVECTOR<m3dOBJECT*>& GetCompounds() const { return m_compounds; }
    int32_t GetNextIndex() const { return m_nextIndex; }
    // The next free node index, advanced.
    int32_t TakeIndex() { return m_nextIndex++; }
    uint32_t GetOptions() const { return m_options; }

private:
    objTEMPLATE* m_template;
    m3dOBJECT* m_root;
    dsVECTOR<m3dOBJECT*> m_compounds;
    int32_t m_nextIndex;
    uint32_t m_options;
    int32_t m_entryCount = 0;
    int32_t m_aloneCount = 0;
};

// Three-way order of two masks as unsigned numbers.
int objCompareMask64(uint64_t a, uint64_t b);

// The "skin_compound" configuration: loaded when missing; false when it
// cannot be loaded (the next call tries again).
bool objLoadSkinCompoundConfig();
// The loaded record; a null section while none is loaded.
const psSECTION& objGetSkinCompoundConfig();
// The texts of array key of the loaded record ("useAffixes",
// "excludeFromSkinAffixes"); empty while none is loaded.
void objGetSkinCompoundList(const char* key, dsVECTOR<dsSTRING>& out);
// Releases the loaded record; the next use loads it again. The level code
// calls it when a level ends.
void objReleaseSkinCompoundConfig();

// The blocks of a property text whose names one pattern admits (a pattern
// without "*" the equal name, one with "*" every name starting with the
// characters before the first "*"), written back as property text; empty
// for no patterns.
dsSTRING objFilterPropertyBlocks(const dsSTRING& text, const dsVECTOR<dsSTRING>& patterns);

// The geometry processing's finishing step of a newly built object; without
// one installed nothing happens. Answers the previous one.
using objGEOMETRY_FINISH_HOOK = void (*)(m3dOBJECT* object);
objGEOMETRY_FINISH_HOOK objSetGeometryFinishHook(objGEOMETRY_FINISH_HOOK hook);
void objFinishGeometry(m3dOBJECT* object);
