#include "engine/actor/ia_manager.h"

#include <climits>
#include <utility>

#include "engine/actor/ia_manager_internal.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/appstate/gs_frame_state.h"

namespace {

constexpr int32_t kNewKey = INT32_MAX;

// The objects are separate allocations scattered over the heap, the update
// order is one array: the update pass asks for the memory of the object
// this many places ahead while it updates the current one, at most
// kPrefetchLines cache lines of it.
constexpr int32_t kPrefetchAhead = 8;
constexpr int32_t kPrefetchLines = 6;
constexpr uintptr_t kCacheLine = 64;

void PrefetchUpdate(const iaUPDATE_ENTRY& entry)
{
    // Every line the footprint overlaps: allocations are not line-aligned.
    const uintptr_t start = reinterpret_cast<uintptr_t>(entry.object);
    const uintptr_t end = start + static_cast<uintptr_t>(entry.footprint > 0 ? entry.footprint : 1);
    uintptr_t line = start & ~(kCacheLine - 1);
    for (int32_t n = 0; n < kPrefetchLines && line < end; ++n, line += kCacheLine)
        __builtin_prefetch(reinterpret_cast<const void*>(line));
}

int32_t FindInOrder(const dsVECTOR<iaUPDATE_ENTRY>& order, const iaOBJECT* object)
{
    for (int32_t i = 0; i < order.Count(); ++i)
        if (order[i].object == object)
            return i;
    return -1;
}

// Pre-, default and post-handler without the refusal rules of
// iaSendMessage: for the termination message of a removal.
void Dispatch(iaOBJECT* object, int32_t id, intptr_t data, iaOBJECT* sender)
{
    if (object->PreMessage(id, data, sender))
        return;
    if (object->DefaultMessage(id, data, sender) == iaREPLY_CONTINUE)
        object->PostMessage(id, data, sender);
}

}   // namespace

iaMANAGER& iaMANAGER::Get()
{
    static iaMANAGER manager;
    return manager;
}

iaMANAGER::iaMANAGER() : m_impl(new IMPL) {}

iaMANAGER::~iaMANAGER()
{
    // Objects still bucketed belong to whoever failed to call RemoveAll; at
    // exit they are left alone rather than destroyed in an unknown order.
    m_impl->FreeQueues();
    delete m_impl;
}

bool iaMANAGER::Init()
{
    m_impl->current.Reserve(IMPL::QUEUE_RESERVE);
    m_impl->incoming.Reserve(IMPL::QUEUE_RESERVE);
    m_impl->handles.SetBucketCount(IMPL::HANDLE_BUCKETS);
    return true;
}

// --- buckets -----------------------------------------------------------------

