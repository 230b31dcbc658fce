#include "engine/phys/phys_body_set.h"

#include "engine/m3d/m3d_matrix.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_instance_side.h"

namespace {

// Few instances carry bodies until the physics system keeps them on the
// instance.
objINSTANCE_SIDE_TABLE<physBODY_SET>& Sets()
{
    static auto* sets = new objINSTANCE_SIDE_TABLE<physBODY_SET>();
    return *sets;
}

}   // namespace

void physBODY_SET::Remove(int32_t index)
{
    if (index < 0 || index >= m_bodies.Count())
        return;
    for (int32_t i = index; i + 1 < m_bodies.Count(); ++i)
        m_bodies[i] = m_bodies[i + 1];
    m_bodies.Truncate(m_bodies.Count() - 1);
}

physBODY_SET* physGetBodySet(const objINSTANCE* instance) { return Sets().Get(instance); }

void physAttachBodySet(objINSTANCE* instance, physBODY_SET* set) { Sets().Attach(instance, set); }

bool physHasBody(const objINSTANCE* instance)
{
    const physBODY_SET* set = physGetBodySet(instance);
    return set && set->Count() > 0;
}

bool physTeleport(objINSTANCE* instance, const m3dMATR& matrix)
{
    if (!physHasBody(instance))
        return false;
    instance->SetMatrix(matrix, 0);
    return true;
}
