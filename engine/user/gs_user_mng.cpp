#include "engine/user/gs_user_mng.h"

#include "engine/ds/ds_event.h"
#include "engine/ds/ds_event_index.h"
#include "engine/user/cfg_user_vars.h"

namespace {

sslUserMng* gUserMng = nullptr;
const dsEVENT_INDEX gUserConfigChangedEvent("gsUserConfigChanged");

}   // namespace

bool sslUserMng::Create()
{
    if (gUserMng)
        return true;
    gUserMng = new sslUserMng;
    gUserMng->AddUser(sysUSER::REF::Create());
    return true;
}

void sslUserMng::Destroy()
{
    delete gUserMng;
    gUserMng = nullptr;
}

sslUserMng* sslUserMng::Get() { return gUserMng; }

int sslUserMng::AddUser(const sysUSER::REF& user)
{
    dsVECTOR_PARAM_LIST::REF data = dsVECTOR_PARAM_LIST::REF::Create();
    data->Add(sysUserRefKey(), sysDataFromUser(user));
    m_users.Push(data);
    return m_users.Count() - 1;
}

dsVECTOR_PARAM_LIST::REF sslUserMng::GetUserDataList(int userIdx) const
{
    if (userIdx < 0 || userIdx >= m_users.Count())
        return dsVECTOR_PARAM_LIST::REF();
    return m_users[userIdx];
}

dsDATA sslUserMng::GetUserData(int userIdx, dsSTRID key)
{
    const dsVECTOR_PARAM_LIST::REF data = gUserMng ? gUserMng->GetUserDataList(userIdx) : dsVECTOR_PARAM_LIST::REF();
    const dsDATA* value = data.Get() ? data->Find(key) : nullptr;
    return value ? *value : dsDATA();
}

apCONFIG* sslUserMng::GetUserConfig(int userIdx)
{
    // -1 would be the global configuration there.
    return userIdx < 0 ? cfgGetDefaultUserConfig() : cfgGetUserConfig(userIdx);
}

void sslUserMng::FireUserConfigChanged(int userIdx)
{
    if (!dsEVENT_MGR::IsCreated())
        return;
    const int32_t event = gUserConfigChangedEvent.Get();
    if (event < 0)
        return;
    dsFIXED_PARAM_LIST<1> params;
    params.Add(dsSTRID("userID"), dsDATA(userIdx));
    dsEVENT_MGR::FireEvent(event, &params);
}
