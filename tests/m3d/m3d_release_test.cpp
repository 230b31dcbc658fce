#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/m3d/m3d_release.h"

namespace {

struct THING {
    int id;
};

// The destroy calls of a test, in order: "A:3" is destroy function A with
// the object of id 3, "A:null" with null.
std::vector<std::string> gCalls;

void Record(const char* who, void* object)
{
    gCalls.push_back(std::string(who) + ":" + (object ? std::to_string(static_cast<THING*>(object)->id) : "null"));
    delete static_cast<THING*>(object);
}

void DestroyA(void* object) { Record("A", object); }
void DestroyB(void* object) { Record("B", object); }

// Globals at ascending addresses.
THING* gSlots[4];

// Registers slot 3 while the pass releases slot 0.
void DestroyRegistering(void* object)
{
    Record("R", object);
    gSlots[3] = new THING{30};
    RegisterGlobalRelease(&gSlots[3], DestroyB);
}

class m3dReleaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ReleaseRegisteredGlobals();   // whatever an earlier test left
        gCalls.clear();
        for (THING*& slot : gSlots)
            slot = nullptr;
    }
};

m3dRELEASE_ENTRY Keyed(uintptr_t key, m3dRELEASE_FUNC destroy = nullptr)
{
    return {reinterpret_cast<void*>(key), nullptr, nullptr, destroy};
}

std::vector<uintptr_t> Keys(const m3dRELEASE_TABLE& table)
{
    std::vector<uintptr_t> keys;
    for (int i = 0; i < table.count; ++i)
        keys.push_back(reinterpret_cast<uintptr_t>(table.items[i].global));
    return keys;
}

}   // namespace

TEST_F(m3dReleaseTest, PassDestroysInAddressOrderAndClearsEveryGlobal)
{
    // Registered out of order, one twice (the first destroy function stays),
    // one still null at the pass.
    gSlots[2] = new THING{2};
    gSlots[0] = new THING{0};
    RegisterGlobalRelease(&gSlots[2], DestroyA);
    RegisterGlobalRelease(&gSlots[0], DestroyA);
    RegisterGlobalRelease(&gSlots[2], DestroyB);
    RegisterGlobalRelease(&gSlots[1], DestroyB);
    ASSERT_EQ(m3dGetReleaseTable().count, 3);

    ReleaseRegisteredGlobals();
    EXPECT_EQ(gCalls, (std::vector<std::string>{"A:0", "B:null", "A:2"}));
    for (THING* slot : gSlots)
        EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(m3dGetReleaseTable().count, 0);
    EXPECT_EQ(m3dGetReleaseTable().capacity, 0);

    // A second pass finds nothing.
    gCalls.clear();
    ReleaseRegisteredGlobals();
    EXPECT_TRUE(gCalls.empty());
}

TEST_F(m3dReleaseTest, EntryRegisteredDuringThePassIsReleasedInIt)
{
    gSlots[0] = new THING{0};
    RegisterGlobalRelease(&gSlots[0], DestroyRegistering);
    ReleaseRegisteredGlobals();
    EXPECT_EQ(gCalls, (std::vector<std::string>{"R:0", "B:30"}));
    EXPECT_EQ(gSlots[3], nullptr);
    EXPECT_EQ(m3dGetReleaseTable().count, 0);
}

TEST_F(m3dReleaseTest, LazyGlobalIsMadeOnceAndRegistered)
{
    static int made = 0;
    made = 0;
    auto create = []() -> THING* { return new THING{100 + made++}; };
    THING* first = m3dLazyGlobal(gSlots[1], DestroyA, +create);
    THING* again = m3dLazyGlobal(gSlots[1], DestroyA, +create);
    EXPECT_EQ(first, again);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(m3dGetReleaseTable().count, 1);
    ReleaseRegisteredGlobals();
    EXPECT_EQ(gCalls, (std::vector<std::string>{"A:100"}));
    EXPECT_EQ(gSlots[1], nullptr);
}

