/*
 * Breaks spatial questions of the AI into deferred segment queries and condenses their answers
 * into a percentage or a small code. Setup fixes the points and, for the ray probes, the filter;
 * Start submits; Poll reads the queries once they are finished. The path probe differs: its Start
 * does nothing and Poll submits in two phases. Each probe owns its queries, so hit data has to be
 * read before Release deletes them. Polls open with EndIfOver, which stops a finished or abandoned
 * probe from touching deleted queries. Composite probes reuse simpler ones, by inheritance for the
 * approach fan and by members for stand and look.
 */
#include "engine/ai/ai_probe.h"

#include <algorithm>
#include <cmath>

#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit.h"
#include "engine/col/cdt_result.h"
#include "engine/col/cdt_world.h"
#include "engine/colactor/cdt_deferred_query.h"
#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/obj/obj_instance.h"

namespace {

constexpr float kProbeSame = 0.000001f;
constexpr float kNearDistance = 10.0f;
constexpr float kGroundDrop = 20.0f;
constexpr float kStandHeight = 1.0f;
constexpr float kStandLift = 0.05f;
// The 64-bit type mask is handed to the filter as two 32-bit halves.
constexpr uint32_t kProbeTypesLow = uint32_t(cdtTYPE_MASK_ALL);
constexpr uint32_t kProbeTypesHigh = uint32_t(cdtTYPE_MASK_ALL >> 32);

aiGENERAL_FILTER ProbeFilter()
{
    return aiGENERAL_FILTER(CDTQ_FIRST_HIT, ~0u, kProbeTypesLow, kProbeTypesHigh, nullptr);
}

// Compares per axis with a tiny tolerance, so rounding in a computed point does not make it count
// as a different place.
bool ProbeSamePoint(const m3dV& a, const m3dV& b)
{
    return std::fabs(a.x - b.x) <= kProbeSame && std::fabs(a.y - b.y) <= kProbeSame &&
           std::fabs(a.z - b.z) <= kProbeSame;
}

cdtDEFERRED_QUERY* ProbeSubmit(const m3dV& from, const m3dV& to, cdtFILTER& filter, int32_t count = 0,
                               const dsWEAK_REF<objINSTANCE>* instances = nullptr)
{
    cdtDEFERRED_DESC desc;
    desc.from = from;
    desc.to = to;
    // The reference is weak and does not keep the filter alive. Callers therefore pass a filter
    // that outlives the call: a member of the probe or the static path filter.
    desc.filter = dsWEAK_REF<cdtFILTER>(&filter);
    desc.count = count;
    desc.instances = instances;
    return cdtDEFERRED_QUERY::Submit(desc);
}

// Takes the pointer by reference so the owner's slot becomes null. Deleting null does nothing,
// which lets Release run again on a probe that is already released.
void ProbeDelete(cdtDEFERRED_QUERY*& query)
{
    delete query;
    query = nullptr;
}

// A null query counts as unfinished, so a poll made before a query was stored waits instead of
// dereferencing null.
bool ProbeFinished(const cdtDEFERRED_QUERY* query) { return query && query->IsFinished(); }

// The static filter of the path probe's first phase: the level's own
// geometry of collision type 0x20 only (no instances, no groups).
cdtFILTER& PathGeometryFilter()
{
    // Created on first use and never deleted, so no destructor at program exit can take it away
    // from a query that still refers to it.
    static cdtFILTER* filter = new cdtFILTER(CDTQ_NO_INSTANCES | CDTQ_FIRST_HIT, 0u, 0x20u);
    return *filter;
}

}   // namespace

// --- shared operations --------------------------------------------------------------

