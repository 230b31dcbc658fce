/*
 * Checks that packed files, unpacked by a second thread, read as one continuous stream of 32 KB
 * slots. Test data is generated, cut into zlib blocks by fioPACKED_WRITER or by hand through
 * Image, saved in a folder of the test's own, and read back through fioFILE_PACKED in up to four
 * modes. The expected bytes come from the same generators, so no sample files are needed. Other
 * tests look at the unpacker's counters for restarts, threads and published buffers, damage the
 * input, or let a child process run into the fatal error.
 */
#include "engine/archive/obj_file_packed.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "engine/archive/fio_unpacker.h"
#include "engine/archive/obj_packed_writer.h"
#include "engine/fio/fio_file_range.h"
#include "engine/os/os_heap.h"

namespace {

// Unpacked size of a slot. Each block of a packed file unpacks into one slot, so block i starts at
// i * kBlock in the stream.
constexpr int32_t kBlock = fioPACKED_BLOCK_SIZE;
constexpr uint32_t kStream = fioFLAG_READ | fioFLAG_PATCH_CHUNKS;   // mode 9, as the package loader opens
// In this mode a bad file makes Open return false; streaming opens a damaged file and shows the
// damage when it is read.
constexpr uint32_t kWhole = kStream | fioFLAG_PACKED_WHOLE_FILE;
constexpr uint32_t kSmall = fioFLAG_PACKED_SMALL_BUFFERS;

// RANDOM hardly packs, so its blocks stay about a slot long; CONSTANT and TEXT pack small, so that
// many blocks fit into one input buffer.
enum class DATA { RANDOM, CONSTANT, TEXT };

// The same arguments give the same bytes, so a test can make its expected data again instead of
// keeping it. The seed acts on RANDOM only.
std::string MakeData(DATA kind, size_t n, uint32_t seed = 1)
{
    std::string s(n, '\0');
    uint32_t x = seed;
    for (size_t i = 0; i < n; i++) {
        switch (kind) {
        case DATA::RANDOM:
            // A linear congruential generator, wrapping at 32 bits. The byte is taken from bits 16
            // to 23, because the low bits of such a generator repeat after a short period.
            x = x * 214013u + 2531011u;
            s[i] = static_cast<char>(x >> 16);
            break;
        case DATA::CONSTANT: s[i] = 'c'; break;
        // The phrase has 14 characters, and i / 977 skips one of them every 977 bytes: i = 976
        // takes character 10 and i = 977 takes 12. This keeps the text from being strictly
        // periodic.
        case DATA::TEXT: s[i] = "packed stream "[(i + i / 977) % 14]; break;
        }
    }
    return s;
}

// The unpacked stream of data: whole 32 KB slots, the last one zero-filled.
std::string Slots(const std::string& data)
{
    // Rounds up to whole slots: 100 bytes become 32,768, two full slots stay as they are, and
    // empty data stays empty.
    std::string s = data;
    s.resize((data.size() + kBlock - 1) / kBlock * kBlock, '\0');
    return s;
}

// Overwrites four bytes in place, so s must already reach at + 4. The cast to unsigned makes
// negative values plain bit patterns: -1 gives four 0xFF bytes.
void PutLe32(std::string& s, size_t at, int32_t v)
{
    for (int i = 0; i < 4; i++)
        s[at + i] = static_cast<char>(static_cast<uint32_t>(v) >> (8 * i));
}

// Level 0 stores the data without packing it, which makes the block slightly longer than its
// content.
std::string Zlib(const std::string& data, int level = 6)
{
    uLongf n = compressBound(uLong(data.size()));
    std::string out(n, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(data.data()), uLong(data.size()),
              level);
    out.resize(n);
    return out;
}

// A packed file image built by hand from its blocks.
std::string Image(const std::vector<std::string>& blocks)
{
    // The header has a fixed size whatever the count: the number of blocks at 0, then one offset
    // per block from 4 on, the rest zero.
    std::string image(fioPACKED_HEADER_SIZE, '\0');
    PutLe32(image, 0, int32_t(blocks.size()));
    for (size_t i = 0; i < blocks.size(); i++) {
        // Taken before the block is appended, so it is the block's start counted from the start of
        // the file. The first one is always fioPACKED_HEADER_SIZE. No lengths are stored.
        PutLe32(image, 4 + 4 * i, int32_t(image.size()));
        image += blocks[i];
    }
    return image;
}

// Block i is made with seed i + 1, so no two blocks are made from the same seed and a swapped or
// repeated one is noticed.
std::vector<std::string> GoodBlocks(int n)
{
    std::vector<std::string> blocks;
    for (int i = 0; i < n; i++)
        blocks.push_back(Zlib(MakeData(DATA::RANDOM, kBlock, uint32_t(i + 1))));
    return blocks;
}

// What GoodBlocks(n) unpacks to. The seeds here and there must stay the same.
std::string GoodData(int n)
{
    std::string data;
    for (int i = 0; i < n; i++)
        data += MakeData(DATA::RANDOM, kBlock, uint32_t(i + 1));
    return data;
}

// For /proc/self/fd the count includes the handle the iteration itself opens. Both sides of a
// comparison have it, so it cancels out.
int CountEntries(const char* folder)
{
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder))
        n++;
    return n;
}

