/*
 * Uploads light records from two lists into pixel shader registers through a render-state
 * interface over a null device, then reads the registers back. The fixture fills the shared light
 * table with records that carry their own place and group, so a value found in a register tells
 * which record landed there. A test picks lights with a group and a bit mask, and checks the
 * returned count, the packing and the textures bound. Constants stay pending in the interface
 * until they are flushed, so register reads go through a helper that flushes first.
 */
#include "engine/video/vid_draw_lights.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/video/d3d9/d3d_driver_interface.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_light_consts.h"
#include "platform/d3d9/d3d9_null.h"

namespace {

struct LIGHTS_HOST : vidINTERFACE_HOST {
    uint32_t GetStateFlags() const override { return 0; }
    bool IsStencilRequested() const override { return false; }
    int32_t GetAnisotropyLevel() const override { return 0; }
    void CountDraw(uint32_t) override {}
};

// The render-state interface over a null device, recording the texture
// bindings it is given.
class LIGHTS_STATES : public d3dDRIVER_INTERFACE {
public:
    LIGHTS_STATES(d3d9DEVICE* device, vidINTERFACE_HOST* host) : d3dDRIVER_INTERFACE(device, host) {}
    // The base class is not called, so a binding ends in the vector, in call order, and never
    // reaches the device.
    void SetTexture(txmTEXTURE* texture, uint32_t sampler, uint32_t, int32_t) override
    {
        bound.push_back({texture, sampler});
    }
    struct BINDING {
        txmTEXTURE* texture;
        uint32_t sampler;
        bool operator==(const BINDING&) const = default;
    };
    std::vector<BINDING> bound;
};

// Light records whose float 0 tells them apart: first-list slot k holds
// 100 + k, second-list place j holds 200 + j.
class VidDrawLights : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_system = new d3d9NULL_SYSTEM();
        ASSERT_EQ(m_system->CreateWindowedDevice(&m_device), D3D_OK);
        m_states = new LIGHTS_STATES(m_device, &m_host);
        m_states->ResetCache();
        m_states->Reset();

        vidLIGHT_TABLE& table = vidGetLightTable();
        // The table outlives a test, so it starts afresh here; otherwise a count such as the 25
        // set in one test would carry over into the next.
        table = vidLIGHT_TABLE{};
        table.groupCount = 2;
        for (int32_t g = 0; g < vidLIGHT_GROUPS; ++g) {
            for (int32_t k = 0; k < vidLIGHT_PLACES; ++k) {
                table.first[g][k].v[0] = float(100 + k);
                // Float 15 is the last component of a record's fourth register: for a record at
                // register 10 it is read back as Register(13)[3].
                table.first[g][k].v[15] = float(g);
                table.second[g][k].v[0] = float(200 + k);
                table.second[g][k].v[15] = float(g);
            }
        }
        // Only group 1 gets counts; group 0 keeps those of a fresh table.
        table.firstCount[1] = 4;
        table.secondCount[1] = 3;
        txmSetManager(&m_manager);
        m_manager.SetBuiltIn(txmBUILT_IN_FLAT_DIR_LIGHTMAP, &m_default);
    }
    void TearDown() override
    {
        // The manager and the default texture are members of the fixture, so the shared pointers
        // to them must go before the fixture does.
        m_manager.SetBuiltIn(txmBUILT_IN_FLAT_DIR_LIGHTMAP, nullptr);
        txmSetManager(nullptr);
        // The places may still point at textures local to the test body, which has already
        // returned.
        vidClearLightTextures();
        delete m_states;
        m_device->Release();
        m_system->Release();
    }
    // Pixel register r of the device after the pending constants went out.
    const float* Register(uint32_t r)
    {
        m_states->FlushConstants();
        return m_system->Device()->PixelConstant(r);
    }
    void ExpectRegister(uint32_t r, float x, float y, float z, float w)
    {
        const float* c = Register(r);
        EXPECT_EQ(c[0], x) << "register " << r;
        EXPECT_EQ(c[1], y) << "register " << r;
        EXPECT_EQ(c[2], z) << "register " << r;
        EXPECT_EQ(c[3], w) << "register " << r;
    }
    // Whether the four registers from r hold the padding record.
    bool HoldsPadding(uint32_t r)
    {
        for (uint32_t i = 0; i < 4; ++i) {
            const float* c = Register(r + i);
            // Padding is sixteen floats, all 0 except float 3, which is 1: its first register
            // reads (0, 0, 0, 1).
            for (int j = 0; j < 4; ++j)
                if (c[j] != (i == 0 && j == 3 ? 1.0f : 0.0f))
                    return false;
        }
        return true;
    }

    LIGHTS_HOST m_host;
    d3d9NULL_SYSTEM* m_system = nullptr;
    d3d9DEVICE* m_device = nullptr;
    LIGHTS_STATES* m_states = nullptr;
    txmMANAGER m_manager;
    txmTEXTURE m_default{"flat_dir_lightmap", txmFLAG_GENERATED};
};

