/*
 * Exercises the variables kept by dsEVENT_MGR: registering them by name, setting, reading and
 * clearing them, and telling subscribers about a change. The manager is static state shared by all
 * threads, so the fixture creates it before each test and destroys it afterwards. The thread that
 * created it uses variables without a further call; another thread calls AttachVarThread first and
 * DetachVarThread last. In between, each thread's VarPass marks the point after which it no longer
 * uses references it got from GetVar.
 */
#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ds/ds_event.h"
#include "engine/ds/ds_startup.h"
#include "tests/support/test_worker.h"

namespace {

using tvxtest::WORKER;

class VarsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dsDataRuntimeInit();
        // If creation fails, the fatal assertion skips the test body, but TearDown still runs. A
        // new manager also numbers from zero, which the index checks below rely on.
        ASSERT_TRUE(dsEVENT_MGR::Create());
    }
    void TearDown() override { dsEVENT_MGR::Destroy(); }
};

// Receives change events: the count and the last "value" parameter.
struct CHANGE_LISTENER : dsEVENT_HANDLER {
    int calls = 0;
    // -1 means that no event has arrived yet, which differs from an event with 0 parameters.
    int paramCount = -1;
    dsDATA value;
    void HandleEvent(const dsEVENT* event) override
    {
        ++calls;
        paramCount = event->paramCount;
        const dsDATA* v = event->FindParam(dsSTRID("value"));
        // An event without the parameter resets the value to empty, so a test cannot mistake an
        // earlier value for the new one.
        value = v ? *v : dsDATA();
    }
};

}   // namespace

TEST_F(VarsTest, RegisteringANameTwiceGivesOneIndexAndTheFlagAChangeEvent)
{
    int32_t isMP = dsEVENT_MGR::RegisterVarByText("IsMP", true);
    int32_t isHost = dsEVENT_MGR::RegisterVarByText("IsHost", false);
    EXPECT_EQ(isMP, 0);
    EXPECT_EQ(isHost, 1);
    // Registering by id or by text reaches the same variable, and the differing flag on the second
    // call changes nothing.
    EXPECT_EQ(dsEVENT_MGR::RegisterVar(dsSTRID("IsMP"), false), isMP);
    EXPECT_EQ(dsEVENT_MGR::RegisterVarByText("IsHost", true), isHost);   // first use decides
    EXPECT_EQ(dsEVENT_MGR::GetVarCount(), 2);
    EXPECT_EQ(dsEVENT_MGR::GetVarName(isHost), dsSTRID("IsHost"));

    // The change event is an ordinary event named "On" + name + "Changed", so registering that
    // text again returns the index it already has.
    EXPECT_EQ(dsEVENT_MGR::GetVarChangeEvent(isMP), dsEVENT_MGR::RegisterEventByText("OnIsMPChanged"));
    EXPECT_EQ(dsEVENT_MGR::GetVarChangeEvent(isHost), -1);
    EXPECT_EQ(dsEVENT_MGR::RegisterEventByText("OnIsHostChanged"), 1);   // was not registered
    EXPECT_EQ(dsEVENT_MGR::RegisterVar(dsSTRID(), true), -1);
}

TEST_F(VarsTest, NamesTooLongForTheChangeEventAreRefused)
{
    struct CASE {
        size_t length;
        bool changeEvent;
        bool accepted;
    };
    const CASE cases[] = {
        {dsVAR_MAX_CHANGE_NAME, true, true},   // "On" + 246 + "Changed" + terminator = 256
        {dsVAR_MAX_CHANGE_NAME + 1, true, false},
        {1000, true, false},
        {1000, false, true},   // no change event, no buffer
    };
    for (const CASE& k : cases) {
        SCOPED_TRACE(k.length);
        // The two names of 1000 characters use different letters, so the accepted one is not the
        // same name as the refused one.
        std::string name(k.length, static_cast<char>('a' + (k.changeEvent ? 0 : 1)));
        int32_t vars = dsEVENT_MGR::GetVarCount();
        int32_t events = dsEVENT_MGR::GetEventCount();
        int32_t index = dsEVENT_MGR::RegisterVarByText(name.c_str(), k.changeEvent);
        EXPECT_EQ(index >= 0, k.accepted);
        // A refused name must leave nothing behind: neither the variable nor its event may be
        // added. The counts are taken anew in each round because the manager lives through the
        // whole loop.
        EXPECT_EQ(dsEVENT_MGR::GetVarCount(), vars + (k.accepted ? 1 : 0));
        EXPECT_EQ(dsEVENT_MGR::GetEventCount(), events + (k.accepted && k.changeEvent ? 1 : 0));
        if (k.accepted && k.changeEvent) {
            EXPECT_EQ(dsEVENT_MGR::GetEventName(dsEVENT_MGR::GetVarChangeEvent(index)),
                      dsSTRID(("On" + name + "Changed").c_str()));
        }
    }
}

