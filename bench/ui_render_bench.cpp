// The movie kit's drawing. A frame of 2,000 filled quads (20 colours, 100
// quads each, as a busy menu gives) and one of 200 lines of text through
// the kit renderer (gfx::gfxRENDERER) into UI-pass draws on the null
// device, beside Dear ImGui's draw list building the same quads and lines
// (vertices, indices and draw commands, nothing drawn). The lines are
// shaped beforehand and their glyphs cached, as ImGui's atlas holds its
// glyphs. Also the same quads each of its own colour (a draw each for the
// kit renderer, vertex colours for ImGui).
//
// And the font cache: the 200 lines shaped and turned into glyph quads over
// its pages (warm: every glyph cached), beside SDL_ttf rendering the same
// strings into blended surfaces (its own glyph cache warm); and our cache
// started afresh for every frame, rasterising every glyph again.
//
// Both peers are optional (Debian's libimgui-dev and libsdl2-ttf-dev):
// without one the program has no row of it. Fonts: DejaVu Sans of
// fonts-dejavu-core.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/draw/d3d_rend_driver.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_startup.h"
#include "engine/pass/vid_pass_registry.h"
#include "engine/ps/ap_config.h"
#include "engine/ps/ps_loader.h"
#include "engine/render/gs_video.h"
#include "engine/render/gsr_renderer.h"
#include "engine/ui/ui_gfx_renderer.h"
#include "engine/video/d3d9/d3d_drv_8.h"
#include "platform/uikit/plt_ui_font.h"
#include "platform/uikit/plt_ui_font_cache.h"
#include "platform/uikit/plt_ui_movie.h"

#if TVX_BENCH_IMGUI
#include <imgui.h>
#include <imgui_internal.h>
#endif
#if TVX_BENCH_SDL_TTF
#include <SDL2/SDL_ttf.h>
#endif

namespace {

constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kQuads = 2000;
constexpr int kColours = 20;
constexpr int kLines = 200;
constexpr float kTextSize = 16.0f;
constexpr float kWidth = 1280.0f, kHeight = 720.0f;

// 0xRRGGBBAA of colour group i.
uint32_t Colour(int i) { return (uint32_t(i) * 2654435761u & 0xFFFFFF00u) | 0xC0u; }

// Quad i: a 24 x 16 rectangle on a grid over the stage.
pltUI_RECT Quad(int i)
{
    pltUI_RECT r;
    r.left = float(i % 50) * 25.0f;
    r.top = float(i / 50) * 17.0f;
    r.width = 24.0f;
    r.height = 16.0f;
    return r;
}

std::string Line(int i)
{
    char text[96];
    std::snprintf(text, sizeof text, "Line %d: ammunition %d, health %d, TORVEXION DEMO", i, (i * 37) % 120,
                  100 - i % 100);
    return text;
}

std::vector<uint8_t> ReadFile(const char* path)
{
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path, "rb")) {
        uint8_t buffer[65536];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return bytes;
}

// The lines shaped once in DejaVu Sans.
struct TEXT {
    std::shared_ptr<pltUI_FONT> font;
    std::vector<std::string> lines;
    std::vector<std::vector<pltUI_FONT::GLYPH>> glyphs;

    TEXT()
    {
        font = pltUI_FONT::Create("sans", ReadFile(kFontFile), nullptr);
        for (int i = 0; i < kLines; ++i)
            lines.push_back(Line(i));
        glyphs.resize(kLines);
        for (int i = 0; font && i < kLines; ++i)
            font->ShapeLine(lines[size_t(i)], kTextSize, &glyphs[size_t(i)]);
    }
};

TEXT& Text()
{
    static TEXT* text = new TEXT;   // lives to the end of the program
    return *text;
}

// The video on the null device with the scene renderer's passes, and a kit
// renderer inside an open scene; made once for the program.
struct VIDEO {
    std::unique_ptr<gfx::gfxRENDERER> renderer;
    pltUI_FONT_CACHE cache;
    pltUI_VIEWPORT viewport;
    bool ready = false;

    VIDEO()
    {
        setenv("TVX_VIDEO", "null", 1);
        dsDataRuntimeInit();
        dsEVENT_MGR::Create();
        psLoaderCreate();
        if (!apConfigCreateGlobal("bench_ui_render.cfg", true))
            return;
        apConfigSetInt("Video", "VIDEO_SizeX", int(kWidth));
        apConfigSetInt("Video", "VIDEO_SizeY", int(kHeight));
        d3dInstallRenderDriverFactory();
        auto* scene = new gsrRENDERER;   // lives to the end of the program
        gsrSetRenderer(scene);
        if (!gsVideoStart() || !gsVideoSetMode(gsVIDEO_APPLY_KEEP) || !scene->Init())
            return;
        // The game's start-up installs the passes; the UI pass draws the batches.
        RegisterAllPasses();
        d3dGetDeviceDriver()->BeginScene();
        renderer = std::make_unique<gfx::gfxRENDERER>();
        cache.Configure(renderer.get(), pltUI_FONT_CACHE_PAGE_SIZE, pltUI_FONT_CACHE_PAGE_SIZE);
        viewport.width = viewport.bufferWidth = int(kWidth);
        viewport.height = viewport.bufferHeight = int(kHeight);
        ready = Text().font != nullptr;
    }
};

