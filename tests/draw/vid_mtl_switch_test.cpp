// Material selection and switching: which variant each part of a scene
// object shows after setup selection, instance parameters, script switches
// and release.
#include "engine/draw/vid_mtl_switch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "engine/draw/vid_ord.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/ps/ps_loader.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_mtl_key.h"
#include "engine/video/vid_mtl_layer.h"
#include "engine/video/vid_mtl_lib.h"
#include "engine/video/vid_mtl_variant.h"

namespace {

uint32_t SwCrc(const char* name) { return vidMtlNameCrc(name, int32_t(std::strlen(name))); }

// An override text and the key high word its variants carry.
const char* const kSwOverrides = "vid.sdr.glt\nspecular\n2\n";

uint32_t SwOverrideHigh() { return uint32_t(vidMTL_KEY::OverrideHash(vidMTL_KEY::OverrideText(kSwOverrides)) >> 32); }

class VidMtlSwitch : public ::testing::Test {
protected:
    void SetUp() override
    {
        txmSetManager(&m_manager);
        m_stoneTexture = m_manager.GetTexture("switch_stone", 0);
        m_defaultTexture = m_manager.GetTexture("switch_default", 0);
        ASSERT_TRUE(m_stoneTexture && m_defaultTexture);
        m_manager.SetBuiltIn(txmBUILT_IN_FLAT_DIR_LIGHTMAP, m_defaultTexture);
        ASSERT_NE(SwOverrideHigh(), 0u);
    }
    void TearDown() override
    {
        for (m3dOBJECT* o : m_objects) {
            vidMtlReleaseVariants(o);
            o->Unlink();
        }
        for (m3dOBJECT* o : m_objects)
            m3dOBJECT::Destroy(o);
        m_manager.SetBuiltIn(txmBUILT_IN_FLAT_DIR_LIGHTMAP, nullptr);
        txmSetManager(nullptr);
    }

    // An object with geometry, `parts` parts (each with a base layer of the
    // texture and "mtlName" CRC) and their render records.
    m3dOBJECT* MakeObject(int32_t parts, txmTEXTURE* texture = nullptr, uint32_t nameCrc = 0)
    {
        m3dOBJECT* o = m3dOBJECT::Create();
        m_objects.push_back(o);
        EXPECT_TRUE(o->CreateGeometry());
        m3dGEOM_PARTS* table = o->NewParts();
        table->Resize(parts);
        for (int32_t i = 0; i < parts; ++i) {
            table->items[i]->layers.AddNew(vidMTL_BASE, texture, 0, nullptr, -1);
            table->items[i]->layers[0].SetNameCrc(nameCrc);
        }
        EXPECT_NE(vidORD::Ensure(o), nullptr);
        return o;
    }
    static vidORD_PART& Order(m3dOBJECT* o, int32_t i) { return *vidORD::Of(o)->GetPart(i); }
    // Gives part i of the object variants of these keys (in order) and a
    // current index.
    static void Give(m3dOBJECT* o, int32_t i, std::initializer_list<vidMTL_KEY> keys, uint8_t current)
    {
        vidORD_PART& order = Order(o, i);
        for (const vidMTL_KEY& key : keys) {
            vidMTL_VARIANT v;
            v.keyLow = key.low;
            v.keyHigh = key.high;
            ASSERT_TRUE(vidMtlPutVariant(order.variants, order.variantCount, v));
        }
        order.currentVariant = current;
    }
    static uint8_t Current(m3dOBJECT* o, int32_t i = 0) { return Order(o, i).currentVariant; }

