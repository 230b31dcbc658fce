// vidPASS_OBJ: the object record of a draw, what the render passes know of
// the thing drawn: the space of its vertex positions, its skinning and
// billboard kinds, its depth biases and scale, whether it is a decal, the
// vertex elements its geometry carries (geom) and its material (mtl): a
// base layer, a lightmap (lm) and three blend layers with their textures,
// tints, texture densities and vertex-set selectors.
//
// The render driver fills one for each drawable part (engine/draw's
// FillDrawRecord) and a reduced one for each one-off draw
// (FillDefaultDrawRecord: the caller's space and stream flags, scale 1, a
// white base tint, densities 1); every pass operation that depends on the
// object receives it.
//
// It is a plain fixed-layout record; its textures are counted references
// (txmTEXTURE_REF): every texture it stores holds one use, a replaced or
// cleared one gives it back, a copy counts its own. Enumerations are bytes
// holding a name's position in its list (vid_obj_pass_options.h for the
// top level; names match without regard to case). A stream selector is a
// signed byte naming a vertex set of the geometry, -1 none.
//
// Its text form in a parameter-script section (Write, Read, with the
// property-text overrides "vid.sdr.vidPASS_OBJ." + path) is built on the
// parameter-record mechanics of the pass library and defined there
// (engine/pass/vid_pass_obj_text.cpp); callers of Read and Write link
// engine_pass. Records take no locks: they are filled on the loading thread
// or under the video lock.
#pragma once

#include <cstdint>

#include "engine/video/txm_texture.h"

class objPROP_TEXT;
class psSECTION;

// Bits of geom: which vertex elements the geometry brings (the stream-mask
// bit in brackets).
inline constexpr uint32_t vidPASS_GEOM_TEX0 = 0x1;             // << i, texture coordinates i = 0..4 (36 + i)
inline constexpr uint32_t vidPASS_GEOM_NORM = 0x20;            // normals (12)
inline constexpr uint32_t vidPASS_GEOM_NORM_IN_VERT4 = 0x40;   // the normal in the fourth position component (15)
inline constexpr uint32_t vidPASS_GEOM_TANG0 = 0x80;           // << i, tangent set i = 0..3 (16 + i)
inline constexpr uint32_t vidPASS_GEOM_COL0 = 0x800;           // << i, colour set i = 0..2 (30 + i)
inline constexpr uint32_t vidPASS_GEOM_COMPR_VERT = 0x4000;    // compressed positions (3)
inline constexpr uint32_t vidPASS_GEOM_COMPR_TEX = 0x8000;     // every set it has is compressed (or it has none)
inline constexpr uint32_t vidPASS_GEOM_COMPR_TANG = 0x10000;   // every tangent set it has is compressed (or none)
inline constexpr uint32_t vidPASS_GEOM_COMPR_NORM = 0x20000;   // compressed normals (13)

// A stream selector naming no vertex set.
inline constexpr int8_t vidPASS_NO_STREAM = -1;
// Texture-coordinate sets whose densities a geometry part keeps.
inline constexpr int32_t vidPASS_TEX_SETS = 5;

// lm.source: "none", "tex", "vertex".
enum : uint8_t {
    vidLM_SOURCE_NONE = 0,
    vidLM_SOURCE_TEX = 1,
    vidLM_SOURCE_VERTEX = 2,
};
// A layer's mask: "vertex", "tex_mul_vertex", "mask_mul_vertex".
enum : uint8_t {
    vidLAYER_MASK_VERTEX = 0,
    vidLAYER_MASK_TEX_MUL_VERTEX = 1,
    vidLAYER_MASK_MASK_MUL_VERTEX = 2,
};
// A layer's vcMaskComp: "alpha", "red", "green", "blue".
// A layer's blend: "none", "blend", "mul", "add".
enum : uint8_t {
    vidLAYER_BLEND_NONE = 0,
    vidLAYER_BLEND_BLEND = 1,
    vidLAYER_BLEND_MUL = 2,
    vidLAYER_BLEND_ADD = 3,
};

