/*
 * Keeps a camera's placement matrix (rows: x, y and z axis, then position) in step with its
 * inverse, the view matrix, and derives from them the near-plane window, the screen mappings and
 * the culling volumes. Code that edits the placement directly finishes with Update, while SetAxes
 * writes both matrices itself. The setters here don't refresh the culling data: BuildFrustum takes
 * it from the current placement, window, near and far, and TestSphere, TestOBox and TestBox read
 * what it stored. So it has to run after such changes and before those tests. Animate drives the
 * same setters from splines.
 */
#include "engine/m3d/m3d_camera.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_obox.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/m3d/m3d_spline.h"

namespace {

// The other field of view (degrees) through the aspect (height / width).
float FovYFromX(float horizontal, float aspect)
{
    // Half angles are related through their tangents, not directly: 90 degrees across with aspect
    // 0.75 gives atan(1 * 0.75) * 2, about 73.74 degrees, and not 67.5.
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
    // The camera starts out looking down world -z with x to the right and y up. That makes x =
    // Cross(z, y), the same handedness SetDirection builds.
    m_placement.m[2][2] = -1.0f;
    m_placement.m[0][0] = 1.0f;
    Update();
    m_fovY = FovYFromX(m_fovX, m_aspect);
    RecomputeWindow();
    m_frustum.Reset();
}

m3dCAMERA::~m3dCAMERA() = default;

// The spline pointers start null and assignment reads nothing of the old state except to replace
// it, so copying can be left to operator=.
m3dCAMERA::m3dCAMERA(const m3dCAMERA& other) { *this = other; }

m3dCAMERA& m3dCAMERA::operator=(const m3dCAMERA& other)
{
    if (this == &other)
        return *this;
    // Each camera owns its splines, so a copy gets clones; sharing the pointers would delete each
    // spline twice. A null spline stays null.
    auto clone = [](const std::unique_ptr<m3dSPL>& s) { return std::unique_ptr<m3dSPL>(s ? s->Clone() : nullptr); };
    m_placement = other.m_placement;
    m_view = other.m_view;
    m_near = other.m_near;
    m_far = other.m_far;
    m_window = other.m_window;
    std::copy(other.m_windowRect, other.m_windowRect + 4, m_windowRect);
    std::copy(other.m_viewport, other.m_viewport + 4, m_viewport);
    m_fovX = other.m_fovX;
    m_fovY = other.m_fovY;
    m_aspect = other.m_aspect;
    std::copy(other.m_pixelScale, other.m_pixelScale + 2, m_pixelScale);
    m_target = other.m_target;
    m_cornerRadius = other.m_cornerRadius;
    std::copy(other.m_pyramidOffset, other.m_pyramidOffset + 5, m_pyramidOffset);
    std::copy(other.m_cornerDir, other.m_cornerDir + 4, m_cornerDir);
    std::copy(other.m_pyramidNormal, other.m_pyramidNormal + 5, m_pyramidNormal);
    m_eye = other.m_eye;
    std::copy(other.m_pyramidAxes, other.m_pyramidAxes + 3, m_pyramidAxes);
    std::copy(other.m_sideNormals, other.m_sideNormals + 4, m_sideNormals);
    m_fovSpline = clone(other.m_fovSpline);
    m_rollSpline = clone(other.m_rollSpline);
    m_positionSpline = clone(other.m_positionSpline);
    m_targetSpline = clone(other.m_targetSpline);
    m_frustum = other.m_frustum;
    listIndex = other.listIndex;
    postProcSlot = other.postProcSlot;
    return *this;
}

// --- view window ------------------------------------------------------------------------

void m3dCAMERA::UpdatePixelScales()
{
    // Screen units per window unit. Must be redone whenever the viewport or the window rectangle
    // changes, since the mappings in both directions rely on it.
    m_pixelScale[0] = m_viewport[2] / m_windowRect[2];
    m_pixelScale[1] = m_viewport[3] / m_windowRect[3];
}

// Sizes the window so that it spans both angles at the near distance: near 1 and 90 degrees give
// width 2, from -1 to 1. The result is centred on the view axis, so an off-centre window from
// SetWindow is lost here, and with it through each setter that ends in this call.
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

// Both angles stay as they are, so the new aspect shapes the window only once SetFovDeg or
// SetFovYDeg derives one angle from the other.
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

// Takes both angles as given and leaves m_aspect alone; a later SetFovDeg or SetFovYDeg replaces
// one of them through that aspect.
void m3dCAMERA::SetFovXYDeg(float horizontal, float vertical)
{
    m_fovX = horizontal;
    m_fovY = vertical;
    RecomputeWindow();
}

// Corner order is 0 left bottom, 1 right bottom, 2 right top, 3 left top. Width touches only the u
// values and SetWindowHeight only the v values, so the two can be called in either order.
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

// Places the window freely, also off-centre. The angles aren't updated to match, so the next
// RecomputeWindow returns to the window they describe.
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

// 1 when outside, -1 when inside; a point on the window's border is inside, one on the near plane
// is outside. The far distance plays no part.
int m3dCAMERA::IsPointOutside(const m3dV& world) const
{
    m3dV p;
    TransformPoint(world, p);
    if (m_near >= p.z)
        return 1;
    // The point seen on the near plane.
    const float k = m_near / p.z;
    // With near 1 and a window from -1 to 1, a view point (3, 0, 2) lands at x = 1.5 and is
    // outside.
    const float x = p.x * k;
    const float y = p.y * k;
    if (x < m_window.points[0].u || x > m_window.points[1].u || y < m_window.points[0].v || y > m_window.points[3].v)
        return 1;
    return -1;
}

// Changes the placement alone, leaving the fourth column and the view matrix as they were; the
// view is stale until UpdateView runs.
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

// Note the argument order, y before x, which GetAxes shares. The axes are made unit but not
// perpendicular, and the view is a true inverse only if the caller passes perpendicular ones.
void m3dCAMERA::SetAxes(const m3dV& position, const m3dV& yAxis, const m3dV& xAxis, const m3dV& zAxis)
{
    // What Update makes of these rows, each entry of both matrices written
    // once: the axes normalised (one too short to normalise stays as given),
    // the view their rigid inverse. Copies first: an argument may be a row
    // of this camera.
    m3dV x = xAxis, y = yAxis, z = zAxis;
    const m3dV p = position;
    x.Normalize();
    y.Normalize();
    z.Normalize();
    const m3dV rows[3] = {x, y, z};
    for (int i = 0; i < 3; ++i) {
        m_placement.m[i][0] = m_view.m[0][i] = rows[i].x;
        m_placement.m[i][1] = m_view.m[1][i] = rows[i].y;
        m_placement.m[i][2] = m_view.m[2][i] = rows[i].z;
        m_placement.m[i][3] = m_view.m[i][3] = 0.0f;
        // The position measured along each axis, negated: at (0, 0, 5) looking along (0, 0, -1)
        // the z entry is 5, so the world origin comes out 5 ahead of the eye.
        m_view.m[3][i] = -m3dV::Dot(p, rows[i]);
    }
    m_placement.m[3][0] = p.x;
    m_placement.m[3][1] = p.y;
    m_placement.m[3][2] = p.z;
    m_placement.m[3][3] = m_view.m[3][3] = 1.0f;
}

void m3dCAMERA::SetDirection(const m3dV& direction)
{
    m3dV z = direction;
    z.NormalizeOrUp();
    const float up = z.y;
    // World up minus its part along z, which leaves the upright direction perpendicular to the
    // view. Any roll the camera had is dropped.
    m3dV y = {-up * z.x, 1.0f - up * z.y, -up * z.z};
    // Looking straight up or down leaves nothing of world up (z.y = 1 gives y = (0, 0, 0)), so
    // world x serves as the camera's y axis.
    if (!y.Normalize())
        y = {1.0f, 0.0f, 0.0f};
    SetAxes(GetPosition(), y, m3dV::Cross(z, y), z);
}

// Restores unit length only. Axes that have drifted from perpendicular stay so, and one too short
// to normalise is left as it is.
void m3dCAMERA::NormalizeAxes()
{
    for (int row = 0; row < 3; ++row) {
        m3dV axis = Row(row);
        if (axis.Normalize())
            SetRow(row, axis);
    }
}

void m3dCAMERA::UpdateView()
{
    // The rigid inverse: the rotation transposed, the position brought back.
    const m3dV p = GetPosition();
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            m_view.m[i][j] = m_placement.m[j][i];
        m_view.m[i][3] = 0.0f;
        m_view.m[3][i] = -m3dV::Dot(p, Row(i));
    }
    m_view.m[3][3] = 1.0f;
}

