/*
 * Checks the engine heap and the memory helpers beside it: plain, zeroed and aligned allocation,
 * reallocation, the global new and delete, page allocation, the block copy and the fatal stops.
 * Blocks are judged by what they hold, written with FillPattern and read back with HasPattern, and
 * by the count from dsHeapGetBytesInUse, compared before and after. That count also covers the
 * test's own use of new, so the order in which readings, assertions and helper objects appear
 * matters. Escape keeps allocations from being optimised away before they are counted.
 */
#include <barrier>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/os/os_heap.h"

namespace {

// Keeps the compiler from pairing up and removing a new-expression with its
// delete: the pointer escapes into memory it cannot see.
void Escape(void* p) { asm volatile("" : : "g"(p) : "memory"); }

bool IsAligned(const void* p, size_t alignment) { return reinterpret_cast<uintptr_t>(p) % alignment == 0; }

// Byte i holds the low eight bits of i * 7 + seed, so seed 3 gives 3, 10, 17 and so on. As 7 is
// odd, the pattern repeats only after 256 bytes, so shifted contents show up, and another seed
// below 256 differs at every position.
void FillPattern(void* block, size_t bytes, unsigned seed)
{
    auto* p = static_cast<unsigned char*>(block);
    for (size_t i = 0; i < bytes; ++i)
        p[i] = static_cast<unsigned char>(i * 7 + seed);
}

// Needs the seed and the starting address used for the fill. A length of zero is true without
// reading anything, which the zero-size cases rely on.
bool HasPattern(const void* block, size_t bytes, unsigned seed)
{
    auto* p = static_cast<const unsigned char*>(block);
    for (size_t i = 0; i < bytes; ++i)
        if (p[i] != static_cast<unsigned char>(i * 7 + seed))
            return false;
    return true;
}

// Aligned beyond what plain operator new usually promises, so new-expressions of this type go
// through the std::align_val_t overloads.
struct alignas(64) OVER_ALIGNED {
    char bytes[64];
};

}   // namespace

TEST(dsMalloc, ZeroSizeGivesDistinctUsableBlocks)
{
    char* a = static_cast<char*>(dsMalloc(0));
    char* b = static_cast<char*>(dsMalloc(0));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Both blocks are still live here; freeing one before asking for the other would allow the
    // same address twice.
    EXPECT_NE(a, b);
    a[0] = 1;   // at least one byte each
    b[0] = 2;
    EXPECT_EQ(a[0], 1);
    dsFree(a);
    dsFree(b);

    void* c = ::operator new(0);
    void* d = ::operator new(0);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_NE(c, d);
    ::operator delete(c);
    ::operator delete(d);
}

TEST(dsRealloc, NullAllocatesZeroFreesAndResizingKeepsLeadingBytes)
{
    int64_t before = dsHeapGetBytesInUse();
    void* p = dsRealloc(nullptr, 100);
    ASSERT_NE(p, nullptr);
    FillPattern(p, 100, 3);

    p = dsRealloc(p, 100000);   // large enough to move
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(HasPattern(p, 100, 3));

    // Only the first 100 bytes were ever filled, and a shrink to 10 must keep the first 10 of
    // those.
    p = dsRealloc(p, 10);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(HasPattern(p, 10, 3));

    // Size zero releases the block, so p must not be freed again; the count below shows that
    // nothing is left.
    EXPECT_EQ(dsRealloc(p, 0), nullptr);
    EXPECT_EQ(dsHeapGetBytesInUse(), before);
}

