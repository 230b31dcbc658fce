/*
 * Describes Direct3D 9 formats, primitives and rectangles to the video driver through free
 * functions that keep no state. One size table, counted per texel or per 4x4 block, feeds the row
 * size and row count functions, and the block format test tells them when to divide by four. The
 * solid colour function packs its bytes on its own, and for each format it handles the count it
 * answers matches that table. A new format therefore has to be added to each switch that concerns
 * it, since a value a switch doesn't list gets its fallback answer: 0, false or "?".
 */
#include "platform/d3d9/d3d9_types.h"

#include <algorithm>

namespace {

// Bytes of one texel, or of one 4x4 block for the block formats.
uint32_t UnitBytes(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_A32B32G32R32F:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
    case D3DFMT_ATI2: return 16;
    case D3DFMT_A16B16G16R16:
    case D3DFMT_A16B16G16R16F:
    case D3DFMT_G32R32F:
    case D3DFMT_DXT1:
    case D3DFMT_ATI1: return 8;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A2B10G10R10:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
    case D3DFMT_G16R16:
    case D3DFMT_A2R10G10B10:
    case D3DFMT_Q8W8V8U8:
    case D3DFMT_V16U16:
    case D3DFMT_D32:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
    case D3DFMT_D32F_LOCKABLE:
    case D3DFMT_R32F:
    case D3DFMT_G16R16F:
    case D3DFMT_INDEX32:
    case D3DFMT_INTZ:
    case D3DFMT_DF24: return 4;
    case D3DFMT_R8G8B8: return 3;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8P8:
    case D3DFMT_A8L8:
    case D3DFMT_V8U8:
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D15S1:
    case D3DFMT_D16:
    case D3DFMT_L16:
    case D3DFMT_INDEX16:
    case D3DFMT_R16F:
    case D3DFMT_DF16: return 2;
    case D3DFMT_R3G3B2:
    case D3DFMT_A8:
    case D3DFMT_P8:
    case D3DFMT_L8:
    case D3DFMT_A4L4: return 1;
    // D3DFMT_NULL and D3DFMT_UNKNOWN end here, and the 0 makes both the row size and the row count
    // 0.
    default: return 0;
    }
}

}   // namespace

bool d3d9IsBlockFormat(D3DFORMAT format)
{
    // A format listed here must have its bytes per block in UnitBytes, not per texel, or row sizes
    // come out wrong.
    switch (format) {
    case D3DFMT_DXT1:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
    case D3DFMT_ATI1:
    case D3DFMT_ATI2: return true;
    default: return false;
    }
}

bool d3d9IsDepthFormat(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D32:
    case D3DFMT_D15S1:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
    case D3DFMT_D16:
    case D3DFMT_D32F_LOCKABLE:
    case D3DFMT_INTZ:
    case D3DFMT_DF16:
    case D3DFMT_DF24: return true;
    default: return false;
    }
}

uint32_t d3d9RowBytes(D3DFORMAT format, uint32_t width)
{
    uint32_t unit = UnitBytes(format);
    // A partly covered block still takes a whole one: a DXT1 row 10 texels wide is (10 + 3) / 4 =
    // 3 blocks, so 24 bytes. The arithmetic is 32-bit and wraps for huge widths.
    if (d3d9IsBlockFormat(format))
        return ((width + 3) / 4) * unit;
    return width * unit;
}

uint32_t d3d9RowCount(D3DFORMAT format, uint32_t height)
{
    // Without this test a format with no storage would answer its full height, as the line below
    // looks only at the block layout.
    if (UnitBytes(format) == 0)
        return 0;
    return d3d9IsBlockFormat(format) ? (height + 3) / 4 : height;
}

