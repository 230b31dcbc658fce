// The render entries' key cache: an unchanged part keeps its passes'
// render flags and its entries over frames (the passes are not asked
// again); a change to what they depend on builds them anew.
#include "engine/draw/vid_ord_key_cache.h"

#include <gtest/gtest.h>

#include <cmath>

#include <utility>
#include <vector>

#include "engine/draw/vid_mtl_draw_fill.h"
#include "engine/draw/vid_ord.h"
#include "engine/draw/vid_rend_driver.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/video/txm_desc.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_draw_data.h"
#include "engine/video/vid_mtl_layer.h"
#include "engine/video/vid_obj_pass_options.h"
#include "tests/draw/vid_ord_fixture.h"

namespace {

// A colour pass that counts the keys and render flags asked of it; its
// flags are translucent when the base texture says so.
class CountingPass final : public tvxtest::BYTE_PASS {
public:
    CountingPass() : BYTE_PASS("sdrc_basic", vidRENDER_FLAG_MAIN) {}
    void BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK&, const vidPASS_OBJ&,
                        vidSHADER_FEATURES, const vidRENDER_BLOCK& block, const vidPASS_PLATFORM&, const void* record,
                        uint8_t) const override
    {
        ++keys;
        state.blend = uint8_t(2 + (record ? *static_cast<const uint8_t*>(record) : 0));
        key.words[0] = block.variant ? 0x3 : 0x1;
    }
    void GetRenderFlags(uint8_t& flags, const vidPASS_OBJ& object, const void*) const override
    {
        ++flagCalls;
        flags = vidRENDER_FLAG_MAIN;
        if (const txmTEXTURE* base = object.mtl.base.tex.Get())
            if (base->desc.usage & txmUSAGE_TRANSLUCENT)
                flags |= vidRENDER_FLAG_TRANSLUCENT;
    }
    mutable int keys = 0;
    mutable int flagCalls = 0;
};

struct OrdKeyCache : tvxtest::OrdDeviceFixture {
    void SetUp() override
    {
        tvxtest::OrdDeviceFixture::SetUp();
        if (HasFatalFailure())
            return;
        if (!txmGetManager()) {
            manager = std::make_unique<txmMANAGER>();
            txmSetManager(manager.get());
        }
        vidSetPass(3, &colour);
        vidSetPass(vidPASS_INDEX_ZFILL, &fallback);
        object = MakeObject(6, 4, 2);
        // Each part's material: a base layer of the texture.
        for (int32_t p = 0; p < object->GetParts()->count; ++p) {
            vidMTL_LAYER layer;
            layer.Init(vidMTL_BASE, &texture, 0, nullptr, -1);
            object->GetParts()->items[p]->layers.Add(layer);
        }
        ord = GiveVariant(object, OneVariant({3}));
        ASSERT_EQ(render->BuildRecords(object, 0), 1);
        keys = colour.keys;
        flagCalls = colour.flagCalls;
        ASSERT_GT(keys, 0);
    }
    void TearDown() override
    {
        for (int32_t p = 0; object && p < object->GetParts()->count; ++p)
            object->GetParts()->items[p]->layers.Clear();
        tvxtest::OrdDeviceFixture::TearDown();
        if (manager)
            txmSetManager(nullptr);
    }
    // One frame as the scene preparation runs it: the material setup asks
    // each part's flags and marks the records for a build, which follows.
    void Frame()
    {
        for (int32_t p = 0; p < ord->partCount; ++p)
            vidOrdPassFlags(*ord->parts[p]);
        object->stateFlags &= uint16_t(~vidRFLAG_RECORDS);
        ASSERT_EQ(render->BuildRecords(object, 0), 1);
    }

    std::unique_ptr<txmMANAGER> manager;
    txmTEXTURE texture{"key_cache_base"};
    CountingPass colour;
    tvxtest::OrdFakePass fallback{vidRENDER_FLAG_DEPTH | vidRENDER_FLAG_SHADOW_MAP};
    m3dOBJECT* object = nullptr;
    vidORD* ord = nullptr;
    int keys = 0;
    int flagCalls = 0;
};

