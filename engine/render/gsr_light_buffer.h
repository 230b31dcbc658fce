// The tiled light buffer's tile work: the screen cut into 64 x 64 tiles,
// each drawn once with the shader bucket that fits the count of lights
// touching it.
//
// gsrLIGHT_BUFFER keeps the tile grid of the last view (its vertices are
// rebuilt only when the tile counts or the view size change), the mask
// tables sized to the view's tiles by vidLIGHT_TILES (never a fixed pitch,
// so any view size fits): the two light lists' and the shadow-mapped
// lights', and the per-frame bucket state: 26 buckets for 0 to 25 lights,
// each remembering the light-set variant and the count of shadow-mapped
// lights it was configured with. Walk hands every lit tile to a sink: its
// lights' constants (the bucket's empty places padded), its shadow-mapped
// lights' with the mask channel each reads, the bucket's configuration
// when its variant or shadow count changed, then the tile's draw. Tiles
// touched by the same lights (both lists and the shadow-mapped ones) read
// the same constants and pass, so they go to the sink together, as one
// draw, in the order of each set's first tile.
//
// Render thread, under the video lock.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/video/vid_light_consts.h"
#include "engine/video/vid_light_tiles.h"

constexpr int32_t gsrLBUF_TILE = 64;
constexpr int32_t gsrLBUF_MAX_LIGHTS = 25;
constexpr int32_t gsrLBUF_BUCKETS = 26;
// Shadow-mapped lights: one a channel of the shadow mask.
constexpr int32_t gsrLBUF_SHADOW_LIGHTS = 4;

// One tile corner: the pixel position (x, y, 0, 0) and the texture
// coordinates (u, v); 24 bytes.
struct gsrLBUF_VERTEX {
    float x, y, z, w, u, v;
};
static_assert(sizeof(gsrLBUF_VERTEX) == 24, "a tile vertex is 24 bytes");

// A rectangle of tiles: columns c0 to c1 and rows r0 to r1, both ends
// included.
struct gsrLBUF_RECT {
    int32_t c0, r0, c1, r1;
};
// The tiles (indices ascending, row-major over tilesX columns) as
// rectangles that together cover exactly them, none overlapping: each
// row's runs of neighbouring tiles, a run joined to the rectangle above it
// when both span the same columns. Negative indices and ones out of
// ascending order are skipped; out is emptied first.
void gsrLightBufferRects(int32_t tilesX, const int32_t* tiles, int32_t count, std::vector<gsrLBUF_RECT>& out);

// The shader bucket of a tile touched by `lights` lights: the count up to
// 16, then 20, 24 or 25 (counts above 25 take 25).
int32_t gsrLightBufferBucket(int32_t lights);
// Whether the light-buffer pass lights a point the same with the record
// read as a point light: a positioned light without a cone (spot scale 0,
// offset 1 or more), or an empty place (falloff terms k0 and k2 zero, k1
// not negative: no light at any distance).
bool gsrLightBufferLightsAsPoint(const vidLIGHT_RECORD& record);
// Tiles over a size: ceil(size / 64); 0 for a size of 0 or less.
int32_t gsrLightBufferTiles(int32_t pixels);

// What the walk hands each lit tile to.
class gsrLBUF_SINK {
public:
    virtual ~gsrLBUF_SINK() = default;
    // The tile's light records (count = the bucket's places, the places
    // past the tile's own lights padded) for pixel registers from 26 up.
    virtual void UploadLights(const vidLIGHT_RECORD* records, int32_t count) = 0;
    // The tile's shadow-mapped lights (always gsrLBUF_SHADOW_LIGHTS
    // places: the tile's own first, the rest padded) for pixel registers
    // from 10 up, and for each the unit vector of its mask channel (zero
    // for a padded place) for registers from 4 up.
    virtual void UploadShadowLights(const vidLIGHT_RECORD* records, const float (*channels)[4]) = 0;
    // The light-set variant of the tile's second mask; 0 without a light-set service.
    virtual int32_t LightSetVariant(const vidLIGHT_TILE_MASK& mask) = 0;
    // Bucket configured again (its pass object made on first use) for the
    // variant and the tile's count of shadow-mapped lights.
    virtual void ConfigureBucket(int32_t bucket, int32_t variant, int32_t shadowLights) = 0;
    // The tile's four vertices drawn with the bucket's pass.
    virtual void DrawTile(int32_t bucket, int32_t firstVertex) = 0;
    // The tiles of one light set (`count` tile indices, ascending; tile t's
    // vertices start at 4 t) drawn with the bucket's pass; by default one
    // DrawTile a tile. Each pixel of them takes the same constants and
    // pass whichever tile's quad covers it, so a sink may draw them as
    // larger quads made of the tiles' corners (gsrLightBufferRects).
    virtual void DrawTiles(int32_t bucket, const int32_t* tiles, int32_t count)
    {
        for (int32_t i = 0; i < count; ++i)
            DrawTile(bucket, tiles[i] * 4);
    }
};

