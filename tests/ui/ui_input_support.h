// Test support for the UI's input: the input system over the fake
// platform devices (a keyboard and a mouse, platform/plt_input_fake.h)
// with two device classes whose "ui" context has the navigation and the
// cursor commands, active users added to the user manager (the
// placeholder user 0 stays inactive), each with a UI input context
// ("input_ctx_ui") over the devices the test names.
#pragma once

#include <string>
#include <vector>

#include "engine/input/gsi_input_system.h"
#include "engine/input/gsi_user_input_mng.h"
#include "engine/input/inp_input_pc.h"
#include "engine/ps/ps_loader.h"
#include "engine/user/cfg_user_vars.h"
#include "platform/plt_input_fake.h"
#include "tests/ui/ui_test_support.h"

namespace uitest {

// Keyboard scan codes and the mouse's motion keys the classes bind.
constexpr int kEnterKey = 0x1C;
constexpr int kEscapeKey = 0x01;
constexpr int kDownKey = 0xD0;
constexpr int kUpKey = 0xC8;
constexpr int kF1Key = 0x3B;

// A user the tests make active, signed in or not.
class TEST_USER final : public sysUSER {
public:
    explicit TEST_USER(bool signedIn) : m_signedIn(signedIn) {}
    bool IsActive() const override { return true; }
    bool IsSignedIn() const override { return m_signedIn; }

private:
    bool m_signedIn;
};

class UiInputTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        Write("inp_devices.ps", "classList = [ \"inp_device_keyboard\" \"inp_device_mouse\" ]\n");
        Write(
            "inp_device_keyboard.ps",
            "inp_device_keyboard = {\n  parentDesc = \"inp_device_base\"\n  nameDriver = \"keyboard\"\n  contexts = {\n"
            "    ui = { layouts = { default = {\n"
            "      ui_enter = \"{ 0x1C }\"\n      ui_esc = \"{ 0x01 }\"\n"
            "      ui_down = \"{ 0xD0 }\"\n      ui_up = \"{ 0xC8 }\"\n"
            "      ui_start = \"{ 0x3B }\"\n      ui_unmapped = \"{ 0x39 }\"\n"
            "    } } }\n  }\n}\n");
        Write("inp_device_mouse.ps",
              "inp_device_mouse = {\n  parentDesc = \"inp_device_base\"\n  nameDriver = \"mouse\"\n  contexts = {\n"
              "    ui = { layouts = { default = {\n"
              "      ui_ms_right = \"{ 0x20 }\"\n      ui_ms_left = \"{ 0x21 }\"\n"
              "      ui_ms_forward = \"{ 0x22 }\"\n      ui_ms_backward = \"{ 0x23 }\"\n"
              "      ui_ms_btn = \"{ 0x0 }\"\n"
              "    } } }\n  }\n}\n");
        m_fake->AddKeyboard();
        m_fake->AddMouse();
        m_fake->Focus(true);
        m_system = new gsiINPUT_SYSTEM;
        gsiSetInputSystem(m_system);
        static int window;
        ASSERT_TRUE(m_system->InitWith(new inpINPUT_PC(m_fake), reinterpret_cast<pltWINDOW*>(&window)));
        m_system->GetInput()->SetAcquired(true);
    }
    void TearDown() override
    {
        gsiDestroyInputSystem();
        UiTest::TearDown();
        cfgResetUserConfigs();
    }

    // A new active user whose UI context listens to the devices of the
    // classes ("keyboard", "mouse"); its index.
    int AddUser(const std::vector<const char*>& classes, bool signedIn = false)
    {
        sslUserMng* users = sslUserMng::Get();
        const int user = users->AddUser(sysUSER::REF::Wrap(new TEST_USER(signedIn), dsREF_OWNED));
        dsVECTOR<gsiBINDING_REF> bindings;
        std::string section;
        for (const char* kind : classes) {
            const std::string cls = std::string("inp_device_") + kind;
            inpDEVICE* device = m_system->GetInput()->GetDevice(m_system->GetInput()->FindDeviceByKind(dsSTRID(kind)));
            gsiBINDING_REF binding = m_system->CreateDeviceBindingByName(dsSTRID(cls.c_str()));
            EXPECT_TRUE(device && binding) << kind;
            if (!device || !binding)
                continue;
            binding->device = device;
            bindings.Push(binding);
            section += cls + " = { contexts = { ui = { layout = \"default\" } } }\n";
        }
        const psSECTION parsed = psLOADER::Get()->ParseText(dsSTRING(section.c_str()), "user", "", "user.ps");
        gsiCONTEXT::REF context = m_system->CreateUserContext(dsSTRID("ui"), parsed, bindings);
        context->Activate(true);
        dsDATA value;
        value.AssignTyped(&gsiGetRefContextType(), &context);
        users->GetUserDataList(user)->SetValue(dsSTRID("input_ctx_ui"), value);
        return user;
    }

    static gsiCONTEXT::REF UiContext(int user)
    {
        return sslUserInputMng::GetUserContext(user, dsSTRID("input_ctx_ui"));
    }
    // The command's analog value, as a stick or the mouse would set it.
    static void SetValue(int user, const char* command, float value)
    {
        gsiCOMMAND* record = UiContext(user)->GetCmd(command);
        ASSERT_NE(record, nullptr) << command;
        record->value = value;
    }

    // One input update.
    void Frame() { m_system->Update(); }
    // Keys pressed (down) or released in one update.
    void Keys(const std::vector<int>& keys, bool down)
    {
        for (int key : keys)
            m_fake->Key(key, down);
        Frame();
    }

    pltINPUT_FAKE* m_fake = new pltINPUT_FAKE;   // owned by the device layer once started
    gsiINPUT_SYSTEM* m_system = nullptr;         // owned by the actor manager
};

}   // namespace uitest
