// The input system: start-up with and without the device file, the focus
// device and its setting, the system UI, key capture, level start and
// shut-down.
#include "engine/input/gsi_input_system.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ds/ds_event.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ap_config.h"
#include "tests/input/gsi_test_support.h"

namespace {

using inptest::InputSystemTest;
using inptest::KeyboardClass;

using inptest::kSpace;

// One received event in flat form, so that a test compares its name and all its parameters with
// plain strings.
struct RECEIVED {
    std::string event;
    std::string text;
};
// Record is a plain function without access to the fixture, so the events are collected in a
// global. SetUp empties it, which keeps one test's events out of the next.
std::vector<RECEIVED> gReceived;

// Writes the parameters in their order as name=value, parted by single spaces, for example
// "device=keyboard keyId=57 keyName=SPACE".
void Record(const dsEVENT* event)
{
    RECEIVED received{dsEVENT_MGR::GetEventName(event->eventIndex).GetStr(), ""};
    for (int32_t i = 0; i < event->paramCount; ++i) {
        received.text += std::string(i ? " " : "") + event->params[i].name.GetStr() + "=";
        received.text += event->params[i].value.AsString().CStr();
    }
    gReceived.push_back(received);
}

// Listens to the two events the tests expect from the input system and can fire the ones it reacts
// to.
class InputSystemEvents : public InputSystemTest {
protected:
    void SetUp() override
    {
        InputSystemTest::SetUp();
        gReceived.clear();
        for (const char* name : {"uiFocusDeviceChange", "uiInputKeyReceive"}) {
            const int32_t index = dsEVENT_MGR::RegisterEventByText(name);
            ASSERT_TRUE(dsEVENT_MGR::SubscribeFunction(index, Record, 0));
            // Kept only after the subscription succeeded, so TearDown takes back exactly what was
            // made.
            m_events.push_back(index);
        }
    }
    void TearDown() override
    {
        for (const int32_t index : m_events)
            dsEVENT_MGR::Unsubscribe(index, Record, 0);
        // The tests that create the global configuration leave its removal to this call, which
        // also runs after tests that created none.
        apConfigDestroyGlobal();
        InputSystemTest::TearDown();
    }
    // The events are processed right after firing, so the handlers have run when this returns and
    // a test can check their effect without a frame in between.
    static void Fire(const char* name)
    {
        dsEVENT_MGR::FireEvent(dsEVENT_MGR::RegisterEventByText(name));
        dsEVENT_MGR::ProcessEvents();
    }
    // The keyboard's "jump" on Space and the mouse's "turn" on motion to the
    // right in "general"; the mouse's "look" on its left button in "game".
    void StartWithGeneral()
    {
        // "general" gets commands from both devices, so either one can become its focus. "game"
        // has only the mouse, and a test that wants it creates the context itself.
        AddClasses(
            {{"inp_device_keyboard", KeyboardClass("inp_device_keyboard", "inp_device_base",
                                                   "general = { layouts = { default = {\njump = \"{ 0x39 }\"\n} } }")},
             {"inp_device_mouse", KeyboardClass("inp_device_mouse", "inp_device_base",
                                                "general = { layouts = { default = {\nturn = \"{ 0x20 }\"\n} "
                                                "} }\ngame = { layouts = { default = {\nlook = \"{ 0x0 }\"\n} "
                                                "} }",
                                                "mouse")}});
        Start();
    }

