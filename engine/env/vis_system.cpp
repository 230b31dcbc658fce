#include "engine/env/vis_system.h"

#include "engine/os/os_stand_in.h"

TVX_STAND_IN("visSYSTEM", "the visibility system: no visibility domains, every point visible, nothing ever changes");
int32_t visSYSTEM::GetActiveDomainCount() const { return 0; }

bool visSYSTEM::IsVisible(const m3dV& point) const
{
    (void)point;
    return true;
}

namespace {

visSYSTEM* gMade = nullptr;

}   // namespace

visSYSTEM& visGetSystem()
{
    static visSYSTEM system;
    gMade = &system;
    return system;
}

visSYSTEM* visFindSystem() { return gMade; }
