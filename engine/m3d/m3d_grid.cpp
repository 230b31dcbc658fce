/*
 * Converts points to cells and cells to linear indices, and lists the cells that a box, sphere,
 * point or segment query touches. A walker's setters store the query, Transform moves it, Begin
 * turns it into cell coordinates, and Next reads and advances that state, so Begin has to run
 * again after a change of query. The shell walker keeps the range of wanted cells and a low/high
 * pair that widens by one cell per finished shell. The segment walker keeps, per axis, the
 * parameter of the next cell boundary and steps across the nearest one.
 */
#include "engine/m3d/m3d_grid.h"

static const float* Comp(const m3dV& v) { return &v.x; }

// Undoes GetIndex by division. With ny 3 and nz 4, index 17 gives i = 17 / 12 = 1, j = 5 / 4 = 1,
// k = 17 % 4 = 1, and (1 * 3 + 1) * 4 + 1 is 17 again.
void m3dGRID::GetCoords(int index, int* i, int* j, int* k) const
{
    int plane = ny * nz;
    int ci = 0, cj = 0, ck = 0;
    if (plane > 0) {
        ci = index / plane;
        cj = (index % plane) / nz;
        ck = index % nz;
    }
    if (i)
        *i = ci;
    if (j)
        *j = cj;
    if (k)
        *k = ck;
}

// Coordinates are not checked: a cell outside the grid gets the box it would have if the grid went
// on. The shell walker's Begin relies on this, because it passes an unclamped centre cell.
void m3dGRID::GetCellBox(int i, int j, int k, m3dBOX& out) const
{
    out.min = {i * size.x + min.x, j * size.y + min.y, k * size.z + min.z};
    out.max = out.min + size;
}

static void ClampOne(int* c, int n)
{
    if (!c)
        return;
    // The upper limit comes first so that n = 0 ends at 0: the value drops to -1 and the second
    // test raises it.
    if (*c > n - 1)
        *c = n - 1;
    if (*c < 0)
        *c = 0;
}

void m3dGRID::Clamp(int* i, int* j, int* k) const
{
    ClampOne(i, nx);
    ClampOne(j, ny);
    ClampOne(k, nz);
}

bool m3dGRID::IsValid(int i, int j, int k) const { return i >= 0 && i < nx && j >= 0 && j < ny && k >= 0 && k < nz; }

bool m3dGRID::UpdateCellSizes()
{
    if (nx <= 0 || ny <= 0 || nz <= 0)
        return false;
    m3dV ext = max - min;
    size = {ext.x / nx, ext.y / ny, ext.z / nz};
    return !(m3dIsZero(ext.x) || m3dIsZero(ext.y) || m3dIsZero(ext.z));
}

// An exact multiple still gets the extra cell: extent 10 and size 2.5 give 4 + 1 = 5. UpdateCounts
// after UpdateCellSizes can therefore raise the counts.
int m3dGridCountFor(float extent, float size) { return m3dTruncToInt(extent / size) + 1; }

void m3dGRID::UpdateCounts()
{
    nx = m3dGridCountFor(max.x - min.x, size.x);
    ny = m3dGridCountFor(max.y - min.y, size.y);
    nz = m3dGridCountFor(max.z - min.z, size.z);
}

void m3dGRID::GetCoordsOf(const m3dV& p, int* i, int* j, int* k, bool clamp) const
{
    int c[3];
    // The small offset puts a point on a cell boundary into the lower cell: with min 0 and size 1,
    // p = 1 gives 0.999999 and cell 0. Truncation goes toward zero, so without clamping a point
    // less than one cell below min also lands in cell 0.
    for (int a = 0; a < 3; ++a)
        c[a] = m3dTruncToInt((Comp(p)[a] - Comp(min)[a] - 1e-6f) / Comp(size)[a]);
    if (clamp)
        Clamp(&c[0], &c[1], &c[2]);
    if (i)
        *i = c[0];
    if (j)
        *j = c[1];
    if (k)
        *k = c[2];
}

int m3dGRID::GetIndexOf(const m3dV& p) const
{
    int i, j, k;
    GetCoordsOf(p, &i, &j, &k, true);
    return GetIndex(i, j, k);
}

// ---- shell walker ----

m3dGRID_SHELL_WALKER::m3dGRID_SHELL_WALKER(const m3dGRID& grid, bool clipToGrid)
    : m3dGRID_WALKER(grid), m_clip(clipToGrid)
{
}

void m3dGRID_SHELL_WALKER::SetBox(const m3dV& min, const m3dV& max)
{
    m_box = {min, max};
    m_point = false;
}

