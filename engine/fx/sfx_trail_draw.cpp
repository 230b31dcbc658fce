// The trail effect's drawing: the cross-section mesh templates, the render
// record of a description, the frame job's maxima and the geometry: the
// template instanced once per segment of every strand, built into the
// render driver's scratch buffers and drawn through the streamer's
// material.
#include <algorithm>
#include <cmath>
#include <mutex>

#include "engine/draw/vid_rend_driver.h"
#include "engine/fx/sfx_trail.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/pass/vid_pass_base.h"
#include "engine/pass/vid_pass_sfx.h"

namespace {

constexpr float kTrailPi = 3.14159265358979f;
// Being a squared length, this stands for about 1e-6 units. Shorter vectors are not normalized,
// because a zero length would be divided by.
constexpr float kTrailShort = 1e-12f;   // squared length of a segment without a direction
// Points a batch takes at most (the two drawn end points included).
constexpr int32_t kTrailBatchPoints = 258;

// Guards the template table together with the maxima stored in its entries. The function-local
// static is constructed on first use, whichever thread comes first.
std::recursive_mutex& TrailTemplateLock()
{
    static std::recursive_mutex lock;
    return lock;
}

// Entries are only ever appended, so an index stays valid for good. A reference does not: an
// append may move the storage, so use one only while TrailTemplateLock is held.
std::vector<sfxTRAIL_TEMPLATE>& TrailTemplates()
{
    static std::vector<sfxTRAIL_TEMPLATE> templates;
    return templates;
}

void TrailVertex(sfxTRAIL_TEMPLATE& t, float a, float b, float c, float d)
{
    t.vertices.insert(t.vertices.end(), {a, b, c, d});
    ++t.vertexCount;
}

void TrailIndices(sfxTRAIL_TEMPLATE& t, std::initializer_list<int32_t> list, int32_t base = 0)
{
    for (int32_t i : list)
        t.indices.push_back(uint16_t(i + base));
    t.triangleCount = int32_t(t.indices.size() / 3);
}

// A quad along the axis with its offset (x, y) at both ends: (a0, ±x, ±y, ±0.5).
void TrailAxisQuad(sfxTRAIL_TEMPLATE& t, float a0, float x, float y)
{
    // Taken before the four vertices are appended, so the quad's indices 0 to 3 land on its own
    // vertices. The second quad of a cross gets base 4.
    const int32_t base = t.vertexCount;
    TrailVertex(t, a0, x, y, 0.5f);
    TrailVertex(t, a0, -x, -y, -0.5f);
    TrailVertex(t, a0 + 1.0f, x, y, 0.5f);
    TrailVertex(t, a0 + 1.0f, -x, -y, -0.5f);
    TrailIndices(t, {0, 3, 1, 0, 2, 3}, base);
}

sfxTRAIL_TEMPLATE MakeTrailTemplate(int32_t shape, int32_t subdivs)
{
    sfxTRAIL_TEMPLATE t;
    t.shape = shape;
    t.subdivs = subdivs;
    switch (shape) {
    case sfxSHAPE_STAR: {
        // About 0.354, which keeps the diagonal quads as long as the upright ones: (0.354, 0.354)
        // has length 0.5.
        const float c = 0.5f * std::cos(kTrailPi / 4.0f);
        TrailAxisQuad(t, 0.0f, 0.0f, 0.5f);
        TrailAxisQuad(t, 0.25f, c, c);
        TrailAxisQuad(t, 0.5f, 0.5f, 0.0f);
        TrailAxisQuad(t, 0.75f, c, -c);
        break;
    }
    case sfxSHAPE_BB:
        TrailVertex(t, 0.0f, 0.5f, 0.0f, 0.0f);
        TrailVertex(t, 0.0f, -0.5f, 0.0f, 0.0f);
        TrailVertex(t, 1.0f, 0.5f, 0.0f, 0.0f);
        TrailVertex(t, 1.0f, -0.5f, 0.0f, 0.0f);
        TrailIndices(t, {0, 3, 1, 3, 0, 2});
        break;
    case sfxSHAPE_PARTS:
        TrailVertex(t, 0.0f, 0.5f, 1.0f, 0.0f);
        TrailVertex(t, 0.0f, -0.5f, 0.0f, 1.0f);
        TrailVertex(t, 0.5f, 0.0f, 0.0f, 0.0f);
        TrailVertex(t, -0.5f, 0.0f, 1.0f, 1.0f);
        TrailIndices(t, {2, 1, 0, 1, 3, 0});
        break;
    case sfxSHAPE_CYLINDER: {
        const int32_t n = std::clamp(subdivs, 1, 1000);
        // Two rings of n + 1 vertices, the near end first. The last vertex of a ring repeats the
        // position of its first but carries v = 1 instead of 0, so the texture does not run
        // backwards over the closing face. With n = 4, vertex 7 is in the far ring with 7 % 5 = 2,
        // so d = 0.5.
        for (int32_t i = 0; i < 2 * (n + 1); ++i) {
            const float d = float(i % (n + 1)) / float(n);
            TrailVertex(t, i <= n ? 0.0f : 1.0f, 0.5f * std::cos(2.0f * kTrailPi * d),
                        0.5f * std::sin(2.0f * kTrailPi * d), d);
        }
        // Two triangles a face, joining the rings. With n = 4 and i = 0 they are (0, 1, 5) and (1,
        // 6, 5), where 5 and 6 are the first vertices of the far ring.
        for (int32_t i = 0; i < n; ++i)
            TrailIndices(t, {i, i + 1, n + i + 1, i + 1, n + i + 2, n + i + 1});
        break;
    }
    default:   // cross
        TrailAxisQuad(t, 0.0f, 0.0f, 0.5f);
        TrailAxisQuad(t, 0.0f, 0.5f, 0.0f);
        break;
    }
    return t;
}

// The tangent at point i of the strand (the mean of the directions in and
// out; an end takes its one segment's).
m3dV TrailTangent(const std::vector<m3dV>& p, int32_t i)
{
    const int32_t n = int32_t(p.size());
    m3dV in{0.0f, 0.0f, 0.0f};
    m3dV out{0.0f, 0.0f, 0.0f};
    if (i > 0)
        in = p[size_t(i)] - p[size_t(i - 1)];
    if (i + 1 < n)
        out = p[size_t(i + 1)] - p[size_t(i)];
    // Both directions are normalized before they are added, so a long segment does not outweigh a
    // short neighbour in the mean.
    if (in.LengthSq() > kTrailShort)
        in.Normalize();
    if (out.LengthSq() > kTrailShort)
        out.Normalize();
    m3dV t = in + out;
    // The sum vanishes when the strand turns straight back on itself, or when both neighbours
    // coincide with the point. A reversal takes the outgoing direction; a fully degenerate point
    // falls through to the fixed +z below, so the result has unit length either way.
    if (t.LengthSq() <= kTrailShort)
        t = out.LengthSq() > kTrailShort ? out : in;
    if (t.LengthSq() <= kTrailShort)
        t = {0.0f, 0.0f, 1.0f};
    t.Normalize();
    return t;
}

// Builds two unit vectors perpendicular to the tangent and to each other, which carry the x and y
// of a template vertex. The tangent must not be zero; TrailTangent sees to that.
void TrailFrame(const m3dV& tangent, m3dV& side1, m3dV& side2)
{
    // A vertical tangent is parallel to the usual y reference and their cross product would be
    // zero, so the x axis stands in.
    const bool vertical = std::fabs(tangent.x) <= 1e-6f && std::fabs(tangent.z) <= 1e-6f;
    const m3dV reference = vertical ? m3dV{1.0f, 0.0f, 0.0f} : m3dV{0.0f, 1.0f, 0.0f};
    side1 = m3dV::Cross(reference, tangent);
    side1.Normalize();
    side2 = m3dV::Cross(side1, tangent);
    side2.Normalize();
}

// Builds and submits the geometry of one trail. Draw opens a batch, appends one template instance
// after another, and flushes whenever the batch is full. The trail, template and pass are held by
// reference and must outlive the builder.
class TRAIL_BUILDER {
public:
    TRAIL_BUILDER(const sfx_trail& trail, const sfxTRAIL_TEMPLATE& tpl, const sfxSTREAMER_PASS& pass)
        : m_trail(trail), m_desc(*trail.TrailDesc()), m_tpl(tpl), m_pass(pass)
    {
        // Without a camera the eye stays at the origin and the facing axes stay x and y, as the
        // members are initialized.
        if (pass.camera) {
            m3dV y;
            m3dV z;
            pass.camera->GetAxes(&m_eye, &y, &m_right, &z);
            m_up = y;
        }
    }

