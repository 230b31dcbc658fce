// The streamers' drawing: what each point of a static streamer or a
// pointer gives the geometry, the scroll, the six cross-sections built
// where the device draws them (vidREND_DRIVER::BeginScratchDraw) and the
// batches drawn through the material's pass.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <typeinfo>

#include <emmintrin.h>

#include "engine/actor/ent_entity.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/draw/vid_imm_draw.h"
#include "engine/draw/vid_rend_driver.h"
#include "engine/fx/sfx_pointer.h"
#include "engine/fx/sfx_static_streamer.h"
#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/m3d/m3d_frustum.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/os/os_crash.h"
#include "engine/pass/vid_pass_base.h"
#include "engine/pass/vid_pass_sfx.h"
#include "engine/video/txm_builtin.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_fvf_descr.h"
#include "engine/video/vid_obj_pass_options.h"
#include "engine/video/vid_pass.h"

namespace {

constexpr float kScaleEpsilon = 1e-6f;
constexpr float kShortSegment = 1e-6f;   // squared length
constexpr float kNearFadeReach = 3.0f;
constexpr float kNearFadeDistance = kNearFadeReach * kNearFadeReach;   // squared
constexpr float kNearFadeEnd = 0.5f;
constexpr float kPi = 3.14159265358979f;
constexpr float kNormaliseSquare = 1e-12f;   // below it a vector keeps its length, as m3dV::Normalize
constexpr int32_t kRingTable = 64;
constexpr uint64_t kVertexFormat = vidFVF_POSITION | vidFvfColour(0) | vidFvfTexture(0);

// The reciprocal square roots of four lanes within m3dRSQRT_ERROR: the
// processor's estimate (m3dRsqrtEstimate's, lane by lane in the builds
// that move it to the ends of its error) refined by one Newton step, as
// m3dRsqrt; the divider is the strand frames' slowest unit otherwise.
__m128 RsqrtLanes(__m128 x)
{
#if defined(TVX_RSQRT_MODES)
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, x);
    for (float& lane : lanes)
        lane = m3dRsqrtEstimate(lane);
    const __m128 r = _mm_load_ps(lanes);
#else
    const __m128 r = _mm_rsqrt_ps(x);
#endif
    return _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.5f), r), _mm_sub_ps(_mm_set1_ps(3.0f), _mm_mul_ps(_mm_mul_ps(x, r), r)));
}

m3dV Normalised(m3dV v)
{
    v.Normalize();
    return v;
}

// Whether every key of the curve holds the same value (a curve of one key
// or none is constant too); the value at 0 goes to `out` when it is.
bool StreamerCurveIsConstant(const m3dSPL& curve, float* out)
{
    const int32_t keys = curve.GetKeyCount();
    const int32_t values = curve.GetValueCount();
    if (values > 4)
        return false;
    float first[4] = {};
    float other[4] = {};
    if (keys > 1) {
        curve.GetKeyValue(0, first);
        for (int32_t k = 1; k < keys; ++k) {
            curve.GetKeyValue(k, other);
            for (int32_t c = 0; c < values; ++c)
                if (!(other[c] == first[c]))
                    return false;
        }
    }
    curve.Evaluate(0.0f, out);
    return true;
}

// What a description's width and colour curves give where all the keys
// of one hold the same value (a curve of one key or none too): read once
// a description, not once a strand.
struct STREAMER_CURVES {
    STREAMER_CURVES() = default;
    explicit STREAMER_CURVES(const sfxSTATIC_STREAMER_DESC& desc)
    {
        const m3dSPL_LINEAR1D* curve = desc.width.Get();
        widthConstant = !curve || StreamerCurveIsConstant(*curve, &width);
        if (!curve)
            width = 0.0f;
        const m3dSPL_COLOR* colours = desc.color.Get();
        colourConstant = !colours || StreamerCurveIsConstant(*colours, colour);
        colourBits = m3dCOLOR{colour[0], colour[1], colour[2], colour[3]}.GetARGB();
        scaleU = std::fabs(desc.scaleTexU) > kScaleEpsilon ? desc.scaleTexU : 1.0f;
        const float scaleV = std::fabs(desc.scaleTexV) > kScaleEpsilon ? desc.scaleTexV : 1.0f;
        edgeV[0] = 0.0f / scaleV;
        edgeV[1] = 1.0f / scaleV;
        fades = desc.transpStart > 0.0f || desc.transpEnd > 0.0f;
    }
    bool widthConstant = true;
    float width = 0.0f;
    bool colourConstant = true;
    float colour[4] = {255.0f, 255.0f, 255.0f, 255.0f};   // when constant; else white
    uint32_t colourBits = 0xFFFFFFFFu;                    // colour as ARGB
    // The texture's scale along the strip (1 for one too small to divide
    // by), V at the two edges before the scroll, and whether the colour
    // fades at the ends.
    float scaleU = 1.0f;
    float edgeV[2] = {0.0f, 1.0f};
    bool fades = false;
};

// What a strand whose frames are kept gives a cross or a star of one width
// and colour: its points and frames, the sphere around its points (centre,
// radius), U as the share of the length times uScale plus uOffset, V at the
// two edges.
struct STRAND_READY {
    const sfxSTREAMER_POINT* points = nullptr;
    const sfxSTRAND_FRAME* frames = nullptr;
    const float* bounds = nullptr;
    float uScale = 1.0f;
    float uOffset = 0.0f;
    float v0 = 0.0f;
    float v1 = 1.0f;
};

// What a static streamer's strand gives the geometry for each point (its
// GetU, GetV, GetWidth and GetColor), with the description read once per
// strand: the scales and the scroll folded into two numbers, the curves
// whose keys all hold one value as `curves` found them, the points' frames
// as the streamer keeps them. Read under the strip's lock.
class STREAMER_STATIC_POINTS {
public:
    STREAMER_STATIC_POINTS(const sfx_static_streamer& streamer, const sfxSTATIC_STREAMER_DESC& desc,
                           const dsVECTOR<sfxSTREAMER_POINT>& points, const sfxSTRAND_FRAME* frames,
                           const float* bounds, const STREAMER_CURVES& curves)
        : m_streamer(streamer), m_desc(desc), m_points(points), m_frames(frames), m_bounds(bounds)
    {
        m_uScale = streamer.GetFactor() / curves.scaleU;
        m_uOffset = streamer.GetScrollU();
        m_v[0] = curves.edgeV[0] + streamer.GetScrollV();
        m_v[1] = curves.edgeV[1] + streamer.GetScrollV();
        m_widthConstant = curves.widthConstant;
        m_width = curves.width;
        // A kind of its own may colour its points itself (GetColor is
        // virtual): only the static streamer's own colours are read here.
        m_ownColours = typeid(streamer) == typeid(sfx_static_streamer);
        m_fades = curves.fades;
        for (int k = 0; k < 4; ++k)
            m_colour[k] = curves.colour[k];
        m_colourBits = curves.colourBits;
        m_colourConstant = m_ownColours && !m_fades && curves.colourConstant;
    }

    int32_t Count() const { return m_points.Count(); }
    const m3dV& Position(int32_t i) const { return m_points[i].position; }
    float U(int32_t i) const { return m_points[i].along * m_uScale + m_uOffset; }
    // The point's place as (x, y, z, 0).
    __m128 PlaceLanes(int32_t i) const
    {
        return _mm_and_ps(_mm_loadu_ps(&m_points[i].position.x), _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0)));
    }
    float V(int32_t i, int32_t edge) const
    {
        (void)i;
        return m_v[edge & 1];
    }
    // The frames of the points, made beforehand (null: none).
    const sfxSTRAND_FRAME* Frames() const { return m_frames; }
    // The record of a strand with frames kept; false without them.
    bool Ready(STRAND_READY& out) const
    {
        if (!m_frames)
            return false;
        out.points = &m_points[0], out.frames = m_frames, out.bounds = m_bounds;
        out.uScale = m_uScale, out.uOffset = m_uOffset, out.v0 = m_v[0], out.v1 = m_v[1];
        return true;
    }
    float Width(int32_t i) const { return m_widthConstant ? m_width : m_desc.width.Get()->Evaluate(m_points[i].along); }
    // Whether every point has the same width.
    bool ConstantWidth() const { return m_widthConstant; }
    // The colour every point has as ARGB; false when it differs along the
    // strand.
    bool ConstantColour(uint32_t& bits) const
    {
        bits = m_colourBits;
        return m_colourConstant;
    }
    void Colour(int32_t i, float out[4]) const
    {
        if (!m_ownColours) {
            m_streamer.GetColor(i, out);
            return;
        }
        const float u = m_points[i].along;
        for (int k = 0; k < 4; ++k)
            out[k] = m_colour[k];
        if (const m3dSPL_COLOR* colour = m_desc.color.Get(); colour && !m_colourConstant)
            colour->Evaluate(u, out);
        if (m_fades) {
            const float fade = sfxStreamerFade(u, m_desc.transpStart, m_desc.transpEnd);
            for (int k = 0; k < 4; ++k)
                out[k] *= fade;
        }
    }