class gsrLIGHT_BUFFER {
public:
    // True when the grid differs from the cached one, which it then
    // replaces (the vertices rebuilt when tilesY > 0). The vertices lie on
    // the far plane (z 1), where the depth test "greater" passes only over
    // drawn geometry.
    bool UpdateTileGrid(int32_t tilesY, int32_t height, int32_t width, int32_t tilesX);
    const std::vector<gsrLBUF_VERTEX>& GetVertices() const { return m_vertices; }
    int32_t GetTilesX() const { return m_tilesX; }
    int32_t GetVertexRebuilds() const { return m_rebuilds; }

    // Fills the mask tables from the view's light lists and its
    // shadow-mapped lights (at most 4, bit k for shadow slot k) over the
    // tiles (each table sized to the tiles' count). False, tables empty,
    // when a table cannot be filled.
    bool FillMasks(const vidLIGHT_TILES& tiles, const gsLIGHT_RECORD* lightsA, int32_t countA,
                   const gsLIGHT_RECORD* lightsB, int32_t countB, const gsLIGHT_RECORD* shadowLights = nullptr,
                   int32_t shadowCount = 0);
    const std::vector<vidLIGHT_TILE_MASK>& GetMaskA() const { return m_maskA; }
    const std::vector<vidLIGHT_TILE_MASK>& GetMaskB() const { return m_maskB; }
    std::vector<vidLIGHT_TILE_MASK>& MaskA() { return m_maskA; }
    std::vector<vidLIGHT_TILE_MASK>& MaskB() { return m_maskB; }
    std::vector<vidLIGHT_TILE_MASK>& ShadowMask() { return m_maskShadow; }

    // Resets every bucket's variant to -1, then walks the tiles row by row
    // (tilesX x tilesY of the last grid), skipping those whose masks are
    // all empty. A tile's lights are the set bits of mask A among the
    // first 25 lights of records (count lights); its shadow-mapped lights
    // the set bits of the shadow mask among the shadow records (slot k
    // reads mask channel k). A shadow table shorter than the grid counts as
    // empty. The tiles of one light set are handed over at the first of
    // them, in one DrawTiles. Answers the tiles drawn.
    int32_t Walk(const vidLIGHT_RECORD* records, int32_t count, gsrLBUF_SINK& sink,
                 const vidLIGHT_RECORD* shadowRecords = nullptr, int32_t shadowCount = 0);

private:
    int32_t m_tilesX = -1;
    int32_t m_tilesY = -1;
    int32_t m_width = -1;
    int32_t m_height = -1;
    int32_t m_rebuilds = 0;
    std::vector<gsrLBUF_VERTEX> m_vertices;
    std::vector<vidLIGHT_TILE_MASK> m_maskA;
    std::vector<vidLIGHT_TILE_MASK> m_maskB;
    std::vector<vidLIGHT_TILE_MASK> m_maskShadow;
    int32_t m_bucketVariant[gsrLBUF_BUCKETS] = {};
    int32_t m_bucketShadows[gsrLBUF_BUCKETS] = {};
    // A lit tile's light set, for grouping the tiles that share one.
    struct TILE_SET {
        uint64_t a, b;
        uint32_t shadows;
        int32_t tile;
    };
    std::vector<TILE_SET> m_sets;
    std::vector<int32_t> m_groupStarts;
    std::vector<int32_t> m_groupTiles;
    vidLIGHT_RECORD m_block[gsrLBUF_MAX_LIGHTS];
    vidLIGHT_RECORD m_shadowBlock[gsrLBUF_SHADOW_LIGHTS];
    float m_channels[gsrLBUF_SHADOW_LIGHTS][4] = {};
};
