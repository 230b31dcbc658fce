// The rain curtains: the build of their quads and the rain entity's draw
// of them through the rain pass.
#include "engine/fx/wfx_rain_curtains.h"

#include <algorithm>
#include <cmath>

#include "engine/draw/vid_rend_driver.h"
#include "engine/fx/wfx_rain.h"
#include "engine/fx/wfx_rain_grid.h"
#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/pass/vid_pass_rain.h"
#include "engine/video/vid_fvf_descr.h"
#include "engine/video/vid_obj_pass_options.h"
#include "engine/video/vid_pass.h"

namespace {

// Turns the rain grid's heights around the camera into textured quads and hands them to the driver
// for one view. DrawCurtains opens a scratch draw, and wfxBuildCurtains writes vertices and
// indices straight into its buffers. Flood first marks the cells to draw, Build then walks the
// window and emits quads between neighbouring cells, and SortAndIndex last orders them from far to
// near. The marks, quad list and sort arrays sit in a work area reused between calls, so two
// builds must not use the same one at once.
constexpr float kCurtainFloor = 0.3f;     // of the curtain height: how far below the camera a curtain starts
constexpr float kCurtainFlatten = 0.5f;   // a bottom steeper than this is laid flat
constexpr float kCurtainLean = 0.15f;     // the top's share of its distance from the camera, leaning
constexpr float kCurtainUpright = 2.0f;   // a neighbour this much higher keeps a curtain upright
constexpr uint64_t kCurtainFormat =
    vidFVF_POSITION | vidFVF_NORMAL | vidFvfTangent(0) | vidFvfColour(0) | vidFvfTexture(0);
static_assert(kCurtainFormat == (0x40011001ull | 0x10ull << 32));

float CurtainDist2D(const m3dV& c, float x, float z)
{
    const float dx = x - c.x, dz = z - c.z;
    return std::sqrt(dx * dx + dz * dz);
}

class CURTAIN_BUILDER {
public:
    CURTAIN_BUILDER(const wfxCURTAIN_INPUT& in, wfxCURTAIN_OUTPUT& out, wfxCURTAIN_WORK& work)
        : m_in(in), m_grid(*in.grid), m_p(*in.params), m_out(out), m_work(work), m_h(in.grid->Header())
    {
    }

    int32_t Build()
    {
        m_out.quads = m_out.cells = 0;
        if (!m_grid.HasRows())
            return 0;
        const m3dV& c = m_in.camera;
        m_grid.CellOf(c, m_out.ci, m_out.ck);
        m_r = m_in.distortion ? m_p.outerRadius * 0.5f : m_p.outerRadius;
        // The radius in whole cells, cut down: radius 9 with cells of 1 gives 9 cells each side, a
        // window 19 wide unless the grid's edge cuts it. The distortion pass has 4.5, so 4 each
        // side and 9 wide.
        const int32_t ri = m_h.size.x > 0.0f ? int32_t(m_r / m_h.size.x) : 0;
        const int32_t rk = m_h.size.z > 0.0f ? int32_t(m_r / m_h.size.z) : 0;
        m_out.i0 = std::max(0, m_out.ci - ri);
        m_out.i1 = std::min(m_h.nx, m_out.ci + ri + 1);
        m_out.k0 = std::max(0, m_out.ck - rk);
        m_out.k1 = std::min(m_h.nz, m_out.ck + rk + 1);
        m_wi = m_out.i1 - m_out.i0;
        m_wk = m_out.k1 - m_out.k0;
        const int64_t cells = int64_t(m_wi) * m_wk;
        if (cells <= 0 || !m_out.vertices || !m_out.indices || int64_t(m_out.vertexCapacity) < 4 * cells ||
            int64_t(m_out.triangleCapacity) < 2 * cells || 4 * cells > 65536)
            return 0;
        Flood();
        // No curtain bottom goes below this. With the camera at height 5 and curtains 10 tall it
        // is 2, so over a deep drop the curtain still starts near the camera's level.
        m_floor = c.y - kCurtainFloor * m_p.size.y;
        m_work.quads.clear();
        for (int32_t i = m_out.i0; i < m_out.i1; ++i) {
            // Tells whether cell k - 1 of this row was drawn, which AlongZ needs for its other
            // end; a gap or an unmarked cell clears it.
            bool prev = false;
            for (int32_t k = m_out.k0; k < m_out.k1; ++k) {
                float h = 0.0f, hn = 0.0f;
                const bool next = In(i + 1, k) && m_grid.Height(i + 1, k, hn);
                if (!m_grid.Height(i, k, h) || Mark(i, k) != 2) {
                    prev = false;
                    continue;
                }
                const float x = float(i) * m_h.size.x + m_h.min.x;
                const float z = float(k) * m_h.size.z + m_h.min.z;
                if (prev)
                    AlongZ(i, k, x, z, h);
                if (next && CurtainDist2D(c, x + m_h.size.x, z) < m_r)
                    AlongX(i, k, x, z, h, hn);
                prev = true;
            }
        }
        if (m_work.quads.empty())
            return 0;
        SortAndIndex();
        return m_out.quads;
    }

private:
    bool In(int32_t i, int32_t k) const { return i >= m_out.i0 && i < m_out.i1 && k >= m_out.k0 && k < m_out.k1; }
    // Valid only for cells inside the window, so In must be asked before Slot or Mark.
    int32_t Slot(int32_t i, int32_t k) const { return (i - m_out.i0) * m_wk + (k - m_out.k0); }
    uint8_t Mark(int32_t i, int32_t k) const { return m_work.marks[size_t(Slot(i, k))]; }

