#include "engine/render/gsr_light_buffer.h"

#include <algorithm>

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

int32_t gsrLightBufferTiles(int32_t pixels) { return pixels > 0 ? (pixels + gsrLBUF_TILE - 1) / gsrLBUF_TILE : 0; }

bool gsrLIGHT_BUFFER::UpdateTileGrid(int32_t tilesY, int32_t height, int32_t width, int32_t tilesX)
{
    if (tilesY == m_tilesY && height == m_height && width == m_width && tilesX == m_tilesX)
        return false;
    m_tilesY = tilesY;
    m_height = height;
    m_width = width;
    m_tilesX = tilesX;
    if (tilesY <= 0 || tilesX <= 0 || width <= 0 || height <= 0) {
        m_vertices.clear();
        return true;
    }
    m_vertices.resize(size_t(tilesX) * size_t(tilesY) * 4);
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
            *out++ = {x0, y0, 0.0f, 0.0f, u0, v0};
            *out++ = {x1, y0, 0.0f, 0.0f, u1, v0};
            *out++ = {x1, y1, 0.0f, 0.0f, u1, v1};
            *out++ = {x0, y1, 0.0f, 0.0f, u0, v1};
        }
    }
    ++m_rebuilds;
    return true;
}

bool gsrLIGHT_BUFFER::FillMasks(const vidLIGHT_TILES& tiles, const gsLIGHT_RECORD* lightsA, int32_t countA,
                                const gsLIGHT_RECORD* lightsB, int32_t countB)
{
    const size_t count = tiles.GetTileCount();
    m_maskA.assign(count, vidLIGHT_TILE_MASK{});
    m_maskB.assign(count, vidLIGHT_TILE_MASK{});
    if (count == 0)
        return true;
    if (!tiles.CullLightsToTiles(m_maskA.data(), count, lightsA, lightsA ? countA : 0) ||
        !tiles.CullLightsToTiles(m_maskB.data(), count, lightsB, lightsB ? countB : 0)) {
        m_maskA.clear();
        m_maskB.clear();
        return false;
    }
    return true;
}

int32_t gsrLIGHT_BUFFER::Walk(const vidLIGHT_RECORD* records, int32_t count, gsrLBUF_SINK& sink)
{
    std::fill(std::begin(m_bucketVariant), std::end(m_bucketVariant), -1);
    if (m_tilesX <= 0 || m_tilesY <= 0)
        return 0;
    const size_t tiles = size_t(m_tilesX) * size_t(m_tilesY);
    if (m_maskA.size() < tiles || m_maskB.size() < tiles)
        return 0;
    const int32_t usable = std::clamp(records ? count : 0, 0, gsrLBUF_MAX_LIGHTS);
    int32_t drawn = 0;
    for (size_t t = 0; t < tiles; ++t) {
        const vidLIGHT_TILE_MASK& a = m_maskA[t];
        const vidLIGHT_TILE_MASK& b = m_maskB[t];
        if ((a.low | a.high | b.low | b.high) == 0)
            continue;
        const uint64_t bits = (uint64_t(a.high) << 32) | a.low;
        int32_t lights = 0;
        for (int32_t i = 0; i < usable; ++i) {
            if (bits & (uint64_t(1) << i))
                m_block[lights++] = records[i];
        }
        const int32_t bucket = gsrLightBufferBucket(lights);
        for (int32_t i = lights; i < bucket; ++i)
            m_block[i] = vidLightPaddingRecord();
        sink.UploadLights(m_block, bucket);
        const int32_t variant = sink.LightSetVariant(b);
        if (variant != m_bucketVariant[bucket]) {
            sink.ConfigureBucket(bucket, variant);
            m_bucketVariant[bucket] = variant;
        }
        sink.DrawTile(bucket, int32_t(t * 4));
        ++drawn;
    }
    return drawn;
}
