// The geometry export's accumulator (obj_geom_accum.h): appending parts and
// accumulators, copying faces out, dropping unused vertices, welding, and
// writing the result into a scene object.
#include "engine/geom/obj_geom_accum.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"

namespace {

// Counts a 16-bit index and a part's 16-bit fields can hold.
constexpr int32_t kAccumMax16 = 0xFFFF;
// Starting best distance of the weld's candidate search: a candidate at this
// weighted distance or farther is never taken.
constexpr float kAccumWeldFar = 2000000.0f;
// Weights of the weld's attribute distance, per component (per byte for
// the colours).
constexpr float kAccumWeightPosition = 0.3f;
constexpr float kAccumWeightNormal = 0.5f;
constexpr float kAccumWeightColor = 0.3f;
constexpr float kAccumWeightUv = 1.5f;
constexpr float kAccumWeightVec4 = 0.7f;

// Makes room for n elements by the accumulator's growth rule: the larger of
// twice the capacity and n.
template <class T>
void AccumReserve(dsVECTOR<T>& v, int32_t n)
{
    if (n > v.Capacity())
        v.Reserve(std::max(n, v.Capacity() > INT32_MAX / 2 ? INT32_MAX : v.Capacity() * 2));
}

// Sizes a stream to n elements, new ones zero.
template <class T>
void AccumResize(dsVECTOR<T>& v, int32_t n)
{
    AccumReserve(v, n);
    v.Resize(n, T{});
}

// Appends n zero elements.
template <class T>
void AccumAppendZeros(dsVECTOR<T>& v, int32_t n)
{
    AccumResize(v, v.Count() + n);
}

// Appends other's elements, or n zero elements when other is empty.
template <class T>
void AccumAppendOrZeros(dsVECTOR<T>& v, const dsVECTOR<T>& other, int32_t n)
{
    if (other.IsEmpty()) {
        AccumAppendZeros(v, n);
        return;
    }
    AccumReserve(v, v.Count() + other.Count());
    v.InsertRange(v.Count(), other.Data(), other.Count());
}

// Moves the elements of the kept vertices down over the dropped ones
// (newIndex[i] < 0: dropped) and cuts the stream to kept elements.
template <class T>
void AccumCompact(dsVECTOR<T>& v, const dsVECTOR<int32_t>& newIndex, int32_t kept)
{
    if (v.IsEmpty())
        return;
    for (int32_t i = 0; i < v.Count(); ++i)
        if (newIndex[i] >= 0 && newIndex[i] != i)
            v[newIndex[i]] = v[i];
    v.Truncate(kept);
}

// Which streams a scene object's geometry holds, read through the node's
// accessors (separate streams or the interleaved buffer).
struct objACCUM_SOURCE_STREAMS {
    bool normals = false;
    bool uv[objGEOM_ACCUM::UV_SETS] = {};
    bool vec4[objGEOM_ACCUM::VEC4_CHANNELS] = {};
    bool color[objGEOM_ACCUM::COLOR_CHANNELS] = {};

