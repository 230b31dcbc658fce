// The ragdoll description registry: lookups by name ignoring case, loads
// from the configured folder, the bone values and chain starts derived from
// the parents, the names and files it refuses, loads from two threads, and
// the physics system's loads through its template library.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <latch>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/fio/fio_dir_cache.h"
#include "engine/fio/fio_system.h"
#include "engine/os/os_log_output.h"
#include "engine/os/os_thread.h"
#include "engine/phys/phys_ragdoll_registry.h"
#include "engine/physkit/phys_ragdoll.h"
#include "engine/physkit/phys_system_hk.h"
#include "engine/ps/ap_config.h"
#include "engine/ps/ps_loader.h"
#include "tests/physkit/phys_ragdoll_fixture.h"
#include "tests/support/data_runtime.h"

namespace {

// Collected here by a plain function, because the log hook is set by function name and has no
// object to carry. SetUp empties it, so a test sees only its own lines.
std::vector<std::string> gRegistryLog;
void CaptureRegistryLog(const char* text)
{
    // A std::string can't be built from a null pointer, so null text is dropped before it reaches
    // the vector.
    if (text)
        gRegistryLog.emplace_back(text);
}

// Ragdoll files of the fake kit are their bones' parents as text, such as
// "-1 0 1"; anything else is no ragdoll.
class FAKE_KIT_REGISTRY : public physRAGDOLL_REGISTRY {
public:
    // The returned pointer stays owned by held, so a template lives as long as the registry that
    // made it. The count goes up before parsing, so refused files count as loads too.
    const physRAGDOLL_TEMPLATE* LoadRagdollTemplate(const char* name, const void* data, int32_t size) override
    {
        ++loads;
        // The bytes come with a size and no promise of a closing zero, so the string is built from
        // both.
        std::istringstream text(std::string(static_cast<const char*>(data), size_t(size)));
        auto tpl = std::make_unique<physRAGDOLL_TEMPLATE>();
        tpl->name = name;
        int32_t parent = 0;
        while (text >> parent) {
            physASSET_BONE bone;
            bone.parent = parent;
            tpl->ragdoll.bones.push_back(bone);
        }
        // Reading numbers stops either at the end of the text or at something that is no number,
        // and only the first sets eof. "-1 0 1" ends with three bones, "not bones" stops at its
        // first letter and is refused, and an empty file reaches the end without a bone and is
        // refused as well.
        if (!text.eof() || tpl->ragdoll.bones.empty())
            return nullptr;
        held.push_back(std::move(tpl));
        return held.back().get();
    }
    int32_t GetBoneCount(const physRAGDOLL_TEMPLATE* kit) const override { return int32_t(kit->ragdoll.bones.size()); }
    int32_t GetParentBone(const physRAGDOLL_TEMPLATE* kit, int32_t bone) const override
    {
        return kit->ragdoll.bones[size_t(bone)].parent;
    }

    // Atomic because one test calls the registry from two threads.
    std::atomic<int> loads{0};
    // Holding pointers rather than templates keeps the addresses handed out valid when the vector
    // grows.
    std::vector<std::unique_ptr<physRAGDOLL_TEMPLATE>> held;
};

// Builds the runtime, loader, config and a private folder in the order they are needed, and points
// the config at that folder. Registries are made inside the tests, so they find the path already
// set and are gone before TearDown takes the config away.
class PhysRagdollRegistry : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvxtest::StartDataRuntime("/tmp/tvx_ragdoll_registry"));
        psLoaderCreate();
        ASSERT_TRUE(apConfigCreateGlobal("game.cfg"));
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/tvx_ragdolls_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_top = pattern;
        m_folder = m_top + "/ragdolls";
        ::mkdir(m_folder.c_str(), 0700);
        ::mkdir((m_folder + "/sub").c_str(), 0700);
        apConfigGetGlobal()->SetString("Physics.pathRagdoll", m_folder.c_str(), false);
        gRegistryLog.clear();
        m_previousHook = osSetLogOutputHook(CaptureRegistryLog);
    }
    void TearDown() override
    {
        // The hook goes back first, so that nothing the rest of the teardown logs lands in
        // gRegistryLog.
        osSetLogOutputHook(m_previousHook);
        fioSYSTEM::Get().ClearCache();
        apConfigDestroyGlobal();
        psLoaderDestroy();
        fioDirCacheFreeAll();
        // Files go before folders and "sub" before its parent, since rmdir removes only empty
        // folders. A path written twice is listed twice; its second remove simply fails.
        for (const std::string& path : m_files)
            std::remove(path.c_str());
        ::rmdir((m_folder + "/sub").c_str());
        ::rmdir(m_folder.c_str());
        ::rmdir(m_top.c_str());
    }
    // A failed ASSERT leaves only this helper, not the calling test, and a path is listed for
    // removal only once its file has been written.
    void Write(const std::string& path, const void* bytes, size_t size)
    {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes, 1, size, file);
        std::fclose(file);
        m_files.push_back(path);
    }
    void WriteText(const std::string& path, const std::string& text) { Write(path, text.data(), text.size()); }

    std::string m_top;
    std::string m_folder;
    std::vector<std::string> m_files;
    osOUTPUT_HOOK m_previousHook = nullptr;
};

