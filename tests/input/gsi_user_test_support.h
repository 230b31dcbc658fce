// Test support for the user input manager and the control names: an input
// system over devices of any kinds the test lists, the four device classes
// the manager asks for (every context with a "default" layout; the
// keyboard's "game" with the two split-screen layouts too), the user
// manager with its users, and a count of "OnUserInputChanged".
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/input/gsi_user_input_mng.h"
#include "engine/input/inp_input.h"
#include "engine/ps/ap_config_builtin.h"
#include "engine/user/cfg_user_vars.h"
#include "engine/user/gs_user_mng.h"
#include "tests/input/gsi_test_support.h"

namespace inptest {

// A device of the given type whose keys are named "K<hex>", or as set.
class FAKE_DEVICE final : public inpDEVICE {
public:
    explicit FAKE_DEVICE(const char* kind) { SetKindId(dsSTRID(kind)); }
    bool GetKeyName(int key, char16_t* text) const override
    {
        if (!IsKey(key)) {
            text[0] = 0;
            return false;
        }
        const auto it = names.find(key);
        std::u16string name;
        if (it != names.end()) {
            name = it->second;
        } else {
            char ascii[8];
            std::snprintf(ascii, sizeof ascii, "K%X", key);
            for (const char* c = ascii; *c; ++c)
                name.push_back(char16_t(*c));
        }
        WriteKeyName(name.c_str(), text);
        return true;
    }
    // Sets the key's current value; the device's update keeps it.
    void Press(int key, float value = 1.0f) { SetValue(key, value); }
    std::map<int, std::u16string> names;
};

inline int gInputChanged = 0;
inline void CountInputChanged(const dsEVENT*) { ++gInputChanged; }

inline const char* const kUserContextKeys[] = {"input_ctx_game", "input_ctx_ui", "input_ctx_cinematic",
                                               "input_ctx_debug", "input_ctx_fly_camera"};

// The records of every user context with one layout "default" of the
// commands; the keyboard's game record also has the split-screen layouts.
inline std::string UserRecords(const std::string& gameCommands, const std::string& extraGameLayouts = "")
{
    std::string text;
    for (const char* name : {"game", "ui", "cinematic", "debug", "fly_camera"}) {
        const std::string commands = std::string(name) == "game" ? gameCommands : "ok = \"{ 0x1C }\"";
        text += std::string(name) + " = { layouts = { default = { " + commands + "\n}\n" +
                (std::string(name) == "game" ? extraGameLayouts : "") + "} }\n";
    }
    return text;
}

class UserInputTest : public InputSystemTest {
protected:
    void SetUp() override
    {
        InputSystemTest::SetUp();
        gInputChanged = 0;
        m_changedEvent = dsEVENT_MGR::RegisterEventByText("OnUserInputChanged");
        dsEVENT_MGR::SubscribeFunction(m_changedEvent, CountInputChanged, 0);
        m_debugVar = dsEVENT_MGR::RegisterVarByText("IsDebugMode", true);
        m_splitVar = dsEVENT_MGR::RegisterVarByText("IsSplitScreen", true);
        dsEVENT_MGR::SetVar(m_debugVar, dsDATA::FromBool(false));
        dsEVENT_MGR::SetVar(m_splitVar, dsDATA::FromBool(false));
        AddClasses({
            {"inp_device_keyboard",
             KeyboardClass("inp_device_keyboard", "inp_device_base",
                           UserRecords("jump = \"{ 0x39 }\"\nduck = \"{ 0x1D 0x2A }\"\nroll = \"{ 0x1D 0x2A 0x39 }\"\n"
                                       "walk = \"{ 0x100 }\"\nseven = \"{ 0x8 }\"",
                                       "split_screen_primary_default = { jump = \"{ 0x1E }\"\n}\n"
                                       "split_screen_secondary_default = { jump = \"{ 0x1F }\"\n}\n"))},
            {"inp_device_mouse", KeyboardClass("inp_device_mouse", "inp_device_base",
                                               UserRecords("fire = \"{ 0x0 }\"\nlook = \"{ 0x10 0x11 }\""), "mouse")},
            {"inp_device_gamepad_xenon",
             KeyboardClass("inp_device_gamepad_xenon", "inp_device_base",
                           UserRecords("jump = \"{ 0x8 }\"\npunch = \"{ 0xC 0xD }\"\npadonly = \"{ 0x9 }\""),
                           "gamepad_xenon")},
            {"inp_device_gamepad_ps3", KeyboardClass("inp_device_gamepad_ps3", "inp_device_base",
                                                     UserRecords("jump = \"{ 0x8 }\""), "gamepad_ps3")},
        });
        ASSERT_TRUE(sslUserMng::Create());
    }
    void TearDown() override
    {
        sslUserInputMng::Destroy();
        dsEVENT_MGR::Unsubscribe(m_changedEvent, CountInputChanged, 0);
        dsEVENT_MGR::SetVar(m_debugVar, dsDATA::FromBool(false));
        dsEVENT_MGR::SetVar(m_splitVar, dsDATA::FromBool(false));
        InputSystemTest::TearDown();
        sslUserMng::Destroy();
        cfgResetUserConfigs();
        apReleaseBuiltinConfig();
    }

