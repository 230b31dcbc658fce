/*
 * Fills parts of the object record from raw material and geometry values and condenses a whole
 * record into a checksum. Format words go through one shift expression, which a compile-time loop
 * checks against a readable table; the geometry variant adds the compression bits on top. The
 * checksum first lays the fields out in a byte buffer in a fixed order, then runs zlib over it. A
 * file-wide pointer holds the installed text writer.
 */
#include "engine/video/vid_pass_obj.h"

#include <zlib.h>

#include <bit>
#include <cstring>
#include <vector>

// Leaves tint, texDet, texRef and detailDens_RefIntens as they were. Clear does not touch these
// four either, so a reused record keeps them until something else writes them.
void vidPASS_OBJ_BASE::Set(txmTEXTURE* texture, float u, float v, int32_t colourSet, int32_t texSet)
{
    tex.Assign(texture);
    texDensityU = u;
    texDensityV = v;
    streams.color0 = vidPassStreamByte(colourSet);
    streams.tex0 = vidPassStreamByte(texSet);
}

void vidPASS_OBJ_LM::Set(txmTEXTURE* colour, txmTEXTURE* direction, float intensity, bool fromVertices,
                         int32_t colourSet0, int32_t colourSet1, int32_t texSet)
{
    // Follows fromVertices alone; both textures are assigned below in either case.
    source = fromVertices ? vidLM_SOURCE_VERTEX : vidLM_SOURCE_TEX;
    texDif.Assign(colour);
    texDir.Assign(direction);
    maxIntensity = intensity;
    streams.color0 = vidPassStreamByte(colourSet0);
    streams.color1 = vidPassStreamByte(colourSet1);
    streams.tex0 = vidPassStreamByte(texSet);
}

void vidPASS_OBJ_LAYER::SetModes(uint8_t modeByte1, uint8_t modeByte2)
{
    vcMaskComp = modeByte2 & 0x3;
    // Read as a signed byte: values from 0x80 up are below 32 too.
    if (static_cast<int8_t>(modeByte1) >= 32) {
        // Only high nibbles 2 to 7 get here, so default serves 4 and 5. 0x25 gives "vertex", while
        // 0x85 reads as -123 and skips this switch, keeping the old mask.
        switch (modeByte1 >> 4) {
        case 2: mask = vidLAYER_MASK_VERTEX; break;
        case 3: break;
        case 6:
        case 7: mask = vidLAYER_MASK_MASK_MUL_VERTEX; break;
        default: mask = vidLAYER_MASK_TEX_MUL_VERTEX; break;
        }
    }
    // Runs for every first byte, so 0x85 still gives "mul" from its low nibble. Because some
    // values keep the old mask or blend, a reused layer needs Clear first if the result is to
    // depend on the two bytes alone.
    switch (modeByte1 & 0xF) {
    case 2: blend = vidLAYER_BLEND_BLEND; break;
    case 3: blend = vidLAYER_BLEND_ADD; break;
    case 5: blend = vidLAYER_BLEND_MUL; break;
    default: break;
    }
}

