// Queued and delayed actor messages.
#include <cstring>

#include "tests/actor/ia_test_support.h"

namespace {

using NAMES = std::vector<std::string>;

struct RECORD {
    iaMSG_DATA_HEADER header;
    int32_t value;
};

TEST_F(ActorTest, QueuedTerminationHoldsTheObjectAtOnce)
{
    iaMANAGER& manager = iaMANAGER::Get();
    PROBE* target = Start("target");
    PROBE* sender = Start("sender");
    gLog.clear();
    manager.QueueMessage(target, iaMSG_TERM, sender);
    EXPECT_TRUE(target->GetFlags() & iaFLAG_TERM_QUEUED);
    EXPECT_EQ(gLog, (NAMES{"termq:target"}));
    EXPECT_EQ(iaSendMessage(target, 1500, 0, nullptr), 1);
    // Nothing more can be queued for it.
    const RECORD record{{iaMSG_DATA_TAG, 0, sizeof(RECORD)}, 5};
    manager.QueueMessage(target, iaMSG_TERM, sender);
    iaQueueMessage(target, 1500, &record, sender);
    iaQueueDelayedMessage(target, 1500, 0.0f, sender);
    EXPECT_EQ(manager.GetQueuedCount(), 1);
    EXPECT_EQ(manager.GetDelayedCount(), 0);
    EXPECT_EQ(gLog.size(), 1u);

    // Message 4 still arrives; the queued 2 arrives next frame with its sender.
    EXPECT_EQ(iaSendMessage(target, iaMSG_REMOVING, 0, nullptr), 0);
    RunFrame();   // queued between frames: swapped in by this frame's end
    EXPECT_TRUE(LogOf("2").empty());
    RunFrame();
    EXPECT_EQ(LogOf("2"), (NAMES{"target:2"}));
    EXPECT_EQ(target->lastSender, sender);
    EXPECT_TRUE(target->GetFlags() & iaFLAG_TERMINATING);
}

// Queued during frame N, delivered at the start of frame N+1 in the update
// order of the targets, before the purge.
TEST_F(ActorTest, QueuedMessagesArriveNextFrameInPriorityOrderBeforePurge)
{
    iaMANAGER& manager = iaMANAGER::Get();
    PROBE* low = Start("low", 70);
    PROBE* high = Start("high", 10);
    PROBE* queuer = Start("queuer", 40);
    RunFrame();
    static PROBE* targets[2];
    targets[0] = low;
    targets[1] = high;
    queuer->onMessage = [](PROBE& self, int32_t id) {
        if (id != iaMSG_UPDATE)
            return;
        for (PROBE* target : targets)
            iaMANAGER::Get().QueueMessage(target, 1500, &self);
        iaMANAGER::Get().RemoveObject(&self, nullptr);
    };
    const int32_t counter = gsFRAME::GetFrameCounter();
    gLog.clear();
    RunFrame();
    EXPECT_TRUE(LogOf("1500").empty());
    EXPECT_EQ(gsFRAME::GetFrameCounter(), counter + 1);
    gLog.clear();
    manager.DeliverQueued();
    EXPECT_EQ(LogOf("1500"), (NAMES{"high:1500", "low:1500"}));
    EXPECT_EQ(low->lastSender, queuer);   // not yet destroyed
    manager.Purge();
    EXPECT_EQ(LogOf("~"), (NAMES{"~queuer"}));
}

TEST_F(ActorTest, QueuedRecordsAreCopiedAndBadRecordsRefused)
{
    PROBE* target = Start("target");
    static RECORD delivered;
    target->onMessage = [](PROBE& self, int32_t id) {
        if (id == 1500 || id == 1501)
            std::memcpy(&delivered, reinterpret_cast<const void*>(self.lastData), sizeof delivered);
    };
    {
        RECORD record{{iaMSG_DATA_TAG, 0, sizeof(RECORD)}, 42};
        iaQueueMessage(target, 1500, &record, nullptr);
        iaMANAGER::Get().QueueDelayedMessage(target, 1501, &record, 0.0f, nullptr);
        record.value = -1;   // the queue holds its own copy
    }
    RECORD badTag{{0x41, 0, sizeof(RECORD)}, 1};
    RECORD badSize{{iaMSG_DATA_TAG, 0, 2}, 1};
    iaQueueMessage(target, 1502, &badTag, nullptr);
    iaQueueMessage(target, 1502, &badSize, nullptr);
    EXPECT_EQ(iaMANAGER::Get().GetQueuedCount(), 1);
    EXPECT_EQ(iaMANAGER::Get().GetDelayedCount(), 1);
    RunFrame();   // the delayed one (delay 0) falls due at once
    EXPECT_EQ(delivered.value, 42);
    delivered = {};
    RunFrame();
    EXPECT_EQ(delivered.value, 42);
    EXPECT_EQ(delivered.header.size, sizeof(RECORD));
    EXPECT_TRUE(LogOf("1502").empty());
}

// 1.0 s of delay, 0.5 s frames, suspended for 3 s after the first frame:
// delivered in the frame that ends 4 s after queuing.
TEST_F(ActorTest, DelayedMessagesCountOnlyUnsuspendedTime)
{
    PROBE* target = Start("target");
    gsFRAME::SetFrameTime(0.5f);
    iaQueueDelayedMessage(target, 1500, 1.0f, nullptr);
    RunFrame();
    target->Suspend();
    for (int i = 0; i < 6; ++i)
        RunFrame();
    EXPECT_TRUE(LogOf("1500").empty());
    target->Resume();
    RunFrame();   // frame 8: 4.0 s
    EXPECT_EQ(LogOf("1500"), (NAMES{"target:1500"}));
    EXPECT_EQ(iaMANAGER::Get().GetDelayedCount(), 0);
}

// Destroying an object clears it as target and sender from both queues.
TEST_F(ActorTest, DestroyedObjectsAreClearedAsTargetAndSender)
{
    iaMANAGER& manager = iaMANAGER::Get();
    PROBE* gone = Start("gone");
    PROBE* stays = Start("stays");
    manager.QueueMessage(stays, 1500, gone);
    manager.QueueMessage(gone, 1500, stays);
    manager.NextFrame();   // these two are this frame's now
    manager.QueueMessage(stays, 1501, gone);
    manager.QueueMessage(gone, 1501, stays);
    iaQueueDelayedMessage(stays, 1502, 0.0f, gone);
    iaQueueDelayedMessage(gone, 1502, 0.0f, stays);
    manager.RemoveObject(gone, nullptr);
    manager.Purge();
    EXPECT_EQ(manager.GetQueuedCount(), 2);
    EXPECT_EQ(manager.GetDelayedCount(), 1);

    gLog.clear();
    manager.DeliverQueued();
    EXPECT_EQ(gLog, (NAMES{"stays:1502", "stays:1500"}));
    EXPECT_EQ(stays->lastSender, nullptr);
    manager.NextFrame();
    manager.DeliverQueued();
    EXPECT_EQ(LogOf("1501"), (NAMES{"stays:1501"}));
    EXPECT_EQ(stays->lastSender, nullptr);
}

// A delayed delivery whose handler refuses the start of an object with a
// due message of its own: that message goes, the rest still arrive.
TEST_F(ActorTest, DueDelayedMessageOfAnObjectRefusedDuringDeliveryIsDropped)
{
    PROBE* first = Start("first");
    auto* refused = new PROBE("refused");
    refused->refuseStart = true;
    PROBE* last = Start("last");
    iaQueueDelayedMessage(first, 1500, 0.0f, nullptr);
    iaQueueDelayedMessage(refused, 1500, 0.0f, nullptr);
    iaQueueDelayedMessage(last, 1500, 0.0f, nullptr);
    static PROBE* toRefuse;
    toRefuse = refused;
    first->onMessage = [](PROBE&, int32_t id) {
        if (id == 1500) {
            EXPECT_FALSE(iaMANAGER::Get().StartObject(toRefuse, 0));
        }
    };
    gLog.clear();
    iaMANAGER::Get().DeliverQueued();
    EXPECT_EQ(LogOf("1500"), (NAMES{"first:1500", "last:1500"}));
    delete refused;
}

// Messages queued while queued messages are delivered wait for a frame.
TEST_F(ActorTest, MessagesQueuedDuringDeliveryWaitForTheNextFrame)
{
    PROBE* target = Start("target");
    target->onMessage = [](PROBE& self, int32_t id) {
        if (id == 1500)
            iaMANAGER::Get().QueueMessage(&self, 1501, nullptr);
        if (id == 1600)
            iaQueueDelayedMessage(&self, 1601, 0.0f, nullptr);
    };
    iaMANAGER::Get().QueueMessage(target, 1500, nullptr);
    iaQueueDelayedMessage(target, 1600, 0.0f, nullptr);
    RunFrame();   // only the delayed one is due this frame
    EXPECT_EQ(LogOf("1600").size(), 1u);
    EXPECT_TRUE(LogOf("1601").empty());
    RunFrame();
    EXPECT_EQ(LogOf("1500").size(), 1u);
    EXPECT_EQ(LogOf("1601").size(), 1u);
    EXPECT_TRUE(LogOf("1501").empty());
    RunFrame();
    EXPECT_EQ(LogOf("1501").size(), 1u);
}

TEST_F(ActorTest, ClearQueuesDropsEverythingPending)
{
    iaMANAGER& manager = iaMANAGER::Get();
    PROBE* target = Start("target");
    const RECORD record{{iaMSG_DATA_TAG, 0, sizeof(RECORD)}, 1};
    iaQueueMessage(target, 1500, &record, nullptr);
    manager.NextFrame();
    iaQueueMessage(target, 1501, &record, nullptr);
    manager.QueueDelayedMessage(target, 1502, &record, 0.0f, nullptr);
    manager.ClearQueues();
    EXPECT_EQ(manager.GetQueuedCount(), 0);
    EXPECT_EQ(manager.GetDelayedCount(), 0);
    gLog.clear();
    for (int i = 0; i < 3; ++i)
        RunFrame();
    EXPECT_EQ(LogOf("1000").size(), 3u);
    EXPECT_EQ(gLog.size(), 3u);
}

// A next-frame message waits from its queuing until its delivery, and not
// once the queues are cleared; another id or target does not match it.
TEST_F(ActorTest, HasQueuedMessageUntilDelivered)
{
    iaMANAGER& manager = iaMANAGER::Get();
    PROBE* target = Start("target");
    PROBE* other = Start("other");
    const RECORD record{{iaMSG_DATA_TAG, 0, sizeof(RECORD)}, 1};
    EXPECT_FALSE(manager.HasQueuedMessage(target, 1500));
    iaQueueMessage(target, 1500, &record, nullptr);
    EXPECT_TRUE(manager.HasQueuedMessage(target, 1500));
    EXPECT_FALSE(manager.HasQueuedMessage(target, 1501));
    EXPECT_FALSE(manager.HasQueuedMessage(other, 1500));
    manager.NextFrame();
    EXPECT_TRUE(manager.HasQueuedMessage(target, 1500));
    manager.DeliverQueued();
    EXPECT_EQ(LogOf("1500").size(), 1u);
    EXPECT_FALSE(manager.HasQueuedMessage(target, 1500));
    iaQueueMessage(target, 1500, &record, nullptr);
    manager.ClearQueues();
    EXPECT_FALSE(manager.HasQueuedMessage(target, 1500));
}

// While "freeze" is current nothing is delivered, no delay counts down and
// the frame counter stands; both resume in the first frame after it.
TEST_F(ActorTest, FreezeHoldsBothQueues)
{
    PROBE* target = Start("target");
    RunFrame();
    gsFRAME::SetFrameTime(0.5f);
    iaMANAGER::Get().QueueMessage(target, 1500, nullptr);
    iaQueueDelayedMessage(target, 1501, 0.5f, nullptr);
    RunFrame();   // 1501 falls due now; 1500 waits for the next frame
    gLog.clear();
    iaQueueDelayedMessage(target, 1502, 0.5f, nullptr);
    gsFRAME::SetCurrentMode(gsMODE_FREEZE);
    const int32_t counter = gsFRAME::GetFrameCounter();
    for (int i = 0; i < 4; ++i)
        RunFrame();
    EXPECT_TRUE(gLog.empty());
    EXPECT_EQ(gsFRAME::GetFrameCounter(), counter);
    gsFRAME::SetCurrentMode(0);
    RunFrame();
    EXPECT_EQ(gLog, (NAMES{"target:1502", "target:1500", "target:1000"}));
}

}   // namespace
