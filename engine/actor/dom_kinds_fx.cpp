// The effect spawner dom_sfx and the force field dom_ffield (dom_kinds.h).
#include <strings.h>

#include "engine/actor/ai_unit_query.h"
#include "engine/actor/brand.h"
#include "engine/actor/dom_kinds.h"
#include "engine/actor/ent_create.h"
#include "engine/actor/ent_entity.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/ds/ds_data.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_obj_ref.h"

namespace {

// The longest chain of parent classes followed when testing a kind.
constexpr int kMaxFxClassDepth = 64;

// The rows must follow the order of gsDOM_SFX_RANGE_ID: the same index picks a row here and a slot
// in m_ranges, so moving a row would load its keys into the wrong range.
struct SFX_RANGE_KEYS {
    const char* subsection;
    const char* name;
    float defaultConst;
};
// clang-format off
constexpr SFX_RANGE_KEYS kSfxRangeKeys[gsDOM_SFX_RANGE_COUNT] = {
    {"DOM_SFX_FRAME_SPAWN", "frame_spawn", 1.0f},
    {"DOM_SFX_FRAME_DELAY", "frame_delay", 1.0f},
    {"DOM_SFX_CYCLE_SPAWN", "cycle_spawn", 0.0f},
    {"DOM_SFX_CYCLE_DELAY", "cycle_delay", 0.0f},
    {"DOM_SFX_GROUP_SPAWN", "group_spawn", 1.0f},
    {"DOM_SFX_GROUP_RAD",   "group_rad",   0.0f},
};
// clang-format on

// The entity's class is `name` or derives from it.
bool IsOfClass(const entENTITY* entity, const char* name)
{
    const iactor* desc = entity->GetClassDesc();
    const BRAND_ENTRY* entry = desc ? desc->GetEntry() : nullptr;
    // Starts at the entity's own class, so an exact match counts too; the depth limit ends the
    // walk even if the parent links form a loop.
    for (int depth = 0; entry && depth < kMaxFxClassDepth; ++depth, entry = entry->parent)
        if (strcasecmp(entry->name.CStr(), name) == 0)
            return true;
    return false;
}

// The entity that owns the level scene's instance of that name; null when
// there is no such instance or it has no entity.
entENTITY* FindOwner(const dsSTRING& instanceName)
{
    objSCENE* scene = objGetScene();
    objINSTANCE* instance = scene && !instanceName.IsEmpty() ? scene->FindInstance(instanceName.CStr()) : nullptr;
    return instance ? instance->GetEntity() : nullptr;
}

// Script entry for SetSpeed. The owner must be the iaIACTOR address of the actor, since a void
// pointer carries no type; the dynamic cast then rejects actors that are not force fields, and a
// call with fewer than three arguments changes nothing.
void NativeSetSpeed(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)result;
    (void)caller;
    iaIACTOR* actor = static_cast<iaIACTOR*>(owner);
    auto* field = actor ? dynamic_cast<gsDOMAIN_FFIELD*>(actor) : nullptr;
    if (!field || count < 3)
        return;
    float v[3] = {0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 3; ++i)
        arguments[i].GetFloat(v[i], dsCONV_EXPLICIT);
    field->SetSpeed(v[0], v[1], v[2]);
}

}   // namespace

// --- dom_sfx --------------------------------------------------------------------------------

float gsDomainSfxRangeValue(const gsDOM_SFX_RANGE& range)
{
    // Draws from the shared generator only when there is a random part: constant 2 with random 0
    // is exactly 2 and leaves the generator's sequence untouched.
    return range.random > 0.0f ? range.constant + m3dGlobalRand().NextFloatMax(range.random) : range.constant;
}

void gsDomainSfxReadRange(const psSECTION& sfx, const char* subsection, const char* name, float defaultConst,
                          gsDOM_SFX_RANGE& out)
{
    // Defaults are written before anything is read, so a missing subsection leaves the default
    // constant and no random part.
    out.constant = defaultConst;
    out.random = 0.0f;
    psSECTION keys;
    if (!sfx.ReadSection(subsection, keys) || keys.IsNull())
        return;
    dsSTRING key(name);
    key += "_const";
    keys.GetFloat(key.CStr(), out.constant);
    key = dsSTRING(name);
    key += "_rand";
    keys.GetFloat(key.CStr(), out.random);
}

