// The unit's navigation agent: node choice and transport modes.
#include "engine/ai/ai_nav_agent.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/ai/ai_bhv_stack.h"
#include "engine/ai/ai_body_ctrl.h"
#include "engine/ai/ai_group.h"
#include "engine/ai/ai_move_blocking.h"
#include "engine/ai/ai_subsystems.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit.h"
#include "engine/col/cdt_result.h"
#include "engine/col/cdt_world.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/nav/nav_manager.h"
#include "engine/nav/nav_node.h"
#include "engine/nav/nav_path.h"
#include "engine/nav/nav_system.h"
#include "engine/obj/obj_instance.h"

namespace {

// Directions shorter than this (squared) do not point anywhere.
constexpr float kSmallLengthSq = 1e-6f;
// The node mask of the plain usability tests.
constexpr uint32_t kPlainMask = 6;
// Threats with a weight at or below this are passed over by ThreatTest.
constexpr float kThreatWeightMin = 1e-6f;
// The body radius of a unit without a body.
constexpr float kAgentDefaultRadius = 0.5f;
// The height of a waypoint's centre over its floor point (navNODE).
constexpr float kStartCentreHeight = 0.5f;

}   // namespace

// A negative limit switches that limit off. Both comparisons are strict: with minDistToEnemy at
// 10, an enemy at exactly 10 rules the mode out.
bool aiModeSuits(const navTRANSPORT_MODE& mode, float distToEnemy, float distToGoal)
{
    return aiModeIsEligible(mode) && (mode.minDistToEnemy < 0.0f || distToEnemy > mode.minDistToEnemy) &&
           (mode.maxDistToGoal < 0.0f || distToGoal < mode.maxDistToGoal);
}

// An index without a system changes nothing. A unit with an agent goes through SetSystem, which
// also moves the user count and tells the AI system; without one only the goal learns the index.
// The group is told last, when the member has already changed over.
void aiEnterNavSystem(aiUNIT& unit, int32_t index)
{
    navMANAGER* nav = navGetManager();
    navSYSTEM* system = nav && index >= 0 ? nav->GetSystemAt(index) : nullptr;
    if (!system)
        return;
    if (unit.navAgent)
        unit.navAgent->SetSystem(index, true);
    else if (aiGOAL* goal = unit.GetSubsystems().goal.Get())
        goal->SetNavSys(index);
    if (aiGROUP* group = unit.GetState().group)
        group->OnMemberNavSysChanged(&unit);
}

const navUNIT* aiQueryOwner(const aiUNIT* unit) { return unit ? unit->navAgent.get() : nullptr; }

// "AUTO" and "AUTO(5,10)" match, "AUTOMATIC" does not. Reading the fifth character is within the
// string because the first four have matched, so at least the terminator follows.
bool aiIsAutoModeName(const char* name)
{
    return name && std::strncmp(name, "AUTO", 4) == 0 && (name[4] == '\0' || name[4] == '(');
}

aiNAV_AGENT::aiNAV_AGENT(aiUNIT* owner, const m3dV& at) : position(at), unit(owner) {}

aiNAV_AGENT::~aiNAV_AGENT()
{
    // The unit may be half gone: only the count is given back.
    if (aiSYSTEM* system = m_counted >= 0 ? aiGetSystem() : nullptr)
        system->AddNavSystemUsers(m_counted, -1);
}

// A rating of 0 leaves candidate costs as they are in FilterByCover, which then drops an active
// node only for a limit of 0 or less.
void aiNAV_AGENT::RateCover(const navNODE& node, float& a, float& b) const
{
    (void)node;
    a = 0.0f;
    b = 0.0f;
}

// With no mode restricted, the first pass of FirstUsableMode already takes the first eligible
// mode.
bool aiNAV_AGENT::IsModeRestricted(const navTRANSPORT_MODE& mode) const
{
    (void)mode;
    return false;
}

// The stored position counts only for an agent without a unit; otherwise the unit's current one is
// used.
m3dV aiNAV_AGENT::UnitPosition() const { return unit ? unit->GetPosition() : position; }

