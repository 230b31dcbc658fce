/*
 * Converts normals, vectors, points, colours and floats to compact integer or float codes and
 * back, mostly as pairs of functions whose scales and bit positions must agree. Inputs to the
 * signed unit formats pass through UnitRange first, so that the integer casts after it stay in
 * range. Two types carry their own frame: m3dQUANT_SPEC a value range and m3dQBOX a centre and
 * extent per axis, which have to be filled by Set or Encode before values are coded against them.
 * The range and angle work is left to the functions of m3d_quant.cpp.
 */
#include "engine/m3d/m3d_quant_formats.h"

#include <cmath>
#include <cstring>

namespace {

// c held to [-1, 1]; not a number gives 0.
float UnitRange(float c)
{
    // Not a number fails both comparisons below and would pass through to an integer cast, which
    // C++ leaves undefined.
    if (!(c == c))
        return 0.0f;
    return c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c);
}

// A float truncated toward zero and held to [lo, hi]; not a number gives 0.
int32_t TruncHeld(float x, int32_t lo, int32_t hi)
{
    if (!(x == x))
        return 0;
    // The ends are tested as floats before the cast, because casting a float outside the integer's
    // range is undefined.
    if (x <= float(lo))
        return lo;
    if (x >= float(hi))
        return hi;
    return int32_t(x);
}

// Measured up from the floor, so negative input also gives a positive part: -0.25 gives 0.75.
float FracOf(float x) { return x - std::floor(x); }

}   // namespace

// --- rounding ----------------------------------------------------------------------

int m3dRoundHalfDown(float x)
{
    const float whole = std::floor(x);
    // Written as a negated test so that not a number is rejected too. The upper bound rounds to
    // 2^31 as a float, which keeps the cast below in range.
    if (!(whole >= -2147483648.0f && whole < 2147483647.0f))
        return 0;
    const int i = int(whole);
    // Exactly half stays at the floor: 2.5 gives 2, 2.6 gives 3 and -2.5 gives -3.
    return x - whole > 0.5f ? i + 1 : i;
}

// --- quantiser sets ----------------------------------------------------------------

m3dPosQuant::m3dPosQuant()
{
    for (m3dQUANT& q : axis)
        q.Clear();
    // These are copies, so changing an axis later leaves the shared table alone.
    axis[0] = m3dPackTable[m3dPACK_POS_X];
    axis[1] = m3dPackTable[m3dPACK_POS_Y];
    axis[2] = m3dPackTable[m3dPACK_POS_Z];
}

// The ends are themselves stored as 16-bit codes in steps of about 0.153, truncated, and values
// outside -5000..5000 are clamped. A range of 0 to 100 is therefore kept as about -0.08 to 99.87.
// A bit count of 0 is stored as 0, but m3dQuantize treats it as 1.
void m3dQUANT_SPEC::Set(int bitCount, float min, float max)
{
    bits = uint8_t(bitCount < 0 ? 0 : (bitCount > 31 ? 31 : bitCount));
    minCode = m3dQuantizeU16(min, -5000.0f, 5000.0f);
    maxCode = m3dQuantizeU16(max, -5000.0f, 5000.0f);
}

float m3dQUANT_SPEC::GetMin() const { return m3dDequantizeU16(minCode, -5000.0f, 5000.0f); }

float m3dQUANT_SPEC::GetMax() const { return m3dDequantizeU16(maxCode, -5000.0f, 5000.0f); }

// Uses the stored ends rather than those given to Set, so that Encode and Decode work on the same
// range.
int32_t m3dQUANT_SPEC::Encode(float value) const { return m3dQuantize(bits, value, GetMin(), GetMax()); }

float m3dQUANT_SPEC::Decode(int32_t code) const { return m3dDequantize(code, bits, GetMin(), GetMax()); }

// --- fixed-range forms -------------------------------------------------------------

void m3dPackPos48Fixed(const m3dV& p, uint16_t out[3])
{
    const uint32_t x = uint32_t(m3dQuantize(17, p.x, -2000.0f, 2000.0f));
    const uint32_t y = uint32_t(m3dQuantize(14, p.y, -250.0f, 250.0f));
    const uint32_t z = uint32_t(m3dQuantize(17, p.z, -2000.0f, 2000.0f));
    out[0] = uint16_t(x & 0xFFFF);
    out[1] = uint16_t(z & 0xFFFF);
    out[2] = uint16_t((y & 0x3FFF) | ((x >> 16) & 1) << 14 | ((z >> 16) & 1) << 15);
}

