// Ambient cubes: the blend over time, the change test, the cube texels and
// the manager's refresh.

#include "engine/obj/obj_ambient.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/ds/ds_startup.h"
#include "engine/obj/obj_light_mng.h"
#include "engine/video/d3d9/d3d_texture.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture_sw.h"
#include "platform/d3d9/d3d9_null.h"
#include "tests/video/null_adapter_driver.h"

namespace {

objAMBIENT Uniform(float v)
{
    objAMBIENT a;
    for (auto& c : a.colours)
        for (float& k : c)
            k = v;
    return a;
}

uint32_t Texel(txmTEXTURE& t, int face, int level, int i, int j)
{
    int32_t pitch = 0;
    const uint8_t* texels = t.Lock(face, level, pitch);
    uint32_t word = 0;
    if (texels)
        std::memcpy(&word, texels + size_t(j) * size_t(pitch) + size_t(i) * 4, 4);
    t.Unlock(face);
    return word;
}

TEST(Ambient, BlendReachesTheTargetInOneDuration)
{
    objLIGHT_MNG mng;
    mng.Init();
    mng.SetAmbient(-1, Uniform(1.0f), false);
    const float expected[] = {0.3f, 0.6f, 0.9f, 1.2f, 1.0f, 1.0f};
    for (float e : expected) {
        mng.UpdateAmbient(0.3f);
        objAMBIENT now;
        mng.GetAmbient(0, now);
        EXPECT_NEAR(now.colours[5][1], e, 1e-5f);
        mng.GetAmbient(1, now);
        EXPECT_NEAR(now.colours[11][3], e, 1e-5f);
    }
    EXPECT_TRUE(mng.IsAmbientChanged(0));
    mng.Snapshot();
    EXPECT_FALSE(mng.IsAmbientChanged(0));
    // Nothing left to blend: no change.
    mng.UpdateAmbient(0.3f);
    EXPECT_FALSE(mng.IsAmbientChanged(0));
}

TEST(Ambient, ImmediateSetMarksTheCubeEvenWhenUnchanged)
{
    objLIGHT_MNG mng;
    mng.Init();
    mng.SetAmbient(1, objAMBIENT(), true);
    EXPECT_FALSE(mng.IsAmbientChanged(0));
    EXPECT_TRUE(mng.IsAmbientChanged(1));

    // A visible step marks it; a smaller one does not.
    objAMBIENT a, b;
    b.colours[3][2] = 0.5f / 255.0f / 0.11f;
    EXPECT_NEAR(objAMBIENT::MaxLumaDelta(a, b), 0.5f / 255.0f, 1e-7f);
    b.colours[3][3] = 100.0f;   // the fourth component does not count
    EXPECT_NEAR(objAMBIENT::MaxLumaDelta(a, b), 0.5f / 255.0f, 1e-7f);
}

TEST(Ambient, CubeTexelsEncodeColoursUpTo64)
{
    txmTEXTURE_SW cube("cube", txmFLAG_CUBE);
    ASSERT_TRUE(cube.Create(32, 32, 2, 0, 6, 1));
    float six[6][4] = {};
    objAMBIENT::FillCubeLevel(cube, 0, six);
    for (int f = 0; f < 6; ++f)
        EXPECT_EQ(Texel(cube, f, 0, 16, 16), 0u);   // zero ambient, zero texels

    // +X red 64, +Y green 1: near the centres the face's own side dominates.
    six[0][0] = 64.0f;
    six[2][1] = 1.0f;
    objAMBIENT::FillCubeLevel(cube, 0, six);
    const uint32_t xCentre = Texel(cube, 0, 0, 16, 16);
    EXPECT_GE(xCentre >> 24, 253u);            // alpha: about 64 / 64
    EXPECT_GE((xCentre >> 16) & 255u, 253u);   // red about full
    EXPECT_EQ((xCentre >> 8) & 255u, 0u);
    const uint32_t yCentre = Texel(cube, 2, 0, 16, 16);
    const float green = float((yCentre >> 8) & 255u) / 255.0f, alpha = float(yCentre >> 24) / 255.0f;
    EXPECT_NEAR(green * alpha * 64.0f, 1.0f, 0.1f);   // almost the full +Y colour (bytes truncated)
    EXPECT_LE((yCentre >> 16) & 255u, 2u);            // a trace of +X

    // Exactly along +X a colour of 64 encodes alpha 255 and 255.
    float out[4];
    objAMBIENT::Evaluate({1.0f, 0.0f, 0.0f}, six, out);
    EXPECT_EQ(out[0], 64.0f);
    EXPECT_EQ(out[1], 0.0f);
    txmTEXTURE_SW small("small", txmFLAG_CUBE);
    ASSERT_TRUE(small.Create(1, 1, 1, 0, 6, 1));
    float flat[6][4] = {};
    for (auto& c : flat)
        c[2] = 64.0f;   // blue 64 on every side: every direction gives 64
    objAMBIENT::FillCubeLevel(small, 0, flat);
    // Alpha and blue 255: the texel's direction is normalised within the
    // estimate's error, which can leave 64 a trace below and the truncated
    // byte one step short.
    const uint32_t blue = Texel(small, 3, 0, 0, 0);
    EXPECT_EQ(blue & 0x00FFFF00u, 0u);
    EXPECT_GE(blue >> 24, 254u);
    EXPECT_GE(blue & 255u, 254u);
}

TEST(Ambient, ManagerCubesAndTheirRefresh)
{
    objLIGHT_MNG mng;
    mng.Init();
    txmTEXTURE* cube = mng.GetAmbientCube(0);
    ASSERT_NE(cube, nullptr);
    EXPECT_STREQ(cube->GetName().CStr(), "__AMBIENT_CUBE__0");
    EXPECT_EQ(cube->GetWidth(), 32);
    EXPECT_EQ(cube->mipLevels, 2);
    EXPECT_EQ(cube->faces, 6);
    EXPECT_EQ(cube->flags & 0x10C0u, 0x10C0u);
    objAMBIENT value;
    value.colours[objAMBIENT::kOutdoor + 2][1] = 1.0f;   // outdoor +Y
    value.colours[objAMBIENT::kIndoor + 2][0] = 1.0f;    // indoor +Y
    mng.SetAmbient(0, value, true);
    mng.Snapshot();
    EXPECT_FALSE(mng.IsAmbientChanged(0));
    EXPECT_GT((Texel(*cube, 2, 0, 16, 16) >> 8) & 255u, 0u);   // level 0 outdoor: green
    EXPECT_GT((Texel(*cube, 2, 1, 8, 8) >> 16) & 255u, 0u);    // level 1 indoor: red
    EXPECT_EQ((Texel(*cube, 2, 1, 8, 8) >> 8) & 255u, 0u);
    mng.Shutdown();
    EXPECT_EQ(mng.GetAmbientCube(0), nullptr);
}

// With a video device the cubes are device textures of its texture manager,
// found there by name and written through the device's locks; the light
// manager's release leaves them to the texture manager.
TEST(Ambient, CubesAreDeviceTexturesOfTheTextureManager)
{
    d3d9NULL_SYSTEM* system = new d3d9NULL_SYSTEM({d3d9DefaultNullAdapter()});
    d3dDRIVER* driver = nullptr;
    ASSERT_NO_FATAL_FAILURE(tvxtest::StartNullAdapterDriver(system, driver));
    const int32_t mode = driver->FindBestMode(800, 600);
    ASSERT_TRUE(mode >= 0 && driver->SetMode(mode, nullptr, 0, 0) && driver->Open());
    txmMANAGER* textures = driver->CreateTextureManager();
    ASSERT_NE(textures, nullptr);
    txmSetManager(textures);
    {
        objLIGHT_MNG mng;
        mng.Init();
        txmTEXTURE* cube = mng.GetAmbientCube(1);
        ASSERT_NE(dynamic_cast<txmD3D_TEX*>(cube), nullptr);
        EXPECT_EQ(textures->FindTexture("__AMBIENT_CUBE__1"), cube);
        EXPECT_NE(cube->deviceTexture, nullptr);
        EXPECT_EQ(cube->faces, 6);
        EXPECT_EQ(cube->mipLevels, 2);
        objAMBIENT value;
        value.colours[objAMBIENT::kOutdoor + 0][2] = 1.0f;   // outdoor +X blue
        mng.SetAmbient(1, value, true);
        mng.Snapshot();
        const uint32_t texel = Texel(*cube, 0, 0, 16, 16);
        EXPECT_GT(texel & 255u, 0u);
        EXPECT_EQ((texel >> 16) & 255u, 0u);
        mng.Shutdown();
        EXPECT_EQ(textures->FindTexture("__AMBIENT_CUBE__1"), cube);   // still the manager's
    }
    txmSetManager(nullptr);
    delete textures;
    delete driver;
    EXPECT_EQ(system->LiveObjects(), 0u);
    system->Release();
}

}   // namespace