void aiNAV_AGENT::UnitMatrix(m3dMATR& out) const
{
    if (objINSTANCE* instance = unit ? unit->GetInstance() : nullptr) {
        instance->GetMatrix(out);
        return;
    }
    const m3dV at = UnitPosition();
    out.SetTranslation(at.x, at.y, at.z);
}

// The goal's index takes precedence over the agent's own, which serves only while there is no
// goal. A system renamed to the deleted name counts as absent, so callers must be ready for null
// even after a successful SetSystem.
navSYSTEM* aiNAV_AGENT::System() const
{
    int32_t index = m_systemIndex;
    if (const aiGOAL* goal = unit ? unit->GetSubsystems().goal.Get() : nullptr)
        index = goal->NavSys();
    navSYSTEM* system = index >= 0 ? navGetSystemById(index) : nullptr;
    return system && !(system->name == navDELETED_NAME) ? system : nullptr;
}

void aiNAV_AGENT::SetSystem(int32_t index, bool notify)
{
    if (index < 0) {
        ClearSystem();
        return;
    }
    if (aiGOAL* goal = unit ? unit->GetSubsystems().goal.Get() : nullptr)
        goal->SetNavSys(index);
    else
        m_systemIndex = index;
    aiSYSTEM* ai = aiGetSystem();
    // m_counted remembers which system this agent is counted in. Moving from 2 to 5 takes one user
    // from 2 and gives one to 5, while setting 5 again changes no count. Without an AI system it
    // stays as it was, so that it never names a system that was not charged.
    if (index != m_counted && ai) {
        ai->AddNavSystemUsers(m_counted, -1);
        ai->AddNavSystemUsers(index, 1);
        m_counted = index;
    }
    if (notify && navSystemsOn && ai)
        ai->UseNavSystem(int16_t(index));
}

void aiNAV_AGENT::ClearSystem()
{
    // The goal returns to choosing by itself, so System() may still find a system afterwards
    // through the goal.
    if (aiGOAL* goal = unit ? unit->GetSubsystems().goal.Get() : nullptr)
        goal->SetAutoNavSys();
    m_systemIndex = -1;
    if (aiSYSTEM* ai = aiGetSystem())
        ai->AddNavSystemUsers(m_counted, -1);
    // Forgetting the counted system keeps the destructor from giving the same user back twice.
    m_counted = -1;
}

int32_t aiNAV_AGENT::RandomEntryIndex() const
{
    const navSYSTEM* system = System();
    const int32_t count = system ? system->Graph().RealCount() : 0;
    // The draw takes count - 1 as its bound, so an empty graph has to be answered with -1
    // beforehand.
    return count > 0 ? m3dSharedRand().NextIndex(count - 1) : -1;
}

int32_t aiNAV_AGENT::EntryNodeId(int32_t index) const
{
    const navSYSTEM* system = System();
    return system ? system->Graph().IdAt(index) : -1;
}

// The id is translated to a graph index, since the search works on those. This costs a whole path
// search, whose path is thrown away.
bool aiNAV_AGENT::ReachesNode(int32_t nodeId) const
{
    const navSYSTEM* system = System();
    const int32_t local = system && nodeId >= 0 ? system->Graph().FindById(nodeId) : -1;
    navPATH path;
    return local >= 0 && FindPathFromUnit(local, path);
}

bool aiNAV_AGENT::FindPathFromUnit(int32_t localNode, navPATH& out) const
{
    navSYSTEM* system = System();
    if (!system || localNode < 0 || localNode >= system->Graph().NodeCount())
        return false;
    // The search starts at the unit's centre, as it does at a waypoint's:
    // half a metre above the floor point, so that the sight sweeps that join
    // the start to the graph do not run along the floor.
    const m3dV up = unit ? unit->GetState().up : m3dV{0.0f, 1.0f, 0.0f};
    const m3dV from = UnitPosition() + up * kStartCentreHeight;
    m3dMATR at;
    at.SetTranslation(from.x, from.y, from.z);
    navQUERY query(this);
    // The query holds a pointer to this local matrix, so the matrix must outlive the FindPath
    // call.
    query.startMatrixSource = &at;
    query.targetNodeId = int16_t(localNode);
    return query.FindPath(*system, out);
}

