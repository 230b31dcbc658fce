/*
 * Checks the sorted arrays for int, record, pair, pointer and string keys, which share the same
 * Insert and Find behaviour but compare keys differently. Insert takes a mode that decides what
 * happens when the key is already present, and it returns the element's index or -1 when refused.
 * Make fills its arrays through Insert as well, so the int tests depend on it from the start.
 */
#include "engine/ds/ds_sorted_array.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ds/ds_string.h"

namespace {

dsSORTED_INT_VECTOR Make(std::initializer_list<int> keys)
{
    dsSORTED_INT_VECTOR a;
    // Duplicate mode keeps repeated keys, so a list such as {2, 2, 2} yields three elements in
    // whatever order the keys are given.
    for (int k : keys)
        a.Insert(k, dsSORTED_DUPLICATE);
    return a;
}

std::vector<int> Keys(const dsSORTED_INT_VECTOR& a) { return std::vector<int>(a.begin(), a.end()); }

TEST(SortedVector, InsertModesOnHitAndMiss)
{
    struct CASE {
        int key, mode, index;
        std::vector<int> after;
    };
    // The lower bound is the first element not less than the key. In {1, 3, 5}, key 4 lands at
    // index 2 before the 5, key 0 at index 0, and key 9 at the end, index 3.
    const CASE cases[] = {
        {3, 0, 1, {1, 3, 5}},                               // replace: same index, three elements
        {3, 1, 1, {1, 3, 5}},                               // keep
        {3, 3, 1, {1, 3, 3, 5}},                            // duplicate at the hit index
        {3, 2, -1, {1, 3, 5}},                              // any other mode refuses a hit
        {3, 7, -1, {1, 3, 5}},   {4, 0, 2, {1, 3, 4, 5}},   // a miss goes to the lower bound in every mode
        {4, 1, 2, {1, 3, 4, 5}}, {4, 2, 2, {1, 3, 4, 5}}, {4, 3, 2, {1, 3, 4, 5}},
        {0, 2, 0, {0, 1, 3, 5}}, {9, 2, 3, {1, 3, 5, 9}},
    };
    for (const CASE& c : cases) {
        dsSORTED_INT_VECTOR a = Make({1, 3, 5});
        EXPECT_EQ(a.Insert(c.key, c.mode), c.index) << "key " << c.key << " mode " << c.mode;
        EXPECT_EQ(Keys(a), c.after) << "key " << c.key << " mode " << c.mode;
    }
}

TEST(SortedVector, FindOnEmptyAndFilledArrays)
{
    dsSORTED_INT_VECTOR a;
    EXPECT_EQ(a.Find(1), -1);
    EXPECT_EQ(a.Insert(5, 1), 0);
    a = Make({-7, -1, 2, 2, 2, 40});
    EXPECT_EQ(a.Find(-7), 0);
    EXPECT_EQ(a.Find(2), 2);   // the first of equal keys
    EXPECT_EQ(a.Find(40), 5);
    EXPECT_EQ(a.Find(3), -1);
    EXPECT_EQ(a.Find(-100), -1);
    EXPECT_EQ(a.Find(100), -1);
    // The 2s sit at indices 2 to 4, so a search from 3 finds the second of them and a search from
    // 5 finds none.
    EXPECT_EQ(a.FindFrom(2, 3), 3);
    EXPECT_EQ(a.FindFrom(2, 5), -1);
    // The arguments are a start and a count: -1 and the first two 2s go, and one 2 remains.
    a.RemoveRange(1, 3);
    EXPECT_EQ(Keys(a), (std::vector<int>{-7, 2, 40}));
}

// Each family orders by its own rule: unsigned first words put 0xFFFFFFFF
// last, signed pair keys put -1 first.
TEST(SortedVector, KeyFamiliesCompareByTheirOwnRule)
{
    struct REC16 {
        uint32_t key, a, b, c;
    };
    dsSORTED_RECORD_VECTOR<REC16> records;
    records.Insert(REC16{0xFFFFFFFFu, 1, 0, 0}, 1);
    records.Insert(REC16{1, 2, 0, 0}, 1);
    records.Insert(REC16{0x80000000u, 3, 0, 0}, 1);
    EXPECT_EQ(records[0].key, 1u);
    EXPECT_EQ(records[1].key, 0x80000000u);
    EXPECT_EQ(records[2].key, 0xFFFFFFFFu);
    EXPECT_EQ(records.Find(0xFFFFFFFFu), 2);
    // The first word alone decides a hit. Replacing then swaps in the whole record, so `a` changes
    // from 2 to 9.
    EXPECT_EQ(records.Insert(REC16{1, 9, 0, 0}, 0), 0);
    EXPECT_EQ(records[0].a, 9u);

    dsSORTED_PAIR_VECTOR<float> pairs;
    pairs.Insert({1, 0.5f}, 1);
    pairs.Insert({-1, 1.5f}, 1);
    pairs.Insert({0x7fffffff, 2.5f}, 1);
    EXPECT_EQ(pairs[0].key, -1);
    EXPECT_EQ(pairs[2].key, 0x7fffffff);
    EXPECT_EQ(pairs.Find(1), 1);
    // The payload 0.0f differs from the stored 0.5f, yet the pair is found, because only the key
    // is compared.
    EXPECT_EQ(pairs.Find(dsSORT_PAIR<float>{1, 0.0f}), 1);

    // Addresses within one array rise with the index, which makes the expected order known.
    int objects[3];
    dsSORTED_PTR_VECTOR<int*> pointers;
    pointers.Insert(&objects[2], 1);
    pointers.Insert(&objects[0], 1);
    pointers.Insert(&objects[1], 1);
    EXPECT_EQ(pointers[0], &objects[0]);
    EXPECT_EQ(pointers[2], &objects[2]);
    EXPECT_EQ(pointers.Find(&objects[1]), 1);
}

TEST(SortedVector, StringsSortByteWiseAndShareTheirBuffers)
{
    dsSORTED_STRING_VECTOR a;
    const char* texts[] = {"beta", "Alpha", "alpha", "", "\xC3\xA9t\xC3\xA9", "beta2"};
    for (const char* t : texts)
        a.Insert(dsSTRING(t), 1);
    ASSERT_EQ(a.Count(), 6);
    std::vector<std::string> order;
    for (const dsSTRING& s : a)
        order.push_back(s.CStr());
    // Upper case comes before lower case, a prefix before the longer text, and the byte 0xC3 after
    // all ASCII letters.
    EXPECT_EQ(order, (std::vector<std::string>{"", "Alpha", "alpha", "beta", "beta2", "\xC3\xA9t\xC3\xA9"}));

    EXPECT_EQ(a.Find("beta"), 3);
    EXPECT_EQ(a.Find(dsSTRING("beta2")), 4);
    EXPECT_EQ(a.Find("gamma"), -1);
    EXPECT_EQ(a.FindFrom("alpha", 0), 2);
    EXPECT_EQ(a.FindFrom("alpha", 3), -1);

    EXPECT_EQ(dsSORTED_STRING_VECTOR::CompareKeys("a", "b"), -1);
    EXPECT_EQ(dsSORTED_STRING_VECTOR::CompareKeys("b", "a"), 1);
    EXPECT_EQ(dsSORTED_STRING_VECTOR::CompareKeys("b", "b"), 0);
    EXPECT_EQ(dsSORTED_STRING_VECTOR::CompareKeys("\xC3", "a"), 1);   // bytes compare unsigned

    dsSTRING held("delta");
    EXPECT_EQ(a.Insert(held, 3), 5);
    EXPECT_EQ(held.GetRefCount(), 2);   // the array shares the buffer
    // Takes out "beta2" at index 4 and "delta" at index 5, so the array's share of the buffer is
    // released.
    a.RemoveRange(4, 2);
    EXPECT_EQ(held.GetRefCount(), 1);   // removal released it
    EXPECT_EQ(a.Find("beta2"), -1);
}

TEST(SortedVector, InsertOfItsOwnElement)
{
    dsSORTED_INT_VECTOR a = Make({1, 2, 3, 4});
    a.Reserve(4);
    a.ShrinkToFit();
    int copyOf = a[2];
    // The key refers to an element of the array itself, and inserting shifts elements, so its
    // value has to be taken before anything moves.
    EXPECT_EQ(a.Insert(a[2], dsSORTED_DUPLICATE), 2);
    EXPECT_EQ(Keys(a), (std::vector<int>{1, 2, 3, 3, 4}));
    // a[3] is the second 3, but the hit is reported at the first equal key, index 2.
    EXPECT_EQ(a.Insert(a[3], dsSORTED_REPLACE), 2);
    EXPECT_EQ(a[2], copyOf);
}

}   // namespace