void m3dGRID_SHELL_WALKER::SetSegment(const m3dV& start, const m3dV& end)
{
    m_box.FromTwoPoints(start, end);
    m_point = false;
}

void m3dGRID_SHELL_WALKER::SetSegment(const m3dV& start, const m3dV& end, float radius)
{
    m_box.FromTwoPoints(start, end);
    m_box.Inflate(radius);
    m_point = false;
}

void m3dGRID_SHELL_WALKER::SetPoint(const m3dV& p)
{
    m_box = {p, p};
    m_point = true;
}

// The point flag is kept, so a transformed point query stays one; Begin then reads only m_box.min.
void m3dGRID_SHELL_WALKER::Transform(const m3dMATR& M) { m_box.FromTransformedBox(M, m_box); }

// Sets the range of cells to report and the first shell. With clipping on, the cut box replaces
// m_box, so GetBox and the centre of the walk refer to the clipped box afterwards.
bool m3dGRID_SHELL_WALKER::Begin()
{
    m_shellDone = 0;
    const m3dGRID& g = *m_grid;
    if (!m_box.min.IsFinite() || !m_box.max.IsFinite())
        return false;
    const int n[3] = {g.nx, g.ny, g.nz};
    if (n[0] <= 0 || n[1] <= 0 || n[2] <= 0)
        return false;

    if (m_point) {
        const m3dV& p = m_box.min;
        for (int a = 0; a < 3; ++a) {
            m_rangeMin[a] = 0;
            m_rangeMax[a] = n[a] - 1;
        }
        // The first shell spans the cells within about half a cell of the point, at most two per
        // axis. With min 0, size 1 and p = 2.3 the ends are 1.8 and 2.8, so cells 1 and 2 are
        // taken. A point outside the grid gives coordinates outside the range, and the shells grow
        // until they reach it.
        g.GetCoordsOf(p - g.size * 0.499999f, &m_low[0], &m_low[1], &m_low[2], false);
        g.GetCoordsOf(p + g.size * 0.499999f, &m_high[0], &m_high[1], &m_high[2], false);
        m_radius = 0.0f;
        m_step = m3dMin(g.size.x, m3dMin(g.size.y, g.size.z));
        return true;
    }

    if (m_clip) {
        if (g.size.x < 1e-6f || g.size.y < 1e-6f || g.size.z < 1e-6f)
            return false;
        m3dBOX gridBox = {g.min, g.max};
        if (gridBox.Clip(m_box, &m_box) == 1)
            return false;
    }

    g.GetCoordsOf(m_box.min, &m_rangeMin[0], &m_rangeMin[1], &m_rangeMin[2], true);
    g.GetCoordsOf(m_box.max, &m_rangeMax[0], &m_rangeMax[1], &m_rangeMax[2], true);
    m3dV centre;
    m_box.GetCenter(centre);
    int c[3];
    // Not clamped, since without clipping the box's centre may lie outside the grid.
    g.GetCoordsOf(centre, &c[0], &c[1], &c[2], false);
    m3dBOX cell;
    g.GetCellBox(c[0], c[1], c[2], cell);
    m_radius = m3dGRID_NEVER;
    m_step = m3dGRID_NEVER;
    for (int a = 0; a < 3; ++a) {
        m_low[a] = m_high[a] = c[a];
        // An axis with a single cell has no neighbour to reach, so it does not limit the radius or
        // the step.
        if (n[a] <= 1)
            continue;
        float p = Comp(centre)[a];
        float toBoundary = m3dMin(p - Comp(cell.min)[a], Comp(cell.max)[a] - p);
        m_radius = m3dMin(m_radius, toBoundary);
        m_step = m3dMin(m_step, Comp(g.size)[a]);
    }
    // Still at its starting value when the grid has one cell on each axis; the radius and step
    // then need ordinary values.
    if (m_radius > 1000000.0f) {
        m_radius = 0.0f;
        m_step = m3dMin(g.size.x, m3dMin(g.size.y, g.size.z));
    }
    return true;
}

