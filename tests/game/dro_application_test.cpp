// The game application: its singletons carry the game's physics system in
// place of the shared-world one.
#include <gtest/gtest.h>

#include <string>

#include "engine/actor/ia_startup.h"
#include "engine/app/gs_modules.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/physkit/phys_system.h"
#include "engine/ps/ps_loader.h"
#include "game/app/dro_application.h"
#include "game/gravity/dro_gravity_mng.h"
#include "game/gravity/dro_phys_system.h"
#include "tests/support/source_path.h"

namespace {

// The bundled demo data.
std::string DemoFolder() { return tvxtest::SourcePath("data/demo").string(); }

TEST(droApplication, ReplacesThePhysicsSystemWithTheGames)
{
    gsSTARTUP_PARAMS params{};
    const wsAPP_IDENTITY identity{"Drovanet", &params, "5.48", 107705};
    droAPPLICATION* app = new droAPPLICATION(identity);
    apSetApplication(app);
    app->CreateSingletons(dsSTRING());

    physSYSTEM* physics = physGetSystem();
    ASSERT_NE(dynamic_cast<droPHYS_SYSTEM*>(physics), nullptr);
    // The engine's defaults: no world yet, so no gravity.
    const m3dV gravity = physics->GetGravity(nullptr);
    EXPECT_EQ(gravity.x, 0.0f);
    EXPECT_EQ(gravity.y, physics->GetGravityY());
    EXPECT_EQ(gravity.z, 0.0f);
    // The game's macros come from its data folder: without them the game's
    // initialisation fails. Start-up has made the actor registries by then.
    ASSERT_TRUE(iaRegisterActorClasses());
    psLoaderCreate();
    EXPECT_FALSE(app->GameInit());
    psLOADER::Get()->AddSearchDirectory(DemoFolder().c_str(), true);
    // A module that does not start ends the game's initialisation; this one
    // sorts before every other, so nothing has started when it refuses and
    // the next try starts everything.
    static bool refuse = true;
    gsAddModule(
        "0tvxtest::refusing", "", "", "refusing", [](const char*, const char*) { return !refuse; }, nullptr);
    // It stops there: no registration runs on a half-started engine.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(app->GameInit());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("refusing did not start"), std::string::npos) << said;
    EXPECT_EQ(said.find("registration:"), std::string::npos) << said;
    refuse = false;
    EXPECT_TRUE(app->GameInit());
    psLOADER::Get()->RemoveSearchDirectory(DemoFolder().c_str());

    // Shut down in the program's order: the game's managers first (the
    // gravity manager would outlive the test otherwise).
    app->ReleaseGameManagers();
    iaReleaseActorClasses();
    app->ReleaseSingletons();
    EXPECT_EQ(physGetSystem(), nullptr);
    EXPECT_EQ(apGetApplication(), nullptr);
    EXPECT_EQ(droGetGravity(), nullptr);
}

}   // namespace
