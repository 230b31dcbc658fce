// The side tables that systems keep per instance: what they hold goes with
// the instance, so an instance made later at the same address starts with
// nothing of the old one's.
#include "engine/obj/obj_instance_side.h"

#include <gtest/gtest.h>

#include <new>

#include "engine/obj/obj_instance.h"

namespace {

struct SIDE_COUNTED {
    explicit SIDE_COUNTED(int& deletes) : deletes(deletes) {}
    ~SIDE_COUNTED() { ++deletes; }
    int& deletes;
};

objINSTANCE_SIDE_TABLE<SIDE_COUNTED>& SideTable()
{
    static auto* table = new objINSTANCE_SIDE_TABLE<SIDE_COUNTED>();
    return *table;
}

// One instance's storage, handed out again as a pool would: the second
// instance lands on the first one's address.
struct INSTANCE_SLOT {
    alignas(objINSTANCE) unsigned char bytes[sizeof(objINSTANCE)];
    objINSTANCE* Make() { return new (bytes) objINSTANCE(); }
    static void Destroy(objINSTANCE* instance) { instance->~objINSTANCE(); }
};

TEST(ObjInstanceSide, WhatATableHoldsGoesWithItsInstanceNotToTheNextAtItsAddress)
{
    int deletes = 0;
    INSTANCE_SLOT slot;
    const int32_t before = objCountInstanceSides();
    objINSTANCE* first = slot.Make();
    SideTable().Attach(first, new SIDE_COUNTED(deletes));
    EXPECT_NE(first->GetSideTables(), 0);
    // Held while the instance lives: the shut-down's count would see it.
    EXPECT_EQ(objCountInstanceSides(), before + 1);
    INSTANCE_SLOT::Destroy(first);
    EXPECT_EQ(deletes, 1);
    EXPECT_EQ(objCountInstanceSides(), before);

    objINSTANCE* second = slot.Make();
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(first));
    EXPECT_EQ(SideTable().Get(second), nullptr);
    EXPECT_EQ(second->GetSideTables(), 0);
    INSTANCE_SLOT::Destroy(second);
    EXPECT_EQ(deletes, 1);
}

TEST(ObjInstanceSideTable, OwnsWhatItHoldsPerInstance)
{
    int deletes = 0;
    objINSTANCE instances[3];
    {
        objINSTANCE_SIDE_TABLE<SIDE_COUNTED> table;
        auto* a = new SIDE_COUNTED(deletes);
        auto* b = new SIDE_COUNTED(deletes);
        table.Attach(&instances[0], a);
        table.Attach(&instances[1], b);
        EXPECT_EQ(table.Get(&instances[0]), a);
        EXPECT_EQ(table.Get(&instances[1]), b);
        EXPECT_EQ(table.Get(&instances[2]), nullptr);
        EXPECT_EQ(table.Get(nullptr), nullptr);
        EXPECT_NE(instances[0].GetSideTables(), 0);
        EXPECT_EQ(instances[2].GetSideTables(), 0);

        // Attaching the same object again keeps it; a new one replaces and deletes it.
        table.Attach(&instances[0], a);
        EXPECT_EQ(deletes, 0);
        auto* c = new SIDE_COUNTED(deletes);
        table.Attach(&instances[0], c);
        EXPECT_EQ(deletes, 1);
        EXPECT_EQ(table.Get(&instances[0]), c);

        // Null detaches and deletes, and clears the instance's mark; the
        // other instance keeps its object.
        table.Attach(&instances[0], nullptr);
        EXPECT_EQ(deletes, 2);
        EXPECT_EQ(table.Get(&instances[0]), nullptr);
        EXPECT_EQ(instances[0].GetSideTables(), 0);
        EXPECT_EQ(table.Get(&instances[1]), b);
        table.Attach(&instances[2], new SIDE_COUNTED(deletes));
    }
    // The table deletes what it still holds when it goes, and the instances
    // no longer name it.
    EXPECT_EQ(deletes, 4);
    for (const objINSTANCE& instance : instances)
        EXPECT_EQ(instance.GetSideTables(), 0);
}

}   // namespace
