// The local user of this platform: the one user the system user manager
// (sys_user_mng.h) makes, named and identified by the store platform
// (platform/plt_store.h).
//
// Nothing here signs users in or out: the user is signed in exactly while
// it is active, and being active also answers whether it may play
// multiplayer, talk to others and view the scoreboards. Being online is
// read live from the store (offline without one); no event tells its
// change. It is never a guest.
//
// Main thread only.
#pragma once

#include "engine/user/sys_user.h"

class sysUSER_PC final : public sysUSER {
public:
    // An inactive user with no name, at index 0.
    explicit sysUSER_PC(const dsSTRING& id) : m_id(id) {}

    bool IsActive() const override { return m_active; }
    bool IsSignedIn() const override { return m_active; }
    bool IsOnline() const override;
    bool IsMultiplayerAllowed() const override { return m_active; }
    bool IsCommunicationsAllowed() const override { return m_active; }
    bool IsGuest() const override { return false; }
    dsSTRING GetName() const override { return m_name; }
    bool GetIndex(int& out) const override
    {
        out = m_index;
        return true;
    }
    dsSTRING GetId() const override { return m_id; }

    void SetIndex(int index) { m_index = index; }
    void SetActive(bool active) { m_active = active; }
    void SetName(const dsSTRING& name) { m_name = name; }
    void SetId(const dsSTRING& id) { m_id = id; }

private:
    int m_index = 0;
    bool m_active = false;
    dsSTRING m_name;
    dsSTRING m_id;
};
