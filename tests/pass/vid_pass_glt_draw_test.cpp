// An object drawn with a material of the lit-object pass, end to end on the
// null device: the material's "glt" entry read by the material reader, the
// object's records built, its shaders compiled from the stand-in sources,
// one entry drawn; and shader variants that share their pixel shader.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/draw/vid_rend_driver.h"
#include "engine/pass/vid_pass_glt.h"
#include "engine/ps/ps_text_reader.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_draw_data.h"
#include "engine/video/vid_mtl_pass_ref.h"
#include "engine/video/vid_sdr_cache.h"
#include "tests/draw/vid_ord_fixture.h"
#include "tests/pass/pass_device.h"
#include "tests/pass/pass_recording_interface.h"

namespace {

constexpr const char* kGltMaterial = R"(shaders {
  glt {
    blendMode = "blend"
    tint = [255, 255, 128, 0]
    finalCombiner = "combiner_2"
    diffuse { model = "lambert" }
    specular { model = "phong" }
    reflection { source = "automatic" }
    tex {
      NM = "" ; specular = "" ; det = "" ; refCube = "" ; heightDetMask = "" ; brightRefMask = ""
      mpMask = "" ; refCubeAuto = "" ; detailDiffuse = "" ; diffOverride = "stone"
      layerOverride = "" ; dirt0Override = ""
    }
  }
})";

struct PassGltDraw : tvxtest::PassDeviceFixture {
    void SetUp() override
    {
        tvxtest::PassDeviceFixture::SetUp();
        if (HasFatalFailure())
            return;
        vidSetPass(vidPASS_INDEX_GLT, vidGetPassGlt());
        stone = textures->GetTexture("stone", txmFLAG_GENERATED, false);
        ASSERT_NE(stone, nullptr);
        ASSERT_TRUE(stone->Create(32, 32, 1, 0, 1, 1));
    }
    // The pooled handle of the material's "glt" record.
    int32_t MaterialRecord()
    {
        psPARSER parser;
        psSECTION material;
        const std::string text = kGltMaterial;
        EXPECT_TRUE(parser.Parse(text.data(), text.data() + text.size(), material)) << parser.GetError().CStr();
        vidMTL_PASS_LIST list;
        vidReadShaderEntries(material.GetSectionDef("shaders"), dsSTRING(), "", list);
        EXPECT_EQ(list.Count(), 1);
        if (list.Count() != 1 || list[0].pass != vidPASS_INDEX_GLT)
            return -1;
        return FindOrAddPassData(list[0].data, vidPASS_INDEX_GLT);
    }

    txmTEXTURE* stone = nullptr;
};

TEST_F(PassGltDraw, AnObjectWithAGltMaterialDraws)
{
    const int32_t handle = MaterialRecord();
    ASSERT_GE(handle, 0);
    m3dOBJECT* o = MakeObject(6, 4, 2);
    variants.emplace_back();
    vidMTL_VARIANT& variant = variants.back();
    variant.slots[0].pass = vidPASS_INDEX_GLT;
    variant.slots[0].data = uint16_t(handle);
    variant.passCount = 1;
    vidORD* ord = GiveVariant(o, &variant);

    render->PrepareObjectBuffers(o);
    ASSERT_EQ(render->BuildRecords(o, 1), 1);
    const vidRENDER_ENTRY& entry = ord->parts[0]->colour[0];
    ASSERT_EQ(entry.pass, vidPASS_INDEX_GLT);
    EXPECT_EQ(entry.passFlags, vidRENDER_FLAG_MAIN | vidRENDER_FLAG_TRANSLUCENT | vidRENDER_FLAG_LIGHT_DATA);
    render->RealiseShaders(o, 0);

    driver->BeginScene();
    system->SetRecording(false, true);
    vidPASS_DRAW draw;
    draw.object = o;
    draw.ord = ord;
    draw.part = 0;
    draw.entry = &entry;
    EXPECT_TRUE(render->DrawRecord(draw));
    driver->EndScene();
    ASSERT_EQ(system->Snapshots().size(), 1u);
    const d3d9DRAW_SNAPSHOT& shot = system->Snapshots()[0];

    // Each stage keeps its own defines: the null adapter's platform ("PC",
    // "NV", depth read as a float, "dxn"), the streams every draw reads
    // (the geometry has no texture-coordinate or tangent set, so those
    // count as compressed) and the material's.
    EXPECT_EQ(shot.vsDefines, (std::vector<std::string>{"GLT_SPECULAR_PHONG", "_AP_PC", "_COMPRESSED_TANG_0",
                                                        "_COMPRESSED_TEX_0", "_TANG0", "_TEX0"}));
    EXPECT_EQ(shot.psDefines, (std::vector<std::string>{"GLT_ALPHA_BLEND", "GLT_DIFFUSE_LAMBERT",
                                                        "GLT_FINAL_COMBINER_2", "GLT_SPECULAR_PHONG", "_AP_PC",
                                                        "_DXN_COMPRESSION", "_NV_HW", "_Z_SAMPLING_FLOAT"}));
    EXPECT_EQ(shot.renderStates[D3DRS_ALPHABLENDENABLE], 1u);
    EXPECT_EQ(shot.renderStates[D3DRS_SRCBLEND], uint32_t(D3DBLEND_SRCALPHA));
    EXPECT_EQ(shot.renderStates[D3DRS_DESTBLEND], uint32_t(D3DBLEND_INVSRCALPHA));
    // c37: the tint (255, 128, 0, 255) with a white object, opacity 1.
    EXPECT_NEAR(shot.psConstants[37][0], 1.0f, 1e-5f);
    EXPECT_NEAR(shot.psConstants[37][1], 0.50196f, 1e-5f);
    EXPECT_NEAR(shot.psConstants[37][2], 0.0f, 1e-5f);
    EXPECT_NEAR(shot.psConstants[37][3], 1.0f, 1e-5f);
    EXPECT_NE(shot.textures[d3d9SamplerSlot(3)], 0u);
    EXPECT_NE(shot.pixelShader, 0u);
}

