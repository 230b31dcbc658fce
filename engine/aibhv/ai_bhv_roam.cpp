/*
 * Picks what a wandering unit does next and pushes it over the roam behaviour. Update and OnTop
 * both end in Choose, which looks at the kind pushed last and tries a path, a hideout stay or a
 * wait. The path step leaves its target in m_snsNode, which the hideout step reads later. Routes
 * and path pushes go through the shared gRoamServices table, whose entries bhvSetWanderServices
 * can replace.
 */
#include "engine/aibhv/ai_bhv_roam.h"

#include "engine/ai/ai_bhv_stack.h"
#include "engine/ai/ai_brain_desc.h"
#include "engine/ai/ai_nav_agent.h"
#include "engine/ai/ai_unit.h"
#include "engine/aibhv/ai_bhv_ho.h"
#include "engine/aibhv/ai_bhv_path.h"
#include "engine/aibhv/ai_bhv_sns.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/nav/nav_manager.h"
#include "engine/nav/nav_node.h"
#include "engine/nav/nav_path.h"
#include "engine/nav/nav_query.h"
#include "engine/nav/nav_shape.h"
#include "engine/nav/nav_system.h"
#include "engine/os/os_stand_in.h"
#include "engine/ps/ps_section.h"

namespace {

// The node type of a hideout node.
constexpr int32_t kRoamHideoutNodeType = 6;

TVX_STAND_IN("bhvGetWanderServices", "the unit's smart navigation node and the navigation system's search routes "
                                     "(no source of either yet): no node and no search route");
uint16_t RoamNoSmartNode(aiUNIT&) { return navNO_NODE; }
bool RoamNoSearchRoute(aiUNIT&, dsVECTOR<uint16_t>&) { return false; }

// The navigation agent's route: a query over the unit's navigation system
// from where the unit stands to the node; the waypoint ids in order. None
// without a system or when the node is not in it.
bool RoamAgentRouteTo(aiUNIT& unit, uint16_t node, dsVECTOR<uint16_t>& route)
{
    route.Clear();
    navSYSTEM* system = unit.navAgent ? unit.navAgent->System() : nullptr;
    // The id is turned into the index inside the system's graph, which the path query takes; -1
    // covers both a missing system and a node outside it.
    const int32_t local = system ? system->Graph().FindById(node) : -1;
    if (local < 0)
        return false;
    navPATH path;
    if (!unit.navAgent->FindPathFromUnit(local, path) || path.IsEmpty())
        return false;
    for (int32_t i = 0; i < path.Count(); ++i)
        if (path.NodeIdAt(i) >= 0)
            route.Push(uint16_t(path.NodeIdAt(i)));
    return !route.IsEmpty();
}

// A path behaviour over the route's waypoints (those the manager knows),
// through the stack owner's navigation system, each point carrying the
// value; the path type "AUTO" lets the path choose its move.
bool RoamPushRoutePath(bhvSTACK& stack, const dsVECTOR<uint16_t>& route, float value, bool major)
{
    aiUNIT* unit = stack.GetOwner();
    const navSYSTEM* system = unit && unit->navAgent ? unit->navAgent->System() : nullptr;
    bhvPATH_PARAMS params;
    // The local index of the last point kept: for ids 5, 9, 7 with 9 unknown to the manager, the
    // point for 7 gets the index of 5 as its predecessor.
    int16_t previous = -1;
    for (uint16_t id : route) {
        const navNODE* node = navGetNodeById(id);
        if (!node)
            continue;
        const int16_t local = system ? int16_t(system->Graph().FindById(id)) : int16_t(-1);
        params.path.Append(navPATH_POINT(*node, int16_t(id), 0, system ? system->id : int16_t(-1), previous, local));
        previous = local;
    }
    if (params.path.IsEmpty())
        return false;
    for (int32_t i = 0; i < params.path.Count(); ++i)
        params.path.SetValueAt(i, value);
    params.type = dsSTRID("AUTO");
    // The route already runs over the system: walked as it is, not planned again.
    params.useNavSystems = false;
    return stack.PushByParams(params, major, nullptr);
}

bhvWANDER_SERVICES gRoamServices = {&RoamNoSmartNode, &RoamAgentRouteTo, &RoamNoSearchRoute, &RoamPushRoutePath};

bool RoamUsesHideouts(const aiUNIT& unit)
{
    const aiBRAIN_DESC* desc = unit.GetBrainDesc();
    return desc ? desc->abilities.useHO : aiABILITIES().useHO;
}

}   // namespace

// A null entry puts the built-in function back, even if another one was set before; it does not
// mean "leave unchanged".
void bhvSetWanderServices(const bhvWANDER_SERVICES& services)
{
    gRoamServices.smartNode = services.smartNode ? services.smartNode : &RoamNoSmartNode;
    gRoamServices.routeTo = services.routeTo ? services.routeTo : &RoamAgentRouteTo;
    gRoamServices.searchRoute = services.searchRoute ? services.searchRoute : &RoamNoSearchRoute;
    gRoamServices.pushPath = services.pushPath ? services.pushPath : &RoamPushRoutePath;
}

const bhvWANDER_SERVICES& bhvGetWanderServices() { return gRoamServices; }

