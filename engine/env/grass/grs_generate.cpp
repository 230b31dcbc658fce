#include "engine/env/grass/grs_generate.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_result.h"
#include "engine/col/cdt_world.h"
#include "engine/env/grass/grs_rect.h"
#include "engine/env/grass/grs_types.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_scene.h"
#include "engine/proptext/obj_prop_text.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_getters.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_mtl_layer.h"

namespace {

// The drop ray's filter: the level's own collision, strictly hidden objects
// refused.
constexpr uint32_t kDropQueryFlags = CDTQ_NO_INSTANCES | CDTQ_STRICT_HIDDEN;
constexpr uint64_t kDropTypeMask = (uint64_t(0xC0) << 32) | 0x4000FBFu;
// Volume grids coarser than this density use the step kVolumeCoarseStep.
constexpr float kVolumeLeastDensity = 0.001f;
constexpr float kVolumeCoarseStep = 1000.0f;
constexpr int32_t kMaxTreeDepth = 256;
// The most instances (or sampled faces) reserved ahead of a scatter.
constexpr int32_t kReserveMostInstances = 1 << 16;

float Uniform() { return grsRand().NextFloat(); }

// Visits node and its subtree depth-first (node, then each child in order).
template <typename F>
void Walk(m3dOBJECT* node, F&& visit, int32_t depth = 0)
{
    if (!node || depth > kMaxTreeDepth)
        return;
    visit(node);
    m3dOBJECT* child = node->firstChild;
    while (child) {
        Walk(child, visit, depth + 1);
        child = child->nextSibling;
        if (child == node->firstChild)
            break;
    }
}

bool WorldCorner(const m3dOBJECT& object, int32_t face, int32_t corner, m3dV& out)
{
    if (!object.GetVertex(object.GetFaceVertexIndex(face, corner), out))
        return false;
    object.GetWorld().TransformPoint(out);
    return true;
}

// Whether the hit lies on a face whose part's first base layer has a listed
// texture.
bool HitOnListedTexture(const cdtRESULT& hit)
{
    if (!(hit.flags & cdtKIND_FACE))
        return false;
    const m3dOBJECT* object = hit.GetObject();
    const m3dGEOM_PARTS* parts = object ? object->GetParts() : nullptr;
    const int32_t part = object ? object->PartOfFace(hit.GetFace()) : -1;
    if (!parts || part < 0 || part >= parts->count || !parts->items[part])
        return false;
    vidMTL_LAYERS& layers = parts->items[part]->layers;
    const vidMTL_LAYER* base = layers.FindByKind(0);
    for (int32_t t = 0; base && t < 4; ++t)
        if (base->texture[t] && grsIsTextureListed(base->texture[t]->GetName().CStr()))
            return true;
    return false;
}

// The face facts a drop needs, kept for the faces one scatter hits again
// and again (the level does not change while it runs): the hit face's
// normal, its slope (degrees from up) and whether its part carries a listed
// texture. Only static mesh faces are kept; any other hit is asked afresh.
class FACE_FACTS {
public:
    // Whether the scatter asks for the listed texture stays the same for
    // all its drops.
    explicit FACE_FACTS(bool wantListed) : m_wantListed(wantListed) {}

