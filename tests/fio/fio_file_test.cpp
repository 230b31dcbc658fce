/*
 * Exercises the file interface through disk and memory files: chunks, swapped elements, read
 * errors, buffering, refused opens and whole-file loads. The fixture gives each test its own
 * folder under /tmp and removes it afterwards. File contents are prepared and checked with
 * standard streams, so an error in the tested classes cannot hide itself by being made twice.
 * Written disk files are compared after Close, since bytes may wait in a buffer until then. Hooks
 * are global, so tests that set one put the old one back.
 */
#include "engine/fio/fio_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "engine/fio/fio_file_disk.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/fio/fio_whole_file.h"
#include "engine/os/ap_keep_alive.h"
#include "engine/os/os_file.h"

namespace {

class FioFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tvx_fio_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    std::string Path(const char* name) const { return dir + "/" + name; }
    static std::vector<unsigned char> Bytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
    }
    static void Put(const std::string& path, const std::vector<unsigned char>& bytes)
    {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::string dir;
};

int32_t Le32At(const std::vector<unsigned char>& d, size_t at)
{
    // The top byte is made unsigned before the shift, since a byte of 128 or more would not fit
    // into an int there. Four bytes of 0xFF give -1, the placeholder of a chunk end.
    return static_cast<int32_t>(d[at] | d[at + 1] << 8 | d[at + 2] << 16 | uint32_t(d[at + 3]) << 24);
}

// Chunk A (id 10, body "xyz"), chunk B (id 11, empty), the end marker.
void WriteTwoChunks(fioFILE& f)
{
    // A header is a 2-byte id and a 4-byte end. With stored ends, A takes bytes 0 to 8, B 9 to 14
    // and the marker 15 to 20, 21 bytes in all.
    fioCHUNK a, b;
    f.BeginChunk(10, &a);
    f.Write("xyz", 3);
    f.EndChunk(&a);
    f.BeginChunk(11, &b);
    f.EndChunk(&b);
    f.WriteEndChunk();
}

// The product alone repeats every 256 bytes; i / 251 shifts it, so that data from the wrong offset
// shows. Byte 0 is 0, byte 256 is 1.
std::vector<unsigned char> BytePattern(size_t n)
{
    std::vector<unsigned char> v(n);
    for (size_t i = 0; i < n; i++)
        v[i] = static_cast<unsigned char>(i * 7 + i / 251);
    return v;
}

}   // namespace

TEST_F(FioFileTest, ChunkEndsArePatchedAtClose)
{
    struct CASE {
        // An end is the file offset just after the chunk: 6 + 3 = 9 for A, 9 + 6 = 15 for B and 15
        // + 6 = 21 for the marker. Without the patch flag the -1 written first remains.
        uint32_t flags;
        int32_t endA, endB, endMarker;
    } cases[] = {
        {fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS, 9, 15, 21}, {fioFLAG_WRITE, -1, -1, -1},   // placeholders stay
    };
    for (const CASE& c : cases) {
        fioFILE_DISK f;
        ASSERT_TRUE(f.Open(Path("c.bin").c_str(), c.flags, 0));
        WriteTwoChunks(f);
        EXPECT_TRUE(f.Close());
        std::vector<unsigned char> d = Bytes(Path("c.bin"));
        ASSERT_EQ(d.size(), 21u);
        EXPECT_EQ(d[0], 10);
        EXPECT_EQ(Le32At(d, 2), c.endA);
        EXPECT_EQ(std::string(d.begin() + 6, d.begin() + 9), "xyz");
        EXPECT_EQ(d[9], 11);
        EXPECT_EQ(Le32At(d, 11), c.endB);
        EXPECT_EQ(d[15], 1);
        EXPECT_EQ(Le32At(d, 17), c.endMarker);
    }
}

