/*
 * Carries out the cinematics system's requests on the engine: entities, scripts, event variables,
 * the main camera, the view and sound. Entities and scene nodes cross this border as untyped
 * pointers, and droVavozuEntity turns an entity reference back. Managers are looked up at the time
 * of the call, and where one is missing the method does nothing or returns a default. State kept
 * between calls is small: the running camera shakes, and the sound buffers that RequestSound
 * retains until WaitSounds lets them go.
 */
#include "game/cinematics/dro_vavozu_host.h"

#include "engine/actor/ent_create.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_instance_of.h"
#include "engine/actor/ia_actor.h"
#include "engine/actor/ia_manager.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_param_list.h"
#include "engine/level/gs_level.h"
#include "engine/level/gs_vavozu_desc.h"
#include "engine/levelsys/gs_engine_control.h"
#include "engine/levelsys/gs_level_system.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/online/gs_player_list.h"
#include "engine/os/ds_stopwatch.h"
#include "engine/os/os_stand_in.h"
#include "engine/postproc/gsr_postproc.h"
#include "engine/render/gsr_renderer.h"
#include "engine/sound/snd_system.h"
#include "engine/ssl/ds_pipe.h"
#include "engine/ssl/ssl_system.h"
#include "engine/video/vid_driver.h"
#include "game/cinematics/dro_vavozu_actor.h"

namespace {

// Gives -1 without an event manager, so the two callers need just one test for a negative id.
int32_t SyncContextVar()
{
    return dsEVENT_MGR::IsCreated() ? dsEVENT_MGR::RegisterVar(dsSTRID("SyncContext"), true) : -1;
}

// A null key gives an empty list, for events that carry no value. With isBool any value but 0 is
// stored as true, so 2 becomes true and not the number 2.
dsVECTOR_PARAM_LIST OneValue(const char* key, int value, bool isBool)
{
    dsVECTOR_PARAM_LIST list;
    if (!key)
        return list;
    if (isBool)
        list.AddBool(dsSTRID(key), value != 0);
    else
        list.AddInt(dsSTRID(key), value);
    return list;
}

// The first player camera.
m3dCAMERA* MainCamera() { return gsGetCamera(0); }

}   // namespace

// The cast is right only for a pointer that was an entENTITY pointer when it lost its type, which
// is why references are made with droVavozuEntityRef. A pointer to another base class cast
// straight to void could come back shifted.
entENTITY* droVavozuEntity(void* ref) { return static_cast<entENTITY*>(ref); }

// --- the cinematic actor ---------------------------------------------------------------

psSECTION droVAVOZU_HOST::ActorParams(void* actor)
{
    // Without an instance the caller gets an empty section and not an error.
    const objINSTANCE* instance = entInstanceOf(droVavozuEntity(actor));
    return instance ? instance->GetParamSection() : psSECTION();
}

dsSTRING droVAVOZU_HOST::EntityName(void* entity)
{
    entENTITY* e = droVavozuEntity(entity);
    return e ? e->GetName() : dsSTRING();
}

void droVAVOZU_HOST::ClearStarted(void* actor)
{
    // Lowers the flag that StartCine raises, so the actor can be started again. An entity of
    // another class has no such flag and is left alone.
    if (auto* cine = dynamic_cast<vavozu_actor*>(droVavozuEntity(actor)))
        cine->SetStarted(false);
}

void* droVAVOZU_HOST::FindNode(void* actor, const char* name)
{
    const objINSTANCE* instance = entInstanceOf(droVavozuEntity(actor));
    return instance ? instance->FindObject(name) : nullptr;
}

void droVAVOZU_HOST::NodeMatrices(void* node, m3dMATR& local, m3dMATR& world)
{
    // The node must be one that FindNode returned and must not be null: it is read without a test.
    const auto* object = static_cast<const m3dOBJECT*>(node);
    local = object->GetLocal();
    world = object->GetWorld();
}

// --- scripts and variables ---------------------------------------------------------------

