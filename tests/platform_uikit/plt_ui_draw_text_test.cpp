// Free text: kit text objects made with the default parameters, drawn over
// the whole viewport through the font cache, and measured.
#include <gtest/gtest.h>

#include "platform/uikit/plt_ui_draw_text.h"
#include "tests/platform_uikit/plt_ui_test_support.h"

using namespace uikittest;

namespace {

// Sets up a text manager over a loader whose renderer records its calls, so the tests can compare
// draw calls and glyph quads without a screen. A test changes the default parameters, creates a
// text from them, then draws it between BeginDisplay and EndDisplay. What was drawn is read back
// from the renderer's calls and runs, which accumulate until a test clears them.
struct DRAW_TEXT_FIXTURE {
    DRAW_TEXT_FIXTURE()
    {
        loader.SetRenderConfig({&renderer, 0, 256, 256});
        auto lib = std::make_shared<pltUI_FONT_LIB>();
        lib->AddFont(pltUI_FONT::Create("sans", ReadFontFile(kFontSans), nullptr));
        // Both faces share the name "sans", so the requested style has to tell them apart.
        lib->AddFont(pltUI_FONT::Create("sans", ReadFontFile(kFontSansBold), nullptr));
        loader.SetFontLib(lib);
        auto map = std::make_shared<pltUI_FONT_MAP>();
        map->Add("$Default", "sans", pltUI_FONT_STYLE_ORIGINAL);
        loader.SetFontMap(map);
        texts.GetDefaultParams().fontName = "$Default";
        texts.GetDefaultParams().fontSize = 20.0f;
    }
    pltUI_VIEWPORT Viewport() const
    {
        pltUI_VIEWPORT v;
        v.bufferWidth = v.width = 800;
        v.bufferHeight = v.height = 600;
        return v;
    }

    // Declared first and so destroyed last: the loader is given a pointer to the renderer, and
    // texts is built on the loader.
    RECORDING_RENDERER renderer;
    pltUI_LOADER loader;
    pltUI_DRAW_TEXT_MANAGER texts{loader};
};

}   // namespace

TEST(UiDrawText, ATextDrawsOverTheViewportWithTheParametersItWasMadeWith)
{
    DRAW_TEXT_FIXTURE f;
    f.texts.GetDefaultParams().color = 0x00FF00FFu;
    auto text = f.texts.CreateText("Hi", {100.0f, 200.0f, 300.0f, 40.0f});
    f.texts.GetDefaultParams().color = 0xFF0000FFu;   // later texts only
    f.texts.BeginDisplay(f.Viewport());
    EXPECT_EQ(f.texts.DisplayText(*text), 2u);
    f.texts.EndDisplay();
    EXPECT_EQ(f.renderer.calls, (std::vector<std::string>{"begin 800 800x600 0", "glyphs 2 00FF00FF", "end"}));
    // Measuring needs no text object and no open display; it uses the current defaults, here still
    // the 20 pixel font.
    const pltUI_RECT extent = f.texts.GetTextExtent("Hi");
    EXPECT_GT(extent.width, 10.0f);
    EXPECT_NEAR(extent.height, 20.0f * 1.16f, 2.0f);   // DejaVu's ascent and descent
    const auto& quads = f.renderer.runs[0].quads;
    EXPECT_NEAR(quads[0].x0, 100.0f, 3.0f);
    EXPECT_GT(quads[0].y0, 200.0f);
    EXPECT_LT(quads[0].y1, 240.0f);

    // Moved, recoloured and with a shadow: the shadow first, a pixel off.
    f.renderer.calls.clear();
    // The quads reference above points into runs and must not be used after this.
    f.renderer.runs.clear();
    text->SetRect({10.0f, 20.0f, 300.0f, 40.0f});
    text->SetColor(0xFFFFFF80u);
    text->SetShadow(true, 0x00000080u);
    f.texts.BeginDisplay(f.Viewport());
    f.texts.DisplayText(*text);
    f.texts.EndDisplay();
    EXPECT_EQ(f.renderer.calls,
              (std::vector<std::string>{"begin 800 800x600 0", "glyphs 2 00000080", "glyphs 2 FFFFFF80", "end"}));
    // Run 0 is the shadow and run 1 the text itself, so the shadow lies one pixel to the right
    // and, below, one pixel down.
    EXPECT_FLOAT_EQ(f.renderer.runs[0].quads[0].x0, f.renderer.runs[1].quads[0].x0 + 1.0f);
    EXPECT_FLOAT_EQ(f.renderer.runs[0].quads[0].y0, f.renderer.runs[1].quads[0].y0 + 1.0f);
    EXPECT_NEAR(f.renderer.runs[1].quads[0].x0, 10.0f, 3.0f);
}

