// The group's waypoint set: fronts and their excluders, the getters, the
// filters, the rebuild, the reservations and the path into the set.
//
// BuildPathToWPSet's error texts: "ai unit without nav system", "no
// destination points after RebuildWPSet (WP Set is empty)", "no
// destination points after exclusion of already used WPs", "no destination
// points after filtering for 'NAME'(WP Set is empty)", and "can't build
// path to WP Set" followed by " failed to build path to waypoint-set.", "
// target is in other NS. Can't localize target" or " target is in other
// NS. Can't build path to NS 'NAME': REASON".
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/actor/ent_entity.h"
#include "engine/ai/ai_behav_hooks.h"
#include "engine/ai/ai_brain_desc.h"
#include "engine/ai/ai_group.h"
#include "engine/ai/ai_grp_manager.h"
#include "engine/ai/ai_nav_agent.h"
#include "engine/ai/ai_node_claims.h"
#include "engine/ai/ai_subsystems.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_target.h"
#include "engine/ai/ai_unit.h"
#include "engine/nav/nav_link.h"
#include "engine/nav/nav_manager.h"
#include "engine/nav/nav_query.h"
#include "engine/obj/obj_instance.h"
#include "engine/os/os_stand_in.h"

namespace {

// The flags of a node no getter takes.
constexpr uint32_t kWpUnusable = 0x5007;
// The group's own exclusion mask.
constexpr uint32_t kWpExcludedMask = 0x80000000u;
// A function value at or above which a waypoint is refused.
constexpr float kWpRefused = 99.0f;

// The entries a filter keeps (the filters run one at a time).
dsVECTOR<aiWP_ENTRY>& WpScratch()
{
    // One vector serves every group, allocated on first use and never freed, so no destructor runs
    // at exit. A filter must clear it before filling it and must not call another filter in
    // between, which would wipe the half-made result.
    static dsVECTOR<aiWP_ENTRY>* scratch = new dsVECTOR<aiWP_ENTRY>();
    return *scratch;
}

navNODE* WpNode(int32_t wp)
{
    aiSYSTEM* system = aiGetSystem();
    return system ? system->GetNavNode(wp) : nullptr;
}

// A hideout node's cover is free: its shape whole and enabled and held by
// nobody (a compound node: one member held by nobody). Other nodes pass.
bool WpHideoutFree(const navNODE& node)
{
    // A node that is not bound to an object has no cover to test and passes. This must come first,
    // because the shape is used below without a null check.
    if (!(node.flags & navNODE_OBJECT_BOUND))
        return true;
    const navSHAPE* shape = node.GetShape();
    if (shape->IsBroken() || !shape->IsEnabled())
        return false;
    if (!node.IsCompound())
        return shape->GetOwnerId() == -1;
    // -1 is the owner id of a free shape. For a compound node one free member is enough: with
    // members held by 7, -1 and 12 it still counts as free.
    return node.AnyMemberPasses([](const navNODE& member) { return member.GetShape()->GetOwnerId() == -1; });
}

// None of 0x5007 (and of the extra mask), a hideout neither taken nor
// disabled.
bool WpUsable(const navNODE* node, uint32_t extraMask = 0)
{
    return node && !(node->flags & (kWpUnusable | extraMask)) && WpHideoutFree(*node);
}

// The linked-node test: a member of a compound node carries a flag of the
// mask (a simple node links none).
bool WpLinkedMatches(const navNODE& node, uint32_t mask)
{
    if (!node.IsCompound())
        return false;
    const navSHAPE* shape = node.GetShape();
    // A member id without a node is skipped. One flagged member condemns the whole compound node,
    // the reverse of WpHideoutFree, where one free member saves it.
    for (int32_t i = 0; i < shape->MemberCount(); ++i)
        if (const navNODE* member = navGetNodeById(shape->MemberId(i)); member && (member->flags & mask))
            return true;
    return false;
}

bool WpMatchesMask(const navNODE& node, uint32_t mask) { return (node.flags & mask) || WpLinkedMatches(node, mask); }

// A hideout node a unit can still reach: the node, or a member of it,
// passes the member test.
bool WpReachableHideout(const navNODE& node) { return (node.flags & navNODE_OBJECT_BOUND) && navIsNodeReachable(node); }

// Whether the claim id (-1: anyone) may take the node's hideout: a hideout
// node the id may occupy under the extra mask (ai_node_claims.h).
bool WpCanAcquireHideout(const navNODE& node, int32_t ownerId, uint32_t extraMask)
{
    // A node that is no hideout answers false here, whereas WpHideoutFree lets it pass. Filters
    // built on this test therefore drop plain waypoints.
    return (node.flags & navNODE_OBJECT_BOUND) && aiMayOccupyNode(node, ownerId, extraMask);
}

m3dV WpCentre(const navNODE& node)
{
    m3dV c;
    node.GetCenter(c);
    return c;
}

// The built-in front "NONE": no waypoints.
navNODE_SET& WpNoneFront()
{
    static navNODE_SET* front = new navNODE_SET(dsSTRING("NONE"), nullptr);
    return *front;
}

void WpSortByCost(dsVECTOR<aiWP_ENTRY>& entries)
{
    // Stable, so waypoints of equal cost keep their order in the set. After a getter that gives
    // its entries cost 0, a cut to a count thus keeps the first entries.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const aiWP_ENTRY& a, const aiWP_ENTRY& b) { return a.cost < b.cost; });
}

}   // namespace

