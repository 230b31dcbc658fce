// Checked chunk lists: headers, ends and contents from an untrusted file.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/fio/fio_chunk_list.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/fio/fio_file_range.h"

namespace {

// A list of chunks {id, four content bytes}, closed by the end marker.
std::vector<uint8_t> ChunkListBytes(std::initializer_list<uint16_t> ids)
{
    fioFILE_MEM out;
    out.OpenWrite(0, fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS);
    for (uint16_t id : ids) {
        fioCHUNK c;
        out.BeginChunk(id, &c);
        const uint32_t value = id * 10u;
        out.WriteSwapped(&value, 4, 4);
        out.EndChunk(&c);
    }
    out.WriteEndChunk();
    out.Close();
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.GetSize());
}

// Reads the list, taking chunk 5's value (reading `extra` bytes more than it
// holds), passing over the others; the ids handed over go to `seen`. Read
// from the memory file itself (whose headers and chunk ends are taken
// inline) or through a range over it (the general readers): both answer
// alike.
bool ReadChunkListBytes(std::vector<uint8_t> bytes, std::vector<uint16_t>& seen, int extra = 0,
                        bool throughRange = false)
{
    fioFILE_MEM memory;
    memory.OpenBuffer(bytes.empty() ? nullptr : bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
    fioFILE_RANGE range(&memory, 0, int32_t(bytes.size()));
    fioFILE& in = throughRange ? static_cast<fioFILE&>(range) : memory;
    const bool ok = fioReadChunkList(in, [&](const fioCHUNK& c) -> int {
        seen.push_back(c.id);
        if (c.id != 5)
            return 0;
        uint8_t value[8];
        return in.Read(value, 4 + extra, 1) == 4 + extra ? 1 : -1;
    });
    EXPECT_EQ(ok, (in.GetFlags() & fioFLAG_READ_ERROR) == 0);
    return ok;
}

TEST(FioChunkList, ReadsKnownAndPassesOverUnknownChunks)
{
    std::vector<uint16_t> seen;
    EXPECT_TRUE(ReadChunkListBytes(ChunkListBytes({7, 5, 9}), seen));
    EXPECT_EQ(seen, (std::vector<uint16_t>{7, 5, 9}));
}

// Damaged and cut lists fail, each with the early end it has.
void ExpectBadListsFail(bool r)
{
    const std::vector<uint8_t> good = ChunkListBytes({7, 5});
    // Cut anywhere before the end marker is whole: an early end at the cut,
    // whatever the cut falls in.
    for (size_t keep = 0; keep < good.size(); ++keep) {
        fioClearEarlyEnd();
        std::vector<uint16_t> seen;
        EXPECT_FALSE(ReadChunkListBytes(std::vector<uint8_t>(good.begin(), good.begin() + long(keep)), seen, 0, r))
            << keep;
        ASSERT_NE(fioGetEarlyEnd(), nullptr) << keep;
        EXPECT_EQ(fioGetEarlyEnd()->offset, int32_t(keep));
    }
    struct CUT {
        size_t keep;
        const char* due;
    };
    for (const CUT& cut : {CUT{0, "a chunk header due at byte 0"}, CUT{4, "a chunk header cut short at byte 0"},
                           CUT{17, "chunk 5 at byte 10 runs to byte 20"}, CUT{20, "a chunk header due at byte 20"}}) {
        fioClearEarlyEnd();
        std::vector<uint16_t> seen;
        ReadChunkListBytes(std::vector<uint8_t>(good.begin(), good.begin() + long(cut.keep)), seen, 0, r);
        ASSERT_NE(fioGetEarlyEnd(), nullptr) << cut.keep;
        EXPECT_STREQ(fioGetEarlyEnd()->due, cut.due);
    }
    // The first chunk's end past the file (an early end), or inside its own
    // header (damage).
    for (int32_t end : {int32_t(good.size()) + 1, 3, -1}) {
        fioClearEarlyEnd();
        std::vector<uint8_t> bad = good;
        std::memcpy(&bad[2], &end, 4);
        std::vector<uint16_t> seen;
        EXPECT_FALSE(ReadChunkListBytes(bad, seen, 0, r)) << end;
        EXPECT_TRUE(seen.empty());
        EXPECT_EQ(fioGetEarlyEnd() != nullptr, end > int32_t(good.size())) << end;
    }
    // A whole list leaves none.
    fioClearEarlyEnd();
    std::vector<uint16_t> whole;
    EXPECT_TRUE(ReadChunkListBytes(good, whole, 0, r));
    EXPECT_EQ(fioGetEarlyEnd(), nullptr);
    // A reader that runs past its chunk's end.
    std::vector<uint16_t> seen;
    EXPECT_FALSE(ReadChunkListBytes(good, seen, 2, r));
}

TEST(FioChunkList, BadHeadersAndContentsFail)
{
    for (bool r : {false, true}) {
        SCOPED_TRACE(r ? "through a range" : "in memory");
        ExpectBadListsFail(r);
    }
}

TEST(FioChunkList, WithoutChunkEndsUnknownChunksCannotBePassedOver)
{
    const uint8_t bytes[] = {5, 0, 1, 2, 3, 4, 7, 0, 1, 2, 3, 4, 1, 0};
    fioFILE_MEM in;
    in.OpenBuffer(const_cast<uint8_t*>(bytes), int32_t(sizeof bytes), fioFLAG_READ | fioFLAG_SIZELESS_CHUNKS);
    std::vector<uint16_t> seen;
    EXPECT_FALSE(fioReadChunkList(in, [&](const fioCHUNK& c) -> int {
        seen.push_back(c.id);
        uint8_t value[4];
        return c.id == 5 && in.Read(value, 4, 1) == 4 ? 1 : 0;
    }));
    EXPECT_EQ(seen, (std::vector<uint16_t>{5, 7}));
}

}   // namespace
