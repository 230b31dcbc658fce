// Instance creation parameters: reset and copy, and their chunk list written
// to and read from memory files, in both byte orders, with unknown chunks,
// cut lists and hostile counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/fio/fio_file.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/obj/obj_inst_params.h"
#include "engine/ps/ps_loader.h"

namespace {

using BYTES = std::vector<uint8_t>;

// Runs write on a memory file and returns a copy of its bytes, taken after Close and before the
// file goes out of scope. The flags add to the fixed ones, which is how a test picks the swapped
// byte order.
BYTES WrittenWith(const std::function<void(fioFILE&)>& write, uint32_t flags = 0)
{
    fioFILE_MEM f;
    EXPECT_TRUE(f.OpenWrite(0, fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS | flags));
    write(f);
    EXPECT_TRUE(f.Close());
    return BYTES(f.GetBuffer(), f.GetBuffer() + f.GetSize());
}

BYTES Written(const objINST_PARAMS& p, int mode, uint32_t flags = 0)
{
    return WrittenWith([&](fioFILE& f) { EXPECT_TRUE(p.Write(&f, mode)); }, flags);
}

// Reads bytes into out; answers whether Read succeeded, and sets readError
// to the file's read error flag afterwards.
bool ReadBack(BYTES bytes, objINST_PARAMS& out, uint32_t flags = 0, bool* readError = nullptr)
{
    // The file is declared after the parameter bytes and so is destroyed first, while the buffer
    // it was opened on still exists. An empty list is passed as a null pointer with size 0, which
    // the shortest cut below relies on.
    fioFILE_MEM f;
    f.OpenBuffer(bytes.empty() ? nullptr : bytes.data(), int32_t(bytes.size()), fioFLAG_READ | flags);
    const bool ok = out.Read(&f);
    if (readError)
        *readError = (f.GetFlags() & fioFLAG_READ_ERROR) != 0;
    if (ok) {
        // Checked on success only, since a failed read may stop anywhere in the list.
        EXPECT_EQ(f.GetPosition(), f.GetSize());   // the whole list, end mark included
    }
    return ok;
}

// The chunk ids of a list, in order, the end mark included.
std::vector<int> ChunkIds(BYTES bytes)
{
    std::vector<int> ids;
    fioFILE_MEM f;
    f.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
    // A chunk header takes 6 bytes, a 2-byte id and a 4-byte end. The end is a file position, so
    // setting it steps over the contents unread. The list must be in the unswapped byte order, as
    // no flag is passed here.
    while (f.GetBytesLeft() >= 6) {
        fioCHUNK c;
        f.ReadChunkHeader(&c);
        ids.push_back(c.id);
        if (c.id == fioCHUNK_END_ID)
            break;
        f.SetPosition(c.end);
    }
    return ids;
}

psSECTION Section(const char* text)
{
    psLOADER loader;
    return loader.ParseText(dsSTRING(text), "params", "", "mem");
}

// Parameters filled far enough to produce 13 chunks before the end mark, where default ones
// produce 5.
objINST_PARAMS Full()
{
    objINST_PARAMS p;
    // Has to come before the single elements are set, or it would wipe them out.
    p.matrix.SetIdentity();
    p.matrix.m[3][0] = 1.5f;
    p.matrix.m[3][1] = -2.0f;
    p.matrix.m[3][2] = 8.25f;
    p.matrix.m[0][1] = 0.5f;
    p.scale = {2.0f, 1.0f, 0.5f};
    p.name = dsSTRING("crate_07");
    p.templateName = dsSTRING("props/crate");
    p.section = Section("hp = 40\nlabel = \"red\"\n");
    p.paramsPresent = true;
    p.flags = 0x01000011;
    p.bodyPart = 3;
    p.animTime = 0.75f;
    p.animFlag = 1;
    p.marked = true;
    objINST_TEMPLATE_BLOCK block;
    block.point = {1.0f, 2.0f, 3.0f};
    block.values.Push(7);
    block.values.Push(0xDEADBEEF);
    block.words[1] = 11;
    block.words[2] = 12;
    p.SetTemplateBlock(block);
    return p;
}

// The matrix is compared as 64 raw bytes, so even 0 and -0 count as different. Pass withSection as
// false after a plain write, which drops the section. A failed ASSERT leaves this function only;
// the calling test goes on.
void ExpectSame(const objINST_PARAMS& a, const objINST_PARAMS& b, bool withSection)
{
    EXPECT_EQ(std::memcmp(&a.matrix.m[0][0], &b.matrix.m[0][0], 64), 0);
    EXPECT_EQ(a.scale.x, b.scale.x);
    EXPECT_EQ(a.scale.y, b.scale.y);
    EXPECT_EQ(a.scale.z, b.scale.z);
    EXPECT_STREQ(a.name.CStr(), b.name.CStr());
    EXPECT_STREQ(a.templateName.CStr(), b.templateName.CStr());
    EXPECT_EQ(a.flags, b.flags);
    EXPECT_EQ(a.bodyPart, b.bodyPart);
    EXPECT_EQ(a.animTime, b.animTime);
    EXPECT_EQ(a.animFlag, b.animFlag);
    EXPECT_EQ(a.marked, b.marked);
    ASSERT_EQ(a.templateBlock.has_value(), b.templateBlock.has_value());
    if (a.templateBlock) {
        EXPECT_EQ(a.templateBlock->point.x, b.templateBlock->point.x);
        EXPECT_EQ(a.templateBlock->point.z, b.templateBlock->point.z);
        // The counts must agree before the loop, which indexes both lists up to the count of a.
        ASSERT_EQ(a.templateBlock->values.Count(), b.templateBlock->values.Count());
        for (int32_t i = 0; i < a.templateBlock->values.Count(); ++i)
            EXPECT_EQ(a.templateBlock->values[i], b.templateBlock->values[i]);
        EXPECT_EQ(a.templateBlock->words[1], b.templateBlock->words[1]);
        EXPECT_EQ(a.templateBlock->words[2], b.templateBlock->words[2]);
    }
    if (withSection) {
        EXPECT_EQ(a.paramsPresent, b.paramsPresent);
        // Both sides use the same fallback, so two null sections compare as equal.
        EXPECT_EQ(a.section.GetIntDef("hp", -1), b.section.GetIntDef("hp", -1));
        EXPECT_STREQ(a.section.GetStringDef("label", dsSTRING()).CStr(),
                     b.section.GetStringDef("label", dsSTRING()).CStr());
    }
}

TEST(ObjInstParams, ResetAndAssign)
{
    objINST_PARAMS p = Full();
    p.Reset();
    objINST_PARAMS fresh;
    ExpectSame(p, fresh, true);
    EXPECT_TRUE(p.section.IsNull());
    EXPECT_EQ(p.bodyPart, -1);

    // The template block is copied deep, and released by a copy without one.
    objINST_PARAMS a = Full();
    objINST_PARAMS b;
    b.Assign(a);
    ExpectSame(a, b, true);
    // Changing the source after the copy tells a deep copy from a shared list: b must still hold
    // 7.
    a.templateBlock->values[0] = 99;
    EXPECT_EQ(b.templateBlock->values[0], 7u);
    b.Assign(objINST_PARAMS());
    EXPECT_FALSE(b.templateBlock.has_value());
    objINST_TEMPLATE_BLOCK out;
    EXPECT_FALSE(b.GetTemplateBlock(out));
    ASSERT_TRUE(a.GetTemplateBlock(out));
    EXPECT_EQ(out.values[0], 99u);
    // Assigning to itself must keep the two values; an Assign that cleared its target first would
    // lose them.
    a.Assign(a);
    EXPECT_EQ(a.templateBlock->values.Count(), 2);
}

TEST(ObjInstParams, ChunksWritten)
{
    // Defaults: matrix, flags, zero word, template name, name, end.
    EXPECT_EQ(ChunkIds(Written(objINST_PARAMS(), objINST_WRITE_PARAMS)),
              (std::vector<int>{241, 245, 250, 246, 248, 1}));
    // The order of the ids is part of what is checked, not just their presence. Against the full
    // list, the plain one lacks 247 and 252.
    const objINST_PARAMS full = Full();
    EXPECT_EQ(ChunkIds(Written(full, objINST_WRITE_PARAMS)),
              (std::vector<int>{240, 244, 241, 245, 250, 242, 243, 251, 246, 247, 252, 248, 249, 1}));
    // The plain mode never writes the parameter section.
    EXPECT_EQ(ChunkIds(Written(full, objINST_WRITE_PLAIN)),
              (std::vector<int>{240, 244, 241, 245, 250, 242, 243, 251, 246, 248, 249, 1}));
    // A scale within 1e-6 of one is not written.
    objINST_PARAMS nearUnit;
    // As a float this is about 1.00000012, the next value above one, so the tolerance is put to
    // work and not mere equality. A written scale would put another chunk ahead of 241.
    nearUnit.scale = {1.0f + 1e-7f, 1.0f, 1.0f};
    EXPECT_EQ(ChunkIds(Written(nearUnit, objINST_WRITE_PLAIN)).front(), 241);
}

TEST(ObjInstParams, RoundTripBothByteOrders)
{
    // The same flags go to the writer and the reader, because the byte order is chosen by whoever
    // opens the file.
    for (uint32_t flags : {0u, fioFLAG_SWAP}) {
        SCOPED_TRACE(flags);
        const objINST_PARAMS full = Full();
        objINST_PARAMS back;
        ASSERT_TRUE(ReadBack(Written(full, objINST_WRITE_PARAMS, flags), back, flags));
        ExpectSame(full, back, true);
        EXPECT_EQ(back.section.GetIntDef("hp", -1), 40);

        objINST_PARAMS plain;
        ASSERT_TRUE(ReadBack(Written(full, objINST_WRITE_PLAIN, flags), plain, flags));
        ExpectSame(full, plain, false);
        EXPECT_TRUE(plain.section.IsNull());
        EXPECT_FALSE(plain.paramsPresent);

        objINST_PARAMS defaults;
        ASSERT_TRUE(ReadBack(Written(objINST_PARAMS(), objINST_WRITE_PARAMS, flags), defaults, flags));
        ExpectSame(objINST_PARAMS(), defaults, true);
    }
}

TEST(ObjInstParams, LongNamesAreCut)
{
    objINST_PARAMS p;
    p.templateName = dsSTRING(std::string(100, 't').c_str());
    p.name = dsSTRING(std::string(200, 'n').c_str());
    // Only reading cuts the names. The read still succeeds and ends at the end of the file, so the
    // characters beyond the limit are stepped over and not taken for the next chunk.
    const BYTES bytes = Written(p, objINST_WRITE_PLAIN);
    // The template name goes out in full, and comes back as 63 characters.
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), p.templateName.CStr(), p.templateName.CStr() + 100), bytes.end());
    objINST_PARAMS back;
    ASSERT_TRUE(ReadBack(bytes, back));
    EXPECT_EQ(back.templateName.Length(), 63);
    EXPECT_EQ(back.name.Length(), 127);
}

