// The animation projects' ordered containers: name order, bisection with
// its insertion point, find-or-insert by name and by key, the linear find
// and the schema's two name searches.
#include "engine/anim/anm_containers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

dsVECTOR<dsSTRING> ContainerNames(std::initializer_list<const char*> names)
{
    dsVECTOR<dsSTRING> out;
    for (const char* n : names)
        out.Push(dsSTRING(n));
    return out;
}

struct HOLDING {
    dsSTRING name;
    int32_t value = 0;
};

// Passed to the sorted calls as the way to get an element's name, so they can order whole structs
// by one field.
const char* HoldingName(const HOLDING& h) { return h.name.CStr(); }

}   // namespace

TEST(AnmContainers, NamesSortByteWise)
{
    // The results are compared exactly, so the order must be -1, 0 or 1, not just a sign. A prefix
    // sorts before the longer name. The byte 0xC3 counts as 195 and lands after "z" (122); as a
    // signed char it would be negative and land before it. Null equals the empty string.
    struct CASE {
        const char* a;
        const char* b;
        int32_t order;
    } cases[] = {{"IS_FAKE", "IS_FAKE_SET", -1},
                 {"IS_FAKE_SET", "IS_FAKE", 1},
                 {"abc", "abd", -1},
                 {"b", "abc", 1},
                 {"same", "same", 0},
                 {"", "a", -1},
                 {"\xC3\xA9", "z", 1},
                 {nullptr, "", 0}};
    for (const CASE& c : cases)
        EXPECT_EQ(animNameOrder(c.a, c.b), c.order) << (c.a ? c.a : "null") << " " << c.b;
}

TEST(AnmContainers, FindAndInsertKeepTheVectorSorted)
{
    dsVECTOR<HOLDING> holdings;
    holdings.Push(HOLDING{dsSTRING("alpha"), 1});
    holdings.Push(HOLDING{dsSTRING("gamma"), 3});
    // Starts at a value that is no valid position, so the check for 1 below shows that the failed
    // search wrote it.
    int32_t at = -1;
    EXPECT_EQ(animSortedFind(holdings, "beta", HoldingName, &at), -1);
    EXPECT_EQ(at, 1);
    EXPECT_EQ(animSortedInsert(holdings, HOLDING{dsSTRING("beta"), 2}, HoldingName), 1);
    ASSERT_EQ(holdings.Count(), 3);
    EXPECT_EQ(holdings[2].value, 3);
    EXPECT_EQ(animSortedInsert(holdings, HOLDING{dsSTRING("gamma"), 9}, HoldingName), 2) << "an existing name";
    EXPECT_EQ(holdings.Count(), 3);
    EXPECT_EQ(holdings[2].value, 3) << "nothing inserted or replaced";

    // The list grows to b c d, then a b c d, then a b c d e. That puts "d" at 3, and "cc" would go
    // between "c" at 2 and "d" at 3.
    dsVECTOR<dsSTRING> names = ContainerNames({"b", "d"});
    EXPECT_EQ(animInsertSortedName(names, "c"), 1);
    EXPECT_EQ(animInsertSortedName(names, "a"), 0);
    EXPECT_EQ(animInsertSortedName(names, "e"), 4);
    EXPECT_EQ(animFindSortedName(names, "d"), 3);
    EXPECT_EQ(animFindSortedName(names, "cc", &at), -1);
    EXPECT_EQ(at, 3);

    // By an unsigned key (an interned id's or an object's address).
    dsVECTOR<uintptr_t> keys;
    auto self = [](uintptr_t k) { return k; };
    // Five inserts leave four keys, 10, 20, 40 and the maximum, because the second 10 is already
    // there. Read as signed, the maximum would be -1 and come first.
    for (uintptr_t k : {uintptr_t(40), uintptr_t(10), ~uintptr_t(0), uintptr_t(20), uintptr_t(10)})
        animSortedInsertKey(keys, k, self);
    ASSERT_EQ(keys.Count(), 4);
    EXPECT_EQ(keys[0], 10u);
    EXPECT_EQ(keys[3], ~uintptr_t(0)) << "compared unsigned";
    EXPECT_EQ(animSortedFindKey(keys, 20, self), 1);
}

TEST(AnmContainers, LinearFindAndTheSchemaSearches)
{
    // Unsorted and with "A" twice, so bisection could not be used here.
    const dsVECTOR<dsSTRING> list = ContainerNames({"A", "IS_FAKE_SET", "B", "A"});
    EXPECT_EQ(animFindNameFrom(list, "A", 0), 0);
    // The start index is itself searched: from 0 the first "A" matches, from 1 the next one is at
    // 3.
    EXPECT_EQ(animFindNameFrom(list, "A", 1), 3);
    EXPECT_EQ(animFindNameFrom(list, "A", list.Count()), -1) << "from the list's length";
    EXPECT_EQ(animFindNameFrom(list, "C", 0), -1);
    // The whole name has to match; "IS_FAKE_SET" merely begins with "IS_FAKE" and is not a hit.
    EXPECT_EQ(animFindIsFake(list), -1);
    EXPECT_EQ(animFindIsFakeSet(list), 1);
    EXPECT_EQ(animFindIsFake(ContainerNames({"x", "IS_FAKE"})), 1);
}
