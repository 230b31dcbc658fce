// The physics operation registry: where physics operations (phys_cmd.h)
// wait until the physics world may be touched.
//
// Every list refers to its operations weakly: an operation deleted while
// listed leaves an empty entry, which every pass skips (physOP_LIST for
// the operations, dsWEAK_REF for the step operations). Whoever takes a
// live operation out of a list deletes it.
//
// Lists: four stages (0-3), applied stage by stage in the post-step pass;
// the start list (list 4), run at the start of each step; five final
// sub-lists, applied last in the frame; and one queue per thread index 0-6
// plus one shared queue for any other index (-1 for a thread that has
// none), each under its own lock, so a job thread appends while the main
// thread runs a pass, and what it appends then waits for the next pass.
//
// Step operations: list 6 holds those of the coming step, executed in each
// of its substeps and deleted after it; list 7 those that wait for the
// next pending pass, which moves them to list 6. Lists 8 and 9 do the same
// for the ragdoll step operations (phys_cmd_ragdoll.h).
//
// Main thread only, except Submit, QueueForThread and QueueStep.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/ds/ds_ref.h"
#include "engine/os/os_lock.h"
#include "engine/phys/phys_cmd.h"
#include "engine/phys/phys_op_list.h"

class physRAGDOLL_STEP_CMD;

// The bits of the registry's flag byte: the pass running now.
enum : uint8_t { physOPS_POST_STEP = 0x01, physOPS_START = 0x02, physOPS_FINAL = 0x04, physOPS_SUBSTEP = 0x08 };

class physOP_REGISTRY {
public:
    static constexpr int32_t THREAD_QUEUES = 7;
    static constexpr int32_t STAGES = 4;
    static constexpr int32_t START_LIST = 4;
    static constexpr int32_t FINAL_LISTS = 5;

    physOP_REGISTRY();
    physOP_REGISTRY(const physOP_REGISTRY&) = delete;
    physOP_REGISTRY& operator=(const physOP_REGISTRY&) = delete;
    // Deletes every operation still listed, unapplied.
    virtual ~physOP_REGISTRY();

    // A new operation: applied at once and deleted when direct (the
    // physics world may be touched now) and the caller is the main thread
    // (thread index 0); queued for the calling thread otherwise. Null is
    // ignored.
    void Submit(physCMD* op, bool direct);

    // Each takes a weak reference; the operation is the registry's to
    // delete from then on. The queue of the calling thread's index; the
    // shared queue for an index outside 0-6.
    void QueueForThread(physCMD* op);
    // List k: a stage 0-3 or the start list 4. False, queuing nothing, for
    // any other k or a null operation (the caller keeps it). An operation
    // already listed stays in its list: it is applied once.
    bool QueueOrdered(physCMD* op, int32_t k);
    void QueueStart(physCMD* op);
    // Sub-list 0 of the final lists.
    void QueueFinal(physCMD* op);

    // A step operation: into list 6 when the main thread submits it while
    // physics objects may be touched directly, else into list 7 (under a
    // lock: a job thread's goes there whatever the flag). Null is ignored.
    void QueueStep(physSTEP_CMD* op, bool direct);
    // Executes every live operation of list 6 with the substep length.
    void SubstepPass(float length);
    // Deletes the operations of list 6: the step is over.
    void EndOfStepPass();
    // Moves list 7 to the end of list 6, in order.
    void PromoteSteps();
    int32_t CountSteps(bool pending) const;
    // The same for ragdoll step operations: lists 8 and 9, executed after
    // list 6 in each substep, deleted with it and moved with list 7.
    void QueueRagdollStep(physRAGDOLL_STEP_CMD* op, bool direct);
    int32_t CountRagdollSteps(bool pending) const;

    // Inspecting and cancelling. Count: the references of stage k, empty
    // ones included; 0 outside 0-3.
    int32_t Count(int32_t k) const;
    // Matches (value) of the operation at position i of stage k; false for
    // an empty reference or a position outside the list.
    bool CallAt(int32_t k, int32_t i, intptr_t value) const;
    // Stage 0: deletes the live operation at i and leaves the reference
    // there empty (the list keeps its length).
    void RemoveAt(int32_t i);
    // Stage 0: deletes every live operation matching the value; the rest,
    // empty references included, keep their order.
    void RemoveWhere(intptr_t value);

    // The stages, then the thread queues (thread 0 first, the shared queue
    // last), applying every live operation whose target is still alive and
    // deleting every one; then the bodies of the operations that asked for
    // it clamp their velocities, each once. Run with the world open to
    // direct access, so that operations submitted meanwhile apply at once.
    void PostStepPass();
    // The start list: each live operation applied and deleted.
    void StartPass();
    // The final sub-lists 0-4 in order: each live operation applied,
    // whatever the flags, and deleted; also those queued during the pass.
    void FinalPass();
    // Deletes every listed operation without applying it, step operations
    // included.
    void ClearAll();

    uint8_t GetFlags() const { return m_flags; }

private:
    using LIST = physOP_LIST;
    using STEP_LIST = std::vector<dsWEAK_REF<physSTEP_CMD>>;
    // One cache line or more each: the job threads fill theirs at once.
    // The lock is held only to append one entry or to exchange the lists.
    struct alignas(64) THREAD_QUEUE {
        osSPIN_LOCK lock;
        LIST ops;
        // Empty: the cells a pass gives ops in exchange for the ones it
        // takes, kept from pass to pass.
        LIST spare;
    };

    // Deletes every live operation of the list and empties it.
    static void DeleteAll(LIST& list);
    // Applies and deletes each live operation of the list, from the first
    // to the last (also those appended meanwhile), and empties it.
    static void ApplyAll(LIST& list);
    void Dispatch(physCMD* op);
    // Into the queue of thread index `index` (the shared one outside 0-6).
    void Queue(int index, physCMD* op);

    uint8_t m_flags = 0;
    // THREAD_QUEUES per-thread queues, then the shared one.
    THREAD_QUEUE m_threads[THREAD_QUEUES + 1];
    LIST m_stages[STAGES];
    LIST m_start;
    LIST m_final[FINAL_LISTS];
    std::vector<dsWEAK_REF<physCMD_TARGET>> m_clampSet;
    STEP_LIST m_steps;
    mutable std::mutex m_pendingStepsLock;
    STEP_LIST m_pendingSteps;
    std::vector<dsWEAK_REF<physRAGDOLL_STEP_CMD>> m_ragdollSteps;
    // Under m_pendingStepsLock.
    std::vector<dsWEAK_REF<physRAGDOLL_STEP_CMD>> m_pendingRagdollSteps;
};
