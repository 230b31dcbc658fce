// The kit renderer and its textures on the recording null device: kit
// calls merged into UI-pass batches, each batch one draw, with the state
// the device had at that draw.
#include <gtest/gtest.h>

#include <cstring>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/ds/ds_event.h"
#include "engine/pass/vid_pass_ui.h"
#include "engine/picture/pct_picture.h"
#include "engine/ui/ui_gfx_image.h"
#include "engine/ui/ui_gfx_renderer.h"
#include "engine/ui/ui_gfx_texture.h"
#include "engine/video/d3d9/d3d_driver_interface.h"
#include "engine/video/txm_manager.h"
#include "platform/uikit/plt_ui_font.h"
#include "platform/uikit/plt_ui_font_cache.h"
#include "tests/draw/vid_ord_fixture.h"
#include "tests/pass/pass_shader_cache.h"

namespace {

using gfx::gfxRENDERER;

// Builds the renderer on the recording device with everything it draws through: the UI pass, its
// shaders and a texture manager. A test makes textures, draws between Begin and EndDisplay, and
// then reads the snapshots and the renderer's statistics.
struct GfxRenderer : tvxtest::OrdDeviceFixture {
    void SetUp() override
    {
        tvxtest::OrdDeviceFixture::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so this one has to
        // stop by itself before it uses the driver.
        if (HasFatalFailure())
            return;
        vidSetPass(vidPASS_INDEX_UI, vidGetPassUi());
        ASSERT_TRUE(shaders.Install("gfx_renderer", driver->CreateShaderCompiler()));
        textures = driver->CreateTextureManager();
        ASSERT_NE(textures, nullptr);
        // Set before the renderer is made, because the renderer's video plane textures are found
        // in this manager afterwards.
        txmSetManager(textures);
        renderer = std::make_unique<gfxRENDERER>();
        creator = std::make_unique<ui_new::implGFX_IMAGE_CREATOR>(*renderer);
        driver->BeginScene();
        // Keeps a snapshot of each draw without logging single device calls; the text test turns
        // the first argument on because it counts them.
        system->SetRecording(false, true);
    }
    // Runs against the order of SetUp: images before the creator, the creator before the renderer
    // it refers to, and the manager is unset before it is deleted. The driver is checked since
    // TearDown also runs after a failed SetUp.
    void TearDown() override
    {
        if (driver)
            driver->EndScene();
        images.clear();
        creator.reset();
        renderer.reset();
        ClearDrawData();
        shaders.Remove();
        txmSetManager(nullptr);
        delete textures;
        tvxtest::OrdDeviceFixture::TearDown();
        // The UI tests of this program start their own event manager.
        dsEVENT_MGR::Destroy();
    }
    // Creates the texture in memory at 32 by 32, so no file is needed and later tests can
    // recognise it by its width.
    txmTEXTURE* Texture(const char* name)
    {
        txmTEXTURE* texture = textures->GetTexture(name, txmFLAG_GENERATED, false);
        EXPECT_NE(texture, nullptr);
        if (texture) {
            EXPECT_TRUE(texture->Create(32, 32, 1, 0, 1, 1));
        }
        return texture;
    }
    // The kit texture of a movie's image file.
    gfx::gfxTEXTURE* Image(const char* file)
    {
        // The list keeps the image alive until TearDown; the raw texture pointer returned below
        // depends on it.
        images.push_back(creator->CreateImage(file));
        auto* info = dynamic_cast<ui_new::implGFX_IMAGE_INFO*>(images.back().get());
        return info ? info->GetTexture() : nullptr;
    }
    void Begin()
    {
        pltUI_VIEWPORT viewport;
        viewport.bufferWidth = viewport.width = 1024;
        viewport.bufferHeight = viewport.height = 768;
        renderer->BeginDisplay(viewport, 1024.0f, 768.0f, 1.0f);
    }
    // `n` vertices along x, one triangle over the first three.
    void Triangles(int32_t n)
    {
        vertices.assign(size_t(n), gfx::gfxXY16_VERTEX{0, 0});
        // x starts again at 2000 to stay within 16 bits, so vertex 65535 gets 1535; y runs through
        // 0, 20 and 40.
        for (int32_t i = 0; i < n; ++i)
            vertices[size_t(i)] = {int16_t(i % 2000), int16_t(i % 3 * 20)};
        // Only three vertices are used, but the call still brings in all n of them. That lets a
        // test fill a batch up to its vertex limit with a single triangle.
        static const uint16_t kTriangle[3] = {0, 1, 2};
        renderer->SetVertexData(vertices.data(), n, gfx::gfxVERTEX_XY16I);
        renderer->SetIndexData(kTriangle, 3, gfx::gfxINDEX_16);
        renderer->DrawIndexedTriList(0, 0, n, 0, 1);
    }
    void Lines()
    {
        // Three points, so two lines.
        static const gfx::gfxXY16_VERTEX kStrip[3] = {{0, 0}, {200, 0}, {200, 200}};
        renderer->SetVertexData(kStrip, 3, gfx::gfxVERTEX_XY16I);
        renderer->DrawLineStrip(0, 2);
    }
    // Holds the draws since the last ClearLog; tests that run several cases clear it first so that
    // the sizes fit one case.
    const std::vector<d3d9DRAW_SNAPSHOT>& Draws() const { return system->Snapshots(); }

