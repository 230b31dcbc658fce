// The navigation manager's maintenance while the level runs: obstacles,
// autolinking, link groups and transition links, spread over AI frames by
// the work budget.
#include <cmath>

#include "engine/actor/ent_entity.h"
#include "engine/nav/nav_blocking.h"
#include "engine/nav/nav_link.h"
#include "engine/nav/nav_manager.h"
#include "engine/nav/nav_sight.h"
#include "engine/os/os_crash.h"

namespace {

constexpr uint32_t kBlockedMembers = navNODE_BLOCKED_MASK;   // 0x5007
constexpr int32_t kPendingPerUpdate = 6;
constexpr int32_t kRecordsPerUpdate = 3;
constexpr float kSearchRadius = 99.0f;
constexpr int32_t kFirstResults = 10;
constexpr int32_t kSecondResults = 50;
constexpr int32_t kTransitionResults = 5;
constexpr int32_t kLinksOfInactive = 5;
constexpr float kUpAgreement = 0.7f;
constexpr float kBlockerGrowth = 0.05f;
constexpr float kTransitionMargin = 5.0f;
constexpr uint32_t kLinkObjectCounts = 0x40000;
constexpr int32_t kLinkObjectFaces = 0x8;

m3dV UpOf(const navNODE& node)
{
    m3dMATR m;
    node.GetShape()->GetMatrix(m);
    m3dV up = {m.m[1][0], m.m[1][1], m.m[1][2]};
    if (!up.Normalize())
        up = m3dV{0.0f, 1.0f, 0.0f};
    return up;
}

// Free of 0x5007 and, when object-bound, a whole enabled shape.
bool IsWhole(const navNODE& node)
{
    if (node.flags & kBlockedMembers)
        return false;
    const navSHAPE* shape = node.GetShape();
    return !(node.flags & navNODE_OBJECT_BOUND) || (!shape->IsBroken() && shape->IsEnabled());
}

m3dV NodeCentre(const navNODE& node)
{
    m3dV c;
    node.GetCenter(c);
    return c;
}

m3dV ReferencePoint(const navNODE& node) { return NodeCentre(node) + node.GetPlaneDirection(); }

// After obstacles changed a system's waypoints, the debug output names those
// now under an obstacle (flag 0x2), or says that none is.
void LogObstacleNodes(const navSYSTEM& system)
{
    if (!osDebugOutputOn())
        return;
    dsSTRING names;
    const navGRAPH& graph = system.Graph();
    for (int32_t i = 0; i < graph.RealCount(); ++i) {
        const navNODE* node = graph.IsRemoved(i) ? nullptr : graph.NodeAt(i);
        if (node && (node->flags & navNODE_BLOCKED_A)) {
            names += " ";
            names += node->GetName();
        }
    }
    osDebugPrint(dsStrFormat("nav: %s: waypoints under obstacles:%s\n", system.name.CStr(),
                             names.IsEmpty() ? " none" : names.CStr())
                     .CStr());
}

// A vector without a direction becomes zero, so dot products with it are 0 and the tests that ask
// for 0.95 or 0.98 fail.
m3dV Unit(m3dV v)
{
    if (!v.Normalize())
        return m3dV{0.0f, 0.0f, 0.0f};
    return v;
}

// Replaces the edge's data as a whole: flags do not add up, and the last call decides. The edge
// owns its data, so the old block is deleted first. A null edge is accepted, because callers pass
// both directions even when just one edge was made.
void SetEdgeDataFlag(navEDGE* edge, uint32_t flag)
{
    if (!edge)
        return;
    delete edge->data;
    edge->data = new navEDGE_DATA();
    edge->data->flags = flag;
}

struct CANDIDATE {
    uint16_t id;
    bool needsContactCheck;
};

// The candidate list of LinkNodeIntoSystem (main thread only).
dsVECTOR<CANDIDATE>& Candidates()
{
    static dsVECTOR<CANDIDATE>* list = new dsVECTOR<CANDIDATE>();
    return *list;
}

// Shared by LinkNodeIntoSystem and TransitionPass. Neither clears it, so both count on
// aiFindNearestNodes to start it afresh, and results that are still needed have to be copied out
// before the next search.
dsVECTOR<navNEAREST>& Nearest()
{
    static dsVECTOR<navNEAREST>* list = new dsVECTOR<navNEAREST>();
    return *list;
}

}   // namespace

// --- contact and facing tests --------------------------------------------------------------