    // Draws every strand; the number of batches submitted.
    int32_t Draw(const std::vector<sfxTRAIL_STRAND>& strands, const m3dMATR& frame)
    {
        // The batch has to be open before the limits below are worked out, since the room comes
        // from the scratch buffers it returns.
        Open();
        // At least 1, so that an empty template does not divide by zero below.
        const int32_t perInstanceV = std::max(m_tpl.vertexCount, 1);
        const int32_t perInstanceT = std::max(m_tpl.triangleCount, 1);
        // The tightest of four limits: points a batch, vertex room, triangle room and what a
        // 16-bit index can reach. A cylinder of 1000 subdivisions has 2002 vertices, so the index
        // limit allows 65535 / 2002 = 32 instances. The Put methods check no bounds and rely on
        // this number.
        m_instancesPerBatch = std::min({kTrailBatchPoints - 2, m_out.vertexCapacity / perInstanceV,
                                        m_out.triangleCapacity / perInstanceT, 65535 / perInstanceV});
        if (m_instancesPerBatch <= 0 || !m_out.vertices || !m_out.indices) {
            // The scratch draw has already begun, so it is ended with nothing in it before
            // leaving.
            m_pass.driver->EndScratchDraw(0, 0, 0);
            return 0;
        }
        for (const sfxTRAIL_STRAND& strand : strands) {
            const int32_t n = strand.Count();
            if (n < 2)
                continue;
            m_points.resize(size_t(n));
            m_info.resize(size_t(n));
            for (int32_t i = 0; i < n; ++i) {
                m_info[size_t(i)] = strand.At(i);
                frame.TransformPointTo(strand.At(i).position, m_points[size_t(i)]);
            }
            // Distances count from the first point the strand ever had, so the oldest remaining
            // point is seldom at 0 once points have been dropped. With points from 3 to 8, m_s0 is
            // 3 and m_length 5.
            m_s0 = strand.At(0).distance;
            m_length = strand.Last().distance - m_s0;
            const bool parts = m_tpl.shape == sfxSHAPE_PARTS;
            // Diamonds sit on the points, the other shapes span the gaps between them: 10 points
            // give 10 diamonds or 9 segments.
            const int32_t instances = parts ? n : n - 1;
            for (int32_t k = 0; k < instances; ++k) {
                // A strand may be split between batches at any instance, because each instance
                // writes all its own vertices and shares none with the one before.
                if (m_batchInstances == m_instancesPerBatch) {
                    Flush();
                    Open();
                }
                if (parts)
                    PutParts(k);
                else
                    PutSegment(k);
                ++m_batchInstances;
            }
        }
        // Runs even when no strand had two points, since the batch opened last must still be
        // ended.
        Flush();
        return m_batches;
    }

private:
    // The texture coordinate along the trail. With a texScale it is tied to distance, so the
    // pattern keeps its size as the trail grows: distance 4 at scale 0.5 gives 2 plus the phase.
    // Without one the texture is stretched once over the strand: distance 5.5 on a strand from 3
    // to 8 gives 0.5 plus the phase. A strand of no length gets the phase alone.
    float U(int32_t i) const
    {
        const float s = m_info[size_t(i)].distance;
        if (std::fabs(m_desc.texScale) > 1e-6f)
            return s * m_desc.texScale + m_trail.GetTexturePhase();
        return (m_length > 1e-6f ? (s - m_s0) / m_length : 0.0f) + m_trail.GetTexturePhase();
    }