namespace {

// Format word bits and the record bits they give.
struct MTL_FORMAT_BIT {
    // True when source is a bit of the high word, false for the low word.
    bool high;
    uint32_t source;
    uint32_t target;
};

constexpr MTL_FORMAT_BIT kMtlFormatBits[] = {
    {true, 0x10, 0x1},       {true, 0x20, 0x2},       {true, 0x40, 0x4},          {true, 0x80, 0x8},
    {true, 0x100, 0x10},     {false, 0x1000, 0x20},   {false, 0x10000, 0x80},     {false, 0x20000, 0x100},
    {false, 0x40000, 0x200}, {false, 0x80000, 0x400}, {false, 0x40000000, 0x800}, {false, 0x80000000u, 0x1000},
    {true, 0x1, 0x2000},
};

// The table by shifts: its sources lie in runs that keep their distance
// to their targets (high 0x10-0x100 and 0x1, low 0x1000, 0x10000-0x80000
// and 0x40000000-0x80000000).
constexpr uint32_t MtlFormatBitsOf(uint32_t low, uint32_t high)
{
    // Each mask cuts a run off from its neighbours: high 0x200 shifts down to 0x20 and is dropped
    // by 0x1F. Low 0x10000 gives 0x80 and low 0x40000000 gives 0x800.
    return ((high >> 4) & 0x1F) | ((high & 0x1) << 13) | ((low >> 7) & 0x20) | ((low >> 9) & 0x780) |
           ((low >> 19) & 0x1800);
}

// Every bit of either word gives what the table gives it, and nothing
// where the table has no entry.
constexpr bool MtlFormatShiftsMatchTable()
{
    // Testing one bit at a time covers all words, since the shifts, masks and ORs treat each input
    // bit on its own and a word's result is the OR of its bits' results.
    for (int word = 0; word < 2; ++word)
        for (int bit = 0; bit < 32; ++bit) {
            const uint32_t source = uint32_t(1) << bit;
            uint32_t expected = 0;
            for (const MTL_FORMAT_BIT& b : kMtlFormatBits)
                if (b.high == (word == 1) && b.source == source)
                    expected |= b.target;
            if (MtlFormatBitsOf(word == 0 ? source : 0, word == 1 ? source : 0) != expected)
                return false;
        }
    return true;
}
// A change to the table or the shifts that the other does not follow stops the build here.
static_assert(MtlFormatShiftsMatchTable());

// Every set i of 0..4 present (present << i) is also marked (marked << i);
// true when none is present. `present` and `marked` are single bits.
constexpr bool MtlEverySetMarked(uint32_t word, uint32_t present, uint32_t marked)
{
    // Both groups are shifted down to bit 0 so that set i and its mark line up. For texture
    // coordinates, high 0x630 gives sets 3 and marks 3, hence true; high 0x230 gives sets 3 and
    // marks 1, leaving set 1 unmarked, hence false.
    const uint32_t sets = (word >> std::countr_zero(present)) & 0x1F;
    const uint32_t marks = (word >> std::countr_zero(marked)) & 0x1F;
    return (sets & ~marks) == 0;
}

}   // namespace

uint32_t FormatFlagsOf(vidPASS_OBJ& record, uint32_t low, uint32_t high)
{
    high &= 0xFFFF;
    // Replaces geom whole, so compression bits set earlier are lost.
    record.geom = MtlFormatBitsOf(low, high);
    return high & 1;
}

void GeometryFormatFlagsOf(vidPASS_OBJ& record, uint32_t low, uint32_t high)
{
    record.geom = GeometryFormatBits(low, high);
}

uint32_t GeometryFormatBits(uint32_t low, uint32_t high)
{
    uint32_t flags = MtlFormatBitsOf(low, high & 0xFFFF);
    if (low & 0x8)
        flags |= vidPASS_GEOM_COMPR_VERT;
    // With no set present nothing can be unmarked, so this bit and the tangent one below are both
    // set: two zero words give 0x18000, not 0.
    if (MtlEverySetMarked(high, 0x10, 0x200))
        flags |= vidPASS_GEOM_COMPR_TEX;
    if (MtlEverySetMarked(low, 0x10000, 0x200000))
        flags |= vidPASS_GEOM_COMPR_TANG;
    if (low & 0x2000)
        flags |= vidPASS_GEOM_COMPR_NORM;
    if (low & 0x8000)
        flags |= vidPASS_GEOM_NORM_IN_VERT4;
    return flags;
}

// --- canonical form and the text writer -----------------------------------------------------

