#include "engine/env/vis_system.h"

#include "engine/os/os_stand_in.h"

#include <algorithm>
#include <functional>

TVX_STAND_IN("visSYSTEM", "the visibility system: no visibility domains, every point visible, nothing ever changes");
int32_t visSYSTEM::GetActiveDomainCount() const { return 0; }

bool visSYSTEM::IsVisible(const m3dV& point) const
{
    (void)point;
    return true;
}

int32_t visSYSTEM::AddDomain(uint32_t descFlags, const m3dBOX& box)
{
    visDOMAIN domain;
    domain.descFlags = descFlags;
    domain.box = box;
    m_domains.Push(std::move(domain));
    return m_domains.Count() - 1;
}

void visSYSTEM::ClearDomains()
{
    m_domains.Clear();
    m_registered.Clear();
}

const visDOMAIN* visSYSTEM::GetDomain(int32_t position) const
{
    return position >= 0 && position < m_domains.Count() ? &m_domains[position] : nullptr;
}

int32_t visSYSTEM::RegisterObject(m3dOBJECT* object, int32_t position)
{
    if (!object || position < 0 || position >= m_domains.Count())
        return -1;
    dsVECTOR<m3dOBJECT*>& list = m_domains[position].registered;
    if (list.FindFrom(object) < 0)
        list.Push(object);
    const auto less = [](const m3dOBJECT* a, const m3dOBJECT* b) { return std::less<const m3dOBJECT*>()(a, b); };
    m3dOBJECT** at = std::lower_bound(m_registered.begin(), m_registered.end(), object, less);
    const auto place = int32_t(at - m_registered.begin());
    if (at == m_registered.end() || *at != object)
        m_registered.Insert(place, object);
    return place;
}

void visSYSTEM::UnregisterObject(const m3dOBJECT* object)
{
    // Every registered object is in the sorted list: one not there is in no
    // domain (most static casters join none).
    const auto less = [](const m3dOBJECT* a, const m3dOBJECT* b) { return std::less<const m3dOBJECT*>()(a, b); };
    m3dOBJECT** at = std::lower_bound(m_registered.begin(), m_registered.end(), object, less);
    if (at == m_registered.end() || *at != object)
        return;
    m_registered.Erase(int32_t(at - m_registered.begin()));
    for (visDOMAIN& domain : m_domains) {
        const int32_t i = domain.registered.FindFrom(const_cast<m3dOBJECT*>(object));
        if (i >= 0)
            domain.registered.Erase(i);
    }
}

namespace {

visSYSTEM* gMade = nullptr;

}   // namespace

visSYSTEM& visGetSystem()
{
    static visSYSTEM system;
    gMade = &system;
    return system;
}

visSYSTEM* visFindSystem() { return gMade; }
