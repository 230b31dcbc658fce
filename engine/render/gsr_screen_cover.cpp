#include "engine/render/gsr_screen_cover.h"

#include <algorithm>
#include <cmath>

#include "engine/draw/obj_submit.h"
#include "engine/draw/vid_dip.h"
#include "engine/draw/vid_dip_list.h"
#include "engine/obj/m3d_object.h"
#include "engine/render/gsr_light_buffer.h"
#include "engine/video/vid_obj_pass_options.h"
#include "engine/video/vid_pass.h"
#include "engine/video/vid_pass_obj.h"

namespace {

// The nearest w a picture keeps: the eye's side of the clip space is cut
// there, as the shadow mask's pictures are.
constexpr float kFront = 1e-4f;
// Pixels a picture grows by each way: its edges' rounding.
constexpr double kGrow = 1.0;

int32_t CellsOver(int32_t pixels) { return pixels > 0 ? (pixels + gsrCOVER_CELL - 1) / gsrCOVER_CELL : 0; }

void ToClip(const m3dV& p, const m3dMATR& m, float (&out)[4])
{
    for (int32_t c = 0; c < 4; ++c)
        out[c] = p.x * m.m[0][c] + p.y * m.m[1][c] + p.z * m.m[2][c] + m.m[3][c];
}

// The flags of an item whose vertex stage does more than place its part.
constexpr uint16_t kUnboundedFlags = objITEM_PALETTE | objITEM_OWN_VIEW | objITEM_SCREEN_SPACE | objITEM_DECOMPRESS;

}   // namespace

void gsrSCREEN_COVER::Reset(int32_t width, int32_t height)
{
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    m_cellsX = CellsOver(m_width);
    m_cellsY = CellsOver(m_height);
    m_cells.assign(size_t(m_cellsX) * size_t(m_cellsY), 0);
    m_covered = 0;
}

void gsrSCREEN_COVER::CoverAll()
{
    std::fill(m_cells.begin(), m_cells.end(), uint8_t(1));
    m_covered = int32_t(m_cells.size());
}

void gsrSCREEN_COVER::CoverCell(int32_t index)
{
    if (!m_cells[size_t(index)]) {
        m_cells[size_t(index)] = 1;
        ++m_covered;
    }
}

void gsrSCREEN_COVER::AddRect(const gsrSCREEN_RECT& rect)
{
    const int32_t x0 = std::clamp(rect.x0, 0, m_width), x1 = std::clamp(rect.x1, 0, m_width);
    const int32_t y0 = std::clamp(rect.y0, 0, m_height), y1 = std::clamp(rect.y1, 0, m_height);
    if (x1 <= x0 || y1 <= y0)
        return;
    for (int32_t cy = y0 / gsrCOVER_CELL; cy <= (y1 - 1) / gsrCOVER_CELL; ++cy)
        for (int32_t cx = x0 / gsrCOVER_CELL; cx <= (x1 - 1) / gsrCOVER_CELL; ++cx)
            CoverCell(cy * m_cellsX + cx);
}

void gsrSCREEN_COVER::AddBox(const m3dV (&corners)[8], const m3dMATR& viewProjection)
{
    if (m_cells.empty() || CoversAll())
        return;
    float clip[8][4];
    for (int32_t i = 0; i < 8; ++i) {
        ToClip(corners[i], viewProjection, clip[i]);
        for (const float c : clip[i])
            if (!std::isfinite(c)) {
                CoverAll();
                return;
            }
    }
    // The picture's bound: the corners in front of the eye, and where an
    // edge of the box crosses w = kFront, the crossing. The part of the
    // box in front is the hull of those points, so its picture lies in
    // their bound. Every pair of corners is taken as an edge (a box given
    // in any corner order has its edges among them; the other pairs lie
    // inside it, which keeps the bound).
    double minX = 1e30, minY = 1e30, maxX = -1e30, maxY = -1e30;
    bool any = false;
    auto add = [&](const float* p) {
        const double x = (double(p[0]) / double(p[3]) + 1.0) * 0.5 * double(m_width);
        const double y = (1.0 - double(p[1]) / double(p[3])) * 0.5 * double(m_height);
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
        any = true;
    };
    for (int32_t i = 0; i < 8; ++i) {
        if (clip[i][3] >= kFront)
            add(clip[i]);
        for (int32_t j = i + 1; j < 8; ++j) {
            if ((clip[i][3] >= kFront) == (clip[j][3] >= kFront))
                continue;
            const float t = (kFront - clip[i][3]) / (clip[j][3] - clip[i][3]);
            float p[4];
            for (int32_t k = 0; k < 3; ++k)
                p[k] = clip[i][k] + t * (clip[j][k] - clip[i][k]);
            p[3] = kFront;
            add(p);
        }
    }
    if (!any)
        return;
    // Held to a little beyond the target before the conversion to pixels.
    const double limit = 4.0 * double(std::max(m_width, m_height)) + 16.0;
    auto pixel = [limit](double v) { return int32_t(std::clamp(v, -limit, limit)); };
    AddRect({pixel(std::floor(minX - kGrow)), pixel(std::floor(minY - kGrow)), pixel(std::ceil(maxX + kGrow)) + 1,
             pixel(std::ceil(maxY + kGrow)) + 1});
}

bool gsrSCREEN_COVER::CoversPixel(int32_t x, int32_t y) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return false;
    return m_cells[size_t((y / gsrCOVER_CELL) * m_cellsX + x / gsrCOVER_CELL)] != 0;
}

