// The oriented box of a point cloud along the principal axes of its
// covariance, found in closed form.
#include <cmath>

#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_obox.h"
#include "engine/m3d/m3d_segment.h"

// The eigenvalues of the symmetric C from its characteristic cubic
// x^3 + A x^2 + B x + K, largest, smallest, middle. False when the cubic
// shows a single real root, which for a symmetric matrix only rounding
// produces.
static bool Eigenvalues(const float s[3][3], double lambda[3])
{
    const double sxx = s[0][0], syy = s[1][1], szz = s[2][2], sxy = s[0][1], sxz = s[0][2], syz = s[1][2];
    const double A = -(sxx + syy + szz);
    const double B = sxx * syy + sxx * szz + syy * szz - sxy * sxy - sxz * sxz - syz * syz;
    const double K = szz * sxy * sxy + syy * sxz * sxz + sxx * syz * syz - 2.0 * sxy * sxz * syz - sxx * syy * szz;
    const double p = B - A * A / 3.0;
    const double q = K - A * B / 3.0 + 2.0 * A * A * A / 27.0;
    const double D = q * q / 4.0 + p * p * p / 27.0;
    if (D > 0.0)
        return false;
    if (D == 0.0 && q == 0.0) {
        lambda[0] = lambda[1] = lambda[2] = -A / 3.0;
        return true;
    }
    const double r = std::sqrt(q * q / 4.0 - D);
    const double rho = std::cbrt(r);
    double c = -q / (2.0 * r);
    c = c < -1.0 ? -1.0 : (c > 1.0 ? 1.0 : c);
    const double theta = std::acos(c) / 3.0;
    const double cs = std::cos(theta), sn = std::sqrt(3.0) * std::sin(theta);
    lambda[0] = 2.0 * rho * cs - A / 3.0;
    lambda[1] = -A / 3.0 - rho * (cs + sn);
    lambda[2] = -A / 3.0 - rho * (cs - sn);
    return true;
}

// A unit vector v with (C - lambda I) v = 0. For a simple eigenvalue the
// rows of C - lambda I span a plane and v is their cross product: the
// longest of the three pairs, which stays true when one row is only
// rounding. When every pair is parallel (a repeated eigenvalue) v is the
// world axis least along the first non-zero row, made perpendicular to it;
// with all rows zero, the x axis.
static m3dV Eigenvector(const float s[3][3], double lambda)
{
    const float l = float(lambda);
    const m3dV rows[3] = {
        {s[0][0] - l, s[0][1], s[0][2]}, {s[1][0], s[1][1] - l, s[1][2]}, {s[2][0], s[2][1], s[2][2] - l}};
    m3dV v = m3dV::Cross(rows[0], rows[1]);
    const m3dV c02 = m3dV::Cross(rows[0], rows[2]), c12 = m3dV::Cross(rows[1], rows[2]);
    if (c02.LengthSq() > v.LengthSq())
        v = c02;
    if (c12.LengthSq() > v.LengthSq())
        v = c12;
    if (v.x == 0.0f && v.y == 0.0f && v.z == 0.0f) {
        v = m3dAXIS_X;
        for (const m3dV& row : rows) {
            if (row.x == 0.0f && row.y == 0.0f && row.z == 0.0f)
                continue;
            m3dV n = row;
            n.NormalizeOrUp();
            const float ax = m3dAbs(n.x), ay = m3dAbs(n.y), az = m3dAbs(n.z);
            const m3dV w = ax <= ay && ax <= az ? m3dAXIS_X : (ay <= az ? m3dAXIS_Y : m3dAXIS_Z);
            v = w - n * m3dV::Dot(w, n);
            break;
        }
    }
    if (!(v.LengthSq() > 1e-5f))
        v *= 100000.0f;
    v.NormalizeOrUp();
    return v;
}

