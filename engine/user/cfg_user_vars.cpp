/*
 * Keeps a configuration for each user, moves its values to and from storage through tasks, and
 * answers reads and writes of single keys. A load travels from StartLoading to a pending task,
 * then through FinishTasks and FinishLoad into the user's "config_data", from which USER_CONFIG
 * builds the configuration that Install publishes. A save goes the other way: USER_CONFIG::Save
 * refreshes "config_data" and hands the section to the manager, which writes it as text. The two
 * halves meet only in the user manager's data list and in gManager, so the manager must exist
 * before a configuration can be saved. Lookups made without a manager fall back to two
 * configurations held in this translation unit.
 */
#include "engine/user/cfg_user_vars.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/ds/ds_event_index.h"
#include "engine/ds/ds_param_list.h"
#include "engine/os/os_sysinfo.h"
#include "engine/ps/ap_config.h"
#include "engine/ps/ap_config_builtin.h"
#include "engine/ps/ps_bool.h"
#include "engine/ps/ps_text_reader.h"
#include "engine/ssl/ds_pipe.h"
#include "engine/user/gs_user_mng.h"

namespace {
// The users of the list while the user manager does not exist: the login
// of the operating system.
constexpr int kUserCount = 1;
constexpr char kHeader[] = "cfg_header";
constexpr char kErrorPipe[] = "saveloaderror";
constexpr char kUserFile[] = "user.dat";
// The language index of English (osGetLanguageIndex).
constexpr int kEnglish = 0;
// The result of a load of a file another owner saved; the storage of this
// platform never gives it.
constexpr int32_t kForeignFile = 6;

const dsEVENT_INDEX gCfgChangedEvent("gsCfgVarChanged");
const dsEVENT_INDEX gCfgUserAddedEvent("gsUserAdded");
const dsEVENT_INDEX gCfgSignedInEvent("gsUserSignedIn");
const dsEVENT_INDEX gCfgSignedOutEvent("gsUserSignedOut");
const dsEVENT_INDEX gCfgForceLoadEvent("ForceLoadConfig");
const dsEVENT_INDEX gCfgCheckProfileEvent("CheckProfileB");
const dsEVENT_INDEX gCfgForceSaveEvent("ForceSaveConfig");
const dsEVENT_INDEX gCfgLoadReadyEvent("OnTaskReady_UserStorageLoad");
const dsEVENT_INDEX gCfgSaveReadyEvent("OnTaskReady_UserStorageSave");
const dsVAR_INDEX gCfgCheckProfileVar("stateChkProfile", false);

// One list serves both subscribing and unsubscribing, so an event added here is also released when
// the manager goes. HandleEvent needs a matching branch for it.
const dsEVENT_INDEX* const kSubscribed[] = {
    &gCfgUserAddedEvent,    &gCfgSignedInEvent,  &gCfgSignedOutEvent, &gCfgForceLoadEvent,
    &gCfgCheckProfileEvent, &gCfgForceSaveEvent, &gCfgLoadReadyEvent, &gCfgSaveReadyEvent,
};

UserConfigMng* gManager = nullptr;

// The user index a configuration's name stands for: its decimal text.
bool UserIndexOf(const char* name, int& out)
{
    // Nine digits at most keep the sum below inside an int: 999999999 fits, while ten digits might
    // not. A null or empty name is no index, which is why the configurations made with the name ""
    // never count as a user's.
    if (!name || !*name || std::strlen(name) > 9)
        return false;
    int value = 0;
    for (const char* c = name; *c; ++c) {
        // Digits only, so "-1" and "1.5" are refused. "12" is built as 0 * 10 + 1 = 1, then 1 * 10
        // + 2 = 12.
        if (*c < '0' || *c > '9')
            return false;
        value = value * 10 + (*c - '0');
    }
    out = value;
    return true;
}

dsSTRING UserName(int userID)
{
    // The longest int text, "-2147483648", takes 12 bytes with its zero, so 16 are enough.
    char text[16];
    std::snprintf(text, sizeof text, "%d", userID);
    return dsSTRING(text);
}

bool IsSignedIn(int userID)
{
    // A user without a system user object counts as signed out. Callers rely on this: after a true
    // result they use the object without testing it again.
    const sysUSER::REF user = sslUserMng::GetUserDataObject<sysUSER>(userID, dsSTRID("sysref"));
    return !user.IsEmpty() && user->IsSignedIn();
}

// A user configuration: the built-in user defaults are its base, the
// user's "config_data" its own values, the storage the manager's.
class USER_CONFIG final : public apCONFIG {
public:
    // The user's values as they first are: English turns the subtitles
    // off, and a platform's system settings are mapped onto their keys.
    bool OnCreatedFromBase(const char* ownName, const psSECTION& base, psSECTION& section) override
    {
        int userID = -1;
        // A name that is no index, or a user who is signed out, leaves before any value is set, so
        // such a configuration starts as the plain defaults.
        if (!UserIndexOf(ownName, userID) || !IsSignedIn(userID))
            return false;
        if (osGetLanguageIndex() == kEnglish)
            section.SetValue("GameOpt.Subtitles", dsDataFromPsBool(psBOOL(false, PS_BOOL_STYLE_YES_NO)));
        const sysUSER::REF user = sslUserMng::GetUserDataObject<sysUSER>(userID, dsSTRID("sysref"));
        const psSECTION mapping = base.GetSectionDef("SystemSettingsMapping");
        if (mapping.IsNull() || !user->HasSystemSettings())
            return true;
        const dsVECTOR_PARAM_LIST::REF settings = user->GetSystemSettings();
        for (int32_t i = 0; settings.Get() && i < settings->Count(); ++i) {
            const dsPARAM& setting = settings->Items()[i];
            // The setting's name selects its entry in the mapping; a setting the defaults don't
            // mention is passed over.
            const psSECTION entry = mapping.GetSectionDef(setting.name.GetStr());
            if (entry.IsNull())
                continue;
            const dsSTRING mapTo = entry.GetStringDef("mapTo", dsSTRING(), PS_FIND_DEFAULT);
            dsDATA value = setting.value;
            const psSECTION values = entry.GetSectionDef("valuesMapping");
            if (!values.IsNull()) {
                dsSTRING text;
                // With a "valuesMapping" the setting's value, read as text, is itself the key of
                // the value to store. A value that has no text or no such key turns into an empty
                // one and is dropped below, so the default stays in force. Without the table the
                // setting's value is stored unchanged.
                value =
                    value.GetString(text, dsCONV_TYPED_READ) ? values.GetValue(text.CStr(), PS_FIND_DEFAULT) : dsDATA();
            }
            if (!mapTo.IsEmpty() && !value.IsEmpty())
                section.SetValue(mapTo.CStr(), value);
        }
        return true;
    }

