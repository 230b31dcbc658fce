// The tiled light buffer's tile work: the grid, the tile vertices and their
// cache, the mask tables over any view size, the buckets and the walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "engine/draw/vid_light_pack.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/obj/obj_light.h"
#include "engine/render/gsr_light_buffer.h"

namespace {

// Records what the walk hands over.
struct SINK : gsrLBUF_SINK {
    struct DRAW {
        int32_t bucket;
        int32_t firstVertex;
        std::vector<vidLIGHT_RECORD> lights;
        std::vector<vidLIGHT_RECORD> shadowLights;   // empty when none were uploaded for it
        std::vector<std::array<float, 4>> channels;
    };
    void UploadLights(const vidLIGHT_RECORD* records, int32_t count) override
    {
        pending.assign(records, records + count);
        pendingShadows.clear();
        pendingChannels.clear();
    }
    void UploadShadowLights(const vidLIGHT_RECORD* records, const float (*channels)[4]) override
    {
        pendingShadows.assign(records, records + gsrLBUF_SHADOW_LIGHTS);
        pendingChannels.clear();
        for (int32_t k = 0; k < gsrLBUF_SHADOW_LIGHTS; ++k)
            pendingChannels.push_back({channels[k][0], channels[k][1], channels[k][2], channels[k][3]});
    }
    int32_t LightSetVariant(const vidLIGHT_TILE_MASK& mask) override { return int32_t(mask.low & 0x3); }
    void ConfigureBucket(int32_t bucket, int32_t variant, int32_t shadowLights) override
    {
        configured.push_back({bucket, variant});
        shadowCounts.push_back(shadowLights);
    }
    void DrawTile(int32_t bucket, int32_t firstVertex) override
    {
        draws.push_back({bucket, firstVertex, pending, pendingShadows, pendingChannels});
    }

    std::vector<vidLIGHT_RECORD> pending;
    std::vector<vidLIGHT_RECORD> pendingShadows;
    std::vector<std::array<float, 4>> pendingChannels;
    std::vector<std::pair<int32_t, int32_t>> configured;
    std::vector<int32_t> shadowCounts;
    std::vector<DRAW> draws;
};

std::vector<vidLIGHT_RECORD> Lights(int32_t count)
{
    std::vector<vidLIGHT_RECORD> lights(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        lights[size_t(i)].v[0] = float(i + 1);
        lights[size_t(i)].v[3] = 5.0f;
    }
    return lights;
}

vidLIGHT_TILE_MASK Mask(int32_t lights)
{
    const uint64_t bits = lights >= 64 ? ~uint64_t(0) : (uint64_t(1) << lights) - 1;
    return {uint32_t(bits), uint32_t(bits >> 32)};
}

// A grid of columns x rows tiles with empty masks.
void Grid(gsrLIGHT_BUFFER& buffer, int32_t columns, int32_t rows)
{
    buffer.UpdateTileGrid(rows, rows * 64, columns * 64, columns);
    buffer.MaskA().assign(size_t(columns * rows), vidLIGHT_TILE_MASK{});
    buffer.MaskB().assign(size_t(columns * rows), vidLIGHT_TILE_MASK{});
}

}   // namespace

TEST(LightBuffer, TilesCoverTheViewInSixtyFourPixelSteps)
{
    EXPECT_EQ(gsrLightBufferTiles(1280), 20);
    EXPECT_EQ(gsrLightBufferTiles(720), 12);
    EXPECT_EQ(gsrLightBufferTiles(1281), 21);
    EXPECT_EQ(gsrLightBufferTiles(64), 1);
    EXPECT_EQ(gsrLightBufferTiles(0), 0);
    struct CASE {
        int32_t lights;
        int32_t bucket;
    };
    for (const CASE c : {CASE{0, 0}, CASE{1, 1}, CASE{16, 16}, CASE{17, 20}, CASE{20, 20}, CASE{21, 24}, CASE{24, 24},
                         CASE{25, 25}, CASE{40, 25}})
        EXPECT_EQ(gsrLightBufferBucket(c.lights), c.bucket) << c.lights;
}

