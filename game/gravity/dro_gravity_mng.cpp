/*
 * Runs the gravity manager, a single actor that holds the default gravity and answers which
 * gravity applies at a position: a domain's source when one contains the point, else the default
 * direction and strength. Script calls change the default, which is then pushed to the bodies of
 * gravity objects, while particle emitters are only flagged and get their new gravity in the
 * manager's next update. Physics notifications reach it by message and mark gravity properties for
 * a rebuild of their body lists. droRegisterGravity creates the manager and connects it to the
 * other systems; droReleaseGravity undoes those connections before removing it.
 */
#include "game/gravity/dro_gravity_mng.h"

#include "engine/actor/ac_bucket_map.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_instance_of.h"
#include "engine/actor/gs_obj_path.h"
#include "engine/actor/ia_actor_class.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_script_args.h"
#include "engine/actor/ia_startup.h"
#include "engine/actor/prop_find.h"
#include "engine/ai/ai_strike_choice.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/col/cdt_world.h"
#include "engine/ds/ds_native.h"
#include "engine/ds/ds_ref_vector.h"
#include "engine/fx/sfx_emitter_table.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/obj/obj_instance.h"
#include "engine/online/gs_player_list.h"
#include "engine/physkit/phys_system.h"
#include "engine/player/plr_camera.h"
#include "engine/ps/ps_loader.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_object.h"
#include "engine/ssl/ssl_system.h"
#include "game/coop/dro_coop_registration.h"
#include "game/gravity/dro_globals.h"
#include "game/gravity/dro_gravity_domain.h"
#include "game/gravity/dro_gravity_pump.h"
#include "game/gravity/dro_gravity_registration.h"
#include "game/gravity/dro_phys_system.h"
#include "game/gravity/dro_prop_float.h"
#include "game/gravity/dro_prop_gravity_base.h"
#include "game/gravity/dro_zero_gravity.h"
#include "game/gravity/grav_body.h"
#include "game/gravity/grav_events.h"
#include "game/gravlink/services/wpn_gravlink_globals.h"

namespace {

droGRAVITY* gGravity = nullptr;
dsCLASS_MASK gGravityMask;

// Emitters prefetched ahead of the one the pass works on.
constexpr int kPrefetchAhead = 20;

// The script owner arrives as an untyped pointer that must really point to an iaIACTOR. Null, or
// an actor of another class, gives null, which the callbacks below treat as nothing to do.
droGRAVITY* GravityOf(void* owner)
{
    return owner ? dynamic_cast<droGRAVITY*>(static_cast<iaIACTOR*>(owner)) : nullptr;
}

// The first argument, or null after reporting that one was expected.
const dsDATA* FirstArgument(int count, dsDATA* arguments)
{
    const dsDATA* argument = iaArg(count, arguments, 0);
    if (!argument)
        ds_data_call::ReportMissingArguments(1);
    return argument;
}

// Arguments of UseGravityPump.
constexpr int kPumpArguments = 5;

void NativeSetGravityMode(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)result;
    (void)caller;
    droGRAVITY* gravity = GravityOf(owner);
    const dsDATA* argument = FirstArgument(count, arguments);
    int mode = 0;
    // An argument that does not convert to a number leaves the mode unchanged.
    if (gravity && argument && argument->GetInt(mode, dsCONV_EXPLICIT))
        gravity->SetGravityMode(mode);
}

void NativeSetGravityDir(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)caller;
    droGRAVITY* gravity = GravityOf(owner);
    const dsDATA* argument = FirstArgument(count, arguments);
    // Stays false for a missing argument, an object without a native actor or a locator that gives
    // no direction, so the script always gets an answer.
    bool done = false;
    if (gravity && argument) {
        const sslOBJ_REF object = dsDataToSslRef(*argument);
        if (object && object->native)
            done = gravity->SetGravityDir(static_cast<iaIACTOR*>(object->native));
    }
    if (result)
        result->AssignBool(done);
}

