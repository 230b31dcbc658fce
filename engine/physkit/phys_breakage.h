// Breaking breakable pieces: the explosion filter over the pieces of a
// break, break requests queued for the start of the next step, and the
// check after each substep that breaks a piece whose contacts were harder
// than its strength. The break itself is physDESTRUCTIBLE::Break.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

class physSYSTEM_HK;

// What the explosion filter knows of a piece leaving a break.
struct physBROKEN_PIECE {
    bool fixed = false;
    bool hasGraphics = false;
    bool hasChildren = false;
    // The piece flags of its graphics (physPIECE_FILTER_*).
    uint8_t flags = 0;
};

// The explosion filter over the pieces leaving a break, in order: every
// piece that is not fixed adds 1 to brokenOff; one that is not fixed and
// whose graphics are marked "physics_filter_explosion" is dropped; when
// brokenOff then exceeds minParts, a piece without graphics, fixed, with
// children or marked "physics_filter_never_skip" is kept, any other only
// when random() (uniform in [0, 1)) is at most fraction. The indices of
// the pieces kept, in order.
std::vector<int32_t> physFilterBrokenPieces(const std::vector<physBROKEN_PIECE>& pieces, int32_t& brokenOff,
                                            int32_t minParts, float fraction, const std::function<float()>& random);

// After a substep: a piece breaks at the contact point where the speed
// change its contacts gave it (impulse over mass) exceeded the strength of
// its breaking tree piece times the breakable's destrStrengthMult; not for
// a piece whose impulse limit is off.
void physBreakOnContacts(physSYSTEM_HK& system);

// After a step: every breakable's pieces move their parts
// (physDESTRUCTIBLE::UpdateGraphics).
void physUpdateBreakableGraphics(physSYSTEM_HK& system);
