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

// The crease between a front and a top face pairs its two sides into edge
// and twin when the top face's corners there lie within 0.1 of the front's
// on every axis, wherever the crease falls among the matching cells.
TEST(GeometryRecord, CreaseEndsWithinTheToleranceTwinWhereverTheyLie)
{
    struct CASE {
        float shift;   // of the top face's crease corners, on every axis
        bool twins;
    };
    const CASE cases[] = {{0.0f, true}, {0.05f, true}, {0.09f, true}, {0.12f, false}, {-0.09f, true}, {-0.12f, false}};
    for (const float origin : {0.0f, 0.1f, 0.19f, 0.2f, 0.21f, -0.3f, 100.05f}) {
        for (const CASE& c : cases) {
            const float x0 = origin, x1 = origin + 1.0f, y1 = origin + 1.0f, z1 = origin + 1.0f;
            const m3dV d{c.shift, c.shift, c.shift};
            const cover_test::QUAD front{{x0, origin, z1}, {x1, origin, z1}, {x1, y1, z1}, {x0, y1, z1}};
            const cover_test::QUAD top{m3dV{x0, y1, z1} + d, m3dV{x1, y1, z1} + d, {x1, y1, origin}, {x0, y1, origin}};
            cover_test::STATIC_WORLD world;
            m3dOBJECT* object = world.Add({front, top}, "cdt_hideout_geometry\n\n");
            hoGEOM_REC record;
            record.Attach(nullptr, object, false);
            record.ExtractEdges();
            int32_t twinned = 0;
            for (const hoEDGE* edge : record.edges)
                twinned += edge->twin ? 1 : 0;
            EXPECT_EQ(twinned, c.twins ? 2 : 0) << origin << " " << c.shift;
        }
    }
}
}   // namespace
