/*
 * Quantises vector components and lengths to single bytes in a bit stream and turns them back into
 * floats. Writer and reader must keep the same byte order: the length first where there is one,
 * then x, y, z. Non-finite vectors are zeroed and values bounded before the cast, since C++ leaves
 * an out-of-range float-to-integer cast undefined.
 */
#include "engine/body/bsm_packed.h"

#include <cstdint>

namespace {

// q truncated into a byte: below 0 (or not a number) 0, 256 or more 255.
uint8_t ToByte(float q)
{
    // The negated test also catches NaN, which fails every ordered comparison.
    if (!(q >= 0.0f))
        return 0;
    if (q >= 256.0f)
        return 255;
    return uint8_t(q);
}

uint8_t PackComponent(float c)
{
    const float clamped = c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c);
    return ToByte((clamped + 1.0f) * 128.0f);
}

float UnpackComponent(uint8_t b) { return float(b) * 0.0078125f - 1.0f; }

void WriteByte(ds::BIT_STREAM& stream, uint8_t b) { stream.WriteBits(&b, 8); }

uint8_t ReadByte(ds::BIT_STREAM& stream, uint8_t fallback)
{
    uint8_t b = fallback;
    stream.ReadBits(&b, 8);
    return b;
}

m3dV Finite(const m3dV& v) { return v.IsFinite() ? v : m3dV{0.0f, 0.0f, 0.0f}; }

}   // namespace

void bfsmWritePackedUnit(ds::BIT_STREAM& stream, const m3dV& vector)
{
    const m3dV v = Finite(vector);
    WriteByte(stream, PackComponent(v.x));
    WriteByte(stream, PackComponent(v.y));
    WriteByte(stream, PackComponent(v.z));
}

m3dV bfsmReadPackedUnit(ds::BIT_STREAM& stream)
{
    m3dV v;
    v.x = UnpackComponent(ReadByte(stream, 128));
    v.y = UnpackComponent(ReadByte(stream, 128));
    v.z = UnpackComponent(ReadByte(stream, 128));
    return v;
}

void bfsmWritePackedVector(ds::BIT_STREAM& stream, const m3dV& vector, float maxLength)
{
    m3dV v = Finite(vector);
    // Keeps low at or below high for a negative maximum too: -4 gives the range -4 to 0, so the
    // length clamps to 0. A zero maximum makes the division below 0 / 0, a NaN that ToByte turns
    // into 0.
    const float low = maxLength < 0.0f ? maxLength : 0.0f;
    const float high = maxLength > 0.0f ? maxLength : 0.0f;
    float length = v.Length();
    length = length < low ? low : (length > high ? high : length);
    WriteByte(stream, ToByte(length * 256.0f / maxLength));
    bfsmWritePackedUnit(stream, v.NormalizeOrUp());
}

m3dV bfsmReadPackedVector(ds::BIT_STREAM& stream, float maxLength)
{
    // With a maximum of 10, a length of 5 travels as byte 128, and 128 x 10 / 256 gives 5 again.
    const float length = float(ReadByte(stream, 0)) * maxLength * 0.00390625f;
    const m3dV direction = bfsmReadPackedUnit(stream);
    return m3dV{direction.x * length, direction.y * length, direction.z * length};
}