TEST_F(PhysRagdollRegistry, NamesDifferingInCaseShareOneEntry)
{
    WriteText(m_folder + "/Human", "-1 0 1");
    FAKE_KIT_REGISTRY registry;
    const physRAGDOLL_DESC* first = registry.GetRagdollDesc("Human");
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->name.CStr(), "Human");
    EXPECT_EQ(first->index, 0);
    // The description points at the very template the load returned, not at a copy.
    EXPECT_EQ(first->kit, registry.held.front().get());
    EXPECT_EQ(registry.GetRagdollDesc("HUMAN"), first);
    EXPECT_EQ(registry.GetRagdollDesc("human"), first);
    EXPECT_EQ(registry.loads, 1);
    EXPECT_EQ(registry.CountRagdollDescs(), 1);
    // Bone values are found by the description's index. With one entry, 0 is the only valid index,
    // so 1 and -1 test both edges.
    EXPECT_EQ(registry.GetBoneValues(0), first);
    EXPECT_EQ(registry.GetBoneValues(1), nullptr);
    EXPECT_EQ(registry.GetBoneValues(-1), nullptr);
}

// The expected limits are 50 and 150 divided by the number of bones on the way up to the root, the
// bone itself included. A head under a spine under the root is the third, so it gets 50 / 3 =
// 16.667 and 150 / 3 = 50. A chain starts at a bone that no later bone names as its parent.
TEST_F(PhysRagdollRegistry, BoneValuesShrinkWithDepthAndLeavesStartTheChains)
{
    struct CASE {
        const char* name;
        const char* parents;
        std::vector<float> linear;
        std::vector<float> angular;
        std::vector<int32_t> leaves;
    };
    const CASE cases[] = {
        {"root spine head", "-1 0 1", {50.0f, 25.0f, 16.667f}, {150.0f, 75.0f, 50.0f}, {2}},
        {"one bone", "-1", {50.0f}, {150.0f}, {0}},
        {"two arms", "-1 0 0 1", {50.0f, 25.0f, 25.0f, 16.667f}, {150.0f, 75.0f, 75.0f, 50.0f}, {2, 3}},
        // A parent after its child makes no earlier bone a parent.
        {"parent later", "1 -1", {25.0f, 50.0f}, {75.0f, 150.0f}, {0, 1}},
        // A cycle never reaches the root: counting stops at the bone count.
        {"cycle", "1 2 0", {16.667f, 16.667f, 16.667f}, {50.0f, 50.0f, 50.0f}, {1, 2}},
        {"self parent", "0", {50.0f}, {150.0f}, {0}},
    };
    // One registry serves all the cases, so the indices must count up from 0 in the order of the
    // requests. Every case has a file name of its own, as a name already held would not be loaded
    // again.
    FAKE_KIT_REGISTRY registry;
    int32_t index = 0;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "case" + std::to_string(index);
        WriteText(m_folder + "/" + name, c.parents);
        const physRAGDOLL_DESC* desc = registry.GetRagdollDesc(name.c_str());
        ASSERT_NE(desc, nullptr);
        EXPECT_EQ(desc->index, index++);
        // The sizes are asserted, not just expected, because the loop below indexes both vectors
        // by the table's length.
        ASSERT_EQ(desc->maxLinearSpeed.size(), c.linear.size());
        ASSERT_EQ(desc->maxAngularSpeed.size(), c.angular.size());
        for (size_t i = 0; i < c.linear.size(); ++i) {
            EXPECT_NEAR(desc->maxLinearSpeed[i], c.linear[i], 0.005f) << i;
            EXPECT_NEAR(desc->maxAngularSpeed[i], c.angular[i], 0.005f) << i;
        }
        EXPECT_EQ(desc->chainStarts, c.leaves);
    }
}

