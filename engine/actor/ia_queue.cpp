// The actor manager's next-frame and delayed message queues.
#include <algorithm>
#include <cstring>

#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_manager_internal.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/os/os_heap.h"

namespace {

// A copy of the record on the engine heap, or null without a record. The
// size comes from the record's header.
void* CopyRecord(const void* data, uint32_t& size)
{
    size = 0;
    if (!data)
        return nullptr;
    size = static_cast<const iaMSG_DATA_HEADER*>(data)->size;
    void* copy = dsMalloc(size);
    std::memcpy(copy, data, size);
    return copy;
}

// Whether a record may be queued: none, or a valid record at least as long
// as its header. Anything else would be copied from memory the caller never
// described, so the message is not queued.
bool QueueableRecord(const void* data)
{
    return !data ||
           (iaValidMessageData(data) && static_cast<const iaMSG_DATA_HEADER*>(data)->size >= sizeof(iaMSG_DATA_HEADER));
}

void ClearEntries(dsVECTOR<iaQUEUED_MESSAGE>& entries)
{
    for (iaQUEUED_MESSAGE& entry : entries)
        dsFree(entry.data);
    entries.Clear();
}

}   // namespace

void iaMANAGER::QueueMessage(iaOBJECT* target, int32_t id, iaOBJECT* sender)
{
    if (!target || (target->GetFlags() & (iaFLAG_TERMINATING | iaFLAG_TERM_QUEUED)))
        return;
    if (id == iaMSG_TERM) {
        target->SetFlags(iaFLAG_TERM_QUEUED);
        target->OnTermQueued(sender);
    }
    m_impl->incoming.Push(iaQUEUED_MESSAGE{target, sender, id, 0, nullptr});
}

void iaMANAGER::QueueMessageData(iaOBJECT* target, int32_t id, const void* data, iaOBJECT* sender)
{
    if (!target || (target->GetFlags() & iaFLAG_TERM_QUEUED) || !QueueableRecord(data))
        return;
    iaQUEUED_MESSAGE entry{target, sender, id, 0, nullptr};
    entry.data = CopyRecord(data, entry.dataSize);
    m_impl->incoming.Push(entry);
}

void iaMANAGER::QueueDelayedMessage(iaOBJECT* target, int32_t id, const void* data, float delay, iaOBJECT* sender)
{
    if (!target || (target->GetFlags() & iaFLAG_TERM_QUEUED) || !QueueableRecord(data))
        return;
    auto* node = new iaDELAYED_MESSAGE{m_impl->delayedTail, nullptr, target, sender, id, 0, nullptr, delay, false};
    node->data = CopyRecord(data, node->dataSize);
    if (m_impl->delayedTail)
        m_impl->delayedTail->next = node;
    else
        m_impl->delayedHead = node;
    m_impl->delayedTail = node;
    ++m_impl->delayedCount;
}

void iaQueueMessage(iaOBJECT* target, int32_t id, const void* data, iaOBJECT* sender)
{
    iaMANAGER::Get().QueueMessageData(target, id, data, sender);
}

void iaQueueDelayedMessage(iaOBJECT* target, int32_t id, float delay, iaOBJECT* sender)
{
    iaMANAGER::Get().QueueDelayedMessage(target, id, nullptr, delay, sender);
}

namespace {

// Unlinks the node from the delayed list, keeping the due count and the
// delivery cursor right.
void UnlinkDelayed(iaMANAGER::IMPL& impl, iaDELAYED_MESSAGE* node)
{
    if (node->previous)
        node->previous->next = node->next;
    else
        impl.delayedHead = node->next;
    if (node->next)
        node->next->previous = node->previous;
    else
        impl.delayedTail = node->previous;
    if (node->due) {
        node->due = false;
        --impl.dueCount;
    }
    if (impl.cursor == node)
        impl.cursor = node->next;
    node->previous = node->next = nullptr;
    --impl.delayedCount;
}

void FreeDelayed(iaDELAYED_MESSAGE* node)
{
    dsFree(node->data);
    delete node;
}

}   // namespace

