/*
 * Tests the callback queue of the store: posting copies the data and queues it, and a run delivers
 * what was queued to the records registered under each id. Records log what they receive into one
 * shared list, so a test can compare the order across records. Several tests change registrations
 * from inside a delivery, which is where the order rules matter most. The fixture starts the store
 * before each test and shuts it down afterwards.
 */
#include "platform/plt_store.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// What every record received, in order: "<record>:<id>:<data>".
std::vector<std::string> gStoreLog;

// A record that logs each delivery and can then run a test's own code through onRun. Logging comes
// first, so the delivery is listed even when onRun unregisters the record.
struct RECORD : pltSTORE_CALLBACK {
    explicit RECORD(std::string name) : name(std::move(name)) {}
    void Run(const void* data, int size) override
    {
        // The data carries no terminator, so the size bounds the string. Null data is logged as
        // "-" to keep it apart from an empty text.
        std::string text = data ? std::string(static_cast<const char*>(data), size_t(size)) : "-";
        gStoreLog.push_back(name + ":" + std::to_string(id) + ":" + text);
        if (onRun)
            onRun();
    }
    std::string name;
    std::function<void()> onRun;
};

class Store : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pltStoreInit());
        gStoreLog.clear();
    }
    void TearDown() override { pltStoreShutdown(); }
    static void Post(int id, const std::string& text) { pltStorePostCallback(id, text.data(), int(text.size())); }
    // Clears the log first, so the returned copy holds this run's deliveries alone.
    static std::vector<std::string> Run()
    {
        gStoreLog.clear();
        pltStoreRunCallbacks();
        return gStoreLog;
    }
};

using STORE_LOG = std::vector<std::string>;

TEST_F(Store, DeliversInPostingOrderToEveryRecordOfTheId)
{
    RECORD a("a"), b("b"), c("c");
    pltStoreRegisterCallback(&a, 331);
    pltStoreRegisterCallback(&b, 704);
    pltStoreRegisterCallback(&c, 331);
    EXPECT_TRUE(a.registered);
    EXPECT_EQ(b.id, 704);

    char data[] = "1";
    pltStorePostCallback(331, data, 1);
    data[0] = '0';   // the data was copied at posting
    Post(704, "x");
    Post(999, "nobody");
    pltStorePostCallback(331, nullptr, 0);
    // Posting order decides first, then registration order within an id: both 331 records get "1"
    // before b gets "x". The post to 999 has no record and vanishes.
    EXPECT_EQ(Run(), (STORE_LOG{"a:331:1", "c:331:1", "b:704:x", "a:331:-", "c:331:-"}));
    EXPECT_EQ(Run(), STORE_LOG{});   // each callback is delivered once
}

TEST_F(Store, RegisteringAgainMovesTheRecord)
{
    RECORD a("a"), b("b");
    pltStoreRegisterCallback(&a, 331);
    pltStoreRegisterCallback(&b, 331);
    pltStoreRegisterCallback(&a, 331);   // unregistered first: now after b, once
    Post(331, "1");
    EXPECT_EQ(Run(), (STORE_LOG{"b:331:1", "a:331:1"}));

    pltStoreRegisterCallback(&a, 704);   // and under its new id only
    Post(331, "2");
    Post(704, "3");
    EXPECT_EQ(Run(), (STORE_LOG{"b:331:2", "a:704:3"}));
}

TEST_F(Store, UnregisteredRecordsReceiveNothing)
{
    RECORD a("a"), b("b");
    pltStoreRegisterCallback(&a, 331);
    pltStoreRegisterCallback(&b, 331);
    pltStoreUnregisterCallback(&a);
    pltStoreUnregisterCallback(&a);   // twice is harmless
    pltStoreUnregisterCallback(nullptr);
    EXPECT_FALSE(a.registered);
    Post(331, "1");
    EXPECT_EQ(Run(), (STORE_LOG{"b:331:1"}));

    {
        // The record's storage ends with this scope, so if its destructor left it registered, the
        // next run would call into a dead object.
        RECORD gone("gone");
        pltStoreRegisterCallback(&gone, 331);
    }   // unregisters itself
    Post(331, "2");
    EXPECT_EQ(Run(), (STORE_LOG{"b:331:2"}));
}

TEST_F(Store, ChangesDuringARunTakeEffectInOrder)
{
    RECORD first("first"), second("second"), late("late");
    pltStoreRegisterCallback(&first, 331);
    pltStoreRegisterCallback(&second, 331);
    // The first delivery posts a callback, unregisters the second record and
    // registers a new one.
    bool changed = false;
    // The flag limits the changes to the first delivery; first is called again for "2" and in the
    // second run.
    first.onRun = [&] {
        if (changed)
            return;
        changed = true;
        Post(331, "posted during the run");
        pltStoreUnregisterCallback(&second);
        pltStoreRegisterCallback(&late, 331);
        pltStoreRunCallbacks();   // nested: does nothing
    };
    Post(331, "1");
    Post(331, "2");
    // The new record misses the callback being delivered, gets the next one;
    // the posted callback waits for the next run.
    EXPECT_EQ(Run(), (STORE_LOG{"first:331:1", "first:331:2", "late:331:2"}));
    EXPECT_EQ(Run(), (STORE_LOG{"first:331:posted during the run", "late:331:posted during the run"}));
}

TEST_F(Store, RecordsCanLeaveFromTheirOwnCallback)
{
    RECORD once("once"), other("other");
    pltStoreRegisterCallback(&once, 704);
    pltStoreRegisterCallback(&other, 704);
    // The record leaves while the list it stands in is being walked; other must still get "a",
    // neither skipped nor called twice.
    once.onRun = [&] { pltStoreUnregisterCallback(&once); };
    Post(704, "a");
    Post(704, "b");
    EXPECT_EQ(Run(), (STORE_LOG{"once:704:a", "other:704:a", "other:704:b"}));
}

TEST_F(Store, ShutdownDropsPendingCallbacksAndRecords)
{
    RECORD a("a");
    pltStoreRegisterCallback(&a, 331);
    Post(331, "1");
    pltStoreShutdown();
    EXPECT_FALSE(a.registered);
    EXPECT_EQ(Run(), STORE_LOG{});

    // Refused posts queue nothing.
    ASSERT_TRUE(pltStoreInit());
    pltStoreRegisterCallback(&a, 331);
    // Null data is refused only with a non-zero size; the null post of size 0 in the first test
    // was delivered.
    pltStorePostCallback(331, nullptr, 4);
    pltStorePostCallback(331, "x", -1);
    EXPECT_EQ(Run(), STORE_LOG{});
}

}   // namespace
