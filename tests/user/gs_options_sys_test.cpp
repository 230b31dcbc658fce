// The options system: variables and their events, screen resolutions,
// control keys, the proposed video settings.
#include "engine/user/gs_options_sys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ps/ap_config.h"
#include "engine/ps/ps_bool.h"
#include "engine/video/vid_driver.h"
#include "tests/user/user_test_support.h"

namespace {

// The list is a function-local static because RecordVarChange is a plain function with no fixture
// to write to. It outlives the single test, so whatever a test leaves in it must be cleared before
// the next one.
std::vector<std::string>& VarChanges()
{
    static std::vector<std::string> changes;
    return changes;
}

// "USER SECTION FULLNAME VALUE" of each "gsCfgVarChanged".
void RecordVarChange(const dsEVENT* event)
{
    std::string line;
    for (const char* name : {"userID", "section", "fullName", "value"}) {
        const dsDATA* value = event->FindParam(dsSTRID(name));
        dsSTRING text;
        // The explicit conversion also turns numbers into text: the float 0.5 is recorded as
        // "0.500000" and the int 800 as "800".
        if (value)
            value->GetString(text, dsCONV_EXPLICIT);
        line += (line.empty() ? "" : " ") + std::string(value ? text.CStr() : "?");
    }
    VarChanges().push_back(line);
}

// Subscribes RecordVarChange to the change event for the length of one test. Tests act through
// sslOptionsSys and then compare TakeChanges with the complete expected list, so a surplus,
// repeated or reordered event fails as well as a missing one.
class OptionsSysTest : public usertest::USER_FIXTURE {
protected:
    void SetUp() override
    {
        USER_FIXTURE::SetUp();
        m_changed = dsEVENT_MGR::RegisterEventByText("gsCfgVarChanged");
        dsEVENT_MGR::SubscribeFunction(m_changed, &RecordVarChange, 0);
        // Cleared last, so that neither an earlier test nor the set-up itself leaves entries in
        // the first TakeChanges.
        VarChanges().clear();
    }
    void TearDown() override
    {
        // Takes the same event, function and third argument as the subscription. Left subscribed,
        // the function would be registered once more by each later test and record every change
        // repeatedly.
        dsEVENT_MGR::Unsubscribe(m_changed, &RecordVarChange, 0);
        // The resolution test installs a driver that is a local of its body and is gone by now, so
        // the global pointer must not outlast the test.
        vidSetDriver(nullptr);
        USER_FIXTURE::TearDown();
    }
    // Runs the event queue first so that announcements still pending are recorded, then swaps the
    // list out, which leaves it empty for the next step.
    static std::vector<std::string> TakeChanges()
    {
        dsEVENT_MGR::ProcessEvents();
        std::vector<std::string> taken;
        taken.swap(VarChanges());
        return taken;
    }
    static std::string Text(const dsDATA& value)
    {
        dsSTRING text;
        value.GetString(text, dsCONV_EXPLICIT);
        return text.CStr();
    }

