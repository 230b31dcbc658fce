/*
 * Keeps one constant table that ties each layer format to its OpenGL storage, transfer layout and
 * swizzle, and answers questions about it. A caller finds an entry by format, or walks the whole
 * table, and hands it to the caps query, which turns what the driver reports for the entry's
 * storage into usage bits. That query needs a current context; the lookups and the two numeric
 * helpers make no OpenGL calls. Nothing here changes after start-up, so the entry pointers handed
 * out stay valid for the whole program.
 */
#include "platform/d3d9/d3d9_gl_formats.h"

#include <epoxy/gl.h>

#include <cmath>

namespace {

constexpr int32_t R = GL_RED, G = GL_GREEN, B = GL_BLUE, A = GL_ALPHA, I = GL_ONE, O = GL_ZERO;

// clang-format off
const d3d9GL_FORMAT kFormats[] = {
    {D3DFMT_A8R8G8B8, d3d9GL_COLOUR, GL_SRGB8_ALPHA8, GL_BGRA, GL_UNSIGNED_BYTE, {R, G, B, A}, true, false},
    {D3DFMT_X8R8G8B8, d3d9GL_COLOUR, GL_SRGB8_ALPHA8, GL_BGRA, GL_UNSIGNED_BYTE, {R, G, B, I}, true, false},
    {D3DFMT_A8B8G8R8, d3d9GL_COLOUR, GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, {R, G, B, A}, true, false},
    {D3DFMT_X8B8G8R8, d3d9GL_COLOUR, GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, {R, G, B, I}, true, false},
    {D3DFMT_R5G6B5, d3d9GL_COLOUR, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, {R, G, B, I}, false, false},
    {D3DFMT_X1R5G5B5, d3d9GL_COLOUR, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, {R, G, B, I}, false, false},
    {D3DFMT_A1R5G5B5, d3d9GL_COLOUR, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, {R, G, B, A}, false, false},
    {D3DFMT_A4R4G4B4, d3d9GL_COLOUR, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, {R, G, B, A}, false, false},
    {D3DFMT_X4R4G4B4, d3d9GL_COLOUR, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, {R, G, B, I}, false, false},
    {D3DFMT_A2R10G10B10, d3d9GL_COLOUR, GL_RGB10_A2, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV, {R, G, B, A}, false, false},
    {D3DFMT_A2B10G10R10, d3d9GL_COLOUR, GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, {R, G, B, A}, false, false},
    // One and two channels as swizzles over red and red-green.
    {D3DFMT_L8, d3d9GL_COLOUR, GL_SR8_EXT, GL_RED, GL_UNSIGNED_BYTE, {R, R, R, I}, true, false},
    {D3DFMT_A8, d3d9GL_COLOUR, GL_R8, GL_RED, GL_UNSIGNED_BYTE, {O, O, O, R}, false, false},
    {D3DFMT_A8L8, d3d9GL_COLOUR, GL_SRG8_EXT, GL_RG, GL_UNSIGNED_BYTE, {R, R, R, G}, true, false},
    {D3DFMT_L16, d3d9GL_COLOUR, GL_R16, GL_RED, GL_UNSIGNED_SHORT, {R, R, R, I}, false, false},
    {D3DFMT_V8U8, d3d9GL_COLOUR, GL_RG8_SNORM, GL_RG, GL_BYTE, {R, G, I, I}, false, false},
    {D3DFMT_Q8W8V8U8, d3d9GL_COLOUR, GL_RGBA8_SNORM, GL_RGBA, GL_BYTE, {R, G, B, A}, false, false},
    {D3DFMT_V16U16, d3d9GL_COLOUR, GL_RG16_SNORM, GL_RG, GL_SHORT, {R, G, I, I}, false, false},
    {D3DFMT_G16R16, d3d9GL_COLOUR, GL_RG16, GL_RG, GL_UNSIGNED_SHORT, {R, G, I, I}, false, false},
    {D3DFMT_A16B16G16R16, d3d9GL_COLOUR, GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, {R, G, B, A}, false, false},
    {D3DFMT_R16F, d3d9GL_COLOUR, GL_R16F, GL_RED, GL_HALF_FLOAT, {R, I, I, I}, false, false},
    {D3DFMT_G16R16F, d3d9GL_COLOUR, GL_RG16F, GL_RG, GL_HALF_FLOAT, {R, G, I, I}, false, false},
    {D3DFMT_A16B16G16R16F, d3d9GL_COLOUR, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, {R, G, B, A}, false, false},
    {D3DFMT_R32F, d3d9GL_COLOUR, GL_R32F, GL_RED, GL_FLOAT, {R, I, I, I}, false, false},
    {D3DFMT_G32R32F, d3d9GL_COLOUR, GL_RG32F, GL_RG, GL_FLOAT, {R, G, I, I}, false, false},
    {D3DFMT_A32B32G32R32F, d3d9GL_COLOUR, GL_RGBA32F, GL_RGBA, GL_FLOAT, {R, G, B, A}, false, false},
    // Block formats; the premultiplied ones store as their plain twins.
    {D3DFMT_DXT1, d3d9GL_COMPRESSED, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT, 0, 0, {R, G, B, A}, true, false},
    {D3DFMT_DXT2, d3d9GL_COMPRESSED, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, 0, 0, {R, G, B, A}, true, false},
    {D3DFMT_DXT3, d3d9GL_COMPRESSED, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, 0, 0, {R, G, B, A}, true, false},
    {D3DFMT_DXT4, d3d9GL_COMPRESSED, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, 0, 0, {R, G, B, A}, true, false},
    {D3DFMT_DXT5, d3d9GL_COMPRESSED, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, 0, 0, {R, G, B, A}, true, false},
    // The one- and two-channel block formats are RGTC1 and RGTC2: the one
    // channel samples as grey, the first of two as green and the second as
    // red (as the engine's own decoder reads them).
    {D3DFMT_ATI1, d3d9GL_COMPRESSED, GL_COMPRESSED_RED_RGTC1, 0, 0, {R, R, R, I}, false, false},
    {D3DFMT_ATI2, d3d9GL_COMPRESSED, GL_COMPRESSED_RG_RGTC2, 0, 0, {G, R, I, I}, false, false},
    // Depth: the plain formats sample as comparisons (shadow maps), the
    // vendor formats INTZ, DF24 and DF16 as their depth in every channel.
    {D3DFMT_D24S8, d3d9GL_DEPTH_STENCIL, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, {R, R, R, R}, false, true},
    {D3DFMT_D24X8, d3d9GL_DEPTH, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, {R, R, R, R}, false, true},
    {D3DFMT_D16, d3d9GL_DEPTH, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, {R, R, R, R}, false, true},
    {D3DFMT_D16_LOCKABLE, d3d9GL_DEPTH, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, {R, R, R, R}, false, true},
    {D3DFMT_D32, d3d9GL_DEPTH, GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, {R, R, R, R}, false, true},
    {D3DFMT_D32F_LOCKABLE, d3d9GL_DEPTH, GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, {R, R, R, R}, false, true},
    {D3DFMT_INTZ, d3d9GL_DEPTH_STENCIL, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, {R, R, R, R}, false, false},
    {D3DFMT_DF24, d3d9GL_DEPTH, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, {R, R, R, R}, false, false},
    {D3DFMT_DF16, d3d9GL_DEPTH, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, {R, R, R, R}, false, false},
    {D3DFMT_NULL, d3d9GL_NO_STORAGE, 0, 0, 0, {R, G, B, A}, false, false},
};
// clang-format on

GLint Answer(uint32_t internal, GLenum what)
{
    // A query OpenGL rejects with an error writes nothing, so the answer stays GL_NONE, which
    // equals neither GL_TRUE nor GL_FULL_SUPPORT and reads as a no.
    GLint answer = GL_NONE;
    // Asked for 2D textures only; the answer is not specific to cube or volume textures. The 1 is
    // the room in `answer`, a single value.
    glGetInternalformativ(GL_TEXTURE_2D, internal, what, 1, &answer);
    return answer;
}

// Questions answered with a level of support.
bool Full(uint32_t internal, GLenum what) { return Answer(internal, what) == GL_FULL_SUPPORT; }

}   // namespace

