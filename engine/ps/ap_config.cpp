#include "engine/ps/ap_config.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "engine/ds/ds_event.h"
#include "engine/ds/ds_handle.h"
#include "engine/ds/ds_types_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/fio/fio_system.h"
#include "engine/fio/fnm_name.h"
#include "engine/os/os_file.h"
#include "engine/os/os_heap.h"
#include "engine/os/os_sysinfo.h"
#include "engine/ps/ap_config_builtin.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_getters.h"
#include "engine/ps/ps_loader.h"

namespace {

constexpr char kHeader[] = "cfg_header";

// "section.key".
dsSTRING JoinName(const char* section, const char* key)
{
    dsSTRING name;
    name.Format("%s.%s", section ? section : "", key ? key : "");
    return name;
}

// A read in typed-read mode, then, for a value that is not empty, in
// explicit mode.
bool ReadInt(const dsDATA& value, int& out)
{
    return value.GetInt(out, dsCONV_TYPED_READ) || (!value.IsEmpty() && value.GetInt(out, dsCONV_EXPLICIT));
}

bool ReadBool(const dsDATA& value, bool& out)
{
    return value.GetBool(out, dsCONV_TYPED_READ) || (!value.IsEmpty() && value.GetBool(out, dsCONV_EXPLICIT));
}

bool ReadFloat(const dsDATA& value, float& out)
{
    return value.GetFloat(out, dsCONV_TYPED_READ) || (!value.IsEmpty() && value.GetFloat(out, dsCONV_EXPLICIT));
}

bool ReadString(const dsDATA& value, dsSTRING& out)
{
    return value.GetString(out, dsCONV_TYPED_READ) || (!value.IsEmpty() && value.GetString(out, dsCONV_EXPLICIT));
}

// True when every key of `own` has an equal value at the same path in
// `base` (the header skipped at the top). Sub-sections compare key by key;
// two empty values are equal.
bool MatchesBase(const psSECTION& own, const psSECTION& base, const dsSTRING& prefix, int depth)
{
    if (depth >= psKEY_PATH_MAX)
        return false;
    for (int i = 0; i < own.Count(); ++i) {
        const dsSTRID key = own.GetKeyName(i);
        if (!key.IsValid())
            return false;   // an anonymous key has no counterpart in the base
        if (depth == 0 && key.EqualsText(kHeader))
            continue;
        dsSTRING path = prefix;
        if (!path.IsEmpty())
            path += ".";
        path += key.GetStr();
        const dsDATA value = own.GetValueAt(i);
        psSECTION sub;
        if (psDataToSection(value, sub)) {
            if (!MatchesBase(sub, base, path, depth + 1))
                return false;
            continue;
        }
        const dsDATA baseValue = base.GetValue(path.CStr(), PS_FIND_DEFAULT);
        if (value.IsEmpty() && baseValue.IsEmpty())
            continue;
        if (value.IsEmpty() || baseValue.IsEmpty() || value.Compare(baseValue) != 0)
            return false;
    }
    return true;
}

bool IsAbsolutePath(const char* path) { return path[0] == '/' || path[0] == '\\' || fioHasDrive(path); }

}   // namespace

// --- apCONFIG ------------------------------------------------------------------------

apCONFIG::apCONFIG() = default;

apCONFIG::~apCONFIG() = default;

bool apCONFIG::CommitState()
{
    if (m_section.IsNull() || !dsEVENT_MGR::IsCreated())
        return false;
    struct ENTRY {
        const char* name;
        int32_t var;
    };
    dsVECTOR<ENTRY> entries;
    {
        dsLOCK_GUARD guard(&m_stateLock);
        for (auto it = m_stateMap.begin(); it != m_stateMap.end(); ++it)
            entries.Push(ENTRY{it.Key(), it.Value()});
    }
    for (int i = 0; i < entries.Count(); ++i) {
        dsDATA value;
        // An unset variable has nothing to commit: an empty key in the
        // section would only read as missing and never compare equal.
        if (!dsEVENT_MGR::GetVarCopy(entries[i].var, value) || value.IsEmpty())
            continue;
        // Variables keep strings as string ids; the section keeps text.
        if (value.GetType() == &dsGetStrIdType())
            value.ConvertTo(&dsGetStringType(), dsCONV_EXPLICIT);
        // A variable a script changed is a change to save.
        const dsDATA held = m_section.GetValue(entries[i].name, PS_FIND_DEFAULT);
        if (!held.IsEmpty() && held.Compare(value) == 0)
            continue;
        m_section.SetValue(entries[i].name, value, PS_SET_REPLACE);
        m_flags |= apCONFIG_MODIFIED;
    }
    return true;
}

