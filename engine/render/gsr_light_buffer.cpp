/*
 * Builds a screen's light buffer tile by tile, drawing tiles that share the same lights together.
 * UpdateTileGrid sets the grid and its vertices, FillMasks records which lights reach each tile,
 * and Walk then groups the tiles by equal masks and hands each group to a sink. Walk depends on
 * both earlier steps: with an empty grid, or with masks for fewer tiles than the grid has, it
 * draws nothing. The free functions choose a light-count bucket, merge tiles into rectangles,
 * classify a light record and convert pixels to tiles.
 */
#include "engine/render/gsr_light_buffer.h"

#include <algorithm>
#include <vector>

// Up to 16 lights the bucket is the exact count; above that, counts share a bucket: 17 gives 20,
// 21 gives 24, and 25 or more gives 25. A negative count gives 0.
int32_t gsrLightBufferBucket(int32_t lights)
{
    if (lights <= 16)
        return std::max(lights, 0);
    if (lights <= 20)
        return 20;
    if (lights <= 24)
        return 24;
    return 25;
}

// Turns ascending tile indices into rectangles in two steps: neighbours in a row form a run, and a
// run with exactly the columns of a rectangle ending in the row above extends it. With tilesX 4,
// tiles 0, 1, 4, 5 give one rectangle of columns 0 to 1 and rows 0 to 1; adding tile 6 makes the
// second run 0 to 2, so there are two rectangles.
void gsrLightBufferRects(int32_t tilesX, const int32_t* tiles, int32_t count, std::vector<gsrLBUF_RECT>& out)
{
    out.clear();
    if (tilesX <= 0 || !tiles)
        return;
    // The rectangles that reach the row before the current one, by their
    // first column (runs come in column order, so these do too).
    std::vector<size_t> open, next;
    int32_t row = -1;
    size_t reach = 0;   // the first open rectangle a run of this row may join
    auto closeRun = [&](int32_t r, int32_t c0, int32_t c1) {
        if (r != row) {
            // A new row: the rectangles the last one extended or began
            // stay open only for the row right below it.
            open.swap(next);
            next.clear();
            // After a skipped row no rectangle touches this one, and extending one would cover the
            // unlisted tiles between.
            if (r != row + 1)
                open.clear();
            row = r;
            reach = 0;
        }
        // The index only moves forward within a row: runs come by rising column, so a rectangle
        // passed here can't match a later run.
        while (reach < open.size() && out[open[reach]].c0 < c0)
            ++reach;
        if (reach < open.size() && out[open[reach]].c0 == c0 && out[open[reach]].c1 == c1) {
            out[open[reach]].r1 = r;
            next.push_back(open[reach]);
            ++reach;
            return;
        }
        out.push_back({c0, r, c1, r});
        next.push_back(out.size() - 1);
    };
    // Row -1 means that no run has begun, which keeps the first tile from closing an empty one.
    int32_t runRow = -1, runFirst = 0, runLast = -2;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t t = tiles[i];
        if (t < 0)
            continue;
        const int32_t r = t / tilesX, c = t % tilesX;
        if (r == runRow && c == runLast + 1) {
            runLast = c;
            continue;
        }
        if (r < runRow || (r == runRow && c <= runLast))
            continue;   // not ascending: already covered or out of order
        if (runRow >= 0)
            closeRun(runRow, runFirst, runLast);
        runRow = r;
        runFirst = runLast = c;
    }
    // The loop closes a run only when the next one starts, so the last is still pending here.
    if (runRow >= 0)
        closeRun(runRow, runFirst, runLast);
}

bool gsrLightBufferLightsAsPoint(const vidLIGHT_RECORD& record)
{
    const float* v = record.v;
    const bool point = v[3] > 0.0f && v[11] == 0.0f && v[7] >= 1.0f;
    const bool empty = v[12] == 0.0f && v[14] == 0.0f && v[13] >= 0.0f;
    return point || empty;
}

// Rounds up, so a partly covered tile at the edge still counts as one.
int32_t gsrLightBufferTiles(int32_t pixels) { return pixels > 0 ? (pixels + gsrLBUF_TILE - 1) / gsrLBUF_TILE : 0; }

