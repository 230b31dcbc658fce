// uitool render: a movie frame drawn through the video driver as the game
// brings it up, read back and written as a BMP.
#include "apps/uitool/uitool_render.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "apps/uitool/uitool_session.h"
#include "engine/draw/d3d_rend_driver.h"
#include "engine/ds/ds_event.h"
#include "engine/os/os_sysinfo.h"
#include "engine/pass/vid_pass_registry.h"
#include "engine/picture/pct_file_pic_bmp.h"
#include "engine/picture/pct_picture.h"
#include "engine/ps/ap_config.h"
#include "engine/render/gs_video.h"
#include "engine/render/gsr_renderer.h"
#include "engine/ssl/ds_pipe.h"
#include "engine/ui/ui_gfx_frame.h"
#include "engine/ui/ui_gfx_manager.h"
#include "engine/ui/ui_gfx_renderer.h"
#include "engine/ui/ui_manager.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_pass.h"
#include "engine/video/vid_shader_cache.h"

namespace {

// The frames' clock in milliseconds: the tool sets it before each update,
// so that the movie moves one frame time of its stage a frame whatever the
// machine's speed. It starts above 0, which a frame's clock takes for
// none.
uint32_t gRenderMs = 1000;

uint32_t RenderClock() { return gRenderMs; }

struct RENDER_OPTIONS {
    const char* frame = nullptr;
    const char* out = nullptr;
    int width = 1280;
    int height = 720;
    int frames = 0;
};

// A whole number from lo to hi; false (with a line) when the word is none.
bool ParseCount(const char* word, long lo, long hi, const char* what, int& out)
{
    char* end = nullptr;
    const long n = std::strtol(word, &end, 10);
    if (*word == '\0' || *end != '\0' || n < lo || n > hi) {
        std::fprintf(stderr, "uitool: %s: not %s (%ld to %ld)\n", word, what, lo, hi);
        return false;
    }
    out = int(n);
    return true;
}

// FRAME OUT.bmp [-size W H] [-frames N]; false on a usage error.
bool ParseRender(int argc, char** argv, RENDER_OPTIONS& options)
{
    if (argc < 2)
        return false;
    options.frame = argv[0];
    options.out = argv[1];
    for (int i = 2; i < argc;) {
        const char* option = argv[i++];
        if (std::strcmp(option, "-size") == 0 && i + 1 < argc) {
            if (!ParseCount(argv[i], 1, 8192, "a width", options.width) ||
                !ParseCount(argv[i + 1], 1, 8192, "a height", options.height))
                return false;
            i += 2;
        } else if (std::strcmp(option, "-frames") == 0 && i < argc) {
            if (!ParseCount(argv[i++], 0, 100000, "a frame count", options.frames))
                return false;
        } else {
            std::fprintf(stderr, "uitool: %s: not an option or without its arguments\n", option);
            return false;
        }
    }
    return true;
}

// The shader sources where the game looks for them: "SHADERS_2" beside the
// program's folder.
std::string ShaderFolder()
{
    char folder[4096];
    if (!osGetExecutableFolder(folder, int(sizeof folder)))
        return std::string();
    return (std::filesystem::path(folder) / ".." / "SHADERS_2").lexically_normal().string();
}

// The textures of the folder ("NAME.pct") loaded, so that the movie's
// images find them by name, as the game's preloaded UI textures.
void LoadFolderTextures(const char* dir)
{
    txmMANAGER* manager = txmGetManager();
    std::error_code error;
    if (!manager)
        return;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        if (!entry.is_regular_file(error) || entry.path().extension() != ".pct")
            continue;
        txmTEXTURE* texture = manager->GetTexture(entry.path().stem().c_str(), 0);
        if (texture && !manager->RequestLoad(texture))
            std::fprintf(stderr, "uitool: %s: the texture does not load\n", entry.path().c_str());
    }
}

// The video system as the game starts it: the configuration's mode,
// texture folder and shader folder; the render passes; the device opened
// and the shader cache made. False (with the reason) when no device draws.
bool StartVideo(const char* dir, const RENDER_OPTIONS& options)
{
    // Read only: the tool writes no configuration.
    if (!apConfigCreateGlobal("uitool.cfg", true)) {
        std::fprintf(stderr, "uitool: no configuration\n");
        return false;
    }
    apConfigSetInt("Video", "VIDEO_SizeX", options.width);
    apConfigSetInt("Video", "VIDEO_SizeY", options.height);
    apConfigSetInt("Video", "VIDEO_FullScr", 0);
    apConfigSetString("TexPath", "Path", dir);
    apConfigSetString("Level", vidSHADER_SOURCE_KEY, ShaderFolder().c_str());
    d3dInstallRenderDriverFactory();
    vidSetPassRegistrar(RegisterAllPasses);
    if (!gsVideoStart() || !gsVideoDrawsPixels()) {
        std::fprintf(stderr, "uitool: no video device draws pixels here\n");
        return false;
    }
    // The picture is the back buffer: its size must be a mode of the device.
    std::string sizes;
    bool found = false;
    for (const vidMODE_INFO& mode : vidGetDriver()->GetCaps().modes) {
        found = found || (mode.width == options.width && mode.height == options.height);
        char size[32];
        std::snprintf(size, sizeof size, " %dx%d", int(mode.width), int(mode.height));
        sizes += size;
    }
    if (!found) {
        std::fprintf(stderr, "uitool: the device has no mode of %dx%d (its modes:%s)\n", options.width, options.height,
                     sizes.c_str());
        return false;
    }
    if (!gsVideoSetMode(gsVIDEO_APPLY_KEEP)) {
        std::fprintf(stderr, "uitool: the video device does not open\n");
        return false;
    }
    return vidLoadShaderCaches();
}

