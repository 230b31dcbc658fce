// The physics lock (the busy flag's scoped switch into direct access) and
// the physics critical-section guard.

#include <gtest/gtest.h>

#include "engine/physkit/phys_system.h"

namespace {

// A system whose in-callback flag the test sets, as its own passes do.
class CALLBACK_SYSTEM : public physSYSTEM {
public:
    void SetInCallbackForTest(int value) { SetInCallback(value); }
};

TEST(PhysLock, NestedLocksTakeTheBusyFlagOnceAndTheOuterGivesItBack)
{
    {
        physMEQ_LOCK none;   // no system: nothing to take
        EXPECT_FALSE(none.IsTaken());
    }
    CALLBACK_SYSTEM system;
    {
        physMEQ_LOCK outer;
        EXPECT_TRUE(outer.IsTaken());
        EXPECT_EQ(system.GetBusy(), 1);
        {
            physMEQ_LOCK inner;
            EXPECT_FALSE(inner.IsTaken());
        }
        EXPECT_EQ(system.GetBusy(), 1);
    }
    EXPECT_EQ(system.GetBusy(), 0);
    EXPECT_FALSE(system.MayTouchDirectly());
}

TEST(PhysLock, InsideTheSystemsOwnPassesNeitherGuardTakesAnything)
{
    CALLBACK_SYSTEM system;
    system.SetInCallbackForTest(1);
    EXPECT_TRUE(system.MayTouchDirectly());
    {
        physMEQ_LOCK lock;
        EXPECT_FALSE(lock.IsTaken());
        EXPECT_EQ(system.GetBusy(), 0);
        physCRITICAL_GUARD guard;
        EXPECT_FALSE(guard.IsTaken());
    }
    EXPECT_EQ(system.GetBusy(), 0);
    system.SetInCallbackForTest(0);
}

TEST(PhysLock, TheCriticalSectionGuardEntersOnlyWhenNeitherFlagIsSet)
{
    struct CASE {
        const char* what;
        int busy;
        int inCallback;
        bool enters;
    };
    const CASE cases[] = {
        {"idle", 0, 0, true},
        {"busy", 1, 0, false},
        {"in callback", 0, 1, false},
        {"both", 1, 1, false},
    };
    CALLBACK_SYSTEM system;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        system.SetBusy(c.busy);
        system.SetInCallbackForTest(c.inCallback);
        {
            physCRITICAL_GUARD guard;
            EXPECT_EQ(guard.IsTaken(), c.enters);
            // The section is recursive: a nested guard on the same thread
            // enters again.
            physCRITICAL_GUARD nested;
            EXPECT_EQ(nested.IsTaken(), c.enters);
        }
    }
    system.SetBusy(0);
    system.SetInCallbackForTest(0);
}

}   // namespace
