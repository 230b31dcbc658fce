// Controller contexts: the blackboard a controller reads while it runs.
//
// A ctrlCONTEXT holds one value slot per registered context key
// (fsm/fsm_names.h), reached by the key's index, and three flag sets. Its
// holder publishes values into it ("ctrl", "camera", "post_triggers" ...);
// a context chained to a parent sees the parent's values wherever it has
// none of its own. Two tables per context: the own values, which SetValue
// writes, and the effective values, which Lookup reads. A plain context
// keeps the effective table equal to its own values and asks its parent
// for a slot it has not set; a flattened context copies what it inherits
// into its effective table when it is refreshed, so a lookup never leaves
// it (and misses what the parent publishes after the refresh).
//
// The tables are sized to the key count when the context is constructed. A
// key registered later has no slot here: Lookup gives null for it and
// SetValue refuses it; no table is read past its end anywhere along the
// chain.
//
// A value may be given to the context to own (SetOwnedValue): its release
// function frees it when the slot is set again or cleared, and when the
// context is destroyed.
//
// The current pass is a byte the holder owns; the context keeps a pointer
// to it, and a child context shares its parent's byte.
//
// A context may also name the smart-object action its holder waits to be
// authorised for (the awaited action: the group and name of the entry);
// FindAwaitedAction looks for one up the chain.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_flags.h"
#include "engine/ds/ds_strid.h"

struct ctrlCONTEXT_KEY;

// The smart-object action a context's holder waits for: the entry's group
// (null for a single object's) and name.
struct ctrlAWAITED_ACTION {
    dsSTRID group;
    dsSTRID name;
};

// Frees a value a context owns.
using ctrlRELEASE_FUNC = void (*)(void* value);

class ctrlCONTEXT {
public:
    ctrlCONTEXT();
    ~ctrlCONTEXT();
    ctrlCONTEXT(const ctrlCONTEXT&) = delete;
    ctrlCONTEXT& operator=(const ctrlCONTEXT&) = delete;

    // Stores `value` in the key's own and effective slots (an owned value
    // there is released first). False (nothing changes) for a null value or
    // a key this context has no slot for.
    bool SetValue(const ctrlCONTEXT_KEY& key, void* value);
    // As SetValue, and the context owns the value: `release` frees it.
    bool SetOwnedValue(const ctrlCONTEXT_KEY& key, void* value, ctrlRELEASE_FUNC release);
    // Clears both slots of the key, releasing an owned value.
    void ClearValue(const ctrlCONTEXT_KEY& key);
    // The effective value of the slot; when null and the context is not
    // flattened, the parent's Lookup, up the chain. Null for an index that
    // has no slot.
    void* Lookup(int keyIndex) const;
    void* Lookup(const ctrlCONTEXT_KEY& key) const;
    // The own value of the slot (what SetValue stored here); null when none.
    void* GetOwnValue(int keyIndex) const;

    // Refreshes the parent first when recursive; then every effective slot
    // becomes the own value, or, when that is null, the parent's Lookup.
    void Refresh(bool recursive);
    bool IsFlattened() const { return m_flattened; }
    // Setting it to true refreshes recursively; an equal value changes nothing.
    void SetFlattened(bool flattened);

    // Chains the context to `parent` and shares the parent's pass byte (a
    // null parent keeps the byte); a flattened context rebuilds its view
    // (as DetachParent does). A parent whose chain leads back to this
    // context is refused: nothing changes.
    void SetParent(ctrlCONTEXT* parent);
    // Unchains the context. When it shared its parent's pass byte, the pass
    // it had is copied into one byte that every detached context shares.
    void DetachParent();
    ctrlCONTEXT* GetParent() const { return m_parent; }
    // The topmost context of the chain.
    ctrlCONTEXT* GetRoot();

    // The current pass bits (0 while no pass byte is set).
    uint8_t GetPass() const { return m_pass ? *m_pass : 0; }
    uint8_t* GetPassPtr() const { return m_pass; }
    void SetPassPtr(uint8_t* pass) { m_pass = pass; }

    // The effective flags become the parent's effective flags (when there is
    // a parent); then the pending and persistent flags are added and the
    // pending flags cleared.
    void MergeFlags();
    STRID_FLAGS& GetEffectiveFlags() { return m_effectiveFlags; }
    const STRID_FLAGS& GetEffectiveFlags() const { return m_effectiveFlags; }
    STRID_FLAGS& GetPendingFlags() { return m_pendingFlags; }
    STRID_FLAGS& GetPersistentFlags() { return m_persistentFlags; }
    const STRID_FLAGS& GetPersistentFlags() const { return m_persistentFlags; }

    // The awaited action of this context (a null name clears it).
    void SetAwaitedAction(dsSTRID group, dsSTRID name) { m_awaited = ctrlAWAITED_ACTION{group, name}; }
    void ClearAwaitedAction() { m_awaited = ctrlAWAITED_ACTION{}; }
    // The first awaited action of this context and its parents; null when
    // none of them waits.
    const ctrlAWAITED_ACTION* FindAwaitedAction() const;

    // Number of key slots (the key count when the context was made).
    int GetSlotCount() const { return m_slotCount; }

private:
    // Frees the owned value of the slot, if any.
    void ReleaseOwn(int index);

    uint8_t* m_pass = nullptr;
    STRID_FLAGS m_effectiveFlags;
    STRID_FLAGS m_pendingFlags;
    STRID_FLAGS m_persistentFlags;
    void** m_effective = nullptr;
    void** m_own = nullptr;
    // Release functions of the own slots; made with the first owned value.
    ctrlRELEASE_FUNC* m_release = nullptr;
    int m_slotCount = 0;
    ctrlCONTEXT* m_parent = nullptr;
    ctrlAWAITED_ACTION m_awaited;
    bool m_flattened = false;
};
