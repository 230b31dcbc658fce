/*
 * Fills random tables and turns a 3D point into a smooth noise value by hashing the lattice points
 * around it into them. The base Init shuffles a permutation and zeroes the entries, then
 * InitValues, InitImpulses or the gradient Init fills them with later draws from the same
 * generator, so the order of draws decides the tables. Each evaluator splits the point into cells
 * and fractions, finds entries through Hash and blends them, or returns 0 when the entries are
 * absent. m3dNoiseInit and m3dNoiseTerm replace and delete the shared objects, so no evaluation
 * may overlap either call.
 */
#include "engine/m3d/m3d_noise.h"

#include <cmath>
#include <cstring>

#include "engine/m3d/m3d_rand.h"
#include "engine/m3d/m3d_spline.h"
#include "engine/os/os_heap.h"

namespace {

m3dNOISE_GRAD* gNoise = nullptr;
m3dSPL_LAGRANGE* gLagrange4 = nullptr;

// u of the process-wide generator.
float NoiseDraw() { return m3dGlobalRand().NextFloat(); }

// The lattice cell of a coordinate and the place in it. A coordinate
// outside the int range (or not a number) counts as the origin of cell 0.
struct LATTICE_AXIS {
    int cell;
    float frac;
};

// floor rather than a cast keeps the fraction from going negative: -1.25 gives cell -2 and
// fraction 0.75, where a cast would give -1 and -0.25.
LATTICE_AXIS LatticeAxis(float x)
{
    const float whole = std::floor(x);
    // The test is negated because comparisons with NaN are false, so NaN lands here too. The upper
    // bound is exclusive: 2147483648 is a float but does not fit an int.
    if (!(whole >= -2147483648.0f && whole < 2147483648.0f))
        return {0, 0.0f};
    return {int(whole), x - whole};
}

// The slope is zero at 0 and 1, so neighbouring cells join without a crease; 0.25 gives 0.0625 x
// 2.5 = 0.15625.
float NoiseFade(float t) { return t * t * (3.0f - 2.0f * t); }

float NoiseLerp(float a, float b, float s) { return a + (b - a) * s; }

}   // namespace

// --- m3dNOISE ----------------------------------------------------------------------

m3dNOISE::m3dNOISE(int mode, int entrySize, int count) : m_mode(mode), m_entrySize(entrySize), m_count(count) {}

m3dNOISE::~m3dNOISE()
{
    dsFree(m_entries);
    dsFree(m_permutation);
}

bool m3dNOISE::Init(int)
{
    if (m_count < 1 || m_entrySize < 4)
        return false;
    dsFree(m_entries);
    dsFree(m_permutation);
    m_entries = static_cast<float*>(dsCalloc(size_t(m_count), size_t(m_entrySize)));
    m_permutation = static_cast<int32_t*>(dsMalloc(size_t(m_count) * sizeof(int32_t)));
    int32_t* scratch = static_cast<int32_t*>(dsMalloc(size_t(m_count) * sizeof(int32_t)));
    if (!m_entries || !m_permutation || !scratch) {
        // Tables already made stay in the members, where the destructor or the next Init frees
        // them.
        dsFree(scratch);
        return false;
    }
    for (int i = 0; i < m_count; ++i)
        scratch[i] = i;
    // Each pick takes the n-th of the remaining entries, n = trunc(u r) of
    // the r remaining (0 and 1 both take the first); taken ones are marked -1.
    for (int i = 0; i < m_count; ++i) {
        // With 4 entries left and u = 0.6, n is 2, and the scan stops at the second entry not yet
        // taken. At least one entry is left on each pass, so picked is set before it is used as an
        // index.
        int n = int(NoiseDraw() * float(m_count - i));
        int picked = -1;
        for (int s = 0; s < m_count; ++s) {
            if (scratch[s] < 0)
                continue;
            picked = s;
            if (--n <= 0)
                break;
        }
        m_permutation[i] = scratch[picked];
        scratch[picked] = -1;
    }
    dsFree(scratch);
    return true;
}

int m3dNOISE::Hash(int i, int j, int k) const
{
    if (!m_permutation || m_count < 1)
        return 0;
    // The mask needs a power-of-two count. On unsigned values it also wraps negative coordinates:
    // with 512 entries, -1 becomes 511, and the pattern repeats every 512 cells along each axis.
    const uint32_t m = uint32_t(m_count - 1);
    const int32_t* p = m_permutation;
    const uint32_t a = uint32_t(p[uint32_t(k) & m]);
    const uint32_t b = uint32_t(p[(a + uint32_t(j)) & m]);
    return p[(b + uint32_t(i)) & m];
}

