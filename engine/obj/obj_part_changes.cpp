/*
 * Gathers changes per part through Record until Reset or ResetFor starts a new round. ResetFor
 * must size the masks first, since a part outside them gets no bit, though its entry and value are
 * still stored.
 */
#include "engine/obj/obj_part_changes.h"

#include <algorithm>

objPART_CHANGES::objPART_CHANGES() { m_values.reserve(16); }

void objPART_CHANGES::Reset()
{
    if (m_flags & kDirty) {
        std::fill(m_masks.begin(), m_masks.end(), 0u);
        m_flags &= static_cast<uint8_t>(~kDirty);
        m_entryCount = 0;
    }
    m_values.clear();
}

void objPART_CHANGES::ResetFor(int partCount)
{
    Reset();
    // Reset has zeroed the masks that stay, so the fill value matters only for added ones; a
    // negative count leaves none.
    m_masks.resize(static_cast<size_t>(std::max(partCount, 0)), 0u);
}

uint32_t objPART_CHANGES::GetMask(int part) const
{
    if (part < 0 || part >= GetPartCount())
        return 0;
    return m_masks[static_cast<size_t>(part)];
}

bool objPART_CHANGES::HasChange(int part, int kind) const
{
    if (kind < 0 || kind > 31)
        return false;
    return (GetMask(part) >> kind) & 1u;
}

void objPART_CHANGES::Record(const objPART_REF& ref, int kind)
{
    if (kind < 0 || kind > 31)
        return;
    const uint32_t bit = 1u << kind;
    m_flags |= kDirty;
    // A part number beyond the masks (or none) marks nothing.
    if (ref.sub == -1 && ref.part >= 0 && ref.part < GetPartCount())
        m_masks[static_cast<size_t>(ref.part)] |= bit;
    // Kind 27 adds an entry but no value, kind 28 only its mask bit. Past 31 entries, masks and
    // values still grow.
    if ((bit & objPART_CHANGE_LISTED) && m_entryCount < kMaxEntries) {
        ENTRY& e = m_entries[m_entryCount++];
        e.part = ref.part;
        e.sub = ref.sub;
        e.kind = static_cast<uint8_t>(kind);
    }
    if (bit & objPART_CHANGE_VALUED)
        m_values.push_back(ref.object ? ref.object->GetChangeValue(kind) : 0u);
}
