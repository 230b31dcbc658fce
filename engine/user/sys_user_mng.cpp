/*
 * Creates the local user at start-up and announces its arrival and activation as sys events. Init
 * runs the whole path: it picks an id, AddUser stores the user, and Activate sets the flag. The
 * destructor deactivates before it releases the handles.
 */
#include "engine/user/sys_user_mng.h"

#include <cinttypes>
#include <cstdio>

#include "engine/ds/ds_event.h"
#include "engine/ps/ap_config.h"
#include "engine/user/sys_user_id.h"
#include "engine/user/sys_user_pc.h"
#include "platform/plt_store.h"

namespace {

sysUSER_MNG* gUserManager = nullptr;

// The store's id as its text: upper-case hexadecimal without leading zeros.
dsSTRING StoreIdText(uint64_t id)
{
    // A 64-bit value needs at most 16 hexadecimal digits, plus the terminator; 255 gives "FF".
    char text[17];
    std::snprintf(text, sizeof text, "%" PRIX64, id);
    return dsSTRING(text);
}

}   // namespace

bool sysUSER_MNG::GetDefaultUserIndex(int&) const { return false; }

sysUSER_MNG_PC::~sysUSER_MNG_PC()
{
    // This must precede Clear: with the list empty, Deactivate would find no user and fire
    // nothing.
    for (int i = 0; i < m_users.Count(); ++i)
        Deactivate(i);
    m_users.Clear();
}

bool sysUSER_MNG_PC::Init()
{
    if (!apConfigGetGlobal())
        return false;
    // Here error is the variable's index, negative when there is none to set.
    if (dsEVENT_MGR::IsCreated())
        if (const int32_t error = dsEVENT_MGR::RegisterVarByText("GSError", false); error >= 0)
            dsEVENT_MGR::SetVar(error, dsDATA(0));
    uint64_t storeId = 0;
    const bool hasStoreId = pltStoreGetUserId(&storeId);
    // Only the chosen side runs, so a store id leaves the kept id's file unread and unmade.
    auto* user = new sysUSER_PC(hasStoreId ? StoreIdText(storeId) : sysGetKeptUserId());
    user->SetName(dsSTRING(pltStoreGetPersonaName().c_str()));
    Activate(AddUser(user));
    return true;
}

sysUSER::REF sysUSER_MNG_PC::GetUser(int index) const
{
    return index >= 0 && index < m_users.Count() ? m_users[index] : sysUSER::REF();
}

int sysUSER_MNG_PC::AddUser(sysUSER_PC* user)
{
    const int index = m_users.Count();
    // Index and list entry are in place before the event, so GetUser already answers for the index
    // a receiver gets.
    user->SetIndex(index);
    m_users.Push(sysUSER::REF::Wrap(user, dsREF_OWNED));
    sysFireUserEvent(sysEVENT_USER_ADDED, index);
    return index;
}

// Every user was added as a sysUSER_PC.
sysUSER_PC* sysUSER_MNG_PC::UserAt(int index) const
{
    return index >= 0 && index < m_users.Count() ? static_cast<sysUSER_PC*>(m_users[index].Get()) : nullptr;
}

void sysUSER_MNG_PC::Activate(int index)
{
    if (sysUSER_PC* user = UserAt(index)) {
        // The flag changes before the event, so receivers read the new state.
        user->SetActive(true);
        sysFireUserEvent(sysEVENT_USER_ACTIVATED, index);
    }
}

void sysUSER_MNG_PC::Deactivate(int index)
{
    if (sysUSER_PC* user = UserAt(index)) {
        user->SetActive(false);
        sysFireUserEvent(sysEVENT_USER_DEACTIVATED, index);
    }
}

sysUSER_MNG* sysGetUserManager() { return gUserManager; }

void sysSetUserManager(sysUSER_MNG* manager) { gUserManager = manager; }
