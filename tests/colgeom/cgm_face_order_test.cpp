#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/colgeom/cgm_face_order.h"

namespace {

TEST(CgmFaceOrder, FirstUseRenumberingRewritesTheIndices)
{
    std::vector<uint32_t> indices = {4, 2, 4, 0, 2, 5};
    dsVECTOR<int32_t> remap;
    EXPECT_EQ(cgmOrderVerticesByFirstUse(6, indices.data(), 6, remap), 4);
    EXPECT_EQ(indices, (std::vector<uint32_t>{0, 1, 0, 2, 1, 3}));
    ASSERT_EQ(remap.Count(), 6);
    EXPECT_EQ(remap[4], 0);
    EXPECT_EQ(remap[1], -1);
    EXPECT_EQ(remap[5], 3);

    std::vector<uint32_t> outside = {0, 1, 6};
    EXPECT_EQ(cgmOrderVerticesByFirstUse(3, outside.data(), 6, remap), -1);
    EXPECT_EQ(outside, (std::vector<uint32_t>{0, 1, 6}));
}

// The optimised order holds the same faces, each with its corners in their
// order (any rotation of them would turn the face).
TEST(CgmFaceOrder, OptimisedOrderKeepsEveryFace)
{
    std::vector<uint32_t> indices;
    for (uint32_t i = 0; i < 8; ++i)
        for (uint32_t j = 0; j < 8; ++j) {
            const uint32_t a = i * 9 + j;
            indices.insert(indices.end(), {a, a + 9, a + 1, a + 1, a + 9, a + 10});
        }
    dsVECTOR<uint32_t> ordered;
    ASSERT_TRUE(cgmOptimizeFaceOrder(128, indices.data(), 81, ordered));
    ASSERT_EQ(ordered.Count(), 384);
    auto faces = [](const uint32_t* p, size_t n) {
        std::vector<std::vector<uint32_t>> out;
        for (size_t f = 0; f < n; ++f) {
            // Rotate each face to start at its smallest index.
            size_t k = 0;
            for (size_t c = 1; c < 3; ++c)
                if (p[3 * f + c] < p[3 * f + k])
                    k = c;
            out.push_back({p[3 * f + k], p[3 * f + (k + 1) % 3], p[3 * f + (k + 2) % 3]});
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(faces(ordered.Data(), 128), faces(indices.data(), 128));

    EXPECT_FALSE(cgmOptimizeFaceOrder(128, indices.data(), 80, ordered));
    EXPECT_EQ(ordered.Count(), 0);
}

}   // namespace
