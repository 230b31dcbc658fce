// The unit's movement commands: to a waypoint, into a hideout, into a nav
// system, to a smart object and to a turret, each with its instant form.
#include <cstdio>
#include <cstring>

#include "engine/actor/gs_obj_path.h"
#include "engine/ai/ai_behav.h"
#include "engine/ai/ai_behav_hooks.h"
#include "engine/ai/ai_brain_desc.h"
#include "engine/ai/ai_group.h"
#include "engine/ai/ai_nav_agent.h"
#include "engine/ai/ai_node_claims.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_task_sys.h"
#include "engine/ai/ai_unit.h"
#include "engine/ai/ai_unit_commands.h"
#include "engine/ai/ai_wall_jump.h"
#include "engine/cover/ho_edge_hideout.h"
#include "engine/nav/nav_manager.h"
#include "engine/nav/nav_query.h"
#include "engine/nav/nav_system.h"
#include "engine/obj/obj_instance.h"
#include "engine/os/os_crash.h"
#include "engine/props/prop_turret_aim.h"
#include "engine/smart/so_smart_prop.h"

namespace {

// The behaviour name a command places: none (reports nothing) for an empty
// text.
const char* MoveCmdName(const char* bhvName) { return bhvName && *bhvName ? bhvName : nullptr; }
const char* MoveCmdText(const char* text) { return text ? text : ""; }

bool MoveCmdInstantMode(const aiUNIT& unit) { return (unit.GetState().aimWord & aiTASK_CALL_FORCED_RETRY) != 0; }
bool MoveCmdLinking(const aiUNIT& unit) { return (unit.GetState().aimWord & aiTASK_CALL_LINKING) != 0; }

// The live waypoint of the name and its id; null for none (the virtual
// start and end of the searches are no waypoints of a level).
navNODE* MoveCmdWaypoint(const char* name, int32_t& id)
{
    navMANAGER* nav = navGetManager();
    id = nav && name && *name && std::strcmp(name, navWP_SOURCE) != 0 && std::strcmp(name, navWP_DEST) != 0
             ? nav->FindWaypoint(name)
             : -1;
    navNODE* node = id >= 0 ? nav->GetWaypointAt(id) : nullptr;
    if (!node || (node->flags & navNODE_DELETED)) {
        id = -1;
        return nullptr;
    }
    return node;
}

// The index of the first nav system that holds the waypoint; -1 for none.
int32_t MoveCmdSystemOf(int32_t id)
{
    navMANAGER* nav = navGetManager();
    for (int32_t i = 0; nav && i < nav->SystemCount(); ++i)
        if (navSYSTEM* system = nav->GetSystemAt(i); system && system->Graph().FindById(id) >= 0)
            return i;
    return -1;
}

// Where a unit placed on the waypoint stands: the waypoint object's own
// position, on the floor (its centre, which distances are measured from,
// stands half a metre above it).
m3dV MoveCmdStandPoint(const navNODE& node)
{
    m3dV position;
    node.GetWorldPosition(position);
    return position;
}

// The unit stands at the point at once: its instance, its record and its
// body.
void MoveCmdPlace(aiUNIT& unit, const m3dV& point)
{
    if (objINSTANCE* instance = unit.GetInstance())
        instance->SetPosition(point);
    unit.SetPosition(point);
    unit.NoteTeleport();
    if (aiBODY* body = unit.GetBody())
        body->ResetToPlacement(point);
}

// The walk from the unit to the waypoint into out: empty when the unit is
// within the waypoint's reach already (across the floor: the waypoint's
// centre stands above the floor the unit's feet are on); planned over the
// unit's nav system when the waypoint is in it (false when no path leads
// there); else the waypoint alone, walked straight.
bool MoveCmdPlan(aiUNIT& unit, const navNODE& node, int32_t id, navPATH& out)
{
    out.Clear();
    if (aiReachesNodeAcrossFloor(unit, unit.GetPosition(), node))
        return true;
    navSYSTEM* system = unit.navAgent ? unit.navAgent->System() : nullptr;
    const int32_t local = system ? system->Graph().FindById(id) : -1;
    if (local < 0) {
        out.AppendFromNode(node, int16_t(id), 0, -1, -1, -1);
        return true;
    }
    return unit.navAgent->FindPathFromUnit(local, out) && !out.IsEmpty();
}

// A destination expression (waypoints in order, a set, a domain, a change
// of nav system) planned by the unit's navigation agent into one path of
// all its legs; false when the agent cannot build it.
bool MoveCmdPlanExpression(aiUNIT& unit, const char* destination, navPATH& out)
{
    dsSTRING error;
    if (!unit.navAgent || !unit.navAgent->BuildCompoundPath(destination, out, false, error)) {
        osDebugPrint(dsStrFormat("ai: unit %s has no way to \"%s\": %s\n", unit.GetName().CStr(),
                                 MoveCmdText(destination), error.CStr())
                         .CStr());
        return false;
    }
    // The debug output names the points of the way, its legs in turn.
    if (!osDebugOutputOn())
        return true;
    dsSTRING points;
    for (int32_t i = 0; i < out.Count(); ++i) {
        points += " ";
        points += out.At(i).node.GetName();
    }
    osDebugPrint(
        dsStrFormat("ai: unit %s's way to \"%s\":%s\n", unit.GetName().CStr(), destination, points.CStr()).CStr());
    return true;
}

// A command's end at once: the task system hears it first, then the script
// ("OnBhvEnd" and the result's event). A success without a name reports
// nothing; a failure reports even under the empty name.
void MoveCmdEndNow(aiUNIT& unit, const char* bhvName, bool success)
{
    const char* name = MoveCmdText(bhvName);
    if (success && !*name)
        return;
    if (!aiTaskOnEnd(unit, bhvNO_ID, name, success ? bhvRESULT_SUCCESS : bhvRESULT_FAILURE))
        return;
    if (!std::strcmp(name, bhvNO_SCRIPT))
        return;
    dsDATA argument;
    argument.AssignString(dsSTRING(name));
    unit.RaiseScriptEvent("OnBhvEnd", 1, &argument);
    unit.RaiseScriptEvent(success ? "OnBhvEndSuccess" : "OnBhvEndFailed", 1, &argument);
}

bool MoveCmdPlaceRequest(base_stack& stack, bhvPARAMS& params, bool doPush, const char* name)
{
    return doPush ? stack.PushByParams(params, true, name) : stack.SetByParams(params, name);
}

// A path request for the walk.
bhvPATH_PARAMS MoveCmdPathRequest(const aiUNIT& unit, const navPATH& path, const char* type)
{
    bhvPATH_PARAMS params;
    params.path = path;
    params.type = dsSTRID(type && *type ? type : "AUTO");
    params.link = MoveCmdLinking(unit);
    return params;
}

// The waypoint holds a hideout the unit may occupy.
bool MoveCmdHideoutAccepts(aiUNIT& unit, const navNODE& node)
{
    if (!unit.hoAgent)
        return false;
    // The search marks the node it resolves: a copy answers.
    navNODE probe(node);
    std::unique_ptr<hoEDGE_HIDEOUT> hideout(unit.hoAgent->ResolveNodeHideout(&probe, 0, 0.0f, false, false));
    bhvHO_PARAMS defaults;
    return hideout && aiMayOccupyNode(node, aiNodeClaimId(unit), static_cast<uint32_t>(defaults.hideoutFlags));
}

// The cover request of MoveToHO under bhvName + "@via_MoveToHO@": the
// major hideout behaviour, which brings the unit into the hideout and holds
// it there with the cover behaviour once the walk over it has ended.
bool MoveCmdPlaceCover(aiUNIT& unit, base_stack& stack, int32_t id, const char* bhvName, bool doPush, char* name,
                       size_t size)
{
    std::snprintf(name, size, "%s@via_MoveToHO@", MoveCmdText(bhvName));
    bhvHO_PARAMS cover;
    cover.kind = bhvMAJOR_HO_KIND;
    cover.hideoutId = int16_t(id);
    cover.link = MoveCmdLinking(unit);
    return MoveCmdPlaceRequest(stack, cover, doPush, name);
}

dsSHARED_PTR<smtOBJ> MoveCmdSmart(const aiSMART_NAME& name)
{
    const aiSYSTEM* system = aiGetSystem();
    return smtFromActor(system && !name.object.IsEmpty() ? system->FindSmartObject(name.object.CStr()) : nullptr);
}

}   // namespace