private:
    const sfx_static_streamer& m_streamer;
    const sfxSTATIC_STREAMER_DESC& m_desc;
    const dsVECTOR<sfxSTREAMER_POINT>& m_points;
    const sfxSTRAND_FRAME* m_frames;
    const float* m_bounds;
    float m_uScale = 1.0f;
    float m_uOffset = 0.0f;
    float m_v[2] = {0.0f, 1.0f};
    float m_width = 0.0f;
    float m_colour[4] = {255.0f, 255.0f, 255.0f, 255.0f};
    uint32_t m_colourBits = 0xFFFFFFFFu;
    bool m_widthConstant = true;
    bool m_colourConstant = true;
    bool m_ownColours = true;
    bool m_fades = false;
};

// What a pointer's vertex list gives the geometry: the vertices' positions
// and texture coordinates (u along, v + edge across), the description's
// width and colour curves at the vertex's place in the list (0 at the
// first, 1 at the last), faded at the ends like a static streamer's, the
// colour times the vertex's opacity. Read under the effects lock.
class STREAMER_POINTER_POINTS {
public:
    STREAMER_POINTER_POINTS(const sfxPOINTER_DESC& desc, const sfxPOINTER_VERTEX* vertices, int32_t count,
                            const STREAMER_CURVES& curves)
        : m_desc(desc), m_vertices(vertices), m_count(count), m_step(count > 1 ? 1.0f / float(count - 1) : 0.0f)
    {
        m_widthConstant = curves.widthConstant;
        m_width = curves.width;
        m_fades = desc.transpStart > 0.0f || desc.transpEnd > 0.0f;
        m_colourConstant = curves.colourConstant;
        for (int k = 0; k < 4; ++k)
            m_colour[k] = curves.colour[k];
    }

    int32_t Count() const { return m_count; }
    const m3dV& Position(int32_t i) const { return m_vertices[i].position; }
    float U(int32_t i) const { return m_vertices[i].u; }
    // The vertex's place as (x, y, z, 0).
    __m128 PlaceLanes(int32_t i) const
    {
        return _mm_and_ps(_mm_loadu_ps(&m_vertices[i].position.x), _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0)));
    }
    float V(int32_t i, int32_t edge) const { return m_vertices[i].v + float(edge); }
    // A pointer's vertices change every frame: its frames are made as it is built.
    const sfxSTRAND_FRAME* Frames() const { return nullptr; }
    bool Ready(STRAND_READY& out) const
    {
        (void)out;
        return false;
    }
    float Width(int32_t i) const { return m_widthConstant ? m_width : m_desc.width.Get()->Evaluate(Place(i)); }
    bool ConstantWidth() const { return m_widthConstant; }
    bool ConstantColour(uint32_t& bits) const
    {
        bits = 0xFFFFFFFFu;
        return false;
    }
    void Colour(int32_t i, float out[4]) const
    {
        for (int k = 0; k < 4; ++k)
            out[k] = m_colour[k];
        const float t = Place(i);
        if (!m_colourConstant)
            m_desc.color.Get()->Evaluate(t, out);
        const float fade =
            (m_fades ? sfxStreamerFade(t, m_desc.transpStart, m_desc.transpEnd) : 1.0f) * m_vertices[i].alpha;
        for (int k = 0; k < 4; ++k)
            out[k] *= fade;
    }

private:
    float Place(int32_t i) const { return i == m_count - 1 ? 1.0f : float(i) * m_step; }

    const sfxPOINTER_DESC& m_desc;
    const sfxPOINTER_VERTEX* m_vertices;
    int32_t m_count;
    float m_step;
    float m_width = 0.0f;
    float m_colour[4] = {255.0f, 255.0f, 255.0f, 255.0f};
    bool m_widthConstant = true;
    bool m_colourConstant = true;
    bool m_fades = false;
};

// The planes of a camera's view volume as last built (BuildFrustum), their
// normals made unit length and pointing in: a billboard strand's culling.
// Without a camera or a built volume nothing lies outside.
class STRAND_VIEW {
public:
    explicit STRAND_VIEW(const m3dCAMERA* camera)
    {
        if (!camera)
            return;
        const m3dFRUSTUM& frustum = camera->GetFrustum();
        const int count = std::min(frustum.planeCount, int(m3dFRUSTUM::kMaxPlanes));
        for (int k = 0; k < count; ++k) {
            const m3dFRUSTUM_PLANE& plane = frustum.planes[k];
            const float length = plane.normal.Length();
            if (!(length > 1e-6f))
                continue;
            m_normals[m_count] = plane.normal * (1.0f / length);
            m_offsets[m_count] = plane.distance / length;
            ++m_count;
        }
    }
    // Whether the segment lies wholly outside one plane by more than the
    // half widths at its ends.
    bool SegmentOutside(const m3dV& a, float halfA, const m3dV& b, float halfB) const
    {
        for (int k = 0; k < m_count; ++k)
            if (m3dV::Dot(m_normals[k], a) - m_offsets[k] < -std::fabs(halfA) &&
                m3dV::Dot(m_normals[k], b) - m_offsets[k] < -std::fabs(halfB))
                return true;
        return false;
    }

private:
    m3dV m_normals[m3dFRUSTUM::kMaxPlanes];
    float m_offsets[m3dFRUSTUM::kMaxPlanes] = {};
    int m_count = 0;
};

// The builder of one strand from what its points give (POINTS: one of the
// two above).
template <class POINTS>
class STRAND_BUILDER {
public:
    STRAND_BUILDER(const POINTS& points, const sfxSTREAMER_DESC& desc, const sfxSTREAMER_PASS& pass)
        : m_points(points), m_desc(desc)
    {
        if (pass.camera) {
            m3dV y;
            m3dV z;
            pass.camera->GetAxes(&m_eye, &y, &m_right, &z);
            m_forward = z * -1.0f;
            m_near = pass.camera->GetNear();
            m_camera = pass.camera;
        }
        m_colourConstant = points.ConstantColour(m_colour);
    }

    // The vertices and triangles of the strand in the description's shape,
    // the most it takes: a billboard may leave points out (64-bit: a
    // description may ask for any number of sides).
    void Count(int64_t& vertices, int64_t& triangles) const
    {
        const int64_t n = m_points.Count();
        const int64_t sides = Sides();
        switch (m_desc.shape) {
        case sfxSHAPE_STAR: vertices = 8 * n, triangles = 8 * (n - 1); return;
        case sfxSHAPE_BB: vertices = 2 * n, triangles = 2 * (n - 1); return;
        case sfxSHAPE_PARTS: vertices = 4 * n, triangles = 2 * n; return;
        case sfxSHAPE_CYLINDER: vertices = (sides + 1) * n, triangles = 2 * sides * (n - 1); return;
        case sfxSHAPE_TRIANGLE: vertices = n, triangles = n > 2 ? n - 2 : 0; return;
        default: vertices = 4 * n, triangles = 4 * (n - 1); return;
        }
    }

    // The frames of the points (for crosses, stars and cylinders) into
    // `out`, one a point.
    static void MakeFrames(const POINTS& points, dsVECTOR<sfxSTRAND_FRAME>& out)
    {
        const int32_t n = points.Count();
        out.Resize(n);
        STRAND_FRAMES frames(points, nullptr);
        for (int32_t i = 0; i < n; ++i) {
            const int32_t slot = frames.Slot(i);
            _mm_storeu_ps(out[i].first, _mm_load_ps(frames.FirstLanes(slot)));
            _mm_storeu_ps(out[i].second, _mm_load_ps(frames.SecondLanes(slot)));
        }
    }

    void Build(sfxSTREAMER_BATCH& batch) const
    {
        switch (m_desc.shape) {
        case sfxSHAPE_STAR: BuildRibbons<4>(batch); return;
        case sfxSHAPE_BB: BuildBillboard(batch); return;
        case sfxSHAPE_PARTS: BuildParts(batch); return;
        case sfxSHAPE_CYLINDER: BuildCylinder(batch); return;
        case sfxSHAPE_TRIANGLE: BuildTriangles(batch); return;
        default: BuildRibbons<2>(batch); return;
        }
    }

private:
    int32_t Sides() const { return m_desc.segSubdivs > 0 ? m_desc.segSubdivs : 1; }