    // The face's note whether it has no surface sample (grsAddInstance);
    // null for a hit not kept.
    bool* Get(const cdtRESULT& hit, float& slope, bool& listed)
    {
        const bool keep = !hit.instance && (hit.flags & cdtKIND_FACE);
        if (keep)
            for (int32_t i = 0; i < m_count; ++i) {
                ENTRY& e = m_entries[i];
                if (e.index == hit.index && e.face == hit.face && e.flags == hit.flags) {
                    slope = e.slope;
                    listed = e.listed;
                    return &e.noSample;
                }
            }
        listed = m_wantListed && HitOnListedTexture(hit);
        m3dV normal;
        hit.GetNormal(normal);
        slope = m3dV::AngleDeg(normal, m3dV{0.0f, 1.0f, 0.0f});
        if (!keep)
            return nullptr;
        ENTRY& e = m_entries[m_next];
        e = ENTRY{hit.index, hit.face, hit.flags, slope, listed, false};
        m_next = (m_next + 1) % kSlots;
        m_count = std::min(m_count + 1, kSlots);
        return &e.noSample;
    }

private:
    static constexpr int32_t kSlots = 16;
    struct ENTRY {
        int32_t index = 0;
        int32_t face = 0;
        uint32_t flags = 0;
        float slope = 0.0f;
        bool listed = false;
        bool noSample = false;
    };
    bool m_wantListed;
    ENTRY m_entries[kSlots];
    int32_t m_count = 0;
    int32_t m_next = 0;
};

// Whether the segment from p to q crosses the triangle.
bool SegmentCrosses(const m3dV& p, const m3dV& q, const m3dV& a, const m3dV& b, const m3dV& c)
{
    const m3dV d = q - p, e1 = b - a, e2 = c - a;
    const m3dV h = m3dV::Cross(d, e2);
    const float det = m3dV::Dot(e1, h);
    if (std::fabs(det) < 1e-12f)
        return false;
    const m3dV s = p - a;
    const float u = m3dV::Dot(s, h) / det;
    if (u < 0.0f || u > 1.0f)
        return false;
    const m3dV qv = m3dV::Cross(s, e1);
    const float v = m3dV::Dot(d, qv) / det;
    if (v < 0.0f || u + v > 1.0f)
        return false;
    const float t = m3dV::Dot(e2, qv) / det;
    return t >= 0.0f && t <= 1.0f;
}

// The inside test of a closed mesh in its own space: an odd number of
// faces crossed on the way from the point to outside.
bool InsideMesh(const m3dOBJECT& object, const m3dV& point, const m3dV& outside)
{
    int32_t crossings = 0;
    for (int32_t f = 0; f < object.faceCount; ++f) {
        m3dV v[3];
        bool ok = true;
        for (int32_t c = 0; c < 3 && ok; ++c)
            ok = object.GetVertex(object.GetFaceVertexIndex(f, c), v[c]);
        if (ok && SegmentCrosses(point, outside, v[0], v[1], v[2]))
            ++crossings;
    }
    return (crossings & 1) != 0;
}

// The area frame: the axes of the minimum-area rectangle around the
// object's world vertices.
void SetAreaFrame(grsGEN_CONTEXT& context, const m3dOBJECT& object)
{
    dsVECTOR<m3dV> points;
    points.Reserve(std::max(object.vertexCount, 0));
    for (int32_t i = 0; i < object.vertexCount; ++i) {
        m3dV p;
        if (object.GetVertex(i, p)) {
            object.GetWorld().TransformPoint(p);
            points.Push(p);
        }
    }
    const grsRECT rect = grsMinAreaRect(points.Data(), points.Count());
    m3dV x{rect.edgeA.u, 0.0f, rect.edgeA.v}, z{rect.edgeB.u, 0.0f, rect.edgeB.v};
    context.frameX = x.Normalize() ? x : m3dV{1.0f, 0.0f, 0.0f};
    context.frameZ = z.Normalize() ? z : m3dV{0.0f, 0.0f, 1.0f};
}

// The index of the section's own key of that name; -1 when it has none.
// Key names are unique in a section and a look-up finds own keys before
// links and parents, so the value there is what the look-up would give.
int32_t OwnKey(const psSECTION& section, const char* name)
{
    for (int32_t i = 0; i < section.Count(); ++i) {
        const char* key = section.GetKeyName(i).GetStr();
        if (key && key[0] == name[0] && std::strcmp(key, name) == 0)
            return i;
    }
    return -1;
}

// psSECTION::HasKey, an own key read where it stands.
bool OwnOrFoundKey(const psSECTION& section, const char* name)
{
    const int32_t i = OwnKey(section, name);
    return i >= 0 ? !section.GetValueAt(i).IsEmpty() : section.HasKey(name);
}

float FaceArea(const m3dV& a, const m3dV& b, const m3dV& c) { return 0.5f * m3dV::Cross(b - a, c - a).Length(); }

// Algorithm of one object of an area: its plantings, groups and scatter.
void GenerateFor(grsGEN_CONTEXT& context, m3dOBJECT& object, const psSECTION& description, bool volume)
{
    const psSECTION grass = description.GetSectionDef("Grass");
    if (grass.IsNull() || grass.Count() == 0 || !m3dOBJECT::HasFaces(&object))
        return;
    grsSURFACE_SAMPLER& sampler = context.sampler;
    sampler.Build(object);
    const int32_t first = context.placements.Count();
    for (int32_t k = 0; k < grass.Count(); ++k) {
        const psSECTION planting = psSECTION::FromData(grass.GetValueAt(k));
        if (planting.IsNull())
            continue;
        // A planting's keys are mostly its own: those are read where they
        // stand, the rest looked up (links, parents).
        const int32_t typeKey = OwnKey(planting, "type");
        psARRAY types;
        if (!(typeKey >= 0 ? psDataToArray(planting.GetValueAt(typeKey), types) : planting.ReadArray("type", types)) ||
            types.IsNull())
            continue;
        const int32_t densityKey = OwnKey(planting, "density");
        float density = 0.0f;
        const bool hasDensity = densityKey >= 0 ? psDataToFloat(planting.GetValueAt(densityKey), density)
                                                : planting.GetFloat("density", density);
        const bool ownFade = OwnOrFoundKey(planting, "distFadeStart") || OwnOrFoundKey(planting, "distFadeEnd");
        grsPLACEMENT record;
        for (int32_t t = 0; t < types.Count(); ++t) {
            const dsSTRING name = types.GetString(t, dsSTRING(""));
            grsMESH* mesh = grsFindMesh(name.CStr());
            if (!mesh || !hasDensity)
                continue;
            if (context.placements.Count() >= grsMAX_PLACEMENTS)
                break;
            record.mesh = mesh;
            record.density = density;
            record.attempts = std::max(1, int32_t(std::clamp(density * sampler.GetArea(), 0.0f, 2.0e9f)));
            record.Read(mesh->object->params);
            record.Read(planting);
            record.ownFade = ownFade;
            context.placements.Push(record);
        }
    }
    context.groups.Clear();
    context.groups.Reserve(grsGetTypeTable().levelMeshes.Count());
    for (int32_t i = first; i < context.placements.Count(); ++i) {
        grsPLACEMENT* placement = &context.placements[i];
        grsGROUP* group = nullptr;
        for (grsGROUP& g : context.groups)
            if (g.mesh == placement->mesh)
                group = &g;
        if (!group) {
            group = &context.groups.PushDefault();
            group->mesh = placement->mesh;
        }
        if (group->count < grsMAX_GROUP_PLACEMENTS)
            group->placements[group->count++] = placement;
    }
    // The frame note names this area only while its generation runs.
    context.frameArea = nullptr;
    if (context.groups.Count() == 0)
        return;
    context.frameArea = &object;
    for (grsGROUP& group : context.groups) {
        group.area = &object;
        for (int32_t i = 0; i < group.count; ++i) {
            if (volume)
                grsScatterVolume(context, *group.placements[i], object);
            else
                grsScatterSurface(context, *group.placements[i], object, sampler);
        }
        grsBatchGroup(context, group, *context.batches);
        context.instances.Clear();
    }
}

}   // namespace