bool navNodesFace(const navNODE& a, const navNODE& b)
{
    // True when the nodes look straight at each other from close by. The squared limit 4 means 2
    // units. 0.98 leaves about 11 degrees, so the directions must be nearly opposite and the line
    // between the points must run nearly along both. Points that coincide fail, since the line
    // between them has no direction.
    const m3dV pa = ReferencePoint(a), pb = ReferencePoint(b);
    if ((pb - pa).LengthSq() > 4.0f)
        return false;
    const m3dV da = Unit(a.GetDirection()), db = Unit(b.GetDirection()), v = Unit(pb - pa);
    return m3dV::Dot(da, db * -1.0f) >= 0.98f && std::fabs(m3dV::Dot(v, da)) >= 0.98f &&
           std::fabs(m3dV::Dot(v, db)) >= 0.98f;
}

// Accepts nodes that stand side by side and look the same way, from two different named link
// groups; navNodesFace wants them opposite. 0.95 allows about 18 degrees between the directions,
// and 0.5 keeps the line between the points at least 60 degrees away from the axis of either one.
bool navIsContactAccepted(const navNODE& a, const navNODE& b)
{
    static const float kNear = 1.3f, kFar = 6.2f;
    if (!a.IsActive() || !b.IsActive())
        return false;
    const dsSTRING ga = aiGetLinkGroupName(a), gb = aiGetLinkGroupName(b);
    if (ga.IsEmpty() || gb.IsEmpty() || ga == gb)
        return false;
    const m3dV pa = ReferencePoint(a), pb = ReferencePoint(b);
    const float d = (pb - pa).Length();
    if (!(d >= kNear && d <= kFar))
        return false;
    const uint32_t sides = navNODE_SIDE_A | navNODE_SIDE_B;
    const uint32_t sa = a.flags & sides, sb = b.flags & sides;
    // Sides matter only when set: A with B, or A with none, goes on, and so do two nodes without a
    // side; A with A is refused.
    if ((sa || sb) && sa == sb)
        return false;
    const m3dV da = Unit(a.GetDirection()), db = Unit(b.GetDirection()), v = Unit(pb - pa);
    return m3dV::Dot(da, db) >= 0.95f && std::fabs(m3dV::Dot(v, da)) <= 0.5f && std::fabs(m3dV::Dot(v, db)) <= 0.5f;
}

// --- the cycle -------------------------------------------------------------------------------

bool navMANAGER::IsFullMode() const
{
    const navAI_HOST* host = navGetAiHost();
    // Full mode lifts the per-update limits. Suspended blocker work counts as full too, so
    // whatever still runs during a suspension is done in one go.
    return (updateFlags & navUPDATE_FULL) || (host && host->IsBlockerWorkSuspended());
}

bool navMANAGER::BlockerWorkSkipped() const
{
    const navAI_HOST* host = navGetAiHost();
    // During a suspension only an update that carries navUPDATE_FULL_NEXT does blocker work;
    // navUPDATE_FULL alone does not lift it. Update therefore leaves that flag set until its steps
    // have run.
    return host && host->IsBlockerWorkSuspended() && !(updateFlags & navUPDATE_FULL_NEXT);
}

void navMANAGER::AddWork(int32_t units)
{
    // Units are rough costs: 1 for a refused node, 20 for the candidate searches, 40 for a link
    // group member, 100 when sweeps were made. The counter restarts with each autolink or link
    // group batch, while peakWork keeps the highest value reached.
    workCounter += units;
    if (workCounter > peakWork)
        peakWork = workCounter;
}

