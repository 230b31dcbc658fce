#include "engine/phys/phys_op_registry.h"

#include <utility>

#include "engine/os/os_thread.h"
#include "engine/phys/phys_cmd_ragdoll.h"

namespace {

// Deletes every live operation of the list and empties it.
template <class OP>
void DeleteListed(std::vector<dsWEAK_REF<OP>>& list)
{
    for (dsWEAK_REF<OP>& ref : list) {
        OP* op = ref.Get();
        ref.Set(nullptr);
        delete op;
    }
    list.clear();
}

// A step operation into `live` when the main thread submits it directly,
// else into `pending` under the lock.
template <class OP>
void QueueStepOp(OP* op, bool direct, std::vector<dsWEAK_REF<OP>>& live, std::vector<dsWEAK_REF<OP>>& pending,
                 std::mutex& lock)
{
    if (!op)
        return;
    if (direct && osGetThreadIndex() == 0) {
        live.emplace_back(op);
        return;
    }
    std::lock_guard<std::mutex> hold(lock);
    pending.emplace_back(op);
}

// Executes every live step operation of the list with the substep length;
// by index: an operation may submit another into the coming step.
template <class OP>
void ExecuteStepOps(std::vector<dsWEAK_REF<OP>>& list, float length)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (OP* op = list[i].Get())
            op->Execute(length);
}

// Appends the live operations of `taken` to `live`, in order.
template <class OP>
void AppendLive(std::vector<dsWEAK_REF<OP>>& taken, std::vector<dsWEAK_REF<OP>>& live)
{
    for (dsWEAK_REF<OP>& ref : taken)
        if (ref.Get())
            live.push_back(std::move(ref));
}

// The count of `live`, or of `pending` (under the lock).
template <class OP>
int32_t CountStepOps(const std::vector<dsWEAK_REF<OP>>& live, const std::vector<dsWEAK_REF<OP>>& pending,
                     bool inPending, std::mutex& lock)
{
    if (!inPending)
        return int32_t(live.size());
    std::lock_guard<std::mutex> hold(lock);
    return int32_t(pending.size());
}

}   // namespace

physOP_REGISTRY::physOP_REGISTRY() = default;

physOP_REGISTRY::~physOP_REGISTRY() { ClearAll(); }

void physOP_REGISTRY::DeleteAll(LIST& list)
{
    list.TakeEach([](physCMD* op) { delete op; });
}

void physOP_REGISTRY::Submit(physCMD* op, bool direct)
{
    if (!op)
        return;
    const int index = osGetThreadIndex();
    if (direct && index == 0) {
        op->Run();
        delete op;
        return;
    }
    Queue(index, op);
}

void physOP_REGISTRY::QueueForThread(physCMD* op)
{
    if (op)
        Queue(osGetThreadIndex(), op);
}

void physOP_REGISTRY::Queue(int index, physCMD* op)
{
    THREAD_QUEUE& queue = m_threads[unsigned(index) < unsigned(THREAD_QUEUES) ? index : THREAD_QUEUES];
    osSPIN_HOLD hold(queue.lock);
    queue.ops.Append(op);
}

bool physOP_REGISTRY::QueueOrdered(physCMD* op, int32_t k)
{
    if (!op || k < 0 || k > START_LIST)
        return false;
    (k == START_LIST ? m_start : m_stages[k]).Append(op);
    return true;
}

void physOP_REGISTRY::QueueStart(physCMD* op)
{
    if (op)
        m_start.Append(op);
}

void physOP_REGISTRY::QueueFinal(physCMD* op)
{
    if (op)
        m_final[0].Append(op);
}

int32_t physOP_REGISTRY::Count(int32_t k) const
{
    if (k < 0 || k >= STAGES)
        return 0;
    return m_stages[k].Count();
}

bool physOP_REGISTRY::CallAt(int32_t k, int32_t i, intptr_t value) const
{
    if (k < 0 || k >= STAGES)
        return false;
    const physCMD* op = m_stages[k].Get(i);
    return op && op->Matches(value);
}

void physOP_REGISTRY::RemoveAt(int32_t i) { delete m_stages[0].Take(i); }

void physOP_REGISTRY::RemoveWhere(intptr_t value)
{
    // The rest, empty entries included, keep their order.
    LIST& list = m_stages[0];
    LIST kept;
    for (int32_t i = 0; i < list.Count(); ++i) {
        physCMD* op = list.Take(i);
        if (op && op->Matches(value))
            delete op;
        else
            kept.Append(op);
    }
    list.Swap(kept);
}

void physOP_REGISTRY::ApplyAll(LIST& list)
{
    // An operation may append to the list it is applied from; one whose
    // target is gone goes unapplied.
    list.TakeEach([](physCMD* op) {
        op->Run();
        delete op;
    });
}