    tvxtest::PASS_SHADER_CACHE shaders;
    txmMANAGER* textures = nullptr;
    std::unique_ptr<gfxRENDERER> renderer;
    std::unique_ptr<ui_new::implGFX_IMAGE_CREATOR> creator;
    std::vector<std::shared_ptr<pltUI_IMAGE>> images;
    std::vector<gfx::gfxXY16_VERTEX> vertices;
};

TEST_F(GfxRenderer, CallsOfOneStateMergeUntilTheTextureChanges)
{
    Texture("first");
    Texture("second");
    gfx::gfxTEXTURE* first = Image("first.dds");
    gfx::gfxTEXTURE* second = Image("second.dds");
    // The order of the calls is kept: in "back and forth" the third call has the first one's
    // texture again but is not joined to it across the second, which makes three draws and two
    // changes.
    struct CASE {
        const char* name;
        gfx::gfxTEXTURE* textures[3];
        int draws;
        int textureChanges;
    } cases[] = {
        {"one texture", {first, first, first}, 1, 0},
        {"two textures", {first, second, nullptr}, 2, 1},
        {"back and forth", {first, second, first}, 3, 2},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // The device log and the renderer's statistics are separate counts and each must be reset.
        system->ClearLog();
        renderer->ResetStats();
        Begin();
        for (gfx::gfxTEXTURE* texture : c.textures) {
            if (!texture)
                continue;
            gfx::gfxFILL_TEXTURE fill;
            fill.texture = texture;
            renderer->FillStyleBitmap(fill);
            Triangles(4);
        }
        renderer->EndDisplay();
        // Read after EndDisplay, which draws the batch still open; with one texture that is the
        // only draw there is.
        EXPECT_EQ(renderer->GetStats().drawCalls, c.draws);
        EXPECT_EQ(renderer->GetStats().textureChangeDraws, c.textureChanges);
        ASSERT_EQ(Draws().size(), size_t(c.draws));
        // Each draw samples its own texture at the pass's texture stage.
        EXPECT_EQ(Draws()[0].textures[d3d9SamplerSlot(3)], first->GetEngineTexture()->deviceTexture->GetId());
        if (c.draws > 1) {
            EXPECT_EQ(Draws()[1].textures[d3d9SamplerSlot(3)], second->GetEngineTexture()->deviceTexture->GetId());
        }
    }
}

TEST_F(GfxRenderer, NormalAndLayerKeepTheEnclosingBlendMode)
{
    // The device's blend states of one red fill under the pushed modes.
    auto blendOf = [&](std::vector<pltUI_BLEND_MODE> modes) {
        system->ClearLog();
        Begin();
        for (pltUI_BLEND_MODE mode : modes)
            renderer->PushBlendMode(mode);
        renderer->FillStyleColor(0xFF0000FFu);
        Triangles(3);
        renderer->EndDisplay();
        // The modes are popped after the display, one for each push, so that every call starts
        // from the same empty stack.
        for (size_t i = 0; i < modes.size(); ++i)
            renderer->PopBlendMode();
        EXPECT_EQ(Draws().size(), 1u);
        // The EXPECT above does not stop the lambda, so an empty list gives a blank snapshot here
        // rather than a read past its end.
        const d3d9DRAW_SNAPSHOT shot = Draws().empty() ? d3d9DRAW_SNAPSHOT() : Draws().back();
        return std::vector<uint32_t>{shot.renderStates[D3DRS_SRCBLEND], shot.renderStates[D3DRS_DESTBLEND],
                                     shot.renderStates[D3DRS_BLENDOP]};
    };
    const std::vector<uint32_t> multiply = blendOf({pltUI_BLEND_MULTIPLY});
    const std::vector<uint32_t> normal = blendOf({});
    // If the two were equal, the comparisons below would hold whatever the renderer did.
    EXPECT_NE(multiply, normal);
    EXPECT_EQ(blendOf({pltUI_BLEND_MULTIPLY, pltUI_BLEND_NORMAL}), multiply);
    EXPECT_EQ(blendOf({pltUI_BLEND_MULTIPLY, pltUI_BLEND_LAYER}), multiply);
    EXPECT_EQ(blendOf({pltUI_BLEND_NORMAL}), normal);
    // After the pops the enclosing mode is back.
    EXPECT_EQ(blendOf({}), normal);
}

// One colour channel of the draw's blend: the pixel shader's output (the
// constant colour, multiplied by its alpha when the shader pre-multiplies)
// combined with the destination by the device's factors and operation.
float BlendChannel(const d3d9DRAW_SNAPSHOT& draw, int channel, float destination)
{
    const float* colour = draw.psConstants[37];
    const bool premultiplied =
        std::find(draw.psDefines.begin(), draw.psDefines.end(), "PREMULTIPLY_ALPHA") != draw.psDefines.end();
    // Blue 1 with alpha 0.5 gives 0.5 here when the shader pre-multiplies, to go with a source
    // factor of one. Otherwise it stays 1, and a source factor of alpha makes the 0.5 below. Both
    // together would give 0.25.
    const float source = premultiplied ? colour[channel] * colour[3] : colour[channel];
    auto factor = [&](uint32_t blend) {
        switch (blend) {
        case D3DBLEND_ZERO: return 0.0f;
        case D3DBLEND_ONE: return 1.0f;
        case D3DBLEND_SRCALPHA: return colour[3];
        case D3DBLEND_INVSRCALPHA: return 1.0f - colour[3];
        // A factor this function does not model fails the test at once and is not quietly taken as
        // zero.
        default: ADD_FAILURE() << "blend factor " << blend; return 0.0f;
        }
    };
    const float s = source * factor(draw.renderStates[D3DRS_SRCBLEND]);
    const float d = destination * factor(draw.renderStates[D3DRS_DESTBLEND]);
    switch (draw.renderStates[D3DRS_BLENDOP]) {
    case D3DBLENDOP_ADD: return std::clamp(s + d, 0.0f, 1.0f);
    // The reversed subtraction takes the source from the destination. The clamp keeps the result
    // within the range a colour channel can show.
    case D3DBLENDOP_REVSUBTRACT: return std::clamp(d - s, 0.0f, 1.0f);
    default: ADD_FAILURE() << "blend operation " << draw.renderStates[D3DRS_BLENDOP]; return 0.0f;
    }
}

// A half-transparent blue fill over a destination: the shader's output
// and the device's blend together weigh the colour by its alpha once, in
// the pre-multiplied blend of "normal" as in "add" and "subtract", which
// take the colour as it is.
TEST_F(GfxRenderer, SeeThroughColoursWeighByTheirAlphaOnce)
{
    // The colour has blue full and alpha 0x80, about one half. Normal over 1 gives blue 0.5 + 0.5
    // = 1 and red 0 + 0.5 = 0.5; add over 0.25 gives blue 0.5 + 0.25 = 0.75 and leaves red alone;
    // subtract from 1 gives blue 1 - 0.5 = 0.5.
    const struct {
        pltUI_BLEND_MODE mode;
        float destination;   // every channel
        float blue;          // the blended blue channel
        float red;
    } cases[] = {
        {pltUI_BLEND_NORMAL, 0.0f, 0.5f, 0.0f},   {pltUI_BLEND_NORMAL, 1.0f, 1.0f, 0.5f},
        {pltUI_BLEND_ADD, 0.0f, 0.5f, 0.0f},      {pltUI_BLEND_ADD, 0.25f, 0.75f, 0.25f},
        {pltUI_BLEND_SUBTRACT, 1.0f, 0.5f, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " over " << c.destination);
        system->ClearLog();
        Begin();
        renderer->PushBlendMode(c.mode);
        renderer->FillStyleColor(0x0000FF80u);
        Triangles(3);
        renderer->EndDisplay();
        renderer->PopBlendMode();
        ASSERT_EQ(Draws().size(), 1u);
        const d3d9DRAW_SNAPSHOT& draw = Draws()[0];
        // 0x80 is 128 of 255, or 0.502, so the expected halves are off by about 0.002; one step of
        // a byte is room enough.
        EXPECT_NEAR(BlendChannel(draw, 2, c.destination), c.blue, 1.0f / 255.0f);
        EXPECT_NEAR(BlendChannel(draw, 0, c.destination), c.red, 1.0f / 255.0f);
    }
}

TEST_F(GfxRenderer, ALineStripSplitsTheTrianglesAroundIt)
{
    Begin();
    renderer->FillStyleColor(0x00FF00FFu);
    Triangles(3);
    Lines();
    Triangles(3);
    renderer->EndDisplay();
    // The triangles before and after have the same colour, yet joining them would move one set
    // across the lines and change what covers what.
    ASSERT_EQ(Draws().size(), 3u);
    // The merge figures count the calls that went into one batch, so 1 means nothing was joined.
    EXPECT_EQ(renderer->GetStats().maxTriangleMerge, 1);
    EXPECT_EQ(renderer->GetStats().maxLineMerge, 1);
    // The line batch draws as lines (two of a strip of two).
    EXPECT_EQ(Draws()[1].args[0], int64_t(D3DPT_LINELIST));
    EXPECT_EQ(Draws()[1].args[2], 2);
}

TEST_F(GfxRenderer, StripsOfOneBatchAreNotJoined)
{
    Begin();
    Lines();
    Lines();
    renderer->EndDisplay();
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(renderer->GetStats().maxLineMerge, 2);
    // Each strip of three points gives two lines, four together. A single strip over all six
    // points would draw five.
    EXPECT_EQ(Draws()[0].args[0], int64_t(D3DPT_LINELIST));
    EXPECT_EQ(Draws()[0].args[2], 4);   // no line from the first strip's end to the second's start
}

TEST_F(GfxRenderer, ABatchReachingSixteenBitIndicesStartsAnew)
{
    // Two calls share a batch only while their vertices add up to less than 65536: 32768 + 32767 =
    // 65535 merges, one more splits, and so does 65533 + 3. A single call of 65536 is still drawn
    // whole.
    struct CASE {
        int32_t first, second;
        int draws;
    } cases[] = {
        {32768, 32767, 1},
        {32768, 32768, 2},
        {65533, 3, 2},
        {65536, 0, 1},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " + " << c.second);
        system->ClearLog();
        renderer->ResetStats();
        Begin();
        renderer->FillStyleColor(0xFFFFFFFFu);
        Triangles(c.first);
        if (c.second)
            Triangles(c.second);
        renderer->EndDisplay();
        EXPECT_EQ(renderer->GetStats().drawCalls, c.draws);
    }
}

