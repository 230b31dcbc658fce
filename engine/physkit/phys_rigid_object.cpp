/*
 * Couples one Bullet body to the engine's link record, proxy and per-step actions. The constructor
 * stores the link record in the body's user pointer, and code that starts from a Bullet object,
 * such as physRigidObjectOf and the parent test for constraints, reads it back from there. Step
 * actions stay sorted by address, so adding and removing share one binary search. The destructor
 * undoes these ties before it frees the body.
 */
#include "engine/physkit/phys_rigid_object.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>

#include "engine/m3d/m3d_obox.h"
#include "engine/obj/m3d_object.h"
#include "engine/phys/phys_pair_watch.h"
#include "engine/physkit/phys_actions.h"
#include "engine/physkit/phys_constraints.h"
#include "engine/physkit/phys_kit_convert.h"
#include "engine/physkit/phys_world.h"

physRIGID_OBJECT::physRIGID_OBJECT(btRigidBody* body, std::shared_ptr<btCollisionShape> shape, physKIT_WORLD* world,
                                   objINSTANCE* instance)
    : physBODY(instance), m_body(body), m_shape(std::move(shape)), m_world(world)
{
    SetProxy(new physBODY_PROXY(this, body, world));
    physBODY_LINK& link = GetLink();
    link.SetOwner(instance);
    link.kind = 0;
    link.back = this;
    m_body->setUserPointer(&link);
}

physRIGID_OBJECT::~physRIGID_OBJECT()
{
    // With this bit set the kit body is neither taken out of the world nor deleted here; the
    // members still run their own destructors afterwards.
    if ((GetLink().state & physLINK_KIT_OWNED) != 0)
        return;
    // Each action leaves its world as it goes.
    m_stepActions.clear();
    // Constraint references only exist while the world's set holds them.
    if (m_body->getNumConstraintRefs() > 0)
        m_world->GetConstraints().RemoveBody(m_body);
    if (GetProxy()->IsInWorld())
        m_world->GetBulletWorld()->removeRigidBody(m_body);
    // The proxy goes before the kit body it points at.
    SetProxy(nullptr);
    // m_shape is released only after this destructor's body ends, so the shape still exists while
    // the Bullet body is deleted.
    delete m_body;
}

namespace {

bool ByAddress(const std::unique_ptr<physSTEP_ACTION>& a, const physSTEP_ACTION* b) { return a.get() < b; }

}   // namespace

physSTEP_ACTION* physRIGID_OBJECT::AddStepCallback(std::unique_ptr<physSTEP_CALLBACK> callback)
{
    if (!callback)
        return nullptr;
    auto action = std::make_unique<physSTEP_ACTION>(m_body, std::move(callback));
    // The address is read before the move empties action; it is both the sort key and the caller's
    // handle.
    physSTEP_ACTION* handle = action.get();
    m_stepActions.insert(std::lower_bound(m_stepActions.begin(), m_stepActions.end(), handle, ByAddress),
                         std::move(action));
    return handle;
}

void physRIGID_OBJECT::RemoveStepCallback(physSTEP_ACTION* handle)
{
    auto at = std::lower_bound(m_stepActions.begin(), m_stepActions.end(), handle, ByAddress);
    // lower_bound gives the first action not below the handle, which may be a different one, so
    // equality decides.
    if (handle && at != m_stepActions.end() && at->get() == handle)
        m_stepActions.erase(at);
}

void physRIGID_OBJECT::StepActionsJoinWorld(btDiscreteDynamicsWorld* world)
{
    for (const auto& action : m_stepActions)
        if (!action->GetWorld())
            action->AddToWorld(world);
}

void physRIGID_OBJECT::StepActionsLeaveWorld()
{
    for (const auto& action : m_stepActions)
        action->AddToWorld(nullptr);
}

physRIGID_OBJECT* physRigidObjectOf(const btCollisionObject* object)
{
    const auto* link = object ? static_cast<const physBODY_LINK*>(object->getUserPointer()) : nullptr;
    if (!link || link->kind != 0 || !link->back)
        return nullptr;
    auto* rigid = dynamic_cast<physRIGID_OBJECT*>(static_cast<physBODY*>(link->back));
    return rigid && rigid->GetKitBody() == object ? rigid : nullptr;
}

