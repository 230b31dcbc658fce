// Decal batches, a particle composition, sparks batches and a tessellated
// object drawn
// through the render driver's one-off draw on the null device, with
// the stand-in sources of every pass kind: what reaches the device at each
// draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "engine/draw/vid_rend_driver.h"
#include "engine/obj/m3d_object.h"
#include "engine/pass/vid_pass_decal.h"
#include "engine/pass/vid_pass_glt_tess.h"
#include "engine/pass/vid_pass_particles.h"
#include "engine/pass/vid_pass_sparks.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_draw_data.h"
#include "engine/video/vid_obj_pass_options.h"
#include "engine/video/vid_sdr_cache.h"
#include "tests/draw/vid_ord_fixture.h"
#include "tests/pass/pass_device.h"

namespace {

// Fixture for one-off draws on the null device. SetUp registers the four pass kinds and creates
// minimal geometry, Texture supplies inputs that exist on the device, and Draw takes a record from
// building to the snapshot the tests inspect.
struct PassEffectsOneOff : tvxtest::PassDeviceFixture {
    void SetUp() override
    {
        tvxtest::PassDeviceFixture::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function, so without this check the
        // code below would go on with a manager that may not be there.
        if (HasFatalFailure())
            return;
        vidSetPass(vidPASS_INDEX_DECAL, vidGetPassDecal());
        vidSetPass(vidPASS_INDEX_PARTICLES, vidGetPassParticles());
        vidSetPass(vidPASS_INDEX_GLT_TESS, vidGetPassGltTess());
        vidSetPass(vidPASS_INDEX_SPARKS, vidGetPassSparks());
        d3d9DEVICE* device = manager->GetDevice();
        // Twelve bytes hold six 16-bit indices, enough for the two triangles that Draw submits.
        ASSERT_EQ(device->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices), D3D_OK);
        const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, d3d9DECL_END};
        ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    }
    void TearDown() override
    {
        // TearDown also runs after a SetUp that failed part way, so either pointer may still be
        // null. Both are released before the base fixture takes down what they were created from.
        if (indices)
            indices->Release();
        if (declaration)
            declaration->Release();
        tvxtest::PassDeviceFixture::TearDown();
    }
    txmTEXTURE* Texture(const char* name)
    {
        txmTEXTURE* t = textures->GetTexture(name, txmFLAG_GENERATED, false);
        // EXPECT and not ASSERT, because ASSERT returns without a value and can't be used in a
        // function that returns one. Callers may therefore get null.
        EXPECT_NE(t, nullptr);
        if (t) {
            // The texture gets real 16 by 16 storage so that a bound slot shows a nonzero id in
            // the snapshot.
            EXPECT_TRUE(t->Create(16, 16, 1, 0, 1, 1));
        }
        return t;
    }
    // Builds and applies the one-off draw of a record, then draws; the
    // device's state at that draw.
    const d3d9DRAW_SNAPSHOT* Draw(int32_t pass, const void* record, uint32_t streamLow, uint32_t streamHigh,
                                  uint8_t coordSpace, vidONE_OFF_DRAW& draw)
    {
        if (!render->BuildOneOffRecord(draw, pass, record, streamLow, streamHigh, coordSpace, vidBLOCK_MAIN)) {
            ADD_FAILURE() << "no one-off draw";
            return nullptr;
        }
        // A test may draw several times and the snapshots accumulate, so the check is for one more
        // than before, not for exactly one.
        const size_t before = system->Snapshots().size();
        driver->BeginScene();
        system->SetRecording(false, true);
        // The result is kept and checked only after EndScene, so a failed apply still closes the
        // scene.
        const bool applied = render->ApplyOneOffRecord(draw);
        manager->GetDevice()->SetVertexDeclaration(declaration);
        vidDRAW_RECORD geometry;
        geometry.indexBuffer = indices;
        geometry.primitiveCount = 2;
        geometry.vertexCount = 4;
        driver->GetInterface()->DrawIndexed(geometry);
        driver->EndScene();
        EXPECT_TRUE(applied);
        EXPECT_EQ(system->Snapshots().size(), before + 1);
        if (!applied || system->Snapshots().size() != before + 1)
            return nullptr;
        // The pointer leads into the system's growing list, so it should not be used after another
        // Draw. A test that needs an earlier shot must copy it first.
        return &system->Snapshots().back();
    }

    // The batch geometry's stand-ins: two triangles' indices, positions.
    d3d9INDEX_BUFFER* indices = nullptr;
    d3d9VERTEX_DECLARATION* declaration = nullptr;
};

