// Skeleton dictionaries: objects and animation files meeting through
// dictionary indices, the head and export rules, remapping once, and the
// animation data loader reading a template file.
#include "engine/anim/anm_skel_dict.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "engine/anim/anm_animation.h"
#include "engine/anim/anm_data_loader.h"
#include "tests/anim/anm_project_fixture.h"

using namespace anim_test;

namespace {

class AnmSkelDict : public AnimDataTest {
protected:
    animSKEL_DICT_STORE m_store;
};

// A file whose nodes are "root" 0, "a" 1, "b" 2, "c" 3, each its own track.
std::vector<TREE_NODE> FileNodes() { return {{"root", -1, 0}, {"a", 0, 1}, {"b", 0, 2}, {"c", 1, 3}}; }

}   // namespace

// Two skeletons with the same bones in other orders (and other node ids)
// reach the file's own tracks for each bone.
TEST_F(AnmSkelDict, SkeletonsInOtherOrdersDriveOneAnimationAlike)
{
    animANIMATION* data = AddFile("walk", FileNodes(), {{"walk", 0, 10}});
    TREE_INSTANCE first({{"root", -1, 5}, {"c", 0, 6}, {"b", 0, 7}, {"a", 0, 8}});
    TREE_INSTANCE second({{"root", -1, 0}, {"b", 0, 3}, {"a", 1, 1}, {"c", 1, 2}});
    animApplyDictionary("human", &first.instance, m_store, true);
    animRemapAnimation(true, data, m_store, "human");
    animApplyDictionary("human", &second.instance, m_store, true);
    for (TREE_INSTANCE* skeleton : {&first, &second}) {
        EXPECT_TRUE(skeleton->instance.GetFlags() & objINST_DICT_APPLIED);
        EXPECT_EQ(ReachedX(*data, skeleton->Id("a")), TrackX(1));
        EXPECT_EQ(ReachedX(*data, skeleton->Id("b")), TrackX(2));
        EXPECT_EQ(ReachedX(*data, skeleton->Id("c")), TrackX(3));
    }
    // The file's root track became its root motion (head rule): the bone
    // keeps no position of its own.
    EXPECT_EQ(data->GetClip().rootMotion.pos.x, TrackX(0));
    EXPECT_FALSE(data->FindTrack(first.Id("root"))->flags & objTRACK_POS);
    EXPECT_EQ(data->GetTemplate()->GetRootPart(), 0);
}

TEST_F(AnmSkelDict, ABoneMetFirstInAnAnimationKeepsItsIndexForLaterObjects)
{
    animBONE_NAMES& bones = m_store.GetDictionary("human");
    animDictIndexOf(bones, "root");
    animANIMATION* data = AddFile("wave", FileNodes(), {{"wave", 0, 10}});
    animRemapAnimation(true, data, m_store, "human");
    ASSERT_EQ(bones.Count(), 4);
    EXPECT_STREQ(bones[0].CStr(), "root");
    const int32_t c = animDictIndexOf(bones, "c");
    EXPECT_EQ(c, 2);   // pre-order: root, a, c, b
    TREE_INSTANCE later({{"c", -1, 0}});
    animApplyDictionary("human", &later.instance, m_store, true);
    EXPECT_EQ(later.Id("c"), c);
    EXPECT_EQ(ReachedX(*data, later.Id("c")), TrackX(3));
    // Another dictionary name is a dictionary of its own; the empty name too.
    EXPECT_TRUE(m_store.GetDictionary("other").IsEmpty());
    EXPECT_TRUE(m_store.GetDictionary(nullptr).IsEmpty());
    EXPECT_EQ(m_store.GetDictionaryCount(), 3);
    EXPECT_STREQ(m_store.GetDictionaryName(0), "");
    EXPECT_EQ(&m_store.GetDictionary("human"), &bones);
}

// Beneath "HEAD" a node without "b_" keeps its index and a "b_" node is
// renumbered; "head" starts no rule. Unanimated nodes stay unanimated.
TEST_F(AnmSkelDict, TheHeadRuleRenumbersOnlyBoneNodesBeneathHead)
{
    TREE_INSTANCE object({{"root", -1, 20},
                          {"HEAD", 0, 21},
                          {"jaw", 1, 22},
                          {"b_eye", 1, 23},
                          {"mouth", 2, 24},
                          {"head", 0, 25},
                          {"chin", 5, 26},
                          {"prop", 0, -1}});
    animApplyDictionary("face", &object.instance, m_store, true);
    const animBONE_NAMES& bones = m_store.GetDictionary("face");
    const auto index = [&](const char* name) { return int16_t(animDictIndexOf(m_store.GetDictionary("face"), name)); };
    ASSERT_EQ(bones.Count(), 5);   // root, HEAD, b_eye, head, chin
    EXPECT_EQ(object.Id("root"), index("root"));
    EXPECT_EQ(object.Id("HEAD"), index("HEAD"));
    EXPECT_EQ(object.Id("jaw"), 22);
    EXPECT_EQ(object.Id("mouth"), 24);
    EXPECT_EQ(object.Id("b_eye"), index("b_eye"));
    EXPECT_EQ(object.Id("chin"), index("chin"));
    EXPECT_EQ(object.Id("prop"), -1);
    // Applied once: a second call changes nothing.
    object.Find("root")->nodeId = 99;
    animApplyDictionary("face", &object.instance, m_store, true);
    EXPECT_EQ(object.Id("root"), 99);
}

