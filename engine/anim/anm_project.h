// Animation projects: everything one animation class-tree file describes
// (anm_class_tree.h), in the form characters play from.
//
// A project holds its holdings (named sets of animation files, sorted by
// name), each with one parameter record per sequence name of the project
// (animSEQ_PROPS: the sequence a file of the holding provides, null when
// none does; the source file, graph node and layer bytes; the parameters
// by the schema's positions, anm_tpl_flags.h); its layers (name and shared
// settings, file order); its procedural-animation entries (sorted by name
// id) with their pivots; the transition graph (one transition table per
// layer over the layer's graph nodes, anim_transition.h); the per-layer
// graph lists (the sequence index of each graph node); a parent project
// whose layers serve it; the skeleton dictionary name.
//
// The project registry (gm_ext_anim_manager.h) makes one project per file
// name and fills it by walking the file with animPROJECT_TREE_BUILDER
// (anm_project_builder.h); the animation managers reach the registry
// through the hook below (animGetProjectRegistry), since this library
// links no actor library.
//
// Binary form (Save, Load), laid out to be read in bulk: a head of four
// 32-bit words (animPROJECT_FORM_MAGIC, animPROJECT_FORM_VERSION, the
// word count W, the byte count B), then W words (the file's byte order)
// and B bytes. Every text is stored once, in a text block that leads both
// regions (its count and count + 1 offsets in the words, its characters in
// the bytes); elsewhere a text is its number. The words, in order: the
// text block; the holding count and per holding {name, record count, file
// count}; every holding's file names; per record {name, bool-word, float,
// id and byte counts} (the lists stored without their trailing default
// entries, which read the same when absent); then all records' bool
// words, floats and ids; the
// entry count and per entry {five floats, name, axis-list count}; every
// list's pivot count; per pivot {bone, axis, weight, angle}; the layer
// count and per layer {name, settings size}; the graph flag (and its
// size); the streaming flag, the parent's name, the dictionary name; the
// per-layer list count, every list's count and all their indices. The
// bytes: the texts' characters, the records' three cached bytes, all their
// enumeration bytes, then each layer's settings (animWriteLayerDescFile)
// and the graph (animTRANSITION_SET::Write) in their own file forms.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/anim/anim_transition.h"
#include "engine/anim/anm_layer_desc.h"
#include "engine/anim/anm_seq_props.h"
#include "engine/anim/anm_tran_desc.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

// The head of the binary form ("APJ2" read as a little-endian word) and
// its version.
inline constexpr uint32_t animPROJECT_FORM_MAGIC = 0x324A5041u;
inline constexpr uint32_t animPROJECT_FORM_VERSION = 1;

class animPROJECT;
class animSKEL_DICT_STORE;
struct animPROJECT_FORM;
class animTPL_FLAGS;
class fioFILE;
class psSECTION;

// A bone that a procedural-animation entry turns.
struct animPIVOT {
    dsSTRING bone;
    int32_t axis = 0;   // 0 tilt, 1 pan
    float weight = 0.0f;
    float angle = 0.0f;
};

// Pivot axes.
inline constexpr int32_t animPIVOT_AXIS_TILT = 0;
inline constexpr int32_t animPIVOT_AXIS_PAN = 1;
// The most axis lists an entry keeps (axes are 0 and 1; data may name more).
inline constexpr int32_t animPIVOT_MAX_AXES = 16;

struct animPROC_ANIM {
    float panMin = 0.0f;
    float panMax = 0.0f;
    float tiltMin = 0.0f;
    float tiltMax = 0.0f;
    float heightBase = -1.0f;
    dsSTRID name;
    dsVECTOR<dsVECTOR<animPIVOT>> pivots;   // by axis

    // Grows the axis lists to axis + 1 and inserts the pivot at its place
    // in the axis's list, sorted by bone name (bytes); nothing when the
    // list has that bone already, or for an axis outside
    // 0 .. animPIVOT_MAX_AXES - 1.
    void AddPivot(int32_t axis, const char* bone, float weight, float angle);
    // An entry from a procedural bank's section: two axis lists; the name
    // becomes the section's; with a non-empty "Properties" the five floats
    // (the entry's values as defaults); then "Pivots" as the class tree
    // has them, each appended to its axis list (no order, no check).
    void LoadSection(const psSECTION& section);
};

class animHOLDING {
public:
    animHOLDING() = default;
    // One record per entry of the sequence table, named after it, without
    // sequence.
    animHOLDING(const char* name, const animSEQ_TABLE& sequences) { Reset(name, sequences); }
    // The same for a holding made already (its files forgotten).
    void Reset(const char* name, const animSEQ_TABLE& sequences);

