// Shadow light records: filling from a light, matching static records, map
// size classes, directional splits, filter factors and the adaptive filter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/obj/obj_light.h"
#include "engine/render/gsr_shadow_light.h"

namespace {

// Position goes into row 3 of the matrix, its translation row. The name is "lamp" for every light
// made here, and the name matching further down depends on that.
objLIGHT_DESC Light(int32_t type, const m3dV& position)
{
    objLIGHT_DESC desc;
    desc.type = type;
    desc.name = dsSTRING("lamp");
    desc.matrix.m[3][0] = position.x;
    desc.matrix.m[3][1] = position.y;
    desc.matrix.m[3][2] = position.z;
    desc.baseRadius = 10.0f;
    return desc;
}

// Goes through FromLight instead of filling the record by hand, so the values compared below have
// already been through its clamps. Left out, the shadow settings are a default objLIGHT_SHADOW.
gsSM_LIGHT Record(int32_t type, const m3dV& position, const objLIGHT_SHADOW& shadow = {})
{
    objLIGHT_DESC desc = Light(type, position);
    desc.shadow = shadow;
    gsSM_LIGHT record;
    record.FromLight(desc);
    return record;
}

}   // namespace

TEST(ShadowLight, DefaultRecordAndKindsOfLightTypes)
{
    const gsSM_LIGHT light;
    EXPECT_NEAR(light.direction.Length(), 1.0f, 1e-6f);
    // The default direction is (±0.35, -0.9, ±0.25) normalised: 0.81 and 0.0625 are the squares of
    // 0.9 and 0.25, the length is about 0.9975, and y comes out near -0.902.
    EXPECT_NEAR(light.direction.y, -0.9f / std::sqrt(0.35f * 0.35f + 0.81f + 0.0625f), 1e-6f);
    EXPECT_EQ(light.kind, gsSM_KIND_NONE);
    EXPECT_EQ(light.staticIndex, -1);
    EXPECT_EQ(gsSmKindOfLightType(objLIGHT_DIRECT), gsSM_KIND_DIRECTIONAL);
    EXPECT_EQ(gsSmKindOfLightType(objLIGHT_POINT), gsSM_KIND_POINT);
    EXPECT_EQ(gsSmKindOfLightType(objLIGHT_SPOT), gsSM_KIND_SPOT);
    EXPECT_EQ(gsSmKindOfLightType(objLIGHT_NO_ATTENUATION), gsSM_KIND_NONE);
    EXPECT_EQ(gsSmMapSize(0), 1024);
    EXPECT_EQ(gsSmMapSize(3), 384);
    // An index past the last class, 4, gives the smallest map rather than reading beyond the
    // sizes.
    EXPECT_EQ(gsSmMapSize(9), 256);
}

TEST(ShadowLight, FromLightClampsTheLightsValues)
{
    objLIGHT_DESC desc = Light(objLIGHT_SPOT, {1, 2, 3});
    // The radius is multiplied by its factor before the limit applies: 4000 x 2 = 8000, cut to
    // 5000.
    desc.baseRadius = 4000.0f;
    desc.radiusFactor[0] = 2.0f;
    desc.coneAngle = 170.0f;
    desc.startRadius = 3000.0f;
    desc.r = 0.5f;
    desc.intensity[0] = 2.0f;
    desc.intensity[1] = 3.0f;
    objLIGHT_SHADOW& shadow = desc.shadow;
    shadow.sizeIndex = 9;
    shadow.shadowDistance = 2000.0f;
    shadow.splitCount = 6;
    shadow.nearDistance = 0.01f;
    gsSM_LIGHT light;
    light.FromLight(desc);
    EXPECT_EQ(light.kind, gsSM_KIND_SPOT);
    EXPECT_STREQ(light.name, "lamp");
    EXPECT_FLOAT_EQ(light.range, 5000.0f);
    EXPECT_FLOAT_EQ(light.boundingRadius, 5000.0f);
    // The cone is given in degrees and stored in radians: 170 is cut to 140, about 2.443.
    EXPECT_NEAR(light.coneAngle, 140.0f * 0.017453292f, 1e-6f);
    // The two intensity factors multiply, 2 x 3 = 6, and the colour carries the product: red 0.5 x
    // 6 = 3.
    EXPECT_FLOAT_EQ(light.intensity, 6.0f);
    EXPECT_FLOAT_EQ(light.colour.x, 3.0f);
    // The inner range stays 0.1 below the clamped range, so the two never meet and a falloff
    // between them keeps some width.
    EXPECT_FLOAT_EQ(light.innerRange, 4999.9f);
    EXPECT_EQ(light.sizeIndex, 4);
    EXPECT_FLOAT_EQ(light.shadowDistance, 1000.0f);
    EXPECT_EQ(light.splitCount, 5);
    EXPECT_FLOAT_EQ(light.nearDistance, 0.02f);
    EXPECT_EQ(light.valid, 1);

    // The limits depend on the kind: a point light's 4 splits become 2, where the spot above was
    // allowed 5, and a shadow distance of 1 is raised to 5.
    objLIGHT_SHADOW near;
    near.shadowDistance = 1.0f;
    near.splitCount = 4;
    const gsSM_LIGHT point = Record(objLIGHT_POINT, {0, 0, 0}, near);
    EXPECT_EQ(point.splitCount, 2);
    EXPECT_FLOAT_EQ(point.shadowDistance, 5.0f);
    EXPECT_FLOAT_EQ(point.nearDistance, 1.0f);
}

