// The scene's parameter pool: entries, equality, chunk 1154, and the scene
// id and text triples beside it (chunks 960 and 1156).
#include "engine/obj/obj_param_pool.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/fio/fio_file_mem.h"
#include "engine/obj/obj_load.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/ps/ps_text_reader.h"
#include "tests/obj/obj_load_files.h"

namespace {

using objtest::BUILDER;
using objtest::BYTES;
using objtest::LOAD_FILE;

// Parses a literal into a section, passing an end pointer that leaves out the closing zero. A text
// that does not parse marks the test as failed but still returns the section, because EXPECT does
// not stop the function.
psSECTION PoolSection(const char* text)
{
    psSECTION s;
    psPARSER parser;
    EXPECT_TRUE(parser.Parse(text, text + std::strlen(text), s));
    return s;
}

// The pool's reader installed for the test's duration.
class ObjParamPool : public ::testing::Test {
protected:
    void SetUp() override { objInstallParamPoolChunk(); }
    // The reader is registered globally, not per scene, so without this null it would stay in
    // place for tests outside this fixture.
    void TearDown() override { objSetChunkReader(objCHUNK_SCRIPT_LIST, true, nullptr); }
};

TEST_F(ObjParamPool, FindOrAddKeepsOneEntryPerDistinctSection)
{
    objPARAM_POOL pool;
    // An empty section is never stored. The answer is index -1 with added false, and the first
    // real section below still gets index 0.
    const objPARAM_FOUND none = pool.FindOrAdd(psSECTION());
    EXPECT_FALSE(none.added);
    EXPECT_EQ(none.index, -1);

    const objPARAM_FOUND first = pool.FindOrAdd(PoolSection("a = 1\nb = 2\n"));
    EXPECT_TRUE(first.added);
    EXPECT_EQ(first.index, 0);
    // The same keys and values in another order count as equal, so this finds entry 0 and adds
    // nothing.
    const objPARAM_FOUND same = pool.FindOrAdd(PoolSection("b = 2\na = 1\n"));
    EXPECT_FALSE(same.added);
    EXPECT_EQ(same.index, 0);
    // The value 1.0 is not equal to 1 here, so this section becomes a second entry.
    const objPARAM_FOUND other = pool.FindOrAdd(PoolSection("a = 1.0\nb = 2\n"));
    EXPECT_TRUE(other.added);
    EXPECT_EQ(other.index, 1);
    EXPECT_EQ(pool.Count(), 2);

    // New entries are fresh until first asked for; out of range is the
    // empty entry.
    EXPECT_TRUE(pool.IsFresh(1));
    // Get does more than read: it ends the fresh state of the entry asked for. Entry 0 has not
    // been asked for and stays fresh.
    EXPECT_EQ(pool.Get(1).section.GetIntDef("b", 0), 2);
    EXPECT_FALSE(pool.IsFresh(1));
    EXPECT_TRUE(pool.IsFresh(0));
    // Index 2 equals the count, the first one past the end, and -1 is what FindOrAdd gives for an
    // empty section, so that answer can be passed straight to Get.
    for (int32_t index : {-1, 2, 1000}) {
        EXPECT_TRUE(pool.Get(index).section.IsNull()) << index;
        EXPECT_EQ(pool.Get(index).words.Count(), 0) << index;
        EXPECT_FALSE(pool.IsFresh(index)) << index;
    }
    pool.Clear();
    EXPECT_EQ(pool.Count(), 0);
}

TEST_F(ObjParamPool, TheSceneIdPoolAndTextTriplesRoundTrip)
{
    objSCENE source;
    source.Prepare(objSCENE_ID{{0x11, 0x22, 0x33, 0x44}});
    source.paramPool.FindOrAdd(PoolSection("n = 0\n"));
    source.paramPool.FindOrAdd(PoolSection("n = 1\nname = \"gate\"\n"));
    source.textTriples.PushDefault() = objTEXT_TRIPLE{dsSTRING("door"), dsSTRING("open"), 7};
    int result = 0;
    const BYTES bytes = objtest::SavedBytes([&] { return source.Save(); }, &result);
    ASSERT_EQ(result, 1);

    objSCENE copy;
    {
        // The file object lives only for this block, so the checks below run on what the copy
        // kept.
        LOAD_FILE file(bytes);
        EXPECT_EQ(copy.Load(), 1);
    }
    EXPECT_TRUE(copy.GetId() == source.GetId());
    ASSERT_EQ(copy.paramPool.Count(), 2);
    // Loading an entry does not count as asking for it, so both are fresh in the copy.
    EXPECT_TRUE(copy.paramPool.IsFresh(0));
    EXPECT_TRUE(copy.paramPool.IsFresh(1));
    EXPECT_EQ(copy.paramPool.Get(1).section.GetIntDef("n", -1), 1);
    // Loaded entries take part in the search like added ones: the swapped key order still matches
    // entry 1, and the pool does not grow.
    EXPECT_EQ(copy.paramPool.FindOrAdd(PoolSection("name = \"gate\"\nn = 1\n")).index, 1);
    ASSERT_EQ(copy.textTriples.Count(), 1);
    EXPECT_STREQ(copy.textTriples[0].first.CStr(), "door");
    EXPECT_EQ(copy.textTriples[0].value, 7);
}

// Chunk 1154 with count entries declared and the texts given inside it,
// then a scene string and the group list.
BYTES PoolScene(uint32_t count, const std::vector<const char*>& texts, bool textAfter = false)
{
    BUILDER b;
    b.Begin(objCHUNK_SCRIPT_LIST);
    // The count is written as given and need not match the number of texts, which lets a case
    // declare too many entries or a negative number.
    b.U32(count);
    for (const char* text : texts)
        b.TextChunk(objCHUNK_SCRIPT, text);
    b.End();
    // A text right after the chunk is not the pool's.
    if (textAfter)
        b.TextChunk(objCHUNK_SCRIPT, "late = 1\n");
    // This string shows where loading went on after the pool: it is only read if the loader picks
    // up at the chunk's end, however much of the pool was used.
    b.Begin(objCHUNK_SCENE_TEXT);
    b.Str("after");
    b.End();
    b.EndMarker();
    objtest::SceneGroupList(b);
    return b.Take();
}

TEST_F(ObjParamPool, APoolThatRunsPastItsChunkKeepsTheEntriesReadSoFar)
{
    struct CASE {
        const char* what;
        BYTES bytes;
        int32_t entries;
    };
    // The second text's end moved past the end of the pool's chunk.
    BYTES longText = PoolScene(2, {"a = 1\n", "b = 2\n"});
    {
        // Offset of the second text chunk: 6 bytes of pool chunk header, 4 of count, then the
        // first text's 6 byte header and 7 bytes of text (six characters and the zero), 23 in all.
        // A header is a 2 byte id and a 4 byte end, hence the + 2 below.
        const size_t second = 6 + 4 + 6 + 7;
        int32_t outerEnd = 0;
        std::memcpy(&outerEnd, longText.data() + 2, 4);
        const int32_t pastEnd = outerEnd + 4;
        std::memcpy(longText.data() + second + 2, &pastEnd, 4);
    }
    const CASE cases[] = {
        {"a whole pool", PoolScene(2, {"a = 1\n", "b = 2\n"}), 2},
        {"a count past the chunk's end", PoolScene(5, {"a = 1\n", "b = 2\n"}, true), 2},
        {"a count of a huge number", PoolScene(0x7FFFFFFF, {"a = 1\n"}), 1},
        {"a negative count", PoolScene(0xFFFFFFFF, {"a = 1\n"}), 0},
        {"a text past the chunk's end", longText, 1},
        {"a text that does not parse", PoolScene(2, {"a = 1\n", "b = = {\n"}), 1},
    };
    for (const CASE& c : cases) {
        objSCENE scene;
        {
            LOAD_FILE file(c.bytes);
            // A damaged pool does not fail the scene: Load answers 1 in every case, and the damage
            // shows only in the number of entries.
            EXPECT_EQ(scene.Load(), 1) << c.what;
        }
        EXPECT_EQ(scene.paramPool.Count(), c.entries) << c.what;
        EXPECT_STREQ(scene.text.CStr(), "after") << c.what;
    }
}

}   // namespace