m3dV aiRandomCirclePoint(const m3dV& centre, const m3dV& axis, float radius)
{
    m3dV v = axis;
    m3dV d{1.0f, 0.0f, 0.0f};
    if (v.Normalize()) {
        // Both candidates have a zero dot product with v. The choice by v.x keeps the vector from
        // being nearly zero: below 0.8 the y and z parts leave a length above 0.6, otherwise x
        // alone gives at least 0.8. For the axis (0, 1, 0) the result is (0, 0, 1).
        m3dV perpendicular = std::fabs(v.x) < 0.8f ? m3dV{0.0f, -v.z, v.y} : m3dV{-v.y, v.x, 0.0f};
        if (perpendicular.Normalize())
            d = perpendicular;
    } else {
        // An axis that cannot be normalised is replaced by the vertical one, which matches the
        // default d of (1, 0, 0) and gives a horizontal circle.
        v = m3dV{0.0f, 1.0f, 0.0f};
    }
    const m3dV start = centre + d * radius;
    // Draws from the global generator, so each call advances the sequence that its other users
    // see.
    const float degrees = m3dGlobalRand().NextFloatRange(0.0f, 360.0f);
    m3dV out;
    m3dRotateAroundAxis(centre, v, degrees, start, out);
    return out;
}

m3dV aiNearTargetPoint(const m3dV& source, const m3dV& target)
{
    const m3dV along = source - target;
    // With the source 40 away the scale is 0.25 and the point lies 10 from the target. With the
    // source 4 away the scale is capped at 1 and the point is the source itself, which callers
    // detect with ProbeSamePoint. The small addend avoids dividing by zero when both points
    // coincide.
    const float scale = std::min(1.0f, kNearDistance / (along.Length() + 0.000001f));
    return target + along * scale;
}

int32_t aiProbeFanRays(int32_t units)
{
    // More live units mean fewer rays each: 0 units give 3000, clamped to 5; 7 give 4; 10 give 2,
    // because the added 0.01 pulls the quotient just under 3. A negative count is treated as 0.
    const int32_t n = int32_t(30.0f / (float(std::max(units, 0)) + 0.01f));
    return std::clamp(n, 2, 5);
}

int32_t aiProbeLiveUnits()
{
    const aiSYSTEM* system = aiGetSystem();
    if (!system)
        return 0;
    int32_t count = 0;
    // Null entries are skipped. The asker is not excluded, so it counts too while alive.
    for (const aiUNIT_ENTRY* entry : system->GetUnitEntries())
        count += entry && entry->IsAlive() ? 1 : 0;
    return count;
}

// Leaves code untouched when it returns false. The casts rely on the kind alone: kind 0 must be an
// aiPROBE_RAYS and any other kind an aiPROBE_CODED, so a new probe class has to keep to that. A
// fan that is 75 percent clear reads as 0.
bool aiReadProbeResult(const aiCOL_PROBE& probe, int32_t& code)
{
    if (!probe.IsDone())
        return false;
    if (!probe.HasResult())
        code = -1;
    else if (probe.GetKind() == aiPROBE_KIND_RAYS)
        code = static_cast<const aiPROBE_RAYS&>(probe).GetResult() >= 100.0f ? 1 : 0;
    else
        code = static_cast<const aiPROBE_CODED&>(probe).GetCode();
    return true;
}

// --- the base -----------------------------------------------------------------------

void aiCOL_PROBE::TakeUnit(const aiPROBE_PARAMS& params)
{
    m_unit.Set(params.unit);
    // Remembered apart from the weak reference, because an empty reference cannot tell an asker
    // that has gone from one that was never given. Without an asker the probe is never ended by
    // UnitGone.
    m_hadUnit = params.unit != nullptr;
    m_radius = params.probeRadius;
}

objINSTANCE* aiCOL_PROBE::UnitInstance() const
{
    const aiUNIT* unit = m_unit.Get();
    return unit ? unit->GetInstance() : nullptr;
}

bool aiCOL_PROBE::UnitGone() const
{
    if (!m_hadUnit)
        return false;
    const aiUNIT* unit = m_unit.Get();
    return !unit || (unit->GetFlags() & iaFLAG_DEAD);
}

// Called first in each Poll. A result already set survives the asker's later death, since the done
// test comes before the unit test.
bool aiCOL_PROBE::EndIfOver()
{
    if (IsDone())
        return true;
    if (!UnitGone())
        return false;
    Release();
    MarkDone(false);
    return true;
}

// --- kind 0 -------------------------------------------------------------------------

aiPROBE_RAYS::aiPROBE_RAYS(float time) : aiCOL_PROBE(aiPROBE_KIND_RAYS, time), m_filter(ProbeFilter()) {}