// The axes must be unit before the view is made, because a transpose inverts a rotation only when
// its rows are unit and perpendicular.
void m3dCAMERA::Update()
{
    NormalizeAxes();
    UpdateView();
}

// --- placement -------------------------------------------------------------------------

void m3dCAMERA::MoveLocal(float x, float y, float z)
{
    m_placement.Translate(x, y, z, 1);
    Update();
}

void m3dCAMERA::Yaw(float degrees)
{
    m_placement.RotateYDeg(degrees, 1);
    Update();
}

void m3dCAMERA::Pitch(float degrees)
{
    m_placement.RotateXDeg(degrees, 1);
    Update();
}

void m3dCAMERA::Roll(float degrees)
{
    m_placement.RotateZDeg(degrees, 1);
    Update();
}

void m3dCAMERA::TurnWorldY(float degrees)
{
    const m3dV p = GetPosition();
    // With the position at the origin the rotation affects the axes alone; otherwise it could also
    // swing the camera around the world origin. The position goes back in before Update, which
    // needs it for the view.
    SetRow(3, {0.0f, 0.0f, 0.0f});
    m_placement.RotateYDeg(degrees, 2);
    SetRow(3, p);
    Update();
}

void m3dCAMERA::ResetOrientation()
{
    // SetIdentity wipes the position row too, so it is saved first. The axes end up as the
    // constructor sets them.
    const m3dV p = GetPosition();
    m_placement.SetIdentity();
    SetRow(2, {0.0f, 0.0f, -1.0f});
    SetRow(3, p);
    Update();
}

