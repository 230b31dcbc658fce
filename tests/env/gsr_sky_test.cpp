// The one sky: the frame's copy of the shared record, and the data files'
// sky read over the record with a refused atmosphere named by its file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/env/services/env_sky_sun.h"
#include "engine/env/sky/gsr_sky.h"
#include "engine/env/sky/gsr_sky_scatter.h"
#include "engine/ps/ps_loader.h"
#include "engine/video/txm_formats.h"
#include "engine/video/txm_manager.h"
#include "tests/support/error_capture.h"
#include "tests/support/memory_files.h"

namespace {

constexpr char kDemoAtmosphere[] =
    "earth_radius = 6360; atmosphere_radius = 6420; view_height = 0.1; rayleighK = 0.0025;"
    " rayleighH = 8; mieK = 0.001; mieG = 0.76; mieH = 1.2; wavelength = [0.65 0.57 0.475];";

// The global loader reading its records from memory; the sky released and
// its shared record reset to the demo's atmosphere with the sun given.
class SkyState : public ::testing::Test {
protected:
    void SetUp() override
    {
        psLoaderCreate();
        psLOADER::Get()->SetIncludePreprocessor(&m_files);
        gsrSetSkyParams(Read("sunAzimuth = 120; sunPitch = 35; sunColor = [255 255 255 255]; sunColorMultiplier = 2;"));
        gsrSkyBeginFrame();
    }

    void TearDown() override
    {
        gsrReleaseSky();
        psLOADER::Get()->SetIncludePreprocessor(nullptr);
        psLoaderDestroy();
    }

    static std::string SkyText(const std::string& keys) { return "sky = { " + keys + " " + kDemoAtmosphere + " }\n"; }

    static gsrSKY_PARAMS Read(const std::string& keys)
    {
        gsrSKY_PARAMS params;
        const psSECTION section = psLOADER::Get()->ParseText(dsSTRING(SkyText(keys).c_str()), "", "", "mem");
        EXPECT_TRUE(gsrReadSkyParams(section, params));
        return params;
    }