// --- fronts --------------------------------------------------------------------------

navNODE_SET* aiGROUP::FindFront(const char* front) const
{
    if (!front || !*front)
        return nullptr;
    if (!std::strcmp(front, "NONE"))
        return &WpNoneFront();
    navSYSTEM* system = GetNavSys();
    // The lookup can create a front the nav system does not have yet. Code that only wants to know
    // whether a front exists must ask HasNodeSet, as IsNeedFrontUpdate does; after a call of
    // FindFront the answer could be a different one.
    return system ? system->FindOrCreateNodeSet(front) : nullptr;
}

bool aiGROUP::IsValidFront(const char* front) const
{
    return (front && !std::strcmp(front, "NAVSYS")) || FindFront(front) != nullptr;
}

bool aiGROUP::IsNeedFrontUpdate(const char* front) const
{
    if (!front || !*front || !std::strcmp(front, "NAVSYS"))
        return false;
    const navSYSTEM* system = GetNavSys();
    return system && !system->HasNodeSet(front);
}

bool aiGROUP::AddFrontToExcluders(const char* front)
{
    if (!FindFront(front))
        return false;
    // Duplicates are let in: a front added twice needs two removals, as RemoveFrontFromExcluders
    // takes out one entry per call.
    m_excluders.Push(dsSTRING(front));
    return true;
}

bool aiGROUP::RemoveFrontFromExcluders(const char* front)
{
    for (int32_t i = 0; front && i < m_excluders.Count(); ++i)
        if (!std::strcmp(m_excluders[i].CStr(), front)) {
            m_excluders.Erase(i, 1);
            return true;
        }
    return false;
}

bool aiGROUP::IsExcluded(int32_t wp) const
{
    // The excluders are stored as names and looked up for each waypoint, so they follow a change
    // of nav system. The cost grows with both: 500 nodes and 3 excluders make up to 1500 lookups
    // in one getter.
    for (const dsSTRING& name : m_excluders)
        if (const navNODE_SET* front = FindFront(name.CStr()); front && front->ContainsId(wp))
            return true;
    return false;
}

uint32_t aiGROUP::ExclusionMask() const
{
    // In a 3D system the leader's paths refuse the nodes of its node mask;
    // so does the group.
    const aiUNIT* leader = GetLeader();
    // A leader node mask of 0x10 in a 3D system gives 0x80000010; with no leader, no agent or a
    // system that is not 3D only the top bit remains. The getters compute this once before their
    // loop and hand it to IsAdmissible.
    return kWpExcludedMask | (leader && leader->navAgent && Is3DNavSys() ? leader->navAgent->nodeMask : 0u);
}

bool aiGROUP::IsAdmissible(int32_t wp, uint32_t extraMask, uint32_t exclusion) const
{
    const navNODE* node = WpNode(wp);
    // WpUsable must stay first: it rejects the null node that the next test dereferences. The
    // excluder lookup runs last, only for nodes that passed the rest.
    return WpUsable(node, extraMask) && !WpMatchesMask(*node, exclusion) && !IsExcluded(wp);
}

// --- the set -------------------------------------------------------------------------

void aiGROUP::ClearWPSet()
{
    // The reuse copy and the backup go with the set they were taken from. A getter called by the
    // script during PrepareAIWPSet therefore also cancels the backup: RestoreBackup then leaves
    // the script's new set in place instead of bringing back the old one.
    m_set.Clear();
    m_reuseCopy.Clear();
    m_backup.Clear();
    m_backupValid = false;
}

bool aiGROUP::GetWPSetFromNavSys()
{
    ClearWPSet();
    const navSYSTEM* system = GetNavSys();
    if (!system)
        return false;
    const uint32_t exclusion = ExclusionMask();
    // Two numberings meet here: the graph is asked by the local index, the set stores the global
    // id. Ids are kept as int16_t, so they have to stay at or below 32767.
    for (int32_t local = 0; local < system->NodeCount(); ++local) {
        const int32_t wp = system->GlobalIdAt(local);
        if (wp >= 0 && !system->Graph().IsRemoved(local) && IsAdmissible(wp, 0, exclusion))
            m_set.Push(aiWP_ENTRY{int16_t(wp), 0.0f});
    }
    return HaveWPSet();
}

bool aiGROUP::GetWPSetFromFront(const char* front)
{
    ClearWPSet();
    if (front && !std::strcmp(front, "NAVSYS"))
        return GetNavSys() && GetWPSetFromNavSys();
    navNODE_SET* set = FindFront(front);
    if (!set)
        return false;
    for (const dsSTRING& name : m_excluders)
        if (!std::strcmp(name.CStr(), front))
            return false;
    // The leader's rule switches the set's entries (a game unit keeps those
    // of its gravity); disabled ones are not taken.
    if (aiUNIT* leader = GetLeader())
        leader->EnableWaypointsForGravity(set);
    const uint32_t exclusion = ExclusionMask();
    for (int32_t i = 0; i < set->Count(); ++i) {
        const int32_t wp = set->IdAt(i);
        if (wp >= 0 && set->IsEnabledAt(i) && IsAdmissible(wp, 6, exclusion))
            m_set.Push(aiWP_ENTRY{int16_t(wp), 0.0f});
    }
    return HaveWPSet();
}

