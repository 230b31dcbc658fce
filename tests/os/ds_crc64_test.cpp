/*
 * Pins the CRC to fixed values for known texts, then ties the one-byte results to the table
 * entries.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "engine/os/ds_crc64.h"

TEST(dsCrc64, KnownValues)
{
    const uint8_t zeros[16] = {};
    EXPECT_EQ(dsCrc64(nullptr, 0), 0u);
    EXPECT_EQ(dsCrc64(zeros, sizeof zeros), 0u);   // no initial value, no final complement
    struct CASE {
        const char* text;
        uint64_t crc;
    } cases[] = {
        {"123456789", 0x46A5A9388A5BEFFEull},
        {"\x01", 0x01B0000000000000ull},
        {"\xFF", 0x9090000000000000ull},
        {"hello world", 0x4630C0FBD52653C1ull},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(dsCrc64(c.text, std::strlen(c.text)), c.crc) << c.text;
    }
    // Starting from zero, a one-byte message yields its table entry unchanged, so this loop covers
    // all 256 entries.
    for (int b = 0; b < 256; ++b) {
        const uint8_t byte = uint8_t(b);
        ASSERT_EQ(dsCrc64(&byte, 1), dsCrc64TableEntry(byte));
    }
}
