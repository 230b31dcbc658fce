/*
 * Keeps one ordered list of weakly held usables and a pointer to the one live system. The first
 * system constructed claims the pointer and gives it up at its termination message or in its
 * destructor, whichever comes first. Adding and removing both go through IndexOf, so a usable has
 * at most one entry.
 */
#include "engine/fsm/use_usable_system.h"

namespace {
useUSABLE_SYSTEM* gUsableSystem = nullptr;
}

useUSABLE::~useUSABLE() = default;

useUSABLE_SYSTEM::useUSABLE_SYSTEM()
{
    if (!gUsableSystem)
        gUsableSystem = this;
}

useUSABLE_SYSTEM::~useUSABLE_SYSTEM()
{
    if (gUsableSystem == this)
        gUsableSystem = nullptr;
}

useUSABLE_SYSTEM* useUSABLE_SYSTEM::Get() { return gUsableSystem; }

int32_t useUSABLE_SYSTEM::IndexOf(const useUSABLE* usable) const
{
    // A dead entry's Get yields null, so a null argument would match it; AddUsable and
    // RemoveUsable turn null away first.
    for (int32_t i = 0; i < m_usables.Count(); ++i)
        if (m_usables[i].Get() == usable)
            return i;
    return -1;
}

void useUSABLE_SYSTEM::AddUsable(useUSABLE* usable)
{
    if (!usable || IndexOf(usable) >= 0)
        return;
    m_usables.PushDefault().Set(usable);
}

void useUSABLE_SYSTEM::RemoveUsable(useUSABLE* usable)
{
    if (!usable)
        return;
    int32_t index = IndexOf(usable);
    if (index >= 0)
        m_usables.Erase(index);
}

void useUSABLE_SYSTEM::RemoveAt(int32_t index)
{
    if (index >= 0 && index < m_usables.Count())
        m_usables.Erase(index);
}

useUSABLE* useUSABLE_SYSTEM::GetAt(int32_t index) const
{
    if (index < 0 || index >= m_usables.Count())
        return nullptr;
    return m_usables[index].Get();
}

int useUSABLE_SYSTEM::DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    // A removed system is no longer the live one (it is destroyed later).
    if (id == iaMSG_TERM && gUsableSystem == this)
        gUsableSystem = nullptr;
    if (id == iaMSG_LEVEL_ENDED) {
        m_usables.Clear();
        m_usables.ShrinkToFit();
        return iaREPLY_CONTINUE;
    }
    return iaOBJECT::DefaultMessage(id, data, sender);
}
