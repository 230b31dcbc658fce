// Light tiles: the screen cut into 64x64-pixel tiles, each with its own
// view-space frustum, and the per-tile 64-bit masks of the lights that may
// touch it, which the light-buffer pass reads.
//
// vidLIGHT_TILES keeps the tile frusta (rebuilt only when the fields of view
// move by more than 0.01 degrees or the tile counts change; per frame only
// the near and far planes, and the corners when the depths move, are
// refreshed) and a copy of the camera's view
// matrix to bring lights into view space. CullLightsToTiles fills a mask
// table of tileColumns x tileRows entries, row-major with row 0 at the top;
// bit i of an entry stands for the i-th light of the list (at most 64).
//
// BuildLightBufferMatrices computes, in double precision, the screen-to-
// space matrices of the light-buffer shaders from the camera's view and
// projection matrices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/m3d/m3d_frustum.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"

class m3dCAMERA;

// The scene pipeline's light record, as far as tile culling reads it.
struct gsLIGHT_RECORD {
    // 1 spot; 2 and 3 are never lit per tile; any other value a point light.
    int32_t kind = 0;
    int32_t enabled = 0;
    m3dV sideAxis1 = {1.0f, 0.0f, 0.0f};
    m3dV sideAxis2 = {0.0f, 1.0f, 0.0f};
    m3dV direction = {0.0f, 0.0f, 1.0f};
    m3dV position = {0.0f, 0.0f, 0.0f};
    // Their product is the light's range.
    float rangeFactors[3] = {1.0f, 1.0f, 1.0f};
    // Cone angle in degrees (spots).
    float coneAngle = 0.0f;
    // A negative value means 0.1.
    float nearDistance = -1.0f;
};

// One tile's light mask: bit i of (high << 32 | low) for light i.
struct vidLIGHT_TILE_MASK {
    uint32_t low = 0;
    uint32_t high = 0;
};

class vidLIGHT_TILES {
public:
    static constexpr int kTileSize = 64;
    static constexpr int kMaxLights = 64;
    // Tiles whose near distance reaches this get no lights.
    static constexpr float kNoLightNear = 9999.0f;

    // Copies the camera's view matrix, rebuilds the tile frusta when needed
    // and refreshes their near and far planes. A width or height of 0 or
    // less gives an empty grid.
    void UpdateLightTiles(const m3dCAMERA& camera, int width, int height);

    // Clears the first GetTileCount() entries of table and sets the bits of
    // the lights (count clamped to 0..64). False, with nothing written, when
    // tableEntries is below GetTileCount().
    bool CullLightsToTiles(vidLIGHT_TILE_MASK* table, size_t tableEntries, const gsLIGHT_RECORD* lights,
                           int count) const;

    int GetTileColumns() const { return m_columns; }
    int GetTileRows() const { return m_rows; }
    size_t GetTileCount() const { return static_cast<size_t>(m_columns) * static_cast<size_t>(m_rows); }
    const m3dFRUSTUM& GetTile(int column, int row) const
    {
        return m_tiles[static_cast<size_t>(row) * m_columns + column];
    }
    const m3dMATR& GetViewMatrix() const { return m_view; }
    // How many times the frusta were rebuilt.
    int GetRebuildCount() const { return m_rebuilds; }

private:
    void RebuildTiles(float nearDistance, float farDistance, int width, int height);

    std::vector<m3dFRUSTUM> m_tiles;
    int m_columns = 0;
    int m_rows = 0;
    // Fields of view (degrees) of the last rebuild; negative before the first.
    float m_fovX = -1.0f;
    float m_fovY = -1.0f;
    // Per tile, the four corner rays at depth 1 (corner order as the
    // frustum's), and the depths the corners were last placed at.
    std::vector<m3dV> m_rays;
    float m_near = 0.0f;
    float m_far = 0.0f;
    m3dMATR m_view = {};
    int m_rebuilds = 0;
};

// The light-buffer matrices from the camera's view V, projection P and
// their product VP for a display of width x height pixels. T maps screen
// texture coordinates to clip space with the half-texel offset. With
// zSampleFloat: out2 = transpose(T * diag(1 / P[0][0], 1 / P[1][1], 1, 1))
// and out1 = transpose(inverse(V)); otherwise out1 = transpose(T *
// inverse(VP)) and out2 is left unchanged. Products and inverses are taken
// in double precision. False, with nothing written, when a matrix to invert
// is singular or the display size is not positive.
bool BuildLightBufferMatrices(m3dMATR& out1, m3dMATR& out2, const m3dMATR& view, const m3dMATR& projection,
                              const m3dMATR& viewProjection, int width, int height, bool zSampleFloat);
