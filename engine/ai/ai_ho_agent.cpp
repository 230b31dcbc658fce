/*
 * Keeps an AI unit's cover state in step with its body and scripts, and searches for routes over
 * linked cover edges. OnEnteredHideout stores the reference in m_bodyHideout and sends the body
 * in; SendLeave sends it out and empties the reference, by which the other methods tell whether
 * the unit is in cover. UpdateHideout arms a countdown that TickLeaveCountdown runs down, so cover
 * ends once the updates stop while the ticks go on. Lookups let the body fill a query, then place
 * it and ask the hideout system the agents share. FindHideoutRoute handles the simple cases and
 * leaves the search to the recursive ExtendRoute.
 */
#include "engine/ai/ai_ho_agent.h"

#include <cmath>
#include <utility>

#include "engine/ai/ai_brain_desc.h"
#include "engine/ai/ai_cover_request.h"
#include "engine/ai/ai_event_ids.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit.h"
#include "engine/cover/ho_edge_hideout.h"
#include "engine/cover/ho_geom_rec.h"
#include "engine/cover/ho_hideout_sys.h"
#include "engine/nav/nav_node.h"
#include "engine/os/os_crash.h"

namespace {

// Shared by the agents; while it is null, FindHideout and ResolveNodeHideout answer null, and
// CanUseNode therefore false.
hideout_sys* gHideoutSystem = nullptr;

// The cover frame's x axis of the segment: the direction distances grow.
m3dV SegmentDirection(const hoEDGE& segment)
{
    m3dMATR frame;
    segment.FrameAt(frame, 0.0f, nullptr);
    m3dV x = hoMatrixRow(frame, 0);
    x.NormalizeOrUp();
    return x;
}

// The distance on the linked segment of the point where it meets the
// segment's side (0 or the link's length, whichever end lies nearer).
float EntryOnLink(const hoEDGE& segment, bool endSide, const hoEDGE& link)
{
    // Edges may be linked with their distances running either way, so the nearer end is found by
    // position. Squared lengths are enough for the comparison; a tie gives 0.
    m3dV exit, start, end;
    segment.PointAt(exit, endSide ? segment.length : 0.0f);
    link.PointAt(start, 0.0f);
    link.PointAt(end, link.length);
    return (exit - start).LengthSq() <= (exit - end).LengthSq() ? 0.0f : link.length;
}

// The segment's links and end flags on its start (distance 0: end 1) or
// end side (distance length: end 0).
const dsVECTOR<hoEDGE*>& LinksOf(const hoEDGE& segment, bool endSide)
{
    return segment.neighbours[segment.EndAt(endSide)];
}
uint16_t EndFlagsOf(const hoEDGE& segment, bool endSide) { return segment.endFlags[segment.EndAt(endSide)]; }

// The flag is written only when the link is found, so a caller must not read it after a false
// answer.
bool FindLink(const hoEDGE& segment, bool endSide, const hoEDGE* link, bool& flag)
{
    for (const hoEDGE* candidate : LinksOf(segment, endSide))
        if (candidate == link) {
            flag = (EndFlagsOf(segment, endSide) & hoREPORTED_END) != 0;
            return true;
        }
    return false;
}

bool RouteHolds(const aiHO_ROUTE& route, const hoEDGE* segment)
{
    for (const hoEDGE* held : route)
        if (held == segment)
            return true;
    return false;
}

}   // namespace

void aiHO_AGENT::SetHideoutSystem(hideout_sys* system) { gHideoutSystem = system; }
hideout_sys* aiHO_AGENT::GetHideoutSystem() { return gHideoutSystem; }

aiHO_AGENT::aiHO_AGENT(aiUNIT* unit) : m_unit(unit) { Config(); }

// The constructor already calls this, but without a description the defaults are returned and
// `read` stays false, so a later call tries again. Once read, the values stay as they are, even if
// the unit's description changes.
const aiHO_AGENT::CONFIG& aiHO_AGENT::Config() const
{
    if (m_config.read)
        return m_config;
    const aiBRAIN_DESC* desc = m_unit ? m_unit->GetBrainDesc() : nullptr;
    if (!desc)
        return m_config;
    m_config.read = true;
    m_config.alwaysInHideout = desc->modifiers.alwaysInHO;
    m_config.penaltyShiftToHideout = desc->enterHOPenaltyCenterShiftToHO;
    m_config.penaltyShiftToCorner = desc->enterHOPenaltyCenterShiftToCorner;
    m_config.posShiftToHideout = desc->enterHOPosShiftToHO;
    m_config.posShiftToCorner = desc->enterHOPosShiftToCorner;
    return m_config;
}