// Unpacking threads of the process ("async_io_unpack", "sync_io_unpack"),
// once the ones that are ending have gone (they are detached: their end is
// seen a moment after their handle is signalled). Counted by name, so that
// threads a sanitizer starts do not count.
int UnpackThreadCount()
{
    int n = 0;
    // With the error code a folder that cannot be opened gives an empty loop instead of an
    // exception.
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        // Linux keeps 15 characters of a thread's name, and "async_io_unpack" is exactly that
        // long. If the thread ends before its name is read, the name stays empty and is not
        // counted.
        std::string name;
        std::ifstream(task.path() / "comm") >> name;
        n += name == "async_io_unpack" || name == "sync_io_unpack";
    }
    return n;
}

// Looks again about every millisecond, up to 2,000 times, then returns what is left: a thread that
// never ends fails the test instead of hanging it.
int SettledUnpackThreadCount()
{
    int n = UnpackThreadCount();
    for (int i = 0; i < 2000 && n != 0; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        n = UnpackThreadCount();
    }
    return n;
}

// Gives each test a folder of its own, named by process id, suite and test, so that tests running
// side by side do not touch each other's files.
class PackedFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = std::filesystem::temp_directory_path() /
                ("tvx_packed_" + std::to_string(getpid()) + "_" + info->test_suite_name() + "_" + info->name());
        // A folder left by an earlier process with the same id would otherwise bring old files
        // into the test.
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string PathOf(const char* name) const { return (m_dir / name).string(); }
    std::string Save(const char* name, const std::string& image) const
    {
        std::string path = PathOf(name);
        // The temporary stream closes at the end of this statement, so the file is complete when
        // its path is returned. An older file of that name is replaced.
        std::ofstream(path, std::ios::binary).write(image.data(), std::streamsize(image.size()));
        return path;
    }
    // data cut into blocks at the level, each padded to padTo when given
    // (the first to firstPadTo).
    std::string Write(const char* name, const std::string& data, int level, int32_t padTo = 0,
                      int32_t firstPadTo = -1) const
    {
        std::string path = PathOf(name);
        fioPACKED_WRITER writer;
        EXPECT_TRUE(writer.Begin(path.c_str()));
        // One block per slot of data. The last piece may be shorter: 2 * kBlock + 100 bytes give
        // pieces of 32,768, 32,768 and 100.
        for (size_t at = 0; at < data.size(); at += kBlock) {
            size_t n = std::min(data.size() - at, size_t(kBlock));
            // A negative firstPadTo means that the first block is padded like the others; 0 leaves
            // it unpadded.
            int32_t pad = at == 0 && firstPadTo >= 0 ? firstPadTo : padTo;
            EXPECT_GT(writer.AddBlock(data.data() + at, int32_t(n), level, pad), 0);
        }
        EXPECT_TRUE(writer.End());
        return path;
    }

    std::filesystem::path m_dir;
};

// Reads n bytes in pieces of `piece`; stops at the first short read.
std::string ReadPieces(fioFILE& f, size_t n, int32_t piece)
{
    std::string out;
    std::string buffer(size_t(piece), '\0');
    while (out.size() < n) {
        // The last request is cut to what remains: 32,768 bytes in pieces of 10,007 end with one
        // of 2,747.
        int32_t want = int32_t(std::min(n - out.size(), size_t(piece)));
        int32_t got = f.Read(buffer.data(), want);
        // The bytes of a short read are kept before the loop stops, so the caller sees how far the
        // data went.
        out.append(buffer, 0, size_t(got));
        if (got < want || f.HasError())
            break;
    }
    return out;
}

// Reads from where the file stands, with a single Read call. The result is cut to the count
// returned, so at the end of the data it is empty.
std::string ReadAt(fioFILE& f, int32_t n)
{
    std::string out(size_t(n), '\0');
    out.resize(size_t(f.Read(out.data(), n)));
    return out;
}