// Every allocating entry point, paired with its release, counts its block
// while it lives and leaves the count where it found it. The operator forms
// show that the global new and delete are the engine heap's.
TEST(dsHeap, BytesInUseReturnsAfterEveryAllocateFreePair)
{
    // release must be the counterpart of allocate. bytes is the size asked for, used as a lower
    // bound: "heap!" takes 6 with its terminator, and dsCalloc(10, 12) takes 120.
    struct CASE {
        const char* name;
        size_t bytes;
        std::function<void*()> allocate;
        std::function<void(void*)> release;
    };
    const CASE cases[] = {
        {"dsMalloc", 100, [] { return dsMalloc(100); }, [](void* p) { dsFree(p); }},
        {"dsCalloc", 120, [] { return dsCalloc(10, 12); }, [](void* p) { dsFree(p); }},
        {"dsMallocAligned", 100, [] { return dsMallocAligned(100, 256); }, [](void* p) { dsFreeAligned(p); }},
        {"dsStrDup", 6, [] { return static_cast<void*>(dsStrDup("heap!")); }, [](void* p) { dsFree(p); }},
        {"new", 100, [] { return ::operator new(100); }, [](void* p) { ::operator delete(p); }},
        {"new sized delete", 100, [] { return ::operator new(100); }, [](void* p) { ::operator delete(p, 100); }},
        {"new[]", 100, [] { return ::operator new[](100); }, [](void* p) { ::operator delete[](p); }},
        {"new nothrow", 100, [] { return ::operator new(100, std::nothrow); },
         [](void* p) { ::operator delete(p, std::nothrow); }},
        {"new aligned", 100, [] { return ::operator new(100, std::align_val_t(128)); },
         [](void* p) { ::operator delete(p, std::align_val_t(128)); }},
        {"new[] aligned nothrow", 100, [] { return ::operator new[](100, std::align_val_t(64), std::nothrow); },
         [](void* p) { ::operator delete[](p, std::align_val_t(64), std::nothrow); }},
        {"new file line", 100, [] { return ::operator new(100, nullptr, 0); },
         [](void* p) { ::operator delete(p, nullptr, 0); }},
        {"new expression", sizeof(std::string), [] { return static_cast<void*>(new std::string); },
         [](void* p) { delete static_cast<std::string*>(p); }},
        {"new[] over-aligned expression", 3 * sizeof(OVER_ALIGNED),
         [] { return static_cast<void*>(new OVER_ALIGNED[3]); },
         [](void* p) { delete[] static_cast<OVER_ALIGNED*>(p); }},
    };
    for (const CASE& c : cases) {
        // Set before the first reading, because a trace message may itself take heap memory and
        // lives until the end of the round.
        SCOPED_TRACE(c.name);
        int64_t before = dsHeapGetBytesInUse();
        void* p = c.allocate();
        Escape(p);
        // All three readings are stored before any assertion runs, since an assertion can allocate
        // through the same global new and disturb the count.
        int64_t during = dsHeapGetBytesInUse();
        c.release(p);
        int64_t after = dsHeapGetBytesInUse();
        ASSERT_NE(p, nullptr);
        // At least, not exactly: the heap may round a block up or count its own overhead.
        EXPECT_GE(during - before, static_cast<int64_t>(c.bytes));
        EXPECT_EQ(after, before);
    }
}

TEST(dsMallocAligned, HonoursAlignmentThroughReallocation)
{
    const size_t alignments[] = {1, 8, 16, 32, 64, 128, 256, 4096};
    const size_t sizes[] = {0, 1, 100, 5000};
    for (size_t alignment : alignments) {
        for (size_t size : sizes) {
            SCOPED_TRACE(testing::Message() << "alignment " << alignment << ", size " << size);
            void* p = dsMallocAligned(size, alignment);
            ASSERT_NE(p, nullptr);
            EXPECT_TRUE(IsAligned(p, alignment));
            FillPattern(p, size, 5);

            // Larger than before for every size in the table: 0 becomes 20000 and 5000 becomes
            // 35000. Only the first size bytes have known contents afterwards.
            p = dsReallocAligned(p, size * 3 + 20000, alignment);   // grows
            ASSERT_NE(p, nullptr);
            EXPECT_TRUE(IsAligned(p, alignment));
            EXPECT_TRUE(HasPattern(p, size, 5));

            // Writing the whole grown block proves that all of it is usable, and the new seed
            // keeps bytes of the first fill from passing the check after the shrink.
            FillPattern(p, size * 3 + 20000, 9);
            // The added 1 keeps the new size above zero, which would free the block instead: 0
            // gives 1 and 5000 gives 2501.
            p = dsReallocAligned(p, size / 2 + 1, alignment);   // shrinks
            ASSERT_NE(p, nullptr);
            EXPECT_TRUE(IsAligned(p, alignment));
            EXPECT_TRUE(HasPattern(p, size / 2 + 1, 9));
            // This is the release of the block, so no dsFreeAligned follows.
            EXPECT_EQ(dsReallocAligned(p, 0, alignment), nullptr);
        }
        void* q = dsReallocAligned(nullptr, 40, alignment);
        ASSERT_NE(q, nullptr);
        EXPECT_TRUE(IsAligned(q, alignment));
        dsFreeAligned(q);
    }

    auto* over = new OVER_ALIGNED;
    Escape(over);
    EXPECT_TRUE(IsAligned(over, alignof(OVER_ALIGNED)));
    delete over;
}