    // A breadth-first walk from the camera's cell. Marks are 0 for not reached, 1 for reached and
    // 2 for to be drawn. Cells come in order of their steps from the start, so the limit
    // wfxCURTAIN_MAX_CELLS drops the farthest ones.
    void Flood()
    {
        m_work.marks.assign(size_t(m_wi) * size_t(m_wk), 0);
        m_work.queue.clear();
        m_work.queue.push_back(Slot(m_out.ci, m_out.ck));
        m_work.marks[size_t(m_work.queue[0])] = 1;
        const m3dV& c = m_in.camera;
        size_t head = 0;
        int32_t found = 0;
        while (head < m_work.queue.size() && found < wfxCURTAIN_MAX_CELLS) {
            const int32_t slot = m_work.queue[head++];
            const int32_t i = m_out.i0 + slot / m_wk, k = m_out.k0 + slot % m_wk;
            const int32_t around[4][2] = {{i + 1, k}, {i, k + 1}, {i - 1, k}, {i, k - 1}};
            for (const auto& n : around)
                if (In(n[0], n[1]) && Mark(n[0], n[1]) == 0) {
                    // Marked on queueing, so no cell is queued twice. This comes before the
                    // height, radius and view tests, so the walk goes on through gaps and hidden
                    // cells to the rain behind them.
                    m_work.marks[size_t(Slot(n[0], n[1]))] = 1;
                    m_work.queue.push_back(Slot(n[0], n[1]));
                }
            float h = 0.0f;
            if (!m_grid.Height(i, k, h))
                continue;
            const float x = float(i) * m_h.size.x + m_h.min.x;
            const float z = float(k) * m_h.size.z + m_h.min.z;
            if (CurtainDist2D(c, x, z) > m_r)
                continue;
            m3dBOX box;
            box.min = {x, h, z};
            box.max = {x + m_h.size.x, h, z + m_h.size.z};
            float other = 0.0f;
            if (In(i + 1, k) && m_grid.Height(i + 1, k, other)) {
                box.min.y = std::min(box.min.y, other);
                box.max.y = std::max(box.max.y, other);
            }
            if (In(i, k - 1) && m_grid.Height(i, k - 1, other)) {
                box.min.y = std::min(box.min.y, other);
                box.max.y = std::max(box.max.y, other);
            }
            // The box reaches from the lowest bottom to the top above the highest one: heights 2,
            // 5 and 1 with curtains 10 tall give 1 to 15.
            box.max.y += m_p.size.y;
            if (!m_in.view || m_in.view->TestBox(box) != 1) {
                m_work.marks[size_t(slot)] = 2;
                ++found;
            }
        }
        m_out.cells = found;
    }

