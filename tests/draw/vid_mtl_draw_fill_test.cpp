#include "engine/draw/vid_mtl_draw_fill.h"

#include <gtest/gtest.h>

#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_matrix_table.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_mtl_draw_record.h"
#include "engine/video/vid_mtl_layer.h"

namespace {

class VidMtlDrawFill : public ::testing::Test {
protected:
    void SetUp() override
    {
        txmSetManager(&m_manager);
        m_rock = m_manager.GetTexture("fill_rock", 0);
        m_moss = m_manager.GetTexture("fill_moss", 0);
        m_spec = m_manager.GetTexture("fill_spec", 0);
        m_norm = m_manager.GetTexture("fill_norm", 0);
        ASSERT_TRUE(m_rock && m_moss && m_spec && m_norm);
        // Texel values of set k: row 0 = 10 + k, row 1 = 20 + k.
        for (int k = 0; k < 5; ++k) {
            m_part.rangeMin[k] = 10.0f + float(k);
            m_part.rangeMax[k] = 20.0f + float(k);
        }
    }
    void TearDown() override
    {
        m_part.layers.Clear();
        vidDefaultDrawLayers().Clear();
        txmSetManager(nullptr);
    }

    // A layer of the kind with texture 0 and set numbers A0, B0, B1, C0.
    static vidMTL_LAYER Layer(uint32_t kind, txmTEXTURE* t0, int a0, int b0, int b1, int c0)
    {
        vidMTL_LAYER l;
        l.Init(kind, t0, a0, nullptr, -1);
        l.setA0 = a0;
        l.setB0 = b0;
        l.setB1 = b1;
        l.setC0 = c0;
        return l;
    }

    static void ExpectNoExtra(const vidMTL_DRAW_EXTRA& e)
    {
        EXPECT_EQ(e.blendMode, 1);
        EXPECT_EQ(e.channel, 0);
        EXPECT_EQ(e.texMode, 0);
        EXPECT_EQ(e.value, 1.0f);
        EXPECT_EQ(e.uv[0], 1.0f);
        EXPECT_EQ(e.uv[1], 1.0f);
        for (const txmTEXTURE_REF& t : e.textures)
            EXPECT_EQ(t.Get(), nullptr);
        for (uint8_t b : e.bits)
            EXPECT_EQ(b, 255);
    }

