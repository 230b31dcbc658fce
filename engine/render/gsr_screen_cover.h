// The screen cover of a view: the cells of its target where the depth
// pre-pass may draw, from the projected boxes of the items it draws.
//
// The distant fog (and its apply over a copied image) and the shadow
// mask's screen terms shade only pixels where the pre-pass drew (their
// quads lie on the far plane and test "greater" against the main depth;
// the distant fog over the image, which leaves an empty pixel as it was
// itself, tests nothing over the cover), yet a software rasteriser still
// spends part of a pixel's work on every pixel it rasterises, even where
// the test then fails. Drawn over the
// covered cells only, those passes rasterise no pixel of the empty sky:
// every pixel left out is one the pre-pass did not draw, where the depth
// test keeps the target as it was, so each target holds the same values
// everywhere (each piece's vertices carry the full quad's values there, and
// these passes read their inputs at texel centres, so the interpolation's
// rounding picks no other texel). The light buffer's tiles stay whole:
// their coordinates land on texel corners, where another cut of the
// triangles would move geometry-edge pixels.
//
// The cover is conservative: a box is clipped to the space in front of
// the eye (w at least 1e-4, as the shadow mask's pictures are) and its
// picture grown by a pixel each way before its cells are covered; an item
// whose geometry cannot be bounded by its part's box under the matrix the
// pre-pass draws it with covers the whole target.
//
// Render thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/render/gsr_screen_pass.h"

struct vidDIP;
struct objPASS_DRAW;

// The side of a cover's cells, in pixels.
inline constexpr int32_t gsrCOVER_CELL = 16;

class gsrSCREEN_COVER {
public:
    // Nothing of a width x height target covered (a size of 0 or less
    // covers nothing and has no cells).
    void Reset(int32_t width, int32_t height);
    // Every cell covered.
    void CoverAll();
    // The cells the pixels of `rect` lie in covered (the rectangle held to
    // the target).
    void AddRect(const gsrSCREEN_RECT& rect);
    // The cells of the picture of the box (eight world-space corners, any
    // order) through the view-projection (row vectors: clip = p x M, with
    // x and y in -w..w across the target, y up) covered: the picture of its
    // part in front of the eye, grown by a pixel each way. A corner that is
    // not finite covers every cell.
    void AddBox(const m3dV (&corners)[8], const m3dMATR& viewProjection);

    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    bool CoversAll() const { return m_covered == int32_t(m_cells.size()) && !m_cells.empty(); }
    bool IsEmpty() const { return m_covered == 0; }
    // Whether the cell holding pixel (x, y) is covered (false outside).
    bool CoversPixel(int32_t x, int32_t y) const;
    // Whether any covered cell holds a pixel of `rect`.
    bool Touches(const gsrSCREEN_RECT& rect) const;
    // The covered cells as rectangles of pixels held to the target, none
    // overlapping, together exactly the covered cells: each row's runs of
    // cells, a run joined to the rectangle above it when both span the same
    // columns. Empty for an empty cover.
    void Rects(std::vector<gsrSCREEN_RECT>& out) const;
    // The covered cells in bands of `rows` pixel rows from the top (the
    // last band cut at the target's bottom): each band's rectangle from its
    // first covered cell's left edge to its last's right edge, held to the
    // target, so that together they hold every covered cell; two bands
    // that meet with the same span are one rectangle, a band without a
    // covered cell has none. Empty for an empty cover or `rows` below 1.
    void Bands(int32_t rows, std::vector<gsrSCREEN_RECT>& out) const;

private:
    void CoverCell(int32_t index);

    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_cellsX = 0;
    int32_t m_cellsY = 0;
    int32_t m_covered = 0;
    std::vector<uint8_t> m_cells;
};

// The world-space box of what the pre-pass draws for an item with the
// draw its pass gives it (`pass`: null for none): its part's box through
// the world rows the vertex stage applies (the item's entry of the part
// matrices, or none for a part in world space). False where that box may
// not hold the geometry: another pass than the depth fill, a skinned,
// billboarded, screen- or clip-space object, bone palettes, an own view,
// compressed positions, or no matrix to place a local-space part.
bool gsrPrepassItemBox(const vidDIP& item, const objPASS_DRAW* pass, m3dV (&corners)[8]);

// The cover of the pre-pass of view `view` from the depth-fill list's
// items (those of other views are skipped; the pass of each is asked of
// the submission services in the render driver's current mode, so call it
// in the pre-pass's mode): every item's box added, or every cell where an
// item has no box.
void gsrCoverPrepass(gsrSCREEN_COVER& cover, const vidDIP* items, int32_t count, int32_t view,
                     const m3dMATR& viewProjection);
