#include "engine/env/grs_disturb.h"

#include <cmath>

#include "engine/os/os_stand_in.h"

namespace {

// A ring of the last disturbances: `first` is the oldest.
struct GRS_DISTURBANCES {
    grsDISTURBANCE ring[grsMAX_DISTURBANCES];
    int32_t first = 0;
    int32_t count = 0;
};

GRS_DISTURBANCES& GrsDisturbances()
{
    static GRS_DISTURBANCES list;
    return list;
}

}   // namespace

TVX_STAND_IN("grsDisturb", "keeps the grass disturbances; no grass is drawn bending around them yet");
void grsDisturb(const m3dV& position, float radius)
{
    if (!position.IsFinite() || !std::isfinite(radius) || !(radius > 0.0f))
        return;
    GRS_DISTURBANCES& list = GrsDisturbances();
    grsDISTURBANCE& slot = list.ring[(list.first + list.count) % grsMAX_DISTURBANCES];
    slot.position = position;
    slot.radius = radius;
    if (list.count < grsMAX_DISTURBANCES)
        ++list.count;
    else
        list.first = (list.first + 1) % grsMAX_DISTURBANCES;
}

int32_t grsGetDisturbanceCount() { return GrsDisturbances().count; }

grsDISTURBANCE grsGetDisturbance(int32_t index)
{
    const GRS_DISTURBANCES& list = GrsDisturbances();
    if (index < 0 || index >= list.count)
        return grsDISTURBANCE{};
    return list.ring[(list.first + index) % grsMAX_DISTURBANCES];
}

void grsClearDisturbances()
{
    GRS_DISTURBANCES& list = GrsDisturbances();
    list.first = 0;
    list.count = 0;
}
