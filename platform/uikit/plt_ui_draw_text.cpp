// Free text: kit text objects, their extent, and their display.
#include "platform/uikit/plt_ui_draw_text.h"

#include "platform/uikit/plt_ui_movie_data.h"

void pltUI_DRAW_TEXT::SetShadow(bool on, uint32_t rgba)
{
    m_shadow = on;
    m_shadowColor = rgba;
}

// The manager shares ownership of the loader's state, through which it reaches the font map, font
// library, renderer and glyph cache.
pltUI_DRAW_TEXT_MANAGER::pltUI_DRAW_TEXT_MANAGER(const pltUI_LOADER& loader) : m_loader(loader.GetState()) {}

// The name stays a view into params or the map entry, so nothing is copied; both must stay
// unchanged until the library lookup returns.
std::shared_ptr<pltUI_FONT> pltUI_DRAW_TEXT_MANAGER::FindFont(const pltUI_TEXT_PARAMS& params) const
{
    std::string_view name = params.fontName;
    int style = params.fontStyle;
    if (const pltUI_FONT_MAP::ENTRY* mapped = m_loader->fontMap ? m_loader->fontMap->Find(name) : nullptr) {
        name = mapped->newName;
        // A mapping marked as original replaces the name alone and leaves the requested bold or
        // normal style in force.
        if (mapped->style != pltUI_FONT_STYLE_ORIGINAL)
            style = mapped->style;
    }
    return m_loader->fontLib ? m_loader->fontLib->Find(name, style) : nullptr;
}

std::unique_ptr<pltUI_DRAW_TEXT> pltUI_DRAW_TEXT_MANAGER::CreateText(std::string_view text,
                                                                     const pltUI_RECT& rect) const
{
    // Parameters and font are fixed here: later changes to the manager's defaults do not reach a
    // text already made.
    auto made = std::make_unique<pltUI_DRAW_TEXT>();
    made->m_text = text;
    made->m_rect = rect;
    made->m_params = m_params;
    made->m_font = FindFont(m_params);
    return made;
}

pltUI_RECT pltUI_DRAW_TEXT_MANAGER::GetTextExtent(std::string_view text) const
{
    std::shared_ptr<pltUI_FONT> font = FindFont(m_params);
    // Empty text leaves early because ShapeLine would still report the face's ascent and descent,
    // giving a height where 0 x 0 is wanted.
    if (!font || text.empty())
        return {};
    const pltUI_FONT::LINE_METRICS line = font->ShapeLine(text, m_params.fontSize);
    return {0.0f, 0.0f, line.width, line.ascent + line.descent};
}

// Without a renderer, or inside an open display, this does nothing. The cache's BeginDisplay must
// run before any glyph is drawn, as that is where a full cache is emptied.
void pltUI_DRAW_TEXT_MANAGER::BeginDisplay(const pltUI_VIEWPORT& viewport)
{
    pltUI_RENDERER* renderer = m_loader->render.renderer;
    if (!renderer || m_displaying)
        return;
    m_displaying = true;
    m_loader->fontCache.BeginDisplay();
    // The stage takes the viewport's own size, so one text unit is one pixel.
    renderer->BeginDisplay(viewport, float(viewport.width), float(viewport.height), 0.0f);
}

size_t pltUI_DRAW_TEXT_MANAGER::DisplayText(const pltUI_DRAW_TEXT& text)
{
    if (!m_displaying || !text.m_font || text.m_text.empty())
        return 0;
    const pltUI_TEXT_PARAMS& p = text.m_params;
    const pltUI_FONT::LINE_METRICS line = text.m_font->ShapeLine(text.m_text, p.fontSize, &m_glyphs);
    float left = text.m_rect.left;
    if (p.align == pltUI_TEXT_ALIGN_RIGHT)
        left += text.m_rect.width - line.width;
    else if (p.align == pltUI_TEXT_ALIGN_CENTER)
        left += (text.m_rect.width - line.width) * 0.5f;
    // The rectangle's top is the top of the ascent, so the base line lies one ascent lower.
    const float baseline = text.m_rect.top + line.ascent;
    pltUI_FONT_CACHE& cache = m_loader->fontCache;
    // The shadow goes first so that the text covers it; its glyphs are left out of the returned
    // count.
    if (text.m_shadow)
        cache.DrawLine(*text.m_font, p.fontSize, text.m_shadowColor, left + 1.0f, baseline + 1.0f, m_glyphs);
    return cache.DrawLine(*text.m_font, p.fontSize, p.color, left, baseline, m_glyphs);
}

void pltUI_DRAW_TEXT_MANAGER::EndDisplay()
{
    if (!m_displaying)
        return;
    m_displaying = false;
    if (pltUI_RENDERER* renderer = m_loader->render.renderer)
        renderer->EndDisplay();
}
