#include "engine/level/gs_vavozu_sys.h"

#include "engine/os/os_stand_in.h"

namespace {
gsVAVOZU_SYS* gSystem = nullptr;
}   // namespace

TVX_STAND_IN(
    "gsVAVOZU_SYS",
    "the cinematics: the timer reference, accumulated time and running-sequence count; no cinematics object is made");
gsVAVOZU_SYS* gsGetVavozuSys() { return gSystem; }
void gsSetVavozuSys(gsVAVOZU_SYS* system) { gSystem = system; }