const char* ModeName(uint32_t mode)
{
    switch (mode) {
    case kStream: return "streaming";
    case kWhole: return "whole file";
    case kStream | kSmall: return "streaming, small buffers";
    case kWhole | kSmall: return "whole file, small buffers";
    default: return "?";
    }
}

// Both ways of opening, each with normal and with small buffers.
const uint32_t kModes[] = {kStream, kWhole, kStream | kSmall, kWhole | kSmall};

}   // namespace

TEST(PackedBlockDecoder, EndsItsStreamWithinTheSlotOrFails)
{
    const std::string full = MakeData(DATA::TEXT, kBlock);
    const std::string shortPiece = MakeData(DATA::RANDOM, 100);
    const std::string tooLong = MakeData(DATA::TEXT, kBlock + 1);
    // Random data gives a long block, so the cut falls into the deflate data.
    std::string cut = Zlib(MakeData(DATA::RANDOM, kBlock));
    cut.resize(cut.size() / 2);
    std::string garbage = Zlib(full);
    // The first two bytes, the zlib header, stay whole, so that it is the deflate data that fails.
    for (size_t i = 2; i < garbage.size(); i++)
        garbage[i] = static_cast<char>(0xFF);
    struct CASE {
        const char* what;
        std::string block;
        bool ok;
        std::string slot;   // with ok
    };
    // The six zero bytes are just the room of a zlib stream's 2-byte header and 4-byte trailer,
    // with no deflate data between them.
    const CASE cases[] = {
        {"a whole slot", Zlib(full), true, full},
        {"a short piece, the rest zero", Zlib(shortPiece, 0), true, Slots(shortPiece)},
        {"one byte more than the slot", Zlib(tooLong), false, ""},
        {"cut in the middle", cut, false, ""},
        {"broken deflate data", garbage, false, ""},
        {"nothing between header and trailer", std::string(6, '\0'), false, ""},
        {"under six bytes", std::string(5, '\0'), false, ""},
    };
    // One decoder takes all the cases in turn, so the second good block also shows that nothing of
    // the first is left in it.
    fioBLOCK_DECODER decoder;
    ASSERT_TRUE(decoder.InitBlockDecoder());
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // Filled with a value other than zero: in the short piece's slot the 32,668 bytes after
        // its 100 must have been cleared by the decoder.
        std::string slot(kBlock, '\x55');
        int32_t produced = -1;
        EXPECT_EQ(decoder.DecodeBlock(c.block.data(), int32_t(c.block.size()), slot.data(), &produced), c.ok);
        if (c.ok) {
            EXPECT_EQ(slot, c.slot);
        }
        // Holds for failed blocks too: a block with more data than the slot must not report more
        // than the slot's size.
        EXPECT_LE(produced, kBlock);
    }
}

TEST_F(PackedFile, EveryVariantReadsWhatASequentialInflateGives)
{
    // The last three fields go to Write as they are; they decide how the blocks lie against the
    // borders of the input buffers.
    struct CASE {
        const char* what;
        DATA kind;
        size_t bytes;
        int level;
        int32_t padTo;
        int32_t firstPadTo;
    };
    // clang-format off
    const CASE cases[] = {
        {"one block",                                  DATA::RANDOM,   1 * kBlock,       6, 0,     -1},
        {"two blocks",                                 DATA::CONSTANT, 2 * kBlock,       9, 0,     -1},
        {"100 stored blocks across input borders",     DATA::RANDOM,   100 * kBlock,     0, 0,     -1},
        {"100 small blocks, many per input buffer",    DATA::TEXT,     100 * kBlock,     6, 0,     -1},
        {"blocks ending exactly at input borders",     DATA::TEXT,     37 * kBlock,      9, 32768, -1},
        {"blocks of 40,000 bytes",                     DATA::RANDOM,   20 * kBlock,      6, 40000, -1},
        {"blocks of the largest size",                 DATA::TEXT,     12 * kBlock,      9, 65536, -1},
        {"a small block, then the largest ones",       DATA::TEXT,     12 * kBlock,      9, 65536, 0},
        {"a short last block",                         DATA::RANDOM,   2 * kBlock + 100, 6, 0,     -1},
    };
    // clang-format on
    for (const CASE& c : cases) {
        const std::string data = MakeData(c.kind, c.bytes);
        const std::string path = Write("stream.pak", data, c.level, c.padTo, c.firstPadTo);
        for (uint32_t mode : kModes) {
            SCOPED_TRACE(std::string(c.what) + ", " + ModeName(mode));
            fioFILE_PACKED f;
            ASSERT_TRUE(f.Open(path.c_str(), mode));
            // The size is a fixed constant, not the length of the data, so a reader finds the end
            // only by reading to it.
            EXPECT_EQ(f.GetSize(), fioPACKED_FILE_SIZE);
            // The short last block counts as a whole slot: 2 * kBlock + 100 bytes of data read as
            // 98,304.
            const std::string expected = Slots(data);
            // 10,007 does not divide the slot size, so reads run across slot and buffer borders at
            // changing places.
            const std::string got = ReadPieces(f, expected.size(), 10007);
            ASSERT_EQ(got.size(), expected.size());
            // Compared as a bool, so a mismatch does not print megabytes of data.
            EXPECT_TRUE(got == expected);
            EXPECT_FALSE(f.HasError());
            // Reading exactly the last byte does not raise the flag; only the read after it does.
            EXPECT_FALSE(f.IsEof());
            // Past the last slot: nothing, and the read-error flag.
            char byte = 'x';
            EXPECT_EQ(f.Read(&byte, 1), 0);
            EXPECT_EQ(byte, 'x');
            EXPECT_TRUE(f.IsEof());
            EXPECT_TRUE(f.GetFlags() & fioFLAG_READ_ERROR);
            // And on every later read, without waiting on the ended thread.
            EXPECT_EQ(f.Read(&byte, 1), 0);
            // By the end the whole packed file has been consumed, header and padding included.
            EXPECT_EQ(f.GetPackedBytesRead(), uint32_t(f.GetPackedSize()));
        }
    }
}