TEST(ObjInstParams, UnknownChunksArePassedOver)
{
    // Chunk 900 stands ahead of the flags, so they come out as 0x10 only if its 12 bytes are
    // skipped exactly. Chunk 7 is empty: its end is where its contents would begin.
    const BYTES bytes = WrittenWith([](fioFILE& f) {
        fioCHUNK c;
        f.BeginChunk(900, &c);
        const uint32_t junk[3] = {1, 2, 3};
        f.WriteSwapped(junk, 12, 4);
        f.EndChunk(&c);
        f.BeginChunk(245, &c);
        const uint32_t flags = 0x10;
        f.WriteSwapped(&flags, 4, 4);
        f.EndChunk(&c);
        f.BeginChunk(250, &c);   // longer than it used to be: the rest is passed over
        const uint32_t words[2] = {0, 5};
        f.WriteSwapped(words, 8, 4);
        f.EndChunk(&c);
        f.BeginChunk(7, &c);
        f.EndChunk(&c);
        f.WriteEndChunk();
    });
    objINST_PARAMS back;
    ASSERT_TRUE(ReadBack(bytes, back));
    EXPECT_EQ(back.flags, 0x10u);
}

TEST(ObjInstParams, CutAndHostileListsFail)
{
    const BYTES good = Written(Full(), objINST_WRITE_PARAMS);
    // Every cut of a good list fails cleanly (no end mark reached).
    for (size_t size = 0; size < good.size(); ++size) {
        objINST_PARAMS back;
        bool readError = false;
        EXPECT_FALSE(ReadBack(BYTES(good.begin(), good.begin() + long(size)), back, 0, &readError)) << size;
        EXPECT_TRUE(readError) << size;
    }

    struct CASE {
        const char* what;
        std::function<void(fioFILE&)> write;
    };
    const CASE cases[] = {
        {"block count larger than the chunk",
         [](fioFILE& f) {
             fioCHUNK c;
             f.BeginChunk(249, &c);
             const uint32_t head[5] = {0, 0, 0, 0, 0};
             f.WriteSwapped(head, 20, 4);
             // The count follows 20 bytes of head. Times 4 bytes per value it gives 0xFFFFFFFC,
             // which is -4 in signed 32-bit arithmetic, so a size check done that way would let it
             // through.
             const int32_t count = 0x3FFFFFFF;
             f.WriteSwapped(&count, 4, 4);
             f.EndChunk(&c);
             f.WriteEndChunk();
         }},
        {"negative block count",
         [](fioFILE& f) {
             fioCHUNK c;
             f.BeginChunk(249, &c);
             // The sixth word is the count. A check for an upper limit alone would accept -4.
             const int32_t head[6] = {0, 0, 0, 0, 0, -4};
             f.WriteSwapped(head, 24, 4);
             f.EndChunk(&c);
             f.WriteEndChunk();
         }},
        {"name length past the file",
         [](fioFILE& f) {
             fioCHUNK c;
             f.BeginChunk(248, &c);
             const int32_t length = 1 << 30;
             f.WriteSwapped(&length, 4, 4);
             f.EndChunk(&c);
             f.WriteEndChunk();
         }},
        {"matrix chunk shorter than its contents",
         [](fioFILE& f) {
             fioCHUNK c;
             f.BeginChunk(241, &c);
             // Half of the 64 bytes of a matrix. The next chunk brings 32 more, so the file itself
             // holds enough bytes to fill the matrix; it is the end of the chunk that has to stop
             // the read.
             const float half[8] = {};
             f.WriteSwapped(half, 32, 4);
             f.EndChunk(&c);
             f.BeginChunk(245, &c);
             f.WriteSwapped(half, 32, 4);
             f.EndChunk(&c);
             f.WriteEndChunk();
         }},
        {"chunk end before its header",
         [](fioFILE& f) {
             // The header is written by hand because BeginChunk and EndChunk would fill in a
             // correct end. Position 2 lies inside this very header, so following it would send
             // the reader backwards.
             const uint16_t id = 245;
             const int32_t end = 2;
             f.WriteSwapped(&id, 2, 2);
             f.WriteSwapped(&end, 4, 4);
             f.WriteEndChunk();
         }},
        {"chunk end past the file",
         [](fioFILE& f) {
             // An unknown id, so the reader has nothing to do but skip, and the skip itself has to
             // be checked against the size of the file.
             const uint16_t id = 900;
             const int32_t end = 1 << 20;
             f.WriteSwapped(&id, 2, 2);
             f.WriteSwapped(&end, 4, 4);
             f.WriteEndChunk();
         }},
    };
    for (const CASE& c : cases) {
        objINST_PARAMS back;
        bool readError = false;
        EXPECT_FALSE(ReadBack(WrittenWith(c.write), back, 0, &readError)) << c.what;
        EXPECT_TRUE(readError) << c.what;
        // Holds for the two cases with a bad count as well: a block that was not read whole is not
        // attached.
        EXPECT_FALSE(back.templateBlock.has_value()) << c.what;
    }
}

