#include "engine/level/gs_preload_mng.h"

#include "engine/os/os_stand_in.h"

namespace {
gsPRELOAD_MNG* gManager = nullptr;
}   // namespace

TVX_STAND_IN("gsPRELOAD_MNG", "the preload manager: an empty object");
gsPRELOAD_MNG* gsGetPreloadMng() { return gManager; }
void gsSetPreloadMng(gsPRELOAD_MNG* manager) { gManager = manager; }
