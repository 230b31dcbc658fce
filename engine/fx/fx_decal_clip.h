// Decal clipping and vertex building: the geometry of one decal on one
// collected piece (fx_decal_collect.h).
//
// The decal box is an axis-aligned cube in the piece's space around the
// job's centre, half-size size + margin (margin = 0.2 x max parallax offset
// / max(sizeU, sizeV) x 2 x size). Its planes are divided by the per-axis
// scale of the object's world matrix, so that the box is size wide in the
// world. Every triangle of the piece is clipped against the six planes in
// turn (+x, -x, +y, -y, +z, -z; a polygon of 8 vertices or more is not cut
// further, so it never outgrows fxDECAL_POLY_CAPACITY), and each polygon
// left becomes DecalVertex records (engine/pass/vid_pass_decal_vertex.h) and
// a fan of 16-bit indices:
//   - position through the placement matrix; surface coordinates, normal
//     and tangent interpolated at the point's barycentric coordinates; the
//     tangent made orthogonal to the normal and turned about it by the
//     decal's rotation;
//   - atlas u = posU + sizeU x ((d.T) / size + 1) / 2, v likewise with the
//     bitangent B = (N x T) x w, d = (p - centre) x scale per axis;
//   - colour and light: white and the normal with intensity 0; when the
//     type takes its colour from the light ("isApplyColorFromLM"), the
//     material has a lightmap ("base_layer") and the job names the piece's
//     object in lightmapHit, the lightmap read at the vertex (its face, the
//     point in the world; fx_light_sample.h), the direction taken into the
//     batch's space; else, with such a type, the job's sample when it holds
//     one; the colour curve at 0 gives the row and blend bytes (255 and 0
//     without a curve).
// A two-sided object (fxDECAL_TWO_SIDED in its kind flags) adds a copy with its
// normal negated and the fan reversed; a type's cloneOffset above 0 adds a
// copy of what the face made moved along the surface direction.
//
// Degenerate input adds nothing: a zero-area triangle, a corner or centre
// that is not finite, a size not above 0. A batch never holds more than
// 65536 vertices (indices are 16-bit): a polygon that would pass it is
// dropped.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/col/cdt_result.h"
#include "engine/fx/fx_decal_batch.h"
#include "engine/fx/fx_decal_collect.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/pass/vid_pass_decal_vertex.h"

class scrBASE;

inline constexpr int32_t fxDECAL_POLY_CAPACITY = 20;

// A light sample of the level at the hit (taken by the caller).
struct DecalSampledLight {
    bool present = false;
    uint32_t colour = 0xFFFFFFFFu;
    m3dV direction{0.0f, 1.0f, 0.0f};
    float intensity = 0.0f;
};

struct DecalClipJob {
    const DecalPiece* piece = nullptr;
    const std::vector<int32_t>* faces = nullptr;
    float parallaxOffset[2] = {0.0f, 0.0f};
    float size = 0.0f;
    float rotation = 0.0f;
    // In the piece's space.
    m3dV centre{0.0f, 0.0f, 0.0f};
    m3dV surfaceDirection{0.0f, 1.0f, 0.0f};
    // From the piece's space to the batch's.
    m3dMATR placement = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    // The piece's object's world matrix is its placement (scales taken
    // from it); false for objects already in world space.
    bool scaled = false;
    float posU = 0.0f, posV = 0.0f, sizeU = 1.0f, sizeV = 1.0f;
    uint8_t detail = 0;
    DecalBatch* batch = nullptr;
    DecalSampledLight light;
    // The piece's object as a hit names it (instance and object index, or
    // the scene's static object index); not a hit: no lightmap reads.
    cdtRESULT lightmapHit;
    // For "isApplyColorFromLM", the colour curve and "cloneOffset"; null: none.
    const scrBASE* type = nullptr;
    // The layer whose tangents the decal uses (the piece's layer index);
    // the base layer when the material has none of that kind.
    uint32_t layerKind = 0;
};

struct DecalBuildResult {
    int32_t vertices = 0;
    int32_t indices = 0;
};

DecalBuildResult BuildDecalGeometry(const DecalClipJob& job);

// Clips the polygon (count points in `points`, room for
// fxDECAL_POLY_CAPACITY) to the half-space n.(p - point) >= 0, with a 1e-4
// tolerance on the cut parameter. Answers 0 when it cut, -1 when nothing
// was cut (the polygon as it was), 1 when fewer than three points remain.
int fxClipDecalPolygon(m3dV* points, int32_t& count, const m3dV& point, const m3dV& normal);

// A sampled colour (r, g, b) as the vertex colour word: m = max(r, g, b,
// 0.5); ARGB of r / m, g / m, b / m and alpha (0.5 / m)^0.25, x 255 and
// truncated.
uint32_t fxEncodeDecalColour(float r, float g, float b);
// A unit direction as four bytes trunc((c + 1) x 127.5), then w.
void fxPackDecalDirection(const m3dV& v, uint8_t w, uint8_t out[4]);
m3dV fxUnpackDecalDirection(const uint8_t in[4]);
