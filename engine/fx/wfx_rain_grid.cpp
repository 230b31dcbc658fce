// The rain coverage grid's build from the level's rain domains.
#include "engine/fx/wfx_rain_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_result.h"
#include "engine/col/cdt_world.h"
#include "engine/fx/wfx_rain.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_scene.h"
#include "engine/proptext/obj_prop_text.h"
#include "engine/render/gsr_named_blob.h"

namespace {

// Counts tree levels below the walk's root, which is level 0. It bounds the recursion of RainWalk;
// nodes deeper than this are passed over without a message.
constexpr int32_t kRainTreeDepth = 256;
// Compared with RainSide's cross products, so it is a tolerance in area, not in distance.
constexpr float kRainFootprintTolerance = 1e-6f;
// The rays' filter: the level's own geometry, back faces kept; every
// collision type and 0x200.
constexpr uint32_t kRainQueryFlags = CDTQ_KEEP_BACK_FACES | CDTQ_NO_INSTANCES;
constexpr uint64_t kRainTypeMask = cdtTYPE_MASK_ALL | 0x200u;
// Hide bits of a hit object that refuse a splash point.
constexpr uint32_t kRainSplashRefused = 0x41100DFu;
// Two typed heights share one list entry when the lifted new height is closer than this to the
// stored one.
constexpr float kRainTypeShare = 0.4f;
// Added to the new height for the comparison only; the list stores the height without it. The
// sharing range is therefore lopsided: a stored height may lie up to 0.5 above the new one but
// only 0.3 below it.
constexpr float kRainTypeLift = 0.1f;
constexpr float kRainCornerSpread = 0.6f;
constexpr uint32_t kRainSeed = 0x5241494Eu;

// Visits a node before its children, so the result order is depth first. That order matters to the
// builds below, where the first domain to fill a curtain or splash cell keeps it.
template <typename F>
void RainWalk(m3dOBJECT* node, F&& visit, int32_t depth = 0)
{
    if (!node || depth > kRainTreeDepth)
        return;
    visit(node);
    m3dOBJECT* child = node->firstChild;
    while (child) {
        RainWalk(child, visit, depth + 1);
        child = child->nextSibling;
        // A sibling list may end in null or lead back to the first child; without this test a ring
        // would never end.
        if (child == node->firstChild)
            break;
    }
}

// The domain's "rain.type" and the switches that follow from it.
struct RAIN_DOMAIN_KEYS {
    dsSTRING type;
    bool named = false;   // a type other than "splashes"
    bool offJets = false;
    bool offSplashes = false;
    bool indoor = false;
};

// Reads the switches anew at each call. A missing or empty type and "splashes" both leave `named`
// false, and `named` in turn is the default of isOffJets, so a typed domain gives curtains only
// when it sets that key to false itself.
RAIN_DOMAIN_KEYS RainKeys(const m3dOBJECT& domain)
{
    RAIN_DOMAIN_KEYS keys;
    keys.type = domain.params.GetStringDef("rain.type", dsSTRING());
    keys.named = keys.type.Length() > 0 && !(keys.type == "splashes");
    keys.offJets = domain.params.GetBoolDef("rain.isOffJets", keys.named ? 1 : 0) != 0;
    keys.offSplashes = domain.params.GetBoolDef("rain.isOffSplashes", 0) != 0;
    keys.indoor = domain.params.GetBoolDef("rain.isIndoor", 0) != 0;
    return keys;
}

// World position of one corner of a face; false when the object cannot give the vertex, and
// callers then leave out that corner or the whole triangle.
bool RainCorner(const m3dOBJECT& object, int32_t face, int32_t corner, m3dV& out)
{
    return object.GetVertexWorld(object.GetFaceVertexIndex(face, corner), out);
}

// Built from the face corners in world space, so vertices that no face uses do not widen it. With
// no readable corner the box stays as Reset left it.
m3dBOX RainDomainBox(const m3dOBJECT& domain)
{
    m3dBOX box;
    box.Reset();
    for (int32_t f = 0; f < domain.faceCount; ++f)
        for (int32_t c = 0; c < 3; ++c) {
            m3dV p;
            if (RainCorner(domain, f, c, p))
                box.AddPoint(p);
        }
    return box;
}

// Looks at x and z only: a perfectly flat domain, with equal lowest and highest y, is still a
// valid footprint.
bool RainBoxEmpty(const m3dBOX& box) { return box.min.x > box.max.x || box.min.z > box.max.z; }

// Cross product in the xz plane, whose sign tells on which side of the line a-b the point p lies.
// For a (0, 0), b (1, 0) and p (0, 1) it is 1; for p (0, -1) it is -1.
float RainSide(float ax, float az, float bx, float bz, float px, float pz)
{
    return (bx - ax) * (pz - az) - (bz - az) * (px - ax);
}

// Whether (x, z) lies inside one of the domain's triangles seen from above.
bool RainInFootprint(const m3dOBJECT& domain, float x, float z)
{
    for (int32_t f = 0; f < domain.faceCount; ++f) {
        m3dV v[3];
        if (!RainCorner(domain, f, 0, v[0]) || !RainCorner(domain, f, 1, v[1]) || !RainCorner(domain, f, 2, v[2]))
            continue;
        const float d0 = RainSide(v[0].x, v[0].z, v[1].x, v[1].z, x, z);
        const float d1 = RainSide(v[1].x, v[1].z, v[2].x, v[2].z, x, z);
        const float d2 = RainSide(v[2].x, v[2].z, v[0].x, v[0].z, x, z);
        const float t = kRainFootprintTolerance;
        // Accepts three signs of either kind, so triangles count whether they wind clockwise or
        // counter-clockwise from above. Points on a shared edge pass for both triangles, which
        // leaves no gap between them.
        if ((d0 >= -t && d1 >= -t && d2 >= -t) || (d0 <= t && d1 <= t && d2 <= t))
            return true;
    }
    return false;
}

// An indoor domain starts its rays at its own lowest height, below any roof over it. The others
// start at the higher of the level's top and the domain's top, or at the domain's top when there
// is no scene or no bounds.
float RainStartHeight(const RAIN_DOMAIN_KEYS& keys, const m3dBOX& box)
{
    if (keys.indoor)
        return box.min.y;
    const objSCENE* scene = objGetScene();
    const m3dBOX* bounds = scene ? scene->GetBounds() : nullptr;
    return bounds ? std::max(bounds->max.y, box.max.y) : box.max.y;
}

// Clears `hit` before the cast, so nothing of an earlier ray remains in it after a miss.
bool RainCast(float x, float y, float z, cdtRESULT& hit)
{
    cdtFILTER filter(kRainQueryFlags, 0, kRainTypeMask);
    hit = cdtRESULT();
    return cdtWORLD::CastRay(m3dV{x, y, z}, m3dV{0.0f, -1.0f, 0.0f}, wfxRAIN_RAY_LENGTH, &filter, &hit) && hit.IsHit();
}

// Fits the header to the box and cell size; false (counts 0) for a grid
// without cells or one too large to build.
bool RainFit(m3dGRID& header, const m3dBOX& box, const m3dV& cell)
{
    header.min = box.min;
    header.max = box.max;
    header.size = cell;
    header.nx = header.ny = header.nz = 0;
    // Written as negated comparisons so that a NaN cell size is refused too, before it is used as
    // a divisor.
    if (!(cell.x > 0.0f) || !(cell.y > 0.0f) || !(cell.z > 0.0f) || RainBoxEmpty(box))
        return false;
    // The counts are worked out in double and checked before UpdateCounts makes integers of them,
    // so a huge box or a tiny cell cannot overflow. A width of 10 with cells of 4 gives floor(2.5)
    // + 1 = 3 cells.
    const double nx = std::floor(double(box.max.x - box.min.x) / cell.x) + 1.0;
    const double ny = std::floor(double(box.max.y - box.min.y) / cell.y) + 1.0;
    const double nz = std::floor(double(box.max.z - box.min.z) / cell.z) + 1.0;
    if (!(nx * nz <= double(wfxRAIN_MAX_CELLS)) || !(ny <= double(wfxRAIN_MAX_CELLS))) {
        std::fprintf(stderr, "rain: a grid of %.0f x %.0f cells is too large: no rain there\n", nx, nz);
        return false;
    }
    // Reached only by sizes that passed the limit; on every earlier return the counts stay 0,
    // which the accessors read as no grid.
    header.UpdateCounts();
    return header.nx > 0 && header.nz > 0;
}

// The cell range of a box on one axis, its last cell excluded.
void RainRange(const m3dGRID& header, const m3dBOX& box, int32_t& i0, int32_t& i1, int32_t& k0, int32_t& k1)
{
    header.GetCoordsOf(box.min, &i0, nullptr, &k0, true);
    header.GetCoordsOf(box.max, &i1, nullptr, &k1, true);
}

}   // namespace

