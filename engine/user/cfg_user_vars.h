// The users' configurations: each signed-in user's own values, kept in
// "user.dat" of the save folder, over the built-in user defaults.
//
// Index -1 is the global configuration (apConfigGetGlobal). A user's
// configuration holds only the values that differ from the built-in user
// defaults ("user_default", ap_config_builtin.h, whose "Controls" section
// holds the user input sections); its header names "user_default" as base,
// and the defaults are linked under it, so every key it lacks reads from
// them.
//
// The user configuration manager (UserConfigMng) loads each user's values
// through the user storage task (sys_user_storage_task.h) when the user is
// added, signs in or out, or a script fires "ForceLoadConfig" {"userID"};
// the payload is the user's own section as parameter-script text without
// its header, zero-terminated. That text is read as data only (no
// includes, macros, commands or scripts) and never past the payload. A
// user without a file, or whose file is unreadable, gets a fresh
// configuration over the defaults ("GameOpt.Subtitles" false in English),
// which is saved at once. Installing a configuration fires
// "gsUserConfigChanged" {"userID"}; a user who is the primary one on a
// fresh configuration gets the first-run video-quality detection.
//
// A save (the configuration's save operation, with the user's index as
// name) writes "user.dat" through a storage task; asked again while that
// user's save is running, it saves once more when it finishes, however
// often it was asked.
// "CheckProfileB" (the engine variable "stateChkProfile" true meanwhile)
// and "ForceSaveConfig" {"userID"} save from scripts.
//
// A damaged file (the container refuses it: "ShowConfigCorrupted"; one of
// another owner: "ShowConfigForeign") fires "showerror" {"userIdx",
// "errName"} on the pipe "saveloaderror" and refuses every save
// until "ForceSaveConfig", so the user plays on the defaults and the file
// stays as it was. A file whose text does not read gets the defaults too.
// Before the next save over either, the file is kept as "user.dat.bad"
// (then ".bad.1" ... ".bad.4", apCONFIG_FILE::KeepBadCopy), named on
// stderr; when no copy can be kept, the save is refused.
//
// Per user, in the user's data list (gs_user_mng.h): "config" (the
// configuration, a "refCONFIG" value owning it), "config_data" (the values
// as last loaded or saved), "cfgPendingSave" and "cfgErrDlg" (the error has
// been shown).
//
// Before the manager has started (tools and tests that run without it),
// user 0 has a configuration of its own in memory and every other index
// reaches the shared default configuration; nothing is loaded or saved.
//
// Main thread only.
#pragma once

#include <vector>

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_event.h"
#include "engine/ps/ps_section.h"
#include "engine/user/sys_user_storage_task.h"

class apCONFIG;

class UserConfigMng final : public dsEVENT_HANDLER {
public:
    UserConfigMng(const UserConfigMng&) = delete;
    UserConfigMng& operator=(const UserConfigMng&) = delete;

    // Makes the manager when none exists: the pipe "saveloaderror", then
    // starts loading every user of the user manager; a load that finished
    // at once is installed before Create returns. `userConfigName` is
    // the application's name for the users' configuration ("user.cfg"); no
    // file of that name is read. `firstRunVideoDetection` (may be null) is
    // the video-quality detection of a first run, for the primary user's
    // fresh configuration. True.
    static bool Create(const char* userConfigName, void (*firstRunVideoDetection)() = nullptr);
    // Unsubscribes, releases the pending tasks and deletes the manager.
    static void Destroy();
    // The manager, or null.
    static UserConfigMng* Get();

    // The user's configuration once the manager has started, for a user of
    // the list that has one; otherwise the shared default configuration.
    static apCONFIG* GetUserConfig(int userID);
    // Saves the user's own values as they stand (the configuration's save
    // operation under the user's index). False when the user has no
    // configuration or the save is refused (UserConfigMng::Save).
    static bool SaveUserConfig(int userID);

    // Starts loading the user's configuration (above).
    void StartLoading(int userID);
    // Saves the user's own section (the configuration's save operation):
    // false when the user is not signed in, saves are refused, or the
    // damaged file could not be kept.
    bool Save(int userID, const psSECTION& section);
    // Saves are refused after a damaged or foreign file until allowed.
    bool IsSavingAllowed() const { return m_savingAllowed; }
    // The storage tasks not finished yet.
    int GetPendingCount() const { return static_cast<int>(m_pending.size()); }

    void HandleEvent(const dsEVENT* event) override;

private:
    struct PENDING {
        int userID;
        dsREF_PTR<sysUSER_STORAGE_TASK> task;
    };

    explicit UserConfigMng(void (*firstRunVideoDetection)()) : m_firstRunVideoDetection(firstRunVideoDetection) {}
    ~UserConfigMng() override;

    void Start();
    void Subscribe(bool on);
    // Finishes the storage tasks that are done.
    void FinishTasks();
    // True when the loaded file's configuration was installed.
    bool FinishLoad(int userID, sysUSER_STORAGE_TASK& task);
    void CreateDefaultConfig(int userID);
    void Install(int userID, apCONFIG* config);
    void ShowError(int userID, const char* errName);
    bool HasPendingSave(int userID) const;
    // Keeps the user's damaged file before it is saved over; false when it
    // must not be saved over.
    bool KeepDamagedFile(int userID);

    void (*m_firstRunVideoDetection)();
    std::vector<PENDING> m_pending;
    // Users whose "user.dat" held what could not be read, kept before the
    // next save.
    std::vector<int> m_damaged;
    bool m_initialised = false;
    bool m_savingAllowed = true;
};

// The users of the user list.
int cfgGetUserCount();
// False for an index outside 0 .. count - 1.
bool cfgIsUserSignedIn(int userID);
// The configuration of the user (UserConfigMng::GetUserConfig); -1 the
// global one, null without it.
apCONFIG* cfgGetUserConfig(int userID);
// The shared default user configuration: the built-in defaults alone.
apCONFIG* cfgGetDefaultUserConfig();
// The value of the dotted key in the user's configuration; a
// parameter-script boolean comes back as a bool; empty when absent.
dsDATA cfgGetVar(int userID, const char* key);
// Stores the value under the key (creating it) in the user's configuration;
// on success fires "gsCfgVarChanged" with "userID", "section" (the key's
// text before its first '.', empty without one), "fullName" and "value".
// False when nothing was stored.
bool cfgSetVar(int userID, const char* key, const dsDATA& value);
// Destroys the manager and forgets user 0's and the shared default
// configuration.
void cfgResetUserConfigs();

// The user's section read from a "user.dat" payload: the text up to its
// first zero byte or the payload's end, read as data only. Null when it
// does not read; `error` (may be null) then gets the reason.
psSECTION cfgReadUserConfigPayload(const char* bytes, int size, dsSTRING* error = nullptr);
