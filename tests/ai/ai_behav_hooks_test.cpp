// The unit's hooks into the behaviour families: a command past its guard
// hands its arguments to its hook, and a hook left unset answers as a unit
// without that behaviour would.
#include <gtest/gtest.h>

#include <string>

#include "engine/ai/ai_behav_hooks.h"
#include "engine/ai/ai_unit.h"

namespace {

// Each case starts without hooks; the program's own (the families') come
// back after it.
class AiBehavHooks : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_saved = bhvGetFamilyHooks();
        bhvSetFamilyHooks(bhvFAMILY_HOOKS());
    }
    void TearDown() override { bhvSetFamilyHooks(m_saved); }

private:
    bhvFAMILY_HOOKS m_saved;
};

// What the avoidance hooks were called with.
struct AVOID_CALL {
    const aiUNIT* unit = nullptr;
    std::string command;
    std::string reactions;
    float delay = -1.0f;
};
AVOID_CALL gAvoidCall;

template <const char* COMMAND>
bool RecordAvoid(aiUNIT& unit, const char* reactions, float delayToStart)
{
    gAvoidCall = {&unit, COMMAND, reactions ? reactions : "(null)", delayToStart};
    return true;
}
constexpr char kGrenade[] = "grenade";
constexpr char kBonfire[] = "bonfire";

TEST_F(AiBehavHooks, TheAvoidanceCommandsAvoidNothingWithoutTheirHooksAndHandTheirArgumentsToThem)
{
    aiUNIT unit;
    gAvoidCall = AVOID_CALL();
    EXPECT_FALSE(unit.AvoidGrenade("RollAway", 0.5f));
    EXPECT_FALSE(unit.AvoidBonfire("Wait", 0.0f));
    EXPECT_EQ(gAvoidCall.unit, nullptr);
    EXPECT_TRUE(unit.AvoidTimedBomb("RollAway", 0.0f));   // never avoided: no hook to ask

    bhvFAMILY_HOOKS hooks;
    hooks.avoidGrenade = &RecordAvoid<kGrenade>;
    hooks.avoidBonfire = &RecordAvoid<kBonfire>;
    bhvSetFamilyHooks(hooks);
    struct CASE {
        bool (aiUNIT::*command)(const char*, float);
        const char* reactions;
        float delay;
        const char* hook;
    };
    const CASE cases[] = {
        {&aiUNIT::AvoidGrenade, "FallDown,RollAway", 0.5f, kGrenade},
        {&aiUNIT::AvoidBonfire, "Wait", 2.0f, kBonfire},
        {&aiUNIT::AvoidGrenade, nullptr, 0.0f, kGrenade},
    };
    for (const CASE& c : cases) {
        gAvoidCall = AVOID_CALL();
        EXPECT_TRUE((unit.*c.command)(c.reactions, c.delay)) << c.hook;
        EXPECT_EQ(gAvoidCall.unit, &unit) << c.hook;
        EXPECT_EQ(gAvoidCall.command, c.hook);
        EXPECT_EQ(gAvoidCall.reactions, c.reactions ? c.reactions : "(null)") << c.hook;
        EXPECT_FLOAT_EQ(gAvoidCall.delay, c.delay) << c.hook;
    }
}

}   // namespace
