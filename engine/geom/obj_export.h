// The geometry export driver: rewrites the object tree of a scene or a
// template for fast drawing.
//
// The parts of many small scene objects are gathered into entries, sorted
// so that parts that may be drawn together are neighbours, merged into one
// accumulator (objGEOM_ACCUM) per group, cut again by visibility mask and by
// size, and written back as new objects under the export root, named after
// their source ("%s_o#%d"). The source objects keep their place in the tree
// and lose their geometry; objects left without vertices, children or
// anything to keep are collapsed away.
//
// Nothing in the running game calls these operations: tools do
// (objtool export). Every pass runs under one of the export timers
// (obj_export_timers.h); report lines go to the debug print.
//
// Marks used on the objects: the exported mark objEXPORTED_MARK in the
// status word (m3dOBJECT::hideFlags), set on the whole tree after a merge
// and cleared before the next; the merged mark objEXPORT_MERGED_MARK in the
// kind flags, used by the per-template merge and cleared again at its end.
//
// One export runs to completion in one call on one thread.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/obj/obj_split_params.h"

class m3dOBJECT;
class objTEMPLATE;
struct m3dGEOM_PART;

// Bit 24 of the status word (m3dOBJECT::hideFlags): the object was written
// by an export; its parts are not collected again.
inline constexpr uint32_t objEXPORTED_MARK = 0x01000000;
// Bit 13 of the kind flags (m3dOBJECT::flags): the per-template merge has
// handled the object's subtree.
inline constexpr uint32_t objEXPORT_MERGED_MARK = 0x2000;

// Property blocks the export reads.
inline constexpr const char* objEXPORT_PRESERVE_POSITION = "export_preserve_position";
inline constexpr const char* objEXPORT_PRESERVE_GEOMETRY = "export_preserve_geometry";
inline constexpr const char* objEXPORT_NO_FACE_COMPRESSION = "export_no_face_compression";

// The settings of one export run. Read only, except skipSubObjectBuild.
struct objEXPORT_OPTIONS {
    // Handed whole to the sub-object build (m3dOBJECT::Split); the export
    // also reads disabled, splitByBatch (cut the remaining faces with the
    // edge partitioner instead of by mask group), shareGeometry,
    // mergeGroups (null-mask reassignment and extraction of small mask
    // groups), groupFaceLimit, and the split volumes (the visibility
    // masks).
    objSPLIT_PARAMS split;
    // Largest allowed box extent of one output object in world units; 0 or
    // less: no size subdivision.
    float subdivisionSize = 0.0f;
    // Non-zero: objExportGeometry rebuilds the context's scene record.
    uint32_t rebuildSceneRecord = 0;
    // Zero: objMergeEntriesByMaterial runs the sub-object build on every
    // merged object. objExportGeometry sets it to zero.
    int32_t skipSubObjectBuild = 0;
};

// One part of one object. part points into the object's parts table.
struct objEXPORT_ENTRY {
    m3dOBJECT* object = nullptr;
    m3dGEOM_PART* part = nullptr;
};

// Grows to the larger of twice its capacity and the needed count.
using objEXPORT_LIST = dsVECTOR<objEXPORT_ENTRY>;

// A predicate over scene objects for the tree searches and collapses of
// the export.
class objEXPORT_FILTER {
public:
    // Flag bits.
    static constexpr uint32_t SECONDARY = 0x1;    // objects with a slot number (nodeId set)
    static constexpr uint32_t PROPERTIES = 0x2;   // objects with a non-empty property text
    static constexpr uint32_t DOMAIN = 0x4;       // objects inside a "domain" block's subtree

    objEXPORT_FILTER(const m3dOBJECT* excludedObject, uint32_t filterFlags)
        : excluded(excludedObject), flags(filterFlags)
    {
    }

    // The excluded object itself, or an object that carries a parameter
    // section, or one the flag bits name.
    bool IsExcluded(const m3dOBJECT* object) const;
    // Not excluded, no preserve block and no vertices.
    bool IsCollapsible(const m3dOBJECT* object) const;

    const m3dOBJECT* excluded = nullptr;
    uint32_t flags = 0;
};

// A named set of object names (an export group of a scene or template).
class objNAME_SET {
public:
    static constexpr uint32_t SORTED = 0x1;

    struct ENTRY {
        int32_t value = 0;
        dsSTRING name;
    };

    // count empty entries, not sorted.
    void Allocate(int32_t count);
    // Orders the entries by byte-wise name comparison and marks the set
    // sorted.
    void Sort();
    // The entry whose name is text: sorted, by binary search comparing
    // bytes; not sorted, by a linear search ignoring ASCII case. -1 when
    // none (or for a null text).
    int32_t Find(const char* text) const;
    // The first entry whose name equals text or is a prefix of it followed
    // by "_$" (the names the sub-object cut gives its pieces); -1 when none.
    int32_t FindByPrefix(const char* text) const;
    int32_t Count() const { return entries.Count(); }

