#include "engine/fx/wfx_rain_strips.h"

#include <algorithm>
#include <cmath>

#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/os/os_stand_in.h"

namespace {

constexpr float kStripMerge = 0.001f;
constexpr int32_t kStripTreeDepth = 256;

float StripWeight(const m3dOBJECT& object, int32_t v)
{
    const uint32_t c = object.GetIntSetValue(0, v);
    if (c == 0)
        return 1.0f;
    float w = 1.0f;
    for (int32_t b = 0; b < 4; ++b)
        w *= float(c >> (8 * b) & 0xFF) / 255.0f;
    return w;
}

template <typename F>
void StripWalk(const m3dOBJECT* node, F&& visit, int32_t depth = 0)
{
    if (!node || depth > kStripTreeDepth)
        return;
    visit(node);
    const m3dOBJECT* child = node->firstChild;
    while (child) {
        StripWalk(child, visit, depth + 1);
        child = child->nextSibling;
        if (child == node->firstChild)
            break;
    }
}

}   // namespace

std::recursive_mutex& wfxRainLock()
{
    static std::recursive_mutex lock;
    return lock;
}

bool wfxBuildStrip(const m3dOBJECT& object, wfxSTRIP& out)
{
    out.points.clear();
    out.length = 0.0f;
    if (object.faceCount <= 1 || object.vertexCount <= 0)
        return false;
    const m3dMATR& world = object.GetWorld();
    std::vector<uint8_t> merged(size_t(object.vertexCount), 0);
    for (int32_t v = 0; v < object.vertexCount && int32_t(out.points.size()) < wfxSTRIP_MAX_POINTS; ++v) {
        if (merged[size_t(v)])
            continue;
        wfxSTRIP_POINT point;
        m3dV2 uv{0.0f, 0.0f};
        object.GetVertex(v, point.position);
        object.GetStreamElem(0, v, uv);
        point.u = uv.u;
        point.weight = StripWeight(object, v);
        int32_t joined = 0;
        for (int32_t w = 0; w < object.vertexCount; ++w) {
            m3dV2 other{0.0f, 0.0f};
            if (w == v || merged[size_t(w)] || !object.GetStreamElem(0, w, other) ||
                !(std::fabs(other.u - point.u) < kStripMerge))
                continue;
            merged[size_t(w)] = 1;
            m3dV p;
            object.GetVertex(w, p);
            point.side = point.side + (point.position - p);
            point.position = (point.position + p) * 0.5f;
            point.weight += StripWeight(object, w);
            ++joined;
        }
        world.TransformPoint(point.position);
        point.weight /= float(joined + 1);
        if (point.side.LengthSq() > 1e-12f) {
            point.side.Normalize();
            world.RotateVector(point.side);
        } else {
            point.side = {1.0f, 0.0f, 0.0f};
        }
        out.points.push_back(point);
    }
    if (out.points.size() <= 1) {
        out.points.clear();
        return false;
    }
    std::stable_sort(out.points.begin(), out.points.end(),
                     [](const wfxSTRIP_POINT& a, const wfxSTRIP_POINT& b) { return a.u < b.u; });
    for (size_t p = 0; p + 1 < out.points.size(); ++p) {
        m3dV to = out.points[p + 1].position - out.points[p].position;
        out.length += to.Length();
        to.NormalizeOrUp();
        out.points[p].side = m3dV::Cross(out.points[p].side, to);
    }
    out.points.back().side = out.points[out.points.size() - 2].side;
    wfxSTRIP_POINT first = out.points[0], last = out.points.back();
    first.position = first.position + (out.points[0].position - out.points[1].position);
    last.position = last.position + (out.points.back().position - out.points[out.points.size() - 2].position);
    out.points.insert(out.points.begin(), first);
    out.points.push_back(last);
    return true;
}

wfxSTRIP_RENDERER::wfxSTRIP_RENDERER(const wfxSPLASH_TPL& tpl) : m_tpl(tpl) {}

void wfxSTRIP_RENDERER::BuildStrips(const std::vector<const m3dOBJECT*>& trails)
{
    m_strips.clear();
    m_totalSprites = 0;
    for (const m3dOBJECT* object : trails) {
        wfxSTRIP strip;
        if (object && wfxBuildStrip(*object, strip))
            m_strips.push_back(std::move(strip));
    }
    for (const wfxSTRIP& strip : m_strips)
        m_totalSprites += std::max(1, m_tpl.spacing != 0.0f ? int32_t(strip.length / m_tpl.spacing) : 1);
    m_spritesPerStrip = m_strips.empty() ? 1 : std::max(1, m_totalSprites / int32_t(m_strips.size()));
}