    void Put(const m3dV& p, uint32_t colour, float u, float v)
    {
        // The vertex stores the coordinate across the ribbon first and the one along it second, so
        // u and v change places here.
        m_out.vertices[m_out.vertexCount++] = sfxSTREAMER_VERTEX{p.x, p.y, p.z, colour, v, u};
    }

    void PutIndices(int32_t base)
    {
        uint16_t* out = m_out.indices + 3 * m_out.triangleCount;
        for (size_t i = 0; i < m_tpl.indices.size(); ++i)
            out[i] = uint16_t(base + m_tpl.indices[i]);
        m_out.triangleCount += m_tpl.triangleCount;
    }

    // The template over the segment from point k to point k + 1.
    void PutSegment(int32_t k)
    {
        const int32_t base = m_out.vertexCount;
        // The tangent at a point depends on the point alone, so segment k ends with the same
        // cross-section that segment k + 1 starts with and the ribbon has no gap at a bend.
        m3dV tangent[2] = {TrailTangent(m_points, k), TrailTangent(m_points, k + 1)};
        m3dV side1[2];
        m3dV side2[2];
        for (int e = 0; e < 2; ++e)
            TrailFrame(tangent[e], side1[e], side2[e]);
        for (int32_t v = 0; v < m_tpl.vertexCount; ++v) {
            const float* tv = &m_tpl.vertices[size_t(4 * v)];
            // The first template value picks the end of the segment. Star quads start at 0, 0.25,
            // 0.5 or 0.75 and end 1 higher, so 0.75 still means point k and 1.75 means point k +
            // 1.
            const int e = tv[0] >= 1.0f - 1e-6f ? 1 : 0;
            const int32_t i = k + e;
            const sfxTRAIL_POINT& info = m_info[size_t(i)];
            const m3dV& p = m_points[size_t(i)];
            m3dV at;
            float across = 0.0f;
            if (m_tpl.shape == sfxSHAPE_BB) {
                // Perpendicular to both the line of sight and the trail, which turns the ribbon's
                // flat side to the eye. Looking straight along the trail leaves no such direction,
                // and the fixed side vector is used.
                m3dV side = m3dV::Cross(p - m_eye, tangent[e]);
                if (side.LengthSq() <= kTrailShort)
                    side = side1[e];
                side.Normalize();
                at = p + side * (tv[1] * info.width);
                across = tv[1] + 0.5f;
            } else {
                at = p + (side1[e] * tv[1] + side2[e] * tv[2]) * info.width;
                // The quads store v as -0.5 to 0.5 and are shifted to 0 to 1; the cylinder already
                // stores 0 to 1.
                across = m_tpl.shape == sfxSHAPE_CYLINDER ? tv[3] : tv[3] + 0.5f;
            }
            Put(at, info.colour, U(i), across);
        }
        PutIndices(base);
    }