    // "user_default" is the built-in defaults; a user's index its
    // "config_data", given a fresh "diff" header.
    bool Load(const char* name, psSECTION& out) override
    {
        if (name && std::strcmp(name, apBUILTIN_USER_CONFIG_NAME) == 0) {
            out = apGetBuiltinUserConfig();
            return !out.IsNull();
        }
        int userID = -1;
        if (!UserIndexOf(name, userID))
            return false;
        psSECTION data;
        if (!psDataToSection(sslUserMng::GetUserData(userID, dsSTRID("config_data")), data) || data.IsNull())
            return false;
        // Any header that came with the data goes first, so the new one holds just "type" and
        // "base". The header has to be in place before SetBaseName, which writes into it through
        // the dotted key.
        data.RemoveKey(kHeader);
        psSECTION header;
        header.SetValue("type", dsDATA::FromString(dsSTRING("diff")));
        data.SetValue(kHeader, dsDataFromSection(header));
        SetBaseName(apBUILTIN_USER_CONFIG_NAME, data);
        out = data;
        return true;
    }

    // The own values, without the header, become the user's "config_data"
    // and go to "user.dat".
    bool Save(const char* name, psSECTION& section) override
    {
        int userID = -1;
        if (!UserIndexOf(name, userID) || section.IsNull() || !gManager)
            return false;
        section.RemoveKey(kHeader);
        // "config_data" is updated before the manager decides on the save. When the manager then
        // refuses, the values are still kept in memory and Load gives them back; only the file
        // lags behind.
        sslUserMng* users = sslUserMng::Get();
        if (users)
            users->SetData(userID, dsSTRID("config_data"), dsDataFromSection(section));
        return gManager->Save(userID, section);
    }

