/*
 * Joins a unit's hideout agent to the zero-gravity cover graph: the unit's state becomes a ranking
 * context, graph searches run with it, and holds on wall edges are reported to the body as events.
 * The graph and the enemy-cover query are file-wide pointers shared by every droHO_USER, while
 * penalties and switches are per unit. Questions about the enemy's cover go through the query, and
 * the point it returns is then matched to a spot of the graph.
 */
#include "game/ai/dro_ho_user.h"

#include <deque>
#include <memory>

#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_actor.h"
#include "engine/actor/prop_find.h"
#include "engine/ai/ai_brain_desc.h"
#include "engine/ai/ai_query_filter.h"
#include "engine/body/bsm_event_ids.h"
#include "engine/col/cdt_world.h"
#include "engine/cover/ho_edge_hideout.h"
#include "engine/cover/ho_hideout_sys.h"
#include "engine/cover/ho_interaction.h"
#include "engine/fsm/fsm_event_ids.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/nav/nav_manager.h"
#include "engine/nav/nav_sight.h"
#include "engine/os/os_crash.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_loader.h"
#include "game/ai/dro_ai_unit.h"
#include "game/cover/dro_ho_geom_db.h"
#include "game/cover/dro_wln_states_data.h"

namespace {

const droHO_ZERO_GRAPH* gHoUserGraph = nullptr;
constexpr const char* kHoUserLevelRecord = "zg_hideouts.ps";

// The level's graph, read once from its record (empty when the record is
// missing or faulty).
const droHO_ZERO_GRAPH* HoUserLevelGraph()
{
    // The one attempt is used up only once a loader exists, so an earlier call returns null and a
    // later one still reads the record. After that the result stands, a failure included.
    static bool tried = false;
    static droHO_ZERO_GRAPH graph;
    psLOADER* loader = psLOADER::Get();
    if (!tried && loader) {
        tried = true;
        const psSECTION root = loader->LoadPakRecord(kHoUserLevelRecord, "root", "zero-gravity hideouts");
        std::string problem;
        if (root.IsNull()) {
            graph.waypoints.clear();
        } else if (!droLoadZeroWaypoints(root, graph, problem)) {
            // A load that fails midway may have added waypoints already; dropping them makes the
            // function return null instead of a partial graph.
            graph.waypoints.clear();
            osErrorOutput("ai: %s: %s\n", kHoUserLevelRecord, problem.c_str());
        } else {
            osDebugPrint(
                dsStrFormat("ai: %s: %d zero-gravity hideout waypoints\n", kHoUserLevelRecord, graph.Count()).CStr());
        }
    }
    return graph.Count() > 0 ? &graph : nullptr;
}
droENEMY_COVER_QUERY gHoUserCoverQuery = nullptr;

// The cover ray's masks.
constexpr uint32_t kHoUserRayQuery = 2;
constexpr uint32_t kHoUserRayGroups = 0xFFFF9677u;
constexpr uint32_t kHoUserRayTypes = 16;

dsSTRID HoUserCoverKind()
{
    static const dsSTRID kKind("itrc_ho");
    return kKind;
}

// The body's answer to "bfsm__get_ho_info": a cover interaction is one that
// holds a cover point (the mover of a hideout).
bool HoUserAskBody(iaIACTOR* enemy, droENEMY_COVER& out)
{
    auto* entity = dynamic_cast<entENTITY*>(enemy);
    auto* body = entity ? dynamic_cast<propFSM*>(propFindBodyFsm(entity->GetContainer())) : nullptr;
    if (!body)
        return false;
    hoBODY_COVER_INFO info;
    body->Notify(bsmGetBfsmGetHoInfoEventId(), &info);
    const hoINTERACTION* current = info.current.get();
    if (!current || !current->IsValid())
        return false;
    const dsSHARED_PTR<hoMOVER>* point = bfsmInteractionPoint(current);
    // An interaction without a hideout still answers true, but under another kind and with
    // out.point not written, so a caller must compare the kind before using the point.
    if (!point || !*point || !(*point)->GetHideout()) {
        out.kind = dsSTRID("itrc_other");
        return true;
    }
    m3dMATR frame;
    (*point)->GetHideout()->Frame(frame);
    out.kind = HoUserCoverKind();
    out.point = {frame.m[3][0], frame.m[3][1], frame.m[3][2]};
    return true;
}

// Having no enemy counts as having lost it, so a false result also means GetEnemy() is not null.
bool HoUserEnemyLost(const aiUNIT& unit) { return !unit.GetEnemy() || (unit.GetState().enemyFlags & aiENEMY_LOST); }

}   // namespace

