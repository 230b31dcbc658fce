// The lit-object pass's constants and texture binds, on the recording
// interface held to the pass's ABI.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/obj/m3d_object.h"
#include "engine/video/vid_light_consts.h"
#include "engine/video/vid_pass_obj.h"
#include "tests/pass/pass_glt.h"
#include "tests/pass/pass_recording_interface.h"

namespace {

using tvxtest::GLT_RECORD;
using tvxtest::GltSection;
using tvxtest::RECORDING_INTERFACE;

// Lets unique_ptr release an object through m3dOBJECT::Destroy, the counterpart of the Create call
// in Instance(), where the default deleter would use plain delete.
struct ObjectDeleter {
    void operator()(m3dOBJECT* o) const { m3dOBJECT::Destroy(o); }
};

// Draws go through one half of the pass into the recorder, and the tests then read back registers
// and samplers with PS, VS and Bound. Records pile up until driver->Clear(), so a test that must
// see one draw alone clears first.
struct PassGltConsts : tvxtest::PassGlt {
    void SetUp() override
    {
        tvxtest::PassGlt::SetUp();
        driver = std::make_unique<RECORDING_INTERFACE>();
        // The recorder gets the pass's ABI before the first load, so every write and bind of a
        // test is held to it.
        driver->CheckAbi(&static_cast<const vidPASS_KIND&>(pass).GetAbi());
        // SpecularPowerPicksTheFitRow reads this table through vidGetSpecularFitTable, so it has
        // to be built before the test body runs.
        BuildSpecularFitTable();
    }
    void TearDown() override
    {
        // Teardown runs in the reverse order of SetUp: the object and the recorder go before the
        // base fixture's own state.
        instance.reset();
        driver.reset();
        tvxtest::PassGlt::TearDown();
    }
    // An object instance with object data.
    m3dOBJECT* Instance()
    {
        // Created on first use and then shared by the whole test, so changes to geom carry over
        // from draw to draw. EXPECT is used because ASSERT cannot return from a function with a
        // result.
        if (!instance) {
            instance.reset(m3dOBJECT::Create());
            EXPECT_TRUE(instance->CreateGeometry());
        }
        return instance.get();
    }
    // Runs the instance half alone, with the fixture's object as the draw's material and geometry
    // data.
    void Instance(const vidPASS_GLT_PARAMS& record, const vidSHADER_KEY& key, const m3dOBJECT* o,
                  vidRENDER_BLOCK block = {})
    {
        pass.SetInstanceConstants(*driver, o, key, block, object, 0, &record);
    }
    // The last value loaded into a register of a stage (empty: none).
    std::vector<float> Reg(int32_t stage, uint32_t reg) const
    {
        std::vector<float> out;
        // A write holds four floats for each register from first on. With first 37 and eight
        // values, register 38 is covered and takes values 4 to 7. Later writes replace earlier
        // ones, and the check against first comes before the subtraction, which would wrap.
        for (const RECORDING_INTERFACE::WRITE& w : driver->writes)
            if (w.stage == stage && reg >= w.first && reg < w.first + w.values.size() / 4)
                out.assign(w.values.begin() + 4 * (reg - w.first), w.values.begin() + 4 * (reg - w.first + 1));
        return out;
    }
    std::vector<float> PS(uint32_t reg) const { return Reg(vidDEFINE_PIXEL, reg); }
    std::vector<float> VS(uint32_t reg) const { return Reg(vidDEFINE_VERTEX, reg); }
    // The last bind of a sampler ("" none; "-" not bound).
    const RECORDING_INTERFACE::BIND* Bound(uint32_t sampler) const
    {
        // Stays null when the sampler was not bound, so callers check before they dereference. The
        // result points into driver->binds; fetch it again after another draw or a Clear.
        const RECORDING_INTERFACE::BIND* found = nullptr;
        for (const RECORDING_INTERFACE::BIND& b : driver->binds)
            if (b.sampler == sampler)
                found = &b;
        return found;
    }
    static vidSHADER_KEY Key(std::initializer_list<int32_t> bits)
    {
        vidSHADER_KEY key;
        for (int32_t bit : bits)
            key.Set(bit);
        return key;
    }

