/*
 * Runs one Bullet dynamics world and can write what it holds out as a physics asset. The world,
 * its solver, broad phase and pair filtering sit together in one heap block, and the derived world
 * class reports bodies and constraints to the pair table and joint index as they come and go. Each
 * step prepares the constraints, lets Bullet simulate one exact length, drops broken constraints,
 * checks the world border and then moves the clock. The clock keeps a target time and a computed
 * time, and the current time follows the earlier of the two. Gathering an asset only reads the
 * world: bodies first, then the constraints that refer to them by index.
 */
#include "engine/physkit/phys_world.h"

#include <btBulletDynamicsCommon.h>

#include <BulletCollision/CollisionShapes/btConvexHullShape.h>

#include <algorithm>
#include <string>
#include <unordered_map>

#include "engine/physkit/phys_asset.h"
#include "engine/physkit/phys_constraints.h"
#include "engine/physkit/phys_kit_memory.h"
#include "engine/physkit/phys_pair_rules.h"
#include "engine/physkit/phys_rigid_object.h"
#include "engine/physkit/phys_world_border.h"
#include "engine/physkit/phys_world_listener.h"

namespace {

// Times within this of each other are the same instant: the marker is a sum
// of frame times, the computed time a sum of substeps.
constexpr double kTimeEpsilon = 1e-9;

// Narrows to float whatever scalar Bullet was built with, and drops the fourth component. The
// target needs room for three floats.
void CopyVector(const btVector3& v, float* out)
{
    out[0] = float(v.x());
    out[1] = float(v.y());
    out[2] = float(v.z());
}

// The basis is stored as a quaternion in x, y, z, w order.
physASSET_TRANSFORM AssetTransformOf(const btTransform& t)
{
    physASSET_TRANSFORM out;
    CopyVector(t.getOrigin(), out.position);
    const btQuaternion q = t.getRotation();
    out.rotation[0] = float(q.x());
    out.rotation[1] = float(q.y());
    out.rotation[2] = float(q.z());
    out.rotation[3] = float(q.w());
    return out;
}

// The points and triangles of a mesh's parts (float or double points,
// 16- or 32-bit indices); a part of another form is left out.
void GatherMesh(const btStridingMeshInterface& mesh, physASSET_SHAPE& out)
{
    for (int part = 0; part < mesh.getNumSubParts(); ++part) {
        const unsigned char* vertices = nullptr;
        int vertexCount = 0;
        PHY_ScalarType vertexType = PHY_FLOAT;
        int vertexStride = 0;
        const unsigned char* indices = nullptr;
        int indexStride = 0;
        int faceCount = 0;
        PHY_ScalarType indexType = PHY_INTEGER;
        // Each lock is paired with the unlock at the end of the loop body, which is reached for
        // skipped parts too.
        mesh.getLockedReadOnlyVertexIndexBase(&vertices, vertexCount, vertexType, vertexStride, &indices, indexStride,
                                              faceCount, indexType, part);
        const bool pointsRead = vertexType == PHY_FLOAT || vertexType == PHY_DOUBLE;
        const bool indicesRead = indexType == PHY_INTEGER || indexType == PHY_SHORT;
        if (pointsRead && indicesRead && vertexCount > 0 && faceCount > 0) {
            // Indices count from zero within their own part, while the output has a single point
            // list, so they are shifted by the points already there. With 8 points (24 floats)
            // from an earlier part, first is 8 and index 2 of this part becomes 10.
            const uint32_t first = uint32_t(out.points.size() / 3);
            for (int v = 0; v < vertexCount; ++v) {
                // Strides are in bytes and may be larger than a point, so the address is worked
                // out on byte pointers, in ptrdiff_t so that a large mesh does not overflow int.
                const unsigned char* at = vertices + ptrdiff_t(v) * vertexStride;
                for (int k = 0; k < 3; ++k)
                    out.points.push_back(vertexType == PHY_FLOAT ? reinterpret_cast<const float*>(at)[k]
                                                                 : float(reinterpret_cast<const double*>(at)[k]));
            }
            for (int f = 0; f < faceCount; ++f) {
                const unsigned char* at = indices + ptrdiff_t(f) * indexStride;
                for (int k = 0; k < 3; ++k) {
                    const uint32_t index = indexType == PHY_INTEGER ? reinterpret_cast<const uint32_t*>(at)[k]
                                                                    : reinterpret_cast<const uint16_t*>(at)[k];
                    // An index past the part's last vertex is held at that vertex, so a triangle
                    // can't refer to another part's points or beyond the list: with 100 vertices,
                    // index 65535 becomes 99 before the shift. The vertexCount > 0 test above
                    // keeps the subtraction from wrapping.
                    out.triangles.push_back(first + std::min(index, uint32_t(vertexCount - 1)));
                }
            }
        }
        mesh.unLockReadOnlyVertexBase(part);
    }
}

// Fills out from the Bullet shape, calling itself for the children of a compound. When the shape
// is null, nested too deep, or of a type or axis not handled here, out keeps the kind it came
// with. AssetBodyOf starts it at depth 0.
void GatherShape(const btCollisionShape* shape, physASSET_SHAPE& out, int depth)
{
    // The depth limit bounds the recursion; a child at the limit still has its entry and transform
    // in the parent's list, but no shape data.
    if (!shape || depth >= physASSET_MAX_SHAPE_DEPTH)
        return;
    switch (shape->getShapeType()) {
    case SPHERE_SHAPE_PROXYTYPE:
        out.kind = physASSET_SHAPE_SPHERE;
        out.radius = float(static_cast<const btSphereShape*>(shape)->getRadius());
        break;
    case BOX_SHAPE_PROXYTYPE:
        out.kind = physASSET_SHAPE_BOX;
        // Bullet keeps a box shrunk by its collision margin. With the margin added back, the size
        // is the one the box was made with: a half extent of 1 is held as 0.96 plus 0.04.
        CopyVector(static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin(), out.halfExtents);
        break;
    case CAPSULE_SHAPE_PROXYTYPE: {
        const auto* capsule = static_cast<const btCapsuleShape*>(shape);
        // Capsules along x and z share this proxy type, so the up axis has to be asked for. Only
        // those along y are recorded.
        if (capsule->getUpAxis() != 1)
            break;
        out.kind = physASSET_SHAPE_CAPSULE;
        out.radius = float(capsule->getRadius());
        // Half the distance between the centres of the two caps, without the radius: a capsule 2
        // high with radius 0.5 gives 0.5 here.
        out.halfHeight = float(capsule->getHalfHeight());
        break;
    }
    case CYLINDER_SHAPE_PROXYTYPE: {
        const auto* cylinder = static_cast<const btCylinderShape*>(shape);
        if (cylinder->getUpAxis() != 1)
            break;
        // With y as the axis, x holds the radius and y half of the full height, both including the
        // margin.
        const btVector3 half = cylinder->getHalfExtentsWithMargin();
        out.kind = physASSET_SHAPE_CYLINDER;
        out.radius = float(half.x());
        out.halfHeight = float(half.y());
        break;
    }
    case CONVEX_HULL_SHAPE_PROXYTYPE: {
        const auto* hull = static_cast<const btConvexHullShape*>(shape);
        out.kind = physASSET_SHAPE_CONVEX_HULL;
        for (int i = 0; i < hull->getNumPoints(); ++i) {
            float p[3];
            // Goes through a float triple because Bullet's points have a fourth component, and may
            // be doubles, while the output is packed by threes.
            CopyVector(hull->getUnscaledPoints()[i], p);
            out.points.insert(out.points.end(), p, p + 3);
        }
        break;
    }
    case TRIANGLE_MESH_SHAPE_PROXYTYPE:
        out.kind = physASSET_SHAPE_TRIANGLE_MESH;
        GatherMesh(*static_cast<const btBvhTriangleMeshShape*>(shape)->getMeshInterface(), out);
        break;
    case COMPOUND_SHAPE_PROXYTYPE: {
        const auto* compound = static_cast<const btCompoundShape*>(shape);
        out.kind = physASSET_SHAPE_LIST;
        for (int i = 0; i < compound->getNumChildShapes(); ++i) {
            // The reference stays valid through the recursion, which adds to the child's own list
            // and not to this one.
            physASSET_CHILD& child = out.children.emplace_back();
            child.transform = AssetTransformOf(compound->getChildTransform(i));
            GatherShape(compound->getChildShape(i), child.shape, depth + 1);
        }
        break;
    }
    default: break;
    }
}

// Describes one body; the index is its place in the gathered list and also makes its name, such as
// body_3 for index 3.
physASSET_BODY AssetBodyOf(const btRigidBody& body, int32_t index)
{
    physASSET_BODY out;
    out.name = "body_" + std::to_string(index);
    // A dynamic body matches neither test and keeps the description's default motion.
    if (body.isStaticObject())
        out.motion = 4;
    else if (body.isKinematicObject())
        out.motion = 3;
    // Bullet stores the inverse mass, with 0 for a body that can't be moved. An inverse of 0.25
    // gives mass 4, and 0 is written as mass 0 instead of being divided by.
    const btScalar inverseMass = body.getInvMass();
    out.mass = inverseMass > 0 ? float(1 / inverseMass) : 0.0f;
    // The same rule holds for each axis by itself, so a body locked about one axis gets 0 there
    // and keeps its inertia about the others.
    const btVector3 inverseInertia = body.getInvInertiaDiagLocal();
    for (int k = 0; k < 3; ++k)
        out.inertia[k] = inverseInertia[k] > 0 ? float(1 / inverseInertia[k]) : 0.0f;
    out.friction = float(body.getFriction());
    out.restitution = float(body.getRestitution());
    out.linearDamping = float(body.getLinearDamping());
    out.angularDamping = float(body.getAngularDamping());
    out.transform = AssetTransformOf(body.getWorldTransform());
    GatherShape(body.getCollisionShape(), out.shape, 0);
    return out;
}

// The constraint between bodies of the gathered list (the world's side -1),
// body A always one of them; false for a kind the format lacks or one that
// joins bodies outside the list.
bool AssetConstraintOf(const btTypedConstraint& c, const std::unordered_map<const btRigidBody*, int32_t>& index,
                       physASSET_CONSTRAINT& out)
{
    // Gives -2 for a body that was not gathered, to keep it apart from -1, the world. The range
    // test after the swap turns such a constraint down.
    auto indexOf = [&index](const btRigidBody& b) {
        const auto at = index.find(&b);
        return at == index.end() ? int32_t(-2) : at->second;
    };
    // Bullet joins a lone body to one shared fixed body, which stands for the world and is
    // recognised by its address.
    const bool aIsWorld = &c.getRigidBodyA() == &btTypedConstraint::getFixedBody();
    const bool bIsWorld = &c.getRigidBodyB() == &btTypedConstraint::getFixedBody();
    out.bodyA = aIsWorld ? -1 : indexOf(c.getRigidBodyA());
    out.bodyB = bIsWorld ? -1 : indexOf(c.getRigidBodyB());
    // Two frames in the two bodies' spaces: pivots, and the axes of z.
    btTransform frameA;
    btTransform frameB;
    switch (c.getConstraintType()) {
    case POINT2POINT_CONSTRAINT_TYPE: {
        const auto& p = static_cast<const btPoint2PointConstraint&>(c);
        out.kind = physASSET_BALL_AND_SOCKET;
        // A ball joint has pivots but no axes, so the identity basis makes both written axes (0,
        // 0, 1).
        frameA = btTransform(btMatrix3x3::getIdentity(), p.getPivotInA());
        frameB = btTransform(btMatrix3x3::getIdentity(), p.getPivotInB());
        break;
    }
    case HINGE_CONSTRAINT_TYPE: {
        const auto& h = static_cast<const btHingeConstraint&>(c);
        // The kind depends on whether a limit is set, and the limits, in radians, are filled in
        // only for a limited hinge.
        out.kind = h.hasLimit() ? physASSET_LIMITED_HINGE : physASSET_HINGE;
        frameA = h.getAFrame();
        frameB = h.getBFrame();
        if (h.hasLimit()) {
            out.limits[0] = float(h.getLowerLimit());
            out.limits[1] = float(h.getUpperLimit());
        }
        break;
    }
    case D6_SPRING_2_CONSTRAINT_TYPE: {
        const auto& f = static_cast<const btGeneric6DofSpring2Constraint&>(c);
        // The kind follows from the Bullet type alone: this one is written as fixed and the plain
        // six-axis one below as generic, with only their frames carried over.
        out.kind = physASSET_FIXED;
        frameA = f.getFrameOffsetA();
        frameB = f.getFrameOffsetB();
        break;
    }
    case D6_CONSTRAINT_TYPE: {
        const auto& g = static_cast<const btGeneric6DofConstraint&>(c);
        out.kind = physASSET_GENERIC;
        frameA = g.getFrameOffsetA();
        frameB = g.getFrameOffsetB();
        break;
    }
    default: return false;
    }
    // Puts the real body first: A = -1 and B = 5 become A = 5 and B = -1. The frames must swap
    // along, since each is in its own body's space.
    if (out.bodyA == -1) {
        std::swap(out.bodyA, out.bodyB);
        std::swap(frameA, frameB);
    }
    // After the swap, A is negative only if both sides are the world or a body is not in the list.
    // B may be -1, but -2 is refused.
    if (out.bodyA < 0 || out.bodyB < -1)
        return false;
    CopyVector(frameA.getOrigin(), out.pivotA);
    CopyVector(frameB.getOrigin(), out.pivotB);
    CopyVector(frameA.getBasis().getColumn(2), out.axisA);
    CopyVector(frameB.getBasis().getColumn(2), out.axisB);
    // Bullet's default threshold is SIMD_INFINITY, meaning the constraint doesn't break; that is
    // written as 0.
    const btScalar threshold = c.getBreakingImpulseThreshold();
    out.breakThreshold = threshold < SIMD_INFINITY ? float(threshold) : 0.0f;
    return true;
}

// The world's debug drawer: it draws nothing (no debug mode is ever on) and
// hands Bullet's warnings to the kit's error report.
class KIT_REPORTER final : public btIDebugDraw {
public:
    void drawLine(const btVector3&, const btVector3&, const btVector3&) override {}
    void drawContactPoint(const btVector3&, const btVector3&, btScalar, int, const btVector3&) override {}
    void reportErrorWarning(const char* warning) override { physKitErrorReport(warning, this); }
    void draw3dText(const btVector3&, const char*) override {}
    void setDebugMode(int) override {}
    int getDebugMode() const override { return DBG_NoDebug; }
};

// The dynamics world, which keeps the pair filter's constraint index as
// constraints come and go and its pair table as bodies do.
class KIT_DYNAMICS_WORLD final : public btDiscreteDynamicsWorld {
public:
    KIT_DYNAMICS_WORLD(btDispatcher* dispatcher, btBroadphaseInterface* broadPhase, btConstraintSolver* solver,
                       btCollisionConfiguration* configuration, physJOINT_INDEX* joints, physPAIR_TABLE* table)
        : btDiscreteDynamicsWorld(dispatcher, broadPhase, solver, configuration), m_joints(joints), m_table(table)
    {
    }
    // Every body comes in through here (addRigidBody too), before its
    // first pair is tested: the table keeps its groups and its proxy holds
    // the table's place.
    void addCollisionObject(btCollisionObject* object, int group, int mask) override
    {
        // Bullet's proxy gets the table's tag as both group and mask, so the caller's values must
        // reach the table first: adding the object can already produce pairs. Bind comes last
        // because the proxy exists only after the base call.
        m_table->Join(object, group, mask);
        btDiscreteDynamicsWorld::addCollisionObject(object, int(physPAIR_TABLE::kTag), int(physPAIR_TABLE::kTag));
        m_table->Bind(object);
    }
    // A body's proxy made again, from the old one's fields.
    void refreshBroadphaseProxy(btCollisionObject* object) override
    {
        // The base call destroys the old proxy, so the table lets go of it first and binds the new
        // one after. The object's entry in the table stays, with no Leave or Join.
        m_table->Unbind(object);
        btDiscreteDynamicsWorld::refreshBroadphaseProxy(object);
        m_table->Bind(object);
    }
    // A rigid body leaves through the second, which the first calls for one.
    void removeCollisionObject(btCollisionObject* object) override
    {
        // The table keeps its entry until Bullet has removed the proxy and its pairs. For a rigid
        // body the base call goes through removeRigidBody below, so Leave runs twice and has to
        // accept an object that has already left.
        btDiscreteDynamicsWorld::removeCollisionObject(object);
        m_table->Leave(object);
    }
    void removeRigidBody(btRigidBody* body) override
    {
        btDiscreteDynamicsWorld::removeRigidBody(body);
        m_table->Leave(body);
    }
    void addConstraint(btTypedConstraint* constraint, bool disableCollisionsBetweenLinkedBodies = false) override
    {
        btDiscreteDynamicsWorld::addConstraint(constraint, disableCollisionsBetweenLinkedBodies);
        m_joints->Added(constraint);
        JointsChanged(constraint);
    }
    void removeConstraint(btTypedConstraint* constraint) override
    {
        // Bullet lets go of one entry, if it has one.
        const int before = getNumConstraints();
        btDiscreteDynamicsWorld::removeConstraint(constraint);
        // An unchanged count means the constraint was not in this world, and the joint index must
        // not count a removal that never happened. The constraint itself must still be alive here,
        // as its bodies are read next.
        if (getNumConstraints() < before) {
            m_joints->Removed(constraint);
            JointsChanged(constraint);
        }
    }

private:
    // Either body may be Bullet's shared fixed body, which never joined the table, so the table
    // must cope with being told of it.
    void JointsChanged(const btTypedConstraint* constraint)
    {
        m_table->JointsChanged(&constraint->getRigidBodyA());
        m_table->JointsChanged(&constraint->getRigidBodyB());
    }