TEST_F(VarsTest, SetVarStoresTheValueAndFiresItsChangeEvent)
{
    int32_t var = dsEVENT_MGR::RegisterVarByText("IsCoop", true);
    int32_t plain = dsEVENT_MGR::RegisterVarByText("Quiet", false);
    CHANGE_LISTENER listener;
    dsEVENT_MGR::Subscribe(dsEVENT_MGR::RegisterEventByText("OnIsCoopChanged"), &listener, 0);

    // A registered variable reads as empty until it is first set.
    EXPECT_TRUE(dsEVENT_MGR::GetVar(var).IsEmpty());
    EXPECT_TRUE(dsEVENT_MGR::SetVar(var, dsDATA(true)));
    // The listener runs inside SetVar when the setting thread is the one that subscribed; no
    // dispatch call is needed in between.
    EXPECT_EQ(listener.calls, 1);
    EXPECT_EQ(listener.paramCount, 1);
    EXPECT_TRUE(listener.value.AsBool());
    EXPECT_TRUE(dsEVENT_MGR::GetVar(var).AsBool());

    EXPECT_TRUE(dsEVENT_MGR::SetVar(var, dsDATA(false)));
    EXPECT_EQ(listener.calls, 2);
    EXPECT_FALSE(listener.value.AsBool());
    // false is a value like any other and must not be confused with an unset variable.
    EXPECT_FALSE(dsEVENT_MGR::GetVar(var).IsEmpty());

    EXPECT_TRUE(dsEVENT_MGR::SetVar(plain, dsDATA(5)));
    EXPECT_EQ(dsEVENT_MGR::GetVar(plain).AsInt(), 5);
    EXPECT_EQ(listener.calls, 2);

    EXPECT_TRUE(dsEVENT_MGR::ClearVarSlot(var));
    EXPECT_TRUE(dsEVENT_MGR::GetVar(var).IsEmpty());
    dsDATA copy;
    // GetVarCopy tells unset from set by its result, where GetVar returns an empty value.
    EXPECT_FALSE(dsEVENT_MGR::GetVarCopy(var, copy));
    EXPECT_TRUE(dsEVENT_MGR::GetVarCopy(plain, copy));
    EXPECT_EQ(copy.AsInt(), 5);

    // One past the last registered index. Out-of-range indices are refused on setting and read as
    // empty.
    EXPECT_FALSE(dsEVENT_MGR::SetVar(plain + 1, dsDATA(1)));
    EXPECT_TRUE(dsEVENT_MGR::GetVar(-1).IsEmpty());
    dsEVENT_MGR::Update();
}

TEST_F(VarsTest, AnotherThreadReadsTheNewValueAndStringsAreStoredAsIds)
{
    int32_t var = dsEVENT_MGR::RegisterVarByText("MapName", true);
    CHANGE_LISTENER listener;
    dsEVENT_MGR::Subscribe(dsEVENT_MGR::GetVarChangeEvent(var), &listener, 0);

    WORKER other;
    // The worker joins the event side as well as the variable side, because its SetVar below also
    // raises the change event.
    ASSERT_TRUE(other.Get([] { return dsEVENT_MGR::AttachThread() && dsEVENT_MGR::AttachVarThread(); }));
    EXPECT_TRUE(dsEVENT_MGR::SetVar(var, dsDATA(dsSTRING("harbour"))));
    other.Run([&] {
        const dsDATA& v = dsEVENT_MGR::GetVar(var);
        // The value was set as a dsSTRING, but the table holds it as an id, so readers must use
        // AsStrId.
        EXPECT_EQ(v.GetType()->GetTypeId(), dsTYPE_ID_STRID);
        EXPECT_EQ(v.AsStrId(), dsSTRID("harbour"));
        EXPECT_TRUE(dsEVENT_MGR::SetVar(var, dsDATA(dsSTRING("docks"))));
    });
    EXPECT_EQ(listener.calls, 1);   // main's own SetVar, at once
    EXPECT_EQ(dsEVENT_MGR::GetVar(var).AsStrId(), dsSTRID("docks"));
    dsEVENT_MGR::ProcessEvents();   // the worker's, at main's dispatch
    EXPECT_EQ(listener.calls, 2);
    EXPECT_EQ(listener.value.AsStrId(), dsSTRID("docks"));

    // The worker set the current value: when it detaches the variable is unset.
    other.Run([] {
        EXPECT_TRUE(dsEVENT_MGR::DetachVarThread());
        EXPECT_TRUE(dsEVENT_MGR::DetachThread());
    });
    EXPECT_TRUE(dsEVENT_MGR::GetVar(var).IsEmpty());
}

