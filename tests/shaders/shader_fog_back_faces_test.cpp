// A fog volume's back faces drawn beside the depth pre-pass, on the device:
// into the top left of a third target bound beside the pre-pass's two,
// written by that draw alone, then read by the volume's fog over their
// share of it; against the same faces in a quarter-size target of their
// own, as the scene pipeline draws them without the pre-pass's targets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/pass/vid_pass_fog.h"
#include "engine/pass/vid_pass_zfill.h"
#include "tests/shaders/shader_pass_draw.h"

namespace {

using tvxtest::KIND_RECORD;
using tvxtest::PASS_VERTEX;
using tvxtest::PASS_VIEW;

class FogBackFaces : public tvxtest::ShaderPassDraw {
protected:
    // The back faces' own size: a quarter of the fixture's each way.
    static constexpr uint32_t kQuarterW = kWidth / 4, kQuarterH = kHeight / 4;

    void TearDown() override
    {
        if (m_third) {
            gDevice->SetRenderTarget(2, nullptr);
            m_third->Release();
            m_third = nullptr;
        }
        ShaderPassDraw::TearDown();
    }

    // The box of the fog volume: half size 1.5, six units ahead and a unit
    // down of the camera at the origin.
    PASS_VIEW Box() const
    {
        PASS_VIEW box;
        box.viewProjection = Camera(0.0f);
        for (int i = 0; i < 3; ++i)
            box.world.m[i][i] = 1.5f;
        box.world.m[1][3] = -1.0f, box.world.m[2][3] = 6.0f;
        return box;
    }
    // The cube's faces turned the other way: the faces away from the
    // camera are then the ones the depth record's culling keeps.
    static std::vector<PASS_VERTEX> FarFaces()
    {
        std::vector<PASS_VERTEX> faces = Cube();
        for (size_t i = 0; i + 2 < faces.size(); i += 3)
            std::swap(faces[i + 1], faces[i + 2]);
        return faces;
    }
    // The view depths of an R32F image.
    static std::vector<float> Floats(const tvxtest::IMAGE& image)
    {
        std::vector<float> values(image.pixels.size());
        std::memcpy(values.data(), image.pixels.data(), values.size() * 4);
        return values;
    }
    // Whether two view depths agree to the rasteriser's precision (a
    // device need not interpolate two draws to the last bit alike).
    static bool SameDepth(uint32_t a, uint32_t b)
    {
        float x = 0.0f, y = 0.0f;
        std::memcpy(&x, &a, 4);
        std::memcpy(&y, &b, 4);
        return std::fabs(x - y) <= 1e-5f * std::max(1.0f, std::fabs(x));
    }
    // The pixels of two R32F images whose depths differ past that.
    static int DepthsApart(const tvxtest::IMAGE& a, const tvxtest::IMAGE& b)
    {
        int apart = 0;
        for (size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i)
            apart += SameDepth(a.pixels[i], b.pixels[i]) ? 0 : 1;
        return apart + int(a.pixels.size() > b.pixels.size() ? a.pixels.size() - b.pixels.size()
                                                             : b.pixels.size() - a.pixels.size());
    }
    // The largest difference of a channel between two A8R8G8B8 images of
    // one size (256 when their sizes differ).
    static int LevelsApart(const tvxtest::IMAGE& a, const tvxtest::IMAGE& b)
    {
        if (a.pixels.size() != b.pixels.size())
            return 256;
        int most = 0;
        for (size_t i = 0; i < a.pixels.size(); ++i)
            for (int shift = 0; shift < 32; shift += 8)
                most = std::max(most, std::abs(int(a.pixels[i] >> shift & 0xFFu) - int(b.pixels[i] >> shift & 0xFFu)));
        return most;
    }
    // The fog of the volume (seen from outside) over a cleared target, its
    // back faces read from `back` over `share` of it.
    tvxtest::IMAGE VolumeFog(txmTEXTURE* back, float share)
    {
        gDevice->SetRenderTarget(1, nullptr);
        gDevice->SetRenderTarget(2, nullptr);
        Target(0xFF000000u);
        const vidPASS_KIND& fog = *static_cast<const vidPASS_KIND*>(vidGetPassFog());
        KIND_RECORD<vidPASS_FOG_PARAMS> volume(fog);
        volume->pass = vidFOG_PASS_VOLUME_MASK;
        volume->tex1.Assign(FloatTexture("fog_back_scene", 1, 1, {0.0f}));
        volume->tex2.Assign(back);
        volume->tex3.Assign(Texture("fog_back_integral", 1, 1, {0xFFFFFFFFu}));
        volume->backShare[0] = volume->backShare[1] = share;
        vidFOG_VOLUME& v = volume->fogVolume;
        const float axes[3][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
        std::memcpy(v.vx, axes[0], 16), std::memcpy(v.vy, axes[1], 16), std::memcpy(v.vz, axes[2], 16);
        const float centre[4] = {0.0f, -1.0f, 6.0f, 1.0f};
        std::memcpy(v.center, centre, 16);
        for (int i = 0; i < 4; ++i)
            v.divHalfSize[i] = i < 3 ? 1.0f / 1.5f : 1.0f, v.densityScale[i] = 1.0f;
        v.density = 0.8f;
        EXPECT_TRUE(Draw(fog, volume.params, Object(vidOBJ_COORD_LOCAL, vidFVF_POSITION), Cube(), Box()));
        return ReadBack();
    }

    d3d9SURFACE* m_third = nullptr;
};

// The pre-pass draws the normals and view depth of an object into its two
// targets with the third bound and left alone; then the back faces go into
// the third target's top left at a quarter of its size, writing it alone:
// the first two hold what they hold without the third, the third's top
// left holds the very depths of a target of their own, and the rest of it
// its clear. The volume's fog reading them there over their share is the
// fog reading a target of their own (each within the device's precision:
// depths to a few parts in a million, colours within a level).
TEST_F(FogBackFaces, BesideThePrePassTheyAreTheDepthsAndFogOfATargetOfTheirOwn)
{
    const vidPASS_KIND& zfill = *static_cast<const vidPASS_KIND*>(vidGetPassZfill());
    const vidPASS_OBJ withNormals = Object(vidOBJ_COORD_LOCAL, vidFVF_POSITION | vidFVF_NORMAL);
    const vidPASS_OBJ positions = Object(vidOBJ_COORD_LOCAL, vidFVF_POSITION);
    vidRENDER_BLOCK depthBlock;
    depthBlock.block = vidBLOCK_DEPTH;
    PASS_VIEW object;
    object.viewProjection = Camera(0.0f);
    object.world.m[0][3] = 1.5f, object.world.m[2][3] = 5.0f;
    KIND_RECORD<vidPASS_ZFILL_PARAMS> prepass(zfill);

    // The faces in a target of their own.
    KIND_RECORD<vidPASS_ZFILL_PARAMS> own(zfill);
    MakeTarget(kQuarterW, kQuarterH, 0x00000000u, D3DFMT_R32F);
    m_interface->ResetCache();
    ASSERT_TRUE(Draw(zfill, own.params, positions, FarFaces(), Box()));
    const tvxtest::IMAGE alone = ReadBack();
    // The centre's ray leaves the box through its far face, 7.5 ahead.
    float centre = 0.0f;
    std::memcpy(&centre, &alone.pixels[size_t(kQuarterH / 2) * kQuarterW + kQuarterW / 2], 4);
    EXPECT_NEAR(centre, 7.5f, 0.01f);

    // The pre-pass's two targets alone.
    Target(0x00000000u);
    SecondTarget(0x00000000u, D3DFMT_R32F);
    ASSERT_TRUE(Draw(zfill, prepass.params, withNormals, Cube(), object, nullptr, depthBlock));
    const tvxtest::IMAGE normalsAlone = ReadBack(), depthAlone = ReadBack(m_second);

    // The same with the third target beside them.
    Target(0x00000000u);
    ASSERT_EQ(gDevice->CreateRenderTarget(kWidth, kHeight, D3DFMT_R32F, D3DMULTISAMPLE_NONE, 0, 0, &m_third), D3D_OK);
    ASSERT_EQ(gDevice->SetRenderTarget(2, m_third), D3D_OK);
    SecondTarget(0x00000000u, D3DFMT_R32F);
    m_interface->SetColorTargets(0x3);
    ASSERT_TRUE(Draw(zfill, prepass.params, withNormals, Cube(), object, nullptr, depthBlock));
    KIND_RECORD<vidPASS_ZFILL_PARAMS> beside(zfill);
    beside->depthInTarget2 = 1;
    m_interface->SetColorTargets(0x4);
    const D3DVIEWPORT9 quarter = {0, 0, kQuarterW, kQuarterH, 0.0f, 1.0f};
    ASSERT_EQ(gDevice->SetViewport(&quarter), D3D_OK);
    ASSERT_TRUE(Draw(zfill, beside.params, positions, FarFaces(), Box()));
    m_interface->SetColorTargets(0xF);
    EXPECT_LE(LevelsApart(ReadBack(), normalsAlone), 1) << tvxtest::GlMessages();
    EXPECT_EQ(DepthsApart(ReadBack(m_second), depthAlone), 0);
    const tvxtest::IMAGE third = ReadBack(m_third);
    int moved = 0, drawnOutside = 0;
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            const uint32_t got = third.pixels[size_t(y) * kWidth + x];
            if (x < kQuarterW && y < kQuarterH)
                moved += SameDepth(got, alone.pixels[size_t(y) * kQuarterW + x]) ? 0 : 1;
            else
                drawnOutside += got != 0u;
        }
    EXPECT_EQ(moved, 0);
    EXPECT_EQ(drawnOutside, 0);

    // The volume's fog through either.
    const tvxtest::IMAGE throughOwn =
        VolumeFog(FloatTexture("fog_back_own", kQuarterW, kQuarterH, Floats(alone)), 1.0f);
    const tvxtest::IMAGE throughBeside =
        VolumeFog(FloatTexture("fog_back_beside", kWidth, kHeight, Floats(third)), 0.25f);
    int fogged = 0;
    for (const uint32_t pixel : throughOwn.pixels)
        fogged += (pixel >> 16 & 0xFFu) != 0u;
    EXPECT_GT(fogged, int(kWidth * kHeight / 20)) << "the volume should cover part of the screen";
    EXPECT_LE(LevelsApart(throughBeside, throughOwn), 1) << tvxtest::GlMessages();
}

}   // namespace
