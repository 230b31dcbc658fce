// Nav-system point records: for each nav system the AI needs one for, a
// short list of waypoints of interest, each with a kind and a position.
//
// Kinds: 0 a waypoint picked at random (SeedRandom), 4 one gathered around
// a position (GatherAround); the behaviour code may write others. A point's
// position is refreshed from its waypoint's node centre whenever it is
// examined (RemoveNear, RefreshKind, SelectBest); a waypoint without a node
// keeps the stored position, and new points start at (0, 0, 0).
//
// The nav system is looked up through the current navigation manager
// (navGetSystemById): without one, or for an index outside 0..63 or not
// below its system count, the record is named "NULL" and GatherAround,
// SeedRandom and RefreshKind do nothing.
//
// The waypoint query (navCollectWaypoints) fills one process-wide id list:
// GatherAround must not run on two threads at once. Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_vector.h"

class navGRAPH;

inline constexpr int32_t aiNS_KIND_RANDOM = 0;
inline constexpr int32_t aiNS_KIND_GATHERED = 4;
// The records' own countdown at creation (the behaviour code runs it).
inline constexpr int32_t aiNS_COUNTDOWN = 30;
// A record position that was never set.
inline constexpr float aiNS_UNSET = 888.888f;
// At most this many waypoints are seeded at random.
inline constexpr int32_t aiNS_SEED_COUNT = 5;
// RemoveNear takes points closer than this horizontally.
inline constexpr float aiNS_NEAR_DISTANCE = 1.0f;
// The waypoint query's reach around its position.
inline constexpr float aiNS_GATHER_RADIUS = 10.0f;

// The waypoint query: the shared id list emptied, then filled with the ids
// of the graph's waypoints that are usable (not removed, default node mask)
// and lie within aiNS_GATHER_RADIUS of the position, nearest first. An
// empty graph gives an empty list.
const dsVECTOR<uint16_t>& navCollectWaypoints(const navGRAPH& graph, const m3dV& position);

struct aiNS_POINT {
    int32_t kind = aiNS_KIND_RANDOM;
    uint16_t waypointId = 0;
    m3dV position = {0.0f, 0.0f, 0.0f};
};

class aiNS_RECORD {
public:
    // Name (the nav system's, an empty one kept; "NULL" without it), index,
    // no points, countdown 30, both positions unset, refresh flag 1.
    void Init(int16_t navSystem);

    // Appends a copy; the new point.
    aiNS_POINT& AddPoint(const aiNS_POINT& point);
    // Every point of the kind removed; the others keep their order.
    void RemoveKind(int32_t kind);
    // For each id in turn, every point of that waypoint removed.
    void RemoveIds(const dsVECTOR<uint16_t>& ids);
    // Each point refreshed (last to first) and removed when it lies less
    // than aiNS_NEAR_DISTANCE from the position in x and z (height is not
    // looked at).
    void RemoveNear(const m3dV& position);
    // Every point of the kind refreshed (nothing without the nav system).
    void RefreshKind(int32_t kind);
    bool HasPositivePoint() const;
    // The query's ids around the position: nothing changes when every id
    // is already that of a kind-4 point (always so when the query finds
    // nothing); otherwise the kind-4 points are replaced by one point per
    // id, in the query's order.
    void GatherAround(const m3dV& position);
    // Only on a record without points and for a nav system of at least two
    // waypoints (count c): min(c, 5) draws of NextIndex(c - 1) from the
    // shared generator; each draw naming an entry of the graph that is not
    // removed adds a kind-0 point (the same waypoint may come twice).
    void SeedRandom();
    // The ids of the points of the best kind (the highest kind m, at least
    // 0; for m 2, 6 or 8 also the kind below) appended to ids in point
    // order, each point refreshed; position = the last one's. False, with
    // nothing written, without points.
    bool SelectBest(dsVECTOR<uint16_t>& ids, m3dV& position);

    const dsSTRING& GetName() const { return m_name; }
    int16_t GetNavSystem() const { return m_navSystem; }
    const dsVECTOR<aiNS_POINT>& GetPoints() const { return m_points; }
    int32_t GetPointCount() const { return m_points.Count(); }

    // The behaviour code's own fields.
    int32_t countdown = aiNS_COUNTDOWN;
    m3dV firstPosition = {aiNS_UNSET, aiNS_UNSET, aiNS_UNSET};
    m3dV secondPosition = {aiNS_UNSET, aiNS_UNSET, aiNS_UNSET};
    int32_t refresh = 1;

private:
    void Refresh(aiNS_POINT& point) const;
    bool HasGathered(uint16_t id) const;

    dsSTRING m_name;
    int16_t m_navSystem = -1;
    dsVECTOR<aiNS_POINT> m_points;
};

// The behaviour code's records, one per nav system, made on first need.
class aiNS_RECORD_TABLE {
public:
    // The record of the nav system (linear, first match); null when none.
    aiNS_RECORD* Find(int16_t navSystem);
    // Find, else a new record (Init) appended; a reference stays good
    // until the next record is made.
    aiNS_RECORD& Get(int16_t navSystem);
    void Clear() { m_records.Destroy(); }
    int32_t Count() const { return m_records.Count(); }

private:
    dsVECTOR<aiNS_RECORD> m_records;
};

// The process-wide table; the AI system empties it when a level ends.
aiNS_RECORD_TABLE& aiGetNsRecords();