    // The frames of the points, a block of them at a time and asked in
    // order from the first. A point's tangent is the mean of the directions
    // in and out (a segment too short for a direction takes the one before
    // it; the first point has only its way out, the last only its way in).
    // Its axes: for a billboard (an eye given) the eye's line to the point
    // crossed with the tangent; else the reference axis (world up, world X
    // for a vertical tangent) crossed with the tangent, and that crossed
    // with the tangent again. Each axis has length 1, or keeps its length
    // when too short to normalise (m3dV::Normalize's rule). A block's
    // points and directions are held as separate arrays of x, y and z, and
    // the axes are made four points at a time without branches (Axes) and
    // kept point by point for the builders (Slot and the readers after it;
    // a static streamer keeps them between draws, MakeFrames).
    class STRAND_FRAMES {
    public:
        // Four points' places and axes, lane k for the group's point k.
        struct GROUP {
            __m128 px, py, pz;
            __m128 fx, fy, fz;
            __m128 sx, sy, sz;   // zero for a billboard
        };

        STRAND_FRAMES(const POINTS& points, const m3dV* eye)
            : m_points(points), m_count(points.Count()), m_billboard(eye != nullptr), m_eye(eye ? *eye : m3dV{})
        {
        }
        static constexpr int32_t kFrameBlock = 32;

        // The block of points from `first` (a multiple of kFrameBlock, in
        // order from 0) ready for Axes; the points it holds.
        int32_t BeginBlock(int32_t first)
        {
            const bool firstBlock = m_start < 0;
            m_start = first;
            const int32_t count = std::min(kFrameBlock, m_count - first);
            const int32_t rounded = (count + 3) & ~3;
            // The block's points and the one after it; past the strand's
            // last point, points a unit apart (their lanes are never read).
            const int32_t points = std::min(count + 1, m_count - first);
            const int32_t segments = points - 1;
            float* px = m_px;
            float* py = m_py;
            float* pz = m_pz;
            for (int32_t k = 0; k < points; ++k) {
                const m3dV& p = m_points.Position(first + k);
                px[k] = p.x, py[k] = p.y, pz[k] = p.z;
            }
            for (int32_t k = points; k <= rounded; ++k)
                px[k] = px[k - 1] + 1.0f, py[k] = py[k - 1], pz[k] = pz[k - 1];
            // The directions of the segments: [0] before the block's first
            // point, [1 + k] from its point k.
            float* dx = m_dx;
            float* dy = m_dy;
            float* dz = m_dz;
            const __m128 shortSegment = _mm_set1_ps(kShortSegment);
            uint32_t shortMask = 0;
            for (int32_t k = 0; k < rounded; k += 4) {
                const __m128 sx = _mm_sub_ps(_mm_loadu_ps(px + k + 1), _mm_load_ps(px + k));
                const __m128 sy = _mm_sub_ps(_mm_loadu_ps(py + k + 1), _mm_load_ps(py + k));
                const __m128 sz = _mm_sub_ps(_mm_loadu_ps(pz + k + 1), _mm_load_ps(pz + k));
                const __m128 square = Dot(sx, sy, sz, sx, sy, sz);
                const __m128 root = RsqrtLanes(square);
                _mm_storeu_ps(dx + k + 1, _mm_mul_ps(sx, root));
                _mm_storeu_ps(dy + k + 1, _mm_mul_ps(sy, root));
                _mm_storeu_ps(dz + k + 1, _mm_mul_ps(sz, root));
                shortMask |= uint32_t(_mm_movemask_ps(_mm_cmple_ps(square, shortSegment))) << k;
            }
            dx[0] = m_before[0], dy[0] = m_before[1], dz[0] = m_before[2];
            // A short segment (or a repeated point) takes the direction
            // before it (none before the first).
            for (int32_t k = 0; shortMask != 0 && k < segments; ++k)
                if (shortMask & (1u << k))
                    dx[k + 1] = dx[k], dy[k + 1] = dy[k], dz[k + 1] = dz[k];
            m_before[0] = dx[segments], m_before[1] = dy[segments], m_before[2] = dz[segments];
            // The first point's way in is its way out, the last's way out
            // its way in: their mean is then that one direction.
            if (firstBlock && segments > 0)
                dx[0] = dx[1], dy[0] = dy[1], dz[0] = dz[1];
            if (segments < count)
                dx[count] = dx[count - 1], dy[count] = dy[count - 1], dz[count] = dz[count - 1];
            return count;
        }

        // The places and axes of the block's points k to k + 3 (k a
        // multiple of 4 below the block's count).
        void Axes(int32_t k, GROUP& g) const
        {
            const __m128 shortSegment = _mm_set1_ps(kShortSegment);
            const __m128 one = _mm_set1_ps(1.0f);
            const __m128 halfOf = _mm_set1_ps(0.5f);
            const __m128 sign = _mm_set1_ps(-0.0f);
            // The tangent: the mean of the ways in and out, or the way
            // out when they cancel.
            const __m128 outX = _mm_loadu_ps(m_dx + k + 1);
            const __m128 outY = _mm_loadu_ps(m_dy + k + 1);
            const __m128 outZ = _mm_loadu_ps(m_dz + k + 1);
            const __m128 hx = _mm_mul_ps(_mm_add_ps(_mm_load_ps(m_dx + k), outX), halfOf);
            const __m128 hy = _mm_mul_ps(_mm_add_ps(_mm_load_ps(m_dy + k), outY), halfOf);
            const __m128 hz = _mm_mul_ps(_mm_add_ps(_mm_load_ps(m_dz + k), outZ), halfOf);
            const __m128 mean = _mm_cmpgt_ps(Dot(hx, hy, hz, hx, hy, hz), shortSegment);
            const __m128 tx = Select(mean, hx, outX);
            const __m128 ty = Select(mean, hy, outY);
            const __m128 tz = Select(mean, hz, outZ);
            g.px = _mm_load_ps(m_px + k), g.py = _mm_load_ps(m_py + k), g.pz = _mm_load_ps(m_pz + k);
            __m128 fx, fy, fz;
            if (m_billboard) {
                const __m128 ex = _mm_sub_ps(g.px, _mm_set1_ps(m_eye.x));
                const __m128 ey = _mm_sub_ps(g.py, _mm_set1_ps(m_eye.y));
                const __m128 ez = _mm_sub_ps(g.pz, _mm_set1_ps(m_eye.z));
                fx = _mm_sub_ps(_mm_mul_ps(ey, tz), _mm_mul_ps(ez, ty));
                fy = _mm_sub_ps(_mm_mul_ps(ez, tx), _mm_mul_ps(ex, tz));
                fz = _mm_sub_ps(_mm_mul_ps(ex, ty), _mm_mul_ps(ey, tx));
            } else {
                // (tz, 0, -tx), or (0, -tz, ty) for a vertical tangent.
                const __m128 level = _mm_set1_ps(1e-6f);
                const __m128 vertical = _mm_and_ps(_mm_cmple_ps(_mm_andnot_ps(sign, tx), level),
                                                   _mm_cmple_ps(_mm_andnot_ps(sign, tz), level));
                fx = _mm_andnot_ps(vertical, tz);
                fy = _mm_and_ps(vertical, _mm_xor_ps(tz, sign));
                fz = Select(vertical, ty, _mm_xor_ps(tx, sign));
            }
            const __m128 firstSquare = Dot(fx, fy, fz, fx, fy, fz);
            const __m128 unit = _mm_cmpge_ps(firstSquare, _mm_set1_ps(kNormaliseSquare));
            const __m128 firstScale = Select(unit, RsqrtLanes(firstSquare), one);
            __m128 sx = _mm_setzero_ps(), sy = _mm_setzero_ps(), sz = _mm_setzero_ps();
            if (!m_billboard) {
                sx = _mm_sub_ps(_mm_mul_ps(fy, tz), _mm_mul_ps(fz, ty));
                sy = _mm_sub_ps(_mm_mul_ps(fz, tx), _mm_mul_ps(fx, tz));
                sz = _mm_sub_ps(_mm_mul_ps(fx, ty), _mm_mul_ps(fy, tx));
                // At right angles to the tangent: the second axis's
                // squared length is the first's times the tangent's.
                const __m128 secondScale =
                    Select(unit, RsqrtLanes(_mm_mul_ps(firstSquare, Dot(tx, ty, tz, tx, ty, tz))), one);
                sx = _mm_mul_ps(sx, secondScale), sy = _mm_mul_ps(sy, secondScale), sz = _mm_mul_ps(sz, secondScale);
            }
            g.fx = _mm_mul_ps(fx, firstScale), g.fy = _mm_mul_ps(fy, firstScale), g.fz = _mm_mul_ps(fz, firstScale);
            g.sx = sx, g.sy = sy, g.sz = sz;
        }

