// The AI manager's services: its data, the level start and end, the counts
// and lookups over the units, the working units, the nearest node and the
// navigation domains of the units.
#include <cstdio>
#include <cstring>

#include "engine/actor/brand.h"
#include "engine/actor/dom_domain.h"
#include "engine/actor/dom_system.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/ai/ai_behav_desc.h"
#include "engine/ai/ai_perception.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_teams.h"
#include "engine/ai/ai_unit.h"
#include "engine/col/cdt_domain_volume.h"
#include "engine/fio/fnm_name.h"
#include "engine/level/gs_level.h"
#include "engine/level/gs_level_files.h"
#include "engine/nav/nav_manager_domains.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/os/os_crash.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_loader.h"

namespace {

// The navigation domains in the order of their system; at most 64 count.
constexpr int32_t kMaxDomains = 64;

// Null means there is no domain system, and callers treat that as having no domains. A unit's
// navDomain is an index into this list, so it holds good only while the list keeps its order.
const dsVECTOR<gsDOMAIN*>* NavDomains()
{
    const gsDOMAIN_SYS* system = navGetDomainSystem();
    return system ? &system->GetDomains() : nullptr;
}

// A waypoint the domain choice measures to: none of the blocked flags,
// an object-bound one only while its object is active.
bool IsChoiceNode(const navNODE& node)
{
    // One blocked bit is enough to refuse the node, whatever its other flags say.
    if (node.flags & navNODE_BLOCKED_MASK)
        return false;
    return !(node.flags & navNODE_OBJECT_BOUND) || node.IsActive();
}

}   // namespace

void aiSYSTEM::ReplanUnit(aiUNIT& unit)
{
    if (unit.navAgent)
        unit.navAgent->ClearMoveTarget();
}

// Fails only when Prepare does. Missing or broken data files still give true, and m_dataLoaded
// then decides whether a later call tries again.
bool aiSYSTEM::LoadData()
{
    if (m_dataLoaded)
        return true;
    if (!Prepare())
        return false;
    psLOADER* loader = psLOADER::Get();
    m_behav = loader ? loader->LoadPakRecord("behav.ps", "root", "behaviours") : psSECTION();
    // A game without the file keeps the descriptors set before; one whose
    // file does not load, or holds none, is told so.
    if (loader && m_behav.IsNull() && std::strncmp(loader->GetError().CStr(), "Can't open file", 15) != 0)
        dscReportLoadError("behav.ps", *loader);
    else if (!m_behav.IsNull() && m_behav.IsEmpty())
        osErrorOutput("behav.ps: no behaviour descriptors\n");
    // A section that is present but empty still replaces the global descriptors; only a null one
    // leaves the earlier set in place.
    if (!m_behav.IsNull()) {
        bhvSetGlobalDescriptors(m_behav);
        osDebugPrint(dsStrFormat("ai: behav.ps: %d descriptors\n", m_behav.Count()).CStr());
    }
    // A game without a team file keeps the teams its code registers.
    const bool teams = aiLoadDefaultTeams();
    // Without either file (a game without its package) the next call asks
    // again.
    m_dataLoaded = teams || !m_behav.IsNull();
    return true;
}

void aiSYSTEM::ClearLevelData()
{
    // Runs at both the start and the end of a level, so a ForceActive made before StartLevel does
    // not survive it.
    m_managerFlags &= ~aiMGR_FORCED;
    m_targets.Reset();
    m_workingUnits.Clear();
}

