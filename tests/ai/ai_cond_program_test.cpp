// Strike situation tags, the AI condition programs tested against them,
// and the weapon user's slots, parameters and strikes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/ai/ai_cond_program.h"
#include "engine/ai/ai_weapon_user.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "tests/actor/ia_actor_test_support.h"

namespace {

// Tests three layers that build on one another: a strike situation is turned into a set of tags, a
// condition text is compiled into a program that such a set answers, and a weapon user picks
// strikes whose filters are those programs. Tags builds a set from literal names, and Texts turns
// one back into sorted strings. The condition tests are tables of text, set and expected answer,
// followed by sequences that reuse one program or set to show that nothing of its earlier state
// survives. The weapon user tests depend on call order, since enabling, locking, updating and
// starting a strike all change the same user.
std::vector<std::string> Texts(const aiSTRIKE_TAGS& tags)
{
    std::vector<std::string> out;
    for (dsSTRID tag : tags.GetTags())
        out.emplace_back(tag.GetStr());
    // The set keeps its own order, by the ids' addresses and not by spelling, so expected lists
    // can be written alphabetically only after this sort.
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

// One required field is enough to silence the merely allowed ones. Shot mode is the exception to
// "forbidden means no tag": required gives "mini" and "queue", while forbidden swaps "queue" for
// "single" and still keeps "mini". The start values produce neither "covered" nor "low_grav", and
// a locked situation produces no tags at all.
TEST(AiStrikeTags, RequiredFieldsAloneElseTheAllowedOnes)
{
    struct CASE {
        const char* what;
        aiSTRIKE_SITUATION situation;
        std::vector<std::string> tags;
    };
    // Starts from the default situation, so each case states only the fields it changes and the
    // others keep their start values.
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
        // BuildTags must replace the set, not add to it. The locked case depends on this most: it
        // expects an empty set, so the old tags have to go even when no new ones are made.
        s.tags.Add(dsSTRID("stale"));
        s.BuildTags();
        EXPECT_EQ(Texts(s.tags), c.tags) << c.what;
    }
}

// "!" binds tightest, then "&", then "|". For "a & !b | !a & b" with only b in the set, the left
// half is false and the right half is true, so the answer is true; with both words present each
// half fails.
TEST(AiCondition, EvaluatesTheParsedTextAgainstTheSet)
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
        {"a", Tags({}), false},
        {"A", Tags({"a"}), false},              // ids are case-sensitive
        {"", Tags({}), false},                  // does not compile: false
        {"(single", Tags({"single"}), false},   // does not compile: false
        {"a b", Tags({"a", "b"}), false},
        // A word used twice; six words (the evaluation table's most) and
        // seven (the program runs).
        {"a & !b | !a & b", Tags({"a", "b"}), false},
        {"a & !b | !a & b", Tags({"b"}), true},
        {"a & b & c & d & e & !f", Tags({"a", "b", "c", "d", "e"}), true},
        {"a & b & c & d & e & !f", Tags({"a", "b", "c", "d", "e", "f"}), false},
        {"a & b & c & d & e & f & !g", Tags({"a", "b", "c", "d", "e", "f"}), true},
        {"a & b & c & d & e & f & !g", Tags({"a", "b", "c", "d", "e", "f", "g"}), false},
        {"a & b & c & d & e & f & !g", Tags({"a", "b", "c", "d", "f"}), false},
    };
    for (const CASE& c : cases) {
        aiCONDITION program;
        // The result is ignored because some of the texts are malformed; for those the table
        // checks that Evaluate gives false.
        program.Parse(c.text);
        EXPECT_EQ(program.Evaluate(c.tags), c.expected) << c.text;
    }
    // A program never compiled is the empty one: true; one word set alone
    // answers for that word.
    EXPECT_TRUE(aiCONDITION().Evaluate(Tags({})));
    aiCONDITION single;
    single.SetSingle(dsSTRID("a"));
    EXPECT_TRUE(single.Evaluate(Tags({"a"})));
    EXPECT_FALSE(single.Evaluate(Tags({"b"})));
    // A text that no longer compiles forgets the table of the one before.
    ASSERT_TRUE(single.Parse("!a"));
    // The empty set satisfies "!a" but not the single word a, so true here shows that Parse
    // replaced the program made by SetSingle.
    EXPECT_TRUE(single.Evaluate(Tags({})));
    EXPECT_FALSE(single.Parse("!"));
    EXPECT_FALSE(single.Evaluate(Tags({})));
    // Twelve tags: the set is searched, not scanned.
    aiSTRIKE_TAGS many = Tags({"t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7", "t8", "t9", "front", "up"});
    aiCONDITION program;
    // The set holds "front" and "up". Because "&" binds tighter, "!up" restricts only "left", and
    // "front" alone makes the whole true. Read as "(front | back | left) & !up" it would be false.
    ASSERT_TRUE(program.Parse("front | back | left & !up"));
    EXPECT_TRUE(program.Evaluate(many));
    ASSERT_TRUE(program.Parse("back | left & !up"));
    EXPECT_FALSE(program.Evaluate(many));
}