bool aiGROUP::GetWPSetFromTargetDistFn(int32_t count) { return SetFromTargetDistFn(count, false); }

bool aiGROUP::GetWPSetHOFromTargetDistFn(int32_t count) { return SetFromTargetDistFn(count, true); }

// Rates the admissible waypoints by the distance curve, sorts by the rating and takes the
// cheapest. The curve is fed the squared distance: a waypoint 5 units from the target is looked up
// at 25.
bool aiGROUP::SetFromTargetDistFn(int32_t count, bool hideoutsOnly)
{
    ClearWPSet();
    const navSYSTEM* system = GetNavSys();
    if (!IsTargetValid() || !system)
        return false;
    const m3dV target = TargetPosition();
    dsVECTOR<aiWP_ENTRY>& scratch = WpScratch();
    scratch.Clear();
    const uint32_t exclusion = ExclusionMask();
    for (int32_t local = 0; local < system->NodeCount(); ++local) {
        const int32_t wp = system->GlobalIdAt(local);
        const navNODE* node = wp >= 0 && !system->Graph().IsRemoved(local) ? WpNode(wp) : nullptr;
        if (node && (!hideoutsOnly || WpReachableHideout(*node)) && IsAdmissible(wp, 0, exclusion))
            scratch.Push(aiWP_ENTRY{int16_t(wp), m_distCurve.Evaluate((WpCentre(*node) - target).LengthSq())});
    }
    WpSortByCost(scratch);
    for (const aiWP_ENTRY& e : scratch) {
        // A negative count means no limit. A count of 0 takes nothing, so the method answers
        // false.
        if (count >= 0 && m_set.Count() >= count)
            break;
        if (e.cost > kWpRefused)
            break;
        m_set.Push(e);
    }
    scratch.Clear();
    return HaveWPSet();
}

namespace {

m3dV WpUnitOrZero(const m3dV& v)
{
    const float length = v.Length();
    return length > 0.000001f ? v * (1.0f / length) : m3dV{0.0f, 0.0f, 0.0f};
}

}   // namespace

void aiGROUP::AssocPoints(bool assocHOShift, float wpAssocShift, float targetAssocShift, m3dV& point,
                          m3dV& wpShift) const
{
    // The target records report no hideout offset yet: assocHOShift adds
    // nothing.
    (void)assocHOShift;
    // Moves the point along the target's forward direction and gives a shift for the waypoints
    // along the leader's direction. With the target at (0, 0, 0) facing (0, 0, 1) and
    // targetAssocShift 2 the point is (0, 0, 2). m_target is used without a test, so callers check
    // IsTargetValid first; without a leader wpShift stays zero.
    point = TargetPosition();
    if (std::fabs(targetAssocShift) > 0.000001f)
        point = point + WpUnitOrZero(m_target->GetForward()) * targetAssocShift;
    wpShift = {0.0f, 0.0f, 0.0f};
    if (std::fabs(wpAssocShift) > 0.000001f)
        if (const aiUNIT* leader = GetLeader())
            wpShift = WpUnitOrZero(leader->GetDirection()) * wpAssocShift;
}

TVX_STAND_IN("aiGROUP::AssociateWithPoint",
             "the navigation system's association of waypoints with a point, with its two acceptance tests (the "
             "shooting one for isAssocShoot); here the admissible waypoints by the distance curve alone");
void aiGROUP::AssociateWithPoint(const m3dV& point, const m3dV& wpShift, int32_t count, bool shoot,
                                 dsVECTOR<aiWP_ENTRY>& out) const
{
    (void)shoot;
    out.Clear();
    const navSYSTEM* system = GetNavSys();
    if (!system || count <= 0)
        return;
    const uint32_t exclusion = ExclusionMask();
    for (int32_t local = 0; local < system->NodeCount(); ++local) {
        const int32_t wp = system->GlobalIdAt(local);
        const navNODE* node = wp >= 0 && !system->Graph().IsRemoved(local) ? WpNode(wp) : nullptr;
        if (!node || !IsAdmissible(wp, 0, exclusion))
            continue;
        const float value = m_distCurve.Evaluate((WpCentre(*node) + wpShift - point).LengthSq());
        if (value < kWpRefused)
            out.Push(aiWP_ENTRY{int16_t(wp), value});
    }
    WpSortByCost(out);
    if (out.Count() > count)
        out.Resize(count);
}

bool aiGROUP::GetWPSetFromTargetAssocDistFn(int32_t count, bool assocHOShift, float wpAssocShift,
                                            float targetAssocShift, bool isAssocShoot)
{
    ClearWPSet();
    if (!IsTargetValid() || !GetNavSys())
        return false;
    m3dV point, wpShift;
    AssocPoints(assocHOShift, wpAssocShift, targetAssocShift, point, wpShift);
    AssociateWithPoint(point, wpShift, count, isAssocShoot, m_set);
    return HaveWPSet();
}