        // The slot of point i in the block (filling the block first).
        int32_t Slot(int32_t i)
        {
            if (i >= m_start + kFrameBlock)
                Fill(i);
            return i - m_start;
        }
        // The axes of point i as (x, y, z, 0): the strand's kept frames
        // when it keeps them, else the block's (filling it first).
        void PointAxes(const sfxSTRAND_FRAME* kept, int32_t i, const float*& first, const float*& second)
        {
            if (kept) {
                first = kept[i].first, second = kept[i].second;
            } else {
                const int32_t slot = Slot(i);
                first = m_first[slot], second = m_second[slot];
            }
        }
        m3dV First(int32_t slot) const { return {m_first[slot][0], m_first[slot][1], m_first[slot][2]}; }
        // The axes as (x, y, z, 0).
        const float* FirstLanes(int32_t slot) const { return m_first[slot]; }
        const float* SecondLanes(int32_t slot) const { return m_second[slot]; }

    private:
        // The block's axes kept point by point as (x, y, z, 0) for Slot.
        void Fill(int32_t first)
        {
            const int32_t count = BeginBlock(first);
            GROUP g;
            for (int32_t k = 0; k < count; k += 4) {
                Axes(k, g);
                __m128 zero = _mm_setzero_ps();
                _MM_TRANSPOSE4_PS(g.fx, g.fy, g.fz, zero);
                _mm_store_ps(m_first[k], g.fx), _mm_store_ps(m_first[k + 1], g.fy);
                _mm_store_ps(m_first[k + 2], g.fz), _mm_store_ps(m_first[k + 3], zero);
                zero = _mm_setzero_ps();
                _MM_TRANSPOSE4_PS(g.sx, g.sy, g.sz, zero);
                _mm_store_ps(m_second[k], g.sx), _mm_store_ps(m_second[k + 1], g.sy);
                _mm_store_ps(m_second[k + 2], g.sz), _mm_store_ps(m_second[k + 3], zero);
            }
        }

        static __m128 Dot(__m128 ax, __m128 ay, __m128 az, __m128 bx, __m128 by, __m128 bz)
        {
            return _mm_add_ps(_mm_add_ps(_mm_mul_ps(ax, bx), _mm_mul_ps(ay, by)), _mm_mul_ps(az, bz));
        }
        // a where the mask is set, else b.
        static __m128 Select(__m128 mask, __m128 a, __m128 b)
        {
            return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
        }

        const POINTS& m_points;
        int32_t m_count;
        bool m_billboard;
        m3dV m_eye;
        int32_t m_start = -kFrameBlock;
        // The direction of the segment before the next block.
        float m_before[3] = {0.0f, 0.0f, 0.0f};
        alignas(16) float m_px[kFrameBlock + 4];
        alignas(16) float m_py[kFrameBlock + 4];
        alignas(16) float m_pz[kFrameBlock + 4];
        alignas(16) float m_dx[kFrameBlock + 4];
        alignas(16) float m_dy[kFrameBlock + 4];
        alignas(16) float m_dz[kFrameBlock + 4];
        alignas(16) float m_first[kFrameBlock][4];
        alignas(16) float m_second[kFrameBlock][4];
    };

    // Whether every point within the sphere (centre, radius) lies farther
    // from the eye than the near fade reaches, with a margin for the
    // rounding of each point's own distance.
    bool BeyondNearFade(const float* bounds) const
    {
        const m3dV centre = {bounds[0], bounds[1], bounds[2]};
        const m3dV offset = centre - m_eye;
        const float size = std::fabs(centre.x) + std::fabs(centre.y) + std::fabs(centre.z) + std::fabs(m_eye.x) +
                           std::fabs(m_eye.y) + std::fabs(m_eye.z) + bounds[3];
        const float reach = bounds[3] + kNearFadeReach + 1e-3f + 1e-5f * size;
        return m3dV::Dot(offset, offset) > reach * reach;
    }

    // The point's colour, faded just in front of the camera when asked.
    uint32_t Colour(int32_t i, bool nearFade) const
    {
        bool near = false;
        float depth = 0.0f;
        if (nearFade && m_camera) {
            const m3dV offset = m_points.Position(i) - m_eye;
            near = m3dV::Dot(offset, offset) < kNearFadeDistance;
            depth = m3dV::Dot(offset, m_forward);
        }
        if (m_colourConstant && !near)
            return m_colour;
        float c[4];
        m_points.Colour(i, c);
        m3dCOLOR colour = {c[0], c[1], c[2], c[3]};
        if (near)
            colour.a *= m3dRemapClamped(0.0f, 1.0f, m_near, kNearFadeEnd, depth);
        return colour.GetARGB();
    }

    static void Put(sfxSTREAMER_BATCH& batch, const m3dV& p, uint32_t colour, float u, float v)
    {
        batch.vertices[batch.vertexCount++] = sfxSTREAMER_VERTEX{p.x, p.y, p.z, colour, v, u};
    }

    // Two vertices a and b, each (x, y, z, colour), with (v, u) of a in
    // lanes 0-1 of vu, of b in lanes 2-3: the 48 bytes in three stores.
    static void PutPair(sfxSTREAMER_VERTEX* out, __m128 a, __m128 b, __m128 vu)
    {
        auto* bytes = reinterpret_cast<float*>(out);
        static_assert(sizeof(sfxSTREAMER_VERTEX) == 24 && offsetof(sfxSTREAMER_VERTEX, v) == 16);
        _mm_storeu_ps(bytes, a);                          // x, y, z, colour of a
        _mm_storeu_ps(bytes + 4, _mm_movelh_ps(vu, b));   // v, u of a; x, y of b
        _mm_storeu_ps(bytes + 8, _mm_movehl_ps(vu, b));   // z, colour, v, u of b
    }
    // The colour's bits in lane 3, the others 0.
    static __m128 ColourLane(uint32_t colour)
    {
        return _mm_castsi128_ps(_mm_slli_si128(_mm_cvtsi32_si128(int32_t(colour)), 12));
    }
    // One ribbon's vertex pair at a point: place (x, y, z, 0) plus and
    // minus side (x, y, z, 0), colour in lane 3 (ColourLane), vu as
    // PutPair's.
    static void PutRibbonPair(sfxSTREAMER_VERTEX* out, __m128 place, __m128 side, __m128 colour, __m128 vu)
    {
        PutPair(out, _mm_or_ps(_mm_add_ps(place, side), colour), _mm_or_ps(_mm_sub_ps(place, side), colour), vu);
    }
    static void Quad(sfxSTREAMER_BATCH& batch, int32_t a, int32_t b, int32_t c, int32_t d)
    {
        uint16_t* out = batch.indices + 3 * batch.triangleCount;
        out[0] = uint16_t(a), out[1] = uint16_t(b), out[2] = uint16_t(c);
        out[3] = uint16_t(c), out[4] = uint16_t(b), out[5] = uint16_t(d);
        batch.triangleCount += 2;
    }

