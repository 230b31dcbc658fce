/*
 * Keeps a danger value per registered navigation node and weighs arbitrary points. Sources (a
 * unit, a line from a unit to its second point, a watched object) turn distance into a weight, and
 * a node's value is their sum. Update first refreshes the sources and deletes finished ones, then
 * recomputes a limited number of entries from a cursor kept between updates, so a stored value can
 * lag behind its sources. ValueFor reads the sources directly instead. Removal notices only mark
 * sources finished; the next Update frees them. The two proximity functions share the curves but
 * read the AI system's records, not the map.
 */
#include "engine/ai/ai_danger_map.h"

#include <cmath>

#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_game_info.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/obj/obj_instance.h"

namespace {

// A unit of the opponents' team ("OPP", its game information).
bool IsOpponent(aiUNIT& unit)
{
    static const dsSTRID opponents("OPP");
    const propGAME_INFO_IFACE* info = unit.GetCachedProp();
    return info && info->GetTeam() == opponents;
}

constexpr int32_t kEntryReserve = 1024;
constexpr int32_t kSourceReserve = 64;
// A segment shorter than this (squared) cannot be tested.
constexpr float kMinSegmentSq = 1e-12f;
// The object watch's reach and its refresh after a move.
constexpr float kObjectReach = 7.0f;
constexpr float kObjectRefresh = 0.3f;
// A time at or below this has run out.
constexpr float kDangerMapRunOut = 0.000001f;
// The squared speeds of an object that has nearly stopped.
constexpr float kStillLowSq = 0.000001f;
constexpr float kStillHighSq = 0.0001f;

float DistanceSq(const m3dV& a, const m3dV& b) { return (a - b).LengthSq(); }

// The squared distance from p to the segment a-b; false when the segment
// is too short or not finite to test.
bool SegmentDistanceSq(const m3dV& p, const m3dV& a, const m3dV& b, float& out)
{
    const m3dV ab = b - a;
    const float lengthSq = ab.LengthSq();
    // Written as a negated comparison so that a NaN length is refused too; the second test refuses
    // infinity. `out` is left untouched on failure.
    if (!(lengthSq > kMinSegmentSq) || !std::isfinite(lengthSq))
        return false;
    // The projection is clamped to the segment's ends. For a = (0,0,0), b = (4,0,0), p = (6,3,0),
    // t is 24 / 16 = 1.5, clamped to 1, so the nearest point is b and the result 4 + 9 = 13.
    float t = m3dV::Dot(p - a, ab) / lengthSq;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    out = DistanceSq(p, a + ab * t);
    return true;
}

// A null entity or one without an instance gives the world origin, not a failure.
m3dV InstancePosition(entENTITY* entity)
{
    m3dV position = {0.0f, 0.0f, 0.0f};
    if (objINSTANCE* instance = entity ? entity->GetInstance() : nullptr)
        instance->GetPos(position);
    return position;
}

navMANAGER* CurrentManager()
{
    aiSYSTEM* system = aiGetSystem();
    return system ? system->GetNavManager() : nullptr;
}

navNODE* CurrentNode(uint16_t id)
{
    aiSYSTEM* system = aiGetSystem();
    // The "no node" mark is an unsigned 16-bit id; passed on as it is, it would widen to an
    // ordinary non-negative index.
    return system ? system->GetNavNode(id == navNO_NODE ? -1 : id) : nullptr;
}

aiDANGER_CURVES* BuildCurves()
{
    auto* curves = new aiDANGER_CURVES();
    // The keys are squared distances, since callers pass DistanceSq without taking a root: the
    // unit curve's last key, 2, is a distance of about 1.41.
    m3dSplineFromText("0;100|1;50|2;0", curves->unit);
    m3dSplineFromText("0;100|1;50|2;0", curves->player);
    m3dSplineFromText("0;16|2;12|2.5;0", curves->line);
    return curves;
}

}   // namespace