void navMANAGER::Update()
{
    if (updateFlags & navUPDATE_FULL_NEXT)
        updateFlags |= navUPDATE_FULL;
    navAI_HOST* host = navGetAiHost();
    if (!initialScanDone && !BlockerWorkSkipped()) {
        dsVECTOR<entENTITY*> entities;
        if (host)
            host->CollectObstacleCandidates(entities);
        // The scan's obstacles (those a script declared already among them)
        // are told on the debug output.
        dsSTRING names;
        for (entENTITY* e : entities) {
            AddBlocker(e);
            if (osDebugOutputOn() && IsPendingBlocker(e)) {
                names += " ";
                names += e->GetName();
            }
        }
        initialScanDone = 1;
        if (!names.IsEmpty())
            osDebugPrint(dsStrFormat("nav: the first obstacle scan found:%s\n", names.CStr()).CStr());
    }
    // A step returns true when it has used up this update, and the chain then stops, so transition
    // links wait until obstacles and autolinking leave an update free. In full mode the steps
    // return false after working, and the later ones follow in the same call.
    if (!StepBlockers() && !ApplyBlockers() && !AutolinkStep())
        UpdateTransitionLinks();
    // A flush leads to one more full update, two calls later: the next Update finds
    // navUPDATE_FLUSHED and trades it for navUPDATE_FULL_NEXT, and the Update after that runs in
    // full mode. The old flags are cleared before the new one is set, or it would be lost.
    const bool flushed = (updateFlags & navUPDATE_FLUSHED) != 0;
    updateFlags &= ~(navUPDATE_FULL | navUPDATE_FLUSHED | navUPDATE_FULL_NEXT);
    if (flushed)
        updateFlags |= navUPDATE_FULL_NEXT;
}

void navMANAGER::Flush()
{
    updateFlags |= navUPDATE_FULL;
    Update();
    updateFlags &= ~navUPDATE_FULL;
    // Set after the Update above: set before it, that same call would already trade it for
    // navUPDATE_FULL_NEXT and the follow-up full update would come one call early.
    updateFlags |= navUPDATE_FLUSHED;
}

bool navMANAGER::IsIdle() const
{
    return initialScanDone && m_pendingBlockers.IsEmpty() && m_blockerRecords.IsEmpty() &&
           m_removedBlockers.IsEmpty() && m_autolinkQueue.IsEmpty() && m_linkGroups.IsEmpty() && !dynamicLinksChanged;
}

// --- obstacles -------------------------------------------------------------------------------

bool navMANAGER::IsPendingBlocker(const entENTITY* entity) const
{
    for (const dsWEAK_REF<entENTITY>& ref : m_pendingBlockers)
        if (ref.Get() == entity)
            return true;
    return false;
}

void navMANAGER::AddBlocker(entENTITY* entity)
{
    objINSTANCE* instance = entity ? entity->GetInstance() : nullptr;
    const navAI_HOST* host = navGetAiHost();
    if (!instance || !host)
        return;
    m3dOBOX box;
    // The box is only a test here; StepBlockers asks for it again when the obstacle's turn comes
    // and so uses the box of that moment. A physics blocker without a box is queued as well, but
    // gets no record.
    if (!host->IsPhysicsBlocker(instance) && !host->GetBlockerBox(instance, box))
        return;
    if (!IsPendingBlocker(entity))
        m_pendingBlockers.Push(dsWEAK_REF<entENTITY>(entity));
}

void navMANAGER::RemoveBlocker(objINSTANCE* instance)
{
    if (!instance)
        return;
    for (int32_t i = m_pendingBlockers.Count() - 1; i >= 0; --i) {
        const entENTITY* e = m_pendingBlockers[i].Get();
        if (e && e->GetInstance() == instance)
            m_pendingBlockers.Erase(i);
    }
    const navAI_HOST* host = navGetAiHost();
    // The waiting request is dropped in either case, but an instance that keeps blocking keeps its
    // records and its marks.
    if (host && host->KeepsBlocking(instance))
        return;
    for (int32_t i = m_blockerRecords.Count() - 1; i >= 0; --i)
        if (m_blockerRecords[i].entity.Get() && m_blockerRecords[i].instance == instance)
            m_blockerRecords.Erase(i);
    // A record that was not applied has left no marks and can just go. An applied one moves to the
    // removed list with its box, which StepBlockers needs to take the marks off again.
    for (int32_t i = 0; i < m_appliedBlockers.Count();) {
        if (m_appliedBlockers[i].entity.Get() && m_appliedBlockers[i].instance == instance) {
            m_removedBlockers.Push(m_appliedBlockers[i]);
            m_appliedBlockers.Erase(i);
        } else {
            ++i;
        }
    }
}

