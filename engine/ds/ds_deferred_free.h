// Deferred freeing for lock-free readers.
//
// A structure read without locks (the string table's buckets, the event-name
// tables) never frees a block that a reader might still hold. Instead the
// writer retires the block here, and it is freed once every registered
// reader thread has passed a quiescent point (a call to Pass at a moment when
// it holds no pointer into the structure) after the retirement.
//
// Readers: up to 32 threads per instance, each owning one bit of the reader
// mask. A thread's bit number lives in thread-local storage, one word per
// instance (-1 while the thread is unregistered), so registration costs a
// lock only once. A thread that finds no free bit stays unregistered; the
// owner of the structure must then give it another way to read (a lock).
//
// Usage by a reader thread:
//     df.EnsureRegistered();   // before each lock-free read (cheap when registered)
//     ... read ...
//     df.Pass();               // now and then, holding no pointers (once a frame)
//     df.UnregisterThread();   // before the thread ends
//
// A thread that ends without unregistering keeps its bit: every block retired
// after its last Pass then waits forever (and, freed strictly in order, so do
// all younger ones). Reader threads must unregister before they exit.
//
// Retired blocks are freed in retirement order with the instance's free
// function (dsFree of the engine heap unless another is given). The mask and
// the retired list change only under the instance's own recursive lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/os/os_lock.h"

typedef void (*dsDEFERRED_FREE_FUNC)(void* block);

// Instances that can exist at one time (each needs a thread-local word).
constexpr int dsDEFERRED_FREE_MAX_INSTANCES = 16;
// Reader threads per instance.
constexpr int dsDEFERRED_FREE_MAX_READERS = 32;
// Every this many entries in the retired list, Retire also runs Pass.
constexpr int dsDEFERRED_FREE_PASS_INTERVAL = 100;

class dsDEFERRED_FREE {
public:
    // freeFunc frees retired blocks (null: dsFree). When more than
    // dsDEFERRED_FREE_MAX_INSTANCES instances exist at once, the extra one
    // registers no readers (RegisterThread always refuses).
    explicit dsDEFERRED_FREE(dsDEFERRED_FREE_FUNC freeFunc = nullptr);
    // Frees every block still retired. The caller guarantees that no reader
    // is left.
    ~dsDEFERRED_FREE();
    dsDEFERRED_FREE(const dsDEFERRED_FREE&) = delete;
    dsDEFERRED_FREE& operator=(const dsDEFERRED_FREE&) = delete;

    // Gives the calling thread the lowest clear bit of the reader mask.
    // True when the thread is (or already was) registered; false when all
    // 32 bits are taken, leaving the thread unregistered.
    bool RegisterThread();
    // Registers the calling thread unless it already holds a bit; called
    // before every lock-free read. Returns whether the thread is registered.
    bool EnsureRegistered()
    {
        int bit = GetThreadBit();
        if (bit >= 0 && (readerMask.load(std::memory_order_acquire) & (1u << bit)))
            return true;
        return RegisterThread();
    }
    // Gives up the calling thread's bit; from then on it holds nothing back.
    void UnregisterThread();

    // Appends `block` to the retired list (null is ignored). When the list's
    // entry count becomes a multiple of dsDEFERRED_FREE_PASS_INTERVAL the
    // calling thread also passes its quiescent point, so the caller must hold
    // no pointer into the structure when it retires.
    void Retire(void* block);
    // The calling thread's quiescent point: frees the oldest retired blocks
    // that every other registered reader has passed since their retirement,
    // and records that this thread has passed the rest. Does nothing for an
    // unregistered thread. Returns the number of blocks freed.
    int Pass();

    // --- inspection -------------------------------------------------------

    // The calling thread's bit number, or -1 when it holds none.
    int GetThreadBit() const;
    uint32_t GetReaderMask() const { return readerMask.load(std::memory_order_acquire); }
    // Blocks retired and not yet freed.
    int GetPendingCount() const;
    // Blocks freed by Pass since construction.
    int64_t GetFreedCount() const;

private:
    struct ENTRY {
        uint32_t passedMask;   // readers that passed a quiescent point since retirement
        void* block;
    };

    void SetThreadBit(int bit);
    void Grow();
    int PassLocked(int bit);

    mutable osCRITICAL_SECTION lock;
    std::atomic<uint32_t> readerMask{0};
    dsDEFERRED_FREE_FUNC freeFunc;
    int slot;                // index of this instance's thread-local word, -1: none
    uint64_t serial;         // tells this instance from earlier users of the slot
    ENTRY* ring = nullptr;   // retired list, oldest at `head`
    int capacity = 0;
    int head = 0;
    int count = 0;
    int64_t freedCount = 0;
};