// --- shared with the callers --------------------------------------------------------------

aiSMART_NAME aiSplitSmartName(const char* text)
{
    aiSMART_NAME name;
    const dsSTRING all(MoveCmdText(text));
    const int last = all.IsEmpty() ? -1 : all.ReverseFind(":");
    if (last < 0) {
        name.object = all;
        return name;
    }
    name.entry = all.Substr(last + 1);
    const dsSTRING head = all.Substr(0, last);
    const int before = head.IsEmpty() ? -1 : head.ReverseFind(":");
    if (before < 0) {
        name.object = head;
        return name;
    }
    name.group = head.Substr(before + 1);
    name.object = head.Substr(0, before);
    return name;
}

int32_t aiFindSmartEntry(const dsVECTOR<smtENTRY>& entries, const aiSMART_NAME& name)
{
    for (int32_t i = 0; i < entries.Count(); ++i) {
        const smtENTRY_ID& id = entries[i].id;
        if ((name.entry.IsEmpty() || id.name.EqualsString(name.entry)) &&
            (name.group.IsEmpty() || id.group.EqualsString(name.group)))
            return i;
    }
    return -1;
}

uint32_t aiInviteBits(const char* invite)
{
    const char* text = MoveCmdText(invite);
    if (!std::strcmp(text, "AI"))
        return aiINVITE_AI;
    if (!std::strcmp(text, "PLAYER"))
        return aiINVITE_PLAYER;
    if (!std::strcmp(text, "AI&PLAYER"))
        return aiINVITE_AI | aiINVITE_PLAYER;
    return 0;
}