void NativeSetNoDomainMode(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)result;
    (void)caller;
    droGRAVITY* gravity = GravityOf(owner);
    const dsDATA* argument = FirstArgument(count, arguments);
    bool on = false;
    if (gravity && argument && argument->GetBool(on, dsCONV_EXPLICIT))
        gravity->SetNoDomainMode(on);
}

void NativeGetGravityVal(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)caller;
    droGRAVITY* gravity = GravityOf(owner);
    const bool given = FirstArgument(count, arguments) != nullptr;
    // A missing argument and an unresolved position both answer -1.
    const float value = gravity && given ? gravity->GetGravityVal(iaArgString(count, arguments, 0).CStr()) : -1.0f;
    if (result)
        result->AssignFloat(value);
}

void NativeUseGravityPump(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)result;
    (void)caller;
    droGRAVITY* gravity = GravityOf(owner);
    // All five arguments are needed, because arguments[3] and arguments[4] are read directly
    // further down.
    if (count < kPumpArguments || !arguments) {
        ds_data_call::ReportMissingArguments(kPumpArguments);
        return;
    }
    if (!gravity)
        return;
    droPUMP_REQUEST request;
    request.position = iaArgVector(count, arguments, 0);
    const float amount = iaArgFloat(count, arguments, 1);
    request.radius = iaArgFloat(count, arguments, 2);
    // Elements that are no text, and empty texts, are skipped.
    if (const dsREF_VECTOR::REF categories = dsDataToRefVector(arguments[3]); categories.Get()) {
        for (int32_t i = 0; i < categories.Get()->GetCount(); ++i) {
            dsSTRING name;
            const dsDATA* element = categories.Get()->GetItem(i);
            if (element && element->GetString(name, dsCONV_EXPLICIT) && !name.IsEmpty())
                request.acceptedCategories.insert(name.CStr());
        }
    }
    const sslOBJ_REF pumper = dsDataToSslRef(arguments[4]);
    // A pumper that is an actor but no entity sets a null owner; the pump still runs.
    if (pumper && pumper->native)
        request.owner.Set(dynamic_cast<entENTITY*>(static_cast<iaIACTOR*>(pumper->native)));
    gravity->PumpArea(request, amount);
}

// droPlayerSetByGravity(idx : int = -1, speed : float = 3).
void NativePlayerSetByGravity(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF caller)
{
    (void)self;
    (void)result;
    (void)caller;
    if (gGravity)
        gGravity->SetPlayersByGravity(iaArgInt(count, arguments, 0), iaArgFloat(count, arguments, 1, 3.0f));
}

struct NATIVE {
    const char* signature;
    sslCB_FUNC_MEMBER callback;
};

// Each signature fixes the argument order that its callback reads by index, so the two must be
// changed together.
const NATIVE kNatives[] = {
    {"SetGravityMode(mode : int)", &NativeSetGravityMode},
    {"SetGravityDir(locator : object) : bool", &NativeSetGravityDir},
    {"SetNoDomainMode(is : bool)", &NativeSetNoDomainMode},
    {"GetGravityVal(namePos : string) : float", &NativeGetGravityVal},
    {"UseGravityPump(pos : m3dV, gravAmount : float, radius : float, acceptCategories : vector, owner : object)",
     &NativeUseGravityPump},
};

constexpr const char* kPlayerSetByGravity = "droPlayerSetByGravity(idx : int = -1, speed : float = 3)";

}   // namespace

// --- the description ---------------------------------------------------------------------

dsCLASS_MASK& droGRAVITY_DESC::ClassMask() { return gGravityMask; }

void droGRAVITY_DESC::GetClassMask(dsCLASS_MASK& out) const { out = ClassMask(); }

