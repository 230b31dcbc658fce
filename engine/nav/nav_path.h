// Path points and the path point list: what a search hands a moving unit.
//
// navEDGE_DATA is a link's extra data (the smart object it passes through,
// a length multiplier, the object it leads through, flags). Every holder
// owns its own record: copying a holder allocates a new record that shares
// the name string (counted) and copies the other fields.
//
// The edge word: each edge of a nav-system graph begins with a 16-bit word
// whose low 12 bits are state bits (0x1 open; 0x4 and 0x8 the blocking
// states the default edge mask 12 selects) and whose top 4 bits count the
// units using the edge, saturating at 0 and 15.
//
// A path point is a copy of a node with the edge by which the unit arrives
// at it (nav system id and the two local indices). A point that holds a use
// of its edge has flag 0x2 (0x4: the use is suspended); a copy never holds a
// use. The list keeps points by value in one growable array.
//
// Out-of-range indices never fail: getters answer -1, 0, false or a default
// node as each says.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/nav/nav_node.h"

class psSECTION;
class navSYSTEM;

// Edge data flag bits.
enum : uint32_t {
    navEDGE_LINK_GROUP = 0x1,   // between the facing nodes of a link group
    navEDGE_CONTACT = 0x2,      // a contact link made by autolinking
    navEDGE_UNSYSTEMED = 0x4,   // made for a node outside every nav system
};

// Edge word bits.
enum : uint16_t {
    navEDGE_OPEN = 0x1,
    navEDGE_TWO_WAY = 0x2,   // the plain link back exists (navRefreshLinks)
    navEDGE_BLOCKED = 0x4,   // crosses an obstacle (blocking volumes)
    navEDGE_USE_SHIFT = 12,
    navEDGE_STATE_MASK = 0x0FFF,
};

// The edge mask of queries and path points unless given.
inline constexpr uint16_t navDEFAULT_EDGE_MASK = 12;
// The most uses an edge word counts.
inline constexpr int32_t navMAX_EDGE_USES = 15;

struct navEDGE_DATA {
    dsSTRING smtObjName;
    float lenMul = 1.0f;
    int32_t objIndex = -1;   // 0 or more: the link leads through an object
    uint32_t flags = 0;
};

// A new record equal to `data` (sharing its name); null for null.
navEDGE_DATA* navCopyEdgeData(const navEDGE_DATA* data);

inline int32_t navEdgeUses(uint16_t word) { return word >> navEDGE_USE_SHIFT; }
inline void navEdgeSetUses(uint16_t& word, int32_t n)
{
    n = n < 0 ? 0 : (n > navMAX_EDGE_USES ? navMAX_EDGE_USES : n);
    word = uint16_t((word & navEDGE_STATE_MASK) | (n << navEDGE_USE_SHIFT));
}
inline void navEdgeAddUse(uint16_t& word) { navEdgeSetUses(word, navEdgeUses(word) + 1); }
inline void navEdgeDropUse(uint16_t& word) { navEdgeSetUses(word, navEdgeUses(word) - 1); }

// Path point flag bits.
enum : uint8_t {
    navPOINT_PASSED = 0x1,
    navPOINT_HOLDS_USE = 0x2,
    navPOINT_USE_SUSPENDED = 0x4,
    navPOINT_STOP = 0x8,   // a unit walking the path stops there: its walk ends
};

struct navEDGE;

struct navPATH_POINT {
    navNODE node;
    int16_t nodeId = -1;
    int16_t altId = -1;
    uint8_t pointFlags = 0;
    int16_t nsId = -1;   // top bit set: no nav system
    int16_t edgeFrom = -1;
    int16_t edgeTo = -1;
    float pointValue = -1.0f;
    uint16_t edgeMask = navDEFAULT_EDGE_MASK;
    uint32_t nodeMask = navDEFAULT_NODE_MASK;

    navPATH_POINT() = default;
    navPATH_POINT(const navNODE& from, int16_t id, uint8_t flags, int16_t system, int16_t previous, int16_t local);
    navPATH_POINT(const navPATH_POINT& other);
    navPATH_POINT& operator=(const navPATH_POINT& other);
    ~navPATH_POINT();

    // The point's own edge data (owned), or null.
    const navEDGE_DATA* GetOwnEdgeData() const { return m_edgeData; }
    // Copies the record into the point; null clears it.
    void SetEdgeData(const navEDGE_DATA* data);

    // The edge in its nav system's graph; null when the system, either
    // index (each below the system's real count) or the edge is missing.
    navEDGE* EdgeOf() const;
    // The own edge data, else the edge's, else null.
    const navEDGE_DATA* EdgeDataOf() const;
    // The node blocked under nodeMask | 0x5001 (or its object-bound shape
    // broken or disabled), or the edge blocked under edgeMask or not open.
    bool IsBlocked() const;

    void Reserve();
    void Release();
    void Suspend();
    void Resume();

private:
    navEDGE_DATA* m_edgeData = nullptr;
};

class navPATH {
public:
    // Room for 10 points; radiusCap off.
    navPATH();