    explicit objACCUM_SOURCE_STREAMS(const m3dOBJECT& object)
    {
        if (object.vertexCount <= 0)
            return;
        m3dV n;
        normals = object.GetNormal(0, n);
        for (int32_t k = 0; k < objGEOM_ACCUM::UV_SETS; ++k) {
            m3dV2 uv2;
            uv[k] = object.GetStreamElem(k, 0, uv2);
        }
        for (int32_t k = 0; k < objGEOM_ACCUM::VEC4_CHANNELS; ++k) {
            float value[4];
            vec4[k] = object.GetVec4(k, 0, value);
        }
        for (int32_t j = 0; j < objGEOM_ACCUM::COLOR_CHANNELS; ++j)
            color[j] = object.GetStream(m3dSTREAM_INT_SET0 + j) || object.GetLayoutOffset(m3dLAYOUT_INT_SET0 << j) >= 0;
    }
};

// Adds a part's material to the set unless a material with equal layers is
// there already. The set's entries keep no ranges.
void AccumMergeMaterial(m3dGEOM_PARTS& set, const m3dGEOM_PART& part)
{
    for (int32_t i = 0; i < set.count; ++i)
        if (set.items[i]->layers.Compare(part.layers) == 0)
            return;
    if (set.count >= kAccumMax16)
        return;
    set.Resize(set.count + 1);
    m3dGEOM_PART& entry = *set.items[set.count - 1];
    entry.Assign(part);
    entry.firstVertex = entry.vertexCount = entry.firstFace = entry.faceCount = 0;
}

void AccumMergeMaterials(m3dGEOM_PARTS& set, const m3dGEOM_PARTS& other)
{
    for (int32_t i = 0; i < other.count; ++i)
        AccumMergeMaterial(set, *other.items[i]);
}

float AccumAbsSum(const float* a, const float* b, int32_t n)
{
    float sum = 0.0f;
    for (int32_t k = 0; k < n; ++k)
        sum += std::fabs(a[k] - b[k]);
    return sum;
}

bool AccumWithin(const float* a, const float* b, int32_t n, float tolerance)
{
    for (int32_t k = 0; k < n; ++k)
        if (!(std::fabs(a[k] - b[k]) <= tolerance))
            return false;
    return true;
}

// The weld's attribute distance between vertices i and j over every stream
// the accumulator has.
float AccumWeldDistance(const objGEOM_ACCUM& a, int32_t i, int32_t j)
{
    float d = kAccumWeightPosition * AccumAbsSum(&a.positions[i].x, &a.positions[j].x, 3);
    if (!a.normals.IsEmpty())
        d += kAccumWeightNormal * AccumAbsSum(&a.normals[i].x, &a.normals[j].x, 3);
    for (const dsVECTOR<uint32_t>& c : a.colorChannels) {
        if (c.IsEmpty())
            continue;
        for (int32_t shift = 0; shift < 32; shift += 8) {
            const int32_t bi = int32_t((c[i] >> shift) & 0xFF);
            const int32_t bj = int32_t((c[j] >> shift) & 0xFF);
            d += kAccumWeightColor * float(std::abs(bi - bj));
        }
    }
    for (const dsVECTOR<m3dV2>& s : a.uvSets)
        if (!s.IsEmpty())
            d += kAccumWeightUv * AccumAbsSum(&s[i].u, &s[j].u, 2);
    for (const dsVECTOR<objGEOM_ACCUM::VEC4>& s : a.vec4Channels)
        if (!s.IsEmpty())
            d += kAccumWeightVec4 * AccumAbsSum(s[i].v, s[j].v, 4);
    return d;
}

// Vertices i and j are equal in every stream within tolerance: positions,
// normals, colours as whole words, then per set the texture coordinates
// and the four-float channel.
bool AccumEqualWithin(const objGEOM_ACCUM& a, int32_t i, int32_t j, float tolerance)
{
    if (!AccumWithin(&a.positions[i].x, &a.positions[j].x, 3, tolerance))
        return false;
    if (!a.normals.IsEmpty() && !AccumWithin(&a.normals[i].x, &a.normals[j].x, 3, tolerance))
        return false;
    for (const dsVECTOR<uint32_t>& c : a.colorChannels)
        if (!c.IsEmpty() && !(double(std::llabs(int64_t(c[i]) - int64_t(c[j]))) <= double(tolerance)))
            return false;
    for (int32_t k = 0; k < objGEOM_ACCUM::UV_SETS; ++k) {
        const dsVECTOR<m3dV2>& s = a.uvSets[k];
        if (!s.IsEmpty() && !AccumWithin(&s[i].u, &s[j].u, 2, tolerance))
            return false;
        const dsVECTOR<objGEOM_ACCUM::VEC4>& w = a.vec4Channels[k];
        if (!w.IsEmpty() && !AccumWithin(w[i].v, w[j].v, 4, tolerance))
            return false;
    }
    return true;
}

// The vertex search: the searched vertices sorted by a search key, a fixed
// skew direction dotted with the position (weights 1, 0.618..., 0.414...:
// no axis-aligned plane and no integer lattice row shares one key, so the
// windows stay short on the usual meshes). Two positions within r of each
// other per component differ in key by at most r times the weights' sum, so
// the window of that half-width around a vertex's key holds every vertex
// near it; a small margin covers the rounding of the keys.
struct objACCUM_VERTEX_SEARCH {
    static constexpr double WEIGHT_Y = 0.6180339887498949;
    static constexpr double WEIGHT_Z = 0.4142135623730951;
    static constexpr double WEIGHT_SUM = 1.0 + WEIGHT_Y + WEIGHT_Z;

