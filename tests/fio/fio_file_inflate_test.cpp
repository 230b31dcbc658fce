/*
 * Reads compressed streams held in memory through the file interface and compares the result with
 * the plain bytes. A stream can only be unpacked forward, so a seek ahead has to unpack and drop
 * the gap, and a seek back starts from the beginning. The tests cover both, as well as damaged
 * input, refused writes, swapped elements and a file that shows only the tail of its stream. The
 * packed string has to outlive the reads, so each test keeps it in a local variable.
 */
#include "engine/fio/fio_file_inflate.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/os/os_thread.h"
#include "tests/support/test_package.h"

using tvxtest::Deflate;

namespace {

// The product alone repeats every 256 bytes. Mixing in i >> 9 changes the pattern every 512 bytes,
// so that a read from the wrong place shows: byte 0 is 0, byte 512 is 1.
std::string TextPattern(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++)
        s[i] = static_cast<char>((i * 131) ^ (i >> 9));
    return s;
}

std::string ReadAt(fioFILE& f, int32_t at, int32_t n)
{
    std::string out(static_cast<size_t>(n), '\0');
    f.SetPosition(at);
    // Cut to the count that was read, so that a short read compares as unequal and is not hidden
    // by zero padding.
    out.resize(static_cast<size_t>(f.Read(out.data(), n)));
    return out;
}

}   // namespace

TEST(InflateFile, ReadsSequentiallySkipsForwardAndRestartsBackward)
{
    const std::string plain = TextPattern(300000);
    const std::string packed = Deflate(plain);
    fioFILE_INFLATE f;
    ASSERT_TRUE(f.Open(packed.data(), int32_t(packed.size()), int32_t(plain.size()), fioFLAG_READ));
    EXPECT_EQ(f.GetSize(), int32_t(plain.size()));

    // Small sequential reads.
    std::string got;
    char piece[7];
    // Runs while a whole piece still fits into 1000 bytes: 142 reads of 7 make 994.
    while (got.size() + sizeof piece <= 1000) {
        ASSERT_EQ(f.Read(piece, sizeof piece), int32_t(sizeof piece));
        got.append(piece, sizeof piece);
    }
    EXPECT_EQ(got, plain.substr(0, got.size()));
    EXPECT_FALSE(f.HasError());

    // The steps share one open file, so their order matters: the first skips ahead from 994 to
    // 200000, the second goes back from 200100 to 10.
    struct CASE {
        int32_t at, n;
    } steps[] = {
        {200000, 100},   // far forward
        {10, 50},        // backward: the stream starts again
        {10, 50},        // the same bytes again
        {299990, 10},    // the last bytes
        {0, 300000},     // everything in one read
        {123457, 1},
    };
    for (const CASE& s : steps) {
        EXPECT_EQ(ReadAt(f, s.at, s.n), plain.substr(size_t(s.at), size_t(s.n))) << s.at;
        EXPECT_FALSE(f.HasError()) << s.at;
    }
}

TEST(InflateFile, ReadPastTheEndCopiesNothingAndFlags)
{
    const std::string plain = "0123456789";
    const std::string packed = Deflate(plain);
    fioFILE_INFLATE f;
    ASSERT_TRUE(f.Open(packed.data(), int32_t(packed.size()), 10, fioFLAG_READ));
    char buf[10] = {};
    f.SetPosition(6);
    // Only 4 bytes are left from position 6. The read fails as a whole and does not deliver those
    // 4, which is why buf[0] is still 0 below.
    f.Read(buf, 10);
    EXPECT_TRUE(f.GetFlags() & fioFLAG_READ_ERROR);
    EXPECT_EQ(buf[0], 0);
    EXPECT_TRUE(f.IsEof());
    // A seek clears the flag and the file reads on.
    EXPECT_EQ(ReadAt(f, 6, 4), "6789");
    EXPECT_FALSE(f.HasError());
    EXPECT_TRUE(f.CanAccess(0));
    f.SetPosition(8);
    // The count is taken from the current position: 8 + 2 reaches the size of 10 exactly, 8 + 3
    // goes past it.
    EXPECT_TRUE(f.CanAccess(2));
    EXPECT_FALSE(f.CanAccess(3));
}

TEST(InflateFile, DamagedStreamsFailTheReadNotTheProgram)
{
    const std::string plain = TextPattern(50000);
    const std::string packed = Deflate(plain);
    std::string flipped = packed;
    // The first 20 bytes stay as they are, so the stream begins properly and the damage comes
    // later.
    for (size_t i = 20; i < flipped.size(); i += 97)
        flipped[i] = static_cast<char>(~flipped[i]);
    struct CASE {
        const char* what;
        std::string bytes;
        int32_t size;
    } cases[] = {
        {"truncated", packed.substr(0, packed.size() / 2), int32_t(plain.size())},
        {"damaged", flipped, int32_t(plain.size())},
        {"shorter than said", packed, int32_t(plain.size()) + 100},
        {"not a stream", std::string(64, 'x'), 1000},
        {"empty", std::string(), 10},
    };
    for (const CASE& c : cases) {
        fioFILE_INFLATE f;
        // Opening does not check the stream: even the empty one opens, and the failure shows only
        // in Read.
        ASSERT_TRUE(f.Open(c.bytes.data(), int32_t(c.bytes.size()), c.size, fioFLAG_READ)) << c.what;
        std::string out(size_t(c.size), '\0');
        int32_t got = f.Read(out.data(), c.size);
        EXPECT_LT(got, c.size) << c.what;
        EXPECT_TRUE(f.GetFlags() & fioFLAG_READ_ERROR) << c.what;
        // Reading again, also after a restart, keeps failing cleanly.
        f.SetPosition(0);
        f.Read(out.data(), c.size);
        EXPECT_TRUE(f.GetFlags() & fioFLAG_READ_ERROR) << c.what;
    }
    // The bytes before the damage of a truncated stream still read.
    fioFILE_INFLATE f;
    std::string half = packed.substr(0, packed.size() / 2);
    ASSERT_TRUE(f.Open(half.data(), int32_t(half.size()), int32_t(plain.size()), fioFLAG_READ));
    EXPECT_EQ(ReadAt(f, 0, 100), plain.substr(0, 100));
}

