/*
 * Implements the placements that navigation nodes hold: fixed shapes carry a matrix of their own,
 * while object shapes read theirs from a gsOBJ_PATH and may also refer to an entity. The
 * conversion functions at the end change a shape's kind by building a new shape from the old one,
 * deleting the old one and bringing the node's object-bound flag into line. A caller must
 * therefore replace its pointer with the returned one. A global stamp, advanced by
 * navTouchPlacements, lets searches tell whether the node centres they kept are still good.
 */
#include "engine/nav/nav_shape.h"

#include <cmath>
#include <typeinfo>

#include "engine/actor/ent_entity.h"
#include "engine/nav/nav_graph.h"
#include "engine/nav/nav_node.h"
#include "engine/nav/nav_path.h"
#include "engine/nav/nav_wall_link.h"

namespace {

// Serves as an absolute tolerance around both 1 and 0: an axis of length 1.0000005 counts as unit,
// one of length 0.0000005 as collapsed.
constexpr float kScaleEpsilon = 1e-6f;

m3dMATR Identity()
{
    m3dMATR m;
    m.SetIdentity();
    return m;
}

bool NeedsInstance(gsOBJ_PATH::KIND kind)
{
    // These kinds refer to an object instance, so IsValid accepts them only while that instance is
    // alive.
    return kind == gsOBJ_PATH::KIND_INSTANCE || kind == gsOBJ_PATH::KIND_NODE ||
           kind == gsOBJ_PATH::KIND_INSTANCE_OFFSET || kind == gsOBJ_PATH::KIND_NODE_OFFSET;
}

// Placements whose own matrix may be set: position, matrix and the two
// offsets.
bool OwnMatrix(gsOBJ_PATH::KIND kind)
{
    return kind == gsOBJ_PATH::KIND_POSITION || kind == gsOBJ_PATH::KIND_MATRIX ||
           kind == gsOBJ_PATH::KIND_INSTANCE_OFFSET || kind == gsOBJ_PATH::KIND_NODE_OFFSET;
}

// Sets the node's object-bound flag from the shape it now holds.
navSHAPE* Settle(navSHAPE* shape, navNODE& node)
{
    // A null shape clears the flag. The conversions call this even when they change nothing, so
    // the flag agrees with the shape on every return.
    if (shape && shape->IsObjectBound())
        node.flags |= navNODE_OBJECT_BOUND;
    else
        node.flags &= ~navNODE_OBJECT_BOUND;
    return shape;
}

m3dMATR MatrixOf(const navSHAPE& shape)
{
    m3dMATR m;
    shape.GetMatrix(m);
    return m;
}

// A kind-2 shape from a fixed shape's name and matrix.
navSHAPE_OBJECT ObjectFromFixed(const navSHAPE& shape) { return navSHAPE_OBJECT(shape.GetName(), MatrixOf(shape)); }

}   // namespace

// --- fixed kinds ---------------------------------------------------------------------

navSHAPE_FIXED::navSHAPE_FIXED(const dsSTRING& name) : navSHAPE_FIXED(navSHAPE_KIND_FIXED, Identity(), name) {}

navSHAPE_FIXED::navSHAPE_FIXED(const m3dMATR& matrix, const dsSTRING& name)
    : navSHAPE_FIXED(navSHAPE_KIND_FIXED, matrix, name)
{
}

navSHAPE_FIXED::navSHAPE_FIXED(int32_t kind, const m3dMATR& matrix, const dsSTRING& name)
    : navSHAPE(kind), m_name(name), m_matrix(matrix)
{
}

namespace {
uint64_t gNavPlacementStamp = 0;
}   // namespace

uint64_t navPlacementStamp() { return gNavPlacementStamp; }

// navSEARCH_SCRATCH reuses kept centres while this stamp stands still, so a placement change that
// searches must notice has to advance it.
void navTouchPlacements() { ++gNavPlacementStamp; }

void navSHAPE_FIXED::GetPosition(m3dV& out) const { out = {m_matrix.m[3][0], m_matrix.m[3][1], m_matrix.m[3][2]}; }

