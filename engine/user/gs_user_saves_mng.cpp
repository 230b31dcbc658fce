/*
 * Keeps game progress in the data lists of the users and moves it to and from storage through
 * queued tasks. Load and Save check the user, then add a task to the global task list and a record
 * to m_pending; the storage-ready events lead OnEvent to OnTasksDone, which takes finished records
 * out and stores, defaults or reports their outcome. Work that failed leaves a mark in the user's
 * data list, and the mapping-completed event turns that mark into a new Load or Save. Sign-out and
 * a change of primary user go through DropUser, which cancels tasks and forgets marks. Init must
 * find the campaign map record before events are subscribed.
 */
#include "engine/user/gs_user_saves_mng.h"

#include <cstdio>

#include "engine/ds/ds_event_index.h"
#include "engine/ps/ap_config.h"
#include "engine/scripts/ssl_ps_loader.h"
#include "engine/ssl/ds_pipe.h"
#include "engine/user/gs_user_mng.h"
#include "engine/user/gs_user_stat.h"
#include "engine/user/stat_trophy_sys.h"
#include "engine/user/sys_user_mng.h"

namespace {

// The single instance: Create allocates it and Destroy deletes it and sets this back to null, so a
// pointer taken from Get must not be held across Destroy.
sslUserSavesMng* gSavesMng = nullptr;

const dsEVENT_INDEX gUserSignedInEvent("gsUserSignedIn");
const dsEVENT_INDEX gUserSignedOutEvent("gsUserSignedOut");
const dsEVENT_INDEX gUserConfigChangedEvent("gsUserConfigChanged");
const dsEVENT_INDEX gUserPrimaryChangedEvent("gsUserPrimaryChanged");
const dsEVENT_INDEX gLoadReadyEvent("OnTaskReady_UserStorageLoad");
const dsEVENT_INDEX gSaveReadyEvent("OnTaskReady_UserStorageSave");
const dsEVENT_INDEX gMappingCompletedEvent("sysUserSavegameMappingCompleted");
// Subscribe walks this one table both to register and to unregister, so an event added here is
// covered in both directions; OnEvent then needs a branch for it.
const dsEVENT_INDEX* const kSubscribed[] = {&gUserSignedInEvent,       &gUserSignedOutEvent, &gUserConfigChangedEvent,
                                            &gUserPrimaryChangedEvent, &gLoadReadyEvent,     &gSaveReadyEvent,
                                            &gMappingCompletedEvent};

const dsEVENT_INDEX gSavedataChangedEvent("gsUserSavedataChanged");
const dsEVENT_INDEX gDisableSavingEvent("gsDisableUserSavingEvent");

const dsSTRID kSavedata("savedata");
const dsSTRID kTrophySys("trophy_sys");
const dsSTRID kPrjInfo("prj_info");
const dsSTRID kPendingLoad("pendingLoad");
const dsSTRID kPendingSave("pendingSave");
const dsSTRID kSavingDisabled("saving_disabled");
const dsSTRID kSavesErrDlg("savesErrDlg");

// Fires the event with one int parameter; nothing without the manager.
void FireIntEvent(const char* event, const char* name, int value)
{
    if (!dsEVENT_MGR::IsCreated())
        return;
    // The event is looked up by its text on each call, as the names are chosen at run time by
    // result code; a negative index means there is nothing to fire.
    const int32_t index = dsEVENT_MGR::RegisterEventByText(event);
    if (index < 0)
        return;
    dsFIXED_PARAM_LIST<1> params;
    params.Add(dsSTRID(name), dsDATA(value));
    dsEVENT_MGR::FireEvent(index, &params);
}

void FireUserId(const dsEVENT_INDEX& event, int userIdx)
{
    if (!dsEVENT_MGR::IsCreated() || event.Get() < 0)
        return;
    dsFIXED_PARAM_LIST<1> params;
    params.Add(dsSTRID("userID"), dsDATA(userIdx));
    dsEVENT_MGR::FireEvent(event.Get(), &params);
}

// Gives an empty reference when there is no user manager, so callers test Get() before they use
// the list. HasKey, SetKey and EraseKey build on this and turn a user without a list into "no key"
// or no change.
dsVECTOR_PARAM_LIST::REF UserData(int userIdx)
{
    const sslUserMng* users = sslUserMng::Get();
    return users ? users->GetUserDataList(userIdx) : dsVECTOR_PARAM_LIST::REF();
}

// Tests that the entry exists, whatever its value. "pendingSave" depends on this, because
// OnSaveFailed stores it with an empty value.
bool HasKey(int userIdx, dsSTRID key)
{
    const dsVECTOR_PARAM_LIST::REF data = UserData(userIdx);
    return data.Get() && data->FindEntry(key);
}

void SetKey(int userIdx, dsSTRID key, const dsDATA& value)
{
    if (const dsVECTOR_PARAM_LIST::REF data = UserData(userIdx); data.Get())
        data->SetValue(key, value);
}

void EraseKey(int userIdx, dsSTRID key)
{
    if (const dsVECTOR_PARAM_LIST::REF data = UserData(userIdx); data.Get())
        data->Erase(key);
}

sysUSER::REF SystemUser(int userIdx)
{
    const sslUserMng* users = sslUserMng::Get();
    return users ? users->GetUser(userIdx) : sysUSER::REF();
}

// The user's trophy system (the context) into the payload's trophy block.
bool WriteTrophies(fioFILE_MEM& file, void* context) { return static_cast<statTROPHY_SYS*>(context)->WriteData(file); }

statTROPHY_SYS::REF UserTrophies(int userIdx)
{
    return sslUserMng::GetUserDataObject<statTROPHY_SYS>(userIdx, kTrophySys);
}

// A new trophy system for the user (the statistics install it under
// "trophy_sys"), its progress read from the saved block when there is one
// (bytes, size), then told that the user's contents are in.
void LoadTrophies(int userIdx, const unsigned char* bytes, int32_t size)
{
    if (!sslUserStat::LoadUserTrophySystem(userIdx))
        return;
    const statTROPHY_SYS::REF trophies = UserTrophies(userIdx);
    if (!trophies.Get())
        return;
    // A null pointer or a size of 0 means there is no saved block: the fresh trophy system is
    // kept, and FinishLoad still runs. UseDefaults relies on this path.
    if (bytes && size > 0) {
        fioFILE_MEM file;
        // Refused data (another trophy set, a short block) leaves the fresh
        // progress.
        if (file.OpenBuffer(const_cast<unsigned char*>(bytes), size, fioFLAG_READ) && !trophies->ReadData(file))
            std::fprintf(stderr, "saves: the saved trophies are not of this trophy set: they start afresh\n");
    }
    trophies->FinishLoad();
}

}   // namespace

