// Shared level-of-detail vertex buffers (objInitSharedLod) and the refresh
// of a template's world matrices it starts from.
//
// Per qualifying object: weld tables of the versions in world space (a hash
// of 0.01-unit cells finds the earlier unique position within the weld
// distance), a k-d tree over the root's unique positions for the nearest
// one, the score choice among the root vertices at that position, then the
// rewrite: faces, usage masks, the root's vertex order, views of the root's
// buffer and the vertex ranges.
#include "engine/obj/obj_shared_lod.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_small_sort.h"
#include "engine/obj/obj_template.h"
#include "engine/os/os_log_output.h"
#include "engine/proptext/obj_prop_text.h"

namespace {

constexpr const char* kShlodRootBlock = "lod_system_root";
constexpr const char* kShlodSharedKey = "is_shared";
constexpr int32_t kShlodMaxCollected = 10;
// Positions closer than this (squared) weld into one unique position.
constexpr float kShlodWeldDistSq = 0.000001f;
// The reach of the cell search: the weld distance with room for rounding.
constexpr double kShlodWeldReach = 0.00101;
// The weld's hash cells are ten weld distances wide: a partner lies in the
// cells the point's weld-distance box touches, mostly one.
constexpr double kShlodCellsPerUnit = 100.0;
constexpr double kShlodCellLimit = 1e15;
// Parts record their vertex ranges in 16 bits.
constexpr int32_t kShlodMaxRootVertices = 65535;
constexpr int32_t kShlodLeafSize = 8;
constexpr uint32_t kShlodSkinKinds = m3dOBJ_SKIN | m3dOBJ_SKIN_ALT;

// A version's vertices in world space with the attributes the score reads,
// and its weld table.
struct SHLOD_MESH {
    std::vector<m3dV> position;
    std::vector<m3dV> normal;        // unit length; (0, 1, 0) without a normal
    std::vector<m3dV2> uv;           // set 0, when asked for
    std::vector<m3dV> tangent;       // direction of wide set 0, when asked for
    std::vector<int32_t> uniqueOf;   // per vertex: its unique position
    std::vector<int32_t> unique;     // per unique position: the vertex that made it

