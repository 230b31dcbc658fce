// Behaviour descriptors: the type words, the registry of the 23 types,
// creation by descriptor name, and presets ("$name", "preset" keys) with
// the hostile chains a file can hold.
#include <gtest/gtest.h>

#include <string>

#include "engine/ps/ps_loader.h"
#include "tests/ai/ai_behav_support.h"

namespace {

using bhv_test::BHV_FIXTURE;
using bhv_test::EVENT_UNIT;

// A fixture for tests that may replace the process-wide descriptors, which outlive a single test.
// Parse turns each top-level block of a text into a named descriptor of the returned section.
class AiBehavDesc : public BHV_FIXTURE {
protected:
    void TearDown() override
    {
        // An empty section goes back in, so a "p1" set by one test can't resolve as a preset in
        // the next.
        bhvSetGlobalDescriptors(psSECTION());
        BHV_FIXTURE::TearDown();
    }
    static psSECTION Parse(const char* text) { return psLOADER::Get()->ParseText(dsSTRING(text), "root", "", "mem"); }
};

TEST_F(AiBehavDesc, TypeWordsMakeTheirKindsInExactCase)
{
    struct CASE {
        const char* word;
        int32_t kind;
    };
    // Several words can share a kind: "WALK" and "RUN" both give bhvPATH_KIND, so the kind alone
    // doesn't tell them apart. Words without a kind, the empty word and null all give -1.
    const CASE cases[] = {
        {"SHOOT", bhvSNS_KIND},
        {"SNS", bhvSNS_KIND},
        {"WALK", bhvPATH_KIND},
        {"RUN", bhvPATH_KIND},
        {"SMART", bhvMAJOR_SMART},
        {"HO", bhvHO_KIND},
        {"STAY", bhvSTAY_KIND},
        {"IDLE", bhvIDLE_KIND},
        {"DNS", bhvDNS_KIND},
        {"MELEE", bhvMELEE_KIND},
        {"FLANK", bhvFLANK_KIND},
        {"TURRET", bhvTURRET_KIND},
        {"ATTACK", -1},
        {"DEFEND", -1},
        {"ALLY", -1},
        {"NONE", -1},
        {"walk", -1},
        {"", -1},
        {nullptr, -1},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(bhvKindOfType(c.word), c.kind) << (c.word ? c.word : "(null)");
}

TEST_F(AiBehavDesc, TheRegistryHoldsTheTypesUnderTheirParents)
{
    RegisterDescriptorTypes();
    RegisterDescriptorTypes();   // once
    // Counted after the second registration, so a repeated call that added entries would fail
    // here.
    EXPECT_EQ(bhvRegistry().GetEntryCount(), 24);
    EXPECT_STREQ(bhvRegistry().GetName().CStr(), "behavior");
    struct CASE {
        const char* type;
        const char* parent;
    };
    const CASE cases[] = {{"d_sns", "d_stay"},         {"d_snipe", "d_stay"},    {"d_idle", "d_stay"},
                          {"d_idle_smart", "d_smart"}, {"d_turret", "d_smart"},  {"d_major", "d_simple"},
                          {"d_flank", "d_simple"},     {"d_zero_path", "d_path"}};
    for (const CASE& c : cases) {
        const BRAND_ENTRY* entry = FindDescriptorType(c.type);
        ASSERT_NE(entry, nullptr) << c.type;
        ASSERT_NE(entry->parent, nullptr) << c.type;
        EXPECT_STREQ(entry->parent->name.CStr(), c.parent) << c.type;
        // The cast gives null for a prototype of another class, so this also proves that the entry
        // holds a descriptor.
        EXPECT_TRUE(dynamic_cast<bhvDESC*>(entry->prototype.Get())) << c.type;
    }
    EXPECT_EQ(FindDescriptorType("d_simple")->parent, nullptr);
    // The loop above has already found "d_sns", so this equality can't pass on two nulls. Unlike
    // these names, the type words are matched in exact case.
    EXPECT_EQ(FindDescriptorType("D_SNS"), FindDescriptorType("d_sns"));   // names ignore case
    EXPECT_EQ(FindDescriptorType("d_none"), nullptr);
    EXPECT_EQ(FindDescriptorType(nullptr), nullptr);
}

// The name picks a block of the set, and that block's type word picks the kind: "use" holds
// "SMART" and so makes bhvMAJOR_SMART. Creation gives null when the word has no kind ("attack"),
// the block has no type ("untyped") or there is no such block.
TEST_F(AiBehavDesc, CreationByNameReadsTheType)
{
    struct CASE {
        const char* name;
        int32_t kind;   // -1: nothing is made
    };
    const CASE cases[] = {
        {"shoot", bhvSNS_KIND}, {"walk", bhvPATH_KIND}, {"run", bhvPATH_KIND}, {"use", bhvMAJOR_SMART},
        {"attack", -1},         {"untyped", -1},        {"missing", -1},       {"", -1}};
    EVENT_UNIT unit;
    bhvSTACK stack(&unit);
    stack.SetDescriptorSet(Parse("shoot { type = \"SHOOT\" }\nwalk { type = \"WALK\" }\nrun { type = \"RUN\" }\n"
                                 "use { type = \"SMART\" }\nattack { type = \"ATTACK\" }\nuntyped { x = 1 }\n"));
    for (const CASE& c : cases) {
        bhvBASE* made = stack.CreateByName(c.name);
        EXPECT_EQ(made ? made->kind : -1, c.kind) << c.name;
        if (made) {
            // The behaviour carries its descriptor's name, "use", not the type word "SMART".
            EXPECT_STREQ(made->GetName(), c.name);
            // The test owns what CreateByName returned, so it deletes it and lowers the live count
            // by hand.
            delete made;
            aiSYSTEM::CountLiveBehaviours(-1);
        }
    }
}

TEST_F(AiBehavDesc, PresetsResolveAndLinkTheirFallbacks)
{
    // From "p1" the chain runs over "p2" to "p3", and the nearest value wins: a is 1 from "p1"
    // although "p2" has 2, b comes from "p2" and c from "p3".
    bhvSetGlobalDescriptors(Parse("p1 {\n a = 1\n preset = \"p2\"\n}\n"
                                  "p2 {\n a = 2\n b = 2\n preset = \"p3\"\n}\n"
                                  "p3 { c = 3 }\n"
                                  "loop_a {\n x = 1\n preset = \"loop_b\"\n}\n"
                                  "loop_b {\n y = 2\n preset = \"loop_a\"\n}\n"
                                  "self {\n z = 3\n preset = \"self\"\n}\n"));
    // These blocks are found by plain name, while "$p1" is looked up among the global descriptors.
    // A preset that doesn't exist leaves "lost" usable, but a block without keys counts as not
    // found.
    const psSECTION set = Parse("d {\n type = \"STAY\"\n a = 9\n preset = \"p1\"\n}\n"
                                "lost {\n type = \"STAY\"\n preset = \"nowhere\"\n}\n"
                                "\"$\" { type = \"IDLE\" }\n"
                                "empty { }\n");
    // Checked first, since a text that failed to parse would otherwise show up as missing
    // descriptors.
    ASSERT_FALSE(set.IsNull());
    ASSERT_FALSE(bhvGetGlobalDescriptors().IsNull());
    struct CASE {
        const char* name;
        bool found;
        const char* key;
        int value;
    };
    const CASE cases[] = {
        {"$p1", true, "a", 1},      {"$p1", true, "b", 2},   {"$p1", true, "c", 3},   // the preset's preset too
        {"d", true, "a", 9},        {"d", true, "b", 2},     {"d", true, "c", 3},     // own keys win
        {"lost", true, "a", -1},                                                      // still found
        {"$", true, "type", 0},                                                       // the plain name "$"
        {"$loop_a", true, "y", 2},  {"$self", true, "z", 3},                          // loops stop
        {"$nowhere", false, "", 0}, {"empty", false, "", 0}, {"missing", false, "", 0}, {"", false, "", 0},
    };
    for (const CASE& c : cases) {
        psSECTION out;
        ASSERT_EQ(bhvResolveDescriptor(c.name, set, out), c.found) << c.name;
        if (!c.found || !*c.key)
            continue;
        // The "$" row reads a string, so its value column is unused.
        if (std::string(c.key) == "type")
            EXPECT_STREQ(out.GetStringDef("type", dsSTRING()).CStr(), "IDLE");
        else
            EXPECT_EQ(out.GetIntDef(c.key, -1), c.value) << c.name << " " << c.key;
    }

    psSECTION linked;
    // Here the global name is given without the "$".
    EXPECT_TRUE(GlobalDescriptor("p3", linked));
    EXPECT_EQ(linked.GetIntDef("c", -1), 3);
    EXPECT_FALSE(GlobalDescriptor("p9", linked));
}

TEST_F(AiBehavDesc, ALongPresetChainIsCut)
{
    // Every block has a key of its own, so the keys present in the result show how far the chain
    // was followed.
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "p" + std::to_string(i) + " {\n v" + std::to_string(i) + " = 1\n preset = \"p" + std::to_string(i + 1) +
                "\"\n}\n";
    bhvSetGlobalDescriptors(Parse(text.c_str()));
    psSECTION out;
    // The set can be empty because a "$" name resolves among the global descriptors. Cutting the
    // chain is no failure: the call still returns true.
    ASSERT_TRUE(bhvResolveDescriptor("$p0", psSECTION(), out));
    EXPECT_EQ(out.GetIntDef("v0", 0), 1);
    // Sixteen links from "p0" are still merged and thirty are not; the exact limit between them is
    // left open.
    EXPECT_EQ(out.GetIntDef("v16", 0), 1);
    EXPECT_EQ(out.GetIntDef("v30", 0), 0);
}

}   // namespace
