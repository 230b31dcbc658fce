// Scene lights into shader light records: PackLight's sixteen floats for
// directional, point and spot lights, the fall-off terms, and
// FillLightTable over the light manager's snapshot.

#include "engine/draw/vid_light_pack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/m3d/m3d_camera.h"
#include "engine/obj/obj_light.h"
#include "engine/obj/obj_light_mng.h"
#include "engine/obj/obj_scene_lights.h"
#include "engine/render/rnd_frame.h"

namespace {

// f(x) = k0 / (k1 x^2 + 1) + k2 of the three packed attenuation terms.
double PackedFalloff(const vidLIGHT_RECORD& r, double x) { return r.v[12] / (r.v[13] * x * x + 1.0) + r.v[14]; }

bool IsZeroRecord(const vidLIGHT_RECORD& r)
{
    static const vidLIGHT_RECORD zero;
    return std::memcmp(&r, &zero, sizeof r) == 0;
}

bool IsPaddingRecord(const vidLIGHT_RECORD& r) { return std::memcmp(&r, &vidLightPaddingRecord(), sizeof r) == 0; }

// Scene light record types meet the shader numbering only here: a
// directional record light packs as one (float 3 = 0, no cone).
TEST(LightPack, SceneRecordTypesBecomeShaderTypes)
{
    const int32_t table[][2] = {
        {objLIGHT_REC_POINT, objLIGHT_POINT},
        {objLIGHT_REC_SPOT, objLIGHT_SPOT},
        {objLIGHT_REC_NO_POSITION, objLIGHT_DIRECT},
        {objLIGHT_REC_TUBE, objLIGHT_POINT},
        {objLIGHT_REC_BOX, objLIGHT_POINT},
        {17, objLIGHT_POINT},
        {-1, objLIGHT_POINT},
    };
    for (const auto& row : table)
        EXPECT_EQ(vidShaderLightType(row[0]), row[1]) << row[0];

    objLIGHT_DESC d;
    d.type = vidShaderLightType(objLIGHT_REC_NO_POSITION);
    vidLIGHT_RECORD r;
    PackLight(d, r);
    EXPECT_EQ(r.v[3], 0.0f);
    EXPECT_EQ(r.v[7], 1.0f);
    EXPECT_EQ(r.v[11], 0.0f);
}

}   // namespace

