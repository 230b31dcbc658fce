// The searches of the wall moves: for each move type of a wall hideout's
// query (9 to 20) a collector that proposes the candidate wall records and
// a scorer that picks the edge, over the engine's hoCollectCandidates and
// hoPickBestEdge (engine/cover/ho_edge_query.h).
//
//   9      the records near the query (else the one an offset cylinder
//          hits), exit records refused, the standard wall scorer
//   10, 11, 14  hoFindEdge (dro_ho_edge_search.h)
//   12     a jump to another wall: the ray-and-cylinder search, then the
//          designers' jump link, then the jump target
//   13     turning back: the current record, the back scorer
//   15     leaving towards an exit: the exit link, else the jump target
//   16     the records near the query, else the ray-and-cylinder search
//          (an exit record is taken even under gravity)
//   17, 18 strafing left or right: the record a cylinder beside the
//          current edge hits, the hideout system's scorer
//   19     nothing, ever
//   20     the side probe: the current record, the side scorer (the
//          farthest crossing of the side plane wins)
//
// The ray and cylinder casts go through the engine service table
// (gsEngineIface); a hit counts only where gravity is zero. The two
// failure texts of the ray-and-cylinder search go to the debug channel
// log (droHO_SEARCH_CHANNEL), silent in the shipped program.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/cover/ho_edge.h"
#include "engine/cover/ho_edge_query.h"

class hoGEOM_REC;
class m3dOBJECT;

// Move types with a search of their own.
inline constexpr uint8_t droMOVE_JUMP_NEAR = 9;
inline constexpr uint8_t droMOVE_JUMP = 12;
inline constexpr uint8_t droMOVE_BACK = 13;
inline constexpr uint8_t droMOVE_EXIT = 15;
inline constexpr uint8_t droMOVE_EXIT_JUMP = 16;
inline constexpr uint8_t droMOVE_STRAFE_LEFT = 17;
inline constexpr uint8_t droMOVE_STRAFE_RIGHT = 18;
inline constexpr uint8_t droMOVE_NONE = 19;
inline constexpr uint8_t droMOVE_SIDE = 20;

// The channel of the searches' log texts.
inline constexpr const char* droHO_SEARCH_CHANNEL = "cover/search";

// Gravity at the point is below 0.000001: the gravity manager's
// (droGRAVITY::GetGravityAt; without one every point has the world's
// gravity), or the installed source's.
bool droIsZeroGravityAt(const m3dV& point);
// Replaces the gravity the cover code reads (tools without a level, tests);
// null restores the gravity manager's.
using droCOVER_GRAVITY_SOURCE = m3dV (*)(const m3dV& point);
void droSetCoverGravitySource(droCOVER_GRAVITY_SOURCE source);

// The wall collectors: kind 2, the engine's search near the query, the
// game's filter: the engine's refusals, then a record refused whose owner's
// gravity property is manipulable (the gravity link may move the owner)
// while the owner has no active floating property.
class droWALL_COLLECTOR : public hoEDGE_COLLECTOR {
public:
    uint8_t Kind() const override { return 2; }
    bool AcceptRecord(const hoEDGE_QUERY& query, const hoGEOM_REC& record) override;
};

// Type 9: the engine's search, else the record a cylinder of radius 1
// along the wanted forward axis hits; exit records refused.
class droNEAR_JUMP_COLLECTOR : public droWALL_COLLECTOR {
public:
    void Search(const hoEDGE_QUERY& query, dsVECTOR<hoGEOM_REC*>& candidates, const m3dV& point) override;
    bool AcceptRecord(const hoEDGE_QUERY& query, const hoGEOM_REC& record) override;
};

// Types 12 and 16 (16 tries the engine's search first): the record that a
// ray or a cylinder of "wlnJumpOtherCylRadius" cast along the wanted
// forward axis hits in zero gravity, never the current record (neither
// cast lands on the held wall); a nearer solid ray hit blocks a cylinder
// hit. An exit record only for types 15,
// 16 and 19.
class droRAY_CYLINDER_COLLECTOR : public droWALL_COLLECTOR {
public:
    void Search(const hoEDGE_QUERY& query, dsVECTOR<hoGEOM_REC*>& candidates, const m3dV& point) override;
};

// Types 17 (left, from the current edge's frame at 0) and 18 (right, at
// its length): the wall record a cylinder of the "wlnStrafeCyl..."
// parameters hits, in zero gravity.
class droSTRAFE_COLLECTOR : public droWALL_COLLECTOR {
public:
    explicit droSTRAFE_COLLECTOR(bool right) : m_right(right) {}
    void Search(const hoEDGE_QUERY& query, dsVECTOR<hoGEOM_REC*>& candidates, const m3dV& point) override;
    bool MarkQuery() const override { return m_right; }

private:
    bool m_right;
};

// Types 13 and 20: the record of the query's current position when it is
// valid and enabled; the engine's refusals.
class droCURRENT_RECORD_COLLECTOR : public hoEDGE_COLLECTOR {
public:
    uint8_t Kind() const override { return 255; }
    void Search(const hoEDGE_QUERY& query, dsVECTOR<hoGEOM_REC*>& candidates, const m3dV& point) override;
};

// Types 9, 12 and 16: a marked record scores by distance and aim, an
// unmarked one by how far the move turns the up axis (1000 times worse
// past 45 degrees for the player). A lone small object (box diagonal
// below 7) is aimed at its centre.
class droSTANDARD_WALL_SCORER : public hoEDGE_SCORER {
public:
    bool CanSearch(const hoEDGE_QUERY& query) override;
    void Score(hoSCORE_RESULT& out, hoEDGE* edge, const hoEDGE_QUERY& query, const m3dV& point) override;
    // The aim CanSearch chose.
    const m3dV& Aim() const { return m_aim; }

private:
    m3dV m_aim{0.0f, 0.0f, 1.0f};
};

// Type 13: an edge behind the current one, its up axis within 20 degrees,
// turned at most 90 degrees about it.
class droBACK_SCORER : public hoEDGE_SCORER {
public:
    void Score(hoSCORE_RESULT& out, hoEDGE* edge, const hoEDGE_QUERY& query, const m3dV& point) override;
};

// Type 20: an edge aligned with or across the wanted placement that
// crosses the plane through the wanted position normal to its side axis;
// the farthest crossing wins (crossed edges 1.1 times).
class droSIDE_SCORER : public hoEDGE_SCORER {
public:
    bool CanSearch(const hoEDGE_QUERY& query) override;
    void Score(hoSCORE_RESULT& out, hoEDGE* edge, const hoEDGE_QUERY& query, const m3dV& point) override;

private:
    m3dV m_side{1.0f, 0.0f, 0.0f};
};

// The search of the move type of the query into out (emptied first unless
// the type has no search here); whether out holds an edge. Types 17 and
// 18 also pass the strafe check.
bool droSearchWallMove(const hoEDGE_QUERY& query, hoEDGE_REF& out);
// One unit out from each wall, the two places at least 1 apart and the
// line between them clear of all but the target's own object.
bool droStrafeCheck(const hoEDGE_REF& from, const hoEDGE_REF& to);

// The frame of a placement as rows: x = up x forward, y, z = forward,
// then the position.
m3dMATR droPlacementFrame(const m3dV& position, const m3dV& up, const m3dV& forward);

// The landing of a jump from the end of the current edge that the query's
// direction points to (hoFindJumpTarget, the one-segment search); empty
// without a current edge or a landing.
hoEDGE_REF droFindJumpTarget(const hoEDGE_QUERY& query);
