// The ownership units on a machine without a network: found or added by
// name, granted at once, forced and released.
#include <gtest/gtest.h>

#include "engine/mpactor/prop_ownership_mng.h"

namespace {

TEST(MpOwnershipUnits, FindOrAddKeepsOneUnitPerName)
{
    mpOWNERSHIP_UNITS units;
    const int32_t a = units.FindOrAdd(dsSTRID("bench_smt_global"));
    const int32_t b = units.FindOrAdd(dsSTRID("lever_smt_global"));
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(units.FindOrAdd(dsSTRID("bench_smt_global")), a);
    EXPECT_EQ(units.Find(dsSTRID("lever_smt_global")), b);
    EXPECT_EQ(units.Find(dsSTRID("none")), -1);
    EXPECT_EQ(units.FindOrAdd(dsSTRID()), -1);
    EXPECT_EQ(units.Count(), 2);
    EXPECT_EQ(units.GetState(a), OS_AVAILABLE);
}

TEST(MpOwnershipUnits, RequestsAnswerTheStateAfterwards)
{
    // What a request, a forcing request and a release make of each state.
    const struct CASE {
        mpOWNERSHIP_STATE before;
        mpOWNERSHIP_STATE requested;
        mpOWNERSHIP_STATE forced;
        bool released;
    } cases[] = {
        {OS_AVAILABLE, OS_GRANTED, OS_GRANTED, false},
        {OS_GRANTED, OS_GRANTED, OS_GRANTED, true},
        {OS_OCCUPIED, OS_OCCUPIED, OS_GRANTED, false},
        {OS_PENDING, OS_PENDING, OS_GRANTED, false},
    };
    for (const CASE& c : cases) {
        mpOWNERSHIP_UNITS units;
        const int32_t unit = units.FindOrAdd(dsSTRID("unit"));
        units.SetState(unit, c.before);
        EXPECT_EQ(units.Request(unit), c.requested) << c.before;
        EXPECT_EQ(units.GetState(unit), c.requested) << c.before;
        units.SetState(unit, c.before);
        EXPECT_EQ(units.Force(unit), c.forced) << c.before;
        units.SetState(unit, c.before);
        EXPECT_EQ(units.Release(unit), c.released) << c.before;
        EXPECT_EQ(units.GetState(unit), c.released ? OS_AVAILABLE : c.before) << c.before;
    }
    // An index that names no unit.
    mpOWNERSHIP_UNITS units;
    for (const int32_t index : {-1, 0, 5}) {
        EXPECT_EQ(units.Request(index), OS_UNDEF);
        EXPECT_EQ(units.Force(index), OS_UNDEF);
        EXPECT_FALSE(units.Release(index));
        EXPECT_EQ(units.GetState(index), OS_UNDEF);
    }
}

}   // namespace