const aiDANGER_CURVES& aiDangerCurves()
{
    // Made once and kept: sources of maps that outlive one another share it.
    static const aiDANGER_CURVES* curves = BuildCurves();
    return *curves;
}

// --- sources -------------------------------------------------------------------------------

aiDANGER_UNIT::aiDANGER_UNIT(aiUNIT* unit) : m_unit(unit) {}

void aiDANGER_UNIT::Update(float dt)
{
    (void)dt;
    const aiUNIT* unit = m_unit.Get();
    if (!unit)
        SetFinished();
    else
        m_centre = unit->GetPosition();
}

float aiDANGER_UNIT::ValueAt(const m3dV& point) const
{
    return aiDangerCurves().unit.Evaluate(DistanceSq(point, m_centre));
}

void aiDANGER_UNIT::OnObjectRemoved(iaOBJECT* object)
{
    // Only marks the source: the map is walking its source list during this call, so deletion
    // waits for UpdateSources.
    if (aiIsBrain(object) && object == static_cast<iaOBJECT*>(m_unit.Get()))
        SetFinished();
}

aiDANGER_LINE::aiDANGER_LINE(aiDANGER_UNIT* unitSource) : m_unitSource(unitSource) {}

void aiDANGER_LINE::Update(float dt)
{
    (void)dt;
    if (IsFinished())
        return;
    const aiDANGER_UNIT* source = m_unitSource.Get();
    const aiUNIT* unit = source ? source->GetUnit() : nullptr;
    // The line has no life of its own: it ends as soon as its unit source is gone or finished, or
    // the unit itself no longer exists.
    if (!source || source->IsFinished() || !unit) {
        SetFinished();
        return;
    }
    m_start = source->GetCentre();
    m_end = unit->GetSecondPoint();
}

float aiDANGER_LINE::ValueAt(const m3dV& point) const
{
    float distSq = 0.0f;
    return SegmentDistanceSq(point, m_start, m_end, distSq) ? aiDangerCurves().line.Evaluate(distSq) : 0.0f;
}

void aiDANGER_LINE::OnObjectRemoved(iaOBJECT* object)
{
    (void)object;
    // This works at once only if the unit source has already heard of the removal. If the line is
    // told first, its next Update finishes it.
    const aiDANGER_UNIT* source = m_unitSource.Get();
    if (!source || source->IsFinished())
        SetFinished();
}

aiDANGER_OBJECT::aiDANGER_OBJECT(entENTITY* entity) : aiDANGER_OBJECT(entity, InstancePosition(entity)) {}

// The given point stays the centre until Update first reads the instance's position, so an object
// can be weighed at a place it has not reached yet.
aiDANGER_OBJECT::aiDANGER_OBJECT(entENTITY* entity, const m3dV& point) : m_target(entity), m_centre(point) {}

void aiDANGER_OBJECT::Update(float dt)
{
    m3dCountDown(m_life, dt);
    m3dCountDown(m_refresh, dt);
    const bool refreshDue = m_refresh < kDangerMapRunOut;
    if (m_life < kDangerMapRunOut) {
        SetFinished();
        return;
    }
    entENTITY* entity = m_target.Get();
    objINSTANCE* instance = entity ? entity->GetInstance() : nullptr;
    // Without an instance the source keeps its last centre and goes on weighing there until its
    // life runs out.
    if (!instance)
        return;
    const float speedSq = instance->GetVelocity().LengthSq();
    // The first refresh needs a speed strictly between 0.001 and 0.01, the moment the object is
    // coming to rest. After that the position is also read again whenever the 0.3 countdown runs
    // out, whatever the speed.
    if ((m_refreshed && refreshDue) || (speedSq > kStillLowSq && speedSq < kStillHighSq)) {
        instance->GetPos(m_centre);
        m_refreshed = true;
        m_refresh = kObjectRefresh;
    }
}

float aiDANGER_OBJECT::ValueAt(const m3dV& point) const
{
    return aiDangerObjectWeight(std::sqrt(DistanceSq(point, m_centre)));
}

