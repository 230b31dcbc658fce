// The high-dynamic-range module: parameters and presets, the exposure from a
// measured pixel count, the exposure constants and the colour encodings.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/picture/pct_header.h"
#include "engine/postproc/gsr_hdr_state.h"
#include "engine/ps/ps_loader.h"
#include "engine/render/gsr_hdr.h"

namespace {

// The loader lives only for this call, so every test relies on the returned section staying
// readable after the loader is gone.
psSECTION Parse(const char* text)
{
    psLOADER loader;
    return loader.ParseText(dsSTRING(text), "hdr_data", "", "mem");
}

// The values differ from the defaults and from one another, so a key read into the wrong field
// shows up. Of the gammas only gamma_g is given, which lets a test see that the others keep 1. The
// curve is linear from 0.5 at luminance 0 to 2.5 at 100. Keep the spelling of streak_intencity:
// the reader fills streakIntensity from exactly this key.
constexpr const char* kBase = "hdr = { adaptation_speed = 0.5\n white_point = 2\n blue_shift_point = 0.25\n"
                              " blue_shift_amount = 0.75\n gamma_g = 2.2\n auto_exposure_spline = \"0;0.5|100;2.5\" }\n"
                              "bloom = { bloom_point = 0.8\n bloom_intensity2_bl = 3 }\n"
                              "streak = { streak_intencity = 4 }\n";

}   // namespace

TEST(HdrParams, MissingSectionGivesDefaultsAndTheKeysAreReadFromTheirSubSections)
{
    gsrHDR_PARAMS block;
    // A stale value put in beforehand: reading an empty section has to overwrite the block, not
    // merely skip the absent keys.
    block.whitePoint = 9.0f;
    gsrHdrReadParams(psSECTION(), block);
    EXPECT_EQ(block.whitePoint, 0.0f);
    EXPECT_EQ(block.gamma[0], 1.0f);
    EXPECT_EQ(block.gamma[1], 1.0f);
    EXPECT_EQ(block.gamma[2], 1.0f);
    EXPECT_EQ(block.gamma[3], 0.0f);
    EXPECT_FALSE(block.exposureCurve);
    EXPECT_EQ(block.ExposureKey(37.0f), 1.0f);   // no curve: key 1

    gsrHdrReadParams(Parse(kBase), block);
    EXPECT_FLOAT_EQ(block.adaptationSpeed, 0.5f);
    EXPECT_FLOAT_EQ(block.whitePoint, 2.0f);
    EXPECT_FLOAT_EQ(block.gamma[1], 2.2f);
    EXPECT_FLOAT_EQ(block.gamma[0], 1.0f);
    EXPECT_FLOAT_EQ(block.bloomPoint, 0.8f);
    EXPECT_FLOAT_EQ(block.bloomIntensity2Bl, 3.0f);
    EXPECT_FLOAT_EQ(block.streakIntensity, 4.0f);
    ASSERT_TRUE(block.exposureCurve);
    // Halfway along the curve: 0.5 + (2.5 - 0.5) * 50 / 100 = 1.5.
    EXPECT_NEAR(block.ExposureKey(50.0f), 1.5f, 1e-5f);

    // A key in the wrong sub-section is not read.
    gsrHdrReadParams(Parse("hdr = { bloom_point = 5 }\n"), block);
    // The block still held 0.8 from the read before, so 0 also shows that each read starts again
    // from the defaults.
    EXPECT_EQ(block.bloomPoint, 0.0f);
}

