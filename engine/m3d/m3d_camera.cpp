#include "engine/m3d/m3d_camera.h"

#include <cmath>

#include "engine/m3d/m3d_scalar.h"

namespace {

// The other field of view (degrees) through the aspect (height / width).
float FovYFromX(float horizontal, float aspect)
{
    return 2.0f * std::atan(std::tan(horizontal * 0.5f * m3dDEG_TO_RAD) * aspect) * m3dRAD_TO_DEG;
}
float FovXFromY(float vertical, float aspect)
{
    return 2.0f * std::atan(std::tan(vertical * 0.5f * m3dDEG_TO_RAD) / aspect) * m3dRAD_TO_DEG;
}

}   // namespace

m3dCAMERA::m3dCAMERA()
{
    m_placement.SetIdentity();
    m_placement.m[2][2] = -1.0f;
    m_placement.m[0][0] = 1.0f;
    Update();
    m_fovY = FovYFromX(m_fovX, m_aspect);
    RecomputeWindow();
}

// --- view window ------------------------------------------------------------------------

void m3dCAMERA::UpdatePixelScales()
{
    m_pixelScale[0] = m_viewport[2] / m_windowRect[2];
    m_pixelScale[1] = m_viewport[3] / m_windowRect[3];
}

void m3dCAMERA::RecomputeWindow()
{
    SetWindowWidth(m_near * std::tan(m_fovX * 0.5f * m3dDEG_TO_RAD) * 2.0f);
    SetWindowHeight(m_near * std::tan(m_fovY * 0.5f * m3dDEG_TO_RAD) * 2.0f);
}

void m3dCAMERA::SetNear(float nearDistance)
{
    m_near = nearDistance;
    RecomputeWindow();
}

void m3dCAMERA::SetAspect(float aspect)
{
    m_aspect = aspect;
    RecomputeWindow();
}

void m3dCAMERA::SetFovDeg(float horizontal)
{
    m_fovX = horizontal;
    m_fovY = FovYFromX(horizontal, m_aspect);
    RecomputeWindow();
}

void m3dCAMERA::SetFovYDeg(float vertical)
{
    m_fovY = vertical;
    m_fovX = FovXFromY(vertical, m_aspect);
    RecomputeWindow();
}

void m3dCAMERA::SetFovXYDeg(float horizontal, float vertical)
{
    m_fovX = horizontal;
    m_fovY = vertical;
    RecomputeWindow();
}

void m3dCAMERA::SetWindowWidth(float width)
{
    m_window.count = 4;
    m_window.points[0].u = m_window.points[3].u = -width * 0.5f;
    m_window.points[1].u = m_window.points[2].u = width * 0.5f;
    m_windowRect[0] = -width * 0.5f;
    m_windowRect[2] = width;
    m_pixelScale[0] = m_viewport[2] / width;
}

void m3dCAMERA::SetWindowHeight(float height)
{
    m_window.count = 4;
    m_window.points[0].v = m_window.points[1].v = -height * 0.5f;
    m_window.points[2].v = m_window.points[3].v = height * 0.5f;
    m_windowRect[1] = -height * 0.5f;
    m_windowRect[3] = height;
    m_pixelScale[1] = m_viewport[3] / height;
}

void m3dCAMERA::SetWindow(float left, float bottom, float width, float height)
{
    m_windowRect[0] = left;
    m_windowRect[1] = bottom;
    m_windowRect[2] = width;
    m_windowRect[3] = height;
    m_window.points[0] = {left, bottom};
    m_window.points[1] = {left + width, bottom};
    m_window.points[2] = {left + width, bottom + height};
    m_window.points[3] = {left, bottom + height};
    UpdatePixelScales();
}

void m3dCAMERA::SetViewport(float x, float y, float width, float height)
{
    m_viewport[0] = x;
    m_viewport[1] = y;
    m_viewport[2] = width;
    m_viewport[3] = height;
    UpdatePixelScales();
}

void m3dCAMERA::TransformPoint(const m3dV& world, m3dV& out) const { m_view.TransformPointTo(world, out); }

int m3dCAMERA::IsPointOutside(const m3dV& world) const
{
    m3dV p;
    TransformPoint(world, p);
    if (m_near >= p.z)
        return 1;
    // The point seen on the near plane.
    const float k = m_near / p.z;
    const float x = p.x * k;
    const float y = p.y * k;
    if (x < m_window.points[0].u || x > m_window.points[1].u || y < m_window.points[0].v || y > m_window.points[3].v)
        return 1;
    return -1;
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