    // One point's vertex pairs, one a ribbon (RIBBONS of them, each pair 2
    // vertices after the one before): the place (x, y, z, 0) plus and
    // minus each side (the axes times the half width; a star's diagonals
    // from them), the colour's bits in lane 3 (ColourLane), vu as PutPair's
    // with a star's along coordinate offset by a quarter a ribbon.
    template <int32_t RIBBONS>
    static void PutPointRibbons(sfxSTREAMER_VERTEX* out, __m128 place, const float* firstAxis, const float* secondAxis,
                                float halfWidth, __m128 colour, __m128 vu)
    {
        const __m128 half = _mm_set1_ps(halfWidth);
        const __m128 side1 = _mm_mul_ps(_mm_loadu_ps(firstAxis), half);
        const __m128 side2 = _mm_mul_ps(_mm_loadu_ps(secondAxis), half);
        PutRibbonPair(out, place, side1, colour, vu);
        if constexpr (RIBBONS == 2) {
            PutRibbonPair(out + 2, place, side2, colour, vu);
        } else {
            PutRibbonPair(out + 2, place, side2, colour, _mm_add_ps(vu, _mm_setr_ps(0.0f, 0.25f, 0.0f, 0.25f)));
            // The diagonals: with both axes of length 1 and at right
            // angles, (side1 +- side2) normalised and times the half width
            // is (side1 +- side2) / sqrt(2), without a square root.
            // Normalising drops the half width's sign; the product puts it
            // back.
            constexpr float kDiagonal = 0.70710678118654752f;
            const __m128 diagonal = _mm_or_ps(_mm_set1_ps(kDiagonal), _mm_and_ps(half, _mm_set1_ps(-0.0f)));
            __m128 side3 = _mm_mul_ps(_mm_add_ps(side1, side2), diagonal);
            __m128 side4 = _mm_mul_ps(_mm_sub_ps(side1, side2), diagonal);
            // Axes too short to normalise (the first's square far below 1):
            // those diagonals normalised one by one.
            if (!(firstAxis[0] * firstAxis[0] + firstAxis[1] * firstAxis[1] + firstAxis[2] * firstAxis[2] > 0.25f)) {
                alignas(16) float one[4];
                alignas(16) float two[4];
                _mm_store_ps(one, side1), _mm_store_ps(two, side2);
                const m3dV a = {one[0], one[1], one[2]};
                const m3dV b = {two[0], two[1], two[2]};
                const m3dV third = Normalised(a + b) * halfWidth;
                const m3dV fourth = Normalised(a - b) * halfWidth;
                side3 = _mm_setr_ps(third.x, third.y, third.z, 0.0f);
                side4 = _mm_setr_ps(fourth.x, fourth.y, fourth.z, 0.0f);
            }
            PutRibbonPair(out + 4, place, side3, colour, _mm_add_ps(vu, _mm_setr_ps(0.0f, 0.5f, 0.0f, 0.5f)));
            PutRibbonPair(out + 6, place, side4, colour, _mm_add_ps(vu, _mm_setr_ps(0.0f, 0.75f, 0.0f, 0.75f)));
        }
    }

    // Cross (2 ribbons) or star (4): a vertex pair per ribbon per point
    // (PutPointRibbons), from the frames the points keep or made now a
    // block at a time.
    template <int32_t RIBBONS>
    void BuildRibbons(sfxSTREAMER_BATCH& batch) const
    {
        const int32_t n = m_points.Count();
        const int32_t first = batch.vertexCount;
        const bool nearFade = RIBBONS == 2;
        STRAND_READY ready;
        const bool isReady = m_points.Ready(ready);
        // A strand wholly beyond the camera's near fade keeps its one colour.
        const bool fixedColour =
            m_colourConstant && (!(nearFade && m_camera) || (isReady && BeyondNearFade(ready.bounds)));
        const bool fixedWidth = m_points.ConstantWidth();
        const float fixedHalf = fixedWidth && n > 0 ? m_points.Width(0) * 0.5f : 0.0f;
        const __m128 fixedColourLane = ColourLane(m_colour);
        sfxSTREAMER_VERTEX* out = batch.vertices + batch.vertexCount;
        if (fixedWidth && fixedColour && isReady) {
            // Everything a point takes is in the ready record and the
            // registers, apart from its place and share of the length
            // (x, y, z, along) and its frame.
            const __m128 v01 = _mm_setr_ps(ready.v0, ready.v1, 0.0f, 0.0f);
            const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
            // Two points a pass: the loop's own work halves and the two
            // points' stores interleave (about 5 % of a frame of crosses).
#pragma GCC unroll 2
            for (int32_t i = 0; i < n; ++i) {
                const __m128 point = _mm_loadu_ps(&ready.points[i].position.x);
                const __m128 vu =
                    _mm_unpacklo_ps(v01, _mm_set1_ps(ready.points[i].along * ready.uScale + ready.uOffset));
                PutPointRibbons<RIBBONS>(out, _mm_and_ps(point, xyz), ready.frames[i].first, ready.frames[i].second,
                                         fixedHalf, fixedColourLane, vu);
                out += 2 * RIBBONS;
            }
        } else {
            const sfxSTRAND_FRAME* kept = m_points.Frames();
            STRAND_FRAMES frames(m_points, nullptr);
            for (int32_t i = 0; i < n; ++i) {
                const float* firstAxis;
                const float* secondAxis;
                frames.PointAxes(kept, i, firstAxis, secondAxis);
                const float halfWidth = fixedWidth ? fixedHalf : m_points.Width(i) * 0.5f;
                const __m128 colour = fixedColour ? fixedColourLane : ColourLane(Colour(i, nearFade));
                const __m128 vu = _mm_unpacklo_ps(_mm_setr_ps(m_points.V(i, 0), m_points.V(i, 1), 0.0f, 0.0f),
                                                  _mm_set1_ps(m_points.U(i)));
                PutPointRibbons<RIBBONS>(out, m_points.PlaceLanes(i), firstAxis, secondAxis, halfWidth, colour, vu);
                out += 2 * RIBBONS;
            }
        }
        batch.vertexCount = int32_t(out - batch.vertices);
        // Each segment's indices are the first's moved on by a point's
        // vertices: the pattern is made once, in lanes of eight.
        constexpr int32_t stride = 2 * RIBBONS;
        constexpr int32_t perSegment = 6 * RIBBONS;   // 12 or 24
        constexpr int32_t lanes = (perSegment + 7) / 8;
        alignas(16) uint16_t pattern[8 * lanes] = {};
        for (int32_t r = 0; r < RIBBONS; ++r) {
            const int32_t a = 2 * r;
            const int32_t quad[6] = {a, a + 1, a + stride, a + stride, a + 1, a + stride + 1};
            for (int32_t k = 0; k < 6; ++k)
                pattern[6 * r + k] = uint16_t(first + quad[k]);
        }
        __m128i rows[lanes];
        for (int32_t l = 0; l < lanes; ++l)
            rows[l] = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern) + l);
        const __m128i step = _mm_set1_epi16(int16_t(stride));
        uint16_t* index = batch.indices + 3 * batch.triangleCount;
        for (int32_t i = 0; i + 1 < n; ++i) {
            for (int32_t l = 0; l < perSegment / 8; ++l)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(index) + l, rows[l]);
            if constexpr (perSegment % 8 != 0)
                _mm_storel_epi64(reinterpret_cast<__m128i*>(index) + perSegment / 8, rows[lanes - 1]);
            for (int32_t l = 0; l < lanes; ++l)
                rows[l] = _mm_add_epi16(rows[l], step);
            index += perSegment;
        }
        batch.triangleCount += 2 * RIBBONS * (n > 1 ? n - 1 : 0);
    }

    // One ribbon turned towards the camera.
    void BuildBillboard(sfxSTREAMER_BATCH& batch) const
    {
        STRAND_FRAMES frames(m_points, &m_eye);
        const STRAND_VIEW view(m_camera);
        const int32_t n = m_points.Count();
        // A point is left out when the segments before and after it both
        // lie wholly outside a plane of the view by more than half the
        // width (the ends count as outside beyond them); the strip breaks
        // there, so that no quad joins the points on either side of a gap.
        bool beforeOutside = true;
        int32_t previous = -1;   // the vertex pair of the point before, when kept
        float half = m_points.Width(0) * 0.5f;
        for (int32_t i = 0; i < n; ++i) {
            const m3dV p = m_points.Position(i);
            const int32_t slot = frames.Slot(i);
            const float nextHalf = i + 1 < n ? m_points.Width(i + 1) * 0.5f : 0.0f;
            const bool afterOutside = i + 1 >= n || view.SegmentOutside(p, half, m_points.Position(i + 1), nextHalf);
            const bool culled = beforeOutside && afterOutside;
            beforeOutside = afterOutside;
            const float pointHalf = half;
            half = nextHalf;
            if (culled) {
                previous = -1;
                continue;
            }
            const m3dV side = frames.First(slot) * pointHalf;
            const uint32_t colour = Colour(i, false);
            const float u = m_points.U(i);
            const int32_t pair = batch.vertexCount;
            Put(batch, p + side, colour, u, m_points.V(i, 0));
            Put(batch, p - side, colour, u, m_points.V(i, 1));
            if (previous >= 0)
                Quad(batch, previous, previous + 1, pair, pair + 1);
            previous = pair;
        }
    }

    // A camera-facing diamond at every point.
    void BuildParts(sfxSTREAMER_BATCH& batch) const
    {
        const m3dV up = {0.0f, 1.0f, 0.0f};
        const m3dV right = m_camera ? m_right : m3dV{1.0f, 0.0f, 0.0f};
        for (int32_t i = 0; i < m_points.Count(); ++i) {
            const float half = m_points.Width(i) * 0.5f;
            const m3dV p = m_points.Position(i);
            const uint32_t colour = Colour(i, false);
            const int32_t a = batch.vertexCount;
            Put(batch, p + up * half, colour, 0.0f, 0.0f);
            Put(batch, p - up * half, colour, 1.0f, 1.0f);
            Put(batch, p + right * half, colour, 0.0f, 1.0f);
            Put(batch, p - right * half, colour, 1.0f, 0.0f);
            Quad(batch, a, a + 2, a + 3, a + 1);
        }
    }

    // A ring of "segSubdivs" + 1 vertices per point (the seam repeated).
    void BuildCylinder(sfxSTREAMER_BATCH& batch) const
    {
        STRAND_FRAMES frames(m_points, nullptr);
        const int32_t n = m_points.Count();
        const int32_t sides = Sides();
        const int32_t ring = sides + 1;
        const int32_t first = batch.vertexCount;
        // The ring's cosines and sines once a strand (for rings of up to
        // kRingTable sides; a larger one takes them at each vertex).
        float cosines[kRingTable];
        float sines[kRingTable];
        const bool tabled = sides <= kRingTable;
        for (int32_t j = 0; tabled && j < sides; ++j) {
            const float angle = 2.0f * kPi * float(j) / float(sides);
            cosines[j] = std::cos(angle);
            sines[j] = std::sin(angle);
        }
        const sfxSTRAND_FRAME* kept = m_points.Frames();
        for (int32_t i = 0; i < n; ++i) {
            const float half = m_points.Width(i) * 0.5f;
            const float* first;
            const float* second;
            frames.PointAxes(kept, i, first, second);
            const m3dV side1 = m3dV{first[0], first[1], first[2]} * half;
            const m3dV side2 = m3dV{second[0], second[1], second[2]} * half;
            const uint32_t colour = Colour(i, true);
            const float u = m_points.U(i);
            const m3dV centre = m_points.Position(i);
            for (int32_t j = 0; j <= sides; ++j) {
                const int32_t k = j % sides;
                const float angle = 2.0f * kPi * float(k) / float(sides);
                const float c = tabled ? cosines[k] : std::cos(angle);
                const float sn = tabled ? sines[k] : std::sin(angle);
                Put(batch, centre + side1 * c + side2 * sn, colour, u, float(j) / float(sides));
            }
        }
        for (int32_t i = 0; i + 1 < n; ++i)
            for (int32_t j = 0; j < sides; ++j) {
                const int32_t a = first + i * ring + j;
                Quad(batch, a, a + 1, a + ring, a + ring + 1);
            }
    }

    // The points themselves as a strip.
    void BuildTriangles(sfxSTREAMER_BATCH& batch) const
    {
        const int32_t n = m_points.Count();
        const int32_t first = batch.vertexCount;
        for (int32_t i = 0; i < n; ++i)
            Put(batch, m_points.Position(i), Colour(i, false), m_points.U(i), m_points.V(i, i & 1));
        for (int32_t i = 0; i + 2 < n; ++i) {
            uint16_t* out = batch.indices + 3 * batch.triangleCount;
            // Every other triangle turned so that all face one way.
            out[0] = uint16_t(first + i);
            out[1] = uint16_t(first + i + 1 + (i & 1));
            out[2] = uint16_t(first + i + 2 - (i & 1));
            ++batch.triangleCount;
        }
    }

    const POINTS& m_points;
    const sfxSTREAMER_DESC& m_desc;
    m3dV m_eye = {0.0f, 0.0f, 0.0f};
    m3dV m_right = {1.0f, 0.0f, 0.0f};
    m3dV m_forward = {0.0f, 0.0f, -1.0f};
    float m_near = 0.1f;
    const m3dCAMERA* m_camera = nullptr;
    bool m_colourConstant = false;
    uint32_t m_colour = 0xFFFFFFFFu;
};