    struct ENTRY {
        double key;
        int32_t vertex;
    };
    dsVECTOR<ENTRY> sorted;

    static double Key(const m3dV& p) { return double(p.x) + WEIGHT_Y * double(p.y) + WEIGHT_Z * double(p.z); }

    // Vertices 0 .. count - 1; those with a key that is not finite take no
    // part (nothing lies near them).
    void Build(const dsVECTOR<m3dV>& positions, int32_t count)
    {
        sorted.Reserve(count);
        for (int32_t v = 0; v < count; ++v) {
            const double key = Key(positions[v]);
            if (std::isfinite(key))
                sorted.Push({key, v});
        }
        std::sort(sorted.begin(), sorted.end(), [](const ENTRY& a, const ENTRY& b) {
            return a.key < b.key || (a.key == b.key && a.vertex < b.vertex);
        });
    }

    // The entries whose key may lie within distance r (per component) of p.
    void Window(const m3dV& p, float r, const ENTRY*& first, const ENTRY*& last) const
    {
        first = last = sorted.begin();
        const double key = Key(p);
        if (!std::isfinite(key) || !(r >= 0.0f))
            return;
        if (std::isinf(r)) {
            last = sorted.end();
            return;
        }
        const double half = double(r) * WEIGHT_SUM + 1e-12 * (1.0 + std::fabs(key));
        first = std::lower_bound(sorted.begin(), sorted.end(), key - half,
                                 [](const ENTRY& e, double k) { return e.key < k; });
        last = std::upper_bound(first, sorted.end(), key + half, [](double k, const ENTRY& e) { return k < e.key; });
    }
};

// Both welds: every vertex looks for its best candidate (smallest attribute
// distance) among the earlier searched vertices in its window that remain
// their own representative, and takes it as its representative when
// accept(i, candidate) says so. Only earlier vertices qualify, so no two
// vertices can redirect to each other and every face keeps vertices that
// stay. The indices follow the representatives, the unused vertices go.
template <class ACCEPT>
int32_t AccumWeld(objGEOM_ACCUM& a, int32_t searched, float radius, ACCEPT accept)
{
    const int32_t n = a.VertexCount();
    if (searched < 0 || searched > n)
        searched = n;
    objACCUM_VERTEX_SEARCH search;
    search.Build(a.positions, searched);
    dsVECTOR<int32_t> representative;
    representative.Resize(n);
    int32_t redirected = 0;
    for (int32_t i = 0; i < n; ++i) {
        representative[i] = i;
        const objACCUM_VERTEX_SEARCH::ENTRY* first;
        const objACCUM_VERTEX_SEARCH::ENTRY* last;
        search.Window(a.positions[i], radius, first, last);
        float best = kAccumWeldFar;
        int32_t bestVertex = -1;
        for (const auto* e = first; e != last; ++e) {
            const int32_t j = e->vertex;
            if (j >= i || representative[j] != j)
                continue;
            const float d = AccumWeldDistance(a, i, j);
            if (d < best) {
                best = d;
                bestVertex = j;
            }
        }
        if (bestVertex >= 0 && accept(i, bestVertex)) {
            representative[i] = bestVertex;
            ++redirected;
        }
    }
    if (redirected == 0)
        return 0;
    for (int32_t& index : a.indices)
        if (index >= 0 && index < n)
            index = representative[index];
    a.RemoveUnusedVertices();
    return redirected;
}

}   // namespace