// The running flag is set only near the end, so start messages arriving before that are not
// handled one by one in DefaultMessage. Entities already present are taken in bulk here instead:
// their navigation by the merge, their movement by the walk over the actors.
void aiSYSTEM::StartLevel(bool sameLevel)
{
    LoadData();
    ClearLevelData();
    if (m_navManager) {
        const objSCENE* scene = objGetScene();
        const dsVECTOR<uint8_t> noBlock;
        dsSTRING error;
        // Without a scene the navigation manager gets an empty block and empty text. A failure is
        // only reported; the rest of the level start still runs.
        if (!m_navManager->StartLevel(sameLevel, scene ? scene->bytes : noBlock, scene ? scene->text : dsSTRING(),
                                      &error))
            osErrorOutput("%s: the scene's waypoints: %s\n",
                          *gsRunningLevelFile() ? fioMessagePath(gsRunningLevelFile()).CStr() : "the level",
                          error.CStr());
        // The navigation manager has taken what it needs by now, so a fresh start frees the
        // scene's text and bytes. A restart of the same level leaves them alone. This must stay
        // after the call above, which reads both.
        if (objSCENE* current = objGetScene(); current && !sameLevel) {
            current->text = dsSTRING();
            current->bytes = dsVECTOR<uint8_t>();
        }
        if (!sameLevel)
            MergeStartedEntitiesNavigation();
    }
    // The level's physics blockers are watched for their movement.
    m_movingWatch.Clear();
    const iaMANAGER& actors = iaMANAGER::Get();
    iaPOSITION at;
    // The cast gives null for actors that are not entities, and WatchMovement ignores null.
    for (actors.First(at); at.object; actors.Next(at))
        WatchMovement(dynamic_cast<entENTITY*>(at.object));
    m_managerFlags |= aiMGR_RUNNING | aiMGR_JUST_RESET | aiMGR_RESET;
    const int32_t waypoints = m_navManager ? m_navManager->WaypointCount() : 0;
    const int32_t systems = m_navManager ? m_navManager->SystemCount() : 0;
    osDebugPrint(
        dsStrFormat("ai: level start: %d waypoints, %d navigation systems\n", int(waypoints), int(systems)).CStr());
}

void aiSYSTEM::EndLevel()
{
    // Set while the units get their callbacks and cleared together with the running flag at the
    // very end. The level therefore still counts as running inside OnAiLevelEnd, and a unit
    // removed there also leaves the working list and the targets.
    m_managerFlags |= aiMGR_LEVEL_END;
    // Every registered unit's level end; each takes its own entries out, so
    // the units are gathered first.
    dsVECTOR<aiUNIT*> units;
    // A unit may stand behind several entries; the FindFrom test keeps it once, so it hears of the
    // level end once.
    for (const aiUNIT_ENTRY* entry : m_unitEntries)
        if (aiUNIT* unit = entry ? entry->GetUnit() : nullptr; unit && units.FindFrom(unit) < 0)
            units.Push(unit);
    // The gathered pointers are plain ones, so a unit's OnAiLevelEnd must not destroy another unit
    // still waiting in this list.
    for (aiUNIT* unit : units)
        unit->OnAiLevelEnd();
    ClearLevelData();
    Reset();
    if (m_navManager)
        m_navManager->ResetKeepSpecial();
    m_managerFlags &= ~(aiMGR_RUNNING | aiMGR_LEVEL_END);
}

// Lets IsAiActive pass without a running level, until ClearLevelData drops the flag again.
void aiSYSTEM::ForceActive()
{
    m_managerFlags |= aiMGR_FORCED;
    m_managerFlags &= ~aiMGR_RESET;
}

void aiSYSTEM::ForceUpdate()
{
    if (m_navManager)
        m_navManager->Flush();
}

// Either flag is enough: with only the forced one set, a living unit is active, while a dead or
// null unit is not.
bool aiSYSTEM::IsAiActive(const aiUNIT* unit) const
{
    if (!(m_managerFlags & (aiMGR_FORCED | aiMGR_RUNNING)))
        return false;
    return unit && !unit->IsDead();
}

// Subtracts the behaviours held on the agents' stacks from all live ones. With 12 live and two
// stacks holding 5 and 4, the answer is 3. Behaviours of a unit that is not an agent among the
// targets count as unaccounted too.
int32_t aiSYSTEM::UnaccountedBehaviours() const
{
    int32_t held = 0;
    for (int32_t i = 0; i < m_targets.AgentCount(); ++i) {
        const aiTARGET* agent = m_targets.Agent(i);
        auto* unit = agent ? dynamic_cast<aiUNIT*>(agent->GetObject()) : nullptr;
        if (base_stack* stack = unit ? unit->GetSubsystems().best.Get() : nullptr)
            held += stack->HeldCount();
    }
    return LiveBehaviours() - held;
}

