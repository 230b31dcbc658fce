#include "engine/os/os_heap.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>
#include <sys/mman.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

#include "engine/os/os_fatal.h"
#include "engine/os/os_lock.h"

// The allocator beneath is the C library's (malloc and friends). It is
// thread-safe by itself; the heap lock serialises it anyway so that the
// bytes-in-use count, the failure record and the statistics reads form one
// consistent picture. Under the sanitizers the C library calls are
// intercepted, and the usable size becomes the requested size; the count
// stays consistent because the same call measures both ends of a block.

namespace {

// Outermost-call depth of the calling thread. Constant-initialised, so it
// needs no thread-local constructor and is valid from a thread's first
// instruction to its last free.
constinit thread_local int heapNesting = 0;

// Storage of the heap lock. It is built on first use and never destroyed:
// static destructors and thread exits still free blocks after every static
// destructor of this file would have run.
alignas(osCRITICAL_SECTION) unsigned char heapLockStorage[sizeof(osCRITICAL_SECTION)];

std::atomic<int64_t> bytesInUse{0};        // usable bytes handed out and not yet freed
std::atomic<int64_t> gPeakBytesInUse{0};   // the most of them at once since the last reset
std::atomic<int64_t> blocksHandedOut{0};   // allocations and reallocations made
std::atomic<int> outOfMemory{0};           // 1 once the out-of-memory stop has begun

// Written by the out-of-memory stop so that they are in memory when the
// process ends: two cleared words, the footprint and the free bytes.
volatile size_t failureRecord[4];

size_t lastTrimReleased = 0;   // bytes released by the latest dsHeapTrim

// The C library maps a block above a threshold (128 KB at first, raised as
// such blocks are freed) and gives the top of its heap back to the system
// above another: a program that builds and drops large lists over and over
// (one large parameter file read after another) then takes fresh pages for
// them every time, which costs more than filling them. Both are fixed once,
// at values the raised threshold reaches (up to 32 MB) and twice that; the
// heap's trim (dsHeapTrim) still gives free memory back at a quiet moment.
osCRITICAL_SECTION* ConfigureAllocator(osCRITICAL_SECTION* lock)
{
#if defined(M_MMAP_THRESHOLD) && defined(M_TRIM_THRESHOLD)
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
    return lock;
}

osCRITICAL_SECTION* HeapLock()
{
    // A function-local static pointer: thread-safe construction, and no
    // destructor is registered for it. The allocator is set up with it,
    // before the first block.
    static osCRITICAL_SECTION* const lock = ConfigureAllocator(::new (heapLockStorage) osCRITICAL_SECTION());
    return lock;
}

// Holds the heap lock for the scope of one heap operation. Only a thread's
// outermost operation enters the critical section; nested ones (an
// allocation from inside the heap) only count.
class HEAP_SCOPE {
public:
    HEAP_SCOPE()
    {
        if (heapNesting == 0)
            HeapLock()->Enter();
        ++heapNesting;
    }
    ~HEAP_SCOPE()
    {
        if (--heapNesting == 0)
            HeapLock()->Leave();
    }
    HEAP_SCOPE(const HEAP_SCOPE&) = delete;
    HEAP_SCOPE& operator=(const HEAP_SCOPE&) = delete;
};

int64_t UsableSize(void* block) { return static_cast<int64_t>(malloc_usable_size(block)); }

// Out-of-memory stop: records the heap's state, formats the statistics line
// for the engine log and ends the process through the fatal path. The log has
// no sink yet, so the line is formatted into a local buffer and dropped; no
// allocation happens on this path.
[[noreturn]] void OutOfMemoryStop()
{
    HEAP_SCOPE scope;
    outOfMemory.store(1, std::memory_order_relaxed);
    struct mallinfo2 info = mallinfo2();
    failureRecord[0] = 0;
    failureRecord[1] = 0;
    failureRecord[2] = info.arena + info.hblkhd;
    failureRecord[3] = info.fordblks;
    char line[128];
    std::snprintf(line, sizeof line, "used : %lld, free : %lld, keep : %lld\n",
                  static_cast<long long>(info.uordblks + info.fordblks), static_cast<long long>(info.fordblks),
                  static_cast<long long>(info.keepcost));
    osFatal("out of memory");
}

// Adds to the bytes in use, keeping their peak; under the heap lock, so the
// peak needs no atomic update of its own.
void AddBytesInUse(int64_t bytes)
{
    const int64_t now = bytesInUse.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    if (now > gPeakBytesInUse.load(std::memory_order_relaxed))
        gPeakBytesInUse.store(now, std::memory_order_relaxed);
}

// Accounts a block just returned by the allocator; a null block is the
// allocator running out, which stops the program.
void* Account(void* block)
{
    if (!block)
        OutOfMemoryStop();
    AddBytesInUse(UsableSize(block));
    blocksHandedOut.fetch_add(1, std::memory_order_relaxed);
    return block;
}

// Alignments below pointer size are raised to it (the allocator's minimum).
// One that is not a power of two is a caller's fault that no block can
// satisfy, and stops the program with its own reason.
size_t CheckAlignment(size_t alignment)
{
    if (alignment < sizeof(void*))
        return sizeof(void*);
    if ((alignment & (alignment - 1)) != 0)
        osFatal("heap: alignment is not a power of two");
    return alignment;
}

// Both expect the caller to hold the heap lock.
void* AllocateLocked(size_t size, size_t alignment)
{
    if (size == 0)
        size = 1;
    if (alignment == 0)
        return Account(std::malloc(size));
    void* block = nullptr;
    if (posix_memalign(&block, alignment, size) != 0)
        block = nullptr;
    return Account(block);
}

void FreeLocked(void* block)
{
    bytesInUse.fetch_sub(UsableSize(block), std::memory_order_relaxed);
    std::free(block);
}

}   // namespace

