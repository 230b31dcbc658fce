#include "engine/fx/part_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/draw/vid_imm_draw.h"
#include "engine/draw/vid_rend_driver.h"
#include "engine/env/vis_domain.h"
#include "engine/env/vis_system.h"
#include "engine/fx/part_desc.h"
#include "engine/fx/part_draw_lists.h"
#include "engine/fx/part_draw_vertex.h"
#include "engine/fx/part_emitter.h"
#include "engine/fx/part_light_vis.h"
#include "engine/fx/part_light_vis_scene.h"
#include "engine/fx/part_screen_bound.h"
#include "engine/fx/sfx_emitter_table.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/pass/vid_pass_particles.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_fvf_descr.h"
#include "engine/video/vid_obj_pass_options.h"
#include "engine/video/vid_pass.h"

namespace {

// The particle pass's stream set: position, bone indices, the first
// tangent, both colours, two texture sets (partSHADER_VERTEX).
constexpr uint64_t kPartVertexFormat = vidFVF_POSITION | vidFVF_INDICES | vidFvfTangent(0) | vidFvfColour(0) |
                                       vidFvfColour(1) | vidFvfTexture(0) | vidFvfTexture(1);
static_assert(kPartVertexFormat == (0xC0010801ull | 0x30ull << 32));
// The shared quad index table reaches this many vertices of one draw.
constexpr int32_t kPartMaxDrawVertices = 4 * partQUAD_TABLE_QUADS;

uint32_t PartChannel(float value) { return uint32_t(std::clamp(value, 0.0f, 255.0f) + 0.5f); }

// One gathered particle: its key's bits, its index in the record's ring
// and the record.
struct PART_ENTRY {
    uint32_t key;
    int32_t particle;
    partEMITTER* emitter;
};

// A record's run of entries and its largest key.
struct PART_RUN {
    partEMITTER* emitter;
    int32_t first;
    int32_t count;
    uint32_t maxKey;
};

uint32_t PartKeyBits(float key)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &key, sizeof bits);
    return bits;
}

bool PartEntryFarther(const PART_ENTRY& a, const PART_ENTRY& b) { return a.key > b.key; }
bool PartRunFarther(const PART_RUN& a, const PART_RUN& b) { return a.maxKey > b.maxKey; }

// Orders from the farthest: a heap sort, skipped when already in order.
template <class T, class FARTHER>
void PartSortFarthestFirst(std::vector<T>& items, FARTHER farther)
{
    if (std::is_sorted(items.begin(), items.end(), farther))
        return;
    std::make_heap(items.begin(), items.end(), farther);
    std::sort_heap(items.begin(), items.end(), farther);
}

partDRAW_STATS gPartLastBuild;
partDRAW_STATS gPartFrame;
partDRAW_STATS gPartLastFrame;

// The particles gathered for one build, in drawing order.
class PART_GATHER {
public:
    explicit PART_GATHER(const partDRAW_PASS& pass) : m_pass(pass)
    {
        if (pass.camera) {
            m3dV up;
            m3dV right;
            pass.camera->GetAxes(&m_eye, &up, &right, &m_forward);
            m_hasView = true;
        }
        m_entries.reserve(size_t(partDRAW_MAX_ENTRIES));
    }

    void Add(partEMITTER& emitter)
    {
        const DParticles* d = emitter.desc;
        if (!d || !d->texture || !(d->flags & partDESC_VISIBLE) || d->maxSize < 0.0001f || !IsInView(emitter))
            return;
        const partPARTICLE_RING& ring = emitter.particles;
        const bool local = (emitter.flags2 & partFLAG2_LOCAL_SPACE) != 0;
        const bool facing = !(d->flags & partDESC_NO_ORIENT_TO_CAM);
        PART_RUN run{&emitter, int32_t(m_entries.size()), 0, 0};
        for (int32_t i = 0; i < ring.count; ++i) {
            const partPARTICLE& p = ring.At(i);
            if (!(p.age >= 0.0f && p.age <= 1.0f))
                continue;
            float z = 0.0f;
            if (m_hasView) {
                m3dV centre = p.position;
                if (local)
                    emitter.localMatrix.TransformPoint(centre);
                z = m3dV::Dot(centre - m_eye, m_forward);
                if (facing && !(z >= 0.000001f))
                    continue;
            }
            if (int32_t(m_entries.size()) >= partDRAW_MAX_ENTRIES) {
                m_full = true;
                break;
            }
            const uint32_t key = PartKeyBits(partDrawKey(d->depth, d->zOffset, z));
            m_entries.push_back(PART_ENTRY{key, i, &emitter});
            run.maxKey = std::max(run.maxKey, key);
            ++run.count;
        }
        if (run.count > 0)
            m_runs.push_back(run);
    }