TEST_F(FioFileTest, ReaderSkipsUnknownChunksAndStopsAtMarker)
{
    {
        fioFILE_DISK f;
        ASSERT_TRUE(f.Open(Path("c.bin").c_str(), fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS, 0));
        WriteTwoChunks(f);
        ASSERT_TRUE(f.Close());
    }
    fioFILE_DISK f;
    ASSERT_TRUE(f.Open(Path("c.bin").c_str(), fioFLAG_READ, -1));
    // A look that does not find the marker puts the position back, so the chunk at 0 can still be
    // read.
    EXPECT_FALSE(f.IsAtEndChunk());
    EXPECT_EQ(f.GetPosition(), 0);
    std::vector<int> seen;
    fioCHUNK c;
    int guard = 0;
    // The guard ends the loop after ten rounds, so a skip that does not move on fails the test and
    // does not hang it.
    while (f.HasMoreChunks(&c) && guard++ < 10) {
        seen.push_back(c.id);
        if (c.id == 10) {
            EXPECT_EQ(f.GetChunkPayloadSize(&c), 3);
        }
        f.SkipChunk(&c);   // the reader knows neither id
    }
    EXPECT_EQ(seen, (std::vector<int>{10, 11}));
    // HasMoreChunks returns false only after it has read the marker's header, so c holds its id
    // and the position is behind it.
    EXPECT_EQ(c.id, 1);
    EXPECT_EQ(f.GetPosition(), 21);
    EXPECT_FALSE(f.HasError());

    // Stepping back over the marker's header finds it again.
    f.UnreadChunk(nullptr);
    // Stepping back went from 21 to 15. When the marker is found its header is consumed, so the
    // position is 21 again, unlike after a look that misses.
    EXPECT_TRUE(f.IsAtEndChunk());
    EXPECT_EQ(f.GetPosition(), 21);
}

TEST_F(FioFileTest, SizelessChunksCarryTheIdOnly)
{
    fioFILE_MEM m;
    ASSERT_TRUE(m.OpenWrite(0, fioFLAG_WRITE | fioFLAG_SIZELESS_CHUNKS | fioFLAG_PATCH_CHUNKS));
    WriteTwoChunks(m);
    // Two ids of 2 bytes, the body of 3 and the marker's id of 2 make 9 bytes. With no ends to
    // patch the chunk count stays 0, although the patch flag is set.
    EXPECT_EQ(m.GetSize(), 2 + 3 + 2 + 2);
    EXPECT_EQ(m.GetChunkCount(), 0);
    ASSERT_TRUE(m.Close());

    // The flag has to be given again for reading: the bytes do not tell whether ends are stored,
    // and a reader without it would expect longer headers.
    m.Reopen(fioFLAG_READ | fioFLAG_SIZELESS_CHUNKS);
    fioCHUNK c;
    ASSERT_TRUE(m.HasMoreChunks(&c));
    EXPECT_EQ(c.id, 10);
    m.SkipChunk(&c);   // does nothing
    EXPECT_EQ(m.GetPosition(), 2);
    // The body has 3 bytes, but no end is stored to work that out from. A reader of such a file
    // has to know each body's length itself.
    EXPECT_EQ(m.GetChunkPayloadSize(&c), 0);
}

TEST_F(FioFileTest, ReadLargeKeepsTheLoadAlive)
{
    // The hook is a lambda without captures, so what it needs lives in statics. They outlast the
    // test and are cleared before use.
    static std::vector<int32_t> calls;
    static fioFILE_MEM* file;
    calls.clear();
    apKEEP_ALIVE_HOOK old = apSetKeepAliveHook([](float progress) {
        EXPECT_EQ(progress, -1.0f);
        calls.push_back(file->GetPosition());
    });
    std::vector<unsigned char> source = BytePattern(1000000), target(1000000);
    fioFILE_MEM m;
    file = &m;
    ASSERT_TRUE(m.OpenBuffer(source.data(), 1000000, fioFLAG_READ));
    EXPECT_EQ(m.ReadLarge(target.data(), 1000000, 1), 1000000);
    // The read is split into 524288 and 475712 bytes. The recorded positions show that the hook
    // runs after each piece, the last one included.
    EXPECT_EQ(calls, (std::vector<int32_t>{524288, 1000000}));
    EXPECT_EQ(target, source);

    calls.clear();
    m.SetPosition(0);
    EXPECT_EQ(m.ReadLarge(target.data(), 524288, 1), 524288);
    EXPECT_TRUE(calls.empty());   // one piece: no keep-alive
    apSetKeepAliveHook(old);
}

