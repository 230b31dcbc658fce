#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "engine/colgeom/cgm_search.h"

namespace {

struct SEARCH_KEY {
    float x, y, z;
};

std::vector<int32_t> SearchWeld(const std::vector<SEARCH_KEY>& keys, float tolerance, int32_t* clusters = nullptr)
{
    cgmSEARCH_VLIST search(0, -1);
    EXPECT_EQ(search.Build(int32_t(keys.size()), 12, keys.data(), nullptr), 1);
    search.SetTolerance(tolerance);
    std::vector<int32_t> out(keys.size(), -7);
    const int32_t n = search.Weld(out.data());
    if (clusters)
        *clusters = n;
    return out;
}

// The weights are the normalised extent; identical keys project alike and
// weld into one cluster, one record keeps the weights (1, 0, 0).
TEST(CgmSearch, WeightsAndClustersOfIdenticalKeysAndOfOneRecord)
{
    const std::vector<SEARCH_KEY> same(5, SEARCH_KEY{2, 3, 4});
    cgmSEARCH_VLIST search(0, -1);
    ASSERT_EQ(search.Build(5, 12, same.data(), nullptr), 1);
    EXPECT_EQ(search.GetDimension(), 3);
    for (int32_t k = 0; k < 3; ++k)
        EXPECT_EQ(search.GetWeights()[k], 0.0f);
    int32_t clusters = 0;
    EXPECT_EQ(SearchWeld(same, 0.0f, &clusters), std::vector<int32_t>(5, 0));
    EXPECT_EQ(clusters, 1);

    const std::vector<SEARCH_KEY> one = {{7, 8, 9}};
    ASSERT_EQ(search.Clear(), 0);
    ASSERT_EQ(search.Build(1, 12, one.data(), nullptr), 1);
    EXPECT_EQ(search.GetWeights()[0], 1.0f);
    EXPECT_EQ(search.GetWeights()[1], 0.0f);
    EXPECT_EQ(SearchWeld(one, 0.001f, &clusters), std::vector<int32_t>{0});
    EXPECT_EQ(clusters, 1);

    // Extent (3, 4, 0): weights (0.6, 0.8, 0) within float rounding.
    const std::vector<SEARCH_KEY> spread = {{0, 0, 1}, {3, 4, 1}};
    search.Clear();
    ASSERT_EQ(search.Build(2, 12, spread.data(), nullptr), 1);
    EXPECT_NEAR(search.GetWeights()[0], 0.6f, 1e-6f);
    EXPECT_NEAR(search.GetWeights()[1], 0.8f, 1e-6f);
    EXPECT_EQ(search.GetWeights()[2], 0.0f);
}

// Tolerance 0 welds only identical keys; 0.001 welds by Euclidean distance
// to the seed (a key 0.0008 off on two axes is 0.00113 away); a record
// within the tolerance of two seeds ends with the later one.
TEST(CgmSearch, WeldTakesRecordsWithinTheToleranceOfEachSeed)
{
    const std::vector<SEARCH_KEY> keys = {
        {0, 0, 0},                 // 0: seed of cluster 0
        {0.0009f, 0, 0},           // 1: near 0 only
        {-0.0008f, -0.0008f, 0},   // 2: 0.00113 from 0
        {0, 0, 0},                 // 3: the same as 0
        {5, 5, 5},                 // 4
        {5.0018f, 5, 5},           // 5: seed 0.0018 from 4
        {5.0009f, 5, 5},           // 6: within 0.001 of 4 and of 5: joins 5
    };
    EXPECT_EQ(SearchWeld(keys, 0.0f), (std::vector<int32_t>{0, 1, 2, 0, 3, 4, 5}));
    int32_t clusters = 0;
    EXPECT_EQ(SearchWeld(keys, 0.001f, &clusters), (std::vector<int32_t>{0, 0, 1, 0, 2, 3, 3}));
    EXPECT_EQ(clusters, 4);
}

// Weld against every pair: each record's cluster is that of the last seed
// within the tolerance, seeds being the records no earlier seed took. On
// scattered keys, and on a flat square grid whose diagonals project alike
// (each point repeated, once with minus zero for zero, once 0.0004 off).
TEST(CgmSearch, WeldMatchesTheSeedRuleOnScatteredAndGridKeys)
{
    std::mt19937 random(11);
    std::uniform_int_distribution<int32_t> cell(-20, 20), jitter(-3, 3);
    std::vector<SEARCH_KEY> scattered, grid;
    for (int32_t i = 0; i < 1500; ++i)
        scattered.push_back({float(cell(random)) * 0.01f + float(jitter(random)) * 0.0004f, float(cell(random)) * 0.01f,
                             float(jitter(random)) * 0.0004f});
    for (int32_t copy = 0; copy < 3; ++copy)
        for (int32_t i = 0; i < 24; ++i)
            for (int32_t j = 0; j < 24; ++j)
                grid.push_back(
                    {float(i) * 0.5f, copy == 1 ? -0.0f : 0.0f, float(j) * 0.5f + (copy == 2 ? 0.0004f : 0.0f)});
    for (const std::vector<SEARCH_KEY>* keys : {&scattered, &grid})
        for (const float tolerance : {0.0f, 0.001f, 0.05f, 0.6f}) {
            std::vector<int32_t> expected(keys->size(), -1);
            int32_t cluster = 0;
            for (size_t i = 0; i < keys->size(); ++i) {
                if (expected[i] != -1)
                    continue;
                for (size_t r = 0; r < keys->size(); ++r) {
                    const SEARCH_KEY &a = (*keys)[i], &b = (*keys)[r];
                    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
                    if (r == i || dx * dx + dy * dy + dz * dz <= tolerance * tolerance)
                        expected[r] = cluster;
                }
                ++cluster;
            }
            int32_t clusters = 0;
            EXPECT_EQ(SearchWeld(*keys, tolerance, &clusters), expected)
                << (keys == &grid ? "grid" : "scattered") << ", tolerance " << tolerance;
            EXPECT_EQ(clusters, cluster);
        }
}

// Find: the band's ends for modes -1 and +1, a position of an equal key
// for mode 0 or -1 without one; Compare with a tiny tolerance uses the
// search's own.
TEST(CgmSearch, FindBisectsTheSortedProjections)
{
    std::vector<SEARCH_KEY> keys;
    for (int32_t i = 0; i < 20; ++i)
        keys.push_back({float((i * 7) % 20), 0, 0});   // 0 .. 19, shuffled
    cgmSEARCH_VLIST search(0, 3);
    ASSERT_EQ(search.Build(20, 12, keys.data(), nullptr), 1);
    for (int32_t p = 0; p < 20; ++p)
        EXPECT_EQ(static_cast<const SEARCH_KEY*>(search.KeyAt(p))->x, float(p));
    const SEARCH_KEY eight = {8, 0, 0}, half = {8.5f, 0, 0};
    EXPECT_EQ(search.Find(&eight, 0), 8);
    EXPECT_EQ(search.Find(&half, 0), -1);
    EXPECT_EQ(search.Find(&half, -1), 8);
    EXPECT_EQ(search.Find(&half, +1), 9);
    EXPECT_EQ(search.Find(&eight, 2), -1);
    search.SetTolerance(1.0f);
    EXPECT_EQ(search.Compare(&eight, &half, 0.0f), 0);
    EXPECT_EQ(search.Compare(&eight, &half, 1e-7f), 0);
    EXPECT_EQ(search.Compare(&eight, &half, 0.1f), -1);
    EXPECT_EQ(search.Compare(&half, &eight, 0.1f), 1);
    // Under tolerance 1 the keys 8 and 9 compare equal to 8.5; the band's
    // ends are the records beside them.
    EXPECT_EQ(search.Find(&half, -1), 7);
    EXPECT_EQ(search.Find(&half, +1), 10);

    std::vector<int32_t> match(20);
    EXPECT_EQ(search.MatchEach(20, match.data()), 20);
    for (int32_t i = 0; i < 20; ++i)
        EXPECT_EQ(match[size_t(i)], i);

    cgmSEARCH_VLIST empty(0, 3);
    ASSERT_EQ(empty.Build(0, 12, nullptr, nullptr), 1);
    EXPECT_EQ(empty.Find(&eight, 0), -1);
}

// Large builds sort by projection and keep equal projections in record
// order, for odd and even counts (the sort scatters from both ends).
TEST(CgmSearch, LargeBuildsSortStablyByProjection)
{
    std::mt19937 random(5);
    std::uniform_int_distribution<int32_t> value(-50, 50);
    for (const int32_t count : {2001, 4096}) {
        std::vector<SEARCH_KEY> keys;
        for (int32_t i = 0; i < count; ++i)
            keys.push_back({float(value(random)), float(value(random)) * 0.25f, 0});
        cgmSEARCH_VLIST search(0, 3);
        ASSERT_EQ(search.Build(count, 12, keys.data(), nullptr), 1);
        // Tolerance 0: Compare orders by the projections Build sorted.
        for (int32_t p = 1; p < count; ++p) {
            const int32_t order = search.Compare(search.KeyAt(p - 1), search.KeyAt(p), 0.0f);
            ASSERT_TRUE(order < 0 || (order == 0 && search.RecordAt(p - 1) < search.RecordAt(p)))
                << count << " at " << p;
        }
    }
}

// Clear: stride -1, tolerance and weights 0, dimension kept; the caller's
// index buffer is used and not owned; bad shapes are refused.
TEST(CgmSearch, ClearAndRefusedBuilds)
{
    const std::vector<SEARCH_KEY> keys = {{3, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    int32_t index[3] = {-1, -1, -1};
    cgmSEARCH_VLIST search(0, -1);
    ASSERT_EQ(search.Build(3, 12, keys.data(), index), 1);
    EXPECT_EQ(search.GetIndex(), index);
    EXPECT_EQ(search.GetFlags() & cgmSEARCH::OWNS_INDEX, 0u);
    EXPECT_EQ(index[0], 1);
    EXPECT_EQ(index[2], 0);
    search.SetTolerance(0.5f);
    EXPECT_EQ(search.Clear(), 0);
    EXPECT_EQ(search.GetStride(), -1);
    EXPECT_EQ(search.GetCount(), 0);
    EXPECT_EQ(search.GetIndex(), nullptr);
    EXPECT_EQ(search.GetTolerance(), 0.0f);
    EXPECT_EQ(search.GetDimension(), 3);
    for (int32_t k = 0; k < cgmSEARCH_VLIST::MAX_DIMENSION; ++k)
        EXPECT_EQ(search.GetWeights()[k], 0.0f);

    struct CASE {
        const char* name;
        int32_t keyOffset, dimension, count, stride;
        bool data;
    };
    const CASE refused[] = {
        {"negative count", 0, 3, -1, 12, true},     {"no data", 0, 3, 3, 12, false},
        {"key past the stride", 4, 3, 3, 12, true}, {"dimension 9", 0, 9, 1, 36, true},
        {"dimension 0", 0, -1, 3, 2, true},         {"zero stride", 0, 1, 3, 0, true},
    };
    const float pool[9] = {};
    for (const CASE& c : refused) {
        cgmSEARCH_VLIST bad(c.keyOffset, c.dimension);
        EXPECT_EQ(bad.Build(c.count, c.stride, c.data ? pool : nullptr, nullptr), 0) << c.name;
        EXPECT_EQ(bad.GetCount(), 0) << c.name;
    }
}

// Keys of five floats at an offset in a wider record, and a key that is
// not a number, which joins nothing.
TEST(CgmSearch, WiderRecordsAndKeysThatAreNotNumbers)
{
    struct RECORD {
        int32_t tag;
        float key[5];
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<RECORD> records = {
        {0, {1, 2, 3, 4, 5}}, {0, {1, 2, 3, 4, 6}}, {0, {1, 2, 3, 4, 5}}, {0, {nan, 2, 3, 4, 5}}, {0, {1, 2, 3, 4, 6}}};
    cgmSEARCH_VLIST search(4, 5);
    ASSERT_EQ(search.Build(5, int32_t(sizeof(RECORD)), records.data(), nullptr), 1);
    std::vector<int32_t> out(5);
    EXPECT_EQ(search.Weld(out.data()), 3);
    EXPECT_EQ(out, (std::vector<int32_t>{0, 1, 0, 2, 1}));
    EXPECT_FLOAT_EQ(search.Distance(records[0].key, records[1].key), 1.0f);
}

// Integer keys order by value in each width; the record comparators read
// the second 32-bit word.
TEST(CgmSearch, IntegerKeysAndSecondWordComparators)
{
    const int16_t keys[5] = {300, -2, 7, -300, 7};
    cgmSEARCH_INT search(0, 2);
    ASSERT_EQ(search.Build(5, 2, keys, nullptr), 1);
    std::vector<int16_t> sorted;
    for (int32_t p = 0; p < 5; ++p) {
        int16_t v;
        std::memcpy(&v, search.KeyAt(p), 2);
        sorted.push_back(v);
    }
    EXPECT_EQ(sorted, (std::vector<int16_t>{-300, -2, 7, 7, 300}));
    cgmSEARCH_INT odd(0, 3);
    EXPECT_EQ(odd.Compare(&keys[0], &keys[1], 0.0f), 0);

    const uint32_t a[2] = {0, 0xFFFFFFFFu}, b[2] = {0, 1};
    EXPECT_EQ(cgmCompareSecondWordUnsigned(a, b), 1);
    EXPECT_EQ(cgmCompareSecondWordSigned(a, b), -1);
    EXPECT_EQ(cgmCompareSecondWordSigned(b, b), 0);
}

}   // namespace
