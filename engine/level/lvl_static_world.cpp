#include "engine/level/lvl_static_world.h"

namespace {
lvlSTATIC_WORLD* gStaticWorld = nullptr;
uint32_t gStateWord = 0;
}   // namespace

lvlSTATIC_WORLD* lvlGetStaticWorld() { return gStaticWorld; }

void lvlSetStaticWorld(lvlSTATIC_WORLD* world) { gStaticWorld = world; }

uint32_t lvlGetStateWord() { return gStateWord; }

void lvlSetStateBits(uint32_t bits) { gStateWord |= bits; }

void lvlClearStateBits(uint32_t bits) { gStateWord &= ~bits; }
