/*
 * Builds bare objects, refreshes their texture usage and compares the resulting lists with values
 * worked out by hand. An object's part layers and the pass records named by its variants supply
 * the textures; a part's rangeMin and rangeMax at the layer's set supply the two values stored
 * beside each one. The fixture installs a texture manager and a one-texture pass as global state,
 * then takes both down again. Further tests fill a list directly and merge variant tables between
 * objects. The lists are reference counted, and an object and its clones can share one.
 */
#include "engine/draw/vid_tex_usage.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/draw/vid_ord.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_draw_data.h"
#include "engine/video/vid_mtl_layer.h"
#include "engine/video/vid_mtl_variant.h"
#include "engine/video/vid_pass.h"
#include "engine/video/vid_resource_collector.h"
#include "tests/support/byte_pass.h"

namespace {

// A pass whose record is the one texture it draws with.
class TexUsagePass final : public tvxtest::BYTE_PASS {
public:
    TexUsagePass() : BYTE_PASS("tex_usage") {}
    // The record is a heap cell holding one texture pointer, so a block is really a txmTEXTURE**.
    // Copying assigns the pointer and destroying deletes only the cell; the texture itself is not
    // touched.
    void* CreateParams() const override { return new txmTEXTURE*(nullptr); }
    void CopyParams(void* destination, const void* source) const override
    {
        *static_cast<txmTEXTURE**>(destination) = *static_cast<txmTEXTURE* const*>(source);
    }
    // Returns 1 for equal records and 0 for different ones, the opposite sense to memcmp.
    int32_t CompareParams(const void* a, const void* b) const override
    {
        return *static_cast<txmTEXTURE* const*>(a) == *static_cast<txmTEXTURE* const*>(b);
    }
    void DestroyParams(void* block) const override { delete static_cast<txmTEXTURE**>(block); }
    void CollectResources(vidRESOURCE_COLLECTOR& collector, const void* record) const override
    {
        collector.Append(*static_cast<txmTEXTURE* const*>(record));
    }
};

// Owns the manager, the pass and the list of objects to destroy. Objects made outside Object(),
// such as clones, must be pushed onto m_objects by the test or TearDown will not reach them.
class VidTexUsage : public ::testing::Test {
protected:
    void SetUp() override
    {
        txmSetManager(&m_manager);
        // Texel values stay as set: no density pass over these bare objects.
        m_manager.SetBindLoadedOnly(true);
        vidClearPasses();
        vidSetPass(3, &m_pass);
    }
    void TearDown() override
    {
        // Runs backwards, so clones, which are pushed after their source, are destroyed before it.
        // The variant tables are freed first, while the order record that leads to them can still
        // be reached through the object.
        for (auto it = m_objects.rbegin(); it != m_objects.rend(); ++it) {
            if (vidORD* ord = vidORD::Of(*it))
                for (int32_t i = 0; i < ord->partCount; ++i)
                    vidMtlFreeVariants(ord->parts[i]->variants, ord->parts[i]->variantCount);
            m3dOBJECT::Destroy(*it);
        }
        ClearDrawData();
        // The pass table and the global manager point at members of this fixture, so both are
        // reset before those members end.
        vidClearPasses();
        txmSetManager(nullptr);
    }

    txmTEXTURE* Texture(const char* name) { return m_manager.GetTexture(name, 0); }

    // An object with faces and `count` parts; set k of every part has the
    // texel values (10 + k, 20 + k).
    m3dOBJECT* Object(int32_t count)
    {
        m3dOBJECT* o = m3dOBJECT::Create();
        m_objects.push_back(o);
        o->CreateGeometry();
        // Only the count is set; this helper writes no face indices.
        o->faceCount = 1;
        o->geom->desc->parts = new m3dGEOM_PARTS();
        o->geom->desc->parts->Resize(count);
        for (int32_t i = 0; i < count; ++i)
            for (int k = 0; k < 5; ++k) {
                Part(o, i).rangeMin[k] = 10.0f + float(k);
                Part(o, i).rangeMax[k] = 20.0f + float(k);
            }
        return o;
    }
    static m3dGEOM_PART& Part(m3dOBJECT* o, int32_t i) { return *o->geom->desc->parts->items[i]; }

    // With the default pass of -1 the variant gets a key and no pass slot. A failed ASSERT here
    // leaves only this helper, and the calling test carries on.
    static void PutVariant(vidORD_PART& part, uint32_t keyLow, int32_t pass = -1, uint16_t data = 0)
    {
        vidMTL_VARIANT v;
        v.keyLow = keyLow;
        if (pass >= 0) {
            v.passCount = 1;
            v.slots[0].pass = uint8_t(pass);
            v.slots[0].data = data;
        }
        ASSERT_TRUE(vidMtlPutVariant(part.variants, part.variantCount, v));
    }

