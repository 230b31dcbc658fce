/*
 * Fills vidPASS_OBJ draw records through FillDrawRecord and FillDefaultDrawRecord and checks the
 * fields that come out. Material layers go into the fixture's geometry part, or into the shared
 * default layer list, and a fill turns them into the record's base, special and extra sub-records.
 * Geometry flags, object flags and matrices supply the rest. Many tests fill a record that already
 * holds values, because a fill must overwrite stale state and give texture uses back. The textures
 * come from a manager owned by the fixture, so the layer lists have to be emptied before that
 * manager goes.
 */
#include "engine/draw/vid_mtl_draw_fill.h"

#include <gtest/gtest.h>

#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_matrix_table.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_mtl_layer.h"
#include "engine/video/vid_pass_obj.h"

namespace {

// Every test gets its own manager, four textures and one geometry part with distinct texel values
// for each UV set. The texture pointers are borrowed: they add nothing to GetRefCount, so a count
// of 0 means that no layer or record uses the texture.
class VidMtlDrawFill : public ::testing::Test {
protected:
    void SetUp() override
    {
        txmSetManager(&m_manager);
        m_rock = m_manager.GetTexture("fill_rock", 0);
        m_moss = m_manager.GetTexture("fill_moss", 0);
        m_spec = m_manager.GetTexture("fill_spec", 0);
        m_norm = m_manager.GetTexture("fill_norm", 0);
        // A fatal failure here skips the test body, but gtest still runs TearDown.
        ASSERT_TRUE(m_rock && m_moss && m_spec && m_norm);
        // Texel values of set k: row 0 = 10 + k, row 1 = 20 + k.
        for (int k = 0; k < 5; ++k) {
            // The two rows differ by 10 and neighbouring sets by 1, so a result names both its row
            // and its set: 13 can only be row 0 of set 3.
            m_part.rangeMin[k] = 10.0f + float(k);
            m_part.rangeMax[k] = 20.0f + float(k);
        }
    }
    void TearDown() override
    {
        // Layers hold texture uses, and m_manager, declared last, is destroyed before m_part.
        // Clearing here gives the uses back while the manager still exists. Records need no such
        // step, being locals of the test bodies that are gone by now.
        m_part.layers.Clear();
        // This list outlives the fixture; layers left in it would show up in the next test's
        // default fill.
        vidDefaultDrawLayers().Clear();
        txmSetManager(nullptr);
    }

    // A layer of the kind with texture 0 and set numbers A0, B0, B1, C0.
    static vidMTL_LAYER Layer(uint32_t kind, txmTEXTURE* t0, int a0, int b0, int b1, int c0)
    {
        vidMTL_LAYER l;
        // Init takes only the first texture and its set, with no second texture; the four
        // selectors are then written directly so that each test controls all of them.
        l.Init(kind, t0, a0, nullptr, -1);
        l.setA0 = a0;
        l.setB0 = b0;
        l.setB1 = b1;
        l.setC0 = c0;
        return l;
    }

