#include "engine/level/gs_vavozu_sys.h"

namespace {
gsVAVOZU_SYS* gSystem = nullptr;
}   // namespace

gsVAVOZU_SYS* gsGetVavozuSys() { return gSystem; }
void gsSetVavozuSys(gsVAVOZU_SYS* system) { gSystem = system; }