// Returns true when the grid changed. The four sizes are plain integers in the order rows, height,
// width, columns, so the compiler won't notice a swapped pair.
bool gsrLIGHT_BUFFER::UpdateTileGrid(int32_t tilesY, int32_t height, int32_t width, int32_t tilesX)
{
    if (tilesY == m_tilesY && height == m_height && width == m_width && tilesX == m_tilesX)
        return false;
    m_tilesY = tilesY;
    m_height = height;
    m_width = width;
    m_tilesX = tilesX;
    // The sizes are already stored, so repeating the same empty grid returns false.
    if (tilesY <= 0 || tilesX <= 0 || width <= 0 || height <= 0) {
        m_vertices.clear();
        return true;
    }
    m_vertices.resize(size_t(tilesX) * size_t(tilesY) * 4);
    // Texture steps are measured against the real size, so a partial last tile runs past 1: over a
    // width of 2.5 tiles, du is 0.4 and the third column ends at 1.2.
    const float du = float(gsrLBUF_TILE) / float(width);
    const float dv = float(gsrLBUF_TILE) / float(height);
    gsrLBUF_VERTEX* out = m_vertices.data();
    for (int32_t r = 0; r < tilesY; ++r) {
        for (int32_t c = 0; c < tilesX; ++c) {
            const float x0 = float(gsrLBUF_TILE * c);
            const float x1 = float(gsrLBUF_TILE * (c + 1));
            const float y0 = float(gsrLBUF_TILE * r);
            const float y1 = float(gsrLBUF_TILE * (r + 1));
            const float u0 = du * float(c);
            const float u1 = du * float(c + 1);
            const float v0 = dv * float(r);
            const float v1 = dv * float(r + 1);
            *out++ = {x0, y0, 1.0f, 0.0f, u0, v0};
            *out++ = {x1, y0, 1.0f, 0.0f, u1, v0};
            *out++ = {x1, y1, 1.0f, 0.0f, u1, v1};
            *out++ = {x0, y1, 1.0f, 0.0f, u0, v1};
        }
    }
    ++m_rebuilds;
    return true;
}

bool gsrLIGHT_BUFFER::FillMasks(const vidLIGHT_TILES& tiles, const gsLIGHT_RECORD* lightsA, int32_t countA,
                                const gsLIGHT_RECORD* lightsB, int32_t countB, const gsLIGHT_RECORD* shadowLights,
                                int32_t shadowCount)
{
    const size_t count = tiles.GetTileCount();
    m_maskA.assign(count, vidLIGHT_TILE_MASK{});
    m_maskB.assign(count, vidLIGHT_TILE_MASK{});
    m_maskShadow.assign(count, vidLIGHT_TILE_MASK{});
    if (count == 0)
        return true;
    const int32_t shadows = shadowLights ? std::clamp(shadowCount, 0, gsrLBUF_SHADOW_LIGHTS) : 0;
    if (!tiles.CullLightsToTiles(m_maskA.data(), count, lightsA, lightsA ? countA : 0) ||
        !tiles.CullLightsToTiles(m_maskB.data(), count, lightsB, lightsB ? countB : 0) ||
        !tiles.CullLightsToTiles(m_maskShadow.data(), count, shadowLights, shadows)) {
        // All three masks are dropped together, so Walk can't mix new masks with blank ones; it
        // finds them too small and draws nothing.
        m_maskA.clear();
        m_maskB.clear();
        m_maskShadow.clear();
        return false;
    }
    return true;
}

