// The level loader: gsLEVEL::LoadLevel and gsLEVEL::UnloadLevel.
//
// A load runs synchronously on the main thread inside message 1003: it
// unloads the old level, reads the new level's scene, loads its class
// database, places its instances, tells every actor that the level starts
// and runs "init_level" on every job thread. The loading pump
// (apKeepAliveDuringLoad with -1) keeps the loading screen alive between
// the steps.
#include "engine/levelsys/gs_level_loader.h"

#include "engine/actor/brand.h"
#include "engine/actor/dom_system.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_manager.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/draw/rnd_submit_job.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_event_index.h"
#include "engine/ds/ds_param_list.h"
#include "engine/fsm/fsm_event_map.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/jbm/jbm_manager.h"
#include "engine/level/gs_level.h"
#include "engine/level/gs_level_files.h"
#include "engine/level/gs_level_hooks.h"
#include "engine/level/gs_level_loading.h"
#include "engine/level/gs_level_object_load.h"
#include "engine/level/gs_level_object_prep.h"
#include "engine/level/gs_level_path.h"
#include "engine/level/gs_level_script_names.h"
#include "engine/level/gs_level_switch.h"
#include "engine/level/lvl_static_world.h"
#include "engine/level/lvl_template_library.h"
#include "engine/levelsys/gs_level_objects.h"
#include "engine/levelsys/gs_level_system.h"
#include "engine/m3d/m3d_release.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/os/ap_keep_alive.h"
#include "engine/os/os_crash.h"
#include "engine/os/os_stand_in.h"
#include "engine/ps/ps_array.h"
#include "engine/render/gsr_named_blob.h"
#include "engine/render/gsr_renderer.h"
#include "engine/ssl/ssl_compile_error.h"
#include "engine/ssl/ssl_lex.h"
#include "engine/ssl/ssl_system.h"

#include <strings.h>

#include <new>