// Reports one shell, or as much of it as fits, then widens the shell. A true answer may come with
// count 0 when the shell has not reached the range yet, so callers must go on until false.
bool m3dGRID_SHELL_WALKER::Next(int* out, int& count, int capacity)
{
    count = 0;
    if (capacity < 1)
        return false;
    bool beyond = true;
    // The walk ends only when the shell has passed the range on both sides of all three axes;
    // until then some face can still cross wanted cells.
    for (int a = 0; a < 3; ++a)
        if (!(m_low[a] < m_rangeMin[a] && m_high[a] > m_rangeMax[a]))
            beyond = false;
    if (beyond)
        return false;

    const m3dGRID& g = *m_grid;
    auto lo = [&](int a, int v) { return v > m_rangeMin[a] ? v : m_rangeMin[a]; };
    auto hi = [&](int a, int v) { return v < m_rangeMax[a] ? v : m_rangeMax[a]; };
    auto inRange = [&](int a, int v) { return v >= m_rangeMin[a] && v <= m_rangeMax[a]; };
    // Emits the cells i in [i0, i1], j in [j0, j1], k in [k0, k1] (already
    // limited to the range) in a fixed order. A shell with more cells than
    // the capacity is reported over several calls: the cells reported by
    // earlier calls (m_shellDone of them) are passed over, and at the
    // capacity the position is kept for the next call.
    int seen = 0;
    bool full = false;
    auto emit = [&](int i0, int i1, int j0, int j1, int k0, int k1) {
        for (int i = i0; i <= i1 && !full; ++i)
            for (int j = j0; j <= j1 && !full; ++j)
                for (int k = k0; k <= k1; ++k) {
                    if (seen++ < m_shellDone)
                        continue;
                    // Tested only when a further cell is waiting, so a shell that exactly fills
                    // the buffer counts as finished. A shell of 26 cells with capacity 10 comes
                    // out as 10, 10 and 6.
                    if (count >= capacity) {
                        full = true;
                        break;
                    }
                    out[count++] = g.GetIndex(i, j, k);
                }
    };
    const int* L = m_low;
    const int* H = m_high;

    // Faces j = low.j and j = high.j: every i and k of the shell.
    for (int f = 0; f < 2; ++f) {
        int j = f == 0 ? L[1] : H[1];
        if (f == 1 && H[1] == L[1])
            break;
        if (inRange(1, j))
            emit(lo(0, L[0]), hi(0, H[0]), j, j, lo(2, L[2]), hi(2, H[2]));
    }
    // Faces i = low.i and i = high.i without the rows j = low.j and high.j.
    for (int f = 0; f < 2; ++f) {
        int i = f == 0 ? L[0] : H[0];
        if (f == 1 && H[0] == L[0])
            break;
        // When low.j equals high.j the j limits cross and the loop is empty, so the single cell of
        // a first shell is not reported twice.
        if (inRange(0, i))
            emit(i, i, lo(1, L[1] + 1), hi(1, H[1] - 1), lo(2, L[2]), hi(2, H[2]));
    }
    // Faces k = low.k and k = high.k without the edges reported above.
    for (int f = 0; f < 2; ++f) {
        int k = f == 0 ? L[2] : H[2];
        if (f == 1 && H[2] == L[2])
            break;
        if (inRange(2, k))
            emit(lo(0, L[0] + 1), hi(0, H[0] - 1), lo(1, L[1] + 1), hi(1, H[1] - 1), k, k);
    }
    if (full) {
        m_shellDone += count;
        return true;
    }

    m_shellDone = 0;
    for (int a = 0; a < 3; ++a) {
        --m_low[a];
        ++m_high[a];
    }
    m_radius = m3dMin(m_radius + m_step, m3dGRID_NEVER);
    return true;
}

// ---- sphere walker ----

void m3dGRID_SPHERE_WALKER::SetSphere(const m3dV& centre, float radius)
{
    SetBox(centre, centre);
    m_box.Inflate(radius);
}

void m3dGRID_SPHERE_WALKER::Transform(const m3dMATR& M)
{
    m3dV centre;
    m_box.GetCenter(centre);
    M.TransformPoint(centre);
    // Has to be read before the box is collapsed onto the new centre. It uses the x side alone,
    // which fits only while the box is a cube, as SetSphere leaves it.
    float half = (m_box.max.x - m_box.min.x) * 0.5f;
    m_box.FromTwoPoints(centre, centre);
    m_box.Inflate(half);
}

// ---- segment walker ----

void m3dGRID_SEGMENT_WALKER::SetSegment(const m3dV& start, const m3dV& end)
{
    m_start = start;
    m_end = end;
}

void m3dGRID_SEGMENT_WALKER::Transform(const m3dMATR& M)
{
    M.TransformPoint(m_start);
    M.TransformPoint(m_end);
}