void StopVideo()
{
    gsVideoStop();
    apConfigDestroyGlobal();
}

// The root frame drawn once over a cleared target, the back buffer read
// into the file; false (with the reason) when it cannot be written.
bool DrawAndWrite(ui_new::UI_MANAGER& ui, const char* out)
{
    vidDRIVER& driver = *vidGetDriver();
    const vidMODE_INFO& mode = *driver.GetCurrentModeInfo();
    // As the frame draws the UI: onto the back buffer as the frame's
    // result, with the main depth surface (the masks' stencil) bound.
    driver.BeginScene();
    driver.BeginPoolFrame();
    driver.AllowBackBufferResult(true);
    driver.AcquireBackBufferResult();
    vidCLEAR_RECORD clear;
    clear.color[3] = 1.0f;
    driver.Clear(vidCLEAR_TARGET | vidCLEAR_DEPTH | vidCLEAR_STENCIL, clear);
    ui.RenderUI();
    driver.ResetPool();
    driver.FinishPoolFrame();
    driver.AllowBackBufferResult(false);
    driver.EndScene();
    pctPICTURE* picture = pctPICTURE::CreateWithFormat(0, mode.width, mode.height);
    const bool written = picture && driver.CaptureBackBuffer(picture) && pctSaveBmp(out, picture);
    if (picture)
        pctPICTURE::Delete(picture);
    if (!written)
        std::fprintf(stderr, "uitool: %s: the picture could not be written\n", out);
    return written;
}

}   // namespace

int RunRender(const char* dir, int argc, char** argv)
{
    RENDER_OPTIONS options;
    if (!ParseRender(argc, argv, options))
        return 2;
    if (!UitoolStartInFolder(dir))
        return 1;
    gsrRENDERER renderer;
    gsrSetRenderer(&renderer);
    int status = 1;
    if (StartVideo(dir, options)) {
        LoadFolderTextures(dir);
        dsPipeMgrCreate();
        dsGetPipeMgr()->CreatePipe(dsSTRID("hud"));
        ui_new::UI_GfxStartup();
        UITOOL_FOLDER_MOVIES movies(dir);
        ui_new::GFX_GetManager()->SetFileOpener(&movies);
        {
            ui_new::UI_MANAGER ui;
            ui.SetEnabled(true);
            ui.ApplyScreenSize();
            ui_new::UI_GFX_FRAME* movie = UitoolMakeMovieFrame(options.frame);
            if (movie) {
                ui.SetRootFrame(movie);
                // Frame f at f frame times: the first update plays frame 1,
                // the Nth frame N; videos move at their own rates.
                const float stageRate = movie->GetView() ? movie->GetView()->GetMovieDef().GetFrameRate() : 0.0f;
                const double rate = stageRate > 0.0f ? double(stageRate) : 30.0;
                ui_new::UI_GFX_FRAME::SetClock(&RenderClock);
                for (int f = 0; f < options.frames; ++f) {
                    gRenderMs = 1000 + uint32_t(std::lround(f * 1000.0 / rate));
                    movie->Update();
                    dsEVENT_MGR::ProcessEvents();
                }
                ui_new::UI_GFX_FRAME::SetClock(nullptr);
                gfx::gfxRENDERER& kit = *ui_new::GFX_GetManager()->GetRenderer();
                const int64_t batches = kit.GetBatchCount(), glyphs = kit.GetGlyphCount();
                kit.ResetStats();
                if (movie->GetView() && DrawAndWrite(ui, options.out)) {
                    std::printf("uitool: %s: %lld batches, %lld draw calls, %lld glyphs -> %s\n", options.frame,
                                static_cast<long long>(kit.GetBatchCount() - batches),
                                static_cast<long long>(kit.GetStats().drawCalls),
                                static_cast<long long>(kit.GetGlyphCount() - glyphs), options.out);
                    status = 0;
                }
            }
            // The frame goes with the manager, before the kit.
        }
        ui_new::GFX_GetManager()->SetFileOpener(nullptr);
        ui_new::UI_GfxShutdown();
    }
    StopVideo();
    gsrSetRenderer(nullptr);
    return UitoolEnd(status);
}