    uint32_t flags = 0;
    dsSTRING name;
    dsVECTOR<ENTRY> entries;
};

struct objEXPORT_CONTEXT;
using objEXPORT_CONTEXT_HOOK = void (*)(objEXPORT_CONTEXT& context);

// What an export rewrites: the scene or template's root, its export groups
// and the two rebuilds that belong to its owner (null hooks: nothing to
// rebuild).
struct objEXPORT_CONTEXT {
    m3dOBJECT* root = nullptr;
    dsVECTOR<objNAME_SET> nameSets;
    // Called after the objects were renumbered (the owner's object table).
    objEXPORT_CONTEXT_HOOK rebuildObjectTable = nullptr;
    // Called when objEXPORT_OPTIONS::rebuildSceneRecord is set (a new scene
    // record from the old one's parameters).
    objEXPORT_CONTEXT_HOOK rebuildSceneRecord = nullptr;
    void* owner = nullptr;   // the scene or template, for the hooks
};

// The whole export of one context: every export group in order, then
// everything else; renumbering, the rebuilds, the timer summary (formatted
// and discarded). False when a collection, a merge or a cut fails (objects
// already rewritten stay rewritten).
bool objExportGeometry(objEXPORT_CONTEXT& context, objEXPORT_OPTIONS& options);

// Sorts the entries, merges runs of entries that may merge into groups
// (below 393,216 indices and 262,144 vertices each), cuts every group by
// visibility mask and size into new objects under root (without the edge
// partitioner, objects of at most 21,844 faces: three vertices each stay
// below 65,535), then releases the sources' geometry, brings the new
// objects into root's space, collapses emptied objects and marks the tree
// exported. False on a failing append or cut.
bool objExportMergedGeometry(m3dOBJECT* root, objEXPORT_OPTIONS& options, objEXPORT_LIST& entries);

// Appends one entry per part of object and of every object in its subtree
// (sibling order) that: is not inside a domain; has no preserve block (with
// includePreserved its children are still visited, else its subtree is
// skipped); has no positive blocking count (subtree skipped); has faces and
// no exported mark; is named in names when given. counter (when given)
// counts the objects that gave entries. False for a null object.
bool objCollectExportEntries(m3dOBJECT* object, const objNAME_SET* names, bool includePreserved,
                             objEXPORT_LIST& entries, int32_t* counter);

// The merge key of two entries (0: may merge): objects with bone data
// first, then the material layers, then the property texts; an entry whose
// object has a preserve block answers 1 against an entry after it in
// memory (so it never merges). Not an ordering: use
// objExportEntryPrecedes to sort.
int objCompareExportEntries(const objEXPORT_ENTRY& a, const objEXPORT_ENTRY& b);
// The three-way order behind the sort: the key above with preserved
// entries before the others and preserved entries equal among themselves.
int objExportEntryOrder(const objEXPORT_ENTRY& a, const objEXPORT_ENTRY& b);
// The sort order of the export: objExportEntryOrder, equal entries kept in
// their list order by the positions given. A strict weak ordering.
bool objExportEntryPrecedes(const objEXPORT_ENTRY& a, int32_t positionA, const objEXPORT_ENTRY& b, int32_t positionB);
// Whether the entry after a in a sorted list may join a's group: equal keys
// and neither object has a preserve block.
bool objExportEntriesMayMerge(const objEXPORT_ENTRY& a, const objEXPORT_ENTRY& b);

// The lighter per-template merge: repeatedly the first subtree whose
// objects all pass the filter (no slot number, no property text) is merged
// by material under its top object. False when a merge fails.
bool objTemplateMergeByMaterial(objTEMPLATE& tpl, objEXPORT_OPTIONS& options);

// Merges the entries by material into new objects under root (at most
// 65,534 vertices each, three per face), then releases the sources,
// collapses, brings the new objects into root's space, names them
// "%s_#%d", runs the sub-object build unless options.skipSubObjectBuild.
// False when an append or a build fails.
bool objMergeEntriesByMaterial(m3dOBJECT* root, objEXPORT_OPTIONS& options, objEXPORT_LIST& entries);

// Rewrites every entry's part vertex range from its faces: first vertex the
// smallest index used, count up to the largest (0 and 0 without faces).
void objComputePartVertexRange(objEXPORT_LIST& entries);

// Compresses the faces of every object under the context's root that has
// a "cdt_no_collision", "cdt_on_none" or "cdt_off_all" block, no
// "export_no_face_compression" block, and collision flags (from the reader
// installed below) without any of the low bits 0x4000FBF or high bits 0xC0.
void objCompressNonCollidingFaces(objEXPORT_CONTEXT& context);

// The collision flags of a property text, installed by the collision side;
// without one every object counts as having no flags.
using objCOLLISION_FLAGS_READER = uint64_t (*)(const dsSTRING& propertyText);
void objSetCollisionFlagsReader(objCOLLISION_FLAGS_READER reader);
