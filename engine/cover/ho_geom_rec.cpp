#include "engine/cover/ho_geom_rec.h"

#include <algorithm>
#include <cmath>

#include "engine/colactor/gs_engine_iface.h"
#include "engine/cover/ho_edge.h"
#include "engine/cover/ho_geom_classify.h"
#include "engine/ds/ds_hash_map.h"
#include "engine/obj/m3d_object.h"

namespace {

// Triangle sides whose normals differ by more than this are a crease:
// edge and twin. Less, they are one flat surface's inner line.
constexpr float kTwinAngle = 60.0f;
// Shorter sides count as one point.
constexpr float kMinSideLength = 1e-6f;
// Cell coordinates are kept within 21 bits each; farther points share the
// border cells, which costs time but not correctness (points are compared
// by their coordinates).
constexpr int64_t kCellLimit = (int64_t(1) << 20) - 1;

struct SIDE {
    hoEDGE* edge = nullptr;
    m3dV ends[2];
    m3dV normal;
    int32_t face = -1;
    int32_t twin = -1;   // the side across the crease
    bool dropped = false;
};

bool IsFinite(const m3dV& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool Near(const m3dV& a, const m3dV& b)
{
    return std::fabs(a.x - b.x) <= hoEND_POINT_TOLERANCE && std::fabs(a.y - b.y) <= hoEND_POINT_TOLERANCE &&
           std::fabs(a.z - b.z) <= hoEND_POINT_TOLERANCE;
}

// Cells twice the tolerance wide: the points within the tolerance of one
// lie in at most two cells an axis.
constexpr double kCellSize = 2.0 * double(hoEND_POINT_TOLERANCE);
// The query reaches a little beyond the tolerance, so that a point the
// float comparison still counts as near is never in a cell left out.
constexpr double kQueryReach = 1.001 * double(hoEND_POINT_TOLERANCE);

int64_t Cell(double value)
{
    const double cell = std::floor(value / kCellSize);
    return int64_t(std::clamp(cell, double(-kCellLimit), double(kCellLimit)));
}

int64_t CellKey(int64_t x, int64_t y, int64_t z)
{
    constexpr int64_t bias = int64_t(1) << 20;
    return ((x + bias) << 42) | ((y + bias) << 21) | (z + bias);
}

// The end points of the sides in a grid of 0.2 cells: point p = side * 2 +
// end, chained per cell.
class END_GRID {
public:
    explicit END_GRID(const dsVECTOR<SIDE>& sides) : m_sides(sides)
    {
        m_next.Resize(sides.Count() * 2, -1);
        for (int32_t p = 0; p < sides.Count() * 2; ++p) {
            const m3dV& at = Point(p);
            const int64_t key = CellKey(Cell(at.x), Cell(at.y), Cell(at.z));
            if (int32_t* head = m_heads.FindValue(key)) {
                m_next[p] = *head;
                *head = p;
            } else {
                m_heads.Insert(key, p);
            }
        }
    }

    // The points within the tolerance of `at` on each axis, in point order.
    void Near(const m3dV& at, dsVECTOR<int32_t>& out)
    {
        out.Clear();
        const int64_t x0 = Cell(double(at.x) - kQueryReach), x1 = Cell(double(at.x) + kQueryReach);
        const int64_t y0 = Cell(double(at.y) - kQueryReach), y1 = Cell(double(at.y) + kQueryReach);
        const int64_t z0 = Cell(double(at.z) - kQueryReach), z1 = Cell(double(at.z) + kQueryReach);
        for (int64_t x = x0; x <= x1; ++x)
            for (int64_t y = y0; y <= y1; ++y)
                for (int64_t z = z0; z <= z1; ++z) {
                    const int32_t* head = m_heads.FindValue(CellKey(x, y, z));
                    for (int32_t p = head ? *head : -1; p >= 0; p = m_next[p])
                        if (::Near(Point(p), at))
                            out.Push(p);
                }
        std::sort(out.begin(), out.end());
    }

    const m3dV& Point(int32_t p) const { return m_sides[p >> 1].ends[p & 1]; }

private:
    const dsVECTOR<SIDE>& m_sides;
    dsHASH_MAP<int64_t, int32_t> m_heads;
    dsVECTOR<int32_t> m_next;
};

}   // namespace

hoGEOM_REC::hoGEOM_REC() : m_ownerHandle(gsEngineIface->NewEntityRef()) {}

hoGEOM_REC::~hoGEOM_REC()
{
    DeleteEdges();
    gsEngineIface->DeleteEntityRef(m_ownerHandle);
}

hoGEOM_REC* hoGEOM_REC::Clone() const { return new hoGEOM_REC(); }

hoGEOM_REC* hoGEOM_REC::CloneForInstance(entENTITY* owner, m3dOBJECT* object) const
{
    hoGEOM_REC* copy = Clone();
    copy->Attach(owner, object, false);
    copy->hasOwner = 1;
    copy->objectIndex = objectIndex;
    copy->flags = flags;
    copy->protection = protection;
    copy->enabled = enabled;
    for (const hoEDGE* edge : edges) {
        edge->LocalFrame();   // the copy may have no object to compute it from
        hoEDGE* mine = edge->Clone();
        mine->owner = copy;
        copy->edges.Push(mine);
    }
    const auto own = [&](const hoEDGE* edge) -> hoEDGE* {
        const int32_t at = IndexOfEdge(edge);
        return at >= 0 ? copy->edges[at] : nullptr;
    };
    for (hoEDGE* edge : copy->edges) {
        edge->twin = own(edge->twin);
        for (dsVECTOR<hoEDGE*>& list : edge->neighbours) {
            int32_t to = 0;
            for (int32_t i = 0; i < list.Count(); ++i)
                if (hoEDGE* mapped = own(list[i]))
                    list[to++] = mapped;
            list.Truncate(to);
        }
    }
    return copy;
}

hoEDGE* hoGEOM_REC::CreateEdge(int32_t a, int32_t b, int32_t triangleIndex) { return new hoEDGE(a, b, triangleIndex); }

void hoGEOM_REC::Build()
{
    // The block decides the height ("high" or "low" exactly, else the
    // probes) and, for splinters, drops the room tests; static geometry
    // needs a floor in front.
    gsPARAM_TABLE* table = OpenGeometryBlock();
    const bool fixedHeight = table && (IsValue(table, "height", "high") || IsValue(table, "height", "low"));
    const bool splinter = table && IsValue(table, "isSplinter", "yes");
    if (table)
        CloseProperties(table);
    for (hoEDGE* edge : edges)
        hoValidateEdge(*edge, !fixedHeight, !splinter, !hasOwner);
    // Edges found invalid are pruned below: no corner is chosen for them
    // (a valid edge may still take one as its neighbour).
    hoInitUsableRanges(edges, hoEDGE_VALID);
    for (hoEDGE* edge : edges)
        hoCheckLinks(*edge);
    Prune(hoEDGE_VALID);
    for (hoEDGE* edge : edges) {
        hoProbeSide(*edge, true);
        hoProbeSide(*edge, false);
    }
}

void hoGEOM_REC::DeleteEdges()
{
    for (hoEDGE* edge : edges)
        delete edge;
    edges.Clear();
}

int32_t hoGEOM_REC::IndexOfEdge(const hoEDGE* edge) const
{
    for (int32_t i = 0; i < edges.Count(); ++i)
        if (edges[i] == edge)
            return i;
    return -1;
}

entENTITY* hoGEOM_REC::OwnerEntity() const { return gsEngineIface->GetEntityRef(m_ownerHandle); }

void hoGEOM_REC::Attach(entENTITY* owner, m3dOBJECT* object, bool build)
{
    hasOwner = owner != nullptr;
    gsEngineIface->SetEntityRef(m_ownerHandle, owner);
    m_object = object;
    objectIndex = object ? int16_t(gsEngineIface->GetObjectIndex(object)) : int16_t(-1);
    if (!build)
        return;
    ExtractEdges();
    Build();
    ReadProperties();
}

bool hoGEOM_REC::IsValid() const
{
    if (objectIndex == -1)
        return false;
    return !hasOwner || OwnerEntity() != nullptr;
}

gsPARAM_TABLE* hoGEOM_REC::OpenGeometryBlock() const
{
    if (!m_object)
        return nullptr;
    gsPARAM_TABLE* table = gsEngineIface->NewParamTable(m_object);
    if (!gsEngineIface->SelectParamBlock(table, hoGEOMETRY_BLOCK)) {
        gsEngineIface->DeleteParamTable(table);
        return nullptr;
    }
    return table;
}

void hoGEOM_REC::CloseProperties(gsPARAM_TABLE* table) { gsEngineIface->DeleteParamTable(table); }

bool hoGEOM_REC::IsValue(gsPARAM_TABLE* table, const char* key, const char* value)
{
    return gsEngineIface->HasParamValue(table, key, value);
}

void hoGEOM_REC::ReadProperties()
{
    gsPARAM_TABLE* table = OpenGeometryBlock();
    if (!table)
        return;
    if (IsValue(table, "disableForPlayer", "yes"))
        flags |= hoREC_DISABLE_FOR_PLAYER;
    if (IsValue(table, "isSplinter", "yes"))
        flags |= hoREC_SPLINTER;
    // "height" "high" or "low" (exactly) sets the height of every edge;
    // any other value leaves it as the build found it.
    const bool high = IsValue(table, "height", "high");
    if (high || IsValue(table, "height", "low"))
        for (hoEDGE* edge : edges)
            edge->flags = uint16_t(high ? edge->flags & ~hoEDGE_LOW : edge->flags | hoEDGE_LOW);
    float value = 1.0f;
    protection = gsEngineIface->GetParamFloat(table, "protection", &value) && std::isfinite(value) ? value : 1.0f;
    CloseProperties(table);
}

void hoGEOM_REC::ExtractEdges()
{
    DeleteEdges();
    const m3dOBJECT* object = m_object;
    if (!object)
        return;
    // The sides of every usable triangle, against its winding's direction
    // of travel kept: end 0 at corner k, end 1 at corner k + 1.
    dsVECTOR<SIDE> sides;
    for (int32_t face = 0; face < object->faceCount; ++face) {
        int32_t index[3];
        m3dV corner[3];
        bool usable = true;
        for (int32_t k = 0; k < 3 && usable; ++k) {
            index[k] = object->GetFaceVertexIndex(face, k);
            usable = index[k] >= 0 && object->GetVertex(index[k], corner[k]) && IsFinite(corner[k]);
        }
        if (!usable)
            continue;
        m3dV normal = m3dV::Cross(corner[1] - corner[0], corner[2] - corner[0]);
        if (!IsFinite(normal) || !normal.Normalize())
            continue;
        for (int32_t k = 0; k < 3; ++k) {
            const int32_t next = (k + 1) % 3;
            if (index[k] == index[next] || (corner[next] - corner[k]).Length() < kMinSideLength)
                continue;
            SIDE& side = sides.PushDefault();
            side.ends[0] = corner[k];
            side.ends[1] = corner[next];
            side.normal = normal;
            side.face = face;
            side.edge = CreateEdge(index[k], index[next], face);
        }
    }

    END_GRID grid(sides);
    dsVECTOR<int32_t> near;
    // The same segment on another triangle: a twin across a crease, or the
    // inner line of a flat surface (both sides go).
    for (int32_t s = 0; s < sides.Count(); ++s) {
        SIDE& side = sides[s];
        grid.Near(side.ends[0], near);
        for (int32_t p : near) {
            const SIDE& other = sides[p >> 1];
            if ((p >> 1) == s || other.face == side.face || !Near(other.ends[1 - (p & 1)], side.ends[1]))
                continue;
            if (m3dV::AngleDeg(side.normal, other.normal) > kTwinAngle) {
                if (side.twin < 0)
                    side.twin = p >> 1;
            } else {
                side.dropped = true;
            }
        }
    }
    for (SIDE& side : sides) {
        if (side.dropped) {
            delete side.edge;
            side.edge = nullptr;
        }
    }
    for (SIDE& side : sides)
        if (side.edge && side.twin >= 0)
            side.edge->twin = sides[side.twin].edge;   // null when that side went

    for (int32_t s = 0; s < sides.Count(); ++s) {
        SIDE& side = sides[s];
        hoEDGE* edge = side.edge;
        if (!edge)
            continue;
        edge->owner = this;
        edge->flags |= hoEDGE_KEPT;
        edge->length = (side.ends[1] - side.ends[0]).Length();
        edge->usableStart = 0.0f;
        edge->usableEnd = edge->length;
        m3dV x = side.ends[1] - side.ends[0];
        x.Normalize();
        m3dV y = m3dV::Cross(side.normal, x);
        y.NormalizeOrUp();
        m3dMATR frame;
        frame.SetAxes(side.ends[0], &x, &y, &side.normal);
        edge->SetLocalFrame(frame);
        for (int32_t end = 0; end < 2; ++end) {
            grid.Near(side.ends[end], near);
            for (int32_t p : near) {
                hoEDGE* other = sides[p >> 1].edge;
                if (!other || other == edge || other == edge->twin)
                    continue;
                dsVECTOR<hoEDGE*>& list = edge->neighbours[end];
                if (list.IsEmpty() || list.Last() != other)
                    list.Push(other);
            }
        }
        edges.Push(edge);
    }
    Prune(hoEDGE_KEPT);
}

void hoGEOM_REC::Prune(uint16_t mask)
{
    // Neighbours and twins are edges of this record: an edge goes when its
    // flags miss the mask.
    auto gone = [mask](const hoEDGE* edge) { return (edge->flags & mask) == 0; };
    int32_t kept = 0;
    for (hoEDGE* edge : edges) {
        if (gone(edge))
            continue;
        for (dsVECTOR<hoEDGE*>& list : edge->neighbours) {
            int32_t to = 0;
            for (int32_t i = 0; i < list.Count(); ++i)
                if (!gone(list[i]))
                    list[to++] = list[i];
            list.Truncate(to);
        }
        if (edge->twin && gone(edge->twin))
            edge->twin = nullptr;
        ++kept;
    }
    if (kept < edges.Count()) {
        int32_t to = 0;
        for (int32_t i = 0; i < edges.Count(); ++i) {
            if (gone(edges[i]))
                delete edges[i];
            else
                edges[to++] = edges[i];
        }
        edges.Truncate(to);
    }
    for (hoEDGE* edge : edges)
        for (int32_t end = 0; end < 2; ++end)
            if (edge->neighbours[end].IsEmpty())
                edge->endFlags[end] &= uint16_t(~(hoEND_CONNECTED | hoEND_OUTER));
}