bool navMANAGER::StepBlockers()
{
    const bool full = IsFullMode();
    // Obstacles whose entity ended are taken back too.
    for (int32_t i = 0; i < m_appliedBlockers.Count();) {
        if (!m_appliedBlockers[i].entity.Get()) {
            m_removedBlockers.Push(m_appliedBlockers[i]);
            m_appliedBlockers.Erase(i);
        } else {
            ++i;
        }
    }
    if (!m_removedBlockers.IsEmpty()) {
        // The marks of the taken boxes go, so that the nodes under a moved or
        // released obstacle are free again.
        const int32_t taken = full ? m_removedBlockers.Count() : 1;
        dsVECTOR<navBLOCK_BOX> boxes;
        for (int32_t k = 0; k < taken; ++k)
            boxes.PushDefault().box = m_removedBlockers[k].box;
        dsVECTOR<navBLOCK_POINT> points;
        for (int32_t s = 0; s < m_systemCount; ++s) {
            navGRAPH& graph = m_systems[s].Graph();
            if (graph.RealCount() <= 0)
                continue;
            const bool changed = navUnmarkNodes(graph, navNODE_BLOCKED_A, boxes, points);
            navUnmarkEdges(graph, navNODE_BLOCKED_A, navEDGE_BLOCKED, boxes, points);
            if (changed)
                LogObstacleNodes(m_systems[s]);
        }
        m_removedBlockers.Erase(0, taken);
        return !full;
    }
    // Checked only after the removals, so marks are taken off even while blocker work is
    // suspended.
    if (m_pendingBlockers.IsEmpty() || BlockerWorkSkipped())
        return false;
    navAI_HOST* host = navGetAiHost();
    const int32_t limit = full ? m_pendingBlockers.Count() : kPendingPerUpdate;
    int32_t done = 0;
    for (; done < m_pendingBlockers.Count() && done < limit; ++done) {
        entENTITY* entity = m_pendingBlockers[done].Get();
        objINSTANCE* instance = entity ? entity->GetInstance() : nullptr;
        if (!instance || !host)
            continue;
        navBLOCKER record;
        if (host->GetBlockerBox(instance, record.box)) {
            // Grown before it is stored, so that marking and later unmarking use the very same
            // box.
            record.box.Inflate(kBlockerGrowth);
            record.instance = instance;
            record.entity = dsWEAK_REF<entENTITY>(entity);
            m_blockerRecords.Push(record);
        }
        if (!host->RegisterObstacle(entity))
            break;
    }
    m_pendingBlockers.Erase(0, done);
    return !full;
}

bool navMANAGER::ApplyBlockers()
{
    if (m_blockerRecords.IsEmpty() || BlockerWorkSkipped())
        return false;
    const bool full = IsFullMode();
    const int32_t taken = full ? m_blockerRecords.Count() : kRecordsPerUpdate;
    // Cuts the batch to what is there: outside full mode 2 records give 2, while 8 give 3 and
    // leave 5 for later updates.
    const int32_t n = taken < m_blockerRecords.Count() ? taken : m_blockerRecords.Count();
    dsVECTOR<navBLOCK_BOX> boxes;
    for (int32_t k = 0; k < n; ++k) {
        if (!m_blockerRecords[k].entity.Get())
            continue;   // ended before it was applied
        navBLOCK_BOX& b = boxes.PushDefault();
        b.box = m_blockerRecords[k].box;
        b.owner = m_blockerRecords[k].instance;
        // Kept from here on, because StepBlockers uses the stored box to find the marks again when
        // the obstacle goes or its entity ends.
        m_appliedBlockers.Push(m_blockerRecords[k]);
    }
    dsVECTOR<navBLOCK_POINT> points;
    for (int32_t s = 0; s < m_systemCount; ++s) {
        navSYSTEM& system = m_systems[s];
        if (system.isUnblockable || system.Graph().RealCount() <= 0)
            continue;
        const bool changed = navMarkNodes(system.Graph(), navNODE_BLOCKED_A, boxes, points);
        navMarkEdges(system.Graph(), navNODE_BLOCKED_A, navEDGE_BLOCKED, boxes, points);
        if (changed)
            LogObstacleNodes(system);
    }
    m_blockerRecords.Erase(0, n);
    return !full;
}

void navMANAGER::QueueEntityNodes(const objINSTANCE* instance)
{
    if (!instance)
        return;
    for (int32_t id = 0; id < m_waypoints.Count(); ++id) {
        const navSHAPE* shape = m_waypoints[id].GetShape();
        const entENTITY* entity = shape->IsAttached() ? shape->GetEntity() : nullptr;
        if (entity && entity->GetInstance() == instance) {
            QueueAutolink(id);
            AddToLinkGroup(m_waypoints[id], id);
        }
    }
}

// --- autolinking -----------------------------------------------------------------------------

