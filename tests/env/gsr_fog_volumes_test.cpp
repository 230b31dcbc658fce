// The fog volumes: reading a "fogvolume" section (and refusing a faulty
// one), the integral table, the per-camera culling and order, the three
// constant slots and the local fog colour.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "engine/env/sky/fog_params.h"
#include "engine/env/sky/gsr_fog_consts.h"
#include "engine/env/sky/gsr_fog_volumes.h"
#include "engine/env/sky/gsr_sky.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/obj/m3d_object.h"
#include "engine/ps/ps_loader.h"

namespace {

// Feeds parsed text and small cubes of fog into the engine and compares the results with numbers
// that can be worked out by hand. Text becomes a section, and the readers turn a section into a
// gsrFOG_VOLUME or refuse it. The fixture's tests mostly add volumes to the engine's one shared
// set, prepare that set for a camera at the origin, and then look at its order, its visibility
// flags and the constants built from it. Because the set outlives a test, the fixture empties it
// before and after. The fog constant tests need no volumes and call the formulas directly.
psSECTION FogVolumeText(const std::string& text)
{
    // The loader is gone once this returns, while the callers go on reading the section, so a
    // section has to outlive the loader that parsed it.
    psLOADER loader;
    return loader.ParseText(dsSTRING(text.c_str()), "params", "", "mem");
}

// A cube of side 2 centred at `centre`.
gsrFOG_VOLUME Cube(const char* name, const m3dV& centre, bool local)
{
    gsrFOG_VOLUME v;
    // strncpy fills the rest with zeros after a shorter name. The last byte of the array is not
    // written here, so a name that fills all the others relies on it being zero already.
    std::strncpy(v.name, name, sizeof v.name - 1);
    // A box is a corner, three unit axes and the sizes along them, not a centre. A centre at z =
    // -10 gives a corner at z = -11 and a box from -11 to -9.
    v.box.Set(centre - m3dV{1.0f, 1.0f, 1.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f},
              {2.0f, 2.0f, 2.0f});
    v.localColour = local;
    return v;
}

class FogVolumes : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The set is shared by the whole program, so volumes left by an earlier test would shift
        // the indices and counts checked here.
        gsrClearFogVolumes();
        m_camera.SetPosition(0.0f, 0.0f, 0.0f);
        m_camera.SetDirection({0.0f, 0.0f, -1.0f});
        // Comes after the position and direction, so that the culling planes match where the
        // camera stands and looks.
        m_camera.BuildFrustum();
    }
    void TearDown() override { gsrClearFogVolumes(); }
    // The slots' density registers (block register 4's w).
    void SlotDensities(float out[3])
    {
        float blocks[gsrFOG_VOLUME_SLOTS * gsrFOG_VOLUME_BLOCK_FLOATS];
        gsrFogVolumeConstants(m_camera.GetPosition(), m_fog, blocks);
        // A register is four floats, so the w of register 4 is float 4 * 4 + 3 = 19 of its block.
        for (int s = 0; s < 3; ++s)
            out[s] = blocks[s * gsrFOG_VOLUME_BLOCK_FLOATS + 19];
    }
    m3dCAMERA m_camera;   // at the origin looking down -z
    // Stays at its defaults in these tests, which is the clear air the local colour test counts
    // on.
    fogPARAMS m_fog;
};

}   // namespace