    // Back to front (records by their farthest particle, then every
    // particle by its key); the alpha-kill mode keeps the gathering order.
    void Order()
    {
        if (m_pass.mode == partRENDER_ALPHA_KILL || m_runs.empty())
            return;
        PartSortFarthestFirst(m_runs, PartRunFarther);
        std::vector<PART_ENTRY> ordered;
        ordered.reserve(m_entries.size());
        for (const PART_RUN& run : m_runs)
            ordered.insert(ordered.end(), m_entries.begin() + run.first, m_entries.begin() + run.first + run.count);
        PartSortFarthestFirst(ordered, PartEntryFarther);
        m_entries.swap(ordered);
    }

    const std::vector<PART_ENTRY>& Entries() const { return m_entries; }
    int32_t Emitters() const { return int32_t(m_runs.size()); }

private:
    // The record's box (in the world) against the camera's frustum and,
    // for a description with isUsePVS, the visibility domains a camera
    // sees: the box, or failing that the record's position. A record
    // without a valid box is not culled.
    bool IsInView(const partEMITTER& emitter) const
    {
        if (!emitter.box.IsValid())
            return true;
        m3dBOX box = emitter.box;
        if (emitter.flags2 & partFLAG2_LOCAL_SPACE)
            emitter.box.FromTransformedBox(emitter.localMatrix, box);
        if (m_pass.camera && m_pass.camera->TestBox(box) == 1)
            return false;
        if (!(emitter.desc->flags & partDESC_USE_PVS))
            return true;
        const visSYSTEM* domains = visFindSystem();
        return !domains || domains->IsBoxInDomains(box, visDOM_SEEN) ||
               domains->IsPointVisible(emitter.GetWorldPosition(), nullptr);
    }

    const partDRAW_PASS& m_pass;
    std::vector<PART_ENTRY> m_entries;
    std::vector<PART_RUN> m_runs;
    m3dV m_eye{0.0f, 0.0f, 0.0f};
    m3dV m_forward{0.0f, 0.0f, 1.0f};
    bool m_hasView = false;
    bool m_full = false;
};

bool PartAlphaClip(const DParticles* d) { return d && (d->alphaClip.spline || d->alphaClip.value > 0.05f); }

// The blends "add" and "add_no_a" add the particles' light.
constexpr int32_t kPartBlendAdd = 3;
constexpr int32_t kPartBlendAddNoAlpha = 4;
bool PartAdditive(const DParticles* d)
{
    return d && (d->blendType == kPartBlendAdd || d->blendType == kPartBlendAddNoAlpha);
}

// The camera's placement as rows: right, up, forward and the eye (the
// world's axes without a camera).
m3dMATR PartCameraRows(const m3dCAMERA* camera)
{
    m3dMATR rows = partIDENTITY;
    if (camera) {
        m3dV eye;
        m3dV up;
        m3dV right;
        m3dV forward;
        camera->GetAxes(&eye, &up, &right, &forward);
        const m3dV axes[4] = {right, up, forward, eye};
        for (int32_t i = 0; i < 4; ++i) {
            rows.m[i][0] = axes[i].x;
            rows.m[i][1] = axes[i].y;
            rows.m[i][2] = axes[i].z;
            rows.m[i][3] = i == 3 ? 1.0f : 0.0f;
        }
    }
    return rows;
}

// The scratch vertex buffer, what the open draws used of it and the
// constants of the open groups of records.
class PART_BUILDER {
public:
    PART_BUILDER(const partDRAW_PASS& pass, partBATCH_RECORD& record, int32_t maxBatches, int32_t maxIndices)
        : m_pass(pass), m_record(record), m_maxBatches(std::max(maxBatches, 1)), m_maxIndices(std::max(maxIndices, 1)),
          m_camera(PartCameraRows(pass.camera))
    {
        const vidREND_DRIVER::SCRATCH scratch = pass.driver->LockScratch();
        m_vertices = reinterpret_cast<partSHADER_VERTEX*>(scratch.vertices);
        if (m_vertices)
            m_vertexCapacity =
                std::min(scratch.vertexBytes / int32_t(sizeof(partSHADER_VERTEX)), kPartMaxDrawVertices) / 4 * 4;
        m_record.indexWords[0] = pass.view;
        m_record.indexWords[1] = pass.mode;
    }