bool sslUserSavesMng::Create()
{
    if (gSavesMng)
        return true;
    // The global is set before Init runs, so code that Init calls can already reach the manager
    // through Get. Create answers true even when Init finds no map record; IsInitialized tells the
    // two cases apart.
    gSavesMng = new sslUserSavesMng;
    gSavesMng->Init();
    return true;
}

void sslUserSavesMng::Destroy()
{
    delete gSavesMng;
    gSavesMng = nullptr;
}

sslUserSavesMng* sslUserSavesMng::Get() { return gSavesMng; }

void sslUserSavesMng::Init()
{
    sslPS_LOADER* loader = sslGetPSLoader();
    const psSECTION record = loader ? loader->GetPS(dsSTRID("maps"), true) : psSECTION();
    if (record.IsNull())
        return;
    m_maps = record.GetArray("maps.sp_maps");
    CreateScriptObject();
    m_handler.owner = this;
    // Subscribe returns at once while this flag is false, so it has to be set first. The handler's
    // owner is also in place by then, ready for the first event.
    m_initialized = true;
    Subscribe(true);
}

sslUserSavesMng::~sslUserSavesMng()
{
    // The owner is cleared before anything is torn down, so an event that still reaches the
    // handler is dropped by HandleEvent and does not enter a manager being destroyed.
    m_handler.owner = nullptr;
    Subscribe(false);
    RemoveScriptObject();
    m_pending.Clear();
}

void sslUserSavesMng::Subscribe(bool on)
{
    // The initialized test also serves the destructor: a manager that never subscribed has nothing
    // to unsubscribe.
    if (!dsEVENT_MGR::IsCreated() || !m_initialized)
        return;
    for (const dsEVENT_INDEX* event : kSubscribed) {
        const int32_t index = event->Get();
        if (index < 0)
            continue;
        if (on)
            dsEVENT_MGR::Subscribe(index, &m_handler, 0);
        else
            dsEVENT_MGR::Unsubscribe(index, &m_handler, 0);
    }
}

