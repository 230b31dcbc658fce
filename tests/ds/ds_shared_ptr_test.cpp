/*
 * Checks dsSHARED_PTR, which keeps its use counts in dsSHARED_COUNT_TABLE and finds them by slot
 * number, with slot 0 for a null pointer. BASE::live counts the objects that exist, so a test can
 * tell exactly when a release deletes one. It is shared by all the tests here, and each sets it to
 * 0 before creating objects.
 */
#include "engine/ds/ds_shared_ptr.h"
#include "tests/support/self_assign.h"

#include <gtest/gtest.h>

namespace {

struct BASE {
    static int live;
    BASE() { ++live; }
    // Being virtual, it lets a DERIVED be deleted through a BASE pointer, and it makes BASE
    // polymorphic, which a dynamic cast down from it requires.
    virtual ~BASE() { --live; }
};
int BASE::live = 0;

struct DERIVED : BASE {
    dsSHARED_PTR<DERIVED> next;
};

TEST(SharedPtr, LastReleaseDeletesAndTheSlotIsReused)
{
    BASE::live = 0;
    // The table is global, so the slot checks are made relative to this starting value.
    int32_t slotsBefore = dsSHARED_COUNT_TABLE::SlotsInUse();

    dsSHARED_PTR<BASE> none;
    dsSHARED_PTR<BASE> nullOwner(nullptr);
    EXPECT_EQ(none.Slot(), 0);
    EXPECT_EQ(nullOwner.Slot(), 0);
    EXPECT_EQ(dsSHARED_COUNT_TABLE::SlotsInUse(), slotsBefore);

    dsSHARED_PTR<BASE> a(new BASE);
    int32_t slot = a.Slot();
    EXPECT_GT(slot, 0);
    EXPECT_EQ(a.UseCount(), 1);
    {
        dsSHARED_PTR<BASE> b = a;
        dsSHARED_PTR<BASE> c;
        c = b;
        EXPECT_EQ(a.UseCount(), 3);
        tvxtest::SelfAssign(c);
        EXPECT_EQ(a.UseCount(), 3);
    }
    EXPECT_EQ(a.UseCount(), 1);
    EXPECT_EQ(BASE::live, 1);
    a.Release();
    EXPECT_EQ(BASE::live, 0);
    EXPECT_FALSE(a);
    EXPECT_EQ(a.Slot(), 0);
    EXPECT_EQ(dsSHARED_COUNT_TABLE::Count(slot), 0);
    a.Release();   // null does nothing

    dsSHARED_PTR<BASE> d(new BASE);
    // The freed slot goes to the next object, so a saved slot number identifies an object only
    // while that object has owners.
    EXPECT_EQ(d.Slot(), slot);
    EXPECT_EQ(dsSHARED_COUNT_TABLE::SlotsInUse(), slotsBefore + 1);
}

TEST(SharedPtr, AssignmentCountsTheSourceBeforeReleasingTheOldTarget)
{
    BASE::live = 0;
    {
        dsSHARED_PTR<DERIVED> p(new DERIVED);
        p->next = dsSHARED_PTR<DERIVED>(new DERIVED);
        p->next->next = dsSHARED_PTR<DERIVED>(new DERIVED);
        EXPECT_EQ(BASE::live, 3);
        p = p->next;   // the old target held the only pointer to the new one
        EXPECT_EQ(BASE::live, 2);
        EXPECT_EQ(p.UseCount(), 1);
        dsSHARED_PTR<BASE> base = p;   // converting copy shares the slot
        EXPECT_EQ(base.Slot(), p.Slot());
        EXPECT_EQ(p.UseCount(), 2);
        // base moves from the second node to the third, which then has two owners: p->next and
        // base.
        base = p->next;
        EXPECT_EQ(p.UseCount(), 1);
        EXPECT_EQ(base.UseCount(), 2);
    }
    EXPECT_EQ(BASE::live, 0);
}

TEST(SharedPtr, MoveAndReset)
{
    BASE::live = 0;
    dsSHARED_PTR<BASE> a(new BASE);
    int32_t slot = a.Slot();
    dsSHARED_PTR<BASE> b(static_cast<dsSHARED_PTR<BASE>&&>(a));
    EXPECT_EQ(a.Slot(), 0);
    EXPECT_EQ(b.Slot(), slot);
    EXPECT_EQ(b.UseCount(), 1);
    b.Reset(new BASE);
    // The count of live objects returns to 1 because Reset deletes the old object when it takes
    // the new one.
    EXPECT_EQ(BASE::live, 1);
    EXPECT_EQ(b.UseCount(), 1);
    b.Reset();
    EXPECT_EQ(BASE::live, 0);
    EXPECT_FALSE(b);
}

TEST(SharedPtr, DynamicCastSharesTheCountOrGivesNull)
{
    BASE::live = 0;
    dsSHARED_PTR<BASE> derived(new DERIVED);
    dsSHARED_PTR<DERIVED> cast = derived.DynamicCast<DERIVED>();
    ASSERT_TRUE(cast);
    EXPECT_EQ(cast.Slot(), derived.Slot());
    EXPECT_EQ(derived.UseCount(), 2);
    derived.Reset();
    EXPECT_EQ(BASE::live, 1);   // the cast keeps it alive
    cast.Reset();
    EXPECT_EQ(BASE::live, 0);

    dsSHARED_PTR<BASE> plain(new BASE);
    EXPECT_FALSE(plain.DynamicCast<DERIVED>());
    // A failed cast must not leave a reference behind.
    EXPECT_EQ(plain.UseCount(), 1);
    EXPECT_FALSE(dsSHARED_PTR<BASE>().DynamicCast<DERIVED>());
}

}   // namespace