bool apCONFIG::LoadStateList()
{
    if (m_section.IsNull() || !dsEVENT_MGR::IsCreated())
        return false;
    struct ENTRY {
        const char* name;
        int32_t var;
    };
    dsVECTOR<ENTRY> entries;
    const psARRAY list = m_section.GetArray("cfg_header.state_list", PS_FIND_DEFAULT);
    for (int i = 0; i < list.Count(); ++i) {
        dsSTRING name;
        if (!dsDataToString(list.Get(i), name) || name.IsEmpty())
            continue;
        const dsDATA value = m_section.GetValue(name.CStr(), PS_FIND_DEFAULT);
        const dsSTRID id(name);
        const int32_t var = dsEVENT_MGR::RegisterVar(id, false);
        if (var < 0)
            continue;
        entries.Push(ENTRY{id.GetStr(), var});
        if (value.IsEmpty())
            dsEVENT_MGR::ClearVarSlot(var);
        else
            dsEVENT_MGR::SetVar(var, value);
    }
    dsLOCK_GUARD guard(&m_stateLock);
    m_stateMap.Clear();
    for (int i = 0; i < entries.Count(); ++i)
        m_stateMap.Insert(entries[i].name, entries[i].var);
    return true;
}

bool apCONFIG::OnCreatedFromBase(const char*, const psSECTION&, psSECTION&) { return false; }

bool apCONFIG::Load(const char*, psSECTION&) { return false; }

bool apCONFIG::Save(const char*, psSECTION&) { return false; }

bool apCONFIG::DiscardCopy(const char*) { return false; }

dsSTRING apCONFIG::GetBaseName(const psSECTION&) { return dsSTRING(); }

void apCONFIG::SetBaseName(const char*, psSECTION&) {}

void apCONFIG::RemoveDebugSection(const psARRAY&) { m_section.RemoveKey("Debug"); }

int32_t apCONFIG::FindStateVar(const char* name) const
{
    if (!name)
        return -1;
    const dsSTRID id(name, true);
    if (!id.IsValid())
        return -1;
    dsLOCK_GUARD guard(&m_stateLock);
    const int32_t* var = const_cast<dsHASH_MAP<const char*, int32_t>&>(m_stateMap).FindValue(id.GetStr());
    return var ? *var : -1;
}

bool apCONFIG::ReadStateVar(const char* name, dsDATA& out) const
{
    if (!dsEVENT_MGR::IsCreated())
        return false;
    const int32_t var = FindStateVar(name);
    if (var < 0)
        return false;
    if (!dsEVENT_MGR::GetVarCopy(var, out))
        out.Clear();
    return true;
}

dsDATA apCONFIG::Get(const char* name) const
{
    dsDATA value;
    if (ReadStateVar(name, value))
        return value;
    return m_section.GetValue(name, PS_FIND_DEFAULT);
}

bool apCONFIG::Set(const char* name, const dsDATA& value, bool existingOnly)
{
    if (!name)
        return false;
    if (existingOnly) {
        const int32_t var = dsEVENT_MGR::IsCreated() ? FindStateVar(name) : -1;
        if (var >= 0) {
            if (!dsEVENT_MGR::SetVar(var, value))
                return false;
            m_flags |= apCONFIG_MODIFIED;
            return true;
        }
        if (!m_section.HasKey(name, PS_FIND_DEFAULT))
            return false;
    }
    // The value it holds already changes nothing: no save for it.
    const dsDATA current = m_section.GetValue(name, PS_FIND_DEFAULT);
    if (!current.IsEmpty() && !value.IsEmpty() && current.Compare(value) == 0)
        return true;
    if (!m_section.SetValue(name, value, PS_SET_REPLACE))
        return false;
    m_flags |= apCONFIG_MODIFIED;
    return true;
}

