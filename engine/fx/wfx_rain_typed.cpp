/*
 * Turns the cells of a typed rain grid near the camera into splash placements, shown on shared
 * scene objects or pushed to a strip renderer. Both fill functions take their cells from
 * wfxTypeWindow, ask the grid for a ground height, let wfxSplashOpacity reject or fade the cell,
 * and build its matrix with wfxMakeSplashTransform. The dispersion comes from the cell's numbers
 * alone, so a cell keeps its look between frames without stored state.
 */
#include "engine/fx/wfx_rain_typed.h"

#include <algorithm>
#include <cmath>

#include "engine/fx/wfx_rain.h"
#include "engine/fx/wfx_rain_grid.h"
#include "engine/fx/wfx_rain_strips.h"
#include "engine/obj/m3d_object.h"

namespace {

// Gives steps of 1/255 from 0 up to 254/255, never 1. The second modulo lifts a negative
// remainder: -10 becomes 245. Cell numbers 2 and 3 with factors 721 and 123 sum to 1811, remainder
// 26, about 0.102.
float TypedFraction(int32_t a, int32_t b, int32_t c, int32_t d)
{
    return float(((a * b + c * d) % 255 + 255) % 255) / 255.0f;
}

// Maps f from 0..1 onto value - disp..value + disp: value 10, disp 4 and f 0.25 give 8.
float TypedValue(const wfxVALUE_DISP& v, float f) { return v.value - v.disp + f * 2.0f * v.disp; }

m3dV TypedPoint(const wfxTYPE_GRID& grid, int32_t i, int32_t k, float y)
{
    const m3dGRID& h = grid.header;
    return m3dV{(float(i) + 0.5f) * h.size.x + h.min.x, y, (float(k) + 0.5f) * h.size.z + h.min.z};
}

}   // namespace

m3dMATR wfxMakeSplashTransform(const wfxSPLASH_TPL& tpl, int32_t x, int32_t z, const m3dV& p, const m3dV& forward)
{
    m3dMATR m;
    m.SetIdentity();
    if (tpl.billboardOn) {
        m3dV f{-forward.x, 0.0f, -forward.z};
        // A view straight up or down leaves no horizontal part to normalise, so a fixed axis
        // stands in.
        if (f.LengthSq() < 1e-12f)
            f = {0.0f, 0.0f, 1.0f};
        f.Normalize();
        const m3dV up{0.0f, 1.0f, 0.0f};
        const m3dV side = m3dV::Cross(up, f);
        const m3dV rows[3] = {side, up, f};
        for (int32_t r = 0; r < 3; ++r) {
            m.m[r][0] = rows[r].x;
            m.m[r][1] = rows[r].y;
            m.m[r][2] = rows[r].z;
        }
    } else {
        m3dMATR rx, ry, rz, t;
        rx.SetRotationXDeg(TypedValue(tpl.rotX, TypedFraction(z, 721, x, 123)));
        ry.SetRotationYDeg(TypedValue(tpl.rotY, TypedFraction(x, 323, z, 123)));
        rz.SetRotationZDeg(TypedValue(tpl.rotZ, TypedFraction(x, 723, z, 321)));
        m3dMATR::Mul(rx, ry, t);
        m3dMATR::Mul(t, rz, m);
    }
    float s = TypedValue(tpl.scale, TypedFraction(z, 327, x, 721));
    // A zero scale would collapse all three axes.
    if (s == 0.0f)
        s = 1.0f;
    for (int32_t r = 0; r < 3; ++r) {
        m3dV axis{m.m[r][0], m.m[r][1], m.m[r][2]};
        axis.NormalizeOrUp();
        m.m[r][0] = axis.x * s;
        m.m[r][1] = axis.y * s;
        m.m[r][2] = axis.z * s;
    }
    m.m[3][0] = p.x;
    m.m[3][1] = p.y;
    m.m[3][2] = p.z;
    return m;
}

int32_t wfxSplashOpacity(const wfxSPLASH_TPL& tpl, const m3dV& p, const m3dV& c, const m3dV& d)
{
    const float dx = p.x - c.x, dz = p.z - c.z;
    const float d2 = dx * dx + dz * dz;
    const float ro2 = tpl.outerRadius * tpl.outerRadius, ri2 = tpl.innerRadius * tpl.innerRadius;
    // Height plays no part in the distance. With a vertical d the dot product is 0, so no point
    // counts as behind.
    if (d2 > ro2 || dx * d.x + dz * d.z < 0.0f)
        return 0;
    // The fade is linear in squared distance: radii 10 and 20 at distance 15 give 1 - 125/300, so
    // 149. The test ro2 > ri2 keeps the divisor above zero.
    if (tpl.applyTransp && d2 > ri2 && ro2 > ri2)
        return std::clamp(int32_t((1.0f - (d2 - ri2) / (ro2 - ri2)) * 255.0f + 0.5f), 0, 255);
    return 255;
}