TEST_F(PackedFile, BuffersArePublishedBeforeTheyWouldOverflow)
{
    // Blocks of text pack small, so an input buffer holds many: the output
    // buffer (2 x input + 32 bytes) decides. With no history the first takes
    // 8 blocks (2 with small buffers); the next keeps 32 bytes of history and
    // takes 7 (1).
    const std::string data = MakeData(DATA::TEXT, 40 * kBlock);
    const std::string path = Write("text.pak", data, 9);
    struct CASE {
        uint32_t mode;
        int32_t first;
        int32_t second;
    };
    const CASE cases[] = {{kStream, 8, 7}, {kWhole, 8, 7}, {kStream | kSmall, 2, 1}, {kWhole | kSmall, 2, 1}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(ModeName(c.mode));
        fioFILE_PACKED f;
        ASSERT_TRUE(f.Open(path.c_str(), c.mode));
        // The first read fetches the first buffer. One byte is used, so index is 1 and, with 8
        // blocks, 262,143 bytes are left.
        EXPECT_EQ(ReadAt(f, 1), data.substr(0, 1));
        fioUNPACK_OUTPUT& first = f.GetUnpacker()->GetDelivered();
        EXPECT_EQ(first.base, 0);
        EXPECT_EQ(first.index, 1);
        EXPECT_EQ(first.count, c.first * kBlock - 1);
        // Takes exactly the rest of the first buffer; the single byte read after it brings in the
        // second.
        EXPECT_EQ(ReadAt(f, c.first * kBlock - 1), data.substr(1, size_t(c.first * kBlock - 1)));
        EXPECT_EQ(ReadAt(f, 1), data.substr(size_t(c.first * kBlock), 1));
        fioUNPACK_OUTPUT& second = f.GetUnpacker()->GetDelivered();
        // base is the stream position of the buffer's first byte, history included: 262,144 - 32 =
        // 262,112 with 8 blocks. The first new byte lies at index 32.
        EXPECT_EQ(second.base, c.first * kBlock - fioUNPACK_HISTORY);
        EXPECT_EQ(second.index, fioUNPACK_HISTORY + 1);
        EXPECT_EQ(second.count, c.second * kBlock - 1);
        // The history is the data before the buffer's own.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(second.data), fioUNPACK_HISTORY),
                  data.substr(size_t(c.first * kBlock - fioUNPACK_HISTORY), fioUNPACK_HISTORY));
    }
}