    // Every value is the default's again: an empty section takes the place
    // of the stored one, whose values would otherwise come back.
    bool DiscardCopy(const char* name) override
    {
        // Create gives a section that exists but has no keys; Save turns down a null one.
        psSECTION empty;
        empty.Create();
        return Save(name, empty);
    }

    dsSTRING GetBaseName(const psSECTION& section) override
    {
        return section.GetStringDef("cfg_header.base", dsSTRING(), PS_FIND_DEFAULT);
    }

    // The name passed in is ignored: the base of a user configuration is the built-in defaults in
    // every case, and GetBaseName reads the same key back.
    void SetBaseName(const char*, psSECTION& section) override
    {
        section.SetValue("cfg_header.base", dsDATA::FromString(dsSTRING(apBUILTIN_USER_CONFIG_NAME)));
    }
};

std::unique_ptr<apCONFIG> gUserConfig;
std::unique_ptr<apCONFIG> gDefaultConfig;

// The configuration, made over the built-in defaults on first use; one
// made before the parameter-script loader existed (and so without a
// section) takes them as soon as they parse.
apCONFIG& Kept(std::unique_ptr<apCONFIG>& config)
{
    // Creation and loading are tested separately, so a configuration whose section is still null
    // tries the defaults again on each call. The object stays the same meanwhile, and pointers
    // handed out earlier remain valid.
    if (!config)
        config = std::make_unique<USER_CONFIG>();
    if (config->GetSection().IsNull())
        config->LoadBase(apBUILTIN_USER_CONFIG_NAME, "");
    return *config;
}

// A parameter that is missing or does not convert to an int gives -1.
int IntParam(const dsEVENT& event, const char* name)
{
    const dsDATA* value = event.FindParam(dsSTRID(name));
    int out = -1;
    return value && value->GetInt(out, dsCONV_TYPED_READ) ? out : -1;
}
}   // namespace

// --- the payload ------------------------------------------------------------------

psSECTION cfgReadUserConfigPayload(const char* bytes, int size, dsSTRING* error)
{
    // A null pointer or a negative size is treated as an empty text.
    if (!bytes || size < 0)
        size = 0;
    // The search for the zero byte is bounded by the size, so a payload without one is read up to
    // its end. For the 7 bytes "abc", zero, "xyz" the end is bytes + 3 and the rest is ignored.
    const char* end = size > 0 ? static_cast<const char*>(std::memchr(bytes, 0, static_cast<size_t>(size))) : nullptr;
    if (!end)
        end = bytes + size;
    psSECTION section;
    section.Create();
    psPARSER parser;
    parser.SetDataOnly(true);
    if (parser.Parse(bytes, end, section))
        return section;
    if (error) {
        char line[32];
        std::snprintf(line, sizeof line, "line %d: ", parser.GetLine());
        *error = dsSTRING(line) + parser.GetError();
    }
    return psSECTION();
}

// --- the manager ----------------------------------------------------------------

bool UserConfigMng::Create(const char* /*userConfigName*/, void (*firstRunVideoDetection)())
{
    // A second call changes nothing, and its video detection callback is dropped.
    if (gManager)
        return true;
    if (dsPIPE_MGR* pipes = dsGetPipeMgr())
        pipes->CreatePipe(dsSTRID(kErrorPipe));
    // The pointer is set before Start runs. Start may finish a load and save a fresh
    // configuration, and USER_CONFIG::Save fails while gManager is null.
    gManager = new UserConfigMng(firstRunVideoDetection);
    gManager->Start();
    return true;
}

