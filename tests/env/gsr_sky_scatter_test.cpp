// The scattering tables and the dome against the model they come from: a
// reference integration in double precision, the directions of the rows,
// columns and rings, and the texel encoding.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "engine/env/sky/gsr_sky_params.h"
#include "engine/env/sky/gsr_sky_scatter.h"

namespace {

gsrSKY_PARAMS Afternoon(float visibleDegrees = 90.0f)
{
    gsrSKY_PARAMS sky;
    sky.planet.radius = 6360.0f;
    sky.atmosphere.radius = 6420.0f;
    sky.inverseThickness = 1.0f / 60.0f;
    sky.viewHeight = 0.1f;
    sky.viewer = {0.0f, 6360.1f, 0.0f};
    sky.rayleighK = 0.0025f;
    sky.rayleighH = 8.0f;
    sky.mieK = 0.001f;
    sky.mieG = 0.76f;
    sky.mieH = 1.2f;
    sky.wavelength[0] = 0.65f;
    sky.wavelength[1] = 0.57f;
    sky.wavelength[2] = 0.475f;
    const double p = 35.0 * M_PI / 180.0;
    const double a = 120.0 * M_PI / 180.0;
    sky.sunDirection = {float(std::cos(p) * std::cos(a)), float(std::sin(p)), float(std::cos(p) * std::sin(a))};
    sky.visibleVertAngle = float(visibleDegrees * M_PI / 180.0);
    return sky;
}

// The same single scattering, written afresh in double precision.
struct V3 {
    double x, y, z;
};
V3 Add(V3 a, V3 b, double s) { return {a.x + b.x * s, a.y + b.y * s, a.z + b.z * s}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

struct REFERENCE {
    const gsrSKY_PARAMS& sky;
    double rp = sky.planet.radius, ra = sky.atmosphere.radius, t = 1.0 / (ra - rp);

    double ToSphere(V3 p, V3 d) const
    {
        const double b = Dot(p, d);
        const double c = Dot(p, p) - ra * ra;
        const double root = std::sqrt(std::max(b * b - c, 0.0));
        return -b - root >= 0.0 ? -b - root : std::max(-b + root, 0.0);
    }
    double Density(V3 p, double h) const { return std::exp(-std::max(0.0, std::sqrt(Dot(p, p)) - rp) / h); }
    double Depth(V3 p, V3 d, double length, double h) const
    {
        const double step = length / 30.0;
        double sum = 0.0;
        for (int k = 1; k <= 30; ++k)
            sum += (Density(Add(p, d, k * step), h) + Density(Add(p, d, (k - 1) * step), h)) * step * 0.5;
        return sum * t;
    }
    void Inscatter(V3 d, std::array<double, 3>& rayleigh, std::array<double, 3>& mie) const
    {
        rayleigh = mie = {0.0, 0.0, 0.0};
        const V3 v = {0.0, rp + sky.viewHeight, 0.0};
        const V3 s = {sky.sunDirection.x, sky.sunDirection.y, sky.sunDirection.z};
        const double step = ToSphere(v, d) / 20.0;
        for (int k = 0; k < 20; ++k) {
            const double u = (k + 0.5) * step;
            const V3 q = Add(v, d, u);
            const double ls = ToSphere(q, s);
            const double gr =
                (Depth(v, d, u, sky.rayleighH) + Depth(q, s, ls, sky.rayleighH)) * sky.rayleighK * 4 * M_PI;
            const double gm = (Depth(v, d, u, sky.mieH) + Depth(q, s, ls, sky.mieH)) * sky.mieK * 4 * M_PI;
            for (int c = 0; c < 3; ++c) {
                const double a = t * std::exp(-(gr / std::pow(double(sky.wavelength[c]), 4.0) + gm));
                rayleigh[c] += a * Density(q, sky.rayleighH) * step;
                mie[c] += a * Density(q, sky.mieH) * step;
            }
        }
    }
};

// The bytes of a texel as the tables define them, in double precision.
std::array<int, 4> Encode(const std::array<double, 3>& v, double scale)
{
    const double m = std::max({v[0], v[1], v[2]});
    if (!(m > 0.0))
        return {0, 0, 0, 0};
    const double k = 1.0 / std::sqrt(m * scale);
    std::array<int, 4> bytes = {int(255.0 * std::min(m * k, 1.0)), 0, 0, 0};
    for (int c = 0; c < 3; ++c)
        bytes[c + 1] = int(255.0 * std::pow(std::min(v[c] * k, 1.0), 1.0 / 2.2));
    return bytes;
}

}   // namespace

TEST(SkyScatter, TheTablesMatchADoublePrecisionIntegration)
{
    const gsrSKY_PARAMS sky = Afternoon();
    gsrSKY_TABLES tables;
    gsrSkyComputeTables(sky, gsrSKY_TABLE_SIZE, tables);
    ASSERT_EQ(tables.rayleigh.Count(), 64 * 64 * 4);
    const REFERENCE reference{sky};
    // The scales: the largest component of each table over every texel.
    const int n = gsrSKY_TABLE_SIZE;
    double rayleighScale = 0.0;
    double mieScale = 0.0;
    struct TEXEL {
        int row, column;
        std::array<double, 3> rayleigh, mie;
    };
    std::vector<TEXEL> texels;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const double theta = i * sky.visibleVertAngle / (n - 1.0);
            const double phi = j * 2.0 * M_PI / (n - 1.0);
            TEXEL texel{i, j, {}, {}};
            reference.Inscatter({std::cos(phi) * std::sin(theta), std::cos(theta), std::sin(phi) * std::sin(theta)},
                                texel.rayleigh, texel.mie);
            rayleighScale = std::max({rayleighScale, texel.rayleigh[0], texel.rayleigh[1], texel.rayleigh[2]});
            mieScale = std::max({mieScale, texel.mie[0], texel.mie[1], texel.mie[2]});
            // A sample of rows and columns is compared byte by byte.
            if (i % 9 == 0 && j % 7 == 0)
                texels.push_back(texel);
        }
    EXPECT_NEAR(tables.rayleighScale, rayleighScale, 1e-3 * rayleighScale);
    EXPECT_NEAR(tables.mieScale, mieScale, 1e-3 * mieScale);
    EXPECT_GT(rayleighScale, 0.0);
    for (const TEXEL& texel : texels) {
        const int at = (texel.row * n + texel.column) * 4;
        const std::array<int, 4> rayleigh = Encode(texel.rayleigh, rayleighScale);
        const std::array<int, 4> mie = Encode(texel.mie, mieScale);
        for (int b = 0; b < 4; ++b) {
            EXPECT_NEAR(tables.rayleigh[at + b], rayleigh[b], 1) << texel.row << ' ' << texel.column << ' ' << b;
            EXPECT_NEAR(tables.mie[at + b], mie[b], 1) << texel.row << ' ' << texel.column << ' ' << b;
        }
    }
}

