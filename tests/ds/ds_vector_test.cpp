/*
 * Drives dsVECTOR through growth, insertion, removal, assignment and bytewise relocation,
 * comparing contents, counts and capacities with literal expectations. Ownership is checked with
 * an element type that owns heap memory and keeps a static count of live instances, while plain
 * int serves where only values and capacities matter. The fixture zeroes that count before a test
 * and demands zero after it, so the vectors must be gone when the test body returns. Fill pushes 0
 * to n-1 and Values flattens a vector to ints, which lets expectations be written as ordinary
 * lists.
 */
#include "engine/ds/ds_vector.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// An element that owns a heap cell, so a stale or double copy/destroy shows
// up under AddressSanitizer, and counts how many instances are alive.
struct COUNTED {
    // Signed, so one destruction too many shows as a negative count instead of wrapping round.
    static int live;
    int* cell;

    // The default value -1 never comes out of Fill, so default-made elements stand out in the
    // Resize and PushDefault checks.
    COUNTED() : cell(new int(-1)) { ++live; }
    COUNTED(int v) : cell(new int(v)) { ++live; }
    COUNTED(const COUNTED& o) : cell(new int(*o.cell)) { ++live; }
    // Writes into the cell the target already owns, so neither the allocation nor the live count
    // changes. The target must be a constructed object; on raw storage this would write through an
    // indeterminate pointer.
    COUNTED& operator=(const COUNTED& o)
    {
        *cell = *o.cell;
        return *this;
    }
    ~COUNTED()
    {
        delete cell;
        --live;
    }
    int Value() const { return *cell; }
    bool operator==(const COUNTED& o) const { return *cell == *o.cell; }
};
int COUNTED::live = 0;

class VectorTest : public ::testing::Test {
protected:
    // The counter is static and outlives a test, so an unbalanced one would otherwise spoil those
    // after it.
    void SetUp() override { COUNTED::live = 0; }
    void TearDown() override { EXPECT_EQ(COUNTED::live, 0) << "copies and destroys unbalanced"; }
};

std::vector<int> Values(const dsVECTOR<COUNTED>& v)
{
    std::vector<int> out;
    for (const COUNTED& c : v)
        out.push_back(c.Value());
    return out;
}

// Pushes temporaries that die at the end of the statement, so the vector has to hold copies of its
// own. On an empty vector the value equals the index.
void Fill(dsVECTOR<COUNTED>& v, int n)
{
    for (int i = 0; i < n; ++i)
        v.Push(COUNTED(i));
}

TEST_F(VectorTest, EmptyVectorHoldsNothing)
{
    dsVECTOR<COUNTED> v;
    EXPECT_EQ(v.Data(), nullptr);
    EXPECT_EQ(v.Count(), 0);
    EXPECT_EQ(v.Capacity(), 0);
    EXPECT_EQ(v.FindFrom(COUNTED(1)), -1);
}

TEST_F(VectorTest, PushGrowsToTwiceTheCapacity)
{
    dsVECTOR<int> v;
    std::vector<int> capacities;
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(v.Push(i * 10), i);
        capacities.push_back(v.Capacity());
    }
    // A push into a full vector doubles it: the fifth goes from 4 to 8, the ninth from 8 to 16.
    // Zero has to step to 1, since doubling it would stay at zero.
    EXPECT_EQ(capacities, (std::vector<int>{1, 2, 4, 4, 8, 8, 8, 8, 16}));
    EXPECT_EQ(v[8], 80);
    EXPECT_EQ(v.Last(), 80);
}

TEST_F(VectorTest, PushOfOwnElementAtFullCapacityCopiesTheRightValue)
{
    for (int index = 0; index < 4; ++index) {
        dsVECTOR<COUNTED> v;
        Fill(v, 4);
        // Four pushes end at capacity 4, so the next one must reallocate while its argument still
        // refers into the old buffer. Releasing that buffer before the copy would read freed
        // memory.
        ASSERT_EQ(v.Count(), v.Capacity());
        v.Push(v[index]);
        EXPECT_EQ(v.Capacity(), 8);
        EXPECT_EQ(v.Last().Value(), index);
        EXPECT_EQ(v[index].Value(), index);
    }
}