    // 1, or the lean 0.15 unless a neighbour on the camera's side stands
    // more than 2 m above the compared height.
    float Lean(float mx, float mz, float compared, const int32_t (&n)[2][2], bool haveNeighbours) const
    {
        // Only curtains within two cell sizes of the camera may lean; 1 leaves the top straight
        // above the bottom.
        if (CurtainDist2D(m_in.camera, mx, mz) > 2.0f * m_p.size.x)
            return 1.0f;
        if (haveNeighbours)
            for (const auto& cell : n) {
                float h = 0.0f;
                if (In(cell[0], cell[1]) && m_grid.Height(cell[0], cell[1], h) &&
                    std::max(m_floor, h) > compared + kCurtainUpright)
                    return 1.0f;
            }
        return kCurtainLean;
    }

    static void Flatten(float& y0, float& y1)
    {
        // Bottoms at 1.0 and 1.4 keep their slope; at 1.0 and 1.6 both become 1.6, the higher end.
        if (std::fabs(y1 - y0) > kCurtainFlatten)
            y0 = y1 = std::max(y0, y1);
    }

    void AlongZ(int32_t i, int32_t k, float x, float z, float h)
    {
        float hp = h;
        // Cell k - 1 has a height whenever Build calls this, and a row keeps its heights in order
        // of k, so the wanted one is the entry just before this cell's.
        m_grid.RowHeight(i, m_grid.CellIndex(i, k) - 1, hp);
        float y1 = std::max(m_floor, h), y0 = std::max(m_floor, hp);
        Flatten(y0, y1);
        // Looks at the column on the camera's side, or at i - 1 when i + 1 lies outside the
        // window; with neither inside, no neighbour can prevent the lean.
        const bool positive = m_in.camera.x > x && In(i + 1, k);
        const bool negative = !positive && In(i - 1, k);
        const int32_t side = positive ? i + 1 : i - 1;
        const int32_t n[2][2] = {{side, k}, {side, k - 1}};
        const float f = Lean(x, z - 0.5f * m_h.size.z, y1, n, positive || negative);
        Emit(m3dV{x, y0, z - m_h.size.z}, m3dV{x, y1, z}, f, true, m_grid.RowPair(i));
    }

    void AlongX(int32_t i, int32_t k, float x, float z, float h, float hn)
    {
        float y0 = std::max(m_floor, h), y1 = std::max(m_floor, hn);
        Flatten(y0, y1);
        const bool positive = m_in.camera.z > z && In(i, k + 1);
        const bool negative = !positive && In(i, k - 1);
        const int32_t side = positive ? k + 1 : k - 1;
        const int32_t n[2][2] = {{i, side}, {i + 1, side}};
        const float f = Lean(x + 0.5f * m_h.size.x, z, y0, n, positive || negative);
        Emit(m3dV{x, y0, z}, m3dV{x + m_h.size.x, y1, z}, f, false, m_grid.ColumnPair(k));
    }