objGEOM_ACCUM::objGEOM_ACCUM() : materials(new m3dGEOM_PARTS()) {}

objGEOM_ACCUM::~objGEOM_ACCUM() { m3dGEOM_PARTS::Destroy(materials); }

void objGEOM_ACCUM::Clear()
{
    positions.Clear();
    normals.Clear();
    for (auto& s : uvSets)
        s.Clear();
    for (auto& s : vec4Channels)
        s.Clear();
    for (auto& s : colorChannels)
        s.Clear();
    indices.Clear();
    faceTags.Clear();
    lastSource = nullptr;
    materials->Clear();
}

bool objGEOM_ACCUM::AppendPart(m3dOBJECT* object, const m3dGEOM_PART& part, uint32_t flags)
{
    if (!object)
        return false;
    const int32_t firstVertex = part.firstVertex;
    const int32_t partVertices = part.vertexCount;
    const int32_t firstFace = part.firstFace;
    const int32_t partFaces = part.faceCount;
    if (firstVertex + partVertices > object->vertexCount || firstFace + partFaces > object->faceCount)
        return false;
    if (partVertices > 0 && !object->GetStream(m3dSTREAM_POSITIONS))
        return false;
    for (int32_t f = firstFace; f < firstFace + partFaces; ++f)
        for (int32_t c = 0; c < 3; ++c) {
            const int32_t v = object->GetFaceVertexIndex(f, c);
            if (v < firstVertex || v >= firstVertex + partVertices)
                return false;
        }

    lastSource = object;
    AccumMergeMaterial(*materials, part);

    const int32_t b = positions.Count();
    AccumReserve(positions, b + partVertices + 3);
    for (int32_t i = 0; i < partVertices; ++i) {
        m3dV p = {0.0f, 0.0f, 0.0f};
        object->GetVertex(firstVertex + i, p);
        positions.Push(p);
    }
    if (flags & objACCUM_PAD_TO_4)
        AccumAppendZeros(positions, (4 - positions.Count() % 4) % 4);
    const int32_t n = positions.Count();

    const objACCUM_SOURCE_STREAMS has(*object);
    if (has.normals || !normals.IsEmpty()) {
        AccumResize(normals, n);
        for (int32_t i = 0; has.normals && i < partVertices; ++i)
            object->GetNormal(firstVertex + i, normals[b + i]);
    }
    for (int32_t k = 0; k < UV_SETS; ++k) {
        if (has.uv[k] || !uvSets[k].IsEmpty()) {
            AccumResize(uvSets[k], n);
            for (int32_t i = 0; has.uv[k] && i < partVertices; ++i)
                object->GetStreamElem(k, firstVertex + i, uvSets[k][b + i]);
        }
        if (has.vec4[k] || !vec4Channels[k].IsEmpty()) {
            AccumResize(vec4Channels[k], n);
            for (int32_t i = 0; has.vec4[k] && i < partVertices; ++i)
                object->GetVec4(k, firstVertex + i, vec4Channels[k][b + i].v);
        }
    }
    for (int32_t j = 0; j < COLOR_CHANNELS; ++j) {
        if (has.color[j] || !colorChannels[j].IsEmpty()) {
            AccumResize(colorChannels[j], n);
            for (int32_t i = 0; has.color[j] && i < partVertices; ++i)
                colorChannels[j][b + i] = object->GetIntSetValue(j, firstVertex + i);
        }
    }

    AccumReserve(indices, indices.Count() + 3 * partFaces);
    AccumReserve(faceTags, faceTags.Count() + partFaces);
    for (int32_t f = firstFace; f < firstFace + partFaces; ++f) {
        for (int32_t c = 0; c < 3; ++c)
            indices.Push(object->GetFaceVertexIndex(f, c) - firstVertex + b);
        faceTags.Push(-1);
    }
    return true;
}