bool m3dNOISE::InitValues()
{
    // The size is tested first, so a refused call neither draws from the generator nor drops the
    // present tables.
    if (m_entrySize != 4 || !Init())
        return false;
    for (int i = 0; i < m_count; ++i)
        m_entries[i] = 2.0f * NoiseDraw() - 1.0f;
    return true;
}

bool m3dNOISE::InitImpulses()
{
    if (m_entrySize != 16 || !Init())
        return false;
    for (int i = 0; i < m_count; ++i) {
        // An entry is four floats. The draws stand in separate statements, which fixes their
        // order.
        float* e = m_entries + 4 * i;
        e[0] = NoiseDraw();
        e[1] = NoiseDraw();
        e[2] = NoiseDraw();
        e[3] = 1.0f - 2.0f * NoiseDraw();
    }
    return true;
}

float m3dNoiseKernel(float d)
{
    if (d > 4.0f)
        return 0.0f;
    // Both pieces give 0 at d = 1, so they meet there.
    if (d < 1.0f)
        return ((3.0f * d - 5.0f) * d * d + 2.0f) * 0.5f;
    return (((5.0f - d) * d - 8.0f) * d + 4.0f) * 0.5f;
}

float m3dNOISE::EvaluateKernel(const m3dV& point) const
{
    if (m_entrySize != 4 || !m_entries)
        return 0.0f;
    const LATTICE_AXIS x = LatticeAxis(point.x), y = LatticeAxis(point.y), z = LatticeAxis(point.z);
    float sum = 0.0f;
    // The kernel ends at a squared distance of 4, a reach of 2 units, so for a fraction below 1
    // the offsets -2 to 2 take in each lattice point it can touch.
    for (int ox = -2; ox <= 2; ++ox)
        for (int oy = -2; oy <= 2; ++oy)
            for (int oz = -2; oz <= 2; ++oz) {
                const float dx = float(ox) - x.frac, dy = float(oy) - y.frac, dz = float(oz) - z.frac;
                const float w = m3dNoiseKernel(dx * dx + dy * dy + dz * dz);
                if (w != 0.0f)
                    sum += m_entries[Hash(x.cell + ox, y.cell + oy, z.cell + oz)] * w;
            }
    return sum;
}

float m3dNOISE::EvaluateImpulses(const m3dV& point) const
{
    if (m_entrySize != 16 || !m_entries)
        return 0.0f;
    const LATTICE_AXIS x = LatticeAxis(point.x), y = LatticeAxis(point.y), z = LatticeAxis(point.z);
    float sum = 0.0f;
    for (int ox = -2; ox <= 2; ++ox)
        for (int oy = -2; oy <= 2; ++oy)
            for (int oz = -2; oz <= 2; ++oz) {
                const float* e = m_entries + 4 * Hash(x.cell + ox, y.cell + oy, z.cell + oz);
                const float dx = x.frac - (float(ox) + e[0]);
                const float dy = y.frac - (float(oy) + e[1]);
                const float dz = z.frac - (float(oz) + e[2]);
                sum += e[3] * m3dNoiseKernel(dx * dx + dy * dy + dz * dz);
            }
    return sum;
}

float m3dNOISE::EvaluateCubic(const m3dV& point) const
{
    m3dSPL_LAGRANGE* spline = gLagrange4;
    if (m_entrySize != 4 || !m_entries || !spline || spline->GetKeyCount() != 4)
        return 0.0f;
    const LATTICE_AXIS x = LatticeAxis(point.x), y = LatticeAxis(point.y), z = LatticeAxis(point.z);
    // Collapses one axis at a time: 16 reads along z, 4 along y and 1 along x, from 64 lattice
    // values. All four keys are set again before each Evaluate, so no earlier value leaks in.
    float alongX[4];
    for (int ox = -2; ox <= 1; ++ox) {
        float alongY[4];
        for (int oy = -2; oy <= 1; ++oy) {
            for (int oz = -2; oz <= 1; ++oz)
                spline->SetKeyValue(oz + 2, &m_entries[Hash(x.cell + ox, y.cell + oy, z.cell + oz)]);
            // Offset -2 is the key at time 0, so offset 0 is at time 2 and a fraction of 0.25
            // reads time 2.25.
            alongY[oy + 2] = spline->Evaluate(z.frac + 2.0f);
        }
        for (int k = 0; k < 4; ++k)
            spline->SetKeyValue(k, &alongY[k]);
        alongX[ox + 2] = spline->Evaluate(y.frac + 2.0f);
    }
    for (int k = 0; k < 4; ++k)
        spline->SetKeyValue(k, &alongX[k]);
    return spline->Evaluate(x.frac + 2.0f);
}

