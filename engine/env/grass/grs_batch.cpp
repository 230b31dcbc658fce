#include "engine/env/grass/grs_batch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/col/cdt_domain_volume.h"
#include "engine/env/grass/grs_generate.h"
#include "engine/env/grass/grs_rect.h"
#include "engine/env/grass/grs_types.h"
#include "engine/env/vis_domain.h"
#include "engine/env/vis_system.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/obj/m3d_object.h"

namespace {

// Radians to the packed byte: 255 / 2 pi.
constexpr float kAngleToByte = 40.58451f;
constexpr float kScaleToByte = 25.5f;
// Size a domain must be below to take an instance.
constexpr float kNoDomainSize = 2000000.0f;
// A batch's height above its highest instance.
constexpr float kBatchHeadroom = 2.0f;
constexpr int32_t kMaxDomains = 256;

uint8_t ToByte(float v, float most) { return uint8_t(std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, most)); }

float Axis(const m3dV& p, int32_t axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

// One coordinate's code between lo and hi (whole units, lo < hi for a
// non-empty range): -32768..32767, rounded half away from zero.
int16_t QuantiseAxis(float x, float lo, float hi)
{
    const float t = hi > lo ? (x - lo) / (hi - lo) : 0.0f;
    const float code = std::isnan(t) ? 0.0f : std::clamp(t, 0.0f, 1.0f) * 65535.0f;
    // code - whole is exact in this range.
    int32_t whole = int32_t(code);
    if (code - float(whole) >= 0.5f)
        ++whole;
    return int16_t(whole - 32768);
}

// A colour as ARGB bytes (grsPackColour).
uint32_t PackArgb(const float colour[4], float lightMapScale)
{
    float r = colour[0], g = colour[1], b = colour[2];
    const float m = std::max(r, std::max(g, b));
    float a = m;
    if (m > 0.0f && lightMapScale > 0.0f) {
        const float w = 1.0f / std::sqrt(m * lightMapScale);
        r *= w;
        g *= w;
        b *= w;
        a = m * w;
    }
    auto byte = [](float v) { return uint32_t(ToByte(v * 255.0f, 255.0f)); };
    return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}

// Every field of a batch but its instances, packed stream and box.
grsBATCH CopyParameters(const grsBATCH& from)
{
    grsBATCH to;
    to.flags = from.flags;
    to.type = from.type;
    to.fadeStart = from.fadeStart;
    to.fadeEnd = from.fadeEnd;
    to.lodMul = from.lodMul;
    to.lodAdd = from.lodAdd;
    to.lodPow = from.lodPow;
    std::copy(from.anim, from.anim + 5, to.anim);
    to.droScale = from.droScale;
    to.source = from.source;
    return to;
}

void TakeParameters(grsBATCH& batch, const grsPLACEMENT& p)
{
    batch.lodMul = p.lodMul;
    batch.lodAdd = p.lodAdd;
    batch.lodPow = p.lodPow;
    batch.droScale = p.droScale;
    std::copy(p.anim, p.anim + 5, batch.anim);
    const struct {
        bool on;
        uint8_t bit;
    } flags[] = {{p.isWindAffected, grsBATCH_WIND},
                 {p.volume, grsBATCH_VOLUME},
                 {p.isDoubleSided, grsBATCH_DOUBLE_SIDED},
                 {p.isApplySSAO, grsBATCH_SSAO},
                 {p.isCastShadows, grsBATCH_SHADOWS}};
    for (const auto& f : flags)
        batch.flags = f.on ? uint8_t(batch.flags | f.bit) : uint8_t(batch.flags & ~f.bit);
    if (p.ownFade) {
        batch.fadeStart = p.distFadeStart;
        batch.fadeEnd = p.distFadeEnd;
    } else {
        batch.fadeStart = std::max(batch.fadeStart, p.distFadeStart);
        batch.fadeEnd = std::max(batch.fadeEnd, p.distFadeEnd);
    }
}

void RecomputeBox(grsBATCH& batch)
{
    batch.box.Reset();
    for (const grsINSTANCE& instance : batch.instances)
        batch.box.AddPoint(instance.position);
}

int32_t LimitOfType(uint8_t type)
{
    const dsVECTOR<grsMESH*>& meshes = grsGetTypeTable().levelMeshes;
    return grsBatchLimit(type < meshes.Count() ? meshes[type] : nullptr);
}

// Splits the cell's instances in two halves along the longest side of
// their area-frame box (ties to the later axis).
void SplitCell(grsGEN_CONTEXT& context, int32_t cell)
{
    context.ResolveFrame();
    dsVECTOR<int32_t>& order = context.order;
    order.Clear();
    m3dBOX box;
    box.Reset();
    auto frame = [&](const grsINSTANCE& i) {
        return m3dV{m3dV::Dot(i.position, context.frameX), i.position.y, m3dV::Dot(i.position, context.frameZ)};
    };
    for (int32_t i = 0; i < context.instances.Count(); ++i)
        if (context.instances[i].cell == cell) {
            order.Push(i);
            box.AddPoint(frame(context.instances[i]));
        }
    const m3dV e = box.max - box.min;
    int32_t axis = 0;
    if (e.y >= e.x && e.y >= e.z)
        axis = 1;
    if (e.z >= e.x && e.z >= e.y)
        axis = 2;
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        return Axis(frame(context.instances[a]), axis) > Axis(frame(context.instances[b]), axis);
    });
    const int32_t moved = order.Count() / 2;
    const int16_t number = int16_t(context.cells.Count());
    grsCELL& added = context.cells.PushDefault();
    added.number = number;
    added.count = moved;
    context.cells[cell].count = order.Count() - moved;
    for (int32_t k = 0; k < moved; ++k)
        context.instances[order[k]].cell = number;
}