void aiDANGER_OBJECT::OnObjectRemoved(iaOBJECT* object)
{
    if (static_cast<iaOBJECT*>(m_target.Get()) == object)
        SetFinished();
}

float aiDangerObjectWeight(float distance)
{
    // Weighs 350 at distance 0 and 250 at 4, nears 175 just below 7, then drops straight to 0 from
    // 7 on.
    return distance < kObjectReach ? 50.0f * (kObjectReach - distance * 0.5f) : 0.0f;
}

float aiDangerUnitWeight(float distanceSq) { return aiDangerCurves().unit.Evaluate(distanceSq); }
float aiDangerPlayerWeight(float distanceSq) { return aiDangerCurves().player.Evaluate(distanceSq); }

// Scales by 0.02 and rounds up to a step of 0.25, with a floor of 0.05. So 2 gives 0.04 and
// returns 0.05, while 60 gives 1.2, which is 4.8 steps, rounded up to 5, and returns 1.25.
float aiDangerQuantise(float x)
{
    const float scaled = 0.02f * x;
    if (scaled < 0.05f)
        return 0.05f;
    return std::ceil(scaled / 0.25f) * 0.25f;
}

// --- map -----------------------------------------------------------------------------------

aiDANGER_MAP::aiDANGER_MAP()
{
    m_entries.Reserve(kEntryReserve);
    m_sources.Reserve(kSourceReserve);
    // Builds the shared curves now, so the text is not parsed during the first query.
    aiDangerCurves();
}

aiDANGER_MAP::~aiDANGER_MAP() { Clear(); }

void aiDANGER_MAP::Clear()
{
    for (aiDANGER_SOURCE* source : m_sources)
        delete source;
    m_sources.Destroy();
    m_entries.Destroy();
}

// Sets the end mark just behind the cursor without moving the cursor. With the cursor at 2 of 5
// entries the mark is 1: the pass handles 2, 3, 4 and 0 and ends on reaching 1, where the next one
// begins. With no entries and the cursor at 0 the mark is -1, which means done.
void aiDANGER_MAP::RestartPass() { m_passEnd = m_cursor > 0 ? m_cursor - 1 : m_entries.Count() - 1; }

void aiDANGER_MAP::Update(float dt)
{
    // Without a navigation manager the sources are not updated either, so their countdowns stand
    // still.
    if (!CurrentManager())
        return;
    UpdateSources(dt);
    if (m_cursor >= m_entries.Count())
        m_cursor = 0;
    if (m_passEnd >= m_entries.Count())
        m_passEnd = 0;
    ProcessEntries(aiDANGER_BUDGET);
}

void aiDANGER_MAP::UpdateSources(float dt)
{
    for (aiDANGER_SOURCE* source : m_sources)
        source->Update(dt);
    int32_t i = 0;
    while (i < m_sources.Count()) {
        if (!m_sources[i]->IsFinished()) {
            ++i;
            continue;
        }
        delete m_sources[i];
        // The last source fills the gap and `i` stays, so the moved one is tested next. This does
        // not keep the order of the list, so a line may come to be updated before its unit source
        // and then uses the centre of the update before.
        m_sources[i] = m_sources.Last();
        m_sources.Pop();
    }
    // Sources may have moved, so the values need another round. As the cursor is kept, a budget
    // smaller than the list still works its way through it over several updates.
    if (!m_sources.IsEmpty())
        RestartPass();
}

void aiDANGER_MAP::ProcessEntries(int32_t budget)
{
    while (budget > 0 && !IsPassDone()) {
        // Entries without a node or with a disabled shape cost no budget, so a run of them does
        // not use up the update's share.
        if (RecomputeEntry())
            --budget;
        m_cursor = m_cursor + 1 < m_entries.Count() ? m_cursor + 1 : 0;
        if (m_cursor == m_passEnd)
            m_passEnd = -1;
    }
}

