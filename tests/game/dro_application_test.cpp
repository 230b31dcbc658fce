// The game application: its singletons carry the game's physics system in
// place of the shared-world one.
#include <gtest/gtest.h>

#include "app/ap_app_state.h"
#include "app/dro_application.h"
#include "gravity/dro_phys_system.h"
#include "physkit/phys_system.h"

namespace {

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
    EXPECT_TRUE(app->GameInit());

    app->ReleaseSingletons();
    EXPECT_EQ(physGetSystem(), nullptr);
    EXPECT_EQ(apGetApplication(), nullptr);
}

} // namespace