    int32_t m_changed = -1;
};

TEST_F(OptionsSysTest, SetVariableStoresAndAnnouncesWithTheKeysSection)
{
    sslOptionsSys::SetVariable(0, "Sound.Volume", dsDATA::FromFloat(0.5f));
    sslOptionsSys::SetVariable(-1, "Video.VIDEO_SizeX", dsDATA(800));
    // A name without a dot is stored and announced too, with an empty section and the whole name
    // as its full name.
    sslOptionsSys::SetVariable(0, "NoSection", dsDATA(3));
    EXPECT_EQ(TakeChanges(), (std::vector<std::string>{"0 Sound Sound.Volume 0.500000",
                                                       "-1 Video Video.VIDEO_SizeX 800", "0  NoSection 3"}));
    float volume = 0.0f;
    EXPECT_TRUE(sslOptionsSys::GetVariable(0, "Sound.Volume").GetFloat(volume, dsCONV_TYPED_READ));
    EXPECT_NEAR(volume, 0.5f, 1e-6f);
    EXPECT_EQ(sslOptionsSys::GetVariable(-1, "Video.VIDEO_SizeX").AsInt(), 800);
    EXPECT_TRUE(sslOptionsSys::GetVariable(0, "Sound.NoSuchKey").IsEmpty());
    // A parameter-script bool comes back as a plain bool.
    const dsDATA flag = sslOptionsSys::GetVariable(0, "Sound.SwitchChn");
    EXPECT_NE(flag.GetType(), &psGetBoolType());
    EXPECT_FALSE(flag.IsEmpty());
    EXPECT_FALSE(flag.AsBool());
}

TEST_F(OptionsSysTest, InvalidateConfigOfAUserAnnouncesItsConfiguration)
{
    m_log.Watch({"gsUserConfigChanged"});
    sslOptionsSys::InvalidateConfig(2);
    // The exact one-entry list proves that the announcement is made once and carries the index
    // that was passed in.
    EXPECT_EQ(usertest::EVENT_LOG::Take(), (std::vector<std::string>{"gsUserConfigChanged userID=2"}));
}

TEST_F(OptionsSysTest, ScreenResolutionsComeFromTheDriversModes)
{
    // Without a driver there are no modes: the list is empty, the current ID is -1, and choosing
    // mode 0 changes no variable.
    EXPECT_EQ(sslOptionsSys::GetScreenResList()->Count(), 0);
    EXPECT_EQ(sslOptionsSys::GetScreenResID(), -1);
    sslOptionsSys::SetScreenResByID(0);
    EXPECT_TRUE(TakeChanges().empty());

    vidDRIVER driver;
    // The default modes are dropped so that the IDs are known: 0 is 640x480, 1 is 800x600, and so
    // on up to 4, which is 1280x960.
    driver.GetCaps().modes.clear();
    for (int i = 0; i < 5; ++i)
        driver.GetCaps().modes.push_back({640 + 160 * i, 480 + 120 * i, 32, 0});
    vidSetDriver(&driver);
    // ID 5 is tried twice. With five modes it is one past the end and ignored; once a sixth mode
    // exists it is valid. An ID of -1 is ignored as well.
    const struct {
        int modes;
        int id;
        std::vector<std::string> changes;
    } cases[] = {
        {5, 5, {}},
        {5, -1, {}},
        {6, 5, {"-1 Video Video.VIDEO_SizeX 1440", "-1 Video Video.VIDEO_SizeY 1080"}},
        {6, 1, {"-1 Video Video.VIDEO_SizeX 800", "-1 Video Video.VIDEO_SizeY 600"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // The fill value is used just for added elements, so the first two cases leave the five
        // modes alone and the third appends 1440x1080 as mode 5.
        driver.GetCaps().modes.resize(static_cast<size_t>(c.modes), {1440, 1080, 32, 0});
        sslOptionsSys::SetScreenResByID(c.id);
        EXPECT_EQ(TakeChanges(), c.changes);
    }
    // The last case left the size variables at 800 and 600, which is mode 1.
    EXPECT_EQ(sslOptionsSys::GetScreenResID(), 1);
    const dsREF_VECTOR::REF list = sslOptionsSys::GetScreenResList();
    // The list is flat, a width and a height for each of the six modes: mode i sits at 2i and
    // 2i+1, so element 11 is the height of mode 5.
    ASSERT_EQ(list->Count(), 12);
    EXPECT_EQ(list->Get(0).AsInt(), 640);
    EXPECT_EQ(list->Get(1).AsInt(), 480);
    EXPECT_EQ(list->Get(11).AsInt(), 1080);
}

TEST_F(OptionsSysTest, ControlKeysAreStoredPerDeviceAndReadBackInPreferenceOrder)
{
    const char* const keyboard = "Controls.input.inp_device_keyboard.contexts.game.layout.fire";
    const char* const mouse = "Controls.input.inp_device_mouse.contexts.game.layout.fire";
    // Codes are given in decimal and stored in hexadecimal, so "keyboard.57" is held as 0x39.
    // Padding is dropped, a code without digits counts as 0, and a value without a known device
    // unbinds the action.
    const struct {
        const char* name;
        const char* value;      // SetControlKey's
        const char* keyboard;   // what the binding keys then hold
        const char* mouse;
        const char* key;   // GetControlKey of "fire"
    } cases[] = {
        {"a mouse key", "mouse.1", "{}", " { 0x1 }", "mouse.1"},
        {"a keyboard key, padded", "  keyboard.57 ", " { 0x39 }", "{}", "keyboard.57"},
        {"no digits", "keyboard.x", " { 0x0 }", "{}", "keyboard.0"},
        {"empty", "", "{}", "{}", ""},
        {"no device", "57", "{}", "{}", ""},
        {"another device", "pad.3", "{}", "{}", ""},
    };
    // The rows share one user and nothing is reset between them. The second row thus also shows
    // that binding a keyboard key empties the mouse binding the first row made.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sslOptionsSys::SetControlKey(0, "fire", c.value);
        EXPECT_EQ(Text(sslOptionsSys::GetVariable(0, keyboard)), c.keyboard);
        EXPECT_EQ(Text(sslOptionsSys::GetVariable(0, mouse)), c.mouse);
        EXPECT_EQ(sslOptionsSys::GetControlKey(0, "fire").CStr(), std::string(c.key));
    }
    // Both devices bound: the keyboard first, unless the action asks for
    // the mouse.
    sslOptionsSys::SetVariable(0, keyboard, dsDATA::FromString(dsSTRING(" { 0x39 }")));
    sslOptionsSys::SetVariable(0, mouse, dsDATA::FromString(dsSTRING(" { 0x2 }")));
    EXPECT_STREQ(sslOptionsSys::GetControlKey(0, "fire").CStr(), "keyboard.57");
    // A device prefix on the action selects that device's binding, and the space before it does
    // not matter.
    EXPECT_STREQ(sslOptionsSys::GetControlKey(0, " mouse.fire").CStr(), "mouse.2");
    EXPECT_STREQ(sslOptionsSys::GetControlKey(0, "keyboard.fire").CStr(), "keyboard.57");
}

TEST_F(OptionsSysTest, KeyNamesNeedADeviceAndACode)
{
    // In turn: nothing at all, a device without a code, a device without even the dot, a code
    // without a device, and an unknown device.
    for (const char* value : {"", "keyboard.", "keyboard", ".5", "nosuchdevice.5"})
        EXPECT_TRUE(sslOptionsSys::GetControlKeyName(value).IsEmpty()) << value;
}

TEST_F(OptionsSysTest, AutoDetectProposesTenSettingsAndWritesNothing)
{
    // Read before the call and compared at the end, to show that proposing settings leaves the
    // state of the user's configuration as it was.
    const uint32_t flags = cfgGetUserConfig(0)->GetFlags();
    const dsVECTOR_PARAM_LIST::REF list = sslOptionsSys::AutoDetectVideoCfg();
    const char* const keys[] = {
        "Video.VIDEO_RenderGrass",        "Video.VIDEO_AF_Qual",      "Video.VIDEO_ShadowMapQual",
        "Video.VIDEO_ShadowMapRes",       "Video.VIDEO_SmoothShadow", "Video.VIDEO_ParallaxMappingQual",
        "Video.VIDEO_UseParallaxShadows", "Video.VIDEO_UseSSAO",      "Video.VIDEO_TextureQuality",
        "Video.VIDEO_UseEdgeAA",
    };
    // Fatal on a mismatch, because the loop indexes ten items directly. The order of the proposals
    // is checked along with their names.
    ASSERT_EQ(list->Count(), 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_STREQ(list->Items()[i].name.GetStr(), keys[i]);
        EXPECT_EQ(list->Items()[i].value.GetType(), dsDATA(0).GetType());
    }
    // The user's own values (the defaults' "Video" section) without a driver.
    EXPECT_EQ(list->Find(dsSTRID("Video.VIDEO_TextureQuality"))->AsInt(), 2);
    EXPECT_EQ(cfgGetUserConfig(0)->GetFlags(), flags);
    EXPECT_TRUE(TakeChanges().empty());
}

}   // namespace
