#include "engine/world/ws_navaid_mng.h"

#include "engine/actor/brand.h"
#include "engine/actor/ent_create.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/level/gs_class_handler_registry.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/os/os_crash.h"
#include "engine/player/plr_navaid_notify.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_system.h"

namespace {

// The hint of compile errors in an aid's own script class.
constexpr const char* kNavAidScriptHint = "navaid obj ssl";

wsNAVAID_MNG* gNavAidMng = nullptr;

// The natives act on the one manager, not on their object's native owner:
// a script object published for the manager (the game's) may outlive a
// manager that a level's end removed.
wsNAVAID_MNG* NavAidMngOf(void*) { return gNavAidMng; }

void NativeNavAidSetWp(void* owner, int count, dsDATA* arguments, dsDATA*, sslOBJ_REF)
{
    const dsSTRING name = count > 0 && arguments ? arguments[0].AsString() : dsSTRING();
    if (wsNAVAID_MNG* manager = NavAidMngOf(owner))
        manager->SetWP(name.CStr());
}

void NativeNavAidGetWp(void* owner, int, dsDATA*, dsDATA* result, sslOBJ_REF)
{
    const wsNAVAID_MNG* manager = NavAidMngOf(owner);
    if (result)
        result->AssignString(manager ? manager->GetWP() : dsSTRING());
}

bool CreateNavAidMng();

// The player's notice: a user entered or left the active aid's area.
void NavAidNotice(const char* nameUser, bool inside)
{
    if (!gNavAidMng)
        return;
    if (inside)
        gNavAidMng->UserEnter(nameUser);
    else
        gNavAidMng->UserLeave(nameUser);
}

// "navaid: USER enters NAME" for an event raised on the active aid.
void ReportNavAidUser(const char* nameUser, const char* what, const dsSTRING& aid)
{
    if (aid.IsEmpty() || !osDebugOutputOn())
        return;
    osDebugPrint(dsStrFormat("navaid: %.100s %s %.100s\n", nameUser ? nameUser : "", what, aid.CStr()).CStr());
}

// The level loader's "navaid" objects: each placed instance's name and
// script text go to the manager; the instance stays.
class NAVAID_OBJ_HANDLER final : public gsCLASS_HANDLER {
public:
    bool TakeInstance(objINSTANCE* instance) override
    {
        // A level load that ended the start-up manager gets a new one.
        if (!instance || (!gNavAidMng && !CreateNavAidMng()))
            return true;
        const psSECTION params = instance->GetParamSection();
        const dsSTRING script = params.IsNull() ? dsSTRING() : params.GetStringDef("ssl_script", dsSTRING());
        gNavAidMng->AddAid(instance->GetName(), script);
        return true;
    }
};

NAVAID_OBJ_HANDLER gNavAidHandler;

bool RegisterNavAidClass()
{
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand || !brand->FindDesc("entity"))
        return false;
    if (!brand->FindDesc(wsNAVAID_MNG_CLASS))
        BrandRegisterKindClass(brand, wsNAVAID_MNG_CLASS, "entity", &BrandCreateDesc<wsNAVAID_MNG_DESC>,
                               &BrandCopyDesc<wsNAVAID_MNG_DESC>, &iaCreateActorObject<wsNAVAID_MNG>,
                               entity::ClassMask(), &iactor::ClassMask());
    return brand->FindDesc(wsNAVAID_MNG_CLASS) != nullptr;
}

// The manager entity of the current scene (none at start-up: an entity
// without an instance).
bool CreateNavAidMng()
{
    entCreateServiceEntity(wsNAVAID_MNG_CLASS, false);
    // The manager serves every level: the level loads keep it.
    if (gNavAidMng)
        gNavAidMng->SetEntityFlags(entFLAG_KEEP_ON_RELOAD);
    return gNavAidMng != nullptr;
}

}   // namespace

// --- wsNAVAID_MNG_DESC -------------------------------------------------------------------

bool wsNAVAID_MNG_DESC::ParseFields(const psSECTION& section, const char* context)
{
    if (!entity::ParseFields(section, context))
        return false;
    if (!BeginOwnBinding(m_bound))
        return true;
    return m_members.Bind(GetClass(), context, &NativeNavAidSetWp, &NativeNavAidGetWp);
}

// --- wsNAVAID_MNG ------------------------------------------------------------------------

wsNAVAID_MNG::~wsNAVAID_MNG()
{
    Deactivate();
    if (gNavAidMng == this)
        gNavAidMng = nullptr;
}

bool wsNAVAID_MNG::Init(intptr_t data)
{
    if (!entENTITY::Init(data))
        return false;
    if (!gNavAidMng)
        gNavAidMng = this;
    iaMANAGER::Get().AddListener(iaMSG_LEVEL_ENDED, this);
    return true;
}

void wsNAVAID_MNG::Term()
{
    Deactivate();
    iaMANAGER::Get().RemoveListener(this, iaMSG_LEVEL_ENDED);
    entENTITY::Term();
    if (gNavAidMng == this)
        gNavAidMng = nullptr;
}

void wsNAVAID_MNG::OnLevelEnded()
{
    Deactivate();
    m_aids.Clear();
    entENTITY::OnLevelEnded();
}