// --- body and script events ------------------------------------------------------------------

bool aiHO_AGENT::SendBodyEvent(dsSTRID name, const void* data) const
{
    aiBODY* body = m_unit ? m_unit->GetBody() : nullptr;
    return body && body->SendEvent(name, data);
}

bool aiHO_AGENT::SendBodyEvent(const char* name, const void* data) const { return SendBodyEvent(dsSTRID(name), data); }

bool aiHO_AGENT::BodyHasFlag(const char* name) const
{
    const aiBODY* body = m_unit ? m_unit->GetBody() : nullptr;
    return body && body->HasStateFlag(dsSTRID(name));
}

// The event comes before the reset because its data is the address of m_bodyHideout: the body must
// still see which hideout it leaves. No script event is raised here; LeaveHideout adds that.
void aiHO_AGENT::SendLeave()
{
    SendBodyEvent(aiHideoutLeaveEventId(), &m_bodyHideout);
    m_bodyHideout.Reset();
}

// The body gets the address of the caller's `out`, so it is filled first. m_bodyHideout is not
// assigned here.
void aiHO_AGENT::SendChangeSide(hoEDGE_REF& out, const hoEDGE_REF& ref)
{
    out = ref;
    SendBodyEvent("hideout__change_side", &out);
}

// Without a body, or when the body does not handle the event, the query stays as the caller passed
// it.
void aiHO_AGENT::FillQuery(hoEDGE_QUERY& query) { SendBodyEvent("bfsm__get_ho_enter_param", &query); }

hoEDGE_REF aiHO_AGENT::CurrentHideout() const { return m_bodyHideout; }

bool aiHO_AGENT::IsCurrentHideout(const hoEDGE_REF& ref) const { return SameHideoutSystem(ref, m_bodyHideout); }

bool aiHO_AGENT::SameHideoutSystem(const hoEDGE_REF& a, const hoEDGE_REF& b) const
{
    const hoEDGE* ea = a.GetEdge();
    const hoEDGE* eb = b.GetEdge();
    if (!ea || !eb)
        return false;
    const hoGEOM_REC* ra = ea->Owner();
    // The first edge's record decides: two edges of one record match, while an edge with a record
    // never matches one without.
    return ra ? ra == eb->Owner() : ea == eb;
}

// Only announces the entry. m_bodyHideout is set later by OnEnteredHideout, so calling this twice
// before that raises the script event twice.
void aiHO_AGENT::EnterHideout(const hoEDGE_REF& ref)
{
    if (ref.IsEmpty())
        return;
    m_leaveCountdown = -1;
    if (!IsCurrentHideout(ref) && m_unit)
        m_unit->RaiseScriptEvent("OnEnterHO", 0, nullptr);
}

void aiHO_AGENT::SwitchHideout(const hoEDGE_REF& ref)
{
    if (ref.IsEmpty())
        return;
    m_leaveCountdown = -1;
    // The comparison is by cover object, so a reference to another edge of the same record ends
    // here and m_bodyHideout keeps the old edge.
    if (IsCurrentHideout(ref))
        return;
    // Leaving first makes the scripts hear "OnLeaveHO" before "OnEnterHO", and empties
    // m_bodyHideout before the new reference is stored.
    LeaveHideout();
    if (m_unit)
        m_unit->RaiseScriptEvent("OnEnterHO", 0, nullptr);
    OnEnteredHideout(ref);
}