// Gives the three axis rows unit length and leaves the translation in row 3 alone. Only lengths
// change: angles between the rows stay as they are, and since a length is never negative, a
// mirrored axis stays mirrored. For example, a row (0, -3, 0) has length 3 and becomes (0, -1, 0).
void navSHAPE_FIXED::Repair()
{
    // The axis rows' lengths: a flat or mirrored matrix has no scale sign to
    // give back, and a zero row must read as 0.
    float s[3];
    for (int r = 0; r < 3; ++r)
        s[r] = std::sqrt(m_matrix.m[r][0] * m_matrix.m[r][0] + m_matrix.m[r][1] * m_matrix.m[r][1] +
                         m_matrix.m[r][2] * m_matrix.m[r][2]);
    bool unit = true, degenerate = false;
    for (float v : s) {
        unit = unit && std::fabs(v - 1.0f) < kScaleEpsilon;
        degenerate = degenerate || std::fabs(v) < kScaleEpsilon;
    }
    // A matrix that is already unit leaves here, before Moved, so repairing it again does not
    // count as a move.
    if (unit)
        return;
    Moved();
    // One collapsed row is enough to come here: dividing by its length would give huge or
    // non-finite values, so the matrix is rebuilt from its translation alone.
    if (degenerate) {
        m3dMATR m;
        m.SetTranslation(m_matrix.m[3][0], m_matrix.m[3][1], m_matrix.m[3][2]);
        m_matrix = m;
        return;
    }
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m_matrix.m[r][c] /= s[r];
}

navSHAPE_FIXED_VALUE::navSHAPE_FIXED_VALUE(const m3dMATR& matrix, const dsSTRING& name, float value)
    : navSHAPE_FIXED(navSHAPE_KIND_FIXED_VALUE, matrix, name), m_value(value)
{
}

// --- object kinds --------------------------------------------------------------------

navSHAPE_OBJECT::navSHAPE_OBJECT(const gsOBJ_PATH& placement) : navSHAPE(navSHAPE_KIND_OBJECT), m_placement(placement)
{
}

navSHAPE_OBJECT::navSHAPE_OBJECT(const dsSTRING& name, const m3dMATR& matrix)
    : navSHAPE(navSHAPE_KIND_OBJECT), m_name(name)
{
    m_placement.SetMatrix(matrix);
}

// Derived kinds build on this: it copies the whole object part, entity reference included, but
// takes the kind from the caller instead of from the source.
navSHAPE_OBJECT::navSHAPE_OBJECT(int32_t kind, const navSHAPE_OBJECT& other)
    : navSHAPE(kind), m_placement(other.m_placement), m_name(other.m_name), m_attached(other.m_attached),
      m_auxFlag(other.m_auxFlag), m_entity(other.m_entity), m_planeDirection(other.m_planeDirection)
{
}

bool navSHAPE_OBJECT::IsValid() const
{
    if (!IsOwnKind())
        return false;
    // Kinds that need no instance, such as a plain position or matrix, are valid without one.
    return !NeedsInstance(m_placement.GetKind()) || m_placement.IsInstanceAlive();
}

// The shape's own name wins, then the placement's, then navSHAPE_NO_NAME. A conversion to a fixed
// shape stores this resolved name, so an unnamed object passes the placeholder on as a real name.
dsSTRING navSHAPE_OBJECT::GetName() const
{
    if (!m_name.IsEmpty())
        return m_name;
    const dsSTRING& own = m_placement.GetName();
    return own.IsEmpty() ? dsSTRING(navSHAPE_NO_NAME) : own;
}

void navSHAPE_OBJECT::TransformPoint(const m3dV& local, m3dV& world) const
{
    m3dMATR m;
    GetMatrix(m);
    m.TransformPointTo(local, world);
}

void navSHAPE_OBJECT::GetPosition(m3dV& out) const
{
    // Falls back to the origin whenever the placement has no position to give, so the result is
    // always written.
    if (!m_placement.GetPosition(out))
        out = {0.0f, 0.0f, 0.0f};
}

void navSHAPE_OBJECT::SetMatrix(const m3dMATR& matrix)
{
    const gsOBJ_PATH::KIND kind = m_placement.GetKind();
    if (OwnMatrix(kind))
        CombineMatrix(matrix, 0);
}

// Unlike SetMatrix, this works on a placement of any kind and cuts the ties to the entity: the
// reference and the attached mark are both dropped.
void navSHAPE_OBJECT::SetFixedMatrix(const m3dMATR& matrix)
{
    m_placement.SetMatrix(matrix);
    m_entity.Set(nullptr);
    m_attached = 0;
}

// Combines the matrix with the stored one and writes the result back in the form the placement
// already has, so an offset stays bound to its instance or node. Placements without a matrix of
// their own are left unchanged.
void navSHAPE_OBJECT::CombineMatrix(const m3dMATR& matrix, int mode)
{
    const gsOBJ_PATH::KIND kind = m_placement.GetKind();
    if (!OwnMatrix(kind))
        return;
    m3dMATR own = m_placement.GetStoredMatrix();
    own.Combine(matrix, mode);
    // Instance, node and physics flag are read before the setters below rewrite the placement; the
    // flag is put back at the end so that it survives the rewrite.
    objINSTANCE* instance = m_placement.GetInstance();
    m3dOBJECT* node = m_placement.GetNode();
    const bool physics = m_placement.GetPhysicsFlag();
    switch (kind) {
    case gsOBJ_PATH::KIND_INSTANCE_OFFSET: m_placement.SetObjectOffset(instance, own); break;
    case gsOBJ_PATH::KIND_NODE_OFFSET: m_placement.SetNodeOffset(instance, own, node); break;
    default: m_placement.SetMatrix(own); break;
    }
    m_placement.SetPhysicsFlag(physics);
}