TEST(HdrPresets, BaseWithoutPresetsEarlierOfTwoNamesAndSelectionAtTheNextFrame)
{
    gsrHDR hdr;
    hdr.SetBaseSection(Parse(kBase));

    // No instance tagged: the base parameters, and a script request does nothing.
    objSCENE scene;
    // This instance has a name but no property text, so collecting makes no preset of it and the
    // later request for "lamp" finds nothing.
    objINSTANCE* plain = scene.CreateInstance(nullptr, nullptr);
    ASSERT_NE(plain, nullptr);
    plain->SetName("lamp");
    hdr.CollectPresets(&scene);
    EXPECT_EQ(hdr.GetCurrentIndex(), gsrHDR::NO_PRESET);
    EXPECT_FLOAT_EQ(hdr.GetParams().whitePoint, 2.0f);
    hdr.RequestPresetByName("lamp");
    hdr.ApplyPendingSelection();
    EXPECT_EQ(hdr.GetCurrentIndex(), gsrHDR::NO_PRESET);

    // Presets are numbered in the order they are added: the two "cave" entries become 0 and 1,
    // "sky" becomes 2.
    hdr.AddPreset(Parse("hdr = { white_point = 5 }\n"), "cave");
    hdr.AddPreset(Parse("hdr = { white_point = 7 }\n"), "cave");
    hdr.AddPreset(Parse("bloom = { bloom_point = 3 }\n"), "sky");
    // Selecting by index takes effect at once, whereas a request by name waits for
    // ApplyPendingSelection.
    hdr.SelectPreset(0);
    EXPECT_FLOAT_EQ(hdr.GetParams().whitePoint, 5.0f);
    EXPECT_FLOAT_EQ(hdr.GetParams().adaptationSpeed, 0.5f);   // from the base

    hdr.RequestPresetByName("sky");
    EXPECT_EQ(hdr.GetCurrentIndex(), 0);   // not before the next frame
    hdr.ApplyPendingSelection();
    EXPECT_EQ(hdr.GetCurrentIndex(), 2);
    EXPECT_FLOAT_EQ(hdr.GetParams().bloomPoint, 3.0f);
    // White point is 2 again, not the 5 of the preset selected before: each selection is laid over
    // the base, never over the previous preset.
    EXPECT_FLOAT_EQ(hdr.GetParams().whitePoint, 2.0f);

    hdr.RequestPresetByName("cave");
    hdr.ApplyPendingSelection();
    EXPECT_EQ(hdr.GetCurrentIndex(), 0);   // the earlier of the two
    hdr.RequestPresetByName("Cave");       // exact case only
    hdr.ApplyPendingSelection();
    // A name that matches no preset leaves the current selection alone; it does not fall back to
    // the base.
    EXPECT_EQ(hdr.GetCurrentIndex(), 0);

    // An index past the last preset (here 2), unlike an unknown name, does drop the selection and
    // bring back the base parameters.
    hdr.SelectPreset(9);
    EXPECT_EQ(hdr.GetCurrentIndex(), gsrHDR::NO_PRESET);
    EXPECT_FLOAT_EQ(hdr.GetParams().whitePoint, 2.0f);
}

TEST(HdrPresets, TaggedInstancesBecomePresetsThatOutliveTheirInstanceAndTheBase)
{
    gsrHDR hdr;
    hdr.SetBaseSection(Parse(kBase));
    objSCENE scene;
    objINSTANCE* tagged = scene.CreateInstance(nullptr, nullptr);
    ASSERT_NE(tagged, nullptr);
    tagged->SetName("dusk");
    // This property text is what makes CollectPresets take the instance, and its params then
    // become the preset's section.
    tagged->SetPropertyText(dsSTRING("type=hdr_global"));
    tagged->SetParams(Parse("hdr = { white_point = 6 }\n"));
    hdr.CollectPresets(&scene);
    ASSERT_EQ(hdr.GetPresetCount(), 1);
    // Collecting also selects: with one preset found, index 0 is current without any request.
    EXPECT_EQ(hdr.GetCurrentIndex(), 0);
    EXPECT_FLOAT_EQ(hdr.GetParams().whitePoint, 6.0f);

    // The preset keeps its own name and the current block its own reference
    // on the curve.
    scene.RemoveInstance(tagged);
    // The selection is cleared first, so that reaching index 0 again can only come from finding
    // the name after the instance was removed.
    hdr.SelectPreset(gsrHDR::NO_PRESET);
    hdr.RequestPresetByName("dusk");
    hdr.ApplyPendingSelection();
    EXPECT_EQ(hdr.GetCurrentIndex(), 0);
    // The preset sets only a white point, so this curve is the base's. Holding a reference here
    // keeps it usable after ReleaseParams, which also empties the preset list.
    const dsREF_COUNT_PTR<m3dSPL_LINEAR1D> curve = hdr.GetParams().exposureCurve;
    hdr.ReleaseParams();
    ASSERT_TRUE(curve);
    EXPECT_NEAR(curve->Evaluate(0.0f), 0.5f, 1e-6f);
    EXPECT_EQ(hdr.GetPresetCount(), 0);
}

