// Cutting a node into child objects: by grid cells of space (SplitBySpace),
// by the visibility volumes its faces touch (SplitByVolumes) and one child
// per part (SplitByBatch), with the face extraction and removal they use and
// the collapse of nodes into their parents; also tidying the channel sets a
// node's materials name (NormalizeChannels) and the order of the levels of a
// level-of-detail system (objLodOrderCompare).
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"

#include "engine/geom/obj_vis_mask.h"

namespace {

// The per-vertex streams a piece takes from its source, element by element.
// clang-format off
constexpr int32_t kSplitVertexStreams[] = {
    m3dSTREAM_POSITIONS, m3dSTREAM_NORMALS, m3dSTREAM_WEIGHTS, m3dSTREAM_INDICES,
    m3dSTREAM_TEXCOORD0, m3dSTREAM_TEXCOORD0 + 1, m3dSTREAM_TEXCOORD0 + 2, m3dSTREAM_TEXCOORD0 + 3, m3dSTREAM_TEXCOORD0 + 4,
    m3dSTREAM_VEC4_SET0, m3dSTREAM_VEC4_SET0 + 1, m3dSTREAM_VEC4_SET0 + 2, m3dSTREAM_VEC4_SET0 + 3, m3dSTREAM_VEC4_SET0 + 4,
    m3dSTREAM_INT_SET0, m3dSTREAM_INT_SET0 + 1, m3dSTREAM_INT_SET0 + 2};
// clang-format on

// Copies element source[map[i]] to destination[i] for every i.
void GatherElements(void* destination, const void* source, const std::vector<int32_t>& map, int32_t size)
{
    auto* to = static_cast<uint8_t*>(destination);
    const auto* from = static_cast<const uint8_t*>(source);
    for (size_t i = 0; i < map.size(); ++i)
        std::memcpy(to + i * size_t(size), from + size_t(map[i]) * size_t(size), size_t(size));
}

// A new node holding the faces of one part of source, with the vertices
// they use in order of first use; its single part takes over the part's
// material and covers everything. Null when a face names a vertex outside
// the source.
m3dOBJECT* ExtractPart(const m3dOBJECT& source, const m3dGEOM_PART& part, int32_t number)
{
    const int32_t first = part.firstFace;
    const int32_t count = std::min<int32_t>(part.faceCount, std::max(source.faceCount - first, 0));
    std::vector<int32_t> newIndex(size_t(source.vertexCount), -1);
    std::vector<int32_t> used;   // new vertex i is old vertex used[i]
    for (int32_t f = first; f < first + count; ++f)
        for (int32_t c = 0; c < 3; ++c) {
            const int32_t v = source.GetFaceVertexIndex(f, c);
            if (v < 0 || v >= source.vertexCount)
                return nullptr;
            if (newIndex[size_t(v)] < 0) {
                newIndex[size_t(v)] = int32_t(used.size());
                used.push_back(v);
            }
        }

    m3dOBJECT* piece = m3dOBJECT::Create();
    piece->flags = source.flags & ~m3dOBJ_LENDS;
    piece->flags64[0] = source.flags64[0];
    piece->flags64[1] = source.flags64[1];
    piece->hideFlags = source.hideFlags;
    piece->properties = source.properties;
    char name[300];
    std::snprintf(name, sizeof(name), "%s_$p%d", source.GetName(), number);
    piece->SetName(name);
    piece->AllocLocalMatrix();
    if (source.worldMatrix)
        piece->AllocWorldMatrix() = *source.worldMatrix;

    piece->CreateGeometry();
    const m3dGEOM_DESC& from = *source.GetDesc();
    m3dGEOM_DESC& to = *piece->GetDesc();
    // The same forms, so that the elements copy byte for byte.
    to.format = from.format;
    to.quant = from.quant;
    std::memcpy(to.texRange, from.texRange, sizeof(to.texRange));
    to.boneBase = from.boneBase;
    to.boneCount = from.boneCount;
    const int32_t n = int32_t(used.size());
    piece->vertexCount = n;
    for (int32_t kind : kSplitVertexStreams) {
        const void* stream = source.GetStream(kind);
        if (!stream || !piece->ResizeStream(kind, n))
            continue;
        GatherElements(piece->GetStream(kind), stream, used, source.GetStreamElementSize(kind));
    }
    if (from.interleaved && from.interleavedStride &&
        piece->ResizeInterleaved(from.interleavedStride, from.layoutFlags))
        GatherElements(piece->GetStream(m3dSTREAM_INTERLEAVED), from.interleaved, used, from.interleavedStride);
    piece->vertexCount = n;

    piece->ResizeFaces(count);
    for (int32_t f = 0; f < count; ++f)
        for (int32_t c = 0; c < 3; ++c)
            piece->SetFaceVertexIndex(f, c, newIndex[size_t(source.GetFaceVertexIndex(first + f, c))]);
    m3dGEOM_PARTS* parts = piece->NewParts();
    parts->Resize(1);
    m3dGEOM_PART& only = *parts->items[0];
    only.Assign(part);
    only.firstFace = 0;
    only.faceCount = uint16_t(count);
    only.firstVertex = 0;
    only.vertexCount = uint16_t(n);
    piece->ComputeLocalBox(nullptr);
    return piece;
}

}   // namespace

