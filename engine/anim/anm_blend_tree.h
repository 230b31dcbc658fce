// The blend tree holder of an animation layer (animBLEND_TREE): the root
// of the layer's blend nodes (anm_blend_node.h, anm_blend_mix.h), the
// layer's pending request (animLAYER_REQUEST: which sequence to play next
// and how), the multi-mixes the layer can play by key
// (animMULTI_MIX_LIST), and the rules that turn a request into a
// transition.
//
// Each frame Update advances the root, resolves the request against the
// owner's transition table into a transition record (blend-time rules,
// proportional start times, interruption of waits), decides whether the
// record needs a transition (Request) and starts it (StartTransition:
// a new leaf under a fade node, or in place of the root at the depth
// limit), collapses a finished fade and updates the root. Commands write
// the request; ApplyRequest carries it out at once, without advancing, so
// what a layer plays answers for the command that asked for it.
//
// Resolution of a request into a record, given the root's current play
// state (none: an empty one):
//  1. the record takes the target and the multi-mix key, start time -1;
//  2. the owner's transition from the current sequence to the target
//     fills time, mode and blend, and may pick another target;
//  3. a stop request (mode NOT_EXIST) whose record ends at the current
//     sequence or at none becomes the request itself;
//  4. the target's length L (1 s unless the owner knows it); a different
//     target of another class than the current sequence's, or a
//     placeholder, gives way to the request's target;
//  5. with the request's target the record takes its start kind, list,
//     list mode and rate, and the request's one-shot fields are consumed
//     (start time -1, list emptied, start kinds 4 and 5 become 1);
//  6. STOP becomes WAIT with start kind 1; a request in INTERRUPT or WAIT
//     imposes its mode;
//  7. a wait with an interrupt list (or a list of the sequences playing)
//     that does not match is forced: INTERRUPT, LAST_BEGINNING;
//  8. blend time v: under 1e-6 0.05 with minimum step 0.16, under 0.01 0.05
//     with step 0.008, else v raised to 0.1 (target play time Lr above
//     0.4 s) or 0.15 and cut to Lr / 2 (minimum step 0.01);
//  9. PROPORTIONAL and INV_PROPORTIONAL start the target at the current
//     sequence's played fraction (or its rest) of L.
//
// Threads: the main thread (node references count in one table); the
// layers evaluate the root from job threads only through raw pointers.
#pragma once

#include <cstdint>

#include "engine/anim/anim_transition.h"
#include "engine/anim/anm_blend_mix.h"
#include "engine/anim/anm_blend_node.h"
#include "engine/ds/ds_vector.h"

struct animFULL_REQUEST;

// The multi-mixes of a tree, by key (searched linearly).
class animMULTI_MIX_LIST {
public:
    struct ENTRY {
        int32_t key = -1;
        int32_t mainIndex = -1;
        animHANDLE mainSequence{-1, -1};   // the main entry's sequence
        animNODE_REF node;                 // an animMULTI_MIX_NODE
        dsVECTOR<animHANDLE> sequences;    // the entries' sequences in order
    };

    // A multi-mix of the entries for owner under the next key (the first
    // is 1) and answers the key; -1, nothing added, without entries or when
    // memory runs out.
    int32_t Add(animTREE_OWNER* owner, const animMULTI_MIX_ENTRY* entries, int32_t count, int32_t mainIndex);
    // The entry of the key; null when none.
    ENTRY* Find(int32_t key);
    const ENTRY* Find(int32_t key) const;
    // The key of the first multi-mix of exactly these sequences in this
    // order with this main index; -1 when none.
    int32_t FindMix(const animMULTI_MIX_ENTRY* entries, int32_t count, int32_t mainIndex) const;
    // The key of the entry at a position (0 the oldest); -1 outside.
    int32_t KeyAt(int32_t position) const
    {
        return position >= 0 && position < m_entries.Count() ? m_entries[position].key : -1;
    }
    // The key's multi-mix takes the weights (animMULTI_MIX_NODE::SetWeights);
    // false, nothing changed, for a key without an entry.
    bool SetWeights(int32_t key, const float* weights, int32_t count);
    // Removes the key's entry (its reference released) / every entry from
    // position on.
    void Remove(int32_t key);
    void RemoveFrom(int32_t position);
    int32_t Count() const { return m_entries.Count(); }

private:
    dsVECTOR<ENTRY> m_entries;
    int32_t m_lastKey = 0;
};