// Mode 0 replaces the placement with m, mode 2 multiplies with the placement as first operand, and
// any other mode with m as first operand. The product goes through a temporary because the
// placement is itself an operand. Update then takes any scale out of the axes, though not out of
// the position.
void m3dCAMERA::Combine(const m3dMATR& m, int mode)
{
    m3dMATR t = {};
    if (mode == 0)
        t = m;
    else if (mode == 2)
        m3dMATR::Mul(m_placement, m, t);
    else
        m3dMATR::Mul(m, m_placement, t);
    m_placement = t;
    Update();
}

void m3dCAMERA::GetAxes(m3dV* position, m3dV* yAxis, m3dV* xAxis, m3dV* zAxis) const
{
    if (position)
        *position = Row(3);
    if (yAxis)
        *yAxis = Row(1);
    if (xAxis)
        *xAxis = Row(0);
    if (zAxis)
        *zAxis = Row(2);
}

// Drops the vertical part of the view direction and, through SetDirection, the roll: z = (0.6,
// 0.8, 0) becomes (1, 0, 0) with y straight up. A camera looking straight up or down has no
// horizontal part left and turns to world +z.
void m3dCAMERA::Level()
{
    const m3dV z = Row(2);
    m3dV d = {z.x, 0.0f, z.z};
    if (d.Length() < 1e-6f)
        d = {0.0f, 0.0f, 1.0f};
    else
        d.Normalize();
    SetDirection(d);
}

// Turns the camera once; the stored target doesn't make later moves follow it.
void m3dCAMERA::LookAt(const m3dV& target)
{
    SetDirection(target - GetPosition());
    m_target = target;
}

// Reflects the camera in the plane through q with normal n. n must be unit, since the distance is
// taken as a plain dot product: with q at the origin and n = (0, 1, 0), a camera at height 3 goes
// to -3.
void m3dCAMERA::Mirror(const m3dV& q, const m3dV& n)
{
    m3dV p, x, y, z;
    GetAxes(&p, &y, &x, &z);
    const m3dV r = p - q;
    const m3dV p2 = q + r - n * (2.0f * m3dV::Dot(r, n));
    auto reflect = [&n](const m3dV& a) { return a - n * (2.0f * m3dV::Dot(a, n)); };
    const m3dV x2 = -reflect(x);
    // -x2 is simply the reflected x, so all three axes are reflected and the frame changes
    // handedness.
    SetAxes(p2, reflect(y), -x2, reflect(z));

    const float left = m_windowRect[0], bottom = m_windowRect[1];
    const float width = m_windowRect[2], height = m_windowRect[3];
    m_window.count = 4;
    m_window.points[0] = {left, bottom};
    m_window.points[1] = {left + width, bottom};
    m_window.points[2] = {left + width, bottom + height};
    m_window.points[3] = {left, bottom + height};
    // Flips the picture left to right to go with the reflected frame: a viewport at x 0 of width
    // 800 becomes x 800 of width -800, and the horizontal pixel scale turns negative. Mirroring
    // again in the same plane undoes this.
    const float oldWidth = m_viewport[2];
    m_viewport[0] += oldWidth;
    m_viewport[2] = -oldWidth;
    m_pixelScale[0] = -oldWidth / width;
}