// The first valid agent with the id settles the search: if its object is not a unit the answer is
// null, and later agents are not tried.
aiUNIT* aiSYSTEM::FindUnitById(int32_t id) const
{
    for (int32_t i = 0; i < m_targets.AgentCount(); ++i)
        if (const aiTARGET* agent = m_targets.Agent(i); agent && agent->IsValid() && agent->GetObjectId() == id)
            return dynamic_cast<aiUNIT*>(agent->GetObject());
    return nullptr;
}

// Compares the team exactly and looks at agents only, without asking whether a unit is dead.
// CountUnitsMatching differs on two points: it goes through TeamTest and adds the players.
int32_t aiSYSTEM::CountUnitsOfTeam(const dsSTRID& team) const
{
    int32_t count = 0;
    for (int32_t i = 0; i < m_targets.AgentCount(); ++i)
        if (const aiTARGET* agent = m_targets.Agent(i); agent && agent->IsValid() && agent->GetTeam() == team)
            ++count;
    return count;
}

int32_t aiSYSTEM::CountUnitsAttachedTo(const iaIACTOR* object) const
{
    int32_t count = 0;
    // A null object ends the loop before its first step and gives 0, so units without a spawn
    // domain are not counted as attached to it.
    for (int32_t i = 0; object && i < m_targets.AgentCount(); ++i) {
        const aiTARGET* agent = m_targets.Agent(i);
        const auto* unit = agent && agent->IsValid() ? dynamic_cast<const aiUNIT*>(agent->GetObject()) : nullptr;
        if (unit && !unit->IsDead() && unit->GetSpawnDomain() == object)
            ++count;
    }
    return count;
}

int32_t aiSYSTEM::CountUnitsMatching(const dsSTRID& filter) const
{
    int32_t count = 0;
    for (int32_t i = 0; i < m_targets.AgentCount(); ++i)
        if (const aiTARGET* agent = m_targets.Agent(i); agent && agent->IsValid() && TeamTest(agent->GetTeam(), filter))
            ++count;
    // Players are kept in a list of their own, which the agent loop above does not walk.
    for (const aiTARGET* player : m_targets.GetPlayerTargets())
        if (player && player->IsValid() && TeamTest(player->GetTeam(), filter))
            ++count;
    return count;
}

void aiSYSTEM::AddWorkingUnit(aiUNIT* unit)
{
    if (!unit)
        return;
    // Each unit is listed once, which lets RemoveWorkingUnit stop at its first match.
    for (const dsWEAK_REF<aiUNIT>& listed : m_workingUnits)
        if (listed.Get() == unit)
            return;
    m_workingUnits.Push(dsWEAK_REF<aiUNIT>(unit));
}

void aiSYSTEM::RemoveWorkingUnit(aiUNIT* unit)
{
    for (int32_t i = 0; unit && i < m_workingUnits.Count(); ++i) {
        if (m_workingUnits[i].Get() == unit) {
            // The last entry fills the gap, so the order is not kept: removing B from A, B, C, D
            // leaves A, D, C. When the match is itself the last entry, it is copied onto itself
            // and then cut off.
            m_workingUnits[i] = m_workingUnits.Last();
            m_workingUnits.Resize(m_workingUnits.Count() - 1);
            return;
        }
    }
}

aiUNIT* aiSYSTEM::FindWorkingUnitByName(const char* name) const
{
    for (const dsWEAK_REF<aiUNIT>& listed : m_workingUnits)
        if (aiUNIT* unit = listed.Get(); unit && name && unit->GetName() == dsSTRING(name))
            return unit;
    return nullptr;
}