TEST_F(GfxRenderer, AMovieImageIsTheTextureOfItsLowerCaseBaseName)
{
    txmTEXTURE* fallback = Texture("__default__");
    // This built-in texture is what an image gets when no texture has its name, so it has to be
    // set before the images are created.
    textures->SetBuiltIn(txmBUILT_IN_FLAT_DIR_LIGHTMAP, fallback);
    txmTEXTURE* icon = Texture("hud_icon");
    // Folders go at either kind of slash, the extension goes, and the rest is lower-cased:
    // "Textures/HUD_Icon.dds" becomes "hud_icon". A name without a folder or an extension works as
    // well.
    struct CASE {
        const char* file;
        txmTEXTURE* drawn;
    } cases[] = {
        {"Textures/HUD_Icon.dds", icon},
        {"HUD_ICON", icon},
        {"Textures\\hud_icon.tga", icon},
        {"Textures/HUD_Icon_Missing.dds", fallback},
        {"", fallback},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.file);
        system->ClearLog();
        gfx::gfxTEXTURE* texture = Image(c.file);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetEngineTexture(), c.drawn);
        // The size comes from the texture behind the image, which Texture made 32 wide.
        EXPECT_EQ(images.back()->GetWidth(), 32);
        Begin();
        renderer->DrawImage(pltUI_RECT{10.0f, 10.0f, 64.0f, 64.0f}, *images.back(), 1.0f);
        renderer->EndDisplay();
        ASSERT_EQ(Draws().size(), 1u);
        EXPECT_EQ(Draws()[0].textures[d3d9SamplerSlot(3)], c.drawn->deviceTexture->GetId());
    }
}

