// The AI system's navigation tables, which level scripts reshape at run
// time (the navigation-system commands of the AI system, ai_system.h):
//   - the navigation-system table: at most 64 named systems, each naming a
//     navigation-system record of the graph (null while its slot is empty),
//     with its static flag and its domains (each with its penalty level);
//   - the scene waypoint table: waypoints by name, each with its flags
//     (bit 0: disabled), the systems it belongs to and its links (one per
//     direction, each in one system, through an optional smart object);
//   - the blocker list: scene instances that block navigation, with the
//     name of the blocking object part and the kinds of blocking they hold.
// Lookups that find nothing answer -1 (systems) or an index with bit 15 set
// (waypoints).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

class objINSTANCE;
struct navSYSTEM_REC;

inline constexpr int32_t aiMAX_NAV_SYSTEMS = 64;
// A waypoint index with this bit names no waypoint.
inline constexpr uint16_t aiWP_NOT_FOUND = 0x8000;
// Waypoint flags.
inline constexpr uint16_t aiWP_DISABLED = 0x1;
// The penalty levels of a domain.
inline constexpr int32_t aiNAV_PENALTY_MIN = 1;
inline constexpr int32_t aiNAV_PENALTY_MAX = 10;

struct aiNAV_DOMAIN {
    dsSTRING name;
    int32_t penalty = 0;   // 0: not penalised
};

struct aiNAV_ENTRY {
    dsSTRING name;
    navSYSTEM_REC* system = nullptr;   // not owned; null when the slot is empty
    bool isStatic = false;
    dsVECTOR<aiNAV_DOMAIN> domains;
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
    // The entry of the name when it holds a system; null otherwise.
    aiNAV_ENTRY* FindSystem(const char* name);
    int32_t Count() const { return m_entries.Count(); }
    void Clear() { m_entries.Clear(); }

private:
    dsVECTOR<aiNAV_ENTRY> m_entries;
};

// One direction of a link between two waypoints, in one system.
struct aiWP_LINK {
    int16_t system = -1;
    uint16_t target = 0;
    dsSTRING smartObject;
};

struct aiWAYPOINT {
    dsSTRING name;
    uint16_t flags = 0;
    dsVECTOR<int16_t> systems;   // the systems it belongs to
    dsVECTOR<aiWP_LINK> links;
};

class aiWAYPOINT_TABLE {
public:
    // Appends a waypoint of the name in the system (-1: none); its index,
    // or aiWP_NOT_FOUND for an empty or listed name or a full table.
    uint16_t Add(const char* name, int16_t system);
    // The index of the name; aiWP_NOT_FOUND when absent.
    uint16_t Find(const char* name) const;
    aiWAYPOINT* Get(uint16_t index);
    // Adds the link from a to b in the system unless it is there (its smart
    // object then changes); the waypoints join the system.
    void Link(uint16_t a, uint16_t b, int16_t system, const char* smartObject);
    // Removes the link from a to b in the system; whether there was one.
    bool Unlink(uint16_t a, uint16_t b, int16_t system);
    bool IsLinked(uint16_t a, uint16_t b, int16_t system);
    // Drops the waypoint's links in the system, both ways, and its
    // membership.
    void RemoveFromSystem(uint16_t index, int16_t system);
    // Every waypoint leaves the system and loses its links in it.
    void DropSystem(int16_t system);
    int32_t Count() const { return m_waypoints.Count(); }
    void Clear() { m_waypoints.Clear(); }

private:
    dsVECTOR<aiWAYPOINT> m_waypoints;
};

// The blocking kinds an instance holds (the unblock commands remove them
// in pairs: 4 and 8 for placed objects, 6 and 12 for physical ones).
struct aiBLOCKER {
    objINSTANCE* instance = nullptr;   // not owned
    dsSTRING objectName;
    uint32_t kinds = 0;   // a bit per kind number
};

class aiBLOCKERS {
public:
    // The instance blocks navigation (every kind); a second call renews it.
    void Add(objINSTANCE* instance, const char* objectName);
    // Removes the two kinds from the instance's blocking; an entry left
    // with none goes.
    void Remove(objINSTANCE* instance, const char* objectName, int32_t kindA, int32_t kindB);
    // Whether the instance blocks by the kind (any object part).
    bool Blocks(const objINSTANCE* instance, int32_t kind) const;
    int32_t Count() const { return m_blockers.Count(); }
    void Clear() { m_blockers.Clear(); }

private:
    dsVECTOR<aiBLOCKER> m_blockers;
};
