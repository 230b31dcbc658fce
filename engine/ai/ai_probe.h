// AI collision probes: spatial questions that take several collision tests
// (is the target reachable in a straight line, is there a free spot near
// it, how much of a fan of rays towards it is clear, where is the ground
// under a point, is a path clear of bodies), answered asynchronously.
//
// A probe submits deferred segment queries (cdtDEFERRED_QUERY,
// engine/colactor/cdt_deferred_query.h) in Start, is polled by its owner
// each frame until Poll answers true, and then holds its result. The owner
// creates it with a lifetime, calls Setup and Start, polls it, counts the
// lifetime down (Age) and deletes it once the lifetime runs out or the
// result has been used; deleting a probe returns its queries to the pool.
//
// Kinds: 0 ray fans (single ray, near spot, fan, approach and fan; result
// 100.0 clear, 0.0 blocked or the clear share in percent, with lists of the
// clear points and the hit points, at most 10 each); 2 segment and path
// (code 1 clear, 0 blocked with the hit point and entity); 3 ray with
// distance; 4 ground below a point; 5 stand and look (ground, then a ray).
// A probe whose asking unit has gone reports done at its next poll with no
// result (HasResult false), its queries released. Points not given keep
// the unset point (888.888, 888.888, 888.888).
//
// The unit's probe radius (the circle the random points are taken on)
// travels in the parameters: the unit records keep no configuration record
// of their own for it yet.
//
// The probe base is aiCOL_PROBE: aiPROBE is the movement probe point of
// the unit state (ai_state.h).
//
// Main thread only (the AI update).
#pragma once

#include <cstdint>

#include "engine/ai/ai_query_filter.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_vector.h"

class aiUNIT;
class cdtDEFERRED_QUERY;
class entENTITY;

// The unset point's coordinate.
inline constexpr float aiPROBE_UNSET = 888.888f;
// The points of a result list.
inline constexpr int32_t aiPROBE_LIST_MAX = 10;
// The bodies the path probe collects.
inline constexpr int32_t aiPROBE_PATH_BODIES = 63;
// The probe kinds.
enum : int32_t {
    aiPROBE_KIND_RAYS = 0,
    aiPROBE_KIND_SEGMENT = 2,
    aiPROBE_KIND_RAY_DISTANCE = 3,
    aiPROBE_KIND_GROUND = 4,
    aiPROBE_KIND_STAND_LOOK = 5,
};

inline m3dV aiProbeUnsetPoint() { return m3dV{aiPROBE_UNSET, aiPROBE_UNSET, aiPROBE_UNSET}; }

struct aiPROBE_PARAMS {
    aiUNIT* unit = nullptr;   // the asker: its instance is left out of the queries
    m3dV p1 = aiProbeUnsetPoint();
    m3dV p2 = aiProbeUnsetPoint();
    m3dV p3 = aiProbeUnsetPoint();
    m3dV p4 = aiProbeUnsetPoint();
    m3dV p5 = aiProbeUnsetPoint();
    float probeRadius = 0.5f;   // the unit's probe radius
};

// At most aiPROBE_LIST_MAX points; a point past them is dropped.
class aiPROBE_POINTS {
public:
    void Add(const m3dV& point)
    {
        if (m_count < aiPROBE_LIST_MAX)
            m_points[m_count++] = point;
    }
    int32_t Count() const { return m_count; }
    const m3dV& operator[](int32_t i) const { return m_points[i]; }

private:
    m3dV m_points[aiPROBE_LIST_MAX] = {};
    int32_t m_count = 0;
};

// centre + d * radius turned about the axis by a random angle in [0, 360),
// d perpendicular to the axis ((0, -vz, vy) for |vx| < 0.8 of the
// normalised axis v, else (-vy, vx, 0)), normalised, or (1, 0, 0) when it
// cannot be.
m3dV aiRandomCirclePoint(const m3dV& centre, const m3dV& axis, float radius);
// The point of the segment from target to source at most 10 from target.
m3dV aiNearTargetPoint(const m3dV& source, const m3dV& target);
// The fan's ray count for a number of AI units: the whole part of
// 30 / (units + 0.01), clamped to 2..5.
int32_t aiProbeFanRays(int32_t units);
// The live AI units of the AI system (0 without one).
int32_t aiProbeLiveUnits();