// The size test covers a header whose counts do not match the cell array; the index test covers a
// cell that names a height missing from the list.
bool wfxTYPE_GRID::Height(int32_t i, int32_t k, float& out) const
{
    if (i < 0 || k < 0 || i >= header.nx || k >= header.nz || cells.size() != size_t(header.nx) * size_t(header.nz))
        return false;
    const uint8_t index = cells[size_t(i) * size_t(header.nz) + size_t(k)];
    if (index == wfxTYPE_NO_CELL || index >= heights.size())
        return false;
    out = heights[index];
    return true;
}

bool wfxIsRainDomain(const m3dOBJECT* object)
{
    // The cheap tests come first, so property text is parsed only for objects that have both faces
    // and text.
    if (!object || !m3dOBJECT::HasFaces(object) || object->properties.Length() == 0)
        return false;
    objPROP_TEXT text(object->properties);
    return text.SelectBlock("domain", false) && text.IsValue("type", "rain");
}

std::vector<m3dOBJECT*> wfxFindRainDomains()
{
    std::vector<m3dOBJECT*> domains;
    objSCENE* scene = objGetScene();
    if (!scene || !scene->staticRoot)
        return domains;
    RainWalk(scene->staticRoot, [&](m3dOBJECT* node) {
        if (wfxIsRainDomain(node)) {
            node->flags |= wfxRAIN_DOMAIN_MARK;
            domains.push_back(node);
        }
    });
    return domains;
}

