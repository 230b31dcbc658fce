#include "engine/render/gsr_shadow_cube.h"

#include <cmath>

#include "engine/render/gsr_shadow_targets.h"

namespace {

// The block registers the faces' terms and the filter take.
constexpr int32_t kCubePixelRegister = 4;
constexpr int32_t kCubeLightRegister = 8;
constexpr int32_t kCubeTermsRegister = 8;
constexpr int32_t kCubeFilterRegister = 12;
const m3dV kCubeAxes[gsSM_CUBE_FACES] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};

float Dot3(const float* row, const m3dV& v) { return row[0] * v.x + row[1] * v.y + row[2] * v.z; }

// A face's map u and v per unit of depth along its axis, of the offset d
// from the light (gsr_shadow_cube.h): u = 0.5 + dot(u row, d) / along and v
// likewise, with the rows 0.5 s d.z, -0.5 d.y on the x faces, -0.5 s d.z,
// -0.5 d.x on the y faces and -0.5 s d.x, -0.5 d.y on the z faces (s the
// sign of the face's axis).
void CubeFaceRows(int32_t face, m3dV& u, m3dV& v)
{
    const float s = face % 2 ? -1.0f : 1.0f;
    switch (face / 2) {
    case 0: u = {0.0f, 0.0f, 0.5f * s}, v = {0.0f, -0.5f, 0.0f}; break;
    case 1: u = {0.0f, 0.0f, -0.5f * s}, v = {-0.5f, 0.0f, 0.0f}; break;
    default: u = {-0.5f * s, 0.0f, 0.0f}, v = {0.0f, -0.5f, 0.0f}; break;
    }
}

}   // namespace

void gsSmCubeTile(int32_t face, int32_t size, int32_t& x, int32_t& y)
{
    x = (face % gsSM_CUBE_COLUMNS) * size;
    y = (face / gsSM_CUBE_COLUMNS) * size;
}

bool gsSmIsCubeFace(const gsSM_VIEW& view)
{
    if (view.part != gsSM_PART_FACE || view.partIndex < 0 || view.partIndex >= gsSM_CUBE_FACES || view.orthographic)
        return false;
    const m3dV along = view.camera.GetDirection() - kCubeAxes[view.partIndex];
    return std::fabs(view.camera.GetFovDeg() - 90.0f) < 1e-3f && std::fabs(view.camera.GetFovYDeg() - 90.0f) < 1e-3f &&
           along.LengthSq() < 1e-8f;
}

bool gsSmMaskCubeBlock(const m3dMATR& cameraViewProjection, const gsSM_VIEW* const (&faces)[gsSM_CUBE_FACES],
                       int32_t mapSize, gsSM_MASK_BLOCK& out, const gsSM_MASK_SCREEN& screen)
{
    out = gsSM_MASK_BLOCK();
    const gsSM_VIEW* first = nullptr;
    for (const gsSM_VIEW* face : faces) {
        if (!face)
            continue;
        if (!gsSmIsCubeFace(*face))
            return false;
        if (!first)
            first = face;
        else if ((face->camera.GetPosition() - first->camera.GetPosition()).LengthSq() > 1e-8f)
            return false;
    }
    if (!first)
        return false;
    const m3dV light = first->camera.GetPosition();
    constexpr float kRowTolerance = 1e-4f;
    float terms[2] = {};
    int32_t drawn = 0;
    for (int32_t f = 0; f < gsSM_CUBE_FACES; ++f) {
        if (!faces[f])
            continue;
        gsSM_MASK_BLOCK one;
        if (!gsSmMaskBlock(cameraViewProjection, *faces[f], mapSize, one, screen))
            return false;
        if (faces[f] == first) {
            for (int32_t r = kCubePixelRegister; r <= kCubeFilterRegister; ++r)
                for (int32_t c = 0; c < 4; ++c)
                    out.r[r][c] = one.r[r][c];
        }
        // The light transform's columns (u w, v w, depth w, w): at the eye
        // u w, v w and w are 0, so that u = dot(u row, d) / w; w is the
        // depth along the face's axis, the largest axis of d in its face.
        // The shader takes the rows the face's camera has (CubeFaceRows):
        // a face seen otherwise gives no block.
        const float* u = one.r[kCubeLightRegister];
        const float* v = one.r[kCubeLightRegister + 1];
        const float* z = one.r[kCubeLightRegister + 2];
        m3dV uRow;
        m3dV vRow;
        CubeFaceRows(f, uRow, vRow);
        const m3dV centre = kCubeAxes[f] * 0.5f;
        const m3dV uHas = {u[0], u[1], u[2]};
        const m3dV vHas = {v[0], v[1], v[2]};
        if ((uHas - centre - uRow).LengthSq() > kRowTolerance * kRowTolerance ||
            (vHas - centre - vRow).LengthSq() > kRowTolerance * kRowTolerance)
            return false;
        // The map depth q + c / along, the same for every face (one near
        // and far distance).
        const float q = Dot3(z, kCubeAxes[f]);
        const float c = Dot3(z, light) + z[3];
        if (!(q > 0.0f))
            return false;
        if (drawn == 0)
            terms[0] = q, terms[1] = c;
        drawn |= 1 << f;
    }
    // The registers the first face's copy left: the light transform's
    // place holds the faces' terms.
    for (int32_t r = kCubeLightRegister; r < kCubeFilterRegister; ++r)
        for (int32_t c = 0; c < 4; ++c)
            out.r[r][c] = 0.0f;
    out.r[kCubeTermsRegister][0] = terms[0];
    out.r[kCubeTermsRegister][1] = terms[1];
    out.r[kCubeTermsRegister][2] = float(drawn);
    // The pixel's world point less the light: x - Lx w, y - Ly w, z - Lz w.
    float* pixel[4] = {out.r[kCubePixelRegister], out.r[kCubePixelRegister + 1], out.r[kCubePixelRegister + 2],
                       out.r[kCubePixelRegister + 3]};
    const float l[3] = {light.x, light.y, light.z};
    for (int32_t a = 0; a < 3; ++a)
        for (int32_t c = 0; c < 4; ++c)
            pixel[a][c] -= l[a] * pixel[3][c];
    return true;
}

bool gsSmCubeLookup(const gsSM_MASK_BLOCK& block, const m3dV& d, int32_t& face, float (&coordinates)[3])
{
    const float a[3] = {std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)};
    const int32_t axis = (a[0] >= a[1] && a[0] >= a[2]) ? 0 : (a[1] >= a[2] ? 1 : 2);
    const float along[3] = {d.x, d.y, d.z};
    const float depth = a[axis];
    face = 2 * axis + (along[axis] < 0.0f ? 1 : 0);
    const float* terms = block.r[kCubeTermsRegister];
    if (!(depth > 0.0f) || ((int32_t(terms[2]) >> face) & 1) == 0)
        return false;
    m3dV u;
    m3dV v;
    CubeFaceRows(face, u, v);
    coordinates[0] = 0.5f + m3dV::Dot(u, d) / depth;
    coordinates[1] = 0.5f + m3dV::Dot(v, d) / depth;
    coordinates[2] = terms[0] + terms[1] / depth;
    return true;
}

void gsSmCubeVolume(const gsSM_VIEW& face, gsSM_VIEW& out)
{
    out = face;
    out.orthographic = true;
    out.centre[0] = out.centre[1] = 0.0f;
    out.halfExtent[0] = out.halfExtent[1] = face.farDistance;
    out.nearDistance = -face.farDistance;
    out.farDistance = face.farDistance;
}