    txmMANAGER m_manager;
    TexUsagePass m_pass;
    std::vector<m3dOBJECT*> m_objects;
};

TEST_F(VidTexUsage, LayersAddTheirTexturesOnlyWhenEnabledWithBothValues)
{
    txmTEXTURE* a = Texture("usage_a");
    txmTEXTURE* b = Texture("usage_b");
    txmTEXTURE* c = Texture("usage_c");
    struct CASE {
        const char* what;
        uint32_t kind;
        int32_t set;
        float value2;
        int32_t entries;
    };
    // -8 ends in the byte 0xF8, which has bit 0x20 set, so it stands for a disabled layer that is
    // not simply -1. The 21 repeats what Object() already stored for set 1; only the last row
    // changes the part's range.
    const CASE cases[] = {
        {"base layer", vidMTL_BASE, 1, 21.0f, 1},
        {"extra layer: all three textures", vidMTL_LM, 1, 21.0f, 3},
        {"special layer: nothing", vidMTL_BASE_LAYER, 1, 21.0f, 0},
        {"disabled (bit 0x20)", vidMTL_BASE, -8, 21.0f, 0},
        {"disabled (-1)", vidMTL_LM, -1, 21.0f, 0},
        {"value 2 of its set is 0", vidMTL_BASE, 1, 0.0f, 0},
    };
    for (const CASE& cs : cases) {
        // A new object for each row, so no list or layer is carried over from the row before.
        m3dOBJECT* o = Object(1);
        vidMTL_LAYER layer;
        layer.Init(cs.kind, a, 0, nullptr, -1);
        layer.texture[1] = nullptr;
        layer.SetTexture(1, b);
        layer.SetTexture(2, c);
        layer.setA0 = cs.set;
        Part(o, 0).layers.Add(layer);
        Part(o, 0).rangeMax[1] = cs.value2;
        vidMtlRefreshTextureUsage(o);
        const vidTEX_USAGE_LIST* list = vidGetTextureUsage(o);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->Count(), cs.entries) << cs.what;
        for (int32_t i = 0; i < list->Count(); ++i) {
            // Set 1 gives 10 + 1 and 20 + 1, and part 0 gives bit 0, hence orders 1.
            EXPECT_EQ((*list)[i].value1, 11.0f);
            EXPECT_EQ((*list)[i].value2, 21.0f);
            EXPECT_EQ((*list)[i].orders, 1u);
        }
    }
}

TEST_F(VidTexUsage, SharedTextureAcrossPartsKeepsOneEntryWithBothBits)
{
    txmTEXTURE* a = Texture("usage_shared");
    m3dOBJECT* o = Object(3);
    for (int32_t i = 0; i < 3; ++i)
        Part(o, i).layers.AddNew(vidMTL_BASE, a, 2, nullptr, -1);
    Part(o, 1).rangeMin[2] = 99.0f;   // other values: an entry of its own
    vidMtlRefreshTextureUsage(o);
    const vidTEX_USAGE_LIST* list = vidGetTextureUsage(o);
    // Parts 0 and 2 both have (12, 22) and merge; part 1 has (99, 22) and stays apart. That makes
    // two entries from three layers.
    ASSERT_EQ(list->Count(), 2);
    uint64_t all = 0;
    for (int32_t i = 0; i < 2; ++i)
        all |= (*list)[i].orders;
    // Together the entries must cover bits 0, 1 and 2. Taking the union avoids relying on the
    // order of the entries.
    EXPECT_EQ(all, 0x7u);
    EXPECT_EQ(list->GetRefCount(), 1);
    EXPECT_EQ(list->rating, 0.0f);
}

TEST_F(VidTexUsage, PassTexturesCountWithTheBaseLayerValues)
{
    txmTEXTURE* base = Texture("usage_base");
    txmTEXTURE* fromPass = Texture("usage_pass");
    m3dOBJECT* o = Object(1);
    Part(o, 0).layers.AddNew(vidMTL_BASE, base, 3, nullptr, -1);
    txmTEXTURE* block = fromPass;
    // The address of the local pointer is passed because a record is a pointer to a texture
    // pointer.
    const int32_t data = FindOrAddPassData(&block, 3);
    ASSERT_GE(data, 0);
    vidORD_PART& record = *vidORD::Ensure(o)->GetPart(0);
    PutVariant(record, 1, 3, uint16_t(data));
    // A second variant naming the same record must not add another entry: the count stays at two,
    // the base texture and the pass texture.
    PutVariant(record, 2, 3, uint16_t(data));

    vidMtlRefreshTextureUsage(o);
    const vidTEX_USAGE_LIST* list = vidGetTextureUsage(o);
    ASSERT_EQ(list->Count(), 2);
    bool sawPass = false;
    for (int32_t i = 0; i < 2; ++i) {
        // The pass texture has no set of its own here and takes the base layer's set 3: 10 + 3 and
        // 20 + 3.
        EXPECT_EQ((*list)[i].value1, 13.0f);
        EXPECT_EQ((*list)[i].value2, 23.0f);
        sawPass |= (*list)[i].texture == fromPass;
    }
    EXPECT_TRUE(sawPass);

    // A disabled base layer keeps the pass textures out too.
    Part(o, 0).layers[0].setA0 = -8;
    // Refreshing again replaces the earlier result; the list still exists but is empty.
    vidMtlRefreshTextureUsage(o);
    EXPECT_EQ(vidGetTextureUsage(o)->Count(), 0);
}