    std::vector<int32_t> m_events;
};

TEST_F(InputSystemEvents, MouseMotionMakesTheMouseTheFocusDeviceOnce)
{
    StartWithGeneral();
    EXPECT_EQ(m_system->GetUpdatePriority(), 15);
    EXPECT_TRUE(m_system->GetFocusDeviceKind().EqualsText("keyboard"));   // no configuration
    // Created only after the start, so the system began with no stored setting and fell back to
    // the keyboard. From here on there is a place to store the change.
    ASSERT_TRUE(apConfigCreateGlobal("game.cfg"));
    m_fake->MouseMove(40, 0);
    Frame();
    EXPECT_TRUE(m_system->GetGeneralContext()->IsCmdOn(dsSTRID("turn")));
    EXPECT_TRUE(m_system->GetFocusDeviceKind().EqualsText("mouse"));
    ASSERT_EQ(gReceived.size(), 1u);
    EXPECT_EQ(gReceived[0].event, "uiFocusDeviceChange");
    EXPECT_EQ(gReceived[0].text, "focusDevice=mouse");
    // The new focus device is in the configuration right after the change, without waiting for the
    // shut-down.
    dsSTRID stored;
    ASSERT_TRUE(gsiGetFocusDeviceSetting(stored));
    EXPECT_TRUE(stored.EqualsText("mouse"));
    // The context's own focus kind is the mouse already: nothing fires.
    m_fake->MouseMove(40, 0);
    Frame();
    // This frame brings no motion, so the next move is a fresh one, and even that fires no second
    // event.
    Frame();
    m_fake->MouseMove(40, 0);
    Frame();
    EXPECT_EQ(gReceived.size(), 1u);
}

// The event follows each context's own focus kind, not the system's.
TEST_F(InputSystemEvents, AContextWhoseFocusIsTheMouseFiresNothingForTheMouse)
{
    StartWithGeneral();
    const gsiCONTEXT::REF game =
        UserContext("game", "inp_device_mouse = { contexts = { game = { layout = \"default\" } } }");
    game->Activate(true);
    m_fake->MouseButton(0, true);
    Frame();
    ASSERT_EQ(gReceived.size(), 1u);   // the game context's first focus
    EXPECT_EQ(gReceived[0].text, "focusDevice=mouse");
    // The button has to be released here, or the later press would not be a new one and "look"
    // would not be just on.
    m_fake->MouseButton(0, false);
    m_fake->Key(kSpace, true);
    Frame();
    ASSERT_EQ(gReceived.size(), 2u);   // "general" turns to the keyboard
    EXPECT_EQ(gReceived[1].text, "focusDevice=keyboard");
    m_fake->Key(kSpace, false);
    m_fake->MouseButton(0, true);
    Frame();
    EXPECT_TRUE(game->IsCmdJustOn(dsSTRID("look")));
    // "game" has kept the mouse as its focus kind since the first click, so this click changes
    // nothing for it. No event fires, and the system's kind stays the keyboard although the mouse
    // was used last.
    EXPECT_EQ(gReceived.size(), 2u);
    EXPECT_TRUE(m_system->GetFocusDeviceKind().EqualsText("keyboard"));
}

TEST_F(InputSystemEvents, NothingChangesWhileTheSystemUIIsShown)
{
    StartWithGeneral();
    const gsiCONTEXT::REF general = m_system->GetGeneralContext();
    m_fake->Key(kSpace, true);
    Frame();
    ASSERT_TRUE(general->IsCmdOn(dsSTRID("jump")));
    Fire("sysUIShowed");
    EXPECT_TRUE(m_system->IsUIShown());
    // Showing the system UI switches the command off at once, before any frame runs and with the
    // key still down.
    EXPECT_FALSE(general->IsCmdOn(dsSTRID("jump")));
    for (int i = 0; i < 3; ++i) {
        Frame();
        // The state is masked to these three bits because other flags in it are of no interest
        // here.
        EXPECT_EQ(general->GetCmd("jump")->state & (gsiCMD_ON | gsiCMD_JUST_ON | gsiCMD_JUST_OFF), 0u);
    }
    Fire("sysUIHidden");
    Frame();
    // The key was held all along, so the command comes back as on but not as just on: hiding the
    // UI must not look like a new press.
    EXPECT_EQ(general->GetCmd("jump")->state & (gsiCMD_ON | gsiCMD_JUST_ON | gsiCMD_JUST_OFF), gsiCMD_ON);
}

TEST_F(InputSystemEvents, AKeyRequestIsAnsweredWhenTheKeyIsReleased)
{
    // The name is set in lower case, while the event reports it as "SPACE".
    m_fake->SetKeyName(kSpace, "space");
    StartWithGeneral();
    Frame();
    Fire("uiInputKeyRequest");
    EXPECT_TRUE(m_system->IsKeyCapturePending());
    m_fake->Key(kSpace, true);
    // Two frames with the key down show that neither the press nor holding it answers the request.
    Frame();
    Frame();
    // The press reached the contexts as usual (and made the keyboard the
    // focus); the key is not reported yet.
    EXPECT_TRUE(m_system->GetGeneralContext()->IsCmdOn(dsSTRID("jump")));
    ASSERT_EQ(gReceived.size(), 1u);
    EXPECT_EQ(gReceived[0].event, "uiFocusDeviceChange");
    m_fake->Key(kSpace, false);
    Frame();
    ASSERT_EQ(gReceived.size(), 2u);
    EXPECT_EQ(gReceived[1].event, "uiInputKeyReceive");
    // The key id is written in decimal: 0x39 is 3 * 16 + 9 = 57.
    EXPECT_EQ(gReceived[1].text, "device=keyboard keyId=57 keyName=SPACE");
    EXPECT_FALSE(m_system->IsKeyCapturePending());
    // One request gets one answer. A second press and release, with no new request, must leave the
    // count at two.
    m_fake->Key(kSpace, true);
    Frame();
    m_fake->Key(kSpace, false);
    Frame();
    EXPECT_EQ(gReceived.size(), 2u);
}

TEST_F(InputSystemEvents, LevelStartClearsEveryContextAndResetsTheDevices)
{
    StartWithGeneral();
    const gsiCONTEXT::REF general = m_system->GetGeneralContext();
    m_fake->Key(kSpace, true);
    Frame();
    // After the second frame the command is on but no longer just on, so the just-on state found
    // at the end must come from the level start.
    Frame();
    iaSendMessage(m_system, iaMSG_LEVEL_STARTED, 0, nullptr);
    EXPECT_EQ(general->GetCmd("jump")->state & (gsiCMD_ON | gsiCMD_JUST_ON | gsiCMD_JUST_OFF), 0u);
    EXPECT_EQ(general->GetCmdValue(dsSTRID("jump")), 0.0f);
    Frame();
    // The key is still down, but after the reset it counts as newly pressed. This differs from
    // hiding the system UI, where a held key comes back without the just-on bit.
    EXPECT_EQ(general->GetCmd("jump")->state & (gsiCMD_ON | gsiCMD_JUST_ON), gsiCMD_ON | gsiCMD_JUST_ON);
}

// The actor manager's update pass runs the same update as the frame's
// suspended one.
TEST_F(InputSystemEvents, TheActorUpdateEvaluatesTheContexts)
{
    StartWithGeneral();
    m_fake->Key(kSpace, true);
    iaMANAGER::Get().Flush();
    // No Frame call is made in this test, so the command can only have been evaluated by the actor
    // pass.
    iaMANAGER::Get().UpdateAll(nullptr);
    EXPECT_TRUE(m_system->GetGeneralContext()->IsCmdJustOn(dsSTRID("jump")));
    // A second update with the key still down ends the just-on state, which shows that this call
    // evaluates the contexts too.
    m_system->SuspendedFrameUpdate();
    EXPECT_TRUE(m_system->GetGeneralContext()->IsCmdOn(dsSTRID("jump")));
    EXPECT_FALSE(m_system->GetGeneralContext()->IsCmdJustOn(dsSTRID("jump")));
}

TEST_F(InputSystemEvents, ShutDownWritesTheFocusDeviceAndLeavesTheContextsInert)
{
    ASSERT_TRUE(apConfigCreateGlobal("game.cfg"));
    // Must be set before the start, which reads it. The kind is taken as stored, although neither
    // class here is for a joystick.
    ASSERT_TRUE(apConfigGetGlobal()->SetString(gsiFOCUS_DEVICE_KEY, "joystick", false));
    StartWithGeneral();
    EXPECT_TRUE(m_system->GetFocusDeviceKind().EqualsText("joystick"));
    // These references are held past the end of the system, so the contexts can still be asked
    // afterwards.
    const gsiCONTEXT::REF general = m_system->GetGeneralContext();
    const gsiCONTEXT::REF common = m_system->GetCommonContext();
    EXPECT_FALSE(common->IsActive());
    EXPECT_TRUE(general->IsActive());
    m_fake->MouseMove(40, 0);
    Frame();
    gsiDestroyInputSystem();
    // Both pointers are cleared so that nothing later in the test, TearDown included, reaches
    // through them.
    m_system = nullptr;
    m_fake = nullptr;
    EXPECT_EQ(gsiGetInputSystem(), nullptr);
    EXPECT_EQ(gsiGetDeviceClasses(), nullptr);
    EXPECT_FALSE(general->IsActive());
    EXPECT_EQ(general->GetDeviceCount(), 0);
    dsSTRID stored;
    // The configuration outlives the input system, so the setting can still be read: it began as
    // "joystick" and now names the mouse.
    ASSERT_TRUE(gsiGetFocusDeviceSetting(stored));
    EXPECT_TRUE(stored.EqualsText("mouse"));
    // Events after the system went reach nobody.
    Fire("sysUIShowed");
}

// Without the device file the system still starts, with contexts that have
// no entries; a malformed one is reported with its name and line.
TEST_F(InputSystemEvents, AMissingOrMalformedDeviceFileLeavesTheContextsEmpty)
{
    struct CASE {
        const char* file;   // null: no file
        // Empty means that nothing at all may be written to the error output.
        const char* error;
    };
    for (const CASE& c :
         {CASE{nullptr, ""}, CASE{"classList = [\"a\"\n", "inp_devices.ps(3): closing ']' not found"}}) {
        SCOPED_TRACE(c.file ? c.file : "(none)");
        // Empties the file set first, so that the case without a file really finds none.
        m_files.files.clear();
        if (c.file)
            m_files.files["inp_devices.ps"] = c.file;
        std::string errors;
        // The hook is a plain function pointer, so its lambda cannot capture the string. A static
        // pointer is reachable without a capture, and it is set again in each round because the
        // string is a new one.
        static std::string* gErrors;
        gErrors = &errors;
        const osOUTPUT_HOOK previous = osSetErrorOutputHook([](const char* text) { *gErrors += text; });
        Start();
        // Put back before the checks, so that the hook does not outlive the string it writes to.
        osSetErrorOutputHook(previous);
        EXPECT_EQ(m_system->GetGeneralContext()->GetDeviceCount(), 0);
        EXPECT_EQ(m_system->GetContexts().Count(), 2);
        EXPECT_NE(m_system->GetInput(), nullptr);
        if (*c.error)
            EXPECT_NE(errors.find(c.error), std::string::npos) << errors;
        else
            EXPECT_EQ(errors, "");
        // Restarts the fixture by hand for the next case. Naming InputSystemTest skips the
        // overrides of this class, so Record stays subscribed and m_events does not grow. The new
        // fake has to be in place before SetUp, and the last round leaves a fresh set-up for the
        // final TearDown.
        InputSystemTest::TearDown();
        m_fake = new pltINPUT_FAKE;
        m_system = nullptr;
        InputSystemTest::SetUp();
    }
}

}   // namespace
