// The builder that fills an animation project from its class-tree file
// (animPROJECT_TREE_BUILDER, the class-tree walk's receiver,
// anm_class_tree.h).
//
// It keeps the sequence table of the walk: every sequence name of the file,
// sorted by name (bytes), with the layer and graph node the graph prescan
// gives it; a sequence's index is its position, and every holding's records
// use the same positions. A name that a later class adds after holdings
// exist gets an empty record at its place in every holding (and the graph
// lists move with it), so positions stay aligned.
//
// What it does with the walk's calls:
//   dictionary name, streaming flag (the last class decides), parent
//   project (text from the first ".ps" dropped, lower-cased, found or
//   loaded through the registry); holdings (one record per table entry),
//   their files (the animation file loaded by the data loader, remapped
//   with the head rule to the project's dictionary, its sequences bound to
//   the records of their names, each record's source file the file's
//   position: a later file wins); the parameters of a record by the
//   schema's lists (unknown keys ignored; enumerations by value position,
//   255 for a non-member, MOTION "LOOP" and ITRC_TYPE "INHERIT_SPEED" also
//   setting LINEAR_SPEED to the root speed; ids interned, with
//   PROC_ANIM_SET "_BY_STATE_" and CAMERA_PRESET / SHAKE_PRESET
//   "UNDEFINED" the null id); layers; procedural entries and pivots; the
//   graph: the layers resolved, then every sequence the graph names and a
//   holding provides gets its layer's next graph node (the first holding's
//   layer and node win: a record whose layer or node differs gets 255),
//   then the graph's tables compiled over them (anm_tran_desc.h).
//
// Main thread only; it lives for one walk.
#pragma once

#include <cstdint>

#include "engine/anim/anm_class_tree.h"
#include "engine/anim/anm_tran_desc.h"
#include "engine/ds/ds_arena.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"

class animDATA_LOADER;
class animPROJECT;
class animPROJECT_REGISTRY;
class animSKEL_DICT_STORE;
struct animSEQ_PROPS;

class animPROJECT_TREE_BUILDER final : public animPROJECT_BUILDER {
public:
    // Fills project (not owned) of that name; the dictionaries come from
    // store, the animation files from loader, parents from registry (null:
    // a parent is not looked up).
    animPROJECT_TREE_BUILDER(animPROJECT& project, const char* name, animSKEL_DICT_STORE& store,
                             animDATA_LOADER& loader, animPROJECT_REGISTRY* registry);

    void PrescanGraph(const psSECTION& graph) override;
    void SetSkeletonDictionary(const char* name) override;
    bool BeginClass(const char* name, bool streamed) override;
    int32_t BeginHolding(const char* name) override;
    int32_t AddHoldingFile(const char* fileName) override;
    int32_t RegisterSequence(const char* name) override;
    int32_t BeginSequenceHolding(const char* name) override;
    void SetParentProject(const char* name) override;
    void SetBoolParam(const char* key, bool value) override;
    void SetFloatParam(const char* key, float value) override;
    void SetStringParam(const char* key, const char* text) override;
    void AddLayer(const psSECTION& section) override;
    int32_t AddProcAnim(const char* name, float panMin, float panMax, float tiltMin, float tiltMax,
                        float heightBase) override;
    void AddPivot(const char* bone, int32_t axis, float weight, float angle) override;
    void LoadGraph(const psSECTION& graph) override;

    const animSEQ_TABLE& GetSequenceTable() const { return m_table; }
    // Every animation file name the walk asked to load, in order (what a
    // compiled copy of the project replays).
    const dsVECTOR<dsSTRING>& GetRequestedFiles() const { return m_requestedFiles; }

private:
    // The record the parameter operations address; null when none.
    animSEQ_PROPS* CurrentRecord();
    // What a parameter key is in the schema: its list (a KEY_ kind) and its
    // position there; KEY_NONE for a key of no list. Remembered by the
    // key's address (the walk hands interned names) and checked by text.
    enum : int8_t { KEY_NONE, KEY_BOOL, KEY_FLOAT, KEY_ENUM, KEY_ID };
    struct KEY_PLACE {
        const char* key;
        int8_t list;
        int32_t position;
        // The text with a meaning of its own for this key: an enumeration's
        // value that also sets LINEAR_SPEED, an id's value that stands for
        // the null id; null when none.
        const char* marker;
    };
    KEY_PLACE PlaceOf(const char* key);
    // An id of the schema's id list from a parameter's text: the last text
    // met at that position and its id are kept, so that a text repeated
    // across records is interned once.
    dsSTRID IdOf(int32_t position, const char* text);

    animPROJECT& m_project;
    dsSTRING m_name;
    animSKEL_DICT_STORE& m_store;
    animDATA_LOADER& m_loader;
    animPROJECT_REGISTRY* m_registry;
    dsSTRING m_holdingName;
    animSEQ_TABLE m_table;   // sorted by name
    dsVECTOR<dsSTRING> m_requestedFiles;
    dsVECTOR<KEY_PLACE> m_keys;
    // The record CurrentRecord gave last, for the walk state it was given
    // for; forgotten whenever a sequence, holding or holding section begins
    // (the records may move then).
    struct CURRENT {
        animSEQ_PROPS* record = nullptr;
        int32_t holding = -1;
        int32_t sequence = -1;
    };
    CURRENT m_current;
    // The holdings the walk's sequence sections named, by the name's
    // address (a hint only: a hit is checked against the holding's name).
    struct HOLDING_PLACE {
        const char* name = nullptr;
        int32_t index = -1;
    };
    static constexpr uint32_t kHoldingPlaces = 128;
    static constexpr uint32_t kHoldingProbe = 8;
    HOLDING_PLACE m_holdingPlaces[kHoldingPlaces];
    struct LAST_ID {
        dsSTRING text;
        dsSTRID id;
        bool known = false;
    };
    dsVECTOR<LAST_ID> m_lastIds;
    // The records' parameter lists, carved in bulk (each record's block is
    // freed with it; one that grows later moves to the heap).
    dsARENA m_arena;
};

// The parent-project name of a "ParentProject" text: the text from the
// first ".ps" on dropped, lower-cased.
dsSTRING animParentProjectName(const char* text);
