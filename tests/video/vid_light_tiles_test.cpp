#include "engine/video/vid_light_tiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/m3d/m3d_camera.h"

namespace {

struct LightTilesFixture : ::testing::Test {
    m3dCAMERA camera;
    vidLIGHT_TILES tiles;

    void SetUp() override
    {
        camera.SetPosition(10.0f, 2.0f, -3.0f);
        camera.Yaw(30.0f);
        camera.SetNear(0.1f);
        camera.SetFar(1000.0f);
        camera.SetFovXYDeg(90.0f, 60.0f);
    }

    // A view-space point or direction brought into the world.
    m3dV WorldPoint(const m3dV& v) const
    {
        m3dV out;
        camera.GetPlacement().TransformPointTo(v, out);
        return out;
    }
    m3dV WorldDir(const m3dV& v) const
    {
        m3dV out;
        camera.GetPlacement().RotateVectorTo(v, out);
        return out;
    }

    gsLIGHT_RECORD Light(int kind, const m3dV& viewPos, const m3dV& viewDir, float range, float angle) const
    {
        gsLIGHT_RECORD l;
        l.kind = kind;
        l.enabled = 1;
        l.position = WorldPoint(viewPos);
        l.direction = WorldDir(viewDir);
        // Side axes perpendicular to the direction.
        const m3dV up = (viewDir.y > 0.9f || viewDir.y < -0.9f) ? m3dV{1.0f, 0.0f, 0.0f} : m3dV{0.0f, 1.0f, 0.0f};
        m3dV s1 = m3dV::Cross(viewDir, up);
        s1 = s1 * (1.0f / std::sqrt(m3dV::Dot(s1, s1)));
        const m3dV s2 = m3dV::Cross(viewDir, s1);
        l.sideAxis1 = WorldDir(s1);
        l.sideAxis2 = WorldDir(s2);
        l.rangeFactors[0] = range;
        l.rangeFactors[1] = 1.0f;
        l.rangeFactors[2] = 1.0f;
        l.coneAngle = angle;
        return l;
    }

    std::vector<vidLIGHT_TILE_MASK> Cull(const std::vector<gsLIGHT_RECORD>& lights)
    {
        std::vector<vidLIGHT_TILE_MASK> table(tiles.GetTileCount(), vidLIGHT_TILE_MASK{0xdeadbeef, 0xdeadbeef});
        EXPECT_TRUE(
            tiles.CullLightsToTiles(table.data(), table.size(), lights.data(), static_cast<int>(lights.size())));
        return table;
    }

