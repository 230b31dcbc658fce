// The spawn-point cache file: the chunk layout loads in either byte order,
// and a damaged file is refused with the entries before the damage kept and
// nothing read past a chunk's end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/ai/ai_spawn_cache.h"
#include "engine/fio/fio_file_mem.h"

namespace {

using BYTES = std::vector<uint8_t>;

void PutInt(BYTES& out, int32_t v)
{
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    out.insert(out.end(), b, b + 4);
}

// A chunk at the end of `out`: id, absolute end, content.
void PutChunk(BYTES& out, uint16_t id, const BYTES& content)
{
    uint8_t b[2];
    std::memcpy(b, &id, 2);
    out.insert(out.end(), b, b + 2);
    PutInt(out, int32_t(out.size() + 4 + content.size()));
    out.insert(out.end(), content.begin(), content.end());
}

// A whole file: the count chunk, then the given entries (each built in
// place so that its end offsets are right), then the end marker.
struct FILE_BUILDER {
    BYTES bytes;

    void Count(int32_t n)
    {
        BYTES c;
        PutInt(c, n);
        PutChunk(bytes, 241, c);
    }
    // Chunk 242 with its nested 243 and 244 chunks.
    void AddEntry(const std::string& name, int32_t n, int32_t claimed = -1)
    {
        const size_t start = bytes.size();
        bytes.resize(start + 6);   // the header, patched below
        bytes.insert(bytes.end(), name.begin(), name.end());
        bytes.push_back(0);
        BYTES count;
        PutInt(count, claimed < 0 ? n : claimed);
        PutChunk(bytes, 243, count);
        BYTES points;
        for (int32_t i = 0; i < n; ++i) {
            const float v[6] = {float(i), float(2 * i), float(3 * i), 0.5f, 0.25f, 0.125f};
            const uint8_t* p = reinterpret_cast<const uint8_t*>(v);
            points.insert(points.end(), p, p + sizeof(v));
            PutInt(points, 100 + i);
        }
        PutChunk(bytes, 244, points);
        const uint16_t id = 242;
        const int32_t end = int32_t(bytes.size());
        std::memcpy(&bytes[start], &id, 2);
        std::memcpy(&bytes[start + 2], &end, 4);
    }
    void Other() { PutChunk(bytes, 77, BYTES{1, 2, 3}); }
    void End() { PutChunk(bytes, 1, BYTES{}); }
};

bool Read(BYTES bytes, dsVECTOR<gsSPAWN_CACHE_ENTRY>& out, uint32_t extraFlags = 0)
{
    fioFILE_MEM in;
    in.OpenBuffer(bytes.empty() ? nullptr : bytes.data(), int32_t(bytes.size()), fioFLAG_READ | extraFlags);
    return gsSpawnCacheRead(in, out);
}

std::vector<std::string> Names(const dsVECTOR<gsSPAWN_CACHE_ENTRY>& entries)
{
    std::vector<std::string> names;
    for (const gsSPAWN_CACHE_ENTRY& e : entries)
        names.emplace_back(e.name.CStr());
    return names;
}

TEST(AiSpawnCache, ChunkLayoutLoads)
{
    FILE_BUILDER f;
    f.Count(3);
    f.AddEntry("alpha", 2);
    f.Other();   // passed over
    f.AddEntry("", 0);
    f.AddEntry(std::string(120, 'n'), 1);   // the first 99 characters are kept
    f.End();
    dsVECTOR<gsSPAWN_CACHE_ENTRY> entries;
    ASSERT_TRUE(Read(f.bytes, entries));
    ASSERT_EQ(Names(entries), (std::vector<std::string>{"alpha", "", std::string(99, 'n')}));
    ASSERT_EQ(entries[0].points.Count(), 2);
    const gsSPAWN_POINT& p = entries[0].points[1];
    EXPECT_EQ(p.position.x, 1.0f);
    EXPECT_EQ(p.position.z, 3.0f);
    EXPECT_EQ(p.vector.y, 0.25f);
    EXPECT_EQ(p.value, 101u);
    EXPECT_EQ(p.area, -1);
    EXPECT_TRUE(entries[1].points.IsEmpty());
}

TEST(AiSpawnCache, WriterRoundTripsInBothByteOrders)
{
    dsVECTOR<gsSPAWN_CACHE_ENTRY> written;
    written.Resize(2);
    written[0].name = dsSTRING("dom_1");
    written[0].points.Resize(2);
    written[0].points[1].position = {1.5f, -2.0f, 3.0f};
    written[0].points[1].value = 0xA1B2C3D4u;
    written[1].name = dsSTRING("dom_2");
    for (uint32_t swap : {0u, fioFLAG_SWAP}) {
        fioFILE_MEM out;
        out.OpenWrite(0, fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS | swap);
        gsSpawnCacheWrite(out, written);
        out.Close();
        BYTES bytes(out.GetBuffer(), out.GetBuffer() + out.GetSize());
        dsVECTOR<gsSPAWN_CACHE_ENTRY> read;
        ASSERT_TRUE(Read(bytes, read, swap)) << swap;
        ASSERT_EQ(Names(read), (std::vector<std::string>{"dom_1", "dom_2"}));
        EXPECT_EQ(read[0].points[1].position.y, -2.0f);
        EXPECT_EQ(read[0].points[1].value, 0xA1B2C3D4u);
    }
}

TEST(AiSpawnCache, BadCountsAreRefused)
{
    for (int32_t count : {0, -1}) {
        FILE_BUILDER f;
        f.Count(count);
        f.AddEntry("a", 1);
        f.End();
        dsVECTOR<gsSPAWN_CACHE_ENTRY> entries;
        EXPECT_FALSE(Read(f.bytes, entries)) << count;
        EXPECT_TRUE(entries.IsEmpty());
    }
    // More entries claimed than the file holds: the ones there are kept.
    FILE_BUILDER f;
    f.Count(0x7FFFFFFF);
    f.AddEntry("a", 1);
    f.End();
    dsVECTOR<gsSPAWN_CACHE_ENTRY> entries;
    EXPECT_FALSE(Read(f.bytes, entries));
    EXPECT_EQ(Names(entries), std::vector<std::string>{"a"});
    // No count chunk first.
    FILE_BUILDER g;
    g.AddEntry("a", 1);
    g.End();
    EXPECT_FALSE(Read(g.bytes, entries));
}

TEST(AiSpawnCache, PointCountPastItsChunkReadsNothingBeyond)
{
    FILE_BUILDER f;
    f.Count(3);
    f.AddEntry("first", 1);
    f.AddEntry("liar", 1, 4);   // claims 4 points, holds 1
    f.AddEntry("last", 2);
    f.End();
    dsVECTOR<gsSPAWN_CACHE_ENTRY> entries;
    EXPECT_FALSE(Read(f.bytes, entries));
    // The liar is dropped; the entry after it is read from its own chunk.
    ASSERT_EQ(Names(entries), (std::vector<std::string>{"first", "last"}));
    EXPECT_EQ(entries[1].points.Count(), 2);
    EXPECT_EQ(entries[1].points[1].value, 101u);
}

TEST(AiSpawnCache, TruncatedFilesKeepTheWholeEntriesBeforeTheCut)
{
    FILE_BUILDER f;
    f.Count(2);
    f.AddEntry("one", 1);
    const size_t firstEnd = f.bytes.size();
    f.AddEntry("two", 3);
    const size_t secondEnd = f.bytes.size();
    for (size_t keep = 0; keep < secondEnd; ++keep) {
        dsVECTOR<gsSPAWN_CACHE_ENTRY> entries;
        EXPECT_FALSE(Read(BYTES(f.bytes.begin(), f.bytes.begin() + long(keep)), entries)) << keep;
        EXPECT_EQ(entries.Count(), keep >= firstEnd ? 1 : 0) << keep;
    }
    // Without the end marker the whole file still loads.
    dsVECTOR<gsSPAWN_CACHE_ENTRY> entries;
    EXPECT_TRUE(Read(f.bytes, entries));
}

TEST(AiSpawnCache, InnerChunksMustLieInsideTheirEntry)
{
    FILE_BUILDER f;
    f.Count(1);
    f.AddEntry("a", 1);
    f.End();
    // The entry chunk ends before its point chunk does.
    BYTES bad = f.bytes;
    const size_t entryAt = 10;   // after the 10-byte count chunk
    int32_t end = 0;
    std::memcpy(&end, &bad[entryAt + 2], 4);
    end -= 4;
    std::memcpy(&bad[entryAt + 2], &end, 4);
    dsVECTOR<gsSPAWN_CACHE_ENTRY> entries;
    EXPECT_FALSE(Read(bad, entries));
    EXPECT_TRUE(entries.IsEmpty());
}

}   // namespace