namespace {

// The canonical bytes of a record, field by field.
class PASS_OBJ_CANON {
public:
    void Byte(uint8_t value) { m_bytes.push_back(value); }
    void Word(uint32_t value)
    {
        // Shifting puts the low byte first whatever the host's byte order: 0x01020304 is stored as
        // 04 03 02 01.
        for (int i = 0; i < 4; ++i)
            m_bytes.push_back(uint8_t(value >> (8 * i)));
    }
    void Float(float value)
    {
        uint32_t bits = 0;
        // Copies the bits, not the value, so 0.0 and -0.0 give different bytes though they compare
        // equal.
        std::memcpy(&bits, &value, sizeof bits);
        Word(bits);
    }
    void Texture(const txmTEXTURE_REF& texture)
    {
        if (texture) {
            const char* name = texture->GetName().CStr();
            m_bytes.insert(m_bytes.end(), name, name + std::strlen(name));
        }
        // The terminator keeps neighbouring names apart: "ab" then "c" differs from "a" then "bc".
        // A null texture and one with an empty name give the same single byte.
        m_bytes.push_back(0);
    }
    uint32_t Crc() const
    {
        // Given a null buffer, crc32 returns the starting value for a new checksum.
        const uLong start = crc32(0L, Z_NULL, 0);
        return uint32_t(crc32(start, m_bytes.data(), uInt(m_bytes.size())));
    }

private:
    std::vector<uint8_t> m_bytes;
};

vidPASS_OBJ_WRITER gPassObjWriter = nullptr;

}   // namespace

// The order of the calls is part of the result, so moving one changes the checksum of existing
// records. A field added to the record must be added here too, or records that differ only in it
// share a checksum.
uint32_t vidPassObjCrc(const vidPASS_OBJ& r)
{
    PASS_OBJ_CANON c;
    c.Byte(r.coordSpace);
    c.Byte(r.skinType);
    c.Byte(r.billboard);
    c.Float(r.z_bias);
    c.Float(r.z_bias_ss);
    c.Float(r.scale);
    c.Byte(r.decal);
    c.Word(r.geom);
    const vidPASS_OBJ_BASE& base = r.mtl.base;
    c.Word(base.tint);
    c.Texture(base.tex);
    c.Texture(base.texDet);
    c.Texture(base.texRef);
    c.Float(base.detailDens_RefIntens);
    c.Float(base.texDensityU);
    c.Float(base.texDensityV);
    // The cast keeps the bit pattern, so a selector of -1 goes in as 0xFF.
    c.Byte(uint8_t(base.streams.color0));
    c.Byte(uint8_t(base.streams.tex0));
    const vidPASS_OBJ_LM& lm = r.mtl.lm;
    c.Texture(lm.texDif);
    c.Texture(lm.texDir);
    c.Float(lm.maxIntensity);
    c.Byte(lm.source);
    c.Byte(uint8_t(lm.streams.color0));
    c.Byte(uint8_t(lm.streams.color1));
    c.Byte(uint8_t(lm.streams.tex0));
    // All three layers go in, unused ones with their current values, so no layer count is needed
    // to keep the layout unambiguous.
    for (const vidPASS_OBJ_LAYER& layer : r.mtl.layer) {
        c.Word(layer.tint);
        c.Float(layer.detailDens_RefIntens);
        c.Float(layer.texDensityU);
        c.Float(layer.texDensityV);
        c.Texture(layer.texDiff);
        c.Texture(layer.texNM);
        c.Texture(layer.texSpec);
        c.Texture(layer.texDet);
        c.Texture(layer.texRef);
        c.Byte(layer.mask);
        c.Byte(layer.vcMaskComp);
        c.Byte(layer.blend);
        c.Byte(uint8_t(layer.streams.color0));
        c.Byte(uint8_t(layer.streams.tex0));
        c.Byte(uint8_t(layer.streams.tang0));
    }
    return c.Crc();
}

// Replaces any earlier writer without a lock, so it must not run while another thread reads the
// pointer. Callers of the getter have to test for null before calling through it.
void vidSetPassObjWriter(vidPASS_OBJ_WRITER writer) { gPassObjWriter = writer; }
vidPASS_OBJ_WRITER vidGetPassObjWriter() { return gPassObjWriter; }