// --- mappings --------------------------------------------------------------------------

float m3dCAMERA::ViewToScreenX(float x) const { return (x - m_windowRect[0]) * m_pixelScale[0] + m_viewport[0]; }

// Screen y runs down while window y runs up, so y is measured from the window's top. With a window
// from -1 to 1 and a viewport of height 600 at 0, y = 1 gives 0 and y = -1 gives 600.
float m3dCAMERA::ViewToScreenY(float y) const
{
    return (m_windowRect[3] + m_windowRect[1] - y) * m_pixelScale[1] + m_viewport[1];
}

float m3dCAMERA::ScreenToViewX(float sx) const { return (sx - m_viewport[0]) / m_pixelScale[0] + m_windowRect[0]; }

// Inverse of ViewToScreenY: in the same example, 600 maps back to -1 and 0 to 1.
float m3dCAMERA::ScreenToViewY(float sy) const
{
    return (m_viewport[1] + m_viewport[3] - sy) / m_pixelScale[1] + m_windowRect[1];
}

namespace {

bool InSpan(float s, float a, float length)
{
    // The length is negative after Mirror, so the ends are sorted first: start 800 and length -800
    // span 0 to 800.
    const float lo = std::min(a, a + length);
    const float hi = std::max(a, a + length);
    return s + 1e-6f >= lo && s - 1e-6f <= hi;
}

}   // namespace

bool m3dCAMERA::IsScreenXInside(float sx) const { return InSpan(sx, m_viewport[0], m_viewport[2]); }

bool m3dCAMERA::IsScreenYInside(float sy) const { return InSpan(sy, m_viewport[1], m_viewport[3]); }

// Applies only the rotation of the view matrix, so w must be a direction or an offset from the
// eye, not a world position.
void m3dCAMERA::RotateToView(const m3dV& w, m3dV& out) const
{
    const auto& m = m_view.m;
    out = {w.x * m[0][0] + w.y * m[1][0] + w.z * m[2][0], w.x * m[0][1] + w.y * m[1][1] + w.z * m[2][1],
           w.x * m[0][2] + w.y * m[1][2] + w.z * m[2][2]};
}

// The result reaches from the eye to the near plane and isn't normalised: its part along the view
// axis is m_near.
void m3dCAMERA::ScreenToWorldDir(float sx, float sy, m3dV& out) const
{
    out = Row(0) * ScreenToViewX(sx) + Row(1) * ScreenToViewY(sy) + Row(2) * m_near;
}

// The index isn't checked; it must name a point of the chosen polygon, which is the camera's own
// window when none is given. Polygon points are near-plane coordinates.
void m3dCAMERA::GetCornerDir(int index, m3dV& out, const m3dPOLY2* polygon) const
{
    const m3dPOLY2& poly = polygon ? *polygon : m_window;
    const m3dV2& c = poly.points[index];
    out = Row(0) * c.u + Row(1) * c.v + Row(2) * m_near;
    out.NormalizeOrUp();
}

// Takes an offset from the eye. When the offset has almost no depth, sx and sy stay untouched;
// otherwise they are written even if the answer is false because the point falls beside the
// viewport. Depth is not checked for sign, so true doesn't say the point lies ahead.
bool m3dCAMERA::ProjectToScreen(const m3dV& offset, float& sx, float& sy) const
{
    m3dV v;
    RotateToView(offset, v);
    if (m3dAbs(v.z) < 1e-6f)
        return false;
    sx = ViewToScreenX(v.x * m_near / v.z);
    sy = ViewToScreenY(v.y * m_near / v.z);
    return IsScreenXInside(sx) && IsScreenYInside(sy);
}

// --- view pyramid and frustum ---------------------------------------------------------

