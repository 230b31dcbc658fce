/*
 * Builds the engine lock on a recursive pthread mutex that is made on first use and can be
 * switched off by an owner mark. Enter and Leave both consult the mark, so it must not change
 * between a matching pair. The interlocked functions wrap plain 32-bit words in atomic references,
 * while the counter functions are ordinary arithmetic and need a lock around them when threads
 * share a counter.
 */
#include "engine/os/os_lock.h"

#include <thread>

#include "engine/os/os_sanitizer.h"
#include "engine/os/os_thread.h"

void osCRITICAL_SECTION::Init()
{
    if (initialised.load(std::memory_order_acquire))
        return;
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    // Set before the release store below, so a thread that sees initialised as 1 also sees a
    // finished mutex and a cleared mark.
    owner.store(0xFF, std::memory_order_relaxed);
    recursion = 0;
    initialised.store(1, std::memory_order_release);
}

void osCRITICAL_SECTION::Term()
{
    if (!initialised.load(std::memory_order_acquire))
        return;
    initialised.store(0, std::memory_order_release);
    pthread_mutex_destroy(&mutex);
}

void osCRITICAL_SECTION::Enter(int, int)
{
    // Must come before the owner test: zero-filled storage has owner 0, which would read as a
    // bound lock until Init stores 0xFF.
    if (!initialised.load(std::memory_order_acquire))
        Init();
    if (owner.load(std::memory_order_relaxed) != 0xFF)
        return;
    pthread_mutex_lock(&mutex);
    // Changed only while the mutex is held, which is why Leave counts down before it unlocks.
    ++recursion;
}

void osCRITICAL_SECTION::Leave(int, int)
{
    if (owner.load(std::memory_order_relaxed) != 0xFF)
        return;
    --recursion;
    pthread_mutex_unlock(&mutex);
}

int osCRITICAL_SECTION::BindToThisThread()
{
    int index = osGetThreadIndex();
    owner.store(static_cast<uint8_t>(index), std::memory_order_relaxed);
    return index;
}

static std::atomic_ref<int32_t> Word(int32_t* p) { return std::atomic_ref<int32_t>(*p); }

int32_t osInterlockedIncrement(int32_t* p) { return Word(p).fetch_add(1) + 1; }
int32_t osInterlockedDecrement(int32_t* p) { return Word(p).fetch_sub(1) - 1; }
int32_t osInterlockedExchangeAdd(int32_t* p, int32_t d) { return Word(p).fetch_add(d); }
int32_t osInterlockedSub(int32_t* p, int32_t d) { return Word(p).fetch_sub(d); }
int32_t osInterlockedExchange(int32_t* p, int32_t v) { return Word(p).exchange(v); }

int32_t osInterlockedCompareExchange(int32_t* p, int32_t v, int32_t cmp)
{
    Word(p).compare_exchange_strong(cmp, v);
    return cmp;   // holds the previous value whether or not the exchange happened
}

// A full barrier. ThreadSanitizer does not model fences, so its builds use a
// sequentially consistent exchange on one shared word instead (a locked
// exchange, as the barrier is on x86 anyway).
void osMemoryBarrier()
{
#if defined(TVX_THREAD_SANITIZER)
    static std::atomic<int32_t> scratch{0};
    scratch.exchange(0, std::memory_order_seq_cst);
#else
    std::atomic_thread_fence(std::memory_order_seq_cst);
#endif
}

int64_t osCounterPostIncrement(int64_t* p) { return (*p)++; }
int64_t osCounterPostDecrement(int64_t* p) { return (*p)--; }

int64_t osCounterAdd(int64_t* p, int64_t d)
{
    int64_t previous = *p;
    *p += d;
    return previous;
}

void osSPIN_LOCK::Wait() noexcept
{
    do {
        // Waiting on a plain load avoids writing the shared word; the exchange is tried once the
        // lock looks free, and the wait starts again if another thread took it first.
        while (m_taken.load(std::memory_order_relaxed))
            std::this_thread::yield();
    } while (m_taken.exchange(true, std::memory_order_acquire));
}