// Inserting a range that lies in the vector itself, with and without a
// reallocation, from before, across and after the insert position.
TEST_F(VectorTest, InsertRangeFromItself)
{
    struct CASE {
        int position, from, n;
        bool room;   // capacity available, so no reallocation
    };
    // In {3, 2, 3, true} the source 2 3 4 straddles the gap: 2 stays put while 3 and 4 shift right
    // by three. The result must be 0 1 2 2 3 4 3 4 5, which a plain copy after the shift would get
    // wrong.
    const CASE cases[] = {
        {0, 0, 6, false}, {6, 0, 6, false}, {3, 0, 2, false}, {2, 3, 3, false}, {2, 1, 4, false},
        {1, 4, 2, true},  {4, 1, 2, true},  {3, 2, 3, true},  {0, 5, 1, true},  {5, 0, 6, true},
    };
    for (const CASE& c : cases) {
        dsVECTOR<COUNTED> v;
        if (c.room)
            v.Reserve(32);
        Fill(v, 6);
        // Six pushes leave capacity 8, where an insert of two would still fit; shrinking to 6
        // forces the reallocation.
        if (!c.room)
            v.ShrinkToFit();   // full: the insert must reallocate
        std::vector<int> expected = Values(v);
        // Copied out first, because std::vector does not allow inserting a range of its own
        // iterators.
        std::vector<int> source(expected.begin() + c.from, expected.begin() + c.from + c.n);
        expected.insert(expected.begin() + c.position, source.begin(), source.end());

        EXPECT_TRUE(v.InsertRange(c.position, v.Data() + c.from, c.n));
        EXPECT_EQ(Values(v), expected) << "position " << c.position << " from " << c.from << " n " << c.n;
        if (!c.room) {
            EXPECT_EQ(v.Capacity(), 12);   // max(2 x 6, 6 + n)
        }
    }
}

TEST_F(VectorTest, InsertRangeGrowthAndBadArguments)
{
    dsVECTOR<int> v;
    int data[5] = {1, 2, 3, 4, 5};
    // From an empty vector the capacity is max(0, 3) = 3, with no rounding up.
    EXPECT_TRUE(v.InsertRange(0, data, 3));
    EXPECT_EQ(v.Capacity(), 3);
    EXPECT_TRUE(v.InsertRange(1, data + 3, 2));   // max(6, 5)
    EXPECT_EQ(v.Capacity(), 6);
    EXPECT_EQ(v.Count(), 5);
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[1], 4);
    EXPECT_EQ(v[2], 5);
    EXPECT_EQ(v[3], 2);
    // With five elements the valid positions are 0 to 5, so 6 is refused while 5 would mean
    // appending.
    EXPECT_FALSE(v.InsertRange(6, data, 1));
    EXPECT_FALSE(v.InsertRange(-1, data, 1));
    EXPECT_FALSE(v.InsertRange(0, data, -2));
    EXPECT_EQ(v.Count(), 5);
}

TEST_F(VectorTest, ReserveShrinkAndResizeReallocateExactly)
{
    dsVECTOR<COUNTED> v;
    v.Reserve(5);
    EXPECT_EQ(v.Capacity(), 5);
    // A smaller reserve leaves the buffer alone; only ShrinkToFit gives memory back.
    v.Reserve(3);
    EXPECT_EQ(v.Capacity(), 5);
    Fill(v, 3);
    v.ShrinkToFit();
    EXPECT_EQ(v.Capacity(), 3);

    v.Resize(7, v[1]);   // the fill value lives in the vector that reallocates
    EXPECT_EQ(v.Capacity(), 7);
    EXPECT_EQ(Values(v), (std::vector<int>{0, 1, 2, 1, 1, 1, 1}));
    v.Resize(2);
    EXPECT_EQ(v.Count(), 2);
    EXPECT_EQ(v.Capacity(), 7);
    // Grows inside the kept buffer. Slots 2 and 3 held 2 and 1 before the cut, so reading -1 there
    // proves they were built anew.
    v.Resize(4);
    EXPECT_EQ(Values(v), (std::vector<int>{0, 1, -1, -1}));

    v.Clear();
    EXPECT_EQ(v.Count(), 0);
    EXPECT_EQ(v.Capacity(), 7);
    v.ShrinkToFit();
    EXPECT_EQ(v.Data(), nullptr);
    EXPECT_EQ(v.Capacity(), 0);
}

TEST_F(VectorTest, TruncateAndEraseDestroyTheRemovedElements)
{
    dsVECTOR<COUNTED> v;
    Fill(v, 8);
    v.Erase(2, 3);
    EXPECT_EQ(Values(v), (std::vector<int>{0, 1, 5, 6, 7}));
    v.Erase(3, 100);   // clipped to the elements present
    EXPECT_EQ(Values(v), (std::vector<int>{0, 1, 5}));
    // A single index outside the elements is ignored on either side.
    v.Erase(5);
    v.Erase(-1);
    EXPECT_EQ(v.Count(), 3);
    v.Truncate(1);
    EXPECT_EQ(Values(v), (std::vector<int>{0}));
    // Read while the vector still lives, so the removed elements must have been destroyed at once,
    // not at its end.
    EXPECT_EQ(COUNTED::live, 1);
    EXPECT_TRUE(v.Pop());
    EXPECT_FALSE(v.Pop());
}

