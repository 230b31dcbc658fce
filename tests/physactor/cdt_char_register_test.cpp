// The start-up registration of character collision: the refine filters,
// the script functions and the dynamic-constraint hook, once however often
// it runs.
#include "engine/physactor/cdt_char_register.h"

#include <gtest/gtest.h>

#include "engine/anim/anm_dyn_constraint_hook.h"
#include "engine/col/cdt_filter.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_system.h"
#include "tests/actor/ia_actor_test_support.h"

namespace {

// The actor fixture is used because the test looks up script functions through the global object
// of sys.
class CdtCharRegister : public actor_test::IaActorTest {};

TEST_F(CdtCharRegister, RegistersEverythingOnceAndKeepsTheFirstFactories)
{
    // The order matters: the comparisons below take the bodies filters at 2 and 7 and the colour
    // filters at 3 and 8.
    const char* const names[] = {"refine_floor_plr",     "refine_sphere_plr", "refine_bodies_plr",
                                 "refine_colorize_plr",  "refine_floor_ai",   "refine_sphere_ai",
                                 "refine_sphere_ai_fly", "refine_bodies_ai",  "refine_colorize_ai"};
    // Cleared first, so that finding a hook afterwards proves that the registration installed it.
    animSetDynConstraintHook(nullptr);
    ASSERT_TRUE(cdtRegisterCharCollision());
    cdtFILTER_REGISTRY& registry = cdtGetFilterRegistry();
    cdtFILTER_FACTORY first[9] = {};
    for (int i = 0; i < 9; ++i) {
        first[i] = registry.Find(dsSTRID(names[i]));
        EXPECT_NE(first[i], nullptr) << names[i];
    }
    // The bodies and colour filters share their factories.
    EXPECT_EQ(first[2], first[7]);
    EXPECT_EQ(first[3], first[8]);
    EXPECT_NE(animGetDynConstraintHook(), nullptr);
    const sslCLASS_REF global = sys->GetGlobalObject().GetClass();
    // FindMember gives an index, so 0 is a valid find and a negative value means the function is
    // absent.
    EXPECT_GE(global.FindMember(dsSTRID("SetupTeamConstraints")), 0);
    EXPECT_GE(global.FindMember(dsSTRID("SetSpecialConstraint")), 0);

    const int32_t count = registry.Count();
    // A repeated call still reports success. The equal count shows nothing was added, and the
    // equal pointers show nothing was replaced.
    ASSERT_TRUE(cdtRegisterCharCollision());
    EXPECT_EQ(registry.Count(), count);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(registry.Find(dsSTRID(names[i])), first[i]) << names[i];
    // The hook is global and would otherwise stay installed for later tests.
    animSetDynConstraintHook(nullptr);
}

}   // namespace
