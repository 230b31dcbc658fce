// Float helpers of the 3D math library with its fixed tolerances.
//
// Every tolerance here is part of the contract callers rely on: 1e-6 for a
// value that counts as zero or two values that count as equal, 1e-12 for a
// squared length that counts as zero. Angles named "...Deg" are degrees and
// convert with the single-precision constants below.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

inline constexpr float m3dDEG_TO_RAD = 0.017453292f;
inline constexpr float m3dRAD_TO_DEG = 57.295776f;
// The largest coordinate the engine's world uses; also "never" for distances.
inline constexpr float m3dWORLD_RANGE = 2000000.0f;

inline bool m3dIsZero(float x) { return std::fabs(x) < 1e-6f; }
inline bool m3dIsEqual(float a, float b) { return std::fabs(b - a) < 1e-6f; }
inline float m3dAbs(float x) { return std::fabs(x); }
inline float m3dSqrt(float x) { return std::sqrt(x); }
inline float m3dMin(float a, float b) { return a < b ? a : b; }
inline float m3dMax(float a, float b) { return a > b ? a : b; }
// Sine and cosine of radians.
inline float m3dSin(float x) { return std::sin(x); }
inline float m3dCos(float x) { return std::cos(x); }

// x limited to the range between a and b, in either order: the lower bound
// when x <= it, the upper when x >= it, else x (so NaN passes through).
inline float m3dClamp(float a, float b, float x)
{
    float lo = a, hi = b;
    if (lo > hi) {
        lo = b;
        hi = a;
    }
    if (x <= lo)
        return lo;
    if (x >= hi)
        return hi;
    return x;
}

// Swaps a and b when a > b.
inline void m3dSortPair(float& a, float& b)
{
    if (a > b) {
        float t = a;
        a = b;
        b = t;
    }
}

// Stores x in value and answers true when x is greater; else false.
inline bool m3dRaiseTo(float& value, float x)
{
    if (x > value) {
        value = x;
        return true;
    }
    return false;
}

// Maps x linearly so that c goes to a and d goes to b, without clamping. The
// range is ordered first (c and d swapped together with a and b); a range
// narrower than 1e-6 gives the value at its lower end.
inline float m3dLerpRange(float a, float b, float c, float d, float x)
{
    if (c > d)
        return m3dLerpRange(b, a, d, c, x);
    if (d - c < 1e-6f)
        return a;
    return a + (b - a) * (x - c) / (d - c);
}

// The map of m3dLerpRange held to its end values: a for x at or below the
// lower end of the (ordered) input range, b at or above its upper end.
inline float m3dRemapClamped(float a, float b, float c, float d, float x)
{
    if (c > d)
        return m3dRemapClamped(b, a, d, c, x);
    if (x <= c)
        return a;
    if (x >= d)
        return b;
    return a + (b - a) * (x - c) / (d - c);
}

// x moved by whole periods into [lo, lo + period), period = hi - lo + 1e-4:
// the added 1e-4 keeps x = hi at hi instead of folding it to lo. A period
// below 1e-6 gives lo.
inline float m3dWrap(float x, float lo, float hi)
{
    float period = (hi + 1e-4f) - lo;
    if (std::fabs(period) < 1e-6f)
        return lo;
    return x - std::floor((x - lo) / period) * period;
}

// True unless the float's 8-bit exponent field is all ones (NaN, infinities).
inline bool m3dIsFinite(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return (bits & 0x7f800000u) != 0x7f800000u;
}

// The same test on a float's raw 32-bit pattern.
inline bool m3dIsFiniteBits(uint32_t bits) { return (bits & 0x7f800000u) != 0x7f800000u; }

// True when all four floats of a four-float tuple are finite.
inline bool m3dIsFinite4(const float* v)
{
    return m3dIsFinite(v[0]) && m3dIsFinite(v[1]) && m3dIsFinite(v[2]) && m3dIsFinite(v[3]);
}