gsrNAMED_BLOB& wfxGetRainBlock() { return gsrGetNamedBlobTable().FindOrAdd("rain"); }

wfxRAIN_GRID::wfxRAIN_GRID() { Clear(); }

// Counts and arrays are emptied together, because CellIndex checks only the counts before it reads
// m_cells. The lowest and highest heights go back to reversed extremes, so that the first real
// height replaces both.
void wfxRAIN_GRID::Clear()
{
    m_header.nx = m_header.ny = m_header.nz = 0;
    m_cells.clear();
    m_rows.clear();
    m_rowPairs.clear();
    m_columnPairs.clear();
    m_splashHeader.nx = m_splashHeader.ny = m_splashHeader.nz = 0;
    m_splashCells.clear();
    m_splashRows.clear();
    m_lowest = 2000000.0f;
    m_highest = -2000000.0f;
}

// Sized by the curtain header, so the header must be fitted first. The draws come from m_rand
// ahead of the splash offsets; changing their number or order changes every splash position that
// follows.
void wfxRAIN_GRID::FillRandomPairs()
{
    m3dRAND& rand = m_rand;
    m_rowPairs.assign(size_t(std::max(m_header.nx, 0)), {0.0f, 0.0f});
    m_columnPairs.assign(size_t(std::max(m_header.nz, 0)), {0.0f, 0.0f});
    for (auto* list : {&m_rowPairs, &m_columnPairs})
        for (std::array<float, 2>& pair : *list) {
            pair[1] = rand.NextFloat();
            pair[0] = rand.NextFloat();
        }
}