// Keys that differ only in vertex-stage defines share the pixel shader.
TEST_F(PassGltDraw, KeysDifferingOutsideThePixelMaskShareOnePixelShader)
{
    const vidPASS_DEFINES& defines = vidGetPassGlt()->GetDefines();
    vidSHADER_KEY a;
    a.Set(vidGLT_ALPHA_BLEND);
    vidSHADER_KEY b = a;
    b.Set(108);   // "_NORM", a vertex-stage define
    ASSERT_EQ(defines.pixelMask[108 >> 5] & (1u << (108 & 31)), 0u);
    vid_sdrCACHE& cache = *shaders.Get();
    const int32_t pa = cache.FindOrAddPair(a.words, vidPASS_INDEX_GLT, 0);
    const int32_t pb = cache.FindOrAddPair(b.words, vidPASS_INDEX_GLT, 0);
    ASSERT_GE(pa, 0);
    ASSERT_GE(pb, 0);
    EXPECT_NE(pa, pb);
    for (int32_t pair : {pa, pb}) {
        EXPECT_TRUE(cache.RealiseShader(pair, 0));
        EXPECT_TRUE(cache.RealiseShader(pair, 1));
    }
    EXPECT_NE(cache.GetPairEntry(pa).slot[0], cache.GetPairEntry(pb).slot[0]);
    EXPECT_EQ(cache.GetPairEntry(pa).slot[1], cache.GetPairEntry(pb).slot[1]);
}

// While the current mode's switched request bit is set, the fake light's
// constant loads zero strength.
TEST_F(PassGltDraw, TheSwitchedModeLeavesTheFakeLightOut)
{
    vidPASS_GLT_PARAMS record;
    record.fakeLight.intensity = 1.0f;
    vidSHADER_KEY key;
    key.Set(vidGLT_ADD_FAKE_LIGHT);
    vidRENDER_BLOCK block;
    block.value = 15.0f;   // factor 1
    const auto fakeLightStrength = [&]() {
        tvxtest::RECORDING_INTERFACE recorder;
        vidGetPassGlt()->SetInstanceConstants(recorder, nullptr, key, block, vidPASS_OBJ(), 0, &record);
        float w = -1.0f;
        for (const tvxtest::RECORDING_INTERFACE::WRITE& write : recorder.writes)
            if (write.stage == vidDEFINE_PIXEL && write.first == 63)
                w = write.values[3];
        return w;
    };
    EXPECT_FLOAT_EQ(fakeLightStrength(), 0.5f);
    driver->SetModeFlags(vidREQUEST_SWITCHED, 0, true);
    ASSERT_TRUE(driver->HasModeRequest(vidREQUEST_SWITCHED, 0));
    EXPECT_EQ(fakeLightStrength(), 0.0f);
    driver->SetModeFlags(vidREQUEST_SWITCHED, 0, false);
    EXPECT_FLOAT_EQ(fakeLightStrength(), 0.5f);
}

}   // namespace
