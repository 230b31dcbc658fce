// The render-target table: lending by kind, finding, the depth rows' two
// forms, the video-lock check, the device objects around a reset; and the
// gamma lookup texture's ramp.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_render_targets.h"

namespace {

// A texture that records its device-object calls and lends one row of
// texels through Lock.
std::vector<std::string> gRtCalls;

class RT_TEXTURE final : public txmTEXTURE {
public:
    using txmTEXTURE::txmTEXTURE;
    void ReleaseDeviceObject() override { gRtCalls.push_back("release " + std::string(GetName().CStr())); }
    bool RestoreDeviceObject() override
    {
        gRtCalls.push_back("restore " + std::string(GetName().CStr()));
        return true;
    }
    uint8_t* Lock(int32_t, int32_t, int32_t& pitch) override
    {
        texels.assign(size_t(width) * 4, 0xAB);
        pitch = width * 4;
        return texels.data();
    }
    void Unlock(int32_t) override { ++unlocks; }
    std::vector<uint8_t> texels;
    int unlocks = 0;
};

class RT_MANAGER final : public txmMANAGER {
protected:
    txmTEXTURE* CreateTexture(const char* name, uint32_t flags) override { return new RT_TEXTURE(name, flags); }
};

class RenderTargetTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        txmSetManager(&m_manager);
        ASSERT_EQ(m_manager.CreateRenderTargets(), 1);
        m_table = &m_manager.GetRenderTargets();
    }
    void TearDown() override { txmSetManager(nullptr); }
    int32_t Acquire(uint32_t kind) { return m_table->IndexOf(m_manager.AcquireRenderTarget(kind, "test")); }

    RT_MANAGER m_manager;
    txmRENDER_TARGET_TABLE* m_table = nullptr;
};

TEST_F(RenderTargetTable, AcquiringByKindTakesTheFirstFreeMatchingEntry)
{
    struct CASE {
        uint32_t kind;
        std::vector<int32_t> entries;   // the entries successive requests get; -1 none
    };
    const CASE cases[] = {
        {0x1, {1, 2, 3, 4, 5, -1}},     // shared falls back on the unshared ones
        {0x11, {4, 5, -1}},             // unshared takes only its own
        {0x201, {1, 2, 3, 4, 5, -1}},   // the remapped bit is ignored
        {0x2, {8, 9, 10, -1}},
        {0x14, {15, 16, 17, -1}},
        {0x4, {15, 16, 17, -1}},
        {0x84, {12, 13, 14, -1}},
        {0x81, {18, -1}},
        {0x8, {0, -1}},
        {0x40, {-1}},   // no such target
    };
    for (const CASE& c : cases) {
        std::vector<int32_t> got;
        for (size_t i = 0; i < c.entries.size(); ++i)
            got.push_back(Acquire(c.kind));
        EXPECT_EQ(got, c.entries) << std::hex << c.kind;
        for (int32_t i = 0; i < txmRENDER_TARGET_TABLE::kEntryCount; ++i)
            m_manager.ReleaseRenderTarget(m_table->GetEntry(i).target.Get());
    }
}

