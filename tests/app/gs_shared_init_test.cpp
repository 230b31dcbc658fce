// The shared gameplay registration: its 56 steps and its shut-down in their
// order, a run on a headless world, and a failing step stopping the rest.
#include "engine/app/gs_shared_init.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/actor/prop_base.h"
#include "engine/attack/gs_highlight.h"
#include "engine/mpgame/dom_register.h"
#include "engine/os/os_log_output.h"
#include "engine/scripts/ssl_init.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_system.h"
#include "tests/app/shell_test_support.h"

namespace {

// A template because the start and shut-down lists have different step types that share the
// members name and function. EXPECT reports a step without a function by its name and still builds
// the whole list for the comparison.
template <class STEP>
std::vector<std::string> Names(const STEP* steps, int count)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        EXPECT_NE(steps[i].function, nullptr) << steps[i].name;
        names.emplace_back(steps[i].name);
    }
    return names;
}

TEST(GsSharedInitOrder, TheStepsRunInTheirOrderWithTheHighlightRegistryLast)
{
    // Both getters write the length of their list here, so it must be used before the next getter
    // overwrites it.
    int count = 0;
    const gmSTEP* steps = gsGetSharedInitSteps(count);
    // Steps 1 to 55; the 56th is the answer.
    const std::vector<std::string> expected = {
        "dmgRegister",
        "fsmLibraryCreate",
        "smtRegisterManager",
        "gmRegisterExtAnimManager",
        "waterRegister",
        "Physics",
        "springsRegister",
        "atkRegisterFireable",
        "burningRegister",
        "FsmSync",
        "bsmRegisterPropertyClasses",
        "FsmConductor",
        "atkRegisterRbProperty",
        "atkRegisterRbHkxProperty",
        "chainRegister",
        "explosiveRegister",
        "propRegisterGameInfo",
        "destroyableRegister",
        "distSensorRegister",
        "ctrlRegisterDescriptions",
        "ctrlRegisterOperators",
        "usableRegister",
        "Damager",
        "gameInfoRegisterBases",
        "PhysicalContainers",
        "sparserRegister",
        "wpnRegisterListClasses",
        "Domains",
        "CaptureDomain",
        "mpLevelInitRegister",
        "mpOptionsRegister",
        "itemTrackerRegister",
        "LightDomain",
        "CinematicActor",
        "scorchRegister",
        "wpnRegisterWeaponModule",
        "Turrets",
        "gsRegisterVideoPlane",
        "grassRegister",
        "sndObjRandomRegister",
        "KeepAliveTwice",
        "effectRegister",
        "inpRegisterInputActions",
        "volumeCheckerRegister",
        "videoParamsRegister",
        "gsRegisterLevelTimer",
        "LevelTimer",
        "Ai",
        "CoverSystem",
        "CharCollision",
        "spsRegister",
        "csmRegister",
        "rainRegister",
        "gsBindSharedScriptFunctions",
        "gsStartHighlightRegistry",
    };
    // Comparing whole vectors checks length and order together, so a step added, dropped or moved
    // has to be changed in the list above too.
    EXPECT_EQ(Names(steps, count), expected);

    const gmSHUTDOWN_STEP* shutdown = gsGetSharedShutdownSteps(count);
    // This order is not the start order reversed: scorchRelease comes last though scorchRegister
    // is step 35, and dmgUnregister precedes gmShutdownExtAnimManager though dmgRegister is step
    // 1.
    EXPECT_EQ(Names(shutdown, count),
              (std::vector<std::string>{"csmUnregister", "gsStopHighlightRegistry", "spsRelease", "aiShutdownClasses",
                                        "effectUnregister", "wpnUnregisterWeaponModule", "dmgUnregister",
                                        "gmShutdownExtAnimManager", "fsmLibraryDestroy", "scorchRelease"}));
}

// The log hook is a plain function without a context argument, so it finds the running test's
// vector through this pointer. While it is null, lines are dropped.
std::vector<std::string>* gLines = nullptr;
void KeepLine(const char* text)
{
    if (gLines && text)
        gLines->push_back(text);
}

