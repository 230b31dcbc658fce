/*
 * Switches the enrolled domains between dormant and active, so that those near a view or a player
 * stay awake. Enrolment collects them in one entry list; Build sorts the entry indices into grid
 * cells, and Update compares the viewers' present cells with the remembered ones and hands each
 * change to Toggle. Waking happens at once, while sleeping is a mark that the next Update carries
 * out. The cells hold indices into the entry list, so entries must not be erased or reordered
 * between Build and Clear.
 */
#include "engine/mpgame/dom_sleep_grid.h"

#include <algorithm>

#include "engine/actor/dom_player_pos.h"
#include "engine/actor/dom_system.h"
#include "engine/online/gs_player_list.h"

namespace {

constexpr float kCellSize = 20.0f;
constexpr int32_t kMaxCells = 50;

// The position of player `index` of the list; false when it has none.
bool PlayerPosition(int32_t index, m3dV& out)
{
    return gsGetPlayerPosition(gsGetPlayerList().GetPlayer(index), out, nullptr);
}

bool BoxesMeet(const m3dBOX& a, const m3dBOX& b)
{
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y && a.min.z <= b.max.z &&
           b.min.z <= a.max.z;
}

}   // namespace

namespace {
gsDOMAIN_SLEEP_GRID* gLiveGrid = nullptr;
}   // namespace

gsDOMAIN_SLEEP_GRID::gsDOMAIN_SLEEP_GRID() : iaOBJECT(gsDOMAIN_GRID_PRIORITY)
{
    gsSetDomainGridLink(this);
    gLiveGrid = this;
}

// Each pointer is cleared only while it still names this grid. A grid made later has taken both
// over, and destroying the older one must not cut it off.
gsDOMAIN_SLEEP_GRID::~gsDOMAIN_SLEEP_GRID()
{
    if (gsGetDomainGridLink() == this)
        gsSetDomainGridLink(nullptr);
    if (gLiveGrid == this)
        gLiveGrid = nullptr;
}

gsDOMAIN_SLEEP_GRID* gsGetDomainSleepGrid() { return gLiveGrid; }

int gsDOMAIN_SLEEP_GRID::DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    switch (id) {
    case iaMSG_MODE_CHANGE: return iaOBJECT::DefaultMessage(id, data, sender);
    case iaMSG_UPDATE: Update(); break;
    case iaMSG_LEVEL_ENDED: Clear(); break;
    case iaMSG_LEVEL_AFTER_START:
        Build();
        m_rebuilt = true;
        break;
    case iaMSG_REMOVING: {
        // A domain that leaves before the level ends is forgotten; its slot
        // stays so that the cell lists keep their indices.
        const auto* removed = reinterpret_cast<const iaOBJECT*>(data);
        // Runs to the end of the list, since AddDomain does not refuse a domain that is already
        // enrolled.
        for (ENTRY& e : m_entries)
            if (e.domain && static_cast<const iaOBJECT*>(e.domain) == removed)
                e.domain = nullptr;
        break;
    }
    case iaMSG_TERM:
        // Leaving the manager: no domain may enrol with it any more.
        if (gsGetDomainGridLink() == this)
            gsSetDomainGridLink(nullptr);
        break;
    default: break;
    }
    return iaREPLY_CONTINUE;
}

// Enrolling only appends. Cells built earlier do not list the new entry, so Toggle cannot reach it
// until Build runs again.
void gsDOMAIN_SLEEP_GRID::AddDomain(gsDOMAIN* domain, int32_t kind)
{
    if (domain && domain->UsesActivationGrid())
        m_entries.push_back({domain, kind, false});
}

