/*
 * Reads the transport and LAN settings back from the global configuration and compares them with
 * known defaults. Every test runs in a fixture that moves into its own folder, creates the
 * configuration there and replaces host lookup with a stub that fails. A test sets values under
 * "Multiplayer", reads the settings again, and for bad values also captures stderr, since a
 * rejected value has to be named there while the default is returned.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/ds/ds_startup.h"
#include "engine/net/net_lan_helper.h"
#include "engine/net/net_physical_impl.h"
#include "engine/ps/ap_config.h"
#include "engine/ps/ps_loader.h"

namespace {

// Fails for every name, so a text that is no dotted address is rejected without asking the
// machine's own resolver.
bool NetSettingsNoLookup(const char* /*host*/, uint32_t& /*address*/) { return false; }

// The global configuration over the built-in one, in a folder of its own.
class NetPhysicalSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An unset or empty variable falls back to /tmp. The process id keeps test processes that
        // run side by side apart: id 4321 gives /tmp/net_settings_4321.
        const char* tmp = std::getenv("TEST_TMPDIR");
        m_folder = std::filesystem::path(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") /
                   ("net_settings_" + std::to_string(getpid()));
        std::filesystem::create_directories(m_folder);
        ASSERT_TRUE(getcwd(m_previous, sizeof m_previous));
        // The move comes before the configuration is created, because "game.cfg" is a relative
        // name and would otherwise refer to the caller's folder.
        ASSERT_EQ(chdir(m_folder.c_str()), 0);
        dsDataRuntimeInit();
        psLoaderCreate();
        ASSERT_TRUE(apConfigCreateGlobal("game.cfg"));
        net::SetHostLookup(&NetSettingsNoLookup);
    }
    void TearDown() override
    {
        net::SetHostLookup(nullptr);
        apConfigDestroyGlobal();
        psLoaderDestroy();
        // Leaves the folder before deleting it. The error_code overload does not throw, so a
        // failed removal does not fail the test.
        EXPECT_EQ(chdir(m_previous), 0);
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    std::filesystem::path m_folder;
    char m_previous[4096] = {};
};

TEST_F(NetPhysicalSettings, PortAndBindAddressComeFromMultiplayerAndBadValuesKeepTheDefaults)
{
    net::PHYSICAL_SETTINGS settings = net::ReadPhysicalSettings();
    EXPECT_EQ(settings.port, 7777);
    EXPECT_EQ(settings.bindAddress, 0u);

    apConfigSetInt("Multiplayer", "Port", 7001);
    apConfigSetString("Multiplayer", "BindAddress", "127.0.0.2");
    settings = net::ReadPhysicalSettings();
    EXPECT_EQ(settings.port, 7001);
    EXPECT_EQ(settings.bindAddress, 0x7F000002u);

    // 70000 is above 65535; cut to 16 bits it would pass as port 4464.
    apConfigSetInt("Multiplayer", "Port", 70000);
    apConfigSetString("Multiplayer", "BindAddress", "no-such-host");
    testing::internal::CaptureStderr();
    settings = net::ReadPhysicalSettings();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(settings.port, 7777);
    EXPECT_EQ(settings.bindAddress, 0u);
    EXPECT_NE(said.find("Multiplayer.Port 70000"), std::string::npos) << said;
    EXPECT_NE(said.find("Multiplayer.BindAddress \"no-such-host\""), std::string::npos) << said;
}

TEST_F(NetPhysicalSettings, MaxLinkRateIsReadAndARateBelowTheMinimumKeepsTheDefault)
{
    EXPECT_EQ(net::ReadPhysicalSettings().maxLinkRate, 25000);
    apConfigSetInt("Multiplayer", "MaxLinkRate", 1000000);
    EXPECT_EQ(net::ReadPhysicalSettings().maxLinkRate, 1000000);
    // 100 is a valid number but too low a rate, so the default of 25000 comes back, not the
    // nearest permitted rate.
    apConfigSetInt("Multiplayer", "MaxLinkRate", 100);
    testing::internal::CaptureStderr();
    const int rate = net::ReadPhysicalSettings().maxLinkRate;
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rate, 25000);
    EXPECT_NE(said.find("Multiplayer.MaxLinkRate 100"), std::string::npos) << said;
}

TEST_F(NetPhysicalSettings, LanPortAndBroadcastComeFromMultiplayerAndBadValuesKeepTheDefaults)
{
    net::LAN_SETTINGS settings = net::ReadLanSettings();
    EXPECT_EQ(settings.port, 1001);
    EXPECT_EQ(settings.broadcast, 0xFFFFFFFFu);

    apConfigSetInt("Multiplayer", "LanPort", 41001);
    apConfigSetString("Multiplayer", "LanBroadcast", "127.255.255.255");
    // Both readers use this one key; the LAN settings have no bind address key of their own here.
    apConfigSetString("Multiplayer", "BindAddress", "127.0.0.3");
    settings = net::ReadLanSettings();
    EXPECT_EQ(settings.port, 41001);
    EXPECT_EQ(settings.broadcast, 0x7FFFFFFFu);
    EXPECT_EQ(settings.bindAddress, 0x7F000003u);
    apConfigSetString("Multiplayer", "LanBroadcast", "255.255.255.255");
    EXPECT_EQ(net::ReadLanSettings().broadcast, 0xFFFFFFFFu);

    apConfigSetInt("Multiplayer", "LanPort", 0);
    apConfigSetString("Multiplayer", "LanBroadcast", "lan-of-mine");
    testing::internal::CaptureStderr();
    settings = net::ReadLanSettings();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(settings.port, 1001);
    EXPECT_EQ(settings.broadcast, 0xFFFFFFFFu);
    EXPECT_NE(said.find("Multiplayer.LanPort 0"), std::string::npos) << said;
    EXPECT_NE(said.find("Multiplayer.LanBroadcast \"lan-of-mine\""), std::string::npos) << said;
}

}   // namespace
