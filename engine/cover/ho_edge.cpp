/*
 * Computes the frames of cover edges and counts the references to places on them. LocalFrame
 * derives a frame from the triangle side once and caches it; WorldFrame multiplies it by the
 * object's matrix on each call, and end points, directions, cover frames and corner offsets come
 * from that product. The owner must be set before a frame is first asked for, because the object
 * is reached through it. hoEDGE_REF pairs each change of edge with a drop and an add on the owner
 * record's use count.
 */
#include "engine/cover/ho_edge.h"

#include <atomic>
#include <cmath>

#include "engine/colactor/gs_engine_iface.h"
#include "engine/cover/ho_geom_db.h"
#include "engine/cover/ho_geom_rec.h"
#include "engine/obj/m3d_object.h"

namespace {

std::atomic<int32_t> gLiveEdges{0};

// The largest corner angle the offset takes (tan grows without bound at 180).
constexpr float kMaxCornerAngle = 170.0f;

const dsSTRING& EmptyText()
{
    static const dsSTRING empty;
    return empty;
}

}   // namespace

dsSTRING hoObjectName(const m3dOBJECT* object)
{
    if (!object)
        return dsSTRING();
    const char* parent = object->parent ? object->parent->GetName() : "";
    if (!*parent)
        return dsSTRING(object->GetName());
    dsSTRING name(parent);
    name += "/";
    name += object->GetName();
    return name;
}

int32_t hoEdgeLiveCount() { return gLiveEdges.load(); }

hoEDGE::hoEDGE()
{
    m_localFrame.SetIdentity();
    gLiveEdges.fetch_add(1);
}

hoEDGE::hoEDGE(int32_t a, int32_t b, int32_t triangleIndex) : vertexA(a), vertexB(b), triangle(triangleIndex)
{
    m_localFrame.SetIdentity();
    gLiveEdges.fetch_add(1);
}

// The cached frame is copied together with its computed flag, so the copy of an edge placed by
// SetLocalFrame does not fall back to the triangle. The live count must rise here too, since the
// destructor lowers it for copies as well.
hoEDGE::hoEDGE(const hoEDGE& other)
    : nameId(other.nameId), vertexA(other.vertexA), vertexB(other.vertexB), triangle(other.triangle),
      length(other.length), flags(other.flags), usableStart(other.usableStart), usableEnd(other.usableEnd),
      owner(other.owner), twin(other.twin), m_localFrame(other.m_localFrame), m_frameComputed(other.m_frameComputed)
{
    endFlags[0] = other.endFlags[0];
    endFlags[1] = other.endFlags[1];
    neighbours[0].Assign(other.neighbours[0]);
    neighbours[1].Assign(other.neighbours[1]);
    gLiveEdges.fetch_add(1);
}

hoEDGE::~hoEDGE() { gLiveEdges.fetch_sub(1); }

const m3dMATR& hoEDGE::LocalFrame() const
{
    if (m_frameComputed)
        return m_localFrame;
    m3dOBJECT* object = Object();
    m3dV a;
    m3dV b;
    m3dV normal;
    if (object && object->GetVertex(vertexA, a) && object->GetVertex(vertexB, b) &&
        gsEngineIface->GetLocalFaceNormal(object, triangle, &normal)) {
        m3dV x = b - a;
        if (x.Normalize()) {
            m3dV y = m3dV::Cross(normal, x);
            y.NormalizeOrUp();
            m_localFrame.SetAxes(a, &x, &y, &normal);
        }
    }
    // Set even when the object, a vertex or the normal is missing or the side has no length: the
    // frame then stays the identity and is not tried again.
    m_frameComputed = true;
    return m_localFrame;
}

void hoEDGE::SetLocalFrame(const m3dMATR& frame)
{
    m_localFrame = frame;
    m_frameComputed = true;
}

// Example: start (0,0,0), direction (1,0,0) and length 4 put the origin at (4,0,0) with x =
// (-1,0,0). With an identity object matrix, FrameAt at distance 1 then moves 3 along that x to
// (1,0,0) and turns x back to (1,0,0). The direction must be level, because the y row is fixed and
// would not be square to a sloping one.
void hoEDGE::PlaceStraight(const m3dV& start, m3dV direction, float edgeLength)
{
    direction.Normalize();
    const m3dV up{0.0f, 1.0f, 0.0f};
    const m3dV z = m3dV::Cross(direction, up);
    // The local frame is kept from end 1 back towards end 0.
    const m3dV rows[4] = {direction * -1.0f, up * -1.0f, z, start + direction * edgeLength};
    m3dMATR frame;
    frame.SetIdentity();
    for (int32_t r = 0; r < 4; ++r) {
        frame.m[r][0] = rows[r].x;
        frame.m[r][1] = rows[r].y;
        frame.m[r][2] = rows[r].z;
    }
    SetLocalFrame(frame);
    length = edgeLength;
    usableStart = 0.0f;
    usableEnd = edgeLength;
    flags |= hoEDGE_VALID | hoEDGE_LOW;
}

m3dMATR hoEDGE::WorldFrame() const
{
    m3dMATR world = gsEngineIface->GetObjectMatrix(Object());
    m3dMATR out;
    m3dMATR::Mul(LocalFrame(), world, out);
    return out;
}

