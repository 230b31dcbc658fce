/*
 * Ties the life of one effect actor to the shared depth of field, which it feeds with presets
 * owned by its class description. Create registers the class, publishes the actor in s_instance
 * and starts it; Init lends the presets to gsDOF, and Update and OnLevelStarted then drive that
 * object. Because gsDOF only borrows the presets, both Term and the destructor take the pointer
 * back. Script methods are bound to the description's own script class, not to the actor.
 */
#include "engine/fx/cam_effect_actor.h"

#include "engine/actor/brand.h"
#include "engine/actor/ia_actor_class.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/fx/cam_desat_lib.h"
#include "engine/fx/cam_effect_natives.h"
#include "engine/fx/cam_fade_lib.h"
#include "engine/level/gs_level.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/postproc/gsr_postproc.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_native_list.h"

namespace {
// Serves as class name, actor name and synchronisation name at once, so a change here alters all
// three.
constexpr const char* kEffectClass = "effect";
}   // namespace

// --- gsEFFECT_DESC ---------------------------------------------------------------------------

dsCLASS_MASK gsEFFECT_DESC::s_classMask;

void gsEFFECT_DESC::GetClassMask(dsCLASS_MASK& out) const { out = s_classMask; }

void gsEFFECT_DESC::DeclareFields(const psSECTION& section, const char* context)
{
    iactor::DeclareFields(section, context);
    dofPresets.Read(section.GetSectionDef("dofParams"));
    const psSECTION zoom = section.GetSectionDef("zoomingMBlurParams");
    if (zoom.IsNull())
        return;
    // Each key falls back on the member's present value: a section holding only "scale" 0.7 leaves
    // zooming at 0.98 and the time at 3.
    zoomScale = zoom.GetFloatDef("scale", zoomScale);
    zooming = zoom.GetFloatDef("zooming", zooming);
    zoomTime = zoom.GetFloatDef("time", zoomTime);
}

bool gsEFFECT_DESC::RegisterScriptMethods()
{
    if (!iactor::RegisterScriptMethods())
        return false;
    if (nativesBound)
        return true;
    nativesBound = true;
    // The class's own script class, derived from the actors'.
    BuildClass(false, true);
    const sslCLASS_REF cls = GetClass();
    if (cls.IsNull())
        return false;
    return sslRegisterNativeList(gsEffectNatives(), nullptr, 0, cls, true) != 0;
}

// --- gsEFFECT_ACTOR --------------------------------------------------------------------------

gsEFFECT_ACTOR* gsEFFECT_ACTOR::s_instance = nullptr;

gsEFFECT_ACTOR::~gsEFFECT_ACTOR()
{
    // Destroy and a failed Create have already cleared the pointer, so this matters for an actor
    // deleted any other way.
    if (s_instance == this)
        s_instance = nullptr;
    UnregisterSync();
    ReleasePresets();
}

void gsEFFECT_ACTOR::UnregisterSync()
{
    if (!m_sync.IsReleased() && !m_sync.IsDetached())
        m_sync.Unregister();
}

// Clears the pointer only when it is this description's, so presets set from elsewhere stay and a
// repeated call changes nothing.
void gsEFFECT_ACTOR::ReleasePresets()
{
    // The presets are the class description's, which may go before the
    // depth of field's next use.
    if (const auto* desc = dynamic_cast<const gsEFFECT_DESC*>(GetClassDesc()))
        if (gsGetDof().GetPresets() == &desc->dofPresets)
            gsGetDof().SetPresets(nullptr);
}

void gsEFFECT_ACTOR::Term()
{
    ReleasePresets();
    iaIACTOR::Term();
}

bool gsEFFECT_ACTOR::Create()
{
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand)
        return true;
    // The effect class derives from "iactor", so that description has to be registered first.
    if (!brand->FindDesc("iactor"))
        return false;
    // The class outlives Destroy's removal of the actor, so a later Create may find it already
    // registered.
    if (!brand->FindDesc(kEffectClass))
        iaRegisterActorClass<gsEFFECT_DESC, gsEFFECT_ACTOR>(brand, kEffectClass, gsEFFECT_DESC::s_classMask);
    if (s_instance)
        return true;
    auto* actor = dynamic_cast<gsEFFECT_ACTOR*>(iaCreateActorByClass(kEffectClass));
    if (!actor)
        return false;
    actor->SetName(dsSTRING(kEffectClass));
    // Published before the start, so that Get already finds the actor while Init runs.
    s_instance = actor;
    if (!iaMANAGER::Get().StartObject(actor, 0)) {
        // A failed Init: no caller may reach the refused actor.
        s_instance = nullptr;
        delete actor;
        return false;
    }
    actor->SetUpdatePriority(UPDATE_PRIORITY);
    // The host's calls travel as script events of "SSL_SYNC_OBJECT": its
    // interface must exist before a session registers the interfaces.
    mpSslSyncObjectInterface();
    // A name the network manager refuses leaves the actor without an id: its
    // effects run on this machine alone, and no host's call can reach it.
    actor->m_sync.Register(kEffectClass);
    return true;
}

void gsEFFECT_ACTOR::Destroy()
{
    gsEFFECT_ACTOR* actor = s_instance;
    if (!actor)
        return;
    // Cleared first, so Get returns null throughout the removal.
    s_instance = nullptr;
    // The synchronisation object is a member of the actor and must leave the network map while the
    // actor still exists.
    actor->UnregisterSync();
    iaMANAGER::Get().RemoveObject(actor, nullptr);
}

bool gsEFFECT_ACTOR::Init(intptr_t data)
{
    if (!iaIACTOR::Init(data))
        return false;
    const auto* desc = dynamic_cast<const gsEFFECT_DESC*>(GetClassDesc());
    gsDOF& dof = gsGetDof();
    // Must precede the rebuild, which looks up "ingame" in these presets for each camera's state.
    dof.SetPresets(desc ? &desc->dofPresets : nullptr);
    dof.RebuildDofStates(gsGetCameraCount());
    FadeLibLoad();
    DesatLibLoad();
    return true;
}

void gsEFFECT_ACTOR::Update()
{
    iaIACTOR::Update();
    gsDOF& dof = gsGetDof();
    // Only growth rebuilds: with two states a third camera triggers it, while a drop to one camera
    // keeps both.
    if (gsGetCameraCount() > dof.GetStateCount())
        dof.RebuildDofStates(gsGetCameraCount());
    dof.UpdateDof(gsFRAME_STATE::GetFrameTime());
}

void gsEFFECT_ACTOR::OnLevelStarted()
{
    iaIACTOR::OnLevelStarted();
    gsGetDof().OnLevelStarted(gsCurrentLevelName());
}

// Uses no actor state, so callers need not check Get first.
void gsEFFECT_ACTOR::SetVignette(bool enable, float transTime, float fadeSize, float fade, float blurSize, float blur)
{
    gsrPP_VIGNETTE_PARAMS vignette;
    vignette.enable = enable;
    vignette.transTime = transTime;
    vignette.fadeSize = fadeSize;
    vignette.fade = fade;
    vignette.blurSize = blurSize;
    vignette.blur = blur;
    gsrPOSTPROC& store = gsrGetPostProc();
    for (int32_t slot = 0; slot < gsrPOSTPROC::SLOT_COUNT; ++slot)
        store.SetEffect(slot, vignette);
}

bool effectRegister() { return gsEFFECT_ACTOR::Create(); }

void effectUnregister() { gsEFFECT_ACTOR::Destroy(); }
