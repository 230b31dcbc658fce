/*
 * Checks the tables that store draw data: one pool of parameter blocks per pass and one shared
 * list of render states. Adding an item returns the index of an equal stored one, or stores a copy
 * and returns its new index. Blocks are made, copied, compared and freed through the pass
 * registered in the slot, so the test pass counts those calls. The tables are global, which is why
 * the fixture empties them and the pass slots before and after a test.
 */
#include "engine/video/vid_draw_data.h"

#include <gtest/gtest.h>

#include "engine/video/vid_driver.h"
#include "engine/video/vid_pass.h"
#include "tests/support/byte_pass.h"

namespace {

// A pass whose records are one int each; records with equal ints are equal.
class DRAW_DATA_PASS final : public tvxtest::BYTE_PASS {
public:
    // The size is deliberately unlike sizeof(int). Byte totals of 40 per item then show that the
    // pools count paramsSize and not the real allocation.
    DRAW_DATA_PASS() : BYTE_PASS("draw_data") { paramsSize = 40; }
    void* CreateParams() const override
    {
        // Counted before the refusal, so made holds attempts and not just blocks handed out.
        ++made;
        return refuseNew ? nullptr : new int(0);
    }
    void CopyParams(void* destination, const void* source) const override
    {
        *static_cast<int*>(destination) = *static_cast<const int*>(source);
    }
    void DestroyParams(void* block) const override
    {
        ++freed;
        delete static_cast<int*>(block);
    }
    // Answers nonzero for equal items, the reverse of a memcmp-style result. Returning a
    // difference here would make the pool merge unequal items.
    int32_t CompareParams(const void* listed, const void* given) const override
    {
        return *static_cast<const int*>(listed) == *static_cast<const int*>(given);
    }

    // Mutable because the pass interface is const, while these counters have to change inside it.
    mutable int made = 0;
    mutable int freed = 0;
    bool refuseNew = false;
};

class VidDrawData : public ::testing::Test {
protected:
    void SetUp() override
    {
        vidClearPasses();
        ClearDrawData();
        // Two slots are filled so that pools can be told apart. Slot 2 stays empty for the refusal
        // test.
        vidSetPass(3, &m_pass);
        vidSetPass(vidPASS_INDEX_ZFILL, &m_fallback);
    }
    void TearDown() override
    {
        // Items are freed through their pass, so the tables are emptied while the passes are still
        // registered.
        ClearDrawData();
        vidClearPasses();
    }

