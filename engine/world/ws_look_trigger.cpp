/*
 * Watches whether each player is looking at an object and raises the script event OnEye when that
 * changes. The shared core, wsLOOK_TRIGGER, keeps one entry per player with the last answer, and
 * at random intervals refreshes the entries and tests every player's view. It comes in two forms,
 * an entity that watches itself and a property that watches its owner; each supplies the frame
 * time, instance and parameters, and receives changes through its own OnEye. Both forms end in
 * wsRaiseOnEye, which differs only in the actor whose script object gets the event.
 */
#include "engine/world/ws_look_trigger.h"

#include <cmath>

#include "engine/actor/brand.h"
#include "engine/actor/ia_startup.h"
#include "engine/actor/prop_find.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_result.h"
#include "engine/col/cdt_world.h"
#include "engine/m3d/m3d_obox.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/m3d/m3d_sphere.h"
#include "engine/obj/obj_instance.h"
#include "engine/online/gs_player_list.h"
#include "engine/player/plr_camera.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_native_list.h"
#include "engine/ssl/ssl_system.h"
#include "engine/world/ws_shared_registrations.h"

namespace {

constexpr const char* kOnEye = "OnEye(on : bool, actor: object)";
// What may stand between the eye and the object: the level's solid world.
constexpr uint64_t kBlockTypeMask = (uint64_t(0xC0) << 32) | 0x4000FBFu;

void FillLookTriggerNatives(sslNATIVE_LIST& list) { sslAddNative(list, nullptr, nullptr, 0, kOnEye); }

constinit sslNATIVE_LIST gLookTriggerNatives{&FillLookTriggerNatives};

// The sphere the eye tests: the positive radius around the position (the
// box's centre with useCenter), else the oriented box's own sphere.
void TargetSphere(objINSTANCE* instance, const wsLOOK_TRIGGER_PARAMS& params, m3dV& centre, float& radius)
{
    if (params.radius > 0.0f) {
        if (params.useCenter)
            instance->GetCenter(centre);
        else
            instance->GetPos(centre);
        radius = params.radius;
        return;
    }
    m3dSPHERE sphere;
    instance->GetOBox().GetBoundingSphere(sphere);
    centre = sphere.centre;
    radius = sphere.radius;
}

// Whether the ray from eye along the unit forward meets the sphere within
// maxDist (at once when the eye is inside it).
bool RayMeetsSphere(const m3dV& eye, const m3dV& forward, const m3dV& centre, float radius, float maxDist)
{
    const m3dV toCentre = centre - eye;
    const float distanceSq = toCentre.LengthSq();
    if (distanceSq <= radius * radius)
        return true;
    const float along = m3dV::Dot(toCentre, forward);
    // By Pythagoras this is the squared distance by which the ray's line passes the centre. With
    // the centre 10 ahead and 3 aside and a radius of 5, distanceSq is 109, along is 10 and missSq
    // is 9; half the chord is 4, so the ray enters at 6 and meets the sphere when maxDist is at
    // least 6. The limit thus applies to the near surface, not the centre. The test below also
    // keeps the square root's argument from going negative.
    const float missSq = distanceSq - along * along;
    if (along <= 0.0f || missSq > radius * radius)
        return false;
    return along - std::sqrt(radius * radius - missSq) <= maxDist;
}

}   // namespace

void wsLOOK_TRIGGER_PARAMS::Read(const psSECTION& section)
{
    section.GetFloat("timeToTriggerMin", timeToTriggerMin);
    section.GetFloat("timeToTrigger", timeToTrigger);
    section.GetFloat("radius", radius);
    section.GetFloat("maxDist", maxDist);
    int center = useCenter ? 1 : 0;
    // The flag changes only when the key was read; otherwise the value held before stays.
    if (section.GetBool("useCenter", center))
        useCenter = center != 0;
}

// --- the core --------------------------------------------------------------------------

void wsLOOK_TRIGGER::RefreshEntries()
{
    std::erase_if(m_entries, [](const ENTRY& entry) { return !entry.player.Get(); });
    const gsPLAYER_LIST& players = gsGetPlayerList();
    for (int32_t i = 0; i < players.GetCount(); ++i) {
        const gsPLAYER* player = players.GetPlayer(i);
        iaIACTOR* entity = player ? player->entity : nullptr;
        if (!entity)
            continue;
        bool listed = false;
        // Players are matched by entity, so one who is given a new entity gets a new entry. The
        // camera is looked up only here, when the entry is made.
        for (const ENTRY& entry : m_entries)
            listed = listed || entry.player.Get() == entity;
        if (listed)
            continue;
        ENTRY& entry = m_entries.emplace_back();
        entry.player.Set(entity);
        entry.camera.Set(propFindPlayerCamera(entity->GetContainer()));
    }
}

