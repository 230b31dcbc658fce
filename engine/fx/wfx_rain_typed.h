// Typed splash objects: a rain domain whose "rain.type" names a "custom"
// or "sparks" template of "rain_params" gets that template's objects in
// the cells of its typed grid (wfx_rain_grid.h) near the camera, each with
// a rotation and scale fixed by its cell, optionally facing the camera and
// fading with distance; the grid of a sprite-strip template hands its
// cells to its strip renderer (wfx_rain_strips.h) instead.
//
// The placement window: the rows and columns within "outerRadius" of a
// point a quarter of the radius ahead of the camera, clamped to the grid.
// Objects of one template instance are shared by the grids that use it:
// each frame a grid goes on from the index where the one before stopped.
//
// Main thread (the rain's update).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"

class m3dOBJECT;
struct wfxSPLASH_TPL;
struct wfxTYPE_GRID;
class wfxSTRIP_RENDERER;

// The placement of cell (i, k) at p: rotations about x, y and z (value ±
// dispersion by fractions of the cell) or, with "billboardOn", facing the
// camera's forward direction turned flat; each axis scaled by the scale
// value (a scale of 0, the key missing, keeps the unit size).
m3dMATR wfxMakeSplashTransform(const wfxSPLASH_TPL& tpl, int32_t i, int32_t k, const m3dV& p, const m3dV& forward);

// The opacity of a cell's point p seen from camera c looking along d: 0
// beyond the outer radius or behind the camera, faded between the radii
// with "applyTransp", else 255.
int32_t wfxSplashOpacity(const wfxSPLASH_TPL& tpl, const m3dV& p, const m3dV& c, const m3dV& d);

// The window [i0, i1) x [k0, k1) of the grid for the camera.
void wfxTypeWindow(const wfxTYPE_GRID& grid, const wfxSPLASH_TPL& tpl, const m3dV& c, const m3dV& d, int32_t& i0,
                   int32_t& i1, int32_t& k0, int32_t& k1);

// Places the grid's objects from `next` on, one a visible cell, shows them
// and hides the rest; the index after the last placed.
int32_t wfxFillTypeObjects(const wfxTYPE_GRID& grid, const wfxSPLASH_TPL& tpl, const std::vector<m3dOBJECT*>& objects,
                           int32_t next, const m3dV& c, const m3dV& d);

// Pushes one placement a visible cell (stacked by "fillHeightStep" around
// the camera's height) into the renderer's write buffer; the placements.
int32_t wfxFillStrips(wfxTYPE_GRID& grid, const wfxSPLASH_TPL& tpl, wfxSTRIP_RENDERER& renderer, const m3dV& c,
                      const m3dV& d);
