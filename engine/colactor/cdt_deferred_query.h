// cdtDEFERRED_QUERY: a segment question handed to the collision world
// without waiting for its answer (the AI's collision probes ask many at
// once and poll them).
//
// Submit takes a record from the one record pool, stores the question and
// queues it on the collision world's first deferred list (the cached
// query's refresh, cdtCACHED_QUERY); the frame runs it with the world's
// deferred jobs and publishes the answer when it collects them
// (CollectDeferredCollision). Until IsFinished the owner must not read the
// hit. Deleting a record (plain delete) returns it to the pool.
//
// The pool hands records out of blocks of 50 in cyclic order: a cursor
// walks the current block; at its end it moves to the next block (the first
// after the last). A record still in use under the cursor makes a new block
// of 50 free records, appended after the last, rather than a wait. Blocks are
// never released while the program runs, so records cost no allocation once
// the pool has grown to the number a frame keeps in flight.
//
// Without a collision world a submitted question is never run: it stays
// unfinished, as one the world has not reached yet.
//
// Main thread only (the AI update); the world's jobs change only the
// record's pending answer and status.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/colactor/cdt_query_rec.h"

class entENTITY;

// The question of Submit. The two values go to the record unchanged: the
// count of listed instances (0: the whole scene) and the list itself, which
// the caller keeps until the record is deleted (its weak references skip an
// instance destroyed before the question runs).
struct cdtDEFERRED_DESC {
    m3dV from{0.0f, 0.0f, 0.0f};
    m3dV to{0.0f, 0.0f, 0.0f};
    dsWEAK_REF<cdtFILTER> filter;
    int32_t count = 0;
    const dsWEAK_REF<objINSTANCE>* instances = nullptr;
};

// The records per pool block.
inline constexpr int32_t cdtDEFERRED_BLOCK_RECORDS = 50;

class cdtDEFERRED_QUERY final : public cdtQUERY_REC {
public:
    // A record from the program's pool; delete gives it back (its memory
    // stays in the pool).
    static void* operator new(size_t size);
    static void operator delete(void* record);

    // A record of the pool with the question queued on the collision
    // world; the caller deletes it when done.
    static cdtDEFERRED_QUERY* Submit(const cdtDEFERRED_DESC& desc);

    // The world has run the question and published its answer.
    bool IsFinished() const { return GetStatus() == 1; }
    // The answer is a hit whose entity (when it names one) still exists and
    // is not dead.
    bool HasHit() const { return GetPublished().hit.IsValid(); }

    // The hit entity: a live hit whose entity is neither dead nor being
    // terminated; null otherwise and for no record.
    static entENTITY* HitObject(const cdtDEFERRED_QUERY* record);
    // The hit point; (0, 0, 0) for no record.
    static m3dV HitPoint(const cdtDEFERRED_QUERY* record);
    // The hit distance; 2,000,000 for no record.
    static float HitDistance(const cdtDEFERRED_QUERY* record);

private:
    cdtDEFERRED_QUERY() = default;
};

// A pool of raw record slots in blocks of cdtDEFERRED_BLOCK_RECORDS, as
// described above. The program's own (cdtGetDeferredPool) backs
// cdtDEFERRED_QUERY; tests make pools of their own.
class cdtDEFERRED_POOL {
public:
    // The first block, current and last, cursor 0.
    cdtDEFERRED_POOL();
    // Releases every block (records still in use with it).
    ~cdtDEFERRED_POOL();
    cdtDEFERRED_POOL(const cdtDEFERRED_POOL&) = delete;
    cdtDEFERRED_POOL& operator=(const cdtDEFERRED_POOL&) = delete;

    // Storage for one record, marked in use.
    void* AllocRecord();
    // Marks the record's slot free (any pool's: the mark is in the slot).
    static void FreeRecord(void* record);

    int32_t BlockCount() const { return m_blocks; }
    int32_t InUseCount() const;

private:
    struct BLOCK;
    BLOCK* m_first;
    BLOCK* m_current;
    BLOCK* m_last;
    int32_t m_cursor = 0;
    int32_t m_blocks = 1;
};

// The program's pool: made on first use, kept until exit.
cdtDEFERRED_POOL& cdtGetDeferredPool();