TEST(dsCalloc, ZeroFillsEvenReusedMemory)
{
    // The products are 0, 1, 4000 and 300000 bytes, from an empty request to a large block.
    const size_t sizes[][2] = {{0, 0}, {1, 1}, {1000, 4}, {3, 100000}};
    for (const auto& s : sizes) {
        size_t bytes = s[0] * s[1];
        // Dirty memory of the same size first, so the allocator is likely to
        // hand the same bytes back.
        void* dirty = dsMalloc(bytes);
        std::memset(dirty, 0xCD, bytes);
        dsFree(dirty);

        auto* p = static_cast<unsigned char*>(dsCalloc(s[0], s[1]));
        ASSERT_NE(p, nullptr);
        // One byte longer than needed, so that memcmp gets a real pointer even when the product is
        // zero.
        std::vector<unsigned char> zeros(bytes + 1, 0);
        EXPECT_EQ(std::memcmp(p, zeros.data(), bytes), 0) << s[0] << " x " << s[1];
        p[bytes ? bytes - 1 : 0] = 1;   // a zero product still gives one byte
        dsFree(p);
    }
}

// A product beyond 32 bits must stop the program, never return a short block.
TEST(dsHeapDeathTest, CallocOverflowTakesOutOfMemoryStop)
{
    // In this style each death test runs the test program anew for its child instead of going on
    // from a fork, so threads of the parent do not matter.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each product would look small or plausible if cut down: 0x10000 * 0x10000 is 0 in 32 bits,
    // 0x80000000 * 3 becomes 0x80000000, and SIZE_MAX squared wraps to 1. The overflow must
    // therefore be noticed from the factors, not from the wrapped result.
    const size_t products[][2] = {
        {0x10000, 0x10000},   // exactly 2^32
        {0x80000000u, 3},
        {SIZE_MAX / 2 + 1, 2},   // wraps to 0 in size_t
        {SIZE_MAX, SIZE_MAX},
    };
    for (const auto& p : products) {
        SCOPED_TRACE(testing::Message() << p[0] << " x " << p[1]);
        EXPECT_EXIT(dsCalloc(p[0], p[1]), testing::ExitedWithCode(255), "out of memory");
    }
    EXPECT_EQ(dsHeapIsOutOfMemory(), 0);   // the stops happened in child processes
}

TEST(dsHeapDeathTest, FatalStops)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(dsHeapOutOfMemory(), testing::ExitedWithCode(255), "out of memory");
    // The size is 16 and the alignment 24, which is 16 + 8 and so has two bits set.
    EXPECT_EXIT(dsMallocAligned(16, 24), testing::ExitedWithCode(255), "alignment is not a power of two");
}

namespace {

// Allocates and frees from its destructor, which runs inside a delete.
class ALLOCATES_IN_DESTRUCTOR {
public:
    ALLOCATES_IN_DESTRUCTOR() : name(dsStrDup("owned text")) {}
    // A delete-expression runs this before it hands the object's memory back. A heap lock held
    // around the destructor would block on the calls below. The vector takes two blocks, itself
    // and its 64 integers, and name is freed last because the copy is made from it.
    ~ALLOCATES_IN_DESTRUCTOR()
    {
        auto* scratch = new std::vector<int>(64, 1);
        Escape(scratch);
        char* copy = dsStrDup(name);
        delete scratch;
        dsFree(copy);
        dsFree(name);
    }

private:
    char* name;
};

}   // namespace

TEST(dsHeap, AllocatingInsideADestructorRunByDeleteDoesNotDeadlock)
{
    int64_t before = dsHeapGetBytesInUse();
    delete new ALLOCATES_IN_DESTRUCTOR;

    {
        // The count must equal the number of threads started below; with fewer arrivals,
        // arrive_and_wait would never return.
        std::barrier start(2);   // both threads churn at the same time
        auto churn = [&start] {
            start.arrive_and_wait();
            for (int i = 0; i < 2000; ++i) {
                auto* owner = new ALLOCATES_IN_DESTRUCTOR;
                Escape(owner);
                delete owner;
            }
        };
        std::thread a(churn), b(churn);
        a.join();
        b.join();
    }
    // Read after both threads are joined and their objects have left the inner scope, so nothing
    // they held is still counted.
    EXPECT_EQ(dsHeapGetBytesInUse(), before);
}

