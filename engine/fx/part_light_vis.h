// Which selected dynamic lights reach a particle emitter. While the
// renderer draws a selected light's shadow map it calls
// partIssueLightQueries: the box of every emitter registered with that
// light (part_lights.h) is drawn inside an occlusion query, colour writes
// off, and the query is kept on the emitter's light record with the pixels
// the box would cover unoccluded. The particle drawing then calls
// partResolveLightVisibility for each emitter it may draw: once every query
// of a light is ready the light's value becomes the sum of the queries'
// shares, each max(0, (pixels / expected - 0.1) x 1.25), capped at 1 (so at
// most 10 % gives 0 and 90 % or more 1); a light whose queries are not all
// ready keeps its value and its queries, and the emitter stays registered
// for the view.
//
// Boxes of a squared diagonal above 16 are not queried (their value stays,
// 0.5 for a light new to the emitter); without a free query the emitter is
// skipped for that light this time.
//
// Render thread; the lists read were filled by the update job.
#pragma once

#include <cstdint>

#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"

class partEMITTER;
class vidREND_DRIVER;

// The box drawn for a record: its bounds (in the world for a record in
// local space), shrunk about the centre to a quarter of the extent and
// grown back to a diagonal of 0.4 when smaller; with isAreaEmission and an
// emission surface, moved half its diagonal along the normal of the
// surface's middle triangle (index count / 2). False for a record without
// a valid box.
bool partGetQueryBox(const partEMITTER& record, m3dBOX& out);

// One selected light's shadow view: view and light index, the light's
// view-projection matrix, a unit direction across the view (the light
// view's x axis: along the light's own direction an orthographic view
// would see no extent at all) and the shadow map's size in pixels. Returns the queries issued. Nothing while the
// particle update is stopped or for an index out of range; the driver draws the boxes (null: the queries are begun and
// ended around nothing).
int32_t partIssueLightQueries(vidREND_DRIVER* driver, int32_t view, int32_t light, const m3dMATR& viewProj,
                              const m3dV& direction, int32_t shadowSize);

// Makes the shadow-map system call partIssueLightQueries for each map of
// a selected light it draws (start-up, once the particles are installed).
void partInstallLightQueries();

// Reads the record's pending queries for the view (a record without a
// light record, or not registered for the view, is left alone).
void partResolveLightVisibility(partEMITTER& record, int32_t view);

// The pixels expected of a box of centre c and squared diagonal F seen
// through viewProj along direction d on a map of s pixels: with
// u = 0.7 x the diagonal and h = (x'(c + d u) - x'(c)) x s / 2 (x' the
// projected x), trunc((h - s x max(0, F - 14))^2), at least 1.
uint32_t partExpectedQueryPixels(const m3dMATR& viewProj, const m3dV& c, float F, const m3dV& d, int32_t s);
