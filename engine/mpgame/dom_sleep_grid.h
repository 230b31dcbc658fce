// gsDOMAIN_SLEEP_GRID: the domain activation grid. It puts the level's
// static domains to sleep and keeps awake only those whose bounds meet the
// grid cell of a view (domains of kind 1) or of one of the first two players
// (kind 0).
//
// Domains enrol at level start (gsDOMAIN_GRID_LINK::AddDomain, while the
// grid is the installed link), when their UsesActivationGrid answers true.
// On iaMSG_LEVEL_AFTER_START the grid is built over the enrolled domains'
// bounds, cells of 20 along each axis and at most 50 cells per axis, each
// cell listing the entries whose domain box meets it (touching counts).
// Each update: entries marked to sleep go to sleep (SetDormant true) and are
// unmarked; the first update after a build marks every entry; then, when
// the views' cells changed, the kind-1 entries of the old cells are marked
// and those of the new cells woken at once; the same for the players' cells
// and the kind-0 entries. A domain that lies in the old and the new cell so
// stays awake, and one left behind sleeps from the next update. Level end
// drops the entries and the grid; without a grid the update does nothing.
// A domain removed before the level ends (iaMSG_REMOVING, to which the grid
// listens once started) is forgotten at once.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/actor/dom_domain.h"
#include "engine/actor/ia_object.h"
#include "engine/m3d/m3d_grid.h"

// The grid's update priority.
inline constexpr int32_t gsDOMAIN_GRID_PRIORITY = 80;

class gsDOMAIN_SLEEP_GRID : public iaOBJECT, public gsDOMAIN_GRID_LINK {
public:
    // No entries, no grid, every cell -1; the installed link while it lives.
    gsDOMAIN_SLEEP_GRID();
    ~gsDOMAIN_SLEEP_GRID() override;

    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;
    void AddDomain(gsDOMAIN* domain, int32_t kind) override;

    void Build();
    void Clear();
    void Update();

    struct ENTRY {
        gsDOMAIN* domain;
        int32_t kind;
        bool pendingSleep;
    };
    const std::vector<ENTRY>& GetEntries() const { return m_entries; }
    bool HasGrid() const { return m_hasGrid; }
    // The cell of a point; -1 without a grid.
    int32_t CellOf(const m3dV& point) const;

private:
    void Toggle(int32_t cell, int32_t kind, bool leaving);

    std::vector<ENTRY> m_entries;
    m3dGRID m_grid = {};
    bool m_hasGrid = false;
    std::vector<std::vector<int32_t>> m_cells;   // entry indices by cell
    int32_t m_viewCell1 = -1;
    int32_t m_viewCell2 = -1;
    int32_t m_playerCell1 = -1;
    int32_t m_playerCell2 = -1;
    bool m_rebuilt = false;
};

// The grid made last while it lives; null before and after.
gsDOMAIN_SLEEP_GRID* gsGetDomainSleepGrid();