namespace {
gsLEVEL_LOADER_HOOKS gHooks;
const dsEVENT_INDEX gLevelLoadedEvent("level_loaded");

// Instances the unload keeps whatever their binding.
constexpr uint32_t kInstanceKeptOnUnload = 0x1000;
// Frame mode bits a level end clears.
constexpr uint32_t kLevelModeBits = 0x1FF;
// Message 1014 pumps before every this many actors.
constexpr int32_t kPumpEvery = 100;

void Pump() { apKeepAliveDuringLoad(-1.0f); }

enum class PUMP { NEVER, EACH_ACTOR, EVERY_HUNDRED };

bool IsLive(const iaOBJECT* object)
{
    return !(object->GetFlags() & (iaFLAG_TERMINATING | iaFLAG_TERM_QUEUED | iaFLAG_DEAD));
}

// Sends the message to every actor in ascending update priority, skipping
// those terminating, queued for termination or dead, and (unless
// withSuspended) those suspended. Skipped actors count for the pumping.
void SendToEveryActor(int32_t id, PUMP pump, bool withSuspended, intptr_t data = 0)
{
    iaMANAGER& manager = iaMANAGER::Get();
    iaPOSITION position;
    int32_t visited = 0;
    for (manager.First(position); position.object; manager.Next(position)) {
        iaOBJECT* object = position.object;
        ++visited;
        if (pump == PUMP::EACH_ACTOR || (pump == PUMP::EVERY_HUNDRED && visited % kPumpEvery == 0))
            Pump();
        if (!IsLive(object))
            continue;
        if (!withSuspended && object->GetSuspendMask() != 0)
            continue;
        iaSendMessage(object, id, data, nullptr);
    }
}

void RunOnEveryThread(jbmJOB* job)
{
    if (!job)
        return;
    jbmMANAGER& jobs = jbmMANAGER::Get();
    jobs.AddJob(jbmMASK_ALL, job);
    jobs.WaitJobs(jbmMASK_ALL);
}

void FireLevelLoaded()
{
    if (!dsEVENT_MGR::IsCreated())
        return;
    const int32_t event = gLevelLoadedEvent.Get();
    if (event < 0)
        return;
    dsFIXED_PARAM_LIST<1> params;
    params.Add(dsSTRID("param"), dsDATA::FromString(gsLevelBaseName(gsCurrentLevelPath())));
    dsEVENT_MGR::FireEvent(event, &params);
}

// The lexer of the name scan: after a character the lexer refuses, the
// scan goes on after it.
class NAME_SCAN_LEX : public sslLEX {
public:
    using sslLEX::sslLEX;
    // Steps over the current character; false at the end of the text.
    bool StepOver()
    {
        if (cursor - start >= limit || *cursor == 0)
            return false;
        ++cursor;
        current = cursor - start >= limit ? 0 : static_cast<signed char>(*cursor);
        return true;
    }
};

// The names a container script refers to with a leading "$", without it.
// Characters the lexer refuses are stepped over; a string left open ends
// the scan (the script compiler reports both when the container compiles).
void CollectScriptNames(const dsSTRING& script)
{
    NAME_SCAN_LEX lex(script.CStr(), script.Length());
    for (;;) {
        try {
            lex.Next(true);
        } catch (const sslERROR&) {
            if (!lex.StepOver())
                return;
            continue;
        }
        if (lex.Is(TK_EOF))
            return;
        if (lex.Is(TK_OBJECT_IDENTIFIER))
            gsAddLevelScriptName(lex.Text().CStr());
    }
}

// The scaled world matrix of the new scene's anchor: its instance's, or,
// before the instances are placed, its instance record's (names compared
// ignoring letter case, as the scene's instance lookup does).
bool FindNewAnchor(const char* name, m3dMATR& out)
{
    objSCENE* scene = objGetScene();
    if (!scene)
        return false;
    if (objINSTANCE* anchor = scene->FindInstance(name)) {
        anchor->GetScaledMatrix(out);
        return true;
    }
    for (const objINSTANCE_RECORD& record : scene->instanceRecords)
        if (strcasecmp(record.keyName.CStr(), name) == 0) {
            out = record.matrix;
            return true;
        }
    return false;
}

// Step of the loading trace.
void LoadStep(int step) { gsReportLevelStep(false, step); }
void UnloadStep(int step) { gsReportLevelStep(true, step); }

void RunHook(gsLEVEL_HOOK point, bool hasRequest = false, bool sameLevel = false)
{
    gsLEVEL_HOOK_ARGS args;
    args.point = point;
    args.hasRequest = hasRequest;
    args.sameLevel = sameLevel;
    gsRunLevelHooks(args);
}

// The class descriptions again under the current macro set.
void ReloadClasses()
{
    if (BRAND_LIST* brands = BRAND_LIST::Existing())
        brands->Reload();
}

// Marks every object of the level tree as a level object; the scene
// bounds are the box of the level tree.
bool ComputeSceneBounds(objSCENE& scene)
{
    if (!scene.staticRoot)
        return false;
    m3dOBJECT::SetFlagsTree(scene.staticRoot, m3dOBJ_LEVEL_OBJECT);
    for (m3dOBJECT* object : scene.staticObjects)
        if (object)
            object->flags |= m3dOBJ_LEVEL_OBJECT;
    m3dBOX box;
    if (!m3dOBJECT::GetTreeBoxOrPivot(scene.staticRoot, box, nullptr, nullptr, nullptr))
        return false;
    scene.SetBounds(&box);
    return true;
}

// The entities (the actors of the entity kind) in update order.
template <class VISIT>
void ForEachEntity(VISIT visit)
{
    iaMANAGER& manager = iaMANAGER::Get();
    iaPOSITION position;
    for (manager.First(position); position.object; manager.Next(position))
        if (auto* entity = dynamic_cast<entENTITY*>(position.object))
            visit(*entity);
}

bool Contains(const dsVECTOR<dsWEAK_REF<iaIACTOR>>& list, const iaIACTOR* actor)
{
    for (const dsWEAK_REF<iaIACTOR>& item : list)
        if (item.Get() == actor)
            return true;
    return false;
}
}   // namespace

