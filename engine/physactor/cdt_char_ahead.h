// The way-ahead questions of a character's owner: whether the character
// can move along a direction (cdtCHAR::CanMove, cdtCHAR::DirectionAllowed)
// and the free-ahead memory that keeps a free answer for a moment.
//
// CanMove sweeps the body sphere along the move with the part's own
// movement filter and counts the characters in the way (pushing,
// cdt_char_push.h). It answers false with geometry and a character both in
// the way, or more than one character; a single contact straight ahead
// (within the part's side angle, 20 degrees, sideways and 20 degrees up or
// down) blocks, a glancing contact with geometry (more than 30 degrees off
// the move) does not; and the steep-floor and wall directions of the last
// move forbid moves into them (DirectionAllowed).
//
// CanMove's sweep goes through the query context the owner hands it (a
// cdtQUERY_HOLDER): the holder's sphere-query record keeps the answer, and
// a probe from within 0.2 of the last one takes it while the collision
// world refreshes it (engine/colactor/cdt_sphere_query.h). Without a
// context the sweep runs at once.
//
// The free-ahead memory probes only while its context holds its record;
// it answers true for the part's hold time (0.2 s of
// game time) after its last free probe, so an owner does not stop at a
// single blocked probe. A probe of a distance beyond the probe minimum (0.3)
// that is blocked farther than the probe minimum counts as free and marks
// the answer as beyond range.
//
// Main thread only.
#pragma once

#include <memory>

#include "engine/colactor/cdt_sphere_query.h"
#include "engine/m3d/m3d_vector.h"

class cdtCHAR;

// How far a question may move from the one a holder's record answered and
// still take its answer.
inline constexpr float cdtQUERY_HOLDER_LIMIT = 0.2f;

// A query context: holds one sphere-query record, made with the holder
// (distance limit cdtQUERY_HOLDER_LIMIT) and deleted with it or by
// ReleaseRecord.
class cdtQUERY_HOLDER {
public:
    cdtQUERY_HOLDER();
    cdtQUERY_HOLDER(const cdtQUERY_HOLDER&) = delete;
    cdtQUERY_HOLDER& operator=(const cdtQUERY_HOLDER&) = delete;

    // Null once released.
    cdtSPHERE_QUERY_REC* GetRecord() const { return m_record.get(); }
    void ReleaseRecord() { m_record.reset(); }

private:
    std::unique_ptr<cdtSPHERE_QUERY_REC> m_record;
};

struct cdtAHEAD_MEMORY {
    float lastFreeTime = 0.0f;            // game seconds
    cdtQUERY_HOLDER* context = nullptr;   // the probe runs only while it holds its record
    bool free = true;
    bool beyondRange = false;
};

// Probes `distance` (at least the probe minimum) along `direction` with
// the part's CanMove through the memory's context and answers as the file
// comment says; a zero direction answers false. Without a record in the
// context no probe runs: the last probe's answer stands.
bool cdtIsAheadFree(cdtCHAR& part, cdtAHEAD_MEMORY& memory, const m3dV& direction, const m3dV& up, float distance);
