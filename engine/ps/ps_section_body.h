// Section bodies and trees: the internals shared by the section sources.
//
// Not for use outside engine/ps. A body holds the keys, links, name, parent
// pointer (not counted) and flags of one section; a tree block holds the
// count of references from outside the tree, the root and the list of its
// member bodies. The count is kept up to date as references are added and
// dropped and as bodies move between trees; only a move whose references
// from elsewhere cannot be told apart marks the tree "recount pending", and
// its count is then rebuilt from the members at the next release of any of
// its bodies.
//
// A tree read from text is built from the reader's arena (ClaimArena), and
// holds the arena's chunks once the read ends. While nothing has changed it
// since, nothing of another tree or the heap is in it (bar its root body and
// tree block and the key lists and indexes too large for a chunk, which it
// lists), and nothing outside it holds a string or array of it (the chunks
// count such references: ds_arena.h), it is freed by giving the chunks back
// whole, without a walk. Anything else (a change after the read, to a
// section or through an array handle; a value from elsewhere, a section
// moved in or out, a block of the arena that went to another tree, a
// string, array or section still held) marks it or is seen when it goes,
// and it is then freed by the walk. References are counted from the end of
// the read, as a net sum per chunk: a reference taken before the seal and
// dropped after it would hide one held from outside, so the reader lets go
// of every handle it took before the read ends, and code that runs during
// a read (a macro resolver) must not keep a value of the tree being read
// past the tree.
#pragma once

#include <cstdint>
#include <new>

#include "engine/ds/ds_arena.h"
#include "engine/ds/ds_data.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/ps/ps_section.h"

// A key: name (the null id for an anonymous key) and value.
struct psSECTION_KEY {
    dsSTRID name;
    dsDATA value;
};

// Sections with more keys than this find a key through a hash index of
// their key names; smaller ones scan their keys from the last added back.
inline constexpr int psSECTION_INDEX_MIN_KEYS = 16;

// A key index is open addressing over 8-byte records: the key's position + 1
// in the low 32 bits (0: a free slot) and the top 32 bits of the name id's
// hash in the high ones, whose top bits are the slot where its probe
// begins. A probe compares hashes inside the record, so a name that is not
// there is told apart without reading a key; only a matching hash reads its
// key to confirm the name. At most half the slots are in use; an index
// doubles from its records alone (GrowIndexTable). Tables of
// dsARENA_TABLE_MIN_BYTES or more are large tables of the arena module
// (dsArenaTableAlloc), kept for reuse.
using psKEY_RECORD = uint64_t;

struct psSECTION_TREE;

struct psSECTION_BODY {
    int32_t refCount;   // handles on this body, key values included
    int32_t heldBy;     // of those, the key values and links of bodies (of any tree)
    dsSTRID name;
    psSECTION_BODY* parent;         // the body that owns this one; null for a root
    dsVECTOR<psSECTION> links;      // in link order
    dsVECTOR<psSECTION_KEY> keys;   // in insertion order
    psSECTION_TREE* tree;
    // The key index (psKEY_RECORD); null while the body has
    // psSECTION_INDEX_MIN_KEYS keys or fewer. Anonymous keys are not in it.
    psKEY_RECORD* index;
    int32_t memberIndex;   // position in tree->members
    uint8_t indexBits;     // the index has 1 << indexBits slots
    uint8_t flags;         // PS_SECTION_...
    uint8_t heapParts;     // listed in tree->heapBodies
};

// Tree flags.
enum {
    PS_TREE_RECOUNT = 1,
    PS_TREE_DESTROYING = 2,
    PS_TREE_CLAIMED = 4,   // a reader's arena builds it (claim)
    PS_TREE_SEALED = 8,    // it holds the arena's chunks (chunks)
    PS_TREE_MIXED = 16,    // it cannot be freed whole
    PS_TREE_INNER = 32,    // a section of an array in a claimed tree, made in its arena
};

