#include "engine/input/gsi_control_names.h"

#include <map>
#include <string>

#include "engine/input/inp_glyphs.h"
#include "engine/level/lev_strings.h"
#include "tests/input/gsi_user_test_support.h"

namespace inptest {
namespace {

// A string table of a few texts; a missing key gives the empty text.
class FAKE_STRINGS final : public locSTRINGS {
public:
    const char16_t* GetText(const char* key) override
    {
        const auto it = texts.find(key ? key : "");
        return it == texts.end() ? u"" : it->second.c_str();
    }
    const char* GetTextNarrow(const char*) override { return ""; }
    bool WideToNarrow(const char16_t* text, char* buffer, int size, char replacement) override
    {
        bool kept = true;
        int at = 0;
        for (; text && text[at] && at + 1 < size; ++at) {
            kept = kept && text[at] < 128;
            buffer[at] = text[at] < 128 ? char(text[at]) : replacement;
        }
        buffer[at] = 0;
        return kept;
    }
    const char16_t* ToWide(const char*) override { return nullptr; }
    const char* ToNarrow(const char16_t*) override { return nullptr; }

    std::map<std::string, std::u16string> texts = {
        {"CTRL_Space", u"Spacebar"},
        {"CTRL_Ctrl", u"Control"},
        {"jump", u"Jump!"},
        {"title", u"The title"},
    };
};

std::string Ascii(const dsWSTRING& text)
{
    std::string out;
    for (int i = 0; i < text.Length(); ++i)
        out += text.CStr()[i] < 128 ? char(text.CStr()[i]) : '?';
    return out;
}

class ControlNamesTest : public UserInputTest {
protected:
    void SetUp() override
    {
        UserInputTest::SetUp();
        // The controller kinds, as the UI enters them.
        inpCONTROLLER_KINDS& kinds = inpCONTROLLER_KINDS::Get();
        kinds.Insert(dsSTRID("gamepad_xenon"), inpXenonGlyphs());
        kinds.Insert(dsSTRID("gamepad_ps3"), inpPs3Glyphs());
        locSetCurrentStringTable(&m_strings);
        StartWith({"keyboard", "mouse", "gamepad_xenon", "gamepad_ps3"});
        m_devices[0]->names = {{0x39, u"Space"}, {0x1D, u"Ctrl"}, {0x2A, u"Shift"}};
        m_devices[1]->names = {{0x10, u"MS Left"}, {0x11, u"MS Right"}};
        ASSERT_TRUE(sslUserInputMng::Create());
    }
    void TearDown() override
    {
        locRemoveCurrentStringTable(&m_strings);
        inpCONTROLLER_KINDS::Get().Clear();
        UserInputTest::TearDown();
    }

    // Presses and releases the key of the device with the primary user's
    // "game" context active: the device becomes the focus device.
    void Use(int device, int key)
    {
        const gsiCONTEXT::REF game = Context(0, "input_ctx_game");
        game->Activate(true);
        m_devices[device]->Press(key);
        Frame();
        m_devices[device]->Press(key, 0.0f);
        Frame();
        game->Activate(false);
    }

    static std::string Resolve(const char16_t* placeholder, const char16_t* parameter)
    {
        return Ascii(gsiResolveTextPlaceholder(placeholder, parameter));
    }
    static std::string Icons(const char16_t* parameter) { return Ascii(gsiControlIconsText(parameter)); }

