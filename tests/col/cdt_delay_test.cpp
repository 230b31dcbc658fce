/*
 * Drives deferred collision items through frames: AddDeferred puts an item into a job of one of
 * two lists, RunDeferred hands over the part-filled jobs and executes what is pending, and
 * CollectDeferred finishes the items, empties the jobs and then tells listeners and one-shot
 * objects. An item added between the two steps is finished without having been executed. The
 * finished lists, listeners, one-shots and counters are global, so the fixture clears most of them
 * around each test, and tests that add listeners remove them. Further tests cover handles that
 * outlive their items, adding from several threads, and the actor that publishes its world through
 * a global pointer.
 */
#include "engine/colactor/cdt_delay_actor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/actor/ia_manager.h"
#include "engine/col/cdt_context.h"

namespace {

// What the items of one test did, in order: "E3" executed item 3, "F3"
// finished it, "C3" item 3 told of a collection.
struct LOG {
    std::vector<std::string> events;
    std::string Join() const
    {
        std::string s;
        for (const std::string& e : events)
            s += (s.empty() ? "" : " ") + e;
        return s;
    }
};

// Counts and logs the calls it gets, and runs an optional hook at the end of Finish and
// OnCollected. The log has no lock, so it suits only tests whose items are handled on one thread.
class TEST_ITEM : public cdtDEFERRED_ITEM {
public:
    TEST_ITEM(int id, LOG* log) : m_id(id), m_log(log) {}

    void Execute() override
    {
        executed.fetch_add(1);
        if (std::this_thread::get_id() != mainThread)
            offMainThread = true;
        if (m_log)
            m_log->events.push_back("E" + std::to_string(m_id));
    }
    void Finish() override
    {
        finished.fetch_add(1);
        if (std::this_thread::get_id() != mainThread)
            offMainThread = true;
        if (m_log)
            m_log->events.push_back("F" + std::to_string(m_id));
        // The hook comes last because it may delete this item, so nothing after it may touch a
        // member.
        if (onFinish)
            onFinish(this);
    }
    void OnCollected() override
    {
        ++collected;
        if (m_log)
            m_log->events.push_back("C" + std::to_string(m_id));
        if (onCollected)
            onCollected(this);
    }

    std::atomic<int> executed{0};
    std::atomic<int> finished{0};
    int collected = 0;
    bool offMainThread = false;
    // Taken when the item is constructed, so items must be made on the thread that is to run the
    // frames.
    std::thread::id mainThread = std::this_thread::get_id();
    // Plain function pointers accept only lambdas without captures, which is why tests pass what a
    // hook needs through static variables.
    void (*onFinish)(TEST_ITEM*) = nullptr;
    void (*onCollected)(TEST_ITEM*) = nullptr;

private:
    int m_id;
    LOG* m_log;
};

// Ids count up from firstId. The vector owns the items, so resetting an entry destroys an item
// that the world may still hold a handle to.
std::vector<std::unique_ptr<TEST_ITEM>> MakeItems(int count, LOG* log, int firstId = 1)
{
    std::vector<std::unique_ptr<TEST_ITEM>> items;
    for (int i = 0; i < count; ++i)
        items.push_back(std::make_unique<TEST_ITEM>(firstId + i, log));
    return items;
}

class CdtDelayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cdtClearFinished();
        cdtResetDeferredCounters();
    }
    // The items of the test body are already destroyed at this point, so handles still queued lead
    // to nothing and are skipped.
    void TearDown() override
    {
        // Leave no one-shot or finished entries to the next test.
        world.CollectDeferred();
        // Cleared after the collection, because that sets the ready state again.
        cdtClearFinished();
        cdtResetDeferredCounters();
    }
    // One whole frame. Tests that need to act between the two steps call them separately.
    void Frame()
    {
        world.RunDeferred();
        world.CollectDeferred();
    }

    cdtDELAY_WORLD world{nullptr};
};