    // Neither pointer is owned; both objects must outlive this world, which the member order of
    // KIT ensures.
    physJOINT_INDEX* m_joints;
    physPAIR_TABLE* m_table;
};

}   // namespace

// Members are built in the order written and destroyed in reverse, so the world goes before the
// solver, broad phase and dispatcher it points to. Keep that order when adding a member.
struct physKIT_WORLD::KIT {
    KIT_REPORTER reporter;
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    // Before the world, which tells them of its constraints and bodies to
    // the end; the table before the pair cache that asks it, the cache
    // before the broad phase that keeps its pairs there.
    physJOINT_INDEX joints;
    physPAIR_TABLE pairTable;
    physPAIR_CACHE pairCache{&pairTable};
    btDbvtBroadphase broadPhase{&pairCache};
    // The solver is given the address of this pointer, not its value, so a listener set later is
    // seen without making a new solver.
    physWORLD_LISTENER* listener = nullptr;
    std::unique_ptr<btConstraintSolver> solver{physCreateListeningSolver(&listener)};
    KIT_DYNAMICS_WORLD world{&dispatcher, &broadPhase, solver.get(), &configuration, &joints, &pairTable};
    physPAIR_FILTER pairFilter{&world, &joints, &pairTable};
};

physKIT_WORLD::physKIT_WORLD(const m3dV& broadPhaseMin, const m3dV& broadPhaseMax)
    : m_kit(std::make_unique<KIT>()), m_broadMin(broadPhaseMin), m_broadMax(broadPhaseMax)
{
    m_kit->world.setGravity(btVector3(0.0f, -9.8f, 0.0f));
    // Bullet has no other outlet for its warnings and drops them when no drawer is set.
    m_kit->world.setDebugDrawer(&m_kit->reporter);
    // Bullet's default is 10 passes; fewer cost less time per step but leave joints and stacks
    // softer.
    m_kit->world.getSolverInfo().m_numIterations = 4;
    // Works on the kit's world, so it can only be made once the kit exists.
    m_constraints = std::make_unique<physCONSTRAINT_SET>(&m_kit->world);
}

