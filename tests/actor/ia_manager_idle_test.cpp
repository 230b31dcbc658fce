// The update pass leaves idle actors out (an update that would change
// nothing is not made) until something gives them work again: each such
// change wakes the actor in time, inside a pass too, and across a rebuilt
// update order.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/sml/sml_compile.h"
#include "engine/sml/sml_registry.h"
#include "tests/actor/ia_actor_test_support.h"

namespace {

using actor_test::gCounts;
using actor_test::IaActorTest;

const char kIdleScript[] = "#ssl_begin\n"
                           "var locked : int\n"
                           "var initLevel : int\n"
                           "override event OnLocked\n  locked := locked + 1\nend\n"
                           "override event OnInitLevel\n  initLevel := initLevel + 1\nend\n"
                           "#ssl_end\n";

int gRuns = 0;

class COUNT_ACTION final : public smlACTION {
public:
    void Parse(sslRESULT&, dscDESC*, const dsVECTOR<dsSTRING>&, dsVECTOR<int32_t>&) override {}
    void Run(void*, int, int32_t*) override { ++gRuns; }
};

std::vector<iaOBJECT*> gHanded;

class IaIdle : public IaActorTest {
protected:
    void SetUp() override
    {
        IaActorTest::SetUp();
        Derive("plain", "iactor", kIdleScript);
        Derive("unruled", "iactor", kIdleScript);
        gRuns = 0;
        gHanded.clear();
        if (smlGetRegistry().FindAction(dsSTRID("TestIdleRun")) < 0) {
            ASSERT_TRUE(smlAddAction("TestIdleRun", new COUNT_ACTION()).IsOk());
        }
    }

    // A started actor of "plain" with a running level, updated until its
    // pass would leave it out.
    iaIACTOR* StartIdle(const char* name, const char* cls = "plain")
    {
        iaIACTOR* actor = Start(cls, name);
        if (!actor)
            return nullptr;
        if (!apTestState(APP_LEVEL_RUNNING))
            StartLevel();
        Frame();
        Frame();
        return actor;
    }

