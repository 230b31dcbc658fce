/*
 * Checks texture creation, format mapping, pixel upload and access, and device loss against a null
 * Direct3D 9 device. A test may alter the adapter description, then calls Start, which builds
 * system, driver and texture manager in that order; Stop takes them down in reverse and expects no
 * device object to be left. Textures come from the manager by name, and their contents are read
 * back through read-only locks and compared with generated pictures or fixed colours. The size
 * rule and the power curve are tested as plain functions without a device.
 */
#include "engine/video/d3d9/d3d_texture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/ds/ds_startup.h"
#include "engine/picture/pct_convert.h"
#include "engine/picture/pct_picture.h"
#include "engine/ps/ps_loader.h"
#include "engine/video/d3d9/d3d_adapter.h"
#include "engine/video/d3d9/d3d_driver_interface.h"
#include "engine/video/d3d9/d3d_drv_8.h"
#include "engine/video/txm_formats.h"
#include "platform/d3d9/d3d9_null.h"
#include "tests/support/source_path.h"
#include "tests/video/null_adapter_driver.h"

namespace {

// A running Direct3D driver over one null adapter (the default one unless
// the test changes `adapter` before Start), opened at 800 x 600, and its
// texture manager.
struct TexDevice : ::testing::Test {
    void SetUp() override
    {
        // The static makes the runtime start once per process, although the fixture is built anew
        // for each test.
        static const bool started = [] {
            dsDataRuntimeInit();
            return true;
        }();
        ASSERT_TRUE(started);
        // Each test begins from the default adapter, so changes made by one do not reach the next.
        adapter = d3d9DefaultNullAdapter();
    }
    void TearDown() override { Stop(); }
    // Starts and opens the driver; gpuClass >= 0 replaces the class the
    // adapter detection gave.
    void Start(int32_t gpuClass = -1)
    {
        system = new d3d9NULL_SYSTEM({adapter});
        dsSTRING reason;
        driver = tvxtest::DetectNullAdapter(system, reason);
        ASSERT_NE(driver, nullptr) << reason.CStr();
        // The class is replaced before StartDriver, so everything from start-up on sees the new
        // value.
        if (gpuClass >= 0)
            driver->GetCaps().gpuClass = gpuClass;
        ASSERT_TRUE(driver->StartDriver());
        const int32_t mode = driver->FindBestMode(800, 600);
        ASSERT_TRUE(mode >= 0 && driver->SetMode(mode, nullptr, 0, 0) && driver->Open());
        manager = driver->CreateTextureManager();
        ASSERT_NE(manager, nullptr);
    }
    // May be called twice or after a Start that failed halfway: pointers are cleared as they go,
    // so TearDown after an explicit Stop finds nothing left to do.
    void Stop()
    {
        // The manager goes first, while the driver whose device its textures live on still exists.
        delete manager;
        manager = nullptr;
        delete driver;
        driver = nullptr;
        if (system) {
            EXPECT_EQ(system->LiveObjects(), 0u);
            system->Release();
            system = nullptr;
        }
    }
    d3d9NULL_DEVICE* Null() const { return system->Device(); }
    txmD3D_TEX* Texture(const char* name, uint32_t flags = 0)
    {
        // Gives null if the manager's texture is not of the Direct3D class.
        return dynamic_cast<txmD3D_TEX*>(manager->GetTexture(name, flags));
    }
    // The bytes of a level of a 2-D device texture, read through a
    // read-only lock.
    static std::vector<uint8_t> LevelBytes(txmTEXTURE* texture, uint32_t level)
    {
        // The cast is valid for 2-D textures only; a cube texture must not be passed here.
        auto* plain = static_cast<d3d9TEXTURE*>(texture->deviceTexture);
        D3DSURFACE_DESC desc{};
        D3DLOCKED_RECT locked{};
        // Any failure returns an empty vector, which the size checks in the tests then catch.
        if (!plain || d3d9Failed(plain->GetLevelDesc(level, &desc)) ||
            d3d9Failed(plain->LockRect(level, &locked, nullptr, D3DLOCK_READONLY)))
            return {};
        // Rows are counted in the format's own units. A 16 x 16 DXT5 level has 4 rows of blocks at
        // a pitch of 64, which gives 256 bytes.
        const size_t size = size_t(locked.Pitch) * d3d9RowCount(desc.Format, desc.Height);
        std::vector<uint8_t> bytes(static_cast<uint8_t*>(locked.pBits), static_cast<uint8_t*>(locked.pBits) + size);
        plain->UnlockRect(level);
        return bytes;
    }