namespace {

// Keeps the top bits of an 8-bit channel, cutting rather than rounding: 0x87 in 5 bits is 16. bits
// must be 1 to 8.
uint32_t Channel(uint32_t argb, int shift, int bits) { return ((argb >> shift) & 0xFF) >> (8 - bits); }

uint16_t To565(uint32_t argb)
{
    return uint16_t(Channel(argb, 16, 5) << 11 | Channel(argb, 8, 6) << 5 | Channel(argb, 0, 5));
}

void Store(uint8_t* unit, uint32_t value, uint32_t bytes)
{
    // Writes the low byte first whatever the host's byte order. bytes may be at most 4, since a
    // shift by 32 is undefined.
    for (uint32_t i = 0; i < bytes; ++i)
        unit[i] = uint8_t(value >> (8 * i));
}

// A colour block of one colour: both end points the colour, every index 0.
void ColourBlock(uint8_t* unit, uint32_t argb)
{
    const uint16_t c = To565(argb);
    // Equal end points select DXT1's three-colour mode, where index 3 means transparent black;
    // index 0 still gives the first end point, so the block stays opaque.
    Store(unit, c, 2);
    Store(unit + 2, c, 2);
    Store(unit + 4, 0, 4);
}

}   // namespace

uint32_t d3d9SolidUnit(D3DFORMAT format, uint32_t argb, uint8_t unit[16])
{
    const uint32_t a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    switch (format) {
    case D3DFMT_A8R8G8B8: Store(unit, argb, 4); return 4;
    // The unused byte is filled with 0xFF, so the texel reads as opaque if taken as A8R8G8B8.
    case D3DFMT_X8R8G8B8: Store(unit, argb | 0xFF000000u, 4); return 4;
    case D3DFMT_A8B8G8R8: Store(unit, a << 24 | b << 16 | g << 8 | r, 4); return 4;
    case D3DFMT_X8B8G8R8: Store(unit, 0xFF000000u | b << 16 | g << 8 | r, 4); return 4;
    case D3DFMT_R8G8B8: Store(unit, argb, 3); return 3;
    case D3DFMT_R5G6B5: Store(unit, To565(argb), 2); return 2;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
        // Alpha keeps only its top bit, so 128 and above sets it: 0x80FF0000 becomes 0xFC00.
        Store(unit, (a >> 7) << 15 | Channel(argb, 16, 5) << 10 | Channel(argb, 8, 5) << 5 | Channel(argb, 0, 5), 2);
        return 2;
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
        Store(unit, (a >> 4) << 12 | Channel(argb, 16, 4) << 8 | Channel(argb, 8, 4) << 4 | Channel(argb, 0, 4), 2);
        return 2;
    case D3DFMT_A8: unit[0] = uint8_t(a); return 1;
    // Luminance is the red channel alone, not a weighted sum; green and blue are ignored.
    case D3DFMT_L8: unit[0] = uint8_t(r); return 1;
    case D3DFMT_A8L8: Store(unit, a << 8 | r, 2); return 2;
    case D3DFMT_DXT1: ColourBlock(unit, argb); return 8;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
        // The product copies the 4-bit alpha into eight texels, and the two words cover all 16:
        // alpha 0x80 gives 0x88888888.
        Store(unit, 0x11111111u * (a >> 4), 4);
        Store(unit + 4, 0x11111111u * (a >> 4), 4);
        ColourBlock(unit + 8, argb);
        return 16;
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
        // Both alpha end points are equal and the 48 index bits are 0, so every texel takes the
        // first end point, exactly the alpha asked for. The indices need two calls because Store
        // handles four bytes at most.
        unit[0] = uint8_t(a);
        unit[1] = uint8_t(a);
        Store(unit + 2, 0, 4);
        Store(unit + 6, 0, 2);
        ColourBlock(unit + 8, argb);
        return 16;
    // Nothing is written to unit here. Some formats with a known size, such as D3DFMT_G16R16, also
    // end here, so callers must check for 0.
    default: return 0;
    }
}