// A linear search by the layer's format.
const d3d9GL_FORMAT* d3d9GlFormat(D3DFORMAT format)
{
    for (const d3d9GL_FORMAT& entry : kFormats)
        if (entry.format == format)
            return &entry;
    return nullptr;
}

const d3d9GL_FORMAT* d3d9GlFormats(uint32_t& count)
{
    // The count includes the D3DFMT_NULL entry, whose internal, external and type are all 0.
    count = uint32_t(sizeof kFormats / sizeof kFormats[0]);
    return kFormats;
}

uint32_t d3d9GlFormatCaps(const d3d9GL_FORMAT& format)
{
    // Answered before any query, because this entry has no internal format to ask about.
    if (format.kind == d3d9GL_NO_STORAGE)
        return D3DUSAGE_RENDERTARGET;
    if (Answer(format.internal, GL_INTERNALFORMAT_SUPPORTED) != GL_TRUE)
        return 0;
    // Every supported format starts with this bit, which keeps a plain texture with no other usage
    // distinct from the 0 of an unsupported one.
    uint32_t usages = D3DUSAGE_WRITEONLY;
    if (format.kind == d3d9GL_DEPTH || format.kind == d3d9GL_DEPTH_STENCIL) {
        // This property answers with a plain true or false, not with a level of support, so Full
        // would not fit.
        if (Answer(format.internal, GL_DEPTH_RENDERABLE) == GL_TRUE)
            usages |= D3DUSAGE_DEPTHSTENCIL;
        // Depth formats leave here and never report dynamic, filter, sRGB or vertex texture usage.
        return usages;
    }
    usages |= D3DUSAGE_DYNAMIC;
    // Only full support counts: a driver that answers GL_CAVEAT_SUPPORT leaves the bit off, here
    // and in the tests below.
    if (Full(format.internal, GL_FILTER))
        usages |= D3DUSAGE_QUERY_FILTER;
    // Block formats are kept out by their kind, whatever the driver says. Mipmap generation is
    // granted together with rendering, without a query of its own.
    if (format.kind == d3d9GL_COLOUR && Full(format.internal, GL_FRAMEBUFFER_RENDERABLE))
        usages |= D3DUSAGE_RENDERTARGET | D3DUSAGE_AUTOGENMIPMAP;
    // The storage is already the sRGB twin, so without the decode extension a sampler could not
    // switch the conversion off and on.
    if (format.srgb && epoxy_has_gl_extension("GL_EXT_texture_sRGB_decode") && Full(format.internal, GL_SRGB_READ))
        usages |= D3DUSAGE_QUERY_SRGBREAD;
    // Reads the render target bit set above, so this test has to come after that one.
    if (format.srgb && format.kind == d3d9GL_COLOUR && (usages & D3DUSAGE_RENDERTARGET) &&
        Full(format.internal, GL_SRGB_WRITE))
        usages |= D3DUSAGE_QUERY_SRGBWRITE;
    // Vertex textures of the shader model 3.0 class: the 32-bit float
    // formats.
    if ((format.format == D3DFMT_R32F || format.format == D3DFMT_A32B32G32R32F) &&
        Full(format.internal, GL_VERTEX_TEXTURE))
        usages |= D3DUSAGE_QUERY_VERTEXTEXTURE;
    // With full support and the decode extension, DXT1 ends with write-only, dynamic, filter and
    // sRGB read; A8R8G8B8 adds render target, mipmap generation and sRGB write.
    return usages;
}

uint32_t d3d9GlDepthBits(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_DF16: return 16;
    // A 32-bit float stores 23 mantissa bits, and those set its precision, not its total size.
    case D3DFMT_D32F_LOCKABLE: return 23;
    case D3DFMT_D32: return 32;
    // Covers D24S8, D24X8, INTZ and DF24, but also any format that has no depth at all, so the
    // result does not tell whether the format is a depth format.
    default: return 24;
    }
}

float d3d9GlSrgbDecode(float encoded)
{
    // The sRGB curve is a straight line near black and a power above it; the two pieces meet at
    // about 0.0031. An input of 0.5 takes the power branch: (0.555 / 1.055) to the 2.4 is about
    // 0.214. Nothing is clamped, so a value above 1 gives a result above 1.
    return encoded <= 0.04045f ? encoded / 12.92f : std::pow((encoded + 0.055f) / 1.055f, 2.4f);
}
