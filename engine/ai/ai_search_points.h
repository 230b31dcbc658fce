// The AI system's search points: how units searching for a lost enemy
// share the points they search.
//
// A searching unit that may take one more point asks Receive: a point
// handed to it is taken; otherwise it waits, listed with the place it
// searches around. A unit with points to spare sees a slot (HasSlot) while
// another unit waits around the same place (its own first point within
// aiSEARCH_SHARE_RADIUS) and hands one over (Supply) to the first such
// unit. Entries of units that are gone are skipped and dropped; Forget
// drops a unit that stops searching.
//
// Main thread only.
#pragma once

#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_vector.h"

class aiUNIT;

// How near two searches' first points lie for them to share points.
inline constexpr float aiSEARCH_SHARE_RADIUS = 10.0f;

class aiSEARCH_POINTS {
public:
    // A point handed to the unit into `out` (true); else the unit waits
    // around origin.
    bool Receive(aiUNIT& unit, const m3dV& origin, m3dV& out);
    // Another unit waits around origin.
    bool HasSlot(const aiUNIT& unit, const m3dV& origin) const;
    // The point goes to the first unit other than the giver that waits
    // around origin; false when none does.
    bool Supply(const aiUNIT& giver, const m3dV& origin, const m3dV& point);
    void Forget(const aiUNIT& unit);
    void Clear();
    int32_t WaitingCount() const { return m_waiting.Count(); }

private:
    struct ENTRY {
        dsWEAK_REF<aiUNIT> unit;
        m3dV point;   // waiting: the origin; handed: the point
    };
    int32_t FindWaiting(const aiUNIT* except, const m3dV& origin) const;

    dsVECTOR<ENTRY> m_waiting;
    dsVECTOR<ENTRY> m_handed;
};