TEST_F(RenderTargetTable, ReleaseFreesOnlyListedTexturesAndFindIgnoresLending)
{
    txmTEXTURE* first = m_manager.AcquireRenderTarget(TXM_RTMGR_FULLSCREEN_TARGET, "BB_MNG_POOL");
    ASSERT_EQ(m_table->IndexOf(first), 1);
    EXPECT_STREQ(m_table->GetEntry(1).user.CStr(), "BB_MNG_POOL");
    EXPECT_NE(m_table->GetEntry(1).inUse, 0u);

    // A texture not in the table, and null: nothing changes.
    txmTEXTURE* other = m_manager.GetTexture("not_a_target", 0);
    m_manager.ReleaseRenderTarget(other);
    m_manager.ReleaseRenderTarget(nullptr);
    EXPECT_NE(m_table->GetEntry(1).inUse, 0u);
    EXPECT_EQ(Acquire(TXM_RTMGR_FULLSCREEN_TARGET), 2);

    m_manager.ReleaseRenderTarget(first);
    EXPECT_EQ(m_table->GetEntry(1).inUse, 0u);
    EXPECT_STREQ(m_table->GetEntry(1).user.CStr(), "");
    EXPECT_EQ(Acquire(TXM_RTMGR_FULLSCREEN_TARGET), 1);

    // Find: exact kind first, then the shared form; lending is not looked at.
    EXPECT_EQ(m_table->IndexOf(m_manager.FindRenderTarget(0x1)), 1);
    EXPECT_EQ(m_table->IndexOf(m_manager.FindRenderTarget(0x11)), 4);
    EXPECT_EQ(m_table->IndexOf(m_manager.FindRenderTarget(0x4)), 15);
    EXPECT_EQ(m_manager.FindRenderTarget(0x14 | 0x80), nullptr);   // unshared has no fallback
    EXPECT_EQ(m_manager.FindRenderTarget(0x40), nullptr);
    // The scene passes' names are the same operations.
    txmTEXTURE* half = m_manager.AcquireScratchTarget(TXM_RTMGR_HALFSCREEN_TARGET, "POSTPROC HALF");
    EXPECT_EQ(m_table->IndexOf(half), 8);
    m_manager.ReleaseScratchTarget(half);
    EXPECT_EQ(m_table->GetEntry(8).inUse, 0u);
}

// A borrower that kept its lending's stamp finds it as the entry's
// previous one on its next lending only when nothing came between: no
// other borrower, no new table, no device reset, no emptied table.
TEST_F(RenderTargetTable, TheLendingStampShowsWhetherAnotherLendingCameBetween)
{
    constexpr uint32_t kFloat = TXM_RTMGR_ARGB_16F | TXM_RTMGR_FULLSCREEN_TARGET;
    struct CASE {
        const char* what;
        void (*between)(RT_MANAGER& manager);
        bool kept;
    };
    const CASE cases[] = {
        {"nothing", [](RT_MANAGER&) {}, true},
        {"another user",
         [](RT_MANAGER& manager) { manager.ReleaseRenderTarget(manager.AcquireRenderTarget(kFloat, "other")); }, false},
        {"another kind lent",
         [](RT_MANAGER& manager) { manager.AcquireRenderTarget(TXM_RTMGR_HALFSCREEN_TARGET, "o"); }, true},
        {"targets created again", [](RT_MANAGER& manager) { manager.CreateRenderTargets(); }, false},
        {"a device reset",
         [](RT_MANAGER& manager) {
             manager.ReleaseDeviceObjects();
             manager.RestoreDeviceObjects();
         },
         false},
        {"the table emptied and filled",
         [](RT_MANAGER& manager) {
             manager.GetRenderTargets().Clear();
             manager.CreateRenderTargets();
         },
         false},
    };
    for (const CASE& c : cases) {
        txmTEXTURE* first = m_manager.AcquireRenderTarget(kFloat, "PARTBUFFER_FP");
        const int32_t entry = m_table->IndexOf(first);
        ASSERT_GE(entry, 0) << c.what;
        const uint64_t mine = m_table->GetEntry(entry).lend;
        EXPECT_NE(mine, 0u) << c.what;
        m_manager.ReleaseRenderTarget(first);
        c.between(m_manager);
        txmTEXTURE* again = m_manager.AcquireRenderTarget(kFloat, "PARTBUFFER_FP");
        ASSERT_EQ(m_table->IndexOf(again), entry) << c.what;
        EXPECT_EQ(m_table->GetEntry(entry).lendBefore == mine, c.kept) << c.what;
        EXPECT_NE(m_table->GetEntry(entry).lend, mine) << c.what;
        m_manager.ReleaseRenderTarget(again);
        for (int32_t i = 0; i < txmRENDER_TARGET_TABLE::kEntryCount; ++i)
            m_manager.ReleaseRenderTarget(m_table->GetEntry(i).target.Get());
    }
}