TEST(ShadowLight, PointLightMatchesWithinOneUnitAndItsStoredRange)
{
    gsSM_STATIC_LIGHT stored;
    stored.DescribeFrom(Record(objLIGHT_POINT, {10, 0, 0}));
    // 0.9 away still matches and 1.1 does not; a spot light at the very same position fails on its
    // kind alone.
    EXPECT_TRUE(stored.Matches(Record(objLIGHT_POINT, {10.9f, 0, 0})));
    EXPECT_FALSE(stored.Matches(Record(objLIGHT_POINT, {11.1f, 0, 0})));
    EXPECT_FALSE(stored.Matches(Record(objLIGHT_SPOT, {10, 0, 0})));
    gsSM_LIGHT wider = Record(objLIGHT_POINT, {10, 0, 0});
    wider.range = stored.range + 0.2f;
    EXPECT_FALSE(stored.Matches(wider));
    wider.range = stored.range + 0.05f;
    EXPECT_TRUE(stored.Matches(wider));
}

TEST(ShadowLight, DirectionalAndSpotLightsMatchWithinAThousandth)
{
    gsSM_STATIC_LIGHT sun;
    sun.DescribeFrom(Record(objLIGHT_DIRECT, {0, 0, 0}));
    // A directional light has no meaningful position, so 500 units of offset must not break the
    // match; only its direction counts.
    gsSM_LIGHT turned = Record(objLIGHT_DIRECT, {500, 0, 0});
    EXPECT_TRUE(sun.Matches(turned));
    turned.direction.x += 0.002f;
    EXPECT_FALSE(sun.Matches(turned));

    gsSM_STATIC_LIGHT spot;
    spot.DescribeFrom(Record(objLIGHT_SPOT, {1, 1, 1}));
    gsSM_LIGHT cone = Record(objLIGHT_SPOT, {1, 1, 1});
    EXPECT_TRUE(spot.Matches(cone));
    cone.coneAngle += 0.002f;
    EXPECT_FALSE(spot.Matches(cone));
}

TEST(ShadowLight, NameOnlyMatchKeepsTheDynamicMap)
{
    dsVECTOR<gsSM_STATIC_LIGHT*> records;
    gsSM_STATIC_LIGHT byName;
    byName.DescribeFrom(Record(objLIGHT_POINT, {100, 0, 0}));
    // At 100 units this record cannot match by position, and the different case shows that names
    // are compared without regard to it.
    std::strcpy(byName.name, "LAMP");
    byName.dynamicFlag = 1;
    gsSM_STATIC_LIGHT fixed;
    fixed.DescribeFrom(Record(objLIGHT_POINT, {0, 0, 0}));
    records.Push(&byName);
    records.Push(&fixed);

    gsSM_LIGHT moved = Record(objLIGHT_POINT, {0, 0, 0});
    gsSmLinkStaticLight(moved, records);
    // Record 1 lies exactly at the light, yet the named record 0 wins. Its dynamic flag carries
    // over, so the light still asks for a dynamic map.
    EXPECT_EQ(moved.staticIndex, 0);
    EXPECT_EQ(moved.noStaticRecord, 0);
    EXPECT_EQ(moved.needsDynamicMap, 1);

    std::strcpy(byName.name, "other");
    // Linking the same light again must overwrite both the index and the dynamic flag left by the
    // first call.
    gsSmLinkStaticLight(moved, records);
    EXPECT_EQ(moved.staticIndex, 1);
    EXPECT_EQ(moved.needsDynamicMap, 0);

    // 50 units from either record and with no name in common, so nothing links and the light falls
    // back to a dynamic map.
    gsSM_LIGHT far = Record(objLIGHT_POINT, {50, 0, 0});
    gsSmLinkStaticLight(far, records);
    EXPECT_EQ(far.staticIndex, -1);
    EXPECT_EQ(far.noStaticRecord, 1);
    EXPECT_EQ(far.needsDynamicMap, 1);
    // The vector holds addresses of locals that are destroyed before it, so it is emptied first.
    records.Clear();
}