TEST(FogVolumeIntegral, TheNamedTexelsHoldTheMeanOfOneMinusXSquared)
{
    // With equal indices the span has no length and the texel is the function itself. Index 0
    // stands at x = -1 and index 63 at x = 1, where 1 - x * x is 0.
    EXPECT_EQ(gsrFogIntegralTexel(0, 0), 0);
    EXPECT_EQ(gsrFogIntegralTexel(63, 63), 0);
    // Index 31 stands at x = 2 * 31 / 63 - 1 = -1/63, so the value is 1 - 1/3969 = 0.99975. Times
    // 255 that is 254.94, and the byte is cut, not rounded, to 254.
    EXPECT_EQ(gsrFogIntegralTexel(31, 31), 254);
    EXPECT_EQ(gsrFogIntegralTexel(32, 32), 254);
    // The mean over the whole box, 2/3, is 0.66666663 in single precision.
    EXPECT_EQ(gsrFogIntegralTexel(0, 63), 169);
    // Swapping the two ends gives the same mean. The product with 255 falls just short of 170, and
    // cutting it leaves 169.
    EXPECT_EQ(gsrFogIntegralTexel(63, 0), 169);
}

TEST(FogVolumeRead, KeysOverrideTheRecordAndFaultyOnesAreRefused)
{
    gsrFOG_VOLUME v;
    dsSTRING error;
    // This reader takes a section without "fogvolume" as no error, and the density is then the
    // default 0.1. The reader of whole volumes, tested next, refuses such a section.
    ASSERT_TRUE(gsrReadFogVolumeParams(v, FogVolumeText("other = 1\n"), error));
    EXPECT_FLOAT_EQ(v.density, 0.1f);
    ASSERT_TRUE(gsrReadFogVolumeParams(
        v,
        FogVolumeText("fogvolume = { density = 0.5; dens_fun_x = \"const\"; dens_fun_y = \"exp\"; "
                      "dens_fun_z = \"const\"; local_color = true; dens_scale_y = 4 }\n"),
        error));
    EXPECT_FLOAT_EQ(v.density, 0.5f);
    EXPECT_EQ(v.densityFunction[0], gsrFOG_DENSITY_CONST);
    EXPECT_EQ(v.densityFunction[1], gsrFOG_DENSITY_EXP);
    EXPECT_EQ(v.densityFunction[2], gsrFOG_DENSITY_CONST);
    EXPECT_EQ(v.localColour, 1);
    EXPECT_FLOAT_EQ(v.densityScale[1], 4.0f);
    // The colour kept when no "color" is given: back to 0-255 and forth.
    EXPECT_NEAR(v.colour[1], 0.5f, 1e-4f);

    struct CASE {
        const char* body;
        const char* reason;
    };
    // The accepted words differ by axis: "exp" was taken on y above but is refused on x. A scale
    // must be greater than 0, so both 0 and -1 fail. The reason has to name the key and the value
    // given.
    const CASE refused[] = {
        {"dens_fun_x = \"exp\"", "dens_fun_x \"exp\""}, {"dens_fun_z = \"linear\"", "dens_fun_z \"linear\""},
        {"dens_fun_y = \"\"", "dens_fun_y \"\""},       {"dens_scale_x = 0", "dens_scale_x is 0"},
        {"dens_scale_z = -1", "dens_scale_z is -1"},
    };
    for (const CASE& c : refused) {
        // Works on a copy, so one case cannot affect the next. The valid density = 9 stands before
        // the faulty key, and finding 0.5 afterwards shows that nothing is stored until the whole
        // section has passed.
        gsrFOG_VOLUME kept = v;
        const bool read = gsrReadFogVolumeParams(
            kept, FogVolumeText(std::string("fogvolume = { density = 9; ") + c.body + " }\n"), error);
        EXPECT_FALSE(read) << c.body;
        EXPECT_NE(std::string(error.CStr()).find(c.reason), std::string::npos) << error.CStr();
        EXPECT_FLOAT_EQ(kept.density, 0.5f) << c.body;
    }
}