TEST(osFastCopy, CopiesExactlyTheBytesOnEveryPath)
{
    struct CASE {
        size_t length;
        size_t destinationOffset;   // from a 16-byte aligned address
        size_t sourceOffset;
    };
    // Lengths lie on both sides of 4096, and remainders are counted against 128-byte blocks: 4100
    // is 32 * 128 + 4.
    const CASE cases[] = {
        {0, 0, 0},
        {4095, 0, 0},                // short: ordinary copy
        {4096, 0, 8},                // source 8 mod 16: ordinary copy
        {4096, 8, 0},                // destination 8 mod 16: ordinary copy
        {4096, 0, 0},                // streaming, no remainder
        {4100, 0, 0},                // streaming, 4 remainder bytes
        {128 * 100 + 127, 16, 32},   // streaming, longest remainder
    };
    const size_t guard = 64;
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " bytes, offsets " << c.destinationOffset << "/"
                                        << c.sourceOffset);
        // The slack of 128 bytes exceeds the largest offset, 32, so unused bytes always follow the
        // copy. In the last case the span is 13055, with 16 bytes before the copy and 112 after
        // it.
        size_t span = c.length + 2 * guard;
        // Both blocks start on a 16-byte boundary, so the offsets alone decide how each address
        // lies modulo 16.
        auto* source = static_cast<unsigned char*>(dsMallocAligned(span, 16));
        auto* destination = static_cast<unsigned char*>(dsMallocAligned(span, 16));
        // The source is filled beyond the copied range too, so a copy that runs over carries
        // pattern bytes into the 0xEE area.
        FillPattern(source, span, 1);
        std::memset(destination, 0xEE, span);

        osFastCopy(destination + c.destinationOffset, source + c.sourceOffset, c.length);

        EXPECT_EQ(std::memcmp(destination + c.destinationOffset, source + c.sourceOffset, c.length), 0);
        for (size_t i = 0; i < c.destinationOffset; ++i)
            ASSERT_EQ(destination[i], 0xEE) << "byte before the copy at " << i;
        for (size_t i = c.destinationOffset + c.length; i < span; ++i)
            ASSERT_EQ(destination[i], 0xEE) << "byte after the copy at " << i;
        dsFreeAligned(source);
        dsFreeAligned(destination);
    }
}

TEST(dsStrDup, CopiesTextWithTerminator)
{
    // Null gives null, whereas the empty string below gives a block of its own holding just the
    // terminator.
    EXPECT_EQ(dsStrDup(nullptr), nullptr);
    const char* texts[] = {"", "a", "a longer piece of text with spaces"};
    for (const char* text : texts) {
        char* copy = dsStrDup(text);
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, text);
        EXPECT_STREQ(copy, text);
        dsFree(copy);
    }
}

TEST(osVirtualAlloc, GivesZeroedWritablePages)
{
    // 3 * 4096 + 5 reaches five bytes into a fourth page.
    const size_t sizes[] = {0, 1, 3 * 4096 + 5};
    for (size_t size : sizes) {
        auto* p = static_cast<unsigned char*>(osVirtualAlloc(size));
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(IsAligned(p, 4096));
        // A request for zero bytes must still give one usable byte, while the release below gets
        // the size originally asked for.
        size_t bytes = size ? size : 1;
        for (size_t i = 0; i < bytes; ++i)
            ASSERT_EQ(p[i], 0);
        std::memset(p, 0x5A, bytes);
        osVirtualFree(p, size);
    }
}

TEST(dsHeap, ChecksAndStatisticsAreSane)
{
    dsHeapCheck(false);
    dsHeapCheck(true);
    void* big = dsMalloc(8 << 20);
    Escape(big);
    dsFree(big);
    // Read before the trim, because the bytes given back are measured against what the heap held
    // until then.
    size_t footprint = dsHeapGetFootprint();
    EXPECT_LE(dsHeapTrim(), footprint);
    EXPECT_GE(dsHeapGetFootprint(), dsHeapGetFreeBytes());
    EXPECT_GE(dsHeapGetBytesInUse(), 0);
    dsHeapCheck(true);
}

// The peak is the most bytes in use at once since the last reset, which
// makes it the bytes in use then; reallocation counts its new size.
TEST(dsHeap, PeakBytesInUseIsTheMostAtOnceSinceTheReset)
{
    dsHeapResetPeak();
    // Nothing is allocated between the reset and this reading, so the peak must equal it exactly.
    const int64_t base = dsHeapGetBytesInUse();
    EXPECT_EQ(dsHeapGetPeakBytesInUse(), base);
    void* a = dsMalloc(4000);
    void* b = dsMalloc(6000);
    Escape(a);
    Escape(b);
    const int64_t both = dsHeapGetBytesInUse();
    dsFree(a);
    dsFree(b);
    // Allocated only after a and b are gone, so about 3000 bytes are in use against the earlier
    // 10000 and the peak must not move. Adding up all allocations would reach about 13000 above
    // base and fail the upper bound.
    void* c = dsMalloc(3000);
    Escape(c);
    EXPECT_GE(dsHeapGetPeakBytesInUse(), both);
    EXPECT_LT(dsHeapGetPeakBytesInUse(), both + 3000);
    // Growing to 50000 passes the old peak, so it must rise although no new block was asked for by
    // dsMalloc.
    c = dsRealloc(c, 50000);
    Escape(c);
    EXPECT_GE(dsHeapGetPeakBytesInUse(), base + 50000);
    dsFree(c);
    dsHeapResetPeak();
    EXPECT_EQ(dsHeapGetPeakBytesInUse(), dsHeapGetBytesInUse());
}