// Gives -1 without a navigation manager or when no waypoint lies within the radius. The search
// state is a member reused between calls, which is why the method is not const.
int32_t aiSYSTEM::NearestNavNode(const m3dV& point)
{
    if (!m_navManager)
        return -1;
    m_nearestSearch.UseWaypoints(*m_navManager);
    const navPOINT_DISTANCE distance{point};
    navCOST_VISITOR<navPOINT_DISTANCE> visitor(distance);
    dsVECTOR<navNODE_COST> found;
    // The limit is the radius squared, so the visitor's cost has to be a squared distance too. One
    // result is asked for, the nearest.
    navSearchNodes(*m_navManager, m_nearestSearch, visitor, aiNEAREST_NODE_RADIUS * aiNEAREST_NODE_RADIUS, 1, found);
    return found.IsEmpty() ? -1 : found[0].node;
}

// Where domains overlap, the one owning the waypoint nearest to the position wins. If domains 2
// and 5 both contain it, with their closest waypoints 8 and 3 units away, the answer is 5. Gives
// -1 when no domain contains the position.
int32_t aiSYSTEM::ChooseDomain(const m3dV& position)
{
    const dsVECTOR<gsDOMAIN*>* domains = NavDomains();
    if (!domains)
        return -1;
    dsVECTOR<int32_t> candidates;
    for (int32_t i = 0; i < domains->Count() && i < kMaxDomains; ++i)
        if (gsDOMAIN* domain = (*domains)[i]; domain && domain->GetVolume().ContainsPoint(position, nullptr))
            candidates.Push(i);
    if (candidates.Count() <= 1)
        return candidates.IsEmpty() ? -1 : candidates[0];
    int32_t best = candidates[0];
    // The same start value as nearest below. A domain without a usable waypoint cannot beat it, so
    // if none has one, the first candidate stays. The strict comparison also gives ties to the
    // lower index.
    float bestDistance = 2000000.0f;
    for (const int32_t index : candidates) {
        const cdtDOMAIN_VOLUME& volume = (*domains)[index]->GetVolume();
        float nearest = 2000000.0f;
        if (m_navManager) {
            navSEARCH_WAYPOINT_ITERATOR it(*m_navManager);
            for (it.Begin(); !it.IsEnd(); it.Advance()) {
                const navNODE& node = *it.Node();
                m3dV centre;
                node.GetCenter(centre);
                // The waypoint must lie in this candidate's own volume. Otherwise every
                // overlapping domain would measure to the same nearest waypoint and the choice
                // would always fall to the first.
                if (!IsChoiceNode(node) || !volume.ContainsPoint(centre, nullptr))
                    continue;
                const float d = (centre - position).Length();
                if (d < nearest)
                    nearest = d;
            }
        }
        if (nearest < bestDistance) {
            bestDistance = nearest;
            best = index;
        }
    }
    return best;
}

// For a named domain the result is its index, or -1 with the unit's domain left as it was. The
// name match ignores case.
int32_t aiSYSTEM::SetUnitDomain(aiUNIT* unit, const char* name)
{
    if (!unit || !name)
        return -1;
    aiDATA& data = unit->GetAiData();
    if (dsSTRING(name) == dsSTRING(aiAUTO_DOMAIN)) {
        // A dead unit or one with a fixed domain keeps what it has. The 0 returned below says the
        // automatic name was accepted; it is not the chosen index, which may even be -1 in
        // navDomain.
        if (!unit->IsDead() && !data.navDomainFixed)
            data.navDomain = ChooseDomain(PositionTransform(unit->GetPosition()));
        return 0;
    }
    const dsVECTOR<gsDOMAIN*>* domains = NavDomains();
    for (int32_t i = 0; domains && i < domains->Count() && i < kMaxDomains; ++i) {
        if (gsDOMAIN* domain = (*domains)[i]; domain && dsStrCompareNoCase(domain->GetName().CStr(), name) == 0) {
            data.navDomain = i;
            return i;
        }
    }
    return -1;
}

// Gives the entity only if the scene knows the name, the instance has an entity and that entity's
// container holds the smart object property; otherwise null.
iaIACTOR* aiSYSTEM::FindSmartObject(const char* name) const
{
    const objSCENE* scene = objGetScene();
    const objINSTANCE* instance = scene && name ? scene->FindInstance(name) : nullptr;
    entENTITY* entity = instance ? instance->GetEntity() : nullptr;
    return entity && propFindSmt(entity->GetContainer()) ? entity : nullptr;
}

