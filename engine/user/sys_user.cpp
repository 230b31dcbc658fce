#include "engine/user/sys_user.h"

dsVECTOR_PARAM_LIST::REF sysUSER::GetSystemSettings() const
{
    // Made on first use and kept to the end: handles released during static
    // destruction would outlive the data system.
    static const dsVECTOR_PARAM_LIST::REF* settings = new dsVECTOR_PARAM_LIST::REF(dsVECTOR_PARAM_LIST::REF::Create());
    return *settings;
}
