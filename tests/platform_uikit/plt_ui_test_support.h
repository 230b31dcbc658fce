// Shared pieces of the movie kit's tests: a counting system allocator, the
// kit's system started on it for one test, movies served from memory, and
// the font the tests shape with.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/plt_ui_movie.h"

namespace uikittest {

// Pages from aligned_alloc, counted; Free checks the size it is given.
class COUNTING_ALLOC final : public pltUI_SYS_ALLOC {
public:
    void* Alloc(size_t size, size_t align) override
    {
        bytes += size;
        ++allocs;
        return std::aligned_alloc(std::max<size_t>(align, 16), size);
    }
    bool Free(void* p, size_t size, size_t) override
    {
        bytes -= size;
        ++frees;
        std::free(p);
        return true;
    }
    std::atomic<int64_t> bytes{0};
    std::atomic<int> allocs{0};
    std::atomic<int> frees{0};
};

// The kit's system for one test.
class KIT_SYSTEM {
public:
    KIT_SYSTEM() { EXPECT_TRUE(pltUiSystemStart(alloc)); }
    ~KIT_SYSTEM() { pltUiSystemStop(); }
    COUNTING_ALLOC alloc;
};

// Files by name; names not given fall through to the disk.
class MEMORY_OPENER final : public pltUI_FILE_OPENER {
public:
    pltUI_OPEN_RESULT Read(const std::string& name, size_t maxBytes, std::vector<uint8_t>& bytes) override
    {
        auto it = files.find(name);
        if (it == files.end())
            return disk.Read(name, maxBytes, bytes);
        if (it->second.size() > maxBytes)
            return pltUI_OPEN_TOO_LARGE;
        bytes.assign(it->second.begin(), it->second.end());
        return pltUI_OPEN_OK;
    }
    std::map<std::string, std::string> files;
    pltUI_DISK_FILE_OPENER disk;
};

// Debian's fonts-dejavu-core, one of ./dev's packages.
inline const char* const kFontSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char* const kFontSansBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

inline std::vector<uint8_t> ReadFontFile(const char* path)
{
    std::vector<uint8_t> bytes;
    pltUI_DISK_FILE_OPENER disk;
    EXPECT_EQ(disk.Read(path, pltUI_FONT_MAX_BYTES, bytes), pltUI_OPEN_OK) << path;
    return bytes;
}

// A texture of the recording renderer: its pixels and how many updates it
// took; it counts itself out of the renderer when the kit drops it.
struct RECORDED_TEXTURE final : pltUI_TEXTURE {
    RECORDED_TEXTURE(int w, int h, int* live) : width(w), height(h), pixels(size_t(w) * size_t(h)), m_live(live)
    {
        ++*m_live;
    }
    ~RECORDED_TEXTURE() override { --*m_live; }
    void Update(int x, int y, int w, int h, const uint8_t* src, size_t pitch) override
    {
        ++updates;
        EXPECT_TRUE(x >= 0 && y >= 0 && w >= 0 && h >= 0 && x + w <= width && y + h <= height)
            << x << "," << y << " " << w << "x" << h;
        for (int row = 0; row < h; ++row)
            std::copy(src + size_t(row) * pitch, src + size_t(row) * pitch + size_t(w),
                      pixels.begin() + (ptrdiff_t(y + row) * width + x));
    }
    // The largest coverage inside a quad's part of the texture.
    uint8_t MaxCoverage(const pltUI_GLYPH_QUAD& q) const
    {
        uint8_t most = 0;
        for (int y = int(q.t0 * float(height) + 0.5f); y < int(q.t1 * float(height) + 0.5f); ++y)
            for (int x = int(q.s0 * float(width) + 0.5f); x < int(q.s1 * float(width) + 0.5f); ++x)
                most = std::max(most, pixels[size_t(y) * size_t(width) + size_t(x)]);
        return most;
    }

    int width;
    int height;
    std::vector<uint8_t> pixels;
    int updates = 0;

private:
    int* m_live;
};

// A renderer that writes each call as a line and keeps the glyph runs.
struct RECORDING_RENDERER : pltUI_RENDERER {
    struct RUN {
        RECORDED_TEXTURE* texture;
        std::vector<pltUI_GLYPH_QUAD> quads;
        uint32_t rgba;
    };
    void BeginDisplay(const pltUI_VIEWPORT& v, float w, float h, float alpha) override
    {
        calls.push_back("begin " + std::to_string(v.width) + " " + pltUiNumberToText(w) + "x" + pltUiNumberToText(h) +
                        " " + pltUiNumberToText(alpha));
    }
    void FillRect(const pltUI_RECT& r, uint32_t rgba) override
    {
        char text[64];
        std::snprintf(text, sizeof text, "rect %g,%g %08X", r.left, r.top, rgba);
        calls.push_back(text);
    }
    void DrawImage(const pltUI_RECT&, pltUI_IMAGE&, float) override { calls.push_back("image"); }
    std::unique_ptr<pltUI_TEXTURE> CreateUpdatableTexture(int w, int h) override
    {
        if (!makesTextures)
            return nullptr;
        ++texturesMade;
        auto texture = std::make_unique<RECORDED_TEXTURE>(w, h, &liveTextures);
        textures.push_back(texture.get());
        return texture;
    }
    void DrawGlyphs(pltUI_TEXTURE& texture, const pltUI_GLYPH_QUAD* quads, size_t count, uint32_t rgba) override
    {
        char text[64];
        std::snprintf(text, sizeof text, "glyphs %zu %08X", count, rgba);
        calls.push_back(text);
        runs.push_back(
            {static_cast<RECORDED_TEXTURE*>(&texture), std::vector<pltUI_GLYPH_QUAD>(quads, quads + count), rgba});
    }
    void EndDisplay() override { calls.push_back("end"); }
    void PushBlendMode(pltUI_BLEND_MODE mode) override { calls.push_back("blend " + std::to_string(int(mode))); }
    void PopBlendMode() override { calls.push_back("blend pop"); }
    void BeginMask() override { calls.push_back("mask"); }
    void EndMask() override { calls.push_back("mask end"); }
    void DisableMask() override { calls.push_back("mask off"); }

    std::vector<std::string> calls;
    std::vector<RUN> runs;
    bool makesTextures = true;
    int texturesMade = 0;
    int liveTextures = 0;
    std::vector<RECORDED_TEXTURE*> textures;   // as made; the kit owns them
};

// A loader over an opener that serves the movie "m.gfx" with text.
struct MOVIE_FIXTURE {
    KIT_SYSTEM kit;
    MEMORY_OPENER opener;
    pltUI_LOADER loader;
    pltUI_MOVIE_DEF* def = nullptr;
    pltUI_VIEW* view = nullptr;

    // A view of the movie; a failure to load fails the test.
    bool Load(const std::string& text)
    {
        opener.files["m.gfx"] = text;
        loader.SetFileOpener(&opener);
        std::string error;
        def = loader.CreateMovie("m.gfx", nullptr, &error);
        EXPECT_TRUE(def) << error;
        if (!def)
            return false;
        view = def->CreateInstance();
        return true;
    }
    ~MOVIE_FIXTURE()
    {
        if (view)
            view->Release();
        if (def)
            def->Release();
    }
    std::string Text(const char* path) const
    {
        pltUI_VALUE v;
        return view->GetVariable(path, v) ? v.ToText() : "(missing)";
    }
};

}   // namespace uikittest
