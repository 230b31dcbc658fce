// The user saves manager ("sslUserSavesMng"): each user's game progress in
// the user's data list (gs_user_mng.h) and its way to and from "saves.dat"
// through the storage task (sys_user_storage_task.h), in the payload of
// gs_user_saves_payload.h.
//
// Contents, chosen by a mask (gsSAVES_CONTENT_...): "savedata" (1), the
// save-data section under the user's key "savedata" {"Version": 9, "mode",
// "OpenCheckpoints", "ContinueCheckpoint", and what scripts add};
// "trophy_sys" (2), the user's trophy system, installed fresh by
// sslUserStat::LoadUserTrophySystem (gs_user_stat.h; none for a user not
// signed in) and carried in the payload's trophy block
// (statTROPHY_SYS::WriteData, ReadData); "prj_info" (4), never present. Other keys the manager keeps
// in the data list: "pendingLoad" (the mask of a load still to do),
// "pendingSave", "saving_disabled", "savesErrDlg".
//
// Create (start-up, once) reads the campaign map list: the array "sp_maps"
// of the section "maps" of the parameter record "maps" through the
// script parameter-script loader, each element {"id": level, "checkpoints":
// [{"id": checkpoint}]} in campaign order. Without the record the manager
// exists but stays uninitialised: it ignores the storage events. It makes
// the script object "sslUserSavesMng" (when the script system runs) whose
// script part, the key "ssl" of the packaged record "user_saves_mng.ssl",
// handles the events "OnCreateCheckpointRec", "OnSaveContinueRec",
// "OnLoadContinueRec", "OnLoadCheckpointRec" and "OnPreloadCheckpointRec"
// (userID, rec: params) and may define "IsUpdateNeeded(rec)".
//
// Save (user, mask) needs a signed-in user with save data and without
// "saving_disabled": it writes the payload and queues a storage task;
// Load (user, mask) queues one (at most one pending per user), or uses the
// defaults for a user who is not signed in or a guest. When a task is done
// ("OnTaskReady_UserStorage..."), a load's content replaces the user's
// ("gsUserSavedataChanged" {"userID"}); a load that fails or reads damaged
// or foreign data uses the defaults and keeps "pendingLoad", so that the
// next "sysUserSavegameMappingCompleted" {"sysUserIdx"} tries again. A
// failed save sets "pendingSave" and raises its UI notice {"userIdx"}
// ("uiNotifySaveFailed" and the like); a failed load by its result code
// ("uiNotifyDeviceNotSelected", "showerror" {"errName":
// "ShowForeignSaveError"} on the pipe "saveloaderror", ...).
//
// A "saves.dat" found damaged is kept before the next save overwrites it:
// as "saves.dat.bad", "saves.dat.bad.1" ... "saves.dat.bad.4" beside it
// (apCONFIG_FILE::KeepBadCopy), named on stderr; when no copy can be made
// the save is refused.
//
// Checkpoints (gs_user_checkpoints.cpp): the opened checkpoints of the
// campaign in the save data's "OpenCheckpoints", in the order of
// "sp_maps", and the continue record "ContinueCheckpoint". A co-op client
// (the engine variables "IsCoop" true and "IsHost" false; unset they read
// false and true) keeps its continue record in memory instead.
//
// A user index outside the user manager's list reads as a user without
// data: reads answer the initial or empty values, writes change nothing.
//
// Main thread only.
#pragma once

#include "engine/ds/ds_event.h"
#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_ref_vector.h"
#include "engine/ds/ds_vector.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/user/gs_user_saves_payload.h"
#include "engine/user/sys_user_storage_task.h"

class sslUserSavesMng {
public:
    sslUserSavesMng(const sslUserSavesMng&) = delete;
    sslUserSavesMng& operator=(const sslUserSavesMng&) = delete;

    // Makes the manager (see above) when none exists; true.
    static bool Create();
    // Unsubscribes, removes the script object and deletes the manager; the
    // pending tasks are released, not cancelled.
    static void Destroy();
    // The manager, or null.
    static sslUserSavesMng* Get();

    // The campaign map list was read.
    bool IsInitialized() const { return m_initialized; }
    const psARRAY& GetMaps() const { return m_maps; }

    // --- contents ---
    // The mask of the content names in a script vector (other elements
    // are passed over).
    static int MaskFromNames(const dsREF_VECTOR* names);
    // The user has "savedata" or "trophy_sys", as `content` names; false
    // for any other name.
    bool IsLoaded(int userIdx, dsSTRID content) const;
    // The user's save data, shared; initial save data (not stored) for a
    // user without any.
    psSECTION GetSaveData(int userIdx);
    // New initial save data: {"OpenCheckpoints": [{"level_id": the first
    // map, "checkpoints": [the record of its first checkpoint]}], "mode":
    // "initial"}; an empty section without maps.
    psSECTION MakeInitialSaveData(int userIdx);
    void Load(int userIdx, int mask);
    // Marks the primary user's "pendingLoad" with a mask that is not 0.
    void SetPendingContent(int mask);
    // True when a save task was queued.
    bool Save(int userIdx, int mask);
    void ClearUserData(int userIdx);
    // "saving_disabled", no "pendingLoad", "gsDisableUserSavingEvent".
    void DisableUserSaving(int userIdx);
    // The application configuration's "Debug.CheckUserSaves" (true unset).
    static bool IsEnabled();

