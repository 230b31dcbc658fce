/*
 * Gives each side table a bit of the instance's side mask and uses the bits to find the tables
 * that hold something for an instance. A table enters itself in gSideTables when constructed, its
 * index there sets its bit, and its destructor frees the place for a later table. Forgetting and
 * counting walk the same array.
 */
#include "engine/obj/obj_instance_side.h"

#include <cstdio>

#include "engine/obj/obj_instance.h"
#include "engine/os/os_crash.h"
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
            // Index 0 gives 0x01 and index 7 gives 0x80, so eight tables fill the 8-bit mask
            // exactly.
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
    // A mask of 0x05 reaches tables 0 and 2. The mask is a copy, so a table that clears its bit on
    // the instance during Forget does not disturb the walk.
    for (int32_t i = 0; i < objINSTANCE_SIDE_TABLES; ++i)
        if ((sideBits & (1u << i)) && gSideTables[i])
            gSideTables[i]->Forget(instance);
}

int32_t objCountInstanceSides()
{
    int32_t count = 0;
    for (const objINSTANCE_SIDE_TABLE_BASE* table : gSideTables)
        if (table)
            count += table->Count();
    return count;
}

void objReportInstanceSides()
{
    const int32_t left = objCountInstanceSides();
    char line[96];
    if (left == 0)
        std::snprintf(line, sizeof line, "objects: no body set left at shut-down\n");
    else
        std::snprintf(line, sizeof line, "objects: %d body set%s left at shut-down\n", int(left), left == 1 ? "" : "s");
    osDebugPrint(line);
}
