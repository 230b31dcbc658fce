// The AI system's table of named navigation systems (at most 64): each
// entry names a navigation-system record of the graph (null while its slot
// is empty) and carries the system's static flag. Units and level scripts
// name the systems; the table turns a name into its index.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

struct navSYSTEM_REC;

inline constexpr int32_t aiMAX_NAV_SYSTEMS = 64;

struct aiNAV_ENTRY {
    dsSTRING name;
    navSYSTEM_REC* system = nullptr;   // not owned; null when the slot is empty
    bool isStatic = false;
};

class aiNAV_TABLE {
public:
    // Appends a named entry; its index, or -1 when the table is full, the
    // name is empty or already listed.
    int32_t Add(const char* name, navSYSTEM_REC* system);
    // The index of the name (exact match); -1 when absent.
    int32_t Find(const char* name) const;
    // The entry of a valid index (0..63 and below the count); null otherwise.
    aiNAV_ENTRY* Get(int32_t index);
    const aiNAV_ENTRY* Get(int32_t index) const;
    int32_t Count() const { return m_entries.Count(); }
    void Clear() { m_entries.Clear(); }

private:
    dsVECTOR<aiNAV_ENTRY> m_entries;
};