    FAKE_STRINGS m_strings;
};

TEST_F(ControlNamesTest, KeyboardControls)
{
    ASSERT_TRUE(m_system->GetFocusDeviceKind().EqualsText("keyboard"));
    struct CASE {
        const char16_t* parameter;
        const char* resolved;
        const char* icons;
    };
    const CASE cases[] = {
        {u"jump", "|Spacebar|", "|Space|"},
        // Only the command name before '<' is looked up.
        {u"jump<more", "|Spacebar|", "|Space|"},
        // Localised where the table has the key, the key's own name else.
        {u"duck", "|Control| + |Shift|", "|Ctrl| + |Shift|"},
        // Three keys: two names in the placeholder, all keys as icons text.
        {u"roll", "|Control| + |Shift|", "|Ctrl| + |Shift| + |Space|"},
        // Code 256 has the keyboard's icon: the placeholder leaves it to the
        // icons text.
        {u"walk", "", "|Wasd|"},
        // Not on the keyboard: the mouse.
        {u"fire", "|K0|", "|K0|"},
        // Mouse-axis names give an empty name text.
        {u"look", "||", "|MS Left| + |MS Right|"},
        // Known to the game context (the pad binds it), bound to neither
        // the keyboard nor the mouse.
        {u"padonly", "|unmapped|", "|padonly|"},
        // Known to no context: the whole parameter.
        {u"nothing<more", "|nothing<more|", "|nothing<more|"},
        // The "ui" context knows "ok".
        {u"ok", "|K1C|", "|K1C|"},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(Resolve(u"param", c.parameter), c.resolved) << Ascii(dsWSTRING(c.parameter));
        EXPECT_EQ(Icons(c.parameter), c.icons) << Ascii(dsWSTRING(c.parameter));
    }
    for (const char16_t* word : {u"PaRaM", u"PARAM", u"Param"})
        EXPECT_EQ(Resolve(word, u"jump"), "|Spacebar|");
}

TEST_F(ControlNamesTest, StringAndOtherPlaceholders)
{
    struct CASE {
        const char16_t* placeholder;
        const char16_t* parameter;
        const char* result;
    };
    const CASE cases[] = {
        {u"string", u"jump", "Jump!"},
        {u"StRiNg", u"jump<x", "Jump!"},
        {u"string", u"walk", "walk"},
        {u"string", u"<x", "<x"},
        {u"title", u"jump", "The title"},
        {u"missing", u"jump", "jump"},
        {u"", u"jump", ""},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(Resolve(c.placeholder, c.parameter), c.result) << Ascii(dsWSTRING(c.placeholder));
    // Without a string table every text shows as it is.
    locRemoveCurrentStringTable(&m_strings);
    EXPECT_EQ(Resolve(u"string", u"jump"), "jump");
    EXPECT_EQ(Resolve(u"param", u"jump"), "|Space|");
}

TEST_F(ControlNamesTest, PadFocusChoosesThePadAndItsIcons)
{
    Use(2, 8);
    ASSERT_TRUE(m_system->GetFocusDeviceKind().EqualsText("gamepad_xenon"));
    EXPECT_EQ(Resolve(u"param", u"jump"), "");
    EXPECT_EQ(Icons(u"jump"), "|xbox_green|");
    EXPECT_EQ(Resolve(u"param", u"punch"), "");
    EXPECT_EQ(Icons(u"punch"), "|xbox_LB| + |xbox_RB|");
    // Not bound on the pad.
    EXPECT_EQ(Resolve(u"param", u"duck"), "|unmapped|");
    EXPECT_EQ(Icons(u"duck"), "|duck|");
}

TEST_F(ControlNamesTest, Ps3FocusLooksUpTheKeyboardWithThePs3Icons)
{
    Use(3, 8);
    ASSERT_TRUE(m_system->GetFocusDeviceKind().EqualsText("gamepad_ps3"));
    // Keyboard key 8 is the ps3 table's cross.
    EXPECT_EQ(Resolve(u"param", u"seven"), "");
    EXPECT_EQ(Icons(u"seven"), "|ps3_cross|");
    EXPECT_EQ(Resolve(u"param", u"jump"), "|Spacebar|");
    // Back on the keyboard, its own table again.
    Use(0, 0x39);
    EXPECT_EQ(Resolve(u"param", u"seven"), "|K8|");
    EXPECT_EQ(Icons(u"seven"), "|K8|");
}

TEST_F(ControlNamesTest, WithoutContextsTheParameterShows)
{
    sslUserInputMng::SetSingleInput();
    sslUserMng::Get()->SetPrimaryUserIdx(4);
    EXPECT_EQ(Resolve(u"param", u"jump"), "|jump|");
    EXPECT_EQ(Icons(u"jump<x"), "|jump<x|");
}

TEST_F(ControlNamesTest, KeyNamesText)
{
    char16_t out[gsiKEY_NAMES_TEXT_MAX];
    const dsWSTRING three[] = {u"Space", u"Ctrl", u"Shift"};
    ASSERT_TRUE(gsiKeyNamesText(three, 3, out));
    EXPECT_EQ(Ascii(dsWSTRING(out)), "Spacebar| + |Control");
    const dsWSTRING axis[] = {u"Space", u"MS Back"};
    out[0] = u'x';
    EXPECT_FALSE(gsiKeyNamesText(axis, 2, out));
    EXPECT_EQ(out[0], 0);
    // A name beyond ASCII is not looked up; a long join is cut.
    const dsWSTRING wide[] = {u"\u00e9t\u00e9", u"Ctrl"};
    ASSERT_TRUE(gsiKeyNamesText(wide, 2, out));
    EXPECT_EQ(Ascii(dsWSTRING(out)), "?t?| + |Control");
    const std::u16string longName(60, u'a');
    const dsWSTRING two[] = {longName.c_str(), longName.c_str()};
    ASSERT_TRUE(gsiKeyNamesText(two, 2, out));
    EXPECT_EQ(dsWSTRING(out).Length(), gsiKEY_NAMES_TEXT_MAX - 1);

    for (const char16_t* name : {u"MS Left", u"xMS Rightx", u"MS Forw", u"the MS Back"})
        EXPECT_FALSE(gsiHasNoMouseAxisName(name)) << Ascii(dsWSTRING(name));
    for (const char16_t* name : {u"MS Lef", u"ms left", u"", u"Space"})
        EXPECT_TRUE(gsiHasNoMouseAxisName(name)) << Ascii(dsWSTRING(name));
}

}   // namespace
}   // namespace inptest