TEST_F(OrdKeyCache, AnUnchangedPartKeepsItsFlagsAndEntriesOverFrames)
{
    const vidRENDER_ENTRY first = ord->parts[1]->colour[0];
    ASSERT_EQ(first.pass, 3);
    for (int frame = 0; frame < 30; ++frame)
        Frame();
    EXPECT_EQ(colour.keys, keys);
    EXPECT_EQ(colour.flagCalls, flagCalls);
    const vidRENDER_ENTRY& now = ord->parts[1]->colour[0];
    EXPECT_EQ(now.pass, first.pass);
    EXPECT_EQ(now.passData, first.passData);
    EXPECT_EQ(now.stateBlock, first.stateBlock);
    EXPECT_EQ(now.vertexFormat, first.vertexFormat);
    EXPECT_EQ(ord->parts[1]->colourCount, 1);
    EXPECT_FALSE(ord->parts[1]->kind1.IsEmpty());
    EXPECT_NE(object->stateFlags & vidRFLAG_RECORDS, 0);
}

TEST_F(OrdKeyCache, TheObjectKeepsTheFlagsItsPartsSetWhenTheyAreKept)
{
    texture.desc.usage |= txmUSAGE_TRANSLUCENT;
    Frame();
    EXPECT_NE(object->stateFlags & vidRFLAG_PASS_20_40, 0);
    const int asked = colour.keys;
    Frame();
    EXPECT_EQ(colour.keys, asked);
    EXPECT_NE(object->stateFlags & vidRFLAG_PASS_20_40, 0);
}

TEST_F(OrdKeyCache, AChangeToWhatTheyDependOnBuildsThemAgain)
{
    // The base texture's usage: the flags are asked again, and the entry
    // and object follow them.
    texture.desc.usage |= txmUSAGE_TRANSLUCENT;
    Frame();
    EXPECT_GT(colour.flagCalls, flagCalls);
    EXPECT_GT(colour.keys, keys);
    EXPECT_NE(object->stateFlags & vidRFLAG_PASS_20_40, 0);
    EXPECT_TRUE(ord->parts[0]->kind1.IsEmpty());   // no depth entry for a translucent colour pass

    // The variant's record.
    int asked = colour.keys;
    GiveVariant(object, OneVariant({3}, 4));
    Frame();
    EXPECT_GT(colour.keys, asked);
    EXPECT_EQ(GetStateBlock(ord->parts[0]->colour[0].stateBlock)->blend, 6);

    // The object's entry bits.
    asked = colour.keys;
    object->stateFlags |= vidRFLAG_VIEW_0;
    Frame();
    EXPECT_GT(colour.keys, asked);

    // A new record generation.
    asked = colour.keys;
    vidNewRecordGeneration();
    Frame();
    EXPECT_GT(colour.keys, asked);

    // Entries emptied from outside are built again.
    asked = colour.keys;
    ord->parts[0]->ResetEntries();
    Frame();
    EXPECT_GT(colour.keys, asked);
    EXPECT_EQ(ord->parts[0]->colour[0].pass, 3);

    // The record's scale is no part of it.
    asked = colour.keys;
    const int flagsAsked = colour.flagCalls;
    ord->parts[0]->drawRecord.scale = 3.0f;
    for (int32_t p = 0; p < ord->partCount; ++p)
        vidOrdPassFlags(*ord->parts[p]);
    EXPECT_EQ(colour.flagCalls, flagsAsked);
    Frame();
    EXPECT_EQ(colour.keys, asked);
}