void grsGEN_CONTEXT::Reset()
{
    placements.Clear();
    groups.Clear();
    instances.Clear();
    cells.Clear();
    order.Clear();
    frameX = {1.0f, 0.0f, 0.0f};
    frameZ = {0.0f, 0.0f, 1.0f};
    frameArea = nullptr;
    batches = nullptr;
}

void grsGEN_CONTEXT::ResolveFrame()
{
    if (!frameArea)
        return;
    SetAreaFrame(*this, *frameArea);
    frameArea = nullptr;
}

// --- placements ------------------------------------------------------------------------

void grsPLACEMENT::Read(const psSECTION& section)
{
    if (section.IsNull())
        return;
    struct FLOAT_KEY {
        const char* key;
        float grsPLACEMENT::*field;
    };
    static const FLOAT_KEY kFloats[] = {
        {"scaleMin", &grsPLACEMENT::scaleMin},
        {"scaleMax", &grsPLACEMENT::scaleMax},
        {"scaleMinBoundary", &grsPLACEMENT::scaleMinBoundary},
        {"angleRandMax", &grsPLACEMENT::angleRandMax},
        {"distBoundaryMaxDensity", &grsPLACEMENT::distBoundaryMaxDensity},
        {"distBoundaryGamma", &grsPLACEMENT::distBoundaryGamma},
        {"normalFadeStart", &grsPLACEMENT::normalFadeStart},
        {"normalFadeEnd", &grsPLACEMENT::normalFadeEnd},
        {"distFadeStart", &grsPLACEMENT::distFadeStart},
        {"distFadeEnd", &grsPLACEMENT::distFadeEnd},
        {"lodMul", &grsPLACEMENT::lodMul},
        {"lodAdd", &grsPLACEMENT::lodAdd},
        {"lodPow", &grsPLACEMENT::lodPow},
        {"droScale", &grsPLACEMENT::droScale},
    };
    struct BOOL_KEY {
        const char* key;
        bool grsPLACEMENT::*field;
    };
    static const BOOL_KEY kBools[] = {
        {"isAlignSurfNormal", &grsPLACEMENT::isAlignSurfNormal},
        {"isUseExcludeTexList", &grsPLACEMENT::isUseExcludeTexList},
        {"isWindAffected", &grsPLACEMENT::isWindAffected},
        {"isDoubleSided", &grsPLACEMENT::isDoubleSided},
        {"isApplySSAO", &grsPLACEMENT::isApplySSAO},
        {"isCastShadows", &grsPLACEMENT::isCastShadows},
    };
    static const char* const kAnim[5] = {"scale", "scaleVertical", "speed", "falloffStart", "falloffEnd"};
    constexpr uint32_t kFloatCount = sizeof kFloats / sizeof kFloats[0];
    constexpr uint32_t kBoolCount = sizeof kBools / sizeof kBools[0];
    constexpr uint32_t kAnimBit = kFloatCount + kBoolCount;
    static_assert(kAnimBit < 32, "one bit a key");
    const auto readAnim = [this](const psSECTION& wind) {
        for (int32_t a = 0; !wind.IsNull() && a < 5; ++a)
            wind.GetFloat(kAnim[a], anim[a]);
    };
    // The section's own keys, each read where it stands: key names are
    // unique in a section, so the key at i is the one a look-up of its name
    // would find first, and most sections set few keys.
    uint32_t own = 0;
    for (int32_t i = 0; i < section.Count(); ++i) {
        const char* name = section.GetKeyName(i).GetStr();
        if (!name)
            continue;
        // The first letter sorts out most names before the whole compare.
        for (uint32_t f = 0; f < kFloatCount; ++f)
            if (name[0] == kFloats[f].key[0] && std::strcmp(name, kFloats[f].key) == 0) {
                psDataToFloat(section.GetValueAt(i), this->*kFloats[f].field);
                own |= 1u << f;
            }
        for (uint32_t b = 0; b < kBoolCount; ++b) {
            if (name[0] != kBools[b].key[0] || std::strcmp(name, kBools[b].key) != 0)
                continue;
            int value = 0;
            if (psDataToBool(section.GetValueAt(i), value))
                this->*kBools[b].field = value != 0;
            own |= 1u << (kFloatCount + b);
        }
        if (std::strcmp(name, "animParams") == 0) {
            psSECTION wind;
            psDataToSection(section.GetValueAt(i), wind);
            readAnim(wind);
            own |= 1u << kAnimBit;
        }
    }
    // The other keys as the look-up past the own keys finds them: in a
    // linked section, or inherited through the parent (answered at once
    // where no section on that walk links another).
    for (uint32_t f = 0; f < kFloatCount; ++f)
        if (!(own & (1u << f)))
            section.GetFloat(kFloats[f].key, this->*kFloats[f].field, PS_FIND_SKIP_OWN);
    for (uint32_t b = 0; b < kBoolCount; ++b) {
        int value = 0;
        if (!(own & (1u << (kFloatCount + b))) && section.GetBool(kBools[b].key, value, PS_FIND_SKIP_OWN))
            this->*kBools[b].field = value != 0;
    }
    if (!(own & (1u << kAnimBit)))
        readAnim(section.GetSectionDef("animParams", PS_FIND_SKIP_OWN));
    if (!(anim[4] > anim[3]))
        anim[4] = anim[3] + 0.000001f;
}

