// Ground splashes: where rain hits the ground, small objects of the
// "splashes" template pop up and fade on the ground splash points around
// the camera (wfx_rain_grid.h).
//
// The pool is the template instance's visible objects with geometry, in the
// pre-order of its tree; its root is hidden. Every frame the points of the
// splash cells within "splashes" "outerRadius" and in front of the camera
// get the pool's objects in window order, each playing a cycle of
// "period" seconds: a point with little room to the edges of its face
// (its edge room) plays rarely, up to one cycle in ten periods. A point's
// phase and edge room are derived on its first use (wfxDeriveSplashPoint).
//
// wfxPlaceGroundSplashes only computes the placements, into memory the
// caller sized to the pool at level start: a frame allocates nothing.
//
// Main thread (the rain's update).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"

class m3dOBJECT;
class objINSTANCE;
class wfxRAIN_GRID;
class wfxRAIN_PARAMS;
struct wfxSPLASH_POINT;

// Where one pool object goes this frame.
struct wfxSPLASH_PLACEMENT {
    m3dMATR matrix;   // rows: the turned direction, the face normal, their cross product (each scaled), the position
    uint8_t opacity = 0;
};

// The phase (int(r x 64), r in [0.001, 4)) and the edge room (the distance
// to the nearest line through an edge of the point's face, at most the
// splash cell's x size) of the point of splash cell (i, k); the ready flag
// set. False, the point unchanged, when its object or face is missing.
bool wfxDeriveSplashPoint(wfxSPLASH_POINT& point, const wfxRAIN_GRID& grid, int32_t i, int32_t k);

// The placements of this frame for a pool of `poolSize` objects: camera C
// looking along D, `time` the rain's render time. The number placed (at
// most poolSize).
int32_t wfxPlaceGroundSplashes(wfxRAIN_GRID& grid, const wfxRAIN_PARAMS& params, const m3dV& camera,
                               const m3dV& forward, float time, int32_t poolSize, wfxSPLASH_PLACEMENT* out);

// The pool of the instance: its root hidden, then each object of its tree
// with geometry that is not hidden, in pre-order.
void wfxBuildSplashPool(objINSTANCE* instance, std::vector<m3dOBJECT*>& pool);
// Puts the pool's first `used` objects where the placements say and shows
// them; hides the rest.
void wfxApplySplashPlacements(const std::vector<m3dOBJECT*>& pool, const wfxSPLASH_PLACEMENT* placements, int32_t used);