TEST_F(VidDrawLights, FirstListPutsTheMaskedSlotsFirstAndPadsTheRest)
{
    EXPECT_EQ(UploadFirstListLights(*m_states, 1, 0b0101), 2);
    // Slot 0's record at 10, slot 2's at 14, all four registers of each.
    EXPECT_EQ(Register(10)[0], 100.0f);
    EXPECT_EQ(Register(13)[3], 1.0f);   // float 15: the group
    EXPECT_EQ(Register(14)[0], 102.0f);
    EXPECT_EQ(Register(17)[3], 1.0f);
    // Registers 4 and 5 name the slot behind the first and second place, one component per slot:
    // place 1 took slot 2, hence (0, 0, 1, 0).
    ExpectRegister(4, 1, 0, 0, 0);
    ExpectRegister(5, 0, 0, 1, 0);
    EXPECT_TRUE(HoldsPadding(18));
    EXPECT_TRUE(HoldsPadding(22));
    // A real light must fail the padding check, or the two checks above would prove nothing.
    EXPECT_FALSE(HoldsPadding(14));

    // No light drawn: all four places padded.
    EXPECT_EQ(UploadFirstListLights(*m_states, 0, 0), 0);
    // Registers 10 and 14 held lights 100 and 102 from the first upload, so padding here shows
    // that old records are overwritten.
    for (uint32_t r : {10u, 14u, 18u, 22u})
        EXPECT_TRUE(HoldsPadding(r)) << r;
    // Only bits 0-3 name slots; slot 3 goes to the first place.
    EXPECT_EQ(UploadFirstListLights(*m_states, 0, 0xF0 | 0x8), 1);
    EXPECT_EQ(Register(10)[0], 103.0f);
    ExpectRegister(4, 0, 0, 0, 1);
    EXPECT_TRUE(HoldsPadding(14));
    // A group outside the table uploads nothing.
    EXPECT_EQ(UploadFirstListLights(*m_states, 2, 0xF), 0);
    EXPECT_EQ(UploadFirstListLights(*m_states, -1, 0xF), 0);
}

TEST_F(VidDrawLights, SecondListStopsAtTheGroupsCountAndBindsTheLightTextures)
{
    txmTEXTURE first{"light_first", txmFLAG_GENERATED};
    txmTEXTURE third{"light_third", txmFLAG_GENERATED};
    txmTEXTURE** places = vidGetLightTextures(1);
    ASSERT_NE(places, nullptr);
    places[0] = &first;
    places[2] = &third;   // place 1 has none: the default texture

    // The mask selects places 0 to 5, but group 1 has a secondCount of 3, so only 0, 1 and 2 go
    // out.
    EXPECT_EQ(UploadSecondListLights(*m_states, 1, 0x3F), 3);
    EXPECT_EQ(Register(26)[0], 200.0f);
    EXPECT_EQ(Register(30)[0], 201.0f);
    EXPECT_EQ(Register(34)[0], 202.0f);
    EXPECT_EQ(Register(37)[3], 1.0f);
    EXPECT_EQ(Register(38)[0], 0.0f);   // nothing past the three lights
    using BINDINGS = std::vector<LIGHTS_STATES::BINDING>;
    EXPECT_EQ(m_states->bound, (BINDINGS{{&first, 7}, {&m_default, 8}, {&third, 9}}));
}

TEST_F(VidDrawLights, SecondListPacksTheMaskedPlacesAndBindsFourTexturesAtMost)
{
    vidLIGHT_TABLE& table = vidGetLightTable();
    // Makes places 0 to 24 valid: bit 24 is the last that counts, bit 25 the first ignored.
    table.secondCount[0] = 25;
    // Places 1, 4, 6, 9, 12 and 24; bit 25 and above name no place.
    const uint64_t mask = (1ull << 1) | (1ull << 4) | (1ull << 6) | (1ull << 9) | (1ull << 12) | (1ull << 24) |
                          (1ull << 25) | (1ull << 63);
    EXPECT_EQ(UploadSecondListLights(*m_states, 0, mask), 6);
    const float expected[] = {201, 204, 206, 209, 212, 224};
    // Lights are packed in rising bit order, four registers each: place 24 is the sixth light, so
    // it starts at 26 + 4 * 5 = 46.
    for (uint32_t n = 0; n < 6; ++n)
        EXPECT_EQ(Register(26 + 4 * n)[0], expected[n]) << n;
    // All six lights are uploaded, but only the first four get a texture, on samplers 7 to 10.
    ASSERT_EQ(m_states->bound.size(), 4u);
    for (uint32_t n = 0; n < 4; ++n) {
        EXPECT_EQ(m_states->bound[n].sampler, 7 + n);
        EXPECT_EQ(m_states->bound[n].texture, &m_default);
    }

    // Nothing selected, or a group without lights: nothing uploaded or bound.
    m_states->bound.clear();
    m_system->ClearLog();
    EXPECT_EQ(UploadSecondListLights(*m_states, 0, 0), 0);
    table.secondCount[0] = 0;
    EXPECT_EQ(UploadSecondListLights(*m_states, 0, 0x3F), 0);
    EXPECT_EQ(UploadSecondListLights(*m_states, 2, 0x3F), 0);
    // Without this flush a wrongly set constant would still be pending and the count below would
    // be 0 anyway.
    m_states->FlushConstants();
    EXPECT_EQ(m_system->CountCalls(d3d9OP_SetPixelShaderConstantF), 0u);
    EXPECT_TRUE(m_states->bound.empty());
    EXPECT_EQ(vidGetLightTextures(2), nullptr);
}

TEST_F(VidDrawLights, PaddingRecordsFillTheirRegisters)
{
    UploadPaddingLights(*m_states, 40, 3);
    for (uint32_t r : {40u, 44u, 48u})
        EXPECT_TRUE(HoldsPadding(r)) << r;
    // Three records from 40 end at register 51. A fourth would put its 1 in this very component,
    // so testing component 0 would miss it.
    EXPECT_EQ(Register(52)[3], 0.0f);
}

}   // namespace
