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

// Maps x linearly so that c goes to a and d goes to b, without clamping. The
// range is ordered first (c and d swapped together with a and b); a range
// narrower than 1e-6 gives the value at its lower end.
inline float m3dLerpRange(float a, float b, float c, float d, float x)
{
    if (c > d) {
        float s = c;
        c = d;
        d = s;
        s = a;
        a = b;
        b = s;
    }
    if (d - c < 1e-6f)
        return a;
    return a + (b - a) * (x - c) / (d - c);
}

// True unless the float's 8-bit exponent field is all ones (NaN, infinities).
inline bool m3dIsFinite(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return (bits & 0x7f800000u) != 0x7f800000u;
}

// The processor's reciprocal-square-root estimate (about 12 bits).
inline float m3dRsqrtEstimate(float x)
{
#if defined(__SSE__)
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
