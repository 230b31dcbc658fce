/*
 * Gives a node its geometry, names and usability, mostly by asking the shape it owns and combining
 * the answer with its own flags. Positions and directions come out of the shape's matrix on
 * demand, so nothing here caches a world position. Replacing the shape raises the placement stamp,
 * and renaming goes through the manager. Questions about a compound node become recursive walks
 * over member ids, resolved through the current manager and cut off by a depth counter. Attached
 * shapes hold their directions in local space: AttachDirections converts them once, and the
 * getters turn them back on each read.
 */
#include "engine/nav/nav_node.h"

#include <cmath>

#include "engine/ds/ds_data.h"
#include "engine/nav/nav_manager.h"
#include "engine/ps/ps_section.h"

namespace {

// Squared, so it stands for a length of 1e-6; a direction shorter than that counts as not set and
// is not rotated.
constexpr float kSmallLengthSq = 1e-12f;

m3dV Row(const m3dMATR& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2]}; }

// v through the matrix's rotation only.
m3dV Rotate(const m3dMATR& m, const m3dV& v)
{
    m3dV out;
    m.RotateVectorTo(v, out);
    return out;
}

// v through the inverse of the matrix's rotation (the axes taken as an
// orthonormal frame, as a proper placement has them).
m3dV RotateBack(const m3dMATR& m, const m3dV& v)
{
    // The inverse of an orthonormal rotation is its transpose, hence one dot product per row. A
    // row that is not of unit length would scale its component by that length.
    return {m3dV::Dot(v, Row(m, 0)), m3dV::Dot(v, Row(m, 1)), m3dV::Dot(v, Row(m, 2))};
}

// The value of `key` when it holds a number.
bool ReadNumber(const psSECTION& section, const char* key, float& out)
{
    const dsDATA value = section.GetValue(key);
    float f = 0.0f;
    if (value.IsEmpty() || !value.GetFloat(f, dsCONV_TYPED_READ))
        return false;
    // Written only after a successful conversion, so the caller's default survives a missing or
    // wrongly typed key.
    out = f;
    return true;
}

}   // namespace

navNODE::navNODE() : m_shape(new navSHAPE_FIXED()) {}

navNODE::navNODE(const dsSTRING& name) : m_shape(new navSHAPE_FIXED(name)) {}

navNODE::navNODE(const navNODE& other)
    : flags(other.flags), distReach(other.distReach), distNodes(other.distNodes), localCentre(other.localCentre),
      m_shape(other.m_shape->Clone())
{
}

navNODE::navNODE(navNODE&& other) noexcept
    : flags(other.flags), distReach(other.distReach), distNodes(other.distNodes), localCentre(other.localCentre),
      m_shape(other.m_shape)
{
    // The destructor deletes m_shape, so the source must let go of it or the shape would be freed
    // twice.
    other.m_shape = nullptr;
}

navNODE& navNODE::operator=(const navNODE& other)
{
    // Self-assignment still drops cachedIndex, so the result is the same as for any other
    // assignment.
    if (this == &other) {
        cachedIndex = -1;
        return *this;
    }
    flags = other.flags;
    distReach = other.distReach;
    distNodes = other.distNodes;
    offset = other.offset;
    localCentre = other.localCentre;
    cachedIndex = -1;
    // A tracked shape assigned in place raises the stamp itself; one
    // replaced by a clone (not tracked) raises it here.
    if (!m_shape->AssignFrom(*other.m_shape)) {
        // The clone is made and the old shape's tracked state read before the delete, because both
        // are needed once the old shape is gone.
        navSHAPE* clone = other.m_shape->Clone();
        const bool tracked = m_shape->IsTracked();
        delete m_shape;
        m_shape = clone;
        if (tracked)
            navTouchPlacements();
    }
    return *this;
}

navNODE::~navNODE() { delete m_shape; }