// Any field of the draw record but its scale is part of what the flags
// were built from: a change to one asks the passes again.
TEST_F(OrdKeyCache, AChangeToAnyFieldOfTheDrawRecordAsksThePassesAgain)
{
    struct CASE {
        const char* field;
        void (*change)(vidPASS_OBJ&);
    };
    const CASE cases[] = {
        {"coordSpace", [](vidPASS_OBJ& r) { r.coordSpace ^= 1; }},
        {"billboard", [](vidPASS_OBJ& r) { r.billboard ^= 2; }},
        {"z_bias", [](vidPASS_OBJ& r) { r.z_bias += 1.0f; }},
        {"z_bias_ss", [](vidPASS_OBJ& r) { r.z_bias_ss -= 1.0f; }},
        {"decal", [](vidPASS_OBJ& r) { r.decal ^= 1; }},
        {"geom", [](vidPASS_OBJ& r) { r.geom ^= 0x10000; }},
        {"base.tint", [](vidPASS_OBJ& r) { r.mtl.base.tint ^= 0x80; }},
        {"base.texDensityV", [](vidPASS_OBJ& r) { r.mtl.base.texDensityV *= 2.0f; }},
        {"lm.maxIntensity", [](vidPASS_OBJ& r) { r.mtl.lm.maxIntensity += 0.5f; }},
        {"lm.streams.tex0", [](vidPASS_OBJ& r) { r.mtl.lm.streams.tex0 = 3; }},
        {"layer[1].blend", [](vidPASS_OBJ& r) { r.mtl.layer[1].blend ^= 1; }},
        {"layer[2].streams.tang0", [](vidPASS_OBJ& r) { r.mtl.layer[2].streams.tang0 = 2; }},
        {"layer[2].texDensityU", [](vidPASS_OBJ& r) { r.mtl.layer[2].texDensityU += 1.0f; }},
    };
    vidORD_PART& part = *ord->parts[0];
    for (const CASE& c : cases) {
        vidOrdPassFlags(part);
        const int asked = colour.flagCalls;
        vidOrdPassFlags(part);
        ASSERT_EQ(colour.flagCalls, asked) << c.field;
        c.change(part.drawRecord);
        vidOrdPassFlags(part);
        EXPECT_GT(colour.flagCalls, asked) << c.field;
    }
}