    bool CanDraw() const { return m_vertexCapacity >= 4; }

    // One gathered particle's four vertices.
    void Add(const PART_ENTRY& entry)
    {
        partEMITTER& emitter = *entry.emitter;
        const partPARTICLE& p = emitter.particles.At(entry.particle);
        if (m_used + 4 > m_vertexCapacity)
            Flush();
        const DParticles* d = emitter.desc;
        int32_t slot = EnterGroup(emitter);
        const bool alphaClip = PartAlphaClip(d);
        const bool additive = PartAdditive(d);
        if (NeedsDraw(d->texture.Get(), d->paletteTexture.Get(), alphaClip, additive) &&
            int32_t(m_record.batches.size()) >= m_maxBatches) {
            Flush();
            slot = EnterGroup(emitter);
        }
        OpenDraw(d->texture.Get(), d->paletteTexture.Get(), alphaClip, additive);
        partSHADER_VERTEX* v = m_vertices + m_used;
        partWriteShaderQuad(v, emitter, p, partPassValue(*d, m_pass.mode, p.age), slot);
        // The shader reads the colour and size tables only for a
        // description with curves; without, the vertex holds the colour
        // and size drawn, with the near fade and size degradation.
        const int32_t flags = d->shaderTables.shaderFlags;
        uint32_t colour = partDrawColour(emitter, p);
        if (flags & partSHADER_COLOR_CURVE) {
            const float alpha = float(p.color >> 24) * emitter.nearDegradation;
            colour = (p.color & 0x00FFFFFFu) | PartChannel(alpha) << 24;
        }
        float size = partDrawExtent(emitter, p) * (p.size < 0.0f ? -1.0f : 1.0f);
        if (flags & partSHADER_SIZE_CURVE) {
            const float own = (d->flags & partDESC_USE_SIZE_SCALE) ? p.size : (p.size < 0.0f ? -1.0f : 1.0f);
            size = own * emitter.scale * emitter.sizeDegradation;
        }
        for (int32_t corner = 0; corner < 4; ++corner) {
            v[corner].colour = colour;
            v[corner].size = size;
        }
        if (m_pass.mode != partRENDER_DISTORTION)
            AddToScreenBound(m_constants.back().emitters[slot], v[0], (flags & partSHADER_SIZE_CURVE) != 0);
        m_used += 4;
        partBATCH& batch = m_record.batches.back();
        batch.vertexCount += 4;
        batch.triangleCount += 2;
        ++m_drawn;
    }

    // Draws the open draws and empties the record (its view and mode
    // kept) and the scratch buffer; the next quad opens a new group.
    void Flush()
    {
        for (const partBATCH& batch : m_record.batches)
            Submit(batch);
        m_record.batches.clear();
        m_record.indices.clear();
        m_used = 0;
        m_groupCount = 0;
        m_constants.clear();
        m_firstGroup = m_groups;
    }

    int32_t Drawn() const { return m_drawn; }
    int32_t Groups() const { return m_groups; }
    int32_t Draws() const { return m_draws; }

private:
    // The quad's corners as the vertex stage builds them from the
    // emitter's rows (its drawing rows along the rotated, ratio-stretched
    // extent; a size curve scales the extent by a key, at most the
    // largest), added to the view's screen bound.
    void AddToScreenBound(const partEMITTER_CONSTANTS& block, const partSHADER_VERTEX& vertex, bool sizeCurve) const
    {
        // Once the bound is the whole screen no quad can change it.
        if (partGetScreenBound(m_pass.view).whole)
            return;
        float extent = std::fabs(vertex.size);
        if (sizeCurve) {
            float largest = 0.0f;
            for (int32_t k = 0; k < 4; ++k)
                largest = std::max(largest, std::fabs(block.block[partBLOCK_SIZES + k]));
            extent *= largest;
        }
        float ratio = std::fabs(block.block[partBLOCK_RATIO]);
        ratio = ratio > 0.0f ? ratio : 1.0f;
        const float turn = vertex.angle * m3dDEG_TO_RAD;
        const float c = std::cos(turn);
        const float s = std::sin(turn);
        const float centre[4] = {vertex.position[0], vertex.position[1], vertex.position[2], 1.0f};
        float placed[3];
        for (int32_t i = 0; i < 3; ++i)
            placed[i] = block.placeRows[i][0] * centre[0] + block.placeRows[i][1] * centre[1] +
                        block.placeRows[i][2] * centre[2] + block.placeRows[i][3] * centre[3];
        m3dV corners[4];
        for (int32_t corner = 0; corner < 4; ++corner) {
            const float sx = corner == 1 || corner == 2 ? 1.0f : -1.0f;
            const float sy = corner < 2 ? 1.0f : -1.0f;
            const float lx = sx * extent;
            const float ly = sy * extent * ratio;
            const float ox = lx * c - ly * s;
            const float oy = lx * s + ly * c;
            float world[3];
            for (int32_t i = 0; i < 3; ++i)
                world[i] = placed[i] + block.drawRows[i][0] * ox + block.drawRows[i][1] * oy;
            corners[corner] = m3dV{world[0], world[1], world[2]};
        }
        partAddToScreenBound(m_pass.view, m_pass.camera, corners);
    }