TEST_F(PhysRagdollRegistry, EmptyNamesAndPathsAreRefusedWithoutReading)
{
    // Both files exist and would parse, so a refusal below is due to the name and not to an absent
    // file.
    WriteText(m_folder + "/sub/Deep", "-1");
    WriteText(m_top + "/Outside", "-1");
    FAKE_KIT_REGISTRY registry;
    EXPECT_EQ(registry.GetRagdollDesc(nullptr), nullptr);
    EXPECT_EQ(registry.GetRagdollDesc(""), nullptr);
    EXPECT_TRUE(gRegistryLog.empty()) << "an empty name asks nothing";
    // The last name has no separator and climbs nowhere, yet two dots in a row are enough to
    // refuse it.
    for (const char* name : {"sub/Deep", "sub\\Deep", "../Outside", "..", "a..b"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(registry.GetRagdollDesc(name), nullptr);
    }
    EXPECT_EQ(registry.loads, 0);
    EXPECT_EQ(registry.CountRagdollDescs(), 0);
    EXPECT_EQ(gRegistryLog.size(), 5u) << "one line per name that is no file name";
}

TEST_F(PhysRagdollRegistry, AMissingOrBadFileAddsNothingAndALaterRequestTriesAgain)
{
    FAKE_KIT_REGISTRY registry;
    ::testing::internal::CaptureStdout();
    // Asked for before the file exists. The same name is requested again further down, so a
    // failure that was remembered would show there.
    EXPECT_EQ(registry.GetRagdollDesc("Late"), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "the failure goes to the log, not standard output";
    // Asserted because the next line reads the first entry.
    ASSERT_EQ(gRegistryLog.size(), 1u);
    EXPECT_NE(gRegistryLog[0].find("filePath=" + m_folder + " name=Late"), std::string::npos) << gRegistryLog[0];
    EXPECT_EQ(registry.loads, 0);

    WriteText(m_folder + "/Late", "not bones");
    EXPECT_EQ(registry.GetRagdollDesc("Late"), nullptr) << "a file that is no ragdoll";
    EXPECT_EQ(registry.loads, 1);
    EXPECT_EQ(registry.CountRagdollDescs(), 0);

    std::remove((m_folder + "/Late").c_str());
    WriteText(m_folder + "/Late", "-1 0");
    // The file is called "Late" and is asked for as "late", so finding the file ignores case just
    // as finding an entry does. Index 0 shows that the two failures used up no index.
    const physRAGDOLL_DESC* desc = registry.GetRagdollDesc("late");
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->index, 0);
    EXPECT_EQ(desc->chainStarts, std::vector<int32_t>{1});
    EXPECT_EQ(registry.loads, 2);
}

// The two spellings must meet in one entry even while neither thread has finished loading. Both
// the pointers and the load count are compared, since a second load could otherwise be thrown away
// unnoticed.
TEST_F(PhysRagdollRegistry, TwoThreadsAskingForOneNameLoadItOnce)
{
    WriteText(m_folder + "/Shared", "-1 0 1 1");
    FAKE_KIT_REGISTRY registry;
    const physRAGDOLL_DESC* seen[2] = {nullptr, nullptr};
    std::latch start(2);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            // Neither thread goes on until both have arrived, which brings the two requests as
            // close together as possible. Each writes its own slot, and the slots are read only
            // after the joins.
            start.arrive_and_wait();
            seen[t] = registry.GetRagdollDesc(t == 0 ? "Shared" : "SHARED");
        });
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(registry.loads, 1);
    EXPECT_EQ(registry.CountRagdollDescs(), 1);
}

