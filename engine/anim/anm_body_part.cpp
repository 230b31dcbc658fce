// The event marks of an animation set's update.
#include "engine/anim/anm_body_part.h"

#include <algorithm>
#include <functional>

#include "engine/obj/m3d_anim_range.h"

namespace {

// Orders ids by the address of their strings, not by their text. std::less gives a total order
// even for unrelated pointers, which plain < does not promise. Insertion and lookup must share
// this order.
bool TagLess(dsSTRID a, dsSTRID b) { return std::less<const char*>()(a.GetStr(), b.GetStr()); }

int32_t TagLowerBound(const dsVECTOR<dsSTRID>& tags, dsSTRID id)
{
    const dsSTRID* begin = tags.Data();
    return static_cast<int32_t>(std::lower_bound(begin, begin + tags.Count(), id, TagLess) - begin);
}

}   // namespace

void objBODY_EVENTS::Reset(int32_t animationCount)
{
    // Setting the flag first forces Clear to do the full wipe, even if nothing was marked since
    // the last one.
    m_dirty = true;
    Clear();
    m_masks.Resize(animationCount > 0 ? animationCount : 0, 0u);
}

void objBODY_EVENTS::Clear()
{
    // The flag saves walking every mask after an update that marked nothing. Tags are cleared
    // outside it because AddTag can be called directly and does not set the flag.
    if (m_dirty) {
        for (uint32_t& mask : m_masks)
            mask = 0;
        m_keyed.Clear();
        m_dirty = false;
    }
    m_tags.Clear();
}

void objBODY_EVENTS::Mark(const objBODY_KEY& key, int32_t bit, const m3dANIM_RANGE* range)
{
    if (bit < 0 || bit > 31)
        return;
    m_dirty = true;
    if (key.sub == -1 && key.index >= 0 && key.index < m_masks.Count())
        m_masks[key.index] |= 1u << bit;
    // The constant is a set of bits tested by shifting: for bit 27, 0x4BFFFFFF >> 27 is 9, which
    // is odd, so the mark is kept; for bit 26 the shift gives 0x12, which is even, so it is not.
    // Template animations take room in this list too, and repeated marks are not merged.
    if (((objBODY_KEYED_MARK_BITS >> bit) & 1u) && m_keyed.Count() < objBODY_MAX_KEYED_MARKS)
        m_keyed.Push(MARK{key.index, key.sub, static_cast<uint8_t>(bit)});
    if (bit < objBODY_EVENT_BITS && range)
        for (dsSTRID tag : range->GetEventTags(bit))
            AddTag(tag);
}

void objBODY_EVENTS::AddTag(dsSTRID id)
{
    // The position serves both as the duplicate test and as the insertion point that keeps the
    // list sorted, which HasTag's binary search depends on.
    const int32_t at = TagLowerBound(m_tags, id);
    if (at >= m_tags.Count() || m_tags[at] != id)
        m_tags.Insert(at, id);
}

bool objBODY_EVENTS::IsRaised(const objBODY_KEY& key, int32_t bit) const
{
    if (bit < 0 || bit > 31)
        return false;
    // The range check on the index makes an unknown or invalid key answer false instead of reading
    // outside the masks.
    if (key.sub < 0)
        return key.index >= 0 && key.index < m_masks.Count() && ((m_masks[key.index] >> bit) & 1u);
    for (const MARK& mark : m_keyed)
        if (mark.index == key.index && mark.sub == key.sub && mark.bit == bit)
            return true;
    return false;
}

bool objBODY_EVENTS::AnyRaised(const objBODY_KEY& key, uint32_t mask) const
{
    if (key.sub < 0)
        return key.index >= 0 && key.index < m_masks.Count() && (m_masks[key.index] & mask) != 0;
    for (const MARK& mark : m_keyed)
        if (mark.index == key.index && mark.sub == key.sub && mark.bit < objBODY_EVENT_BITS)
            return true;
    return false;
}

bool objBODY_EVENTS::HasTag(dsSTRID id) const
{
    const int32_t at = TagLowerBound(m_tags, id);
    return at < m_tags.Count() && m_tags[at] == id;
}
