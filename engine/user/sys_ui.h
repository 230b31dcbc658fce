// The platform's system interface (the overlays a platform draws over the
// game, such as its own sign-in or store pages): whether a feature has one
// and starting it. This platform has none: every answer is false, so
// starting one always fails. One object, made and deleted with the user
// layer (sysInitUI, sys_user_startup.h).
//
// Main thread only.
#pragma once

#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_strid.h"

class sysUI {
public:
    sysUI() = default;
    sysUI(const sysUI&) = delete;
    sysUI& operator=(const sysUI&) = delete;
    virtual ~sysUI() = default;

    virtual bool HasSystemUI(dsSTRID feature) const;
    // Shows the feature's interface with the parameters; `modal` keeps the
    // game from running meanwhile.
    virtual bool StartSystemUI(dsSTRID feature, const dsVECTOR_PARAM_LIST::REF& params, bool modal);
    virtual bool PlatformHookA();
    virtual bool PlatformHookB();
};

// The layer's system interface; null before start-up and after shut-down.
sysUI* sysGetUI();
void sysSetUI(sysUI* ui);