// Splits the domain batch in two along the longest side of its box (y over
// x and z over both only when strictly longer): the instances above the
// middle move to the new batch. When the middle parts nothing (all
// instances share the coordinate) the later half of the list moves, so that
// every split makes progress.
void SplitDomainBatch(dsVECTOR<grsBATCH>& list, int32_t index)
{
    grsBATCH added = CopyParameters(list[index]);
    grsBATCH& batch = list[index];
    const m3dV e = batch.box.max - batch.box.min;
    int32_t axis = 0;
    if (e.y > e.x)
        axis = 1;
    if (e.z > Axis(e, axis))
        axis = 2;
    const float middle = 0.5f * (Axis(batch.box.min, axis) + Axis(batch.box.max, axis));
    dsVECTOR<grsINSTANCE> kept;
    for (const grsINSTANCE& instance : batch.instances)
        (Axis(instance.position, axis) > middle ? added.instances : kept).Push(instance);
    if (kept.Count() == 0 || added.instances.Count() == 0) {
        kept.Clear();
        added.instances.Clear();
        const int32_t half = batch.instances.Count() / 2;
        for (int32_t i = 0; i < batch.instances.Count(); ++i)
            (i < half ? kept : added.instances).Push(batch.instances[i]);
    }
    batch.instances = kept;
    RecomputeBox(batch);
    RecomputeBox(added);
    list.Push(added);
}

float DomainSize(const cdtDOMAIN_VOLUME& volume)
{
    float area = 0.0f;
    for (int32_t t = 0; t < volume.GetTriangleCount(); ++t) {
        const m3dV2* c = volume.GetTriangles()[t].corner;
        area += 0.5f * std::fabs((c[1].u - c[0].u) * (c[2].v - c[0].v) - (c[2].u - c[0].u) * (c[1].v - c[0].v));
    }
    return area * (volume.yMax - volume.yMin);
}

}   // namespace

// --- batch records -------------------------------------------------------------------------