    const m3dV& UniquePosition(int32_t u) const { return position[size_t(unique[size_t(u)])]; }
};

// Where a coordinate falls among the weld cells.
int64_t ShlodCell(double c)
{
    const double at = std::floor(c * kShlodCellsPerUnit);
    if (!(at > -kShlodCellLimit))   // also a coordinate that is not a number
        return int64_t(-kShlodCellLimit);
    return at < kShlodCellLimit ? int64_t(at) : int64_t(kShlodCellLimit);
}

// The hash slot of a cell. Cells may share a slot: the candidates found
// there are compared by distance, so sharing costs only time.
size_t ShlodCellSlot(int64_t x, int64_t y, int64_t z, size_t mask)
{
    uint64_t h =
        uint64_t(x) * 0x9E3779B97F4A7C15ull + uint64_t(y) * 0xC2B2AE3D27D4EB4Full + uint64_t(z) * 0x165667B19E3779F9ull;
    h = (h ^ (h >> 33)) * 0xFF51AFD7ED558CCDull;
    h = (h ^ (h >> 33)) * 0xC4CEB9FE1A85EC53ull;
    return size_t(h ^ (h >> 33)) & mask;
}

// The unique positions: each position joins the earliest unique position
// closer than the weld distance, or starts a new one.
void ShlodWeld(SHLOD_MESH& mesh)
{
    const int32_t n = int32_t(mesh.position.size());
    mesh.uniqueOf.assign(size_t(n), -1);
    mesh.unique.clear();
    size_t slots = 16;
    while (slots < size_t(n))
        slots *= 2;
    const size_t mask = slots - 1;
    std::vector<int32_t> head(slots, -1);   // the last unique position filed in a slot
    std::vector<int32_t> next;              // the one filed before it in the same slot
    next.reserve(size_t(n));
    for (int32_t v = 0; v < n; ++v) {
        const m3dV& p = mesh.position[size_t(v)];
        const int64_t x0 = ShlodCell(double(p.x) - kShlodWeldReach), x1 = ShlodCell(double(p.x) + kShlodWeldReach);
        const int64_t y0 = ShlodCell(double(p.y) - kShlodWeldReach), y1 = ShlodCell(double(p.y) + kShlodWeldReach);
        const int64_t z0 = ShlodCell(double(p.z) - kShlodWeldReach), z1 = ShlodCell(double(p.z) + kShlodWeldReach);
        int32_t found = -1;
        for (int64_t x = x0; x <= x1; ++x)
            for (int64_t y = y0; y <= y1; ++y)
                for (int64_t z = z0; z <= z1; ++z)
                    for (int32_t u = head[ShlodCellSlot(x, y, z, mask)]; u >= 0; u = next[size_t(u)])
                        if ((found < 0 || u < found) && (mesh.UniquePosition(u) - p).LengthSq() < kShlodWeldDistSq)
                            found = u;
        if (found < 0) {
            found = int32_t(mesh.unique.size());
            mesh.unique.push_back(v);
            const size_t slot = ShlodCellSlot(ShlodCell(p.x), ShlodCell(p.y), ShlodCell(p.z), mask);
            next.push_back(head[slot]);
            head[slot] = found;
        }
        mesh.uniqueOf[size_t(v)] = found;
    }
}

// The version's vertices through its world matrix (as stored for skins),
// welded. A vertex without a normal (or with one too short to normalise)
// counts as facing (0, 1, 0), as the sum of no normals at its position would.
void ShlodGather(const m3dOBJECT& o, bool wantUv, bool wantTangent, SHLOD_MESH& mesh)
{
    m3dMATR world;
    if (o.flags & (kShlodSkinKinds | m3dOBJ_NO_MATRIX))
        world.SetIdentity();
    else
        world = o.GetWorld();
    const int32_t n = o.vertexCount;
    mesh.position.resize(size_t(n));
    mesh.normal.resize(size_t(n));
    m3dV probe;
    const bool hasNormals = n > 0 && o.GetNormal(0, probe);
    // Plain float streams are read directly, other forms through the
    // accessors.
    const uint64_t format = o.GetFormat();
    const auto* plainPositions = (format & (m3dFMT_QUANT_POSITIONS | m3dFMT_QUANT_POSITIONS4))
                                     ? nullptr
                                     : static_cast<const m3dV*>(o.GetStream(m3dSTREAM_POSITIONS));
    const auto* plainNormals = (format & (m3dFMT_PACKED_NORMALS | m3dFMT_NORMAL_IN_POSITION))
                                   ? nullptr
                                   : static_cast<const m3dV*>(o.GetStream(m3dSTREAM_NORMALS));
    for (int32_t v = 0; v < n; ++v) {
        m3dV p{0, 0, 0};
        if (plainPositions)
            std::memcpy(&p, plainPositions + v, sizeof p);
        else
            o.GetVertex(v, p);
        world.TransformPoint(p);
        mesh.position[size_t(v)] = p;
        m3dV nrm{0, 0, 0};
        if (plainNormals)
            std::memcpy(&nrm, plainNormals + v, sizeof nrm);
        else if (hasNormals)
            o.GetNormal(v, nrm);
        world.RotateVector(nrm);
        mesh.normal[size_t(v)] = nrm.NormalizeOrUp();
    }
    ShlodWeld(mesh);
    if (wantUv) {
        mesh.uv.assign(size_t(n), m3dV2{0, 0});
        const auto* plainUv =
            (format & m3dFMT_PACKED_TEXCOORD0) ? nullptr : static_cast<const m3dV2*>(o.GetStream(m3dSTREAM_TEXCOORD0));
        if (plainUv)
            std::memcpy(mesh.uv.data(), plainUv, size_t(n) * sizeof(m3dV2));
        else
            for (int32_t v = 0; v < n; ++v)
                o.GetStreamElem(0, v, mesh.uv[size_t(v)]);
    }
    if (wantTangent) {
        mesh.tangent.assign(size_t(n), m3dV{0, 0, 0});
        for (int32_t v = 0; v < n; ++v) {
            float t[4] = {0, 0, 0, 0};
            if (!o.GetVec4(0, v, t))
                continue;
            m3dV dir{t[0], t[1], t[2]};
            world.RotateVector(dir);
            mesh.tangent[size_t(v)] = dir;
        }
    }
}

// Nearest-point search over the root's unique positions: the smallest
// squared distance, the lowest index among equal ones. The points are
// copied into the tree's order (no indirection while searching); points
// that are not numbers are left out, as no distance to them compares.
class SHLOD_KDTREE {
public:
    explicit SHLOD_KDTREE(const SHLOD_MESH& mesh)
    {
        m_items.reserve(mesh.unique.size());
        for (int32_t u = 0; u < int32_t(mesh.unique.size()); ++u) {
            const m3dV& p = mesh.UniquePosition(u);
            if (!std::isnan(p.x) && !std::isnan(p.y) && !std::isnan(p.z))
                m_items.push_back({{p.x, p.y, p.z}, u});
        }
        // Leaves hold between half and all of kShlodLeafSize points.
        m_nodes.reserve(4 * m_items.size() / kShlodLeafSize + 1);
        if (m_items.empty())
            return;
        BOX box = {{m_items[0].c[0], m_items[0].c[1], m_items[0].c[2]},
                   {m_items[0].c[0], m_items[0].c[1], m_items[0].c[2]}};
        for (const ITEM& item : m_items)
            for (int32_t k = 0; k < 3; ++k) {
                box.lo[k] = std::min(box.lo[k], item.c[k]);
                box.hi[k] = std::max(box.hi[k], item.c[k]);
            }
        Build(0, int32_t(m_items.size()), box);
    }