    // A frame whose pass hands instances to gHanded.
    static void Frame()
    {
        iaMANAGER& manager = iaMANAGER::Get();
        manager.DeliverQueued();
        manager.Purge();
        manager.Flush();
        manager.UpdateAll([](iaOBJECT* object) { gHanded.push_back(object); });
        manager.Flush();
        manager.NextFrame();
    }
};

// Each change that gives an idle actor's update work, made between frames;
// what the next frame's update must have done.
TEST_F(IaIdle, EveryChangeThatGivesAnIdleActorWorkWakesIt)
{
    struct CASE {
        const char* what;
        const char* cls;
        std::function<void(iaIACTOR&)> change;
        std::function<void(iaIACTOR&)> expectAfterFrame;
    };
    const CASE cases[] = {
        {"lock raises OnLocked", "plain", [](iaIACTOR& a) { a.LockLocal(); },
         [](iaIACTOR& a) {
             EXPECT_EQ(IntVar(a, "locked"), 1);
             EXPECT_EQ(a.GetPendingEvents(), 0u);
         }},
        {"state bit by number is cleared", "plain", [](iaIACTOR& a) { a.GetStateBits().Set(7); },
         [](iaIACTOR& a) { EXPECT_FALSE(a.GetStateBits().Any()); }},
        {"state bit by name is cleared", "plain", [](iaIACTOR& a) { a.SetStateBit("START"); },
         [](iaIACTOR& a) { EXPECT_FALSE(a.TestStateBit("START")); }},
        {"level start raises OnInitLevel", "plain",
         [](iaIACTOR& a) { iaSendMessage(&a, iaMSG_LEVEL_STARTED, 0, nullptr); },
         [](iaIACTOR& a) {
             EXPECT_EQ(IntVar(a, "initLevel"), 2);
             EXPECT_FALSE(a.GetStateBits().Any());
         }},
        {"added property is updated", "plain",
         [](iaIACTOR& a) { a.GetContainer()->AppendPlain(new actor_test::COUNT_PROP); },
         [](iaIACTOR&) {
             EXPECT_EQ(gCounts.preUpdate, 1);
             EXPECT_EQ(gCounts.update, 1);
             EXPECT_EQ(gCounts.postUpdate, 1);
         }},
        {"instance is handed over every frame", "plain", [](iaIACTOR& a) { a.SetFlags(iaFLAG_HAS_INSTANCE); },
         [](iaIACTOR& a) {
             Frame();
             EXPECT_EQ(gHanded, (std::vector<iaOBJECT*>{&a, &a}));
         }},
        {"rule program given to its class runs", "unruled",
         [this](iaIACTOR& a) {
             a.GetClassDesc()->ParseScripts(Section("sml_program {\n r = \"if not State(X) TestIdleRun() end\"\n}"),
                                            "idle test");
             ASSERT_NE(a.GetClassDesc()->GetProgram(), nullptr);
         },
         [](iaIACTOR&) { EXPECT_EQ(gRuns, 1); }},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        iaIACTOR* actor = StartIdle(c.what, c.cls);
        ASSERT_NE(actor, nullptr);
        ASSERT_EQ(IntVar(*actor, "initLevel"), 1);
        gCounts = {};
        gRuns = 0;
        gHanded.clear();
        c.change(*actor);
        Frame();
        c.expectAfterFrame(*actor);
        iaMANAGER::Get().RemoveObject(actor, nullptr);
        Frame();
    }
}

// An actor whose own Update gives work to idle actors: the one after it in
// the order is updated in the same pass, the one before it at the next, as
// if neither had been left out.
TEST_F(IaIdle, AnActorWokenDuringThePassIsUpdatedAtItsNextPlace)
{
    struct WAKER : iaIACTOR {
        void Update() override
        {
            for (iaIACTOR* target : targets)
                target->GetStateBits().Set(3);
            targets.clear();
        }
        std::vector<iaIACTOR*> targets;
    };
    iaIACTOR* before = StartIdle("before");
    iaIACTOR* after = StartIdle("after");
    ASSERT_NE(before, nullptr);
    ASSERT_NE(after, nullptr);
    before->SetUpdatePriority(10);
    after->SetUpdatePriority(90);
    auto* waker = new WAKER;
    waker->SetUpdatePriority(50);
    ASSERT_TRUE(iaMANAGER::Get().StartObject(waker, 0));
    Frame();
    Frame();

    waker->targets = {before, after};
    Frame();
    EXPECT_TRUE(before->GetStateBits().Test(3));
    EXPECT_FALSE(after->GetStateBits().Any());
    Frame();
    EXPECT_FALSE(before->GetStateBits().Any());
}

// A wake while the order is stale (the buckets changed since the last
// pass) reaches the rebuilt order.
TEST_F(IaIdle, AWakeWhileTheOrderIsStaleSurvivesTheRebuild)
{
    struct CASE {
        const char* what;
        std::function<void(iaIACTOR* other)> staleOrder;
    };
    const CASE cases[] = {
        {"start and flush",
         [](iaIACTOR*) {
             auto* extra = new iaIACTOR;
             ASSERT_TRUE(iaMANAGER::Get().StartObject(extra, 0));
             iaMANAGER::Get().Flush();
         }},
        {"new priority and flush",
         [](iaIACTOR* other) {
             other->SetUpdatePriority(5);
             iaMANAGER::Get().Flush();
         }},
        {"removal and purge",
         [](iaIACTOR* other) {
             iaMANAGER::Get().RemoveObject(other, nullptr);
             iaMANAGER::Get().Purge();
         }},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        iaIACTOR* other = StartIdle("other");
        iaIACTOR* actor = StartIdle("actor");
        ASSERT_NE(other, nullptr);
        ASSERT_NE(actor, nullptr);
        c.staleOrder(other);
        actor->LockLocal();
        actor->GetStateBits().Set(1);
        Frame();
        EXPECT_EQ(IntVar(*actor, "locked"), 1);
        EXPECT_FALSE(actor->GetStateBits().Any());
        iaMANAGER::Get().RemoveAll();
    }
}

}   // namespace