void grsBATCH::UpdateQuantBox()
{
    const float xs[4] = {origin[0], origin[0] + edgeA[0], origin[0] + edgeB[0], origin[0] + edgeA[0] + edgeB[0]};
    const float zs[4] = {origin[1], origin[1] + edgeA[1], origin[1] + edgeB[1], origin[1] + edgeA[1] + edgeB[1]};
    const float lo[3] = {*std::min_element(xs, xs + 4), std::min(minY, maxY), *std::min_element(zs, zs + 4)};
    const float hi[3] = {*std::max_element(xs, xs + 4), std::max(minY, maxY), *std::max_element(zs, zs + 4)};
    for (int32_t a = 0; a < 3; ++a) {
        // A file's floats may be anything: NaN gives 0, the rest is held to
        // the 16-bit range.
        const float l = std::isnan(lo[a]) ? 0.0f : std::clamp(std::floor(lo[a]), -32768.0f, 32766.0f);
        const float h = std::isnan(hi[a]) ? 0.0f : std::clamp(std::ceil(hi[a]), l + 1.0f, 32767.0f);
        quantMin[a] = int16_t(l);
        quantMax[a] = int16_t(h);
    }
    box.min = {lo[0], lo[1], lo[2]};
    box.max = {hi[0], hi[1], hi[2]};
}

void grsBATCH::Quantise(const m3dV& p, int16_t out[3]) const
{
    for (int32_t a = 0; a < 3; ++a)
        out[a] = QuantiseAxis(Axis(p, a), quantMin[a], quantMax[a]);
}

m3dV grsBATCH::Dequantise(const int16_t q[3]) const
{
    float v[3];
    for (int32_t a = 0; a < 3; ++a)
        v[a] = quantMin[a] + (float(q[a]) + 32768.0f) / 65535.0f * float(quantMax[a] - quantMin[a]);
    return {v[0], v[1], v[2]};
}

// --- batching ------------------------------------------------------------------------------

int32_t grsBatchLimit(const grsMESH* mesh)
{
    const m3dOBJECT* object = mesh ? mesh->object : nullptr;
    int32_t limit = grsBATCH_MAX_INSTANCES;
    if (object && object->vertexCount > 0)
        limit = std::min(limit, grsBATCH_MAX_VERTICES / object->vertexCount);
    if (object && object->faceCount > 0)
        limit = std::min(limit, grsBATCH_MAX_FACES / object->faceCount);
    return std::max(limit, 1);
}

void grsBatchGroup(grsGEN_CONTEXT& context, const grsGROUP& group, grsBATCH_LIST& batches)
{
    if (context.instances.Count() == 0)
        return;
    const int32_t limit = grsBatchLimit(group.mesh);
    const int32_t faces = group.mesh && group.mesh->object ? group.mesh->object->faceCount : 0;
    context.cells.Clear();
    grsCELL& all = context.cells.PushDefault();
    all.count = context.instances.Count();
    // Written only where it is not 0 already (instances start in cell 0):
    // a store just before the copy below would stall its reads.
    for (grsINSTANCE& instance : context.instances)
        if (instance.cell != 0)
            instance.cell = 0;
    for (bool split = true; split;) {
        split = false;
        for (int32_t c = 0; c < context.cells.Count() && !split; ++c)
            if (context.cells[c].count > limit) {
                SplitCell(context, c);
                split = true;
            }
    }
    const int32_t first = batches.Count();
    const int32_t index = grsMeshIndex(group.mesh);
    for (grsCELL& cell : context.cells) {
        cell.faces = cell.count * faces;
        grsBATCH& batch = batches.PushDefault();
        batch.type = uint8_t(index >= 0 && index < 256 ? index : 0);
        batch.source = group.area ? group.area->nodeIndex : -1;
        batch.instances.Reserve(cell.count);
    }
    // Taking one placement's parameters twice running changes nothing, so
    // a run of instances of one placement into one batch takes them once.
    const grsPLACEMENT* lastPlacement = nullptr;
    int32_t lastCell = -1;
    for (const grsINSTANCE& instance : context.instances) {
        grsBATCH& batch = batches[first + instance.cell];
        // The copy is marked shown, not the instance before the copy: a
        // byte written just before the whole record is read stalls the read.
        batch.instances[batch.instances.Push(instance)].hidden = 0;
        if (instance.placement && (instance.placement != lastPlacement || instance.cell != lastCell))
            TakeParameters(batch, *instance.placement);
        lastPlacement = instance.placement;
        lastCell = instance.cell;
    }
}

