/*
 * Turns a level object's mesh into a flat outline with a height range and answers containment,
 * overlap and random-point queries against it. Build picks the frame first, then projects the
 * faces through ToLocal, and SetHeight turns the height into yMin, yMax and the bounds. The
 * queries reject by bounds first and test triangles afterwards, so the bounds must match the
 * triangles and heights whenever a query runs. Rebuild reads the faces again when the source has
 * moved but keeps the frame that Build chose.
 */
#include "engine/col/cdt_domain_volume.h"

#include <cmath>
#include <cstring>

#include "engine/m3d/m3d_obox.h"
#include "engine/m3d/m3d_poly_clip.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/os/os_heap.h"

namespace {

constexpr float kOpenReach = 200000.0f;
// Used both as the height difference below which a volume counts as open and as the margin of the
// outline-in-box test in OverlapsBox.
constexpr float kOpenEpsilon = 0.0001f;
constexpr float kInsideTolerance = 1e-6f;
// A normal tilted up to about 18 degrees from the vertical still counts as aligned, which spares
// the rotation in every query.
constexpr float kAlignedCos = 0.95f;

// An empty source gives null, so a copied volume without triangles holds no array. The caller owns
// the result and frees it with dsFree.
cdtDOMAIN_TRIANGLE* CopyTriangles(const cdtDOMAIN_TRIANGLE* source, int32_t count)
{
    if (count <= 0 || !source)
        return nullptr;
    auto* copy = static_cast<cdtDOMAIN_TRIANGLE*>(dsMalloc(sizeof(cdtDOMAIN_TRIANGLE) * static_cast<size_t>(count)));
    std::memcpy(copy, source, sizeof(cdtDOMAIN_TRIANGLE) * static_cast<size_t>(count));
    return copy;
}

}   // namespace

bool cdtSegmentsIntersect2D(const m3dV2& a, const m3dV2& c, const m3dV2& b, const m3dV2& d)
{
    // The range checks are what separates collinear segments, since neither lies strictly on one
    // side of the other's line. For (0,0)-(1,0) and (2,0)-(3,0) the largest u of the first is 1,
    // less than 2, so they are apart; if the second began at u = 1 they would touch and count as
    // meeting.
    if (std::fmax(a.u, c.u) < std::fmin(b.u, d.u) || std::fmax(b.u, d.u) < std::fmin(a.u, c.u))
        return false;
    if (std::fmax(a.v, c.v) < std::fmin(b.v, d.v) || std::fmax(b.v, d.v) < std::fmin(a.v, c.v))
        return false;
    // Strictly on one side of the other segment's line: apart.
    if (cgmSideOfLine(b, a, d, 0.0f) * cgmSideOfLine(b, c, d, 0.0f) > 0)
        return false;
    if (cgmSideOfLine(a, b, c, 0.0f) * cgmSideOfLine(a, d, c, 0.0f) > 0)
        return false;
    return true;
}

bool cdtTrianglesOverlap2D(const cdtDOMAIN_TRIANGLE& t1, const cdtDOMAIN_TRIANGLE& t2)
{
    // One triangle wholly inside the other has no crossing edges, so the edge loop alone would
    // miss it. One corner of each is enough: when no edges cross, either all corners of a triangle
    // lie inside the other or none do.
    if (cgmPointInTriangle2D(t2.corner, t1.corner[0], kInsideTolerance) ||
        cgmPointInTriangle2D(t1.corner, t2.corner[0], kInsideTolerance))
        return true;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (cdtSegmentsIntersect2D(t1.corner[i], t1.corner[(i + 1) % 3], t2.corner[j], t2.corner[(j + 1) % 3]))
                return true;
    return false;
}

cdtDOMAIN_VOLUME::cdtDOMAIN_VOLUME() = default;

// The source object pointer is shared with the original, while the triangles are duplicated;
// clearing or rebuilding one volume leaves the other's outline alone.
cdtDOMAIN_VOLUME::cdtDOMAIN_VOLUME(const cdtDOMAIN_VOLUME& other)
    : sourceObject(other.sourceObject), yMin(other.yMin), yMax(other.yMax), height(other.height), bounds(other.bounds),
      rotation(other.rotation), normal(other.normal), defaultHeight(other.defaultHeight), aligned(other.aligned),
      flipped(other.flipped), exactInclusion(other.exactInclusion), m_triangleCount(other.m_triangleCount),
      m_triangles(CopyTriangles(other.m_triangles, other.m_triangleCount))
{
}