void m3dUnpackPos48Fixed(const uint16_t in[3], m3dV& out)
{
    const int32_t x = in[0] | (in[2] >> 14 & 1) << 16;
    const int32_t z = in[1] | (in[2] >> 15 & 1) << 16;
    const int32_t y = in[2] & 0x3FFF;
    out.x = m3dDequantize(x, 17, -2000.0f, 2000.0f);
    out.y = m3dDequantize(y, 14, -250.0f, 250.0f);
    out.z = m3dDequantize(z, 17, -2000.0f, 2000.0f);
}

// Angles and length each take a full word, with steps of about 0.003 degrees in pitch, 0.005 in
// yaw and 0.008 in length. Lengths above 500 are clamped.
void m3dPackDirLen16(const m3dV& v, uint16_t out[3])
{
    float pitch, yaw;
    m3dDirToAngles(v, pitch, yaw);
    out[0] = m3dQuantizeU16(pitch, 0.0f, 180.0f);
    out[1] = m3dQuantizeU16(yaw, -180.0f, 180.0f);
    out[2] = m3dQuantizeU16(v.Length(), 0.0f, 500.0f);
}

void m3dUnpackDirLen16(const uint16_t in[3], m3dV& out)
{
    m3dDirFromAngles(m3dDequantizeU16(in[0], 0.0f, 180.0f), m3dDequantizeU16(in[1], -180.0f, 180.0f), out);
    out *= m3dDequantizeU16(in[2], 0.0f, 500.0f);
}

// --- normals -----------------------------------------------------------------------

void m3dUnpackNormalIndex(int16_t s, m3dV& out)
{
    // Widened before negating, since 32768 does not fit int16_t.
    const float a = float(s < 0 ? -int32_t(s) : int32_t(s));
    out.x = 2.0f * FracOf(a / 181.0f) - 1.0f;
    out.z = 2.0f * FracOf(a / 32761.0f) - 1.0f;
    // Cells outside the unit circle would put a negative number under the root; they get y = 0.
    out.y = std::sqrt(m3dMax(0.0f, 1.0f - m3dMin(1.0f, out.x * out.x + out.z * out.z)));
    if (s < 0)
        out.y = -out.y;
}

// Estimates the grid cell from x and z, then decodes the cells up to two away in each direction
// and keeps the one nearest in angle. The search is needed because i also shifts the decoded z
// slightly. A vector that cannot be normalised is packed as straight up.
int16_t m3dPackNormalIndex(const m3dV& v)
{
    m3dV n = v;
    if (!n.Normalize())
        n = {0.0f, 1.0f, 0.0f};
    const int i0 = m3dRoundHalfDown((n.x + 1.0f) * 0.5f * 179.49f + 0.51f);
    const int j0 = m3dRoundHalfDown((n.z + 1.0f) * 0.5f * 180.0f);
    const bool below = n.y < 0.0f;
    // i0 and j0 lie within the grid, so some candidate always replaces this.
    int best = below ? -1 : 1;
    float bestMiss = 3.0f;
    for (int i = i0 - 2; i <= i0 + 2; ++i) {
        // Column 0 is left out, so the index is never 0, which could not carry the sign for y. The
        // largest index, 180 + 181 * 180 = 32760, fits int16_t.
        if (i <= 0 || i > 180)
            continue;
        for (int j = j0 - 2; j <= j0 + 2; ++j) {
            if (j < 0 || j > 180)
                continue;
            const int index = below ? -(i + 181 * j) : i + 181 * j;
            m3dV candidate;
            m3dUnpackNormalIndex(int16_t(index), candidate);
            // Cells outside the unit circle of x and z decode to normals
            // longer than 1, whose dot product can reach 1 far from v: the
            // angle is compared on the candidate made unit length.
            candidate.Normalize();
            // Rounding can bring the dot product just above 1, so the distance is taken without
            // sign. It is at most about 2, below the starting 3.
            const float miss = m3dAbs(1.0f - m3dV::Dot(candidate, n));
            if (miss < bestMiss) {
                bestMiss = miss;
                best = index;
            }
        }
    }
    return int16_t(best);
}