void m3dCAMERA::BuildFrustum()
{
    const float halfW = m_windowRect[2] * 0.5f, halfH = m_windowRect[3] * 0.5f;
    // Distance from the eye to a near corner of a centred window. Times a unit corner direction it
    // gives that corner again, which is how TestPyramidAxis uses it.
    m_cornerRadius = m3dSqrt(m_near * m_near + halfW * halfW + halfH * halfH);
    m_eye = GetPosition();
    const m3dV x = Row(0), y = Row(1), z = Row(2);
    // Scales near-plane corners out to the far plane: near 1 and far 100 take the offset (1, 1, 1)
    // to (100, 100, 100).
    const float k = m_far / m_near;
    m3dV corners[8];
    for (int i = 0; i < 4; ++i) {
        const m3dV2& c = m_window.points[i];
        const m3dV nearOffset = x * c.u + y * c.v + z * m_near;
        const m3dV farOffset = x * (c.u * k) + y * (c.v * k) + z * m_far;
        m_cornerDir[i] = nearOffset;
        m_cornerDir[i].NormalizeOrUp();
        corners[i] = m_eye + nearOffset;
        corners[i + 4] = m_eye + farOffset;
    }
    m_frustum.SetCorners(corners);
    for (int i = 0; i < 4; ++i) {
        // For the frame SetDirection makes, this points out of the pyramid. Its length is the sine
        // of the angle between the two corner directions, not 1. The side planes pass through the
        // eye, hence the zero offsets.
        m_pyramidNormal[i] = m3dV::Cross(m_cornerDir[i], m_cornerDir[(i + 1) % 4]);
        m_pyramidOffset[i] = 0.0f;
    }
    m_pyramidNormal[4] = -z;
    // The dot product times the radius is the near distance again, so this is the near plane
    // facing back to the eye. The five pyramid planes don't include the far one.
    m_pyramidOffset[4] = -m3dV::Dot(z, m_cornerDir[0]) * m_cornerRadius;

    m_pyramidAxes[0] = x;
    m_pyramidAxes[1] = y;
    m_pyramidAxes[2] = z;
    // Camera-space side planes through the eye, turned to face the window's
    // centre.
    const m3dV centreDir = {m_windowRect[0] + halfW, m_windowRect[1] + halfH, m_near};
    for (int i = 0; i < 4; ++i) {
        const m3dV2& a = m_window.points[i];
        const m3dV2& b = m_window.points[(i + 1) % 4];
        m3dV n = m3dV::Cross({a.u, a.v, m_near}, {b.u, b.v, m_near});
        // A side without area gets a zero normal, whose dot product is 0 for every centre, so it
        // can't reject a sphere in TestSphere.
        if (!n.Normalize())
            n = {0.0f, 0.0f, 0.0f};
        if (m3dV::Dot(n, centreDir) < 0.0f)
            n = -n;
        m_sideNormals[i] = n;
    }

    // These planes face inward, hence the negated pyramid normals. Slots 1 to 4 hold the right,
    // left, top and bottom side, in a different order from m_pyramidNormal. The far corners were
    // set above, but no far plane is among the five.
    m_frustum.SetPlaneFromNormal(0, z, m_eye + z * m_near);
    m_frustum.SetPlaneFromNormal(1, -m_pyramidNormal[1], m_eye);
    m_frustum.SetPlaneFromNormal(2, -m_pyramidNormal[3], m_eye);
    m_frustum.SetPlaneFromNormal(3, -m_pyramidNormal[2], m_eye);
    m_frustum.SetPlaneFromNormal(4, -m_pyramidNormal[0], m_eye);
    m_frustum.planeCount = 5;
}

namespace {

// The view volume truncated at near and far in camera space, as the sphere
// test walks it: per face its corners, edges and their squared lengths, the
// outward normal and the unit normal.
struct VOLUME_FACE {
    m3dV corner[4];
    m3dV edge[4];   // corner[(i + 1) % 4] - corner[i]
    float edgeLengthSq[4];
    m3dV outward;   // not normalised
    m3dV unitNormal;
    // False for a face without area; FaceDistanceSq then measures to its edges only.
    bool hasUnitNormal;
};

struct VOLUME_FACES {
    bool built = false;
    float nearDistance = 0.0f;
    float farDistance = 0.0f;
    m3dV2 window[4] = {};
    VOLUME_FACE face[6] = {};