TEST(HdrExposure, MeasurementFirstFrameHalfCoverageFloorAndAdaptation)
{
    gsrHDR hdr;
    hdr.SetBaseSection(Parse("hdr = { adaptation_speed = 2 }\n"));
    hdr.ResetExposure();

    // First frame after the targets: taken over unfiltered.
    hdr.TakeMeasurement(0, 6554, 0.1f);
    // The measurement is the covered share of 65536 pixels in percent: 100 * 6554 / 65536 =
    // 10.0006.
    EXPECT_NEAR(hdr.GetExposure(0).measured, 10.0f, 0.01f);
    EXPECT_NEAR(hdr.GetExposure(0).adapted, 10.0f, 0.01f);
    EXPECT_NEAR(gsrGetCameraLuminance(0), 10.0f, 0.01f);

    // Half the target or more keeps the adapted value as the measurement.
    for (int32_t pixels : {32768, 65536}) {
        // 32768 is exactly half, so the limit itself already counts as too much coverage.
        hdr.TakeMeasurement(0, pixels, 0.1f);
        EXPECT_NEAR(hdr.GetExposure(0).measured, 10.0f, 0.01f);
        EXPECT_NEAR(hdr.GetExposure(0).adapted, 10.0f, 0.01f);
    }

    // Never below 0.001; the adapted value follows with 1 - e^(-dt/tau).
    hdr.TakeMeasurement(0, 0, 2.0f);
    EXPECT_FLOAT_EQ(hdr.GetExposure(0).measured, gsrHDR::MIN_MEASURED);
    // With dt 2 and tau 2 the step is 1 - e^-1 = 0.632, which takes 10 down to about 3.68.
    const float expected = 10.0f + (1.0f - std::exp(-1.0f)) * (0.001f - 10.0f);
    EXPECT_NEAR(hdr.GetExposure(0).adapted, expected, 1e-3f);

    // The other slot keeps its own state.
    EXPECT_FLOAT_EQ(hdr.GetExposure(1).adapted, 1.0f);
    EXPECT_TRUE(hdr.GetExposure(1).reset);
}

TEST(HdrExposure, ZeroAdaptationSpeedTakesTheMeasurementEvenInAPausedFrame)
{
    gsrHDR hdr;
    hdr.SetBaseSection(psSECTION());
    hdr.ResetExposure();
    hdr.TakeMeasurement(1, 6554, 0.0f);
    // The first measurement used up the reset, so this one goes through the adaptation step with
    // both time and speed 0. A plain dt / tau would be 0 / 0 there, hence the NaN check below.
    hdr.TakeMeasurement(1, 13107, 0.0f);
    EXPECT_NEAR(hdr.GetExposure(1).adapted, 20.0f, 0.01f);
    EXPECT_FALSE(std::isnan(hdr.GetExposure(1).adapted));
    EXPECT_EQ(hdr.GetExposure(1).key, 1.0f);   // no curve
}

TEST(HdrExposure, SlotsOfSplitScreenAndStereoAndTheirFrameCounters)
{
    EXPECT_EQ(gsrHDR::CameraSlot(false, 0), 0);
    EXPECT_EQ(gsrHDR::CameraSlot(false, 1), 1);
    EXPECT_EQ(gsrHDR::CameraSlot(true, 1), 0);

    gsrHDR hdr;
    hdr.ResetExposure();
    // Both stereo eyes map to slot 0, so one pass over the eyes counts two frames there and none
    // in slot 1.
    for (int32_t eye = 0; eye < 2; ++eye)
        hdr.CountFrame(gsrHDR::CameraSlot(true, eye));
    EXPECT_EQ(hdr.GetExposure(0).frameCounter, 2);
    EXPECT_EQ(hdr.GetExposure(1).frameCounter, 0);
}