const cdtFILTER* aiNAV_AGENT::GetSightFilter() const
{
    // A unit class may see through a filter of its own.
    if (unit)
        if (const cdtFILTER* own = unit->GetSightFilter())
            return own;
    // The instance is refreshed on each call, as the unit's may have changed. The pointer returned
    // leads into the agent and is valid only as long as the agent is.
    m_sightFilter.ignoredInstance = unit ? unit->GetInstance() : nullptr;
    return &m_sightFilter;
}

namespace {

// The unit's behaviour stack when the search runs in its current system.
base_stack* SearchingStack(const aiNAV_AGENT& agent, const navSYSTEM* system)
{
    if (!agent.unit || !system || system != agent.System())
        return nullptr;
    return agent.unit->GetSubsystems().best.Get();
}

}   // namespace

void aiNAV_AGENT::OnSearchSuspend(navSYSTEM* system)
{
    if (base_stack* stack = SearchingStack(*this, system))
        stack->ActiveSignalB();
}

void aiNAV_AGENT::OnSearchResume(navSYSTEM* system)
{
    if (base_stack* stack = SearchingStack(*this, system))
        stack->ActiveSignalC();
}

void aiNAV_AGENT::TakeClassDesc(const aiBRAIN_DESC& desc)
{
    LoadModes(desc);
    // This switch decides whether SetSystem passes a change on to the AI system when asked to
    // notify.
    navSystemsOn = desc.abilities.useNS;
}

// --- the frame ---------------------------------------------------------------------------------

void aiNAV_AGENT::Tick(float dt)
{
    // Timers stop at 0 and do not go negative: 0.05 left with a step of 0.1 gives 0.
    for (float& timer : m_timers)
        timer = timer > dt ? timer - dt : 0.0f;
}

void aiNAV_AGENT::SetMoveTarget(const m3dV& point, float reachRadius, bool surface)
{
    m_target = point;
    // A radius of zero or less asks for the default reach.
    m_reachRadius = reachRadius > 0.0f ? reachRadius : navDEFAULT_REACH;
    m_surface = surface;
    m_hasTarget = true;
}

void aiNAV_AGENT::ClearMoveTarget()
{
    m_hasTarget = false;
    // Without a target the unit wants no motion (until the next Update).
    if (unit)
        unit->GetMovement().blocking.Want(m3dV{0.0f, 0.0f, 0.0f}, false);
}

// The offset is split along the unit's up axis, so height and distance across the floor are judged
// separately, also for a unit whose up is not the world's.
bool aiReachesAcrossFloor(const aiUNIT& unit, const m3dV& from, const m3dV& point, float radius)
{
    m3dV along, across;
    aiSplitByUp(unit, point - from, along, across);
    return aiNAV_AGENT::ReachesSplit(along, across.LengthSq(), radius);
}

// Takes the node's own centre and reach radius, not the reach set with the move target.
bool aiReachesNodeAcrossFloor(const aiUNIT& unit, const m3dV& from, const navNODE& node)
{
    float radius = 0.0f;
    node.GetReachRadius(radius);
    m3dV centre;
    node.GetCenter(centre);
    return aiReachesAcrossFloor(unit, from, centre, radius);
}

bool aiNAV_AGENT::IsInReach(const m3dV& point, bool surface) const
{
    const float radius = m_reachRadius > 0.0f ? m_reachRadius : navDEFAULT_REACH;
    // Without a unit there is no up axis to split by, so the straight distance counts whatever
    // surface says.
    if (!unit)
        return (point - position).LengthSq() < radius * radius;
    // The AI manager may measure a unit off the floor (a weightless one) by
    // the straight distance.
    if (surface)
        if (const aiSYSTEM* system = aiGetSystem())
            surface = system->ReachAcrossFloor(*unit, surface);
    // Squares are compared to spare a root; a point at exactly the radius is not yet in reach.
    if (!surface)
        return aiDistanceSqTo(*unit, point) < radius * radius;
    return aiReachesAcrossFloor(*unit, unit->GetPosition(), point, radius);
}