bool droHoWaypointsSeeEachOther(const droHO_ZERO_GRAPH& graph, int32_t from, int32_t to, objINSTANCE* self)
{
    const droHO_WAYPOINT* a = graph.At(from);
    const droHO_WAYPOINT* b = graph.At(to);
    if (!a || !b)
        return false;
    // A body of the sight radius, kept just off each surface.
    const float lift = droHO_SIGHT_RADIUS + droHO_SIGHT_LIFT;
    // For a surface at height 0 with normal (0, 1, 0) the sphere's centre is at 0.55 and its
    // lowest point at 0.05; lifted by the radius alone, it would start in contact with the
    // surface.
    return navPointVisible(a->point + a->normal * lift, b->point + b->normal * lift, self, droHO_SIGHT_RADIUS);
}

// A null unit, or one without a game descriptor, keeps the member defaults. The descriptor is read
// only here, so a later change to it does not reach an existing agent.
droHO_USER::droHO_USER(droAI_UNIT* unit) : aiHO_AGENT(unit), m_owner(unit)
{
    if (const droAI_DESC* desc = unit ? unit->GetGameDesc() : nullptr) {
        avoidZeroCovers = desc->avoid0GCovers;
        useMeleePoints = desc->use0GHOMeleePts;
        useBodyUp = desc->find0GHOUseBodyDirUp;
        upPenalty = desc->find0GHOPenaltyMultDirUp;
        enemyPenalty = desc->find0GHOPenaltyMultDirUp2Enemy;
    }
}

void droHO_USER::SetZeroGraph(const droHO_ZERO_GRAPH* graph) { gHoUserGraph = graph; }
const droHO_ZERO_GRAPH* droHO_USER::GetZeroGraph() { return gHoUserGraph ? gHoUserGraph : HoUserLevelGraph(); }
void droHO_USER::SetEnemyCoverQuery(droENEMY_COVER_QUERY query) { gHoUserCoverQuery = query; }

// Eye, aim and enemy position are taken now, but the callbacks cast their rays when the search
// calls them. They hold raw pointers to the unit and the graph, so the context must not outlive
// either. Without an owner only the penalties and excluded flags are filled in.
droHO_RANK_CONTEXT droHO_USER::RankContext() const
{
    droHO_RANK_CONTEXT context;
    context.upPenalty = upPenalty;
    context.enemyPenalty = enemyPenalty;
    context.excludedFlags = excludedFlags;
    if (!m_owner)
        return context;
    const aiSTATE& state = m_owner->GetState();
    context.up = useBodyUp ? state.up : m3dAXIS_Y;
    context.eye = state.eye;
    context.enemy = state.enemy.refPoint;
    context.aim = m_owner->GetAimPoint();
    context.enemyLost = HoUserEnemyLost(*m_owner);
    const droHO_ZERO_GRAPH* graph = gHoUserGraph;
    droAI_UNIT* owner = m_owner;
    context.cover = [graph, owner](int32_t spot) {
        const droHO_WAYPOINT* waypoint = graph ? graph->At(spot) : nullptr;
        if (!waypoint)
            return false;
        aiGENERAL_FILTER filter(kHoUserRayQuery, kHoUserRayGroups, kHoUserRayTypes, 0, owner->GetInstance());
        const m3dV target = waypoint->point - waypoint->normal * 0.25f;
        return !cdtWORLD::IsSegmentClear(owner->GetAimPoint(), target, &filter);
    };
    context.clear = [owner](const m3dV& from, const m3dV& to) {
        aiGENERAL_FILTER filter(kHoUserRayQuery, kHoUserRayGroups, kHoUserRayTypes, 0, owner->GetInstance());
        return cdtWORLD::IsSegmentClear(from, to, &filter);
    };
    const droHO_ZERO_GRAPH* seen = GetZeroGraph();
    context.visible = [seen, owner](int32_t from, int32_t to) {
        return seen && droHoWaypointsSeeEachOther(*seen, from, to, owner->GetInstance());
    };
    return context;
}

