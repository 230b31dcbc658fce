// Fonts over FreeType, lines shaped by HarfBuzz.
#include "platform/uikit/plt_ui_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>

// Holds the library handles of one font. Create fills them in order and may stop halfway, so a
// handle can still be null when the destructor runs.
struct pltUI_FONT::IMPL {
    std::vector<uint8_t> bytes;   // FreeType reads the face from them while it lives
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    hb_font_t* shaper = nullptr;
    hb_buffer_t* buffer = nullptr;

    // Handles go in reverse order of making: the shaper holds a reference to the face, and the
    // face belongs to the library. The bytes outlast them all, since members are destroyed after
    // this body.
    ~IMPL()
    {
        if (buffer)
            hb_buffer_destroy(buffer);
        if (shaper)
            hb_font_destroy(shaper);
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
};

namespace {

// FreeType can be built without its error texts and then answers null; the number stands in, as in
// "error 2".
std::string FreeTypeError(FT_Error code)
{
    const char* text = FT_Error_String(code);
    return text ? text : "error " + std::to_string(code);
}

}   // namespace

pltUI_FONT::pltUI_FONT(std::string name) : m_name(std::move(name)), m_impl(std::make_unique<IMPL>()) {}

// Defined here because the unique_ptr can delete IMPL only where that type is complete.
pltUI_FONT::~pltUI_FONT() = default;

std::shared_ptr<pltUI_FONT> pltUI_FONT::Create(std::string name, std::vector<uint8_t> bytes, std::string* error)
{
    std::shared_ptr<pltUI_FONT> font(new pltUI_FONT(std::move(name)));
    IMPL& impl = *font->m_impl;
    impl.bytes = std::move(bytes);
    // A library a face: faces of one library may not be made or shaped on
    // two threads at once, and fonts are few.
    FT_Error code = FT_Init_FreeType(&impl.library);
    if (code == 0)
        code = FT_New_Memory_Face(impl.library, impl.bytes.data(), FT_Long(impl.bytes.size()), 0, &impl.face);
    // Faces with bitmap strikes only are refused, because ShapeLine sets arbitrary sizes.
    if (code == 0 && !FT_IS_SCALABLE(impl.face))
        code = FT_Err_Invalid_File_Format;
    // Gives the face a valid size before HarfBuzz reads its scale from it; ShapeLine sets the real
    // size on each call.
    if (code == 0)
        code = FT_Set_Char_Size(impl.face, 0, 16 * 64, 72, 72);
    if (code != 0) {
        if (error)
            *error = FreeTypeError(code);
        // Dropping the font here also releases whatever handles were already made.
        return nullptr;
    }
    font->m_family = impl.face->family_name ? impl.face->family_name : "";
    font->m_bold = (impl.face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    impl.shaper = hb_ft_font_create_referenced(impl.face);
    impl.buffer = hb_buffer_create();
    return font;
}

// Const to callers, yet it resizes the shared face and refills the shared buffer, so the lock is
// held for the whole call.
pltUI_FONT::LINE_METRICS pltUI_FONT::ShapeLine(std::string_view text, float size, std::vector<GLYPH>* glyphs) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    IMPL& impl = *m_impl;
    size = std::clamp(size, 1.0f, 1024.0f);
    LINE_METRICS metrics;
    // 26.6 fixed point at 72 dpi: one point is one pixel.
    if (FT_Set_Char_Size(impl.face, 0, FT_F26Dot6(size * 64.0f), 72, 72) != 0)
        return metrics;
    // HarfBuzz keeps its own copy of the face's scale; without this call it would shape at the
    // previous size.
    hb_ft_font_changed(impl.shaper);
    const FT_Size_Metrics& m = impl.face->size->metrics;
    metrics.ascent = float(m.ascender) / 64.0f;
    // FreeType's descender is negative below the base line: -256 becomes a descent of 4 pixels.
    metrics.descent = float(-m.descender) / 64.0f;
    metrics.height = float(m.height) / 64.0f;
    if (glyphs)
        glyphs->clear();
    // Empty text still gets the vertical metrics, with width 0.
    if (text.empty())
        return metrics;
    hb_buffer_clear_contents(impl.buffer);
    // HarfBuzz takes the length as an int, so text beyond 1048576 bytes is cut off.
    hb_buffer_add_utf8(impl.buffer, text.data(), int(std::min<size_t>(text.size(), 1 << 20)), 0, -1);
    hb_buffer_guess_segment_properties(impl.buffer);
    hb_shape(impl.shaper, impl.buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(impl.buffer, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(impl.buffer, &count);
    float pen = 0.0f;
    for (unsigned i = 0; i < count; ++i) {
        // Positions are 26.6 fixed point too: an advance of 448 is 7 pixels. The y offset is
        // negated below because HarfBuzz counts upwards and the screen downwards.
        float advance = float(pos[i].x_advance) / 64.0f;
        if (glyphs)
            glyphs->push_back({info[i].codepoint, pen + float(pos[i].x_offset) / 64.0f, -float(pos[i].y_offset) / 64.0f,
                               advance, info[i].cluster});
        pen += advance;
    }
    metrics.width = pen;
    return metrics;
}
