// Animation banks: ".abk" files of sequences with their frame ranges,
// lengths and markers, the tracks ("paths") of the objects they animate,
// transition data, and references to named parameter-script sections that
// give the bank its layers and the sequences their properties. Banks load
// by name into one process-wide registry (animBANK_REGISTRY).
//
// A bank file is a list of chunks (16-bit id, 32-bit absolute end,
// payload; id 1 ends the list; little-endian; strings a 32-bit length and
// the characters). Top-level chunks, in any order:
//   240  sequences: a count, then that many records 765 (anm_bank_record.h)
//   340  paths: a count, then per path {name, track chunk list (objTRACK)};
//        the path "ROOT" gives its translation and rotation to the bank's
//        root motion and keeps its scale and visibility
//   440  a name: the "bank_trans" section of that name compiles into the
//        bank's transition tables (anm_tran_desc.h)
//   490  a transition table (anim_transition.h)
//   540  the extension block: chunks the loader reads (ReadExtensionChunk):
//        540 a "bank_layers" section name (its "LayerList"), 591 a
//        "bank_seq_props_common" name, 590 one "bank_seq_props" name per
//        sequence
// Another top-level chunk, or a whole header whose end lies outside the
// file, fails the load; fewer bytes than a header end the list like its
// end marker (an empty file is an empty bank). Every count and length is
// bounded by the bytes left in its chunk (a count that cannot fit fails
// the load before anything is allocated); a sequence record that fails is
// dropped (its slot stays empty), a path list or a bounds record that fails
// ends where it failed, and loading goes on with what was read (logged).
//
// A bank's sequences are animation ranges whose clip is the bank's (its
// paths' tracks, its root motion); a template plays them once the bank is
// bound to it (animBindBank: each object takes the path of its name). A
// sequence's handle is {index, the bank's registry index}.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/anim/anim_transition.h"
#include "engine/anim/anm_layer_desc.h"
#include "engine/anim/anm_seq_cursor.h"
#include "engine/anim/anm_seq_props.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/obj/m3d_anim_range.h"
#include "engine/obj/obj_track.h"
#include "engine/ps/ps_section.h"

class animLOADED_BANK;
class fioFILE;
class objTEMPLATE;
struct fioCHUNK;

// Top-level chunk ids of a bank file.
enum : uint16_t {
    animBANK_CHUNK_SEQUENCES = 240,
    animBANK_CHUNK_PATHS = 340,
    animBANK_CHUNK_NAMED_TRANSITIONS = 440,
    animBANK_CHUNK_TRANSITIONS = 490,
    animBANK_CHUNK_EXTENSION = 540,
    animBANK_CHUNK_LAYERS = 540,   // inside the extension block
    animBANK_CHUNK_SEQ_PROPS = 590,
    animBANK_CHUNK_COMMON_PROPS = 591,
};

// A named parameter-script section of a bank: registered by the loader of
// the game's description files (or a test), looked up by name and type
// ("bank_trans", "bank_layers", "bank_seq_props", "bank_seq_props_common").
void animRegisterBankSection(const char* name, const char* type, const psSECTION& section);
// The registered section; a missing one is loaded from the file of that
// name (through the parameter-script loader) and registered; empty when
// there is none.
psSECTION animFindBankSection(const char* name, const char* type);
void animClearBankSections();

// What a bank load is asked with. The base reads the extension block's
// chunks and applies properties through the template parameter schema;
// the bank manager derives its own.
class animBANK_LOADER {
public:
    virtual ~animBANK_LOADER() = default;
    // A new loader of the same kind for another bank (its owner copied).
    virtual std::unique_ptr<animBANK_LOADER> MakeLoader() const;
    // The schema that applies a sequence's property section.
    virtual const animSEQ_PROP_NAMES& CreatePropertyApplier() const;
    // One chunk of the extension block (540, 590, 591): true when read,
    // false to refuse it (the block ends there). 590 is refused before the
    // bank's sequences (chunk 240) were read.
    virtual bool ReadExtensionChunk(const fioCHUNK& chunk, fioFILE& file);
    // The property section of a sequence (the common properties applied
    // first) into its record, then the schema's finish.
    virtual void ApplyProperties(const psSECTION& section, animSEQ_PROPS& record);

    const void* owner = nullptr;   // who loads; 590 applies properties only with one
    animLAYER_DESC_LIST layers;    // from chunk 540 of the extension block
    animLOADED_BANK* bank = nullptr;
    psSECTION common;               // chunk 591, released when the block ends
    int32_t propertySections = 0;   // sequences whose 590 section was found
};

// Blocks of the engine heap that go with a bank: the keys its tracks'
// splines borrow and the spline objects themselves (one block per path
// list, as large as the list's chunk). Nothing outside the bank points into
// them: copies of its tracks clone their splines onto the heap.
class animKEY_BLOCKS {
public:
    animKEY_BLOCKS() = default;
    animKEY_BLOCKS(const animKEY_BLOCKS&) = delete;
    animKEY_BLOCKS& operator=(const animKEY_BLOCKS&) = delete;
    ~animKEY_BLOCKS();
    // A new block of `bytes` (uninitialised), freed with the others.
    float* Add(int64_t bytes);

private:
    dsVECTOR<float*> m_blocks;
};