void UserConfigMng::Destroy()
{
    delete gManager;
    gManager = nullptr;
}

UserConfigMng* UserConfigMng::Get() { return gManager; }

UserConfigMng::~UserConfigMng()
{
    // Unsubscribing comes first, so no event is delivered to the manager while its pending tasks
    // are being ended.
    Subscribe(false);
    for (PENDING& record : m_pending)
        record.task->CancelOrFinish();
}

void UserConfigMng::Start()
{
    const sslUserMng* users = sslUserMng::Get();
    for (int i = 0; users && i < users->GetUserCount(); ++i)
        StartLoading(i);
    // Set before subscribing, because HandleEvent ignores ready events until then. A task that
    // became done earlier is not lost: it stays in m_pending for the FinishTasks call below.
    m_initialised = true;
    Subscribe(true);
    // Loads that finished at once are installed now, so that the rest of
    // the start-up reads the users' own values; their ready events then
    // find nothing left to do.
    FinishTasks();
}

void UserConfigMng::Subscribe(bool on)
{
    if (!dsEVENT_MGR::IsCreated())
        return;
    for (const dsEVENT_INDEX* event : kSubscribed) {
        // A negative index means the event has none to subscribe to, so it is skipped in both
        // directions.
        const int32_t index = event->Get();
        if (index < 0)
            continue;
        if (on)
            dsEVENT_MGR::Subscribe(index, this, 0);
        else
            dsEVENT_MGR::Unsubscribe(index, this, 0);
    }
}

apCONFIG* UserConfigMng::GetUserConfig(int userID)
{
    if (!gManager || !gManager->m_initialised)
        return cfgGetDefaultUserConfig();
    // A user whose load is still running has no "config" yet and reads the shared defaults. A
    // pointer taken during that time does not become the user's own configuration later, so
    // callers should ask again after "gsUserConfigChanged".
    apCONFIG* config = apConfigFromData(sslUserMng::GetUserData(userID, dsSTRID("config")));
    return config ? config : cfgGetDefaultUserConfig();
}

bool UserConfigMng::SaveUserConfig(int userID)
{
    apCONFIG* config = apConfigFromData(sslUserMng::GetUserData(userID, dsSTRID("config")));
    if (!gManager || !config)
        return false;
    psSECTION section = config->GetSection();
    return config->Save(UserName(userID).CStr(), section);
}

void UserConfigMng::StartLoading(int userID)
{
    const sysUSER::REF user = sslUserMng::GetUserDataObject<sysUSER>(userID, dsSTRID("sysref"));
    if (user.IsEmpty())
        return;
    // Someone signed out gets the defaults at once, without a task. Signing out therefore also
    // replaces the user's former configuration, and Save refuses to write the new one.
    if (!user->IsSignedIn()) {
        CreateDefaultConfig(userID);
        return;
    }
    const dsREF_PTR<sysUSER_STORAGE_TASK> task =
        sysCreateUserStorageTask(user, sysUSER_STORAGE_TASK::OPERATION_LOAD, sysUSER_STORAGE_TASK::FILE_USER, false);
    // Recorded before the task is added, since the task may run at once and its ready event looks
    // for it in m_pending.
    m_pending.push_back({userID, task});
    gtsGetTaskList().Add(task.Get(), true);
}

bool UserConfigMng::HasPendingSave(int userID) const
{
    return std::any_of(m_pending.begin(), m_pending.end(), [userID](const PENDING& record) {
        return record.userID == userID && record.task->GetOperation() == sysUSER_STORAGE_TASK::OPERATION_SAVE;
    });
}

