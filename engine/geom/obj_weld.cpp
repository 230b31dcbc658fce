// Vertex welding. The pass treats every face corner as a vertex of its own
// (as if the object were expanded to one vertex per corner) without
// building that expansion: a corner reads its attributes through its face
// index, and the new vertices copy the old vertex of the corner they were
// made from. The referenced vertices are grouped by position once; per
// part, each group keeps a list of slots {old vertex, new number} of the
// distinct vertices the part has made from it so far, and a corner either
// matches one of them or adds a slot. The slot lists of all groups lie in
// one array of one entry per corner (a group never has more slots than
// corners), and only the groups a part touched are emptied for the next.
#include "engine/geom/obj_weld.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/colgeom/cgm_face_order.h"
#include "engine/colgeom/cgm_search.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"

namespace {

// Positions within this distance of a group's first position join it.
constexpr float kWeldGroupTolerance = 0.001f;
// The limits of objVerticesEqual.
constexpr float kWeldPositionLimit = 0.005f;
constexpr int32_t kWeldColourLimit = 3;
constexpr float kWeldTexCoordLimit = 0.001f;
constexpr float kWeldChannelLimit = 1.0f / 256.0f;
constexpr float kWeldWeightLimit = 0.01f;
// The part records hold first vertex and vertex count in 16 bits.
constexpr int32_t kWeldPartFieldMax = 0xFFFF;
// 16-bit faces name at most this many vertices.
constexpr int64_t kWeldFace16Corners = 0xFFFF;

thread_local objWELD_REJECTS gWeldRejects;

struct WELD_SLOT {
    int32_t vertex;   // the old vertex the new one copies
    int32_t number;   // local to the part
};

// A run of faces welded together: a part's faces, or a stretch of faces
// outside every part (part -1).
struct WELD_RUN {
    int32_t firstFace;
    int32_t faceCount;
    int32_t part;   // index in the parts table
};

bool WeldNear(float a, float b, float limit) { return std::fabs(a - b) < limit; }

bool WeldHasColourSet(const m3dOBJECT& object, int32_t set)
{
    return object.GetStream(m3dSTREAM_INT_SET0 + set) || object.GetLayoutOffset(m3dLAYOUT_INT_SET0 << set) >= 0;
}

bool WeldColoursEqual(uint32_t a, uint32_t b)
{
    if (a == b)
        return true;
    for (int32_t shift = 0; shift < 32; shift += 8) {
        const int32_t ca = int32_t((a >> shift) & 0xFF), cb = int32_t((b >> shift) & 0xFF);
        if (std::abs(ca - cb) >= kWeldColourLimit)
            return false;
    }
    return true;
}

// The faces of the object in runs: the parts in table order (ranges cut at
// the face count), then each stretch of faces no part holds. False when two
// parts share a face.
bool WeldCollectRuns(const m3dOBJECT& object, std::vector<WELD_RUN>& runs)
{
    runs.clear();
    const m3dGEOM_PARTS* parts = object.GetParts();
    std::vector<uint8_t> held(size_t(object.faceCount), 0);
    for (int32_t p = 0; parts && p < parts->count; ++p) {
        const m3dGEOM_PART* part = parts->items[p];
        const int32_t first = std::min<int32_t>(part->firstFace, object.faceCount);
        const int32_t end = std::min<int32_t>(part->firstFace + part->faceCount, object.faceCount);
        for (int32_t f = first; f < end; ++f) {
            if (held[size_t(f)])
                return false;
            held[size_t(f)] = 1;
        }
        runs.push_back({first, end - first, p});
    }
    for (int32_t f = 0; f < object.faceCount;) {
        if (held[size_t(f)]) {
            ++f;
            continue;
        }
        int32_t end = f;
        while (end < object.faceCount && !held[size_t(end)])
            ++end;
        runs.push_back({f, end - f, -1});
        f = end;
    }
    return true;
}

}   // namespace

const objWELD_REJECTS& objGetWeldRejects() { return gWeldRejects; }

