/*
 * Exercises textures end to end: creation and size rules, split halves, descriptions, software
 * pixels, file loading and reference counts. The fixture publishes a driver and a manager through
 * global setters, and textures take the display mode, settings and view mode from them, so a test
 * sets these before the call that depends on them. A texture is then created directly, or by an
 * upload or load that takes its size from a picture, and is judged by its fields, flags and
 * pixels. The file tests add a temporary folder to that fixture. The reference tests use no
 * fixture: they publish a local manager and withdraw it before it goes out of scope.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/fio/fio_file_disk.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/picture/pct_file.h"
#include "engine/picture/pct_picture.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"
#include "engine/video/txm_texture_sw.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_settings.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kArgb = 0;     // "ARGB8888"
constexpr int32_t kBlock = 12;   // "OXT1"

// A driver in a 1280x720 display mode with the given request flags, and a
// manager, both published while the fixture runs.
class TextureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The list is emptied first so that index 0, selected below, is surely this 1280x720 mode.
        // The screen-size expectations are all fractions or multiples of it.
        m_driver.GetCaps().modes.clear();
        m_driver.GetCaps().modes.push_back({1280, 720, 32, vidMODE_USABLE | vidMODE_DESKTOP_FORMAT});
        m_driver.SetCurrentMode(0);
        vidSetDriver(&m_driver);
        txmSetManager(&m_manager);
    }
    void TearDown() override
    {
        // The driver and manager are members and die after TearDown, so both global pointers are
        // withdrawn here while the objects still exist.
        txmSetManager(nullptr);
        vidSetDriver(nullptr);
    }
    // Edits the current mode in place. Create works the flags into sizes and halves, so a test
    // calls this before Create; a texture that already exists keeps its size.
    void SetRequest(uint32_t requestFlags) { m_driver.GetCurrentModeInfo()->requestFlags = requestFlags; }
    // Switches both block-format state flags together and lets DerivePlatformCaps turn them into
    // the dxn value. The assertion inside confirms the derivation, but being in a helper it ends
    // just this function, not the calling test.
    void SetDxn(bool on)
    {
        m_driver.GetCaps().stateFlags = on ? vidSTATE_TWO_CHANNEL_BLOCKS | vidSTATE_ONE_CHANNEL_BLOCKS : 0;
        m_driver.DerivePlatformCaps();
        ASSERT_EQ(m_driver.GetPlatformCaps().dxn, on ? 1 : 0);
    }

    vidDRIVER m_driver;
    txmMANAGER m_manager;
};

// An ARGB picture whose texel (x, y) of face f is (f, x, y, x + y).
pctPICTURE* Picture(int32_t width, int32_t height, int32_t faces = 1)
{
    // One mip level, with the faces as the last argument. The caller owns the result and has to
    // delete it or hand it to Write. Coordinates are cast to bytes, so texels stay distinct for
    // sizes up to 256.
    pctPICTURE* picture = pctPICTURE::CreateWithFormat(kArgb, width, height, 1, faces);
    for (int32_t f = 0; f < faces; ++f)
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                pctPICTURE::SetPixel(picture, x, y, 0, {uint8_t(f), uint8_t(x), uint8_t(y), uint8_t(x + y)}, 0, f);
    return picture;
}

// Puts alpha in the top byte, then red, green and blue, so that a colour can be compared as one
// number: {1, 2, 3, 4} becomes 0x01020304. Each byte is widened before its shift, because a plain
// byte would be promoted to a signed int and a high alpha would run into the sign bit.
uint32_t Packed(const pctCOLOR& c)
{
    return uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b);
}

TEST_F(TextureTest, ConstructionDefaults)
{
    txmTEXTURE plain("rock");
    EXPECT_EQ(plain.mipLevels, 255);
    EXPECT_EQ(plain.width, 0);
    EXPECT_EQ(plain.depth, 1);
    EXPECT_EQ(plain.faces, 1);
    EXPECT_EQ(plain.format, -1);
    EXPECT_EQ(plain.viewFormat, 255);
    EXPECT_EQ(plain.lastUsedFrame, -1);
    // Three bits per channel, highest first: (0 << 9) | (1 << 6) | (2 << 3) | 3 = 64 + 16 + 3 =
    // 83, so each channel is taken from its own place.
    EXPECT_EQ(plain.channelLayout, 83);
    EXPECT_EQ(plain.desc.streamPriority, txmPRIORITY_NORMAL);
    EXPECT_EQ(plain.GetRefCount(), 0);

    txmTEXTURE target("target", txmFLAG_NO_MIPS);   // a render target has one mip level
    EXPECT_EQ(target.mipLevels, 1);
    EXPECT_EQ(target.flags, txmFLAG_NO_MIPS);
    // Serials of textures made one after the other differ by one. The cast back to 16 bits keeps
    // this true across a wrap, where 0 - 65535 also gives 1.
    EXPECT_EQ(uint16_t(target.serial - plain.serial), 1);
}

// A second Create does not rebuild the texture; it answers whether the request matches what is
// there. A width or height of 0 and a format of -1 match anything, while levels, faces and depth
// have no such wildcard here: asking for 3 levels of a 4-level texture fails although the sizes
// are left open.
TEST_F(TextureTest, CreateOnACreatedTextureCompares)
{
    txmTEXTURE texture("t");
    ASSERT_TRUE(texture.Create(64, 32, 4, kArgb, 1, 1));
    EXPECT_TRUE(texture.flags & txmFLAG_CREATED);
    struct CASE {
        int32_t width, height, levels, format, faces, depth;
        bool same;
    } const cases[] = {
        {0, 0, 4, -1, 1, 1, true},   {64, 32, 4, kArgb, 1, 1, true}, {0, 0, 3, -1, 1, 1, false},
        {0, 0, 4, -1, 6, 1, false},  {0, 0, 4, -1, 1, 2, false},     {128, 0, 4, -1, 1, 1, false},
        {0, 16, 4, -1, 1, 1, false}, {0, 0, 4, 5, 1, 1, false},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(texture.Create(c.width, c.height, c.levels, c.format, c.faces, c.depth), c.same)
            << c.width << "x" << c.height << " levels " << c.levels << " format " << c.format;
    EXPECT_EQ(texture.width, 64);   // nothing changed
    EXPECT_EQ(texture.mipLevels, 4);
}

// A 4x4 block is the smallest unit of such a format, so the chain stops when the shorter side
// reaches 4. For 256x64 the heights run 64, 32, 16, 8, 4, which makes 5 levels whatever larger
// number is asked; a plain format may go on down to 1x1 with 9.
TEST_F(TextureTest, BlockFormatsKeepFourTexelsOnTheSmallestLevel)
{
    struct CASE {
        int32_t width, height, asked, format, levels;
    } const cases[] = {
        {256, 64, 9, kBlock, 5},                             // the last level is 16x4
        {256, 64, 255, kBlock, 5},                           // the whole chain
        {256, 64, 3, kBlock, 3},                             // already within
        {4, 4, 3, kBlock, 1},      {256, 64, 9, kArgb, 9},   // plain formats keep what they ask
    };
    for (const CASE& c : cases) {
        txmTEXTURE texture("t");
        ASSERT_TRUE(texture.Create(c.width, c.height, c.asked, c.format, 1, 1));
        EXPECT_EQ(texture.mipLevels, c.levels) << c.width << "x" << c.height << " asked " << c.asked;
    }
}

// Sizes passed as 0 are filled in from the display mode and the texture's flags, and the split
// request then halves one side of the result. Half screen with a half-width request gives 1280 / 2
// / 2 = 320 by 720 / 2 = 360.
TEST_F(TextureTest, ScreenSizesFollowTheDisplayModeAndItsSplit)
{
    struct CASE {
        uint32_t flags, request;
        int32_t width, height;
    } const cases[] = {
        {txmFLAG_SCREEN_SIZE, 0, 1280, 720},
        {txmFLAG_HALF_SCREEN, 0, 640, 360},
        {txmFLAG_QUARTER_SCREEN, 0, 320, 180},
        {txmFLAG_DOUBLE_HEIGHT, 0, 1280, 1440},
        {txmFLAG_SCREEN_SIZE, vidREQUEST_HALF_HEIGHT_DEPTH, 1280, 360},
        {txmFLAG_SCREEN_SIZE, vidREQUEST_HALF_WIDTH_DEPTH, 640, 720},
        {txmFLAG_HALF_SCREEN, vidREQUEST_HALF_WIDTH_DEPTH, 320, 360},
        // Split-aware textures keep the whole screen (their halves split it).
        {txmFLAG_SCREEN_SIZE | txmFLAG_SPLIT_AWARE, vidREQUEST_HALF_HEIGHT_DEPTH, 1280, 720},
    };
    for (const CASE& c : cases) {
        SetRequest(c.request);
        txmTEXTURE texture("screen", c.flags | txmFLAG_NO_MIPS);
        ASSERT_TRUE(texture.Create(0, 0, 1, kArgb, 1, 1));
        EXPECT_EQ(texture.width, c.width) << std::hex << c.flags << " " << c.request;
        EXPECT_EQ(texture.height, c.height) << std::hex << c.flags << " " << c.request;
    }
}

// Create on a split-aware texture looks up two further textures by its own name plus _SPLIT_1 and
// _SPLIT_2, sizes them to half of itself and hands its settings down. The address modes, flags2
// and platformValue are therefore set before Create, so that there is something to hand down.
TEST_F(TextureTest, SplitAwareTextureGetsTwoHalves)
{
    SetRequest(vidREQUEST_HALF_WIDTH_DEPTH);
    // The manager makes the halves of generated textures on request; here
    // they are registered beforehand.
    txmTEXTURE* first = m_manager.GetTexture("view_SPLIT_1", 0);
    txmTEXTURE* second = m_manager.GetTexture("view_SPLIT_2", 0);
    txmTEXTURE* view = m_manager.GetTexture("view", txmFLAG_SPLIT_AWARE | txmFLAG_GENERATED | txmFLAG_KEPT);
    view->SetAddressModes(txmADDRESS_CLAMP, txmADDRESS_MIRROR);
    view->flags2 = 0x48;
    view->platformValue = 7;
    ASSERT_TRUE(view->Create(512, 256, 1, kArgb, 1, 1));

    EXPECT_EQ(view->half1, first);
    EXPECT_EQ(view->half2, second);
    for (txmTEXTURE* half : {first, second}) {
        // The half-width request divides 512 by two and leaves the height of 256 alone.
        EXPECT_EQ(half->width, 256);
        EXPECT_EQ(half->height, 256);
        EXPECT_EQ(half->mipLevels, 1);
        EXPECT_EQ(half->format, kArgb);
        EXPECT_TRUE(half->flags & txmFLAG_CREATED);
        EXPECT_EQ(half->flags & (txmFLAG_SPLIT_HALF | txmFLAG_HALF | txmFLAG_GENERATED | txmFLAG_KEPT),
                  txmFLAG_SPLIT_HALF | txmFLAG_HALF | txmFLAG_GENERATED | txmFLAG_KEPT);
        // The halves take over other flags of the parent but not this one, which would make each
        // half a texture to be split in turn.
        EXPECT_FALSE(half->flags & txmFLAG_SPLIT_AWARE);
        EXPECT_EQ(half->desc.addressU, txmADDRESS_CLAMP);
        EXPECT_EQ(half->desc.addressV, txmADDRESS_MIRROR);
        EXPECT_EQ(half->flags2, 0x48u);
        EXPECT_EQ(half->platformValue, 0);   // only split heights pass it on
    }
    // The first-half flag is what tells the two apart; everything else checked in the loop is the
    // same for both.
    EXPECT_TRUE(first->flags & txmFLAG_FIRST_HALF);
    EXPECT_FALSE(second->flags & txmFLAG_FIRST_HALF);

    // In split-view mode the size is the half's; the layout reaches both.
    EXPECT_EQ(view->GetWidth(), 512);
    // The view mode is looked up at each size query, so the same texture answers 512 before this
    // line and 256 after it without being created again.
    m_manager.SetModeFlags(txmMODE_SPLIT_VIEW);
    EXPECT_EQ(view->GetWidth(), 256);
    EXPECT_EQ(view->GetHeight(), 256);
    view->SetChannelLayout(1, 2, 3, 0);
    // The arguments fill the fields from the top: 512 + 128 + 24 + 0 = 664.
    EXPECT_EQ(second->channelLayout, (1 << 9) | (2 << 6) | (3 << 3));
    view->MarkShared();
    // The three-way AND leaves the shared bit standing just when both halves carry it.
    EXPECT_TRUE(first->flags & second->flags & txmFLAG_SHARED);
}

// The counterpart with the height divided: 128x128 becomes 128x64, and here platformValue does
// travel to the half. Only the first half is registered and the texture is not flagged as
// generated, so Create succeeds with half2 left null; code that walks the halves has to allow for
// that.
TEST_F(TextureTest, SplitOfHeightsAndMissingHalves)
{
    SetRequest(vidREQUEST_HALF_HEIGHT_DEPTH);
    txmTEXTURE* first = m_manager.GetTexture("tall_SPLIT_1", 0);
    txmTEXTURE* tall = m_manager.GetTexture("tall", txmFLAG_SPLIT_AWARE);
    tall->platformValue = 7;
    ASSERT_TRUE(tall->Create(128, 128, 1, kArgb, 1, 1));
    EXPECT_EQ(tall->half1, first);
    EXPECT_EQ(first->width, 128);
    EXPECT_EQ(first->height, 64);
    EXPECT_EQ(first->platformValue, 7);
    // A half the manager does not give stays away.
    EXPECT_EQ(tall->half2, nullptr);
    EXPECT_EQ(m_manager.FindTexture("tall_SPLIT_2"), nullptr);
}

// Outside split view the setters change the texture itself. In split view they change the texture
// and the half being drawn, which is the first one unless the manager's second-half mode is set.
TEST_F(TextureTest, SrgbAndUserFlagReachTheHalfBeingDrawn)
{
    SetRequest(vidREQUEST_HALF_WIDTH_DEPTH);
    txmTEXTURE* first = m_manager.GetTexture("v_SPLIT_1", 0);
    txmTEXTURE* second = m_manager.GetTexture("v_SPLIT_2", 0);
    txmTEXTURE* view = m_manager.GetTexture("v", txmFLAG_SPLIT_AWARE);
    ASSERT_TRUE(view->Create(64, 64, 1, kArgb, 1, 1));

    view->SetSRGB(true);   // not in split-view mode: the texture alone
    EXPECT_EQ(view->flags & (txmFLAG_SRGB | txmFLAG_SRGB_REQUESTED), txmFLAG_SRGB | txmFLAG_SRGB_REQUESTED);
    EXPECT_FALSE(first->flags & txmFLAG_SRGB);

    m_manager.SetModeFlags(txmMODE_SPLIT_VIEW);
    // The texture is already sRGB from the call above, yet the call must still reach the first
    // half. A shortcut for an unchanged value on the parent would leave the half linear.
    view->SetSRGB(true);
    view->SetUserFlag(true);
    EXPECT_TRUE(first->flags & txmFLAG_SRGB);
    EXPECT_TRUE(first->flags & txmFLAG_USER);
    EXPECT_FALSE(second->flags & (txmFLAG_SRGB | txmFLAG_USER));

    m_manager.SetModeFlags(txmMODE_SPLIT_VIEW | txmMODE_SECOND_HALF);
    view->SetUserFlag(true);
    // Runs while the second half is current, so the parent loses both sRGB bits and the first half
    // keeps the one it was given earlier. The halves can therefore differ from the parent and from
    // each other.
    view->SetSRGB(false);
    EXPECT_TRUE(second->flags & txmFLAG_USER);
    EXPECT_TRUE(first->flags & txmFLAG_SRGB);   // the first half is not drawn
    EXPECT_FALSE(view->flags & (txmFLAG_SRGB | txmFLAG_SRGB_REQUESTED));
}

TEST_F(TextureTest, TwoChannelBlockFormatsAreReplacedWithoutTheSwitch)
{
    // Starts from the driver's current settings so that normalMapMode is the single field that
    // changes between the two rounds.
    vidSETTINGS settings = m_driver.GetCurrentSettings();
    for (int32_t mode : {1, 0}) {
        settings.normalMapMode = mode;
        m_driver.SetCurrentSettings(settings);
        txmTEXTURE two("two"), one("one");
        ASSERT_TRUE(two.Create(64, 64, 1, 36, 1, 1));
        ASSERT_TRUE(one.Create(64, 64, 1, 37, 1, 1));
        // With the mode at 0, Create stores another format than the one asked for: 36 becomes 17,
        // and 37 becomes 12, which is kBlock. Code that needs the real format has to read the
        // field after Create rather than remember its argument.
        EXPECT_EQ(two.format, mode ? 36 : 17);
        EXPECT_EQ(one.format, mode ? 37 : 12);
    }
}

// ApplyDescription turns usage bits into a channel layout. The four places belong to MBR, MBL, MR
// and MF in that order, and a place whose usage is absent holds 5. MBR alone gives layout(1, 5, 5,
// 5) = 512 + 320 + 40 + 5 = 877; with two-channel blocks its place holds 0 instead, which is 365.
TEST_F(TextureTest, DescriptionSetsLayoutSrgbCubeAndWrap)
{
    auto layout = [](int a, int b, int c, int d) { return (a << 9) | (b << 6) | (c << 3) | d; };
    struct CASE {
        uint32_t usage;
        bool dxn;
        int expected;
    } const cases[] = {
        {txmUSAGE_PACKED_MBR, false, 877},
        {txmUSAGE_PACKED_MBR, true, 365},
        {txmUSAGE_PACKED_MBR | txmUSAGE_PACKED_MBL, false, layout(3, 1, 5, 5)},
        {txmUSAGE_PACKED_MBR | txmUSAGE_PACKED_MBL, true, layout(0, 1, 5, 5)},
        {txmUSAGE_PACKED_MR, false, layout(5, 5, 1, 5)},
        {txmUSAGE_PACKED_MBL | txmUSAGE_PACKED_MR | txmUSAGE_PACKED_MF, false, layout(5, 0, 1, 2)},
        {txmUSAGE_DIFFUSE, false, 83},
    };
    for (const CASE& c : cases) {
        // The capability has to be in place before ApplyDescription runs, since the layout is
        // worked out there and stored in the texture.
        SetDxn(c.dxn);
        txmTEXTURE texture("packed");
        TEXTURE_DESC desc;
        desc.usage = c.usage;
        texture.ApplyDescription(desc);
        EXPECT_EQ(texture.channelLayout, c.expected) << std::hex << c.usage << " dxn " << c.dxn;
    }

    struct FLAGS_CASE {
        uint32_t usage, textureFlags;
        uint8_t linearRgb;
        uint32_t expected;
    } const flagCases[] = {
        {txmUSAGE_DIFFUSE, 0, 0, txmFLAG_SRGB},
        {txmUSAGE_SPECULAR_COLOUR, 0, 1, 0},                 // linear colour
        {txmUSAGE_DIFFUSE, txmFLAG_KEPT, 0, txmFLAG_KEPT},   // kept textures stay linear
        {txmUSAGE_REFLECTION_CUBE, 0, 0, txmFLAG_SRGB | txmFLAG_CUBE},
        {0x8, 0, 0, 0},   // a normal map
    };
    for (const FLAGS_CASE& c : flagCases) {
        txmTEXTURE texture("t", c.textureFlags);
        TEXTURE_DESC desc;
        desc.usage = c.usage;
        desc.linearRgb = c.linearRgb;
        texture.ApplyDescription(desc);
        // The whole flag word is compared, so a case fails as well when a flag from the
        // constructor is lost or an unexpected one is added.
        EXPECT_EQ(texture.flags, c.expected) << std::hex << c.usage;
    }

    // A directional light map wraps on both axes whatever the description says. The other fields
    // are still taken from it, which hdrScale shows.
    txmTEXTURE lightmap("lm");
    TEXTURE_DESC desc;
    desc.usage = txmUSAGE_LIGHTMAP_DIR;
    desc.addressU = txmADDRESS_CLAMP;
    desc.addressV = txmADDRESS_MIRROR;
    desc.hdrScale = 2.0f;
    lightmap.ApplyDescription(desc);
    EXPECT_EQ(lightmap.desc.addressU, txmADDRESS_WRAP);
    EXPECT_EQ(lightmap.desc.addressV, txmADDRESS_WRAP);
    EXPECT_EQ(lightmap.desc.hdrScale, 2.0f);
}

TEST_F(TextureTest, SoftwarePixelsStayInsideTheTexture)
{
    txmTEXTURE_SW texture("sw");
    // Two faces, one layer. The write goes to face 1 and face 0 is read afterwards, so a wrong
    // face offset would show up as a changed fill colour.
    ASSERT_TRUE(texture.Create(4, 2, 1, kArgb, 2, 1));
    ASSERT_TRUE(texture.Fill({1, 2, 3, 4}));
    pctCOLOR colour{};
    ASSERT_TRUE(texture.WritePixel(3, 1, {9, 8, 7, 6}, 1, 0));
    ASSERT_TRUE(texture.ReadPixel(3, 1, colour, 1, 0));
    EXPECT_EQ(Packed(colour), 0x09080706u);
    ASSERT_TRUE(texture.ReadPixel(3, 1, colour, 0, 0));
    EXPECT_EQ(Packed(colour), 0x01020304u);

    // The picture's image pointers lead to the texture's own pixels. The two vectors are copies
    // taken before the refused writes, which makes the later comparison cover every byte of both
    // faces, not just the texels addressed.
    pctPICTURE view{};
    ASSERT_TRUE(texture.GetPicture(view));
    const int64_t bytes = pctPICTURE::ImageSize(&view);
    const std::vector<uint8_t> face0(view.images[0], view.images[0] + bytes);
    const std::vector<uint8_t> face1(view.images[1], view.images[1] + bytes);

    // Each case breaks one bound, either by -1 or by the first value past the end: x of 4, y of 2,
    // face 2 and layer 1. Without separate checks, an x of 4 would land on the first texel of the
    // next row.
    struct CASE {
        int32_t x, y, face, layer;
    } const outside[] = {{-1, 0, 0, 0}, {4, 0, 0, 0},  {0, -1, 0, 0}, {0, 2, 0, 0},
                         {0, 0, 2, 0},  {0, 0, -1, 0}, {0, 0, 0, 1},  {0, 0, 0, -1}};
    for (const CASE& c : outside) {
        // A recognisable colour goes in before each attempt, so the last check proves that a
        // refused read leaves the caller's variable untouched.
        colour = {0xAA, 0xAA, 0xAA, 0xAA};
        EXPECT_FALSE(texture.WritePixel(c.x, c.y, {0xFF, 0xFF, 0xFF, 0xFF}, c.face, c.layer)) << c.x << "," << c.y;
        EXPECT_FALSE(texture.ReadPixel(c.x, c.y, colour, c.face, c.layer)) << c.x << "," << c.y;
        EXPECT_EQ(Packed(colour), 0xAAAAAAAAu);
    }
    EXPECT_EQ(std::vector<uint8_t>(view.images[0], view.images[0] + bytes), face0);
    EXPECT_EQ(std::vector<uint8_t>(view.images[1], view.images[1] + bytes), face1);

    // Without pixels (not created, or unloaded) nothing reads or fills.
    txmTEXTURE_SW empty("empty");
    EXPECT_FALSE(empty.Fill({0, 0, 0, 0}));
    EXPECT_FALSE(empty.ReadPixel(0, 0, colour, 0, 0));
    texture.Unload();
    EXPECT_FALSE(texture.flags & (txmFLAG_CREATED | txmFLAG_LOADED));
    EXPECT_FALSE(texture.ReadPixel(0, 0, colour, 0, 0));
    EXPECT_EQ(texture.memorySize, 0);
}

// A software texture locks like a device one: a face's level and the bytes
// from one row to the next (of 4 x 4 blocks for a block format).
TEST_F(TextureTest, SoftwareLockGivesAFaceLevelAndItsRowPitch)
{
    // Three levels of 8x4 are 8x4, 4x2 and 2x1. Level 1 has rows of 4 texels at 4 bytes each,
    // hence a pitch of 16.
    txmTEXTURE_SW plain("plain");
    ASSERT_TRUE(plain.Create(8, 4, 3, kArgb, 2, 1));
    pctPICTURE view{};
    ASSERT_TRUE(plain.GetPicture(view));
    // Starts at a value no lock returns, so a pitch that was never written would be noticed.
    int32_t pitch = -1;
    EXPECT_EQ(plain.Lock(1, 1, pitch), pctPICTURE::LevelData(&view, 1, 1));
    EXPECT_EQ(pitch, 4 * 4);
    plain.Unlock(1);
    // Face 2 and level 3 are the first ones past the end. A refused lock returns null and also
    // sets the pitch to 0, so the 16 from the lock before cannot be taken for a valid one.
    for (const auto& [face, level] : {std::pair{2, 0}, {-1, 0}, {0, 3}, {0, -1}}) {
        EXPECT_EQ(plain.Lock(face, level, pitch), nullptr) << face << "," << level;
        EXPECT_EQ(pitch, 0);
    }

    txmTEXTURE_SW block("block");
    ASSERT_TRUE(block.Create(16, 8, 1, kBlock, 1, 1));
    EXPECT_NE(block.Lock(0, 0, pitch), nullptr);
    EXPECT_EQ(pitch, 4 * 8);   // four 8-byte blocks a row
    txmTEXTURE_SW empty("empty");
    EXPECT_EQ(empty.Lock(0, 0, pitch), nullptr);
}

// Texel x has its centre at (x + 0.5) / width. In this 8x1 picture red and blue both equal x, so
// the result shows directly which texels were mixed: 3.0 / 8 lies halfway between the centres of 2
// and 3.
TEST_F(TextureTest, BilinearSamplesWrapOrClamp)
{
    txmTEXTURE_SW texture("sample");
    EXPECT_EQ(texture.SampleBilinear(0.5f, 0.5f), 0xFFFFFFFFu);   // not loaded
    pctPICTURE* picture = Picture(8, 1);
    ASSERT_TRUE(texture.Upload(picture, false));
    // Deleted before the first sample, so the upload must have put the texels into the texture's
    // own storage.
    pctPICTURE::Delete(picture);

    // Texel centres answer their texel; between two, the mean.
    EXPECT_EQ(texture.SampleBilinear(2.5f / 8, 0.5f), 0x00020002u);
    EXPECT_EQ(texture.SampleBilinear(3.0f / 8, 0.5f) & 0x00FF0000u, 0x00020000u);   // 2.5 truncated

    // Address modes are applied while sampling, so they can be changed on a loaded texture without
    // another upload.
    texture.SetAddressModes(txmADDRESS_WRAP, txmADDRESS_WRAP);
    // 1.5 wraps to 0.5, the border between texels 3 and 4, whose mean of 3.5 is truncated to 3.
    // The point just below it mixes to slightly less than 3.5 and truncates to the same value.
    EXPECT_EQ(texture.SampleBilinear(1.5f, 0.5f), texture.SampleBilinear(0.4999f, 0.5f));
    EXPECT_NE(texture.SampleBilinear(1.5f, 0.5f), texture.SampleBilinear(1.0f, 0.5f));
    texture.SetAddressModes(txmADDRESS_CLAMP, txmADDRESS_CLAMP);
    EXPECT_EQ(texture.SampleBilinear(1.5f, 0.5f), texture.SampleBilinear(1.0f, 0.5f));
    EXPECT_EQ(texture.SampleBilinear(1.0f, 0.5f), 0x00070007u);    // the last texel
    EXPECT_EQ(texture.SampleBilinear(-3.0f, 0.5f), 0x00000000u);   // the first
}

// Upload creates the texture from the picture if necessary and copies the texels. A deferred
// upload stores a copy in keptPicture and sets the pending flag instead; a later immediate upload
// of that copy finishes the job and frees it. The source picture stays the caller's throughout,
// which is why this test deletes it at the end.
TEST_F(TextureTest, UploadCreatesKeepsLightmapsAndDefers)
{
    pctPICTURE* picture = Picture(4, 4);
    txmTEXTURE_SW plain("plain");
    ASSERT_TRUE(plain.Upload(picture, false));
    EXPECT_EQ(plain.width, 4);
    EXPECT_EQ(plain.mipLevels, 1);
    EXPECT_EQ(plain.format, kArgb);
    EXPECT_EQ(plain.flags & (txmFLAG_CREATED | txmFLAG_LOADED), txmFLAG_CREATED | txmFLAG_LOADED);
    EXPECT_EQ(plain.keptPicture, nullptr);
    EXPECT_GT(plain.memorySize, 0);

    // A picture that does not fit the created texture is refused.
    pctPICTURE* other = Picture(8, 4);
    EXPECT_FALSE(plain.Upload(other, false));
    pctPICTURE::Delete(other);

    txmTEXTURE_SW lightmap("lm");
    lightmap.desc.usage = txmUSAGE_LIGHTMAP_DIF;
    ASSERT_TRUE(lightmap.Upload(picture, false));
    ASSERT_NE(lightmap.keptPicture, nullptr);
    EXPECT_NE(lightmap.keptPicture, picture);   // a copy

    // A deferred upload keeps a copy until the next bind uploads the kept
    // picture itself.
    txmTEXTURE_SW later("later");
    // Both flags are set by hand to show that a deferred upload clears them: the new picture
    // replaces the old result but is not loaded yet.
    later.flags |= txmFLAG_MISSING | txmFLAG_LOADED;
    ASSERT_TRUE(later.Upload(picture, true));
    EXPECT_EQ(later.flags & (txmFLAG_UPLOAD_PENDING | txmFLAG_LOADED | txmFLAG_MISSING), txmFLAG_UPLOAD_PENDING);
    ASSERT_NE(later.keptPicture, nullptr);
    // Source and destination are the same picture here, so the copy has to be made before the old
    // kept picture is freed. The other order would read freed memory.
    ASSERT_TRUE(later.Upload(later.keptPicture, true));   // replaced by a copy of itself
    ASSERT_TRUE(later.Upload(later.keptPicture, false));
    EXPECT_EQ(later.flags & (txmFLAG_UPLOAD_PENDING | txmFLAG_LOADED), txmFLAG_LOADED);
    EXPECT_EQ(later.keptPicture, nullptr);
    pctCOLOR colour{};
    ASSERT_TRUE(later.ReadPixel(3, 2, colour, 0, 0));
    // Texel (3, 2) of face 0 is (0, 3, 2, 3 + 2), so the pixels came through two copies unchanged.
    EXPECT_EQ(Packed(colour), 0x00030205u);
    pctPICTURE::Delete(picture);
}

class TextureFileTest : public TextureTest {
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        // The process id keeps test processes that run side by side out of each other's folders.
        // Ids are reused, so leftovers of an earlier run are removed before the folder is made.
        m_root = fs::temp_directory_path() / ("tvx_txm_texture_" + std::to_string(getpid()));
        fs::remove_all(m_root);
        fs::create_directories(m_root);
    }
    void TearDown() override
    {
        fs::remove_all(m_root);
        TextureTest::TearDown();
    }
    // Saves the picture as name.pct in the test folder and then deletes it, so a call can take the
    // result of Picture directly and the caller must not use it afterwards.
    void Write(const char* name, pctPICTURE* picture)
    {
        ASSERT_TRUE(pctSavePicture((m_root / (std::string(name) + ".pct")).c_str(), picture));
        pctPICTURE::Delete(picture);
    }
    fs::path m_root;
};

TEST_F(TextureFileTest, LoadsFindsAndSaves)
{
    Write("wall", Picture(4, 2));
    txmTEXTURE_SW wall("wall");
    dsSTRING path;
    ASSERT_TRUE(wall.FindFile(m_root.c_str(), "pct", path));
    // FindFile joins folder and name with a backslash although the file was written through the
    // platform's own separator; the load below still opens it.
    EXPECT_EQ(std::string(path.CStr()), m_root.string() + "\\wall.pct");
    ASSERT_TRUE(wall.LoadFromFile(m_root.c_str(), "pct"));
    EXPECT_EQ(wall.flags & (txmFLAG_LOADED | txmFLAG_MISSING), txmFLAG_LOADED);
    EXPECT_EQ(wall.width, 4);
    // The folder does not matter any more: a loaded texture answers true before any file is looked
    // for.
    EXPECT_TRUE(wall.LoadFromFile("nowhere", "pct"));   // loaded already

    // Saved under its name, it reads back the same.
    const fs::path out = m_root / "out";
    fs::create_directories(out);
    ASSERT_TRUE(wall.SaveToFile(out.c_str(), "pct"));
    // It needs the same name, because LoadFromFile builds the file name from the texture's name
    // and not from an argument.
    txmTEXTURE_SW copy("wall");
    ASSERT_TRUE(copy.LoadFromFile(out.c_str(), "pct"));
    pctHEADER header{};
    ASSERT_TRUE(copy.HasPicture(&header));
    EXPECT_EQ(header.width, 4);
    EXPECT_EQ(copy.SampleBilinear(3.5f / 4, 1.5f / 2), wall.SampleBilinear(3.5f / 4, 1.5f / 2));

    // Names are file names: no folder parts reach the path.
    txmTEXTURE_SW sneaky("../wall");
    // Just the last part of the name is used. A wall.pct exists in the parent folder too, so
    // success alone would prove nothing; the path compared next shows which of the two was found.
    EXPECT_TRUE(sneaky.FindFile(out.c_str(), "pct", path));
    EXPECT_EQ(std::string(path.CStr()), out.string() + "\\wall.pct");
    txmTEXTURE_SW dots("..");
    EXPECT_FALSE(dots.FindFile(m_root.c_str(), "pct", path));
    // The path still held the result of the search before, so a failed search has to clear it.
    EXPECT_TRUE(path.IsEmpty());
}

// A failed LoadFromFile sets the missing flag, and that flag blocks later attempts even once the
// file exists. Clearing it by hand is what allows a retry, as the absent texture shows.
TEST_F(TextureFileTest, FailedLoadsSetTheFailedFlag)
{
    Write("flat", Picture(4, 4, 1));
    Write("box", Picture(4, 4, 6));

    txmTEXTURE_SW cube("flat", txmFLAG_CUBE);   // one face where six are needed
    EXPECT_FALSE(cube.LoadFromFile(m_root.c_str(), "pct"));
    EXPECT_TRUE(cube.flags & txmFLAG_MISSING);
    EXPECT_FALSE(cube.flags & txmFLAG_LOADED);

    txmTEXTURE_SW missing("absent");
    EXPECT_FALSE(missing.LoadFromFile(m_root.c_str(), "pct"));
    EXPECT_TRUE(missing.flags & txmFLAG_MISSING);
    Write("absent", Picture(4, 4));
    EXPECT_FALSE(missing.LoadFromFile(m_root.c_str(), "pct"));   // no further attempts
    missing.flags &= ~txmFLAG_MISSING;
    EXPECT_TRUE(missing.LoadFromFile(m_root.c_str(), "pct"));

    txmTEXTURE_SW box("box", txmFLAG_CUBE);
    ASSERT_TRUE(box.LoadFromFile(m_root.c_str(), "pct"));
    EXPECT_EQ(box.faces, 6);
    pctCOLOR colour{};
    ASSERT_TRUE(box.ReadPixel(1, 2, colour, 5, 0));
    // Picture stores the face number as alpha, so 5 proves that the sixth face was read from its
    // own image.
    EXPECT_EQ(colour.a, 5);
}

TEST_F(TextureFileTest, LightmapsAreKeptAndStreamsLoadWithoutTheFailedFlag)
{
    // A lone light-map usage keeps its picture and, merged, counts as
    // generated.
    Write("lm", Picture(4, 4));
    txmTEXTURE_SW lightmap("lm");
    lightmap.desc.usage = txmUSAGE_LIGHTMAP_DIF;
    ASSERT_TRUE(lightmap.LoadFromFile(m_root.c_str(), "pct"));
    EXPECT_NE(lightmap.keptPicture, nullptr);
    EXPECT_TRUE(lightmap.flags & txmFLAG_GENERATED);
    // Unloading frees the kept picture along with the pixels, so a pointer to it must not be held
    // across this call.
    lightmap.Unload();
    EXPECT_EQ(lightmap.keptPicture, nullptr);

    fioFILE_DISK file((m_root / "lm.pct").c_str(), fioFLAG_READ);
    ASSERT_TRUE(file.IsOpen());
    txmTEXTURE_SW streamed("streamed");
    // No file is named after this texture: the stream supplies the picture and the name plays no
    // part. Its usage is not that of a light map, so the generated flag stays off.
    ASSERT_TRUE(streamed.LoadFromStream(&file, 0));
    EXPECT_EQ(streamed.flags & (txmFLAG_LOADED | txmFLAG_MISSING | txmFLAG_GENERATED), txmFLAG_LOADED);
    EXPECT_EQ(streamed.width, 4);

    char garbage[64] = "not a picture";
    fioFILE_MEM bad;
    ASSERT_TRUE(bad.OpenBuffer(garbage, sizeof garbage, fioFLAG_READ));
    txmTEXTURE_SW broken("broken");
    EXPECT_FALSE(broken.LoadFromStream(&bad, 0));
    // Unlike a failed LoadFromFile, a bad stream leaves the missing flag clear, so it does not
    // block a later load by name.
    EXPECT_FALSE(broken.flags & (txmFLAG_LOADED | txmFLAG_MISSING));
}

TEST(TextureRef, CountsUsesAndOutlivesTheManager)
{
    txmMANAGER manager;
    txmSetManager(&manager);
    // Plain local objects: a count that drops to 0 does not delete the texture, and so the counts
    // can still be read afterwards.
    txmTEXTURE a("a"), b("b");
    {
        txmTEXTURE_REF first(&a);
        txmTEXTURE_REF second = first;
        EXPECT_EQ(a.GetRefCount(), 2);
        // Assign gives up the old texture and takes the new one, moving one use from a to b.
        // Assigning the same texture again must leave the count at 1.
        second.Assign(&b);
        EXPECT_EQ(a.GetRefCount(), 1);
        EXPECT_EQ(b.GetRefCount(), 1);
        second.Assign(&b);   // the same texture again
        EXPECT_EQ(b.GetRefCount(), 1);
        first = second;
        EXPECT_EQ(a.GetRefCount(), 0);
        EXPECT_EQ(b.GetRefCount(), 2);
    }
    EXPECT_EQ(b.GetRefCount(), 0);

    txmTEXTURE_REF late(&a);
    txmSetManager(nullptr);   // the manager is gone: its textures with it
    late.Release();
    // With no manager published, Release drops its pointer and does not touch the texture, which
    // may be gone by then. Here the texture is a local that still exists, so the count left at 1
    // can be seen.
    EXPECT_EQ(a.GetRefCount(), 1);
    EXPECT_EQ(late.Get(), nullptr);
}

TEST(TextureRef, UseCountsAreInterlocked)
{
    txmMANAGER manager;
    // Needed for the test to mean anything: without a published manager, Release leaves the count
    // alone and the final 0 could not be reached.
    txmSetManager(&manager);
    txmTEXTURE shared("shared");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&shared] {
            // Two uses are taken and given back per round, so four threads make 4 * 2000 * 2 =
            // 16000 increments and as many decrements on one counter. A single lost update would
            // leave it off zero.
            for (int i = 0; i < 2000; ++i) {
                txmTEXTURE_REF ref(&shared);
                txmTEXTURE_REF copy = ref;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(shared.GetRefCount(), 0);
    txmSetManager(nullptr);
}

}   // namespace