void objGEOM_ACCUM::AppendAccumulator(const objGEOM_ACCUM& other)
{
    if (&other == this)
        return;
    const int32_t a = positions.Count();
    const int32_t added = other.positions.Count();
    lastSource = other.lastSource;
    AccumMergeMaterials(*materials, *other.materials);
    AccumAppendOrZeros(positions, other.positions, 0);

    auto appendStream = [&](auto& mine, const auto& theirs) {
        if (mine.IsEmpty() && theirs.IsEmpty())
            return;
        AccumResize(mine, a);
        AccumAppendOrZeros(mine, theirs, added);
    };
    appendStream(normals, other.normals);
    for (int32_t k = 0; k < UV_SETS; ++k) {
        appendStream(uvSets[k], other.uvSets[k]);
        appendStream(vec4Channels[k], other.vec4Channels[k]);
    }
    for (int32_t j = 0; j < COLOR_CHANNELS; ++j)
        appendStream(colorChannels[j], other.colorChannels[j]);

    AccumReserve(indices, indices.Count() + other.indices.Count());
    for (int32_t index : other.indices)
        indices.Push(index + a);
    AccumAppendOrZeros(faceTags, other.faceTags, 0);
}

bool objGEOM_ACCUM::CopyFaces(const dsVECTOR<int32_t>& faceList, objGEOM_ACCUM& target) const
{
    if (&target == this)
        return false;
    target.Clear();
    target.lastSource = lastSource;
    AccumMergeMaterials(*target.materials, *materials);

    const int32_t faces = FaceCount();
    const int32_t vertices = VertexCount();
    for (int32_t f : faceList) {
        if (f < 0 || f >= faces || 3 * f + 2 >= indices.Count())
            return false;
        for (int32_t c = 0; c < 3; ++c)
            if (indices[3 * f + c] < 0 || indices[3 * f + c] >= vertices)
                return false;
    }

    const int32_t n = 3 * faceList.Count();
    AccumReserve(target.positions, n);
    if (!normals.IsEmpty())
        AccumReserve(target.normals, n);
    for (int32_t k = 0; k < UV_SETS; ++k) {
        if (!uvSets[k].IsEmpty())
            AccumReserve(target.uvSets[k], n);
        if (!vec4Channels[k].IsEmpty())
            AccumReserve(target.vec4Channels[k], n);
    }
    for (int32_t j = 0; j < COLOR_CHANNELS; ++j)
        if (!colorChannels[j].IsEmpty())
            AccumReserve(target.colorChannels[j], n);
    AccumReserve(target.indices, n);
    AccumReserve(target.faceTags, faceList.Count());

    for (int32_t f : faceList) {
        for (int32_t c = 0; c < 3; ++c) {
            const int32_t v = indices[3 * f + c];
            target.indices.Push(target.positions.Count());
            target.positions.Push(positions[v]);
            if (!normals.IsEmpty())
                target.normals.Push(normals[v]);
            for (int32_t k = 0; k < UV_SETS; ++k) {
                if (!uvSets[k].IsEmpty())
                    target.uvSets[k].Push(uvSets[k][v]);
                if (!vec4Channels[k].IsEmpty())
                    target.vec4Channels[k].Push(vec4Channels[k][v]);
            }
            for (int32_t j = 0; j < COLOR_CHANNELS; ++j)
                if (!colorChannels[j].IsEmpty())
                    target.colorChannels[j].Push(colorChannels[j][v]);
        }
        target.faceTags.Push(faceTags[f]);
    }
    return true;
}