bhvBASE* aiSYSTEM::CreateBehaviour(int32_t& kind, aiUNIT* unit) { return bhvCreateBuiltIn(kind, unit); }

const aiSYSTEM::MOTION_CONSTANTS& aiSYSTEM::MotionConstants() const
{
    static const MOTION_CONSTANTS constants;
    return constants;
}

// --- messages ------------------------------------------------------------------------------

int aiSYSTEM::DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    const bool running = (m_managerFlags & aiMGR_RUNNING) != 0;
    switch (id) {
    case iaMSG_STARTED:
        // An entity spawned while the level runs; those of the level itself
        // are taken at its start (StartLevel).
        if (auto* entity = running ? dynamic_cast<entENTITY*>(sender) : nullptr) {
            MergeNavigationOf(entity);
            if (m_navManager)
                m_navManager->AddBlocker(entity);
            WatchMovement(entity);
        }
        break;
    case iaMSG_REMOVING: {
        // The object going away travels in the data, not as the sender.
        auto* object = reinterpret_cast<iaOBJECT*>(data);
        if (auto* entity = dynamic_cast<entENTITY*>(object); entity && m_navManager)
            m_navManager->RemoveBlocker(entity->GetInstance());
        // The manager's own removal is left out, so it does not process itself as a lost object.
        if (object && object != this)
            OnObjectRemoved(object);
        break;
    }
    case entMSG_NOTICE:
        // Only the entity's own record (its tag and size).
        if (const auto* notice = reinterpret_cast<const entNOTICE*>(data);
            notice && notice->header.tag == iaMSG_DATA_TAG && notice->header.size == sizeof(entNOTICE))
            HearNotice(*notice, sender);
        break;
    case aiMSG_OBJECT_MOVING:
    case aiMSG_OBJECT_AT_REST:
        if (auto* entity = m_navManager ? dynamic_cast<entENTITY*>(sender) : nullptr) {
            // A moving object stops blocking; one at rest is added again, so it blocks from where
            // it came to lie. Removing first in both cases avoids a double blocker if rest is
            // reported without a move before it.
            m_navManager->RemoveBlocker(entity->GetInstance());
            if (id == aiMSG_OBJECT_AT_REST)
                m_navManager->AddBlocker(entity);
        }
        break;
    default: break;
    }
    // The base class sees every message as well, including those handled above.
    return iaIACTOR::DefaultMessage(id, data, sender);
}

// Tells every registered unit but the sender. There is no range test here: loudness and position
// are passed on for each unit's alert part to judge.
void aiSYSTEM::HearNotice(const entNOTICE& notice, const iaOBJECT* sender)
{
    aiNOISE noise;
    noise.loudness = notice.soundWords[0];
    noise.position = {notice.position[0], notice.position[1], notice.position[2]};
    noise.texts[0] = notice.name;
    noise.texts[1] = notice.classText;
    noise.texts[2] = notice.text;
    // Gathered first: a unit's alert may change the entries.
    dsVECTOR<aiUNIT*> units;
    for (const aiUNIT_ENTRY* entry : m_unitEntries)
        if (aiUNIT* unit = entry ? entry->GetUnit() : nullptr; unit && unit != sender)
            units.Push(unit);
    for (aiUNIT* unit : units)
        if (aiISA* alerts = unit->GetSubsystems().isa.Get())
            alerts->OnNoise(noise);
}

// --- moving objects ------------------------------------------------------------------------

