// Fonts: faces through FreeType, lines shaped by HarfBuzz.
#include <gtest/gtest.h>

#include <thread>

#include "tests/platform_uikit/plt_ui_test_support.h"

using namespace uikittest;

namespace {

std::shared_ptr<pltUI_FONT> Sans()
{
    std::string error;
    auto font = pltUI_FONT::Create("sans", ReadFontFile(kFontSans), &error);
    EXPECT_TRUE(font) << error;
    return font;
}

}   // namespace

TEST(UiFont, TheFaceSaysItsFamilyAndStyle)
{
    auto font = Sans();
    ASSERT_TRUE(font);
    EXPECT_EQ(font->GetFamily(), "DejaVu Sans");
    EXPECT_FALSE(font->IsBold());
    auto bold = pltUI_FONT::Create("sans", ReadFontFile(kFontSansBold), nullptr);
    ASSERT_TRUE(bold);
    EXPECT_TRUE(bold->IsBold());
}

TEST(UiFont, KerningPullsAPairTogether)
{
    auto font = Sans();
    ASSERT_TRUE(font);
    float a = font->ShapeLine("A", 32).width;
    float v = font->ShapeLine("V", 32).width;
    float av = font->ShapeLine("AV", 32).width;
    EXPECT_GT(a, 0.0f);
    EXPECT_LT(av, a + v - 0.5f);   // DejaVu kerns "AV" by more than a pixel at 32
}

TEST(UiFont, ACombiningMarkSitsOnItsLetter)
{
    auto font = Sans();
    ASSERT_TRUE(font);
    std::vector<pltUI_FONT::GLYPH> glyphs;
    float e = font->ShapeLine("e", 24).width;
    // "e" and U+0301 COMBINING ACUTE ACCENT: one letter wide; the face has
    // the composed letter, or places the mark with no advance.
    float withMark = font->ShapeLine("e\xcc\x81", 24, &glyphs).width;
    EXPECT_NEAR(withMark, e, 0.01f);
    ASSERT_FALSE(glyphs.empty());
    EXPECT_EQ(glyphs[0].cluster, 0u);
}

TEST(UiFont, MetricsScaleWithTheSize)
{
    auto font = Sans();
    ASSERT_TRUE(font);
    auto small = font->ShapeLine("Health 100", 12);
    auto large = font->ShapeLine("Health 100", 24);
    EXPECT_NEAR(large.width, 2 * small.width, small.width * 0.05f);   // hinting moves advances a little
    EXPECT_GT(large.ascent, small.ascent);
    EXPECT_GT(small.height, 0.0f);
    EXPECT_GE(small.height, small.ascent + small.descent - 1.0f);
    auto empty = font->ShapeLine("", 12);
    EXPECT_EQ(empty.width, 0.0f);
    EXPECT_GT(empty.height, 0.0f);
}

TEST(UiFont, BytesFreeTypeRefusesGiveNoFont)
{
    const std::vector<std::vector<uint8_t>> bad = {
        {},
        {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'},
        // A TrueType header cut off after its first bytes.
        {0x00, 0x01, 0x00, 0x00, 0x00, 0x0A},
    };
    for (const auto& bytes : bad) {
        std::string error;
        EXPECT_FALSE(pltUI_FONT::Create("bad", bytes, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

// One font on two threads at once, each at its own size (the size is the
// face's state, set at every call): each thread's lines and glyph pictures
// are those the font gives on one thread. ThreadSanitizer sees the face's
// lock (./dev test --tsan).
TEST(UiFont, OneFontShapesAndRendersOnTwoThreadsAtOnce)
{
    auto font = Sans();
    ASSERT_TRUE(font);
    struct RESULT {
        float width = 0.0f;
        int glyphWidth = 0;
        int glyphHeight = 0;
    };
    auto work = [&font](int size, RESULT& out, int rounds) {
        std::vector<pltUI_FONT::GLYPH> glyphs;
        for (int i = 0; i < rounds; ++i) {
            out.width = font->ShapeLine("Ammo 21 / Health 100", float(size), &glyphs).width;
            pltUI_FONT::BITMAP bitmap;
            font->RenderGlyph(glyphs.at(0).index, size, bitmap);
            out.glyphWidth = bitmap.width;
            out.glyphHeight = bitmap.height;
        }
    };
    RESULT alone12, alone40, both12, both40;
    work(12, alone12, 1);
    work(40, alone40, 1);
    std::thread other(work, 40, std::ref(both40), 300);
    work(12, both12, 300);
    other.join();
    for (auto [alone, both] : {std::pair{alone12, both12}, std::pair{alone40, both40}}) {
        EXPECT_EQ(both.width, alone.width);
        EXPECT_EQ(both.glyphWidth, alone.glyphWidth);
        EXPECT_EQ(both.glyphHeight, alone.glyphHeight);
    }
}
