/*
 * Tests the static event manager dsEVENT_MGR, which turns event names into dense indexes and
 * delivers fired events to the subscribers of each attached thread. A thread attaches to get a
 * slot; Create gives slot 0 to the main thread, whose own events are delivered at once, while
 * events from other threads wait for its next ProcessEvents. A fired event is a record that stays
 * queued with the thread that fired it until the threads concerned have read it and the owner
 * takes it back. There is one manager for the process, so the fixture creates and destroys it
 * around each test. Handlers are mostly RECORDER objects, whose recorded hits are then compared.
 */
#include <atomic>
#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ds/ds_event.h"
#include "engine/ds/ds_event_index.h"
#include "engine/ds/ds_startup.h"
#include "tests/support/test_worker.h"
#include "tests/support/typed_data.h"

namespace {

using tvxtest::WORKER;

// Records every delivery it receives: {event index, cookie}, the parameters
// of the last one, and runs an optional action inside the call.
class RECORDER : public dsEVENT_HANDLER {
public:
    struct HIT {
        int32_t eventIndex;
        uint32_t cookie;
        bool operator==(const HIT&) const = default;
    };

    // Copies out what the test needs, because the event's record can be recycled once the delivery
    // is over. The action runs last, so it finds its own hit already recorded, and it may call
    // back into the manager.
    void HandleEvent(const dsEVENT* event) override
    {
        hits.push_back({event->eventIndex, event->cookie});
        lastParams.clear();
        for (int32_t i = 0; i < event->paramCount; ++i)
            lastParams.push_back(event->params[i]);
        if (action)
            action(event);
    }

    std::vector<HIT> hits;
    std::vector<dsPARAM> lastParams;
    std::function<void(const dsEVENT*)> action;
};

class EventMgrTest : public ::testing::Test {
protected:
    // The data start-up runs before every test, so it has to bear repeated calls. It sets up the
    // string id as analog of the string type, which the tests with a second thread rely on.
    void SetUp() override
    {
        dsDataRuntimeInit();
        ASSERT_TRUE(dsEVENT_MGR::Create());
    }
    // gtest calls this even when a test body stopped at a failed ASSERT, so the next test can
    // create its manager.
    void TearDown() override { dsEVENT_MGR::Destroy(); }

    // Event slots and variable slots are separate, so a thread that uses both has to attach twice.
    // If the first attach fails, the second is not tried.
    static bool AttachBoth() { return dsEVENT_MGR::AttachThread() && dsEVENT_MGR::AttachVarThread(); }
    static void DetachBoth()
    {
        dsEVENT_MGR::DetachThread();
        dsEVENT_MGR::DetachVarThread();
    }
};

using tvxtest::Str;

}   // namespace

// Indexes are given in order of first registration, starting at 0, and a known name gets its old
// index back. The text and the dsSTRID of that text name the same event. A default dsSTRID is
// refused with -1, and asking for a name past the end gives an invalid id.
TEST_F(EventMgrTest, NamesGiveOneDenseIndexEach)
{
    EXPECT_EQ(dsEVENT_MGR::GetThreadSlot(), 0);   // Create attached the main thread
    EXPECT_EQ(dsEVENT_MGR::RegisterEventByText("OnLoad"), 0);
    EXPECT_EQ(dsEVENT_MGR::RegisterEventByText("OnSave"), 1);
    EXPECT_EQ(dsEVENT_MGR::RegisterEvent(dsSTRID("OnLoad")), 0);
    EXPECT_EQ(dsEVENT_MGR::RegisterEventByText("onload"), 2);   // names are case-sensitive
    EXPECT_EQ(dsEVENT_MGR::RegisterEvent(dsSTRID()), -1);
    EXPECT_EQ(dsEVENT_MGR::GetEventCount(), 3);
    EXPECT_EQ(dsEVENT_MGR::GetEventName(1), dsSTRID("OnSave"));
    EXPECT_FALSE(dsEVENT_MGR::GetEventName(3).IsValid());

    // Enough names that buckets are replaced many times (their old arrays
    // retired); every name still finds its own index, before and after the
    // quiescent point frees the old arrays.
    std::vector<int32_t> indexes;
    // Three names exist already, so Ev0 gets index 3 and name number i gets 3 + i.
    for (int i = 0; i < 3000; ++i)
        indexes.push_back(dsEVENT_MGR::RegisterEventByText(("Ev" + std::to_string(i)).c_str()));
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ(indexes[i], 3 + i);
    // This is the quiescent point: arrays retired while the buckets grew can be freed now, so the
    // lookups after it would go wrong if the index still used one of them.
    dsEVENT_MGR::Update();
    for (int i = 0; i < 3000; i += 7)
        ASSERT_EQ(dsEVENT_MGR::RegisterEventByText(("Ev" + std::to_string(i)).c_str()), 3 + i);
}