    // The same bits (-0 is not 0 here: far / near tells them apart).
    bool Matches(const m3dV2* w, float n, float f) const
    {
        // Comparing bits also lets a NaN match itself, where == would rebuild the volume on each
        // call.
        auto same = [](float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); };
        if (!built || !same(nearDistance, n) || !same(farDistance, f))
            return false;
        for (int i = 0; i < 4; ++i)
            if (!same(window[i].u, w[i].u) || !same(window[i].v, w[i].v))
                return false;
        return true;
    }
};

void BuildVolumeFaces(const m3dV2* window, float nearDistance, float farDistance, VOLUME_FACES& out)
{
    out.built = true;
    out.nearDistance = nearDistance;
    out.farDistance = farDistance;
    std::copy(window, window + 4, out.window);
    const float k = farDistance / nearDistance;
    m3dV v[8];
    for (int i = 0; i < 4; ++i) {
        const m3dV2& w = window[i];
        v[i] = {w.u, w.v, nearDistance};
        v[i + 4] = {w.u * k, w.v * k, farDistance};
    }
    // clang-format off
    static const int kFaces[6][4] = {
        {0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7},
    };
    // clang-format on
    m3dV centroid = {0.0f, 0.0f, 0.0f};
    // The mean of the eight corners lies within the volume, so it can tell which way each face's
    // normal points.
    for (const m3dV& q : v)
        centroid += q * 0.125f;
    for (int f = 0; f < 6; ++f) {
        VOLUME_FACE& face = out.face[f];
        for (int i = 0; i < 4; ++i)
            face.corner[i] = v[kFaces[f][i]];
        const m3dV* q = face.corner;
        for (int i = 0; i < 4; ++i) {
            face.edge[i] = q[(i + 1) % 4] - q[i];
            face.edgeLengthSq[i] = face.edge[i].LengthSq();
        }
        const m3dV n = m3dV::Cross(q[1] - q[0], q[2] - q[0]);
        face.outward = m3dV::Dot(n, centroid - q[0]) > 0.0f ? -n : n;
        // Keeps the direction of the corner order, not the outward one. The inside test in
        // FaceDistanceSq pairs it with edges in that order, and a flipped normal would turn its
        // answer round.
        face.unitNormal = n;
        face.hasUnitNormal = face.unitNormal.Normalize();
    }
}

// The faces of the volume of that window, near and far. Each thread keeps
// the last volume it worked out, keyed by those values: the cameras tested
// in a row (one view against many lights, split-screen views of the same
// settings) share it.
const VOLUME_FACES& VolumeFaces(const m3dV2* window, float nearDistance, float farDistance)
{
    // The returned reference points into this one entry, so it holds only until the same thread
    // asks for another volume.
    thread_local VOLUME_FACES last;
    if (!last.Matches(window, nearDistance, farDistance))
        BuildVolumeFaces(window, nearDistance, farDistance, last);
    return last;
}

// Squared distance from p to the segment from a along edge (of squared
// length lengthSq).
float PointSegmentDistanceSq(const m3dV& p, const m3dV& a, const m3dV& edge, float lengthSq)
{
    // The clamp keeps the nearest point on the segment: for an edge (2, 0, 0) from the origin and
    // p = (3, 1, 0), t = 6 / 4 becomes 1 and the squared distance is 2. An edge of no length
    // counts as its start point.
    float t = lengthSq > 0.0f ? m3dV::Dot(p - a, edge) / lengthSq : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    return (a + edge * t - p).LengthSq();
}

// Squared distance from p to the face (a planar convex quad).
float FaceDistanceSq(const m3dV& p, const VOLUME_FACE& face)
{
    const m3dV* q = face.corner;
    if (face.hasUnitNormal) {
        const m3dV& n = face.unitNormal;
        const float h = m3dV::Dot(n, p - q[0]);
        const m3dV onPlane = p - n * h;
        bool inside = true;
        // The projected point is in the quad when it lies on the inner side of all four edges;
        // then the height over the plane is the whole distance. Otherwise an edge or corner is
        // nearest.
        for (int i = 0; i < 4 && inside; ++i)
            inside = m3dV::Dot(m3dV::Cross(face.edge[i], onPlane - q[i]), n) >= 0.0f;
        if (inside)
            return h * h;
    }
    float best = PointSegmentDistanceSq(p, q[0], face.edge[0], face.edgeLengthSq[0]);
    for (int i = 1; i < 4; ++i)
        best = std::min(best, PointSegmentDistanceSq(p, q[i], face.edge[i], face.edgeLengthSq[i]));
    return best;
}

}   // namespace