physKIT_WORLD::~physKIT_WORLD()
{
    // Bodies may outlive the world: they leave it first, so that they know
    // they are in none.
    btDiscreteDynamicsWorld& world = m_kit->world;
    // A rigid object's step actions leave with its body, so that none
    // keeps this world.
    for (int i = world.getNumCollisionObjects() - 1; i >= 0; --i) {
        // Going from the end, the object removed is always the last in the array, so the removal
        // moves no other object and none is skipped.
        btCollisionObject* object = world.getCollisionObjectArray()[i];
        if (physRIGID_OBJECT* rigid = physRigidObjectOf(object))
            rigid->StepActionsLeaveWorld();
        // The call is virtual and reaches the derived world, so the pair table forgets the object
        // as well.
        world.removeCollisionObject(object);
    }
}

// Only the pointer is kept: the caller owns the listener and must keep it alive while it is set
// here.
void physKIT_WORLD::SetWorldListener(physWORLD_LISTENER* listener) { m_kit->listener = listener; }

btDiscreteDynamicsWorld* physKIT_WORLD::GetBulletWorld() const { return &m_kit->world; }

physPAIR_FILTER& physKIT_WORLD::GetPairFilter() const { return m_kit->pairFilter; }

float physKIT_WORLD::GetGravityY() const { return float(m_kit->world.getGravity().y()); }