// The record build keeps a part's record while what its fill reads gives
// the same key: a change to any of those inputs must reach the record at
// the next build, with nothing else asked of the caller.
TEST_F(OrdKeyCache, AChangeToAnythingTheFillReadsFillsTheRecordAgain)
{
    struct CASE {
        const char* input;
        void (*change)(m3dOBJECT& object, m3dGEOM_PART& part, txmTEXTURE& other);
        bool (*filled)(const vidPASS_OBJ& record, txmTEXTURE& other);
    };
    const CASE cases[] = {
        {"world-space kind flag", [](m3dOBJECT& o, m3dGEOM_PART&, txmTEXTURE&) { o.flags |= m3dOBJ_NO_MATRIX; },
         [](const vidPASS_OBJ& r, txmTEXTURE&) { return r.coordSpace == vidOBJ_COORD_WORLD; }},
        {"skinned kind flag", [](m3dOBJECT& o, m3dGEOM_PART&, txmTEXTURE&) { o.flags |= m3dOBJ_SKIN; },
         [](const vidPASS_OBJ& r, txmTEXTURE&) { return r.skinType == vidOBJ_SKIN_DUAL_QUAT; }},
        {"decal kind flag", [](m3dOBJECT& o, m3dGEOM_PART&, txmTEXTURE&) { o.flags |= vidMTL_OBJ_DECAL; },
         [](const vidPASS_OBJ& r, txmTEXTURE&) { return r.decal == 1; }},
        {"billboard word", [](m3dOBJECT& o, m3dGEOM_PART&, txmTEXTURE&) { o.hideFlags |= vidMTL_OBJ_BILLBOARD; },
         [](const vidPASS_OBJ& r, txmTEXTURE&) { return r.billboard == vidOBJ_BILLBOARD_SIMPLE; }},
        {"depth-bias level", [](m3dOBJECT& o, m3dGEOM_PART&, txmTEXTURE&) { o.geom->sortBias = 3; },
         [](const vidPASS_OBJ& r, txmTEXTURE&) {
             return r.z_bias_ss == -3.0f && std::fabs(r.z_bias + 1.5e-6f) < 1e-9f;
         }},
        {"geometry elements", [](m3dOBJECT& o, m3dGEOM_PART&, txmTEXTURE&) { o.geom->desc->elements |= 0x1000; },
         [](const vidPASS_OBJ& r, txmTEXTURE&) { return (r.geom & vidPASS_GEOM_NORM) != 0; }},
        {"texture density", [](m3dOBJECT&, m3dGEOM_PART& p, txmTEXTURE&) { p.rangeMax[0] = 4.0f; },
         [](const vidPASS_OBJ& r, txmTEXTURE&) { return r.mtl.base.texDensityV == 4.0f; }},
        {"layer texture", [](m3dOBJECT&, m3dGEOM_PART& p, txmTEXTURE& t) { p.layers[0].SetTexture(0, &t); },
         [](const vidPASS_OBJ& r, txmTEXTURE& t) { return r.mtl.base.tex.Get() == &t; }},
        {"layer colour set", [](m3dOBJECT&, m3dGEOM_PART& p, txmTEXTURE&) { p.layers[0].setB0 = 2; },
         [](const vidPASS_OBJ& r, txmTEXTURE&) { return r.mtl.base.streams.color0 == 2; }},
        {"layer added",
         [](m3dOBJECT&, m3dGEOM_PART& p, txmTEXTURE& t) {
             vidMTL_LAYER lightmap;
             lightmap.Init(vidMTL_BASE_LAYER, &t, 0, nullptr, -1);
             p.layers.Add(lightmap);
         },
         [](const vidPASS_OBJ& r, txmTEXTURE& t) { return r.mtl.lm.texDif.Get() == &t; }},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.input);
        txmTEXTURE other("key_cache_other");
        m3dGEOM_PART& part = *object->GetParts()->items[0];
        ASSERT_FALSE(c.filled(ord->parts[0]->drawRecord, other));
        c.change(*object, part, other);
        object->stateFlags &= uint16_t(~vidRFLAG_RECORDS);
        ASSERT_EQ(render->BuildRecords(object, 0), 1);
        EXPECT_TRUE(c.filled(ord->parts[0]->drawRecord, other));
        // The fixture's object back as it was (the layer's textures are
        // given back before the texture goes).
        object->flags = 0;
        object->hideFlags = 0;
        object->geom->sortBias = 0;
        object->geom->desc->elements &= ~uint64_t(0x1000);
        part.rangeMax[0] = 1.0f;
        part.layers.Clear();
        vidMTL_LAYER layer;
        layer.Init(vidMTL_BASE, &texture, 0, nullptr, -1);
        part.layers.Add(layer);
        object->stateFlags &= uint16_t(~vidRFLAG_RECORDS);
        ASSERT_EQ(render->BuildRecords(object, 0), 1);
        EXPECT_EQ(ord->parts[0]->drawRecord.mtl.base.tex.Get(), &texture);
    }
}

// The object's vertex format is worked out again when anything it is made
// of changes (the forms, layout and presence of its streams, its skin
// flags) and when another format table is set: the entries then carry the
// index the running table gives the object's format now.
TEST_F(OrdKeyCache, TheEntriesTakeTheVertexFormatOfWhatTheObjectHoldsNowAndOfTheRunningTable)
{
    auto formatNow = [&](vidFVF_TABLE& table) {
        uint64_t masks[4];
        vidOrdFormatMasks(*object, masks);
        const vidFVF_DESCR* format = table.GetFormat(masks[0], masks[1], masks[2], masks[3]);
        return format ? format->tableIndex : vidRENDER_ENTRY::NO_INDEX;
    };
    auto entryFormat = [&]() { return ord->parts[0]->colour[0].vertexFormat; };
    ASSERT_EQ(entryFormat(), formatNow(*formats));
    static uint8_t fakeStream[64];
    struct CASE {
        const char* input;
        void (*change)(m3dOBJECT& object);
    };
    const CASE cases[] = {
        {"quantised positions", [](m3dOBJECT& o) { o.geom->desc->format |= m3dFMT_QUANT_POSITIONS; }},
        {"interleaved layout",
         [](m3dOBJECT& o) {
             o.geom->desc->interleaved = fakeStream;
             o.geom->desc->layoutFlags = vidFVF_NORMAL;
         }},
        {"skin weights",
         [](m3dOBJECT& o) {
             o.flags |= m3dOBJ_SKIN;
             o.geom->desc->boneWeights = fakeStream;
         }},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.input);
        const uint16_t before = entryFormat();
        c.change(*object);
        const uint16_t expected = formatNow(*formats);
        ASSERT_NE(expected, before);
        Frame();
        EXPECT_EQ(entryFormat(), expected);
        // The object back as it was.
        object->flags = 0;
        object->geom->desc->format &= ~m3dFMT_QUANT_POSITIONS;
        object->geom->desc->interleaved = nullptr;
        object->geom->desc->layoutFlags = 0;
        object->geom->desc->boneWeights = nullptr;
        Frame();
        EXPECT_EQ(entryFormat(), before);
    }

    // Another table, whose first format is another one: the object's
    // format has another index there.
    vidFVF_TABLE other(d3dCreateFvfDescr);
    ASSERT_NE(other.GetFormat(vidFVF_POSITION | vidFVF_NORMAL, vidFVF_POSITION, vidFVF_NORMAL, 0), nullptr);
    const uint16_t before = entryFormat();
    const uint16_t expected = formatNow(other);
    ASSERT_NE(expected, before);
    vidSetFormatTable(&other);
    Frame();
    EXPECT_EQ(entryFormat(), expected);
    vidSetFormatTable(formats);
    Frame();
    EXPECT_EQ(entryFormat(), before);
}