void gsCollectLevelScriptNames(const psSECTION& sceneParams)
{
    gsClearLevelScriptNames();
    const psARRAY containers = sceneParams.GetArray("script_containers");
    for (int i = 0; i < containers.Count(); ++i)
        CollectScriptNames(containers.GetSection(i).GetStringDef("script", dsSTRING()));
}

void gsSetLevelLoaderHooks(const gsLEVEL_LOADER_HOOKS& hooks) { gHooks = hooks; }

void gsSendToEveryLiveActor(int32_t id) { SendToEveryActor(id, PUMP::NEVER, false); }

const gsLEVEL_LOADER_HOOKS& gsGetLevelLoaderHooks() { return gHooks; }

void gsCreateLevelScriptObjects(const psSECTION& sceneParams, dsVECTOR<sslOBJ_REF>& out)
{
    sslSystem* system = sslGetSystem();
    if (!system)
        return;
    const psARRAY containers = sceneParams.GetArray("script_containers");
    for (int i = 0; i < containers.Count(); ++i) {
        const psSECTION container = containers.GetSection(i);
        const dsSTRING name = container.GetStringDef("name", dsSTRING());
        const dsSTRING script = container.GetStringDef("script", dsSTRING());
        const sslCLASS_REF cls = system->CreateClass(sslCLASS_REF());
        sslOBJ_REF object = system->CreateObject(cls, name.CStr(), nullptr);
        if (object.IsNull())
            continue;
        const dsSTRING context = dsStrConcat("parsing script container ", name);
        object.ParseScript(script.CStr(), context.CStr());
        out.Push(object);
    }
}

dsSTRING gsLevelClassDbPath(const char* levelPath)
{
    dsSTRING path(levelPath ? levelPath : "");
    if (path.IsEmpty())
        return path;
    const int dot = path.ReverseFind(".");
    const int slash = path.ReverseFind("/") > path.ReverseFind("\\") ? path.ReverseFind("/") : path.ReverseFind("\\");
    if (dot > slash)
        path = path.Substr(0, dot);
    path += ".clsdb";
    return path;
}

bool gsLEVEL::LoadLevel(gsLEVEL_REQUEST& request)
{
    m_loadError.Clear();
    m_refusedTemplates.Clear();
    if (DoLoadLevel(request)) {
        FireLevelLoaded();
        return true;
    }
    UnloadLevel(nullptr);
    gsSetLevelLoading(false);
    return false;
}

TVX_STAND_IN("gsLEVEL::DoLoadLevel",
             "the level loader: the work of subsystems not built yet goes through level hooks nobody adds yet "
             "(physics, loading screen, texture progress, effects, sound zones, shadow maps); the "
             "scene bounds are the level tree's box; the lights are not ordered");
bool gsLEVEL::DoLoadLevel(gsLEVEL_REQUEST& request)
{
    LoadStep(1);
    RunHook(gsLEVEL_HOOK_PHYSICS_ENTER);
    const bool loaded = LoadScene(request);
    LoadStep(30);
    RunHook(gsLEVEL_HOOK_PHYSICS_LEAVE);
    return loaded;
}

