#include "engine/level/lvl_static_world.h"

namespace {
lvlSTATIC_WORLD* gStaticWorld = nullptr;
}   // namespace

lvlSTATIC_WORLD* lvlGetStaticWorld() { return gStaticWorld; }

void lvlSetStaticWorld(lvlSTATIC_WORLD* world) { gStaticWorld = world; }
