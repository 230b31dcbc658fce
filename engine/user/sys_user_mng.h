// The system user manager: the platform's users in the order it learned of
// them, each by its sys index (its position).
//
// sysUSER_MNG is the interface; sysUSER_MNG_PC holds this platform's one
// local user (sys_user_pc.h). Its Init needs the global configuration
// (false without it), registers the engine variable "GSError" (no change
// event) at 0, and adds one user, named after the store's persona and
// identified by the store's id in upper-case hexadecimal without leading
// zeros; without a store id the id is the one kept in the save folder's
// "user.id" (sys_user_id.h). The user is then activated.
//
// AddUser fires "sysUserAdded", Activate "sysUserActivated" and Deactivate
// "sysUserDeactivated", each with "index" (sys_events.h), also when the
// flag had that value already. Indices outside the users answer an empty
// handle and change nothing. Deleting the manager deactivates every user in
// index order (so each deactivation is fired) and releases them.
//
// One manager, made by the user layer's start-up (sysInitUserManager,
// sys_user_startup.h). Main thread only.
#pragma once

#include "engine/ds/ds_vector.h"
#include "engine/user/sys_events.h"
#include "engine/user/sys_user.h"

class sysUSER_PC;

class sysUSER_MNG : public sysEVENT_HANDLER {
public:
    virtual bool Init() = 0;
    virtual int GetCount() const = 0;
    // The user at the index, one more reference; empty outside the users.
    virtual sysUSER::REF GetUser(int index) const = 0;
    // The user the platform wants as the primary one, into `out`; false,
    // out untouched, when it has no wish (the base).
    virtual bool GetDefaultUserIndex(int& out) const;
};

class sysUSER_MNG_PC final : public sysUSER_MNG {
public:
    sysUSER_MNG_PC() = default;
    sysUSER_MNG_PC(const sysUSER_MNG_PC&) = delete;
    sysUSER_MNG_PC& operator=(const sysUSER_MNG_PC&) = delete;
    ~sysUSER_MNG_PC() override;

    void HandleEvent(int32_t, const dsPARAM_LIST_VIEW*) override {}
    bool Init() override;
    int GetCount() const override { return m_users.Count(); }
    sysUSER::REF GetUser(int index) const override;

    // Takes the user (the manager owns it), gives it the next index and
    // fires "sysUserAdded"; the index.
    int AddUser(sysUSER_PC* user);
    void Activate(int index);
    void Deactivate(int index);

private:
    sysUSER_PC* UserAt(int index) const;

    dsVECTOR<sysUSER::REF> m_users;
};

// The layer's user manager; null before start-up and after shut-down.
sysUSER_MNG* sysGetUserManager();
void sysSetUserManager(sysUSER_MNG* manager);
