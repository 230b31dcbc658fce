/*
 * Evaluates and blends six-sided ambient lighting and bakes it into cube texture faces.
 * FillCubeLevel turns a texel into a direction, has Evaluate mix the six colours for it, and packs
 * the result with a shared multiplier in alpha. Lerp and MaxLumaDelta work on whole sets of twelve
 * colours, while Advance supplies the step fractions for a gradual blend.
 */
#include "engine/obj/obj_ambient.h"

#include <cmath>
#include <cstring>

#include "engine/video/txm_texture.h"

namespace {

float Luma(const float c[4]) { return 0.3f * c[0] + 0.59f * c[1] + 0.11f * c[2]; }

// The product keeps the sign of v, so a side facing away gets 0 instead of a positive square. For
// a unit direction the six weights sum to 1: (0.6, -0.8, 0) gives 0.36 to +X and 0.64 to -Y.
float Weight(float v)
{
    const float w = v * std::fabs(v);
    return w < 0.0f ? 0.0f : w > 1.0f ? 1.0f : w;
}

}   // namespace

void objAMBIENT::Lerp(objAMBIENT& out, const objAMBIENT& a, const objAMBIENT& b, float t)
{
    for (int c = 0; c < 12; ++c)
        for (int k = 0; k < 4; ++k)
            out.colours[c][k] = a.colours[c][k] * (1.0f - t) + b.colours[c][k] * t;
}

float objAMBIENT::MaxLumaDelta(const objAMBIENT& a, const objAMBIENT& b)
{
    float most = 0.0f;
    for (int c = 0; c < 12; ++c) {
        const float d = std::fabs(Luma(a.colours[c]) - Luma(b.colours[c]));
        if (d > most)
            most = d;
    }
    return most;
}

void objAMBIENT::Evaluate(const m3dV& d, const float six[6][4], float out[4])
{
    const float w[6] = {Weight(d.x), Weight(-d.x), Weight(d.y), Weight(-d.y), Weight(d.z), Weight(-d.z)};
    for (int k = 0; k < 4; ++k) {
        out[k] = 0.0f;
        for (int s = 0; s < 6; ++s)
            out[k] += w[s] * six[s][k];
    }
}

void objAMBIENT::FillCubeLevel(txmTEXTURE& texture, int32_t level, const float six[6][4])
{
    const int32_t size = texture.GetWidth() >> level;
    for (int32_t f = 0; f < 6; ++f) {
        int32_t pitch = 0;
        uint8_t* texels = texture.Lock(f, level, pitch);
        if (!texels)
            continue;
        for (int32_t j = 0; j < size; ++j) {
            for (int32_t i = 0; i < size; ++i) {
                // The half offset samples texel centres: a size of 2 gives u = -0.5 and 0.5, never
                // the face's edge.
                const float u = (float(i) + 0.5f) / float(size) * 2.0f - 1.0f;
                const float v = (float(j) + 0.5f) / float(size) * 2.0f - 1.0f;
                m3dV d;
                switch (f) {
                case 0: d = {1.0f, -v, -u}; break;
                case 1: d = {-1.0f, -v, u}; break;
                case 2: d = {u, 1.0f, v}; break;
                case 3: d = {u, -1.0f, -v}; break;
                case 4: d = {u, -v, 1.0f}; break;
                default: d = {-u, -v, -1.0f}; break;
                }
                d.NormalizeOrUp();
                float c[4];
                Evaluate(d, six, c);
                const float m = std::max(c[0], std::max(c[1], c[2]));
                m3dCOLOR texel;
                if (m > 0.0f) {
                    // Dividing by the root splits the range evenly between colour and alpha. With
                    // m = 1, k is 1/8, so a component of 1 is stored as 0.125 beside alpha 0.125,
                    // and 0.125 x 0.125 x 64 = 1. Black takes the other branch, as it would divide
                    // by zero here.
                    const float k = 1.0f / std::sqrt(64.0f * m);
                    texel = {c[0] * k * 255.0f, c[1] * k * 255.0f, c[2] * k * 255.0f, m * k * 255.0f};
                } else {
                    texel = {c[0] * 255.0f, c[1] * 255.0f, c[2] * 255.0f, m * 255.0f};
                }
                const uint32_t word = texel.GetARGB();
                std::memcpy(texels + size_t(j) * size_t(pitch) + size_t(i) * 4, &word, 4);
            }
        }
        texture.Unlock(f);
    }
}

float objBLEND_STEP::Advance(float dt)
{
    const float s = dt / duration;
    // Dividing by the way left keeps repeated blends towards a fixed target linear: from progress
    // 0, a duration of 2 and steps of 0.5 give 1/4, 1/3, 1/2 and 1. The margin avoids dividing by
    // almost nothing at the end.
    const float t = (1.0f - progress - 1e-6f >= 0.0f) ? s / (1.0f - progress) : 1.0f;
    progress += s;
    return t;
}
