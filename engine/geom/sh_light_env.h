// Spherical-harmonic lighting environments.
//
// An object's light is kept as second-order spherical-harmonic coefficients,
// nine per colour channel, in the order of the real basis of bands 0..2:
// 0 constant; 1 y; 2 z; 3 x; 4 xy; 5 yz; 6 3z^2 - 1; 7 xz; 8 x^2 - y^2.
// shLIGHT_ENV accumulates directional and ambient light into such an
// environment and blends two of them; ToConstants turns one into the seven
// four-float shader constants the renderer uploads (shCONSTANTS), and
// shCONSTANTS::Evaluate computes on the CPU what the shader computes from
// them for a normal. Colours are red, green, blue in x, y, z of an m3dV.
// The lighting samples of the collision code keep and blend their records
// with these operations.
#pragma once

#include "engine/m3d/m3d_vector.h"

inline constexpr int shCOEFFICIENTS = 9;

// The seven shader constants: A for red, green and blue, B for red, green
// and blue, then C.
struct shCONSTANTS {
    float v[7][4];

    // The light arriving at a surface of unit normal n, per channel:
    // A . (n.x, n.y, n.z, 1); unless linearOnly, plus
    // B . (n.x n.y, n.y n.z, n.z^2, n.z n.x) + C's channel x (n.x^2 - n.y^2).
    m3dV Evaluate(const m3dV& normal, bool linearOnly) const;
};

// One colour channel's coefficients.
struct shCHANNEL {
    float c[shCOEFFICIENTS];
};

struct shLIGHT_ENV {
    // Red, green, blue.
    shCHANNEL channels[3];

    // A new environment is dark: every coefficient zero.
    shLIGHT_ENV() { Clear(); }
    void Clear();

    // Adds a light arriving from the unit direction with the colour.
    void AddDirectional(const m3dV& direction, const m3dV& colour);
    // Adds a uniform light from every direction: coefficient 0 of each
    // channel grows by colour x 2 sqrt(pi) x weight.
    void AddAmbient(float weight, const m3dV& colour);
    // this = a (1 - t) + b t, coefficient by coefficient; a or b may be this
    // environment.
    void Lerp(const shLIGHT_ENV& a, const shLIGHT_ENV& b, float t);
    shCONSTANTS ToConstants() const;
};

static_assert(sizeof(shLIGHT_ENV) == 27 * sizeof(float), "an environment is 27 floats, red then green then blue");