    // The record's slot in the open group of at most partBATCH_EMITTERS;
    // a further record opens a new group. A record new to the group gets
    // its constants there.
    int32_t EnterGroup(partEMITTER& emitter)
    {
        for (int32_t i = 0; i < m_groupCount; ++i)
            if (m_group[i] == &emitter)
                return i;
        if (int32_t(m_record.indices.size()) >= m_maxIndices)
            Flush();
        if (m_groupCount == 0 || m_groupCount >= partBATCH_EMITTERS) {
            m_groupCount = 0;
            ++m_groups;
            m_newGroup = true;
            m_constants.emplace_back();
        }
        partBATCH_CONSTANTS& constants = m_constants.back();
        partEMITTER_CONSTANTS& block = constants.emitters[m_groupCount];
        partFillEmitterConstants(block, emitter, partIDENTITY, m_camera, m_pass.sceneLuminance);
        if (m_pass.lights)
            partEmitterLightRegisters(emitter, m_pass.view, *m_pass.lights, block.light);
        m_group[m_groupCount] = &emitter;
        m_record.indices.push_back(emitter.GetSlotIndex());
        return m_groupCount++;
    }

    // Whether the next quad opens a draw: a new group, or another texture,
    // palette, alpha clip or blend than the open draw's.
    bool NeedsDraw(txmTEXTURE* texture, txmTEXTURE* palette, bool alphaClip, bool additive) const
    {
        if (m_record.batches.empty() || m_newGroup)
            return true;
        const partBATCH& last = m_record.batches.back();
        return last.texture != texture || last.palette != palette || last.alphaClip != uint8_t(alphaClip) ||
               last.additive != uint8_t(additive) || last.renderKind != uint8_t(m_pass.mode) ||
               last.vertexCount + 4 > kPartMaxDrawVertices;
    }

    // Opens a draw when the quad needs one (the caller made room for it).
    void OpenDraw(txmTEXTURE* texture, txmTEXTURE* palette, bool alphaClip, bool additive)
    {
        if (!NeedsDraw(texture, palette, alphaClip, additive))
            return;
        const uint8_t kind = uint8_t(m_pass.mode);
        m_newGroup = false;
        partBATCH batch;
        batch.texture = texture;
        batch.palette = palette;
        batch.renderKind = kind;
        batch.alphaClip = uint8_t(alphaClip);
        batch.additive = uint8_t(additive);
        batch.group = m_groups - 1;
        batch.firstVertex = m_used;
        batch.firstTriangle = m_used / 2;
        m_record.batches.push_back(batch);
        ++m_constants.back().drawCalls;
    }

