// The behaviour stack: its ten entries, pushes over majors and background
// behaviours, the settle that starts and pops, cancelling by name, the
// default behaviour of an empty stack, the description texts and the
// null stack.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ai/ai_unit_script.h"
#include "engine/ps/ps_loader.h"
#include "tests/ai/ai_behav_support.h"

namespace {

using bhv_test::BHV_FIXTURE;
using bhv_test::EVENT_UNIT;
using bhv_test::gLog;
using bhv_test::Push;
using bhv_test::TEST_BHV;

class AiBhvStack : public BHV_FIXTURE {
protected:
    // The log lines that contain the text.
    static std::vector<std::string> With(const std::vector<std::string>& log, const std::string& text)
    {
        std::vector<std::string> out;
        for (const std::string& line : log)
            if (line.find(text) != std::string::npos)
                out.push_back(line);
        return out;
    }
};

TEST_F(AiBhvStack, AnEleventhPushFailsAndTheTenStay)
{
    EVENT_UNIT unit;
    bhvSTACK stack(&unit);
    for (int i = 0; i < 10; ++i)
        ASSERT_NE(Push(stack, ("b" + std::to_string(i)).c_str()), nullptr);
    bhvPARAMS params;
    params.kind = bhvSTAY_KIND;
    EXPECT_FALSE(stack.PushByParams(params, true, "eleventh"));
    EXPECT_EQ(stack.EntryCount(), 10);
    EXPECT_EQ(stack.HeldCount(), 11);
    stack.Settle();   // ends and disposes of the failed one
    EXPECT_EQ(stack.HeldCount(), 10);
    EXPECT_EQ(With(Take(), "eleventh"), (std::vector<std::string>{"eleventh:OnLeaveTop", "unit:OnBhvEnd eleventh",
                                                                  "unit:OnBhvEndFailed eleventh"}));
}

TEST_F(AiBhvStack, PushesOverAMajorAndABackgroundBehaviour)
{
    struct CASE {
        bool major;
        std::vector<std::string> lower;
    };
    const CASE cases[] = {
        {true, {"lower:OnLeaveTop", "lower:OnInterrupted", "lower:Deactivate"}},
        {false, {"lower:OnLeaveTop"}},
    };
    for (const CASE& c : cases) {
        EVENT_UNIT unit;
        bhvSTACK stack(&unit);
        Push(stack, "lower");
        stack.Settle();
        EXPECT_EQ(Take(), (std::vector<std::string>{"lower:OnStart", "lower:Activate", "lower:OnTop"}));
        Push(stack, "upper", c.major);
        EXPECT_EQ(With(Take(), "lower"), c.lower) << c.major;
        stack.Settle();
        EXPECT_EQ(Take(), (std::vector<std::string>{"upper:OnStart", "upper:Activate", "upper:OnTop"}));
        EXPECT_EQ(stack.Top()->GetName(), std::string("upper"));
        EXPECT_EQ(stack.TopMajor(nullptr)->GetName(), std::string(c.major ? "upper" : "lower"));
        EXPECT_EQ(stack.Below(stack.Top())->GetName(), std::string("lower"));
    }
}

TEST_F(AiBhvStack, ABehaviourThatFinishesAtItsStartIsPoppedWithTheFinishedUnderIt)
{
    EVENT_UNIT unit;
    bhvSTACK stack(&unit);
    Push(stack, "bottom");
    TEST_BHV* middle = Push(stack, "middle");
    stack.Settle();
    middle->Finish();
    TEST_BHV* quick = Push(stack, "quick");
    quick->finishOnStart = true;
    Take();
    stack.Settle();
    EXPECT_EQ(stack.EntryCount(), 1);
    EXPECT_EQ(stack.Top()->GetName(), std::string("bottom"));
    const std::vector<std::string> log = Take();
    // Under a running major it had not started yet.
    EXPECT_EQ(With(log, "bottom:"), (std::vector<std::string>{"bottom:OnStart", "bottom:Activate", "bottom:OnTop"}));
    EXPECT_EQ(With(log, "OnBhvEndSuccess"),
              (std::vector<std::string>{"unit:OnBhvEndSuccess quick", "unit:OnBhvEndSuccess middle"}));
}

// A finished top is popped with the finished entries under it; of those,
// only the ones down to and including the first major get Deactivate (the
// ones under it were deactivated when that major was pushed over them).
// When a major went, the new top major and the entries above it are
// activated again.
TEST_F(AiBhvStack, PoppingDeactivatesTheEntriesDownToTheFirstMajor)
{
    struct ENTRY {
        const char* name;
        bool major, finished;
    };
    struct CASE {
        const char* what;
        std::vector<ENTRY> entries;   // bottom first
        int32_t remaining;
        std::vector<std::string> deactivated, activated;
    };
    const CASE cases[] = {
        {"background entries only",
         {{"a", true, false}, {"b", false, false}, {"c", false, true}, {"d", false, true}},
         2,
         {"d:Deactivate", "c:Deactivate"},
         {}},
        {"a major under a background",
         {{"a", true, false}, {"b", true, true}, {"c", false, true}},
         1,
         {"c:Deactivate", "b:Deactivate"},
         {"a:Activate"}},
        {"a major under a major",
         {{"a", true, false}, {"b", true, true}, {"c", true, true}},
         1,
         {"c:Deactivate"},
         {"a:Activate"}},
        {"a background under a major",
         {{"a", true, false}, {"b", false, true}, {"c", true, true}, {"d", false, true}},
         1,
         {"d:Deactivate", "c:Deactivate"},
         {"a:Activate"}},
        {"a major over a background",
         {{"a", true, false}, {"b", false, false}, {"c", true, true}},
         2,
         {"c:Deactivate"},
         {"a:Activate", "b:Activate"}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        EVENT_UNIT unit;
        bhvSTACK stack(&unit);
        std::vector<TEST_BHV*> pushed;
        for (const ENTRY& e : c.entries) {
            pushed.push_back(Push(stack, e.name, e.major));
            ASSERT_NE(pushed.back(), nullptr);
            stack.Settle();
        }
        // The top finishes last, from outside, as a cancel does.
        for (size_t i = 0; i < pushed.size(); ++i)
            if (c.entries[i].finished)
                pushed[i]->Finish();
        Take();
        stack.UpdateLate();
        const std::vector<std::string> log = Take();
        EXPECT_EQ(stack.EntryCount(), c.remaining);
        EXPECT_EQ(With(log, ":Deactivate"), c.deactivated);
        EXPECT_EQ(With(log, ":Activate"), c.activated);
    }
}

// A behaviour made by its class (bhvMake) knows which hooks the class has
// its own version of, also through a class between it and the base; the
// stack calls those, and ends one that keeps the base's Finish and Complete
// just as it ends one with its own.
TEST_F(AiBhvStack, ABehaviourMadeByItsClassGetsItsOwnHooksAndTheSameEnd)
{
    struct PLAIN : bhvBASE {
        using bhvBASE::bhvBASE;
        void Update() override { Finish(); }
    };
    struct OWN_END : PLAIN {
        using PLAIN::PLAIN;
        void OnTop() override { gLog.push_back("own:OnTop"); }
        void Finish() override
        {
            gLog.push_back("own:Finish");
            PLAIN::Finish();
        }
        void Complete() override
        {
            gLog.push_back("own:Complete");
            PLAIN::Complete();
        }
    };
    struct LATER : OWN_END {
        using OWN_END::OWN_END;
    };
    static_assert(bhvOwnHooks<bhvBASE>() == 0 && bhvOwnHooks<PLAIN>() == 0);
    static_assert(bhvOwnHooks<OWN_END>() == (bhvHOOK_ON_TOP | bhvHOOK_FINISH | bhvHOOK_ON_ENDED));
    static_assert(bhvOwnHooks<LATER>() == bhvOwnHooks<OWN_END>());
    static_assert(bhvOwnHooks<TEST_BHV>() == (bhvHOOK_ON_START | bhvHOOK_ON_TOP | bhvHOOK_ON_LEAVE_TOP |
                                              bhvHOOK_ON_INTERRUPTED | bhvHOOK_ACTIVATE | bhvHOOK_DEACTIVATE));
    // The frame in one call is a class's own only beside its own two
    // halves: a class below that overrides one of them walks the base's.
    struct WHOLE : bhvBASE {
        using bhvBASE::bhvBASE;
        void Update() override {}
        void UpdateLate() override {}
        bool UpdateSteadyFrame(bhvSTACK& stack) override { return bhvBASE::UpdateSteadyFrame(stack); }
    };
    struct OWN_UPDATE : WHOLE {
        using WHOLE::WHOLE;
        void Update() override {}
    };
    struct OWN_LATE : WHOLE {
        using WHOLE::WHOLE;
        void UpdateLate() override {}
    };
    static_assert(bhvOwnHooks<WHOLE>() == (bhvHOOK_UPDATE_LATE | bhvHOOK_STEADY_FRAME));
    static_assert(bhvOwnHooks<OWN_UPDATE>() == bhvHOOK_UPDATE_LATE && bhvOwnHooks<OWN_LATE>() == bhvHOOK_UPDATE_LATE);
    bhvSetGameFactory([](int32_t kind, aiUNIT* unit) -> bhvBASE* {
        return kind == bhvSNS_KIND ? bhvMake<LATER>(unit) : bhvMake<PLAIN>(unit);
    });
    EVENT_UNIT unit;
    bhvSTACK stack(&unit);
    bhvPARAMS params;
    for (const int32_t kind : {bhvSTAY_KIND, bhvSNS_KIND}) {
        params.kind = kind;
        const char* name = kind == bhvSNS_KIND ? "own" : "plain";
        ASSERT_TRUE(stack.PushByParams(params, true, name));
        EXPECT_EQ(stack.Entry(stack.EntryCount() - 1)->hooks, kind == bhvSNS_KIND ? bhvOwnHooks<LATER>() : 0u);
        stack.Update();
        stack.UpdateLate();
    }
    EXPECT_EQ(Take(), (std::vector<std::string>{"unit:OnBhvEnd plain", "unit:OnBhvEndSuccess plain", "own:OnTop",
                                                "own:Finish", "own:Finish", "own:Complete", "unit:OnBhvEnd own",
                                                "unit:OnBhvEndSuccess own"}));
    EXPECT_EQ(stack.EntryCount(), 0);
    EXPECT_EQ(stack.FinishedCount(), 0);   // both disposed of
}

TEST_F(AiBhvStack, DescribeTheTopAndTheWholeStack)
{
    EVENT_UNIT unit;
    bhvSTACK stack(&unit);
    TEST_BHV* lower = Push(stack, "lower");
    TEST_BHV* upper = Push(stack, "upper", false);
    stack.Settle();
    dsSTRING lowerLine;
    dsSTRING upperLine;
    lower->DumpLine(lowerLine);
    upper->DumpLine(upperLine);
    const std::string full = std::string(lowerLine.CStr()) + ", " + upperLine.CStr() + ", ";
    EXPECT_EQ(std::string(stack.Describe(dsSTRID("BHV_STACK_FULL")).CStr()), full);
    EXPECT_EQ(std::string(stack.Describe(dsSTRID("BHV_STACK_TOP")).CStr()), upperLine.CStr());
    EXPECT_TRUE(stack.Describe(dsSTRID("BHV_STACK_OTHER")).IsEmpty());
}

TEST_F(AiBhvStack, CancellingByNameFromTheBottomEndsEveryEntryWithSuccess)
{
    EVENT_UNIT unit;
    bhvSTACK stack(&unit);
    Push(stack, "a");
    Push(stack, "b");
    Push(stack, "c", false);
    stack.Settle();
    EXPECT_FALSE(stack.CancelByNameAndAbove("none"));
    EXPECT_TRUE(stack.CancelByNameAndAbove("a"));
    Take();
    stack.UpdateLate();
    const std::vector<std::string> log = Take();
    EXPECT_EQ(With(log, "OnBhvEndSuccess").size(), 2u);   // c is background: no events
    EXPECT_TRUE(With(log, "Failed").empty() && With(log, "Terminate").empty());
}

TEST_F(AiBhvStack, FailByNameFailsItAndTheEntriesAbove)
{
    EVENT_UNIT unit;
    bhvSTACK stack(&unit);
    Push(stack, "a");
    Push(stack, "b");
    Push(stack, "c");
    stack.Settle();
    EXPECT_TRUE(stack.FailByNameAndAbove("b"));
    Take();
    stack.UpdateLate();
    const std::vector<std::string> log = Take();
    EXPECT_EQ(With(log, "OnBhvEndFailed"),
              (std::vector<std::string>{"unit:OnBhvEndFailed c", "unit:OnBhvEndFailed b"}));
    EXPECT_EQ(stack.Top()->GetName(), std::string("a"));
}

TEST_F(AiBhvStack, AnEmptyStackGetsItsDefault)
{
    struct CASE {
        uint32_t unitFlags;
        int32_t kind;
    };
    for (const CASE c : {CASE{0, bhvSTAY_KIND}, CASE{aiFLAG_DEAD, bhvDEAD}, CASE{aiFLAG_DEAD_ALT, bhvSTAY_KIND},
                         CASE{aiFLAG_DEAD | aiFLAG_DEAD_ALT, bhvSTAY_KIND}}) {
        EVENT_UNIT unit;
        unit.GetState().conditionFlags = c.unitFlags;
        bhvSTACK stack(&unit);
        stack.Update();
        ASSERT_EQ(stack.EntryCount(), 1) << c.unitFlags;
        EXPECT_EQ(stack.Top()->kind, c.kind) << c.unitFlags;
        EXPECT_STREQ(stack.Top()->GetName(), "no script");
        EXPECT_TRUE(stack.Top()->flags & bhvRUNNING);
    }
}

// A unit whose script answers "SetBHVOnEmptyStack" by pushing.
class SCRIPTED_UNIT : public EVENT_UNIT {
public:
    bool CallScriptFunc(int32_t function, dsDATA* arguments, int count, dsDATA* result) override
    {
        (void)arguments;
        (void)count;
        if (function != aiFUNC_SET_BHV_ON_EMPTY_STACK || !stack)
            return false;
        if (push)
            Push(*stack, "scripted", true, bhvIDLE_KIND);
        if (result)
            result->AssignBool(answer);
        return true;
    }
    bhvSTACK* stack = nullptr;
    bool push = true;
    bool answer = true;
};

TEST_F(AiBhvStack, AScriptThatPushesOnAnEmptyStackGetsNothingElse)
{
    struct CASE {
        bool push;
        bool answer;
        int32_t entries;
        int32_t topKind;
    };
    // Only a true answer with something pushed keeps the default away.
    for (const CASE c :
         {CASE{true, true, 1, bhvIDLE_KIND}, CASE{false, true, 1, bhvSTAY_KIND}, CASE{true, false, 1, bhvSTAY_KIND}}) {
        SCRIPTED_UNIT unit;
        bhvSTACK stack(&unit);
        unit.stack = &stack;
        unit.push = c.push;
        unit.answer = c.answer;
        stack.Update();
        EXPECT_EQ(stack.EntryCount(), c.entries);
        EXPECT_EQ(stack.Top()->kind, c.topKind) << c.push << c.answer;
    }
}

TEST_F(AiBhvStack, SetOfANameThatMakesNothingKeepsTheRunningBehaviours)
{
    EVENT_UNIT unit;
    bhvSTACK stack(&unit);
    stack.SetDescriptorSet(psLOADER::Get()->ParseText(
        dsSTRING("walk { type = \"WALK\" }\nattack { type = \"ATTACK\" }"), "root", "", "mem"));
    Push(stack, "running");
    stack.Settle();
    Take();
    EXPECT_FALSE(stack.SetBHV("missing"));
    EXPECT_FALSE(stack.SetBHV("attack"));
    EXPECT_FALSE(stack.PushBHV("missing"));
    EXPECT_EQ(stack.EntryCount(), 1);
    EXPECT_TRUE(Take().empty());

    EXPECT_TRUE(stack.SetBHV("walk"));
    EXPECT_STREQ(stack.InProcessText(), "SetBHV(walk) is in process.");
    EXPECT_EQ(With(Take(), "unit:"),
              (std::vector<std::string>{"unit:OnBhvEnd running", "unit:OnBhvEndTerminate running"}));
    stack.Settle();
    EXPECT_EQ(stack.Top()->kind, bhvPATH_KIND);
    EXPECT_STREQ(stack.Top()->GetName(), "walk");
}

TEST_F(AiBhvStack, ChainsOfStartsStopAtThirty)
{
    // Each start finishes and the stack refills itself: the default STAY
    // finishes at once too, over and over.
    struct QUICK : TEST_BHV {
        using TEST_BHV::TEST_BHV;
        void OnStart() override { Finish(); }
    };
    bhvSetGameFactory([](int32_t, aiUNIT* unit) -> bhvBASE* { return new QUICK(unit); });
    EVENT_UNIT unit;
    bhvSTACK stack(&unit);
    stack.Update();   // ends without looping for ever
    EXPECT_LE(stack.HeldCount(), bhvSTACK_FINISHED + bhvSTACK_ENTRIES);
}

TEST_F(AiBhvStack, PastTwentyFinishedTheRestIsDisposedOfUnreported)
{
    // Behaviours that finish as their parameters are applied go straight
    // to the finished list.
    struct DONE : TEST_BHV {
        using TEST_BHV::TEST_BHV;
        void ApplyParams(const bhvPARAMS& params) override
        {
            TEST_BHV::ApplyParams(params);
            Finish();
        }
    };
    bhvSetGameFactory([](int32_t, aiUNIT* unit) -> bhvBASE* { return new DONE(unit); });
    EVENT_UNIT unit;
    bhvSTACK stack(&unit);
    const int32_t live = aiSYSTEM::LiveBehaviours();
    bhvPARAMS params;
    params.kind = bhvSTAY_KIND;
    for (int i = 0; i < 25; ++i)
        EXPECT_TRUE(stack.PushByParams(params, true, ("done" + std::to_string(i)).c_str()));
    EXPECT_EQ(stack.FinishedCount(), bhvSTACK_FINISHED);
    EXPECT_EQ(aiSYSTEM::LiveBehaviours(), live + bhvSTACK_FINISHED);
    Take();
    stack.Settle();
    EXPECT_EQ(With(Take(), "OnBhvEndSuccess").size(), static_cast<size_t>(bhvSTACK_FINISHED));
    EXPECT_EQ(aiSYSTEM::LiveBehaviours(), live);
}

TEST_F(AiBhvStack, ForcedClearTerminatesEveryEntry)
{
    EVENT_UNIT unit;
    bhvSTACK stack(&unit);
    Push(stack, "a");
    Push(stack, "b");
    stack.Settle();
    Take();
    stack.ForcedClear();
    EXPECT_EQ(With(Take(), "Terminate"),
              (std::vector<std::string>{"unit:OnBhvEndTerminate b", "unit:OnBhvEndTerminate a"}));
    EXPECT_STREQ(stack.InProcessText(), "ForcedClear() is in process.");
    EXPECT_EQ(stack.EntryCount(), 0);
    EXPECT_FALSE(stack.IsUnwinding());
}

// A pending request lasts two late updates, one of each type: a second of
// a type takes the first one's place and its own two updates; the other
// type's runs out on its own.
TEST_F(AiBhvStack, APendingRequestLastsTwoLateUpdatesAndOneOfATypeReplacesTheLast)
{
    constexpr int32_t kFirst = 1, kSecond = 2;
    EVENT_UNIT unit;
    bhvSTACK stack(&unit);
    stack.SetPendingRequest(new bhvREQUEST(kFirst));
    EXPECT_NE(stack.FindPendingRequest(kFirst), nullptr);
    stack.UpdateLate();
    stack.SetPendingRequest(new bhvREQUEST(kSecond));
    EXPECT_NE(stack.FindPendingRequest(kFirst), nullptr);
    stack.UpdateLate();
    EXPECT_EQ(stack.FindPendingRequest(kFirst), nullptr);
    auto* replacing = new bhvREQUEST(kSecond);
    stack.SetPendingRequest(replacing);
    EXPECT_EQ(stack.FindPendingRequest(kSecond), replacing);
    stack.UpdateLate();
    EXPECT_EQ(stack.FindPendingRequest(kSecond), replacing);
    stack.UpdateLate();
    EXPECT_EQ(stack.FindPendingRequest(kSecond), nullptr);
}

// A running stack skips its frame's settle, danger and request steps while
// nothing they read changed since the last late update. Each change below
// comes between two such steady frames, and the next frame answers as a
// stack that takes every step each frame does.
TEST_F(AiBhvStack, EveryChangeBetweenSteadyFramesIsTakenByTheNextFrame)
{
    struct CASE {
        const char* what;
        void (*change)(bhvSTACK& stack);
        void (*check)(bhvSTACK& stack, const std::vector<std::string>& log);
    };
    const CASE cases[] = {
        {"a push starts the new top", [](bhvSTACK& stack) { Push(stack, "pushed"); },
         [](bhvSTACK& stack, const std::vector<std::string>& log) {
             EXPECT_EQ(With(log, "pushed:"),
                       (std::vector<std::string>{"pushed:OnStart", "pushed:Activate", "pushed:OnTop"}));
             EXPECT_EQ(static_cast<TEST_BHV*>(stack.Top())->updates, 1);
         }},
        {"a top finished from outside is popped",
         [](bhvSTACK& stack) { static_cast<TEST_BHV*>(stack.Top())->Finish(); },
         [](bhvSTACK& stack, const std::vector<std::string>& log) {
             EXPECT_EQ(stack.EntryCount(), 1);
             EXPECT_EQ(stack.FinishedCount(), 0);
             EXPECT_EQ(With(log, "bottom:"),
                       (std::vector<std::string>{"bottom:OnStart", "bottom:Activate", "bottom:OnTop"}));
         }},
        {"a finished push is disposed of",
         [](bhvSTACK& stack) {
             // The stack filled, then steady again before the push.
             for (int i = stack.EntryCount(); i < bhvSTACK_ENTRIES; ++i)
                 Push(stack, "filler", false);
             for (int frame = 0; frame < 2; ++frame) {
                 stack.Update();
                 stack.UpdateLate();
             }
             gLog.clear();
             bhvPARAMS params;
             params.kind = bhvSTAY_KIND;
             EXPECT_FALSE(stack.PushByParams(params, true, "eleventh"));
         },
         [](bhvSTACK& stack, const std::vector<std::string>& log) {
             EXPECT_EQ(stack.FinishedCount(), 0);
             EXPECT_EQ(With(log, "OnBhvEndFailed"), (std::vector<std::string>{"unit:OnBhvEndFailed eleventh"}));
         }},
        {"a posted danger is told to the top",
         [](bhvSTACK& stack) {
             stack.SetDanger(3, 4.0f);
             EXPECT_TRUE(stack.PostPendingDanger());
         },
         [](bhvSTACK& stack, const std::vector<std::string>& log) {
             EXPECT_EQ(With(log, "OnPendingDanger"), (std::vector<std::string>{"upper:OnPendingDanger"}));
             EXPECT_EQ(stack.DangerState(), 0);
         }},
        {"a danger state set to pending is told to the top",
         [](bhvSTACK& stack) {
             stack.SetDanger(3, 4.0f);
             stack.SetDangerState(2);
         },
         [](bhvSTACK& stack, const std::vector<std::string>& log) {
             EXPECT_EQ(With(log, "OnPendingDanger"), (std::vector<std::string>{"upper:OnPendingDanger"}));
             EXPECT_EQ(stack.DangerState(), 0);
         }},
        {"a pending request counts down", [](bhvSTACK& stack) { stack.SetPendingRequest(new bhvREQUEST(7)); },
         [](bhvSTACK& stack, const std::vector<std::string>&) {
             // One late update ran: one more and it is gone.
             EXPECT_NE(stack.FindPendingRequest(7), nullptr);
             stack.UpdateLate();
             EXPECT_EQ(stack.FindPendingRequest(7), nullptr);
         }},
        {"a cleared stack gets its default", [](bhvSTACK& stack) { stack.ForcedClear(); },
         [](bhvSTACK& stack, const std::vector<std::string>&) {
             ASSERT_EQ(stack.EntryCount(), 1);
             EXPECT_EQ(stack.Top()->kind, bhvSTAY_KIND);
             EXPECT_TRUE(stack.Top()->flags & bhvRUNNING);
         }},
    };
    for (const CASE& c : cases) {
        EVENT_UNIT unit;
        bhvSTACK stack(&unit);
        Push(stack, "bottom");
        Push(stack, "upper");
        // A few whole frames: the stack is steady after them.
        for (int frame = 0; frame < 3; ++frame) {
            stack.Update();
            stack.UpdateLate();
            stack.TickAll(0.1f);
        }
        Take();
        c.change(stack);
        stack.Update();
        stack.UpdateLate();
        SCOPED_TRACE(c.what);
        c.check(stack, Take());
    }
}

// A behaviour that logs its background updates, adds up its ticks and, on
// its first update once armed, pushes a background behaviour over itself
// and settles the stack (as a script's call may), which starts it.
class WALK_BHV : public TEST_BHV {
public:
    using TEST_BHV::TEST_BHV;
    void Update() override
    {
        TEST_BHV::Update();
        if (pushOver) {
            pushOver = false;
            Push(*GetStack(), "over", false);
            GetStack()->Settle();
        }
    }
    void UpdateBackground() override { Log("UpdateBackground"); }
    void Tick(float dt) override { ticked += dt; }
    bool pushOver = false;
    float ticked = 0.0f;
};

bhvBASE* MakeWalkBehaviour(int32_t kind, aiUNIT* unit)
{
    return kind == bhvPATH_KIND ? new WALK_BHV(unit) : new TEST_BHV(unit);
}

// A steady stack of one entry (the usual walking unit's) takes its frame
// by a shorter way: it answers as a stack of two, also when the top's
// update changes the view (the entry under a background top is updated in
// the background that same frame); and its two halves in one call
// (UpdateFrame) answer as the two called apart.
TEST_F(AiBhvStack, ASteadyStackOfOneEntryFramesAsAStackOfTwo)
{
    bhvSetGameFactory(&MakeWalkBehaviour);
    std::vector<std::string> logs[2];
    for (const bool oneCall : {false, true}) {
        for (const bool alone : {true, false}) {
            SCOPED_TRACE(std::string(alone ? "one entry" : "two entries") + (oneCall ? ", one call" : ""));
            EVENT_UNIT unit;
            bhvSTACK stack(&unit);
            const auto halves = [&] {
                if (oneCall) {
                    stack.UpdateFrame();
                } else {
                    stack.Update();
                    stack.UpdateLate();
                }
            };
            if (!alone)
                Push(stack, "bottom");
            auto* walker = static_cast<WALK_BHV*>(Push(stack, "walker", true, bhvPATH_KIND));
            ASSERT_NE(walker, nullptr);
            for (int frame = 0; frame < 3; ++frame) {
                halves();
                stack.TickAll(0.25f);
            }
            EXPECT_EQ(walker->updates, 3);
            EXPECT_FLOAT_EQ(walker->ticked, 0.75f);
            std::vector<std::string>& log = logs[oneCall ? 1 : 0];
            for (const std::string& line : Take())
                log.push_back(line);
            walker->pushOver = true;
            halves();
            const std::vector<std::string> pushed = Take();
            EXPECT_EQ(With(pushed, "walker:UpdateBackground"), (std::vector<std::string>{"walker:UpdateBackground"}));
            log.insert(log.end(), pushed.begin(), pushed.end());
            stack.TickAll(0.25f);
            ASSERT_EQ(stack.Top()->GetName(), std::string("over"));
            EXPECT_FLOAT_EQ(walker->ticked, 1.0f);
            halves();
            for (const std::string& line : Take())
                log.push_back(line);
        }
    }
    EXPECT_EQ(logs[1], logs[0]);
}

TEST_F(AiBhvStack, TheNullStackAnswersNothing)
{
    EVENT_UNIT unit;
    base_stack stack(&unit);
    bhvPARAMS params;
    params.kind = bhvSTAY_KIND;
    EXPECT_STREQ(stack.ClassName(), "base_stack");
    EXPECT_FALSE(stack.SetByParams(params, "x"));
    EXPECT_FALSE(stack.PushBHV("x"));
    EXPECT_EQ(stack.CreateByKind(bhvSTAY_KIND), nullptr);
    EXPECT_EQ(stack.Top(), nullptr);
    EXPECT_EQ(stack.HeldCount(), 0);
    EXPECT_FALSE(stack.IsBusy());
    EXPECT_EQ(stack.CurrentId(), -1);
    stack.FrameStep(0.1f);
}

TEST_F(AiBhvStack, AUnitOfTheFullKindHoldsABehaviourStack)
{
    struct CASE {
        const char* kind;
        const char* className;
    };
    for (const CASE c : {CASE{"FULL", "bhvSTACK"}, CASE{"NULL", "base_stack"}}) {
        aiUNIT unit;
        dsREF_PTR<aiBRAIN_DESC> desc(new aiBRAIN_DESC());
        const std::string text = std::string("subsystems { best = \"") + c.kind + "\" }";
        desc->DeclareFields(psLOADER::Get()->ParseText(dsSTRING(text.c_str()), "root", "", "mem"), "test");
        unit.SetDesc(desc.Get());
        unit.InitSubsystems();
        ASSERT_TRUE(unit.GetSubsystems().best) << c.kind;
        EXPECT_STREQ(unit.GetSubsystems().best->ClassName(), c.className);
    }
}

}   // namespace