bool aiNAV_AGENT::HasLineOfSight(const m3dV& point) const
{
    const m3dV from = UnitPosition();
    m3dV way = point - from;
    const float length = way.Length();
    // A point this close counts as seen without a sweep.
    if (length <= aiNAV_SIGHT_NEAR)
        return true;
    // The sweep ends aiNAV_SIGHT_SHORT before the point, so that geometry right at the point does
    // not hide it.
    const m3dV to = point - way * (aiNAV_SIGHT_SHORT / length);
    const aiBODY* body = unit ? unit->GetBody() : nullptr;
    const float radius = aiNAV_SIGHT_RADIUS_SHARE * (body ? body->BodyRadius() : kAgentDefaultRadius);
    // The searches' sight filter: every instance but the unit's own.
    cdtSWEEP_RESULT result;
    // The const_cast is there because the sweep takes a non-const filter, while GetSightFilter
    // hands out a const one.
    return !cdtWORLD::CastSphere(from, to, radius, const_cast<cdtFILTER*>(GetSightFilter()), &result);
}

// Looks for a visible place near the rest of the group: first the mean position of the other
// living members, then points on a ring around it. When none is in sight it answers false and
// leaves the output untouched.
bool aiNAV_AGENT::FindGroupPoint(m3dV& out) const
{
    const aiGROUP* group = unit ? unit->GetState().group : nullptr;
    if (!group)
        return false;
    m3dV centre = {0.0f, 0.0f, 0.0f};
    int32_t count = 0;
    for (int32_t i = 0; i < group->GetMembersCount(); ++i) {
        const aiUNIT* member = group->GetMember(i);
        if (member && member != unit && !member->IsDead()) {
            centre = centre + member->GetPosition();
            ++count;
        }
    }
    // A group in which no other member is alive has no centre, and the mean below would divide by
    // zero.
    if (count == 0)
        return false;
    centre = centre * (1.0f / float(count));
    if (HasLineOfSight(centre)) {
        out = centre;
        return true;
    }
    // The ring lies across the unit's up axis, its first point toward the
    // unit.
    const aiSTATE& state = unit->GetState();
    m3dV toward = unit->GetPosition() - centre;
    // Taking out the part along up lays the direction in the ring's plane: with up along y, (3, 2,
    // 4) becomes (3, 0, 4).
    toward = toward - state.up * m3dV::Dot(toward, state.up);
    // A unit straight above or below the centre leaves no direction after that, so its side axis
    // gives one.
    if (!toward.Normalize())
        toward = state.side;
    const m3dV across = m3dV::Cross(state.up, toward);
    for (int32_t k = 0; k < aiNAV_GROUP_RING_POINTS; ++k) {
        const float angle = 6.2831853f * float(k) / float(aiNAV_GROUP_RING_POINTS);
        const m3dV point = centre + (toward * std::cos(angle) + across * std::sin(angle)) * aiNAV_GROUP_RING_RADIUS;
        if (HasLineOfSight(point)) {
            out = point;
            return true;
        }
    }
    return false;
}

// --- nodes ---------------------------------------------------------------------------------------

int16_t aiNAV_AGENT::FindNearestNode(const m3dV* point) const
{
    const navSYSTEM* system = System();
    if (!system)
        return -1;
    const m3dV from = point ? *point : UnitPosition();
    const navGRAPH& graph = system->Graph();
    float best = aiNAV_NEAREST_LIMIT;
    int16_t answer = -1;
    for (int32_t i = 0; i < graph.RealCount(); ++i) {
        const navNODE* node = navGetNodeById(graph.EntryAt(i)->nodeId);
        if (!node || !node->IsUsableBy(ownerId, kPlainMask))
            continue;
        const float distance = node->DistanceTo(from);
        // The strict comparison lets the earlier entry win a tie and leaves -1 when no usable node
        // lies below the limit. The answer is an index into the graph, not a node id.
        if (distance < best) {
            best = distance;
            answer = int16_t(i);
        }
    }
    return answer;
}

bool aiNAV_AGENT::HasActiveSystemNode() const
{
    const navSYSTEM* system = System();
    if (!system)
        return false;
    const navGRAPH& graph = system->Graph();
    for (int32_t i = 0; i < graph.RealCount(); ++i) {
        const navNODE* node = navGetNodeById(graph.EntryAt(i)->nodeId);
        // Only activity counts here; the usability mask and owner that FindNearestNode checks play
        // no part.
        if (node && node->IsActive())
            return true;
    }
    return false;
}

