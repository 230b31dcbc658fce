/*
 * Turns flag names into bits in two steps. A name first gets an index in one process-wide list;
 * each owner then stores such indices in the order it met them, and the position there is the bit
 * in its mask. Setting a flag can grow both lists, testing one grows neither, and since entries
 * are only appended, an index stays valid.
 */
#include "engine/fsm/fsm_action_flags.h"

namespace {

std::vector<dsSTRID>& GlobalNames()
{
    static std::vector<dsSTRID> names;
    return names;
}

}   // namespace

int32_t fsmACTION_FLAGS::Register(dsSTRID name)
{
    if (!name.IsValid())
        return -1;
    std::vector<dsSTRID>& names = GlobalNames();
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return int32_t(i);
    names.push_back(name);
    return int32_t(names.size() - 1);
}

dsSTRID fsmACTION_FLAGS::GlobalName(int32_t index)
{
    const std::vector<dsSTRID>& names = GlobalNames();
    return index >= 0 && size_t(index) < names.size() ? names[size_t(index)] : dsSTRID();
}

int32_t fsmACTION_FLAGS::IndexOf(dsSTRID name)
{
    const int32_t global = Register(name);
    if (global < 0)
        return -1;
    for (size_t i = 0; i < m_indices.size(); ++i)
        if (m_indices[i] == global)
            return int32_t(i);
    m_indices.push_back(global);
    return int32_t(m_indices.size() - 1);
}

bool fsmACTION_FLAGS::Set(dsSTRID name)
{
    const int32_t index = IndexOf(name);
    // The name is listed before this check, so a 65th flag takes position 64 and is counted, yet
    // never reaches the shift, which is undefined for 64 or more.
    if (index < 0 || index >= MAX_BITS)
        return false;
    m_mask |= uint64_t(1) << index;
    return true;
}

bool fsmACTION_FLAGS::IsSet(dsSTRID name) const
{
    // Compares names instead of calling IndexOf, so a query registers nothing. The null id matches
    // no entry, because Register refuses it.
    for (size_t i = 0; i < m_indices.size() && i < size_t(MAX_BITS); ++i)
        if (GlobalName(m_indices[i]) == name)
            return (m_mask >> i & 1u) != 0;
    return false;
}
