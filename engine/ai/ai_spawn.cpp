/*
 * Makes the points where AI units may appear and runs the domains that spawn units on them. Points
 * come from random samples on the faces of a domain's area objects, filtered by a placer, or from
 * a cache held by the domain system. A domain gets its points when the level starts; from then on
 * each update lets its rules decide whether a batch is due, and each spawn picks a class and a
 * point and creates the entity on the host. Deaths come back as messages, from which the rules
 * decide when the domain is complete.
 */
#include "engine/ai/ai_spawn.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/actor/dom_player_pos.h"
#include "engine/actor/ent_create.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_manager.h"
#include "engine/ai/ai_death.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_target.h"
#include "engine/ai/ai_unit.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/col/cdt_result.h"
#include "engine/col/cdt_world.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/online/gs_player_list.h"
#include "engine/os/os_crash.h"

namespace {

constexpr int32_t kMaxDefaultPoints = 10;
// Bounds the sampling loop: 10 wanted points give at most 100 tries, so an area where no sample is
// accepted still ends.
constexpr int32_t kAttemptsPerPoint = 10;
// The pending event of a spawn domain that became complete.
constexpr uint32_t kSpawnCompleteEvent = 0x800;

// Weak: the actor manager may remove the system first (RemoveAll).
dsWEAK_REF<iaIACTOR> gAiSystem;

// The six probe directions, in probing order.
const m3dV kProbeAxes[6] = {{0.0f, -1.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, {1.0f, 0.0f, 0.0f},
                            {0.0f, 0.0f, 1.0f},  {-1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};

// Half the length of the cross product of two edges: legs of 3 and 4 at a right angle give 12, so
// an area of 6.
float FaceArea(const m3dV c[3])
{
    const m3dV cross = m3dV::Cross(c[1] - c[0], c[2] - c[0]);
    return 0.5f * cross.Length();
}

// The node and its subtree in pre-order, at most gsSPAWN_MAX_NODES.
void CollectSpawnNodes(m3dOBJECT* node, dsVECTOR<m3dOBJECT*>& out)
{
    // The root takes index 0 and counts towards the limit; gsBuildSpawnPoints relies on this when
    // it maps node k to area k - 1.
    out.Push(node);
    for (m3dOBJECT_ITER it(node); out.Count() < gsSPAWN_MAX_NODES;) {
        it.Next();
        if (!it.Current())
            break;
        out.Push(it.Current());
    }
}

// The area name of a sub-node: its own unless empty or holding a '.'.
bool PlainAreaName(const m3dOBJECT* node) { return node->GetName()[0] && !std::strchr(node->GetName(), '.'); }

}   // namespace

// --- placers ------------------------------------------------------------------------------

bool cdtSPAWN_PLACER::Accept(m3dV& point)
{
    Place(point);
    return validate ? Check(point) : true;
}

// True when no surface lies within the placer's radius of the point.
bool cdtSPAWN_PLACER::CheckClearance(const m3dV& point)
{
    return !cdtWORLD::ClosestPointInSphere(point, radius, &m_filter, nullptr);
}

// Changes only the height, and only when a floor is found; x and z stay as sampled.
bool cdtSPAWN_PLACER::Place(m3dV& point)
{
    if (!floorPlace)
        return true;
    m3dV floor;
    if (!cdtWORLD::FindFloor(point, probeLength, &floor, floorLift, 0.0f, &m_filter, nullptr))
        return false;
    point.y = floor.y;
    return true;
}

bool gsAI_SPAWN_VALIDATOR::Place(m3dV& point)
{
    if (floorPlace) {
        m3dV floor;
        if (cdtWORLD::FindFloor(point, gsSPAWN_DROP_REACH, &floor, gsSPAWN_DROP_RAISE, gsSPAWN_DROP_LIFT, &m_filter,
                                nullptr))
            point.y = floor.y;
        // Added even where no floor was found, in which case the sampled height itself is raised.
        point.y += heightOffset;
    }
    return true;
}

// Expects a point that Place has already moved. With floorPlace on, a floor must be found and its
// template must allow spawning; clearance and the axis probes are tested in either case.
bool gsAI_SPAWN_VALIDATOR::Check(const m3dV& point)
{
    if (floorPlace) {
        m3dV scratch;
        cdtRESULT result;
        if (!cdtWORLD::FindFloor(point, gsSPAWN_DROP_REACH, &scratch, gsSPAWN_DROP_RAISE, gsSPAWN_DROP_LIFT, &m_filter,
                                 &result))
            return false;
        const objINSTANCE* floor = result.GetInstance();
        // A floor without an instance or a template carries no flag to forbid it, so it passes.
        const objTEMPLATE* tpl = floor ? floor->GetTemplateRef() : nullptr;
        if (tpl && (tpl->flags & gsNO_SPAWN_TEMPLATE_FLAG))
            return false;
    }
    if (!CheckClearance(point))
        return false;
    return !gsSpawnProbeAxes(point, height, &m_filter);
}

// True when a probe meets a face from behind, which means the point lies inside something solid.
bool gsSpawnProbeAxes(const m3dV& point, float length, cdtFILTER* filter)
{
    for (const m3dV& axis : kProbeAxes) {
        cdtRESULT result;
        if (!cdtWORLD::CastRay(point, axis, length, filter, &result))
            continue;
        const m3dOBJECT* object = result.GetObject();
        m3dV corners[3];
        m3dV normal;
        // A normal pointing along the ray marks a back face. Probing down (0, -1, 0), a floor with
        // normal (0, 1, 0) gives -1 and is fine; a face with normal (0, -1, 0) gives 1 and rejects
        // the point.
        if (object && object->GetFaceVerts(result.GetFace(), corners, normal, true) && m3dV::Dot(normal, axis) > 0.0f)
            return true;
    }
    return false;
}

// --- the spawn-point box -------------------------------------------------------------------

cdtSPAWN_BOX::~cdtSPAWN_BOX() { delete m_placer; }

cdtSPAWN_PLACER* cdtSPAWN_BOX::CreatePlacer() { return new cdtSPAWN_PLACER(); }

bool cdtSPAWN_BOX::Build()
{
    // The source object must be set before the call and have faces, since the points are sampled
    // from them.
    if (!sourceObject || sourceObject->faceCount <= 0 || !cdtDOMAIN_VOLUME::Build())
        return false;
    if (!m_placer)
        m_placer = CreatePlacer();
    GeneratePoints();
    m3dOBJECT::SetFlagsOn(sourceObject, gsSPAWN_NODE_FLAG);
    return true;
}

void cdtSPAWN_BOX::Release()
{
    delete m_placer;
    m_placer = nullptr;
    m_points.Destroy();
    // The box is reused for object after object: no height carries over.
    defaultHeight = 0.0f;
    cdtDOMAIN_VOLUME::Clear();
}

// One point for each square of side 2r that fits the total face area, plus one, up to the cap.
// With r = 0.5 a square is 1, so an area of 3.2 gives 4 points and an area of 25 gives 10.
int32_t cdtSPAWN_BOX::ComputePointCount() const
{
    float area = 0.0f;
    m3dV corners[3];
    m3dV normal;
    for (int32_t f = 0; f < sourceObject->faceCount; ++f)
        if (sourceObject->GetFaceVerts(f, corners, normal, true))
            area += FaceArea(corners);
    const float r = m_placer ? m_placer->radius : cdtSPAWN_PLACER().radius;
    const float perPoint = 4.0f * r * r;
    const float byArea = perPoint > 0.0f ? area / perPoint : 0.0f;
    // A huge or broken area still asks for the cap.
    int32_t n = byArea < float(kMaxDefaultPoints) ? int32_t(byArea) + 1 : kMaxDefaultPoints;
    n = std::min(kMaxDefaultPoints, n);
    int given = 0;
    // A count given on the object replaces the computed one and is not held to the cap; zero or
    // less yields no points.
    if (sourceObject->params.GetInt("AI_SPAWN.nPoint", given))
        n = given;
    return n;
}

// Only switches things off. Turning them on again takes a new placer, which Release followed by
// Build provides.
void cdtSPAWN_BOX::ApplySpawnParams()
{
    const psSECTION& params = sourceObject->params;
    if (!params.GetBoolDef("AI_SPAWN.isValidate", 1))
        m_placer->validate = 0;
    if (!params.GetBoolDef("AI_SPAWN.isFloorPlace", 1)) {
        m_placer->floorPlace = 0;
        m_placer->floorLift = 0.0f;
    }
}

void cdtSPAWN_BOX::GeneratePoints()
{
    // Flagged before the draws too: the area object's hide bit keeps the
    // placer's rays from meeting the object itself.
    m3dOBJECT::SetFlagsOn(sourceObject, gsSPAWN_NODE_FLAG);
    const int32_t wanted = ComputePointCount();
    m_points.Clear();
    if (wanted > 0)
        m_points.Reserve(wanted);
    ApplySpawnParams();
    m3dRAND& random = m_random ? *m_random : m3dGlobalRand();
    const int32_t faces = sourceObject->faceCount;
    // Worked out in 64 bits, as a large count given on the object times the tries per point could
    // overflow 32.
    const int64_t attempts = wanted > 0 ? int64_t(wanted) * kAttemptsPerPoint : 0;
    for (int64_t attempt = 0; attempt < attempts && m_points.Count() < wanted; ++attempt) {
        // Faces are drawn by index, with no weight for their area.
        const int32_t face = random.NextIndex(faces - 1);
        float u = random.NextFloat();
        float v = random.NextFloat();
        // Folds a sample from the far half of the parallelogram back into the triangle: u = 0.8, v
        // = 0.5 becomes u = 0.5, v = 0.2. Without it points could land outside the face.
        if (u + v > 1.0f) {
            const float flippedU = 1.0f - v;
            v = 1.0f - u;
            u = flippedU;
        }
        m3dV c[3];
        m3dV normal;
        if (!sourceObject->GetFaceVerts(face, c, normal, true))
            continue;
        m3dV candidate = c[0] + (c[1] - c[0]) * u + (c[2] - c[0]) * v;
        if (!m_placer->Accept(candidate))
            continue;
        gsSPAWN_POINT point;
        point.position = candidate;
        m_points.Push(point);
    }
}

// One box serves every caller, so its points must be copied out before it is cleared or built
// again.
gsAI_SPAWN_VOLUME& gsGetAiSpawnVolume()
{
    static gsAI_SPAWN_VOLUME volume;
    return volume;
}

// --- building a domain's points ------------------------------------------------------------

void gsBuildSpawnPoints(gsDOMAIN_AI& domain)
{
    m3dOBJECT* node = domain.GetVolume().sourceObject;
    if (!node)
        return;
    dsVECTOR<m3dOBJECT*> nodes;
    CollectSpawnNodes(node, nodes);

    dsVECTOR<gsSPAWN_AREA>& areas = domain.GetAreas();
    areas.Clear();
    bool anyNamed = false;
    // Starts past the root. A sub-node without a plain name still gets an unnamed entry, because
    // areas are matched to nodes by position.
    for (int32_t i = 1; i < nodes.Count(); ++i) {
        gsSPAWN_AREA area;
        if (PlainAreaName(nodes[i])) {
            area.name = dsSTRING(nodes[i]->GetName());
            anyNamed = true;
        }
        areas.Push(area);
    }
    // Without a single named area the list is dropped, and the points below keep area -1.
    if (!anyNamed)
        areas.Clear();

    gsAI_SPAWN_VOLUME& volume = gsGetAiSpawnVolume();
    // A volume built again replaces its points rather than adding to them.
    dsVECTOR<gsSPAWN_POINT>& points = domain.GetSpawnPoints();
    points.Clear();
    // The root is sampled only when it stands alone; otherwise its sub-nodes are the areas. With
    // sub-nodes "north" and "x.1", the points of the second get area 1, whose name is empty.
    const int32_t first = nodes.Count() == 1 ? 0 : 1;
    for (int32_t k = first; k < nodes.Count(); ++k) {
        volume.Clear();
        volume.sourceObject = nodes[k];
        // A node that yields no points is skipped, but its area entry stays, so later indices
        // still match.
        if (!volume.Build() || volume.GetPointCount() == 0)
            continue;
        int32_t areaIndex = -1;
        if (!areas.IsEmpty() && k >= 1) {
            areaIndex = k - 1;
            areas[areaIndex].pointCount = volume.GetPointCount();
        }
        for (const gsSPAWN_POINT& made : volume.GetPoints()) {
            gsSPAWN_POINT point = made;
            point.area = areaIndex;
            points.Push(point);
        }
    }
    volume.Clear();
}

// --- the domain ----------------------------------------------------------------------------

void gsDOMAIN_AI_DESC::DeclareFields(const psSECTION& section, const char* context)
{
    gsDOMAIN_SPAWN_DESC::DeclareFields(section, context);
    if (section.IsNull())
        return;
    section.GetInt("AI_SPAWN.nSpawnFirst", m_spawnFirst);
    const psSECTION unit = section.GetSectionDef("OPP_PS");
    if (!unit.IsNull())
        m_params = unit;
}

gsAI_SPAWN_PARAMS gsDOMAIN_AI_DESC::MakeRulesParams() const
{
    gsAI_SPAWN_PARAMS params;
    params.classCount = GetClasses().Count();
    params.spawnMax = GetSpawnMax();
    params.spawnFirst = m_spawnFirst;
    params.killComplete = GetKillComplete();
    params.killSpawn = GetKillSpawn();
    params.sameDom = GetSameDom();
    params.ignorePlayers = IgnoresPlayers() ? 1 : 0;
    params.fullRandom = IsFullRandom() ? 1 : 0;
    params.delayMin = GetDelayMin();
    params.delayMax = GetDelayMax();
    return params;
}

bool gsDOMAIN_AI_DESC::RegisterScriptMethods()
{
    if (!gsDOMAIN_SPAWN_DESC::RegisterScriptMethods())
        return false;
    // The flag goes up before the class is built, so repeated registration builds it once.
    if (!m_nativesBound) {
        m_nativesBound = 1;
        BuildClass(false, true);
    }
    return true;
}

gsDOMAIN_AI::gsDOMAIN_AI()
{
    iaMANAGER::Get().AddListener(aiMSG_UNIT_DIED, this);
    iaMANAGER::Get().AddListener(entMSG_EFFECT_TIME, this);
}

// A domain never added to the manager is not removed from its listeners.
gsDOMAIN_AI::~gsDOMAIN_AI() { iaMANAGER::Get().RemoveListener(this, 0); }

m3dRAND& gsDOMAIN_AI::Random() const { return m_random ? *m_random : m3dGlobalRand(); }

bool gsDOMAIN_AI::Init(intptr_t data)
{
    if (!gsDOMAIN_SPAWN::Init(data))
        return false;
    // A domain without a system joins the registered one, if any; AcquirePoints reaches the cached
    // points through that link.
    if (!GetSystem())
        if (gsDOMAIN_AI_SYS* system = gsGetDomainAiSystem())
            system->AdoptDomain(this);
    Activate();
    return true;
}

void gsDOMAIN_AI::Activate()
{
    const auto* desc = dynamic_cast<const gsDOMAIN_AI_DESC*>(GetDomainDesc());
    // Falls back to default parameters when the description is of another type.
    m_rules.Activate(desc ? desc->MakeRulesParams() : gsAI_SPAWN_PARAMS{});
}

void gsDOMAIN_AI::Update()
{
    gsDOMAIN_SPAWN::Update();
    StepSpawning(gsFRAME_STATE::GetFrameTime());
}

void gsDOMAIN_AI::StepSpawning(float dt)
{
    // Without classes or points the rules' clock stands still too, so no waiting time is used up
    // before the points arrive.
    if (m_rules.Params().classCount <= 0 || m_points.IsEmpty())
        return;
    m_rules.Advance(dt);
    if (m_rules.MaySpawn(CountAlive(), gsUsableSpawnPoints(m_points, GetAreas())))
        Spawn();
}

void gsDOMAIN_AI::Spawn()
{
    const int32_t count = m_rules.BeginSpawn(Random());
    // SpawnOne may fail, which leaves the batch short. EndSpawn is therefore given a fresh count
    // of living units, not the number asked for.
    for (int32_t i = 0; i < count; ++i)
        SpawnOne();
    m_rules.EndSpawn(CountAlive());
}

// Prunes as it counts: entries whose unit is gone or dead leave m_units first, backwards so that
// erasing skips none.
int32_t gsDOMAIN_AI::CountAlive()
{
    for (int32_t i = m_units.Count() - 1; i >= 0; --i) {
        const iaIACTOR* object = m_units[i].Get();
        const auto* unit = dynamic_cast<const aiUNIT*>(object);
        if (!object || (unit && unit->IsDead()))
            m_units.Erase(i);
    }
    aiSYSTEM* system = aiGetSystem();
    if (!system)
        return m_units.Count();
    // The AI manager's units from here, and what it made that is not yet
    // the manager's (a dormant unit, or an entity of another class).
    int32_t alive = system->CountUnitsAttachedTo(this);
    // Units the manager knows are in its own count already. With three made and two of them
    // registered, this gives 2 + 1 = 3.
    for (const dsWEAK_REF<iaIACTOR>& made : m_units)
        if (!system->GetTargets().HasAgent(made.Get()))
            ++alive;
    return alive;
}

// Picks a point with regard to the units and players around it. On false the outputs are
// untouched; on success m_chosenArea and m_chosenPlayerDistance are set as well, for SpawnOne to
// read.
bool gsDOMAIN_AI::ChoosePlacement(m3dV& position, m3dV& forward, m3dV& up)
{
    // The AI manager's units, and this domain's (which need not be among
    // them yet): a batch does not pile up on one point.
    dsVECTOR<m3dV> units;
    dsVECTOR<const iaIACTOR*> agents;
    if (const aiSYSTEM* ai = aiGetSystem()) {
        const aiTARGET_REGISTRY& targets = ai->GetTargets();
        for (int32_t i = 0; i < targets.AgentCount(); ++i)
            if (const aiTARGET* agent = targets.Agent(i); agent && agent->IsValid()) {
                units.Push(agent->GetOrigin());
                agents.Push(agent->GetObject());
            }
    }
    for (const dsWEAK_REF<iaIACTOR>& held : m_units) {
        const auto* entity = dynamic_cast<const entENTITY*>(held.Get());
        // Skips units already gathered from the manager, so that none weighs twice in the crowd.
        if (entity && entity->GetInstance() && agents.FindFrom(entity) < 0) {
            m3dV at;
            entity->GetInstance()->GetPos(at);
            units.Push(at);
        }
    }
    dsVECTOR<m3dV> players;
    const gsPLAYER_LIST& list = gsGetPlayerList();
    for (int32_t i = 0; i < list.GetCount(); ++i) {
        m3dV at;
        if (gsGetPlayerPosition(list.GetPlayer(i), at, nullptr))
            players.Push(at);
    }
    // Holds bare pointers into the local vectors, so these must not grow while the crowd is in
    // use.
    gsAI_SPAWN_CROWD crowd;
    crowd.units = units.Data();
    crowd.unitCount = units.Count();
    crowd.players = players.Data();
    crowd.playerCount = players.Count();
    const int32_t chosen = gsChooseSpawnPoint(m_points, GetAreas(), gsUsableSpawnPoints(m_points, GetAreas()), crowd,
                                              m_rules.Params(), Random());
    if (chosen < 0)
        return false;
    m_chosenArea = m_points[chosen].area;
    position = m_points[chosen].position;
    const cdtDOMAIN_VOLUME& volume = GetVolume();
    up = volume.aligned ? m3dV{0.0f, 1.0f, 0.0f} : volume.normal;
    // A normal too short to normalize falls back to straight up, so that the facing always has an
    // axis.
    if (!up.Normalize())
        up = {0.0f, 1.0f, 0.0f};
    forward = gsAiSpawnFacing(position, up, crowd);
    // Negative means no player was found; the first player measured replaces it whatever the
    // distance.
    m_chosenPlayerDistance = -1.0f;
    for (const m3dV& player : players) {
        const float distance = (player - position).Length();
        if (m_chosenPlayerDistance < 0.0f || distance < m_chosenPlayerDistance)
            m_chosenPlayerDistance = distance;
    }
    return true;
}

// Creates one unit and books it. Each early return leaves the rules, the spawned count and m_units
// as they were, so a failed try does not count as a spawn.
entENTITY* gsDOMAIN_AI::SpawnOne()
{
    const auto* desc = dynamic_cast<const gsDOMAIN_AI_DESC*>(GetDomainDesc());
    // Only the host creates units.
    if (!desc || !gsGetDomainNet().IsHost() || m_points.IsEmpty())
        return nullptr;
    const int32_t pick = m_rules.PickClass(Random());
    if (pick < 0 || pick >= desc->GetClasses().Count())
        return nullptr;
    m3dV position, forward, up;
    if (!ChoosePlacement(position, forward, up))
        return nullptr;
    const dsSTRING& className = desc->GetClasses()[pick];
    const dsSTRING name = gsNextAiSpawnName(GetName().CStr(), className.CStr());
    entINST_PARAMS params;
    params.matrix.SetLookDir(position, forward, up);
    params.name = name.Length() > gsAI_SPAWN_NAME_MAX ? dsSTRING(name.CStr(), gsAI_SPAWN_NAME_MAX) : name;
    const psSECTION& unitParams = desc->GetUnitParams();
    if (!unitParams.IsNull()) {
        // Cloned, so the new unit does not share the description's own section.
        params.section = unitParams.Clone();
        params.paramsPresent = true;
    }
    // The class's own template, else the one the description names.
    const dsSTRING& resolved = desc->GetClassTemplates()[pick];
    const dsSTRING& tpl = resolved.IsEmpty() ? desc->GetTemplateName() : resolved;
    entENTITY* entity = entCreateEntity(objGetScene(), className.CStr(), tpl.CStr(), &params, 0);
    if (!entity)
        return nullptr;
    if (auto* unit = dynamic_cast<aiUNIT*>(entity)) {
        // OnUnitKilled depends on this link: a death counts only for the domain the unit was
        // spawned from.
        unit->SetSpawnDomain(this);
        unit->SetSpawnArea(m_chosenArea);
    }
    const dsSTRING away = m_chosenPlayerDistance < 0.0f
                              ? dsSTRING("no player")
                              : dsStrFormat("%.1f from the nearest player", double(m_chosenPlayerDistance));
    osDebugPrint(dsStrFormat("ai: domain %s spawned %s at (%.1f, %.1f, %.1f), %s\n", GetName().CStr(),
                             entity->GetName().CStr(), double(position.x), double(position.y), double(position.z),
                             away.CStr())
                     .CStr());
    // Held weakly: the domain does not keep its units alive, and CountAlive drops those that are
    // gone.
    m_units.Push(dsWEAK_REF<iaIACTOR>(entity));
    m_rules.Spawned();
    SetSpawnedCount(GetSpawnedCount() + 1);
    return entity;
}

// Units already out stay in m_units and still count as alive; the spawn points are kept too.
void gsDOMAIN_AI::Restart()
{
    m_rules.Reset();
    SetSpawnedCount(0);
    ClearStateFlags(gsDOM_SPAWN_COMPLETE);
}

void gsDOMAIN_AI::OnUnitKilled()
{
    // Killed comes first in the test so that each death reaches the rules, even after completion.
    // The flag limits the event to once until Restart clears it.
    if (m_rules.Killed(Random()) && !(GetState() & gsDOM_SPAWN_COMPLETE)) {
        SetStateFlags(gsDOM_SPAWN_COMPLETE);
        RaiseEvents(kSpawnCompleteEvent);
    }
}

int gsDOMAIN_AI::DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    if (id == aiMSG_UNIT_DIED) {
        const auto* unit = dynamic_cast<const aiUNIT*>(sender);
        // The message comes for units of other domains as well, hence the check of where the unit
        // was spawned.
        if (unit && unit->IsSpawnedFrom(static_cast<const iaIACTOR*>(this)))
            OnUnitKilled();
        return 0;
    }
    const int reply = gsDOMAIN_SPAWN::DefaultMessage(id, data, sender);
    // The base handles the level start first; only then are the points fetched.
    if (id == iaMSG_LEVEL_STARTED)
        AcquirePoints();
    return reply;
}

// Prefers cached points. When there are none for this domain the system is marked stale and the
// points are sampled afresh.
void gsDOMAIN_AI::AcquirePoints()
{
    auto* system = dynamic_cast<gsDOMAIN_AI_SYS*>(GetSystem());
    if (system && system->TakeCachedPoints(*this))
        return;
    if (system)
        system->MarkStale();
    gsBuildSpawnPoints(*this);
}

// --- the system ----------------------------------------------------------------------------

gsDOMAIN_AI_SYS::gsDOMAIN_AI_SYS() { SetUpdatePriority(gsDOMAIN_AI_SYS_CTOR_PRIORITY); }

gsDOMAIN_AI_SYS::~gsDOMAIN_AI_SYS() { ClearCache(); }

int gsDOMAIN_AI_SYS::DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    if (id == iaMSG_LEVEL_ENDED)
        m_loaded = 0;
    else if (id == iaMSG_LEVEL_LOADING)
        m_stale = 1;
    else if (id == iaMSG_LEVEL_AFTER_START2)
        ClearCache();
    // The base sees each message, including those handled above.
    return gsDOMAIN_SYS::DefaultMessage(id, data, sender);
}

