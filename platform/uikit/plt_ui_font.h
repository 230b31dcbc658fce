// Fonts of the movie kit: a face read from a font file's bytes through
// FreeType, lines shaped with HarfBuzz (kerning, combining marks on their
// base letters) and measured at a size in pixels. Neither library's handles
// leave the kit. A font may be used from several threads (it locks itself
// around a shaping).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class pltUI_FONT {
public:
    // One shaped glyph: the face's glyph index, its pen position and
    // advance in pixels, and the byte offset in the text it came from.
    struct GLYPH {
        uint32_t index = 0;
        float x = 0.0f;
        float y = 0.0f;
        float advance = 0.0f;
        uint32_t cluster = 0;
    };
    // A shaped line: width is the sum of the advances; ascent and descent
    // (positive below the base line) and the line height are the face's at
    // that size.
    struct LINE_METRICS {
        float width = 0.0f;
        float ascent = 0.0f;
        float descent = 0.0f;
        float height = 0.0f;
    };

    // The first face of a font file's bytes, named name; null when FreeType
    // refuses them (error: FreeType's reason, without a line end).
    static std::shared_ptr<pltUI_FONT> Create(std::string name, std::vector<uint8_t> bytes, std::string* error);
    ~pltUI_FONT();
    pltUI_FONT(const pltUI_FONT&) = delete;
    pltUI_FONT& operator=(const pltUI_FONT&) = delete;

    const std::string& GetName() const { return m_name; }
    // The family name the file gives ("DejaVu Sans").
    const std::string& GetFamily() const { return m_family; }
    bool IsBold() const { return m_bold; }

    // Shapes one line of UTF-8 text (invalid bytes shape as the
    // replacement character) at size pixels (clamped to 1-1024); glyphs,
    // when given, receives the glyphs in visual order.
    LINE_METRICS ShapeLine(std::string_view text, float size, std::vector<GLYPH>* glyphs = nullptr) const;

private:
    struct IMPL;
    explicit pltUI_FONT(std::string name);

    std::string m_name;
    std::string m_family;
    bool m_bold = false;
    mutable std::mutex m_lock;
    std::unique_ptr<IMPL> m_impl;
};