TEST_F(PackedFile, SeeksRestartOnlyWhenTheyMustAndLandOnTheRightBytes)
{
    const std::string data = GoodData(20);
    const std::string path = Save("random.pak", Image(GoodBlocks(20)));
    struct STEP {
        const char* what;
        int origin;   // as fioFILE::Seek: 0 relative, 1 absolute
        int32_t offset;
        int restarts;   // counted since the file opened
    };
    // clang-format off
    const STEP steps[] = {
        {"back by 32",                                0, -32,              0},
        {"back by 33",                                0, -33,              1},
        {"forward by 262,143",                        0, 262143,           1},
        {"forward by 262,144",                        0, 262144,           2},
        {"far back",                                  1, 8 * kBlock + 1,   3},
        {"back within the restarted buffer",          0, -16,              3},
        {"back before the restarted buffer's start",  0, -32,              4},
        {"to a block start",                          1, 3 * kBlock,       5},
        {"back before that block",                    0, -17,              6},
        {"past the data",                             1, 20 * kBlock + 5,  7},
        {"back into the data",                        1, 7 * kBlock + 9,   8},
    };
    // clang-format on
    for (uint32_t mode : {kStream, kWhole}) {
        SCOPED_TRACE(ModeName(mode));
        fioFILE_PACKED f;
        ASSERT_TRUE(f.Open(path.c_str(), mode));
        // Leaves the position at 100,000, where the relative steps begin.
        ASSERT_EQ(ReadPieces(f, 100000, 4096), data.substr(0, 100000));
        for (const STEP& s : steps) {
            SCOPED_TRACE(s.what);
            // Relative steps count from the end of the last step's 16-byte read: 32 back from
            // 100,000 gives 99,968, the read ends at 99,984, and 33 back from there gives 99,951.
            f.Seek(s.offset, s.origin);
            const int32_t at = f.GetPosition();
            EXPECT_EQ(f.GetUnpacker()->GetRestartCount(), s.restarts);
            std::string got = ReadAt(f, 16);
            // Only the step to 20 * kBlock + 5 goes past the data; the next step shows that the
            // file can be used again after it.
            if (at + 16 <= int32_t(data.size())) {
                EXPECT_EQ(got, data.substr(size_t(at), 16));
                EXPECT_FALSE(f.HasError());
            } else {
                EXPECT_TRUE(f.IsEof());
            }
        }
    }
}

TEST_F(PackedFile, ASeekAfterTheEndStartsANewProducer)
{
    const std::string data = GoodData(6);
    const std::string path = Save("six.pak", Image(GoodBlocks(6)));
    for (uint32_t mode : {kStream, kWhole, kStream | kSmall}) {
        SCOPED_TRACE(ModeName(mode));
        fioFILE_PACKED f;
        ASSERT_TRUE(f.Open(path.c_str(), mode));
        // Asks for one byte more than there is, so that the file really reaches its end and the
        // producer finishes.
        ASSERT_EQ(ReadPieces(f, data.size() + 1, 50000), data);
        ASSERT_TRUE(f.IsEof());
        // Inside the delivered buffer's reach, and then further back.
        f.SetPosition(int32_t(data.size()) - 16);
        EXPECT_EQ(ReadAt(f, 16), data.substr(data.size() - 16));
        f.SetPosition(2 * kBlock + 77);
        EXPECT_FALSE(f.IsEof());
        // Asks for more than is left from here, so the second producer runs to its end as well.
        EXPECT_EQ(ReadPieces(f, data.size(), 30000), data.substr(2 * kBlock + 77));
        // Two, not three: the 16 bytes before the end came from the buffer still held, without a
        // new thread.
        EXPECT_EQ(f.GetUnpacker()->GetThreadCount(), 2);
        // A target past the data after the end: no producer, just the end.
        f.SetPosition(9 * kBlock);
        EXPECT_EQ(ReadAt(f, 1), "");
        EXPECT_TRUE(f.IsEof());
        f.SetPosition(5);
        EXPECT_EQ(ReadAt(f, 10), data.substr(5, 10));
        // Only the seek back to 5 added a thread; the one to 9 * kBlock, past the 6 blocks,
        // started none.
        EXPECT_EQ(f.GetUnpacker()->GetThreadCount(), 3);
    }
}

