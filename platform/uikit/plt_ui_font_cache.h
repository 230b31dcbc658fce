// The movie kit's font cache: glyphs rasterised by FreeType at whole pixel
// sizes, packed into pages, alpha-only textures of the configured size that
// the program's renderer makes and the cache updates a glyph at a time.
// Lines of shaped glyphs (plt_ui_font.h) draw as quads over those pages.
//
// Pages fill shelf by shelf, each glyph one pixel apart from the next; a
// glyph that fits no page starts another, up to pltUI_FONT_CACHE_MAX_PAGES.
// When those are full the glyph is left out of that line, and the cache
// starts afresh at the next display (so a frame never sees a page
// rewritten under quads it has already drawn). A glyph larger than a page
// is never cached and never drawn.
//
// Not thread-safe: the program serialises kit calls (plt_ui_movie.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/uikit/plt_ui_font.h"

constexpr int pltUI_FONT_CACHE_MAX_PAGES = 8;
// The default page size, and the largest a configuration may ask for.
constexpr int pltUI_FONT_CACHE_PAGE_SIZE = 1024;
constexpr int pltUI_FONT_CACHE_MAX_PAGE_SIZE = 8192;

// An alpha-only texture (one byte a pixel) the program's renderer makes for
// the kit, cleared to 0 when made. The kit writes it only through Update,
// between displays or inside one before it draws with the new pixels.
class pltUI_TEXTURE {
public:
    virtual ~pltUI_TEXTURE() = default;
    // Copies width x height pixels, rows pitch bytes apart, to (x, y); the
    // rectangle lies inside the texture.
    virtual void Update(int x, int y, int width, int height, const uint8_t* pixels, size_t pitch) = 0;
};

// One glyph to draw: its rectangle in stage pixels and the matching part of
// its page in texture coordinates (0-1).
struct pltUI_GLYPH_QUAD {
    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;
    float s0 = 0.0f;
    float t0 = 0.0f;
    float s1 = 0.0f;
    float t1 = 0.0f;
};

class pltUI_RENDERER;

class pltUI_FONT_CACHE {
public:
    // Pages are made by renderer (not owned) at width x height (clamped to
    // 16-pltUI_FONT_CACHE_MAX_PAGE_SIZE); another renderer or size drops
    // every page and glyph. A null renderer caches nothing.
    void Configure(pltUI_RENDERER* renderer, int pageWidth, int pageHeight);
    // Called at the start of every display: starts afresh when the pages
    // filled up during the last one.
    void BeginDisplay();
    // Draws a shaped line of font at size pixels with its pen start at
    // (left, baseline) in stage pixels, in rgba: the glyphs missing from
    // the cache are rasterised and added, then the renderer's DrawGlyphs is
    // called once for each run of glyphs on one page. The number of glyphs
    // drawn (glyphs without ink and glyphs left out are not).
    size_t DrawLine(const pltUI_FONT& font, float size, uint32_t rgba, float left, float baseline,
                    const std::vector<pltUI_FONT::GLYPH>& glyphs);
    // Drops every page and glyph.
    void Clear();

    int GetPageCount() const { return int(m_pages.size()); }
    size_t GetGlyphCount() const { return m_glyphs.size(); }

private:
    struct KEY {
        uint64_t font;
        uint32_t index;
        int size;
        bool operator==(const KEY&) const = default;
    };
    struct KEY_HASH {
        size_t operator()(const KEY& k) const
        {
            return std::hash<uint64_t>()(k.font * 0x9E3779B97F4A7C15ull ^ (uint64_t(k.index) << 11 | uint64_t(k.size)));
        }
    };
    // Where a cached glyph lies: page -1 for a glyph without ink.
    struct SLOT {
        int page = -1;
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        int left = 0;
        int top = 0;
    };
    struct PAGE {
        std::unique_ptr<class pltUI_TEXTURE> texture;
        int shelfX = 0;
        int shelfY = 0;
        int shelfHeight = 0;
    };

    // The slot of a glyph, rasterised and packed when it is new; null when
    // it cannot be drawn.
    const SLOT* Find(const pltUI_FONT& font, uint32_t index, int size);
    bool Place(int width, int height, SLOT& slot);

    pltUI_RENDERER* m_renderer = nullptr;
    int m_pageWidth = pltUI_FONT_CACHE_PAGE_SIZE;
    int m_pageHeight = pltUI_FONT_CACHE_PAGE_SIZE;
    bool m_full = false;
    std::vector<PAGE> m_pages;
    std::unordered_map<KEY, SLOT, KEY_HASH> m_glyphs;
    std::vector<pltUI_GLYPH_QUAD> m_quads;
};