// The base destructor releases nothing, so a class that holds queries does it in its own
// destructor. The ray probes derived from this one need none, as their queries all sit in
// m_queries.
aiPROBE_RAYS::~aiPROBE_RAYS() { aiPROBE_RAYS::Release(); }

// m_queries owns the query; the returned pointer is a borrowed alias that dangles after Release.
cdtDEFERRED_QUERY* aiPROBE_RAYS::Submit(const m3dV& from, const m3dV& to)
{
    cdtDEFERRED_QUERY* query = ProbeSubmit(from, to, m_filter);
    m_queries.Push(query);
    return query;
}

void aiPROBE_RAYS::Release()
{
    for (cdtDEFERRED_QUERY*& query : m_queries)
        ProbeDelete(query);
    m_queries.Clear();
}

// Deletes the queries, so hit points must be collected before this call.
void aiPROBE_RAYS::Finish(float result)
{
    m_result = result;
    MarkDone(true);
    Release();
}

void aiPROBE_SINGLE_RAY::Setup(const aiPROBE_PARAMS& params)
{
    // Comes first because UnitInstance and Radius below read what it stores.
    TakeUnit(params);
    m_filter.ignoredInstance = UnitInstance();
    m_filter.HoldIgnored();
    m_source = params.p1;
    m_target = aiRandomCirclePoint(params.p3, params.p5, Radius());
}

void aiPROBE_SINGLE_RAY::Start() { m_query = Submit(m_source, m_target); }

bool aiPROBE_SINGLE_RAY::Poll()
{
    if (EndIfOver())
        return true;
    if (!ProbeFinished(m_query))
        return false;
    if (m_query->HasHit()) {
        m_hits.Add(cdtDEFERRED_QUERY::HitPoint(m_query));
        Finish(0.0f);
    } else {
        m_clear.Add(m_target);
        Finish(100.0f);
    }
    // Finish has deleted the query this pointer referred to.
    m_query = nullptr;
    return true;
}

void aiPROBE_NEAR_SPOT::Setup(const aiPROBE_PARAMS& params)
{
    TakeUnit(params);
    m_filter.ignoredInstance = UnitInstance();
    m_filter.HoldIgnored();
    m_source = params.p1;
    m_near = aiNearTargetPoint(params.p1, params.p3);
    // True when the source is already within 10 of the target; the approach ray would then have no
    // length and is left out.
    m_sameSpot = ProbeSamePoint(m_source, m_near);
    m_spots[0] = aiRandomCirclePoint(params.p3, params.p5, Radius());
    m_spots[1] = aiRandomCirclePoint(params.p3, params.p5, Radius());
}

// Submits all rays together, so the spot rays are already under way while the approach is judged.
// Their answers count only if the approach turns out clear.
void aiPROBE_NEAR_SPOT::Start()
{
    if (!m_sameSpot)
        m_approach = Submit(m_source, m_near);
    m_spotQueries[0] = Submit(m_near, m_spots[0]);
    m_spotQueries[1] = Submit(m_near, m_spots[1]);
    m_step = m_sameSpot ? 1 : 0;
}

bool aiPROBE_NEAR_SPOT::Poll()
{
    if (EndIfOver())
        return true;
    // The steps fall through, so a single poll can pass several of them when the queries are
    // already finished.
    if (m_step == 0) {
        if (!ProbeFinished(m_approach))
            return false;
        if (m_approach->HasHit()) {
            m_hits.Add(cdtDEFERRED_QUERY::HitPoint(m_approach));
            Finish(0.0f);
            return true;
        }
        m_step = 1;
    }
    if (m_step == 1) {
        if (!ProbeFinished(m_spotQueries[0]))
            return false;
        if (!m_spotQueries[0]->HasHit()) {
            m_clear.Add(m_spots[0]);
            // One clear spot is enough. The second spot's query may still be pending here and is
            // deleted with the rest.
            Finish(100.0f);
            return true;
        }
        m_hits.Add(cdtDEFERRED_QUERY::HitPoint(m_spotQueries[0]));
        m_step = 2;
    }
    if (!ProbeFinished(m_spotQueries[1]))
        return false;
    if (m_spotQueries[1]->HasHit()) {
        m_hits.Add(cdtDEFERRED_QUERY::HitPoint(m_spotQueries[1]));
        Finish(0.0f);
    } else {
        m_clear.Add(m_spots[1]);
        Finish(100.0f);
    }
    return true;
}

