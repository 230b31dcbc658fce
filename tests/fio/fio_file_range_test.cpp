#include "engine/fio/fio_file_range.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/fio/fio_file_mem.h"

namespace {

// A parent of 1,000,000 bytes whose byte i is (i * 7 + i / 251) & 255, so
// that a read from the wrong place shows.
struct RANGE_FIXTURE {
    std::vector<unsigned char> bytes;
    fioFILE_MEM parent;
    RANGE_FIXTURE() : bytes(1000000)
    {
        for (size_t i = 0; i < bytes.size(); i++)
            bytes[i] = static_cast<unsigned char>(i * 7 + i / 251);
        parent.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
    }
    std::string Expected(size_t at, size_t n) const
    {
        return std::string(reinterpret_cast<const char*>(bytes.data()) + at, n);
    }
};

std::string Read(fioFILE& f, int32_t n, int32_t* got)
{
    std::string out(static_cast<size_t>(n), '\x55');
    *got = f.Read(out.data(), n);
    return out;
}

}   // namespace

TEST(FileRange, ReadsItsBytesAndStopsAtItsEnd)
{
    struct CASE {
        const char* what;
        int32_t parentAt;   // where the caller put the parent
        int32_t want;
        int32_t got;
        bool error;
    };
    // clang-format off
    const CASE cases[] = {
        {"inside",                 1000,  500,  500,  false},
        {"up to the end exactly",  1000, 3000, 3000,  false},
        {"across the end",         3500, 1000,  500,  true},
        {"parent at the end",      4000,   10,    0,  true},
        {"parent past the end",    9000,   10,    0,  true},
    };
    // clang-format on
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        RANGE_FIXTURE fx;
        fioFILE_RANGE range(&fx.parent, 1000, 4000);
        EXPECT_EQ(range.GetSize(), 3000);
        fx.parent.SetPosition(c.parentAt);
        int32_t got = -1;
        std::string out = Read(range, c.want, &got);
        EXPECT_EQ(got, c.got);
        EXPECT_EQ(out.substr(0, size_t(c.got)), fx.Expected(size_t(c.parentAt), size_t(c.got)));
        // What was not read is left alone.
        EXPECT_EQ(out.substr(size_t(c.got)), std::string(size_t(c.want - c.got), '\x55'));
        EXPECT_EQ((range.GetFlags() & fioFLAG_READ_ERROR) != 0, c.error);
        EXPECT_EQ(range.IsEof(), fx.parent.GetPosition() >= 4000);
        // The parent never moves past the range.
        EXPECT_EQ(fx.parent.GetPosition(), c.parentAt > 4000 ? c.parentAt : c.parentAt + c.got);
    }
}

TEST(FileRange, SeeksMoveTheParentWithinTheRange)
{
    RANGE_FIXTURE fx;
    fioFILE_RANGE range(&fx.parent, 200000, 900000);
    range.SetPosition(123);
    EXPECT_EQ(fx.parent.GetPosition(), 200123);
    int32_t got = 0;
    EXPECT_EQ(Read(range, 4, &got), fx.Expected(200123, 4));
    EXPECT_EQ(range.GetPosition(), 127);
    // A seek past the range's size stops the parent at the range's end.
    range.SetPosition(800000);
    EXPECT_EQ(fx.parent.GetPosition(), 900000);
    EXPECT_TRUE(range.IsEof());
    Read(range, 1, &got);
    EXPECT_EQ(got, 0);
}

TEST(FileRange, LargeReadsGoThroughInPieces)
{
    // More than one 512 KB piece of fioFILE::ReadLarge, cut at the end.
    RANGE_FIXTURE fx;
    fioFILE_RANGE range(&fx.parent, 100, 700100);
    range.SetPosition(0);
    std::string out(800000, '\0');
    int32_t got = range.ReadLarge(out.data(), 700000);
    EXPECT_EQ(got, 700000);
    EXPECT_EQ(out.substr(0, 700000), fx.Expected(100, 700000));
    EXPECT_FALSE(range.HasError());
}

TEST(FileRange, ElementsAreSwappedByTheRangesOwnFlag)
{
    RANGE_FIXTURE fx;
    fioFILE_RANGE range(&fx.parent, 16, 32);
    range.SetFlags(range.GetFlags() | fioFLAG_SWAP);
    range.SetPosition(0);
    uint32_t value = 0;
    range.Read(&value, 4, 4);
    uint32_t expected =
        uint32_t(fx.bytes[16]) << 24 | uint32_t(fx.bytes[17]) << 16 | uint32_t(fx.bytes[18]) << 8 | fx.bytes[19];
    EXPECT_EQ(value, expected);
}
