// Chunk 442: parameter sections as text, with the second text after 0x01.
#include "engine/geom/obj_export_text.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/fio/fio_file_mem.h"
#include "engine/obj/obj_load.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"
#include "tests/obj/obj_load_files.h"
#include "tests/support/ps_parse.h"

namespace {

using objtest::BUILDER;
using objtest::BYTES;

// The bytes written by `write` into a fresh memory file with patched ends.
template <class WRITE>
BYTES WrittenBytes(WRITE write, uint32_t flags = 0)
{
    // The caller's flags are added to the two fixed ones, which is how the size-less tests get
    // their format.
    fioFILE_MEM file;
    file.OpenWrite(0, fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS | flags);
    write(file);
    // The file is closed before its buffer is read, and the bytes are copied out while the file
    // object still exists.
    file.Close();
    return BYTES(file.GetBuffer(), file.GetBuffer() + file.GetSize());
}

// The payload of the single chunk 442 the bytes hold (sized chunks).
std::string Payload(const BYTES& bytes)
{
    EXPECT_GE(bytes.size(), 6u);
    // The chunk id is stored in two bytes, low byte first.
    EXPECT_EQ(bytes[0] | (bytes[1] << 8), objCHUNK_SCRIPT);
    // The payload starts after 6 bytes: two of the id and four more that a sized chunk has.
    // Size-less chunks lack those four, so this helper does not suit them.
    return std::string(bytes.begin() + 6, bytes.end());
}

// A chunk 442 holding exactly these payload bytes.
BYTES ChunkOf(const std::string& payload)
{
    // Built without objWriteExportText, so a test can use payloads which that function does not
    // produce, such as an empty chunk or bytes after the zero.
    BUILDER b;
    b.Begin(objCHUNK_SCRIPT);
    for (char ch : payload)
        b.U8(uint8_t(ch));
    b.End();
    return b.Take();
}

// Main text, the byte 0x01, second text.
std::string Join(const std::string& main, const std::string& second) { return main + '\x01' + second; }

// Reads the bytes with objReadExportText into `section`; the answer, and
// the position afterwards in `position`.
int ReadBack(BYTES bytes, psSECTION& section, int32_t* position = nullptr, uint32_t flags = 0)
{
    fioFILE_MEM file;
    // An empty vector is opened as a null buffer of size 0, which stands for a file without any
    // chunk.
    file.OpenBuffer(bytes.empty() ? nullptr : bytes.data(), int32_t(bytes.size()), fioFLAG_READ | flags);
    const int result = objReadExportText(file, section, "Scene script");
    if (position)
        *position = file.GetPosition();
    return result;
}

class ObjExportText : public ::testing::Test {
protected:
    // The load flags are global. Without this, the test that turns on source keeping would change
    // how later tests read.
    void TearDown() override { objSetLoadFlags(0); }
};

TEST_F(ObjExportText, ASectionWithoutKeptTextsIsWrittenAsItsOwnText)
{
    const psSECTION section = tvxtest::ParseSection("hp = 3\nname = \"crate\"\n");
    const std::string payload =
        Payload(WrittenBytes([&](fioFILE& f) { EXPECT_EQ(objWriteExportText(f, section), 1); }));
    // The zero that ends the text is part of the payload.
    EXPECT_EQ(payload, std::string(section.ToText().CStr()) + '\0');
    EXPECT_EQ(payload.find('\x01'), std::string::npos);

    // A null section: the empty text.
    EXPECT_EQ(Payload(WrittenBytes([](fioFILE& f) { objWriteExportText(f, psSECTION()); })), std::string(1, '\0'));
}

TEST_F(ObjExportText, KeptTextsAreJoinedByOneAndReadBackAsOneSection)
{
    psSECTION section;
    section.Create();
    // The section has no "hp" or "mass" key of its own, just the two texts kept as strings. The
    // writer must output these strings instead of the section's own text.
    section.SetValue(objEXPORT_TEXT_KEY, dsDATA::FromString(dsSTRING("hp = 3\n")), PS_SET_REPLACE);
    section.SetValue(objEXPORT_SECOND_TEXT_KEY, dsDATA::FromString(dsSTRING("mass = 7\n")), PS_SET_REPLACE);
    const BYTES bytes = WrittenBytes([&](fioFILE& f) { objWriteExportText(f, section); });
    EXPECT_EQ(Payload(bytes), Join("hp = 3\n", "mass = 7\n") + '\0');

    psSECTION back;
    int32_t position = 0;
    ASSERT_EQ(ReadBack(bytes, back, &position), 1);
    // The reader stops at the end of the chunk, so the next read begins with whatever follows it.
    EXPECT_EQ(position, int32_t(bytes.size()));
    EXPECT_EQ(back.GetIntDef("hp", 0), 3);
    EXPECT_EQ(back.GetIntDef("mass", 0), 7);
    EXPECT_STREQ(back.GetName().GetStr(), "Scene script");
    // Without source keeping the texts are not stored as keys.
    dsSTRING kept;
    EXPECT_FALSE(back.GetString(objEXPORT_TEXT_KEY, kept, PS_FIND_OWN_ONLY));

    // An empty second text adds no 0x01.
    section.SetValue(objEXPORT_SECOND_TEXT_KEY, dsDATA::FromString(dsSTRING("")), PS_SET_REPLACE);
    EXPECT_EQ(Payload(WrittenBytes([&](fioFILE& f) { objWriteExportText(f, section); })),
              std::string("hp = 3\n") + '\0');
}

TEST_F(ObjExportText, TextsThatAreEmptyOrDoNotParse)
{
    struct CASE {
        const char* what;
        std::string payload;
        int result;
        int hp;     // -1: key absent
        int mass;   // -1: key absent
    };
    // Every row succeeds with 1, even the empty chunk, which gives a section without keys rather
    // than a null one. A second text that fails to parse is dropped without harm to the keys of
    // the main text.
    const CASE cases[] = {
        {"empty main text: the second text's keys alone", Join("", "mass = 7\n") + '\0', 1, -1, 7},
        {"second text that does not parse merges nothing", Join("hp = 3\n", "mass = = {\n") + '\0', 1, 3, -1},
        {"bytes after the first zero are not text", std::string("hp = 3\n") + '\0' + "mass = 7\n", 1, 3, -1},
        {"empty chunk", std::string(), 1, -1, -1},
    };
    for (const CASE& c : cases) {
        psSECTION back;
        int32_t position = 0;
        const BYTES bytes = ChunkOf(c.payload);
        EXPECT_EQ(ReadBack(bytes, back, &position), c.result) << c.what;
        // Holds for the row with bytes after the zero too: they are not parsed, but the position
        // still moves past them to the chunk's end.
        EXPECT_EQ(position, int32_t(bytes.size())) << c.what;
        EXPECT_FALSE(back.IsNull()) << c.what;
        EXPECT_EQ(back.GetIntDef("hp", -1), c.hp) << c.what;
        EXPECT_EQ(back.GetIntDef("mass", -1), c.mass) << c.what;
    }

    // A main text that does not parse: 0, the caller's section untouched.
    psSECTION kept = tvxtest::ParseSection("old = 1\n");
    // The main text decides the result. The second text is valid here, yet its "mass" is not
    // merged either.
    EXPECT_EQ(ReadBack(ChunkOf(Join("hp = = {\n", "mass = 7\n") + '\0'), kept), 0);
    EXPECT_EQ(kept.GetIntDef("old", 0), 1);
    EXPECT_EQ(kept.GetIntDef("mass", -1), -1);
}

TEST_F(ObjExportText, SourceKeepingWritesBackTheSameBytes)
{
    // Spacing, comments and key order that writing a section afresh would
    // not reproduce.
    for (const std::string& payload : {Join("hp=3 // full\n\n  name = \"crate\"\n", "mass = 7\n"),
                                       std::string("z = 1\na = 2\n"), Join("", "only = 1\n")}) {
        const BYTES bytes = ChunkOf(payload + '\0');
        // The flag must be set before reading, since it makes the reader keep both texts in the
        // section, and the writer depends on them. The last payload begins with 0x01: an empty
        // main text still has to be written with its separator.
        objSetLoadFlags(objLOAD_KEEP_EXPORT_TEXT);
        psSECTION back;
        ASSERT_EQ(ReadBack(bytes, back), 1) << payload;
        EXPECT_EQ(WrittenBytes([&](fioFILE& f) { objWriteExportText(f, back); }), bytes) << payload;
    }
}

TEST_F(ObjExportText, AnotherChunkOrNoChunkLeavesThePositionAndTheSection)
{
    BUILDER b;
    b.TextChunk(objCHUNK_AFFIXES, "hp = 3\n");
    for (const BYTES& bytes : {b.Take(), BYTES()}) {
        psSECTION section = tvxtest::ParseSection("old = 1\n");
        int32_t position = -1;
        // The chunk is optional: finding another one, or none, counts as success and not as a
        // failure.
        EXPECT_EQ(ReadBack(bytes, section, &position), 1);
        // The position starts at -1 above, so 0 proves that it was reported and that the id read
        // to identify the chunk was given back to the next reader.
        EXPECT_EQ(position, 0);
        EXPECT_EQ(section.GetIntDef("old", 0), 1);
    }
}

TEST_F(ObjExportText, SizelessChunksReadUpToTheZero)
{
    const BYTES bytes = WrittenBytes(
        [](fioFILE& f) {
            objWriteExportText(f, tvxtest::ParseSection("hp = 3\n"));
            // Written directly behind the chunk to show that the reader takes nothing beyond the
            // text's own zero, the one thing that marks the end here.
            f.WriteCString("next");
        },
        fioFLAG_SIZELESS_CHUNKS);
    psSECTION back;
    int32_t position = 0;
    ASSERT_EQ(ReadBack(bytes, back, &position, fioFLAG_SIZELESS_CHUNKS), 1);
    EXPECT_EQ(back.GetIntDef("hp", 0), 3);
    EXPECT_EQ(position, int32_t(bytes.size()) - 5);   // "next" and its zero remain
}

TEST_F(ObjExportText, ATextCutByTheEndOfTheFileFails)
{
    // Sized: the recorded end lies past the file. Size-less: no zero byte.
    BYTES sized = ChunkOf(std::string("hp = 3\n") + '\0');
    // Removes the last digit, the line break and the zero, while the header still records the full
    // length.
    sized.resize(sized.size() - 3);
    const BYTES sizeless = WrittenBytes([](fioFILE& f) { objWriteExportText(f, tvxtest::ParseSection("hp = 3\n")); },
                                        fioFLAG_SIZELESS_CHUNKS);
    // Drops just the closing zero; the text itself is complete, but nothing tells the reader where
    // it ends.
    const BYTES cutSizeless(sizeless.begin(), sizeless.end() - 1);
    // Each byte string is paired with the flags it was written with, because the reader must
    // expect the same chunk form.
    for (const auto& [bytes, flags] :
         {std::pair{sized, 0u}, std::pair{cutSizeless, uint32_t(fioFLAG_SIZELESS_CHUNKS)}}) {
        psSECTION section = tvxtest::ParseSection("old = 1\n");
        EXPECT_EQ(ReadBack(bytes, section, nullptr, flags), 0);
        EXPECT_EQ(section.GetIntDef("old", 0), 1);
    }
}

}   // namespace
