// Animation transition descriptions: the authored rules from which each
// layer's transition table (animTRANSITION_TABLE) is compiled, and the
// load that reads them, compiles them and keeps the result in an ".abd"
// cache (anm_tran_cache.h).
//
// A description is a parameter-script section whose sub-sections are the
// descriptions, each with "groups" (a group name and its sequence names)
// and "transitions" (rules {from, to, tran, blend, next, back, coef,
// twoSide}). Names are "sequence", "group::sequence", "group::" (the group
// as a whole), "~ANY~" and "~UNDEF~" (the undefined slot, the table's last
// state), alone or after "group::". A description whose names are plain
// sequences belongs to their layer; one of wildcards and groups alone
// compiles into every layer.
#pragma once

#include <cstdint>

#include "engine/anim/anim_transition.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

class psSECTION;

// A sequence of an animation set: its layer and its slot in that layer's
// table (-1: none).
struct animSEQ_TABLE_ENTRY {
    dsSTRING name;
    int32_t layer = 0;
    int32_t slot = -1;
};

struct animSEQ_TABLE {
    dsVECTOR<animSEQ_TABLE_ENTRY> entries;

    // The entry of the exact name; -1 when absent.
    int32_t Find(const char* name) const;
};

// The most sequences a layer holds: a cell's 11-bit next addresses them
// and the undefined slot.
inline constexpr int32_t animTRAN_MAX_SEQUENCES = animTRANSITION_MAX_STATES - 1;

struct animTRAN_RULE {
    dsSTRING from;
    dsSTRING to;     // empty: the same as from
    dsSTRING next;   // the intermediate going forward
    dsSTRING back;   // the intermediate going back; non-empty also makes the way back
    uint8_t tran = animTRAN_WAIT;
    uint8_t blend = animBLEND_NONE;
    float coef = 0.18f;   // the blend time, seconds
    uint8_t twoSide = 0;
};

struct animTRAN_GROUP {
    dsSTRING name;
    dsVECTOR<dsSTRING> members;
};

struct animTRAN_DESC {
    dsVECTOR<animTRAN_RULE> rules;
    dsVECTOR<animTRAN_GROUP> groups;
    bool handleUndefSeq = false;   // kept with the description; the compile does not read it
    dsSTRING name;
    int32_t layer = -1;   // -1: every layer
};

using animTRAN_DESC_LIST = dsVECTOR<animTRAN_DESC>;

// What a load fills and what it reads against.
struct animTRAN_LOADER {
    animTRANSITION_SET* table = nullptr;         // filled; not owned
    const animSEQ_TABLE* sequences = nullptr;    // not owned; null: names are not checked
    const dsVECTOR<int32_t>* layers = nullptr;   // sequences per layer; null: one table for all
    dsSTRING setName;                            // the cache's name; empty: no cache
    dsSTRING error;                              // why the last compile failed
};

// The mode a rule's "tran" text selects ("interrupt" and "action" alike;
// any text not known: WAIT) and the blend of "blend" (any other text:
// LAST_BEGINNING).
int32_t animTranModeFromText(const char* text);
int32_t animTranBlendFromText(const char* text);
// The names of the modes and blends, as a listing shows them.
const char* animTranModeName(int32_t tran);
const char* animTranBlendName(int32_t blend);

// Reads the descriptions of the section into the list: "inherit_parent" 0
// empties it first; each non-empty sub-section reads into the description
// of its name (appended when new); one left with neither rules nor groups
// is removed. Names that fail the check (unknown, or of another layer than
// the description's first plain name) skip their rule or group member.
void animTranReadDescList(animTRAN_DESC_LIST& list, const psSECTION& section, const animSEQ_TABLE* sequences);

// Sizes the loader's table (one table per layer of n + 1 states, or one of
// every sequence without layers) with the default cells and compiles every
// description into its layer, or into every layer for layer -1. A layer of
// more than animTRAN_MAX_SEQUENCES is refused (logged) and left empty. The
// first failed compile stops the rest: false, the reason in loader.error.
bool animTranCompileAll(animTRAN_LOADER& loader, const animTRAN_DESC_LIST& list);

// The entry point of the sets and banks. With a set name: "version"
// (default 0) picks the cache, a negative version skips reading it (and
// writes version 0); a cache of that version or later is read and the
// text is not. Else reads and compiles the text and, only when the
// compile succeeded, writes the cache. False when the compile failed.
bool animTranLoad(animTRAN_LOADER& loader, const psSECTION& section);