void objGEOM_ACCUM::RemoveUnusedVertices()
{
    const int32_t n = positions.Count();
    dsVECTOR<int32_t> newIndex;
    newIndex.Resize(n, -1);
    for (int32_t index : indices)
        if (index >= 0 && index < n)
            newIndex[index] = 0;
    int32_t kept = 0;
    for (int32_t i = 0; i < n; ++i)
        if (newIndex[i] == 0)
            newIndex[i] = kept++;
    if (kept == n)
        return;
    for (int32_t& index : indices)
        if (index >= 0 && index < n)
            index = newIndex[index];
    // The kept vertices keep their order, so each stream is compacted in
    // place (its capacity kept for the next group).
    AccumCompact(positions, newIndex, kept);
    AccumCompact(normals, newIndex, kept);
    for (int32_t k = 0; k < UV_SETS; ++k) {
        AccumCompact(uvSets[k], newIndex, kept);
        AccumCompact(vec4Channels[k], newIndex, kept);
    }
    for (auto& c : colorChannels)
        AccumCompact(c, newIndex, kept);
}

int32_t objGEOM_ACCUM::WeldExact(float tolerance)
{
    return AccumWeld(*this, -1, tolerance,
                     [&](int32_t i, int32_t j) { return AccumEqualWithin(*this, i, j, tolerance); });
}

int32_t objGEOM_ACCUM::WeldClosest(int32_t count, float maxDistance)
{
    return AccumWeld(*this, count, maxDistance, [&](int32_t i, int32_t j) {
        const m3dV& p = positions[i];
        const m3dV& q = positions[j];
        const float dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
        return std::sqrt(dx * dx + dy * dy + dz * dz) <= maxDistance;
    });
}

bool objGEOM_ACCUM::ExtractToObject(m3dOBJECT* object) const
{
    const int32_t n = VertexCount();
    const int32_t faces = FaceCount();
    // A node that lends its buffers keeps them: its borrowers read them.
    if (!object || (object->flags & m3dOBJ_LENDS) || n > kAccumMax16 || faces > kAccumMax16 ||
        indices.Count() != 3 * faces)
        return false;
    for (int32_t index : indices)
        if (index < 0 || index >= n)
            return false;

    object->DestroyGeometry();
    object->CreateGeometry();
    object->ResizePositions(n);
    for (int32_t i = 0; i < n; ++i)
        object->SetVertex(i, positions[i]);
    if (!normals.IsEmpty()) {
        object->ResizeNormals(n);
        for (int32_t i = 0; i < n; ++i)
            object->SetNormal(i, normals[i]);
    }
    for (int32_t k = 0; k < UV_SETS; ++k) {
        if (!uvSets[k].IsEmpty()) {
            object->ResizeTexCoordSet(k, n);
            for (int32_t i = 0; i < n; ++i)
                object->SetTexCoord(k, i, uvSets[k][i]);
        }
        if (!vec4Channels[k].IsEmpty()) {
            object->ResizeVec4Set(k, n);
            for (int32_t i = 0; i < n; ++i)
                object->SetVec4(k, i, vec4Channels[k][i].v);
        }
    }
    for (int32_t j = 0; j < COLOR_CHANNELS; ++j) {
        if (!colorChannels[j].IsEmpty()) {
            object->ResizeIntSet(j, n);
            for (int32_t i = 0; i < n; ++i)
                object->SetIntSetValue(j, i, colorChannels[j][i]);
        }
    }

    object->ResizeFaces(faces);
    for (int32_t f = 0; f < faces; ++f)
        for (int32_t c = 0; c < 3; ++c)
            object->SetFaceVertexIndex(f, c, indices[3 * f + c]);

    m3dGEOM_PARTS* table = object->NewParts();
    table->Resize(1);
    m3dGEOM_PART& part = *table->items[0];
    if (materials->count > 0)
        part.Assign(*materials->items[0]);
    part.firstVertex = 0;
    part.vertexCount = uint16_t(n);
    part.firstFace = 0;
    part.faceCount = uint16_t(faces);

    if (lastSource && lastSource != object) {
        object->params = lastSource->params;
        // The sharing mark says that other nodes borrow this node's buffers:
        // nothing borrows the new geometry.
        object->flags = lastSource->flags & ~m3dOBJ_LENDS;
        object->flags64[0] |= lastSource->flags64[0];
        object->flags64[1] |= lastSource->flags64[1];
    }
    return true;
}