TEST(InflateFile, IsReadOnly)
{
    const std::string plain = "abc";
    const std::string packed = Deflate(plain);
    fioFILE_INFLATE f;
    ASSERT_TRUE(f.Open(packed.data(), int32_t(packed.size()), 3, fioFLAG_WRITE | fioFLAG_APPEND | fioFLAG_SWAP));
    // The write and append flags are dropped and the read flag is set whatever the caller asked
    // for; the swap flag is kept.
    EXPECT_EQ(f.GetFlags(), fioFLAG_READ | fioFLAG_SWAP);
    f.Write("xyz", 3);
    EXPECT_TRUE(f.GetFlags() & fioFLAG_WRITE_ERROR);
    EXPECT_EQ(packed, Deflate(plain));
    EXPECT_FALSE(f.Close());   // the write error is reported at close
    EXPECT_FALSE(f.Open(nullptr, 0, 3, fioFLAG_READ));
    EXPECT_FALSE(f.Open(packed.data(), int32_t(packed.size()), -1, fioFLAG_READ));
}

TEST(InflateFile, SwappedElementsAreReversed)
{
    const std::string plain = "\x01\x02\x03\x04";
    const std::string packed = Deflate(plain);
    fioFILE_INFLATE f;
    ASSERT_TRUE(f.Open(packed.data(), int32_t(packed.size()), 4, fioFLAG_READ | fioFLAG_SWAP));
    unsigned char v[4];
    // The third argument is the element size: the four bytes are one element and come back in
    // reverse order.
    ASSERT_EQ(f.Read(v, 4, 4), 4);
    EXPECT_EQ(v[0], 4);
    EXPECT_EQ(v[3], 1);
}

// A gap of at most 64 KB on the main thread is dropped through the stack;
// a longer one, or one on another thread, through a heap block.
TEST(InflateFile, LongForwardSkipsGoThroughAHeapBlock)
{
    const std::string plain = TextPattern(400000);
    const std::string packed = Deflate(plain);
    const uint64_t main = osGetMainThreadId();
    // Which way a skip takes depends on the thread, so the test makes its own thread the main one
    // and puts the old id back before the last step.
    osSetMainThreadId(osGetCurrentThreadId());
    fioFILE_INFLATE f;
    ASSERT_TRUE(f.Open(packed.data(), int32_t(packed.size()), int32_t(plain.size()), fioFLAG_READ));
    const int64_t before = fioFILE_INFLATE::GetHeapSkipCount();
    EXPECT_EQ(ReadAt(f, 60000, 10), plain.substr(60000, 10));
    EXPECT_EQ(fioFILE_INFLATE::GetHeapSkipCount(), before);
    // The last read ended at 60010, so the gap is 139990 bytes, above the limit of 65536.
    EXPECT_EQ(ReadAt(f, 200000, 10), plain.substr(200000, 10));
    EXPECT_EQ(fioFILE_INFLATE::GetHeapSkipCount(), before + 1);
    osSetMainThreadId(main);
    // The gap from 200010 to 200100 is only 90 bytes. It still counts as a heap skip because the
    // read runs on another thread.
    std::thread other([&] { EXPECT_EQ(ReadAt(f, 200100, 10), plain.substr(200100, 10)); });
    other.join();
    EXPECT_EQ(fioFILE_INFLATE::GetHeapSkipCount(), before + 2);
}

// A file that shows the end of its stream: the bytes after skip.
TEST(InflateFile, AFileMayShowTheEndOfItsStream)
{
    const std::string plain = TextPattern(5000);
    const std::string packed = Deflate(plain);
    fioFILE_INFLATE f;
    // The last argument is the number of stream bytes to skip. Size and positions count from
    // there: position 990 is byte 4990 of the stream.
    ASSERT_TRUE(f.Open(packed.data(), int32_t(packed.size()), 1000, fioFLAG_READ, 4000));
    EXPECT_EQ(f.GetSize(), 1000);
    EXPECT_EQ(ReadAt(f, 0, 10), plain.substr(4000, 10));
    EXPECT_EQ(ReadAt(f, 990, 10), plain.substr(4990, 10));
    EXPECT_EQ(ReadAt(f, 5, 5), plain.substr(4005, 5));   // backward: restarted and skipped again
    // A stream shorter than the skip does not open.
    EXPECT_FALSE(f.Open(packed.data(), int32_t(packed.size()), 10, fioFLAG_READ, 6000));
}