TEST(LightPack, DirectionalLight)
{
    objLIGHT_DESC d;
    d.type = objLIGHT_DIRECT;
    d.matrix.m[2][0] = 0.0f;
    d.matrix.m[2][1] = 0.0f;
    d.matrix.m[2][2] = 2.0f;   // normalised when packed
    d.matrix.SetTranslation(5.0f, 6.0f, 7.0f);
    d.coneAngle = 30.0f;
    d.coneFactor = 0.5f;
    vidLIGHT_RECORD r;
    PackLight(d, r);
    const float expected[16] = {0, 0, -1, 0, 1, 1, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(r.v[i], expected[i]) << i;

    // A direction too short to normalise points up.
    d.matrix.m[2][2] = 0.0f;
    PackLight(d, r);
    EXPECT_FLOAT_EQ(r.v[1], -1.0f);
    EXPECT_FLOAT_EQ(r.v[9], 1.0f);
}

TEST(LightPack, PointLightColourAndFalloff)
{
    objLIGHT_DESC d;
    d.type = objLIGHT_POINT;
    d.matrix.SetTranslation(1.0f, 2.0f, 3.0f);
    d.r = 1.0f;
    d.g = 0.5f;
    d.b = 0.25f;
    d.intensity[0] = 2.0f;
    d.intensity[1] = 3.0f;
    d.baseRadius = 5.0f;
    d.startRadius = 2.0f;
    d.radiusFactor[0] = 4.0f;
    d.radiusFactor[1] = 0.5f;   // range 10, start 4
    d.coneAngle = 40.0f;        // no cone for a point light
    vidLIGHT_RECORD r;
    PackLight(d, r);
    EXPECT_FLOAT_EQ(r.v[0], 1.0f);
    EXPECT_FLOAT_EQ(r.v[1], 2.0f);
    EXPECT_FLOAT_EQ(r.v[2], 3.0f);
    EXPECT_FLOAT_EQ(r.v[3], 1.0f);
    EXPECT_FLOAT_EQ(r.v[4], 6.0f);
    EXPECT_FLOAT_EQ(r.v[5], 3.0f);
    EXPECT_FLOAT_EQ(r.v[6], 1.5f);
    EXPECT_FLOAT_EQ(r.v[15], 0.3f * 6.0f + 0.59f * 3.0f + 0.11f * 1.5f);
    EXPECT_FLOAT_EQ(r.v[7], 1.0f);
    EXPECT_FLOAT_EQ(r.v[11], 0.0f);
    // Full strength up to the start distance, none at the range.
    EXPECT_NEAR(PackedFalloff(r, 4.0), 1.0, 1e-5);
    EXPECT_NEAR(PackedFalloff(r, 10.0), 0.0, 1e-5);
    EXPECT_GT(PackedFalloff(r, 7.0), 0.0);
    EXPECT_LT(PackedFalloff(r, 7.0), 1.0);

    // Without a start distance the curve is 1 at the light and not rescaled.
    d.startRadius = 0.0f;
    PackLight(d, r);
    EXPECT_NEAR(PackedFalloff(r, 0.0), 1.0, 1e-6);
    EXPECT_NEAR(r.v[12], 1.5, 1e-6);
    EXPECT_NEAR(r.v[14], -0.5, 1e-6);

    // A light of range 0 lights nothing, and its terms stay finite.
    d.baseRadius = 0.0f;
    PackLight(d, r);
    for (int i = 12; i < 15; ++i)
        EXPECT_EQ(r.v[i], 0.0f) << i;
}

TEST(LightPack, SpotConeTerms)
{
    objLIGHT_DESC d;
    d.type = objLIGHT_SPOT;
    d.coneAngle = 60.0f;
    d.coneFactor = 0.5f;
    d.matrix.m[2][0] = 1.0f;
    d.matrix.m[2][1] = 0.0f;
    d.matrix.m[2][2] = 0.0f;
    vidLIGHT_RECORD r;
    PackLight(d, r);
    const double kDeg = 3.14159265358979323846 / 180.0;
    // cos(angle) x scale + offset: 0 at half the outer cone, 1 at half the
    // inner one.
    EXPECT_NEAR(std::cos(30.0 * kDeg) * r.v[11] + r.v[7], 0.0, 1e-4);
    EXPECT_NEAR(std::cos(15.0 * kDeg) * r.v[11] + r.v[7], 1.0, 1e-4);
    EXPECT_FLOAT_EQ(r.v[8], 1.0f);
    EXPECT_FLOAT_EQ(r.v[3], 1.0f);
}

TEST(LightPack, FillLightTableFromTheSnapshot)
{
    ASSERT_TRUE(objLIGHT_MNG::Create());
    objLIGHT_MNG& mng = *objLIGHT_MNG::Get();
    m3dCAMERA camera;
    camera.BuildFrustum();
    rndFRAME frame;
    frame.cameraCount = 1;
    frame.cameras[0].camera = &camera;
    std::vector<objLIGHT*> held;
    auto make = [&](bool shadow, float distance, float red) {
        objLIGHT* l = shadow ? mng.CreateShadowLight() : mng.CreateLight();
        held.push_back(l);
        l->SetFlags(true, 0x1);
        l->desc->hasRange = 0;
        l->desc->r = red;
        l->desc->shadowLimit = 2;   // both shadow lights of one priority
        l->desc->matrix.SetTranslation(0.0f, 0.0f, -distance);
        return l;
    };
    make(true, 1.0f, 0.5f);
    make(true, 2.0f, 0.25f);
    make(false, 3.0f, 1.0f);
    make(false, 4.0f, 2.0f);
    make(false, 5.0f, 3.0f);
    mng.SelectLights(frame);
    mng.Snapshot();
    ASSERT_EQ(mng.GetShadowSnapshot(0).count, 2);
    ASSERT_EQ(mng.GetLightSnapshot(0).count, 3);

    // Something left from an earlier fill is cleared.
    vidLIGHT_TABLE& table = vidGetLightTable();
    table.second[1][20].v[5] = 9.0f;
    FillLightTable(2);
    EXPECT_EQ(table.groupCount, 2);
    EXPECT_EQ(table.firstCount[0], 2);
    EXPECT_EQ(table.secondCount[0], 3);
    EXPECT_EQ(table.firstCount[1], 0);
    EXPECT_EQ(table.secondCount[1], 0);
    for (int k = 0; k < vidLIGHT_PLACES; ++k) {
        vidLIGHT_RECORD expected;
        if (k < 2)
            PackLight(mng.GetShadowSnapshot(0).desc[k], expected);
        else if (k < 4)
            expected = vidLightPaddingRecord();
        EXPECT_EQ(std::memcmp(&table.first[0][k], &expected, sizeof expected), 0) << "first " << k;
        expected = vidLIGHT_RECORD{};
        if (k < 3)
            PackLight(mng.GetLightSnapshot(0).desc[k], expected);
        else if (k < 25)
            expected = vidLightPaddingRecord();
        EXPECT_EQ(std::memcmp(&table.second[0][k], &expected, sizeof expected), 0) << "second " << k;
        // The second group has no lights: padding only.
        EXPECT_TRUE(k < 4 ? IsPaddingRecord(table.first[1][k]) : IsZeroRecord(table.first[1][k])) << k;
        EXPECT_TRUE(k < 25 ? IsPaddingRecord(table.second[1][k]) : IsZeroRecord(table.second[1][k])) << k;
    }
    EXPECT_FLOAT_EQ(table.first[0][1].v[4], 0.25f);
    EXPECT_FLOAT_EQ(table.second[0][2].v[4], 3.0f);

    // Group counts outside 0-2 are clamped; no group leaves every place zero.
    FillLightTable(7);
    EXPECT_EQ(table.groupCount, 2);
    FillLightTable(-1);
    EXPECT_EQ(table.groupCount, 0);
    EXPECT_EQ(table.firstCount[0], 0);
    EXPECT_TRUE(IsZeroRecord(table.first[0][0]));
    EXPECT_TRUE(IsZeroRecord(table.second[0][0]));

    for (objLIGHT* l : held)
        l->Release();
    objLIGHT_MNG::Destroy();
}
