/*
 * Makes one trophy out of several others, which the owning system creates and this set watches as
 * their observer. A member's unlock arrives in Apply, which either checks that all members are
 * unlocked or, for levels, moves on to the next one, and in the end calls Complete. m_current is
 * the level being played and matters only when m_levels is true. Saved progress does not pass
 * through Apply: AfterLoad works out m_current and m_completed from the members, so they must have
 * their values by then.
 */
#include <algorithm>

#include "engine/ps/ps_array.h"
#include "engine/user/stat_trophy.h"

bool statTROPHY_SET::Load(const psSECTION& section, statITEM_SET& owner)
{
    if (!statTROPHY::Load(section, owner))
        return false;
    m_levels = false;
    m_current = 0;
    psARRAY members;
    // "set" wins if a section holds both keys; a section with neither does not load.
    if (section.HasKey("set", PS_FIND_OWN_ONLY)) {
        members = section.GetArray("set", PS_FIND_OWN_ONLY);
    } else if (section.HasKey("levels", PS_FIND_OWN_ONLY)) {
        members = section.GetArray("levels", PS_FIND_OWN_ONLY);
        m_levels = true;
    } else {
        return false;
    }
    for (int i = 0; i < members.Count(); ++i) {
        const psSECTION element = members.GetSection(i);
        if (element.IsNull())
            continue;
        // The new member goes into the owner's list before the set itself does. A "ref" yields
        // just an id, so it resolves only if that trophy was created earlier. A member that cannot
        // be made is skipped and the set loads without it.
        const dsSTRID id = owner.CreateItem(element);
        auto* member = id.IsValid() ? dynamic_cast<statTROPHY*>(owner.FindItem(id)) : nullptr;
        // A member of itself (a "ref" to the set) would hear its own unlock.
        if (!member || member == this)
            continue;
        member->AddObserver(this);
        m_members.emplace_back(member);
    }
    return true;
}

statTROPHY* statTROPHY_SET::GetChild(int index) const
{
    return index >= 0 && index < GetChildrenCount() ? m_members[size_t(index)].Get() : nullptr;
}

void statTROPHY_SET::EnableMembers(int from, int to, bool enable) const
{
    // The range runs from "from" up to but not including "to" and is cut to the members there are,
    // so (1, count) on a set of one member does nothing.
    for (int i = std::max(from, 0); i < std::min(to, GetChildrenCount()); ++i)
        if (statTROPHY* member = GetChild(i)) {
            if (enable)
                member->Enable();
            else
                member->Disable();
        }
}

void statTROPHY_SET::Enable()
{
    if (m_completed)
        return;
    statTROPHY::Enable();
    // Levels open up to and including the current one: with m_current 2, members 0, 1 and 2 are
    // enabled and the later ones are left as they are.
    EnableMembers(0, m_levels ? m_current + 1 : GetChildrenCount(), true);
}

void statTROPHY_SET::Disable()
{
    EnableMembers(0, GetChildrenCount(), false);
    m_active = false;
}

void statTROPHY_SET::Complete()
{
    m_completed = true;
    OnUnlocked(false);
}

void statTROPHY_SET::Apply(int action, const dsDATA&)
{
    // Stops a member's later notice from completing the set a second time.
    if (!m_active || m_completed)
        return;
    const int count = GetChildrenCount();
    switch (action) {
    case statACTION_CLEARED:
        m_completed = false;
        if (!m_levels)
            return;
        for (int i = 0; i < count; ++i)
            if (statTROPHY* member = GetChild(i))
                member->Apply(statACTION_SET_RESET, dsDATA());
        m_current = 0;
        EnableMembers(1, count, false);
        EnableMembers(0, 1, true);
        return;
    case statACTION_UNLOCKED:
        if (m_levels) {
            // With three levels, each still locked when its turn comes, the unlocks take m_current
            // from 0 to 1 and to 2, enabling that member each time. The third makes next equal to
            // count, and the set completes.
            const int next = m_current + 1;
            if (next < count) {
                const statTROPHY* member = GetChild(next);
                if (member && member->IsUnlocked())
                    return;
            }
            m_current = next;
            if (next < count) {
                EnableMembers(next, next + 1, true);
                return;
            }
            Complete();
            return;
        }
        for (int i = 0; i < count; ++i) {
            const statTROPHY* member = GetChild(i);
            if (member && !member->IsUnlocked())
                return;
        }
        Complete();
        return;
    case statACTION_RESET:
    case statACTION_SET_RESET:
        m_completed = false;
        for (int i = 0; i < count; ++i)
            if (statTROPHY* member = GetChild(i); member && (m_levels || member->IsUnlocked()))
                member->Apply(statACTION_SET_RESET, dsDATA());
        m_current = 0;
        if (m_levels) {
            EnableMembers(1, count, false);
            EnableMembers(0, 1, true);
        } else {
            EnableMembers(0, count, true);
        }
        return;
    default: return;
    }
}

void statTROPHY_SET::AfterLoad()
{
    const int count = GetChildrenCount();
    const auto unlocked = [this](int i) {
        const statTROPHY* member = GetChild(i);
        return member && member->IsUnlocked();
    };
    m_current = -1;
    if (m_levels) {
        // Finds the first level not yet unlocked: with 0 and 1 unlocked out of three, m_current
        // becomes 2. If none is left, it rests on the last level and the set is complete.
        // OnUnlocked is not called here; ReadData reports the unlocked trophies afterwards.
        for (int i = 0; i < count && m_current < 0; ++i)
            if (!unlocked(i))
                m_current = i;
        if (m_current < 0) {
            m_current = count - 1;
            m_completed = true;
        }
        return;
    }
    bool all = true;
    for (int i = 0; i < count; ++i)
        all = all && unlocked(i);
    if (all)
        m_completed = true;
}

void statTROPHY_SET::DBG_Unlock()
{
    // Read before the loop, because unlocking the members can bring their notices to Apply and
    // complete the set on the way.
    const bool was = m_completed;
    for (int i = 0; i < GetChildrenCount(); ++i)
        if (statTROPHY* member = GetChild(i); member && !member->IsUnlocked())
            member->DBG_Unlock();
    m_completed = true;
    OnUnlocked(was);
}

void statTROPHY_SET::DBG_Clear()
{
    for (int i = 0; i < GetChildrenCount(); ++i)
        if (statTROPHY* member = GetChild(i); member && member->IsUnlocked())
            member->DBG_Clear();
    EnableMembers(1, GetChildrenCount(), false);
    // Cleared only after the members, so a completed set ignores the notices they send while being
    // cleared.
    m_completed = false;
    m_current = 0;
    Notify(statACTION_CLEARED);
}