    tvxtest::MEMORY_FILES m_files;
};

TEST_F(SkyState, TheFrameCopyIgnoresChangesUntilTheNextFrame)
{
    gsrSKY& sky = gsrGetSky();
    EXPECT_EQ(sky.params.sunPitch, 35.0f);
    EXPECT_EQ(sky.built, 0);
    sky.built = 1;
    gsrSkyBeginFrame();   // nothing set since: the tables stand
    EXPECT_EQ(sky.built, 1);

    gsrSetSkyParams(Read("sunAzimuth = 200; sunPitch = 60; skyTexture = \"clouds\";"));
    EXPECT_EQ(gsrGetSkyParams().sunPitch, 60.0f);
    EXPECT_EQ(sky.params.sunPitch, 35.0f);
    EXPECT_EQ(sky.params.sunAzimuth, 120.0f);
    EXPECT_TRUE(sky.params.skyTexture.IsEmpty());
    EXPECT_EQ(sky.built, 1);

    gsrSkyBeginFrame();
    EXPECT_EQ(sky.params.sunPitch, 60.0f);
    EXPECT_EQ(sky.params.sunAzimuth, 200.0f);
    EXPECT_STREQ(sky.params.skyTexture.CStr(), "clouds");
    EXPECT_EQ(sky.built, 0);
}

// The game's sequence: the data files' sky at start-up, then at each
// level start the data files again and the default preset for the first
// camera, and a later preset with the same sky. The tables are built once
// for one sky; a field they read builds them again, the sun's colour alone
// does not, and a release does.
TEST_F(SkyState, OneSkyIsBuiltOnceAndAChangeItReadsBuildsAgain)
{
    gsrSKY& sky = gsrGetSky();
    const std::string sun = "sunAzimuth = 120; sunPitch = 35; sunColor = [255 255 255 255]; sunColorMultiplier = 2;";
    m_files.files["sky_data.ps"] = SkyText(sun);
    m_files.files["fog_data.ps"] = "fog = { density = 0.002; }\n";
    const uint32_t before = sky.builds;
    const auto frame = [&] {
        gsrSkyBeginFrame();
        gsrEnsureSkyBuilt();
        return sky.builds - before;
    };
    gsrLoadSkyDescriptions();
    EXPECT_EQ(frame(), 1u) << "start-up";
    for (int level = 0; level < 2; ++level) {
        gsrLoadSkyData();
        gsrSetSkyParams(Read(sun));
        EXPECT_EQ(frame(), 1u) << "level start " << level;
        gsrSetSkyParams(Read(sun));
        EXPECT_EQ(frame(), 1u) << "the same preset " << level;
    }

    gsrSetSkyParams(Read("sunAzimuth = 120; sunPitch = 35; sunColor = [255 128 0 255]; sunColorMultiplier = 3;"));
    EXPECT_EQ(frame(), 1u) << "the sun's colour";
    EXPECT_EQ(sky.params.sunColourMultiplier, 3.0f) << "the frame's copy is taken all the same";

    // Each change is kept by the ones after it.
    using EDIT = void (*)(gsrSKY_PARAMS&);
    const struct {
        const char* what;
        EDIT edit;
    } changes[] = {
        {"the sun's direction",
         [](gsrSKY_PARAMS& p) {
             p.sunDirection = {0.0f, 1.0f, 0.0f};
         }},
        {"mieK", [](gsrSKY_PARAMS& p) { p.mieK = 0.002f; }},
        {"visibleVertAngle", [](gsrSKY_PARAMS& p) { p.visibleVertAngle = 1.2f; }},
        {"a sky texture", [](gsrSKY_PARAMS& p) { p.skyTexture = dsSTRING("clouds"); }},
    };
    uint32_t expected = 1;
    gsrSKY_PARAMS params = gsrGetSkyParams();
    for (const auto& c : changes) {
        c.edit(params);
        gsrSetSkyParams(params);
        EXPECT_EQ(frame(), ++expected) << c.what;
    }
    // The texture manager gives no "clouds" here: a sky texture not held
    // is taken again at each setting, as after a level's end.
    gsrSetSkyParams(gsrGetSkyParams());
    EXPECT_EQ(frame(), ++expected) << "a sky texture not held";

    gsrReleaseSky();
    EXPECT_EQ(frame(), ++expected) << "after the release";
}

// A texture whose level 0 locks into bytes of its own, each row padded past
// the table's as a device's may be; the bytes start as 0xEE.
class SKY_TABLE_TEXTURE : public txmTEXTURE {
public:
    using txmTEXTURE::txmTEXTURE;
    uint8_t* Lock(int32_t, int32_t, int32_t& pitch) override
    {
        pitch = rowPitch;
        if (bytes.empty())
            bytes.assign(size_t(rowPitch) * size_t(height), 0xEE);
        ++locks;
        return bytes.data();
    }
    void Unlock(int32_t) override { ++unlocks; }
    int32_t rowPitch = 0;
    std::vector<uint8_t> bytes;
    int locks = 0, unlocks = 0;
};

class SKY_TABLE_TEXTURES : public txmMANAGER {
public:
    int32_t rowPitch = 0;

protected:
    txmTEXTURE* CreateTexture(const char* name, uint32_t flags) override
    {
        auto* texture = new SKY_TABLE_TEXTURE(name, flags);
        texture->rowPitch = rowPitch;
        return texture;
    }
};

// The sky's textures released and the manager unset when a test ends, also
// when it ends early.
struct SKY_TEXTURES_IN_USE {
    explicit SKY_TEXTURES_IN_USE(txmMANAGER& textures) { txmSetManager(&textures); }
    ~SKY_TEXTURES_IN_USE()
    {
        gsrReleaseSky();
        txmSetManager(nullptr);
    }
};

// A build writes each table's texels into its texture, row by row at the
// texture's pitch, as the roots of its bytes' linear light; a texture of
// the table's name made before at another size or in another format, or
// one whose rows lock shorter than the table's, is not written, and said
// so.
TEST_F(SkyState, TheTablesReachTheirTexturesAsRootBytesAtTheirPitch)
{
    constexpr int32_t n = gsrSKY_TABLE_SIZE;
    const char* const mieRefused = "sky: __SKY_MIE__ is not a 64 x 64 A8R8G8B8 table: not written\n";
    const struct {
        const char* what;
        int32_t mieSizeBefore;   // 0: the sky makes it
        int32_t mieFormatBefore;
        int32_t rowPitch;
        std::vector<std::string> errors;
    } cases[] = {
        {"made by the sky, rows padded", 0, 0, n * 4 + 24, {}},
        {"the Mie table made before at half the size", n / 2, 0, n * 4 + 24, {mieRefused}},
        {"the Mie table made before as half floats", n, txmFORMAT_RGBA16F, n * 8, {mieRefused}},
        {"rows shorter than the table's",
         0,
         0,
         n * 4 - 4,
         {"sky: __SKY_RAYLEIGH__ locks with rows of 252 bytes: not written\n",
          "sky: __SKY_MIE__ locks with rows of 252 bytes: not written\n"}},
    };
    for (const auto& c : cases) {
        SKY_TABLE_TEXTURES textures;
        textures.rowPitch = c.rowPitch;
        SKY_TEXTURES_IN_USE inUse(textures);
        if (c.mieSizeBefore > 0)
            textures.GetTexture("__SKY_MIE__", 0)->Create(c.mieSizeBefore, c.mieSizeBefore, 1, c.mieFormatBefore, 1, 1);
        tvxtest::ERROR_CAPTURE errors;
        gsrLoadSkyDescriptions();
        gsrSkyBeginFrame();
        gsrEnsureSkyBuilt();
        gsrSKY_TABLES tables;
        gsrSkyComputeTables(gsrGetSky().params, n, tables);
        const bool rowsFit = c.rowPitch >= n * 4;
        const struct {
            const char* name;
            const dsVECTOR<uint8_t>& texels;
            bool locked;
        } tableCases[] = {{"__SKY_RAYLEIGH__", tables.rayleigh, true},
                          {"__SKY_MIE__", tables.mie, c.mieSizeBefore == 0}};
        for (const auto& t : tableCases) {
            auto* table = static_cast<SKY_TABLE_TEXTURE*>(textures.FindTexture(t.name));
            if (!table) {
                ADD_FAILURE() << c.what << ": " << t.name << " was not made";
                continue;
            }
            EXPECT_EQ(table->locks, t.locked ? 1 : 0) << c.what << ": " << t.name;
            EXPECT_EQ(table->unlocks, table->locks) << c.what << ": " << t.name;
            if (!t.locked)
                continue;
            ASSERT_EQ(table->bytes.size(), size_t(c.rowPitch) * n) << c.what << ": " << t.name;
            if (!rowsFit) {
                EXPECT_EQ(std::count(table->bytes.begin(), table->bytes.end(), 0xEE), ptrdiff_t(table->bytes.size()))
                    << c.what << ": " << t.name << " was written";
                continue;
            }
            for (const int32_t row : {0, n / 2, n - 1})
                for (const int32_t column : {0, n / 3, n - 1}) {
                    uint8_t expected[4];
                    gsrSkyRootTexel(&t.texels[(row * n + column) * 4], expected);
                    EXPECT_EQ(std::memcmp(&table->bytes[size_t(row) * c.rowPitch + column * 4], expected, 4), 0)
                        << t.name << " texel " << column << ", " << row;
                    EXPECT_EQ(table->bytes[size_t(row) * c.rowPitch + n * 4], 0xEE) << t.name << " pad " << row;
                }
        }
        EXPECT_EQ(tvxtest::ERROR_CAPTURE::Lines(), c.errors) << c.what;
    }
}

TEST_F(SkyState, SettingTheRecordPublishesItsSun)
{
    const gsrSKY_PARAMS params =
        Read("sunAzimuth = 0; sunPitch = 90; sunColor = [255 255 128 0]; sunColorMultiplier = 4;");
    gsrSetSkyParams(params);
    const envSKY_SUN sun = envGetSkySun();
    // The light travels away from the sun: straight down.
    EXPECT_NEAR(sun.direction[0], 0.0f, 1e-6f);
    EXPECT_NEAR(sun.direction[1], -1.0f, 1e-6f);
    EXPECT_NEAR(sun.direction[2], 0.0f, 1e-6f);
    for (int c = 0; c < 3; ++c)
        EXPECT_FLOAT_EQ(sun.colour[c], 4.0f * params.sunColour[c]) << c;
}

// Each case loads the data files over what the one before left.
TEST_F(SkyState, TheDataFilesSkyIsReadOverTheRecordAndARefusalNamesTheFile)
{
    struct CASE {
        const char* what;
        const char* skyData;   // null: no such file
        std::vector<std::string> errors;
        float atmosphereRadius;
        float sunPitch;
    };
    const std::string thin = "sky = { atmosphere_radius = 6360; sunPitch = 10; }\n";
    const std::string lower = "sky = { sunPitch = 20; }\n";
    const std::string bad = "sky = { rayleighH = 0; }\n";
    const CASE cases[] = {
        {"thin",
         thin.c_str(),
         {"sky: sky_data.ps: atmosphere_radius 6360 not above earth_radius 6360 + view_height 0.1\n"},
         6420.0f,
         35.0f},
        {"taken", lower.c_str(), {}, 6420.0f, 20.0f},
        {"missing", nullptr, {}, 6420.0f, 20.0f},
        {"no scale height", bad.c_str(), {"sky: sky_data.ps: rayleighH 0 not above 0\n"}, 6420.0f, 20.0f},
    };
    m_files.files["fog_data.ps"] = "fog = { density = 0.002; }\n";
    for (const CASE& c : cases) {
        if (c.skyData)
            m_files.files["sky_data.ps"] = c.skyData;
        else
            m_files.files.erase("sky_data.ps");
        tvxtest::ERROR_CAPTURE errors;
        gsrLoadSkyData();
        EXPECT_EQ(tvxtest::ERROR_CAPTURE::Lines(), c.errors) << c.what;
        const gsrSKY_PARAMS params = gsrGetSkyParams();
        EXPECT_EQ(params.atmosphere.radius, c.atmosphereRadius) << c.what;
        EXPECT_EQ(params.sunPitch, c.sunPitch) << c.what;
        EXPECT_EQ(gsrGetSky().skyData.IsNull(), c.skyData == nullptr) << c.what;
        EXPECT_FLOAT_EQ(gsrGetSky().fogData.GetFloatDef("fog.density", 0.0f), 0.002f) << c.what;
    }
}

}   // namespace