TEST(SkyScatter, TheHorizonRingStartsAndEndsOnOneDirection)
{
    const gsrSKY_PARAMS sky = Afternoon();
    const gsrSKY_INSCATTER first = gsrSkyInscatter(sky, m3dV{1.0f, 0.0f, 0.0f});
    const float f = 6.2831855f;
    const gsrSKY_INSCATTER last = gsrSkyInscatter(sky, m3dV{std::cos(f), 0.0f, std::sin(f)});
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(first.rayleigh[c], last.rayleigh[c], 1e-5f * first.rayleigh[c]);
    // The average: the 64 directions summed over 64.
    const REFERENCE reference{sky};
    std::array<double, 3> sum = {};
    for (int i = 0; i < 64; ++i) {
        const double phi = i * 2.0 * M_PI / 63.0;
        std::array<double, 3> rayleigh;
        std::array<double, 3> mie;
        reference.Inscatter({std::cos(phi), 0.0, std::sin(phi)}, rayleigh, mie);
        for (int c = 0; c < 3; ++c)
            sum[c] += rayleigh[c] / 64.0;
    }
    const gsrSKY_INSCATTER horizon = gsrSkyHorizon(sky, 64);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(horizon.rayleigh[c], sum[c], 1e-3 * sum[c]) << c;
    EXPECT_EQ(horizon.rayleigh[3], 0.0f);
}

