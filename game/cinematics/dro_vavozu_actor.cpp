/*
 * Gives level scripts a native actor through which they start, abort and shake cinematics. The
 * description binds the script functions to small native functions, which turn the owner pointer
 * back into the actor and forward the arguments to its methods. The actor passes the work to the
 * cinematics system, or sends a start message when the start is meant for every machine. Its
 * started flag goes up here and comes down through droVAVOZU_HOST::ClearStarted.
 */
#include "game/cinematics/dro_vavozu_actor.h"

#include "engine/actor/brand.h"
#include "engine/actor/ia_startup.h"
#include "engine/ds/ds_event.h"
#include "engine/level/gs_vavozu_sys.h"
#include "engine/obj/obj_instance.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_system.h"
#include "game/cinematics/dro_vavozu_host.h"

namespace {

// The owner arrives as an untyped pointer and must have been an iaIACTOR pointer when it was
// passed. An actor of another class gives null, and the native functions then do nothing.
vavozu_actor* ActorOf(void* owner) { return dynamic_cast<vavozu_actor*>(static_cast<iaIACTOR*>(owner)); }

// Covers calls that leave arguments out: ShakeCamera with three arguments has no index 3 and gets
// the scale 1.
float FloatArg(int count, dsDATA* arguments, int index, float def)
{
    return index < count && arguments ? arguments[index].AsFloat() : def;
}

void NativeStartCine(void* owner, int, dsDATA*, dsDATA*, sslOBJ_REF)
{
    if (vavozu_actor* actor = ActorOf(owner))
        actor->StartCine();
}

void NativeAbortCine(void* owner, int count, dsDATA* arguments, dsDATA*, sslOBJ_REF)
{
    // A missing argument means false, the same default as in the signature bound below.
    if (vavozu_actor* actor = ActorOf(owner))
        actor->AbortCine(count > 0 && arguments && arguments[0].AsBool());
}

void NativeShakeCamera(void* owner, int count, dsDATA* arguments, dsDATA*, sslOBJ_REF)
{
    if (vavozu_actor* actor = ActorOf(owner))
        actor->ShakeCamera(FloatArg(count, arguments, 0, 0.0f), FloatArg(count, arguments, 1, 0.0f),
                           FloatArg(count, arguments, 2, 0.0f), FloatArg(count, arguments, 3, 1.0f));
}

// An event variable; `unset` without an event manager or a value.
dsDATA ReadVar(const char* name)
{
    dsDATA value;
    if (dsEVENT_MGR::IsCreated()) {
        const int32_t var = dsEVENT_MGR::RegisterVar(dsSTRID(name), false);
        if (var >= 0)
            dsEVENT_MGR::GetVarCopy(var, value);
    }
    return value;
}

}   // namespace

// --- vavozu_actor_desc --------------------------------------------------------------

vavozu_actor_desc::~vavozu_actor_desc() = default;

bool vavozu_actor_desc::ParseFields(const psSECTION& section, const char* context)
{
    if (!entity::ParseFields(section, context))
        return false;
    // Passed by the first description alone; later ones succeed here without binding the functions
    // a second time.
    if (!BeginOwnBinding(m_bound))
        return true;
    const sslCLASS_REF cls = GetClass();
    // The chain stops at the first binding that fails, and the description then fails to parse.
    // The defaults written in these signatures must agree with the ones the native functions fall
    // back on.
    return cls.AddEvent("OnCineInterrupted()", context, &m_interruptedIndex).IsOk() &&
           cls.AddCbFunc("StartCine()", &NativeStartCine, context, &m_startIndex).IsOk() &&
           cls.AddCbFunc("AbortCine(isForce : bool = false)", &NativeAbortCine, context, &m_abortIndex).IsOk() &&
           cls.AddCbFunc("ShakeCamera(tGrow : float, max : float, tReduce : float, scale : float = 1)",
                         &NativeShakeCamera, context, &m_shakeIndex)
               .IsOk();
}

// --- vavozu_actor -------------------------------------------------------------------

vavozu_actor::~vavozu_actor() = default;

void vavozu_actor::OnLevelStarted()
{
    const objINSTANCE* instance = GetInstance();
    sslSystem* scripts = sslGetSystem();
    if (instance && scripts) {
        // An instance without this key gives an empty text, and no script is compiled or run.
        const dsSTRING text = instance->GetParamSection().GetStringDef("sslOnInitLevel", dsSTRING());
        if (text.Length() > 0) {
            sslSTANDALONE_FUNC code;
            scripts->CompileFunction(text.CStr(), code, "vavozu OnInitLevel");
            // The running depth has to be lowered again after the call, so nothing may return
            // between the two.
            scripts->RaiseRunningDepth();
            GetSslObj().CallStandalone(code);
            scripts->LowerRunningDepth();
        }
    }
    // The entity's own level start comes last, after the script has run.
    entENTITY::OnLevelStarted();
}

void vavozu_actor::StartCine()
{
    const bool isHost = dsIsHost();
    const dsDATA context = ReadVar("SyncContext");
    // An unset variable becomes the null id, which matches neither "sync" nor "local", so the call
    // counts as unsynchronised.
    const dsSTRID id = context.IsEmpty() ? dsSTRID() : context.AsStrId();
    const bool synchronised = id == dsSTRID("sync") || id == dsSTRID("local");
    MP_VAVOZU_ACTOR_REF ref;
    ref.actor = droVavozuEntityRef(this);
    ref.actorName = GetName();
    switch (gsVavozuStartRoute(IsStarted(), isHost, synchronised)) {
    case gsVAVOZU_START_ROUTE::NONE: break;
    case gsVAVOZU_START_ROUTE::START_LOCAL:
        // The flag goes up before the system is called, so a StartCine call made while the
        // cinematic starts already finds it set.
        SetStarted(true);
        if (gsVAVOZU_SYS* system = gsVAVOZU_SYS::GetInstance())
            system->StartLocal(ref);
        break;
    case gsVAVOZU_START_ROUTE::SEND_START:
        SetStarted(true);
        gsVavozuSendStart(ref);
        break;
    }
}

void vavozu_actor::AbortCine(bool isForce)
{
    if (gsVAVOZU_SYS* system = gsVAVOZU_SYS::GetInstance())
        system->Interrupt(droVavozuEntityRef(this), isForce);
}

void vavozu_actor::ShakeCamera(float tGrow, float max, float tReduce, float scale)
{
    if (gsVAVOZU_SYS* system = gsVAVOZU_SYS::GetInstance())
        system->ShakeCamera(tGrow, max, tReduce, scale);
}

bool droRegisterVavozuActor()
{
    // Its parent first (made once).
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand || !entRegisterEntityClasses())
        return false;
    if (!brand->FindDesc("vavozu_actor"))
        BrandRegisterKindClass(brand, "vavozu_actor", "entity", &BrandCreateDesc<vavozu_actor_desc>,
                               &BrandCopyDesc<vavozu_actor_desc>, &iaCreateActorObject<vavozu_actor>,
                               entity::ClassMask(), &iactor::ClassMask());
    // Looking the class up again answers for both paths: true when it was there before or has just
    // been entered, false when the registration did not take.
    return brand->FindDesc("vavozu_actor") != nullptr;
}
