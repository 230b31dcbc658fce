// Chunk 541: the scene's named-value tables, read, sorted and written.
#include "engine/geom/obj_named_values.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "engine/fio/fio_file_mem.h"
#include "engine/obj/obj_load.h"
#include "engine/obj/obj_scene.h"
#include "tests/obj/obj_load_files.h"

namespace {

using objtest::BUILDER;
using objtest::BYTES;
using objtest::LOAD_FILE;

// A 64-byte name field holding the text (cut to 64 bytes, no zero when it
// fills the field).
void NameField(BUILDER& b, const std::string& name)
{
    // The loop runs over the field size, not the name's length, so the field keeps its fixed
    // width. "lamp" gives 4 letters and 60 zeros, while bytes past the 64th are dropped.
    for (size_t i = 0; i < size_t(objNAMED_VALUE_NAME_SIZE); ++i)
        b.U8(i < name.size() ? uint8_t(name[i]) : 0);
}

using ENTRIES = std::vector<std::pair<int32_t, std::string>>;

// The entry count of a table: that of its entries.
constexpr int32_t kCountOfEntries = INT32_MIN;

// One table's chunks, with an entry count that may differ from its entries.
void Table(BUILDER& b, int32_t flags, const std::string& name, const ENTRIES& entries, int32_t count = kCountOfEntries)
{
    // Header, count and entries are sibling chunks, each closed before the next begins. The caller
    // opens the chunk around them and writes the table count first.
    b.Begin(objCHUNK_NAMED_VALUES_HEADER);
    b.U32(uint32_t(flags));
    NameField(b, name);
    b.End();
    b.Begin(objCHUNK_NAMED_VALUES_COUNT);
    // The default is INT32_MIN rather than -1 or 0 so that small negative counts can be passed on
    // as given: -2 goes out as 0xFFFFFFFE, and a plain call with three entries writes 3.
    b.U32(uint32_t(count == kCountOfEntries ? int32_t(entries.size()) : count));
    b.End();
    for (const auto& [value, entryName] : entries) {
        b.Begin(objCHUNK_NAMED_VALUE);
        b.U32(uint32_t(value));
        NameField(b, entryName);
        b.End();
    }
}

// Reads the bytes as chunk 541; the answer, the tables and the position.
bool ReadTables(const BYTES& bytes, dsVECTOR<objNAMED_VALUES>& tables, int32_t* position = nullptr)
{
    LOAD_FILE file(bytes);
    const bool ok = objReadNamedValueTables(file.File(), tables);
    // The position is taken while the file object still exists, and also after a failed read.
    if (position)
        *position = file.File().GetPosition();
    return ok;
}

ENTRIES Entries(const objNAMED_VALUES& table)
{
    // Plain pairs let a test compare a whole table at once, order of entries included.
    ENTRIES out;
    for (const objNAMED_VALUE& e : table.entries)
        out.emplace_back(e.value, e.name.CStr());
    return out;
}

TEST(ObjNamedValues, NoChunk541GivesNoTablesAndLeavesThePosition)
{
    BUILDER b;
    b.TextChunk(objCHUNK_AFFIXES, "x");
    // Two inputs without the wanted chunk: a file that starts with some other chunk, and a file of
    // no bytes.
    for (const BYTES& bytes : {b.Take(), BYTES()}) {
        dsVECTOR<objNAMED_VALUES> tables;
        // An old table in the output shows that the reader empties it even when it finds nothing
        // to read.
        tables.PushDefault().name = "stale";
        int32_t position = -1;
        EXPECT_TRUE(ReadTables(bytes, tables, &position));
        EXPECT_EQ(tables.Count(), 0);
        // Position 0 means the header that was looked at has been given back, so whoever reads
        // next still finds the other chunk whole.
        EXPECT_EQ(position, 0);
    }
}

TEST(ObjNamedValues, EntriesEndSortedByNameWithTheSortedFlag)
{
    BUILDER b;
    b.Begin(objCHUNK_GROUPS);
    b.U32(2);
    // The names are out of order and each carries its own value, so the check below also shows
    // that a value moves together with its name.
    Table(b, 0x10, "doors", {{3, "zeta"}, {2, "beta"}, {1, "alpha"}, {4, "Zulu"}});
    Table(b, 0, "empty", {});
    b.End();
    dsVECTOR<objNAMED_VALUES> tables;
    ASSERT_TRUE(ReadTables(b.Take(), tables));
    ASSERT_EQ(tables.Count(), 2);
    EXPECT_STREQ(tables[0].name.CStr(), "doors");
    // The sorted flag is added to the bits from the file: 0x10 stays set.
    EXPECT_EQ(tables[0].flags, 0x10 | objNAMED_VALUES_SORTED);
    // Byte-wise: upper case before lower case.
    EXPECT_EQ(Entries(tables[0]), (ENTRIES{{4, "Zulu"}, {1, "alpha"}, {2, "beta"}, {3, "zeta"}}));
    EXPECT_EQ(tables[1].flags, objNAMED_VALUES_SORTED);
    EXPECT_TRUE(tables[1].entries.IsEmpty());
}

TEST(ObjNamedValues, ANameFieldWithoutAZeroIsBoundedToTheField)
{
    // Both the table name and the entry name fill all 64 bytes. A reader that looked for a closing
    // zero would run on into the bytes behind the field.
    const std::string full(size_t(objNAMED_VALUE_NAME_SIZE), 'n');
    BUILDER b;
    b.Begin(objCHUNK_GROUPS);
    b.U32(1);
    Table(b, 0, full, {{5, full}});
    b.End();
    dsVECTOR<objNAMED_VALUES> tables;
    ASSERT_TRUE(ReadTables(b.Take(), tables));
    EXPECT_EQ(tables[0].name.CStr(), full);
    EXPECT_EQ(tables[0].entries[0].name.CStr(), full);
}

TEST(ObjNamedValues, BadTablesFailTheRead)
{
    struct CASE {
        const char* what;
        void (*build)(BUILDER& b);
    };
    const CASE cases[] = {
        {"table count past the bytes left",
         [](BUILDER& b) {
             b.U32(1000000);
             Table(b, 0, "t", {});
         }},
        {"negative table count", [](BUILDER& b) { b.U32(0xFFFFFFFFu); }},
        {"entry count past the bytes left",
         [](BUILDER& b) {
             b.U32(1);
             Table(b, 0, "t", {{1, "a"}}, 100000);
         }},
        {"negative entry count",
         [](BUILDER& b) {
             b.U32(1);
             Table(b, 0, "t", {}, -2);
         }},
        {"an entry chunk missing",
         [](BUILDER& b) {
             // The count promises two entries but the enclosing chunk ends after the first, so the
             // second header has to be looked for where no chunk is left.
             b.U32(1);
             Table(b, 0, "t", {{1, "a"}}, 2);
         }},
        {"a header chunk missing",
         [](BUILDER& b) {
             b.U32(2);
             Table(b, 0, "t", {});
         }},
        {"an entry cut short",
         [](BUILDER& b) {
             b.U32(1);
             b.Begin(objCHUNK_NAMED_VALUES_HEADER);
             b.U32(0);
             NameField(b, "t");
             b.End();
             b.Begin(objCHUNK_NAMED_VALUES_COUNT);
             b.U32(1);
             b.End();
             b.Begin(objCHUNK_NAMED_VALUE);
             b.U32(1);
             b.End();
             // These 64 bytes lie behind the closed entry chunk. The file itself is therefore long
             // enough for a name, and only the end of the entry chunk shows that the entry has
             // none.
             NameField(b, "outside the chunk");
         }},
    };
    for (const CASE& c : cases) {
        BUILDER b;
        b.Begin(objCHUNK_GROUPS);
        c.build(b);
        b.End();
        LOAD_FILE file(b.Take());
        dsVECTOR<objNAMED_VALUES> tables;
        EXPECT_FALSE(objReadNamedValueTables(file.File(), tables)) << c.what;
        EXPECT_TRUE(file.File().HasError()) << c.what;
        // Nothing read before the failure is kept: in the case with the missing header the first
        // table is complete, yet the count is 0.
        EXPECT_EQ(tables.Count(), 0) << c.what;
    }
}

TEST(ObjNamedValues, ASceneKeepsItsTablesThroughSaveAndLoad)
{
    objSCENE source;
    objNAMED_VALUES& table = source.namedValues.PushDefault();
    // The flag is set although lamp stands before gate. The copy comes back in name order all the
    // same, so the flag does not stand in for sorting.
    table.flags = objNAMED_VALUES_SORTED;
    table.name = "switches";
    table.entries.PushDefault() = objNAMED_VALUE{7, dsSTRING("lamp")};
    // A negative value checks that the sign survives the trip through the 32-bit field.
    table.entries.PushDefault() = objNAMED_VALUE{-2, dsSTRING("gate")};
    // A name longer than the field is cut to 63 bytes and its zero.
    table.entries.PushDefault() = objNAMED_VALUE{1, dsSTRING(std::string(80, 'x').c_str())};

    int saved = 0;
    const BYTES bytes = objtest::SavedBytes([&] { return source.Save(); }, &saved);
    ASSERT_EQ(saved, 1);

    objSCENE copy;
    {
        LOAD_FILE file(bytes);
        EXPECT_EQ(copy.Load(), 1);
    }
    ASSERT_EQ(copy.namedValues.Count(), 1);
    EXPECT_STREQ(copy.namedValues[0].name.CStr(), "switches");
    EXPECT_EQ(Entries(copy.namedValues[0]), (ENTRIES{{-2, "gate"}, {7, "lamp"}, {1, std::string(63, 'x')}}));

    // A scene without tables still writes the chunk, with a count of 0.
    objSCENE empty;
    fioFILE_MEM out2;
    out2.OpenWrite(0, fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS);
    // Save takes no file argument and writes to the current object file. That is reset right after
    // saving, so no pointer to this local stays behind.
    objSetLoadFile(&out2, false);
    ASSERT_EQ(empty.Save(), 1);
    objSetLoadFile(nullptr, false);
    out2.Close();
    objSCENE none;
    {
        LOAD_FILE file(BYTES(out2.GetBuffer(), out2.GetBuffer() + out2.GetSize()));
        EXPECT_EQ(none.Load(), 1);
    }
    EXPECT_EQ(none.namedValues.Count(), 0);
}

TEST(ObjNamedValues, ABadTableEndsTheSceneLoad)
{
    BUILDER b;
    b.Begin(objCHUNK_GROUPS);
    b.U32(1);
    Table(b, 0, "t", {{1, "a"}}, 2);
    b.End();
    // A well-formed chunk after the bad table: its text would reach the scene if loading went on.
    b.Begin(objCHUNK_SCENE_TEXT);
    b.Str("after");
    b.End();
    b.EndMarker();
    objSCENE scene;
    {
        LOAD_FILE file(b.Take());
        // Load answers 1 here too. That it stopped shows only in the empty text below.
        EXPECT_EQ(scene.Load(), 1);
    }
    EXPECT_EQ(scene.namedValues.Count(), 0);
    EXPECT_TRUE(scene.text.IsEmpty());
}

}   // namespace