cdtDOMAIN_VOLUME& cdtDOMAIN_VOLUME::operator=(const cdtDOMAIN_VOLUME& other)
{
    if (this == &other)
        return *this;
    // The duplicate is made before the old array is released, so the source is read in full before
    // anything here changes.
    cdtDOMAIN_TRIANGLE* copy = CopyTriangles(other.m_triangles, other.m_triangleCount);
    dsFree(m_triangles);
    m_triangles = copy;
    m_triangleCount = other.m_triangleCount;
    sourceObject = other.sourceObject;
    yMin = other.yMin;
    yMax = other.yMax;
    height = other.height;
    bounds = other.bounds;
    rotation = other.rotation;
    normal = other.normal;
    defaultHeight = other.defaultHeight;
    aligned = other.aligned;
    flipped = other.flipped;
    exactInclusion = other.exactInclusion;
    return *this;
}

// The array is freed here as well, so that an owner that forgets Clear
// loses nothing.
cdtDOMAIN_VOLUME::~cdtDOMAIN_VOLUME() { dsFree(m_triangles); }

void cdtDOMAIN_VOLUME::ToLocal(const m3dV& world, m3dV& out) const
{
    if (aligned)
        out = world;
    else
        rotation.Rotate(world, out);
}

// The frame has no translation, only a turn about the world origin, so the inverse rotation alone
// undoes ToLocal. The inversion works on a copy because the method is const.
void cdtDOMAIN_VOLUME::ToWorld(const m3dV& local, m3dV& out) const
{
    if (aligned) {
        out = local;
        return;
    }
    m3dQUAT back = rotation;
    back.Invert();
    back.Rotate(local, out);
}

// Compares with a tolerance, so a tiny height such as 0.00005 makes the volume open just as 0
// does.
bool cdtDOMAIN_VOLUME::IsOpen() const { return std::fabs(yMin - yMax) < kOpenEpsilon; }

bool cdtDOMAIN_VOLUME::VertexWorld(int32_t index, m3dV& out) const
{
    if (!sourceObject || !sourceObject->GetVertex(index, out))
        return false;
    sourceObject->GetWorld().TransformPoint(out);
    return true;
}

// The order matters: the first face's normal settles flipped, rotation and aligned, and only then
// can ToLocal project corners into the final frame. An object without faces still succeeds; if the
// volume holds no triangles, SetHeight then gives it the full range from -200000 to 200000.
bool cdtDOMAIN_VOLUME::Build()
{
    rotation.SetIdentity();
    aligned = true;
    if (!sourceObject)
        return false;
    int32_t faces = sourceObject->faceCount;
    if (faces > 0) {
        auto* fresh =
            static_cast<cdtDOMAIN_TRIANGLE*>(dsCalloc(static_cast<size_t>(faces), sizeof(cdtDOMAIN_TRIANGLE)));
        if (!fresh)
            return false;
        // The plane of the first face; a degenerate face has no normal.
        m3dV c[3];
        m3dV unused;
        m3dV n = {0.0f, 0.0f, 0.0f};
        if (sourceObject->GetFaceVerts(0, c, unused, true)) {
            n = m3dV::Cross(c[1] - c[0], c[2] - c[0]);
            float len = n.Length();
            n = len > 1e-12f ? n * (1.0f / len) : m3dV{0.0f, 0.0f, 0.0f};
        }
        // The normal is either unit length or zero here, so its squared length is about 1 or
        // exactly 0 and the threshold only tells the two apart.
        if (m3dV::Dot(n, n) < 0.9f) {
            dsFree(fresh);
            return false;
        }
        normal = n;
        const m3dV up = {0.0f, 1.0f, 0.0f};
        float cosUp = m3dV::CosAngle(normal, up);
        flipped = cosUp <= -kAlignedCos;
        // Straight down gives cosine -1: flipped, but still aligned. A normal 30 degrees off
        // vertical gives 0.866 and needs the rotation, which carries the normal onto up so that
        // heights run along it.
        if (cosUp < kAlignedCos && !flipped) {
            rotation.SetArc(normal, up);
            rotation.Normalize();
            aligned = false;
        }
        for (int32_t j = 0; j < faces; ++j) {
            if (!sourceObject->GetFaceVerts(j, c, unused, true))
                continue;
            for (int k = 0; k < 3; ++k) {
                m3dV q;
                ToLocal(c[k], q);
                fresh[j].corner[2 - k] = m3dV2::FromXZ(q);
            }
        }
        dsFree(m_triangles);
        m_triangles = fresh;
        m_triangleCount = faces;
        // The outline keeps no heights of its own; vertex 0 stands for the whole mesh, which is
        // therefore taken to be flat.
        m3dV p = {0.0f, 0.0f, 0.0f};
        VertexWorld(0, p);
        ToLocal(p, p);
        yMin = yMax = p.y;
        RecomputeBounds();
    }
    // Right after a mesh has been read yMin equals yMax, so this yields 0. Without a preset
    // default or a "DOMAIN.height" value the volume therefore ends up open.
    if (defaultHeight < 1e-6f)
        defaultHeight = yMax - yMin;
    exactInclusion = sourceObject->params.GetBoolDef("DOMAIN.isExactIncl", 0) != 0;
    SetHeight(sourceObject->params.GetFloatDef("DOMAIN.height", defaultHeight));
    return true;
}

