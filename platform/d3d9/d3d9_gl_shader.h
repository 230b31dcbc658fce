// The shaders of the OpenGL backend. A compiled blob's code is the profile,
// a NUL, the entry function's name, a NUL and the preprocessed text
// (engine/video/d3d9/d3d_sdr_compiler.h); the backend compiles it as GLSL
// with a prologue written ahead of it (our preprocessor refuses #version):
//
//   #version 450 core, TVX_VERTEX_SHADER or TVX_PIXEL_SHADER defined as 1;
//   the attribute locations of the table below as ATTR_POSITION,
//   ATTR_BLENDWEIGHT, ATTR_BLENDINDICES, ATTR_NORMAL, ATTR_TANGENT,
//   ATTR_BINORMAL, ATTR_COLOR0, ATTR_COLOR1, ATTR_TEXCOORD0-7, for
//   `layout(location = ATTR_NORMAL) in vec3 normal;`;
//   the constant registers: `vc[256]` in the vertex stage, `vec4 pc[256]`
//   in both stages (uniform blocks 0 and 1: the vertex stage may read a
//   draw's pixel registers once and hand them on flat); block 0 holds
//   d3d9GL_REGISTER_SETS sets of the 256 vertex registers and `vc` names
//   the set of the draw's index within its multi-draw (set 0 for a single
//   draw), so that draws that differ only in their vertex registers go to
//   OpenGL as one call;
//   the pixel stage's colour output 0.
//
// and after it a `main` that calls the entry: the vertex entry returns the
// clip-space position (which main moves by half a pixel to the layer's
// pixel centres), the pixel entry the colour of target 0. The pixel stage
// has a main for each alpha variant: without the test it writes the colour
// and adds no discard (so that the rasteriser may test depth before
// shading where the shader itself does not discard); a variant with the
// test discards the pixel whose alpha fails its function against the
// reference in the device state block. Samplers are declared by the shader with
// `layout(binding = N)`: pixel samplers 0-15 are units 0-15, the vertex
// samplers 257-260 units 16-19. Other targets' outputs are the shader's
// own (`layout(location = 1) out vec4 ...`).
//
// The text holds nothing of the blob's defines but what they did to the
// code, so that blobs whose defines make the same code give the same text.
// A compile or link error is reported (d3d9GlMessage) with the entry, the
// shader's defines and OpenGL's log.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9_shader_blob.h"

struct d3d9GL_SHADER_CODE;

// Attribute locations 0-15 by declaration usage and usage index; -1 for
// an element no shader reads.
// clang-format off
#define D3D9_GL_ATTRIBUTES(X) \
    X(POSITION, D3DDECLUSAGE_POSITION, 0, 0) X(BLENDWEIGHT, D3DDECLUSAGE_BLENDWEIGHT, 0, 1) \
    X(BLENDINDICES, D3DDECLUSAGE_BLENDINDICES, 0, 2) X(NORMAL, D3DDECLUSAGE_NORMAL, 0, 3) \
    X(TANGENT, D3DDECLUSAGE_TANGENT, 0, 4) X(BINORMAL, D3DDECLUSAGE_BINORMAL, 0, 5) \
    X(COLOR0, D3DDECLUSAGE_COLOR, 0, 6) X(COLOR1, D3DDECLUSAGE_COLOR, 1, 7) \
    X(TEXCOORD0, D3DDECLUSAGE_TEXCOORD, 0, 8) X(TEXCOORD1, D3DDECLUSAGE_TEXCOORD, 1, 9) \
    X(TEXCOORD2, D3DDECLUSAGE_TEXCOORD, 2, 10) X(TEXCOORD3, D3DDECLUSAGE_TEXCOORD, 3, 11) \
    X(TEXCOORD4, D3DDECLUSAGE_TEXCOORD, 4, 12) X(TEXCOORD5, D3DDECLUSAGE_TEXCOORD, 5, 13) \
    X(TEXCOORD6, D3DDECLUSAGE_TEXCOORD, 6, 14) X(TEXCOORD7, D3DDECLUSAGE_TEXCOORD, 7, 15)
// clang-format on
constexpr uint32_t d3d9GL_ATTRIBUTE_COUNT = 16;
// Pre-transformed positions (POSITIONT) read as positions.
int32_t d3d9GlAttributeLocation(uint8_t usage, uint8_t usageIndex);

// The sets of vertex registers block 0 holds: at most that many draws go
// to OpenGL as one multi-draw.
constexpr uint32_t d3d9GL_REGISTER_SETS = 16;
constexpr uint32_t d3d9GL_REGISTER_SET_BYTES = 256 * 16;

// Uniform block bindings.
constexpr uint32_t d3d9GL_VERTEX_REGISTERS = 0;
constexpr uint32_t d3d9GL_PIXEL_REGISTERS = 1;
constexpr uint32_t d3d9GL_DEVICE_STATE = 2;

// The device state block: the pixel-centre offset in clip units (x, y)
// and the alpha test's reference 0-255 (x).
struct d3d9GL_DEVICE_UNIFORMS {
    float pixelCentre[4];
    float alphaTest[4];
};

// The alpha variants of a pixel stage: 0 draws every pixel, 1-7 test the
// alpha by the D3DCMP_ function of that value (NEVER to GREATEREQUAL).
constexpr uint32_t d3d9GL_ALPHA_VARIANTS = 8;
// The variant of the alpha test's states: 0 when the test is off, ALWAYS
// or no function.
uint32_t d3d9GlAlphaVariant(uint32_t enable, uint32_t function);

// The whole GLSL text of a blob's code (prologue, text, main; a pixel
// stage's main that of the alpha variant); false when the code is not
// profile, entry and text. A vertex stage reads the register set of its
// draw within a multi-draw among `registerSets` (1: set 0 alone).
bool d3d9GlShaderSource(const d3d9SHADER_BLOB_INFO& info, std::string& entry, std::string& source,
                        uint32_t alphaVariant = 0, uint32_t registerSets = d3d9GL_REGISTER_SETS);
// Compiles the blob as the stage of its kind (a pixel stage as alpha
// variant 0, keeping its text for the others); false (reported) when it
// does not compile or is malformed.
bool d3d9GlCompileShader(const d3d9SHADER_BLOB_INFO& info, d3d9GL_SHADER_CODE& code,
                         uint32_t registerSets = d3d9GL_REGISTER_SETS);
// Links a pair into a program with the pixel stage's alpha variant (a
// variant other than 0 compiled here for this link); 0 (reported) when it
// does not compile or link.
uint32_t d3d9GlLinkProgram(const d3d9GL_SHADER_CODE& vertex, const d3d9GL_SHADER_CODE& pixel, uint32_t alphaVariant);
// Links one stage into a separable program (a pixel stage as its alpha
// variant, compiled here when not 0), which a program pipeline pairs with
// the other stage's; 0 when it does not link (not reported: the pair is
// then linked whole by d3d9GlLinkProgram, which reports; an alpha variant
// that does not compile is reported).
uint32_t d3d9GlLinkSeparable(const d3d9GL_SHADER_CODE& code, uint32_t alphaVariant);
// The user variables across a separable program's stage boundary (a
// vertex stage's outputs, a pixel stage's inputs; built-ins left out) as
// "name type size location.component" (location -1 where the text gives
// none), sorted. Two separable stages pair only where these are equal:
// between programs OpenGL matches the variables by name only when the two
// sides declare exactly the same set, and a variable with a location by
// that location and component alone, else the pixel stage may read another
// variable's value (a pair linked whole reports such a mismatch).
std::vector<std::string> d3d9GlStageInterface(uint32_t program, uint8_t kind);