TEST_F(GfxRenderer, AnUpdatableTextureUploadsOncePerChangedFrame)
{
    std::unique_ptr<pltUI_TEXTURE> kit = renderer->CreateUpdatableTexture(64, 32);
    ASSERT_NE(kit, nullptr);
    auto* texture = dynamic_cast<gfx::gfxTEXTURE*>(kit.get());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(renderer->GetStats().pictureObjects, 1);
    // One byte for each texel, 2048 in all.
    EXPECT_EQ(renderer->GetStats().pictureBytes, 64 * 32);
    // Two rows of two texels, 255 and 128 above 64 and 32; four different values show which source
    // texel landed where.
    const uint8_t glyph[4] = {255, 128, 64, 32};
    const pltUI_GLYPH_QUAD quad = {0.0f, 0.0f, 8.0f, 8.0f, 0.0f, 0.0f, 1.0f, 1.0f};
    auto frame = [&]() {
        Begin();
        renderer->DrawGlyphs(*kit, &quad, 1, 0xFFFFFFFFu);
        renderer->EndDisplay();
    };
    // Two updates before the first draw must cost one upload, and the unchanged second frame none.
    kit->Update(0, 0, 2, 2, glyph, 2);
    kit->Update(10, 5, 2, 2, glyph, 2);
    frame();
    EXPECT_EQ(texture->GetUploadCount(), 1);
    frame();
    EXPECT_EQ(texture->GetUploadCount(), 1);
    kit->Update(62, 30, 2, 2, glyph, 2);
    frame();
    EXPECT_EQ(texture->GetUploadCount(), 2);
    // Both updates reached the picture.
    const uint8_t* pixels = pctPICTURE::LevelData(texture->GetPicture(), 0);
    EXPECT_EQ(pixels[0], 255);
    // A texel lies at y * 64 + x. The second update began at (10, 5), so (11, 5) holds the second
    // value of its top row.
    EXPECT_EQ(pixels[5 * 64 + 11], 128);
    // The third update began at (62, 30) and ends exactly in the last corner, (63, 31), with its
    // last value.
    EXPECT_EQ(pixels[31 * 64 + 63], 32);
    // A rectangle leaving the texture is clipped to it.
    kit->Update(63, 0, 2, 1, glyph, 2);
    EXPECT_EQ(pixels[63], 255);
    kit->Update(-1, 0, 2, 1, glyph, 2);
    // Clipping on the left also skips the source: 255 falls outside at x = -1, and texel 0 takes
    // the 128 that belongs there.
    EXPECT_EQ(pixels[0], 128);
    kit->Update(0, 31, 1, 2, glyph, 1);
    // Only the first of the two rows fits at y = 31; the source pitch is 1 here, as the piece is
    // one texel wide.
    EXPECT_EQ(pixels[31 * 64], 255);
    ASSERT_EQ(Draws().size(), 3u);
    EXPECT_EQ(Draws()[0].textures[d3d9SamplerSlot(3)], texture->GetEngineTexture()->deviceTexture->GetId());
    // texture and pixels both point into this object and must not be used after it.
    kit.reset();
    EXPECT_EQ(renderer->GetStats().pictureObjects, 0);
    EXPECT_EQ(renderer->GetStats().pictureBytes, 0);
}

