/*
 * Forwards level-time reads to one replaceable function pointer, answering 0 while it is null.
 */
#include "engine/appstate/lvl_timer.h"

namespace {
lvlTIMER::SOURCE gSource = nullptr;
}   // namespace

float lvlTIMER::GetTime() { return gSource ? gSource() : 0.0f; }

void lvlTIMER::SetSource(SOURCE source) { gSource = source; }