// Adding 0.5 before the cast rounds to the nearest code. x and y use codes 0..1023 and z uses
// 0..511, which the unpack scales match: 1 gives 1023 and returns as 1, while 0 gives 512 and
// returns as about 0.001.
uint32_t m3dPackNormal111110(const m3dV& v)
{
    const uint32_t x = uint32_t((UnitRange(v.x) + 1.0f) * 511.5f + 0.5f);
    const uint32_t y = uint32_t((UnitRange(v.y) + 1.0f) * 511.5f + 0.5f);
    const uint32_t z = uint32_t((UnitRange(v.z) + 1.0f) * 255.5f + 0.5f);
    return (x & 0x7FF) | (y & 0x7FF) << 11 | (z & 0x3FF) << 22;
}

void m3dUnpackNormal111110(uint32_t packed, m3dV& out)
{
    out.x = (2.0f * float(packed & 0x7FF) - 1023.0f) / 1023.0f;
    out.y = (2.0f * float(packed >> 11 & 0x7FF) - 1023.0f) / 1023.0f;
    out.z = (2.0f * float(packed >> 22 & 0x3FF) - 511.0f) / 511.0f;
}

uint32_t m3dPackNormal101010(const m3dV& v)
{
    // The cast goes through int32_t because a negative float cannot be cast to an unsigned type;
    // the mask then keeps the low ten bits in two's complement. For -0.5, -255.5 truncates to
    // -255, stored as 0x301.
    const uint32_t x = uint32_t(int32_t(UnitRange(v.x) * 511.0f)) & 0x3FF;
    const uint32_t y = uint32_t(int32_t(UnitRange(v.y) * 511.0f)) & 0x3FF;
    const uint32_t z = uint32_t(int32_t(UnitRange(v.z) * 511.0f)) & 0x3FF;
    return x | y << 10 | z << 20;
}

void m3dUnpackNormal101010(uint32_t packed, m3dV& out)
{
    float c[3];
    for (int k = 0; k < 3; ++k) {
        const uint32_t field = packed >> (10 * k) & 0x3FF;
        // Bit 9 counts as -1 and the nine bits below it as a fraction of 511, so 0x1FF gives 1 and
        // 0x200 gives -1.
        c[k] = float(field & 0x1FF) / 511.0f - float(field >> 9);
    }
    out = {c[0], c[1], c[2]};
}

// Three codes of 0..255 form one whole number below 2^24, which a float holds exactly. A component
// of 0 gives floor(127.75) = 127.
float m3dPackNormalFloat(const m3dV& v)
{
    const auto code = [](float c) { return std::floor(m3dClamp(0.0f, 255.5f, (UnitRange(c) + 1.0f) * 0.5f * 255.5f)); };
    return code(v.z) * 65536.0f + code(v.y) * 256.0f + code(v.x);
}

// Each division moves one code just below the point and FracOf drops those above it. The lower
// codes stay in as less than one step, so y and z come back slightly raised.
void m3dUnpackNormalFloat(float packed, m3dV& out)
{
    out.x = 2.0f * FracOf(packed / 256.0f) - 1.0f;
    out.y = 2.0f * FracOf(packed / 65536.0f) - 1.0f;
    out.z = 2.0f * FracOf(packed / 16777216.0f) - 1.0f;
}

// Truncates, so 0 becomes 127 and returns as about -0.004, while -1 and 1 return exactly. The
// fourth byte is a constant that m3dUnpackNormal4B does not read.
void m3dPackNormal4B(const m3dV& v, uint8_t out[4])
{
    out[0] = uint8_t((UnitRange(v.x) + 1.0f) * 127.5f);
    out[1] = uint8_t((UnitRange(v.y) + 1.0f) * 127.5f);
    out[2] = uint8_t((UnitRange(v.z) + 1.0f) * 127.5f);
    out[3] = 128;
}

void m3dUnpackNormal4B(const uint8_t in[4], m3dV& out)
{
    out.x = float(in[0]) * (2.0f / 255.0f) - 1.0f;
    out.y = float(in[1]) * (2.0f / 255.0f) - 1.0f;
    out.z = float(in[2]) * (2.0f / 255.0f) - 1.0f;
}

// --- vectors -----------------------------------------------------------------------

void m3dPackVector4B(const float in[4], uint8_t out[4])
{
    for (int k = 0; k < 4; ++k)
        out[k] = uint8_t((UnitRange(in[k]) + 1.0f) * 127.5f);
}

void m3dUnpackVector4B(const uint8_t in[4], float out[4])
{
    for (int k = 0; k < 4; ++k)
        out[k] = float(in[k]) * (2.0f / 255.0f) - 1.0f;
}

// Scaling by 32767 on both sides makes -1 and 1 exact; the code -32768 is not produced.
void m3dPackVector4S(const float in[4], int16_t out[4])
{
    for (int k = 0; k < 4; ++k)
        out[k] = int16_t(UnitRange(in[k]) * 32767.0f);
}