    // The name of record index; the empty string outside the records.
    dsSTRING GetRecordName(int32_t index) const;
    // Record index; null outside the records.
    animSEQ_PROPS* GetRecord(int32_t index);
    const animSEQ_PROPS* GetRecord(int32_t index) const;
    // The index of the record of exactly that name (bytes); -1 when none.
    // The answer of the bisection of the sorted records, through a hash
    // index of their names made on first use and made again once the
    // records moved or changed in number (main thread only).
    int32_t FindRecord(const char* recordName) const;

    dsVECTOR<animSEQ_PROPS> records;
    dsSTRING name;
    dsVECTOR<dsSTRING> files;   // in the order added

private:
    void BuildIndex() const;

    // Open addressing over the names' hashes: record index + 1 (0: empty)
    // with the name's place in m_names, a copy of every name side by side,
    // so that a lookup compares bytes near the index, not the records'.
    struct SLOT {
        uint32_t hash;
        int32_t record;   // index + 1; 0: empty
        uint32_t offset;
        uint32_t length;
    };
    mutable dsVECTOR<SLOT> m_slots;
    mutable dsVECTOR<char> m_names;
    mutable const animSEQ_PROPS* m_indexedData = nullptr;
    mutable int32_t m_indexedCount = -1;
};

// A project's record of a sequence name, without sequence; its setters are
// bounded by the schema's lists.
animSEQ_PROPS animNewProjectRecord(const char* name);

class animPROJECT {
public:
    animPROJECT();
    ~animPROJECT();
    animPROJECT(const animPROJECT&) = delete;
    animPROJECT& operator=(const animPROJECT&) = delete;

    // One use more; true when there was none before.
    bool AddRef();
    // One use less unless there is none; true when none is left.
    bool Release();
    uint16_t GetUseCount() const { return m_useCount; }

    // The holding of that name (bytes, bisection); an empty or null name
    // gives the first holding; null when absent.
    animHOLDING* FindHolding(const char* name);
    const animHOLDING* FindHolding(const char* name) const;
    int32_t FindHoldingIndex(const char* name) const;
    // Holding i; null outside the holdings.
    animHOLDING* GetHolding(int32_t i);
    const animHOLDING* GetHolding(int32_t i) const;
    int32_t GetHoldingCount() const { return m_holdings.Count(); }
    // A holding of that name (one record per entry of the sequence table)
    // at its sorted place unless one of the name is there; the position of
    // the holding of that name.
    int32_t InsertHolding(const char* name, const animSEQ_TABLE& sequences);

    void AddLayerEntry(const animNAMED_LAYER_DESC& entry) { m_layers.Push(entry); }
    const animLAYER_DESC_LIST& GetLayers() const { return m_layers; }
    // The layers that resolve "LAYER_ID": the parent's when there is one.
    const animLAYER_DESC_LIST& GetResolvingLayers() const;

    // Inserts the address into the sorted set unless it is there; its
    // position.
    int32_t AddBoundReference(void* address);
    // Takes the address out of the set; nothing when absent.
    void RemoveBoundReference(void* address);
    const dsVECTOR<void*>& GetBoundReferences() const { return m_boundReferences; }

    // Entry i; null outside the entries.
    animPROC_ANIM* GetProcAnim(int32_t index);
    const animPROC_ANIM* GetProcAnim(int32_t index) const;
    int32_t GetProcAnimCount() const { return m_procAnims.Count(); }
    const dsVECTOR<animPROC_ANIM>& GetProcAnims() const { return m_procAnims; }
    // A new entry (no pivots) at its sorted place; the position of an entry
    // of that name id when there is one (nothing changes).
    int32_t AddProcAnim(float panMin, float panMax, float tiltMin, float tiltMax, float heightBase, dsSTRID name);
    // The entry of that name id; -1 when none.
    int32_t FindProcAnim(dsSTRID name) const;

    // For every record of every holding whose sequence is loaded: the
    // schema's finish (animTPL_FLAGS::Finish), then the sequence's layer
    // index = the position of its "LAYER_ID" among the resolving layers
    // (-1 when none has it).
    void ResolveLayers();

