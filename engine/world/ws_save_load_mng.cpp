/*
 * Lets scripts note a save point, load a level and start play at a checkpoint. A script call
 * enters through a native function, which casts its owner to the manager and forwards the
 * arguments to Save, Load or StartCheckPoint. StartCheckPoint puts the world refresh between two
 * events on the level's points entity, so that the level's script can set its state before the
 * refresh and finish after it. The one running manager is held in a global that registration sets
 * and that release or the manager's destructor clears.
 */
#include "engine/world/ws_save_load_mng.h"

#include "engine/actor/brand.h"
#include "engine/actor/ent_farm.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_script_args.h"
#include "engine/actor/ia_startup.h"
#include "engine/ai/ai_system.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_param_list.h"
#include "engine/level/gs_level_path.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/mpactor/dom_sync.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/render/gsr_force_visibility.h"
#include "engine/ssl/ssl_system.h"
#include "engine/world/ws_checkpoint_restore.h"
#include "engine/world/ws_shared_registrations.h"

namespace {

// Does not own the manager; removal goes through the actor manager.
wsSL_MANAGER* gSaveLoadMng = nullptr;

// The owner must really point to an iaIACTOR, since the first cast is unchecked. An actor of
// another class gives null, and the native functions then do nothing.
wsSL_MANAGER* SaveLoadMngOf(void* owner) { return dynamic_cast<wsSL_MANAGER*>(static_cast<iaIACTOR*>(owner)); }

void NativeSave(void* owner, int count, dsDATA* arguments, dsDATA*, sslOBJ_REF)
{
    if (wsSL_MANAGER* manager = SaveLoadMngOf(owner))
        manager->Save(iaArgString(count, arguments, 0));
}

void NativeLoad(void* owner, int count, dsDATA* arguments, dsDATA*, sslOBJ_REF)
{
    if (wsSL_MANAGER* manager = SaveLoadMngOf(owner))
        manager->Load(iaArgString(count, arguments, 0), iaArgString(count, arguments, 1));
}

void NativeStartCheckPoint(void* owner, int count, dsDATA* arguments, dsDATA*, sslOBJ_REF)
{
    if (wsSL_MANAGER* manager = SaveLoadMngOf(owner))
        manager->StartCheckPoint(iaArgString(count, arguments, 0));
}

struct SL_BINDING {
    const char* signature;
    sslCB_FUNC_MEMBER function;
};

// The argument positions in each signature must match the indexes its native function reads, and a
// default belongs in the signature text.
const SL_BINDING kSaveLoadBindings[] = {
    {"Save(point : string)", &NativeSave},
    {"Load(point : string, level : string = \"\")", &NativeLoad},
    {"StartCheckPoint(point : string)", &NativeStartCheckPoint},
};

// Steps 2 to 7 of the start: the world brought up to date for the cameras
// where the checkpoint put them.
void RefreshWorld()
{
    const int cameras = gsGetCameraCount();
    // The views are rebuilt first because OnLoad may have moved the cameras.
    for (int i = 0; i < cameras; ++i)
        gsGetCamera(i)->BuildFrustum();
    m3dV first;
    m3dV second;
    // Without a first camera no visibility is forced; a missing second camera only leaves its
    // position out.
    if (gsGetCameraPosition(0, first))
        gsrForceVisibility(first, gsGetCameraPosition(1, second) ? &second : nullptr);
    if (entFARM* farm = entFarmGet())
        farm->RunForcedPass();
    if (objSCENE* scene = objGetScene())
        scene->RefreshInstanceGrid();
    wsCHECKPOINT_RESTORE::RaisePendingInitLevels();
    if (aiSYSTEM* ai = aiGetSystem())
        ai->ForceUpdate();
}

void FireReleaseController()
{
    if (!dsEVENT_MGR::IsCreated())
        return;
    // The list is sized for one parameter, so the number must grow with any further Add.
    dsFIXED_PARAM_LIST<1> params;
    params.Add(dsSTRID("idx"), dsMakeIntData(2));
    dsEVENT_MGR::FireEvent(dsEVENT_MGR::RegisterEventByText("ReleaseLSController"), &params);
}

}   // namespace

// --- the descriptions --------------------------------------------------------------

bool wsSL_MANAGER_DESC::ParseFields(const psSECTION& section, const char* context)
{
    if (!entity::ParseFields(section, context))
        return false;
    // The one manager serves every level of the game.
    SetFlagBits(entDESC_KEEP_LEVEL_RELOAD, true);
    // False means the functions are already bound for this tree, which counts as success; binding
    // again would add them twice.
    if (!BeginOwnBinding(m_bound))
        return true;
    const sslCLASS_REF cls = GetClass();
    for (const SL_BINDING& binding : kSaveLoadBindings) {
        int index = -1;
        // The index is not kept, because scripts reach these functions through the bound pointer.
        // The first failure fails the whole parse.
        if (!cls.AddCbFunc(binding.signature, binding.function, context, &index).IsOk())
            return false;
    }
    return true;
}

bool wsSL_POINTS_DESC::ParseFields(const psSECTION& section, const char* context)
{
    if (!entity::ParseFields(section, context))
        return false;
    if (!BeginOwnBinding(m_bound))
        return true;
    const sslCLASS_REF cls = GetClass();
    // These indexes are what wsRaiseCheckpointEvent hands to HandleEvent. If the first event
    // cannot be added, the second is not tried and its index stays as it was.
    return cls.AddEvent("OnLoad(name : string)", context, &m_onLoad).IsOk() &&
           cls.AddEvent("OnLoadEnd(name : string)", context, &m_onLoadEnd).IsOk();
}