TEST_F(PhysRagdollRegistry, ThePhysicsSystemLoadsThroughItsTemplateLibrary)
{
    std::vector<uint8_t> bytes;
    physWriteAsset(phystest::Template({{"ROOT", -1, 0.0f, 2.0f, 0.0f, 0},
                                       {"SPINE", 0, 0.0f, 2.5f, 0.0f, physASSET_RAGDOLL_JOINT},
                                       {"HEAD", 1, 0.0f, 3.0f, 0.0f, physASSET_RAGDOLL_JOINT}}),
                   bytes);
    Write(m_folder + "/Chain", bytes.data(), bytes.size());

    osSetThreadIndex(0);
    physSYSTEM_HK system;
    // The file is already in place, so the null comes from the system having no world and not from
    // the folder.
    EXPECT_EQ(system.GetRagdollDesc("Chain"), nullptr) << "no template library without a world";
    const float bounds[6] = {-100, -100, -100, 100, 100, 100};
    system.InitKit();
    system.CreateWorld(bounds);
    ASSERT_TRUE(system.HasWorld());
    const physRAGDOLL_DESC* desc = system.GetRagdollDesc("chain");
    ASSERT_NE(desc, nullptr);
    ASSERT_NE(system.GetRagdollLibrary()->Find("CHAIN"), nullptr) << "held under the requested name";
    EXPECT_EQ(desc->kit, system.GetRagdollLibrary()->Find("chain"));
    ASSERT_EQ(desc->maxLinearSpeed.size(), 3u);
    // The head is third from the root, 50 / 3 = 16.667, and the spine second, 150 / 2 = 75.
    EXPECT_NEAR(desc->maxLinearSpeed[2], 16.667f, 0.005f);
    EXPECT_NEAR(desc->maxAngularSpeed[1], 75.0f, 0.005f);
    EXPECT_EQ(desc->chainStarts, std::vector<int32_t>{2});
    std::unique_ptr<physRAGDOLL> ragdoll(system.CreateRagdoll("Chain", nullptr));
    ASSERT_NE(ragdoll, nullptr);
    // The ragdoll works out its leaves from the template and the registry from the parents; the
    // two lists must agree.
    EXPECT_EQ(ragdoll->GetLeafBones(), desc->chainStarts);
    // The ragdoll has to go before DestroyWorld, and left to its scope it would go after.
    ragdoll.reset();

    system.DestroyWorld();
    // desc and its kit must not be used after this point.
    EXPECT_EQ(system.CountRagdollDescs(), 0) << "the descriptions go with their templates";
}

TEST_F(PhysRagdollRegistry, CreateRagdollTakesItsTemplateAndDescriptionFromTheRegistry)
{
    std::vector<uint8_t> bytes;
    const physASSET chain = phystest::Template({{"ROOT", -1, 0.0f, 2.0f, 0.0f, 0},
                                                {"SPINE", 0, 0.0f, 2.5f, 0.0f, physASSET_RAGDOLL_JOINT},
                                                {"HEAD", 1, 0.0f, 3.0f, 0.0f, physASSET_RAGDOLL_JOINT}});
    physWriteAsset(chain, bytes);
    Write(m_folder + "/Chain", bytes.data(), bytes.size());

    osSetThreadIndex(0);
    physSYSTEM_HK system;
    const float bounds[6] = {-100, -100, -100, 100, 100, 100};
    system.InitKit();
    system.CreateWorld(bounds);
    ASSERT_TRUE(system.HasWorld());

    // Asked for by a name nothing holds yet: the file is loaded and the
    // ragdoll keeps the description, whose limits clamp the head's speed.
    std::unique_ptr<physRAGDOLL> ragdoll(system.CreateRagdoll("chain", nullptr));
    ASSERT_NE(ragdoll, nullptr);
    EXPECT_EQ(system.CountRagdollDescs(), 1);
    // A new ragdoll is keyframed, so its bones are made dynamic before the head is given a speed.
    // 100 lies far above the head's limit of 50 / 3, and the factor of 1 below leaves that limit
    // as it is.
    ragdoll->SetAllBonesKeyframed(false);
    ragdoll->SetBoneLinearVelocity(2, m3dV{100.0f, 0.0f, 0.0f});
    ragdoll->ClampChainVelocities(1.0f);
    m3dV head;
    ragdoll->GetBoneLinearVelocity(2, head);
    EXPECT_NEAR(head.x, 16.667f, 0.01f);
    ragdoll.reset();

    // A template handed to the library is used as it is: no file is asked
    // for and no description made.
    gRegistryLog.clear();
    std::unique_ptr<physRAGDOLL_TEMPLATE> given =
        system.GetRagdollLibrary()->LoadTemplate("", bytes.data(), int32_t(bytes.size()));
    ASSERT_NE(given, nullptr);
    // Renamed before Add, as lookups go by this name. No file is called "Given", so the ragdoll
    // below can come only from the library.
    given->name = "Given";
    system.GetRagdollLibrary()->Add(std::move(given));
    ragdoll.reset(system.CreateRagdoll("Given", nullptr));
    EXPECT_NE(ragdoll, nullptr);
    // Still the one description made for "chain" above.
    EXPECT_EQ(system.CountRagdollDescs(), 1);
    EXPECT_TRUE(gRegistryLog.empty());
    ragdoll.reset();

    // Neither held nor a file: nothing, with the registry's one log line.
    EXPECT_EQ(system.CreateRagdoll("Nobody", nullptr), nullptr);
    // The log was last cleared before "Given", which added nothing, so this line belongs to
    // "Nobody".
    EXPECT_EQ(gRegistryLog.size(), 1u);
    system.DestroyWorld();
}

}   // namespace