    // A camera-facing diamond at point k.
    void PutParts(int32_t k)
    {
        const int32_t base = m_out.vertexCount;
        const sfxTRAIL_POINT& info = m_info[size_t(k)];
        const m3dV& p = m_points[size_t(k)];
        for (int32_t v = 0; v < m_tpl.vertexCount; ++v) {
            const float* tv = &m_tpl.vertices[size_t(4 * v)];
            // The corners lie half a width from the point along the camera's axes. Texture
            // coordinates come straight from the template, so neither texScale nor the texture
            // phase affects diamonds.
            Put(p + (m_right * tv[0] + m_up * tv[1]) * info.width, info.colour, tv[2], tv[3]);
        }
        PutIndices(base);
    }

    // A batch begun straight where the device draws it (the same room
    // every time: vidREND_LIMIT bytes of each buffer).
    void Open()
    {
        const vidREND_DRIVER::SCRATCH scratch =
            m_pass.driver->BeginScratchDraw(vidFORMAT_COLOURED, vidFORMAT_COLOURED_VARIANT);
        m_out.vertices = reinterpret_cast<sfxSTREAMER_VERTEX*>(scratch.vertices);
        m_out.indices = scratch.indices;
        m_out.vertexCapacity = scratch.vertexBytes / int32_t(sizeof(sfxSTREAMER_VERTEX));
        // A triangle takes three 16-bit indices, 6 bytes.
        m_out.triangleCapacity = scratch.indexBytes / 6;
    }

    // Ends the open batch, drawing what it holds.
    void Flush()
    {
        if (sfxEndStreamerBatch(*m_pass.driver, m_desc, m_out.vertexCount, m_out.triangleCount, vidMakeTag("SFXT"),
                                true))
            ++m_batches;
        // The counts are cleared whether or not anything was drawn. Open does not touch them, so
        // the next batch depends on this.
        m_out.vertexCount = 0;
        m_out.triangleCount = 0;
        m_batchInstances = 0;
    }

