// The user manager ("sslUserMng"): the list of local users, the primary
// and the secondary user index, and each user's data list (key -> value),
// where the user's own system user object ("sysref", sys_user.h) and the
// input contexts the user input manager gives the user are kept.
//
// One manager for the program, made by the user layer's start-up
// (sysInitUserManager) with one user, the login of the operating system,
// whose object is a plain sysUSER; the primary index is 0 and the secondary
// 1 (no second user until one is added). Users' configurations are
// cfg_user_vars.h's; the change of a user's configuration is told by
// "gsUserConfigChanged" with "userID".
//
// The least the input needs: no script object yet, no sign-in or user
// events of the platform (sys_user_startup.h, gs_user_startup.h).
//
// Main thread only.
#pragma once

#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_vector.h"
#include "engine/user/sys_user.h"

class apCONFIG;

class sslUserMng {
public:
    // Makes the manager with its one user when none exists; true.
    static bool Create();
    // Deletes the manager and its users' data lists.
    static void Destroy();
    // The manager, or null.
    static sslUserMng* Get();

    int GetUserCount() const { return m_users.Count(); }
    int GetPrimaryUserIdx() const { return m_primaryUserIdx; }
    int GetSecondaryUserIdx() const { return m_secondaryUserIdx; }
    void SetPrimaryUserIdx(int userIdx) { m_primaryUserIdx = userIdx; }
    void SetSecondaryUserIdx(int userIdx) { m_secondaryUserIdx = userIdx; }

    // Appends a user: a new data list holding under "sysref" a
    // "refSYS_USER" value that shares the handle. The new user's index.
    int AddUser(const sysUSER::REF& user);
    // A shared handle to the user's data list; empty outside the list.
    dsVECTOR_PARAM_LIST::REF GetUserDataList(int userIdx) const;

    // The value under the key in the user's data list; empty without a
    // manager, for an index outside the list or a missing key.
    static dsDATA GetUserData(int userIdx, dsSTRID key);
    // The user's configuration (cfgGetUserConfig): for a user without one
    // stored, and for an index outside the list, the shared default one.
    static apCONFIG* GetUserConfig(int userIdx);
    // Fires "gsUserConfigChanged" with "userID" (queued for every thread
    // with subscribers); nothing without the event manager.
    static void FireUserConfigChanged(int userIdx);

private:
    sslUserMng() = default;

    dsVECTOR<dsVECTOR_PARAM_LIST::REF> m_users;
    int m_primaryUserIdx = 0;
    int m_secondaryUserIdx = 1;
};