bool aiGROUP::FilterWPSetByTargetAssocDistFn(int32_t count, bool assocHOShift, float wpAssocShift,
                                             float targetAssocShift, bool isAssocShoot)
{
    if (!IsTargetValid())
        return false;
    m3dV point, wpShift;
    AssocPoints(assocHOShift, wpAssocShift, targetAssocShift, point, wpShift);
    dsVECTOR<aiWP_ENTRY> associated;
    AssociateWithPoint(point, wpShift, count, isAssocShoot, associated);
    WpScratch().Clear();
    // Keeps the waypoints found in both lists, in the order of m_set, and adds the costs: 3.0 in
    // the set and 2.5 from the association become 5.5.
    for (const aiWP_ENTRY& e : m_set)
        for (const aiWP_ENTRY& a : associated)
            if (a.wp == e.wp) {
                WpScratch().Push(aiWP_ENTRY{e.wp, e.cost + a.cost});
                break;
            }
    return TakeScratch();
}

// Distance only weeds out waypoints beyond aiGROUP_FAR, which is compared with a squared distance.
// Which countPoints entries survive is decided by the cost they already carry, so filters that add
// costs have to run before this one. Without an enemy the set is left alone and the answer is
// true.
bool aiGROUP::FilterWPSetByDistToEnemy(aiUNIT* unit, int32_t countPoints)
{
    if (!unit || countPoints <= 0)
        return false;
    if (!unit->GetEnemy())
        return true;
    const m3dV enemy = unit->GetState().enemy.origin;
    WpScratch().Clear();
    for (const aiWP_ENTRY& e : m_set)
        if (const navNODE* node = WpNode(e.wp); WpUsable(node) && (WpCentre(*node) - enemy).LengthSq() < aiGROUP_FAR)
            WpScratch().Push(e);
    WpSortByCost(WpScratch());
    if (WpScratch().Count() > countPoints)
        WpScratch().Resize(countPoints);
    return TakeScratch();
}

bool aiGROUP::FilterWPSetByDistToEnemyLessDist(aiUNIT* unit, float distDelta)
{
    if (!unit || !unit->GetEnemy())
        return false;
    const m3dV enemy = unit->GetState().enemy.origin;
    // The squares are subtracted, not the distances. A unit 10 from its enemy with distDelta 6
    // keeps waypoints with a squared distance below 100 - 36 = 64, so nearer than 8 to the enemy.
    // With distDelta at or above the unit's own distance nothing passes and the set stays as it
    // was.
    const float own = (unit->GetPosition() - enemy).LengthSq();
    WpScratch().Clear();
    for (const aiWP_ENTRY& e : m_set)
        if (const navNODE* node = WpNode(e.wp);
            node && (WpCentre(*node) - enemy).LengthSq() < own - distDelta * distDelta)
            WpScratch().Push(e);
    return TakeScratch();
}

bool aiGROUP::FilterWPSetByDistToEnemySameDist(aiUNIT* unit, float distDelta)
{
    if (!unit || !unit->GetEnemy())
        return false;
    const m3dV enemy = unit->GetState().enemy.origin;
    const float own = (unit->GetPosition() - enemy).LengthSq();
    WpScratch().Clear();
    // Squared distances again: at 10 from the enemy and with distDelta 6, squares between 64 and
    // 136 pass, that is distances from 8 to about 11.7.
    for (const aiWP_ENTRY& e : m_set)
        if (const navNODE* node = WpNode(e.wp);
            node && std::fabs((WpCentre(*node) - enemy).LengthSq() - own) < distDelta * distDelta)
            WpScratch().Push(e);
    return TakeScratch();
}

// The common end of most filters. When nothing passed, the set is left as it was and the answer is
// false, so a failed filter costs the group no waypoints. Otherwise the kept entries become the
// set, and the old ones, now in the scratch after the swap, are cleared.
bool aiGROUP::TakeScratch()
{
    dsVECTOR<aiWP_ENTRY>& scratch = WpScratch();
    if (scratch.IsEmpty())
        return false;
    std::swap(m_set, scratch);
    scratch.Clear();
    return HaveWPSet();
}

bool aiGROUP::FilterWPSetByFront(const char* front)
{
    if (front && !std::strcmp(front, "NAVSYS"))
        return HaveWPSet();
    const navNODE_SET* set = FindFront(front);
    if (!set)
        return false;
    WpScratch().Clear();
    for (const aiWP_ENTRY& e : m_set)
        if (set->ContainsId(e.wp))
            WpScratch().Push(e);
    return TakeScratch();
}

bool aiGROUP::FilterWPSetByTargetDistFn(int32_t count)
{
    if (!IsTargetValid())
        return false;
    const m3dV target = TargetPosition();
    WpScratch().Clear();
    for (const aiWP_ENTRY& e : m_set) {
        const navNODE* node = WpNode(e.wp);
        if (!WpUsable(node))
            continue;
        const float value = m_distCurve.Evaluate((WpCentre(*node) - target).LengthSq());
        // Only this filter's own value is tested, before it is added: an entry that carries 60 and
        // gets 50 stays, with cost 110.
        if (value < kWpRefused)
            WpScratch().Push(aiWP_ENTRY{e.wp, e.cost + value});
    }
    WpSortByCost(WpScratch());
    if (count > 0 && WpScratch().Count() > count)
        WpScratch().Resize(count);
    return TakeScratch();
}

