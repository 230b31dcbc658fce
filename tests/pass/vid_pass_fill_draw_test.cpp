// Draws of the depth-fill, screen-fill and base passes through the render
// driver on the null device, with the stand-in sources of every pass kind:
// a screen fill by the one-off draw, the depth-fill pass the driver adds
// to an object whose material has no depth pass, and a base-pass material.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/draw/vid_rend_driver.h"
#include "engine/pass/vid_pass_base.h"
#include "engine/pass/vid_pass_fill.h"
#include "engine/pass/vid_pass_glt.h"
#include "engine/pass/vid_pass_zfill.h"
#include "engine/ps/ps_text_reader.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_draw_data.h"
#include "engine/video/vid_mtl_pass_ref.h"
#include "engine/video/vid_obj_pass_options.h"
#include "engine/video/vid_sdr_cache.h"
#include "tests/draw/vid_ord_fixture.h"
#include "tests/pass/pass_device.h"

namespace {

// A lit material with a single pass, as MaterialObject requires. The blend mode "none" makes it
// opaque, which is the case where the driver adds its own depth fill.
constexpr const char* kOpaqueGlt = R"(shaders {
  glt {
    blendMode = "none"
    finalCombiner = "combiner_0"
    diffuse { model = "lambert" }
    specular { model = "phong" }
    reflection { source = "automatic" }
    tex {
      NM = "" ; specular = "" ; det = "" ; refCube = "" ; heightDetMask = "" ; brightRefMask = ""
      mpMask = "" ; refCubeAuto = "" ; detailDiffuse = "" ; diffOverride = ""
      layerOverride = "" ; dirt0Override = ""
    }
  }
})";

// An adding material that also asks for depth writes. The test using it expects them off at the
// device, so the translucent blend wins over zWrite here.
constexpr const char* kAddBase = R"(shaders {
  base {
    rgbSrc = "tex"
    alphaSrc = "tex"
    colorConst = [255, 255, 255, 255]
    blendMode = "add"
    blendModeAlpha = "none"
    zWrite = true
    zTest = true
    tex = ""
  }
})";

// Fixture with two routes to the device: one-off records built directly by a test, and material
// text that MaterialObject turns into an object with built records, from which Draw submits a
// single entry.
struct PassFillDraw : tvxtest::PassDeviceFixture {
    void SetUp() override
    {
        tvxtest::PassDeviceFixture::SetUp();
        if (HasFatalFailure())
            return;
        vidSetPass(vidPASS_INDEX_BASE, vidGetPassBase());
        vidSetPass(vidPASS_INDEX_FILL, vidGetPassFill());
        vidSetPass(vidPASS_INDEX_GLT, vidGetPassGlt());
        // Registered although neither material text names it, because the driver looks to this
        // kind for the depth fill it adds by itself.
        vidSetPass(vidPASS_INDEX_ZFILL, vidGetPassZfill());
        // The mode's switches that let the states' depth writes and tests
        // through.
        driver->SetModeFlags(0, 0x40 | 0x80, true);
    }
    // An object of three parts whose material is the text's one pass; its
    // records built.
    vidORD* MaterialObject(const char* text, int32_t pass, m3dOBJECT*& o)
    {
        // The route is text to section, section to pass list, list entry to pooled record, and the
        // record's handle into a variant from which the object's records are built.
        psPARSER parser;
        psSECTION material;
        const std::string t = text;
        EXPECT_TRUE(parser.Parse(t.data(), t.data() + t.size(), material)) << parser.GetError().CStr();
        vidMTL_PASS_LIST list;
        vidReadShaderEntries(material.GetSectionDef("shaders"), dsSTRING(), "", list);
        EXPECT_EQ(list.Count(), 1);
        // The EXPECT above only notes a failure. Returning null here keeps list[0] from being read
        // when the list is empty, and the callers' ASSERT then ends the test.
        if (list.Count() != 1 || list[0].pass != pass)
            return nullptr;
        const int32_t handle = FindOrAddPassData(list[0].data, pass);
        EXPECT_GE(handle, 0);
        o = MakeObject(6, 4, 2);
        // The object's render data is given the variant's address, so the variant lives in the
        // fixture's list and not on this function's stack, where it would be gone before the draw.
        variants.emplace_back();
        vidMTL_VARIANT& variant = variants.back();
        variant.slots[0].pass = uint8_t(pass);
        // The slot stores the handle in 16 bits, so a negative failure value would turn into a
        // large index. The check on handle above reports that case.
        variant.slots[0].data = uint16_t(handle);
        variant.passCount = 1;
        vidORD* ord = GiveVariant(o, &variant);
        // Follows GiveVariant and comes before BuildRecords, which needs both the variant and the
        // prepared buffers to produce its records.
        render->PrepareObjectBuffers(o);
        EXPECT_EQ(render->BuildRecords(o, 1), 1);
        return ord;
    }
    // Draws one entry of the object's first part in the block; the
    // device's snapshot of the draw.
    const d3d9DRAW_SNAPSHOT* Draw(m3dOBJECT* o, const vidORD* ord, const vidRENDER_ENTRY& entry, uint8_t block)
    {
        // Both shaders of the pair are realised up front, so the draw does not depend on their
        // being ready by chance.
        EXPECT_TRUE(shaders.Get()->RealiseShader(entry.shaderPair, 0));
        EXPECT_TRUE(shaders.Get()->RealiseShader(entry.shaderPair, 1));
        driver->BeginScene();
        system->SetRecording(false, true);
        vidPASS_DRAW draw;
        draw.object = o;
        draw.ord = ord;
        draw.part = 0;
        draw.entry = &entry;
        draw.block.block = block;
        EXPECT_TRUE(render->DrawRecord(draw));
        driver->EndScene();
        // Expects exactly one snapshot in total, so a test can call this Draw only once.
        EXPECT_EQ(system->Snapshots().size(), 1u);
        return system->Snapshots().empty() ? nullptr : &system->Snapshots().back();
    }
};

