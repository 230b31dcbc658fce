// The behaviour object: its end result and end report, the linked
// behaviours a failure tells, ids, kind texts, hook ids and dump lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ai/ai_behav_support.h"

namespace {

using bhv_test::BHV_FIXTURE;
using bhv_test::EVENT_UNIT;
using bhv_test::Push;
using bhv_test::TEST_BHV;

class AiBehaviour : public BHV_FIXTURE {
protected:
    // The text with each separator 0x01 shown as "|".
    static std::string Bars(const dsSTRING& text)
    {
        std::string out(text.CStr());
        // The bytes are replaced in a copy, so the dumped text itself keeps its separators.
        for (char& c : out)
            c = c == '\x01' ? '|' : c;
        return out;
    }
};

// Both orders end in bhvRESULT_FAILURE, so the result alone can't tell them apart. What differs is
// the message: Fail on a worker still open tells the linked behaviour, while Fail after Finish
// only changes the result.
TEST_F(AiBehaviour, FailBeforeFinishTellsTheLinkedAndFinishBeforeFailDoesNot)
{
    struct CASE {
        bool failFirst;
        bool told;
    };
    for (const CASE c : {CASE{true, true}, CASE{false, false}}) {
        EVENT_UNIT unit;
        bhvSTACK stack(&unit);
        TEST_BHV* linked = Push(stack, "linked");
        ASSERT_NE(linked, nullptr);
        // The worker is pushed by hand because Push has no way to pass linked ids. It goes in as
        // the second entry, so Entry(1) below is the worker.
        bhvPARAMS params;
        params.kind = bhvSNS_KIND;
        params.linkedIds.Push(linked->id);
        ASSERT_TRUE(stack.PushByParams(params, false, "worker"));
        bhvBASE* worker = stack.Entry(1);
        stack.Settle();
        // Drops what starting the two behaviours logged; from here on the log holds only what
        // ending the worker causes.
        Take();
        if (c.failFirst) {
            worker->Fail();
            worker->Finish();
        } else {
            worker->Finish();
            worker->Fail();
        }
        EXPECT_EQ(worker->Result(), bhvRESULT_FAILURE);
        // The linked behaviour hears the id and the kind of the one that failed. The 12 is
        // bhvSNS_KIND, so a worker with id 5 gives "linked:OnLinkedFailed 5 12".
        const std::vector<std::string> told = {"linked:OnLinkedFailed " + std::to_string(worker->id) + " 12"};
        EXPECT_EQ(Take(), c.told ? told : std::vector<std::string>{}) << c.failFirst;
    }
}

// A full report is two events that both carry the behaviour's name: first OnBhvEnd, then one
// chosen by the result. A removed unit still gets the first but not the second.
TEST_F(AiBehaviour, TheEndReportFollowsTheResultAndTheUnit)
{
    struct CASE {
        const char* name;
        void (*end)(bhvBASE&);
        uint32_t unitFlags;
        bool background;
        std::vector<std::string> heard;
    };
    // The row with the empty lambda never ends its behaviour, and an end without a result is
    // reported as terminate.
    const CASE cases[] = {
        {"walk", [](bhvBASE& b) { b.Finish(); }, 0, false, {"unit:OnBhvEnd walk", "unit:OnBhvEndSuccess walk"}},
        {"walk", [](bhvBASE& b) { b.Fail(); }, 0, false, {"unit:OnBhvEnd walk", "unit:OnBhvEndFailed walk"}},
        // Cancelled after a success: terminate.
        {"walk",
         [](bhvBASE& b) {
             b.Finish();
             b.flags |= bhvCANCELLED;
         },
         0,
         false,
         {"unit:OnBhvEnd walk", "unit:OnBhvEndTerminate walk"}},
        {"walk", [](bhvBASE&) {}, 0, false, {"unit:OnBhvEnd walk", "unit:OnBhvEndTerminate walk"}},
        {"walk", [](bhvBASE& b) { b.Finish(); }, 0, true, {}},         // background
        {"no script", [](bhvBASE& b) { b.Finish(); }, 0, false, {}},   // reports nothing
        {"", [](bhvBASE& b) { b.Finish(); }, 0, false, {}},
        {"walk", [](bhvBASE& b) { b.Finish(); }, aiFLAG_DEAD, false, {}},   // out of action
        {"walk", [](bhvBASE& b) { b.Finish(); }, aiFLAG_DEAD_ALT, false, {}},
        {"walk", [](bhvBASE& b) { b.Finish(); }, aiFLAG_REMOVED, false, {"unit:OnBhvEnd walk"}},
    };
    for (const CASE& c : cases) {
        EVENT_UNIT unit;
        unit.GetState().conditionFlags = c.unitFlags;
        // No stack is involved: the test sets the name and flags itself and calls OnEnded
        // directly.
        TEST_BHV behaviour(&unit);
        behaviour.SetName(c.name);
        if (c.background)
            behaviour.flags |= bhvBACKGROUND;
        c.end(behaviour);
        Take();
        behaviour.OnEnded();
        // The second call must add nothing, as the expected list holds one report only.
        behaviour.OnEnded();   // never twice
        EXPECT_EQ(Take(), c.heard) << c.name << " " << c.unitFlags;
    }
}

TEST_F(AiBehaviour, IdsRunOverTwentyFourBitsThenStartAgain)
{
    EVENT_UNIT unit;
    bhvSTACK stack(&unit);
    // 0xFFFFFF is 16777215, the largest id of 24 bits. The first behaviour takes it and the second
    // starts again at 0.
    aiSYSTEM::SetNextBehaviourId(0xFFFFFF);
    const int32_t live = aiSYSTEM::LiveBehaviours();
    bhvBASE* last = stack.CreateByKind(bhvSTAY_KIND);
    bhvBASE* first = stack.CreateByKind(bhvSTAY_KIND);
    EXPECT_EQ(last->id, 16777215);
    EXPECT_EQ(first->id, 0);
    EXPECT_EQ(last->kind, bhvSTAY_KIND);
    EXPECT_EQ(aiSYSTEM::LiveBehaviours(), live + 2);
    // These two were created but never pushed, so the test deletes them itself and takes them off
    // the live count, which would otherwise stay two too high for later tests.
    delete last;
    delete first;
    aiSYSTEM::CountLiveBehaviours(-2);
}

TEST_F(AiBehaviour, DumpLines)
{
    EVENT_UNIT unit;
    TEST_BHV plain(&unit);
    plain.kind = bhvSTAY_KIND;
    plain.SetName("no script");
    dsSTRING line;
    plain.DumpLine(line);
    // A behaviour without an id shows a placeholder, and the name "no script" does not appear in
    // the line at all.
    EXPECT_EQ(Bars(line), "[-UNDEF-]|STAY| |<== MAJOR");

    TEST_BHV ended(&unit);
    ended.kind = bhvSNS_KIND;
    ended.id = 42;
    ended.SetName("wait");
    ended.flags |= bhvBACKGROUND | bhvFINISHED;
    dsSTRING appended("x");
    ended.DumpLine(appended);
    // DumpLine appends: text already in the string is kept and parted from the new line by a
    // separator. The id is right-aligned to ten characters, and a background behaviour has no
    // MAJOR mark.
    EXPECT_EQ(Bars(appended), "x|[        42]|SNS|wait| |CANCELLED");
}

TEST_F(AiBehaviour, KindTextsNamesAndHookIds)
{
    struct CASE {
        int32_t kind;
        const char* text;
    };
    // The rows sit at the edges of the named kinds: 26, 32 and 36 have texts, while their
    // neighbours 27, 31 and 37 fall back to UNKNOWN, as do the gap at 2 and a negative kind.
    const CASE cases[] = {{0, "ERR_SIMPLE"},   {1, "DEAD"},     {2, "UNKNOWN"},  {12, "SNS"},
                          {26, "MAJOR_SMART"}, {27, "UNKNOWN"}, {31, "UNKNOWN"}, {32, "DRO_MAJOR_PATH"},
                          {36, "TEACH_HO"},    {37, "UNKNOWN"}, {-1, "UNKNOWN"}};
    for (const CASE& c : cases)
        EXPECT_STREQ(bhvKindName(c.kind), c.text) << c.kind;

    EXPECT_STREQ(bhvMakeHookId("HO", "NoticeWounded").GetStr(), "On_HO_NoticeWounded");

    TEST_BHV named(nullptr);
    // SetName keeps the first 63 characters, so a name of 100 is cut without an error.
    const std::string longName(100, 'n');
    named.SetName(longName.c_str());
    EXPECT_EQ(std::string(named.GetName()), longName.substr(0, 63));
}

TEST_F(AiBehaviour, TheHookCallerNamesTheCurrentBehaviour)
{
    EVENT_UNIT unit;
    auto* stack = new bhvSTACK(&unit);
    // The unit takes the stack over, so the test never deletes it. The lookup below gets only the
    // unit and has to find the stack through it.
    unit.GetSubsystems().best.Reset(stack);
    TEST_BHV* sns = Push(*stack, "wait", true, bhvSNS_KIND);
    stack->Settle();
    EXPECT_EQ(CurrentBehaviourOfKind(unit, bhvSNS_KIND), nullptr);   // no hook runs
    // The lookup goes by the id of the hook's caller, not by what is on top: the same behaviour
    // was on the stack one line earlier and was not found.
    stack->SetHookCaller(sns->id);
    EXPECT_EQ(CurrentBehaviourOfKind(unit, bhvSNS_KIND), sns);
    EXPECT_EQ(CurrentBehaviourOfKind(unit, bhvHO_KIND), nullptr);
    // Once finished, the behaviour is no longer returned, though its id is still set as the
    // caller.
    sns->Finish();
    EXPECT_EQ(CurrentBehaviourOfKind(unit, bhvSNS_KIND), nullptr);
    stack->ClearHookCaller();
    EXPECT_EQ(stack->HookCaller(), bhvNO_ID);
    unit.GetSubsystems().best.Reset(nullptr);
}

}   // namespace
