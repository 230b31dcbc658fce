// A movie's video item on the recording null device: the video file found
// by the kit's file opener, decoded into the renderer's video planes and
// drawn from them; a video that cannot be decoded leaves them black.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/ds/ds_event.h"
#include "engine/fio/fio_system.h"
#include "engine/pass/vid_pass_ui.h"
#include "engine/ui/ui_gfx_file.h"
#include "engine/ui/ui_gfx_renderer.h"
#include "engine/video/d3d9/d3d_driver_interface.h"
#include "engine/video/txm_manager.h"
#include "platform/uikit/plt_ui_movie.h"
#include "tests/draw/vid_ord_fixture.h"
#include "tests/movie/movie_maker.h"
#include "tests/pass/pass_shader_cache.h"
#include "tests/platform_uikit/plt_ui_test_support.h"

namespace {

// Fixture for the tests below. SetUp builds the UI pass, shaders, texture manager, renderer and
// file opener, then leaves a scene open; Play writes and loads a movie; Plane and Draws each
// display the view and look at the result. The tests own view and def through these members, and
// TearDown releases whatever is still set.
struct GfxVideo : tvxtest::OrdDeviceFixture {
    void SetUp() override
    {
        tvxtest::OrdDeviceFixture::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the code below would go on with a driver that may not exist.
        if (HasFatalFailure())
            return;
        vidSetPass(vidPASS_INDEX_UI, vidGetPassUi());
        ASSERT_TRUE(shaders.Install("gfx_video", driver->CreateShaderCompiler()));
        textures = driver->CreateTextureManager();
        ASSERT_NE(textures, nullptr);
        txmSetManager(textures);
        renderer = std::make_unique<gfx::gfxRENDERER>();
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // Each test gets a folder of its own name, cleared first so files left by an interrupted
        // run cannot be found by the opener.
        folder = std::filesystem::path(::testing::TempDir()) / (std::string("uivideo_") + test->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "gfx");
        std::filesystem::create_directories(folder / "video");
        ui_new::GFX_FILE_FOLDERS folders;
        folders.movies = (folder / "gfx/").string().c_str();
        folders.videos = (folder / "video/").string().c_str();
        opener = std::make_unique<ui_new::QuarnGFxFileOpener>(folders);
        loader.SetFileOpener(opener.get());
        pltUI_RENDER_CONFIG config;
        config.renderer = renderer.get();
        loader.SetRenderConfig(config);
        driver->BeginScene();
        system->SetRecording(false, true);
    }
    void TearDown() override
    {
        // A test that stopped at an assertion leaves these set; the view goes before the
        // definition it was created from.
        if (view)
            view->Release();
        if (def)
            def->Release();
        // The loader's config holds a raw pointer to the renderer, so it is emptied before the
        // renderer is destroyed.
        loader.SetRenderConfig(pltUI_RENDER_CONFIG());
        if (driver)
            driver->EndScene();
        renderer.reset();
        ClearDrawData();
        shaders.Remove();
        // The global manager pointer is cleared before the object behind it is deleted.
        txmSetManager(nullptr);
        delete textures;
        tvxtest::OrdDeviceFixture::TearDown();
        dsEVENT_MGR::Destroy();
        std::filesystem::remove_all(folder);
    }

    // A movie with the video src at (10, 20), 320 x 240, made into a view.
    void Play(const char* src, const char* more = "")
    {
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before CreateMovie reads it. The extra text ends up on the video's own line.
        std::ofstream(folder / "gfx/video.gfx")
            << "gfx 1\nstage 640 480 30\nvideo intro x=10 y=20 w=320 h=240 src=\"" << src << "\" " << more << "\n";
        std::string error;
        def = loader.CreateMovie("video", nullptr, &error);
        // This leaves only Play, with view still null, which is why callers check view again.
        ASSERT_NE(def, nullptr) << error;
        view = def->CreateInstance();
    }
    // A plane's byte at (x, y) once the view is drawn: the planes take the
    // decoded frame when a video is drawn.
    int Plane(int plane, int x, int y) const
    {
        // Without a view the planes are read as the renderer holds them.
        if (view)
            view->Display();
        txmTEXTURE* texture = renderer->GetVideoPlane(plane);
        int32_t pitch = 0;
        uint8_t* pixels = texture ? texture->Lock(0, 0, pitch) : nullptr;
        // Rows are pitch bytes apart, which may exceed the width. A missing texture or failed lock
        // gives -1, outside the byte range.
        const int value = pixels ? pixels[y * pitch + x] : -1;
        if (pixels)
            texture->Unlock(0);
        return value;
    }
    void ExpectBlack(int x, int y) const
    {
        // Black in video range is luma 16 with both chroma values at 128. The chroma planes have
        // half the resolution, so luma (400, 300) is checked at (200, 150).
        EXPECT_EQ(Plane(0, x, y), 16) << x << ", " << y;
        EXPECT_EQ(Plane(1, x / 2, y / 2), 128);
        EXPECT_EQ(Plane(2, x / 2, y / 2), 128);
    }
    size_t Draws()
    {
        system->Snapshots();
        // The count is taken before Display, so the result is only what this one display adds.
        const size_t before = system->Snapshots().size();
        view->Display();
        return system->Snapshots().size() - before;
    }

    uikittest::KIT_SYSTEM kit;
    tvxtest::PASS_SHADER_CACHE shaders;
    txmMANAGER* textures = nullptr;
    std::unique_ptr<gfx::gfxRENDERER> renderer;
    std::filesystem::path folder;
    std::unique_ptr<ui_new::QuarnGFxFileOpener> opener;
    // Declared after opener and so destroyed before it, since the loader keeps a raw pointer to
    // it.
    pltUI_LOADER loader;
    pltUI_MOVIE_DEF* def = nullptr;
    pltUI_VIEW* view = nullptr;
};

TEST_F(GfxVideo, TheVideoPlanesAreBlackUntilAVideoDecodesIntoThem)
{
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{400, 300}, std::pair{851, 471}})
        ExpectBlack(x, y);
}

