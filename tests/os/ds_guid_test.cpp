/*
 * Checks that ids survive formatting and parsing, that malformed text is refused, and that created
 * ids carry the random-id marks.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "engine/os/ds_guid.h"

TEST(dsGuid, TextRoundTrip)
{
    dsGUID id;
    id.data1 = 0x12345678;
    id.data2 = 0xABCD;
    id.data3 = 0xEF01;
    const uint8_t bytes[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    std::memcpy(id.data4, bytes, 8);
    char text[dsGUID_TEXT_SIZE];
    // 32 digits, 4 dashes and 2 braces make 38, without the terminating zero.
    EXPECT_EQ(dsFormatGuid(id, text), 38);
    EXPECT_STREQ(text, "{12345678-ABCD-ef01-0123-456789ABCDEF}");
    dsGUID back;
    EXPECT_TRUE(dsParseGuid(text, back));
    EXPECT_TRUE(back == id);

    // A failed parse must leave its output alone; the 7 would show a write to data1.
    dsGUID untouched;
    untouched.data1 = 7;
    const char* bad[] = {"", "{12345678-ABCD-ef01-0123-456789ABCD}", "12345678-ABCD-ef01-0123-456789ABCDEF", "{xyz}",
                         nullptr};
    for (const char* t : bad) {
        EXPECT_FALSE(dsParseGuid(t, untouched)) << (t ? t : "null");
        EXPECT_EQ(untouched.data1, 7u);
    }
}

TEST(dsGuid, NewIdsAreRandomVersion4)
{
    dsGUID a, b;
    ASSERT_EQ(a.Create(), 0);
    ASSERT_EQ(b.Create(), 0);
    EXPECT_TRUE(a != b);
    // The top four bits of data3 hold the version, the top two of data4[0] the variant, binary 10.
    EXPECT_EQ(a.data3 >> 12, 4);
    EXPECT_EQ(a.data4[0] >> 6, 2);
    a.Clear();
    EXPECT_TRUE(a == dsGUID());

    char text[dsGUID_TEXT_SIZE];
    ASSERT_TRUE(dsNewGuidText(text));
    EXPECT_EQ(std::strlen(text), 38u);
    dsGUID parsed;
    EXPECT_TRUE(dsParseGuid(text, parsed));
}