namespace {

// The index of the bucket with the key, or of the place it would take.
int32_t LowerBound(const dsVECTOR<iaBUCKET>& buckets, int32_t key)
{
    int32_t low = 0;
    int32_t high = buckets.Count();
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        if (buckets[middle].key < key)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

}   // namespace

void iaMANAGER::Unlink(int32_t b, iaOBJECT* object)
{
    m_impl->orderValid = false;
    iaBUCKET& bucket = m_impl->buckets[b];
    if (object->m_prev)
        object->m_prev->m_next = object->m_next;
    else
        bucket.first = object->m_next;
    if (object->m_next)
        object->m_next->m_prev = object->m_prev;
    else
        bucket.last = object->m_prev;
    object->m_prev = object->m_next = nullptr;
    --bucket.count;
}

void iaMANAGER::LinkAtHead(iaOBJECT* object, int32_t newKey)
{
    m_impl->orderValid = false;
    dsVECTOR<iaBUCKET>& buckets = m_impl->buckets;
    int32_t at = LowerBound(buckets, newKey);
    if (at == buckets.Count() || buckets[at].key != newKey)
        buckets.Insert(at, iaBUCKET{newKey, 0, nullptr, nullptr});
    iaBUCKET& bucket = buckets[at];
    object->m_sortKey = newKey;
    object->m_prev = nullptr;
    object->m_next = bucket.first;
    if (bucket.first)
        bucket.first->m_prev = object;
    else
        bucket.last = object;
    bucket.first = object;
    ++bucket.count;
}

void iaMANAGER::Rebucket(iaOBJECT* object, int32_t newKey)
{
    dsVECTOR<iaBUCKET>& buckets = m_impl->buckets;
    const int32_t at = LowerBound(buckets, object->m_sortKey);
    if (at < buckets.Count() && buckets[at].key == object->m_sortKey) {
        Unlink(at, object);
        if (!buckets[at].first)
            buckets.Erase(at);
    }
    LinkAtHead(object, newKey);
}

void iaMANAGER::Reprioritise(iaOBJECT* object)
{
    if (!object || !(object->m_flags & iaFLAG_BUCKETED) || (object->m_flags & iaFLAG_REPRIORITISE))
        return;
    object->m_flags |= iaFLAG_REPRIORITISE;
    m_impl->reprioritiseOrder.Push(object);
}

void iaMANAGER::Flush()
{
    dsVECTOR<iaBUCKET>& buckets = m_impl->buckets;
    // Index loop in call order: a sub-priority handler may add to the list.
    dsVECTOR<iaOBJECT*>& changed = m_impl->reprioritiseOrder;
    for (int32_t i = 0; i < changed.Count(); ++i) {
        iaOBJECT* object = changed[i];
        if (object && (object->m_flags & iaFLAG_BUCKETED))
            Rebucket(object, iaSortKey(object->m_priority, object->GetSubPriority()));
    }
    // Listed until the whole list is done: one rebucketed already is not
    // listed again by a later handler.
    for (iaOBJECT* object : changed)
        if (object)
            object->m_flags &= ~iaFLAG_REPRIORITISE;
    changed.Clear();

    // The newly started, first to last: detach the whole bucket, then place
    // each object at the head of its key's bucket.
    if (buckets.IsEmpty() || buckets.Last().key != kNewKey)
        return;
    iaOBJECT* object = buckets.Last().first;
    buckets.Pop();
    m_impl->orderValid = false;
    while (object) {
        iaOBJECT* next = object->m_next;
        LinkAtHead(object, iaSortKey(object->m_priority, object->GetSubPriority()));
        object = next;
    }
}

void iaMANAGER::First(iaPOSITION& position) const
{
    const dsVECTOR<iaBUCKET>& buckets = m_impl->buckets;
    for (int32_t b = 0; b < buckets.Count(); ++b) {
        if (buckets[b].first) {
            position = iaPOSITION{b, buckets[b].first};
            return;
        }
    }
    position = iaPOSITION{};
}

void iaMANAGER::Next(iaPOSITION& position) const
{
    const dsVECTOR<iaBUCKET>& buckets = m_impl->buckets;
    if (position.object && position.object->m_next) {
        position.object = position.object->m_next;
        return;
    }
    // Empty buckets exist only inside Purge and Flush; skip them anyway.
    for (int32_t b = position.bucket + 1; b > 0 && b < buckets.Count(); ++b) {
        if (buckets[b].first) {
            position = iaPOSITION{b, buckets[b].first};
            return;
        }
    }
    position = iaPOSITION{};
}

int32_t iaMANAGER::GetBucketCount() const { return m_impl->buckets.Count(); }

int32_t iaMANAGER::GetObjectCount() const
{
    int32_t total = 0;
    for (const iaBUCKET& bucket : m_impl->buckets)
        total += bucket.count;
    return total;
}

// --- start and removal -------------------------------------------------------

bool iaMANAGER::StartObject(iaOBJECT* object, intptr_t data)
{
    if (!object)
        return false;
    // Every caller starts an object once; a second start leaves it as it is.
    if (object->m_flags & iaFLAG_BUCKETED)
        return true;
    if (!(object->m_flags & (iaFLAG_STARTED | iaFLAG_TERMINATING | iaFLAG_TERM_QUEUED | iaFLAG_DEAD))) {
        if (iaSendMessage(object, iaMSG_INIT, data, nullptr) == iaSEND_REFUSED_BY_HANDLER) {
            Unqueue(object);
            return false;
        }
    }

    // The play and level messages a late start missed.
    const int32_t late[] = {iaMSG_PLAY_STARTED, iaMSG_LEVEL_STARTED, iaMSG_PLAY_ACTIVE};
    const uint32_t lateState[] = {APP_PLAY_ACTIVE, APP_LEVEL_RUNNING, APP_PLAY_ACTIVE};
    for (int i = 0; i < 3; ++i) {
        if (apTestState(lateState[i]) && !(object->m_flags & (iaFLAG_TERMINATING | iaFLAG_TERM_QUEUED | iaFLAG_DEAD)))
            Dispatch(object, late[i], 0, nullptr);
    }

    // At the tail of the newly-started bucket, always the last one.
    dsVECTOR<iaBUCKET>& buckets = m_impl->buckets;
    if (buckets.IsEmpty() || buckets.Last().key != kNewKey)
        buckets.Push(iaBUCKET{kNewKey, 0, nullptr, nullptr});
    iaBUCKET& bucket = buckets.Last();
    object->m_sortKey = kNewKey;
    object->m_prev = bucket.last;
    object->m_next = nullptr;
    if (bucket.last)
        bucket.last->m_next = object;
    else
        bucket.first = object;
    bucket.last = object;
    ++bucket.count;
    object->m_flags |= iaFLAG_BUCKETED;
    if (m_impl->orderValid) {
        object->m_orderSlot = m_impl->order.Count();
        m_impl->order.Push(iaUPDATE_ENTRY{object, object->m_updateFootprint, false});
    }
    RegisterHandle(object);

    m_listeners.Notify(iaMSG_STARTED, 0, object);

    const uint32_t mode = gsFRAME_STATE::GetMode();
    if (mode)
        object->ChangeSuspendMask(0, mode);
    return true;
}

void iaMANAGER::RemoveObject(iaOBJECT* object, iaOBJECT* remover)
{
    if (!object || (object->m_flags & iaFLAG_DEAD) || !(object->m_flags & iaFLAG_BUCKETED))
        return;
    // A handler of this removal (OnRemove, a listener of iaMSG_REMOVING, iaMSG_TERM)
    // may remove the object again: the pending-removal set marks a removal
    // under way so that it runs once.
    if (m_impl->pendingRemoval.Find(object) >= 0)
        return;
    m_impl->pendingRemoval.Insert(object, dsSORTED_KEEP);

    object->OnRemove(remover);
    m_listeners.Notify(iaMSG_REMOVING, reinterpret_cast<intptr_t>(object), remover, object);
    if (!(object->m_flags & (iaFLAG_TERMINATING | iaFLAG_DEAD))) {
        object->m_flags |= iaFLAG_TERMINATING;
        Dispatch(object, iaMSG_TERM, 0, nullptr);
    }
    if (object->m_flags & iaFLAG_LISTENER)
        m_listeners.RemoveFromAll(object);
    object->m_flags |= iaFLAG_DEAD | iaFLAG_TERM_QUEUED;
    m_impl->flags |= IMPL::PURGE_PENDING;
}

void iaMANAGER::Purge()
{
    dsVECTOR<iaBUCKET>& buckets = m_impl->buckets;
    // A destructor may remove further objects: they go in another round.
    while (m_impl->flags & IMPL::PURGE_PENDING) {
        m_impl->flags &= ~IMPL::PURGE_PENDING;
        if (m_impl->pendingRemoval.IsEmpty())
            break;
        int32_t destroyed = 0;
        for (int32_t b = 0; b < buckets.Count(); ++b) {
            iaOBJECT* object = buckets[b].first;
            while (object) {
                iaOBJECT* next = object->m_next;
                if (object->m_flags & iaFLAG_DEAD) {
                    Unqueue(object);
                    Unlink(b, object);
                    ReleaseHandle(object);
                    // A handler may have listed it again after its removal.
                    if (object->m_flags & iaFLAG_LISTENER)
                        m_listeners.RemoveFromAll(object);
                    object->m_flags &= ~iaFLAG_BUCKETED;
                    const int32_t at = m_impl->pendingRemoval.Find(object);
                    if (at >= 0)
                        m_impl->pendingRemoval.Erase(at);
                    delete object;
                    ++destroyed;
                }
                object = next;
            }
        }
        for (int32_t b = buckets.Count() - 1; b >= 0; --b)
            if (!buckets[b].first)
                buckets.Erase(b);
        // Dead objects are always bucketed; a set entry that no walk finds
        // would never go, so do not keep it.
        if (!destroyed)
            m_impl->pendingRemoval.Clear();
    }
}

void iaMANAGER::RemoveAll()
{
    iaPOSITION position;
    for (First(position); position.object; Next(position))
        RemoveObject(position.object, nullptr);
    Purge();
    m_impl->handles.Clear();
}

void iaMANAGER::Unqueue(iaOBJECT* object)
{
    if (!object)
        return;
    if (object->m_flags & iaFLAG_REPRIORITISE) {
        object->m_flags &= ~iaFLAG_REPRIORITISE;
        // Cleared in place: Flush may be walking the list.
        for (iaOBJECT*& listed : m_impl->reprioritiseOrder)
            if (listed == object)
                listed = nullptr;
    }
    m_impl->UnqueueMessages(object);
}

// --- walks -------------------------------------------------------------------

void iaMANAGER::Broadcast(int32_t id, intptr_t data)
{
    iaPOSITION position;
    for (First(position); position.object; Next(position)) {
        iaOBJECT* object = position.object;
        if (object->m_suspendMask && id != iaMSG_MODE_CHANGE)
            continue;
        if (object->m_flags & (iaFLAG_TERMINATING | iaFLAG_TERM_QUEUED | iaFLAG_DEAD))
            continue;
        iaSendMessage(object, id, data, nullptr);
    }
}

void iaMANAGER::RebuildOrder()
{
    // The old entries stay readable while the new order is made, so that
    // each object keeps the idle state its slot there holds.
    std::swap(m_impl->order, m_impl->previousOrder);
    const dsVECTOR<iaUPDATE_ENTRY>& previous = m_impl->previousOrder;
    dsVECTOR<iaUPDATE_ENTRY>& order = m_impl->order;
    order.Clear();
    for (const iaBUCKET& bucket : m_impl->buckets) {
        for (iaOBJECT* object = bucket.first; object; object = object->m_next) {
            const int32_t slot = object->m_orderSlot;
            const bool idle =
                slot >= 0 && slot < previous.Count() && previous[slot].object == object && previous[slot].idle;
            object->m_orderSlot = order.Count();
            order.Push(iaUPDATE_ENTRY{object, object->m_updateFootprint, idle});
        }
    }
    m_impl->previousOrder.Clear();
    m_impl->orderValid = true;
}

void iaMANAGER::Wake(iaOBJECT* object)
{
    // A stale order still holds the object at its slot; the rebuild
    // carries the cleared state over.
    dsVECTOR<iaUPDATE_ENTRY>& order = m_impl->order;
    const int32_t slot = object ? object->m_orderSlot : -1;
    if (slot >= 0 && slot < order.Count() && order[slot].object == object)
        order[slot].idle = false;
}

void iaMANAGER::WakeAll()
{
    for (iaUPDATE_ENTRY& entry : m_impl->order)
        entry.idle = false;
}

void iaMANAGER::UpdateAll(void (*onInstance)(iaOBJECT*))
{
    if (gsFRAME_STATE::GetMode() & gsMODE_FREEZE)
        return;
    if (!m_impl->orderValid)
        RebuildOrder();
    constexpr uint32_t skip = iaFLAG_NO_UPDATE | iaFLAG_TERMINATING | iaFLAG_TERM_QUEUED | iaFLAG_DEAD;
    const dsVECTOR<iaUPDATE_ENTRY>& order = m_impl->order;
    // Index loop: objects started during the pass are appended to the
    // order and updated in the same pass; entries are read through the
    // index each time, as a start may move the array.
    for (int32_t i = 0; i < order.Count(); ++i) {
        if (order[i].idle)
            continue;
        if (i + kPrefetchAhead < order.Count() && !order[i + kPrefetchAhead].idle)
            PrefetchUpdate(order[i + kPrefetchAhead]);
        iaOBJECT* object = order[i].object;
        if (!object->m_suspendMask && !(object->m_flags & skip)) {
            const bool idle = object->DeliverUpdate();
            // Its own entry, in the stale order too when a handler changed
            // the buckets: the rebuild below carries it over. An object
            // with an instance is never left out, as onInstance needs it.
            m_impl->order[i].idle = idle && !(object->m_flags & iaFLAG_HAS_INSTANCE);
        }
        if (onInstance && (object->m_flags & iaFLAG_HAS_INSTANCE))
            onInstance(object);
        if (!m_impl->orderValid) {
            // A handler changed the buckets (which the frame does not do
            // during a walk): go on after this object in the new order.
            RebuildOrder();
            i = FindInOrder(order, object);
            if (i < 0)
                break;
        }
    }
}

// --- listeners ---------------------------------------------------------------

void iaMANAGER::AddListener(int32_t id, iaOBJECT* object) { m_listeners.Add(id, object); }

void iaMANAGER::RemoveListener(iaOBJECT* object, int32_t id)
{
    if (id <= 0)
        m_listeners.RemoveFromAll(object);
    else
        m_listeners.Remove(id, object);
}

void iaMANAGER::NotifyListeners(int32_t id, intptr_t data, iaOBJECT* sender) { m_listeners.Notify(id, data, sender); }

// --- handles -----------------------------------------------------------------

void iaMANAGER::RegisterHandle(iaOBJECT* object)
{
    if (!object || object->m_handle < 0 || (object->m_flags & iaFLAG_HANDLE_REGISTERED))
        return;
    m_impl->handles.Insert(object->m_handle, object);
    object->m_flags |= iaFLAG_HANDLE_REGISTERED;
}

void iaMANAGER::ReleaseHandle(iaOBJECT* object)
{
    if (!object || !(object->m_flags & iaFLAG_HANDLE_REGISTERED))
        return;
    // Another object registered under the same handle later keeps it.
    auto it = m_impl->handles.Find(object->m_handle);
    if (it && it.Value() == object)
        m_impl->handles.Erase(it);
    object->m_flags &= ~iaFLAG_HANDLE_REGISTERED;
}

void iaMANAGER::SetHandle(iaOBJECT* object, int32_t handle)
{
    if (!object)
        return;
    // A registered object leaves its old handle first, so that the map never
    // keeps an entry the object's release would not find.
    ReleaseHandle(object);
    object->m_handle = handle;
    RegisterHandle(object);
}

iaOBJECT* iaMANAGER::FindByHandle(int32_t handle) const
{
    if (handle < 0)
        return nullptr;
    iaOBJECT* const* value = m_impl->handles.FindValue(handle);
    return value ? *value : nullptr;
}

void iaMANAGER::AssignHandle(iaOBJECT* object)
{
    if (!object || object->m_handle != -1)
        return;
    object->m_handle = m_impl->nextHandle;
    m_impl->nextHandle = m_impl->nextHandle == INT32_MAX ? 1 : m_impl->nextHandle + 1;
    RegisterHandle(object);
}
