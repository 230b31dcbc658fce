// The waypoint name index of the navigation manager: names to waypoint ids
// in an open-addressed table (linear probing, a power-of-two slot count kept
// at most half full, removal by shifting the following run back, so there
// are no tombstones). Each slot keeps the name, its 32-bit hash and the id;
// a lookup hashes the caller's text as it is (no string is made) and
// compares texts only where the hashes agree. Names compare byte-wise (case
// matters). Main thread only.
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
        dsSTRING name;
        uint32_t hash = 0;
        int16_t id = -1;   // -1: the slot is free
    };
    int32_t SlotOf(const char* text, int32_t length, uint32_t hash) const;
    void Grow();

    dsVECTOR<SLOT> m_slots;
    int32_t m_count = 0;
};