class aiCOL_PROBE {
public:
    // Lifetime time + 1.0.
    aiCOL_PROBE(int32_t kind, float time) : m_kind(kind), m_lifetime(time + 1.0f) {}
    // Releases the queries.
    virtual ~aiCOL_PROBE() = default;
    aiCOL_PROBE(const aiCOL_PROBE&) = delete;
    aiCOL_PROBE& operator=(const aiCOL_PROBE&) = delete;

    virtual void Start() = 0;
    // True once the result is final; later polls answer true at once.
    virtual bool Poll() = 0;
    // Deletes the probe's queries.
    virtual void Release() = 0;
    virtual void Setup(const aiPROBE_PARAMS& params) = 0;

    int32_t GetKind() const { return m_kind; }
    bool IsDone() const { return m_done; }
    // A result was set (false for a probe whose unit went).
    bool HasResult() const { return m_hasResult; }
    float GetLifetime() const { return m_lifetime; }
    // Counts the lifetime down; true once it fell below 0.000001 (the
    // owner deletes the probe then).
    bool Age(float dt)
    {
        m_lifetime -= dt;
        return m_lifetime < 0.000001f;
    }

protected:
    void SetLifetime(float lifetime) { m_lifetime = lifetime; }
    // Takes the unit and its instance into the filter's ignored instance.
    void TakeUnit(const aiPROBE_PARAMS& params);
    objINSTANCE* UnitInstance() const;
    // The asker was given and is gone (or dead): the probe ends undone.
    bool UnitGone() const;
    // Whether the probe is over: done already, or its unit went (it then
    // ends with no result and releases its queries).
    bool EndIfOver();
    void MarkDone(bool withResult)
    {
        m_done = true;
        m_hasResult = withResult;
    }
    float Radius() const { return m_radius; }

private:
    int32_t m_kind;
    bool m_done = false;
    bool m_hasResult = false;
    float m_lifetime;
    float m_radius = 0.5f;
    bool m_hadUnit = false;
    dsWEAK_REF<aiUNIT> m_unit;
};

// --- kind 0: ray fans -------------------------------------------------------------------

class aiPROBE_RAYS : public aiCOL_PROBE {
public:
    explicit aiPROBE_RAYS(float time);
    ~aiPROBE_RAYS() override;

    void Release() override;
    float GetResult() const { return m_result; }
    const aiPROBE_POINTS& GetClear() const { return m_clear; }
    const aiPROBE_POINTS& GetHits() const { return m_hits; }
    const m3dV& GetSource() const { return m_source; }
    // The queries submitted and not yet released.
    int32_t QueriesInFlight() const { return m_queries.Count(); }

protected:
    // A query source -> to with the probe's filter, kept until Release.
    cdtDEFERRED_QUERY* Submit(const m3dV& from, const m3dV& to);
    void Finish(float result);

    float m_result = 0.0f;
    aiPROBE_POINTS m_clear;
    aiPROBE_POINTS m_hits;
    m3dV m_source = aiProbeUnsetPoint();
    aiGENERAL_FILTER m_filter;
    dsVECTOR<cdtDEFERRED_QUERY*> m_queries;
};

// One ray from p1 to a random point round p3 (about the axis p5).
class aiPROBE_SINGLE_RAY final : public aiPROBE_RAYS {
public:
    using aiPROBE_RAYS::aiPROBE_RAYS;
    void Setup(const aiPROBE_PARAMS& params) override;
    void Start() override;
    bool Poll() override;
    const m3dV& GetTarget() const { return m_target; }

private:
    m3dV m_target = aiProbeUnsetPoint();
    cdtDEFERRED_QUERY* m_query = nullptr;
};