TEST(ObjInstParams, NameAndBlockPastTheirChunkStopTheRead)
{
    // A flags chunk first, then a chunk whose contents claim more than the
    // chunk holds, then bytes a careless reader would take for them.
    struct CASE {
        const char* what;
        uint16_t id;
        std::vector<int32_t> words;   // the chunk's contents
    };
    // The name claims 8 characters and has 4. The first block claims 2 values and has 1. The
    // second has 12 bytes where the head and count take 24.
    const CASE cases[] = {
        {"name length past its chunk", 248, {8, 0x41414141}},
        {"block count past its chunk", 249, {0, 0, 0, 0, 0, 2, 7}},
        {"block head past its chunk", 249, {0, 0, 0}},
    };
    for (const CASE& c : cases) {
        const BYTES bytes = WrittenWith([&](fioFILE& f) {
            fioCHUNK chunk;
            f.BeginChunk(245, &chunk);
            const uint32_t flags = 0x11;
            f.WriteSwapped(&flags, 4, 4);
            f.EndChunk(&chunk);
            f.BeginChunk(c.id, &chunk);
            f.WriteSwapped(c.words.data(), int32_t(c.words.size() * 4), 4);
            f.EndChunk(&chunk);
            const char tail[] = "BBBBBBBBBBBBBBBB";
            // These 16 bytes keep the file long enough for what the bad chunk claims, so a check
            // against the file size alone would not catch it.
            f.BeginChunk(900, &chunk);
            f.Write(tail, 16);
            f.EndChunk(&chunk);
            f.WriteEndChunk();
        });
        objINST_PARAMS back;
        // Given a value beforehand to show that a name that fails to read leaves the old one in
        // place.
        back.name = dsSTRING("kept");
        bool readError = false;
        EXPECT_FALSE(ReadBack(bytes, back, 0, &readError)) << c.what;
        EXPECT_TRUE(readError) << c.what;
        // Read fills its target chunk by chunk and does not roll back: after a failure the fields
        // read so far keep their new values, so a caller cannot take the object as unchanged.
        EXPECT_EQ(back.flags, 0x11u) << c.what << ": read before the fault";
        EXPECT_STREQ(back.name.CStr(), "kept") << c.what;
        EXPECT_FALSE(back.templateBlock.has_value()) << c.what;
    }
}

}   // namespace