bool apCONFIG::GetBool(const char* name, bool& out) const { return name && ReadBool(Get(name), out); }

bool apCONFIG::GetInt(const char* name, int& out) const { return name && ReadInt(Get(name), out); }

bool apCONFIG::GetFloat(const char* name, float& out) const { return name && ReadFloat(Get(name), out); }

bool apCONFIG::GetString(const char* name, dsSTRING& out) const { return name && ReadString(Get(name), out); }

bool apCONFIG::GetInt(const char* section, const char* key, int& out) const
{
    return section && key && ReadInt(Get(JoinName(section, key).CStr()), out);
}

bool apCONFIG::GetBool(const char* section, const char* key, bool& out) const
{
    return section && key && ReadBool(Get(JoinName(section, key).CStr()), out);
}

bool apCONFIG::GetString(const char* section, const char* key, dsSTRING& out) const
{
    return section && key && ReadString(Get(JoinName(section, key).CStr()), out);
}

bool apCONFIG::SetInt(const char* name, int value, bool existingOnly) { return Set(name, dsDATA(value), existingOnly); }

bool apCONFIG::SetFloat(const char* name, float value, bool existingOnly)
{
    return Set(name, dsDATA::FromFloat(value), existingOnly);
}

bool apCONFIG::SetBool(const char* name, bool value, bool existingOnly)
{
    return Set(name, dsDATA(value), existingOnly);
}

bool apCONFIG::SetString(const char* name, const char* value, bool existingOnly)
{
    return Set(name, dsDATA::FromString(dsSTRING(value ? value : "")), existingOnly);
}

void apCONFIG::Reset()
{
    m_section.Release();
    m_ownName = dsSTRING();
    m_baseName = dsSTRING();
    {
        dsLOCK_GUARD guard(&m_stateLock);
        m_stateMap.Clear();
    }
    m_baseVersion = -1;
}

bool apCONFIG::LoadDiff(const char* ownName)
{
    const dsSTRING own(ownName ? ownName : "");
    Reset();
    m_ownName = own;
    if (!Load(own.CStr(), m_section) || !IsDiffConfig(m_section))
        return false;
    m_baseName = GetBaseName(m_section);
    psSECTION base;
    if (!Load(m_baseName.CStr(), base) || !IsBaseConfig(base))
        return false;
    m_flags &= ~static_cast<uint32_t>(apCONFIG_MODIFIED | apCONFIG_FROM_BASE);
    RemoveDebugSection(base.GetArray("cfg_header.white_list", PS_FIND_DEFAULT));
    m_section.LinkSection(base);
    LoadStateList();
    return true;
}

bool apCONFIG::LoadBase(const char* baseName, const char* ownName)
{
    const dsSTRING baseText(baseName ? baseName : "");
    const dsSTRING own(ownName ? ownName : "");
    Reset();
    m_baseName = baseText;
    psSECTION base;
    if (!Load(baseText.CStr(), base) || !IsBaseConfig(base))
        return false;
    m_flags = (m_flags & ~static_cast<uint32_t>(apCONFIG_MODIFIED)) | apCONFIG_FROM_BASE;
    m_ownName = own;
    m_section.Create();
    MakeDiffHeader();
    OnCreatedFromBase(own.CStr(), base, m_section);
    m_section.LinkSection(base);
    LoadStateList();
    return true;
}

bool apCONFIG::IsBaseConfig(const psSECTION& section)
{
    if (!(section.GetStringDef("cfg_header.type", dsSTRING(), PS_FIND_DEFAULT) == "base"))
        return false;
    const int version = section.GetIntDef("cfg_header.version", -1, PS_FIND_DEFAULT);
    if (version == -1)
        return false;
    m_baseVersion = version;
    return true;
}

bool apCONFIG::IsDiffConfig(const psSECTION& section) const
{
    return section.GetStringDef("cfg_header.type", dsSTRING(), PS_FIND_DEFAULT) == "diff";
}

void apCONFIG::MakeDiffHeader()
{
    psSECTION header;
    header.SetValue("type", dsDATA::FromString(dsSTRING("diff")));
    header.SetValue("version", dsDATA(static_cast<int>(m_baseVersion)));
    // Refused when the section has a header already, which then stays.
    m_section.SetValue(kHeader, dsDataFromSection(header));
    SetBaseName(m_baseName.CStr(), m_section);
}