const wsNAVAID_MNG_DESC* wsNAVAID_MNG::GetNavAidDesc() const
{
    return dynamic_cast<const wsNAVAID_MNG_DESC*>(GetDesc());
}

void wsNAVAID_MNG::SetWP(const char* name)
{
    Deactivate();
    const dsSTRING wanted(name ? name : "");
    for (const wsNAVAID& aid : m_aids)
        if (aid.name == wanted) {
            // Activation may run script code that changes the list.
            const wsNAVAID chosen = aid;
            Activate(chosen);
            return;
        }
}

dsSTRING wsNAVAID_MNG::GetWP() const { return m_active.IsNull() ? dsSTRING() : m_active.GetName(); }

void wsNAVAID_MNG::Activate(const wsNAVAID& aid)
{
    const wsNAVAID_MNG_DESC* desc = GetNavAidDesc();
    const sslCLASS_REF base = desc ? desc->GetClass() : sslCLASS_REF();
    sslSystem* system = base.IsNull() ? sslGetSystem() : base.GetSystem();
    if (!system)
        return;
    m_activeClass = system->CreateClass(base);
    if (!aid.script.IsEmpty())
        m_activeClass.ParseScript(aid.script.CStr(), kNavAidScriptHint);
    // The native owner is the actor, as the manager's own script object has it.
    m_active = system->CreateObject(m_activeClass, aid.name.CStr(), static_cast<iaIACTOR*>(this));
    m_active.SetAcceptsDelayed(true);

    wsShowNavIndicator(aid.name);
    if (m_inside && desc)
        RaiseEvent(desc->GetOnEnterIndex(), "");
}

void wsNAVAID_MNG::Deactivate()
{
    if (!m_active.IsNull()) {
        wsHideNavIndicator(m_active.GetName());
        const sslOBJ_REF gone = std::move(m_active);
        if (sslSystem* system = gone.GetClass().GetSystem())
            system->RemoveObject(gone);
    }
    m_activeClass.Release();
}

void wsNAVAID_MNG::RaiseEvent(int index, const char* nameUser) const
{
    if (m_active.IsNull() || index < 0)
        return;
    // The event may deactivate the aid: the reference keeps it for the call.
    const sslOBJ_REF object = m_active;
    dsDATA argument = dsDATA::FromString(dsSTRING(nameUser ? nameUser : ""));
    object.HandleEvent(index, 1, &argument);
}

void wsNAVAID_MNG::UserEnter(const char* nameUser)
{
    m_inside = 1;
    ReportNavAidUser(nameUser, "enters", GetWP());
    if (const wsNAVAID_MNG_DESC* desc = GetNavAidDesc())
        RaiseEvent(desc->GetOnEnterIndex(), nameUser);
}

void wsNAVAID_MNG::UserLeave(const char* nameUser)
{
    m_inside = 0;
    ReportNavAidUser(nameUser, "leaves", GetWP());
    if (const wsNAVAID_MNG_DESC* desc = GetNavAidDesc())
        RaiseEvent(desc->GetOnLeaveIndex(), nameUser);
}

void wsNAVAID_MNG::ForceStopCamera(const char* nameUser)
{
    if (const wsNAVAID_MNG_DESC* desc = GetNavAidDesc())
        RaiseEvent(desc->GetOnForceStopCameraIndex(), nameUser);
}

void wsNAVAID_MNG::AddAid(const dsSTRING& name, const dsSTRING& script) { m_aids.Push(wsNAVAID{name, script}); }

wsNAVAID_MNG* wsGetNavAidMng() { return gNavAidMng; }

bool wsNavAidInit(const char*, const char*)
{
    // Before the entity classes there is nothing to register under.
    if (!RegisterNavAidClass())
        return true;
    if (!gsCLASS_HANDLER_REGISTRY::Find(wsNAVAID_OBJECT_TYPE))
        gsCLASS_HANDLER_REGISTRY::Add(wsNAVAID_OBJECT_TYPE, &gNavAidHandler);
    plrSetNavaidNotice(&NavAidNotice);
    plrSetNavaidArea(&wsNavAidArea);
    return gNavAidMng || CreateNavAidMng();
}

bool wsNavAidArea(m3dV& centre, float& reach)
{
    const dsSTRING aid = gNavAidMng ? gNavAidMng->GetWP() : dsSTRING();
    objSCENE* scene = objGetScene();
    objINSTANCE* instance = scene && !aid.IsEmpty() ? scene->FindInstance(aid.CStr()) : nullptr;
    if (!instance)
        return false;
    instance->GetPos(centre);
    reach = wsNAVAID_REACH;
    return true;
}

void wsReleaseNavAidMng()
{
    if (plrGetNavaidNotice() == &NavAidNotice)
        plrSetNavaidNotice(nullptr);
    if (plrGetNavaidArea() == &wsNavAidArea)
        plrSetNavaidArea(nullptr);
    if (wsNAVAID_MNG* manager = gNavAidMng) {
        gNavAidMng = nullptr;
        iaMANAGER::Get().RemoveObject(manager, nullptr);
    }
}
