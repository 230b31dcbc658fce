/*
 * Scores the navigation nodes a character can jump to from its current hideout and turns the
 * winner into a wall edge. Control starts in droSearchJumpTarget or droSearchExitNode. Both call
 * droFindJumpNode first and use its hasSet result to choose between the navigation answer and the
 * droFindJumpTarget fallback. The jump search then collects and scores wall records on the
 * winner's object, while the exit search re-aims the query at the node and runs hoFindEdge. Node
 * data is read through droJumpNav(), whose shared override pointer decides whether the
 * manager-backed reader or an injected one answers.
 */
#include "game/cover/dro_ho_jump_nav.h"

#include "engine/actor/ent_entity.h"
#include "engine/colactor/gs_engine_iface.h"
#include "engine/cover/ho_geom_db.h"
#include "engine/cover/ho_geom_rec.h"
#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/nav/nav_link.h"
#include "engine/nav/nav_manager.h"
#include "engine/nav/nav_node.h"
#include "engine/nav/nav_shape.h"
#include "engine/nav/nav_system.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "game/cover/dro_hideout_sys.h"
#include "game/cover/dro_ho_edge_search.h"
#include "game/cover/dro_ho_wln_search.h"

namespace {

// A node is chosen only when its total is strictly below this start value.
constexpr float kNoBest = 2000000.0f;
constexpr float kRadiansToDegrees = 57.295776f;
// An exit jump wants nodes whose signed flag word is negative.
constexpr uint8_t kExitJump = 15;
// The query type of a search re-aimed at a node.
constexpr uint8_t kNodeQuery = 10;

// The level's navigation manager: nav systems are the named sets.
class MANAGER_NAV final : public droJUMP_NAV {
public:
    int32_t FindSet(const char* name) override
    {
        const navMANAGER* manager = navGetManager();
        return manager && name ? manager->FindSystem(name) : -1;
    }
    void Nodes(int32_t set, dsVECTOR<int32_t>& out) override
    {
        // Ids are appended without clearing out, and an unknown set adds nothing. The order is
        // that of the graph, which matters because droFindJumpNode takes the first matching group.
        if (const navSYSTEM* system = System(set))
            for (int32_t i = 0; i < system->Graph().RealCount(); ++i)
                out.Push(system->Graph().IdAt(i));
    }
    void LinkedNodes(int32_t set, int32_t node, dsVECTOR<int32_t>& out) override
    {
        const navSYSTEM* system = System(set);
        // The graph lists neighbours by local index, so the id is translated to an index here and
        // each real neighbour is translated back to an id below. A node that is not in this set
        // gives -1 and leaves out as it was.
        const int32_t local = system ? system->Graph().FindById(node) : -1;
        if (local < 0)
            return;
        dsVECTOR<int16_t> neighbours;
        system->Graph().NeighbourList(local, neighbours);
        for (int16_t i : neighbours)
            if (system->Graph().IsReal(i))
                out.Push(system->Graph().IdAt(i));
    }
    bool IsGroup(int32_t node) override
    {
        const navNODE* n = Node(node);
        return n && n->GetShape() && n->IsCompound() && n->GetShape()->MemberCount() > 0;
    }
    bool IsReachable(int32_t node) override
    {
        const navNODE* n = Node(node);
        return n && navIsNodeReachable(*n);
    }
    int32_t SignedFlags(int32_t node) override
    {
        const navNODE* n = Node(node);
        // A missing node reads as 0, which counts as not negative in the exit test of
        // droFindJumpNode.
        return n ? static_cast<int32_t>(n->flags) : 0;
    }
    m3dV Centre(int32_t node) override
    {
        m3dV centre{0.0f, 0.0f, 0.0f};
        if (const navNODE* n = Node(node))
            n->GetCenter(centre);
        return centre;
    }
    m3dV Up(int32_t node) override
    {
        m3dMATR frame;
        // Starting from identity makes a missing node answer with the plain y axis (0, 1, 0).
        frame.SetIdentity();
        if (const navNODE* n = Node(node))
            n->GetCenterMatrix(frame);
        return hoMatrixRow(frame, 1);
    }
    m3dV HideoutDirection(int32_t node) override
    {
        const navNODE* n = Node(node);
        if (!n)
            return m3dV{0.0f, 0.0f, 0.0f};
        m3dV direction = n->GetPlaneDirection();
        if (n->flags & navNODE_OBJECT_BOUND)
            direction.Normalize();
        return direction;
    }
    m3dOBJECT* HideoutObject(int32_t node) override
    {
        const navNODE* n = Node(node);
        // The flag is tested before the cast, so a node that is not object-bound gives null
        // whatever its shape is. The dynamic_cast also turns a null or different shape into null.
        const auto* shape =
            n && (n->flags & navNODE_OBJECT_BOUND) ? dynamic_cast<const navSHAPE_OBJECT*>(n->GetShape()) : nullptr;
        // The instance must be known to be alive before GetInstance() is dereferenced below.
        if (!shape || !shape->GetPlacement().IsInstanceAlive())
            return nullptr;
        const gsOBJ_PATH& placement = shape->GetPlacement();
        // A specific node inside the instance takes precedence, and the root object stands in when
        // the placement names none.
        return placement.GetNode() ? placement.GetNode() : placement.GetInstance()->GetRootObject();
    }

private:
    static navSYSTEM* System(int32_t set)
    {
        navMANAGER* manager = navGetManager();
        // The -1 that FindSet returns for an unknown name is caught here, so it never reaches
        // GetSystemAt.
        return manager && set >= 0 ? manager->GetSystemAt(set) : nullptr;
    }
    static const navNODE* Node(int32_t id)
    {
        navMANAGER* manager = navGetManager();
        return manager && id >= 0 ? manager->GetNodeById(id) : nullptr;
    }
};

// Not owned: nothing here deletes it, so whoever sets it must keep it alive until it is replaced
// or reset to null.
droJUMP_NAV* gJumpNav = nullptr;

// The name the navigation set of the current hideout's object starts with.
dsSTRING OwnerName(const hoEDGE_QUERY& query)
{
    // The result is empty when there is no edge, no record or no name, and droFindJumpNode takes
    // an empty name as having no set to look for.
    const hoEDGE* edge = query.current.GetEdge();
    const hoGEOM_REC* record = edge ? edge->Owner() : nullptr;
    if (!record)
        return dsSTRING();
    if (const entENTITY* owner = record->OwnerEntity())
        return owner->GetName();
    return dsSTRING(record->Object() ? record->Object()->GetName() : "");
}

// The world box of an object; false without one.
bool WorldBox(m3dOBJECT* object, m3dBOX& box)
{
    // Resetting first means a false return for a missing object or engine interface leaves an
    // empty box and not the caller's old values.
    box.Reset();
    if (!object || !gsEngineIface)
        return false;
    const m3dMATR world = gsEngineIface->GetObjectMatrix(object);
    return object->GetBox(box, &world, nullptr);
}

bool HasSmartObject(const m3dOBJECT* object)
{
    // The property is looked up through the object's wall record in the geometry database. Without
    // an object or a database the answer is false, which leaves the jump cone undoubled.
    hoGEOM_DB* db = hoGetGeomDb();
    return object && db && droIsSmartObjectRecord(db->RecordOf(object, hoKIND_WLN));
}

// Collects the wall records of the best node's hideout object.
class JUMP_TARGET_COLLECTOR final : public hoEDGE_COLLECTOR {
public:
    explicit JUMP_TARGET_COLLECTOR(m3dOBJECT* object) : m_object(object) {}
    uint8_t Kind() const override { return hoKIND_WLN; }
    void Search(const hoEDGE_QUERY& query, dsVECTOR<hoGEOM_REC*>& candidates, const m3dV& point) override
    {
        // The incoming query is const, so a copy carries the changed search object. The base class
        // does the actual search, limited to m_object in place of the object the caller's query
        // names.
        hoEDGE_QUERY ofObject = query;
        ofObject.searchObject = m_object;
        hoEDGE_COLLECTOR::Search(ofObject, candidates, point);
    }

private:
    m3dOBJECT* m_object;
};

}   // namespace