// The way from p1 to the point 10 from p3, then two spots round p3.
class aiPROBE_NEAR_SPOT final : public aiPROBE_RAYS {
public:
    using aiPROBE_RAYS::aiPROBE_RAYS;
    void Setup(const aiPROBE_PARAMS& params) override;
    void Start() override;
    bool Poll() override;
    bool IsSameSpot() const { return m_sameSpot; }

private:
    m3dV m_near = aiProbeUnsetPoint();
    m3dV m_spots[2] = {aiProbeUnsetPoint(), aiProbeUnsetPoint()};
    bool m_sameSpot = false;
    cdtDEFERRED_QUERY* m_approach = nullptr;
    cdtDEFERRED_QUERY* m_spotQueries[2] = {nullptr, nullptr};
    int32_t m_step = 0;
};

// Rays from p1 to points round the line p2 -> p4.
class aiPROBE_FAN : public aiPROBE_RAYS {
public:
    using aiPROBE_RAYS::aiPROBE_RAYS;
    void Setup(const aiPROBE_PARAMS& params) override;
    void Start() override;
    bool Poll() override;
    int32_t RayCount() const { return m_points.Count(); }
    const m3dV& GetPoint(int32_t i) const { return m_points[i]; }

protected:
    dsVECTOR<m3dV> m_points;
    dsVECTOR<cdtDEFERRED_QUERY*> m_fan;
};

// The way from p1 to the point 10 from p3, then the fan from there.
class aiPROBE_APPROACH_FAN final : public aiPROBE_FAN {
public:
    using aiPROBE_FAN::aiPROBE_FAN;
    void Setup(const aiPROBE_PARAMS& params) override;
    void Start() override;
    bool Poll() override;
    bool IsSameSpot() const { return m_sameSpot; }

private:
    m3dV m_direct = aiProbeUnsetPoint();
    m3dV m_near = aiProbeUnsetPoint();
    bool m_sameSpot = false;
    cdtDEFERRED_QUERY* m_approach = nullptr;
};

// --- kinds 2 to 5: coded results -------------------------------------------------------

class aiPROBE_CODED : public aiCOL_PROBE {
public:
    using aiCOL_PROBE::aiCOL_PROBE;
    // -1 until a result is set.
    int32_t GetCode() const { return m_code; }
    const m3dV& GetPoint() const { return m_point; }

protected:
    void SetCode(int32_t code, const m3dV& point)
    {
        m_code = code;
        m_point = point;
        MarkDone(true);
    }

    int32_t m_code = -1;
    m3dV m_point{0.0f, 0.0f, 0.0f};
};

// What a segment or path probe asks: the asker, its points (two or three
// for a segment, the path's points for a path) and two of the AI's filters.
struct aiPROBE_REQUEST {
    aiPROBE_REQUEST(aiUNIT* asker, const aiQUERY_FILTER& first, const aiQUERY_FILTER& second)
        : unit(asker), firstFilter(first), secondFilter(second)
    {
    }
    aiUNIT* unit;
    int32_t value = 0;
    dsVECTOR<m3dV> points;
    uint8_t reserved = 0;
    uint8_t bodiesFirst = 1;
    aiQUERY_FILTER firstFilter;
    aiQUERY_FILTER secondFilter;
};

// Kind 2 base: the hit entity beside the code and point; setting a result
// releases the queries.
class aiPROBE_HIT : public aiPROBE_CODED {
public:
    explicit aiPROBE_HIT(float time) : aiPROBE_CODED(aiPROBE_KIND_SEGMENT, time) {}
    entENTITY* GetHitEntity() const { return m_entity.Get(); }
    // Setup from parameters does nothing: these probes take a request.
    void Setup(const aiPROBE_PARAMS& params) override { (void)params; }

protected:
    void SetResult(int32_t code, const m3dV& point, entENTITY* entity);

private:
    dsWEAK_REF<entENTITY> m_entity;
};

// The body test: the first live AI unit other than the asker whose body the
// filter accepts and the segment from -> to meets. Whether one did, with its
// hit point and entity.
bool aiProbeBodyTest(const m3dV& from, const m3dV& to, const aiUNIT* asker, aiQUERY_FILTER& filter, m3dV& hitPoint,
                     entENTITY*& hitEntity);