void aiHO_AGENT::OnEnteredHideout(const hoEDGE_REF& ref)
{
    m_fromBehind = false;
    if (!BodyHasFlag("wln") && !ref.IsEmpty() && m_unit) {
        m3dMATR frame;
        ref.GetEdge()->FrameAt(frame, ref.GetDistance(), nullptr);
        const aiSTATE& state = m_unit->GetState();
        const float angle = m3dV::SignedAngleDeg(state.up, state.forward, hoMatrixRow(frame, 0));
        // Examples: -30 degrees gives no enter side but from behind, -60 gives both, -120 gives
        // the side only. When the block is skipped, m_enterSide keeps its last value, while
        // m_fromBehind has been reset above.
        m_enterSide = angle < -45.0f;
        m_fromBehind = angle > -90.0f && angle < 0.0f;
    }
    // Stored before the events below, which pass its address as their data.
    m_bodyHideout = ref;
    if (osDebugOutputOn() && m_unit && ref.GetEdge()) {
        const hoEDGE& edge = *ref.GetEdge();
        const dsSTRING object = hoObjectName(edge.Object());
        osDebugPrint(dsStrFormat("ai: %s takes cover at %s (%s)\n", m_unit->GetName().CStr(),
                                 object.IsEmpty() ? "?" : object.CStr(), (edge.flags & hoEDGE_LOW) ? "low" : "high")
                         .CStr());
    }
    SendBodyEvent(aiHideoutEnterEventId(), &m_bodyHideout);
    // The flags are asked for after the enter event, so a state change the body makes on entering
    // already counts.
    if (!BodyHasFlag("loco_run") && !BodyHasFlag("loco_sprint"))
        SendBodyEvent("hideout__enter_stand", &m_bodyHideout);
    if (m_fromBehind)
        SendBodyEvent("hideout__enter_back", &m_bodyHideout);
}

void aiHO_AGENT::LeaveHideout()
{
    if (!IsInHideout())
        return;
    SendLeave();
    if (m_unit)
        m_unit->RaiseScriptEvent("OnLeaveHO", 0, nullptr);
}

// --- the leave countdown ---------------------------------------------------------------------

void aiHO_AGENT::UpdateHideout()
{
    if (IsAlwaysInHideout())
        return;
    // Re-arming at 1 on each update keeps the unit in cover. Outside cover, a request to leave
    // sends just the body event, without "OnLeaveHO".
    if (IsInHideout())
        m_leaveCountdown = 1;
    else if (IsAskedOutOfCover())
        SendLeaveEvent();
}

bool aiHO_AGENT::IsAskedOutOfCover() const { return aiIsAskedOutOfCover(m_unit); }

void aiHO_AGENT::TickLeaveCountdown()
{
    if (m_leaveCountdown < 0)
        return;
    // After the last update the value goes 1, 0, -1: the first tick only lowers it, the second
    // leaves the hideout. One tick between two updates therefore does no harm.
    if (m_leaveCountdown == 0)
        LeaveHideout();
    --m_leaveCountdown;
}

void aiHO_AGENT::CancelLeave()
{
    if (IsInHideout())
        m_leaveCountdown = -1;
}

// --- nodes and queries -----------------------------------------------------------------------

int32_t aiHO_AGENT::NodeIdOf(int32_t id) const
{
    const aiSYSTEM* system = aiGetSystem();
    return system && system->GetNavNode(id) ? id : -1;
}

m3dV aiHO_AGENT::GetOrigin() const { return m_unit ? m_unit->GetPosition() : m3dV{0.0f, 0.0f, 0.0f}; }

void aiHO_AGENT::FillQueryForNode(const navNODE* node, hoEDGE_QUERY& query, bool adjust)
{
    (void)adjust;
    FillQuery(query);
    if (!node)
        return;
    m3dMATR matrix;
    node->GetCenterMatrix(matrix);
    // Placed after the body's fill, so that the node's matrix stands whatever frame the body
    // wrote. Without a node the query remains as the body filled it.
    query.SetFrame(matrix, matrix, 3);
}

hoEDGE_HIDEOUT* aiHO_AGENT::FindHideout(const m3dMATR& a, const m3dMATR& b)
{
    if (!gHideoutSystem)
        return nullptr;
    hoEDGE_QUERY query;
    FillQuery(query);
    query.SetFrame(a, b, 3);
    // As with ResolveNodeHideout, the result comes straight from FindByQuery and is the caller's
    // to delete.
    return gHideoutSystem->FindByQuery(query);
}

hoEDGE_HIDEOUT* aiHO_AGENT::ResolveNodeHideout(navNODE* node, int32_t mode, float radius, bool flag, bool adjust)
{
    (void)mode;
    if (!node || !gHideoutSystem)
        return nullptr;
    hoEDGE_QUERY query;
    FillQueryForNode(node, query, adjust);
    // A radius of 0, as CanUseNode passes, keeps the search distance already in the query.
    if (radius > 1e-6f)
        query.searchDistance = radius;
    if (flag)
        query.flags |= hoQF_STATIC_RAYS;
    else
        query.flags &= ~hoQF_STATIC_RAYS;
    hoEDGE_HIDEOUT* hideout = gHideoutSystem->FindByQuery(query);
    // A failed search leaves the node's low-hideout flag as it was.
    if (!hideout) {
        node->flags |= aiNODE_NO_HIDEOUT;
        return nullptr;
    }
    if (hideout->flags & hoHIDEOUT_HIGH)
        node->flags &= ~aiNODE_LOW_HIDEOUT;
    else
        node->flags |= aiNODE_LOW_HIDEOUT;
    return hideout;
}

