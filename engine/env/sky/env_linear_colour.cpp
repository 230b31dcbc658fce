/*
 * Takes each component through the same clamp and power curve: 127.5 becomes 0.5, then about 0.218
 * linear.
 */
#include "engine/env/sky/env_linear_colour.h"

#include <algorithm>
#include <cmath>

#include "engine/m3d/m3d_vector.h"

void envLinearColour(const m3dCOLOR& colour, float out[4])
{
    const float rgba[4] = {colour.r, colour.g, colour.b, colour.a};
    for (int c = 0; c < 4; ++c)
        out[c] = rgba[c] > 0.0f ? std::pow(std::min(rgba[c] * 0.003921569f, 1.0f), 2.2f) : 0.0f;
}
