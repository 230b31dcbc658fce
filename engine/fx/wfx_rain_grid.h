// The rain coverage grid: where rain falls in the loaded level and on what.
//
// Rain domains are objects of the level tree whose property text has a
// "domain" block with "type" "rain" and which have faces; their footprint
// is their triangles seen from above. Their parameter section may give
// "rain.type" (empty or "splashes": curtains and ground splashes; any other
// name: the typed grid of that name and no curtains), "rain.isOffJets" (no
// curtains; true by default for a named type), "rain.isOffSplashes" (no
// ground splashes) and "rain.isIndoor" (rays start at the domain's lowest
// height instead of the top of the level). Every domain found is marked
// with the object flag wfxRAIN_DOMAIN_MARK.
//
// Build casts rays straight down from the corners of the cells inside a
// footprint through the collision world (cdtWORLD::CastRay) and keeps:
//   - the curtain grid: per cell the ground height, stored once per row and
//     referenced by 16-bit indices (-1: no rain); a cell keeps the height of
//     the first domain that hits it; the cell range of a domain's box
//     excludes its last cell, so a domain one cell wide covers none;
//   - the ground splash grid ("splashes" "grid"): per finer cell a point on
//     an upward face of the ground (object and face index, offsets);
//   - one typed grid per type name: per cell one of at most 255 heights by
//     an 8-bit index (255: none); a height within 0.4 of y + 0.1 is shared,
//     a full list skips cells that need a new one.
//
// The cache: the level's named block "rain" (gsr_named_blob.h, its side
// file in the user's cache folder), version 9, little-endian after the
// level signature:
//   i32 version; curtain header (max, min: 3 f32 each; nx, ny, nz: i32;
//   cell: 3 f32); nx * nz bytes 1/0 (cell has a height); f32 lowest and
//   highest height; per row u16 count and count u16 heights quantised over
//   [lowest, highest]; splash header; nx' * nz' i16 cells; per row u16
//   count and per point u16 face, u16 object, i8 offset x, i8 offset z;
//   i32 typed-grid count, per grid i32 name length, the name, header, u16
//   height count, f32 heights, nx * nz bytes.
// Reading checks every count against the bytes left and against its grid
// (counts that match the box and cell size, cell bytes 0 or 1, height and
// point indices within their lists, object and face indices within the
// level's object table) before it allocates; a damaged block reads as none
// and the grid is built again.
//
// Main thread (level start and end); the curtain drawing reads the grid
// while nothing changes it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_grid.h"
#include "engine/m3d/m3d_rand.h"

class fioFILE;
class m3dOBJECT;
class wfxRAIN_PARAMS;
struct gsrNAMED_BLOB;

inline constexpr int32_t wfxRAIN_BLOCK_VERSION = 9;
inline constexpr uint32_t wfxRAIN_DOMAIN_MARK = 0x80;
// Rays go this far down.
inline constexpr float wfxRAIN_RAY_LENGTH = 2000000.0f;
// A typed grid holds at most this many heights; its empty cell.
inline constexpr int32_t wfxTYPE_MAX_HEIGHTS = 255;
inline constexpr uint8_t wfxTYPE_NO_CELL = 255;
// A splash row holds at most this many points.
inline constexpr int32_t wfxSPLASH_ROW_POINTS = 32768;
// A grid of more cells than this is not built (logged): rain stays off.
inline constexpr int64_t wfxRAIN_MAX_CELLS = int64_t(1) << 24;

// One ground splash point: where in its cell, on which face.
struct wfxSPLASH_POINT {
    uint16_t object = 0;   // the hit object's index in the level's object table
    uint16_t face = 0;
    uint8_t phase = 0;    // derived
    int8_t offsetX = 0;   // centimetres from the cell's corner
    int8_t offsetZ = 0;
    uint8_t ready = 0;       // the derived values are set
    float edgeRoom = 0.0f;   // derived: metres to the nearest edge of the face
};

// The grid of one named domain type.
struct wfxTYPE_GRID {
    dsSTRING name;
    m3dBOX box;   // the union of the type's domains' boxes
    m3dGRID header{};
    std::vector<float> heights;   // at most wfxTYPE_MAX_HEIGHTS
    std::vector<uint8_t> cells;   // nx * nz, row i first; wfxTYPE_NO_CELL: none
    float window[4] = {-1.0f, -1.0f, -1.0f, -1.0f};

    bool HasCells() const { return header.nx > 0 && header.nz > 0 && !cells.empty(); }
    // The height of cell (i, k); false for none or outside.
    bool Height(int32_t i, int32_t k, float& out) const;
};

class wfxRAIN_GRID {
public:
    wfxRAIN_GRID();