void aiHO_AGENT::ApplySideFlag(const hoEDGE_REF& ref)
{
    const hoEDGE* edge = ref.GetEdge();
    if (!m_unit || !edge)
        return;
    // A reference, so the changes below reach the unit's state directly. An invalid hideout
    // returned above and leaves the bit untouched.
    uint32_t& word = m_unit->GetState().stateWord;
    if (edge->flags & hoEDGE_LOW)
        word |= aiSTATE_LOW_HIDEOUT;
    else
        word &= ~aiSTATE_LOW_HIDEOUT;
}

bool aiHO_AGENT::CanUseNode(const navNODE* node) const
{
    if (!node || (node->flags & navNODE_ALWAYS_BLOCKED) || !IsInHideout())
        return false;
    // The search may block the node: a copy answers.
    navNODE probe(*node);
    // The cast is needed because ResolveNodeHideout is not const; the node flags it sets land on
    // the probe and vanish with it.
    hoEDGE_HIDEOUT* hideout = const_cast<aiHO_AGENT*>(this)->ResolveNodeHideout(&probe, 0, 0.0f, false, true);
    const bool usable = hideout && hideout->IsValid() && SameHideoutSystem(m_bodyHideout, hideout->position);
    // Worked out before the delete, since the position compared belongs to the hideout.
    delete hideout;
    return usable;
}

// --- segments and routes ---------------------------------------------------------------------

void aiHO_AGENT::SegmentMargins(const hoEDGE& segment, float& start, float& end) const
{
    start = segment.usableStart;
    end = segment.length - segment.usableEnd;
}

float aiHO_AGENT::ClampOnSegment(float position, const hoEDGE& segment) const
{
    float start = 0.0f;
    float end = 0.0f;
    SegmentMargins(segment, start, end);
    // True when usableEnd lies before usableStart, which leaves no range to clamp into. Example of
    // the normal case: length 4, usable 0.5 to 3.25 gives margins 0.5 and 0.75, so 3.8 becomes
    // 3.25 and 0.2 becomes 0.5.
    if (segment.length < start + end)
        return position;
    return std::fmin(std::fmax(position, start), segment.length - end);
}

bool aiHO_AGENT::StartLinkFlag(const hoEDGE& segment, const hoEDGE* link, bool& flag) const
{
    return FindLink(segment, false, link, flag);
}

bool aiHO_AGENT::EndLinkFlag(const hoEDGE& segment, const hoEDGE* link, bool& flag) const
{
    return FindLink(segment, true, link, flag);
}

int32_t aiHO_AGENT::SegmentSystem(const hoEDGE& segment) const
{
    const hoGEOM_REC* record = segment.Owner();
    // An edge without a record counts as the normal kind, so it can share a route search with
    // edges of normal records.
    return record ? record->Kind() : hoKIND_NORMAL;
}

bool aiHO_AGENT::IsJumpAllowed(const aiHO_ROUTE_STEP& step, const hoEDGE& jump) const
{
    (void)step;
    return (jump.flags & hoEDGE_JUMP_OVER) != 0;
}

float aiHO_AGENT::DirectionFactor(const aiHO_ROUTE_STEP& step, const hoEDGE& segment) const
{
    if (!step.useDirection)
        return 1.0f;
    const float d = m3dV::Dot(step.preferredDirection, SegmentDirection(segment));
    // With a unit preferred direction, d = 1 gives 0.45 and d = 0.8 gives 0.55. The factor is not
    // continuous: just above 0.5 it is about 0.7, at exactly 0.5 it is 1, and just below 0 it
    // leaps from 1 to about 2.
    if (d > 0.5f)
        return (1.0f - d) * 0.5f + 0.45f;
    if (d < 0.0f)
        return 2.0f - d;
    return 1.0f;
}