bool apCONFIG::SaveIfChanged(const char* name)
{
    if (m_section.IsNull())
        return false;
    CommitState();
    if (MatchesBase(m_section, m_section.GetLink(0), dsSTRING(), 0)) {
        // Nothing differs from the base, so no copy is needed; one saved
        // before would bring back values set back since.
        if ((m_flags & apCONFIG_MODIFIED) && DiscardCopy(name))
            m_flags &= ~static_cast<uint32_t>(apCONFIG_MODIFIED);
        return false;
    }
    // The copy on disk holds what was loaded or last saved.
    if (!(m_flags & (apCONFIG_MODIFIED | apCONFIG_FROM_BASE)))
        return false;
    RemoveDebugSection(m_section.GetArray("cfg_header.white_list", PS_FIND_DEFAULT));
    if (!Save(name, m_section))
        return false;
    m_flags &= ~static_cast<uint32_t>(apCONFIG_MODIFIED);
    return true;
}

bool apCONFIG::ReloadState()
{
    CommitState();
    return LoadStateList();
}

// --- apCONFIG_FILE ---------------------------------------------------------------------

namespace {

// The save folder joined with the file-name part of `name`; false without
// a save folder or a file name. `create` false only looks the folder up.
bool SavePathUtf8(const char* name, dsSTRING& out, bool create = true)
{
    if (!name)
        return false;
    const char* fileName = fioFileNameStart(name);
    char folder[osMAX_PATH];
    if (!*fileName)
        return false;
    if (create ? !osGetSaveFolder(folder, sizeof folder)
               : !osLocateSaveFolder(folder, sizeof folder, false) && !*folder)
        return false;
    out = folder;
    out += fileName;
    return true;
}

// The first line of a loader report on text without a file name
// (" (LINE) : MESSAGE"), as "line LINE: MESSAGE".
dsSTRING FirstLine(const dsSTRING& text)
{
    const char* start = text.CStr();
    while (*start == ' ' || *start == '\t' || *start == '\r' || *start == '\n')
        start++;
    const char* end = start;
    while (*end && *end != '\r' && *end != '\n')
        end++;
    int line = 0;
    int used = 0;
    if (sscanf(start, "(%d) : %n", &line, &used) == 1 && used > 0 && start + used <= end) {
        dsSTRING out;
        out.Format("line %d: ", line);
        out += dsSTRING(start + used, static_cast<int>(end - start - used));
        return out;
    }
    return dsSTRING(start, static_cast<int>(end - start));
}

}   // namespace

bool apCONFIG_FILE::GetSavePath(const char* name, char16_t* out, int capacity, bool create)
{
    if (!out || capacity <= 0)
        return false;
    out[0] = 0;
    dsSTRING path;
    // A path that does not fit fails; it is never cut to another name.
    return SavePathUtf8(name, path, create) && osUtf8ToWide(path.CStr(), out, capacity);
}

bool apCONFIG_FILE::KeepBadCopy(const char* name, dsSTRING* keptAs)
{
    char16_t path[osMAX_PATH];
    if (!GetSavePath(name, path, osMAX_PATH))
        return false;
    int32_t size = 0;
    char* bytes = osReadWholeFileBytes(path, &size);
    if (!bytes)
        return false;
    // The first free name, or one that holds these very bytes already; the
    // last name when every one is taken by a file. A link at a name is
    // passed over: the copy is never written through it, and it stays.
    dsSTRING chosen;
    bool kept = false;
    for (int i = 0; i < kMaxBadCopies && chosen.IsEmpty(); ++i) {
        dsSTRING badName = dsSTRING::Concat(dsSTRING(fioFileNameStart(name)), ".bad");
        if (i > 0) {
            dsSTRING number;
            number.Format(".%d", i);
            badName += number;
        }
        dsSTRING badPath;
        if (!SavePathUtf8(badName.CStr(), badPath))
            break;
        char16_t wide[osMAX_PATH];
        if (!osUtf8ToWide(badPath.CStr(), wide, osMAX_PATH))
            break;
        if (osIsLink(badPath.CStr()))
            continue;
        int error = 0;
        int32_t oldSize = 0;
        char* old = osReadWholeFileBytes(wide, &oldSize, &error);
        const bool isFile = old != nullptr;
        const bool same = isFile && oldSize == size && memcmp(old, bytes, static_cast<size_t>(size)) == 0;
        dsFree(old);
        if (same) {
            chosen = badPath;
            kept = true;
        } else if (error == ENOENT) {
            kept = osWriteNewFile(wide, bytes, size);
            // A name taken since it was looked at passes to the next one.
            if (kept || errno != EEXIST)
                chosen = badPath;
        } else if (i == kMaxBadCopies - 1 && isFile) {
            chosen = badPath;
            kept = osDeleteFile(badPath.CStr()) && osWriteNewFile(wide, bytes, size);
        }
    }
    dsFree(bytes);
    if (kept && keptAs)
        *keptAs = chosen;
    return kept;
}

