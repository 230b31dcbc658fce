// An entity's instance parameters saved to and loaded from memory files:
// the object library's list, then the creation marker and the level index.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/actor/ent_create.h"
#include "engine/fio/fio_file.h"
#include "engine/fio/fio_file_mem.h"

namespace {

using BYTES = std::vector<uint8_t>;

// Runs the writer on a fresh memory file and copies the bytes out only after Close has succeeded.
// The extra flags are added to the open mode, so a test can ask for fioFLAG_SWAP and must then
// pass the same flag to the reader.
BYTES Saved(const std::function<void(fioFILE&)>& write, uint32_t flags = 0)
{
    fioFILE_MEM f;
    EXPECT_TRUE(f.OpenWrite(0, fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS | flags));
    write(f);
    EXPECT_TRUE(f.Close());
    return BYTES(f.GetBuffer(), f.GetBuffer() + f.GetSize());
}

// Takes the bytes by value because OpenBuffer gets a writable pointer. The error flag is read
// after Load whatever its result, and a successful load must also have used the file up to its
// last byte.
bool Loaded(BYTES bytes, entINST_PARAMS& out, uint32_t flags = 0, bool* readError = nullptr)
{
    fioFILE_MEM f;
    f.OpenBuffer(bytes.empty() ? nullptr : bytes.data(), int32_t(bytes.size()), fioFLAG_READ | flags);
    const bool ok = out.Load(&f);
    if (readError)
        *readError = (f.GetFlags() & fioFLAG_READ_ERROR) != 0;
    if (ok) {
        EXPECT_EQ(f.GetPosition(), f.GetSize());
    }
    return ok;
}

// The ids of the chunks that follow the object library's list.
std::vector<int> TailIds(BYTES bytes, uint32_t flags)
{
    // The first end chunk closes the base list, and collecting starts after it. The second one is
    // stored before the loop stops, which is why each expected list finishes with 1. The limit of
    // 6 bytes is one chunk header: a 2-byte id and a 4-byte end.
    std::vector<int> ids;
    fioFILE_MEM f;
    f.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ | flags);
    bool inTail = false;
    while (f.GetBytesLeft() >= 6) {
        fioCHUNK c;
        f.ReadChunkHeader(&c);
        if (inTail)
            ids.push_back(c.id);
        if (c.id == fioCHUNK_END_ID) {
            if (inTail)
                break;
            inTail = true;
        }
        f.SetPosition(c.end);
    }
    return ids;
}

TEST(EntInstParams, SaveAndLoad)
{
    for (uint32_t flags : {0u, fioFLAG_SWAP}) {
        for (intptr_t marker : {intptr_t(0), intptr_t(0x1234)}) {
            SCOPED_TRACE(testing::Message() << "flags " << flags << " marker " << marker);
            entINST_PARAMS p;
            p.name = dsSTRING("door_2");
            p.templateName = dsSTRING("doors/heavy");
            p.flags = 0x11;
            p.matrix.m[3][1] = 4.0f;
            p.creationMarker = marker;
            p.levelIndex = 517;
            const BYTES bytes = Saved([&](fioFILE& f) { EXPECT_TRUE(p.Save(&f)); }, flags);
            // A marker of zero writes no chunk 240, so the tail is then just the level index and
            // the end chunk.
            EXPECT_EQ(TailIds(bytes, flags), marker ? (std::vector<int>{240, 241, 1}) : (std::vector<int>{241, 1}));

            entINST_PARAMS back;
            ASSERT_TRUE(Loaded(bytes, back, flags));
            EXPECT_EQ(back.levelIndex, 517);
            EXPECT_STREQ(back.name.CStr(), "door_2");
            EXPECT_STREQ(back.templateName.CStr(), "doors/heavy");
            EXPECT_EQ(back.flags, 0x11u);
            EXPECT_EQ(back.matrix.m[3][1], 4.0f);
            EXPECT_EQ(back.creationMarker, 0);   // a run-time address is not kept
        }
    }
}

TEST(EntInstParams, UnknownCutAndHostileInput)
{
    const objINST_PARAMS base;
    // Unknown chunks after the base list are passed over.
    const BYTES extra = Saved([&](fioFILE& f) {
        base.Write(&f, objINST_WRITE_PARAMS);
        fioCHUNK c;
        f.BeginChunk(333, &c);
        const uint32_t junk = 9;
        f.WriteSwapped(&junk, 4, 4);
        f.EndChunk(&c);
        f.BeginChunk(241, &c);
        const int16_t index = -1 + 43;
        f.WriteSwapped(&index, 2, 2);
        f.EndChunk(&c);
        f.WriteEndChunk();
    });
    entINST_PARAMS back;
    ASSERT_TRUE(Loaded(extra, back));
    EXPECT_EQ(back.levelIndex, 42);

    // Every cut of a good save fails with the read error set.
    entINST_PARAMS p;
    p.creationMarker = 1;
    p.levelIndex = 3;
    const BYTES good = Saved([&](fioFILE& f) { p.Save(&f); });
    // Starts at 0, where Loaded passes a null buffer, and stops one byte before the full size.
    for (size_t size = 0; size < good.size(); ++size) {
        entINST_PARAMS cut;
        bool readError = false;
        EXPECT_FALSE(Loaded(BYTES(good.begin(), good.begin() + long(size)), cut, 0, &readError)) << size;
        EXPECT_TRUE(readError) << size;
    }

    // A level index chunk too short for its value, and a chunk end past the file.
    const BYTES shortIndex = Saved([&](fioFILE& f) {
        base.Write(&f, objINST_WRITE_PARAMS);
        fioCHUNK c;
        // The index takes two bytes but this body has one. Chunk 250 puts more bytes behind it, so
        // the file's end would not stop a two-byte read; the chunk's own end has to.
        f.BeginChunk(241, &c);
        f.WriteU8(7);
        f.EndChunk(&c);
        f.BeginChunk(250, &c);
        f.WriteU8(7);
        f.EndChunk(&c);
        f.WriteEndChunk();
    });
    const BYTES farEnd = Saved([&](fioFILE& f) {
        base.Write(&f, objINST_WRITE_PARAMS);
        const uint16_t id = 241;
        // The header is written by hand because EndChunk would store the true end. 1 << 24 is
        // 16777216, far beyond this small file.
        const int32_t end = 1 << 24;
        f.WriteSwapped(&id, 2, 2);
        f.WriteSwapped(&end, 4, 4);
        f.WriteEndChunk();
    });
    for (const BYTES* bad : {&shortIndex, &farEnd}) {
        entINST_PARAMS q;
        bool readError = false;
        EXPECT_FALSE(Loaded(*bad, q, 0, &readError));
        EXPECT_TRUE(readError);
        // Neither bad value gets through: the index reads -1 and not something built from the 7.
        EXPECT_EQ(q.levelIndex, -1);
    }
}

}   // namespace
