// Test support for the user layers: the data system, the parameter-script
// loader and a global configuration on the built-in base, the save folder
// in a temporary tree, and a record of the events a test fires.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/ds/ds_event.h"
#include "engine/os/os_file.h"
#include "engine/os/os_sysinfo.h"
#include "engine/ps/ap_config.h"
#include "engine/ps/ap_config_builtin.h"
#include "engine/ps/ps_loader.h"
#include "engine/user/cfg_user_vars.h"
#include "engine/user/gs_user_mng.h"
#include "engine/user/sys_user_startup.h"
#include "platform/plt_store.h"
#include "tests/support/data_runtime.h"

namespace usertest {

// A folder of this name under the temporary folder, this process's own:
// the test programs of two builds (or two clones) may run at once, and a
// fixture that empties its folder must not empty another's.
inline std::filesystem::path ProcessTempFolder(const char* name)
{
    return std::filesystem::path(testing::TempDir()) / (std::string(name) + "_" + std::to_string(getpid()));
}

// The save folder of the test program (made by the first lookup).
inline std::filesystem::path SaveFolder()
{
    char folder[osMAX_PATH];
    return osGetSaveFolder(folder, sizeof folder) ? std::filesystem::path(folder) : std::filesystem::path();
}

// "NAME PARAM=VALUE" of each event delivered since the last Clear, for the
// events named at Watch.
class EVENT_LOG {
public:
    void Watch(const std::vector<const char*>& names)
    {
        for (const char* name : names) {
            const int32_t event = dsEVENT_MGR::RegisterEventByText(name);
            dsEVENT_MGR::SubscribeFunction(event, &Record, 0);
            m_events.push_back(event);
        }
    }
    void Unwatch()
    {
        for (const int32_t event : m_events)
            dsEVENT_MGR::Unsubscribe(event, &Record, 0);
        m_events.clear();
    }
    // The events delivered since the last call, then forgotten.
    static std::vector<std::string> Take()
    {
        dsEVENT_MGR::ProcessEvents();
        std::vector<std::string> taken;
        taken.swap(Lines());
        return taken;
    }

private:
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    static void Record(const dsEVENT* event)
    {
        std::string line = dsEVENT_MGR::GetEventName(event->eventIndex).GetStr();
        for (int32_t i = 0; i < event->paramCount; ++i)
            line += std::string(" ") + event->params[i].name.GetStr() + "=" +
                    std::to_string(event->params[i].value.AsInt());
        Lines().push_back(line);
    }

    std::vector<int32_t> m_events;
};

class USER_FIXTURE : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvxtest::StartDataRuntime("/tmp/tvx_user"));
        psLoaderCreate();
        ASSERT_TRUE(apConfigCreateGlobal("game.cfg", true));
        EVENT_LOG::Take();
    }
    void TearDown() override
    {
        m_log.Unwatch();
        sslUserMng::Destroy();
        sysDestroyUI();
        sysDestroyUserManager();
        sysDestroyEvents();
        pltStoreClearTestUser();
        EVENT_LOG::Take();
        cfgResetUserConfigs();
        apConfigDestroyGlobal();
        apReleaseBuiltinConfig();
        psLoaderDestroy();
    }
    // The layer's start-up as the engine runs it.
    static void StartUserLayer()
    {
        ASSERT_TRUE(sysInitEvents());
        ASSERT_TRUE(sysInitUserManager());
        ASSERT_TRUE(sysInitUI());
    }

    EVENT_LOG m_log;
};

}   // namespace usertest
