/*
 * Checks that a 64-bit id parses from hexadecimal text, formats back to lowercase digits and falls
 * back to the none value.
 */
#include <gtest/gtest.h>

#include "engine/ds/ds_id64.h"

TEST(dsID64, ParseFormatAndNone)
{
    dsID64 id;
    EXPECT_TRUE(id.IsNone());
    struct CASE {
        const char* text;
        bool ok;
        uint64_t value;
    } cases[] = {
        {"ff", true, 255},
        {"FF", true, 255},
        {"0x10", true, 16},
        {"123456789abcdef0", true, 0x123456789ABCDEF0ull},
        {"xyz", false, 0},
        {"", false, 0},
        {"1ffffffffffffffff", false, 0},   // beyond 64 bits
    };
    for (const CASE& c : cases) {
        // The preset 42 proves that a failed parse resets the id to none and does not leave the
        // old value.
        id.Set(42);
        EXPECT_EQ(id.Parse(c.text), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(id.Get(), c.value) << c.text;
        } else {
            EXPECT_TRUE(id.IsNone()) << c.text;
        }
    }
    EXPECT_FALSE(id.Parse(nullptr));

    dsID64 v(255);
    EXPECT_TRUE(v.Format() == "ff");
    EXPECT_EQ(v.low, 255u);
    EXPECT_EQ(v.high, 0u);
    EXPECT_TRUE(v == dsID64(255));
    v.Reset();
    EXPECT_TRUE(v.IsNone());
    // None is stored as all bits set, so it formats as sixteen f digits.
    EXPECT_TRUE(v.Format() == "ffffffffffffffff");
}
