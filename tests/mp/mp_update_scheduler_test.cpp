// The update scheduler under a fake clock: what a frame collects, the
// client's queue order by priority x age (with a wrapped clock and new
// objects), the allowance, and a frame's single collection.
#include "engine/mp/mp_update_scheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/appstate/gs_frame_state.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_machine.h"
#include "engine/mp/mp_update_object.h"
#include "engine/mp/mp_update_scheduler_trial.h"

namespace {

// The time the scheduler sees, in milliseconds. It moves only when a test sets it, so ages and
// keys come out exact.
uint32_t gSchedNow = 0;
uint32_t SchedClock() { return gSchedNow; }
// One "name:client" entry per SendUpdate call, in the order of sending.
std::vector<std::string> gSchedSent;

class SCHED_TEST_IFACE final : public mpSTATIC_SYNC_INTERFACE {
public:
    SCHED_TEST_IFACE() : mpSTATIC_SYNC_INTERFACE("tstSCHED") {}
    void RegisterMessages() override;
};

class SCHED_NULL_HANDLER final : public mpMSG_HANDLER {
public:
    void Handle(mpSYNC_INTERFACE&, int32_t, const mpPAYLOAD&, uint32_t) override {}
};

SCHED_NULL_HANDLER gSchedNullHandler;
SCHED_TEST_IFACE gSchedIface;
void SCHED_TEST_IFACE::RegisterMessages() { RegisterMessage(0, 3, &gSchedNullHandler, 1, "MP_SCHED"); }

class SCHED_SESSION final : public mpSESSION {
public:
    bool HasRelay() const override { return true; }
    void SendMessage(mpDISPATCHER&, uint64_t, int32_t, const mpPAYLOAD&) override {}
};

// An object with a priority per client and a send of `bytes` record bytes.
class SCHED_OBJECT final : public mpUPDATE_OBJECT {
public:
    // Objects share the same network id unless a test changes it, so the queue must not treat
    // equal ids as duplicates. In the initialiser, the inner name is the parameter and the outer
    // one the member.
    SCHED_OBJECT(std::string name, float priority, int32_t netId = 0x10001) : name(std::move(name)), priority(priority)
    {
        record.netId = netId;
    }
    void SendUpdate(int32_t client) override
    {
        gSchedSent.push_back(name + ":" + std::to_string(client));
        // With bytes at 0 the object still counts as sent but uses up none of the allowance.
        if (bytes > 0) {
            const std::vector<uint8_t> data(bytes, 0x5A);
            mpSendInterfaceRecord(~uint64_t(0), mpTARGET{gSchedIface.GetId(), nullptr}, 0, data.data(), bytes);
        }
    }
    float GetPriority(int32_t client) override { return client == negativeFor ? -1.0f : priority; }
    // An object that gives no record is not collected at all, unlike one whose record lacks a
    // network id, which is collected but not queued.
    mpSYNC_RECORD* GetSyncRecord() override { return owned ? &record : nullptr; }
    mpSYNC_INTERFACE* GetInterface() override { return &gSchedIface; }