int32_t droHO_USER::BestNeighbour(int32_t from, int32_t excluded) const
{
    return gHoUserGraph ? droHoBestNeighbour(*gHoUserGraph, RankContext(), from, excluded) : -1;
}

bool droHO_USER::OrderedNeighbours(int32_t wall, int32_t from, int32_t to, std::vector<int32_t>& out) const
{
    out.clear();
    return gHoUserGraph && droHoOrderedNeighbours(*gHoUserGraph, RankContext(), wall, from, to, out);
}

int32_t droHO_USER::ReachableHideout(int32_t wall, const std::vector<int32_t>& list, int32_t target,
                                     int32_t& entry) const
{
    entry = -1;
    return gHoUserGraph ? droHoReachableHideout(*gHoUserGraph, RankContext(), wall, list, target, entry) : -1;
}

// flag is cleared here but never set, so the caller must preset it. A result of -1 with flag still
// true means that the enemy holds a cover, but no graph is installed or no spot lies within
// droHO_SAME_POINT of it.
int32_t droHO_USER::EnemyCoverWaypoint(bool& flag) const
{
    iaIACTOR* enemy = m_owner ? m_owner->GetEnemy() : nullptr;
    droENEMY_COVER answer;
    const droENEMY_COVER_QUERY query = gHoUserCoverQuery ? gHoUserCoverQuery : &HoUserAskBody;
    if (!enemy || !query(enemy, answer) || answer.kind != HoUserCoverKind()) {
        flag = false;
        return -1;
    }
    const droHO_ZERO_GRAPH* graph = gHoUserGraph;
    if (!graph)
        return -1;
    // The first spot, in index order, at the cover's point.
    for (int32_t i = 0; i < graph->Count(); ++i)
        if (graph->IsSpot(i) && (graph->At(i)->point - answer.point).LengthSq() <= droHO_SAME_POINT * droHO_SAME_POINT)
            return i;
    return -1;
}

// The two results together tell the cases apart: flag false when the enemy is lost, holds no cover
// or no graph is installed; false with flag true when no spot matches the cover or no chain of
// links reaches it; true with the path in out.
bool droHO_USER::PathToEnemyCover(int32_t from, std::vector<int32_t>& out, bool& flag) const
{
    out.clear();
    flag = false;
    if (!m_owner || HoUserEnemyLost(*m_owner) || !gHoUserGraph)
        return false;
    flag = true;
    const int32_t cover = EnemyCoverWaypoint(flag);
    return cover >= 0 && droHoLinkedPath(*gHoUserGraph, from, cover, out);
}

bool droHO_USER::MeleePaths(std::vector<droHO_COVER_PATH>& out) const
{
    out.clear();
    hideout_sys* system = GetHideoutSystem();
    auto* enemy = m_owner ? dynamic_cast<entENTITY*>(m_owner->GetEnemy()) : nullptr;
    // The enemy test must precede HoUserEnemyLost: enemy is null whenever m_owner is, so m_owner
    // is not dereferenced without an owner.
    if (!useMeleePoints || !system || !enemy || HoUserEnemyLost(*m_owner))
        return false;
    dsVECTOR<dsSHARED_PTR<hoMOVER>> points;
    system->GetMeleePoints(nullptr, enemy, m_owner, points, false);
    for (int32_t i = 0; i < points.Count(); ++i) {
        if (!points[i] || !points[i]->GetHideout())
            continue;
        m3dMATR frame;
        points[i]->GetHideout()->Frame(frame);
        hoPATH path;
        path.data.point = {frame.m[3][0], frame.m[3][1], frame.m[3][2]};
        out.emplace_back(path, m_owner, enemy, 0, 0);
        out.back().SetSystem(system);
    }
    return !out.empty();
}

bool droHO_USER::MeleePoints(std::vector<m3dV>& out) const
{
    out.clear();
    std::vector<droHO_COVER_PATH> paths;
    MeleePaths(paths);
    for (droHO_COVER_PATH& path : paths) {
        path.Refresh();
        out.push_back(path.Position());
    }
    return !out.empty();
}

bool droHO_USER::IsWallHold(const hoEDGE_REF& ref) { return dynamic_cast<const hoEDGE_WLN*>(ref.GetEdge()) != nullptr; }

