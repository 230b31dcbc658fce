#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "engine/colgeom/cgm_search_vlist.h"

namespace {

std::vector<int32_t> VlistGroups(const cgmSEARCH_VLIST& search)
{
    std::vector<int32_t> out;
    for (int32_t v = 0; v < search.GetVertexCount(); ++v)
        out.push_back(search.GetGroup(v));
    return out;
}

// Groups are joined through chains of near pairs, compared per axis, and
// numbered by their first vertex; a point that is not a number joins nothing.
TEST(CgmSearchVlist, GroupsChainsOfNearPositionsNumberedByFirstVertex)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<m3dV> positions = {
        {5, 0, 0},         // 0: group 0 with 3
        {0, 0, 0},         // 1: group 1, chained to 2 through 4
        {0.0016f, 0, 0},   // 2
        {5, 0.0009f, 0},   // 3
        {0.0008f, 0, 0},   // 4: within 0.001 of both 1 and 2
        {0, 0, 0.0011f},   // 5: too far on z from 1
        {nan, 0, 0},       // 6
        {0, 0, 0.0011f},   // 7: same as 5
    };
    cgmSEARCH_VLIST search;
    search.Build(positions.data(), int32_t(positions.size()), 0.001f);
    EXPECT_EQ(VlistGroups(search), (std::vector<int32_t>{0, 1, 1, 0, 1, 2, 3, 2}));
    EXPECT_EQ(search.GetGroupCount(), 4);
    EXPECT_EQ(search.GetGroupSize(1), 3);
    EXPECT_EQ(search.GetLargestGroupSize(), 3);
    EXPECT_EQ(search.GetGroup(8), -1);

    search.Build(nullptr, 3, 0.001f);
    EXPECT_EQ(search.GetVertexCount(), 0);
    EXPECT_EQ(search.GetLargestGroupSize(), 0);
}

// The groups of every pair compared (the definition), for checking the
// search on larger sets.
std::vector<int32_t> VlistBruteGroups(const std::vector<m3dV>& positions, float tolerance)
{
    const size_t n = positions.size();
    std::vector<int32_t> parent(n);
    std::iota(parent.begin(), parent.end(), 0);
    auto find = [&](int32_t v) {
        while (parent[size_t(v)] != v)
            v = parent[size_t(v)];
        return v;
    };
    for (size_t a = 0; a < n; ++a)
        for (size_t b = a + 1; b < n; ++b) {
            const m3dV &p = positions[a], &q = positions[b];
            if (std::fabs(p.x - q.x) <= tolerance && std::fabs(p.y - q.y) <= tolerance &&
                std::fabs(p.z - q.z) <= tolerance) {
                const int32_t ra = find(int32_t(a)), rb = find(int32_t(b));
                parent[size_t(std::max(ra, rb))] = std::min(ra, rb);
            }
        }
    std::vector<int32_t> group(n), number(n, -1);
    int32_t groups = 0;
    for (size_t v = 0; v < n; ++v) {
        const int32_t root = find(int32_t(v));
        if (number[size_t(root)] < 0)
            number[size_t(root)] = groups++;
        group[v] = number[size_t(root)];
    }
    return group;
}

// The search finds exactly the groups of all pairs: points on a grid whose
// lines fall on and beside the search's cell borders (multiples of 32
// tolerances, offset by fractions of the tolerance), chains across
// borders, large and negative coordinates, signed zeros, infinities, and a
// zero tolerance.
TEST(CgmSearchVlist, GroupsMatchAllPairsAcrossCellBorders)
{
    const float inf = std::numeric_limits<float>::infinity();
    for (const float tolerance : {0.001f, 0.25f, 0.0f}) {
        const float t = tolerance > 0 ? tolerance : 0.001f;
        std::mt19937 random(7);
        std::uniform_int_distribution<int32_t> line(-3, 3), jitter(-12, 12), pick(0, 9);
        std::vector<m3dV> positions;
        for (int32_t i = 0; i < 1500; ++i) {
            // Coordinates near a cell border: k * 32 t + j * t / 8.
            auto coord = [&] { return float(line(random)) * 32.0f * t + float(jitter(random)) * t / 8.0f; };
            m3dV p = {coord(), coord(), coord()};
            switch (pick(random)) {
            case 0: p.x += 1.0e6f; break;
            case 1: p.y = inf; break;
            case 2: p = {0.0f, -0.0f, 0.0f}; break;
            case 3: p = {-0.0f, 0.0f, -0.0f}; break;
            default: break;
            }
            positions.push_back(p);
        }
        cgmSEARCH_VLIST search;
        search.Build(positions.data(), int32_t(positions.size()), tolerance);
        EXPECT_EQ(VlistGroups(search), VlistBruteGroups(positions, tolerance)) << "tolerance " << tolerance;
    }
}

}   // namespace
