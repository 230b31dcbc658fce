// Keyed sets that the samplers of m3dSPL draw from.
//
// m3dSPL_WEIGHTS is a weighted key set: key i + 1's time holds the weight of
// segment i (SetWeight), MakeCumulative turns the weights into a cumulative
// distribution and PickWeighted draws a segment by weight. Each key carries
// one float its owner may use (an id, a value).
//
// m3dSPL_TRIANGLES is a triangle set: key i holds the three corners of
// triangle i (SetTriangleKey); BuildAreaWeights weights each triangle by its
// area and RandomPointOnTriangles draws a point uniform over the whole
// surface. With n keys, keys 0..n-2 carry the triangles and key n - 1 closes
// the distribution.
//
// Neither evaluates to anything: Evaluate leaves its output alone. Their
// kind numbers are their own; m3dSplCreate does not make them, so Clone
// answers null for them.
#pragma once

#include "engine/m3d/m3d_spline.h"

enum : int {
    m3dSPL_KIND_WEIGHTS = 9,
    m3dSPL_KIND_TRIANGLES = 10,
};

class m3dSPL_WEIGHTS : public m3dSPL {
public:
    m3dSPL_WEIGHTS() : m3dSPL(m3dSPL_KIND_WEIGHTS, 8, 4) {}

protected:
    void EvaluateKind(float, float*, float*) const override {}
};

class m3dSPL_TRIANGLES : public m3dSPL {
public:
    m3dSPL_TRIANGLES() : m3dSPL(m3dSPL_KIND_TRIANGLES, 40, 36) {}

protected:
    void EvaluateKind(float, float*, float*) const override {}
};