TEST(ShadowLight, ResolutionSettingBoundsTheMapSize)
{
    for (int32_t index = 0; index <= 4; ++index) {
        for (bool two : {false, true}) {
            // Setting 2 forces the smallest map whatever the light asks for; setting 1 caps it at
            // 512.
            EXPECT_EQ(gsSmMapSize(gsSmSizeIndex(index, two, 2)), 256);
            EXPECT_LE(gsSmMapSize(gsSmSizeIndex(index, two, 1)), 512);
        }
    }
    EXPECT_EQ(gsSmSizeIndex(0, false, 0), 0);
    // With the flag set the light drops one class, 0 to 1, but class 4 has nothing below it and
    // stays.
    EXPECT_EQ(gsSmSizeIndex(0, true, 0), 1);
    EXPECT_EQ(gsSmSizeIndex(4, true, 0), 4);

    gsSM_LIGHT light = Record(objLIGHT_POINT, {0, 0, 0});
    light.sizeIndex = 0;
    light.boundingRadius = 10.0f;
    // r = max(15, 0 + 10) = 15; 1.5 x 20 / 15 = 2.
    EXPECT_EQ(gsSmSizeIndexByDistance(light, 20.0f, false, 0), 2);
    // 1.5 x 1e30 / 15 is far beyond an int32_t, so the result has to be limited to class 4 without
    // overflowing on the way.
    EXPECT_EQ(gsSmSizeIndexByDistance(light, 1e30f, false, 0), 4);
}

TEST(ShadowLight, DirectionalSplitCountFollowsTheShadowDistance)
{
    gsSM_LIGHT sun = Record(objLIGHT_DIRECT, {0, 0, 0});
    struct CASE {
        int32_t count;
        float distance;
        int32_t splits;
    };
    // A count of -1 leaves the choice to the distance, with 150 still giving 4 splits; 0 and 3 are
    // explicit and returned whatever the distance.
    for (const CASE c : {CASE{-1, 150.0f, 4}, CASE{-1, 151.0f, 5}, CASE{0, 150.0f, 0}, CASE{3, 500.0f, 3}}) {
        sun.splitCount = c.count;
        sun.shadowDistance = c.distance;
        EXPECT_EQ(gsSmSplitCount(sun), c.splits) << c.count << " " << c.distance;
    }

    // Four splits have five ends, so six entries leave room for the maximum of five splits. Each
    // end blends a logarithmic step with an even one, which puts the second near 5.24.
    float ends[6];
    gsSmSplitDistances(1.0f, 150.0f, 4, ends);
    EXPECT_FLOAT_EQ(ends[0], 1.0f);
    EXPECT_NEAR(ends[4], 150.0f, 1e-3f);
    // The second end: 0.95 x 150^0.25 + 0.05 x (1 + 149 / 4).
    EXPECT_NEAR(ends[1], 0.95f * std::pow(150.0f, 0.25f) + 0.05f * 38.25f, 1e-4f);
    for (int i = 1; i <= 4; ++i)
        EXPECT_GT(ends[i], ends[i - 1]);
}

TEST(ShadowLight, FilterFactorIsPlainUntilTheSoftFilterIsOn)
{
    gsSM_LIGHT sun = Record(objLIGHT_DIRECT, {0, 0, 0});
    gsSM_LIGHT spot = Record(objLIGHT_SPOT, {0, 0, 0});
    gsSM_LIGHT point = Record(objLIGHT_POINT, {0, 0, 0});
    EXPECT_FLOAT_EQ(gsSmFilterFactor(sun, 0, false), 1.7f);
    EXPECT_FLOAT_EQ(gsSmFilterFactor(point, 2, false), 1.7f);
    EXPECT_NEAR(gsSmFilterFactor(sun, 0, true), 1.0f * 1.7f * 3.0f, 1e-5f);
    EXPECT_NEAR(gsSmFilterFactor(sun, 1, true), 1.6f * 1.7f, 1e-5f);
    EXPECT_NEAR(gsSmFilterFactor(sun, 6, true), 1.1f * 1.7f, 1e-5f);
    EXPECT_NEAR(gsSmFilterFactor(spot, 0, true), 2.0f * 1.7f, 1e-5f);
    EXPECT_NEAR(gsSmFilterFactor(point, 0, true), 2.7f * 1.7f, 1e-5f);
    // The light's own blur scale multiplies in: 2.0 x 0.5 x 1.7 = 1.7.
    spot.blurScale = 0.5f;
    EXPECT_NEAR(gsSmFilterFactor(spot, 1, true), 1.7f, 1e-5f);
}

TEST(ShadowLight, SimpleFilterSwitchesOnBelowZeroAndOffPastFifty)
{
    gsSM_ADAPTIVE adaptive;
    // The counter starts at 50 and each slow frame takes one off, so fifty steps reach 0 without
    // switching. The next slow one would go below zero: it switches the filter and the counter
    // stays at 0.
    for (int i = 0; i < 50; ++i)
        adaptive.Step(20.0f);
    EXPECT_EQ(adaptive.counter, 0);
    EXPECT_FALSE(adaptive.simpleFilter);
    adaptive.Step(27.0f);
    EXPECT_TRUE(adaptive.simpleFilter);
    EXPECT_EQ(adaptive.counter, 0);
    // Going back takes as long: fifty fast frames refill the counter to 50, and the one after that
    // switches the simple filter off. The gap keeps a frame rate near the limit from flipping the
    // filter every frame.
    for (int i = 0; i < 50; ++i)
        adaptive.Step(30.0f);
    EXPECT_EQ(adaptive.counter, 50);
    EXPECT_TRUE(adaptive.simpleFilter);
    adaptive.Step(30.0f);
    EXPECT_FALSE(adaptive.simpleFilter);
    EXPECT_EQ(adaptive.counter, 50);
}
