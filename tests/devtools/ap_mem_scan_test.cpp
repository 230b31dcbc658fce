/*
 * Builds small scenes of objects, templates, instances and textures by hand, runs the memory scan
 * over them and compares its records with totals worked out from the same numbers. The fixture's
 * helpers fill the scene and texture manager that the scan reads, so a test must finish its setup
 * before the scan runs. Size tests also put picture files on disk, because the budget modes take
 * their sizes from the files and not from the loaded textures. A second fixture adds a global
 * configuration and a folder for the downsample table, then checks that applied requests reach the
 * file, the texture manager and the scan's cached sizes.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/devtools/ap_mem_scan.h"
#include "engine/devtools/ap_tex_downsample.h"
#include "engine/level/gs_level_path.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/picture/pct_header.h"
#include "engine/ps/ap_config.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"
#include "tests/app/shell_test_support.h"
#include "tests/devtools/mem_scene_env.h"
#include "tests/support/picture_file.h"

namespace fs = std::filesystem;

namespace {

using tvxtest::WritePicture;

// Creates the missing parent folders first, since an output stream does not make them. The stream
// is a temporary, so it is flushed and closed at the end of its statement and the text is on disk
// before a loader opens it. An existing file is replaced.
void WriteText(const fs::path& path, const char* text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// Expected memory of a square picture: the whole mip chain less the levels that were skipped. With
// 1024, 11 and 1 it is the full 11-level size without the 1024 level.
int64_t Memory(int32_t side, int32_t levels, int32_t skipped)
{
    const pctHEADER header = {pctMAGIC, side, side, 1, 1, levels, 0};
    return pctMemory(header) - pctMipMemory(header, skipped);
}

// Runs in a temporary folder "<root>/work" with the textures in
// "<root>/tex", the tweaks file in "<root>/preload" and the level "m01".
class MemScanTest : public ::testing::Test, protected MEM_SCENE_ENV {
protected:
    void SetUp() override { Start("memscan", "work", "tex"); }
    void TearDown() override { Stop(); }

    // The sizes are fixed by hand and no picture is read: 64 halves down to 1 in 7 levels. The
    // memory of 1000 does not come from those sizes, so a result of 1000 shows that the scan took
    // the texture's own field.
    txmTEXTURE* Texture(const char* name)
    {
        txmTEXTURE* texture = m_textures.GetTexture(name, txmFLAG_LOADED);
        texture->width = texture->height = 64;
        texture->mipLevels = 7;
        texture->memorySize = 1000;
        return texture;
    }
    using PARTS = std::vector<std::tuple<int, int, txmTEXTURE*>>;
    // Geometry with one part per {faces, vertices, texture} (the texture in
    // the layer's second slot) and position data.
    const PARTS* Geometry(PARTS parts) { return &m_partLists.emplace_back(std::move(parts)); }
    // The object's face and vertex totals are separate arguments and are not summed from the
    // parts, so a caller with several parts has to pass matching sums, as with 10 + 4 faces and 30
    // + 12 vertices given as 14 and 42. With null parts the object has a name and counts but no
    // geometry.
    m3dOBJECT* Object(const char* name, const PARTS* parts, int faces, int vertices, objINSTANCE* owner = nullptr)
    {
        m3dOBJECT& object = objects.emplace_back();
        object.SetName(name);
        if (parts) {
            object.CreateGeometry();
            object.ResizePositions(vertices);
            m3dGEOM_PARTS* table = object.NewParts();
            table->Resize(int32_t(parts->size()));
            for (size_t i = 0; i < parts->size(); ++i) {
                auto [partFaces, partVertices, texture] = (*parts)[i];
                table->items[i]->faceCount = uint16_t(partFaces);
                table->items[i]->vertexCount = uint16_t(partVertices);
                table->items[i]->layers.AddNew(vidMTL_BASE, nullptr, -1, texture, 0);
            }
        }
        object.faceCount = faces;
        object.vertexCount = vertices;
        object.instance = owner;
        return &object;
    }
    // The root may be null, which makes a template without an object tree.
    objTEMPLATE* Template(const char* name, uint32_t flags, m3dOBJECT* rootObject)
    {
        objTEMPLATE* tpl = scene.AllocTemplate();
        tpl->name = name;
        tpl->flags = flags;
        tpl->root = rootObject;
        return tpl;
    }
    // Sets only the name. Tests that need an object tree assign the root themselves afterwards.
    objINSTANCE* Instance(const char* name, objTEMPLATE* tpl)
    {
        objINSTANCE* instance = scene.AllocInstance(tpl);
        instance->name = name;
        return instance;
    }
    // Finds the first record with exactly this name, or null, so tests assert on the pointer
    // before they read through it. Records are there to be found only after a scan.
    const apMEM_OBJ_REC* ObjectRecord(const char* name)
    {
        for (const apMEM_OBJ_REC* record : scan.GetObjectRecords())
            if (record->name == name)
                return record;
        return nullptr;
    }

    // Tests keep pointers to elements of both deques while they add more. Growing a deque at its
    // end leaves existing elements in place, where a vector could move them and leave those
    // pointers dangling.
    std::deque<PARTS> m_partLists;
    std::deque<m3dOBJECT> objects;
    // Declared after the objects, so it is destroyed before them.
    apMEM_SCAN scan;
};

TEST_F(MemScanTest, SameNamedInstancesGetNumberedNames)
{
    // No flags make this an external template; the scene flag on "unused" below makes that one a
    // scene template.
    objTEMPLATE* crate = Template("crate", 0, Object("body", nullptr, 0, 0));
    // The third "box" comes after "lid" on purpose: the expected list puts all the boxes together,
    // the first one plain and the next ones numbered from 01.
    for (const char* name : {"box", "box", "lid", "box"})
        Instance(name, crate)->root = Object("body", nullptr, 0, 0);
    // A template with neither root nor instances must still get a record.
    Template("unused", objTPL_IN_SCENE, nullptr);

    scan.Scan(true);
    const apMEM_OBJ_REC* record = ObjectRecord("crate");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->kind, apMEM_OBJ_EXT_TPL);
    std::vector<std::string> names;
    for (const dsSTRING& name : record->instanceNames)
        names.emplace_back(name.CStr());
    EXPECT_EQ(names, (std::vector<std::string>{"box", "box <01>", "box <02>", "lid"}));
    // One object from the template's own root, and one root for each of the four instances.
    EXPECT_EQ(record->objects.tpl, 1);
    EXPECT_EQ(record->objects.inst, 4);
    ASSERT_NE(ObjectRecord("unused"), nullptr);
    EXPECT_EQ(ObjectRecord("unused")->kind, apMEM_OBJ_SCENE_TPL);
}

TEST_F(MemScanTest, TextureUsesCountEachObjectOncePerCategory)
{
    txmTEXTURE* rock = Texture("rock");
    Texture("unused");
    // Neither of these two may get a record: the first is not loaded and the second is flagged as
    // having no mips. "unused" above does get one, although no geometry refers to it.
    m_textures.GetTexture("not_loaded", 0);
    m_textures.GetTexture("target", txmFLAG_LOADED | txmFLAG_NO_MIPS);

    // The static object uses rock in two parts: counted once, with the
    // lower-indexed part's faces and vertices.
    m3dOBJECT* wall = Object("wall", Geometry({{10, 30, rock}, {4, 12, rock}}), 14, 42);
    wall->properties = "w";
    scene.staticObjects.Push(wall);

    // An external template whose own tree does not use rock; its instance's
    // tree does.
    objTEMPLATE* crate = Template("crate", 0, Object("shell", Geometry({{8, 24, nullptr}}), 8, 24));
    objINSTANCE* instance = Instance("box", crate);
    instance->root = Object("r", Geometry({{6, 18, rock}}), 6, 18, instance);

    scan.Scan(true);
    std::vector<std::string> recorded;
    for (const apMEM_TEX_REC* record : scan.GetTextureRecords())
        recorded.emplace_back(record->name.CStr());
    EXPECT_EQ(recorded, (std::vector<std::string>{"rock", "unused"}));

    const apMEM_TEX_REC* record = scan.FindRecord(rock);
    ASSERT_NE(record, nullptr);
    // One bit per category. The external template's own tree has no rock, so only the bit for its
    // instances is set, not one for the template itself.
    EXPECT_EQ(record->categoryMask, (1 << apMEM_CAT_STATIC) | (1 << apMEM_CAT_EXT_TPL_INST));
    EXPECT_EQ(record->objects[apMEM_CAT_STATIC], 1);
    EXPECT_EQ(record->objects[apMEM_CAT_EXT_TPL_INST], 1);
    // The numbers of the first part alone, not the object's 14 faces and 42 vertices.
    EXPECT_EQ(record->faces[apMEM_CAT_STATIC], 10);
    EXPECT_EQ(record->vertices[apMEM_CAT_STATIC], 30);
    EXPECT_EQ(record->faces[apMEM_CAT_EXT_TPL_INST], 6);
    // Geometry memory is booked for the whole object, unlike the face count above: 6 bytes for
    // each of 14 faces and 12 for each of 42 vertices, 84 + 504 = 588.
    EXPECT_EQ(record->geometryMemory[apMEM_CAT_STATIC], 6 * 14 + 12 * 42);
    // The mask picks the categories to add by bit. Its five low bits cover both categories in use
    // here, 1 + 1 = 2.
    EXPECT_EQ(apMEM_TEX_REC::Sum(record->objects, 0x1F), 2);
    // The list of single uses is empty once the scan is over; the totals above are what remains.
    EXPECT_TRUE(record->uses.IsEmpty());

    // A static object's record name is built from a prefix, the object's name and its properties
    // in brackets, so the spaces in this string matter to the lookup.
    const apMEM_OBJ_REC* staticRecord = ObjectRecord(" ss: wall  (w)");
    ASSERT_NE(staticRecord, nullptr);
    ASSERT_EQ(staticRecord->textures[apMEM_TEX_TEXTURE].Count(), 1);
    // Two parts use rock, yet its 1000 bytes are booked once.
    EXPECT_EQ(staticRecord->textureMemory[apMEM_TEX_TEXTURE], 1000);
    EXPECT_EQ(staticRecord->faces.inst, 14);   // the static scene books in the instance part
    EXPECT_EQ(staticRecord->faces.tpl, 0);
}

TEST_F(MemScanTest, BorrowedBuffersCostTheBorrowerNothing)
{
    m3dOBJECT* source = Object("shell", Geometry({{8, 24, nullptr}}), 8, 24);
    // Object sets the face count but makes no face buffer, so the source gets one here, next to
    // the positions it already has.
    source->ResizeFaces(8);
    source->flags = m3dOBJ_SKIN;
    source->ResizeSkinStreams(24);
    EXPECT_EQ(apMEM_SCAN::IndexMemory(*source), 6 * 8);
    // 12 bytes a vertex for the positions and 4 + 16 for the skin streams: 32 * 24 = 768. The
    // Xenon budget below counts the same vertices at 14 bytes, 336 in all.
    EXPECT_EQ(apMEM_SCAN::VertexMemory(*source, apMEM_BUDGET_512), (12 + 4 + 16) * 24);
    EXPECT_EQ(apMEM_SCAN::VertexMemory(*source, apMEM_BUDGET_XENON), (6 + 4 + 4) * 24);

    // A clone that borrows the faces and positions books neither; the skin
    // streams are counted wherever they live.
    m3dOBJECT* clone = source->Clone(true);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(apMEM_SCAN::IndexMemory(*clone), 0);
    EXPECT_EQ(apMEM_SCAN::VertexMemory(*clone, apMEM_BUDGET_512), (4 + 16) * 24);
    // The clone now holds its own faces and positions, so both costs come back in full.
    clone->MakeUnique();
    EXPECT_EQ(apMEM_SCAN::IndexMemory(*clone), 6 * 8);
    EXPECT_EQ(apMEM_SCAN::VertexMemory(*clone, apMEM_BUDGET_512), (12 + 4 + 16) * 24);
    // The holder's first word voids the vertex memory.
    clone->geom->words[0] = 0x4;
    EXPECT_EQ(apMEM_SCAN::VertexMemory(*clone, apMEM_BUDGET_512), 0);
    // The clone belongs to the test, unlike the objects from Object, which the fixture's deque
    // holds.
    delete clone;
}

TEST_F(MemScanTest, InstancePartsAddNoFacesVerticesOrGeometry)
{
    objTEMPLATE* crate = Template("crate", objTPL_IN_SCENE, Object("shell", Geometry({{8, 24, nullptr}}), 8, 24));
    // Both instances carry geometry as large as the template's. If the scan booked it, the
    // instance part would show 16 faces and 48 vertices where zeros are expected.
    for (const char* name : {"a", "b"}) {
        objINSTANCE* instance = Instance(name, crate);
        instance->root = Object("r", Geometry({{8, 24, nullptr}}), 8, 24, instance);
    }

    scan.Scan(true);
    const apMEM_OBJ_REC* record = ObjectRecord("crate");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->faces.tpl, 8);
    EXPECT_EQ(record->vertices.tpl, 24);
    EXPECT_EQ(record->geometry.tpl, 6 * 8 + 12 * 24);
    EXPECT_EQ(record->faces.inst, 0);
    EXPECT_EQ(record->vertices.inst, 0);
    EXPECT_EQ(record->geometry.inst, 0);
    EXPECT_EQ(record->objects.inst, 2);
    // Each instance: 496, and its object 96 + the name and its end + 72 +
    // 176 + its parts table of one part (68 + 8).
    EXPECT_EQ(record->structure.inst, 2 * (496 + 96 + 2 + 72 + 176 + 68 + 8));
    // The sum above is 918 for each instance, 1836 for both. With no textures and no geometry
    // booked, the structure is the whole of the instance part.
    EXPECT_EQ(record->TotalMemory(apMEM_PART_INST), record->structure.inst);
}

TEST_F(MemScanTest, BudgetModesComeFromTheHeaderAndAreCachedTogether)
{
    // 1024 halves down to 1 in 11 levels, so "big" has a full chain while "flat" has only its top
    // level.
    WritePicture(root / "tex" / "big.pct", 1024, 1024, 11);
    WritePicture(root / "tex" / "flat.pct", 1024, 1024, 1);
    txmTEXTURE* big = Texture("big");
    big->desc.ultraHiRes = 1;   // the bias byte: one level more everywhere
    big->droppedLevels = 2;     // as it loaded
    Texture("flat");
    Texture("lost");   // no file

    scan.SetBudgetMode(apMEM_BUDGET_512);
    // The lookup ignores case: the texture is called "big". The 512 budget skips nothing by itself
    // and the bias adds one level, so 1024 becomes 512 and 11 levels become 10.
    const apMEM_SIZE_REC high = scan.SizeFor("BIG");
    EXPECT_EQ(high.width, 512);
    EXPECT_EQ(high.mipCount, 10);
    EXPECT_EQ(high.skipped, 1);
    EXPECT_EQ(high.memory, Memory(1024, 11, 1));
    EXPECT_EQ(high.bias, 1);
    EXPECT_EQ(scan.CachedSizeCount(), 3);   // a new level: the scan sized every loaded texture

    // Switching modes reads the cache: the file is gone, the sizes stay.
    fs::remove(root / "tex" / "big.pct");
    scan.SetBudgetMode(apMEM_BUDGET_128);
    // The 128 budget skips one level and the bias one more: 1024 becomes 256, and 9 of 11 levels
    // stay.
    const apMEM_SIZE_REC low = scan.SizeFor("big");
    EXPECT_EQ(low.width, 256);
    EXPECT_EQ(low.mipCount, 9);
    EXPECT_EQ(low.skipped, 2);
    EXPECT_EQ(low.memory, Memory(1024, 11, 2));
    scan.SetBudgetMode(apMEM_BUDGET_XENON);
    EXPECT_EQ(scan.SizeFor("big").skipped, 2);   // texture quality setting 0
    scan.SetBudgetMode(apMEM_BUDGET_CURRENT);
    // The current mode reports the texture as loaded: width 64 and memory 1000 from Texture, and
    // the 2 levels set as dropped above. Nothing comes from the picture file.
    EXPECT_EQ(scan.SizeFor("big").width, 64);
    EXPECT_EQ(scan.SizeFor("big").memory, 1000);
    EXPECT_EQ(scan.SizeFor("big").skipped, 2);
    EXPECT_EQ(scan.CachedSizeCount(), 3);

    // A single-level picture cannot drop the level the budget asks for.
    scan.SetBudgetMode(apMEM_BUDGET_128);
    const apMEM_SIZE_REC flat = scan.SizeFor("flat");
    EXPECT_EQ(flat.clamped, 1);
    EXPECT_EQ(flat.width, 1024);
    EXPECT_EQ(flat.skipped, 0);

    // A loaded texture without a file has a cached entry of width -1 and no memory, which is why
    // the cache counts three. A name no texture has gets the same width but no entry.
    const apMEM_SIZE_REC lost = scan.SizeFor("lost");
    EXPECT_EQ(lost.width, -1);
    EXPECT_EQ(lost.memory, 0);
    const apMEM_SIZE_REC unknown = scan.SizeFor("nobody");
    EXPECT_EQ(unknown.width, -1);
    EXPECT_EQ(scan.CachedSizeCount(), 3);   // "nobody" is not cached

    // A scan of the same level keeps the cache; a forced one rebuilds it.
    scan.Scan(false);
    EXPECT_EQ(scan.SizeFor("big").width, 256);
    scan.Scan(true);
    // The forced scan reads the files again, and the one for "big" was removed above.
    EXPECT_EQ(scan.SizeFor("big").width, -1);
}

TEST_F(MemScanTest, HalfSizeListIsReadForTheLevel)
{
    // The names are written out of order, and the list is expected sorted: "moss" before "rock".
    WriteText(root / "preload" / "pb_tweaks.ini",
              "m01 = { HalfSize = [\"rock\", \"moss\"] }\nm02 = { HalfSize = [\"wall\"] }\n");
    scan.Scan(false);
    std::vector<std::string> names;
    for (const dsSTRING& name : scan.GetTweaks())
        names.emplace_back(name.CStr());
    EXPECT_EQ(names, (std::vector<std::string>{"moss", "rock"}));

    // A level without a section reads an empty list.
    gsSetCurrentLevelPath("levels/m03.lvl");
    scan.Scan(false);
    EXPECT_TRUE(scan.GetTweaks().IsEmpty());
    gsSetCurrentLevelPath("m02");
    scan.Scan(false);
    EXPECT_EQ(scan.GetTweaks().Count(), 1);
}

// Adds what the downsample table needs: a fresh global configuration whose Level.pathPS names a
// folder inside the temporary root.
class DownsampleTableTest : public MemScanTest {
protected:
    void SetUp() override
    {
        // Must come first, because the paths below are built from the root folder it sets up.
        MemScanTest::SetUp();
        apConfigDestroyGlobal();
        ASSERT_TRUE(apConfigCreateGlobal("game.cfg"));
        apConfigGetGlobal()->SetString("Level.pathPS", (root / "ps").c_str(), false);
        fs::create_directories(root / "ps");
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp.
        apConfigDestroyGlobal();
        MemScanTest::TearDown();
    }
    // Gives an empty list both for a missing key and for an empty array, so a test that expects an
    // empty list accepts either.
    std::vector<std::string> Names(const psSECTION& section, const char* key)
    {
        std::vector<std::string> names;
        psARRAY array;
        if (section.ReadArray(key, array))
            for (int i = 0; i < array.Count(); ++i)
                names.emplace_back(array.GetString(i, dsSTRING()).CStr());
        return names;
    }
};

TEST_F(DownsampleTableTest, RequestsRewriteTheSizeArraysAndRefreshTheScan)
{
    // "rock" stands in two arrays of the pc section and also in the xenon one, so the test can see
    // that a request clears every array of its own platform and leaves the other platform alone.
    WriteText(root / "ps" / "txm_downsample.ps",
              "m01 = {\n  pc = {\n    size_1x2 = [\"rock\"]\n    size_1x4 = [\"rock\", \"wall\"]\n  }\n"
              "  xenon = { size_1x2 = [\"rock\"] }\n}\n");
    WritePicture(root / "tex" / "rock.pct", 128, 128, 8);
    Texture("rock");
    // The lists have to be in the texture manager before the scan, since the scan's sizes depend
    // on them.
    m_textures.ReadSizeLists(
        psLOADER::Get()->LoadFile((root / "ps" / "txm_downsample.ps").c_str(), "root", "").GetSectionDef("m01"));
    scan.SetBudgetMode(apMEM_BUDGET_256);
    scan.Scan(true);
    // Of the two entries for "rock" the size_1x4 one counts, for 2 skipped levels; the 256 budget
    // adds none.
    ASSERT_EQ(scan.SizeFor("rock").skipped, 2);

    dsVECTOR<apTEX_DOWNSAMPLE_REQUEST> requests;
    // The value is the number of levels to drop: 0 takes a name out of the lists, 3 moves "wall"
    // from size_1x4 to size_1x8, and -1 puts "moss" into size_2x1. The level is given as "M01"
    // below, so its case does not have to match the section.
    requests.Push({dsSTRING("rock"), 0});
    requests.Push({dsSTRING("wall"), 3});
    requests.Push({dsSTRING("moss"), -1});
    ASSERT_TRUE(apApplyDownsampleRequests(requests, "M01", "pc", &scan));

    const psSECTION written = psLOADER::Get()->LoadFile((root / "ps" / "txm_downsample.ps").c_str(), "root", "");
    const psSECTION pc = written.GetSectionDef("m01.pc");
    ASSERT_FALSE(pc.IsNull());
    EXPECT_TRUE(Names(pc, "size_1x2").empty());
    EXPECT_TRUE(Names(pc, "size_1x4").empty());
    EXPECT_EQ(Names(pc, "size_1x8"), (std::vector<std::string>{"wall"}));
    EXPECT_EQ(Names(pc, "size_2x1"), (std::vector<std::string>{"moss"}));
    EXPECT_EQ(Names(written.GetSectionDef("m01.xenon"), "size_1x2"), (std::vector<std::string>{"rock"}));

    // The texture manager's lists follow the request as well as the file.
    EXPECT_EQ(m_textures.ListedValue(0, "rock"), 0);
    EXPECT_EQ(m_textures.ListedValue(0, "wall"), 3);
    EXPECT_EQ(scan.SizeFor("rock").skipped, 0);   // the cached sizes were dropped

    // A missing file and sections are created; a section name must be one key.
    fs::remove(root / "ps" / "txm_downsample.ps");
    // Empties the list, so that the next call carries one request only.
    requests.Destroy();
    requests.Push({dsSTRING("rock"), 1});
    // The scan is optional: with null the table is still written.
    EXPECT_TRUE(apApplyDownsampleRequests(requests, "m02", "ps3", nullptr));
    EXPECT_EQ(
        Names(
            psLOADER::Get()->LoadFile((root / "ps" / "txm_downsample.ps").c_str(), "root", "").GetSectionDef("m02.ps3"),
            "size_1x2"),
        (std::vector<std::string>{"rock"}));
    // A name with path characters, an empty platform and an empty request list are each refused.
    EXPECT_FALSE(apApplyDownsampleRequests(requests, "..\\m02", "pc", nullptr));
    EXPECT_FALSE(apApplyDownsampleRequests(requests, "m02", "", nullptr));
    EXPECT_FALSE(apApplyDownsampleRequests(dsVECTOR<apTEX_DOWNSAMPLE_REQUEST>(), "m02", "pc", nullptr));
}

}   // namespace