TEST_F(PackedFile, AChunkHeaderAcrossABufferBorderCanBeUnread)
{
    // Zero data with one chunk header {id 0x4242, end 0x01020304} across
    // the end of the first delivered buffer (8 blocks).
    std::string data(12 * kBlock, '\0');
    // The header is 6 bytes, 2 of id and 4 of end. Three lie in the first buffer, the id and the
    // lowest byte of end, and three in the second.
    const int32_t at = 8 * kBlock - 3;
    data[size_t(at)] = 0x42;
    data[size_t(at) + 1] = 0x42;
    PutLe32(data, size_t(at) + 2, 0x01020304);
    const std::string path = Write("chunks.pak", data, 9);
    fioFILE_PACKED f;
    ASSERT_TRUE(f.Open(path.c_str(), kStream));
    f.SetPosition(at);
    fioCHUNK chunk;
    EXPECT_EQ(f.ReadChunkHeader(&chunk), 0x4242);
    EXPECT_EQ(chunk.end, 0x01020304);
    // Steps back 6 bytes over the border into the first buffer's data, which the second buffer
    // holds as its history.
    f.UnreadChunk(nullptr);
    EXPECT_EQ(f.GetPosition(), at);
    fioCHUNK again;
    EXPECT_EQ(f.ReadChunkHeader(&again), 0x4242);
    EXPECT_EQ(again.end, 0x01020304);
    // Neither the seek forward by 262,141 bytes nor the unread started the stream again.
    EXPECT_EQ(f.GetUnpacker()->GetRestartCount(), 0);
}

TEST_F(PackedFile, RangesReadPackageEntriesOutOfTheStream)
{
    // A package's entries as ranges over its packed stream, read as the
    // loader does: the stream is positioned at the entry, the range reads.
    const std::string data = MakeData(DATA::TEXT, 5 * kBlock + 1234);
    const std::string path = Write("package.pak", data, 6);
    fioFILE_PACKED f;
    ASSERT_TRUE(f.Open(path.c_str(), kStream));
    struct ENTRY {
        int32_t start;
        int32_t end;
    };
    // The second range is empty, the third ends inside the last slot before its zero fill, and the
    // fourth lies behind the position reached, so the stream must go back.
    const ENTRY entries[] = {{100, 40000}, {40000, 40000}, {70000, 5 * kBlock + 1234}, {1000, 1100}};
    for (const ENTRY& e : entries) {
        SCOPED_TRACE(e.start);
        f.SetPosition(e.start);
        fioFILE_RANGE range(&f, e.start, e.end);
        // One byte more than the range holds: the range has to stop there by itself, though the
        // stream goes on.
        std::string got = ReadPieces(range, size_t(e.end - e.start) + 1, 3000);
        EXPECT_EQ(got, data.substr(size_t(e.start), size_t(e.end - e.start)));
        EXPECT_TRUE(range.IsEof());
        // The range's end is its own and must not show as an error on the stream below.
        EXPECT_FALSE(f.HasError());
    }
}