// -1 when the sphere touches or lies in the volume, 1 when it misses; there is no separate answer
// for a partial overlap.
int m3dCAMERA::TestSphere(float cx, float cy, float cz, float radius) const
{
    // The centre in camera axes relative to the eye, against the view
    // volume truncated at near and far (a convex hexahedron): the squared
    // distance to it is 0 inside, else the distance to the nearest face.
    const m3dV c = m3dV{cx, cy, cz} - m_eye;
    const m3dV p = {m3dV::Dot(m_pyramidAxes[0], c), m3dV::Dot(m_pyramidAxes[1], c), m3dV::Dot(m_pyramidAxes[2], c)};
    // Quick cases: wholly behind one plane is outside; inside all is inside.
    float lowest = std::min(p.z - m_near, m_far - p.z);
    // The side normals are unit and face inward, so this ends as the smallest signed distance to
    // the six planes.
    for (const m3dV& n : m_sideNormals)
        lowest = std::min(lowest, m3dV::Dot(n, p));
    if (lowest >= 0.0f)
        return -1;
    // Farther than the radius behind one plane, the sphere can't reach the volume: with near 1 and
    // radius 0.5, a centre at depth 0.4 is 0.6 behind the near plane. Closer centres still need
    // the exact distance, since near a corner a sphere can cross the planes and miss the volume.
    if (lowest < -radius)
        return 1;
    // Inside every face, or within the radius of one, is inside: the first
    // face within reach decides.
    const VOLUME_FACES& faces = VolumeFaces(m_window.points, m_near, m_far);
    const float reach = radius * radius;
    bool inside = true;
    for (const VOLUME_FACE& face : faces.face) {
        if (m3dV::Dot(face.outward, p - face.corner[0]) > 0.0f)
            inside = false;
        if (reach >= FaceDistanceSq(p, face))
            return -1;
    }
    return inside ? -1 : 1;
}

// 1 when the box lies wholly outside plane j, -1 when wholly inside, 0 when it straddles. e is the
// box's reach along n; n needn't be unit, as all terms scale with it. A side too thin for a usable
// normal answers -1, so it rejects nothing.
int m3dCAMERA::ClassifyBoxPlane(const m3dV halfAxes[3], const m3dV& centre, int j) const
{
    const m3dV& n = m_pyramidNormal[j];
    if (n.Length() < 0.001f)
        return -1;
    const float d = m3dV::Dot(n, centre);
    const float e =
        m3dAbs(m3dV::Dot(n, halfAxes[0])) + m3dAbs(m3dV::Dot(n, halfAxes[1])) + m3dAbs(m3dV::Dot(n, halfAxes[2]));
    const float b = m3dV::Dot(n, m_eye) + m_pyramidOffset[j];
    if (d - e > b)
        return 1;
    if (b > d + e)
        return -1;
    return 0;
}

// Tries one separating axis: 1 means the box and the pyramid are apart along it, and both other
// answers mean it proves nothing. The pyramid is taken from its near corners outward without an
// end, so far doesn't count.
int m3dCAMERA::TestPyramidAxis(const m3dV dirs[4], const m3dV halfAxes[3], const m3dV& axis, const m3dV& centre,
                               const m3dV& eye, float cornerRadius)
{
    if (axis.Length() < 0.001f)
        return -1;
    float d[4];
    int positive = 0;
    for (int k = 0; k < 4; ++k) {
        d[k] = m3dV::Dot(dirs[k], axis);
        positive += d[k] > 1e-6f ? 1 : 0;
    }
    // Corner directions that don't agree in sign give no one-sided bound, so the axis is passed
    // over. That can only keep a box, not cull one.
    if (positive != 0 && positive != 4)
        return -1;
    const float m = m3dV::Dot(axis, centre);
    const float o = m3dAbs(m3dV::Dot(axis, halfAxes[0])) + m3dAbs(m3dV::Dot(axis, halfAxes[1])) +
                    m3dAbs(m3dV::Dot(axis, halfAxes[2]));
    const float le = m3dV::Dot(axis, eye);
    if (positive == 4) {
        // The pyramid's lowest point on the axis is its lowest near corner. With the eye at 0,
        // near 1 and the axis along the view, s = 1; a box reaching from -6 to -4 lies wholly
        // below and is apart.
        const float s = cornerRadius * std::min({d[0], d[1], d[2], d[3]}) + le;
        if (s > m + o)
            return 1;
        return s < m - o ? -1 : 0;
    }
    const float s = cornerRadius * std::max({d[0], d[1], d[2], d[3]}) + le;
    if (m - o > s)
        return 1;
    return s > m + o ? -1 : 0;
}