bool aiGROUP::FilterWPSetByTargetAngleFn()
{
    if (!IsTargetValid())
        return false;
    const m3dV target = TargetPosition();
    const m3dV forward = m_target->GetForward();
    const m3dV up = m_target->GetUp();
    WpScratch().Clear();
    for (const aiWP_ENTRY& e : m_set) {
        const navNODE* node = WpNode(e.wp);
        if (!WpUsable(node))
            continue;
        m3dV to = WpCentre(*node) - target;
        const float length = to.Length();
        if (length > 0.000001f)
            to = to * (1.0f / length);
        const float value = m_angleCurve.Evaluate(m3dV::SignedAngleAroundAxisDeg(forward, to, up));
        if (value < kWpRefused)
            WpScratch().Push(aiWP_ENTRY{e.wp, e.cost + value});
    }
    return TakeScratch();
}

bool aiGROUP::FilterWPSetByMaxDistToTarget(float maxDist)
{
    if (maxDist < 0.0f || !IsTargetValid())
        return false;
    const m3dV target = TargetPosition();
    // The small addition lets maxDist 0 accept a waypoint lying on the target itself: 0 is below
    // 1e-12.
    const float limit = (maxDist + 0.000001f) * (maxDist + 0.000001f);
    WpScratch().Clear();
    for (const aiWP_ENTRY& e : m_set)
        if (const navNODE* node = WpNode(e.wp); WpUsable(node) && (WpCentre(*node) - target).LengthSq() < limit)
            WpScratch().Push(e);
    return TakeScratch();
}

bool aiGROUP::FilterWPSetByAngleVsTarget(aiUNIT* unit, float maxAbsAngle)
{
    if (!unit || !IsTargetValid())
        return false;
    const float angle = std::min(std::fabs(maxAbsAngle), 180.0f);
    // The cosine falls as the angle grows, so being within the angle means being at or above
    // minCos. For 60 degrees minCos is 0.5: seen from the target, waypoints at most 60 degrees off
    // the unit's direction stay. The sign of maxAbsAngle does not matter.
    const float minCos = std::cos(angle * 3.14159265f / 180.0f);
    const m3dV target = TargetPosition();
    m3dV toUnit = unit->GetPosition() - target;
    const float unitLength = toUnit.Length();
    WpScratch().Clear();
    for (const aiWP_ENTRY& e : m_set) {
        const navNODE* node = WpNode(e.wp);
        if (!node)
            continue;
        const m3dV toWp = WpCentre(*node) - target;
        const float length = toWp.Length() * unitLength;
        // A unit or waypoint standing on the target has no direction from it; it counts as angle 0
        // and passes.
        const float cosine = length > 0.000001f ? m3dV::Dot(toUnit, toWp) / length : 1.0f;
        if (cosine >= minCos)
            WpScratch().Push(e);
    }
    // This filter replaces the set even when nothing passed.
    std::swap(m_set, WpScratch());
    WpScratch().Clear();
    return HaveWPSet();
}

bool aiGROUP::FilterWPSetByDistFromBrain(aiUNIT* unit, float radiusExclude)
{
    if (!unit)
        return false;
    if (radiusExclude < 0.000001f)
        return HaveWPSet();
    WpScratch().Clear();
    for (const aiWP_ENTRY& e : m_set)
        if (const navNODE* node = WpNode(e.wp);
            node && (WpCentre(*node) - unit->GetPosition()).LengthSq() > radiusExclude * radiusExclude)
            WpScratch().Push(e);
    return TakeScratch();
}

bool aiGROUP::FilterWPSetByDistFromUsedWPs(aiUNIT* self, float radiusExclude)
{
    if (radiusExclude < 0.000001f)
        return HaveWPSet();
    dsVECTOR<int16_t> used;
    m_manager.CollectReserved(self, used);
    WpScratch().Clear();
    for (const aiWP_ENTRY& e : m_set) {
        const navNODE* node = WpNode(e.wp);
        if (!node)
            continue;
        bool far = true;
        // A waypoint at exactly the radius from a used one is dropped too: with radius 3, one at
        // 3.0 goes and one at 3.1 stays. Without reservations the loop does nothing and far stays
        // true.
        for (int16_t wp : used)
            if (const navNODE* other = WpNode(wp);
                other && (WpCentre(*other) - WpCentre(*node)).LengthSq() <= radiusExclude * radiusExclude)
                far = false;
        if (far)
            WpScratch().Push(e);
    }
    return TakeScratch();
}

bool aiGROUP::FilterWPSetByPeerPenalty(aiUNIT* unit)
{
    if (!unit)
        return false;
    const navSYSTEM* system = GetNavSys();
    if (!system || !system->HasPenalty())
        return HaveWPSet();
    WpScratch().Clear();
    for (const aiWP_ENTRY& e : m_set) {
        const navNODE* node = WpNode(e.wp);
        if (!node)
            continue;
        const float penalty = m_manager.GetPeerPenalty(e.wp, WpCentre(*node), m_distCurve, unit);
        if (penalty < kWpRefused)
            WpScratch().Push(aiWP_ENTRY{e.wp, e.cost + penalty});
    }
    return TakeScratch();
}

