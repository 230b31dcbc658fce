// Grass placement and batching on a fixture floor: attempts, slopes, the
// texture list, the border thinning, volume filling, the instance-limit
// and domain splits, packing, and the grass's own random sequence.
#include "engine/env/grass/grs_generate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/env/grass/grs_batch.h"
#include "engine/env/grass/grs_rect.h"
#include "engine/env/grass/grs_types.h"
#include "engine/env/vis_domain.h"
#include "engine/env/vis_system.h"
#include "engine/m3d/m3d_rand.h"
#include "tests/env/grs_test_support.h"
#include "tests/env/vis_test_support.h"

namespace {

// Fixture for tests that run the whole generator. Each one lays an area mesh with a planting
// description over the fixture's floor, calls grsGenerate and reads back the rays cast and the
// packed batches.
class GrassGenerate : public grs_test::GRASS_LEVEL {
protected:
    // Counts packed entries only, so the list must come from a call that has already packed its
    // batches; instances still waiting to be packed add nothing.
    int32_t Instances(const grsBATCH_LIST& batches) const
    {
        int32_t n = 0;
        for (const grsBATCH& b : batches)
            n += b.packed.Count();
        return n;
    }
    // A planting of "blade" with the keys given.
    static std::string Planting(const std::string& keys)
    {
        // The keys are spliced in as raw section text, so one string can carry several, separated
        // by semicolons.
        return "Grass = { p = { type = [\"blade\"]; " + keys + " } }\n";
    }
};

TEST_F(GrassGenerate, DensityZeroStillMakesOneAttemptPerTypeName)
{
    // Three type names at density 0: the area gives 0 x 16 = 0 attempts, yet each name that
    // resolves to a mesh still gets one.
    Area("patch", 0.0f, 1.0f, 0.0f, 4.0f,
         "Grass = { p = { type = [\"blade\", \"meadow.blade\", \"nothing\"]; density = 0 } }\n");
    grsBATCH_LIST batches;
    grsGenerate(batches);
    EXPECT_EQ(m_world.rays, 2);   // the unresolved name makes none
}

TEST_F(GrassGenerate, AttemptsFollowDensityTimesTheAreaAndNeedADensity)
{
    struct CASE {
        const char* keys;
        int64_t rays;
    };
    const CASE cases[] = {
        {"density = 2", 32},    // 2 x 16
        {"density = 0.1", 1},   // 1.6 truncated
        {"scaleMin = 1", 0},    // no "density": nothing
    };
    for (const CASE& c : cases) {
        // Every row needs a fresh level, or rays and areas of the row before would add to its
        // counts. Tearing down first and setting up second keeps the pair balanced with the
        // framework's own calls around the test body.
        TearDown();
        SetUp();
        Area("patch", 0.0f, 1.0f, 0.0f, 4.0f, Planting(c.keys));
        grsBATCH_LIST batches;
        grsGenerate(batches);
        EXPECT_EQ(m_world.rays, c.rays) << c.keys;
    }
}

TEST_F(GrassGenerate, APlantingsKeysMayComeThroughALinkedSection)
{
    // Keys of a section the planting links (or its parent links, under the
    // planting's name) are read as a look-up of the planting's key finds
    // them; the planting's own keys come first. A fade distance found there
    // makes the planting's batches take its values.
    struct CASE {
        // Keys written in the planting itself; these win over linked ones, as in the row where 6
        // is kept against a linked 5.
        const char* own;
        // Text of the section to link. For a link on the parent it has to wrap its keys in "p",
        // the planting's name.
        const char* linked;
        bool toParent;
        bool slope;
        // Rays expected, or -1 where the row does not check them.
        int64_t rays;
        int32_t instances;   // -1: not checked
        // The fades are compared only in rows that leave instances at -1.
        float fadeStart;
        float fadeEnd;
    };
    // clang-format off
    const CASE cases[] = {
        {"scaleMin = 1", "density = 2", false, false, 32, -1, 30.0f, 45.0f},   // 2 x 16; the batch's own fade
        {"density = 2", "distFadeStart = 5; distFadeEnd = 9", false, false, 32, -1, 5.0f, 9.0f},
        {"density = 2", "p = { distFadeStart = 5; distFadeEnd = 9 }", true, false, 32, -1, 5.0f, 9.0f},
        {"density = 2; distFadeStart = 6", "distFadeStart = 5; distFadeEnd = 9", false, false, 32, -1, 6.0f, 9.0f},
        {"density = 2; distFadeEnd = 12", "distFadeStart = 5", false, false, 32, -1, 5.0f, 12.0f},
        // A 45-degree slope is above a linked normal fade's end, or below its start.
        {"density = 3", "normalFadeStart = 10; normalFadeEnd = 20", false, true, -1, 0, 0.0f, 0.0f},
        {"density = 3", "normalFadeStart = 50; normalFadeEnd = 60", false, true, -1, 108, 0.0f, 0.0f},
    };
    // clang-format on
    for (const CASE& c : cases) {
        TearDown();
        SetUp();
        // No thinning near the border: every attempt on the floor places.
        const std::string keys = std::string("distBoundaryMaxDensity = 0; ") + c.own;
        m3dOBJECT* area = nullptr;
        if (c.slope) {
            // Turning the floor 45 degrees about z makes it rise along x. The area then hangs at y
            // = 30, clear of the slope, which reaches only about y = 3 below it.
            m3dMATR turn;
            turn.SetRotationZDeg(45.0f);
            m_floor->TransformVertices(turn);
            area = Area("patch", -3.0f, 30.0f, -3.0f, 6.0f, Planting(keys));
        } else {
            area = Area("patch", 0.0f, 1.0f, 0.0f, 4.0f, Planting(keys));
        }
        psSECTION grass = area->params.GetSectionDef("Grass");
        psSECTION planting = grass.GetSectionDef("p");
        ASSERT_FALSE(planting.IsNull());
        // Linked after the area exists and before generating, so the keys can reach the grass only
        // through a look-up that follows links. The linked text is parsed as a section of its own,
        // not merged into the planting.
        psSECTION shared = psLOADER::Get()->ParseText(dsSTRING(c.linked), "shared", "", "mem");
        (c.toParent ? grass : planting).LinkSection(shared);
        grsBATCH_LIST batches;
        grsGenerate(batches);
        if (c.rays >= 0) {
            EXPECT_EQ(m_world.rays, c.rays) << c.own << " / " << c.linked;
        }
        if (c.instances >= 0) {
            EXPECT_EQ(Instances(batches), c.instances) << c.own << " / " << c.linked;
            // Slope rows end here: one of them expects no instances at all, so there may be no
            // batch whose fades could be read.
            continue;
        }
        // Without a batch the loop below would pass having compared nothing.
        ASSERT_GT(batches.Count(), 0) << c.own << " / " << c.linked;
        for (const grsBATCH& b : batches) {
            EXPECT_FLOAT_EQ(b.fadeStart, c.fadeStart) << c.own << " / " << c.linked;
            EXPECT_FLOAT_EQ(b.fadeEnd, c.fadeEnd) << c.own << " / " << c.linked;
        }
    }
}

TEST_F(GrassGenerate, TheNormalFadeDecidesBySlope)
{
    struct CASE {
        const char* fade;
        // Expects all 108 instances: density 3 times the 6 x 6 patch, with the border thinning
        // off.
        bool all;
        bool none;
    };
    // The last row has start and end equal, a fade without width. The slope's 45 degrees lie below
    // 45.5, so everything is still placed, and the half degree keeps rounding in the turned
    // normals from deciding the result.
    const CASE cases[] = {
        {"", true, false},                                            // 180 / 180: every slope
        {"normalFadeStart = 10; normalFadeEnd = 20;", false, true},   // above the end
        {"normalFadeStart = 50; normalFadeEnd = 60;", true, false},   // below the start
        {"normalFadeStart = 45.5; normalFadeEnd = 45.5;", true, false},
    };
    for (const CASE& c : cases) {
        TearDown();
        SetUp();
        // A slope of 45 degrees instead of the flat floor.
        m3dMATR turn;
        turn.SetRotationZDeg(45.0f);
        m_floor->TransformVertices(turn);
        Area("patch", -3.0f, 30.0f, -3.0f, 6.0f,
             Planting(std::string("density = 3; distBoundaryMaxDensity = 0; ") + c.fade));
        grsBATCH_LIST batches;
        grsGenerate(batches);
        const int32_t n = Instances(batches);
        if (c.all) {
            EXPECT_EQ(n, 108) << c.fade;
        }
        if (c.none) {
            EXPECT_EQ(n, 0) << c.fade;
        }
    }
}

TEST_F(GrassGenerate, TheTextureListLimitsSurfaceGrassButNotVolumeGrass)
{
    // With the border thinning off, an empty result can be put down to the texture list and not to
    // attempts lost near the edge.
    const std::string keys = "density = 2; distBoundaryMaxDensity = 0";
    struct CASE {
        const char* what;
        bool emptyList;
        const char* useList;
        bool volume;
        bool places;
    };
    const CASE cases[] = {
        {"listed texture", false, "", false, true},
        {"empty list, default", true, "", false, false},
        {"empty list, list off", true, "isUseExcludeTexList = 0;", false, true},
        {"empty list, volume", true, "", true, true},
    };
    for (const CASE& c : cases) {
        TearDown();
        SetUp();
        // Emptied after SetUp, so the row generates with the list as changed here.
        if (c.emptyList)
            grsGetTypeTable().textureCount = 0;
        // Planting closes both of its sections, so the isVolumeGrass line appended for the box
        // lands at the top level of the area's description, beside "Grass", and not among the
        // planting's keys.
        const std::string description = Planting(keys + "; " + c.useList);
        if (c.volume) {
            // A closed box of side 2 above the floor.
            Area(grs_test::Mesh(
                     "box", {{0, 1, 0}, {2, 1, 0}, {2, 1, 2}, {0, 1, 2}, {0, 3, 0}, {2, 3, 0}, {2, 3, 2}, {0, 3, 2}},
                     {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                      1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7}),
                 description + "isVolumeGrass = 1\n");
        } else {
            Area("patch", 0.0f, 1.0f, 0.0f, 4.0f, description);
        }
        grsBATCH_LIST batches;
        grsGenerate(batches);
        EXPECT_EQ(Instances(batches) > 0, c.places) << c.what;
        // An empty list is already reported by the check above; the test here only keeps
        // batches[0] from being read when there is none.
        if (c.volume && !batches.IsEmpty()) {
            EXPECT_NE(batches[0].flags & grsBATCH_VOLUME, 0) << c.what;
        }
    }
}

TEST_F(GrassGenerate, HitsOnTheBorderAreNeverPlaced)
{
    // A sliver: every hit lies within 0.0001 of a border edge.
    m3dOBJECT* area = Area("sliver", 0.0f, 1.0f, 0.0f, 1.0f, Planting("density = 1000000; distBoundaryGamma = 1.5"));
    // The patch is squeezed into one triangle of 10 x 0.0001 / 2 = 0.0005 square units. At density
    // 1000000 that makes about 500 attempts.
    const m3dV corners[3] = {{0, 1, 0}, {10, 1, 0}, {10, 1, 0.0001f}};
    for (int32_t v = 0; v < 3; ++v)
        area->SetVertex(v, corners[v]);
    area->ResizeFaces(1);
    grsBATCH_LIST batches;
    grsGenerate(batches);
    // Shows that the attempts were really made, so the zero below comes from rejected hits and not
    // from a patch too small to try.
    EXPECT_GT(m_world.rays, 400);
    EXPECT_EQ(Instances(batches), 0);
}

TEST_F(GrassGenerate, EachBladeTakesTheSurfaceLightWhereItStands)
{
    // The floor has no layer the surface light is sampled from: every
    // blade the default light.
    Area("patch", -4.0f, 1.0f, -4.0f, 8.0f, Planting("density = 2"));
    grsBATCH_LIST plain;
    grsGenerate(plain);
    // The 8 x 8 patch makes 128 attempts, of which the border thinning may drop some; enough must
    // remain for the colour checks to mean something.
    ASSERT_GT(Instances(plain), 20);
    const float ones[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const uint32_t white = grsPackColour(ones, 1.0f);
    for (const grsBATCH& b : plain)
        for (const grsPACKED_INSTANCE& p : b.packed)
            EXPECT_EQ(p.colour, white);
    // Vertex colours from dark (x = -20) to bright (x = 20): the blades on
    // either face take the light at their own points, not one a face.
    vidMTL_LAYERS& layers = m_floor->GetParts()->items[0]->layers;
    // The new layer is appended, so it is fetched as the last element afterwards. Both of its set
    // indices name integer set 0, which is then sized to one colour for each of the floor's four
    // vertices.
    layers.AddNew(vidMTL_BASE_LAYER, nullptr, -1, nullptr, -1);
    vidMTL_LAYER& layer = layers[layers.Count() - 1];
    layer.SetSource(1);
    layer.setB0 = 0;
    layer.setB1 = 0;
    m_floor->ResizeIntSet(0, 4);
    const uint32_t shades[4] = {0xFF101010u, 0xFF101010u, 0xFFF0F0F0u, 0xFFF0F0F0u};
    for (int32_t k = 0; k < 4; ++k)
        m_floor->SetIntSetValue(0, k, shades[k]);
    grsBATCH_LIST lit;
    // The same level is generated again into a second list; only the floor's material and vertex
    // colours differ from the first run.
    grsGenerate(lit);
    std::vector<uint32_t> colours;
    for (const grsBATCH& b : lit)
        for (const grsPACKED_INSTANCE& p : b.packed) {
            // The brightest vertex is 0xF0, below full light, so no blade can pack to white once
            // the layer is sampled.
            EXPECT_NE(p.colour, white);
            colours.push_back(p.colour);
        }
    std::sort(colours.begin(), colours.end());
    // std::unique drops only neighbouring repeats, hence the sort before it. One colour for each
    // of the floor's two faces would leave 2 distinct values, so more than 8 shows that the light
    // varies within a face.
    EXPECT_GT(std::unique(colours.begin(), colours.end()) - colours.begin(), 8);
}

TEST_F(GrassGenerate, FarFromTheBorderScaleIsFullAndNearItShrinks)
{
    // Equal scaleMin and scaleMax take the random spread out of the scale, so any blade below full
    // size was shrunk by the border.
    Area("patch", -10.0f, 1.0f, -10.0f, 20.0f,
         Planting("density = 1; scaleMin = 1; scaleMax = 1; scaleMinBoundary = 0.5; distBoundaryGamma = 0"));
    grsBATCH_LIST batches;
    grsGenerate(batches);
    ASSERT_GT(Instances(batches), 0);
    // A full scale of 1 packs to 25.5, truncated to 25. The border minimum of 0.5 gives 12.75,
    // truncated to 12, so shrunk blades fall between 12 and 24.
    int32_t full = 0, shrunk = 0;
    for (const grsBATCH& b : batches)
        for (const grsPACKED_INSTANCE& p : b.packed) {
            EXPECT_GE(p.scale, 12);   // at least half of 25.5
            EXPECT_LE(p.scale, 25);
            (p.scale == 25 ? full : shrunk) += 1;
        }
    EXPECT_GT(full, 0);
    EXPECT_GT(shrunk, 0);
}

TEST_F(GrassGenerate, VolumeGrassAtLowDensityStepsBy1000)
{
    // The scatter step is called directly with a context built by hand, so neither batching nor an
    // area of the level plays a part.
    grsGEN_CONTEXT context;
    grsPLACEMENT placement;
    placement.density = 0.001f;
    // A closed tetrahedron with edges of length 1 along the axes, far smaller than the grid step.
    m3dOBJECT* box =
        grs_test::Mesh("box", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3});
    grsScatterVolume(context, placement, *box);
    // The test never sets this flag itself; it is read after the call because the scatter has to
    // leave it true for the later stages.
    EXPECT_TRUE(placement.volume);
    // One grid point per axis: at most one instance.
    EXPECT_LE(context.instances.Count(), 1);
    // This mesh was never handed to the level as an area, so the test frees it itself.
    m3dOBJECT::Destroy(box);
}

TEST_F(GrassGenerate, ValuesOfOneTypeNameCarryToTheNext)
{
    // Only "blade"'s own section sets wind; "blade_tall" after it keeps it.
    grsFindMesh("blade")->object->params =
        psLOADER::Get()->ParseText(dsSTRING("isWindAffected = 1\n"), "blade", "", "mem");
    // Each instance draws its mesh: at 25 a unit (100 here) both are drawn;
    // the grass's own generator starts from one state every run, whatever
    // the shared one's.
    m3dSharedRand().state = 1;
    Area("patch", 0.0f, 1.0f, 0.0f, 4.0f, "Grass = { p = { type = [\"blade\", \"blade_tall\"]; density = 25 } }\n");
    grsBATCH_LIST batches;
    grsGenerate(batches);
    ASSERT_EQ(batches.Count(), 2);   // a group per mesh
    // The flag must be on both groups; the one for "blade_tall" can have it only by carrying it
    // over.
    for (const grsBATCH& b : batches)
        EXPECT_NE(b.flags & grsBATCH_WIND, 0) << int(b.type);
}

TEST_F(GrassGenerate, TheGrassIsTheSameWhateverTheSharedGeneratorDrew)
{
    // Here the type is a plain string instead of a list, and a single name is accepted in that
    // form.
    Area("patch", 0.0f, 2.0f, 0.0f, 2.0f, "Grass = { p = { type = \"blade\"; density = 10 } }\n");
    std::vector<std::vector<grsPACKED_INSTANCE>> runs;
    // Two very different states of the shared generator; if any draw came from it, the two runs
    // would part.
    for (uint32_t shared : {1u, 0xDEADBEEFu}) {
        m3dSharedRand().state = shared;
        grsBATCH_LIST batches;
        ASSERT_GT(grsGenerate(batches), 0);
        std::vector<grsPACKED_INSTANCE> all;
        // The packed instances are copied out because the batch list ends with each pass. Joining
        // them in batch order makes a change in the splitting or ordering show up as well.
        for (const grsBATCH& b : batches)
            all.insert(all.end(), b.packed.begin(), b.packed.end());
        runs.push_back(all);
    }
    ASSERT_FALSE(runs[0].empty());
    // Both checks must stop the test: memcmp reads the first run's length from both buffers, and
    // with nothing in them it would report equality.
    ASSERT_EQ(runs[0].size(), runs[1].size());
    EXPECT_EQ(std::memcmp(runs[0].data(), runs[1].data(), runs[0].size() * sizeof(grsPACKED_INSTANCE)), 0);
}

// --- batches --------------------------------------------------------------------------

class GrassBatches : public grs_test::GRASS_LEVEL {
protected:
    // n instances of the group's placement on a line along x.
    void Fill(grsGEN_CONTEXT& context, int32_t n)
    {
        // A spacing of 0.01 keeps long lines short: 1024 instances end at x = 10.23, which the
        // domain boxes reaching x = 20 still contain.
        for (int32_t i = 0; i < n; ++i) {
            grsINSTANCE& in = context.instances.PushDefault();
            in.position = {float(i) * 0.01f, 0.0f, 0.0f};
            in.placement = &m_placement;
        }
    }
    // The instances hold a pointer to this placement, so it is a member and outlives every context
    // a test fills.
    grsPLACEMENT m_placement;
};

TEST(GrassRect, TheRectangleHoldsEveryPointWithTheLeastArea)
{
    struct CASE {
        const char* name;
        std::vector<m3dV> points;   // (x, z); y is left out
        // The exact area expected; a negative value asks only that the result is no larger than
        // the axis-aligned box.
        float area;                 // < 0: at most the axis-aligned box's
    };
    // Every point gets the same y of 7, which must not affect a rectangle laid in x and z.
    auto xz = [](std::initializer_list<std::pair<float, float>> list) {
        std::vector<m3dV> out;
        for (const auto& p : list)
            out.push_back(m3dV{p.first, 7.0f, p.second});
        return out;
    };
    std::vector<m3dV> scattered;
    // A fixed seed, so the forty points are the same on every run.
    m3dRAND rand{11};
    for (int32_t i = 0; i < 40; ++i)
        scattered.push_back(m3dV{rand.NextFloatRange(-3.0f, 5.0f), 0.0f, rand.NextFloatRange(-1.0f, 2.0f)});
    // The diamond shows that the rectangle turns: its sides are the square root of 2, giving area
    // 2, while the axis-aligned box around it has 4. The signed zeros compare equal to plain ones
    // but differ in their bits, so they are repeats in value only.
    const CASE cases[] = {
        {"box with inner points", xz({{0, 0}, {2, 0}, {2, 1}, {0, 1}, {1, 0.5f}, {0.5f, 0.2f}}), 2.0f},
        {"diamond", xz({{0, 1}, {1, 0}, {0, -1}, {-1, 0}, {0, 0}}), 2.0f},
        {"five corners", xz({{0, 0}, {4, 0}, {5, 2}, {2, 4}, {-1, 2}, {2, 2}}), -1.0f},
        {"signed zeros and repeats", xz({{0, 0}, {-0.0f, 1}, {2, -0.0f}, {2, 1}, {0, 0}, {2, 1}}), 2.0f},
        {"collinear", xz({{0, 0}, {1, 0}, {2, 0}}), 0.0f},
        {"forty scattered", scattered, -1.0f},
    };
    for (const CASE& c : cases) {
        const grsRECT r = grsMinAreaRect(c.points.data(), int32_t(c.points.size()));
        // The cross product of the two edges is the area of the rectangle they span; the absolute
        // value allows either winding.
        const float area = std::fabs(r.edgeA.u * r.edgeB.v - r.edgeA.v * r.edgeB.u);
        float u0 = 1e9f, u1 = -1e9f, v0 = 1e9f, v1 = -1e9f;
        for (const m3dV& p : c.points) {
            u0 = std::min(u0, p.x);
            u1 = std::max(u1, p.x);
            v0 = std::min(v0, p.z);
            v1 = std::max(v1, p.z);
            // Each point's place along both edges lies within 0..1.
            const float du = p.x - r.origin.u, dv = p.z - r.origin.v;
            for (const m3dV2& e : {r.edgeA, r.edgeB}) {
                const float len2 = e.u * e.u + e.v * e.v;
                // Collinear points give an edge of length zero, which has no direction to project
                // on and would divide by zero.
                if (len2 > 0.0f) {
                    // Projection on the edge as a fraction of its length, 0 at the origin and 1 at
                    // the far end. With an edge (2, 0) from (0, 0), the point (1, 0.5) is at 2 / 4
                    // = 0.5.
                    const float at = (du * e.u + dv * e.v) / len2;
                    EXPECT_GE(at, -1e-4f) << c.name;
                    EXPECT_LE(at, 1.0f + 1e-4f) << c.name;
                }
            }
        }
        if (c.area >= 0.0f)
            EXPECT_NEAR(area, c.area, 1e-4f) << c.name;
        else
            EXPECT_LE(area, (u1 - u0) * (v1 - v0) + 1e-4f) << c.name;
    }
    // The collinear points' rectangle runs the length of the line.
    const std::vector<m3dV> line = xz({{0, 0}, {1, 0}, {2, 0}});
    const grsRECT r = grsMinAreaRect(line.data(), 3);
    EXPECT_NEAR(std::hypot(r.edgeA.u, r.edgeA.v), 2.0f, 1e-5f);
    // A single point gives a rectangle without extent at it.
    const m3dV one{3.0f, 0.0f, 4.0f};
    const grsRECT p = grsMinAreaRect(&one, 1);
    // Compared exactly, since a lone point has to come through without any rounding.
    EXPECT_EQ(p.origin.u, 3.0f);
    EXPECT_EQ(p.origin.v, 4.0f);
    EXPECT_EQ(p.edgeA.u, 0.0f);
    EXPECT_EQ(p.edgeB.v, 0.0f);
}

TEST_F(GrassBatches, AGroupOfExactlyTheLimitStaysOneCell)
{
    grsGROUP group;
    group.mesh = grsFindMesh("blade");
    const int32_t limit = grsBatchLimit(group.mesh);
    ASSERT_EQ(limit, grsBATCH_MAX_INSTANCES);   // 3 vertices, 1 face
    struct CASE {
        int32_t instances;
        int32_t batches;
    };
    // The counts sit on either side of the limit. 4 x 1024 + 1 = 4097 instances cannot fit in
    // fewer than 5 batches, so the last case also rules out needless splitting.
    for (const CASE& c : {CASE{limit, 1}, CASE{limit + 1, 2}, CASE{4 * limit + 1, 5}}) {
        grsGEN_CONTEXT context;
        Fill(context, c.instances);
        grsBATCH_LIST batches;
        grsBatchGroup(context, group, batches);
        ASSERT_EQ(batches.Count(), c.batches) << c.instances;
        int32_t total = 0;
        for (const grsBATCH& b : batches) {
            EXPECT_LE(b.instances.Count(), limit);
            total += b.instances.Count();
        }
        // The sum shows that splitting neither loses nor repeats an instance at a cell boundary.
        EXPECT_EQ(total, c.instances);
    }
}

TEST_F(GrassBatches, LimitsFollowTheMeshesVerticesAndFaces)
{
    struct CASE {
        int32_t vertices;
        int32_t faces;
        int32_t limit;
    };
    // 1024 is the ceiling for small meshes. With 100 vertices, 655 copies make 65500, and one more
    // would pass 65536. With 64 faces the faces decide: 128 x 64 = 8192, while the vertices come
    // to only 2048. A mesh of 70000 vertices gets 1, never 0.
    const CASE cases[] = {{3, 1, 1024}, {100, 10, 655}, {16, 64, 128}, {70000, 1, 1}};
    for (const CASE& c : cases) {
        m3dOBJECT object;
        object.vertexCount = c.vertices;
        object.faceCount = c.faces;
        grsMESH mesh;
        mesh.object = &object;
        EXPECT_EQ(grsBatchLimit(&mesh), c.limit) << c.vertices << " " << c.faces;
        // The counts were set without any arrays behind them, so they go back to zero before the
        // object is destroyed at the end of the pass.
        object.vertexCount = object.faceCount = 0;
    }
}

TEST_F(GrassBatches, ADomainBatchOfTheLimitSplitsAndMarksItsDomains)
{
    visSYSTEM system;
    visSYSTEM* previous = visFindSystem();
    // The system is a local installed as the current one, so the previous one has to be put back
    // before this scope ends.
    visSetSystem(&system);
    vis_test::DOMAINS domains;
    // Both domains have the same box, which holds the whole line of instances. Each sets its own
    // bit in the mask: 1 for the first and 2 for the second, together 0x3.
    domains.Add(system, visDOM_INCLUDE_ANIM, {{-1, -1, -1}, {20, 5, 1}}, "first");
    domains.Add(system, visDOM_INCLUDE_ANIM, {{-1, -1, -1}, {20, 5, 1}}, "second");
    grsGROUP group;
    group.mesh = grsFindMesh("blade");
    const int32_t limit = grsBatchLimit(group.mesh);
    struct CASE {
        int32_t instances;
        int32_t batches;
    };
    // Grouping alone leaves 1024 instances in one batch, so the second batch in the last case
    // comes from the domain step, which splits at the limit itself and not only above it.
    for (const CASE& c : {CASE{limit - 1, 1}, CASE{limit, 2}}) {
        grsGEN_CONTEXT context;
        Fill(context, c.instances);
        grsBATCH_LIST batches;
        grsBatchGroup(context, group, batches);
        grsSplitByDomain(batches);
        // The batch outside every domain is gone: all moved.
        ASSERT_EQ(batches.Count(), c.batches) << c.instances;
        for (const grsBATCH& b : batches) {
            EXPECT_EQ(b.domainMask[0], 0x3u);   // inside both
            // The domain step also packs: the loose instances are gone and the count has to agree
            // with the packed ones.
            EXPECT_TRUE(b.instances.IsEmpty());
            EXPECT_EQ(b.count, b.packed.Count());
        }
    }
    visSetSystem(previous);
}

TEST_F(GrassBatches, IdenticalPositionsStillSplitADomainBatch)
{
    visSYSTEM system;
    visSYSTEM* previous = visFindSystem();
    visSetSystem(&system);
    vis_test::DOMAINS domains;
    domains.Add(system, visDOM_INCLUDE_ANIM, {{-1, -1, -1}, {1, 1, 1}}, "room");
    grsGEN_CONTEXT context;
    // All instances keep their default position, so no axis can tell them apart. Splitting by
    // position would put them all on one side and make no progress; the batch must still come out
    // as two.
    for (int32_t i = 0; i < grsBATCH_MAX_INSTANCES; ++i) {
        grsINSTANCE& in = context.instances.PushDefault();
        in.placement = &m_placement;
    }
    grsGROUP group;
    group.mesh = grsFindMesh("blade");
    grsBATCH_LIST batches;
    grsBatchGroup(context, group, batches);
    grsSplitByDomain(batches);
    EXPECT_EQ(batches.Count(), 2);
    visSetSystem(previous);
}

TEST_F(GrassBatches, PackingClampsScaleShadeAndColour)
{
    struct CASE {
        float scale;
        float shade;
        float colour[4];
        uint8_t packedScale;
        uint8_t state;
        uint32_t argb;
    };
    // Scale packs as 25.5 a unit, so 10 fills the byte and 12 is clamped to it. Shade packs as 127
    // a unit below the 0x80 bit: -1 gives 0, 0.5 gives 63 and 2 stays at 127. For the last colour
    // 0.25 / 0.5 = 0.5, and 127.5 is truncated to 0x7F. Black would divide zero by zero, so it has
    // to come out as plain 0.
    const CASE cases[] = {
        {10.0f, -1.0f, {1, 1, 1, 1}, 255, 0x80, 0xFFFFFFFFu},
        {12.0f, 0.5f, {0, 0, 0, 1}, 255, 0x80 | 63, 0x00000000u},      // black keeps a = 0
        {1.0f, 2.0f, {0.25f, 0, 0, 1}, 25, 0x80 | 127, 0x7F7F0000u},   // r and a: 0.25 / sqrt(0.25)
    };
    for (const CASE& c : cases) {
        grsBATCH batch;
        grsINSTANCE& in = batch.instances.PushDefault();
        in.position = {3.0f, 1.0f, -2.0f};
        in.scale = c.scale;
        in.shade = c.shade;
        std::copy(c.colour, c.colour + 4, in.colour);
        grsPackBatch(batch);
        ASSERT_EQ(batch.packed.Count(), 1);
        const grsPACKED_INSTANCE& p = batch.packed[0];
        EXPECT_EQ(p.scale, c.packedScale) << c.scale;
        EXPECT_EQ(p.state, c.state) << c.shade;
        EXPECT_EQ(p.colour, c.argb) << c.colour[0];
        EXPECT_TRUE(batch.instances.IsEmpty());
        EXPECT_EQ(batch.streamOffset, -1);
        // The expected height is 3 for scales 10, 12 and 1 alike, with the instance at y = 1, so
        // it does not follow the instance's scale.
        EXPECT_FLOAT_EQ(batch.maxY, 3.0f);
        // The position comes back within the quantisation step.
        const m3dV back = batch.Dequantise(p.position);
        EXPECT_NEAR(back.x, 3.0f, 0.01f);
        EXPECT_NEAR(back.z, -2.0f, 0.01f);
    }
    // One batch of them all, the first again last: each instance packs its
    // own colour, whatever its neighbour had.
    grsBATCH batch;
    // The index runs 0, 1, 2, 0, so white follows the dim red and black follows white; a colour
    // carried over from the instance before would show in the comparison.
    for (int32_t k = 0; k < 4; ++k) {
        grsINSTANCE& in = batch.instances.PushDefault();
        in.position = {float(k), 0.0f, 0.0f};
        std::copy(cases[k % 3].colour, cases[k % 3].colour + 4, in.colour);
    }
    grsPackBatch(batch);
    ASSERT_EQ(batch.packed.Count(), 4);
    for (int32_t k = 0; k < 4; ++k)
        EXPECT_EQ(batch.packed[k].colour, cases[k % 3].argb) << k;
}

}   // namespace