// The clamped smoothstep: 0 at or below 0 (and for NaN), 1 at or above 1,
// else x^2 (3 - 2x).
inline float m3dSmoothStep(float x)
{
    if (!(x > 0.0f))
        return 0.0f;
    if (x >= 1.0f)
        return 1.0f;
    return x * x * (3.0f - 2.0f * x);
}

// One step of a countdown timer. A timer that would reach or pass zero
// (within 1e-6) is set to 0; the answer is true only when it was still
// running (at least 1e-6) before, so an expiry is reported once. Otherwise
// the timer loses dt and the answer is false.
inline bool m3dCountDown(float& timer, float dt)
{
    if (timer < dt + 1e-6f) {
        bool wasRunning = timer >= 1e-6f;
        timer = 0.0f;
        return wasRunning;
    }
    timer -= dt;
    return false;
}

// Moves current by step towards target. When the moved value reaches or
// passes the target, out is the target and the answer true; else out is the
// moved value and the answer false.
inline bool m3dStepTowards(float& out, float current, float target, float step)
{
    if (target > current) {
        float moved = current + step;
        if (moved >= target) {
            out = target;
            return true;
        }
        out = moved;
        return false;
    }
    float moved = current - step;
    if (moved <= target) {
        out = target;
        return true;
    }
    out = moved;
    return false;
}

// An angle in degrees brought into [0, 360) by dropping whole turns; a
// negative whole number of turns gives 360.
inline float m3dWrapDeg360(float x)
{
    float r = x - std::trunc(x * 0.0027777778f) * 360.0f;
    if (x < 0.0f)
        r += 360.0f;
    return r;
}

// An angle in degrees brought into [-180, 180).
inline float m3dWrapDeg180(float x)
{
    float r = m3dWrapDeg360(x);
    if (r >= 180.0f)
        r -= 360.0f;
    return r;
}

// The smallest power of two not below n; 0 for 0 and for values above 2^31.
inline uint32_t m3dNextPow2(uint32_t n)
{
    n -= 1u;
    n |= n >> 1;
    n |= n >> 2;
    n |= n >> 4;
    n |= n >> 8;
    n |= n >> 16;
    return n + 1u;
}

// The relative error of m3dRsqrtEstimate, as the instruction promises it.
inline constexpr float m3dRSQRT_ESTIMATE_ERROR = 1.5f / 4096.0f;
// The relative error of m3dRsqrt, and so the error of the length of a vector
// it normalises: 2^-21. The Newton step leaves 1.5 e^2 (2.0e-7) of the
// estimate's error e, the float steps add at most four roundings.
inline constexpr float m3dRSQRT_ERROR = 1.0f / 2097152.0f;

#if defined(TVX_RSQRT_MODES)
// Test builds only: the estimate as TVX_RSQRT_ESTIMATE sets it (m3d_rsqrt_modes.cpp).
float m3dRsqrtEstimateForTests(float x);
#endif

// The processor's reciprocal-square-root estimate. Only its error is
// specified, a relative error below 1.5 x 2^-12; each processor make has
// its own table and gives other bits. A caller that needs more refines it
// (m3dRsqrt); a test compares what goes through it within that error.
inline float m3dRsqrtEstimate(float x)
{
#if defined(TVX_RSQRT_MODES)
    return m3dRsqrtEstimateForTests(x);
#elif defined(__SSE__)
    return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x)));
#else
    return 1.0f / std::sqrt(x);
#endif
}

// The estimate refined by one Newton step (about 22 bits).
inline float m3dRsqrt(float x)
{
    float r = m3dRsqrtEstimate(x);
    return 0.5f * r * (3.0f - x * r * r);
}

// Truncation toward zero into an int that never overflows: the value is
// limited to +-2^30 first and NaN gives 0, so coordinates from bad data
// cannot make the conversion undefined.
inline int m3dTruncToInt(float x)
{
    if (!(x == x))
        return 0;
    if (x > 1073741824.0f)
        return 1073741824;
    if (x < -1073741824.0f)
        return -1073741824;
    return static_cast<int>(x);
}