void m3dUnpackVector4S(const int16_t in[4], float out[4])
{
    for (int k = 0; k < 4; ++k)
        out[k] = float(in[k]) / 32767.0f;
}

// Components beyond scale in either direction are clamped to it, and unpacking needs the same
// scale. With scale 4, 1 gives 0.25 * 32767 = 8191.75, code 8191, and returns as about 0.9999.
void m3dPack2DShorts(const m3dV2& v, float scale, int16_t out[2])
{
    out[0] = int16_t(TruncHeld(UnitRange(v.u / scale) * 32767.0f, -32767, 32767));
    out[1] = int16_t(TruncHeld(UnitRange(v.v / scale) * 32767.0f, -32767, 32767));
}

void m3dUnpack2DShorts(const int16_t in[2], float scale, m3dV2& out)
{
    out.u = float(in[0]) * scale / 32767.0f;
    out.v = float(in[1]) * scale / 32767.0f;
}

// As the 16-bit form with 127 steps: with scale 4, 1 gives code 31 and returns as about 0.976.
void m3dPack2DBytes(const m3dV2& v, float scale, int8_t out[2])
{
    out[0] = int8_t(TruncHeld(UnitRange(v.u / scale) * 127.0f, -127, 127));
    out[1] = int8_t(TruncHeld(UnitRange(v.v / scale) * 127.0f, -127, 127));
}

void m3dUnpack2DBytes(const int8_t in[2], float scale, m3dV2& out)
{
    out.u = float(in[0]) * scale / 127.0f;
    out.v = float(in[1]) * scale / 127.0f;
}

// --- colours -----------------------------------------------------------------------

uint16_t m3dPackColor565(uint32_t xrgb)
{
    return uint16_t((xrgb >> 19 & 0x1F) << 11 | (xrgb >> 10 & 0x3F) << 5 | (xrgb >> 3 & 0x1F));
}

// The dropped low bits come back as 0, so white, 0xFFFFFF, returns as 0xF8FCF8.
uint32_t m3dUnpackColor565(uint16_t packed)
{
    return uint32_t(packed >> 11 & 0x1F) << 19 | uint32_t(packed >> 5 & 0x3F) << 10 | uint32_t(packed & 0x1F) << 3;
}

// Takes the top bits of each channel: blue in bits 0-1, green 2-4, red 5-7 and alpha 8-10.
uint16_t m3dPackColor332A(uint32_t argb)
{
    return uint16_t((argb >> 6 & 0x3) | (argb >> 13 & 0x7) << 2 | (argb >> 21 & 0x7) << 5 | (argb >> 29 & 0x7) << 8);
}

// Bits 8-10 are not read and the top byte of the result is 0; 0x7FF gives 0xE0E0C0.
uint32_t m3dUnpackColor332A(uint16_t packed)
{
    return uint32_t(packed & 0x3) << 6 | uint32_t(packed >> 2 & 0x7) << 13 | uint32_t(packed >> 5 & 0x7) << 21;
}

// --- half floats -------------------------------------------------------------------

uint16_t m3dHalfFromFloat(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    const uint32_t sign = bits >> 16 & 0x8000;
    const uint32_t exponent = bits >> 23 & 0xFF;
    const uint32_t mantissa = bits & 0x7FFFFF;
    if (exponent == 0xFF) {
        if (mantissa == 0)
            return uint16_t(sign | 0x7C00);
        // A quiet NaN, whatever mantissa bits survive the cut.
        return uint16_t(sign | 0x7E00 | mantissa >> 13);
    }
    if (exponent >= 143)   // 2^16 and above
        return uint16_t(sign | 0x7C00);
    if (exponent >= 113)   // the normal half range, 2^-14 and above
        return uint16_t(sign | (exponent - 112) << 10 | mantissa >> 13);
    // The shift runs from 14 to 24. 2^-24, with exponent 103, is shifted by 23 and gives 1, the
    // smallest nonzero half.
    if (exponent >= 102)   // denormal halves: the mantissa with its leading 1, shifted down
        return uint16_t(sign | (mantissa | 0x800000) >> (126 - exponent));
    return uint16_t(sign);
}

