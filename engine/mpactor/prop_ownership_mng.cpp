#include "engine/mpactor/prop_ownership_mng.h"

#include "engine/actor/brand.h"
#include "engine/actor/prop_find.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/os/os_stand_in.h"

int32_t mpOWNERSHIP_UNITS::FindOrAdd(dsSTRID name)
{
    if (!name.IsValid())
        return -1;
    const int32_t found = Find(name);
    if (found >= 0)
        return found;
    m_units.Push(UNIT{name, OS_AVAILABLE});
    return m_units.Count() - 1;
}

int32_t mpOWNERSHIP_UNITS::Find(dsSTRID name) const
{
    for (int32_t i = 0; i < m_units.Count(); ++i)
        if (m_units[i].name == name)
            return i;
    return -1;
}

mpOWNERSHIP_STATE mpOWNERSHIP_UNITS::GetState(int32_t index) const
{
    return index >= 0 && index < m_units.Count() ? m_units[index].state : OS_UNDEF;
}

void mpOWNERSHIP_UNITS::SetState(int32_t index, mpOWNERSHIP_STATE state)
{
    if (index >= 0 && index < m_units.Count())
        m_units[index].state = state;
}

TVX_STAND_IN("mpOWNERSHIP_UNITS::Request",
             "grants an available unit at once on this machine; with a session the host answers the request "
             "(OS_PENDING until its record arrives)");
mpOWNERSHIP_STATE mpOWNERSHIP_UNITS::Request(int32_t index)
{
    if (index < 0 || index >= m_units.Count())
        return OS_UNDEF;
    UNIT& unit = m_units[index];
    if (unit.state == OS_AVAILABLE || unit.state == OS_UNDEF)
        unit.state = OS_GRANTED;
    return unit.state;
}

mpOWNERSHIP_STATE mpOWNERSHIP_UNITS::Force(int32_t index)
{
    if (index < 0 || index >= m_units.Count())
        return OS_UNDEF;
    m_units[index].state = OS_GRANTED;
    return OS_GRANTED;
}

bool mpOWNERSHIP_UNITS::Release(int32_t index)
{
    if (index < 0 || index >= m_units.Count() || m_units[index].state != OS_GRANTED)
        return false;
    m_units[index].state = OS_AVAILABLE;
    return true;
}

dsCLASS_MASK propOWNERSHIP_MNG_DESC::s_classMask;

const dsCLASS_MASK& propOWNERSHIP_MNG_DESC::GetClassMask() const { return s_classMask; }

bool propRegisterOwnershipMng()
{
    BRAND_KIND* brand = propGetBrand();
    if (!brand)
        return true;
    if (brand->FindDesc("prop_ownership_mng"))
        return true;
    if (!brand->FindDesc("prop_syncable"))
        propRegisterSyncable();
    return RegisterKindClass<propOWNERSHIP_MNG_DESC, propOWNERSHIP_MNG>("prop_ownership_mng", "prop_syncable", brand,
                                                                        propOWNERSHIP_MNG_DESC::s_classMask,
                                                                        &propGetKindMask(propKIND_SYNCABLE)) != nullptr;
}