void wfxSTRIP_RENDERER::Init()
{
    objSCENE* scene = objGetScene();
    objTEMPLATE* trail = scene ? scene->FindTemplate(m_tpl.tplTrail.CStr()) : nullptr;
    std::vector<const m3dOBJECT*> trails;
    if (trail)
        StripWalk(trail->root, [&](const m3dOBJECT* node) { trails.push_back(node); });
    BuildStrips(trails);
    objTEMPLATE* shape = scene ? scene->FindTemplate(m_tpl.tplShape.CStr()) : nullptr;
    m_hasMesh = false;
    if (shape)
        StripWalk(shape->root, [&](const m3dOBJECT* node) {
            if (node->vertexCount > 0 && node->faceCount > 0)
                m_hasMesh = true;
        });
}

void wfxSTRIP_RENDERER::BeginWrite()
{
    std::lock_guard<std::recursive_mutex> hold(wfxRainLock());
    const wfxSTRIP_BUFFER& a = m_buffers[0];
    const wfxSTRIP_BUFFER& b = m_buffers[1];
    int32_t chosen = -1;
    if (!a.busy && a.stamp != 65535)
        chosen = 0;
    if (!b.busy && b.stamp < (a.busy ? 65535 : a.stamp))
        chosen = 1;
    m_write = chosen;
    if (chosen >= 0) {
        m_buffers[size_t(chosen)].busy = 1;
        m_buffers[size_t(chosen)].placements = 0;
    }
}

void wfxSTRIP_RENDERER::EndWrite()
{
    std::lock_guard<std::recursive_mutex> hold(wfxRainLock());
    if (m_write < 0)
        return;
    wfxSTRIP_BUFFER& buffer = m_buffers[size_t(m_write)];
    buffer.busy = 0;
    ++buffer.stamp;
    m_write = -1;
}

void wfxSTRIP_RENDERER::Push(const m3dMATR& matrix, float opacity)
{
    if (m_write < 0)
        return;
    wfxSTRIP_BUFFER& buffer = m_buffers[size_t(m_write)];
    const int32_t s = m_spritesPerStrip;
    if ((buffer.placements + 1) * s > wfxSTRIP_RECORDS)
        return;
    const int32_t q = int32_t(std::fabs(matrix.m[3][0] + matrix.m[3][1] + matrix.m[3][2]));
    const int32_t n = std::max(1, m_tpl.numShapeSprites);
    const uint8_t alpha = uint8_t(std::clamp(int32_t(opacity + 0.5f), 0, 255));
    wfxSTRIP_RECORD* out = &buffer.records[size_t(buffer.placements * s)];
    for (int32_t j = 0; j < s; ++j) {
        wfxSTRIP_RECORD& r = out[j];
        for (int32_t c = 0; c < 3; ++c)
            for (int32_t row = 0; row < 4; ++row)
                r.matrix[4 * c + row] = matrix.m[row][c];
        r.frame = uint8_t(int32_t(float((q + j) % n) / float(n) * 255.0f + 0.5f));
        r.sprite = uint8_t(j);
        r.opacity = alpha;
        r.unused = 0;
    }
    ++buffer.placements;
}

int32_t wfxSTRIP_RENDERER::AcquireDrawBuffer()
{
    std::lock_guard<std::recursive_mutex> hold(wfxRainLock());
    const wfxSTRIP_BUFFER& a = m_buffers[0];
    const wfxSTRIP_BUFFER& b = m_buffers[1];
    int32_t chosen = -1;
    if (!a.busy && a.stamp != 0)
        chosen = 0;
    if (!b.busy && b.stamp != 0 && (chosen < 0 || b.stamp > a.stamp))
        chosen = 1;
    if (chosen < 0 || m_buffers[size_t(chosen)].placements == 0)
        return -1;
    m_buffers[size_t(chosen)].busy = 1;
    return chosen;
}

void wfxSTRIP_RENDERER::ReleaseDrawBuffer(int32_t buffer)
{
    if (buffer == 0 || buffer == 1)
        m_buffers[size_t(buffer)].busy = 0;
}

void wfxSTRIP_RENDERER::SetBusy(int32_t i, bool busy)
{
    std::lock_guard<std::recursive_mutex> hold(wfxRainLock());
    m_buffers[size_t(i & 1)].busy = busy ? 1 : 0;
}

TVX_STAND_IN("wfxSTRIP_RENDERER::Draw",
             "the instanced draw of the strips' sprites through the video driver (render-data kind 26)");
void wfxSTRIP_RENDERER::Draw()
{
    const int32_t buffer = AcquireDrawBuffer();
    ReleaseDrawBuffer(buffer);
}

float wfxSTRIP_RENDERER::ScrollPhase(float seconds) const
{
    const float n = float(std::max(1, m_tpl.numShapeSprites));
    const float h = m_tpl.scrollTime != 0.0f ? seconds / m_tpl.scrollTime : 0.0f;
    const float phase = h - std::floor(h / n) * n;
    return m_tpl.invertDirection ? 1.0f - phase : phase;
}
