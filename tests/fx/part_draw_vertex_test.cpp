// What the particle shader reads: the vertex and constant layouts, the
// pass value, the emitter's signed intensity (with adaptiveIntensity) and
// the emitter constants of a view.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "engine/fx/part_desc.h"
#include "engine/fx/part_draw_vertex.h"
#include "engine/fx/part_emitter.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_spline.h"

namespace {

// A record of the emitter table, released at the end of the scope.
struct PART_VTX_RECORD {
    partEMITTER* e = new partEMITTER();
    ~PART_VTX_RECORD()
    {
        e->desc = nullptr;
        e->Release();
    }
};

TEST(PartDrawVertex, LayoutsMatchThePassStreamsAndRegisters)
{
    // Position, bone indices, first tangent, two colours, two texture sets.
    EXPECT_EQ(offsetof(partSHADER_VERTEX, packed), 12u);
    EXPECT_EQ(offsetof(partSHADER_VERTEX, vector), 16u);
    EXPECT_EQ(offsetof(partSHADER_VERTEX, colour), 32u);
    EXPECT_EQ(offsetof(partSHADER_VERTEX, shaderFlags), 36u);
    EXPECT_EQ(offsetof(partSHADER_VERTEX, size), 40u);
    EXPECT_EQ(offsetof(partSHADER_VERTEX, angle), 48u);
    EXPECT_EQ(offsetof(partSHADER_VERTEX, age), 52u);
    // The shader block starts at the emitter's eleventh register.
    EXPECT_EQ(offsetof(partEMITTER_CONSTANTS, block), 160u);
    EXPECT_EQ(partEMITTER_REGISTER, 40);
    EXPECT_EQ(partEMITTER_REGISTER + partBATCH_REGISTERS, 211);
}

TEST(PartDrawVertex, PackedWordAndQuadTable)
{
    EXPECT_EQ(partPackVertexWord(51, 0x1234, 8, 3), 51u | 0x34u << 8 | 8u << 16 | 3u << 24);
    EXPECT_EQ(partPackVertexWord(0x1FF, 0, 0, 7), 0xFFu | 3u << 24);
    const uint16_t* table = partQuadIndexTable();
    const uint16_t last = uint16_t(4 * (partQUAD_TABLE_QUADS - 1));
    const uint16_t* q = table + 6 * (partQUAD_TABLE_QUADS - 1);
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[4], 3);
    EXPECT_EQ(q[0], last);
    EXPECT_EQ(q[1], last + 2);
    EXPECT_EQ(q[2], last + 1);
    EXPECT_EQ(q[4], last + 3);
}

TEST(PartDrawVertex, PassValueByKind)
{
    DParticles d;
    d.alphaClip.value = 0.3f;
    d.bloom.value = 0.7f;
    EXPECT_FLOAT_EQ(partPassValue(d, partRENDER_COMMON, 0.5f), 0.3f);
    EXPECT_FLOAT_EQ(partPassValue(d, partRENDER_ALPHA_KILL, 0.5f), 0.7f);
    EXPECT_FLOAT_EQ(partPassValue(d, partRENDER_DISTORTION, 0.5f), 0.0f);
    EXPECT_FLOAT_EQ(partPassValue(d, 7, 0.5f), 0.0f);
}

TEST(PartDrawVertex, SignedIntensity)
{
    struct CASE {
        const char* what;
        uint32_t flags;
        float colorIntensity;
        float luminance;
        float expected;
    };
    // referenceLuminance 0.6; the colour scale takes no part.
    const CASE cases[] = {
        {"plain: negative", 0, 2.0f, 0.0f, -2.0f},
        {"isAnimTexAlignSpeed: positive", partDESC_ANIM_TEX_ALIGN_SPEED, 2.0f, 0.0f, 2.0f},
        {"at least 0.001", 0, 0.0f, 0.0f, -0.001f},
        {"luminance ignored without adaptiveIntensity", 0, 2.0f, 6.0f, -2.0f},
        {"ten times the reference: times 4", partDESC_ADAPTIVE_INTENSITY, 2.0f, 6.0f, -8.0f},
        {"a tenth of it: times 0.25", partDESC_ADAPTIVE_INTENSITY, 2.0f, 0.06f, -0.5f},
        {"half of it: times 0.5", partDESC_ADAPTIVE_INTENSITY, 2.0f, 0.3f, -1.0f},
        {"unknown luminance: unchanged", partDESC_ADAPTIVE_INTENSITY, 2.0f, 0.0f, -2.0f},
    };
    for (const CASE& c : cases) {
        DParticles d;
        d.flags = c.flags;
        d.colorIntensity.value = c.colorIntensity;
        d.referenceLuminance = 0.6f;
        PART_VTX_RECORD r;
        r.e->desc = &d;
        r.e->colorScale = 0.5f;
        EXPECT_NEAR(partEmitterIntensity(*r.e, c.luminance), c.expected, 1e-5f) << c.what;
    }
}