void wsLOOK_TRIGGER::Update(float dt, objINSTANCE* instance, const wsLOOK_TRIGGER_PARAMS& params)
{
    m_timer -= dt;
    if (m_timer > 0.0f)
        return;
    // The next wait is drawn afresh and the overshoot is not carried over: with 0.25 left and
    // frames of 0.1 the test runs on the third frame, at -0.05, and the new wait starts from its
    // full length. The timer restarts even when there is no instance to test.
    m_timer = m3dGlobalRand().NextFloatRange(params.timeToTriggerMin, params.timeToTrigger);
    RefreshEntries();
    if (!instance)
        return;
    // An event handler may add or remove players: the entries are walked by index.
    for (size_t i = 0; i < m_entries.size(); ++i) {
        iaIACTOR* player = m_entries[i].player.Get();
        auto* camera = dynamic_cast<plrCAMERA_BASE*>(m_entries[i].camera.Get());
        auto* playerEntity = dynamic_cast<entENTITY*>(player);
        if (!camera || !playerEntity)
            continue;
        m3dMATR view;
        camera->GetViewMatrix(view);
        // Row 2 of the view matrix is used as the viewing direction and row 3 as the camera's
        // position. A direction that cannot be normalised skips the player and leaves the last
        // answer as it was.
        m3dV forward{view.m[2][0], view.m[2][1], view.m[2][2]};
        if (!forward.Normalize())
            continue;
        const m3dV cameraAt{view.m[3][0], view.m[3][1], view.m[3][2]};
        objINSTANCE* playerInstance = playerEntity->GetInstance();
        m3dV playerAt = cameraAt;
        if (playerInstance)
            playerInstance->GetPos(playerAt);
        // Slides the eye along the view line until it is level with the player, so that with a
        // camera behind the player, distances count from the player and things between the two are
        // ignored. A camera at the origin looking along z, with the player at (0.5, -1, 4), gives
        // the eye (0, 0, 4). Without a player instance the eye stays at the camera.
        const m3dV eye = cameraAt + forward * m3dV::Dot(playerAt - cameraAt, forward);
        const bool seen = EyeTest(playerInstance, eye, forward, instance, params);
        if (seen != m_entries[i].seen) {
            // Stored before the event is raised, because the handler may change the entries and
            // index i may then mean another player.
            m_entries[i].seen = seen;
            OnEye(seen, player);
        }
    }
}

// Goes from cheap to costly: the angle to the centre, the ray against the sphere, then the
// collision tests. The angle is checked first, so even an eye inside the sphere sees nothing when
// the centre lies outside the view angle; only an eye exactly at the centre skips that check,
// having no direction to measure.
bool wsLOOK_TRIGGER::EyeTest(objINSTANCE* playerInstance, const m3dV& eye, const m3dV& forward, objINSTANCE* instance,
                             const wsLOOK_TRIGGER_PARAMS& params)
{
    m3dV centre;
    float radius = 0.0f;
    TargetSphere(instance, params, centre, radius);
    const m3dV toCentre = centre - eye;
    if (toCentre.LengthSq() > 0.0f && m3dV::AngleDeg(toCentre, forward) > VIEW_HALF_ANGLE)
        return false;
    if (!RayMeetsSphere(eye, forward, centre, radius, params.maxDist))
        return false;
    // With a radius set, the sphere alone decides: neither the object's real shape nor a wall in
    // between is considered.
    if (params.radius > 0.0f)
        return true;
    cdtFILTER own(0, 0xFFFFFFFFu, 0x80000000u, playerInstance);
    cdtRESULT onObject;
    onObject.Clear();
    // The sphere around the box is only a rough bound, so the ray must also hit the object itself;
    // the hit point then starts the check for obstacles.
    if (!instance->RayTest(eye, forward, params.maxDist, &own, onObject) || !onObject.IsHit())
        return false;
    cdtFILTER blockers(0x100, 0xFFFF9777u, kBlockTypeMask, playerInstance);
    cdtRESULT between;
    between.Clear();
    const m3dV from = onObject.point - forward * 1e-6f;
    // The object is seen when nothing lies on the way back to the eye, or when what was hit is the
    // object itself.
    return !cdtWORLD::CastSegment(from, eye, &blockers, &between) || between.GetInstance() == instance;
}