TEST(LightBuffer, TileVerticesAreRebuiltOnlyWhenTheGridChanges)
{
    gsrLIGHT_BUFFER buffer;
    EXPECT_TRUE(buffer.UpdateTileGrid(12, 720, 1280, 20));
    ASSERT_EQ(buffer.GetVertices().size(), size_t(20 * 12 * 4));
    EXPECT_FALSE(buffer.UpdateTileGrid(12, 720, 1280, 20));
    EXPECT_EQ(buffer.GetVertexRebuilds(), 1);
    // Tile (column 1, row 2): x 64..128, y 128..192, texture coordinates scaled by 64 / size.
    const gsrLBUF_VERTEX* tile = &buffer.GetVertices()[size_t((2 * 20 + 1) * 4)];
    EXPECT_EQ(tile[0].x, 64.0f);
    EXPECT_EQ(tile[0].y, 128.0f);
    EXPECT_EQ(tile[1].x, 128.0f);
    EXPECT_EQ(tile[2].y, 192.0f);
    EXPECT_EQ(tile[3].x, 64.0f);
    EXPECT_EQ(tile[3].y, 192.0f);
    EXPECT_NEAR(tile[2].u, 128.0f / 1280.0f, 1e-7f);
    EXPECT_NEAR(tile[2].v, 192.0f / 720.0f, 1e-7f);
    // On the far plane: the depth test "greater" passes where geometry was drawn.
    EXPECT_EQ(tile[0].z, 1.0f);

    EXPECT_TRUE(buffer.UpdateTileGrid(12, 720, 1281, 21));
    EXPECT_EQ(buffer.GetVertexRebuilds(), 2);
    EXPECT_TRUE(buffer.UpdateTileGrid(0, 0, 0, 0));
    EXPECT_TRUE(buffer.GetVertices().empty());
}

TEST(LightBuffer, SeventeenLightsTakeTheTwentyBucketWithThreeEmptyPlaces)
{
    gsrLIGHT_BUFFER buffer;
    Grid(buffer, 2, 1);
    buffer.MaskA()[1] = Mask(17);
    const std::vector<vidLIGHT_RECORD> lights = Lights(25);
    SINK sink;
    EXPECT_EQ(buffer.Walk(lights.data(), 25, sink), 1);
    ASSERT_EQ(sink.draws.size(), 1u);
    EXPECT_EQ(sink.draws[0].bucket, 20);
    EXPECT_EQ(sink.draws[0].firstVertex, 4);
    ASSERT_EQ(sink.draws[0].lights.size(), 20u);
    EXPECT_EQ(sink.draws[0].lights[16].v[0], 17.0f);
    for (int i = 17; i < 20; ++i) {
        EXPECT_EQ(sink.draws[0].lights[size_t(i)].v[0], 0.0f);
        EXPECT_EQ(sink.draws[0].lights[size_t(i)].v[3], 1.0f);
    }
}

TEST(LightBuffer, MoreThanTwentyFiveLightsDrawTheFirstTwentyFive)
{
    gsrLIGHT_BUFFER buffer;
    Grid(buffer, 1, 1);
    buffer.MaskA()[0] = Mask(40);
    const std::vector<vidLIGHT_RECORD> lights = Lights(40);
    SINK sink;
    buffer.Walk(lights.data(), 40, sink);
    ASSERT_EQ(sink.draws.size(), 1u);
    EXPECT_EQ(sink.draws[0].bucket, 25);
    ASSERT_EQ(sink.draws[0].lights.size(), 25u);
    EXPECT_EQ(sink.draws[0].lights[24].v[0], 25.0f);
}

TEST(LightBuffer, EmptyTilesAreNotDrawnAndBucketsConfigureOnVariantChange)
{
    gsrLIGHT_BUFFER buffer;
    Grid(buffer, 4, 2);
    buffer.MaskA()[0] = Mask(3);
    buffer.MaskA()[2] = Mask(3);
    buffer.MaskB()[5] = {0x1, 0};   // lights of the second list only: bucket 0, variant 1
    buffer.MaskA()[7] = Mask(3);
    buffer.MaskB()[7] = {0x2, 0};   // same bucket as tiles 0 and 2, another variant
    const std::vector<vidLIGHT_RECORD> lights = Lights(8);
    SINK sink;
    EXPECT_EQ(buffer.Walk(lights.data(), 8, sink), 4);
    ASSERT_EQ(sink.draws.size(), 4u);
    EXPECT_EQ(sink.draws[1].firstVertex, 8);
    EXPECT_EQ(sink.draws[2].bucket, 0);
    const std::vector<std::pair<int32_t, int32_t>> configured = {{3, 0}, {0, 1}, {3, 2}};
    EXPECT_EQ(sink.configured, configured);

    // Every frame starts the buckets over.
    SINK again;
    buffer.Walk(lights.data(), 8, again);
    EXPECT_EQ(again.configured, configured);
}