bool apCONFIG_FILE::Load(const char* name, psSECTION& out)
{
    psLOADER* loader = psLOADER::Get();
    if (!name || !loader)
        return false;
    const bool own = m_ownName == name;
    if (own)
        m_parseError = dsSTRING();
    char16_t path[osMAX_PATH];
    dsSTRING text;
    if (GetSavePath(name, path, osMAX_PATH, !m_readOnly)) {
        int error = 0;
        int32_t size = 0;
        char* bytes = osReadWholeFileBytes(path, &size, &error);
        const bool read = bytes != nullptr;
        // Every byte, a zero byte too: the parse reports one on its line
        // instead of the text ending there.
        if (read && size > 0)
            memcpy(text.AllocBuffer(size, size), bytes, static_cast<size_t>(size));
        dsFree(bytes);
        if (!read && own && error != ENOENT && error != ENOTDIR) {
            // The settings are there but out of reach: run on the defaults
            // and never save over them.
            char narrow[osMAX_PATH];
            osWideToUtf8(path, narrow, sizeof narrow);
            fprintf(stderr, "cannot read %s: %s; your settings are kept, defaults used this run\n", narrow,
                    osErrorText(error));
            m_protected = true;
        }
    }
    out = loader->ParseText(text, "", "", "");
    if (out.IsNull() && own)
        m_parseError = FirstLine(loader->GetError());
    return true;
}

bool apCONFIG_FILE::Save(const char* name, psSECTION& section)
{
    if (!name || m_readOnly || (m_protected && m_ownName == name))
        return false;
    section.RemoveKey(kHeader);
    // A save that fails says so in one line, whatever the debug output's
    // setting; the file on disk keeps what it held (a replacement).
    char16_t path[osMAX_PATH];
    if (!GetSavePath(name, path, osMAX_PATH)) {
        fprintf(stderr, "cannot save %s: no save folder could be found\n", fioFileNameStart(name));
        return false;
    }
    const dsSTRING text = section.ToText();
    if (osWriteWholeFile(path, text.CStr(), text.Length()))
        return true;
    const int error = errno;
    char narrow[osMAX_PATH];
    osWideToUtf8(path, narrow, sizeof narrow);
    fprintf(stderr, "cannot save %s: %s; the file is left as it was\n", narrow, osErrorText(error));
    return false;
}

bool apCONFIG_FILE::DiscardCopy(const char* name)
{
    if (!name || m_readOnly || (m_protected && m_ownName == name))
        return false;
    dsSTRING path;
    if (!SavePathUtf8(name, path))
        return false;
    return !osFileExists(path.CStr()) || osDeleteFile(path.CStr());
}

dsSTRING apCONFIG_FILE::GetBaseName(const psSECTION& section)
{
    const dsSTRING base = section.GetStringDef("cfg_header.base", dsSTRING(), PS_FIND_DEFAULT);
    if (base.IsEmpty() || IsAbsolutePath(base.CStr()))
        return base;
    const char* own = m_ownName.CStr();
    const char* fileName = fioFileNameStart(own);
    dsSTRING path(own, static_cast<int>(fileName - own));
    path += base;
    return path;
}

void apCONFIG_FILE::SetBaseName(const char* name, psSECTION& section)
{
    section.SetValue("cfg_header.base", dsDATA::FromString(dsSTRING(name ? name : "")), PS_SET_REPLACE);
}