    static int LitTiles(const std::vector<vidLIGHT_TILE_MASK>& table, int bit = 0)
    {
        int n = 0;
        for (const auto& m : table) {
            const uint64_t mask = (uint64_t{m.high} << 32) | m.low;
            n += (mask >> bit) & 1;
        }
        return n;
    }
};

TEST_F(LightTilesFixture, TileCountsRoundUpAndEmptyScreensHaveNoTiles)
{
    struct Case {
        int w, h, columns, rows;
    };
    const Case cases[] = {{1280, 720, 20, 12}, {1366, 768, 22, 12}, {64, 64, 1, 1},  {65, 1, 2, 1},
                          {5000, 100, 79, 2},  {0, 720, 0, 0},      {1280, -5, 0, 0}};
    for (const Case& c : cases) {
        tiles.UpdateLightTiles(camera, c.w, c.h);
        EXPECT_EQ(tiles.GetTileColumns(), c.columns) << c.w << "x" << c.h;
        EXPECT_EQ(tiles.GetTileRows(), c.rows) << c.w << "x" << c.h;
        EXPECT_EQ(tiles.GetTileCount(), static_cast<size_t>(c.columns * c.rows));
    }
}

TEST_F(LightTilesFixture, TileFrustaCoverTheirScreenRectangleAndTheLastColumnReachesBeyond)
{
    tiles.UpdateLightTiles(camera, 1366, 768);
    const double tx = std::tan(45.0 * 3.14159265358979 / 180.0);
    const double ty = std::tan(30.0 * 3.14159265358979 / 180.0);
    // Row 0 is the top: its top-left far corner is at (-f tx, f ty, f).
    const m3dFRUSTUM& first = tiles.GetTile(0, 0);
    EXPECT_NEAR(first.corners[5].x, -1000.0 * tx, 1e-2);
    EXPECT_NEAR(first.corners[5].y, 1000.0 * ty, 1e-2);
    EXPECT_NEAR(first.corners[5].z, 1000.0, 1e-3);
    // The last column ends at 22 * 64 = 1408 pixels, past the 1366 screen.
    const m3dFRUSTUM& last = tiles.GetTile(21, 11);
    EXPECT_NEAR(last.corners[6].x, 1000.0 * tx * (2.0 * 22 * 64 / 1366 - 1.0), 1e-2);
    EXPECT_GT(last.corners[6].x, 1000.0 * tx);
    // Every tile keeps its own centre inside and its neighbour's outside.
    for (int r = 0; r < 12; r++) {
        for (int c = 0; c < 22; c++) {
            const m3dFRUSTUM& t = tiles.GetTile(c, r);
            m3dV centre = {0.0f, 0.0f, 0.0f};
            for (const m3dV& p : t.corners)
                centre += p * 0.125f;
            EXPECT_FALSE(t.IsPointOutside(centre)) << c << "," << r;
            if (c + 1 < 22) {
                const m3dFRUSTUM& n = tiles.GetTile(c + 1, r);
                m3dV other = {0.0f, 0.0f, 0.0f};
                for (const m3dV& p : n.corners)
                    other += p * 0.125f;
                EXPECT_TRUE(t.IsPointOutside(other)) << c << "," << r;
            }
        }
    }
    // Near and far planes follow the camera every frame.
    camera.SetNear(2.0f);
    camera.SetFar(500.0f);
    tiles.UpdateLightTiles(camera, 1366, 768);
    EXPECT_FLOAT_EQ(tiles.GetTile(3, 4).planes[4].distance, 2.0f);
    EXPECT_FLOAT_EQ(tiles.GetTile(3, 4).planes[5].distance, -500.0f);
    EXPECT_TRUE(tiles.GetTile(3, 4).IsPointOutside({0.0f, 0.0f, 1.0f}));
    // So do the corners, without a rebuild.
    EXPECT_EQ(tiles.GetRebuildCount(), 1);
    EXPECT_NEAR(tiles.GetTile(0, 0).corners[5].z, 500.0, 1e-3);
    EXPECT_NEAR(tiles.GetTile(0, 0).corners[5].x, -500.0 * tx, 1e-2);
    EXPECT_NEAR(tiles.GetTile(0, 0).corners[1].z, 2.0, 1e-5);
}

TEST_F(LightTilesFixture, NearDistanceOfZeroKeepsSoundPlanes)
{
    camera.SetNear(0.0f);
    tiles.UpdateLightTiles(camera, 1280, 720);
    const m3dFRUSTUM& t = tiles.GetTile(4, 2);
    EXPECT_FLOAT_EQ(t.planes[4].normal.z, 1.0f);
    EXPECT_FLOAT_EQ(t.planes[5].normal.z, -1.0f);
    EXPECT_EQ(LitTiles(Cull({Light(0, {0.0f, 0.0f, 100.0f}, {0.0f, 0.0f, 1.0f}, 1.0f, 0.0f)})), 2);
}

TEST_F(LightTilesFixture, RebuildsOnlyWhenTheFieldOfViewMovesMoreThanAHundredthOrTheGridChanges)
{
    tiles.UpdateLightTiles(camera, 1280, 720);
    EXPECT_EQ(tiles.GetRebuildCount(), 1);
    camera.SetFovXYDeg(90.005f, 60.005f);
    tiles.UpdateLightTiles(camera, 1280, 720);
    EXPECT_EQ(tiles.GetRebuildCount(), 1);
    camera.SetFovXYDeg(90.0f, 60.02f);
    tiles.UpdateLightTiles(camera, 1280, 720);
    EXPECT_EQ(tiles.GetRebuildCount(), 2);
    tiles.UpdateLightTiles(camera, 1300, 720);   // 21 columns instead of 20
    EXPECT_EQ(tiles.GetRebuildCount(), 3);
    tiles.UpdateLightTiles(camera, 1310, 720);   // 21 columns again
    EXPECT_EQ(tiles.GetRebuildCount(), 3);
}

TEST_F(LightTilesFixture, PointLightLightsTheTilesItReachesOnly)
{
    tiles.UpdateLightTiles(camera, 1280, 720);
    // A small sphere on the view axis: the screen centre lies on the edge
    // between columns 9 and 10 and inside row 5 (720 / 128 = 5.625 tiles).
    const auto table = Cull({Light(0, {0.0f, 0.0f, 100.0f}, {0.0f, 0.0f, 1.0f}, 1.0f, 0.0f)});
    EXPECT_EQ(LitTiles(table), 2);
    for (int r = 0; r < 12; r++)
        for (int c = 0; c < 20; c++) {
            const bool centre = (c == 9 || c == 10) && r == 5;
            EXPECT_EQ(table[static_cast<size_t>(r) * 20 + c].low, centre ? 1u : 0u) << c << "," << r;
            EXPECT_EQ(table[static_cast<size_t>(r) * 20 + c].high, 0u);
        }
    // Behind the camera it lights nothing.
    EXPECT_EQ(LitTiles(Cull({Light(0, {0.0f, 0.0f, -100.0f}, {0.0f, 0.0f, 1.0f}, 1.0f, 0.0f)})), 0);
}

// Every tile's bit of every point light is the tile frustum's own sphere
// test of it: lights spread over the screen, in front, behind and beyond the
// far plane, many close to the tiles' edges, among disabled lights and spot
// lights so that their bits are not in a row, in a count that is not a
// multiple of four; and the same point lights alone.
TEST_F(LightTilesFixture, EachPointLightsBitIsItsTilesSphereTest)
{
    tiles.UpdateLightTiles(camera, 1920, 1080);
    std::vector<gsLIGHT_RECORD> lights;
    std::vector<int> points;
    uint32_t seed = 12345;
    auto next = [&seed](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * float(seed >> 8) / float(1u << 24);
    };
    for (int i = 0; i < 61; i++) {
        const float depth =
            i % 9 == 0 ? next(-20.0f, -1.0f) : (i % 13 == 0 ? next(990.0f, 1010.0f) : next(1.0f, 200.0f));
        // Directions through the tiles' corners (a tile's edge), or anywhere.
        const float column = i % 2 ? float(int(next(0.0f, 31.0f))) : next(-1.0f, 31.0f);
        const float row = i % 2 ? float(int(next(0.0f, 18.0f))) : next(-1.0f, 18.0f);
        const float x = depth * (2.0f * column * 64.0f / 1920.0f - 1.0f);
        const float y = depth * std::tan(30.0f * 3.14159265f / 180.0f) * (1.0f - 2.0f * row * 64.0f / 1080.0f);
        if (i % 7 == 3)
            lights.push_back(Light(1, {x, y, depth}, {0.0f, 0.0f, 1.0f}, 20.0f, 40.0f));
        else {
            lights.push_back(Light(0, {x, y, depth}, {0.0f, 0.0f, 1.0f}, i % 5 == 0 ? 0.0f : next(0.01f, 30.0f), 0.0f));
            lights.back().enabled = i % 11 == 4 ? 0 : 1;
            if (lights.back().enabled)
                points.push_back(i);
        }
    }
    ASSERT_NE(points.size() % 4, 0u);
    // The mixed list (bits out of a row), then its point lights alone (bits
    // in a row).
    std::vector<gsLIGHT_RECORD> pointsOnly;
    std::vector<int> inRow;
    for (int i : points) {
        inRow.push_back(int(pointsOnly.size()));
        pointsOnly.push_back(lights[size_t(i)]);
    }
    for (const auto& [list, bits] : {std::pair{&lights, &points}, std::pair{&pointsOnly, &inRow}}) {
        const auto table = Cull(*list);
        uint64_t tested = 0;   // the point lights' bits (spot lights have tests of their own)
        for (int i : *bits)
            tested |= uint64_t{1} << i;
        int lit = 0;
        for (int r = 0; r < tiles.GetTileRows(); r++)
            for (int c = 0; c < tiles.GetTileColumns(); c++) {
                const vidLIGHT_TILE_MASK& m = table[size_t(r) * size_t(tiles.GetTileColumns()) + size_t(c)];
                const uint64_t mask = ((uint64_t{m.high} << 32) | m.low) & tested;
                uint64_t expected = 0;
                for (int i : *bits) {
                    const gsLIGHT_RECORD& light = (*list)[size_t(i)];
                    m3dV centre;
                    tiles.GetViewMatrix().TransformPointTo(light.position, centre);
                    if (!tiles.GetTile(c, r).IsSphereOutside(centre, light.rangeFactors[0])) {
                        expected |= uint64_t{1} << i;
                        lit++;
                    }
                }
                EXPECT_EQ(mask, expected) << "tile " << c << "," << r << " of " << list->size() << " lights";
            }
        // The case is not empty: lights touch some tiles and miss others.
        EXPECT_GT(lit, 100);
        EXPECT_LT(lit, int(bits->size()) * tiles.GetTileColumns() * tiles.GetTileRows());
    }
}

TEST_F(LightTilesFixture, DisabledAndKindsTwoAndThreeSetNoBit)
{
    tiles.UpdateLightTiles(camera, 1280, 720);
    gsLIGHT_RECORD everywhere = Light(0, {0.0f, 0.0f, 10.0f}, {0.0f, 0.0f, 1.0f}, 5000.0f, 0.0f);
    gsLIGHT_RECORD disabled = everywhere;
    disabled.enabled = 0;
    gsLIGHT_RECORD kind2 = everywhere;
    kind2.kind = 2;
    gsLIGHT_RECORD kind3 = everywhere;
    kind3.kind = 3;
    gsLIGHT_RECORD kind7 = everywhere;
    kind7.kind = 7;
    const auto table = Cull({disabled, kind2, kind3, everywhere, kind7});
    for (const auto& m : table) {
        EXPECT_EQ(m.low, 0x18u);
        EXPECT_EQ(m.high, 0u);
    }
}

TEST_F(LightTilesFixture, SpotOfNinetyDegreesTestsAsSphereAndPlaneAndOneEightyAsSphere)
{
    // The far distance 40 ends the tiles before the light at depth 50, whose
    // range-20 sphere still reaches back into them.
    camera.SetFar(40.0f);
    tiles.UpdateLightTiles(camera, 1280, 720);
    const m3dV pos = {0.0f, 0.0f, 50.0f};
    const m3dV away = {0.0f, 0.0f, 1.0f};
    const m3dV towards = {0.0f, 0.0f, -1.0f};
    struct Case {
        int kind;
        float angle;
        m3dV dir;
        bool lit;
    };
    const Case cases[] = {
        {1, 90.0f, away, false},     // every tile corner behind the light's plane
        {1, 120.0f, away, false},    //
        {1, 180.0f, away, true},     // a sphere: its back half reaches the tiles
        {1, 200.0f, away, true},     //
        {0, 90.0f, away, true},      // a point light ignores the cone
        {1, 90.0f, towards, true},   // facing the camera the plane separates nothing
        {1, 89.0f, away, false},     // a box from depth 50.1 to 70
        {1, 89.0f, towards, true},   // a box from depth 49.9 back to 30
    };
    for (const Case& c : cases) {
        const auto table = Cull({Light(c.kind, pos, c.dir, 20.0f, c.angle)});
        EXPECT_EQ(LitTiles(table) > 0, c.lit) << "kind " << c.kind << " angle " << c.angle << " dir z " << c.dir.z;
    }

    // With a near distance of 15 a box starts at depth 65, past a far
    // distance of 60, while the sphere-and-plane volume still reaches back.
    camera.SetFar(60.0f);
    tiles.UpdateLightTiles(camera, 1280, 720);
    for (float angle : {89.9f, 90.0f}) {
        gsLIGHT_RECORD spot = Light(1, pos, away, 20.0f, angle);
        spot.nearDistance = 15.0f;
        EXPECT_EQ(LitTiles(Cull({spot})) > 0, angle >= 90.0f) << angle;
    }
}

TEST_F(LightTilesFixture, NarrowSpotLightsOnlyAlongItsBox)
{
    tiles.UpdateLightTiles(camera, 1280, 720);
    // At depth 100 pointing right: the box spans x 0.1..40 with a half-size
    // of tan(5) * 40 = 3.5, right of the centre line only.
    const auto table = Cull({Light(1, {0.0f, 0.0f, 100.0f}, {1.0f, 0.0f, 0.0f}, 40.0f, 10.0f)});
    EXPECT_GT(LitTiles(table), 0);
    for (int r = 0; r < 12; r++)
        for (int c = 0; c < 20; c++) {
            const uint32_t bit = table[static_cast<size_t>(r) * 20 + c].low;
            if (c < 10 || r != 5) {
                EXPECT_EQ(bit, 0u) << c << "," << r;
            }
        }
    EXPECT_EQ(table[5 * 20 + 10].low, 1u);
    // The same light as a point light reaches the left side too.
    EXPECT_EQ(Cull({Light(0, {0.0f, 0.0f, 100.0f}, {1.0f, 0.0f, 0.0f}, 40.0f, 10.0f)})[5 * 20 + 9].low, 1u);
}

TEST_F(LightTilesFixture, NearDistanceOf9999OrMoreGivesNoLights)
{
    const gsLIGHT_RECORD big = Light(0, {0.0f, 0.0f, 10000.0f}, {0.0f, 0.0f, 1.0f}, 5000.0f, 0.0f);
    for (float nearDistance : {9999.0f, 12000.0f}) {
        camera.SetNear(nearDistance);
        camera.SetFar(20000.0f);
        tiles.UpdateLightTiles(camera, 1280, 720);
        EXPECT_EQ(LitTiles(Cull({big})), 0) << nearDistance;
    }
    camera.SetNear(9998.0f);
    tiles.UpdateLightTiles(camera, 1280, 720);
    EXPECT_GT(LitTiles(Cull({big})), 0);
}

TEST_F(LightTilesFixture, SixtyFourLightsFillBothWordsAndMoreAreIgnored)
{
    tiles.UpdateLightTiles(camera, 128, 64);
    std::vector<gsLIGHT_RECORD> lights(70, Light(0, {0.0f, 0.0f, 10.0f}, {0.0f, 0.0f, 1.0f}, 100.0f, 0.0f));
    lights[1].enabled = 0;
    lights[40].enabled = 0;
    const auto table = Cull(lights);
    ASSERT_EQ(table.size(), 2u);
    for (const auto& m : table) {
        EXPECT_EQ(m.low, 0xfffffffdu);
        EXPECT_EQ(m.high, 0xfffffeffu);
    }
}

TEST_F(LightTilesFixture, WideScreenTableHasOneEntryPerColumnAndShortTablesAreRefused)
{
    // 6,000 pixels: 94 columns, more than the 64 a fixed row would hold.
    tiles.UpdateLightTiles(camera, 6000, 128);
    ASSERT_EQ(tiles.GetTileColumns(), 94);
    ASSERT_EQ(tiles.GetTileRows(), 2);
    const gsLIGHT_RECORD everywhere = Light(0, {0.0f, 0.0f, 10.0f}, {0.0f, 0.0f, 1.0f}, 5000.0f, 0.0f);
    // Exactly sized: the sanitizers catch a write past the end.
    std::vector<vidLIGHT_TILE_MASK> table(188);
    ASSERT_TRUE(tiles.CullLightsToTiles(table.data(), table.size(), &everywhere, 1));
    EXPECT_EQ(table[93].low, 1u);    // last column of row 0
    EXPECT_EQ(table[94].low, 1u);    // first column of row 1
    EXPECT_EQ(table[187].low, 1u);   // last tile
    std::vector<vidLIGHT_TILE_MASK> shortTable(187, vidLIGHT_TILE_MASK{7, 7});
    EXPECT_FALSE(tiles.CullLightsToTiles(shortTable.data(), shortTable.size(), &everywhere, 1));
    for (const auto& m : shortTable)
        EXPECT_EQ(m.low, 7u);
}

m3dMATR LightTileTestMul(const m3dMATR& a, const m3dMATR& b)
{
    m3dMATR out;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            double s = 0.0;
            for (int k = 0; k < 4; k++)
                s += static_cast<double>(a.m[i][k]) * b.m[k][j];
            out.m[i][j] = static_cast<float>(s);
        }
    return out;
}