// --- the manager -------------------------------------------------------------------

wsSL_MANAGER::~wsSL_MANAGER()
{
    // The test keeps the end of some other manager object from clearing the pointer to the running
    // one.
    if (gSaveLoadMng == this)
        gSaveLoadMng = nullptr;
}

// Only the latest point is kept; an empty one wipes it, and a later Load with an empty point then
// has nothing to fall back on.
void wsSL_MANAGER::Save(const dsSTRING& point) { m_lastSaved = point; }

void wsSL_MANAGER::Load(const dsSTRING& point, const dsSTRING& level)
{
    // The engine control's own "LoadLevel", as a script calls it: the
    // engine control sits above the shared world.
    const sslOBJ_REF control = sslGetSystem()->FindObject("sslEngineCtrl");
    // Without the engine control no level is loaded, but the point below is still noted.
    if (!control.IsNull()) {
        dsDATA name = dsDATA::FromString(level.IsEmpty() ? dsSTRING(gsCurrentLevelPath()) : level);
        control.CallFuncByName(dsSTRID("LoadLevel"), &name, 1, nullptr);
    }
    // After Save("bridge"), a Load with an empty point notes "bridge". The manager stays over
    // level loads, so the value can still be read in the new level.
    m_pointToLoad = point.IsEmpty() ? m_lastSaved : point;
}

void wsSL_MANAGER::StartCheckPoint(const dsSTRING& point)
{
    // The order matters: OnLoad changes the level, the refresh catches up with those changes, and
    // only then does OnLoadEnd see the finished world. The controller event comes last, and it
    // fires even when neither script event could be raised.
    wsRaiseCheckpointEvent(point, true);
    RefreshWorld();
    wsRaiseCheckpointEvent(point, false);
    FireReleaseController();
}

void wsRaiseCheckpointEvent(const dsSTRING& point, bool isLoad)
{
    if (point.IsEmpty())
        return;
    objSCENE* scene = objGetScene();
    // The instance is looked up on each call, as the points entity belongs to the level and
    // changes with it.
    objINSTANCE* instance = scene ? scene->FindInstance(wsSL_POINTS_CLASS) : nullptr;
    entENTITY* owner = instance ? instance->GetEntity() : nullptr;
    // An instance of another class has no such events: nothing is raised.
    const auto* desc = owner ? dynamic_cast<const wsSL_POINTS_DESC*>(owner->GetDesc()) : nullptr;
    // Covers a missing scene, instance or entity as well as one without a script object.
    if (!desc || !owner->GetSslObj())
        return;
    // Every early return lies above this line. One placed between here and the clearing below
    // would leave the sync context set for unrelated events.
    gsSetSyncContextSync();
    dsDATA argument = dsDATA::FromString(point);
    owner->GetSslObj().HandleEvent(isLoad ? desc->GetOnLoadIndex() : desc->GetOnLoadEndIndex(), 1, &argument);
    gsClearSyncContext();
}

// --- the registration --------------------------------------------------------------

bool wsRegisterSaveLoadMng()
{
    BRAND_KIND* brand = iaGetActorBrand();
    // Before the entity classes there is nothing to derive from.
    if (!brand || !brand->FindDesc("entity"))
        return true;
    // A second call with the manager running changes nothing.
    if (gSaveLoadMng)
        return true;
    // Each class is looked up on its own, so a call repeated after a failed start does not
    // register a class twice.
    if (!brand->FindDesc(wsSL_MANAGER_CLASS))
        BrandRegisterKindClass(brand, wsSL_MANAGER_CLASS, "entity", &BrandCreateDesc<wsSL_MANAGER_DESC>,
                               &BrandCopyDesc<wsSL_MANAGER_DESC>, &iaCreateActorObject<wsSL_MANAGER>,
                               entity::ClassMask(), &iactor::ClassMask());
    // The placed object is a plain entENTITY; what sets it apart is its description, which holds
    // the event indexes.
    if (!brand->FindDesc(wsSL_POINTS_CLASS))
        BrandRegisterKindClass(brand, wsSL_POINTS_CLASS, "entity", &BrandCreateDesc<wsSL_POINTS_DESC>,
                               &BrandCopyDesc<wsSL_POINTS_DESC>, &iaCreateActorObject<entENTITY>, entity::ClassMask(),
                               &iactor::ClassMask());
    // The class name serves as the actor's name too. If the start fails the global stays null, so
    // a later call tries again.
    gSaveLoadMng = iaStartActorOfClass<wsSL_MANAGER>(wsSL_MANAGER_CLASS, wsSL_MANAGER_CLASS, wsSL_MANAGER_PRIORITY);
    return gSaveLoadMng != nullptr;
}

void wsReleaseSaveLoadMng()
{
    if (!gSaveLoadMng)
        return;
    iaMANAGER::Get().RemoveObject(gSaveLoadMng, nullptr);
    // Cleared here as well, so the global is null on return whether or not the removal has already
    // run the destructor.
    gSaveLoadMng = nullptr;
}

wsSL_MANAGER* wsGetSaveLoadMng() { return gSaveLoadMng; }