bool m3dGRID_SEGMENT_WALKER::Begin()
{
    const m3dGRID& g = *m_grid;
    // Cleared before the tests, so that Next answers false after a failed Begin.
    m_toVisit = m_visited = 0;
    m_distance = 0.0f;
    if (!m_start.IsFinite() || !m_end.IsFinite())
        return false;
    const int n[3] = {g.nx, g.ny, g.nz};
    if (n[0] <= 0 || n[1] <= 0 || n[2] <= 0 || g.size.x < 1e-6f || g.size.y < 1e-6f || g.size.z < 1e-6f)
        return false;
    m3dBOX gridBox = {g.min, g.max};
    m3dV s, e;
    if (!gridBox.ClipSegment(m_start, m_end, s, e))
        return false;

    float a[3], b[3];
    for (int ax = 0; ax < 3; ++ax) {
        // Keeps an end on the grid's far face inside the last cell: with 10 cells the limit is
        // 9.99999, which truncates to 9.
        float limit = n[ax] * 0.999999f;
        float sz = Comp(g.size)[ax];
        a[ax] = (Comp(s)[ax] - Comp(g.min)[ax]) / sz;
        b[ax] = (Comp(e)[ax] - Comp(g.min)[ax]) / sz;
        a[ax] = a[ax] < 0.0f ? 0.0f : (a[ax] > limit ? limit : a[ax]);
        b[ax] = b[ax] < 0.0f ? 0.0f : (b[ax] > limit ? limit : b[ax]);
    }
    m3dV dir = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    bool haveDir = dir.Normalize();
    for (int ax = 0; ax < 3; ++ax) {
        float d = Comp(dir)[ax];
        // An axis with almost no movement is taken out: its boundary is put out of reach and its
        // end set to its start, which also avoids dividing by a near-zero difference below.
        if (!haveDir || m3dAbs(a[ax] - b[ax]) < 1e-6f || d == 0.0f) {
            m_step[ax] = 0;
            m_boundaryDist[ax] = 0.0f;
            m_nextBoundary[ax] = m3dGRID_NEVER;
            m_scale[ax] = m3dGRID_NEVER;
            b[ax] = a[ax];
            continue;
        }
        float frac = a[ax] - std::floor(a[ax]);
        m_step[ax] = a[ax] < b[ax] ? 1 : -1;
        m_boundaryDist[ax] = 1.0f / m3dAbs(b[ax] - a[ax]);
        // Boundaries are measured as a fraction of the clipped segment. From 0.25 to 2.75 cells
        // one cell takes 1 / 2.5 = 0.4, the first boundary lies at 0.75 * 0.4 = 0.3 and the next
        // at 0.7.
        m_nextBoundary[ax] = (m_step[ax] > 0 ? 1.0f - frac : frac) * m_boundaryDist[ax];
        m_scale[ax] = (b[ax] - a[ax]) * Comp(g.size)[ax] / d;
    }
    m_toVisit = 1;
    for (int ax = 0; ax < 3; ++ax) {
        m_cell[ax] = m3dTruncToInt(a[ax]);
        m_endCell[ax] = m3dTruncToInt(b[ax]);
    }
    g.Clamp(&m_cell[0], &m_cell[1], &m_cell[2]);
    g.Clamp(&m_endCell[0], &m_endCell[1], &m_endCell[2]);
    for (int ax = 0; ax < 3; ++ax) {
        int delta = m_endCell[ax] - m_cell[ax];
        // Each step changes one coordinate by one, so the number of cells is one plus the sum of
        // the differences: from (0,0,0) to (2,1,0) it is 4.
        m_toVisit += delta < 0 ? -delta : delta;
        if (delta == 0)
            m_nextBoundary[ax] = m3dGRID_NEVER;
    }
    return true;
}

bool m3dGRID_SEGMENT_WALKER::Next(int* out, int& count, int capacity)
{
    count = 0;
    if (m_visited >= m_toVisit || capacity < 1)
        return false;
    const float* nb = m_nextBoundary;
    // On a tie the later axis wins, so a segment through a cell edge passes through one side
    // neighbour instead of jumping diagonally.
    int ax = 2;
    if (nb[0] < nb[1] && nb[0] < nb[2])
        ax = 0;
    else if (nb[1] < nb[2])
        ax = 1;
    // Measured from the point where the segment enters the grid, not from m_start.
    m_distance = m3dMin(nb[ax] * m_scale[ax], m3dGRID_NEVER);
    out[0] = m_grid->GetIndex(m_cell[0], m_cell[1], m_cell[2]);
    count = 1;
    m_cell[ax] += m_step[ax];
    // Once an axis reaches its end cell it must not be chosen again, or rounding could carry the
    // walk past the end.
    if (m_cell[ax] == m_endCell[ax])
        m_nextBoundary[ax] = m3dGRID_NEVER;
    else
        m_nextBoundary[ax] += m_boundaryDist[ax];
    ++m_visited;
    return true;
}
