#include "engine/m3d/m3d_rand.h"

#include <cmath>
#include <cstring>

namespace {

// The double nearest to 1 / (2^32 - 1).
constexpr double kUnitScale = 2.3283064370807974e-10;

// s * kUnitScale in extended precision, rounded once to float. Rounding
// through double first would round twice and lift two of the top states
// (4294966655 and 4294967167) to the next float up.
float UnitFloatExtended(uint32_t s)
{
    return static_cast<float>(static_cast<long double>(s) * static_cast<long double>(kUnitScale));
}

// The same float, mostly through double (no x87 step on the common path).
// A double that is not halfway between two floats lies on the same side of
// every float halfway point as the exact product, and so does the extended
// one (a halfway point is a double, so an extended value on it would have
// made the double land on it too): both round to the float nearest the
// product. Only a double exactly halfway (its 29 bits below the float's
// last one 1000...0; four states of all 2^32) takes the extended path.
float UnitFloat(uint32_t s)
{
    const double d = static_cast<double>(s) * kUnitScale;
    uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    if ((bits & 0x1FFFFFFFu) == 0x10000000u)
        return UnitFloatExtended(s);
    return static_cast<float>(d);
}

// a where mask is all ones, b where it is 0, bit for bit.
float Select(uint32_t mask, float a, float b)
{
    uint32_t x = 0, y = 0;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    const uint32_t bits = (x & mask) | (y & ~mask);
    float out = 0.0f;
    std::memcpy(&out, &bits, sizeof out);
    return out;
}

// p - (p . d) d, made unit length.
m3dV PerpendicularUnit(const m3dV& p, const m3dV& d)
{
    m3dV out = p - d * m3dV::Dot(p, d);
    out.NormalizeOrUp();
    return out;
}

// The last steps of the cone draw: p (the random direction with its part
// along d removed, not yet normalised) turned away from d by
// angle * unit degrees.
void TurnInCone(m3dV p, const m3dV& d, float halfAngleDegrees, float unit, m3dV& out)
{
    p.NormalizeOrUp();
    const float a = halfAngleDegrees * unit * m3dDEG_TO_RAD;
    out = p * std::sin(a) + d * std::cos(a);
    out.NormalizeOrUp();
}

}   // namespace

// --- m3dRAND ----------------------------------------------------------------------------

int m3dRAND::NextIntExcept(int a)
{
    int v = NextInt();
    while (v == a)
        v = NextInt();
    return v;
}

int m3dRAND::NextIndex(int n)
{
    const uint64_t v = static_cast<uint64_t>(NextInt());
    if (n <= 0)
        return 0;
    const uint64_t d = v * (static_cast<uint64_t>(n) + 1u) / 32767u;
    return d < static_cast<uint64_t>(n) ? static_cast<int>(d) : n;
}

int m3dRAND::NextIntRange(int a, int b)
{
    const int64_t v = NextInt();
    const int64_t span = static_cast<int64_t>(b) - a;
    const int64_t d = v * (span + 1) / 32767;
    return d > span ? b : static_cast<int>(a + d);
}

float m3dRAND::NextFloat() { return UnitFloat(Step()); }

void m3dRAND::NextTriangleUV(float& u, float& v)
{
    const float u1 = NextFloat();
    const float u2 = NextFloat();
    // Either side is as likely: picked by a bit mask, without a branch to
    // mispredict.
    const uint32_t inside = 0u - static_cast<uint32_t>(u1 + u2 <= 1.0f);
    u = Select(inside, u1, 1.0f - u2);
    v = Select(inside, u2, 1.0f - u1);
}

void m3dRAND::NextPointInTriangle2D(const m3dV2 triangle[3], m3dV2& out)
{
    float u = 0.0f, v = 0.0f;
    NextTriangleUV(u, v);
    const m3dV2& p0 = triangle[0];
    out.u = p0.u + (triangle[1].u - p0.u) * u + (triangle[2].u - p0.u) * v;
    out.v = p0.v + (triangle[1].v - p0.v) * u + (triangle[2].v - p0.v) * v;
}

void m3dRAND::NextPointInTriangle(const m3dV triangle[3], m3dV& out)
{
    float u = 0.0f, v = 0.0f;
    NextTriangleUV(u, v);
    const m3dV& p0 = triangle[0];
    out = p0 + (triangle[1] - p0) * u + (triangle[2] - p0) * v;
}

void m3dRAND::NextDir(m3dV& out)
{
    const float x = NextFloat() - 0.5f;
    const float y = NextFloat() - 0.5f;
    const float z = NextFloat() - 0.5f;
    out = {x, y, z};
    out.NormalizeOrUp();
}

void m3dRAND::NextDirInCone(const m3dV& d, float halfAngleDegrees, m3dV& out)
{
    if (d.Length() < 1e-6f) {
        out = m3dVZero;
        return;
    }
    m3dV r;
    NextDir(r);
    const m3dV p = r - d * m3dV::Dot(r, d);
    if (p.Length() <= 1e-6f) {
        out = d;
        return;
    }
    const float unit = NextFloat();
    TurnInCone(p, d, halfAngleDegrees, unit, out);
}

