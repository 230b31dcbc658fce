// The AI system's navigation-system commands, which level scripts call
// through the global AI script functions; they work on the navigation
// manager's systems and waypoints.
#include <cstring>

#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_manager.h"
#include "engine/ai/ai_system.h"
#include "engine/nav/nav_manager.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/os/os_crash.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_mirror.h"
#include "engine/phys/phys_body_set.h"

namespace {

// The blocking kinds the two unblock commands take.
constexpr int32_t kPlacedKinds[2] = {4, 8};
constexpr int32_t kPhysicalKinds[2] = {6, 12};

objINSTANCE* FindInstance(const char* name)
{
    objSCENE* scene = objGetScene();
    // A missing scene and a null or empty name all give null, which the block and unblock commands
    // turn into false.
    return scene && name && *name ? scene->FindInstance(name) : nullptr;
}

// The waypoint of the name in the manager; null without one. The virtual
// start and end of the searches are no waypoints of a level.
navNODE* FindWaypoint(navMANAGER* nav, const char* name, int32_t* id = nullptr)
{
    const int32_t at = nav && name && *name ? nav->FindWaypoint(name) : -1;
    navNODE* node = at >= 0 && std::strcmp(name, navWP_SOURCE) != 0 && std::strcmp(name, navWP_DEST) != 0
                        ? nav->GetWaypointAt(at)
                        : nullptr;
    // A node flagged as deleted counts as not found, and the id written below is then -1 as well.
    if (node && (node->flags & navNODE_DELETED))
        node = nullptr;
    if (id)
        *id = node ? at : -1;
    return node;
}

// The system of the name; null without one (a deleted system keeps only
// the name "[DELETED]", which names none).
navSYSTEM* FindSystem(navMANAGER* nav, const char* name, int32_t* index = nullptr)
{
    // The test against the deleted name comes before the lookup, so a script that passes that very
    // text cannot reach a deleted system. The index is written as -1 for every kind of failure.
    const int32_t at = nav && name && *name && std::strcmp(name, navDELETED_NAME) != 0 ? nav->FindSystem(name) : -1;
    if (index)
        *index = at;
    return at >= 0 ? nav->GetSystemAt(at) : nullptr;
}

// The navigation the entity's template carries merged into the manager; the
// waypoints it brought, or a bad one, are told on the debug output (what
// was read before a fault stays).
void MergeEntityNavigation(navMANAGER& nav, entENTITY* entity)
{
    dsSTRING error;
    // The count is taken first because a load that fails part way can still have added waypoints;
    // the difference is told after the error too. Going from 40 to 46 prints 6.
    const int32_t before = nav.WaypointCount();
    if (!nav.LoadEntityNavigation(entity, &error))
        osDebugPrint(dsStrFormat("ai: the navigation of %s: %s\n", entity->GetName().CStr(), error.CStr()).CStr());
    if (const int32_t brought = nav.WaypointCount() - before; brought > 0)
        osDebugPrint(dsStrFormat("ai: %s brings %d waypoints\n", entity->GetName().CStr(), int(brought)).CStr());
}

// Whether the system holds the waypoint as a live node.
bool Holds(const navSYSTEM& system, int32_t id) { return system.Graph().FindById(id) >= 0; }

}   // namespace

// --- the navigation entities carry ---------------------------------------------------------

void aiSYSTEM::MergeStartedEntitiesNavigation()
{
    if (!m_navManager)
        return;
    const iaMANAGER& actors = iaMANAGER::Get();
    iaPOSITION at;
    // The walk ends when the position holds no object. Actors that are not entities fail the cast
    // and are passed over.
    for (actors.First(at); at.object; actors.Next(at))
        if (auto* entity = dynamic_cast<entENTITY*>(at.object))
            MergeEntityNavigation(*m_navManager, entity);
}

void aiSYSTEM::MergeNavigationOf(entENTITY* entity)
{
    if (m_navManager && entity)
        MergeEntityNavigation(*m_navManager, entity);
}

// --- links ---------------------------------------------------------------------------------

bool aiSYSTEM::NavLink(const char* sys, const char* wpA, const char* wpB, const char* smtObjName)
{
    // The four link commands differ in the two flags they pass: the first is true to link and
    // false to unlink, the second is false in the Single forms. The system is looked up
    // beforehand, so an unknown or deleted name gives false without a link being tried.
    return FindSystem(GetNavManager(), sys) && navLinkByName(sys, wpA, wpB, true, true, smtObjName);
}

bool aiSYSTEM::NavLinkSingle(const char* sys, const char* wpA, const char* wpB, const char* smtObjName)
{
    return FindSystem(GetNavManager(), sys) && navLinkByName(sys, wpA, wpB, true, false, smtObjName);
}

bool aiSYSTEM::NavUnLink(const char* sys, const char* wpA, const char* wpB)
{
    return FindSystem(GetNavManager(), sys) && navLinkByName(sys, wpA, wpB, false, true, nullptr);
}