// --- apCONFIG_PACKED_FILE ---------------------------------------------------------------

bool apCONFIG_PACKED_FILE::Load(const char* name, psSECTION& out)
{
    if (name && dsSTRID(name, true) == apGetBuiltinConfigName()) {
        out = apGetBuiltinConfig();
        return true;
    }
    if (!apCONFIG_FILE::Load(name, out))
        return false;
    MakeDiffHeader();
    return true;
}

bool apCONFIG_PACKED_FILE::Save(const char* name, psSECTION& section)
{
    if (section.IsNull() || !name || dsSTRID(name, true) == apGetBuiltinConfigName())
        return false;
    return apCONFIG_FILE::Save(name, section);
}

bool apCONFIG_PACKED_FILE::DiscardCopy(const char* name)
{
    if (!name || dsSTRID(name, true) == apGetBuiltinConfigName())
        return false;
    return apCONFIG_FILE::DiscardCopy(name);
}

dsSTRING apCONFIG_PACKED_FILE::GetBaseName(const psSECTION& section)
{
    return section.GetStringDef("cfg_header.base", dsSTRING(), PS_FIND_DEFAULT);
}

void apCONFIG_PACKED_FILE::SetBaseName(const char*, psSECTION& section)
{
    apCONFIG_FILE::SetBaseName(apBUILTIN_CONFIG_NAME, section);
}

// --- the global configuration ---------------------------------------------------------

namespace {

// The object, from its creation on (the setters act on it while it loads).
apCONFIG_PACKED_FILE* g_object = nullptr;
// The object once it loaded; read by the hooks from any thread.
std::atomic<apCONFIG*> g_global{nullptr};
// The thread that created the object: only it reads the sections.
std::atomic<std::thread::id> g_owner{};

// The file system's boolean query. The owning thread reads any key; other
// threads read the state-list names only (their values live in event-manager
// variables, which any thread may read), since sections belong to one
// thread.
bool QueryBool(const char* name, bool& value)
{
    apCONFIG* config = g_global.load(std::memory_order_acquire);
    if (!config || !name)
        return false;
    if (std::this_thread::get_id() == g_owner.load(std::memory_order_relaxed))
        return config->GetBool(name, value);
    dsDATA data;
    return config->ReadStateVar(name, data) && ReadBool(data, value);
}

// The language texts of the system-information layer; a missing key is
// written with its default.
const char* LanguageText(bool shortForm, const char* defaultText)
{
    static dsSTRING answer;
    apCONFIG* config = g_global.load(std::memory_order_acquire);
    if (!config)
        return defaultText;
    const char* key = shortForm ? "LangShort" : "Language";
    if (!config->GetString("Language", key, answer) || answer.IsEmpty()) {
        apConfigSetString("Language", key, defaultText);
        answer = defaultText;
    }
    return answer.CStr();
}

}   // namespace

dsSTRING apConfigLocalName(const char* fileName)
{
    const char* name = fileName ? fileName : "";
    const char* dot = strrchr(fioFileNameStart(name), '.');
    if (!dot)
        return dsSTRING::Concat(dsSTRING(name), "_local");
    dsSTRING local(name, static_cast<int>(dot - name));
    local += "_local";
    local += dot;
    return local;
}

bool apConfigCreateGlobal(const char* fileName, bool readOnly)
{
    apRegisterConfigType();
    if (!g_object)
        g_object = new apCONFIG_PACKED_FILE();
    g_object->SetReadOnly(readOnly);
    g_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    if (!apConfigInit(fileName)) {
        apConfigDestroyGlobal();
        return false;
    }
    g_global.store(g_object, std::memory_order_release);
    fioSetConfigBoolQuery(QueryBool);
    osSetLanguageTextProvider(LanguageText);
    osResetLanguageIndex();
    return true;
}

