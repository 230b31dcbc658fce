// Test support for the input contexts and the input system: device files
// served from memory, an input system over the fake platform backend (a
// keyboard and a mouse), a level clock the test sets, and frames.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/actor/ia_manager.h"
#include "engine/appstate/lvl_timer.h"
#include "engine/input/gsi_input_system.h"
#include "engine/input/inp_input_pc.h"
#include "engine/ps/ps_loader.h"
#include "platform/plt_input_fake.h"
#include "tests/input/inp_test_support.h"
#include "tests/support/data_runtime.h"
#include "tests/support/memory_files.h"

namespace inptest {

// Keyboard scan codes the tests press.
constexpr int kSpace = 0x39;
constexpr int kCtrl = 0x1D;
constexpr int kShift = 0x2A;

inline float gLevelTime = 0.0f;
inline float LevelTime() { return gLevelTime; }

// A keyboard class file: `contexts` is the text of its "contexts" section.
inline std::string KeyboardClass(const std::string& name, const std::string& parent, const std::string& contexts,
                                 const std::string& driver = "keyboard")
{
    std::string text = name + " = {\n  parentDesc = \"" + parent + "\"\n";
    if (!driver.empty())
        text += "  nameDriver = \"" + driver + "\"\n";
    return text + "  contexts = {\n" + contexts + "\n  }\n}\n";
}

class InputSystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvxtest::StartDataRuntime("/tmp/tvx_input"));
        psLoaderCreate();
        psLOADER::Get()->SetIncludePreprocessor(&m_files);
        ASSERT_TRUE(iaMANAGER::Get().Init());
        gLevelTime = 0.0f;
        lvlTIMER::SetSource(&LevelTime);
    }
    void TearDown() override
    {
        if (!m_system)
            delete m_fake;
        gsiDestroyInputSystem();
        iaMANAGER::Get().RemoveAll();
        lvlTIMER::SetSource(nullptr);
        psLOADER::Get()->SetIncludePreprocessor(nullptr);
        psLoaderDestroy();
    }

    // Serves the class list naming the classes, one file each.
    void AddClasses(const std::vector<std::pair<std::string, std::string>>& classes)
    {
        std::string list = "classList = [";
        for (const auto& [name, text] : classes) {
            list += " \"" + name + "\"";
            m_files.files[name + ".ps"] = text;
        }
        m_files.files["inp_devices.ps"] = list + " ]\n";
    }

    // Starts the input system over a fake keyboard and mouse.
    void Start()
    {
        m_fake->AddKeyboard();
        m_fake->AddMouse();
        m_fake->Focus(true);
        m_system = new gsiINPUT_SYSTEM;
        gsiSetInputSystem(m_system);
        ASSERT_TRUE(m_system->InitWith(new inpINPUT_PC(m_fake), FakeWindow()));
        m_system->GetInput()->SetAcquired(true);
    }

    // A user context from the text of its user input section.
    gsiCONTEXT::REF UserContext(const char* name, const std::string& section)
    {
        dsVECTOR<gsiBINDING_REF> bindings;
        for (int i = 0; i < m_system->GetInput()->GetDeviceCount(); ++i) {
            inpDEVICE* device = m_system->GetInput()->GetDevice(i);
            const std::string cls = "inp_device_" + std::string(device->GetKindId().GetStr());
            gsiBINDING_REF binding = m_system->CreateDeviceBindingByName(dsSTRID(cls.c_str()));
            if (binding) {
                binding->device = device;
                bindings.Push(binding);
            }
        }
        const psSECTION parsed = psLOADER::Get()->ParseText(dsSTRING(section.c_str()), "user", "", "user.ps");
        return m_system->CreateUserContext(dsSTRID(name), parsed, bindings);
    }

    // One update, then the events it fired.
    void Frame(float seconds = 0.1f)
    {
        gLevelTime += seconds;
        m_system->Update();
        dsEVENT_MGR::ProcessEvents();
    }

    static uint32_t State(const gsiCONTEXT::REF& context, const char* command)
    {
        const gsiCOMMAND* cmd = context->GetCmd(command);
        return cmd ? cmd->state & (gsiCMD_ON | gsiCMD_JUST_ON | gsiCMD_JUST_OFF | gsiCMD_ON_BY_MOUSE_MOTION) : 0xDEAD;
    }

    tvxtest::MEMORY_FILES m_files;
    pltINPUT_FAKE* m_fake = new pltINPUT_FAKE;   // owned by the device layer once started
    gsiINPUT_SYSTEM* m_system = nullptr;         // owned by the actor manager
};

}   // namespace inptest
