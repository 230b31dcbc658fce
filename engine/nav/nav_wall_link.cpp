// Wall links, their sub-paths, link renewal and the moved hideout list.
#include "engine/nav/nav_wall_link.h"

#include "engine/ds/ds_vector.h"
#include "engine/nav/nav_manager.h"
#include "engine/nav/nav_shape.h"

namespace {

// One usable member of the wall, copied out for a single build. The chain refers to members by
// their index in this list, and `used` keeps a member already in the chain from being chosen as an
// intermediate hop again.
struct WALL_LINK_MEMBER {
    int32_t id = -1;
    m3dV centre = {0.0f, 0.0f, 0.0f};
    bool used = false;
};

// Index of the member nearest the point, -1 for an empty list. The comparison is strict, so the
// earliest of equally near members wins.
int32_t WallLinkNearest(const dsVECTOR<WALL_LINK_MEMBER>& members, const m3dV& point)
{
    int32_t best = -1;
    float bestSq = 0.0f;
    for (int32_t i = 0; i < members.Count(); ++i) {
        const float d = (members[i].centre - point).LengthSq();
        if (best < 0 || d < bestSq) {
            best = i;
            bestSq = d;
        }
    }
    return best;
}

// Takes list indices, not waypoint ids, and does not check them. The result is squared, so it must
// be compared with a squared reach.
float WallLinkDistSq(const dsVECTOR<WALL_LINK_MEMBER>& members, int32_t a, int32_t b)
{
    return (members[a].centre - members[b].centre).LengthSq();
}

}   // namespace

bool navIsWallLink(const navNODE* node)
{
    const navSHAPE* shape = node ? node->GetShape() : nullptr;
    return shape && shape->GetKind() == navSHAPE_KIND_COMPOUND && shape->IsCompound();
}

bool navIsHideoutWaypoint(const navNODE* node)
{
    const navSHAPE* shape = node ? node->GetShape() : nullptr;
    return shape && (shape->GetKind() == navSHAPE_KIND_OBJECT_DIR || navIsWallLink(node));
}

navWALL_SUB_PATH* navWallSubPath(navNODE* node, bool create)
{
    if (!navIsWallLink(node))
        return nullptr;
    // The cast to the compound shape is only valid because navIsWallLink has just confirmed the
    // kind.
    return static_cast<navSHAPE_COMPOUND*>(node->GetShape())->GetSubPath(create);
}

bool navBuildWallSubPath(const navNODE& wall, const m3dV& entry, const m3dV& exit, navWALL_SUB_PATH& sub)
{
    // Cleared before any test, so each failure below leaves an empty path rather than the steps of
    // an earlier crossing.
    sub.path.Clear();
    // The first member is pushed before the loop looks at the limit, so a limit of 0 or less has
    // to be refused here.
    if (!navIsWallLink(&wall) || sub.stepLimit <= 0)
        return false;
    const navSHAPE* shape = wall.GetShape();
    dsVECTOR<WALL_LINK_MEMBER> members;
    for (int32_t i = 0; i < shape->MemberCount(); ++i) {
        const int32_t id = shape->MemberId(i);
        const navNODE* member = navGetNodeById(id);
        if (!member || !member->PassesMemberTest() || !member->IsActive())
            continue;
        WALL_LINK_MEMBER entryRecord;
        entryRecord.id = id;
        member->GetCenter(entryRecord.centre);
        members.Push(entryRecord);
    }
    if (members.IsEmpty())
        return false;
    const int32_t first = WallLinkNearest(members, entry);
    const int32_t last = WallLinkNearest(members, exit);
    const float reachSq = sub.reach * sub.reach;

    // The chain: each hop to the member within reach nearest the exit
    // member, closer to it than the current one; the exit member itself
    // once it is within reach.
    dsVECTOR<int32_t> steps;
    steps.Push(first);
    members[first].used = true;
    int32_t current = first;
    // The limit counts the first member too: a limit of 4 allows three hops. When both ends have
    // the same nearest member the loop does not run and the chain is that one step.
    while (current != last && steps.Count() < sub.stepLimit) {
        int32_t next = -1;
        if (WallLinkDistSq(members, current, last) <= reachSq) {
            next = last;
        } else {
            const float here = WallLinkDistSq(members, current, last);
            // Starting from the current distance makes each hop strictly closer to the exit
            // member, so the chain cannot circle. With members at 0, 8 and 16 on a line and a
            // reach of 10, the exit is too far from 0 (256 > 100), 8 is taken (64 < 256), and from
            // there 16 is within reach.
            float best = here;
            for (int32_t i = 0; i < members.Count(); ++i) {
                if (members[i].used || WallLinkDistSq(members, current, i) > reachSq)
                    continue;
                const float toLast = WallLinkDistSq(members, i, last);
                if (toLast < best) {
                    best = toLast;
                    next = i;
                }
            }
        }
        // Nothing within reach lies closer to the exit member; the test after the loop turns this
        // into a failure.
        if (next < 0)
            break;
        members[next].used = true;
        steps.Push(next);
        current = next;
    }
    // Finish: a crossing that does not reach the exit member is none.
    if (current != last)
        return false;
    for (const int32_t step : steps) {
        const navNODE* node = navGetNodeById(members[step].id);
        if (node)
            sub.path.AppendFromNode(*node, int16_t(members[step].id), 0, -1, -1, -1);
    }
    if (sub.path.IsEmpty())
        return false;
    return true;
}

bool navRenewLink(navNODE& node)
{
    // -1 stands for a node without a shape: it matches no kind, so such a node only gets its flag
    // cleared.
    const int32_t kind = node.GetShape() ? node.GetShape()->GetKind() : -1;
    if (kind == navSHAPE_KIND_FIXED || kind == navSHAPE_KIND_OBJECT) {
        node.ConvertShape(&navShapeToObjectDir);
        return true;
    }
    // The kind stays; the flag follows it.
    if (node.GetShape() && node.GetShape()->IsObjectBound())
        node.flags |= navNODE_OBJECT_BOUND;
    else
        node.flags &= ~navNODE_OBJECT_BOUND;
    return false;
}

bool navMANAGER::AddMovedHideout(int32_t id)
{
    // The node may be null here. navIsHideoutWaypoint answers false for null, so the flags below
    // are read only from a real node.
    navNODE* node = GetWaypointAt(id);
    // The list holds 16-bit ids.
    if (id < 0 || id > 0xFFFF || !navIsHideoutWaypoint(node))
        return false;
    const uint16_t entry = uint16_t(id);
    // A waypoint already listed keeps its place, even if it would now go to the front.
    if (m_movedHideouts.FindFrom(entry) >= 0)
        return false;
    const bool front = navIsWallLink(node) || (node->flags & navNODE_UNSYSTEMED);
    if (front)
        m_movedHideouts.Insert(0, entry);
    else
        m_movedHideouts.Push(entry);
    return true;
}
