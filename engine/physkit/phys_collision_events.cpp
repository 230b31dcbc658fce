// The collision events' pools, the pending lists by link, and the physics
// system's delivery of them.
#include <algorithm>

#include "engine/phys/phys_body.h"
#include "engine/physkit/phys_system.h"
#include "engine/physkit/phys_world_listener.h"

// One block exists from the start, so Take can index the ring and take the remainder by its size
// without checking for an empty pool.
physCOLLISION_EVENT_POOL::physCOLLISION_EVENT_POOL()
{
    m_blocks.push_back(std::make_unique<physCOLLISION_EVENT[]>(physEVENT_BLOCK_SIZE));
}

// Hands out records in ring order, going on to the next block when the cursor reaches the end of
// one and back to the first after the last. The caller gets a reset record marked as in use.
physCOLLISION_EVENT* physCOLLISION_EVENT_POOL::Take()
{
    if (m_cursor == physEVENT_BLOCK_SIZE) {
        m_cursor = 0;
        m_block = (m_block + 1) % int32_t(m_blocks.size());
    }
    physCOLLISION_EVENT* event = &m_blocks[size_t(m_block)][size_t(m_cursor)];
    // The ring has come round to a record still in use. A new block goes in right after the
    // current one and its first record is taken; the rest of the current block is passed over
    // until the next round. Records handed out earlier do not move, since only the block pointers
    // shift.
    if (!event->free) {
        // Blocks after the current one keep their place in the ring.
        m_block += 1;
        m_blocks.insert(m_blocks.begin() + m_block, std::make_unique<physCOLLISION_EVENT[]>(physEVENT_BLOCK_SIZE));
        m_cursor = 0;
        event = &m_blocks[size_t(m_block)][0];
    }
    ++m_cursor;
    *event = physCOLLISION_EVENT{};
    event->free = 0;
    ++m_live;
    m_last = event;
    return event;
}

void physCOLLISION_EVENT_POOL::Free(physCOLLISION_EVENT* event)
{
    // Freeing null or an already free record does nothing, which keeps m_live exact.
    if (!event || event->free)
        return;
    event->free = 1;
    --m_live;
}

physEVENT_LIST_POOL::physEVENT_LIST_POOL()
{
    m_blocks.push_back(std::make_unique<physCOLLISION_EVENT_LIST[]>(physEVENT_BLOCK_SIZE));
}

physCOLLISION_EVENT_LIST* physEVENT_LIST_POOL::Take()
{
    // Every entry in use: a block more, and its first entry is next.
    if (m_live == CountEntries()) {
        m_blocks.push_back(std::make_unique<physCOLLISION_EVENT_LIST[]>(physEVENT_BLOCK_SIZE));
        // Puts the cursor on the last old entry, so the first step of the search lands on the new
        // block. With one full block of N entries the cursor is N - 1, the search goes to N, and
        // that is block 1, entry 0.
        m_cursor = m_live - 1;
    }
    const int32_t entries = CountEntries();
    physCOLLISION_EVENT_LIST* list = nullptr;
    // At least one entry is free by now, so the search finds one within a single round and list is
    // set.
    for (int32_t tried = 0; tried < entries; ++tried) {
        m_cursor = (m_cursor + 1) % entries;
        physCOLLISION_EVENT_LIST& entry =
            m_blocks[size_t(m_cursor / physEVENT_BLOCK_SIZE)][size_t(m_cursor % physEVENT_BLOCK_SIZE)];
        if (entry.free) {
            list = &entry;
            break;
        }
    }
    *list = physCOLLISION_EVENT_LIST{};
    list->free = 0;
    ++m_live;
    m_last = list;
    return list;
}

void physEVENT_LIST_POOL::Free(physCOLLISION_EVENT_LIST* list)
{
    // The reset below also marks the entry free, because that is the default state of a list.
    if (!list || list->free)
        return;
    *list = physCOLLISION_EVENT_LIST{};
    --m_live;
}

namespace {

// Orders lists by the address of their link. Find and Add search by halves, so m_lists must stay
// sorted this way.
bool ByLink(const physCOLLISION_EVENT_LIST* list, const physBODY_LINK* link) { return list->link < link; }

}   // namespace

