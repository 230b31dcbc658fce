// The published ambient-occlusion view: one value behind a lock, so that a
// render job never reads a half-written matrix.
#include "engine/env/services/gs_ssao_view.h"

#include "engine/os/os_lock.h"

namespace {

osCRITICAL_SECTION gSsaoViewLock;
gsSSAO_VIEW gSsaoView;

}   // namespace

gsSSAO_VIEW gsGetSsaoView()
{
    gSsaoViewLock.Enter();
    const gsSSAO_VIEW view = gSsaoView;
    gSsaoViewLock.Leave();
    return view;
}

void gsSetSsaoView(const gsSSAO_VIEW& view)
{
    gSsaoViewLock.Enter();
    gSsaoView = view;
    gSsaoViewLock.Leave();
}
