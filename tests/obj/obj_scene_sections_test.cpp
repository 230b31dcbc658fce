// Scene file sections: the template list, the scene string and bytes, the
// voxel grids, and a scene that carries them through save and load.
#include "engine/obj/obj_scene_sections.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/fio/fio_file_mem.h"
#include "engine/obj/obj_cell_index.h"
#include "engine/obj/obj_load.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "tests/obj/obj_load_files.h"

namespace {

using objtest::BUILDER;
using objtest::BYTES;
using objtest::LOAD_FILE;
using objtest::TopLevelIds;

// Runs `write` on a fresh memory file that is also the current object file.
template <class WRITE>
BYTES Written(WRITE write)
{
    fioFILE_MEM file;
    file.OpenWrite(0, fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS);
    // Save takes no file, so a whole-scene save needs the current object file set here; the
    // section writers get the same file as an argument. It is cleared again before the file goes
    // out of scope, since the setter is given a pointer to a local.
    objSetLoadFile(&file, false);
    write(file);
    objSetLoadFile(nullptr, false);
    file.Close();
    // The bytes are copied out while the file object still exists, because the buffer is reached
    // through it.
    return BYTES(file.GetBuffer(), file.GetBuffer() + file.GetSize());
}

// Copies through memcpy because the offsets used are often unaligned: a chunk's recorded end sits
// at offset 2, after the 16-bit id. Nothing checks the range, so at + 4 must not exceed the size.
int32_t I32At(const BYTES& bytes, size_t at)
{
    int32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

uint16_t IdAt(const BYTES& bytes, size_t at) { return uint16_t(bytes[at] | (bytes[at + 1] << 8)); }

// Shared by both hooks, which are plain functions and cannot capture a local. A test must clear it
// before it installs them.
std::vector<std::string> gHookCalls;
void HookBefore(objTEMPLATE* tpl, intptr_t context)
{
    gHookCalls.push_back("before " + std::to_string(context) + " " + tpl->name.CStr());
}
void HookAfter(objTEMPLATE* tpl, intptr_t context)
{
    // Logs just the two scene flags, so other bits in the template do not disturb the comparison.
    // The list test expects 1088, which is 1024 + 64: two bits are set by the time this hook runs.
    gHookCalls.push_back("after " + std::to_string(context) + " " + tpl->name.CStr() + " " +
                         std::to_string(tpl->flags & (objTPL_FROM_SCENE | objTPL_IN_SCENE)));
}

// --- template list -----------------------------------------------------------------------

TEST(ObjSceneSections, OnlyExportFlaggedTemplatesAreWrittenAndCounted)
{
    // One scene serves both halves: first with a template that lacks the export flag, then with a
    // flagged one added. The count must go from 0 to 1 while the scene holds both.
    objSCENE scene;
    objTEMPLATE* loose = scene.AllocTemplate();
    loose->name = "loose";
    loose->AdoptRoot(objtest::CrateTree());
    BYTES bytes = Written([&](fioFILE& f) { EXPECT_TRUE(objWriteTemplates(f, scene)); });
    // 490 with n = 0 and the end-of-list chunk inside it.
    ASSERT_EQ(bytes.size(), 6u + 4u + 6u);
    EXPECT_EQ(IdAt(bytes, 0), objCHUNK_TEMPLATES);
    // The recorded end is the file position just past the chunk: 6 bytes of header, 4 of count and
    // 6 for the end-of-list chunk inside it give 16.
    EXPECT_EQ(I32At(bytes, 2), 16);
    EXPECT_EQ(I32At(bytes, 6), 0);
    EXPECT_EQ(IdAt(bytes, 10), fioCHUNK_END_ID);

    objTEMPLATE* exported = scene.AllocTemplate();
    exported->name = "exported";
    exported->flags |= objTPL_FROM_SCENE;
    exported->AdoptRoot(objtest::CrateTree());
    bytes = Written([&](fioFILE& f) { EXPECT_TRUE(objWriteTemplates(f, scene)); });
    EXPECT_EQ(I32At(bytes, 6), 1);

    gHookCalls.clear();
    // The hooks are global, so they are reset right after the read. The context 5 must come back
    // in both log entries. The first entry ends in a space because the name is still empty when
    // the before hook runs; the after hook already sees it.
    objSetTemplateHooks(HookBefore, HookAfter, 5);
    objSCENE copy;
    {
        LOAD_FILE file(bytes);
        EXPECT_TRUE(objReadTemplates(file.File(), copy));
        EXPECT_EQ(file.File().GetPosition(), int32_t(bytes.size()));
    }
    objSetTemplateHooks(nullptr, nullptr, 0);
    EXPECT_EQ(gHookCalls, (std::vector<std::string>{"before 5 ", "after 5 exported 1088"}));
    EXPECT_NE(copy.FindTemplate("exported"), nullptr);
    EXPECT_EQ(copy.FindTemplate("loose"), nullptr);
}

TEST(ObjSceneSections, TemplateListAbsentOrWithoutItsEndMarker)
{
    // Another chunk: false, its header put back.
    BUILDER other;
    other.TextChunk(objCHUNK_AFFIXES, "x");
    // This scene is shared by the three failing reads below, so the last check, that no template
    // follows the default one, covers them all.
    objSCENE scene;
    {
        LOAD_FILE file(other.Take());
        EXPECT_FALSE(objReadTemplates(file.File(), scene));
        EXPECT_EQ(file.File().GetPosition(), 0);
        EXPECT_FALSE(file.File().HasError());
    }
    // An empty list without its end-of-list chunk: false.
    BUILDER b;
    b.Begin(objCHUNK_TEMPLATES);
    b.U32(0);
    b.End();
    LOAD_FILE file(b.Take());
    EXPECT_FALSE(objReadTemplates(file.File(), scene));
    // A count that the bytes left cannot hold fails before any slot is taken.
    BUILDER huge;
    huge.Begin(objCHUNK_TEMPLATES);
    // The chunk holds just these 4 bytes, so a count of 0x7FFFFFFF has nothing behind it. Unlike
    // the absent list, this must also set the file's error state.
    huge.U32(0x7FFFFFFF);
    huge.End();
    LOAD_FILE hugeFile(huge.Take());
    EXPECT_FALSE(objReadTemplates(hugeFile.File(), scene));
    EXPECT_TRUE(hugeFile.File().HasError());
    EXPECT_EQ(scene.NextTemplate(scene.GetDefaultTemplate()), nullptr);
}

// --- scene string and bytes ------------------------------------------------------------------

TEST(ObjSceneSections, EmptyStringAndBytesWriteNothing)
{
    objSCENE scene;
    EXPECT_TRUE(Written([&](fioFILE& f) {
                    objWriteSceneString(f, scene);
                    objWriteSceneBytes(f, scene);
                }).empty());

    scene.text = "level one";
    scene.bytes.Push(9);
    scene.bytes.Push(8);
    const BYTES bytes = Written([&](fioFILE& f) {
        objWriteSceneString(f, scene);
        objWriteSceneBytes(f, scene);
    });
    EXPECT_EQ(TopLevelIds(bytes),
              (std::vector<int>{objCHUNK_SCENE_TEXT, fioCHUNK_END_ID, objCHUNK_SCENE_BYTES, fioCHUNK_END_ID}));
    // The string: its length and characters, no terminator.
    EXPECT_EQ(I32At(bytes, 2), 6 + 4 + 9);

    objSCENE copy;
    // Filled with 5 elements beforehand so that a read that appended, or kept the old tail, would
    // not end with a count of 2.
    copy.bytes.Resize(5, 1);
    LOAD_FILE file(bytes);
    EXPECT_TRUE(objReadSceneString(file.File(), copy));
    EXPECT_TRUE(objReadSceneBytes(file.File(), copy));
    EXPECT_EQ(file.File().GetPosition(), int32_t(bytes.size()));
    EXPECT_STREQ(copy.text.CStr(), "level one");
    ASSERT_EQ(copy.bytes.Count(), 2);
    EXPECT_EQ(copy.bytes[1], 8);
}

TEST(ObjSceneSections, StringAndBytesChunksThatAreAbsentShortOrBad)
{
    // The return value and the file's error state are separate outcomes. A missing end-of-list
    // chunk gives false with no file error, and the string has already been replaced by then; a
    // length past the chunk gives both a false and an error and leaves the old string.
    struct CASE {
        const char* what;
        int32_t length;
        std::string payload;
        bool endMarker;
        bool result;
        bool error;
        const char* text;   // the scene's string afterwards
    };
    // The last payload needs its explicit length of 5, because a std::string built from the bare
    // literal would stop at the zero and hold just "ab". The 40 is set against 3 bytes of payload.
    const CASE cases[] = {
        {"a length of 0 reads nothing", 0, "", true, true, false, "old"},
        {"a negative length reads nothing", -4, "", true, true, false, "old"},
        {"no end-of-list chunk after it", 3, "new", false, false, false, "new"},
        {"a length past the chunk", 40, "new", true, false, true, "old"},
        {"characters after a zero are not kept", 5, std::string("ab\0cd", 5), true, true, false, "ab"},
    };
    for (const CASE& c : cases) {
        BUILDER b;
        b.Begin(objCHUNK_SCENE_TEXT);
        // The length is written from the case and not from the payload, which lets a case claim
        // more or fewer characters than follow.
        b.U32(uint32_t(c.length));
        for (char ch : c.payload)
            b.U8(uint8_t(ch));
        b.End();
        if (c.endMarker)
            b.EndMarker();
        objSCENE scene;
        scene.text = "old";
        LOAD_FILE file(b.Take());
        EXPECT_EQ(objReadSceneString(file.File(), scene), c.result) << c.what;
        EXPECT_EQ(file.File().HasError(), c.error) << c.what;
        EXPECT_STREQ(scene.text.CStr(), c.text) << c.what;
    }

    // Absent: true, nothing read, the scene unchanged.
    BUILDER other;
    other.TextChunk(objCHUNK_AFFIXES, "x");
    const BYTES bytes = other.Take();
    objSCENE scene;
    scene.text = "old";
    scene.bytes.Push(3);
    LOAD_FILE file(bytes);
    // Absence counts as success here, unlike for the template list, which returns false. The
    // second read depends on the first having put the header back, as both look at the same chunk.
    EXPECT_TRUE(objReadSceneString(file.File(), scene));
    EXPECT_TRUE(objReadSceneBytes(file.File(), scene));
    EXPECT_EQ(file.File().GetPosition(), 0);
    EXPECT_STREQ(scene.text.CStr(), "old");
    EXPECT_EQ(scene.bytes.Count(), 1);
}

// --- voxel grids -------------------------------------------------------------------------------

// A 2 x 3 x 4 grid with items spread over the first cells.
objCELL_INDEX SmallGrid()
{
    // Cell i owns the ids from ranges[i] up to ranges[i + 1], with the flag bit left out of the
    // value. With starts 0, 2, 2, 4, cell 0 takes ids[0..1], cell 1 takes none and cell 2 takes
    // ids[2..3].
    objCELL_INDEX grid;
    grid.dims[0] = 2;
    grid.dims[1] = 3;
    grid.dims[2] = 4;
    grid.bounds.min = m3dV{-1.0f, 0.0f, 2.0f};
    grid.bounds.max = m3dV{4.0f, 5.0f, 6.0f};
    grid.cellSize = m3dV{0.5f, 0.25f, 0.125f};
    grid.itemCount = 3;
    for (uint16_t item : {0, 2, 1, 2})
        grid.ids.Push(item);
    // Cell 0: items 0 and 2; cell 1: nothing (its flag bit set); cell 2: 1
    // and 2; the rest empty.
    grid.ranges.Push(0);
    grid.ranges.Push(int32_t(2 | objCELL_INDEX_RANGE_FLAG));
    grid.ranges.Push(2);
    // 2 x 3 x 4 is 24 cells, and one more entry closes the last one, so 25 in all. Repeating the
    // total, 4, makes each remaining cell empty.
    while (grid.ranges.Count() < 25)
        grid.ranges.Push(4);
    return grid;
}

// Samples one component of each vector but compares the arrays in full. The floats are compared
// exactly, so a round trip has to keep their bits. Ranges are compared raw, which means the flag
// bit on cell 1 must survive too.
void ExpectSameGrid(const objCELL_INDEX& a, const objCELL_INDEX& b)
{
    EXPECT_EQ(a.flags, b.flags);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(a.dims[i], b.dims[i]);
    EXPECT_EQ(a.bounds.min.x, b.bounds.min.x);
    EXPECT_EQ(a.bounds.max.z, b.bounds.max.z);
    EXPECT_EQ(a.cellSize.y, b.cellSize.y);
    EXPECT_EQ(a.itemCount, b.itemCount);
    EXPECT_EQ(a.secondItemCount, b.secondItemCount);
    // The four-iterator form of std::equal also fails on different lengths, so a short array
    // cannot pass as a matching prefix.
    auto same = [](const auto& x, const auto& y) { return std::equal(x.begin(), x.end(), y.begin(), y.end()); };
    EXPECT_TRUE(same(a.ranges, b.ranges));
    EXPECT_TRUE(same(a.ids, b.ids));
    EXPECT_TRUE(same(a.secondRanges, b.secondRanges));
    EXPECT_TRUE(same(a.secondIds, b.secondIds));
    EXPECT_TRUE(same(a.secondItems, b.secondItems));
}

TEST(ObjSceneSections, AGridWritesOneStartPerCellAndTheEndAndReadsBack)
{
    for (uint32_t flags : {0u, uint32_t(objCELL_INDEX_SECOND_LEVEL)}) {
        objCELL_INDEX grid = SmallGrid();
        grid.flags = flags;
        if (flags) {
            // One second range per id entry and the end; ids below m = 2;
            // n + 1 ints.
            grid.secondItemCount = 2;
            // There are 4 first-level ids, hence 5 entries. Entry 0 owns second id 0, entry 2 owns
            // second ids 1 and 2, and entries 1 and 3 are empty; the last value, 3, is the number
            // of second ids.
            for (int32_t r : {0, 1, 1, 3, 3})
                grid.secondRanges.Push(r);
            for (uint16_t id : {1, 0, 1})
                grid.secondIds.Push(id);
            for (int32_t v : {5, 6, 7, 8})
                grid.secondItems.Push(v);
        }
        const BYTES bytes = Written([&](fioFILE& f) { EXPECT_TRUE(objWriteVoxelGrid(f, &grid)); });
        EXPECT_EQ(TopLevelIds(bytes), (std::vector<int>{objCHUNK_GRID, fioCHUNK_END_ID}));
        // 543's header, 544 (header, 12 bytes of counts, 36 of vectors),
        // then 545: header, item count, total, the starts.
        const size_t cells = 6 + 6 + 48;
        EXPECT_EQ(IdAt(bytes, cells), 545);
        EXPECT_EQ(I32At(bytes, cells + 6), 3);
        EXPECT_EQ(I32At(bytes, cells + 10), 4);
        // Recorded ends are file positions, so the chunk's own start is taken off to get its size:
        // 6 of header, 8 for the two counts, 100 for the starts and 8 for four 16-bit ids, 122 in
        // all.
        EXPECT_EQ(I32At(bytes, cells + 2) - int32_t(cells), 6 + 8 + 25 * 4 + 4 * 2);

        LOAD_FILE file(bytes);
        // The reader returns a heap object that the caller must delete, as each successful read in
        // these tests does.
        objCELL_INDEX* back = objReadVoxelGrid(file.File());
        ASSERT_NE(back, nullptr) << flags;
        EXPECT_EQ(file.File().GetPosition(), int32_t(bytes.size()));
        ExpectSameGrid(*back, grid);
        EXPECT_EQ(back->flags, flags);
        EXPECT_EQ(back->TotalIds(), 4);
        EXPECT_EQ(back->TotalSecondIds(), flags ? 3 : 0);
        delete back;

        if (flags) {
            // A second id not below m, or second ranges that go down, are
            // refused like the first level's.
            for (int bad = 0; bad < 2; ++bad) {
                // Each pass damages a fresh copy in one place. A second id of 2 equals
                // secondItemCount, the smallest value out of range; the other change makes the
                // second ranges 0, 1, 0, 3, 3, which falls at the third entry. The writer still
                // writes such a grid, so the check being tested is the reader's.
                objCELL_INDEX wrong = grid;
                if (bad == 0)
                    wrong.secondIds[2] = 2;
                else
                    wrong.secondRanges[2] = 0;
                LOAD_FILE badFile(Written([&](fioFILE& f) { objWriteVoxelGrid(f, &wrong); }));
                EXPECT_EQ(objReadVoxelGrid(badFile.File()), nullptr) << bad;
                EXPECT_TRUE(badFile.File().HasError()) << bad;
            }
        }
    }
    // A null grid counts as a successful write of nothing, without even an end-of-list chunk.
    EXPECT_TRUE(Written([](fioFILE& f) { EXPECT_TRUE(objWriteVoxelGrid(f, nullptr)); }).empty());
}

// Chunk 543 with hand-made 544/545 contents, and its end-of-list chunk.
void AddGridChunk(BUILDER& b, const std::vector<int32_t>& counts, int32_t items, const std::vector<int32_t>& starts,
                  const std::vector<uint16_t>& list, bool cellsFirst = false)
{
    // Both inner chunks are opened and closed before the outer one ends, so they lie within 543.
    // The counts and starts are written as given, with no check that they agree, so callers can
    // build contradictory grids.
    b.Begin(objCHUNK_GRID);
    auto layout = [&] {
        b.Begin(544);
        for (int32_t n : counts)
            b.U32(uint32_t(n));
        // Nine floats stand for the two bounds and the cell size, the 36 bytes of vectors in the
        // layout.
        for (int i = 0; i < 9; ++i)
            b.F32(1.0f);
        b.End();
    };
    if (!cellsFirst)
        layout();
    b.Begin(545);
    b.U32(uint32_t(items));
    // The total is taken from the list itself, so a case can break the starts or the ids but not
    // the total's match with the list.
    b.U32(uint32_t(list.size()));
    for (int32_t s : starts)
        b.U32(uint32_t(s));
    for (uint16_t item : list) {
        b.U8(uint8_t(item));
        b.U8(uint8_t(item >> 8));
    }
    b.End();
    if (cellsFirst)
        layout();
    b.End();
    b.EndMarker();
}

BYTES GridChunk(const std::vector<int32_t>& counts, int32_t items, const std::vector<int32_t>& starts,
                const std::vector<uint16_t>& list, bool cellsFirst = false)
{
    BUILDER b;
    AddGridChunk(b, counts, items, starts, list, cellsFirst);
    return b.Take();
}

TEST(ObjSceneSections, BadGridsAreRefused)
{
    struct CASE {
        const char* what;
        BYTES bytes;
        bool good;
    };
    // The first product is 2 to the 48th, which wraps to 0 in 32 bits and would look like an empty
    // grid; the second exceeds 64 bits as well. The 1000 x 1000 x 10 case does not overflow, but
    // needs ten million starts of 4 bytes each. In the good grid the starts 0, 1, 2 give each cell
    // one id. A grid of 0 cells still carries one start, the closing one.
    const CASE cases[] = {
        {"a good 1 x 1 x 2 grid", GridChunk({1, 1, 2}, 2, {0, 1, 2}, {1, 0}), true},
        {"an empty 0-cell grid", GridChunk({0, 5, 5}, 0, {0}, {}), true},
        {"cell counts whose product overflows", GridChunk({0x10000, 0x10000, 0x10000}, 1, {0}, {}), false},
        {"cell counts whose product overflows 64 bits", GridChunk({0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF}, 1, {0}, {}),
         false},
        {"cells past the bytes left", GridChunk({1000, 1000, 10}, 1, {0}, {}), false},
        {"a negative cell count", GridChunk({-1, 1, 1}, 0, {0}, {}), false},
        {"starts that go down", GridChunk({1, 1, 2}, 2, {0, 2, 1}, {1, 0}), false},
        {"a start past the total", GridChunk({1, 1, 2}, 2, {0, 1, 3}, {1, 0}), false},
        {"an item id not below the item count", GridChunk({1, 1, 2}, 2, {0, 1, 2}, {2, 0}), false},
        {"a negative item count", GridChunk({1, 1, 1}, -1, {0, 0}, {}), false},
        {"cells before their layout", GridChunk({1, 1, 2}, 2, {0, 1, 2}, {1, 0}, true), false},
    };
    for (const CASE& c : cases) {
        LOAD_FILE file(c.bytes);
        objCELL_INDEX* grid = objReadVoxelGrid(file.File());
        EXPECT_EQ(grid != nullptr, c.good) << c.what;
        EXPECT_EQ(file.File().HasError(), !c.good) << c.what;
        // The refused cases delete a null pointer, which does nothing.
        delete grid;
    }

    // Another chunk: null, its header put back.
    BUILDER other;
    other.TextChunk(objCHUNK_AFFIXES, "x");
    LOAD_FILE file(other.Take());
    EXPECT_EQ(objReadVoxelGrid(file.File()), nullptr);
    EXPECT_EQ(objReadVoxelGridOld(file.File()), nullptr);
    EXPECT_EQ(file.File().GetPosition(), 0);
    EXPECT_FALSE(file.File().HasError());
}

// Chunk 540 of a 1 x 1 x 2 grid: flags, layout, counts, one short per cell
// (the last giving the last run's length), one start per cell, the items.
BYTES OldGridChunk(int32_t flags, uint16_t lastRun, bool endMarker = true)
{
    BUILDER b;
    b.Begin(objCHUNK_GRID_OLD);
    b.U32(uint32_t(flags));
    for (int32_t n : {1, 1, 2})
        b.U32(uint32_t(n));
    for (int i = 0; i < 9; ++i)
        b.F32(2.0f);
    b.U32(2);   // items
    b.U32(3);   // total
    // The first run, 7, does not match cell 0, whose starts 0 and 1 give it one item. The good
    // case still has to load, which shows that this value is not checked; the last run is the one
    // that counts.
    for (uint16_t run : {uint16_t(7), lastRun}) {
        b.U8(uint8_t(run));
        b.U8(0);
    }
    // These are starts without a closing entry, one per cell, which is why the end has to be
    // worked out from the last run.
    for (int32_t start : {0, 1})
        b.U32(uint32_t(start));
    for (uint8_t item : {1, 0, 1}) {
        b.U8(item);
        b.U8(0);
    }
    b.End();
    if (endMarker)
        b.EndMarker();
    return b.Take();
}

TEST(ObjSceneSections, OldGridsTakeTheirEndFromTheLastRun)
{
    {
        const BYTES bytes = OldGridChunk(0, 2);
        LOAD_FILE file(bytes);
        objCELL_INDEX* grid = objReadVoxelGridOld(file.File());
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(file.File().GetPosition(), int32_t(bytes.size()));
        // The last start, 1, plus the last run, 2, gives the closing entry 3, equal to the total.
        // With a last run of 3 the end would be 4, past the 3 items, and the case below expects a
        // refusal.
        EXPECT_EQ(std::vector<int32_t>(grid->ranges.begin(), grid->ranges.end()), (std::vector<int32_t>{0, 1, 3}));
        EXPECT_EQ(grid->ids.Count(), 3);
        EXPECT_EQ(grid->cellSize.z, 2.0f);
        delete grid;
    }
    struct CASE {
        const char* what;
        BYTES bytes;
    };
    const CASE cases[] = {
        {"flags saying there is no grid", OldGridChunk(0x2, 2)},
        {"no end-of-list chunk after it", OldGridChunk(0, 2, false)},
        {"a last run past the item list", OldGridChunk(0, 3)},
    };
    for (const CASE& c : cases) {
        LOAD_FILE file(c.bytes);
        EXPECT_EQ(objReadVoxelGridOld(file.File()), nullptr) << c.what;
    }
}

// --- the end-of-list chunk after a section ---------------------------------------------------------

// An end-of-list chunk whose recorded end lies past its header (a damaged
// file) is taken as its header: the reader stops right after it and does
// not pass over the start of the next chunk.
TEST(ObjSceneSections, AnEndMarkerIsTakenAsItsHeaderAlone)
{
    objSCENE source;
    source.text = "level";
    source.bytes.Push(7);
    const objCELL_INDEX grid = SmallGrid();
    struct CASE {
        const char* what;
        BYTES bytes;
        // A plain function pointer is enough because the readers capture nothing; each creates its
        // own scene or grid. The expected content is checked inside, so a true result means more
        // than a successful read.
        bool (*read)(fioFILE& file);
    };
    const CASE cases[] = {
        {"string", Written([&](fioFILE& f) { objWriteSceneString(f, source); }),
         [](fioFILE& f) {
             objSCENE scene;
             return objReadSceneString(f, scene) && scene.text == "level";
         }},
        {"bytes", Written([&](fioFILE& f) { objWriteSceneBytes(f, source); }),
         [](fioFILE& f) {
             objSCENE scene;
             return objReadSceneBytes(f, scene) && scene.bytes.Count() == 1;
         }},
        {"grid", Written([&](fioFILE& f) { objWriteVoxelGrid(f, &grid); }),
         [](fioFILE& f) {
             objCELL_INDEX* back = objReadVoxelGrid(f);
             delete back;
             return back != nullptr;
         }},
    };
    for (const CASE& c : cases) {
        // The written end marker ends the bytes; its end is made to take in
        // the 8 bytes of a chunk header and a value that follow it.
        BYTES bytes = c.bytes;
        // An end-of-list chunk is a bare header: 2 bytes of id and 4 of recorded end, the field
        // overwritten below at marker + 2.
        const size_t marker = bytes.size() - 6;
        ASSERT_EQ(IdAt(bytes, marker), fioCHUNK_END_ID) << c.what;
        const int32_t end = int32_t(bytes.size()) + 10;
        std::memcpy(bytes.data() + marker + 2, &end, 4);
        // The added zeros put the false end inside the file, so a reader that trusted it could
        // move there without running out of bytes. The position check then tells the two apart:
        // marker + 6 against marker + 16.
        bytes.resize(bytes.size() + 10, 0);
        LOAD_FILE file(bytes);
        EXPECT_TRUE(c.read(file.File())) << c.what;
        EXPECT_FALSE(file.File().HasError()) << c.what;
        EXPECT_EQ(file.File().GetPosition(), int32_t(marker + 6)) << c.what;
    }

    // A grid's chunks lie inside its own: a 543 whose recorded end comes
    // before them, or a marker that is not right after it, is refused.
    const BYTES gridBytes = cases[2].bytes;
    // An end of 6 closes the grid right after its own header, before the layout. The proper end is
    // size - 6, where the marker starts, so size - 12 cuts off the last 6 bytes of the cells
    // chunk.
    for (const int32_t gridEnd : {6, int32_t(gridBytes.size()) - 12}) {
        BYTES bytes = gridBytes;
        std::memcpy(bytes.data() + 2, &gridEnd, 4);
        LOAD_FILE file(bytes);
        EXPECT_EQ(objReadVoxelGrid(file.File()), nullptr) << gridEnd;
        EXPECT_TRUE(file.File().HasError()) << gridEnd;
    }
}

// --- a whole scene -------------------------------------------------------------------------------

TEST(ObjSceneSections, ASceneKeepsItsSectionsAndReadsOnAfterThem)
{
    objSCENE source;
    source.text = "level";
    source.bytes.Push(4);
    source.voxelGrids.Push(new objCELL_INDEX(SmallGrid()));
    objTEMPLATE* tpl = source.AllocTemplate();
    tpl->name = "crate";
    // Without this flag the template list would skip the crate, and the lookup in the copy would
    // fail.
    tpl->flags |= objTPL_FROM_SCENE;
    tpl->AdoptRoot(objtest::CrateTree());
    source.textTriples.PushDefault() = objTEXT_TRIPLE{dsSTRING("a"), dsSTRING("b"), 1};
    int result = 0;
    // The file argument goes unused because Save writes to the current object file, which Written
    // has already set.
    const BYTES bytes = Written([&](fioFILE&) { result = source.Save(); });
    EXPECT_EQ(result, 1);

    objSCENE copy;
    {
        LOAD_FILE file(bytes);
        EXPECT_EQ(copy.Load(), 1);
    }
    EXPECT_STREQ(copy.text.CStr(), "level");
    ASSERT_EQ(copy.bytes.Count(), 1);
    ASSERT_EQ(copy.voxelGrids.Count(), 1);
    ExpectSameGrid(*copy.voxelGrids[0], *source.voxelGrids[0]);
    ASSERT_NE(copy.FindTemplate("crate"), nullptr);
    // The text pairs come after the grid and its end-of-list chunk.
    EXPECT_EQ(copy.textTriples.Count(), 1);
    // The named-value tables are the last chunk: reached after the string
    // and bytes with their end-of-list chunks.
    const std::vector<int> ids = TopLevelIds(bytes);
    // Calling back on an empty vector is undefined, so this has to stop the test first.
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.back(), objCHUNK_GROUPS);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), int(objCHUNK_SCENE_TEXT)), 1);
}

TEST(ObjSceneSections, ABadGridIsPassedOverByTheSceneLoad)
{
    BUILDER b;
    // The bad grid comes first, with starts 0, 2, 1, so the load has to recover and find the good
    // one after it. ranges[1] tells which was kept: 1 in the good grid, 2 in the bad one. The
    // string behind both shows that reading went on from the right place.
    AddGridChunk(b, {1, 1, 2}, 2, {0, 2, 1}, {1, 0});
    AddGridChunk(b, {1, 1, 2}, 2, {0, 1, 2}, {1, 0});
    b.Begin(objCHUNK_SCENE_TEXT);
    b.Str("after");
    b.End();
    b.EndMarker();
    objtest::SceneGroupList(b);
    objSCENE scene;
    {
        LOAD_FILE file(b.Take());
        EXPECT_EQ(scene.Load(), 1);
    }
    ASSERT_EQ(scene.voxelGrids.Count(), 1);
    EXPECT_EQ(scene.voxelGrids[0]->ranges[1], 1);
    EXPECT_STREQ(scene.text.CStr(), "after");
}

}   // namespace
