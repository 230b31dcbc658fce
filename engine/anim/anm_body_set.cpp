/*
 * Keeps a set's flag entries in a list searched from the front, and ties instances to their sets
 * through one program-wide table. Attaching updates the table and then the instance's animation
 * side, so both name the same set. Detaching by id finds the holding instance and attaches null to
 * it, taking that same path.
 */
#include "engine/anim/anm_body_set.h"

#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_instance_side.h"

void objBODY_SET::AddFlagEntry(const anmSEQ_KEY& key, int32_t value) { m_flagEntries.Push(FLAG_ENTRY{key, value}); }

bool objBODY_SET::HasFlagEntry(const anmSEQ_KEY& key, int32_t value) const
{
    for (int32_t i = 0; i < m_flagEntries.Count(); ++i)
        if (m_flagEntries[i].key == key && m_flagEntries[i].value == value)
            return true;
    return false;
}

namespace {

// Few instances animate until the animation system keeps the set on the
// instance. The table forgets an instance when it is destroyed.
objINSTANCE_SIDE_TABLE<objBODY_SET>& Sets()
{
    // Made on first use and never deleted, so instances destroyed during program exit still find
    // the table.
    static auto* sets = new objINSTANCE_SIDE_TABLE<objBODY_SET>();
    return *sets;
}

}   // namespace

objBODY_SET* anmGetBodySet(const objINSTANCE* instance) { return Sets().Get(instance); }

void anmAttachBodySet(objINSTANCE* instance, objBODY_SET* set)
{
    if (!instance)
        return;
    Sets().Attach(instance, set);
    instance->SetAnimSide(set);
}

objBODY_SET* anmFindBodySet(uint32_t setId)
{
    const objINSTANCE* instance = Sets().FindInstance([setId](const objBODY_SET& set) { return set.GetId() == setId; });
    return instance ? Sets().Get(instance) : nullptr;
}

void anmDetachBodySet(uint32_t setId)
{
    if (objINSTANCE* instance = Sets().FindInstance([setId](const objBODY_SET& set) { return set.GetId() == setId; }))
        anmAttachBodySet(instance, nullptr);
}