void wfxRAIN_GRID::Build(const wfxRAIN_PARAMS& params)
{
    Clear();
    // The same level builds the same grid.
    m_rand = m3dRAND{kRainSeed};
    const std::vector<m3dOBJECT*> domains = wfxFindRainDomains();
    m3dBOX curtainBox;
    curtainBox.Reset();
    // Clear keeps the typed grids, so without this the boxes of an earlier build would grow into
    // the new ones. A type that no domain names any more keeps an empty box, and RainFit then
    // gives it no cells.
    for (wfxTYPE_GRID& type : m_types)
        type.box.Reset();
    for (m3dOBJECT* domain : domains) {
        const RAIN_DOMAIN_KEYS keys = RainKeys(*domain);
        const m3dBOX box = RainDomainBox(*domain);
        if (!keys.named)
            curtainBox.AddBox(box);
        else
            FindOrAddTypeGrid(keys.type.CStr()).box.AddBox(box);
    }
    if (!RainBoxEmpty(curtainBox)) {
        // Raises only the top of the grid, so the cells in x and z stay as they are. The splash
        // grid takes over the raised top through m_header.
        curtainBox.max.y += 1.0f;
        BuildCurtains(domains, curtainBox, params.size);
        // The splash grid takes its box from the curtain header, so it can only follow a curtain
        // grid that was fitted.
        if (HasRows())
            BuildSplashes(domains, params.splashGrid);
    }
    if (!HasRows())
        Clear();
    BuildTypeGrids(domains, params);
}

// Goes through the domains in tree order and casts one ray from each cell's lower x and z corner.
// A typed domain with curtains switched on takes part too, but only within the box of the untyped
// domains, since RainRange clamps to this grid.
void wfxRAIN_GRID::BuildCurtains(const std::vector<m3dOBJECT*>& domains, const m3dBOX& box, const m3dV& cell)
{
    if (!RainFit(m_header, box, cell))
        return;
    m_cells.assign(size_t(m_header.nx) * size_t(m_header.nz), int16_t(-1));
    m_rows.assign(size_t(m_header.nx), {});
    m_lowest = 2000000.0f;
    m_highest = -2000000.0f;
    for (m3dOBJECT* domain : domains) {
        const RAIN_DOMAIN_KEYS keys = RainKeys(*domain);
        if (keys.offJets)
            continue;
        const m3dBOX dbox = RainDomainBox(*domain);
        int32_t i0, i1, k0, k1;
        RainRange(m_header, dbox, i0, i1, k0, k1);
        const float start = RainStartHeight(keys, dbox);
        // Within one domain k only rises, so each row's heights are appended in the order of their
        // columns. RowHeight's callers rely on this when they take the entry before a cell's own.
        for (int32_t k = k0; k < k1; ++k)
            for (int32_t i = i0; i < i1; ++i) {
                const float x = float(i) * cell.x + m_header.min.x;
                const float z = float(k) * cell.z + m_header.min.z;
                int16_t& entry = m_cells[size_t(i) * size_t(m_header.nz) + size_t(k)];
                cdtRESULT hit;
                // The tests run from cheap to costly: a cell already filled by an earlier domain,
                // then the footprint, and the ray last.
                if (entry >= 0 || !RainInFootprint(*domain, x, z) || !RainCast(x, start, z, hit))
                    continue;
                std::vector<float>& row = m_rows[size_t(i)];
                // Keeps the index within int16_t, where negative values mean no rain. Further
                // cells of a full row stay dry.
                if (row.size() >= 32767)
                    continue;
                // The index is taken before the push, so it names the new element: with 5 heights
                // in the row the cell gets 5 and the row grows to 6.
                entry = int16_t(row.size());
                row.push_back(hit.point.y);
                m_lowest = std::min(m_lowest, hit.point.y);
                m_highest = std::max(m_highest, hit.point.y);
            }
    }
    FillRandomPairs();
}