TEST_F(CdtDelayTest, ListsStartWithTwentyJobsOfTheirName)
{
    for (cdtDELAY_LIST* list : {&world.GetFirstList(), &world.GetSecondList()}) {
        EXPECT_EQ(list->GetJobCount(), cdtDELAY_LIST::INITIAL_JOBS);
        EXPECT_EQ(list->GetCurrentIndex(), 0);
        for (int32_t i = 0; i < list->GetJobCount(); ++i) {
            // Each job carries the name of its list; a job added later by growth is checked for
            // the same.
            EXPECT_STREQ(list->GetJob(i)->GetName(), list->GetName());
            EXPECT_EQ(list->GetJob(i)->GetMode(), 0u);
            EXPECT_EQ(list->GetJob(i)->GetPriority(), 3);
        }
    }
    EXPECT_STREQ(world.GetFirstList().GetName(), "delay_mng_ppu");
    EXPECT_STREQ(world.GetSecondList().GetName(), "delay_mng_Spu");
}

TEST_F(CdtDelayTest, SixItemsMakeTwoJobsAndFinishInOrder)
{
    for (bool firstList : {true, false}) {
        SCOPED_TRACE(firstList ? "delay_mng_ppu" : "delay_mng_Spu");
        cdtResetDeferredCounters();
        LOG log;
        auto items = MakeItems(6, &log);
        for (auto& item : items)
            world.AddDeferred(item.get(), firstList);
        cdtDELAY_LIST& list = firstList ? world.GetFirstList() : world.GetSecondList();
        cdtDELAY_LIST& other = firstList ? world.GetSecondList() : world.GetFirstList();
        // A job takes five items. The fifth fills job 0, which is handed over at once and makes
        // the pending count 1; the sixth waits in job 1.
        EXPECT_EQ(list.GetCurrentIndex(), 1);
        EXPECT_EQ(list.GetJob(0)->GetCount(), 5);
        EXPECT_EQ(list.GetJob(1)->GetCount(), 1);
        EXPECT_EQ(other.GetCurrentIndex(), 0);
        EXPECT_EQ(world.GetPendingCount(), 1);
        EXPECT_EQ(cdtGetQueuedCount(), 6);

        world.RunDeferred();
        EXPECT_EQ(log.Join(), "E1 E2 E3 E4 E5 E6");
        EXPECT_EQ(world.GetPendingCount(), 0);
        EXPECT_EQ(list.GetCurrentIndex(), 2);    // the partial job was handed over too
        EXPECT_EQ(other.GetCurrentIndex(), 1);   // and the other list's empty one
        EXPECT_EQ(cdtGetProcessedCount(), 6);
        // Execution alone doesn't make an item done; that takes the collection.
        for (auto& item : items)
            EXPECT_EQ(item->GetDone(), 0);

        log.events.clear();
        world.CollectDeferred();
        EXPECT_EQ(log.Join(), "F1 F2 F3 F4 F5 F6");
        EXPECT_TRUE(cdtResultsReady());
        for (auto& item : items) {
            EXPECT_EQ(item->GetDone(), 1);
            EXPECT_EQ(item->executed.load(), 1);
            EXPECT_EQ(item->finished.load(), 1);
        }
        // The collection rewinds both lists, the unused one too, so the next frame fills the same
        // jobs from index 0.
        for (cdtDELAY_LIST* l : {&list, &other}) {
            EXPECT_EQ(l->GetCurrentIndex(), 0);
            for (int32_t i = 0; i < l->GetJobCount(); ++i)
                EXPECT_EQ(l->GetJob(i)->GetCount(), 0);
        }

        world.ResetCounters();
        EXPECT_EQ(cdtGetQueuedCount(), 0);
        EXPECT_EQ(cdtGetProcessedCount(), 0);
        // The ready state lasts until it is cleared here; resetting the counters doesn't touch it.
        cdtClearFinished();
        EXPECT_FALSE(cdtResultsReady());
    }
}