gsDOMAIN_SFX_DESC::gsDOMAIN_SFX_DESC()
{
    // Gives a description without a DOM_SFX section usable ranges, because DeclareFields returns
    // early in that case.
    for (int i = 0; i < gsDOM_SFX_RANGE_COUNT; ++i)
        m_ranges[i].constant = kSfxRangeKeys[i].defaultConst;
}

void gsDOMAIN_SFX_DESC::DeclareFields(const psSECTION& section, const char* context)
{
    gsDOMAIN_DESC::DeclareFields(section, context);
    psSECTION sfx;
    if (!section.ReadSection("DOM_SFX", sfx) || sfx.IsNull())
        return;
    sfx.GetString("sfx_name", m_className);
    for (int i = 0; i < gsDOM_SFX_RANGE_COUNT; ++i)
        gsDomainSfxReadRange(sfx, kSfxRangeKeys[i].subsection, kSfxRangeKeys[i].name, kSfxRangeKeys[i].defaultConst,
                             m_ranges[i]);
}

// The base class handles the message first. At level start the actor then takes its own copy of
// the description's ranges and restarts in the spawning phase, with a burst due on the first
// update.
int gsDOMAIN_SFX::DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    const int answer = gsDOMAIN::DefaultMessage(id, data, sender);
    if (id == iaMSG_LEVEL_STARTED) {
        if (const auto* desc = dynamic_cast<const gsDOMAIN_SFX_DESC*>(GetClassDesc())) {
            m_className = desc->GetClassName();
            for (int i = 0; i < gsDOM_SFX_RANGE_COUNT; ++i)
                m_ranges[i] = desc->GetRange(static_cast<gsDOM_SFX_RANGE_ID>(i));
        }
        m_phase = 0;
        m_burstCountdown = 0.0f;
        const gsDOM_SFX_RANGE& cycle = m_ranges[gsDOM_SFX_CYCLE_SPAWN];
        // Without a cycle_spawn time the effect never pauses: the defaults 0 + 0 give false,
        // m_phase stays 0 and bursts go on at the frame delay.
        m_cycling = cycle.constant + cycle.random > 0.0f;
        m_phaseCountdown = gsDomainSfxRangeValue(cycle);
    }
    return answer;
}

void gsDOMAIN_SFX::Update()
{
    gsDOMAIN::Update();
    const float dt = gsFRAME_STATE::GetFrameTime();
    if (m_phase == 0)
        Spawn(dt);
    if (!m_cycling)
        return;
    m_phaseCountdown -= dt;
    if (m_phaseCountdown <= 0.0f) {
        // Flips between spawning (0) and pausing (1) and gives the new phase its full time; the
        // overshoot of the old one is dropped. With cycle_delay 0 the pause still takes one
        // update, because the phase is tested before the countdown.
        m_phase ^= 1;
        m_phaseCountdown =
            gsDomainSfxRangeValue(m_ranges[m_phase == 1 ? gsDOM_SFX_CYCLE_DELAY : gsDOM_SFX_CYCLE_SPAWN]);
    }
}

void gsDOMAIN_SFX::Spawn(float dt)
{
    const cdtDOMAIN_VOLUME& volume = GetVolume();
    const m3dV up = volume.aligned ? m3dV{0.0f, 1.0f, 0.0f} : volume.normal;
    // The countdown runs only while Spawn is called, so it stands still during a pause. At most
    // one burst comes per update, however long the frame was.
    m_burstCountdown -= dt;
    if (m_burstCountdown > 0.0f)
        return;
    m_burstCountdown = gsDomainSfxRangeValue(m_ranges[gsDOM_SFX_FRAME_DELAY]);
    m3dRAND& rand = m3dGlobalRand();
    objSCENE* scene = objGetScene();
    // The limit is drawn anew for each test. Constant 2 without a random part passes g = 0 and 1,
    // so two groups; with a random part the number of groups does not come from one single draw.
    for (int32_t g = 0; gsDomainSfxRangeValue(m_ranges[gsDOM_SFX_FRAME_SPAWN]) > static_cast<float>(g); ++g) {
        float cx = 0.0f;
        float cz = 0.0f;
        volume.RandomFlatPoint(cx, cz);
        // One centre and one radius serve the whole group, while each effect draws its own offsets
        // and height.
        const float r = gsDomainSfxRangeValue(m_ranges[gsDOM_SFX_GROUP_RAD]);
        for (int32_t i = 0; gsDomainSfxRangeValue(m_ranges[gsDOM_SFX_GROUP_SPAWN]) > static_cast<float>(i); ++i) {
            m3dV local;
            local.x = cx + rand.NextFloatMax(r);
            local.y = rand.NextFloatRange(volume.yMin, volume.yMax);
            local.z = cz + rand.NextFloatMax(r);
            m3dV point = local;
            if (!volume.aligned)
                volume.ToWorld(local, point);
            entINST_PARAMS params;
            params.matrix.BuildBasis(point, up);
            entCreateEntity(scene, m_className.CStr(), nullptr, &params, 0);
        }
    }
}

