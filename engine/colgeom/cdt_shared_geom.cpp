/*
 * Manages counted references to shared geometry objects.
 */
#include "engine/colgeom/cdt_shared_geom.h"

cdtSHARED_GEOM::cdtSHARED_GEOM(const m3dOBJECT* object) : m_object(object) {}

bool cdtSHARED_GEOM::SetActive(bool on)
{
    if (m_active == on)
        return false;
    m_active = on;
    return true;
}

void cdtSHARED_GEOM_HOLDER::Set(cdtSHARED_GEOM* object)
{
    if (object == m_object)
        return;
    // The new reference is taken first, so object survives even when releasing the old one frees
    // its last other owner.
    if (object)
        object->AddRef();
    dsRelease(m_object);
    m_object = object;
}

cdtSHARED_GEOM* cdtSHARED_GEOM_HOLDER::GetSharedObject() const
{
    if (m_object)
        m_object->AddRef();
    return m_object;
}