propTURRET_AIM* aiTurretOf(const smtOBJ& smt)
{
    const iaIACTOR* entity = smt.GetEntity();
    return entity ? propFindTurretAim(entity->GetContainer()) : nullptr;
}

int32_t aiNearestSmartEntry(aiUNIT& unit, const smtOBJ& smt, dsVECTOR<smtENTRY>& entries, float bestSq)
{
    const aiBODY* body = unit.GetBody();
    int32_t found = -1;
    for (int32_t i = 0; body && i < entries.Count(); ++i) {
        m3dV at;
        if (!body->MayUseSmartEntry(smt, entries[i].id) || !entries[i].placement.GetPosition(at))
            continue;
        const float distance = aiDistanceSqTo(unit, at);
        if (distance < bestSq) {
            bestSq = distance;
            found = i;
        }
    }
    return found;
}

// --- waypoints -----------------------------------------------------------------------------

bool aiUNIT::MoveToPoint(const char* wpName, const char* bhvName, const char* type, bool doPushBHV)
{
    char text[192];
    std::snprintf(text, sizeof text, "MoveToPoint(\"%s\", \"%s\")", MoveCmdText(wpName), MoveCmdText(bhvName));
    base_stack* stack = m_subsystems.best.Get();
    if (IsBlocked(text, aiNEED_IDLE_STACK | aiNEED_NAV_SYSTEM) || !stack)
        return false;
    if (MoveCmdInstantMode(*this))
        return MoveToPointInstant(wpName, bhvName);
    // A waypoint's own name is walked to as it is; any other text is a
    // destination expression.
    int32_t id = -1;
    const navNODE* node = MoveCmdWaypoint(wpName, id);
    navPATH path;
    if (node ? !MoveCmdPlan(*this, *node, id, path) : !MoveCmdPlanExpression(*this, wpName, path))
        return false;
    if (path.IsEmpty()) {
        MoveCmdEndNow(*this, bhvName, true);
        return true;
    }
    bhvPATH_PARAMS params = MoveCmdPathRequest(*this, path, type);
    return MoveCmdPlaceRequest(*stack, params, doPushBHV, MoveCmdName(bhvName));
}

bool aiUNIT::MoveToPointInstant(const char* wpName, const char* bhvName)
{
    // A destination expression places the unit on the node it means (its
    // last goal) in the system it names.
    int32_t id = -1;
    const navNODE* node = MoveCmdWaypoint(wpName, id);
    navSYSTEM* named = nullptr;
    if (!node && navAgent && wpName && *wpName) {
        dsSTRING error;
        node = navAgent->ResolveDestination(wpName, id, named, false, error);
    }
    if (!node) {
        MoveCmdEndNow(*this, bhvName, false);
        return false;
    }
    MoveCmdPlace(*this, MoveCmdStandPoint(*node));
    aiEnterNavSystem(*this, named ? int32_t(named->id) : MoveCmdSystemOf(id));
    MoveCmdEndNow(*this, bhvName, true);
    return true;
}

// --- hideouts ------------------------------------------------------------------------------

namespace {
aiWALL_JUMP_SENDER gWallJumpSender = nullptr;
}   // namespace

void aiSetWallJumpSender(aiWALL_JUMP_SENDER sender) { gWallJumpSender = sender; }

