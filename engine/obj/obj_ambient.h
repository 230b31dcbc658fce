// Ambient cube lighting: per camera twelve colours, the six sides of an
// ambient cube for indoor lighting (+X, -X, +Y, -Y, +Z, -Z) and six for
// outdoor lighting in the same order. The light manager (obj_light_mng.h)
// blends the current value towards a target over time and keeps one small
// cube texture per camera: the outdoor ambient at mip level 0, the indoor
// at level 1, each texel a colour scaled to fit components up to 64
// (colour = rgb x alpha x 64).
#pragma once

#include <cstdint>

#include "engine/m3d/m3d_vector.h"

class txmTEXTURE;

struct objAMBIENT {
    static constexpr int kIndoor = 0;    // colours 0..5
    static constexpr int kOutdoor = 6;   // colours 6..11

    // R, G, B and a fourth component blended with the rest.
    float colours[12][4] = {};

    // out = a x (1 - t) + b x t on all 48 floats (out may be a or b).
    static void Lerp(objAMBIENT& out, const objAMBIENT& a, const objAMBIENT& b, float t);
    // The largest |luma(a) - luma(b)| over the colours (0.3 R + 0.59 G +
    // 0.11 B); the fourth components do not count.
    static float MaxLumaDelta(const objAMBIENT& a, const objAMBIENT& b);
    // The six colours weighted by a unit direction: clamp(x |x|, 0, 1) for +X,
    // clamp(-x |x|, 0, 1) for -X, and so on.
    static void Evaluate(const m3dV& d, const float six[6][4], float out[4]);
    // Every texel of every face of the level from the six colours, each
    // face locked while it is written (four bytes a texel).
    static void FillCubeLevel(txmTEXTURE& texture, int32_t level, const float six[6][4]);
};

// The linear blend over one duration: Advance gives the fraction of the
// remaining way that dt covers.
struct objBLEND_STEP {
    float progress = 1.0f;
    float duration = 1.0f;

    void Reset()
    {
        progress = 1.0f;
        duration = 1.0f;
    }
    // s = dt / duration; t = s / (1 - progress) while progress is below 1,
    // else 1; progress += s. t is not clamped.
    float Advance(float dt);
};