    void Emit(const m3dV& a, const m3dV& b, float f, bool alongZ, const std::array<float, 2>& pair)
    {
        const m3dV& c = m_in.camera;
        const float sy = m_p.size.y;
        // Corners run bottom start, bottom end, top end, top start; the normal, the v values and
        // the two triangles depend on this order.
        m3dV e[4] = {a, b, b + m3dV{0.0f, sy, 0.0f}, a + m3dV{0.0f, sy, 0.0f}};
        // Only the top pair is drawn towards the camera, in x and z: with the camera at x 10 and a
        // lean of 0.15, a corner at 12 goes to 10.3.
        for (int32_t t = 2; t < 4; ++t) {
            e[t].x = (e[t].x - c.x) * f + c.x;
            e[t].z = (e[t].z - c.z) * f + c.z;
        }
        m3dV normal = m3dV::Cross(e[1] - e[0], e[2] - e[0]);
        normal.NormalizeOrUp();
        // The fade ends 1 before the outer radius: with inner 6 and outer 9, a distance of 7 gives
        // t 0.5 and alpha 127. The distance is that of the first corner, so the whole quad gets
        // one alpha.
        const float inner = m_p.innerRadius, outer = m_p.outerRadius - 1.0f;
        const float d = CurtainDist2D(c, e[0].x, e[0].z);
        float t = outer != inner ? (d - inner) / (outer - inner) : (d <= inner ? 0.0f : 1.0f);
        t = std::clamp(t, 0.0f, 1.0f);
        const uint32_t alpha = uint32_t(255.0f * (1.0f - t));
        const uint32_t colour = alpha | alpha << 8 | alpha << 16 | alpha << 24;
        const m3dV& map = m_p.mapping;
        const float mx = map.x != 0.0f ? map.x : 1.0f, my = map.y != 0.0f ? map.y : 1.0f;
        const float mz = map.z != 0.0f ? map.z : 1.0f;
        const float s0 = (e[0].y - m_grid.Lowest()) / my + m_in.scroll + pair[0];
        const float s1 = (e[1].y - m_grid.Lowest()) / my + m_in.scroll + pair[0];
        // Taking off a common whole number keeps v small as the scroll grows, without changing its
        // fraction or the slope between the ends. An s of 11.75 gives v -0.75, and -3.25 at the
        // top of a curtain 2.5 repeats tall.
        const float m = std::trunc(std::max(s0, s1));
        const float tall = sy / my;
        const float v[4] = {m - s0, m - s1, m - s1 - tall, m - s0 - tall};
        const int32_t first = 4 * m_out.quads;
        for (int32_t q = 0; q < 4; ++q) {
            wfxCURTAIN_VERTEX& out = m_out.vertices[first + q];
            out.position[0] = e[q].x;
            out.position[1] = e[q].y;
            out.position[2] = e[q].z;
            out.normal[0] = normal.x;
            out.normal[1] = normal.y;
            out.normal[2] = normal.z;
            out.tangent[0] = alongZ ? 0.0f : 1.0f;
            out.tangent[1] = 0.0f;
            out.tangent[2] = alongZ ? 1.0f : 0.0f;
            out.tangent[3] = 1.0f;
            out.colour = colour;
            // u comes from the world position, so neighbouring curtains of one line, which share a
            // pair, meet without a jump at their common bottom corner.
            out.u = alongZ ? (e[q].z - m_h.min.z) / mz + pair[1] : (e[q].x - m_h.min.x) / mx + pair[1];
            out.v = v[q];
        }
        m_work.quads.push_back(uint16_t(first));
        ++m_out.quads;
    }

    void SortAndIndex()
    {
        const m3dV& c = m_in.camera;
        std::vector<uint16_t>& quads = m_work.quads;
        m_work.distances.resize(quads.size());
        for (size_t q = 0; q < quads.size(); ++q) {
            const float* p = m_out.vertices[quads[q]].position;
            const m3dV d{p[0] - c.x, p[1] - c.y, p[2] - c.z};
            m_work.distances[q] = m3dV::Dot(d, d);
        }
        m_work.order.resize(quads.size());
        for (size_t q = 0; q < quads.size(); ++q)
            m_work.order[q] = uint16_t(q);
        // Farthest first, so nearer curtains are drawn over farther ones; equal distances keep the
        // build order.
        std::stable_sort(m_work.order.begin(), m_work.order.end(),
                         [&](uint16_t a, uint16_t b) { return m_work.distances[a] > m_work.distances[b]; });
        uint16_t* out = m_out.indices;
        for (uint16_t q : m_work.order) {
            const uint16_t first = quads[q];
            // The quad starting at vertex 8 gives 8 9 10 and 8 10 11. Vertices stay where they
            // are; the index order alone carries the sort.
            const uint16_t six[6] = {first, uint16_t(first + 1), uint16_t(first + 2),
                                     first, uint16_t(first + 2), uint16_t(first + 3)};
            out = std::copy(six, six + 6, out);
        }
    }

