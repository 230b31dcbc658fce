// The AI class description: the subsystem kinds with their warning, the
// keys whose stored value differs from the value read, the raised
// perception ranges, the voice, the "AI" sub-section's precedence and the
// inheritance of a class's values.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/actor/brand.h"
#include "engine/actor/ia_startup.h"
#include "engine/ai/ai_brain_desc.h"
#include "engine/ai/ai_registration.h"
#include "engine/ds/ds_ref.h"
#include "engine/ps/ps_loader.h"
#include "tests/actor/ia_actor_test_support.h"

namespace {

// Parses short description texts into fresh aiBRAIN_DESC objects and checks what they store:
// subsystem kinds and their warnings, converted or raised values, voices, speed entries, curves
// and masks. Most tests go through Read, which hands the text to the loader and lets the
// description declare its fields on the resulting section. Each call builds a new object, so
// whatever a text leaves out shows the built-in default. The last test goes through the actor
// brand instead, because inheritance needs registered parent and child classes.
class AiBrainDesc : public actor_test::IaActorTest {
protected:
    // The checks here are EXPECT rather than ASSERT, since gtest's fatal assertions return without
    // a value and so need a void function. A rejected subsystem kind or a value of the wrong type
    // must still leave IsParseOk true, because several tests pass such texts through here and then
    // look at the stored result.
    dsREF_PTR<aiBRAIN_DESC> Read(const char* text)
    {
        dsREF_PTR<aiBRAIN_DESC> desc(new aiBRAIN_DESC());
        const psSECTION section = psLOADER::Get()->ParseText(dsSTRING(text), "root", "", "mem");
        EXPECT_FALSE(section.IsNull()) << text;
        desc->DeclareFields(section, "test");
        EXPECT_TRUE(desc->IsParseOk()) << text;
        return desc;
    }
};

TEST_F(AiBrainDesc, TheBuiltInKindsAndPriority)
{
    const aiBRAIN_DESC desc;
    // Indexed by subsystem number, so the order must follow the aiSUB_ constants. If aiSUB_COUNT
    // grows and no entry is added, the missing one is silently zero and the loop compares against
    // that.
    const int32_t expected[aiSUB_COUNT] = {aiKIND_BATTLE, aiKIND_FULL, aiKIND_FULL, aiKIND_FULL,
                                           aiKIND_FULL,   aiKIND_NULL, aiKIND_FULL, aiKIND_BATTLE,
                                           aiKIND_FULL,   aiKIND_FULL, aiKIND_FULL, aiKIND_FULL};
    for (int32_t i = 0; i < aiSUB_COUNT; ++i)
        EXPECT_EQ(desc.GetKind(i), expected[i]) << aiSubsystemKey(i);
    EXPECT_EQ(desc.GetPriority(), 46);
    // A curve that was never read still has one key, which tells it from the two-key curve parsed
    // further down.
    EXPECT_EQ(desc.pitchVelCurve.spline.GetKeyCount(), 1);
}

TEST_F(AiBrainDesc, SubsystemKindsAreCheckedAgainstTheirLists)
{
    struct CASE {
        const char* text;
        int32_t subsystem;
        int32_t kind;
        const char* warning;   // null: none
    };
    // Acceptable kinds depend on the subsystem: "FULL" is refused for aim but taken for isa. A
    // refused value falls back to that subsystem's own default, BATTLE for aim and FULL for snd.
    // Case does not matter, as "idle" and "null" show, and a missing key gives the default without
    // a warning.
    const CASE cases[] = {
        {"subsystems { aim = \"idle\" }", aiSUB_AIM, aiKIND_IDLE, nullptr},
        {"subsystems { aim = \"FULL\" }", aiSUB_AIM, aiKIND_BATTLE,
         "Wrong value(\"FULL\") for key \"aim\"(acceptable values: [\"NULL\", \"IDLE\", \"BATTLE\"]). "
         "Changed to default(\"BATTLE\")."},
        {"subsystems { isa = \"FULL\" }", aiSUB_ISA, aiKIND_FULL, nullptr},
        {"subsystems { snd = \"IDLE\" }", aiSUB_SND, aiKIND_FULL,
         "Wrong value(\"IDLE\") for key \"snd\"(acceptable values: [\"NULL\", \"FULL\"]). Changed to "
         "default(\"FULL\")."},
        // A value that is no text counts as the empty one.
        {"subsystems { vision = 3 }", aiSUB_VISION, aiKIND_BATTLE,
         "Wrong value(\"\") for key \"vision\"(acceptable values: [\"NULL\", \"IDLE\", \"BATTLE\"]). "
         "Changed to default(\"BATTLE\")."},
        {"subsystems { body = \"null\" }", aiSUB_BODY, aiKIND_NULL, nullptr},
        {"subsystems { }", aiSUB_ISA, aiKIND_NULL, nullptr},
    };
    for (const CASE& c : cases) {
        const dsREF_PTR<aiBRAIN_DESC> desc = Read(c.text);
        EXPECT_EQ(desc->GetKind(c.subsystem), c.kind) << c.text;
        // Fatal, because the next check reads element 0 and an empty list has none.
        ASSERT_EQ(desc->GetWarnings().Count(), c.warning ? 1 : 0) << c.text;
        if (c.warning) {
            EXPECT_STREQ(desc->GetWarnings()[0].CStr(), c.warning);
        }
    }
}

TEST_F(AiBrainDesc, KeysStoredOtherwiseThanRead)
{
    // These readers capture nothing, which is what lets them convert to the plain function pointer
    // in CASE; a lambda with a capture would not compile there.
    const auto bigTurn = [](const aiBRAIN_DESC& d) { return d.modifiers.pathAngleBigTurn; };
    const auto collision = [](const aiBRAIN_DESC& d) { return d.flyObjects.distFlyObjCollisionSq; };
    const auto afraid = [](const aiBRAIN_DESC& d) { return d.flyObjects.distFlyObjAfraidSq; };
    const auto disable = [](const aiBRAIN_DESC& d) { return d.injury.injTimeDisable; };
    const auto side = [](const aiBRAIN_DESC& d) { return d.perception.battle.angleSeeSide; };
    const auto straight = [](const aiBRAIN_DESC& d) { return d.perception.battle.radSeeStraight; };
    const auto idleSide = [](const aiBRAIN_DESC& d) { return d.perception.idle.angleSeeSide; };
    struct CASE {
        const char* text;
        float (*stored)(const aiBRAIN_DESC&);
        float expected;
    };
    // The big-turn angle is read in degrees and stored as its cosine: 60 gives 0.5 and 90 gives 0.
    // Distances are stored squared, so 3 gives 9, but an absent key leaves the default 10 as it
    // is, not 100. The other rows take the larger of two keys: a lock time of 5 lifts a disable
    // time of 2 to 5, a straight angle of 40 lifts a side angle of 30 to 40, and a side radius of
    // 20 lifts the straight radius of 10 to 20.
    const CASE cases[] = {
        {"bhvModifiers { pathAngleBigTurn = 90 }", bigTurn, 0.0f},
        {"bhvModifiers { pathAngleBigTurn = 60 }", bigTurn, 0.5f},
        {"bhvModifiers { }", bigTurn, -1.0f},
        {"distFlyObjCollision = 3", collision, 9.0f},
        {"x = 1", collision, 10.0f},
        {"distFlyObjAfraid = 4", afraid, 16.0f},
        {"injTimeLockEnemy = 5\ninjTimeDisable = 2", disable, 5.0f},
        {"injTimeLockEnemy = 1\ninjTimeDisable = 2", disable, 2.0f},
        {"perception { angleSeeStraight = 40\nangleSeeSide = 30 }", side, 40.0f},
        {"perception { angleSeeStraight = 40\nangleSeeSide = 50 }", side, 50.0f},
        {"perception { radSeeStraight = 10\nradSeeSide = 20 }", straight, 20.0f},
        {"perception { idle { angleSeeStraight = 70\nangleSeeSide = 1 } }", idleSide, 70.0f},
    };
    // The tolerance is needed because a cosine computed from 90 degrees in floating point need not
    // be exactly 0.
    for (const auto& c : cases)
        EXPECT_NEAR(c.stored(*Read(c.text)), c.expected, 1e-5f) << c.text;
}

TEST_F(AiBrainDesc, TheVoiceNeedsACount)
{
    const dsREF_PTR<aiBRAIN_DESC> three = Read("voiceType = \"V\"\nvoiceCount = 3\nvoiceTeam = \"squad\"");
    // Indexed by the digit in the drawn name, so slot 0 stays unused. The ASSERT in the loop runs
    // before the indexing and keeps any other name from reaching it.
    bool seen[4] = {false, false, false, false};
    // The draw is random, so the test repeats it: with even odds, the chance that one of three
    // names is missing after 200 draws is negligible.
    for (int i = 0; i < 200; ++i) {
        const std::string name = three->DrawVoiceName().CStr();
        ASSERT_TRUE(name == "V1" || name == "V2" || name == "V3") << name;
        seen[name[1] - '0'] = true;
    }
    EXPECT_TRUE(seen[1] && seen[2] && seen[3]);
    EXPECT_STREQ(three->voice.voiceTeam.GetStr(), "squad");

    // A missing count and a count of 0 end alike: the type that was read is replaced by "mute".
    for (const char* text : {"voiceType = \"V\"", "voiceType = \"V\"\nvoiceCount = 0"}) {
        const dsREF_PTR<aiBRAIN_DESC> mute = Read(text);
        EXPECT_STREQ(mute->voice.voiceType.CStr(), "mute") << text;
        EXPECT_EQ(mute->voice.voiceCount, 0) << text;
    }
    // With a count of 1 the name is the bare type, with no number added.
    EXPECT_STREQ(Read("voiceType = \"V\"\nvoiceCount = 1")->DrawVoiceName().CStr(), "V");
    // The text "none" stands for no team and leaves the id invalid.
    EXPECT_FALSE(Read("voiceTeam = \"none\"")->voice.voiceTeam.IsValid());
    // The comparison with "mute" is case-sensitive: "MUTE" is a voice.
    EXPECT_STREQ(Read("voiceType = \"MUTE\"\nvoiceCount = 1")->voice.voiceType.CStr(), "MUTE");
}

TEST_F(AiBrainDesc, TheAISubSectionWinsAndKeysOfTheWrongTypeKeepTheirValue)
{
    const dsREF_PTR<aiBRAIN_DESC> desc = Read("heightLookAtPoint = 2\nabilities { useHO = false }\n"
                                              "AI { heightLookAtPoint = 3\nabilities { abilBoss = true } }\n"
                                              "navAssocDistance = \"far\"\ncountMaxMeleeEnemies = 4");
    EXPECT_FLOAT_EQ(desc->heightLookAtPoint, 3.0f);
    // The sub-section wins key by key, not block by block: the "abilities" inside "AI" does not
    // mention useHO, so the outer false survives beside the inner abilBoss.
    EXPECT_FALSE(desc->abilities.useHO);
    EXPECT_TRUE(desc->abilities.abilBoss);
    // A text where a number is expected leaves the default of -1.
    EXPECT_FLOAT_EQ(desc->navAssocDistance, -1.0f);
    EXPECT_EQ(desc->enemyChoice.countMaxMeleeEnemies, 4);
}

TEST_F(AiBrainDesc, SpeedEntriesKeepOnlyCompleteOnesWithRisingLimits)
{
    // "nameless" has no fsmEvent and is dropped, as is "half"; "walk" and "run" stay in the order
    // written. The limit of 3 for "run" does not exceed the 5 before it, so it is raised to just
    // above 5.
    const dsREF_PTR<aiBRAIN_DESC> desc = Read("speedList {\n stayFsmEvent = \"stay\"\n"
                                              " walk { fsmEvent = \"walk\"\n maxDist = 5 }\n"
                                              " run { fsmEvent = \"run\"\n maxDist = 3 }\n"
                                              " half { fsmEvent = \"half\"\n fsmTriggerEventOn = \"on\" }\n"
                                              " nameless { maxDist = 2 }\n}");
    EXPECT_STREQ(desc->stayFsmEvent.GetStr(), "stay");
    ASSERT_EQ(desc->speeds.Count(), 2);
    EXPECT_STREQ(desc->speeds[0].name.GetStr(), "walk");
    EXPECT_FLOAT_EQ(desc->speeds[0].maxDist, 5.0f);
    EXPECT_STREQ(desc->speeds[1].name.GetStr(), "run");
    EXPECT_GT(desc->speeds[1].maxDist, 5.0f);
    // The tolerance is smaller than the step of 0.00005, so a limit left at exactly 5 would fail
    // here too.
    EXPECT_NEAR(desc->speeds[1].maxDist, 5.00005f, 1e-5f);
}

TEST_F(AiBrainDesc, CurvesWalkThroughMasksAndPeerWeights)
{
    const dsREF_PTR<aiBRAIN_DESC> desc =
        Read("shiftAimPosInLowHO = \"0;1|2;3\"\nsounds { sounds_list { a { pitchVelCurve = \"0;1|10;2\" } } }\n"
             "bhvModifiers { NavAntiStuck { allowWalkThruPhys = false } moral = \"coward\" }\n"
             "navEdgePeerWeights { weightPeer_03 = 7 }");
    // Curve texts are "x;y" keys parted by "|", with straight lines between them: from (0, 1) to
    // (2, 3), the value at 1 is 2.
    EXPECT_FLOAT_EQ(desc->shiftAimPosInLowHO.Evaluate(1.0f), 2.0f);
    EXPECT_EQ(desc->pitchVelCurve.spline.GetKeyCount(), 2);
    // The curve is found inside a nested sounds_list entry; halfway from (0, 1) to (10, 2) it
    // gives 1.5.
    EXPECT_FLOAT_EQ(desc->pitchVelCurve.Evaluate(5.0f), 1.5f);
    // Manual objects keep blocking: the default set both of their bits.
    EXPECT_EQ(desc->modifiers.walkThruMask, aiWALK_BLOCK_PHYS | aiWALK_BLOCK_MANUAL);
    EXPECT_EQ(desc->modifiers.walkThruExclusion, aiWALK_EXCL_PHYS | aiWALK_EXCL_MANUAL);
    EXPECT_EQ(desc->modifiers.moral, aiMORAL_COWARD);
    // The number in the key is the index: weightPeer_03 sets element 3, while element 15 keeps its
    // default of 220.
    EXPECT_FLOAT_EQ(desc->peerWeights[3], 7.0f);
    EXPECT_FLOAT_EQ(desc->peerWeights[15], 220.0f);
    // A text that is no curve gives the flat one.
    EXPECT_FLOAT_EQ(Read("shiftAimPosInLowHO = \"none\"")->shiftAimPosInLowHO.Evaluate(500.0f), 0.0f);
}

TEST_F(AiBrainDesc, AChildClassInheritsItsParentsValues)
{
    // The unit classes must be registered before anything can derive from "ai_brain", and t_parent
    // must exist before t_child names it as its parent.
    ASSERT_TRUE(entInitEntities());
    ASSERT_TRUE(aiRegisterUnitClasses());
    BRAND_KIND* brand = iaGetActorBrand();
    const psSECTION parent = psLOADER::Get()->ParseText(
        dsSTRING("parentDesc = \"ai_brain\"\nsubsystems { isa = \"FULL\" }\nheightLookAtPoint = 2"), "root", "", "mem");
    const psSECTION child = psLOADER::Get()->ParseText(
        dsSTRING("parentDesc = \"t_parent\"\nAI { heightLookAtPoint = 4 }"), "root", "", "mem");
    ASSERT_NE(brand->DeriveDesc("t_parent", "ai_brain", parent), nullptr);
    ASSERT_NE(brand->DeriveDesc("t_child", "t_parent", child), nullptr);
    BRAND_ENTRY* entry = brand->FindDesc("t_child");
    // Parsing has to come before the prototype is read. It is asked for on the child alone, yet
    // the parent's values must turn up in the result.
    brand->ParseDescTree(entry);
    auto* desc = dynamic_cast<aiBRAIN_DESC*>(entry->prototype.Get());
    ASSERT_NE(desc, nullptr);
    // The built-in kind for isa is NULL and the child does not mention it, so FULL can only have
    // come from the parent.
    EXPECT_EQ(desc->GetKind(aiSUB_ISA), aiKIND_FULL);
    // The child's value sits in its "AI" sub-section and still overrides the parent's top-level 2.
    EXPECT_FLOAT_EQ(desc->heightLookAtPoint, 4.0f);
    dsCLASS_MASK mask;
    desc->GetClassMask(mask);
    EXPECT_TRUE(mask.Includes(aiBRAIN_DESC::ClassMask()));
}

}   // namespace
