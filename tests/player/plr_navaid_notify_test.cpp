// The player's navigation-aid notices: the watch tells an entry and a
// leave once each as the player crosses the active aid's reach, nothing
// while it stays, a leave when the aid goes and when the watch is reset;
// without the hooks nothing is told.
#include "engine/player/plr_navaid_notify.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// The log of all notices since SetUp, "+name" for an entry and "-name" for a leave. It only grows
// within a test, so one string comparison checks the number of notices and their order.
std::string gNavaidTold;
bool gNavaidActive = true;
float gNavaidReach = 2.0f;

void NavaidTestNotice(const char* nameUser, bool inside)
{
    gNavaidTold += (inside ? "+" : "-") + std::string(nameUser);
}

bool NavaidTestArea(m3dV& centre, float& reach)
{
    // The centre and reach are filled in even when the aid is not active; only the returned flag
    // tells the watch to ignore them.
    centre = {1.0f, 0.0f, 0.0f};
    reach = gNavaidReach;
    return gNavaidActive;
}

class PlrNavaidNotify : public ::testing::Test {
protected:
    void SetUp() override
    {
        gNavaidTold.clear();
        gNavaidActive = true;
        gNavaidReach = 2.0f;
        plrSetNavaidNotice(&NavaidTestNotice);
        plrSetNavaidArea(&NavaidTestArea);
    }
    void TearDown() override
    {
        // The hooks are set for the whole program and outlive the fixture, so they are taken out
        // again for the tests that follow.
        plrSetNavaidNotice(nullptr);
        plrSetNavaidArea(nullptr);
    }
};

TEST_F(PlrNavaidNotify, TheWatchTellsEachCrossingOnce)
{
    // One watch runs through all the steps, since a crossing is the difference between this step
    // and the one before.
    plrNAVAID_WATCH watch;
    // Each `told` is the whole log after the step, not only what the step added. The distances
    // from (1, 0, 0) are 4, 1.9, 1, 3.5 and then 0, against a reach of 2.
    const struct {
        m3dV at;
        bool active;
        const char* told;
    } steps[] = {
        {{5.0f, 0.0f, 0.0f}, true, ""},
        {{2.9f, 0.0f, 0.0f}, true, "+hero"},   // within 2 of (1, 0, 0)
        {{1.0f, 1.0f, 0.0f}, true, "+hero"},
        {{1.0f, 0.0f, 3.5f}, true, "+hero-hero"},
        {{1.0f, 0.0f, 0.0f}, true, "+hero-hero+hero"},
        {{1.0f, 0.0f, 0.0f}, false, "+hero-hero+hero-hero"},   // the aid went
        {{1.0f, 0.0f, 0.0f}, false, "+hero-hero+hero-hero"},
    };
    for (const auto& step : steps) {
        gNavaidActive = step.active;
        watch.Step("hero", step.at);
        EXPECT_EQ(gNavaidTold, step.told) << step.at.x << " " << step.at.z;
    }
}

TEST_F(PlrNavaidNotify, BadPlacesAndReachesHoldNoOne)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const float reach : {-1.0f, nan}) {
        gNavaidReach = reach;
        plrNAVAID_WATCH watch;
        // The place is the centre itself, at distance 0, so only the reach can keep the user out.
        // Comparing squares alone would let -1 pass as a reach of 1.
        watch.Step("hero", m3dV{1.0f, 0.0f, 0.0f});
        EXPECT_FALSE(watch.IsInside()) << reach;
    }
    gNavaidReach = 2.0f;
    plrNAVAID_WATCH watch;
    watch.Step("hero", m3dV{nan, 0.0f, 0.0f});
    EXPECT_FALSE(watch.IsInside());
    EXPECT_EQ(gNavaidTold, "");
}

TEST_F(PlrNavaidNotify, AResetLeavesAndTheHooksAreOptional)
{
    plrNAVAID_WATCH watch;
    watch.Step("hero", m3dV{1.0f, 0.0f, 0.0f});
    watch.Reset("hero");
    // The first reset already told the leave, so the second adds nothing to the log.
    watch.Reset("hero");
    EXPECT_EQ(gNavaidTold, "+hero-hero");
    // The notice builds a std::string from the name, which must not be null; the bare "+" shows
    // that an empty name arrives instead.
    plrNavaidNotify(nullptr, true);
    EXPECT_EQ(gNavaidTold, "+hero-hero+");

    plrSetNavaidNotice(nullptr);
    plrSetNavaidArea(nullptr);
    plrNavaidNotify("hero", true);   // nothing to tell
    watch.Step("hero", m3dV{1.0f, 0.0f, 0.0f});
    EXPECT_FALSE(watch.IsInside()) << "no area without the hook";
    EXPECT_EQ(gNavaidTold, "+hero-hero+");
}

}   // namespace
