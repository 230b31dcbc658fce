/*
 * Finds what the gravity link is aimed at and hands it to whoever asks the weapon. While a target
 * state is entered, it casts a ray from the context's camera at intervals, tests the answer, falls
 * back on a cylinder search and keeps the result in m_target; the wall state also searches for a
 * hideout edge. The state subscribes to the weapon's request events, so the conditions reach its
 * results through the weapon without knowing the state. Enter or a new context binding starts that
 * subscription, and Exit ends it and drops the targets. The rest builds the table of state kinds
 * and registers the conductor's parts.
 */
#include "game/gravlink/gvl_conductor.h"

#include "engine/actor/ent_entity.h"
#include "engine/ai/ai_brain_desc.h"
#include "engine/col/cdt_world.h"
#include "engine/cover/ho_edge_hideout.h"
#include "engine/cover/ho_geom_rec.h"
#include "engine/cover/ho_occupancy.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/fsm_anim.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/fsm/fsm_names.h"
#include "engine/fsm/use_processor.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/obj/obj_instance.h"
#include "engine/ps/ps_section.h"
#include "game/cover/dro_hideout_sys.h"
#include "game/cover/dro_ho_wln_search.h"
#include "game/gravity/dro_prop_float.h"
#include "game/gravity/dro_prop_gravity_base.h"
#include "game/gravlink/ctrl_plr_gravlink_ui.h"
#include "game/gravlink/gvl_conditions.h"
#include "game/gravlink/gvl_operators.h"
#include "game/gravlink/gvl_push_states.h"
#include "game/gravlink/wpn_gravlink.h"

namespace {

// The wall check ray's filter: query flags 0, the groups of static
// geometry, collision types 0x1001.
constexpr uint32_t kWallCheckGroups = 0xFFFE9277u;
constexpr uint64_t kWallCheckTypes = 0x1001;
constexpr float kWallConeDeg = 30.0f;
constexpr float kEntryBack = 0.3f;

fsmEVENT_MAP* gTargetMap = nullptr;

template <class STATE>
fsmSTATE* NewState()
{
    return new STATE();
}
template <class DESC>
fsmSTATE_DESC* NewDesc()
{
    return new DESC();
}

// The name is built on the first call, not at program start, so it does not depend on the
// initialisation order between source files.
const dsSTRID& AutoselectLow()
{
    static const dsSTRID id("gvl_autoselect_lowg");
    return id;
}
const dsSTRID& AutoselectHigh()
{
    static const dsSTRID id("gvl_autoselect_hig");
    return id;
}

// A name without an index, or with one beyond the capacity of the flag set, is passed over
// silently and no flag changes.
void SetFlag(STRID_FLAGS& flags, dsSTRID name, bool on)
{
    const int index = fsmNameIndex(name);
    if (index < 0 || index >= STRID_FLAGS::CAPACITY)
        return;
    if (on)
        flags.Set(uint32_t(index));
    else
        flags.Clear(uint32_t(index));
}

// An entity counts as AI by the type of its description. One without a use processor is never in
// cover here.
bool IsAiInCover(entENTITY* entity)
{
    if (!dynamic_cast<const aiBRAIN_DESC*>(entity->GetDesc()))
        return false;
    const usePROCESSOR* processor = useFindProcessor(entity);
    return processor && processor->IsPropertySet("hideout");
}

}   // namespace

// --- the table -------------------------------------------------------------------------------