TEST_F(GfxRenderer, TexturesLeaveTheStatisticsAsTheyFoundThem)
{
    Texture("hud_icon");
    const gfx::gfxRENDER_STATS before = renderer->GetStats();
    std::unique_ptr<gfx::gfxTEXTURE> updatable = renderer->CreateTexture();
    std::unique_ptr<gfx::gfxTEXTURE> file = renderer->CreateTexture();
    // The refused call must leave the object untouched, since the next line sets up the same
    // texture with a valid usage.
    EXPECT_FALSE(updatable->InitDynamic(16, 16, gfx::gfxIMAGE_FORMAT_ALPHA, 1, 1));   // not a usage
    EXPECT_TRUE(updatable->InitDynamic(16, 16, gfx::gfxIMAGE_FORMAT_ALPHA, 1, gfx::gfxTEXTURE_USAGE_UPDATABLE));
    EXPECT_TRUE(file->InitFromFile("hud_icon.dds"));
    // Makes sure the updatable texture has reached the device before its bytes are compared.
    updatable->EnsureUploaded();
    EXPECT_GT(renderer->GetStats().textureBytes, before.textureBytes);
    updatable.reset();
    file.reset();
    // Compared with the figures from the start and not with zero, so the test holds whatever else
    // the renderer already counts.
    EXPECT_EQ(renderer->GetStats().textureObjects, before.textureObjects);
    EXPECT_EQ(renderer->GetStats().textureBytes, before.textureBytes);
}