    const sfx_trail& m_trail;
    const sfxTRAIL_DESC& m_desc;
    const sfxTRAIL_TEMPLATE& m_tpl;
    const sfxSTREAMER_PASS& m_pass;
    sfxSTREAMER_BATCH m_out;
    int32_t m_instancesPerBatch = 0;
    int32_t m_batchInstances = 0;
    int32_t m_batches = 0;
    std::vector<m3dV> m_points;
    std::vector<sfxTRAIL_POINT> m_info;
    float m_s0 = 0.0f;
    float m_length = 0.0f;
    m3dV m_eye{0.0f, 0.0f, 0.0f};
    m3dV m_right{1.0f, 0.0f, 0.0f};
    m3dV m_up{0.0f, 1.0f, 0.0f};
};

}   // namespace

// --- templates -------------------------------------------------------------------

int32_t sfxTrailTemplateFor(int32_t shape, int32_t subdivs)
{
    if (shape < 0 || shape > sfxSHAPE_CYLINDER)
        shape = sfxSHAPE_CROSS;
    // Subdivisions are zeroed for the shapes that ignore them, so a star asked for with 2 and one
    // asked for with 5 find the same entry.
    subdivs = shape == sfxSHAPE_CYLINDER ? std::clamp(subdivs, 1, 1000) : 0;
    std::lock_guard<std::recursive_mutex> hold(TrailTemplateLock());
    std::vector<sfxTRAIL_TEMPLATE>& templates = TrailTemplates();
    for (size_t i = 0; i < templates.size(); ++i)
        if (templates[i].shape == shape && templates[i].subdivs == subdivs)
            return int32_t(i);
    templates.push_back(MakeTrailTemplate(shape, subdivs));
    return int32_t(templates.size() - 1);
}

// Returns a copy because another thread may append a template, and so move the table, as soon as
// the lock is released.
sfxTRAIL_TEMPLATE sfxTrailTemplate(int32_t index)
{
    std::lock_guard<std::recursive_mutex> hold(TrailTemplateLock());
    const std::vector<sfxTRAIL_TEMPLATE>& templates = TrailTemplates();
    return index >= 0 && size_t(index) < templates.size() ? templates[size_t(index)] : sfxTRAIL_TEMPLATE{};
}

void sfxTrailClearMaxima()
{
    std::lock_guard<std::recursive_mutex> hold(TrailTemplateLock());
    for (sfxTRAIL_TEMPLATE& t : TrailTemplates())
        t.maxOrdinary = t.maxDistortion = 0;
}

// --- the render record -----------------------------------------------------------

void sfxTRAIL_DESC::PrepareRender()
{
    // Reads the shape, subdivisions and material of the description, so these must be resolved
    // first. The record is filled in a local and assigned whole at the end, which resets to its
    // default whatever a branch leaves alone.
    templateIndex = sfxTrailTemplateFor(shape, segSubdivs);
    sfxTRAIL_RENDER_RECORD r;
    const bool additiveBlend = blend == sfxBLEND_ADD;
    if (materialKind == sfxMATERIAL_PLAIN && materialRecord.data) {
        const auto& m = *static_cast<const vidPASS_BASE_PARAMS*>(materialRecord.data);
        r.blendEnable = m.blendMode != vidBASE_BLEND_NONE ? 1 : 0;
        r.blendKind = m.blendMode == vidBASE_BLEND_NONE ? 0 : (m.blendMode == vidBASE_BLEND_ADD ? 2 : 1);
        r.additive = m.blendMode == vidBASE_BLEND_ADD ? 1 : 0;
        // Here the intensity goes into the factors, and r.colorIntensity stays 1. The material's
        // constant colour counts only with a texture: a constant of 0.5 at intensity 2 gives 1
        // with one, 2 without.
        for (int i = 0; i < 4; ++i)
            r.factors[i] = (m.tex ? m.colorConst[i] : 1.0f) * colorIntensity;
        r.states[0] = m.zTest;
        r.states[1] = m.noCull ? 0 : 1;
        r.passKind = isDistortion ? 2 : 0;
    } else if (materialKind == sfxMATERIAL_EFFECT && materialRecord.data) {
        const auto& m = *static_cast<const vidPASS_SFX_PARAMS*>(materialRecord.data);
        r.blendEnable = 1;
        r.blendKind = 1;
        r.additive = additiveBlend ? 1 : 0;
        r.colorIntensity = m.emissive.intensity * colorIntensity;
        r.passKind = isDistortion ? 2 : 1;
    } else {
        r.additive = additiveBlend ? 1 : 0;
        r.colorIntensity = colorIntensity;
        r.passKind = isDistortion ? 2 : 1;
    }
    r.vertexClass = shape == sfxSHAPE_PARTS ? 2 : (shape == sfxSHAPE_BB ? 0 : 1);
    r.texScale = texScale;
    // The two spans are taken in opposite directions, near as start minus end and far as end minus
    // start. Near radii of 5 and 1 give 1 / 4 = 0.25, far radii of 20 and 30 give 1 / 10 = 0.1.
    // Equal radii give a factor of 0 instead of a division by zero.
    const float nearSpan = degNear.radStart - degNear.radEnd;
    const float farSpan = degFar.radEnd - degFar.radStart;
    r.degNear[0] = std::fabs(nearSpan) > 1e-6f ? 1.0f / nearSpan : 0.0f;
    r.degNear[1] = degNear.radEnd;
    r.degNear[2] = degNear.scaleSize;
    r.degFar[0] = degFar.radStart;
    r.degFar[1] = std::fabs(farSpan) > 1e-6f ? 1.0f / farSpan : 0.0f;
    r.degFar[2] = degFar.scaleSize;
    r.degradationRadius2 = degradationRadius2;
    record = r;
}