TEST(UiDrawText, AlignmentPlacesTheLineInItsRectangle)
{
    struct CASE {
        pltUI_TEXT_ALIGN align;
        float left;   // where the line starts: rectangle 100-400, line w wide
    };
    DRAW_TEXT_FIXTURE f;
    // Measured with the same font and size the cases draw with, so the expected positions follow
    // from it: at w = 60 the line starts at 340 when right aligned and at 220 when centred. A
    // justified single line is expected to start at the left edge.
    const float w = f.texts.GetTextExtent("Ammo").width;
    const CASE cases[] = {
        {pltUI_TEXT_ALIGN_LEFT, 100.0f},
        {pltUI_TEXT_ALIGN_RIGHT, 400.0f - w},
        {pltUI_TEXT_ALIGN_CENTER, 250.0f - w / 2.0f},
        {pltUI_TEXT_ALIGN_JUSTIFY, 100.0f},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(int(c.align));
        // Has to come before CreateText, since a text keeps the parameters it was made with.
        f.texts.GetDefaultParams().align = c.align;
        auto text = f.texts.CreateText("Ammo", {100.0f, 0.0f, 300.0f, 40.0f});
        f.renderer.runs.clear();
        f.texts.BeginDisplay(f.Viewport());
        f.texts.DisplayText(*text);
        f.texts.EndDisplay();
        ASSERT_EQ(f.renderer.runs.size(), 1u);
        // The quad starts where the first letter's ink does, which can be slightly off the line's
        // start, hence the tolerance.
        EXPECT_NEAR(f.renderer.runs[0].quads[0].x0, c.left, 3.0f);
    }
}

TEST(UiDrawText, WithoutItsFontATextDrawsAndMeasuresNothing)
{
    DRAW_TEXT_FIXTURE f;
    f.texts.GetDefaultParams().fontName = "nowhere";
    auto text = f.texts.CreateText("Hi", {0.0f, 0.0f, 100.0f, 40.0f});
    f.texts.BeginDisplay(f.Viewport());
    EXPECT_EQ(f.texts.DisplayText(*text), 0u);
    f.texts.EndDisplay();
    // The display is still opened and closed, with no glyph call between.
    EXPECT_EQ(f.renderer.calls, (std::vector<std::string>{"begin 800 800x600 0", "end"}));
    const pltUI_RECT extent = f.texts.GetTextExtent("Hi");
    EXPECT_EQ(extent.width, 0.0f);
    EXPECT_EQ(extent.height, 0.0f);
    // Outside a display nothing draws.
    f.texts.GetDefaultParams().fontName = "sans";
    // A new text is needed, as the old one keeps the font name "nowhere"; with a usable font, the
    // zero below comes from the closed display alone.
    text = f.texts.CreateText("Hi", {0.0f, 0.0f, 100.0f, 40.0f});
    EXPECT_EQ(f.texts.DisplayText(*text), 0u);
}

TEST(UiDrawText, TheStylePicksTheBoldFace)
{
    DRAW_TEXT_FIXTURE f;
    f.texts.GetDefaultParams().fontName = "sans";
    const float normal = f.texts.GetTextExtent("Ammo").width;
    f.texts.GetDefaultParams().fontStyle = pltUI_FONT_STYLE_BOLD;
    // The margin of one pixel keeps a mere rounding difference from passing as the bold face.
    EXPECT_GT(f.texts.GetTextExtent("Ammo").width, normal + 1.0f);
}