TEST_F(PackedFile, DamagedInputEndsTheDataOrFailsTheOpen)
{
    // wholeFileOpens is for the whole-file modes only. With a broken header or block layout
    // goodBlocks is 0 even where the first blocks are sound.
    struct CASE {
        const char* what;
        std::string image;
        bool wholeFileOpens;
        int goodBlocks;   // readable before the read-error flag
    };
    std::vector<CASE> cases;
    const std::string good = Image(GoodBlocks(4));
    // Replaces one word of the good header: the count at 0, or block i's offset at 4 + 4 * i.
    auto patched = [&](size_t at, int32_t v) {
        std::string s = good;
        PutLe32(s, at, v);
        return s;
    };
    // Image computes the offsets again, so the header fits the new block and two good blocks come
    // before it.
    auto withBlock2 = [&](const std::string& block) {
        std::vector<std::string> blocks = GoodBlocks(4);
        blocks[2] = block;
        return Image(blocks);
    };
    std::string cutDeflate = Zlib(MakeData(DATA::RANDOM, kBlock, 3));
    cutDeflate.resize(cutDeflate.size() / 2);
    std::string garbage = Zlib(MakeData(DATA::TEXT, kBlock));
    for (size_t i = 2; i < garbage.size(); i++)
        garbage[i] = static_cast<char>(i * 37);
    const int32_t size = int32_t(good.size());
    cases.push_back({"no blocks", Image({}), true, 0});
    cases.push_back({"header cut at 1,000 bytes", good.substr(0, 1000), false, 0});
    cases.push_back({"header region one byte short", Image({}).substr(0, fioPACKED_HEADER_SIZE - 1), false, 0});
    // The header has room for (262,144 - 4) / 4 = 65,535 offsets, so 65,536 is the first count
    // that cannot fit.
    cases.push_back({"N above 65,535", patched(0, 65536), false, 0});
    cases.push_back({"N negative", patched(0, -1), false, 0});
    cases.push_back({"first offset not 262,144", patched(4, fioPACKED_HEADER_SIZE + 1), false, 0});
    {
        std::string s = good;
        // The offsets of blocks 1 and 2, exchanged below; each is in range by itself and only
        // their order is wrong.
        std::string o1 = s.substr(8, 4), o2 = s.substr(12, 4);
        s.replace(8, 4, o2);
        s.replace(12, 4, o1);
        cases.push_back({"offsets not ascending", s, false, 0});
    }
    // Word 16 is the offset of block 3, the last one.
    cases.push_back({"last offset past the end", patched(16, size + 10), false, 0});
    cases.push_back({"a block of 5 bytes", withBlock2(std::string(5, '\0')), false, 0});
    cases.push_back({"a block above 65,536 bytes", withBlock2(std::string(65537, '\0')), false, 0});
    // The last block reaches to the end of the file, so bytes added there make it longer.
    cases.push_back({"a last block above 65,536 bytes", good + std::string(70000, '\0'), false, 0});
    cases.push_back({"broken deflate data", withBlock2(garbage), true, 2});
    cases.push_back({"deflate data cut short", withBlock2(cutDeflate), true, 2});
    // 40,000 bytes of data are sound zlib but do not fit into a slot of 32,768.
    cases.push_back({"more than a slot of data", withBlock2(Zlib(MakeData(DATA::TEXT, 40000))), true, 2});
    const std::string data = GoodData(4);
    for (const CASE& c : cases) {
        const std::string path = Save("damaged.pak", c.image);
        for (uint32_t mode : kModes) {
            SCOPED_TRACE(std::string(c.what) + ", " + ModeName(mode));
            fioFILE_PACKED f;
            const bool whole = (mode & fioFLAG_PACKED_WHOLE_FILE) != 0;
            const bool opened = f.Open(path.c_str(), mode);
            // The whole-file modes check the layout at opening but not the deflate data, so a
            // block that does not unpack still opens.
            EXPECT_EQ(opened, whole ? c.wholeFileOpens : true);
            if (!opened)
                continue;
            const size_t goodBytes = size_t(c.goodBlocks) * kBlock;
            // The good blocks must arrive complete although a bad one follows; with goodBlocks 0
            // nothing is read here.
            EXPECT_EQ(ReadPieces(f, goodBytes, 20000), data.substr(0, goodBytes));
            EXPECT_FALSE(f.IsEof());
            char byte = 'x';
            EXPECT_EQ(f.Read(&byte, 1), 0);
            // A read that gets nothing leaves the caller's buffer alone.
            EXPECT_EQ(byte, 'x');
            EXPECT_TRUE(f.IsEof());
        }
    }
}

TEST_F(PackedFile, OpenNeedsReadAndAWholeFileThatIsThere)
{
    const std::string path = Write("one.pak", MakeData(DATA::TEXT, 1000), 6);
    fioFILE_PACKED f;
    // Before a file is open both counters answer -1, the second one as an unsigned number.
    EXPECT_EQ(f.GetPackedSize(), -1);
    EXPECT_EQ(f.GetPackedBytesRead(), 0xFFFFFFFFu);
    EXPECT_FALSE(f.Open(path.c_str(), fioFLAG_WRITE));
    EXPECT_EQ(f.GetUnpacker(), nullptr);
    // Only the whole-file mode returns false here; a streaming Open of a file that is not there
    // ends the process.
    EXPECT_FALSE(f.Open(PathOf("missing.pak").c_str(), kWhole));
    EXPECT_FALSE(f.Open(m_dir.string().c_str(), kWhole));   // a folder
    ASSERT_TRUE(f.Open(path.c_str(), kStream));
    EXPECT_EQ(f.GetPackedSize(), int32_t(std::filesystem::file_size(path)));
    EXPECT_TRUE(f.Close());
    EXPECT_EQ(f.GetUnpacker(), nullptr);
    char byte;
    // After Close a read gives nothing and does not fail.
    EXPECT_EQ(f.Read(&byte, 1), 0);
}

