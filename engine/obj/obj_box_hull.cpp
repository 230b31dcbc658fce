// Box hulls: the build (split and fit), the quantised boxes, the queries
// and the cache file.
#include "engine/obj/obj_box_hull.h"

#include <utility>

#include "engine/fio/fio_file.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/m3d/m3d_release.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/obj/m3d_object.h"

namespace {

constexpr float kQuantMax = 65535.0f;
// The level box grows by this much on every side to make the set's bounds.
constexpr float kBoundsMargin = 300.0f;
// A record whose box has a smaller surface area is not split.
constexpr float kMinSplitArea = 6.0f;
constexpr int kMaxSplitDepth = 4;
// A face is degenerate when its squared cross product is below this.
constexpr float kDegenerateCrossSq = 1e-6f;
// Where the squared distance search of a query starts: (2,000,000)^2.
constexpr float kFarDistanceSq = objBOX_HULL_NO_DISTANCE * objBOX_HULL_NO_DISTANCE;

// q = truncate(clamp((v - lo) / (hi - lo), 0, 1) 65535); a value that is
// not a number encodes as lo.
uint16_t Quantise(float v, float lo, float hi)
{
    const float q = m3dRemapClamped(0.0f, kQuantMax, lo, hi, v);
    if (!(q > 0.0f))
        return 0;
    return q >= kQuantMax ? uint16_t(65535) : uint16_t(q);
}

// Decoding with the scales of one set's bounds worked out once: queries
// decode every box of an object with the same ones.
struct QOBOX_DECODER {
    m3dV lo, step;

    explicit QOBOX_DECODER(const m3dBOX& bounds) : lo(bounds.min), step((bounds.max - bounds.min) * (1.0f / kQuantMax))
    {
    }

    static m3dV Axis(const uint16_t q[3])
    {
        constexpr float kAxisStep = 2.0f / kQuantMax;
        m3dV axis = {float(q[0]) * kAxisStep - 1.0f, float(q[1]) * kAxisStep - 1.0f, float(q[2]) * kAxisStep - 1.0f};
        axis.NormalizeOrUp();
        return axis;
    }

    void Decode(const m3dQOBOX& q, m3dOBOX& box) const
    {
        constexpr float kSizeStep = objBOX_HULL_MAX_SIZE / kQuantMax;
        box.corner = {lo.x + float(q.corner[0]) * step.x, lo.y + float(q.corner[1]) * step.y,
                      lo.z + float(q.corner[2]) * step.z};
        box.axis[0] = Axis(q.axis0);
        box.axis[1] = Axis(q.axis1);
        box.axis[2] = m3dV::Cross(box.axis[0], box.axis[1]);
        for (int i = 0; i < 3; ++i)
            box.size[i] = float(q.size[i]) * kSizeStep;
    }
};

void EncodeAxis(const m3dV& axis, uint16_t out[3])
{
    m3dV unit = axis;
    unit.NormalizeOrUp();
    out[0] = Quantise(unit.x, -1.0f, 1.0f);
    out[1] = Quantise(unit.y, -1.0f, 1.0f);
    out[2] = Quantise(unit.z, -1.0f, 1.0f);
}

// One record of the split: its box, its faces and whether it is a leaf.
struct HULL_NODE {
    m3dBOX box;
    dsVECTOR<int32_t> faces;
    bool leaf = true;
};

// The split of one object's faces. Records live in one list and refer to
// each other by index, so the list may grow while a record is split.
class HULL_BUILDER {
public:
    explicit HULL_BUILDER(const m3dOBJECT& node) : m_node(node) {}

    void Run(dsVECTOR<m3dOBOX>& out)
    {
        HULL_NODE& root = m_nodes.PushDefault();
        CollectFaces(root.faces);
        if (root.faces.IsEmpty())
            return;
        Split(0, 0);
        for (const HULL_NODE& record : m_nodes)
            if (record.leaf)
                out.Push(Fit(record));
    }

private:
    // The corners of a face; false when an index or a position is missing.
    bool Corners(int32_t face, m3dV p[3]) const
    {
        for (int c = 0; c < 3; ++c)
            if (!m_node.GetVertex(m_node.GetFaceVertexIndex(face, c), p[c]))
                return false;
        return true;
    }

    void CollectFaces(dsVECTOR<int32_t>& faces) const
    {
        for (int32_t f = 0; f < m_node.faceCount; ++f) {
            m3dV p[3];
            if (!Corners(f, p))
                continue;
            const m3dV a = p[2] - p[0], b = p[1] - p[0];
            const float d = m3dV::Dot(a, b);
            if (a.LengthSq() * b.LengthSq() - d * d < kDegenerateCrossSq)
                continue;
            faces.Push(f);
        }
    }

    // Faces of the list were checked by CollectFaces, so their corners are there.
    m3dV FaceCentre(int32_t face) const
    {
        m3dV p[3];
        Corners(face, p);
        m3dBOX box;
        box.Reset();
        box.AddPoints(p, 3);
        m3dV c;
        box.GetCenter(c);
        return c;
    }

