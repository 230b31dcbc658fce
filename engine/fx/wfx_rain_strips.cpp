/*
 * Turns trail objects into paths, a shape object into a flat sprite mesh and the frame's
 * placements into instance records, then draws the mesh along each path. Init builds the paths
 * before the mesh, because the mesh step sizes the constants' memory by the longest path. The
 * update calls BeginWrite, Push and EndWrite, while Draw takes a completed buffer, runs over the
 * strips with that one set of records and gives the buffer back. The two sides meet in the pair of
 * buffers, where the busy flag marks the one in use.
 */
#include "engine/fx/wfx_rain_strips.h"

#include <algorithm>
#include <cmath>

#include "engine/draw/vid_rend_driver.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/pass/vid_pass_sparks.h"
#include "engine/video/vid_dyn_geom.h"
#include "engine/video/vid_fvf_descr.h"
#include "engine/video/vid_obj_pass_options.h"
#include "engine/video/vid_pass.h"

namespace {

constexpr float kStripMerge = 0.001f;
constexpr int32_t kStripTreeDepth = 256;
constexpr float kStripPhaseStep = 0.321f;
// The sprite mesh's four-component positions in the shared stream; the
// record's three matrix rows and its four bytes in the instance stream.
constexpr uint64_t kStripMeshElements = vidFVF_POSITION | vidFVF_POSITION_4;
// (Texture sets 1-3 are the rows, set 4 the bytes: the sets the pass's
// vertex stage reads with all four components.)
constexpr uint64_t kStripRecordElements = vidFvfTexture(1) | vidFvfTexture4(1) | vidFvfTexture(2) | vidFvfTexture4(2) |
                                          vidFvfTexture(3) | vidFvfTexture4(3) | vidFvfTexture(4) | vidFvfTexture4(4) |
                                          vidFvfTextureByte(4);

// Multiplies the four bytes of the vertex's value, each as a share of 255: 0xFF80FFFF gives
// 128/255, about 0.5. A value of 0 as a whole means full weight, while a single zero byte gives 0.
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

// Recursive, so a thread that already holds it can still call the renderer's locking methods.
std::recursive_mutex& wfxRainLock()
{
    static std::recursive_mutex lock;
    return lock;
}

// Each unmerged vertex gathers the others at its u into one point at the strip's centre, and their
// offsets give the direction across the strip. The points are then sorted, measured, given their
// final side and extended at both ends; each step relies on the one before.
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
            // A vertex taken here never starts a point of its own, so no two points share a u.
            merged[size_t(w)] = 1;
            m3dV p;
            object.GetVertex(w, p);
            // side is updated first, while position is still the centre so far. A pair at x 0 and
            // 2 gives side -2 and position 1. With more partners the halving lets later ones pull
            // harder, whereas the weight is a plain mean.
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
            // A lone vertex, or coinciding ones, gives no direction across the strip, so world x
            // stands in.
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
    // Relies on the order by u: to leads to the next point of the path. The cross product replaces
    // the direction across the strip by one at right angles to both it and the path. The length is
    // summed before the end points are added, so they do not raise the number of sprites.
    for (size_t p = 0; p + 1 < out.points.size(); ++p) {
        m3dV to = out.points[p + 1].position - out.points[p].position;
        out.length += to.Length();
        to.NormalizeOrUp();
        out.points[p].side = m3dV::Cross(out.points[p].side, to);
    }
    out.points.back().side = out.points[out.points.size() - 2].side;
    // Taken as copies, since inserting moves the elements. Each added point continues its end
    // segment by that segment's length: positions 0, 1, 3 on a line gain -1 and 5. It keeps its
    // neighbour's u, weight and side.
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
    // Lengths 10 and 3 at a spacing of 2 count 5 and 1 sprites, which makes 3 a strip. One number
    // serves all strips because they are drawn with the same instance records.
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
    // Must come before SetSpriteMesh, which reserves memory for the longest strip. Without a trail
    // template the list is empty and the former strips are still cleared.
    BuildStrips(trails);
    objTEMPLATE* shape = scene ? scene->FindTemplate(m_tpl.tplShape.CStr()) : nullptr;
    m_hasMesh = false;
    // The last object in pre-order with vertices and faces.
    const m3dOBJECT* mesh = nullptr;
    if (shape)
        StripWalk(shape->root, [&](const m3dOBJECT* node) {
            if (node->vertexCount > 0 && node->faceCount > 0)
                mesh = node;
        });
    if (mesh)
        SetSpriteMesh(*mesh);
}

