// The hideout system's entry search: the cover search the player's cover
// controls ask through hoHIDEOUT_SYS (ho_user.h). It turns an entry query
// into a search record of the hideout system (hideout_sys::EntryQuery),
// lets the system find and place a hideout on the best edge
// (hideout_sys::FindByQuery) and hands the place out as a candidate that
// carries what the cover user takes over: the edge frame (origin at the
// edge's start, distance 0), its length and usable range, the entry
// distance, the high-cover flag (the edge not low), the edge flags, the
// object's name ("parent/object" or "object"), the record's "protection",
// the entity whose cover it is (none for the level's static cover), the
// collision object, the place on the edge itself and how far in front of
// the edge a body stands (the searching body's radius at that cover; the
// default radius for the neighbour searches).
//
// The neighbour searches start from the cover user's place: along the
// wall the chain walk (hoEDGE_HIDEOUT::PlaceAlong), a neighbour in a
// direction the edge linked on that side (mode 6), round an outer corner
// the first neighbour of the side that turns one (7 left, 8 right).
//
// The game installs the search of its one hideout system
// (hideout_sys::InstallEntrySearch); nothing is found without it.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/cover/ho_edge.h"
#include "engine/cover/ho_edge_hideout.h"
#include "engine/cover/ho_user.h"

class hideout_sys;

// A candidate on a real edge. Its free-space test probes the space a body
// takes in front of the entry point: at height (along the frame's y) and
// depth (along z) a segment across side to each side along x, and one
// from the entry point's height straight out to that depth; any hit of
// another object than the cover's own means no room.
class hoEDGE_CANDIDATE : public hoCANDIDATE {
public:
    bool FreeSpaceTest(float side, float height, float depth) const override;
};

// Fills the candidate from the place on an edge (its edge must be set);
// high: the hideout's high-cover flag, which also picks the default body
// radius it stands at (hoCORNER_RADIUS, else hoCORNER_RADIUS_LOW).
void hoFillCandidate(hoCANDIDATE& candidate, const hoEDGE_REF& place, bool high);

class hoSYS_ENTRY_SEARCH : public hoSEARCH {
public:
    explicit hoSYS_ENTRY_SEARCH(hideout_sys* system) : m_system(system) {}

    // The hideout the system finds for the query, as a candidate; null
    // when none (or the system has no geometry database).
    hoCANDIDATE* Search(const hoENTRY_QUERY& query) override;
    // Mode 6: the neighbour of the user's edge on the side the direction
    // points to along its x axis, when the edge continues into it there;
    // 7 (left: the start side) and 8 (right: the end side): the first
    // neighbour of that side when it turns an outer corner. The new edge
    // must be valid and its record enabled; entered at the shared end.
    hoCANDIDATE* FindAdjacent(const hoENTRY_QUERY* query, const hoUSER& from, const m3dV& direction,
                              int32_t mode) override;
    // The place the signed distance along the chain from the user's
    // (hoEDGE_HIDEOUT::MoveAlong); none when it moves less than 0.01.
    hoCANDIDATE* FindAlongWall(const hoUSER& from, float distance) override;

    hideout_sys* System() const { return m_system; }

private:
    hideout_sys* m_system;
};