// A static streamer's points as its frames are made from them (their
// places alone).
class STREAMER_FRAME_POINTS {
public:
    explicit STREAMER_FRAME_POINTS(const dsVECTOR<sfxSTREAMER_POINT>& points) : m_points(points) {}
    int32_t Count() const { return m_points.Count(); }
    const m3dV& Position(int32_t i) const { return m_points[i].position; }

private:
    const dsVECTOR<sfxSTREAMER_POINT>& m_points;
};

txmTEXTURE* TextureOf(const sfxSTREAMER_DESC& desc)
{
    if (desc.texture)
        return desc.texture.Get();
    txmMANAGER* manager = txmGetManager();
    return manager ? manager->GetTexture(txmBUILTIN_WHITE, 0, true) : nullptr;
}

// The description's material made current for the streamers' vertex
// format; false for a material kind that draws nothing.
bool ApplyStreamerMaterial(vidREND_DRIVER& driver, const sfxSTREAMER_DESC& desc, bool plainWithoutMaterial)
{
    vidONE_OFF_DRAW draw;
    bool built = false;
    if (desc.materialKind == sfxMATERIAL_EFFECT && desc.materialRecord.data) {
        vidPASS_SFX_PARAMS record = *static_cast<const vidPASS_SFX_PARAMS*>(desc.materialRecord.data);
        record.emissive.intensity *= desc.colorIntensity;
        record.tex.Assign(TextureOf(desc));
        record.layerSecond.texture.Release();
        built = driver.BuildOneOffRecord(draw, vidPASS_INDEX_SFX, &record, uint32_t(kVertexFormat),
                                         uint32_t(kVertexFormat >> 32), vidOBJ_COORD_WORLD, vidBLOCK_MAIN) &&
                driver.ApplyOneOffRecord(draw);
    } else if (desc.materialKind == sfxMATERIAL_PLAIN ||
               (plainWithoutMaterial && desc.materialKind == sfxMATERIAL_NONE)) {
        const auto* held = desc.materialKind == sfxMATERIAL_PLAIN
                               ? static_cast<const vidPASS_BASE_PARAMS*>(desc.materialRecord.data)
                               : nullptr;
        vidPASS_BASE_PARAMS record;
        if (held && held->tex) {
            record = *held;
        } else {
            for (float& factor : record.colorConst)
                factor = 1.0f;
            record.blendMode = desc.blend == sfxBLEND_ADD ? vidBASE_BLEND_ADD : vidBASE_BLEND_BLEND;
        }
        for (float& factor : record.colorConst)
            factor *= desc.colorIntensity;
        record.tex.Assign(TextureOf(desc));
        built = driver.BuildOneOffRecord(draw, vidPASS_INDEX_BASE, &record, uint32_t(kVertexFormat),
                                         uint32_t(kVertexFormat >> 32), vidOBJ_COORD_WORLD, vidBLOCK_MAIN) &&
                driver.ApplyOneOffRecord(draw);
    } else {
        return false;
    }
    (void)built;   // without a device the record is not applied; the geometry is still handed over
    return true;
}

// An open batch: the strands of one description built one after another
// straight into the device's vertex and index rings (the driver's scratch
// buffers without an open device or with its record on; either locked once
// a batch) and drawn together when the description changes, the buffers
// are full or the caller is done.
class STREAMER_BATCHER {
public:
    explicit STREAMER_BATCHER(const sfxSTREAMER_PASS& pass) : m_pass(pass) {}
    ~STREAMER_BATCHER() { Flush(); }
    STREAMER_BATCHER(const STREAMER_BATCHER&) = delete;
    STREAMER_BATCHER& operator=(const STREAMER_BATCHER&) = delete;

    // Builds the strand (at least two points) into the batch, drawing what
    // the batch held first when the strand is of another description or
    // does not fit (Count: the most it may take); the triangles built (0:
    // too short, too big for the empty buffers and skipped, or culled).
    template <class POINTS>
    int64_t Add(const POINTS& points, const sfxSTREAMER_DESC& desc)
    {
        if (points.Count() < 2 || !m_pass.driver)
            return 0;
        const STRAND_BUILDER<POINTS> strand(points, desc, m_pass);
        int64_t vertices = 0;
        int64_t triangles = 0;
        strand.Count(vertices, triangles);
        if (m_desc != &desc)
            Flush();
        if (!m_open)
            Open();
        if (!Fits(vertices, triangles) && (m_batch.vertexCount > 0 || m_batch.triangleCount > 0)) {
            Flush();
            Open();
        }
        if (!Fits(vertices, triangles))
            return 0;
        m_desc = &desc;
        const int32_t before = m_batch.triangleCount;
        strand.Build(m_batch);
        return m_batch.triangleCount - before;
    }