bool droGRAVITY_DESC::RegisterScriptMethods()
{
    if (!iactor::RegisterScriptMethods())
        return false;
    // Keeps a repeated call from adding the methods to the class a second time.
    if (m_nativesBound)
        return true;
    m_nativesBound = true;
    BuildClass(false, true);
    const sslCLASS_REF cls = GetClass();
    for (const NATIVE& native : kNatives) {
        int index = -1;
        if (!cls.AddCbFunc(native.signature, native.callback, "", &index).IsOk())
            return false;
    }
    return true;
}

// --- the manager -------------------------------------------------------------------------

droGRAVITY* droGetGravity() { return gGravity; }

droGRAVITY::~droGRAVITY()
{
    // The notification map holds plain pointers to the manager, so it must forget this one before
    // the memory goes. The global is cleared only when it names this very object.
    droGetPhysNotificationMap().RemoveFromAll(this);
    if (gGravity == this)
        gGravity = nullptr;
}

int droGRAVITY::DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    // For these ids the data is a pointer to the notification. Only a property whose bodies are
    // already listed is marked for a rebuild, and the base still gets the message afterwards.
    if (id >= droGRAVITY_NOTIFY_FIRST && id <= droGRAVITY_NOTIFY_LAST && data) {
        const auto* notification = reinterpret_cast<const droPHYS_NOTIFICATION*>(data);
        propGRAVITY* gravity = droFindGravityProperty(notification->entity);
        if (gravity && (gravity->GetFlags() & propGRAVITY_BODIES_LISTED))
            gravity->SetFlags(propGRAVITY_REBUILD_BODIES);
    }
    return iaIACTOR::DefaultMessage(id, data, sender);
}

void droGRAVITY::Update()
{
    iaIACTOR::Update();
    EmitterPass();
}

void droGRAVITY::Term()
{
    if (gGravity == this)
        gGravity = nullptr;
    iaIACTOR::Term();
}

void droGRAVITY::OnLevelStarted()
{
    iaIACTOR::OnLevelStarted();
    // Each level starts with the world's strength straight down, whatever scripts set in the level
    // before.
    m_mode = 0;
    m_direction = {0.0f, -1.0f, 0.0f};
    m_lastPump = {1.0f, 1.0f, 1.0f};
    m_noDomain = false;
}

void droGRAVITY::OnLevelEnded()
{
    iaIACTOR::OnLevelEnded();
    m_noDomain = false;
}

float droWorldGravityStrength()
{
    physSYSTEM* system = physGetSystem();
    // The physics system keeps a signed vertical value: -9.8 there becomes a strength of 9.8 here.
    // Without a physics system the strength is 0.
    return system ? -system->GetGravityY() : 0.0f;
}

float droGRAVITY::GetWorldGravityStrength() const { return droWorldGravityStrength(); }

// Mode 0 is normal gravity; each other mode makes the default weightless. Domains are not
// affected, as GravityAt asks them first.
float droGRAVITY::GetDefaultStrength() const { return m_mode == 0 ? GetWorldGravityStrength() : 0.0f; }

void droGRAVITY::GravityAt(const m3dV& position, m3dV& direction, float& strength) const
{
    // A domain that contains the point wins even when its strength is 0. Without a domain system,
    // or outside each domain, the default applies.
    const domGRAVITY_SYS* domains = droGetGravityDomainSystem();
    if (const droGRAVITY_SOURCE* source = domains ? domains->FindSourceAtPoint(position) : nullptr) {
        direction = source->direction;
        strength = source->strength;
        return;
    }
    direction = m_direction;
    strength = GetDefaultStrength();
}

m3dV droGRAVITY::GetGravityDirAt(const m3dV& position) const
{
    m3dV direction;
    float strength = 0.0f;
    GravityAt(position, direction, strength);
    return direction;
}

float droGRAVITY::GetGravityStrengthAt(const m3dV& position) const
{
    m3dV direction;
    float strength = 0.0f;
    GravityAt(position, direction, strength);
    return strength;
}

m3dV droGRAVITY::GetGravityAt(const m3dV& position) const
{
    m3dV direction;
    float strength = 0.0f;
    GravityAt(position, direction, strength);
    // Direction and strength are joined here: (0, -1, 0) with 9.8 gives (0, -9.8, 0), and a
    // weightless place gives a zero vector.
    return {direction.x * strength, direction.y * strength, direction.z * strength};
}