TEST(FogVolumeRead, AWholeVolumeNeedsAPositiveSizeAndUnitAxes)
{
    const std::string axes = "v1 = [1 0 0]; v2 = [0 1 0]; v3 = [0 0 1]; ";
    gsrFOG_VOLUME v;
    dsSTRING error;
    ASSERT_TRUE(
        gsrReadFogVolume(v, FogVolumeText("fogvolume = { position = [1 2 3]; " + axes + "size = [4 5 6] }\n"), error))
        << error.CStr();
    // The position is taken as the box's corner as it stands, with no shift by half the size: y
    // stays 2 although the box is 5 high.
    EXPECT_FLOAT_EQ(v.box.corner.y, 2.0f);
    EXPECT_FLOAT_EQ(v.box.size[2], 6.0f);
    const char* faulty[] = {"size = [4 0 6]", "size = [-1 5 6]", "size = [4 5 6]; v2 = [0 2 0]",
                            "size = [1 1 1]; v3 = [0 0 0]"};
    for (const char* body : faulty) {
        // Starts again from the accepted volume, whose third size of 6 a refusal has to leave
        // alone.
        gsrFOG_VOLUME kept = v;
        EXPECT_FALSE(gsrReadFogVolume(kept, FogVolumeText("fogvolume = { " + axes + body + " }\n"), error)) << body;
        EXPECT_FLOAT_EQ(kept.box.size[2], 6.0f) << body;
    }
    // Without a "fogvolume" there is no box to place, so here the missing section is a failure.
    EXPECT_FALSE(gsrReadFogVolume(v, FogVolumeText("x = 1\n"), error));
}

TEST_F(FogVolumes, TheTwoNearestWithoutLocalColourReachTheConstantsAndAllThreeAreDrawn)
{
    // The densities 1 to 4 serve as labels: the value found in a slot tells which volume filled
    // it.
    gsrFOG_VOLUME far = Cube("far", {0.0f, 0.0f, -30.0f}, false);
    far.density = 3.0f;
    gsrFOG_VOLUME nearest = Cube("near", {0.0f, 0.0f, -10.0f}, false);
    nearest.density = 1.0f;
    gsrFOG_VOLUME middle = Cube("middle", {0.0f, 0.0f, -20.0f}, false);
    middle.density = 2.0f;
    gsrFOG_VOLUME behind = Cube("behind", {0.0f, 0.0f, 20.0f}, false);
    behind.density = 4.0f;
    for (const gsrFOG_VOLUME* v : {&far, &behind, &nearest, &middle})
        gsrAddFogVolume(*v);
    // Has to run before the constants are asked for. That call receives the camera's position but
    // not its frustum, so what is visible must already be recorded in the set.
    gsrPrepareFogVolumes(m_camera, m_camera.GetPosition(), m_fog);
    const gsrFOG_VOLUMES& set = gsrGetFogVolumes();
    ASSERT_EQ(set.visibleCount, 3);
    // The drawing order: nearest first, the one behind the camera last.
    const char* expected[] = {"near", "middle", "far", "behind"};
    // The volumes keep the index they were added with and the order array points at them: far 0,
    // behind 1, near 2, middle 3, so the order reads 2, 3, 0, 1. The one behind is 20 away, closer
    // than "far" at 30, yet comes last because visibility ranks before distance.
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ(set.volumes[set.order[i]].name, expected[i]);
    EXPECT_EQ(set.volumes[1].visible, 0);
    float densities[3];
    SlotDensities(densities);
    // The first two slots go to the nearest volumes without local colour. "far" is visible and
    // drawn but gets no slot, and the third stays empty because it is kept for a volume with local
    // colour.
    EXPECT_FLOAT_EQ(densities[0], 1.0f);
    EXPECT_FLOAT_EQ(densities[1], 2.0f);
    EXPECT_FLOAT_EQ(densities[2], 0.0f);   // the neutral block
    // Without local colour the local fog colour stays as it was.
    EXPECT_EQ(set.localColour[0], 0.0f);
}