    void Split(int32_t index, int depth)
    {
        HULL_NODE* record = &m_nodes[index];
        const int32_t n = record->faces.Count();
        record->box.Reset();
        m3dV mean = {0, 0, 0};
        for (int32_t f : record->faces) {
            m3dV p[3];
            Corners(f, p);
            record->box.AddPoints(p, 3);
            mean = mean + FaceCentre(f);
        }
        record->leaf = true;
        if (n == 1 || depth >= kMaxSplitDepth || record->box.SurfaceArea() < kMinSplitArea)
            return;

        mean = mean * (1.0f / float(n));
        float variance[3] = {0, 0, 0};
        for (int32_t f : record->faces) {
            const m3dV d = FaceCentre(f) - mean;
            variance[0] += d.x * d.x;
            variance[1] += d.y * d.y;
            variance[2] += d.z * d.z;
        }
        // The common divisor n - 1 does not change which is largest.
        int axis = 0;
        if (variance[1] > variance[axis])
            axis = 1;
        if (variance[2] > variance[axis])
            axis = 2;
        const float at = axis == 0 ? mean.x : (axis == 1 ? mean.y : mean.z);

        const int32_t first = m_nodes.Count();
        m_nodes.PushDefault();
        m_nodes.PushDefault();
        record = &m_nodes[index];   // the list may have moved
        for (int32_t f : record->faces) {
            const m3dV c = FaceCentre(f);
            const float v = axis == 0 ? c.x : (axis == 1 ? c.y : c.z);
            m_nodes[at > v ? first + 1 : first].faces.Push(f);
        }
        if (m_nodes[first].faces.IsEmpty() || m_nodes[first + 1].faces.IsEmpty()) {
            m_nodes.Truncate(first);
            return;
        }
        record->leaf = false;
        record->faces.Destroy();
        Split(first, depth + 1);
        Split(first + 1, depth + 1);
    }

    m3dOBOX Fit(const HULL_NODE& record) const
    {
        dsVECTOR<m3dV> points;
        points.Reserve(record.faces.Count() * 3);
        for (int32_t f : record.faces) {
            m3dV p[3];
            Corners(f, p);
            for (const m3dV& v : p)
                points.Push(v);
        }
        m3dOBOX box;
        box.SetAxes(m3dAXIS_X, m3dAXIS_Y, nullptr);
        box.FitPoints(points.Data(), points.Count());
        for (m3dV& axis : box.axis)
            axis.NormalizeOrUp();
        return box;
    }

    const m3dOBJECT& m_node;
    dsVECTOR<HULL_NODE> m_nodes;
};

// Reads count elements of elementSize bytes; false on a short read or a
// read error of the file.
bool ReadAll(fioFILE& file, void* out, int32_t count, int32_t elementSize)
{
    const int32_t bytes = count * elementSize;
    if (bytes == 0)
        return !(file.GetFlags() & fioFLAG_READ_ERROR);
    return file.Read(out, bytes, elementSize) == bytes && !(file.GetFlags() & fioFLAG_READ_ERROR);
}

// A count from the file: not negative, and its elements within the bytes
// left.
bool ReadCount(fioFILE& file, int32_t elementSize, int32_t& count)
{
    return ReadAll(file, &count, 1, 4) && count >= 0 && int64_t(count) * elementSize <= file.GetBytesLeft();
}

objBOX_HULL_SET* gBoxHullSet = nullptr;

}   // namespace

// --- quantised boxes ------------------------------------------------------------

void m3dQOBOX::Encode(const m3dOBOX& box, const m3dBOX& bounds)
{
    corner[0] = Quantise(box.corner.x, bounds.min.x, bounds.max.x);
    corner[1] = Quantise(box.corner.y, bounds.min.y, bounds.max.y);
    corner[2] = Quantise(box.corner.z, bounds.min.z, bounds.max.z);
    EncodeAxis(box.axis[0], axis0);
    EncodeAxis(box.axis[1], axis1);
    for (int i = 0; i < 3; ++i)
        size[i] = Quantise(box.size[i], 0.0f, objBOX_HULL_MAX_SIZE);
}

m3dOBOX m3dQOBOX::Decode(const m3dBOX& bounds) const
{
    m3dOBOX box;
    QOBOX_DECODER(bounds).Decode(*this, box);
    return box;
}

int m3dQOBOX::SphereTestSq(const m3dBOX& bounds, const m3dV& p, float rSq, m3dV* closest, float* distSq,
                           int* side) const
{
    return Decode(bounds).SphereTestSq(p, rSq, closest, distSq, side);
}

// --- queries ----------------------------------------------------------------------

// Calls test(box) with every box of the query decoded, in order.
template <class TEST>
static void ForEachDecoded(const objBOX_HULL_QUERY& query, TEST test)
{
    if (!query.set)
        return;
    const QOBOX_DECODER decoder(query.set->GetBounds());
    m3dOBOX box;
    for (int32_t i = 0; i < query.count; ++i) {
        decoder.Decode(query.boxes[i], box);
        test(box);
    }
}