// Starts what the registration steps build on and takes it down again, so that the tests of this
// process do not see each other's registrations.
class GsSharedInit : public ::testing::Test {
protected:
    void SetUp() override
    {
        shelltest::StartProcessServices();
        // Taken after the process services and before the first actor registration, so that
        // TearDown can tell what the test added from what was there already.
        m_registriesBefore = shelltest::ListedRegistries();
        ASSERT_TRUE(iaMANAGER::Get().Init());
        ASSERT_TRUE(iaRegisterActorClasses());
        // The start-up list's domain systems, which the domain kinds join,
        // and the script system the global functions are bound on.
        ASSERT_TRUE(gsDomainRegisterAll());
        ASSERT_TRUE(sslInitScriptSystem());
    }
    // GoogleTest runs this even when an ASSERT in SetUp or in the test body failed, so it may
    // follow a start that got only part of the way.
    void TearDown() override
    {
        // The vector behind gLines is a local of the test body and is gone by now. The hook has to
        // go before the shut-down calls, whose log lines would otherwise be written into it.
        osSetLogOutputHook(nullptr);
        gLines = nullptr;
        // The shared gameplay goes first, while the script system and the actor classes it was
        // registered on still exist. Those follow in the reverse of their start order.
        gsSharedShutdown();
        sslShutdownScriptSystem();
        iaMANAGER::Get().RemoveAll();
        iaReleaseActorClasses();
        shelltest::DeleteRegistriesSince(m_registriesBefore);
    }

    std::vector<std::string> m_registriesBefore;
};

TEST_F(GsSharedInit, ARunRegistersTheModulesAndASecondRunStopsAtItsFirstRefusal)
{
    std::vector<std::string> lines;
    gLines = &lines;
    osSetLogOutputHook(&KeepLine);
    // On failure the last log line is printed, which is where a refused step is named.
    ASSERT_TRUE(gsSharedInit()) << (lines.empty() ? "" : lines.back());
    const BRAND_KIND* properties = propGetBrand();
    ASSERT_NE(properties, nullptr);
    for (const char* name : {"main", "phys", "fsm", "body_fsm", "main_rb", "main_rb_hkx", "game_info", "phys_cont",
                             "prop_damager", "wpn_list", "weapon", "item_list"})
        EXPECT_NE(properties->FindDesc(name), nullptr) << name;
    for (const char* name : {"vidplane", "lvl_timer", "hideout_sys", "CACHE8", "dom_tpt", "dom_capture"})
        EXPECT_NE(iaGetActorBrand()->FindDesc(name), nullptr) << name;
    // Bound script functions are members of the global object's class. FindMember gives an index,
    // so 0 is a hit and only a negative result is a miss.
    const sslCLASS_REF global = sslGetSystem()->GetGlobalObject().GetClass();
    for (const char* name : {"HOSetOnlyPos", "IsHost", "GetLocalClientId", "CreatePhysChain", "AddAnimPreloadingMark"})
        EXPECT_GE(global.FindMember(dsSTRID(name)), 0) << name;
    const gsHIGHLIGHT_REGISTRY* highlights = gsHIGHLIGHT_REGISTRY::Instance();
    ASSERT_NE(highlights, nullptr);

    // A second run finds "main_rb" registered: that step fails, is named,
    // and the later ones do not run (the highlight registry stays the first).
    lines.clear();
    // The failing step is number 13 of the list, so the twelve before it run a second time without
    // refusing.
    EXPECT_FALSE(gsSharedInit());
    ASSERT_FALSE(lines.empty());
    // The message must be the last line kept, so a later step that logged anything would fail this
    // check.
    EXPECT_EQ(lines.back(),
              "shared gameplay registration: the step atkRegisterRbProperty failed; the later steps do not run");
    // The highlight registry starts in step 55, far behind the failing one, so the instance from
    // the first run must still be in place.
    EXPECT_EQ(gsHIGHLIGHT_REGISTRY::Instance(), highlights);
}

}   // namespace