void wfxSTRIP_RENDERER::SetSpriteMesh(const m3dOBJECT& mesh)
{
    m_spriteVertices.clear();
    m_spriteIndices.clear();
    m_texture = nullptr;
    // Indices are stored in 16 bits, so 65535 is the highest vertex a face can name.
    const int32_t vertices = std::min(mesh.vertexCount, 65536);
    const float n = float(std::max(1, m_tpl.numShapeSprites));
    for (int32_t v = 0; v < vertices; ++v) {
        m3dV p{0.0f, 0.0f, 0.0f};
        m3dV2 uv{0.0f, 0.0f};
        mesh.GetVertex(v, p);
        mesh.GetStreamElem(0, v, uv);
        // The mesh's z is dropped, and v shrinks to one n-th: with 4 shape sprites a v of 1
        // becomes 0.25.
        m_spriteVertices.push_back(wfxSTRIP_VERTEX{p.x, p.y, uv.u, uv.v / n});
    }
    for (int32_t f = 0; f < mesh.faceCount; ++f) {
        int32_t corners[3];
        for (int32_t c = 0; c < 3; ++c)
            corners[c] = mesh.GetFaceVertexIndex(f, c);
        // A face naming a vertex the mesh does not have is left out.
        if (std::all_of(corners, corners + 3, [&](int32_t i) { return i >= 0 && i < vertices; }))
            for (int32_t i : corners)
                m_spriteIndices.push_back(uint16_t(i));
    }
    if (const m3dGEOM_PARTS* parts = mesh.GetParts(); parts && parts->count > 0 && parts->items[0]) {
        const vidMTL_LAYERS& layers = parts->items[0]->layers;
        const int32_t base = layers.FindIndexByKind(vidMTL_BASE, 0, false);
        m_texture = base >= 0 ? layers[base].texture[0] : nullptr;
    }
    m_hasMesh = !m_spriteVertices.empty() && !m_spriteIndices.empty();
    size_t longest = 0;
    for (const wfxSTRIP& strip : m_strips)
        longest = std::max(longest, strip.points.size());
    // One head row and two rows a point, four floats each: 78 points take 628. Clearing keeps the
    // memory, so filling a strip during the draw need not allocate.
    m_stripConstants.reserve(4 * (2 * longest + 1));
}

// Answers a reference to one shared array that the next call overwrites, so a strip must be drawn
// before another is filled. A number out of range gives an empty array.
const std::vector<float>& wfxSTRIP_RENDERER::FillStripConstants(int32_t strip, float phase)
{
    m_stripConstants.clear();
    if (strip < 0 || strip >= int32_t(m_strips.size()))
        return m_stripConstants;
    const wfxSTRIP& s = m_strips[size_t(strip)];
    const float head[4] = {float(s.points.size()) - 2.0f, float(m_spritesPerStrip), phase, 0.0f};
    m_stripConstants.insert(m_stripConstants.end(), head, head + 4);
    for (const wfxSTRIP_POINT& point : s.points) {
        const float rows[8] = {point.position.x, point.position.y, point.position.z, point.weight,
                               point.side.x,     point.side.y,     point.side.z,     point.u};
        m_stripConstants.insert(m_stripConstants.end(), rows, rows + 8);
    }
    return m_stripConstants;
}

const vidFVF_DESCR* wfxStripFormat()
{
    vidFVF_TABLE* table = vidGetFormatTable();
    const vidFVF_DESCR* format =
        table ? table->GetFormat(kStripMeshElements | kStripRecordElements, 0, kStripMeshElements, kStripRecordElements)
              : nullptr;
    // Vertices and records are streamed as raw memory, so a format whose strides differ from the
    // struct sizes would read them shifted and is refused.
    if (!format || format->streamStride[0] != sizeof(wfxSTRIP_VERTEX) ||
        format->streamStride[vidFVF_INSTANCE_STREAM] != sizeof(wfxSTRIP_RECORD))
        return nullptr;
    return format;
}

