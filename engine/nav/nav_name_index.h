// The waypoint name index of the navigation manager: names to waypoint ids
// in an open-addressed table (linear probing, a power-of-two slot count kept
// at most half full, removal by shifting the following run back, so there
// are no tombstones). Each slot keeps the name's 32-bit hash, its place in
// the index's own text pool and the id: the texts lie together, not
// wherever their strings were made, so a lookup touches little memory. A
// lookup hashes the caller's text as it is (no string is made) and compares
// texts only where the hashes agree. Names compare byte-wise (case
// matters). The pool is packed again once removed names fill half of it.
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

class navNAME_INDEX {
public:
    // The id of the name, or null.
    const int16_t* Find(const char* text, int32_t length) const;
    const int16_t* Find(const dsSTRING& name) const { return Find(name.CStr(), name.Length()); }
    // Adds the name, or gives a name already there the new id.
    void Set(const dsSTRING& name, int16_t id);
    // Removes the name (nothing when it is not there).
    void Remove(const dsSTRING& name);
    // Every name gone; the slots are kept.
    void Clear();
    int32_t Count() const { return m_count; }

    static uint32_t Hash(const char* text, int32_t length);

private:
    struct SLOT {
        uint32_t hash = 0;
        int32_t offset = 0;   // of the text in the pool
        int32_t length = 0;
        int16_t id = -1;   // -1: the slot is free
    };
    int32_t SlotOf(const char* text, int32_t length, uint32_t hash) const;
    void Grow();
    void Pack();

    dsVECTOR<SLOT> m_slots;
    dsVECTOR<char> m_text;
    int32_t m_removedText = 0;   // bytes of the pool no slot names
    int32_t m_count = 0;
};