// --- dom_ffield -----------------------------------------------------------------------------

void gsDOMAIN_FFIELD_DESC::DeclareFields(const psSECTION& section, const char* context)
{
    gsDOMAIN_DESC::DeclareFields(section, context);
    // Done before the early return below, so a class without a FORCE_FIELD section still gets its
    // script method.
    RegisterScriptMethods();
    psSECTION field;
    if (!section.ReadSection("FORCE_FIELD", field) || field.IsNull())
        return;
    field.GetVector("speedApply", m_speed);
    // m_speed has to be read first, as it is the default here: speedApply (0, 5, 0) alone makes
    // both speeds (0, 5, 0).
    m_physicsSpeed = field.GetVectorDef("speedApply2Physics", m_speed);
    field.GetString("ventActor", m_ventName);
    field.GetString("windActor", m_windName);
}

bool gsDOMAIN_FFIELD_DESC::RegisterScriptMethods()
{
    if (!gsDOMAIN_DESC::RegisterScriptMethods())
        return false;
    if (m_fieldBound)
        return true;
    m_fieldBound = 1;
    // A class of its own: the domain's class is shared by every domain kind.
    BuildClass(false, true);
    return GetClass()
        .AddCbFunc("SetSpeed(x : float, y : float, z : float)", &NativeSetSpeed, "dom_ffield", &m_setSpeedIndex)
        .IsOk();
}

int gsDOMAIN_FFIELD::DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    const int answer = gsDOMAIN::DefaultMessage(id, data, sender);
    if (id == iaMSG_LEVEL_STARTED) {
        if (const auto* desc = dynamic_cast<const gsDOMAIN_FFIELD_DESC*>(GetClassDesc())) {
            // The actor works on copies, so a scripted SetSpeed affects this field alone and lasts
            // at most until the next level start; it replaces m_speed and leaves m_physicsSpeed as
            // taken here.
            m_speed = desc->GetSpeed();
            m_physicsSpeed = desc->GetPhysicsSpeed();
            m_vent = dsWEAK_REF<entENTITY>(FindOwner(desc->GetVentName()));
            m_wind = dsWEAK_REF<entENTITY>(FindOwner(desc->GetWindName()));
        }
    }
    return answer;
}

void gsDOMAIN_FFIELD::SetSpeed(float x, float y, float z) { m_speed = {x, y, z}; }

entENTITY* gsDOMAIN_FFIELD::GetVent() const { return m_vent.Get(); }

entENTITY* gsDOMAIN_FFIELD::GetWind() const { return m_wind.Get(); }

void gsDOMAIN_FFIELD::UpdateVolumes()
{
    gsDOMAIN::UpdateVolumes();
    if (GetLockCount() > 0)
        return;
    if (entENTITY* wind = m_wind.Get(); wind && wind->IsInstanceGone())
        wind->OnForceFieldSourceGone();
    iaIACTOR_ITERATOR it;
    for (it.Start(); it.Get(); it.Next())
        if (auto* entity = dynamic_cast<entENTITY*>(it.Get()))
            PushEntity(entity);
}

void gsDOMAIN_FFIELD::PushEntity(entENTITY* entity)
{
    if (!(entity->GetEntityFlags() & entFLAG_FORCE_FIELD))
        return;
    objINSTANCE* instance = entity->GetInstance();
    if (!instance)
        return;
    m3dV point;
    instance->GetPos(point);
    // Only the tested point is raised, not the entity: dead units and phys_chain objects are
    // tested exactly at their position, all others gsDOM_FFIELD_LIFT above it.
    if (!aiIsDeadUnit(entity) && !IsOfClass(entity, "phys_chain"))
        point.y += gsDOM_FFIELD_LIFT;
    if (GetVolume().ContainsPoint(point, nullptr))
        entity->ApplyForceField(m_speed, m_physicsSpeed);
}