fsmSTATE_FACTORY& gvlGetConductorRegistry()
{
    // The table is built once, on the first call, and is never deleted, so references to it stay
    // good until the program ends.
    static fsmSTATE_FACTORY* const registry = [] {
        auto* factory = new fsmSTATE_FACTORY("fsm_gvl_conductor");
        factory->AddKind("composer_state", &NewState<fsmCOMPOSER_STATE>, &NewDesc<fsmCOMPOSER_DESC>,
                         &fsmCOMPOSER_DESC::Copy);
        // The three target kinds share one description class, so they read the same keys and
        // differ only in the state they create.
        factory->AddKind("gvl_target_update_state", &NewState<gvlTARGET_STATE>, &NewDesc<gvlTARGET_STATE_DESC>,
                         &gvlTARGET_STATE_DESC::Copy);
        factory->AddKind("gvl_target_update_wln_state", &NewState<gvlTARGET_WLN_STATE>, &NewDesc<gvlTARGET_STATE_DESC>,
                         &gvlTARGET_STATE_DESC::Copy);
        factory->AddKind("gvl_target_update_wln_ho_state", &NewState<gvlTARGET_WLN_HO_STATE>,
                         &NewDesc<gvlTARGET_STATE_DESC>, &gvlTARGET_STATE_DESC::Copy);
        gvlAddPushStateKinds(*factory);
        return factory;
    }();
    // This runs on each call, not just the first: the table is added again whenever the library
    // does not hold this very one under its name.
    if (fsmLibrary().FindFactory(registry->GetName()) != registry)
        fsmLibrary().AddFactory(registry->GetName(), registry);
    return *registry;
}

// --- the description -------------------------------------------------------------------------

const fsmEVENT_MAP* gvlTARGET_STATE_DESC::ClassEventMap()
{
    // The wall states use this description too, so the handler bound here serves them as well.
    return fsmBuildClassEventMap(gTargetMap, &fsmCOMPOSER_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
        map.AddEventHandler(fsmGetEntHolderEventId(),
                            fsmBindEvent<gvlTARGET_STATE, &gvlTARGET_STATE::OnEntityHolder>());
    });
}

// Each key is read with the present value as its default, so a section that leaves out
// "queryTimer" keeps what the description already had, for instance from Copy.
void gvlTARGET_STATE_DESC::Load(psSECTION section, const char* label)
{
    fsmCOMPOSER_DESC::Load(section, label);
    if (section.IsNull())
        return;
    queryTimer = section.GetFloatDef("queryTimer", queryTimer);
    psSECTION condition;
    // The rule is text in the key "condition" of a subsection. Without it updateCond stays as it
    // was, and an empty one lets the state update on every call.
    if (section.ReadSection("updateCond", condition) && !condition.IsNull()) {
        dsSTRING text;
        if (condition.GetString("condition", text))
            updateCond.CompileOrLog(text.CStr(), label);
    }
}

// The signature has only the base type, so the casts find out whether both sides are target
// descriptions; if not, only the composer part is copied.
void gvlTARGET_STATE_DESC::Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination)
{
    fsmCOMPOSER_DESC::Copy(source, destination);
    const auto* from = dynamic_cast<const gvlTARGET_STATE_DESC*>(&source);
    auto* to = dynamic_cast<gvlTARGET_STATE_DESC*>(&destination);
    if (!from || !to || from == to)
        return;
    to->queryTimer = from->queryTimer;
    to->updateCond = from->updateCond;
}

// --- the filter and the ray ---------------------------------------------------------------------

gvlTARGET_FILTER::gvlTARGET_FILTER() : cdtFILTER(0, ~wpnGRAVLINK_SKIPPED_GROUP, wpnGRAVLINK_TARGET_TYPE) {}

// Only entities flagged as gravity objects pass. The user's own instance is refused separately
// from the base's ignoredInstance, so both can be set at once; a null userInstance refuses
// nothing.
bool gvlTARGET_FILTER::AcceptInstance(objINSTANCE* instance)
{
    if (!instance || (userInstance && instance == userInstance))
        return false;
    entENTITY* entity = instance->GetEntity();
    if (!entity || !(entity->GetEntityFlags() & entFLAG_GRAVITY_OBJECT))
        return false;
    if (!cdtFILTER::AcceptInstance(instance) || IsAiInCover(entity))
        return false;
    return true;
}