bool aiDANGER_MAP::RecomputeEntry()
{
    aiDANGER_ENTRY& entry = m_entries[m_cursor];
    const navNODE* node = CurrentNode(entry.nodeId);
    // The entry keeps its former value while its shape is disabled.
    if (!node || !node->GetShape()->IsEnabled())
        return false;
    m3dV centre;
    node->GetCenter(centre);
    float value = 0.0f;
    for (const aiDANGER_SOURCE* source : m_sources)
        value += source->ValueAt(centre);
    entry.value = value;
    return true;
}

float aiDANGER_MAP::ValueFor(const aiUNIT* unit, const m3dV& point) const
{
    float value = 0.0f;
    for (const aiDANGER_SOURCE* source : m_sources) {
        // OnObjectRemoved can finish a source between updates, and it stays listed until the next
        // Update.
        if (source->IsFinished())
            continue;
        const auto* unitSource = dynamic_cast<const aiDANGER_UNIT*>(source);
        if (!unitSource)
            if (const auto* line = dynamic_cast<const aiDANGER_LINE*>(source))
                unitSource = line->GetUnitSource();
        // A unit is not endangered by itself: both its own source and the line hanging on that
        // source are left out. With a null unit nothing is left out.
        if (unit && unitSource && unitSource->GetUnit() == unit)
            continue;
        value += source->ValueAt(point);
    }
    return value;
}

// The list owns both sources. There is no test for duplicates: a second call for the same unit
// adds its weight again.
void aiDANGER_MAP::AddUnitSources(aiUNIT* unit)
{
    if (!unit)
        return;
    auto* unitSource = new aiDANGER_UNIT(unit);
    m_sources.Push(unitSource);
    if (!(unit->GetAiData().flags & aiDATA_MELEE_UNIT) && IsOpponent(*unit))
        m_sources.Push(new aiDANGER_LINE(unitSource));
}

void aiDANGER_MAP::AddObjectSource(entENTITY* entity)
{
    if (entity)
        m_sources.Push(new aiDANGER_OBJECT(entity));
}

void aiDANGER_MAP::OnObjectRemoved(iaOBJECT* object)
{
    for (aiDANGER_SOURCE* source : m_sources)
        source->OnObjectRemoved(object);
}

void aiDANGER_MAP::ReserveExactly(int32_t needed)
{
    if (m_entries.Capacity() < needed)
        m_entries.Reserve(needed);
}

void aiDANGER_MAP::AppendEntry(int16_t system, int16_t local, uint16_t nodeId)
{
    aiDANGER_ENTRY entry;
    entry.localIndex = local;
    entry.nodeId = nodeId;
    entry.system = system;
    const int32_t index = m_entries.Push(entry);
    // The index is only a hint for FindEntry. One too large for 16 bits is cut, fails the checks
    // there and costs a linear search, not a wrong entry.
    if (navNODE* node = CurrentNode(nodeId))
        node->cachedIndex = static_cast<int16_t>(index);
}

void aiDANGER_MAP::RegisterNavSystem(int16_t index)
{
    navMANAGER* manager = CurrentManager();
    navSYSTEM* record = manager ? manager->GetSystemAt(index) : nullptr;
    if (!record)
        return;
    const int32_t n = record->NodeCount();
    ReserveExactly(m_entries.Count() + n);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t id = record->GlobalIdAt(i);
        AppendEntry(index, static_cast<int16_t>(i), id < 0 ? navNO_NODE : static_cast<uint16_t>(id));
    }
    record->notifyPenalties = 1;
    RestartPass();
}

void aiDANGER_MAP::AddNodes(int16_t system, int16_t localA, int16_t localB, uint16_t nodeA, uint16_t nodeB)
{
    ReserveExactly(m_entries.Count() + 2);
    if (localA >= 0)
        AppendEntry(system, localA, nodeA);
    if (localB >= 0)
        AppendEntry(system, localB, nodeB);
    RestartPass();
}

