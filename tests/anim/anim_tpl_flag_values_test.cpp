/*
 * Checks a container that keeps flag values as four lists (bools as bits, floats, bytes, string
 * ids), which grow when a setter passes the end and answer a default when a getter does. A long
 * mixed run is held against plain vectors, once with room reserved from an arena and once without.
 * The last test lends the container a block filled by hand and follows it from reading in place to
 * the copy the first setter makes.
 */
#include "engine/anim/anim_tpl_flag_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/ds/ds_arena.h"

namespace {

TEST(AnimTplFlagValues, BoolsGrowOnSet)
{
    animTPL_FLAG_VALUES values;
    EXPECT_FALSE(values.GetBool(0));
    ASSERT_TRUE(values.SetBool(100, true));
    EXPECT_TRUE(values.GetBool(100));
    for (int i = 0; i < 100; ++i)
        EXPECT_FALSE(values.GetBool(i)) << i;
    // Bools are packed 32 to a word: index 100 lies in word 100 / 32 = 3, so 4 words cover indices
    // 0 to 127 and 128 is the first past them.
    EXPECT_EQ(values.BoolWordCount(), 4);
    EXPECT_FALSE(values.GetBool(128));
    EXPECT_FALSE(values.GetBool(-1));
    ASSERT_TRUE(values.SetBool(100, false));
    EXPECT_FALSE(values.GetBool(100));

    // Indices from data are bounded: nothing grows for a bad one.
    EXPECT_FALSE(values.SetBool(-1, true));
    EXPECT_FALSE(values.SetBool(animTPL_FLAG_VALUES::MAX_BOOL_INDEX, true));
    EXPECT_FALSE(values.SetBool(0x7fffffff, true));
    EXPECT_EQ(values.BoolWordCount(), 4);
    EXPECT_TRUE(values.SetBool(animTPL_FLAG_VALUES::MAX_BOOL_INDEX - 1, true));
    EXPECT_TRUE(values.GetBool(animTPL_FLAG_VALUES::MAX_BOOL_INDEX - 1));
}

TEST(AnimTplFlagValues, ReadsOutOfRangeGiveDefaults)
{
    animTPL_FLAG_VALUES values;
    // An unset byte reads 255, while floats read 0 and string ids read empty, so a stored byte of
    // 0 differs from unset.
    EXPECT_EQ(values.GetByte(-1), 255);
    EXPECT_EQ(values.GetFloat(0), 0.0f);
    EXPECT_EQ(values.GetStrId(0), dsSTRID());
    values.SetByte(0, 7);
    values.SetFloat(0, 1.5f);
    const dsSTRID first("flag_value_first"), second("flag_value_second");
    values.SetStrId(0, first);
    values.SetStrId(1, second);
    EXPECT_EQ(values.GetByte(0), 7);
    EXPECT_EQ(values.GetByte(1), 255);
    EXPECT_EQ(values.GetFloat(0), 1.5f);
    EXPECT_EQ(values.GetFloat(-2), 0.0f);
    EXPECT_EQ(values.GetStrId(1), second);
    // A string flag the record does not hold reads as unset, not as its
    // first string flag's value.
    EXPECT_EQ(values.GetStrId(2), dsSTRID());
    EXPECT_EQ(values.GetStrId(-1), dsSTRID());
}

// The four lists share one block: each setter, growing its list past its
// room again and again, leaves the other three as a plain model of them has
// them, in a block of the values' own, from an arena or the heap.
TEST(AnimTplFlagValues, ListsGrowApartInTheirOneBlock)
{
    for (const bool arena : {false, true}) {
        // Declared before the values, so it is destroyed after them and outlives any list placed
        // in it.
        dsARENA lists;
        animTPL_FLAG_VALUES values;
        if (arena)
            values.Reserve({1, 2, 2, 2}, &lists);
        std::vector<float> floats;
        std::vector<uint8_t> bytes;
        std::vector<dsSTRID> ids;
        std::vector<bool> bools;
        const dsSTRID names[3] = {dsSTRID("list_a"), dsSTRID("list_b"), dsSTRID("list_c")};
        for (int32_t step = 0; step < 60; ++step) {
            // 7 and 23 share no factor, so the index jumps about: float steps 0, 4, 8, 12, 16, 20
            // give 0, 5, 10, 15, 20, 2. Setters both grow with gaps and write back inside.
            const int32_t i = (step * 7) % 23;
            switch (step % 4) {
            case 0:
                ASSERT_TRUE(values.SetFloat(i, float(step)));
                floats.resize(std::max(floats.size(), size_t(i) + 1), 0.0f);
                floats[size_t(i)] = float(step);
                break;
            case 1:
                ASSERT_TRUE(values.SetByte(i, uint8_t(step)));
                // A gap is filled with 255, as the getter answers for an unset byte; the max keeps
                // a low index from shrinking the model.
                bytes.resize(std::max(bytes.size(), size_t(i) + 1), uint8_t(255));
                bytes[size_t(i)] = uint8_t(step);
                break;
            case 2:
                ASSERT_TRUE(values.SetStrId(i, names[step % 3]));
                ids.resize(std::max(ids.size(), size_t(i) + 1), dsSTRID());
                ids[size_t(i)] = names[step % 3];
                break;
            default:
                // Step 3 sets index 21 * 5 = 105. True and false alternate (step 3 true, 7 false,
                // 11 true), so clearing bits is covered too.
                ASSERT_TRUE(values.SetBool(i * 5, step % 8 == 3));
                bools.resize(std::max(bools.size(), size_t(i) * 5 + 1), false);
                bools[size_t(i) * 5] = step % 8 == 3;
                break;
            }
            // All four lists are compared after each step, not just the one written, so a list
            // overrunning its neighbour fails at the step that did it.
            ASSERT_EQ(values.FloatCount(), int32_t(floats.size())) << step;
            ASSERT_EQ(values.ByteCount(), int32_t(bytes.size())) << step;
            ASSERT_EQ(values.StrIdCount(), int32_t(ids.size())) << step;
            for (size_t k = 0; k < floats.size(); ++k)
                ASSERT_EQ(values.GetFloat(int32_t(k)), floats[k]) << step << " " << k;
            for (size_t k = 0; k < bytes.size(); ++k)
                ASSERT_EQ(values.GetByte(int32_t(k)), bytes[k]) << step << " " << k;
            for (size_t k = 0; k < ids.size(); ++k)
                ASSERT_EQ(values.GetStrId(int32_t(k)), ids[k]) << step << " " << k;
            for (size_t k = 0; k < bools.size(); ++k)
                ASSERT_EQ(values.GetBool(int32_t(k)), bools[k]) << step << " " << k;
        }
        const animTPL_FLAG_VALUES copy = values;
        values.Clear();
        EXPECT_EQ(copy.FloatCount(), int32_t(floats.size()));
        EXPECT_EQ(copy.GetFloat(int32_t(floats.size()) - 1), floats.back());
        EXPECT_EQ(copy.GetStrId(int32_t(ids.size()) - 1), ids.back());
    }
}

// Lent lists are read where they lie; the first change copies them and
// leaves the lender's block untouched.
TEST(AnimTplFlagValues, LentListsAreCopiedAtTheFirstChange)
{
    const animFLAG_LIST_COUNTS counts{1, 2, 1, 3};
    const animFLAG_LISTS_LAYOUT layout = animFlagListsLayout(counts);
    EXPECT_EQ(layout.size % 8, 0u);
    // String ids lie at the block's start, hence the alignment. The size check must precede the
    // copies, which write at the layout's offsets.
    alignas(8) uint8_t block[64] = {};
    ASSERT_LE(layout.size, sizeof block);
    const dsSTRID id("lent_id");
    // Binary 101: bools 0 and 2 are set, 1 is not.
    const uint32_t word = 0x5;
    const float floats[2] = {1.5f, -2.0f};
    const uint8_t bytes[3] = {9, 255, 4};
    std::memcpy(block, &id, sizeof id);
    std::memcpy(block + layout.boolWords, &word, 4);
    std::memcpy(block + layout.floats, floats, sizeof floats);
    std::memcpy(block + layout.bytes, bytes, sizeof bytes);
    uint8_t before[64];
    std::memcpy(before, block, sizeof block);

    animTPL_FLAG_VALUES values;
    values.Lend(block, counts);
    EXPECT_TRUE(values.IsLent());
    EXPECT_TRUE(values.GetBool(0) && !values.GetBool(1) && values.GetBool(2));
    EXPECT_EQ(values.GetFloat(1), -2.0f);
    EXPECT_EQ(values.GetByte(2), 4);
    EXPECT_EQ(values.GetStrId(0), id);
    // Index 0 already has room, yet the write must first move to a block of the values' own. The
    // reads below check that the other lists came along.
    ASSERT_TRUE(values.SetFloat(0, 8.0f));
    EXPECT_FALSE(values.IsLent());
    EXPECT_EQ(values.GetFloat(0), 8.0f);
    EXPECT_EQ(values.GetFloat(1), -2.0f);
    EXPECT_EQ(values.GetByte(0), 9);
    EXPECT_TRUE(values.GetBool(2));
    EXPECT_EQ(std::memcmp(before, block, sizeof block), 0);
}

}   // namespace