    // The transition from sequence `from` to sequence `to` of the holding
    // (-1: none), through the graph: nothing without a graph; else result
    // holds the graph's cell, its target the graph node it chose, its
    // sequence {the target node's sequence index (to when the graph chose
    // none), -1}; a sequence asked to go to itself whose answer interrupts
    // (mode 1) waits instead (mode 2). The records' layer bytes are filled
    // in from their sequences on the way.
    void FindTransition(int32_t from, animHOLDING& holding, int32_t to, animTRANSITION& result);

    // The transition graph; null until the first graph section.
    animTRANSITION_SET* GetGraph() const { return m_graph; }
    animTRANSITION_SET& MakeGraph();
    dsVECTOR<dsVECTOR<int32_t>>& GetGraphLists() { return m_graphLists; }
    const dsVECTOR<dsVECTOR<int32_t>>& GetGraphLists() const { return m_graphLists; }

    const animTPL_FLAGS* GetSchema() const { return m_schema; }
    void SetSchema(const animTPL_FLAGS* schema) { m_schema = schema; }
    bool IsStreamed() const { return m_streamed; }
    void SetStreamed(bool streamed) { m_streamed = streamed; }
    animPROJECT* GetParent() const { return m_parent; }
    void SetParent(animPROJECT* parent) { m_parent = parent; }
    const dsSTRING& GetDictionaryName() const { return m_dictionaryName; }
    void SetDictionaryName(const char* name) { m_dictionaryName = name ? name : ""; }
    // The name the registry keeps the project under (the binary form's
    // parent reference); empty for a project of no registry.
    const dsSTRING& GetName() const { return m_name; }
    void SetName(const char* name) { m_name = name ? name : ""; }

    // A sequence name was inserted into the builder's table at position
    // `at`: every holding gets an empty record of that name there, and the
    // graph lists' indices from `at` on move up by one, so that positions
    // keep naming the same sequences.
    void InsertSequenceSlot(int32_t at, const char* name);

    // The binary form. Save: false on a write error (or a project too large
    // for it). Load replaces the project's content (the use count and the
    // name stay); the records' parameter lists are lent from one block the
    // project keeps until its content goes (a record changed or copied
    // takes lists of its own); the schema becomes animTPL_FLAGS::Get(); the
    // parent is looked up by its lower-cased name among the registry's projects, and
    // loaded through it when loadParent is set (as the builder does). Every
    // count, offset and text number is checked against the bytes: any fault
    // (a wrong head, a count or text past its region, a part that does not
    // read exactly its bytes, bytes left over) leaves the project empty and
    // answers false with the file's read error set.
    bool Save(fioFILE& file) const;
    bool Load(fioFILE& file, bool loadParent = false);

private:
    friend struct animPROJECT_FORM;
    // Empties every vector and handle (the use count and name stay).
    void ClearContent();

    dsVECTOR<animHOLDING> m_holdings;
    dsVECTOR<animPROC_ANIM> m_procAnims;
    const animTPL_FLAGS* m_schema = nullptr;
    animLAYER_DESC_LIST m_layers;
    animTRANSITION_SET* m_graph = nullptr;   // owned
    uint16_t m_useCount = 0;
    bool m_streamed = false;
    dsVECTOR<dsVECTOR<int32_t>> m_graphLists;
    animPROJECT* m_parent = nullptr;   // not owned
    dsSTRING m_dictionaryName;
    dsVECTOR<void*> m_boundReferences;   // sorted by address
    dsSTRING m_name;
    // The parameter lists of every record Load read, lent to the records.
    uint8_t* m_recordLists = nullptr;
};

// What the animation code reaches of the project registry
// (gmEXT_ANIM_MANAGER installs itself at registration).
class animPROJECT_REGISTRY {
public:
    virtual ~animPROJECT_REGISTRY() = default;
    // The index of the project of that file name, loading it when create
    // is set; -1 when absent (or not made).
    virtual int32_t FindOrLoadProject(const char* name, bool create) = 0;
    // Project index; null outside the table.
    virtual animPROJECT* GetProject(int32_t index) const = 0;
    virtual animSKEL_DICT_STORE& GetDictionaryStore() = 0;
    // Changes whenever the projects are destroyed: an index kept from
    // another generation names nothing. A registry takes its generations
    // from animNewProjectGeneration, so no two registries share one.
    virtual uint32_t GetGeneration() const = 0;
};

// A generation no registry of the process has had yet (never 0): an index
// kept from a registry that is gone names nothing in a new one, even one
// made at the same address.
uint32_t animNewProjectGeneration();

// Installs the registry (null removes it); it outlives its installation.
void animSetProjectRegistry(animPROJECT_REGISTRY* registry);
animPROJECT_REGISTRY* animGetProjectRegistry();