namespace {

// Where one plain element of every vertex lies: the element of vertex i
// is at base + i * stride. Null base: the object has no such element.
struct WELD_RAW {
    const uint8_t* base = nullptr;
    size_t stride = 0;
};

// One present element of the plain comparison: a 4-byte colour (floats 0)
// or floats within limit, and the reject count it adds to.
struct WELD_PLAIN_CHECK {
    WELD_RAW view;
    int32_t floats;
    float limit;
    int32_t objWELD_REJECTS::*rejects;
};

// The elements objVerticesEqual compares, looked up once per object: the
// accessors answer the same for every vertex index in range. When every
// present element is stored plainly (floats and 4-byte colours, in its own
// stream or the interleaved vertex), `plain` is set and the raw views are
// filled, so that the comparisons read the streams directly; compact forms
// go through the accessors.
struct WELD_ELEMENTS {
    bool colour[3];
    bool texCoord[5];
    bool wideSet[5];
    bool normal;
    bool plain;
    WELD_RAW position, colourRaw[3], texCoordRaw[5], wideRaw[5], normalRaw;
    // The present elements after the position, in comparison order: what
    // the plain comparison walks.
    WELD_PLAIN_CHECK checks[14];
    int32_t checkCount;
};

// The plain view of a set: its own stream (unless in compact form) or its
// place in the interleaved vertex (unless packed there). False for a
// compact form.
bool WeldPlainSet(const m3dOBJECT& object, const m3dGEOM_DESC& d, const void* stream, bool streamPacked,
                  size_t plainBytes, uint64_t layoutBit, uint64_t layoutPackedBit, WELD_RAW& out)
{
    if (stream) {
        if (streamPacked)
            return false;
        out = {static_cast<const uint8_t*>(stream), plainBytes};
        return true;
    }
    const int32_t offset = object.GetLayoutOffset(layoutBit);
    if (offset < 0 || !d.interleaved)
        return true;   // absent
    if (layoutPackedBit && (d.layoutFlags & layoutPackedBit))
        return false;
    out = {static_cast<const uint8_t*>(d.interleaved) + offset, size_t(d.interleavedStride)};
    return true;
}

bool WeldPlainViews(const m3dOBJECT& object, WELD_ELEMENTS& e)
{
    const m3dGEOM_DESC* d = object.GetDesc();
    if (!d || !d->positions || (d->format & (m3dFMT_QUANT_POSITIONS | m3dFMT_NORMAL_IN_POSITION)))
        return false;
    e.position = {static_cast<const uint8_t*>(d->positions), 12};
    for (int32_t set = 0; set < 3; ++set)
        if (!WeldPlainSet(object, *d, d->intSets[set], false, 4, m3dLAYOUT_INT_SET0 << set, 0, e.colourRaw[set]))
            return false;
    for (int32_t set = 0; set < 5; ++set) {
        if (!WeldPlainSet(object, *d, d->texCoords[set], (d->format & (m3dFMT_PACKED_TEXCOORD0 << set)) != 0, 8,
                          m3dLAYOUT_TEXCOORD0 << set, m3dLAYOUT_TEXCOORD_PACKED0 << set, e.texCoordRaw[set]) ||
            !WeldPlainSet(object, *d, d->vec4Sets[set], (d->format & (m3dFMT_PACKED_VEC4_SET0 << set)) != 0, 16,
                          m3dLAYOUT_VEC4_SET0 << set, m3dLAYOUT_VEC4_PACKED0 << set, e.wideRaw[set]))
            return false;
    }
    if (!WeldPlainSet(object, *d, d->normals, (d->format & m3dFMT_PACKED_NORMALS) != 0, 12, m3dLAYOUT_NORMAL,
                      m3dLAYOUT_NORMAL_PACKED, e.normalRaw))
        return false;
    // The views must agree with what the accessors report present.
    for (int32_t set = 0; set < 5; ++set)
        if (e.texCoord[set] != (e.texCoordRaw[set].base != nullptr) ||
            e.wideSet[set] != (e.wideRaw[set].base != nullptr))
            return false;
    if (e.normal != (e.normalRaw.base != nullptr))
        return false;
    e.checkCount = 0;
    for (int32_t set = 0; set < 3; ++set)
        if (e.colour[set])
            e.checks[e.checkCount++] = {e.colourRaw[set], 0, 0.0f, &objWELD_REJECTS::colour};
    for (int32_t set = 0; set < 5; ++set)
        if (e.texCoord[set])
            e.checks[e.checkCount++] = {e.texCoordRaw[set], 2, kWeldTexCoordLimit, &objWELD_REJECTS::texCoord};
    for (int32_t set = 0; set < 5; ++set)
        if (e.wideSet[set])
            e.checks[e.checkCount++] = {e.wideRaw[set], 4, kWeldChannelLimit, &objWELD_REJECTS::wideSet};
    if (e.normal)
        e.checks[e.checkCount++] = {e.normalRaw, 3, kWeldChannelLimit, &objWELD_REJECTS::normal};
    return true;
}

WELD_ELEMENTS WeldElementsOf(const m3dOBJECT& object)
{
    WELD_ELEMENTS e{};
    m3dV2 uv;
    float wide[4];
    m3dV normal;
    for (int32_t set = 0; set < 3; ++set)
        e.colour[set] = WeldHasColourSet(object, set);
    for (int32_t set = 0; set < 5; ++set) {
        e.texCoord[set] = object.GetStreamElem(set, 0, uv);
        e.wideSet[set] = object.GetVec4(set, 0, wide);
    }
    e.normal = object.GetNormal(0, normal);
    e.plain = object.vertexCount > 0 && WeldPlainViews(object, e);
    return e;
}

// The k-th float of element i of a plain view.
float WeldRawFloat(const WELD_RAW& view, int32_t i, int32_t k)
{
    float value;
    std::memcpy(&value, view.base + size_t(i) * view.stride + size_t(k) * 4, 4);
    return value;
}

bool WeldRawNear(const WELD_RAW& view, int32_t a, int32_t b, int32_t floats, float limit)
{
    for (int32_t k = 0; k < floats; ++k)
        if (!WeldNear(WeldRawFloat(view, a, k), WeldRawFloat(view, b, k), limit))
            return false;
    return true;
}

// objVerticesEqual of two vertices in range, on the plain views: the same
// tests in the same order as through the accessors.
bool WeldPlainVerticesEqual(const m3dOBJECT* object, const WELD_ELEMENTS& e, int32_t a, int32_t b)
{
    if (!WeldRawNear(e.position, a, b, 3, kWeldPositionLimit))
        return false;
    for (int32_t i = 0; i < e.checkCount; ++i) {
        const WELD_PLAIN_CHECK& check = e.checks[i];
        bool same;
        if (check.floats == 0) {
            // 0 when no buffer holds the set, as the accessor answers.
            uint32_t ca = 0, cb = 0;
            if (check.view.base) {
                std::memcpy(&ca, check.view.base + size_t(a) * check.view.stride, 4);
                std::memcpy(&cb, check.view.base + size_t(b) * check.view.stride, 4);
            }
            same = WeldColoursEqual(ca, cb);
        } else {
            same = WeldRawNear(check.view, a, b, check.floats, check.limit);
        }
        if (!same) {
            ++(gWeldRejects.*check.rejects);
            return false;
        }
    }
    if (object->flags & m3dOBJ_SKIN)
        for (int32_t slot = 0; slot < 4; ++slot)
            if (object->GetBoneIndex(a, slot) != object->GetBoneIndex(b, slot) ||
                !WeldNear(object->GetBoneWeight(a, slot), object->GetBoneWeight(b, slot), kWeldWeightLimit)) {
                ++gWeldRejects.bone;
                return false;
            }
    return true;
}

// objVerticesEqual of two vertices in range.
bool WeldVerticesEqual(const m3dOBJECT* object, const WELD_ELEMENTS& elements, int32_t a, int32_t b)
{
    if (elements.plain)
        return WeldPlainVerticesEqual(object, elements, a, b);
    m3dV pa, pb;
    if (!object->GetVertex(a, pa) || !object->GetVertex(b, pb) || !WeldNear(pa.x, pb.x, kWeldPositionLimit) ||
        !WeldNear(pa.y, pb.y, kWeldPositionLimit) || !WeldNear(pa.z, pb.z, kWeldPositionLimit))
        return false;

    for (int32_t set = 0; set < 3; ++set)
        if (elements.colour[set] && !WeldColoursEqual(object->GetIntSetValue(set, a), object->GetIntSetValue(set, b))) {
            ++gWeldRejects.colour;
            return false;
        }

    for (int32_t set = 0; set < 5; ++set) {
        m3dV2 ua, ub;
        if (elements.texCoord[set] && object->GetStreamElem(set, a, ua) && object->GetStreamElem(set, b, ub) &&
            (!WeldNear(ua.u, ub.u, kWeldTexCoordLimit) || !WeldNear(ua.v, ub.v, kWeldTexCoordLimit))) {
            ++gWeldRejects.texCoord;
            return false;
        }
    }

    for (int32_t set = 0; set < 5; ++set) {
        float wa[4], wb[4];
        if (!elements.wideSet[set] || !object->GetVec4(set, a, wa) || !object->GetVec4(set, b, wb))
            continue;
        for (int32_t k = 0; k < 4; ++k)
            if (!WeldNear(wa[k], wb[k], kWeldChannelLimit)) {
                ++gWeldRejects.wideSet;
                return false;
            }
    }

    m3dV na, nb;
    if (elements.normal && object->GetNormal(a, na) && object->GetNormal(b, nb) &&
        (!WeldNear(na.x, nb.x, kWeldChannelLimit) || !WeldNear(na.y, nb.y, kWeldChannelLimit) ||
         !WeldNear(na.z, nb.z, kWeldChannelLimit))) {
        ++gWeldRejects.normal;
        return false;
    }

    if (object->flags & m3dOBJ_SKIN)
        for (int32_t slot = 0; slot < 4; ++slot)
            if (object->GetBoneIndex(a, slot) != object->GetBoneIndex(b, slot) ||
                !WeldNear(object->GetBoneWeight(a, slot), object->GetBoneWeight(b, slot), kWeldWeightLimit)) {
                ++gWeldRejects.bone;
                return false;
            }
    return true;
}

}   // namespace