    void Submit(const partBATCH& batch)
    {
        if (batch.triangleCount == 0)
            return;
        ++m_draws;
        vidREND_DRIVER& driver = *m_pass.driver;
        vidPASS_PARTICLES_PARAMS record;
        record.pass = vidPARTICLES_PASS_PARTICLE;
        record.akill = batch.renderKind == partRENDER_ALPHA_KILL ? 1 : 0;
        record.distortion = batch.renderKind == partRENDER_DISTORTION ? 1 : 0;
        record.aclip = batch.alphaClip;
        record.add = batch.additive;
        record.palette = batch.palette ? 1 : 0;
        record.soft = m_pass.depth ? 1 : 0;
        record.texBackBuffer.Assign(batch.texture);
        record.texDepth.Assign(m_pass.depth);
        vidONE_OFF_DRAW draw;
        if (driver.BuildOneOffRecord(draw, vidPASS_INDEX_PARTICLES, &record, uint32_t(kPartVertexFormat),
                                     uint32_t(kPartVertexFormat >> 32), vidOBJ_COORD_WORLD, vidBLOCK_MAIN))
            driver.ApplyOneOffRecord(draw);
        // The emitters of the draw's group, from register
        // partEMITTER_REGISTER.
        const size_t group = size_t(batch.group - m_firstGroup);
        vidDRIVER* video = vidGetDriver();
        vidDRIVER_INTERFACE* constants = video && driver.IsDeviceReady() ? video->GetInterface() : nullptr;
        if (constants && group < m_constants.size())
            constants->SetVSConstants(uint32_t(partEMITTER_REGISTER), &m_constants[group].emitters[0].drawRows[0][0],
                                      uint32_t(partBATCH_REGISTERS));
        // The palette's ramp, read by the palette variant at its own
        // sampler (the pass leaves that sampler to the particles).
        if (constants && batch.palette)
            txmBindTexture(batch.palette, *constants, vidPARTICLES_SAMPLER_PART_EDGES, 0, -1, true);
        // Without a device the record is not applied; the geometry is still
        // handed over (the driver records it).
        vidIMM_DRAW quads;
        quads.kind = vidPRIM_TRIANGLE_LIST;
        quads.vertices = m_vertices + batch.firstVertex;
        quads.vertexCount = batch.vertexCount;
        quads.vertexSize = int32_t(sizeof(partSHADER_VERTEX));
        quads.indices = partQuadIndexTable();
        quads.indexCount = batch.triangleCount * 3;
        quads.formatFlags = uint32_t(kPartVertexFormat);
        quads.formatVariant = int32_t(kPartVertexFormat >> 32);
        quads.tag = vidMakeTag("PART");
        driver.DrawImmediate(quads);
    }

    const partDRAW_PASS& m_pass;
    partBATCH_RECORD& m_record;
    int32_t m_maxBatches;
    int32_t m_maxIndices;
    m3dMATR m_camera;
    partSHADER_VERTEX* m_vertices = nullptr;
    int32_t m_vertexCapacity = 0;
    int32_t m_used = 0;   // vertices
    const partEMITTER* m_group[partBATCH_EMITTERS] = {};
    int32_t m_groupCount = 0;
    int32_t m_groups = 0;
    int32_t m_firstGroup = 0;
    std::vector<partBATCH_CONSTANTS> m_constants;
    bool m_newGroup = false;
    int32_t m_drawn = 0;
    int32_t m_draws = 0;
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

float partDrawKey(float depth, float zOffset, float z)
{
    const float key = depth * 0.8f + zOffset + z + 512.0f;
    return key > 0.0f ? std::min(key, 3.0e38f) : 0.0f;
}

const partDRAW_STATS& partGetLastBuildStats() { return gPartLastBuild; }
const partDRAW_STATS& partGetFrameDrawStats() { return gPartFrame; }
const partDRAW_STATS& partGetLastFrameDrawStats() { return gPartLastFrame; }

void partEndDrawFrame()
{
    gPartLastFrame = gPartFrame;
    gPartFrame = partDRAW_STATS();
}

int32_t partBuildBatches(const partDRAW_PASS& pass, partBATCH_RECORD& record, int32_t maxBatches, int32_t maxIndices)
{
    gPartLastBuild = partDRAW_STATS();
    if (!pass.driver || pass.view < 0 || pass.view >= partDRAW_VIEWS || pass.mode < 0 || pass.mode >= partDRAW_GROUPS)
        return 0;
    PART_GATHER gather(pass);
    for (int32_t thread = 0; thread < partGetDrawListThreads(); ++thread)
        for (partEMITTER* emitter : partGetDrawList(pass.view, pass.mode, thread))
            if (!emitter->IsDrawSuppressed()) {
                partResolveLightVisibility(*emitter, pass.view);
                gather.Add(*emitter);
            }
    if (gather.Entries().empty())
        return 0;
    gather.Order();
    PART_BUILDER builder(pass, record, maxBatches, maxIndices);
    if (!builder.CanDraw()) {
        record.Reset();
        return 0;
    }
    for (const PART_ENTRY& entry : gather.Entries())
        builder.Add(entry);
    builder.Flush();
    const int32_t drawn = builder.Drawn();
    gPartLastBuild = partDRAW_STATS{gather.Emitters(), drawn, builder.Groups(), builder.Draws()};
    gPartFrame.emitters += gPartLastBuild.emitters;
    gPartFrame.particles += drawn;
    gPartFrame.groups += gPartLastBuild.groups;
    gPartFrame.draws += gPartLastBuild.draws;
    sfxGetEmitterTable().drawnParticles[pass.view].fetch_add(drawn, std::memory_order_relaxed);
    return drawn;
}