void gsDOMAIN_SLEEP_GRID::Build()
{
    m_cells.clear();
    m_hasGrid = false;
    // The grid spans the enrolled domains: nothing outside them can wake
    // one.
    m3dBOX level = {{0, 0, 0}, {0, 0, 0}};
    bool first = true;
    for (const ENTRY& e : m_entries) {
        if (!e.domain)
            continue;
        m3dBOX box;
        e.domain->GetVolume().WorldBounds(box);
        // The first box replaces the zero box outright, because merging with it would stretch the
        // level to the origin. Boxes from 100 to 130 and from 150 to 180 on x give 100 to 180.
        if (first) {
            level = box;
            first = false;
        } else {
            level.min = {std::min(level.min.x, box.min.x), std::min(level.min.y, box.min.y),
                         std::min(level.min.z, box.min.z)};
            level.max = {std::max(level.max.x, box.max.x), std::max(level.max.y, box.max.y),
                         std::max(level.max.z, box.max.z)};
        }
    }
    m_grid.min = level.min;
    m_grid.max = level.max;
    m_grid.size = {kCellSize, kCellSize, kCellSize};
    m_grid.UpdateCounts();
    // At most 50 cells along an axis: larger levels get larger cells.
    const float extent[3] = {level.max.x - level.min.x, level.max.y - level.min.y, level.max.z - level.min.z};
    int32_t* counts[3] = {&m_grid.nx, &m_grid.ny, &m_grid.nz};
    float* sizes[3] = {&m_grid.size.x, &m_grid.size.y, &m_grid.size.z};
    // Dividing by 49 and not 50 leaves the last cell for the maximum edge itself. An extent of
    // 1960 gets cells of 40, which puts its far edge at 49 cells, still inside the 50.
    for (int axis = 0; axis < 3; ++axis) {
        if (*counts[axis] > kMaxCells) {
            *counts[axis] = kMaxCells;
            *sizes[axis] = extent[axis] / static_cast<float>(kMaxCells - 1);
        }
    }
    m_cells.assign(static_cast<size_t>(m_grid.GetCellCount()), {});
    for (int32_t n = 0; n < static_cast<int32_t>(m_entries.size()); ++n) {
        if (!m_entries[static_cast<size_t>(n)].domain)
            continue;
        m3dBOX box;
        m_entries[static_cast<size_t>(n)].domain->GetVolume().WorldBounds(box);
        int lo[3];
        int hi[3];
        m_grid.GetCoordsOf(box.min, &lo[0], &lo[1], &lo[2], true);
        m_grid.GetCoordsOf(box.max, &hi[0], &hi[1], &hi[2], true);
        // The cells of the box's two corners limit the search to the block it spans, so a small
        // domain is not tested against the whole grid.
        for (int i = lo[0]; i <= hi[0]; ++i)
            for (int j = lo[1]; j <= hi[1]; ++j)
                for (int k = lo[2]; k <= hi[2]; ++k) {
                    m3dBOX cell;
                    m_grid.GetCellBox(i, j, k, cell);
                    if (BoxesMeet(cell, box))
                        m_cells[static_cast<size_t>(m_grid.GetIndex(i, j, k))].push_back(n);
                }
    }
    m_hasGrid = true;
}

void gsDOMAIN_SLEEP_GRID::Clear()
{
    // The swap gives the list's memory back, which clear() would not do.
    std::vector<ENTRY>().swap(m_entries);
    // With -1 remembered, the first Update on the next grid takes a viewer's valid cell as a
    // change and wakes its domains. A leftover number could equal the new cell and hide that
    // change.
    m_viewCell1 = m_viewCell2 = m_playerCell1 = m_playerCell2 = -1;
    m_cells.clear();
    m_hasGrid = false;
    m_rebuilt = false;
}

int32_t gsDOMAIN_SLEEP_GRID::CellOf(const m3dV& point) const { return m_hasGrid ? m_grid.GetIndexOf(point) : -1; }

// Callers pass -1 for a viewer that is absent, and the range check turns that into no work.
void gsDOMAIN_SLEEP_GRID::Toggle(int32_t cell, int32_t kind, bool leaving)
{
    if (cell < 0 || cell >= static_cast<int32_t>(m_cells.size()))
        return;
    for (int32_t n : m_cells[static_cast<size_t>(cell)]) {
        ENTRY& e = m_entries[static_cast<size_t>(n)];
        if (e.kind != kind || !e.domain)
            continue;
        if (leaving) {
            e.pendingSleep = true;
        } else {
            e.pendingSleep = false;
            e.domain->SetDormant(false);
        }
    }
}

void gsDOMAIN_SLEEP_GRID::Update()
{
    if (!m_hasGrid)
        return;
    // Carries out the marks left by the previous update. It must come before new marks are set
    // below, or a domain would sleep before its new cell could withdraw the mark.
    for (ENTRY& e : m_entries) {
        if (e.pendingSleep && e.domain) {
            e.domain->SetDormant(true);
            e.pendingSleep = false;
        }
    }
    if (m_rebuilt) {
        for (ENTRY& e : m_entries)
            e.pendingSleep = true;
        m_rebuilt = false;
    }
    const gsDOMAIN_VIEWS& views = gsGetDomainViews();
    const int32_t a = views.hasFirst ? CellOf(views.first) : -1;
    const int32_t b = views.hasSecond ? CellOf(views.second) : -1;
    // Both old cells are marked before both new ones are woken, even if one view stood still.
    // Going from cells 3 and 7 to 4 and 7 marks the domains of 3 and 7, then unmarks those of 4
    // and 7, so just the ones in 3 alone stay marked.
    if (a != m_viewCell1 || b != m_viewCell2) {
        Toggle(m_viewCell1, 1, true);
        Toggle(m_viewCell2, 1, true);
        Toggle(a, 1, false);
        Toggle(b, 1, false);
        m_viewCell1 = a;
        m_viewCell2 = b;
    }
    m3dV p;
    const int32_t c = PlayerPosition(0, p) ? CellOf(p) : -1;
    const int32_t d = PlayerPosition(1, p) ? CellOf(p) : -1;
    // The same exchange for kind 0. A player without a position counts as cell -1: the domains of
    // the old cell are marked and none is woken for that player.
    if (c != m_playerCell1 || d != m_playerCell2) {
        Toggle(m_playerCell1, 0, true);
        Toggle(m_playerCell2, 0, true);
        Toggle(c, 0, false);
        Toggle(d, 0, false);
        m_playerCell1 = c;
        m_playerCell2 = d;
    }
}
