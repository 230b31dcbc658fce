#include "engine/level/gs_preload_mng.h"

namespace {
gsPRELOAD_MNG* gManager = nullptr;
}   // namespace

gsPRELOAD_MNG* gsGetPreloadMng() { return gManager; }
void gsSetPreloadMng(gsPRELOAD_MNG* manager) { gManager = manager; }