// Each living threat of enough weight must find at least one member of the node that passes the
// test from its position; different members may answer different threats. With no such threat a
// usable node passes.
bool aiNAV_AGENT::ThreatTest(const navNODE& node, navCOVER_TEST test, uint32_t mask) const
{
    if (!node.IsUsableBy(ownerId, mask))
        return false;
    dsVECTOR<aiNAV_THREAT> threats;
    CollectThreats(threats);
    for (const aiNAV_THREAT& threat : threats)
        if (threat.alive && threat.weight > kThreatWeightMin && !navAnyMemberPassesFrom(node, threat.position, test))
            return false;
    return true;
}

// One passing member is enough for the direction; strict additionally demands that the node hold
// against the threats.
bool aiNAV_AGENT::DirectionTest(const navNODE& node, const m3dV& direction, navCOVER_TEST test, bool strict) const
{
    if (!node.IsUsableBy(ownerId, kPlainMask))
        return false;
    const bool passes = node.AnyMemberPasses([&](const navNODE& member) { return test(member, direction); });
    return passes && (!strict || ThreatTest(node, test, kPlainMask));
}

bool aiNAV_AGENT::PositionTest(const navNODE& node, navCOVER_TEST test, uint32_t mask, bool strict) const
{
    return node.IsUsableBy(ownerId, mask) && navAnyMemberPassesFrom(node, ReferencePosition(), test) &&
           (!strict || ThreatTest(node, test, kPlainMask));
}

// Keeps the candidates that pass, relaxing a strict demand only when it leaves nothing. On return
// strict is still true only if the strict pass succeeded, so the caller can tell which kind of
// answer it got. The kept list is appended to and must come in empty, since leftovers would count
// as success.
bool aiNAV_AGENT::FilterNodes(const dsVECTOR<uint16_t>& candidates, dsVECTOR<uint16_t>& kept, const m3dV& direction,
                              navCOVER_TEST test, bool& strict) const
{
    const int32_t passes = strict ? 2 : 1;
    const bool byDirection = direction.LengthSq() >= kSmallLengthSq;
    for (int32_t pass = 0; pass < passes; ++pass) {
        // A given direction decides first; a near-zero one means none was given. Then an
        // unthreatened unit is judged from its reference position, and a threatened one by its
        // threats, or by plain usability once strict is off.
        const bool threatened = IsThreatened();
        for (const uint16_t id : candidates) {
            const navNODE* node = navGetNodeById(id);
            if (!node)
                continue;
            bool ok;
            if (byDirection)
                ok = DirectionTest(*node, direction, test, strict);
            else if (!threatened)
                ok = PositionTest(*node, test, kPlainMask, strict);
            else
                ok = strict ? ThreatTest(*node, test, kPlainMask) : node->IsUsableBy(ownerId, kPlainMask);
            if (ok)
                kept.Push(id);
        }
        if (!kept.IsEmpty())
            return true;
        // Cleared before the second pass, which therefore runs the relaxed tests, and left cleared
        // for the caller.
        strict = false;
    }
    return false;
}

// The single-node counterpart of FilterNodes, without a direction: a strict failure is retried
// relaxed, and strict reports which attempt held.
bool aiNAV_AGENT::TestNode(const navNODE& node, navCOVER_TEST test, uint32_t mask, bool& strict) const
{
    const int32_t passes = strict ? 2 : 1;
    for (int32_t pass = 0; pass < passes; ++pass) {
        bool ok;
        if (!IsThreatened())
            ok = PositionTest(node, test, mask, strict);
        else
            ok = strict ? ThreatTest(node, test, mask) : node.IsUsableBy(ownerId, mask);
        if (ok)
            return true;
        strict = false;
    }
    return false;
}