// Call it while the manager still holds the system: without its record no entry is erased.
void aiDANGER_MAP::UnregisterNavSystem(int16_t index)
{
    navMANAGER* manager = CurrentManager();
    navSYSTEM* record = manager ? manager->GetSystemAt(index) : nullptr;
    if (!record)
        return;
    int32_t i = 0;
    while (i < m_entries.Count()) {
        if (m_entries[i].system != index) {
            ++i;
            continue;
        }
        int32_t run = 1;
        // Neighbouring entries of the system are erased in one go. For systems 1 1 2 2 1, removing
        // 2 erases two entries at index 2. Entries behind them shift, so their nodes' cached
        // indices go stale until FindEntry renews them.
        while (i + run < m_entries.Count() && m_entries[i + run].system == index)
            ++run;
        m_entries.Erase(i, run);
    }
    record->notifyPenalties = 0;
    RestartPass();
}

// The returned pointer points into the entry array, so do not keep it across registering or
// unregistering nodes.
aiDANGER_ENTRY* aiDANGER_MAP::FindEntry(navNODE* node)
{
    if (!node || (node->flags & navNODE_BLOCKED_MASK))
        return nullptr;
    if ((node->flags & navNODE_OBJECT_BOUND) && (node->GetShape()->IsBroken() || !node->GetShape()->IsEnabled()))
        return nullptr;
    navMANAGER* manager = CurrentManager();
    const int32_t id = manager ? manager->GetNodeId(node) : -1;
    if (id < 0)
        return nullptr;
    const uint16_t nodeId = static_cast<uint16_t>(id);
    const int32_t cached = node->cachedIndex;
    // The node id is compared because erasing may have put another node's entry at the cached
    // index.
    if (cached >= 0 && cached < m_entries.Count() && m_entries[cached].nodeId == nodeId)
        return &m_entries[cached];
    for (int32_t i = 0; i < m_entries.Count(); ++i) {
        if (m_entries[i].nodeId == nodeId) {
            node->cachedIndex = static_cast<int16_t>(i);
            return &m_entries[i];
        }
    }
    return nullptr;
}

float aiDANGER_MAP::GetNodeDanger(navNODE* node)
{
    const aiDANGER_ENTRY* entry = FindEntry(node);
    // A separate value for "no entry" lets callers tell it from a node whose danger is 0.
    return entry ? entry->value : aiNO_DANGER_ENTRY;
}

// --- proximity -----------------------------------------------------------------------------

float aiTeamCrowding(aiUNIT* unit, const m3dV& point)
{
    aiSYSTEM* system = aiGetSystem();
    const aiUNIT_ENTRY* own = unit ? unit->GetAiData().entry : nullptr;
    if (!system || !own)
        return 0.0f;
    const uint32_t team = own->GetTeam();
    const m3dSPL_LINEAR1D& curve = aiDangerCurves().unit;
    dsVECTOR<aiUNIT_ENTRY*>& entries = system->GetUnitEntries();
    // The strongest single teammate counts, not the sum: with weights 50 and 75 the result is 75.
    // The unit's own record is skipped, as it would otherwise crowd itself.
    float best = 0.0f;
    for (int32_t i = 0; i < entries.Count(); ++i) {
        const aiUNIT_ENTRY* entry = entries[i];
        if (!entry || entry == own || entry->GetTeam() != team)
            continue;
        const float v = curve.Evaluate(DistanceSq(point, entry->GetPosition()));
        if (v >= best)
            best = v;
    }
    return best;
}

float aiPlayerProximity(const m3dV& point)
{
    aiSYSTEM* system = aiGetSystem();
    if (!system)
        return 0.0f;
    const m3dSPL_LINEAR1D& curve = aiDangerCurves().player;
    // Again the highest weight, not a sum, so several players near the point count no more than
    // the closest; 0 when there are none.
    float best = 0.0f;
    for (const aiPLAYER_ENTRY* entry : system->GetPlayerEntries()) {
        if (!entry)
            continue;
        const float v = curve.Evaluate(DistanceSq(entry->GetPosition(), point));
        if (v >= best)
            best = v;
    }
    return best;
}