bool UserConfigMng::Save(int userID, const psSECTION& section)
{
    if (!IsSignedIn(userID) || !m_savingAllowed)
        return false;
    // One save per user runs at a time. A request made meanwhile only sets a flag, so three
    // requests during one save lead to a single further save, which writes the values as they are
    // by then. True here means accepted, not written.
    if (HasPendingSave(userID)) {
        if (sslUserMng* users = sslUserMng::Get())
            users->SetData(userID, dsSTRID("cfgPendingSave"), dsDATA(true));
        return true;
    }
    if (!KeepDamagedFile(userID))
        return false;
    const sysUSER::REF user = sslUserMng::GetUserDataObject<sysUSER>(userID, dsSTRID("sysref"));
    const dsREF_PTR<sysUSER_STORAGE_TASK> task =
        sysCreateUserStorageTask(user, sysUSER_STORAGE_TASK::OPERATION_SAVE, sysUSER_STORAGE_TASK::FILE_USER, false);
    const dsSTRING text = section.ToText();
    fioFILE_MEM& payload = task->GetPayload();
    // The length plus one includes the closing zero, at which cfgReadUserConfigPayload stops. The
    // seek then returns to the start, because writing left the position at the end.
    payload.Write(text.CStr(), text.Length() + 1);
    payload.Seek(0, 0);
    // The payload is written before the task is added: it may run at once.
    m_pending.push_back({userID, task});
    gtsGetTaskList().Add(task.Get(), true);
    return true;
}

bool UserConfigMng::KeepDamagedFile(int userID)
{
    // Users whose file was readable are not in the list and pass straight through.
    const auto at = std::find(m_damaged.begin(), m_damaged.end(), userID);
    if (at == m_damaged.end())
        return true;
    dsSTRING keptAs;
    if (!apCONFIG_FILE::KeepBadCopy(kUserFile, &keptAs)) {
        std::fprintf(stderr, "%s could not be read and no copy of it could be kept; it is not saved over\n", kUserFile);
        return false;
    }
    std::fprintf(stderr, "%s could not be read; it is kept as %s\n", kUserFile, keptAs.CStr());
    // Struck off only once a copy exists; after a failure the entry remains and the next save
    // tries again.
    m_damaged.erase(at);
    return true;
}

void UserConfigMng::HandleEvent(const dsEVENT* event)
{
    if (!event)
        return;
    const int32_t index = event->eventIndex;
    if (index == gCfgLoadReadyEvent.Get() || index == gCfgSaveReadyEvent.Get()) {
        if (m_initialised)
            FinishTasks();
        return;
    }
    const int userID = IntParam(*event, "userID");
    if (index == gCfgUserAddedEvent.Get() || index == gCfgSignedInEvent.Get() || index == gCfgSignedOutEvent.Get() ||
        index == gCfgForceLoadEvent.Get()) {
        StartLoading(userID);
    } else if (index == gCfgCheckProfileEvent.Get()) {
        const int32_t var = gCfgCheckProfileVar.Get();
        // The variable is true just for the duration of the SaveUserConfig call. The storage task
        // that call starts may still be running when it turns false.
        dsEVENT_MGR::SetVar(var, dsDATA(true));
        SaveUserConfig(userID);
        dsEVENT_MGR::SetVar(var, dsDATA(false));
    } else if (index == gCfgForceSaveEvent.Get()) {
        // The flag belongs to the manager, not to one user, so this event allows saves for all
        // users again. It must be set before SaveUserConfig, whose save would otherwise be
        // refused.
        m_savingAllowed = true;
        SaveUserConfig(userID);
    }
}

