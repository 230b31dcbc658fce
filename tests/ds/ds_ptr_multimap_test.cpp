// The pointer-keyed handler map: subscription order per key, removal by
// number and by context, and changes made by a handler while it is called.
#include <gtest/gtest.h>

#include <string>

#include "engine/ds/ds_ptr_multimap.h"

namespace ptr_multimap_test {

struct LOG {
    std::string text;
    dsPTR_MULTIMAP* map = nullptr;
    int32_t victim = -1;   // removed by the "x" handler
};

void Append(void* context, void* data) { static_cast<LOG*>(data)->text += *static_cast<const char*>(context); }

const char kA = 'a', kB = 'b', kC = 'c';
int gKey1, gKey2;

TEST(dsPtrMultimap, HandlersRunInSubscriptionOrderUnderTheirKey)
{
    dsPTR_MULTIMAP map;
    LOG log;
    const int32_t a = map.Subscribe(&gKey1, &Append, const_cast<char*>(&kA));
    map.Subscribe(&gKey2, &Append, const_cast<char*>(&kB));
    map.Subscribe(&gKey1, &Append, const_cast<char*>(&kC));
    EXPECT_EQ(map.Subscribe(&gKey1, nullptr, nullptr), -1);
    EXPECT_EQ(map.Notify(&gKey1, &log), 2);
    EXPECT_EQ(log.text, "ac");

    map.Unsubscribe(a);
    map.Unsubscribe(a);   // gone already
    map.UnsubscribeContext(&kB);
    log.text.clear();
    EXPECT_EQ(map.Notify(&gKey1, &log), 1);
    EXPECT_EQ(map.Notify(&gKey2, &log), 0);
    EXPECT_EQ(log.text, "c");
    EXPECT_FALSE(map.HasHandlers(&gKey2));
    EXPECT_EQ(map.GetCount(), 1);
}

// Removes the subscription after it and adds one under the same key.
void Meddle(void*, void* data)
{
    auto* log = static_cast<LOG*>(data);
    log->text += 'x';
    log->map->Unsubscribe(log->victim);
    log->map->Subscribe(&gKey1, &Append, const_cast<char*>(&kB));
}

TEST(dsPtrMultimap, ChangesDuringANotificationWaitForTheNextOne)
{
    dsPTR_MULTIMAP map;
    LOG log;
    log.map = &map;
    map.Subscribe(&gKey1, &Meddle, nullptr);
    log.victim = map.Subscribe(&gKey1, &Append, const_cast<char*>(&kA));
    map.Subscribe(&gKey1, &Append, const_cast<char*>(&kC));
    EXPECT_EQ(map.Notify(&gKey1, &log), 2);
    EXPECT_EQ(log.text, "xc");   // "a" removed before its turn, "b" added during the call
    log.text.clear();
    log.victim = -1;
    map.Notify(&gKey1, &log);
    EXPECT_EQ(log.text, "xcb");
}

}   // namespace ptr_multimap_test