bool aiUNIT::WlnJumpToHO(const char* hoName)
{
    return hoName && *hoName && gWallJumpSender && gWallJumpSender(*this, hoName);
}

bool aiUNIT::MoveToHO(const char* hoName, const char* bhvName, const char* type, bool doPushBHV)
{
    char text[192];
    std::snprintf(text, sizeof text, "MoveToHO(\"%s\", \"%s\")", MoveCmdText(hoName), MoveCmdText(bhvName));
    base_stack* stack = m_subsystems.best.Get();
    if (IsBlocked(text, aiNEED_IDLE_STACK | aiNEED_NAV_SYSTEM | aiNEED_HIDEOUTS) || !stack)
        return false;
    if (MoveCmdInstantMode(*this))
        return MoveToHOInstant(hoName, bhvName, doPushBHV);
    int32_t id = -1;
    const navNODE* node = MoveCmdWaypoint(hoName, id);
    navPATH path;
    if (!node || !MoveCmdHideoutAccepts(*this, *node) || !MoveCmdPlan(*this, *node, id, path))
        return false;
    // Reserved for the unit unless taken already; a failure lets go only
    // what this call took.
    const int32_t claim = aiNodeClaimId(*this);
    const bool reserved = aiOccupyNode(id, claim);
    char cover[bhvNAME_MAX + 32];
    if (!MoveCmdPlaceCover(*this, *stack, id, bhvName, doPushBHV, cover, sizeof cover)) {
        if (reserved)
            aiReleaseNode(id, claim);
        return false;
    }
    // Already there: the walk has ended.
    if (path.IsEmpty()) {
        MoveCmdEndNow(*this, bhvName, true);
        return true;
    }
    bhvPATH_PARAMS walk = MoveCmdPathRequest(*this, path, type);
    if (stack->PushByParams(walk, true, MoveCmdName(bhvName)))
        return true;
    // No walk: the cover behaviour placed for it goes too.
    stack->CancelByNameAndAbove(cover);
    if (reserved)
        aiReleaseNode(id, claim);
    return false;
}

bool aiUNIT::MoveToHOInstant(const char* hoName, const char* bhvName, bool doPushBHV)
{
    base_stack* stack = m_subsystems.best.Get();
    int32_t id = -1;
    const navNODE* node = MoveCmdWaypoint(hoName, id);
    if (!stack || !node || !MoveCmdHideoutAccepts(*this, *node)) {
        MoveCmdEndNow(*this, bhvName, false);
        return false;
    }
    MoveCmdPlace(*this, MoveCmdStandPoint(*node));
    aiEnterNavSystem(*this, MoveCmdSystemOf(id));
    const int32_t claim = aiNodeClaimId(*this);
    const bool reserved = aiOccupyNode(id, claim);
    char cover[bhvNAME_MAX + 32];
    if (!MoveCmdPlaceCover(*this, *stack, id, bhvName, doPushBHV, cover, sizeof cover)) {
        if (reserved)
            aiReleaseNode(id, claim);
        MoveCmdEndNow(*this, bhvName, false);
        return false;
    }
    MoveCmdEndNow(*this, bhvName, true);
    return true;
}

// --- nav systems ---------------------------------------------------------------------------

bool aiUNIT::MoveToNavSys(const char* nsName, const char* bhvName, const char* type, bool doPushBHV)
{
    char text[192];
    std::snprintf(text, sizeof text, "MoveToNavSys(\"%s\", \"%s\")", MoveCmdText(nsName), MoveCmdText(bhvName));
    base_stack* stack = m_subsystems.best.Get();
    const aiBRAIN_DESC* desc = GetBrainDesc();
    if (IsBlocked(text, aiNEED_IDLE_STACK | aiNEED_NAV_SYSTEM) || !stack || (desc && !desc->abilities.useNS))
        return false;
    if (MoveCmdInstantMode(*this))
        return MoveToNavSysInstant(nsName, bhvName);
    navMANAGER* nav = navGetManager();
    const int32_t index =
        nav && nsName && *nsName && std::strcmp(nsName, navDELETED_NAME) != 0 ? nav->FindSystem(nsName) : -1;
    if (index < 0)
        return false;
    if (navAgent && navAgent->System() == nav->GetSystemAt(index)) {
        MoveCmdEndNow(*this, bhvName, true);
        return true;
    }
    // The way in crosses from system to system over the transition links;
    // the walk enters each system at its crossing (the path behaviour).
    navPATH path;
    dsSTRING error;
    if (!navAgent || !navAgent->BuildTransitionPath(-1, nullptr, nullptr, nav->GetSystemAt(index), path, error) ||
        path.IsEmpty())
        return false;
    bhvPATH_PARAMS params = MoveCmdPathRequest(*this, path, type);
    return MoveCmdPlaceRequest(*stack, params, doPushBHV, MoveCmdName(bhvName));
}