float objBOX_HULL_QUERY::MinDistance(const m3dV& point) const
{
    float best = kFarDistanceSq;
    ForEachDecoded(*this, [&](const m3dOBOX& box) {
        float distSq = best;
        if (box.SphereTestSq(point, best, nullptr, &distSq, nullptr) != 0 && distSq <= best)
            best = distSq;
    });
    return m3dSqrt(best);
}

float objBOX_HULL_QUERY::MinDistanceFromCamera(const m3dCAMERA& camera) const
{
    float best = kFarDistanceSq;
    const m3dV eye = camera.GetPosition();
    ForEachDecoded(*this, [&](const m3dOBOX& box) {
        if (camera.TestOBox(box) == 1)
            return;
        float distSq = best;
        if (box.SphereTestSq(eye, best, nullptr, &distSq, nullptr) != 0 && distSq <= best)
            best = distSq;
    });
    return m3dSqrt(best);
}

// --- the set ------------------------------------------------------------------------

void objBuildObjectHull(const m3dOBJECT* node, dsVECTOR<m3dOBOX>& out)
{
    if (!node || !node->GetStream(m3dSTREAM_FACES) || !node->GetStream(m3dSTREAM_POSITIONS) ||
        (node->hideFlags & m3dHIDE_NODE))
        return;
    HULL_BUILDER(*node).Run(out);
}

void objBOX_HULL_SET::Build(const m3dBOX& levelBox, int32_t objectCount, m3dOBJECT* const* objects)
{
    if (!m_boxes.IsEmpty())
        return;
    m_bounds = levelBox;
    m_bounds.Inflate(kBoundsMargin);
    m_starts.Clear();
    dsVECTOR<m3dOBOX> hull;
    for (int32_t i = 0; i < objectCount && objects; ++i) {
        m_starts.Push(m_boxes.Count());
        hull.Clear();
        objBuildObjectHull(objects[i], hull);
        for (const m3dOBOX& box : hull)
            m_boxes.PushDefault().Encode(box, m_bounds);
    }
    m_starts.Push(m_boxes.Count());
    m_boxes.ShrinkToFit();
    m_starts.ShrinkToFit();
    m_newBuild = true;
}

bool objBOX_HULL_SET::Lookup(int32_t objectIndex, objBOX_HULL_QUERY& out) const
{
    out.set = this;
    if (objectIndex < 0 || objectIndex >= GetObjectCount()) {
        out.count = 0;
        out.boxes = nullptr;
        return false;
    }
    out.count = m_starts[objectIndex + 1] - m_starts[objectIndex];
    out.boxes = out.count > 0 ? m_boxes.Data() + m_starts[objectIndex] : nullptr;
    return true;
}

float objBOX_HULL_SET::ObjectDistance(const m3dOBJECT* node, const m3dV& point) const
{
    objBOX_HULL_QUERY query;
    Lookup(node ? node->nodeIndex : -1, query);
    return query.MinDistance(point);
}

bool objBOX_HULL_SET::Save(fioFILE& file)
{
    file.WriteSwapped(&m_bounds.min, 12, 4);
    file.WriteSwapped(&m_bounds.max, 12, 4);
    const int32_t n = m_starts.Count(), m = m_boxes.Count();
    file.WriteSwapped(&n, 4, 4);
    if (n > 0)
        file.WriteSwapped(m_starts.Data(), n * 4, 4);
    file.WriteSwapped(&m, 4, 4);
    if (m > 0)
        file.WriteSwapped(m_boxes.Data(), m * int32_t(sizeof(m3dQOBOX)), 2);
    file.Flush();
    if (file.GetFlags() & fioFLAG_WRITE_ERROR)
        return false;
    m_newBuild = false;
    return true;
}

bool objBOX_HULL_SET::Load(fioFILE& file)
{
    Clear();
    m3dBOX bounds;
    int32_t n = 0, m = 0;
    if (!ReadAll(file, &bounds.min, 3, 4) || !ReadAll(file, &bounds.max, 3, 4) || !ReadCount(file, 4, n))
        return false;
    dsVECTOR<int32_t> starts;
    starts.Resize(n);
    if (!ReadAll(file, starts.Data(), n, 4) || !ReadCount(file, int32_t(sizeof(m3dQOBOX)), m))
        return false;
    // Lookups make box pointers from the table: it must climb from 0 or
    // above to exactly the box count. An empty set has neither.
    if (n == 0 ? m != 0 : (starts[0] < 0 || starts[n - 1] != m))
        return false;
    for (int32_t i = 1; i < n; ++i)
        if (starts[i] < starts[i - 1])
            return false;
    dsVECTOR<m3dQOBOX> boxes;
    boxes.Resize(m);
    if (!ReadAll(file, boxes.Data(), m * 12, 2))
        return false;
    m_bounds = bounds;
    m_starts = std::move(starts);
    m_boxes = std::move(boxes);
    return true;
}

void objBOX_HULL_SET::Clear()
{
    m_boxes.Destroy();
    m_starts.Destroy();
}

objBOX_HULL_SET* objGetBoxHullSet()
{
    return m3dLazyGlobal<objBOX_HULL_SET>(
        gBoxHullSet, [](void* set) { delete static_cast<objBOX_HULL_SET*>(set); },
        []() { return new objBOX_HULL_SET(); });
}
