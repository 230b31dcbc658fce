#include "engine/level/gs_package_sys.h"

#include "engine/os/os_stand_in.h"

namespace {
gsPACKAGE_SYS* gSystem = nullptr;
}   // namespace

TVX_STAND_IN("gsPACKAGE_SYS",
             "the package system: no pending work; the per-frame texture update does nothing; none is made");
bool gsPACKAGE_SYS::HasPendingWork() const { return false; }

void gsPACKAGE_SYS::FrameTextureUpdate() {}

gsPACKAGE_SYS* gsGetPackageSys() { return gSystem; }
void gsSetPackageSys(gsPACKAGE_SYS* system) { gSystem = system; }
