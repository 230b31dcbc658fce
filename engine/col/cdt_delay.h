// The delay managers: the collision world's deferred-work lists.
//
// Deferred items (cdt_deferred.h) are packed into small jobs of at most
// cdtDELAY_JOB::MAX_ITEMS items. Each of the world's two lists,
// "delay_mng_ppu" and "delay_mng_Spu", is an array of such jobs with a
// current index: items go into the current job, and a full job is handed
// over (appended to the world's pending jobs) and the next one becomes
// current. Once a frame the world runs every pending job inline on the main
// thread (RunDeferred) and later hands every item of the lists back
// (CollectDeferred), which empties the jobs and starts the lists again at
// job 0.
//
// The managed object that holds the world for the whole run is
// cdtDELAY_ACTOR (colactor/cdt_delay_actor.h).
#pragma once

#include <cstdint>

#include "engine/col/cdt_deferred.h"
#include "engine/col/cdt_world.h"
#include "engine/ds/ds_vector.h"
#include "engine/jbm/jbm_job.h"

// A job of up to MAX_ITEMS item handles; mode 0, priority 3.
class cdtDELAY_JOB : public jbmJOB {
public:
    static constexpr int32_t MAX_ITEMS = 5;

    explicit cdtDELAY_JOB(const char* name);
    // Releases the handles it still holds.
    ~cdtDELAY_JOB() override;

    // Walks the handles in order: counts each as processed and executes the
    // live items. The worker index is not used.
    void Run(int threadIndex) override;

    // Appends a handle; the job takes over the caller's reference.
    void Add(cdtITEM_HANDLE* handle) { m_handles.Push(handle); }
    // Appends the job's handles (with their references) to out and empties
    // the job.
    void TakeHandles(dsVECTOR<cdtITEM_HANDLE*>& out);

    bool IsFull() const { return m_handles.Count() >= MAX_ITEMS; }
    int32_t GetCount() const { return m_handles.Count(); }

private:
    dsVECTOR<cdtITEM_HANDLE*> m_handles;
};

// The jobs of one name with the index of the job being filled. The caller
// holds the list lock for every operation but the inspection.
class cdtDELAY_LIST {
public:
    static constexpr int32_t INITIAL_JOBS = 20;

    // INITIAL_JOBS jobs of the name (a constant text), current index 0.
    explicit cdtDELAY_LIST(const char* name);
    ~cdtDELAY_LIST();
    cdtDELAY_LIST(const cdtDELAY_LIST&) = delete;
    cdtDELAY_LIST& operator=(const cdtDELAY_LIST&) = delete;

    // Counts the item as queued, sets its done word to 0 and adds a
    // reference to its handle to the current job, which is handed over to
    // pending once it is full.
    void Add(cdtDEFERRED_ITEM* item, dsVECTOR<jbmJOB*>& pending);
    // Appends the current job (full or not) to pending and makes the next
    // one current, creating it when the array has no more.
    void HandOver(dsVECTOR<jbmJOB*>& pending);
    // Moves the handles of every job from 0 through the current index, in
    // order, to out, empties those jobs and sets the current index to 0.
    void TakeHandles(dsVECTOR<cdtITEM_HANDLE*>& out);

    const char* GetName() const { return m_name; }
    int32_t GetCurrentIndex() const { return m_current; }
    int32_t GetJobCount() const { return m_jobs.Count(); }
    cdtDELAY_JOB* GetJob(int32_t index) const { return m_jobs[index]; }

private:
    const char* m_name;
    int32_t m_current = 0;
    dsVECTOR<cdtDELAY_JOB*> m_jobs;
};

// The world's frame hooks over the two lists. Immediate queries go to the
// collision context and belong to the collision subsystem.
class cdtDELAY_WORLD : public cdtWORLD {
public:
    explicit cdtDELAY_WORLD(cdtCONTEXT* context);
    ~cdtDELAY_WORLD() override = default;

    // Under the list lock hands both current jobs over (even empty ones);
    // then runs every pending job in order with worker index 0 on the
    // calling thread, and empties the pending array. Main thread.
    void RunDeferred() override;
    // Sets the queued and processed counters to 0.
    void ResetCounters() override;
    // Hands every item of both lists back, "delay_mng_ppu" first, each list's
    // jobs from 0 through its current index in order: a live item's done
    // word becomes 1, its Finish is called, and it is appended to the
    // finished list when flagged cdtITEM_PUT_ON_FINISHED. The jobs are
    // emptied, both current indexes and the pending array reset. Then sets
    // the results-ready flag and tells the listeners (cdtNotifyCollected).
    // Main thread.
    void CollectDeferred() override;
    // Adds the item to "delay_mng_ppu" when firstList, else to
    // "delay_mng_Spu", under the list lock. Any thread. Null is ignored.
    void AddDeferred(cdtDEFERRED_ITEM* item, bool firstList) override;

    cdtDELAY_LIST& GetFirstList() { return m_first; }
    cdtDELAY_LIST& GetSecondList() { return m_second; }
    int32_t GetPendingCount();

private:
    cdtDELAY_LIST m_first{"delay_mng_ppu"};
    cdtDELAY_LIST m_second{"delay_mng_Spu"};
    // Working arrays of the main thread, kept to avoid per-frame allocation.
    dsVECTOR<jbmJOB*> m_running;
    dsVECTOR<cdtITEM_HANDLE*> m_collected;
};
