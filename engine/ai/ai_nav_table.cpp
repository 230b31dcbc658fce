#include "engine/ai/ai_nav_table.h"

int32_t aiNAV_TABLE::Add(const char* name, navSYSTEM_REC* system)
{
    if (!name || !*name || Find(name) >= 0 || m_entries.Count() >= aiMAX_NAV_SYSTEMS)
        return -1;
    aiNAV_ENTRY entry;
    entry.name = dsSTRING(name);
    entry.system = system;
    return m_entries.Push(entry);
}

int32_t aiNAV_TABLE::Find(const char* name) const
{
    if (!name)
        return -1;
    for (int32_t i = 0; i < m_entries.Count(); ++i)
        if (m_entries[i].name == name)
            return i;
    return -1;
}

aiNAV_ENTRY* aiNAV_TABLE::Get(int32_t index)
{
    return index >= 0 && index < aiMAX_NAV_SYSTEMS && index < m_entries.Count() ? &m_entries[index] : nullptr;
}

const aiNAV_ENTRY* aiNAV_TABLE::Get(int32_t index) const
{
    return index >= 0 && index < aiMAX_NAV_SYSTEMS && index < m_entries.Count() ? &m_entries[index] : nullptr;
}
