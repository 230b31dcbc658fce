/*
 * Checks the textures that the texture manager generates in code, from the texel functions up to
 * the memory of a null Direct3D 9 device. The plain tests call the texel and picture functions
 * directly; TxmBuiltinCreate runs the creation over software textures and reads the texels back;
 * TxmBuiltinDevice does so over an opened driver and locks the device textures. The expected fog
 * table is shared by all three layers, so a wrong channel order shows at the layer where it
 * enters. Both fixtures register their manager as the global one before a test and clear it
 * afterwards.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "engine/ds/ds_startup.h"
#include "engine/picture/pct_header.h"
#include "engine/picture/pct_picture.h"
#include "engine/ps/ps_loader.h"
#include "engine/video/d3d9/d3d_adapter.h"
#include "engine/video/d3d9/d3d_drv_8.h"
#include "engine/video/d3d9/d3d_texture.h"
#include "engine/video/txm_builtin.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"
#include "engine/video/txm_texture_sw.h"
#include "platform/d3d9/d3d9_null.h"
#include "tests/support/source_path.h"

namespace {

// Expected texel in the order alpha, red, green, blue, which the brace lists below depend on: {0,
// 197, 235, 0} is red 197 and green 235 with alpha 0.
struct BuiltinArgb {
    int a, r, g, b;
};

// Alpha counts as much as the colours, so the black texture's {0, 0, 0, 0} differs from the Z
// lookup's opaque black {255, 0, 0, 0}.
bool operator==(const pctCOLOR& c, const BuiltinArgb& e)
{
    return c.a == e.a && c.r == e.r && c.g == e.g && c.b == e.b;
}

::testing::AssertionResult BuiltinTexelIs(const pctCOLOR& c, const BuiltinArgb& e)
{
    if (c == e)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << int(c.a) << ", " << int(c.r) << ", " << int(c.g) << ", " << int(c.b)
                                         << ") instead of (" << e.a << ", " << e.r << ", " << e.g << ", " << e.b << ")";
}

// The fog noise by [x][y], (alpha, red, green, blue).
// clang-format off
constexpr BuiltinArgb kBuiltinFogTable[4][4] = {
    {{170,   0, 255,  85}, { 34, 136, 119, 221}, {136,  34, 221, 119}, {  0, 170,  85, 255}},
    {{102, 204,  51, 153}, {238,  68, 187,  17}, { 68, 238,  17, 187}, {204, 102, 153,  51}},
    {{153,  51, 204, 102}, { 17, 187,  68, 238}, {187,  17, 238,  68}, { 51, 153, 102, 204}},
    {{ 85, 255,   0, 170}, {221, 119, 136,  34}, {119, 221,  34, 136}, {255,  85, 170,   0}},
};
// clang-format on

TEST(TxmBuiltinFill, NmZLookupIsOneAtTheCentreAndZeroOutsideTheUnitCircle)
{
    EXPECT_TRUE(BuiltinTexelIs(txmNmZLookupTexel(0, 0), {255, 255, 255, 255}));
    int outside = 0;
    for (int32_t y = 0; y < txmNM_Z_LOOKUP_SIDE; ++y)
        for (int32_t x = 0; x < txmNM_Z_LOOKUP_SIDE; ++x) {
            const pctCOLOR c = txmNmZLookupTexel(x, y);
            ASSERT_EQ(c.a, 255) << x << ", " << y;
            ASSERT_TRUE(c.r == c.g && c.g == c.b) << x << ", " << y;
            // With u = x / 255 and v = y / 255 the condition u^2 + v^2 >= 1 becomes x^2 + y^2 >=
            // 65025 in whole numbers, so no rounding decides on the rim. Texels exactly on the rim
            // count as outside.
            if (x * x + y * y >= 255 * 255) {
                ++outside;
                ASSERT_TRUE(BuiltinTexelIs(c, {255, 0, 0, 0})) << x << ", " << y;
            }
        }
    // Without this count the outside check above could pass by never running.
    EXPECT_GT(outside, 0);
    // Inside the circle t = int(sqrt(1 - u^2 - v^2) * 255): at u = 128 / 255
    // that is int(0.86489 * 255).
    EXPECT_EQ(txmNmZLookupTexel(128, 0).r, 220);
    EXPECT_EQ(txmNmZLookupTexel(0, 128).r, 220);
}

TEST(TxmBuiltinFill, SsaoNoiseHoldsTheFourDirections)
{
    // Alpha and blue are 0 in the four texels; the pair at (0, 1), red 197 and green 235, returns
    // below as the device word 0x00C5EB00.
    const struct {
        int32_t x, y;
        BuiltinArgb texel;
    } cases[] = {
        {0, 0, {0, 255, 127, 0}},
        {0, 1, {0, 197, 235, 0}},
        {1, 0, {0, 240, 189, 0}},
        {1, 1, {0, 136, 255, 0}},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(BuiltinTexelIs(txmSsaoNoiseTexel(c.x, c.y), c.texel)) << c.x << ", " << c.y;
}

TEST(TxmBuiltinFill, FogNoiseIsTheDitherTableWithEveryLevelOncePerChannel)
{
    // One set per channel, in the order alpha, red, green, blue, gathers the values of the 16
    // texels; a repeated value would leave its set with fewer than 16 entries.
    std::set<int> seen[4];
    for (int32_t x = 0; x < 4; ++x)
        for (int32_t y = 0; y < 4; ++y) {
            const pctCOLOR c = txmFogNoiseTexel(x, y);
            EXPECT_TRUE(BuiltinTexelIs(c, kBuiltinFogTable[x][y])) << x << ", " << y;
            seen[0].insert(c.a);
            seen[1].insert(c.r);
            seen[2].insert(c.g);
            seen[3].insert(c.b);
        }
    for (const std::set<int>& channel : seen) {
        ASSERT_EQ(channel.size(), 16u);
        // A set iterates in rising order, so the sixteen values must be 0, 17, 34 and so on up to
        // 15 * 17 = 255. With the size checked first, that means each level occurs once per
        // channel.
        int level = 0;
        for (const int value : channel) {
            EXPECT_EQ(value, level);
            level += 17;
        }
    }
}

// The noise pictures are one level of format 22 and keep all four bytes of
// each texel, alpha in the top byte of the little-endian word.
TEST(TxmBuiltinFill, NoisePicturesStoreWholeWords)
{
    const struct {
        pctPICTURE* (*make)();
        pctCOLOR (*texel)(int32_t, int32_t);
        int32_t side;
    } cases[] = {
        {txmMakeSsaoNoisePicture, txmSsaoNoiseTexel, txmSSAO_NOISE_SIDE},
        {txmMakeFogNoisePicture, txmFogNoiseTexel, txmFOG_NOISE_SIDE},
    };
    for (const auto& c : cases) {
        pctPICTURE* picture = c.make();
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->format, 22);
        EXPECT_EQ(picture->width, c.side);
        EXPECT_EQ(picture->height, c.side);
        EXPECT_EQ(picture->levels, 1);
        for (int32_t y = 0; y < c.side; ++y)
            for (int32_t x = 0; x < c.side; ++x) {
                const uint8_t* bytes = pctPICTURE::PixelAddress(picture, x, y);
                ASSERT_NE(bytes, nullptr);
                const pctCOLOR e = c.texel(x, y);
                EXPECT_EQ(bytes[0], e.b);
                EXPECT_EQ(bytes[1], e.g);
                EXPECT_EQ(bytes[2], e.r);
                EXPECT_EQ(bytes[3], e.a) << x << ", " << y;
            }
        // The maker hands the picture over, so the caller deletes it.
        pctPICTURE::Delete(picture);
    }
}

// A manager of software textures (their texels can be read back) that
// refuses to make the texture of one name.
class BuiltinManager : public txmMANAGER {
public:
    std::string refused;

protected:
    txmTEXTURE* CreateTexture(const char* name, uint32_t flags) override
    {
        return refused == name ? nullptr : new txmTEXTURE_SW(name, flags);
    }
};

// Each test runs the creation over a fresh manager. The manager is a member and outlives TearDown;
// clearing the global there means nothing can reach the manager through it while it is being
// destroyed.
class TxmBuiltinCreate : public ::testing::Test {
protected:
    void SetUp() override { txmSetManager(&m_manager); }
    void TearDown() override { txmSetManager(nullptr); }

    // Reads one texel through the manager's reference. EXPECT is used because ASSERT needs a
    // function that returns void; on a failure the start colour {1, 2, 3, 4} comes back, which
    // matches no expected texel, so the caller's check fails as well.
    pctCOLOR Texel(int which, int32_t x, int32_t y)
    {
        pctCOLOR c{1, 2, 3, 4};
        txmTEXTURE* texture = m_manager.GetBuiltIn(which);
        EXPECT_NE(texture, nullptr);
        if (texture) {
            EXPECT_TRUE(texture->ReadPixel(x, y, c, 0, 0)) << which << ": " << x << ", " << y;
        }
        return c;
    }

    BuiltinManager m_manager;
};

// Every reference but the spares, by name, flags, size and format (-1 and 0
// for the file textures, which are only obtained).
TEST_F(TxmBuiltinCreate, FillsTheTenReferences)
{
    ASSERT_EQ(m_manager.CreateBuiltInTextures(), 1);
    const struct {
        int which;
        const char* name;
        uint32_t flags;
        int32_t width, height, format;
    } cases[] = {
        {txmBUILT_IN_WHITE, "__white__", 0xC0, 1, 1, 0},
        {txmBUILT_IN_BLACK, "__black__", 0xC0, 1, 1, 0},
        {txmBUILT_IN_FLAT_NORMAL_MAP, "flat_nm", 0, 0, 0, -1},
        {txmBUILT_IN_FLAT_DIR_LIGHTMAP, "__flat_dir_LM__", 0xC0, 1, 1, 0},
        {txmBUILT_IN_WHITE_DIF_LIGHTMAP, "__white_dif_LM__", 0xC0, 1, 1, 0},
        {txmBUILT_IN_GAMMA_LOOKUP, "__gamma_lookup__", 0xC0, 256, 1, 0},
        {txmBUILT_IN_NM_Z_LOOKUP, "__NM_Z_LOOKUP__", 0xC0, 256, 256, 0},
        {txmBUILT_IN_SSAO_NOISE, "noiseSsaoTex", 0x1C0, 2, 2, 22},
        {txmBUILT_IN_FOG_NOISE, "noiseFogFactorTex", 0x1C0, 4, 4, 22},
        {txmBUILT_IN_MLAA_AREA_MAP, "mlaa_area_map_33", 0x80, 0, 0, -1},
    };
    for (const auto& c : cases) {
        txmTEXTURE* texture = m_manager.GetBuiltIn(c.which);
        ASSERT_NE(texture, nullptr) << c.name;
        EXPECT_EQ(texture, m_manager.FindTexture(c.name));
        // The mask limits the comparison to the low nine flag bits, so bits above them that
        // creation may set do not matter here.
        EXPECT_EQ(texture->flags & 0x1FF, c.flags) << c.name;
        EXPECT_EQ(texture->width, c.width) << c.name;
        EXPECT_EQ(texture->height, c.height) << c.name;
        EXPECT_EQ(texture->format, c.format) << c.name;
        EXPECT_EQ(texture->GetRefCount(), 1) << c.name;
        if (c.format >= 0) {
            EXPECT_EQ(texture->mipLevels, 1) << c.name;
        }
    }
    for (const int spare : {txmBUILT_IN_SPARE_1, txmBUILT_IN_SPARE_2, txmBUILT_IN_SPARE_3})
        EXPECT_EQ(m_manager.GetBuiltIn(spare), nullptr);
    EXPECT_EQ(m_manager.GetBuiltIn(txmBUILT_IN_GAMMA_LOOKUP)->desc.addressU, txmADDRESS_CLAMP);
    EXPECT_EQ(m_manager.GetBuiltIn(txmBUILT_IN_GAMMA_LOOKUP)->desc.addressV, txmADDRESS_CLAMP);
    // The lookup holds one quadrant, with the centre at texel (0, 0); mirrored addressing lets
    // negative coordinates read the same texels as positive ones.
    EXPECT_EQ(m_manager.GetBuiltIn(txmBUILT_IN_NM_Z_LOOKUP)->desc.addressU, txmADDRESS_MIRROR);
    EXPECT_EQ(m_manager.GetBuiltIn(txmBUILT_IN_NM_Z_LOOKUP)->desc.addressV, txmADDRESS_MIRROR);
}

TEST_F(TxmBuiltinCreate, TexturesHoldTheirTexels)
{
    ASSERT_EQ(m_manager.CreateBuiltInTextures(), 1);
    EXPECT_TRUE(BuiltinTexelIs(Texel(txmBUILT_IN_WHITE, 0, 0), {255, 255, 255, 255}));
    EXPECT_TRUE(BuiltinTexelIs(Texel(txmBUILT_IN_BLACK, 0, 0), {0, 0, 0, 0}));
    EXPECT_TRUE(BuiltinTexelIs(Texel(txmBUILT_IN_FLAT_DIR_LIGHTMAP, 0, 0), {0, 128, 128, 255}));
    EXPECT_TRUE(BuiltinTexelIs(Texel(txmBUILT_IN_WHITE_DIF_LIGHTMAP, 0, 0), {255, 255, 255, 255}));
    EXPECT_TRUE(BuiltinTexelIs(Texel(txmBUILT_IN_GAMMA_LOOKUP, 255, 0), {255, 255, 255, 255}));
    EXPECT_TRUE(BuiltinTexelIs(Texel(txmBUILT_IN_NM_Z_LOOKUP, 0, 0), {255, 255, 255, 255}));
    // 153^2 + 204^2 = 23409 + 41616 = 65025 = 255^2, so this texel lies exactly on the rim and has
    // to be black.
    EXPECT_TRUE(BuiltinTexelIs(Texel(txmBUILT_IN_NM_Z_LOOKUP, 153, 204), {255, 0, 0, 0}));
    EXPECT_TRUE(BuiltinTexelIs(Texel(txmBUILT_IN_NM_Z_LOOKUP, 128, 0), {255, 220, 220, 220}));
    const pctCOLOR ssao = Texel(txmBUILT_IN_SSAO_NOISE, 0, 1);
    EXPECT_EQ(ssao.r, 197);
    EXPECT_EQ(ssao.g, 235);
    // The noise textures are loaded; the device copy keeps the fog noise's
    // alpha matrix in the top byte of each word.
    txmTEXTURE* fog = m_manager.GetBuiltIn(txmBUILT_IN_FOG_NOISE);
    EXPECT_TRUE(fog->flags & txmFLAG_LOADED);
    pctPICTURE view{};
    ASSERT_TRUE(fog->GetPicture(view));
    for (int32_t x = 0; x < 4; ++x)
        for (int32_t y = 0; y < 4; ++y) {
            const uint8_t* bytes = pctPICTURE::PixelAddress(&view, x, y);
            ASSERT_NE(bytes, nullptr);
            const BuiltinArgb& e = kBuiltinFogTable[x][y];
            EXPECT_EQ(bytes[3], e.a);
            EXPECT_EQ(bytes[2], e.r);
            EXPECT_EQ(bytes[1], e.g);
            EXPECT_EQ(bytes[0], e.b);
        }
}

// A second call finds the same objects, leaves their use counts alone and
// writes their texels again.
TEST_F(TxmBuiltinCreate, SecondCallKeepsTheObjectsAndRefillsThem)
{
    ASSERT_EQ(m_manager.CreateBuiltInTextures(), 1);
    txmTEXTURE* before[txmBUILT_IN_COUNT];
    for (int i = 0; i < txmBUILT_IN_COUNT; ++i)
        before[i] = m_manager.GetBuiltIn(i);
    const int32_t count = m_manager.GetTextureCount();

    // Grey 9 is no value expected below, so the checks after the second call can pass only if the
    // texels were written again.
    const pctCOLOR grey{9, 9, 9, 9};
    for (const int which : {txmBUILT_IN_WHITE, txmBUILT_IN_FLAT_DIR_LIGHTMAP, txmBUILT_IN_GAMMA_LOOKUP,
                            txmBUILT_IN_NM_Z_LOOKUP, txmBUILT_IN_SSAO_NOISE, txmBUILT_IN_FOG_NOISE})
        ASSERT_TRUE(m_manager.GetBuiltIn(which)->Fill(grey));

    ASSERT_EQ(m_manager.CreateBuiltInTextures(), 1);
    EXPECT_EQ(m_manager.GetTextureCount(), count);
    for (int i = 0; i < txmBUILT_IN_COUNT; ++i) {
        EXPECT_EQ(m_manager.GetBuiltIn(i), before[i]) << i;
        if (before[i]) {
            EXPECT_EQ(before[i]->GetRefCount(), 1) << i;
        }
    }
    EXPECT_TRUE(BuiltinTexelIs(Texel(txmBUILT_IN_WHITE, 0, 0), {255, 255, 255, 255}));
    EXPECT_TRUE(BuiltinTexelIs(Texel(txmBUILT_IN_FLAT_DIR_LIGHTMAP, 0, 0), {0, 128, 128, 255}));
    EXPECT_TRUE(BuiltinTexelIs(Texel(txmBUILT_IN_GAMMA_LOOKUP, 17, 0), {255, 255, 255, 255}));
    EXPECT_TRUE(BuiltinTexelIs(Texel(txmBUILT_IN_NM_Z_LOOKUP, 0, 0), {255, 255, 255, 255}));
    EXPECT_EQ(Texel(txmBUILT_IN_SSAO_NOISE, 0, 1).r, 197);
    EXPECT_EQ(Texel(txmBUILT_IN_FOG_NOISE, 0, 0).g, 255);
}

// A texture already registered with another size is not created again: the
// walk stops there, the references before it stay and those after it are
// never assigned. The same for a texture that cannot be made at all.
TEST_F(TxmBuiltinCreate, StopsAtTheFirstTextureThatFails)
{
    // Generated textures may be made even by a lookup-only request. This registers the name with 2
    // x 2 texels before the creation gets to it, where the built-in black needs 1 x 1.
    txmTEXTURE* wrong = m_manager.GetTexture("__black__", txmFLAG_GENERATED, true);
    ASSERT_NE(wrong, nullptr);
    ASSERT_TRUE(wrong->Create(2, 2, 1, 0, 1, 1));
    EXPECT_EQ(m_manager.CreateBuiltInTextures(), 0);
    // In the walk the gamma lookup and white come before black, the directional lightmap after it.
    EXPECT_NE(m_manager.GetBuiltIn(txmBUILT_IN_GAMMA_LOOKUP), nullptr);
    EXPECT_NE(m_manager.GetBuiltIn(txmBUILT_IN_WHITE), nullptr);
    // The reference is taken although the size does not fit, so it points to the 2 x 2 texture.
    EXPECT_EQ(m_manager.GetBuiltIn(txmBUILT_IN_BLACK), wrong);
    EXPECT_EQ(m_manager.GetBuiltIn(txmBUILT_IN_FLAT_DIR_LIGHTMAP), nullptr);
    EXPECT_EQ(m_manager.FindTexture("__flat_dir_LM__"), nullptr);

    BuiltinManager refusing;
    refusing.refused = "noiseSsaoTex";
    EXPECT_EQ(refusing.CreateBuiltInTextures(), 0);
    EXPECT_NE(refusing.GetBuiltIn(txmBUILT_IN_NM_Z_LOOKUP), nullptr);
    // CreateTexture returned null, so unlike the wrong-size case the failing reference itself
    // stays null.
    EXPECT_EQ(refusing.GetBuiltIn(txmBUILT_IN_SSAO_NOISE), nullptr);
    EXPECT_EQ(refusing.GetBuiltIn(txmBUILT_IN_FOG_NOISE), nullptr);
}

// The Direct3D manager over the default null adapter, opened at 800 x 600:
// the built-in textures become device textures holding their texels.
class TxmBuiltinDevice : public ::testing::Test {
protected:
    // The steps build on each other: data runtime, loader, driver, capability check, mode list,
    // start, mode, open, manager. An ASSERT leaves SetUp early and TearDown still runs then, which
    // is why the pointers start as null.
    void SetUp() override
    {
        static const bool started = [] {
            dsDataRuntimeInit();
            return true;
        }();
        ASSERT_TRUE(started);
        if (!psLOADER::Get())
            psLoaderCreate();
        const std::string demo = tvxtest::SourcePath("data/demo").string();
        // The capability check needs the demo data on the search path. The directory is taken off
        // before the acceptance is asserted, so a refusal does not leave it in the process-wide
        // loader.
        psLOADER::Get()->AddSearchDirectory(demo.c_str(), false);
        m_system = new d3d9NULL_SYSTEM({d3d9DefaultNullAdapter()});
        m_driver = d3dCreateAdapterDriver(m_system, 0, D3DDEVTYPE_HAL);
        ASSERT_NE(m_driver, nullptr);
        dsSTRING reason;
        const bool accepted = d3dCheckAdapterCaps(*m_driver, reason);
        psLOADER::Get()->RemoveSearchDirectory(demo.c_str());
        ASSERT_TRUE(accepted) << reason.CStr();
        ASSERT_GT(d3dBuildModeList(*m_driver), 0);
        ASSERT_TRUE(m_driver->StartDriver());
        const int32_t mode = m_driver->FindBestMode(800, 600);
        // The && chain keeps the order: a negative mode index never reaches SetMode, and the
        // driver opens only with a mode set.
        ASSERT_TRUE(mode >= 0 && m_driver->SetMode(mode, nullptr, 0, 0) && m_driver->Open());
        m_manager = m_driver->CreateTextureManager();
        ASSERT_NE(m_manager, nullptr);
        txmSetManager(m_manager);
    }
    void TearDown() override
    {
        // The manager goes first because its textures hold device objects, then the driver, and
        // the system last: with the others gone its live count must be 0, which makes each test of
        // the fixture a leak check too.
        delete m_manager;
        txmSetManager(nullptr);
        delete m_driver;
        if (m_system) {
            EXPECT_EQ(m_system->LiveObjects(), 0u);
            m_system->Release();
        }
    }

    // The little-endian word of texel (x, y) of level 0 of a built-in
    // texture's device copy; 0xDEADBEEF when it cannot be read.
    uint32_t DeviceWord(int which, uint32_t x, uint32_t y)
    {
        txmTEXTURE* texture = m_manager->GetBuiltIn(which);
        auto* plain = texture ? static_cast<d3d9TEXTURE*>(texture->deviceTexture) : nullptr;
        D3DLOCKED_RECT locked{};
        // 0xDEADBEEF is no word expected below, so a missing or unlockable texture fails the
        // caller's comparison.
        if (!plain || d3d9Failed(plain->LockRect(0, &locked, nullptr, D3DLOCK_READONLY)))
            return 0xDEADBEEF;
        // Rows are Pitch bytes apart, which may be more than 4 * width; texel (1, 2) is at 2 *
        // Pitch + 4.
        const uint8_t* at = static_cast<const uint8_t*>(locked.pBits) + size_t(locked.Pitch) * y + 4 * x;
        const uint32_t word = uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
        plain->UnlockRect(0);
        return word;
    }

    d3d9NULL_SYSTEM* m_system = nullptr;
    d3dDRIVER* m_driver = nullptr;
    txmMANAGER* m_manager = nullptr;
};

TEST_F(TxmBuiltinDevice, DeviceTexturesHoldTheTexelsAndSurviveASecondCall)
{
    // The second round works on device textures that already exist and must refill them without
    // taking another reference; the use count after the loop is still 1.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(m_manager->CreateBuiltInTextures(), 1) << round;
        EXPECT_EQ(DeviceWord(txmBUILT_IN_WHITE, 0, 0), 0xFFFFFFFFu);
        EXPECT_EQ(DeviceWord(txmBUILT_IN_BLACK, 0, 0), 0u);
        EXPECT_EQ(DeviceWord(txmBUILT_IN_FLAT_DIR_LIGHTMAP, 0, 0), 0x008080FFu);
        EXPECT_EQ(DeviceWord(txmBUILT_IN_GAMMA_LOOKUP, 255, 0), 0xFFFFFFFFu);
        EXPECT_EQ(DeviceWord(txmBUILT_IN_NM_Z_LOOKUP, 0, 0), 0xFFFFFFFFu);
        // Outside the circle the colour is black but alpha stays 255, so the word is not 0.
        EXPECT_EQ(DeviceWord(txmBUILT_IN_NM_Z_LOOKUP, 255, 255), 0xFF000000u);
        EXPECT_EQ(DeviceWord(txmBUILT_IN_SSAO_NOISE, 0, 1), 0x00C5EB00u);
        for (uint32_t x = 0; x < 4; ++x)
            for (uint32_t y = 0; y < 4; ++y) {
                const BuiltinArgb& e = kBuiltinFogTable[x][y];
                EXPECT_EQ(DeviceWord(txmBUILT_IN_FOG_NOISE, x, y),
                          uint32_t(e.a) << 24 | uint32_t(e.r) << 16 | uint32_t(e.g) << 8 | uint32_t(e.b))
                    << x << ", " << y;
            }
    }
    EXPECT_EQ(m_manager->GetBuiltIn(txmBUILT_IN_NM_Z_LOOKUP)->GetRefCount(), 1);
}

// Built-in textures live in the managed pool: a lost device's close, reset
// and restore leave the generated ones (the Z lookup sent up as one picture
// included) holding their texels and their flags.
TEST_F(TxmBuiltinDevice, GeneratedTexturesKeepTheirTexelsOverADeviceReset)
{
    ASSERT_EQ(m_manager->CreateBuiltInTextures(), 1);
    txmTEXTURE* zLookup = m_manager->GetBuiltIn(txmBUILT_IN_NM_Z_LOOKUP);
    const uint32_t flagsBefore = zLookup->flags;
    // Managed-pool textures outlive a Direct3D 9 Reset, so the same pointer is expected
    // afterwards.
    d3d9BASE_TEXTURE* const deviceBefore = zLookup->deviceTexture;
    // The loss is planted at Present; the polls then ask until the device can be reset. Four polls
    // bound the loop, so a device that never gets there fails the ASSERT instead of hanging the
    // test.
    m_system->Device()->InjectLossAt(d3d9OP_Present);
    m_driver->Present(true);
    bool notReset = false;
    for (int poll = 0; poll < 4 && !notReset; ++poll)
        notReset = m_driver->IsDeviceNotReset();
    ASSERT_TRUE(notReset);
    // Direct3D 9 refuses a Reset while default-pool objects are alive, so device objects are
    // released before Close and Open.
    m_manager->ReleaseDeviceObjects();
    m_driver->Close();
    ASSERT_TRUE(m_driver->Open());
    ASSERT_EQ(m_system->Device()->ResetCount(), 1u);
    m_manager->RestoreDeviceObjects();
    EXPECT_EQ(zLookup->deviceTexture, deviceBefore);
    EXPECT_EQ(zLookup->flags, flagsBefore);
    EXPECT_TRUE(zLookup->flags & txmFLAG_LOADED);
    EXPECT_EQ(DeviceWord(txmBUILT_IN_NM_Z_LOOKUP, 0, 0), 0xFFFFFFFFu);
    // 0xDC is 220, the value worked out above for u = 128 / 255.
    EXPECT_EQ(DeviceWord(txmBUILT_IN_NM_Z_LOOKUP, 128, 0), 0xFFDCDCDCu);
    EXPECT_EQ(DeviceWord(txmBUILT_IN_NM_Z_LOOKUP, 255, 255), 0xFF000000u);
    EXPECT_EQ(DeviceWord(txmBUILT_IN_SSAO_NOISE, 0, 1), 0x00C5EB00u);
}

}   // namespace