void droVAVOZU_HOST::RunScript(void* entity, const sslSTANDALONE_FUNC& code)
{
    entENTITY* e = droVavozuEntity(entity);
    sslSystem* scripts = sslGetSystem();
    if (!e || !scripts)
        return;
    // Raising and lowering the running depth go in pairs around the call; the early return above
    // comes before the first of them.
    scripts->RaiseRunningDepth();
    e->GetSslObj().CallStandalone(code);
    scripts->LowerRunningDepth();
}

bool droVAVOZU_HOST::GetBoolVar(const char* name, bool def)
{
    if (!dsEVENT_MGR::IsCreated())
        return def;
    const int32_t var = dsEVENT_MGR::RegisterVar(dsSTRID(name), false);
    dsDATA value;
    // The default stands in for an unknown variable, one without a value and one whose value is
    // empty, so a caller cannot tell these cases apart.
    if (var < 0 || !dsEVENT_MGR::GetVarCopy(var, value) || value.IsEmpty())
        return def;
    return value.AsBool();
}

void droVAVOZU_HOST::SetSyncContext()
{
    const int32_t var = SyncContextVar();
    if (var < 0)
        return;
    dsDATA data;
    // StartCine compares this id: while it is set, a StartCine call counts as synchronised and
    // starts the cinematic on this machine without a message.
    data.AssignStrId(dsSTRID("sync"));
    dsEVENT_MGR::SetVar(var, data);
}

void droVAVOZU_HOST::ClearSyncContext()
{
    const int32_t var = SyncContextVar();
    // The slot is emptied, so StartCine reads no context again and leaves the start to the host.
    // An early exit between setting and clearing would leave later scripts marked as synchronised.
    if (var >= 0)
        dsEVENT_MGR::ClearVarSlot(var);
}

void droVAVOZU_HOST::RaiseEvent(const char* name, const char* key, int value, bool isBool)
{
    if (!dsEVENT_MGR::IsCreated())
        return;
    const dsVECTOR_PARAM_LIST params = OneValue(key, value, isBool);
    dsEVENT_MGR::FireEvent(dsEVENT_MGR::RegisterEventByText(name), &params);
}

void droVAVOZU_HOST::FireHudEvent(const char* name, const char* key, int value, bool isBool)
{
    if (dsPIPE_MGR* pipes = dsGetPipeMgr())
        pipes->FireEvent(dsSTRID("hud"), dsSTRID(name), OneValue(key, value, isBool));
}

// --- entities -------------------------------------------------------------------------------

void* droVAVOZU_HOST::ResolveActor(const dsSTRING& name)
{
    // Walks the running actors and takes the first entity with this name, so of two entities with
    // one name the later is not reached. Actors that are not entities are passed over.
    iaIACTOR_ITERATOR it;
    for (it.Start(); it.Get(); it.Next())
        if (auto* entity = dynamic_cast<entENTITY*>(it.Get()); entity && entity->GetName() == name.CStr())
            return droVavozuEntityRef(entity);
    return nullptr;
}

void* droVAVOZU_HOST::FindEntity(const dsSTRING& name)
{
    // Unlike ResolveActor, this goes by the name of the scene instance and then takes its entity.
    objSCENE* scene = objGetScene();
    objINSTANCE* instance = scene ? scene->FindInstance(name.CStr()) : nullptr;
    return instance ? droVavozuEntityRef(instance->GetEntity()) : nullptr;
}

// Every entity is an interactive actor.
bool droVAVOZU_HOST::IsInteractive(void* entity) { return droVavozuEntity(entity) != nullptr; }

bool droVAVOZU_HOST::IsHidden(void* entity)
{
    entENTITY* e = droVavozuEntity(entity);
    const objINSTANCE* instance = e ? e->GetInstance() : nullptr;
    // A missing entity counts as hidden. Otherwise either mark is enough: the entity's own flag or
    // its instance being hidden.
    return !e || (e->GetEntityFlags() & entFLAG_HIDDEN) || (instance && instance->IsHidden());
}

