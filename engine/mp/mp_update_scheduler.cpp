/*
 * Decides which update objects send to a client and in what order, in three steps that share one
 * list and one queue. Collecting walks the object ring and stores pairs of object and owner;
 * building turns the list into keyed entries for one client; SendNext takes entries from the
 * front, sorting further when the cursor reaches unsorted ones. Building reads whatever was
 * collected last, so collection has to come first. Objects may die during any callback made while
 * building or sending, so Forget nulls their entries in place and the loops test for null.
 */
#include "engine/mp/mp_update_scheduler.h"

#include <algorithm>

#include "engine/appstate/gs_frame_state.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_machine.h"
#include "engine/mp/mp_sync_state.h"
#include "engine/mp/mp_update_object.h"
#include "engine/os/ds_stopwatch.h"

namespace {

mpUPDATE_SCHEDULER* gUpdateScheduler = nullptr;
// Stays true once the scheduler is destroyed, so that Instance does not publish the pointer again
// and Find keeps answering null to update objects destroyed later during exit.
bool gUpdateSchedulerGone = false;

bool UpdateSchedulerWorldRunning(const mpENTITY_MAP& world)
{
    return (world.GetSyncFlags() & mpENTITY_MAP::kSyncJoined) != 0;
}

}   // namespace

namespace {

// Highest key first; distinct list positions make the order total, so any
// sort gives the one order a stable descending sort gives.
bool UpdateQueueBefore(const mpUPDATE_QUEUE_ENTRY& a, const mpUPDATE_QUEUE_ENTRY& b)
{
    if (a.key != b.key)
        return a.key > b.key;
    return a.order < b.order;
}

constexpr uint32_t kUpdateQueueFirstBlock = 64;

}   // namespace

// With 1000 entries, reading them one by one extends the sorted prefix to 64, 128, 256, 512 and
// then 1000. Each round selects the best of the unsorted rest, so the prefix already sorted never
// has to change. The selection is skipped when the block reaches the end, as the sort then covers
// the whole rest.
void mpUPDATE_QUEUE::SortUpTo(uint32_t count) const
{
    const uint32_t total = uint32_t(m_entries.size());
    if (count <= m_sorted || m_sorted >= total)
        return;
    const uint32_t block = std::max(kUpdateQueueFirstBlock, m_sorted);
    const uint32_t end = std::min(total, std::max(count, m_sorted + block));
    const auto first = m_entries.begin() + m_sorted;
    const auto last = m_entries.begin() + end;
    // The next block's entries to the front of the rest, then in order.
    if (end < total)
        std::nth_element(first, last, m_entries.end(), &UpdateQueueBefore);
    std::sort(first, last, &UpdateQueueBefore);
    m_sorted = end;
}

mpUPDATE_SCHEDULER::mpUPDATE_SCHEDULER() { m_list.reserve(mpUPDATE_LIST_RESERVE); }

mpUPDATE_SCHEDULER::~mpUPDATE_SCHEDULER()
{
    if (gUpdateScheduler == this) {
        gUpdateScheduler = nullptr;
        gUpdateSchedulerGone = true;
    }
}

mpUPDATE_SCHEDULER& mpUPDATE_SCHEDULER::Instance()
{
    static mpUPDATE_SCHEDULER scheduler;
    if (!gUpdateScheduler && !gUpdateSchedulerGone)
        gUpdateScheduler = &scheduler;
    return scheduler;
}

mpUPDATE_SCHEDULER* mpUPDATE_SCHEDULER::Find() { return gUpdateScheduler; }

uint32_t mpUPDATE_SCHEDULER::ReadClock() const
{
    if (m_clockFixed)
        return m_fixedNow;
    return m_clock ? m_clock() : dsGetTimeMs();
}

// Entries are nulled, not erased, because Build may be iterating the list and SendNext holds an
// index into the queue; positions must stay as they are.
void mpUPDATE_SCHEDULER::Forget(const mpUPDATE_OBJECT* object)
{
    for (mpUPDATE_PAIR& pair : m_list)
        if (pair.object == object)
            pair.object = nullptr;
    for (mpUPDATE_QUEUE_ENTRY& entry : m_queue.m_entries)
        if (entry.object == object)
            entry.object = nullptr;
    if (m_queue.m_lastObject == object)
        m_queue.m_lastObject = nullptr;
}

bool mpUPDATE_SCHEDULER::CollectObjects()
{
    const int32_t frame = gsFRAME_STATE::GetFrameCounter();
    // Read before collecting: if an object joins or leaves during the walk, the stored serial is
    // already behind and the next call collects again.
    const uint32_t ring = mpUPDATE_OBJECT::GetRingSerial();
    const void* machine = &mpMACHINE::GetCurrent();
    if (m_collected && frame == m_collectFrame && ring == m_collectRing && machine == m_collectMachine)
        return false;
    CollectNow(true);
    // Set after CollectNow, which clears the flag. An empty list counts as collected too.
    m_collected = true;
    m_collectFrame = frame;
    m_collectRing = ring;
    m_collectMachine = machine;
    return true;
}