// The expected numbers follow from R = A / K and W = 2 * R. Register 28 ends with 1 / W^2 and W^2;
// register 29 holds R * 0.5, the amount, 4 * W^2 and W^4. For K 2 and A 10, W is 10, giving 0.01,
// 100, 2.5, 0.25, 400 and 10000.
TEST(HdrExposure, ConstantRegistersForKeyAdaptedAndWhitePoint)
{
    struct CASE {
        const char* curve;   // the key, constant over luminance
        int32_t pixels;      // measured = adapted = 100 * pixels / 65536
        float r28[4], r29[4], r30w;
    };
    // white point 2, blue-shift point 0.5, amount 0.25.
    const CASE cases[] = {
        // K 2, A 10: R = 5, W = 10.
        {"0;2|100;2", 6554, {5.0f, 0.2f, 0.01f, 100.0f}, {2.5f, 0.25f, 400.0f, 10000.0f}, -0.05f},
        // K 0: A/K and -A/(100 K) take K as 1; R = A.
        {"0;0|100;0", 6554, {1.0f, 0.0f, 0.0025f, 400.0f}, {5.0f, 0.25f, 1600.0f, 160000.0f}, -0.1f},
        // A at the floor 0.001 (above 1e-6): K/A = 2000.
        {"0;2|100;2", 0, {0.0005f, 2000.0f, 1e6f, 1e-6f}, {0.00025f, 0.25f, 4e-6f, 1e-12f}, -0.000005f},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.curve);
        gsrHDR hdr;
        dsSTRING text("hdr = { white_point = 2\n blue_shift_point = 0.5\n blue_shift_amount = 0.25\n"
                      " auto_exposure_spline = \"");
        text += c.curve;
        text += "\" }\n";
        hdr.SetBaseSection(Parse(text.CStr()));
        hdr.ResetExposure();
        // As the first measurement after the reset it is taken over whole, so the frame time has
        // no influence on A.
        hdr.TakeMeasurement(0, c.pixels, 0.016f);
        float r[12];
        hdr.ExposureConstants(0, r);
        for (int i = 0; i < 4; ++i) {
            // The expected values run from 1e-12 to 160000, so the tolerance is relative. It also
            // absorbs 6554 pixels being slightly over 10 percent, an error that W^4 multiplies by
            // four. The small absolute term serves the entries that are 0.
            EXPECT_NEAR(r[i], c.r28[i], std::fabs(c.r28[i]) * 1e-3f + 1e-9f) << "28." << i;
            EXPECT_NEAR(r[4 + i], c.r29[i], std::fabs(c.r29[i]) * 1e-3f + 1e-12f) << "29." << i;
        }
        EXPECT_NEAR(r[8], 0.0027f, 1e-7f);
        EXPECT_NEAR(r[9], 0.0067f, 1e-7f);
        EXPECT_NEAR(r[10], 0.0006f, 1e-7f);
        EXPECT_NEAR(r[11], c.r30w, std::fabs(c.r30w) * 1e-3f);
    }
}

TEST(HdrColour, RgbeEncodingRoundTripsThroughTheDecoderAndTinyIsZero)
{
    // The largest channel sets the shared exponent: 1.0 = 0.5 * 2^1, stored as 1 + 128 = 0x81. The
    // channels are then 0.5, 0.25 and 0.125 times 256, or 0x80, 0x40 and 0x20. Powers of two lose
    // nothing, so the decoded values can be compared tightly.
    EXPECT_EQ(gsrEncodeRgbe(1.0f, 0.5f, 0.25f), 0x81804020u);
    float rgb[4] = {};
    pctDecodeRGBE(gsrEncodeRgbe(1.0f, 0.5f, 0.25f), rgb);
    EXPECT_NEAR(rgb[0], 1.0f, 1e-6f);
    EXPECT_NEAR(rgb[1], 0.5f, 1e-6f);
    EXPECT_NEAR(rgb[2], 0.25f, 1e-6f);
    EXPECT_EQ(gsrEncodeRgbe(0.00000009f, 0.0f, 0.0f), 0u);
    EXPECT_EQ(gsrEncodeRgbe(0.0f, 0.0f, 0.0f), 0u);
}