void aiPROBE_FAN::Setup(const aiPROBE_PARAMS& params)
{
    TakeUnit(params);
    m_filter.ignoredInstance = UnitInstance();
    m_filter.HoldIgnored();
    m_source = params.p1;
    const int32_t n = aiProbeFanRays(aiProbeLiveUnits());
    // Divides by n, not n - 1, so the circle centres start at p2 and stop one step short of p4:
    // with 4 rays they lie at 0, 1/4, 1/2 and 3/4 of the line.
    const m3dV step = (params.p4 - params.p2) * (1.0f / float(n));
    m_points.Clear();
    for (int32_t i = 0; i < n; ++i)
        m_points.Push(aiRandomCirclePoint(params.p2 + step * float(i), params.p5, Radius()));
}

void aiPROBE_FAN::Start()
{
    m_fan.Clear();
    for (const m3dV& point : m_points)
        m_fan.Push(Submit(m_source, point));
}

bool aiPROBE_FAN::Poll()
{
    if (EndIfOver())
        return true;
    // Waits for the whole fan, since the result is a share of all rays.
    for (const cdtDEFERRED_QUERY* query : m_fan)
        if (!ProbeFinished(query))
            return false;
    int32_t clear = 0;
    for (int32_t i = 0; i < m_fan.Count(); ++i) {
        if (m_fan[i]->HasHit()) {
            m_hits.Add(cdtDEFERRED_QUERY::HitPoint(m_fan[i]));
        } else {
            // m_fan and m_points were filled in the same order, so index i names the ray and its
            // end point.
            m_clear.Add(m_points[i]);
            ++clear;
        }
    }
    // Keeps the division valid for an empty fan, which gives 0.
    const int32_t n = std::max<int32_t>(m_fan.Count(), 1);
    m_fan.Clear();
    // Multiplying before dividing makes a fully clear fan exactly 100, which aiReadProbeResult
    // compares against; 3 clear of 4 gives 75.
    Finish(float(clear) * 100.0f / float(n));
    return true;
}

void aiPROBE_APPROACH_FAN::Setup(const aiPROBE_PARAMS& params)
{
    m_direct = params.p1;
    m_near = aiNearTargetPoint(params.p1, params.p3);
    m_sameSpot = ProbeSamePoint(m_direct, m_near);
    aiPROBE_PARAMS fan = params;
    // The fan starts at the near point, so GetSource returns that point and not the asker's p1.
    fan.p1 = m_near;
    aiPROBE_FAN::Setup(fan);
}

void aiPROBE_APPROACH_FAN::Start()
{
    if (!m_sameSpot)
        m_approach = Submit(m_direct, m_near);
    aiPROBE_FAN::Start();
}

bool aiPROBE_APPROACH_FAN::Poll()
{
    if (EndIfOver())
        return true;
    // Null when the approach was skipped. Otherwise the pointer stays set and this test is
    // repeated on each poll until the fan finishes, which is harmless as the query lives until
    // then.
    if (m_approach) {
        if (!ProbeFinished(m_approach))
            return false;
        if (m_approach->HasHit()) {
            m_hits.Add(cdtDEFERRED_QUERY::HitPoint(m_approach));
            m_fan.Clear();
            Finish(0.0f);
            return true;
        }
    }
    return aiPROBE_FAN::Poll();
}

// --- kind 2 -------------------------------------------------------------------------

void aiPROBE_HIT::SetResult(int32_t code, const m3dV& point, entENTITY* entity)
{
    m_entity.Set(entity);
    // Stores the point before Release, because the caller may have read it from a query that
    // Release deletes.
    SetCode(code, point);
    Release();
}

