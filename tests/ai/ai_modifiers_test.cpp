// Behaviour modifiers: the table's kinds and clamps, and the unit's order
// of asking (the body controller, then the components).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/ai/ai_modifiers.h"
#include "engine/ai/ai_state.h"
#include "engine/ai/ai_unit.h"
#include "tests/ai/ai_behav_support.h"

namespace {

// Checks how a named ability with a float value is written into a unit's state and read back,
// first on a bare aiSTATE and then through a unit. The name selects a field or some bits, and the
// kind of entry decides whether the value is thresholded, clamped or stored as it is. SetPar on a
// unit tries the body controller first and then the components, and returns false when none of
// them knows the name.
TEST(AiModifiers, FlagsSetAboveHalfAndInvertedFlagsBelowIt)
{
    struct CASE {
        const char* name;
        float value;
        uint32_t aiSTATE::*word;
        uint32_t bits;
        bool set;
    };
    const CASE cases[] = {
        {"isAggressive", 0.5f, &aiSTATE::aimWord, 0x10, false},
        {"isAggressive", 0.51f, &aiSTATE::aimWord, 0x10, true},
        {"isSkipDestr", 1.0f, &aiSTATE::stateWord, 0x400000, true},
        {"isAcceptFrFire", 1.0f, &aiSTATE::flags, 0x2000, true},
        {"isBeatAllUnits", 1.0f, &aiSTATE::flags, 0x4000, true},
        {"isForceHOPath", 1.0f, &aiSTATE::pathWord, 0x100, true},
        {"isDisablePathOptimization", 1.0f, &aiSTATE::pathWord, 0x1, true},
        {"force3DHONearEnemy", 1.0f, &aiSTATE::pathWord, 0x80, true},
        {"canAvoidGrenade", 1.0f, &aiSTATE::flags, 0x400, true},
        {"radarEnable", 0.5f, &aiSTATE::flags, 0x100, false},
        {"radarEnable", 0.49f, &aiSTATE::flags, 0x100, true},
        {"radarEnable", 0.49f, &aiSTATE::stateWord, 0x40000, true},
        {"mayGoAroundBlocker", 0.0f, &aiSTATE::pathWord, 0x2, true},
        {"mayGoAroundBlocker", 1.0f, &aiSTATE::pathWord, 0x2, false},
        {"isMeleeUnit", 1.0f, &aiSTATE::aimWord, 0x1000000, true},
        {"isEnableSmtDead", 1.0f, &aiSTATE::conditionFlags, 0x1000, true},
        {"isDropItems", 0.0f, &aiSTATE::conditionFlags, 0x4000, true},
        {"keepShootingWhenWounded", 1.0f, &aiSTATE::combatWord, 0x800, true},
        {"MayMeleeInSNS", 1.0f, &aiSTATE::aimWord, 0x4000000, true},
        {"KeepPosWhileStay", 0.0f, &aiSTATE::aimWord, 0x8000, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.value));
        aiSTATE state;
        // Start from the opposite so that both directions are seen.
        state.*c.word = c.set ? 0u : c.bits;
        EXPECT_TRUE(aiSetStateModifier(c.name, state, c.value));
        EXPECT_EQ((state.*c.word & c.bits) != 0, c.set);
    }
}

// The checks share one state, and those on the delay pair depend on the values left by the step
// before.
TEST(AiModifiers, NumbersKeepOrClampAndTheAlertDelayPairRaisesOnlyItsMaximum)
{
    aiSTATE state;
    EXPECT_TRUE(aiSetStateModifier("distFlank", state, -4.0f));
    EXPECT_FLOAT_EQ(state.distFlank, 0.0f);
    // Unlike distFlank, this number is stored as given, even when negative.
    EXPECT_TRUE(aiSetStateModifier("timeStuckWait", state, -4.0f));
    EXPECT_FLOAT_EQ(state.timeStuckWait, -4.0f);
    // The name and the field differ here: the value lands in smtDeathDist, unclamped.
    EXPECT_TRUE(aiSetStateModifier("smtDeathMaxDist", state, -2.0f));
    EXPECT_FLOAT_EQ(state.smtDeathDist, -2.0f);
    EXPECT_TRUE(aiSetStateModifier("hoAimedShootExtraTime", state, -1.0f));
    EXPECT_FLOAT_EQ(state.hoAimedShootExtraTime, 0.0f);
    // The field is an integer switch: 0.7 becomes 1, not the 0 that a plain cast would give.
    EXPECT_TRUE(aiSetStateModifier("contourShooting", state, 0.7f));
    EXPECT_EQ(state.contourShooting, 1);

    state.delayOnAlertMax = 2.0f;
    // Raising the minimum to 3 pushes the maximum from 2 up to 3.
    EXPECT_TRUE(aiSetStateModifier("delayOnAlertMin", state, 3.0f));
    EXPECT_FLOAT_EQ(state.delayOnAlertMin, 3.0f);
    EXPECT_FLOAT_EQ(state.delayOnAlertMax, 3.0f);
    // The reverse does not hold: a maximum of 1 is stored below the minimum of 3, which stays.
    // Readers of the pair cannot rely on minimum <= maximum.
    EXPECT_TRUE(aiSetStateModifier("delayOnAlertMax", state, 1.0f));
    EXPECT_FLOAT_EQ(state.delayOnAlertMin, 3.0f);
    EXPECT_FLOAT_EQ(state.delayOnAlertMax, 1.0f);
    // -5 is clamped to 0, which is below the maximum of 1, so the maximum stays as it is.
    EXPECT_TRUE(aiSetStateModifier("delayOnAlertMin", state, -5.0f));
    EXPECT_FLOAT_EQ(state.delayOnAlertMin, 0.0f);
    EXPECT_FLOAT_EQ(state.delayOnAlertMax, 1.0f);
}