    // Curtain counts 0; the curtain cells and heights, the random pairs and
    // the splash cells and points freed. The typed grids stay.
    void Clear();
    // All grids from the current scene's level tree with the parameters'
    // cell sizes and templates.
    void Build(const wfxRAIN_PARAMS& params);
    // The grids from the block: false when it is absent, of another level
    // or version, or damaged (then `damaged` is set when given).
    bool Load(gsrNAMED_BLOB& block, bool* damaged = nullptr);
    // Writes the block when some grid has cells; whether it was written.
    bool Save(gsrNAMED_BLOB& block) const;
    // The data after the version (for Load and the fuzz target); false,
    // the grid unchanged, for a damaged stream.
    bool ReadData(fioFILE& file);
    void WriteData(fioFILE& file) const;

    // --- the curtain grid ---
    const m3dGRID& Header() const { return m_header; }
    bool HasRows() const { return m_header.nx > 0 && m_header.nz > 0; }
    // The index of cell (i, k) into its row's heights; -1 for none or
    // outside.
    int32_t CellIndex(int32_t i, int32_t k) const;
    // The height of cell (i, k); false for none or outside.
    bool Height(int32_t i, int32_t k, float& out) const;
    // Entry `index` of row i's heights (the curtains take the entry before
    // a cell's own); false outside the list.
    bool RowHeight(int32_t i, int32_t index, float& out) const;
    int32_t RowHeightCount(int32_t i) const;
    // The cell of a point, clamped to the grid.
    void CellOf(const m3dV& p, int32_t& i, int32_t& k) const;
    float Lowest() const { return m_lowest; }
    float Highest() const { return m_highest; }
    // Cells under rain.
    int32_t CoveredCells() const;
    // The random pairs of row i and of column k (zero outside).
    std::array<float, 2> RowPair(int32_t i) const;
    std::array<float, 2> ColumnPair(int32_t k) const;

    // --- the ground splash grid ---
    const m3dGRID& SplashHeader() const { return m_splashHeader; }
    // The point of splash cell (i, k); null for none or outside.
    const wfxSPLASH_POINT* SplashPoint(int32_t i, int32_t k) const;
    wfxSPLASH_POINT* SplashPoint(int32_t i, int32_t k)
    {
        return const_cast<wfxSPLASH_POINT*>(static_cast<const wfxRAIN_GRID*>(this)->SplashPoint(i, k));
    }
    int32_t SplashPointCount() const;

    // --- the typed grids ---
    std::vector<wfxTYPE_GRID>& TypeGrids() { return m_types; }
    const std::vector<wfxTYPE_GRID>& TypeGrids() const { return m_types; }
    wfxTYPE_GRID* FindTypeGrid(const char* name);
    wfxTYPE_GRID& FindOrAddTypeGrid(const char* name);

    // Whether any grid has cells (what Save writes).
    bool HasData() const;
    // The grid's own random numbers (the pairs, the splash offsets and
    // phases): the build draws nothing from the program's shared
    // generator, so rain leaves every other random sequence of the level
    // as it was.
    m3dRAND& Rand() const { return m_rand; }

private:
    friend struct wfxRAIN_GRID_READER;
    void FillRandomPairs();
    void BuildCurtains(const std::vector<m3dOBJECT*>& domains, const m3dBOX& box, const m3dV& cell);
    void BuildSplashes(const std::vector<m3dOBJECT*>& domains, const m3dV& cell);
    void BuildTypeGrids(const std::vector<m3dOBJECT*>& domains, const wfxRAIN_PARAMS& params);

    m3dGRID m_header{};
    std::vector<int16_t> m_cells;             // nx * nz, row i first
    std::vector<std::vector<float>> m_rows;   // nx rows of heights
    float m_lowest = 2000000.0f;
    float m_highest = -2000000.0f;
    std::vector<std::array<float, 2>> m_rowPairs;      // nx
    std::vector<std::array<float, 2>> m_columnPairs;   // nz
    std::vector<wfxTYPE_GRID> m_types;
    m3dGRID m_splashHeader{};
    std::vector<int16_t> m_splashCells;                       // nx' * nz'
    std::vector<std::vector<wfxSPLASH_POINT>> m_splashRows;   // nx'
    mutable m3dRAND m_rand{0x5241494Eu};
};

// The level tree's rain domains in depth-first order (each marked).
std::vector<m3dOBJECT*> wfxFindRainDomains();
// Whether the object is a rain domain (property text and faces).
bool wfxIsRainDomain(const m3dOBJECT* object);
// The level's "rain" block of the named-block table.
gsrNAMED_BLOB& wfxGetRainBlock();
