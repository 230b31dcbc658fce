#include "engine/scripts/ssl_sys_actor.h"

#include <cstddef>
#include <cstring>

#include "engine/actor/brand.h"
#include "engine/actor/ia_manager.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/level/gs_level.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/scripts/ssl_gscls.h"
#include "engine/scripts/ssl_instance.h"
#include "engine/scripts/ssl_member_natives.h"
#include "engine/ssl/ssl_native_list.h"
#include "engine/ssl/ssl_system.h"

namespace {

sslSYS_ACTOR* g_actor = nullptr;

// The load context of script records. Passed to the loader as plain text.
constexpr char kRecordContext[] = "Loading UI script '%' desc";
// The "pause" bit of the mode words.
constexpr uint32_t kPauseMode = 0x2;
// The bit value of the global class's bit-event "OnInitLevel".
constexpr uint32_t kInitLevelBit = 0x4;

// --- the natives of "sslSys" ------------------------------------------------------------

// Member indices of the natives of "sslSys", filled at registration.
struct ACTOR_NATIVE_INDICES {
    int startScript = -1;
    int startScriptArgs = -1;
    int termScript = -1;
};
ACTOR_NATIVE_INDICES g_indices;

void StartScriptNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    sslCallOwner<sslSYS_ACTOR, int, dsSTRING>(self, count, arguments, result, [](sslSYS_ACTOR& actor, dsSTRING name) {
        return actor.StartScript(name, nullptr);
    });
}

void StartScriptArgsNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    sslCallOwner<sslSYS_ACTOR, int, dsSTRING, dsVECTOR_PARAM_LIST::REF>(
        self, count, arguments, result, [](sslSYS_ACTOR& actor, dsSTRING name, dsVECTOR_PARAM_LIST::REF params) {
            return actor.StartScript(name, params.Get());
        });
}

void TermScriptNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    sslCallOwner<sslSYS_ACTOR, void, int, bool>(
        self, count, arguments, result,
        [](sslSYS_ACTOR& actor, int id, bool isImmediate) { actor.TermScript(id, isImmediate); });
}

void FillActorNatives(sslNATIVE_LIST& list)
{
    sslAddNative(list, &StartScriptNative, &StartScriptNative, offsetof(ACTOR_NATIVE_INDICES, startScript),
                 "StartScript(name : string) : int");
    sslAddNative(list, &StartScriptArgsNative, &StartScriptArgsNative, offsetof(ACTOR_NATIVE_INDICES, startScriptArgs),
                 "StartScriptArgs(name : string, args : params) : int");
    sslAddNative(list, &TermScriptNative, &TermScriptNative, offsetof(ACTOR_NATIVE_INDICES, termScript),
                 "TermScript(id : int, isImmediate : bool = false)");
}

constinit sslNATIVE_LIST g_natives{&FillActorNatives};

// "FindSslObj (name : string) : object" on the global class: the named
// object, or a null object.
void FindSslObjNative(int count, dsDATA* arguments, sslOBJ_REF, dsDATA* result, sslOBJ_REF)
{
    if (!result)
        return;
    const dsSTRING name = count > 0 && arguments ? arguments[0].AsString() : dsSTRING();
    dsDataFromObjectRef(*result, sslGetSystem()->FindObject(name));
}

// A record file that is there but does not load is reported with the
// loader's text; a file that is not there is no error (a script name may
// be neither record).
void ReportFaultyRecord(const dsSTRING& file, const psLOADER& loader)
{
    if (std::strncmp(loader.GetError().CStr(), "Can't open file", 15) != 0)
        dscReportLoadError(file.CStr(), loader);
}

// The script record of `name`: "<name>_PC.ssl", else "<name>.ssl"; a null
// section when neither loads. `file` names the file the section came from.
psSECTION LoadScriptRecord(const dsSTRING& name, dsSTRING& file)
{
    psLOADER* loader = psLOADER::Get();
    if (!loader)
        return psSECTION();
    file = dsStrFormat("%s_PC.ssl", name.CStr());
    psSECTION section = loader->LoadPakRecord(file.CStr(), name.CStr(), kRecordContext);
    if (section.IsNull()) {
        ReportFaultyRecord(file, *loader);
        file = dsStrFormat("%s.ssl", name.CStr());
        section = loader->LoadPakRecord(file.CStr(), name.CStr(), kRecordContext);
        if (section.IsNull())
            ReportFaultyRecord(file, *loader);
    }
    return section;
}

