// vidMTL_DRAW_RECORD: the material draw record of one drawable part (one
// render record of an object's render data). It is a compact, fixed-layout
// summary of what the part's object, material layers and vertex format
// bring to the render passes: the passes read it when they classify the
// part and build its shader variants.
//
// Layer groups of the record (a layer list splits into a base layer, a
// special layer and up to three extra layers, see vidMTL_LAYER_REFS):
//   base     baseTexture, baseUv (the texel values of its UV set), baseBits
//            {colour set, UV set}; beside them the base layer's render
//            parameters that the material setup keeps here (textureSlot,
//            the tint word; detailTexture, reflectTexture, detailValue)
//   special  two textures, a value word (the layer's intensity limit), a
//            mode (0 none, 1 from a texture, 2 from vertices) and the bits
//            {colour set 0, colour set 1, UV set}
//   extra    three sub-records, vidMTL_DRAW_EXTRA
// Set numbers are stored as bytes: a set of -1 (none) and a missing layer
// both read 255.
//
// The textures are counted references (txmTEXTURE_REF): every texture the
// record stores adds one use, every texture replaced or cleared gives its
// use back; copying a record counts the copy's uses.
//
// The fills that read an object and its layers (FillDrawRecord,
// FillDefaultDrawRecord) live with the layers in the object library,
// engine/draw/vid_mtl_draw_fill.h; what is here reads only the record and
// vertex format words. Records take no locks: they are filled on the
// loading thread or under the video lock.
#pragma once

#include <cstdint>

#include "engine/video/txm_texture.h"

// Bits of formatFlags: which vertex elements the geometry brings.
inline constexpr uint32_t vidMTL_GEOM_TEX0 = 0x1;             // << i, UV set i = 0..4
inline constexpr uint32_t vidMTL_GEOM_NORM = 0x20;            // normals
inline constexpr uint32_t vidMTL_GEOM_NORM_IN_VERT4 = 0x40;   // the normal in the fourth position component
inline constexpr uint32_t vidMTL_GEOM_TANG0 = 0x80;           // << i, tangent set i = 0..3
inline constexpr uint32_t vidMTL_GEOM_COL0 = 0x800;           // << i, colour set i = 0..2
inline constexpr uint32_t vidMTL_GEOM_COMPR_VERT = 0x4000;    // 16-bit positions
inline constexpr uint32_t vidMTL_GEOM_COMPR_TEX = 0x8000;     // every UV set it has is 16-bit (or it has none)
inline constexpr uint32_t vidMTL_GEOM_COMPR_TANG = 0x10000;   // every tangent set it has is packed (or none)
inline constexpr uint32_t vidMTL_GEOM_COMPR_NORM = 0x20000;   // packed normals

// The byte of a set number or a field of a missing layer: none.
inline constexpr uint8_t vidMTL_NO_SET = 255;
// Number of UV sets whose texel values a geometry part keeps.
inline constexpr int32_t vidMTL_UV_SETS = 5;

// One extra layer of the record.
struct vidMTL_DRAW_EXTRA {
    // The layer's tint word (ARGB), kept here by the material setup.
    uint32_t tint = 0xFFFFFFFFu;
    // Detail density or reflection intensity (material setup); 1.0 without
    // a layer.
    float value = 1.0f;
    // The texel values of the layer's UV set (row 0, row 1); 1.0 and 1.0
    // without a set.
    float uv[2] = {1.0f, 1.0f};
    // Diffuse, normal map, specular (the layer's first, third and second
    // textures), then detail and reflection (material setup).
    txmTEXTURE_REF textures[5];
    uint8_t blendMode = 0;
    uint8_t channel = 0;   // vertex-colour channel of the blend mask, 0-3
    uint8_t texMode = 0;
    // Colour set, UV set, tangent set.
    uint8_t bits[3] = {vidMTL_NO_SET, vidMTL_NO_SET, vidMTL_NO_SET};

    // The state without a layer: blendMode 1, channel 0, texMode 0, all
    // five textures cleared, value and uv 1.0, bits 255.
    void Clear();
    // blendMode and texMode from the layer's first mode byte, channel from
    // bits 0-1 of its second. The first byte read as a signed byte: below
    // 32 leaves blendMode; else its high nibble 2 gives 0, 3 leaves it, 6
    // or 7 give 2, any other 1. Its low nibble 2 gives texMode 1, 3 gives
    // 3, 5 gives 2, any other leaves texMode.
    void SetModes(uint8_t modeByte1, uint8_t modeByte2);
};

struct vidMTL_DRAW_RECORD {
    uint8_t kind = 0;        // the caller's value, 1 for world-space geometry
    uint8_t layerMode = 0;   // 0, 1 skinned, 2 compound skin
    uint8_t splitMode = 0;   // 0, 1, 2
    float biasA = 0.0f;      // -5e-7 x the object's bias level
    float biasB = 0.0f;      // minus the bias level
    float averageScale = 1.0f;
    uint8_t flag26 = 0;
    uint32_t formatFlags = 0;   // vidMTL_GEOM_... bits
    // The base layer's tint word; -1 (white) after the default fill.
    int32_t textureSlot = -1;
    txmTEXTURE_REF baseTexture;
    txmTEXTURE_REF detailTexture;    // material setup
    txmTEXTURE_REF reflectTexture;   // material setup
    float detailValue = 1.0f;        // material setup
    float baseUv[2] = {1.0f, 1.0f};
    uint8_t baseBits[2] = {vidMTL_NO_SET, vidMTL_NO_SET};   // colour set, UV set
    txmTEXTURE_REF specialTextures[2];
    uint32_t specialValue = 0;
    uint8_t specialMode = 0;
    uint8_t specialBits[3] = {vidMTL_NO_SET, vidMTL_NO_SET, vidMTL_NO_SET};
    vidMTL_DRAW_EXTRA extra[3];

    // Without a base layer: baseTexture cleared, baseUv 1.0 and 1.0,
    // baseBits 255 and 255.
    void ClearBase();
    // With a base layer: its texture, its UV set's texel values (u, v) and
    // the bytes of its colour set and UV set.
    void SetBase(txmTEXTURE* texture, float u, float v, int32_t colourSet, int32_t uvSet);
    // Without a special layer: mode 0, both textures cleared, value 0,
    // bits 255.
    void ClearSpecial();
    // With a special layer: mode 2 when fromVertices, else 1.
    void SetSpecial(txmTEXTURE* texture0, txmTEXTURE* texture1, uint32_t value, bool fromVertices, int32_t colourSet0,
                    int32_t colourSet1, int32_t uvSet);
};

// formatFlags from two vertex-format words (the low and high 32 bits of a
// format word; the high word is read as 16 bits): UV sets, normals,
// tangent and colour sets as the vidMTL_GEOM_... bits, nothing else.
// Returns bit 0 of the high word (colour set 2).
uint32_t FormatFlagsOf(vidMTL_DRAW_RECORD& record, uint32_t low, uint32_t high);

// formatFlags of a geometry from the union of its streams' format words:
// FormatFlagsOf, then the compression bits (16-bit positions, packed
// normals, the normal in the fourth position component; 16-bit UV sets and
// packed tangent sets when every set present is so, also when none is).
void GeometryFormatFlagsOf(vidMTL_DRAW_RECORD& record, uint32_t low, uint32_t high);

// The byte of a set number: its low eight bits (so -1, none, reads 255).
inline uint8_t vidMtlSetByte(int32_t set) { return static_cast<uint8_t>(set); }