// Load steps 2 to 29; false at the first failure (the level not started).
bool gsLEVEL::LoadScene(gsLEVEL_REQUEST& request)
{
    LoadStep(2);
    gsSetLevelLoading(true);
    RunHook(gsLEVEL_HOOK_LOADING_SCREEN_SHOW);
    Pump();
    Pump();
    LoadStep(3);
    TakeAnchor(&request);
    Pump();
    LoadStep(4);
    UnloadLevel(&request);
    Pump();

    LoadStep(5);
    gsSetCurrentLevelPath(request.GetLevelPath());
    RunHook(gsLEVEL_HOOK_LEVEL_POOLS_RESET);
    // The new level's animation managers load their projects again.
    RunHook(gsLEVEL_HOOK_ANIM_PROJECTS_CLEAR);
    // The appearance code prepares its per-model data again as models are used.
    RunHook(gsLEVEL_HOOK_MODEL_DATA_CLEAR);
    // The new level's state-machine descriptions are read again on first
    // use; those its smart-object descriptions held go with them.
    RunHook(gsLEVEL_HOOK_SMART_DESCS_CLEAR);
    fsmLibrary().ClearDescs();
    RunHook(gsLEVEL_HOOK_PHYSICS_WORLD_CREATE);
    LoadStep(6);
    objSCENE* scene = objGetScene();
    if (!scene) {
        m_loadError = "no scene to read into";
        RunHook(gsLEVEL_HOOK_PHYSICS_WORLD_RELEASE);
        return false;
    }
    // What a failed load read, and the templates the file brings again,
    // go first; templates read from their own files stay.
    scene->UnloadLevel(true);
    scene->DropTemplates(true);
    m_sceneRead = true;
    // The scene file and the templates its list brings pass the object
    // tools' checks: one cut short or damaged refuses the level.
    if (!gsLoadLevelObjects(request.GetLevelPath(), GetPathScn(), *scene, m_loadError)) {
        RunHook(gsLEVEL_HOOK_PHYSICS_WORLD_RELEASE);
        return false;
    }
    LoadStep(7);
    if (!scene->staticRoot) {
        m_loadError = "its scene has no static geometry";
        RunHook(gsLEVEL_HOOK_PHYSICS_WORLD_RELEASE);
        return false;
    }
    gsSetCurrentScene(scene->staticRoot);
    LoadStep(8);
    RunHook(gsLEVEL_HOOK_TEXTURE_PROGRESS);
    LoadStep(9);
    if (!ComputeSceneBounds(*scene)) {
        m_loadError = "its scene has no bounds";
        gsSetLevelLoading(false);
        RunHook(gsLEVEL_HOOK_PHYSICS_WORLD_RELEASE);
        return false;
    }

    LoadStep(10);
    if (gHooks.loadClassDatabase) {
        m_loadingClassDb = true;
        gHooks.loadClassDatabase(gsLevelClassDbPath(request.GetLevelPath()).CStr());
        m_loadingClassDb = false;
    }
    RunHook(gsLEVEL_HOOK_EFFECT_DESCS_REFRESH);
    LoadStep(11);
    ApplyAnchor(&request);
    Pump();
    LoadStep(12);
    gsLevelPrepareLights(*scene);
    LoadStep(13);
    RunHook(gsLEVEL_HOOK_ROOT_REGISTER);
    PublishStaticWorld(*scene, request.GetLevelPath());
    // The level tree's objects take their flag words, light sets and
    // texture animations from their property texts before the draw list
    // and the instances are made (the collision types are the static
    // world's, from the same texts).
    gsLEVEL_OBJECTS& levelObjects = gsGetLevelObjects();
    levelObjects.PrepareLevelTree(scene->staticRoot);
    RunHook(gsLEVEL_HOOK_PHYSICS_BOUNDS);

    LoadStep(14);
    gsCollectLevelScriptNames(scene->params);
    LoadStep(15);
    RunHook(gsLEVEL_HOOK_SOUND_ZONES_RESET);
    LoadStep(16);
    gsLEVEL_DEFERRED_RECORDS deferred;
    gsLEVEL_HANDLED_CLASSES handled;
    gsLevelCreateObjects(*scene, deferred, &handled);
    // What the systems that claim classes took (the flares' "flare").
    if (osDebugOutputOn())
        osDebugPrint(dsStrFormat("%s\n", gsLevelHandledLine(handled).CStr()).CStr());
    // The level tree's domain nodes become domains before the loading
    // message, with which their systems settle them (a gravity domain finds
    // the entity that gives its direction).
    gsDomainWalkLevelScene(scene->staticRoot);
    LoadStep(17);
    // The level file is known before the loading message: the level-object
    // restorer looks for the records beside it then.
    gsSetRunningLevelFile(gsFindLevelFile(request.GetLevelPath(), GetPathScn()).CStr());
    SendToEveryActor(iaMSG_LEVEL_LOADING, PUMP::NEVER, false);
    LoadStep(18);
    gsCreateLevelScriptObjects(scene->params, m_scriptObjects);
    LoadStep(19);
    apKeepAliveDuringLoad(0.85f);
    LoadStep(20);
    gsLevelCreateHostObjects(*scene, deferred);
    // Every template the level prepared builds its collision shapes over the
    // physics world made at step 5, for its instances' queries.
    for (objTEMPLATE* tpl = scene->NextTemplate(nullptr); tpl; tpl = scene->NextTemplate(tpl))
        tpl->RegisterCollisionShapes();
    // The level tree and its instances exist: the object table, the draw
    // list, the bounds with the instances and the instance grids.
    scene->PrepareLevel();
    // How many texture animations the level's objects carry.
    levelObjects.ReportAnimations();
    RecordLevelFiles(*scene, request.GetLevelPath());
    StartLevel(request);
    return true;
}