void physOP_REGISTRY::Dispatch(physCMD* op)
{
    // A target that is gone, or a kind the registry does not know: the
    // operation goes unapplied (Run applies nothing).
    if (op->GetTargetKind() == physCMD_BODY && op->WantsClamp())
        if (physCMD_TARGET* target = op->GetTarget()) {
            dsWEAK_REF<physCMD_TARGET> body(target);
            bool listed = false;
            for (const dsWEAK_REF<physCMD_TARGET>& known : m_clampSet)
                listed = listed || known == body;
            if (!listed)
                m_clampSet.push_back(std::move(body));
        }
    op->Run();
    delete op;
}

void physOP_REGISTRY::PostStepPass()
{
    m_flags |= physOPS_POST_STEP;
    for (LIST& stage : m_stages)
        ApplyAll(stage);
    for (THREAD_QUEUE& queue : m_threads) {
        // The pass's own list: what an operation does to the queue
        // meanwhile (ClearAll) leaves it alone.
        LIST taken;
        taken.Swap(queue.spare);
        {
            osSPIN_HOLD hold(queue.lock);
            taken.Swap(queue.ops);
        }
        // Job threads wrote these operations: TakeEach fetches ahead.
        taken.TakeEach([this](physCMD* op) { Dispatch(op); });
        queue.spare.Swap(taken);
    }
    for (dsWEAK_REF<physCMD_TARGET>& body : m_clampSet)
        if (physCMD_TARGET* target = body.Get())
            target->ClampVelocities();
    m_clampSet.clear();
    m_flags = uint8_t(m_flags & ~physOPS_POST_STEP);
}

void physOP_REGISTRY::StartPass()
{
    m_flags |= physOPS_START;
    ApplyAll(m_start);
    m_flags = uint8_t(m_flags & ~physOPS_START);
}

void physOP_REGISTRY::FinalPass()
{
    m_flags |= physOPS_FINAL;
    for (LIST& list : m_final)
        ApplyAll(list);
    m_flags = uint8_t(m_flags & ~physOPS_FINAL);
}

void physOP_REGISTRY::QueueStep(physSTEP_CMD* op, bool direct)
{
    QueueStepOp(op, direct, m_steps, m_pendingSteps, m_pendingStepsLock);
}

void physOP_REGISTRY::SubstepPass(float length)
{
    m_flags |= physOPS_SUBSTEP;
    ExecuteStepOps(m_steps, length);
    ExecuteStepOps(m_ragdollSteps, length);
    m_flags = uint8_t(m_flags & ~physOPS_SUBSTEP);
}

void physOP_REGISTRY::EndOfStepPass()
{
    DeleteListed(m_steps);
    DeleteListed(m_ragdollSteps);
}

void physOP_REGISTRY::PromoteSteps()
{
    STEP_LIST taken;
    std::vector<dsWEAK_REF<physRAGDOLL_STEP_CMD>> takenRagdoll;
    {
        std::lock_guard<std::mutex> hold(m_pendingStepsLock);
        taken.swap(m_pendingSteps);
        takenRagdoll.swap(m_pendingRagdollSteps);
    }
    AppendLive(taken, m_steps);
    AppendLive(takenRagdoll, m_ragdollSteps);
}

void physOP_REGISTRY::QueueRagdollStep(physRAGDOLL_STEP_CMD* op, bool direct)
{
    QueueStepOp(op, direct, m_ragdollSteps, m_pendingRagdollSteps, m_pendingStepsLock);
}

int32_t physOP_REGISTRY::CountRagdollSteps(bool pending) const
{
    return CountStepOps(m_ragdollSteps, m_pendingRagdollSteps, pending, m_pendingStepsLock);
}

int32_t physOP_REGISTRY::CountSteps(bool pending) const
{
    return CountStepOps(m_steps, m_pendingSteps, pending, m_pendingStepsLock);
}

void physOP_REGISTRY::ClearAll()
{
    for (LIST& stage : m_stages)
        DeleteAll(stage);
    for (THREAD_QUEUE& queue : m_threads) {
        LIST taken;
        {
            osSPIN_HOLD hold(queue.lock);
            taken.Swap(queue.ops);
        }
        DeleteAll(taken);
    }
    for (LIST& list : m_final)
        DeleteAll(list);
    DeleteAll(m_start);
    m_clampSet.clear();
    DeleteListed(m_steps);
    DeleteListed(m_ragdollSteps);
    STEP_LIST pending;
    std::vector<dsWEAK_REF<physRAGDOLL_STEP_CMD>> pendingRagdoll;
    {
        std::lock_guard<std::mutex> hold(m_pendingStepsLock);
        pending.swap(m_pendingSteps);
        pendingRagdoll.swap(m_pendingRagdollSteps);
    }
    DeleteListed(pending);
    DeleteListed(pendingRagdoll);
}