void navNODE::SetShape(navSHAPE* shape)
{
    if (!shape)
        return;
    // A caller may hand back the shape the node already has. Deleting it then would leave m_shape
    // dangling, yet the stamp and the flag below are still brought up to date.
    if (shape != m_shape)
        delete m_shape;
    m_shape = shape;
    navTouchPlacements();
    if (shape->IsObjectBound())
        flags |= navNODE_OBJECT_BOUND;
    else
        flags &= ~navNODE_OBJECT_BOUND;
}

// --- geometry ------------------------------------------------------------------------

void navNODE::GetCenterFromShape(m3dV& out) const
{
    if (m_shape->IsCompound())
        m_shape->GetPosition(out);
    else
        m_shape->TransformPoint(navNODE_CENTRE_LOCAL, out);
}

float navNODE::DistanceSqTo(const m3dV& point) const
{
    m3dV c;
    GetCenter(c);
    return (c - point).LengthSq();
}

float navNODE::DistanceTo(const m3dV& point) const { return std::sqrt(DistanceSqTo(point)); }

float navNODE::HorizontalDistanceTo(const m3dV& point) const
{
    m3dV c;
    GetCenter(c);
    const float dx = c.x - point.x, dz = c.z - point.z;
    return std::sqrt(dx * dx + dz * dz);
}

bool navNODE::SameCenter(const navNODE& other) const
{
    m3dV c;
    other.GetCenter(c);
    // The limit is on the squared distance, so centres must agree to within 1e-6 units. At
    // coordinates near 100 neighbouring floats are about 7.6e-6 apart, which makes this
    // practically an equality test.
    return DistanceSqTo(c) < 1e-12f;
}

void navNODE::GetCenterMatrix(m3dMATR& out) const
{
    m_shape->GetMatrix(out);
    m3dV c;
    // The centre is computed while the matrix still has the shape's own position; only then is the
    // position row overwritten.
    out.TransformPointTo(navNODE_CENTRE_LOCAL, c);
    out.m[3][0] = c.x;
    out.m[3][1] = c.y;
    out.m[3][2] = c.z;
}

void navNODE::SetCenterMatrix(const m3dMATR& matrix)
{
    m3dMATR m = matrix;
    // Undoes the centre offset so that GetCenterMatrix gives the position back. With no rotation,
    // a wanted centre of (2, 1, 3) places the shape at (2, 0.5, 3), whose local point (0, 0.5, 0)
    // lies at (2, 1, 3) again.
    const m3dV back = Rotate(m, navNODE_CENTRE_LOCAL);
    m.m[3][0] -= back.x;
    m.m[3][1] -= back.y;
    m.m[3][2] -= back.z;
    m_shape->CombineMatrix(m, 0);
}

void navNODE::SetMatrixAtCenter(const m3dV& position)
{
    m3dMATR m;
    // The current rotation is kept; only the position row is replaced, and it is read as the
    // centre, not as the shape's origin.
    m_shape->GetMatrix(m);
    m.m[3][0] = position.x;
    m.m[3][1] = position.y;
    m.m[3][2] = position.z;
    SetCenterMatrix(m);
}

void navNODE::SetHeading(float degrees)
{
    if (!m_shape->IsMovable())
        return;
    // A turn about the vertical axis. At 0 degrees the forward row is (0, 0, 1); at 90 it becomes
    // (1, 0, 0).
    const float a = degrees * 3.14159265358979f / 180.0f;
    m3dMATR r;
    r.SetIdentity();
    r.m[0][0] = std::cos(a);
    r.m[0][2] = -std::sin(a);
    r.m[2][0] = std::sin(a);
    r.m[2][2] = std::cos(a);
    m_shape->CombineMatrix(r, 1);
}

void navNODE::GetWorldPosition(m3dV& out) const
{
    m3dMATR m;
    m_shape->GetMatrix(m);
    out = Row(m, 3);
}

