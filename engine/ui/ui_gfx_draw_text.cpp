/*
 * Draws and measures strings by keeping a list of items, each pairing a string with a kit text and
 * a cached extent. Draw claims a stale item or adds one, BeginFrame displays the claimed ones, and
 * EndFrame drops what was not claimed and marks the rest stale for the next round. Font, style and
 * colour are not stored here but written to the kit manager's default parameters, so they must be
 * set before the Draw that should use them. The shadow switch is one flag shared by all instances.
 */
#include "engine/ui/ui_gfx_draw_text.h"

#include <string>

#include "engine/os/os_file.h"
#include "engine/ui/ui_gfx_manager.h"
#include "engine/video/vid_driver.h"
#include "platform/uikit/plt_ui_draw_text.h"

namespace ui_new {

namespace {

// One switch for every text drawn, as the interface promises.
bool gDrawTextShadow = false;

std::string DrawTextUtf8(const dsWSTRING& text)
{
    // At most three bytes a UTF-16 unit, and the terminator.
    std::string utf8(size_t(text.Length()) * 3 + 1, '\0');
    if (!osWideToUtf8(text.CStr(), utf8.data(), int(utf8.size())))
        return std::string();
    // The buffer is sized for the worst case, so it is cut at the terminator: "abc" gets 10 bytes
    // and ends with 3.
    utf8.resize(std::char_traits<char>::length(utf8.c_str()));
    return utf8;
}

pltUI_DRAW_TEXT_MANAGER* DrawTextManager()
{
    GFX_MANAGER* manager = GFX_GetManager();
    return manager ? &manager->GetDrawTextManager() : nullptr;
}

}   // namespace

UI_GFX_DRAW_TEXT::UI_GFX_DRAW_TEXT() = default;

// Clear takes the kit's lock, so the kit texts are released under it and not later by the vector's
// own destructor.
UI_GFX_DRAW_TEXT::~UI_GFX_DRAW_TEXT() { Clear(); }

void UI_GFX_DRAW_TEXT::SetShadow(bool on) { gDrawTextShadow = on; }

void UI_GFX_DRAW_TEXT::SetFont(const char* name, float size)
{
    GFX_KIT_LOCK hold;
    if (pltUI_DRAW_TEXT_MANAGER* texts = DrawTextManager()) {
        texts->GetDefaultParams().fontName = name ? name : "";
        texts->GetDefaultParams().fontSize = size;
    }
}

void UI_GFX_DRAW_TEXT::SetStyle(int style, int alignment)
{
    GFX_KIT_LOCK hold;
    pltUI_DRAW_TEXT_MANAGER* texts = DrawTextManager();
    if (!texts)
        return;
    // Values outside 0 to 3 fall back to 0, which keeps the cast to the kit's alignment type in
    // range.
    if (style < 0 || style > 3)
        style = 0;
    if (alignment < 0 || alignment > 3)
        alignment = 0;
    pltUI_TEXT_PARAMS& p = texts->GetDefaultParams();
    // The kit's faces are regular or bold: italic draws upright.
    p.fontStyle = (style & 1) ? pltUI_FONT_STYLE_BOLD : pltUI_FONT_STYLE_NORMAL;
    p.align = pltUI_TEXT_ALIGN(alignment);
    p.multiline = false;
    p.wordWrap = false;
}

void UI_GFX_DRAW_TEXT::SetColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
{
    GFX_KIT_LOCK hold;
    // Red is the top byte and alpha the lowest: 255, 128, 0, 64 packs to 0xFF800040. Draw relies
    // on this when it masks out the low byte for the shadow's alpha.
    if (pltUI_DRAW_TEXT_MANAGER* texts = DrawTextManager())
        texts->GetDefaultParams().color = uint32_t(red) << 24 | uint32_t(green) << 16 | uint32_t(blue) << 8 | alpha;
}

void UI_GFX_DRAW_TEXT::Draw(const dsWSTRING& text, float left, float top, float width, float height)
{
    if (text.Length() == 0)
        return;
    GFX_KIT_LOCK hold;
    pltUI_DRAW_TEXT_MANAGER* texts = DrawTextManager();
    if (!texts)
        return;
    ITEM* item = nullptr;
    // A claimed item is no longer stale, so a second draw of the same string in one frame passes
    // it by and gets an item of its own.
    for (ITEM& i : m_items)
        if (i.stale && i.text == text) {
            item = &i;
            break;
        }
    if (!item) {
        m_items.emplace_back();
        item = &m_items.back();
        item->text = text;
    }
    const pltUI_RECT rect{left, top, width, height};
    const uint32_t color = texts->GetDefaultParams().color;
    // An item that Measure added has no kit text yet, so it takes the creating branch on its first
    // draw.
    if (item->kitText) {
        item->kitText->SetRect(rect);
        item->kitText->SetColor(color);
    } else {
        item->kitText = texts->CreateText(DrawTextUtf8(text), rect);
    }
    item->kitText->SetShadow(gDrawTextShadow, color & 0xFFu);
    item->stale = false;
}

void UI_GFX_DRAW_TEXT::Measure(const dsWSTRING& text, float& width, float& height)
{
    width = height = 0.0f;
    if (text.Length() == 0)
        return;
    GFX_KIT_LOCK hold;
    pltUI_DRAW_TEXT_MANAGER* texts = DrawTextManager();
    if (!texts)
        return;
    ITEM* item = nullptr;
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it)
        if (it->text == text) {
            item = &*it;
            break;
        }
    // The new item keeps its default stale mark: a Draw of the string in the same frame claims it,
    // and otherwise EndFrame removes it.
    if (!item) {
        m_items.emplace_back();
        item = &m_items.back();
        item->text = text;
    }
    // Zero by zero stands for not measured yet, so a string that really has that extent is
    // measured again at each call.
    if (item->width == 0.0f && item->height == 0.0f) {
        const pltUI_RECT extent = texts->GetTextExtent(DrawTextUtf8(text));
        item->width = extent.width;
        item->height = extent.height;
    }
    width = item->width;
    height = item->height;
}

void UI_GFX_DRAW_TEXT::BeginFrame()
{
    GFX_KIT_LOCK hold;
    m_glyphsDrawn = 0;
    pltUI_DRAW_TEXT_MANAGER* texts = DrawTextManager();
    if (!texts)
        return;
    pltUI_VIEWPORT viewport;
    // Without a driver or a current mode the viewport keeps its default values.
    if (vidDRIVER* driver = vidGetDriver())
        if (const vidMODE_INFO* mode = driver->GetCurrentModeInfo()) {
            viewport.bufferWidth = viewport.width = mode->width;
            viewport.bufferHeight = viewport.height = mode->height;
        }
    texts->BeginDisplay(viewport);
    for (const ITEM& item : m_items)
        if (item.kitText && !item.stale)
            m_glyphsDrawn += texts->DisplayText(*item.kitText);
}

void UI_GFX_DRAW_TEXT::EndFrame()
{
    GFX_KIT_LOCK hold;
    if (pltUI_DRAW_TEXT_MANAGER* texts = DrawTextManager())
        texts->EndDisplay();
    // Removal must come before the marking below, or every item would be erased. Going backwards,
    // an erase shifts only items already checked.
    for (size_t i = m_items.size(); i-- > 0;)
        if (m_items[i].stale)
            m_items.erase(m_items.begin() + ptrdiff_t(i));
    for (ITEM& item : m_items)
        item.stale = true;
}

void UI_GFX_DRAW_TEXT::Clear()
{
    GFX_KIT_LOCK hold;
    m_items.clear();
}

}   // namespace ui_new