bool m3dOBJECT::SplitByBatch(const objSPLIT_PARAMS* /*params*/, const objOBJECT_TEST* skip)
{
    if (skip && skip->Test(this))
        return false;
    const m3dGEOM_PARTS* parts = GetParts();
    if (!parts || parts->count < 2 || (flags & m3dOBJ_LENDS) || faceCount <= 0 || vertexCount <= 0)
        return false;
    dsVECTOR<m3dOBJECT*> pieces;
    for (int32_t p = 0; p < parts->count; ++p) {
        m3dOBJECT* piece = parts->items[p] ? ExtractPart(*this, *parts->items[p], p) : nullptr;
        if (!piece) {
            for (m3dOBJECT* made : pieces)
                m3dOBJECT::Destroy(made);
            return false;
        }
        pieces.Push(piece);
    }
    for (m3dOBJECT* piece : pieces)
        LinkToParent(piece, this);
    DestroyGeometry();
    vertexCount = 0;
    faceCount = 0;
    return true;
}

// --- grid of the spatial cut ---------------------------------------------------

void objSPLIT_GRID::UpdateCellSize()
{
    cellSize.x = (max.x - min.x) / float(std::max(cells[0], 1));
    cellSize.y = (max.y - min.y) / float(std::max(cells[1], 1));
    cellSize.z = (max.z - min.z) / float(std::max(cells[2], 1));
}

void objSPLIT_GRID::CellOf(const m3dV& p, bool clamp, int32_t out[3]) const
{
    const float point[3] = {p.x, p.y, p.z};
    const float lo[3] = {min.x, min.y, min.z};
    const float size[3] = {cellSize.x, cellSize.y, cellSize.z};
    for (int a = 0; a < 3; ++a) {
        const float at = size[a] > 0.0f ? (point[a] - lo[a] - 1e-6f) / size[a] : 0.0f;
        // Clamp in float first so that far points do not overflow the cast.
        const float bounded = std::min(std::max(at, -1.0f), float(std::max(cells[a], 1)));
        out[a] = int32_t(bounded);
        if (clamp)
            out[a] = std::min(std::max(out[a], 0), std::max(cells[a], 1) - 1);
    }
}

void objSPLIT_GRID::CellBounds(const int32_t cell[3], m3dV& lo, m3dV& hi) const
{
    lo = {min.x + float(cell[0]) * cellSize.x, min.y + float(cell[1]) * cellSize.y,
          min.z + float(cell[2]) * cellSize.z};
    hi = {lo.x + cellSize.x, lo.y + cellSize.y, lo.z + cellSize.z};
}