void navNODE::GetRaisedPoint(float height, m3dV& out) const
{
    if (m_shape->IsCompound())
        m_shape->TransformPoint(m3dV{0.0f, 0.0f, 0.0f}, out);
    else
        m_shape->TransformPoint(m3dV{0.0f, height + 0.25f + 0.5f, 0.0f}, out);
    // Added after the transform, so the offset is in world axes and does not turn with the shape.
    // A height of 1 gives the local point (0, 1.75, 0) before this; a compound shape ignores the
    // height.
    out += offset;
}

void navNODE::GetLocalCentreRaised(m3dV& out) const { out = localCentre + navNODE_CENTRE_LOCAL; }

void navNODE::GetTopPoint(m3dV& out) const
{
    m3dV local;
    GetLocalCentreRaised(local);
    m_shape->TransformPoint(local, out);
}

m3dV navNODE::GetDirection() const
{
    m3dV d = m_shape->GetDirection();
    // An unset direction is returned as it is, so that normalising cannot make one up for a node
    // that has none.
    if (m_shape->IsAttached() && d.LengthSq() >= kSmallLengthSq) {
        m3dMATR m;
        m_shape->GetMatrix(m);
        d = Rotate(m, d);
        d.NormalizeOrUp();
    }
    return d;
}

m3dV navNODE::GetPlaneDirection() const
{
    m3dV d = m_shape->GetPlaneDirection();
    if (m_shape->IsAttached() && d.LengthSq() >= kSmallLengthSq) {
        m3dMATR m;
        m_shape->GetMatrix(m);
        // Unlike GetDirection, the result is not normalised here; ComputeSide does that itself.
        d = Rotate(m, d);
    }
    return d;
}

void navNODE::AttachDirections()
{
    // Expects directions still in world space. Calling it again on the same shape would rotate
    // them back a second time.
    if (!m_shape->IsAttached())
        return;
    m3dMATR m;
    m_shape->GetMatrix(m);
    if (m_shape->HasCapability(navSHAPE_KIND_OBJECT_DIR)) {
        const m3dV d = m_shape->GetDirection();
        if (d.LengthSq() >= kSmallLengthSq)
            m_shape->SetDirection(RotateBack(m, d));
    }
    const m3dV p = m_shape->GetPlaneDirection();
    if (p.LengthSq() >= kSmallLengthSq)
        m_shape->SetPlaneDirection(RotateBack(m, p));
}

void navNODE::ComputeSide()
{
    flags &= ~(navNODE_SIDE_A | navNODE_SIDE_B);
    if (!IsActive())
        return;
    // Set before the early return below, so this bit without either side bit means that the side
    // was computed and found undecided.
    flags |= navNODE_SIDE_COMPUTED;
    m3dMATR m;
    m_shape->GetMatrix(m);
    m3dV up = Row(m, 1), plane = GetPlaneDirection(), dir = GetDirection();
    up.NormalizeOrUp();
    plane.NormalizeOrUp();
    dir.NormalizeOrUp();
    const m3dV cross = m3dV::Cross(dir, plane);
    // For unit vectors the cross product's length is the sine of the angle, so directions within
    // about 0.6 degrees of parallel or opposite give no side.
    if (cross.LengthSq() < 0.01f * 0.01f)
        return;
    // With up (0, 1, 0), direction (0, 0, 1) and plane (1, 0, 0) the cross product is (0, 1, 0),
    // the dot product is 1 and the side is B.
    flags |= m3dV::Dot(cross, up) > 0.0f ? navNODE_SIDE_B : navNODE_SIDE_A;
}

// --- parameters and names -------------------------------------------------------------