bool aiSYSTEM::NavUnLinkSingle(const char* sys, const char* wpA, const char* wpB)
{
    return FindSystem(GetNavManager(), sys) && navLinkByName(sys, wpA, wpB, false, false, nullptr);
}

// --- blockers ------------------------------------------------------------------------------

bool aiSYSTEM::IsPhysicsBlocker(objINSTANCE* instance) const
{
    // This depends on the body set alone: an instance can count as a blocker here without having
    // an entry in m_blockers.
    const physBODY_SET* set = instance ? physGetBodySet(instance) : nullptr;
    return set && set->GetMainBody() && set->GetParams().Has(physRB_NOTIFY_AI_ON_MOVEMENT);
}

bool aiSYSTEM::GetBlockerBox(objINSTANCE* instance, m3dOBOX& out) const
{
    // Either source is enough: an entry that still holds some kind, or a physics body that asks
    // for the notification.
    if (!instance || !(m_blockers.Holds(instance) || IsPhysicsBlocker(instance)))
        return false;
    out = instance->GetOBox();
    // The box is written before it is tested, so a caller may use it only when the result is true.
    return out.IsValid();
}

void aiSYSTEM::CollectObstacleCandidates(dsVECTOR<entENTITY*>& out) const
{
    const iaMANAGER& actors = iaMANAGER::Get();
    iaPOSITION at;
    // Every entity is appended to what the list already holds, with no test of whether it blocks;
    // choosing among them is left to the caller.
    for (actors.First(at); at.object; actors.Next(at))
        if (auto* entity = dynamic_cast<entENTITY*>(at.object))
            out.Push(entity);
}

bool aiSYSTEM::KeepsBlocking(const objINSTANCE* instance) const
{
    // This is a plain substring test, so the key counts wherever it stands in the property text
    // and whatever follows it.
    return instance && instance->GetPropertyText().Contains("ai_waypoints_disable");
}

bool aiSYSTEM::GetBodyMatrix(entENTITY* entity, m3dMATR& out) const
{
    const physBODY_SET* set = entity ? physGetBodySet(entity->GetInstance()) : nullptr;
    const physBODY* body = set ? set->GetMainBody() : nullptr;
    // A body never placed in a physics world reads the identity: its
    // object's waypoints would land at the origin.
    const physBODY_MIRROR* mirror = body ? body->GetMirror() : nullptr;
    if (!body || !(body->ReadsDirectly() || (mirror && (mirror->GetFlags() & physMIRROR_FILLED))))
        return false;
    // The matrix is written only here; on a false result the caller's matrix keeps its old
    // contents.
    body->GetTransform(out);
    return true;
}

bool aiSYSTEM::NavBlockObj(const char* instName, const char* objName)
{
    objINSTANCE* instance = FindInstance(instName);
    if (!instance)
        return false;
    // The busy flag is up only while the list itself changes and is down again before the manager
    // is called.
    m_blockersBusy = true;
    // A repeated call for the same instance and object name restores the full mask, so kinds taken
    // earlier by the unblock commands come back.
    m_blockers.Add(instance, objName);
    m_blockersBusy = false;
    // An instance with an entity becomes the manager's obstacle.
    if (navMANAGER* nav = GetNavManager())
        nav->AddBlocker(instance->GetEntity());
    return true;
}

bool aiSYSTEM::NavUnBlockObj(const char* instName, const char* objName)
{
    objINSTANCE* instance = FindInstance(instName);
    if (!instance)
        return false;
    m_blockersBusy = true;
    // An entry with the full mask keeps 6 and 12 after this, so GetBlockerBox goes on accepting
    // the instance through Holds until NavUnBlockPhysObj takes those as well.
    m_blockers.Remove(instance, objName, kPlacedKinds[0], kPlacedKinds[1]);
    m_blockersBusy = false;
    if (navMANAGER* nav = GetNavManager())
        nav->RemoveBlocker(instance);
    return true;
}

bool aiSYSTEM::NavUnBlockPhysObj(const char* instName, const char* objName)
{
    objINSTANCE* instance = FindInstance(instName);
    if (!instance)
        return false;
    m_blockersBusy = true;
    m_blockers.Remove(instance, objName, kPhysicalKinds[0], kPhysicalKinds[1]);
    m_blockersBusy = false;
    if (navMANAGER* nav = GetNavManager())
        nav->RemoveBlocker(instance);
    return true;
}

// --- waypoints -----------------------------------------------------------------------------

bool aiSYSTEM::NavDisableWP(const char* wpName)
{
    navNODE* node = FindWaypoint(GetNavManager(), wpName);
    if (!node)
        return false;
    // Only the flag changes: the node keeps its links and its place in its systems, which is why
    // NavEnableWP can undo this by clearing the bit.
    node->flags |= navNODE_BLOCKED;
    return true;
}

