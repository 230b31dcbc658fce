#include "engine/levelsys/gs_level_sys_startup.h"

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/appstate/lvl_timer.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_ref.h"
#include "engine/fio/fio_dir_cache.h"
#include "engine/level/fmv_system.h"
#include "engine/level/gs_level.h"
#include "engine/level/gs_preload_mng.h"
#include "engine/levelsys/gs_level_control_actor.h"
#include "engine/levelsys/gs_level_system.h"
#include "engine/levelsys/gs_level_timer.h"
#include "engine/levelsys/gs_video_plane.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/os/os_stand_in.h"
#include "engine/ps/ap_config.h"
#include "engine/ps/ps_affix_aliases.h"
#include "engine/ps/ps_loader.h"
#include "engine/ssl/ssl_system.h"

#include <new>

namespace {
// The parameter record of the affix aliases.
constexpr const char* kAffixesRecord = "affixes.ps";

// The level timer the level control's start-up made; the actor manager
// owns it (the reference clears when the manager destroys it).
dsWEAK_REF<iaIACTOR> gLevelTimer;

// The level time that lvlTIMER::GetTime reads: the timer's count while it
// lives, else 0.
float LevelTimerTime()
{
    const auto* timer = dynamic_cast<const gsLEVEL_TIMER*>(gLevelTimer.Get());
    return timer ? timer->GetTotal() : 0.0f;
}

// Reads one folder key of section "Level" (missing: empty) and registers
// what was kept as a cached directory root.
template <class SET>
void ReadDataPath(const char* key, gsLEVEL& level, SET set, const char* (gsLEVEL::*get)() const)
{
    dsSTRING value;
    if (apCONFIG* config = apConfigGetGlobal())
        config->GetString("Level", key, value);
    (level.*set)(value.CStr());
    const char* kept = (level.*get)();
    if (*kept)
        fioDirCacheAddRoot(kept);
}
}   // namespace

TVX_STAND_IN("gsInitLevelServices",
             "the level services: the object library's load hooks and the video driver's level bookkeeping; "
             "starts the level object, makes the scene, loads the affix aliases and reads the level folders");
bool gsInitLevelServices()
{
    // The application makes it with its singletons; a start-up after a
    // shut-down (which leaves it to the actor manager to destroy) makes it again.
    gsLEVEL* level = gsGetLevel();
    if (!level) {
        level = new (std::nothrow) gsLEVEL;
        if (!level)
            return false;
        gsSetLevel(level);
    }
    objSCENE* scene = objGetScene();
    if (!scene) {
        scene = new (std::nothrow) objSCENE;
        if (!scene)
            return false;
        objSetScene(scene);
    }
    iaMANAGER& manager = iaMANAGER::Get();
    if (!(level->GetFlags() & iaFLAG_STARTED)) {
        manager.AddListener(gsMSG_LEVEL_OBJECTS_PENDING, level);
        manager.StartObject(level, 0);
    }
    if (dsEVENT_MGR::IsCreated()) {
        const int32_t uiCaching = dsEVENT_MGR::RegisterVarByText("UI_CACHING", false);
        if (uiCaching >= 0)
            dsEVENT_MGR::SetVar(uiCaching, dsDATA::FromBool(false));
    }
    // Without the record (or a loader) the table is empty.
    psLOADER* loader = psLOADER::Get();
    objLoadAffixAliases(loader ? loader->LoadPakRecord(kAffixesRecord, "", "") : psSECTION());
    ReadDataPath("pathDB", *level, &gsLEVEL::SetPathDB, &gsLEVEL::GetPathDB);
    ReadDataPath("pathScn", *level, &gsLEVEL::SetPathScn, &gsLEVEL::GetPathScn);
    // Loose preload lists load their templates as the level does.
    gsSetLooseTemplateLoader([](const char* name) {
        gsLEVEL* current = gsGetLevel();
        return current && current->GetTemplate(name, false) != nullptr;
    });
    // The movie system plays movies from "Level"."pathFMV" onto textures;
    // the frame advances and decodes them, the render job uploads them.
    if (!fmv::SYSTEM_IMPL::Get()) {
        dsSTRING movieFolder;
        if (apCONFIG* config = apConfigGetGlobal())
            config->GetString("Level", "pathFMV", movieFolder);
        if (!fmv::SYSTEM_IMPL::Create(movieFolder.CStr()))
            return false;
    }
    // A start-up without the entity classes has no parent to register the
    // video plane under.
    BRAND_KIND* actors = iaGetActorBrand();
    return !actors || !actors->FindDesc("entity") || gsRegisterVideoPlane();
}

