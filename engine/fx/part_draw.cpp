#include "engine/fx/part_draw.h"

#include <algorithm>
#include <cmath>

#include "engine/draw/vid_imm_draw.h"
#include "engine/draw/vid_rend_driver.h"
#include "engine/fx/part_desc.h"
#include "engine/fx/part_draw_lists.h"
#include "engine/fx/part_emitter.h"
#include "engine/fx/sfx_emitter_table.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/pass/vid_pass_particles.h"
#include "engine/video/txm_builtin.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_fvf_descr.h"
#include "engine/video/vid_obj_pass_options.h"
#include "engine/video/vid_pass.h"

namespace {

constexpr uint64_t kPartVertexFormat = vidFVF_POSITION | vidFvfColour(0) | vidFvfTexture(0);
// 16-bit indices reach this many vertices of one draw.
constexpr int32_t kPartMaxDrawVertices = 65536;

uint32_t PartChannel(float value) { return uint32_t(std::clamp(value, 0.0f, 255.0f) + 0.5f); }

txmTEXTURE* PartWhite()
{
    txmMANAGER* manager = txmGetManager();
    return manager ? manager->GetTexture(txmBUILTIN_WHITE, 0, true) : nullptr;
}

// The scratch buffers and what the open batches used of them.
class PART_BUILDER {
public:
    PART_BUILDER(const partDRAW_PASS& pass, partBATCH_RECORD& record, int32_t maxBatches, int32_t maxIndices)
        : m_pass(pass), m_record(record), m_maxBatches(std::max(maxBatches, 1)), m_maxIndices(std::max(maxIndices, 1))
    {
        const vidREND_DRIVER::SCRATCH scratch = pass.driver->LockScratch();
        m_vertices = reinterpret_cast<partVERTEX*>(scratch.vertices);
        m_indices = scratch.indices;
        m_vertexCapacity = std::min(scratch.vertexBytes / int32_t(sizeof(partVERTEX)), kPartMaxDrawVertices) / 4 * 4;
        m_triangleCapacity = scratch.indexBytes / 6 / 2 * 2;
        if (pass.camera) {
            m3dV eye;
            m3dV z;
            pass.camera->GetAxes(&eye, &m_up, &m_right, &z);
        }
        m_record.indexWords[0] = pass.view;
        m_record.indexWords[1] = pass.mode;
    }

    // The record's live particles; the count drawn.
    int32_t Add(partEMITTER& emitter)
    {
        if (m_vertexCapacity < 4 || m_triangleCapacity < 2)
            return 0;
        if (int32_t(m_record.indices.size()) >= m_maxIndices)
            Flush();
        m_record.indices.push_back(emitter.GetSlotIndex());
        txmTEXTURE* texture = emitter.desc && emitter.desc->texture ? emitter.desc->texture.Get() : PartWhite();
        const uint8_t kind = uint8_t(m_pass.mode);
        const partPARTICLE_RING& ring = emitter.particles;
        const bool local = (emitter.flags2 & partFLAG2_LOCAL_SPACE) != 0;
        const float ratio = emitter.desc && emitter.desc->ratioXY > 0.0f ? emitter.desc->ratioXY : 1.0f;
        int32_t drawn = 0;
        for (int32_t i = 0; i < ring.count; ++i) {
            const partPARTICLE& p = ring.At(i);
            if (p.age < 0.0f || p.age > 1.0f)
                continue;
            const float extent = partDrawExtent(emitter, p);
            if (!(extent > 0.0f))
                continue;
            if (m_used + 4 > m_vertexCapacity || 2 * (m_used / 4) + 2 > m_triangleCapacity) {
                Flush();
                m_record.indices.push_back(emitter.GetSlotIndex());
            }
            OpenBatch(texture, kind);
            m3dV centre = p.position;
            if (local)
                emitter.localMatrix.TransformPoint(centre);
            const float c = std::cos(p.angle * 0.017453292f);
            const float s = std::sin(p.angle * 0.017453292f);
            const float mirror = p.size < 0.0f ? -1.0f : 1.0f;
            const m3dV right = (m_right * c + m_up * s) * (extent * mirror);
            const m3dV up = (m_up * c - m_right * s) * (extent * ratio);
            const uint32_t colour = partDrawColour(emitter, p);
            const int32_t a = m_used;
            Put(centre - right + up, colour, 0.0f, 0.0f);
            Put(centre + right + up, colour, 1.0f, 0.0f);
            Put(centre - right - up, colour, 0.0f, 1.0f);
            Put(centre + right - up, colour, 1.0f, 1.0f);
            partBATCH& batch = m_record.batches.back();
            const int32_t base = a - batch.firstVertex;
            uint16_t* out = m_indices + 3 * (batch.firstTriangle + batch.triangleCount);
            out[0] = uint16_t(base), out[1] = uint16_t(base + 1), out[2] = uint16_t(base + 2);
            out[3] = uint16_t(base + 2), out[4] = uint16_t(base + 1), out[5] = uint16_t(base + 3);
            batch.vertexCount += 4;
            batch.triangleCount += 2;
            ++drawn;
        }
        return drawn;
    }