TEST(HdrColour, ExposureEncodingCarriesOverflowInAlphaAndImageRgbeUndoesIt)
{
    gsrHDR hdr;
    hdr.SetBaseSection(Parse("hdr = { auto_exposure_spline = \"0;4|100;4\" }\n"));
    hdr.ResetExposure();
    hdr.TakeMeasurement(0, 1311, 0.016f);   // A = 2, K = 4: E = 2
    const float bright[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float out[4];
    hdr.ColourToExposure(bright, 0, out);
    EXPECT_NEAR(out[0], 2.0f, 1e-3f);
    // The colour reaches 2 after exposure, and the part above 1 goes into alpha scaled by 1 / 200,
    // about 0.005.
    EXPECT_NEAR(out[3], (2.0f * 1.0001f - 1.0f) / 200.0f, 1e-4f);
    const float dim[4] = {0.1f, 0.1f, 0.1f, 1.0f};
    hdr.ColourToExposure(dim, 0, out);
    // 0.1 * 2 = 0.2 stays below 1, so there is no overflow to carry.
    EXPECT_EQ(out[3], 0.0f);

    // Alpha 0, grey 255: F = measured / key; a key of 0 counts as 1.
    uint32_t pixels[2] = {0x00ffffffu, 0x00ffffffu};
    // The arguments after the count are key, then measured: 1 / 2 here and 0.5 / 1 in the next
    // call, so both pixels should decode to 0.5.
    gsrHdrImageToRgbe(pixels, 1, 2.0f, 1.0f);
    gsrHdrImageToRgbe(pixels + 1, 1, 0.0f, 0.5f);
    for (uint32_t p : pixels) {
        float rgb[4];
        pctDecodeRGBE(p, rgb);
        EXPECT_NEAR(rgb[0], 0.5f, 0.01f);
    }
    gsrHdrImageToRgbe(pixels, -3, 1.0f, 1.0f);   // nothing
}

TEST(HdrBloomOff, SetOnlyWithOldWindowsTheStoreAnswerAndAnOldAdapter)
{
    gsrHDR hdr;
    hdr.UpdateBloomOffFlag(true, 2);
    EXPECT_FALSE(hdr.IsBloomOff());   // this platform: never

    gsrHDR_PLATFORM fake;
    fake.isOldWindows = [] { return true; };
    fake.storeDisablesBloom = [] { return true; };
    // The platform answers are replaceable functions, so the test can reach the branch that sets
    // the flag on any machine.
    hdr.SetPlatform(fake);
    hdr.UpdateBloomOffFlag(true, 3);
    EXPECT_TRUE(hdr.IsBloomOff());
    // With a driver, 5 would clear the flag as 4 does below; that it stays set shows the call
    // returned without deciding anew.
    hdr.UpdateBloomOffFlag(false, 5);   // no driver: unchanged
    EXPECT_TRUE(hdr.IsBloomOff());
    hdr.UpdateBloomOffFlag(true, 4);
    EXPECT_FALSE(hdr.IsBloomOff());
}

TEST(HdrParams, AMissingParameterFileLeavesTheDefaults)
{
    psLoaderCreate();
    gsrHDR hdr;
    // The base is filled first so that the checks can tell a reset from a no-op: white point has
    // to go from 2 to 0 and gamma[1] from 2.2 to 1.
    hdr.SetBaseSection(Parse(kBase));
    hdr.LoadParams();   // no "hdr_data.ps" on the search path
    EXPECT_EQ(hdr.GetCurrentIndex(), gsrHDR::NO_PRESET);
    EXPECT_EQ(hdr.GetParams().gamma[0], 1.0f);
    EXPECT_EQ(hdr.GetParams().gamma[1], 1.0f);
    EXPECT_EQ(hdr.GetParams().whitePoint, 0.0f);
    EXPECT_EQ(hdr.GetParams().adaptationSpeed, 0.0f);
    EXPECT_EQ(hdr.GetParams().ExposureKey(12.0f), 1.0f);
    psLoaderDestroy();
}
