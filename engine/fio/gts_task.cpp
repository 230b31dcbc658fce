/*
 * Runs the engine's tasks from a linked list that holds a reference to each. Add links a task,
 * marks it pending and may start it at once; every UpdateAt then starts pending tasks, advances
 * running ones, fires their ready event on completion and finally unlinks the finished. A sorted
 * table of factories lets AddByKey create a task from a key. Separately, two time stamps drive the
 * "SavingUserData" event variable: noting a save turns it on, and a later update turns it off.
 */
#include "engine/fio/gts_task.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_event.h"
#include "engine/os/os_clock.h"

namespace {

// Numbers tasks from 0 in order of construction. Relaxed order is enough because no other data is
// published through it.
std::atomic<int32_t> g_taskCounter{0};

// The saving indicator's two stamps: both set at each save, both cleared
// once a second has passed.
uint64_t g_saveStamps[2] = {0, 0};

int32_t SavingVar() { return dsEVENT_MGR::RegisterVarByText("SavingUserData", true); }

void SetSavingVar(bool on)
{
    // Without an event manager the variable is skipped, but the callers still change the stamps.
    if (!dsEVENT_MGR::IsCreated())
        return;
    const int32_t var = SavingVar();
    if (var >= 0)
        dsEVENT_MGR::SetVar(var, dsDATA::FromBool(on));
}

}   // namespace

namespace gts {

TASK::TASK() : m_number(g_taskCounter.fetch_add(1, std::memory_order_relaxed)) {}

int32_t TASK::GetReadyEvent()
{
    // Registered on first use; the manager answers the same index for the
    // text while it lives, so nothing is cached here that could outlive it.
    return dsEVENT_MGR::RegisterEventByText("OnTaskReady_Unnamed");
}

dsSTRING TASK::GetName() { return dsSTRING(); }

// An override can hold a task back: it stays pending and UpdateAt asks again each time.
bool TASK::CanStart() { return true; }

void TASK::MarkPending()
{
    // The exchange succeeds from the created state alone, so adding a running or finished task
    // does not reset it.
    int32_t expected = STATE_CREATED;
    m_state.compare_exchange_strong(expected, STATE_PENDING, std::memory_order_acq_rel);
}

void TASK::CancelOrFinish()
{
    const int32_t state = GetState();
    // A task that has not started is finished without a call to Cancel. The next update removes it
    // and fires no ready event, as that happens on the way out of the running state.
    if (state == STATE_CREATED || state == STATE_PENDING)
        SetState(STATE_FINISHED);
    else
        Cancel();
}

}   // namespace gts

gtsTASK_REF gtsTASK_LIST::Add(gts::TASK* task, bool startNow)
{
    if (!task)
        return gtsTASK_REF();
    NODE* node = new NODE;
    node->task = task;
    node->previous = m_last;
    if (m_last)
        m_last->next = node;
    else
        m_first = node;
    m_last = node;
    ++m_count;
    // The node is linked before Start runs, so Contains already finds the task from inside it.
    task->MarkPending();
    if (startNow && task->GetState() == gts::TASK::STATE_PENDING && task->CanStart()) {
        task->SetState(gts::TASK::STATE_RUNNING);
        task->Start();
    }
    return gtsTASK_REF(task);
}

gtsTASK_REF gtsTASK_LIST::AddByKey(const void* key, void* argument, bool startNow)
{
    int low = 0;
    int high = m_factoryCount;
    // Finds the first key not less than the wanted one. For the third of four keys, low and high
    // go 0..4, 0..2, 2..2. std::less is used because plain < on unrelated pointers has no
    // guaranteed order.
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (std::less<const void*>()(m_factories[mid].key, key))
            low = mid + 1;
        else
            high = mid;
    }
    // low equals the count when every key is smaller, so the bound is tested before the element.
    if (low >= m_factoryCount || m_factories[low].key != key)
        return gtsTASK_REF();
    gts::TASK* task = m_factories[low].factory(argument);
    return task ? Add(task, startNow) : gtsTASK_REF();
}