TEST_F(FioFileTest, ByteSwappedElements)
{
    const unsigned char value[4] = {1, 2, 3, 4};
    // With the swap flag the element is reversed on writing and again on reading, so the value
    // survives. Without it WriteSwapped stores the bytes in their given order.
    struct CASE {
        uint32_t extra;
        unsigned char stored[4];
    } cases[] = {{fioFLAG_SWAP, {4, 3, 2, 1}}, {0, {1, 2, 3, 4}}};
    for (const CASE& c : cases) {
        fioFILE_MEM m;
        ASSERT_TRUE(m.OpenWrite(0, fioFLAG_WRITE | c.extra));
        m.WriteSwapped(value, 4, 4);
        EXPECT_EQ(memcmp(m.GetBuffer(), c.stored, 4), 0);
        m.Close();
        m.Reopen(fioFLAG_READ | c.extra);
        unsigned char back[4] = {};
        EXPECT_EQ(m.Read(back, 4, 4), 4);
        EXPECT_EQ(memcmp(back, value, 4), 0);
    }

    // Odd and partial elements: middle and trailing bytes stay in place.
    fioFILE_MEM m;
    ASSERT_TRUE(m.OpenWrite(16, fioFLAG_WRITE | fioFLAG_SWAP));
    const unsigned char five[5] = {1, 2, 3, 4, 5};
    m.WriteSwapped(five, 5, 3);
    const unsigned char expected[5] = {3, 2, 1, 4, 5};
    EXPECT_EQ(memcmp(m.GetBuffer(), expected, 5), 0);
}

TEST_F(FioFileTest, ReadPastTheEndWithReadAhead)
{
    Put(Path("r.bin"), BytePattern(100));
    fioFILE_DISK f;
    ASSERT_TRUE(f.Open(Path("r.bin").c_str(), fioFLAG_READ, -1));
    f.SetPosition(96);
    unsigned char buf[10] = {};
    // A disk file delivers the 4 bytes that are left and stops at the end, whereas a memory file
    // delivers nothing. Both set the read error.
    EXPECT_EQ(f.Read(buf, 10, 1), 4);
    EXPECT_TRUE(f.GetFlags() & fioFLAG_READ_ERROR);
    EXPECT_EQ(f.GetPosition(), 100);
    EXPECT_EQ(buf[3], BytePattern(100)[99]);
    EXPECT_EQ(buf[4], 0);
    // A raw seek clears the sticky read error.
    f.SetReadAhead(0);
    f.SetPosition(0);
    EXPECT_FALSE(f.GetFlags() & fioFLAG_READ_ERROR);
}

// A memory file's reads that lie inside it copy the bytes; one that runs
// past the end reads nothing, sets the read error and still moves the
// position by its size, as the medium's raw read does.
TEST_F(FioFileTest, MemoryReadsInsideAndPastTheEnd)
{
    std::vector<unsigned char> bytes = BytePattern(10);
    fioFILE_MEM m;
    ASSERT_TRUE(m.OpenBuffer(bytes.data(), 10, fioFLAG_READ));
    unsigned char buf[8] = {};
    EXPECT_EQ(m.Read(buf, 6, 1), 6);
    EXPECT_EQ(memcmp(buf, bytes.data(), 6), 0);
    // 6 + 4 reaches the end exactly, which is not an error yet; the next single byte is.
    EXPECT_EQ(m.Read(buf, 4, 4), 4);
    EXPECT_EQ(memcmp(buf, bytes.data() + 6, 4), 0);
    EXPECT_FALSE(m.GetFlags() & fioFLAG_READ_ERROR);
    EXPECT_EQ(m.Read(buf, 1, 1), 0);
    EXPECT_TRUE(m.GetFlags() & fioFLAG_READ_ERROR);
    EXPECT_EQ(m.GetPosition(), 11);

    m.SetPosition(4);   // the raw seek clears the error
    fioCHUNK header;
    // The id lies in bytes 4 and 5 and the end in bytes 6 to 9, so this header just fits. The
    // values are plain pattern bytes and are not checked for sense.
    EXPECT_EQ(m.ReadChunkHeader(&header), uint16_t(bytes[4] | bytes[5] << 8));
    EXPECT_EQ(header.start, 4);
    EXPECT_EQ(header.end, Le32At(bytes, 6));
    EXPECT_EQ(m.GetPosition(), 10);
    // 0xFFFF is the id returned when no header can be read.
    EXPECT_EQ(m.ReadChunkHeader(&header), 0xFFFF);   // nothing left for one
    EXPECT_TRUE(m.GetFlags() & fioFLAG_READ_ERROR);
}

