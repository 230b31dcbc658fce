/*
 * Pins down the bit and byte rules that fill an object pass record, and the texture uses that
 * record holds. The format tests feed in pairs of format words and compare the resulting geometry
 * flags, first the element bits alone and then with the compression bits added. The layer test
 * does the same for mode bytes. The last test follows reference counts while a record's groups are
 * set, copied, replaced, cleared and destroyed.
 */
#include "engine/video/vid_pass_obj.h"

#include <gtest/gtest.h>

#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"

namespace {

// Each format word bit alone and the record bit it gives.
TEST(VidPassObj, FormatFlagsOfMapsEachElementBit)
{
    struct CASE {
        uint32_t low, high, expect;
    };
    const CASE cases[] = {
        {0, 0x10, 0x1},
        {0, 0x20, 0x2},
        {0, 0x40, 0x4},
        {0, 0x80, 0x8},
        {0, 0x100, 0x10},
        {0x1000, 0, 0x20},
        {0x10000, 0, 0x80},
        {0x20000, 0, 0x100},
        {0x40000, 0, 0x200},
        {0x80000, 0, 0x400},
        {0x40000000, 0, 0x800},
        {0x80000000u, 0, 0x1000},
        {0, 0x1, 0x2000},
        // Bits that give nothing here: positions, weights, indices, the
        // compression bits (the geometry rule adds those), 16-bit UV sets.
        {0x1 | 0x8 | 0x20 | 0x800 | 0x2000 | 0x8000 | 0x200000, 0x200 | 0x4000, 0},
        // The high word is read as 16 bits.
        {0, 0x10000, 0},
        {0, 0xFFFF0000u, 0},
    };
    for (const CASE& c : cases) {
        vidPASS_OBJ record;
        // Starting with all bits set proves that the flags are assigned and not merely added to
        // old ones.
        record.geom = 0xFFFFFFFFu;
        FormatFlagsOf(record, c.low, c.high);
        EXPECT_EQ(record.geom, c.expect) << std::hex << c.low << " " << c.high;
    }

    vidPASS_OBJ record;
    // The return value is separate from the record: it reports bit 0 of the high word, so 0x11
    // gives 1 and 0x10 gives 0 whatever the low word holds.
    EXPECT_EQ(FormatFlagsOf(record, 0, 0x11), 1u);
    EXPECT_EQ(FormatFlagsOf(record, 0xFFFFFFFFu, 0x10), 0u);
    EXPECT_EQ(FormatFlagsOf(record, 0, 0x10001), 1u);
}

// The 16-bit mark of UV set n is 0x200 shifted left by n, so sets 0 and 4 use 0x200 and 0x2000.
// 0x8000 is added when no present set lacks its mark, and 0x10000 when no tangent set is unpacked.
// Both therefore hold when there is no such set at all.
TEST(VidPassObj, GeometryFormatFlagsAddTheCompressionBits)
{
    struct CASE {
        const char* what;
        uint32_t low, high, expect;
    };
    const CASE cases[] = {
        // No UV set and no tangent set: both "all compressed" bits.
        {"positions only", 0x1, 0, 0x8000 | 0x10000},
        {"16-bit positions", 0x1 | 0x8, 0, 0x4000 | 0x8000 | 0x10000},
        {"one plain UV set", 0, 0x10, 0x1 | 0x10000},
        {"one 16-bit UV set", 0, 0x10 | 0x200, 0x1 | 0x8000 | 0x10000},
        {"sets 0 and 4, only 0 16-bit", 0, 0x10 | 0x100 | 0x200, 0x1 | 0x10 | 0x10000},
        {"sets 0 and 4 both 16-bit", 0, 0x10 | 0x100 | 0x200 | 0x2000, 0x1 | 0x10 | 0x8000 | 0x10000},
        {"a 16-bit mark without its set", 0, 0x400, 0x8000 | 0x10000},
        {"a plain tangent set", 0x20000, 0, 0x100 | 0x8000},
        {"a packed tangent set", 0x20000 | 0x400000, 0, 0x100 | 0x8000 | 0x10000},
        {"packed normals", 0x1000 | 0x2000, 0, 0x20 | 0x20000 | 0x8000 | 0x10000},
        {"normal in the position", 0x8000, 0, 0x40 | 0x8000 | 0x10000},
    };
    for (const CASE& c : cases) {
        vidPASS_OBJ record;
        GeometryFormatFlagsOf(record, c.low, c.high);
        EXPECT_EQ(record.geom, c.expect) << c.what;
    }
}

// The high nibble of the first byte picks the mask and its low nibble the blend; the second byte
// gives the vertex channel. For 0x45 the 4 sets mask 1 and the 5 sets blend 2.
TEST(VidPassObj, LayerModesFollowTheModeBytes)
{
    struct CASE {
        uint8_t mode1, mode2;
        uint8_t mask, blend, channel;   // from mask 9 and blend 9
    };
    const CASE cases[] = {
        {0x00, 0x00, 9, 9, 0},   // below 32: mask kept; low nibble 0: blend kept
        {0x12, 0x07, 9, 1, 3},   // channel from bits 0-1 only
        {0x20, 0x01, 0, 9, 1}, {0x33, 0x02, 9, 3, 2}, {0x45, 0x00, 1, 2, 0}, {0x54, 0x00, 1, 9, 0},
        {0x62, 0x00, 2, 1, 0}, {0x7F, 0x00, 2, 9, 0}, {0x82, 0x00, 9, 1, 0},   // a negative signed byte is below 32
        {0xF3, 0x00, 9, 3, 0},
    };
    for (const CASE& c : cases) {
        vidPASS_OBJ_LAYER e;
        // No mode produces 9 here, so a 9 afterwards means that SetModes left the field alone.
        e.mask = 9;
        e.blend = 9;
        e.SetModes(c.mode1, c.mode2);
        EXPECT_EQ(e.mask, c.mask) << std::hex << int(c.mode1);
        EXPECT_EQ(e.blend, c.blend) << std::hex << int(c.mode1);
        EXPECT_EQ(e.vcMaskComp, c.channel) << std::hex << int(c.mode2);
    }
}

// Installs a manager of its own and fetches two textures from it. Fetching adds no use, so the
// counts seen in a test come from the record alone.
class VidPassObjTextures : public ::testing::Test {
protected:
    void SetUp() override
    {
        txmSetManager(&m_manager);
        m_a = m_manager.GetTexture("draw_a", 0);
        m_b = m_manager.GetTexture("draw_b", 0);
        ASSERT_NE(m_a, nullptr);
        ASSERT_NE(m_b, nullptr);
    }
    // The global pointer is reset here because the manager is a member and dies with the fixture.
    void TearDown() override { txmSetManager(nullptr); }