// Casts one ray per cell from a random spot around the cell's corner and keeps the face it meets,
// not the height. A cell refused for one domain stays open for the next domain that covers it.
void wfxRAIN_GRID::BuildSplashes(const std::vector<m3dOBJECT*>& domains, const m3dV& cell)
{
    m3dBOX box;
    box.min = m_header.min;
    box.max = m_header.max;
    if (!RainFit(m_splashHeader, box, cell))
        return;
    const objSCENE* scene = objGetScene();
    m_splashCells.assign(size_t(m_splashHeader.nx) * size_t(m_splashHeader.nz), int16_t(-1));
    m_splashRows.assign(size_t(m_splashHeader.nx), {});
    m3dRAND& rand = m_rand;
    for (m3dOBJECT* domain : domains) {
        const RAIN_DOMAIN_KEYS keys = RainKeys(*domain);
        if (keys.offSplashes)
            continue;
        const m3dBOX dbox = RainDomainBox(*domain);
        int32_t i0, i1, k0, k1;
        RainRange(m_splashHeader, dbox, i0, i1, k0, k1);
        const float start = RainStartHeight(keys, dbox);
        for (int32_t i = i0; i < i1; ++i) {
            std::vector<wfxSPLASH_POINT>& row = m_splashRows[size_t(i)];
            for (int32_t k = k0; k < k1; ++k) {
                // Both offsets are drawn before any test can skip the cell, so the number of draws
                // depends on the cell ranges alone and not on what the rays meet.
                const float dx = rand.NextFloat() * cell.x - 0.5f * cell.x;
                const float dz = rand.NextFloat() * cell.z - 0.5f * cell.z;
                const float x = float(i) * cell.x + m_splashHeader.min.x + dx;
                const float z = float(k) * cell.z + m_splashHeader.min.z + dz;
                if (!RainInFootprint(*domain, x, z))
                    continue;
                cdtRESULT hit;
                // A splash point stores a face index, so a hit of any other kind is of no use
                // here.
                if (!RainCast(x, start, z, hit) || !(hit.flags & cdtKIND_FACE))
                    continue;
                const m3dOBJECT* object = hit.GetObject();
                m3dV normal;
                // The ray filter keeps back faces, so a ray can meet a wall or an underside; only
                // faces whose normal points upward are kept.
                if (!object || (object->hideFlags & kRainSplashRefused) || !hit.GetNormal(normal) || normal.y <= 0.0f)
                    continue;
                // Object and face are stored in 16 bits, and the object index must also lie within
                // the scene's table of static objects. Larger values would be cut to the index of
                // a different object or face.
                if (hit.index < 0 || hit.index > 0xFFFF || hit.face < 0 || hit.face > 0xFFFF ||
                    (scene && hit.index >= scene->staticObjects.Count()))
                    continue;
                int16_t& entry = m_splashCells[size_t(i) * size_t(m_splashHeader.nz) + size_t(k)];
                // With the limit of 32768 points the last index is 32767, the largest that an
                // int16_t cell holds.
                if (entry >= 0 || int32_t(row.size()) >= wfxSPLASH_ROW_POINTS)
                    continue;
                wfxSPLASH_POINT point;
                point.object = uint16_t(hit.index);
                point.face = uint16_t(hit.face);
                // Centimetres in a signed byte, cut toward zero: 0.25 is stored as 25 and -0.5 as
                // -50. Offsets beyond the byte's range stop at -128 or 127.
                point.offsetX = int8_t(std::clamp(int32_t(dx * 100.0f), -128, 127));
                point.offsetZ = int8_t(std::clamp(int32_t(dz * 100.0f), -128, 127));
                point.ready = 0;   // the phase and edge room follow on first use
                entry = int16_t(row.size());
                row.push_back(point);
            }
        }
    }
}

