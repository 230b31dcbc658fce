// dsCHUNK_POOL: records addressed by 32-bit index, allocated in chunks.
//
// Record i lives in chunk i / N at position i mod N. Chunks come from the
// engine heap and never move, so record addresses are stable and indexes fit
// in other records and lock-free links. The chunk table has a fixed ceiling
// of MAX_CHUNKS entries and is never reallocated: Alloc reports -1 when it
// is full (the owner decides what that means) and never overruns it.
//
// A free record's first 32-bit word holds the index of the next free record
// (-1 ends the list). The pool neither constructs nor destroys records: an
// allocated record holds whatever its storage held, and the caller sets its
// fields (placement new for non-trivial records, destroying them before Free).
//
// Alloc and Free need the owner's lock. Address may run without it on
// another thread for any index that was published to that thread after its
// Alloc (the chunk table entry is written before the index exists).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/os/os_heap.h"

template <class T, int32_t N, int32_t MAX_CHUNKS>
class dsCHUNK_POOL {
    static_assert(sizeof(T) >= sizeof(int32_t), "a free record holds a 32-bit index");
    static_assert(N > 0 && MAX_CHUNKS > 0 && static_cast<int64_t>(N) * MAX_CHUNKS <= INT32_MAX,
                  "record indexes are 32-bit");
    static_assert(alignof(T) <= alignof(std::max_align_t), "chunks come from dsMalloc");

public:
    static constexpr int32_t RECORDS_PER_CHUNK = N;
    static constexpr int32_t CHUNK_LIMIT = MAX_CHUNKS;

    dsCHUNK_POOL() = default;
    ~dsCHUNK_POOL() { Destroy(); }
    dsCHUNK_POOL(const dsCHUNK_POOL&) = delete;
    dsCHUNK_POOL& operator=(const dsCHUNK_POOL&) = delete;

    // Index of a free record, allocating a chunk when none is free; -1 when
    // the chunk table is full.
    int32_t Alloc()
    {
        if (freeHead < 0) {
            int32_t c = chunkCount.load(std::memory_order_relaxed);
            if (c >= MAX_CHUNKS)
                return -1;
            T* chunk = static_cast<T*>(dsMalloc(sizeof(T) * static_cast<size_t>(N)));
            int32_t first = c * N;
            for (int32_t k = 0; k < N - 1; ++k)
                SetLink(chunk + k, first + k + 1);
            SetLink(chunk + N - 1, freeHead);
            chunks[c] = chunk;
            chunkCount.store(c + 1, std::memory_order_release);
            freeHead = first;
        }
        int32_t i = freeHead;
        freeHead = GetLink(AddressUnchecked(i));
        return i;
    }

    // Returns record i to the pool; false (nothing done) for an index that
    // was never handed out.
    bool Free(int32_t i)
    {
        if (i < 0 || i >= chunkCount.load(std::memory_order_relaxed) * N)
            return false;
        SetLink(AddressUnchecked(i), freeHead);
        freeHead = i;
        return true;
    }

    // The record at index i, or null outside the allocated chunks.
    T* Address(int32_t i) const
    {
        if (i < 0 || i >= chunkCount.load(std::memory_order_acquire) * N)
            return nullptr;
        return AddressUnchecked(i);
    }

    // Frees every chunk; the pool is empty afterwards.
    void Destroy()
    {
        int32_t c = chunkCount.load(std::memory_order_relaxed);
        for (int32_t k = 0; k < c; ++k) {
            dsFree(chunks[k]);
            chunks[k] = nullptr;
        }
        chunkCount.store(0, std::memory_order_release);
        freeHead = -1;
    }

    int32_t ChunkCount() const { return chunkCount.load(std::memory_order_acquire); }
    int32_t FreeHead() const { return freeHead; }

private:
    std::atomic<int32_t> chunkCount{0};
    int32_t freeHead = -1;
    T* chunks[MAX_CHUNKS] = {};

    // Callers have checked i against the allocated chunks; saying so lets the
    // optimiser see that the chunk index stays inside the table.
    T* AddressUnchecked(int32_t i) const
    {
        if (static_cast<uint32_t>(i / N) >= static_cast<uint32_t>(MAX_CHUNKS))
            __builtin_unreachable();
        return chunks[i / N] + i % N;
    }

    static void SetLink(T* record, int32_t next) { std::memcpy(static_cast<void*>(record), &next, sizeof next); }
    static int32_t GetLink(const T* record)
    {
        int32_t next;
        std::memcpy(&next, static_cast<const void*>(record), sizeof next);
        return next;
    }
};
