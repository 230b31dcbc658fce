/*
 * Saves templates and scenes into memory, loads the bytes into fresh objects and checks which
 * fields come back. FillTemplate supplies the content, SavedBytes runs a Save and collects its
 * bytes, and LoadTemplate or a LOAD_FILE in scope feeds them to the loader. Other tests read a
 * lone scene header, save to a file that refuses writes, and load the override set from disk. The
 * load file, the texture manager, the chunk readers and writers and the override set are global,
 * so tests that set them directly put them back to null before they end.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/fio/fio_file_mem.h"
#include "engine/geom/obj_scene_overrides.h"
#include "engine/m3d/m3d_spline.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_load.h"
#include "engine/obj/obj_matrix_table.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/obj/obj_track.h"
#include "engine/ps/ps_text_reader.h"
#include "engine/video/txm_manager.h"
#include "obj_load_files.h"

namespace {

using objtest::BYTES;
using objtest::LOAD_FILE;
using objtest::SavedBytes;
using objtest::TopLevelIds;

// A template of the crate tree with something in every field the file keeps.
void FillTemplate(objTEMPLATE& tpl)
{
    tpl.name = "crate";
    tpl.typeName = "box";
    tpl.flags = objTPL_OPTION_A | objTPL_ANIM_READY;
    // The template takes the tree over, so tests never delete it, unlike the tree given to a
    // scene's staticRoot.
    tpl.AdoptRoot(objtest::CrateTree());
    tpl.bounds = m3dBOX{m3dV{-1.0f, 0.0f, -2.0f}, m3dV{1.0f, 3.0f, 2.0f}};
    tpl.SetAffixes(dsSTRING("lod armour"));
    // The table gets two matrices and only the second is filled, so the loaded copy is checked at
    // index 1.
    objMATRIX_TABLE* table = tpl.ReplaceMatrixTable(2, 0);
    table->GetMatrix(1)->SetTranslation(4.0f, 5.0f, 6.0f);
    tpl.extraName = new dsSTRING("spare");
    tpl.auxText = new dsSTRING("x");
    tpl.extraBytes = new dsVECTOR<uint8_t>;
    tpl.extraBytes->Push(7);
    tpl.extraBytes->Push(9);
}

// The counting chunk reader below is a lambda without captures, so it cannot reach a local of its
// test and counts through this static member. Tests that use it set it to zero first.
struct ID_WRITTEN {
    static inline int calls = 0;
};

}   // namespace

TEST(ObjTemplateSave, ATemplateLoadsBackWithEveryFieldItsFileKeeps)
{
    txmMANAGER manager;
    manager.GetTexture("crate_side", 0);
    txmSetManager(&manager);
    // Both ways of saving must keep the same fields. The load gets the same flag as the save, and
    // each round starts with new objects.
    for (bool withTextures : {false, true}) {
        SCOPED_TRACE(withTextures);
        objTEMPLATE source;
        FillTemplate(source);
        int result = 0;
        const BYTES bytes = SavedBytes([&] { return source.Save(withTextures); }, &result);
        EXPECT_EQ(result, 1);

        objTEMPLATE copy;
        ASSERT_EQ(objtest::LoadTemplate(bytes, copy, nullptr, withTextures), 1);
        EXPECT_STREQ(copy.name.CStr(), "crate");
        EXPECT_STREQ(copy.typeName.CStr(), "box");
        // Masked to the two flags set by FillTemplate, so any other bit the copy carries does not
        // matter here.
        EXPECT_EQ(copy.flags & (objTPL_OPTION_A | objTPL_ANIM_READY), objTPL_OPTION_A | objTPL_ANIM_READY);
        EXPECT_EQ(copy.bounds.min.z, -2.0f);
        EXPECT_EQ(copy.bounds.max.y, 3.0f);
        // Compared with what SetAffixes left in the source rather than with the literal, so the
        // test does not depend on the form in which the text is stored.
        EXPECT_STREQ(copy.affixes.CStr(), source.affixes.CStr());
        ASSERT_NE(copy.root, nullptr);
        ASSERT_NE(m3dOBJECT::FindByName(copy.root, "lid"), nullptr);
        // Row 3 of a matrix holds the translation: [3][1] is the lid's height, and [3][2] of the
        // table's second matrix below is the 6 from SetTranslation(4, 5, 6).
        EXPECT_EQ(m3dOBJECT::FindByName(copy.root, "lid")->GetLocal().m[3][1], 1.0f);
        ASSERT_NE(copy.matrixTable, nullptr);
        EXPECT_EQ(copy.matrixTable->GetMatrixCount(), 2);
        EXPECT_EQ(copy.matrixTable->GetMatrix(1)->m[3][2], 6.0f);
        // Kept now: the extra name (once never written) and the text of
        // chunk 786 (once never read).
        ASSERT_NE(copy.extraName, nullptr);
        EXPECT_STREQ(copy.extraName->CStr(), "spare");
        ASSERT_NE(copy.auxText, nullptr);
        EXPECT_STREQ(copy.auxText->CStr(), "x");
        ASSERT_NE(copy.extraBytes, nullptr);
        EXPECT_EQ(copy.extraBytes->Count(), 2);
    }
    // The manager is a local of this test, so the global pointer has to be cleared before it goes.
    txmSetManager(nullptr);
}

TEST(ObjTemplateSave, EmptyAffixesStayEmptyWhateverTheScriptSays)
{
    objTEMPLATE source;
    FillTemplate(source);
    // Replaces the affixes FillTemplate gave, so the saved field is empty while the script still
    // names some.
    source.SetAffixes(dsSTRING());
    source.script.Create();
    const char text[] = "affixes = \"lod\"\n";
    psPARSER parser;
    // sizeof counts the closing zero of the array, and the - 1 keeps it out of the parsed text.
    ASSERT_TRUE(parser.Parse(text, text + sizeof text - 1, source.script));
    const BYTES bytes = SavedBytes([&] { return source.Save(false); });
    objTEMPLATE copy;
    ASSERT_EQ(objtest::LoadTemplate(bytes, copy), 1);
    // The script's own affixes key must not fill the empty field on load. The script itself comes
    // back whole, as the last check shows.
    EXPECT_STREQ(copy.affixes.CStr(), "");
    ASSERT_FALSE(copy.script.IsNull());
    EXPECT_STREQ(copy.script.GetStringDef("affixes", dsSTRING()).CStr(), "lod");
}

TEST(ObjTemplateSave, AnimationTracksComeBackWithEveryChannel)
{
    // Nothing uses this object by name. It lives to the end of the test, so what it sets up covers
    // both the save and the load.
    const objtest::TRACK_CHUNKS trackChunks;
    objTEMPLATE source;
    FillTemplate(source);
    source.anim = new objTEMPLATE_ANIM;
    source.anim->tracks.Resize(2);
    objTRACK& moving = source.anim->tracks[1];
    // Only the position flag is set, although rotation, scale and visibility get values too. The
    // save does not go by this flag alone: the track comes back with 0x2F and all four channels.
    moving.flags = objTRACK_POS;
    moving.posSpline = m3dSplCreate(2, 3);
    for (int k = 0; k < 3; ++k)
        moving.posSpline->SetKey(k, float(k), m3dV{float(k), 0.0f, 1.0f});
    // The third number is the quaternion's y, which is why the copy is checked for rot.y equal to
    // 1.
    moving.rot = m3dQUAT{0.0f, 0.0f, 1.0f, 0.0f};
    moving.scale = m3dV{2.0f, 2.0f, 2.0f};
    moving.visibility = 0.5f;
    const BYTES bytes = SavedBytes([&] { return source.Save(false); });

    objTEMPLATE copy;
    ASSERT_EQ(objtest::LoadTemplate(bytes, copy), 1);
    ASSERT_NE(copy.anim, nullptr);
    ASSERT_EQ(copy.anim->tracks.Count(), 2);
    const objTRACK& back = copy.anim->tracks[1];
    EXPECT_EQ(back.flags, 0x2F);
    ASSERT_NE(back.posSpline, nullptr);
    EXPECT_EQ(back.posSpline->GetKeyCount(), 3);
    EXPECT_EQ(back.rot.y, 1.0f);
    EXPECT_EQ(back.scale.x, 2.0f);
    EXPECT_EQ(back.visibility, 0.5f);
    // Track 0 was left as Resize made it and comes back with the same full set of flags.
    EXPECT_EQ(copy.anim->tracks[0].flags, 0x2F);
}

TEST(ObjTemplateSave, TransformKeysWriteOnlyTheChannelsTheirFlagsName)
{
    objTRANSFORM_KEY key;
    key.flags = objTRACK_ROT;
    key.rot = m3dQUAT{0.5f, 0.5f, 0.5f, 0.5f};
    key.pos = m3dV{9.0f, 9.0f, 9.0f};
    fioFILE_MEM file;
    file.OpenWrite(0, fioFLAG_WRITE);
    key.Write(file);
    // One byte of flags and four floats of rotation, 1 + 16 = 17. The position is set in the key
    // but not named in its flags, so its three floats are not written.
    ASSERT_EQ(file.GetSize(), 17);

    // Writing left the position at the end, so the key can only be read back after a move to the
    // start.
    file.Seek(0, 1);
    objTRANSFORM_KEY back;
    back.pos = m3dV{1.0f, 2.0f, 3.0f};
    ASSERT_TRUE(back.Read(file));
    EXPECT_EQ(back.flags, objTRACK_ROT);
    EXPECT_EQ(back.rot.x, 0.5f);
    EXPECT_EQ(back.pos.y, 2.0f);     // not in the file: unchanged
    EXPECT_FALSE(back.Read(file));   // nothing left
}

TEST(ObjSceneSave, ASceneEndsWithItsGroupsAndLoadsBack)
{
    objSCENE source;
    source.Prepare(objSCENE_ID{{10, 11, 12, 13}});
    source.textTriples.PushDefault() = objTEXT_TRIPLE{dsSTRING("door"), dsSTRING("open"), 3};
    source.staticRoot = objtest::CrateTree();
    objTEMPLATE* tpl = source.AllocTemplate();
    FillTemplate(*tpl);
    tpl->flags |= objTPL_FROM_SCENE;   // only export-flagged templates are written
    int result = 0;
    const BYTES bytes = SavedBytes([&] { return source.Save(); }, &result);
    EXPECT_EQ(result, 1);
    const std::vector<int> ids = TopLevelIds(bytes);
    // Stops the test on an empty list, since front() and back() below need at least one element.
    ASSERT_FALSE(ids.empty());
    // The order matters as well as the content: the header comes first and the groups last. Chunks
    // for fields this scene leaves empty are not written at all.
    EXPECT_EQ(ids.front(), objCHUNK_SCENE_HEADER);
    EXPECT_EQ(ids.back(), objCHUNK_GROUPS);
    for (int absent : {objCHUNK_SCENE_BYTES, objCHUNK_SCENE_SCRIPT, objCHUNK_CAMERA})
        EXPECT_EQ(std::count(ids.begin(), ids.end(), absent), 0) << absent;

    objSCENE copy;
    {
        LOAD_FILE file(bytes);
        EXPECT_EQ(copy.Load(), 1);
    }
    EXPECT_EQ(copy.GetId().words[3], 13u);
    ASSERT_NE(copy.FindTemplate("crate"), nullptr);
    EXPECT_STREQ(copy.FindTemplate("crate")->extraName->CStr(), "spare");
    ASSERT_NE(copy.staticRoot, nullptr);
    EXPECT_NE(m3dOBJECT::FindByName(copy.staticRoot, "lid"), nullptr);
    // The text pairs were once written and never read back.
    ASSERT_EQ(copy.textTriples.Count(), 1);
    EXPECT_STREQ(copy.textTriples[0].second.CStr(), "open");
    EXPECT_EQ(copy.textTriples[0].value, 3);
    // The scene did not take this tree over, so the test that made it frees it. The template's
    // tree was adopted and needs nothing here.
    m3dOBJECT::DeleteTree(source.staticRoot);
}

TEST(ObjSceneSave, ChunksAfterTheByteVectorStillLoad)
{
    // The byte vector is followed by an end marker; the paths written after
    // it must still reach their reader.
    ID_WRITTEN::calls = 0;
    objSetChunkWriter(objCHUNK_CAMERA, true, [](fioFILE& file, objTEMPLATE*, objSCENE*) {
        fioCHUNK c;
        file.BeginChunk(objCHUNK_CAMERA, &c);
        file.WriteCString("route");
        file.EndChunk(&c);
    });
    // The reader takes nothing from the chunk and reports success; it only counts that the loader
    // got as far as the camera chunk.
    objSetChunkReader(objCHUNK_CAMERA, true, [](fioFILE&, const fioCHUNK&, objTEMPLATE*, objSCENE*) {
        ++ID_WRITTEN::calls;
        return true;
    });
    objSCENE source;
    // Without these bytes the vector would be empty and its chunk, with the end marker after it,
    // would not be in the file.
    source.bytes.Push(1);
    source.bytes.Push(2);
    const BYTES bytes = SavedBytes([&] { return source.Save(); });
    objSCENE copy;
    {
        LOAD_FILE file(bytes);
        copy.Load();
    }
    EXPECT_EQ(copy.bytes.Count(), 2);
    EXPECT_EQ(ID_WRITTEN::calls, 1);
    objSetChunkWriter(objCHUNK_CAMERA, true, nullptr);
    objSetChunkReader(objCHUNK_CAMERA, true, nullptr);
}

TEST(ObjSceneSave, WritersOnAFileThatRefusesWritesAnswerZero)
{
    uint8_t buffer[16] = {};
    fioFILE_MEM file;
    file.OpenBuffer(buffer, sizeof buffer, fioFLAG_READ);
    // Save has no file argument and writes to the global load file, so a read-only buffer set here
    // makes each write fail.
    objSetLoadFile(&file, false);
    objSCENE scene;
    EXPECT_EQ(scene.Save(), 0);
    objTEMPLATE tpl;
    FillTemplate(tpl);
    EXPECT_EQ(tpl.Save(true), 0);
    // The file is a local, so the global pointer is cleared first; this also sets up the check for
    // saving with no file.
    objSetLoadFile(nullptr, false);
    EXPECT_EQ(objSCENE().Save(), 0);   // no file at all
}

TEST(ObjSceneRead, PartialReadsFindTheirChunksAnywhere)
{
    objtest::BUILDER b;
    b.Begin(objCHUNK_NODE);   // any chunk first: stepped over
    b.U32(77);
    b.End();
    b.Begin(objCHUNK_SCENE_HEADER);
    for (uint32_t w : {5u, 6u, 7u, 8u})
        b.U32(w);
    b.End();
    const BYTES bytes = b.Take();
    // Starts with ones so that both outcomes can be told apart from an untouched array: words from
    // the file, or zeros.
    uint32_t header[4] = {1, 1, 1, 1};
    {
        LOAD_FILE file(bytes);
        EXPECT_EQ(objReadSceneHeader(header), 1);
    }
    EXPECT_EQ(header[0], 5u);
    EXPECT_EQ(header[3], 8u);
    {
        LOAD_FILE file(BYTES{});
        // An empty file still answers 1, so the result does not tell whether a header was found;
        // only the cleared words do.
        EXPECT_EQ(objReadSceneHeader(header), 1);
    }
    EXPECT_EQ(header[0], 0u);   // cleared, nothing found
}

TEST(ObjSceneRead, OverrideSetComesFromTheFileNamedAfterTheScene)
{
    // The process id keeps test runs that share the temporary directory from using the same file.
    const std::string base = ::testing::TempDir() + "obj_save_override_scene_" + std::to_string(getpid());
    const std::string path = base + "_u";
    // A file left by an earlier run under the same name would make the first load below succeed.
    std::remove(path.c_str());
    EXPECT_FALSE(objLoadSceneOverrides(base.c_str()));
    EXPECT_EQ(objGetSceneOverrides(), nullptr);

    objSCENE_OVERRIDES written;
    const uint32_t stamp[4] = {21, 22, 23, 24};
    std::memcpy(written.stamp, stamp, sizeof stamp);
    // The saver takes the full path, while the loader takes the scene's base name and adds the
    // "_u" itself.
    ASSERT_TRUE(objSaveSceneOverrides(written, path.c_str()));
    ASSERT_TRUE(objLoadSceneOverrides(base.c_str()));
    ASSERT_NE(objGetSceneOverrides(), nullptr);
    EXPECT_EQ(objGetSceneOverrides()->stamp[3], 24u);

    // A scene whose stamp differs drops it; none is left after a load.
    objSCENE scene;
    const BYTES bytes = SavedBytes([&] { return scene.Save(); });
    {
        LOAD_FILE file(bytes);
        objSCENE copy;
        copy.Load();
    }
    EXPECT_EQ(objGetSceneOverrides(), nullptr);
    // Dropping the set did not touch the file, so it loads again, and this time it is removed by
    // setting null.
    ASSERT_TRUE(objLoadSceneOverrides(base.c_str()));
    objSetSceneOverrides(nullptr);
    EXPECT_EQ(objGetSceneOverrides(), nullptr);
    std::remove(path.c_str());
}