void navMANAGER::QueueAutolink(int32_t id)
{
    const navNODE* node = GetWaypointAt(id);
    // A node already waiting is not queued twice, and one that is not usable now is dropped, not
    // kept for later.
    if (!node || !node->IsUsable(navDEFAULT_NODE_MASK) || m_autolinkQueue.FindFrom(uint16_t(id)) >= 0)
        return;
    // Compound and unsystemed nodes jump the queue, the latest first: with 4, 9 waiting, such a
    // node 7 gives 7, 4, 9, and then another one, 8, gives 8, 7, 4, 9.
    const bool first = node->GetShape()->HasCapability(navSHAPE_KIND_COMPOUND) || (node->flags & navNODE_UNSYSTEMED);
    if (first && !m_autolinkQueue.IsEmpty())
        m_autolinkQueue.Insert(0, uint16_t(id));
    else
        m_autolinkQueue.Push(uint16_t(id));
}

bool navMANAGER::ProcessAutolinkQueue(bool limited)
{
    workCounter = 0;
    int32_t taken = 0;
    while (taken < m_autolinkQueue.Count()) {
        const int32_t id = m_autolinkQueue[taken++];
        AutolinkNode(id);
        // The budget is looked at after a node is done, so a call with a filled queue gets at
        // least one node through, however costly it is.
        if (limited && workCounter > navWORK_BUDGET)
            break;
    }
    m_autolinkQueue.Erase(0, taken);
    return workCounter > navWORK_BUDGET;
}

void navMANAGER::AutolinkNode(int32_t id)
{
    navNODE* node = GetWaypointAt(id);
    if (!node || !IsWhole(*node)) {
        AddWork(1);
        return;
    }
    navSHAPE* shape = node->GetShape();
    // A compound without a graph of its own is not linked. It and its members are flagged instead,
    // and as navNODE_BLOCKED_A (0x2) lies within 0x5007, IsWhole refuses them for as long as the
    // flags stand.
    if (shape->IsCompound() && !shape->HasOwnGraph()) {
        node->flags |= navNODE_BLOCKED | navNODE_BLOCKED_A | navNODE_BLOCKED_B;
        for (int32_t i = 0; i < shape->MemberCount(); ++i)
            if (navNODE* member = GetWaypointAt(shape->MemberId(i)))
                member->flags |= navNODE_BLOCKED | navNODE_BLOCKED_A | navNODE_BLOCKED_B;
        AddWork(1);
        return;
    }
    // Compound and unsystemed nodes go to the systems the host names; other nodes go to each
    // non-static system whose up direction and bounds accept them.
    const bool dynamic = shape->IsCompound() || (node->flags & navNODE_UNSYSTEMED);
    const m3dV centre = NodeCentre(*node), up = UpOf(*node);
    if (dynamic) {
        dsVECTOR<navSYSTEM*> systems;
        navAI_HOST* host = navGetAiHost();
        if (!host || !host->GetNodeSystems(*node, systems))
            return;
        bool linked = false;
        for (navSYSTEM* system : systems) {
            if (!system || system->isStatic)
                continue;
            LinkNodeIntoSystem(*system, id, *node, centre);
            int32_t added = -1;
            system->FindOrAddLocal(added, uint16_t(id));
            linked = true;
        }
        if (!linked)
            AddWork(1);
        return;
    }
    bool linked = false;
    for (int32_t s = 0; s < m_systemCount; ++s) {
        navSYSTEM& system = m_systems[s];
        if (system.isStatic || !system.AgreesWithUp(up) || !system.ContainsPoint(centre))
            continue;
        LinkNodeIntoSystem(system, id, *node, centre);
        // Says that a system took the node in hand, not that an edge was made. It only decides
        // whether the single unit is charged, since LinkNodeIntoSystem charges its own work.
        linked = true;
    }
    if (!linked)
        AddWork(1);
}