    // Draws what the batch holds; the number of batches drawn (0 or 1).
    int32_t Flush()
    {
        int32_t drawn = 0;
        if (m_open) {
            const uint32_t tag = vidMakeTag("SFXS");
            const bool done = m_desc ? sfxEndStreamerBatch(*m_pass.driver, *m_desc, m_batch.vertexCount,
                                                           m_batch.triangleCount, tag, false)
                                     : m_pass.driver->EndScratchDraw(0, 0, tag);
            drawn = done ? 1 : 0;
        }
        m_drawn += drawn;
        m_open = false;
        m_desc = nullptr;
        return drawn;
    }
    int32_t Drawn() const { return m_drawn; }

    // The description's curves, read again only when the description
    // differs from the last one asked (the batcher lives for one drawing
    // under the effects lock, where no description changes).
    const STREAMER_CURVES& Curves(const sfxSTATIC_STREAMER_DESC& desc)
    {
        if (m_curvesOf != &desc) {
            m_curves = STREAMER_CURVES(desc);
            m_curvesOf = &desc;
        }
        return m_curves;
    }

private:
    void Open()
    {
        const vidREND_DRIVER::SCRATCH scratch =
            m_pass.driver->BeginScratchDraw(vidFORMAT_COLOURED, vidFORMAT_COLOURED_VARIANT);
        m_batch = sfxSTREAMER_BATCH{};
        m_batch.vertices = reinterpret_cast<sfxSTREAMER_VERTEX*>(scratch.vertices);
        m_batch.indices = scratch.indices;
        m_batch.vertexCapacity = scratch.vertexBytes / int32_t(sizeof(sfxSTREAMER_VERTEX));
        m_batch.triangleCapacity = scratch.indexBytes / 6;
        m_open = true;
    }
    // 16-bit indices: no batch goes past 65,536 vertices.
    bool Fits(int64_t vertices, int64_t triangles) const
    {
        const int64_t vertexRoom = std::min<int64_t>(m_batch.vertexCapacity, 65536) - m_batch.vertexCount;
        return vertices <= vertexRoom && triangles <= int64_t(m_batch.triangleCapacity) - m_batch.triangleCount;
    }

    const sfxSTREAMER_PASS& m_pass;
    sfxSTREAMER_BATCH m_batch;
    const sfxSTREAMER_DESC* m_desc = nullptr;
    bool m_open = false;
    int32_t m_drawn = 0;
    const sfxSTATIC_STREAMER_DESC* m_curvesOf = nullptr;
    STREAMER_CURVES m_curves;
};

}   // namespace

bool sfxEndStreamerBatch(vidREND_DRIVER& driver, const sfxSTREAMER_DESC& desc, int32_t vertexCount,
                         int32_t triangleCount, uint32_t tag, bool plainWithoutMaterial)
{
    const bool any = triangleCount > 0 && ApplyStreamerMaterial(driver, desc, plainWithoutMaterial);
    return driver.EndScratchDraw(any ? vertexCount : 0, any ? triangleCount : 0, tag);
}

float sfxStreamerFade(float u, float start, float end)
{
    if (u >= 0.0f && u < start)
        return m3dRemapClamped(0.0f, 1.0f, 0.0f, start, u);
    if (u > 1.0f - end && u <= 1.0f)
        return m3dRemapClamped(1.0f, 0.0f, 1.0f - end, 1.0f, u);
    return 1.0f;
}

const sfxSTRAND_FRAME* sfx_static_streamer::ReadyFrames(const sfxSTATIC_STREAMER_DESC& desc)
{
    // A kind of its own may change the points itself (they are protected,
    // past ChangePoints): its frames are made as it is drawn. Only crosses,
    // stars and cylinders read frames.
    if (typeid(*this) != typeid(sfx_static_streamer))
        return nullptr;
    if (desc.shape != sfxSHAPE_CROSS && desc.shape != sfxSHAPE_STAR && desc.shape != sfxSHAPE_CYLINDER)
        return nullptr;
    // The first draw after a change builds the frames as it goes: points
    // that change every frame would pay for making them and reading them
    // back each frame.
    if (!m_framesValid && !m_drawnSinceChange) {
        m_drawnSinceChange = true;
        return nullptr;
    }
    if (!m_framesValid) {
        if (m_points.Count() >= 2) {
            STRAND_BUILDER<STREAMER_FRAME_POINTS>::MakeFrames(STREAMER_FRAME_POINTS(m_points), m_frames);
            // The sphere around the points: the centre of their box and
            // the farthest point's distance from it. A coordinate with no
            // number in any point makes the sphere no number (m3dBOX::
            // AddPoint takes it, and so does the farthest distance), so that
            // such a strand is never taken as beyond the near fade and fades
            // point by point (its own vertices are not finite either way).
            m3dBOX box = {m_points[0].position, m_points[0].position};
            for (const sfxSTREAMER_POINT& point : m_points)
                box.AddPoint(point.position);
            const m3dV centre = (box.min + box.max) * 0.5f;
            float farthest = 0.0f;
            for (const sfxSTREAMER_POINT& point : m_points) {
                const m3dV offset = point.position - centre;
                const float distance = m3dV::Dot(offset, offset);
                farthest = farthest > distance ? farthest : distance;
            }
            m_frameBounds[0] = centre.x, m_frameBounds[1] = centre.y, m_frameBounds[2] = centre.z;
            m_frameBounds[3] = std::sqrt(farthest);
        } else {
            m_frames.Clear();
        }
        m_framesValid = true;
    }
    return m_frames.IsEmpty() ? nullptr : &m_frames[0];
}

void sfx_static_streamer::OnAttach(entENTITY* owner, m3dOBJECT* root)
{
    sfxEFFECT::OnAttach(owner, root);
    m_ownerName = owner ? owner->GetName() : dsSTRING();
    if (const sfxSTATIC_STREAMER_DESC* desc = StreamerDesc()) {
        if (!desc->acquired)
            const_cast<sfxSTATIC_STREAMER_DESC*>(desc)->AcquireResources();
        m_scrollU = desc->offsetTexU;
        m_scrollV = desc->offsetTexV;
    }
}

void sfx_static_streamer::Hide(int32_t view)
{
    std::lock_guard<std::recursive_mutex> hold(sfxEffectsLock());
    if (view == -1)
        hiddenInViews |= 3u;
    else if (view == 0 || view == 1)
        hiddenInViews |= uint16_t(1u << view);
}

void sfx_static_streamer::Show(int32_t view)
{
    std::lock_guard<std::recursive_mutex> hold(sfxEffectsLock());
    if (view == -1)
        hiddenInViews = 0;
    else if (view == 0 || view == 1)
        hiddenInViews &= uint16_t(~(1u << view));
}

bool sfx_static_streamer::IsHiddenInView(int32_t view) const
{
    if (view > 1 || view < 0)
        return (flags & sfxFLAG_HIDDEN) != 0;
    return ((hiddenInViews >> view) & 1u) != 0;
}

float sfx_static_streamer::GetU(int32_t i) const
{
    const sfxSTATIC_STREAMER_DESC* desc = StreamerDesc();
    const float u = i >= 0 && i < m_points.Count() ? m_points[i].along : 0.0f;
    if (!desc)
        return u * m_factor;
    const float scale = std::fabs(desc->scaleTexU) > kScaleEpsilon ? desc->scaleTexU : 1.0f;
    return u / scale * m_factor + m_scrollU;
}

float sfx_static_streamer::GetV(int32_t i, int32_t edge) const
{
    (void)i;
    const sfxSTATIC_STREAMER_DESC* desc = StreamerDesc();
    const float scale = desc && std::fabs(desc->scaleTexV) > kScaleEpsilon ? desc->scaleTexV : 1.0f;
    return float(edge) / scale + m_scrollV;
}

float sfx_static_streamer::GetWidth(int32_t i) const
{
    const sfxSTATIC_STREAMER_DESC* desc = StreamerDesc();
    if (!desc || !desc->width.Get() || i < 0 || i >= m_points.Count())
        return 0.0f;
    return desc->width.Get()->Evaluate(m_points[i].along);
}