void cdtDOMAIN_VOLUME::Clear()
{
    dsFree(m_triangles);
    m_triangles = nullptr;
    m_triangleCount = 0;
    sourceObject = nullptr;
}

void cdtDOMAIN_VOLUME::Rebuild()
{
    if (!sourceObject || !sourceObject->instance)
        return;
    // The transforms must be current before the faces are read, or the outline would be taken from
    // the old position.
    sourceObject->instance->Update(0x1);
    // The array is not resized here, so the smaller count keeps the writes inside it if the object
    // has gained faces and the reads inside the object if it has lost some.
    int32_t faces = sourceObject->faceCount < m_triangleCount ? sourceObject->faceCount : m_triangleCount;
    for (int32_t j = 0; j < faces; ++j) {
        m3dV c[3];
        m3dV unused;
        if (!sourceObject->GetFaceVerts(j, c, unused, true))
            continue;
        for (int k = 0; k < 3; ++k) {
            m3dV q;
            ToLocal(c[k], q);
            m_triangles[j].corner[k] = m3dV2::FromXZ(q);
        }
    }
    // Measures the range again from the moved vertex 0 and recomputes the bounds, which still
    // describe the old outline at this point.
    SetHeight(height);
}

// The mesh stays at one end of the range and the height extends away from it. With vertex 0 at 10
// and a height of 3, an upright volume spans 10 to 13 and a flipped one 7 to 10; a height of 0
// gives 10 to 10, which is open. Without a readable vertex the current mesh-side edge, yMin or
// yMax when flipped, serves as the anchor.
void cdtDOMAIN_VOLUME::SetHeight(float h)
{
    if (m_triangleCount == 0) {
        yMin = -kOpenReach;
        yMax = kOpenReach;
        height = h;
        RecomputeBounds();
        return;
    }
    h = h > 0.0f ? h : 0.0f;
    m3dV p;
    if (sourceObject && VertexWorld(0, p)) {
        ToLocal(p, p);
        float s = flipped ? -h : h;
        if (s > 0.0f) {
            yMin = p.y;
            yMax = p.y + s;
        } else {
            yMin = p.y + s;
            yMax = p.y;
        }
    } else if (flipped) {
        yMin = yMax - h;
    } else {
        yMax = yMin + h;
    }
    height = h;
    RecomputeBounds();
}

// Leaves the height field as it was, so a later Rebuild, which applies that height again, replaces
// an edge set by hand.
void cdtDOMAIN_VOLUME::SetYMin(float v)
{
    yMin = v;
    RecomputeBounds();
}

void cdtDOMAIN_VOLUME::SetYMax(float v)
{
    yMax = v;
    RecomputeBounds();
}

void cdtDOMAIN_VOLUME::RecomputeBounds()
{
    bounds.Reset();
    for (int32_t i = 0; i < m_triangleCount; ++i)
        for (const m3dV2& c : m_triangles[i].corner)
            bounds.AddPoint({c.u, yMin, c.v});
    bounds.min.y = yMin;
    // An open volume has equal heights, so its bounds are stretched here; otherwise they would be
    // flat and reject nearly every box. The far end is the coordinate 200000 or -200000 itself,
    // not a distance from the mesh.
    if (IsOpen()) {
        if (flipped) {
            bounds.min.y = -kOpenReach;
            bounds.max.y = yMax;
        } else {
            bounds.max.y = kOpenReach;
        }
    } else {
        bounds.max.y = yMax;
    }
}

void cdtDOMAIN_VOLUME::WorldBounds(m3dBOX& out) const
{
    if (aligned) {
        out = bounds;
        return;
    }
    // Turning only the min and max corners would not give the extremes of a tilted box, so all
    // eight are carried over.
    m3dV corners[8];
    bounds.GetCorners(corners);
    out.Reset();
    for (const m3dV& c : corners) {
        m3dV w;
        ToWorld(c, w);
        out.AddPoint(w);
    }
}