TEST(AiModifiers, UnknownNamesAndNonNumbersChangeNothing)
{
    aiSTATE state;
    const aiSTATE before = state;
    // Names must match exactly: different case or a trailing space makes them unknown.
    for (const char* name : {"isaggressive", "isAggressive ", "", "noSuchKey"})
        EXPECT_FALSE(aiSetStateModifier(name, state, 1.0f)) << name;
    EXPECT_FALSE(aiSetStateModifier(nullptr, state, 1.0f));
    // Comparisons with NaN are false, so a plain threshold test would quietly clear a flag. The
    // call has to refuse the value and report it.
    EXPECT_FALSE(aiSetStateModifier("distFlank", state, std::numeric_limits<float>::quiet_NaN()));
    EXPECT_FALSE(aiSetStateModifier("isAggressive", state, std::numeric_limits<float>::quiet_NaN()));
    EXPECT_EQ(state.aimWord, before.aimWord);
    EXPECT_FLOAT_EQ(state.distFlank, before.distFlank);
    float stored = 0.0f;
    EXPECT_FALSE(aiGetStateModifier("noSuchKey", state, stored));
}

TEST(AiModifiers, TheStoredValueReadsBackAsTheAbility)
{
    aiSTATE state;
    // -1 is a value no ability reads as, so a call that left it unwritten would show.
    float stored = -1.0f;
    // radarEnable is inverted: 0 sets its bits. Reading gives the ability back, 0, and not the
    // state of the bits.
    ASSERT_TRUE(aiSetStateModifier("radarEnable", state, 0.0f));
    ASSERT_TRUE(aiGetStateModifier("radarEnable", state, stored));
    EXPECT_FLOAT_EQ(stored, 0.0f);
    // A flag keeps just on or off, so 0.9 comes back as 1.
    ASSERT_TRUE(aiSetStateModifier("isAggressive", state, 0.9f));
    ASSERT_TRUE(aiGetStateModifier("isAggressive", state, stored));
    EXPECT_FLOAT_EQ(stored, 1.0f);
}

// Adds nothing to the fixture; gtest takes the suite's name from the class.
class AiSetPar : public bhv_test::BHV_FIXTURE {};

TEST_F(AiSetPar, TheBodyControllerIsAskedFirstThenTheComponents)
{
    bhv_test::EVENT_UNIT unit;
    // The name is known, but without a body controller nobody takes it, so the call fails.
    EXPECT_FALSE(unit.SetPar("isForceAim", 1.0f));   // no body controller yet
    unit.SetBody(new aiBODY(&unit));
    EXPECT_TRUE(unit.SetPar("isForceAim", 1.0f));
    EXPECT_NE(unit.GetState().stateWord & aiSTATE_FORCE_AIM, 0u);
    // This ability is kept in two places, the state's aim word and the AI data flags. Both have to
    // follow the value, and switching it off clears the data flag again.
    EXPECT_TRUE(unit.SetPar("isMeleeUnit", 1.0f));
    EXPECT_NE(unit.GetState().aimWord & aiAIMWORD_MELEE_UNIT, 0u);
    EXPECT_NE(unit.GetAiData().flags & aiDATA_MELEE_UNIT, 0u);
    EXPECT_TRUE(unit.SetPar("isMeleeUnit", 0.0f));
    EXPECT_EQ(unit.GetAiData().flags & aiDATA_MELEE_UNIT, 0u);
    // A component's own name.
    EXPECT_FALSE(unit.SetPar("enableAlert_SEE", 0.0f));
    // The name belongs to this component, so the same call that failed above succeeds once it is
    // present.
    unit.GetSubsystems().isa.Reset(new aiISA_FULL(&unit));
    EXPECT_TRUE(unit.SetPar("enableAlert_SEE", 0.0f));
    EXPECT_FALSE(unit.GetSubsystems().isa->IsEnabled(aiALERT_SEE));
    EXPECT_FALSE(unit.SetPar("noSuchKey", 1.0f));
    EXPECT_FALSE(unit.SetPar(nullptr, 1.0f));
    // The component was built with the unit's address, so it is dropped while the unit still
    // exists.
    unit.GetSubsystems().Clear();
}

}   // namespace