float m3dFloatFromHalf(uint16_t h)
{
    // Exponent and mantissa moved to the float's places and the exponent
    // rebiased (127 - 15); infinity and NaN then take the top exponent, and
    // a denormal half (or zero) is read as 2^-14 (1 + m/1024) less 2^-14,
    // which is m 2^-24 exactly, without a loop.
    constexpr uint32_t kHalfExponent = 0x7C00u << 13;
    // The sign is set aside until the end, so the subtraction for denormals works on a magnitude
    // and a negative zero keeps its sign.
    uint32_t bits = uint32_t(h & 0x7FFF) << 13;
    const uint32_t exponent = bits & kHalfExponent;
    bits += (127u - 15u) << 23;
    if (exponent == kHalfExponent) {
        bits += (128u - 16u) << 23;
    } else if (exponent == 0) {
        bits += 1u << 23;
        float f;
        std::memcpy(&f, &bits, sizeof(f));
        f -= 6.103515625e-05f;   // 2^-14
        std::memcpy(&bits, &f, sizeof(bits));
    }
    bits |= uint32_t(h & 0x8000) << 16;
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

// --- the quantised box frame -------------------------------------------------------

void m3dQBOX::Encode(const m3dV& min, const m3dV& max)
{
    const float lo[3] = {min.x, min.y, min.z};
    const float hi[3] = {max.x, max.y, max.z};
    for (int k = 0; k < 3; ++k) {
        const int32_t c = TruncHeld((std::ceil(hi[k]) + std::floor(lo[k])) * 0.5f, -32768, 32767);
        // The centre can lie half a unit off the middle, so the larger reach counts: bounds 0 and
        // 5 give centre 2, reaches 3 and 2, extent 3.
        const float up = m3dAbs(std::ceil(hi[k] - float(c)));
        const float down = m3dAbs(std::floor(lo[k] - float(c)));
        // At least 1, because a flat box on a whole number has reach 0 and the extent is a divisor
        // when points are packed.
        const int32_t e = TruncHeld(m3dMax(up, down), 1, 32767);
        centre[k] = int16_t(c);
        extent[k] = int16_t(e);
    }
}

void m3dQBOX::PackPoint(const m3dV& p, int16_t out[3]) const
{
    const float v[3] = {p.x, p.y, p.z};
    for (int k = 0; k < 3; ++k) {
        const float e = float(extent[k]);
        // Point and centre are rounded separately, so the steps are counted from the world's zero
        // and not from the centre. With centre 3 and extent 3, 4.5 gives 49151 - 32767 = 16384.
        const float q = m3dRoundHalfAway(v[k] * 32767.0f / e) - m3dRoundHalfAway(float(centre[k]) * 32767.0f / e);
        out[k] = int16_t(TruncHeld(q, -32767, 32767));
    }
}

// Gives the centre in steps of extent / 32767. It depends on the box alone, so it can be computed
// once and passed to UnpackPointFast for many points.
void m3dQBOX::GetOffset(m3dV& offset) const
{
    offset.x = std::nearbyint(32767.0f * float(centre[0]) / float(extent[0]));
    offset.y = std::nearbyint(32767.0f * float(centre[1]) / float(extent[1]));
    offset.z = std::nearbyint(32767.0f * float(centre[2]) / float(extent[2]));
}

void m3dQBOX::UnpackPoint(const int16_t in[3], m3dV& out) const
{
    m3dV offset;
    GetOffset(offset);
    const m3dV e = {float(extent[0]), float(extent[1]), float(extent[2])};
    UnpackPointFast(in, offset, e, out);
}

// Adding the offset before scaling puts the code back on the grid counted from zero: (16384 +
// 32767) * 3 / 32767 is about 4.5.
void m3dQBOX::UnpackPointFast(const int16_t in[3], const m3dV& offset, const m3dV& extentVector, m3dV& out)
{
    out.x = (float(in[0]) + offset.x) * extentVector.x / 32767.0f;
    out.y = (float(in[1]) + offset.y) * extentVector.y / 32767.0f;
    out.z = (float(in[2]) + offset.z) * extentVector.z / 32767.0f;
}

// Unlike PackPoint, subtracts the centre before scaling and truncates, so the codes can differ by
// a step: 4.5 with centre 3 and extent 3 gives 16383 here. Points outside the box are clamped to
// its faces.
void m3dQBOX::PackRelative(const m3dV& p, int16_t out[4]) const
{
    const float v[3] = {p.x, p.y, p.z};
    for (int k = 0; k < 3; ++k)
        out[k] = int16_t(UnitRange((v[k] - float(centre[k])) / float(extent[k])) * 32767.0f);
    // m3dUnpackVector4S reads this as exactly 1.
    out[3] = 32767;
}