// Gathers candidates with one or two searches, runs the cheap tests before the costly sweep, and
// joins the node to those that pass.
void navMANAGER::LinkNodeIntoSystem(navSYSTEM& system, int32_t id, navNODE& node, const m3dV& position)
{
    const bool special = node.IsCompound();
    const bool unsystemed = (node.flags & navNODE_UNSYSTEMED) != 0;
    const bool active = node.IsActive();
    navGRAPH& graph = system.Graph();
    dsVECTOR<CANDIDATE>& candidates = Candidates();
    dsVECTOR<navNEAREST>& nearest = Nearest();
    candidates.Clear();
    aiFindNearestNodes(graph, position, special || unsystemed ? searchCurveSpecial : searchCurve, kSearchRadius,
                       kFirstResults, nearest);
    for (const navNEAREST& r : nearest)
        candidates.Push(CANDIDATE{uint16_t(graph.IdAt(r.local)), false});
    const int32_t firstCount = candidates.Count();
    AddWork(20);
    // Compound nodes get no second search. For the others it looks at up to 50 results, which must
    // be new, active and not compound, and must later be accepted as contacts.
    if (!special) {
        aiFindNearestNodes(graph, position, secondSearchCurve, kSearchRadius, kSecondResults, nearest);
        for (const navNEAREST& r : nearest) {
            const int32_t cid = graph.IdAt(r.local);
            bool listed = false;
            for (int32_t k = 0; k < firstCount && !listed; ++k)
                listed = candidates[k].id == cid;
            const navNODE* c = GetWaypointAt(cid);
            if (!listed && c && !c->IsCompound() && c->IsActive())
                candidates.Push(CANDIDATE{uint16_t(cid), true});
        }
    }
    int32_t links = 0, tried = 0;
    for (const CANDIDATE& cand : candidates) {
        navNODE* other = GetWaypointAt(cand.id);
        if (cand.id == id || !other || !IsWhole(*other))
            continue;
        const bool cActive = other->IsActive();
        const bool cUnsystemed = (other->flags & navNODE_UNSYSTEMED) != 0;
        // An inactive candidate is passed over once five links exist, while active ones may still
        // be linked. Two unsystemed nodes are not joined to each other.
        if ((links >= kLinksOfInactive && !cActive) || (unsystemed && cUnsystemed))
            continue;
        bool contactKnown = false, contact = false;
        if (cand.needsContactCheck) {
            contact = navIsContactAccepted(node, *other);
            contactKnown = true;
            if (!contact)
                continue;
        }
        ++tried;
        if (!navSweepClearPlanar(&node, *other, position, nullptr, 0.5f))
            continue;
        navEDGE* forward = nullptr;
        navEDGE* back = nullptr;
        // A link with an unsystemed node is one-way, and that node's active state sets the
        // direction: the edge leads to it when it is active and away from it when it is not. If
        // node 12 is unsystemed and inactive and candidate 30 is ordinary, the edge runs from 12
        // to 30.
        if (cUnsystemed) {
            if (cActive)
                forward = system.AddEdgeById(uint16_t(id), cand.id);
            else
                back = system.AddEdgeById(cand.id, uint16_t(id));
            NoteUnsystemedLink(cand.id);
        } else if (unsystemed) {
            if (active)
                back = system.AddEdgeById(cand.id, uint16_t(id));
            else
                forward = system.AddEdgeById(uint16_t(id), cand.id);
            NoteUnsystemedLink(uint16_t(id));
        } else {
            system.AddTwoWayEdges(uint16_t(id), cand.id, &forward, &back);
        }
        // Only a link with both directions can be a contact. Candidates of the first search have
        // not been tested yet, so that is done here; those of the second have already passed.
        if (forward && back) {
            if (!contactKnown)
                contact = navIsContactAccepted(node, *other);
            if (contact) {
                SetEdgeDataFlag(forward, navEDGE_CONTACT);
                SetEdgeDataFlag(back, navEDGE_CONTACT);
            }
        }
        if (unsystemed || cUnsystemed) {
            SetEdgeDataFlag(forward, navEDGE_UNSYSTEMED);
            SetEdgeDataFlag(back, navEDGE_UNSYSTEMED);
        }
        system.DestroyNodeSets();
        ++links;
        // The node's own limit: an inactive node stops with its fifth link, an active one goes on
        // through the remaining candidates.
        if (links > 4 && !active)
            break;
    }
    // Charged once per system, however many sweeps were made, and not at all when no candidate got
    // as far as the sweep.
    if (tried > 0)
        AddWork(100);
}

bool navMANAGER::RelinkNodeToSystem(navNODE& node, navSYSTEM& system, int32_t id, dsSTRING* error)
{
    auto fail = [error](const char* reason) {
        if (error)
            *error = reason;
        return false;
    };
    // The three refusals come before anything is changed, so a refused call leaves node and system
    // as they were.
    if (system.isStatic)
        return fail("Nav System is static.");
    if (!system.AgreesWithUp(UpOf(node)))
        return fail("Dir-up of is not accepted by the NS.");
    const m3dV centre = NodeCentre(node);
    if (!system.ContainsPoint(centre))
        return fail("Out of bounding box.");
    node.flags &= ~navNODE_BLOCKED;
    // A node already in the graph is detached first, so that the new links replace its old ones.
    // The call then returns true even when no candidate passed and no link was made.
    const int32_t local = system.Graph().FindById(id);
    if (local >= 0)
        system.Graph().DetachNode(local);
    LinkNodeIntoSystem(system, id, node, centre);
    return true;
}

