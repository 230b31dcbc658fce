#include "engine/player/plr_ui_observer.h"

#include <strings.h>

namespace {

plrUI_OBSERVER* gObserver = nullptr;

// The "nameInst" text of a parameter list; empty when missing.
dsSTRING NameInst(const dsPARAM_LIST_VIEW& params)
{
    const dsPARAM* entry = params.FindByName("nameInst");
    return entry ? entry->value.AsString() : dsSTRING();
}

}   // namespace

plrUI_OBSERVER::~plrUI_OBSERVER()
{
    if (gObserver == this)
        gObserver = nullptr;
}

int plrUI_OBSERVER::FindNavIndicator(const char* nameInst) const
{
    if (!nameInst || !*nameInst)
        return -1;
    for (int i = 0; i < m_indicators.Count(); ++i)
        if (strcasecmp(NameInst(m_indicators[i]).CStr(), nameInst) == 0)
            return i;
    return -1;
}

bool plrUI_OBSERVER::RegisterNavIndicator(const dsPARAM_LIST_VIEW& params)
{
    const dsSTRING name = NameInst(params);
    if (name.IsEmpty())
        return false;
    const int index = FindNavIndicator(name.CStr());
    if (index >= 0)
        m_indicators[index].Assign(params);
    else
        m_indicators.PushDefault().Assign(params);
    return true;
}

bool plrUI_OBSERVER::RemoveNavIndicator(const dsPARAM_LIST_VIEW& params)
{
    const int index = FindNavIndicator(NameInst(params).CStr());
    if (index < 0)
        return false;
    m_indicators.Erase(index);
    return true;
}

plrUI_OBSERVER* plrGetUiObserver() { return gObserver; }

void plrSetUiObserver(plrUI_OBSERVER* observer) { gObserver = observer; }