// Matches the whole name, so a longer define that merely contains it does not count.
bool HasDefine(const std::vector<std::string>& defines, const char* name)
{
    return std::find(defines.begin(), defines.end(), name) != defines.end();
}

// The two batches' records compare equal (light data is not compared) and
// share one pooled record, yet each draws with its own variant and its
// own lighting rows.
TEST_F(PassEffectsOneOff, DecalBatchesWithAndWithoutLightDataKeepTheirOwn)
{
    m3dLIGHT_DATA light;
    // Gives each of the seven ambient rows its own first value, 10 to 16, so a row loaded into the
    // wrong register shows up.
    for (int i = 0; i < 7; ++i)
        light.ambient[i][0] = float(10 + i);
    vidPASS_DECAL_PARAMS lit;
    lit.dif.Assign(Texture("blood"));
    lit.lightData = &light;
    vidPASS_DECAL_PARAMS unlit;
    // The same texture as the lit record, which leaves the light data as the only difference
    // between the two.
    unlit.dif.Assign(lit.dif.Get());

    // Both batches use the same stream words, so a difference in the chosen shaders can only come
    // from the records.
    const uint32_t low = 0xC0213001u, high = 0x00420CF0u;
    vidONE_OFF_DRAW first, second;
    const d3d9DRAW_SNAPSHOT* a = Draw(vidPASS_INDEX_DECAL, &unlit, low, high, vidOBJ_COORD_WORLD, first);
    ASSERT_NE(a, nullptr);
    // Copied by value because the next Draw appends to the list that a points into.
    const d3d9DRAW_SNAPSHOT shotA = *a;
    const d3d9DRAW_SNAPSHOT* b = Draw(vidPASS_INDEX_DECAL, &lit, low, high, vidOBJ_COORD_WORLD, second);
    ASSERT_NE(b, nullptr);
    const d3d9DRAW_SNAPSHOT shotB = *b;

    // Equal records share one pooled entry, so the light data has to travel outside it. The shader
    // pairs must still differ, or the lit batch would draw with the unlit variant.
    EXPECT_EQ(first.entry.passData, second.entry.passData);
    EXPECT_NE(first.entry.shaderPair, second.entry.shaderPair);
    EXPECT_FALSE(HasDefine(shotA.psDefines, "PTE_DECAL_USE_LIGHTSET"));
    EXPECT_TRUE(HasDefine(shotB.psDefines, "PTE_DECAL_USE_LIGHTSET"));
    EXPECT_TRUE(HasDefine(shotB.vsDefines, "PTE_DECAL_USE_LIGHTSET"));
    // Ambient row i lands in pixel register 47 + i: row 0 with 10 in c47, row 6 with 16 in c53.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(shotB.psConstants[47 + i][0], float(10 + i)) << i;
    // The blend decal: alpha blending on.
    EXPECT_EQ(shotB.renderStates[D3DRS_ALPHABLENDENABLE], 1u);
    EXPECT_NE(shotB.textures[d3d9SamplerSlot(3)], 0u);

    // The lit batch again after the unlit one: still its own rows.
    vidONE_OFF_DRAW third;
    ASSERT_NE(Draw(vidPASS_INDEX_DECAL, &unlit, low, high, vidOBJ_COORD_WORLD, third), nullptr);
    // Reuses second, which is built anew here, after an unlit draw has gone through the shared
    // pooled record.
    const d3d9DRAW_SNAPSHOT* again = Draw(vidPASS_INDEX_DECAL, &lit, low, high, vidOBJ_COORD_WORLD, second);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(HasDefine(again->psDefines, "PTE_DECAL_USE_LIGHTSET"));
    EXPECT_EQ(again->psConstants[53][0], 16.0f);
}