void iaMANAGER::DeliverQueued()
{
    IMPL& impl = *m_impl;

    // Countdown: only targets that are not suspended count time.
    const float frameTime = gsFRAME_STATE::GetFrameTime();
    impl.dueCount = 0;
    for (iaDELAYED_MESSAGE* node = impl.delayedHead; node; node = node->next) {
        node->due = false;
        if (node->target->GetSuspendMask())
            continue;
        node->remaining -= frameTime;
        if (node->remaining <= 0.0f) {
            node->due = true;
            ++impl.dueCount;
        }
    }

    // Due messages in queuing order. Only nodes that fell due above go now:
    // nodes queued by these deliveries wait for a later frame.
    impl.cursor = impl.delayedHead;
    while (impl.dueCount > 0) {
        iaDELAYED_MESSAGE* node = impl.cursor;
        while (node && !node->due)
            node = node->next;
        if (!node) {
            impl.dueCount = 0;
            break;
        }
        UnlinkDelayed(impl, node);
        iaSendMessage(node->target, node->id, reinterpret_cast<intptr_t>(node->data), node->sender);
        FreeDelayed(node);
    }
    impl.cursor = nullptr;

    // This frame's next-frame messages. Each entry is taken out before its
    // delivery, so a handler that unqueues or clears the queues sees a
    // consistent array.
    while (impl.readIndex < impl.current.Count()) {
        iaQUEUED_MESSAGE entry = impl.current[impl.readIndex];
        impl.current[impl.readIndex] = iaQUEUED_MESSAGE{nullptr, nullptr, 0, 0, nullptr};
        ++impl.readIndex;
        if (entry.target)
            iaSendMessage(entry.target, entry.id, reinterpret_cast<intptr_t>(entry.data), entry.sender);
        dsFree(entry.data);
    }
}

void iaMANAGER::NextFrame()
{
    IMPL& impl = *m_impl;
    ClearEntries(impl.current);
    // Entries cleared since they were queued are dropped here rather than
    // sorted: they would be skipped anyway.
    int32_t kept = 0;
    for (int32_t i = 0; i < impl.incoming.Count(); ++i) {
        iaQUEUED_MESSAGE& entry = impl.incoming[i];
        if (entry.target)
            impl.incoming[kept++] = entry;
        else
            dsFree(entry.data);
    }
    impl.incoming.Truncate(kept);
    // Queuing order is kept among targets of one sort key.
    std::stable_sort(impl.incoming.begin(), impl.incoming.end(),
                     [](const iaQUEUED_MESSAGE& a, const iaQUEUED_MESSAGE& b) {
                         return a.target->GetSortKey() < b.target->GetSortKey();
                     });
    std::swap(impl.current, impl.incoming);
    impl.readIndex = 0;
    gsFRAME_STATE::IncrementFrameCounter();
}

bool iaMANAGER::HasQueuedMessage(const iaOBJECT* target, int32_t id) const
{
    const IMPL& impl = *m_impl;
    auto waits = [&](const iaQUEUED_MESSAGE& entry) { return entry.target == target && entry.id == id; };
    for (int32_t i = impl.readIndex; i < impl.current.Count(); ++i)
        if (waits(impl.current[i]))
            return true;
    for (const iaQUEUED_MESSAGE& entry : impl.incoming)
        if (waits(entry))
            return true;
    return false;
}

void iaMANAGER::ClearQueues()
{
    IMPL& impl = *m_impl;
    for (iaQUEUED_MESSAGE& entry : impl.current)
        entry.target = nullptr;
    for (iaQUEUED_MESSAGE& entry : impl.incoming)
        entry.target = nullptr;
    impl.readIndex = 0;
    iaDELAYED_MESSAGE* node = impl.delayedHead;
    while (node) {
        iaDELAYED_MESSAGE* next = node->next;
        FreeDelayed(node);
        node = next;
    }
    impl.delayedHead = impl.delayedTail = impl.cursor = nullptr;
    impl.delayedCount = 0;
    impl.dueCount = 0;
}

void iaMANAGER::IMPL::UnqueueMessages(iaOBJECT* object)
{
    for (dsVECTOR<iaQUEUED_MESSAGE>* entries : {&current, &incoming}) {
        for (iaQUEUED_MESSAGE& entry : *entries) {
            if (entry.target == object)
                entry.target = nullptr;
            if (entry.sender == object)
                entry.sender = nullptr;
        }
    }
    iaDELAYED_MESSAGE* node = delayedHead;
    while (node) {
        iaDELAYED_MESSAGE* next = node->next;
        if (node->target == object) {
            UnlinkDelayed(*this, node);
            FreeDelayed(node);
        } else if (node->sender == object) {
            node->sender = nullptr;
        }
        node = next;
    }
}

void iaMANAGER::IMPL::FreeQueues()
{
    ClearEntries(current);
    ClearEntries(incoming);
    iaDELAYED_MESSAGE* node = delayedHead;
    while (node) {
        iaDELAYED_MESSAGE* next = node->next;
        FreeDelayed(node);
        node = next;
    }
    delayedHead = delayedTail = cursor = nullptr;
    delayedCount = dueCount = 0;
}

int32_t iaMANAGER::GetQueuedCount() const
{
    int32_t total = 0;
    for (const dsVECTOR<iaQUEUED_MESSAGE>* entries : {&m_impl->current, &m_impl->incoming})
        for (int32_t i = 0; i < entries->Count(); ++i)
            if ((*entries)[i].target)
                ++total;
    return total;
}

int32_t iaMANAGER::GetDelayedCount() const { return m_impl->delayedCount; }
