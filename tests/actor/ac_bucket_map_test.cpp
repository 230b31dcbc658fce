// The listener map: order, duplicates, the skipping rules of Notify, and
// handlers that change the map while a notification goes out.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/actor/ac_bucket_map.h"
#include "engine/actor/ia_object.h"

namespace {

struct BUCKET_LISTENER final : iaOBJECT {
    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override
    {
        received.push_back(id);
        lastData = data;
        lastSender = sender;
        if (onMessage)
            onMessage();
        return iaREPLY_CONTINUE;
    }
    std::vector<int32_t> received;
    intptr_t lastData = 0;
    iaOBJECT* lastSender = nullptr;
    std::function<void()> onMessage;
};

std::vector<iaOBJECT*> Listeners(const acBUCKET_MAP& map, int32_t id)
{
    std::vector<iaOBJECT*> out;
    for (int32_t i = 0; iaOBJECT* object = map.GetListener(id, i); ++i)
        out.push_back(object);
    return out;
}

TEST(acBucketMap, ListenersByIdInAddingOrderWithoutDuplicates)
{
    acBUCKET_MAP map;
    BUCKET_LISTENER a, b, c;
    EXPECT_TRUE(map.Add(1043, &a));
    EXPECT_TRUE(map.Add(5, &b));
    EXPECT_TRUE(map.Add(1037, &c));
    EXPECT_TRUE(map.Add(1043, &c));
    EXPECT_TRUE(map.Add(1043, &a));   // already there: stays first
    EXPECT_FALSE(map.Add(1043, nullptr));
    EXPECT_TRUE(a.GetFlags() & iaFLAG_LISTENER);

    EXPECT_EQ(map.GetIdCount(), 3);
    EXPECT_EQ(Listeners(map, 1043), (std::vector<iaOBJECT*>{&a, &c}));
    EXPECT_EQ(map.GetListenerCount(1043), 2);
    EXPECT_EQ(Listeners(map, 5), (std::vector<iaOBJECT*>{&b}));
    EXPECT_EQ(map.GetListenerCount(6), 0);

    EXPECT_TRUE(map.Remove(1043, &a));
    EXPECT_FALSE(map.Remove(1043, &a));
    EXPECT_FALSE(map.Remove(77, &a));
    EXPECT_EQ(Listeners(map, 1043), (std::vector<iaOBJECT*>{&c}));
    // The last listener takes its id along; the neighbours stay.
    EXPECT_TRUE(map.Remove(5, &b));
    EXPECT_EQ(map.GetIdCount(), 2);
    EXPECT_EQ(Listeners(map, 1037), (std::vector<iaOBJECT*>{&c}));

    map.RemoveFromAll(&c);
    EXPECT_EQ(map.GetIdCount(), 0);
    EXPECT_FALSE(c.GetFlags() & iaFLAG_LISTENER);
}

TEST(acBucketMap, NotifySkipsTerminatingAndQueuedListenersAndTheExcludedOne)
{
    struct CASE {
        int32_t id;
        uint32_t flags;
        bool excluded;
        bool receives;
    } const cases[] = {
        {3, 0, false, true},
        {3, iaFLAG_TERMINATING, false, false},
        {3, iaFLAG_TERM_QUEUED, false, false},
        {2, iaFLAG_TERM_QUEUED, false, true},
        {4, iaFLAG_TERM_QUEUED, false, true},
        {4, iaFLAG_TERMINATING, false, false},
        {4, 0, true, false},
    };
    for (const CASE& c : cases) {
        acBUCKET_MAP map;
        BUCKET_LISTENER listener, other;
        listener.SetFlags(c.flags);
        map.Add(c.id, &listener);
        map.Add(c.id, &other);
        map.Notify(c.id, 77, &other, c.excluded ? &listener : nullptr);
        EXPECT_EQ(listener.received.size(), c.receives ? 1u : 0u) << c.id << " " << c.flags;
        ASSERT_EQ(other.received.size(), 1u);
        EXPECT_EQ(other.lastData, 77);
        EXPECT_EQ(other.lastSender, &other);
    }
}

// Handlers remove themselves, remove a later listener, add a new one and
// re-add a removed one while the message goes out: the listeners of the
// moment receive it once each unless removed before their turn; ASan would
// catch a walk over a freed node.
TEST(acBucketMap, HandlersChangingTheMapDuringNotify)
{
    acBUCKET_MAP map;
    BUCKET_LISTENER first, second, third, fourth, late;
    first.onMessage = [&] { map.Remove(9, &first); };
    second.onMessage = [&] {
        map.Remove(9, &third);
        map.Add(9, &late);
        map.Add(9, &first);
        map.RemoveFromAll(&fourth);   // the last node of the walk
        map.Add(10, &second);         // a new id moves the entries
    };
    for (BUCKET_LISTENER* l : {&first, &second, &third, &fourth})
        map.Add(9, l);

    map.Notify(9, 0, nullptr);
    EXPECT_EQ(first.received.size(), 1u);
    EXPECT_EQ(second.received.size(), 1u);
    EXPECT_EQ(third.received.size(), 0u);
    EXPECT_EQ(fourth.received.size(), 0u);
    EXPECT_EQ(late.received.size(), 0u);
    EXPECT_EQ(Listeners(map, 9), (std::vector<iaOBJECT*>{&second, &late, &first}));

    // The next notification reaches the new order once each.
    first.onMessage = nullptr;
    second.onMessage = nullptr;
    map.Notify(9, 0, nullptr);
    EXPECT_EQ(first.received.size(), 2u);
    EXPECT_EQ(second.received.size(), 2u);
    EXPECT_EQ(late.received.size(), 1u);
}

TEST(acBucketMap, NestedNotifyAndClearDuringNotify)
{
    acBUCKET_MAP map;
    BUCKET_LISTENER outer, inner;
    int depth = 0;
    outer.onMessage = [&] {
        if (depth++ == 0) {
            map.Notify(1043, 0, nullptr);   // nested: both receive once more
            map.Remove(1043, &inner);       // inner is later in the outer walk
        }
    };
    map.Add(1043, &outer);
    map.Add(1043, &inner);
    map.Notify(1043, 0, nullptr);
    EXPECT_EQ(outer.received.size(), 2u);
    EXPECT_EQ(inner.received.size(), 1u);
    EXPECT_EQ(map.GetListenerCount(1043), 1);

    BUCKET_LISTENER clearer, after;
    clearer.onMessage = [&] { map.Clear(); };
    map.Add(1037, &clearer);
    map.Add(1037, &after);
    map.Notify(1037, 0, nullptr);
    EXPECT_EQ(after.received.size(), 0u);
    EXPECT_EQ(map.GetIdCount(), 0);
}

}   // namespace