int32_t gsrLIGHT_BUFFER::Walk(const vidLIGHT_RECORD* records, int32_t count, gsrLBUF_SINK& sink,
                              const vidLIGHT_RECORD* shadowRecords, int32_t shadowCount)
{
    // A shadow count is never -1, so the first use of each bucket in a walk always configures it.
    std::fill(std::begin(m_bucketVariant), std::end(m_bucketVariant), -1);
    std::fill(std::begin(m_bucketShadows), std::end(m_bucketShadows), -1);
    if (m_tilesX <= 0 || m_tilesY <= 0)
        return 0;
    const size_t tiles = size_t(m_tilesX) * size_t(m_tilesY);
    if (m_maskA.size() < tiles || m_maskB.size() < tiles)
        return 0;
    const int32_t usable = std::clamp(records ? count : 0, 0, gsrLBUF_MAX_LIGHTS);
    const bool hasShadows = m_maskShadow.size() >= tiles;
    const int32_t shadowUsable = hasShadows && shadowRecords ? std::clamp(shadowCount, 0, gsrLBUF_SHADOW_LIGHTS) : 0;
    // The lit tiles with their light sets, sorted by set (tiles ascending
    // within one), then each set's group in the order of its first tile.
    m_sets.clear();
    for (size_t t = 0; t < tiles; ++t) {
        const vidLIGHT_TILE_MASK& a = m_maskA[t];
        const vidLIGHT_TILE_MASK& b = m_maskB[t];
        // Keeps only the bits of usable shadow lights: with 3 usable, the mask is 7, bits 0 to 2.
        // Stray bits would otherwise split groups that draw alike.
        const uint32_t shadowBits = shadowUsable > 0 ? m_maskShadow[t].low & ((1u << shadowUsable) - 1u) : 0u;
        if ((a.low | a.high | b.low | b.high | shadowBits) == 0)
            continue;
        m_sets.push_back({(uint64_t(a.high) << 32) | a.low, (uint64_t(b.high) << 32) | b.low, shadowBits, int32_t(t)});
    }
    auto sameSet = [](const TILE_SET& x, const TILE_SET& y) {
        return x.a == y.a && x.b == y.b && x.shadows == y.shadows;
    };
    // The tile index breaks ties, so the first entry of each group is its lowest tile, which the
    // ordering of the group starts relies on.
    auto bySet = [](const TILE_SET& x, const TILE_SET& y) {
        if (x.a != y.a)
            return x.a < y.a;
        if (x.b != y.b)
            return x.b < y.b;
        if (x.shadows != y.shadows)
            return x.shadows < y.shadows;
        return x.tile < y.tile;
    };
    // Lights reaching the whole screen give every tile one set: the tiles
    // are then in order already and need no sort.
    if (!std::is_sorted(m_sets.begin(), m_sets.end(), bySet))
        std::sort(m_sets.begin(), m_sets.end(), bySet);
    // Group starts, by their first tile.
    m_groupStarts.clear();
    for (size_t i = 0; i < m_sets.size(); ++i)
        if (i == 0 || !sameSet(m_sets[i - 1], m_sets[i]))
            m_groupStarts.push_back(int32_t(i));
    std::sort(m_groupStarts.begin(), m_groupStarts.end(),
              [this](int32_t x, int32_t y) { return m_sets[size_t(x)].tile < m_sets[size_t(y)].tile; });
    int32_t drawn = 0;
    for (const int32_t start : m_groupStarts) {
        const TILE_SET& set = m_sets[size_t(start)];
        m_groupTiles.clear();
        for (size_t i = size_t(start); i < m_sets.size() && sameSet(m_sets[i], set); ++i)
            m_groupTiles.push_back(m_sets[i].tile);
        const uint64_t bits = set.a;
        const uint32_t shadowBits = set.shadows;
        int32_t lights = 0;
        // Bit i selects records[i], so the records must keep the order of the first light list
        // given to FillMasks.
        for (int32_t i = 0; i < usable; ++i) {
            if (bits & (uint64_t(1) << i))
                m_block[lights++] = records[i];
        }
        const int32_t bucket = gsrLightBufferBucket(lights);
        // Fills the block up to the bucket size: 18 lights use bucket 20, so places 18 and 19 get
        // padding records.
        for (int32_t i = lights; i < bucket; ++i)
            m_block[i] = vidLightPaddingRecord();
        sink.UploadLights(m_block, bucket);
        // The set's shadow-mapped lights in slot order, each with its
        // channel; the places after them empty.
        int32_t shadows = 0;
        for (int32_t k = 0; k < shadowUsable; ++k) {
            if (!(shadowBits & (1u << k)))
                continue;
            m_shadowBlock[shadows] = shadowRecords[k];
            std::fill(std::begin(m_channels[shadows]), std::end(m_channels[shadows]), 0.0f);
            // Records are packed but the channel keeps the slot number: with slots 0 and 2 set,
            // slot 2's record lands in place 1 with channel 2 at 1.
            m_channels[shadows][k] = 1.0f;
            ++shadows;
        }
        for (int32_t k = shadows; k < gsrLBUF_SHADOW_LIGHTS; ++k) {
            m_shadowBlock[k] = vidLightPaddingRecord();
            std::fill(std::begin(m_channels[k]), std::end(m_channels[k]), 0.0f);
        }
        if (shadowUsable > 0)
            sink.UploadShadowLights(m_shadowBlock, m_channels);
        // Splits the second set back into the low and high halves joined when the tile was
        // collected.
        const vidLIGHT_TILE_MASK second = {uint32_t(set.b), uint32_t(set.b >> 32)};
        const int32_t variant = sink.LightSetVariant(second);
        if (variant != m_bucketVariant[bucket] || shadows != m_bucketShadows[bucket]) {
            sink.ConfigureBucket(bucket, variant, shadows);
            m_bucketVariant[bucket] = variant;
            m_bucketShadows[bucket] = shadows;
        }
        // The tile list is ascending, as gsrLightBufferRects needs, and its storage is reused for
        // the next group.
        sink.DrawTiles(bucket, m_groupTiles.data(), int32_t(m_groupTiles.size()));
        drawn += int32_t(m_groupTiles.size());
    }
    return drawn;
}