void mpUPDATE_SCHEDULER::CollectNow(bool needWorld)
{
    m_list.clear();
    m_collected = false;
    ++m_collects;
    // 0 stands for never listed.
    if (++m_listSerial == 0)
        m_listSerial = 1;
    if (needWorld && !UpdateSchedulerWorldRunning(mpENTITY_MAP::Get()))
        return;
    mpUPDATE_OBJECT* head = mpUPDATE_OBJECT::GetHead();
    if (!head)
        return;
    // Going backwards, a ring built as A, B, C with A as head is listed as A, C, B.
    mpUPDATE_OBJECT* object = head;
    do {
        // Read the link first: nothing below may unlink, but a registrant
        // that misbehaves costs at most this walk's order.
        mpUPDATE_OBJECT* const next = object->GetPrev();
        if (object->GetInterface() && object->IsActive()) {
            mpSYNC_RECORD* owner = object->GetSyncRecord();
            if (owner && mpIsOwnerScheduled(*owner)) {
                // This mark lets the object's destructor tell, through MayHold, whether a search
                // of the list and queue is needed.
                object->m_listedIn = m_listSerial;
                m_list.push_back({object, owner});
            }
        }
        object = next;
    } while (object != head);
}

void mpUPDATE_SCHEDULER::Build(int32_t client, bool needWorld)
{
    // The queue remembers which collection it came from, so its objects are still recognised by
    // MayHold after the list has been collected anew.
    m_queueSerial = m_listSerial;
    m_queue.m_client = client;
    m_queue.m_entries.clear();
    m_queue.m_sorted = 0;
    m_queue.m_cursor = 0;
    if (needWorld) {
        const mpENTITY_MAP& world = mpENTITY_MAP::Get();
        if (!UpdateSchedulerWorldRunning(world) || !(world.GetJoinedClientMask() & mpClientBit(client)))
            return;
    }
    uint32_t order = 0;
    for (const mpUPDATE_PAIR& pair : m_list) {
        // Counted for skipped pairs too, so the number is the pair's place in the list, starting
        // at 1.
        ++order;
        if (!pair.object)
            continue;
        const float priority = pair.object->GetPriority(client);
        if (priority < 0.0f)
            continue;
        // GetPriority may have destroyed objects of the list.
        if (!pair.object || !pair.owner || pair.owner->netId == mpENTITY_ID_NONE)
            continue;
        // The unsigned difference: a stamp from before the clock wrapped is
        // old, not in the future.
        const uint32_t age = ReadClock() - pair.object->GetLastSendTime();
        // Priority 2 at an age of 1500 ms gives 3.0. Across a clock wrap, a stamp of 4294966796
        // read at 500 gives an age of 1000 ms.
        const float key = float(age) * 0.001f * priority;
        m_queue.m_entries.push_back({pair.object, key, order});
    }
}

const mpUPDATE_QUEUE& mpUPDATE_SCHEDULER::BuildQueue(int32_t client)
{
    Build(client, true);
    return m_queue;
}

const mpUPDATE_QUEUE& mpUPDATE_SCHEDULER::BuildQueueAnyWorld(int32_t client)
{
    Build(client, false);
    return m_queue;
}

bool mpUPDATE_SCHEDULER::SendNext()
{
    while (m_queue.m_cursor < m_queue.m_entries.size()) {
        // The cursor moves on before the send, so an entry is taken at most once per build,
        // whether it is sent or passed over.
        const uint32_t index = m_queue.m_cursor++;
        if (index >= m_queue.m_sorted)
            m_queue.SortUpTo(index + 1);
        mpUPDATE_OBJECT* object = m_queue.m_entries[index].object;
        if (!object)
            continue;
        const float key = m_queue.m_entries[index].key;
        object->SendUpdate(m_queue.m_client);
        // The object may have gone with its own send.
        object = m_queue.m_entries[index].object;
        if (object)
            object->SetLastSendTime(ReadClock());
        // Null when the object died in its own send; the key beside it is still the one it was
        // sent with.
        m_queue.m_lastObject = object;
        m_queue.m_lastKey = key;
        return true;
    }
    return false;
}

mpUPDATE_PASS_RESULT mpUpdateClientPass(int32_t client, uint32_t allowance)
{
    mpUPDATE_PASS_RESULT result;
    result.bytesLeft = allowance;
    const mpENTITY_MAP& world = mpENTITY_MAP::Get();
    // Tested before collecting, so a client outside the mask causes no ring walk; the result then
    // reports the full allowance as left.
    if (!UpdateSchedulerWorldRunning(world) || !(world.GetJoinedClientMask() & mpClientBit(client)))
        return result;
    mpUPDATE_SCHEDULER& scheduler = mpUPDATE_SCHEDULER::Instance();
    scheduler.CollectObjects();
    // Counts the entries at build time; sent can end up lower when the allowance runs out or
    // queued objects are destroyed.
    result.queued = scheduler.BuildQueue(client).GetCount();
    const mpDISPATCHER& dispatcher = mpDISPATCHER::Instance();
    const uint64_t start = dispatcher.GetSentBytes();
    for (;;) {
        const uint64_t spent = dispatcher.GetSentBytes() - start;
        // The comparison comes first so that the subtraction cannot go below zero, and the cast
        // loses nothing because spent is then smaller than the 32-bit allowance. One send may
        // overshoot the allowance, which reads as 0 left.
        result.bytesLeft = spent >= allowance ? 0 : allowance - uint32_t(spent);
        if (result.bytesLeft <= mpUPDATE_MIN_BUDGET || !scheduler.SendNext())
            break;
        ++result.sent;
    }
    const uint64_t spent = dispatcher.GetSentBytes() - start;
    result.bytesLeft = spent >= allowance ? 0 : allowance - uint32_t(spent);
    return result;
}
