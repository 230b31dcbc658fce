/*
 * Checks the helpers under the script code directly, with no script system running: string copies
 * and character reads, sorted integer vectors, the slot table and the script message record. The
 * slot tests share no state, since each builds its own table, but inside a test the order of calls
 * matters because freed ids decide what the next Take returns.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/scripts/ssl_data_helpers.h"

namespace {

std::vector<int32_t> Values(const dsVECTOR<int32_t>& values) { return {values.begin(), values.end()}; }

// `shared` is a second string made from the same source, so lowering in place would show up in it
// too.
TEST(SslDataHelpers, LowerCopyLeavesTheSourceAlone)
{
    const dsSTRING source("PAUSE");
    const dsSTRING shared = source;
    EXPECT_STREQ(sslLowerCopy(source).CStr(), "pause");
    EXPECT_STREQ(source.CStr(), "PAUSE");
    EXPECT_STREQ(shared.CStr(), "PAUSE");
    EXPECT_STREQ(sslLowerCopy(dsSTRING()).CStr(), "");
}

TEST(SslDataHelpers, CharacterAtIsZeroOutsideTheString)
{
    const dsSTRING text("abc");
    const struct {
        int index;
        char expected;
    } cases[] = {{0, 'a'}, {2, 'c'}, {3, 0}, {-1, 0}, {1 << 30, 0}, {-(1 << 30), 0}};
    for (const auto& c : cases)
        EXPECT_EQ(sslCharAt(text, c.index), c.expected) << c.index;
    // Index 0 of an empty string is already outside, so it also gives the zero character.
    EXPECT_EQ(sslCharAt(dsSTRING(), 0), 0);
}

// The mode matters only when the value is already present. Inserting 4 into 2, 5, 9 lands at index
// 1 in any mode, even the unlisted 7, while inserting 5 with the unlisted mode 2 returns -1 and
// changes nothing.
TEST(SslDataHelpers, SortedIntInsertModes)
{
    struct CASE {
        int32_t value;
        int mode;
        int32_t index;
        std::vector<int32_t> after;
    };
    const CASE cases[] = {
        {4, sslINSERT_KEEP, 1, {2, 4, 5, 9}},   // absent: lower bound, any mode
        {1, 7, 0, {1, 2, 5, 9}},
        {10, sslINSERT_KEEP, 3, {2, 5, 9, 10}},
        {5, sslINSERT_KEEP, 1, {2, 5, 9}},   // present: unchanged
        {5, sslINSERT_OVERWRITE, 1, {2, 5, 9}},
        {5, sslINSERT_DUPLICATE, 1, {2, 5, 5, 9}},
        {5, 2, -1, {2, 5, 9}},   // other modes refuse
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " mode " << c.mode);
        dsVECTOR<int32_t> values;
        for (const int32_t v : {2, 5, 9})
            values.Push(v);
        EXPECT_EQ(sslSortedIntInsert(values, c.value, c.mode), c.index);
        EXPECT_EQ(Values(values), c.after);
    }
    dsVECTOR<int32_t> values;
    EXPECT_EQ(sslSortedIntSearch(values, 3), -1);
    // Unsorted input comes out sorted because each insert finds its own place: 8, then 3 8, then 3
    // 5 8.
    for (const int32_t v : {8, 3, 5})
        sslSortedIntInsert(values, v, sslINSERT_KEEP);
    EXPECT_EQ(Values(values), (std::vector<int32_t>{3, 5, 8}));
    EXPECT_EQ(sslSortedIntSearch(values, 5), 1);
    EXPECT_EQ(sslSortedIntSearch(values, 4), -1);
    EXPECT_EQ(sslSortedIntSearch(values, 9), -1);
}

TEST(SslDataHelpers, SlotIdsCountUpAndReturnLastFreedFirst)
{
    sslSCRIPT_SLOTS slots;
    EXPECT_EQ(slots.Get(0), nullptr);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(slots.Take(), i);
    EXPECT_EQ(slots.GetPageCount(), 1);
    slots.Get(1)->name = dsSTRING("one");
    // Freeing 1 and then 0 puts 0 at the head of the free list, so Take gives 0, then 1, and only
    // then the untouched 3.
    slots.Free(1);
    slots.Free(0);
    EXPECT_EQ(slots.Take(), 0);
    EXPECT_EQ(slots.Take(), 1);
    EXPECT_TRUE(slots.Get(1)->name.IsEmpty());
    EXPECT_EQ(slots.Take(), 3);
    // Each start gets a new serial, so a slot taken again is told apart.
    const uint32_t serial = slots.Get(3)->serial;
    slots.Free(3);
    EXPECT_EQ(slots.Take(), 3);
    EXPECT_NE(slots.Get(3)->serial, serial);
}

TEST(SslDataHelpers, SlotTableGrowsByPagesUpToItsLimit)
{
    sslSCRIPT_SLOTS slots;
    for (int32_t i = 0; i < sslSCRIPT_SLOTS::kPageSize; ++i)
        ASSERT_EQ(slots.Take(), i);
    EXPECT_EQ(slots.GetPageCount(), 1);
    // With every slot of the first page taken the free list is empty (-1), and the next Take has
    // to add a page.
    EXPECT_EQ(slots.GetFreeHead(), -1);
    EXPECT_EQ(slots.Take(), sslSCRIPT_SLOTS::kPageSize);
    EXPECT_EQ(slots.GetPageCount(), 2);
    EXPECT_EQ(slots.Get(sslSCRIPT_SLOTS::kPageSize * 2), nullptr);
    for (int32_t i = sslSCRIPT_SLOTS::kPageSize + 1; i < sslSCRIPT_SLOTS::kMaxSlots; ++i)
        ASSERT_EQ(slots.Take(), i);
    EXPECT_EQ(slots.Take(), -1);
    EXPECT_EQ(slots.GetPageCount(), sslSCRIPT_SLOTS::kMaxPages);
    slots.Free(5000);
    EXPECT_EQ(slots.Take(), 5000);
    // Ids outside the table are ignored: had either been put on the free list, the next Take would
    // not return -1.
    slots.Free(-1);
    slots.Free(sslSCRIPT_SLOTS::kMaxSlots);
    EXPECT_EQ(slots.Take(), -1);
    slots.FreePages();
    EXPECT_EQ(slots.Get(0), nullptr);
    EXPECT_EQ(slots.Take(), 0);
}

TEST(SslDataHelpers, ScriptMessageRecord)
{
    const sslSCRIPT_MSG record = sslInitScriptMsg();
    EXPECT_EQ(record.header.tag, 0x40);
    EXPECT_EQ(record.header.size, sizeof(sslSCRIPT_MSG));
    EXPECT_EQ(record.id, -1);
    EXPECT_TRUE(iaValidMessageData(&record));
}

}   // namespace