    // Draws the open batches and empties the record (its view and mode
    // kept) and the scratch buffers.
    void Flush()
    {
        for (const partBATCH& batch : m_record.batches)
            Submit(batch);
        m_record.batches.clear();
        m_record.indices.clear();
        m_used = 0;
    }

private:
    void OpenBatch(txmTEXTURE* texture, uint8_t kind)
    {
        if (!m_record.batches.empty()) {
            const partBATCH& last = m_record.batches.back();
            if (last.texture == texture && last.renderKind == kind && last.vertexCount + 4 <= kPartMaxDrawVertices)
                return;
            if (int32_t(m_record.batches.size()) >= m_maxBatches)
                Flush();
        }
        partBATCH batch;
        batch.texture = texture;
        batch.renderKind = kind;
        batch.firstVertex = m_used;
        batch.firstTriangle = m_used / 2;
        m_record.batches.push_back(batch);
    }

    void Put(const m3dV& p, uint32_t colour, float u, float v)
    {
        m_vertices[m_used++] = partVERTEX{p.x, p.y, p.z, colour, u, v};
    }

    void Submit(const partBATCH& batch) const
    {
        if (batch.triangleCount == 0)
            return;
        vidREND_DRIVER& driver = *m_pass.driver;
        vidPASS_PARTICLES_PARAMS record;
        record.pass = vidPARTICLES_PASS_PARTICLE;
        record.akill = batch.renderKind == partRENDER_ALPHA_KILL ? 1 : 0;
        record.soft = m_pass.depth ? 1 : 0;
        record.texBackBuffer.Assign(batch.texture);
        record.texDepth.Assign(m_pass.depth);
        vidONE_OFF_DRAW draw;
        if (driver.BuildOneOffRecord(draw, vidPASS_INDEX_PARTICLES, &record, uint32_t(kPartVertexFormat),
                                     uint32_t(kPartVertexFormat >> 32), vidOBJ_COORD_WORLD, vidBLOCK_MAIN))
            driver.ApplyOneOffRecord(draw);
        // Without a device the record is not applied; the geometry is still
        // handed over (the driver records it).
        driver.DrawTriangles(m_vertices + batch.firstVertex, batch.vertexCount, m_indices + 3 * batch.firstTriangle,
                             batch.triangleCount, vidFORMAT_COLOURED, vidFORMAT_COLOURED_VARIANT, vidMakeTag("PART"));
    }

    const partDRAW_PASS& m_pass;
    partBATCH_RECORD& m_record;
    int32_t m_maxBatches;
    int32_t m_maxIndices;
    partVERTEX* m_vertices = nullptr;
    uint16_t* m_indices = nullptr;
    int32_t m_vertexCapacity = 0;
    int32_t m_triangleCapacity = 0;
    int32_t m_used = 0;   // vertices
    m3dV m_right{1.0f, 0.0f, 0.0f};
    m3dV m_up{0.0f, 1.0f, 0.0f};
};

}   // namespace

void partBATCH_RECORD::Reset()
{
    indexWords[0] = indexWords[1] = -1;
    indices.clear();
    batches.clear();
}

void partBATCH_RECORD::Free()
{
    Reset();
    std::vector<int32_t>().swap(indices);
    std::vector<partBATCH>().swap(batches);
}

uint32_t partDrawColour(const partEMITTER& record, const partPARTICLE& particle)
{
    const DParticles* d = record.desc;
    float argb[4] = {float(particle.color >> 24 & 0xFF), float(particle.color >> 16 & 0xFF),
                     float(particle.color >> 8 & 0xFF), float(particle.color & 0xFF)};
    if (d && d->color.spline) {
        // The particle holds the tint; the curve gives the colour of its age.
        float curve[4] = {255.0f, 255.0f, 255.0f, 255.0f};
        d->color.spline->Evaluate(particle.age, curve);
        argb[1] *= curve[0] * (1.0f / 255.0f);
        argb[2] *= curve[1] * (1.0f / 255.0f);
        argb[3] *= curve[2] * (1.0f / 255.0f);
        argb[0] *= curve[3] * (1.0f / 255.0f);
    }
    if (d) {
        const float alpha = d->alpha.spline ? d->alpha.spline->Evaluate(particle.age) : d->alpha.value;
        argb[0] *= alpha * (1.0f / 255.0f);
    }
    argb[0] *= record.nearDegradation;
    return PartChannel(argb[0]) << 24 | PartChannel(argb[1]) << 16 | PartChannel(argb[2]) << 8 | PartChannel(argb[3]);
}

float partDrawExtent(const partEMITTER& record, const partPARTICLE& particle)
{
    const DParticles* d = record.desc;
    float size = std::fabs(particle.size);
    if (d && d->size.spline)
        size = d->size.spline->Evaluate(particle.age) * ((d->flags & partDESC_USE_SIZE_SCALE) ? size : 1.0f);
    return size * record.scale * record.sizeDegradation;
}

int32_t partBuildBatches(const partDRAW_PASS& pass, partBATCH_RECORD& record, int32_t maxBatches, int32_t maxIndices)
{
    if (!pass.driver || pass.view < 0 || pass.view >= partDRAW_VIEWS || pass.mode < 0 || pass.mode >= partDRAW_GROUPS ||
        pass.mode == partRENDER_DISTORTION)
        return 0;
    PART_BUILDER builder(pass, record, maxBatches, maxIndices);
    int32_t drawn = 0;
    for (int32_t thread = 0; thread < partGetDrawListThreads(); ++thread)
        for (partEMITTER* emitter : partGetDrawList(pass.view, pass.mode, thread))
            if (!emitter->IsDrawSuppressed())
                drawn += builder.Add(*emitter);
    builder.Flush();
    sfxGetEmitterTable().drawnParticles[pass.view].fetch_add(drawn, std::memory_order_relaxed);
    return drawn;
}