TEST_F(RenderTargetTable, RowsAreCreatedWithTheirFlagsFormatsAndEmptyTail)
{
    const txmTEXTURE* full = m_table->GetEntry(1).target.Get();
    ASSERT_NE(full, nullptr);
    EXPECT_STREQ(full->GetName().CStr(), "__FULL_8888_00__");
    EXPECT_EQ(full->flags & 0x2FFu, 0x2F1u);
    EXPECT_EQ(full->format, 0);
    EXPECT_EQ(full->mipLevels, 1);
    EXPECT_EQ(m_table->GetEntry(6).target->format, 39);
    EXPECT_EQ(m_table->GetEntry(6).kind, 0x22u);
    for (int32_t i = txmRENDER_TARGET_TABLE::kCreatedCount; i < txmRENDER_TARGET_TABLE::kEntryCount; ++i)
        EXPECT_FALSE(m_table->GetEntry(i).target) << i;
    // Without z_sample_float (no driver) the depth rows are depth-stencil
    // textures of format 45.
    const txmTEXTURE* depth = m_table->GetEntry(11).target.Get();
    EXPECT_STREQ(depth->GetName().CStr(), "__HALF_DEPTH_00__");
    EXPECT_EQ(depth->flags & 0x6FFu, 0x4D2u);
    EXPECT_EQ(depth->format, 45);
    EXPECT_EQ(depth->flags2 & txmRT_DEPTH_FLAGS2, txmRT_DEPTH_FLAGS2);
    // The table holds a reference to each target.
    EXPECT_EQ(full->GetRefCount(), 1);
    // Creating again keeps the objects and frees every entry.
    m_manager.AcquireRenderTarget(TXM_RTMGR_FULLSCREEN_TARGET, "x");
    ASSERT_EQ(m_manager.CreateRenderTargets(), 1);
    EXPECT_EQ(m_table->GetEntry(1).target.Get(), full);
    EXPECT_EQ(m_table->GetEntry(1).inUse, 0u);
    EXPECT_EQ(full->GetRefCount(), 1);
}

// Beside the rows: the float depth target, held by the table, never lent,
// the same object after a second Create, gone after Clear.
TEST_F(RenderTargetTable, TheFloatDepthTargetIsMadeBesideTheRows)
{
    const txmTEXTURE* target = m_table->GetFloatTarget();
    ASSERT_NE(target, nullptr);
    EXPECT_STREQ(target->GetName().CStr(), "__DRV_REND_R_F32__");
    EXPECT_EQ(target->flags & 0x6FFu, 0x2C1u);
    EXPECT_EQ(target->format, 48);
    EXPECT_EQ(target->mipLevels, 1);
    EXPECT_EQ(target->GetRefCount(), 1);
    EXPECT_EQ(m_table->IndexOf(target), -1);
    ASSERT_EQ(m_manager.CreateRenderTargets(), 1);
    EXPECT_EQ(m_table->GetFloatTarget(), target);
    EXPECT_EQ(target->GetRefCount(), 1);
    m_table->Clear();
    EXPECT_EQ(m_table->GetFloatTarget(), nullptr);
}

TEST(RenderTargetDepth, WithZSampleFloatTheDepthRowsAreR32FColourTargets)
{
    vidDRIVER driver;
    driver.GetCaps().stateFlags |= vidSTATE_Z_SAMPLE_FLOAT;
    driver.DerivePlatformCaps();
    vidSetDriver(&driver);
    RT_MANAGER manager;
    txmSetManager(&manager);
    manager.CreateRenderTargets();
    const txmTEXTURE* depth = manager.GetRenderTargets().GetEntry(11).target.Get();
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->format, 48);
    EXPECT_EQ(depth->flags & 0x6FFu, 0x2D2u);   // a colour target, no depth flag
    txmSetManager(nullptr);
    vidSetDriver(nullptr);
}