TEST_F(VarsTest, AValueReadStaysValidUntilTheReadersOwnPass)
{
    int32_t var = dsEVENT_MGR::RegisterVarByText("Score", false);
    WORKER writer;
    ASSERT_TRUE(writer.Get([] { return dsEVENT_MGR::AttachVarThread(); }));
    writer.Run([&] { dsEVENT_MGR::SetVar(var, dsDATA(dsSTRING("first"))); });

    const dsDATA& held = dsEVENT_MGR::GetVar(var);
    writer.Run([&] {
        dsEVENT_MGR::SetVar(var, dsDATA(dsSTRING("second")));
        dsEVENT_MGR::SetVar(var, dsDATA(dsSTRING("third")));
        // The writer's own pass is not enough to release "first": main may still hold a reference
        // to it and has not passed yet.
        dsEVENT_MGR::VarPass();
    });
    // The replaced values wait for main's pass (a freed one would fail here
    // under the address sanitizer).
    EXPECT_EQ(held.AsStrId(), dsSTRID("first"));
    EXPECT_EQ(dsEVENT_MGR::GetVar(var).AsStrId(), dsSTRID("third"));
    // From here on the held reference must not be used, since main has declared itself done with
    // what it read.
    EXPECT_TRUE(dsEVENT_MGR::VarPass());
    writer.Run([] { EXPECT_TRUE(dsEVENT_MGR::DetachVarThread()); });
    EXPECT_TRUE(dsEVENT_MGR::GetVar(var).IsEmpty());
}

TEST_F(VarsTest, ConcurrentWriterAndReaderSeeWholeValuesInOrder)
{
    constexpr int kSets = 2000;
    int32_t var = dsEVENT_MGR::RegisterVarByText("Counter", false);
    // Holds back the first set until the reader is attached, so that both threads really use the
    // table together.
    std::latch readerReady(1);
    std::atomic<bool> writerDone{false};
    // Plain variables are enough: only the reader thread touches them until join, and main looks
    // at them after it.
    int lastSeen = -1;
    bool monotone = true;

    std::thread reader([&] {
        ASSERT_TRUE(dsEVENT_MGR::AttachVarThread());
        readerReady.count_down();
        for (;;) {
            // The flag has to be loaded before the value. Once it reads true, the last set has
            // happened and the GetVar after it sees 1999; loaded afterwards, the loop could end on
            // an older number.
            bool done = writerDone.load();
            const dsDATA& v = dsEVENT_MGR::GetVar(var);
            if (!v.IsEmpty()) {
                int n = v.AsInt();
                // The reader may skip numbers or see one twice, but must not see them go
                // backwards.
                monotone = monotone && n >= lastSeen;
                lastSeen = n;
            }
            dsEVENT_MGR::VarPass();
            if (done)
                break;
        }
        dsEVENT_MGR::DetachVarThread();
    });
    readerReady.wait();
    for (int i = 0; i < kSets; ++i) {
        dsEVENT_MGR::SetVar(var, dsMakeIntData(i));
        if (i % 8 == 0)
            dsEVENT_MGR::VarPass();
    }
    writerDone.store(true);
    reader.join();
    EXPECT_TRUE(monotone);
    EXPECT_EQ(lastSeen, kSets - 1);
    EXPECT_EQ(dsEVENT_MGR::GetVar(var).AsInt(), kSets - 1);   // main set it: still current
    dsEVENT_MGR::VarPass();
}

TEST_F(VarsTest, DetachingFromTheVariableTableNeverWaitsForOthers)
{
    // Main is attached and never passes while the other thread sets a value
    // and leaves.
    int32_t var = dsEVENT_MGR::RegisterVarByText("LoadingScreen", false);
    EXPECT_TRUE(dsEVENT_MGR::SetVar(var, dsDATA(1)));
    // If detaching waited for a pass from main, the join below would never return, because main
    // makes its pass only after it.
    std::thread loading([&] {
        ASSERT_TRUE(dsEVENT_MGR::AttachVarThread());
        EXPECT_EQ(dsEVENT_MGR::GetVar(var).AsInt(), 1);
        EXPECT_TRUE(dsEVENT_MGR::SetVar(var, dsDATA(2)));
        EXPECT_TRUE(dsEVENT_MGR::DetachVarThread());
        EXPECT_EQ(dsEVENT_MGR::GetVarThreadSlot(), -1);
    });
    loading.join();
    // The thread that left had set the current value 2, so the variable becomes unset and does not
    // fall back to main's earlier 1.
    EXPECT_TRUE(dsEVENT_MGR::GetVar(var).IsEmpty());
    EXPECT_TRUE(dsEVENT_MGR::VarPass());
}
