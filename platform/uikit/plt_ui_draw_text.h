// The movie kit's free text: texts drawn on screen outside any movie, each
// a kit text object made by the draw-text manager with the manager's
// default text parameters at the time, in a rectangle of viewport pixels.
// A display draws the texts given to it between BeginDisplay and
// EndDisplay, over the whole viewport, through the loader's renderer and
// font cache (plt_ui_font_cache.h). Texts find their font as text fields
// do, less a movie's own fonts: the font map's mapping of the name, then
// the font library. A text whose font is not there draws nothing and
// measures 0 x 0.
//
// Not thread-safe: the program serialises kit calls (plt_ui_movie.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/uikit/plt_ui_movie.h"

enum pltUI_TEXT_ALIGN {
    pltUI_TEXT_ALIGN_LEFT,
    pltUI_TEXT_ALIGN_RIGHT,
    pltUI_TEXT_ALIGN_CENTER,
    pltUI_TEXT_ALIGN_JUSTIFY,   // one line: as left
};

struct pltUI_TEXT_PARAMS {
    std::string fontName;
    float fontSize = 12.0f;
    int fontStyle = pltUI_FONT_STYLE_NORMAL;   // pltUI_FONT_STYLE_NORMAL or pltUI_FONT_STYLE_BOLD
    pltUI_TEXT_ALIGN align = pltUI_TEXT_ALIGN_LEFT;
    uint32_t color = 0xFFFFFFFFu;   // 0xRRGGBBAA
    bool multiline = false;         // one line only today: kept for the callers
    bool wordWrap = false;
};

class pltUI_DRAW_TEXT {
public:
    const std::string& GetText() const { return m_text; }
    const pltUI_RECT& GetRect() const { return m_rect; }
    void SetRect(const pltUI_RECT& rect) { m_rect = rect; }
    uint32_t GetColor() const { return m_params.color; }
    void SetColor(uint32_t rgba) { m_params.color = rgba; }
    // A drop shadow in rgba one pixel down and right of the text; off
    // by default.
    void SetShadow(bool on, uint32_t rgba);
    bool HasShadow() const { return m_shadow; }

private:
    friend class pltUI_DRAW_TEXT_MANAGER;

    std::string m_text;
    pltUI_RECT m_rect;
    pltUI_TEXT_PARAMS m_params;
    std::shared_ptr<pltUI_FONT> m_font;
    bool m_shadow = false;
    uint32_t m_shadowColor = 0x000000FFu;
};

class pltUI_DRAW_TEXT_MANAGER {
public:
    // Draws through loader's renderer, font cache and fonts; the loader
    // outlives the manager.
    explicit pltUI_DRAW_TEXT_MANAGER(const pltUI_LOADER& loader);

    pltUI_TEXT_PARAMS& GetDefaultParams() { return m_params; }

    // A new text object of UTF-8 text in rect (viewport pixels) with the
    // default parameters.
    std::unique_ptr<pltUI_DRAW_TEXT> CreateText(std::string_view text, const pltUI_RECT& rect) const;
    // The width and height of text on one line with the default parameters.
    pltUI_RECT GetTextExtent(std::string_view text) const;

    // A display over viewport (its width and height are the stage's):
    // every DisplayText until EndDisplay draws into it.
    void BeginDisplay(const pltUI_VIEWPORT& viewport);
    // The number of glyphs drawn.
    size_t DisplayText(const pltUI_DRAW_TEXT& text);
    void EndDisplay();

private:
    std::shared_ptr<pltUI_FONT> FindFont(const pltUI_TEXT_PARAMS& params) const;

    std::shared_ptr<pltUI_LOADER_STATE> m_loader;
    pltUI_TEXT_PARAMS m_params;
    bool m_displaying = false;
    std::vector<pltUI_FONT::GLYPH> m_glyphs;
};