// For each size the set holds the even-numbered ids below twice that size. Size 3 holds 0, 2 and
// 4, so 6 and every odd id must be missing. The largest index added is 38, within the 40 ids. A
// default id is never a member, not even of the empty set.
TEST(AiCondition, SetsOfEverySizeFindTheirMembersOnly)
{
    std::vector<dsSTRID> ids;
    for (int i = 0; i < 40; ++i)
        ids.emplace_back(("member_" + std::to_string(i)).c_str());
    for (int size = 0; size <= 20; ++size) {
        aiSTRIKE_TAGS set;
        for (int i = 0; i < size; ++i)
            set.Add(ids[size_t(2 * i)]);   // the even ones
        for (int i = 0; i < 40; ++i)
            EXPECT_EQ(set.Has(ids[size_t(i)]), i % 2 == 0 && i < 2 * size) << size << " " << i;
        EXPECT_FALSE(set.Has(dsSTRID()));
    }
}

// A set answers conditions through its mask of numbered words: the mask
// follows the set's changes and words numbered after it was made, and a
// condition over words past the numbered ones still answers by the set.
TEST(AiCondition, TheWordMaskFollowsTheSetAndWordsNumberedLater)
{
    aiSTRIKE_TAGS set;
    set.Add(dsSTRID("mask_a"));
    set.Add(dsSTRID("mask_late"));   // a word no condition has used yet
    aiCONDITION a;
    ASSERT_TRUE(a.Parse("mask_a & !mask_b"));
    EXPECT_TRUE(a.Evaluate(set));
    // The evaluation before this line has already used the set's mask, so a mask that was kept
    // unchanged would miss "mask_b" and still answer true.
    set.Add(dsSTRID("mask_b"));
    EXPECT_FALSE(a.Evaluate(set)) << "a tag added after the mask was made";
    aiCONDITION late;
    ASSERT_TRUE(late.Parse("mask_late"));
    EXPECT_TRUE(late.Evaluate(set)) << "a word numbered after the mask was made";
    // The second form takes a mask from the caller. It is fetched again for each call here, since
    // a mask taken before an Add or Clear would describe the old contents.
    EXPECT_TRUE(late.Evaluate(set, set.WordMask()));
    set.Clear();
    EXPECT_FALSE(late.Evaluate(set));
    EXPECT_FALSE(a.Evaluate(set, set.WordMask()));

    // Enough new words to use up the numbers: each condition still answers
    // as its words say, numbered or not.
    aiSTRIKE_TAGS many;
    // Each condition brings a word of its own and all share "mask_none", which is never added to
    // the set. That makes more than 80 words for at most 64 numbers, so some conditions must
    // answer from the set itself. All are parsed before any is evaluated, and every third word is
    // in the set.
    std::vector<aiCONDITION> conditions(80);
    for (int i = 0; i < 80; ++i) {
        const std::string word = "mask_many_" + std::to_string(i);
        ASSERT_TRUE(conditions[size_t(i)].Parse((word + " | mask_none").c_str()));
        if (i % 3 == 0)
            many.Add(dsSTRID(word.c_str()));
    }
    for (int i = 0; i < 80; ++i) {
        EXPECT_EQ(conditions[size_t(i)].Evaluate(many), i % 3 == 0) << i;
        EXPECT_EQ(conditions[size_t(i)].Evaluate(many, many.WordMask()), i % 3 == 0) << i;
    }
    EXPECT_LE(aiConditionWordCount(), 64);
    // A text that does not compile is false by either way.
    aiCONDITION broken;
    EXPECT_FALSE(broken.Parse("(mask_a"));
    EXPECT_FALSE(broken.Evaluate(many));
    EXPECT_FALSE(broken.Evaluate(many, many.WordMask()));
}