bool navNODE::ReadParams(const psSECTION& section)
{
    const psSECTION wp = section.GetSectionDef("WP");
    ReadNumber(wp, "distReach", distReach);
    const dsDATA report = wp.GetValue("isReport");
    bool isReport = false;
    if (!report.IsEmpty() && report.GetBool(isReport, dsCONV_TYPED_READ) && isReport)
        flags |= navNODE_IS_REPORT;
    // Reset first, so a second read without the key returns to 10, whereas distReach keeps its
    // earlier value.
    distNodes = 10.0f;
    ReadNumber(wp, "distNodes", distNodes);
    // Tests that the key is present, not that it was a number: a wrongly typed value sets the flag
    // while distNodes stays 10.
    if (wp.HasKey("distNodes"))
        flags |= navNODE_HAS_DIST_NODES;
    else
        flags &= ~navNODE_HAS_DIST_NODES;
    return true;
}

bool navNODE::GetReachRadius(float& radius) const
{
    if (distReach > 0.0f) {
        radius = distReach;
        return true;
    }
    radius = navDEFAULT_REACH;
    return false;
}

dsSTRING navNODE::GetName() const { return m_shape->GetName(); }

void navNODE::SetName(const dsSTRING& name)
{
    // Fetched before the change because the manager is told the old name, which the shape no
    // longer has by then.
    const dsSTRING old = m_shape->GetName();
    if (old == name)
        return;
    m_shape->SetName(name);
    if (navMANAGER* manager = navGetManager())
        manager->OnWaypointRenamed(this, old);
}

bool navNODE::IsGroupName() const { return GetName().Contains("|"); }

void navNODE::BindToEntity(entENTITY* entity, const m3dMATR& matrix)
{
    // Saved across the conversion and put back directly on the shape, so the manager gets no
    // rename notice from here.
    const dsSTRING name = m_shape->GetName();
    ConvertShape(navShapeBindToObject);
    m_shape->SetFixedMatrix(matrix);
    m_shape->SetEntity(entity);
    m_shape->SetName(name);
    m3dMATR m;
    m_shape->GetMatrix(m);
    if (m.IsScaled())
        m_shape->Repair();
}

void navNODE::RebindShape()
{
    ConvertShape(navShapeBindToObject);
    if (navMANAGER* manager = navGetManager())
        manager->RegisterName(this);
}

void navNODE::ClearAndReset()
{
    ClearTransient();
    m_shape->ResetState();
}

void navNODE::SetSideComputed(bool on)
{
    if (on)
        flags |= navNODE_SIDE_COMPUTED;
    else
        flags &= ~navNODE_SIDE_COMPUTED;
}

// --- usability -----------------------------------------------------------------------

bool navNODE::ShapeAllowsUse() const
{
    return !(flags & navNODE_OBJECT_BOUND) || (!m_shape->IsBroken() && m_shape->IsEnabled());
}

bool navNODE::PassesMemberTest() const { return !(flags & navNODE_BLOCKED_MASK) && ShapeAllowsUse(); }

bool navNODE::IsActiveAt(int32_t depth) const
{
    // A compound node's own active flag is not consulted; it is active when at least one member
    // passes, and so inactive when it has none.
    if (!IsCompound())
        return (flags & navNODE_ACTIVE) != 0;
    // Ends the walk when member lists form a loop; a compound node at this depth counts as
    // inactive.
    if (depth >= navMAX_MEMBER_DEPTH)
        return false;
    for (int32_t i = 0; i < m_shape->MemberCount(); ++i) {
        const navNODE* member = navGetNodeById(m_shape->MemberId(i));
        if (member && member->PassesMemberTest() && member->IsActiveAt(depth + 1))
            return true;
    }
    return false;
}

bool navNODE::IsUsableByAt(int32_t ownerId, uint32_t mask, int32_t depth) const
{
    if (!IsActiveAt(depth) || !IsUsable(mask))
        return false;
    if (!IsCompound()) {
        // An owner of -1 means unclaimed, which is open to anyone; otherwise the claim must be the
        // asker's own.
        const int32_t owner = m_shape->GetOwnerId();
        return owner == -1 || owner == ownerId;
    }
    if (depth >= navMAX_MEMBER_DEPTH)
        return false;
    for (int32_t i = 0; i < m_shape->MemberCount(); ++i) {
        const navNODE* member = navGetNodeById(m_shape->MemberId(i));
        if (member && member->IsUsable(mask) && member->IsActiveAt(depth + 1) &&
            member->IsUsableByAt(ownerId, mask, depth + 1))
            return true;
    }
    return false;
}

