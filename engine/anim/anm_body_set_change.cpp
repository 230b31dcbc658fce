#include "engine/anim/anm_body_set_change.h"

#include <atomic>

namespace {

std::atomic<uint16_t> gChangeKindCounter{0};

}   // namespace

uint16_t objNextBodySetChangeKind() { return uint16_t(gChangeKindCounter.fetch_add(1) + 1); }