    // -1 when no distance compares (a query that is not a number, or no
    // point).
    int32_t Nearest(const m3dV& q) const
    {
        if (m_nodes.empty())
            return -1;
        int32_t best = -1;
        float bestSq = std::numeric_limits<float>::infinity();
        const float query[3] = {q.x, q.y, q.z};
        Search(0, query, best, bestSq);
        return best;
    }

private:
    struct ITEM {
        float c[3];
        int32_t index;
    };
    struct NODE {
        int32_t first = 0;
        int32_t end = 0;
        int32_t axis = -1;   // -1: a leaf over m_items[first .. end)
        float split = 0.0f;
        int32_t high = -1;   // the node of the points at or above the split;
                             // the points below it follow this node
    };
    struct BOX {
        float lo[3];
        float hi[3];
    };

    // The node over m_items[first .. end), whose points lie in box (split
    // at the median of its widest axis).
    void Build(int32_t first, int32_t end, const BOX& box)
    {
        const size_t index = m_nodes.size();
        m_nodes.push_back(NODE{first, end, -1, 0.0f, -1});
        if (end - first <= kShlodLeafSize)
            return;
        const float ex = box.hi[0] - box.lo[0], ey = box.hi[1] - box.lo[1], ez = box.hi[2] - box.lo[2];
        const int32_t axis = ex >= ey && ex >= ez ? 0 : (ey >= ez ? 1 : 2);
        const int32_t mid = first + (end - first) / 2;
        std::nth_element(m_items.begin() + first, m_items.begin() + mid, m_items.begin() + end,
                         [axis](const ITEM& a, const ITEM& b) { return a.c[axis] < b.c[axis]; });
        const float split = m_items[size_t(mid)].c[axis];
        m_nodes[index].axis = axis;
        m_nodes[index].split = split;
        BOX low = box, high = box;
        low.hi[axis] = split;
        high.lo[axis] = split;
        Build(first, mid, low);
        m_nodes[index].high = int32_t(m_nodes.size());
        Build(mid, end, high);
    }

    void Search(int32_t index, const float q[3], int32_t& best, float& bestSq) const
    {
        const NODE& node = m_nodes[size_t(index)];
        if (node.axis < 0) {
            for (int32_t i = node.first; i < node.end; ++i) {
                const ITEM& item = m_items[size_t(i)];
                const float dx = item.c[0] - q[0], dy = item.c[1] - q[1], dz = item.c[2] - q[2];
                const float d = dx * dx + dy * dy + dz * dz;
                if (d < bestSq || (d == bestSq && (best < 0 || item.index < best)))
                    best = item.index, bestSq = d;
            }
            return;
        }
        const float delta = q[node.axis] - node.split;
        const int32_t low = index + 1;
        Search(delta < 0.0f ? low : node.high, q, best, bestSq);
        // Equal distances on the far side are still visited: the lowest
        // index wins among them.
        if (!(delta * delta > bestSq))
            Search(delta < 0.0f ? node.high : low, q, best, bestSq);
    }