void sfx_static_streamer::GetColor(int32_t i, float out[4]) const
{
    out[0] = out[1] = out[2] = out[3] = 255.0f;
    const sfxSTATIC_STREAMER_DESC* desc = StreamerDesc();
    if (!desc || i < 0 || i >= m_points.Count())
        return;
    const float u = m_points[i].along;
    if (desc->color.Get())
        desc->color.Get()->Evaluate(u, out);
    const float fade = sfxStreamerFade(u, desc->transpStart, desc->transpEnd);
    for (int k = 0; k < 4; ++k)
        out[k] *= fade;
}

namespace {

// Back into [0, 1) by the fractional part.
float Wrap(float v)
{
    if (v > 1.0f)
        return v - std::trunc(v);
    if (v < 0.0f)
        return v + 1.0f - std::trunc(v);
    return v;
}

}   // namespace

void sfx_static_streamer::AdvanceScroll(float timeStep)
{
    const sfxSTATIC_STREAMER_DESC* desc = StreamerDesc();
    if (!desc)
        return;
    m_scrollU = Wrap(m_scrollU + desc->speedTexU * timeStep);
    m_scrollV = Wrap(m_scrollV + desc->speedTexV * timeStep);
}

void sfx_static_streamer::Draw(void* passContext, void* argument, float timeStep)
{
    (void)argument;
    const auto* pass = static_cast<const sfxSTREAMER_PASS*>(passContext);
    const sfxSTATIC_STREAMER_DESC* desc = StreamerDesc();
    if (!pass || !desc)
        return;
    std::lock_guard<std::recursive_mutex> hold(sfxEffectsLock());
    if (PrepareDraw(*pass, timeStep))
        FinishDraw(*pass, BuildAndDraw(*pass) > 0);
}

bool sfx_static_streamer::PrepareDraw(const sfxSTREAMER_PASS& pass, float timeStep)
{
    const sfxSTATIC_STREAMER_DESC* desc = StreamerDesc();
    if (!desc || IsHiddenInView(pass.view) || desc->isDistortion != pass.distortion)
        return false;
    const int32_t frame = gsFRAME_STATE::GetFrameCounter();
    if (frame != m_scrollFrame) {
        m_scrollFrame = frame;
        AdvanceScroll(timeStep);
    }
    return true;
}

void sfx_static_streamer::ReportFirstDraw()
{
    m_reportedDraw = true;
    if (osDebugOutputOn()) {
        char line[256];
        std::snprintf(line, sizeof line, "sfx: %s: %s drawn (%d points)\n",
                      m_ownerName.IsEmpty() ? "?" : m_ownerName.CStr(), GetName().IsEmpty() ? "?" : GetName().GetStr(),
                      int(PointCount()));
        osDebugPrint(line);
    }
}

void sfx_static_streamer::FinishDraw(const sfxSTREAMER_PASS& pass, bool drew)
{
    if (drew && !m_reportedDraw) [[unlikely]]
        ReportFirstDraw();
    drawnViews |= pass.view >= 0 && pass.view < 32 ? 1u << pass.view : 0u;
}

void sfx_static_streamer::ShowSegment(const m3dV& from, const m3dV& to, float seconds)
{
    // The renderer reads the points and the running flag under the lock.
    std::lock_guard<std::recursive_mutex> hold(sfxEffectsLock());
    ChangePoints([&](dsVECTOR<sfxSTREAMER_POINT>& points) {
        points.Resize(2);
        points[0].position = from;
        points[1].position = to;
    });
    Commit();
    m_showLeft = seconds;
    Start();
}

void sfx_static_streamer::Update(entENTITY* owner, float timeStep)
{
    (void)owner;
    if (m_showLeft <= 0.0f)
        return;
    m_showLeft -= timeStep;
    if (m_showLeft <= 0.0f) {
        std::lock_guard<std::recursive_mutex> hold(sfxEffectsLock());
        Stop();
    }
}

int32_t sfx_static_streamer::BuildAndDraw(const sfxSTREAMER_PASS& pass)
{
    const sfxSTATIC_STREAMER_DESC* desc = StreamerDesc();
    if (!desc || !pass.driver || (flags & sfxFLAG_HIDDEN) || desc->materialKind == sfxMATERIAL_NONE)
        return 0;
    STREAMER_BATCHER batcher(pass);
    m_lock.Enter();
    // This streamer has one strand; a kind with more builds each the same way.
    batcher.Add(
        STREAMER_STATIC_POINTS(*this, *desc, m_points, ReadyFrames(*desc), m_frameBounds, batcher.Curves(*desc)),
        *desc);
    m_lock.Leave();
    return batcher.Flush();
}

void sfx_static_streamer::DrawLive(const dsVECTOR<sfx_static_streamer*>& live, const sfxSTREAMER_PASS& pass,
                                   float timeStep)
{
    std::lock_guard<std::recursive_mutex> hold(sfxEffectsLock());
    STREAMER_BATCHER batcher(pass);
    for (int32_t i = 0; i < live.Count(); ++i) {
        sfx_static_streamer& streamer = *live[i];
        if (!streamer.IsRunning() || (streamer.flags & sfxFLAG_SUSPENDED))
            continue;
        // A kind of its own draws through its Draw, after what came before.
        if (typeid(streamer) != typeid(sfx_static_streamer)) {
            batcher.Flush();
            streamer.DrawIfNeeded(const_cast<sfxSTREAMER_PASS*>(&pass), nullptr, timeStep);
            continue;
        }
        const sfxSTATIC_STREAMER_DESC* desc = streamer.StreamerDesc();
        if (!streamer.PrepareDraw(pass, timeStep))
            continue;
        int64_t triangles = 0;
        if (pass.driver && !(streamer.flags & sfxFLAG_HIDDEN) && desc->materialKind != sfxMATERIAL_NONE) {
            streamer.m_lock.Enter();
            triangles =
                batcher.Add(STREAMER_STATIC_POINTS(streamer, *desc, streamer.m_points, streamer.ReadyFrames(*desc),
                                                   streamer.m_frameBounds, batcher.Curves(*desc)),
                            *desc);
            streamer.m_lock.Leave();
        }
        streamer.FinishDraw(pass, triangles > 0);
    }
}

// --- the pointer's drawing -------------------------------------------------------------------

void sfxPOINTER::OnAttach(entENTITY* owner, m3dOBJECT* root)
{
    sfxEFFECT::OnAttach(owner, root);
    m_ownerName = owner ? owner->GetName() : dsSTRING();
    if (const sfxPOINTER_DESC* desc = m_pointerDesc; desc && !desc->acquired)
        const_cast<sfxPOINTER_DESC*>(desc)->AcquireResources();
}

bool sfxPOINTER::IsHiddenInView(int32_t view) const
{
    if (flags & sfxFLAG_HIDDEN)
        return true;
    if (view == 0)
        return (flags & sfxFLAG_HIDDEN_VIEW0) != 0;
    if (view == 1)
        return (flags & sfxFLAG_HIDDEN_VIEW1) != 0;
    return false;
}

void sfxPOINTER::Draw(void* passContext, void* argument, float timeStep)
{
    (void)argument;
    (void)timeStep;
    const auto* pass = static_cast<const sfxSTREAMER_PASS*>(passContext);
    const sfxPOINTER_DESC* desc = m_pointerDesc;
    if (!pass || !desc)
        return;
    std::lock_guard<std::recursive_mutex> hold(sfxEffectsLock());
    if (IsHiddenInView(pass->view) || desc->isDistortion != pass->distortion)
        return;
    if (BuildAndDraw(*pass) > 0 && !m_reportedDraw) {
        m_reportedDraw = true;
        if (osDebugOutputOn()) {
            char line[256];
            std::snprintf(line, sizeof line, "sfx: %s: %s drawn (%d points)\n",
                          m_ownerName.IsEmpty() ? "?" : m_ownerName.CStr(),
                          GetName().IsEmpty() ? "?" : GetName().GetStr(), int(VertexCount()));
            osDebugPrint(line);
        }
    }
}

int32_t sfxPOINTER::BuildAndDraw(const sfxSTREAMER_PASS& pass)
{
    const sfxPOINTER_DESC* desc = m_pointerDesc;
    if (!desc || !pass.driver || (flags & sfxFLAG_HIDDEN) || desc->materialKind == sfxMATERIAL_NONE)
        return 0;
    std::lock_guard<std::recursive_mutex> hold(sfxEffectsLock());
    const int32_t count = std::max(0, std::min(m_vertexCount, m_vertices.Count()));
    if (count < 2)
        return 0;
    STREAMER_BATCHER batcher(pass);
    batcher.Add(STREAMER_POINTER_POINTS(*desc, &m_vertices[0], count, batcher.Curves(*desc)), *desc);
    return batcher.Flush();
}
