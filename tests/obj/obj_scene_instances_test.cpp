// The scene's instance records: the write/read round trip from live
// instances, the optional chunks and their fallbacks, the shared-section
// index, the override entry and damaged lists.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/fio/fio_file_mem.h"
#include "engine/geom/obj_scene_overrides.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_load.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_scene_instances.h"
#include "engine/ps/ps_loader.h"
#include "tests/obj/obj_load_files.h"

namespace {

using objtest::BUILDER;
using objtest::BYTES;
using objtest::LOAD_FILE;

// The name "params" does not come back from a round trip: a section read with an instance is
// renamed after that instance, as the first test checks.
psSECTION InstSection(const char* text)
{
    psLOADER loader;
    return loader.ParseText(dsSTRING(text), "params", "", "mem");
}

// The head of a chunk 441 (magic, three names, the spare string and a
// matrix that moves by (x, 0, 0)); `tail` writes its chunks.
void Record(BUILDER& b, const char* key, float x, const std::function<void(BUILDER&)>& tail,
            uint32_t magic = objINSTANCE_RECORD_MAGIC)
{
    b.Begin(441);
    b.U32(magic);
    b.CStr(key);
    b.CStr("alt");
    b.CStr("tpl");
    b.CStr("");
    // Sixteen floats, row by row, with the translation in the last row. For x = 2 the rows are 1 0
    // 0 0, 0 1 0 0, 0 0 1 0 and 2 0 0 1, so the tests find x again in m[3][0].
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            b.F32(r == 3 && c == 0 ? x : (r == c ? 1.0f : 0.0f));
    // The tail runs before End, so its chunks lie inside 441 and belong to this record.
    tail(b);
    b.End();
}

// The count is written as given and not checked against what `records` writes, so a test can
// promise more records than the list holds. The end marker goes behind the closed chunk, not
// inside it.
BYTES List(int32_t count, const std::function<void(BUILDER&)>& records, bool endMarker = true)
{
    BUILDER b;
    b.Begin(objCHUNK_INSTANCES);
    b.U32(uint32_t(count));
    records(b);
    b.End();
    if (endMarker)
        b.EndMarker();
    return b.Take();
}

bool ReadInstances(const BYTES& bytes, objSCENE& scene)
{
    // objReadInstances gets no file as an argument, so this has to be a named local that lives
    // until the call returns.
    LOAD_FILE file(bytes);
    return objReadInstances(scene);
}

// The index is a position in the scene's paramPool. A negative one is written as its 32-bit
// pattern, -1 as 0xFFFFFFFF.
void IndexChunk(BUILDER& b, int32_t index)
{
    b.Begin(444);
    b.U32(uint32_t(index));
    b.End();
}

TEST(ObjSceneInstances, WriteThenReadKeepsEveryField)
{
    objSCENE source;
    // The two instances are opposites: `plain` has only a name and so takes the path without
    // params, while `full` also has the other names, a property text, params, a matrix and a
    // scale.
    objINSTANCE* plain = source.CreateInstance(nullptr, nullptr);
    objINSTANCE* full = source.CreateInstance(nullptr, nullptr);
    ASSERT_TRUE(plain && full);
    plain->SetName("crate_1");
    full->SetName("door_2");
    full->SetAltName("door_alt");
    full->SetTemplateName("door");
    full->SetPropertyText(dsSTRING("wood &heavy"));
    full->SetParams(InstSection("hp = 40\n"));
    m3dMATR placed;
    placed.SetRotationYDeg(30.0f);
    placed.m[3][0] = 7.0f;
    placed.m[3][2] = -2.0f;
    full->SetMatrix(placed);
    // The record has a single matrix with the scale multiplied in. The turn about Y leaves row 1
    // as (0, 1, 0), so a scale of 2 makes m[1][1] 2, while the translation of 7 stays 7.
    full->SetScale(2.0f, 2.0f, 2.0f, false);

    fioFILE_MEM out;
    out.OpenWrite(0, fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS);
    // The writer takes the scene alone and finds its file through this global. It is reset after
    // the write because `out` is a local of the test and the pointer must not outlive it.
    objSetLoadFile(&out, false);
    EXPECT_TRUE(objWriteInstances(source));
    objSetLoadFile(nullptr, false);
    out.Close();

    objSCENE copy;
    ASSERT_TRUE(ReadInstances(BYTES(out.GetBuffer(), out.GetBuffer() + out.GetSize()), copy));
    ASSERT_EQ(copy.instanceRecords.Count(), 2);
    // Records come back in the order of the live instances, so the same index names the same
    // instance on both sides.
    for (int32_t i = 0; i < 2; ++i) {
        objINSTANCE* live = source.GetInstance(i);
        const objINSTANCE_RECORD& r = copy.instanceRecords[i];
        SCOPED_TRACE(live->GetName().CStr());
        EXPECT_EQ(r.flags, objINSTR_READ);
        EXPECT_STREQ(r.keyName.CStr(), live->GetName().CStr());
        EXPECT_STREQ(r.instanceName.CStr(), live->GetAltName().CStr());
        EXPECT_STREQ(r.thirdName.CStr(), live->GetTemplateName().CStr());
        EXPECT_STREQ(r.affixes.CStr(), live->GetPropertyText().CStr());
        EXPECT_EQ(r.group, -1);   // 0xFFFF read as a short
        m3dMATR scaled;
        live->GetScaledMatrix(scaled);
        // Compared without a tolerance: the floats are stored and read back, never recomputed.
        for (int row = 0; row < 4; ++row)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(r.matrix.m[row][c], scaled.m[row][c]) << row << c;
        EXPECT_EQ(r.script.IsNull(), live->GetParams().IsNull());
    }
    const objINSTANCE_RECORD& door = copy.instanceRecords[1];
    EXPECT_EQ(door.script.GetIntDef("hp", 0), 40);
    // The reader builds the section's name from the record's key name, here "door_2".
    EXPECT_STREQ(door.script.GetName().GetStr(), "Instance door_2 script");
    EXPECT_FLOAT_EQ(door.matrix.m[3][0], 7.0f);
    EXPECT_FLOAT_EQ(door.matrix.m[1][1], 2.0f);   // the scale is kept
}

TEST(ObjSceneInstances, SectionComesFromTheSharedTableAndAffixesFromIt)
{
    objSCENE scene;
    // The pool was empty, so this section gets index 0, the one the first record refers to.
    scene.paramPool.FindOrAdd(InstSection("affixes = \"stone &mossy\"\n"));
    const BYTES bytes = List(4, [](BUILDER& b) {
        // Without 443: the affixes of the shared section.
        Record(b, "a", 1.0f, [](BUILDER& t) { IndexChunk(t, 0); });
        // An index outside the table names no section.
        for (int32_t index : {-1, 1, 0x7FFFFFFF})
            Record(b, "b", 2.0f, [&](BUILDER& t) {
                // The table has one entry: -1 lies before it, 1 is just past it and 0x7FFFFFFF is
                // far outside. A check against the upper end alone would let -1 through.
                IndexChunk(t, index);
                t.TextChunk(443, "own");
            });
    });
    ASSERT_TRUE(ReadInstances(bytes, scene));
    ASSERT_EQ(scene.instanceRecords.Count(), 4);
    EXPECT_STREQ(scene.instanceRecords[0].affixes.CStr(), "stone &mossy");
    EXPECT_FALSE(scene.instanceRecords[0].script.IsNull());
    // A bad index is no damage to the list. The read succeeds, the script stays null and the
    // record's own 443 still supplies the affixes.
    for (int32_t i = 1; i < 4; ++i) {
        EXPECT_TRUE(scene.instanceRecords[i].script.IsNull()) << i;
        EXPECT_STREQ(scene.instanceRecords[i].affixes.CStr(), "own");
    }
}

TEST(ObjSceneInstances, OptionalChunksAreTakenOnlyInTheirOrder)
{
    objSCENE scene;
    const BYTES bytes = List(3, [](BUILDER& b) {
        // 445 with a real group, 460 stepped over.
        Record(b, "grouped", 1.0f, [](BUILDER& t) {
            // The group is a 16-bit value with its low byte first, so the bytes 7, 0 give 7.
            t.Begin(445);
            t.U8(7);
            t.U8(0);
            t.U8(0);
            t.U8(0);
            t.End();
            t.Begin(460);
            t.U32(5);
            t.End();
            t.TextChunk(443, "g");
        });
        // Nothing after the matrix: no section, group -1, no affixes.
        Record(b, "bare", 2.0f, [](BUILDER&) {});
        // A 445 after 443 comes too late and is not taken.
        Record(b, "late", 3.0f, [](BUILDER& t) {
            // The optional chunks are tried once each, going forward. After 443 the reader does
            // not go back to look for a group, so the 3 below is ignored and the group stays -1.
            t.TextChunk(443, "l");
            t.Begin(445);
            t.U32(3);
            t.End();
        });
    });
    // The 445 left unread in the last record does not hide the end marker behind the list, so the
    // read still succeeds.
    ASSERT_TRUE(ReadInstances(bytes, scene));
    ASSERT_EQ(scene.instanceRecords.Count(), 3);
    EXPECT_EQ(scene.instanceRecords[0].group, 7);
    EXPECT_STREQ(scene.instanceRecords[0].affixes.CStr(), "g");
    EXPECT_EQ(scene.instanceRecords[1].group, -1);
    EXPECT_TRUE(scene.instanceRecords[1].affixes.IsEmpty());
    EXPECT_TRUE(scene.instanceRecords[1].script.IsNull());
    EXPECT_EQ(scene.instanceRecords[2].group, -1);
    EXPECT_STREQ(scene.instanceRecords[2].affixes.CStr(), "l");
    EXPECT_EQ(scene.instanceRecords[2].matrix.m[3][0], 3.0f);
}

TEST(ObjSceneInstances, AnOverrideEntryReplacesTheRecordsPlacement)
{
    auto* overrides = new objSCENE_OVERRIDES;
    objOVERRIDE_INSTANCE* entry = new objOVERRIDE_INSTANCE;
    entry->name = "door";
    entry->params = InstSection("hp = 9\n");
    entry->affixes = "iron";
    entry->altName = "door_b";
    entry->templateName = "gate";
    entry->matrix.SetTranslation(0.0f, 5.0f, 0.0f);
    overrides->instances.Add(entry);
    overrides->instances.Sort();
    // The reader consults a global override set, so the set has to be in place before the read
    // starts.
    objSetSceneOverrides(overrides);

    objSCENE scene;
    const BYTES bytes = List(2, [](BUILDER& b) {
        Record(b, "door", 1.0f, [](BUILDER& t) { t.TextChunk(443, "wood"); });
        Record(b, "window", 2.0f, [](BUILDER& t) { t.TextChunk(443, "glass"); });
    });
    const bool ok = ReadInstances(bytes, scene);
    // Taken away before the first ASSERT: a failing ASSERT leaves the test at once, and the set
    // would then still apply to the tests that run later.
    objSetSceneOverrides(nullptr);
    ASSERT_TRUE(ok);
    ASSERT_EQ(scene.instanceRecords.Count(), 2);
    const objINSTANCE_RECORD& door = scene.instanceRecords[0];
    EXPECT_STREQ(door.affixes.CStr(), "iron");
    EXPECT_STREQ(door.instanceName.CStr(), "door_b");
    EXPECT_STREQ(door.thirdName.CStr(), "gate");
    EXPECT_EQ(door.script.GetIntDef("hp", 0), 9);
    EXPECT_EQ(door.matrix.m[3][1], 5.0f);
    // The entry's matrix replaces the stored one and is not combined with it: the file's x of 1 is
    // gone, not added to.
    EXPECT_EQ(door.matrix.m[3][0], 0.0f);
    // No entry has this key, so the window keeps what the file says.
    EXPECT_STREQ(scene.instanceRecords[1].affixes.CStr(), "glass");
    EXPECT_STREQ(scene.instanceRecords[1].thirdName.CStr(), "tpl");
}

TEST(ObjSceneInstances, DamagedListsFailAndKeepOnlyTheRecordsRead)
{
    auto tail = [](BUILDER& t) { t.TextChunk(443, "x"); };
    // The second record has a wrong magic.
    {
        objSCENE scene;
        EXPECT_FALSE(ReadInstances(List(3,
                                        [&](BUILDER& b) {
                                            Record(b, "ok", 1.0f, tail);
                                            Record(b, "bad", 2.0f, tail, 0x12345678);
                                            Record(b, "never", 3.0f, tail);
                                        }),
                                   scene));
        // The first record stays, the one with the wrong magic is not added, and the third is not
        // tried although it is intact.
        ASSERT_EQ(scene.instanceRecords.Count(), 1);
        EXPECT_STREQ(scene.instanceRecords[0].keyName.CStr(), "ok");
    }
    // No end marker after the list.
    {
        objSCENE scene;
        EXPECT_FALSE(ReadInstances(List(
                                       1, [&](BUILDER& b) { Record(b, "ok", 1.0f, tail); }, false),
                                   scene));
        // The marker is checked after the records, so the failure comes with the record already in
        // the table.
        EXPECT_EQ(scene.instanceRecords.Count(), 1);
    }
    // No chunk 440 at all; a count beyond the bytes.
    {
        objSCENE scene;
        BUILDER b;
        b.TextChunk(objCHUNK_SCENE_TEXT, "x");
        // A list that is absent counts as a failure here, unlike the light list, whose reader
        // accepts that case.
        EXPECT_FALSE(ReadInstances(b.Take(), scene));
        EXPECT_FALSE(ReadInstances(List(0x7FFFFFFF, [](BUILDER&) {}), scene));
        EXPECT_TRUE(scene.instanceRecords.IsEmpty());
    }
    // Names longer than 128 bytes are cut to 127; the fields after them
    // still read.
    {
        objSCENE scene;
        const std::string longName(300, 'k');
        ASSERT_TRUE(ReadInstances(List(1, [&](BUILDER& b) { Record(b, longName.c_str(), 4.0f, tail); }), scene));
        // 127 characters and the closing zero fill 128 bytes. The reader still has to consume all
        // 300 characters, or the next name would begin with leftover letters instead of "alt".
        EXPECT_EQ(scene.instanceRecords[0].keyName.Length(), 127);
        EXPECT_STREQ(scene.instanceRecords[0].instanceName.CStr(), "alt");
        EXPECT_EQ(scene.instanceRecords[0].matrix.m[3][0], 4.0f);
    }
}

TEST(ObjSceneInstances, ASavedSceneLoadsItsInstanceRecordsAndWhatFollows)
{
    objSCENE source;
    source.CreateInstance(nullptr, nullptr)->SetName("one");
    source.bytes.Push(3);   // written after the instances
    fioFILE_MEM out;
    out.OpenWrite(0, fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS);
    objSetLoadFile(&out, false);
    ASSERT_EQ(source.Save(), 1);
    objSetLoadFile(nullptr, false);
    out.Close();

    objSCENE copy;
    {
        LOAD_FILE file(BYTES(out.GetBuffer(), out.GetBuffer() + out.GetSize()));
        EXPECT_EQ(copy.Load(), 1);
    }
    ASSERT_EQ(copy.instanceRecords.Count(), 1);
    EXPECT_STREQ(copy.instanceRecords[0].keyName.CStr(), "one");
    // This byte arrives only if the walk went on at the right place behind the instance list.
    EXPECT_EQ(copy.bytes.Count(), 1);
}

}   // namespace