TEST_F(EventMgrTest, RegisteringFromManyThreadsAtOnceGivesOneIndexPerName)
{
    constexpr int kNames = 200;
    // One list per thread, created in advance, so the threads write to separate vectors and need
    // no lock.
    std::vector<std::vector<int32_t>> seen(4);
    std::vector<std::thread> threads;
    // Makes all four threads start registering together; otherwise the first could be done before
    // the last one exists.
    std::latch ready(4);
    for (int k = 0; k < 4; ++k) {
        threads.emplace_back([&, k] {
            // Two threads read the index lock-free, two without attaching.
            bool attached = k < 2 && dsEVENT_MGR::AttachThread();
            ready.arrive_and_wait();
            // Since 7 and 200 share no factor, each thread asks for every name exactly once. For i
            // = 0 the threads ask for Race0 to Race3, for i = 1 for Race7 to Race10, so each name
            // is requested by four threads at different steps.
            for (int i = 0; i < kNames; ++i)
                seen[k].push_back(
                    dsEVENT_MGR::RegisterEventByText(("Race" + std::to_string((i * 7 + k) % kNames)).c_str()));
            // The slot has to be given back before the thread ends, or it would stay taken.
            if (attached) {
                dsEVENT_MGR::Update();
                dsEVENT_MGR::DetachThread();
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(dsEVENT_MGR::GetEventCount(), kNames);
    // Which index a name gets depends on the race, so the check runs backwards: the index a thread
    // received must lead to the name it asked for. Together with the count of 200 this rules out
    // two indexes for one name.
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < kNames; ++i)
            EXPECT_EQ(dsEVENT_MGR::GetEventName(seen[k][i]),
                      dsSTRID(("Race" + std::to_string((i * 7 + k) % kNames)).c_str()));
}

// A subscription is identified by its handler and cookie. Repeating the pair returns true but adds
// nothing, so one firing gives one hit. Another cookie makes a second subscription, and because
// the newest comes first the hits arrive as 2, then 1.
TEST_F(EventMgrTest, OneDeliveryPerHandlerAndCookieLaterSubscriptionFirst)
{
    int32_t ev = dsEVENT_MGR::RegisterEventByText("OnTick");
    RECORDER h;
    EXPECT_TRUE(dsEVENT_MGR::Subscribe(ev, &h, 1));
    EXPECT_TRUE(dsEVENT_MGR::Subscribe(ev, &h, 1));
    EXPECT_TRUE(dsEVENT_MGR::FireEvent(ev));
    EXPECT_EQ(h.hits, (std::vector<RECORDER::HIT>{{ev, 1}}));

    h.hits.clear();
    EXPECT_TRUE(dsEVENT_MGR::Subscribe(ev, &h, 2));
    EXPECT_TRUE(dsEVENT_MGR::FireEvent(ev));
    EXPECT_EQ(h.hits, (std::vector<RECORDER::HIT>{{ev, 2}, {ev, 1}}));

    h.hits.clear();
    EXPECT_TRUE(dsEVENT_MGR::Unsubscribe(ev, &h, 2));
    EXPECT_FALSE(dsEVENT_MGR::Unsubscribe(ev, &h, 2));
    EXPECT_TRUE(dsEVENT_MGR::FireEvent(ev));
    EXPECT_EQ(h.hits, (std::vector<RECORDER::HIT>{{ev, 1}}));

    // Bad arguments are refused.
    EXPECT_FALSE(dsEVENT_MGR::Subscribe(ev, static_cast<dsEVENT_HANDLER*>(nullptr), 1));
    // The manager is new and ev is its only event, so ev + 1 lies just past the last index.
    EXPECT_FALSE(dsEVENT_MGR::Subscribe(ev + 1, &h, 1));
    EXPECT_FALSE(dsEVENT_MGR::FireEvent(ev + 1));
    EXPECT_FALSE(dsEVENT_MGR::FireEvent(-1));
}

namespace {
// A plain function has no object to keep its results in, hence a global, which the test clears
// before use.
std::vector<uint32_t> g_functionCookies;
void RecordFunction(const dsEVENT* event) { g_functionCookies.push_back(event->cookie); }
}   // namespace

// A function and its cookie form the same kind of pair as a handler object and its cookie. The
// list is not cleared between the two firings: the first adds 6 and 5, and after 6 is unsubscribed
// the second adds one more 5.
TEST_F(EventMgrTest, HandlerFunctionsAreSubscribedLikeObjects)
{
    g_functionCookies.clear();
    int32_t ev = dsEVENT_MGR::RegisterEventByText("OnFn");
    EXPECT_TRUE(dsEVENT_MGR::SubscribeFunction(ev, RecordFunction, 5));
    EXPECT_TRUE(dsEVENT_MGR::SubscribeFunction(ev, RecordFunction, 5));
    EXPECT_TRUE(dsEVENT_MGR::SubscribeFunction(ev, RecordFunction, 6));
    EXPECT_TRUE(dsEVENT_MGR::FireEvent(ev));
    EXPECT_EQ(g_functionCookies, (std::vector<uint32_t>{6, 5}));
    EXPECT_TRUE(dsEVENT_MGR::Unsubscribe(ev, RecordFunction, 6));
    EXPECT_TRUE(dsEVENT_MGR::FireEvent(ev));
    EXPECT_EQ(g_functionCookies, (std::vector<uint32_t>{6, 5, 5}));
}

// Holds are counted, so two HoldDispatch calls need two ResumeDispatch calls before anything is
// delivered again, and an event fired meanwhile stays queued. Lifting the last hold delivers
// nothing by itself; the caller still has to call ProcessEvents.
TEST_F(EventMgrTest, MainThreadDeliversAtOnceUnlessHeld)
{
    int32_t ev = dsEVENT_MGR::RegisterEventByText("OnNow");
    RECORDER h;
    dsEVENT_MGR::Subscribe(ev, &h, 0);

    dsEVENT_MGR::FireEvent(ev);
    EXPECT_EQ(h.hits.size(), 1u);   // before FireEvent returned

    EXPECT_TRUE(dsEVENT_MGR::HoldDispatch());
    EXPECT_TRUE(dsEVENT_MGR::HoldDispatch());
    dsEVENT_MGR::FireEvent(ev);
    dsEVENT_MGR::ProcessEvents();   // held: nothing
    EXPECT_TRUE(dsEVENT_MGR::ResumeDispatch());
    dsEVENT_MGR::ProcessEvents();   // still held once
    EXPECT_EQ(h.hits.size(), 1u);
    EXPECT_TRUE(dsEVENT_MGR::ResumeDispatch());
    EXPECT_EQ(h.hits.size(), 1u);   // resuming does not dispatch
    EXPECT_TRUE(dsEVENT_MGR::ProcessEvents());
    EXPECT_EQ(h.hits.size(), 2u);
    EXPECT_FALSE(dsEVENT_MGR::ResumeDispatch());   // no hold left
}

// The parameter list is gone before the checks, so what the handler kept cannot depend on it. An
// event that main fires and receives itself keeps its string parameter as a string; compare the
// test with a second thread, where it arrives as a string id.
TEST_F(EventMgrTest, ParametersAreCopiedAndKeptAsTheyAreForTheFiringThreadAlone)
{
    int32_t ev = dsEVENT_MGR::RegisterEventByText("OnParams");
    RECORDER h;
    dsEVENT_MGR::Subscribe(ev, &h, 0);
    {
        dsFIXED_PARAM_LIST<2> params;
        params.Add(dsSTRID("name"), Str("crate"));
        params.Add(dsSTRID("count"), dsDATA(3));
        dsEVENT_MGR::FireEvent(ev, &params);
    }
    ASSERT_EQ(h.lastParams.size(), 2u);
    EXPECT_EQ(h.lastParams[0].name, dsSTRID("name"));
    EXPECT_EQ(h.lastParams[0].value.GetType()->GetTypeId(), dsTYPE_ID_STRING);
    EXPECT_STREQ(h.lastParams[0].value.AsString().CStr(), "crate");
    EXPECT_EQ(h.lastParams[1].value.AsInt(), 3);

    dsVECTOR_PARAM_LIST list;
    list.AddInt(dsSTRID("count"), 4);
    dsEVENT_MGR::FireEvent(ev, &list);
    ASSERT_EQ(h.lastParams.size(), 1u);
    EXPECT_EQ(h.lastParams[0].value.AsInt(), 4);
}

TEST_F(EventMgrTest, UnsubscribingDuringADeliveryKeepsTheRestOfTheList)
{
    // List order (most recent first): a, b, c. `a` runs first and removes
    // either itself or b.
    struct CASE {
        const char* what;
        bool removeSelf;
        size_t bHits, cHits;
    };
    // In both cases c still gets its hit. The walk over the subscribers has to survive the removal
    // of the entry it stands on as well as of the one that comes next, and b, removed before its
    // turn, must not be called.
    for (const CASE& k : {CASE{"self", true, 1, 1}, CASE{"next", false, 0, 1}}) {
        SCOPED_TRACE(k.what);
        // Each case uses its own event name. The handlers of the earlier case are out of scope but
        // still subscribed, and a shared name would deliver to them.
        int32_t ev = dsEVENT_MGR::RegisterEventByText(k.what);
        RECORDER a, b, c;
        dsEVENT_MGR::Subscribe(ev, &c, 0);
        dsEVENT_MGR::Subscribe(ev, &b, 0);
        dsEVENT_MGR::Subscribe(ev, &a, 0);
        a.action = [&](const dsEVENT*) { EXPECT_TRUE(dsEVENT_MGR::Unsubscribe(ev, k.removeSelf ? &a : &b, 0)); };
        dsEVENT_MGR::FireEvent(ev);
        EXPECT_EQ(a.hits.size(), 1u);
        EXPECT_EQ(b.hits.size(), k.bHits);
        EXPECT_EQ(c.hits.size(), k.cHits);
    }
}

// A handler receives only what is fired after it subscribed, whether the older event is being
// delivered right now or is still waiting under a hold.
TEST_F(EventMgrTest, HandlerSubscribedDuringOrAfterAFiringDoesNotReceiveIt)
{
    int32_t ev = dsEVENT_MGR::RegisterEventByText("OnJoin");
    RECORDER first, late;
    first.action = [&](const dsEVENT*) { dsEVENT_MGR::Subscribe(ev, &late, 0); };
    dsEVENT_MGR::Subscribe(ev, &first, 0);
    dsEVENT_MGR::FireEvent(ev);
    EXPECT_EQ(first.hits.size(), 1u);
    EXPECT_EQ(late.hits.size(), 0u);
    dsEVENT_MGR::FireEvent(ev);
    EXPECT_EQ(late.hits.size(), 1u);

    // Fired under a hold, then subscribed: the queued record predates it.
    RECORDER held;
    dsEVENT_MGR::HoldDispatch();
    dsEVENT_MGR::FireEvent(ev);
    dsEVENT_MGR::Subscribe(ev, &held, 0);
    dsEVENT_MGR::ResumeDispatch();
    dsEVENT_MGR::ProcessEvents();
    EXPECT_EQ(held.hits.size(), 0u);
    // Two direct firings and the held one make three. Each of them subscribes late again, which
    // adds nothing because the pair is already known.
    EXPECT_EQ(first.hits.size(), 3u);
}

// Deliveries do not nest. An event fired inside a handler is queued, ProcessEvents returns true
// there without delivering, and the thread cannot detach. b runs after a's handler has returned
// but before the outer FireEvent does.
TEST_F(EventMgrTest, EventFiredInsideAHandlerIsQueuedAndDeliveredByTheSameDispatch)
{
    int32_t outer = dsEVENT_MGR::RegisterEventByText("OnOuter");
    int32_t inner = dsEVENT_MGR::RegisterEventByText("OnInner");
    RECORDER a, b;
    // True only while a's action runs, so the check in b's action fails if b is ever called from
    // inside it.
    bool inOuter = false;
    a.action = [&](const dsEVENT*) {
        inOuter = true;
        dsEVENT_MGR::FireEvent(inner);
        EXPECT_TRUE(b.hits.empty());   // not nested
        EXPECT_TRUE(dsEVENT_MGR::ProcessEvents());
        EXPECT_TRUE(b.hits.empty());   // no dispatch inside a delivery
        EXPECT_FALSE(dsEVENT_MGR::DetachThread());
        inOuter = false;
    };
    b.action = [&](const dsEVENT*) { EXPECT_FALSE(inOuter); };
    dsEVENT_MGR::Subscribe(outer, &a, 0);
    dsEVENT_MGR::Subscribe(inner, &b, 0);
    dsEVENT_MGR::FireEvent(outer);
    EXPECT_EQ(a.hits.size(), 1u);
    EXPECT_EQ(b.hits.size(), 1u);
}

// Main holds nothing back, yet an event from another thread waits for its ProcessEvents. A string
// value is not thread-safe because its buffer is shared, so the record carries its string id
// instead, while the int travels unchanged.
TEST_F(EventMgrTest, SecondThreadReachesMainAtItsNextDispatchWithStringsAsIds)
{
    int32_t ev = dsEVENT_MGR::RegisterEventByText("OnLoadingProgress");
    RECORDER h;
    dsEVENT_MGR::Subscribe(ev, &h, 9);

    WORKER loader;
    ASSERT_TRUE(loader.Get([] { return AttachBoth(); }));
    EXPECT_EQ(loader.Get([] { return dsEVENT_MGR::GetThreadSlot(); }), 1);
    dsSTRING text("level_02");
    loader.Run([&] {
        dsFIXED_PARAM_LIST<2> params;
        params.Add(dsSTRID("level"), dsDATA(text));
        params.Add(dsSTRID("percent"), dsDATA(40));
        EXPECT_TRUE(dsEVENT_MGR::FireEvent(ev, &params));
    });
    EXPECT_TRUE(h.hits.empty());
    EXPECT_TRUE(dsEVENT_MGR::ProcessEvents());
    ASSERT_EQ(h.hits, (std::vector<RECORDER::HIT>{{ev, 9}}));
    ASSERT_EQ(h.lastParams.size(), 2u);
    EXPECT_EQ(h.lastParams[0].value.GetType()->GetTypeId(), dsTYPE_ID_STRID);
    EXPECT_EQ(h.lastParams[0].value.AsStrId(), dsSTRID("level_02"));
    EXPECT_EQ(h.lastParams[1].value.AsInt(), 40);
    h.lastParams.clear();

    // Delivered once only.
    dsEVENT_MGR::ProcessEvents();
    EXPECT_EQ(h.hits.size(), 1u);

    // The record goes back to the loader once main has read it.
    loader.Run([] {
        // Main has read the record, but it stays in the loader's queue until the loader makes its
        // own ProcessEvents call: the count is 1 before that call and 0 after it.
        EXPECT_EQ(dsEVENT_MGR::GetQueuedRecordCount(), 1);
        EXPECT_TRUE(dsEVENT_MGR::ProcessEvents());
        EXPECT_EQ(dsEVENT_MGR::GetQueuedRecordCount(), 0);
    });
    loader.Run([] { DetachBoth(); });
}

// Who receives an event is decided when it is fired, not when it is dispatched. Main subscribes
// before its dispatch but after the first firing, so that one is not delivered and the second is.
TEST_F(EventMgrTest, ThreadWithoutSubscribersWhenFiredDoesNotReceiveTheEvent)
{
    int32_t ev = dsEVENT_MGR::RegisterEventByText("OnEarly");
    WORKER other;
    ASSERT_TRUE(other.Get([] { return dsEVENT_MGR::AttachThread(); }));
    other.Run([&] { EXPECT_TRUE(dsEVENT_MGR::FireEvent(ev)); });
    RECORDER h;
    dsEVENT_MGR::Subscribe(ev, &h, 0);
    dsEVENT_MGR::ProcessEvents();
    EXPECT_TRUE(h.hits.empty());
    other.Run([&] { EXPECT_TRUE(dsEVENT_MGR::FireEvent(ev)); });
    dsEVENT_MGR::ProcessEvents();
    EXPECT_EQ(h.hits.size(), 1u);
    other.Run([] { dsEVENT_MGR::DetachThread(); });
}

// The other thread subscribes and detaches without dispatching. What main fired for it is lost,
// because DetachThread does not deliver what is pending.
TEST_F(EventMgrTest, PendingEventsOfADetachingThreadAreDropped)
{
    int32_t ev = dsEVENT_MGR::RegisterEventByText("OnBye");
    WORKER other;
    RECORDER h;
    ASSERT_TRUE(other.Get([&] { return dsEVENT_MGR::AttachThread() && dsEVENT_MGR::Subscribe(ev, &h, 0); }));
    dsEVENT_MGR::FireEvent(ev);
    other.Run([] { EXPECT_TRUE(dsEVENT_MGR::DetachThread()); });
    EXPECT_TRUE(h.hits.empty());
    // Its subscriptions went with it: a new attach starts clean.
    ASSERT_TRUE(other.Get([] { return dsEVENT_MGR::AttachThread(); }));
    dsEVENT_MGR::FireEvent(ev);
    other.Run([] { dsEVENT_MGR::ProcessEvents(); });
    EXPECT_TRUE(h.hits.empty());
    other.Run([] { dsEVENT_MGR::DetachThread(); });
    dsEVENT_MGR::ProcessEvents();
}

// A delivered record keeps its parameters until the thread recycles it;
// dropping the queue releases them at once, and a record still held back
// goes without being delivered.
TEST_F(EventMgrTest, DroppingTheQueueReleasesTheParametersWithoutDelivering)
{
    int32_t ev = dsEVENT_MGR::RegisterEventByText("OnKept");
    RECORDER h;
    dsEVENT_MGR::Subscribe(ev, &h, 0);
    const dsSTRING text("a text the parameters share");
    {
        dsFIXED_PARAM_LIST<1> params;
        params.Add(dsSTRID("text"), dsDATA(text));
        dsEVENT_MGR::FireEvent(ev, &params);
        // The first firing was delivered at once. The second happens under a hold, and resuming
        // does not dispatch, so the queue now has one delivered and one undelivered record.
        ASSERT_TRUE(dsEVENT_MGR::HoldDispatch());
        dsEVENT_MGR::FireEvent(ev, &params);
        ASSERT_TRUE(dsEVENT_MGR::ResumeDispatch());
    }
    EXPECT_EQ(h.hits.size(), 1u);
    // The recorder's copies of the parameters hold references too. Once they are gone the count is
    // 3: one for text itself and one for each of the two records.
    h.lastParams.clear();
    EXPECT_EQ(dsEVENT_MGR::GetQueuedRecordCount(), 2);
    EXPECT_EQ(text.GetRefCount(), 3) << "each record's copy";
    EXPECT_TRUE(dsEVENT_MGR::DropQueued());
    EXPECT_EQ(dsEVENT_MGR::GetQueuedRecordCount(), 0);
    EXPECT_EQ(text.GetRefCount(), 1);
    dsEVENT_MGR::ProcessEvents();
    EXPECT_EQ(h.hits.size(), 1u) << "the held record was not delivered";
    // Inside a delivery nothing is dropped.
    bool refused = false;
    // The event passed to a handler lives in a record, so dropping the queue here could release
    // parameters that the handler is still reading.
    h.action = [&](const dsEVENT*) { refused = !dsEVENT_MGR::DropQueued(); };
    dsEVENT_MGR::FireEvent(ev);
    EXPECT_TRUE(refused);
}

// A thread without a slot gets -1 from the slot queries, false from the calls that need a slot,
// and an empty value from GetVar. Registering names is the exception because it needs no slot.
TEST_F(EventMgrTest, CallsFromAThreadThatNeverAttachedAreRefused)
{
    int32_t ev = dsEVENT_MGR::RegisterEventByText("OnRefused");
    // With false the variable gets no change event; otherwise OnStranger below could not receive
    // ev + 1.
    int32_t var = dsEVENT_MGR::RegisterVarByText("Refused", false);
    WORKER stranger;
    RECORDER h;
    stranger.Run([&] {
        EXPECT_EQ(dsEVENT_MGR::GetThreadSlot(), -1);
        EXPECT_EQ(dsEVENT_MGR::GetVarThreadSlot(), -1);
        EXPECT_FALSE(dsEVENT_MGR::Subscribe(ev, &h, 0));
        EXPECT_FALSE(dsEVENT_MGR::Unsubscribe(ev, &h, 0));
        EXPECT_FALSE(dsEVENT_MGR::FireEvent(ev));
        EXPECT_FALSE(dsEVENT_MGR::ProcessEvents());
        EXPECT_FALSE(dsEVENT_MGR::HoldDispatch());
        EXPECT_FALSE(dsEVENT_MGR::ResumeDispatch());
        EXPECT_FALSE(dsEVENT_MGR::DetachThread());
        EXPECT_FALSE(dsEVENT_MGR::DetachVarThread());
        EXPECT_FALSE(dsEVENT_MGR::SetVar(var, dsDATA(1)));
        EXPECT_FALSE(dsEVENT_MGR::ClearVarSlot(var));
        EXPECT_FALSE(dsEVENT_MGR::VarPass());
        EXPECT_TRUE(dsEVENT_MGR::GetVar(var).IsEmpty());
        dsEVENT_MGR::Update();   // harmless
        // Names can still be registered, under the lock.
        EXPECT_EQ(dsEVENT_MGR::RegisterEventByText("OnRefused"), ev);
        EXPECT_EQ(dsEVENT_MGR::RegisterEventByText("OnStranger"), ev + 1);
    });
    // Main's slot was not touched.
    dsEVENT_MGR::Subscribe(ev, &h, 0);
    dsEVENT_MGR::FireEvent(ev);
    EXPECT_EQ(h.hits.size(), 1u);
}

// There are eight slots and main holds slot 0, so seven workers fill the rest, worker i in slot i
// + 1. The last worker is refused until workers[2] detaches, and then takes over its slot 3 for
// events and variables alike.
TEST_F(EventMgrTest, ANinthThreadIsRefusedAndAFreedSlotIsReused)
{
    std::vector<std::unique_ptr<WORKER>> workers;
    for (int i = 0; i < 8; ++i)
        workers.push_back(std::make_unique<WORKER>());
    for (int i = 0; i < 7; ++i) {
        ASSERT_TRUE(workers[i]->Get([] { return AttachBoth(); }));
        EXPECT_EQ(workers[i]->Get([] { return dsEVENT_MGR::GetThreadSlot(); }), i + 1);
    }
    WORKER& ninth = *workers[7];
    EXPECT_FALSE(ninth.Get([] { return dsEVENT_MGR::AttachThread(); }));
    EXPECT_FALSE(ninth.Get([] { return dsEVENT_MGR::AttachVarThread(); }));
    EXPECT_FALSE(ninth.Get([] { return dsEVENT_MGR::FireEvent(0); }));

    workers[2]->Run([] { DetachBoth(); });
    ASSERT_TRUE(ninth.Get([] { return AttachBoth(); }));
    EXPECT_EQ(ninth.Get([] { return dsEVENT_MGR::GetThreadSlot(); }), 3);
    EXPECT_EQ(ninth.Get([] { return dsEVENT_MGR::GetVarThreadSlot(); }), 3);
    for (int i = 0; i < 8; ++i)
        if (i != 2)
            workers[i]->Run([] { DetachBoth(); });
}

TEST_F(EventMgrTest, DetachingDoesNotWaitForAMainThreadThatWaitsForIt)
{
    // The loading-screen case: main waits for the loading thread to end and
    // dispatches nothing meanwhile; the loading thread fires and detaches.
    int32_t ev = dsEVENT_MGR::RegisterEventByText("OnLoadingDone");
    int32_t var = dsEVENT_MGR::RegisterVarByText("LoadingStage", false);
    RECORDER h;
    dsEVENT_MGR::Subscribe(ev, &h, 0);

    // A plain thread, so that main really blocks in join without dispatching. If detaching waited
    // until main had read the fired record, the two would wait for each other for ever.
    std::thread loading([&] {
        ASSERT_TRUE(AttachBoth());
        dsFIXED_PARAM_LIST<1> params;
        params.Add(dsSTRID("stage"), Str("done"));
        EXPECT_TRUE(dsEVENT_MGR::FireEvent(ev, &params));
        EXPECT_TRUE(dsEVENT_MGR::SetVar(var, dsDATA(7)));
        EXPECT_TRUE(dsEVENT_MGR::DetachThread());
        EXPECT_TRUE(dsEVENT_MGR::DetachVarThread());
    });
    loading.join();

    // What it fired is still delivered at main's next dispatch; the value it
    // set went with it.
    EXPECT_TRUE(dsEVENT_MGR::GetVar(var).IsEmpty());
    EXPECT_TRUE(h.hits.empty());
    dsEVENT_MGR::ProcessEvents();
    ASSERT_EQ(h.hits.size(), 1u);
    EXPECT_EQ(h.lastParams[0].value.AsStrId(), dsSTRID("done"));
    dsEVENT_MGR::ProcessEvents();
    EXPECT_EQ(h.hits.size(), 1u);

    // The next thread in that slot recycles what was left and works normally.
    WORKER next;
    ASSERT_TRUE(next.Get([] { return dsEVENT_MGR::AttachThread(); }));
    // Each round passes a record from the new owner of the slot to main, and the worker's
    // ProcessEvents can take back those main has read. With the event from the loading thread that
    // makes 101 hits.
    for (int i = 0; i < 100; ++i) {
        next.Run([&] {
            dsEVENT_MGR::FireEvent(ev);
            dsEVENT_MGR::ProcessEvents();
        });
        dsEVENT_MGR::ProcessEvents();
    }
    EXPECT_EQ(h.hits.size(), 101u);
    next.Run([] { dsEVENT_MGR::DetachThread(); });
}

TEST_F(EventMgrTest, TwoThreadsFiringAtEachOtherReceiveEverythingInOrder)
{
    // Enough events that records are taken from and returned to the shared
    // pool many times, with both threads firing and dispatching at once.
    constexpr int kEvents = 3000;
    int32_t toMain = dsEVENT_MGR::RegisterEventByText("OnToMain");
    int32_t toOther = dsEVENT_MGR::RegisterEventByText("OnToOther");
    const dsSTRID key("n");

    // Every event carries its number, and the counter expects them to arrive as 0, 1, 2 and so on.
    // A lost, doubled or swapped event makes inOrder false, and it stays false from then on.
    struct COUNTER : dsEVENT_HANDLER {
        dsSTRID key;
        int next = 0;
        bool inOrder = true;
        void HandleEvent(const dsEVENT* event) override
        {
            const dsDATA* n = event->FindParam(key);
            inOrder = inOrder && n && n->AsInt() == next;
            ++next;
        }
    };
    // mainSide changes only in main's deliveries and otherSide only in the other thread's. Main
    // reads otherSide after the join, so neither needs a lock.
    COUNTER mainSide, otherSide;
    mainSide.key = otherSide.key = key;
    dsEVENT_MGR::Subscribe(toMain, &mainSide, 0);

    // Main must not fire before the other thread has subscribed. It would not receive those
    // events, and its loop that waits for all 3000 would never end.
    std::latch otherReady(1);
    std::atomic<bool> mainDone{false};
    std::thread other([&] {
        ASSERT_TRUE(dsEVENT_MGR::AttachThread());
        dsEVENT_MGR::Subscribe(toOther, &otherSide, 0);
        otherReady.count_down();
        for (int i = 0; i < kEvents; ++i) {
            dsFIXED_PARAM_LIST<1> params;
            params.Add(key, dsDATA(i));
            dsEVENT_MGR::FireEvent(toMain, &params);
            if (i % 16 == 0) {
                dsEVENT_MGR::ProcessEvents();
                dsEVENT_MGR::Update();
            }
        }
        while (otherSide.next < kEvents)
            dsEVENT_MGR::ProcessEvents();
        // Keep reading until main has everything, so main's records recycle.
        while (!mainDone.load())
            dsEVENT_MGR::ProcessEvents();
        // One pass more is needed once mainDone is set. The last pass in the loop may have run
        // before main had read everything, so only now can every record of this thread be taken
        // back.
        dsEVENT_MGR::ProcessEvents();
        EXPECT_EQ(dsEVENT_MGR::GetQueuedRecordCount(), 0);
        dsEVENT_MGR::DetachThread();
    });
    otherReady.wait();
    for (int i = 0; i < kEvents; ++i) {
        dsFIXED_PARAM_LIST<1> params;
        params.Add(key, dsDATA(i));
        dsEVENT_MGR::FireEvent(toOther, &params);
        if (i % 16 == 0)
            dsEVENT_MGR::ProcessEvents();
    }
    while (mainSide.next < kEvents)
        dsEVENT_MGR::ProcessEvents();
    mainDone.store(true);
    other.join();

    EXPECT_EQ(mainSide.next, kEvents);
    EXPECT_TRUE(mainSide.inOrder);
    EXPECT_EQ(otherSide.next, kEvents);
    EXPECT_TRUE(otherSide.inOrder);
    // The other thread has read everything and detached, so this pass can take back the last of
    // main's records.
    dsEVENT_MGR::ProcessEvents();
    EXPECT_EQ(dsEVENT_MGR::GetQueuedRecordCount(), 0);
}

// A record waits only for threads that were attached when it was fired. The three fired under the
// hold come back as soon as main has delivered them, although late has attached by then. The one
// fired afterwards waits for late too, even though late has no subscriber.
TEST_F(EventMgrTest, RecordsFiredBeforeAThreadAttachedDoNotWaitForIt)
{
    int32_t ev = dsEVENT_MGR::RegisterEventByText("OnBefore");
    RECORDER h;
    dsEVENT_MGR::Subscribe(ev, &h, 0);
    dsEVENT_MGR::HoldDispatch();
    for (int i = 0; i < 3; ++i)
        dsEVENT_MGR::FireEvent(ev);
    EXPECT_EQ(dsEVENT_MGR::GetQueuedRecordCount(), 3);

    WORKER late;
    ASSERT_TRUE(late.Get([] { return dsEVENT_MGR::AttachThread(); }));
    dsEVENT_MGR::ResumeDispatch();
    dsEVENT_MGR::ProcessEvents();
    EXPECT_EQ(h.hits.size(), 3u);
    EXPECT_EQ(dsEVENT_MGR::GetQueuedRecordCount(), 0);

    // Fired after it attached: kept until it has read them.
    dsEVENT_MGR::FireEvent(ev);
    dsEVENT_MGR::ProcessEvents();
    EXPECT_EQ(dsEVENT_MGR::GetQueuedRecordCount(), 1);
    late.Run([] { dsEVENT_MGR::ProcessEvents(); });
    // Reading by late does not return the record by itself; main fired it and takes it back in
    // this call.
    dsEVENT_MGR::ProcessEvents();
    EXPECT_EQ(dsEVENT_MGR::GetQueuedRecordCount(), 0);
    late.Run([] { dsEVENT_MGR::DetachThread(); });
    EXPECT_EQ(dsEVENT_MGR::GetQueuedRecordCount(), 0);
}

// Without a manager, registering returns -1 and the other calls return false. A new one starts
// with no events and attaches its creator at slot 0, and a second Create is refused while it
// exists.
TEST_F(EventMgrTest, DestroyedManagerRefusesEverything)
{
    dsEVENT_MGR::Destroy();
    EXPECT_FALSE(dsEVENT_MGR::IsCreated());
    EXPECT_EQ(dsEVENT_MGR::RegisterEventByText("OnNothing"), -1);
    EXPECT_FALSE(dsEVENT_MGR::FireEvent(0));
    EXPECT_FALSE(dsEVENT_MGR::AttachThread());
    EXPECT_EQ(dsEVENT_MGR::RegisterVarByText("Nothing", true), -1);
    ASSERT_TRUE(dsEVENT_MGR::Create());
    EXPECT_TRUE(dsEVENT_MGR::IsCreated());
    EXPECT_FALSE(dsEVENT_MGR::Create());
    EXPECT_EQ(dsEVENT_MGR::GetEventCount(), 0);
    EXPECT_EQ(dsEVENT_MGR::GetThreadSlot(), 0);
}

// An index object remembers its name and finds its number again under each manager. A plain number
// kept across managers would point at whatever entry received it next.
TEST_F(EventMgrTest, AKeptIndexNamesItsOwnEntryInEveryManager)
{
    // Kept as a static or a global would be: across managers.
    const dsEVENT_INDEX entityHealth("OnEntityHealthChanged");
    const dsVAR_INDEX coop("IsCoop", true);
    dsEVENT_MGR::RegisterEventByText("OnLoad");
    // The name is registered at the first Get and not when the object is built: OnLoad came in
    // between and has index 0, so this event gets 1, and the change event of coop gets 2.
    EXPECT_EQ(entityHealth.Get(), 1);
    EXPECT_EQ(coop.Get(), 0);
    EXPECT_EQ(dsEVENT_MGR::GetVarChangeEvent(coop.Get()), 2);

    dsEVENT_MGR::Destroy();
    // Generation 0 stands for no manager, and a kept index then answers -1 instead of its old
    // number.
    EXPECT_EQ(dsEventGeneration(), 0u);
    EXPECT_EQ(entityHealth.Get(), -1);
    EXPECT_EQ(coop.Get(), -1);
    ASSERT_TRUE(dsEVENT_MGR::Create());
    // The new manager gives the old indexes to other names first.
    const int32_t playerHealth = dsEVENT_MGR::RegisterEventByText("asHealthChanged");
    ASSERT_EQ(dsEVENT_MGR::RegisterEventByText("OnSave"), 1);
    ASSERT_EQ(dsEVENT_MGR::RegisterVarByText("IsMP", false), 0);
    // Event 1 and variable 0, the old numbers of the kept entries, now belong to OnSave and IsMP.
    // The player handler subscribes to events 0 and 1, so an outdated index would show up as a hit
    // on player.
    RECORDER player, entity;
    ASSERT_TRUE(dsEVENT_MGR::Subscribe(playerHealth, &player, 0));
    ASSERT_TRUE(dsEVENT_MGR::Subscribe(1, &player, 1));
    ASSERT_TRUE(dsEVENT_MGR::Subscribe(entityHealth.Get(), &entity, 0));
    // One firing of the kept event reaches its own subscriber once, nobody else.
    ASSERT_TRUE(dsEVENT_MGR::FireEvent(entityHealth.Get()));
    EXPECT_TRUE(player.hits.empty());
    EXPECT_EQ(entity.hits, (std::vector<RECORDER::HIT>{{entityHealth.Get(), 0}}));
    EXPECT_EQ(dsEVENT_MGR::GetEventName(entityHealth.Get()), dsSTRID("OnEntityHealthChanged"));
    EXPECT_EQ(dsEVENT_MGR::GetVarName(coop.Get()), dsSTRID("IsCoop"));
    // The change event is named after its variable, with On before and Changed after IsCoop, so
    // registering that text returns the index that already exists.
    EXPECT_EQ(dsEVENT_MGR::GetVarChangeEvent(coop.Get()), dsEVENT_MGR::RegisterEventByText("OnIsCoopChanged"));
}