droJUMP_NAV& droJumpNav()
{
    static MANAGER_NAV manager;
    return gJumpNav ? *gJumpNav : manager;
}

void droSetJumpNav(droJUMP_NAV* nav) { gJumpNav = nav; }

int32_t droFindJumpNode(const hoEDGE_QUERY& query, float distanceWeight, bool* hasSet)
{
    // Cleared before the first early return, so a caller that passes the flag can rely on it on
    // every path.
    if (hasSet)
        *hasSet = false;
    const hoEDGE* edge = query.current.GetEdge();
    const dsSTRING owner = OwnerName(query);
    if (!edge || owner.IsEmpty())
        return droNO_JUMP_NODE;
    droJUMP_NAV& nav = droJumpNav();
    dsSTRING setName = owner;
    setName += "_NS";
    // For an owner named "crate" the lookup asks for "crate_NS".
    const int32_t set = nav.FindSet(setName.CStr());
    if (set < 0)
        return droNO_JUMP_NODE;
    // From here on the flag stays true even if no group or node qualifies. Callers then return an
    // empty edge and do not fall back to droFindJumpTarget.
    if (hasSet)
        *hasSet = true;

    // The group node of the current hideout's object.
    dsVECTOR<int32_t> nodes;
    nav.Nodes(set, nodes);
    int32_t group = droNO_JUMP_NODE;
    for (int32_t node : nodes)
        if (nav.IsGroup(node) && nav.HideoutObject(node) == edge->Object()) {
            group = node;
            break;
        }
    if (group == droNO_JUMP_NODE)
        return droNO_JUMP_NODE;

    // Rows 1 and 2 of this frame are its y and z axes and row 3 is its position. All angles and
    // distances below start from this placement, except that the aim angle is taken against the
    // wanted forward axis.
    const m3dMATR current = droPlacementFrame(query.position, query.up, query.forward);
    const m3dV yc = hoMatrixRow(current, 1);
    const m3dV zc = hoMatrixRow(current, 2);
    const m3dV oc = hoMatrixRow(current, 3);
    const m3dV zw = query.wantedForward;

    dsVECTOR<int32_t> linked;
    nav.LinkedNodes(set, group, linked);
    float best = kNoBest;
    int32_t chosen = droNO_JUMP_NODE;
    for (int32_t node : linked) {
        // Two booleans are compared: an exit jump keeps just the nodes with negative flags, and
        // any other query type keeps just the rest.
        if (!nav.IsReachable(node) || (nav.SignedFlags(node) < 0) != (query.queryType == kExitJump))
            continue;
        m3dV target = nav.Centre(node);
        // These defaults, the node's centre and size 1, also hold for a node whose object yields
        // no world box.
        float size = 1.0f;
        m3dOBJECT* object = nav.HideoutObject(node);
        m3dBOX box;
        if (object && WorldBox(object, box)) {
            // A box of 6 x 8 x 0 has a diagonal of 10, so size is 0.7 * 10 * 0.5 = 3.5 and the
            // target is raised by 0.3 * 3.5 = 1.05 along the current y axis.
            size = 0.7f * (box.max - box.min).Length() * 0.5f;
            box.GetCenter(target);
            target = target + yc * (0.3f * size);
            m3dBOX grown = box;
            grown.min = grown.min - m3dV{1.0f, 1.0f, 1.0f};
            grown.max = grown.max + m3dV{1.0f, 1.0f, 1.0f};
            // A character inside the box or within 1 of it on every axis is already at this
            // object, so it is no jump target.
            if (grown.Contains(oc))
                continue;
        }
        const m3dV v = target - oc;
        const float d = v.Length();
        // The negated comparison also rejects a NaN distance, and it keeps the division by d below
        // away from zero.
        if (!(d >= 1.0f))
            continue;
        // The elevation from Zc toward Yc, and the turn about Yc.
        const float aboveAhead = m3dV::SignedAngleAroundAxisDeg(zc, v, m3dV::Cross(zc, yc));
        const float aside = m3dV::SignedAngleAroundAxisDeg(zc, v, yc);
        // An elevation of 45 with a turn of 10 is skipped, while 45 with a turn of 80 stays. The
        // limits are strict, so exactly 20 or 90 degrees of elevation passes.
        if (aboveAhead > 20.0f && aboveAhead < 90.0f && std::fabs(aside) < 70.0f)
            continue;
        const float u = m3dV::AngleDeg(v, zw);
        // With size 3.5 at distance 10 this is 0.35 radians, about 20.05 degrees, halved to about
        // 10.03. A cone of 15 then accepts aim angles up to about 25.03, so near or large targets
        // are easier to hit.
        const float halfSize = (size / d) * kRadiansToDegrees * 0.5f;
        const float cone = HasSmartObject(object) ? query.jumpCone * 2.0f : query.jumpCone;
        if (!(u <= halfSize + cone))
            continue;
        float cost = distanceWeight * d;
        if (!nav.IsGroup(node)) {
            // Group nodes skip this test and its cost. For other nodes the jump must roughly
            // follow the hideout direction, and an angle of 30 adds 6 to the cost.
            const float facing = m3dV::AngleDeg(v, nav.HideoutDirection(node));
            if (facing > 65.0f)
                continue;
            cost += 0.2f * facing;
        }
        // With an aim angle of 10, a weight of 0.5, a distance of 8 and a facing angle of 30, the
        // total is 10 + 4 + 6 = 20. The strict comparison keeps the earlier node on a tie.
        if (u + cost < best) {
            best = u + cost;
            chosen = node;
        }
    }
    return chosen;
}