int physKIT_WORLD::GetSolverIterations() const { return m_kit->world.getSolverInfo().m_numIterations; }

void physKIT_WORLD::AdvanceTime()
{
    // The current time never passes the marker: with marker 2.0, a computed time of 1.95 gives
    // 1.95 and one of 2.05 gives 2.0. The surplus stays in m_computed and counts towards the next
    // marker.
    m_current = std::min(m_marker, m_computed);
    // Rounding can leave the computed sum a hair short, say 1e-10 below the marker. Without the
    // snap, IsAtMarker would stay false and ask for another substep.
    if (m_current < m_marker && m_marker - m_current <= kTimeEpsilon)
        m_current = m_marker;
}

// An exact comparison is enough, because AdvanceTime has already evened out rounding differences.
bool physKIT_WORLD::IsAtMarker() const { return m_current >= m_marker; }

void physKIT_WORLD::StepDeltaTime(float length)
{
    // maxSubSteps 0: one step of exactly this length.
    m_constraints->BeforeStep();
    // With a length of zero Bullet simulates nothing, though the steps around this call still run.
    m_kit->world.stepSimulation(btScalar(length), 0, btScalar(length));
    // Constraints break while the solver runs, so they can be collected only after the step.
    m_constraints->RemoveBroken();
    // Checked after the move, against the bounds given to the constructor, so that it sees the new
    // positions.
    physCheckWorldBorder(&m_kit->world, m_broadMin, m_broadMax);
    m_computed += double(length);
    AdvanceTime();
}