// Operators of one kind nest to the right: "a | b | c" becomes "a b c OR OR", not "a b OR c OR". A
// digit cannot start a word, so "9ab" gives "ab", while "a_1" keeps its digit. Quotes only
// separate words. Inside an open bracket the error for a stray symbol also says that a closing
// bracket was expected.
TEST(AiCondition, CompilesToRightNestedPostfixOrSaysWhyNot)
{
    struct CASE {
        const char* text;
        const char* program;   // postfix, when it compiles
        const char* error;     // else the reason
    };
    const CASE cases[] = {
        {"", nullptr, "Unexpected end of string, token expected"},
        {" \t ", nullptr, "Unexpected end of string, token expected"},
        {"a &", nullptr, "Unexpected end of string, token expected"},
        {"a b", nullptr, "'b': unexpected symbol"},
        {"(a", nullptr, "Unexpected end of string, closing bracket ')' expected"},
        {"(a b", nullptr, "'b': unexpected symbol, closing bracket ')' expected"},
        {"(a]", nullptr, "']': unexpected symbol, closing bracket ')' expected"},
        {"a || b", nullptr, "'|': unexpected symbol"},
        {"a - b", nullptr, "'-': unexpected symbol"},
        {"+a", nullptr, "'+': unexpected symbol"},
        {"!!a", "a NOT NOT", nullptr},
        {"9ab", "ab", nullptr},
        {"a_1 & \"b\"", "a_1 b AND", nullptr},
        {"a | b | c", "a b c OR OR", nullptr},
        {"a & b & c | d", "a b c AND AND d OR", nullptr},
        {"!x & (y | z)", "x NOT y z OR AND", nullptr},
    };
    for (const CASE& c : cases) {
        aiCONDITION program;
        // Gives the program earlier content, so a failed Parse must leave ToText empty instead of
        // showing the old word.
        program.SetSingle(dsSTRID("stale"));
        dsSTRING error;
        EXPECT_EQ(program.Parse(c.text, &error), c.program != nullptr) << c.text;
        EXPECT_STREQ(program.ToText().CStr(), c.program ? c.program : "") << c.text;
        EXPECT_STREQ(error.CStr(), c.error ? c.error : "") << c.text;
        EXPECT_EQ(program.HasFailed(), c.error != nullptr) << c.text;
    }
}

// Right nesting puts every operand of a chain on the stack before the first operator runs, so a
// chain of n words needs n places. Nested to the left, the same chain would never need more than
// two.
TEST(AiCondition, RefusesTextsPastTheStackAndTheNesting)
{
    aiCONDITION program;
    std::string chain = "a";
    for (int i = 1; i < aiCONDITION::MAX_PENDING; ++i)
        chain += " | a";
    ASSERT_TRUE(program.Parse(chain.c_str()));   // 63 words pending at once
    EXPECT_TRUE(program.Evaluate(Tags({"a"})));
    // One word more than the limit is refused at Parse, and the program then answers false
    // although "a" is in the set. The earlier successful program is not kept.
    EXPECT_FALSE(program.Parse((chain + " | a").c_str()));
    EXPECT_FALSE(program.Evaluate(Tags({"a"})));

    // Deep "!" and brackets end at the nesting bound, not the thread's stack.
    EXPECT_FALSE(program.Parse((std::string(100000, '!') + "a").c_str()));
    EXPECT_FALSE(program.Parse((std::string(100000, '(') + "a").c_str()));
    ASSERT_TRUE(program.Parse((std::string(aiCONDITION::MAX_NESTING, '!') + "a").c_str()));
    // An even number of "!" cancels out, so this expectation holds only while MAX_NESTING is even.
    // An odd bound would turn the answer to false.
    EXPECT_TRUE(program.Evaluate(Tags({"a"})));
    // NUL ends the text; bytes from 127 up separate words.
    EXPECT_TRUE(program.Parse("a\xff|b"));
    EXPECT_STREQ(program.ToText().CStr(), "a b OR");
}