void grsSplitByDomain(grsBATCH_LIST& batches)
{
    // The domains that take instances, with their sizes.
    struct DOMAIN_BATCHES {
        const visDOMAIN* domain;
        int32_t bit;
        float size;
        dsVECTOR<grsBATCH> batches;
    };
    dsVECTOR<DOMAIN_BATCHES> domains;
    if (const visSYSTEM* system = visFindSystem()) {
        const dsVECTOR<gsDOMAIN*>& list = system->GetDomains();
        for (int32_t j = 0; j < list.Count() && j < kMaxDomains; ++j) {
            const auto* domain = static_cast<const visDOMAIN*>(list[j]);
            if (domain && (domain->GetDescFlags() & visDOM_INCLUDE_ANIM))
                domains.Push(DOMAIN_BATCHES{domain, j, DomainSize(domain->GetVolume()), {}});
        }
    }
    for (int32_t i = 0; i < batches.Count();) {
        grsBATCH& batch = batches[i];
        // Without a domain every instance stays where it is.
        if (domains.IsEmpty()) {
            if (batch.instances.Count() == 0)
                batches.Erase(i);
            else
                ++i;
            continue;
        }
        dsVECTOR<grsINSTANCE> kept;
        for (const grsINSTANCE& instance : batch.instances) {
            DOMAIN_BATCHES* best = nullptr;
            float bestSize = kNoDomainSize;
            for (DOMAIN_BATCHES& d : domains)
                if (d.size < bestSize && d.domain->GetVolume().ContainsPoint(instance.position, nullptr)) {
                    best = &d;
                    bestSize = d.size;
                }
            if (!best) {
                kept.Push(instance);
                continue;
            }
            grsBATCH* target = nullptr;
            for (grsBATCH& b : best->batches)
                if (b.type == batch.type && !target)
                    target = &b;
            if (!target) {
                target = &best->batches[best->batches.Push(CopyParameters(batch))];
                target->box.Reset();
            }
            target->instances.Push(instance);
            target->box.AddPoint(instance.position);
        }
        batch.instances = kept;
        if (batch.instances.Count() == 0)
            batches.Erase(i);
        else
            ++i;
    }
    for (DOMAIN_BATCHES& d : domains) {
        for (bool split = true; split;) {
            split = false;
            for (int32_t b = 0; b < d.batches.Count(); ++b) {
                const grsBATCH& batch = d.batches[b];
                const m3dV e = batch.box.max - batch.box.min;
                if (batch.instances.Count() >= 2 && (batch.instances.Count() >= LimitOfType(batch.type) ||
                                                     std::max(e.x, e.z) >= grsDOMAIN_BATCH_EXTENT)) {
                    SplitDomainBatch(d.batches, b);
                    split = true;
                }
            }
        }
        for (grsBATCH& batch : d.batches)
            batches.Push(batch);
    }
    for (grsBATCH& batch : batches) {
        for (const DOMAIN_BATCHES& d : domains)
            for (const grsINSTANCE& instance : batch.instances)
                if (d.domain->GetVolume().ContainsPoint(instance.position, nullptr)) {
                    batch.domainMask[d.bit >> 5] |= 1u << (d.bit & 31);
                    break;
                }
        grsPackBatch(batch);
    }
}

uint32_t grsPackColour(const float colour[4], float lightMapScale) { return PackArgb(colour, lightMapScale); }

