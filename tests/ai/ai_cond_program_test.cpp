// Strike situation tags, the AI condition programs tested against them,
// and the weapon user's slots, parameters and strikes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/ai/ai_cond_program.h"
#include "engine/ai/ai_weapon_user.h"
#include "tests/actor/ia_actor_test_support.h"

namespace {

std::vector<std::string> Texts(const aiSTRIKE_TAGS& tags)
{
    std::vector<std::string> out;
    for (dsSTRID tag : tags.GetTags())
        out.emplace_back(tag.GetStr());
    std::sort(out.begin(), out.end());
    return out;
}

aiSTRIKE_TAGS Tags(std::initializer_list<const char*> names)
{
    aiSTRIKE_TAGS tags;
    for (const char* name : names)
        tags.Add(dsSTRID(name));
    return tags;
}

TEST(AiStrikeTags, RequiredFieldsAloneElseTheAllowedOnes)
{
    struct CASE {
        const char* what;
        aiSTRIKE_SITUATION situation;
        std::vector<std::string> tags;
    };
    auto with = [](auto change) {
        aiSTRIKE_SITUATION s;
        change(s);
        return s;
    };
    const CASE cases[] = {
        {"shot mode required alone",
         with([](aiSTRIKE_SITUATION& s) {
             s.shotMode = aiTRI_REQUIRED;
             s.grenade = s.melee = aiTRI_FORBIDDEN;
         }),
         {"mini", "queue"}},
        {"shot mode required, the allowed others ignored",
         with([](aiSTRIKE_SITUATION& s) { s.shotMode = aiTRI_REQUIRED; }),
         {"mini", "queue"}},
        {"every tri-state allowed but shot mode forbidden",
         with([](aiSTRIKE_SITUATION& s) { s.shotMode = aiTRI_FORBIDDEN; }),
         {"grenade", "melee", "mini", "single"}},
        {"start values", aiSTRIKE_SITUATION(), {"grenade", "melee", "mini", "queue"}},
        {"gravity and covered required",
         with([](aiSTRIKE_SITUATION& s) { s.covered = s.lowGravity = aiTRI_REQUIRED; }),
         {"covered", "low_grav"}},
        {"locked", with([](aiSTRIKE_SITUATION& s) { s.locked = true; }), {}},
    };
    for (const CASE& c : cases) {
        aiSTRIKE_SITUATION s = c.situation;
        s.tags.Add(dsSTRID("stale"));
        s.BuildTags();
        EXPECT_EQ(Texts(s.tags), c.tags) << c.what;
    }
}

TEST(AiCondProgram, EvaluatesTheParsedTextAgainstTheTags)
{
    struct CASE {
        const char* text;
        aiSTRIKE_TAGS tags;
        bool expected;
    };
    const CASE cases[] = {
        {"!(a | b)", Tags({}), true},
        {"!(a | b)", Tags({"a"}), false},
        {"!(a | b)", Tags({"b"}), false},
        {"a & !b | c", Tags({"a"}), true},
        {"a & !b | c", Tags({"a", "b"}), false},
        {"a & !b | c", Tags({"a", "b", "c"}), true},
        {"a & (b | c)", Tags({"a", "c"}), true},
        {"a & (b | c)", Tags({"b", "c"}), false},
        {"", Tags({}), true},                   // no condition
        {"  ", Tags({"a"}), true},              // no condition
        {"(single", Tags({"single"}), false},   // does not compile: false
        {"a b", Tags({"a", "b"}), false},
    };
    for (const CASE& c : cases) {
        aiCOND_PROGRAM program;
        program.Compile(c.text);
        EXPECT_EQ(program.Evaluate(c.tags), c.expected) << c.text;
    }
}

TEST(AiCondProgram, CompilesToPostfixWithTheParsersErrors)
{
    aiCOND_PROGRAM program;
    ASSERT_TRUE(program.Compile("!(a | b)"));
    const dsVECTOR<aiCOND_PROGRAM::OP>& ops = program.GetProgram();
    ASSERT_EQ(ops.Count(), 4);
    EXPECT_EQ(ops[0].op, aiCOND_PROGRAM::OP_TEST);
    EXPECT_EQ(ops[0].name, dsSTRID("a"));
    EXPECT_EQ(ops[1].name, dsSTRID("b"));
    EXPECT_EQ(ops[2].op, aiCOND_PROGRAM::OP_OR);
    EXPECT_EQ(ops[3].op, aiCOND_PROGRAM::OP_NOT);

    struct CASE {
        const char* text;
        const char* error;
    };
    const CASE errors[] = {
        {"(single", "Unexpected end of string, closing bracket ')' expected"},
        {"a &", "Unexpected end of string, token expected"},
        {"a b", "'b': unexpected symbol"},
        {"+a", "'+': unexpected symbol"},
        {"(a]", "']': unexpected symbol, closing bracket ')' expected"},
    };
    for (const CASE& c : errors) {
        dsSTRING error;
        EXPECT_FALSE(program.Compile(c.text, &error)) << c.text;
        EXPECT_STREQ(error.CStr(), c.error) << c.text;
        EXPECT_TRUE(program.HasFailed());
        EXPECT_FALSE(program.Evaluate(Tags({"a", "b", "single"}))) << c.text;
    }
    // Deep right-nested brackets keep too many operands pending.
    std::string deep;
    for (int i = 0; i < 70; ++i)
        deep += "a|(";
    deep += "a";
    deep += std::string(70, ')');
    EXPECT_FALSE(program.Compile(deep.c_str()));
    EXPECT_FALSE(program.Evaluate(Tags({"a"})));
}

class AiWeaponUser : public actor_test::IaActorTest {
protected:
    std::shared_ptr<aiSTRIKE_DESC> Strike(const char* name, const char* filter = "")
    {
        auto strike = std::make_shared<aiSTRIKE_DESC>();
        strike->name = dsSTRID(name);
        strike->eventCtrl = strike->name;
        if (!strike->filter.Compile(filter) || strike->filter.IsEmpty())
            if (!strike->filter.HasFailed())
                strike->filter.SetSingle(strike->name);
        return strike;
    }
    iaIACTOR m_gun;
};

TEST_F(AiWeaponUser, ASlotIsUsableOnceAllThreeBitsAreSet)
{
    aiWEAPON_USER user;
    const int32_t at = user.AddSlot(0, Strike("single"), &m_gun);
    const aiWEAPON_SLOT& slot = user.GetSlots()[at];
    EXPECT_EQ(slot.enableFlags, 0x300000u);
    EXPECT_TRUE(slot.IsValid());
    EXPECT_FALSE(slot.IsUsable());
    dsSTRING text;
    slot.DescribeFlags(text);
    EXPECT_STREQ(text.CStr(), "ctrl-disabled, ");

    user.SetUserEnable(true);
    EXPECT_TRUE(slot.IsUsable());
    EXPECT_TRUE(user.SetSlotEnabledByScript(dsSTRID("single"), false));
    EXPECT_FALSE(user.SetSlotEnabledByScript(dsSTRID("burst"), false));
    EXPECT_FALSE(slot.IsUsable());
    EXPECT_TRUE(user.SetZeroGravityEnable(Tags({"single"}), false));
    EXPECT_FALSE(user.SetZeroGravityEnable(Tags({"melee"}), false));
    text.Clear();
    slot.DescribeFlags(text);
    EXPECT_STREQ(text.CStr(), "script-disabled, zerog-disabled, ");

    aiWEAPON_SLOT empty;
    EXPECT_FALSE(empty.IsValid());
    EXPECT_EQ(user.FindWeapon(&m_gun), 0);
    EXPECT_EQ(user.FindWeapon(nullptr), -1);
}

TEST_F(AiWeaponUser, UsableStrikesFollowTheFilterAndTheLock)
{
    aiWEAPON_USER user;
    user.AddSlot(0, Strike("single", "single | mini"), &m_gun);
    user.AddSlot(0, Strike("broken", "(single"), &m_gun);
    user.SetUserEnable(true);
    aiSTRIKE_SITUATION grenadeOnly;
    grenadeOnly.shotMode = aiTRI_FORBIDDEN;
    grenadeOnly.melee = aiTRI_FORBIDDEN;
    grenadeOnly.grenade = aiTRI_REQUIRED;
    EXPECT_FALSE(user.HasUsableStrike(grenadeOnly));   // the broken filter allows nothing
    aiSTRIKE_SITUATION single;
    single.shotMode = aiTRI_FORBIDDEN;
    EXPECT_TRUE(user.HasUsableStrike(single));

    EXPECT_TRUE(user.LockSlot(dsSTRID("single"), 1.0f));
    EXPECT_FALSE(user.LockSlot(dsSTRID("none_such"), 1.0f));
    EXPECT_FALSE(user.HasUsableStrike(single));
    EXPECT_FALSE(user.HasUsableStrikeNamed(dsSTRID("single")));
    user.Update(0.6f);
    EXPECT_FALSE(user.HasUsableStrikeNamed(dsSTRID("single")));
    user.Update(0.4f);
    EXPECT_TRUE(user.HasUsableStrikeNamed(dsSTRID("single")));
    user.LockSlot(dsSTRID("single"), 5.0f);
    user.LockSlot(dsSTRID("single"), -1.0f);   // unlocks
    EXPECT_TRUE(user.HasUsableStrike(single));
}

TEST_F(AiWeaponUser, ParametersAndTheCurrentStrike)
{
    aiWEAPON_USER user;
    struct SET {
        const char* name;
        float value;
        bool handled;
    };
    const SET sets[] = {{"spreadScale", 2.5f, true},
                        {"spreadWln", 0.25f, true},
                        {"mayShoot", 0.5f, true},
                        {"spreadAngle", 1.0f, false},
                        {"other", 1.0f, false}};
    for (const SET& s : sets)
        EXPECT_EQ(user.SetParam(s.name, s.value), s.handled) << s.name;
    EXPECT_FLOAT_EQ(user.GetSpreadScale(), 2.5f);
    EXPECT_FLOAT_EQ(user.GetSpreadWln(), 0.25f);
    EXPECT_FALSE(user.MayShoot());   // 0.5 is not above 0.5

    EXPECT_STREQ(user.GetParam("CUR_STRIKE_NAME").CStr(), "none");
    EXPECT_STREQ(user.GetParam("other").CStr(), "");
    auto burst = Strike("burst");
    burst->timeShooting = aiVALUE_RANGE{2, 1.0f, 3.0f};
    const int32_t at = user.AddSlot(1, burst, &m_gun);
    uint32_t flags = aiSTRIKE_SWITCH_A | aiSTRIKE_SWITCH_B;
    EXPECT_FALSE(user.StartStrike(aiSTRIKE_REQUEST{7, {}}, flags));
    EXPECT_EQ(flags, aiSTRIKE_SWITCH_A | aiSTRIKE_SWITCH_B);
    ASSERT_TRUE(user.StartStrike(aiSTRIKE_REQUEST{at, {}}, flags));
    EXPECT_STREQ(user.GetParam("CUR_STRIKE_NAME").CStr(), "burst");
    EXPECT_EQ(user.CurrentStrikeName(), dsSTRID("burst"));
    EXPECT_EQ(flags & aiSTRIKE_RUNNING, aiSTRIKE_RUNNING);
    EXPECT_GE(user.GetShootingTime(), 1.0f);
    EXPECT_LE(user.GetShootingTime(), 3.0f);
    EXPECT_FLOAT_EQ(user.GetReaimTimer(), 0.3f);
    user.EndStrike(flags);
    EXPECT_STREQ(user.GetParam("CUR_STRIKE_NAME").CStr(), "none");
    EXPECT_EQ(flags & (aiSTRIKE_SWITCH_A | aiSTRIKE_SWITCH_B), 0u);
    EXPECT_NE(flags & aiSTRIKE_ENDED, 0u);
}

}   // namespace