void UserConfigMng::FinishTasks()
{
    // Records appended meanwhile (a follow-up save) wait for their own
    // ready event.
    const size_t count = m_pending.size();
    // Finished records leave m_pending before they are handled. Handling one can start a new save,
    // which appends to the vector and could move its elements; and a finished save still listed
    // would make HasPendingSave postpone its own follow-up forever.
    std::vector<PENDING> finished;
    for (size_t i = 0; i < count; ++i) {
        if (!m_pending[i].task->IsDone())
            continue;
        finished.push_back(m_pending[i]);
        m_pending[i].task = nullptr;
    }
    m_pending.erase(
        std::remove_if(m_pending.begin(), m_pending.end(), [](const PENDING& record) { return !record.task.Get(); }),
        m_pending.end());
    sslUserMng* users = sslUserMng::Get();
    for (PENDING& record : finished) {
        if (record.task->GetOperation() == sysUSER_STORAGE_TASK::OPERATION_LOAD) {
            if (!FinishLoad(record.userID, *record.task))
                CreateDefaultConfig(record.userID);
        } else if (users && users->HasData(record.userID, dsSTRID("cfgPendingSave"))) {
            // Cleared before saving, so that a request arriving during the new save can set it
            // afresh.
            users->RemoveData(record.userID, dsSTRID("cfgPendingSave"));
            SaveUserConfig(record.userID);
        }
    }
}

bool UserConfigMng::FinishLoad(int userID, sysUSER_STORAGE_TASK& task)
{
    sslUserMng* users = sslUserMng::Get();
    if (!users)
        return false;
    if (!task.IsSucceeded()) {
        const int32_t result = task.GetResult();
        const char* errName = result == sysUSER_STORAGE_DAMAGED ? "ShowConfigCorrupted"
                              : result == kForeignFile          ? "ShowConfigForeign"
                                                                : nullptr;
        // Any other failure, such as there being no file, is no error to show: the user just gets
        // the defaults.
        if (!errName) {
            users->RemoveData(userID, dsSTRID("cfgErrDlg"));
            return false;
        }
        users->SetData(userID, dsSTRID("cfgErrDlg"), dsDATA(true));
        ShowError(userID, errName);
        // Set before returning false, since the caller then makes a default configuration and
        // tries to save it; that save must not replace the file.
        m_savingAllowed = false;
        if (std::find(m_damaged.begin(), m_damaged.end(), userID) == m_damaged.end())
            m_damaged.push_back(userID);
        return false;
    }
    users->RemoveData(userID, dsSTRID("cfgErrDlg"));
    fioFILE_MEM& payload = task.GetPayload();
    dsSTRING error;
    const psSECTION section =
        cfgReadUserConfigPayload(reinterpret_cast<const char*>(payload.GetBuffer()), payload.GetSize(), &error);
    // Unlike a damaged container, unreadable text leaves saving allowed. The defaults may be
    // written right away, after KeepDamagedFile has put the old file aside. The list holds a user
    // once at most, so a single erase there is enough.
    if (section.IsNull()) {
        std::fprintf(stderr, "%s does not read (%s); defaults used\n", kUserFile, error.CStr());
        if (std::find(m_damaged.begin(), m_damaged.end(), userID) == m_damaged.end())
            m_damaged.push_back(userID);
        return false;
    }
    // A section that reads but has no keys is handled like a missing file and is not marked as
    // damaged.
    if (section.Count() == 0)
        return false;
    // Stored before the configuration is built, because USER_CONFIG::Load takes the values from
    // "config_data" and not from an argument.
    users->SetData(userID, dsSTRID("config_data"), dsDataFromSection(section));
    auto config = std::make_unique<USER_CONFIG>();
    if (!config->LoadDiff(UserName(userID).CStr()))
        return false;
    Install(userID, config.release());
    return true;
}

void UserConfigMng::CreateDefaultConfig(int userID)
{
    const dsSTRING name = UserName(userID);
    auto config = std::make_unique<USER_CONFIG>();
    if (!config->LoadBase(apBUILTIN_USER_CONFIG_NAME, name.CStr()))
        return;
    apCONFIG* installed = config.release();
    Install(userID, installed);
    const sslUserMng* users = sslUserMng::Get();
    // Runs after Install, so the callback finds the new configuration through the normal lookups,
    // and before the save, so that what it changes can be part of it.
    if (users && users->GetPrimaryUserIdx() == userID && m_firstRunVideoDetection)
        m_firstRunVideoDetection();
    installed->SaveIfChanged(name.CStr());
}