// Here waypoint is a navigation node id, not an index into the hideout graph as in
// droHoWaypointsSeeEachOther. With up (0, 1, 0) and the hold at height 2, the sight test starts at
// height 1.5.
bool droHO_USER::WaypointVisibleFromHold(const hoEDGE_REF& hold, int32_t waypoint) const
{
    const hoEDGE* edge = hold.GetEdge();
    const navNODE* node = waypoint >= 0 ? navGetNodeById(waypoint) : nullptr;
    if (!edge || !node)
        return false;
    m3dMATR frame;
    edge->FrameAt(frame, hold.GetDistance(), nullptr);
    const m3dV up{frame.m[1][0], frame.m[1][1], frame.m[1][2]};
    const m3dV point = m3dV{frame.m[3][0], frame.m[3][1], frame.m[3][2]} - up * 0.5f;
    return navWaypointVisible(node, point, m_owner ? m_owner->GetInstance() : nullptr, droHO_SIGHT_RADIUS);
}

// The event carries the address of a local, so a receiver that needs the point later has to copy
// it. A hold without an edge sends the origin.
void droHO_USER::OrientToHold(const hoEDGE_REF& ref) const
{
    static const dsSTRID kOrient = fsmJoinEventId("bfsm", "orient_up");
    m3dV point = {0.0f, 0.0f, 0.0f};
    if (const hoEDGE* edge = ref.GetEdge()) {
        edge->PointAt(point, ref.GetDistance());
    }
    SendBodyEvent(kOrient, &point);
}

void droHO_USER::OnEnteredHideout(const hoEDGE_REF& ref)
{
    // A hold without an edge is handled below rather than by the engine's agent; SendChangeSide
    // passes such a hold to the engine instead.
    if (ref.GetEdge() && !IsWallHold(ref)) {
        aiHO_AGENT::OnEnteredHideout(ref);
        return;
    }
    static const dsSTRID kEnter = fsmJoinEventId("hideout", "enter");
    SendBodyEvent(kEnter, &ref);
    OrientToHold(ref);
}

void droHO_USER::SendChangeSide(hoEDGE_REF& out, const hoEDGE_REF& ref)
{
    if (!IsWallHold(ref)) {
        aiHO_AGENT::SendChangeSide(out, ref);
        return;
    }
    static const dsSTRID kChange = fsmJoinEventId("hideout", "change");
    // Copied before sending because the event carries out itself: anything a receiver writes there
    // goes on to OrientToHold and back to the caller.
    out = ref;
    SendBodyEvent(kChange, &out);
    OrientToHold(out);
}

// Breadth-first search, so the path has the fewest links, whatever their length. Links are
// followed in their stored direction. When from equals to, out holds that one waypoint.
bool droHoLinkedPath(const droHO_ZERO_GRAPH& graph, int32_t from, int32_t to, std::vector<int32_t>& out)
{
    out.clear();
    if (!graph.At(from) || !graph.At(to))
        return false;
    // -2 marks a waypoint not reached yet, -1 the start, and any other value the waypoint it was
    // reached from.
    std::vector<int32_t> previous(size_t(graph.Count()), -2);
    std::deque<int32_t> open;
    previous[size_t(from)] = -1;
    open.push_back(from);
    while (!open.empty()) {
        const int32_t at = open.front();
        open.pop_front();
        if (at == to)
            break;
        for (int32_t next : graph.At(at)->links) {
            // The At test comes first to reject an unknown index before it is used on previous.
            // Marking on insertion keeps a waypoint from being queued twice.
            if (graph.At(next) && previous[size_t(next)] == -2) {
                previous[size_t(next)] = at;
                open.push_back(next);
            }
        }
    }
    if (previous[size_t(to)] == -2)
        return false;
    // Walks back from the goal, inserting at the front. With links 0 to 1, 0 to 2, 1 to 3 and 2 to
    // 3, previous[3] is 1 and previous[1] is 0, so out becomes 3, then 1 3, then 0 1 3.
    for (int32_t at = to; at != -1; at = previous[size_t(at)])
        out.insert(out.begin(), at);
    return true;
}

void droAI_UNIT::CreateHideoutUser()
{
    const aiBRAIN_DESC* desc = GetBrainDesc();
    if (desc && (desc->abilities.useHO || desc->abilities.useJumpOverHO || desc->abilities.useRollBetweenHO))
        hoAgent = std::make_unique<droHO_USER>(this);
}
