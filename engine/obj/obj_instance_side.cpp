#include "engine/obj/obj_instance_side.h"

#include "engine/obj/obj_instance.h"
#include "engine/os/os_fatal.h"

namespace {

// The tables by bit; null where a bit is free.
objINSTANCE_SIDE_TABLE_BASE* gSideTables[objINSTANCE_SIDE_TABLES] = {};

}   // namespace

objINSTANCE_SIDE_TABLE_BASE::objINSTANCE_SIDE_TABLE_BASE()
{
    for (int32_t i = 0; i < objINSTANCE_SIDE_TABLES; ++i)
        if (!gSideTables[i]) {
            gSideTables[i] = this;
            m_bit = static_cast<uint8_t>(1u << i);
            return;
        }
    osFatal("more instance side tables than the instance has bits for");
}

objINSTANCE_SIDE_TABLE_BASE::~objINSTANCE_SIDE_TABLE_BASE()
{
    for (int32_t i = 0; i < objINSTANCE_SIDE_TABLES; ++i)
        if (gSideTables[i] == this)
            gSideTables[i] = nullptr;
}

void objINSTANCE_SIDE_TABLE_BASE::Mark(objINSTANCE* instance, bool holds) const
{
    instance->MarkSideTable(m_bit, holds);
}

void objForgetInstanceSides(objINSTANCE* instance, uint8_t sideBits)
{
    for (int32_t i = 0; i < objINSTANCE_SIDE_TABLES; ++i)
        if ((sideBits & (1u << i)) && gSideTables[i])
            gSideTables[i]->Forget(instance);
}
