// Test support for the input devices: a PC device layer over the fake
// platform backend, and the UTF-16 names the devices give as std::string.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/input/inp_device.h"
#include "engine/input/inp_ff_preset.h"
#include "engine/input/inp_input_pc.h"
#include "platform/plt_input_fake.h"

namespace inptest {

// The fake backend never looks behind a window: any address will do.
inline pltWINDOW* FakeWindow()
{
    static int window;
    return reinterpret_cast<pltWINDOW*>(&window);
}

// The device's name of a key, as ASCII (tests name ASCII keys only).
inline std::string KeyName(const inpDEVICE& device, int key, bool* result = nullptr)
{
    char16_t text[inpKEY_NAME_MAX];
    text[0] = u'?';
    const bool named = device.GetKeyName(key, text);
    if (result)
        *result = named;
    std::string out;
    for (int i = 0; text[i]; i++)
        out += char(text[i]);
    return out;
}

inline std::string Ascii(const dsWSTRING& text)
{
    std::string out;
    for (int i = 0; i < text.Length(); i++)
        out += char(text[i]);
    return out;
}

// A PC device layer over a fake backend that the test fills before Start.
class FakeInput : public ::testing::Test {
protected:
    void SetUp() override { inpClearPresets(); }
    void TearDown() override
    {
        if (m_input)
            delete m_input;
        else
            delete m_fake;
        inpClearPresets();
    }
    // Makes the layer over the fake, Init and (unless told not to) binds it
    // to a window.
    void Start(bool bind = true)
    {
        m_input = new inpINPUT_PC(m_fake);
        ASSERT_TRUE(m_input->Init());
        if (bind) {
            ASSERT_TRUE(m_input->SetWindow(FakeWindow(), true));
        }
    }
    inpDEVICE* Device(const char* kind) const { return m_input->GetDevice(m_input->FindDeviceByKind(dsSTRID(kind))); }

    pltINPUT_FAKE* m_fake = new pltINPUT_FAKE;   // owned by the layer once started
    inpINPUT_PC* m_input = nullptr;
};

}   // namespace inptest
