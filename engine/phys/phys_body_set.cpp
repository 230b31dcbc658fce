#include "engine/phys/phys_body_set.h"

#include "engine/m3d/m3d_matrix.h"
#include "engine/obj/obj_instance.h"

namespace {

struct LINK {
    const objINSTANCE* instance;
    physBODY_SET* set;
};

// Few instances carry bodies; a list is enough until the physics system
// keeps the link on the instance.
dsVECTOR<LINK>& Links()
{
    static dsVECTOR<LINK>* links = new dsVECTOR<LINK>();
    return *links;
}

int32_t FindLink(const objINSTANCE* instance)
{
    const dsVECTOR<LINK>& links = Links();
    for (int32_t i = 0; i < links.Count(); ++i)
        if (links[i].instance == instance)
            return i;
    return -1;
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

physBODY_SET* physGetBodySet(const objINSTANCE* instance)
{
    const int32_t i = instance ? FindLink(instance) : -1;
    return i >= 0 ? Links()[i].set : nullptr;
}

void physAttachBodySet(objINSTANCE* instance, physBODY_SET* set)
{
    if (!instance)
        return;
    dsVECTOR<LINK>& links = Links();
    const int32_t i = FindLink(instance);
    if (i >= 0) {
        if (links[i].set != set)
            delete links[i].set;
        if (set) {
            links[i].set = set;
            return;
        }
        links[i] = links[links.Count() - 1];
        links.Truncate(links.Count() - 1);
        return;
    }
    if (set)
        links.Push(LINK{instance, set});
}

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
