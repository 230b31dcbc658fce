/*
 * Exercises a registry that hands out value histograms by id, and the ring of registrators that
 * supplies its factories. Objects are requested by id and type name, share one reference count
 * under that id, and leave the registry through Release or DestroyAll. The histogram test then
 * checks how counts add up per value, while the ring test walks the static registrators directly,
 * without the registry fixture.
 */
#include <gtest/gtest.h>

#include "engine/mp/ds_statistics.h"
#include "tests/support/statistics_registry.h"

namespace {

using dsStatisticsTest = tvxtest::STATISTICS_REGISTRY_TEST;

}   // namespace

TEST_F(dsStatisticsTest, GetOrCreateSharesOneObjectById)
{
    const dsSTRID id("Record::field");
    dsSTATISTICS_BASE* a = registry.GetOrCreate(id, dsSTRID("word"), true);
    dsSTATISTICS_BASE* b = registry.GetOrCreate(id, dsSTRID("word"), true);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->GetRefCount(), 2);
    EXPECT_TRUE(a->GetId() == id);
    EXPECT_NE(dynamic_cast<dsSTATISTICS<uint16_t>*>(a), nullptr);   // an unsigned 16-bit histogram
    EXPECT_EQ(a->GetValueSize(), 2);
    // The two GetOrCreate calls hold one reference each, so this makes three. The releases then
    // return the counts left, 2 and 1. The final release also returns 1, for the entry removed, so
    // the result alone cannot tell the last two calls apart and Find has to.
    registry.AddRef(id);
    EXPECT_EQ(registry.Release(id), 2);
    EXPECT_EQ(registry.Release(id), 1);
    EXPECT_EQ(registry.Find(id), a);
    EXPECT_EQ(registry.Release(id), 1);   // one entry removed: destroyed
    EXPECT_EQ(registry.Find(id), nullptr);
    EXPECT_EQ(registry.Release(id), 0);   // unknown id
}

TEST_F(dsStatisticsTest, UnsharedObjectDiesAtFirstRelease)
{
    const dsSTRID id("unshared");
    dsSTATISTICS_BASE* s = registry.GetOrCreate(id, dsSTRID("int"), false);
    ASSERT_NE(s, nullptr);
    // A second reference does not keep an unshared object alive: the first Release removes it and
    // returns 1.
    registry.AddRef(id);
    EXPECT_EQ(registry.Release(id), 1);
    EXPECT_EQ(registry.Find(id), nullptr);
}

TEST_F(dsStatisticsTest, FactoriesByTypeName)
{
    struct CASE {
        const char* name;
        int size;
    } cases[] = {
        {"byte", 1}, {"short", 2}, {"word", 2}, {"int", 4}, {"dword", 4}, {"string", 4}, {"str_id", 4},
    };
    EXPECT_EQ(registry.GetFactoryCount(), 10);   // and the three multiplayer types
    for (const CASE& c : cases) {
        dsSTATISTICS_BASE* s = registry.GetOrCreate(dsSTRID(c.name), dsSTRID(c.name), true);
        ASSERT_NE(s, nullptr) << c.name;
        EXPECT_TRUE(s->GetTypeName() == dsSTRID(c.name));
        EXPECT_EQ(s->GetValueSize(), c.size) << c.name;
    }
    // A type name without a factory yields null and leaves no entry behind under the id.
    EXPECT_EQ(registry.GetOrCreate(dsSTRID("f"), dsSTRID("float"), true), nullptr);
    EXPECT_EQ(registry.Find(dsSTRID("f")), nullptr);

    registry.DestroyAll();   // whatever the counts
    EXPECT_EQ(registry.GetObjectCount(), 0);
    EXPECT_EQ(registry.GetFactoryCount(), 0);
    registry.RegisterAll();
    EXPECT_EQ(registry.GetFactoryCount(), 10);   // one per type again
}

TEST_F(dsStatisticsTest, HistogramCounts)
{
    dsSTATISTICS<int16_t>* s = registry.GetOrCreateTyped<int16_t>(dsSTRID("shorts"));
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->IsShared());
    // Add returns whether the value was already present, not whether it succeeded: the first call
    // creates the key with 5, the second raises it to 7.
    EXPECT_FALSE(s->Add(-1, 5));
    EXPECT_TRUE(s->Add(-1, 2));
    EXPECT_EQ(s->GetValueCount(-1), 7);
    EXPECT_EQ(s->GetCount(), 1);
    EXPECT_FALSE(s->Add(1));
    EXPECT_EQ(s->GetValueCount(1), 1);
    // Remove drops the whole entry whatever its count, here 7, so a second Remove finds nothing.
    EXPECT_TRUE(s->Remove(-1));
    EXPECT_FALSE(s->Remove(-1));
    EXPECT_FALSE(s->Contains(-1));
    EXPECT_EQ(s->GetCount(), 1);
    s->Clear();
    EXPECT_EQ(s->GetCount(), 0);
    // Clear empties the histogram but keeps the object registered, so its id stays bound to the
    // 16-bit type.
    EXPECT_EQ(registry.GetOrCreateTyped<uint8_t>(dsSTRID("shorts")), nullptr);   // another type

    dsSTATISTICS<dsSTRING>* texts = registry.GetOrCreateTyped<dsSTRING>(dsSTRID("texts"));
    texts->Add(dsSTRING("same"));
    texts->Add(dsSTRING("same"));
    EXPECT_EQ(texts->GetCount(), 1);
    EXPECT_EQ(texts->GetValueCount(dsSTRING("same")), 2);

    dsSTATISTICS<dsSTRID>* ids = registry.GetOrCreateTyped<dsSTRID>(dsSTRID("ids"));
    ids->Add(dsSTRID("a"), 3);
    EXPECT_TRUE(ids->Contains(dsSTRID("a")));
    EXPECT_FALSE(ids->Contains(dsSTRID("b")));
}

TEST(dsStatisticsRing, RegistratorsLinkInConstructionOrder)
{
    // The seven basic registrators and those of the three multiplayer types
    // (message id, external type id, packed structure) form the ring from
    // static initialisation.
    dsSTATISTICS_TYPE_REGISTRATOR_BASE* head = dsSTATISTICS_TYPE_REGISTRATOR_BASE::GetHead();
    ASSERT_NE(head, nullptr);
    int n = 0;
    // The bound of 100 ends the walk even if the links never lead back to the head.
    for (auto* r = head; n < 100; r = r->GetNext()) {
        ++n;
        if (r->GetNext() == head) {
            break;
        }
    }
    EXPECT_EQ(n, 10);
    {
        // The inner block limits the lifetime of this registrator: its constructor links it before
        // the head, and leaving the block takes it out again.
        dsSTATISTICS_TYPE_REGISTRATOR<uint8_t> extra;
        EXPECT_EQ(dsSTATISTICS_TYPE_REGISTRATOR_BASE::GetHead(), head);   // joins at the end
        auto* last = head;
        while (last->GetNext() != head) {
            last = last->GetNext();
        }
        EXPECT_EQ(last, &extra);
    }
    auto* last = head;
    int count = 1;
    while (last->GetNext() != head && count < 100) {
        last = last->GetNext();
        ++count;
    }
    EXPECT_EQ(count, 10);   // unlinked again
}