// Axes from the points themselves: z along the farthest pair, x toward the
// point farthest from that line. Fewer than two distinct points, or all of
// them on one line, give the world axes.
static void AxesFromExtremes(const m3dV* points, int n, m3dV axes[3])
{
    axes[0] = m3dAXIS_X;
    axes[1] = m3dAXIS_Y;
    axes[2] = m3dAXIS_Z;
    auto farthestFrom = [&](const m3dV& from, int skip) {
        int best = -1;
        float bestSq = -1.0f;
        for (int i = 0; i < n; ++i) {
            const float dSq = (points[i] - from).LengthSq();
            if (i != skip && dSq > bestSq) {
                bestSq = dSq;
                best = i;
            }
        }
        return best;
    };
    const int b = farthestFrom(points[0], -1);
    const int d = farthestFrom(points[b], b);
    if (d < 0)
        return;
    m3dV z = points[d] - points[b];
    if (!z.Normalize())
        return;
    float bestDist = -1.0f;
    m3dV x = m3dVZero;
    for (int i = 0; i < n; ++i) {
        m3dV foot;
        const float dist = m3dLineClosestPoint(points[i], points[b], points[d], &foot);
        if (dist > bestDist) {
            bestDist = dist;
            x = points[i] - foot;
        }
    }
    if (!x.Normalize())
        return;
    axes[0] = x;
    axes[1] = m3dV::Cross(z, x);
    axes[2] = z;
}

void m3dOBOX::FitPoints(const m3dV* points, int n)
{
    if (n <= 0)
        return;
    m3dV sum = m3dVZero;
    for (int i = 0; i < n; ++i)
        sum += points[i];
    const m3dV mean = sum * (1.0f / float(n));
    float c[3][3] = {};
    for (int i = 0; i < n; ++i) {
        const m3dV d = points[i] - mean;
        c[0][0] += d.x * d.x;
        c[1][1] += d.y * d.y;
        c[2][2] += d.z * d.z;
        c[0][1] += d.x * d.y;
        c[0][2] += d.x * d.z;
        c[1][2] += d.y * d.z;
    }
    c[1][0] = c[0][1];
    c[2][0] = c[0][2];
    c[2][1] = c[1][2];

    m3dV axes[3];
    double lambda[3];
    if (Eigenvalues(c, lambda)) {
        m3dV e1 = Eigenvector(c, lambda[0]), e2 = Eigenvector(c, lambda[1]), e3 = Eigenvector(c, lambda[2]);
        // Repeated eigenvalues give the same vector twice: rebuild one.
        const float d12 = m3dAbs(m3dV::Dot(e1, e2)), d13 = m3dAbs(m3dV::Dot(e1, e3)), d23 = m3dAbs(m3dV::Dot(e2, e3));
        if (d12 > 0.1f && d13 > 0.1f && d23 > 0.1f) {
            e1 = m3dAXIS_X;
            e2 = m3dAXIS_Y;
            e3 = m3dAXIS_Z;
        } else if (d12 > 0.1f) {
            e1 = m3dV::Cross(e2, e3);
        } else if (d23 > 0.1f) {
            e2 = m3dV::Cross(e3, e1);
        } else if (d13 > 0.1f) {
            e3 = m3dV::Cross(e1, e2);
        }
        axes[0] = e1;
        axes[1] = e2;
        axes[2] = e3;
    } else {
        AxesFromExtremes(points, n, axes);
    }

    m3dMATR frame;
    frame.SetIdentity();
    for (int r = 0; r < 3; ++r) {
        frame.m[r][0] = axes[r].x;
        frame.m[r][1] = axes[r].y;
        frame.m[r][2] = axes[r].z;
    }
    frame.Orthonormalize();
    const m3dV x = {frame.m[0][0], frame.m[0][1], frame.m[0][2]};
    const m3dV y = {frame.m[1][0], frame.m[1][1], frame.m[1][2]};
    const m3dV z = {frame.m[2][0], frame.m[2][1], frame.m[2][2]};
    SetAxes(x, y, &z);
    AddPoints(points, n);
}
