// The normal record's property block: the "height" key sets every edge's
// height only for the exact values "high" and "low".
#include "engine/cover/ho_geom_rec.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/cover/ho_edge.h"
#include "tests/cover/cover_mesh_support.h"

namespace {

using cover_test::BoxQuads;

TEST(GeometryRecord, HeightIsSetOnlyByTheExactValues)
{
    struct CASE {
        const char* height;   // null: no key
        int32_t low;          // edges low after reading: -1 as they were
    };
    const CASE cases[] = {{"high", 0}, {"low", 1}, {"Low", -1}, {"HIGH", -1}, {nullptr, -1}};
    for (const CASE& c : cases) {
        std::string text = "cdt_hideout_geometry\n";
        if (c.height)
            text += std::string("height\n") + c.height + "\n";
        cover_test::STATIC_WORLD world;
        m3dOBJECT* object = world.Add(BoxQuads({0, 0, 0}, {1, 1, 1}), text + "\n");
        hoGEOM_REC record;
        record.Attach(nullptr, object, false);
        record.ExtractEdges();
        ASSERT_GT(record.EdgeCount(), 0);
        // Half the edges low beforehand, so that "as they were" shows.
        for (int32_t i = 0; i < record.EdgeCount(); ++i)
            if (i % 2)
                record.edges[i]->flags |= hoEDGE_LOW;
        record.ReadProperties();
        for (int32_t i = 0; i < record.EdgeCount(); ++i) {
            const bool low = (record.edges[i]->flags & hoEDGE_LOW) != 0;
            EXPECT_EQ(low, c.low < 0 ? (i % 2) != 0 : c.low == 1) << (c.height ? c.height : "none") << " " << i;
        }
    }
}

}   // namespace
