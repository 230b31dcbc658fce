#include "engine/anim/anm_anim_ref.h"

#include <cstring>

void gmSplitAnimReference(const char* text, dsSTRING& prefix, dsSTRING& name)
{
    const char* whole = text ? text : "";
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

void gmCollectExternalProjects(const dsVECTOR<dsSTRING>& names, dsSORTED_STRING_VECTOR& out)
{
    dsSTRING prefix, name;
    for (const dsSTRING& text : names) {
        gmSplitAnimReference(text.CStr(), prefix, name);
        if (!prefix.IsEmpty())
            out.Insert(prefix, dsSORTED_KEEP);
    }
}