const char* d3d9FormatName(D3DFORMAT format)
{
    // The answers are string literals, so they stay valid and must not be freed. A format can have
    // a size in UnitBytes and still be "?" here, as D3DFMT_P8 is.
    switch (format) {
    // clang-format off
    case D3DFMT_R8G8B8: return "D3DFMT_R8G8B8";
    case D3DFMT_A8R8G8B8: return "D3DFMT_A8R8G8B8";
    case D3DFMT_X8R8G8B8: return "D3DFMT_X8R8G8B8";
    case D3DFMT_R5G6B5: return "D3DFMT_R5G6B5";
    case D3DFMT_X1R5G5B5: return "D3DFMT_X1R5G5B5";
    case D3DFMT_A1R5G5B5: return "D3DFMT_A1R5G5B5";
    case D3DFMT_A4R4G4B4: return "D3DFMT_A4R4G4B4";
    case D3DFMT_A8: return "D3DFMT_A8";
    case D3DFMT_L8: return "D3DFMT_L8";
    case D3DFMT_A8L8: return "D3DFMT_A8L8";
    case D3DFMT_V8U8: return "D3DFMT_V8U8";
    case D3DFMT_G16R16: return "D3DFMT_G16R16";
    case D3DFMT_A2R10G10B10: return "D3DFMT_A2R10G10B10";
    case D3DFMT_A16B16G16R16: return "D3DFMT_A16B16G16R16";
    case D3DFMT_D16: return "D3DFMT_D16";
    case D3DFMT_D24S8: return "D3DFMT_D24S8";
    case D3DFMT_D24X8: return "D3DFMT_D24X8";
    case D3DFMT_D32: return "D3DFMT_D32";
    case D3DFMT_INDEX16: return "D3DFMT_INDEX16";
    case D3DFMT_INDEX32: return "D3DFMT_INDEX32";
    case D3DFMT_R16F: return "D3DFMT_R16F";
    case D3DFMT_G16R16F: return "D3DFMT_G16R16F";
    case D3DFMT_A16B16G16R16F: return "D3DFMT_A16B16G16R16F";
    case D3DFMT_R32F: return "D3DFMT_R32F";
    case D3DFMT_G32R32F: return "D3DFMT_G32R32F";
    case D3DFMT_A32B32G32R32F: return "D3DFMT_A32B32G32R32F";
    case D3DFMT_DXT1: return "DXT1";
    case D3DFMT_DXT2: return "DXT2";
    case D3DFMT_DXT3: return "DXT3";
    case D3DFMT_DXT4: return "DXT4";
    case D3DFMT_DXT5: return "DXT5";
    case D3DFMT_ATI1: return "ATI1";
    case D3DFMT_ATI2: return "ATI2";
    case D3DFMT_DF16: return "DF16";
    case D3DFMT_DF24: return "DF24";
    case D3DFMT_INTZ: return "INTZ";
    case D3DFMT_NULL: return "NULL";
    // clang-format on
    default: return "?";
    }
}

uint32_t d3d9FullMipChain(uint32_t width, uint32_t height, uint32_t depth)
{
    uint32_t levels = 1;
    // Runs until the largest side is 1, while sides already there are held at 1: 256 x 64 gives 9
    // levels, 5 x 1 gives 3. A size of 0 counts like 1.
    while (width > 1 || height > 1 || depth > 1) {
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
        depth = std::max(1u, depth / 2);
        ++levels;
    }
    return levels;
}

uint64_t d3d9PrimitiveVertices(D3DPRIMITIVETYPE type, uint32_t count)
{
    // The count is widened before the arithmetic so that large counts don't wrap at 32 bits. A
    // count of 0 still answers 1 for a line strip and 2 for a triangle strip or fan.
    switch (type) {
    case D3DPT_POINTLIST: return count;
    case D3DPT_LINELIST: return uint64_t(count) * 2;
    case D3DPT_LINESTRIP: return uint64_t(count) + 1;
    case D3DPT_TRIANGLELIST: return uint64_t(count) * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return uint64_t(count) + 2;
    }
    return 0;
}

RECT d3d9IntersectRect(RECT a, RECT b)
{
    RECT r = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
    // Rectangles that don't meet give a right edge before the left: 0-10 and 20-30 give left 20,
    // right 10, pulled up to 20. Each axis is handled alone, so an empty result can still have a
    // height, and a test for emptiness must look at both.
    if (r.right < r.left)
        r.right = r.left;
    if (r.bottom < r.top)
        r.bottom = r.top;
    return r;
}
