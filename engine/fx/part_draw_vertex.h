// What the particle shader reads: the 56-byte vertex (four a particle, each
// its quad's corner), the 304-byte constant block of each drawn emitter
// (nine a batch, from vertex register partEMITTER_REGISTER) and the shared
// quad index table. The pass's shader ABI names the registers
// (shaders/particles_abi.fxh) and shaders/particles.vsh reads this layout;
// the static_asserts below pin it.
//
// The emitter block: its drawing matrix (the camera's or, with
// isNoOrientToCam, the emitter's orientation, times the emitter's draw
// scale (partEMITTER::drawMatrix, "scaleCS") and the view, no translation) and its placement matrix (world times view
// for a world-space emitter, the view otherwise), both transposed, four registers each; two light registers (position
// and radius, colour and visibility; zero without a light); then the description's shader block (part_shader_block.h)
// with slot 11 the emitter's signed intensity.
//
// Pure functions of their arguments: any thread.
#pragma once

#include <cstdint>

#include "engine/fx/part_shader_block.h"
#include "engine/pass/vid_pass_particles.h"

class DParticles;
class partEMITTER;
struct partPARTICLE;
struct m3dMATR;

// The fields follow the particle pass's stream set: position, bone indices
// (the packed word), the first tangent (vector and pass value), both
// colours (tint and flags), two texture sets (size and frame, angle and
// age).
struct partSHADER_VERTEX {
    float position[3];     // the particle's, in the emitter's space
    uint32_t packed;       // partPackVertexWord
    float vector[3];       // the particle's velocity
    float passValue;       // partPassValue
    uint32_t colour;       // the particle's ARGB tint
    int32_t shaderFlags;   // the description's block flags, one bit a byte
    float size;            // the particle's size x the emitter's size scale
    float frame;           // texture animation frame
    float angle;           // degrees
    float age;             // normalised, 0 to 1
};
static_assert(sizeof(partSHADER_VERTEX) == 56);

struct partEMITTER_CONSTANTS {
    float drawRows[4][4];
    float placeRows[4][4];
    float light[2][4];
    float block[partBLOCK_FLOATS];
};
static_assert(sizeof(partEMITTER_CONSTANTS) == 304);
static_assert(sizeof(partEMITTER_CONSTANTS) % 16 == 0);

inline constexpr int32_t partBATCH_SLOTS = 9;
inline constexpr int32_t partEMITTER_REGISTER = vidPARTICLES_VC_EMITTERS;
inline constexpr int32_t partEMITTER_REGISTERS = int32_t(sizeof(partEMITTER_CONSTANTS) / 16);
inline constexpr int32_t partBATCH_REGISTERS = partBATCH_SLOTS * partEMITTER_REGISTERS;
static_assert(partEMITTER_REGISTERS == 19 && partBATCH_REGISTERS == 171 &&
              partBATCH_REGISTERS == vidPARTICLES_VC_EMITTERS_COUNT);

// One batch's constants and its number of draws.
struct partBATCH_CONSTANTS {
    partEMITTER_CONSTANTS emitters[partBATCH_SLOTS];
    int32_t drawCalls = 0;
};
static_assert(sizeof(partBATCH_CONSTANTS) == 9 * 304 + 4);

// Bits 0-7 depthByte, 8-15 the low byte of nFrameMax, 16-23 the emitter's
// slot in its batch, 24-25 the corner (0 to 3).
uint32_t partPackVertexWord(int32_t depthByte, int32_t frameMax, int32_t batchSlot, int32_t corner);

// The vertex's pass value: for partRENDER_COMMON the alphaClip curve at
// the age (or its value), for partRENDER_ALPHA_KILL the bloom curve (or
// value), for partRENDER_DISTORTION and any other kind 0.
float partPassValue(const DParticles& desc, int32_t kind, float age);

// The four corners of one particle's quad.
void partWriteShaderQuad(partSHADER_VERTEX out[4], const partEMITTER& emitter, const partPARTICLE& particle,
                         float passValue, int32_t batchSlot);

// The emitter's signed intensity: max(0.001, colorIntensity at the
// emitter's time, or its value) (the particles hold their tint at full
// scale, so no colour normaliser applies); with
// adaptiveIntensity times clamp(sceneLuminance / referenceLuminance, 0.25,
// 4) (1 when either is not a positive number); positive with
// isAnimTexAlignSpeed, negative otherwise.
float partEmitterIntensity(const partEMITTER& emitter, float sceneLuminance);

// The emitter's block for a view (view: world to view; camera: the camera's
// placement, whose axes the particles face).
void partFillEmitterConstants(partEMITTER_CONSTANTS& out, const partEMITTER& emitter, const m3dMATR& view,
                              const m3dMATR& camera, float sceneLuminance);

// The shared index table of partQUAD_TABLE_QUADS quads: quad q is 4q,
// 4q+2, 4q+1, 4q, 4q+3, 4q+2. Built on first use.
inline constexpr int32_t partQUAD_TABLE_QUADS = 2000;
const uint16_t* partQuadIndexTable();
