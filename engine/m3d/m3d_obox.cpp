#include "engine/m3d/m3d_obox.h"

void m3dOBOX::GetCenter(m3dV& out) const
{
    out = corner + axis[0] * (size[0] * 0.5f) + axis[1] * (size[1] * 0.5f) + axis[2] * (size[2] * 0.5f);
}

bool m3dOBOX::Intersects(const m3dOBOX& other) const
{
    const m3dOBOX& b = other;
    const float ha[3] = {size[0] * 0.5f, size[1] * 0.5f, size[2] * 0.5f};
    const float hb[3] = {b.size[0] * 0.5f, b.size[1] * 0.5f, b.size[2] * 0.5f};
    m3dV ca, cb;
    GetCenter(ca);
    b.GetCenter(cb);
    const m3dV t = cb - ca;

    float r[3][3], ar[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            r[i][j] = m3dV::Dot(axis[i], b.axis[j]);
            ar[i][j] = m3dAbs(r[i][j]);
        }

    // The offset in this box's frame.
    const float ta[3] = {m3dV::Dot(t, axis[0]), m3dV::Dot(t, axis[1]), m3dV::Dot(t, axis[2])};
    for (int i = 0; i < 3; ++i)
        if (m3dAbs(ta[i]) > ha[i] + hb[0] * ar[i][0] + hb[1] * ar[i][1] + hb[2] * ar[i][2])
            return false;
    for (int j = 0; j < 3; ++j) {
        float tb = m3dV::Dot(t, b.axis[j]);
        if (m3dAbs(tb) > hb[j] + ha[0] * ar[0][j] + ha[1] * ar[1][j] + ha[2] * ar[2][j])
            return false;
    }

    // With a parallel pair the cross-product axes degenerate; the face
    // axes above already decide such boxes.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (ar[i][j] > 0.999999f)
                return true;

    // Axis A_i x B_j: with i1, i2 the other two of this box's axes and j1,
    // j2 the other two of b's (cyclic order), the projection of T is
    // ta[i2] r[i1][j] - ta[i1] r[i2][j], and the radii
    // ha[i1] |r[i2][j]| + ha[i2] |r[i1][j]| and hb[j1] |r[i][j2]| + hb[j2] |r[i][j1]|.
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            float dist = m3dAbs(ta[i2] * r[i1][j] - ta[i1] * r[i2][j]);
            float ra = ha[i1] * ar[i2][j] + ha[i2] * ar[i1][j];
            float rb = hb[j1] * ar[i][j2] + hb[j2] * ar[i][j1];
            if (dist > ra + rb)
                return false;
        }
    }
    return true;
}