bool aiHO_AGENT::FindHideoutRoute(const aiHO_ROUTE_STEP& step, aiHO_ROUTE& route, float* cost) const
{
    route.Clear();
    // On failure the route is empty and `cost` is not written.
    if (!step.current || !step.target || SegmentSystem(*step.current) != SegmentSystem(*step.target))
        return false;
    if (SegmentGroup(*step.current) == SegmentGroup(*step.target)) {
        route.Push(step.current);
        if (cost)
            *cost = 0.0f;
        return true;
    }
    // One bound for the whole search: the recursion shares it by pointer and lowers it at each
    // cheaper arrival, so at the end it is the cost of the route found.
    float best = aiHO_ROUTE_FAR;
    aiHO_ROUTE_STEP first = step;
    first.id = 0;
    first.reversed = IsRouteReversed();
    const bool found = ExtendRoute(first, route, 0.0f, &best);
    if (found && cost)
        *cost = best;
    return found;
}

bool aiHO_AGENT::ExtendRoute(const aiHO_ROUTE_STEP& step, aiHO_ROUTE& route, float cost, float* best) const
{
    const hoEDGE* segment = step.current;
    // Refusing a segment already on the route keeps the search from going round in circles, as
    // links lead both ways.
    if (!segment || !step.target || !best || RouteHolds(route, segment))
        return false;
    route.Push(segment);
    const float f = DirectionFactor(step, *segment);
    if (SegmentGroup(*segment) == SegmentGroup(*step.target)) {
        // Example: from position 1 to target position 3 with factor 1 and 0.75 spent so far, the
        // total is 2.75. It must be strictly below the bound, so of two equal routes the first one
        // found stays.
        const float e = std::fabs(step.targetPosition - step.position) * f + cost;
        if (!(e < *best))
            return false;
        *best = e;
        return true;
    }
    // Tested after the arrival check, so a target may still be the fourth segment; from a fourth
    // segment that is not the target the search goes no further.
    if (route.Count() >= aiHO_ROUTE_MAX) {
        route.Pop();
        return false;
    }

    struct CANDIDATE {
        const hoEDGE* segment;
        float cost;
        float entry;
    };
    dsVECTOR<CANDIDATE> candidates;
    if (step.useJumps && step.reversed) {
        // Just the first jump link present is considered: if it is not allowed, the second is not
        // tried. The entry mirrors the position, so 2 on a segment of length 5 becomes 3.
        const hoEDGE* jump = segment->jumpLinks[0] ? segment->jumpLinks[0] : segment->jumpLinks[1];
        if (jump && IsJumpAllowed(step, *jump))
            candidates.Push(CANDIDATE{jump, 0.125f, segment->length - step.position});
    }
    if (step.useEnds) {
        float toStart = step.position * f + 0.25f;
        float toEnd = std::fabs(segment->length - step.position) * f + 0.25f;
        // Example: position 2 on length 5 with factor 1 costs 2.25 to the start and 3.25 to the
        // end; reversed, the start links cost 3.25 and the end links 2.25. The links themselves
        // stay with their sides.
        if (step.reversed)
            std::swap(toStart, toEnd);
        if (EndFlagsOf(*segment, false) & hoLINKABLE_END)
            for (const hoEDGE* link : LinksOf(*segment, false))
                if (link)
                    candidates.Push(
                        CANDIDATE{link, toStart, step.reversed ? 0.0f : EntryOnLink(*segment, false, *link)});
        if (EndFlagsOf(*segment, true) & hoLINKABLE_END)
            for (const hoEDGE* link : LinksOf(*segment, true))
                if (link)
                    candidates.Push(CANDIDATE{link, toEnd, step.reversed ? EntryOnLink(*segment, true, *link) : 0.0f});
    }

    bool found = false;
    aiHO_ROUTE result;
    for (const CANDIDATE& candidate : candidates) {
        // Drops a branch that already costs as much as the best route. The bound is read afresh
        // for each candidate, so a cheap early find spares the later ones.
        if (!(cost + candidate.cost < *best))
            continue;
        aiHO_ROUTE_STEP next = step;
        next.current = candidate.segment;
        next.position = candidate.entry;
        // Each candidate extends its own copy, so what a failed branch pushed never reaches
        // `route`.
        aiHO_ROUTE branch = route;
        if (ExtendRoute(next, branch, cost + candidate.cost, best)) {
            // Overwriting is right without a comparison: a branch succeeds only by beating the
            // bound, so the latest success is the cheapest.
            result = branch;
            found = true;
        }
    }
    if (found) {
        route = result;
        return true;
    }
    // Takes back the segment pushed at the start, so a dead end hands the route back as it was
    // received.
    route.Pop();
    return false;
}
