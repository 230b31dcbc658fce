// The font cache: glyphs rasterised into the renderer's updatable pages,
// placed at their pen positions, pages filling up and starting others.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "platform/uikit/plt_ui_font_cache.h"
#include "tests/platform_uikit/plt_ui_test_support.h"

using namespace uikittest;

namespace {

struct CACHE_FIXTURE {
    explicit CACHE_FIXTURE(int pageSize)
    {
        std::string error;
        font = pltUI_FONT::Create("sans", ReadFontFile(kFontSans), &error);
        EXPECT_TRUE(font) << error;
        cache.Configure(&renderer, pageSize, pageSize);
    }
    // Draws text at size with its pen at (10, 50); the glyphs drawn.
    size_t Draw(const char* text, float size)
    {
        font->ShapeLine(text, size, &glyphs);
        return cache.DrawLine(*font, size, 0xFFFFFFFFu, 10.0f, 50.0f, glyphs);
    }
    size_t QuadCount() const
    {
        size_t n = 0;
        for (const auto& run : renderer.runs)
            n += run.quads.size();
        return n;
    }

    RECORDING_RENDERER renderer;
    std::shared_ptr<pltUI_FONT> font;
    pltUI_FONT_CACHE cache;
    std::vector<pltUI_FONT::GLYPH> glyphs;
};

}   // namespace

TEST(UiFontCache, GlyphsLandAtTheirPenPositionsWithTheirPictures)
{
    CACHE_FIXTURE f(256);
    ASSERT_TRUE(f.font);
    EXPECT_EQ(f.Draw("AV A", 32.0f), 3u);   // the space has no ink
    ASSERT_EQ(f.renderer.runs.size(), 1u);
    const auto& quads = f.renderer.runs[0].quads;
    ASSERT_EQ(quads.size(), 3u);
    EXPECT_EQ(f.cache.GetGlyphCount(), 3u);   // "A", "V" and the space, once each
    EXPECT_EQ(f.cache.GetPageCount(), 1);
    RECORDED_TEXTURE& page = *f.renderer.runs[0].texture;
    EXPECT_EQ(page.width, 256);
    EXPECT_EQ(page.updates, 2);
    const size_t glyphAt[3] = {0, 1, 3};   // the shaped glyphs behind the quads
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const pltUI_GLYPH_QUAD& q = quads[i];
        pltUI_FONT::BITMAP bitmap;
        ASSERT_TRUE(f.font->RenderGlyph(f.glyphs[glyphAt[i]].index, 32, bitmap));
        // The picture's corner from the pen position, on whole pixels.
        EXPECT_FLOAT_EQ(q.x0, std::round(10.0f + f.glyphs[glyphAt[i]].x) + float(bitmap.left));
        EXPECT_FLOAT_EQ(q.y0, 50.0f - float(bitmap.top));
        EXPECT_FLOAT_EQ(q.x1 - q.x0, float(bitmap.width));
        EXPECT_FLOAT_EQ(q.y1 - q.y0, float(bitmap.height));
        EXPECT_NEAR((q.s1 - q.s0) * 256.0f, float(bitmap.width), 1e-3f);
        // The page holds the glyph's picture under the quad.
        EXPECT_GT(page.MaxCoverage(q), 200);
    }
    // Both "A"s read the same place of the page.
    EXPECT_EQ(quads[0].s0, quads[2].s0);
    EXPECT_EQ(quads[0].t0, quads[2].t0);
    EXPECT_NE(quads[0].s0, quads[1].s0);

    // Drawn again: nothing new is rasterised; another size is other glyphs.
    EXPECT_EQ(f.Draw("AV A", 32.0f), 3u);
    EXPECT_EQ(page.updates, 2);
    EXPECT_EQ(f.Draw("A", 20.0f), 1u);
    EXPECT_EQ(page.updates, 3);
    EXPECT_EQ(f.renderer.texturesMade, 1);
}

