// An object whose material has the lit-object pass and the item highlight,
// end to end on the null device: the highlight's entry is kept only in the
// marked variant, and drawn there one onto one without depth writes.
#include <gtest/gtest.h>

#include <string>

#include "engine/draw/vid_rend_driver.h"
#include "engine/pass/vid_pass_glt.h"
#include "engine/pass/vid_pass_item_highlight.h"
#include "engine/ps/ps_text_reader.h"
#include "engine/video/vid_draw_data.h"
#include "engine/video/vid_mtl_pass_ref.h"
#include "tests/draw/vid_ord_fixture.h"
#include "tests/pass/pass_device.h"

namespace {

// The glt section comes first and item_highlight second, and the test relies on that order for
// slots 0 and 1. The colour is written with alpha first: [255, 255, 200, 0] is alpha 255, red 255,
// green 200 and blue 0.
constexpr const char* kHighlightedMaterial = R"(shaders {
  glt {
    blendMode = "none"
    finalCombiner = "combiner_1"
    diffuse { model = "lambert" }
    specular { model = "phong" }
    reflection { source = "automatic" }
    tex {
      NM = "" ; specular = "" ; det = "" ; refCube = "" ; heightDetMask = "" ; brightRefMask = ""
      mpMask = "" ; refCubeAuto = "" ; detailDiffuse = "" ; diffOverride = ""
      layerOverride = "" ; dirt0Override = ""
    }
  }
  item_highlight {
    highlightColor = [255, 255, 200, 0]
    highlightIntensity = 1
    highlightSpeed = 1
    NM = ""
  }
})";

struct PassItemHighlightDraw : tvxtest::PassDeviceFixture {
    void SetUp() override
    {
        tvxtest::PassDeviceFixture::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so without this check
        // the passes would be registered on a fixture that is not ready.
        if (HasFatalFailure())
            return;
        vidSetPass(vidPASS_INDEX_GLT, vidGetPassGlt());
        vidSetPass(vidPASS_INDEX_ITEM_HIGHLIGHT, vidGetPassItemHighlight());
    }
};

TEST_F(PassItemHighlightDraw, OnlyTheMarkedVariantDrawsTheHighlight)
{
    psPARSER parser;
    psSECTION material;
    const std::string text = kHighlightedMaterial;
    ASSERT_TRUE(parser.Parse(text.data(), text.data() + text.size(), material)) << parser.GetError().CStr();
    vidMTL_PASS_LIST list;
    vidReadShaderEntries(material.GetSectionDef("shaders"), dsSTRING(), "", list);
    ASSERT_EQ(list.Count(), 2);
    variants.emplace_back();
    vidMTL_VARIANT& variant = variants.back();
    for (int32_t i = 0; i < list.Count(); ++i) {
        const int32_t handle = FindOrAddPassData(list[i].data, list[i].pass);
        // The handle is checked before it is narrowed to 16 bits, since a failure value of -1
        // would turn into 65535 and look like a real handle.
        ASSERT_GE(handle, 0);
        variant.slots[i].pass = uint8_t(list[i].pass);
        variant.slots[i].data = uint16_t(handle);
    }
    variant.passCount = 2;
    ASSERT_EQ(variant.slots[1].pass, vidPASS_INDEX_ITEM_HIGHLIGHT);

    // View 1 is the marked variant, view 0 the plain one.
    m3dOBJECT* o = MakeObject(6, 4, 2);
    vidORD* ord = GiveVariant(o, &variant);
    o->stateFlags |= vidRFLAG_VIEW_1;
    render->PrepareObjectBuffers(o);
    ASSERT_EQ(render->BuildRecords(o, 1), 1);
    const vidORD_PART& part = *ord->parts[0];
    // The count stays 2 although the plain view draws one entry: the highlight keeps its place
    // there as an empty entry, so a pass has the same position in both views.
    ASSERT_EQ(part.colourCount, 2);
    EXPECT_EQ(part.colour[0].pass, vidPASS_INDEX_GLT);
    EXPECT_TRUE(part.colour[1].IsEmpty());
    // The entries of view 1 follow those of view 0 at a distance of MAX_COLOUR, so the second
    // entry of view 1 is at MAX_COLOUR + 1.
    const vidRENDER_ENTRY& marked = part.colour[vidORD_PART::MAX_COLOUR + 1];
    ASSERT_FALSE(marked.IsEmpty());
    EXPECT_EQ(marked.pass, vidPASS_INDEX_ITEM_HIGHLIGHT);
    EXPECT_EQ(marked.passFlags, vidRENDER_FLAG_MAIN);
    render->RealiseShaders(o, 1);

    // The lit-object entry of the variant first, then the highlight.
    driver->BeginScene();
    // Recording is set up just before the two draws, and the size check after the scene expects
    // one snapshot for each of them.
    system->SetRecording(false, true);
    for (int32_t c = 0; c < 2; ++c) {
        vidPASS_DRAW draw;
        draw.object = o;
        draw.ord = ord;
        draw.part = 0;
        draw.entry = &part.colour[vidORD_PART::MAX_COLOUR + c];
        EXPECT_TRUE(render->DrawRecord(draw)) << c;
    }
    driver->EndScene();
    ASSERT_EQ(system->Snapshots().size(), 2u);
    // The opaque lit-object draw blends nothing; the highlight adds.
    EXPECT_EQ(system->Snapshots()[0].renderStates[D3DRS_ALPHABLENDENABLE], 0u);
    // Snapshots come in draw order, so index 1 is the highlight.
    const d3d9DRAW_SNAPSHOT& shot = system->Snapshots()[1];
    EXPECT_EQ(shot.renderStates[D3DRS_ALPHABLENDENABLE], 1u);
    EXPECT_EQ(shot.renderStates[D3DRS_SRCBLEND], uint32_t(D3DBLEND_ONE));
    EXPECT_EQ(shot.renderStates[D3DRS_DESTBLEND], uint32_t(D3DBLEND_ONE));
    EXPECT_EQ(shot.renderStates[D3DRS_ZWRITEENABLE], 0u);
    EXPECT_NE(shot.pixelShader, 0u);
    // c41: the colour (255, 200, 0) times 10 under no camera shift.
    EXPECT_NEAR(shot.psConstants[41][0], 10.0f, 1e-4f);
    // With intensity 1 the green channel is 200 / 255 * 10, about 7.84. Red reaches the full 10
    // and blue stays 0.
    EXPECT_NEAR(shot.psConstants[41][1], 200 / 255.0f * 10.0f, 1e-4f);
    EXPECT_NEAR(shot.psConstants[41][2], 0.0f, 1e-4f);
}

}   // namespace
