// Statistic items: their sections, rules, conditions and aggregations.
#include "engine/user/stat_item.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/ds/ds_optable.h"
#include "engine/user/stat_event_rule.h"
#include "tests/user/stat_test_support.h"
#include "tests/user/user_test_support.h"

namespace usertest {
namespace {

using stattest::Fire;
using stattest::Parse;
using stattest::Text;

// A set of user counters of one player id.
class COUNTERS : public statITEM_SET {
public:
    explicit COUNTERS(int playerId = -1) : statITEM_SET(playerId) {}
    // The section is loaded before the item is stored, so a failed item is destroyed here and the
    // set keeps no trace of it. The caller sees the failure as an empty id. Repeated ids are not
    // refused.
    dsSTRID CreateItem(const psSECTION& section) override
    {
        auto item = std::make_unique<statUSER_COUNTER>();
        if (!item->Load(section, *this))
            return dsSTRID();
        items.push_back(std::move(item));
        return items.back()->GetId();
    }
    // Searches in order of creation, so the first of two items with the same id is found. The
    // pointer stays owned by the set.
    statITEM* FindItem(dsSTRID id) const override
    {
        for (const auto& item : items)
            if (item->GetId() == id)
                return item.get();
        return nullptr;
    }
    // The text must describe an item that loads, because the result is taken from the end of the
    // list. The reference stays valid while more items are made: a growing vector moves the
    // pointers, not the counters. Without Activate the item would not count.
    statUSER_COUNTER& Make(const char* text)
    {
        CreateItem(Parse(text));
        items.back()->Activate();
        return *items.back();
    }
    std::vector<std::unique_ptr<statUSER_COUNTER>> items;
};

class STAT_ITEM : public USER_FIXTURE {};

TEST_F(STAT_ITEM, OperatorNames)
{
    // The names are case-sensitive. An empty or unknown name falls back to equality, so "ne" gives
    // dsOP_EQ and not dsOP_NE.
    const std::pair<const char*, int> cases[] = {{"EQ", dsOP_EQ}, {"", dsOP_EQ},   {"LT", dsOP_LT},
                                                 {"GT", dsOP_GT}, {"LE", dsOP_LE}, {"GE", dsOP_GE},
                                                 {"NE", dsOP_NE}, {"ne", dsOP_EQ}, {"XX", dsOP_EQ}};
    for (const auto& [name, op] : cases)
        EXPECT_EQ(statParseOperator(dsSTRID(name)), op) << name;
}

TEST_F(STAT_ITEM, RulesComeFromEventElseEvents)
{
    COUNTERS set;
    // Only "event" counts: "events" is not read beside it.
    statUSER_COUNTER& both = set.Make("id = both; event = { name = ev_a }; events = [ { name = ev_b } ]");
    // A rule without "name" is dropped; the item keeps the others.
    statUSER_COUNTER& list = set.Make("id = list; events = [ { name = ev_a }, { action = reset }, { name = ev_b } ]");
    // An item without rules is still a valid item; it just never counts.
    statUSER_COUNTER& none = set.Make("id = none");
    Fire("ev_a");
    Fire("ev_b");
    EXPECT_EQ(both.GetValue(), 1);
    EXPECT_EQ(list.GetValue(), 2);
    EXPECT_EQ(none.GetValue(), -1);   // 0 reads as -1
}

TEST_F(STAT_ITEM, EventParameterAndStateConditions)
{
    COUNTERS set;
    // The hit with 5 fails 5 >= 10 and the one with 12 passes, which gives 1. The second condition
    // has no value and does not block that hit, although "ignored" is not among its parameters.
    statUSER_COUNTER& big = set.Make("id = big; event = { name = hit; event_params = [ { name = dmg; value = 10; "
                                     "op = GE }, { name = ignored } ] }");
    statUSER_COUNTER& inMode =
        set.Make("id = mode; event = { name = hit; state_condition = [ { name = StatMode; value = 2 } ] }");
    Fire("hit");   // no parameters: every parameter condition fails
    Fire("hit", {{"dmg", dsDATA(5)}});
    Fire("hit", {{"dmg", dsDATA(12)}});
    EXPECT_EQ(big.GetValue(), 1);
    EXPECT_EQ(inMode.GetValue(), -1);   // the variable is unset
    // The variable is set after the item was loaded, so the condition has to read it when the
    // event arrives. It names no "op" and compares for equality.
    dsEVENT_MGR::SetVar(dsEVENT_MGR::RegisterVarByText("StatMode", false), dsDATA(2));
    Fire("hit");
    EXPECT_EQ(inMode.GetValue(), 1);
}

TEST_F(STAT_ITEM, PlayerDependentRulesCountTheirPlayerOnly)
{
    // The set's player id is the one that "plr_dependent" rules compare with the event's
    // "player_id". A missing id does not stand for -1: of the three kills, just the last one
    // counts.
    COUNTERS set(-1);
    statUSER_COUNTER& counter = set.Make("id = kills; event = { name = kill; plr_dependent = true }");
    Fire("kill");
    Fire("kill", {{"player_id", dsDATA(0)}});
    Fire("kill", {{"player_id", dsDATA(-1)}});
    EXPECT_EQ(counter.GetValue(), 1);
}

TEST_F(STAT_ITEM, AggregationsAmountsAndActions)
{
    COUNTERS set;
    statUSER_COUNTER& sum = set.Make("id = sum; events = [ { name = add; value_param = n }, { name = clr; action = "
                                     "reset } ]");
    statUSER_COUNTER& last = set.Make("id = last; aggregation = last; event = { name = add; value_param = n }");
    statUSER_COUNTER& min = set.Make("id = min; aggregation = min; event = { name = add; value_param = n }");
    statUSER_COUNTER& max = set.Make("id = max; aggregation = max; event = { name = add; value_param = n }");
    Fire("add", {{"n", Text("5")}});   // the string "5" adds 5
    Fire("add", {{"n", dsDATA(3)}});
    Fire("add", {{"n", Text("many")}});   // does not convert: nothing
    // 5 + 3 = 8; the text "many" leaves every one of the four counters unchanged.
    EXPECT_EQ(sum.GetValue(), 8);
    EXPECT_EQ(last.GetValue(), 3);
    EXPECT_EQ(min.GetValue(), -1);   // starts at 0, positive amounts keep it there
    EXPECT_EQ(max.GetValue(), 5);
    Fire("add");   // without the parameter the amount is 1
    EXPECT_EQ(sum.GetValue(), 9);
    Fire("clr");
    EXPECT_EQ(sum.GetValue(), -1);
    // The reset has put the counter back to 0, so if the next "add" were still counted it would
    // read 1 instead of -1.
    sum.Deactivate();
    Fire("add");
    EXPECT_EQ(sum.GetValue(), -1);
}

TEST_F(STAT_ITEM, UnknownAggregationFailsTheCounterButNotTheUserCounter)
{
    COUNTERS set;
    statCOUNTER counter;
    // Aggregation names are case-sensitive: "max" is known, "MAX" is not. Both classes stay at
    // SUM, but statCOUNTER reports the failure and statUSER_COUNTER still loads.
    EXPECT_FALSE(counter.Load(Parse("id = c; aggregation = MAX"), set));
    EXPECT_EQ(counter.GetAggregation(), statCOUNTER::SUM);
    statUSER_COUNTER user;
    EXPECT_TRUE(user.Load(Parse("id = c; aggregation = MAX"), set));
    EXPECT_EQ(user.GetAggregation(), statCOUNTER::SUM);
}

TEST_F(STAT_ITEM, UnnamedItemsAreNumberedInTurn)
{
    COUNTERS set;
    statUSER_COUNTER first;
    statUSER_COUNTER second;
    // A missing id and an empty one are treated alike: both items get a generated name.
    first.Load(Parse("RP = 1"), set);
    second.Load(Parse("id = \"\""), set);
    int a = -1;
    int b = -1;
    ASSERT_EQ(std::sscanf(first.GetId().GetStr(), "_%d_unnamed_stat_item", &a), 1) << first.GetId().GetStr();
    ASSERT_EQ(std::sscanf(second.GetId().GetStr(), "_%d_unnamed_stat_item", &b), 1) << second.GetId().GetStr();
    // Just the step between the two numbers is checked, because items made by earlier tests may
    // already have used some.
    EXPECT_EQ(b, a + 1);
    // The number is padded with zeros to three digits, so the length is fixed for numbers below
    // 1000.
    EXPECT_EQ(std::strlen(first.GetId().GetStr()), std::strlen("_000_unnamed_stat_item"));
}

TEST_F(STAT_ITEM, SumCountersRewardEveryAggregation)
{
    m_log.Watch({"Stat_AddReward"});
    COUNTERS set;
    // The reward belongs to the rule being met, not to the amount added: "x" adds nothing, yet
    // RP=4 is raised.
    set.Make("id = rp; RP = 4; event = { name = add; value_param = n }");
    set.Make("id = none; event = { name = add }");   // RP 0: no reward
    Fire("add", {{"n", Text("x")}});                 // rewarded though the amount does not convert
    EXPECT_EQ(EVENT_LOG::Take(), std::vector<std::string>{"Stat_AddReward RP=4"});
}

TEST_F(STAT_ITEM, RuleOfADestroyedItemIgnoresItsEvents)
{
    COUNTERS set;
    set.Make("id = gone; event = { name = add }");
    statEVENT_RULE rule(-1);
    ASSERT_TRUE(rule.Load(Parse("name = add")));
    {
        statUSER_COUNTER item;
        // The rule does not own the item. The inner block ends the item's life before the rule
        // subscribes, so the event meets a rule whose item is gone.
        rule.SetItem(&item);
    }
    rule.Subscribe();
    Fire("add");   // the weak reference is null: nothing happens
    // The rule does not unsubscribe itself on finding its item gone.
    EXPECT_TRUE(rule.IsSubscribed());
}

}   // namespace
}   // namespace usertest