void gsShutdownLevelServices()
{
    gsSetLooseTemplateLoader(nullptr);
    // Its buffers and plane textures go before the texture manager does.
    delete fmv::SYSTEM_IMPL::Get();
    if (gsLEVEL* level = gsGetLevel()) {
        if (level->GetFlags() & iaFLAG_STARTED) {
            // The manager destroys it at its next purge.
            gsSetLevel(nullptr);
            iaMANAGER::Get().RemoveObject(level, nullptr);
        }
    }
    if (objSCENE* scene = objGetScene()) {
        // The entities placed on the scene's instances end while the
        // instances are still there.
        for (int32_t slot = 0; slot < objSCENE_INSTANCE_SLOTS; ++slot)
            if (objINSTANCE* instance = scene->GetInstance(slot))
                if (entENTITY* entity = instance->GetEntity())
                    if (!(entity->GetFlags() & (iaFLAG_TERMINATING | iaFLAG_DEAD)))
                        iaMANAGER::Get().RemoveObject(entity, nullptr);
        objSetScene(nullptr);
        delete scene;
    }
}

bool gsInitLevelControl()
{
    gsLEVEL_CONTROL* control = gsGetLevelControl();
    if (!control) {
        control = new (std::nothrow) gsLEVEL_CONTROL;
        if (!control)
            return false;
        gsSetLevelControl(control);
    }
    if (!(control->GetFlags() & iaFLAG_STARTED))
        iaMANAGER::Get().StartObject(control, 0);
    // Without a script run time there is no "sslLevelSys"; the level runs
    // without it.
    if (!gsGetLevelControlScriptActor() && !sslGetSystem()->GetGlobalObject().IsNull()) {
        gsLEVEL_CONTROL_ACTOR* actor = gsCreateLevelControlActor();
        if (!actor || !iaMANAGER::Get().StartObject(actor, 0)) {
            delete actor;
            return false;
        }
        gsSetLevelControlScriptActor(actor);
    }
    gsStartLevelTimer();
    return true;
}

bool gsStartLevelTimer()
{
    // Without the actor registry there is no timer; the level runs without.
    if (!gLevelTimer.Get() && gsRegisterLevelTimer())
        gLevelTimer.Set(gsLevelTimerCreate());
    lvlTIMER::SetSource(&LevelTimerTime);
    return gLevelTimer.Get() != nullptr || !iaGetActorBrand();
}

void gsShutdownLevelControl()
{
    gsReleaseLevelControlBrand();
    if (gsLEVEL_CONTROL_ACTOR* actor = gsGetLevelControlScriptActor()) {
        gsSetLevelControlScriptActor(nullptr);
        iaMANAGER::Get().RemoveObject(actor, nullptr);
    }
    if (iaIACTOR* timer = gLevelTimer.Get())
        iaMANAGER::Get().RemoveObject(timer, nullptr);
    gLevelTimer.Set(nullptr);
    lvlTIMER::SetSource(nullptr);
    gsLEVEL_CONTROL* control = gsGetLevelControl();
    if (control && (control->GetFlags() & iaFLAG_STARTED)) {
        gsSetLevelControl(nullptr);
        iaMANAGER::Get().RemoveObject(control, nullptr);
    }
}