    int32_t Count() const { return m_points.Count(); }
    bool IsEmpty() const { return m_points.IsEmpty(); }
    // Point i; the caller keeps i within the count.
    const navPATH_POINT& At(int32_t i) const { return m_points[i]; }
    navPATH_POINT& At(int32_t i) { return m_points[i]; }

    // Appends a copy without a use; the new index.
    int32_t Append(const navPATH_POINT& point);
    // A point of the node; global ids 0 and 1 (the manager's virtual nodes)
    // are stored as -1.
    int32_t AppendFromNode(const navNODE& node, int16_t nodeId, uint8_t pointFlags, int16_t nsId, int16_t edgeFrom,
                           int16_t edgeTo);
    void AppendAll(const navPATH& other);
    void Clear();
    // n points: the first ones kept for SetFromNode to overwrite (their uses
    // are not released, as Clear), default points added up to n; the room
    // of earlier points is reused, so rebuilding a path of no more points
    // allocates nothing.
    void Resize(int32_t n);
    // Point i (within the count) becomes what AppendFromNode makes.
    void SetFromNode(int32_t i, const navNODE& node, int16_t nodeId, uint8_t pointFlags, int16_t nsId, int16_t edgeFrom,
                     int16_t edgeTo);
    // Destroys n points from i (clamped to the list); uses are not released.
    void RemoveAt(int32_t i, int32_t n);
    void RemoveFirst();
    void RemoveLast();
    // When 0 <= first <= last < count: releases and removes first..last
    // (and, for ReplaceRange, inserts the other list's points at first).
    bool RemoveRange(int32_t first, int32_t last);
    bool ReplaceRange(int32_t first, int32_t last, const navPATH& other);
    void Reverse();

    void ReserveAll();
    void ReleaseAll();
    // Before a unit walks the path: the passed marks cleared, then every
    // point's edge use taken (ReserveAll).
    void Prepare();
    // After the walk: every use released and the passed marks cleared.
    void ClearTemporaryMarks();
    void SuspendAll();
    void ResumeAll();
    void ReleaseAt(int32_t i);

    // Point i's node into out, its reach radius capped by radiusCap; a
    // default node for an index out of range.
    void GetPoint(int32_t i, navNODE& out) const;
    int32_t NodeIdAt(int32_t i) const { return Valid(i) ? m_points[i].nodeId : -1; }
    int32_t AltIdAt(int32_t i) const { return Valid(i) ? m_points[i].altId : -1; }
    int32_t LastNodeId() const { return IsEmpty() ? -1 : m_points.Last().nodeId; }
    bool IsPassed(int32_t i) const { return Valid(i) && (m_points[i].pointFlags & navPOINT_PASSED); }
    bool IsStopAt(int32_t i) const { return Valid(i) && (m_points[i].pointFlags & navPOINT_STOP); }
    void SetStopAt(int32_t i, bool on)
    {
        if (Valid(i))
            m_points[i].pointFlags =
                uint8_t(on ? m_points[i].pointFlags | navPOINT_STOP : m_points[i].pointFlags & ~navPOINT_STOP);
    }
    void SetPassed(int32_t i, bool on);
    float ValueAt(int32_t i) const { return Valid(i) ? m_points[i].pointValue : -1.0f; }
    void SetValueAt(int32_t i, float value);
    bool IsBlockedAt(int32_t i) const { return Valid(i) && m_points[i].IsBlocked(); }
    // The edge data of point i (point 0 for an index out of range).
    const navEDGE_DATA* EdgeDataAt(int32_t i) const;
    void GetCenterAt(int32_t i, m3dV& out) const;
    // Point i's reach radius becomes 1.5.
    void SetReachAt(int32_t i);
    // Some point's node is active but not usable by the owner.
    bool HasPointUnusableBy(int32_t ownerId) const;
    bool HasObjectLink() const;
    void CollectMarkers(dsVECTOR<m3dV>& out) const;

    // The path under "path" of the section: waypoint names of the current
    // set in order, each linked from the last one found; names the set lacks
    // are skipped. An entry may be a section { name; isStop }: with isStop
    // its point is a stop point (navPOINT_STOP). False when the key is missing, no manager exists or no
    // point was made.
    bool BuildFromSection(const psSECTION& section, const navSYSTEM& system)
    {
        return BuildFromSection(section, &system);
    }
    // The same; without a system (null) the points name no nav system.
    bool BuildFromSection(const psSECTION& section, const navSYSTEM* system);
    // The distance along the centres from fromIndex to the end; endOverride
    // stands for the last centre when given.
    float Length(int32_t fromIndex, const m3dV* endOverride) const;
    // How far a unit travels from fromIndex without a turn sharper than 60
    // degrees; lastIndex the last point reached (-1 none).
    float StraightRun(int32_t fromIndex, int32_t& lastIndex, const m3dV* startPosition, const m3dV* endOverride) const;

    float radiusCap = -1.0f;

private:
    bool Valid(int32_t i) const { return i >= 0 && i < m_points.Count(); }
    m3dV CenterOrEnd(int32_t i, const m3dV* endOverride) const;

    dsVECTOR<navPATH_POINT> m_points;
};
