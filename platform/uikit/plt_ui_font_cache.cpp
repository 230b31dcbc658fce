// The font cache: glyph pictures packed into pages of the renderer's
// updatable textures.
#include "platform/uikit/plt_ui_font_cache.h"

#include <algorithm>
#include <cmath>

#include "platform/uikit/plt_ui_movie.h"

namespace {

// Pixels left empty between glyphs, so that filtering at a glyph's edge
// reads no neighbour.
constexpr int kGlyphGap = 1;

}   // namespace

// Changing the renderer or the clamped page size empties the cache, since the textures came from
// the old renderer and slots were packed for the old size. Repeating the same settings keeps every
// glyph.
void pltUI_FONT_CACHE::Configure(pltUI_RENDERER* renderer, int pageWidth, int pageHeight)
{
    pageWidth = std::clamp(pageWidth, 16, pltUI_FONT_CACHE_MAX_PAGE_SIZE);
    pageHeight = std::clamp(pageHeight, 16, pltUI_FONT_CACHE_MAX_PAGE_SIZE);
    if (renderer == m_renderer && pageWidth == m_pageWidth && pageHeight == m_pageHeight)
        return;
    Clear();
    m_renderer = renderer;
    m_pageWidth = pageWidth;
    m_pageHeight = pageHeight;
}

// A full cache is emptied only here, between displays: doing it while a line is being drawn would
// remove pages that its collected quads still refer to.
void pltUI_FONT_CACHE::BeginDisplay()
{
    if (m_full)
        Clear();
}

// Slots name pages by index, so glyphs and pages must go together.
void pltUI_FONT_CACHE::Clear()
{
    m_glyphs.clear();
    m_pages.clear();
    m_full = false;
}

// Packs glyphs left to right on shelves, each as tall as its tallest glyph. False with m_full set
// means the page limit is reached; false without it means the glyph exceeds a page or no texture
// could be made.
bool pltUI_FONT_CACHE::Place(int width, int height, SLOT& slot)
{
    const int w = width + kGlyphGap, h = height + kGlyphGap;
    if (w > m_pageWidth || h > m_pageHeight)
        return false;
    // Only the last page is tried; space left on earlier pages is not revisited.
    for (size_t i = m_pages.empty() ? 0 : m_pages.size() - 1; i < m_pages.size(); ++i) {
        PAGE& page = m_pages[i];
        // On a page 256 wide with shelfX at 250, a glyph needing 11 would end at 261, so a new
        // shelf opens below the current one.
        if (page.shelfX + w > m_pageWidth) {
            page.shelfY += page.shelfHeight;
            page.shelfX = 0;
            page.shelfHeight = 0;
        }
        if (page.shelfY + h > m_pageHeight)
            break;
        slot.page = int(i);
        slot.x = page.shelfX;
        slot.y = page.shelfY;
        page.shelfX += w;
        page.shelfHeight = std::max(page.shelfHeight, h);
        return true;
    }
    if (int(m_pages.size()) >= pltUI_FONT_CACHE_MAX_PAGES) {
        m_full = true;
        return false;
    }
    std::unique_ptr<pltUI_TEXTURE> texture = m_renderer->CreateUpdatableTexture(m_pageWidth, m_pageHeight);
    if (!texture)
        return false;
    // The new page starts with this glyph already on its first shelf, hence shelfX at w and
    // shelfHeight at h.
    m_pages.push_back({std::move(texture), w, 0, h});
    slot.page = int(m_pages.size()) - 1;
    slot.x = 0;
    slot.y = 0;
    return true;
}

// Rasterises and uploads a glyph on first use, then answers from the map. Null means the cache is
// full.
const pltUI_FONT_CACHE::SLOT* pltUI_FONT_CACHE::Find(const pltUI_FONT& font, uint32_t index, int size)
{
    const KEY key{font.GetSerial(), index, size};
    auto found = m_glyphs.find(key);
    if (found != m_glyphs.end())
        return &found->second;
    pltUI_FONT::BITMAP bitmap;
    SLOT slot;
    // A glyph FreeType refuses, or too large for a page, is kept without
    // ink: it is not rasterised again.
    if (font.RenderGlyph(index, size, bitmap) && bitmap.width > 0) {
        if (!Place(bitmap.width, bitmap.height, slot)) {
            // Nothing is stored for this glyph, so it is tried again once BeginDisplay has emptied
            // the cache.
            if (m_full)
                return nullptr;
            slot = SLOT();
        } else {
            slot.width = bitmap.width;
            slot.height = bitmap.height;
            slot.left = bitmap.left;
            slot.top = bitmap.top;
            m_pages[size_t(slot.page)].texture->Update(slot.x, slot.y, slot.width, slot.height, bitmap.pixels.data(),
                                                       size_t(bitmap.width));
        }
    }
    return &m_glyphs.emplace(key, slot).first->second;
}

size_t pltUI_FONT_CACHE::DrawLine(const pltUI_FONT& font, float size, uint32_t rgba, float left, float baseline,
                                  const std::vector<pltUI_FONT::GLYPH>& glyphs)
{
    if (!m_renderer)
        return 0;
    // Pictures are cached per whole pixel size, so 12.4 and 12 share one picture, while the glyph
    // positions keep the exact size they were shaped at.
    const int pixels = int(std::lround(std::clamp(size, 1.0f, 1024.0f)));
    size_t drawn = 0;
    int runPage = -1;
    m_quads.clear();
    // Draws the quads collected so far in one call, as they all lie on page runPage. The first
    // flush finds none, so runPage is not used as an index while it is -1.
    auto flush = [&] {
        if (!m_quads.empty())
            m_renderer->DrawGlyphs(*m_pages[size_t(runPage)].texture, m_quads.data(), m_quads.size(), rgba);
        drawn += m_quads.size();
        m_quads.clear();
    };
    for (const pltUI_FONT::GLYPH& g : glyphs) {
        const SLOT* slot = Find(font, g.index, pixels);
        // Skips glyphs that found no room and those without ink, such as spaces; neither counts as
        // drawn.
        if (!slot || slot->page < 0)
            continue;
        if (slot->page != runPage) {
            flush();
            runPage = slot->page;
        }
        // Whole pixels: the glyph's picture maps one to one onto the stage.
        const float x0 = std::round(left + g.x) + float(slot->left);
        const float y0 = std::round(baseline + g.y) - float(slot->top);
        const float w = float(m_pageWidth), h = float(m_pageHeight);
        // Stage corners come first, then the texture corners as fractions of the page: x 11 and
        // width 10 on a page 256 wide give 11/256 to 21/256.
        m_quads.push_back({x0, y0, x0 + float(slot->width), y0 + float(slot->height), float(slot->x) / w,
                           float(slot->y) / h, float(slot->x + slot->width) / w, float(slot->y + slot->height) / h});
    }
    // The last run has no page change after it to trigger its drawing.
    flush();
    return drawn;
}