namespace {

// The local copy could not be used: keep it under a new name and say so on
// stderr, in one line, whatever the debug output's setting.
void ReportUnusableCopy(apCONFIG_PACKED_FILE& config, const char* own)
{
    dsSTRING path;
    if (!SavePathUtf8(own, path, !config.IsReadOnly()) || !osFileExists(path.CStr()))
        return;
    dsSTRING reason = config.GetParseError();
    if (reason.IsEmpty())
        reason = "its cfg_header is not that of a local copy over a base that loads";
    if (config.IsReadOnly()) {
        fprintf(stderr, "%s cannot be used (%s); the defaults are shown\n", path.CStr(), reason.CStr());
        return;
    }
    dsSTRING keptAs;
    if (apCONFIG_FILE::KeepBadCopy(own, &keptAs)) {
        fprintf(stderr, "%s cannot be used (%s); it was kept as %s and the settings start from the defaults\n",
                path.CStr(), reason.CStr(), keptAs.CStr());
    } else {
        config.SetProtected(true);
        fprintf(stderr,
                "%s cannot be used (%s) and no copy of it could be kept; it is not saved over this run and the "
                "settings start from the defaults\n",
                path.CStr(), reason.CStr());
    }
}

}   // namespace

bool apConfigInit(const char* fileName)
{
    apCONFIG_PACKED_FILE* config = g_object;
    if (!config || !fileName)
        return false;
    const dsSTRING own = apConfigLocalName(fileName);
    config->SetProtected(false);
    char folder[osMAX_PATH];
    if (!config->IsReadOnly() && osGetSaveFolder(folder, sizeof folder))
        osRemoveStaleTemporaries(folder, fioFileNameStart(own.CStr()));
    const bool loaded = config->LoadDiff(own.CStr());
    // A local copy that is unusable (text that does not parse, a header
    // that is not a local copy's, or a base that does not load) is replaced
    // by a later save: keep it. Text that does not parse still loads, as an
    // empty local layer over the built-in base.
    if (!loaded || !config->GetParseError().IsEmpty())
        ReportUnusableCopy(*config, own.CStr());
    // Start-up falls back to the named file as the base, then to the
    // built-in base, which is always there.
    if (!loaded && !config->LoadBase(fileName, own.CStr()) && !config->LoadBase(apBUILTIN_CONFIG_NAME, own.CStr()))
        return false;
    apConfigLoadLanguage();
    if (!config->IsReadOnly() && (config->GetFlags() & (apCONFIG_MODIFIED | apCONFIG_FROM_BASE)))
        config->SaveIfChanged(own.CStr());
    return true;
}

apCONFIG* apConfigGetGlobal() { return g_global.load(std::memory_order_acquire); }

void apConfigReloadState()
{
    if (g_object)
        g_object->ReloadState();
}

namespace {
bool gConfigSavesHeld = false;
}   // namespace

void apConfigHoldSaves(bool held) { gConfigSavesHeld = held; }

bool apConfigSaveGlobal()
{
    if (!g_object || gConfigSavesHeld)
        return false;
    const dsSTRING own = g_object->GetOwnName();
    return g_object->SaveIfChanged(own.CStr());
}

void apConfigDestroyGlobal()
{
    if (g_global.exchange(nullptr, std::memory_order_acq_rel)) {
        fioSetConfigBoolQuery(nullptr);
        // The query runs under the file-system lock: once the lock has been
        // had, no thread is still inside it with the object.
        {
            dsLOCK_GUARD wait(&fioGetFileSystemLock());
        }
        osSetLanguageTextProvider(nullptr);
        osResetLanguageIndex();
    }
    delete g_object;
    g_object = nullptr;
}

dsSTRING apConfigGetFileName() { return g_object ? g_object->GetOwnName() : dsSTRING(); }

namespace {

void SetGlobal(const char* section, const char* key, const dsDATA& value)
{
    if (!g_object)
        return;
    const dsSTRING name = JoinName(section, key);
    if (!g_object->Set(name.CStr(), value, true))
        g_object->Set(name.CStr(), value, false);
}

}   // namespace

void apConfigSetInt(const char* section, const char* key, int value) { SetGlobal(section, key, dsDATA(value)); }

void apConfigSetFloat(const char* section, const char* key, float value)
{
    SetGlobal(section, key, dsDATA::FromFloat(value));
}

void apConfigSetString(const char* section, const char* key, const char* value)
{
    SetGlobal(section, key, dsDATA::FromString(dsSTRING(value ? value : "")));
}

// --- language -------------------------------------------------------------------------