m3dMATR LightTileTestTranspose(const m3dMATR& a)
{
    m3dMATR out;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            out.m[i][j] = a.m[j][i];
    return out;
}

TEST(LightBufferMatrices, ScreenToSpaceMatricesInvertTheCameraMatrices)
{
    m3dMATR view;
    view.SetEulerDeg(10.0f, 35.0f, -5.0f);
    view.m[3][0] = 4.0f;
    view.m[3][1] = -2.0f;
    view.m[3][2] = 30.0f;
    m3dMATR proj = {};
    proj.m[0][0] = 1.2f;
    proj.m[1][1] = 1.6f;
    proj.m[2][2] = 1.0001f;
    proj.m[2][3] = 1.0f;
    proj.m[3][2] = -0.10001f;
    m3dMATR vp;
    m3dMATR::Mul(view, proj, vp);
    const int w = 1280, h = 720;
    m3dMATR t = {};
    t.m[0][0] = 2.0f;
    t.m[1][1] = -2.0f;
    t.m[2][2] = 1.0f;
    t.m[3][3] = 1.0f;
    t.m[3][0] = -1.0f - 1.0f / w;
    t.m[3][1] = 1.0f + 1.0f / h;

    // Without float depth samples: transpose(out1) * VP gives T back.
    m3dMATR out1 = {}, out2 = {};
    out2.m[0][0] = 42.0f;
    ASSERT_TRUE(BuildLightBufferMatrices(out1, out2, view, proj, vp, w, h, false));
    EXPECT_EQ(out2.m[0][0], 42.0f);
    const m3dMATR back = LightTileTestMul(LightTileTestTranspose(out1), vp);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            EXPECT_NEAR(back.m[i][j], t.m[i][j], 1e-4) << i << "," << j;

    // With them: out1 is the transposed inverse view, out2 the scaled T.
    ASSERT_TRUE(BuildLightBufferMatrices(out1, out2, view, proj, vp, w, h, true));
    const m3dMATR identity = LightTileTestMul(view, LightTileTestTranspose(out1));
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            EXPECT_NEAR(identity.m[i][j], i == j ? 1.0f : 0.0f, 1e-5) << i << "," << j;
    EXPECT_NEAR(out2.m[0][0], 2.0 / 1.2, 1e-6);
    EXPECT_NEAR(out2.m[1][1], -2.0 / 1.6, 1e-6);
    EXPECT_NEAR(out2.m[0][3], (-1.0 - 1.0 / w) / 1.2, 1e-6);
    EXPECT_NEAR(out2.m[1][3], (1.0 + 1.0 / h) / 1.6, 1e-6);
    EXPECT_NEAR(out2.m[2][2], 1.0, 1e-6);

    // A singular product or an empty display writes nothing.
    const m3dMATR zero = {};
    m3dMATR keep = out1;
    EXPECT_FALSE(BuildLightBufferMatrices(out1, out2, view, proj, zero, w, h, false));
    EXPECT_FALSE(BuildLightBufferMatrices(out1, out2, view, proj, vp, 0, h, false));
    EXPECT_EQ(std::memcmp(&keep, &out1, sizeof keep), 0);
}

}   // namespace