    std::vector<ITEM> m_items;
    std::vector<NODE> m_nodes;
};

float ShlodWrap(float d) { return d - std::floor(d + 0.5f); }

// The root vertex chosen for each vertex of a version; false when a vertex
// has none (no distance or score compares).
bool ShlodMatch(const SHLOD_MESH& root, const SHLOD_KDTREE& tree, const std::vector<int32_t>& rootFirst,
                const std::vector<int32_t>& rootList, const SHLOD_MESH& version, std::vector<int32_t>& chosen)
{
    const bool useUv = !root.uv.empty();
    const bool useTangent = !root.tangent.empty();
    std::vector<int32_t> nearest(version.unique.size());
    for (size_t u = 0; u < version.unique.size(); ++u)
        nearest[u] = tree.Nearest(version.UniquePosition(int32_t(u)));
    chosen.assign(version.position.size(), -1);
    for (size_t v = 0; v < version.position.size(); ++v) {
        const int32_t u = nearest[size_t(version.uniqueOf[v])];
        if (u < 0)
            return false;
        int32_t pick = -1;
        float pickScore = 0.0f;
        for (int32_t at = rootFirst[size_t(u)]; at < rootFirst[size_t(u) + 1]; ++at) {
            const int32_t j = rootList[size_t(at)];
            float score = 0.1f / (m3dV::Dot(root.normal[size_t(j)], version.normal[v]) + 1.01f);
            if (useUv) {
                const float du = ShlodWrap(root.uv[size_t(j)].u - version.uv[v].u);
                const float dv = ShlodWrap(root.uv[size_t(j)].v - version.uv[v].v);
                score += 2.0f * std::sqrt(du * du + dv * dv);
            }
            if (useTangent)
                score -= 0.05f * m3dV::Dot(root.tangent[size_t(j)], version.tangent[v]);
            if (pick < 0 ? !std::isnan(score) : score < pickScore)
                pick = j, pickScore = score;
        }
        if (pick < 0)
            return false;
        chosen[v] = pick;
    }
    return true;
}

bool ShlodFacesInRange(const m3dOBJECT& o)
{
    for (int32_t f = 0; f < o.faceCount; ++f)
        for (int32_t c = 0; c < 3; ++c) {
            const int32_t v = o.GetFaceVertexIndex(f, c);
            if (v < 0 || v >= o.vertexCount)
                return false;
        }
    return true;
}

bool ShlodRootShareable(const m3dOBJECT& root)
{
    const m3dGEOM_DESC* d = root.GetDesc();
    return d && root.vertexCount <= kShlodMaxRootVertices && !(root.flags & m3dOBJ_LENDS) &&
           !root.GetGeometrySource() && !(d->format & m3dFMT_NOT_EDITABLE) &&
           (!d->raw || d->rawCount == root.vertexCount) && ShlodFacesInRange(root);
}

bool ShlodVersionShareable(const m3dOBJECT& root, const m3dOBJECT& version)
{
    const m3dGEOM_DESC* d = version.GetDesc();
    return d && !(version.flags & m3dOBJ_LENDS) && !(d->format & m3dFMT_NOT_EDITABLE) && !d->raw &&
           (version.flags & kShlodSkinKinds) == (root.flags & kShlodSkinKinds) && ShlodFacesInRange(version);
}

// Every face index i becomes map[i] (the indices checked to lie in map).
void ShlodRewriteFaces(m3dOBJECT& o, const std::vector<int32_t>& map)
{
    if (o.faceCount <= 0 || !o.GetStream(m3dSTREAM_FACES))
        return;
    o.UnshareFaces();
    const size_t count = size_t(o.faceCount) * 3;
    void* faces = o.GetStream(m3dSTREAM_FACES);
    if (o.HasAnyFlag64(m3dFMT_FACES32)) {
        auto* index = static_cast<int32_t*>(faces);
        for (size_t i = 0; i < count; ++i)
            index[i] = map[size_t(index[i])];
    } else {
        auto* index = static_cast<uint16_t*>(faces);
        for (size_t i = 0; i < count; ++i)
            index[i] = uint16_t(map[index[i]]);
    }
}

m3dGEOM_PARTS* ShlodOwnParts(m3dOBJECT& o)
{
    if (o.borrowFlags & m3dBORROW_PARTS)
        o.UnshareFaceGroups();
    return o.GetParts();
}

// The version becomes a view of the root's whole buffer (skin streams
// included) drawn with the root's placement.
void ShlodShareRoot(m3dOBJECT& root, m3dOBJECT& version)
{
    version.vertexCount = root.vertexCount;
    version.ShareVertexRange(&root, 0);
    if (root.flags & kShlodSkinKinds) {
        for (int32_t kind : {int32_t(m3dSTREAM_WEIGHTS), int32_t(m3dSTREAM_INDICES)}) {
            version.FreeStream(kind);
            if (void* from = root.GetStream(kind)) {
                version.SetStream(kind, from);
                version.borrowFlags |= m3dOBJECT::GetStreamBorrowBit(kind);
            }
        }
        const uint64_t skinForms = m3dFMT_BYTE_BONES | m3dFMT_BYTE_WEIGHTS;
        version.ClearFormatFlags(skinForms);
        version.SetFormatFlags(root.GetFormat() & skinForms);
        version.SetBoneRange(root.GetBoneBase(), root.GetBoneSpan());
    }
    if (m3dGEOM_PARTS* parts = ShlodOwnParts(version))
        for (int32_t p = 0; p < parts->count; ++p) {
            parts->items[p]->firstVertex = 0;
            parts->items[p]->vertexCount = uint16_t(version.vertexCount);
        }
    // The root's vertices are in the root's space: the version's matrix
    // becomes the one that places it where the root is (the identity for a
    // child of the root; skins are placed by their bones).
    m3dMATR local;
    local.SetIdentity();
    m3dMATR inverse;
    if (!(version.flags & kShlodSkinKinds) && version.parent && version.parent != &root &&
        version.parent->GetWorld().Invert(inverse))
        m3dMATR::Mul(root.GetWorld(), inverse, local);
    version.AllocLocalMatrix() = local;
    m3dMATR::Mul(local, version.parent ? version.parent->GetWorld() : root.GetWorld(), version.AllocWorldMatrix());
    if (version.flags & kShlodSkinKinds)
        version.UpdatePartPalettes();
    version.ComputeLocalBox(nullptr);
}

// Each part's range over its own faces: first = the smallest index, count =
// largest - smallest + 1 (0 and 0 without faces). The vertex count of a
// coarser version covers every index its faces use.
void ShlodRecordRanges(m3dOBJECT& o, bool coarser)
{
    if (coarser) {
        int32_t largest = -1;
        for (int32_t f = 0; f < o.faceCount; ++f)
            for (int32_t c = 0; c < 3; ++c)
                largest = std::max(largest, o.GetFaceVertexIndex(f, c));
        o.vertexCount = largest + 1;
    }
    if (m3dGEOM_PARTS* parts = ShlodOwnParts(o))
        for (int32_t p = 0; p < parts->count; ++p) {
            m3dGEOM_PART& part = *parts->items[p];
            const int32_t end = std::min(int32_t(part.firstFace) + int32_t(part.faceCount), o.faceCount);
            int32_t lo = std::numeric_limits<int32_t>::max(), hi = -1;
            for (int32_t f = part.firstFace; f < end; ++f)
                for (int32_t c = 0; c < 3; ++c) {
                    const int32_t v = o.GetFaceVertexIndex(f, c);
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                }
            part.firstVertex = uint16_t(hi < 0 ? 0 : lo);
            part.vertexCount = uint16_t(hi < 0 ? 0 : hi - lo + 1);
        }
    if (o.flags & kShlodSkinKinds)
        o.UpdatePartPalettes();
    if (coarser)
        o.ComputeLocalBox(nullptr);
}

// One qualifying object; false only when it collects fewer than two objects.
bool ShlodProcess(objTEMPLATE& tpl, m3dOBJECT& object)
{
    dsVECTOR<m3dOBJECT*> collected;
    m3dOBJECT::CollectTree(&object, collected);
    const int32_t count = std::min(collected.Count(), kShlodMaxCollected);
    if (count < 2) {
        osLogOutput("Unable to init lod for Tpl");
        return false;
    }
    std::vector<m3dOBJECT*> versions;
    for (int32_t i = 0; i < count; ++i)
        if (collected[i]->vertexCount > 0)
            versions.push_back(collected[i]);
    objSmallSort(versions.data(), versions.size(),
                 [](const m3dOBJECT* a, const m3dOBJECT* b) { return objLodOrderCompare(a, b) < 0; });
    if (versions.size() < 2 || versions[1]->GetGeometrySource())
        return true;

    m3dOBJECT& root = *versions[0];
    std::vector<m3dOBJECT*> own;   // the coarser versions with geometry of their own
    for (size_t i = 1; i < versions.size(); ++i)
        if (!versions[i]->GetGeometrySource())
            own.push_back(versions[i]);
    if (!ShlodRootShareable(root))
        return true;
    for (m3dOBJECT* v : own)
        if (!ShlodVersionShareable(root, *v))
            return true;

    tpl.RefreshWorldMatrices();
    m3dV2 uvProbe;
    float wideProbe[4];
    SHLOD_MESH rootMesh;
    ShlodGather(root, root.GetStreamElem(0, 0, uvProbe), root.GetVec4(0, 0, wideProbe), rootMesh);
    // The root vertices of each unique position, in vertex order.
    const size_t uniqueCount = rootMesh.unique.size();
    std::vector<int32_t> rootFirst(uniqueCount + 1, 0);
    for (int32_t u : rootMesh.uniqueOf)
        ++rootFirst[size_t(u) + 1];
    for (size_t u = 0; u < uniqueCount; ++u)
        rootFirst[u + 1] += rootFirst[u];
    std::vector<int32_t> rootList(rootMesh.uniqueOf.size());
    {
        std::vector<int32_t> fill(rootFirst.begin(), rootFirst.end() - 1);
        for (size_t v = 0; v < rootMesh.uniqueOf.size(); ++v)
            rootList[size_t(fill[size_t(rootMesh.uniqueOf[v])]++)] = int32_t(v);
    }
    const SHLOD_KDTREE tree(rootMesh);

    // Every coarser version is matched before anything changes, so that a
    // version that fails keeps its geometry and its matrix.
    std::vector<std::vector<int32_t>> chosen;
    for (m3dOBJECT* v : own) {
        SHLOD_MESH mesh;
        ShlodGather(*v, !rootMesh.uv.empty(), !rootMesh.tangent.empty(), mesh);
        std::vector<int32_t> map;
        if (!ShlodMatch(rootMesh, tree, rootFirst, rootList, mesh, map))
            break;
        chosen.push_back(std::move(map));
    }

    // Usage masks: bit i for version i (its place in the version list).
    std::vector<uint32_t> usage(size_t(root.vertexCount), 0);
    for (size_t k = 0; k < chosen.size(); ++k) {
        const size_t level = size_t(std::find(versions.begin(), versions.end(), own[k]) - versions.begin());
        for (int32_t j : chosen[k])
            usage[size_t(j)] |= 1u << level;
        ShlodRewriteFaces(*own[k], chosen[k]);
    }
    const bool complete = chosen.size() == own.size();
    if (complete) {
        // The vertices the coarsest versions use first.
        std::vector<int32_t> order(size_t(root.vertexCount));
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = int32_t(i);
        objSmallSort(order.data(), order.size(),
                     [&usage](int32_t a, int32_t b) { return usage[size_t(a)] > usage[size_t(b)]; });
        if (root.RemapVertices(order.data(), int32_t(order.size()))) {
            std::vector<int32_t> inverse(order.size());
            for (size_t i = 0; i < order.size(); ++i)
                inverse[size_t(order[i])] = int32_t(i);
            ShlodRewriteFaces(root, inverse);
            for (m3dOBJECT* v : own)
                ShlodRewriteFaces(*v, inverse);
        }
    }
    for (size_t k = 0; k < chosen.size(); ++k)
        ShlodShareRoot(root, *own[k]);
    if (complete) {
        ShlodRecordRanges(root, false);
        for (m3dOBJECT* v : own)
            ShlodRecordRanges(*v, true);
    }
    return true;
}

bool ShlodQualifies(const m3dOBJECT& o)
{
    objPROP_TEXT text(o.properties);
    return text.SelectBlock(kShlodRootBlock, false) && text.GetIntOr(kShlodSharedKey, 0) != 0;
}

}   // namespace

void objTEMPLATE::RefreshWorldMatrices()
{
    // Pre-order: a parent's world matrix is ready before its children's.
    dsVECTOR<m3dOBJECT*> objects;
    m3dOBJECT::CollectTree(root, objects);
    for (m3dOBJECT* o : objects) {
        m3dMATR& world = o->AllocWorldMatrix();
        if (o->parent && o != root)
            m3dMATR::Mul(o->GetLocal(), o->parent->GetWorld(), world);
        else
            world = o->GetLocal();
    }
}

bool objInitSharedLod(objTEMPLATE& tpl, m3dOBJECT* object)
{
    tpl.BuildLodTable();
    bool ok = true;
    m3dOBJECT::Walk(object, [&](m3dOBJECT* o) {
        if (ShlodQualifies(*o) && !ShlodProcess(tpl, *o))
            ok = false;
        return ok;
    });
    return ok;
}