void hoEDGE::Endpoints(m3dV& start, m3dV& end) const
{
    const m3dMATR frame = WorldFrame();
    start = {frame.m[3][0], frame.m[3][1], frame.m[3][2]};
    const m3dV x{frame.m[0][0], frame.m[0][1], frame.m[0][2]};
    end = start + x * length;
}

void hoEDGE::Position(m3dV& out) const
{
    const m3dMATR frame = WorldFrame();
    out = {frame.m[3][0], frame.m[3][1], frame.m[3][2]};
}

m3dV hoEDGE::Direction() const
{
    const m3dMATR frame = WorldFrame();
    m3dV x{frame.m[0][0], frame.m[0][1], frame.m[0][2]};
    x.NormalizeOrUp();
    return x;
}

uint32_t hoEDGE::DebugColour(int32_t) const { return 0; }

m3dOBJECT* hoEDGE::Object() const { return owner ? owner->Object() : nullptr; }

const dsSTRING& hoEDGE::Text() const { return EmptyText(); }

const dsSTRING& hoEDGE::Text2() const { return EmptyText(); }

void hoEDGE::FrameAt(m3dMATR& out, float distance, const m3dV*) const
{
    out = WorldFrame();
    // The shift must come before the half turn, while x still runs from end 0 to end 1: with
    // length 4, distance 0 lands on end 1 and distance 4 on end 0.
    out.Translate(length - distance, 0.0f, 0.0f, 1);
    // Half a turn about its own z axis: x and y reversed, exactly.
    for (int32_t c = 0; c < 3; ++c) {
        out.m[0][c] = -out.m[0][c];
        out.m[1][c] = -out.m[1][c];
    }
    out.Orthonormalize();
}

void hoEDGE::PointAt(m3dV& out, float distance) const
{
    m3dMATR frame;
    FrameAt(frame, distance, nullptr);
    out = {frame.m[3][0], frame.m[3][1], frame.m[3][2]};
}

hoEDGE* hoEDGE::Clone() const { return new hoEDGE(*this); }

hoEDGE* hoEDGE::NeighbourAt(bool forward) const
{
    const int32_t end = EndAt(forward);
    if (!(endFlags[end] & (hoEND_CONNECTED | hoEND_OUTER)) || neighbours[end].IsEmpty())
        return nullptr;
    return neighbours[end][0];
}

float hoEDGE::CornerOffset(const hoEDGE& neighbour, const m3dV& axis, int32_t end) const
{
    const m3dV mine = Direction();
    const m3dV theirs = neighbour.Direction();
    // Swapping the operands by end gives a corner the same sign from both edges that meet there. A
    // 90 degree corner yields 0.3 * tan(45) = 0.3 on a low edge and 0.4 on another; at the 170
    // degree limit the latter reaches about 4.6.
    float angle = end == 1 ? m3dV::SignedAngleAroundAxisDeg(theirs, mine, axis)
                           : m3dV::SignedAngleAroundAxisDeg(mine, theirs, axis);
    if (angle > kMaxCornerAngle)
        angle = kMaxCornerAngle;
    else if (angle < -kMaxCornerAngle)
        angle = -kMaxCornerAngle;
    const float radius = (flags & hoEDGE_LOW) ? hoCORNER_RADIUS_LOW : hoCORNER_RADIUS;
    return radius * std::tan(angle * 0.5f * m3dDEG_TO_RAD);
}

// --- hoEDGE_REF -------------------------------------------------------------------------------

hoEDGE_REF::hoEDGE_REF(hoEDGE* edge, float distance) : m_edge(edge), m_distance(distance) { AddUse(); }

hoEDGE_REF::hoEDGE_REF(const hoEDGE_REF& other) : m_edge(other.m_edge), m_distance(other.m_distance) { AddUse(); }

hoEDGE_REF& hoEDGE_REF::operator=(const hoEDGE_REF& other)
{
    if (this != &other)
        Set(other.m_edge, other.m_distance);
    return *this;
}

hoEDGE_REF::~hoEDGE_REF() { DropUse(); }

void hoEDGE_REF::Set(hoEDGE* edge, float distance)
{
    // Setting the same edge again changes the distance alone and leaves the count as it is.
    // DropUse reads m_edge, so it has to run before the new edge is stored.
    if (edge != m_edge) {
        DropUse();
        m_edge = edge;
        AddUse();
    }
    m_distance = edge ? distance : 0.0f;
}

void hoEDGE_REF::AddUse()
{
    // The flag is tested anew at each add and drop, so it must not change while a reference holds
    // an edge, or the two would no longer balance.
    const hoGEOM_DB* db = hoGetGeomDb();
    if (!db || !db->IsReferenceFlagSet() || !m_edge || !m_edge->Owner())
        return;
    m_edge->Owner()->refCount.fetch_add(1);
}

void hoEDGE_REF::DropUse()
{
    // While the flag is set the edge is read here, so the edge and its record must outlive the
    // reference.
    const hoGEOM_DB* db = hoGetGeomDb();
    if (!db || !db->IsReferenceFlagSet() || !m_edge || !m_edge->Owner())
        return;
    m_edge->Owner()->refCount.fetch_sub(1);
}