// TEST_F takes the suite's name from a fixture class, so this empty one provides the name and
// inherits the actor test's set-up.
class AiIdSets : public actor_test::IaActorTest {};

TEST_F(AiIdSets, ReadFromASectionKeepTheirContentsWhenTheKeyIsMissing)
{
    const psSECTION section = psLOADER::Get()->ParseText(
        dsSTRING("set = [\"b\", \"a\", \"b\"]\nlist = [\"b\", \"a\", \"b\"]\nnone = []\n"), "root", "", "mem");
    aiSTRIKE_TAGS set = Tags({"old"});
    dsVECTOR<dsSTRID> list;
    list.Push(dsSTRID("old"));

    aiReadIdSet(section, "missing", set);
    aiReadIdList(section, "missing", list);
    EXPECT_EQ(Texts(set), std::vector<std::string>({"old"}));
    ASSERT_EQ(list.Count(), 1);

    // A key that is present replaces the contents, so "old" disappears. From b, a, b the set keeps
    // two ids, while the list keeps all three in the written order.
    aiReadIdSet(section, "set", set);
    EXPECT_EQ(Texts(set), std::vector<std::string>({"a", "b"}));
    aiReadIdList(section, "list", list);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_STREQ(list[0].GetStr(), "b");
    EXPECT_STREQ(list[1].GetStr(), "a");
    EXPECT_STREQ(list[2].GetStr(), "b");
    // The set is ordered by the ids' addresses: membership is a search.
    for (int32_t i = 1; i < set.Count(); ++i)
        EXPECT_LT(dsSORT_BY_ID::Compare(set.GetTags()[i - 1], set.GetTags()[i]), 0);
    // A key of an empty array empties both.
    aiReadIdSet(section, "none", set);
    aiReadIdList(section, "none", list);
    EXPECT_EQ(set.Count(), 0);
    EXPECT_EQ(list.Count(), 0);
}

class AiWeaponUser : public actor_test::IaActorTest {
protected:
    // The result of parsing the filter is dropped, so a malformed text such as "(single" still
    // yields a strike, one whose filter allows nothing. The name is set first because the control
    // event and the default filter are both taken from it.
    std::shared_ptr<aiSTRIKE_DESC> Strike(const char* name, const char* filter = "")
    {
        auto strike = std::make_shared<aiSTRIKE_DESC>();
        strike->name = dsSTRID(name);
        strike->eventCtrl = strike->name;
        // No filter text: the filter tests the strike's name, as a read one does.
        if (*filter == 0)
            strike->filter.SetSingle(strike->name);
        else
            strike->filter.Parse(filter);
        return strike;
    }
    // Slots are given this object's address. As a fixture member it outlives the weapon users,
    // which are locals of the test bodies.
    iaIACTOR m_gun;
};

TEST_F(AiWeaponUser, ASlotIsUsableOnceAllThreeBitsAreSet)
{
    aiWEAPON_USER user;
    const int32_t at = user.AddSlot(0, Strike("single"), &m_gun);
    const aiWEAPON_SLOT& slot = user.GetSlots()[at];
    // Two of the three enable bits are set from the start. The missing one is the user's, which is
    // why the description names only "ctrl-disabled" until SetUserEnable(true).
    EXPECT_EQ(slot.enableFlags, 0x300000u);
    EXPECT_TRUE(slot.IsValid());
    EXPECT_FALSE(slot.IsUsable());
    dsSTRING text;
    slot.DescribeFlags(text);
    EXPECT_STREQ(text.CStr(), "ctrl-disabled, ");

    user.SetUserEnable(true);
    EXPECT_TRUE(slot.IsUsable());
    // The result tells whether a slot matched the name, not whether the slot is usable afterwards:
    // "single" gives true while being switched off, and "burst" gives false because no slot has
    // that strike.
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
    // FindWeapon returns a slot index, so 0 is a hit and -1 means not found.
    EXPECT_EQ(user.FindWeapon(&m_gun), 0);
    EXPECT_EQ(user.FindWeapon(nullptr), -1);
}