void wsRaiseOnEye(const iaIACTOR* actor, bool seen, iaIACTOR* player)
{
    const sslOBJ_REF object = actor ? actor->GetSslObj() : sslOBJ_REF();
    if (!object)
        return;
    // The event is looked up by name on each raise, and an object whose class lacks it is passed
    // over silently. The two arguments must keep the order of the declared signature, the flag
    // first and then the player, which is an empty reference when there is none.
    const int index = object.GetClass().FindMember(dsSTRID("OnEye"));
    if (index < 0)
        return;
    dsDATA arguments[2];
    arguments[0] = dsDATA::FromBool(seen);
    dsDataFromObjectRef(arguments[1], player ? player->GetSslObj() : sslOBJ_REF());
    object.HandleEvent(index, 2, arguments);
}

// --- the entity form -------------------------------------------------------------------

bool wsLOOK_TRIGGER_DESC::ParseFields(const psSECTION& section, const char* context)
{
    if (!entity::ParseFields(section, context))
        return false;
    params.Read(section.GetSectionDef("LOOK_TRIGGER"));
    // The parameters are read on every parse, but the event is added to the class only when this
    // call allows it.
    if (!BeginOwnBinding(m_bound))
        return true;
    return GetClass().AddEvent(kOnEye, context, &m_onEye).IsOk();
}

void wsLOOK_TRIGGER_ENT::Update()
{
    entENTITY::Update();
    const auto* desc = dynamic_cast<const wsLOOK_TRIGGER_DESC*>(GetDesc());
    // While the entity is locked the core is not called at all, so its timer stands still and no
    // change is reported until it is unlocked.
    if (desc && !IsLocked())
        wsLOOK_TRIGGER::Update(gsFRAME_STATE::GetFrameTime(), GetInstance(), desc->params);
}

void wsLOOK_TRIGGER_ENT::OnEye(bool seen, iaIACTOR* player) { wsRaiseOnEye(this, seen, player); }

// --- the property form -----------------------------------------------------------------

dsCLASS_MASK propLOOK_TRIGGER_DESC::s_classMask;

const dsCLASS_MASK& propLOOK_TRIGGER_DESC::GetClassMask() const { return s_classMask; }

void propLOOK_TRIGGER_DESC::ReadParams(const psSECTION& section, const char* context)
{
    propENT_DESC::ReadParams(section, context);
    if (!section.IsNull())
        params.Read(section);
}

sslNATIVE_LIST& propLOOK_TRIGGER_DESC::Natives() const { return gLookTriggerNatives; }

void propLOOK_TRIGGER::Update()
{
    const auto* desc = dynamic_cast<const propLOOK_TRIGGER_DESC*>(GetDesc());
    auto* owner = dynamic_cast<entENTITY*>(GetOwner());
    if (desc && owner && !owner->IsLocked())
        wsLOOK_TRIGGER::Update(gsFRAME_STATE::GetFrameTime(), owner->GetInstance(), desc->params);
}

// The event goes to the owner's script object, not to the property's own.
void propLOOK_TRIGGER::OnEye(bool seen, iaIACTOR* player) { wsRaiseOnEye(GetOwner(), seen, player); }

bool wsRegisterLookTrigger()
{
    // Each form needs its parent class; before it exists nothing is made.
    bool made = true;
    BRAND_KIND* actors = iaGetActorBrand();
    if (actors && actors->FindDesc("entity")) {
        if (!actors->FindDesc("ws_look_trigger"))
            BrandRegisterKindClass(actors, "ws_look_trigger", "entity", &BrandCreateDesc<wsLOOK_TRIGGER_DESC>,
                                   &BrandCopyDesc<wsLOOK_TRIGGER_DESC>, &iaCreateActorObject<wsLOOK_TRIGGER_ENT>,
                                   entity::ClassMask(), &iactor::ClassMask());
        // Looking the class up again tells whether the registration worked, and also accepts one
        // made by an earlier call. A missing parent class leaves the result true, so the function
        // can be called again later.
        made = actors->FindDesc("ws_look_trigger") != nullptr;
    }
    BRAND_KIND* properties = propGetBrand();
    if (properties && properties->FindDesc("prop_ent")) {
        if (!properties->FindDesc("prop_look_trigger"))
            RegisterKindClass<propLOOK_TRIGGER_DESC, propLOOK_TRIGGER>("prop_look_trigger", "prop_ent", properties,
                                                                       propLOOK_TRIGGER_DESC::s_classMask,
                                                                       &propENT_DESC::s_classMask);
        made = made && properties->FindDesc("prop_look_trigger") != nullptr;
    }
    return made;
}