// On top of the target rules, an entity listed as an occupant of a cover place is refused. The
// list is walked for each candidate that gets this far.
bool gvlWALL_TARGET_FILTER::AcceptInstance(objINSTANCE* instance)
{
    if (!gvlTARGET_FILTER::AcceptInstance(instance))
        return false;
    const entENTITY* entity = instance->GetEntity();
    const hoOCCUPANCY_LIST& occupants = hoOCCUPANCY_LIST::Get();
    for (int32_t i = 0; i < occupants.Count(); ++i)
        if (occupants[i].entity.Get() == entity)
            return false;
    return !droIsExcludedFromWallTargets(entity);
}

// With no collision world to queue in, the ray is answered on the spot and marked 1, the status
// ProcessQuery waits for, so the caller needs no second path.
void gvlRAY_QUERY::Issue(const cdtSEGMENT_REQUEST& request)
{
    if (cdtWORLD* world = cdtGetWorld()) {
        QueueRefresh(*world, request);
        return;
    }
    AnswerNow(request);
    SetStatus(1);
}

// A hit on something without an entity counts. One that had an entity counts only while that
// entity still lives, since the answer may be read some frames after the ray was cast.
bool gvlRAY_QUERY::IsHit() const
{
    const entHIT_INFO& hit = GetPublished().hit;
    if (!hit.IsValid())
        return false;
    return !(hit.GetFlags() & entHIT_HAS_ENTITY) || (hit.GetEntity() && !hit.IsEntityDead());
}

// --- the target state ----------------------------------------------------------------------------

gvlTARGET_STATE::~gvlTARGET_STATE() { Unsubscribe(); }

const gvlTARGET_STATE_DESC* gvlTARGET_STATE::Desc() const
{
    return dynamic_cast<const gvlTARGET_STATE_DESC*>(GetDescription());
}

// The lookup is done once per bound context, and a null result is remembered too. Without a
// context nothing is marked as looked up, so the next call tries again.
wpnGRAVLINK* gvlTARGET_STATE::GetGravlink()
{
    if (!m_gravlinkLooked && GetCtrlContext()) {
        auto* usable = static_cast<iaIACTOR*>(GetCtrlContext()->Lookup(gCtrlKeyEntUsable));
        m_gravlink.Set(usable ? propFindGravlink(usable->GetContainer()) : nullptr);
        m_gravlinkLooked = true;
    }
    return m_gravlink.Get();
}

wpnGRAVLINK* gvlTARGET_STATE::SubscribedGravlink() const { return m_subscribed.Get(); }

// Dropping the old subscription first keeps Enter and BindContext from subscribing twice. The
// weapon is noted in m_subscribed so that Unsubscribe goes to that one even after GetGravlink has
// begun to return another.
void gvlTARGET_STATE::Subscribe()
{
    Unsubscribe();
    wpnGRAVLINK* gravlink = GetGravlink();
    if (!gravlink)
        return;
    gravlink->Subscribe(gvlRequestTargetEventId(), &gvlTARGET_STATE::OnRequestTarget, this);
    m_subscribed.Set(gravlink);
}

void gvlTARGET_STATE::Unsubscribe()
{
    if (wpnGRAVLINK* gravlink = m_subscribed.Get())
        gravlink->Unsubscribe(this);
    m_subscribed.Set(nullptr);
}

// The asker gets the address of m_target, whose content changes with the next processed query, so
// it should be read at once and not kept.
void gvlTARGET_STATE::OnRequestTarget(void* self, void* data)
{
    if (data)
        *static_cast<entHIT_INFO**>(data) = &static_cast<gvlTARGET_STATE*>(self)->m_target;
}

void gvlTARGET_STATE::BindContext(fsmCONDUCTOR_CONTEXT* record)
{
    fsmCOMPOSER_STATE::BindContext(record);
    // The weapon belongs to the context, so the remembered one is forgotten before subscribing
    // again. A state not yet entered waits for Enter.
    m_gravlinkLooked = false;
    if (m_entered)
        Subscribe();
}

void gvlTARGET_STATE::Enter()
{
    fsmCOMPOSER_STATE::Enter();
    m_entered = true;
    Subscribe();
}

void gvlTARGET_STATE::Exit()
{
    fsmCOMPOSER_STATE::Exit();
    m_entered = false;
    Unsubscribe();
    m_target.Clear();
    // Forgetting the last target makes the next entry treat even the same entity as new and raise
    // its autoselect flag again.
    m_lastTarget.Set(nullptr);
}