// The running level's files for the tools (engine/level/gs_level_files.h):
// its scene file on disk ("" for a level from an archive alone), the
// template database folder and the templates the level holds (not the
// scene's default one), the first gsLEVEL_TEMPLATE_COUNT of them.
void gsLEVEL::RecordLevelFiles(const objSCENE& scene, const char* levelPath)
{
    gsSetRunningLevelFile(gsFindLevelFile(levelPath, GetPathScn()).CStr());
    gsSetTemplateDbFolder(GetPathDB());
    gsClearLevelTemplates();
    gsLEVEL_TEMPLATE_RECORD* records = gsGetLevelTemplates();
    int count = 0;
    for (objTEMPLATE* tpl = scene.NextTemplate(nullptr); tpl && count < gsLEVEL_TEMPLATE_COUNT;
         tpl = scene.NextTemplate(tpl)) {
        // The scene's default template has no file of its own.
        if (tpl->name.IsEmpty() || tpl->name == objTEMPLATE_DUMMY_NAME)
            continue;
        records[count].inUse = true;
        records[count].name = tpl->name;
        ++count;
    }
}

void gsLEVEL::ForgetLevelFiles()
{
    gsSetRunningLevelFile(nullptr);
    gsSetTemplateDbFolder(nullptr);
    gsClearLevelTemplates();
}

// The level tree's objects by node index (the scene's object table, made
// now for the physics world and again when the level is prepared) become
// the static world the physics world builds the level's static collision
// from. Its file is the level's scene file on disk, beside which that
// collision's cache lies: the level path, else the scene folder's file of
// the level's name (a level from an archive alone has none).
void gsLEVEL::PublishStaticWorld(objSCENE& scene, const char* levelPath)
{
    scene.RebuildObjectTable();
    m_staticWorld.ClearObjects();
    m_staticWorld.AddLevelObjects(scene.staticObjects);
    m_staticWorld.SetCount(scene.staticObjects.Count());
    m_staticWorld.SetFilePath(gsFindLevelFile(levelPath, GetPathScn()).CStr());
    lvlSetStaticWorld(&m_staticWorld);
}

// The static world goes before the level tree does.
void gsLEVEL::DropStaticWorld()
{
    if (lvlGetStaticWorld() == &m_staticWorld)
        lvlSetStaticWorld(nullptr);
    m_staticWorld.ClearObjects();
    m_staticWorld.SetCount(0);
    m_staticWorld.SetFilePath(nullptr);
}