// Runs at once, without a deferred query. It returns the first body met in list order, not the
// nearest one, and leaves both outputs alone when nothing is hit.
bool aiProbeBodyTest(const m3dV& from, const m3dV& to, const aiUNIT* asker, aiQUERY_FILTER& filter, m3dV& hitPoint,
                     entENTITY*& hitEntity)
{
    const aiSYSTEM* system = aiGetSystem();
    if (!system)
        return false;
    for (const aiUNIT_ENTRY* entry : system->GetUnitEntries()) {
        aiUNIT* unit = entry && entry->IsAlive() ? entry->GetUnit() : nullptr;
        objINSTANCE* body = unit && unit != asker ? unit->GetInstance() : nullptr;
        if (!body || !filter.AcceptInstance(body))
            continue;
        cdtRESULT result;
        result.Clear();
        if (body->SegmentTestFrom(from, to, &filter, result)) {
            hitPoint = result.point;
            hitEntity = unit;
            return true;
        }
    }
    return false;
}

aiPROBE_SEGMENT::aiPROBE_SEGMENT(float time, const aiPROBE_REQUEST& request)
    : aiPROBE_HIT(time), m_asker(request.unit), m_bodiesFirst(request.bodiesFirst != 0), m_first(request.firstFilter),
      m_second(request.secondFilter)
{
    m_first.HoldIgnored();
    m_second.HoldIgnored();
    // Temporary parameters that carry just the unit, so the asker is tracked as in the other
    // probes.
    aiPROBE_PARAMS params;
    params.unit = request.unit;
    TakeUnit(params);
    if (request.points.Count() > 0)
        m_from = request.points[0];
    if (request.points.Count() > 1)
        m_to = request.points[1];
    if (request.points.Count() > 2) {
        m_extra = request.points[2];
        m_hasExtra = true;
    }
}

aiPROBE_SEGMENT::~aiPROBE_SEGMENT() { aiPROBE_SEGMENT::Release(); }

void aiPROBE_SEGMENT::Release() { ProbeDelete(m_query); }

void aiPROBE_SEGMENT::Start()
{
    if (m_bodiesFirst) {
        m3dV point;
        entENTITY* entity = nullptr;
        // The body test runs to the third point when there is one and uses the second filter,
        // while the deferred query below runs to the second point with the first filter.
        if (aiProbeBodyTest(m_from, m_hasExtra ? m_extra : m_to, m_asker.Get(), m_second, point, entity)) {
            SetResult(0, point, entity);
            // The probe is already done and no query exists; the next Poll returns true through
            // EndIfOver.
            return;
        }
    }
    m_query = ProbeSubmit(m_from, m_to, m_first);
}

bool aiPROBE_SEGMENT::Poll()
{
    if (EndIfOver())
        return true;
    if (!ProbeFinished(m_query))
        return false;
    if (m_query->HasHit())
        SetResult(0, cdtDEFERRED_QUERY::HitPoint(m_query), cdtDEFERRED_QUERY::HitObject(m_query));
    else
        SetResult(1, m3dV{0.0f, 0.0f, 0.0f}, nullptr);
    return true;
}

aiPROBE_PATH::aiPROBE_PATH(float time, const aiPROBE_REQUEST& request)
    : aiPROBE_HIT(time), m_points(request.points), m_first(request.firstFilter)
{
    m_first.HoldIgnored();
    aiPROBE_PARAMS params;
    params.unit = request.unit;
    TakeUnit(params);
}

aiPROBE_PATH::~aiPROBE_PATH() { aiPROBE_PATH::Release(); }

void aiPROBE_PATH::Release()
{
    for (cdtDEFERRED_QUERY*& query : m_queries)
        ProbeDelete(query);
    m_queries.Clear();
}

bool aiPROBE_PATH::SegmentsFinished() const
{
    for (const cdtDEFERRED_QUERY* query : m_queries)
        if (!ProbeFinished(query))
            return false;
    return true;
}

// Queries were pushed in path order, so this finds the hit on the earliest blocked segment. Call
// it only after SegmentsFinished is true.
bool aiPROBE_PATH::FirstHit(m3dV& point, entENTITY*& entity) const
{
    for (const cdtDEFERRED_QUERY* query : m_queries)
        if (query->HasHit()) {
            point = cdtDEFERRED_QUERY::HitPoint(query);
            entity = cdtDEFERRED_QUERY::HitObject(query);
            return true;
        }
    return false;
}

