/*
 * Solves small equation systems directly, evaluates a piecewise linear wave, and narrows an
 * interval around a root or a minimum by calling a supplied function. The functions do not depend
 * on each other and keep nothing between calls. The direct solvers compare a divisor with a fixed
 * threshold before dividing by it; the searches carry what they learned from one step to the next,
 * so a step costs one call.
 */
#include "engine/m3d/m3d_solve.h"

#include "engine/m3d/m3d_scalar.h"

bool m3dSolve2x2(float& x, float& y, float a, float b, float c, float d, float e, float f)
{
    // Cramer's rule. The limit is absolute, so scale matters: coefficients around 1e-4 give a
    // determinant around 1e-8 and are rejected even when the rows are independent.
    float det = a * d - b * c;
    if (std::fabs(det) < 1e-6f)
        return false;
    x = (d * e - b * f) / det;
    y = (a * f - c * e) / det;
    return true;
}

int m3dSolveQuadratic(float& r1, float& r2, float a, float b, float c)
{
    if (std::fabs(a) < 1e-6f) {
        if (std::fabs(b) < 1e-6f)
            return 0;
        r1 = r2 = -c / b;
        return 1;
    }
    float disc = b * b - 4.0f * a * c;
    if (disc < -1e-5f)
        return 0;
    if (disc < 0.0f)
        disc = 0.0f;
    float k = 1.0f / (2.0f * a);
    if (disc < 1e-5f) {
        r1 = r2 = -b * k;
        return 1;
    }
    float root = std::sqrt(disc);
    // The order follows the sign of a: for -x² + 4, k is -0.5 and root 4, so r1 = 2 and r2 = -2,
    // the larger root first.
    r1 = (-b - root) * k;
    r2 = (root - b) * k;
    return 2;
}

float m3dTriangleWave(float p, float t)
{
    float quarter = p * 0.25f;
    float threeQuarters = p * 0.75f;
    if (quarter < 1e-6f)
        return 0.0f;   // no period to speak of: a flat wave
    if (t < quarter)
        return t / quarter;
    if (t > threeQuarters)
        return m3dLerpRange(-1.0f, 0.0f, threeQuarters, p, t);
    return m3dLerpRange(1.0f, -1.0f, quarter, threeQuarters, t);
}

bool m3dBisect(m3dSCALAR_FN f, void* context, float a, float b, float tolerance, float& low, float& high)
{
    float fa = f(context, a);
    if (fa == 0.0f) {
        low = high = a;
        return true;
    }
    float fb = f(context, b);
    if (fb == 0.0f) {
        low = high = b;
        return true;
    }
    // The sign at a is kept for the whole search: a only moves to probes of that sign and b to
    // probes of the other, so the sign change stays between them and neither end is evaluated
    // again.
    bool negA = fa < 0.0f;
    if (negA == (fb < 0.0f))
        return false;
    while (b - a > tolerance) {
        float m = (a + b) * 0.5f;
        if (!(m > a && m < b))
            break;   // a tolerance below float resolution: the bracket is as narrow as it gets
        float fm = f(context, m);
        if (fm == 0.0f) {
            low = high = m;
            return true;
        }
        if ((fm < 0.0f) != negA)
            b = m;
        else
            a = m;
    }
    low = a;
    high = b;
    return true;
}

void m3dGoldenMin(m3dSCALAR_FN f, void* context, float a, float b, float tolerance, float& low, float& high)
{
    const float kNear = 0.618034f, kFar = 0.38196602f;
    float x1 = a * kNear + b * kFar;
    float x2 = a * kFar + b * kNear;
    float f1 = f(context, x1);
    float f2 = f(context, x2);
    while (b - a > tolerance) {
        float width = b - a;
        // The surviving inner probe is reused because the two ratios add to 1 and 0.618² is about
        // 0.382. From [0, 1] with probes 0.382 and 0.618, a smaller f1 leaves [0, 0.618], where
        // 0.382 is already the upper probe.
        if (f1 < f2) {
            b = x2;
            x2 = x1;
            f2 = f1;
            x1 = a * kNear + b * kFar;
            f1 = f(context, x1);
        } else {
            a = x1;
            x1 = x2;
            f1 = f2;
            x2 = a * kFar + b * kNear;
            f2 = f(context, x2);
        }
        if (!(b - a < width))
            break;   // no longer narrowing in float precision
    }
    low = a;
    high = b;
}
