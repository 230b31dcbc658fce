#include "engine/anim/anm_body_set_change.h"

#include <atomic>

namespace {

// The last id given; the first class to ask gets 0.
std::atomic<uint16_t> gChangeKindCounter{0xFFFF};

}   // namespace

uint16_t objNextBodySetChangeKind() { return uint16_t(gChangeKindCounter.fetch_add(1) + 1); }
