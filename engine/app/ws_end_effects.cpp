/*
 * Gives each end-effect object a script object of its own, through which enter, leave and camera
 * events and the WP text pass. The brand makes entries and objects, the description builds the
 * shared script class and binds its function and event indices, and wsEND_EFFECT uses those
 * indices on the script object made by Start. Until Start, and again after Stop, events and WP
 * calls have no effect.
 */
#include "engine/app/ws_end_effects.h"

#include "engine/ssl/ssl_system.h"

namespace {

// The hint of compile errors in an object's own script class.
constexpr const char* kScriptHint = "navaid obj ssl";

// "SetWP_": the declaration a class's script overrides; keeps nothing.
void NativeSetWp(void*, int, dsDATA*, dsDATA*, sslOBJ_REF) {}

// "GetWP": the declaration a class's script overrides; the empty string.
void NativeGetWp(void*, int, dsDATA*, dsDATA* result, sslOBJ_REF)
{
    if (result)
        result->AssignString(dsSTRING());
}

}   // namespace

// --- wsEND_EFFECTS_DESC ------------------------------------------------------------

wsEND_EFFECTS_DESC::~wsEND_EFFECTS_DESC() = default;

bool wsEND_EFFECTS_DESC::ParseFields(const psSECTION& section, const char* context)
{
    if (!entity::ParseFields(section, context))
        return false;
    // The class is built and bound once per description; a later parse rereads just the base
    // fields, so the indices stay as they are.
    if (m_bound)
        return true;
    m_bound = 1;
    BuildClass(false, false);
    return m_members.Bind(GetClass(), context, &NativeSetWp, &NativeGetWp);
}

// --- wsEND_EFFECT -------------------------------------------------------------------

wsEND_EFFECT::~wsEND_EFFECT() { Stop(); }

// Null when there is no description or it is of another type, so callers test the result.
wsEND_EFFECTS_DESC* wsEND_EFFECT::GetEndEffectsDesc() const { return dynamic_cast<wsEND_EFFECTS_DESC*>(GetDesc()); }

bool wsEND_EFFECT::Start()
{
    // Starting twice replaces the script object instead of leaving the earlier one in the system.
    Stop();
    const wsEND_EFFECTS_DESC* desc = GetEndEffectsDesc();
    if (!desc)
        return false;
    const sslCLASS_REF base = desc->GetClass();
    sslSystem* system = base.IsNull() ? nullptr : base.GetSystem();
    if (!system)
        system = sslGetSystem();
    // The object gets its own class on top of the description's, so its script text is parsed into
    // that one and not into the class other objects share.
    m_class = system->CreateClass(base);
    if (desc->HasScriptText())
        m_class.ParseScript(desc->GetScriptText().CStr(), kScriptHint);
    m_object = system->CreateObject(m_class, GetName().CStr(), this);
    wsShowNavIndicator(GetName());
    return true;
}

void wsEND_EFFECT::Stop()
{
    if (!m_object.IsNull()) {
        // The name is read from the script object, so this must come before the object is removed
        // and its reference released.
        wsHideNavIndicator(m_object.GetName());
        // Start may have used the base class's system instead of the global one, so the system is
        // asked of the class.
        if (sslSystem* system = m_object.GetClass().GetSystem())
            system->RemoveObject(m_object);
        m_object.Release();
    }
    m_class.Release();
}

int wsEND_EFFECT::DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    // The pairs are dropped just here: Stop alone keeps them, so they survive a restart through
    // Start.
    if (id == iaMSG_LEVEL_ENDED) {
        Stop();
        m_pairs.Clear();
    }
    return entENTITY::DefaultMessage(id, data, sender);
}

void wsEND_EFFECT::RaiseEvent(int index, const char* nameUser)
{
    if (m_object.IsNull())
        return;
    dsDATA argument = dsDATA::FromString(dsSTRING(nameUser ? nameUser : ""));
    m_object.HandleEvent(index, 1, &argument);
}

void wsEND_EFFECT::OnEnter(const char* nameUser)
{
    if (const wsEND_EFFECTS_DESC* desc = GetEndEffectsDesc())
        RaiseEvent(desc->GetOnEnterIndex(), nameUser);
}

void wsEND_EFFECT::OnLeave(const char* nameUser)
{
    if (const wsEND_EFFECTS_DESC* desc = GetEndEffectsDesc())
        RaiseEvent(desc->GetOnLeaveIndex(), nameUser);
}

void wsEND_EFFECT::OnForceStopCamera(const char* nameUser)
{
    if (const wsEND_EFFECTS_DESC* desc = GetEndEffectsDesc())
        RaiseEvent(desc->GetOnForceStopCameraIndex(), nameUser);
}

void wsEND_EFFECT::SetWP(const char* nameObj)
{
    const wsEND_EFFECTS_DESC* desc = GetEndEffectsDesc();
    if (m_object.IsNull() || !desc)
        return;
    dsDATA argument = dsDATA::FromString(dsSTRING(nameObj ? nameObj : ""));
    dsDATA result;
    m_object.CallFuncByIdx(desc->GetSetWpIndex(), &argument, 1, &result);
}

dsSTRING wsEND_EFFECT::GetWP()
{
    const wsEND_EFFECTS_DESC* desc = GetEndEffectsDesc();
    if (m_object.IsNull() || !desc)
        return dsSTRING();
    dsDATA result;
    // A failed call gives the empty string, the same answer as a script that does not override
    // GetWP.
    if (!m_object.CallFuncByIdx(desc->GetGetWpIndex(), nullptr, 0, &result).IsOk())
        return dsSTRING();
    return result.AsString();
}

void wsEND_EFFECT::AddPair(const dsSTRING& first, const dsSTRING& second)
{
    m_pairs.Push(wsEND_EFFECT_PAIR{first, second});
}

// --- wsEND_EFFECTS_BRAND --------------------------------------------------------------

wsEND_EFFECTS_BRAND::wsEND_EFFECTS_BRAND() : BRAND("end_effects", true) {}

BRAND_ENTRY* wsEND_EFFECTS_BRAND::CreateEntry()
{
    BRAND_KIND_ENTRY* entry = new BRAND_KIND_ENTRY();
    // CreateObject casts what objectCreateFunc returns to wsEND_EFFECT without a check, so that
    // function must go on making this type.
    entry->createFunc = &BrandCreateDesc<wsEND_EFFECTS_DESC>;
    entry->copyFunc = &BrandCopyDesc<wsEND_EFFECTS_DESC>;
    entry->objectCreateFunc = &BrandCreateObject<wsEND_EFFECT>;
    return entry;
}

BRAND_ENTRY* wsEND_EFFECTS_BRAND::AddClass(const char* name, const char* parentName)
{
    return RegisterClass<wsEND_EFFECTS_DESC>(name, parentName, this);
}

wsEND_EFFECT* wsEND_EFFECTS_BRAND::CreateObject(const char* className, const char* name)
{
    BRAND_KIND_ENTRY* entry = dynamic_cast<BRAND_KIND_ENTRY*>(FindDesc(className));
    if (!entry || !entry->objectCreateFunc)
        return nullptr;
    // Parsing comes before the object receives the description, because Start and the events rely
    // on the class and indices bound in ParseFields. The object is returned not yet started.
    ParseDescTree(entry);
    wsEND_EFFECT* object = static_cast<wsEND_EFFECT*>(entry->objectCreateFunc());
    object->SetDesc(dynamic_cast<entity*>(entry->prototype.Get()));
    object->SetName(dsSTRING(name ? name : ""));
    return object;
}