// ORs one bit for each known name, so repeated names do no harm: "savedata", "trophy_sys",
// "savedata" gives 1 | 2 | 1 = 3. A null vector gives 0.
int sslUserSavesMng::MaskFromNames(const dsREF_VECTOR* names)
{
    int mask = 0;
    for (int32_t i = 0; names && i < names->GetCount(); ++i) {
        dsSTRID name;
        if (!names->GetItem(i)->GetStrId(name, 1))
            continue;
        if (name == kSavedata)
            mask |= gsSAVES_CONTENT_SAVEDATA;
        else if (name == kTrophySys)
            mask |= gsSAVES_CONTENT_TROPHY_SYS;
        else if (name == kPrjInfo)
            mask |= gsSAVES_CONTENT_PRJ_INFO;
    }
    return mask;
}

bool sslUserSavesMng::IsLoaded(int userIdx, dsSTRID content) const
{
    return (content == kSavedata || content == kTrophySys) && HasKey(userIdx, content);
}

psSECTION sslUserSavesMng::GetSaveData(int userIdx)
{
    const dsVECTOR_PARAM_LIST::REF data = UserData(userIdx);
    const dsDATA* value = data.Get() ? data->Find(kSavedata) : nullptr;
    psSECTION section;
    if (value && psDataToSection(*value, section) && !section.IsNull())
        return section;
    // This fallback is built anew on each call and is not put in the user's list, so edits made to
    // it are lost unless the section is stored.
    return MakeInitialSaveData(userIdx);
}

// Builds from the inside out: the checkpoint record goes into an array, the array into the level
// record, and that into "OpenCheckpoints". Only the first map and its first checkpoint are used,
// so the order of the map list decides where a new game begins.
psSECTION sslUserSavesMng::MakeInitialSaveData(int userIdx)
{
    psSECTION section;
    section.Create();
    const psSECTION map = m_maps.GetSection(0);
    if (m_maps.Count() == 0 || map.IsNull())
        return section;
    const dsSTRING level = map.GetStringDef("id", dsSTRING());
    const dsSTRING checkpoint = map.GetArray("checkpoints").GetSection(0).GetStringDef("id", dsSTRING());
    psARRAY checkpoints;
    checkpoints.Append(dsDataFromSection(BuildCheckpointRec(userIdx, level, checkpoint)));
    psSECTION levelRec;
    levelRec.Create();
    levelRec.SetValue("level_id", dsDATA::FromString(level), PS_SET_REPLACE);
    levelRec.SetValue("checkpoints", dsDataFromArray(checkpoints), PS_SET_REPLACE);
    psARRAY open;
    open.Append(dsDataFromSection(levelRec));
    section.SetValue("OpenCheckpoints", dsDataFromArray(open), PS_SET_REPLACE);
    section.SetValue("mode", dsDATA::FromString(dsSTRING("initial")), PS_SET_REPLACE);
    return section;
}

void sslUserSavesMng::SetSaveData(int userIdx, const psSECTION& section)
{
    // Without a data list SetKey would do nothing, so the return here keeps the change event from
    // announcing data that was not stored.
    if (!UserData(userIdx).Get())
        return;
    SetKey(userIdx, kSavedata, dsDataFromSection(section));
    FireUserId(gSavedataChangedEvent, userIdx);
}

// Defaults take the same two routes as loaded content, so listeners get the savedata event here
// too. Only the savedata and trophy bits have an effect, and "pendingLoad" is left alone so that a
// failed load can still be retried.
void sslUserSavesMng::UseDefaults(int userIdx, int mask)
{
    if (mask & gsSAVES_CONTENT_SAVEDATA)
        SetSaveData(userIdx, MakeInitialSaveData(userIdx));
    if (mask & gsSAVES_CONTENT_TROPHY_SYS)
        LoadTrophies(userIdx, nullptr, 0);
}

// Only leaves a mark; the load itself starts in OnEvent when the mapping-completed event arrives
// for that user. A new mask replaces the earlier one and is not merged with it: 1 followed by 2
// leaves 2.
void sslUserSavesMng::SetPendingContent(int mask)
{
    if (mask != 0 && sslUserMng::Get())
        SetKey(sslUserMng::Get()->GetPrimaryUserIdx(), kPendingLoad, dsDATA(mask));
}

bool sslUserSavesMng::IsEnabled()
{
    bool enabled = true;
    if (const apCONFIG* config = apConfigGetGlobal())
        config->GetBool("Debug", "CheckUserSaves", enabled);
    return enabled;
}

