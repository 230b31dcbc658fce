/*
 * Drives the cinematics system from the actor manager's messages and surrounds each start and stop
 * with the streaming store, the post-effects and the listeners. droRegisterCinematics builds the
 * one instance on the static host below, and from then on DefaultMessage turns messages into calls
 * on the system. Start records the desaturation in force and Stop applies it again, so what a Stop
 * restores depends on the Start before it. Scripts reach the same group preload through
 * PreloadCine.
 */
#include "game/cinematics/dro_vavozu_sys.h"

#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_manager.h"
#include "engine/anim/anm_cine_store.h"
#include "engine/ds/ds_data.h"
#include "engine/fx/cam_desat_lib.h"
#include "engine/postproc/gsr_postproc.h"
#include "engine/ssl/ssl_system.h"
#include "game/cinematics/dro_vavozu_host.h"

namespace {

// The actor manager's listener key of object removals.
constexpr int32_t kRemovalListener = 4;

// The system reaches the host through GetHost() for as long as it exists, hence the static
// lifetime.
droVAVOZU_HOST gHost;

// The signature has four blanks before the parenthesis.
constexpr const char* kPreloadCine = "PreloadCine    (nameClass : string) : object";

void PreloadGroup(const char* name)
{
    if (animCINE_STORE* store = animGetCineStore(); store && name && *name)
        store->PreloadGroup(name);
}

void PreloadCine(int count, dsDATA* arguments, sslOBJ_REF, dsDATA*, sslOBJ_REF)
{
    // A call without arguments does nothing, and arguments after the first are ignored.
    if (count >= 1 && arguments)
        PreloadGroup(arguments[0].ToString().CStr());
}

bool BindPreloadCine()
{
    sslSystem* system = sslGetSystem();
    const sslOBJ_REF global = system ? system->GetGlobalObject() : sslOBJ_REF();
    // Without a script system or global object there is nothing to bind, which counts as success;
    // a later droRegisterCinematics tries again.
    if (global.IsNull())
        return true;
    const sslCLASS_REF cls = global.GetClass();
    // The lookup comes first so that a repeated registration does not add the function twice.
    return cls.FindMember(dsSTRID("PreloadCine")) >= 0 ||
           cls.AddCbFuncEx(kPreloadCine, &PreloadCine, "dro_vavozu_sys", nullptr).IsOk();
}

}   // namespace

droVAVOZU_SYS::droVAVOZU_SYS(gsVAVOZU_HOST* host, gsVAVOZU_CLOCK clock)
    : gsVAVOZU_SYS(host, clock), iaOBJECT(UPDATE_PRIORITY)
{
}

// The system's destructor lets the level services forget the instance.
droVAVOZU_SYS::~droVAVOZU_SYS() = default;

int droVAVOZU_SYS::DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    switch (id) {
    case iaMSG_INIT: iaMANAGER::Get().AddListener(kRemovalListener, this); break;
    case iaMSG_TERM: iaMANAGER::Get().RemoveListener(this, kRemovalListener); break;
    case iaMSG_REMOVING: {
        auto* removed = reinterpret_cast<iaOBJECT*>(data);
        // Removed objects that are not entities fail the cast and are skipped.
        if (auto* entity = dynamic_cast<entENTITY*>(removed))
            OnObjectRemoved(droVavozuEntityRef(entity));
        break;
    }
    case iaMSG_MODE_CHANGE: return iaOBJECT::DefaultMessage(id, data, sender);
    case iaMSG_UPDATE: Update(); break;
    case iaMSG_LEVEL_ENDED:
        if (animCINE_STORE* store = animGetCineStore())
            store->Reset();
        OnLevelEnded();
        break;
    default: break;
    }
    return iaREPLY_CONTINUE;
}

void droVAVOZU_SYS::ChangeSuspendMask(uint32_t previousMode, uint32_t newMode)
{
    iaOBJECT::ChangeSuspendMask(previousMode, newMode);
    OnModeChange(previousMode, newMode);
}

void droVAVOZU_SYS::Start()
{
    // The system starts nothing without a host or an actor.
    if (!GetCurrentActor() || !GetHost()) {
        gsVAVOZU_SYS::Start();
        return;
    }
    m_lastCinematic = GetHost()->EntityName(GetCurrentActor());
    PreloadGroup(m_lastCinematic.CStr());
    gsVAVOZU_SYS::Start();
    iaMANAGER::Get().NotifyListeners(droMSG_CINEMATIC_STARTED, 0, this);
    gsrGetPostProc().SetManagerFlagsOn(gsrPP_MANAGER_CINEMATIC);
    // Read last, so a desaturation applied by the base start or by a listener would be the one
    // Stop restores.
    m_savedDesaturation = GetActiveDesaturationName();
}

void droVAVOZU_SYS::Stop(bool interrupted)
{
    // Only a running cinematic is stopped.
    if (!IsRunning() || !GetHost()) {
        gsVAVOZU_SYS::Stop(interrupted);
        return;
    }
    gsrPOSTPROC& postEffects = gsrGetPostProc();
    postEffects.SetManagerFlagsOff(gsrPP_MANAGER_CINEMATIC);
    postEffects.SetState(dsSTRID("ingame"));
    if (!m_savedDesaturation.IsEmpty())
        CameraDesaturation(m_savedDesaturation.CStr(), -1);
    // Listeners hear this before the last frame is posed and before the base stop ends the run.
    iaMANAGER::Get().NotifyListeners(droMSG_CINEMATIC_STOPPED, 0, this);
    ApplyLastFrame();
    if (animCINE_STORE* store = animGetCineStore())
        store->ForgetLoaded();
    gsVAVOZU_SYS::Stop(interrupted);
}

bool droRegisterCinematics()
{
    if (gsGetVavozuSys())
        return BindPreloadCine();
    auto* system = new droVAVOZU_SYS(&gHost);
    // The manager owns the object only once it has started it; after a refusal it is still ours to
    // delete, and it was never published through gsSetVavozuSys.
    if (!iaMANAGER::Get().StartObject(system, 0)) {
        delete system;
        return false;
    }
    gsSetVavozuSys(system);
    return BindPreloadCine();
}