// A segment, with the bodies first when asked.
class aiPROBE_SEGMENT final : public aiPROBE_HIT {
public:
    aiPROBE_SEGMENT(float time, const aiPROBE_REQUEST& request);
    ~aiPROBE_SEGMENT() override;
    void Start() override;
    bool Poll() override;
    void Release() override;

private:
    dsWEAK_REF<aiUNIT> m_asker;
    m3dV m_from = aiProbeUnsetPoint();
    m3dV m_to = aiProbeUnsetPoint();
    m3dV m_extra = aiProbeUnsetPoint();
    bool m_hasExtra = false;
    bool m_bodiesFirst;
    aiQUERY_FILTER m_first;
    aiQUERY_FILTER m_second;
    cdtDEFERRED_QUERY* m_query = nullptr;
};

// A path of points: the level's geometry segment by segment, then the
// bodies in the path's box.
class aiPROBE_PATH final : public aiPROBE_HIT {
public:
    aiPROBE_PATH(float time, const aiPROBE_REQUEST& request);
    ~aiPROBE_PATH() override;
    void Start() override {}
    bool Poll() override;
    void Release() override;
    int32_t GetPhase() const { return m_phase; }

private:
    // Phase 1's start: the bodies collected and tested; whether that ended
    // the probe.
    bool TestBodies();
    bool SegmentsFinished() const;
    // The first hit of the segment queries; whether there was one.
    bool FirstHit(m3dV& point, entENTITY*& entity) const;

    dsVECTOR<m3dV> m_points;
    dsVECTOR<cdtDEFERRED_QUERY*> m_queries;
    aiQUERY_FILTER m_first;
    // The listed bodies, held weakly: the queries over them run later in
    // the frame, and a body removed in between is passed over.
    dsWEAK_REF<objINSTANCE> m_bodies[aiPROBE_PATH_BODIES];
    int32_t m_bodyCount = 0;
    int32_t m_phase = 0;
    bool m_submitted = false;
};

// Kind 3: the hit distance and point, or the whole length and the end.
class aiPROBE_RAY_DISTANCE final : public aiPROBE_CODED {
public:
    explicit aiPROBE_RAY_DISTANCE(float time);
    ~aiPROBE_RAY_DISTANCE() override;
    // From p1 to p2.
    void Setup(const aiPROBE_PARAMS& params) override;
    void Start() override;
    bool Poll() override;
    void Release() override;
    // 888.0 until set.
    float GetValue() const { return m_value; }

private:
    float m_value = 888.0f;
    m3dV m_from = aiProbeUnsetPoint();
    m3dV m_to{0.0f, 0.0f, 0.0f};
    aiGENERAL_FILTER m_filter;
    cdtDEFERRED_QUERY* m_query = nullptr;
};

// Kind 4: the ground within 20 below p1 (code 1 and the point).
class aiPROBE_GROUND final : public aiPROBE_CODED {
public:
    // Lifetime 1.0.
    aiPROBE_GROUND();
    ~aiPROBE_GROUND() override;
    void Setup(const aiPROBE_PARAMS& params) override;
    void Start() override;
    bool Poll() override;
    void Release() override;

private:
    m3dV m_start = aiProbeUnsetPoint();
    aiGENERAL_FILTER m_filter;
    cdtDEFERRED_QUERY* m_query = nullptr;
};

// Kind 5: ground under p1 within 1.0 of its height, then a clear ray from
// just above it to p2 (code 1 and the standing point).
class aiPROBE_STAND_LOOK final : public aiPROBE_CODED {
public:
    explicit aiPROBE_STAND_LOOK(float time);
    void Setup(const aiPROBE_PARAMS& params) override;
    void Start() override;
    bool Poll() override;
    void Release() override;
    int32_t GetPhase() const { return m_phase; }

private:
    aiPROBE_PARAMS m_params;
    m3dV m_p = aiProbeUnsetPoint();
    m3dV m_q = aiProbeUnsetPoint();
    int32_t m_phase = 0;
    aiPROBE_GROUND m_ground;
    aiPROBE_RAY_DISTANCE m_look;
};

// False while the probe is not done; else true with its code (kinds 2 to
// 5; a kind 0 probe gives 1 for a result of 100.0, else 0; -1 without a
// result).
bool aiReadProbeResult(const aiCOL_PROBE& probe, int32_t& code);