    const wfxCURTAIN_INPUT& m_in;
    const wfxRAIN_GRID& m_grid;
    const wfxRAIN_PARAMS& m_p;
    wfxCURTAIN_OUTPUT& m_out;
    wfxCURTAIN_WORK& m_work;
    const m3dGRID& m_h;
    // The radius of this pass, halved for distortion; the fade in Emit goes by the full outer
    // radius in both passes.
    float m_r = 0.0f;
    float m_floor = 0.0f;
    int32_t m_wi = 0, m_wk = 0;
};

}   // namespace

// The null test must come first, as the builder's constructor dereferences both pointers.
int32_t wfxBuildCurtains(const wfxCURTAIN_INPUT& in, wfxCURTAIN_OUTPUT& out, wfxCURTAIN_WORK& work)
{
    if (!in.grid || !in.params)
        return 0;
    return CURTAIN_BUILDER(in, out, work).Build();
}

int32_t wfxRAIN::DrawCurtains(const wfxRAIN_VIEW& view)
{
    const wfxRAIN_DESC* desc = GetRainDesc();
    if (!desc || !view.driver || !m_curtainTexture.Get() || !m_grid.HasRows() ||
        m_curtainMaterial.pass != vidPASS_INDEX_RAIN || !m_curtainMaterial.data)
        return 0;
    if (view.distortion && !(desc->distortScale > 0.0f))
        return 0;
    wfxCURTAIN_INPUT in;
    in.grid = &m_grid;
    in.params = desc;
    // Without a camera the curtains are built around the origin, and as in.view is then null the
    // view test drops no cell.
    in.camera = view.camera ? view.camera->GetPosition() : m3dV{0.0f, 0.0f, 0.0f};
    in.view = view.camera;
    in.distortion = view.distortion;
    m_lastCamera = in.camera;
    // Counted in texture repeats: 2.5 seconds at speed 2 give 5. A growing scroll moves the
    // pattern down the curtain.
    m_scroll = m_renderTime * desc->speed;
    in.scroll = m_scroll;
    // Built straight where the device draws it (the driver's own scratch
    // while the immediate record is on).
    const uint32_t tag = vidMakeTag("RAIN");
    const vidREND_DRIVER::SCRATCH scratch = view.driver->BeginScratchDraw(
        uint32_t(kCurtainFormat), int32_t(kCurtainFormat >> 32), int32_t(sizeof(wfxCURTAIN_VERTEX)));
    wfxCURTAIN_OUTPUT out;
    out.vertices = reinterpret_cast<wfxCURTAIN_VERTEX*>(scratch.vertices);
    out.vertexCapacity = scratch.vertexBytes / int32_t(sizeof(wfxCURTAIN_VERTEX));
    out.indices = scratch.indices;
    out.triangleCapacity = scratch.indexBytes / 6;
    const int32_t quads = wfxBuildCurtains(in, out, m_curtainWork);
    // A scratch draw that was begun must be ended even when nothing was built, here with counts of
    // 0.
    if (quads == 0) {
        view.driver->EndScratchDraw(0, 0, tag);
        return 0;
    }
    // The texture goes into a copy, so the material's own record stays unchanged.
    vidPASS_RAIN_PARAMS record = *static_cast<const vidPASS_RAIN_PARAMS*>(m_curtainMaterial.data);
    record.texNM.Assign(m_curtainTexture.Get());
    vidONE_OFF_DRAW draw;
    if (view.driver->BuildOneOffRecord(draw, vidPASS_INDEX_RAIN, &record, uint32_t(kCurtainFormat),
                                       uint32_t(kCurtainFormat >> 32), vidOBJ_COORD_WORLD,
                                       view.distortion ? vidBLOCK_DUDV : vidBLOCK_MAIN))
        view.driver->ApplyOneOffRecord(draw);
    // Without a device the record is not applied; the geometry is still
    // handed over.
    view.driver->SetWorldMatrix(nullptr);
    view.driver->EndScratchDraw(4 * quads, 2 * quads, tag);
    return quads;
}