void* dsMalloc(size_t size, const char*, int)
{
    HEAP_SCOPE scope;
    return AllocateLocked(size, 0);
}

void* dsMallocAligned(size_t size, size_t alignment, const char*, int)
{
    HEAP_SCOPE scope;
    return AllocateLocked(size, CheckAlignment(alignment));
}

// A product that does not fit in 32 bits is an allocation failure, never a
// short block.
void* dsCalloc(size_t count, size_t size)
{
    HEAP_SCOPE scope;
    size_t bytes = 0;
    if (__builtin_mul_overflow(count, size, &bytes) || bytes > UINT32_MAX)
        OutOfMemoryStop();
    return Account(std::calloc(bytes ? bytes : 1, 1));
}

void* dsRealloc(void* block, size_t size, const char*, int)
{
    HEAP_SCOPE scope;
    if (!block)
        return AllocateLocked(size, 0);
    if (size == 0) {
        FreeLocked(block);
        return nullptr;
    }
    int64_t oldUsable = UsableSize(block);
    void* moved = std::realloc(block, size);
    if (!moved)
        OutOfMemoryStop();
    AddBytesInUse(UsableSize(moved) - oldUsable);
    blocksHandedOut.fetch_add(1, std::memory_order_relaxed);
    return moved;
}

// The allocator has no aligned reallocation: a new aligned block receives the
// old contents up to the smaller of the old usable size and the new size.
void* dsReallocAligned(void* block, size_t size, size_t alignment, const char*, int)
{
    HEAP_SCOPE scope;
    alignment = CheckAlignment(alignment);
    if (!block)
        return AllocateLocked(size, alignment);
    if (size == 0) {
        FreeLocked(block);
        return nullptr;
    }
    size_t oldUsable = malloc_usable_size(block);
    void* moved = AllocateLocked(size, alignment);
    std::memcpy(moved, block, oldUsable < size ? oldUsable : size);
    FreeLocked(block);
    return moved;
}

void dsFree(void* block)
{
    if (!block)
        return;
    HEAP_SCOPE scope;
    FreeLocked(block);
}

void dsFreeAligned(void* block) { dsFree(block); }

char* dsStrDup(const char* text)
{
    if (!text)
        return nullptr;
    size_t bytes = std::strlen(text) + 1;
    char* copy = static_cast<char*>(dsMalloc(bytes));
    std::memcpy(copy, text, bytes);
    return copy;
}

