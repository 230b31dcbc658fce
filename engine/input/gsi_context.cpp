#include "engine/input/gsi_context.h"

#include <cstdint>

namespace {

// Ids order by the identity of their interned text.
uintptr_t IdKey(dsSTRID id) { return reinterpret_cast<uintptr_t>(id.GetStr()); }

}   // namespace

void gsiCOMMAND::Consume()
{
    const uint32_t held = state & gsiCMD_ON;
    state = (state & gsiCMD_KEPT_ON_CONSUME) | (held ? gsiCMD_SUPPRESSED : 0u);
    value = 0.0f;
    time = 0.0f;
}

gsiCONTEXT::~gsiCONTEXT()
{
    for (gsiCOMMAND* command : m_commands)
        delete command;
}

int32_t gsiCONTEXT::Search(dsSTRID name, bool& found) const
{
    const uintptr_t key = IdKey(name);
    int32_t low = 0;
    int32_t high = m_commands.Count();
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        if (IdKey(m_commands[middle]->name) < key)
            low = middle + 1;
        else
            high = middle;
    }
    found = low < m_commands.Count() && m_commands[low]->name == name;
    return low;
}

gsiCOMMAND* gsiCONTEXT::AddCmd(dsSTRID name)
{
    if (name.IsEmpty())
        return nullptr;
    bool found = false;
    const int32_t at = Search(name, found);
    if (found)
        return m_commands[at];
    auto* command = new gsiCOMMAND();
    command->name = name;
    m_commands.Insert(at, command);
    return command;
}

gsiCOMMAND* gsiCONTEXT::GetCmd(dsSTRID name) const
{
    if (name.IsEmpty())
        return nullptr;
    bool found = false;
    const int32_t at = Search(name, found);
    return found ? m_commands[at] : nullptr;
}

gsiCOMMAND* gsiCONTEXT::GetCmd(const char* name) const
{
    if (!name || !*name)
        return nullptr;
    return GetCmd(dsSTRID(name, true));
}

float gsiCONTEXT::GetCmdValue(dsSTRID name) const
{
    const gsiCOMMAND* command = GetCmd(name);
    return command ? command->value : 0.0f;
}