// The line of `file` on which the record's script text starts: found by
// looking for the text in the file as it stands (a text written between
// "<<<" and ">>>" stands there unchanged). 0 when it is not found there.
int ScriptTextLine(const dsSTRING& file, const dsSTRING& text)
{
    psLOADER* loader = psLOADER::Get();
    dsSTRING raw;
    if (!loader || text.IsEmpty() || !loader->GetIncludePreprocessor()->ReadFile(file.CStr(), raw))
        return 0;
    const char* found = std::strstr(raw.CStr(), text.CStr());
    if (!found)
        return 0;
    int line = 1;
    for (const char* p = raw.CStr(); p < found; ++p)
        if (*p == '\n' || (*p == '\r' && p[1] != '\n'))
            ++line;
    return line;
}

// A script whose text does not compile: "FILE:LINE: MESSAGE" on the error
// output, the line counted in the file when the text is found there, else
// within the text.
void ReportCompileError(const dsSTRING& file, const psSECTION& section, const sslBASE_INSTANCE& instance)
{
    const sslRESULT status = instance.GetCompileStatus();
    const dsSTRING& message = instance.GetCompileMessage();
    const char* text = message.IsEmpty() ? "compile error" : message.CStr();
    const int start = ScriptTextLine(file, section.GetStringDef("ssl", dsSTRING()));
    if (start > 0)
        osErrorOutput("%s:%d: %s\n", file.CStr(), start + status.line - 1, text);
    else
        osErrorOutput("%s: line %d of its script text: %s\n", file.CStr(), status.line, text);
}

const char* LevelName()
{
    const char* name = gsCurrentLevelName();
    return name ? name : "";
}

}   // namespace

sslSYS_ACTOR* sslGetSysActor() { return g_actor; }

void sslSetSysActor(sslSYS_ACTOR* actor) { g_actor = actor; }

// --- construction --------------------------------------------------------------------------

sslSYS_ACTOR::sslSYS_ACTOR() = default;

sslSYS_ACTOR::~sslSYS_ACTOR()
{
    DeleteAllInstances();
    m_running.Clear();
    m_slots.FreePages();
    if (!m_object.IsNull() && !m_object.IsDead()) {
        // Scripts must not reach a destroyed native owner through "sslSys".
        if (sslSystem* system = m_object.GetClass().GetSystem())
            system->RemoveObject(m_object);
    }
    m_object.Release();
    if (g_actor == this)
        g_actor = nullptr;
}

bool sslSYS_ACTOR::InitScriptInterface()
{
    SetUpdatePriority(sslSYS_ACTOR_PRIORITY);
    sslSystem* system = sslGetSystem();
    const sslCLASS_REF cls = system->CreateClass(sslCLASS_REF());
    sslRegisterNativeList(g_natives, g_indices, cls, true);
    m_object = system->CreateObject(cls, "sslSys", this);
    const sslCLASS_REF global = system->GetGlobalObject().GetClass();
    global.AddCbFuncEx("FindSslObj (name : string) : object", &FindSslObjNative, "", nullptr);
    return true;
}

// --- running scripts ---------------------------------------------------------------------------

bool sslSYS_ACTOR::IsRunning(int32_t id) const { return sslSortedIntSearch(m_running, id) >= 0; }

dsSTRING sslSYS_ACTOR::GetScriptName(int32_t id) const
{
    const sslSCRIPT_SLOTS::SLOT* slot = IsRunning(id) ? m_slots.Get(id) : nullptr;
    return slot ? slot->name : dsSTRING();
}