// A record whose fill's inputs are unchanged is kept as it stands; one
// written outside the fills and marked so is filled again and its key
// taken, so the passes see what the writer changed.
TEST_F(OrdKeyCache, AMarkedWriteIsFilledAgainAndItsKeyTaken)
{
    // The build neither fills nor reads a kept record: a write it was not
    // told of stands.
    vidORD_PART& part = *ord->parts[0];
    part.drawRecord.mtl.base.texDensityU = 9.0f;
    object->stateFlags &= uint16_t(~vidRFLAG_RECORDS);
    ASSERT_EQ(render->BuildRecords(object, 0), 1);
    EXPECT_EQ(part.drawRecord.mtl.base.texDensityU, 9.0f);
    EXPECT_EQ(colour.flagCalls, flagCalls);

    const int asked = colour.flagCalls;
    part.drawRecord.mtl.base.tint = 0x12345678u;   // a field the fill leaves as it is
    part.keys.RecordWritten();
    object->stateFlags &= uint16_t(~vidRFLAG_RECORDS);
    ASSERT_EQ(render->BuildRecords(object, 0), 1);
    EXPECT_EQ(part.drawRecord.mtl.base.texDensityU, 1.0f);   // filled again
    EXPECT_EQ(part.drawRecord.mtl.base.tint, 0x12345678u);
    EXPECT_GT(colour.flagCalls, asked);   // the new key asked the passes
    const int after = colour.flagCalls;
    object->stateFlags &= uint16_t(~vidRFLAG_RECORDS);
    ASSERT_EQ(render->BuildRecords(object, 0), 1);
    EXPECT_EQ(colour.flagCalls, after);
}

// What the flags and entries depend on besides the record is looked at by
// the record build itself, also for a part whose record it keeps.
TEST_F(OrdKeyCache, TheBuildAloneNoticesWhatAKeptPartsFlagsAndEntriesDependOn)
{
    struct CASE {
        const char* what;
        void (*change)(OrdKeyCache& test);
    };
    const CASE cases[] = {
        {"a kept texture's usage", [](OrdKeyCache& t) { t.texture.desc.usage ^= txmUSAGE_TRANSLUCENT; }},
        {"the variant's record", [](OrdKeyCache& t) { t.GiveVariant(t.object, t.OneVariant({3}, 5)); }},
        {"the object's entry bits", [](OrdKeyCache& t) { t.object->stateFlags ^= vidRFLAG_VIEW_1; }},
        {"a new record generation", [](OrdKeyCache&) { vidNewRecordGeneration(); }},
    };
    for (const CASE& c : cases) {
        const int asked = colour.keys;
        c.change(*this);
        object->stateFlags &= uint16_t(~vidRFLAG_RECORDS);
        ASSERT_EQ(render->BuildRecords(object, 0), 1);
        EXPECT_GT(colour.keys, asked) << c.what;
        const int built = colour.keys;
        object->stateFlags &= uint16_t(~vidRFLAG_RECORDS);
        ASSERT_EQ(render->BuildRecords(object, 0), 1);
        EXPECT_EQ(colour.keys, built) << c.what << ": kept after";
    }
}