namespace {

// How often the spatial cut narrows its grid along one chain of cuts; faces
// whose centres coincide never separate, so narrowing stops here.
constexpr int32_t kSplitMaxNarrowings = 16;

// The grid narrowed to one of its cells: 2 cells along the longer of the
// cell's x and z extents (z on a tie), 1 along the other, y count kept.
objSPLIT_GRID NarrowSplitGrid(const objSPLIT_GRID& grid, const int32_t cell[3])
{
    objSPLIT_GRID narrow = grid;
    grid.CellBounds(cell, narrow.min, narrow.max);
    const bool alongX = (narrow.max.x - narrow.min.x) > (narrow.max.z - narrow.min.z);
    narrow.cells[0] = alongX ? 2 : 1;
    narrow.cells[2] = alongX ? 1 : 2;
    narrow.UpdateCellSize();
    return narrow;
}

// Small enough to stay whole: few faces, or a box small for its face count.
bool SplitSmallEnough(int32_t faces, float diagonal)
{
    return faces <= 1200 || (diagonal < 50.0f && faces <= 10000) || (diagonal < 100.0f && faces <= 5000) ||
           (diagonal < 200.0f && faces <= 2500);
}

void SplitClearGeometry(m3dOBJECT& o)
{
    o.DestroyGeometry();
    o.vertexCount = 0;
    o.faceCount = 0;
}

void SplitNameChild(m3dOBJECT& child, const char* format, const char* parentName, int32_t number)
{
    char name[300];
    std::snprintf(name, sizeof(name), format, parentName, number);
    child.SetName(name);
}

bool SplitBySpaceIn(m3dOBJECT& o, const objSPLIT_PARAMS& params, const objSPLIT_GRID& grid, const objOBJECT_TEST* skip,
                    int32_t narrowings)
{
    const int32_t n = o.faceCount;
    m3dBOX box;
    if (n <= 0 || !o.GetBox(box, nullptr, nullptr))
        return true;
    if (SplitSmallEnough(n, (box.max - box.min).Length()))
        return true;

    // Group the faces by the cell of their world centre, cells as first met.
    std::vector<int32_t> groupOf(size_t(n), 0);
    std::vector<std::array<int32_t, 3>> cellOfGroup;
    std::unordered_map<int64_t, int32_t> groupOfCell;
    for (int32_t f = 0; f < n; ++f) {
        m3dV corners[3];
        m3dV normal;
        if (!o.GetFaceVerts(f, corners, normal, true))
            return false;
        const m3dV centre = {(corners[0].x + corners[1].x + corners[2].x) / 3.0f,
                             (corners[0].y + corners[1].y + corners[2].y) / 3.0f,
                             (corners[0].z + corners[1].z + corners[2].z) / 3.0f};
        std::array<int32_t, 3> cell{};
        grid.CellOf(centre, true, cell.data());
        const int64_t key =
            (int64_t(cell[2]) * int64_t(std::max(grid.cells[1], 1)) + cell[1]) * int64_t(std::max(grid.cells[0], 1)) +
            cell[0];
        auto [it, added] = groupOfCell.emplace(key, int32_t(cellOfGroup.size()));
        if (added)
            cellOfGroup.push_back(cell);
        groupOf[size_t(f)] = it->second;
    }

    if (cellOfGroup.size() == 1 && narrowings < kSplitMaxNarrowings)
        return SplitBySpaceIn(o, params, NarrowSplitGrid(grid, cellOfGroup[0].data()), skip, narrowings + 1);

    std::vector<m3dOBJECT*> children;
    std::vector<uint8_t> marks(static_cast<size_t>(n));
    for (size_t g = 0; g < cellOfGroup.size(); ++g) {
        for (int32_t f = 0; f < n; ++f)
            marks[size_t(f)] = groupOf[size_t(f)] == int32_t(g) ? 1 : 0;
        m3dOBJECT* child = o.ExtractFaces(marks.data(), true);
        if (!child) {
            for (m3dOBJECT* made : children)
                m3dOBJECT::Destroy(made);
            return false;
        }
        children.push_back(child);
    }
    SplitClearGeometry(o);
    for (size_t i = 0; i < children.size(); ++i) {
        m3dOBJECT* child = children[i];
        child->AllocLocalMatrix().SetIdentity();
        m3dOBJECT::LinkToParent(child, &o);
        SplitNameChild(*child, "%s_$s%d", child->GetName(), int32_t(i) + 1);
        // A crowded cell is cut again inside itself; a chain that has
        // narrowed as far as it may keeps what is left together.
        if (child->faceCount > params.maxCellFaces && narrowings < kSplitMaxNarrowings &&
            !(skip && skip->Test(child)) &&
            !SplitBySpaceIn(*child, params, NarrowSplitGrid(grid, cellOfGroup[i].data()), skip, narrowings + 1))
            return false;
    }
    return true;
}

// Word-by-word comparison of two volume sets of equal length.
int CompareVolumeSets(const uint32_t* a, const uint32_t* b, int32_t words)
{
    for (int32_t w = 0; w < words; ++w)
        if (a[w] != b[w])
            return a[w] < b[w] ? -1 : 1;
    return 0;
}

}   // namespace

bool m3dOBJECT::Split(const objSPLIT_PARAMS& params, const objOBJECT_TEST* skip)
{
    if (params.disabled || (skip && skip->Test(this)))
        return true;
    return params.splitByVolumes ? SplitByVolumes(params) : SplitBySpace(params, skip);
}

