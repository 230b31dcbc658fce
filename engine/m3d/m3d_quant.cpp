/*
 * Maps floats to integer codes and back, and builds the packed vectors from those codes. A vector
 * is split into two angles, with or without a length, or into its coordinates; each number goes
 * through an m3dPackTable entry, and the codes are merged into bytes or words. Unpacking takes the
 * codes apart and decodes them through the same entries, so a pack function and its unpack must
 * change together. The plain range functions take their range from the caller instead of the
 * table.
 */
#include "engine/m3d/m3d_quant.h"

#include "engine/m3d/m3d_matrix.h"

namespace {

// Holding bits to 1..31 keeps the result a positive int32_t: 31 bits give 2147483647, formed in 64
// bits because 2^31 does not fit before the 1 is taken off.
int32_t TopCode(int bits)
{
    if (bits < 1)
        bits = 1;
    if (bits > 31)
        bits = 31;
    return int32_t((int64_t(1) << bits) - 1);
}

void PutU16(uint8_t* p, uint16_t v)
{
    // Writing single bytes fixes the order whatever the host's own, and p needs no alignment.
    p[0] = uint8_t(v & 0xFF);
    p[1] = uint8_t(v >> 8);
}

uint16_t GetU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

}   // namespace

// --- m3dQUANT ----------------------------------------------------------------------

int32_t m3dQUANT::Encode(float value) const
{
    // Not a number fails both range comparisons, so without its own test it would reach the
    // integer conversion.
    if (!(value == value) || value < min)
        return codeMin;
    if (value >= max)
        return codeMax;
    int32_t code = m3dTruncToInt(value * encodeScale + encodeOffset);
    // Rounding in scale and offset could step past an end, hence the second clamp. For the 8-bit
    // pitch, 90 becomes 90 * 255 / 180 = 127.5, code 127, which Decode turns into about 89.65.
    if (code < codeMin)
        code = codeMin;
    if (code > codeMax)
        code = codeMax;
    return code;
}

float m3dQUANT::Decode(int32_t code) const
{
    if (code < codeMin)
        return min;
    if (code > codeMax)
        return max;
    return float(code) * decodeScale + decodeOffset;
}

// --- range quantisers --------------------------------------------------------------

int32_t m3dQuantize(int bits, float value, float min, float max)
{
    if (!(value == value))
        return 0;
    const int32_t top = TopCode(bits);
    // The remap takes the target range first and the source range second; m3dDequantize passes the
    // same pairs swapped.
    const int32_t code = m3dTruncToInt(m3dRemapClamped(0.0f, float(top), min, max, value));
    return code < 0 ? 0 : (code > top ? top : code);
}

float m3dDequantize(int32_t code, int bits, float min, float max)
{
    return m3dRemapClamped(min, max, 0.0f, float(TopCode(bits)), float(code));
}

uint8_t m3dQuantizeByte(float value, float min, float max) { return uint8_t(m3dQuantize(8, value, min, max)); }

float m3dDequantizeByte(uint8_t code, float min, float max) { return m3dDequantize(code, 8, min, max); }

uint16_t m3dQuantizeU16(float value, float min, float max) { return uint16_t(m3dQuantize(16, value, min, max)); }

float m3dDequantizeU16(uint16_t code, float min, float max) { return m3dDequantize(code, 16, min, max); }

// --- directions --------------------------------------------------------------------

void m3dDirToAngles(const m3dV& v, float& pitch, float& yaw)
{
    static constexpr m3dV kUp = {0.0f, 1.0f, 0.0f};
    static constexpr m3dV kForward = {0.0f, 0.0f, 1.0f};
    pitch = m3dV::AngleDeg(v, kUp);
    yaw = m3dV::SignedAngleXZDeg(v, kForward);
}

void m3dDirFromAngles(float pitch, float yaw, m3dV& out)
{
    m3dMATR turnPitch, turnYaw;
    turnPitch.SetRotationXDeg(pitch);
    turnYaw.SetRotationYDeg(-yaw);
    out = {0.0f, 1.0f, 0.0f};
    // The pitch has to come first: a turn about y leaves (0, 1, 0) where it is, so the yaw would
    // be lost.
    turnPitch.RotateVector(out);
    turnYaw.RotateVector(out);
}

