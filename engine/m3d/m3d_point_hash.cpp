#include "engine/m3d/m3d_point_hash.h"

#include <cmath>
#include <cstdint>

namespace {

// The low 32 bits of the truncated product.
uint32_t HashScaled(float fraction, double scale)
{
    return uint32_t(uint64_t(int64_t(std::trunc(double(fraction) * scale))));
}

// The coordinate's whole tenths (floor); a value outside the 32-bit range,
// NaN and the infinities give INT32_MIN on every machine (the conversion
// itself is undefined there and differs between processors).
int32_t HashTenths(float coordinate)
{
    const float tenths = std::floor(coordinate * 10.0f);
    // -2^31 and 2^31 are exact floats; NaN fails both comparisons.
    if (tenths >= -2147483648.0f && tenths < 2147483648.0f)
        return int32_t(tenths);
    return INT32_MIN;
}

// The signed fractional part of a coordinate to a tenth, scaled by 0.001.
float HashFraction(float coordinate)
{
    const int32_t tenths = HashTenths(coordinate);
    const float scaled = float(tenths) * 0.001f;
    float whole = 0.0f;
    return std::modf(scaled, &whole);
}

}   // namespace

uint32_t m3dPointHash(const m3dV& point, uint32_t k)
{
    const uint32_t l = HashScaled(HashFraction(point.y), 462480480.0);
    const uint32_t o = HashScaled(HashFraction(point.z), 768004672.0);
    const uint32_t r = HashScaled(HashFraction(point.x), 605608960.0);
    const uint32_t h = r ^ (((l >> 4) ^ o) >> 3) ^ (((o << 8) ^ l) << 8);
    return h * k;
}

int32_t m3dPointHashRange(const m3dV& point, int32_t a, int32_t b, uint32_t k)
{
    const uint32_t span = uint32_t(b) - uint32_t(a);
    return int32_t(uint32_t(a) + ((m3dPointHash(point, k) & 0x7FFFu) * span) / 0x7FFFu);
}

float m3dPointHashFloat(const m3dV& point, uint32_t k, float a, float b)
{
    const double unit = double(m3dPointHash(point, k)) * (1.0 / 4294967296.0);
    const float value = float(double(a) + double(b - a) * unit);
    // Rounding to float may reach b; the range stays open there.
    return a < b && value >= b ? std::nextafter(b, a) : value;
}