    txmTEXTURE* m_a = nullptr;
    txmTEXTURE* m_b = nullptr;

private:
    txmMANAGER m_manager;
};

TEST_F(VidPassObjTextures, GroupsCountTheirTexturesAndClearToNone)
{
    {
        // Lives only to the end of the inner block, so that the counts can be read after its
        // destruction.
        vidPASS_OBJ record;
        // A fresh record: the groups a material does not have.
        EXPECT_EQ(record.mtl.layer[0].mask, vidLAYER_MASK_TEX_MUL_VERTEX);
        EXPECT_EQ(record.mtl.layer[0].streams.tang0, vidPASS_NO_STREAM);
        EXPECT_EQ(record.mtl.base.tint, 0xFFFFFFFFu);
        EXPECT_EQ(record.scale, 1.0f);
        // The last two arguments are the colour and texture coordinate streams; -1 means there is
        // none.
        record.mtl.base.Set(m_a, 2.0f, 3.0f, -1, 4);
        record.mtl.lm.Set(m_a, m_b, 1.0f, true, 0, -1, 2);
        record.mtl.layer[1].texDiff.Assign(m_b);
        record.mtl.layer[1].texRef.Assign(m_a);
        // Three uses of m_a: the base texture, the first light map and the layer's texRef. m_b has
        // two, the second light map and texDiff.
        EXPECT_EQ(m_a->GetRefCount(), 3);
        EXPECT_EQ(m_b->GetRefCount(), 2);
        EXPECT_EQ(record.mtl.base.streams.color0, -1);
        EXPECT_EQ(record.mtl.base.streams.tex0, 4);
        EXPECT_EQ(record.mtl.lm.source, vidLM_SOURCE_VERTEX);
        EXPECT_EQ(record.mtl.lm.streams.color0, 0);
        EXPECT_EQ(record.mtl.lm.streams.color1, -1);
        EXPECT_EQ(record.mtl.lm.streams.tex0, 2);

        {
            vidPASS_OBJ copy = record;   // the copy holds uses of its own
            // Copying takes one more use for each texture held, so 3 becomes 6 and 2 becomes 4;
            // the end of the block gives them back.
            EXPECT_EQ(m_a->GetRefCount(), 6);
            EXPECT_EQ(m_b->GetRefCount(), 4);
        }
        EXPECT_EQ(m_a->GetRefCount(), 3);

        record.mtl.base.Set(m_b, 1.0f, 1.0f, 0, 0);   // the replaced texture's use comes back
        EXPECT_EQ(m_a->GetRefCount(), 2);
        EXPECT_EQ(m_b->GetRefCount(), 3);

        record.mtl.base.Clear();
        record.mtl.lm.Clear();
        // Changed from its default first, so the 1.0 checked below must come from Clear.
        record.mtl.layer[1].texDensityU = 7.0f;
        record.mtl.layer[1].Clear();
        // Before the clears m_a had two uses, light map and layer, and m_b three, base, light map
        // and layer. Each Clear gives back its own group's.
        EXPECT_EQ(m_a->GetRefCount(), 0);
        EXPECT_EQ(m_b->GetRefCount(), 0);
        EXPECT_EQ(record.mtl.base.texDensityU, 1.0f);
        EXPECT_EQ(record.mtl.base.streams.tex0, -1);
        EXPECT_EQ(record.mtl.lm.source, vidLM_SOURCE_NONE);
        EXPECT_EQ(record.mtl.lm.maxIntensity, 0.0f);
        EXPECT_EQ(record.mtl.lm.streams.tex0, -1);
        const vidPASS_OBJ_LAYER& e = record.mtl.layer[1];
        EXPECT_EQ(e.mask, vidLAYER_MASK_TEX_MUL_VERTEX);
        EXPECT_EQ(e.texDensityU, 1.0f);
        EXPECT_EQ(e.streams.color0, -1);
        EXPECT_EQ(e.streams.tang0, -1);

        // Gives the destructor one use to return; without it the final count would be 0 anyway.
        record.mtl.base.tex.Assign(m_a);
    }
    EXPECT_EQ(m_a->GetRefCount(), 0);   // destroying the record gives its uses back
}

}   // namespace
