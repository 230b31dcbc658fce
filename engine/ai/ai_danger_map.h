// The AI danger map and the two proximity queries.
//
// The map keeps one entry per node of every navigation system registered
// with it: the sum, at the node's centre, of the values of the live danger
// sources (AI units, the line of fire of a ranged "OPP" unit, entities the
// AI was told are dangerous). Recomputing every node each frame would cost
// too much, so the entries form a ring that a sweep walks, recomputing at
// most 10 usable entries per Update; unusable entries cost nothing. Every
// Update that finds a source after purging the finished ones restarts the
// pass (it then ends one entry before the cursor), so the sweep never rests
// while sources exist; once the last one is gone, the running pass sets the
// entries it reaches to 0 and the sweep stops.
//
// The entries of a whole navigation system form one contiguous run; links
// add nodes one or two at a time (AddNodes). Each node caches the index of
// its entry, so FindEntry is constant time; an unregistration moves later
// entries down without touching the nodes, and FindEntry repairs a stale
// cache with one linear search.
//
// The map reads the AI system actor (aiGetSystem, ai_system.h) for its
// navigation manager and nodes; without either, Update does nothing. It is
// the manager's penalty map: link operations report the nodes they add.
//
// aiTeamCrowding and aiPlayerProximity tell how close the nearest team mate
// of a unit, or the nearest player, stands to a point (100 at distance 0,
// 50 at 1, 0 from sqrt(2) on); callers treat a point as free at 50 or less.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_spline.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/nav/nav_manager.h"

class aiUNIT;
class entENTITY;
class iaOBJECT;

// The value readers take for a node without entry.
inline constexpr float aiNO_DANGER_ENTRY = 888.0f;
// The most entries recomputed per Update.
inline constexpr int32_t aiDANGER_BUDGET = 10;

struct aiDANGER_ENTRY {
    float value = 0.0f;
    int16_t localIndex = 0;
    uint16_t nodeId = navNO_NODE;
    int16_t system = 0;
};

// The three shared curves, each read at a squared distance.
struct aiDANGER_CURVES {
    m3dSPL_LINEAR1D unit;     // "0;100|1;50|2;0"
    m3dSPL_LINEAR1D player;   // the same points, a curve of its own
    m3dSPL_LINEAR1D line;     // "0;16|2;12|2.5;0"
};
// The shared curves, built on first use and kept for the run.
const aiDANGER_CURVES& aiDangerCurves();

class aiDANGER_SOURCE : public dsWEAK_TARGET {
public:
    virtual ~aiDANGER_SOURCE() = default;
    virtual void Update(float dt) { (void)dt; }
    virtual float ValueAt(const m3dV& point) const = 0;
    virtual void OnObjectRemoved(iaOBJECT* object) { (void)object; }
    virtual void DebugDraw(uint32_t flags) const { (void)flags; }

    bool IsFinished() const { return m_finished; }

protected:
    void SetFinished() { m_finished = true; }

private:
    bool m_finished = false;
};

// An AI unit: dangerous close to where it stood at the last Update.
class aiDANGER_UNIT : public aiDANGER_SOURCE {
public:
    explicit aiDANGER_UNIT(aiUNIT* unit);
    void Update(float dt) override;
    float ValueAt(const m3dV& point) const override;
    void OnObjectRemoved(iaOBJECT* object) override;
    const m3dV& GetCentre() const { return m_centre; }
    aiUNIT* GetUnit() const { return m_unit.Get(); }

private:
    dsWEAK_REF<aiUNIT> m_unit;
    m3dV m_centre = {0.0f, 0.0f, 0.0f};
};

// A segment watch: a ranged unit's line of fire, from its unit source's
// centre to the unit's second point; dangerous near the segment (the line
// curve at the squared distance to it: 16 at the segment, 12 at 2, 0 from
// 2.5 on). A segment too short to test (or not finite) weighs 0.
class aiDANGER_LINE : public aiDANGER_SOURCE {
public:
    explicit aiDANGER_LINE(aiDANGER_UNIT* unitSource);
    void Update(float dt) override;
    float ValueAt(const m3dV& point) const override;
    void OnObjectRemoved(iaOBJECT* object) override;
    const aiDANGER_UNIT* GetUnitSource() const { return m_unitSource.Get(); }

private:
    dsWEAK_REF<aiDANGER_UNIT> m_unitSource;
    m3dV m_start = {0.0f, 0.0f, 0.0f};
    m3dV m_end = {0.0f, 0.0f, 0.0f};
};