bool m3dOBJECT::SplitBySpace(const objSPLIT_PARAMS& params, const objOBJECT_TEST* skip)
{
    return SplitBySpaceIn(*this, params, params.grid, skip, 0);
}

bool m3dOBJECT::SplitByVolumes(const objSPLIT_PARAMS& params)
{
    const int32_t n = faceCount;
    if (n <= 0 || vertexCount <= 0 || (params.mergeGroups && n < params.groupFaceLimit))
        return true;

    // The set of volumes each face has a corner in, one bit per volume (the
    // visibility masks; with mergeGroups a face in no volume takes its
    // nearest neighbour's set). The masks read the faces' own corners.
    const int32_t volumes = params.volumes ? std::max(params.volumeCount, 0) : 0;
    std::vector<m3dV> corners(size_t(n) * 3);
    std::vector<int32_t> cornerIndices(size_t(n) * 3);
    for (int32_t f = 0; f < n; ++f) {
        m3dV normal;
        if (!GetFaceVerts(f, &corners[size_t(f) * 3], normal, true))
            return false;
        for (int32_t c = 0; c < 3; ++c)
            cornerIndices[size_t(f) * 3 + size_t(c)] = f * 3 + c;
    }
    dsVECTOR<dsBIT_ARRAY> masks;
    if (!ComputeVisibilityMasks(corners.data(), n * 3, cornerIndices.data(), n, params.volumes, volumes,
                                params.mergeGroups != 0, masks))
        return false;
    const int32_t words = std::max((volumes + 31) / 32, 1);
    std::vector<uint32_t> sets(size_t(n) * size_t(words), 0);
    for (int32_t f = 0; f < n; ++f)
        for (int32_t w = 0; w < std::min(words, masks[f].GetWordCount()); ++w)
            sets[size_t(f) * size_t(words) + size_t(w)] = *masks[f].GetWord(w);

    // Faces sorted by set, then cut into runs of equal sets.
    std::vector<int32_t> order(static_cast<size_t>(n));
    for (int32_t f = 0; f < n; ++f)
        order[size_t(f)] = f;
    auto setOf = [&](int32_t f) { return &sets[size_t(f) * size_t(words)]; };
    std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        const int c = CompareVolumeSets(setOf(a), setOf(b), words);
        return c != 0 ? c < 0 : a < b;
    });
    struct GROUP {
        int32_t faces;
        int32_t first;   // position in order
    };
    std::vector<GROUP> groups;
    for (int32_t i = 0; i < n; ++i) {
        if (i == 0 || CompareVolumeSets(setOf(order[size_t(i - 1)]), setOf(order[size_t(i)]), words) != 0)
            groups.push_back({0, i});
        ++groups.back().faces;
    }
    if (params.mergeGroups)
        std::sort(groups.begin(), groups.end(), [](const GROUP& a, const GROUP& b) {
            return a.faces != b.faces ? a.faces < b.faces : a.first < b.first;
        });

    // Walk the groups, cutting a child off where the marked faces are enough.
    const int32_t limit = params.groupFaceLimit;
    std::vector<int32_t> facesAfter(groups.size() + 1, 0);
    for (size_t g = groups.size(); g-- > 0;)
        facesAfter[g] = facesAfter[g + 1] + groups[g].faces;
    std::vector<uint8_t> marks(size_t(n), 0);
    std::vector<m3dOBJECT*> children;
    int32_t marked = 0;
    for (size_t g = 0; g < groups.size(); ++g) {
        for (int32_t i = 0; i < groups[g].faces; ++i)
            marks[size_t(order[size_t(groups[g].first + i)])] = 1;
        marked += groups[g].faces;
        const bool last = g + 1 == groups.size();
        const bool cut = !params.mergeGroups || last || marked >= limit ||
                         (groups[g + 1].faces >= limit && marked >= limit / 2 && facesAfter[g + 1] >= limit / 2);
        if (!cut)
            continue;
        m3dOBJECT* child = ExtractFaces(marks.data(), true);
        if (!child) {
            for (m3dOBJECT* made : children)
                Destroy(made);
            return false;
        }
        children.push_back(child);
        std::fill(marks.begin(), marks.end(), uint8_t(0));
        marked = 0;
    }

    for (size_t i = 0; i < children.size(); ++i) {
        LinkToParent(children[i], this);
        SplitNameChild(*children[i], "%s_s%d", GetName(), int32_t(i) + 1);
    }
    SplitClearGeometry(*this);
    if (params.splitByBatch)
        for (m3dOBJECT* child : children) {
            const m3dGEOM_PARTS* parts = child->GetParts();
            if (parts && parts->count > 1 && !child->SplitByBatch(&params, nullptr))
                return false;
        }
    return true;
}