// A layer's request and the handlers of its commands; each writes the
// fields it names and leaves the others.
class animLAYER_REQUEST {
public:
    // Target, start kind, start time, mode DEFAULT.
    void Play(const animHANDLE& id, int32_t startKind, float startTime);
    // Target and start kind, start time 0, mode WAIT, no multi-mix, rate
    // 1; clearList also empties the interrupt list and the list-mode byte.
    void PlayWaiting(const animHANDLE& id, int32_t startKind = animSTART_CYCLIC, bool clearList = false);
    // Plays the list's multi-mix of the key, resumed: target its main
    // sequence (written to mainOut), the key, start kind 2 at 0, rate 1,
    // mode kept; clearList as above. False, nothing changed, for a key
    // without an entry.
    bool PlayMultiMix(animMULTI_MIX_LIST& list, int32_t key, bool clearList, animHANDLE* mainOut = nullptr);
    // Mode, target, start kind and time, rate, list and list mode; no
    // multi-mix.
    void Full(const animFULL_REQUEST& full);
    // Target none, mode NOT_EXIST.
    void Stop();
    // The request into out (everything but the record's own extras); then
    // the request's start kind 4 becomes 1, its start time -1, and, unless
    // its mode is NOT_EXIST, a mode DEFAULT in out becomes INTERRUPT.
    void CopyOut(animTRANSITION& out);
    // Whether the request asks for a sequence.
    bool IsPending() const { return record.sequence.index != -1; }

    animTRANSITION record;   // requested blend time, mode, target, start, rate, list
    bool fresh = false;      // a handler wrote it since the tree last took it
};

class animBLEND_TREE {
public:
    explicit animBLEND_TREE(animTREE_OWNER* owner = nullptr) : m_owner(owner) {}
    animBLEND_TREE(const animBLEND_TREE&) = delete;
    animBLEND_TREE& operator=(const animBLEND_TREE&) = delete;

    void SetOwner(animTREE_OWNER* owner) { m_owner = owner; }
    animTREE_OWNER* GetOwner() const { return m_owner; }

    // One frame: the root advances by dt (|dt| above 1e-6), the request is
    // resolved (or, with copyRequests, copied out) into a record whose
    // initial advance is dt, Request runs on it; a root finished for
    // weight 1 gives way to its replacement, the root updates, an already
    // playing target takes the record (ApplyTransition), and bit 0 of
    // flags is set when the target started or moved.
    void Update(float dt, uint32_t& flags);
    // What Update does with the request, at once and without advancing
    // (the request is no longer fresh); true when the root changed.
    bool ApplyRequest();
    // The request resolved into record (see the header comment), given the
    // root's current state and, when given, the sequences playing;
    // consumes the request's one-shot fields.
    void Resolve(const animSEQ_CURSOR* current, const dsVECTOR<animHANDLE>* playing, animTRANSITION& record);
    // Starts the record's transition when it needs one: never in NOT_EXIST
    // or without a target; an already playing target restarts only for
    // start kind 5 at another time, or in INTERRUPT with a start time;
    // WAIT holds until the current sequence ended or stopped (unless the
    // interruption was forced). True when the target already plays.
    bool Request(const animTRANSITION& record);
    // A new leaf (MakeLeaf) linked in: as the root without one; under
    // INTERRUPT the root is told first; at the depth limit a leaf root is
    // replaced outright, a collapsible one collapses; then blend NONE
    // replaces the root, the others pause it and fade from it to the new
    // leaf; another blend value drops the leaf.
    void StartTransition(const animTRANSITION& record);
    // The node of the record: an interrupt list's pair (two or more ids;
    // one id plays a fresh leaf), the keyed multi-mix reset when its main
    // sequence is the target, else a fresh leaf.
    animNODE_REF MakeLeaf(const animTRANSITION& record);
    // A leaf root retargets; any other root (or none) becomes a fresh leaf.
    void RetargetOrReplace(const animTRANSITION& record);
    // A linear ten-second fade from a leaf of first to a leaf of second.
    void TestFade(const animHANDLE& first, const animHANDLE& second);

    const animBLEND_NODE* GetRoot() const { return root.Get(); }

    animNODE_REF root;
    int32_t maxDepth = 0;   // "MaxTreeDepth"
    animMULTI_MIX_LIST multiMixes;
    animLAYER_REQUEST request;
    bool copyRequests = false;   // the layer kind without transitions

private:
    // Resolution (or copy-out) and Request; the record's answer.
    bool Decide(animTRANSITION& record);
    void ReplaceRoot();
    void ResolveLength(const animHANDLE& id, float& length, bool& isFake) const;

    animTREE_OWNER* m_owner;
};

// How many fade nodes the trees' transitions have built in this process
// (StartTransition with a fading blend; TestFade's is not counted), any
// thread.
uint32_t animFadeNodesBuilt();
// Writes that count as a diagnostic line ("anim: N fade nodes built").
void animReportFadeNodes();
