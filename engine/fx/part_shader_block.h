// The shader block of a particle description: 36 floats the particle
// shader reads for every emitter of the description (the draw copies the
// block into each emitter's constants, partEMITTER_CONSTANTS in
// part_draw_vertex.h), then two words the particle vertices carry.
//
// Slots, in order (shaders/particles.vsh reads them by these numbers):
//   0-3   intensity at the four colour keys: alpha / 255 x the key's
//         brightness r (the largest colour component, 1 below 0.1)
//   4-7   texture rectangle posU, posV, sizeU, sizeV (0, 0, 1, 1 without
//         an alias)
//   8     ratioXY, negated unless the ratio follows the velocity
//   9, 10 frames across and down
//   11    the emitter's signed intensity (the draw writes it per emitter)
//   12-15 near fade: 1 / (radStart - radEnd), radEnd, scaleSize, scaleAlpha
//   16-19 far fade: radStart, 1 / (radEnd - radStart), scaleSize, scaleAlpha
//   20-23 the colour key times
//   24-27 the colours, each component quantised to 0-63 against r and
//         packed as c0 x 4096 + c1 x 64 + c2 + c3 / 64
//   28-31 the size key times
//   32-35 the sizes
// depthByte: depth x 64 held to [1, 255]; shaderFlags: bit 24 "blend_add",
// bit 16 "add", bit 8 a size curve, bit 0 a colour or alpha curve.
#pragma once

#include <cstdint>

class DParticles;

enum : int32_t {
    partBLOCK_INTENSITY = 0,
    partBLOCK_RECT = 4,
    partBLOCK_RATIO = 8,
    partBLOCK_FRAMES_X = 9,
    partBLOCK_FRAMES_Y = 10,
    partBLOCK_EMITTER_INTENSITY = 11,
    partBLOCK_DEG_NEAR = 12,
    partBLOCK_DEG_FAR = 16,
    partBLOCK_COLOR_TIMES = 20,
    partBLOCK_COLORS = 24,
    partBLOCK_SIZE_TIMES = 28,
    partBLOCK_SIZES = 32,
    partBLOCK_FLOATS = 36,
};

// Bits of partSHADER_BLOCK::shaderFlags.
enum : int32_t {
    partSHADER_COLOR_CURVE = 1 << 0,
    partSHADER_SIZE_CURVE = 1 << 8,
    partSHADER_ADD = 1 << 16,
    partSHADER_BLEND_ADD = 1 << 24,
};

struct partSHADER_BLOCK {
    float slots[partBLOCK_FLOATS] = {};
    int32_t depthByte = 0;
    int32_t shaderFlags = 0;
};
static_assert(sizeof(partSHADER_BLOCK) == 36 * 4 + 8);

// The four colour key times of a colour curve's and an alpha curve's key
// times (each sorted, counts at most any): the first four of the colour's;
// while fewer than three, the alpha time farthest (above 0.05) from the
// taken ones is added; missing slots each the previous plus 1.
void partMergeKeyTimes(const float* colourTimes, int32_t colourCount, const float* alphaTimes, int32_t alphaCount,
                       float out[4]);
// Fills the description's block from its current values.
void partBuildShaderBlock(const DParticles& desc, partSHADER_BLOCK& out);