// --- m3dNOISE_GRAD -----------------------------------------------------------------

bool m3dNOISE_GRAD::Init(int unused)
{
    // The qualified name runs the base version; a plain Init would call this override again
    // without end.
    if (m_entrySize != 12 || !m3dNOISE::Init(unused))
        return false;
    for (int i = 0; i < m_count; ++i) {
        const float z = 1.0f - 2.0f * NoiseDraw();
        // Taking r from z makes the length 1: z = 0.6 gives r = 0.8. The max keeps rounding from
        // putting a negative number under the root.
        const float r = std::sqrt(m3dMax(0.0f, 1.0f - z * z));
        // 360 u radians, not 2 pi u: the tables depend on it.
        const float theta = 360.0f * NoiseDraw();
        float* g = m_entries + 3 * i;
        g[0] = r * std::cos(theta);
        g[1] = r * std::sin(theta);
        g[2] = z;
    }
    return true;
}

float m3dNOISE_GRAD::Evaluate(const m3dV& point) const
{
    if (!m_entries)
        return 0.0f;
    const LATTICE_AXIS ax[3] = {LatticeAxis(point.x), LatticeAxis(point.y), LatticeAxis(point.z)};
    float f[3], s[3];
    // The fade shapes only the blend weights s; the corner products use the plain fractions f.
    for (int a = 0; a < 3; ++a) {
        f[a] = m3dClamp(0.0f, 1.0f, ax[a].frac);
        s[a] = NoiseFade(f[a]);
    }
    float corner[2][2][2];
    for (int dx = 0; dx < 2; ++dx)
        for (int dy = 0; dy < 2; ++dy)
            for (int dz = 0; dz < 2; ++dz) {
                const float* g = m_entries + 3 * Hash(ax[0].cell + dx, ax[1].cell + dy, ax[2].cell + dz);
                corner[dx][dy][dz] = g[0] * (f[0] - float(dx)) + g[1] * (f[1] - float(dy)) + g[2] * (f[2] - float(dz));
            }
    float alongY[2];
    for (int dx = 0; dx < 2; ++dx) {
        const float y0 = NoiseLerp(corner[dx][0][0], corner[dx][0][1], s[2]);
        const float y1 = NoiseLerp(corner[dx][1][0], corner[dx][1][1], s[2]);
        alongY[dx] = NoiseLerp(y0, y1, s[1]);
    }
    const float r = NoiseLerp(alongY[0], alongY[1], s[0]);
    if (r <= -0.5f)
        return -1.0f;
    if (r >= 0.5f)
        return 1.0f;
    return 2.0f * r;
}

// --- the global noise --------------------------------------------------------------

m3dNOISE_GRAD* m3dGlobalNoise() { return gNoise; }

m3dSPL_LAGRANGE* m3dGlobalLagrange4() { return gLagrange4; }

bool m3dNoiseInit()
{
    // Calling again leaks nothing, but pointers fetched earlier from the getters dangle
    // afterwards.
    m3dNoiseTerm();
    gLagrange4 = new m3dSPL_LAGRANGE();
    gLagrange4->SetKeyCountZeroed(4);
    for (int i = 0; i < 4; ++i)
        gLagrange4->SetKeyTime(i, float(i));
    gNoise = new m3dNOISE_GRAD(512);
    if (!gNoise->Init()) {
        // The spline survives this failure and stays available until m3dNoiseTerm.
        delete gNoise;
        gNoise = nullptr;
        return false;
    }
    return true;
}

// Deleting null does nothing, so this may run twice or before the first m3dNoiseInit, which relies
// on that.
void m3dNoiseTerm()
{
    delete gLagrange4;
    gLagrange4 = nullptr;
    delete gNoise;
    gNoise = nullptr;
}