TEST_F(PassFillDraw, AFillWithoutColourWritesReachesTheDeviceWithColourWritesOff)
{
    vidPASS_FILL_PARAMS params;
    params.pass = vidFILL_FILL;
    // Only the depth switch is set. Colour writing stays at the record's default, which the first
    // check on the device expects to be off.
    params.writeDepth = 1;
    vidONE_OFF_DRAW draw;
    ASSERT_TRUE(
        render->BuildOneOffRecord(draw, vidPASS_INDEX_FILL, &params, 0x1, 0x10, vidOBJ_COORD_SCREEN, vidBLOCK_MAIN));
    // The render states are read straight from the null device after the record is applied, with
    // no geometry drawn, so the test can't run on another device type.
    auto* device = dynamic_cast<d3d9NULL_DEVICE*>(driver->GetDevice());
    ASSERT_NE(device, nullptr) << "runs on the null device (TVX_VIDEO=null, as ctest sets)";
    driver->BeginScene();
    ASSERT_TRUE(render->ApplyOneOffRecord(draw));
    driver->EndScene();
    EXPECT_EQ(device->RenderState(D3DRS_COLORWRITEENABLE), 0u);
    EXPECT_EQ(device->RenderState(D3DRS_ZWRITEENABLE), 1u);

    // With colour writes the same job writes every channel.
    params.writeColor = 1;
    // The one-off draw is built again so that it takes up the changed record.
    ASSERT_TRUE(
        render->BuildOneOffRecord(draw, vidPASS_INDEX_FILL, &params, 0x1, 0x10, vidOBJ_COORD_SCREEN, vidBLOCK_MAIN));
    driver->BeginScene();
    ASSERT_TRUE(render->ApplyOneOffRecord(draw));
    driver->EndScene();
    // The mask has one bit for each of red, green, blue and alpha: 1 + 2 + 4 + 8 = 0xF.
    EXPECT_EQ(device->RenderState(D3DRS_COLORWRITEENABLE), 0xFu);
}

// An opaque lit-object material has no depth pass: the driver's own
// depth-fill record draws the depth block, writing depth and normals.
TEST_F(PassFillDraw, AnOpaqueGltObjectGetsADepthFillDraw)
{
    m3dOBJECT* o = nullptr;
    vidORD* ord = MaterialObject(kOpaqueGlt, vidPASS_INDEX_GLT, o);
    ASSERT_NE(ord, nullptr);
    const vidORD_PART& part = *ord->parts[0];
    ASSERT_EQ(part.colour[0].pass, vidPASS_INDEX_GLT);
    // The material fills only the colour entry. Both other entries must come from the driver, and
    // the cast below relies on this check, since GetPassData returns an untyped record.
    ASSERT_EQ(part.kind1.pass, vidPASS_INDEX_ZFILL);
    ASSERT_EQ(part.kind2.pass, vidPASS_INDEX_ZFILL);
    const auto* record =
        static_cast<const vidPASS_ZFILL_PARAMS*>(GetPassData(vidPASS_INDEX_ZFILL, part.kind1.passData));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->isTransparent, 0);

    const d3d9DRAW_SNAPSHOT* shot = Draw(o, ord, part.kind1, vidBLOCK_DEPTH);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->renderStates[D3DRS_ZWRITEENABLE], 1u);
    // A depth fill would normally need no colour writes, but this one puts normals into the colour
    // target, so all four channels stay on.
    EXPECT_EQ(shot->renderStates[D3DRS_COLORWRITEENABLE], 0xFu);
    EXPECT_NE(std::find(shot->psDefines.begin(), shot->psDefines.end(), "ZFILL_WRITE_NORMAL"), shot->psDefines.end());
    EXPECT_NE(shot->pixelShader, 0u);
}

TEST_F(PassFillDraw, AnAddingBaseMaterialBlendsSourceAlphaOntoOne)
{
    m3dOBJECT* o = nullptr;
    vidORD* ord = MaterialObject(kAddBase, vidPASS_INDEX_BASE, o);
    ASSERT_NE(ord, nullptr);
    const vidRENDER_ENTRY& entry = ord->parts[0]->colour[0];
    ASSERT_EQ(entry.pass, vidPASS_INDEX_BASE);
    // An exact match, so an additional flag on the entry fails too.
    EXPECT_EQ(entry.passFlags, vidRENDER_FLAG_MAIN | vidRENDER_FLAG_TRANSLUCENT);
    const d3d9DRAW_SNAPSHOT* shot = Draw(o, ord, entry, vidBLOCK_MAIN);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->renderStates[D3DRS_ALPHABLENDENABLE], 1u);
    // With these two factors the result is source * source alpha + destination * 1, so the draw
    // can only add light to what is there.
    EXPECT_EQ(shot->renderStates[D3DRS_SRCBLEND], uint32_t(D3DBLEND_SRCALPHA));
    EXPECT_EQ(shot->renderStates[D3DRS_DESTBLEND], uint32_t(D3DBLEND_ONE));
    EXPECT_EQ(shot->renderStates[D3DRS_ZWRITEENABLE], 0u);
    // The constant's 255 scaled to the range 0 to 1 gives 255 / 255 = 1.
    EXPECT_NEAR(shot->psConstants[37][0], 1.0f, 1e-6f);
}

}   // namespace