void m3dRAND::NextDirPerp(const m3dV& n, m3dV& out)
{
    m3dV axis = n;
    if (!axis.Normalize())
        axis = {0.0f, 1.0f, 0.0f};
    m3dV r;
    NextDir(r);
    out = PerpendicularUnit(r, axis);
}

void m3dRAND::NextInCylinder(const m3dV& d, float radius, float length, m3dV& out)
{
    if (d.Length() < 1e-6f) {
        out = m3dVZero;
        return;
    }
    m3dV r;
    NextDir(r);
    const m3dV p = PerpendicularUnit(r, d);
    const float u1 = NextFloat();
    const float u2 = NextFloat();
    out = d * (length * u2) + p * (radius * u1);
}

m3dRAND& m3dGlobalRand()
{
    static m3dRAND instance;
    return instance;
}

// --- m3dRAND_CYCLE ----------------------------------------------------------------------

namespace {

// min(limit, v * scale / 32767) for one step of the process-wide generator;
// scale >= 1, limit >= 0.
int SharedScaledDraw(int scale, int limit)
{
    const int64_t v = m3dGlobalRand().NextInt();
    const int64_t d = v * scale / 32767;
    return d < limit ? static_cast<int>(d) : limit;
}

}   // namespace

void m3dRAND_CYCLE::Init(int n)
{
    if (n < 2) {
        last = 0;
        current = 0;
        return;
    }
    last = n - 1;
    current = SharedScaledDraw(n, n - 1);
}

int m3dRAND_CYCLE::Next()
{
    if (last == 0)
        return current;
    if (last == 1) {
        current = 1 - current;
        return current;
    }
    // A step of 1..last forward, modulo last + 1: never the same index.
    const int r = SharedScaledDraw(last, last - 1);
    current = static_cast<int>((static_cast<int64_t>(current) + r + 1) % (static_cast<int64_t>(last) + 1));
    return current;
}

// --- position hash ----------------------------------------------------------------------

namespace {

// The fractional part (sign kept) of the coordinate's 0.1-unit cell index
// times 0.001: the cell's place in its 100-unit period.
double CellFraction(float c)
{
    const float scaled = std::floor(c * 10.0f);
    // Beyond the int range (or not a number) the cell index is meaningless: cell 0.
    const int32_t q = scaled >= -2147483648.0f && scaled < 2147483648.0f ? static_cast<int32_t>(scaled) : 0;
    const float f = static_cast<float>(q) * 0.001f;
    double whole = 0.0;
    return std::modf(static_cast<double>(f), &whole);
}

// g * factor truncated towards zero; the low 32 bits. |g| < 1, so the
// product always fits 64 bits.
uint32_t HashWord(double g, double factor)
{
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(g * factor)));
}

}   // namespace

uint32_t m3dHashPos(const m3dV& point, uint32_t seed)
{
    const uint32_t hx = HashWord(CellFraction(point.x), 605608960.0);
    const uint32_t hy = HashWord(CellFraction(point.y), 462480480.0);
    const uint32_t hz = HashWord(CellFraction(point.z), 768004672.0);
    const uint32_t m = hx ^ (hy >> 7) ^ (hz >> 3) ^ (((hz << 8) ^ hy) << 8);
    return m * seed;
}

uint32_t m3dRandomIntAt(const m3dV& point, uint32_t lo, uint32_t hi, uint32_t seed)
{
    const uint64_t h = m3dHashPos(point, seed) & 0x7fffu;
    // Wide product: (h & 0x7fff) * (hi - lo) would wrap in 32 bits for
    // ranges above 131,076.
    const uint64_t d = h * static_cast<uint32_t>(hi - lo) / 0x7fffu;
    return lo + static_cast<uint32_t>(d);
}

float m3dRandomFloatAt(const m3dV& point, uint32_t seed, float lo, float hi)
{
    const uint32_t h = m3dHashPos(point, seed);
    return static_cast<float>(lo + static_cast<float>(h) * (hi - lo) * kUnitScale);
}

void m3dRandomDirAt(const m3dV& point, m3dV& out, uint32_t seed)
{
    m3dV p = point;
    const uint32_t h1 = m3dHashPos(p, seed);
    p = {p.z, p.x, p.y};
    const uint32_t h2 = m3dHashPos(p, seed);
    p = {p.z, p.x, p.y};
    const uint32_t h3 = m3dHashPos(p, seed);
    out = {static_cast<float>(h1 * kUnitScale - 0.5), static_cast<float>(h2 * kUnitScale - 0.5),
           static_cast<float>(h3 * kUnitScale - 0.5)};
    out.NormalizeOrUp();
}

void m3dRandomDirInConeAt(const m3dV& point, const m3dV& d, float halfAngleDegrees, m3dV& out, uint32_t seed)
{
    if (d.Length() < 1e-6f) {
        out = m3dVZero;
        return;
    }
    m3dV r;
    m3dRandomDirAt(point, r, seed);
    const m3dV p = r - d * m3dV::Dot(r, d);
    if (p.Length() <= 1e-6f) {
        out = d;
        return;
    }
    const float unit = UnitFloat(m3dHashPos({point.y, point.x, point.z}, seed));
    TurnInCone(p, d, halfAngleDegrees, unit, out);
}