// Reads through a small read-ahead block in odd pieces with steps back of up
// to 16 bytes, as chunk readers do, and checks every byte.
TEST_F(FioFileTest, ReadAheadRefillsKeepEveryByte)
{
    std::vector<unsigned char> data = BytePattern(200003);
    Put(Path("big.bin"), data);
    fioFILE_DISK f;
    ASSERT_TRUE(f.Open(Path("big.bin").c_str(), fioFLAG_READ, 1000));
    EXPECT_EQ(f.GetSize(), 200003);
    std::vector<unsigned char> piece(777);
    int32_t step = 0;
    while (!f.IsEof()) {
        int32_t at = f.GetPosition();
        // 777 is 21 x 37, so the sizes run 1, 38, 75 up to 741 and then repeat. The cut to what is
        // left makes any short read a failure.
        int32_t want = std::min<int32_t>(1 + (step * 37) % 777, f.GetSize() - at);
        int32_t n = f.Read(piece.data(), want, 1);
        ASSERT_EQ(n, want);
        ASSERT_GT(n, 0);
        ASSERT_EQ(memcmp(piece.data(), data.data() + at, static_cast<size_t>(n)), 0) << "at " << at;
        // If this happens at the end of the file, 16 bytes are left for the next round. That one
        // asks for at least 38 and does not step back, so the loop ends.
        if (step % 3 == 0 && f.GetPosition() >= 16)
            f.SetPosition(f.GetPosition() - 16);
        step++;
    }
    EXPECT_FALSE(f.HasError());
}

// A file open for reading and writing moves the system's offset by reads,
// buffered writes, flushes and seeks; every read and write must still land
// at the file's own position (a seek to where the system is already
// is skipped, any other must happen).
TEST_F(FioFileTest, DiskReadsAndWritesLandAtThePosition)
{
    std::vector<unsigned char> expected = BytePattern(20000);
    Put(Path("rw.bin"), expected);
    fioFILE_DISK f;
    // With both flags the old contents stay. The vector expected is the model of the file and is
    // compared with it at the end.
    ASSERT_TRUE(f.Open(Path("rw.bin").c_str(), fioFLAG_READ | fioFLAG_WRITE, 0));
    std::vector<unsigned char> got(20000);
    auto readAt = [&](int32_t at, int32_t n) {
        f.SetPosition(at);
        EXPECT_EQ(f.Read(got.data(), n, 1), n);
        // A copy is returned because got is reused by the next read.
        return std::vector<unsigned char>(got.begin(), got.begin() + n);
    };
    auto writeAt = [&](int32_t at, const std::vector<unsigned char>& bytes) {
        f.SetPosition(at);
        f.Write(bytes.data(), int32_t(bytes.size()));
        // Every write is repeated in the model, so a write that lands in the wrong place shows in
        // a later read or in the final comparison.
        std::copy(bytes.begin(), bytes.end(), expected.begin() + at);
    };
    EXPECT_EQ(readAt(0, 10), std::vector<unsigned char>(expected.begin(), expected.begin() + 10));
    writeAt(10, {1, 2, 3, 4, 5});   // buffered, right after the read
    // The five bytes may still be in the write buffer; the read has to see them all the same.
    EXPECT_EQ(readAt(10, 5), std::vector<unsigned char>({1, 2, 3, 4, 5}));
    writeAt(10, {6, 7});
    writeAt(3, {9, 9});                                     // flushes the five first
    writeAt(100, std::vector<unsigned char>(9000, 0xAB));   // passes the buffer
    EXPECT_EQ(readAt(0, 20), std::vector<unsigned char>(expected.begin(), expected.begin() + 20));
    EXPECT_EQ(readAt(20, 11000), std::vector<unsigned char>(expected.begin() + 20, expected.begin() + 11020));
    // A short read at the end, then the same bytes again.
    f.SetPosition(19990);
    // Only 10 of the 40 bytes exist from 19990 on. The error stays set until the seek inside the
    // next readAt clears it.
    EXPECT_EQ(f.Read(got.data(), 40, 1), 10);
    EXPECT_TRUE(f.GetFlags() & fioFLAG_READ_ERROR);
    EXPECT_EQ(readAt(19980, 20), std::vector<unsigned char>(expected.end() - 20, expected.end()));
    EXPECT_FALSE(f.GetFlags() & fioFLAG_READ_ERROR);
    EXPECT_TRUE(f.Close());
    EXPECT_EQ(Bytes(Path("rw.bin")), expected);
}

