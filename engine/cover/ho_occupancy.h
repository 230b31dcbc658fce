// hoOCCUPANCY_LIST: the program's one registry of the places characters
// hold in cover, which keeps characters sharing an edge apart; and the
// spacing step (hoKeepApart) that pushes a character away from its
// neighbours by at most 3 time steps a call.
//
// An entry is the character's target object (what identifies its own
// entry; may be null), its place, a weak reference to the character and
// the time it came. An entry made for a character goes with it: the
// hideout system's frame drops the entries whose character is gone
// (RemoveGone), as a character that dies in cover never leaves it. Distances
// between places are measured along the connected edges of one geometry
// (linked sides only).
//
// Main thread only; not re-entrant.
#pragma once

#include <cstdint>

#include "engine/cover/ho_edge.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_vector.h"

class entENTITY;
class hoEDGE_HIDEOUT;

struct hoOCCUPANT {
    const void* target = nullptr;
    hoEDGE_REF place;
    dsWEAK_REF<entENTITY> entity;
    float time = 0.0f;
};

class hoOCCUPANCY_LIST {
public:
    static hoOCCUPANCY_LIST& Get();

    // The entity's place: replaces its entry when it has one (a null
    // entity's entry is found by the target), else appended.
    void Add(const void* target, const hoEDGE_REF& place, entENTITY* entity, float time);
    void RemoveEntity(const entENTITY* entity);
    void RemoveTarget(const void* target);
    // Drops the entries made for a character that is gone (an entry made
    // without one stays).
    void RemoveGone();
    void Clear() { m_entries.Clear(); }
    int32_t Count() const { return m_entries.Count(); }
    const hoOCCUPANT& operator[](int32_t i) const { return m_entries[i]; }

    // The distances from the place to the nearest other occupant on the
    // left (towards distance 0) and on the right along the linked edges of
    // the same geometry, looked for within width; hoNO_DISTANCE (2,000,000)
    // when none. Entries of skipTarget are not counted.
    void NearestOccupants(const hoEDGE_REF& place, float width, const void* skipTarget, float& left,
                          float& right) const;

private:
    dsVECTOR<hoOCCUPANT> m_entries;
};

// The spacing step of a character of the target at the hideout: the
// overlaps with the nearest occupants within width + 0.1 (the middle of
// both, else away from the one; a random move within 0.1 when nearly on
// top of one), clamped to 3 x step and taken with the hideout's Step.
// blocked gets (left, right) occupants within the limit. False when the
// move is below 1e-6 (nothing moves).
bool hoKeepApart(hoEDGE_HIDEOUT& hideout, const void* target, float width, float step, bool blocked[2]);
