/*
 * Takes a frame's script object through its life and does the work behind the frame's script
 * natives. Activate and Deactivate guard SslInit and SslTerm with m_started; Reload calls the same
 * pair directly and leaves the flag alone. Events go out to script through RaiseEvent, and a
 * script's requests to be shown or hidden go to the host through Start and Finish. Instances made
 * by CreateObject belong to m_createdObjects until TermObject, SslTerm or the destructor deletes
 * them.
 */
#include "engine/ui/ui_frame.h"

#include <atomic>

#include "engine/os/os_log_output.h"
#include "engine/ps/ps_section.h"
#include "engine/scripts/ssl_instance.h"
#include "engine/scripts/ssl_ps_loader.h"
#include "engine/ssl/ssl_system.h"
#include "engine/ui/ui_frame_desc.h"

namespace ui_new {

namespace {

// One counter numbers the generated names of the objects every frame's
// script makes; it is never reset, so names stay unique over a run.
std::atomic<int32_t> gObjectNameCounter{0};

}   // namespace

UI_FRAME::UI_FRAME() = default;

UI_FRAME::~UI_FRAME()
{
    if (m_started) {
        // The derived part is already gone here, so this class's version is the one that can run;
        // an override of SslTerm takes effect only through an earlier Deactivate.
        UI_FRAME::SslTerm();
        m_started = false;
    }
    DestroyCreatedObjects();
}

void UI_FRAME::Init(const psSECTION& section) { (void)section; }

void UI_FRAME::Load() { m_loaded = true; }

void UI_FRAME::Unload() {}

void UI_FRAME::SetViewport(const UI_SIZE& size, const UI_RECT& rect, int32_t mode)
{
    m_viewportSize = size;
    m_viewportRect = rect;
    m_viewportMode = mode;
    m_viewportSet = true;
}

void UI_FRAME::Draw() {}

void UI_FRAME::HandleInput() {}

void UI_FRAME::HandleMouseEvent(const dsPARAM_LIST_VIEW& params) { (void)params; }

void UI_FRAME::Invoke(const char* name, const dsPARAM_LIST_VIEW& args)
{
    (void)name;
    (void)args;
}

void UI_FRAME::Update()
{
    if (m_started)
        RaiseEvent(UI_GetFrameMemberIndex(UI_FRAME_ON_UPDATE));
}

void UI_FRAME::FlushCommands() {}

void UI_FRAME::Notify(int32_t a, int32_t b)
{
    (void)a;
    (void)b;
}

bool UI_FRAME::IsReady() { return true; }

void UI_FRAME::Activate()
{
    if (m_started)
        return;
    SslInit();
    // Set after SslInit, so while OnInit runs the frame still counts as stopped: IsEnabled answers
    // false, and Start and Finish do not reach the host. Deactivate clears the flag after SslTerm,
    // so OnTerm still sees a started frame.
    m_started = true;
}

void UI_FRAME::Deactivate()
{
    if (!m_started)
        return;
    SslTerm();
    m_started = false;
}

void UI_FRAME::LockToPrimary(bool lock) { m_playerId = lock ? 0 : -1; }

void UI_FRAME::SetFocus(bool focused) { (void)focused; }

void UI_FRAME::SslInit()
{
    static const char* const kHint = "UI_FRAME: SslInit";
    sslSystem* system = sslGetSystem();
    // An existing object is restored without compiling m_scriptSource, so text given to
    // SetScriptSource after the first start has no effect until the reference is null again.
    if (!m_scriptObject.IsNull()) {
        system->RestoreObject(m_scriptObject);
    } else if (m_desc) {
        sslCLASS_REF cls = m_desc->GetClass();
        if (!m_scriptSource.IsEmpty() && !cls.IsNull()) {
            // The text goes into a new class derived from the shared one, so one frame's handlers
            // do not end up in other frames of the same UI class.
            const sslCLASS_REF own = system->CreateClass(cls);
            const sslRESULT compiled = own.ParseScript(m_scriptSource.CStr(), kHint);
            if (compiled.IsOk())
                cls = own;
            else
                osErrorOutput("frame %s: its script does not compile (line %d): it runs with the script of its "
                              "class %s\n",
                              m_descriptionName.GetStr(), compiled.line, m_desc->GetClassName());
        }
        m_scriptObject = system->CreateObject(cls, m_descriptionName.GetStr(), this);
        m_scriptObject.SetAcceptsDelayed(true);
    }
    RaiseEvent(UI_GetFrameMemberIndex(UI_FRAME_ON_INIT));
}

void UI_FRAME::SslTerm()
{
    // OnTerm comes first because its handler needs the live object. The created objects go last,
    // so the handler can still use them.
    RaiseEvent(UI_GetFrameMemberIndex(UI_FRAME_ON_TERM));
    if (!m_scriptObject.IsNull())
        sslGetSystem()->RemoveObject(m_scriptObject);
    DestroyCreatedObjects();
}

void UI_FRAME::Reload()
{
    // Read before anything is torn down: a description that is missing or has no keys leaves the
    // running script untouched.
    const psSECTION section = LoadFrameDescription(m_descriptionName.IsValid() ? m_descriptionName.GetStr() : "");
    if (section.IsNull() || section.IsEmpty())
        return;
    SslTerm();
    // Dropping the reference sends SslInit down its creating branch, where the new text is
    // compiled; otherwise it would restore the old object.
    m_scriptObject.Release();
    m_scriptSource = section.GetStringDef("ssl", dsSTRING());
    SslInit();
}

int32_t UI_FRAME::CallScript(const char* function, const dsPARAM_LIST_VIEW& params)
{
    if (m_scriptObject.IsNull())
        return sslST_REFUSED;
    dsDATA result;
    return m_scriptObject.CallFuncByNameParams(dsSTRID(function), dsVECTOR_PARAM_LIST(params), &result).code;
}

void UI_FRAME::Start()
{
    if (m_started && m_host)
        m_host->StartFrame(m_descriptionName, m_playerId);
}

void UI_FRAME::Finish()
{
    if (m_started && m_host)
        m_host->FinishFrame(m_descriptionName, m_playerId);
}

dsVECTOR_PARAM_LIST::REF UI_FRAME::GetParams()
{
    // The script receives a list even without a host, then an empty one. Copying the contents
    // keeps script changes out of the host's own list.
    dsVECTOR_PARAM_LIST::REF list = dsVECTOR_PARAM_LIST::REF::Create();
    if (m_host)
        if (const dsVECTOR_PARAM_LIST* kept = m_host->GetFrameParams(m_descriptionName, m_playerId))
            *list = *kept;
    return list;
}

sslOBJ_REF UI_FRAME::CreateObject(dsSTRID type, const dsSTRING& name)
{
    sslBASE_INSTANCE* instance = sslCreateInstanceByType(type);
    if (!instance)
        return sslOBJ_REF();
    dsSTRING objectName = name;
    // Only an empty name draws a number, and fetch_add returns the value before the increment: the
    // first unnamed object of type "timer" is "timer_0", and an unnamed "light" after it is
    // "light_1".
    if (objectName.IsEmpty())
        objectName = dsStrFormat("%s_%d", type.GetStr(), gObjectNameCounter.fetch_add(1));
    instance->Init(psSECTION(), objectName, nullptr);
    m_createdObjects.Push(instance);
    return instance->GetScriptObject();
}

void UI_FRAME::TermObject(const sslOBJ_REF& object)
{
    for (int32_t i = 0; i < m_createdObjects.Count(); ++i) {
        if (m_createdObjects[i]->GetScriptObject() == object) {
            sslBASE_INSTANCE* instance = m_createdObjects[i];
            // Out of the list before the delete, so script run by the object's end cannot find it
            // here and delete it again.
            m_createdObjects.Erase(i);
            delete instance;
            return;
        }
    }
}

void UI_FRAME::DestroyCreatedObjects()
{
    // Taken out first: an object's end may run script that reaches the frame.
    dsVECTOR<sslBASE_INSTANCE*> doomed(static_cast<dsVECTOR<sslBASE_INSTANCE*>&&>(m_createdObjects));
    for (sslBASE_INSTANCE* instance : doomed)
        delete instance;
}

void UI_FRAME::RaiseEvent(int32_t memberIndex, dsDATA* arguments, int count) const
{
    // A negative index is what UI_GetFrameMemberIndex gives for a member that is not registered,
    // so such an event is dropped quietly.
    if (m_scriptObject.IsNull() || memberIndex < 0)
        return;
    // The handler may end the frame's script: hold the object meanwhile.
    const sslOBJ_REF object = m_scriptObject;
    object.HandleEvent(memberIndex, count, arguments);
}

}   // namespace ui_new
