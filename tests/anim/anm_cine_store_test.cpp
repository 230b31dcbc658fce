// The cinematic animation store: streaming groups and their preloading,
// "file|sequence" references, files loaded once, and a file that did not
// load tried again.
#include "engine/anim/anm_cine_store.h"

#include <gtest/gtest.h>

#include "engine/anim/anm_animation.h"
#include "engine/anim/anm_data_loader.h"
#include "tests/anim/anm_project_fixture.h"

using namespace anim_test;

namespace {

const std::vector<TREE_NODE> kActor = {{"root", -1, 0}, {"door", 0, 1}, {"prop", 0, 2, false}};

class AnmCineStore : public AnimDataTest {
protected:
    animCINE_STORE m_store;
};

}   // namespace

TEST_F(AnmCineStore, GroupsAreReadAndPreloadedOneAtATime)
{
    m_store.ReadGroups(ParseText(R"(
        intro { tpl = ["cam_a", "door_a"] }
        empty { }
        bare { other = 1 }
        outro { tpl = ["cam_c"] }
    )"));
    ASSERT_EQ(m_store.GetGroupCount(), 4);   // bare, empty, intro, outro
    EXPECT_STREQ(m_store.GetGroup(0)->name.CStr(), "bare");
    const animCINE_GROUP* intro = m_store.FindGroup("intro");
    ASSERT_NE(intro, nullptr);
    ASSERT_EQ(intro->files.Count(), 2);
    EXPECT_STREQ(intro->files[1].CStr(), "door_a");

    // A group without "tpl" has no files; preloading it only sets its flag.
    const animCINE_GROUP* bare = m_store.FindGroup("bare");
    EXPECT_EQ(bare->files.Count(), 0);
    m_store.PreloadGroup("bare");
    EXPECT_TRUE(bare->preloaded);
    EXPECT_EQ(m_store.GetLoadedCount(), 0);
    EXPECT_EQ(animGetDataLoader().GetCount(), 0);

    // While one is preloaded another waits for ForgetLoaded or Reset.
    m_store.PreloadGroup("intro");
    EXPECT_FALSE(m_store.FindGroup("intro")->preloaded);
    m_store.PreloadGroup("nowhere");
    m_store.ForgetLoaded();
    EXPECT_FALSE(bare->preloaded);
    m_store.PreloadGroup("intro");
    EXPECT_TRUE(m_store.FindGroup("intro")->preloaded);
    m_store.Reset();
    EXPECT_EQ(m_store.GetGroupCount(), 0);
    m_store.ReadGroups(ParseText("outro { tpl = [\"x\"] }"));
    m_store.PreloadGroup("outro");
    EXPECT_TRUE(m_store.FindGroup("outro")->preloaded);
}

TEST_F(AnmCineStore, ReferencesNameAFileAndASequence)
{
    AddFile("cut_01", kActor, {{"open", 0, 10}, {"close", 10, 20}});
    AddFile("cut_02", kActor, {{"wave", 0, 5}});
    struct CASE {
        const char* text;
        int32_t index;
        int16_t file;
    } cases[] = {
        {"cut_01|close", 1, 0},  {"CUT_01|open", 0, 0},   {"cut_02|wave", 0, 1},
        {"cut_01|wave", -1, -1}, {"close", -1, -1},       {"cut_01|", -1, -1},
        {"|close", -1, -1},      {"nofile|open", -1, -1}, {"", -1, -1},
    };
    for (const CASE& c : cases) {
        const objBODY_KEY found = m_store.FindSequence(c.text);
        EXPECT_EQ(found.index, c.index) << c.text;
        EXPECT_EQ(found.sub, c.file) << c.text;
    }
    // Two references to one file share its index: two files were loaded.
    EXPECT_EQ(m_store.GetLoadedCount(), 2);
    const m3dANIM_RANGE* close = m_store.GetSequence(m_store.FindSequence("cut_01|close"));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->startFrame, 10.0f);
    EXPECT_EQ(m_store.GetSequence(objBODY_KEY{-1, 0}), nullptr);
    EXPECT_EQ(m_store.GetSequence(objBODY_KEY{0, 2}), nullptr);
    EXPECT_EQ(m_store.GetSequence(objBODY_KEY{5, 0}), nullptr);
    // The files were remapped without the head rule: the root keeps its track.
    EXPECT_TRUE(m_store.GetLoaded(0)->IsRemapped());
    EXPECT_TRUE(m_store.GetLoaded(0)->FindTrack(0)->flags & objTRACK_POS);

    // An actor takes the store's dictionary with the export rule.
    TREE_INSTANCE actor({{"root", -1, 7}, {"prop", 0, 8, false}, {"door", 0, 9}});
    m_store.ApplyDictionary(&actor.instance);
    EXPECT_EQ(ReachedX(*m_store.GetLoaded(0), actor.Id("door")), TrackX(1));
    EXPECT_EQ(actor.Id("prop"), -1);

    // Forgetting leaves the data with its loader and starts a new list.
    m_store.ForgetLoaded();
    EXPECT_EQ(m_store.GetLoadedCount(), 0);
    EXPECT_EQ(m_store.FindSequence("cut_02|wave").sub, 0);
    EXPECT_EQ(animGetDataLoader().GetCount(), 2);
}

TEST_F(AnmCineStore, AFileThatDidNotLoadIsTriedAgain)
{
    EXPECT_EQ(m_store.FindSequence("late|open").index, -1);
    EXPECT_EQ(m_store.GetLoadedCount(), 0);
    AddFile("late", kActor, {{"open", 0, 10}});
    const objBODY_KEY found = m_store.FindSequence("late|open");
    EXPECT_EQ(found.index, 0);
    EXPECT_EQ(found.sub, 0);
}