bool aiUNIT::MoveToNavSysInstant(const char* nsName, const char* bhvName)
{
    char entry[160];
    std::snprintf(entry, sizeof entry, "{%s}", MoveCmdText(nsName));
    int32_t id = -1;
    const navNODE* node = MoveCmdWaypoint(entry, id);
    navMANAGER* nav = navGetManager();
    const int32_t index = nav && nsName && *nsName ? nav->FindSystem(nsName) : -1;
    if (!node) {
        MoveCmdEndNow(*this, bhvName, false);
        return false;
    }
    MoveCmdPlace(*this, MoveCmdStandPoint(*node));
    aiEnterNavSystem(*this, index >= 0 ? index : MoveCmdSystemOf(id));
    MoveCmdEndNow(*this, bhvName, true);
    return true;
}

// --- smart objects and turrets -------------------------------------------------------------

bool aiUNIT::UseSmartObject(const char* smtObjName, const char* bhvName, const char* invite, bool doPushBHV,
                            const char* typeSpeed)
{
    char text[192];
    std::snprintf(text, sizeof text, "UseSmartObject(\"%s\", \"%s\")", MoveCmdText(smtObjName), MoveCmdText(bhvName));
    base_stack* stack = m_subsystems.best.Get();
    if (IsBlocked(text, aiNEED_IDLE_STACK | aiNEED_NAV_SYSTEM) || !stack)
        return false;
    if (MoveCmdInstantMode(*this))
        return UseSmartObjectInstant(smtObjName, bhvName, doPushBHV);
    const aiSMART_NAME name = aiSplitSmartName(smtObjName);
    const dsSHARED_PTR<smtOBJ> smt = MoveCmdSmart(name);
    if (!smt)
        return false;
    bhvMAJOR_SMART_PARAMS params;
    params.smt = smt;
    if (name.NamesEntry()) {
        dsVECTOR<smtENTRY> entries;
        smt->CollectEntries(entries, false, this);
        const int32_t found = aiFindSmartEntry(entries, name);
        if (found < 0)
            return false;
        params.entry = entries[found].id;
        params.hasEntry = true;
    }
    params.invite = aiInviteBits(invite);
    params.typeSpeed = dsSTRID(typeSpeed && *typeSpeed ? typeSpeed : "AUTO");
    params.link = MoveCmdLinking(*this);
    return MoveCmdPlaceRequest(*stack, params, doPushBHV, MoveCmdName(bhvName));
}

bool aiUNIT::UseSmartObjectInstant(const char* smtObjName, const char* bhvName, bool doPushBHV)
{
    char text[192];
    std::snprintf(text, sizeof text, "UseSmartObjectInstant(\"%s\", \"%s\")", MoveCmdText(smtObjName),
                  MoveCmdText(bhvName));
    base_stack* stack = m_subsystems.best.Get();
    if (IsBlocked(text, aiNEED_IDLE_STACK | aiNEED_ALLOW_DEAD) || !stack)
        return false;
    const aiSMART_NAME name = aiSplitSmartName(smtObjName);
    const dsSHARED_PTR<smtOBJ> smt = MoveCmdSmart(name);
    if (!smt)
        return false;
    dsVECTOR<smtENTRY> entries;
    smt->CollectEntries(entries, true, this);
    const int32_t found =
        name.NamesEntry() ? aiFindSmartEntry(entries, name) : aiNearestSmartEntry(*this, *smt, entries, aiFAR_AWAY);
    if (found < 0) {
        MoveCmdEndNow(*this, bhvName, false);
        return false;
    }
    const bool instant = MoveCmdInstantMode(*this);
    m3dV at;
    if (instant && entries[found].placement.GetPosition(at))
        MoveCmdPlace(*this, at);
    bhvSMART_PARAMS params;
    params.smt = smt;
    params.entry = entries[found].id;
    params.link = MoveCmdLinking(*this) && !instant;
    if (!MoveCmdPlaceRequest(*stack, params, doPushBHV, MoveCmdName(bhvName)))
        return false;
    if (aiBODY* body = GetBody())
        body->ResetToPlacement(GetPosition());
    return true;
}