void gvlTARGET_STATE::OnEntityHolder(entENTITY* entity)
{
    m_rayFilter.ignoredInstance = entity ? entity->GetInstance() : nullptr;
    // Both filters are set so that the ignored instance holds whichever one GetRayFilter hands to
    // the ray.
    GetRayFilter().ignoredInstance = m_rayFilter.ignoredInstance;
}

void gvlTARGET_STATE::Update(float dt)
{
    const gvlTARGET_STATE_DESC* desc = Desc();
    ctrlCONTEXT* context = GetCtrlContext();
    // A false condition stops everything for this step: the composer's update, the timer and the
    // query. The last target stays as it was and is still given to askers.
    if (desc && !desc->updateCond.IsEmpty()) {
        static const STRID_FLAGS kNone{};
        if (!desc->updateCond.Evaluate(context ? context->GetEffectiveFlags() : kNone))
            return;
    }
    fsmCOMPOSER_STATE::Update(dt);
    m_timer -= dt;
    // The timer restarts from the full interval and does not carry the overshoot. With 0.2 and
    // steps of 0.15 it goes to 0.05, then -0.1, so a query falls on every second step, 0.3 seconds
    // apart.
    if (!(m_timer > 0.0f)) {
        m_timer = desc ? desc->queryTimer : 0.2f;
        const auto* camera = context ? static_cast<const m3dCAMERA*>(context->Lookup(gCtrlKeyCamera)) : nullptr;
        if (camera)
            IssueQuery(camera->GetPlacement());
    }
    // This runs on every step, not only when a ray is issued, so a queued answer is taken up as
    // soon as it is there.
    ProcessQuery();
}

void gvlTARGET_STATE::IssueQuery(const m3dMATR& camera)
{
    // The camera is stored even when no new ray goes out, so the cylinder search in ProcessQuery
    // works from the latest placement.
    m_camera = camera;
    // At status 0 the earlier ray is left alone, and so is the filter it refers to.
    if (m_query.GetStatus() == 0)
        return;
    wpnGRAVLINK* gravlink = GetGravlink();
    entENTITY* user = gravlink ? gravlink->GetUserEntity() : nullptr;
    gvlTARGET_FILTER& filter = GetRayFilter();
    filter.userInstance = user ? user->GetInstance() : nullptr;
    cdtSEGMENT_REQUEST request;
    request.from = gvlMatrixRow(camera, 3);
    request.to = request.from + gvlMatrixRow(camera, 2) * droGetMaxGrabDistance();
    request.filter = dsWEAK_REF<cdtFILTER>(&filter);
    m_query.Issue(request);
}

// Until a ray is answered the previous target stands. Then an accepted direct hit wins, and only
// without one is the wider cylinder searched, so aiming exactly at an object beats having another
// one near the line.
void gvlTARGET_STATE::ProcessQuery()
{
    if (m_query.GetStatus() != 1)
        return;
    m_target.Clear();
    wpnGRAVLINK* gravlink = GetGravlink();
    if (!gravlink)
        return;
    gvlAIM aim;
    aim.weapon = gravlink;
    aim.user = gravlink->GetUserEntity();
    aim.camera = m_camera;
    bool found = false;
    if (m_query.IsHit()) {
        m_target = m_query.GetPublished().hit;
        found = gvlAcceptTarget(m_target, aim);
        // A refused hit is wiped so that the cylinder search starts from an empty target.
        if (!found)
            m_target.Clear();
    }
    if (!found) {
        const wpnGRAVLINK_DESC* desc = gravlink->GetGravlinkDesc();
        gvlCylinderSearch(aim, droGetMaxGrabDistance(), desc ? desc->grabRadius : 0.7f, &GetRayFilter(), m_target,
                          m_candidates);
    }
    UpdateAutoselect();
}