bool aiGROUP::FilterWPSetByMinHeight(float heightDelta)
{
    const navSYSTEM* system = GetNavSys();
    if (!system || system->isDomainSystem)
        return false;
    m3dV up = system->up;
    if (up.LengthSq() == 0.0f)
        up = {0.0f, 1.0f, 0.0f};
    float lowest = 0.0f;
    bool any = false;
    for (const aiWP_ENTRY& e : m_set)
        if (const navNODE* node = WpNode(e.wp)) {
            const float h = m3dV::Dot(WpCentre(*node), up);
            // The first height sets the start, since 0 would be wrong for heights such as 5 and 7.
            // With those and heightDelta 1.5 the limit below is 6.5: the waypoint at 5 stays, the
            // one at 7 goes.
            lowest = any ? std::min(lowest, h) : h;
            any = true;
        }
    WpScratch().Clear();
    for (const aiWP_ENTRY& e : m_set)
        if (const navNODE* node = WpNode(e.wp); node && m3dV::Dot(WpCentre(*node), up) <= lowest + heightDelta)
            WpScratch().Push(e);
    return TakeScratch();
}

bool aiGROUP::FilterWPSetByAvoidDirectionFrom(aiUNIT* self, iaIACTOR* avoidFrom, float minDist, float angleDisabledWP)
{
    auto* entity = avoidFrom ? dynamic_cast<entENTITY*>(avoidFrom) : nullptr;
    if (!self || !entity)
        return false;
    if (angleDisabledWP < 0.000001f)
        return HaveWPSet();
    // The floor keeps out a waypoint at the unit's own position even when minDist is 0: it has no
    // direction to compare.
    minDist = std::max(minDist, 0.000001f);
    // An entity that is no unit takes its position from the translation row of its instance's
    // matrix; one without an instance counts as standing at the origin.
    m3dV from = {0.0f, 0.0f, 0.0f};
    if (const aiUNIT* unit = aiAsUnit(avoidFrom)) {
        from = unit->GetPosition();
    } else if (objINSTANCE* instance = entity->GetInstance()) {
        m3dMATR m;
        instance->GetMatrix(m);
        from = {m.m[3][0], m.m[3][1], m.m[3][2]};
    }
    // A zero direction points along z.
    auto unitDir = [](m3dV v) {
        const float length = v.Length();
        return length > 0.000001f ? v * (1.0f / length) : m3dV{0.0f, 0.0f, 1.0f};
    };
    const m3dV avoid = unitDir(from - self->GetPosition());
    const float maxCos = std::cos(std::min(angleDisabledWP, 180.0f) * 3.14159265f / 180.0f);
    WpScratch().Clear();
    for (const aiWP_ENTRY& e : m_set) {
        const navNODE* node = WpNode(e.wp);
        if (!node)
            continue;
        const m3dV to = WpCentre(*node) - self->GetPosition();
        if (to.Length() <= minDist)
            continue;
        // The absolute value makes this a double cone: directions towards the entity and
        // directions straight away from it both go. With 30 degrees maxCos is about 0.87, so what
        // lies between 30 and 150 degrees stays. Above 90 degrees maxCos is negative and nothing
        // passes, which leaves the set unchanged and the answer false.
        if (std::fabs(m3dV::Dot(unitDir(to), avoid)) < maxCos)
            WpScratch().Push(e);
    }
    return TakeScratch();
}

// --- hideouts ------------------------------------------------------------------------

namespace {

bool WpUnitUsesHideouts(const aiUNIT& unit)
{
    const aiBRAIN_DESC* desc = unit.GetBrainDesc();
    return desc ? desc->abilities.useHO : aiABILITIES().useHO;
}

TVX_STAND_IN("aiGoalKeepsHideouts",
             "the goal subsystem's choice of hideout waypoints against the enemies the AI system gathers for the "
             "unit (and the target's hideout direction); here every entry is kept");
// The entries of the set the unit's goal keeps, given its enemies and, when
// given, the target's hideout direction.
void aiGoalKeepsHideouts(const aiUNIT& unit, const m3dV* targetHideoutDir, const dsVECTOR<aiWP_ENTRY>& set,
                         dsVECTOR<aiWP_ENTRY>& kept)
{
    (void)unit;
    (void)targetHideoutDir;
    kept = set;
}

}   // namespace

bool aiGROUP::GetWPSetFromChaser(aiUNIT* unit)
{
    ClearWPSet();
    if (!unit)
        return false;
    dsVECTOR<int16_t> offered;
    if (const auto chaserOffer = bhvGetFamilyHooks().chaserOffer)
        chaserOffer(*unit, offered);
    const uint32_t exclusion = ExclusionMask();
    for (int16_t wp : offered)
        if (wp >= 0 && IsAdmissible(wp, 6, exclusion))
            m_set.Push(aiWP_ENTRY{wp, 0.0f});
    return HaveWPSet();
}

bool aiGROUP::FilterWPSetByHO(bool checkCanAcquireHO)
{
    WpScratch().Clear();
    for (const aiWP_ENTRY& e : m_set) {
        const navNODE* node = WpNode(e.wp);
        if (!node)
            continue;
        // Either way plain waypoints are dropped. With the flag the question is whether anyone
        // (-1) may take the hideout; without it the hideout has to be reachable and usable, which
        // includes free cover.
        const bool keep =
            checkCanAcquireHO ? WpCanAcquireHideout(*node, -1, 6) : WpReachableHideout(*node) && WpUsable(node);
        if (keep)
            WpScratch().Push(e);
    }
    return TakeScratch();
}

