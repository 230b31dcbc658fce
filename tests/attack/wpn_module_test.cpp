// The weapon module's registration steps and the named-step runners: the
// steps in their order, the first failing step stopping the rest; every
// shut-down step running.
#include "engine/attack/wpn_module.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs small step tables through the module runners and checks which steps ran, in what order.
// Each fake step appends its name to this shared log, so a test clears it before a run whose trace
// it compares.
std::vector<std::string> gRan;

bool First()
{
    gRan.emplace_back("first");
    return true;
}
bool Fails()
{
    gRan.emplace_back("fails");
    return false;
}
bool Later()
{
    gRan.emplace_back("later");
    return true;
}

TEST(WpnModule, TheModuleRegistersDispatchersProjectilesAttacksAndTheWeaponItems)
{
    int count = 0;
    // The table is only inspected, none of its steps is run. Comparing whole vectors fixes both
    // the order and the number of steps, so adding or moving one means changing the list below.
    const gmSTEP* steps = wpnGetWeaponModuleSteps(count);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        ASSERT_NE(steps[i].function, nullptr) << steps[i].name;
        names.emplace_back(steps[i].name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"dspRegisterDispatchers", "pjlRegister", "atkRegisterAttacks",
                                               "aiRegisterWpnUsable", "wpnRegisterWeapon", "wpnRegisterItemList"}));
}

TEST(WpnModule, AFailingStepStopsTheLaterOnes)
{
    const gmSTEP steps[] = {{"First", &First}, {"Fails", &Fails}, {"Later", &Later}};
    gRan.clear();
    EXPECT_FALSE(gmRunSteps(steps, 3));
    EXPECT_EQ(gRan, (std::vector<std::string>{"first", "fails"}));
    // A step without a function fails too.
    const gmSTEP missing[] = {{"First", &First}, {"Missing", nullptr}, {"Later", &Later}};
    gRan.clear();
    EXPECT_FALSE(gmRunSteps(missing, 3));
    EXPECT_EQ(gRan, (std::vector<std::string>{"first"}));
    gRan.clear();
    // The count bounds the run: with 1, the failing second step is never reached and the result is
    // true.
    EXPECT_TRUE(gmRunSteps(steps, 1));
}

void TakeDownFirst() { gRan.emplace_back("first"); }
void TakeDownLater() { gRan.emplace_back("later"); }

TEST(WpnModule, AShutDownRunsEveryStepPastOneWithoutAFunction)
{
    // These steps return nothing, so none can stop the run, and a null function is passed over
    // where the start-up runner would fail.
    const gmSHUTDOWN_STEP steps[] = {{"first", &TakeDownFirst}, {"missing", nullptr}, {"later", &TakeDownLater}};
    gRan.clear();
    gmRunShutdownSteps(steps, 3);
    EXPECT_EQ(gRan, (std::vector<std::string>{"first", "later"}));
}

}   // namespace