// The base layer.
struct vidPASS_OBJ_BASE {
    uint32_t tint = 0xFFFFFFFFu;   // ARGB word, white
    txmTEXTURE_REF tex;            // the material's diffuse texture
    txmTEXTURE_REF texDet;         // detail texture
    txmTEXTURE_REF texRef;         // reflection texture
    // Detail density, or reflection intensity when texRef is used.
    float detailDens_RefIntens = 1.0f;
    // The texture density of the base set along u and v (1: no set).
    float texDensityU = 1.0f;
    float texDensityV = 1.0f;
    struct {
        int8_t color0 = vidPASS_NO_STREAM;
        int8_t tex0 = vidPASS_NO_STREAM;
    } streams;

    // Without a base layer: no texture, densities 1, no streams.
    void Clear();
    // With a base layer: its texture, its set's densities and its colour
    // and texture-coordinate sets (their low bytes).
    void Set(txmTEXTURE* texture, float u, float v, int32_t colourSet, int32_t texSet);
};

// The lightmap.
struct vidPASS_OBJ_LM {
    txmTEXTURE_REF texDif;   // lightmap colour
    txmTEXTURE_REF texDir;   // lightmap direction
    float maxIntensity = 0.0f;
    uint8_t source = vidLM_SOURCE_NONE;
    struct {
        int8_t color0 = vidPASS_NO_STREAM;
        int8_t color1 = vidPASS_NO_STREAM;
        int8_t tex0 = vidPASS_NO_STREAM;
    } streams;

    // Without a lightmap: source none, no textures, intensity 0, no streams.
    void Clear();
    // With a lightmap: source "vertex" when fromVertices, else "tex".
    void Set(txmTEXTURE* colour, txmTEXTURE* direction, float intensity, bool fromVertices, int32_t colourSet0,
             int32_t colourSet1, int32_t texSet);
};

// One blend layer; its defaults are the layer a material does not have.
struct vidPASS_OBJ_LAYER {
    uint32_t tint = 0xFFFFFFFFu;   // ARGB word
    float detailDens_RefIntens = 1.0f;
    float texDensityU = 1.0f;
    float texDensityV = 1.0f;
    txmTEXTURE_REF texDiff;
    txmTEXTURE_REF texNM;
    txmTEXTURE_REF texSpec;
    txmTEXTURE_REF texDet;
    txmTEXTURE_REF texRef;
    uint8_t mask = vidLAYER_MASK_TEX_MUL_VERTEX;
    uint8_t vcMaskComp = 0;   // the vertex-colour channel of the mask
    uint8_t blend = vidLAYER_BLEND_NONE;
    struct {
        int8_t color0 = vidPASS_NO_STREAM;
        int8_t tex0 = vidPASS_NO_STREAM;
        int8_t tang0 = vidPASS_NO_STREAM;
    } streams;

    // The layer a material does not have: mask "tex_mul_vertex", channel
    // "alpha", blend "none", no textures, densities 1, no streams (the tint
    // stays).
    void Clear();
    // mask and blend from the layer's first mode byte, vcMaskComp from bits
    // 0-1 of its second. The first byte read as a signed byte: below 32
    // leaves mask; else its high nibble 2 gives "vertex", 3 leaves it, 6 or
    // 7 give "mask_mul_vertex", any other "tex_mul_vertex". Its low nibble 2
    // gives blend "blend", 3 "add", 5 "mul", any other leaves blend.
    void SetModes(uint8_t modeByte1, uint8_t modeByte2);
};

struct vidPASS_OBJ {
    uint8_t coordSpace = 0;   // vidOBJ_COORD_...: "local", "world", "screen", "proj"
    uint8_t skinType = 0;     // vidOBJ_SKIN_...: "none", "dual_quat", "compound"
    uint8_t billboard = 0;    // vidOBJ_BILLBOARD_...: "none", "simple", "axis_y"
    float z_bias = 0.0f;      // the geometry's depth-bias level times -5e-7
    float z_bias_ss = 0.0f;   // minus that level
    float scale = 1.0f;       // the object's uniform scale
    uint8_t decal = 0;
    uint32_t geom = 0;   // vidPASS_GEOM_... bits
    struct {
        vidPASS_OBJ_BASE base;
        vidPASS_OBJ_LM lm;
        vidPASS_OBJ_LAYER layer[3];
    } mtl;