bool gsrSCREEN_COVER::Touches(const gsrSCREEN_RECT& rect) const
{
    const int32_t x0 = std::clamp(rect.x0, 0, m_width), x1 = std::clamp(rect.x1, 0, m_width);
    const int32_t y0 = std::clamp(rect.y0, 0, m_height), y1 = std::clamp(rect.y1, 0, m_height);
    if (x1 <= x0 || y1 <= y0)
        return false;
    for (int32_t cy = y0 / gsrCOVER_CELL; cy <= (y1 - 1) / gsrCOVER_CELL; ++cy)
        for (int32_t cx = x0 / gsrCOVER_CELL; cx <= (x1 - 1) / gsrCOVER_CELL; ++cx)
            if (m_cells[size_t(cy * m_cellsX + cx)])
                return true;
    return false;
}

void gsrSCREEN_COVER::Bands(int32_t rows, std::vector<gsrSCREEN_RECT>& out) const
{
    out.clear();
    if (rows < 1 || m_covered == 0)
        return;
    for (int32_t top = 0; top < m_height; top += rows) {
        const int32_t bottom = std::min(top + rows, m_height);
        // The band's cell rows: those holding any of its pixel rows.
        const int32_t first = top / gsrCOVER_CELL, last = (bottom - 1) / gsrCOVER_CELL;
        int32_t c0 = m_cellsX, c1 = -1;
        for (int32_t r = first; r <= last; ++r)
            for (int32_t c = 0; c < m_cellsX; ++c)
                if (m_cells[size_t(r * m_cellsX + c)]) {
                    c0 = std::min(c0, c);
                    c1 = std::max(c1, c);
                }
        if (c1 < c0)
            continue;
        const gsrSCREEN_RECT band = {c0 * gsrCOVER_CELL, top, std::min((c1 + 1) * gsrCOVER_CELL, m_width), bottom};
        if (!out.empty() && out.back().y1 == top && out.back().x0 == band.x0 && out.back().x1 == band.x1)
            out.back().y1 = bottom;
        else
            out.push_back(band);
    }
}

void gsrSCREEN_COVER::Rects(std::vector<gsrSCREEN_RECT>& out) const
{
    out.clear();
    std::vector<int32_t> covered;
    covered.reserve(size_t(m_covered));
    for (size_t i = 0; i < m_cells.size(); ++i)
        if (m_cells[i])
            covered.push_back(int32_t(i));
    std::vector<gsrLBUF_RECT> cells;
    gsrLightBufferRects(m_cellsX, covered.data(), int32_t(covered.size()), cells);
    out.reserve(cells.size());
    for (const gsrLBUF_RECT& r : cells)
        out.push_back({r.c0 * gsrCOVER_CELL, r.r0 * gsrCOVER_CELL, std::min((r.c1 + 1) * gsrCOVER_CELL, m_width),
                       std::min((r.r1 + 1) * gsrCOVER_CELL, m_height)});
}

bool gsrPrepassItemBox(const vidDIP& item, const objPASS_DRAW* pass, m3dV (&corners)[8])
{
    if (!pass || !pass->pass || pass->pass != vidGetPass(vidPASS_INDEX_ZFILL) || !pass->object ||
        !item.drawSource.part || (item.flags & kUnboundedFlags) != 0)
        return false;
    const vidPASS_OBJ& object = *pass->object;
    if (object.skinType != vidOBJ_SKIN_NONE || object.billboard != vidOBJ_BILLBOARD_NONE)
        return false;
    m3dBOX box;
    item.drawSource.part->GetLocalBox(box);
    if (!(box.min.x <= box.max.x && box.min.y <= box.max.y && box.min.z <= box.max.z))
        return false;
    for (int32_t i = 0; i < 8; ++i)
        corners[i] = {(i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
                      (i & 4) ? box.max.z : box.min.z};
    if (object.coordSpace == vidOBJ_COORD_WORLD)
        return true;
    // A local-space part goes through the world rows its item loads (the
    // transposed world matrix the vertex stage reads); an item that loads
    // none draws with whatever rows the last one left.
    if (object.coordSpace != vidOBJ_COORD_LOCAL || !(item.flags & objITEM_TRANSFORM) || item.matrixIndex == 0xFFFF ||
        item.thread >= vidGetDrawListThreadCount())
        return false;
    const vidMATRIX_LIST& matrices = vidDrawnPartMatrices(item.thread);
    if (size_t(item.matrixIndex) >= matrices.size())
        return false;
    const m3dMATR& rows = matrices[item.matrixIndex];
    for (m3dV& c : corners) {
        const m3dV p = c;
        c = {rows.m[0][0] * p.x + rows.m[0][1] * p.y + rows.m[0][2] * p.z + rows.m[0][3],
             rows.m[1][0] * p.x + rows.m[1][1] * p.y + rows.m[1][2] * p.z + rows.m[1][3],
             rows.m[2][0] * p.x + rows.m[2][1] * p.y + rows.m[2][2] * p.z + rows.m[2][3]};
    }
    return true;
}

void gsrCoverPrepass(gsrSCREEN_COVER& cover, const vidDIP* items, int32_t count, int32_t view,
                     const m3dMATR& viewProjection)
{
    const auto passDraw = objGetSubmitServices().passDraw;
    for (int32_t i = 0; i < count && !cover.CoversAll(); ++i) {
        const vidDIP& item = items[i];
        if ((item.group >> 8) != view)
            continue;
        objPASS_DRAW draw;
        m3dV corners[8];
        if (passDraw && passDraw(item, draw) && gsrPrepassItemBox(item, &draw, corners))
            cover.AddBox(corners, viewProjection);
        else
            cover.CoverAll();
    }
}