TEST_F(VidTexUsage, CopiesShareTheSourceListBuiltOnce)
{
    txmTEXTURE* first = Texture("usage_first");
    m3dOBJECT* source = Object(1);
    Part(source, 0).layers.AddNew(vidMTL_BASE, first, 0, nullptr, -1);
    m3dOBJECT* copyA = source->Clone(true);
    m3dOBJECT* copyB = source->Clone(true);
    ASSERT_TRUE(copyA && copyB);
    m_objects.push_back(copyA);
    m_objects.push_back(copyB);

    // Refreshing a clone also gives the source the list, as the next checks show.
    vidMtlRefreshTextureUsage(copyA);
    vidTEX_USAGE_LIST* list = vidGetTextureUsage(copyA);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(vidGetTextureUsage(source), list);
    ASSERT_EQ(list->Count(), 1);

    // The shared parts change; the second copy's refresh leaves the list as
    // the first built it.
    Part(source, 0).layers[0].SetTexture(0, Texture("usage_second"));
    vidMtlRefreshTextureUsage(copyB);
    EXPECT_EQ(vidGetTextureUsage(copyB), list);
    ASSERT_EQ(list->Count(), 1);
    EXPECT_EQ((*list)[0].texture, first);
    // One reference each for the source and the two copies; the source leaving for its own list
    // brings this down to 2.
    EXPECT_EQ(list->GetRefCount(), 3);

    // The source refreshing itself gets a list of its own; the copies keep
    // theirs.
    vidMtlRefreshTextureUsage(source);
    EXPECT_NE(vidGetTextureUsage(source), list);
    EXPECT_EQ(list->GetRefCount(), 2);
}

TEST_F(VidTexUsage, AddAndFinishMergeByValuesAndTexture)
{
    txmTEXTURE* a = Texture("usage_m_a");
    txmTEXTURE* b = Texture("usage_m_b");
    vidTEX_USAGE_LIST* list = vidTEX_USAGE_LIST::Create();
    list->AddTextureUsage(1.0f, 2.0f, a, 0);
    // Order 70 does not fit a 64-bit mask and lands on bit 63. Joined with order 0 on the same
    // texture and values, it gives 0x8000000000000001.
    list->AddTextureUsage(1.0f, 2.0f, a, 70);   // past 63: bit 63
    list->AddTextureUsage(1.0f, 3.0f, a, 1);
    list->AddTextureUsage(1.0f, 2.0f, b, 1);
    list->FinishTextureUsage();
    // Four additions give three entries, since a differing second value or a differing texture
    // keeps an entry separate.
    ASSERT_EQ(list->Count(), 3);
    int32_t found = 0;
    for (int32_t i = 0; i < list->Count(); ++i)
        if ((*list)[i].texture == a && (*list)[i].value2 == 2.0f) {
            EXPECT_EQ((*list)[i].orders, 0x8000000000000001ull);
            ++found;
        }
    EXPECT_EQ(found, 1);
    // The list was created here without an object to hold it, so the test drops the reference
    // itself.
    list->Release();
}

TEST_F(VidTexUsage, MergeVariantsAppendsOnlyNewKeysInSourceOrder)
{
    m3dOBJECT* source = Object(1);
    m3dOBJECT* target = Object(1);
    m3dOBJECT* empty = Object(1);
    vidORD_PART& from = *vidORD::Ensure(source)->GetPart(0);
    vidORD_PART& to = *vidORD::Ensure(target)->GetPart(0);
    vidORD_PART& none = *vidORD::Ensure(empty)->GetPart(0);
    PutVariant(from, 10);
    PutVariant(from, 20);
    PutVariant(from, 30);
    PutVariant(to, 20, 3, 7);   // same key, different passes: kept as it is

    vidMtlMergeVariants(0, source, target);
    // The target starts with 20 and the source offers 10, 20, 30: 20 is already there, so 10 and
    // 30 are appended, giving 20, 10, 30. The passCount of 1 shows that the target's own variant
    // 20 survived, as the source's has no pass.
    ASSERT_EQ(to.variantCount, 3u);
    EXPECT_EQ(to.variants[0].keyLow, 20u);
    EXPECT_EQ(to.variants[0].passCount, 1u);
    EXPECT_EQ(to.variants[1].keyLow, 10u);
    EXPECT_EQ(to.variants[2].keyLow, 30u);

    vidMtlMergeVariants(0, source, empty);
    // With no variants to begin with, the target receives all three in the source's order.
    ASSERT_EQ(none.variantCount, 3u);
    for (uint32_t k = 0; k < 3; ++k)
        EXPECT_EQ(none.variants[k].keyLow, from.variants[k].keyLow);

    // A part the objects do not have changes nothing.
    vidMtlMergeVariants(5, source, target);
    EXPECT_EQ(to.variantCount, 3u);
}

}   // namespace