void navSHAPE_OBJECT::GetMatrix(m3dMATR& out) const
{
    // Identity stands in only for an empty placement. When another kind fails, out keeps whatever
    // the placement left in it.
    if (!m_placement.GetMatrix(out) && m_placement.GetKind() == gsOBJ_PATH::KIND_NONE)
        out.SetIdentity();
}

bool navSHAPE_OBJECT::IsBroken() const
{
    const entENTITY* entity = m_entity.Get();
    return entity && entity->IsLocked();
}

bool navSHAPE_OBJECT::IsMovable() const { return OwnMatrix(m_placement.GetKind()); }

// Ties the physics flag to the entity and leaves the attached mark alone; AttachEntity does the
// reverse.
void navSHAPE_OBJECT::SetEntity(entENTITY* entity)
{
    m_entity.Set(entity);
    m_placement.SetPhysicsFlag(entity != nullptr);
}

void navSHAPE_OBJECT::AttachEntity(entENTITY* entity)
{
    m_attached = entity ? 1 : 0;
    m_entity.Set(entity);
}

navSHAPE_OBJECT_DIR::navSHAPE_OBJECT_DIR(const navSHAPE_OBJECT& base) : navSHAPE_OBJECT(navSHAPE_KIND_OBJECT_DIR, base)
{
}

navSHAPE_OBJECT_DIR::navSHAPE_OBJECT_DIR(const navSHAPE_OBJECT_DIR& other)
    : navSHAPE_OBJECT(navSHAPE_KIND_OBJECT_DIR, other), m_direction(other.m_direction), m_ownerId(other.m_ownerId),
      m_value(other.m_value)
{
}

void navSHAPE_OBJECT_DIR::SetDirection(const m3dV& v)
{
    m_direction = v;
    m_direction.NormalizeOrUp();
}

navSHAPE_COMPOUND::navSHAPE_COMPOUND(const navSHAPE_OBJECT& base) : navSHAPE_OBJECT(navSHAPE_KIND_COMPOUND, base) {}

// Copies the member list but neither the graph nor the sub-path: the destructor deletes both, so
// two shapes must not share them.
navSHAPE_COMPOUND::navSHAPE_COMPOUND(const navSHAPE_COMPOUND& other)
    : navSHAPE_OBJECT(navSHAPE_KIND_COMPOUND, other), m_members(other.m_members)
{
}

navSHAPE_COMPOUND::~navSHAPE_COMPOUND()
{
    SetGraph(nullptr);
    delete m_subPath;
}

navWALL_SUB_PATH* navSHAPE_COMPOUND::GetSubPath(bool create)
{
    if (!m_subPath && create)
        m_subPath = new navWALL_SUB_PATH();
    return m_subPath;
}

// Takes ownership of the graph and destroys the previous one; null just releases it.
void navSHAPE_COMPOUND::SetGraph(navGRAPH* graph)
{
    // Setting the same graph again must stop here, or the graph being kept would be deleted.
    if (m_graph == graph)
        return;
    if (m_graph)
        m_graph->Clear();
    delete m_graph;
    m_graph = graph;
}

// Without a graph, or with one that has no real nodes, the answer is false and out is untouched.
bool navSHAPE_COMPOUND::FindPathInOwnGraph(int32_t target, const dsVECTOR<uint16_t>* candidates, navPATH& out) const
{
    if (!m_graph || m_graph->RealCount() <= 0)
        return false;
    return m_graph->FindPathByLinks(0, target, candidates, out);
}

// --- conversions ---------------------------------------------------------------------

navSHAPE* navShapeToFixed(navSHAPE* shape, navNODE& node)
{
    if (!shape || shape->GetKind() == navSHAPE_KIND_FIXED)
        return Settle(shape, node);
    // Freezes the object's current matrix: the fixed shape no longer follows the object. The new
    // shape must be complete before the old one is deleted, since it is read from it.
    navSHAPE* result = new navSHAPE_FIXED(MatrixOf(*shape), shape->GetName());
    delete shape;
    return Settle(result, node);
}

navSHAPE* navShapeToFixedValue(navSHAPE* shape, navNODE& node)
{
    if (!shape || shape->GetKind() == navSHAPE_KIND_FIXED_VALUE)
        return Settle(shape, node);
    // A source that carries no value starts at 0.
    const float value = shape->HasValue() ? shape->GetValue() : 0.0f;
    navSHAPE* result = new navSHAPE_FIXED_VALUE(MatrixOf(*shape), shape->GetName(), value);
    delete shape;
    return Settle(result, node);
}

