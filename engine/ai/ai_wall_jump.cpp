/*
 * Keeps one installed callback and forwards wall entries to it; without one, refuses.
 */
#include "engine/ai/ai_wall_jump.h"

namespace {
aiWALL_ENTER_SENDER gWallEnterSender = nullptr;
}   // namespace

void aiSetWallEnterSender(aiWALL_ENTER_SENDER sender) { gWallEnterSender = sender; }

bool aiWallEnter(entENTITY& unit) { return gWallEnterSender && gWallEnterSender(unit); }
