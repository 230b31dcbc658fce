#include "engine/env/env_flares.h"

#include <memory>

void gsFLARE::SetState(int32_t view, gsFLARE_STATE state)
{
    if (view >= 0 && view < MAX_VIEWS)
        m_states[view] = state;
}

void gsFLARE::SetAllOff()
{
    for (gsFLARE_STATE& state : m_states)
        state = gsFLARE_OFF;
}

gsFLARE_STATE gsFLARE::GetState(int32_t view) const
{
    return view >= 0 && view < MAX_VIEWS ? m_states[view] : gsFLARE_OFF;
}

void gsFLARE_MNG::Prune()
{
    for (int32_t i = m_flares.Count() - 1; i >= 0; --i)
        if (m_flares[i]->GetRefCount() <= 1)
            m_flares.Erase(i);
}

dsREF_PTR<gsFLARE> gsFLARE_MNG::LoadFlare(const char* name)
{
    if (!name || !*name)
        return {};
    Prune();
    for (const dsREF_PTR<gsFLARE>& flare : m_flares)
        if (flare->GetName() == name)
            return flare;
    dsREF_PTR<gsFLARE> made(new gsFLARE(dsSTRING(name)));
    m_flares.Push(made);
    return made;
}

int32_t gsFLARE_MNG::Count()
{
    Prune();
    return m_flares.Count();
}

namespace {

std::unique_ptr<gsFLARE_MNG>& FlareManagerSlot()
{
    static std::unique_ptr<gsFLARE_MNG> manager;
    return manager;
}

}   // namespace

gsFLARE_MNG* gsGetFlareManager() { return FlareManagerSlot().get(); }

bool gsCreateFlareManager()
{
    if (!FlareManagerSlot())
        FlareManagerSlot() = std::make_unique<gsFLARE_MNG>();
    return true;
}

void gsReleaseFlareManager() { FlareManagerSlot().reset(); }