TEST_F(GfxRenderer, TheVideoPlanesAreMadeOnceAtTheirSizes)
{
    const char* names[4] = {"gfx_video_texture_Y", "gfx_video_texture_U", "gfx_video_texture_V", "gfx_video_texture_A"};
    // Y and A have the full width, U and V half of it.
    const int32_t widths[4] = {852, 426, 426, 852};
    for (int plane = 0; plane < 4; ++plane) {
        SCOPED_TRACE(names[plane]);
        txmTEXTURE* texture = textures->FindTexture(names[plane]);
        ASSERT_NE(texture, nullptr);
        // The renderer must hand out the very texture the manager knows by that name, not a second
        // one.
        EXPECT_EQ(renderer->GetVideoPlane(plane), texture);
        EXPECT_EQ(texture->GetWidth(), widths[plane]);
    }
    // The video texture's glyphs draw the frame's four planes.
    std::unique_ptr<gfx::gfxTEXTURE> video = renderer->CreateVideoTexture();
    ASSERT_TRUE(video->InitDynamic(852, 472, gfx::gfxIMAGE_FORMAT_VIDEO_ALPHA, 1, gfx::gfxTEXTURE_USAGE_VIDEO));
    EXPECT_EQ(video->GetEngineTexture(), renderer->GetVideoPlane(0));
    // The rectangle is given at twenty units to the pixel, so 852 pixels are 17040.
    const gfx::gfxBITMAP_DESC frame = {0, 0, 852 * 20, 472 * 20, 0, 0, 1, 1, 0xFFFFFFFFu};
    Begin();
    renderer->DrawBitmaps(&frame, 0, 1, video.get(), gfx::gfxMATRIX());
    renderer->EndDisplay();
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_NE(Draws()[0].textures[d3d9SamplerSlot(5)], 0u);
    EXPECT_NE(Draws()[0].textures[d3d9SamplerSlot(7)], 0u);
}