// --- the surface sampler ----------------------------------------------------------------

void grsSURFACE_SAMPLER::Build(const m3dOBJECT& object)
{
    m_corners.Clear();
    m_sums.Clear();
    m_area = 0.0f;
    if (object.faceCount > 0) {
        m_corners.Reserve(3 * std::min(object.faceCount, kReserveMostInstances));
        m_sums.Reserve(std::min(object.faceCount, kReserveMostInstances));
    }
    for (int32_t f = 0; f < object.faceCount; ++f) {
        m3dV v[3];
        if (!WorldCorner(object, f, 0, v[0]) || !WorldCorner(object, f, 1, v[1]) || !WorldCorner(object, f, 2, v[2]))
            continue;
        const float area = FaceArea(v[0], v[1], v[2]);
        if (!(area > 0.0f))
            continue;
        for (const m3dV& c : v)
            m_corners.Push(c);
        m_area += area;
        m_sums.Push(m_area);
    }
}

bool grsSURFACE_SAMPLER::Pick(m3dV& out) const
{
    if (m_sums.Count() == 0)
        return false;
    const float at = Uniform() * m_area;
    const float* end = m_sums.Data() + m_sums.Count();
    const int32_t t =
        int32_t(std::min<ptrdiff_t>(std::upper_bound(m_sums.Data(), end, at) - m_sums.Data(), m_sums.Count() - 1));
    grsRand().NextPointInTriangle(&m_corners[3 * t], out);
    return true;
}