// Fills one grid per type name, with the cell size of the template of that name. The grid is
// emptied first, so a type without a template or with a box that does not fit ends without cells.
// It draws no random numbers.
void wfxRAIN_GRID::BuildTypeGrids(const std::vector<m3dOBJECT*>& domains, const wfxRAIN_PARAMS& params)
{
    for (wfxTYPE_GRID& type : m_types) {
        type.heights.clear();
        type.cells.clear();
        type.header.nx = type.header.ny = type.header.nz = 0;
        const wfxSPLASH_TPL* tpl = params.FindTemplate(type.name.CStr());
        if (!tpl || !RainFit(type.header, type.box, tpl->grid))
            continue;
        const m3dGRID& h = type.header;
        type.cells.assign(size_t(h.nx) * size_t(h.nz), wfxTYPE_NO_CELL);
        for (m3dOBJECT* domain : domains) {
            const RAIN_DOMAIN_KEYS keys = RainKeys(*domain);
            if (!keys.named || !(keys.type == type.name))
                continue;
            const m3dBOX dbox = RainDomainBox(*domain);
            int32_t i0, i1, k0, k1;
            RainRange(h, dbox, i0, i1, k0, k1);
            const float start = RainStartHeight(keys, dbox);
            for (int32_t i = i0; i < i1; ++i)
                for (int32_t k = k0; k < k1; ++k) {
                    // Samples the middle of the cell, unlike the curtain grid, which samples its
                    // corner.
                    const float x = (float(i) + 0.5f) * h.size.x + h.min.x;
                    const float z = (float(k) + 0.5f) * h.size.z + h.min.z;
                    if (!RainInFootprint(*domain, x, z))
                        continue;
                    // Used as it stands when the template asks for no rays, and also when all four
                    // rays miss.
                    float y = dbox.min.y;
                    if (tpl->needShootRay) {
                        bool any = false;
                        float best = 0.0f;
                        for (int32_t c = 0; c < 4; ++c) {
                            const float ox = (c & 1 ? 1.0f : -1.0f) * kRainCornerSpread * h.size.x;
                            const float oz = (c & 2 ? 1.0f : -1.0f) * kRainCornerSpread * h.size.z;
                            cdtRESULT hit;
                            // Keeps the highest of the four hits, so a ledge under one corner
                            // lifts the whole cell: hits at 0, 0, 1.5 and 0 give 1.5.
                            if (RainCast(x + ox, start, z + oz, hit) && (!any || hit.point.y > best)) {
                                best = hit.point.y;
                                any = true;
                            }
                        }
                        if (any)
                            y = best;
                    }
                    int32_t index = -1;
                    for (size_t s = 0; s < type.heights.size(); ++s)
                        if (std::fabs(y + kRainTypeLift - type.heights[s]) < kRainTypeShare) {
                            index = int32_t(s);
                            break;
                        }
                    if (index < 0) {
                        // Indices therefore end at 254, and 255 stays free to mark an empty cell.
                        if (int32_t(type.heights.size()) >= wfxTYPE_MAX_HEIGHTS)
                            continue;
                        index = int32_t(type.heights.size());
                        type.heights.push_back(y);
                    }
                    uint8_t& cell = type.cells[size_t(i) * size_t(h.nz) + size_t(k)];
                    // Where domains of one type overlap the higher one wins, whatever their order:
                    // a cell at 3.0 keeps its height against a new 1.0, and a cell at 1.0 gives
                    // way to 3.0. On a tie the later domain is taken.
                    if (cell == wfxTYPE_NO_CELL || !(type.heights[cell] > y))
                        cell = uint8_t(index);
                }
        }
    }
}

int32_t wfxRAIN_GRID::CellIndex(int32_t i, int32_t k) const
{
    if (i < 0 || k < 0 || i >= m_header.nx || k >= m_header.nz)
        return -1;
    return m_cells[size_t(i) * size_t(m_header.nz) + size_t(k)];
}

