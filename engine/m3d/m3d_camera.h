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
// window.
//
// BuildFrustum builds the view pyramid (the eye, the unit directions
// through the four window corners and the five outward pyramid planes:
// four sides and near) and the world-space frustum (near and four sides,
// with the eight corners out to far). TestSphere, TestOBox and TestBox use
// them as last built: call BuildFrustum after moving the camera or
// changing its window. The camera owns up to four splines (field of view,
// roll, position, look-at target) that Animate reads.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/m3d/m3d_frustum.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_poly.h"
#include "engine/m3d/m3d_vector.h"

class m3dSPL;
struct m3dBOX;
struct m3dOBOX;

class m3dCAMERA {
public:
    // At the origin looking along world -z with y up; near 0.1, far 10000,
    // aspect 0.75, horizontal field of view 80 degrees (vertical from the
    // aspect), a centred window, viewport (0, 0, 640, 480).
    m3dCAMERA();
    ~m3dCAMERA();
    // Copies take their own clones of the splines (render views keep
    // copies of cameras).
    m3dCAMERA(const m3dCAMERA& other);
    m3dCAMERA& operator=(const m3dCAMERA& other);

    // --- placement (each rebuilds the view) ---------------------------------
    void SetPosition(float x, float y, float z);
    void SetPositionV(const m3dV& p) { SetPosition(p.x, p.y, p.z); }
    // Moves along the camera's own axes.
    void MoveLocal(float x, float y, float z);
    void MoveLocalV(const m3dV& v) { MoveLocal(v.x, v.y, v.z); }
    void MoveRight(float d) { MoveLocal(d, 0.0f, 0.0f); }
    void MoveUp(float d) { MoveLocal(0.0f, d, 0.0f); }
    // A positive d moves against the viewing direction.
    void MoveBack(float d) { MoveLocal(0.0f, 0.0f, -d); }
    // Turns about the camera's own y, x and z axes (degrees).
    void Yaw(float degrees);
    void Pitch(float degrees);
    void Roll(float degrees);
    // Turns about the world y axis through the camera position.
    void TurnWorldY(float degrees);
    // Looking along world -z with y up again; the position stays.
    void ResetOrientation();
    // placement = m (mode 0), m * placement (1) or placement * m (2); other
    // modes read as 1.
    void Combine(const m3dMATR& m, int mode);
    // Turns the camera to look along the direction (a near-zero one becomes
    // the up axis) with the world up axis as reference; straight up or down
    // gives the y axis unit x. The position stays.
    void SetDirection(const m3dV& direction);
    // Keeps the heading, drops pitch and roll (looking straight up or down
    // gives the direction (0, 0, 1)).
    void Level();
    // SetDirection towards the target, which is kept.
    void LookAt(const m3dV& target);
    // Reflects the camera in the plane through point with the unit normal;
    // the viewport is flipped left to right so the image reads as a mirror.
    void Mirror(const m3dV& point, const m3dV& normal);
    // The placement from a position and the three axis rows.
    void SetAxes(const m3dV& position, const m3dV& yAxis, const m3dV& xAxis, const m3dV& zAxis);
    // The placement's rows into each non-null output.
    void GetAxes(m3dV* position, m3dV* yAxis, m3dV* xAxis, m3dV* zAxis) const;
    // Normalises the axis rows and rebuilds the view.
    void Update();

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

    // --- window and screen mappings ------------------------------------------
    // Camera-space window coordinates to pixels and back; the window's top
    // maps to the viewport's first row.
    float ViewToScreenX(float x) const;
    float ViewToScreenY(float y) const;
    float ScreenToViewX(float sx) const;
    float ScreenToViewY(float sy) const;
    // Inside the viewport within 1e-6 (a negative width included).
    bool IsScreenXInside(float sx) const;
    bool IsScreenYInside(float sy) const;

    // The world point in camera space (x right, y up, z along the view).
    void TransformPoint(const m3dV& world, m3dV& out) const;
    // A world direction in camera axes.
    void RotateToView(const m3dV& world, m3dV& out) const;
    // The world offset from the camera to the pixel's point on the near
    // plane (not normalised).
    void ScreenToWorldDir(float sx, float sy, m3dV& out) const;
    // The unit world direction through point index of the polygon (the
    // camera's window when null) on the near plane.
    void GetCornerDir(int index, m3dV& out, const m3dPOLY2* polygon = nullptr) const;
    // The pixel of a world offset from the camera. False with nothing
    // written when the offset lies in the camera's z = 0 plane; otherwise
    // the coordinates are written and the answer is whether they fall in
    // the viewport.
    bool ProjectToScreen(const m3dV& offset, float& sx, float& sy) const;
    // -1 when the point lies inside the view through the window beyond the
    // near plane, else 1 (also for points on or before the near plane).
    int IsPointOutside(const m3dV& world) const;