// Takes coordinates in the volume frame. A hint is only tried when it is a valid index, so a stale
// one costs a full search but never a wrong answer, and a hint that hits is left unchanged.
bool cdtDOMAIN_VOLUME::ContainsFlatLocal(float x, float z, uint16_t* hint) const
{
    if (x < bounds.min.x || x > bounds.max.x || z < bounds.min.z || z > bounds.max.z)
        return false;
    const m3dV2 p = {x, z};
    if (hint && *hint < m_triangleCount && cgmPointInTriangle2D(m_triangles[*hint].corner, p, kInsideTolerance))
        return true;
    for (int32_t i = 0; i < m_triangleCount; ++i) {
        if (cgmPointInTriangle2D(m_triangles[i].corner, p, kInsideTolerance)) {
            if (hint)
                *hint = static_cast<uint16_t>(i);
            return true;
        }
    }
    if (hint)
        *hint = cdtDOMAIN_NO_HINT;
    return false;
}

bool cdtDOMAIN_VOLUME::ContainsPoint(const m3dV& point, uint16_t* hint) const
{
    if (m_triangleCount == 0)
        return true;
    m3dV q;
    ToLocal(point, q);
    // An open volume has a limit only on the mesh side, with a small tolerance so that points on
    // the mesh count. With yMin at 5, upright, a point at 250000 passes although the bounds end at
    // 200000.
    if (IsOpen()) {
        if (flipped ? q.y > yMin + kInsideTolerance : q.y < yMin - kInsideTolerance)
            return false;
    } else if (q.y > yMax || q.y < yMin) {
        return false;
    }
    return ContainsFlatLocal(q.x, q.z, hint);
}

bool cdtDOMAIN_VOLUME::ContainsPointFlat(const m3dV& point) const
{
    if (m_triangleCount == 0)
        return true;
    m3dV q;
    ToLocal(point, q);
    return ContainsFlatLocal(q.x, q.z, nullptr);
}