// Tiles touched by the same lights in both lists and the same shadow
// lights go to the sink together, at the first of them: one upload, one
// draw call. Any difference (a second-list light, a shadow light) keeps
// tiles apart.
TEST(LightBuffer, TilesOfOneLightSetAreHandedOverTogetherAtTheFirstOfThem)
{
    struct GROUPING_SINK final : SINK {
        void DrawTiles(int32_t bucket, const int32_t* tiles, int32_t count) override
        {
            groups.emplace_back(tiles, tiles + count);
            uploadsAtGroup.push_back(uploads);
            SINK::DrawTiles(bucket, tiles, count);
        }
        void UploadLights(const vidLIGHT_RECORD* records, int32_t count) override
        {
            ++uploads;
            SINK::UploadLights(records, count);
        }
        std::vector<std::vector<int32_t>> groups;
        std::vector<int32_t> uploadsAtGroup;
        int32_t uploads = 0;
    };
    gsrLIGHT_BUFFER buffer;
    Grid(buffer, 4, 2);
    buffer.ShadowMask().assign(8, vidLIGHT_TILE_MASK{});
    for (const size_t t : {1, 2, 4, 6, 7})
        buffer.MaskA()[t] = Mask(2);
    buffer.MaskA()[3] = Mask(1);
    buffer.MaskB()[4] = {0x1, 0};        // the same first list, a second-list light more
    buffer.ShadowMask()[6] = {0x1, 0};   // the same lights, a shadow light more
    const std::vector<vidLIGHT_RECORD> lights = Lights(2);
    const std::vector<vidLIGHT_RECORD> shadows = Lights(1);
    GROUPING_SINK sink;
    EXPECT_EQ(buffer.Walk(lights.data(), 2, sink, shadows.data(), 1), 6);
    const std::vector<std::vector<int32_t>> groups = {{1, 2, 7}, {3}, {4}, {6}};
    EXPECT_EQ(sink.groups, groups);
    EXPECT_EQ(sink.uploadsAtGroup, (std::vector<int32_t>{1, 2, 3, 4}));
    // Each tile still drawn from its own vertices, with its set's lights.
    ASSERT_EQ(sink.draws.size(), 6u);
    EXPECT_EQ(sink.draws[2].firstVertex, 28);
    EXPECT_EQ(sink.draws[2].lights.size(), 2u);
    EXPECT_EQ(sink.draws[3].lights.size(), 1u);
}

// A tile's shadow-mapped lights come in slot order, packed from the first
// place, each with the unit vector of its own slot's mask channel; the
// places after them are empty lights reading no channel. A tile touched
// by shadow lights alone is drawn (bucket 0), and a bucket is configured
// again when its tile's shadow count changes.
TEST(LightBuffer, ShadowLightsTakeTheirPlacesWithTheirMaskChannels)
{
    gsrLIGHT_BUFFER buffer;
    Grid(buffer, 4, 1);
    buffer.ShadowMask().assign(4, vidLIGHT_TILE_MASK{});
    buffer.MaskA()[0] = Mask(2);
    buffer.ShadowMask()[0] = {0x5, 0};   // slots 0 and 2
    buffer.ShadowMask()[1] = {0x2, 0};   // slot 1 alone, no other light
    buffer.MaskA()[3] = Mask(2);         // no shadow light
    // A bit past the view's shadow lights counts for nothing.
    buffer.ShadowMask()[2] = {0x8, 0};
    const std::vector<vidLIGHT_RECORD> lights = Lights(2);
    std::vector<vidLIGHT_RECORD> shadows = Lights(3);
    for (vidLIGHT_RECORD& r : shadows)
        r.v[0] += 100.0f;
    SINK sink;
    EXPECT_EQ(buffer.Walk(lights.data(), 2, sink, shadows.data(), 3), 3);
    ASSERT_EQ(sink.draws.size(), 3u);
    using CHANNEL = std::array<float, 4>;
    const CHANNEL none = {0, 0, 0, 0};

    const SINK::DRAW& both = sink.draws[0];
    EXPECT_EQ(both.bucket, 2);
    ASSERT_EQ(both.shadowLights.size(), size_t(gsrLBUF_SHADOW_LIGHTS));
    EXPECT_EQ(both.shadowLights[0].v[0], 101.0f);
    EXPECT_EQ(both.shadowLights[1].v[0], 103.0f);
    EXPECT_EQ(both.channels[0], (CHANNEL{1, 0, 0, 0}));
    EXPECT_EQ(both.channels[1], (CHANNEL{0, 0, 1, 0}));
    for (size_t k = 2; k < 4; ++k) {
        EXPECT_EQ(both.shadowLights[k].v[0], 0.0f);
        EXPECT_EQ(both.shadowLights[k].v[3], 1.0f);
        EXPECT_EQ(both.channels[k], none);
    }
    const SINK::DRAW& alone = sink.draws[1];
    EXPECT_EQ(alone.bucket, 0);
    EXPECT_EQ(alone.shadowLights[0].v[0], 102.0f);
    EXPECT_EQ(alone.channels[0], (CHANNEL{0, 1, 0, 0}));
    EXPECT_EQ(sink.draws[2].firstVertex, 12);
    EXPECT_EQ(sink.draws[2].channels[0], none);
    // Bucket 2 once with two shadow lights, bucket 0 with one, bucket 2
    // again with none.
    EXPECT_EQ(sink.configured, (std::vector<std::pair<int32_t, int32_t>>{{2, 0}, {0, 0}, {2, 0}}));
    EXPECT_EQ(sink.shadowCounts, (std::vector<int32_t>{2, 1, 0}));

    // Without shadow records the shadow mask draws nothing.
    SINK plain;
    EXPECT_EQ(buffer.Walk(lights.data(), 2, plain), 2);
    EXPECT_TRUE(plain.draws[0].shadowLights.empty());
}