bool navNODE::IsClaimedBy(int32_t id) const
{
    return IsActive() && PassesMemberTest() && !IsCompound() && m_shape->GetOwnerId() == id;
}

bool navNODE::IsActiveAndClaimedAt(int32_t depth) const
{
    if (!IsActiveAt(depth))
        return false;
    if (!IsCompound())
        return m_shape->GetOwnerId() != -1;
    if (depth >= navMAX_MEMBER_DEPTH)
        return false;
    for (int32_t i = 0; i < m_shape->MemberCount(); ++i) {
        const navNODE* member = navGetNodeById(m_shape->MemberId(i));
        if (member && member->PassesMemberTest() && member->IsActiveAt(depth + 1) &&
            member->IsActiveAndClaimedAt(depth + 1))
            return true;
    }
    return false;
}

int32_t navNODE::ClaimAt(int32_t id, bool claim, int32_t depth)
{
    if (!IsCompound()) {
        const int32_t owner = m_shape->GetOwnerId();
        // An existing claim is not overwritten: its owner is returned, even when that is the same
        // id.
        if (claim)
            return owner != -1 ? owner : m_shape->SetOwnerId(id);
        if (owner == -1)
            return -1;
        // A claim is released by its owner only. With owner 7, releasing for 5 returns 7 and
        // changes nothing, while releasing for 7 clears it and returns -1.
        if (owner != id)
            return owner;
        m_shape->SetOwnerId(-1);
        return -1;
    }
    int32_t last = 0;
    if (depth >= navMAX_MEMBER_DEPTH)
        return last;
    for (int32_t i = 0; i < m_shape->MemberCount(); ++i) {
        navNODE* member = navGetNodeById(m_shape->MemberId(i));
        if (!member || !member->PassesMemberTest())
            continue;
        // Claiming requires the member to be usable by this id, whereas releasing asks only that
        // it be active. The walk does not stop at the first eligible member.
        const bool eligible =
            member->IsActiveAt(depth + 1) && (!claim || member->IsUsableByAt(id, navDEFAULT_NODE_MASK, depth + 1));
        last = eligible ? member->ClaimAt(id, claim, depth + 1) : 0;
    }
    return last;
}

bool navNODE::AllMembersBlocked(uint32_t mask) const
{
    if (!IsCompound())
        return false;
    for (int32_t i = 0; i < m_shape->MemberCount(); ++i) {
        const navNODE* member = navGetNodeById(m_shape->MemberId(i));
        // A member id that resolves to no node counts as blocked, so a compound node without
        // members is reported as fully blocked. Activity is not looked at, and a nested compound
        // is judged by its own flags.
        if (!member || (member->flags & navNODE_BLOCKED_MASK) || (member->flags & mask))
            continue;
        if (!(member->flags & navNODE_OBJECT_BOUND) || (!member->m_shape->IsBroken() && member->m_shape->IsEnabled()))
            return false;
    }
    return true;
}

bool navNODE::IsMember(int32_t id) const
{
    if (id < 0 || (id & 0x8000))
        return false;
    for (int32_t i = 0; i < m_shape->MemberCount(); ++i)
        if (m_shape->MemberId(i) == id)
            return true;
    return false;
}

bool navNODE::IsMemberNode(const navNODE* node) const
{
    // Needed because unresolved member ids also give null, and a null argument would match them
    // below.
    if (!node)
        return false;
    for (int32_t i = 0; i < m_shape->MemberCount(); ++i)
        if (navGetNodeById(m_shape->MemberId(i)) == node)
            return true;
    return false;
}
