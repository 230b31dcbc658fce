// navLATTICE: W x H waypoints one apart in a navigation manager of its own,
// linked both ways to their right and lower neighbours in one nav system
// through the NavLink operation (navLinkByName): the graph of `aitool grid`
// and `aitool path` and of the path-search benchmark. While it lives it is
// navigation's AI host.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_obox.h"
#include "engine/nav/nav_manager.h"
#include "engine/nav/nav_path.h"
#include "engine/nav/nav_query.h"

// The nav system the lattice is linked in.
inline constexpr char navLATTICE_SYSTEM[] = "grid";

class navLATTICE : public navAI_HOST {
public:
    navLATTICE();
    ~navLATTICE() override;
    navLATTICE(const navLATTICE&) = delete;
    navLATTICE& operator=(const navLATTICE&) = delete;

    navMANAGER* GetNavManager() const override { return const_cast<navMANAGER*>(&m_manager); }

    // False with the reason for a lattice the waypoint table cannot hold
    // (over navMAX_GRAPH_NODES nodes) or a link that fails.
    bool Build(long long w, long long h, dsSTRING& error);
    int32_t NodeCount() const;
    // Every edge of the system's graph.
    int32_t EdgeCount() const;
    // Marks lattice node i blocked; false for a node the lattice lacks.
    bool Block(int32_t i);
    // Marks the nodes inside the box as obstacles do (node flag 0x2) and
    // the edges touching them or crossing it (edge bit 0x4): how many nodes
    // and directed edges carry the marks then.
    void BlockBox(const m3dOBOX& box, int32_t& nodes, int32_t& edges);
    // A query from lattice node `from` to node `to`; the path and its cost.
    // One query serves every call, so repeated searches reuse its storage.
    bool FindPath(int32_t from, int32_t to, navPATH& path, float& cost);
    // The global waypoint id of lattice node i.
    static int32_t WaypointId(int32_t i) { return i + 2; }

private:
    navMANAGER m_manager;
    navSYSTEM* m_system = nullptr;
    navQUERY m_query;
};
