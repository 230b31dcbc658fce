// Scene file loading: the chunk walk, static geometry and its callbacks, the
// template list, the header against the override set, and bad input.
#include <gtest/gtest.h>

#include <vector>

#include "engine/fio/fio_chunk_list.h"
#include "engine/geom/obj_scene_overrides.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_scene_sections.h"
#include "tests/obj/obj_load_files.h"

namespace {

using objtest::BUILDER;
using objtest::BYTES;
using objtest::LOAD_FILE;

int LoadScene(const BYTES& bytes, objSCENE& scene, size_t keep = SIZE_MAX, uint32_t flags = 0)
{
    // Only the first `keep` bytes are offered to the loader; the default of SIZE_MAX offers the
    // whole file. The file is gone when this returns, so the tests look at the scene and at
    // fioGetEarlyEnd afterwards.
    LOAD_FILE file(bytes, keep, flags);
    return scene.Load();
}

int32_t TemplateCount(objSCENE& scene)
{
    int32_t n = 0;
    // Null starts the walk and null ends it. Dummy templates are passed over, so a scene that
    // loaded no template counts 0.
    for (objTEMPLATE* t = scene.NextTemplate(nullptr); t; t = scene.NextTemplate(t))
        n += t->IsDummy() ? 0 : 1;
    return n;
}

void Header(BUILDER& b, uint32_t first)
{
    b.Begin(objCHUNK_SCENE_HEADER);
    // Only the first word varies. With 1 the header equals the stamp {1, 2, 3, 4} of the override
    // test below.
    for (uint32_t w : {first, 2u, 3u, 4u})
        b.U32(w);
    b.End();
}

void Text(BUILDER& b, const char* text)
{
    b.Begin(objCHUNK_SCENE_TEXT);
    // Str writes a 4-byte length and the characters without a closing zero, so "first" makes a
    // chunk of 6 + 4 + 5 = 15 bytes.
    b.Str(text);
    b.End();
}

TEST(ObjSceneLoad, EndMarkerFirstLoadsNothing)
{
    BUILDER b;
    b.EndMarker();
    Text(b, "after the end");
    objSCENE scene;
    // An end marker in front is a valid, empty scene: the load succeeds and the text behind the
    // marker is not taken.
    EXPECT_EQ(LoadScene(b.Take(), scene), 1);
    EXPECT_TRUE(scene.text.IsEmpty());
    EXPECT_EQ(scene.staticRoot, nullptr);
    EXPECT_EQ(TemplateCount(scene), 0);
}

TEST(ObjSceneLoad, UnknownChunksAnd1156AreSteppedOver)
{
    BUILDER b;
    Header(b, 1);
    for (int id : {9999, int(objCHUNK_1156), int(objCHUNK_INSTANCES)}) {
        b.Begin(uint16_t(id));
        // For the instance list this word is a count, 43981 records with none behind it. That list
        // fails on its own, and the walk still goes on with the text.
        b.U32(0xABCD);
        b.End();
    }
    Text(b, "kept");
    b.Begin(objCHUNK_SCENE_BYTES);
    b.U32(2);
    b.U8(5);
    b.U8(6);
    b.End();
    b.EndMarker();
    // The group list stands behind the scene's end marker. A file that runs out before it is
    // refused.
    objtest::SceneGroupList(b);
    objSCENE scene;
    EXPECT_EQ(LoadScene(b.Take(), scene), 1);
    EXPECT_EQ(scene.GetId().words[0], 1u);
    EXPECT_EQ(scene.GetId().words[3], 4u);
    EXPECT_STREQ(scene.text.CStr(), "kept");
    ASSERT_EQ(scene.bytes.Count(), 2);
    EXPECT_EQ(scene.bytes[1], 6);
}

// The callbacks are plain functions without a user argument, so they can only record into a
// global, which the test clears first.
std::vector<std::pair<m3dOBJECT*, int32_t>> gStaticCalls;
void RecordStatic(m3dOBJECT* root, int32_t mode) { gStaticCalls.emplace_back(root, mode); }

TEST(ObjSceneLoad, StaticGeometryFlaggedAndTemplatesNot)
{
    gStaticCalls.clear();
    objSetStaticGeometryBefore(RecordStatic);
    objSetStaticGeometryAfter(RecordStatic);
    objSCENE scene;
    EXPECT_EQ(LoadScene(objtest::SmallSceneFile(), scene), 1);
    // The hooks are global and would otherwise still be called by the loads of later tests.
    objSetStaticGeometryBefore(nullptr);
    objSetStaticGeometryAfter(nullptr);

    ASSERT_NE(scene.staticRoot, nullptr);
    dsVECTOR<m3dOBJECT*> nodes;
    m3dOBJECT::CollectTree(scene.staticRoot, nodes);
    ASSERT_EQ(nodes.Count(), 3);
    for (m3dOBJECT* o : nodes)
        EXPECT_TRUE(o->flags & m3dOBJ_NO_MATRIX) << o->GetName();
    EXPECT_STREQ(m3dOBJECT::FindByName(scene.staticRoot, "moss")->GetName(), "moss");

    ASSERT_EQ(gStaticCalls.size(), 2u);
    // The first call comes before the tree is read, so there is no root to pass yet; the second
    // gets the finished root.
    EXPECT_EQ(gStaticCalls[0], std::make_pair(static_cast<m3dOBJECT*>(nullptr), 0));
    EXPECT_EQ(gStaticCalls[1], std::make_pair(scene.staticRoot, 0));

    objTEMPLATE* crate = scene.FindTemplate("crate");
    ASSERT_NE(crate, nullptr);
    // Comparing the masked value demands both flags; testing the mask for non-zero would pass with
    // just one of them.
    EXPECT_EQ(crate->flags & (objTPL_FROM_SCENE | objTPL_IN_SCENE), objTPL_FROM_SCENE | objTPL_IN_SCENE);
    dsVECTOR<m3dOBJECT*> own;
    m3dOBJECT::CollectTree(crate->root, own);
    ASSERT_EQ(own.Count(), 2);
    // Nodes of a template must not carry the mark that the static nodes above have.
    for (m3dOBJECT* o : own)
        EXPECT_FALSE(o->flags & m3dOBJ_NO_MATRIX) << o->GetName();
}

std::vector<std::string> gListCalls;
void Before(objTEMPLATE* tpl, intptr_t user)
{
    // The template has no name yet when this hook runs, so the entry is "before 7" alone, while
    // the later hook can add "good".
    gListCalls.push_back("before " + std::to_string(user) + tpl->name.CStr());
}
void After(objTEMPLATE* tpl, intptr_t user)
{
    gListCalls.push_back("after " + std::to_string(user) + tpl->name.CStr());
}

TEST(ObjSceneLoad, TemplateListStopsAtAFailingTemplateAndTheWalkGoesOn)
{
    BUILDER b;
    b.Begin(objCHUNK_TEMPLATES);
    b.U32(3);
    objtest::TemplateHeader(b, "good");
    objtest::Tree(b);
    objtest::TemplateEnd(b);
    // The wrong magic makes this template fail after its first hook has run, so it gets a "before"
    // without an "after". The third template gets neither.
    objtest::TemplateHeader(b, "bad", "box", 0x12345678);
    objtest::Tree(b);
    objtest::TemplateEnd(b);
    objtest::TemplateHeader(b, "never");
    objtest::Tree(b);
    objtest::TemplateEnd(b);
    b.EndMarker();
    b.End();
    Text(b, "after the list");
    b.EndMarker();
    objtest::SceneGroupList(b);

    gListCalls.clear();
    objSetTemplateHooks(Before, After, 7);
    objSCENE scene;
    // A failed template list does not fail the load: the walk continues behind the list's chunk
    // and reads the text.
    EXPECT_EQ(LoadScene(b.Take(), scene), 1);
    objSetTemplateHooks(nullptr, nullptr, 0);
    EXPECT_EQ(gListCalls, (std::vector<std::string>{"before 7", "after 7good", "before 7"}));
    EXPECT_NE(scene.FindTemplate("good"), nullptr);
    EXPECT_EQ(scene.FindTemplate("bad"), nullptr);   // its slot was freed
    EXPECT_EQ(scene.FindTemplate("never"), nullptr);
    EXPECT_EQ(TemplateCount(scene), 1);
    EXPECT_STREQ(scene.text.CStr(), "after the list");
}

bool gSawOverrides = false;
bool RecordOverrides(fioFILE&, const fioCHUNK&, objTEMPLATE*, objSCENE*)
{
    // Runs in the middle of the load, behind the header, and so sees whether the set outlived the
    // comparison of its stamp. By the time Load returns the set is gone in either case.
    gSawOverrides = objGetSceneOverrides() != nullptr;
    return true;
}

TEST(ObjSceneLoad, OverrideSetDroppedOnAStampMismatchAndAfterEveryLoad)
{
    objSetChunkReader(objCHUNK_SCRIPT_LIST, true, RecordOverrides);
    // 1 matches the stamp in all four words; 9 differs in the first, and that one word is enough
    // to drop the set.
    for (uint32_t first : {1u, 9u}) {
        BUILDER b;
        Header(b, first);
        b.Begin(objCHUNK_SCRIPT_LIST);
        b.End();
        b.EndMarker();
        // Built anew in each round, because every load drops the set it was given.
        objSCENE_OVERRIDES* overrides = new objSCENE_OVERRIDES;
        const uint32_t stamp[4] = {1, 2, 3, 4};
        std::memcpy(overrides->stamp, stamp, sizeof stamp);
        objSetSceneOverrides(overrides);
        // Cleared so that a true from the first round cannot stand in for the second.
        gSawOverrides = false;
        objSCENE scene;
        EXPECT_EQ(LoadScene(b.Take(), scene), 1);
        EXPECT_EQ(gSawOverrides, first == 1) << first;
        EXPECT_EQ(objGetSceneOverrides(), nullptr);
    }
    objSetChunkReader(objCHUNK_SCRIPT_LIST, true, nullptr);
}

// A scene ends at an end marker or at the end of the file after its group
// list: cut anywhere before that, inside a chunk or between two, it is
// refused with the offset where it ended, keeping what came before.
TEST(ObjSceneLoad, AFileCutShortIsRefusedWithWhereItEnded)
{
    const BYTES full = objtest::SmallSceneFile();
    // small.scn: 960 at 0, 490 at 22, 240 at 356 with an end marker at 775,
    // 1060 at 781 with one at 796, 541 at 802.
    ASSERT_EQ(full.size(), 812u);
    struct CUT {
        const char* what;
        size_t keep;
        const char* due;
        int32_t templates;
    };
    // The text names the chunk that was cut, or the group list if the end falls between two
    // chunks. At 22 the header is complete and nothing follows; at 200 the template list, bytes 22
    // to 356, is cut and its template does not count; at 500 that list is complete, so one
    // template remains. 799 leaves three of the six bytes of the marker at 796.
    const CUT cuts[] = {
        {"empty", 0, "no group list, chunk 541", 0},
        {"a header cut short", 3, "a chunk header cut short at byte 0", 0},
        {"the scene header only", 22, "no group list, chunk 541", 0},
        {"inside the template list", 200, "chunk 490 at byte 22 runs to byte 356", 0},
        {"inside the static tree", 500, "chunk 240 at byte 356 runs to byte 775", 1},
        {"inside the end marker after the text", 799, "a chunk header cut short at byte 796", 1},
        {"before the group list", 802, "no group list, chunk 541", 1},
        {"inside the group list", 808, "chunk 541 at byte 802 runs to byte 812", 1},
    };
    for (const CUT& cut : cuts) {
        objSCENE scene;
        EXPECT_EQ(LoadScene(full, scene, cut.keep), 0) << cut.what;
        const fioEARLY_END* early = fioGetEarlyEnd();
        ASSERT_NE(early, nullptr) << cut.what;
        // The offset is where the bytes ran out, not where the cut chunk began.
        EXPECT_EQ(early->offset, int32_t(cut.keep)) << cut.what;
        EXPECT_STREQ(early->due, cut.due) << cut.what;
        EXPECT_EQ(TemplateCount(scene), cut.templates) << cut.what;
        // The header takes 22 bytes, six of chunk head and four words. With fewer the id stays 0.
        EXPECT_EQ(scene.GetId().words[0], cut.keep >= 22 ? 1u : 0u) << cut.what;
    }
    // Every other cut point as well; the whole file loads and leaves no
    // early end behind.
    for (size_t keep = 0; keep < full.size(); ++keep) {
        objSCENE scene;
        EXPECT_EQ(LoadScene(full, scene, keep), 0) << keep;
        ASSERT_NE(fioGetEarlyEnd(), nullptr) << keep;
        EXPECT_EQ(fioGetEarlyEnd()->offset, int32_t(keep));
    }
    objSCENE whole;
    EXPECT_EQ(LoadScene(full, whole), 1);
    // The cuts above each left an early end; a load that succeeds clears it.
    EXPECT_EQ(fioGetEarlyEnd(), nullptr);
    EXPECT_EQ(TemplateCount(whole), 1);
    EXPECT_STREQ(whole.text.CStr(), "small");

    // Without chunk sizes, where only a reader out of bytes tells a cut:
    // inside the group list, before it, before the text's end marker;
    // whole.
    const BYTES sizeless = objtest::SmallSceneFile(fioFLAG_SIZELESS_CHUNKS);
    // Without the 4-byte end offset a chunk head is only its 2-byte id. The group list then takes
    // 6 bytes and the end marker 2, so 1 and 4 cut into the list, 6 removes it and 8 removes the
    // marker too.
    for (size_t back : {size_t(1), size_t(4), size_t(6), size_t(8)}) {
        objSCENE scene;
        EXPECT_EQ(LoadScene(sizeless, scene, sizeless.size() - back, fioFLAG_SIZELESS_CHUNKS), 0) << back;
        ASSERT_NE(fioGetEarlyEnd(), nullptr) << back;
        EXPECT_EQ(fioGetEarlyEnd()->offset, int32_t(sizeless.size() - back));
    }
    objSCENE wholeSizeless;
    EXPECT_EQ(LoadScene(sizeless, wholeSizeless, SIZE_MAX, fioFLAG_SIZELESS_CHUNKS), 1);
    EXPECT_EQ(TemplateCount(wholeSizeless), 1);
    EXPECT_STREQ(wholeSizeless.text.CStr(), "small");
}

// An end offset past the file is an early end too; a count that runs past
// a whole chunk is that chunk's damage, passed over.
TEST(ObjSceneLoad, AnEndPastTheFileIsAnEarlyEndABadCountIsNot)
{
    BUILDER b;
    Text(b, "first");
    b.Begin(objCHUNK_SCENE_BYTES);
    b.U32(1);
    b.U8(1);
    b.End();
    b.EndMarker();
    objtest::SceneGroupList(b);
    BYTES bad = b.Take();
    // The second chunk's end offset (after its id) past the file.
    const size_t second = 6 + 4 + 5;
    const int32_t past = int32_t(bad.size()) + 100;
    // The first chunk is 15 bytes long, so the second one's id is at 15 and its end offset at 17.
    // memcpy is used because an int cannot be written directly at such an unaligned place.
    std::memcpy(&bad[second + 2], &past, 4);
    objSCENE scene;
    EXPECT_EQ(LoadScene(bad, scene), 0);
    ASSERT_NE(fioGetEarlyEnd(), nullptr);
    // The end reported is the real size of the file, not the offset the chunk claims.
    EXPECT_EQ(fioGetEarlyEnd()->offset, int32_t(bad.size()));
    EXPECT_STREQ(scene.text.CStr(), "first");
    EXPECT_TRUE(scene.bytes.IsEmpty());

    // A byte count beyond the bytes present.
    BUILDER c;
    c.Begin(objCHUNK_SCENE_BYTES);
    // The chunk itself is whole and only its count is wrong, so its end is known and the walk can
    // pass over it. None of its bytes are kept and the load still returns 1.
    c.U32(1000000);
    c.End();
    Text(c, "still read");
    c.EndMarker();
    objtest::SceneGroupList(c);
    objSCENE counted;
    EXPECT_EQ(LoadScene(c.Take(), counted), 1);
    EXPECT_TRUE(counted.bytes.IsEmpty());
    EXPECT_STREQ(counted.text.CStr(), "still read");
}

}   // namespace