// Removes the contents only: no change event is fired, and the marks and queued tasks stay, so a
// load already under way still stores its result when it finishes.
void sslUserSavesMng::ClearUserData(int userIdx)
{
    EraseKey(userIdx, kTrophySys);
    EraseKey(userIdx, kSavedata);
}

// The mark makes Save answer false until the mapping-completed event or DropUser erases it.
// "pendingLoad" goes too, so that the next mapping event does not start a load left over from
// before.
void sslUserSavesMng::DisableUserSaving(int userIdx)
{
    SetKey(userIdx, kSavingDisabled, dsDATA::FromBool(true));
    EraseKey(userIdx, kPendingLoad);
    FireUserId(gDisableSavingEvent, userIdx);
}

bool sslUserSavesMng::Save(int userIdx, int mask)
{
    const sysUSER::REF user = SystemUser(userIdx);
    if (!user.Get() || !user->IsSignedIn() || HasKey(userIdx, kSavingDisabled))
        return false;
    // Save data must be present even when the mask asks for trophies alone; the mask only decides
    // what goes into the payload.
    const dsDATA* value = UserData(userIdx)->Find(kSavedata);
    psSECTION savedata;
    if (!value || !psDataToSection(*value, savedata) || savedata.IsNull())
        return false;
    // Comes before the marks are erased, so a refused save leaves "pendingLoad" and "pendingSave"
    // as they were.
    if (!KeepDamagedFile())
        return false;
    // From here the new save supersedes earlier unfinished work: a load still marked for retry is
    // given up, and "pendingSave" returns only if this task fails too.
    EraseKey(userIdx, kPendingLoad);
    EraseKey(userIdx, kPendingSave);
    dsREF_PTR<sysUSER_STORAGE_TASK> task =
        sysCreateUserStorageTask(user, sysUSER_STORAGE_TASK::OPERATION_SAVE, sysUSER_STORAGE_TASK::FILE_SAVES, false);
    const statTROPHY_SYS::REF trophies =
        (mask & gsSAVES_CONTENT_TROPHY_SYS) ? UserTrophies(userIdx) : statTROPHY_SYS::REF();
    // A null section or writer leaves that content out. WriteTrophies casts its context back to
    // statTROPHY_SYS, so the callback and the pointer are either both given or both null. The
    // payload has to be written before the task joins the list.
    gsWriteSavesPayload(task->GetPayload(), (mask & gsSAVES_CONTENT_SAVEDATA) ? &savedata : nullptr,
                        trophies.Get() ? &WriteTrophies : nullptr, trophies.Get());
    gtsGetTaskList().Add(task.Get(), false);
    m_pending.Push(PENDING{mask, userIdx, task});
    return true;
}

bool sslUserSavesMng::KeepDamagedFile()
{
    // The flag belongs to the manager, not to a user, so a damaged file noted while loading for
    // one user is also kept before another user's save.
    if (!m_damagedFile)
        return true;
    const char* name = sysUserStorageFileName(sysUSER_STORAGE_TASK::FILE_SAVES);
    dsSTRING keptAs;
    if (!apCONFIG_FILE::KeepBadCopy(name, &keptAs)) {
        std::fprintf(stderr, "saves: the damaged %s could not be kept: it is not saved over\n", name);
        return false;
    }
    std::fprintf(stderr, "saves: the damaged %s was kept as %s before the save\n", name, keptAs.CStr());
    // Cleared only once a copy exists. After a failed copy the flag stays set, so the next save
    // tries to make the copy again and is refused if that fails.
    m_damagedFile = false;
    return true;
}

void sslUserSavesMng::Load(int userIdx, int mask)
{
    // A second load for the same user is dropped, and its mask is not merged: with mask 1 under
    // way, a request for 2 loads no trophies. A pending save does not block a load.
    for (const PENDING& record : m_pending)
        if (record.userIdx == userIdx && record.task->GetOperation() == sysUSER_STORAGE_TASK::OPERATION_LOAD)
            return;
    const sysUSER::REF user = SystemUser(userIdx);
    // These users get no storage task; the defaults are in place before the call returns, whereas
    // for others the content arrives later through OnTasksDone.
    if (!user.Get() || !user->IsSignedIn() || user->IsGuest()) {
        UseDefaults(userIdx, mask);
        return;
    }
    EraseKey(userIdx, kPendingLoad);
    EraseKey(userIdx, kPendingSave);
    dsREF_PTR<sysUSER_STORAGE_TASK> task =
        sysCreateUserStorageTask(user, sysUSER_STORAGE_TASK::OPERATION_LOAD, sysUSER_STORAGE_TASK::FILE_SAVES, false);
    gtsGetTaskList().Add(task.Get(), true);
    m_pending.Push(PENDING{mask, userIdx, task});
}