    d3d9NULL_ADAPTER adapter;
    d3d9NULL_SYSTEM* system = nullptr;
    d3dDRIVER* driver = nullptr;
    txmMANAGER* manager = nullptr;
};

// A picture deleted with its holder, its bytes a counting pattern.
struct TexPicture {
    TexPicture(int32_t format, int32_t side, int32_t levels, int32_t count = 1)
        : picture(pctPICTURE::CreateWithFormat(format, side, side, levels, count))
    {
        // Creation may have returned null, so the loop tests the picture before filling it.
        for (int32_t image = 0; picture && image < count; ++image) {
            const int64_t size = pctPICTURE::ImageSize(picture);
            // The i / 251 term breaks the 256-byte period of i * 7: byte 0 is 0, but byte 256 is
            // 1. Each further image starts 31 higher, so shifted rows or swapped faces do not
            // compare equal.
            for (int64_t i = 0; i < size; ++i)
                picture->images[image][i] = uint8_t((i * 7 + image * 31 + i / 251) & 0xFF);
        }
    }
    ~TexPicture() { pctPICTURE::Delete(picture); }
    pctPICTURE* picture;
};

// Packs a colour as 0xAARRGGBB, so one comparison covers all four channels and prints as one
// number.
uint32_t Argb(const pctCOLOR& c) { return uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }

using TexSizes = TexDevice;
using TexFormats = TexDevice;
using TexUploads = TexDevice;
using TexPixels = TexDevice;
using TexLifetime = TexDevice;

TEST(TexSizeRule, AdjustSizeFollowsTheDeviceLimits)
{
    // Sides grow to the next power of two, so 300 x 200 becomes 512 x 256, when a mip chain is
    // asked for or the caps demand it. The device maximum then limits them: 1000 x 3 with a
    // maximum width of 256 ends as 256 x 4. A square-only device gets the smaller side for both.
    struct {
        uint32_t caps, maxWidth, maxHeight;
        int32_t levels, width, height;
        int32_t expectWidth, expectHeight;
    } const cases[] = {
        {0, 2048, 2048, 255, 300, 200, 512, 256},   // a full chain: powers of two
        {0, 2048, 2048, 1, 300, 200, 300, 200},     // one level, no requirement
        {D3DPTEXTURECAPS_POW2, 2048, 2048, 1, 300, 200, 512, 256},
        {D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_NONPOW2CONDITIONAL, 2048, 2048, 1, 300, 200, 300, 200},
        {D3DPTEXTURECAPS_SQUAREONLY, 2048, 2048, 1, 512, 256, 256, 256},
        {0, 0, 0, 1, 512, 300, 256, 256},   // a reported maximum of 0 counts as 256
        {0, 256, 2048, 255, 1000, 3, 256, 4},
        {0, 2048, 2048, 255, 1, 1, 1, 1},
    };
    for (const auto& c : cases) {
        int32_t w = c.width, h = c.height;
        // The result tells whether either side changed; 300 x 200 with one level and no caps comes
        // back untouched and gives false.
        const bool changed = txmAdjustSize({c.caps, c.maxWidth, c.maxHeight}, c.levels, w, h);
        EXPECT_EQ(w, c.expectWidth) << c.width << "x" << c.height << " caps " << c.caps;
        EXPECT_EQ(h, c.expectHeight) << c.width << "x" << c.height << " caps " << c.caps;
        EXPECT_EQ(changed, c.expectWidth != c.width || c.expectHeight != c.height);
    }
}

TEST_F(TexSizes, CreationCorrectsTheSizeForTheDevice)
{
    // Set before Start, because the system is built from the adapter as it is at that moment.
    adapter.caps.MaxTextureWidth = 2048;
    Start();
    txmD3D_TEX* chain = Texture("sizes_chain");
    ASSERT_TRUE(chain->Create(300, 200, 255, 0, 1, 1));
    EXPECT_EQ(chain->width, 512);
    EXPECT_EQ(chain->height, 256);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(static_cast<d3d9TEXTURE*>(chain->deviceTexture)->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 512u);
    EXPECT_EQ(desc.Height, 256u);
    // 512 halves down to 1 in ten levels: the 255 asked for is cut to the full chain of the
    // corrected size, not of 300 x 200.
    EXPECT_EQ(chain->deviceTexture->GetLevelCount(), 10u);

    txmD3D_TEX* single = Texture("sizes_single");
    ASSERT_TRUE(single->Create(300, 200, 1, 0, 1, 1));
    EXPECT_EQ(single->width, 300);
    EXPECT_EQ(single->height, 200);
}

TEST_F(TexFormats, DepthAndTargetFormatsFollowTheAdapter)
{
    // A gpuClass of -1 keeps the detected class. The two booleans say whether the adapter offers
    // the NULL format and D24X8 textures, and f44 to f47 are the Direct3D formats expected for the
    // four engine formats checked below.
    struct {
        const char* what;
        int32_t gpuClass;
        const char* description;
        bool nullFormat, d24x8Texture;
        D3DFORMAT f44, f45, f46, f47;
    } const cases[] = {
        {"NV-class", -1, nullptr, true, true, D3DFMT_D16, D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_NULL},
        {"NV-class without NULL", -1, nullptr, false, true, D3DFMT_D16, D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_R5G6B5},
        {"ATI X1", 5, "Radeon X1950", true, true, D3DFMT_DF16, D3DFMT_DF24, D3DFMT_D24X8, D3DFMT_NULL},
        {"ATI other", 6, "Radeon HD 4850", true, true, D3DFMT_DF16, D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_NULL},
        {"ATI without D24X8 textures", 7, "Radeon HD 4850", true, false, D3DFMT_DF16, D3DFMT_D24S8, D3DFMT_DF24,
         D3DFMT_NULL},
        {"class 8", 8, nullptr, true, true, D3DFMT_UNKNOWN, D3DFMT_UNKNOWN, D3DFMT_D24X8, D3DFMT_NULL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Start again from the default, since the row before may have erased formats or renamed
        // the adapter.
        adapter = d3d9DefaultNullAdapter();
        if (c.description)
            std::snprintf(adapter.identifier.Description, sizeof adapter.identifier.Description, "%s", c.description);
        // Removing an entry makes the adapter report the format as unsupported, which forces the
        // fallback: R5G6B5 in place of NULL, DF24 in place of D24X8.
        std::erase_if(adapter.formats, [&](const d3d9NULL_FORMAT& f) {
            return (!c.nullFormat && f.format == D3DFMT_NULL) || (!c.d24x8Texture && f.format == D3DFMT_D24X8);
        });
        Start(c.gpuClass);
        // FormatToD3D is static yet answers for the device just started, so it is asked only after
        // Start.
        EXPECT_EQ(txmD3D_TEX::FormatToD3D(txmFORMAT_DEPTH16), c.f44);
        EXPECT_EQ(txmD3D_TEX::FormatToD3D(txmFORMAT_DEPTH24_STENCIL), c.f45);
        EXPECT_EQ(txmD3D_TEX::FormatToD3D(txmFORMAT_DEPTH24), c.f46);
        EXPECT_EQ(txmD3D_TEX::FormatToD3D(txmFORMAT_NO_COLOUR), c.f47);
        // A depth format the adapter has none of fails creation cleanly.
        txmD3D_TEX* depth = Texture("formats_depth", txmFLAG_DEPTH_TARGET);
        const bool made = depth->Create(256, 256, 1, txmFORMAT_DEPTH16, 1, 1);
        // Only the D16 rows can succeed: the null adapter offers no DF16, and the unknown format
        // cannot be created at all. The pointer and the created flag must agree with the result.
        EXPECT_EQ(made, c.f44 == D3DFMT_D16);
        EXPECT_EQ(depth->deviceTexture != nullptr, made);
        EXPECT_EQ((depth->flags & txmFLAG_CREATED) != 0, made);
        // A depth-only pass's colour target is made in the mapped format.
        txmD3D_TEX* colour = Texture("formats_colour", txmFLAG_NO_MIPS);
        ASSERT_TRUE(colour->Create(256, 256, 1, txmFORMAT_NO_COLOUR, 1, 1));
        D3DSURFACE_DESC desc{};
        static_cast<d3d9TEXTURE*>(colour->deviceTexture)->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.Format, c.f47);
        // A render target has to live in the default pool, which Direct3D 9 requires.
        EXPECT_EQ(desc.Usage, D3DUSAGE_RENDERTARGET);
        EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
        // Each row needs its own driver, so this one is closed before the next Start overwrites
        // the pointers.
        Stop();
    }
}

TEST_F(TexFormats, PictureFormatsMapAndTheBlockSwitchReplacesTheVendorOnes)
{
    // clang-format off
    const std::pair<int32_t, D3DFORMAT> map[] = {
        {0, D3DFMT_A8R8G8B8}, {3, D3DFMT_L8}, {5, D3DFMT_R5G6B5}, {10, D3DFMT_A8L8}, {12, D3DFMT_DXT1},
        {13, D3DFMT_DXT1}, {14, D3DFMT_DXT2}, {15, D3DFMT_DXT3}, {16, D3DFMT_DXT4}, {17, D3DFMT_DXT5},
        {22, D3DFMT_X8R8G8B8}, {36, D3DFMT_ATI2}, {37, D3DFMT_ATI1}, {38, D3DFMT_A32B32G32R32F},
        {39, D3DFMT_A16B16G16R16F}, {40, D3DFMT_A16B16G16R16}, {41, D3DFMT_G32R32F}, {42, D3DFMT_G16R16F},
        {43, D3DFMT_G16R16}, {48, D3DFMT_R32F}, {1, D3DFMT_UNKNOWN}, {18, D3DFMT_UNKNOWN}, {49, D3DFMT_UNKNOWN},
        {-1, D3DFMT_UNKNOWN},
    };
    // clang-format on
    for (const auto& [id, d3d] : map)
        EXPECT_EQ(txmFormatToD3D(id, txmDEVICE_FORMATS{}), d3d) << id;

    Start();
    for (int32_t switchOn = 1; switchOn >= 0; --switchOn) {
        // The settings are fetched, changed and set back whole, so the other fields keep their
        // values.
        vidSETTINGS settings = driver->GetCurrentSettings();
        settings.normalMapMode = switchOn;
        driver->SetCurrentSettings(settings);
        // With the switch on, the format stays as asked. With it off, 36 turns into 17 (DXT5) and
        // 37 into 12 (DXT1), and the texture's own format field must show the replacement.
        struct {
            int32_t format, expectOn, expectOff;
            D3DFORMAT d3dOn, d3dOff;
        } const cases[] = {{36, 36, 17, D3DFMT_ATI2, D3DFMT_DXT5}, {37, 37, 12, D3DFMT_ATI1, D3DFMT_DXT1}};
        for (const auto& c : cases) {
            txmD3D_TEX* texture = Texture(switchOn ? "vendor_on" : "vendor_off");
            // Both rows use one texture name, so what the first row created is dropped before the
            // second creates again.
            texture->Unload();
            ASSERT_TRUE(texture->Create(64, 64, 1, c.format, 1, 1));
            EXPECT_EQ(texture->format, switchOn ? c.expectOn : c.expectOff);
            EXPECT_EQ(texture->d3dFormat, switchOn ? c.d3dOn : c.d3dOff);
        }
    }
}

TEST_F(TexUploads, BlockChainsLandLevelByLevelByteExact)
{
    Start();
    for (const int32_t format : {17, 37, 36, 12}) {
        SCOPED_TRACE(format);
        TexPicture source(format, 2048, pctMipLevelCount(2048, 2048));
        ASSERT_NE(source.picture, nullptr);
        txmD3D_TEX* texture = Texture(("upload_" + std::to_string(format)).c_str());
        // No Create comes first: Upload makes the device texture itself from the picture's size
        // and format.
        ASSERT_TRUE(texture->Upload(source.picture, false));
        EXPECT_NE(texture->flags & txmFLAG_LOADED, 0u);
        // Down to 4 x 4: the smallest level of a block format.
        ASSERT_EQ(texture->deviceTexture->GetLevelCount(), 10u);
        for (uint32_t level = 0; level < 10; ++level) {
            const std::vector<uint8_t> bytes = LevelBytes(texture, level);
            const int64_t size = pctPICTURE::LevelSize(source.picture, int32_t(level));
            // Equal sizes also show that the locked rows carry no padding, which the single memcmp
            // below relies on.
            ASSERT_EQ(int64_t(bytes.size()), size) << level;
            EXPECT_EQ(std::memcmp(bytes.data(), pctPICTURE::LevelData(source.picture, int32_t(level)), size_t(size)), 0)
                << level;
        }
        // The memory figure counts the ten levels the texture really has, not the levels of the
        // picture.
        EXPECT_EQ(texture->memorySize, int32_t(pctMemory({pctMAGIC, 2048, 2048, 1, 1, 10, uint32_t(format)})));
    }
}

TEST_F(TexUploads, PicturesThatDoNotFitTheTextureFail)
{
    Start();
    // A cube picture of one face.
    txmD3D_TEX* cube = Texture("upload_cube", txmFLAG_CUBE);
    ASSERT_TRUE(cube->Create(32, 32, 1, 0, 6, 1));
    EXPECT_EQ(cube->deviceTexture->GetType(), D3DRTYPE_CUBETEXTURE);
    TexPicture oneFace(0, 32, 1, 1);
    // One image cannot fill six faces, so the upload is refused and the loaded flag stays clear.
    EXPECT_FALSE(cube->Upload(oneFace.picture, false));
    EXPECT_EQ(cube->flags & txmFLAG_LOADED, 0u);
    // Six faces land, each on its face.
    TexPicture sixFaces(0, 32, 1, 6);
    // The same texture takes a fitting picture after the refusal.
    ASSERT_TRUE(cube->Upload(sixFaces.picture, false));
    pctCOLOR texel{};
    for (int32_t face = 0; face < 6; ++face) {
        pctCOLOR expect{};
        pctPICTURE::GetPixel(sixFaces.picture, 5, 9, 0, expect, 0, face);
        // The faces differ by 31 per image in the test pattern, so a face that landed in the wrong
        // place shows a different colour.
        ASSERT_TRUE(cube->ReadPixel(5, 9, texel, face, 0));
        EXPECT_EQ(Argb(texel), Argb(expect)) << face;
    }
    // A picture larger than the created texture writes nothing past it.
    txmD3D_TEX* small = Texture("upload_small");
    ASSERT_TRUE(small->Create(16, 16, 1, 0, 1, 1));
    TexPicture large(0, 64, 1);
    EXPECT_FALSE(small->Upload(large.picture, false));
}

TEST_F(TexPixels, ReadAndWriteStayInsideTheLevelAndNeedAnActiveDevice)
{
    Start();
    txmD3D_TEX* texture = Texture("pixels");
    ASSERT_TRUE(texture->Create(8, 4, 1, 0, 1, 1));
    // The fields run alpha, red, green, blue, which is why the packed value below is 0x80102030.
    const pctCOLOR colour{0x80, 0x10, 0x20, 0x30};
    ASSERT_TRUE(texture->WritePixel(7, 3, colour, 0, 0));
    pctCOLOR read{};
    ASSERT_TRUE(texture->ReadPixel(7, 3, read, 0, 0));
    EXPECT_EQ(Argb(read), 0x80102030u);

    const std::vector<uint8_t> before = LevelBytes(texture, 0);
    // Each row is x, y, face and level, with one of them just outside an 8 x 4 texture that has
    // one face and one level.
    const int32_t outside[][4] = {{8, 0, 0, 0}, {0, 4, 0, 0}, {-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    for (const auto& o : outside) {
        // A known colour goes in first, so the white found afterwards must come from the failed
        // read itself.
        read = {1, 2, 3, 4};
        EXPECT_FALSE(texture->ReadPixel(o[0], o[1], read, o[2], o[3]));
        EXPECT_EQ(Argb(read), 0xFFFFFFFFu);
        EXPECT_FALSE(texture->WritePixel(o[0], o[1], colour, o[2], o[3]));
    }
    EXPECT_EQ(LevelBytes(texture, 0), before);

    // Block textures are never written a texel at a time.
    txmD3D_TEX* block = Texture("pixels_block");
    ASSERT_TRUE(block->Create(16, 16, 1, 17, 1, 1));
    EXPECT_FALSE(block->WritePixel(0, 0, colour, 0, 0));

    // The texture object is still there after Close, but with no active device reads give white
    // and false, and writes are refused.
    driver->Close();
    read = {};
    EXPECT_FALSE(texture->ReadPixel(7, 3, read, 0, 0));
    EXPECT_EQ(Argb(read), 0xFFFFFFFFu);
    EXPECT_FALSE(texture->WritePixel(0, 0, colour, 0, 0));
}

TEST_F(TexPixels, FillLevelAndMipColouringPaintWholeLevels)
{
    Start();
    txmD3D_TEX* texture = Texture("pixels_fill");
    ASSERT_TRUE(texture->LoadMipTestPattern());
    EXPECT_EQ(texture->width, 1024);
    // Nine levels run from 1024 down to 4, so level 8 is the last and measures 4 x 4.
    EXPECT_EQ(texture->deviceTexture->GetLevelCount(), 9u);
    pctCOLOR read{};
    ASSERT_TRUE(texture->ReadPixel(100, 200, read, 0, 0));
    EXPECT_EQ(Argb(read), 0xFFFF0000u);
    // Reads one 32-bit texel, counted from the start of the level. The bytes are copied out with
    // memcpy, so alignment does not matter.
    auto levelWord = [&](uint32_t level, size_t at) {
        const std::vector<uint8_t> bytes = LevelBytes(texture, level);
        uint32_t word = 0;
        std::memcpy(&word, bytes.data() + at * 4, 4);
        return word;
    };
    EXPECT_EQ(levelWord(8, 0), 0xFF7F0000u);

    // SetLod returns the level that was set before, here 0.
    EXPECT_EQ(texture->SetLod(1), 0);
    EXPECT_EQ(texture->GetLod(), 1);
    // Colouring starts at the current LOD, so with LOD 1 the first colour, blue, goes to level 1
    // and level 0 keeps its red.
    ASSERT_TRUE(texture->ColourMipLevels());
    EXPECT_NE(texture->flags & txmFLAG_MIPS_COLOURED, 0u);
    EXPECT_EQ(levelWord(0, 0), 0xFFFF0000u);    // above the LOD: untouched
    EXPECT_EQ(levelWord(1, 17), 0xFF0000FFu);   // blue
    EXPECT_EQ(levelWord(2, 3), 0xFF00FF00u);    // green
    EXPECT_EQ(levelWord(8, 0), 0xFFFF0000u);    // red
    // SetLod colours again from the new level.
    texture->SetLod(0);
    EXPECT_EQ(levelWord(0, 5), 0xFF0000FFu);
    EXPECT_EQ(levelWord(1, 0), 0xFF00FF00u);

    // A block fill writes solid blocks: opaque alpha, both end colours the
    // colour (R5G6B5 0xF81F), every index 0.
    txmD3D_TEX* block = Texture("pixels_fill_block");
    ASSERT_TRUE(block->Create(16, 16, 1, 17, 1, 1));
    // The alpha passed is 0, yet the blocks come out opaque. Red and blue 0xF8 become 31 each in
    // five bits, which gives 0xF81F, stored low byte first as 1F F8.
    ASSERT_TRUE(block->FillLevel(0, {0, 0xF8, 0x00, 0xF8}));
    const std::vector<uint8_t> blocks = LevelBytes(block, 0);
    // 16 x 16 texels are 4 x 4 blocks of 16 bytes each.
    ASSERT_EQ(blocks.size(), 16u * 16u);
    const uint8_t solid[16] = {255, 255, 0, 0, 0, 0, 0, 0, 0x1F, 0xF8, 0x1F, 0xF8, 0, 0, 0, 0};
    for (size_t at = 0; at < blocks.size(); at += 16)
        EXPECT_EQ(std::memcmp(blocks.data() + at, solid, 16), 0) << at;
}

TEST_F(TexLifetime, TargetsLeaveAndReturnAroundAResetAndDestroyUnbinds)
{
    Start();
    txmD3D_TEX* target = Texture("life_target", txmFLAG_NO_MIPS);
    ASSERT_TRUE(target->Create(128, 64, 1, 0, 1, 1));
    txmD3D_TEX* managed = Texture("life_managed");
    ASSERT_TRUE(managed->Create(64, 64, 1, 0, 1, 1));
    d3d9BASE_TEXTURE* managedObject = managed->deviceTexture;

    driver->GetD3dInterface()->SetTexture(target, 3, 0, -1);
    EXPECT_EQ(Null()->Texture(3), target->deviceTexture);
    // Direct3D 9 cannot reset while default-pool objects exist, so the target gives up its object,
    // and its binding at stage 3 goes with it. The managed texture survives a reset and keeps the
    // same object.
    target->ReleaseDeviceObject();
    managed->ReleaseDeviceObject();
    EXPECT_EQ(target->deviceTexture, nullptr);
    EXPECT_EQ(target->flags & txmFLAG_CREATED, 0u);
    EXPECT_EQ(Null()->Texture(3), nullptr);
    EXPECT_EQ(managed->deviceTexture, managedObject);

    ASSERT_TRUE(target->RestoreDeviceObject());
    // The new object may have any address, so only its presence is checked.
    ASSERT_NE(target->deviceTexture, nullptr);
    EXPECT_NE(target->flags & txmFLAG_CREATED, 0u);
    EXPECT_TRUE(managed->RestoreDeviceObject());
    EXPECT_EQ(managed->deviceTexture, managedObject);

    driver->GetD3dInterface()->SetTexture(managed, 0, 0, -1);
    // Unload drops the managed object too, unlike ReleaseDeviceObject, and must also clear the
    // binding at stage 0.
    managed->Unload();
    EXPECT_EQ(managed->deviceTexture, nullptr);
    EXPECT_EQ(Null()->Texture(0), nullptr);
}

TEST(TexSrgb, PowerCurveMapsHalfBothWays)
{
    const pctGAMMA_SPACE_CONV_SRGB srgb;
    const float linear = srgb.ToLinear(0.5f);
    // This is a plain power of 2.2: 0.5 to the 2.2 is about 0.21764, where the piecewise sRGB
    // curve would give about 0.2140.
    EXPECT_NEAR(linear, 0.2176376f, 1e-7f);
    EXPECT_NEAR(srgb.FromLinear(linear), 0.5f, 1e-6f);
    // The ends of the range must map exactly, so black and white do not drift.
    EXPECT_EQ(srgb.ToLinear(0.0f), 0.0f);
    EXPECT_EQ(srgb.FromLinear(1.0f), 1.0f);
}

}   // namespace