TEST(SkyScatter, TheVisibleAngleSetsTheRowsAndTheRings)
{
    struct CASE {
        float degrees;
        float lastRingHeight;   // above the viewer's foot (0, h, 0)
    };
    for (const CASE& c : {CASE{0.0f, 3210.0f}, CASE{90.0f, 0.0f}}) {
        const gsrSKY_PARAMS sky = Afternoon(c.degrees);
        gsrSKY_TABLES tables;
        gsrSkyComputeTables(sky, gsrSKY_TABLE_SIZE, tables);
        const gsrSKY_INSCATTER zenith = gsrSkyInscatter(sky, m3dV{0.0f, 1.0f, 0.0f});
        const gsrSKY_INSCATTER horizon = gsrSkyInscatter(sky, m3dV{1.0f, 0.0f, 0.0f});
        uint8_t zenithBytes[4];
        uint8_t horizonBytes[4];
        gsrSkyEncodeTexel(zenith.rayleigh, tables.rayleighScale, zenithBytes);
        gsrSkyEncodeTexel(horizon.rayleigh, tables.rayleighScale, horizonBytes);
        const int last = (63 * 64) * 4;
        for (int b = 0; b < 4; ++b) {
            EXPECT_NEAR(tables.rayleigh[b], zenithBytes[b], 1) << c.degrees;   // row 0: the zenith
            EXPECT_NEAR(tables.rayleigh[last + b], c.degrees == 0.0f ? zenithBytes[b] : horizonBytes[b], 1)
                << c.degrees;
        }

        dsVECTOR<gsrSKY_DOME_VERTEX> vertices;
        dsVECTOR<uint16_t> indices;
        gsrSkyComputeDome(sky, vertices, indices);
        ASSERT_EQ(vertices.Count(), 2048);
        ASSERT_EQ(indices.Count(), 11718);
        const gsrSKY_DOME_VERTEX& top = vertices[0];
        EXPECT_NEAR(top.y, 3210.0f + 0.1f, 0.01f);
        for (int j = 0; j < 64; ++j) {
            const gsrSKY_DOME_VERTEX& v = vertices[31 * 64 + j];
            EXPECT_NEAR(v.y - 0.1f, c.lastRingHeight, 0.01f) << c.degrees << ' ' << j;
            EXPECT_NEAR(v.v, 1.0f, 1e-6f);
            EXPECT_NEAR(v.u, j / 63.0f, 1e-6f);
        }
        EXPECT_EQ(*std::max_element(indices.Data(), indices.Data() + indices.Count()), 2047);
        EXPECT_EQ(indices[0], 0);
        EXPECT_EQ(indices[1], 64);
        EXPECT_EQ(indices[2], 65);
        EXPECT_EQ(indices[5], 0);
    }
}

TEST(SkyScatter, ZeroInscatterAndRefusedRecordsGiveZeroTexels)
{
    uint8_t bytes[4] = {1, 2, 3, 4};
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    gsrSkyEncodeTexel(zero, 1.0f, bytes);
    for (uint8_t b : bytes)
        EXPECT_EQ(b, 0);
    // The largest component at the table's scale: magnitude and colour 255.
    const float full[3] = {2.0f, 0.0f, 0.0f};
    gsrSkyEncodeTexel(full, 2.0f, bytes);
    EXPECT_EQ(bytes[0], 255);
    EXPECT_EQ(bytes[1], 255);
    EXPECT_EQ(bytes[2], 0);

    // An atmosphere no thicker than the viewer's height: no sky, no NaN.
    gsrSKY_PARAMS thin = Afternoon();
    thin.atmosphere.radius = 6360.0f;
    thin.inverseThickness = 1.0f / 0.0f;
    gsrSKY_TABLES tables;
    gsrSkyComputeTables(thin, gsrSKY_TABLE_SIZE, tables);
    EXPECT_EQ(tables.rayleighScale, 0.0f);
    EXPECT_EQ(*std::max_element(tables.rayleigh.Data(), tables.rayleigh.Data() + tables.rayleigh.Count()), 0);
}

// What the sky reads back from a texel (its root squared, times its
// magnitude and the table's scale) is the in-scatter the texel was made
// from: dim texels too (the magnitude carries their light) and weak
// channels beside a strong one (the decode is the encoding's exponent).
TEST(SkyScatter, ATexelAsTheSkyReadsItGivesBackItsInscatter)
{
    const float scale = 2.0f;
    const float cases[][3] = {{2.0f, 2.0f, 2.0f}, {0.02f, 0.04f, 0.08f}, {0.5f, 0.3f, 0.01f}, {0.004f, 0.01f, 0.0005f}};
    for (const auto& rgb : cases) {
        uint8_t texel[4];
        uint8_t read[4];
        gsrSkyEncodeTexel(rgb, scale, texel);
        gsrSkyRootTexel(texel, read);
        const float largest = std::max(rgb[0], std::max(rgb[1], rgb[2]));
        for (int c = 0; c < 3; ++c) {
            const double root = read[2 - c] / 255.0;
            const double light = root * root * (read[3] / 255.0) * scale;
            EXPECT_NEAR(light, rgb[c], 0.05 * rgb[c] + 0.002 * largest)
                << rgb[0] << ", " << rgb[1] << ", " << rgb[2] << " channel " << c;
        }
    }
}

