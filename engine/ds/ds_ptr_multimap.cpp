/*
 * Keeps subscriptions in one flat vector in the order they were made, so every lookup and removal
 * is a linear scan. Removal erases entries but never lowers the counter, which lets Notify use the
 * numbers both as its call order and as its place in a list that handlers may change.
 */
#include "engine/ds/ds_ptr_multimap.h"

#include <algorithm>

int32_t dsPTR_MULTIMAP::Subscribe(const void* key, HANDLER handler, void* context)
{
    if (!handler)
        return -1;
    m_entries.push_back({key, handler, context, m_next});
    return m_next++;
}

void dsPTR_MULTIMAP::Unsubscribe(int32_t subscription)
{
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [subscription](const ENTRY& entry) { return entry.id == subscription; }),
                    m_entries.end());
}

void dsPTR_MULTIMAP::UnsubscribeContext(const void* context)
{
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [context](const ENTRY& entry) { return entry.context == context; }),
                    m_entries.end());
}

int dsPTR_MULTIMAP::Notify(const void* key, void* data)
{
    // Subscriptions made during the call have numbers at or above `last`;
    // the list may change under a handler, so each turn finds the next
    // subscription by number again.
    const int32_t last = m_next;
    int called = 0;
    // Numbers start at 0, so -1 admits the first. With 0, 2 and 5 under the key, turns pick them
    // in that order; if handler 0 removes 2, the second turn picks 5.
    int32_t after = -1;
    for (;;) {
        const ENTRY* next = nullptr;
        for (const ENTRY& entry : m_entries)
            if (entry.key == key && entry.id > after && entry.id < last && (!next || entry.id < next->id))
                next = &entry;
        if (!next)
            return called;
        after = next->id;
        // Copied because the handler may grow or erase from m_entries, which would leave `next`
        // dangling.
        const ENTRY call = *next;
        call.handler(call.context, data);
        ++called;
    }
}

bool dsPTR_MULTIMAP::HasHandlers(const void* key) const
{
    return std::any_of(m_entries.begin(), m_entries.end(), [key](const ENTRY& entry) { return entry.key == key; });
}