bool droGRAVITY::IsHighGravity(const m3dV& gravity) const
{
    return gravClassifyGravity(gravity, GetWorldGravityStrength()) == gravEV_GRAVITY_HIGH;
}

void droGRAVITY::SetGravityMode(int32_t mode)
{
    // Setting the same mode again would walk all actors for nothing.
    if (mode == m_mode)
        return;
    m_mode = mode;
    ReapplyDefaultGravity();
}

bool droGRAVITY::SetGravityDir(iaIACTOR* locator)
{
    objINSTANCE* instance = entInstanceOf(locator);
    // A failure here or at the normalizing below returns before anything is stored, so the old
    // direction and mode stay.
    if (!instance)
        return false;
    m3dMATR matrix;
    instance->GetMatrix(matrix);
    // A scaled locator must not scale the gravity: the direction is a unit
    // vector.
    m3dV forward = {matrix.m[2][0], matrix.m[2][1], matrix.m[2][2]};
    if (!forward.Normalize())
        return false;
    SetDefaultDirection(forward);
    return true;
}

void droGRAVITY::SetDefaultDirection(const m3dV& direction)
{
    // Direction and mode must both be stored before the new default is applied, which reads them.
    // Setting the mode directly also matters: SetGravityMode(0) returns early when the mode is 0
    // already, and the new direction would not reach the bodies.
    m_direction = direction;
    m_mode = 0;
    ReapplyDefaultGravity();
}

float droGRAVITY::GetGravityVal(const char* namePos) const
{
    gsOBJ_PATH path;
    m3dV position;
    // -1 marks a path that could not be resolved, which keeps it apart from the 0 of a weightless
    // place.
    if (!namePos || !path.SetByPath(namePos) || !path.GetPosition(position))
        return -1.0f;
    return GetGravityStrengthAt(position);
}

// The vector is worked out once and given to each listed body of the entities that have a gravity
// property. Emitters are only flagged here; EmitterPass later asks for the gravity at each one's
// own position.
void droGRAVITY::ReapplyDefaultGravity()
{
    const float strength = GetDefaultStrength();
    const m3dV gravity = {m_direction.x * strength, m_direction.y * strength, m_direction.z * strength};
    iaIACTOR_ITERATOR actors;
    for (actors.Start(); actors.Get(); actors.Next()) {
        const propGRAVITY* property =
            dynamic_cast<entENTITY*>(actors.Get()) ? droFindGravityProperty(actors.Get()) : nullptr;
        if (!property)
            continue;
        for (const propGRAVITY_BODY& entry : property->GetBodies())
            entry.body->SetGravity(gravity);
    }
    RefreshEmitterGravity();
}

int droGRAVITY::CollectBodiesInSphere(const m3dV& position, float radius, droBODY_HIT (&out)[droBODIES_IN_SPHERE_MAX])
{
    droPUMP_FILTER filter;
    objINSTANCE* hits[droBODIES_IN_SPHERE_MAX] = {};
    // A segment whose two ends are the same point, swept with the radius, is a sphere. The filter
    // decides which instances count.
    const int32_t found =
        cdtWORLD::CollectOnSegment(position, position, radius, &filter, hits, droBODIES_IN_SPHERE_MAX, true, false);
    int written = 0;
    // Instances and bodies have the same limit but are counted apart: one instance can add several
    // bodies, so the output may fill up before the hits run out, and the function then returns
    // early.
    for (int32_t i = 0; i < found && i < droBODIES_IN_SPHERE_MAX; ++i) {
        const propGRAVITY* property = hits[i] ? droFindGravityProperty(hits[i]->GetEntity()) : nullptr;
        if (!property)
            continue;
        for (const propGRAVITY_BODY& entry : property->GetBodies()) {
            if (written == droBODIES_IN_SPHERE_MAX)
                return written;
            droBODY_HIT& hit = out[written++];
            hit.body = entry.body;
            hit.handle = entry.handle;
            // The body's main instance and the instance the query found are both kept, since they
            // need not be the same.
            hit.instance = entry.body->GetMainInstance();
            hit.hit = hits[i];
        }
    }
    return written;
}

