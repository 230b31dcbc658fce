#include "actor/ac_bucket_map.h"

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

bool acBUCKET_MAP::Add(int32_t messageId, iaOBJECT* object)
{
    if (!object)
        return false;
    const int32_t at = LowerBound(messageId);
    if (at == m_entries.Count() || m_entries[at].messageId != messageId) {
        ENTRY entry;
        entry.messageId = messageId;
        m_entries.Insert(at, entry);
    }
    dsVECTOR<iaOBJECT*>& objects = m_entries[at].objects;
    if (objects.FindFrom(object) < 0)
        objects.Push(object);
    return true;
}

bool acBUCKET_MAP::Remove(int32_t messageId, iaOBJECT* object)
{
    const int32_t at = LowerBound(messageId);
    if (at == m_entries.Count() || m_entries[at].messageId != messageId)
        return false;
    dsVECTOR<iaOBJECT*>& objects = m_entries[at].objects;
    const int32_t index = objects.FindFrom(object);
    if (index < 0)
        return false;
    objects.Erase(index);
    if (objects.IsEmpty())
        m_entries.Erase(at);
    return true;
}

const dsVECTOR<iaOBJECT*>* acBUCKET_MAP::Find(int32_t messageId) const
{
    const int32_t at = LowerBound(messageId);
    if (at == m_entries.Count() || m_entries[at].messageId != messageId)
        return nullptr;
    return &m_entries[at].objects;
}

void acBUCKET_MAP::Clear()
{
    m_entries.Clear();
}

acBUCKET_MAP& acGetMessageMap()
{
    static acBUCKET_MAP map;
    return map;
}
