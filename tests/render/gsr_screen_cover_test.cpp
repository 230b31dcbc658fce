// The screen cover of a view's pre-pass: every pixel a box's geometry can
// reach lies in a covered cell (boxes in a corner, across the near plane,
// behind the eye, rising above the horizon), the covered cells come back as
// rectangles that cover exactly them, and the shadow mask's polygon cut to
// those rectangles covers exactly its pixels inside them.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "engine/draw/obj_submit.h"
#include "engine/draw/vid_dip.h"
#include "engine/render/gsr_screen_cover.h"
#include "engine/render/gsr_shadow_mask.h"
#include "engine/video/vid_pass_obj.h"

namespace {

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 180;
constexpr float kNear = 0.1f;

m3dMATR Multiply(const m3dMATR& a, const m3dMATR& b)
{
    m3dMATR out;
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int32_t k = 0; k < 4; ++k)
                sum += a.m[r][k] * b.m[k][c];
            out.m[r][c] = sum;
        }
    return out;
}

// A camera at `eye` turned down by `pitch` radians, looking along +z,
// with a 60 degree vertical field over the target's aspect (row vectors,
// depth 0 to 1 from the near plane to the far one).
m3dMATR ViewProjection(const m3dV& eye, float pitch)
{
    const m3dV right = {1.0f, 0.0f, 0.0f};
    const m3dV up = {0.0f, std::cos(pitch), std::sin(pitch)};
    const m3dV forward = {0.0f, -std::sin(pitch), std::cos(pitch)};
    m3dMATR view;
    view.SetIdentity();
    const m3dV axes[3] = {right, up, forward};
    for (int32_t j = 0; j < 3; ++j) {
        view.m[0][j] = axes[j].x;
        view.m[1][j] = axes[j].y;
        view.m[2][j] = axes[j].z;
        view.m[3][j] = -(eye.x * axes[j].x + eye.y * axes[j].y + eye.z * axes[j].z);
    }
    const float f = 1.0f / std::tan(0.5f * 1.0471976f), farPlane = 500.0f;
    m3dMATR projection;
    projection.SetIdentity();
    projection.m[0][0] = f * float(kHeight) / float(kWidth);
    projection.m[1][1] = f;
    projection.m[2][2] = farPlane / (farPlane - kNear);
    projection.m[2][3] = 1.0f;
    projection.m[3][2] = -kNear * farPlane / (farPlane - kNear);
    projection.m[3][3] = 0.0f;
    return Multiply(view, projection);
}