void gsDOMAIN_AI_SYS::CompleteOccupied()
{
    for (gsDOMAIN* domain : GetDomains()) {
        auto* spawn = dynamic_cast<gsDOMAIN_SPAWN*>(domain);
        // The complete flag is both tested and set here, so a second pass raises no second event
        // for the same domain.
        if (!spawn || !(spawn->GetState() & gsDOM_OCCUPIED) || spawn->GetLockCount() > 0 ||
            (spawn->GetState() & gsDOM_SPAWN_COMPLETE))
            continue;
        const auto* desc = dynamic_cast<const gsDOMAIN_SPAWN_DESC*>(spawn->GetDomainDesc());
        const int32_t most = desc ? desc->GetSpawnMax() : 0;
        if (most <= 0 || spawn->GetSpawnedCount() < most) {
            spawn->SetStateFlags(gsDOM_SPAWN_COMPLETE);
            spawn->RaiseEvents(kSpawnCompleteEvent);
        }
    }
}

void gsDOMAIN_AI_SYS::ClearCache() { m_cache.Destroy(); }

gsSPAWN_CACHE_ENTRY* gsDOMAIN_AI_SYS::FindCacheEntry(const char* name)
{
    const size_t length = name ? std::strlen(name) : 0;
    // Lengths are compared first, so "dom1" does not match "dom10" and memcmp stays within both
    // strings. A null name is treated as an empty one.
    for (gsSPAWN_CACHE_ENTRY& entry : m_cache)
        if (size_t(entry.name.Length()) == length && std::memcmp(entry.name.CStr(), name ? name : "", length) == 0)
            return &entry;
    return nullptr;
}