void bhvROAM_PARAMS::ReadFromDesc(const psSECTION& section, aiUNIT* unit)
{
    bhvSIMPLE_PARAMS::ReadFromDesc(section, unit);
    if (section.IsNull())
        return;
    section.GetFloat("timerMinSNS", minSns);
    section.GetFloat("timerMaxSNS", maxSns);
    section.GetFloat("timerMinHO", minHo);
    section.GetFloat("timerMaxHO", maxHo);
}

bhvPARAMS& bhvROAM::GetDefaultParams()
{
    // One object serves all calls, so it is reset each time; a reference kept from an earlier call
    // sees its values overwritten.
    static bhvROAM_PARAMS params;
    params = bhvROAM_PARAMS();
    return params;
}

void bhvROAM::ApplyParams(const bhvPARAMS& params)
{
    bhvSIMPLE::ApplyParams(params);
    // Parameters of another type pass only through the simple layer and leave the four time limits
    // as they are.
    if (const auto* roam = dynamic_cast<const bhvROAM_PARAMS*>(&params)) {
        m_minSns = roam->minSns;
        m_maxSns = roam->maxSns;
        m_minHo = roam->minHo;
        m_maxHo = roam->maxHo;
    }
}

void bhvROAM::Update() { Choose(); }

void bhvROAM::OnTop()
{
    DropMoveRequest(*this);
    moveFlags = 0;
    Choose();
}

// From -1, a wait or a stay it tries a path first; after a path or a chase it goes straight to the
// stay, with the wait as the last resort. When paths and stays succeed, the kinds run 4, 14, 4,
// 14. A kind outside the switch pushes nothing. The kind changes only after a successful push, so
// a refused one does not advance the sequence.
void bhvROAM::Choose()
{
    switch (m_subKind) {
    case -1:
    case bhvSNS_KIND:
    case bhvHO_KIND:
        if (PushSmartPath())
            return;
        break;
    case bhvPATH_KIND:
    case bhvCHASE_KIND: break;
    default: return;
    }
    if (!PushHideoutStay())
        PushWait();
}

bool bhvROAM::PushSmartPath()
{
    aiUNIT* unit = GetOwner();
    bhvSTACK* stack = GetStack();
    if (!unit || !stack)
        return false;
    const uint16_t node = gRoamServices.smartNode(*unit);
    if (node & 0x8000)
        return false;
    dsVECTOR<uint16_t> route;
    if (!gRoamServices.routeTo(*unit, node, route))
        return false;
    // Stored before the push, so when the stack refuses the path, PushHideoutStay in the same
    // choice already sees this node.
    m_snsNode = node;
    if (!gRoamServices.pushPath(*stack, route, bhvWANDER_PATH_VALUE, true))
        return false;
    m_subKind = bhvPATH_KIND;
    m_timer = bhvWANDER_SUB_TIMER;
    return true;
}

bool bhvROAM::PushHideoutStay()
{
    aiUNIT* unit = GetOwner();
    bhvSTACK* stack = GetStack();
    // The start value 0xFFFF has bit 15 set, so no stay is tried before a node has been found.
    if (!unit || !stack || !RoamUsesHideouts(*unit) || (m_snsNode & 0x8000))
        return false;
    navMANAGER* manager = navGetManager();
    const navNODE* node = manager ? manager->GetNodeById(m_snsNode) : nullptr;
    if (!node || !node->GetShape() || !node->GetShape()->HasCapability(kRoamHideoutNodeType))
        return false;
    bhvHO_PARAMS hideout;
    hideout.hideoutId = static_cast<int16_t>(m_snsNode);
    hideout.timeToExecute = m3dSharedRand().NextFloatRange(m_minHo, m_maxHo);
    if (!stack->PushByParams(hideout, true, nullptr))
        return false;
    m_subKind = bhvHO_KIND;
    // Runs one second longer than the stay: 12 s gives 13.
    m_timer = hideout.timeToExecute + 1.0f;
    return true;
}

void bhvROAM::PushWait()
{
    bhvSTACK* stack = GetStack();
    if (!stack)
        return;
    bhvSNS_PARAMS wait;
    wait.time = m3dSharedRand().NextFloatRange(m_minSns, m_maxSns);
    if (!stack->PushByParams(wait, true, nullptr))
        return;
    m_subKind = bhvSNS_KIND;
    m_timer = bhvWANDER_SUB_TIMER;
}

void bhvROAM::UpdateBackground()
{
    aiUNIT* unit = GetOwner();
    bhvSTACK* stack = GetStack();
    if (m_subKind != bhvSNS_KIND || !unit || !stack || (unit->GetState().hideoutWord & aiHO_SIDE_OUT))
        return;
    // Climbs from roam and finishes background behaviours until the lookup gives none. The next
    // one is looked up from the one just finished, so that one must still be valid after Finish.
    for (bhvBASE* above = stack->AboveIfBackground(this); above; above = stack->AboveIfBackground(above))
        above->Finish();
}

void bhvROAM::Tick(float dt)
{
    // bhvWANDER_NO_TIMER is a marker, not a time, so it is not counted down; other values stop at
    // 0, as 0.3 does with a step of 0.5.
    if (m_timer != bhvWANDER_NO_TIMER)
        m_timer = m_timer > dt ? m_timer - dt : 0.0f;
}