bool aiGROUP::FilterWPSetByHOvsEnemy(aiUNIT* unit, float minDistToEnemy)
{
    if (!unit || !WpUnitUsesHideouts(*unit))
        return false;
    if (minDistToEnemy > 0.000001f && unit->GetEnemy()) {
        const m3dV enemy = unit->GetState().enemy.origin;
        const int32_t owner = aiNodeClaimId(*unit);
        WpScratch().Clear();
        for (const aiWP_ENTRY& e : m_set)
            if (const navNODE* node = WpNode(e.wp);
                node && WpCanAcquireHideout(*node, owner, 6) &&
                (WpCentre(*node) - enemy).LengthSq() >= minDistToEnemy * minDistToEnemy)
                WpScratch().Push(e);
        if (!TakeScratch())
            return false;
    }
    aiGoalKeepsHideouts(*unit, nullptr, m_set, WpScratch());
    return TakeScratch();
}

bool aiGROUP::FilterWPSetByHOvsTargetHODir()
{
    const aiUNIT* leader = GetLeader();
    if (!IsTargetValid() || !leader)
        return false;
    const navNODE* hideout = TargetHideoutNode();
    const m3dV direction = hideout ? hideout->GetShape()->GetDirection() : m3dV{0.0f, 0.0f, 0.0f};
    aiGoalKeepsHideouts(*leader, &direction, m_set, WpScratch());
    return TakeScratch();
}

const navNODE* aiGROUP::TargetHideoutNode() const
{
    const navSYSTEM* system = GetNavSys();
    if (!system || !IsTargetValid())
        return nullptr;
    // A unit holds nodes under its navigation agent's claim id, anything
    // else under its object id.
    const aiUNIT* unit = aiAsUnit(m_target->GetObject());
    const int32_t holder = unit ? aiNodeClaimId(*unit) : m_target->GetObjectId();
    // Free hideouts carry owner id -1. Without this test a target with the id -1 would match the
    // first free hideout of the nav system.
    if (holder < 0)
        return nullptr;
    for (int32_t local = 0; local < system->NodeCount(); ++local) {
        const int32_t wp = system->GlobalIdAt(local);
        const navNODE* node = wp >= 0 && !system->Graph().IsRemoved(local) ? WpNode(wp) : nullptr;
        if (node && (node->flags & navNODE_OBJECT_BOUND) && !node->IsCompound() &&
            node->GetShape()->GetOwnerId() == holder)
            return node;
    }
    return nullptr;
}

bool aiGROUP::FilterWPSetByTargetHOPlane()
{
    const navNODE* hideout = TargetHideoutNode();
    const m3dV normal = hideout ? hideout->GetShape()->GetPlaneDirection() : m3dV{0.0f, 0.0f, 0.0f};
    if (normal.LengthSq() < 0.000001f)
        return true;
    const m3dV target = TargetPosition();
    WpScratch().Clear();
    // The dot product is negative behind the plane through the target: with normal (0, 0, 1) and
    // the target at z 4, waypoints at z 4 and above stay.
    for (const aiWP_ENTRY& e : m_set)
        if (const navNODE* node = WpNode(e.wp); node && m3dV::Dot(WpCentre(*node) - target, normal) >= 0.0f)
            WpScratch().Push(e);
    return TakeScratch();
}

// --- rebuild, reservations and paths -------------------------------------------------

void aiGROUP::RemoveReserved()
{
    // From the end, so that an erased entry does not shift one the loop has still to see.
    for (int32_t i = m_set.Count() - 1; i >= 0; --i)
        if (m_manager.IsWPReserved(m_set[i].wp))
            m_set.Erase(i, 1);
}

// Does nothing while the set holds waypoints, so it can be called before each use. Otherwise the
// group's RebuildWPSet function is called to fill the set, and a failure leaves the set, the reuse
// copy and the backup cleared, so that the next call starts afresh.
bool aiGROUP::Rebuild(dsSTRING& error)
{
    if (HaveWPSet())
        return true;
    bool rebuilt = false;
    Call("RebuildWPSet", nullptr, 0, &rebuilt);
    if (!rebuilt) {
        ClearWPSet();
        error = "no destination points after RebuildWPSet (WP Set is empty)";
        return false;
    }
    // The copy must be taken before the reserved waypoints go, for OnWPReleased looks for them
    // there when they come free, and after RebuildWPSet has run, since the getters clear it.
    if (m_reuse)
        m_reuseCopy = m_set;
    RemoveReserved();
    if (HaveWPSet())
        return true;
    error = "no destination points after exclusion of already used WPs";
    ClearWPSet();
    return false;
}

bool aiGROUP::EnsureHaveWPSet()
{
    dsSTRING error;
    return Rebuild(error);
}

bool aiGROUP::IsTargetWPInWPSet(aiUNIT* unit) const
{
    const int32_t wp = unit ? m_manager.GetReservedWP(unit) : -1;
    if (wp < 0)
        return false;
    // ReserveWP takes a reserved waypoint out of m_set, so the reuse copy is the list that may
    // still have it.
    for (const dsVECTOR<aiWP_ENTRY>* list : {&m_reuseCopy, &m_set})
        for (const aiWP_ENTRY& e : *list)
            if (e.wp == wp)
                return true;
    return false;
}

