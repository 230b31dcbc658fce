// Quantisation and packed vector formats.
//
// Files and vertex streams keep positions, directions and lengths in fewer
// bits than floats. m3dQUANT is one range quantiser: a value range, a code
// range and the linear maps between them. m3dPackTable is the one global set
// of eight quantisers that the table-driven packers use:
//
//   entry  use                   range          bits
//   0      position x            -6000..6000    17
//   1      position y            -3000..3000    14
//   2      position z            -6000..6000    17
//   3      length                0..500         16
//   4      pitch, 8-bit forms    0..180         8
//   5      yaw, 8-bit forms      -180..180      8
//   6      pitch, 12-bit form    0..180         12
//   7      yaw, 12-bit form      -180..180      12
//
// A direction v is packed as two angles in degrees: pitch, the angle between
// v and the y axis (0..180), and yaw, the signed horizontal angle from v to
// the z axis (-180..180; negative when v leans towards +x). Unpacking turns
// the y axis by the pitch about x, then by -yaw about y, which gives back v
// to the precision of the codes. A vertical or zero vector has yaw 0.
//
// Packed layouts (bytes in memory order; 16-bit words little-endian):
//   direction 2   byte 0 pitch code (entry 4), byte 1 yaw code (entry 5)
//   direction 3   byte 0 pitch bits 0-7, byte 1 yaw bits 0-7, byte 2 pitch
//                 bits 8-11 in the low nibble, yaw bits 8-11 in the high
//                 (entries 6, 7)
//   vector 4      direction 2, then the 16-bit length code (entry 3)
//   position 48   word 0 the low 16 bits of the x code, word 1 those of the
//                 z code, word 2 the 14-bit y code with bit 16 of x at bit 14
//                 and bit 16 of z at bit 15 (entries 0-2)
//
// Codes are truncated toward zero, so a decoded value lies up to one code
// step below the value packed. Values outside a range clamp to its ends; a
// value that is not a number encodes as the lowest code.
#pragma once

#include <cstdint>

#include "engine/m3d/m3d_vector.h"

// Range quantiser, eight 32-bit words as files and tables store it.
struct m3dQUANT {
    float min, max;   // value range
    int32_t codeMin, codeMax;
    float encodeOffset, encodeScale;   // code = value * scale + offset
    float decodeOffset, decodeScale;   // value = code * scale + offset

    // All zero.
    constexpr m3dQUANT()
        : min(0), max(0), codeMin(0), codeMax(0), encodeOffset(0), encodeScale(0), decodeOffset(0), decodeScale(0)
    {
    }
    // Codes 0 .. 2^bits - 1 over [lo, hi] (bits 1..31, hi > lo).
    constexpr m3dQUANT(int bits, float lo, float hi)
        : min(lo), max(hi), codeMin(0), codeMax(int32_t((int64_t(1) << bits) - 1)),
          encodeOffset(-float(codeMax) * lo / (hi - lo)), encodeScale(float(codeMax) / (hi - lo)), decodeOffset(lo),
          decodeScale((hi - lo) / float(codeMax))
    {
    }

    void Clear() { *this = m3dQUANT(); }

    // Below min: codeMin; at or above max: codeMax; otherwise value * encode
    // scale + encode offset truncated toward zero (kept within the codes).
    // Not a number: codeMin.
    int32_t Encode(float value) const;
    // Below codeMin: min; above codeMax: max; otherwise code * decode scale +
    // decode offset.
    float Decode(int32_t code) const;
};

static_assert(sizeof(m3dQUANT) == 32, "m3dQUANT is stored as eight 32-bit words");

enum : int {
    m3dPACK_POS_X = 0,
    m3dPACK_POS_Y = 1,
    m3dPACK_POS_Z = 2,
    m3dPACK_LENGTH = 3,
    m3dPACK_PITCH8 = 4,
    m3dPACK_YAW8 = 5,
    m3dPACK_PITCH12 = 6,
    m3dPACK_YAW12 = 7,
    m3dPACK_TABLE_SIZE = 8,
};

// The global quantiser set of the table-driven packers, fixed at compile time.
inline constexpr m3dQUANT m3dPackTable[m3dPACK_TABLE_SIZE] = {
    m3dQUANT(17, -6000.0f, 6000.0f), m3dQUANT(14, -3000.0f, 3000.0f), m3dQUANT(17, -6000.0f, 6000.0f),
    m3dQUANT(16, 0.0f, 500.0f),      m3dQUANT(8, 0.0f, 180.0f),       m3dQUANT(8, -180.0f, 180.0f),
    m3dQUANT(12, 0.0f, 180.0f),      m3dQUANT(12, -180.0f, 180.0f),
};

// --- range quantisers --------------------------------------------------------------

// value mapped linearly from [min, max] onto 0 .. 2^bits - 1 (bits 1..31),
// clamped to the ends (max gives the top code exactly) and truncated. A
// reversed range maps min to 0 all the same; a value that is not a number
// gives 0.
int32_t m3dQuantize(int bits, float value, float min, float max);
// The code mapped back from 0 .. 2^bits - 1 onto [min, max], clamped.
float m3dDequantize(int32_t code, int bits, float min, float max);

uint8_t m3dQuantizeByte(float value, float min, float max);
float m3dDequantizeByte(uint8_t code, float min, float max);
uint16_t m3dQuantizeU16(float value, float min, float max);
float m3dDequantizeU16(uint16_t code, float min, float max);

// The names the file layer uses for the same maps.
inline uint8_t m3dQuantize8(float value, float low, float high) { return m3dQuantizeByte(value, low, high); }
inline float m3dDequantize8(uint8_t code, float low, float high) { return m3dDequantizeByte(code, low, high); }
inline uint16_t m3dQuantize16(float value, float low, float high) { return m3dQuantizeU16(value, low, high); }
inline float m3dDequantize16(uint16_t code, float low, float high) { return m3dDequantizeU16(code, low, high); }

// --- packed directions and positions (m3dPackTable) -------------------------------

// Pitch (0..180) and yaw (-180..180) of v in degrees, as described above.
void m3dDirToAngles(const m3dV& v, float& pitch, float& yaw);
// The unit direction of the angles.
void m3dDirFromAngles(float pitch, float yaw, m3dV& out);

void m3dPackDir2(const m3dV& v, uint8_t& a, uint8_t& b);
void m3dUnpackDir2(uint8_t a, uint8_t b, m3dV& out);
void m3dPackDir3(const m3dV& v, uint8_t out[3]);
void m3dUnpackDir3(const uint8_t in[3], m3dV& out);
// The direction of v and its length; unpacking scales the rebuilt direction
// by the length.
void m3dPackDirLen(const m3dV& v, uint8_t dir[2], uint16_t& length);
void m3dUnpackDirLen(const uint8_t dir[2], uint16_t length, m3dV& out);
void m3dPackPos48(const m3dV& p, uint16_t out[3]);
void m3dUnpackPos48(const uint16_t in[3], m3dV& out);

// The four-byte vector (direction 2 and the length code, little-endian) and
// the six-byte vector (position 48), as the file layer calls them.
void m3dPackVec4(const m3dV& v, uint8_t out[4]);
void m3dUnpackVec4(const uint8_t in[4], m3dV& out);
inline void m3dPackVec6(const m3dV& v, uint16_t out[3]) { m3dPackPos48(v, out); }
inline void m3dUnpackVec6(const uint16_t in[3], m3dV& out) { m3dUnpackPos48(in, out); }