// An object watch: an entity the AI was told is dangerous (a grenade, a
// pushed object), dangerous around its point for 5 s: 50 x (7 - d / 2)
// within a distance d below 7, else 0 (a step from 175 to 0 at 7). The
// point is where the entity was when the watch began; it moves to the
// entity's position when the entity has nearly stopped (a squared speed
// strictly between 0.000001 and 0.0001), and, once it moved there, again
// each time the 0.3 s refresh runs out.
class aiDANGER_OBJECT : public aiDANGER_SOURCE {
public:
    // The point is the entity's position (zero without an instance).
    explicit aiDANGER_OBJECT(entENTITY* entity);
    aiDANGER_OBJECT(entENTITY* entity, const m3dV& point);
    // Both times count down; finished when the life runs out.
    void Update(float dt) override;
    float ValueAt(const m3dV& point) const override;
    void OnObjectRemoved(iaOBJECT* object) override;
    const m3dV& GetCentre() const { return m_centre; }
    float GetLife() const { return m_life; }
    bool IsRefreshed() const { return m_refreshed; }

private:
    dsWEAK_REF<entENTITY> m_target;
    m3dV m_centre = {0.0f, 0.0f, 0.0f};
    float m_life = 5.0f;
    float m_refresh = 0.5f;
    bool m_refreshed = false;
};

// The object watch's weight at a distance: 50 x (7 - d / 2) below 7, else 0.
float aiDangerObjectWeight(float distance);
// The unit and the player curve at a squared distance.
float aiDangerUnitWeight(float distanceSq);
float aiDangerPlayerWeight(float distanceSq);
// 0.02 x, raised to 0.05 when below it and otherwise rounded up to the next
// multiple of 0.25.
float aiDangerQuantise(float x);

class aiDANGER_MAP : public navPENALTY_MAP {
public:
    // Cursor and pass end 0, room for 1,024 entries and 64 sources.
    aiDANGER_MAP();
    ~aiDANGER_MAP() override;
    aiDANGER_MAP(const aiDANGER_MAP&) = delete;
    aiDANGER_MAP& operator=(const aiDANGER_MAP&) = delete;

    // Deletes every source and frees both arrays; cursor and pass end stay.
    void Clear();

    void Update(float dt);
    // A unit source, and a line source for a ranged unit of the side "OPP".
    void AddUnitSources(aiUNIT* unit);
    // An object source for the entity; nothing for null.
    void AddObjectSource(entENTITY* entity);
    void OnObjectRemoved(iaOBJECT* object);
    // Appends an entry per node of the system; an index that names no nav
    // system of the manager (negative, above 63, or not below the count) is
    // ignored.
    void RegisterNavSystem(int16_t index);
    // Removes every entry of the system; an index that names no record is
    // ignored.
    void UnregisterNavSystem(int16_t index);
    // Entries for the nodes a link created (local index -1: none).
    void AddNodes(int16_t system, int16_t localA, int16_t localB, uint16_t nodeA, uint16_t nodeB);
    void ReportLink(int16_t system, int16_t localA, int16_t localB, uint16_t nodeA, uint16_t nodeB) override
    {
        AddNodes(system, localA, localB, nodeA, nodeB);
    }
    float GetNodePenalty(navNODE* node) override { return GetNodeDanger(node); }
    // The node's entry; null for a null, blocked or unusable node or one
    // without entry.
    aiDANGER_ENTRY* FindEntry(navNODE* node);
    // The entry's value, 888.0 without one.
    float GetNodeDanger(navNODE* node);
    // What the unit feels at the point: the sum of the unfinished sources'
    // values there, leaving out the unit's own watch and its line of fire
    // (a unit would otherwise weigh 116 where it stands). Sources place
    // themselves at Update.
    float ValueFor(const aiUNIT* unit, const m3dV& point) const;

    int32_t GetCursor() const { return m_cursor; }
    int32_t GetPassEnd() const { return m_passEnd; }
    const dsVECTOR<aiDANGER_ENTRY>& GetEntries() const { return m_entries; }
    dsVECTOR<aiDANGER_ENTRY>& GetEntries() { return m_entries; }
    const dsVECTOR<aiDANGER_SOURCE*>& GetSources() const { return m_sources; }
    // Appends a source the map then owns.
    void AddSource(aiDANGER_SOURCE* source) { m_sources.Push(source); }

private:
    void UpdateSources(float dt);
    void ProcessEntries(int32_t budget);
    bool RecomputeEntry();
    bool IsPassDone() const { return m_entries.IsEmpty() || m_passEnd == -1; }
    void RestartPass();
    void ReserveExactly(int32_t needed);
    void AppendEntry(int16_t system, int16_t local, uint16_t nodeId);

    int32_t m_cursor = 0;
    int32_t m_passEnd = 0;
    dsVECTOR<aiDANGER_ENTRY> m_entries;
    dsVECTOR<aiDANGER_SOURCE*> m_sources;   // owned
};

// How close the nearest living team mate of the unit stands to the point
// (unit curve at the squared distance; 0 with none). The unit itself,
// other teams and empty slots are passed over; an entry that is not alive
// stands at (888.888, 888.888, 888.888).
float aiTeamCrowding(aiUNIT* unit, const m3dV& point);
// How close the nearest player stands to the point (player curve).
float aiPlayerProximity(const m3dV& point);