// A decoded frame reaches the Y, U and V plane textures once it is drawn;
// the alpha plane, written whole when a video with alpha is made, is not
// handed out to the frame nor copied over with it, so it keeps the video's
// opaque rectangle.
TEST_F(GfxRenderer, AVideoFrameFillsItsThreePlanesAndLeavesTheAlphaAsTheVideoMadeIt)
{
    std::unique_ptr<gfx::gfxTEXTURE> video = renderer->CreateVideoTexture();
    // The video is smaller than the planes it is stored in, so the alpha plane has an inside and
    // an outside to check.
    ASSERT_TRUE(video->InitDynamic(100, 50, gfx::gfxIMAGE_FORMAT_VIDEO_ALPHA, 1, gfx::gfxTEXTURE_USAGE_VIDEO));
    pltUI_VIDEO_PLANE planes[4];
    ASSERT_TRUE(renderer->MapVideo(planes));
    EXPECT_EQ(planes[3].pixels, nullptr);
    // A different value for each plane, so that planes swapped on the way would show.
    const uint8_t values[3] = {0x51, 0x62, 0x73};
    for (int plane = 0; plane < 3; ++plane) {
        ASSERT_NE(planes[plane].pixels, nullptr);
        // Filled row by row, because the pitch may be larger than the width.
        for (int32_t row = 0; row < planes[plane].height; ++row)
            std::memset(planes[plane].pixels + int64_t(row) * planes[plane].pitch, values[plane],
                        size_t(planes[plane].width));
    }
    // The planes must be given back before the draw that copies them to the textures.
    renderer->UnmapVideo();
    const gfx::gfxBITMAP_DESC frame = {0, 0, 100 * 20, 50 * 20, 0, 0, 1, 1, 0xFFFFFFFFu};
    Begin();
    renderer->DrawBitmaps(&frame, 0, 1, video.get(), gfx::gfxMATRIX());
    renderer->EndDisplay();
    ASSERT_EQ(Draws().size(), 1u);
    auto texel = [&](int plane, int32_t x, int32_t y) {
        txmTEXTURE* texture = renderer->GetVideoPlane(plane);
        int32_t pitch = 0;
        const uint8_t* pixels = texture->Lock(0, 0, pitch);
        // A lock that fails gives -1, which no byte can equal, so the comparison fails and nothing
        // is read through null.
        const int value = pixels ? pixels[int64_t(y) * pitch + x] : -1;
        texture->Unlock(0);
        return value;
    };
    for (int plane = 0; plane < 3; ++plane)
        EXPECT_EQ(texel(plane, 5, 5), values[plane]) << "plane " << plane;
    EXPECT_EQ(texel(3, 5, 5), 255);     // inside the video
    // The last texel of the 852 by 472 plane, far outside the 100 by 50 video.
    EXPECT_EQ(texel(3, 851, 471), 0);   // outside it
}

TEST_F(GfxRenderer, ALineOfTextDrawsFromOnePageUploadedOnce)
{
    std::vector<uint8_t> bytes;
    pltUI_DISK_FILE_OPENER disk;
    // The font is a real file, and the test stops here if it cannot be read.
    ASSERT_EQ(disk.Read("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", pltUI_FONT_MAX_BYTES, bytes), pltUI_OPEN_OK);
    std::shared_ptr<pltUI_FONT> font = pltUI_FONT::Create("sans", std::move(bytes), nullptr);
    ASSERT_NE(font, nullptr);
    std::vector<pltUI_FONT::GLYPH> glyphs;
    font->ShapeLine("TORVEXION DEMO", 20.0f, &glyphs);
    pltUI_FONT_CACHE cache;
    // The cache makes its pages through the renderer, 256 by 256 each, so they appear in the
    // renderer's picture statistics.
    cache.Configure(renderer.get(), 256, 256);
    // Single calls are logged from here on, because the uploads are counted below; the log is then
    // cleared so that only the two frames count.
    system->SetRecording(true, true);
    system->ClearLog();
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        Begin();
        cache.BeginDisplay();
        // Nine letters and four make 13 glyphs; the shaped line also holds the space between them.
        EXPECT_EQ(cache.DrawLine(*font, 20.0f, 0xFF8000C0u, 10.0f, 40.0f, glyphs), 13u);   // the space has no ink
        renderer->EndDisplay();
    }
    EXPECT_EQ(cache.GetPageCount(), 1);
    ASSERT_EQ(Draws().size(), 2u);
    // The second frame finds its glyphs already in the page and draws from the same texture.
    EXPECT_EQ(Draws()[0].textures[d3d9SamplerSlot(3)], Draws()[1].textures[d3d9SamplerSlot(3)]);
    EXPECT_NE(Draws()[0].textures[d3d9SamplerSlot(3)], 0u);
    // One upload of the page's one level, before the first draw.
    EXPECT_EQ(system->CountCalls(d3d9OP_LockRect), 1u);
    // The whole line reaches the renderer as one glyph call, so there was nothing to merge.
    EXPECT_EQ(renderer->GetStats().maxGlyphMerge, 1);
    // Clearing releases the page while the renderer that counts it still exists.
    cache.Clear();
    EXPECT_EQ(renderer->GetStats().pictureObjects, 0);
}

}   // namespace
