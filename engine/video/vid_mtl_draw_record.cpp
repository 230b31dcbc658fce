/*
 * Fills and resets the layer groups of a material draw record and turns vertex-format words into
 * its formatFlags. The base and special groups each pair a setter with a clear, while an extra
 * layer has a clear and a decoder for its two mode bytes. Textures go through Assign and Release
 * so that their use counts stay right. GeometryFormatFlagsOf starts from the flags FormatFlagsOf
 * stores and adds the compression bits.
 */
#include "engine/video/vid_mtl_draw_record.h"

// Leaves tint as it was. blendMode becomes 1, not the 0 a newly constructed record starts with.
void vidMTL_DRAW_EXTRA::Clear()
{
    value = 1.0f;
    uv[0] = 1.0f;
    uv[1] = 1.0f;
    for (txmTEXTURE_REF& t : textures)
        t.Release();
    blendMode = 1;
    channel = 0;
    texMode = 0;
    bits[0] = bits[1] = bits[2] = vidMTL_NO_SET;
}

// Some values keep the earlier blendMode or texMode, so the result depends on the state before the
// call. 0x25 reads as 37: high nibble 2 gives blendMode 0, low nibble 5 gives texMode 2. 0x85
// reads as -123: blendMode stays, yet texMode still becomes 2.
void vidMTL_DRAW_EXTRA::SetModes(uint8_t modeByte1, uint8_t modeByte2)
{
    channel = modeByte2 & 0x3;
    // Read as a signed byte: values from 0x80 up are below 32 too.
    if (static_cast<int8_t>(modeByte1) >= 32) {
        // Only 0x20 to 0x7F get here, so the default covers high nibbles 4 and 5.
        switch (modeByte1 >> 4) {
        case 2: blendMode = 0; break;
        case 3: break;
        case 6:
        case 7: blendMode = 2; break;
        default: blendMode = 1; break;
        }
    }
    switch (modeByte1 & 0xF) {
    case 2: texMode = 1; break;
    case 3: texMode = 3; break;
    case 5: texMode = 2; break;
    default: break;
    }
}

void vidMTL_DRAW_RECORD::ClearBase()
{
    baseTexture.Release();
    baseUv[0] = 1.0f;
    baseUv[1] = 1.0f;
    baseBits[0] = baseBits[1] = vidMTL_NO_SET;
}

void vidMTL_DRAW_RECORD::SetBase(txmTEXTURE* texture, float u, float v, int32_t colourSet, int32_t uvSet)
{
    baseTexture.Assign(texture);
    baseUv[0] = u;
    baseUv[1] = v;
    baseBits[0] = vidMtlSetByte(colourSet);
    baseBits[1] = vidMtlSetByte(uvSet);
}

void vidMTL_DRAW_RECORD::ClearSpecial()
{
    specialMode = 0;
    specialTextures[0].Release();
    specialTextures[1].Release();
    specialValue = 0;
    specialBits[0] = specialBits[1] = specialBits[2] = vidMTL_NO_SET;
}

void vidMTL_DRAW_RECORD::SetSpecial(txmTEXTURE* texture0, txmTEXTURE* texture1, uint32_t value, bool fromVertices,
                                    int32_t colourSet0, int32_t colourSet1, int32_t uvSet)
{
    // Never 0 here, so the mode alone tells a set special layer from a cleared one.
    specialMode = fromVertices ? 2 : 1;
    specialTextures[0].Assign(texture0);
    specialTextures[1].Assign(texture1);
    specialValue = value;
    specialBits[0] = vidMtlSetByte(colourSet0);
    specialBits[1] = vidMtlSetByte(colourSet1);
    specialBits[2] = vidMtlSetByte(uvSet);
}

namespace {

// Format word bits and the record bits they give.
struct MTL_FORMAT_BIT {
    bool high;
    uint32_t source;
    uint32_t target;
};

// Record bit 0x40 has no entry, as GeometryFormatFlagsOf sets it. A low word of 0x11000 gives 0x20
// | 0x80 = 0xA0.
constexpr MTL_FORMAT_BIT kMtlFormatBits[] = {
    {true, 0x10, 0x1},       {true, 0x20, 0x2},       {true, 0x40, 0x4},          {true, 0x80, 0x8},
    {true, 0x100, 0x10},     {false, 0x1000, 0x20},   {false, 0x10000, 0x80},     {false, 0x20000, 0x100},
    {false, 0x40000, 0x200}, {false, 0x80000, 0x400}, {false, 0x40000000, 0x800}, {false, 0x80000000u, 0x1000},
    {true, 0x1, 0x2000},
};

// Every set i of 0..4 present (present << i) is also marked (marked << i);
// true when none is present.
bool MtlEverySetMarked(uint32_t word, uint32_t present, uint32_t marked)
{
    // With present 0x10 and marked 0x200, the word 0x230 has sets 0 and 1 but marks only set 0, so
    // the result is false; 0x630 gives true.
    for (int i = 0; i < vidMTL_UV_SETS; ++i)
        if ((word & (present << i)) && !(word & (marked << i)))
            return false;
    return true;
}

}   // namespace

uint32_t FormatFlagsOf(vidMTL_DRAW_RECORD& record, uint32_t low, uint32_t high)
{
    high &= 0xFFFF;
    uint32_t flags = 0;
    for (const MTL_FORMAT_BIT& b : kMtlFormatBits)
        if (((b.high ? high : low) & b.source) != 0)
            flags |= b.target;
    record.formatFlags = flags;
    return high & 1;
}

void GeometryFormatFlagsOf(vidMTL_DRAW_RECORD& record, uint32_t low, uint32_t high)
{
    // Must come first: it overwrites formatFlags, so bits added earlier would be lost. Its return
    // value can be dropped because the same bit is already in the flags as 0x2000.
    FormatFlagsOf(record, low, high);
    uint32_t flags = record.formatFlags;
    if (low & 0x8)
        flags |= vidMTL_GEOM_COMPR_VERT;
    if (MtlEverySetMarked(high, 0x10, 0x200))
        flags |= vidMTL_GEOM_COMPR_TEX;
    if (MtlEverySetMarked(low, 0x10000, 0x200000))
        flags |= vidMTL_GEOM_COMPR_TANG;
    if (low & 0x2000)
        flags |= vidMTL_GEOM_COMPR_NORM;
    if (low & 0x8000)
        flags |= vidMTL_GEOM_NORM_IN_VERT4;
    record.formatFlags = flags;
}