// Load steps 21 to 29: the level starts.
void gsLEVEL::StartLevel(gsLEVEL_REQUEST& request)
{
    LoadStep(21);
    apSetState(APP_LEVEL_RUNNING);
    apClearState(APP_LEVEL_END);
    SendToEveryActor(iaMSG_LEVEL_STARTED, PUMP::EACH_ACTOR, true);
    LoadStep(22);
    SendToEveryActor(iaMSG_LEVEL_AFTER_START, PUMP::EVERY_HUNDRED, true);
    LoadStep(23);
    RunHook(gsLEVEL_HOOK_SHADOW_MAPS_LOAD);
    Pump();
    LoadStep(24);
    SendToEveryActor(iaMSG_LEVEL_AFTER_START2, PUMP::NEVER, false);
    LoadStep(25);
    if (request.notifyAfterStart) {
        gsFRAME_STATE::SetGameTime(0.0f);
        SendToEveryActor(iaMSG_PLAY_ACTIVE, PUMP::NEVER, false);
    }
    LoadStep(26);
    FilterNewEntities(request);
    LoadStep(27);
    gsrGetNamedBlobTable().Clear();
    apKeepAliveDuringLoad(1.0f);
    LoadStep(28);
    gsSetLevelLoading(false);
    RunOnEveryThread(gHooks.initLevelJob);
    LoadStep(29);
    RunHook(gsLEVEL_HOOK_PHYSICS_LEVEL_READY);
    RunHook(gsLEVEL_HOOK_CLASS_SECTION_CACHE);
    gsSetLevelLoaded(true);
}

// The new level's entities that the request's filter accepts end; then the
// filter finishes and goes.
void gsLEVEL::FilterNewEntities(gsLEVEL_REQUEST& request)
{
    gsENTITY_FILTER* filter = request.GetEntityFilter();
    if (!filter || !request.filterActive)
        return;
    dsVECTOR<entENTITY*> ending;
    ForEachEntity([&](entENTITY& entity) {
        if (entity.GetInstance() && IsLive(&entity) && !Contains(m_kept, &entity) && filter->Accepts(entity))
            ending.Push(&entity);
    });
    for (entENTITY* entity : ending)
        iaMANAGER::Get().RemoveObject(entity, this);
    filter->Finish();
    request.SetEntityFilter(nullptr);
}

void gsLEVEL::TakeAnchor(const gsLEVEL_REQUEST* request)
{
    if (!request || !*request->GetAnchorName()) {
        m_anchorName.Clear();
        m_anchorMatrix.SetIdentity();
        return;
    }
    const objSCENE* scene = objGetScene();
    objINSTANCE* anchor = scene ? scene->FindInstance(request->GetAnchorName()) : nullptr;
    if (!anchor)
        return;
    m_anchorName = request->GetAnchorName();
    anchor->GetScaledMatrix(m_anchorMatrix);
    // The anchor's own actor does not follow into the new level.
    if (entENTITY* bound = anchor->GetEntity())
        if (!(bound->GetFlags() & iaFLAG_TERMINATING))
            iaMANAGER::Get().RemoveObject(bound, this);
}

bool gsLEVEL::ApplyAnchor(gsLEVEL_REQUEST* request)
{
    if (m_anchorName.IsEmpty())
        return true;
    m3dMATR placed;
    if (!FindNewAnchor(m_anchorName.CStr(), placed))
        return false;
    m3dMATR transform;
    m3dMATR::InverseMul(m_anchorMatrix, placed, transform);
    if (request && request->filterActive && request->GetEntityFilter())
        request->GetEntityFilter()->SetTransform(transform);
    SendToEveryActor(entMSG_MATRIX, PUMP::NEVER, false, reinterpret_cast<intptr_t>(&transform));
    return true;
}

void gsLEVEL::OnObjectsCreated() { RunHook(gsLEVEL_HOOK_OBJECTS_CREATED); }

void gsLEVEL::OnLevelStarted()
{
    if (objSCENE* scene = objGetScene()) {
        gsLEVEL_HOOK_ARGS args;
        args.point = gsLEVEL_HOOK_INSTANCE_REGISTER;
        for (objINSTANCE* instance = scene->NextInstance(nullptr); instance; instance = scene->NextInstance(instance)) {
            args.instance = instance;
            gsRunLevelHooks(args);
        }
    }
    RunHook(gsLEVEL_HOOK_MANAGERS_TAKE_SCENE);
    RunHook(gsLEVEL_HOOK_VISIBILITY_START);
    if (gsrRENDERER* renderer = gsrGetRenderer()) {
        renderer->nearDist = 0.1f;
        renderer->farDist = 10000.0f;
        renderer->warmupFrames.store(2, std::memory_order_relaxed);
    }
    RunHook(gsLEVEL_HOOK_HDR_LEVEL_START);
    RunHook(gsLEVEL_HOOK_ANIM_COLLISION);
    RunHook(gsLEVEL_HOOK_LIGHT_LISTS);
}