void* droVAVOZU_HOST::CreateOwnedEntity(const gsVAVOZU_OWNED_ACTOR& owned, const dsSTRING& name)
{
    entINST_PARAMS params;
    params.name = name;
    params.section = owned.ps;
    // Tells a null section apart from one that is present but holds no keys.
    params.paramsPresent = !owned.ps.IsNull();
    // An empty template name is passed as null, meaning no template, and not as a template with an
    // empty name.
    entENTITY* entity = entCreateEntity(objGetScene(), owned.className.CStr(),
                                        owned.tplName.Length() > 0 ? owned.tplName.CStr() : nullptr, &params, 0);
    return droVavozuEntityRef(entity);
}

void droVAVOZU_HOST::QueueRemoval(void* entity)
{
    entENTITY* e = droVavozuEntity(entity);
    // The entity is not deleted here: it gets a termination message through the manager's queue.
    // One that is terminating, already queued for it or dead gets no second message.
    if (e && !(e->GetFlags() & (iaFLAG_TERMINATING | iaFLAG_TERM_QUEUED | iaFLAG_DEAD)))
        iaMANAGER::Get().QueueMessage(e, iaMSG_TERM, nullptr);
}

TVX_STAND_IN("droVAVOZU_HOST::StopAnimations", "stops an entity's animations through its body set (change -2)");
void droVAVOZU_HOST::StopAnimations(void*) {}

TVX_STAND_IN("droVAVOZU_HOST::ReplaceCollision", "re-places a created entity's collision template at its instance");
void droVAVOZU_HOST::ReplaceCollision(void*) {}

TVX_STAND_IN("droVAVOZU_HOST::BodySet", "the animation layers of an entity's instance; no instance has a body set yet");
gsVAVOZU_BODY_SET* droVAVOZU_HOST::BodySet(void*) { return nullptr; }

TVX_STAND_IN("droVAVOZU_HOST::SetActorTime", "sets the time of the cinematic actor's baked scene animation");
void droVAVOZU_HOST::SetActorTime(void*, float) {}

void droVAVOZU_HOST::AttachToNode(void* entity, const m3dMATR& nodeWorld)
{
    objINSTANCE* instance = entInstanceOf(droVavozuEntity(entity));
    // An instance that has a matrix keeper is left where it is. SetWorldMatrix makes no such test
    // and sets the matrix in either case.
    if (instance && !instance->GetMatrixKeeper())
        instance->SetMatrix(nodeWorld, 0);
}

void droVAVOZU_HOST::SetWorldMatrix(void* entity, const m3dMATR& world)
{
    if (objINSTANCE* instance = entInstanceOf(droVavozuEntity(entity)))
        instance->SetMatrix(world, 0);
}

// --- players, camera and view ---------------------------------------------------------

void droVAVOZU_HOST::SetPlayersHidden(bool hidden)
{
    gsPLAYER_LIST& players = gsGetPlayerList();
    for (int32_t i = 0; i < players.GetCount(); ++i) {
        const gsPLAYER* player = players.GetPlayer(i);
        // A player without an entity gives null and is skipped, so the remaining players are still
        // handled.
        auto* entity = player ? dynamic_cast<entENTITY*>(player->entity) : nullptr;
        if (!entity)
            continue;
        if (hidden)
            entity->Hide();
        else
            entity->Show();
    }
}

TVX_STAND_IN("droVAVOZU_HOST::QuietLocalPlayers",
             "stops \"player_low_health_loop\" on each local player (the UI desaturation stop is made)");
void droVAVOZU_HOST::QuietLocalPlayers()
{
    const int32_t locals = gsGetPlayerList().GetLocalCount();
    // The slot number also selects the post-processing slot, so the loop ends at the smaller of
    // the two counts.
    for (int32_t slot = 0; slot < locals && slot < gsrPOSTPROC::SLOT_COUNT; ++slot)
        gsrGetPostProc().RequestStop(PP_UI_DESATURATION, slot);
}

