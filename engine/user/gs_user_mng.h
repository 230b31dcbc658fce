// The script user manager ("sslUserMng"): the game's one list of users,
// numbered by script index, each with a data list (key -> value) where
// every per-user service keeps its objects; the primary user (the active
// user of every per-user service) and the secondary user; and the sys
// events of the system user layer (sys_events.h) turned into script events.
//
// Create makes the manager: its script object (when the script system
// runs), then one user per user of the system user manager in sys index
// order, the primary one chosen among them (below); without a system user,
// a placeholder, a plain sysUSER that can do nothing, is the primary user.
// It fires "gsUserPrimaryChanged" and then relays the sys events. The
// secondary index starts at -1: no user.
//
// Each user's data list holds the user's own object under "sysref"
// (sys_user.h), which scripts can neither replace nor remove. Adding a user
// fires "gsUserAdded" and, when the user is signed in, "gsUserSignedIn",
// each with "userID" = its script index; a script index never changes and
// no user is ever removed. Relays: "sysUserAdded" adds the user (the
// primary index stays); "sysUserDeactivated" fires
// "gsUserDeactivatedRawNotify" {"userIdx"}; "sysUserSignedIn",
// "sysUserSignedOut", "sysUserBecomeOffline" and "sysUserBecomeOnline" fire
// "gsUserSignedIn", "gsUserSignedOut", "gsUserOffline" and "gsUserOnline"
// {"userID"}, each for a user the manager knows only; and
// "sysUserStorageDeviceLost" fires "gsUserStorageDeviceLost" {"userID"},
// -1 for a user it does not know. The users' configurations are
// cfg_user_vars.h's; "gsUserConfigChanged" {"userID"} tells a change.
//
// The primary rule, for a candidate against the best so far: a candidate
// outside the users or equal to the best changes nothing; any candidate
// beats a best outside the users; when the system user manager names a
// default user, only that user wins; else a signed-in best stays, a
// signed-in candidate wins, and an active candidate beats an inactive best.
//
// Scripts reach the manager as the object "sslUserMng" with "Get(userIdx:
// int): params" (the user's own list, shared; a new empty list outside the
// users), the user's "IsActive", "IsSignedIn", "IsOnline",
// "IsMultiplayerAllowed", "IsViewScoreboardAllowed",
// "IsCommunicationsAllowed", "IsGuest" (false outside), "GetName",
// "GetIdentifyString", "GetUIString" (empty outside), "PrimaryUserIdx()",
// "SetPrimaryUserIdx(userIdx)", "Count()", "SecondaryUserIdx()",
// "SetSecondaryUserIdx(userIdx)" and "SetData(userIdx, prop, data)",
// "HasData(userIdx, prop)", "RemoveData(userIdx, prop)" (false outside the
// users and, for "SetData" and "RemoveData", for "sysref"). A call with too
// few arguments does nothing and leaves "Not enough arguments, N expected"
// as the call's diagnostic (ds_native.h).
//
// Main thread only.
#pragma once

#include "engine/ds/ds_event.h"
#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_vector.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/user/sys_user.h"

class apCONFIG;

class sslUserMng {
public:
    sslUserMng(const sslUserMng&) = delete;
    sslUserMng& operator=(const sslUserMng&) = delete;

    // Makes the manager (see above) when none exists; true.
    static bool Create();
    // Stops the relays, removes the script object and deletes the manager
    // with its users' data lists.
    static void Destroy();
    // The manager, or null.
    static sslUserMng* Get();

    int GetUserCount() const { return m_users.Count(); }
    int GetPrimaryUserIdx() const { return m_primaryUserIdx; }
    int GetSecondaryUserIdx() const { return m_secondaryUserIdx; }
    // Stores the index, unchecked, and fires "gsUserPrimaryChanged" with it
    // when it differs from the primary index.
    void SetPrimaryUserIdx(int userIdx);
    // Stores the index, unchecked; no event.
    void SetSecondaryUserIdx(int userIdx) { m_secondaryUserIdx = userIdx; }

    // Appends a user (see above); the new user's index.
    int AddUser(const sysUSER::REF& user);
    // A shared handle to the user's data list; empty outside the list.
    dsVECTOR_PARAM_LIST::REF GetUserDataList(int userIdx) const;
    // The user's own object; empty outside the list.
    sysUSER::REF GetUser(int userIdx) const;
    // The first script index whose user is `user`, or -1.
    int FindUser(const sysUSER* user) const;

    // The data-list operations of the script functions: false outside the
    // users, and for "SetData" and "RemoveData" for the key "sysref".
    // SetData replaces the value of an existing key in place, else
    // appends; RemoveData of a missing key is true.
    bool SetData(int userIdx, dsSTRID key, const dsDATA& value);
    bool HasData(int userIdx, dsSTRID key) const;
    bool RemoveData(int userIdx, dsSTRID key);

    // The value under the key in the user's data list; empty without a
    // manager, for an index outside the list or a missing key.
    static dsDATA GetUserData(int userIdx, dsSTRID key);
    // The object of the handle value under the key in the user's data list;
    // empty without a manager, outside the list, for a missing key or a
    // value of another type.
    template <class T>
    static ds_data::REF_TYPE<T> GetUserDataObject(int userIdx, dsSTRID key)
    {
        const dsDATA value = GetUserData(userIdx, key);
        if (value.GetType() != &ds_data::dsDATA_TYPE_IMPL<ds_data::REF_TYPE<T>>::Instance())
            return ds_data::REF_TYPE<T>();
        return *static_cast<const ds_data::REF_TYPE<T>*>(value.GetConstData());
    }
    // The user's configuration (cfgGetUserConfig): for a user without one
    // stored, and for an index outside the list, the shared default one.
    static apCONFIG* GetUserConfig(int userIdx);
    // Fires "gsUserConfigChanged" with "userID" (queued for every thread
    // with subscribers); nothing without the event manager.
    static void FireUserConfigChanged(int userIdx);

private:
    // The receiver of the sys events; events that arrive after the relays
    // stopped find no owner and are dropped.
    class RELAYS final : public dsEVENT_HANDLER {
    public:
        void HandleEvent(const dsEVENT* event) override;
        sslUserMng* owner = nullptr;
    };

    sslUserMng() = default;
    ~sslUserMng();

    void Init();
    // The script class with its functions and the object "sslUserMng"
    // (gs_user_mng_script.cpp); nothing without the script system.
    void CreateScriptObject();
    void RemoveScriptObject();
    // The primary rule (above): the candidate when it replaces `best`.
    int ChoosePrimary(int best, int candidate) const;
    void Relay(const dsEVENT& event);
    void Subscribe(bool on);

    RELAYS m_relays;
    sslOBJ_REF m_object;
    sslCLASS_REF m_class;
    dsVECTOR<dsVECTOR_PARAM_LIST::REF> m_users;
    int m_primaryUserIdx = -1;
    int m_secondaryUserIdx = -1;
};