void Corners(const m3dV& lo, const m3dV& hi, m3dV (&out)[8])
{
    for (int32_t i = 0; i < 8; ++i)
        out[i] = {(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
}

// Points over the box's six faces the camera draws (in front of its near
// plane), as pixel positions (x right, y down).
std::vector<std::array<float, 2>> DrawnPoints(const m3dV& lo, const m3dV& hi, const m3dMATR& vp)
{
    std::vector<std::array<float, 2>> out;
    constexpr int32_t kSteps = 48;
    for (int32_t axis = 0; axis < 3; ++axis)
        for (const bool high : {false, true})
            for (int32_t i = 0; i <= kSteps; ++i)
                for (int32_t j = 0; j <= kSteps; ++j) {
                    float p[3];
                    const float* l = &lo.x;
                    const float* h = &hi.x;
                    const int32_t a1 = (axis + 1) % 3, a2 = (axis + 2) % 3;
                    p[axis] = high ? h[axis] : l[axis];
                    p[a1] = l[a1] + (h[a1] - l[a1]) * float(i) / kSteps;
                    p[a2] = l[a2] + (h[a2] - l[a2]) * float(j) / kSteps;
                    float clip[4];
                    for (int32_t c = 0; c < 4; ++c)
                        clip[c] = p[0] * vp.m[0][c] + p[1] * vp.m[1][c] + p[2] * vp.m[2][c] + vp.m[3][c];
                    if (clip[2] < 0.0f || clip[3] < kNear)
                        continue;
                    out.push_back(
                        {(clip[0] / clip[3] + 1.0f) * 0.5f * kWidth, (1.0f - clip[1] / clip[3]) * 0.5f * kHeight});
                }
    return out;
}

TEST(ScreenCover, EveryPixelABoxsGeometryReachesLiesInACoveredCell)
{
    const struct {
        const char* name;
        m3dV eye;
        float pitch;
        m3dV lo, hi;
        bool empty;        // nothing of the box in front of the eye
        float mostCells;   // the largest share of cells it may cover
    } cases[] = {
        {"a small box in the top left corner", {0, 0, 0}, 0.0f, {-2.6f, 1.2f, 5.0f}, {-2.2f, 1.5f, 5.4f}, false, 0.05f},
        {"a floor under the eye, crossing the near plane",
         {0, 1.7f, 0},
         0.15f,
         {-10, -0.01f, -10},
         {10, 0.01f, 10},
         false,
         0.75f},
        {"a box behind the eye", {0, 0, 0}, 0.0f, {-1, -1, -6}, {1, 1, -3}, true, 0.0f},
        {"a pillar rising above the horizon", {0, 1.7f, 0}, 0.0f, {0.8f, 0.0f, 6.0f}, {1.1f, 9.0f, 6.3f}, false, 0.2f},
        {"a box around the eye", {0, 0, 0}, 0.3f, {-1, -1, -1}, {1, 1, 1}, false, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const m3dMATR vp = ViewProjection(c.eye, c.pitch);
        gsrSCREEN_COVER cover;
        cover.Reset(kWidth, kHeight);
        m3dV corners[8];
        Corners(c.lo, c.hi, corners);
        cover.AddBox(corners, vp);
        const std::vector<std::array<float, 2>> points = DrawnPoints(c.lo, c.hi, vp);
        EXPECT_EQ(cover.IsEmpty(), c.empty);
        EXPECT_EQ(points.empty(), c.empty);
        int32_t missed = 0;
        for (const std::array<float, 2>& p : points)
            // The pixel whose centre is nearest under either centre rule.
            for (const float shift : {0.0f, 0.5f}) {
                const int32_t x = int32_t(std::floor(p[0] + shift)), y = int32_t(std::floor(p[1] + shift));
                if (x >= 0 && y >= 0 && x < kWidth && y < kHeight && !cover.CoversPixel(x, y))
                    ++missed;
            }
        EXPECT_EQ(missed, 0);
        int32_t covered = 0;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                covered += cover.CoversPixel(x, y) ? 1 : 0;
        EXPECT_LE(float(covered), c.mostCells * float(kWidth * kHeight));
    }
}

// The floor under a level eye covers the lower half and leaves the sky:
// the rows well above the horizon hold no covered cell.
TEST(ScreenCover, AFloorSeenLevelLeavesTheSkyUncovered)
{
    gsrSCREEN_COVER cover;
    cover.Reset(kWidth, kHeight);
    m3dV corners[8];
    Corners({-10, -0.01f, -10}, {10, 0.01f, 10}, corners);
    cover.AddBox(corners, ViewProjection({0, 1.7f, 0}, 0.0f));
    EXPECT_FALSE(cover.Touches({0, 0, kWidth, kHeight / 2 - 2 * gsrCOVER_CELL}));
    EXPECT_TRUE(cover.Touches({0, kHeight - 1, kWidth, kHeight}));
    EXPECT_FALSE(cover.CoversAll());
    // A corner that is not finite covers every cell.
    corners[3].y = std::nanf("");
    cover.AddBox(corners, ViewProjection({0, 1.7f, 0}, 0.0f));
    EXPECT_TRUE(cover.CoversAll());
}

// The rectangles cover exactly the covered cells, once each, held to a
// target whose size is no multiple of the cell.
TEST(ScreenCover, TheRectanglesCoverExactlyTheCoveredCells)
{
    constexpr int32_t w = 100, h = 50;
    gsrSCREEN_COVER cover;
    cover.Reset(w, h);
    cover.AddRect({3, 2, 20, 9});
    cover.AddRect({40, 10, 41, 49});
    cover.AddRect({90, 30, 200, 60});
    cover.AddRect({0, 33, 17, 34});
    std::vector<gsrSCREEN_RECT> rects;
    cover.Rects(rects);
    std::vector<int32_t> hits(size_t(w) * h, 0);
    for (const gsrSCREEN_RECT& r : rects) {
        EXPECT_FALSE(r.IsEmpty());
        EXPECT_GE(r.x0, 0);
        EXPECT_GE(r.y0, 0);
        EXPECT_LE(r.x1, w);
        EXPECT_LE(r.y1, h);
        for (int32_t y = r.y0; y < r.y1; ++y)
            for (int32_t x = r.x0; x < r.x1; ++x)
                ++hits[size_t(y) * w + size_t(x)];
    }
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            ASSERT_EQ(hits[size_t(y) * w + size_t(x)], cover.CoversPixel(x, y) ? 1 : 0) << x << ", " << y;
    EXPECT_TRUE(cover.CoversPixel(3, 2));
    EXPECT_TRUE(cover.CoversPixel(99, 49));
    EXPECT_FALSE(cover.CoversPixel(60, 5));
    // An empty cover has none.
    cover.Reset(w, h);
    cover.Rects(rects);
    EXPECT_TRUE(rects.empty());
    EXPECT_TRUE(cover.IsEmpty());
}

// The bands hold every covered cell and no band pixel lies beyond its
// covered cells' span; a band without covered cells has no rectangle, and
// bands that meet with one span are one rectangle (cells of 16, bands of
// 32 rows, a target of 100 x 150: the last band cut at the bottom).
TEST(ScreenCover, EachBandSpansItsCoveredCellsAndHoldsThemAll)
{
    constexpr int32_t w = 100, h = 150;
    struct CASE {
        const char* what;
        std::vector<gsrSCREEN_RECT> added;
        std::vector<gsrSCREEN_RECT> bands;
    };
    const CASE cases[] = {
        {"nothing covered", {}, {}},
        {"one cell", {{20, 40, 21, 41}}, {{16, 32, 32, 64}}},
        {"two cells far apart in one band: one span", {{3, 2, 4, 3}, {90, 20, 91, 21}}, {{0, 0, 96, 32}}},
        {"a floor below an empty sky: its bands joined", {{0, 70, 100, 150}}, {{0, 64, 100, 150}}},
        {"a post on a floor: two spans", {{40, 20, 50, 90}, {0, 100, 100, 150}}, {{32, 0, 64, 96}, {0, 96, 100, 150}}},
        {"an empty band between two covered ones",
         {{0, 0, 10, 10}, {0, 100, 10, 110}},
         {{0, 0, 16, 32}, {0, 96, 16, 128}}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        gsrSCREEN_COVER cover;
        cover.Reset(w, h);
        for (const gsrSCREEN_RECT& r : c.added)
            cover.AddRect(r);
        std::vector<gsrSCREEN_RECT> bands;
        cover.Bands(32, bands);
        ASSERT_EQ(bands.size(), c.bands.size());
        for (size_t i = 0; i < bands.size(); ++i) {
            EXPECT_EQ(bands[i].x0, c.bands[i].x0) << i;
            EXPECT_EQ(bands[i].y0, c.bands[i].y0) << i;
            EXPECT_EQ(bands[i].x1, c.bands[i].x1) << i;
            EXPECT_EQ(bands[i].y1, c.bands[i].y1) << i;
        }
        // Every covered pixel lies in exactly one band.
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                int32_t in = 0;
                for (const gsrSCREEN_RECT& b : bands)
                    in += x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1 ? 1 : 0;
                if (cover.CoversPixel(x, y))
                    ASSERT_EQ(in, 1) << x << ", " << y;
                else
                    ASSERT_LE(in, 1) << x << ", " << y;
            }
    }
    gsrSCREEN_COVER cover;
    cover.Reset(w, h);
    cover.CoverAll();
    std::vector<gsrSCREEN_RECT> bands;
    cover.Bands(0, bands);
    EXPECT_TRUE(bands.empty());
}

// An item whose geometry its part's box may not hold gives no box; the
// pre-pass of a view with such an item covers every cell.
TEST(ScreenCover, AnItemWithoutAUsableBoxGivesNone)
{
    vidDIP item;
    item.InitFull();
    objPASS_DRAW draw;
    vidPASS_OBJ object;
    draw.object = &object;
    m3dV corners[8];
    // No pass, no object, no part.
    EXPECT_FALSE(gsrPrepassItemBox(item, nullptr, corners));
    EXPECT_FALSE(gsrPrepassItemBox(item, &draw, corners));
    gsrSCREEN_COVER cover;
    cover.Reset(kWidth, kHeight);
    item.group = uint16_t(1 << 8);
    gsrCoverPrepass(cover, &item, 1, 0, ViewProjection({0, 0, 0}, 0.0f));
    EXPECT_TRUE(cover.IsEmpty());   // another view's item
    gsrCoverPrepass(cover, &item, 1, 1, ViewProjection({0, 0, 0}, 0.0f));
    EXPECT_TRUE(cover.CoversAll());
}

// Point-in-polygon for a convex polygon of either winding.
bool InsideConvex(const std::vector<std::array<float, 2>>& poly, float x, float y)
{
    int32_t sign = 0;
    for (size_t i = 0; i < poly.size(); ++i) {
        const std::array<float, 2>& a = poly[i];
        const std::array<float, 2>& b = poly[(i + 1) % poly.size()];
        const float cross = (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0]);
        if (cross == 0.0f)
            continue;
        const int32_t s = cross > 0.0f ? 1 : -1;
        if (sign != 0 && s != sign)
            return false;
        sign = s;
    }
    return true;
}

TEST(ScreenCover, TheMaskPolygonCutToTheRectanglesCoversItsPixelsInsideThemOnce)
{
    const float polygon[6][2] = {{20.5f, 3.25f},   {150.0f, 10.0f}, {190.0f, 90.0f},
                                 {120.0f, 170.0f}, {30.0f, 150.0f}, {5.0f, 60.0f}};
    std::vector<std::array<float, 2>> poly;
    for (const auto& p : polygon)
        poly.push_back({p[0], p[1]});
    gsrSCREEN_COVER cover;
    cover.Reset(kWidth, kHeight);
    cover.AddRect({0, 0, 40, 40});
    cover.AddRect({100, 60, 300, 100});
    cover.AddRect({16, 140, 33, 180});
    std::vector<gsrSCREEN_RECT> rects;
    cover.Rects(rects);
    std::vector<std::array<float, 2>> triangles;
    gsSmCutPolygonToRects(polygon, 6, rects, triangles);
    ASSERT_EQ(triangles.size() % 3, 0u);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            // Off the cells' edges, so no pixel sits on a shared edge.
            const float px = float(x) + 0.37f, py = float(y) + 0.61f;
            int32_t in = 0;
            for (size_t t = 0; t < triangles.size(); t += 3) {
                const std::vector<std::array<float, 2>> tri = {triangles[t], triangles[t + 1], triangles[t + 2]};
                const float area = (tri[1][0] - tri[0][0]) * (tri[2][1] - tri[0][1]) -
                                   (tri[1][1] - tri[0][1]) * (tri[2][0] - tri[0][0]);
                in += std::fabs(area) > 1e-6f && InsideConvex(tri, px, py) ? 1 : 0;
            }
            const bool wanted = InsideConvex(poly, px, py) && cover.CoversPixel(x, y);
            ASSERT_EQ(in, wanted ? 1 : 0) << x << ", " << y;
        }
}

}   // namespace
