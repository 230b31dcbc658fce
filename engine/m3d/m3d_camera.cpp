#include "engine/m3d/m3d_camera.h"

m3dCAMERA::m3dCAMERA()
{
    m_placement.SetIdentity();
    m_placement.m[2][2] = -1.0f;
    m_placement.m[0][0] = 1.0f;
    Update();
}

void m3dCAMERA::SetRow(int row, const m3dV& v)
{
    m_placement.m[row][0] = v.x;
    m_placement.m[row][1] = v.y;
    m_placement.m[row][2] = v.z;
}

void m3dCAMERA::SetPosition(float x, float y, float z)
{
    SetRow(3, {x, y, z});
    Update();
}

void m3dCAMERA::SetAxes(const m3dV& position, const m3dV& yAxis, const m3dV& xAxis, const m3dV& zAxis)
{
    m_placement.SetIdentity();
    SetRow(0, xAxis);
    SetRow(1, yAxis);
    SetRow(2, zAxis);
    SetRow(3, position);
    Update();
}

void m3dCAMERA::SetDirection(const m3dV& direction)
{
    m3dV z = direction;
    z.NormalizeOrUp();
    const float up = z.y;
    m3dV y = {-up * z.x, 1.0f - up * z.y, -up * z.z};
    if (!y.Normalize())
        y = {1.0f, 0.0f, 0.0f};
    SetAxes(GetPosition(), y, m3dV::Cross(z, y), z);
}

void m3dCAMERA::Update()
{
    for (int row = 0; row < 3; ++row) {
        m3dV axis = Row(row);
        if (axis.Normalize())
            SetRow(row, axis);
    }
    // The rigid inverse: the rotation transposed, the position brought back.
    const m3dV p = GetPosition();
    m_view.SetIdentity();
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            m_view.m[i][j] = m_placement.m[j][i];
        m_view.m[3][i] = -m3dV::Dot(p, Row(i));
    }
}