TEST_F(VectorTest, AssignKeepsTheBufferOnlyWhenItFitsExactly)
{
    dsVECTOR<COUNTED> a, b;
    Fill(a, 3);
    Fill(b, 5);
    b.Reserve(8);
    b.Assign(a);
    EXPECT_EQ(Values(b), Values(a));
    EXPECT_EQ(b.Capacity(), 3);   // freed and rebuilt for the 3 copies

    dsVECTOR<COUNTED> c;
    // Capacity 3 equals the count of a, the one case here where the buffer address must survive
    // the assignment.
    c.Reserve(3);
    const COUNTED* kept = c.Data();
    c.Assign(a);
    EXPECT_EQ(c.Data(), kept);
    EXPECT_EQ(Values(c), Values(a));

    a.Assign(a);   // same items: nothing happens
    EXPECT_EQ(Values(a), (std::vector<int>{0, 1, 2}));

    dsVECTOR<COUNTED> d(a);
    dsVECTOR<COUNTED> e;
    e = d;
    EXPECT_EQ(Values(e), Values(a));
    dsVECTOR<COUNTED> f(static_cast<dsVECTOR<COUNTED>&&>(e));
    EXPECT_EQ(e.Count(), 0);
    EXPECT_EQ(Values(f), Values(a));
}

TEST_F(VectorTest, AppendBuildsTheConcatenation)
{
    dsVECTOR<COUNTED> a, b;
    Fill(a, 3);
    Fill(b, 2);
    a.Append(b);
    EXPECT_EQ(Values(a), (std::vector<int>{0, 1, 2, 0, 1}));
    // Append allocates exactly 3 + 2, not the doubled 6 a push would give.
    EXPECT_EQ(a.Capacity(), 5);
    a.Append(a);
    EXPECT_EQ(Values(a), (std::vector<int>{0, 1, 2, 0, 1, 0, 1, 2, 0, 1}));
    dsVECTOR<COUNTED> empty;
    a.Append(empty);
    EXPECT_EQ(a.Count(), 10);
}

// Elements relocated in are moved bytewise, never copied or destroyed on
// the way; a vector whose elements were released by hand drops them
// without destroying them again.
TEST_F(VectorTest, RelocatedElementsMoveInOnceAndDropWithoutDestruction)
{
    // Raw bytes get no destructor calls at scope end, so whoever takes the elements over must
    // destroy them.
    alignas(COUNTED) unsigned char raw[sizeof(COUNTED) * 3];
    COUNTED* source = reinterpret_cast<COUNTED*>(raw);
    for (int i = 0; i < 3; ++i)
        new (source + i) COUNTED(10 + i);
    dsVECTOR<COUNTED> v;
    Fill(v, 2);
    v.AppendRelocated(source, 3, nullptr);
    EXPECT_EQ(Values(v), (std::vector<int>{0, 1, 10, 11, 12}));
    EXPECT_EQ(v.Capacity(), 5);
    // Two from Fill plus three relocated; a copy left behind would raise this.
    EXPECT_EQ(COUNTED::live, 5);
    v.AppendRelocated(source, 0, nullptr);
    EXPECT_EQ(v.Count(), 5);

    // Declared before the vector that uses it, so it is destroyed after that vector.
    dsARENA arena;
    dsVECTOR<COUNTED> inArena;
    for (int i = 0; i < 2; ++i)
        new (source + i) COUNTED(20 + i);
    inArena.AppendRelocated(source, 2, &arena);
    EXPECT_TRUE(dsArenaOwns(inArena.Data()));
    EXPECT_EQ(Values(inArena), (std::vector<int>{20, 21}));

    // Ends the elements by hand; without the drop below, the vector's destructor would delete
    // their cells a second time.
    for (COUNTED& c : v)
        c.~COUNTED();
    v.DropUndestroyed();
    EXPECT_EQ(v.Count(), 0);
    EXPECT_EQ(v.Capacity(), 0);
    EXPECT_EQ(v.Data(), nullptr);
    // The two in the arena vector remain, and the fixture's final check covers their destruction.
    EXPECT_EQ(COUNTED::live, 2);
}

TEST_F(VectorTest, FindFromSearchesFromTheStart)
{
    dsVECTOR<int> v;
    for (int x : {4, 7, 4, 9})
        v.Push(x);
    EXPECT_EQ(v.FindFrom(4), 0);
    EXPECT_EQ(v.FindFrom(4, 1), 2);
    EXPECT_EQ(v.FindFrom(4, 3), -1);
    // A negative start is treated as 0.
    EXPECT_EQ(v.FindFrom(9, -5), 3);
    EXPECT_EQ(v.FindFrom(5), -1);
}

TEST_F(VectorTest, InsertSingleElementOfItself)
{
    dsVECTOR<COUNTED> v;
    Fill(v, 4);
    // Count and capacity are both 4, so this insert reallocates while its argument is the vector's
    // own last element.
    EXPECT_TRUE(v.Insert(0, v[3]));
    EXPECT_EQ(Values(v), (std::vector<int>{3, 0, 1, 2, 3}));
    v.PushDefault();
    EXPECT_EQ(v.Last().Value(), -1);
    v.Destroy();
    EXPECT_EQ(v.Data(), nullptr);
    EXPECT_EQ(COUNTED::live, 0);
}

}   // namespace