int32_t aiSYSTEM::WarnUnitsOfMovingObject(const iaIACTOR* object, const m3dV& position, const m3dV& direction,
                                          float speed, const m3dBOX& box)
{
    // Written as a negated comparison so that a speed that is not a number is turned away as well.
    if (!(speed >= aiWARN_MIN_SPEED) || !box.IsValid())
        return 0;
    m3dBOX swept = box;
    m3dBOX ahead = box;
    const m3dV travel = direction * (aiWARN_SWEEP_TIME * speed);
    ahead.min = ahead.min + travel;
    ahead.max = ahead.max + travel;
    // Joins the box where it is now with the box at the end of the sweep. A box from 0 to 1 on one
    // axis with a travel of 10 covers 0 to 11, before the margin widens it.
    swept.AddBox(ahead);
    swept.Inflate(aiWARN_MARGIN);
    dsVECTOR<aiUNIT*> units;
    for (const aiUNIT_ENTRY* entry : m_unitEntries)
        if (aiUNIT* unit = entry ? entry->GetUnit() : nullptr; unit && static_cast<const iaIACTOR*>(unit) != object &&
                                                               IsAiActive(unit) && swept.Contains(unit->GetPosition()))
            units.Push(unit);
    for (aiUNIT* unit : units)
        if (auto* perception = dynamic_cast<aiPERCEPTION_NULL*>(unit->GetSubsystems().perc.Get()))
            perception->FlyingObject(position);
    return units.Count();
}

// Takes null, entities without an instance and those that are no physics blocker without
// complaint, and lists each entity once.
void aiSYSTEM::WatchMovement(entENTITY* entity)
{
    objINSTANCE* instance = entity ? entity->GetInstance() : nullptr;
    if (!instance || !IsPhysicsBlocker(instance))
        return;
    for (const dsWEAK_REF<entENTITY>& watched : m_movingWatch)
        if (watched.Get() == entity)
            return;
    m_movingWatch.Push(dsWEAK_REF<entENTITY>(entity));
}

void aiSYSTEM::WarnOfMovingObjects()
{
    // Runs backwards so that erasing an entry does not shift one not yet visited.
    for (int32_t i = m_movingWatch.Count() - 1; i >= 0; --i) {
        entENTITY* entity = m_movingWatch[i].Get();
        objINSTANCE* instance = entity ? entity->GetInstance() : nullptr;
        if (!instance) {
            m_movingWatch.Erase(i);
            continue;
        }
        const m3dV velocity = instance->GetVelocity();
        const float speed = velocity.Length();
        // Slow objects stay on the watch list, as they may speed up later. With a minimum above
        // zero, this also keeps a speed of zero out of the division below.
        if (!(speed >= aiWARN_MIN_SPEED))
            continue;
        m3dV position;
        instance->GetPos(position);
        // Dividing by the speed gives the unit direction: a velocity of (0, 0, -20) becomes (0, 0,
        // -1) with speed 20.
        WarnUnitsOfMovingObject(entity, position, velocity * (1.0f / speed), speed, instance->GetBox());
    }
}

void aiSYSTEM::EnsureAgent(aiUNIT* unit)
{
    if (unit && !m_targets.HasAgent(unit))
        m_targets.AddAgent(m_targets.GetOrCreate(unit));
}

void aiSYSTEM::UnitRemoved(iaIACTOR* object)
{
    // The cast finds the unit only while its aiUNIT part still exists, so this has to be called
    // before that part is destroyed.
    auto* unit = dynamic_cast<aiUNIT*>(object);
    if (!unit)
        return;
    // Out of the per-frame lists at once, so nothing counts a dead unit.
    if (UnregisterUnit(unit))
        osDebugPrint(dsStrFormat("ai: unit %s leaves the AI system: entries %d, unit list %d\n", unit->GetName().CStr(),
                                 int(m_unitEntries.Count()), int(m_groups.GetUnitList().Count()))
                         .CStr());
    // Unregistering above happens in any state. The working list and the targets matter only
    // during a level, as ClearLevelData empties both around it.
    if (!(m_managerFlags & aiMGR_RUNNING))
        return;
    RemoveWorkingUnit(unit);
    if (m_targets.HasAgent(unit))
        m_targets.RemoveAgent(unit);
}

// Each name starts with its own line break and tab, so the result can directly follow a heading.
dsSTRING aiSYSTEM::DumpNameList(const dsVECTOR<dsSTRING>& names)
{
    if (names.IsEmpty())
        return dsSTRING("[none]");
    dsSTRING out;
    for (const dsSTRING& name : names) {
        out.Append("\r\n\t");
        out.Append(name);
    }
    return out;
}
