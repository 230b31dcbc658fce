// vidREND_DRIVER: the camera of a view (view-projection, oblique near
// plane, viewport) and the per-list constant reset.
#include <cmath>

#include "engine/draw/vid_rend_driver.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_driver_interface.h"

namespace {

// The row vector v times m.
void RowTimes(const float v[4], const m3dMATR& m, float out[4])
{
    for (int c = 0; c < 4; ++c)
        out[c] = v[0] * m.m[0][c] + v[1] * m.m[1][c] + v[2] * m.m[2][c] + v[3] * m.m[3][c];
}

}   // namespace

bool vidREND_DRIVER::ObliqueProjection(const m3dMATR& view, const m3dMATR& projection, const m3dV& point,
                                       const m3dV& normal, m3dMATR& out)
{
    // Points are row vectors: a plane (column) c holds the points p with
    // p . c = 0, and after p' = p M it becomes M^-1 c, which as a row is
    // c times the inverse transpose of M.
    const float plane[4] = {normal.x, normal.y, normal.z,
                            -(normal.x * point.x + normal.y * point.y + normal.z * point.z)};
    m3dMATR viewProjection, inverse;
    m3dMATR::Mul(view, projection, viewProjection);
    if (!viewProjection.Invert(inverse))
        return false;
    inverse.Transpose();
    float clip[4];
    RowTimes(plane, inverse, clip);
    if (clip[3] == 0.0f)
        return false;
    const float length = std::sqrt(clip[0] * clip[0] + clip[1] * clip[1] + clip[2] * clip[2] + clip[3] * clip[3]);
    if (!(length > 0.0f))
        return false;
    // The third column of C is the clip-space plane, so the depth after
    // P x C is the (scaled) distance to the plane.
    m3dMATR c;
    c.SetIdentity();
    for (int r = 0; r < 4; ++r)
        c.m[r][2] = clip[r] / length;
    m3dMATR::Mul(projection, c, out);
    return true;
}

void vidREND_DRIVER::SetViewTransforms(vidDRIVER_INTERFACE* driverInterface, const m3dMATR* view,
                                       const m3dMATR& projection, const m3dMATR& viewProjection,
                                       const int32_t* viewport)
{
    if (viewport)
        for (int i = 0; i < 4; ++i)
            m_viewport[i] = viewport[i];
    if (!IsDeviceReady())
        return;
    m3dMATR vp = viewProjection;
    if (m_clipPlaneOn && view) {
        m3dMATR oblique;
        if (ObliqueProjection(*view, projection, m_clipPoint, m_clipNormal, oblique))
            m3dMATR::Mul(*view, oblique, vp);
    }
    m3dMATR transposed;
    m3dMATR::TransposeTo(vp, transposed);
    if (m_cameraHooks.viewport)
        m_cameraHooks.viewport(m_viewport, m_cameraHooks.context);
    if (m_cameraHooks.viewProjection)
        m_cameraHooks.viewProjection(transposed, m_cameraHooks.context);
    // The shader constants of the camera: the transposed view-projection
    // (a register a column of VP, as the shaders take dot products with
    // the row-vector position) and the eye of the last camera made current.
    SetCameraConstants(transposed, m_eye);
    // The transform registers take the transpose of what they are given.
    if (driverInterface)
        vidDRIVER_INTERFACE::SetTransformMatrix(view ? view : &vp, driverInterface);
}

const vidVISIBILITY_ENTRY* vidREND_DRIVER::ClearConstant12(uint64_t visibilityKey)
{
    vidDRIVER* driver = vidGetDriver();
    if (!driver || !IsDeviceReady())
        return nullptr;
    if (vidDRIVER_INTERFACE* iface = driver->GetInterface()) {
        const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        iface->SetVSConstants(12, zero, 1);
    }
    return driver->FindVisibility(visibilityKey);
}