int32_t sslSYS_ACTOR::StartScript(const dsSTRING& name, const dsVECTOR_PARAM_LIST* params)
{
    // Refused before anything is made: the table holds 16384 scripts.
    if (m_running.Count() >= sslSCRIPT_SLOTS::kMaxSlots)
        return -1;

    psSECTION section;
    dsSTRING file;
    sslBASE_INSTANCE* instance = nullptr;
    sslGSCLS_BRAND* registry = sslGetGsclsBrand();
    if (sslGSCLS_ENTRY* entry = registry ? dynamic_cast<sslGSCLS_ENTRY*>(registry->FindDesc(name.CStr())) : nullptr) {
        instance = sslCreateInstance(entry);
        if (!instance)
            return -1;
    } else {
        section = LoadScriptRecord(name, file);
        if (section.IsNull())
            return -1;
        const dsSTRING type = section.GetStringDef("type", dsSTRING("ssl_obj"));
        instance = sslCreateInstanceByType(dsSTRID(type));
        if (!instance)
            return -1;
    }

    const int32_t id = m_slots.Take();
    if (id < 0) {
        delete instance;
        return -1;
    }
    sslSCRIPT_SLOTS::SLOT* slot = m_slots.Get(id);
    slot->name = name;
    slot->file = file;
    slot->text = section.GetStringDef("ssl", dsSTRING());
    slot->instance = instance;
    if (auto* objInstance = dynamic_cast<sslOBJ_INSTANCE*>(instance))
        objInstance->SetScriptId(id);
    sslSortedIntInsert(m_running, id, sslINSERT_KEEP);

    instance->Init(section, name, params);
    // "OnInit" may have ended this very script (and the instance with it):
    // only an instance still in its slot is looked at. One whose text did
    // not compile ran nothing, so it is there.
    if (slot->instance == instance && !instance->GetCompileStatus().IsOk()) {
        // A script that does not compile does not start: it made no object
        // and ran nothing, and its id goes back.
        ReportCompileError(file, section, *instance);
        FreeSlot(id);
        return -1;
    }
    if (slot->instance == instance)
        m_globalEvents.Watch(instance->GetScriptObject());
    return id;
}

dsVECTOR<sslOBJ_REF> sslSYS_ACTOR::RunningObjects(void* actor)
{
    const auto* self = static_cast<const sslSYS_ACTOR*>(actor);
    dsVECTOR<sslOBJ_REF> objects;
    for (const int32_t id : self->m_running)
        if (const sslSCRIPT_SLOTS::SLOT* slot = self->m_slots.Get(id))
            if (slot->instance && !slot->terminating)
                objects.Push(slot->instance->GetScriptObject());
    return objects;
}

void sslSYS_ACTOR::TermScript(int32_t id, bool isImmediate)
{
    if (!IsRunning(id))
        return;
    if (isImmediate) {
        TermScriptNow(id);
        return;
    }
    sslSCRIPT_MSG record = sslInitScriptMsg();
    record.id = id;
    record.serial = m_slots.Get(id)->serial;
    iaQueueMessage(this, sslMSG_TERM_SCRIPT, &record, this);
}

void sslSYS_ACTOR::TermScriptNow(int32_t id)
{
    const int32_t at = sslSortedIntSearch(m_running, id);
    sslSCRIPT_SLOTS::SLOT* slot = at >= 0 ? m_slots.Get(id) : nullptr;
    if (!slot || slot->terminating)
        return;
    // Marked for the whole step: a termination that "OnTerm" asks for
    // meanwhile finds the script already on its way out.
    slot->terminating = true;
    sslBASE_INSTANCE* instance = slot->instance;
    if (instance) {
        const sslOBJ_REF object = instance->GetScriptObject();
        dsDATA result;
        object.CallFuncByName(dsSTRID("OnTerm"), nullptr, 0, &result);
    }
    // "OnTerm" may have started scripts, which moves the id within the
    // running list: FreeSlot looks it up again.
    FreeSlot(id);
}

void sslSYS_ACTOR::FreeSlot(int32_t id)
{
    // Pages never move, so the slot is where it was.
    sslSCRIPT_SLOTS::SLOT* slot = m_slots.Get(id);
    sslBASE_INSTANCE* instance = slot->instance;
    slot->instance = nullptr;
    delete instance;
    m_slots.Free(id);
    const int32_t at = sslSortedIntSearch(m_running, id);
    if (at >= 0)
        m_running.Erase(at);
}

bool sslSYS_ACTOR::FindScriptLine(const sslCLASS* owner, int line, dsSTRING& file, int& fileLine) const
{
    if (!owner)
        return false;
    for (const int32_t id : m_running) {
        const sslSCRIPT_SLOTS::SLOT* slot = m_slots.Get(id);
        if (!slot || !slot->instance || slot->file.IsEmpty() || slot->text.IsEmpty())
            continue;
        if (slot->instance->GetScriptObject().GetClass().Get() != owner)
            continue;
        const int start = ScriptTextLine(slot->file, slot->text);
        file = slot->file;
        fileLine = start > 0 && line > 0 ? start + line - 1 : 0;
        return true;
    }
    return false;
}

