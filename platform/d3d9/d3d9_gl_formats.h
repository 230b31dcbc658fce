// The formats of the OpenGL backend: each format of the layer as the
// OpenGL storage that holds it, the pixel format and type its bytes are
// uploaded and read in (so that a lock's bytes are the layer's own, in its
// byte order: A8R8G8B8 as B, G, R, A), the swizzle that makes it sample as
// the layer's format does (L8 as (l, l, l, 1), A8 as (0, 0, 0, a), missing
// channels of the float formats as 1, ATI1 as grey, ATI2 with its first
// channel as green), and its sRGB twin.
//
// Formats with an sRGB twin are stored in the twin: sRGB reads are then a
// sampler state (EXT_texture_sRGB_decode) and sRGB writes a framebuffer
// state, as the layer switches them, while the bytes stay the same.
//
// d3d9GlFormatCaps answers, for the context current, which usages
// (D3DUSAGE_ and D3DUSAGE_QUERY_ bits) the format allows: what the context
// can really make of it.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9_types.h"

enum d3d9GL_FORMAT_KIND : uint8_t {
    d3d9GL_COLOUR,
    d3d9GL_COMPRESSED,
    d3d9GL_DEPTH,           // depth only
    d3d9GL_DEPTH_STENCIL,   // depth and stencil
    d3d9GL_NO_STORAGE,      // D3DFMT_NULL: a target without a colour attachment
};

struct d3d9GL_FORMAT {
    D3DFORMAT format;
    d3d9GL_FORMAT_KIND kind;
    uint32_t internal;    // the storage (its sRGB twin when it has one)
    uint32_t external;    // pixel format of uploads and reads (0 for block formats)
    uint32_t type;        // their type
    int32_t swizzle[4];   // the source of red, green, blue, alpha
    bool srgb;            // `internal` is an sRGB twin
    bool shadow;          // a depth texture samples as a depth comparison
};

// The format's entry; null for one the backend does not hold.
const d3d9GL_FORMAT* d3d9GlFormat(D3DFORMAT format);
// Every entry, for the capability table.
const d3d9GL_FORMAT* d3d9GlFormats(uint32_t& count);
// The usages the current context allows the format (0: none; then not even
// a plain texture).
uint32_t d3d9GlFormatCaps(const d3d9GL_FORMAT& format);
// The linear value of an sRGB-encoded channel value (0-1): what an sRGB
// target's encode on writing turns back into that value.
float d3d9GlSrgbDecode(float encoded);
// Bits of one depth unit of the format's depth (24 for D24S8, 16 for D16, 23
// for float depth): what a depth bias is scaled by.
uint32_t d3d9GlDepthBits(D3DFORMAT format);