void aiGROUP::RestoreBackup()
{
    // Swapping gives the group back its set from before PrepareAIWPSet; the filtered one is then
    // cleared as m_backup. Without a valid backup m_set is left alone.
    if (m_backupValid)
        std::swap(m_set, m_backup);
    m_backup.Clear();
    m_backupValid = false;
}

void aiGROUP::ReleaseReservedWP(aiUNIT* unit) { m_manager.ReleaseReservedWP(unit); }

bool aiGROUP::IsWPReserved(int32_t wp) const { return m_manager.IsWPReserved(wp); }

void aiGROUP::ReserveWP(aiUNIT* unit, int32_t wp)
{
    if (!unit || wp < 0)
        return;
    // The old reservation goes first, so that the new one replaces it. A negative wp has returned
    // above without releasing anything.
    m_manager.ReleaseReservedWP(unit);
    for (int32_t i = 0; i < m_set.Count(); ++i)
        if (m_set[i].wp == wp) {
            // The last entry fills the gap, which avoids shifting the rest but changes the order:
            // a set sorted by cost may not be sorted afterwards.
            m_set[i] = m_set.Last();
            m_set.Erase(m_set.Count() - 1, 1);
            break;
        }
    m_manager.SetReservedWP(unit, wp);
}

void aiGROUP::OnWPReleased(int32_t wp)
{
    // The waypoint returns with the cost it had when the copy was taken. With an empty copy it
    // stays out until the set is built again.
    for (const aiWP_ENTRY& e : m_reuseCopy)
        if (e.wp == wp) {
            m_set.Push(e);
            return;
        }
}

bool aiGROUP::BuildPath(aiUNIT* unit, float costScale, navPATH& path, dsSTRING& error)
{
    navSYSTEM* system = GetNavSys();
    if (aiUnitNavSys(*unit) != m_navSys) {
        if (!system) {
            error += " target is in other NS. Can't localize target";
            return false;
        }
        // A path that crosses from one nav system into another needs the
        // goal subsystem's compound paths.
        error += dsStrFormat(" target is in other NS. Can't build path to NS '%s': %s", system->name.CStr(),
                             "no path leads from one nav system into another");
        return false;
    }
    navQUERY query(aiQueryOwner(unit));
    m3dMATR start;
    start.m[3][0] = unit->GetPosition().x;
    start.m[3][1] = unit->GetPosition().y;
    start.m[3][2] = unit->GetPosition().z;
    query.startMatrixSource = &start;
    // Ids and costs are parallel lists: target i has cost i. With costScale 0.5 an entry of cost
    // 14 enters with 7; with costScale 0 all targets enter with 0, so the costs favour none.
    const bool useCosts = costScale > 0.000001f;
    for (const aiWP_ENTRY& e : m_set) {
        query.targetIds.Push(uint16_t(e.wp));
        query.targetCosts.Push(useCosts ? costScale * e.cost : 0.0f);
    }
    if (!system || !query.FindPath(*system, path)) {
        error += " failed to build path to waypoint-set.";
        return false;
    }
    return true;
}

// Finds a path for one unit to some waypoint of the group's set and reserves the one it ends at.
// The shared set is rebuilt when empty, stripped of reserved waypoints and saved; then
// PrepareAIWPSet may filter it for this unit, and the path search picks among what is left. The
// saved set comes back before the method returns, so one unit's filters do not narrow the set for
// the next. On failure outWP is -1 and error says why.
bool aiGROUP::BuildPathToWPSet(aiUNIT* unit, bool flag, float value, float costScale, navPATH& path, int32_t& outWP,
                               dsSTRING& error)
{
    path.Clear();
    outWP = -1;
    error = "unknown error";
    if (!unit || aiUnitNavSys(*unit) < 0) {
        error = "ai unit without nav system";
        return false;
    }
    // A backup left from before is dropped first, or RestoreBackup after a failed rebuild could
    // bring an old set back.
    m_backup.Clear();
    m_backupValid = false;
    if (!Rebuild(error)) {
        RestoreBackup();
        return false;
    }
    // Rebuild returns at once for a set that already has waypoints, so those reserved since then
    // have to be taken out here.
    RemoveReserved();
    m_backup = m_set;
    m_backupValid = true;
    dsDATA arguments[3] = {dsDATA(), dsDATA(), dsDATA()};
    dsDataFromObjectRef(arguments[0], unit->GetSslObj());
    arguments[1].AssignBool(flag);
    arguments[2].AssignFloat(value);
    bool prepared = false;
    Call("PrepareAIWPSet", arguments, 3, &prepared);
    if (!prepared) {
        error = dsStrFormat("no destination points after filtering for '%s'(WP Set is empty)", unit->GetName().CStr());
        RestoreBackup();
        return false;
    }
    error.Clear();
    dsSTRING reason;
    const bool built = BuildPath(unit, costScale, path, reason);
    // Has to come before ReserveWP: that takes the waypoint out of m_set, and a restore afterwards
    // would put it back for other units to pick.
    RestoreBackup();
    if (!built) {
        error = dsSTRING("can't build path to WP Set") + reason;
        return false;
    }
    // Released here as well because ReserveWP returns early for -1: an empty path ends with true,
    // no waypoint and no new reservation.
    m_manager.ReleaseReservedWP(unit);
    outWP = path.IsEmpty() ? -1 : path.LastNodeId();
    ReserveWP(unit, outWP);
    return true;
}
