#include "engine/cover/ho_region.h"

#include <cmath>

bool hoHIDEOUT_REGION::InBox(const m3dV& point, float margin) const
{
    return point.x >= box.min.x - margin && point.x <= box.max.x + margin && point.y >= box.min.y - margin &&
           point.y <= box.max.y + margin && point.z >= box.min.z - margin && point.z <= box.max.z + margin;
}

bool hoHIDEOUT_REGION::Contains(const m3dV& point) const { return contains ? contains(point) : InBox(point, 0.0f); }

bool hoHIDEOUT_REGION::AtMiddle() const { return std::fabs(sideOffset) <= hoREGION_MIDDLE; }