void gvlTARGET_STATE::UpdateAutoselect()
{
    ctrlCONTEXT* context = GetCtrlContext();
    entENTITY* entity = m_target.IsValid() && !m_target.IsEntityDead() ? m_target.GetEntity() : nullptr;
    // The same live target as last time needs no work; the flags are touched only when a target is
    // new or there is none.
    if (entity && entity == m_lastTarget.Get())
        return;
    if (entity) {
        propGRAVITY* gravity = droFindGravityProperty(entity);
        // No gravity property, or an empty action, raises no flag, but the entity is still
        // remembered below.
        const dsSTRID action = gravity ? gravity->GetAutoselectAction(m_target.GetObject()) : dsSTRID();
        if (context && !action.IsEmpty())
            SetFlag(context->GetPersistentFlags(), action, true);
        m_lastTarget.Set(entity);
        return;
    }
    if (context) {
        SetFlag(context->GetPersistentFlags(), AutoselectLow(), false);
        SetFlag(context->GetPersistentFlags(), AutoselectHigh(), false);
    }
    m_lastTarget.Set(nullptr);
}

// --- the wall states ---------------------------------------------------------------------------

gvlTARGET_WLN_STATE::~gvlTARGET_WLN_STATE() { SetWallTarget(nullptr); }

// The base goes first because it sets the subscribed weapon that the next line asks for.
void gvlTARGET_WLN_STATE::Subscribe()
{
    gvlTARGET_WLN_HO_STATE::Subscribe();
    if (wpnGRAVLINK* gravlink = SubscribedGravlink())
        gravlink->Subscribe(gvlRequestWallTargetEventId(), &gvlTARGET_WLN_STATE::OnRequestWallTarget, this);
}

void gvlTARGET_WLN_STATE::OnRequestWallTarget(void* self, void* data)
{
    auto* state = static_cast<gvlTARGET_WLN_STATE*>(self);
    // The hideout stays the state's property and the next search may delete it, so the asker must
    // not keep or free the pointer.
    if (data && state->m_wallTarget)
        *static_cast<hoEDGE_HIDEOUT**>(data) = state->m_wallTarget;
}

void gvlTARGET_WLN_STATE::Exit()
{
    // The base ends the subscription before the wall target is deleted, so no request can reach a
    // deleted hideout.
    gvlTARGET_WLN_HO_STATE::Exit();
    SetWallTarget(nullptr);
}

// The state owns its wall target: setting another deletes the old one. The test for the same
// pointer keeps it from deleting the one it is about to store.
void gvlTARGET_WLN_STATE::SetWallTarget(hoEDGE_HIDEOUT* hideout)
{
    if (hideout == m_wallTarget)
        return;
    delete m_wallTarget;
    m_wallTarget = hideout;
}

// The wall search runs at each query interval, even when the base has held back its own ray.
void gvlTARGET_WLN_STATE::IssueQuery(const m3dMATR& camera)
{
    gvlTARGET_WLN_HO_STATE::IssueQuery(camera);
    SearchWall(camera);
}

bool gvlTARGET_WLN_STATE::IsOnHitObject(const hoEDGE_HIDEOUT& hideout, const entHIT_INFO& hit)
{
    const hoEDGE* edge = hideout.position.GetEdge();
    const hoGEOM_REC* record = edge ? edge->Owner() : nullptr;
    // Each pointer is tested before it is compared, so a wall without an object or owner does not
    // match a hit that lacks one too.
    return record && ((record->Object() && hit.GetObject() == record->Object()) ||
                      (record->OwnerEntity() && hit.GetEntity() == record->OwnerEntity()));
}

bool gvlTARGET_WLN_STATE::FindWallTarget(dro_hideout_sys& system, const hoEDGE_QUERY& query)
{
    // The answer becomes the state's own at once, so an invalid one is deleted by the next step
    // rather than leaked.
    SetWallTarget(system.FindByQuery(query));
    if (m_wallTarget && !m_wallTarget->IsValid())
        SetWallTarget(nullptr);
    return m_wallTarget != nullptr;
}