TEST_F(FogVolumes, OnlyTheNearestLocalColourVolumeFillsTheThirdSlotAndTheLocalColour)
{
    gsrFOG_VOLUME nearer = Cube("nearer", {0.0f, 0.0f, -10.0f}, true);
    nearer.density = 5.0f;
    std::fill(nearer.colour, nearer.colour + 4, 0.5f);
    nearer.colourMultiplier = 0.5f;
    gsrFOG_VOLUME farther = Cube("farther", {0.0f, 0.0f, -20.0f}, true);
    farther.density = 6.0f;
    // The farther one goes in first, so picking by the order of adding would give density 6 in the
    // third slot instead of 5.
    gsrAddFogVolume(farther);
    gsrAddFogVolume(nearer);
    // No height fog: everything is seen through clear air.
    gsrPrepareFogVolumes(m_camera, m_camera.GetPosition(), m_fog);
    float densities[3];
    SlotDensities(densities);
    // Volumes with local colour do not move up into the first two slots, even when these are free.
    EXPECT_FLOAT_EQ(densities[0], 0.0f);
    EXPECT_FLOAT_EQ(densities[1], 0.0f);
    EXPECT_FLOAT_EQ(densities[2], 5.0f);
    // Colour times multiplier, 0.5 * 0.5 = 0.25, in all four components; clear air takes nothing
    // off on the way to the camera.
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(gsrGetFogVolumes().localColour[c], 0.25f, 1e-6f) << c;
    // Clearing must also reset the local colour, or the fog of a removed volume would go on
    // tinting the scene.
    gsrClearFogVolumes();
    EXPECT_EQ(gsrGetFogVolumes().localColour[0], 0.0f);
}

TEST_F(FogVolumes, AVolumeWhoseObjectIsHiddenFromEveryCameraIsNotDrawn)
{
    m3dOBJECT object;
    gsrFOG_VOLUME v = Cube("hidden", {0.0f, 0.0f, -10.0f}, false);
    // The volume holds a pointer, so changes made to the object after the volume was added are
    // seen at the next update.
    v.object = &object;
    gsrAddFogVolume(v);
    gsrAddFogVolume(Cube("free", {0.0f, 0.0f, -20.0f}, false));   // no object: keeps its value
    // Bit 0x1 hides the volume and 0x2 does not. The sequence hidden, shown, hidden makes the
    // update switch the volume back on as well as off.
    for (const uint8_t byte : {uint8_t(0x1), uint8_t(0x2), uint8_t(0x3)}) {
        object.byte = byte;
        // Carries the object's state over to the volume and must precede the preparing, which
        // counts what is visible.
        gsrUpdateFogVolumeEnables();
        gsrPrepareFogVolumes(m_camera, m_camera.GetPosition(), m_fog);
        const bool hidden = (byte & 0x1) != 0;
        EXPECT_EQ(gsrGetFogVolumes().volumes[0].visible, hidden ? 0 : 1) << int(byte);
        EXPECT_EQ(gsrGetFogVolumes().visibleCount, hidden ? 1 : 2) << int(byte);
    }
}

TEST_F(FogVolumes, ACameraWhoseNearPlaneReachesIntoTheBoxIsInside)
{
    // The cubes reach 1 to either side of their centre. At z = -1.05 the near face lies at -0.05,
    // so the eye is outside but the near plane is already in the box. At -5 the box begins 4
    // ahead, and at 1.5 it lies wholly behind the camera.
    const struct {
        m3dV centre;
        bool inside;
    } cases[] = {{{0.0f, 0.0f, 0.0f}, true},
                 {{0.0f, 0.0f, -1.05f}, true},
                 {{0.0f, 0.0f, -5.0f}, false},
                 {{0.0f, 0.0f, 1.5f}, false}};
    for (const auto& c : cases)
        EXPECT_EQ(gsrIsCameraInFogVolume(m_camera, Cube("box", c.centre, false)), c.inside) << c.centre.z;
}