// A part whose material holds more textures than its record keeps beside
// the key words: the rest are kept in a block of their own, each one's
// usage is still looked at, the record's size counts the block, and a
// copy of the part neither shares nor frees it (the address sanitizer
// sees a double free).
struct OrdKeyCacheManyTextures : OrdKeyCache {
    void SetUp() override
    {
        OrdKeyCache::SetUp();
        if (HasFatalFailure())
            return;
        // The base texture, a lightmap of two and two blend layers of
        // three: nine textures, most past the near ones.
        vidMTL_LAYERS& layers = object->GetParts()->items[0]->layers;
        vidMTL_LAYER lightmap;
        lightmap.Init(vidMTL_BASE_LAYER, &extra[0], 0, &extra[1], 0);
        layers.Add(lightmap);
        for (int32_t l = 0; l < 2; ++l) {
            vidMTL_LAYER blend;
            blend.Init(vidMTL_LM, &extra[2 + 3 * l], 0, &extra[3 + 3 * l], 0);
            blend.SetTexture(2, &extra[4 + 3 * l]);
            layers.Add(blend);
        }
        Frame();
        ASSERT_GT(ord->parts[0]->keys.textureCount, vidORD_KEY_CACHE::NEAR_TEXTURES);
        flagCalls = colour.flagCalls;
        keys = colour.keys;
    }
    txmTEXTURE* Kept(int32_t i) const
    {
        const vidORD_KEY_CACHE& cache = ord->parts[0]->keys;
        return const_cast<txmTEXTURE*>(i < vidORD_KEY_CACHE::NEAR_TEXTURES
                                           ? cache.textures[i]
                                           : cache.far->textures[i - vidORD_KEY_CACHE::NEAR_TEXTURES]);
    }
    txmTEXTURE extra[8] = {txmTEXTURE("kc_lm_dif"),  txmTEXTURE("kc_lm_dir"), txmTEXTURE("kc_l0_diff"),
                           txmTEXTURE("kc_l0_spec"), txmTEXTURE("kc_l0_nm"),  txmTEXTURE("kc_l1_diff"),
                           txmTEXTURE("kc_l1_spec"), txmTEXTURE("kc_l1_nm")};
};

TEST_F(OrdKeyCacheManyTextures, APartKeepsItsFlagsWithTexturesPastTheNearOnes)
{
    for (int frame = 0; frame < 10; ++frame)
        Frame();
    EXPECT_EQ(colour.flagCalls, flagCalls);
    EXPECT_EQ(colour.keys, keys);
    EXPECT_EQ(ord->parts[0]->keys.textureCount, 9);
}

TEST_F(OrdKeyCacheManyTextures, AUsageChangeOfAnyKeptTextureAsksThePassesAgain)
{
    vidORD_PART& part = *ord->parts[0];
    const int32_t count = part.keys.textureCount;
    for (int32_t i = 0; i < count; ++i) {
        txmTEXTURE* texture = Kept(i);
        vidOrdPassFlags(part);
        const int asked = colour.flagCalls;
        texture->desc.usage ^= txmUSAGE_TRANSLUCENT;
        vidOrdPassFlags(part);
        EXPECT_GT(colour.flagCalls, asked) << "kept texture " << i;
        texture->desc.usage ^= txmUSAGE_TRANSLUCENT;
    }
}