    // The state of an extra sub-record that no layer fills: mask 1, blend 0, densities 1.0, no
    // textures, and -1 for each absent stream.
    static void ExpectNoExtra(const vidPASS_OBJ_LAYER& e)
    {
        EXPECT_EQ(e.mask, 1);
        EXPECT_EQ(e.vcMaskComp, 0);
        EXPECT_EQ(e.blend, 0);
        EXPECT_EQ(e.detailDens_RefIntens, 1.0f);
        EXPECT_EQ(e.texDensityU, 1.0f);
        EXPECT_EQ(e.texDensityV, 1.0f);
        for (const txmTEXTURE_REF* t : {&e.texDiff, &e.texNM, &e.texSpec, &e.texDet, &e.texRef})
            EXPECT_EQ(t->Get(), nullptr);
        EXPECT_EQ(e.streams.color0, -1);
        EXPECT_EQ(e.streams.tex0, -1);
        EXPECT_EQ(e.streams.tang0, -1);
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
    vidPASS_OBJ record;
    // Left over from an earlier fill.
    record.mtl.layer[2].mask = 2;
    // Takes a use of m_moss that the fill must give back, which the count of 0 below confirms.
    record.mtl.layer[2].texRef.Assign(m_moss);
    record.mtl.layer[2].streams.tex0 = 3;
    FillDrawRecord(record, nullptr, &m_part, nullptr, 0);
    for (const vidPASS_OBJ_LAYER& e : record.mtl.layer)
        ExpectNoExtra(e);
    EXPECT_EQ(m_moss->GetRefCount(), 0);
    // Nor a special layer.
    EXPECT_EQ(record.mtl.lm.source, 0);
    EXPECT_EQ(record.mtl.lm.texDif.Get(), nullptr);
    EXPECT_EQ(record.mtl.lm.maxIntensity, 0.0f);
    EXPECT_EQ(record.mtl.lm.streams.color0, -1);
    EXPECT_EQ(record.mtl.lm.streams.color1, -1);
    EXPECT_EQ(record.mtl.lm.streams.tex0, -1);
}

TEST_F(VidMtlDrawFill, BaseLayerTakesTheTexelValuesOfItsUvSet)
{
    // Set 4 is the last one with texel values. Sets 5 and 7 are past the end of the arrays, so the
    // densities fall back to 1.0 while the stream byte still carries the set number.
    struct CASE {
        int uvSet;   // setA0, a 4-bit signed number (15 reads -1)
        float u, v;
        int8_t uvByte;
    };
    const CASE cases[] = {
        {0, 10.0f, 20.0f, 0},
        {3, 13.0f, 23.0f, 3},
        {4, 14.0f, 24.0f, 4},
        {-1, 1.0f, 1.0f, -1},   // index 15: no UV set
        // Sets past the part's five have no texel values; the byte stays.
        {5, 1.0f, 1.0f, 5},
        {7, 1.0f, 1.0f, 7},
    };
    for (const CASE& c : cases) {
        m_part.layers.Clear();
        m_part.layers.Add(Layer(vidMTL_BASE, m_rock, c.uvSet, 2, -1, -1));
        vidPASS_OBJ record;
        FillDrawRecord(record, nullptr, &m_part, nullptr, 0);
        EXPECT_EQ(record.mtl.base.tex.Get(), m_rock);
        EXPECT_EQ(record.mtl.base.texDensityU, c.u) << c.uvSet;
        EXPECT_EQ(record.mtl.base.texDensityV, c.v) << c.uvSet;
        EXPECT_EQ(record.mtl.base.streams.color0, 2);
        EXPECT_EQ(record.mtl.base.streams.tex0, c.uvByte) << c.uvSet;
    }

    // Without a base layer (and without a part): no texture, 1.0, none.
    vidPASS_OBJ record;
    // Gives every base field a value unlike its default, so the checks below show a real reset.
    record.mtl.base.Set(m_rock, 5.0f, 5.0f, 0, 0);
    FillDrawRecord(record, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(record.mtl.base.tex.Get(), nullptr);
    EXPECT_EQ(record.mtl.base.texDensityU, 1.0f);
    EXPECT_EQ(record.mtl.base.streams.color0, -1);
    EXPECT_EQ(record.mtl.base.streams.tex0, -1);
}

TEST_F(VidMtlDrawFill, RefillingGivesReplacedTexturesTheirUsesBack)
{
    vidPASS_OBJ record;
    m_part.layers.Add(Layer(vidMTL_BASE, m_rock, 0, -1, -1, -1));
    m_part.layers.Add(Layer(vidMTL_LM, m_moss, 1, 0, -1, -1));
    FillDrawRecord(record, nullptr, &m_part, nullptr, 0);
    EXPECT_EQ(m_rock->GetRefCount(), 2);   // the layer's and the record's
    EXPECT_EQ(m_moss->GetRefCount(), 2);

    // Trace for m_moss: clearing the list drops its count from 2 to 1 (the record's extra layer),
    // and the new base layer makes it 2. The fill then adds the record's base and releases the
    // extra layer, ending at 2 again.
    m_part.layers.Clear();
    m_part.layers.Add(Layer(vidMTL_BASE, m_moss, 0, -1, -1, -1));
    FillDrawRecord(record, nullptr, &m_part, nullptr, 0);
    EXPECT_EQ(m_rock->GetRefCount(), 0);
    EXPECT_EQ(m_moss->GetRefCount(), 2);   // the layer's and the record's base
    EXPECT_EQ(record.mtl.layer[0].texDiff.Get(), nullptr);

    // The same texture again changes nothing.
    FillDrawRecord(record, nullptr, &m_part, nullptr, 0);
    EXPECT_EQ(m_moss->GetRefCount(), 2);
    // Emptying the list takes away the layer's use, and the refill takes away the record's, so the
    // count goes 2, 1, 0.
    m_part.layers.Clear();
    FillDrawRecord(record, nullptr, &m_part, nullptr, 0);
    EXPECT_EQ(m_moss->GetRefCount(), 0);
}

TEST_F(VidMtlDrawFill, GeometryWithoutUvSetsStillMarksThemCompressed)
{
    m3dOBJECT object;
    ASSERT_TRUE(object.CreateGeometry());
    object.geom->desc->elements = 0x1 | 0x1000;   // positions and normals
    vidPASS_OBJ record;
    FillDrawRecord(record, &object, nullptr, nullptr, 0);
    // The normals give 0x20; positions add no bit of their own. The other two bits appear although
    // the geometry has no UV set.
    EXPECT_EQ(record.geom, 0x20u | 0x8000u | 0x10000u);

    // Streams and the interleaved layout together: a plain UV set in the
    // layout takes the mark away.
    object.geom->desc->layoutFlags = m3dLAYOUT_TEXCOORD0 << 1;
    FillDrawRecord(record, &object, nullptr, nullptr, 0);
    // Only 0x8000 gives way, to 0x2; 0x10000 stays because the layout names just one plain set.
    EXPECT_EQ(record.geom, 0x20u | 0x2u | 0x10000u);

    // Without geometry the flags stay 0.
    m3dOBJECT bare;
    FillDrawRecord(record, &bare, nullptr, nullptr, 0);
    EXPECT_EQ(record.geom, 0u);
}

TEST_F(VidMtlDrawFill, ObjectFlagsBiasAndScale)
{
    struct CASE {
        const char* what;
        uint32_t flags, hideFlags;
        uint8_t coordSpace, skinType, billboard, decal;
    };
    const CASE cases[] = {
        {"plain", 0, 0, 5, 0, 0, 0},
        {"world space", m3dOBJ_NO_MATRIX, 0, 1, 0, 0, 0},
        {"skinned", m3dOBJ_SKIN, 0, 5, 1, 0, 0},
        {"compound skin wins", m3dOBJ_SKIN | m3dOBJ_SKIN_ALT, 0, 5, 2, 0, 0},
        {"billboard", 0, vidMTL_OBJ_BILLBOARD, 5, 0, 1, 0},
        {"billboard axis y", 0, vidMTL_OBJ_BILLBOARD | vidMTL_OBJ_BILLBOARD_AXIS_Y, 5, 0, 2, 0},
        {"bit 30 alone", 0, vidMTL_OBJ_BILLBOARD_AXIS_Y, 5, 0, 0, 0},
        {"decal", vidMTL_OBJ_DECAL, 0, 5, 0, 0, 1},
    };
    for (const CASE& c : cases) {
        m3dOBJECT object;
        object.flags = c.flags;
        object.hideFlags = c.hideFlags;
        vidPASS_OBJ record;
        // The last argument is the coordinate space, 5 here, and it passes through unless the
        // object is flagged m3dOBJ_NO_MATRIX, which forces 1. With no matrix table the scale stays
        // 1.0.
        FillDrawRecord(record, &object, nullptr, nullptr, 5);
        EXPECT_EQ(record.coordSpace, c.coordSpace) << c.what;
        EXPECT_EQ(record.skinType, c.skinType) << c.what;
        EXPECT_EQ(record.billboard, c.billboard) << c.what;
        EXPECT_EQ(record.decal, c.decal) << c.what;
        EXPECT_EQ(record.z_bias, 0.0f);
        EXPECT_EQ(record.scale, 1.0f) << c.what;
    }

    // The depth biases come from the geometry's sort bias byte; the node's
    // visibility byte (its view bits) gives none.
    m3dOBJECT object;
    object.byte = 6;
    object.nodeIndex = 1;
    objMATRIX_TABLE table(3, 0);
    // The record's scale is the mean of the three axes: (1 + 2 + 6) / 3 = 3. Unequal axes keep a
    // maximum (6) or a single axis from passing.
    table.GetMatrix(1)->SetScaling(1.0f, 2.0f, 6.0f);
    vidPASS_OBJ record;
    FillDrawRecord(record, &object, nullptr, &table, 0);
    EXPECT_EQ(record.z_bias, 0.0f);
    EXPECT_EQ(record.z_bias_ss, 0.0f);
    ASSERT_TRUE(object.CreateGeometry());
    // 200 does not fit a signed byte, so the expected -200 also proves that the bias is read as
    // unsigned.
    object.geom->sortBias = 200;
    FillDrawRecord(record, &object, nullptr, &table, 0);
    EXPECT_FLOAT_EQ(record.z_bias, -1e-4f);
    EXPECT_EQ(record.z_bias_ss, -200.0f);
    EXPECT_FLOAT_EQ(record.scale, 3.0f);

    // Skinned: the owning instance's scale, not the table's.
    objINSTANCE owner;
    // Again a mean of 3, (2 + 2 + 5) / 3, but from the instance.
    owner.SetScale(2.0f, 2.0f, 5.0f, false);
    object.flags = m3dOBJ_SKIN;
    object.instance = &owner;
    FillDrawRecord(record, &object, nullptr, &table, 0);
    EXPECT_FLOAT_EQ(record.scale, 3.0f);
    // A skinned object without an instance gets 1.0; it does not fall back to the table, which
    // would give 3.
    object.instance = nullptr;
    FillDrawRecord(record, &object, nullptr, &table, 0);
    EXPECT_EQ(record.scale, 1.0f);
}

// The list mixes two special layers, four extra layers and one unset layer. The last special layer
// wins, the unset one takes no slot, and the first three extra layers fill the sub-records in list
// order.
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

    vidPASS_OBJ record;
    // An empty sub-record has its texDet cleared, but one filled from a layer leaves it alone, so
    // m_norm must survive here.
    record.mtl.layer[0].texDet.Assign(m_norm);   // kept with a layer
    FillDrawRecord(record, nullptr, &m_part, nullptr, 0);

    // The layer's source 1 is stored as 2; 0 is what a record without a special layer holds.
    EXPECT_EQ(record.mtl.lm.source, 2);
    EXPECT_EQ(record.mtl.lm.texDif.Get(), m_rock);
    EXPECT_EQ(record.mtl.lm.texDir.Get(), m_moss);
    EXPECT_EQ(record.mtl.lm.maxIntensity, 2.0f);
    EXPECT_EQ(record.mtl.lm.streams.color0, 1);
    EXPECT_EQ(record.mtl.lm.streams.color1, -1);
    EXPECT_EQ(record.mtl.lm.streams.tex0, 2);

    const vidPASS_OBJ_LAYER& e0 = record.mtl.layer[0];
    EXPECT_EQ(e0.texDiff.Get(), m_rock);
    EXPECT_EQ(e0.texNM.Get(), m_norm);     // third texture
    EXPECT_EQ(e0.texSpec.Get(), m_spec);   // second texture
    EXPECT_EQ(e0.texDet.Get(), m_norm);
    // Alpha source 6 becomes mask 2 and blend 5 becomes blend 2; the record has its own numbering.
    EXPECT_EQ(e0.mask, 2);
    EXPECT_EQ(e0.blend, 2);
    EXPECT_EQ(e0.vcMaskComp, 2);
    EXPECT_EQ(e0.texDensityU, 11.0f);
    EXPECT_EQ(e0.texDensityV, 21.0f);
    EXPECT_EQ(e0.streams.color0, 2);
    EXPECT_EQ(e0.streams.tex0, 1);
    EXPECT_EQ(e0.streams.tang0, 3);

    const vidPASS_OBJ_LAYER& e1 = record.mtl.layer[1];
    EXPECT_EQ(e1.texDiff.Get(), m_moss);
    EXPECT_EQ(e1.mask, 1);    // "layer"
    EXPECT_EQ(e1.blend, 1);   // "blend"
    EXPECT_EQ(e1.texDensityU, 1.0f);
    EXPECT_EQ(e1.streams.color0, -1);
    EXPECT_EQ(e1.streams.tex0, -1);
    EXPECT_EQ(e1.streams.tang0, -1);

    // The tangent selector is the set's four bits, all four set reading -1.
    EXPECT_EQ(record.mtl.layer[2].texDiff.Get(), m_rock);
    // The layer's -2 is 1110 in four bits and reads back as 14, whereas -1 (1111) stays -1, as in
    // the second layer.
    EXPECT_EQ(record.mtl.layer[2].streams.tang0, 14);
    EXPECT_EQ(record.mtl.layer[2].texDensityV, 24.0f);
}

// The default fill has no object or part: coordinate space, element bits and layout bits arrive as
// arguments, and the layers come from the shared list.
TEST_F(VidMtlDrawFill, DefaultFillReadsTheDefaultLayersWithoutTexelValues)
{
    vidPASS_OBJ record;
    // Stale values that the fill has to replace, tint and scale with their defaults and the
    // coordinate space with its argument.
    record.mtl.base.tint = 0x1234;
    record.scale = 4.0f;
    record.coordSpace = 7;
    FillDefaultDrawRecord(record, 3, 0x1000, 0x10);
    EXPECT_EQ(record.coordSpace, 3);
    EXPECT_EQ(record.mtl.base.tint, 0xFFFFFFFFu);
    EXPECT_EQ(record.scale, 1.0f);
    EXPECT_EQ(record.geom, 0x20u | 0x1u);   // no compression bits here
    EXPECT_EQ(record.mtl.base.tex.Get(), nullptr);
    EXPECT_EQ(record.mtl.base.streams.tex0, -1);
    ExpectNoExtra(record.mtl.layer[0]);

    vidDefaultDrawLayers().Add(Layer(vidMTL_BASE, m_rock, 2, 0, -1, -1));
    vidDefaultDrawLayers().Add(Layer(vidMTL_LM, m_moss, 3, -1, -1, 1));
    FillDefaultDrawRecord(record, 0, 0, 0);
    EXPECT_EQ(record.mtl.base.tex.Get(), m_rock);
    // Sets 2 and 3 are valid numbers, but texel values belong to a part, so the densities stay 1.0
    // while the stream selectors are still taken from the layers.
    EXPECT_EQ(record.mtl.base.texDensityU, 1.0f);
    EXPECT_EQ(record.mtl.base.texDensityV, 1.0f);
    EXPECT_EQ(record.mtl.base.streams.color0, 0);
    EXPECT_EQ(record.mtl.base.streams.tex0, 2);
    EXPECT_EQ(record.mtl.layer[0].texDiff.Get(), m_moss);
    EXPECT_EQ(record.mtl.layer[0].texDensityU, 1.0f);
    EXPECT_EQ(record.mtl.layer[0].streams.tex0, 3);
    EXPECT_EQ(record.mtl.layer[0].streams.tang0, 1);
}

}   // namespace
