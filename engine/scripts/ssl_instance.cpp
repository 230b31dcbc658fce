/*
 * Makes native instances from registry entries and gives each a script object. Creation parses the
 * descriptions, calls the entry's factory and attaches the description; Init must follow to
 * compile the instance's own text, create the object and call "OnInit". An instance without text
 * uses its description's class directly. The log hook used while compiling is process-wide state.
 */
#include "engine/scripts/ssl_instance.h"

#include "engine/ps/ps_section.h"
#include "engine/scripts/ssl_gscls.h"
#include "engine/ssl/ssl_class.h"
#include "engine/ssl/ssl_system.h"

// --- sslBASE_INSTANCE -------------------------------------------------------------

sslBASE_INSTANCE::sslBASE_INSTANCE() = default;

sslBASE_INSTANCE::~sslBASE_INSTANCE()
{
    // The object leaves the run time before the references are released, because the system is
    // reached through the object's class.
    if (!m_object.IsNull()) {
        if (sslSystem* system = m_object.GetClass().GetSystem())
            system->RemoveObject(m_object);
    }
    m_object.Release();
    m_desc.Release();
}

void sslBASE_INSTANCE::SetDesc(sslBASE_DESC* desc) { m_desc = desc; }

namespace {

// While Init compiles: the log callback that gets the report, and where the
// report's first error line goes.
sslLOG_CALLBACK g_forwardLog = nullptr;
// Points at a local of Init, so it is null outside the compile step.
dsSTRING* g_firstError = nullptr;

void KeepFirstError(int level, const char* text, int line)
{
    // Level 1 marks an error line. After reports (1, "a") and (1, "b") the slot holds "a"; an
    // empty first line leaves it open for the next.
    if (level == 1 && g_firstError && g_firstError->IsEmpty())
        *g_firstError = dsSTRING(text ? text : "");
    if (g_forwardLog)
        g_forwardLog(level, text, line);
}

}   // namespace

// Ends early, with no object made, when the text does not compile; the status and message then
// tell the caller why.
void sslBASE_INSTANCE::Init(const psSECTION& section, const dsSTRING& name, const dsVECTOR_PARAM_LIST* params)
{
    const dsSTRING text = section.GetStringDef("ssl", dsSTRING());
    dsSTRING objectName = section.GetStringDef("sslName", dsSTRING());
    bool critical = section.GetBoolDef("isCritical", 0) != 0;
    sslCLASS_REF cls = m_desc ? m_desc->GetClass() : sslCLASS_REF();
    sslSystem* system = cls.IsNull() ? nullptr : cls.GetSystem();
    if (!system)
        system = sslGetSystem();

    m_compileStatus = sslRESULT();
    m_compileMessage.Clear();
    if (!text.IsEmpty()) {
        // The text goes into a new class made from the description's, so other instances of that
        // class do not receive it.
        cls = system->CreateClass(cls);
        const dsSTRING hint = dsStrFormat("script '%s'", name.CStr());
        // The report still goes to the log; its first error line is kept.
        dsSTRING firstError;
        g_forwardLog = sslGetLogCallback();
        g_firstError = &firstError;
        sslSetLogCallback(&KeepFirstError);
        m_compileStatus = cls.ParseScript(text.CStr(), hint.CStr());
        // The former callback must be back before firstError goes out of scope, on failure as well
        // as success.
        sslSetLogCallback(g_forwardLog);
        g_firstError = nullptr;
        if (!m_compileStatus.IsOk()) {
            m_compileMessage = firstError;
            return;
        }
    } else {
        // Without text, "sslName" and "isCritical" of this section are ignored in favour of the
        // description's values.
        objectName = m_desc ? m_desc->GetSslName() : dsSTRING();
        critical = m_desc && m_desc->IsCritical();
    }

    // With name "door1", an empty objectName gives "door1", while an objectName of "gate" gives
    // "gate".
    const dsSTRING& chosen = objectName.IsEmpty() ? name : objectName;
    m_object = system->CreateObject(cls, chosen.CStr(), this);
    if (m_object.IsNull())
        return;
    // Done before "OnInit" so that the script can already receive delayed calls there.
    m_object.SetAcceptsDelayed(true);
    // The flag sits on the class, not the object, so instances without their own text share it. It
    // is cleared as well as set, so an earlier value does not linger.
    if (sslCLASS* target = m_object.GetClass().Get()) {
        if (critical)
            target->flags |= sslCLASS_CRITICAL;
        else
            target->flags &= ~sslCLASS_CRITICAL;
    }

    // A local reference: "OnInit" may terminate this very script, deleting
    // the instance while the call runs.
    const sslOBJ_REF object = m_object;
    const dsSTRID onInit("OnInit");
    // Keep this call last and touch no member after it, since the instance may be gone by then.
    if (object.HasFunc(onInit)) {
        dsDATA result;
        if (params) {
            object.CallFuncByNameParams(onInit, *params, &result);
        } else {
            const dsVECTOR_PARAM_LIST none;
            object.CallFuncByNameParams(onInit, none, &result);
        }
    }
}

// --- sslOBJ_INSTANCE ----------------------------------------------------------------

sslOBJ_INSTANCE::~sslOBJ_INSTANCE() = default;

void sslOBJ_INSTANCE::Init(const psSECTION& section, const dsSTRING& name, const dsVECTOR_PARAM_LIST* params)
{
    // Reset before the base step, because "OnInit" runs inside it and may call GetUserId, which
    // then sees 0.
    m_userId = 0;
    sslBASE_INSTANCE::Init(section, name, params);
}

// --- making instances ------------------------------------------------------------------

sslBASE_INSTANCE* sslNewBaseInstance() { return new sslBASE_INSTANCE(); }

sslBASE_INSTANCE* sslNewObjInstance() { return new sslOBJ_INSTANCE(); }

sslBASE_INSTANCE* sslCreateInstance(sslGSCLS_ENTRY* entry)
{
    if (!entry)
        return nullptr;
    // Parsing comes before the prototype is read below, so the instance gets a parsed description.
    if (sslGSCLS_BRAND* registry = sslGetGsclsBrand())
        registry->ParseDescTree(entry);
    if (!entry->instanceFactory)
        return nullptr;
    sslBASE_INSTANCE* instance = entry->instanceFactory();
    if (!instance)
        return nullptr;
    // Null if the prototype is another kind of description; Init copes with that by using the
    // process-wide run time and an empty parent class.
    instance->SetDesc(dynamic_cast<sslBASE_DESC*>(entry->prototype.Get()));
    return instance;
}

// An unknown name ends as a null entry, for which sslCreateInstance returns null. The caller still
// has to call Init on the result.
sslBASE_INSTANCE* sslCreateInstanceByType(dsSTRID className)
{
    sslGSCLS_BRAND* registry = sslGetGsclsBrand();
    if (!registry || !className.IsValid())
        return nullptr;
    return sslCreateInstance(dynamic_cast<sslGSCLS_ENTRY*>(registry->FindDesc(className.GetStr())));
}