bool aiSYSTEM::NavEnableWP(const char* wpName)
{
    navNODE* node = FindWaypoint(GetNavManager(), wpName);
    if (!node)
        return false;
    // A waypoint that was not blocked stays as it was and the command still reports true; false
    // means that the name was not found.
    node->flags &= ~uint32_t(navNODE_BLOCKED);
    return true;
}

bool aiSYSTEM::NavForceAutolinkWP(const char* wpName)
{
    navMANAGER* nav = GetNavManager();
    int32_t id = -1;
    navNODE* node = FindWaypoint(nav, wpName, &id);
    if (!node)
        return false;
    // The block is lifted as well, so a waypoint disabled earlier comes back into use with this
    // command.
    node->flags &= ~uint32_t(navNODE_BLOCKED);
    // It stays in its systems, without links, and waits for the automatic
    // linking (and its link group, when it has one).
    for (int32_t s = 0; s < nav->SystemCount(); ++s) {
        navGRAPH& graph = nav->GetSystemAt(s)->Graph();
        graph.DetachNode(graph.FindById(id));
    }
    // Queued only after the old links are gone from every system, so the automatic linking starts
    // from a node without links.
    nav->QueueAutolink(id);
    nav->AddToLinkGroup(*node, id);
    return true;
}

bool aiSYSTEM::NavRelinkWPToNS(const char* wpName, const char* sysName)
{
    navMANAGER* nav = GetNavManager();
    int32_t id = -1;
    int32_t target = -1;
    navSYSTEM* system = FindSystem(nav, sysName, &target);
    // All checks come before the first change, so an unknown name or a static target leaves every
    // system as it was. FindWaypoint stands first in the test and fills the id used below.
    if (!FindWaypoint(nav, wpName, &id) || !system || system->isStatic)
        return false;
    // The waypoint leaves the other systems first, so that on success the target alone holds it.
    // The target is skipped, which lets a waypoint already there keep its node and links.
    for (int32_t s = 0; s < nav->SystemCount(); ++s)
        if (s != target && Holds(*nav->GetSystemAt(s), id))
            nav->GetSystemAt(s)->RemoveNode(id);
    // Membership is tested first so that the waypoint is not added twice; a negative result from
    // AddNode means it was refused.
    if (!Holds(*system, id) && system->AddNode(uint16_t(id)) < 0)
        return false;
    return true;
}

bool aiSYSTEM::NavRemoveWPFromNS(const char* wpName, const char* sysName)
{
    navMANAGER* nav = GetNavManager();
    int32_t id = -1;
    navSYSTEM* system = FindSystem(nav, sysName);
    // A waypoint outside the system gives false, so a true result means there was a node to
    // remove.
    if (!FindWaypoint(nav, wpName, &id) || !system || !Holds(*system, id))
        return false;
    system->RemoveNode(id);
    return true;
}

// --- systems -------------------------------------------------------------------------------

bool aiSYSTEM::NavSysMarkStatic(const char* nsName, bool isStatic)
{
    navSYSTEM* system = FindSystem(GetNavManager(), nsName);
    if (!system)
        return false;
    // NavRelinkWPToNS reads this mark and refuses a static system as its target.
    system->isStatic = isStatic ? 1 : 0;
    return true;
}

bool aiSYSTEM::NavSysPenalizeByDomain(const char* sys, const char* dom, int32_t level)
{
    navSYSTEM* system = FindSystem(GetNavManager(), sys);
    navNODE_SET* area = system && dom && *dom ? system->FindNodeSet(dom) : nullptr;
    if (!area)
        return false;
    // A level outside the range is moved to the nearer bound rather than refused, so the command
    // fails only for an unknown system or domain.
    area->SetPenalty(level < aiNAV_PENALTY_MIN ? aiNAV_PENALTY_MIN
                                               : (level > aiNAV_PENALTY_MAX ? aiNAV_PENALTY_MAX : level));
    return true;
}

bool aiSYSTEM::NavSysRemove(const char* nsName)
{
    int32_t index = -1;
    navSYSTEM* system = FindSystem(GetNavManager(), nsName, &index);
    if (!system)
        return false;
    // The danger map is told while the system is still live. The index was taken before the
    // deletion, because FindSystem no longer finds the system by its old name afterwards, and the
    // loop below still needs it.
    m_dangerMap.UnregisterNavSystem(int16_t(index));
    system->Delete();
    // Goals that still refer to the removed index are moved off it. A unit with a navigation agent
    // does this through the agent; one without has its goal go back to the automatic choice.
    for (const aiTARGET_REGISTRY::ENTRY& target : m_targets.GetEntries()) {
        // An entry whose object is gone, or is no unit, gives null here and is passed over.
        auto* unit = dynamic_cast<aiUNIT*>(target.object.Get());
        aiGOAL* goal = unit ? unit->GetSubsystems().goal.Get() : nullptr;
        if (goal && goal->NavSys() == index) {
            if (unit->navAgent)
                unit->navAgent->ClearSystem();
            else
                goal->SetAutoNavSys();
        }
    }
    return true;
}