bool objVerticesEqual(const m3dOBJECT* object, int32_t faceA, int32_t cornerA, int32_t faceB, int32_t cornerB)
{
    if (!object)
        return false;
    const int32_t a = object->GetFaceVertexIndex(faceA, cornerA), b = object->GetFaceVertexIndex(faceB, cornerB);
    if (a < 0 || b < 0 || a >= object->vertexCount || b >= object->vertexCount)
        return false;
    return WeldVerticesEqual(object, WeldElementsOf(*object), a, b);
}

namespace {

// The working arrays of the pass, kept across the objects of a tree so that
// their memory is reused rather than allocated and faulted in per object.
struct WELD_SCRATCH {
    std::vector<WELD_RUN> runs;
    std::vector<int32_t> cornerVertex, usedIndex, positionGroup, cornerGroup, slotStart, slotsFilled, touched, newToOld,
        newCorners, permuted;
    std::vector<m3dV> positions;
    std::vector<WELD_SLOT> slots;
    std::vector<int8_t> selfEqual;
    dsVECTOR<uint32_t> local, ordered;
    dsVECTOR<int32_t> remap;
    cgmSEARCH_VLIST search{0, 3};
};

bool WeldObjectWith(m3dOBJECT* object, WELD_SCRATCH& w)
{
    if (!object)
        return false;
    gWeldRejects = objWELD_REJECTS();
    if (object->vertexCount <= 0 || object->faceCount <= 0)
        return true;

    std::vector<WELD_RUN>& runs = w.runs;
    if (!WeldCollectRuns(*object, runs))
        return false;
    // What the expansion to one vertex per corner would refuse: more
    // corners than 16-bit faces can name (unless already one vertex per
    // corner), or a corner naming no vertex.
    const int64_t corners = 3 * int64_t(object->faceCount);
    if (corners > INT32_MAX ||
        (!object->HasAnyFlag64(m3dFMT_FACES32) && !object->IsUnwelded() && corners > kWeldFace16Corners))
        return false;
    const int32_t cornerCount = int32_t(corners);
    std::vector<int32_t>& cornerVertex = w.cornerVertex;
    cornerVertex.resize(size_t(cornerCount));
    // The face buffer read directly (as GetFaceVertexIndex does, in its
    // width): the pass reads and writes every corner.
    const bool faces32 = object->HasAnyFlag64(m3dFMT_FACES32);
    const void* faces = object->GetStream(m3dSTREAM_FACES);
    if (!faces)
        return false;
    for (int32_t i = 0; i < cornerCount; ++i) {
        const int32_t v = faces32 ? static_cast<const int32_t*>(faces)[i] : static_cast<const uint16_t*>(faces)[i];
        if (v < 0 || v >= object->vertexCount)
            return false;
        cornerVertex[size_t(i)] = v;
    }

    // Weld groups over the positions of the vertices the faces use (a
    // vertex no face uses must not join groups).
    std::vector<int32_t>& usedIndex = w.usedIndex;
    usedIndex.assign(size_t(object->vertexCount), -1);
    std::vector<m3dV>& positions = w.positions;
    positions.clear();
    for (const int32_t v : cornerVertex)
        if (usedIndex[size_t(v)] < 0) {
            usedIndex[size_t(v)] = int32_t(positions.size());
            positions.emplace_back();
            if (!object->GetVertex(v, positions.back()))
                return false;
        }
    cgmSEARCH_VLIST& search = w.search;
    std::vector<int32_t>& positionGroup = w.positionGroup;
    positionGroup.resize(positions.size());
    if (!search.Build(int32_t(positions.size()), int32_t(sizeof(m3dV)), positions.data(), nullptr))
        return false;
    search.SetTolerance(kWeldGroupTolerance);
    const int32_t groupCount = search.Weld(positionGroup.data());
    search.Clear();
    std::vector<int32_t>& cornerGroup = w.cornerGroup;
    cornerGroup.resize(size_t(cornerCount));
    std::vector<int32_t>& slotStart = w.slotStart;
    slotStart.assign(size_t(groupCount) + 1, 0);
    for (int32_t i = 0; i < cornerCount; ++i) {
        const int32_t group = positionGroup[size_t(usedIndex[size_t(cornerVertex[size_t(i)])])];
        cornerGroup[size_t(i)] = group;
        ++slotStart[size_t(group) + 1];
    }
    for (int32_t g = 0; g < groupCount; ++g)
        slotStart[size_t(g) + 1] += slotStart[size_t(g)];
    std::vector<WELD_SLOT>& slots = w.slots;
    slots.resize(size_t(cornerCount));
    std::vector<int32_t>& slotsFilled = w.slotsFilled;
    slotsFilled.assign(size_t(groupCount), 0);
    std::vector<int32_t>& touched = w.touched;
    touched.clear();

    // objVerticesEqual of two corners by their vertices. Two corners of one
    // vertex are equal unless an attribute of it is not a number; that
    // answer is kept per vertex once known (a vertex that is not equal to
    // itself is compared again each time, so the reject counts stay).
    const WELD_ELEMENTS elements = WeldElementsOf(*object);
    std::vector<int8_t>& selfEqual = w.selfEqual;
    selfEqual.assign(positions.size(), -1);
    auto cornersEqual = [&](int32_t a, int32_t b) {
        if (a != b)
            return WeldVerticesEqual(object, elements, a, b);
        int8_t& self = selfEqual[size_t(usedIndex[size_t(a)])];
        if (self > 0)
            return true;
        const bool same = WeldVerticesEqual(object, elements, a, a);
        self = same ? 1 : 0;
        return same;
    };

    std::vector<int32_t>& newToOld = w.newToOld;   // new vertex i copies old vertex newToOld[i]
    newToOld.clear();
    std::vector<int32_t>& newCorners = w.newCorners;   // new index per corner (every run writes its own)
    newCorners.resize(size_t(cornerCount));
    struct PART_RANGE {
        int32_t part;
        int32_t firstVertex, vertexCount;
    };
    std::vector<PART_RANGE> ranges;
    dsVECTOR<uint32_t>& local = w.local;
    dsVECTOR<uint32_t>& ordered = w.ordered;
    dsVECTOR<int32_t>& remap = w.remap;
    std::vector<int32_t>& permuted = w.permuted;

    for (const WELD_RUN& run : runs) {
        const int32_t base = int32_t(newToOld.size());
        for (int32_t g : touched)
            slotsFilled[size_t(g)] = 0;
        touched.clear();

        // Share equal corners within the run.
        int32_t n = 0;
        local.Resize(run.faceCount * 3);
        for (int32_t f = run.firstFace; f < run.firstFace + run.faceCount; ++f)
            for (int32_t c = 0; c < 3; ++c) {
                const int32_t vertex = cornerVertex[size_t(f) * 3 + size_t(c)];
                const int32_t group = cornerGroup[size_t(f) * 3 + size_t(c)];
                WELD_SLOT* groupSlots = slots.data() + slotStart[size_t(group)];
                int32_t& filled = slotsFilled[size_t(group)];
                int32_t number = -1;
                for (int32_t s = 0; s < filled && number < 0; ++s)
                    if (cornersEqual(groupSlots[s].vertex, vertex))
                        number = groupSlots[s].number;
                if (number < 0) {
                    if (filled == 0)
                        touched.push_back(group);
                    groupSlots[filled++] = {vertex, n};
                    newToOld.push_back(vertex);
                    number = n++;
                }
                local[(f - run.firstFace) * 3 + c] = uint32_t(number);
            }

        // Faces in vertex-cache order, vertices by first use in it; the
        // run's new-to-old entries follow the new numbers.
        if (!cgmOptimizeTriangleOrder(run.faceCount, local.Data(), n, ordered) ||
            cgmRemapVerticesByFirstUse(ordered.Count(), ordered.Data(), n, remap) != n)
            return false;
        permuted.assign(size_t(n), 0);
        for (int32_t i = 0; i < n; ++i)
            permuted[size_t(i)] = newToOld[size_t(base + remap[i])];
        std::copy(permuted.begin(), permuted.end(), newToOld.begin() + base);
        for (int32_t i = 0; i < ordered.Count(); ++i)
            newCorners[size_t(run.firstFace) * 3 + size_t(i)] = base + int32_t(ordered[i]);

        if (run.part >= 0) {
            if (base > kWeldPartFieldMax || n > kWeldPartFieldMax)
                return false;
            ranges.push_back({run.part, base, n});
        }
    }

    // Every vertex stream from the new-to-old map, then the faces and parts.
    if (!object->RemapVertices(newToOld.data(), int32_t(newToOld.size())))
        return false;
    object->UnshareFaces();
    if (void* newFaces = object->GetStream(m3dSTREAM_FACES)) {
        if (faces32)
            std::copy(newCorners.begin(), newCorners.end(), static_cast<int32_t*>(newFaces));
        else
            for (int32_t i = 0; i < cornerCount; ++i)
                static_cast<uint16_t*>(newFaces)[i] = uint16_t(newCorners[size_t(i)]);
    }
    if (!ranges.empty() && (object->borrowFlags & m3dBORROW_PARTS))
        object->UnshareFaceGroups();   // a copy of the table, parts in the same order
    m3dGEOM_PARTS* parts = object->GetParts();
    for (const PART_RANGE& range : ranges)
        if (parts && range.part < parts->count) {
            parts->items[range.part]->firstVertex = uint16_t(range.firstVertex);
            parts->items[range.part]->vertexCount = uint16_t(range.vertexCount);
        }
    if (object->HasSkinData())
        object->UpdatePartPalettes();
    return true;
}

}   // namespace

bool objWeldObject(m3dOBJECT* object)
{
    WELD_SCRATCH scratch;
    return WeldObjectWith(object, scratch);
}

bool objWeldTree(m3dOBJECT* root, float /*unused*/)
{
    if (!root)
        return false;
    bool ok = true;
    WELD_SCRATCH scratch;
    m3dOBJECT::Walk(root, [&ok, &scratch](m3dOBJECT* object) {
        ok = WeldObjectWith(object, scratch);
        return ok;
    });
    return ok;
}