// Checks every record, since the event is not asked which task it concerns; one call may finish
// several. The index moves on only past unfinished tasks, because Erase puts the next record, if
// there is one, at the same position.
void sslUserSavesMng::OnTasksDone()
{
    for (int32_t i = 0; i < m_pending.Count();) {
        if (!m_pending[i].task->IsDone()) {
            ++i;
            continue;
        }
        // Out of the list first: what follows may queue new records.
        const PENDING record = m_pending[i];
        m_pending.Erase(i);
        sysUSER_STORAGE_TASK& task = *record.task;
        if (task.GetOperation() == sysUSER_STORAGE_TASK::OPERATION_LOAD) {
            if (!ReadLoaded(record.userIdx, record.mask, task))
                UseDefaults(record.userIdx, record.mask);
        } else {
            // Recorded for successful and failed saves alike; load results do not touch it.
            m_lastSaveResult = task.GetResult();
            if (!task.IsSucceeded())
                OnSaveFailed(record.userIdx, task.GetResult());
        }
    }
}

bool sslUserSavesMng::ReadLoaded(int userIdx, int mask, sysUSER_STORAGE_TASK& task)
{
    if (!task.IsSucceeded()) {
        OnLoadFailed(userIdx, mask, task.GetResult());
        return false;
    }
    fioFILE_MEM& file = task.GetPayload();
    gsSAVES_PAYLOAD payload;
    dsSTRING error;
    // The whole payload is parsed before anything is stored, so refused data never replaces just
    // one half of the user's contents.
    if (!gsReadSavesPayload(file.GetBuffer(), file.GetSize(), mask, payload, error)) {
        // Keeps the mask for a retry: a load with mask 3 that meets bad data leaves "pendingLoad"
        // = 3, OnTasksDone fills in the defaults, and the next mapping-completed event calls Load
        // with 3 again.
        SetKey(userIdx, kPendingLoad, dsDATA(mask));
        NoteDamaged(error.CStr());
        return false;
    }
    if (mask & gsSAVES_CONTENT_SAVEDATA)
        SetSaveData(userIdx, payload.savedata);
    // The trophy block is passed as a pointer into the task's buffer at trophyStart, so
    // LoadTrophies must finish reading before the task is released. Size 0 passes null, which
    // gives a fresh trophy system.
    if (mask & gsSAVES_CONTENT_TROPHY_SYS)
        LoadTrophies(userIdx, payload.trophySize > 0 ? file.GetBuffer() + payload.trophyStart : nullptr,
                     payload.trophySize);
    return true;
}

void sslUserSavesMng::OnLoadFailed(int userIdx, int mask, int32_t result)
{
    // The retry mark is set for every result first, and a case below takes it away where a retry
    // is not wanted. Results without a case keep the mark and raise no notice.
    SetKey(userIdx, kPendingLoad, dsDATA(mask));
    // Removes the mark of an earlier failure, so "savesErrDlg" reflects this result alone.
    EraseKey(userIdx, kSavesErrDlg);
    switch (result) {
    case sysUSER_STORAGE_CANCELLED: FireIntEvent("uiNotifyDeviceNotSelected", "userIdx", userIdx); break;
    case sysUSER_STORAGE_DAMAGED: NoteDamaged("its container does not read"); break;
    // No file: nothing to try again.
    case sysUSER_STORAGE_UNREADABLE: EraseKey(userIdx, kPendingLoad); break;
    case 6:
        SetKey(userIdx, kSavesErrDlg, dsDATA::FromBool(true));
        if (dsPIPE_MGR* pipes = dsGetPipeMgr()) {
            dsFIXED_PARAM_LIST<2> params;
            params.Add(dsSTRID("userIdx"), dsDATA(userIdx));
            params.Add(dsSTRID("errName"), dsDATA::FromString(dsSTRING("ShowForeignSaveError")));
            pipes->FireEvent(dsSTRID("saveloaderror"), dsSTRID("showerror"), params);
        }
        break;
    case 7: FireIntEvent("uiNotifyDeviceNotFound", "userIdx", userIdx); break;
    default: break;
    }
}