TEST(m3dSortedInsert, KeepsKeysInOrderAndHandlesEqualKeysByMode)
{
    m3dRELEASE_TABLE table;
    EXPECT_EQ(SortedInsert(table, Keyed(30), 1), 0);
    EXPECT_EQ(SortedInsert(table, Keyed(10), 1), 0);
    EXPECT_EQ(SortedInsert(table, Keyed(20), 1), 1);
    EXPECT_EQ(Keys(table), (std::vector<uintptr_t>{10, 20, 30}));
    EXPECT_EQ(SortedInsert(table, Keyed(40), 1), 3);

    // An equal key: 0 replaces, 1 keeps, 3 inserts before, others refuse.
    const struct {
        int mode;
        int index;
        m3dRELEASE_FUNC stored;   // the destroy function at the index after
        std::vector<uintptr_t> keys;
    } cases[] = {
        {0, 1, DestroyB, {10, 20, 30, 40}},     {1, 1, DestroyA, {10, 20, 30, 40}},
        {3, 1, DestroyB, {10, 20, 20, 30, 40}}, {2, -1, DestroyA, {10, 20, 30, 40}},
        {-1, -1, DestroyA, {10, 20, 30, 40}},
    };
    for (const auto& c : cases) {
        m3dRELEASE_TABLE t;
        for (uintptr_t key : {10, 20, 30, 40})
            SortedInsert(t, Keyed(key, DestroyA), 1);
        EXPECT_EQ(SortedInsert(t, Keyed(20, DestroyB), c.mode), c.index) << c.mode;
        EXPECT_EQ(Keys(t), c.keys) << c.mode;
        EXPECT_EQ(t.items[1].destroy, c.stored) << c.mode;
        m3dReleaseTableFree(t);
    }

    // Growth: twice the capacity, or what is needed.
    m3dRELEASE_TABLE grown;
    SortedInsert(grown, Keyed(1), 1);
    EXPECT_EQ(grown.capacity, 1);
    SortedInsert(grown, Keyed(2), 1);
    EXPECT_EQ(grown.capacity, 2);
    SortedInsert(grown, Keyed(3), 1);
    EXPECT_EQ(grown.capacity, 4);
    EXPECT_EQ(InsertCopies(grown, 0, Keyed(0), 9), 9);
    EXPECT_EQ(grown.capacity, 12);
    m3dReleaseTableFree(grown);
    m3dReleaseTableFree(table);
    EXPECT_EQ(table.items, nullptr);
}

TEST(m3dSortedInsert, InsertCopiesMovesTheTailUp)
{
    m3dRELEASE_TABLE table;
    for (uintptr_t key : {1, 2, 3})
        SortedInsert(table, Keyed(key), 1);
    EXPECT_EQ(InsertCopies(table, 1, Keyed(7), 2), 2);
    EXPECT_EQ(Keys(table), (std::vector<uintptr_t>{1, 7, 7, 2, 3}));
    EXPECT_EQ(InsertCopies(table, 5, Keyed(9), 1), 1);   // at the end
    EXPECT_EQ(Keys(table), (std::vector<uintptr_t>{1, 7, 7, 2, 3, 9}));
    // A copy of an entry of the table itself survives the move.
    EXPECT_EQ(InsertCopies(table, 0, table.items[table.count - 1], 3), 3);
    EXPECT_EQ(Keys(table), (std::vector<uintptr_t>{9, 9, 9, 1, 7, 7, 2, 3, 9}));

    // Nothing to insert, or nowhere to put it: 0 and no change.
    for (const auto& c : {std::pair{0, 0}, std::pair{0, -2}, std::pair{-1, 1}, std::pair{10, 1}})
        EXPECT_EQ(InsertCopies(table, c.first, Keyed(5), c.second), 0) << c.first << ", " << c.second;
    EXPECT_EQ(table.count, 9);
    m3dReleaseTableFree(table);
}

TEST(m3dFramePhase, HoldsTheLastValueSet)
{
    const int32_t saved = GetFramePhase();
    SetFramePhase(1);
    EXPECT_EQ(GetFramePhase(), 1);
    SetFramePhase(0);
    EXPECT_EQ(GetFramePhase(), 0);
    SetFramePhase(saved);
}
