// Rounding and the small packed vector formats.
//
// Beside the range quantisers and the table-driven packers (m3d_quant.h):
// the rounding functions the packers rely on; the position quantiser set of
// its own (m3dPosQuant) and the compact five-byte range record; the
// fixed-range position and the 16-bit direction-and-length forms; normals
// as a grid index, in 11-11-10 and 10-10-10 bits, in one float and in four
// bytes; four-float vectors in bytes and shorts; scaled 2D shorts and bytes;
// 565 and 3-3-2 colours; half floats; and the 16-bit box frame of
// compressed vertex positions (m3dQBOX).
//
// Layouts (little-endian as in memory):
//   direction and length 16  three uint16: pitch code over 0..180, yaw over
//                 -180..180, length over 0..500, each on 0..65535
//   normal index  int16 i + 181 j of a cell (i 1..180, j 0..180) of the
//                 181 x 181 grid of x and z, negated for a negative y
//   normal 11-11-10  bits 0-10 int((x + 1) 511.5 + 0.5) (0..1023), bits
//                 11-21 the same of y, bits 22-31 int((z + 1) 255.5 + 0.5)
//                 (0..511)
//   normal 10-10-10  bits 0-9, 10-19, 20-29: int(c 511) of x, y, z as
//                 10-bit two's-complement fields
//   normal float  z' 65536 + y' 256 + x' as a float, c' =
//                 floor(clamp((c + 1) 0.5 255.5, 0, 255.5))
//   normal 4 bytes  int((c + 1) 127.5) of x, y, z, then 128
//   vector 4 bytes  int((c + 1) 127.5) of four floats
//   vector 4 shorts int(c 32767) of four floats
//   2D shorts / bytes  clamp(c / scale, -1, 1) 32767 (or 127) as int16 (int8)
//   colour 565    from X8R8G8B8: R bits 19-23 to 11-15, G bits 10-15 to
//                 5-10, B bits 3-7 to 0-4
//   colour 3-3-2  from A8R8G8B8: B bits 6-7 to 0-1, G bits 13-15 to 2-4, R
//                 bits 21-23 to 5-7, A bits 29-31 to 8-10
//   half float    IEEE 754 binary16
// Unit-range inputs are held to [-1, 1] before packing (a value that is not
// a number packs as 0), so a field never spills into its neighbour.
#pragma once

#include <cstdint>

#include "engine/m3d/m3d_quant.h"
#include "engine/m3d/m3d_vector.h"

// --- rounding ----------------------------------------------------------------------

inline float m3dFloor(float x) { return std::floor(x); }
// floor(x + 0.5) for x >= 0, ceil(x - 0.5) below: halves away from zero.
inline float m3dRoundHalfAway(float x) { return x >= 0.0f ? std::floor(x + 0.5f) : std::ceil(x - 0.5f); }
// floor(x), plus 1 when the fraction exceeds 0.5 (exact halves go down).
// Outside the int range (or not a number): 0.
int m3dRoundHalfDown(float x);

// --- quantiser sets ----------------------------------------------------------------

// The position entries of m3dPackTable on their own: x over -6000..6000
// in 17 bits, y over -3000..3000 in 14, z as x. Default-made zeroed, then filled.
struct m3dPosQuant {
    m3dQUANT axis[3];
    m3dPosQuant();
};

// A compact range record: the bit count and the range's ends, each stored as
// its 16-bit code over [-5000, 5000] (so ends are kept to about 0.15).
#pragma pack(push, 1)
struct m3dQUANT_SPEC {
    uint8_t bits = 0;
    uint16_t minCode = 0;
    uint16_t maxCode = 0;

    void Set(int bitCount, float min, float max);
    float GetMin() const;
    float GetMax() const;
    // m3dQuantize / m3dDequantize with the record's bits over its decoded range.
    int32_t Encode(float value) const;
    float Decode(int32_t code) const;
};
#pragma pack(pop)
static_assert(sizeof(m3dQUANT_SPEC) == 5, "a range record is stored in five bytes");

// --- fixed-range forms -------------------------------------------------------------

// Position 48 with x and z over -2000..2000 in 17 bits and y over -250..250
// in 14 bits (the layout of m3dPackPos48).
void m3dPackPos48Fixed(const m3dV& p, uint16_t out[3]);
void m3dUnpackPos48Fixed(const uint16_t in[3], m3dV& out);
// Direction and length in three uint16 (see above); unpacking scales the
// rebuilt direction by the length.
void m3dPackDirLen16(const m3dV& v, uint16_t out[3]);
void m3dUnpackDirLen16(const uint16_t in[3], m3dV& out);

