// The module registry: ids without regard to case, parent-first start order,
// linked modules, the release pass in reverse, and the program's modules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/gs_modules.h"

namespace {

std::vector<std::string> gCalls;
bool gFailOn = false;
std::string gFailName;

bool Record(const char* name, const char* parent)
{
    gCalls.push_back(std::string(name) + "<" + parent);
    return !(gFailOn && gFailName == name);
}

class ModuleRegistry : public ::testing::Test {
protected:
    void SetUp() override
    {
        gCalls.clear();
        gFailOn = false;
    }
    void Add(const char* id, const char* parent, const char* name, const char* link = "")
    {
        registry.Add(id, parent, link, name, &Record, &Record);
    }
    gsMODULE_REGISTRY registry;
};

TEST_F(ModuleRegistry, IdsDifferingOnlyInCaseAddOneModule)
{
    EXPECT_TRUE(registry.Add("SYS::Alpha", "", "", "first", &Record, nullptr));
    EXPECT_FALSE(registry.Add("sys::ALPHA", "", "", "second", &Record, nullptr));
    EXPECT_FALSE(registry.Add("", "", "", "no id", &Record, nullptr));
    EXPECT_FALSE(registry.Add(nullptr, "", "", "no id", &Record, nullptr));
    ASSERT_EQ(registry.GetCount(), 1);
    EXPECT_EQ(std::string(registry.Find("SYS::ALPHA")->displayName.CStr()), "first");
}

// Children listed before their parents in id order (and a grandchild before
// both) still start after them; the built-in brand modules have no
// callbacks and are skipped.
TEST_F(ModuleRegistry, StartsEveryModuleAfterItsParentChain)
{
    Add("a_grandchild", "m_child", "grandchild");
    Add("b_other", "", "other");
    Add("m_child", "z_root", "child");
    Add("z_root", "", "root");
    Add("c_orphan", "no_such_module", "orphan");
    ASSERT_TRUE(registry.Start());
    const auto at = [&](const std::string& call) {
        for (size_t i = 0; i < gCalls.size(); ++i)
            if (gCalls[i] == call)
                return int(i);
        return -1;
    };
    ASSERT_EQ(gCalls.size(), 5u);
    EXPECT_LT(at("root<"), at("child<root"));
    EXPECT_LT(at("child<root"), at("grandchild<child"));
    EXPECT_GE(at("other<"), 0);
    EXPECT_GE(at("orphan<"), 0);   // unknown parent: ordered as without one
    EXPECT_NE(registry.Find("BRAND::iactor"), nullptr);
    EXPECT_EQ(registry.Find("BRAND::entity")->parent, registry.Find("BRAND::iactor"));

    // The release pass runs the same order backwards.
    std::vector<std::string> started = gCalls;
    gCalls.clear();
    ASSERT_TRUE(registry.Release());
    EXPECT_EQ(gCalls, std::vector<std::string>(started.rbegin(), started.rend()));
}

TEST_F(ModuleRegistry, ParentLoopsEndAndLinkedModulesAreSkipped)
{
    Add("loop_a", "loop_b", "a");
    Add("loop_b", "loop_a", "b");
    Add("linker", "", "linker", "Linked");
    Add("linked", "", "linked");
    ASSERT_TRUE(registry.Start());
    EXPECT_EQ(gCalls.size(), 3u);
    for (const std::string& call : gCalls)
        EXPECT_NE(call.rfind("linked<", 0), 0u) << call;
    gCalls.clear();
    ASSERT_TRUE(registry.Release());
    EXPECT_EQ(gCalls.size(), 3u);
}

TEST_F(ModuleRegistry, AFailingCallbackStopsThePass)
{
    Add("a", "", "a");
    Add("b", "a", "b");
    Add("c", "b", "c");
    gFailOn = true;
    gFailName = "b";
    EXPECT_FALSE(registry.Start());
    EXPECT_EQ(gCalls, (std::vector<std::string>{"a<", "b<a"}));
    gCalls.clear();
    EXPECT_FALSE(registry.Release());
    EXPECT_EQ(gCalls, (std::vector<std::string>{"c<b", "b<a"}));
}

TEST_F(ModuleRegistry, ReleaseBeforeAnyStartCallsNothing)
{
    Add("a", "", "a");
    EXPECT_TRUE(registry.Release());
    EXPECT_TRUE(gCalls.empty());
}

// The program's own modules, entered before main: the shared gameplay
// first, then the shared world and the navigation aids under it.
TEST(ProgramModules, AreRegisteredParentFirst)
{
    const gsMODULE_REGISTRY& registry = gsGetModuleRegistry();
    const gsMODULE* shared = registry.Find("SYS::gmSharedInit");
    const gsMODULE* world = registry.Find("SYS::wsInitSubsys");
    const gsMODULE* navAids = registry.Find("SYS::wsNavAidInit");
    ASSERT_NE(shared, nullptr);
    ASSERT_NE(world, nullptr);
    ASSERT_NE(navAids, nullptr);
    EXPECT_EQ(std::string(world->parentId.CStr()), "SYS::gmSharedInit");
    EXPECT_EQ(std::string(navAids->parentId.CStr()), "SYS::gmSharedInit");
    for (const gsMODULE* module : {shared, world, navAids})
        EXPECT_NE(module->start, nullptr);
    // Only the shared gameplay has something to take down, after the two
    // under it.
    EXPECT_NE(shared->release, nullptr);
    EXPECT_EQ(world->release, nullptr);
    EXPECT_EQ(navAids->release, nullptr);
}

}   // namespace