void UserConfigMng::Install(int userID, apCONFIG* config)
{
    sslUserMng* users = sslUserMng::Get();
    if (!users || !users->SetData(userID, dsSTRID("config"), apConfigMakeRef(config, dsREF_OWNED))) {
        delete config;
        return;
    }
    // Fired only after the configuration is in the data list, so a listener that asks for it gets
    // the new one.
    sslUserMng::FireUserConfigChanged(userID);
}

void UserConfigMng::ShowError(int userID, const char* errName)
{
    dsPIPE_MGR* pipes = dsGetPipeMgr();
    if (!pipes)
        return;
    dsFIXED_PARAM_LIST<2> params;
    params.Add(dsSTRID("userIdx"), dsDATA(userID));
    params.Add(dsSTRID("errName"), dsDATA::FromString(dsSTRING(errName)));
    pipes->FireEvent(dsSTRID(kErrorPipe), dsSTRID("showerror"), params);
}

// --- the lookups ------------------------------------------------------------------

int cfgGetUserCount()
{
    const sslUserMng* users = sslUserMng::Get();
    return users ? users->GetUserCount() : kUserCount;
}

// This is a range test only; it does not ask the user object as IsSignedIn does. Without a user
// manager, index 0 alone passes.
bool cfgIsUserSignedIn(int userID) { return userID >= 0 && userID < cfgGetUserCount(); }

apCONFIG* cfgGetUserConfig(int userID)
{
    if (userID == -1)
        return apConfigGetGlobal();
    // Once a manager exists it answers for each index but -1, and what was set in user 0's
    // in-memory configuration is no longer reached from here.
    if (gManager)
        return UserConfigMng::GetUserConfig(userID);
    if (userID == 0)
        return &Kept(gUserConfig);
    return cfgGetDefaultUserConfig();
}

apCONFIG* cfgGetDefaultUserConfig() { return &Kept(gDefaultConfig); }

dsDATA cfgGetVar(int userID, const char* key)
{
    const apCONFIG* config = cfgGetUserConfig(userID);
    if (!config || !key)
        return dsDATA();
    dsDATA value = config->Get(key);
    // The script boolean type is turned into a plain bool, so callers need not know it.
    if (value.GetType() == &psGetBoolType())
        return dsDATA::FromBool(value.AsBool());
    return value;
}

bool cfgSetVar(int userID, const char* key, const dsDATA& value)
{
    apCONFIG* config = cfgGetUserConfig(userID);
    if (!config || !key || !config->Set(key, value, false))
        return false;
    // The value is stored by now, so a missing event manager or event still counts as success;
    // only the notification is left out.
    if (!dsEVENT_MGR::IsCreated())
        return true;
    const int32_t event = gCfgChangedEvent.Get();
    if (event < 0)
        return true;
    const char* dot = std::strchr(key, '.');
    dsFIXED_PARAM_LIST<4> params;
    params.Add(dsSTRID("userID"), dsDATA(userID));
    // For "GameOpt.Subtitles" the dot is at offset 7 and the section is "GameOpt"; for "a.b.c" it
    // is "a".
    params.Add(dsSTRID("section"), dsDATA::FromString(dot ? dsSTRING(key, int(dot - key)) : dsSTRING()));
    params.Add(dsSTRID("fullName"), dsDATA::FromString(dsSTRING(key)));
    params.Add(dsSTRID("value"), value);
    dsEVENT_MGR::FireEvent(event, &params);
    return true;
}

void cfgResetUserConfigs()
{
    UserConfigMng::Destroy();
    // Pointers to these two configurations that callers still hold are invalid from here on. The
    // next lookup builds them anew through Kept.
    gUserConfig.reset();
    gDefaultConfig.reset();
}