TEST_F(GfxVideo, DecodedFramesLandInThePlanesAtTheVideosFrameRate)
{
    // From its disk file, and from memory when the file system holds it
    // there (below the memory limit, no disk file).
    ASSERT_TRUE(tvxtest::MakeTestMovie((folder / "video/intro.usm").string(), 320, 240, 3));
    std::ifstream in(folder / "video/intro.usm", std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // No held.usm is written to the video folder, so that pass depends on this record.
    fioSYSTEM::Get().AddRecord("held.usm", bytes.data(), int32_t(bytes.size()), 0, false);
    for (const char* src : {"intro.usm", "held.usm"}) {
        SCOPED_TRACE(src);
        Play(src);
        ASSERT_NE(view, nullptr);
        view->Advance(0.0f, 0);
        // A lossy codec: the pattern within a few steps.
        for (const auto& [x, y] : {std::pair{8, 8}, std::pair{160, 120}, std::pair{300, 200}})
            EXPECT_NEAR(Plane(0, x, y), tvxtest::MovieY(x, y, 0), 6) << x << ", " << y;
        // Chroma (80, 60) belongs to luma (160, 120).
        EXPECT_NEAR(Plane(1, 80, 60), tvxtest::kMovieU, 4);
        EXPECT_NEAR(Plane(2, 80, 60), tvxtest::kMovieV, 4);
        // Outside the video's 320 x 240 the planes stay black.
        ExpectBlack(400, 300);
        // The next frame after 1/25 s (the stage's 1/30 s is not enough).
        view->Advance(1.0f / 30.0f, 0);
        EXPECT_NEAR(Plane(0, 8, 8), tvxtest::MovieY(8, 8, 0), 6);
        // The total is now 0.0333 + 0.01 = 0.0433 s, past 0.04 where frame 1 begins and well short
        // of 0.08.
        view->Advance(1.0f / 100.0f, 0);
        EXPECT_NEAR(Plane(0, 8, 8), tvxtest::MovieY(8, 8, 1), 6);
        // The item draws the planes: one draw with the four bound.
        ASSERT_EQ(Draws(), 1u);
        EXPECT_NE(system->Snapshots().back().textures[d3d9SamplerSlot(5)], 0u);
        EXPECT_NE(system->Snapshots().back().textures[d3d9SamplerSlot(7)], 0u);
        // Cleared after release so that the next Play starts fresh and TearDown does not release
        // them twice.
        view->Release();
        view = nullptr;
        def->Release();
        def = nullptr;
    }
    fioSYSTEM::Get().RemoveSource("held.usm");
}

TEST_F(GfxVideo, AtItsEndAVideoKeepsItsLastFrameOrStartsAgain)
{
    ASSERT_TRUE(tvxtest::MakeTestMovie((folder / "video/three.usm").string(), 64, 48, 3));
    for (const auto& [more, last] : {std::pair{"", 2}, std::pair{"loop=1", 0}}) {
        SCOPED_TRACE(more);
        Play("three.usm", more);
        ASSERT_NE(view, nullptr);
        view->Advance(0.0f, 0);
        // Three steps of 0.041 s make 0.123 s, just past the 0.12 s that three frames last.
        // Without looping frame 2 stays; with it frame 0 is back.
        for (int frame = 1; frame <= 3; ++frame)
            view->Advance(1.0f / 25.0f + 0.001f, 0);
        EXPECT_NEAR(Plane(0, 8, 8), tvxtest::MovieY(8, 8, last), 6);
        EXPECT_EQ(Draws(), 1u);
        view->Release();
        view = nullptr;
        def->Release();
        def = nullptr;
    }
}

TEST_F(GfxVideo, AVideoThatCannotBeDecodedLeavesThePlanesBlackAndSaysSoOnce)
{
    std::vector<char> garbage(4096);
    // A fixed seed gives the same bytes on every run.
    uint32_t seed = 7;
    for (char& c : garbage) {
        seed = seed * 1103515245u + 12345u;
        c = char(seed >> 16);
    }
    std::ofstream(folder / "video/bad.usm", std::ios::binary).write(garbage.data(), std::streamsize(garbage.size()));
    // Opening the stream is enough to create a file of zero bytes.
    std::ofstream(folder / "video/empty.usm", std::ios::binary);
    struct CASE {
        const char* src;
        const char* said;
    };
    const CASE cases[] = {
        {"bad.usm", "is no movie that can be decoded"},
        {"empty.usm", "is no movie that can be decoded"},
        {"missing.usm", "not found"},
        {"intro.swf", "not found"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.src);
        ::testing::internal::CaptureStderr();
        Play(c.src);
        ASSERT_NE(view, nullptr);
        // Several updates, so a message repeated on each one would be caught.
        for (int i = 0; i < 3; ++i)
            view->Advance(0.1f, 0);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(std::string("movie kit: video ") + c.src + ": "), std::string::npos) << said;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        // The first newline is the last character, so exactly one line was written. Empty output
        // would also pass here, as both sides become npos; the searches above rule that out.
        EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
        for (const auto& [x, y] : {std::pair{8, 8}, std::pair{160, 120}})
            ExpectBlack(x, y);
        // The failed item issues no draw at all, rather than drawing black planes.
        EXPECT_EQ(Draws(), 0u);
        view->Release();
        view = nullptr;
        def->Release();
        def = nullptr;
    }
}

}   // namespace