void sslUserSavesMng::NoteDamaged(const char* reason)
{
    // The flag also limits the message: further damage is not reported until KeepDamagedFile has
    // made a copy and cleared it.
    if (!m_damagedFile)
        std::fprintf(stderr, "saves: %s is damaged (%s): the defaults are used\n",
                     sysUserStorageFileName(sysUSER_STORAGE_TASK::FILE_SAVES), reason);
    m_damagedFile = true;
}

void sslUserSavesMng::OnSaveFailed(int userIdx, int32_t result)
{
    // Only the presence of the key counts. The failed mask is not kept, so the retry in OnEvent
    // saves all contents.
    SetKey(userIdx, kPendingSave, dsDATA());
    const char* event = "uiNotifySaveFailed";
    switch (result) {
    case sysUSER_STORAGE_CANCELLED: event = "uiNotifyDeviceNotSelected"; break;
    case 3: event = "uiSaveNoSpaceError"; break;
    case 4: event = "uiNotifyFileOverwrite"; break;
    case 7: event = "uiNotifyDeviceNotFoundSave"; break;
    default: break;
    }
    FireIntEvent(event, "userIdx", userIdx);
}

// Cancels the user's tasks before dropping their records, so no result is stored later for a user
// who is gone. The marks go as well, which leaves the mapping event nothing to resume. The trophy
// system stays in the data list.
void sslUserSavesMng::DropUser(int userIdx)
{
    for (int32_t i = 0; i < m_pending.Count();) {
        if (m_pending[i].userIdx != userIdx) {
            ++i;
            continue;
        }
        m_pending[i].task->CancelOrFinish();
        m_pending.Erase(i);
    }
    for (const dsSTRID key : {kSavedata, kSavingDisabled, kPendingLoad, kPendingSave})
        EraseKey(userIdx, key);
}

void sslUserSavesMng::HANDLER::HandleEvent(const dsEVENT* event)
{
    if (owner && event)
        owner->OnEvent(*event);
}

void sslUserSavesMng::OnEvent(const dsEVENT& event)
{
    const int32_t index = event.eventIndex;
    if (index == gLoadReadyEvent.Get() || index == gSaveReadyEvent.Get()) {
        OnTasksDone();
        return;
    }
    if (index == gUserSignedOutEvent.Get() || index == gUserPrimaryChangedEvent.Get()) {
        const dsDATA* param = event.FindParam(dsSTRID("userID"));
        int userIdx = -1;
        if (!param || !param->GetInt(userIdx, 1))
            return;
        if (index == gUserSignedOutEvent.Get()) {
            DropUser(userIdx);
            return;
        }
        const sslUserMng* users = sslUserMng::Get();
        // The event names the new primary user, and everyone else is dropped: with three users and
        // a new primary 1, users 0 and 2 lose their save data and pending work.
        for (int other = 0; users && other < users->GetUserCount(); ++other)
            if (other != userIdx)
                DropUser(other);
        return;
    }
    if (index == gMappingCompletedEvent.Get()) {
        const dsDATA* param = event.FindParam(dsSTRID("sysUserIdx"));
        int sysIndex = -1;
        const sysUSER_MNG* system = sysGetUserManager();
        if (!param || !param->GetInt(sysIndex, 1) || !system || !sslUserMng::Get())
            return;
        // The event carries the platform's user index, which differs from the index used for the
        // data lists, so it is translated through the user object; a negative answer means the
        // user is not in the list.
        const int userIdx = sslUserMng::Get()->FindUser(system->GetUser(sysIndex).Get());
        if (userIdx < 0)
            return;
        // Has to come before the retry below, because Save refuses a user who still has this mark.
        EraseKey(userIdx, kSavingDisabled);
        const dsVECTOR_PARAM_LIST::REF data = UserData(userIdx);
        int mask = 0;
        // A marked load goes before a marked save, so the stored file is read before it could be
        // overwritten. When Load queues its task it erases "pendingSave" too, so the two never
        // both run from one event.
        if (const dsDATA* pending = data->Find(kPendingLoad); pending && pending->GetInt(mask, 1))
            Load(userIdx, mask);
        else if (data->FindEntry(kPendingSave))
            Save(userIdx, gsSAVES_CONTENT_ALL);
        // The platform's own hook for this event does nothing here.
    }
    // "gsUserSignedIn" and "gsUserConfigChanged" change nothing.
}
