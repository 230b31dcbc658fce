// The engine's recursive lock, its scoped guard, a spin lock for the
// shortest sections, and interlocked operations.
//
// osCRITICAL_SECTION initialises lazily: storage that was only zero-filled
// (a global whose constructor has not run yet) works from its first Enter.
// The owner mark binds the lock to one thread for a while: while it holds a
// thread index instead of 0xFF, Enter and Leave do nothing at all.
#pragma once

#include <atomic>
#include <cstdint>
#include <pthread.h>

class osCRITICAL_SECTION {
public:
    osCRITICAL_SECTION()
    {
        initialised = 0;
        owner = 0xFF;
        Init();
    }
    ~osCRITICAL_SECTION() { Term(); }
    osCRITICAL_SECTION(const osCRITICAL_SECTION&) = delete;
    osCRITICAL_SECTION& operator=(const osCRITICAL_SECTION&) = delete;

    void Init();   // initialises when not yet initialised
    void Term();   // destroys; a later Enter initialises again
    void DestroyThunk() { Term(); }

    void Enter(int tag0 = 0, int tag1 = 0);
    void Leave(int tag0 = 0, int tag1 = 0);

    void SetOwner(uint8_t value) { owner.store(value, std::memory_order_relaxed); }
    void ClearOwner() { owner.store(0xFF, std::memory_order_relaxed); }
    int BindToThisThread();   // owner mark = low byte of the caller's thread index
    uint8_t GetOwner() const { return owner.load(std::memory_order_relaxed); }
    int32_t GetRecursionCount() const { return recursion; }

private:
    pthread_mutex_t mutex;
    std::atomic<uint8_t> initialised;
    std::atomic<uint8_t> owner;
    int32_t recursion = 0;
};

class dsLOCK_GUARD {
public:
    explicit dsLOCK_GUARD(osCRITICAL_SECTION* cs, int tag0 = 0, int tag1 = 0) : lock(cs), t0(tag0), t1(tag1)
    {
        lock->Enter(t0, t1);
    }
    ~dsLOCK_GUARD() { lock->Leave(t0, t1); }
    dsLOCK_GUARD(const dsLOCK_GUARD&) = delete;
    dsLOCK_GUARD& operator=(const dsLOCK_GUARD&) = delete;

private:
    osCRITICAL_SECTION* lock;
    int t0, t1;
};

// A lock held for a few instructions at a time: taking a free one is one
// atomic exchange, giving it back one store; a waiter yields its core
// until the holder is done. Not recursive.
class osSPIN_LOCK {
public:
    void Lock() noexcept
    {
        if (m_taken.exchange(true, std::memory_order_acquire))
            Wait();
    }
    void Unlock() noexcept { m_taken.store(false, std::memory_order_release); }

private:
    // Out of line, so that taking a free lock stays a few instructions.
    void Wait() noexcept;

    std::atomic<bool> m_taken{false};
};

// Holds a spin lock for its scope.
class osSPIN_HOLD {
public:
    explicit osSPIN_HOLD(osSPIN_LOCK& held) noexcept : m_lock(held) { m_lock.Lock(); }
    ~osSPIN_HOLD() { m_lock.Unlock(); }
    osSPIN_HOLD(const osSPIN_HOLD&) = delete;
    osSPIN_HOLD& operator=(const osSPIN_HOLD&) = delete;

private:
    osSPIN_LOCK& m_lock;
};

// Interlocked operations on aligned 32-bit words; each is a full barrier.
int32_t osInterlockedIncrement(int32_t* p);                                 // new value
int32_t osInterlockedDecrement(int32_t* p);                                 // new value
int32_t osInterlockedExchangeAdd(int32_t* p, int32_t d);                    // previous value
int32_t osInterlockedSub(int32_t* p, int32_t d);                            // previous value
int32_t osInterlockedExchange(int32_t* p, int32_t v);                       // previous value
int32_t osInterlockedCompareExchange(int32_t* p, int32_t v, int32_t cmp);   // previous value
void osMemoryBarrier();

// Plain (not atomic) 64-bit counter steps; each returns the previous value.
int64_t osCounterPostIncrement(int64_t* p);
int64_t osCounterPostDecrement(int64_t* p);
int64_t osCounterAdd(int64_t* p, int64_t d);