void physRIGID_OBJECT::SetCollisionLayer(int32_t layer)
{
    // Just the low eight bits are kept: 260 becomes 4. The filter word starts at 0, so layer 0 on
    // a new object triggers no update.
    m_layer = uint8_t(layer);
    if (m_filterInfo == m_layer)
        return;
    m_filterInfo = m_layer;
    // The pair filter keeps the filter word of each body.
    physPairRulesChanged();
    GetProxy()->UpdateCollisionFilter();
}

bool physRIGID_OBJECT::GetLocalBox(m3dOBOX* out) const
{
    if (!out)
        return false;
    const btCollisionShape* shape = m_body->getCollisionShape();
    if (!shape) {
        out->Set(m3dV{0, 0, 0}, m3dV{1, 0, 0}, m3dV{0, 1, 0}, m3dV{0, 0, 1}, m3dV{0, 0, 0});
        return false;
    }
    btVector3 lo, hi;
    shape->getAabb(btTransform::getIdentity(), lo, hi);
    // The Bullet body's frame lies at the centre of mass of the body's.
    const m3dV& centre = GetProxy()->GetCentreOfMass();
    // Adding the centre returns from the Bullet frame to the body's own: with the centre at y = 2,
    // a kit minimum of -3 becomes -1.
    out->Set(physFromKit(lo) + centre, m3dV{1, 0, 0}, m3dV{0, 1, 0}, m3dV{0, 0, 1}, physFromKit(hi - lo));
    return true;
}

int32_t physRIGID_OBJECT::SetConstraintsActive(bool active)
{
    int32_t changed = 0;
    const m3dOBJECT* node = GetLink().GetNode(0);
    for (int i = 0; i < m_body->getNumConstraintRefs(); ++i) {
        btTypedConstraint* constraint = m_body->getConstraintRef(i);
        // Constraints already in the wanted state are neither woken nor counted. The parent test
        // below applies only when switching off.
        if (constraint->isEnabled() == active)
            continue;
        btRigidBody& a = constraint->getRigidBodyA();
        btRigidBody& b = constraint->getRigidBodyB();
        if (!active) {
            const btRigidBody& other = &a == m_body ? b : a;
            const auto* otherLink = static_cast<const physBODY_LINK*>(other.getUserPointer());
            // A constraint to the body that carries this body's parent node stays.
            if (node && node->parent && otherLink && otherLink->GetNode(0) == node->parent)
                continue;
        }
        constraint->setEnabled(active);
        a.activate(true);
        b.activate(true);
        ++changed;
    }
    return changed;
}

void physRIGID_OBJECT::LimitVelocities(float maxLinear, float maxAngular, float minUp)
{
    btVector3 v = m_body->getLinearVelocity();
    float s = float(v.length());
    if (maxLinear >= 0.0f && s > maxLinear) {
        v *= btScalar(maxLinear / s);
        s = maxLinear;
    }
    // The floor is capped by the speed left after scaling, so a resting body gets no lift: minUp 2
    // at speed 0.5 gives 0.5. A negative minUp instead bounds how fast the body may fall.
    const float m = std::fmin(minUp, s);
    // No support contact is kept yet: the least speed is upward.
    if (v.y() < m)
        v.setY(m);
    m_body->activate(true);
    m_body->setLinearVelocity(v);
    btVector3 w = m_body->getAngularVelocity();
    const float turn = float(w.length());
    // Scaling the whole vector keeps the spin axis: a rate of 20 under a limit of 5 is multiplied
    // by 0.25.
    if (maxAngular >= 0.0f && turn > maxAngular) {
        m_body->activate(true);
        m_body->setAngularVelocity(w * btScalar(maxAngular / turn));
    }
}

void physRIGID_OBJECT::ClampVelocities() { GetProxy()->ClampVelocities(); }