TEST_F(PackedFile, DestroyingTheFileWhileItsProducerWaitsEndsTheThreadWithoutReading)
{
    // Far more than two buffers hold, so the producer is bound to wait for the reader.
    const std::string path = Write("long.pak", MakeData(DATA::RANDOM, 100 * kBlock), 6);
    {
        fioFILE_PACKED f;
        ASSERT_TRUE(f.Open(path.c_str(), kStream));
        EXPECT_EQ(ReadAt(f, 1).size(), 1u);
        // The first buffer was fetched; the producer fills the second and
        // waits in its publish.
        for (int i = 0; i < 5000 && f.GetUnpacker()->GetPublishCount() < 2; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // One buffer delivered and one ready: the producer can go no further until the reader
        // takes the second.
        ASSERT_EQ(f.GetUnpacker()->GetPublishCount(), 2);
        // Taken while the producer waits. Close wakes it, and it must end without reading the file
        // once more.
        const int64_t reads = fioGetPackedReadTotal();
        EXPECT_GE(f.GetUnpacker()->GetReadCount(), 1);
        f.Close();
        EXPECT_EQ(fioGetPackedReadTotal(), reads);
    }
    EXPECT_EQ(SettledUnpackThreadCount(), 0);
}

TEST_F(PackedFile, AThousandFilesLeaveNoThreadHandleOrMemoryBehind)
{
    const std::string data = MakeData(DATA::TEXT, 3000);
    const std::string path = Write("tiny.pak", data, 6);
    // Odd numbers open the whole file, even ones stream, so both ways are tested for leaks.
    auto openReadClose = [&](int i) {
        fioFILE_PACKED* f = new fioFILE_PACKED;
        bool ok = f->Open(path.c_str(), i % 2 ? kWhole : kStream) && ReadAt(*f, 100) == data.substr(0, 100);
        delete f;
        return ok;
    };
    // Each mode runs twice before the counts are taken, so that what is set up once and kept does
    // not look like a leak.
    for (int i = 0; i < 4; i++)
        openReadClose(i);
    const int handles = CountEntries("/proc/self/fd");
    const int64_t heap = dsHeapGetBytesInUse();
    int failures = 0;
    for (int i = 0; i < 1000; i++)
        failures += openReadClose(i) ? 0 : 1;
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(CountEntries("/proc/self/fd"), handles);
    // Waits for the detached threads before the heap is compared, as one still ending could hold
    // memory.
    EXPECT_EQ(SettledUnpackThreadCount(), 0);
    EXPECT_EQ(dsHeapGetBytesInUse(), heap);
}

TEST(PackedFileDeathTest, AStreamThatCannotBeOpenedIsFatal)
{
    // This style starts the test program anew for the child, instead of only forking a process
    // that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Open does not return false here: the process must exit with code 255 and the message on
    // stderr.
    EXPECT_EXIT(
        {
            // Headless, so the message goes to stderr.
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            fioFILE_PACKED f;
            f.Open("/nonexistent/folder/level.q3dpak", kStream);
        },
        ::testing::ExitedWithCode(255), "Fatal IO error");
}

// A thousand blocks go from the unpacking thread to the reader through the
// swapped buffers with nothing lost or repeated (run under ThreadSanitizer
// by ./dev test --tsan).
TEST_F(PackedFile, AThousandBlocksPassBetweenTheThreadsWithoutLoss)
{
    std::string data;
    for (int i = 0; i < 1000; i++) {
        std::string block = MakeData(DATA::TEXT, kBlock, uint32_t(i));
        // TEXT is the same for any seed, so this number is what tells the blocks apart when one is
        // lost, repeated or out of order.
        PutLe32(block, 0, i);   // each block carries its number
        data += block;
    }
    const std::string path = Write("thousand.pak", data, 1);
    for (uint32_t mode : {kStream, kStream | kSmall}) {
        SCOPED_TRACE(ModeName(mode));
        fioFILE_PACKED f;
        ASSERT_TRUE(f.Open(path.c_str(), mode));
        // Each read takes two slots and 13 bytes, so its borders move on against those of the
        // blocks.
        const std::string got = ReadPieces(f, data.size(), 65536 + 13);
        ASSERT_EQ(got.size(), data.size());
        // Compared block by block, so a failure names the block where the data first differs.
        for (int i = 0; i < 1000; i++)
            ASSERT_EQ(got.compare(size_t(i) * kBlock, kBlock, data, size_t(i) * kBlock, kBlock), 0) << i;
        EXPECT_FALSE(f.HasError());
    }
}

// A read that fails once the stream runs (the file cut short under it)
// reaches the one fatal routine.
TEST_F(PackedFile, AReadThatFailsAfterTheStartIsFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Level 0 keeps the file above 6.5 million bytes, much more than the small buffers can take in
    // before it is cut.
    const std::string path = Write("cut.pak", GoodData(200), 0);
    // If the failed read were not fatal, the child would go on to exit(0), and the expected code
    // 255 would not match.
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            fioFILE_PACKED f;
            f.Open(path.c_str(), kStream | kSmall);
            // The producer waits after its first buffer; what it reads next
            // is gone.
            std::filesystem::resize_file(path, fioPACKED_HEADER_SIZE + 100000);
            ReadPieces(f, size_t(200) * kBlock, 65536);
            std::exit(0);
        },
        ::testing::ExitedWithCode(255), "Fatal IO error");
}