// A size of 0 maps one page, as a size of 1 does; osVirtualFree treats it the
// same way, so the pair stays matched.
void* osVirtualAlloc(size_t size)
{
    void* address = mmap(nullptr, size ? size : 1, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (address == MAP_FAILED)
        OutOfMemoryStop();
    return address;
}

void osVirtualFree(void* address, size_t size, const char*, int)
{
    if (!address)
        return;
    munmap(address, size ? size : 1);
}

void dsHeapOutOfMemory() { OutOfMemoryStop(); }

// The C library offers no public call that walks its heap; it verifies the
// header of every chunk it touches and aborts on damage by itself. This check
// does what can be done from outside: it sends blocks through the allocator
// (a quick check one small block, a full check also a medium one and one
// large enough to be mapped on its own), and checks that the allocator's
// statistics and the heap's own count are consistent. A failure stops the
// program. It cannot find damage in chunks that nothing touches.
void dsHeapCheck(bool full)
{
    HEAP_SCOPE scope;
    static const size_t sizes[] = {24, 4096, 1 << 20};
    size_t rounds = full ? sizeof sizes / sizeof sizes[0] : 1;
    for (size_t i = 0; i < rounds; ++i) {
        void* block = std::malloc(sizes[i]);
        if (!block)
            OutOfMemoryStop();
        std::memset(block, 0xA5, sizes[i]);
        std::free(block);
    }
    struct mallinfo2 info = mallinfo2();
    bool sound = info.fordblks <= info.arena && info.keepcost <= info.fordblks &&
                 bytesInUse.load(std::memory_order_relaxed) >= 0;
    if (!sound)
        osFatal("heap check failed");
}

// Returns the drop in footprint. The C library also hands back free pages in
// the middle of its heap without shrinking it; those do not show here.
size_t dsHeapTrim()
{
    HEAP_SCOPE scope;
    size_t before = dsHeapGetFootprint();
    malloc_trim(0);
    size_t after = dsHeapGetFootprint();
    lastTrimReleased = before > after ? before - after : 0;
    return lastTrimReleased;
}

size_t dsHeapGetFootprint()
{
    struct mallinfo2 info = mallinfo2();
    return info.arena + info.hblkhd;
}

size_t dsHeapGetFreeBytes()
{
    HEAP_SCOPE scope;
    return mallinfo2().fordblks;
}

int64_t dsHeapGetBytesInUse() { return bytesInUse.load(std::memory_order_relaxed); }

int64_t dsHeapGetPeakBytesInUse() { return gPeakBytesInUse.load(std::memory_order_relaxed); }

void dsHeapResetPeak()
{
    HEAP_SCOPE scope;
    gPeakBytesInUse.store(bytesInUse.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

int64_t dsHeapGetAllocationCount() { return blocksHandedOut.load(std::memory_order_relaxed); }

int dsHeapIsOutOfMemory() { return outOfMemory.load(std::memory_order_relaxed); }

// Large aligned copies stream past the cache: 128-byte blocks of aligned
// loads and non-temporal stores, the next block prefetched for non-temporal
// use, a store fence, then the length mod 128 bytes one by one. Short or
// unaligned copies are ordinary copies.
void osFastCopy(void* destination, const void* source, size_t length)
{
#if defined(__SSE2__)
    uintptr_t addresses = reinterpret_cast<uintptr_t>(destination) | reinterpret_cast<uintptr_t>(source);
    if (length < 4096 || (addresses & 15) != 0) {
        std::memcpy(destination, source, length);
        return;
    }
    auto* to = static_cast<__m128i*>(destination);
    auto* from = static_cast<const __m128i*>(source);
    for (size_t blocks = length / 128; blocks != 0; --blocks) {
        _mm_prefetch(reinterpret_cast<const char*>(from + 8), _MM_HINT_NTA);
        __m128i r0 = _mm_load_si128(from + 0);
        __m128i r1 = _mm_load_si128(from + 1);
        __m128i r2 = _mm_load_si128(from + 2);
        __m128i r3 = _mm_load_si128(from + 3);
        __m128i r4 = _mm_load_si128(from + 4);
        __m128i r5 = _mm_load_si128(from + 5);
        __m128i r6 = _mm_load_si128(from + 6);
        __m128i r7 = _mm_load_si128(from + 7);
        _mm_stream_si128(to + 0, r0);
        _mm_stream_si128(to + 1, r1);
        _mm_stream_si128(to + 2, r2);
        _mm_stream_si128(to + 3, r3);
        _mm_stream_si128(to + 4, r4);
        _mm_stream_si128(to + 5, r5);
        _mm_stream_si128(to + 6, r6);
        _mm_stream_si128(to + 7, r7);
        from += 8;
        to += 8;
    }
    _mm_sfence();
    auto* toBytes = reinterpret_cast<unsigned char*>(to);
    auto* fromBytes = reinterpret_cast<const unsigned char*>(from);
    for (size_t i = 0, rest = length % 128; i < rest; ++i)
        toBytes[i] = fromBytes[i];
#else
    std::memcpy(destination, source, length);
#endif
}

// The global allocation functions, in every form, are the engine heap. They
// never return null and never throw: running out of memory stops the program.
// File and line forms match the engine's diagnostic new; both are ignored.

void* operator new(size_t size) { return dsMalloc(size); }
void* operator new[](size_t size) { return dsMalloc(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return dsMalloc(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return dsMalloc(size); }
void* operator new(size_t size, const char*, int) { return dsMalloc(size); }
void* operator new[](size_t size, const char*, int) { return dsMalloc(size); }

void* operator new(size_t size, std::align_val_t alignment)
{
    return dsMallocAligned(size, static_cast<size_t>(alignment));
}
void* operator new[](size_t size, std::align_val_t alignment)
{
    return dsMallocAligned(size, static_cast<size_t>(alignment));
}
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return dsMallocAligned(size, static_cast<size_t>(alignment));
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return dsMallocAligned(size, static_cast<size_t>(alignment));
}

void operator delete(void* block) noexcept { dsFree(block); }
void operator delete[](void* block) noexcept { dsFree(block); }
void operator delete(void* block, size_t) noexcept { dsFree(block); }
void operator delete[](void* block, size_t) noexcept { dsFree(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { dsFree(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { dsFree(block); }
void operator delete(void* block, const char*, int) noexcept { dsFree(block); }
void operator delete[](void* block, const char*, int) noexcept { dsFree(block); }

void operator delete(void* block, std::align_val_t) noexcept { dsFreeAligned(block); }
void operator delete[](void* block, std::align_val_t) noexcept { dsFreeAligned(block); }
void operator delete(void* block, size_t, std::align_val_t) noexcept { dsFreeAligned(block); }
void operator delete[](void* block, size_t, std::align_val_t) noexcept { dsFreeAligned(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { dsFreeAligned(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { dsFreeAligned(block); }