TEST_F(OrdKeyCacheManyTextures, ACopiedPartBuildsItsOwnAndBothAreFreed)
{
    m3dOBJECT* copy = MakeObject(6, 4, 2);
    ord->CloneInto(copy);
    vidORD* copied = vidORD::Of(copy);
    ASSERT_NE(copied, nullptr);
    EXPECT_FALSE(copied->parts[0]->keys.flagsValid);
    // The block of textures past the near ones is memory the record owns:
    // the original counts it, the copy only once it keeps one of its own.
    const uint32_t parts = sizeof(vidORD) + 2 * (sizeof(vidORD_PART) + sizeof(vidORD_PART*));
    const uint32_t far = sizeof(vidORD_KEY_CACHE::FAR_TEXTURES);
    EXPECT_EQ(ord->GetMemSize(), parts + far);
    EXPECT_EQ(copied->GetMemSize(), parts);
    vidOrdPassFlags(*copied->parts[0]);
    EXPECT_GT(colour.flagCalls, flagCalls);
    EXPECT_EQ(copied->parts[0]->keys.textureCount, 9);
    EXPECT_NE(copied->parts[0]->keys.far, ord->parts[0]->keys.far);
    EXPECT_EQ(copied->GetMemSize(), parts + far);
    // The original still stands as it was kept.
    const int asked = colour.flagCalls;
    vidOrdPassFlags(*ord->parts[0]);
    EXPECT_EQ(colour.flagCalls, asked);
    for (int32_t p = 0; p < copy->GetParts()->count; ++p)
        copy->GetParts()->items[p]->layers.Clear();
}

// Each thing a part's entries read of the object and the driver lands in
// bits of its own of the entry context (no two changes give the same
// context); the record bits the build sets do not count.
TEST(OrdEntryContext, EachThingTheEntriesReadChangesTheContextAndNothingElseDoes)
{
    m3dOBJECT* object = m3dOBJECT::Create();
    const vidPASS_PLATFORM platform;
    const vidORD_ENTRY_CONTEXT base = vidOrdEntryContext(*object, 7, platform, 0);
    struct CASE {
        const char* what;
        bool changes;
        uint16_t stateFlags;
        uint32_t kindFlags;
        uint16_t vertexFormat;
        int32_t platformByte;   // -1: none
        uint32_t features;
    };
    const CASE cases[] = {
        {"no fallback kind2", true, vidRFLAG_NO_FALLBACK_KIND2, 0, 7, -1, 0},
        {"kind2 only", true, vidRFLAG_KIND2_ONLY, 0, 7, -1, 0},
        {"view 0", true, vidRFLAG_VIEW_0, 0, 7, -1, 0},
        {"view 1", true, vidRFLAG_VIEW_1, 0, 7, -1, 0},
        {"no colour", true, vidRFLAG_NO_COLOUR, 0, 7, -1, 0},
        {"fallback data", true, 0, vidOBJ_FALLBACK_DATA, 7, -1, 0},
        {"vertex format", true, 0, 0, 8, -1, 0},
        {"no vertex format", true, 0, 0, vidRENDER_ENTRY::NO_INDEX, -1, 0},
        {"platform id", true, 0, 0, 7, 0, 0},
        {"platform fetch4", true, 0, 0, 7, 6, 0},
        {"lowest feature", true, 0, 0, 7, -1, 0x1},
        {"highest feature", true, 0, 0, 7, -1, 0x80000000u},
        {"records built", false, vidRFLAG_RECORDS | vidRFLAG_PASS_10 | vidRFLAG_PASS_20_40 | vidRFLAG_STREAMS, 0, 7, -1,
         0},
    };
    std::vector<std::pair<const char*, vidORD_ENTRY_CONTEXT>> seen;
    for (const CASE& c : cases) {
        object->stateFlags = c.stateFlags;
        object->flags = c.kindFlags;
        vidPASS_PLATFORM changed = platform;
        if (c.platformByte >= 0)
            reinterpret_cast<uint8_t*>(&changed)[c.platformByte] ^= 1;
        const vidORD_ENTRY_CONTEXT context = vidOrdEntryContext(*object, c.vertexFormat, changed, c.features);
        EXPECT_EQ(!(context == base), c.changes) << c.what;
        EXPECT_TRUE(context == vidOrdEntryContext(*object, c.vertexFormat, changed, c.features)) << c.what;
        for (const auto& [what, other] : seen)
            EXPECT_FALSE(c.changes && context == other) << c.what << " reads as " << what;
        if (c.changes)
            seen.emplace_back(c.what, context);
    }
    object->stateFlags = 0;
    object->flags = 0;
    m3dOBJECT::Destroy(object);
}

}   // namespace
