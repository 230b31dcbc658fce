// Physics operations: small objects that carry their arguments and apply
// themselves to a target once the physics world may be touched.
//
// Game code submits an operation with its target: at once on the main
// thread while physics objects may be touched directly (the busy or
// in-callback flag of the physics system), else queued for the calling
// thread's next post-step pass (phys_op_registry.h). Every operation
// holds its target weakly: one whose target died is deleted unapplied.
// The submitter hands the operation over; whoever takes it out of a list
// deletes it.
//
// Target kinds and the apply operation each runs:
//   1 a body set    ApplyToSet
//   2 one body      ApplyToBody, with the mirror's body; nothing for a
//                   body whose kit body is absent
//   3 other object  ApplyToTarget
//   4 none          Apply
//
// Step operations (physSTEP_CMD) need the length of a simulation step:
// the physics step executes each once per substep of the next step and
// deletes it after that step.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

#include "engine/ds/ds_ref.h"
#include "engine/os/os_block_pool.h"

class physBODY;
class physBODY_MIRROR;
class physBODY_SET;

// What an operation's target is.
enum physCMD_KIND : int32_t {
    physCMD_BODY_SET = 1,     // the bodies of an instance
    physCMD_BODY = 2,         // one body, through its mirror
    physCMD_OTHER = 3,        // any other target
    physCMD_NO_TARGET = 4,    // applied without a target
    physCMD_UNSUBMITTED = 5   // not yet submitted: no target recorded
};

// The target of an operation. A body clamps its kit body's velocities
// after the queued operations of a pass; other targets have none to clamp.
class physCMD_TARGET : public dsWEAK_TARGET {
public:
    physCMD_TARGET() = default;
    physCMD_TARGET(const physCMD_TARGET&) = delete;
    physCMD_TARGET& operator=(const physCMD_TARGET&) = delete;
    virtual ~physCMD_TARGET();
    virtual void ClampVelocities() {}
    // The body whose mirror this is; null for any other target.
    virtual physBODY* GetBody() const { return nullptr; }
};

// An operation is no weak target of its own: the registry's lists know
// it through the cell it sits in (phys_op_list.h), which it empties when
// it is deleted.
class physCMD {
public:
    // Unsubmitted: the submit operation records the target.
    physCMD() = default;
    // kind: one of physCMD_KIND; target: null for physCMD_NO_TARGET.
    physCMD(int32_t kind, physCMD_TARGET* target) : m_kind(kind)
    {
        if (target)
            m_target.Set(target);
    }
    physCMD(const physCMD&) = delete;
    physCMD& operator=(const physCMD&) = delete;
    virtual ~physCMD()
    {
        if (m_cell)
            m_cell->store(nullptr, std::memory_order_relaxed);
    }

    // Operations live in the block pool (engine/os/os_block_pool.h); an
    // over-aligned one on the engine heap. The pool never answers null.
    static void* operator new(size_t size) { return osBlockAlloc(size); }
    static void* operator new(size_t size, const std::nothrow_t&) noexcept { return osBlockAlloc(size); }
    static void operator delete(void* block, size_t size) { osBlockFree(block, size); }
    static void* operator new(size_t size, std::align_val_t alignment) { return ::operator new(size, alignment); }
    static void operator delete(void* block, size_t, std::align_val_t alignment)
    {
        ::operator delete(block, alignment);
    }

    int32_t GetTargetKind() const { return m_kind; }
    // The target; null once it is gone.
    physCMD_TARGET* GetTarget() const { return m_target.Get(); }
    // Whether the operation can still be applied: a kind of 1-4, and a live
    // target unless it has none.
    bool HasTarget() const;
    // Runs the apply operation of its kind with its target: a target that
    // is gone, or a kind outside 1-4, applies nothing.
    void Run();

    // Kind 4.
    virtual void Apply();
    // Kind 1: the live body set.
    virtual void ApplyToSet(physBODY_SET* set);
    // Kind 2: the live body, its kit body present.
    virtual void ApplyToBody(physBODY* body);
    // Kind 3.
    virtual void ApplyToTarget(physCMD_TARGET* target);
    // Whether the operation stands for the value (the cancelling of queued
    // operations asks it); false.
    virtual bool Matches(intptr_t value) const;
    // Whether its body's velocities are clamped after the pass; false.
    virtual bool WantsClamp() const;
    // Whether it must wait for a pass: neither the busy nor the in-callback
    // flag of the physics system is set (true without a physics system).
    bool MustQueue() const;

    // Records the target and submits the operation: applied and deleted
    // at once on the main thread when it need not queue, queued for the
    // calling thread otherwise. A null operation is ignored; without a
    // physics system the operation is deleted unapplied.
    static void SubmitToBody(physBODY_MIRROR* mirror, physCMD* op);
    // The body set is held weakly as the operation's own target.
    static void SubmitToSet(physBODY_SET* set, physCMD* op);
    static void SubmitToTarget(physCMD_TARGET* target, physCMD* op);
    static void SubmitNoTarget(physCMD* op);
    // At once as SubmitNoTarget, else to ordered list k (a stage 0-3 or
    // the start list 4); a k outside 0-4 deletes it unapplied.
    static void SubmitToList(physCMD* op, int32_t k);

private:
    friend class physOP_LIST;
    // Hands the operation to the physics system's registry.
    static void Submit(physCMD* op, int32_t kind, physCMD_TARGET* target);

    dsWEAK_REF<physCMD_TARGET> m_target;
    // Kind 1's target: a body set is no operation target of its own.
    dsWEAK_REF<physBODY_SET> m_set;
    int32_t m_kind = physCMD_UNSUBMITTED;
    // The registry list's cell that holds the operation (phys_op_list.h);
    // null while it is in none. Deleting the operation empties the cell.
    std::atomic<physCMD*>* m_cell = nullptr;
};

// An operation that acts in every substep of one step.
class physSTEP_CMD : public dsWEAK_TARGET {
public:
    // body: held weakly; the operation does nothing once it is gone.
    explicit physSTEP_CMD(physBODY* body);
    physSTEP_CMD(const physSTEP_CMD&) = delete;
    physSTEP_CMD& operator=(const physSTEP_CMD&) = delete;
    virtual ~physSTEP_CMD();

    // The live body with its kit body present; null otherwise.
    physBODY* GetBody() const;
    // One substep of length dt.
    virtual void Execute(float dt) = 0;

    // Into the coming step while physics objects may be touched directly,
    // else into the step after the next pending pass (the next frame's).
    // Main thread; without a physics system deleted unexecuted.
    static void SubmitStep(physSTEP_CMD* op);

private:
    dsWEAK_REF<physBODY> m_body;
};