// The lock covers just the choice of a buffer; the records are then written without it, under the
// busy flag.
void wfxSTRIP_RENDERER::BeginWrite()
{
    std::lock_guard<std::recursive_mutex> hold(wfxRainLock());
    const wfxSTRIP_BUFFER& a = m_buffers[0];
    const wfxSTRIP_BUFFER& b = m_buffers[1];
    int32_t chosen = -1;
    if (!a.busy && a.stamp != 65535)
        chosen = 0;
    // Buffer 1 wins when it has fewer completed writes or when buffer 0 is busy: stamps 4 and 3
    // choose 1, equal stamps choose 0.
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
    // A placement goes in whole or not at all, since Draw counts the records as placements times
    // sprites. At 100 sprites each, five placements fit into 512 and a sixth is dropped.
    if ((buffer.placements + 1) * s > wfxSTRIP_RECORDS)
        return;
    // The first frame comes from the position, so a placement that stays put keeps its frames from
    // update to update.
    const int32_t q = int32_t(std::fabs(matrix.m[3][0] + matrix.m[3][1] + matrix.m[3][2]));
    const int32_t n = std::max(1, m_tpl.numShapeSprites);
    const uint8_t alpha = uint8_t(std::clamp(int32_t(opacity + 0.5f), 0, 255));
    wfxSTRIP_RECORD* out = &buffer.records[size_t(buffer.placements * s)];
    for (int32_t j = 0; j < s; ++j) {
        wfxSTRIP_RECORD& r = out[j];
        // Writes the matrix's columns as rows, which puts the position into elements 3, 7 and 11.
        for (int32_t c = 0; c < 3; ++c)
            for (int32_t row = 0; row < 4; ++row)
                r.matrix[4 * c + row] = matrix.m[row][c];
        // The frame is stored as a share of 255: with n 4 and q 7, sprite 0 takes frame 3, stored
        // as 191, and sprite 1 wraps to frame 0.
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
    // A stamp of 0 marks a buffer that no EndWrite has completed yet.
    if (!a.busy && a.stamp != 0)
        chosen = 0;
    if (!b.busy && b.stamp != 0 && (chosen < 0 || b.stamp > a.stamp))
        chosen = 1;
    if (chosen < 0 || m_buffers[size_t(chosen)].placements == 0)
        return -1;
    // Set under the same hold of the lock as the choice; otherwise BeginWrite could take the
    // buffer in between.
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

// Once a buffer is taken, every path has to reach ReleaseDrawBuffer, or the buffer would stay busy
// and the update could not write it again. Missing parts therefore skip the block, and a failed
// strip continues with the next instead of returning.
int32_t wfxSTRIP_RENDERER::Draw(vidREND_DRIVER* driver, float seconds)
{
    const int32_t buffer = AcquireDrawBuffer();
    if (buffer < 0)
        return 0;
    int32_t drawn = 0;
    const wfxSTRIP_BUFFER& records = m_buffers[size_t(buffer)];
    const int32_t count = std::min(records.placements * m_spritesPerStrip, wfxSTRIP_RECORDS);
    vidDRIVER_DYNGEOM_BUFFER* geometry = driver && count > 0 && m_hasMesh ? vidGetDynGeom() : nullptr;
    const vidFVF_DESCR* format = geometry ? wfxStripFormat() : nullptr;
    if (format) {
        const uint64_t word = kStripMeshElements | kStripRecordElements;
        // One record for every strip (the phase rides in the constants), so
        // the driver pools a single copy of it.
        vidPASS_SPARKS_PARAMS record;
        record.useBillboards = m_tpl.useBillboards ? 1 : 0;
        record.rotationSpeed = m_tpl.rotationSpeed;
        record.numShapeSprites = std::max(1, m_tpl.numShapeSprites);
        record.nVertPerInstance = 0;
        record.tex.Assign(m_texture);
        driver->SetWorldMatrix(nullptr);
        const float phase = ScrollPhase(seconds);
        for (int32_t strip = 0; strip < int32_t(m_strips.size()); ++strip) {
            // The offset by strip number keeps the strips from scrolling in step. It is added
            // after the wrap, so the phase handed over can exceed the number of shape sprites.
            const std::vector<float>& constants = FillStripConstants(strip, phase + kStripPhaseStep * float(strip));
            record.trailConstants = constants.data();
            record.numTrailsConstants = int32_t(constants.size() / 4);
            vidONE_OFF_DRAW draw;
            if (!driver->BuildOneOffRecord(draw, vidPASS_INDEX_SPARKS, &record, uint32_t(word), uint32_t(word >> 32),
                                           vidOBJ_COORD_WORLD, vidBLOCK_MAIN) ||
                !driver->ApplyOneOffRecord(draw))
                continue;
            if (vidDynGeomDrawInstanced(*geometry, format, vidDYNGEOM_TRIANGLE_LIST, m_spriteVertices.data(),
                                        uint32_t(sizeof(wfxSTRIP_VERTEX)), int32_t(m_spriteVertices.size()),
                                        m_spriteIndices.data(), int32_t(m_spriteIndices.size()), records.records.data(),
                                        uint32_t(sizeof(wfxSTRIP_RECORD)), count))
                ++drawn;
        }
        record.trailConstants = nullptr;
    }
    ReleaseDrawBuffer(buffer);
    return drawn;
}

float wfxSTRIP_RENDERER::ScrollPhase(float seconds) const
{
    const float n = float(std::max(1, m_tpl.numShapeSprites));
    const float h = m_tpl.scrollTime != 0.0f ? seconds / m_tpl.scrollTime : 0.0f;
    // Wraps h into the range from 0 up to n: with n 4, a scrollTime of 2 and 11 seconds, h is 5.5
    // and the phase 1.5. floor makes this hold for negative times too.
    const float phase = h - std::floor(h / n) * n;
    // Inverted, the phase falls from 1 towards 1 - n, so it can be negative: 1.5 becomes -0.5.
    return m_tpl.invertDirection ? 1.0f - phase : phase;
}
