/*
 * Turns floats into step counts and back on a bit stream. Writer and reader each derive the
 * largest count through MakeRange, so both sides must pass the same bounds and step; otherwise the
 * reader may take a different number of bits and misread what follows.
 */
#include "engine/ds/ds_quant_float.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

// trunc(x) as a whole number, saturated to what 32 bits of steps can hold.
int64_t TruncSteps(float x)
{
    // As a float this literal rounds to 4294967296, so a value passing both limit tests lies
    // strictly inside that magnitude and its truncation fits 32 bits of steps.
    constexpr float kLimit = 4294967295.0f;
    if (!(x == x))
        return 0;
    if (x >= kLimit)
        return int64_t(UINT32_MAX);
    if (x <= -kLimit)
        return -int64_t(UINT32_MAX);
    return int64_t(std::trunc(x));
}

bool StepUsable(float step) { return std::isfinite(step) && step > 0.0f; }

struct RANGE {
    float lo;
    float hi;
    uint32_t max;   // the largest n
};

RANGE MakeRange(float lo, float hi, float step)
{
    if (lo > hi)
        std::swap(lo, hi);
    // With lo -1, hi 1 and step 0.25 this gives 4 + 4 = 8. With lo -4, hi -2 and step 1 it gives
    // -2 + 4 = 2.
    int64_t max = TruncSteps(hi / step);
    if (lo < 0.0f)
        max += TruncSteps(-lo / step);
    if (max < 0)
        max = 0;
    if (max > int64_t(UINT32_MAX))
        max = int64_t(UINT32_MAX);
    return RANGE{lo, hi, uint32_t(max)};
}

uint32_t FloatBits(float value, bool swap)
{
    uint32_t word = 0;
    std::memcpy(&word, &value, sizeof word);
    return swap ? __builtin_bswap32(word) : word;
}

}   // namespace

void dsWriteRangedFloat(ds::BIT_STREAM& stream, float value, float lo, float hi, float step)
{
    if (!StepUsable(step))
        return;
    const RANGE range = MakeRange(lo, hi, step);
    // Not a number would slip through both clamp comparisons unchanged, so it is replaced first.
    float v = value == value ? value : range.lo;
    v = v < range.lo ? range.lo : (v > range.hi ? range.hi : v);
    // With lo -1, step 0.25 and v 0.5 this is 4 - (-2) = 6; the reader returns (-4 + 6) * 0.25 =
    // 0.5.
    int64_t n = TruncSteps(-range.lo / step) - TruncSteps(-v / step);
    n = n < 0 ? 0 : (n > int64_t(range.max) ? int64_t(range.max) : n);
    stream.WriteRanged(uint32_t(n), range.max);
}

bool dsReadRangedFloat(ds::BIT_STREAM& stream, float& out, float lo, float hi, float step)
{
    out = 0.0f;
    if (!StepUsable(step))
        return false;
    const RANGE range = MakeRange(lo, hi, step);
    uint32_t n = 0;
    if (!stream.ReadRangedChecked(n, range.max) || stream.IsOverflow())
        return false;
    // A double holds these counts exactly where a float would round those beyond 24 bits, so
    // narrowing waits until the end.
    out = float(double(TruncSteps(range.lo / step) + int64_t(n)) * double(step));
    return true;
}

void dsWriteQuantFloat(ds::BIT_STREAM& stream, float value, float max, float step)
{
    if (value >= 0.0f && value <= max) {
        stream.Write(1u, 1);
        dsWriteRangedFloat(stream, value, 0.0f, max, step);
        return;
    }
    stream.Write(0u, 1);
    stream.Write(FloatBits(value, stream.GetByteSwap()), 32);
}

bool dsReadQuantFloat(ds::BIT_STREAM& stream, float& out, float max, float step)
{
    out = 0.0f;
    uint32_t marker = 0;
    if (!stream.Read(marker, 1) || stream.IsOverflow())
        return false;
    if (marker)
        return dsReadRangedFloat(stream, out, 0.0f, max, step);
    uint32_t word = 0;
    if (!stream.Read(word, 32) || stream.IsOverflow())
        return false;
    word = stream.GetByteSwap() ? __builtin_bswap32(word) : word;
    std::memcpy(&out, &word, sizeof out);
    return true;
}