bool gsDOMAIN_AI_SYS::TakeCachedPoints(gsDOMAIN_AI& domain)
{
    const dsSTRING name = domain.GetName();
    gsSPAWN_CACHE_ENTRY* entry = FindCacheEntry(name.CStr());
    if (!entry)
        return false;
    // Swapped rather than copied: the domain takes over the cached points, and Destroy then frees
    // the ones it held before.
    std::swap(domain.GetSpawnPoints(), entry->points);
    entry->points.Destroy();
    return true;
}

bool gsDOMAIN_AI_SYS::LoadCache(fioFILE& file)
{
    // Refuses to read over a cache that still has entries; ClearCache must run first.
    if (!m_cache.IsEmpty())
        return false;
    if (!gsSpawnCacheRead(file, m_cache))
        return false;
    m_loaded = 1;
    return true;
}

// --- registration --------------------------------------------------------------------------

bool gsDomainAiRegister()
{
    const gsDOMAIN_KIND_FACTORIES factories =
        gsDomainKindFactories<gsDOMAIN_AI_DESC, gsDOMAIN_AI, gsDOMAIN_AI_SYS, gsDOMAIN_SYS_DESC>();
    gsDOMAIN_SYS* system = gsDomainRegisterWithSystem("dom_ai", "dom_spawn", "ai", factories);
    // Set before the null check, so a failed registration also clears any earlier reference.
    gAiSystem.Set(system);
    if (!system)
        return false;
    system->Start();
    return true;
}

void gsDomainAiShutdown()
{
    // The weak reference reads null if the manager has already removed the system, and nothing is
    // removed twice.
    if (iaIACTOR* system = gAiSystem.Get())
        iaMANAGER::Get().RemoveObject(system, nullptr);
    gAiSystem.Set(nullptr);
}

gsDOMAIN_AI_SYS* gsGetDomainAiSystem() { return dynamic_cast<gsDOMAIN_AI_SYS*>(gAiSystem.Get()); }