void droGRAVITY::SetPlayersByGravity(int32_t index, float speed)
{
    // -1 means all players, 0 or 1 a single slot; other values do nothing.
    if (index < -1 || index > 1)
        return;
    const gsPLAYER_LIST& players = gsGetPlayerList();
    const int32_t first = index == -1 ? 0 : index;
    const int32_t last = index == -1 ? players.GetCount() - 1 : index;
    // With index -1 and two players this runs over slots 0 and 1; with an empty list last is -1
    // and it does not run. The count test also covers index 1 when only one player is present.
    for (int32_t slot = first; slot <= last && slot < players.GetCount(); ++slot) {
        const gsPLAYER* player = players.GetPlayer(slot);
        const auto* entity = player ? dynamic_cast<const entENTITY*>(player->entity) : nullptr;
        objINSTANCE* instance = entity ? entity->GetInstance() : nullptr;
        if (!instance)
            continue;
        m3dV at;
        instance->GetPos(at);
        const m3dV down = GetGravityDirAt(at);
        // Up is the reverse of the gravity direction, not of the full gravity vector, so a
        // weightless domain with a direction still turns the camera. A zero direction cannot be
        // normalized and leaves the camera alone.
        m3dV up = {-down.x, -down.y, -down.z};
        if (!up.Normalize())
            continue;
        if (auto* camera = dynamic_cast<plrCAMERA_BASE*>(propFindPlayerCamera(entity->GetContainer())))
            camera->TurnUpAxis(up, speed);
    }
}

void droGRAVITY::RefreshEmitterGravity()
{
    const int32_t frame = gsFRAME_STATE::GetFrameCounter();
    // Several locks or mode changes within one frame flag the emitter table only once.
    if (frame == m_refreshFrame)
        return;
    m_refreshFrame = frame;
    sfxEMITTER_TABLE& table = sfxGetEmitterTable();
    for (int slot = 0; slot < sfxEMITTER_SLOTS; ++slot)
        if (partEMITTER* emitter = table.Get(slot))
            emitter->flags |= sfxEMITTER_REFRESH_GRAVITY;
}

void droGRAVITY::EmitterPass()
{
    sfxEMITTER_TABLE& table = sfxGetEmitterTable();
    for (int slot = 0; slot < sfxEMITTER_SLOTS; ++slot) {
        // The bound keeps the look-ahead inside the table: the last 20 slots prefetch nothing.
        if (slot + kPrefetchAhead < sfxEMITTER_SLOTS)
            __builtin_prefetch(table.Get(slot + kPrefetchAhead));
        partEMITTER* emitter = table.Get(slot);
        if (!emitter || !(emitter->flags & sfxEMITTER_REFRESH_GRAVITY))
            continue;
        // The flag is cleared as it is served, so an emitter is worked on once per request. The
        // cast is needed because ~ widens the value to int.
        emitter->flags &= static_cast<uint16_t>(~sfxEMITTER_REFRESH_GRAVITY);
        emitter->SetGravityDirection(GetGravityAt(emitter->GetWorldPosition()));
    }
}

// --- start-up and shut-down ----------------------------------------------------------------

namespace {

// The lock observer is a plain function pointer, so this finds the manager through the global, and
// does nothing while there is none.
void RefreshEmittersOfTheManager()
{
    if (gGravity)
        gGravity->RefreshEmitterGravity();
}

}   // namespace