TEST(FogConstants, TheDensityAtTheCameraAndTheColour)
{
    fogPARAMS fog;
    fog.density = 0.02f;
    fog.height = 10.0f;
    fog.seaLevel = 5.0f;
    fog.artistDensityOffset = 0.5f;
    fog.cutoffDistance = 300.0f;
    std::fill(fog.colour, fog.colour + 4, 0.5f);
    fog.colourMultiplier = 2.0f;
    float params[4];
    // The four values are the density at the given height, 1 / height = 0.1, the artist's offset
    // times the density, 0.5 * 0.02 = 0.01, and the cut-off distance.
    gsrFogParamsAt(fog, 5.0f, params);   // at sea level: the density itself
    EXPECT_FLOAT_EQ(params[0], 0.02f);
    EXPECT_FLOAT_EQ(params[1], 0.1f);
    EXPECT_FLOAT_EQ(params[2], 0.01f);
    EXPECT_FLOAT_EQ(params[3], 300.0f);
    gsrFogParamsAt(fog, 15.0f, params);
    // Height 15 is 10 above sea level, exactly one falloff height, so the density has dropped by a
    // factor of e.
    EXPECT_NEAR(params[0], 0.02f / std::exp(1.0f), 1e-7f);

    gsrSKY sky;
    gsrPrepareFogConstants(fog, sky, {0.0f, 5.0f, 0.0f}, 1.0f);
    // 0.5 * 2 = 1. The fourth component is 0 although the colour's own is 0.5, so it is not copied
    // from there.
    EXPECT_FLOAT_EQ(gsrGetFogConstants().fogColor[0], 1.0f);
    EXPECT_EQ(gsrGetFogConstants().fogColor[3], 0.0f);
    // A multiplier of 0 must give black in both colours, whatever the last argument is; it is 3
    // here.
    fog.colourMultiplier = 0.0f;
    gsrPrepareFogConstants(fog, sky, {0.0f, 5.0f, 0.0f}, 3.0f);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(gsrGetFogConstants().fogColor[c], 0.0f) << c;
        EXPECT_EQ(gsrGetFogConstants().fogColorHDR[c], 0.0f) << c;
    }
}

TEST(FogConstants, TheTransmittanceCutsThePathAndLevelsShortClimbs)
{
    // rho 0.5, 1/H 0.1, no even fog, cut-off 10.
    const float params[4] = {0.5f, 0.1f, 0.0f, 10.0f};
    const m3dV eye = {0.0f, 0.0f, 0.0f};
    struct CASE {
        m3dV point;
        float depth;   // the optical depth expected
    };
    // Length 5 times density 0.5, times the mean of the falloff along the climb. The climb is 5 *
    // 0.1 = 0.5 falloff heights, so the mean is (1 - exp(-0.5)) / 0.5 = 0.787 and the depth about
    // 1.97.
    const float climb = 5.0f * 0.5f * (1.0f - std::exp(-0.5f)) / 0.5f;
    const CASE cases[] = {
        {{4.0f, 0.0f, 0.0f}, 2.0f},     // within the cut-off, level
        {{20.0f, 0.0f, 0.0f}, 5.0f},    // twice the cut-off: counted to half
        {{4.0f, 0.005f, 0.0f}, 2.0f},   // a climb of at most 0.01 counts as level
        {{0.0f, 5.0f, 0.0f}, climb},    // climbing through the falloff
    };
    // The depth is a power of two, not of e: 4 * 0.5 = 2 leaves a quarter of the light, and the
    // path cut to 10 has depth 5 and leaves 1/32.
    for (const CASE& c : cases)
        EXPECT_NEAR(gsrFogTransmittance(params, c.point, eye).a, std::exp2(-c.depth), 1e-5f)
            << c.point.x << ' ' << c.point.y;
    // The even fog taken off never lifts the result above 1.
    const float even[4] = {0.5f, 0.1f, 10.0f, 0.0f};
    EXPECT_EQ(gsrFogTransmittance(even, {1.0f, 0.0f, 0.0f}, eye).a, 1.0f);
}

