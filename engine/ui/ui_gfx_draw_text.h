// Free text through the movie kit: the engine's text-drawing interface
// (engine/props/ui_draw_text.h) over the kit manager's draw-text manager
// (platform/uikit/plt_ui_draw_text.h). It keeps one kit text a distinct
// string drawn in a frame (a string drawn twice in a frame has two), reuses
// each the next frame the string is drawn again, and drops it at the end
// of the first frame it was not. The font, style and colour are the kit
// manager's default text parameters. Every operation holds the kit's lock;
// without a running kit manager they do nothing.
//
// UI_Init makes one and publishes it; UI_Shutdown withdraws and deletes it.
#pragma once

#include <memory>
#include <vector>

#include "engine/props/ui_draw_text.h"

class pltUI_DRAW_TEXT;

namespace ui_new {

class UI_GFX_DRAW_TEXT final : public UI_DRAW_TEXT {
public:
    UI_GFX_DRAW_TEXT();
    ~UI_GFX_DRAW_TEXT() override;
    UI_GFX_DRAW_TEXT(const UI_GFX_DRAW_TEXT&) = delete;
    UI_GFX_DRAW_TEXT& operator=(const UI_GFX_DRAW_TEXT&) = delete;

    void SetShadow(bool on) override;
    void SetFont(const char* name, float size) override;
    void SetStyle(int style, int alignment) override;
    void SetColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) override;
    void Draw(const dsWSTRING& text, float left, float top, float width, float height) override;
    void Measure(const dsWSTRING& text, float& width, float& height) override;
    // Displays over the video driver's current mode every kit text drawn
    // since the last frame.
    void BeginFrame() override;
    void EndFrame() override;
    void Clear() override;

    // For tests and diagnostics: the items, each a text with its kit text
    // (null until drawn).
    int GetItemCount() const { return int(m_items.size()); }
    const pltUI_DRAW_TEXT* GetKitText(int item) const { return m_items[size_t(item)].kitText.get(); }
    // The glyphs the last BeginFrame drew.
    size_t GetGlyphsDrawn() const { return m_glyphsDrawn; }

private:
    struct ITEM {
        dsWSTRING text;
        std::unique_ptr<pltUI_DRAW_TEXT> kitText;
        float width = 0.0f;
        float height = 0.0f;
        bool stale = true;
    };

    std::vector<ITEM> m_items;
    size_t m_glyphsDrawn = 0;
};

}   // namespace ui_new
