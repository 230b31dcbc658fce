// Quantised floats: the ranged form's steps, clamping and bounds, the marked
// form's exact escape, and streams that end early or carry a step count
// past the range.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_quant_float.h"

namespace {

struct READ_BACK {
    float value = 0.0f;
    uint32_t bits = 0;
    bool ok = false;
};

READ_BACK Marked(float value, float max, float step, bool swap = false)
{
    ds::BIT_STREAM writer(16);
    writer.SetByteSwap(swap);
    dsWriteQuantFloat(writer, value, max, step);
    READ_BACK back;
    back.bits = writer.GetBitPos();
    ds::BIT_STREAM reader(writer.GetData(), writer.GetByteSize());
    reader.SetByteSwap(swap);
    back.ok = dsReadQuantFloat(reader, back.value, max, step);
    return back;
}

READ_BACK Ranged(float value, float lo, float hi, float step)
{
    ds::BIT_STREAM writer(16);
    dsWriteRangedFloat(writer, value, lo, hi, step);
    READ_BACK back;
    back.bits = writer.GetBitPos();
    ds::BIT_STREAM reader(writer.GetData(), writer.GetByteSize());
    back.ok = dsReadRangedFloat(reader, back.value, lo, hi, step);
    return back;
}

TEST(DsQuantFloat, InRangeValuesTravelAsStepsBehindTheMarker)
{
    const READ_BACK back = Marked(123.456f, 500.0f, 0.01f);
    EXPECT_TRUE(back.ok);
    EXPECT_EQ(back.bits, 17u);   // the marker and 12345 in the 16 bits of 0..50000
    EXPECT_NEAR(back.value, 123.45f, 1e-4f);
    EXPECT_FLOAT_EQ(Marked(0.0f, 500.0f, 0.01f).value, 0.0f);
    EXPECT_NEAR(Marked(500.0f, 500.0f, 0.01f).value, 500.0f, 1e-3f);
}

TEST(DsQuantFloat, ValuesOutsideTheRangeTravelExactly)
{
    for (bool swap : {false, true}) {
        for (float value : {-0.5f, -1000.25f, 500.5f, 1e30f, std::numeric_limits<float>::infinity()}) {
            SCOPED_TRACE(::testing::Message() << value << " swap " << swap);
            const READ_BACK back = Marked(value, 500.0f, 0.01f, swap);
            EXPECT_TRUE(back.ok);
            EXPECT_EQ(back.bits, 33u);
            EXPECT_EQ(back.value, value);
        }
        const READ_BACK nan = Marked(std::nanf(""), 500.0f, 0.01f, swap);
        EXPECT_EQ(nan.bits, 33u);
        EXPECT_TRUE(std::isnan(nan.value));
    }
}

TEST(DsQuantFloat, RangedValuesAreClampedToTheNearerBound)
{
    struct CASE {
        float value, lo, hi, step, expected;
    };
    const CASE cases[] = {
        {7.0f, 0.0f, 5.0f, 1.0f, 5.0f},          {-3.0f, 0.0f, 5.0f, 1.0f, 0.0f},
        {7.0f, 5.0f, 0.0f, 1.0f, 5.0f},   // bounds given the wrong way round
        {2.6f, 0.0f, 5.0f, 1.0f, 2.0f},   // steps truncate
        {-1.0f, -1.0f, 1.0f, 0.5f, -1.0f},       {1.0f, -1.0f, 1.0f, 0.5f, 1.0f},
        {-9.0f, -1.0f, 1.0f, 0.5f, -1.0f},       {0.25f, -1.0f, 1.0f, 0.5f, 0.0f},
        {std::nanf(""), 2.0f, 4.0f, 1.0f, 2.0f},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.value << " in [" << c.lo << ", " << c.hi << "] step " << c.step);
        const READ_BACK back = Ranged(c.value, c.lo, c.hi, c.step);
        EXPECT_TRUE(back.ok);
        EXPECT_FLOAT_EQ(back.value, c.expected);
    }
}

TEST(DsQuantFloat, ShortStreamsAndCountsPastTheRangeAreRefused)
{
    // Every cut of a marked value fails and reads nothing past the end.
    for (float value : {123.456f, -7.0f}) {
        ds::BIT_STREAM writer(16);
        dsWriteQuantFloat(writer, value, 500.0f, 0.01f);
        for (uint32_t cut = 0; cut < writer.GetByteSize(); ++cut) {
            ds::BIT_STREAM reader(writer.GetData(), cut);
            float out = 1.0f;
            EXPECT_FALSE(dsReadQuantFloat(reader, out, 500.0f, 0.01f)) << value << " cut at " << cut;
            EXPECT_EQ(out, 0.0f);
        }
    }
    // 31 steps in the 5 bits of 0..20: more than the range holds.
    ds::BIT_STREAM writer(4);
    writer.Write(31u, 5);
    ds::BIT_STREAM reader(writer.GetData(), writer.GetByteSize());
    float out = 0.0f;
    EXPECT_FALSE(dsReadRangedFloat(reader, out, 0.0f, 20.0f, 1.0f));
    EXPECT_TRUE(reader.IsOverflow());
    // A step that is not a positive number neither writes nor reads.
    for (float step : {0.0f, -1.0f, std::nanf("")}) {
        ds::BIT_STREAM none(4);
        dsWriteRangedFloat(none, 1.0f, 0.0f, 2.0f, step);
        EXPECT_EQ(none.GetBitPos(), 0u);
        EXPECT_FALSE(dsReadRangedFloat(none, out, 0.0f, 2.0f, step));
    }
}

}   // namespace
