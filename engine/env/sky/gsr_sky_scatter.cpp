/*
 * Turns one sky record into in-scatter values, table texels and a mesh. gsrSkyInscatter does the
 * integration: it walks the view ray, and for each sample Outscatter, OpticalDepth and Density
 * give the light lost towards the viewer and towards the sun. The horizon average and the tables
 * call it once per direction, and the tables then go through gsrSkyEncodeTexel, whose bytes
 * gsrSkyRootTexel can convert. The dome spans the same zenith angle as the tables but does no
 * scattering. gsrSkySameScatter tells whether two records give the same results. Nothing is kept
 * between calls.
 */
#include "engine/env/sky/gsr_sky_scatter.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/env/sky/gsr_sky_params.h"

namespace {

// Each step constant is the inverse of its count and has to change with it. kDomeSegmentAngle and
// kDomeRingStep are likewise tied to gsrSKY_DOME_SEGMENTS - 1 and gsrSKY_DOME_RINGS - 1.
constexpr int32_t kDepthSteps = 30;
constexpr float kDepthStep = 0.033333335f;   // 1 / 30
constexpr int32_t kViewSamples = 20;
constexpr float kViewSample = 0.05f;   // 1 / 20
constexpr float kFourPi = 12.566371f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kTexelExponent = 0.45454544f;     // a step below 1 / 2.2
constexpr float kDomeSegmentAngle = 0.0997331f;   // 2 pi / 63
constexpr float kDomeRingStep = 1.0f / 31.0f;

// The distance from `from` (inside the sphere) along the unit `d` to the
// sphere of `radius` about the origin: the nearest root of 0 or more, 0
// when there is none. Rounding can put a point on the boundary a hair
// outside: the discriminant is held at 0.
float DistanceToSphere(const m3dV& from, const m3dV& d, float radius)
{
    // Solves t^2 + 2bt + c = 0 for a unit `d`. From (0, 1, 0) straight up to a radius of 3: b = 1,
    // c = -8, root = 3, so the near root is -4 and the far one, 2, is returned.
    const float b = m3dV::Dot(from, d);
    const float c = m3dV::Dot(from, from) - radius * radius;
    const float root = std::sqrt(std::max(b * b - c, 0.0f));
    const float nearRoot = -b - root;
    if (nearRoot >= 0.0f)
        return nearRoot;
    return std::max(-b + root, 0.0f);
}

// 1 at the surface and about 0.37 one scale height above it. A point below the surface is held at
// 1, so a ray that dips under it cannot make the exponential grow.
float Density(const m3dV& p, float planetRadius, float scaleHeight)
{
    return std::exp(-std::max(0.0f, std::sqrt(m3dV::Dot(p, p)) - planetRadius) / scaleHeight);
}

// Trapezoid sum of the density over 30 equal steps; each step reuses the density at the end of the
// last, so 31 evaluations do. Dividing by the shell's thickness makes the result a pure ratio:
// density 1 over a length equal to the thickness gives 1.
float OpticalDepth(const gsrSKY_PARAMS& sky, const m3dV& p, const m3dV& d, float length, float scaleHeight)
{
    const float step = kDepthStep * length;
    float previous = Density(p, sky.planet.radius, scaleHeight);
    float sum = 0.0f;
    for (int32_t k = 1; k <= kDepthSteps; ++k) {
        const float next = Density(p + d * (float(k) * step), sky.planet.radius, scaleHeight);
        sum += (next + previous) * step * 0.5f;
        previous = next;
    }
    return sum * sky.inverseThickness;
}

// The out-scatter exponent of each channel along `d` from `p` for `length`.
void Outscatter(const gsrSKY_PARAMS& sky, const m3dV& p, const m3dV& d, float length, float out[3])
{
    // Rayleigh and Mie have their own scale heights, so each needs its own integral. Only the
    // Rayleigh part depends on the channel, by 1 / wavelength^4: halving the wavelength makes it
    // 16 times as strong.
    const float rayleigh = OpticalDepth(sky, p, d, length, sky.rayleighH) * sky.rayleighK * kFourPi;
    const float mie = OpticalDepth(sky, p, d, length, sky.mieH) * sky.mieK * kFourPi;
    for (int c = 0; c < 3; ++c) {
        const float w = sky.wavelength[c];
        out[c] = rayleigh / (w * w * w * w) + mie;
    }
}

// The y axis is up: an angle of 0 gives (0, 1, 0) whatever the azimuth.
m3dV TableDirection(float fromZenith, float azimuth)
{
    // Unit already but for rounding; normalised exactly, not through the
    // square-root estimate, so that the tables are the same everywhere.
    const m3dV d = {std::cos(azimuth) * std::sin(fromZenith), std::cos(fromZenith),
                    std::sin(azimuth) * std::sin(fromZenith)};
    return d * (1.0f / std::sqrt(m3dV::Dot(d, d)));
}

// Bit for bit: a refused record of NaNs is the same as itself, and 0 and
// -0 count as two values.
bool Same(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

bool Same(const m3dV& a, const m3dV& b) { return Same(a.x, b.x) && Same(a.y, b.y) && Same(a.z, b.z); }

}   // namespace

gsrSKY_INSCATTER gsrSkyInscatter(const gsrSKY_PARAMS& sky, const m3dV& direction)
{
    gsrSKY_INSCATTER result;
    // Checked before any arithmetic, since the divisions by scale height and wavelength below rely
    // on it.
    if (!gsrCheckSkyParams(sky))
        return result;
    const m3dV& viewer = sky.viewer;
    const float length = DistanceToSphere(viewer, direction, sky.atmosphere.radius);
    const float step = length * kViewSample;
    for (int32_t k = 0; k < kViewSamples; ++k) {
        // Samples sit in the middle of their steps: a ray of length 100 has steps of 5 and samples
        // at 2.5, 7.5 and so on to 97.5.
        const float u = (float(k) + 0.5f) * step;
        const m3dV q = viewer + direction * u;
        const float toSun = DistanceToSphere(q, sky.sunDirection, sky.atmosphere.radius);
        float view[3];
        float sun[3];
        // This is the costly part: four optical depths of 31 densities each per sample, about
        // 2,500 densities per direction and some ten million for a 64 x 64 table.
        Outscatter(sky, viewer, direction, u, view);
        Outscatter(sky, q, sky.sunDirection, toSun, sun);
        const float rayleighDensity = Density(q, sky.planet.radius, sky.rayleighH);
        const float mieDensity = Density(q, sky.planet.radius, sky.mieH);
        for (int c = 0; c < 3; ++c) {
            // Light reaching the viewer has crossed both paths, so their exponents add before the
            // exponential is taken.
            const float attenuation = sky.inverseThickness * std::exp(-(view[c] + sun[c]));
            result.rayleigh[c] += attenuation * rayleighDensity * step;
            result.mie[c] += attenuation * mieDensity * step;
        }
    }
    return result;
}

gsrSKY_INSCATTER gsrSkyHorizon(const gsrSKY_PARAMS& sky, int32_t n)
{
    gsrSKY_INSCATTER sum;
    // Below two directions the n - 1 under the angle would be 0 or negative; the answer is then
    // zero in-scatter.
    if (n < 2)
        return sum;
    for (int32_t i = 0; i < n; ++i) {
        const float f = float(i) * kTwoPi / float(n - 1);
        const gsrSKY_INSCATTER one = gsrSkyInscatter(sky, m3dV{std::cos(f), 0.0f, std::sin(f)});
        for (int c = 0; c < 4; ++c) {
            sum.rayleigh[c] += one.rayleigh[c];
            sum.mie[c] += one.mie[c];
        }
    }
    const float share = 1.0f / float(n);
    for (int c = 0; c < 4; ++c) {
        sum.rayleigh[c] *= share;
        sum.mie[c] *= share;
    }
    return sum;
}

void gsrSkyEncodeTexel(const float rgb[3], float scale, uint8_t out[4])
{
    const float largest = std::max(rgb[0], std::max(rgb[1], rgb[2]));
    // Written as negated comparisons so that a NaN in either value also ends here, before the
    // division by the root.
    if (!(largest > 0.0f) || !(scale > 0.0f)) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    // In double: the product of two small floats may leave the float range.
    const double k = 1.0 / std::sqrt(double(largest) * double(scale));
    // Cuts the fraction off instead of rounding, so 255 is reached only by a full 1.
    const auto toByte = [](double value) { return uint8_t(255.0f * std::clamp(float(value), 0.0f, 1.0f)); };
    out[0] = toByte(double(largest) * k);
    for (int c = 0; c < 3; ++c)
        out[c + 1] = toByte(std::pow(std::clamp(float(double(rgb[c]) * k), 0.0f, 1.0f), kTexelExponent));
}

void gsrSkyRootTexel(const uint8_t texel[4], uint8_t out[4])
{
    // `texel` and `out` must not overlap: byte 2 is written before it is read. A table byte of 186
    // becomes 0.499 in linear light and is stored as 180, whose square (180 / 255)^2 is 0.498.
    for (int c = 0; c < 3; ++c) {
        const double linear = std::pow(double(texel[c + 1]) / 255.0, 1.0 / double(kTexelExponent));
        // {red, green, blue} from bytes 1-3 into bytes 2, 1, 0.
        out[2 - c] = uint8_t(std::lround(255.0 * std::sqrt(linear)));
    }
    out[3] = texel[0];
}

void gsrSkyComputeTables(const gsrSKY_PARAMS& sky, int32_t n, gsrSKY_TABLES& out)
{
    out.size = n;
    out.rayleighScale = out.mieScale = 0.0f;
    out.rayleigh.Resize(n * n * 4);
    out.mie.Resize(n * n * 4);
    if (n < 2)
        return;
    // The floats are kept until the whole table is done, because the scale every texel is encoded
    // with is its largest component, known only after the last direction.
    dsVECTOR<gsrSKY_INSCATTER> values;
    values.Resize(n * n);
    for (int32_t i = 0; i < n; ++i) {
        const float fromZenith = float(i) * sky.visibleVertAngle / float(n - 1);
        for (int32_t j = 0; j < n; ++j) {
            const float azimuth = float(j) * kTwoPi / float(n - 1);
            gsrSKY_INSCATTER& value = values[i * n + j];
            value = gsrSkyInscatter(sky, TableDirection(fromZenith, azimuth));
            for (int c = 0; c < 3; ++c) {
                // One scale serves all three channels, which keeps their ratios. Starting from 0,
                // it stays 0 for a refused record, and the encoder then writes zero texels.
                out.rayleighScale = std::max(out.rayleighScale, value.rayleigh[c]);
                out.mieScale = std::max(out.mieScale, value.mie[c]);
            }
        }
    }
    for (int32_t t = 0; t < n * n; ++t) {
        gsrSkyEncodeTexel(values[t].rayleigh, out.rayleighScale, &out.rayleigh[t * 4]);
        gsrSkyEncodeTexel(values[t].mie, out.mieScale, &out.mie[t * 4]);
    }
}

// Unlike the tables, the dome does not check the record. The last segment lies on the first again,
// a full turn on, so that the texture can run from u = 0 to u = 1 without a shared seam vertex.
void gsrSkyComputeDome(const gsrSKY_PARAMS& sky, dsVECTOR<gsrSKY_DOME_VERTEX>& vertices, dsVECTOR<uint16_t>& indices)
{
    vertices.Clear();
    indices.Clear();
    const float ra = sky.atmosphere.radius;
    for (int32_t i = 0; i < gsrSKY_DOME_RINGS; ++i) {
        const float fromZenith = sky.visibleVertAngle * float(i) * kDomeRingStep;
        for (int32_t j = 0; j < gsrSKY_DOME_SEGMENTS; ++j) {
            const float azimuth = float(j) * kDomeSegmentAngle;
            const float x = std::cos(azimuth) * std::sin(fromZenith);
            const float y = std::cos(fromZenith);
            const float z = std::sin(azimuth) * std::sin(fromZenith);
            // On the ellipsoid of half the height: x^2 + 4 y^2 + z^2 = 1.
            const float w = 1.0f / std::sqrt(x * x + 4.0f * y * y + z * z);
            // At the zenith w is 1/2, which gives the height ra / 2; at the horizon w is 1, which
            // gives the full radius ra.
            vertices.Push({ra * x * w, ra * y * w + sky.viewHeight, ra * z * w,
                           float(j) / float(gsrSKY_DOME_SEGMENTS - 1), float(i) / float(gsrSKY_DOME_RINGS - 1)});
        }
    }
    for (int32_t i = 0; i + 1 < gsrSKY_DOME_RINGS; ++i)
        for (int32_t j = 0; j + 1 < gsrSKY_DOME_SEGMENTS; ++j) {
            // The largest vertex index is 31 x 64 + 63 = 2047, well within 16 bits. The first quad
            // is 0, 64, 65 and 65, 1, 0; on the zenith ring all vertices coincide, so the second
            // triangle of each quad there has no area.
            const uint16_t a = uint16_t(gsrSKY_DOME_SEGMENTS * i + j);
            const uint16_t quad[6] = {a,
                                      uint16_t(a + gsrSKY_DOME_SEGMENTS),
                                      uint16_t(a + gsrSKY_DOME_SEGMENTS + 1),
                                      uint16_t(a + gsrSKY_DOME_SEGMENTS + 1),
                                      uint16_t(a + 1),
                                      a};
            for (uint16_t index : quad)
                indices.Push(index);
        }
}

bool gsrSkySameScatter(const gsrSKY_PARAMS& a, const gsrSKY_PARAMS& b)
{
    // A field that the functions above start to read must be added here, or changed skies would
    // compare as equal. The spheres' centres are left out because the code takes both spheres
    // about the origin.
    const float scalars[][2] = {
        {a.planet.radius, b.planet.radius},
        {a.atmosphere.radius, b.atmosphere.radius},
        {a.inverseThickness, b.inverseThickness},
        {a.viewHeight, b.viewHeight},
        {a.rayleighK, b.rayleighK},
        {a.rayleighH, b.rayleighH},
        {a.mieK, b.mieK},
        {a.mieH, b.mieH},
        {a.wavelength[0], b.wavelength[0]},
        {a.wavelength[1], b.wavelength[1]},
        {a.wavelength[2], b.wavelength[2]},
        {a.visibleVertAngle, b.visibleVertAngle},
    };
    for (const auto& pair : scalars)
        if (!Same(pair[0], pair[1]))
            return false;
    return Same(a.sunDirection, b.sunDirection) && Same(a.viewer, b.viewer);
}