namespace {

// What the AI's strike filters ask of the gravity where a character stands.
bool AiGravityOf(const iaIACTOR& character, aiGRAVITY_STATE& out)
{
    // Returning false leaves the output unwritten; the caller may use it only after true.
    const auto* entity = dynamic_cast<const entENTITY*>(&character);
    if (!gGravity || !entity)
        return false;
    m3dV position, direction;
    const_cast<entENTITY*>(entity)->GetPosDir(position, direction);
    const m3dV gravity = gGravity->GetGravityAt(position);
    out.high = gGravity->IsHighGravity(gravity);
    // The length is compared with a tiny limit because a product of direction and strength need
    // not be exactly zero.
    out.zero = gravity.Length() < 0.000001f;
    return true;
}

}   // namespace

bool droRegisterGravity()
{
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand)
        return false;
    // A second call succeeds without making another manager or registering anything again.
    if (gGravity)
        return true;
    droInitGravityGlobals();
    wpnGravlinkInitGlobals();
    // Without the controllers' registries the condition waits for them;
    // the manager does not.
    droRegisterZeroGravityCondition();
    // The class may still be registered from an earlier start, since releasing the manager does
    // not remove it here.
    if (!brand->FindDesc("dro_gravity"))
        iaRegisterActorClass<droGRAVITY_DESC, droGRAVITY>(brand, "dro_gravity", droGRAVITY_DESC::ClassMask());
    iaIACTOR* actor = iaCreateFromEntry(brand, brand->FindDesc("dro_gravity"));
    auto* gravity = dynamic_cast<droGRAVITY*>(actor);
    if (!gravity) {
        delete actor;
        return false;
    }
    // Loaded for its errors only: the manager reads none of it.
    if (psLOADER* loader = psLOADER::Get())
        loader->LoadFile(droGRAVITY_PARAMS_FILE, "", "");
    gravity->SetName(dsSTRING("dro_gravity"));
    gravity->SetUpdatePriority(droGRAVITY_PRIORITY);
    // The global is set before the start so that droGetGravity already answers while the manager
    // starts; a failed start must therefore clear it again.
    gGravity = gravity;
    if (!iaMANAGER::Get().StartObject(gravity, 0)) {
        gGravity = nullptr;
        delete gravity;
        return false;
    }
    // The connections are made only after a successful start, so the failure paths above have none
    // to undo.
    acBUCKET_MAP& notifications = droGetPhysNotificationMap();
    for (int32_t id = droGRAVITY_NOTIFY_FIRST; id <= droGRAVITY_NOTIFY_LAST; ++id)
        notifications.Add(id, gravity);
    domGRAVITY_SYS::SetLockObserver(&RefreshEmittersOfTheManager);
    droRegisterGravityProperty();
    droRegisterFloatProperty();
    coopDamageDeathRegistration();
    aiSetGravityQuery(&AiGravityOf);
    // The global script function is added only when a script system with a global object exists;
    // without one the registration still succeeds.
    if (sslSystem* system = sslGetSystem())
        if (const sslOBJ_REF global = system->GetGlobalObject())
            global.GetClass().AddCbFuncEx(kPlayerSetByGravity, &NativePlayerSetByGravity, nullptr, nullptr);
    return true;
}

void droReleaseGravity()
{
    // Term clears the global, so the pointer is kept in a local for the steps below.
    droGRAVITY* gravity = gGravity;
    if (!gravity)
        return;
    // The AI query, the notifications and the observer are disconnected first, so none of them can
    // reach the manager while it is being removed.
    aiSetGravityQuery(nullptr);
    acBUCKET_MAP& notifications = droGetPhysNotificationMap();
    for (int32_t id = droGRAVITY_NOTIFY_FIRST; id <= droGRAVITY_NOTIFY_LAST; ++id)
        notifications.Remove(id, gravity);
    // An observer that someone else has set since is left in place.
    if (domGRAVITY_SYS::GetLockObserver() == &RefreshEmittersOfTheManager)
        domGRAVITY_SYS::SetLockObserver(nullptr);
    iaMANAGER::Get().RemoveObject(gravity, nullptr);
    gGravity = nullptr;
}