VIDEO& Video()
{
    static VIDEO* video = new VIDEO;   // lives to the end of the program
    return *video;
}

void KitQuads(benchmark::State& state, int perColour)
{
    VIDEO& v = Video();
    if (!v.ready) {
        state.SkipWithError("no null-device video");
        return;
    }
    const int64_t before = v.renderer->GetStats().drawCalls;
    for (auto _ : state) {
        v.renderer->BeginDisplay(v.viewport, kWidth, kHeight, 1.0f);
        for (int i = 0; i < kQuads; ++i)
            v.renderer->FillRect(Quad(i), Colour(i / perColour));
        v.renderer->EndDisplay();
    }
    state.counters["draws"] = double(v.renderer->GetStats().drawCalls - before) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kQuads);
}

void BM_gfxRENDERER_Quads(benchmark::State& state) { KitQuads(state, kQuads / kColours); }
BENCHMARK(BM_gfxRENDERER_Quads);

void BM_gfxRENDERER_QuadsEachItsColour(benchmark::State& state) { KitQuads(state, 1); }
BENCHMARK(BM_gfxRENDERER_QuadsEachItsColour);

void BM_gfxRENDERER_TextLines(benchmark::State& state)
{
    VIDEO& v = Video();
    if (!v.ready) {
        state.SkipWithError("no null-device video");
        return;
    }
    TEXT& t = Text();
    const int64_t before = v.renderer->GetStats().drawCalls;
    size_t glyphs = 0;
    for (auto _ : state) {
        v.renderer->BeginDisplay(v.viewport, kWidth, kHeight, 1.0f);
        v.cache.BeginDisplay();
        for (int i = 0; i < kLines; ++i)
            glyphs += v.cache.DrawLine(*t.font, kTextSize, Colour(i % kColours), 4.0f, kTextSize + 3.5f * float(i),
                                       t.glyphs[size_t(i)]);
        v.renderer->EndDisplay();
    }
    state.counters["draws"] = double(v.renderer->GetStats().drawCalls - before) / double(state.iterations());
    state.counters["glyphs"] = double(glyphs) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_gfxRENDERER_TextLines);

#if TVX_BENCH_IMGUI
// ImGui's draw list over its font atlas of DejaVu Sans at the text size,
// without a context (the list and the atlas need none).
struct IMGUI_LIST {
    ImFontAtlas atlas;
    ImFont* font = nullptr;
    ImDrawListSharedData shared;
    std::unique_ptr<ImDrawList> list;

    IMGUI_LIST()
    {
        font = atlas.AddFontFromFileTTF(kFontFile, kTextSize);
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        if (!font || !atlas.Build())
            return;
        atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
        shared.Font = font;
        shared.FontSize = kTextSize;
        shared.TexUvWhitePixel = atlas.TexUvWhitePixel;
        shared.TexUvLines = atlas.TexUvLines;
        shared.ClipRectFullscreen = ImVec4(0.0f, 0.0f, kWidth, kHeight);
        shared.InitialFlags = ImDrawListFlags_AntiAliasedLines | ImDrawListFlags_AntiAliasedFill;
        list = std::make_unique<ImDrawList>(&shared);
    }
    void Begin()
    {
        list->_ResetForNewFrame();
        list->PushClipRectFullScreen();
        list->PushTextureID(atlas.TexID);
    }
    void End()
    {
        list->PopTextureID();
        list->PopClipRect();
    }
};

IMGUI_LIST& Imgui()
{
    static IMGUI_LIST* imgui = new IMGUI_LIST;   // lives to the end of the program
    return *imgui;
}

// ImGui's colours are 0xAABBGGRR.
ImU32 ImguiColour(uint32_t rgba)
{
    return (rgba & 0xFFu) << 24 | (rgba >> 8 & 0xFFu) << 16 | (rgba >> 16 & 0xFFu) << 8 | rgba >> 24;
}

void ImguiQuads(benchmark::State& state, int perColour)
{
    IMGUI_LIST& g = Imgui();
    if (!g.list) {
        state.SkipWithError("ImGui's font atlas not built");
        return;
    }
    for (auto _ : state) {
        g.Begin();
        for (int i = 0; i < kQuads; ++i) {
            const pltUI_RECT r = Quad(i);
            g.list->AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.left + r.width, r.top + r.height),
                                  ImguiColour(Colour(i / perColour)));
        }
        g.End();
        benchmark::DoNotOptimize(g.list->VtxBuffer.Data);
    }
    state.counters["draws"] = double(g.list->CmdBuffer.Size);
    state.SetItemsProcessed(state.iterations() * kQuads);
}