TEST_F(PassEffectsOneOff, AMergeWithBlurredEdgesDrawsOpaqueFromThreeSamplers)
{
    vidPASS_PARTICLES_PARAMS merge;
    merge.pass = vidPARTICLES_PASS_MERGE;
    merge.blurEdges = 1;
    merge.texPartBuffer.Assign(Texture("part_buffer"));
    merge.texPartEdges.Assign(Texture("part_edges"));
    merge.texBackBuffer.Assign(Texture("back_buffer"));
    vidONE_OFF_DRAW draw;
    const d3d9DRAW_SNAPSHOT* shot =
        Draw(vidPASS_INDEX_PARTICLES, &merge, 0x40000001u, 0x10u, vidOBJ_COORD_SCREEN, draw);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->renderStates[D3DRS_ALPHABLENDENABLE], 0u);
    EXPECT_TRUE(HasDefine(shot->psDefines, "PASS_MERGE"));
    EXPECT_TRUE(HasDefine(shot->psDefines, "BLUR_PARTICLES_EDGES"));
    for (uint32_t sampler : {3u, 4u, 5u})
        EXPECT_NE(shot->textures[d3d9SamplerSlot(sampler)], 0u) << sampler;
    // Sampler 6 is the first one past the three inputs and must stay empty.
    EXPECT_EQ(shot->textures[d3d9SamplerSlot(6)], 0u);
}

// The height map reaches the first vertex-texture sampler and sampler 6;
// the null device has no tessellation, so its variant displaces only.
TEST_F(PassEffectsOneOff, ATessellatedDrawSamplesItsHeightMapInBothStages)
{
    vidPASS_GLT_TESS_PARAMS record;
    txmTEXTURE* height = Texture("rock_hdetm");
    ASSERT_NE(height, nullptr);
    record.tex.hdetm.Assign(height);
    record.heightScale = 0.5f;
    vidONE_OFF_DRAW draw;
    const d3d9DRAW_SNAPSHOT* shot = Draw(vidPASS_INDEX_GLT_TESS, &record, 0x00011001u, 0x10u, vidOBJ_COORD_WORLD, draw);
    ASSERT_NE(shot, nullptr);
    // Checked before the ids are read, as the comparisons below go through this pointer.
    ASSERT_NE(height->deviceTexture, nullptr);
    EXPECT_EQ(shot->textures[d3d9SamplerSlot(vidDRIVER_INTERFACE::VERTEX_SAMPLER0)], height->deviceTexture->GetId());
    EXPECT_EQ(shot->textures[d3d9SamplerSlot(6)], height->deviceTexture->GetId());
    EXPECT_TRUE(HasDefine(shot->vsDefines, "GLT_TESS_DISPLACEMENT"));
    EXPECT_FALSE(HasDefine(shot->vsDefines, "GLT_TESS_TESSELLATION"));
    // The height scale arrives in the last component of vertex register c20.
    EXPECT_EQ(shot->vsConstants[20][3], 0.5f);
}

// Two batches of 216 trail constants share one pooled record (the tables
// are not compared), yet each fills vertex registers 40-255 from its own
// table.
TEST_F(PassEffectsOneOff, SparksBatchesLoadTheirOwnTrailConstants)
{
    std::vector<float> first(4 * vidSPARKS_MAX_TRAIL_CONSTANTS), second(first.size());
    for (size_t i = 0; i < first.size(); ++i) {
        // The second table is the first one negated, so every element but the first, where 0
        // equals -0, tells the two apart.
        first[i] = float(i);
        second[i] = -float(i);
    }
    vidPASS_SPARKS_PARAMS batch;
    batch.blendMode = vidSPARKS_BLEND_ADD;
    batch.tex.Assign(Texture("spark"));
    // The record holds only a pointer to the table, so both vectors must outlive the draws.
    batch.trailConstants = first.data();
    batch.numTrailsConstants = vidSPARKS_MAX_TRAIL_CONSTANTS;
    vidPASS_SPARKS_PARAMS next;
    // Copying the record and then changing only the table pointer keeps everything that is
    // compared equal, which the shared entry checked at the end depends on.
    vidGetPassSparks()->CopyParams(&next, &batch);
    next.trailConstants = second.data();

    vidONE_OFF_DRAW a, b;
    for (const auto& [record, draw, table] : {std::tuple{&batch, &a, &first}, std::tuple{&next, &b, &second}}) {
        const d3d9DRAW_SNAPSHOT* shot =
            Draw(vidPASS_INDEX_SPARKS, record, 0x13u, 0x0723C0F0u, vidOBJ_COORD_WORLD, *draw);
        ASSERT_NE(shot, nullptr);
        // Each register takes four floats in order: c40 starts at element 0, and the last
        // component of c255 is element 4 * 215 + 3 = 863, the end of the table.
        for (uint32_t reg = 40; reg < 256; ++reg)
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(shot->vsConstants[reg][c], (*table)[4 * (reg - 40) + c]) << reg;
        EXPECT_TRUE(HasDefine(shot->vsDefines, "_INSTANCING"));
    }
    EXPECT_EQ(a.entry.passData, b.entry.passData);
}

}   // namespace