    txmMANAGER m_manager;
    txmTEXTURE* m_stoneTexture = nullptr;
    txmTEXTURE* m_defaultTexture = nullptr;
    std::vector<m3dOBJECT*> m_objects;
};

vidMTL_KEY SwPlain(const char* name) { return vidMTL_KEY(SwCrc(name), 0); }
vidMTL_KEY SwOverridden(const char* name) { return vidMTL_KEY(SwCrc(name), SwOverrideHigh()); }

TEST_F(VidMtlSwitch, LookupsByKeyAndByName)
{
    m3dOBJECT* o = MakeObject(1);
    Give(o, 0, {SwPlain("stone"), SwOverridden("stone"), SwOverridden("moss")}, 0);
    const vidORD_PART& order = Order(o, 0);
    EXPECT_EQ(vidMtlFindVariantByName(order.variants, order.variantCount, SwCrc("stone")), 1);
    EXPECT_EQ(vidMtlFindVariantByName(order.variants, order.variantCount, SwCrc("moss")), 2);
    EXPECT_EQ(vidMtlFindVariantByName(order.variants, order.variantCount, SwCrc("sand")), -1);
    EXPECT_EQ(vidMtlFindVariantByName(nullptr, 0, SwCrc("stone")), -1);
}

TEST_F(VidMtlSwitch, SetMaterialCrcPicksOverriddenThenExactAndDefaultForZero)
{
    struct CASE {
        const char* what;
        std::vector<vidMTL_KEY> keys;
        uint64_t value;
        uint8_t expected;
    };
    const CASE cases[] = {
        {"overridden before plain", {SwPlain("stone"), SwOverridden("stone")}, SwCrc("stone"), 1},
        {"plain only", {SwPlain("moss"), SwPlain("stone")}, SwCrc("stone"), 1},
        {"zero is default", {SwPlain("stone"), SwPlain("default")}, 0, 1},
        {"zero prefers overridden default", {SwPlain("default"), SwOverridden("default"), SwPlain("stone")}, 0, 1},
        {"a key with high word matches exactly",
         {SwOverridden("stone"), SwPlain("stone")},
         SwOverridden("stone").Value(),
         0},
        {"no variant keeps the index", {SwPlain("moss"), SwPlain("stone")}, SwCrc("sand"), 7},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        m3dOBJECT* o = MakeObject(1);
        vidORD_PART& order = Order(o, 0);
        for (const vidMTL_KEY& key : c.keys) {
            vidMTL_VARIANT v;
            v.keyLow = key.low;
            v.keyHigh = key.high;
            ASSERT_TRUE(vidMtlPutVariant(order.variants, order.variantCount, v));
        }
        order.currentVariant = 7;
        vidMtlSetMaterialCrc(o, c.value);
        EXPECT_EQ(Current(o), c.expected);
    }
}

TEST_F(VidMtlSwitch, ReplaceMaterialSwitchesOnlyPartsShowingTheCurrentName)
{
    // Part 0 shows stone, part 1 a third material (moss), part 2 stone at an
    // index above 127.
    m3dOBJECT* o = MakeObject(3);
    Give(o, 0, {SwPlain("stone"), SwPlain("brick"), SwPlain("moss")}, 0);
    Give(o, 1, {SwPlain("stone"), SwPlain("brick"), SwPlain("moss")}, 2);
    for (int32_t i = 0; i < 200; ++i)
        Give(o, 2, {vidMTL_KEY(1000u + uint32_t(i), 0)}, 0);
    Give(o, 2, {SwPlain("brick"), SwPlain("stone")}, 201);

    vidMtlReplaceMaterial("brick", o, "stone");
    EXPECT_EQ(Current(o, 0), 1);
    EXPECT_EQ(Current(o, 1), 2);     // the third material stays
    EXPECT_EQ(Current(o, 2), 200);   // index 201 counted as itself

    // An empty target name means "default": parts without it stay.
    vidMtlReplaceMaterial("", o, "brick");
    EXPECT_EQ(Current(o, 0), 1);

    // An empty current name equals SetMaterialCrc of the target on every part.
    m3dOBJECT* a = MakeObject(2);
    m3dOBJECT* b = MakeObject(2);
    for (m3dOBJECT* x : {a, b}) {
        Give(x, 0, {SwPlain("stone"), SwOverridden("brick"), SwPlain("brick")}, 0);
        Give(x, 1, {SwPlain("moss"), SwPlain("brick")}, 0);
    }
    vidMtlReplaceMaterial("brick", a, "");
    vidMtlSetMaterialCrc(b, SwCrc("brick"));
    for (int32_t i = 0; i < 2; ++i)
        EXPECT_EQ(Current(a, i), Current(b, i)) << i;
    EXPECT_EQ(Current(a, 0), 1);
    EXPECT_EQ(Current(a, 1), 1);
}

TEST_F(VidMtlSwitch, ReplaceMaterialOnAPartShowingNone)
{
    // Showing none counts as showing a material the part has no variant of
    // (by name or exactly); a part showing a variant does not.
    m3dOBJECT* o = MakeObject(3);
    Give(o, 0, {SwPlain("brick")}, vidMTL_VARIANT::NONE);
    Give(o, 1, {SwPlain("sand"), SwPlain("brick")}, vidMTL_VARIANT::NONE);
    Give(o, 2, {SwPlain("stone"), SwPlain("brick")}, 0);
    vidMtlReplaceMaterial("brick", o, "sand");
    EXPECT_EQ(Current(o, 0), 0);
    EXPECT_EQ(Current(o, 1), 1);
    EXPECT_EQ(Current(o, 2), 0);
}

TEST_F(VidMtlSwitch, SelectVariantFallsBackToTheBaseMaterialThenDefaultThenFirst)
{
    struct CASE {
        const char* what;
        bool ownTexture;
        uint32_t nameCrc;
        const char* prefix;
        std::vector<vidMTL_KEY> keys;
        uint8_t expected;
    };
    const CASE cases[] = {
        {"own texture uses its material", true, SwCrc("stone"), "", {SwPlain("default"), SwPlain("stone")}, 1},
        {"default texture uses default", false, SwCrc("stone"), "", {SwPlain("stone"), SwPlain("default")}, 1},
        {"no name uses default", true, 0, "", {SwPlain("stone"), SwPlain("default")}, 1},
        {"text names a variant exactly",
         true,
         SwCrc("stone"),
         "vid.mtl_strict\nmaterial_name\nmoss\n",
         {SwPlain("stone"), SwPlain("moss")},
         1},
        {"text naming no variant falls back",
         true,
         SwCrc("stone"),
         "vid.mtl_strict\nmaterial_name\nsand\n",
         {SwPlain("moss"), SwPlain("stone")},
         1},
        {"overrides select the overridden variant",
         true,
         SwCrc("stone"),
         kSwOverrides,
         {SwPlain("stone"), SwOverridden("stone")},
         1},
        {"nothing found gives the first", true, SwCrc("stone"), "", {SwPlain("moss"), SwPlain("brick")}, 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        m3dOBJECT* o = MakeObject(1, c.ownTexture ? m_stoneTexture : m_defaultTexture, c.nameCrc);
        vidORD_PART& order = Order(o, 0);
        for (const vidMTL_KEY& key : c.keys) {
            vidMTL_VARIANT v;
            v.keyLow = key.low;
            v.keyHigh = key.high;
            ASSERT_TRUE(vidMtlPutVariant(order.variants, order.variantCount, v));
        }
        order.currentVariant = vidMTL_VARIANT::NONE;
        vidMtlSelectVariant(o, order, o->GetParts()->items[0]->layers[0], dsSTRING(c.prefix));
        EXPECT_EQ(Current(o), c.expected);
    }
}

TEST_F(VidMtlSwitch, ApplyParamsChoosesNamedVariantsAndKeepsTheIndexOtherwise)
{
    // Part 0 has a base layer named stone, part 1 one without a name, part 2
    // no base layer at all.
    m3dOBJECT* o = MakeObject(3, m_stoneTexture, SwCrc("stone"));
    o->GetParts()->items[1]->layers[0].SetNameCrc(0);
    o->GetParts()->items[2]->layers.Clear();
    for (int32_t i = 0; i < 3; ++i)
        Give(o, i, {SwPlain("moss"), SwPlain("stone"), SwOverridden("stone"), SwPlain("default")}, 1);

    // A "vid.mtl" block naming a layer without a variant changes nothing.
    vidMtlApplyParams(o, dsSTRING("vid.mtl\nmaterial_name\nsand\n"));
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(Current(o, i), 1) << i;

    // Without a name: the layer's material with the text's override hash,
    // "default" for the layer without a name; the part without base layer stays.
    vidMtlApplyParams(o, dsSTRING(kSwOverrides));
    EXPECT_EQ(Current(o, 0), 2);
    EXPECT_EQ(Current(o, 1), 3);
    EXPECT_EQ(Current(o, 2), 1);

    // A name picks that variant where it has a base layer.
    vidMtlApplyParams(o, dsSTRING("vid.mtl_strict\nmaterial_name\nmoss\n"));
    EXPECT_EQ(Current(o, 0), 0);
    EXPECT_EQ(Current(o, 1), 0);
    EXPECT_EQ(Current(o, 2), 1);
}

TEST_F(VidMtlSwitch, TreeWalksReachEveryDrawingObjectAndReleaseFreesTables)
{
    // root (no geometry) -> a, b; b -> c. Each drawing object has stone and
    // brick, showing stone.
    m3dOBJECT* root = m3dOBJECT::Create();
    m_objects.push_back(root);
    m3dOBJECT* a = MakeObject(1);
    m3dOBJECT* b = MakeObject(2);
    m3dOBJECT* c = MakeObject(1);
    m3dOBJECT::LinkToParent(a, root);
    m3dOBJECT::LinkToParent(b, root);
    m3dOBJECT::LinkToParent(c, b);
    const std::vector<std::pair<m3dOBJECT*, int32_t>> orders = {{a, 0}, {b, 0}, {b, 1}, {c, 0}};
    for (const auto& [o, i] : orders)
        Give(o, i, {SwPlain("stone"), SwPlain("brick")}, 0);

    vidMtlSetMaterialTree(root, "brick");
    for (const auto& [o, i] : orders)
        EXPECT_EQ(Current(o, i), 1);
    vidMtlReplaceMaterialTree(b, "brick", "stone");
    EXPECT_EQ(Current(a), 1);
    EXPECT_EQ(Current(b, 1), 0);
    EXPECT_EQ(Current(c), 0);

    // The script form clears the records-built flag down the tree.
    for (m3dOBJECT* o : {root, a, b, c})
        o->stateFlags |= 0x100;
    vidMtlScriptSetMaterial(b, "brick");
    EXPECT_EQ(Current(c), 1);
    EXPECT_EQ(Current(a), 1);
    EXPECT_TRUE(root->stateFlags & 0x100);
    EXPECT_TRUE(a->stateFlags & 0x100);
    EXPECT_FALSE(b->stateFlags & 0x100);
    EXPECT_FALSE(c->stateFlags & 0x100);

    vidMtlReleaseTree(root);
    for (const auto& [o, i] : orders) {
        EXPECT_EQ(Order(o, i).variants, nullptr);
        EXPECT_EQ(Order(o, i).variantCount, 0u);
        EXPECT_EQ(Current(o, i), vidMTL_VARIANT::NONE);
    }
    vidMtlReleaseTree(nullptr);
}

TEST_F(VidMtlSwitch, TextureReloadForgetsCachedVariantsAndTheTexturesMaterial)
{
    psLoaderCreate();
    vidMTL_LIB& lib = vidMTL_LIB::Get();
    lib.Reset();
    // The material of the texture is resolved once and then cached.
    lib.GetGlobalMaterial("switch_stone");
    lib.GetGlobalMaterial("switch_moss");
    const int32_t loads = lib.GetRecordLoadCount();
    lib.GetGlobalMaterial("switch_stone");
    EXPECT_EQ(lib.GetRecordLoadCount(), loads);
    lib.GetVariantCache().lookups = 5;
    lib.GetVariantCache().misses = 2;

    vidMtlReloadTexture(nullptr, nullptr);
    EXPECT_EQ(lib.GetVariantCache().lookups, 5u);

    vidMtlReloadTexture(m_stoneTexture, nullptr);
    EXPECT_EQ(lib.GetVariantCache().lookups, 0u);
    EXPECT_EQ(lib.GetVariantCache().misses, 0u);
    lib.GetGlobalMaterial("switch_moss");
    EXPECT_EQ(lib.GetRecordLoadCount(), loads);   // another material stays cached
    lib.GetGlobalMaterial("switch_stone");
    EXPECT_GT(lib.GetRecordLoadCount(), loads);   // read again
    lib.Reset();
    psLoaderDestroy();
}

}   // namespace