// --- normals -----------------------------------------------------------------------

// The grid cell whose decoded normal is closest in angle to v (normalised
// first; a vector too short to normalise packs as straight up).
int16_t m3dPackNormalIndex(const m3dV& v);
// x = 2 frac(|s| / 181) - 1, z = 2 frac(|s| / 32761) - 1, y = sqrt(max(0, 1 -
// min(1, x^2 + z^2))), negative when s < 0.
void m3dUnpackNormalIndex(int16_t s, m3dV& out);

uint32_t m3dPackNormal111110(const m3dV& v);
void m3dUnpackNormal111110(uint32_t packed, m3dV& out);
uint32_t m3dPackNormal101010(const m3dV& v);
void m3dUnpackNormal101010(uint32_t packed, m3dV& out);
float m3dPackNormalFloat(const m3dV& v);
void m3dUnpackNormalFloat(float packed, m3dV& out);
void m3dPackNormal4B(const m3dV& v, uint8_t out[4]);
void m3dUnpackNormal4B(const uint8_t in[4], m3dV& out);

// --- vectors -----------------------------------------------------------------------

void m3dPackVector4B(const float in[4], uint8_t out[4]);
void m3dUnpackVector4B(const uint8_t in[4], float out[4]);   // c (2/255) - 1
void m3dPackVector4S(const float in[4], int16_t out[4]);
void m3dUnpackVector4S(const int16_t in[4], float out[4]);   // c / 32767
// A ratio c / scale that is not a number (0 / 0) packs as 0.
void m3dPack2DShorts(const m3dV2& v, float scale, int16_t out[2]);
void m3dUnpack2DShorts(const int16_t in[2], float scale, m3dV2& out);   // c scale / 32767
void m3dPack2DBytes(const m3dV2& v, float scale, int8_t out[2]);
void m3dUnpack2DBytes(const int8_t in[2], float scale, m3dV2& out);   // c scale / 127

// --- colours -----------------------------------------------------------------------

uint16_t m3dPackColor565(uint32_t xrgb);
// R5, G6 and B5 back to bits 19-23, 10-15 and 3-7; the low bits and alpha 0.
uint32_t m3dUnpackColor565(uint16_t packed);
uint16_t m3dPackColor332A(uint32_t argb);
// B2, G3 and R3 back to bits 6-7, 13-15 and 21-23; the rest 0.
uint32_t m3dUnpackColor332A(uint16_t packed);

// --- half floats -------------------------------------------------------------------

// The mantissa is cut, not rounded; values below the half range go through
// the denormal path (a biased float exponent of 101 or less gives zero),
// above it become infinity; NaN stays NaN. The sign is kept.
uint16_t m3dHalfFromFloat(float f);
float m3dFloatFromHalf(uint16_t h);

// --- the quantised box frame -------------------------------------------------------

// Compressed vertex positions: a point p of the box is kept as three int16
// q = R(p 32767/extent) - R(centre 32767/extent), R rounding halves away
// from zero, clamped to [-32767, 32767]; decoded as (q + E(32767 centre/
// extent)) extent/32767, E rounding halves to even.
struct m3dQBOX {
    int16_t centre[3] = {};
    int16_t extent[3] = {1, 1, 1};

    // Per axis: centre int((ceil(max) + floor(min))/2), extent the larger of
    // |ceil(max - centre)| and |floor(min - centre)|, at least 1; both held
    // to the int16 range.
    void Encode(const m3dV& min, const m3dV& max);
    void PackPoint(const m3dV& p, int16_t out[3]) const;
    void UnpackPoint(const int16_t in[3], m3dV& out) const;
    // E(32767 centre/extent) per axis: the offset UnpackPointFast takes.
    void GetOffset(m3dV& offset) const;
    // (q + offset) extent/32767 with the caller's offset and extent vectors.
    static void UnpackPointFast(const int16_t in[3], const m3dV& offset, const m3dV& extentVector, m3dV& out);
    // clamp((p - centre)/extent, -1, 1) 32767 per axis, then 32767.
    void PackRelative(const m3dV& p, int16_t out[4]) const;
};