void gtsTASK_LIST::RegisterFactory(const void* key, gtsTASK_FACTORY factory)
{
    int at = 0;
    // Finds the insertion point that keeps the table sorted, which the search in AddByKey depends
    // on.
    while (at < m_factoryCount && std::less<const void*>()(m_factories[at].key, key))
        ++at;
    if (at < m_factoryCount && m_factories[at].key == key)
        return;   // the first registration keeps the key
    FACTORY* grown =
        static_cast<FACTORY*>(std::realloc(m_factories, sizeof(FACTORY) * static_cast<size_t>(m_factoryCount + 1)));
    // The old table is still valid and in place when realloc fails; the new factory is then
    // dropped.
    if (!grown)
        return;
    m_factories = grown;
    // Entries are moved as raw bytes, so FACTORY must stay trivially copyable. Inserting at 1
    // among 3 entries shifts 2 of them up.
    std::memmove(m_factories + at + 1, m_factories + at, sizeof(FACTORY) * static_cast<size_t>(m_factoryCount - at));
    m_factories[at] = FACTORY{key, factory};
    ++m_factoryCount;
}

void gtsTASK_LIST::Update() { UpdateAt(osGetTicks(), osGetTickFrequency()); }

void gtsTASK_LIST::UpdateAt(uint64_t now, int64_t frequency)
{
    // Testing now against the stamp first keeps the unsigned difference from wrapping. At
    // frequency 1000 and stamp 5000, time 6000 changes nothing and 6001 clears.
    if (g_saveStamps[0] != 0 && g_saveStamps[1] != 0 && frequency > 0 && now > g_saveStamps[0] &&
        static_cast<double>(now - g_saveStamps[0]) / static_cast<double>(frequency) > 1.0) {
        g_saveStamps[0] = 0;
        g_saveStamps[1] = 0;
        SetSavingVar(false);
    }

    // The tasks of this update, each held while it is handled: a completion
    // handler may add, remove or clear tasks without pulling a node away
    // from under the walk. Tasks it adds are handled from the next update.
    std::vector<gtsTASK_REF> tasks;
    tasks.reserve(static_cast<size_t>(m_count));
    for (NODE* node = m_first; node; node = node->next)
        tasks.push_back(node->task);
    for (const gtsTASK_REF& task : tasks) {
        switch (task->GetState()) {
        case gts::TASK::STATE_PENDING:
            if (task->CanStart()) {
                task->SetState(gts::TASK::STATE_RUNNING);
                task->Start();
            }
            break;
        case gts::TASK::STATE_RUNNING:
            if (!task->IsDone())
                task->Process();
            // Asked again after Process, so a task that completes there is finished in the same
            // update. The state changes before the event fires, and handlers see it finished.
            if (task->IsDone()) {
                task->SetState(gts::TASK::STATE_FINISHED);
                if (dsEVENT_MGR::IsCreated()) {
                    const int32_t event = task->GetReadyEvent();
                    if (event >= 0)
                        dsEVENT_MGR::FireEvent(event);
                }
            }
            break;
        default: break;
        }
    }

    // Walks the live list, not the copy, so changes made by handlers are respected.
    for (NODE* node = m_first; node;) {
        if (node->task->GetState() == gts::TASK::STATE_FINISHED)
            node = Remove(node);
        else
            node = node->next;
    }
}

gtsTASK_LIST::NODE* gtsTASK_LIST::Remove(NODE* node)
{
    if (!node)
        return nullptr;
    NODE* next = node->next;
    if (node->previous)
        node->previous->next = next;
    else
        m_first = next;
    if (next)
        next->previous = node->previous;
    else
        m_last = node->previous;
    --m_count;
    // Comes last because it may destroy the task; the list is already consistent by then. The
    // saved next lets a caller continue its walk.
    delete node;   // releases its reference
    return next;
}

void gtsTASK_LIST::Clear()
{
    // Releases the references without cancelling the tasks.
    while (m_first)
        Remove(m_first);
}

void gtsTASK_LIST::Shutdown()
{
    Clear();
    std::free(m_factories);
    // Reset so that the list can be used again: realloc on null allocates a new table.
    m_factories = nullptr;
    m_factoryCount = 0;
}

bool gtsTASK_LIST::Contains(const gts::TASK* task) const
{
    for (NODE* node = m_first; node; node = node->next)
        if (node->task.Get() == task)
            return true;
    return false;
}

gtsTASK_LIST& gtsGetTaskList()
{
    static gtsTASK_LIST list;
    return list;
}

void gtsNoteUserDataSaved() { gtsNoteUserDataSavedAt(osGetTicks()); }

void gtsNoteUserDataSavedAt(uint64_t now)
{
    // Zero means no save is noted, so a clock value of 0 is stored as 1. A further save within the
    // second restarts the wait.
    g_saveStamps[0] = now ? now : 1;
    g_saveStamps[1] = g_saveStamps[0];
    SetSavingVar(true);
}

// Stays true until an update clears the stamps, however much time has passed.
bool gtsIsSavingStamped() { return g_saveStamps[0] != 0; }