// --- the frame -------------------------------------------------------------------

void sfxTrailUpdateAll(float dt)
{
    // This thread's largest stream per template and class.
    std::vector<int32_t> maxima;
    for (;;) {
        const int32_t slot = sfxTrailClaimNext();
        if (slot >= sfxTRAIL_SLOTS)
            break;
        sfx_trail* trail = sfxTrailAt(slot);
        // UpdateFrame must run for every trail found, since it also ages the points and leaves the
        // copy to draw; its result only decides whether the trail counts towards the maxima.
        if (!trail || !trail->UpdateFrame(dt))
            continue;
        const sfxTRAIL_DESC* desc = trail->TrailDesc();
        const int32_t index = desc ? desc->templateIndex : -1;
        if (index < 0)
            continue;
        // Two entries a template, ordinary then distortion. Template 3 uses entries 6 and 7, so
        // the vector needs 8.
        if (maxima.size() < size_t(2 * (index + 1)))
            maxima.resize(size_t(2 * (index + 1)), 0);
        int32_t& m = maxima[size_t(2 * index + (desc->isDistortion ? 1 : 0))];
        m = std::max(m, trail->StreamVertexCount());
    }
    if (maxima.empty())
        return;
    // The lock is taken once per thread, after its trails are done, rather than per trail. Taking
    // the larger value makes the order in which threads arrive irrelevant.
    std::lock_guard<std::recursive_mutex> hold(TrailTemplateLock());
    std::vector<sfxTRAIL_TEMPLATE>& templates = TrailTemplates();
    for (size_t i = 0; 2 * i < maxima.size() && i < templates.size(); ++i) {
        templates[i].maxOrdinary = std::max(templates[i].maxOrdinary, maxima[2 * i]);
        if (2 * i + 1 < maxima.size())
            templates[i].maxDistortion = std::max(templates[i].maxDistortion, maxima[2 * i + 1]);
    }
}

int32_t sfxTrailRender(const sfxSTREAMER_PASS& pass)
{
    if (!pass.driver)
        return 0;
    int32_t batches = 0;
    for (int32_t slot = 0; slot < sfxTRAIL_SLOTS; ++slot) {
        // A trail the actor update started, hid or released while this
        // frame draws is drawn as its last update left it.
        const sfx_trail* trail = sfxTrailAt(slot);
        if (!trail)
            continue;
        const sfxTRAIL_DESC* desc = trail->TrailDesc();
        // Each call draws one class only, so ordinary and distortion trails need a pass each. A
        // negative index means PrepareRender has not run for the description.
        if (!desc || desc->isDistortion != pass.distortion || desc->templateIndex < 0)
            continue;
        m3dMATR frame;
        // Strands and template are both copied, so neither the trail's lock nor the table's is
        // held while the geometry is built.
        const std::vector<sfxTRAIL_STRAND> strands = trail->DrawnStrands(&frame);
        const sfxTRAIL_TEMPLATE tpl = sfxTrailTemplate(desc->templateIndex);
        // A fresh builder for each trail, so batches are not shared between trails and each is
        // ended with its own description.
        TRAIL_BUILDER builder(*trail, tpl, pass);
        batches += builder.Draw(strands, frame);
    }
    return batches;
}
