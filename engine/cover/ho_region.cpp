/*
 * Decides whether a point lies in a hideout region and whether the region sits mid-wall.
 */
#include "engine/cover/ho_region.h"

#include <cmath>

bool hoHIDEOUT_REGION::Contains(const m3dV& point) const { return contains ? contains(point) : box.Contains(point); }

bool hoHIDEOUT_REGION::AtMiddle() const { return std::fabs(sideOffset) <= hoREGION_MIDDLE; }