void aiNAV_AGENT::FilterByCover(float limit, const dsVECTOR<navCANDIDATE_COST>& candidates,
                                dsVECTOR<navCANDIDATE_COST>& kept) const
{
    for (const navCANDIDATE_COST& candidate : candidates) {
        const navNODE* node = navGetNodeById(candidate.id);
        if (!node)
            continue;
        // Compound nodes pass with their cost unchanged, before the activity check and the rating.
        if (node->IsCompound()) {
            kept.Push(candidate);
            continue;
        }
        if (!node->IsActive())
            continue;
        float a = 0.0f;
        float b = 0.0f;
        RateCover(*node, a, b);
        // The worse rating decides and is added to the cost: ratings 2 and 5 with a limit of 6
        // turn a cost of 10 into 15, while a limit of 5 drops the node.
        const float v = a > b ? a : b;
        if (v < limit)
            kept.Push({candidate.id, candidate.cost + v});
    }
}

// --- transport modes -----------------------------------------------------------------------------

const navTRANSPORT_MODE* aiNAV_AGENT::FindByName(const char* name) const
{
    if (!name || !*name)
        return nullptr;
    // The pointer leads into the mode list and dies when LoadModes refills it. Forced-only modes
    // are found too, so callers that must not use them check for that.
    for (const navTRANSPORT_MODE& mode : modes)
        if (aiModeIsValid(mode) && mode.name.EqualsText(name))
            return &mode;
    return nullptr;
}

// Reads one number per mode from a name such as "AUTO(5,10,20)", which gives three modes the
// distances 5, 10 and 20. With one mode or none there is nothing to choose between, and the text
// is not looked at.
bool aiNAV_AGENT::ReadWeights(const char* name)
{
    if (modes.Count() <= 1)
        return true;
    const char* at = std::strchr(name, '(');
    if (!at)
        return false;
    ++at;
    dsVECTOR<float> weights;
    for (int32_t i = 0; i < modes.Count(); ++i) {
        char* end = nullptr;
        const float value = std::strtof(at, &end);
        if (end == at)
            return false;
        at = end;
        // A comma must follow every number but the last, and a bracket the last, so too few or too
        // many numbers are refused. Blanks before a number are skipped by strtof; blanks after one
        // fail here.
        const char expected = i + 1 < modes.Count() ? ',' : ')';
        if (*at != expected)
            return false;
        ++at;
        weights.Push(value);
    }
    // Written only once the whole text has been read, so a malformed name leaves the modes
    // untouched.
    for (int32_t i = 0; i < modes.Count(); ++i)
        modes[i].furtherDist = weights[i];
    return true;
}

// Picks a mode by the length of the path from the given index. It is not const because distances
// in the name are written into the mode list for the duration of the choice.
navTRANSPORT_MODE aiNAV_AGENT::ChooseModeForPath(const navPATH& path, const char* name, int32_t fromIndex,
                                                 const m3dV* endOverride)
{
    if (modes.IsEmpty() || path.Count() <= 1)
        return defaultMode;
    if (modes.Count() == 1)
        return modes[0].isForcedOnly ? defaultMode : modes[0];
    // Plain automatic choice uses the thresholds as they stand; any other name must bring its own
    // numbers, or the default mode results.
    const bool plainAuto = !name || !*name || std::strcmp(name, "AUTO") == 0;
    if (!plainAuto && !ReadWeights(name))
        return defaultMode;
    const float length = path.Length(fromIndex, endOverride);
    int32_t last = -1;
    for (int32_t i = 0; i < modes.Count(); ++i)
        if (aiModeIsEligible(modes[i]))
            last = i;
    // The last eligible mode is the answer for a path longer than the thresholds before it, so its
    // own threshold is never compared.
    int32_t chosen = last;
    // The first threshold that reaches the length wins, which makes the list order matter: with 5
    // and 15 before the last mode, a length of 12 takes the second and 40 the last.
    for (int32_t i = 0; i < last; ++i)
        if (aiModeIsEligible(modes[i]) && aiModeThreshold(modes[i]) >= length) {
            chosen = i;
            break;
        }
    // The distances from the name must not carry over to the next choice. This runs before the
    // copy is returned, so the returned mode has them cleared as well.
    for (navTRANSPORT_MODE& mode : modes)
        mode.furtherDist = -1.0f;
    return chosen >= 0 ? modes[chosen] : defaultMode;
}

