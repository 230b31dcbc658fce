/*
 * Checks the chained hash map and multimap: lookup, growth, node pooling, iteration and removal.
 * Most map tests fix the hash parameters first, since bucket positions, and with them the moment
 * of growth, would otherwise vary between runs. The growth tests then insert chosen keys until a
 * rule applies and compare the bucket count before and after. The multimap tests cover several
 * nodes under one key and a Notify pass during which a handler removes itself.
 */
#include "engine/ds/ds_hash_map.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "engine/ds/ds_string.h"

namespace {

using INT_MAP = dsHASH_MAP<int32_t, int32_t>;

// Fixed parameters so that bucket placement does not depend on the global
// generator. Keys 0, 1, 2, ... then spread evenly over 17 buckets (the
// multiplier is prime to 17 and k x m + a stays below the modulus).
std::unique_ptr<INT_MAP> NewMap(int32_t multiplier, int32_t addend = 0)
{
    auto map = std::make_unique<INT_MAP>();
    map->SetHashParams(multiplier, addend);
    return map;
}

// Expects keys 0 to keys - 1, each stored with twice its value. The bucket is worked out afresh
// from the current parameters and bucket count, so a node left in its old chain by a rebuild is
// caught.
void ExpectAllFound(INT_MAP& map, int32_t keys)
{
    for (int32_t k = 0; k < keys; ++k) {
        INT_MAP::ITERATOR it = map.Find(k);
        ASSERT_TRUE(it.IsValid()) << k;
        EXPECT_EQ(it.Value(), k * 2);
        EXPECT_EQ(it.Bucket(),
                  static_cast<int32_t>(dsHashInt(k, map.GetHashParams().multiplier, map.GetHashParams().addend) %
                                       static_cast<uint32_t>(map.BucketCount())));
    }
}

TEST(HashMap, FirstInsertMakesSeventeenBucketsAndExistingKeysTakeTheNewValue)
{
    INT_MAP map;
    EXPECT_EQ(map.BucketCount(), 0);
    EXPECT_FALSE(map.Find(5).IsValid());
    EXPECT_EQ(map.Remove(5), 0);

    // Starts as true so that the false below proves Insert wrote it.
    bool found = true;
    INT_MAP::ITERATOR it = map.Insert(5, 50, &found);
    EXPECT_FALSE(found);
    EXPECT_EQ(map.BucketCount(), 17);
    EXPECT_EQ(it.Key(), 5);
    EXPECT_EQ(it.Value(), 50);

    it = map.Insert(5, 51, &found);
    EXPECT_TRUE(found);
    EXPECT_EQ(map.Count(), 1);
    EXPECT_EQ(*map.FindValue(5), 51);
    EXPECT_EQ(map.FindValue(6), nullptr);
}

TEST(HashMap, EightySixKeysRebuildToThirtySevenBuckets)
{
    auto map = NewMap(11, 3);
    // Keys 17 apart share a bucket, so 85 keys put exactly five in each of the 17 chains. Key 85
    // then joins 0, 17, 34, 51 and 68.
    for (int32_t k = 0; k < 85; ++k)
        map->Insert(k, k * 2);
    EXPECT_EQ(map->BucketCount(), 17);   // 85 = 5 x 17: no growth yet

    INT_MAP::ITERATOR it = map->Insert(85, 170);      // n = 86 > 85, its chain holds 5
    EXPECT_EQ(map->BucketCount(), 37);                // dsNextPrime (34)
    EXPECT_EQ(map->GetHashParams().multiplier, 11);   // short chains keep the parameters
    EXPECT_EQ(it.Bucket(), map->Find(85).Bucket());   // the iterator carries the new bucket
    EXPECT_EQ(map->Count(), 86);
    ExpectAllFound(*map, 86);
}

// A new node in an empty bucket skips the growth rule, whatever the count.
TEST(HashMap, NewNodeInAnEmptyBucketSkipsTheGrowthRule)
{
    const int32_t m = 101, a = 7;
    auto map = NewMap(m, a);
    // With these parameters the bucket is (7 - k) mod 17, as 101 % 17 is 16. Key 8 is the first to
    // land in bucket 16: 8 x 101 + 7 = 815, and 815 % 17 = 16.
    auto bucketOf = [&](int32_t k) { return dsHashInt(k, m, a) % 17; };
    int32_t lastBucketKey = -1;
    int32_t k = 0;
    // The loop header advances k for skipped keys too, while inserted counts only stored ones. The
    // 85 nodes fill 16 buckets, which makes chains of 5 or 6.
    for (int inserted = 0; inserted < 85; ++k) {
        if (bucketOf(k) == 16) {   // keep bucket 16 empty
            if (lastBucketKey < 0)
                lastBucketKey = k;
            continue;
        }
        map->Insert(k, k);
        ++inserted;
    }
    // k has stopped at the first key not yet tried, so the later insert adds a new node rather
    // than replacing a value.
    int32_t anotherKey = k;
    while (bucketOf(anotherKey) == 16)
        ++anotherKey;
    ASSERT_GE(lastBucketKey, 0);
    EXPECT_EQ(map->BucketCount(), 17);
    map->Insert(lastBucketKey, 0);   // n = 86 but the bucket was empty
    EXPECT_EQ(map->BucketCount(), 17);
    map->Insert(anotherKey, 0);   // n = 87 into a chain of 5 or 6
    EXPECT_EQ(map->BucketCount(), 37);
    EXPECT_EQ(map->Count(), 87);
}

TEST(HashMap, RebuildSkipsABucketCountEqualToTheMultiplier)
{
    // With 37 buckets as well, 37 x k mod 37 would be 0 for these keys and put them all in one
    // chain, so that size has to be skipped.
    auto map = NewMap(37, 0);
    for (int32_t k = 0; k < 86; ++k)
        map->Insert(k, k * 2);
    EXPECT_EQ(map->BucketCount(), 53);   // 37 is the multiplier: dsNextPrime (34 + 17)
    ExpectAllFound(*map, 86);

    // Setting the bucket count rounds it to a prime that is not the multiplier.
    map->SetBucketCount(100);
    EXPECT_EQ(map->BucketCount(), 101);
    // The next prime after 36 is 37, which is the multiplier, so the count moves on to 53. It also
    // shows that the table can shrink with its nodes kept.
    map->SetBucketCount(36);
    EXPECT_EQ(map->BucketCount(), 53);
    ExpectAllFound(*map, 86);
}

// Every key in one chain: the rule grows at n = 35 (chain above 25) and,
// the chain being above 10, draws new parameters first.
TEST(HashMap, LongChainDrawsNewParameters)
{
    auto map = NewMap(17, 0);   // 17 x k mod 17 = 0: one bucket for every key
    for (int32_t k = 0; k < 34; ++k)
        map->Insert(k, k * 2);
    EXPECT_EQ(map->BucketCount(), 17);
    map->Insert(34, 68);
    const dsHASH_PARAMS& p = map->GetHashParams();
    EXPECT_FALSE(p.multiplier == 17 && p.addend == 0);
    // The new parameters are drawn at random, so two outcomes are valid: 37 buckets, or 53 if the
    // multiplier drawn happens to be 37.
    EXPECT_TRUE(map->BucketCount() == 37 || map->BucketCount() == 53) << map->BucketCount();
    EXPECT_NE(map->BucketCount(), p.multiplier);
    ExpectAllFound(*map, 35);
}

TEST(HashMap, ClearKeepsThePoolAndTheNextInsertMakesSeventeenBuckets)
{
    auto map = NewMap(11);
    for (int32_t k = 0; k < 100; ++k)
        map->Insert(k, k * 2);
    EXPECT_GT(map->BucketCount(), 17);
    int32_t blocks = map->PoolBlockCount();
    // 100 / 16 is 6.25, so a seventh block is needed, giving 112 nodes in all. Clear must later
    // report all 112 as free.
    EXPECT_EQ(blocks, 7);   // 100 nodes, 16 a block

    map->Clear();
    EXPECT_EQ(map->Count(), 0);
    EXPECT_EQ(map->BucketCount(), 0);
    EXPECT_EQ(map->PoolBlockCount(), blocks);
    EXPECT_EQ(map->PoolFreeCount(), 16 * blocks);
    EXPECT_FALSE(map->Find(3).IsValid());

    map->Insert(3, 6);
    EXPECT_EQ(map->BucketCount(), 17);
    EXPECT_EQ(map->PoolBlockCount(), blocks);   // reuses pooled nodes
    // Unlike Clear, this gives up the pool blocks as well.
    map->Destroy();
    EXPECT_EQ(map->PoolBlockCount(), 0);
    EXPECT_EQ(map->BucketCount(), 0);
    map->Insert(4, 8);   // usable again after Destroy
    EXPECT_EQ(*map->FindValue(4), 8);
}

TEST(HashMap, PoolBlockSize)
{
    INT_MAP map;
    EXPECT_FALSE(map.SetPoolBlockSize(0));
    EXPECT_FALSE(map.SetPoolBlockSize(INT32_MAX));   // would overflow the request
    // The refused sizes must not stop a valid one from being accepted afterwards.
    EXPECT_TRUE(map.SetPoolBlockSize(4));
    for (int32_t k = 0; k < 5; ++k)
        map.Insert(k, k);
    // Five nodes at four per block take two blocks, leaving 8 - 5 = 3 free; the removal below
    // returns a fourth.
    EXPECT_EQ(map.PoolBlockCount(), 2);
    EXPECT_EQ(map.PoolFreeCount(), 3);
    EXPECT_EQ(map.Remove(2), 1);
    EXPECT_EQ(map.PoolFreeCount(), 4);
}

TEST(HashMap, IterationEraseAndAssign)
{
    auto map = NewMap(11);
    for (int32_t k = 0; k < 40; ++k)
        map->Insert(k * 7, k);
    // The multiset counts every visit and the set built from it counts distinct keys. Both being
    // 40 means each node was visited once.
    std::multiset<int32_t> seen;
    for (INT_MAP::ITERATOR& it : *map)
        seen.insert(it.Key());
    EXPECT_EQ(seen.size(), 40u);
    EXPECT_EQ(std::set<int32_t>(seen.begin(), seen.end()).size(), 40u);

    // Key 14 is 2 * 7, which is why the copy check below skips k == 2.
    EXPECT_TRUE(map->Erase(map->Find(14)));
    EXPECT_FALSE(map->Find(14).IsValid());
    EXPECT_FALSE(map->Erase(INT_MAP::ITERATOR()));
    EXPECT_EQ(map->Count(), 39);

    INT_MAP copy;
    copy.Assign(*map);
    EXPECT_EQ(copy.Count(), 39);
    for (int32_t k = 0; k < 40; ++k) {
        if (k == 2)
            continue;
        ASSERT_NE(copy.FindValue(k * 7), nullptr);
        EXPECT_EQ(*copy.FindValue(k * 7), k);
    }
    // Self-assignment must keep the contents; clearing the target before reading the source would
    // lose them.
    copy.Assign(copy);
    EXPECT_EQ(copy.Count(), 39);
}

TEST(HashMultimap, RemoveTakesEveryNodeOfTheKey)
{
    dsHASH_MULTIMAP<int32_t, int32_t> map;
    map.SetHashParams(11, 0);
    map.Insert(4, 1);
    EXPECT_EQ(map.BucketCount(), 17);
    map.Insert(4, 2);
    map.Insert(21, 3);   // same bucket as 4 (21 = 4 + 17)
    EXPECT_EQ(map.Count(), 3);

    int values = 0;
    // Key 21 sits in the same chain but must be passed over: the sum is 1 + 2 = 3, and would be 6
    // with its value included.
    for (auto it = map.Find(4); it; it.NextSameKey())
        values += it.Value();
    EXPECT_EQ(values, 3);

    EXPECT_EQ(map.Remove(4), 2);
    EXPECT_EQ(map.Count(), 1);
    EXPECT_EQ(map.Remove(4), 0);
    EXPECT_EQ(*map.FindValue(21), 3);

    // Multimaps never grow.
    for (int32_t k = 0; k < 300; ++k)
        map.Insert(k, k);
    // The table now holds 301 nodes, far beyond the 85 after which a map of this size grows.
    EXPECT_EQ(map.BucketCount(), 17);
}

struct HANDLER {
    virtual ~HANDLER() = default;
    virtual void Call(int argument) = 0;
};

// Logs id * 100 + argument, so 307 means handler 3 called with 7. With removeFrom and key set, it
// also erases its own node from inside the call.
struct MAP_RECORDER : HANDLER {
    int id;
    std::vector<int>* log;
    dsHASH_MULTIMAP<void*, HANDLER*>* removeFrom = nullptr;
    void* key = nullptr;
    MAP_RECORDER(int i, std::vector<int>* l) : id(i), log(l) {}
    void Call(int argument) override
    {
        log->push_back(id * 100 + argument);
        if (removeFrom) {   // removes its own node while being called
            // Other handlers share the key, so the node is picked by its value, not by the key
            // alone.
            for (auto it = removeFrom->Find(key); it; it.NextSameKey())
                if (it.Value() == this) {
                    removeFrom->Erase(it);
                    // Leave at once: the iterator's node has just been erased and must not be used
                    // to step on.
                    break;
                }
        }
    }
};

TEST(HashMultimap, NotifyCallsTheHandlersOfTheKeyInChainOrder)
{
    std::vector<int> log;
    // Only the addresses of these two serve as keys; their values are never used.
    int keyA = 0, keyB = 0;
    MAP_RECORDER h1(1, &log), h2(2, &log), h3(3, &log), other(4, &log);
    dsHASH_MULTIMAP<void*, HANDLER*> map;
    map.Notify(&keyA, 0);   // no buckets yet: nothing
    map.Insert(&keyA, &h1);
    map.Insert(&keyA, &h2);
    map.Insert(&keyB, &other);
    map.Insert(&keyA, &h3);

    map.Notify(&keyA, 7);
    EXPECT_EQ(log, (std::vector<int>{307, 207, 107}));   // newest first

    log.clear();
    h2.removeFrom = &map;
    h2.key = &keyA;
    map.Notify(&keyA, 1);
    // h2 erases itself in the middle of the pass, yet h1, which comes after it in the chain, is
    // still called. Notify must not need the erased node to reach the next one.
    EXPECT_EQ(log, (std::vector<int>{301, 201, 101}));
    log.clear();
    map.Notify(&keyA, 2);
    EXPECT_EQ(log, (std::vector<int>{302, 102}));
    log.clear();
    map.Notify(&keyB, 5);
    EXPECT_EQ(log, (std::vector<int>{405}));
}

TEST(HashMap, StringKeysHashTheirText)
{
    dsHASH_MAP<dsSTRING, int32_t> map;
    map.SetHashParams(31, 5);
    dsSTRING key("Level.pathPS");
    map.Insert(key, 1);
    EXPECT_EQ(key.GetRefCount(), 2);   // the node shares the key
    map.Insert(dsSTRING("other"), 2);

    dsSTRING probe("Level.pathPS");   // an equal text in another buffer
    auto it = map.Find(probe);
    ASSERT_TRUE(it.IsValid());
    EXPECT_EQ(it.Value(), 1);
    EXPECT_EQ(it.Bucket(), static_cast<int32_t>(dsStrHash(probe, 31, 5) % 17));
    // Text that is merely a prefix of a stored key must not match.
    EXPECT_FALSE(map.Find(dsSTRING("Level.pathP")).IsValid());

    EXPECT_EQ(map.Remove(probe), 1);
    // Removing through the equal probe must release the share held by the stored node, leaving key
    // as the sole owner.
    EXPECT_EQ(key.GetRefCount(), 1);
    map.Clear();
}

struct OWNED {
    static int live;
    OWNED() { ++live; }
    virtual ~OWNED() { --live; }
};
int OWNED::live = 0;

TEST(HashMap, DeleteValuesAndClearDeletesEveryValue)
{
    dsHASH_MAP<int32_t, OWNED*> map;
    // The test keeps no other pointer to these objects, so the map's values are the only way to
    // delete them.
    for (int32_t k = 0; k < 10; ++k)
        map.Insert(k, new OWNED);
    EXPECT_EQ(OWNED::live, 10);
    map.DeleteValuesAndClear();
    EXPECT_EQ(OWNED::live, 0);
    EXPECT_EQ(map.Count(), 0);
}

}   // namespace