void gsLEVEL::OnLevelEnded() { RunHook(gsLEVEL_HOOK_VISIBILITY_RELEASE); }

TVX_STAND_IN("gsLEVEL::UnloadLevel", "the level unload: the work of subsystems not built yet goes through level "
                                     "hooks nobody adds yet (physics, sound, shadow maps, post-processing, effects, "
                                     "render and light managers, pending loads); kept entities are not detached "
                                     "from their holders");
void gsLEVEL::UnloadLevel(gsLEVEL_REQUEST* request)
{
    const bool sameLevel = apTestState2(APP_SAME_LEVEL);
    UnloadStep(1);
    RunHook(gsLEVEL_HOOK_PHYSICS_ENTER);
    RunHook(gsLEVEL_HOOK_OBJECT_PENDING_CLEAR);
    m_levelFlags |= gsLEVEL_FLAG_UNLOADING;
    gsSetLevelStateBits(gsLEVEL_STATE_UNLOADING, true);
    UnloadStep(2);
    if (!apTestState(APP_LEVEL_RUNNING)) {
        RunHook(gsLEVEL_HOOK_ASYNC_LOADS_CANCEL);
        ReloadClasses();
        // What a load that failed read of its scene file goes.
        objSCENE* scene = objGetScene();
        if (m_sceneRead && scene && scene->GetInstanceCount() == 0) {
            rndWaitSubmitJob();
            gsSetCurrentScene(nullptr);
            scene->UnloadLevel();
            scene->DropTemplates(false);
            lvlTEMPLATE_LIBRARY::Get().Clear();
            m_sceneRead = false;
        }
    } else {
        UnloadStep(3);
        RunOnEveryThread(gHooks.termLevelJob);
        apClearState(APP_LEVEL_RUNNING);
        gsSetLevelLoaded(false);
        ForgetLevelFiles();
        if (objSCENE* scene = objGetScene())
            UnloadScene(*scene, request, sameLevel);
    }
    UnloadStep(11);
    m_levelFlags &= ~gsLEVEL_FLAG_UNLOADING;
    gsSetLevelStateBits(gsLEVEL_STATE_UNLOADING, false);
    RunHook(gsLEVEL_HOOK_PHYSICS_LEAVE);
}