void apConfigLoadLanguage()
{
    int language = -1;
    char path[osMAX_PATH];
    psLOADER* loader = psLOADER::Get();
    if (loader && osGetCurrentDirectory(path, sizeof path) && strlen(path) + sizeof "lang.cfg" <= sizeof path) {
        strcat(path, "lang.cfg");
        // Read whole and only when it is a regular file: a FIFO or a device
        // in its place is refused without waiting on it. A file that is
        // there but cannot be read or parsed is said on stderr.
        char16_t wide[osMAX_PATH];
        int32_t size = 0;
        int error = 0;
        char* bytes = osUtf8ToWide(path, wide, osMAX_PATH) ? osReadWholeFileBytes(wide, &size, &error) : nullptr;
        if (!bytes) {
            if (error != 0 && error != ENOENT && error != ENOTDIR)
                fprintf(stderr, "cannot read %s: %s; the language file is ignored\n", path, osErrorText(error));
        } else {
            // The bytes whole: a zero byte in them is reported with its line.
            dsSTRING text;
            if (size > 0)
                memcpy(text.AllocBuffer(size, size), bytes, static_cast<size_t>(size));
            dsFree(bytes);
            const psSECTION lang = loader->ParseText(text, "", "", "lang.cfg");
            int value = -1;
            if (lang.IsNull())
                fprintf(stderr, "%s cannot be used (%s); the language file is ignored\n", path,
                        FirstLine(loader->GetError()).CStr());
            else if (lang.GetInt("Language", value) && value >= apLANGUAGE_ENGLISH && value <= apLANGUAGE_SPANISH)
                language = value;
        }
    }
    if (language < 0)
        language = osReadRegistryLanguage();
    apConfigSetLanguage(language);
}

void apConfigSetLanguage(int language)
{
    static const char* const kNames[][2] = {
        {"english", "en"}, {"french", "fr"}, {"italian", "it"}, {"german", "de"}, {"spanish", "es"},
    };
    const int i = language >= apLANGUAGE_ENGLISH && language <= apLANGUAGE_SPANISH ? language : 0;
    apConfigSetString("Language", "Language", kNames[i][0]);
    apConfigSetString("Language", "LangShort", kNames[i][1]);
    osResetLanguageIndex();
}

int apConfigLanguageToOsIndex(int language)
{
    // english, french, italian, german, spanish -> en 0, fr 1, it 3, de 4, es 2
    static const int kToOs[] = {0, 1, 3, 4, 2};
    return language >= 0 && language <= 4 ? kToOs[language] : 0;
}

int apConfigLanguageFromOsIndex(int osIndex)
{
    // en, fr, es, it, de -> english 0, french 1, spanish 4, italian 2, german 3
    static const int kFromOs[] = {0, 1, 4, 2, 3};
    return osIndex >= 0 && osIndex <= 4 ? kFromOs[osIndex] : 0;
}

// --- "refCONFIG" ----------------------------------------------------------------------

namespace ds_data {

template <>
struct REF_TRAITS<apCONFIG> {
    static constexpr int typeId = dsTYPE_ID_NONE;
    static constexpr int typeIndex = dsTYPE_INDEX_REF_CONFIG;
    static constexpr const char* typeName = "refCONFIG";
};

}   // namespace ds_data

namespace {

using CONFIG_REF = ds_data::REF_TYPE<apCONFIG>;
using CONFIG_REF_TYPE = ds_data::dsDATA_TYPE_IMPL<CONFIG_REF>;

}   // namespace

void apRegisterConfigType()
{
    static std::once_flag once;
    std::call_once(once, [] { CONFIG_REF_TYPE::Register(); });
}

const dsDATA_TYPE& apGetConfigRefType()
{
    apRegisterConfigType();
    return CONFIG_REF_TYPE::Instance();
}

dsDATA apConfigMakeRef(apCONFIG* config, int mode)
{
    dsDATA value;
    if (!config)
        return value;
    CONFIG_REF handle = CONFIG_REF::Wrap(config, mode);
    if (!handle.IsEmpty())
        value.AssignTyped(&apGetConfigRefType(), &handle);
    return value;
}

apCONFIG* apConfigFromData(const dsDATA& value)
{
    if (value.GetType() != &apGetConfigRefType())
        return nullptr;
    return static_cast<const CONFIG_REF*>(value.GetConstData())->Get();
}