// In a file under the head rule only forced nodes take part, and beneath
// "HEAD" only forced "b_" nodes.
TEST_F(AnmSkelDict, TheHeadRuleCollectsForcedNodesOfAFile)
{
    animANIMATION* data = AddFile("talk",
                                  {{"ROOT", -1, 0},
                                   {"spine", 0, 1, false},
                                   {"HEAD", 0, 2},
                                   {"jaw", 2, 3},
                                   {"b_lip", 2, 4},
                                   {"b_lid", 2, 5, false}},
                                  {{"talk", 0, 5}});
    animRemapAnimation(true, data, m_store, "face");
    const animBONE_NAMES& bones = m_store.GetDictionary("face");
    ASSERT_EQ(bones.Count(), 3);
    EXPECT_STREQ(bones[0].CStr(), "ROOT");
    EXPECT_STREQ(bones[1].CStr(), "HEAD");
    EXPECT_STREQ(bones[2].CStr(), "b_lip");
    EXPECT_EQ(ReachedX(*data, 2), TrackX(4));
    EXPECT_EQ(ReachedX(*data, 3), -1.0f);   // past the map: no track
}

// The export rule: a node without "export_force_animobj" gives -1, an
// unanimated one stays -1; the file side takes every animated node.
TEST_F(AnmSkelDict, TheExportRuleUnanimatesNodesWithoutTheBlock)
{
    TREE_INSTANCE object({{"root", -1, 0}, {"door", 0, 1}, {"plain", 0, 2, false}, {"off", 0, -1}});
    animApplyDictionary("", &object.instance, m_store, false);
    EXPECT_EQ(object.Id("root"), 0);
    EXPECT_EQ(object.Id("door"), 1);
    EXPECT_EQ(object.Id("plain"), -1);
    EXPECT_EQ(object.Id("off"), -1);

    animANIMATION* data = AddFile("cut", {{"door", -1, 0, false}, {"root", 0, 1, false}}, {{"open", 0, 10}});
    animRemapAnimation(false, data, m_store, "");
    EXPECT_EQ(ReachedX(*data, object.Id("door")), TrackX(0));
    EXPECT_EQ(ReachedX(*data, object.Id("root")), TrackX(1));
    // Without the head rule the root track stays on its bone.
    EXPECT_TRUE(data->FindTrack(object.Id("root"))->flags & objTRACK_POS);
}

TEST_F(AnmSkelDict, RemappingTwiceChangesNothing)
{
    animANIMATION* data = AddFile("walk", FileNodes(), {{"walk", 0, 10}});
    ASSERT_NE(data->GetNodeTree(), nullptr);
    EXPECT_EQ(animRemapAnimation(true, data, m_store, "human"), data);
    EXPECT_TRUE(data->IsRemapped());
    EXPECT_EQ(data->GetNodeTree(), nullptr);
    const std::vector<int16_t> first(data->GetDictionaryMap().begin(), data->GetDictionaryMap().end());
    const float root = data->GetClip().rootMotion.pos.x;
    animDictIndexOf(m_store.GetDictionary("human"), "late");
    animRemapAnimation(true, data, m_store, "human");
    animRemapAnimation(true, data, m_store, "other");
    EXPECT_EQ(std::vector<int16_t>(data->GetDictionaryMap().begin(), data->GetDictionaryMap().end()), first);
    EXPECT_EQ(data->GetClip().rootMotion.pos.x, root);
    EXPECT_EQ(m_store.GetDictionary("other").Count(), 0);
    EXPECT_EQ(animRemapAnimation(true, nullptr, m_store, "human"), nullptr);
    animApplyDictionary("human", nullptr, m_store, true);
}

// A template file in the folder loads once by name (case-insensitive) and
// keeps its sequences; a missing one gives null and is looked up again.
TEST_F(AnmSkelDict, TheLoaderReadsATemplateFileOnce)
{
    char folder[] = "/tmp/tvx_anim_dataXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    objTEMPLATE* tpl = MakeAnimTemplate(FileNodes(), {{"walk", 0, 10}, {"run", 10, 30}});
    tpl->SetName("walker");
    ASSERT_TRUE(SaveTemplateFile(*tpl, std::string(folder) + "/walker.tpl"));
    delete tpl;
    animDATA_LOADER& loader = animGetDataLoader();
    loader.SetFolder(folder);
    EXPECT_EQ(loader.Load("missing", false), nullptr);
    animANIMATION* data = loader.Load("walker", false);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(loader.Load("WALKER", false), data);
    EXPECT_EQ(loader.GetCount(), 1);
    ASSERT_EQ(data->GetSequenceCount(), 2);
    EXPECT_EQ(data->FindSequence("run"), 1);
    EXPECT_EQ(data->FindSequence("RUN"), -1);
    EXPECT_EQ(data->GetSequence(1)->startFrame, 10.0f);
    EXPECT_EQ(data->GetSequence(1)->duration, 1.0f);
    EXPECT_EQ(data->GetSequence(2), nullptr);
    EXPECT_EQ(ReachedX(*data, 3), TrackX(3));
    // Only the packages are searched with the package flag: none holds it.
    loader.Clear();
    EXPECT_EQ(loader.Load("walker", true), nullptr);
    std::remove((std::string(folder) + "/walker.tpl").c_str());
    rmdir(folder);
}