// --- scattering ---------------------------------------------------------------------------

void grsScatterSurface(grsGEN_CONTEXT& context, const grsPLACEMENT& placement, const m3dOBJECT& area,
                       const grsSURFACE_SAMPLER& sampler)
{
    // The open edges, when the thinning reaches any distance.
    m3dEDGE_TABLE edges;
    const bool border = placement.distBoundaryMaxDensity > 0.0f;
    if (border)
        area.BuildEdgeTable(edges);
    cdtFILTER filter(kDropQueryFlags, 0, kDropTypeMask);
    const m3dV down{0.0f, -1.0f, 0.0f};
    FACE_FACTS facts(placement.isUseExcludeTexList);
    // Most drops place a blade: room for them at once, within reason.
    context.instances.Reserve(context.instances.Count() + std::min(placement.attempts, kReserveMostInstances));
    // The query clears the record before each cast.
    cdtRESULT hit;
    for (int32_t attempt = 0; attempt < placement.attempts; ++attempt) {
        m3dV from;
        if (!sampler.Pick(from) || !cdtWORLD::CastRay(from, down, grsDROP_LENGTH, &filter, &hit))
            continue;
        float slope = 0.0f;
        bool listed = false;
        bool* noSample = facts.Get(hit, slope, listed);
        if (placement.isUseExcludeTexList && !listed)
            continue;
        if (!(slope < placement.normalFadeStart)) {
            if (slope > placement.normalFadeEnd)
                continue;
            const float span = placement.normalFadeEnd - placement.normalFadeStart;
            const float p = span > 0.0f ? 1.0f - (slope - placement.normalFadeStart) / span : 1.0f;
            if (!(Uniform() <= p))
                continue;
        }
        float d = 0.0f;
        if (!border || !area.NearestOpenEdge(edges, hit.point, placement.distBoundaryMaxDensity, true, d)) {
            grsAddInstance(context, placement, hit, grsNO_BORDER, noSample);
            continue;
        }
        const float m = placement.distBoundaryMaxDensity > 0.0f
                            ? std::clamp(d / placement.distBoundaryMaxDensity, 0.0f, 1.0f)
                            : 1.0f;
        if (std::pow(Uniform(), 1.0f / placement.distBoundaryGamma) <= m)
            grsAddInstance(context, placement, hit, d, noSample);
    }
}

void grsScatterVolume(grsGEN_CONTEXT& context, grsPLACEMENT& placement, const m3dOBJECT& area)
{
    const float step = placement.density > kVolumeLeastDensity ? 1.0f / placement.density : kVolumeCoarseStep;
    placement.volume = true;
    m3dBOX box;
    area.GetLocalBox(box);
    const m3dV outside = box.max + m3dV{1.0f, 1.0f, 1.0f};
    int32_t n[3];
    const float extent[3] = {box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z};
    for (int32_t a = 0; a < 3; ++a)
        n[a] = int32_t(std::clamp(extent[a] / step, 0.0f, 4096.0f)) + 1;
    const bool hasMatrix = !(area.flags & m3dOBJ_NO_MATRIX);
    for (int32_t i = 0; i < n[0]; ++i)
        for (int32_t j = 0; j < n[1]; ++j)
            for (int32_t k = 0; k < n[2]; ++k) {
                m3dV p{box.min.x + float(i) * step, box.min.y + float(j) * step, box.min.z + float(k) * step};
                p.x += (Uniform() - 0.5f) * step;
                p.y += (Uniform() - 0.5f) * step;
                p.z += (Uniform() - 0.5f) * step;
                if (!InsideMesh(area, p, outside))
                    continue;
                if (hasMatrix)
                    area.GetWorld().TransformPoint(p);
                cdtRESULT hit;
                hit.SetPoint(p);
                grsAddInstance(context, placement, hit, placement.distBoundaryMaxDensity);
            }
}

