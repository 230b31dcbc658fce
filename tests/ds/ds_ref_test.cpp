#include "engine/ds/ds_ref.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>
#include <vector>

#include "engine/ds/ds_vector.h"
#include "engine/os/os_heap.h"
#include "tests/support/self_assign.h"

namespace {

struct NODE : dsREF_COUNT {
    static int live;
    dsREF_PTR<NODE> next;
    int value;
    explicit NODE(int v) : value(v) { ++live; }
    ~NODE() override { --live; }
};
int NODE::live = 0;

TEST(RefCount, PointersCountAndTheLastReleaseDeletes)
{
    NODE::live = 0;
    NODE* raw = new NODE(1);
    EXPECT_EQ(raw->GetRefCount(), 0);
    {
        dsREF_PTR<NODE> a(raw);
        EXPECT_EQ(raw->GetRefCount(), 1);
        dsREF_PTR<NODE> b = a;
        EXPECT_EQ(raw->GetRefCount(), 2);
        tvxtest::SelfAssign(b);   // self-assignment does nothing
        EXPECT_EQ(raw->GetRefCount(), 2);
        b.Release();
        EXPECT_FALSE(b);
        b.Release();   // null does nothing
        EXPECT_EQ(raw->GetRefCount(), 1);
        dsREF_PTR<NODE> c(static_cast<dsREF_PTR<NODE>&&>(a));
        EXPECT_FALSE(a);
        EXPECT_EQ(raw->GetRefCount(), 1);
        EXPECT_EQ(c->value, 1);
    }
    EXPECT_EQ(NODE::live, 0);
}

// Walking a list by assignment: the node being left holds the only
// reference to the next one. The new target must gain its reference before
// the old one is released, or the next node dies with the old one.
TEST(RefCount, AssignmentToAnObjectOwnedByTheOldTarget)
{
    NODE::live = 0;
    {
        dsREF_PTR<NODE> p(new NODE(1));
        p->next = new NODE(2);
        p->next->next = new NODE(3);
        EXPECT_EQ(NODE::live, 3);
        p = p->next;
        EXPECT_EQ(NODE::live, 2);
        EXPECT_EQ(p->value, 2);
        EXPECT_EQ(p->GetRefCount(), 1);
        p = p->next;
        EXPECT_EQ(p->value, 3);
        EXPECT_EQ(NODE::live, 1);
    }
    EXPECT_EQ(NODE::live, 0);
}

TEST(RefCount, PlainCountedBlockIsFreedToTheHeap)
{
    int64_t before = dsHeapGetBytesInUse();
    void* block = dsMalloc(64);
    *static_cast<int32_t*>(block) = 1;
    dsCountedBlockAddRef(block);
    void* second = block;
    dsCountedBlockRelease(second);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(*static_cast<int32_t*>(block), 1);
    dsCountedBlockRelease(block);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(dsHeapGetBytesInUse(), before);
    dsCountedBlockRelease(block);   // null does nothing
}

struct TARGET : dsWEAK_TARGET {
    int value = 7;
    ~TARGET() { dsWEAK_TARGET::Destroy(); }
};

TEST(WeakRef, NullAfterTheObjectDiesAndTheLastReleaseFreesTheBlock)
{
    int32_t baseline = dsWeakBlocksInUse();
    dsWEAK_REF<TARGET> none(nullptr);
    EXPECT_TRUE(none.IsNull());
    EXPECT_EQ(none.Get(), nullptr);

    auto* t = new TARGET;
    EXPECT_FALSE(t->HasWeakBlock());   // no block before the first reference
    dsWEAK_REF<TARGET> a(t);
    EXPECT_EQ(dsWeakBlocksInUse(), baseline + 1);
    dsWEAK_REF<TARGET> b = a;
    dsWEAK_REF<TARGET> c;
    c.Set(t);
    EXPECT_TRUE(a == c);   // one block per object
    EXPECT_EQ(dsWeakBlocksInUse(), baseline + 1);
    EXPECT_EQ(b.Get(), t);
    EXPECT_EQ(b.Get()->value, 7);

    delete t;
    EXPECT_EQ(a.Get(), nullptr);
    EXPECT_EQ(b.Get(), nullptr);
    EXPECT_FALSE(c.IsAlive());
    EXPECT_EQ(dsWeakBlocksInUse(), baseline + 1);   // references still hold it

    a.Release();
    b.Release();
    EXPECT_EQ(dsWeakBlocksInUse(), baseline + 1);
    c.Release();
    EXPECT_EQ(dsWeakBlocksInUse(), baseline);

    // The object outliving its references keeps the block until it dies.
    auto* u = new TARGET;
    {
        dsWEAK_REF<TARGET> d(u);
    }
    EXPECT_EQ(dsWeakBlocksInUse(), baseline + 1);
    delete u;
    EXPECT_EQ(dsWeakBlocksInUse(), baseline);
}

TEST(WeakRef, VectorsOfReferencesCountEveryCopy)
{
    int32_t baseline = dsWeakBlocksInUse();
    TARGET t1, t2;
    {
        dsVECTOR<dsWEAK_REF<TARGET>> refs;
        for (int i = 0; i < 20; ++i)
            refs.Push(dsWEAK_REF<TARGET>(i % 2 ? &t1 : &t2));
        dsVECTOR<dsWEAK_REF<TARGET>> copy(refs);
        copy.Erase(0, 5);
        EXPECT_EQ(copy[0].Get(), &t1);
        EXPECT_EQ(refs.FindFrom(dsWEAK_REF<TARGET>(&t1)), 1);
        EXPECT_EQ(dsWeakBlocksInUse(), baseline + 2);
    }
    t1.Destroy();
    t2.Destroy();
    EXPECT_EQ(dsWeakBlocksInUse(), baseline);
}

// One thread reads a weak reference (and copies of it) while another
// deletes the object: the reader sees the object, then null, never anything
// else, and every block is returned once both are done.
TEST(WeakRef, ReadWhileTheObjectDiesOnAnotherThread)
{
    int32_t baseline = dsWeakBlocksInUse();
    for (int round = 0; round < 50; ++round) {
        auto* t = new TARGET;
        dsWEAK_REF<TARGET> shared(t);
        std::barrier start(2);
        std::atomic<bool> wrong{false};
        std::thread reader([&] {
            dsWEAK_REF<TARGET> mine = shared;
            start.arrive_and_wait();
            bool sawNull = false;
            while (!sawNull) {
                dsWEAK_REF<TARGET> copy = mine;
                TARGET* seen = copy.Get();
                if (seen == nullptr)
                    sawNull = true;
                else if (seen != t)
                    wrong = true;
            }
            if (mine.Get() != nullptr)
                wrong = true;
        });
        start.arrive_and_wait();
        delete t;
        reader.join();
        EXPECT_FALSE(wrong.load());
        EXPECT_EQ(shared.Get(), nullptr);
    }
    EXPECT_EQ(dsWeakBlocksInUse(), baseline);
}

// Threads taking the first reference of one object at once agree on one block.
TEST(WeakRef, ConcurrentFirstReferencesShareOneBlock)
{
    int32_t baseline = dsWeakBlocksInUse();
    for (int round = 0; round < 20; ++round) {
        auto* t = new TARGET;
        constexpr int THREADS = 4;
        std::barrier start(THREADS);
        std::vector<dsWEAK_REF<TARGET>> refs(THREADS);
        std::vector<std::thread> threads;
        for (int i = 0; i < THREADS; ++i)
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                refs[i].Set(t);
            });
        for (std::thread& th : threads)
            th.join();
        for (int i = 1; i < THREADS; ++i)
            EXPECT_TRUE(refs[i] == refs[0]);
        EXPECT_EQ(dsWeakBlocksInUse(), baseline + 1);
        delete t;
        refs.clear();
        EXPECT_EQ(dsWeakBlocksInUse(), baseline);
    }
}

}   // namespace