navTRANSPORT_MODE aiNAV_AGENT::FindMode(const navPATH& path, const char* name, int32_t fromIndex,
                                        const m3dV* endOverride)
{
    if (modes.IsEmpty())
        return defaultMode;
    // An exact mode name beats the choice by length, but a forced-only mode asked for by name
    // yields the default.
    if (const navTRANSPORT_MODE* mode = FindByName(name))
        return mode->isForcedOnly ? defaultMode : *mode;
    const navTRANSPORT_MODE chosen = ChooseModeForPath(path, name, fromIndex, endOverride);
    return aiModeIsValid(chosen) ? chosen : defaultMode;
}

navTRANSPORT_MODE aiNAV_AGENT::AdjustMode(const navTRANSPORT_MODE& requested, const char* requestedName,
                                          float distToEnemy, float distToGoal) const
{
    // A mode set through SetCurrentMode overrides the request, its name and both distances.
    if (aiModeIsValid(currentMode))
        return currentMode;
    if ((requestedName && *requestedName && !aiIsAutoModeName(requestedName)) || modes.Count() <= 1)
        return requested;
    if (IsThreatened())
        distToEnemy = aiNAV_NO_ENEMY_DIST;
    if (aiModeSuits(requested, distToEnemy, distToGoal))
        return requested;
    // The request is a copy, so its place in the list is found again by name; one that is not in
    // the list is returned as it came.
    int32_t at = -1;
    for (int32_t i = 0; i < modes.Count() && at < 0; ++i)
        if (aiModeIsValid(modes[i]) && modes[i].name == requested.name)
            at = i;
    if (at < 0)
        return requested;
    // Earlier modes are tried first, from the nearest backwards, then later ones: a request at
    // index 2 of 4 tries 1, 0 and then 3.
    for (int32_t i = at - 1; i >= 0; --i)
        if (aiModeSuits(modes[i], distToEnemy, distToGoal))
            return modes[i];
    for (int32_t i = at + 1; i < modes.Count(); ++i)
        if (aiModeSuits(modes[i], distToEnemy, distToGoal))
            return modes[i];
    // When no mode suits the distances, the request stands.
    return requested;
}

// Each pass asks for less than the one before: eligible and unrestricted, then eligible, then
// merely valid and not forced-only. The default mode is left for a list where even that fails.
navTRANSPORT_MODE aiNAV_AGENT::FirstUsableMode() const
{
    if (modes.IsEmpty())
        return defaultMode;
    if (modes.Count() == 1)
        return modes[0].isForcedOnly ? defaultMode : modes[0];
    for (const navTRANSPORT_MODE& mode : modes)
        if (aiModeIsEligible(mode) && !IsModeRestricted(mode))
            return mode;
    for (const navTRANSPORT_MODE& mode : modes)
        if (aiModeIsEligible(mode))
            return mode;
    for (const navTRANSPORT_MODE& mode : modes)
        if (aiModeIsValid(mode) && !mode.isForcedOnly)
            return mode;
    return defaultMode;
}

// Always yields some mode: an empty, automatic, unknown or forced-only name falls back to the
// first usable one.
navTRANSPORT_MODE aiNAV_AGENT::ModeByNameOrFirst(const char* name) const
{
    if (!name || !*name || aiIsAutoModeName(name))
        return FirstUsableMode();
    const navTRANSPORT_MODE* mode = FindByName(name);
    return mode && !mode->isForcedOnly ? *mode : FirstUsableMode();
}

void aiNAV_AGENT::LoadModes(const aiBRAIN_DESC& desc)
{
    // Clearing first makes a second load replace the modes instead of adding to them. currentMode
    // is a copy and survives the reload.
    modes.Clear();
    for (const navTRANSPORT_MODE& mode : desc.speeds)
        modes.Push(mode);
}

// Accepts forced-only modes, unlike FindMode. An unknown name answers false and keeps the mode set
// before.
bool aiNAV_AGENT::SetCurrentMode(const char* name)
{
    const navTRANSPORT_MODE* mode = FindByName(name);
    if (!mode)
        return false;
    currentMode = *mode;
    return true;
}