bool aiPROBE_PATH::TestBodies()
{
    // Needs at least two points; Poll ends shorter paths before getting here.
    const int32_t segments = m_points.Count() - 1;
    m3dBOX box{m_points[0], m_points[0]};
    for (const m3dV& p : m_points) {
        box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z)};
        box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z)};
    }
    objINSTANCE* found[aiPROBE_PATH_BODIES];
    // The box spans the whole path, so it can hold bodies far from any segment; the segment tests
    // that follow sort those out.
    const int32_t count = cdtWORLD::CollectInBox(box, &m_first, found, aiPROBE_PATH_BODIES);
    // AI units' bodies are tested at once, segment by segment; the others
    // go to the world as listed instances of one query per segment.
    m_bodyCount = 0;
    for (int32_t i = 0; i < count; ++i) {
        objINSTANCE* body = found[i];
        entENTITY* entity = body ? body->GetEntity() : nullptr;
        // An instance without an entity gives null here too and is handled like any other body
        // that is not an AI unit.
        aiUNIT* unit = dynamic_cast<aiUNIT*>(entity);
        if (!unit) {
            // Cannot overflow: m_bodies has the same size as found.
            m_bodies[m_bodyCount++].Set(body);
            continue;
        }
        for (int32_t s = 0; s < segments; ++s) {
            cdtRESULT result;
            result.Clear();
            if (body->SegmentTestFrom(m_points[s], m_points[s + 1], &m_first, result)) {
                SetResult(0, result.point, unit);
                return true;
            }
        }
    }
    // No AI unit was hit and no other body is left to ask about, so the path is clear without a
    // second round of queries.
    if (m_bodyCount == 0) {
        SetResult(1, m3dV{0.0f, 0.0f, 0.0f}, nullptr);
        return true;
    }
    for (int32_t s = 0; s < segments; ++s)
        m_queries.Push(ProbeSubmit(m_points[s], m_points[s + 1], m_first, m_bodyCount, m_bodies));
    return false;
}

bool aiPROBE_PATH::Poll()
{
    if (EndIfOver())
        return true;
    // Fewer than two points make no segment, and the path counts as clear.
    if (m_points.Count() < 2) {
        SetResult(1, m3dV{0.0f, 0.0f, 0.0f}, nullptr);
        return true;
    }
    // The first poll submits one geometry query per segment, 3 for a path of 4 points, and later
    // polls wait for them.
    if (!m_submitted) {
        for (int32_t s = 0; s + 1 < m_points.Count(); ++s)
            m_queries.Push(ProbeSubmit(m_points[s], m_points[s + 1], PathGeometryFilter()));
        m_submitted = true;
        return false;
    }
    if (!SegmentsFinished())
        return false;
    m3dV point;
    entENTITY* entity = nullptr;
    if (FirstHit(point, entity)) {
        SetResult(0, point, entity);
        return true;
    }
    // Empties m_queries before TestBodies fills the same list with the body queries; otherwise the
    // finished geometry queries would be mixed with them.
    Release();
    if (m_phase == 0) {
        m_phase = 1;
        // False here means body queries are now pending, and the following polls wait for them in
        // phase 1.
        return TestBodies();
    }
    SetResult(1, m3dV{0.0f, 0.0f, 0.0f}, nullptr);
    return true;
}

// --- kinds 3, 4 and 5 -----------------------------------------------------------------

aiPROBE_RAY_DISTANCE::aiPROBE_RAY_DISTANCE(float time)
    : aiPROBE_CODED(aiPROBE_KIND_RAY_DISTANCE, time), m_filter(ProbeFilter())
{
}

aiPROBE_RAY_DISTANCE::~aiPROBE_RAY_DISTANCE() { aiPROBE_RAY_DISTANCE::Release(); }

void aiPROBE_RAY_DISTANCE::Setup(const aiPROBE_PARAMS& params)
{
    TakeUnit(params);
    m_filter.ignoredInstance = UnitInstance();
    m_filter.HoldIgnored();
    m_from = params.p1;
    m_to = params.p2;
}

void aiPROBE_RAY_DISTANCE::Start() { m_query = ProbeSubmit(m_from, m_to, m_filter); }

void aiPROBE_RAY_DISTANCE::Release() { ProbeDelete(m_query); }