// One loaded bank; the sequence source (animBANK) of what plays it. The
// registry holds it by a counted handle; a template bound to it holds
// another (animBindBank), so a bank stays while anything plays its clip.
class animLOADED_BANK final : public animBANK, public std::enable_shared_from_this<animLOADED_BANK> {
    // Declared first, so that it goes last: the tracks' splines lie in it
    // and borrow its keys.
    animKEY_BLOCKS m_keys;
    // The names of the sequences and paths, the marker texts and the
    // sequences' event lists. Its chunks count the blocks still alive, so a
    // name or text copied out of the bank keeps its chunk after the bank
    // goes; copied ranges copy their lists to the heap.
    dsARENA m_arena;

public:
    explicit animLOADED_BANK(std::unique_ptr<animBANK_LOADER> loader);
    ~animLOADED_BANK() override;
    animLOADED_BANK(const animLOADED_BANK&) = delete;
    animLOADED_BANK& operator=(const animLOADED_BANK&) = delete;

    // The sequence of handle.index (the handle's bank is not consulted);
    // null for an index outside the bank or a sequence that failed.
    m3dANIM_RANGE* GetSequence(const animHANDLE& handle) const override;
    // The sequence's "PLAY_RATE" when its record has a positive one, else 1.
    float GetPlayRateBase(const animHANDLE& handle) const override;
    int32_t GetSequenceCount() const override { return ranges.Count(); }

    // Reads the file into the bank: false when the load fails.
    bool Read(fioFILE& file);
    // The track of the path of that name; null when none.
    const objTRACK* FindPath(const char* name) const;
    // The sequence of that name: its index, -1 when none.
    int32_t FindSequence(const char* name) const;
    animBANK_LOADER* GetLoader() const { return m_loader.get(); }

    dsVECTOR<m3dANIM_RANGE> ranges;      // the sequences; fixed in number once read
    dsVECTOR<animSEQ_PROPS> sequences;   // their records (a failed one without a sequence)
    dsVECTOR<dsSTRING> paths;            // the names of the objects the paths animate
    objTEMPLATE_ANIM clip;               // the paths' tracks in the same order, the root motion
    animTRANSITION_SET transitions;      // chunk 490 (one table) or 440
    bool sequencesRead = false;          // chunk 240 was read

private:
    bool ReadChunk(fioFILE& file, const fioCHUNK& chunk);
    bool ReadSequences(fioFILE& file, const fioCHUNK& chunk);
    bool ReadPaths(fioFILE& file, const fioCHUNK& chunk);
    void ReadNamedTransitions(fioFILE& file, const fioCHUNK& chunk);
    bool ReadTransitionTable(fioFILE& file, const fioCHUNK& chunk);
    void ReadExtension(fioFILE& file, const fioCHUNK& chunk);
    void TakeRootPath();

    std::unique_ptr<animBANK_LOADER> m_loader;
};

// The process-wide registry of loaded banks, in load order.
class animBANK_REGISTRY {
public:
    struct ENTRY {
        dsSTRING name;
        std::shared_ptr<animLOADED_BANK> bank;   // the registry's hold
    };

    animBANK_REGISTRY() = default;
    ~animBANK_REGISTRY() { Clear(); }
    animBANK_REGISTRY(const animBANK_REGISTRY&) = delete;
    animBANK_REGISTRY& operator=(const animBANK_REGISTRY&) = delete;

    // Loads the bank "PathBank" (section "Animation" of the configuration)
    // + name + ".abk" with the loader (owned by the bank from now on; null:
    // the base loader): its index, or -1 (nothing registered) when the
    // path is not configured, the file does not open or the load fails.
    int32_t LoadBank(const char* name, std::unique_ptr<animBANK_LOADER> loader);
    // LoadBank from folder + name + ".abk": the file's bytes are read at
    // once and the bank read from memory.
    int32_t LoadBankFromFolder(const char* folder, const char* name, std::unique_ptr<animBANK_LOADER> loader);
    // The same from an open file.
    int32_t LoadBankFromStream(const char* name, std::unique_ptr<animBANK_LOADER> loader, fioFILE& file);
    // Forgets every bank: each is destroyed with its loader once no
    // template bound to it holds it any more.
    void Clear();

    int32_t Count() const { return m_entries.Count(); }
    animLOADED_BANK* GetBank(int32_t index) const;
    const char* GetName(int32_t index) const;
    // The index of the bank of that name; -1 when none.
    int32_t Find(const char* name) const;

private:
    dsVECTOR<ENTRY> m_entries;
};

// The registry, made on first use.
animBANK_REGISTRY& animGetBankRegistry();
// The file extension of banks: ".abk".
const char* animBankExtension();

// Binds the bank's sequences to the template: an entry of the template's
// shared clips maps each object (by node index) to the path of its name
// and holds the bank (a bank the registry made) until the entry goes.
void animBindBank(const animLOADED_BANK& bank, objTEMPLATE& tpl);