bool droVAVOZU_HOST::GetMainCamera(float& fov, float& aspect)
{
    const m3dCAMERA* camera = MainCamera();
    // On failure fov and aspect keep what the caller put in them.
    if (!camera)
        return false;
    fov = camera->GetFovDeg();
    aspect = camera->GetAspect();
    return true;
}

void droVAVOZU_HOST::SetMainCameraFov(float fov)
{
    if (m3dCAMERA* camera = MainCamera())
        camera->SetFovDeg(fov);
}

void droVAVOZU_HOST::SetMainCameraAspect(float aspect)
{
    if (m3dCAMERA* camera = MainCamera())
        camera->SetAspect(aspect);
}

void droVAVOZU_HOST::PlaceMainCamera(const m3dMATR& placement)
{
    m3dCAMERA* camera = MainCamera();
    if (!camera)
        return;
    // Cuts the first three numbers out of a matrix row. Rows 0 to 2 hold the axes and row 3 the
    // position, as RequestSound reads it too.
    const auto row = [&placement](int r) -> m3dV { return {placement.m[r][0], placement.m[r][1], placement.m[r][2]}; };
    // The arguments are not in row order: position first, then rows 1, 0 and 2. For an unrotated
    // placement at (5, 2, 0) they are (5, 2, 0), (0, 1, 0), (1, 0, 0) and (0, 0, 1).
    camera->SetAxes(row(3), row(1), row(0), row(2));
}

// Square pixels: the pixel aspect is 1.
float droVAVOZU_HOST::ViewAspect()
{
    const vidDRIVER* driver = vidGetDriver();
    if (!driver)
        return 0.75f;
    const vidSETTINGS& settings = driver->GetCurrentSettings();
    const gsENGINE_CONTROL* control = gsGetEngineControl();
    const float split = control && control->IsSplitScreen() ? 0.5f : 1.0f;
    // The aspect is height over width: 1920 by 1080 gives 0.5625, and a split screen, with half
    // the height, 0.28125. A width of 0 would divide by zero, so it gives 0.75, as a missing
    // driver does.
    return settings.width > 0 ? static_cast<float>(settings.height) * split / static_cast<float>(settings.width)
                              : 0.75f;
}

void droVAVOZU_HOST::SetCinematicView(bool on)
{
    gsrRENDERER* renderer = gsrGetRenderer();
    if (!renderer)
        return;
    // Two warm-up frames are asked for on entering and on leaving the cinematic view; the view cut
    // is asked for on leaving alone.
    renderer->warmupFrames.store(2);
    renderer->cinematicMode.store(on ? 1 : 0);
    if (!on)
        renderer->viewCut.store(1);
}

TVX_STAND_IN("droVAVOZU_HOST::PollInput",
             "the first active user whose input context triggered \"stop_cinematic\" or \"pause_cinematic\"");
gsVAVOZU_INPUT droVAVOZU_HOST::PollInput() { return gsVAVOZU_INPUT::NONE; }

void droVAVOZU_HOST::AddShake(float tGrow, float max, float tReduce, float scale)
{
    camSHAKE_TIME_LIMITS limits;
    limits.growTime = tGrow;
    limits.keepTime = max;
    limits.reduceTime = tReduce;
    limits.isDefault = false;
    m_shakes.StartSimple(scale, limits, true, dsSTRID());
}

void droVAVOZU_HOST::AdvanceShake(float frameTime)
{
    // Moves the running shakes on by the frame's time. Showing them is a separate step,
    // ApplyShake.
    m_shakes.UpdateForCamera(MainCamera(), frameTime, m_shakeLibrary);
}

void droVAVOZU_HOST::ApplyShake()
{
    // Belongs after PlaceMainCamera in a frame: that call sets the camera's position and axes
    // outright and would overwrite a shake applied before it.
    if (m3dCAMERA* camera = MainCamera())
        m_shakes.ApplyToCamera(*camera);
}

// --- sound ---------------------------------------------------------------------------------