void m3dPackDir2(const m3dV& v, uint8_t& a, uint8_t& b)
{
    float pitch, yaw;
    m3dDirToAngles(v, pitch, yaw);
    a = uint8_t(m3dPackTable[m3dPACK_PITCH8].Encode(pitch));
    b = uint8_t(m3dPackTable[m3dPACK_YAW8].Encode(yaw));
}

void m3dUnpackDir2(uint8_t a, uint8_t b, m3dV& out)
{
    m3dDirFromAngles(m3dPackTable[m3dPACK_PITCH8].Decode(a), m3dPackTable[m3dPACK_YAW8].Decode(b), out);
}

void m3dPackDir3(const m3dV& v, uint8_t out[3])
{
    float pitch, yaw;
    m3dDirToAngles(v, pitch, yaw);
    const int32_t p = m3dPackTable[m3dPACK_PITCH12].Encode(pitch);
    const int32_t y = m3dPackTable[m3dPACK_YAW12].Encode(yaw);
    // Codes 0xABC for pitch and 0x123 for yaw give the bytes BC, 23, 1A.
    out[0] = uint8_t(p & 0xFF);
    out[1] = uint8_t(y & 0xFF);
    out[2] = uint8_t(((p >> 8) & 0x0F) | ((y >> 8) & 0x0F) << 4);
}

void m3dUnpackDir3(const uint8_t in[3], m3dV& out)
{
    const int32_t p = in[0] | (in[2] & 0x0F) << 8;
    const int32_t y = in[1] | (in[2] >> 4) << 8;
    m3dDirFromAngles(m3dPackTable[m3dPACK_PITCH12].Decode(p), m3dPackTable[m3dPACK_YAW12].Decode(y), out);
}

// A zero vector gets length code 0 and unpacks to zero whatever its angles; one longer than 500
// keeps its direction but comes back with length 500.
void m3dPackDirLen(const m3dV& v, uint8_t dir[2], uint16_t& length)
{
    m3dPackDir2(v, dir[0], dir[1]);
    length = uint16_t(m3dPackTable[m3dPACK_LENGTH].Encode(v.Length()));
}

void m3dUnpackDirLen(const uint8_t dir[2], uint16_t length, m3dV& out)
{
    m3dUnpackDir2(dir[0], dir[1], out);
    out *= m3dPackTable[m3dPACK_LENGTH].Decode(length);
}

void m3dPackVec4(const m3dV& v, uint8_t out[4])
{
    uint16_t length;
    m3dPackDirLen(v, out, length);
    PutU16(out + 2, length);
}

void m3dUnpackVec4(const uint8_t in[4], m3dV& out) { m3dUnpackDirLen(in, GetU16(in + 2), out); }

// --- positions ---------------------------------------------------------------------

void m3dPackPos48(const m3dV& p, uint16_t out[3])
{
    const uint32_t x = uint32_t(m3dPackTable[m3dPACK_POS_X].Encode(p.x));
    const uint32_t y = uint32_t(m3dPackTable[m3dPACK_POS_Y].Encode(p.y));
    const uint32_t z = uint32_t(m3dPackTable[m3dPACK_POS_Z].Encode(p.z));
    out[0] = uint16_t(x & 0xFFFF);
    out[1] = uint16_t(z & 0xFFFF);
    // The 14 bits of y leave room for the seventeenth bits of x and z. For x = 6000 the code is
    // 0x1FFFF: word 0 is 0xFFFF and bit 14 here is set.
    out[2] = uint16_t((y & 0x3FFF) | ((x >> 16) & 1) << 14 | ((z >> 16) & 1) << 15);
}

void m3dUnpackPos48(const uint16_t in[3], m3dV& out)
{
    const int32_t x = in[0] | (in[2] >> 14 & 1) << 16;
    const int32_t z = in[1] | (in[2] >> 15 & 1) << 16;
    const int32_t y = in[2] & 0x3FFF;
    out.x = m3dPackTable[m3dPACK_POS_X].Decode(x);
    out.y = m3dPackTable[m3dPACK_POS_Y].Decode(y);
    out.z = m3dPackTable[m3dPACK_POS_Z].Decode(z);
}
