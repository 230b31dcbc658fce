/*
 * Splits animation references at their first '|' into a lower-cased prefix and a name left in its
 * own case, and gathers the non-empty prefixes of a list of references.
 */
#include "engine/anim/anm_anim_ref.h"

#include <cstring>

void gmSplitAnimReference(const char* text, dsSTRING& prefix, dsSTRING& name)
{
    const char* whole = text ? text : "";
    // "Hero|walk|fast" gives "hero" and "walk|fast": later bars belong to the name. Null text acts
    // as an empty one.
    const char* bar = std::strchr(whole, '|');
    if (!bar) {
        prefix = dsSTRING();
        name = dsSTRING(whole);
        return;
    }
    prefix = dsSTRING(whole).Substr(0, int32_t(bar - whole));
    prefix.MakeLower();
    name = dsSTRING(bar + 1);
}

animREF_SPLIT::animREF_SPLIT(const char* text)
{
    const char* whole = text ? text : "";
    const char* bar = std::strchr(whole, '|');
    if (!bar) {
        m_name = whole;
        return;
    }
    m_name = bar + 1;
    const size_t length = size_t(bar - whole);
    // The longest prefix kept in m_small has kSmall - 1 characters, which leaves index kSmall - 1
    // for the terminator.
    if (length >= size_t(kSmall)) {
        m_long = dsSTRING(whole).Substr(0, int32_t(length));
        m_long.MakeLower();
        m_prefix = m_long.CStr();
        return;
    }
    // ASCII lower case, as the C locale the program keeps for characters.
    for (size_t i = 0; i < length; ++i)
        m_small[i] = whole[i] >= 'A' && whole[i] <= 'Z' ? char(whole[i] + ('a' - 'A')) : whole[i];
    m_small[length] = '\0';
    m_prefix = m_small;
}

void gmCollectExternalProjects(const dsVECTOR<dsSTRING>& names, dsSORTED_STRING_VECTOR& out)
{
    dsSTRING prefix, name;
    for (const dsSTRING& text : names) {
        gmSplitAnimReference(text.CStr(), prefix, name);
        // Skips references without a bar and those starting with one.
        if (!prefix.IsEmpty())
            out.Insert(prefix, dsSORTED_KEEP);
    }
}