struct psSECTION_TREE {
    int32_t count;   // references on the bodies from outside the tree
    psSECTION_BODY* root;
    uint8_t flags;                       // PS_TREE_...
    dsVECTOR<psSECTION_BODY*> members;   // every body of the tree, the root included
    dsARENA* claim = nullptr;            // while claimed
    uint64_t serial = 0;                 // the claimed arena's serial (an inner tree's: its arena's)
    dsARENA_CHUNKS chunks = nullptr;     // once sealed
    // Bodies other than the root whose key list or index lies outside the
    // arena (too large for a chunk).
    dsVECTOR<psSECTION_BODY*> heapBodies;
};

namespace ps_section {

// A new body, reference count 1, root of a new tree (recount pending).
psSECTION_BODY* NewBody();
// The same for a reader's section that an array is to hold: while a tree
// is read into this thread's arena (ClaimArena), the new tree is part of
// what that tree frees whole.
psSECTION_BODY* NewInnerBody();
// A new body, reference count 1, born a member of `parent`'s tree (without
// a parent yet, so it has no name or path while it is filled), for a reader
// that adds it to `parent` as a key once it is filled: no tree of its own is
// made and none is moved. When no key of `parent` is to hold it, the caller
// must call MoveToOwnTree before dropping its reference.
psSECTION_BODY* NewChildBody(psSECTION_BODY* parent);
// Makes `body` the root of a tree of its own with everything below it
// (nothing when it is a root already).
void MoveToOwnTree(psSECTION_BODY* body);
// When `value` holds a section made in `parent`'s tree (NewChildBody) that
// no key holds, it moves to a tree of its own, so that dropping the value
// frees it. Nothing happens for any other value.
void Disown(const dsDATA& value, psSECTION_BODY* parent);
void AddRef(psSECTION_BODY* body);
// Drops one reference; the tree goes when its outside count reaches 0.
void Release(psSECTION_BODY* body);

// Makes `arena` (open on this thread, nothing taken from it yet) build the
// tree whose root is `root`, a new root alone in its tree with no keys or
// links, so that the tree can be freed whole (see the top of this file).
// False, nothing changed, for any other body or arena.
bool ClaimArena(psSECTION_BODY* root, dsARENA& arena);
// The value types HeldWithin tells apart without a call.
struct PLAIN_TYPES {
    const dsDATA_TYPE* intType;
    const dsDATA_TYPE* floatType;
    const dsDATA_TYPE* flagType;
    const dsDATA_TYPE* stringType;
    const dsDATA_TYPE* sectionType;
};
PLAIN_TYPES MakePlainTypes();
inline const PLAIN_TYPES& PlainTypes()
{
    static const PLAIN_TYPES types = MakePlainTypes();
    return types;
}
// HeldWithin for a value of any other type (an array, or a type no tree
// holds).
bool HeldWithinSlow(const dsDATA& value, uint64_t serial);
// True when what `value` holds lies in blocks of the arena of `serial`
// alone, sections being bodies of `tree` (for a null tree: the roots of
// inner trees of that arena, as arrays hold them).
inline bool HeldWithin(const dsDATA& value, const PLAIN_TYPES& plain, const psSECTION_TREE* tree, uint64_t serial)
{
    const dsDATA_TYPE* type = value.GetType();
    if (type == plain.intType || type == plain.floatType || type == plain.flagType || type == nullptr)
        return true;
    if (type == plain.stringType) {
        const dsSTRING* text = std::launder(static_cast<const dsSTRING*>(value.Word()));
        const dsSTRING_BLOCK* block = text->GetBlock();
        return text->IsSharedEmpty() || (dsArenaOwns(block) && dsArenaSerialOf(block) == serial);
    }
    if (type == plain.sectionType) {
        const psSECTION_BODY* body = std::launder(static_cast<const psSECTION*>(value.Word()))->GetBody();
        if (body == nullptr)
            return false;
        if (tree != nullptr)
            return body->tree == tree;
        const psSECTION_TREE* inner = body->tree;
        return (inner->flags & (PS_TREE_INNER | PS_TREE_MIXED)) == PS_TREE_INNER && inner->root == body &&
               inner->serial == serial;
    }
    return HeldWithinSlow(value, serial);
}
// For an array: ArrayHeldWithin (ps_array.h).
// Trees freed whole since the process started (a diagnostic for tests).
int64_t WholeFrees();

// The number of bodies visited by full recounts of tree counts since the
// process started. A diagnostic: tests read it to check that building a tree
// does not recount it over and over.
int64_t RecountWork();

// The section body a value holds; null when it holds none.
psSECTION_BODY* BodyOf(const dsDATA& value);
// The type object of sections without the registration check (for type
// comparisons, which need no registration).
const dsDATA_TYPE* SectionTypeRaw();

// True when `body` is `ancestor` or lies below it.
bool IsWithin(const psSECTION_BODY* body, const psSECTION_BODY* ancestor);
// Makes `parent` (or none) the parent; false, nothing changed, when
// `parent` is `body` or one of its descendants. `heldByParent` is the number
// of key values of `parent` known to hold `body` already (1 when a key is
// being added for it); it lets the tree counts follow the move exactly.
bool SetParent(psSECTION_BODY* body, psSECTION_BODY* parent, int heldByParent = 0);

// The key index of `name` among own keys, -1 when none (the null id is
// never found: anonymous keys have no name). Constant time on average.
int FindKey(const psSECTION_BODY* body, dsSTRID name);

// Asks for the cache line where FindKey(body, name) begins (a body without
// an index: its keys), for a caller that looks several names up soon.
void PrefetchKey(const psSECTION_BODY* body, dsSTRID name);

// The key index as a table of its own, for a reader that checks the names
// of keys it has not handed to their body yet. IndexBitsFor gives the size
// for `count` keys; NewIndex a zeroed table of 1 << bits records (a large
// one a large table of the arena module, a smaller one from this thread's
// arena when one is open), FreeIndexTable frees it; IndexPut
// enters key `at`, which must not be there yet; IndexFind looks a name up
// among `keys`, the keys the table was filled from (-1 when absent).
int IndexBitsFor(int count);
psKEY_RECORD* NewIndex(int bits);
void FreeIndexTable(psKEY_RECORD* index, int bits);
void IndexPut(psKEY_RECORD* index, int bits, dsSTRID name, int at);
// A new table (NewIndex) of 1 << (bits + 1) records holding the records of
// `index` (1 << bits, at most half taken), each where its probe finds it;
// `index` is left as it is, for the caller to free. Reads no key.
psKEY_RECORD* GrowIndexTable(const psKEY_RECORD* index, int bits);
int IndexFind(const psKEY_RECORD* index, int bits, const psSECTION_KEY* keys, dsSTRID name);

// Gives an empty body being read its `count` keys, moved bytewise from
// `keys` (raw memory once it returns): named keys are unique among them, as the
// caller made sure, and `index` (1 << bits records, or null) is an index of
// them that the body takes over. Each section value becomes a child of the
// body, as AddKey makes it. `vouched`: see AddKey; a vouching caller may
// also name the first key that can hold a section (`firstSection`, count
// when none does), so that the keys before it are not looked at.
void AdoptKeys(psSECTION_BODY* body, psSECTION_KEY* keys, int count, psKEY_RECORD* index, int bits,
               bool vouched = false, int firstSection = 0);
// Drops the key index (when the keys were replaced wholesale); the next
// AddKey or RebuildIndex makes a new one.
void FreeIndex(psSECTION_BODY* body);
// Builds the index anew from the keys (or drops it for a small body).
void RebuildIndex(psSECTION_BODY* body);
// Adds a key holding `value` (moved in); -1, value dropped, when a named key
// exists and PS_SET_REPLACE is not given (disowned first: see Disown).
// `vouched`: the caller (a reader building the tree, see ClaimArena) made
// each value that is no section in this thread's arena and vouches that it
// lies in blocks of that arena alone, so that it is not looked at again to
// tell whether the tree can still be freed whole; sections are looked at
// in any case. Any value the caller did not make itself goes unvouched.
int AddKey(psSECTION_BODY* body, dsSTRID name, dsDATA&& value, int setFlags, bool vouched = false);
void RemoveKeyAt(psSECTION_BODY* body, int index);

// Collects the bodies a lookup on the empty path visits under `flags`: the
// body itself, its links' collections (the last linked first) and the
// same-named counterparts reached through the parent's links.
void Collect(psSECTION_BODY* body, int flags, dsVECTOR<psSECTION_BODY*>& out);

}   // namespace ps_section
