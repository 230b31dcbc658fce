// The route cache: precomputed route tables of state-machine descriptions.
//
// Levels may carry the route tables of their state machines ready made: the
// level loader finds one block per machine (a package record whose name
// starts with "fsm_") and hands it to ReadBlock. While either of the
// application's route-cache switches is set (engine/appstate/ap_app_state.h),
// a description being read asks Apply for its tables before it computes
// them.
//
// Block (32-bit integers in the stream's byte order, swapped like every
// 4-byte element; items are bytes, never swapped):
//   "!FSM" (the integer 0x4D534621), version 1, entry count N,
//   N entries: name (int32 length L, L bytes, the text ends at the first
//   zero byte within them), item count n, n items of 3 bytes.
// Every count and length is checked against the bytes left in the stream:
// a block that claims more than is there stores nothing.
//
// Main thread.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/ds/ds_strid.h"

class dsBYTE_STREAM;
struct fsmSTATE_ENTRY;

// One 3-byte item of a cached table (the description's fsmROUTE as bytes).
struct fsmTRANS_ITEM {
    uint8_t bytes[3] = {0, 255, 255};
};

struct fsmTRANS_ENTRY {
    dsSTRID stateName;
    std::vector<fsmTRANS_ITEM> items;
};

class fsmTRANS_CACHE {
public:
    static constexpr uint32_t MAGIC = 0x4D534621;   // "!FSM"
    static constexpr int32_t VERSION = 1;

    // Reads one block for the machine `name`; true when it was stored (a
    // second block of the same name replaces the first). A wrong magic or
    // version, no entries, or counts beyond the bytes left store nothing.
    bool ReadBlock(dsSTRID name, dsBYTE_STREAM& stream);
    // Fills each state's name and route table from the entries cached under
    // `name`, by position. False (nothing changed) when nothing is cached or
    // when the cached list's length differs from `count`.
    bool Apply(dsSTRID name, fsmSTATE_ENTRY* states, int count) const;
    // The entries cached under `name`; null when none.
    const std::vector<fsmTRANS_ENTRY>* Find(dsSTRID name) const;
    // Frees every list.
    void Clear() { m_lists.clear(); }
    int Count() const { return int(m_lists.size()); }

private:
    struct ID_HASH {
        size_t operator()(dsSTRID id) const { return std::hash<const void*>()(id.GetStr()); }
    };
    std::unordered_map<dsSTRID, std::vector<fsmTRANS_ENTRY>, ID_HASH> m_lists;
};

// The global cache, created empty on first use and destroyed at exit.
fsmTRANS_CACHE& fsmTransCache();

// Appends the block of `count` states' names and route tables (the layout
// ReadBlock reads, little-endian) to `out`: what a level's package carries
// for a description. A state's routes are written in its table's order.
void fsmAppendRouteBlock(const fsmSTATE_ENTRY* states, int count, std::vector<uint8_t>& out);