void gvlTARGET_WLN_STATE::SearchWall(const m3dMATR& camera)
{
    dro_hideout_sys* system = droGetHideoutSys();
    wpnGRAVLINK* gravlink = GetGravlink();
    entENTITY* user = gravlink ? gravlink->GetUserEntity() : nullptr;
    if (!system || !user || !user->GetInstance()) {
        SetWallTarget(nullptr);
        return;
    }
    m3dMATR world;
    user->GetInstance()->GetMatrix(world);
    hoEDGE_QUERY query;
    system->MakeQuery(user, world, query);
    // MakeQuery fills the record from the user's placement; the lines from here on replace its
    // position and directions with the camera's, so the search follows the view and not the body.
    query.flags |= hoQF_ZERO_GRAVITY;
    query.queryType = droMOVE_JUMP;
    const m3dV from = gvlMatrixRow(camera, 3);
    const m3dV forward = gvlMatrixRow(camera, 2);
    query.wantedPosition = from;
    query.wantedForward = forward;
    query.direction = forward;
    query.directionCopy = forward;
    query.searchDistance = droGetMaxGrabDistance();
    if (!FindWallTarget(*system, query))
        return;
    // The way from the camera to the entry point must be clear of all but
    // the wall's own object.
    m3dMATR frame;
    m_wallTarget->Frame(frame);
    m3dV entry = gvlMatrixRow(frame, 3);
    m3dV offset = entry - from;
    const float distance = offset.Length();
    m3dV start = from;
    if (distance > 1.0f)
        start = from - offset * (kEntryBack / distance);
    static cdtFILTER check(0, kWallCheckGroups, kWallCheckTypes);
    entNAME_REF_EX hit;
    cdtQUERY_REC::RunShared(start, entry, dsWEAK_REF<cdtFILTER>(&check), hit, 0, nullptr);
    if (hit.hit.IsValid() && !IsOnHitObject(*m_wallTarget, hit.hit)) {
        // Something else stands before the wall: the search runs again
        // with what the check ray met as the wall (the object it met; on an
        // instance without that object, the instance's root object), along
        // the line to the point where the ray met it, since the jump search
        // looks along its line first. Its answer is kept when it lies on that
        // object: the search may fall back on walls elsewhere, and the
        // blocked one is out of reach.
        SetWallTarget(nullptr);
        m3dOBJECT* blocker = hit.hit.GetObject();
        if (!blocker && hit.hit.GetInstance())
            blocker = hit.hit.GetInstance()->GetRootObject();
        // The blocked wall has already been dropped, so returning here leaves no wall target.
        if (!blocker)
            return;
        query.searchObject = blocker;
        m3dV toBlocker = hit.position - from;
        // When the hit lies at the camera itself there is no direction to normalise, and the query
        // keeps the camera's forward.
        if (toBlocker.Normalize())
            query.wantedForward = query.direction = query.directionCopy = toBlocker;
        if (!FindWallTarget(*system, query))
            return;
        if (!IsOnHitObject(*m_wallTarget, hit.hit)) {
            SetWallTarget(nullptr);
            return;
        }
        // The entry point must be read again, as the cone test below would otherwise judge the
        // blocked wall.
        m_wallTarget->Frame(frame);
        entry = gvlMatrixRow(frame, 3);
    }
    m3dV towards = entry - from;
    towards.NormalizeOrUp();
    // The search may answer with an edge well off the view. An entry 10 ahead and 5 aside lies at
    // about 27 degrees and is kept; at 6 aside it is about 31 and is dropped.
    if (m3dV::AngleDeg(forward, towards) > kWallConeDeg)
        SetWallTarget(nullptr);
}

// --- registration ----------------------------------------------------------------------------

bool gvlRegisterConductor()
{
    gvlGetConductorRegistry();
    // Each part registers whatever registry exists; all must succeed.
    const bool conditions = gvlRegisterConditions();
    // Each result has its own variable because calls joined directly by && would stop at the first
    // failure and leave the later parts unregistered.
    const bool operators = gvlRegisterOperators();
    const bool controllers = gvlRegisterControllers();
    return conditions && operators && controllers;
}