navSHAPE* navShapeToObject(navSHAPE* shape, navNODE& node)
{
    if (!shape || shape->GetKind() == navSHAPE_KIND_OBJECT)
        return Settle(shape, node);
    navSHAPE* result = shape->IsObjectBound() ? new navSHAPE_OBJECT(*static_cast<navSHAPE_OBJECT*>(shape))
                                              : new navSHAPE_OBJECT(ObjectFromFixed(*shape));
    delete shape;
    return Settle(result, node);
}

navSHAPE* navShapeToObjectDir(navSHAPE* shape, navNODE& node)
{
    if (!shape || shape->GetKind() == navSHAPE_KIND_OBJECT_DIR)
        return Settle(shape, node);
    navSHAPE* result = nullptr;
    // An object-bound source hands over only its navSHAPE_OBJECT part, so a compound's members,
    // graph and sub-path end with the old shape. A fixed source has its value carried over
    // separately.
    if (shape->IsObjectBound()) {
        result = new navSHAPE_OBJECT_DIR(*static_cast<navSHAPE_OBJECT*>(shape));
    } else {
        result = new navSHAPE_OBJECT_DIR(ObjectFromFixed(*shape));
        if (shape->HasValue())
            result->SetValue(shape->GetValue());
    }
    delete shape;
    return Settle(result, node);
}

navSHAPE* navShapeToCompound(navSHAPE* shape, navNODE& node)
{
    if (!shape || shape->GetKind() == navSHAPE_KIND_COMPOUND)
        return Settle(shape, node);
    // Going through the navSHAPE_OBJECT part means the direction, owner id and value of a
    // navSHAPE_OBJECT_DIR are not carried over.
    navSHAPE* result = shape->IsObjectBound() ? new navSHAPE_COMPOUND(*static_cast<navSHAPE_OBJECT*>(shape))
                                              : new navSHAPE_COMPOUND(ObjectFromFixed(*shape));
    delete shape;
    return Settle(result, node);
}

// Picks the kind that adds a value without changing how the shape is placed: fixed becomes fixed
// with value, object becomes object with direction. Other kinds and null come back as they are.
navSHAPE* navShapeAddValue(navSHAPE* shape, navNODE& node)
{
    const int32_t kind = shape ? shape->GetKind() : -1;
    if (kind == navSHAPE_KIND_FIXED)
        return navShapeToFixedValue(shape, node);
    if (kind == navSHAPE_KIND_OBJECT)
        return navShapeToObjectDir(shape, node);
    return Settle(shape, node);
}

navSHAPE* navShapeBindToObject(navSHAPE* shape, navNODE& node)
{
    const int32_t kind = shape ? shape->GetKind() : -1;
    if (kind == navSHAPE_KIND_FIXED)
        return navShapeToObject(shape, node);
    // A shape with a value goes to the direction kind, because a plain object shape would lose the
    // value.
    if (kind == navSHAPE_KIND_FIXED_VALUE)
        return navShapeToObjectDir(shape, node);
    return Settle(shape, node);
}

navSHAPE* navShapeUpgradeToDir(navSHAPE* shape, navNODE& node)
{
    const int32_t kind = shape ? shape->GetKind() : -1;
    // The test relies on the numeric order of the kinds: whatever lies from FIXED to OBJECT is
    // converted. The -1 used for null falls outside and reaches Settle.
    if (kind >= navSHAPE_KIND_FIXED && kind <= navSHAPE_KIND_OBJECT)
        return navShapeToObjectDir(shape, node);
    return Settle(shape, node);
}

navSHAPE* navShapeUpgradeToCompound(navSHAPE* shape, navNODE& node)
{
    const int32_t kind = shape ? shape->GetKind() : -1;
    if (kind >= navSHAPE_KIND_FIXED && kind <= navSHAPE_KIND_OBJECT)
        return navShapeToCompound(shape, node);
    return Settle(shape, node);
}

bool navSHAPE_FIXED::AssignFrom(const navSHAPE& other)
{
    // Both sides must be exactly navSHAPE_FIXED; a derived type on either side is refused, and
    // nothing is changed.
    if (typeid(*this) != typeid(navSHAPE_FIXED) || typeid(other) != typeid(navSHAPE_FIXED))
        return false;
    AssignPlace(static_cast<const navSHAPE_FIXED&>(other));
    return true;
}

bool navSHAPE_FIXED_VALUE::AssignFrom(const navSHAPE& other)
{
    if (typeid(other) != typeid(navSHAPE_FIXED_VALUE))
        return false;
    // The place goes through the shared fixed part, then the value is copied on its own.
    AssignPlace(static_cast<const navSHAPE_FIXED&>(other));
    m_value = static_cast<const navSHAPE_FIXED_VALUE&>(other).m_value;
    return true;
}