    // --- view pyramid and frustum -------------------------------------------
    void BuildFrustum();
    const m3dFRUSTUM& GetFrustum() const { return m_frustum; }
    // -1 when the sphere reaches the view volume between near and far, else 1.
    int TestSphere(float x, float y, float z, float radius) const;
    // Pyramid plane j (0..3 sides, 4 near): 1 when the box lies wholly
    // outside it, -1 wholly inside (or the plane is degenerate), else 0.
    int ClassifyBoxPlane(const m3dV halfAxes[3], const m3dV& centre, int j) const;
    // One separating-axis step of the box against the pyramid along axis:
    // 1 separated, -1 the box within the pyramid's span, 0 overlapping or
    // undecided.
    static int TestPyramidAxis(const m3dV dirs[4], const m3dV halfAxes[3], const m3dV& axis, const m3dV& centre,
                               const m3dV& eye, float cornerRadius);
    // 1 outside the pyramid, -1 inside all five planes, 0 crossing.
    int TestOBox(const m3dOBOX& box) const;
    int TestBox(const m3dBOX& box) const;

    // --- animation --------------------------------------------------------------
    enum : int { ANIM_FOV = 1, ANIM_POSITION = 2, ANIM_TARGET = 4, ANIM_ROLL = 8 };
    // The camera takes ownership; null removes (and deletes) a spline.
    void SetFovSpline(m3dSPL* spline);
    void SetRollSpline(m3dSPL* spline);
    void SetPositionSpline(m3dSPL* spline);
    void SetTargetSpline(m3dSPL* spline);
    const m3dSPL* GetFovSpline() const { return m_fovSpline.get(); }
    const m3dSPL* GetRollSpline() const { return m_rollSpline.get(); }
    const m3dSPL* GetPositionSpline() const { return m_positionSpline.get(); }
    const m3dSPL* GetTargetSpline() const { return m_targetSpline.get(); }
    // Writes this camera's placement, with the splines of the flags
    // evaluated at time, into out (this camera when null).
    void Animate(float time, int flags, m3dCAMERA* out = nullptr);

    m3dV GetPosition() const { return Row(3); }
    m3dV GetDirection() const { return Row(2); }
    const m3dMATR& GetPlacement() const { return m_placement; }
    const m3dMATR& GetView() const { return m_view; }
    const m3dV& GetTarget() const { return m_target; }
    const m3dV& GetEye() const { return m_eye; }
    float GetCornerRadius() const { return m_cornerRadius; }
    const float* GetPixelScales() const { return m_pixelScale; }

    // The index the camera had in the game camera list when it was added;
    // -1 when not listed.
    int32_t listIndex = -1;
    // The number of the camera's slot in the post-processing record store;
    // -1 for a camera without post-processing.
    int32_t postProcSlot = -1;

private:
    m3dV Row(int row) const { return {m_placement.m[row][0], m_placement.m[row][1], m_placement.m[row][2]}; }
    void SetRow(int row, const m3dV& v);
    // Each axis row too short to normalise stays as it is.
    void NormalizeAxes();
    void UpdateView();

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
    m3dV m_target = {0.0f, 0.0f, 0.0f};
    // The view pyramid, written by BuildFrustum.
    float m_cornerRadius = 0.0f;
    float m_pyramidOffset[5] = {};
    m3dV m_cornerDir[4] = {};
    m3dV m_pyramidNormal[5] = {};
    m3dV m_eye = {0.0f, 0.0f, 0.0f};
    // The axes when the pyramid was built, and the unit inward normals of
    // the four side planes in camera space (the sphere test's quick cases).
    m3dV m_pyramidAxes[3] = {};
    m3dV m_sideNormals[4] = {};
    std::unique_ptr<m3dSPL> m_fovSpline;
    std::unique_ptr<m3dSPL> m_rollSpline;
    std::unique_ptr<m3dSPL> m_positionSpline;
    std::unique_ptr<m3dSPL> m_targetSpline;
    m3dFRUSTUM m_frustum;
};