bool navMANAGER::RemoveNodeFromSystem(navSYSTEM& system, int32_t id, dsSTRING* error)
{
    navGRAPH& graph = system.Graph();
    const int32_t local = graph.FindById(id);
    if (local < 0) {
        if (error)
            *error = "WP not found in NS.";
        return false;
    }
    graph.DetachNode(local);
    // The slot is flagged, not erased, so loops over a graph's nodes have to ask IsRemoved, as
    // LogObstacleNodes and TransitionPass do.
    graph.SetRemoved(local, true);
    return true;
}

// --- link groups -----------------------------------------------------------------------------

void navMANAGER::AddToLinkGroup(const navNODE& node, int32_t id)
{
    if (!(node.flags & navNODE_LINK_GROUP) || !node.IsActive())
        return;
    const dsSTRING name = aiGetLinkGroupName(node);
    if (name.IsEmpty())
        return;
    for (navLINK_GROUP& group : m_linkGroups)
        if (group.name == name) {
            if (group.ids.FindFrom(uint16_t(id)) < 0)
                group.ids.Push(uint16_t(id));
            return;
        }
    navLINK_GROUP& group = m_linkGroups.PushDefault();
    group.name = name;
    group.ids.Push(uint16_t(id));
}

bool navMANAGER::AutolinkStep()
{
    const bool full = IsFullMode();
    const bool budgetHit = ProcessAutolinkQueue(!full);
    // Groups wait for an empty queue, because LinkGroup joins only nodes that are already in a
    // system's graph.
    if (!m_autolinkQueue.IsEmpty())
        return true;
    // With no groups waiting, a batch that went over the budget still claims the update, so the
    // transition pass is left for a later one.
    if (m_linkGroups.IsEmpty())
        return full ? false : budgetHit;
    ProcessLinkGroups();
    return !full;
}

void navMANAGER::ProcessLinkGroups()
{
    const navAI_HOST* host = navGetAiHost();
    // Without link objects the groups are dropped; kept, they would hold IsIdle at false.
    if (!host || !host->HasLinkObjects()) {
        m_linkGroups.Clear();
        return;
    }
    const bool full = IsFullMode();
    workCounter = 0;
    int32_t done = 0;
    while (done < m_linkGroups.Count()) {
        LinkGroup(m_linkGroups[done++]);
        if (!full && workCounter > navWORK_BUDGET)
            break;
    }
    m_linkGroups.Erase(0, done);
}

void navMANAGER::LinkGroup(navLINK_GROUP& group)
{
    if (group.ids.Count() < 2)
        return;
    dsVECTOR<navSYSTEM*> systems;
    for (int32_t s = 0; s < m_systemCount; ++s) {
        navSYSTEM& system = m_systems[s];
        if (system.isStatic)
            continue;
        // One member in the graph is enough, and the break keeps the system from being listed once
        // per member.
        for (uint16_t id : group.ids)
            if (system.Graph().FindById(id) >= 0) {
                systems.Push(&system);
                break;
            }
    }
    if (systems.IsEmpty())
        return;
    navAI_HOST* host = navGetAiHost();
    dsVECTOR<int32_t> ids;
    dsVECTOR<int32_t> objectFlags;
    for (uint16_t id : group.ids) {
        navNODE* node = GetWaypointAt(id);
        if (!node || !IsWhole(*node) || !node->IsActive())
            continue;
        bool agrees = false;
        for (const navSYSTEM* system : systems)
            agrees = agrees || system->AgreesWithUp(UpOf(*node));
        if (!agrees)
            continue;
        AddWork(40);
        const int32_t flags = host ? host->LinkObjectFlags(*node) : -1;
        if (flags < 0 || !(node->flags & kLinkObjectCounts))
            continue;
        ids.Push(id);
        objectFlags.Push(flags);
    }
    // Takes each pair once: three ids give (0, 1), (0, 2) and (1, 2). Both objects need the 0x8
    // flag, and objectFlags shares its positions with ids.
    for (int32_t i = 0; i < ids.Count(); ++i)
        for (int32_t j = i + 1; j < ids.Count(); ++j) {
            if (!(objectFlags[i] & kLinkObjectFaces) || !(objectFlags[j] & kLinkObjectFaces) ||
                !navNodesFace(*GetWaypointAt(ids[i]), *GetWaypointAt(ids[j])))
                continue;
            for (navSYSTEM* system : systems) {
                const int32_t a = system->Graph().FindById(ids[i]), b = system->Graph().FindById(ids[j]);
                // The two nodes may belong to different systems; a link is made just where one
                // system holds both.
                if (a < 0 || b < 0)
                    continue;
                navEDGE* ba = nullptr;
                navEDGE* ab = nullptr;
                system->AddTwoWayEdgesLocal(a, b, &ba, &ab);
                SetEdgeDataFlag(ab, navEDGE_LINK_GROUP);
                SetEdgeDataFlag(ba, navEDGE_LINK_GROUP);
            }
        }
}