TEST_F(FioFileTest, DiskWritesThroughTheBufferInAnySize)
{
    std::vector<unsigned char> data = BytePattern(30000);
    fioFILE_DISK f;
    ASSERT_TRUE(f.Open(Path("sub\\w.bin").c_str(), fioFLAG_WRITE, 0));   // folder created
    size_t at = 0;
    // The sizes add up to 30000. 1 and 4095 make 4096 together, and the 3 puts the writes after it
    // at odd offsets.
    for (size_t n : {1u, 4095u, 4096u, 10000u, 3u, 8192u, 3613u}) {
        f.Write(data.data() + at, static_cast<int32_t>(n));
        at += n;
    }
    ASSERT_EQ(at, data.size());
    EXPECT_EQ(f.GetSize(), 30000);
    EXPECT_TRUE(f.Close());
    // Read back with a forward slash: the backslash given to Open became a folder and not part of
    // the name.
    EXPECT_EQ(Bytes(Path("sub/w.bin")), data);

    // Append continues after the old bytes.
    ASSERT_TRUE(f.Open(Path("sub/w.bin").c_str(), fioFLAG_APPEND, 0));
    f.Write("!", 1);
    // The size counts the old 30000 bytes as well as the new one, already before Close.
    EXPECT_EQ(f.GetSize(), 30001);
    EXPECT_TRUE(f.Close());
    EXPECT_EQ(Bytes(Path("sub/w.bin")).size(), 30001u);
}

TEST_F(FioFileTest, OpenRefusals)
{
    fioFILE_DISK f;
    EXPECT_FALSE(f.Open(Path("none.bin").c_str(), fioFLAG_READ, 0));
    EXPECT_FALSE(f.Open("", fioFLAG_WRITE, 0));
    std::string longPath = dir + "/" + std::string(300, 'n');
    EXPECT_FALSE(f.Open(longPath.c_str(), fioFLAG_WRITE, 0));
    // Cut to 259 characters, the path would have a name of 239, which the system would accept.
    // Checking for that file shows that the path was refused and not shortened.
    EXPECT_FALSE(osFileExists(longPath.substr(0, 259).c_str()));   // never cut and created

    static int hookCalls;
    hookCalls = 0;
    // A hook that returns 0 refuses the open, and it is asked before the file is created.
    fioOPEN_HOOK old = fioSetOpenHook([](const char*, uint32_t, int32_t) {
        hookCalls++;
        return 0;
    });
    EXPECT_FALSE(f.Open(Path("x.bin").c_str(), fioFLAG_WRITE, 0));
    EXPECT_FALSE(osFileExists(Path("x.bin").c_str()));
    EXPECT_EQ(hookCalls, 1);
    fioSetOpenHook(old);
}