TEST(LightBuffer, LargeViewsFillMaskTablesOfTheirOwnTileCount)
{
    m3dCAMERA camera;
    camera.SetNear(0.1f);
    camera.SetFar(500.0f);
    camera.SetFovXYDeg(90.0f, 60.0f);
    gsLIGHT_RECORD light;
    light.enabled = 1;
    light.position = camera.GetPosition();
    light.rangeFactors[0] = 50.0f;
    for (const int32_t width : {1280, 4096, 8192}) {
        const int32_t height = width * 9 / 16;
        vidLIGHT_TILES tiles;
        tiles.UpdateLightTiles(camera, width, height);
        gsrLIGHT_BUFFER buffer;
        ASSERT_TRUE(buffer.FillMasks(tiles, &light, 1, nullptr, 0)) << width;
        const size_t count = size_t(gsrLightBufferTiles(width)) * size_t(gsrLightBufferTiles(height));
        EXPECT_EQ(buffer.GetMaskA().size(), count) << width;
        EXPECT_EQ(buffer.GetMaskB().size(), count) << width;
        buffer.UpdateTileGrid(tiles.GetTileRows(), height, width, tiles.GetTileColumns());
        SINK sink;
        const vidLIGHT_RECORD record = {};
        // The light at the camera touches every tile.
        EXPECT_EQ(buffer.Walk(&record, 1, sink), int32_t(count)) << width;
    }
}

namespace {

// The tiles of a grid as a picture, one text row a tile row ('#' a tile of
// the set), and back.
std::vector<int32_t> TilesOf(const std::vector<const char*>& rows)
{
    std::vector<int32_t> tiles;
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; rows[r][c]; ++c)
            if (rows[r][c] == '#')
                tiles.push_back(int32_t(r * std::strlen(rows[0]) + c));
    return tiles;
}

}   // namespace

// A light set's tiles drawn as rectangles of them: every tile of the set
// covered once, none outside it, in as few rectangles as runs of equal
// columns allow.
TEST(LightBuffer, ALightSetsTilesBecomeRectanglesCoveringExactlyThem)
{
    struct CASE {
        const char* name;
        std::vector<const char*> rows;
        size_t rectangles;
    };
    const CASE cases[] = {
        {"whole grid", {"#####", "#####", "#####"}, 1},
        {"one tile", {".....", "..#..", "....."}, 1},
        {"a row's two runs", {"##.##", ".....", "....."}, 2},
        {"a column", {"..#..", "..#..", "..#.."}, 1},
        {"L shape", {"#....", "#....", "#####"}, 2},
        {"a hole", {"#####", "##.##", "#####"}, 4},
        {"runs apart by an empty row", {"###..", ".....", "###.."}, 2},
        {"a wider run below", {".##..", "####.", "####."}, 2},
        {"checker", {"#.#.#", ".#.#.", "#.#.#"}, 8},
        {"row ends meet the next row's start", {"...##", "##...", "....."}, 2},
        {"a run splitting below", {"#####", "##.##", "##.##"}, 3},
        {"a staircase", {"##...", ".##..", "..##."}, 3},
        {"runs joining below", {"##.##", "#####", "#####"}, 3},
        {"a narrower run below", {"####.", ".##..", ".##.."}, 2},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t tilesX = int32_t(std::strlen(c.rows[0]));
        const std::vector<int32_t> tiles = TilesOf(c.rows);
        std::vector<gsrLBUF_RECT> rects;
        gsrLightBufferRects(tilesX, tiles.data(), int32_t(tiles.size()), rects);
        EXPECT_EQ(rects.size(), c.rectangles);
        std::vector<int32_t> covered(c.rows.size() * size_t(tilesX), 0);
        for (const gsrLBUF_RECT& rect : rects) {
            ASSERT_TRUE(rect.c0 <= rect.c1 && rect.r0 <= rect.r1);
            for (int32_t r = rect.r0; r <= rect.r1; ++r)
                for (int32_t col = rect.c0; col <= rect.c1; ++col)
                    ++covered[size_t(r * tilesX + col)];
        }
        for (size_t t = 0; t < covered.size(); ++t) {
            const bool inSet = std::find(tiles.begin(), tiles.end(), int32_t(t)) != tiles.end();
            EXPECT_EQ(covered[t], inSet ? 1 : 0) << "tile " << t;
        }
    }
    // Nothing, and no grid, give no rectangle; an old result is dropped.
    std::vector<gsrLBUF_RECT> rects = {{0, 0, 0, 0}};
    gsrLightBufferRects(5, nullptr, 0, rects);
    EXPECT_TRUE(rects.empty());
    const int32_t one[] = {3};
    gsrLightBufferRects(0, one, 1, rects);
    EXPECT_TRUE(rects.empty());
}

