// Spherical-harmonic lighting: accumulation, blending, the shader constants
// and their evaluation.

#include "engine/geom/sh_light_env.h"

namespace {

// Scales the projected light so that it reads as the light's colour.
constexpr float kShDirectionalScale = 2.956793f;   // 16 pi / 17
// This undoes the factor ToConstants puts on coefficient 0: 3.5449078 x 0.28209478 = 1, so ambient
// light of weight 1 evaluates to its own colour for every normal.
constexpr float kShAmbientScale = 3.5449078f;      // 2 sqrt(pi)

// The basis constants of bands 0..2, scaled once.
struct ShDirectionalWeights {
    float w[5];
};

const ShDirectionalWeights& ShScaledBasis()
{
    static const ShDirectionalWeights weights = {{
        0.282095f * kShDirectionalScale,
        0.488603f * kShDirectionalScale,
        1.092548f * kShDirectionalScale,
        0.315392f * kShDirectionalScale,
        0.546274f * kShDirectionalScale,
    }};
    return weights;
}

float ShDot4(const float a[4], float x, float y, float z, float w) { return a[0] * x + a[1] * y + a[2] * z + a[3] * w; }

}   // namespace

void shLIGHT_ENV::Clear()
{
    for (shCHANNEL& channel : channels)
        for (float& c : channel.c)
            c = 0.0f;
}

void shLIGHT_ENV::AddDirectional(const m3dV& direction, const m3dV& colour)
{
    const float* k = ShScaledBasis().w;
    const float x = direction.x, y = direction.y, z = direction.z;
    // Coefficients 1, 3, 5 and 7 carry a minus sign that ToConstants applies again, so the two
    // cancel; change them together. White light from +z gives about 0.834, 1.445 and 1.865 in
    // coefficients 0, 2 and 6.
    const float basis[shCOEFFICIENTS] = {
        k[0],
        -k[1] * y,
        k[1] * z,
        -k[1] * x,
        k[2] * x * y,
        -k[2] * y * z,
        k[3] * (3.0f * z * z - 1.0f),
        -k[2] * x * z,
        k[4] * (x * x - y * y),
    };
    const float rgb[3] = {colour.x, colour.y, colour.z};
    for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < shCOEFFICIENTS; ++i)
            channels[ch].c[i] += rgb[ch] * basis[i];
}

void shLIGHT_ENV::AddAmbient(float weight, const m3dV& colour)
{
    channels[0].c[0] += colour.x * kShAmbientScale * weight;
    channels[1].c[0] += colour.y * kShAmbientScale * weight;
    channels[2].c[0] += colour.z * kShAmbientScale * weight;
}

void shLIGHT_ENV::Lerp(const shLIGHT_ENV& a, const shLIGHT_ENV& b, float t)
{
    const float s = 1.0f - t;
    // Both inputs are read before the store at the same index, which is what allows a or b to be
    // this environment. t is not clamped, so values outside 0..1 extrapolate.
    for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < shCOEFFICIENTS; ++i)
            channels[ch].c[i] = a.channels[ch].c[i] * s + b.channels[ch].c[i] * t;
}

shCONSTANTS shLIGHT_ENV::ToConstants() const
{
    shCONSTANTS out;
    for (int ch = 0; ch < 3; ++ch) {
        const float* L = channels[ch].c;
        float* A = out.v[ch];
        A[0] = -0.325735f * L[3];
        A[1] = -0.325735f * L[1];
        A[2] = 0.325735f * L[2];
        // Coefficient 6 stands for 3z^2 - 1: its -1 goes into the constant here (0.07884789 is a
        // third of 0.23654367) and its z^2 part into B[2].
        A[3] = 0.28209478f * L[0] - 0.07884789f * L[6];
        float* B = out.v[3 + ch];
        B[0] = 0.2731371f * L[4];
        B[1] = -0.2731371f * L[5];
        B[2] = 0.23654367f * L[6];
        B[3] = -0.2731371f * L[7];
        out.v[6][ch] = 0.13656855f * L[8];
    }
    out.v[6][3] = 1.0f;
    return out;
}

m3dV shCONSTANTS::Evaluate(const m3dV& normal, bool linearOnly) const
{
    const float x = normal.x, y = normal.y, z = normal.z;
    float rgb[3];
    for (int ch = 0; ch < 3; ++ch) {
        // For the white +z light and normal +z this gives 0.088 + 0.471 = 0.559; the quadratic
        // part adds 0.441, making 1.
        rgb[ch] = ShDot4(v[ch], x, y, z, 1.0f);
        if (!linearOnly)
            rgb[ch] += ShDot4(v[3 + ch], x * y, y * z, z * z, z * x) + v[6][ch] * (x * x - y * y);
    }
    return {rgb[0], rgb[1], rgb[2]};
}
