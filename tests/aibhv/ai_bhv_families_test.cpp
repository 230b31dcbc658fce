// The families' registration with the AI's factory table. The program's
// cases run with every family registered, as the game's shared registration
// leaves the table.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/ai/ai_behav.h"
#include "engine/ai/ai_behav_desc.h"
#include "engine/ai/ai_behav_hooks.h"
#include "engine/aibhv/ai_bhv_families.h"

namespace {

// Registers the behaviour families once for the whole test program and then checks what that left
// behind: the class table, its refusals and the unit's hooks. The environment's SetUp runs before
// the first test, so cases in other files of the same program also find the table filled. The
// tests here read that shared table and offer it only entries it must refuse, so their order does
// not matter.
class FAMILIES : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(bhvRegisterFamilies()); }
};
// The initialiser runs before main, which is early enough for the environment to be known when the
// tests start. GoogleTest takes ownership of the object, so nothing here deletes it.
const ::testing::Environment* gFamilies = ::testing::AddGlobalTestEnvironment(new FAMILIES);

}   // namespace

TEST(AiBhvFamilies, EveryBuiltKindHasItsClassAndNoOtherHasOne)
{
    struct CASE {
        int32_t kind;
        const char* className;
    };
    // A null class name marks a kind that must have neither a name nor a maker. The values -1 and
    // bhvKIND_LIMIT lie just outside the table at either end.
    const CASE cases[] = {
        {bhvERR_SIMPLE, nullptr},           {bhvDEAD, "bhvDEAD"},   {bhvAV_GRENADE_KIND, "aiAVOID_GRENADE"},
        {bhvAV_TIMEDBOMB, nullptr},         {bhvHO_KIND, "bhvHO"},  {bhvIDLE_SMART_KIND, "bhvIDLE_SMART"},
        {bhvMAJOR_SMART, "bhvMAJOR_SMART"}, {bhvTEACH_HO, nullptr}, {-1, nullptr},
        {bhvKIND_LIMIT, nullptr},
    };
    for (const CASE& c : cases) {
        const char* name = bhvBuiltInClassName(c.kind);
        if (!c.className) {
            EXPECT_EQ(name, nullptr) << c.kind;
            // Creation is tried only for kinds without a class, so the null unit never reaches a
            // real constructor.
            EXPECT_EQ(bhvCreateBuiltIn(c.kind, nullptr), nullptr) << c.kind;
        } else {
            ASSERT_NE(name, nullptr) << c.kind;
            EXPECT_STREQ(name, c.className);
        }
    }
}

TEST(AiBhvFamilies, TheTableRefusesWhatItCannotHold)
{
    // A usable maker, so that the first three refusals can only come from the kind or the missing
    // name.
    bhvMAKE_FUNC make = [](aiUNIT*) -> bhvBASE* { return nullptr; };
    EXPECT_FALSE(bhvRegisterBuiltIn(-1, "bhvX", make));
    EXPECT_FALSE(bhvRegisterBuiltIn(bhvKIND_LIMIT, "bhvX", make));
    EXPECT_FALSE(bhvRegisterBuiltIn(bhvTEACH_HO, nullptr, make));
    EXPECT_FALSE(bhvRegisterBuiltIn(bhvTEACH_HO, "bhvX", nullptr));
    // A refused call must leave the slot empty; the test above also relies on this kind having no
    // class.
    EXPECT_EQ(bhvBuiltInClassName(bhvTEACH_HO), nullptr);
    bhvSCRIPT_REGISTRAR registrar = [](const sslCLASS_REF&) { return true; };
    EXPECT_FALSE(bhvRegisterScriptFunctions("d_no_such_type", registrar));
    EXPECT_FALSE(bhvRegisterScriptFunctions(nullptr, registrar));
    EXPECT_FALSE(bhvRegisterScriptFunctions("d_ho", nullptr));
}

TEST(AiBhvFamilies, TheRegistrationSetsEveryHookOfTheUnit)
{
    // The hooks are only compared with null and not called, so no unit is needed.
    const bhvFAMILY_HOOKS& hooks = bhvGetFamilyHooks();
    EXPECT_NE(hooks.canReachSmartObject, nullptr);
    EXPECT_NE(hooks.chaserOffer, nullptr);
    EXPECT_NE(hooks.savePathWalk, nullptr);
    EXPECT_NE(hooks.loadPathWalk, nullptr);
    EXPECT_NE(hooks.avoidGrenade, nullptr);
    EXPECT_NE(hooks.avoidBonfire, nullptr);
}