// Every set of tiles of a 4 x 3 grid (the walker's ascending order) is
// covered exactly by its rectangles; a repeated or out-of-order index
// adds nothing to the cover.
TEST(LightBuffer, EveryShapeOfASmallGridIsCoveredExactlyOnce)
{
    constexpr int32_t tilesX = 4, tilesY = 3, count = tilesX * tilesY;
    std::vector<gsrLBUF_RECT> rects;
    std::vector<int32_t> tiles;
    for (uint32_t shape = 0; shape < (1u << count); ++shape) {
        tiles.clear();
        for (int32_t t = 0; t < count; ++t)
            if (shape & (1u << t))
                tiles.push_back(t);
        // Every third shape repeats its first tile at the end: the repeat
        // is skipped.
        if (shape % 3 == 0 && !tiles.empty())
            tiles.push_back(tiles.front());
        gsrLightBufferRects(tilesX, tiles.data(), int32_t(tiles.size()), rects);
        uint32_t covered = 0;
        bool twice = false;
        for (const gsrLBUF_RECT& rect : rects) {
            ASSERT_TRUE(rect.c0 >= 0 && rect.c0 <= rect.c1 && rect.c1 < tilesX) << shape;
            ASSERT_TRUE(rect.r0 >= 0 && rect.r0 <= rect.r1 && rect.r1 < tilesY) << shape;
            for (int32_t r = rect.r0; r <= rect.r1; ++r)
                for (int32_t c = rect.c0; c <= rect.c1; ++c) {
                    const uint32_t bit = 1u << (r * tilesX + c);
                    twice |= (covered & bit) != 0;
                    covered |= bit;
                }
        }
        EXPECT_FALSE(twice) << "shape " << shape;
        EXPECT_EQ(covered, shape) << "shape " << shape;
    }
}

// A record reads the same as a point light where it is one (a position, no
// cone) or where it holds no light at all; spots and directional lights do
// not, nor does a place whose falloff lights at some distance.
TEST(LightBuffer, OnlyPointLightsAndEmptyPlacesReadAsPointLights)
{
    auto packed = [](int32_t type) {
        objLIGHT_DESC light;
        light.type = type;
        light.baseRadius = 10.0f;
        vidLIGHT_RECORD record;
        PackLight(light, record);
        return record;
    };
    vidLIGHT_RECORD lit;
    lit.v[12] = 1.0f;   // k0: lit at any distance, placed nowhere
    vidLIGHT_RECORD wideCone = packed(objLIGHT_POINT);
    wideCone.v[7] = 0.5f;   // a cone offset below 1 dims it
    const struct {
        const char* what;
        vidLIGHT_RECORD record;
        bool point;
    } cases[] = {
        {"point", packed(objLIGHT_POINT), true},
        {"spot", packed(objLIGHT_SPOT), false},
        {"directional", packed(objLIGHT_DIRECT), false},
        {"padding", vidLightPaddingRecord(), true},
        {"zero", vidLIGHT_RECORD{}, true},
        {"unplaced but lit", lit, false},
        {"point with a cone offset", wideCone, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gsrLightBufferLightsAsPoint(c.record), c.point) << c.what;
}