TEST_F(FioFileTest, ReadOnlyFileIsWrittenAndStaysReadOnly)
{
    Put(Path("ro.bin"), {1, 2});
    chmod(Path("ro.bin").c_str(), 0444);
    fioFILE_DISK f(Path("ro.bin").c_str(), fioFLAG_WRITE);
    // The constructor returns nothing, so whether the open worked has to be asked. Here it works
    // although the file's mode forbids writing.
    ASSERT_TRUE(f.IsOpen());
    f.Write("abc", 3);
    EXPECT_TRUE(f.Close());
    EXPECT_EQ(Bytes(Path("ro.bin")).size(), 3u);
    struct stat st;
    ASSERT_EQ(stat(Path("ro.bin").c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions, which Close must have put
    // back.
    EXPECT_EQ(st.st_mode & 0777, 0444u);
}

TEST_F(FioFileTest, MemoryFileGrowth)
{
    fioFILE_MEM m;
    ASSERT_TRUE(m.OpenWrite(0, fioFLAG_WRITE));
    std::vector<unsigned char> data = BytePattern(150000);
    m.Write(data.data(), 150000);
    // The default growth leaves room to spare: 100000 bytes more than were written.
    EXPECT_EQ(m.GetCapacity(), 250000);
    EXPECT_TRUE(m.Close());
    // A written memory file keeps its bytes and size after Close.
    EXPECT_EQ(m.GetSize(), 150000);
    EXPECT_EQ(memcmp(m.GetBuffer(), data.data(), 150000), 0);

    // Doubling from max(2 x capacity, 1024).
    fioFILE_MEM d;
    d.SetGrowthStep(-1);
    ASSERT_TRUE(d.OpenWrite(0, fioFLAG_WRITE));
    d.Write(data.data(), 10);
    EXPECT_EQ(d.GetCapacity(), 1024);
    // The position is 10, so 2010 bytes are needed. Twice the capacity of 1024 is 2048, which is
    // enough after one step.
    d.Write(data.data(), 2000);
    EXPECT_EQ(d.GetCapacity(), 2048);

    // A borrowed buffer never grows: the write is refused and flagged.
    unsigned char small[8];
    fioFILE_MEM b;
    ASSERT_TRUE(b.OpenBuffer(small, 8, fioFLAG_WRITE));
    b.Write(data.data(), 9);
    EXPECT_TRUE(b.GetFlags() & fioFLAG_WRITE_ERROR);
    // The write error sticks, so a caller who does not look at the flags after each write still
    // learns of it here.
    EXPECT_FALSE(b.Close());

    // Reading a memory file past its size copies nothing and flags it.
    fioFILE_MEM r;
    ASSERT_TRUE(r.OpenBuffer(data.data(), 4, fioFLAG_READ));
    unsigned char out[8] = {};
    r.Read(out, 8, 1);
    EXPECT_TRUE(r.GetFlags() & fioFLAG_READ_ERROR);
    EXPECT_EQ(out[0], 0);
}

TEST_F(FioFileTest, WholeFileLoadsAndSaves)
{
    std::vector<unsigned char> data = BytePattern(5000);
    Put(Path("l.bin"), data);

    fioFILE_MEM m;
    ASSERT_TRUE(m.LoadFile(Path("l.bin").c_str()));
    EXPECT_EQ(m.GetSize(), 5000);
    EXPECT_EQ(memcmp(m.GetBuffer(), data.data(), 5000), 0);
    EXPECT_TRUE(m.SaveFile(Path("copy.bin").c_str()));
    EXPECT_EQ(Bytes(Path("copy.bin")), data);
    EXPECT_FALSE(m.LoadFile(Path("none.bin").c_str()));

    // The asynchronous load pads only the read length: the size is the
    // file's own.
    fioFILE_MEM a;
    ASSERT_TRUE(a.LoadFileAsync(Path("l.bin").c_str()));
    // True means that the transfer is finished. Size and buffer are looked at only after that.
    EXPECT_TRUE(a.PollAsync());
    EXPECT_EQ(a.GetSize(), 5000);
    // The buffer has to hold the padded read, at least 6144 bytes here, although the file has only
    // 5000.
    EXPECT_GE(a.GetCapacity(), 6144);
    EXPECT_EQ(memcmp(a.GetBuffer(), data.data(), 5000), 0);
    EXPECT_TRUE(a.SaveFileAsync(Path("async.bin").c_str()));
    EXPECT_TRUE(a.PollAsync());
    // The padding does not reach the saved file: it has the same 5000 bytes.
    EXPECT_EQ(Bytes(Path("async.bin")), data);

    // LoadFrom reads another open file whole.
    fioFILE_DISK src(Path("l.bin").c_str(), fioFLAG_READ);
    fioFILE_MEM from;
    ASSERT_TRUE(from.LoadFrom(&src));
    EXPECT_EQ(from.GetSize(), 5000);
    EXPECT_EQ(memcmp(from.GetBuffer(), data.data(), 5000), 0);
}

TEST_F(FioFileTest, WholeFileTextStopsAtTheFirstZero)
{
    Put(Path("z.bin"), {'a', 'b', 0, 'c', 'd'});
    char16_t wide[512];
    // The function takes a wide path, so the UTF-8 one is converted first. The 512 counts 16-bit
    // units, not bytes.
    ASSERT_TRUE(osUtf8ToWide(Path("z.bin").c_str(), wide, 512));
    dsSTRING text = fioReadWholeFile(wide);
    // The zero ends the text and "cd" is lost, so binary files have to be loaded another way.
    EXPECT_STREQ(text.CStr(), "ab");
    ASSERT_TRUE(osUtf8ToWide(Path("none").c_str(), wide, 512));
    // A missing file gives an empty string, with no separate sign of the failure.
    EXPECT_TRUE(fioReadWholeFile(wide).IsEmpty());
}