bool aiPROBE_RAY_DISTANCE::Poll()
{
    if (EndIfOver())
        return true;
    if (!ProbeFinished(m_query))
        return false;
    if (m_query->HasHit()) {
        m_value = cdtDEFERRED_QUERY::HitDistance(m_query);
        SetCode(0, cdtDEFERRED_QUERY::HitPoint(m_query));
    } else {
        // With nothing hit the value is the full length: from (0, 0, 0) to (3, 0, 4) it is 5.
        m_value = (m_to - m_from).Length();
        SetCode(1, m_to);
    }
    Release();
    return true;
}

aiPROBE_GROUND::aiPROBE_GROUND() : aiPROBE_CODED(aiPROBE_KIND_GROUND, 0.0f), m_filter(ProbeFilter())
{
    SetLifetime(1.0f);
}

aiPROBE_GROUND::~aiPROBE_GROUND() { aiPROBE_GROUND::Release(); }

void aiPROBE_GROUND::Setup(const aiPROBE_PARAMS& params)
{
    TakeUnit(params);
    m_filter.ignoredInstance = UnitInstance();
    m_filter.HoldIgnored();
    m_start = params.p1;
}

// Casts straight down: a start at height 5 is searched to height -15.
void aiPROBE_GROUND::Start() { m_query = ProbeSubmit(m_start, m_start + m3dV{0.0f, -kGroundDrop, 0.0f}, m_filter); }

void aiPROBE_GROUND::Release() { ProbeDelete(m_query); }

bool aiPROBE_GROUND::Poll()
{
    if (EndIfOver())
        return true;
    if (!ProbeFinished(m_query))
        return false;
    // The codes run opposite to the ray probes: here a hit is the wanted outcome and gives 1.
    if (m_query->HasHit())
        SetCode(1, cdtDEFERRED_QUERY::HitPoint(m_query));
    else
        SetCode(0, m3dV{0.0f, 0.0f, 0.0f});
    Release();
    return true;
}

aiPROBE_STAND_LOOK::aiPROBE_STAND_LOOK(float time) : aiPROBE_CODED(aiPROBE_KIND_STAND_LOOK, time), m_look(time) {}

void aiPROBE_STAND_LOOK::Setup(const aiPROBE_PARAMS& params)
{
    TakeUnit(params);
    m_params = params;
    m_p = params.p1;
    m_q = params.p2;
    // Only the ground probe can be set up now, because the look ray starts from the point that
    // probe finds.
    aiPROBE_PARAMS ground = params;
    ground.p1 = m_p;
    m_ground.Setup(ground);
}

void aiPROBE_STAND_LOOK::Start() { m_ground.Start(); }

void aiPROBE_STAND_LOOK::Release()
{
    m_ground.Release();
    m_look.Release();
}

bool aiPROBE_STAND_LOOK::Poll()
{
    if (EndIfOver())
        return true;
    if (m_phase == 0) {
        if (!m_ground.Poll())
            return false;
        // The ray runs downward, so this limits how far p1 may hang above the ground: with p1 at
        // height 3.0, ground at 2.2 is accepted and ground at 1.7 is not.
        const bool standing =
            m_ground.HasResult() && m_ground.GetCode() == 1 && std::fabs(m_ground.GetPoint().y - m_p.y) <= kStandHeight;
        if (!standing) {
            SetCode(0, m3dV{0.0f, 0.0f, 0.0f});
            return true;
        }
        // Raises the start off the surface so the look ray does not begin in the ground it stands
        // on. The raised point is also what the probe reports: ground at 2.2 gives 2.25.
        m_p = m_ground.GetPoint() + m3dV{0.0f, kStandLift, 0.0f};
        aiPROBE_PARAMS look = m_params;
        look.p1 = m_p;
        look.p2 = m_q;
        m_look.Setup(look);
        m_look.Start();
        m_phase = 1;
        return false;
    }
    if (!m_look.Poll())
        return false;
    // Code 1 of the look probe means that nothing was hit on the way to p2.
    if (m_look.HasResult() && m_look.GetCode() == 1)
        SetCode(1, m_p);
    else
        SetCode(0, m3dV{0.0f, 0.0f, 0.0f});
    return true;
}