// 1 when some tested axis separates the box from the pyramid, -1 when it is inside all five planes
// (which don't limit the distance ahead), else 0. The cheap plane tests come first, then the box's
// axes, then the cross products; 0 therefore means not shown to be apart.
int m3dCAMERA::TestOBox(const m3dOBOX& box) const
{
    m3dV half[3];
    for (int i = 0; i < 3; ++i)
        half[i] = box.axis[i] * (box.size[i] * 0.5f);
    m3dV centre;
    box.GetCenter(centre);
    int inside = 0;
    for (int j = 0; j < 5; ++j) {
        const int r = ClassifyBoxPlane(half, centre, j);
        if (r == 1)
            return 1;
        inside += r == -1 ? 1 : 0;
    }
    if (inside == 5)
        return -1;
    for (int i = 0; i < 3; ++i)
        if (TestPyramidAxis(m_cornerDir, half, box.axis[i], centre, m_eye, m_cornerRadius) == 1)
            return 1;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 5; ++j)
            if (TestPyramidAxis(m_cornerDir, half, m3dV::Cross(box.axis[i], m_pyramidNormal[j]), centre, m_eye,
                                m_cornerRadius) == 1)
                return 1;
    return 0;
}

int m3dCAMERA::TestBox(const m3dBOX& box) const
{
    m3dOBOX obox;
    box.ToOBox(obox);
    return TestOBox(obox);
}

// --- animation ---------------------------------------------------------------------------

void m3dCAMERA::SetFovSpline(m3dSPL* spline) { m_fovSpline.reset(spline); }
// Like the other spline setters this takes ownership and deletes the spline held before, so one
// spline must not be given to two setters or two cameras. Null removes the track, and Animate then
// skips it.
void m3dCAMERA::SetRollSpline(m3dSPL* spline) { m_rollSpline.reset(spline); }
void m3dCAMERA::SetPositionSpline(m3dSPL* spline) { m_positionSpline.reset(spline); }
void m3dCAMERA::SetTargetSpline(m3dSPL* spline) { m_targetSpline.reset(spline); }

// The order matters: LookAt aims from the position just set, and it rebuilds the axes without
// roll, so the roll has to come last. With out given, the results go to that camera, while the
// splines and starting values come from this one.
void m3dCAMERA::Animate(float time, int flags, m3dCAMERA* out)
{
    m3dCAMERA& to = out ? *out : *this;
    // Wide enough for any spline kind's value.
    float value[16] = {};
    if (flags & ANIM_FOV) {
        // SetFovDeg works out the vertical angle from the aspect, so the aspect has to be carried
        // over first. The target camera keeps its own near distance and viewport.
        to.m_aspect = m_aspect;
        to.RecomputeWindow();
        float fov = m_fovX;
        if (m_fovSpline) {
            m_fovSpline->Evaluate(time, value, nullptr);
            fov = value[0];
        }
        to.SetFovDeg(fov);
    }
    if (&to != this) {
        m3dV p, x, y, z;
        GetAxes(&p, &y, &x, &z);
        to.SetAxes(p, y, x, z);
    }
    if ((flags & ANIM_POSITION) && m_positionSpline) {
        m_positionSpline->Evaluate(time, value, nullptr);
        to.SetPosition(value[0], value[1], value[2]);
    }
    if ((flags & ANIM_TARGET) && m_targetSpline) {
        m_targetSpline->Evaluate(time, value, nullptr);
        to.LookAt({value[0], value[1], value[2]});
    }
    if ((flags & ANIM_ROLL) && m_rollSpline) {
        m_rollSpline->Evaluate(time, value, nullptr);
        // Turns the axes as they stand, so the value is a roll from level only when LookAt has
        // just rebuilt them.
        to.m_placement.RotateZDeg(value[0], 1);
        to.Update();
    }
}