hoEDGE_REF droSearchJumpTarget(const hoEDGE_QUERY& query, float distanceWeight)
{
    bool hasSet = false;
    const int32_t node = droFindJumpNode(query, distanceWeight, &hasSet);
    if (!hasSet)
        return droFindJumpTarget(query);
    // A missing node and a node without a hideout object end the same way, with an empty edge.
    m3dOBJECT* object = node == droNO_JUMP_NODE ? nullptr : droJumpNav().HideoutObject(node);
    if (!object)
        return {};
    JUMP_TARGET_COLLECTOR collector(object);
    droSTANDARD_WALL_SCORER scorer;
    dsVECTOR<hoGEOM_REC*> candidates;
    hoEDGE_REF out;
    if (!hoCollectCandidates(collector, query, candidates, query.position))
        return out;
    // The scorer holds its own candidate list, which has to be filled before hoPickBestEdge runs
    // it.
    scorer.candidates.Assign(candidates);
    hoPickBestEdge(scorer, out, query, query.position);
    return out;
}

hoEDGE_REF droSearchExitNode(const hoEDGE_QUERY& query, float distanceWeight)
{
    bool hasSet = false;
    const int32_t node = droFindJumpNode(query, distanceWeight, &hasSet);
    if (!hasSet)
        return droFindJumpTarget(query);
    if (node == droNO_JUMP_NODE)
        return {};
    droJUMP_NAV& nav = droJumpNav();
    hoEDGE_QUERY aimed = query;
    // Current and wanted values are overwritten in pairs, so the wall search starts at the node
    // and no longer sees the character's own placement.
    aimed.position = aimed.wantedPosition = nav.Centre(node);
    aimed.forward = aimed.wantedForward = aimed.direction = aimed.directionCopy = nav.HideoutDirection(node);
    aimed.up = aimed.wantedUp = nav.Up(node);
    // The exit type has done its work in droFindJumpNode by now; hoFindEdge sees the node query
    // type instead.
    aimed.queryType = kNodeQuery;
    return hoFindEdge(aimed);
}
