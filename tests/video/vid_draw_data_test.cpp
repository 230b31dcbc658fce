#include "engine/video/vid_draw_data.h"

#include <gtest/gtest.h>

#include "engine/video/vid_pass.h"

namespace {

// A pass whose data items are one int each; items with equal ints are equal.
class DRAW_DATA_PASS final : public vidPASS {
public:
    const char* GetName() const override { return "draw_data"; }
    const char* GetShaderName() const override { return "draw_data"; }
    bool IsCommonCache() const override { return false; }
    void ClassifyOrder(uint8_t*, const void*, const void*) override {}
    void* NewMaterialData() override
    {
        ++made;
        return refuseNew ? nullptr : new int(0);
    }
    void ReadMaterialData(void*, const psSECTION&, const dsSTRING&, const char*) override {}
    void CopyMaterialData(void* destination, const void* source) override
    {
        *static_cast<int*>(destination) = *static_cast<const int*>(source);
    }
    void FreeMaterialData(void* block) override
    {
        ++freed;
        delete static_cast<int*>(block);
    }
    bool CompareMaterialData(const void* listed, const void* given) override
    {
        return *static_cast<const int*>(listed) == *static_cast<const int*>(given);
    }
    uint32_t GetMaterialDataSize() const override { return 40; }

    int made = 0;
    int freed = 0;
    bool refuseNew = false;
};

class VidDrawData : public ::testing::Test {
protected:
    void SetUp() override
    {
        vidClearPasses();
        ClearDrawData();
        vidSetPass(3, &m_pass);
        vidSetPass(vidPASS_FALLBACK, &m_fallback);
    }
    void TearDown() override
    {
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
    EXPECT_EQ(m_pass.made, 2);
    EXPECT_EQ(GetPassDataCount(3), 2);

    // The pool holds its own copy, not the caller's item.
    ASSERT_NE(GetPassData(3, 0), &seven);
    EXPECT_EQ(*static_cast<int*>(GetPassData(3, 0)), 7);
    EXPECT_EQ(*static_cast<int*>(GetPassData(3, 1)), 9);

    // Pools are per pass.
    EXPECT_EQ(FindOrAddPassData(&nine, vidPASS_FALLBACK), 0);
    EXPECT_EQ(GetPassDataBytes(), 120u);
}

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
    vidMTL_STATE base;
    base.blendMode = 2;
    base.depthBias = 0.0f;
    EXPECT_EQ(FindOrAddStateBlock(base), 0);
    EXPECT_EQ(GetStateBlockBytes(), uint32_t(sizeof(vidMTL_STATE)));

    // Floats compare as floats: -0 equals 0.
    vidMTL_STATE same = base;
    same.depthBias = -0.0f;
    EXPECT_EQ(FindOrAddStateBlock(same), 0);
    EXPECT_EQ(GetStateBlockCount(), 1);

    // Each field tells blocks apart.
    const struct {
        const char* field;
        void (*change)(vidMTL_STATE&);
    } cases[] = {
        {"blendMode", [](vidMTL_STATE& s) { s.blendMode = 3; }},
        {"alphaMode", [](vidMTL_STATE& s) { s.alphaMode = 1; }},
        {"cullIndex", [](vidMTL_STATE& s) { s.cullIndex = 2; }},
        {"colorWrite", [](vidMTL_STATE& s) { s.colorWrite = 0; }},
        {"blue", [](vidMTL_STATE& s) { s.blue = 0; }},
        {"alpha", [](vidMTL_STATE& s) { s.alpha = 0; }},
        {"depthWrite", [](vidMTL_STATE& s) { s.depthWrite = 0; }},
        {"depthFunc", [](vidMTL_STATE& s) { s.depthFunc = 4; }},
        {"depthBias", [](vidMTL_STATE& s) { s.depthBias = 1e-6f; }},
        {"slopeScale", [](vidMTL_STATE& s) { s.slopeScale = -1.0f; }},
        {"reserved", [](vidMTL_STATE& s) { s.reserved[1] = 5; }},
        {"alphaTest", [](vidMTL_STATE& s) { s.alphaTest = 1; }},
        {"alphaRef", [](vidMTL_STATE& s) { s.alphaRef = 128; }},
        {"srgb", [](vidMTL_STATE& s) { s.srgb = 1; }},
    };
    int32_t expected = 1;
    for (const auto& c : cases) {
        vidMTL_STATE changed = base;
        c.change(changed);
        EXPECT_FALSE(vidStateBlocksEqual(base, changed)) << c.field;
        EXPECT_EQ(FindOrAddStateBlock(changed), expected) << c.field;
        EXPECT_EQ(FindOrAddStateBlock(changed), expected) << c.field;
        ++expected;
    }
    EXPECT_EQ(GetStateBlockBytes(), uint32_t(expected * sizeof(vidMTL_STATE)));
    ASSERT_NE(GetStateBlock(1), nullptr);
    EXPECT_EQ(GetStateBlock(1)->blendMode, 3);
    EXPECT_EQ(GetStateBlock(expected), nullptr);
    EXPECT_EQ(GetStateBlock(-1), nullptr);
}

TEST_F(VidDrawData, ClearReleasesEveryItemThroughItsPass)
{
    const int a = 1, b = 2;
    FindOrAddPassData(&a, 3);
    FindOrAddPassData(&b, 3);
    FindOrAddPassData(&a, vidPASS_FALLBACK);
    FindOrAddStateBlock(vidMTL_STATE{});
    ClearDrawData();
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

} // namespace