// Two steps: the cell gives an index into row i, and the row gives the height. An index means
// nothing without its row.
bool wfxRAIN_GRID::Height(int32_t i, int32_t k, float& out) const
{
    const int32_t index = CellIndex(i, k);
    return index >= 0 && RowHeight(i, index, out);
}

// Accepts any index, so a caller may ask for the entry before a row's first one: index -1 simply
// returns false.
bool wfxRAIN_GRID::RowHeight(int32_t i, int32_t index, float& out) const
{
    if (i < 0 || i >= int32_t(m_rows.size()) || index < 0 || index >= int32_t(m_rows[size_t(i)].size()))
        return false;
    out = m_rows[size_t(i)][size_t(index)];
    return true;
}

int32_t wfxRAIN_GRID::RowHeightCount(int32_t i) const
{
    return i >= 0 && i < int32_t(m_rows.size()) ? int32_t(m_rows[size_t(i)].size()) : 0;
}

// Without a curtain grid the result is cell (0, 0), so callers that need to know test HasRows.
void wfxRAIN_GRID::CellOf(const m3dV& p, int32_t& i, int32_t& k) const
{
    i = k = 0;
    if (HasRows())
        m_header.GetCoordsOf(p, &i, nullptr, &k, true);
}

// Counts cells that hold a height index; cells of the grid's box outside every footprint, or whose
// ray missed, are left out.
int32_t wfxRAIN_GRID::CoveredCells() const
{
    return int32_t(std::count_if(m_cells.begin(), m_cells.end(), [](int16_t c) { return c >= 0; }));
}

std::array<float, 2> wfxRAIN_GRID::RowPair(int32_t i) const
{
    return i >= 0 && i < int32_t(m_rowPairs.size()) ? m_rowPairs[size_t(i)] : std::array<float, 2>{};
}

std::array<float, 2> wfxRAIN_GRID::ColumnPair(int32_t k) const
{
    return k >= 0 && k < int32_t(m_columnPairs.size()) ? m_columnPairs[size_t(k)] : std::array<float, 2>{};
}

const wfxSPLASH_POINT* wfxRAIN_GRID::SplashPoint(int32_t i, int32_t k) const
{
    const m3dGRID& h = m_splashHeader;
    if (i < 0 || k < 0 || i >= h.nx || k >= h.nz || m_splashCells.empty())
        return nullptr;
    const int16_t entry = m_splashCells[size_t(i) * size_t(h.nz) + size_t(k)];
    const std::vector<wfxSPLASH_POINT>& row = m_splashRows[size_t(i)];
    return entry >= 0 && entry < int32_t(row.size()) ? &row[size_t(entry)] : nullptr;
}

int32_t wfxRAIN_GRID::SplashPointCount() const
{
    size_t n = 0;
    for (const auto& row : m_splashRows)
        n += row.size();
    return int32_t(n);
}

// The pointer refers to an element of m_types and lasts only until a type is added.
wfxTYPE_GRID* wfxRAIN_GRID::FindTypeGrid(const char* name)
{
    for (wfxTYPE_GRID& type : m_types)
        if (type.name == name)
            return &type;
    return nullptr;
}

// Adding may move the whole vector, so the reference must be used before the next call, as Build
// does. A new type starts with an empty box, ready for AddBox.
wfxTYPE_GRID& wfxRAIN_GRID::FindOrAddTypeGrid(const char* name)
{
    if (wfxTYPE_GRID* found = FindTypeGrid(name))
        return *found;
    m_types.emplace_back();
    m_types.back().name = name;
    m_types.back().box.Reset();
    return m_types.back();
}

// Curtains count by their header alone, so a fitted grid in which no ray hit anything is still
// data. A typed grid also needs its cell array.
bool wfxRAIN_GRID::HasData() const
{
    if (HasRows())
        return true;
    return std::any_of(m_types.begin(), m_types.end(), [](const wfxTYPE_GRID& t) { return t.HasCells(); });
}
