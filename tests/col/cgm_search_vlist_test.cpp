#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/col/cgm_search_vlist.h"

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

}   // namespace
