// The victim-flags condition: no sensor, no victim or a victim without a
// use processor is false; else its condition on the victim's use flags, an
// absent or broken condition true.
#include "engine/smart/use_cond_victim_flags.h"

#include <string>

#include <gtest/gtest.h>

#include "engine/actor/ia_manager.h"
#include "engine/fsm/fsm_names.h"
#include "engine/fsm/use_sensors.h"
#include "tests/fsm/use_test_support.h"

namespace {

// The fixture adds the condition's registration to the use test set-up. The test builds its
// conditions from section text, evaluates them in the context of a player's processor, and changes
// what that processor's "victim" sensor holds between evaluations.
class UseCondVictimFlags : public usetest::UseTest {
protected:
    void SetUp() override
    {
        UseTest::SetUp();
        ASSERT_TRUE(useRegisterVictimFlagsCondition());
    }
    static dsREF_PTR<useCOND_VICTIM_FLAGS> Condition(const std::string& keys)
    {
        // keys is raw property text, one assignment to a line, pasted behind the type and the
        // sensor name.
        const psSECTION root = psLOADER::Get()->ParseText(
            dsSTRING(
                ("c { type = \"smt_fatality_victim_flags\"\n nameFatalitySensor = \"victim\"\n" + keys + " }").c_str()),
            "root", "", "test.ps");
        psSECTION section;
        EXPECT_TRUE(psDataToSection(root.GetValueAt(0), section));
        dsREF_PTR<ctrlCONDITION_DESC> made = ctrlCreateCondition(section.GetName(), section, "test", nullptr);
        // A description of another class casts to null, so the caller's assertion catches a wrong
        // type as well as a failed creation.
        return dsREF_PTR<useCOND_VICTIM_FLAGS>(dynamic_cast<useCOND_VICTIM_FLAGS*>(made.Get()));
    }
};

TEST_F(UseCondVictimFlags, TheVictimsUseFlagsDecide)
{
    usePROCESSOR* victimProcessor = StartUser("victim", false);
    ASSERT_NE(victimProcessor, nullptr);
    // Kept before the second StartUser call, so this stays the victim whatever that call does to
    // m_user.
    entENTITY* victim = m_user;
    Derive("bare", "entity", "properties { }\n");
    entENTITY* bare = StartEntity("bare", "bare_victim");
    usePROCESSOR* processor = StartUser("finisher", true);
    ASSERT_NE(processor, nullptr);
    ctrlCONTEXT& context = processor->GetContext();
    const uint32_t stunned = static_cast<uint32_t>(fsmNameIndex(dsSTRID("victim_test_stunned")));

    dsREF_PTR<useCOND_VICTIM_FLAGS> stunnedOnly = Condition("condition = \"victim_test_stunned\"\n");
    dsREF_PTR<useCOND_VICTIM_FLAGS> none = Condition("");
    // none has no condition key and broken has an unclosed bracket; both must still be created.
    dsREF_PTR<useCOND_VICTIM_FLAGS> broken = Condition("condition = \"(victim_test_stunned\"\n");
    ASSERT_TRUE(stunnedOnly && none && broken);

    // No victim in the sensor; a victim without a use processor.
    for (ctrlCONDITION_DESC* c : {stunnedOnly.Get(), none.Get(), broken.Get()})
        EXPECT_FALSE(c->Evaluate(context));
    useUserSensors(context)->Write(dsSTRID("victim"), bare);
    // none has no flags to fail on, so false here comes from the missing processor.
    EXPECT_FALSE(none->Evaluate(context));

    useUserSensors(context)->Write(dsSTRID("victim"), victim);
    EXPECT_FALSE(stunnedOnly->Evaluate(context));
    EXPECT_TRUE(none->Evaluate(context));
    EXPECT_TRUE(broken->Evaluate(context));
    // Set straight in the effective flags, so no frame has to run before the condition sees it.
    victimProcessor->GetContext().GetEffectiveFlags().Set(stunned);
    EXPECT_TRUE(stunnedOnly->Evaluate(context));

    // A victim gone is none.
    iaMANAGER::Get().RemoveObject(victim, nullptr);
    // The removal is completed by the purge; none was true for this victim before it.
    iaMANAGER::Get().Purge();
    EXPECT_FALSE(none->Evaluate(context));
}

}   // namespace