const physCOLLISION_EVENT_LIST* physCOLLISION_EVENTS::Find(const physBODY_LINK* link) const
{
    auto at = std::lower_bound(m_lists.begin(), m_lists.end(), link, ByLink);
    return at != m_lists.end() && (*at)->link == link ? *at : nullptr;
}

bool physCOLLISION_EVENTS::IsDuplicate(const physCOLLISION_EVENT& earlier, const physCOLLISION_EVENT& event)
{
    // Two events without another body also match here, both pointers being null.
    if (earlier.other == event.other)
        return true;
    // Bones of one ragdoll share its owner.
    const physBODY_LINK* a = earlier.other;
    const physBODY_LINK* b = event.other;
    return a && b && a->kind == 1 && b->kind == 1 && a->GetOwner() == b->GetOwner();
}

// Takes over the event: it ends up either in the list of its link or back in the pool, so the
// caller must not free it.
void physCOLLISION_EVENTS::Add(physCOLLISION_EVENT* event)
{
    if (!event)
        return;
    // Chains must not grow while delivery walks them, and an event without a link has no list to
    // go to.
    if (m_delivering || !event->link) {
        m_events.Free(event);
        return;
    }
    event->next = nullptr;
    auto at = std::lower_bound(m_lists.begin(), m_lists.end(), event->link, ByLink);
    physCOLLISION_EVENT_LIST* list = at != m_lists.end() && (*at)->link == event->link ? *at : nullptr;
    if (!list) {
        list = m_listPool.Take();
        list->link = event->link;
        // Inserting at the lower bound keeps the order by link.
        m_lists.insert(at, list);
    }
    for (const physCOLLISION_EVENT* earlier = list->first; earlier; earlier = earlier->next) {
        if (IsDuplicate(*earlier, *event)) {
            // A duplicate can only be found in a list that already has an event, so no empty list
            // is left behind.
            m_events.Free(event);
            return;
        }
    }
    if (list->last)
        list->last->next = event;
    else
        list->first = event;
    list->last = event;
    ++list->count;
}

void physCOLLISION_EVENTS::Discard()
{
    for (physCOLLISION_EVENT_LIST* list : m_lists) {
        for (physCOLLISION_EVENT* event = list->first; event;) {
            // Read before the record goes back to the pool, which may hand it out again.
            physCOLLISION_EVENT* next = event->next;
            m_events.Free(event);
            event = next;
        }
        m_listPool.Free(list);
    }
    m_lists.clear();
}

void physCOLLISION_EVENTS::Remove(const physBODY_LINK* link)
{
    if (!link)
        return;
    // Goes backwards because an emptied list is erased on the way, which shifts only lists already
    // visited.
    for (size_t i = m_lists.size(); i-- > 0;) {
        physCOLLISION_EVENT_LIST* list = m_lists[i];
        const bool own = list->link == link;
        // While delivery runs, chains and lists keep their places: the
        // records lose their links, so delivery passes them by, and are
        // freed with the rest after it.
        if (m_delivering) {
            for (physCOLLISION_EVENT* event = list->first; event; event = event->next) {
                if (own || event->other == link) {
                    event->link = nullptr;
                    event->other = nullptr;
                }
            }
            continue;
        }
        // slot points at the pointer leading to the current event, so the first event is unlinked
        // like any other. last is rebuilt from the events that stay.
        physCOLLISION_EVENT** slot = &list->first;
        list->last = nullptr;
        while (physCOLLISION_EVENT* event = *slot) {
            if (own || event->other == link) {
                *slot = event->next;
                m_events.Free(event);
                --list->count;
            } else {
                list->last = event;
                slot = &event->next;
            }
        }
        if (!list->first) {
            m_listPool.Free(list);
            // Erased in place rather than swapped with the last, to keep the lists sorted.
            m_lists.erase(m_lists.begin() + std::ptrdiff_t(i));
        }
    }
}

void physSYSTEM::DeliverCollisionEvents()
{
    m_collisionEvents->Deliver([this](physCOLLISION_EVENT* event) { DispatchCollisionEvent(event); });
}

void physSYSTEM::DiscardCollisionEvents() { m_collisionEvents->Discard(); }

void physSYSTEM::RemoveCollisionEvents(const physBODY_LINK* link) { m_collisionEvents->Remove(link); }