bool aiUNIT::UseTurret(const char* smtObjName, const char* bhvName, bool checkAngles, bool doPushBHV)
{
    char text[192];
    std::snprintf(text, sizeof text, "UseTurret(\"%s\", \"%s\")", MoveCmdText(smtObjName), MoveCmdText(bhvName));
    base_stack* stack = m_subsystems.best.Get();
    if (IsBlocked(text, aiNEED_IDLE_STACK | aiNEED_NAV_SYSTEM) || !stack || !smtObjName || !*smtObjName)
        return false;
    const dsSHARED_PTR<smtOBJ> smt = MoveCmdSmart(aiSplitSmartName(smtObjName));
    if (!smt || !aiTurretOf(*smt))
        return false;
    if (MoveCmdInstantMode(*this))
        return UseTurretInstant(smtObjName, bhvName, checkAngles, doPushBHV);
    dsVECTOR<smtENTRY> entries;
    smt->CollectEntries(entries, true, this);
    const int32_t best = aiNearestSmartEntry(*this, *smt, entries, aiFAR_AWAY);
    m3dV at;
    if (best < 0 || !entries[best].placement.GetPosition(at))
        return false;
    bhvTURRET_PARAMS turret;
    turret.smt = smt;
    turret.entry = entries[best].id;
    turret.checkAngles = checkAngles;
    turret.link = MoveCmdLinking(*this);
    char name[bhvNAME_MAX + 1];
    const bool named = bhvName && *bhvName;
    std::snprintf(name, sizeof name, "%s%s", named ? bhvName : "@via_UseTurret@", named ? "_TUR" : "");
    if (!MoveCmdPlaceRequest(*stack, turret, doPushBHV, name))
        return false;
    // The walk ends at the nav system's waypoint nearest the entry; a unit
    // out of a system (or with none near) is handed to the turret where it
    // stands.
    const int16_t local = navAgent && navAgent->System() ? navAgent->FindNearestNode(&at) : int16_t(-1);
    const navNODE* node = local >= 0 ? navAgent->System()->Graph().NodeAt(local) : nullptr;
    const int32_t id = node ? navAgent->System()->Graph().IdAt(local) : -1;
    navPATH path;
    if (!node || !MoveCmdPlan(*this, *node, id, path) || path.IsEmpty())
        return true;
    bhvPATH_PARAMS walk = MoveCmdPathRequest(*this, path, "AUTO");
    if (stack->PushByParams(walk, false, MoveCmdName(bhvName)))
        return true;
    stack->CancelByNameAndAbove(name);
    return false;
}

// --- transport -----------------------------------------------------------------------------

void aiUNIT::Transport(const char* name, bool useOrient)
{
    if (IsBlocked("Transport()", 0) || !name || !*name)
        return;
    m3dMATR frame;
    int32_t id = -1;
    gsOBJ_PATH path;
    if (const navNODE* node = MoveCmdWaypoint(name, id))
        node->GetShape()->GetMatrix(frame);   // the waypoint object's frame, on the floor
    else if (!path.SetByPath(name) || !path.GetMatrix(frame))
        return;
    const m3dV position{frame.m[3][0], frame.m[3][1], frame.m[3][2]};
    if (!useOrient)   // upright, heading the frame's way on the ground
        frame.SetHeadingDir(position, m3dV{frame.m[2][0], frame.m[2][1], frame.m[2][2]});
    if (objINSTANCE* instance = GetInstance())
        instance->SetMatrix(frame);
    SetPosition(position);
    // The body is reset facing the new way, not the old.
    m_state.forward = m3dV{frame.m[2][0], frame.m[2][1], frame.m[2][2]}.NormalizeOrUp();
    m_state.up = m3dV{frame.m[1][0], frame.m[1][1], frame.m[1][2]}.NormalizeOrUp();
    NoteTeleport();
    if (aiBODY* body = GetBody())
        body->ResetToPlacement(position);
    CancelMovement();
}

void aiUNIT::TransportPosDir(const m3dV& position, const m3dV& direction)
{
    entENTITY::TransportPosDir(position, direction);
    NoteTeleport();
}

void aiUNIT::TransportToEntity(entENTITY* target, const char* objectName, bool useOrient)
{
    entENTITY::TransportToEntity(target, objectName, useOrient);
    NoteTeleport();
}
