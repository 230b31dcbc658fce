// The level loader: gsLEVEL::LoadLevel and gsLEVEL::UnloadLevel.
//
// A load runs synchronously on the main thread inside message 1003: it
// unloads the old level, reads the new level's scene, loads its class
// database, places its instances, tells every actor that the level starts
// and runs "init_level" on every job thread. The loading pump
// (apKeepAliveDuringLoad with -1) keeps the loading screen alive between
// the steps.
#include "engine/levelsys/gs_level_loader.h"

#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_manager.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/draw/rnd_submit_job.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_param_list.h"
#include "engine/jbm/jbm_manager.h"
#include "engine/level/gs_level.h"
#include "engine/level/gs_level_loading.h"
#include "engine/level/gs_level_path.h"
#include "engine/level/gs_level_script_names.h"
#include "engine/level/gs_level_switch.h"
#include "engine/level/lvl_template_library.h"
#include "engine/levelsys/gs_level_system.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/os/ap_keep_alive.h"
#include "engine/os/os_stand_in.h"
#include "engine/ps/ps_array.h"
#include "engine/ssl/ssl_compile_error.h"
#include "engine/ssl/ssl_lex.h"

#include <strings.h>

#include <new>

namespace {
gsLEVEL_LOADER_HOOKS gHooks;
int32_t gLevelLoadedEvent = -1;

// Instances the unload keeps whatever their binding.
constexpr uint32_t kInstanceKeptOnUnload = 0x1000;
// Frame mode bits a level end clears.
constexpr uint32_t kLevelModeBits = 0x1FF;
// Message 1014 pumps before every this many actors.
constexpr int32_t kPumpEvery = 100;

void Pump() { apKeepAliveDuringLoad(-1.0f); }

enum class PUMP { NEVER, EACH_ACTOR, EVERY_HUNDRED };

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
        if (object->GetFlags() & (iaFLAG_TERMINATING | iaFLAG_TERM_QUEUED | iaFLAG_DEAD))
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
    if (gLevelLoadedEvent < 0)
        gLevelLoadedEvent = dsEVENT_MGR::RegisterEventByText("level_loaded");
    if (gLevelLoadedEvent < 0)
        return;
    dsFIXED_PARAM_LIST<1> params;
    params.Add(dsSTRID("param"), dsDATA::FromString(gsLevelBaseName(gsCurrentLevelPath())));
    dsEVENT_MGR::FireEvent(gLevelLoadedEvent, &params);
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

// Places an instance for every instance record whose template is known;
// records without one are skipped.
void CreateLevelInstances(objSCENE& scene)
{
    lvlTEMPLATE_LIBRARY& library = lvlTEMPLATE_LIBRARY::Get();
    for (const objINSTANCE_RECORD& record : scene.instanceRecords) {
        Pump();
        const lvlTEMPLATE* tpl = library.Find(record.thirdName.CStr());
        if (!tpl || !tpl->object)
            continue;
        objINSTANCE* instance = scene.CreateInstance(tpl->object, nullptr);
        if (!instance)
            continue;
        if (!record.keyName.IsEmpty())
            instance->SetName(record.keyName.CStr());
        instance->SetMatrix(record.matrix);
        instance->Show();
    }
}

// A fresh scene in place of one whose level ended: what the old file read
// (static geometry, templates, records) goes with it.
void ReplaceScene(objSCENE* old)
{
    auto* fresh = new (std::nothrow) objSCENE;
    if (!fresh)
        return;
    objSetScene(fresh);
    delete old;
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

const gsLEVEL_LOADER_HOOKS& gsGetLevelLoaderHooks() { return gHooks; }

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
    if (DoLoadLevel(request)) {
        FireLevelLoaded();
        return true;
    }
    UnloadLevel(nullptr);
    gsSetLevelLoading(false);
    return false;
}

TVX_STAND_IN(
    "gsLEVEL::DoLoadLevel",
    "the level loader: no physics world, loading screen, anchor transform to the entity filter, light preparation, "
    "script "
    "containers' script objects, host-only objects, entity filter or named-blob clearing; reads the scene, loads the "
    "class "
    "database, gathers the script-referenced names, places the instances, starts the actors and runs \"init_level\"");
bool gsLEVEL::DoLoadLevel(gsLEVEL_REQUEST& request)
{
    gsSetLevelLoading(true);
    Pump();
    Pump();
    TakeAnchor(&request);
    Pump();
    UnloadLevel(&request);
    Pump();

    gsSetCurrentLevelPath(request.GetLevelPath());
    objSCENE* scene = objGetScene();
    if (!scene)
        return false;
    m_sceneRead = true;
    if (!gsLevelSwitchPackages(request.GetLevelPath(), *scene))
        return false;
    if (!scene->staticRoot)
        return false;
    gsSetCurrentScene(scene->staticRoot);

    if (gHooks.loadClassDatabase) {
        m_loadingClassDb = true;
        gHooks.loadClassDatabase(gsLevelClassDbPath(request.GetLevelPath()).CStr());
        m_loadingClassDb = false;
    }
    ApplyAnchor();
    Pump();

    gsCollectLevelScriptNames(scene->params);
    CreateLevelInstances(*scene);
    SendToEveryActor(iaMSG_LEVEL_LOADING, PUMP::NEVER, false);
    apKeepAliveDuringLoad(0.85f);

    apSetState(APP_LEVEL_RUNNING);
    apClearState(APP_LEVEL_END);
    SendToEveryActor(iaMSG_LEVEL_STARTED, PUMP::EACH_ACTOR, true);
    SendToEveryActor(iaMSG_LEVEL_AFTER_START, PUMP::EVERY_HUNDRED, true);
    Pump();
    SendToEveryActor(iaMSG_LEVEL_AFTER_START2, PUMP::NEVER, false);
    if (request.notifyAfterStart) {
        gsFRAME_STATE::SetGameTime(0.0f);
        SendToEveryActor(iaMSG_PLAY_ACTIVE, PUMP::NEVER, false);
    }
    apKeepAliveDuringLoad(1.0f);

    gsSetLevelLoading(false);
    RunOnEveryThread(gHooks.initLevelJob);
    gsSetLevelLoaded(true);
    return true;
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
}

bool gsLEVEL::ApplyAnchor()
{
    if (m_anchorName.IsEmpty())
        return true;
    m3dMATR placed;
    if (!FindNewAnchor(m_anchorName.CStr(), placed))
        return false;
    m3dMATR transform;
    m3dMATR::InverseMul(m_anchorMatrix, placed, transform);
    SendToEveryActor(entMSG_MATRIX, PUMP::NEVER, false, reinterpret_cast<intptr_t>(&transform));
    return true;
}

TVX_STAND_IN("gsLEVEL::UnloadLevel", "the level unload: entities are not ended or kept, no script objects, physics, "
                                     "sound, shadow maps, effects or class-description reload; ends the level's "
                                     "jobs, instances, scene and templates");
void gsLEVEL::UnloadLevel(gsLEVEL_REQUEST* request)
{
    (void)request;
    m_levelFlags |= gsLEVEL_FLAG_UNLOADING;
    if (apTestState(APP_LEVEL_RUNNING)) {
        RunOnEveryThread(gHooks.termLevelJob);
        apClearState(APP_LEVEL_RUNNING);
        gsSetLevelLoaded(false);
        if (objSCENE* scene = objGetScene()) {
            gsFRAME_STATE::ClearPendingMode(kLevelModeBits);
            SendToEveryActor(iaMSG_LEVEL_ENDED, PUMP::NEVER, true);
            rndWaitSubmitJob();
            for (int32_t slot = 0; slot < objSCENE_INSTANCE_SLOTS; ++slot) {
                objINSTANCE* instance = scene->GetInstance(slot);
                if (instance && !instance->GetEntity() && !(instance->GetFlags() & kInstanceKeptOnUnload))
                    scene->RemoveInstance(instance);
            }
        }
    }
    // What the level's scene file brought goes with the scene, also after a
    // load that failed; a scene still holding kept instances stays.
    objSCENE* scene = objGetScene();
    if (m_sceneRead && scene && scene->GetInstanceCount() == 0) {
        rndWaitSubmitJob();
        lvlTEMPLATE_LIBRARY::Get().Clear();
        gsSetCurrentScene(nullptr);
        ReplaceScene(scene);
        m_sceneRead = false;
    }
    m_levelFlags &= ~gsLEVEL_FLAG_UNLOADING;
}