TEST(UiFontCache, AFullPageStartsAnother)
{
    // 64 x 64 pages hold four glyphs of 40 pixels: eight letters fill two.
    CACHE_FIXTURE f(64);
    ASSERT_TRUE(f.font);
    EXPECT_EQ(f.Draw("ABCDEHKN", 40.0f), 8u);
    EXPECT_GE(f.cache.GetPageCount(), 2);
    EXPECT_EQ(f.renderer.texturesMade, f.cache.GetPageCount());
    // One call a run of glyphs on one page, each quad inside its page.
    std::set<RECORDED_TEXTURE*> pages;
    for (const auto& run : f.renderer.runs) {
        pages.insert(run.texture);
        for (const pltUI_GLYPH_QUAD& q : run.quads) {
            EXPECT_TRUE(q.s0 >= 0.0f && q.t0 >= 0.0f && q.s1 <= 1.0f && q.t1 <= 1.0f);
            EXPECT_GT(run.texture->MaxCoverage(q), 128);
        }
    }
    EXPECT_EQ(int(pages.size()), f.cache.GetPageCount());
    EXPECT_EQ(f.QuadCount(), 8u);
}

TEST(UiFontCache, WhenEveryPageIsFullTheNextDisplayStartsAfresh)
{
    // A page of 40 x 40 holds one glyph of 36 pixels.
    CACHE_FIXTURE f(40);
    ASSERT_TRUE(f.font);
    const char* letters = "ABCDGHKMNOQRUVWX";   // each over half a page wide
    EXPECT_EQ(f.Draw(letters, 36.0f), size_t(pltUI_FONT_CACHE_MAX_PAGES));
    EXPECT_EQ(f.cache.GetPageCount(), pltUI_FONT_CACHE_MAX_PAGES);
    // Within the display the pages stay as they are.
    EXPECT_EQ(f.Draw("X", 36.0f), 0u);
    EXPECT_EQ(f.renderer.liveTextures, pltUI_FONT_CACHE_MAX_PAGES);
    f.cache.BeginDisplay();
    EXPECT_EQ(f.cache.GetPageCount(), 0);
    EXPECT_EQ(f.renderer.liveTextures, 0);
    EXPECT_EQ(f.Draw("WX", 36.0f), 2u);
    // A display that did not fill them keeps them.
    f.cache.BeginDisplay();
    EXPECT_EQ(f.cache.GetPageCount(), 2);
}

TEST(UiFontCache, WhatCannotBeCachedDrawsNothing)
{
    struct CASE {
        const char* what;
        int pageSize;
        bool textures;
    };
    const CASE cases[] = {
        {"a glyph larger than a page", 16, true},
        {"a renderer without textures", 256, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        CACHE_FIXTURE f(c.pageSize);
        ASSERT_TRUE(f.font);
        f.renderer.makesTextures = c.textures;
        EXPECT_EQ(f.Draw("W", 64.0f), 0u);
        EXPECT_TRUE(f.renderer.runs.empty());
        EXPECT_EQ(f.cache.GetPageCount(), 0);
    }
    // Without a renderer nothing is cached.
    CACHE_FIXTURE f(256);
    f.cache.Configure(nullptr, 256, 256);
    EXPECT_EQ(f.Draw("W", 20.0f), 0u);
    EXPECT_EQ(f.cache.GetGlyphCount(), 0u);
}

TEST(UiFontCache, AnotherRendererOrSizeDropsThePages)
{
    CACHE_FIXTURE f(256);
    ASSERT_TRUE(f.font);
    EXPECT_EQ(f.Draw("A", 20.0f), 1u);
    f.cache.Configure(&f.renderer, 256, 256);   // the same: kept
    EXPECT_EQ(f.renderer.liveTextures, 1);
    f.cache.Configure(&f.renderer, 512, 512);
    EXPECT_EQ(f.renderer.liveTextures, 0);
    EXPECT_EQ(f.cache.GetGlyphCount(), 0u);
    EXPECT_EQ(f.Draw("A", 20.0f), 1u);
    EXPECT_EQ(f.renderer.textures.back()->width, 512);
    RECORDING_RENDERER other;
    f.cache.Configure(&other, 512, 512);
    EXPECT_EQ(f.renderer.liveTextures, 0);
}