    // Storage records not yet done.
    int GetPendingCount() const { return m_pending.Count(); }
    // The last "saves.dat" loaded was damaged (and is not yet kept).
    bool IsSavesFileDamaged() const { return m_damagedFile; }
    // The result of the last save task done (sysUSER_STORAGE_...); -2
    // before the first.
    int32_t GetLastSaveResult() const { return m_lastSaveResult; }

    // --- checkpoints (gs_user_checkpoints.cpp) ---
    void OpenCheckpoint(int userIdx, const dsSTRING& level, const dsSTRING& checkpoint, bool updateContinue);
    bool IsCheckpointOpened(int userIdx, const dsSTRING& level, const dsSTRING& checkpoint);
    void LoadCheckpointRec(int userIdx, const dsSTRING& level, const dsSTRING& checkpoint);
    void PreloadCheckpointRec(int userIdx, const dsSTRING& level, const dsSTRING& checkpoint);
    // The co-op continue record on a co-op client, else the save data's
    // "ContinueCheckpoint" (an empty section when missing).
    psSECTION GetContinueRec(int userIdx);
    bool RemoveContinueRec(int userIdx);
    void SetCampaignMode(int userIdx, bool on);
    bool IsCampaignMode(int userIdx);
    // On a co-op client, "wpnClassesPreload" of the co-op continue record.
    void SetWpnInfo(const dsREF_VECTOR* classes);
    static bool IsCoopClient();

    // Section <-> parameter list, as records travel to and from scripts:
    // nested sections become nested lists and back, arrays become vectors
    // and back, other values stay as they are.
    static dsVECTOR_PARAM_LIST::REF SectionToParams(const psSECTION& section);
    static psSECTION ParamsToSection(const dsPARAM_LIST_VIEW& params);

private:
    class HANDLER final : public dsEVENT_HANDLER {
    public:
        void HandleEvent(const dsEVENT* event) override;
        sslUserSavesMng* owner = nullptr;
    };
    struct PENDING {
        int mask;
        int userIdx;
        dsREF_PTR<sysUSER_STORAGE_TASK> task;
    };

    sslUserSavesMng() = default;
    ~sslUserSavesMng();

    void Init();
    // The script class, its script part and the object (gs_user_saves_script.cpp).
    void CreateScriptObject();
    void RemoveScriptObject();
    void Subscribe(bool on);
    void OnEvent(const dsEVENT& event);
    void OnTasksDone();
    void DropUser(int userIdx);

    void UseDefaults(int userIdx, int mask);
    // The loaded content of a finished load task; false when it failed.
    bool ReadLoaded(int userIdx, int mask, sysUSER_STORAGE_TASK& task);
    void OnLoadFailed(int userIdx, int mask, int32_t result);
    void OnSaveFailed(int userIdx, int32_t result);
    // Notes (once on stderr) that "saves.dat" is damaged, to be kept before
    // the next save.
    void NoteDamaged(const char* reason);
    // Keeps a damaged "saves.dat" before it is saved over; false when no
    // copy could be made.
    bool KeepDamagedFile();
    void SetSaveData(int userIdx, const psSECTION& section);

    // --- checkpoints ---
    psSECTION BuildCheckpointRec(int userIdx, const dsSTRING& level, const dsSTRING& checkpoint);
    psSECTION BuildContinueRec(int userIdx, const dsSTRING& level, const dsSTRING& checkpoint);
    bool UpdateContinuePoint(int userIdx, const dsSTRING& level, const dsSTRING& checkpoint);
    // The stored record of the checkpoint; null when there is none.
    psSECTION FindCheckpointRec(int userIdx, const dsSTRING& level, const dsSTRING& checkpoint);
    // Raises a script event (userID, rec) or (userID, level_id, rec).
    void RaiseRecEvent(const char* name, int userIdx, const dsVECTOR_PARAM_LIST::REF& rec,
                       const dsSTRING* level = nullptr);

    HANDLER m_handler;
    psARRAY m_maps;
    sslOBJ_REF m_object;
    sslCLASS_REF m_class;
    bool m_initialized = false;
    bool m_damagedFile = false;
    int32_t m_lastSaveResult = -2;
    psSECTION m_coopContinue;
    dsVECTOR<PENDING> m_pending;
};
