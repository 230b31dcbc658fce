// m3dCAMERA: the engine's camera placement.
//
// The placement maps camera space to world space: rows x (right), y (up),
// z (forward, the viewing direction) and the position. The camera's x axis
// is z cross y (a mirrored frame). Every change of the placement rebuilds
// the view matrix (world to camera, the rigid inverse of the placement), so
// readers never see a stale view.
//
// Beside the placement the camera keeps its near and far distances, its
// fields of view (horizontal and vertical, linked by the aspect: view height
// over width) and the view window: the rectangle on the plane z = near in
// camera space through which it sees, with its four corners in the order
// (left, bottom), (right, bottom), (right, top), (left, top), and the
// viewport it maps to in pixels. IsPointOutside tests a point against that
// window. The view frustum and the splines that animate a camera are not
// here yet.
#pragma once

#include <cstdint>

#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_poly.h"
#include "engine/m3d/m3d_vector.h"

class m3dCAMERA {
public:
    // At the origin looking along world -z with y up; near 0.1, far 10000,
    // aspect 0.75, horizontal field of view 80 degrees (vertical from the
    // aspect), a centred window, viewport (0, 0, 640, 480).
    m3dCAMERA();

    void SetPosition(float x, float y, float z);
    void SetPositionV(const m3dV& p) { SetPosition(p.x, p.y, p.z); }
    // Turns the camera to look along the direction (a near-zero one becomes
    // the up axis) with the world up axis as reference; straight up or down
    // gives the y axis unit x. The position stays.
    void SetDirection(const m3dV& direction);
    // The placement from a position and the three axis rows.
    void SetAxes(const m3dV& position, const m3dV& yAxis, const m3dV& xAxis, const m3dV& zAxis);

    // --- view window -------------------------------------------------------
    // Each recomputes a centred window from near and the stored fields of
    // view (SetAspect keeps both fields of view; SetFovDeg and SetFovYDeg
    // derive the other one through the aspect).
    void SetNear(float nearDistance);
    void SetFar(float farDistance) { m_far = farDistance; }
    void SetAspect(float aspect);
    void SetFovDeg(float horizontal);
    void SetFovYDeg(float vertical);
    void SetFovXYDeg(float horizontal, float vertical);
    // A centred window of that width (height) on the near plane.
    void SetWindowWidth(float width);
    void SetWindowHeight(float height);
    // An off-centre window: its corners set directly.
    void SetWindow(float left, float bottom, float width, float height);
    void SetViewport(float x, float y, float width, float height);

    float GetNear() const { return m_near; }
    float GetFar() const { return m_far; }
    float GetAspect() const { return m_aspect; }
    float GetFovDeg() const { return m_fovX; }
    float GetFovYDeg() const { return m_fovY; }
    const m3dPOLY2& GetWindowPolygon() const { return m_window; }
    // left, bottom, width, height.
    const float* GetWindowRect() const { return m_windowRect; }
    const float* GetViewport() const { return m_viewport; }

    // The world point in camera space (x right, y up, z along the view).
    void TransformPoint(const m3dV& world, m3dV& out) const;
    // -1 when the point lies inside the view through the window beyond the
    // near plane, else 1 (also for points on or before the near plane).
    int IsPointOutside(const m3dV& world) const;

    m3dV GetPosition() const { return Row(3); }
    m3dV GetDirection() const { return Row(2); }
    const m3dMATR& GetPlacement() const { return m_placement; }
    const m3dMATR& GetView() const { return m_view; }

    // The index the camera had in the game camera list when it was added;
    // -1 when not listed.
    int32_t listIndex = -1;

private:
    m3dV Row(int row) const { return {m_placement.m[row][0], m_placement.m[row][1], m_placement.m[row][2]}; }
    void SetRow(int row, const m3dV& v);
    // Normalises the axis rows and rebuilds the view.
    void Update();

    // A centred window from near and the fields of view.
    void RecomputeWindow();
    void UpdatePixelScales();

    m3dMATR m_placement;
    m3dMATR m_view;
    float m_near = 0.1f;
    float m_far = 10000.0f;
    m3dPOLY2 m_window{};
    float m_windowRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float m_viewport[4] = {0.0f, 0.0f, 640.0f, 480.0f};
    float m_fovX = 80.0f;
    float m_fovY = 0.0f;
    float m_aspect = 0.75f;
    float m_pixelScale[2] = {1.0f, 1.0f};
};