bool cdtDOMAIN_VOLUME::BoxMeetsBounds(const m3dBOX& box) const
{
    if (aligned)
        return bounds.Intersects(box);
    // The world box is turned into the volume frame, where it becomes an oriented box: its min
    // corner as origin, three turned axes and the unchanged sizes.
    m3dOBOX turned;
    m3dV axes[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    m3dV corner;
    rotation.Rotate(box.min, corner);
    for (m3dV& a : axes) {
        m3dV unit = a;
        rotation.Rotate(unit, a);
    }
    m3dV sizes = box.max - box.min;
    turned.Set(corner, axes[0], axes[1], axes[2], sizes);
    return bounds.IntersectsOBox(turned);
}

bool cdtDOMAIN_VOLUME::OverlapsBox(const m3dBOX& box) const
{
    if (!BoxMeetsBounds(box))
        return false;
    m3dV corners[8];
    box.GetCorners(corners);
    // Exact inclusion demands that every corner lie within both outline and heights. The loose
    // test below ignores heights for the corners, because the bounds check above has already
    // compared them.
    if (exactInclusion) {
        for (const m3dV& c : corners)
            if (!ContainsPoint(c, nullptr))
                return false;
        return true;
    }
    for (const m3dV& c : corners)
        if (ContainsPointFlat(c))
            return true;
    // The outline may lie within the box although no box corner lies over it.
    for (int32_t i = 0; i < m_triangleCount; ++i) {
        for (const m3dV2& c : m_triangles[i].corner) {
            m3dV w;
            ToWorld({c.u, 0.0f, c.v}, w);
            if (w.x >= box.min.x - kOpenEpsilon && w.x <= box.max.x + kOpenEpsilon && w.z >= box.min.z - kOpenEpsilon &&
                w.z <= box.max.z + kOpenEpsilon)
                return true;
        }
    }
    return false;
}

bool cdtDOMAIN_VOLUME::OverlapsObject(m3dOBJECT* object) const
{
    if (!object)
        return false;
    // Stands before the shortcut for volumes without triangles, so an object with no vertices is
    // refused even there. An unreadable vertex fails this strict test, while the loose one below
    // merely skips it.
    if (exactInclusion) {
        if (object->vertexCount <= 0)
            return false;
        for (int32_t i = 0; i < object->vertexCount; ++i) {
            m3dV v;
            if (!object->GetVertex(i, v))
                return false;
            object->GetWorld().TransformPoint(v);
            if (!ContainsPoint(v, nullptr))
                return false;
        }
        return true;
    }
    if (m_triangleCount == 0)
        return true;
    m3dBOX box;
    if (object->instance)
        object->instance->GetOBox(true).GetAABB(box);
    else if (object->GetDesc())
        box = object->GetDesc()->bounds;
    else
        return false;
    if (!BoxMeetsBounds(box))
        return false;
    for (int32_t i = 0; i < object->vertexCount; ++i) {
        m3dV v;
        if (!object->GetVertex(i, v))
            continue;
        object->GetWorld().TransformPoint(v);
        if (ContainsPoint(v, nullptr))
            return true;
    }
    return false;
}

bool cdtDOMAIN_VOLUME::OverlapsObjectTree(m3dOBJECT* object) const
{
    if (!object)
        return false;
    bool found = false;
    m3dOBJECT::Walk(object, [&](m3dOBJECT* o) {
        // The flag is overwritten at each object visited, so the result depends on the walk ending
        // once the lambda returns false. With exact inclusion a single object of the tree lying
        // wholly inside is enough.
        found = OverlapsObject(o);
        return !found;
    });
    return found;
}

bool cdtDOMAIN_VOLUME::ContainsInstance(objINSTANCE* instance) const
{
    if (!instance)
        return false;
    m3dV centre;
    instance->GetCenter(centre);
    return ContainsPoint(centre, nullptr);
}

bool cdtDOMAIN_VOLUME::OverlapsInstance(objINSTANCE* instance) const
{
    return instance && OverlapsObjectTree(instance->GetRootObject());
}

bool cdtDOMAIN_VOLUME::OverlapsVolume(const cdtDOMAIN_VOLUME& other) const
{
    if (m_triangleCount == 0 || other.m_triangleCount == 0)
        return true;
    // Triangles of different frames can't be compared in 2D, so if either volume is tilted the
    // world boxes alone decide, which may report an overlap where the outlines do not meet.
    if (!aligned || !other.aligned) {
        m3dBOX mine, theirs;
        WorldBounds(mine);
        other.WorldBounds(theirs);
        return mine.Intersects(theirs);
    }
    if (!bounds.Intersects(other.bounds))
        return false;
    for (int32_t i = 0; i < m_triangleCount; ++i)
        for (int32_t j = 0; j < other.m_triangleCount; ++j)
            if (cdtTrianglesOverlap2D(m_triangles[i], other.m_triangles[j]))
                return true;
    return false;
}

void cdtDOMAIN_VOLUME::RandomFlatPoint(float& x, float& z) const
{
    if (m_triangleCount == 0)
        return;
    m3dRAND& rand = m3dGlobalRand();
    auto index = static_cast<int32_t>(rand.NextFloatMax(static_cast<float>(m_triangleCount) - 1e-6f));
    // For larger counts the subtracted 1e-6 is lost in float rounding, as with 100 triangles, so
    // the draw could reach the count itself.
    if (index >= m_triangleCount)
        index = m_triangleCount - 1;
    float u = rand.NextFloat();
    float v = rand.NextFloat();
    // Points with u + v above 1 fall beyond the edge opposite corner 0 and are folded back inside:
    // u = 0.8, v = 0.6 becomes u = 0.4, v = 0.2.
    if (u + v > 1.0f) {
        float t = u;
        u = 1.0f - v;
        v = 1.0f - t;
    }
    const m3dV2* c = m_triangles[index].corner;
    x = c[0].u + u * (c[1].u - c[0].u) + v * (c[2].u - c[0].u);
    z = c[0].v + u * (c[1].v - c[0].v) + v * (c[2].v - c[0].v);
}

void cdtDOMAIN_VOLUME::RandomPoint(m3dV& out) const
{
    m3dV local = {0.0f, 0.0f, 0.0f};
    RandomFlatPoint(local.x, local.z);
    // For an open volume both heights agree, so the point lies on the mesh plane rather than
    // somewhere in the open reach.
    local.y = yMin + (yMax - yMin) * m3dGlobalRand().NextFloat();
    ToWorld(local, out);
}

bool cdtDOMAIN_VOLUME::GetTriangle(int32_t index, m3dPOLY2& out) const
{
    if (index < 0 || index >= m_triangleCount) {
        out.count = 0;
        return false;
    }
    cgmMakeTrianglePoly2D(out, m_triangles[index].corner);
    return true;
}

// The y of each result is dropped, so only the movement in x and z remains. ContainsFlatLocal
// checks the bounds first, so RecomputeBounds has to follow before the moved outline is queried; a
// later Rebuild overwrites the moved corners from the source faces.
void cdtDOMAIN_VOLUME::TransformTriangles(const m3dMATR& matrix)
{
    for (int32_t i = 0; i < m_triangleCount; ++i) {
        for (m3dV2& c : m_triangles[i].corner) {
            m3dV p = {c.u, 0.0f, c.v};
            matrix.TransformPoint(p);
            c = m3dV2::FromXZ(p);
        }
    }
}