m3dOBJECT* m3dOBJECT::ExtractFaces(const uint8_t* marks, bool compact)
{
    m3dOBJECT* copy = Clone(false);
    if (!copy)
        return nullptr;
    std::vector<uint8_t> others(size_t(std::max(faceCount, 0)));
    for (size_t f = 0; f < others.size(); ++f)
        others[f] = marks[f] ? 0 : 1;
    if (!copy->RemoveFaces(others.data(), compact)) {
        Destroy(copy);
        return nullptr;
    }
    copy->AllocLocalMatrix() = GetWorld();
    return copy;
}

bool m3dOBJECT::RemoveFaces(const uint8_t* marks, bool compact)
{
    const int32_t n = faceCount;
    if (n <= 0 || !GetStream(m3dSTREAM_FACES)) {
        SplitClearGeometry(*this);
        return true;
    }
    UnshareFaces();
    // Kept faces move down over the removed ones; removed[f] counts the
    // removed faces before face f.
    std::vector<int32_t> removed(size_t(n) + 1, 0);
    int32_t kept = 0;
    for (int32_t f = 0; f < n; ++f) {
        removed[size_t(f) + 1] = removed[size_t(f)] + (marks[f] ? 1 : 0);
        if (marks[f])
            continue;
        if (kept != f)
            for (int32_t c = 0; c < 3; ++c)
                SetFaceVertexIndex(kept, c, GetFaceVertexIndex(f, c));
        ++kept;
    }
    if (kept == 0) {
        SplitClearGeometry(*this);
        return true;
    }
    ResizeFaces(kept);

    if (GetParts()) {
        UnshareFaceGroups();
        m3dGEOM_PARTS* parts = GetParts();
        for (int32_t p = 0; p < parts->count; ++p) {
            m3dGEOM_PART* part = parts->items[p];
            if (!part)
                continue;
            const int32_t first = std::min<int32_t>(part->firstFace, n);
            const int32_t end = std::min<int32_t>(first + part->faceCount, n);
            part->firstFace = uint16_t(first - removed[size_t(first)]);
            part->faceCount = uint16_t((end - first) - (removed[size_t(end)] - removed[size_t(first)]));
        }
        // Emptied parts go to the end (the rest keep their order) and are
        // destroyed there.
        auto keptEnd = std::stable_partition(parts->items, parts->items + parts->count,
                                             [](const m3dGEOM_PART* part) { return part && part->faceCount > 0; });
        parts->Resize(int32_t(keptEnd - parts->items));
    }

    if (compact && !HasAnyFlag64(m3dFMT_NOT_EDITABLE)) {
        const objCLEAN_PARAMS clean{0.001f, 0.001f, 1, 1, 1};
        if (!CompactVertices(&clean))
            return false;
    }
    return true;
}

void m3dOBJECT::CollapseTree(const objOBJECT_TEST& test)
{
    dsVECTOR<m3dOBJECT*> nodes;
    CollectTree(this, nodes);
    // Reverse pre-order: every node's children come before it.
    for (int32_t i = nodes.Count(); i-- > 1;) {
        m3dOBJECT* o = nodes[i];
        if (!o->parent || !test.Test(o))
            continue;
        std::vector<m3dOBJECT*> children;
        for (m3dOBJECT* c = o->firstChild; c; c = o->NextChild(c))
            children.push_back(c);
        for (m3dOBJECT* c : children) {
            c->AllocLocalMatrix().Combine(o->GetLocal(), 2);
            LinkToParent(c, o->parent);
        }
        o->Unlink();
        Destroy(o);
    }
}

bool m3dOBJECT::NormalizeChannels() { return DropUnusedStreams() && PackStreams(); }

int objLodOrderCompare(const m3dOBJECT* a, const m3dOBJECT* b)
{
    if (a == b)
        return 0;
    if (m3dOBJECT::IsDescendantOf(b, a, false))
        return -1;
    if (m3dOBJECT::IsDescendantOf(a, b, false))
        return 1;
    const int32_t da = a->GetLodDigit();
    const int32_t db = b->GetLodDigit();
    return da < db ? -1 : (da > db ? 1 : 0);
}
