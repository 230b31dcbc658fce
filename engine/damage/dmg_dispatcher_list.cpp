/*
 * Builds the dispatcher list from data and runs it. Both Read overloads end in the array one,
 * which rebuilds m_items from scratch, and DispatchAll and MaxRadius then walk whatever the last
 * read left.
 */
#include "engine/damage/dmg_dispatcher_list.h"

#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"

void dmgDISPATCHER_LIST::Read(const psSECTION& section, const char* key)
{
    if (section.IsNull() || !key || !section.HasKey(key))
        return;
    psARRAY array;
    section.ReadArray(key, array);
    Read(array);
}

void dmgDISPATCHER_LIST::Read(const psARRAY& array)
{
    m_items.Clear();
    for (int32_t i = 0; i < array.Count(); ++i) {
        const psSECTION entry = array.GetSection(i);
        if (entry.IsNull())
            continue;
        // A missing "dispatcher" gives an empty name, for which dmgCreateDispatcher answers null,
        // so the entry is dropped below.
        const dsSTRING className = entry.GetStringDef("dispatcher", dsSTRING());
        dsREF_PTR<dmgDISPATCHER> dispatcher = dmgCreateDispatcher(className.CStr(), entry);
        if (dispatcher)
            m_items.Push(dispatcher);
    }
    m_items.ShrinkToFit();
}

void dmgDISPATCHER_LIST::DispatchAll(dspPARAMS& params) const
{
    // Each entry held for its call: a receiver's damage may change the list.
    for (int32_t i = 0; i < m_items.Count(); ++i) {
        const dsREF_PTR<dmgDISPATCHER> dispatcher = m_items[i];
        dispatcher->Dispatch(params);
    }
}

float dmgDISPATCHER_LIST::MaxRadius(const dspPARAMS& params) const
{
    // Starting from 0 hides the base class's -1: radii -1 and 4 give 4, -1 alone gives 0.
    float largest = 0.0f;
    for (int32_t i = 0; i < m_items.Count(); ++i) {
        const float radius = m_items[i]->GetRadius(params);
        if (radius > largest)
            largest = radius;
    }
    return largest;
}
