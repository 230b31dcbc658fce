// UI texts with inline arguments: which part of the key is looked up, the
// arguments it carries, the placeholders they fill (or that go without
// one); and the controller glyph tables the UI enters.
#include "engine/ui/ui_text_lookup.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/input/inp_glyphs.h"
#include "engine/level/loc_localization.h"
#include "engine/ui/ui_glyph_tables.h"

namespace {

std::string Ascii(const dsWSTRING& text)
{
    std::string out;
    for (int i = 0; i < text.Length(); ++i)
        out += text.CStr()[i] < 128 ? char(text.CStr()[i]) : '?';
    return out;
}

class UiTextLookup : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_table.AddString(u"Use the {0}", "HINT_USE");
        m_table.AddString(u"{a} meets {b} at {c}.", "THREE");
        m_table.AddString(u"comma key", ",LEAD");
        m_table.AddString(u"open { brace {0}", "OPEN");
        m_table.AddString(u"{0}{1}", "PAIR");
        m_table.AddString(u"{0} then {open", "TAIL");
    }

    std::string Lookup(const char16_t* key, std::vector<dsWSTRING>& arguments)
    {
        return Ascii(uiLookupText(key, arguments, &m_table));
    }

    locSTRING_TABLE m_table;
};

TEST_F(UiTextLookup, TheKeyBeforeTheFirstCommaIsLookedUpAndTheRestAreArguments)
{
    struct CASE {
        const char16_t* key;
        const char* text;
        int arguments;
    };
    const CASE cases[] = {
        {u"HINT_USE,walker", "Use the walker", 1},
        {u"hint_use,  walker  , spare", "Use the walker", 2},   // letter case ignored, spaces trimmed
        {u"HINT_USE", "Use the ", 0},                           // no argument: the placeholder goes
        {u",LEAD", "comma key", 0},                             // a comma first: looked up whole
        {u",LEAD,x", ",LEAD,x", 0},                             // ... and not found: unchanged
        {u"MISSING,a,{0}", "MISSING,a,{0}", 0},                 // unknown: unchanged, unfilled
        {u"THREE,Ann,Bob", "Ann meets Bob at .", 2},            // the third placeholder drops
        {u"OPEN,x", "open x", 1},                               // the first "{" to the next "}"
        {u"TAIL,x,y", "x then {open", 2},                       // a "{" without "}": left as it is
        {u"PAIR,,b", "||b", 2},                                 // an empty argument: the input layer's bars
        {u"HINT_USE,w\u00e9", "Use the w?", 1},
        {u"H\u00e9,x", "H?,x", 0},   // no ASCII key: not in the table
        {nullptr, "", 0},
    };
    for (const CASE& c : cases) {
        std::vector<dsWSTRING> arguments;
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Lookup(c.key, arguments), c.text);
        EXPECT_EQ(int(arguments.size()), c.arguments);
    }
}

TEST_F(UiTextLookup, ArgumentsGivenBeforeComeFirst)
{
    std::vector<dsWSTRING> arguments = {dsWSTRING(u"first")};
    EXPECT_EQ(Lookup(u"PAIR,second", arguments), "firstsecond");
    ASSERT_EQ(arguments.size(), 2u);
    EXPECT_EQ(Ascii(arguments[1]), "second");
    // Without a table every key comes back as it is.
    EXPECT_EQ(Ascii(uiLookupText(u"HINT_USE,x", arguments, nullptr)), "HINT_USE,x");
    // Filled text is not scanned again.
    EXPECT_EQ(Ascii(uiFillPlaceholders(u"{0}{1}", {dsWSTRING(u"{1}"), dsWSTRING(u"b")})), "{1}b");
}

TEST(UiGlyphTables, TheKindsTheUiEntersAndTheirGlyphs)
{
    uiRegisterGlyphTables();
    inpCONTROLLER_KINDS& kinds = inpCONTROLLER_KINDS::Get();
    EXPECT_EQ(kinds.GetCurrent(), inpKeyboardMouseGlyphs());
    struct CASE {
        const char* kind;
        int32_t code;
        const char* glyph;   // null: none
    };
    const CASE cases[] = {
        {"gamepad_xenon", 6, "xbox_LS"},   {"gamepad_ps3", 6, nullptr},      {"gamepad_ps3", 7, "ps3_R3"},
        {"gamepad_xenon", 1, "xbox_BACK"}, {"gamepad_ps3", 1, "ps3_SELECT"}, {"gamepad_keyboard", 256, "Wasd"},
        {"gamepad_mouse", 8, nullptr},     {"steering_wheel", 256, "Wasd"},  {"gamepad_xenon", 40, nullptr},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.kind << " " << c.code);
        const char* glyph = inpFindGlyph(kinds.Find(dsSTRID(c.kind)), c.code);
        if (c.glyph)
            EXPECT_STREQ(glyph, c.glyph);
        else
            EXPECT_EQ(glyph, nullptr);
    }
    // Each pad table lists every code once.
    for (const inpGLYPH* table : {inpXenonGlyphs(), inpPs3Glyphs()})
        for (const inpGLYPH* a = table; a->name; ++a)
            for (const inpGLYPH* b = a + 1; b->name; ++b)
                EXPECT_NE(a->code, b->code) << a->name << " " << b->name;
    kinds.Clear();
}

}   // namespace
