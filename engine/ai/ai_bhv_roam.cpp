/*
 * Chooses what a roaming unit does next and pushes it on the unit's stack as a major behaviour: a
 * walk to a smart node, a stay in the hideout at that node, or a timed wait. Update and OnTop both
 * lead to Choose, which reads the last pushed kind from m_subKind so that walking and staying take
 * turns. PushSmartPath leaves the node in m_snsNode and PushHideoutStay reads it later. Navigation
 * goes through a replaceable table of functions whose defaults give no route, so no walk is pushed
 * until a route service is set.
 */
#include "engine/ai/ai_bhv_roam.h"

#include "engine/ai/ai_bhv_ho.h"
#include "engine/ai/ai_bhv_sns.h"
#include "engine/ai/ai_bhv_stack.h"
#include "engine/ai/ai_brain_desc.h"
#include "engine/ai/ai_unit.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/nav/nav_manager.h"
#include "engine/nav/nav_node.h"
#include "engine/nav/nav_shape.h"
#include "engine/os/os_stand_in.h"
#include "engine/ps/ps_section.h"

namespace {

// The node type of a hideout node.
constexpr int32_t kRoamHideoutNodeType = 6;

TVX_STAND_IN("bhvGetWanderServices", "the navigation agent's smart navigation node and its route, the navigation "
                                     "system's search routes, and the path behaviour that walks a route: no node, "
                                     "no route, and a plain path push without its route");
uint16_t RoamNoSmartNode(aiUNIT&) { return navNO_NODE; }
bool RoamNoRouteTo(aiUNIT&, uint16_t, dsVECTOR<uint16_t>&) { return false; }
bool RoamNoSearchRoute(aiUNIT&, dsVECTOR<uint16_t>&) { return false; }
bool RoamPushPlainPath(bhvSTACK& stack, const dsVECTOR<uint16_t>&, float, bool major)
{
    bhvPARAMS path;
    path.kind = bhvPATH_KIND;
    return stack.PushByParams(path, major, nullptr);
}

bhvWANDER_SERVICES gRoamServices = {&RoamNoSmartNode, &RoamNoRouteTo, &RoamNoSearchRoute, &RoamPushPlainPath};

// A unit without a brain descriptor gets the value a default-constructed abilities block has.
bool RoamUsesHideouts(const aiUNIT& unit)
{
    const aiBRAIN_DESC* desc = unit.GetBrainDesc();
    return desc ? desc->abilities.useHO : aiABILITIES().useHO;
}

}   // namespace

void bhvSetWanderServices(const bhvWANDER_SERVICES& services)
{
    // A null entry puts the default back rather than keeping the earlier function, so the calls
    // through the table need no null test.
    gRoamServices.smartNode = services.smartNode ? services.smartNode : &RoamNoSmartNode;
    gRoamServices.routeTo = services.routeTo ? services.routeTo : &RoamNoRouteTo;
    gRoamServices.searchRoute = services.searchRoute ? services.searchRoute : &RoamNoSearchRoute;
    gRoamServices.pushPath = services.pushPath ? services.pushPath : &RoamPushPlainPath;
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
    static bhvROAM_PARAMS params;
    // The block is shared by all roam behaviours, so it is reset here to drop what an earlier
    // descriptor wrote; the reference is good only until the next call.
    params = bhvROAM_PARAMS();
    return params;
}

void bhvROAM::ApplyParams(const bhvPARAMS& params)
{
    bhvSIMPLE::ApplyParams(params);
    // A block of another class still passes through the simple layer but leaves the four time
    // ranges as they were.
    if (const auto* roam = dynamic_cast<const bhvROAM_PARAMS*>(&params)) {
        m_minSns = roam->minSns;
        m_maxSns = roam->maxSns;
        m_minHo = roam->minHo;
        m_maxHo = roam->maxHo;
    }
}

void bhvROAM::Update() { Choose(); }

// bhvSTACK::Run calls this at the start and again when the behaviour above has been popped, so the
// next choice need not wait for Update.
void bhvROAM::OnTop()
{
    DropMoveRequest(*this);
    moveFlags = 0;
    Choose();
}

void bhvROAM::Choose()
{
    // After a wait, a stay or no push at all the unit tries to walk; after a path or a chase it
    // stays where it arrived. Any other kind chooses nothing.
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
    // Bit 15 marks an id that is no node, so only 0 to 0x7FFF goes on.
    if (node & 0x8000)
        return false;
    dsVECTOR<uint16_t> route;
    if (!gRoamServices.routeTo(*unit, node, route))
        return false;
    // Stored before the push: if the push is refused, the hideout stay that Choose tries next
    // already reads this node.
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
    if (!unit || !stack || !RoamUsesHideouts(*unit) || (m_snsNode & 0x8000))
        return false;
    navMANAGER* manager = navGetManager();
    const navNODE* node = manager ? manager->GetNodeById(m_snsNode) : nullptr;
    if (!node || !node->GetShape() || !node->GetShape()->HasCapability(kRoamHideoutNodeType))
        return false;
    bhvHO_PARAMS hideout;
    // The test above has refused ids with bit 15 set, so the cast cannot turn negative.
    hideout.hideoutId = static_cast<int16_t>(m_snsNode);
    hideout.timeToExecute = m3dSharedRand().NextFloatRange(m_minHo, m_maxHo);
    if (!stack->PushByParams(hideout, true, nullptr))
        return false;
    m_subKind = bhvHO_KIND;
    // The timer outlasts the stay by a second: a stay of 4.5 gives 5.5.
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
    // A refused push leaves m_subKind alone, so the next Choose starts from the same case.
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
    for (bhvBASE* above = stack->AboveIfBackground(this); above; above = stack->AboveIfBackground(above))
        above->Finish();
}

void bhvROAM::Tick(float dt)
{
    // The no-timer value is never counted down; other values stop at zero, so 0.5 less a step of
    // 0.7 gives 0.
    if (m_timer != bhvWANDER_NO_TIMER)
        m_timer = m_timer > dt ? m_timer - dt : 0.0f;
}