    m3dGEOM_PART m_part;
    txmTEXTURE* m_rock = nullptr;
    txmTEXTURE* m_moss = nullptr;
    txmTEXTURE* m_spec = nullptr;
    txmTEXTURE* m_norm = nullptr;

private:
    txmMANAGER m_manager;
};

TEST_F(VidMtlDrawFill, PartWithoutExtraLayersGetsThreeEmptySubRecords)
{
    m_part.layers.Add(Layer(vidMTL_BASE, m_rock, 0, -1, -1, -1));
    vidMTL_DRAW_RECORD record;
    // Left over from an earlier fill.
    record.extra[2].blendMode = 2;
    record.extra[2].textures[4].Assign(m_moss);
    record.extra[2].bits[1] = 3;
    FillDrawRecord(record, nullptr, &m_part, nullptr, 0);
    for (const vidMTL_DRAW_EXTRA& e : record.extra)
        ExpectNoExtra(e);
    EXPECT_EQ(m_moss->GetRefCount(), 0);
    // Nor a special layer.
    EXPECT_EQ(record.specialMode, 0);
    EXPECT_EQ(record.specialTextures[0].Get(), nullptr);
    EXPECT_EQ(record.specialValue, 0u);
    for (uint8_t b : record.specialBits)
        EXPECT_EQ(b, 255);
}

TEST_F(VidMtlDrawFill, BaseLayerTakesTheTexelValuesOfItsUvSet)
{
    struct CASE {
        int uvSet;   // setA0, a 4-bit signed number (15 reads -1)
        float u, v;
        uint8_t uvByte;
    };
    const CASE cases[] = {
        {0, 10.0f, 20.0f, 0},
        {3, 13.0f, 23.0f, 3},
        {4, 14.0f, 24.0f, 4},
        {-1, 1.0f, 1.0f, 255},   // index 15: no UV set
        // Sets past the part's five have no texel values; the byte stays.
        {5, 1.0f, 1.0f, 5},
        {7, 1.0f, 1.0f, 7},
    };
    for (const CASE& c : cases) {
        m_part.layers.Clear();
        m_part.layers.Add(Layer(vidMTL_BASE, m_rock, c.uvSet, 2, -1, -1));
        vidMTL_DRAW_RECORD record;
        FillDrawRecord(record, nullptr, &m_part, nullptr, 0);
        EXPECT_EQ(record.baseTexture.Get(), m_rock);
        EXPECT_EQ(record.baseUv[0], c.u) << c.uvSet;
        EXPECT_EQ(record.baseUv[1], c.v) << c.uvSet;
        EXPECT_EQ(record.baseBits[0], 2);
        EXPECT_EQ(record.baseBits[1], c.uvByte) << c.uvSet;
    }

    // Without a base layer (and without a part): no texture, 1.0, 255.
    vidMTL_DRAW_RECORD record;
    record.SetBase(m_rock, 5.0f, 5.0f, 0, 0);
    FillDrawRecord(record, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(record.baseTexture.Get(), nullptr);
    EXPECT_EQ(record.baseUv[0], 1.0f);
    EXPECT_EQ(record.baseBits[0], 255);
    EXPECT_EQ(record.baseBits[1], 255);
}

TEST_F(VidMtlDrawFill, RefillingGivesReplacedTexturesTheirUsesBack)
{
    vidMTL_DRAW_RECORD record;
    m_part.layers.Add(Layer(vidMTL_BASE, m_rock, 0, -1, -1, -1));
    m_part.layers.Add(Layer(vidMTL_LM, m_moss, 1, 0, -1, -1));
    FillDrawRecord(record, nullptr, &m_part, nullptr, 0);
    EXPECT_EQ(m_rock->GetRefCount(), 2);   // the layer's and the record's
    EXPECT_EQ(m_moss->GetRefCount(), 2);

    m_part.layers.Clear();
    m_part.layers.Add(Layer(vidMTL_BASE, m_moss, 0, -1, -1, -1));
    FillDrawRecord(record, nullptr, &m_part, nullptr, 0);
    EXPECT_EQ(m_rock->GetRefCount(), 0);
    EXPECT_EQ(m_moss->GetRefCount(), 2);   // the layer's and the record's base
    EXPECT_EQ(record.extra[0].textures[0].Get(), nullptr);

    // The same texture again changes nothing.
    FillDrawRecord(record, nullptr, &m_part, nullptr, 0);
    EXPECT_EQ(m_moss->GetRefCount(), 2);
    m_part.layers.Clear();
    FillDrawRecord(record, nullptr, &m_part, nullptr, 0);
    EXPECT_EQ(m_moss->GetRefCount(), 0);
}

TEST_F(VidMtlDrawFill, GeometryWithoutUvSetsStillMarksThemCompressed)
{
    m3dOBJECT object;
    ASSERT_TRUE(object.CreateGeometry());
    object.geom->desc->elements = 0x1 | 0x1000;   // positions and normals
    vidMTL_DRAW_RECORD record;
    FillDrawRecord(record, &object, nullptr, nullptr, 0);
    EXPECT_EQ(record.formatFlags, 0x20u | 0x8000u | 0x10000u);

    // Streams and the interleaved layout together: a plain UV set in the
    // layout takes the mark away.
    object.geom->desc->layoutFlags = m3dLAYOUT_TEXCOORD0 << 1;
    FillDrawRecord(record, &object, nullptr, nullptr, 0);
    EXPECT_EQ(record.formatFlags, 0x20u | 0x2u | 0x10000u);

    // Without geometry the flags stay 0.
    m3dOBJECT bare;
    FillDrawRecord(record, &bare, nullptr, nullptr, 0);
    EXPECT_EQ(record.formatFlags, 0u);
}

TEST_F(VidMtlDrawFill, ObjectFlagsBiasAndScale)
{
    struct CASE {
        const char* what;
        uint32_t flags, hideFlags;
        uint8_t kind, layerMode, splitMode, flag26;
    };
    const CASE cases[] = {
        {"plain", 0, 0, 5, 0, 0, 0},
        {"world space", m3dOBJ_NO_MATRIX, 0, 1, 0, 0, 0},
        {"skinned", m3dOBJ_SKIN, 0, 5, 1, 0, 0},
        {"compound skin wins", m3dOBJ_SKIN | m3dOBJ_SKIN_ALT, 0, 5, 2, 0, 0},
        {"split", 0, vidMTL_OBJ_SPLIT, 5, 0, 1, 0},
        {"split 2", 0, vidMTL_OBJ_SPLIT | vidMTL_OBJ_SPLIT_2, 5, 0, 2, 0},
        {"bit 30 alone", 0, vidMTL_OBJ_SPLIT_2, 5, 0, 0, 0},
        {"decal", vidMTL_OBJ_DECAL, 0, 5, 0, 0, 1},
    };
    for (const CASE& c : cases) {
        m3dOBJECT object;
        object.flags = c.flags;
        object.hideFlags = c.hideFlags;
        vidMTL_DRAW_RECORD record;
        FillDrawRecord(record, &object, nullptr, nullptr, 5);
        EXPECT_EQ(record.kind, c.kind) << c.what;
        EXPECT_EQ(record.layerMode, c.layerMode) << c.what;
        EXPECT_EQ(record.splitMode, c.splitMode) << c.what;
        EXPECT_EQ(record.flag26, c.flag26) << c.what;
        EXPECT_EQ(record.biasA, 0.0f);
        EXPECT_EQ(record.averageScale, 1.0f) << c.what;
    }

    m3dOBJECT object;
    object.byte = 200;
    object.nodeIndex = 1;
    objMATRIX_TABLE table(3, 0);
    table.GetMatrix(1)->SetScaling(1.0f, 2.0f, 6.0f);
    vidMTL_DRAW_RECORD record;
    FillDrawRecord(record, &object, nullptr, &table, 0);
    EXPECT_FLOAT_EQ(record.biasA, -1e-4f);
    EXPECT_EQ(record.biasB, -200.0f);
    EXPECT_FLOAT_EQ(record.averageScale, 3.0f);

    // Skinned: the owning instance's scale, not the table's.
    objINSTANCE owner;
    owner.SetScale(2.0f, 2.0f, 5.0f, false);
    object.flags = m3dOBJ_SKIN;
    object.instance = &owner;
    FillDrawRecord(record, &object, nullptr, &table, 0);
    EXPECT_FLOAT_EQ(record.averageScale, 3.0f);
    object.instance = nullptr;
    FillDrawRecord(record, &object, nullptr, &table, 0);
    EXPECT_EQ(record.averageScale, 1.0f);
}

TEST_F(VidMtlDrawFill, SpecialAndExtraLayersInListOrder)
{
    m_part.layers.Add(Layer(vidMTL_BASE_LAYER, m_moss, 9, 0, 0, 0));   // replaced by the later one
    vidMTL_LAYER special = Layer(vidMTL_BASE_LAYER, m_rock, 2, 1, -1, 0);
    special.SetTexture(1, m_moss);
    special.SetSource(1);
    special.SetMaxIntensity(2.0f);
    m_part.layers.Add(special);

    vidMTL_LAYER first = Layer(vidMTL_LM, m_rock, 1, 2, -1, 3);
    first.SetTexture(1, m_spec);
    first.SetTexture(2, m_norm);
    first.SetAlphaSource(6);   // "other_tex"
    first.SetBlend(5);         // "mult"
    first.SetColorComp(2);
    m_part.layers.Add(first);
    m_part.layers.Add(Layer(vidMTL_LM, m_moss, -1, -1, -1, -1));   // defaults: "blend", "layer"
    m_part.layers.Add(Layer(vidMTL_UNSET, m_moss, 0, 0, 0, 0));
    m_part.layers.Add(Layer(vidMTL_LM, m_rock, 4, 0, 0, -2));
    m_part.layers.Add(Layer(vidMTL_LM, m_spec, 0, 0, 0, 0));   // a fourth: not drawn

    vidMTL_DRAW_RECORD record;
    record.extra[0].textures[3].Assign(m_norm);   // kept with a layer
    FillDrawRecord(record, nullptr, &m_part, nullptr, 0);

    EXPECT_EQ(record.specialMode, 2);
    EXPECT_EQ(record.specialTextures[0].Get(), m_rock);
    EXPECT_EQ(record.specialTextures[1].Get(), m_moss);
    EXPECT_EQ(record.specialValue, 0x40000000u);   // 2.0f
    EXPECT_EQ(record.specialBits[0], 1);
    EXPECT_EQ(record.specialBits[1], 255);
    EXPECT_EQ(record.specialBits[2], 2);

    const vidMTL_DRAW_EXTRA& e0 = record.extra[0];
    EXPECT_EQ(e0.textures[0].Get(), m_rock);
    EXPECT_EQ(e0.textures[1].Get(), m_norm);   // third texture
    EXPECT_EQ(e0.textures[2].Get(), m_spec);   // second texture
    EXPECT_EQ(e0.textures[3].Get(), m_norm);
    EXPECT_EQ(e0.blendMode, 2);
    EXPECT_EQ(e0.texMode, 2);
    EXPECT_EQ(e0.channel, 2);
    EXPECT_EQ(e0.uv[0], 11.0f);
    EXPECT_EQ(e0.uv[1], 21.0f);
    EXPECT_EQ(e0.bits[0], 2);
    EXPECT_EQ(e0.bits[1], 1);
    EXPECT_EQ(e0.bits[2], 3);

    const vidMTL_DRAW_EXTRA& e1 = record.extra[1];
    EXPECT_EQ(e1.textures[0].Get(), m_moss);
    EXPECT_EQ(e1.blendMode, 1);   // "layer"
    EXPECT_EQ(e1.texMode, 1);     // "blend"
    EXPECT_EQ(e1.uv[0], 1.0f);
    EXPECT_EQ(e1.bits[0], 255);
    EXPECT_EQ(e1.bits[1], 255);
    EXPECT_EQ(e1.bits[2], 255);

    // The tangent byte is the set's four bits, all four set reading 255.
    EXPECT_EQ(record.extra[2].textures[0].Get(), m_rock);
    EXPECT_EQ(record.extra[2].bits[2], 14);
    EXPECT_EQ(record.extra[2].uv[1], 24.0f);
}

TEST_F(VidMtlDrawFill, DefaultFillReadsTheDefaultLayersWithoutTexelValues)
{
    vidMTL_DRAW_RECORD record;
    record.textureSlot = 0x1234;
    record.averageScale = 4.0f;
    record.kind = 7;
    FillDefaultDrawRecord(record, 3, 0x1000, 0x10);
    EXPECT_EQ(record.kind, 3);
    EXPECT_EQ(record.textureSlot, -1);
    EXPECT_EQ(record.averageScale, 1.0f);
    EXPECT_EQ(record.formatFlags, 0x20u | 0x1u);   // no compression bits here
    EXPECT_EQ(record.baseTexture.Get(), nullptr);
    EXPECT_EQ(record.baseBits[1], 255);
    ExpectNoExtra(record.extra[0]);

    vidDefaultDrawLayers().Add(Layer(vidMTL_BASE, m_rock, 2, 0, -1, -1));
    vidDefaultDrawLayers().Add(Layer(vidMTL_LM, m_moss, 3, -1, -1, 1));
    FillDefaultDrawRecord(record, 0, 0, 0);
    EXPECT_EQ(record.baseTexture.Get(), m_rock);
    EXPECT_EQ(record.baseUv[0], 1.0f);
    EXPECT_EQ(record.baseUv[1], 1.0f);
    EXPECT_EQ(record.baseBits[0], 0);
    EXPECT_EQ(record.baseBits[1], 2);
    EXPECT_EQ(record.extra[0].textures[0].Get(), m_moss);
    EXPECT_EQ(record.extra[0].uv[0], 1.0f);
    EXPECT_EQ(record.extra[0].bits[1], 3);
    EXPECT_EQ(record.extra[0].bits[2], 1);
}

}   // namespace