sslOBJ_REF sslSYS_ACTOR::GetScriptObject(int32_t id) const
{
    const sslSCRIPT_SLOTS::SLOT* slot = IsRunning(id) ? m_slots.Get(id) : nullptr;
    return slot && slot->instance ? slot->instance->GetScriptObject() : sslOBJ_REF();
}

void sslSYS_ACTOR::DeleteAllInstances()
{
    for (const int32_t id : m_running) {
        if (sslSCRIPT_SLOTS::SLOT* slot = m_slots.Get(id)) {
            sslBASE_INSTANCE* instance = slot->instance;
            slot->instance = nullptr;
            delete instance;
            m_slots.Free(id);
        }
    }
    m_running.Clear();
}

void sslSYS_ACTOR::TerminateAll()
{
    DeleteAllInstances();
    sslGetSystem()->Term();
}

// --- messages ---------------------------------------------------------------------------------

void sslSYS_ACTOR::RunLevelScript()
{
    sslSystem* system = sslGetSystem();
    const sslOBJ_REF global = system->GetGlobalObject();
    if (!m_levelScriptLoaded) {
        psSECTION section;
        if (psLOADER* loader = psLOADER::Get())
            section = loader->LoadPakRecord("global.ssl", "", "");
        global.GetClass().AddEvent("OnInitLevel", kInitLevelBit, "", nullptr);
        const dsSTRING text = section.GetStringDef("ssl", dsSTRING());
        if (!text.IsEmpty())
            global.ParseScript(text.CStr(), "");
        m_levelScriptLoaded = true;
    }
    global.HandleBitEvents(kInitLevelBit);
}

int sslSYS_ACTOR::DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    (void)sender;
    sslSystem* system = sslGetSystem();
    switch (id) {
    case iaMSG_UPDATE: system->UpdateDelayed(gsFRAME_STATE::GetFrameTime()); break;
    case iaMSG_LEVEL_STARTED: {
        RunLevelScript();
        system->Log("");
        const dsSTRING line = dsStrFormat("   - New level started %s -", LevelName());
        system->Log(line.CStr());
        system->Log("");
        break;
    }
    case iaMSG_LEVEL_ENDED:
        system->ClearDelayed(false);
        system->Log("");
        system->Log("   - Level terminated -");
        system->Log("");
        break;
    case sslMSG_TERM_SCRIPT: {
        const void* record = reinterpret_cast<const void*>(data);
        if (!record || !iaValidMessageData(record))
            break;
        iaMSG_DATA_HEADER header;
        std::memcpy(&header, record, sizeof header);
        if (header.size < sizeof(iaMSG_DATA_HEADER) + sizeof(int32_t))
            break;
        sslSCRIPT_MSG message = sslInitScriptMsg();
        std::memcpy(&message, record, header.size < sizeof message ? header.size : sizeof message);
        // A record that names the script it was posted for ends only that
        // script, never a later one that took the same id.
        if (header.size >= sizeof message) {
            const sslSCRIPT_SLOTS::SLOT* slot = IsRunning(message.id) ? m_slots.Get(message.id) : nullptr;
            if (!slot || slot->serial != message.serial)
                break;
        }
        TermScriptNow(message.id);
        break;
    }
    case iaMSG_MODE_CHANGE: {
        const auto* change = reinterpret_cast<const iaMODE_CHANGE_DATA*>(data);
        if (change)
            ChangeSuspendMask(change->previousMode, change->newMode);
        return iaREPLY_DONE;
    }
    default: break;
    }
    return iaREPLY_CONTINUE;
}

void sslSYS_ACTOR::ChangeSuspendMask(uint32_t previousMode, uint32_t newMode)
{
    iaOBJECT::ChangeSuspendMask(previousMode, newMode);
    const bool before = (previousMode & kPauseMode) != 0;
    const bool after = (newMode & kPauseMode) != 0;
    if (before == after)
        return;
    sslGetSystem()->GetGlobalObject().SetHoldDelayed(after);
}