// --- transition links ------------------------------------------------------------------------

void navMANAGER::UpdateTransitionLinks()
{
    if (!dynamicLinksChanged)
        return;
    TransitionPass(false);
}

void navMANAGER::BuildTransitionLinks() { TransitionPass(true); }

// Looks for a crossing from each transition node of a system into the other systems. With all set
// it stores what it finds without checking for earlier pairs, so a second run over the same graph
// would store them twice. Otherwise it takes the nodes not marked done, or the done ones as well
// when transitionsDirty is set.
void navMANAGER::TransitionPass(bool all)
{
    dsVECTOR<navNEAREST>& nearest = Nearest();
    for (int32_t i = 0; i < m_systemCount; ++i) {
        navGRAPH& graph = m_systems[i].Graph();
        for (int32_t local = 0; local < graph.RealCount(); ++local) {
            navNODE* node = graph.IsRemoved(local) ? nullptr : graph.NodeAt(local);
            if (!node || !IsWhole(*node) || !(node->flags & navNODE_TRANSITION))
                continue;
            if (!all && !transitionsDirty && (node->flags & navNODE_TRANSITION_DONE))
                continue;
            // A pass with all set does not test this flag, so it can be set at once. The other
            // kind sets it after its loops, because a node may be in several systems and would be
            // skipped in the later ones.
            if (all)
                node->flags |= navNODE_TRANSITION_DONE;
            const m3dV centre = NodeCentre(*node);
            const uint16_t nodeId = uint16_t(graph.IdAt(local));
            for (int32_t m = 0; m < m_systemCount; ++m) {
                if (m == i)
                    continue;
                navSYSTEM& other = m_systems[m];
                if (!all) {
                    // The bounds are a cheap filter before the search; bounds that are not valid
                    // let the node through.
                    m3dBOX grown = other.bounds;
                    grown.Inflate(kTransitionMargin);
                    if (grown.IsValid() && !grown.Contains(centre))
                        continue;
                    // AddTransition keeps duplicates, so a node with a stored crossing into this
                    // system is skipped. The loop indexes are passed as system ids, so a system's
                    // place in m_systems has to equal its id.
                    if (m_transitions.IsCrossingSource(i, m, nodeId))
                        continue;
                }
                aiFindNearestNodes(other.Graph(), centre, searchCurve, kSearchRadius, kTransitionResults, nearest);
                for (const navNEAREST& r : nearest) {
                    navNODE* target = other.Graph().NodeAt(r.local);
                    const bool usable =
                        all ? target && IsWhole(*target) : target && target->IsUsable(navDEFAULT_NODE_MASK);
                    if (!usable || !navSweepClearPlanarHalf(*target, centre, node))
                        continue;
                    m_transitions.AddTransition(&m_systems[i], &other, nodeId, uint16_t(other.Graph().IdAt(r.local)));
                    // One crossing per node and target system is enough, so the first result that
                    // passes the sweep is taken. The way back is looked for separately, when the
                    // other system is the outer one.
                    break;
                }
            }
        }
    }
    // Nodes that found no crossing are marked too, so later passes leave them out unless all or
    // transitionsDirty is set.
    if (!all)
        for (navNODE& node : m_waypoints)
            if (IsWhole(node) && (node.flags & navNODE_TRANSITION))
                node.flags |= navNODE_TRANSITION_DONE;
    dynamicLinksChanged = 0;
    transitionsDirty = 0;
}