template <class T>
bool SameBytes(const dsVECTOR<T>& a, const dsVECTOR<T>& b)
{
    return a.Count() == b.Count() && std::memcmp(a.Data(), b.Data(), sizeof(T) * size_t(a.Count())) == 0;
}

// What the tables, the horizon and the dome read counts as a change; what
// they do not read leaves all three the same to the bit.
TEST(SkyScatter, TheSameScatterIsTheFieldsTheTablesRead)
{
    using EDIT = void (*)(gsrSKY_PARAMS&);
    const struct {
        const char* what;
        EDIT edit;
    } read[] = {
        {"earth_radius", [](gsrSKY_PARAMS& s) { s.planet.radius = 6359.0f; }},
        {"atmosphere_radius", [](gsrSKY_PARAMS& s) { s.atmosphere.radius = 6430.0f; }},
        {"inverse thickness", [](gsrSKY_PARAMS& s) { s.inverseThickness = 1.0f / 70.0f; }},
        {"view_height", [](gsrSKY_PARAMS& s) { s.viewHeight = 0.2f; }},
        {"rayleighK", [](gsrSKY_PARAMS& s) { s.rayleighK = 0.003f; }},
        {"rayleighH", [](gsrSKY_PARAMS& s) { s.rayleighH = 7.0f; }},
        {"mieK", [](gsrSKY_PARAMS& s) { s.mieK = 0.002f; }},
        {"mieH", [](gsrSKY_PARAMS& s) { s.mieH = 1.0f; }},
        {"wavelength blue", [](gsrSKY_PARAMS& s) { s.wavelength[2] = 0.44f; }},
        {"sun direction", [](gsrSKY_PARAMS& s) { s.sunDirection.y = -s.sunDirection.y; }},
        {"viewer", [](gsrSKY_PARAMS& s) { s.viewer.y = 6360.2f; }},
        {"visibleVertAngle", [](gsrSKY_PARAMS& s) { s.visibleVertAngle = 1.0f; }},
        {"a zero of the other sign", [](gsrSKY_PARAMS& s) { s.viewer.x = -0.0f; }},
    };
    const struct {
        const char* what;
        EDIT edit;
    } unread[] = {
        {"sun colour", [](gsrSKY_PARAMS& s) { s.sunColour[0] = 0.5f; }},
        {"sun colour multiplier", [](gsrSKY_PARAMS& s) { s.sunColourMultiplier = 3.0f; }},
        {"mieG", [](gsrSKY_PARAMS& s) { s.mieG = 0.5f; }},
        {"the angles alone", [](gsrSKY_PARAMS& s) { s.sunPitch = s.sunAzimuth = 10.0f; }},
        {"disc and flare", [](gsrSKY_PARAMS& s) { s.discSize = s.flareIntensity = s.lensFlareIntensity = 2.0f; }},
        {"sky texture",
         [](gsrSKY_PARAMS& s) {
             s.skyTexture = dsSTRING("clouds");
             s.skyTextureIntensity = 0.5f;
         }},
        {"planet centre", [](gsrSKY_PARAMS& s) { s.planet.centre.x = 5.0f; }},
        {"outscatter from fog", [](gsrSKY_PARAMS& s) { s.outscatterFromFog = 1; }},
    };
    const gsrSKY_PARAMS base = Afternoon();
    EXPECT_TRUE(gsrSkySameScatter(base, base));
    for (const auto& c : read) {
        gsrSKY_PARAMS changed = base;
        c.edit(changed);
        EXPECT_FALSE(gsrSkySameScatter(base, changed)) << c.what;
        EXPECT_FALSE(gsrSkySameScatter(changed, base)) << c.what;
    }

    constexpr int32_t n = 8;
    gsrSKY_TABLES baseTables;
    gsrSkyComputeTables(base, n, baseTables);
    dsVECTOR<gsrSKY_DOME_VERTEX> baseVertices;
    dsVECTOR<uint16_t> baseIndices;
    gsrSkyComputeDome(base, baseVertices, baseIndices);
    const gsrSKY_INSCATTER baseHorizon = gsrSkyHorizon(base, n);
    for (const auto& c : unread) {
        gsrSKY_PARAMS changed = base;
        c.edit(changed);
        EXPECT_TRUE(gsrSkySameScatter(base, changed)) << c.what;
        gsrSKY_TABLES tables;
        gsrSkyComputeTables(changed, n, tables);
        EXPECT_EQ(tables.rayleighScale, baseTables.rayleighScale) << c.what;
        EXPECT_EQ(tables.mieScale, baseTables.mieScale) << c.what;
        EXPECT_TRUE(SameBytes(tables.rayleigh, baseTables.rayleigh)) << c.what;
        EXPECT_TRUE(SameBytes(tables.mie, baseTables.mie)) << c.what;
        const gsrSKY_INSCATTER horizon = gsrSkyHorizon(changed, n);
        EXPECT_EQ(0, std::memcmp(&horizon, &baseHorizon, sizeof horizon)) << c.what;
        dsVECTOR<gsrSKY_DOME_VERTEX> vertices;
        dsVECTOR<uint16_t> indices;
        gsrSkyComputeDome(changed, vertices, indices);
        EXPECT_TRUE(SameBytes(vertices, baseVertices)) << c.what;
        EXPECT_TRUE(SameBytes(indices, baseIndices)) << c.what;
    }
}