void physKIT_WORLD::GatherAsset(physASSET& out) const
{
    // Anything the caller's asset held before is discarded.
    out = physASSET();
    physASSET_SYSTEM& system = out.systems.emplace_back();
    system.name = "world";
    const btDiscreteDynamicsWorld& world = m_kit->world;
    std::unordered_map<const btRigidBody*, int32_t> index;
    for (int i = 0; i < world.getNumCollisionObjects(); ++i) {
        // Gives null for collision objects that are not rigid bodies. They are skipped and use up
        // no index: rigid, other, rigid become bodies 0 and 1.
        const btRigidBody* body = btRigidBody::upcast(world.getCollisionObjectArray()[i]);
        if (!body)
            continue;
        // The size before the push is the place the body is about to take, so the map, the list
        // and the body's name agree.
        index.emplace(body, int32_t(system.bodies.size()));
        system.bodies.push_back(AssetBodyOf(*body, int32_t(system.bodies.size())));
    }
    for (int i = 0; i < world.getNumConstraints(); ++i) {
        // Made afresh for each constraint, since a rejected one may already be partly filled in.
        physASSET_CONSTRAINT constraint;
        if (AssetConstraintOf(*world.getConstraint(i), index, constraint))
            system.constraints.push_back(constraint);
    }
}
