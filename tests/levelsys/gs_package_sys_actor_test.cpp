// The package system's start-up: nothing without a content-package
// service; with one, the actor "gs_package_sys" owns the system and hands
// it the level start and the update.
#include "engine/levelsys/gs_package_sys_actor.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/level/gs_level_startup.h"
#include "engine/level/gs_package_sys.h"
#include "engine/ps/ap_config.h"
#include "engine/ps/ps_loader.h"
#include "engine/ssl/ssl_system.h"
#include "platform/plt_content_packs.h"
#include "tests/support/data_runtime.h"

namespace {

// A service with no packs whose enumeration finishes at once.
class EMPTY_PACKS final : public pltCONTENT_PACKS {
public:
    int GetState() override { return state; }
    // The state moves to enumerated within the call, so a test needs no waiting frames, and the
    // counter shows how often the service was asked.
    bool StartEnumeration(int) override
    {
        ++enumerations;
        state = pltCONTENT_ENUMERATED;
        return true;
    }
    int GetPackCount() override { return 0; }
    std::string MountPack(int, int) override { return std::string(); }
    void ReleaseMount(const std::string&, int) override {}

    int state = 0;
    int enumerations = 0;
};

class PackageSysActorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvxtest::StartDataRuntime("/tmp/tvx_package_actor"));
        psLoaderCreate();
        sslGetSystem()->Init();
        ASSERT_TRUE(apConfigCreateGlobal("game.cfg"));
        iaMANAGER::Get().Init();
        ASSERT_TRUE(iaRegisterActorClasses());
    }
    void TearDown() override
    {
        // The test's service is a local that is already gone when TearDown runs, so the global
        // pointer to it is dropped before anything else here.
        pltSetContentPacks(nullptr);
        iaMANAGER& manager = iaMANAGER::Get();
        manager.RemoveAll();
        manager.ClearQueues();
        manager.NextFrame();
        // The config and then the loader go last, in the reverse of the order SetUp made them.
        apConfigDestroyGlobal();
        psLoaderDestroy();
    }
};

TEST_F(PackageSysActorTest, NoServiceMakesNoPackageSystem)
{
    ASSERT_EQ(pltGetContentPacks(), nullptr);
    // Both calls report success although nothing is created: a missing service is not a failure.
    EXPECT_TRUE(gsResetPackageSystem());
    EXPECT_TRUE(gsInitPackages());
    EXPECT_EQ(gsGetPackageSys(), nullptr);
    EXPECT_EQ(gsGetPackageSysActor(), nullptr);
}

TEST_F(PackageSysActorTest, TheActorOwnsTheSystemAndHandsItTheLevelStartAndTheUpdate)
{
    EMPTY_PACKS service;
    // The service has to be installed before the packages are initialised, since without one no
    // system or actor is made.
    pltSetContentPacks(&service);
    ASSERT_TRUE(gsInitPackages());
    gsPACKAGE_SYS* system = gsGetPackageSys();
    ASSERT_NE(system, nullptr);
    gsPACKAGE_SYS_ACTOR* actor = gsGetPackageSysActor();
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(actor->GetSystem(), system);
    EXPECT_FALSE(system->IsBusy());

    // Message 1012 leaves the enumeration request flagged on the system; by the end of the 1000
    // that follows, the service has been asked once.
    actor->PreMessage(1012, 0, nullptr);
    EXPECT_NE(system->GetFlags() & gsPACKAGE_SYS::ENUMERATION_REQUESTED, 0u);
    actor->PreMessage(1000, 0, nullptr);
    EXPECT_EQ(service.enumerations, 1);

    // The system goes with its actor.
    iaMANAGER::Get().RemoveAll();
    // The null checks come after a frame step, as removal alone may not yet have destroyed the
    // actor.
    iaMANAGER::Get().NextFrame();
    EXPECT_EQ(gsGetPackageSys(), nullptr);
    EXPECT_EQ(gsGetPackageSysActor(), nullptr);
}

}   // namespace
