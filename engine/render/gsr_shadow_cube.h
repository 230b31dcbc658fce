// A point light's cube faces as one mask term: the six face maps drawn
// side by side into the size class's cube map (gsSM_CUBE_COLUMNS x
// gsSM_CUBE_ROWS tiles, face f in column f % 3 of row f / 3), then one draw
// over the cube the faces fill, whose pixel shader picks each pixel's face
// by the largest axis of its offset from the light. Each pixel of the
// light's reach is drawn once, where one term a face drew it as often as
// the faces' pictures overlap on the screen.
//
// Face f is the light view along the f-th axis of +x, -x, +y, -y, +z, -z
// (the part index of a face view) with a field of view of 90 degrees, its
// camera placed as the shadow maps place a face's (gsr_shadow_views.cpp):
// of the offset d from the light, with `along` the depth along the face's
// axis and s that axis's sign, the map's u is 0.5 + 0.5 s d.z / along and
// its v 0.5 - 0.5 d.y / along on the x faces; 0.5 - 0.5 s d.z / along and
// 0.5 - 0.5 d.x / along on the y faces; 0.5 - 0.5 s d.x / along and 0.5 -
// 0.5 d.y / along on the z faces. The shader works u and v out from d so,
// without reading registers by the pixel's face.
//
// Render job, under the video lock.
#pragma once

#include <cstdint>

#include "engine/m3d/m3d_matrix.h"
#include "engine/render/gsr_shadow_mask.h"
#include "engine/render/gsr_shadow_views.h"

constexpr int32_t gsSM_CUBE_FACES = 6;

// The texel origin of face f's tile in the cube map of `size`-texel faces.
void gsSmCubeTile(int32_t face, int32_t size, int32_t& x, int32_t& y);

// Whether a light view can stand in the cube: a face view with a part
// index of 0-5, seen through a 90-degree perspective along its axis.
bool gsSmIsCubeFace(const gsSM_VIEW& view);

// The block of a light's faces seen from a camera; faces[f] null where
// face f was not drawn. Registers 4-7 take a pixel (as gsSmMaskBlock does)
// to world space less the light's position (the faces' common eye), so
// that the shader works with the pixel's offset d from the light.
// Register 8 holds the faces' map depth terms q and c (the map depth is
// q + c / along, the same for every face) and the drawn faces' bits (face
// f: 2^f), {q, c, bits, 0}; register 12 is the filter of the first face
// drawn; the others are 0. False (the block unfit) without a face, when a
// face is no cube face (gsSmIsCubeFace) or its map does not take u and v
// as above, when the faces' eyes differ, or when gsSmMaskBlock gives
// none.
bool gsSmMaskCubeBlock(const m3dMATR& cameraViewProjection, const gsSM_VIEW* const (&faces)[gsSM_CUBE_FACES],
                       int32_t mapSize, gsSM_MASK_BLOCK& out, const gsSM_MASK_SCREEN& screen = {});

// What the shader makes of the block for a light-relative point d: the
// face it takes and that face's map coordinates (u, v, depth) in the
// face's own square. False where the face was not drawn or d lies at the
// light; the caller tests the coordinates against 0 to 1 as for one view.
bool gsSmCubeLookup(const gsSM_MASK_BLOCK& block, const m3dV& d, int32_t& face, float (&coordinates)[3]);

// The cube a light's faces fill, as an orthographic view for the term's
// polygon and shell (gsSmMaskPolygon, gsSmMaskShell): centred on the
// face's eye, half extents its far distance each way.
void gsSmCubeVolume(const gsSM_VIEW& face, gsSM_VIEW& out);