TEST_F(AiWeaponUser, UsableStrikesFollowTheFilterAndTheLock)
{
    aiWEAPON_USER user;
    user.AddSlot(0, Strike("single", "single | mini"), &m_gun);
    user.AddSlot(0, Strike("broken", "(single"), &m_gun);
    user.SetUserEnable(true);
    // Grenade is required, so "grenade" is the only tag. "single | mini" does not match it, and
    // the second slot's filter did not compile, so neither slot qualifies.
    aiSTRIKE_SITUATION grenadeOnly;
    grenadeOnly.shotMode = aiTRI_FORBIDDEN;
    grenadeOnly.melee = aiTRI_FORBIDDEN;
    grenadeOnly.grenade = aiTRI_REQUIRED;
    EXPECT_FALSE(user.HasUsableStrike(grenadeOnly));   // the broken filter allows nothing
    aiSTRIKE_SITUATION single;
    // Shot mode forbidden with the rest at their start values gives grenade, melee, mini and
    // single, which satisfies the first slot's filter.
    single.shotMode = aiTRI_FORBIDDEN;
    EXPECT_TRUE(user.HasUsableStrike(single));

    EXPECT_TRUE(user.LockSlot(dsSTRID("single"), 1.0f));
    EXPECT_FALSE(user.LockSlot(dsSTRID("none_such"), 1.0f));
    // The tags still match, and the other slot can never qualify, so false here can come only from
    // the lock.
    EXPECT_FALSE(user.HasUsableStrike(single));
    EXPECT_FALSE(user.HasUsableStrikeNamed(dsSTRID("single")));
    // Update counts the lock down: 1.0 less 0.6 leaves about 0.4, still locked, and the following
    // 0.4 uses up the rest.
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

    // With no strike running the name reads "none", whereas an unknown parameter reads as an empty
    // string.
    EXPECT_STREQ(user.GetParam("CUR_STRIKE_NAME").CStr(), "none");
    EXPECT_STREQ(user.GetParam("other").CStr(), "");
    auto burst = Strike("burst");
    burst->timeShooting = aiVALUE_RANGE{2, 1.0f, 3.0f};
    const int32_t at = user.AddSlot(1, burst, &m_gun);
    // Both switch bits are set beforehand so that two effects can be seen: a refused start leaves
    // the caller's flags as they were, and EndStrike clears these bits.
    uint32_t flags = aiSTRIKE_SWITCH_A | aiSTRIKE_SWITCH_B;
    // The user has a single slot, so index 7 names none and the start is refused.
    EXPECT_FALSE(user.StartStrike(aiSTRIKE_REQUEST{7, {}}, flags));
    EXPECT_EQ(flags, aiSTRIKE_SWITCH_A | aiSTRIKE_SWITCH_B);
    ASSERT_TRUE(user.StartStrike(aiSTRIKE_REQUEST{at, {}}, flags));
    EXPECT_STREQ(user.GetParam("CUR_STRIKE_NAME").CStr(), "burst");
    EXPECT_EQ(user.CurrentStrikeName(), dsSTRID("burst"));
    EXPECT_EQ(flags & aiSTRIKE_RUNNING, aiSTRIKE_RUNNING);
    // The shooting time is taken from the strike's range, so only its bounds of 1 and 3 are
    // checked.
    EXPECT_GE(user.GetShootingTime(), 1.0f);
    EXPECT_LE(user.GetShootingTime(), 3.0f);
    EXPECT_FLOAT_EQ(user.GetReaimTimer(), 0.3f);
    user.EndStrike(flags);
    EXPECT_STREQ(user.GetParam("CUR_STRIKE_NAME").CStr(), "none");
    EXPECT_EQ(flags & (aiSTRIKE_SWITCH_A | aiSTRIKE_SWITCH_B), 0u);
    // EndStrike reports through the caller's flags as well, setting the ended bit while it clears
    // the switches.
    EXPECT_NE(flags & aiSTRIKE_ENDED, 0u);
}

}   // namespace