    // Writes the record into a section: the enums by name, the floats, the
    // decal bool, "geom" as a section of 18 bools, "mtl" with the groups
    // "base", "lm", "layer0"-"layer2" (a colour word as an integer, a
    // texture by name or "" for none, "streams" as integers). False when a
    // group cannot be written (the section then holds what came before it;
    // "mtl" is not stored).
    bool Write(psSECTION& section) const;
    // Reads a section Write wrote, each overridable key first from the
    // property text's block "vid.sdr.vidPASS_OBJ." + path (null: none).
    // False at the first missing required key (the enums, "geom", every
    // texture and every enum of a group); the fields read before keep
    // their new values, the rest their old ones.
    bool Read(const psSECTION& section, objPROP_TEXT* overrides);
};

// The clears run for every part of every object a frame builds: inline.
inline void vidPASS_OBJ_BASE::Clear()
{
    tex.Release();
    texDensityU = 1.0f;
    texDensityV = 1.0f;
    streams.color0 = streams.tex0 = vidPASS_NO_STREAM;
}

inline void vidPASS_OBJ_LM::Clear()
{
    source = vidLM_SOURCE_NONE;
    texDif.Release();
    texDir.Release();
    maxIntensity = 0.0f;
    streams.color0 = streams.color1 = streams.tex0 = vidPASS_NO_STREAM;
}

inline void vidPASS_OBJ_LAYER::Clear()
{
    detailDens_RefIntens = 1.0f;
    texDensityU = 1.0f;
    texDensityV = 1.0f;
    texDiff.Release();
    texNM.Release();
    texSpec.Release();
    texDet.Release();
    texRef.Release();
    mask = vidLAYER_MASK_TEX_MUL_VERTEX;
    vcMaskComp = 0;
    blend = vidLAYER_BLEND_NONE;
    streams.color0 = streams.tex0 = streams.tang0 = vidPASS_NO_STREAM;
}

// geom from two stream-mask words (the high word read as 16 bits): texture
// coordinates, normals, tangent and colour sets, nothing else. Returns bit
// 0 of the high word (colour set 2).
uint32_t FormatFlagsOf(vidPASS_OBJ& record, uint32_t low, uint32_t high);

// geom of a geometry from the union of its streams' words: FormatFlagsOf,
// then the compression bits (compressed positions and normals, the normal
// in the fourth position component; compressed texture-coordinate and
// tangent sets when every set present is so, also when none is).
void GeometryFormatFlagsOf(vidPASS_OBJ& record, uint32_t low, uint32_t high);
// The geom bits GeometryFormatFlagsOf gives.
uint32_t GeometryFormatBits(uint32_t low, uint32_t high);

// The selector of a set number: its low eight bits (so -1 reads -1).
inline int8_t vidPassStreamByte(int32_t set) { return static_cast<int8_t>(set); }

// The CRC-32 (zlib's) of the record's canonical form: every field in
// declared order as little-endian bytes of its width (floats by their
// bits), each texture as its name and a terminating zero (a null texture as
// the zero alone). Equal records give equal CRCs whatever their padding,
// pointers or use counts.
uint32_t vidPassObjCrc(const vidPASS_OBJ& record);

// The text writer of the object record (vidPASS_OBJ::Write), for code of
// the video layer that does not link the pass library (the shader cache's
// level list); the shell installs it with the pass registrar. Null: none.
using vidPASS_OBJ_WRITER = bool (*)(const vidPASS_OBJ& record, psSECTION& section);
void vidSetPassObjWriter(vidPASS_OBJ_WRITER writer);
vidPASS_OBJ_WRITER vidGetPassObjWriter();