// Under a cinematic the sound system refuses sounds of quiet categories.
void droVAVOZU_HOST::SetSoundCinematic(bool on)
{
    if (snd::SYSTEM* sound = snd::GetSystem())
        sound->SetFlags(snd::SYSTEM_REFUSE_QUIET, on);
}

// The owner tag of the cinematics' entries in the sound system's preload list.
static dsSTRID droVavozuSoundGroup() { return dsSTRID("cinematic"); }

// Preloads the sound at the node's world position (the entity's own place
// when there is no node).
bool droVAVOZU_HOST::RequestSound(dsSTRID sound, void* entity, void* node, bool retain)
{
    snd::SYSTEM* system = snd::GetSystem();
    if (!system)
        return false;
    snd::PLAY_PARAMS request;
    // The node wins over the entity. With neither, the request keeps the position it was
    // constructed with.
    if (node) {
        const m3dMATR& world = static_cast<const m3dOBJECT*>(node)->GetWorld();
        for (int axis = 0; axis < 3; ++axis)
            request.position[axis] = world.m[3][axis];
    } else if (entENTITY* e = droVavozuEntity(entity)) {
        m3dV position;
        m3dV direction;
        e->GetPosDir(position, direction);
        request.position[0] = position.x;
        request.position[1] = position.y;
        request.position[2] = position.z;
    }
    snd::BUFFER* buffer = nullptr;
    // The buffer is asked for only when it is to be retained; otherwise null is passed and this
    // host has no reference to give back.
    if (!system->PreloadBuffer(sound, &request, droVavozuSoundGroup(), retain ? &buffer : nullptr))
        return false;
    // The reference stays in this list until WaitSounds releases it, so a retained request needs a
    // later WaitSounds call.
    if (retain && buffer)
        m_retainedSounds.push_back(buffer);
    return true;
}

// Pre-starts each retained sound (paused, its data loaded) and drops the
// reference this host held; the preload list keeps its own.
uint32_t droVAVOZU_HOST::WaitSounds()
{
    const uint32_t start = dsGetTimeMs();
    std::vector<snd::BUFFER*> retained;
    // The swap empties the member before the loop, so a second call finds nothing and no reference
    // is released twice.
    retained.swap(m_retainedSounds);
    for (snd::BUFFER* buffer : retained) {
        buffer->Prestart();
        buffer->ReleaseBufferRef();
    }
    // The unsigned difference stays right when the millisecond counter wraps: from 0xFFFFFFF0 to
    // 0x10 is 32 ms.
    return dsGetTimeMs() - start;
}

void droVAVOZU_HOST::ReleaseSoundGroup()
{
    // Lets go of what was preloaded under the cinematics' tag. References still held in
    // m_retainedSounds are not touched; WaitSounds gives those back.
    if (snd::SYSTEM* system = snd::GetSystem())
        system->ReleasePreloaded(droVavozuSoundGroup());
}

TVX_STAND_IN("droVAVOZU_HOST::PlaySound", "plays a sound on an entity's object with subtitles");
void droVAVOZU_HOST::PlaySound(void*, dsSTRID, const dsSTRING&) {}

TVX_STAND_IN("droVAVOZU_HOST::StopSound", "stops a sound on an entity");
void droVAVOZU_HOST::StopSound(void*, dsSTRID, int) {}

TVX_STAND_IN("droVAVOZU_HOST::RemoveSubtitle", "removes a voice-over's subtitle");
void droVAVOZU_HOST::RemoveSubtitle(dsSTRID) {}

TVX_STAND_IN("droVAVOZU_HOST::UpdateSound", "runs one sound-system update with the frame time");
void droVAVOZU_HOST::UpdateSound(float) {}

// --- the level and the frame -------------------------------------------------------------

bool droVAVOZU_HOST::LevelUnloading()
{
    const gsLEVEL* level = gsGetLevel();
    // Without a level the answer is false, the same as for a level that is not unloading.
    return level && (level->GetLevelFlags() & gsLEVEL_FLAG_UNLOADING);
}

float droVAVOZU_HOST::FrameTime() { return gsFRAME_STATE::GetFrameTime(); }