    std::string name;
    float priority;
    mpSYNC_RECORD record;
    bool owned = true;
    // The default -1 matches no client used here.
    int32_t negativeFor = -1;
    uint32_t bytes = 0;
};

class MpUpdateScheduler : public ::testing::Test {
protected:
    void SetUp() override
    {
        gSchedSent.clear();
        // High enough that tests can subtract ages of up to 60000 ms without going below zero.
        gSchedNow = 100000;
        Scheduler().SetClock(&SchedClock);
        m_machine.GetDispatcher().RegisterAllInterfaces();
        m_machine.GetDispatcher().AttachSession(&m_session);
        // The world runs with clients 1 and 2 synchronised.
        m_machine.GetNetwork().Start(0, 0, mpClientBit(0) | mpClientBit(1) | mpClientBit(2));
        m_machine.GetNetwork().Begin();
        // Without a joined world nothing would be collected, and the tests that expect an empty
        // result would pass for the wrong reason.
        ASSERT_TRUE(m_machine.GetNetwork().GetSyncFlags() & mpENTITY_MAP::kSyncJoined);
    }
    void TearDown() override
    {
        m_machine.GetNetwork().Stop();
        m_machine.GetDispatcher().DetachSession();
        // SchedClock belongs to these tests, so it is taken off the scheduler again when each one
        // ends.
        Scheduler().SetClock(nullptr);
    }
    static mpUPDATE_SCHEDULER& Scheduler() { return mpUPDATE_SCHEDULER::Instance(); }
    // Sends client's queue whole (no allowance).
    static std::vector<std::string> Serve(int32_t client)
    {
        gSchedSent.clear();
        // CollectObjects does nothing on a second call in the same frame, and the frame counter
        // does not move between the cases of a test. CollectNow picks up the objects of the
        // current case regardless.
        Scheduler().CollectNow(true);
        Scheduler().BuildQueue(client);
        // SendNext returns false once nothing is left, so the empty loop body is enough.
        while (Scheduler().SendNext()) {
        }
        return gSchedSent;
    }
    mpMACHINE m_machine;
    // Declared after m_machine, so it is built after the machine and destroyed before it.
    mpMACHINE_SCOPE m_scope{m_machine};
    SCHED_SESSION m_session;
};

using NAMES = std::vector<std::string>;

TEST_F(MpUpdateScheduler, NothingIsSentWithoutObjectsWithOwnersOrWithoutTheWorld)
{
    EXPECT_EQ(mpUpdateClientPass(1, 1400).sent, 0u);
    SCHED_OBJECT a("a", 1.0f);
    SCHED_OBJECT b("b", 1.0f);
    // Both objects are in the ring but give no record, so nothing is queued for them.
    a.owned = b.owned = false;
    EXPECT_EQ(mpUpdateClientPass(1, 1400).queued, 0u);
    EXPECT_TRUE(gSchedSent.empty());

    // An owner without a network id is collected but never queued.
    a.owned = true;
    a.record.netId = -1;
    Scheduler().CollectNow(true);
    // Only a counts here: b still has no owner. The list and the queue filter separately, which is
    // why one holds an entry and the other none.
    EXPECT_EQ(Scheduler().GetList().size(), 1u);
    EXPECT_EQ(Scheduler().BuildQueue(1).GetCount(), 0u);

    // The world stopped: the list stays empty, and the queue takes its
    // client all the same.
    a.record.netId = 0x10001;
    b.owned = true;
    // TearDown stops the network again, so a second Stop has to be harmless.
    m_machine.GetNetwork().Stop();
    Scheduler().CollectNow(true);
    EXPECT_TRUE(Scheduler().GetList().empty());
    // Building resets the queue even when there is nothing to put in it; otherwise SendNext could
    // go on with the previous client's entries.
    const mpUPDATE_QUEUE& queue = Scheduler().BuildQueue(2);
    EXPECT_EQ(queue.GetClient(), 2);
    EXPECT_EQ(queue.GetCount(), 0u);
    EXPECT_FALSE(Scheduler().SendNext());
    EXPECT_EQ(mpUpdateClientPass(1, 1400).sent, 0u);
}

TEST_F(MpUpdateScheduler, KeysArePriorityTimesSecondsSinceTheLastSendHighestFirst)
{
    struct CASE {
        const char* what;
        float priorities[3];
        uint32_t stamps[3];
        uint32_t now;
        NAMES order;
    };
    const uint32_t wrapped = 0xFFFFFF00u;   // 256 ms before the clock wrapped
    // Keys at 100000 in the case of priority x age: a has 500 x 1 s = 500, b has 1 x 100 s = 100
    // and c has 0.2 x 10 s = 2. A stamp of 0 counts as the full clock time, which is what brings a
    // new object forward. In the wrap case the unsigned difference 0x100 - 0xFFFFFF00 comes to
    // 512, so a wrapped stamp needs no special handling.
    const CASE cases[] = {
        {"older first", {1.0f, 1.0f, 1.0f}, {99000, 90000, 95000}, 100000, {"b:1", "c:1", "a:1"}},
        {"priority x age", {500.0f, 1.0f, 0.2f}, {99000, 0, 90000}, 100000, {"a:1", "b:1", "c:1"}},
        {"priority 0 behind every positive key",
         {0.0f, 0.001f, 1.0f},
         {0, 99999, 99999},
         100000,
         {"c:1", "b:1", "a:1"}},
        {"a new object ahead of recent ones", {1.0f, 1.0f, 1.0f}, {99990, 0, 99000}, 100000, {"b:1", "c:1", "a:1"}},
        // now 0x100: the wrapped stamp is 512 ms old, the others 1 and 100.
        {"a stamp from before the wrap is old",
         {1.0f, 1.0f, 1.0f},
         {0xFF, wrapped, 0x9C},
         0x100,
         {"b:1", "c:1", "a:1"}},
        {"equal keys keep the ring walk", {1.0f, 1.0f, 1.0f}, {5, 5, 5}, 100000, {"a:1", "c:1", "b:1"}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        SCHED_OBJECT a("a", c.priorities[0]);
        SCHED_OBJECT b("b", c.priorities[1]);
        SCHED_OBJECT d("c", c.priorities[2]);
        a.SetLastSendTime(c.stamps[0]);
        b.SetLastSendTime(c.stamps[1]);
        d.SetLastSendTime(c.stamps[2]);
        gSchedNow = c.now;
        EXPECT_EQ(Serve(1), c.order);
        // Each send stamps the clock as it reads then.
        EXPECT_EQ(a.GetLastSendTime(), c.now);
        // Entry 2 is last in descending order, so if its key is not negative, none is. The entries
        // stay readable after they have been sent.
        EXPECT_GE(Scheduler().GetQueue().GetEntry(2).key, 0.0f);
    }

    // The key itself: 2.0 x 1.5 s.
    SCHED_OBJECT one("one", 2.0f);
    one.SetLastSendTime(98500);
    gSchedNow = 100000;
    Scheduler().CollectNow(true);
    ASSERT_EQ(Scheduler().BuildQueue(1).GetCount(), 1u);
    // Near rather than equal, because turning milliseconds into seconds in float is not exact.
    EXPECT_NEAR(Scheduler().GetQueue().GetEntry(0).key, 3.0f, 1e-4f);
    ASSERT_TRUE(Scheduler().SendNext());
    EXPECT_EQ(Scheduler().GetQueue().GetLastObject(), &one);
    EXPECT_NEAR(Scheduler().GetQueue().GetLastKey(), 3.0f, 1e-4f);
}

TEST_F(MpUpdateScheduler, ANegativePriorityLeavesOutOnlyThatClient)
{
    SCHED_OBJECT a("a", 1.0f);
    a.negativeFor = 1;
    SCHED_OBJECT b("b", 1.0f);
    // Stamped with the current time, b has age 0 and key 0, yet it is still sent: a key of zero
    // puts an object last but does not leave it out.
    b.SetLastSendTime(gSchedNow);
    EXPECT_EQ(Serve(1), (NAMES{"b:1"}));
    // The pass for client 1 did not stamp a, so it still has the age of a new object and goes
    // ahead of b here.
    EXPECT_EQ(Serve(2), (NAMES{"a:2", "b:2"}));
    // A client outside the synchronised mask gets nothing.
    EXPECT_TRUE(Serve(5).empty());
    EXPECT_EQ(Scheduler().GetQueue().GetClient(), 5);
}

TEST_F(MpUpdateScheduler, LargeQueuesWithDistinctKeysComeInDescendingOrder)
{
    for (const uint32_t count : {101u, 1000u}) {
        SCOPED_TRACE(count);
        // Seeded with the count, so each size gets the same draws on every run with the same
        // standard library.
        std::mt19937 random(count);
        std::uniform_real_distribution<float> weight(0.05f, 3.0f);
        // An age of at least 1 ms and a weight of at least 0.05 keep the keys above zero.
        std::uniform_int_distribution<uint32_t> age(1, 60000);
        std::vector<std::unique_ptr<SCHED_OBJECT>> objects;
        for (uint32_t i = 0; i < count; ++i) {
            objects.push_back(std::make_unique<SCHED_OBJECT>(std::to_string(i), weight(random)));
            objects.back()->SetLastSendTime(gSchedNow - age(random));
        }
        Scheduler().CollectNow(true);
        const mpUPDATE_QUEUE& queue = Scheduler().BuildQueue(2);
        ASSERT_EQ(queue.GetCount(), count);
        std::vector<float> keys;
        for (uint32_t i = 0; i < count; ++i)
            keys.push_back(queue.GetEntry(i).key);
        std::vector<float> expected = keys;
        std::sort(expected.begin(), expected.end(), [](float x, float y) { return x > y; });
        // Guards the premise of the test: with equal keys, comparing keys alone could not tell one
        // order of the objects from another.
        ASSERT_EQ(std::adjacent_find(expected.begin(), expected.end()), expected.end()) << "keys not distinct";
        EXPECT_EQ(keys, expected);
        // Each key is the object's own.
        for (uint32_t i = 0; i < count; i += 97) {
            const auto* object = static_cast<const SCHED_OBJECT*>(queue.GetEntry(i).object);
            const float key = float(gSchedNow - object->GetLastSendTime()) * 0.001f * object->priority;
            // The tolerance grows with the key, since float error is relative to size.
            EXPECT_NEAR(queue.GetEntry(i).key, key, key * 1e-5f);
        }
    }
}

TEST_F(MpUpdateScheduler, TheClientPassSendsWhileMoreThanFiftyBytesAreLeft)
{
    SCHED_OBJECT a("a", 1.0f);
    SCHED_OBJECT b("b", 1.0f);
    SCHED_OBJECT c("c", 1.0f);
    a.SetLastSendTime(gSchedNow - 3000);
    b.SetLastSendTime(gSchedNow - 2000);
    c.SetLastSendTime(gSchedNow - 1000);
    for (SCHED_OBJECT* object : {&a, &b, &c})
        object->bytes = 40;   // 42 bytes on the wire with the count
    struct CASE {
        uint32_t allowance;
        uint32_t sent;
        uint32_t left;
    };
    // One send costs 42 bytes. 51 leaves 9; 130 goes to 88 and then 46, which is no longer above
    // 50; 1000 pays for all three, 126 bytes, and leaves 874.
    for (const CASE& k : {CASE{50, 0, 50}, CASE{51, 1, 9}, CASE{130, 2, 46}, CASE{1000, 3, 874}}) {
        SCOPED_TRACE(k.allowance);
        gSchedSent.clear();
        const mpUPDATE_PASS_RESULT result = mpUpdateClientPass(1, k.allowance);
        // The queue is built in full whatever the allowance; the limit acts on sending alone.
        EXPECT_EQ(result.queued, 3u);
        EXPECT_EQ(result.sent, k.sent);
        EXPECT_EQ(result.bytesLeft, k.left);
        EXPECT_EQ(gSchedSent.size(), k.sent);
        // Sent objects went behind: start each case from the same stamps.
        a.SetLastSendTime(gSchedNow - 3000);
        b.SetLastSendTime(gSchedNow - 2000);
        c.SetLastSendTime(gSchedNow - 1000);
    }
}

TEST_F(MpUpdateScheduler, AFrameCollectsOnceAndSteadyFramesKeepTheirMemory)
{
    std::vector<std::unique_ptr<SCHED_OBJECT>> objects;
    for (int i = 0; i < 150; ++i)
        objects.push_back(std::make_unique<SCHED_OBJECT>(std::to_string(i), 1.0f));
    // The count runs on from earlier collections, so the test looks at the difference.
    const uint32_t before = Scheduler().GetCollectCount();
    EXPECT_TRUE(Scheduler().CollectObjects());
    EXPECT_FALSE(Scheduler().CollectObjects());
    EXPECT_EQ(Scheduler().GetCollectCount(), before + 1);
    EXPECT_EQ(Scheduler().GetList().size(), 150u);

    // Two clients of one frame share the collection.
    EXPECT_EQ(mpUpdateClientPass(1, 100000).sent, 150u);
    EXPECT_EQ(mpUpdateClientPass(2, 100000).sent, 150u);
    EXPECT_EQ(Scheduler().GetCollectCount(), before + 1);
    // Taken once both passes have brought the list and the queue to full size; a later change
    // would mean that a steady frame allocates again.
    const size_t listRoom = Scheduler().GetList().capacity();
    const size_t queueRoom = Scheduler().GetQueue().GetCapacity();
    EXPECT_GE(listRoom, 150u);

    // The next frame collects again, in the memory it had.
    gsFRAME_STATE::IncrementFrameCounter();
    // True again because the frame counter moved on, not because the objects changed.
    EXPECT_TRUE(Scheduler().CollectObjects());
    EXPECT_EQ(mpUpdateClientPass(1, 100000).sent, 150u);
    EXPECT_EQ(Scheduler().GetList().capacity(), listRoom);
    EXPECT_EQ(Scheduler().GetQueue().GetCapacity(), queueRoom);

    // An object that leaves makes the frame collect again, without it.
    objects.pop_back();
    // The counter has not moved since the last collection, but an object has been destroyed.
    // Keeping the old list would leave a dangling pointer in it.
    EXPECT_TRUE(Scheduler().CollectObjects());
    EXPECT_EQ(Scheduler().GetList().size(), 149u);
}

TEST_F(MpUpdateScheduler, AnObjectDestroyedAfterTheBuildIsPassedOver)
{
    SCHED_OBJECT a("a", 1.0f);
    auto b = std::make_unique<SCHED_OBJECT>("b", 1.0f);
    SCHED_OBJECT c("c", 1.0f);
    a.SetLastSendTime(gSchedNow - 3000);
    b->SetLastSendTime(gSchedNow - 2000);
    c.SetLastSendTime(gSchedNow - 1000);
    Scheduler().CollectNow(true);
    Scheduler().BuildQueue(1);
    ASSERT_TRUE(Scheduler().SendNext());
    // b is the second entry of a queue already built. The next SendNext has to step over it and
    // send c in the same call, returning true, not false for the missing object.
    b.reset();
    ASSERT_TRUE(Scheduler().SendNext());
    EXPECT_FALSE(Scheduler().SendNext());
    EXPECT_EQ(gSchedSent, (NAMES{"a:1", "c:1"}));
}

// nettool schedule's run: the same figures for the same seed, within what
// the allowance lets through.
TEST(MpScheduleTrial, TheSameSeedGivesTheSameFigures)
{
    struct CASE {
        int32_t objects;
        uint32_t budget;
    };
    // Many objects for the budget, few objects for the same budget, and a budget that is not above
    // the 50 bytes a send needs.
    for (const CASE& c : {CASE{1000, 1400}, CASE{10, 1400}, CASE{50, 50}}) {
        SCOPED_TRACE(c.objects);
        mpSCHEDULE_TRIAL trial;
        trial.objects = c.objects;
        trial.frames = 100;
        trial.budget = c.budget;
        trial.seed = 5;
        const mpSCHEDULE_TRIAL_RESULT first = mpRunScheduleTrial(trial);
        // The second run uses the same settings in the same process, so equal figures also show
        // that the first left nothing behind that affects it.
        const mpSCHEDULE_TRIAL_RESULT second = mpRunScheduleTrial(trial);
        EXPECT_EQ(first.sent, second.sent);
        EXPECT_EQ(first.longestWait, second.longestWait);
        // At most 1,400 bytes a frame of updates of at least 4 bytes (6 on
        // the wire), and never more than every object each frame.
        EXPECT_LE(first.sent, std::min<uint64_t>(uint64_t(c.objects) * 100, 100 * (c.budget / 6 + 1)));
        if (c.budget <= 50)
            EXPECT_EQ(first.sent, 0u);
        else
            EXPECT_GT(first.sent, 0u);
    }
    // Few objects: every one goes every frame.
    mpSCHEDULE_TRIAL few;
    // Frames and budget keep the trial's defaults, so this check also depends on the default
    // budget being enough for ten objects a frame.
    few.objects = 10;
    few.seed = 5;
    EXPECT_EQ(mpRunScheduleTrial(few).longestWait, 1);
}

}   // namespace