// Unload steps 4 to 10.
void gsLEVEL::UnloadScene(objSCENE& scene, gsLEVEL_REQUEST* request, bool sameLevel)
{
    const bool withRequest = request != nullptr;
    UnloadStep(4);
    KeepEntities(request);

    UnloadStep(5);
    if (sslSystem* system = sslGetSystem())
        for (const sslOBJ_REF& object : m_scriptObjects)
            system->RemoveObject(object);
    m_scriptObjects.Clear();
    RunHook(gsLEVEL_HOOK_LEVEL_POOLS_RESET, withRequest, sameLevel);
    RunHook(gsLEVEL_HOOK_SHADOW_MAPS_UNLOAD, withRequest, sameLevel);
    RunHook(gsLEVEL_HOOK_POSTPROC_STOP, withRequest, sameLevel);
    RunHook(gsLEVEL_HOOK_VIDEO_LEVEL_RELEASE, withRequest, sameLevel);
    UnloadStep(6);
    RunHook(gsLEVEL_HOOK_SOUND_LEVEL_END, withRequest, sameLevel);

    UnloadStep(7);
    gsFRAME_STATE::ClearPendingMode(kLevelModeBits);
    if (gHooks.applyPendingMode)
        gHooks.applyPendingMode();
    SendToEveryActor(iaMSG_LEVEL_ENDED, PUMP::NEVER, true);

    UnloadStep(8);
    EndEntities();

    UnloadStep(9);
    rndWaitSubmitJob();
    for (int32_t slot = 0; slot < objSCENE_INSTANCE_SLOTS; ++slot) {
        objINSTANCE* instance = scene.GetInstance(slot);
        if (instance && !instance->GetEntity() && !(instance->GetFlags() & kInstanceKeptOnUnload))
            scene.RemoveInstance(instance);
    }
    if (!sameLevel)
        RunHook(gsLEVEL_HOOK_RENDER_RELEASE_ROOT, withRequest, sameLevel);
    RunHook(gsLEVEL_HOOK_EFFECTS_RESET, withRequest, sameLevel);
    RunHook(gsLEVEL_HOOK_LIGHTS_RESET, withRequest, sameLevel);
    gsSetCurrentScene(nullptr);
    DropStaticWorld();
    scene.UnloadLevel(sameLevel);
    if (!sameLevel) {
        RunHook(gsLEVEL_HOOK_INSTANCE_WALK, withRequest, sameLevel);
        scene.DropTemplates(false);
        lvlTEMPLATE_LIBRARY::Get().Clear();
    }
    m_sceneRead = false;

    UnloadStep(10);
    RunHook(gsLEVEL_HOOK_RENDER_RELEASE_SCENE, withRequest, sameLevel);
    RunHook(gsLEVEL_HOOK_PHYSICS_LEVEL_RELEASE, withRequest, sameLevel);
    iaMANAGER& manager = iaMANAGER::Get();
    manager.Purge();
    manager.Flush();
    manager.ClearQueues();
    RunHook(gsLEVEL_HOOK_ASYNC_LOADS_CANCEL, withRequest, sameLevel);
    RunHook(gsLEVEL_HOOK_POOLED_OBJECTS_RELEASE, withRequest, sameLevel);
    ReloadClasses();
    RunHook(gsLEVEL_HOOK_TEMPLATE_LISTS_RELEASE, withRequest, sameLevel);
    RunHook(gsLEVEL_HOOK_ANIM_PRELOAD_CLEAR, withRequest, sameLevel);
    RunHook(gsLEVEL_HOOK_ASYNC_LOADS_CANCEL_2, withRequest, sameLevel);
    RunHook(gsLEVEL_HOOK_MATERIAL_LEVEL_RELEASE, withRequest, sameLevel);
    if (!sameLevel)
        RunHook(gsLEVEL_HOOK_BRAND_DESCS_RELEASE, withRequest, sameLevel);
    RunHook(gsLEVEL_HOOK_MATH_DEFERRED, withRequest, sameLevel);
    // What was made on first use belongs to the level that used it: the
    // lazily made singletons and the class event maps go with its objects
    // and are made again on their next use.
    ReleaseRegisteredGlobals();
    fsmReleaseEventMaps();
}

// Entities whose class keeps them on a reload are kept with any request;
// the request's active filter keeps those it accepts.
void gsLEVEL::KeepEntities(gsLEVEL_REQUEST* request)
{
    m_kept.Clear();
    if (!request)
        return;
    gsENTITY_FILTER* filter = request->filterActive ? request->GetEntityFilter() : nullptr;
    ForEachEntity([&](entENTITY& entity) {
        if (entity.IsKeptOnReload())
            m_kept.Push(dsWEAK_REF<iaIACTOR>(&entity));
        else if (filter && entity.GetInstance() && filter->Accepts(entity))
            m_kept.Push(dsWEAK_REF<iaIACTOR>(&entity));
    });
}

// Every entity not kept ends (terminated by the level object).
void gsLEVEL::EndEntities()
{
    dsVECTOR<entENTITY*> ending;
    ForEachEntity([&](entENTITY& entity) {
        if (!Contains(m_kept, &entity) && !(entity.GetFlags() & iaFLAG_DEAD))
            ending.Push(&entity);
    });
    for (entENTITY* entity : ending)
        iaMANAGER::Get().RemoveObject(entity, this);
}