void grsPackBatch(grsBATCH& batch)
{
    const int32_t n = batch.instances.Count();
    // The positions' scratch keeps its room between batches (main thread).
    static dsVECTOR<m3dV>* const scratch = new dsVECTOR<m3dV>;
    dsVECTOR<m3dV>& points = *scratch;
    points.Clear();
    points.Reserve(n);
    float low = 0.0f, high = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        const m3dV& p = batch.instances[i].position;
        points.Push(p);
        low = i == 0 ? p.y : std::min(low, p.y);
        high = i == 0 ? p.y : std::max(high, p.y);
    }
    const grsRECT rect = grsMinAreaRect(points.Data(), n);
    const dsVECTOR<grsMESH*>& meshes = grsGetTypeTable().levelMeshes;
    const float r = batch.type < meshes.Count() && meshes[batch.type] ? meshes[batch.type]->radius : 0.0f;
    m3dV a{rect.edgeA.u, 0.0f, rect.edgeA.v}, b{rect.edgeB.u, 0.0f, rect.edgeB.v};
    if (!a.Normalize())
        a = {1.0f, 0.0f, 0.0f};
    if (!b.Normalize())
        b = m3dV{-a.z, 0.0f, a.x};
    batch.origin[0] = rect.origin.u - r * (a.x + b.x);
    batch.origin[1] = rect.origin.v - r * (a.z + b.z);
    batch.edgeA[0] = rect.edgeA.u + 2.0f * r * a.x;
    batch.edgeA[1] = rect.edgeA.v + 2.0f * r * a.z;
    batch.edgeB[0] = rect.edgeB.u + 2.0f * r * b.x;
    batch.edgeB[1] = rect.edgeB.v + 2.0f * r * b.z;
    batch.minY = low;
    batch.maxY = high + kBatchHeadroom;
    batch.UpdateQuantBox();
    batch.packed.Clear();
    batch.packed.Reserve(n);
    batch.count = uint16_t(std::min(n, 65535));
    batch.streamOffset = -1;
    // The quantisation box's bounds, read once for the whole batch.
    float lo[3], hi[3];
    for (int32_t a = 0; a < 3; ++a) {
        lo[a] = batch.quantMin[a];
        hi[a] = batch.quantMax[a];
    }
    // Neighbouring instances mostly share their light colour: the last
    // colour packed is kept (the same bits pack the same).
    float lastColour[4] = {};
    uint32_t lastArgb = 0;
    bool haveLast = false;
    for (int32_t i = 0; i < batch.count; ++i) {
        const grsINSTANCE& in = batch.instances[i];
        grsPACKED_INSTANCE& out = batch.packed.PushDefault();
        if (!haveLast || std::memcmp(in.colour, lastColour, sizeof lastColour) != 0) {
            lastArgb = PackArgb(in.colour, 1.0f);
            std::memcpy(lastColour, in.colour, sizeof lastColour);
            haveLast = true;
        }
        out.colour = lastArgb;
        out.position[0] = QuantiseAxis(in.position.x, lo[0], hi[0]);
        out.position[1] = QuantiseAxis(in.position.y, lo[1], hi[1]);
        out.position[2] = QuantiseAxis(in.position.z, lo[2], hi[2]);
        out.tilt = ToByte(in.tilt * kAngleToByte, 255.0f);
        out.azimuth = ToByte(in.azimuth * kAngleToByte, 255.0f);
        out.scale = ToByte(in.scale * kScaleToByte, 255.0f);
        out.state = uint8_t(ToByte(in.shade * 127.0f, 127.0f) | (in.hidden == 0 ? grsSTATE_VISIBLE : 0));
        out.seed = grsInstanceSeed(out);
    }
    batch.instances = dsVECTOR<grsINSTANCE>();
}

namespace {
// The sequence's start: any fixed value; this one is the grass's.
constexpr uint32_t kGrassRandSeed = 0x67727373u;
m3dRAND gGrassRand{kGrassRandSeed};
}   // namespace

uint16_t grsInstanceSeed(const grsPACKED_INSTANCE& instance)
{
    // The visible flag is left out: a stored block's instances come back
    // visible whatever they were.
    uint64_t h = uint64_t(uint16_t(instance.position[0])) | uint64_t(uint16_t(instance.position[1])) << 16 |
                 uint64_t(uint16_t(instance.position[2])) << 32 | uint64_t(instance.tilt) << 48 |
                 uint64_t(instance.azimuth) << 56;
    h ^= (uint64_t(instance.scale) | uint64_t(instance.colour) << 8 |
          uint64_t(instance.state & ~grsSTATE_VISIBLE) << 40) *
         0x9E3779B97F4A7C15ull;
    // The 64-bit finaliser of a well-known mixing hash.
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB3F2E2C6CFEBull;
    h ^= h >> 33;
    return uint16_t(h & 0x7FFF);
}

m3dRAND& grsRand() { return gGrassRand; }

void grsSeedRand() { gGrassRand.state = kGrassRandSeed; }