TEST_F(CdtDelayTest, CollectionFinishesFirstListBeforeSecond)
{
    LOG log;
    auto items = MakeItems(4, &log);
    world.AddDeferred(items[0].get(), false);
    world.AddDeferred(items[1].get(), true);
    world.AddDeferred(items[2].get(), false);
    world.AddDeferred(items[3].get(), true);
    world.RunDeferred();
    // Items 2 and 4 went to the first list and 1 and 3 to the second. The first list runs before
    // the second even though item 1 was added earliest, and within a list the order of adding is
    // kept.
    EXPECT_EQ(log.Join(), "E2 E4 E1 E3");
    log.events.clear();
    world.CollectDeferred();
    EXPECT_EQ(log.Join(), "F2 F4 F1 F3");
}

TEST_F(CdtDelayTest, ItemAddedAfterRunFinishesWithoutExecuting)
{
    LOG log;
    auto items = MakeItems(2, &log);
    world.AddDeferred(items[0].get(), true);
    world.RunDeferred();
    // The run is over, so this item lands in a job that nothing executes before the collection.
    world.AddDeferred(items[1].get(), true);
    EXPECT_EQ(items[1]->GetDone(), 0);
    world.CollectDeferred();
    // The collection walks what the jobs hold, executed or not, so an item must not rely on
    // Execute having come before Finish.
    EXPECT_EQ(log.Join(), "E1 F1 F2");
    EXPECT_EQ(items[1]->executed.load(), 0);
    EXPECT_EQ(items[1]->GetDone(), 1);

    // The emptied job does not run in the next frame.
    log.events.clear();
    Frame();
    EXPECT_EQ(log.Join(), "");
}

TEST_F(CdtDelayTest, JobsFilledAfterRunDoNotRunTwiceLater)
{
    // Five late items fill a job that is handed over after RunDeferred; the
    // collection empties it. Refilled in the next frame it must run once.
    LOG log;
    auto late = MakeItems(5, &log, 1);
    // With nothing queued this still hands over job 0 of each list, so the five late items go to
    // job 1 and fill it.
    world.RunDeferred();
    for (auto& item : late)
        world.AddDeferred(item.get(), true);
    world.CollectDeferred();
    for (auto& item : late) {
        EXPECT_EQ(item->executed.load(), 0);
        EXPECT_EQ(item->finished.load(), 1);
    }

    // Twelve items make jobs of 5, 5 and 2. The second of them is the job that the late items
    // filled, so a pending entry left over from then would run it twice.
    auto next = MakeItems(12, nullptr, 10);
    for (auto& item : next)
        world.AddDeferred(item.get(), true);
    Frame();
    for (auto& item : next) {
        EXPECT_EQ(item->executed.load(), 1);
        EXPECT_EQ(item->finished.load(), 1);
    }
    // The five late items were never executed and are not counted.
    EXPECT_EQ(cdtGetProcessedCount(), 12);
}

