// The network records of the weightless body states: the grappler request
// of "wln" (bfsmWLN_SYNC), the side of "wln_ho" (bfsmWLN_HO_SYNC) and the
// jump of "wln_jump" (bfsmWLN_JUMP_SYNC).
//
// Hideout points travel in the hideout system's network form of a cover
// place (hideout_sys::WritePlace); a reader turns each into a new target of
// that system (MakeTarget). A place that does not resolve on the reader
// (its edge gone, no place) is dropped and the rest kept; a truncated
// record is refused (Read false). A target count travels as 32 bits: a
// count above bfsmWLN_MOST_TARGETS, or more than the bits left could hold
// (each place takes at least 3), refuses the record before anything is
// made.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/cover/ho_hideout_sys.h"
#include "engine/ds/ds_shared_ptr.h"
#include "engine/ds/ds_vector.h"
#include "engine/fsm/fsm_sync.h"

namespace ds {
class BIT_STREAM;
}

using bfsmHO_TARGETS = dsVECTOR<dsSHARED_PTR<hoMOVER>>;

inline constexpr uint32_t bfsmWLN_MOST_TARGETS = 64;

// One point in the network form (none for null).
void bfsmWriteHoPoint(ds::BIT_STREAM& stream, hideout_sys& system, const hoMOVER* point);
// One point into out (null when it does not resolve); false when the
// record is truncated.
bool bfsmReadHoPoint(ds::BIT_STREAM& stream, hideout_sys& system, dsSHARED_PTR<hoMOVER>& out);
// A 32-bit count and that many points; the count refused as the top says.
void bfsmWriteHoPoints(ds::BIT_STREAM& stream, hideout_sys& system, const bfsmHO_TARGETS& points);
bool bfsmReadHoPoints(ds::BIT_STREAM& stream, hideout_sys& system, bfsmHO_TARGETS& out);

// The grappler request: its targets, then the bits isAppend and
// isGrappler (the body's grappler flag when sent).
class bfsmWLN_SYNC : public fsmSYNC_RECORD {
public:
    explicit bfsmWLN_SYNC(hideout_sys& system) : m_system(system) {}
    void Write(ds::BIT_STREAM& stream) const override;
    bool Read(ds::BIT_STREAM& stream, fsmSTATE& owner) override;

    bfsmHO_TARGETS targets;
    bool isAppend = false;
    bool isGrappler = false;

private:
    hideout_sys& m_system;
};

// The side of "wln_ho": 0 still, 1 left, 2 right, in 2 bits; a value
// above 2 refuses the record.
class bfsmWLN_HO_SYNC : public fsmSYNC_RECORD {
public:
    void Write(ds::BIT_STREAM& stream) const override;
    bool Read(ds::BIT_STREAM& stream, fsmSTATE& owner) override;

    uint32_t side = 0;
};

// A jump: the point it starts from, its targets, then the bits
// isFromBody, isAttack, isStartEntry, isAppend and isGrappler. A source
// that does not resolve reads as none.
class bfsmWLN_JUMP_SYNC : public fsmSYNC_RECORD {
public:
    explicit bfsmWLN_JUMP_SYNC(hideout_sys& system) : m_system(system) {}
    void Write(ds::BIT_STREAM& stream) const override;
    bool Read(ds::BIT_STREAM& stream, fsmSTATE& owner) override;

    dsSHARED_PTR<hoMOVER> source;
    bfsmHO_TARGETS targets;
    bool isFromBody = false;
    bool isAttack = false;
    bool isStartEntry = false;
    bool isAppend = false;
    bool isGrappler = false;

private:
    hideout_sys& m_system;
};