TEST(PartDrawVertex, EmitterConstantsOfAView)
{
    DParticles d;
    d.ratioXY = 2.0f;
    d.Finish();
    PART_VTX_RECORD r;
    partEMITTER& e = *r.e;
    e.desc = &d;
    e.colorScale = 1.0f;
    m3dMATR view;
    view.SetTranslation(0.0f, 0.0f, -10.0f);
    m3dMATR camera;
    camera.SetRotationYDeg(90.0f);
    camera.m[3][0] = 5.0f;
    partEMITTER_CONSTANTS c;
    partFillEmitterConstants(c, e, view, camera, 0.0f);
    // The block follows with the signed intensity in slot 11.
    for (int32_t i = 0; i < partBLOCK_FLOATS; ++i) {
        if (i != partBLOCK_EMITTER_INTENSITY) {
            EXPECT_FLOAT_EQ(c.block[i], d.shaderTables.slots[i]) << i;
        }
    }
    EXPECT_FLOAT_EQ(c.block[partBLOCK_EMITTER_INTENSITY], -1.0f);
    // Facing the camera: its rotation, no translation; rows are columns.
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 3; ++j)
            EXPECT_NEAR(c.drawRows[i][j], camera.m[j][i], 1e-6f) << i << j;
    EXPECT_FLOAT_EQ(c.drawRows[0][3], 0.0f);
    EXPECT_FLOAT_EQ(c.drawRows[2][3], 0.0f);
    // World particles are placed by the view alone.
    EXPECT_FLOAT_EQ(c.placeRows[2][3], -10.0f);
    EXPECT_FLOAT_EQ(c.placeRows[0][3], 0.0f);
    EXPECT_FLOAT_EQ(c.light[0][0], 0.0f);

    // A local-space record: its matrix, then the view.
    e.flags2 |= partFLAG2_LOCAL_SPACE;
    e.localMatrix.SetTranslation(1.0f, 2.0f, 3.0f);
    partFillEmitterConstants(c, e, view, camera, 0.0f);
    EXPECT_FLOAT_EQ(c.placeRows[0][3], 1.0f);
    EXPECT_FLOAT_EQ(c.placeRows[1][3], 2.0f);
    EXPECT_FLOAT_EQ(c.placeRows[2][3], -7.0f);
    // isNoOrientToCam: the record's own axes (identity here), not the camera's.
    d.flags |= partDESC_NO_ORIENT_TO_CAM;
    partFillEmitterConstants(c, e, view, camera, 0.0f);
    EXPECT_FLOAT_EQ(c.drawRows[0][0], 1.0f);
    EXPECT_FLOAT_EQ(c.drawRows[0][2], 0.0f);
    EXPECT_FLOAT_EQ(c.drawRows[0][3], 0.0f);
}

TEST(PartDrawVertex, TheEmittersDrawScaleStretchesTheQuadAlongItsAxes)
{
    // "scaleCS" (2, 1, 1) on an emitter turned 90 degrees about y: its own
    // x axis lies along the world's z, so quads facing an unturned camera
    // stretch twice along z and keep x and y.
    DParticles d;
    d.scaleCS = m3dV{2.0f, 1.0f, 1.0f};
    d.Finish();
    PART_VTX_RECORD r;
    partEMITTER& e = *r.e;
    e.desc = &d;
    m3dMATR turned;
    turned.SetRotationYDeg(90.0f);
    e.SetEmitterMatrix(turned);
    partEMITTER_CONSTANTS c;
    partFillEmitterConstants(c, e, partIDENTITY, partIDENTITY, 0.0f);
    EXPECT_NEAR(c.drawRows[0][0], 1.0f, 1e-5f);
    EXPECT_NEAR(c.drawRows[1][1], 1.0f, 1e-5f);
    EXPECT_NEAR(c.drawRows[2][2], 2.0f, 1e-5f);
    EXPECT_NEAR(c.drawRows[0][2], 0.0f, 1e-5f);
    // Without a scale the axes are the camera's alone.
    d.scaleCS = m3dV{1.0f, 1.0f, 1.0f};
    e.SetEmitterMatrix(turned);
    partFillEmitterConstants(c, e, partIDENTITY, partIDENTITY, 0.0f);
    EXPECT_NEAR(c.drawRows[2][2], 1.0f, 1e-5f);
}

TEST(PartDrawVertex, AQuadCarriesTheParticleAndItsCorners)
{
    DParticles d;
    d.depth = 1.0f;
    d.Finish();
    d.nFrameMax = 300;
    PART_VTX_RECORD r;
    partEMITTER& e = *r.e;
    e.desc = &d;
    e.scale = 2.0f;
    e.sizeDegradation = 0.5f;
    partPARTICLE p;
    p.position = m3dV{1.0f, 2.0f, 3.0f};
    p.velocity = m3dV{0.0f, 4.0f, 0.0f};
    p.size = -0.25f;
    p.age = 0.75f;
    p.frame = 3.0f;
    p.angle = 45.0f;
    p.color = 0x80FF0000u;
    partSHADER_VERTEX v[4];
    partWriteShaderQuad(v, e, p, 0.2f, 5);
    for (int32_t corner = 0; corner < 4; ++corner) {
        SCOPED_TRACE(corner);
        EXPECT_EQ(v[corner].packed, partPackVertexWord(d.shaderTables.depthByte, 300, 5, corner));
        EXPECT_FLOAT_EQ(v[corner].position[2], 3.0f);
        EXPECT_FLOAT_EQ(v[corner].vector[1], 4.0f);
        EXPECT_FLOAT_EQ(v[corner].passValue, 0.2f);
        EXPECT_EQ(v[corner].colour, 0x80FF0000u);
        EXPECT_EQ(v[corner].shaderFlags, d.shaderTables.shaderFlags);
        EXPECT_FLOAT_EQ(v[corner].size, -0.25f);   // mirrored, scale x degradation 1
        EXPECT_FLOAT_EQ(v[corner].frame, 3.0f);
        EXPECT_FLOAT_EQ(v[corner].angle, 45.0f);
        EXPECT_FLOAT_EQ(v[corner].age, 0.75f);
    }
    EXPECT_EQ(d.shaderTables.depthByte, 64);
}

}   // namespace
