#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <random>

#include "engine/obj/obj_bone_order.h"

namespace {

dsVECTOR<int32_t> Ids(std::initializer_list<int32_t> ids)
{
    dsVECTOR<int32_t> v;
    for (int32_t id : ids)
        v.Push(id);
    return v;
}

objBONE_PART Part(std::initializer_list<int32_t> bones, uint8_t skip = 0)
{
    objBONE_PART part;
    part.bones = Ids(bones);
    part.skip = skip;
    return part;
}

struct PALETTE_CASE {
    std::initializer_list<int32_t> positions;
    objBONE_PALETTE want;
};

TEST(ObjBonePalette, SplitsWhereTheTotalIsSmallest)
{
    const PALETTE_CASE cases[] = {
        {{10, 11, 12, 40, 41}, {10, 3, 40, 2}},
        {{41, 10, 12, 11, 40, 12}, {10, 3, 40, 2}},   // unsorted, a duplicate
        {{7}, {7, 1, -1, 0}},
        {{}, {-1, 0, -1, 0}},
        {{3, 4, 5}, {3, 3, -1, 0}},   // contiguous: one range
        {{0, 2, 4}, {0, 1, 2, 3}},    // splits at 1 and 2 tie at 4: the earlier wins
        {{0, 9}, {0, 1, 9, 1}},
    };
    for (const PALETTE_CASE& c : cases) {
        dsVECTOR<int32_t> positions = Ids(c.positions);
        const objBONE_PALETTE got = objBonePalette(positions);
        EXPECT_EQ(got.firstStart, c.want.firstStart);
        EXPECT_EQ(got.firstLength, c.want.firstLength);
        EXPECT_EQ(got.secondStart, c.want.secondStart);
        EXPECT_EQ(got.secondLength, c.want.secondLength);
    }
}

TEST(ObjBoneOrder, CostCountsGapsAndUnaddressablePalettes)
{
    objBONE_ORDER::ORDER order;
    for (int32_t i = 0; i < 300; ++i)
        order.Push(i);
    bool valid = false;

    objBONE_ORDER::PARTS parts;
    parts.Push(Part({4, 5, 7}));   // one position of gap
    EXPECT_EQ(objBONE_ORDER::Cost(order, parts, true, valid), 0) << "{4,5} and {7} are two ranges";
    EXPECT_TRUE(valid);
    EXPECT_EQ(parts[0].palette.secondStart, 7);

    parts[0] = Part({4, 6, 8});   // two ranges cannot cover three islands
    EXPECT_EQ(objBONE_ORDER::Cost(order, parts, false, valid), 1);

    // The second range ends 256 or more positions after the first starts.
    parts[0] = Part({0, 299});
    EXPECT_GE(objBONE_ORDER::Cost(order, parts, true, valid), 100000);
    EXPECT_FALSE(valid);

    // A skipped part costs nothing but still gets its palette.
    parts[0] = Part({0, 10, 299}, 1);
    EXPECT_EQ(objBONE_ORDER::Cost(order, parts, true, valid), 0);
    EXPECT_TRUE(valid);
    EXPECT_EQ(parts[0].palette.firstStart, 0);

    // A bone missing from the order sits at position -1.
    parts[0] = Part({1000});
    objBONE_ORDER::Cost(order, parts, true, valid);
    EXPECT_EQ(parts[0].palette.firstStart, -1);
    EXPECT_EQ(objBONE_ORDER::TryPartMoves(0, order, 0, parts, false), -1);
}

TEST(ObjBoneOrder, BlockMovesTryTheGapBothWaysAndUndo)
{
    // Part {1, 2, 3} in the order 1, 9, 2, 8, 3: the span is all five.
    objBONE_ORDER::ORDER order = Ids({1, 9, 2, 8, 3});
    objBONE_ORDER::PARTS parts;
    parts.Push(Part({1, 2, 3}));
    bool valid;
    EXPECT_EQ(objBONE_ORDER::Cost(order, parts, true, valid), 1);

    // Gap 9 in front of 1: 9 1 2 8 3; behind 2 8 3: 1 2 8 3 9.
    EXPECT_EQ(objBONE_ORDER::TryBlockMove(order, 1, 0, 1, 2, 3, parts, false), 0);
    EXPECT_EQ(objBONE_ORDER::TryBlockMove(order, 0, 0, 1, 2, 3, parts, false), 0);
    EXPECT_EQ(order[1], 9) << "a trial leaves the order as it was";
    EXPECT_EQ(order[3], 8);

    // Only the palette's first start is a start of the part's span.
    EXPECT_EQ(objBONE_ORDER::TryPartMoves(0, order, 1, parts, true), -1);
    EXPECT_EQ(objBONE_ORDER::TryPartMoves(0, order, 0, parts, true), 0);
    const dsVECTOR<int32_t> want = Ids({9, 1, 2, 8, 3});   // the first trial wins ties
    for (int32_t i = 0; i < want.Count(); ++i)
        EXPECT_EQ(order[i], want[i]) << i;
    EXPECT_EQ(parts[0].palette.firstStart, 1) << "applying stores the palettes";

    // A part already contiguous has no gap to move.
    objBONE_ORDER::ORDER contiguous = Ids({1, 2, 3});
    objBONE_ORDER::Cost(contiguous, parts, true, valid);
    EXPECT_EQ(objBONE_ORDER::TryPartMoves(0, contiguous, 0, parts, false), INT32_MAX);
}

TEST(ObjBoneOrder, OptimiseGathersEachPartsBones)
{
    // Contiguous already: cost 0, nothing moves.
    objBONE_ORDER::ORDER order = Ids({5, 6, 7});
    objBONE_ORDER::PARTS parts;
    parts.Push(Part({7, 5, 6, 6}));
    objBONE_ORDER::Optimise(order, parts);
    EXPECT_EQ(order[0], 5);
    EXPECT_EQ(order[2], 7);
    EXPECT_EQ(parts[0].bones.Count(), 3) << "bones sorted and distinct";

    // Parts {A, B} and {C, D} in the order A, C, B, D.
    order = Ids({0, 2, 1, 3});
    parts.Clear();
    parts.Push(Part({0, 1}));
    parts.Push(Part({2, 3}));
    objBONE_ORDER::Optimise(order, parts);
    bool valid;
    EXPECT_EQ(objBONE_ORDER::Cost(order, parts, false, valid), 0);

    // A part spanning 300 positions ends up addressable.
    order.Clear();
    for (int32_t i = 0; i < 300; ++i)
        order.Push(i);
    parts.Clear();
    parts.Push(Part({0, 299}));
    objBONE_ORDER::Optimise(order, parts);
    EXPECT_EQ(objBONE_ORDER::Cost(order, parts, false, valid), 0);
    EXPECT_TRUE(valid);
}

TEST(ObjBoneOrder, OptimiseKeepsThePermutationAndImprovesOnMeanUse)
{
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        objBONE_ORDER::ORDER order;
        for (int32_t i = 0; i < 40; ++i)
            order.Push(i * 3 + 1);
        std::shuffle(order.begin(), order.end(), random);
        objBONE_ORDER::PARTS parts;
        for (int p = 0; p < 8; ++p) {
            objBONE_PART part;
            part.skip = p == 7;
            for (int b = 0; b < 6; ++b)
                part.bones.Push(order[int32_t(random() % 40)]);
            parts.Push(part);
        }

        objBONE_ORDER::ORDER start = order;
        objBONE_ORDER::PARTS meanParts = parts;
        for (objBONE_PART& part : meanParts) {
            std::sort(part.bones.begin(), part.bones.end());
            part.bones.Truncate(int32_t(std::unique(part.bones.begin(), part.bones.end()) - part.bones.begin()));
        }
        objBONE_ORDER::ORDER meanOrder = order;
        objBONE_ORDER::SortByMeanUse(meanOrder, meanParts);
        bool valid;
        const int32_t meanCost = objBONE_ORDER::Cost(meanOrder, meanParts, false, valid);

        objBONE_ORDER::Optimise(order, parts);

        dsVECTOR<int32_t> a = start, b = order;
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        ASSERT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end())) << round;

        // The stored palettes are those of the final order.
        objBONE_ORDER::PARTS check = parts;
        const int32_t cost = objBONE_ORDER::Cost(order, check, true, valid);
        for (int32_t k = 0; k < parts.Count(); ++k)
            EXPECT_EQ(check[k].palette.firstStart, parts[k].palette.firstStart) << round;
        // A move is made only when it lowers the cost.
        EXPECT_LE(cost, meanCost) << round;
    }
}

}   // namespace