TEST_F(RenderTargetTable, WithADriverOnlyTheVideoLockHolderMayLend)
{
    vidDRIVER driver;
    vidSetDriver(&driver);
    // Not held: refused, nothing lent.
    EXPECT_EQ(m_manager.AcquireRenderTarget(TXM_RTMGR_FULLSCREEN_TARGET, "a"), nullptr);
    EXPECT_EQ(m_table->GetEntry(1).inUse, 0u);
    txmTEXTURE* lent = nullptr;
    {
        vidDEVICE_LOCK lock(driver, __FILE__, __LINE__);
        lent = m_manager.AcquireRenderTarget(TXM_RTMGR_FULLSCREEN_TARGET, "a");
        EXPECT_EQ(m_table->IndexOf(lent), 1);
        // Another thread while this one holds the lock: refused both ways.
        std::thread([&] {
            EXPECT_EQ(m_manager.AcquireRenderTarget(TXM_RTMGR_FULLSCREEN_TARGET, "b"), nullptr);
            m_manager.ReleaseRenderTarget(lent);
        }).join();
        EXPECT_NE(m_table->GetEntry(1).inUse, 0u);
    }
    m_manager.ReleaseRenderTarget(lent);   // lock released: refused
    EXPECT_NE(m_table->GetEntry(1).inUse, 0u);
    {
        vidDEVICE_LOCK lock(driver, __FILE__, __LINE__);
        m_manager.ReleaseRenderTarget(lent);
    }
    EXPECT_EQ(m_table->GetEntry(1).inUse, 0u);
    vidSetDriver(nullptr);
}

TEST_F(RenderTargetTable, AroundAResetEveryTextureIsReleasedAndTargetsRestoredFirst)
{
    m_manager.GetTexture("a_file_texture", 0);
    gRtCalls.clear();
    // The rows, the float depth target and the file texture.
    const size_t textures = size_t(txmRENDER_TARGET_TABLE::kCreatedCount + 2);
    m_manager.ReleaseDeviceObjects();
    ASSERT_EQ(gRtCalls.size(), textures);
    gRtCalls.clear();
    EXPECT_EQ(m_manager.RestoreDeviceObjects(), 1);
    ASSERT_EQ(gRtCalls.size(), textures);
    // The colour render targets first; then the rest (the depth-stencil
    // textures and the file texture), each group in name order.
    const std::vector<std::string> rest(gRtCalls.end() - 6, gRtCalls.end());
    EXPECT_EQ(rest, (std::vector<std::string>{"restore __FULL_DEPTH_00__", "restore __HALF_DEPTH_00__",
                                              "restore __QUATER_DEPTH_00__", "restore __QUATER_DEPTH_01__",
                                              "restore __QUATER_DEPTH_02__", "restore a_file_texture"}));
}

// --- the gamma ramp ---------------------------------------------------------------

TEST(GammaRamp, ValuesFollowGammaContrastAndBrightness)
{
    struct CASE {
        int32_t index, count;
        float gamma, contrast, brightness;
        int expected;
    };
    const CASE cases[] = {
        {0, 256, 1.0f, 1.0f, 0.0f, 0},     {255, 256, 1.0f, 1.0f, 0.0f, 255},
        {128, 256, 1.0f, 1.0f, 0.0f, 128}, {1, 3, 1.0f, 1.0f, 0.0f, 127},       // 127.5 truncated
        {128, 256, 1.0f, 1.0f, 0.5f, 255}, {255, 256, 1.0f, 1.0f, 0.5f, 255},   // upper half saturates
        {127, 256, 1.0f, 1.0f, 0.5f, 254}, {255, 256, 1.0f, 1.0f, -1.5f, 0},    // below -m: 0
        {64, 256, 2.0f, 1.0f, 0.0f, 127},                                       // sqrt(64/255) * 255 = 127.75
        {0, 1, 1.0f, 1.0f, 0.25f, 63},                                          // one texel: x = 0, no division by zero
    };
    for (const CASE& c : cases)
        EXPECT_EQ(vidGammaRampValue(c.index, c.count, 1.0f / c.gamma, c.contrast, c.brightness), c.expected)
            << c.index << "/" << c.count << " g " << c.gamma << " b " << c.brightness;
}