    DRAW_DATA_PASS m_pass;
    DRAW_DATA_PASS m_fallback;
};

TEST_F(VidDrawData, EqualItemsShareOnePooledCopyPerPass)
{
    const int seven = 7, nine = 9;
    EXPECT_EQ(FindOrAddPassData(&seven, 3), 0);
    EXPECT_EQ(FindOrAddPassData(&nine, 3), 1);
    EXPECT_EQ(GetPassDataBytes(), 80u);

    // An equal item answers the pooled index; nothing is made or counted.
    const int otherSeven = 7;
    EXPECT_EQ(FindOrAddPassData(&otherSeven, 3), 0);
    EXPECT_EQ(GetPassDataBytes(), 80u);
    // Still two after three adds: the search runs before CreateParams, so a hit costs no
    // allocation.
    EXPECT_EQ(m_pass.made, 2);
    EXPECT_EQ(GetPassDataCount(3), 2);

    // The pool holds its own copy, not the caller's item.
    ASSERT_NE(GetPassData(3, 0), &seven);
    EXPECT_EQ(*static_cast<int*>(GetPassData(3, 0)), 7);
    EXPECT_EQ(*static_cast<int*>(GetPassData(3, 1)), 9);

    // Pools are per pass.
    EXPECT_EQ(FindOrAddPassData(&nine, vidPASS_INDEX_ZFILL), 0);
    EXPECT_EQ(GetPassDataBytes(), 120u);
}

// A refused add returns -1 for an empty slot, an index that names no pass, a null item or a failed
// allocation. None of them may leave a half-made entry, so count and bytes are checked after the
// last.
TEST_F(VidDrawData, RefusedAddsLeaveThePoolsAlone)
{
    const int value = 1;
    EXPECT_EQ(FindOrAddPassData(&value, 2), -1);   // empty slot
    EXPECT_EQ(FindOrAddPassData(&value, vidPASS_NONE), -1);
    EXPECT_EQ(FindOrAddPassData(&value, -1), -1);
    EXPECT_EQ(FindOrAddPassData(nullptr, 3), -1);
    m_pass.refuseNew = true;
    EXPECT_EQ(FindOrAddPassData(&value, 3), -1);
    EXPECT_EQ(GetPassDataCount(3), 0);
    EXPECT_EQ(GetPassDataBytes(), 0u);
    EXPECT_EQ(GetPassData(3, 0), nullptr);
    EXPECT_EQ(GetPassData(vidPASS_NONE, 0), nullptr);
    EXPECT_EQ(GetPassData(3, -1), nullptr);
}

TEST_F(VidDrawData, StateBlocksMatchFieldByField)
{
    vidRENDER_STATE base;
    EXPECT_EQ(FindOrAddStateBlock(base), 0);
    EXPECT_EQ(GetStateBlockBytes(), uint32_t(sizeof(vidRENDER_STATE)));

    // Floats compare as floats: -0 equals 0.
    vidRENDER_STATE same = base;
    // Comparing the raw bytes would tell -0 from 0 and store a second block for the same state.
    same.depthBias = -0.0f;
    EXPECT_EQ(FindOrAddStateBlock(same), 0);
    EXPECT_EQ(GetStateBlockCount(), 1);

    // Each field tells blocks apart, the platform values among them.
    const struct {
        const char* field;
        void (*change)(vidRENDER_STATE&);
    } cases[] = {
        {"alphaKill", [](vidRENDER_STATE& s) { s.alphaKill = 1; }},
        {"alphaRef", [](vidRENDER_STATE& s) { s.alphaRef = 128; }},
        {"zWrite", [](vidRENDER_STATE& s) { s.zWrite = 0; }},
        {"zTest", [](vidRENDER_STATE& s) { s.zTest = 0; }},
        {"zFunc", [](vidRENDER_STATE& s) { s.zFunc = 4; }},
        {"depthBias", [](vidRENDER_STATE& s) { s.depthBias = 1e-6f; }},
        {"slopeBias", [](vidRENDER_STATE& s) { s.slopeBias = -1.0f; }},
        {"cull", [](vidRENDER_STATE& s) { s.cull = 0; }},
        {"colorWrite", [](vidRENDER_STATE& s) { s.colorWrite = 0; }},
        {"writeRed", [](vidRENDER_STATE& s) { s.writeRed = 0; }},
        {"writeGreen", [](vidRENDER_STATE& s) { s.writeGreen = 0; }},
        {"writeBlue", [](vidRENDER_STATE& s) { s.writeBlue = 0; }},
        {"writeAlpha", [](vidRENDER_STATE& s) { s.writeAlpha = 0; }},
        {"blend", [](vidRENDER_STATE& s) { s.blend = 3; }},
        {"alphaBlend", [](vidRENDER_STATE& s) { s.alphaBlend = 5; }},
        {"platformValue0", [](vidRENDER_STATE& s) { s.platformValue0 = 0; }},
        {"platformValue1", [](vidRENDER_STATE& s) { s.platformValue1 = -1; }},
        {"platformShaderFlag", [](vidRENDER_STATE& s) { s.platformShaderFlag = 1; }},
        {"gammaWrite", [](vidRENDER_STATE& s) { s.gammaWrite = 0; }},
    };
    // Index 0 belongs to the base block. Each of the 19 changed blocks is added once and found
    // once, so the value ends at 20, which is both the block count and the first invalid index.
    int32_t expected = 1;
    for (const auto& c : cases) {
        vidRENDER_STATE changed = base;
        c.change(changed);
        // Tests the comparison itself, so a field left out of it is reported by name and not just
        // as a wrong index.
        EXPECT_FALSE(base == changed) << c.field;
        EXPECT_EQ(FindOrAddStateBlock(changed), expected) << c.field;
        EXPECT_EQ(FindOrAddStateBlock(changed), expected) << c.field;
        ++expected;
    }
    EXPECT_EQ(GetStateBlockBytes(), uint32_t(expected * sizeof(vidRENDER_STATE)));
    ASSERT_NE(GetStateBlock(1), nullptr);
    EXPECT_EQ(GetStateBlock(1)->alphaKill, 1);
    EXPECT_EQ(GetStateBlock(expected), nullptr);
    EXPECT_EQ(GetStateBlock(-1), nullptr);
}

// The driver's defaults, which every BuildShaderKey starts from.
TEST(VidRenderState, DefaultsAreTheDriversStartingState)
{
    const vidRENDER_STATE s;
    EXPECT_EQ(s.alphaKill, 0);
    EXPECT_EQ(s.alphaRef, 0u);
    EXPECT_EQ(s.zWrite, 1);
    EXPECT_EQ(s.zTest, 1);
    EXPECT_EQ(s.zFunc, 0);
    EXPECT_EQ(s.depthBias, 0.0f);
    EXPECT_EQ(s.slopeBias, 0.0f);
    EXPECT_EQ(s.cull, 2);
    // The AND gives 1 only if all five switches have their low bit set; a single 0 among them
    // fails the check.
    EXPECT_EQ(s.colorWrite & s.writeRed & s.writeGreen & s.writeBlue & s.writeAlpha, 1);
    EXPECT_EQ(s.blend, 2);
    EXPECT_EQ(s.alphaBlend, 2);
    EXPECT_EQ(s.platformValue0, 27);
    EXPECT_EQ(s.platformValue1, 0);
    EXPECT_EQ(s.platformShaderFlag, 0);
    EXPECT_EQ(s.gammaWrite, 1);
}

TEST_F(VidDrawData, ClearReleasesEveryItemThroughItsPass)
{
    const int a = 1, b = 2;
    FindOrAddPassData(&a, 3);
    FindOrAddPassData(&b, 3);
    FindOrAddPassData(&a, vidPASS_INDEX_ZFILL);
    FindOrAddStateBlock(vidRENDER_STATE{});
    ClearDrawData();
    // Two blocks went to pass 3 and one to the other slot, so each pass frees exactly the blocks
    // it made. The state block has no pass and shows up in no counter.
    EXPECT_EQ(m_pass.freed, 2);
    EXPECT_EQ(m_fallback.freed, 1);
    EXPECT_EQ(GetPassDataCount(3), 0);
    EXPECT_EQ(GetStateBlockCount(), 0);
    EXPECT_EQ(GetPassDataBytes(), 0u);
    EXPECT_EQ(GetStateBlockBytes(), 0u);
    EXPECT_EQ(GetPassData(3, 0), nullptr);
    // The pools start again from index 0.
    EXPECT_EQ(FindOrAddPassData(&b, 3), 0);
}

TEST_F(VidDrawData, StoppingTheDriverClearsTheTables)
{
    vidDRIVER driver;
    ASSERT_TRUE(driver.StartDriver());
    const int a = 1;
    FindOrAddPassData(&a, 3);
    FindOrAddStateBlock(vidRENDER_STATE{});
    // Does the work of ClearDrawData by itself. The freed count of 1 shows that the block went
    // back through its pass, which must still be alive at this point.
    driver.StopDriver();
    EXPECT_EQ(m_pass.freed, 1);
    EXPECT_EQ(GetPassDataCount(3), 0);
    EXPECT_EQ(GetStateBlockCount(), 0);
}

}   // namespace
