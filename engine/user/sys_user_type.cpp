// The value type "refSYS_USER" (sys_user.h).
#include "engine/user/sys_user.h"

namespace {

using USER_TYPE = ds_data::dsDATA_TYPE_IMPL<sysUSER::REF>;

}   // namespace

const dsDATA_TYPE& sysGetRefUserType()
{
    // The static initialiser runs Register once, on the first call, before the type is handed out.
    static const int index = USER_TYPE::Register();
    (void)index;
    return USER_TYPE::Instance();
}

dsDATA sysDataFromUser(const sysUSER::REF& user)
{
    dsDATA value;
    // An empty reference leaves the value as default-made.
    if (!user.IsEmpty())
        value.AssignTyped(&sysGetRefUserType(), &user);
    return value;
}

bool sysStoreUser(dsDATA& value, const sysUSER::REF& user) { return value.SetTyped(&sysGetRefUserType(), &user); }

bool sysDataToUser(const dsDATA& value, sysUSER::REF& out)
{
    // Types compare by address, which makes the cast below valid; on a mismatch `out` stays
    // untouched.
    if (value.GetType() != &sysGetRefUserType())
        return false;
    out = *static_cast<const sysUSER::REF*>(value.GetConstData());
    return true;
}

dsSTRID sysUserRefKey()
{
    static const dsSTRID key("sysref");
    return key;
}