void grsAddInstance(grsGEN_CONTEXT& context, const grsPLACEMENT& placement, const cdtRESULT& hit, float d,
                    bool* noSample)
{
    m3dRAND& rand = grsRand();
    grsINSTANCE& instance = context.instances.PushDefault();
    instance.position = hit.point;
    if (placement.isAlignSurfNormal) {
        m3dV n, v;
        hit.GetNormal(n);
        rand.NextDirInCone(n, placement.angleRandMax, v);
        instance.tilt = m3dV::AngleDeg(v, m3dV{0.0f, 1.0f, 0.0f}) * m3dDEG_TO_RAD;
        float azimuth = m3dV::AngleDeg(m3dV{v.x, 0.0f, v.z}, m3dV{-1.0f, 0.0f, 0.0f});
        if (v.z > 0.0f)
            azimuth = -azimuth;
        if (azimuth < 0.0f)
            azimuth += 360.0f;
        instance.azimuth = azimuth * m3dDEG_TO_RAD;
    } else {
        instance.tilt = rand.NextFloatMax(placement.angleRandMax) * m3dDEG_TO_RAD;
        instance.azimuth = rand.NextFloatMax(360.0f) * m3dDEG_TO_RAD;
    }
    float alpha = 0.0f;
    if ((noSample && *noSample) || !hit.GetSurfaceSample(instance.colour, nullptr, nullptr, &alpha, nullptr)) {
        for (float& c : instance.colour)
            c = 1.0f;
        alpha = 0.0f;
        if (noSample)
            *noSample = true;
    }
    instance.shade = alpha;
    instance.random = rand.NextFloat();
    const float full = placement.distBoundaryMaxDensity;
    const float f = d >= full || !(full > 0.0f)
                        ? 1.0f
                        : placement.scaleMinBoundary + (1.0f - placement.scaleMinBoundary) * std::max(d, 0.0f) / full;
    instance.scale = std::max(0.01f, rand.NextFloatRange(placement.scaleMin, placement.scaleMax) * f);
    instance.hidden = 0;
    instance.placement = &placement;
}

// --- areas --------------------------------------------------------------------------------

bool grsIsGrassArea(const m3dOBJECT* object)
{
    if (!object || object->properties.Length() == 0)
        return false;
    objPROP_TEXT text(object->properties);
    return text.SelectBlock("domain", false) && text.IsValue("type", "grass");
}

void grsPlantArea(grsGEN_CONTEXT& context, m3dOBJECT* area)
{
    if (!area)
        return;
    dsSTRING record;
    psSECTION description = area->params;
    if (area->params.GetString("grassPS", record) && record.Length() > 0) {
        psLOADER* loader = psLOADER::Get();
        description = loader ? loader->LoadPakRecord(record.CStr(), "grass", "") : psSECTION();
    }
    const bool volume = area->params.GetBoolDef("isVolumeGrass", 0) != 0;
    Walk(area, [&](m3dOBJECT* node) {
        if (m3dOBJECT::HasFaces(node))
            GenerateFor(context, *node, description, volume);
    });
}

int32_t grsGenerate(grsBATCH_LIST& batches)
{
    batches.Clear();
    objSCENE* scene = objGetScene();
    if (!scene || !scene->staticRoot)
        return 0;
    grsSeedRand();
    // The working lists keep their room from one run to the next; nothing
    // in them outlives the run.
    static grsGEN_CONTEXT* const kept = new grsGEN_CONTEXT;
    grsGEN_CONTEXT& context = *kept;
    context.Reset();
    context.batches = &batches;
    Walk(scene->staticRoot, [&](m3dOBJECT* node) {
        if (grsIsGrassArea(node))
            grsPlantArea(context, node);
    });
    grsSplitByDomain(batches);
    return batches.Count();
}