    // Drops the managers and the input system, for another StartWith.
    void Restart()
    {
        sslUserInputMng::Destroy();
        gsiDestroyInputSystem();
        iaMANAGER::Get().RemoveAll();
        m_system = nullptr;
        m_devices.clear();
        sslUserMng::Destroy();
        sslUserMng::Create();
    }

    // Starts the input system over new devices of the kinds, in order.
    void StartWith(const std::vector<const char*>& kinds)
    {
        auto* input = new inpINPUT;
        for (const char* kind : kinds) {
            auto* device = new FAKE_DEVICE(kind);
            m_devices.push_back(device);
            input->AddDevice(device);
        }
        delete m_fake;
        m_fake = nullptr;
        m_system = new gsiINPUT_SYSTEM;
        gsiSetInputSystem(m_system);
        ASSERT_TRUE(m_system->InitWith(input, FakeWindow()));
    }

    // Adds a second user and makes it the secondary one.
    static void AddSecondUser()
    {
        sslUserMng* users = sslUserMng::Get();
        users->SetSecondaryUserIdx(users->AddUser(sysUSER::REF::Create()));
    }

    static gsiCONTEXT::REF Context(int user, const char* key)
    {
        return sslUserInputMng::GetUserContext(user, dsSTRID(key));
    }

    // The kinds of the devices of the context's entries, in order.
    static std::vector<std::string> Devices(const gsiCONTEXT::REF& context)
    {
        std::vector<std::string> kinds;
        for (int i = 0; context.Get() && i < context->GetDeviceCount(); ++i) {
            const inpDEVICE* device = context->GetDevice(i).binding->device;
            kinds.push_back(device ? device->GetKindId().GetStr() : "-");
        }
        return kinds;
    }

    // The user contexts registered with the input system.
    int RegisteredUserContexts() const
    {
        int count = 0;
        for (const gsiCONTEXT::REF& context : m_system->GetContexts())
            if (context.Get() != m_system->GetCommonContext().Get() &&
                context.Get() != m_system->GetGeneralContext().Get())
                ++count;
        return count;
    }

    // The events delivered since the last call.
    int InputChanged()
    {
        dsEVENT_MGR::ProcessEvents();
        const int count = gInputChanged;
        gInputChanged = 0;
        return count;
    }

    // The first chord of the command in the context's first entry.
    static std::string Chord(const gsiCONTEXT::REF& context, const char* command)
    {
        gsiKEY_CHORD chord;
        dsVECTOR<dsWSTRING> names;
        inpDEVICE* device = nullptr;
        if (!context.Get() || context->GetDeviceCount() == 0 ||
            !context->FindCmdKeys(context->GetDevice(0).binding->device->GetKindId(), command, chord, names, device))
            return "";
        dsSTRING text;
        chord.Format(text);
        return text.CStr();
    }

    std::vector<FAKE_DEVICE*> m_devices;   // owned by the device layer
    int32_t m_changedEvent = -1;
    int32_t m_debugVar = -1;
    int32_t m_splitVar = -1;
};

}   // namespace inptest
