/*
 * Routes messages to registered objects: a binary search over the sorted ids finds an entry, whose
 * linked nodes are then walked. Notify raises m_notifyDepth around its walk, and removals read
 * that depth to choose between unlinking a node at once and only nulling its object. Nulled nodes
 * stay linked until the outermost Notify calls Sweep, so lookups have to pass over them.
 */
#include "engine/actor/ac_bucket_map.h"

#include "engine/actor/ia_object.h"

acBUCKET_MAP::~acBUCKET_MAP()
{
    for (ENTRY& entry : m_entries)
        FreeList(entry.first);
}

void acBUCKET_MAP::FreeList(NODE* node)
{
    while (node) {
        NODE* next = node->next;
        delete node;
        node = next;
    }
}

// With ids 3, 4 and 9, a search for 5 tries index 1 (4 is less, low becomes 2), then index 2 (9 is
// not, high becomes 2) and returns 2, where inserting 5 keeps the order. An id above all others
// gives Count(), so callers check the bound before reading.
int32_t acBUCKET_MAP::LowerBound(int32_t messageId) const
{
    int32_t low = 0;
    int32_t high = m_entries.Count();
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        if (m_entries[middle].messageId < messageId)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

int32_t acBUCKET_MAP::FindEntry(int32_t messageId) const
{
    const int32_t at = LowerBound(messageId);
    return at < m_entries.Count() && m_entries[at].messageId == messageId ? at : -1;
}

acBUCKET_MAP::NODE* acBUCKET_MAP::FindNode(const ENTRY& entry, const iaOBJECT* object)
{
    for (NODE* node = entry.first; node; node = node->next)
        if (node->object == object)
            return node;
    return nullptr;
}

bool acBUCKET_MAP::Add(int32_t messageId, iaOBJECT* object)
{
    if (!object)
        return false;
    int32_t at = LowerBound(messageId);
    if (at == m_entries.Count() || m_entries[at].messageId != messageId)
        m_entries.Insert(at, ENTRY{messageId, 0, nullptr, nullptr});
    ENTRY& entry = m_entries[at];
    object->SetFlags(iaFLAG_LISTENER);
    if (FindNode(entry, object))
        return true;
    NODE* node = new NODE{object, nullptr, entry.last};
    if (entry.last)
        entry.last->next = node;
    else
        entry.first = node;
    entry.last = node;
    ++entry.count;
    return true;
}

void acBUCKET_MAP::RemoveNode(int32_t at, NODE* node)
{
    ENTRY& entry = m_entries[at];
    // Lowered once per listener even when the node is only marked: FindNode matches no nulled
    // node, so a second removal does not get here.
    --entry.count;
    if (m_notifyDepth > 0) {
        // A Notify may stand on this node or hold it as its last one.
        node->object = nullptr;
        m_sweepPending = true;
        return;
    }
    if (node->previous)
        node->previous->next = node->next;
    else
        entry.first = node->next;
    if (node->next)
        node->next->previous = node->previous;
    else
        entry.last = node->previous;
    delete node;
    if (!entry.first)
        m_entries.Erase(at);
}

bool acBUCKET_MAP::Remove(int32_t messageId, iaOBJECT* object)
{
    if (!object)
        return false;
    const int32_t at = FindEntry(messageId);
    if (at < 0)
        return false;
    NODE* node = FindNode(m_entries[at], object);
    if (!node)
        return false;
    RemoveNode(at, node);
    return true;
}

void acBUCKET_MAP::RemoveFromAll(iaOBJECT* object)
{
    if (!object)
        return;
    // Walk from the end: an emptied entry is erased at once outside Notify.
    for (int32_t at = m_entries.Count() - 1; at >= 0; --at)
        if (NODE* node = FindNode(m_entries[at], object))
            RemoveNode(at, node);
    object->ClearFlags(iaFLAG_LISTENER);
}

void acBUCKET_MAP::Notify(int32_t messageId, intptr_t data, iaOBJECT* sender, const iaOBJECT* except)
{
    const int32_t at = FindEntry(messageId);
    if (at < 0)
        return;
    // The walk holds node pointers, not a reference to the entry: a handler that adds a new id
    // inserts into m_entries and can move the entries, but not the nodes.
    NODE* node = m_entries[at].first;
    // Listeners appended from here on wait for the next notification.
    NODE* const last = m_entries[at].last;
    const bool toQueued = messageId == iaMSG_TERM || messageId == iaMSG_REMOVING;
    ++m_notifyDepth;
    while (node) {
        iaOBJECT* object = node->object;
        if (object && object != except) {
            // Flags are read just before each send, so a listener that an earlier handler began
            // terminating is skipped.
            const uint32_t flags = object->GetFlags();
            if (!(flags & iaFLAG_TERMINATING) && (toQueued || !(flags & iaFLAG_TERM_QUEUED)))
                iaSendMessage(object, messageId, data, sender);
        }
        // Nodes are not freed while a Notify runs, so both stay valid.
        if (node == last)
            break;
        node = node->next;
    }
    if (--m_notifyDepth == 0 && m_sweepPending)
        Sweep();
}

void acBUCKET_MAP::Sweep()
{
    m_sweepPending = false;
    // Backwards, so that erasing an entry shifts only those already swept.
    for (int32_t at = m_entries.Count() - 1; at >= 0; --at) {
        ENTRY& entry = m_entries[at];
        NODE* node = entry.first;
        while (node) {
            NODE* next = node->next;
            if (!node->object) {
                if (node->previous)
                    node->previous->next = next;
                else
                    entry.first = next;
                if (next)
                    next->previous = node->previous;
                else
                    entry.last = node->previous;
                delete node;
            }
            node = next;
        }
        if (!entry.first)
            m_entries.Erase(at);
    }
}

void acBUCKET_MAP::Clear()
{
    if (m_notifyDepth > 0) {
        // A handler up the stack may still stand on one of these nodes, so they are nulled and
        // left linked. The entries stay as well, and an object added again before the sweep gets a
        // new node at the tail.
        for (ENTRY& entry : m_entries) {
            for (NODE* node = entry.first; node; node = node->next)
                node->object = nullptr;
            entry.count = 0;
        }
        m_sweepPending = true;
        return;
    }
    for (ENTRY& entry : m_entries)
        FreeList(entry.first);
    m_entries.Clear();
}

int32_t acBUCKET_MAP::GetListenerCount(int32_t messageId) const
{
    const int32_t at = FindEntry(messageId);
    return at < 0 ? 0 : m_entries[at].count;
}

bool acBUCKET_MAP::IsListening(int32_t messageId, const iaOBJECT* object) const
{
    const int32_t at = FindEntry(messageId);
    // The null test matters: a null object would otherwise match a node marked as removed.
    return object && at >= 0 && FindNode(m_entries[at], object);
}

iaOBJECT* acBUCKET_MAP::GetListener(int32_t messageId, int32_t index) const
{
    const int32_t at = FindEntry(messageId);
    if (at < 0 || index < 0)
        return nullptr;
    // The index drops only on live nodes, since && skips the decrement for marked ones. For A, a
    // marked node and C, index 1 passes A, ignores the marked node and returns C.
    for (NODE* node = m_entries[at].first; node; node = node->next)
        if (node->object && index-- == 0)
            return node->object;
    return nullptr;
}