void wfxTypeWindow(const wfxTYPE_GRID& grid, const wfxSPLASH_TPL& tpl, const m3dV& c, const m3dV& d, int32_t& i0,
                   int32_t& i1, int32_t& k0, int32_t& k1)
{
    const m3dGRID& h = grid.header;
    const m3dV w = c + d * (tpl.outerRadius / 4.0f);
    int32_t ci = 0, ck = 0;
    h.GetCoordsOf(w, &ci, nullptr, &ck, true);
    // Whole cells only: radius 45 over cells of 10 reaches 4 cells each way, 9 in all before
    // clamping.
    const int32_t ri = h.size.x > 0.0f ? int32_t(tpl.outerRadius / h.size.x) : 0;
    const int32_t rk = h.size.z > 0.0f ? int32_t(tpl.outerRadius / h.size.z) : 0;
    i0 = std::max(0, ci - ri);
    i1 = std::min(h.nx, ci + ri + 1);
    k0 = std::max(0, ck - rk);
    k1 = std::min(h.nz, ck + rk + 1);
}

int32_t wfxFillTypeObjects(const wfxTYPE_GRID& grid, const wfxSPLASH_TPL& tpl, const std::vector<m3dOBJECT*>& objects,
                           int32_t next, const m3dV& c, const m3dV& d)
{
    int32_t n = std::max(0, next);
    if (grid.HasCells() && n < int32_t(objects.size())) {
        int32_t i0, i1, k0, k1;
        wfxTypeWindow(grid, tpl, c, d, i0, i1, k0, k1);
        for (int32_t i = i0; i < i1 && n < int32_t(objects.size()); ++i)
            for (int32_t k = k0; k < k1 && n < int32_t(objects.size()); ++k) {
                float y = 0.0f;
                if (!grid.Height(i, k, y))
                    continue;
                const m3dV p = TypedPoint(grid, i, k, y);
                const int32_t a = wfxSplashOpacity(tpl, p, c, d);
                if (a <= 0)
                    continue;
                // Objects go out in scan order, so when they run short the later cells get none.
                m3dOBJECT* object = objects[size_t(n++)];
                m3dOBJECT::SetOpacityTree(object, uint8_t(a));
                object->SetWorldPlacement(wfxMakeSplashTransform(tpl, i, k, p, d), false);
                object->hideFlags &= ~m3dHIDE_NODE;
            }
    }
    // Reached without cells too, so objects shown earlier do not linger. Those before next are
    // left as the preceding grid set them.
    for (size_t o = size_t(n); o < objects.size(); ++o)
        objects[o]->hideFlags |= m3dHIDE_NODE;
    return n;
}

int32_t wfxFillStrips(wfxTYPE_GRID& grid, const wfxSPLASH_TPL& tpl, wfxSTRIP_RENDERER& renderer, const m3dV& c,
                      const m3dV& d)
{
    if (!grid.HasCells())
        return 0;
    int32_t i0, i1, k0, k1;
    wfxTypeWindow(grid, tpl, c, d, i0, i1, k0, k1);
    const float t = tpl.fillHeightStep;
    int32_t placed = 0;
    for (int32_t i = i0; i < i1; ++i)
        for (int32_t k = k0; k < k1; ++k) {
            float g = 0.0f;
            if (!grid.Height(i, k, g))
                continue;
            const m3dV p = TypedPoint(grid, i, k, g);
            const int32_t r = wfxSplashOpacity(tpl, p, c, d);
            if (r <= 0)
                continue;
            // Without a step one placement at the ground; with one, from
            // two steps below to two above the camera, never underground.
            float u = t > 0.0f ? std::max(0.0f, std::floor((c.y - g) / t - 2.0f) * t) : 0.0f;
            // With the camera 25 above ground and a step of 4, u starts at floor(4.25) * 4 = 16
            // and runs 16, 20, 24, 28, 32. The push comes before the test, so a camera far below
            // ground still gets one placement. The guard ends the loop when t is too small to
            // change u.
            for (int32_t guard = 0; guard < 64; ++guard) {
                renderer.Push(wfxMakeSplashTransform(tpl, i, k, m3dV{p.x, g + u, p.z}, d), float(r));
                ++placed;
                if (!(t > 0.0f))
                    break;
                u += t;
                if (!((g + u - c.y) / t < 2.0f))
                    break;
            }
        }
    return placed;
}