// The texel the sky samples: each colour byte's linear light (the inverse
// of the encoding's exponent) as the square root in a byte, in the A8R8G8B8 texture's memory
// order {blue, green, red, magnitude}; the shader's square of it within
// sqrt(linear) / 255 + 1 / (4 x 255^2) of the linear light and within 0.64
// of the step between neighbouring bytes over the whole range, 0 staying 0 and the brightest 1, and the magnitude byte
// as it is.
TEST(SkyScatter, ARootTexelSquaresBackToTheLightOfItsBytes)
{
    // The inverse of the encoding's exponent, not the sRGB curve.
    const auto light = [](int byte) { return std::pow(byte / 255.0, 1.0 / double(0.45454544f)); };
    int previous[4] = {-1, -1, -1, -1};
    for (int byte = 0; byte < 256; ++byte) {
        // The byte in one slot at a time, the other three 0.
        for (int slot = 0; slot < 4; ++slot) {
            uint8_t texel[4] = {};
            texel[slot] = uint8_t(byte);
            uint8_t out[4];
            gsrSkyRootTexel(texel, out);
            // Bytes {magnitude, red, green, blue} in, {blue, green, red, magnitude} out.
            const int at = slot == 0 ? 3 : 3 - slot;
            for (int other = 0; other < 4; ++other)
                EXPECT_EQ(out[other] != 0, other == at && byte > 0) << "byte " << byte << " in slot " << slot;
            if (slot == 0) {
                EXPECT_EQ(out[at], byte);
                continue;
            }
            const double linear = light(byte);
            const double root = out[at] / 255.0;
            EXPECT_NEAR(root * root, linear, std::sqrt(linear) / 255.0 + 1.0 / (4.0 * 255.0 * 255.0))
                << "byte " << byte << " in slot " << slot;
            // Within 0.64 of the mean step to the neighbouring bytes' values
            // (0.9 for byte 1, which shares its root with byte 2).
            const double step = (light(std::min(byte + 1, 255)) - light(std::max(byte - 1, 0))) / 2.0;
            EXPECT_LE(std::abs(root * root - linear), (byte == 1 ? 0.9 : 0.64) * step)
                << "byte " << byte << " in slot " << slot;
            // Brighter bytes never give darker roots.
            EXPECT_GE(out[at], previous[at]) << "byte " << byte << " in slot " << slot;
            previous[at] = out[at];
        }
    }
    // Near black, the middle grey of the curve and the brightest.
    const struct {
        uint8_t byte;
        uint8_t root;
    } points[] = {{1, 1}, {2, 1}, {10, 7}, {188, 182}, {254, 254}, {255, 255}};
    for (const auto& p : points) {
        const uint8_t texel[4] = {200, p.byte, p.byte, p.byte};
        uint8_t out[4];
        gsrSkyRootTexel(texel, out);
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(out[c], p.root) << "byte " << int(p.byte) << " channel " << c;
        EXPECT_EQ(out[3], 200);
    }
}