TEST_F(CdtDelayTest, DestroyedItemIsSkipped)
{
    struct CASE {
        const char* name;
        bool destroyBeforeRun;
        const char* expected;
    };
    const CASE cases[] = {
        {"destroyed before the run", true, "E1 E3 F1 F3"},
        {"destroyed before the collection", false, "E1 E2 E3 F1 F3"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        cdtResetDeferredCounters();
        LOG log;
        auto items = MakeItems(3, &log);
        for (auto& item : items) {
            // The flag makes the finished list show which items survived.
            item->SetFlags(cdtITEM_PUT_ON_FINISHED);
            world.AddDeferred(item.get(), true);
        }
        // The job holds a handle and not the item, so destroying the item leaves an entry that
        // leads to nothing.
        if (c.destroyBeforeRun)
            items[1].reset();
        world.RunDeferred();
        EXPECT_EQ(cdtGetProcessedCount(), 3);   // every handle counts
        if (!c.destroyBeforeRun)
            items[1].reset();
        world.CollectDeferred();
        // The first case loses both E2 and F2; in the second, item 2 was executed while it lived
        // and only F2 is missing.
        EXPECT_EQ(log.Join(), c.expected);
        ASSERT_EQ(cdtGetFinishedCount(), 2);
        EXPECT_EQ(cdtGetFinished(0), items[0].get());
        EXPECT_EQ(cdtGetFinished(1), items[2].get());
        cdtClearFinished();
    }
}

TEST_F(CdtDelayTest, FinishedListTakesFlaggedItemsUntilCleared)
{
    auto items = MakeItems(3, nullptr);
    items[0]->SetFlags(cdtITEM_PUT_ON_FINISHED);
    items[2]->SetFlags(cdtITEM_PUT_ON_FINISHED);
    for (auto& item : items)
        world.AddDeferred(item.get(), false);
    int body = 0;
    // The address of an int will do as a body, since the test only compares the pointer that comes
    // back.
    cdtAddBodyFinished(&body);
    Frame();
    ASSERT_EQ(cdtGetFinishedCount(), 2);
    EXPECT_EQ(cdtGetFinished(0), items[0].get());
    EXPECT_EQ(cdtGetFinished(1), items[2].get());
    // An index past the end or below zero gives null, so a caller may walk the list until it meets
    // null.
    EXPECT_EQ(cdtGetFinished(2), nullptr);
    EXPECT_EQ(cdtGetFinished(-1), nullptr);
    EXPECT_EQ(cdtGetBodyFinished(0), &body);
    EXPECT_TRUE(cdtResultsReady());

    // One call empties both the item list and the body list and ends the ready state.
    cdtClearFinished();
    EXPECT_EQ(cdtGetFinishedCount(), 0);
    EXPECT_EQ(cdtGetBodyFinishedCount(), 0);
    EXPECT_FALSE(cdtResultsReady());
}

TEST_F(CdtDelayTest, ItemDeletingItselfInFinishIsNotListed)
{
    // Allocated with new because the hook deletes it, so the test must not.
    TEST_ITEM* item = new TEST_ITEM(1, nullptr);
    item->SetFlags(cdtITEM_PUT_ON_FINISHED);
    item->onFinish = [](TEST_ITEM* self) { delete self; };
    world.AddDeferred(item, true);
    Frame();
    // The item was flagged for the list, so the collection has to notice after Finish that it is
    // gone before putting it there.
    EXPECT_EQ(cdtGetFinishedCount(), 0);
}

TEST_F(CdtDelayTest, ItemRequeuedInFinishStaysQueued)
{
    static cdtDELAY_WORLD* s_world;
    s_world = &world;
    TEST_ITEM item(1, nullptr);
    item.onFinish = [](TEST_ITEM* self) {
        // The finished count is raised before the hook runs, so it is 1 on the first call only.
        // Without this test the item would queue itself again in each frame.
        if (self->finished.load() == 1)
            s_world->AddDeferred(self, true);
    };
    world.AddDeferred(&item, true);
    Frame();
    // The hook queued the item during its own Finish, and the collection must not mark it done
    // after that.
    EXPECT_EQ(item.GetDone(), 0);   // queued again, not yet collected
    Frame();
    EXPECT_EQ(item.executed.load(), 2);
    EXPECT_EQ(item.finished.load(), 2);
    EXPECT_EQ(item.GetDone(), 1);
}

TEST_F(CdtDelayTest, ListGrowsByOneJobWhenCurrentReachesTheEnd)
{
    // With 5 items to a job and 20 jobs this is 101, one more than the list can take at its first
    // size.
    const int count = cdtDELAY_JOB::MAX_ITEMS * cdtDELAY_LIST::INITIAL_JOBS + 1;
    auto items = MakeItems(count, nullptr);
    for (auto& item : items)
        world.AddDeferred(item.get(), true);
    cdtDELAY_LIST& list = world.GetFirstList();
    // The first 100 items fill jobs 0 to 19, so the last one needs a job at index 20, and the list
    // grows to 21.
    EXPECT_EQ(list.GetCurrentIndex(), cdtDELAY_LIST::INITIAL_JOBS);
    EXPECT_EQ(list.GetJobCount(), cdtDELAY_LIST::INITIAL_JOBS + 1);
    EXPECT_STREQ(list.GetJob(list.GetJobCount() - 1)->GetName(), "delay_mng_ppu");
    world.RunDeferred();
    // Handing over the part-filled job 20 moves the index to 21, again the end of the list, and
    // one more job is added.
    EXPECT_EQ(list.GetJobCount(), cdtDELAY_LIST::INITIAL_JOBS + 2);
    world.CollectDeferred();
    for (auto& item : items) {
        EXPECT_EQ(item->executed.load(), 1);
        EXPECT_EQ(item->finished.load(), 1);
    }
    EXPECT_EQ(list.GetCurrentIndex(), 0);
}

TEST_F(CdtDelayTest, EmptyFrameStillHandsOverRunsCollectsAndTellsListeners)
{
    TEST_ITEM listener(1, nullptr);
    cdtAddListener(&listener);
    cdtAddListener(&listener);   // listed once
    EXPECT_EQ(cdtGetListenerCount(), 1);
    // Each frame hands over one empty job per list, runs it and rewinds, so the index goes to 1
    // and back to 0 every time.
    for (int frame = 1; frame <= 3; ++frame) {
        cdtClearFinished();
        world.RunDeferred();
        EXPECT_EQ(world.GetFirstList().GetCurrentIndex(), 1);
        EXPECT_EQ(world.GetSecondList().GetCurrentIndex(), 1);
        EXPECT_EQ(world.GetPendingCount(), 0);
        world.CollectDeferred();
        EXPECT_EQ(world.GetFirstList().GetCurrentIndex(), 0);
        EXPECT_EQ(world.GetSecondList().GetCurrentIndex(), 0);
        // Results count as ready after a collection even when no item took part.
        EXPECT_TRUE(cdtResultsReady());
        EXPECT_EQ(listener.collected, frame);
    }
    // Empty frames reuse the same jobs.
    EXPECT_EQ(world.GetFirstList().GetJobCount(), cdtDELAY_LIST::INITIAL_JOBS);
    // Being a listener brings only OnCollected; the item was never queued.
    EXPECT_EQ(listener.executed.load() + listener.finished.load(), 0);
    EXPECT_TRUE(cdtRemoveListener(&listener));
    // The second removal finds nothing and says so, which also confirms that adding twice made a
    // single entry.
    EXPECT_FALSE(cdtRemoveListener(&listener));
}

TEST_F(CdtDelayTest, ListenersAreWalkedLastToFirstAndDeadOnesDropped)
{
    LOG log;
    auto listeners = MakeItems(3, &log);
    for (auto& l : listeners)
        cdtAddListener(l.get());
    listeners[1].reset();
    // A destroyed listener is still counted until the next collection walks the list and drops it.
    EXPECT_EQ(cdtGetListenerCount(), 3);
    // The dead entry now leads to null, yet a search for null must not match it.
    EXPECT_FALSE(cdtFindListener(nullptr));
    Frame();
    EXPECT_EQ(log.Join(), "C3 C1");
    EXPECT_EQ(cdtGetListenerCount(), 2);
    EXPECT_TRUE(cdtFindListener(listeners[0].get()));
    // The fixture doesn't clear the listener list, so a test takes its own entries out.
    cdtRemoveListener(listeners[0].get());
    cdtRemoveListener(listeners[2].get());
    EXPECT_EQ(cdtGetListenerCount(), 0);
}

TEST_F(CdtDelayTest, ListenerMayRemoveListenersWhileCalled)
{
    // Listener 3 (called first) removes itself and listener 2; listener 2 is
    // not called after its removal, listener 1 still is.
    static TEST_ITEM* s_second;
    LOG log;
    auto listeners = MakeItems(3, &log);
    s_second = listeners[1].get();
    // The hook shortens the list during the walk. The last listener is called first, so entries 3
    // and 2 vanish before the walk gets to 2, and it must still reach 1.
    listeners[2]->onCollected = [](TEST_ITEM* self) {
        cdtRemoveListener(self);
        cdtRemoveListener(s_second);
    };
    for (auto& l : listeners)
        cdtAddListener(l.get());
    Frame();
    EXPECT_EQ(log.Join(), "C3 C1");
    EXPECT_EQ(cdtGetListenerCount(), 1);
    cdtRemoveListener(listeners[0].get());
}

TEST_F(CdtDelayTest, OneShotObjectsAreCalledOnceAfterTheNextCollection)
{
    static TEST_ITEM* s_again;
    LOG log;
    auto objects = MakeItems(3, &log);
    s_again = objects[2].get();
    // Object 1 adds object 3 while called: it waits for the next collection.
    objects[0]->onCollected = [](TEST_ITEM*) { cdtAddOneShot(s_again); };
    cdtAddOneShot(objects[0].get());
    cdtAddOneShot(objects[1].get());
    objects[1].reset();   // destroyed before the collection: skipped
    // The destroyed object still counts, because it is dropped only when the next collection gets
    // to it.
    EXPECT_EQ(cdtGetOneShotCount(), 2);
    Frame();
    EXPECT_EQ(log.Join(), "C1");
    // The entry left is object 3, added by object 1 during the calls. Calling it in the same
    // collection would have logged C3 one frame earlier.
    EXPECT_EQ(cdtGetOneShotCount(), 1);
    Frame();
    EXPECT_EQ(log.Join(), "C1 C3");
    Frame();
    // A third frame adds nothing, so a one-shot entry is gone after its call.
    EXPECT_EQ(log.Join(), "C1 C3");
    EXPECT_EQ(cdtGetOneShotCount(), 0);
}

TEST_F(CdtDelayTest, HandleOutlivesItsItemWhileHeld)
{
    auto item = std::make_unique<TEST_ITEM>(1, nullptr);
    cdtITEM_HANDLE* handle = item->GetHandle();
    // An item has one handle and gives the same one each time.
    EXPECT_EQ(item->GetHandle(), handle);
    EXPECT_EQ(cdtHandleItem(handle), item.get());
    // This reference belongs to the test. Without it the item's end could free the handle and the
    // checks below would read freed memory.
    cdtAddHandleRef(handle);
    item.reset();
    EXPECT_EQ(cdtHandleItem(handle), nullptr);
    // The item gave up its own reference when it was destroyed, so only the test's is left.
    EXPECT_EQ(handle->refs.load(), 1);
    cdtReleaseHandle(handle);   // the last reference frees it (ASan checks)
}

TEST_F(CdtDelayTest, ItemsAddedFromManyThreadsFinishOnceOnTheMainThread)
{
    // Adders run while the main thread runs frames; every item must be
    // executed at most once, finished exactly once, and only on the main
    // thread.
    const int threads = 4;
    const int perThread = 200;
    std::vector<std::unique_ptr<TEST_ITEM>> items = MakeItems(threads * perThread, nullptr);
    // The latch counts the four adders and the main thread, so none begins before all have arrived
    // and the adding overlaps the frames.
    std::latch start(threads + 1);
    std::atomic<int> running{threads};
    std::vector<std::thread> adders;
    for (int t = 0; t < threads; ++t) {
        adders.emplace_back([&, t] {
            start.arrive_and_wait();
            // Thread t adds items t * 200 to t * 200 + 199, so no item is added twice. The parity
            // switches between the lists, and neighbouring threads start on different ones.
            for (int i = 0; i < perThread; ++i)
                world.AddDeferred(items[t * perThread + i].get(), (i + t) % 2 == 0);
            // Lowered only after a thread's last item, so once the count is 0 every item is in a
            // list.
            running.fetch_sub(1);
        });
    }
    start.arrive_and_wait();
    while (running.load() > 0)
        Frame();
    for (std::thread& t : adders)
        t.join();
    // Items added after the last collection in the loop are still waiting, and this frame finishes
    // them.
    Frame();
    EXPECT_EQ(cdtGetQueuedCount(), threads * perThread);
    // An item added between a run and its collection is finished but not processed, so the
    // expected number is the sum of the real executions and may be below 800.
    EXPECT_EQ(cdtGetProcessedCount(), [&] {
        int executed = 0;
        for (auto& item : items)
            executed += item->executed.load();
        return executed;
    }());
    for (auto& item : items) {
        // Zero is allowed for such late items, while finishing exactly once is required of all.
        EXPECT_LE(item->executed.load(), 1);
        EXPECT_EQ(item->finished.load(), 1);
        EXPECT_EQ(item->GetDone(), 1);
        EXPECT_FALSE(item->offMainThread);
    }
}

TEST(CdtGlobals, WorldAndContextPointers)
{
    EXPECT_EQ(cdtGetContext(), nullptr);
    cdtCONTEXT context;
    cdtSetContext(&context);
    EXPECT_EQ(cdtGetContext(), &context);
    EXPECT_FALSE(context.HasDynamicPart());
    // The context is a local variable, so the global pointer must let go of it before the test
    // ends.
    cdtSetContext(nullptr);

    cdtDELAY_WORLD world(&context);
    EXPECT_EQ(world.GetContext(), &context);
    world.SetStateBits(cdtSTATE_COLLECTED);
    EXPECT_EQ(world.GetState(), cdtSTATE_COLLECTED);
    // The collected bit is one of the low bits, so clearing them brings the state back to 0.
    world.ClearStateBits(cdtSTATE_LOW_BITS);
    EXPECT_EQ(world.GetState(), 0);
}

TEST(CdtDelayActor, CreatePublishesTheWorldAndDestroyClearsIt)
{
    iaMANAGER& manager = iaMANAGER::Get();
    manager.Init();
    cdtCONTEXT context;
    cdtDELAY_ACTOR* actor = cdtDELAY_ACTOR::Create(&context);
    ASSERT_NE(actor, nullptr);
    // A second Create makes nothing new; it returns the actor that already exists.
    EXPECT_EQ(cdtDELAY_ACTOR::Create(&context), actor);
    EXPECT_EQ(cdtDELAY_ACTOR::Get(), actor);
    EXPECT_EQ(cdtGetWorld(), &actor->GetWorld());
    EXPECT_EQ(actor->GetWorld().GetContext(), &context);
    EXPECT_EQ(actor->GetUpdatePriority(), 111);
    EXPECT_NE(actor->GetFlags() & iaFLAG_STARTED, 0u);
    for (int32_t id : {iaMSG_REMOVING, iaMSG_UPDATE, iaMSG_LEVEL_ENDED})
        EXPECT_TRUE(manager.GetListenerMap().IsListening(id, actor)) << id;
    // The handlers do nothing: the update is delivered and changes nothing,
    // and a mode change does not suspend it.
    EXPECT_EQ(iaSendMessage(actor, iaMSG_UPDATE, 0, nullptr), 0);
    iaMODE_CHANGE_DATA mode = {{iaMSG_DATA_TAG, 0, sizeof(iaMODE_CHANGE_DATA)}, 0, 0x1};
    EXPECT_EQ(iaSendMessage(actor, iaMSG_MODE_CHANGE, reinterpret_cast<intptr_t>(&mode), nullptr), 0);
    EXPECT_EQ(actor->GetSuspendMask(), 0u);

    // The world serves through the global pointer.
    LOG log;
    TEST_ITEM item(1, &log);
    // The item goes through the actor's own world, reached only by the global pointer, and passes
    // through a full frame there.
    cdtGetWorld()->AddDeferred(&item, true);
    cdtGetWorld()->RunDeferred();
    cdtGetWorld()->CollectDeferred();
    EXPECT_EQ(log.Join(), "E1 F1");

    cdtDELAY_ACTOR::Destroy();
    // Destroy clears both global pointers at once, before the manager purges, so code that uses
    // the world must test for null.
    EXPECT_EQ(cdtGetWorld(), nullptr);
    EXPECT_EQ(cdtDELAY_ACTOR::Get(), nullptr);
    manager.Purge();
    EXPECT_FALSE(manager.GetListenerMap().IsListening(iaMSG_UPDATE, actor));
    manager.RemoveAll();
    // This test runs without the fixture, so it clears the ready state left by its own collection.
    cdtClearFinished();
}

}   // namespace