TEST_F(FogVolumes, EachVolumeKeepsADescriptionThatReadsBackAsItAndReplacesIt)
{
    gsrFOG_VOLUME v = Cube("a", {0.0f, 2.0f, 5.0f}, true);
    v.density = 0.25f;
    v.colour[0] = 0.5f, v.colour[1] = 0.25f, v.colour[2] = 0.125f, v.colour[3] = 1.0f;
    v.colourMultiplier = 3.0f;
    v.densityFunction[0] = gsrFOG_DENSITY_EXP;   // no key accepts it on x: not written
    v.densityFunction[2] = gsrFOG_DENSITY_CONST;
    v.densityScale[1] = 2.0f;
    gsrAddFogVolume(v);
    // A reference to the live set, so the checks after the replacing and the clearing see the new
    // state.
    gsrFOG_VOLUMES& set = gsrGetFogVolumes();
    ASSERT_EQ(set.sections.Count(), 1u);
    const psSECTION description = set.sections[0].GetSectionDef("fogvolume");
    ASSERT_FALSE(description.IsNull());
    EXPECT_FALSE(description.HasKey("dens_fun_x"));

    gsrFOG_VOLUME back;
    dsSTRING error;
    // The stored description goes through the same reader as any other text, so whatever is
    // written must also be acceptable there.
    ASSERT_TRUE(gsrReadFogVolume(back, set.sections[0], error)) << error.CStr();
    EXPECT_NEAR(back.density, 0.25f, 1e-6f);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(back.colour[i], v.colour[i], 1e-4f) << i;
    EXPECT_NEAR(back.colourMultiplier, 3.0f, 1e-6f);
    EXPECT_EQ(back.localColour, 1);
    EXPECT_EQ(back.densityFunction[0], gsrFOG_DENSITY_QUADRATIC);   // the default, as nothing was written
    EXPECT_EQ(back.densityFunction[1], gsrFOG_DENSITY_EXP);
    EXPECT_EQ(back.densityFunction[2], gsrFOG_DENSITY_CONST);
    EXPECT_NEAR(back.densityScale[1], 2.0f, 1e-6f);
    for (int a = 0; a < 3; ++a)
        EXPECT_NEAR(back.box.size[a], 2.0f, 1e-6f);
    EXPECT_NEAR((back.box.corner - v.box.corner).Length(), 0.0f, 1e-6f);

    // Replaced by index (modulo 256), its name kept; a refused section or
    // a missing volume changes nothing.
    const psSECTION bigger = FogVolumeText("fogvolume = { position = [0 0 0]; v1 = [1 0 0]; v2 = [0 1 0];\n"
                                           "  v3 = [0 0 1]; size = [4 4 4]; density = 0.5 }\n");
    // 256 wraps to index 0. The new section carries no name, so the volume goes on being called
    // "a".
    EXPECT_TRUE(gsrReplaceFogVolume(bigger, 256, error)) << error.CStr();
    EXPECT_STREQ(set.volumes[0].name, "a");
    EXPECT_NEAR(set.volumes[0].box.size[0], 4.0f, 1e-6f);
    EXPECT_NEAR(set.volumes[0].density, 0.5f, 1e-6f);
    // The stored description is replaced together with the volume; otherwise the two would
    // disagree from here on.
    EXPECT_NEAR(set.sections[0].GetSectionDef("fogvolume").GetFloatDef("density", 0.0f), 0.5f, 1e-6f);
    // Index 1 is refused because the set holds a single volume.
    EXPECT_FALSE(gsrReplaceFogVolume(bigger, 1, error));
    EXPECT_FALSE(gsrReplaceFogVolume(FogVolumeText("fogvolume = { size = [0 1 1] }\n"), 0, error));
    EXPECT_NEAR(set.volumes[0].density, 0.5f, 1e-6f);

    gsrClearFogVolumes();
    EXPECT_EQ(set.sections.Count(), 0u);
}