void BM_imgui_Quads(benchmark::State& state) { ImguiQuads(state, kQuads / kColours); }
BENCHMARK(BM_imgui_Quads);

void BM_imgui_QuadsEachItsColour(benchmark::State& state) { ImguiQuads(state, 1); }
BENCHMARK(BM_imgui_QuadsEachItsColour);

void BM_imgui_TextLines(benchmark::State& state)
{
    IMGUI_LIST& g = Imgui();
    if (!g.list) {
        state.SkipWithError("ImGui's font atlas not built");
        return;
    }
    TEXT& t = Text();
    for (auto _ : state) {
        g.Begin();
        for (int i = 0; i < kLines; ++i) {
            const std::string& line = t.lines[size_t(i)];
            g.list->AddText(g.font, kTextSize, ImVec2(4.0f, 3.5f * float(i)), ImguiColour(Colour(i % kColours)),
                            line.data(), line.data() + line.size());
        }
        g.End();
        benchmark::DoNotOptimize(g.list->VtxBuffer.Data);
    }
    state.counters["draws"] = double(g.list->CmdBuffer.Size);
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_imgui_TextLines);
#endif

// A renderer that keeps its pages' pixels and counts the glyph quads: the
// font cache's work without a device.
class PAGE_RENDERER final : public pltUI_RENDERER {
public:
    class PAGE final : public pltUI_TEXTURE {
    public:
        PAGE(int width, int height) : m_width(width), m_pixels(size_t(width) * size_t(height)) {}
        void Update(int x, int y, int width, int height, const uint8_t* pixels, size_t pitch) override
        {
            for (int row = 0; row < height; ++row)
                std::copy(pixels + size_t(row) * pitch, pixels + size_t(row) * pitch + size_t(width),
                          m_pixels.begin() + (ptrdiff_t(y + row) * m_width + x));
        }

    private:
        int m_width;
        std::vector<uint8_t> m_pixels;
    };

    void BeginDisplay(const pltUI_VIEWPORT&, float, float, float) override {}
    void FillRect(const pltUI_RECT&, uint32_t) override {}
    void DrawImage(const pltUI_RECT&, pltUI_IMAGE&, float) override {}
    std::unique_ptr<pltUI_TEXTURE> CreateUpdatableTexture(int width, int height) override
    {
        return std::make_unique<PAGE>(width, height);
    }
    void DrawGlyphs(pltUI_TEXTURE&, const pltUI_GLYPH_QUAD* quads, size_t count, uint32_t) override
    {
        quadCount += count;
        benchmark::DoNotOptimize(quads);
    }
    void EndDisplay() override {}

    size_t quadCount = 0;
};

// The 200 lines shaped and drawn through the font cache; a cold cache
// starts afresh before every frame.
void FontCacheLines(benchmark::State& state, bool cold)
{
    TEXT& t = Text();
    if (!t.font) {
        state.SkipWithError("DejaVu Sans not read");
        return;
    }
    PAGE_RENDERER renderer;
    pltUI_FONT_CACHE cache;
    cache.Configure(&renderer, pltUI_FONT_CACHE_PAGE_SIZE, pltUI_FONT_CACHE_PAGE_SIZE);
    std::vector<pltUI_FONT::GLYPH> glyphs;
    for (auto _ : state) {
        if (cold)
            cache.Clear();
        cache.BeginDisplay();
        for (int i = 0; i < kLines; ++i) {
            t.font->ShapeLine(t.lines[size_t(i)], kTextSize, &glyphs);
            cache.DrawLine(*t.font, kTextSize, 0xFFFFFFFFu, 0.0f, kTextSize, glyphs);
        }
    }
    state.counters["glyphs"] = double(renderer.quadCount) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_pltUI_FONT_CACHE_Lines(benchmark::State& state) { FontCacheLines(state, false); }
BENCHMARK(BM_pltUI_FONT_CACHE_Lines);

void BM_pltUI_FONT_CACHE_LinesCold(benchmark::State& state) { FontCacheLines(state, true); }
BENCHMARK(BM_pltUI_FONT_CACHE_LinesCold);

#if TVX_BENCH_SDL_TTF
void BM_sdl_ttf_RenderBlended(benchmark::State& state)
{
    TEXT& t = Text();
    if (TTF_Init() != 0) {
        state.SkipWithError("TTF_Init failed");
        return;
    }
    TTF_Font* font = TTF_OpenFont(kFontFile, int(kTextSize));
    if (!font) {
        state.SkipWithError("TTF_OpenFont failed");
        TTF_Quit();
        return;
    }
    const SDL_Color white = {255, 255, 255, 255};
    for (auto _ : state)
        for (const std::string& line : t.lines) {
            SDL_Surface* surface = TTF_RenderUTF8_Blended(font, line.c_str(), white);
            benchmark::DoNotOptimize(surface);
            SDL_FreeSurface(surface);
        }
    TTF_CloseFont(font);
    TTF_Quit();
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_sdl_ttf_RenderBlended);
#endif

}   // namespace
