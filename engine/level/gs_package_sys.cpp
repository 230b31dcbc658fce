#include "engine/level/gs_package_sys.h"

namespace {
gsPACKAGE_SYS* gSystem = nullptr;
}   // namespace

bool gsPACKAGE_SYS::HasPendingWork() const { return false; }

void gsPACKAGE_SYS::FrameTextureUpdate() {}

gsPACKAGE_SYS* gsGetPackageSys() { return gSystem; }
void gsSetPackageSys(gsPACKAGE_SYS* system) { gSystem = system; }