    std::unique_ptr<RECORDING_INTERFACE> driver;
    std::unique_ptr<m3dOBJECT, ObjectDeleter> instance;
    vidPASS_OBJ object;
};

// Compares as many components as are listed, so {1.0f, 1.0f} checks x and y and leaves z and w
// open. A register that was never loaded gives an empty row and fails the size check.
void ExpectRow(const std::vector<float>& row, std::initializer_list<float> expected, float tolerance = 1e-5f)
{
    ASSERT_EQ(row.size(), 4u);
    int i = 0;
    for (float e : expected) {
        EXPECT_NEAR(row[i], e, tolerance) << "component " << i;
        ++i;
    }
}

// The tint: the object colour's bytes, the opacity by blend mode, and an
// alpha-killed base texture's reference.
TEST_F(PassGltConsts, TheTintFollowsTheObjectAndTheBlendMode)
{
    object.mtl.base.tex.Assign(Make({"leaves", "MAK", 128}));
    m3dOBJECT* o = Instance();
    o->geom->opacity = 0.5f;
    // The bytes are alpha, red, green, blue: 0x80 gives red 128/255, 0xFF green 1 and 0x40 blue
    // 64/255.
    o->geom->constantColor = 0xFF80FF40u;
    GLT_RECORD r(pass);
    ASSERT_TRUE(Read(*r, GltSection("blendMode = \"blend\"\ntint = [255, 255, 255, 255]\n")));
    Instance(*r, vidSHADER_KEY(), o);
    // The opacity is divided by the texture's reference: 0.5 / (128 / 255) = 0.99609.
    ExpectRow(PS(37), {128.0f / 255.0f, 1.0f, 64.0f / 255.0f, 0.99609f});

    r->blendMode = vidGLT_BLEND_ADD;
    Instance(*r, vidSHADER_KEY(), o);
    // In add mode the opacity scales the colour instead, and w stays 1.
    ExpectRow(PS(37), {0.5f * 128.0f / 255.0f, 0.5f, 0.5f * 64.0f / 255.0f, 1.0f});

    // Opaque: the reference and the object's increment, capped at 255.
    r->blendMode = vidGLT_BLEND_NONE;
    o->geom->alphaRefIncrement = 100;
    // Drops the earlier draws, so the rows below must come from this one.
    driver->Clear();
    Instance(*r, vidSHADER_KEY(), o);
    ExpectRow(PS(37), {128.0f / 255.0f, 1.0f, 64.0f / 255.0f, 1.0f});
    ExpectRow(PS(38), {228.0f / 255.0f, 0, 0, 0});
    // 128 + 200 = 328 is over the cap and loads as 255/255, where the increment of 100 gave
    // 228/255.
    o->geom->alphaRefIncrement = 200;
    Instance(*r, vidSHADER_KEY(), o);
    ExpectRow(PS(38), {1.0f, 0, 0, 0});
}

// A draw without an instance loads the object without object data; so
// does one without light data.
TEST_F(PassGltConsts, NoInstanceAndNoLightDataLoadTheDefaults)
{
    GLT_RECORD r(pass);
    ASSERT_TRUE(Read(*r, GltSection("tint = [255, 51, 102, 204]\nblendMode = \"add\"\n")));
    r->tex[vidGLT_TEX_LAYER_OVERRIDE].Assign(Make("override"));
    Instance(*r, Key({vidGLT_MASK_MP}), nullptr);
    // The tint's first number is alpha; 51, 102 and 204 over 255 give 0.2, 0.4 and 0.8.
    ExpectRow(PS(37), {0.2f, 0.4f, 0.8f, 1.0f});
    ExpectRow(PS(68), {1.0f, 1.0f});
    ExpectRow(PS(69), {0, 0, 0, 0});
    ExpectRow(PS(43), {0, 0, 0, 0});
    ExpectRow(PS(42), {0.6f, 0.6f, 0.6f, 0.0f});
    // The seven ambient rows go to both stages, vertex registers 20 to 26 and pixel registers 47
    // to 53.
    for (uint32_t i = 0; i < 7; ++i) {
        ExpectRow(VS(20 + i), {0, 0, 0, 0});
        ExpectRow(PS(47 + i), {0, 0, 0, 0});
    }
    ExpectRow(PS(38), {0, 0, 0, 0});
    ASSERT_NE(Bound(7), nullptr);
    EXPECT_EQ(Bound(7)->texture, "__black__");   // no multiplayer colour

    // With light data and object data.
    m3dLIGHT_DATA light;
    // Row 6 lands in vertex register 26 and pixel register 53, the last of each range, which
    // catches a loop that stops short.
    light.ambient[6][2] = 3.0f;
    light.ambientColour[0] = 0.25f;
    m3dOBJECT* o = Instance();
    o->geom->lightData = &light;
    o->geom->objectParams[1] = 7.0f;
    o->geom->mpColor = 0x80FF0000u;
    r->tex[vidGLT_TEX_MP_MASK].Assign(Make("mp_mask"));
    Instance(*r, Key({vidGLT_MASK_MP}), o);
    ExpectRow(PS(42), {0.25f, 0, 0, 0});
    ExpectRow(VS(26), {0, 0, 3.0f, 0});
    ExpectRow(PS(53), {0, 0, 3.0f, 0});
    ExpectRow(PS(69), {0, 7.0f, 0, 0});
    ExpectRow(PS(43), {1.0f, 0, 0, 128.0f / 255.0f});
    EXPECT_EQ(Bound(7)->texture, "mp_mask");
}

// The fake light's factor from the block value; the detail rule's mip
// bias, also with textures missing.
TEST_F(PassGltConsts, FakeLightAndDetailTiling)
{
    GLT_RECORD r(pass);
    ASSERT_TRUE(Read(*r, GltSection("fakeLight { intensity = 0.8 }\n")));
    const struct {
        float value;
        float factor;
    } blocks[] = {{9.0f, 0.5f}, {2.0f, 0.0f}, {20.0f, 1.0f}};
    // The factor is clamped at both ends: 2 gives 0 and 20 gives 1. For 9 the strength is 0.8 *
    // 0.5 * 0.5 = 0.2.
    for (const auto& b : blocks) {
        vidRENDER_BLOCK block;
        block.value = b.value;
        Instance(*r, Key({vidGLT_ADD_FAKE_LIGHT}), nullptr, block);
        ExpectRow(PS(63), {0.0f, 1.0f, 0.0f, 0.8f * b.factor * 0.5f});
    }

    object.mtl.base.tex.Assign(Make({"diffuse", "", 128, 0.0f, 1.0f, txmCHANNEL_LAYOUT_PLAIN, 1024, 512}));
    r->detail.scale = 0.3f;
    txmTEXTURE* detail = Make({"detail", "", 128, 8.0f, 1.0f, txmCHANNEL_LAYOUT_PLAIN, 256, 512});
    r->tex[vidGLT_TEX_DET].Assign(detail);
    Instance(*r, Key({vidGLT_DETAIL_NM}), nullptr);
    // With no density in the record the texture's own 8 is used. The bias agrees with log2 of
    // density times the larger detail side over the larger diffuse side: 8 * 512 / 1024 = 4, so 2.
    ExpectRow(PS(46), {8.0f, 8.0f, 2.0f, 0.3f});
    // The same texture grown between two draws: the bias follows its size.
    detail->width = detail->height = 1024;
    Instance(*r, Key({vidGLT_DETAIL_NM}), nullptr);
    ExpectRow(PS(46), {8.0f, 8.0f, 3.0f, 0.3f});
    detail->width = 256;
    detail->height = 512;

    // A density of its own, uneven base densities.
    r->detail.density = 2.0f;
    object.mtl.base.texDensityU = 0.5f;
    object.mtl.base.texDensityV = 2.0f;
    Instance(*r, Key({vidGLT_DETAIL_NM}), nullptr);
    // The density is divided by the base's on each axis, 2 / 0.5 = 4 and 2 / 2 = 1. The bias fits
    // the larger one: 4 * 512 / 1024 = 2, so 1.
    ExpectRow(PS(46), {4.0f, 1.0f, 1.0f, 0.3f});

    // Without a detail texture the density and the bias are 0; without a
    // diffuse texture the bias is 0.
    r->detail.density = 0.0f;
    r->tex[vidGLT_TEX_DET].Assign(nullptr);
    Instance(*r, Key({vidGLT_DETAIL_NM}), nullptr);
    // Zero tolerance, because the missing texture must give exact zeros and not the remains of a
    // division or a logarithm.
    ExpectRow(PS(46), {0.0f, 0.0f, 0.0f, 0.3f}, 0.0f);
    r->detail.density = 4.0f;
    object.mtl.base.tex.Assign(nullptr);
    r->tex[vidGLT_TEX_DET].Assign(Make("detail2"));
    Instance(*r, Key({vidGLT_DETAIL_NM}), nullptr);
    ExpectRow(PS(46), {8.0f, 2.0f, 0.0f, 0.3f}, 0.0f);
}

// "LBUF_DIR" takes the first sampler the variant leaves free.
TEST_F(PassGltConsts, TheLightBufferDirectionTakesAFreeSampler)
{
    txmTEXTURE* dir = Make("LBUF_DIR");
    txmTEXTURE* col = Make("LBUF_COL");
    driver->GetSettings()->lightBufferDir = dir;
    driver->GetSettings()->lightBufferCol = col;
    driver->GetSettings()->lightBufferRows[1][3] = 9.0f;
    GLT_RECORD r(pass);
    ASSERT_TRUE(Read(*r, GltSection("")));
    // Together the cases show the order of choice: 13, 15, 14, 7, 10, 5. The height or detail mask
    // takes 13, pixel reflection 15, the bright mask 14, the lightmap texture 7 and the layer
    // specular 10. Sampler 5 is free only when the specular colour sits in the diffuse alpha;
    // otherwise nothing is left.
    const struct {
        std::initializer_list<int32_t> bits;
        int32_t sampler;   // -1: not bound
    } cases[] = {
        {{}, 13},
        {{vidGLT_MASK_HEIGHT}, 15},
        {{vidGLT_MASK_HEIGHT, vidGLT_REFLECTION_PIXEL}, 14},
        {{vidGLT_MASK_DETAIL, vidGLT_REFLECTION_PIXEL, vidGLT_MASK_BR_AMB_REF_FRE}, 7},
        {{vidGLT_MASK_HEIGHT, vidGLT_REFLECTION_PIXEL, vidGLT_MASK_BR_AMB_REF_FRE, vidGLT_LM_SOURCE_TEX}, 10},
        {{vidGLT_MASK_HEIGHT, vidGLT_REFLECTION_PIXEL, vidGLT_MASK_BR_AMB_REF_FRE, vidGLT_LM_SOURCE_TEX,
          vidGLT_LAYER_SPEC, vidGLT_SPECULAR_COLOR_IN_DIFFUSE_ALPHA},
         5},
        {{vidGLT_MASK_HEIGHT, vidGLT_REFLECTION_PIXEL, vidGLT_MASK_BR_AMB_REF_FRE, vidGLT_LM_SOURCE_TEX,
          vidGLT_LAYER_SPEC},
         -1},
    };
    for (const auto& c : cases) {
        driver->Clear();
        Instance(*r, Key(c.bits), nullptr);
        std::vector<uint32_t> samplers;
        for (const RECORDING_INTERFACE::BIND& b : driver->binds)
            if (b.texture == "LBUF_DIR") {
                samplers.push_back(b.sampler);
                EXPECT_EQ(b.flags, 4u);
            }
        // Comparing the whole list also catches a texture bound to two samplers, which a look at
        // the last bind would miss.
        EXPECT_EQ(samplers, c.sampler < 0 ? std::vector<uint32_t>{} : std::vector<uint32_t>{uint32_t(c.sampler)})
            << c.sampler;
        ASSERT_NE(Bound(0), nullptr);
        EXPECT_EQ(Bound(0)->texture, "LBUF_COL");
        ExpectRow(PS(71), {0, 0, 0, 9.0f});
        // The diffuse texture, white when there is none.
        EXPECT_EQ(Bound(3)->texture, "__white__");
    }
}

// Layer texture-coordinate selectors: unit rows for 0-3, nothing else.
TEST_F(PassGltConsts, LayerSelectorsOutsideTheTableLeaveTheirRegister)
{
    GLT_RECORD r(pass);
    ASSERT_TRUE(Read(*r, GltSection("")));
    // Layer i owns vertex register 27 + i, and selector 2 sets its third component. The other two
    // layers must write nothing, so their registers read back empty.
    object.mtl.layer[0].streams.tex0 = 2;
    object.mtl.layer[1].streams.tex0 = 5;
    object.mtl.layer[2].streams.tex0 = vidPASS_NO_STREAM;
    Instance(*r, vidSHADER_KEY(), nullptr);
    ExpectRow(VS(27), {0, 0, 1, 0});
    EXPECT_TRUE(VS(28).empty());
    EXPECT_TRUE(VS(29).empty());
}

// The specular fit row by exponent.
TEST_F(PassGltConsts, SpecularPowerPicksTheFitRow)
{
    GLT_RECORD r(pass);
    ASSERT_TRUE(Read(*r, GltSection("")));
    const vidSPECULAR_FIT_ROW* table = vidGetSpecularFitTable();
    // Exponents between rows share one, as 20 and 21 do, and a negative exponent takes row 0.
    const struct {
        int32_t power;
        int32_t row;
    } cases[] = {{20, 9}, {21, 9}, {48, 16}, {200, 23}, {-4, 0}};
    for (const auto& c : cases) {
        r->specular.power = c.power;
        pass.SetMaterialConstants(*driver, vidSHADER_KEY(), vidBLOCK_MAIN, 0, r.params);
        ExpectRow(PS(65), {table[c.row].slope, table[c.row].offset, 0, 0}, 0.0f);
        // The exponent itself is loaded unclamped, even for -4 and 200.
        ExpectRow(PS(44), {0, float(c.power), 0, 0}, 0.0f);
    }
}

// The material half's reflection, fresnel and mask constants and binds.
TEST_F(PassGltConsts, MaterialHalf)
{
    // Selectors: blue, 6 (no row), one, alpha.
    const uint16_t channels = (2u << 9) | (6u << 6) | (5u << 3) | 3u;
    // The layout packs four 3-bit selectors, the lowest for the first channel. Registers 58 to 61
    // hold their rows from the highest field down: blue, nothing, nothing, alpha. Selector "one"
    // has no row and instead sets the third component of register 62.
    txmTEXTURE* mask = Make({"mask", "", 128, 0.0f, 1.0f, channels});
    txmTEXTURE* cube = Make({"cube", "HDR", 128, 0.0f, 4.0f});
    GLT_RECORD r(pass);
    ASSERT_TRUE(Read(*r, GltSection("specular { model = \"aniso\"\n anisoAngle = 90 }\n"
                                    "reflection { source = \"custom\"\n intensity = 0.7 }\n"
                                    "fresnel { intensity = 0.5\n power = 0.05\n bias = 0.2 }\n")));
    r->tex[vidGLT_TEX_REF_CUBE].Assign(cube);
    r->tex[vidGLT_TEX_BRIGHT_REF_MASK].Assign(mask);
    const vidSHADER_KEY key = Key({vidGLT_SPECULAR_ANISO_DEF, vidGLT_REFLECTION_PIXEL, vidGLT_FRESNEL_DEF,
                                   vidGLT_MASK_BR_AMB_REF_FRE, vidGLT_SDR_LOD});
    pass.SetMaterialConstants(*driver, key, vidBLOCK_MAIN, 0, r.params);
    // An angle of 90 degrees gives the pair 0, 1; the 4 is the value given to the cube texture and
    // 0.7 the reflection's intensity.
    ExpectRow(PS(41), {0.0f, 1.0f, 4.0f, 0.7f});
    // The fresnel power of 0.05 is raised to 0.1 on loading.
    ExpectRow(PS(40), {0.5f, 0.1f, 0.2f, 0.0f});
    ExpectRow(PS(58), {0, 0, 1, 0});
    ExpectRow(PS(59), {0, 0, 0, 0});
    ExpectRow(PS(60), {0, 0, 0, 0});
    ExpectRow(PS(61), {0, 0, 0, 1});
    ExpectRow(PS(62), {0, 0, 1, 0});
    ASSERT_NE(Bound(15), nullptr);
    EXPECT_EQ(Bound(15)->texture, "cube");
    EXPECT_EQ(Bound(15)->flags, 3u);
    EXPECT_EQ(Bound(5)->texture, "__white__");
    EXPECT_EQ(Bound(4)->texture, "flat_nm");
    EXPECT_EQ(Bound(14)->word, int32_t(channels));

    // The reflection channel forced to one.
    r->reflection.overrideReflectionMaskWithWhite = 1;
    pass.SetMaterialConstants(*driver, key, vidBLOCK_MAIN, 0, r.params);
    EXPECT_EQ(Bound(14)->word, int32_t((channels & ~0x38u) | (5u << 3)));
}

// SetConstants: the instance half, then the material half.
TEST_F(PassGltConsts, SetConstantsRunsTheInstanceHalfFirst)
{
    GLT_RECORD r(pass);
    ASSERT_TRUE(Read(*r, GltSection("")));
    pass.SetConstants(*driver, nullptr, vidSHADER_KEY(), vidRENDER_BLOCK(), object, 0, r.params);
    std::vector<uint32_t> pixel;
    for (const RECORDING_INTERFACE::WRITE& w : driver->writes)
        if (w.stage == vidDEFINE_PIXEL)
            pixel.push_back(w.first);
    // Each number is the first register of a write, so 47 stands for the whole ambient block.
    // Register 38 still belongs to the instance half, and 44 and 65 to the material half.
    EXPECT_EQ(pixel, (std::vector<uint32_t>{70, 37, 69, 42, 47, 70, 57, 38, 44, 65, 45}));
}

}   // namespace
