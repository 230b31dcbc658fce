// The vertex of a decal batch: the one layout the decal geometry builder
// (engine/fx/fx_decal_clip.h) writes and the decal pass (vid_pass_decal.h,
// shaders/decal.vsh) reads. 48 bytes, one interleaved stream:
//
//   offset size  element (vertex format bits)     content
//    0     12    position, 3 floats                in the batch's space
//   12      4    normal, packed                    trunc((c + 1) x 127.5) for x, y, z; then 128
//   16      4    tangent 0, packed                 the same for x, y, z; then the handedness byte
//   20      4    colour 0                          ARGB word
//   24      4    colour 1                          light in tangent space, ARGB word
//   28      8    texture set 0, 2 floats           the surface's base-layer coordinates
//   36      4    texture set 1, 2 x int16          atlas u, v: trunc(clamp(x / 2, -1, 1) x 32767)
//   40      4    texture set 2, 2 x int16          parallax offsets: trunc(clamp(x, -1, 1) x 32767)
//   44      4    texture set 3, 4 bytes            detail, 0, colour-curve row, colour-curve blend
//
// The row and blend bytes (46, 47) are what the lifetime curve rewrites
// while the decal ages.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/video/vid_fvf_descr.h"

struct DecalVertex {
    float position[3];
    uint8_t normal[4];
    uint8_t tangent[4];
    uint32_t colour;
    uint32_t light;
    float surfaceUV[2];
    int16_t atlasUV[2];
    int16_t parallax[2];
    uint8_t detail;
    uint8_t zero;
    uint8_t row;
    uint8_t blend;
};

static_assert(sizeof(DecalVertex) == 48, "a decal vertex is 48 bytes");
static_assert(offsetof(DecalVertex, normal) == 12);
static_assert(offsetof(DecalVertex, tangent) == 16);
static_assert(offsetof(DecalVertex, colour) == 20);
static_assert(offsetof(DecalVertex, light) == 24);
static_assert(offsetof(DecalVertex, surfaceUV) == 28);
static_assert(offsetof(DecalVertex, atlasUV) == 36);
static_assert(offsetof(DecalVertex, parallax) == 40);
static_assert(offsetof(DecalVertex, detail) == 44);
static_assert(offsetof(DecalVertex, row) == 46);
static_assert(offsetof(DecalVertex, blend) == 47);

// The vertex format word of DecalVertex (vid_fvf_descr.h lays these
// elements out in element order at the offsets above); also the decal
// pass's fixed stream set.
inline constexpr uint64_t vidDECAL_VERTEX_FORMAT =
    vidFVF_POSITION | vidFVF_NORMAL | vidFVF_NORMAL_PACKED | vidFvfTangent(0) | vidFvfTangentPacked(0) |
    vidFvfColour(0) | vidFvfColour(1) | vidFvfTexture(0) | vidFvfTexture(1) | vidFvfTexture16(1) | vidFvfTexture(2) |
    vidFvfTexture16(2) | vidFvfTexture(3) | vidFvfTexture4(3) | vidFvfTextureByte(3);
