// The box positions are sent in over the network: the level's bounds
// widened so that every minimum is at most -500 and every maximum at least
// 500; -1000 .. 1000 on every axis without level bounds.
#pragma once

#include "engine/m3d/m3d_box.h"

m3dBOX mpPositionRange(const m3dBOX* levelBounds);
