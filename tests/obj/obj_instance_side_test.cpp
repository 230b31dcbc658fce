#include <gtest/gtest.h>

#include "engine/obj/obj_instance_side.h"

namespace {

// Counts how many of its kind are alive, so a test sees what the table deletes.
struct COUNTED {
    static inline int alive = 0;
    COUNTED() { ++alive; }
    ~COUNTED() { --alive; }
};

// The table only compares instance addresses.
const objINSTANCE* Instance(int n)
{
    static char storage[4];
    return reinterpret_cast<const objINSTANCE*>(&storage[n]);
}

TEST(ObjInstanceSideTable, OwnsWhatItHoldsPerInstance)
{
    {
        objINSTANCE_SIDE_TABLE<COUNTED> table;
        auto* a = new COUNTED;
        auto* b = new COUNTED;
        table.Attach(Instance(0), a);
        table.Attach(Instance(1), b);
        EXPECT_EQ(table.Get(Instance(0)), a);
        EXPECT_EQ(table.Get(Instance(1)), b);
        EXPECT_EQ(table.Get(Instance(2)), nullptr);
        EXPECT_EQ(table.Get(nullptr), nullptr);

        // Attaching the same object again keeps it; a new one replaces and deletes it.
        table.Attach(Instance(0), a);
        EXPECT_EQ(COUNTED::alive, 2);
        auto* c = new COUNTED;
        table.Attach(Instance(0), c);
        EXPECT_EQ(COUNTED::alive, 2);
        EXPECT_EQ(table.Get(Instance(0)), c);

        // Null detaches and deletes; the other instance keeps its object.
        table.Attach(Instance(0), nullptr);
        EXPECT_EQ(COUNTED::alive, 1);
        EXPECT_EQ(table.Get(Instance(0)), nullptr);
        EXPECT_EQ(table.Get(Instance(1)), b);
        table.Attach(Instance(2), new COUNTED);
    }
    // The table deletes what it still holds when it goes.
    EXPECT_EQ(COUNTED::alive, 0);
}

}   // namespace