TEST(GammaRamp, BeginSceneRefillsTheLookupTextureOnceTheSettingsChanged)
{
    RT_MANAGER manager;
    txmSetManager(&manager);
    auto* lookup = static_cast<RT_TEXTURE*>(manager.GetTexture(vidGAMMA_LOOKUP_NAME, 0xC0));
    ASSERT_TRUE(lookup->Create(256, 1, 1, 0, 1, 1));
    vidDRIVER driver;
    driver.BeginScene();   // nothing changed yet: untouched
    EXPECT_EQ(lookup->unlocks, 0);

    vidSETTINGS settings;
    settings.gamma = 1.0f;
    settings.contrast = 1.0f;
    settings.brightness = 0.0f;
    driver.SetCurrentSettings(settings);
    vidRaiseGammaSettingsChanged();
    driver.BeginScene();
    ASSERT_EQ(lookup->unlocks, 1);
    ASSERT_EQ(lookup->texels.size(), 256u * 4);
    for (int channel = 0; channel < 4; ++channel) {
        EXPECT_EQ(lookup->texels[size_t(channel)], 0) << channel;
        EXPECT_EQ(lookup->texels[255 * 4 + size_t(channel)], 255) << channel;
    }
    // The flag stays set: every scene refills it, with the settings of the
    // moment (not the values of the last fill).
    settings.gamma = 2.2f;
    settings.contrast = 0.8f;
    settings.brightness = 0.1f;
    driver.SetCurrentSettings(settings);
    driver.BeginScene();
    EXPECT_EQ(lookup->unlocks, 2);
    for (int i : {0, 1, 100, 255})
        EXPECT_EQ(lookup->texels[size_t(i) * 4], vidGammaRampValue(i, 256, 1.0f / 2.2f, 0.8f, 0.1f)) << i;
    settings.gamma = 1.0f;
    settings.contrast = 1.0f;
    settings.brightness = 0.0f;
    driver.SetCurrentSettings(settings);

    // A one-texel lookup takes x = 0.
    lookup->width = 1;
    driver.BeginScene();
    ASSERT_EQ(lookup->texels.size(), 4u);
    EXPECT_EQ(lookup->texels[0], 0);
    // A lookup of another texel size is left alone rather than overrun.
    lookup->format = 5;
    const int unlocks = lookup->unlocks;
    driver.BeginScene();
    EXPECT_EQ(lookup->unlocks, unlocks);
    txmSetManager(nullptr);
}

}   // namespace

TEST(RenderTargetRebuild, TheManagersTableIsMadeAgainAndWithoutOneNothing)
{
    txmSetManager(nullptr);
    EXPECT_FALSE(vidRebuildRenderTargets());
    RT_MANAGER manager;
    txmSetManager(&manager);
    ASSERT_TRUE(vidRebuildRenderTargets());
    const txmTEXTURE* first = manager.GetRenderTargets().GetEntry(1).target.Get();
    ASSERT_NE(first, nullptr);
    // After a mode change the rows hold targets again.
    manager.GetRenderTargets().Clear();
    EXPECT_EQ(manager.GetRenderTargets().GetEntry(1).target.Get(), nullptr);
    ASSERT_TRUE(vidRebuildRenderTargets());
    EXPECT_NE(manager.GetRenderTargets().GetEntry(1).target.Get(), nullptr);
    txmSetManager(nullptr);
}
