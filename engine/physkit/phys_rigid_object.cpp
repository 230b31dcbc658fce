#include "engine/physkit/phys_rigid_object.h"

#include <btBulletDynamicsCommon.h>

#include <cmath>

#include "engine/m3d/m3d_obox.h"
#include "engine/obj/m3d_object.h"
#include "engine/physkit/phys_breakable.h"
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
    if ((GetLink().state & physLINK_KIT_OWNED) != 0)
        return;
    // Constraint references only exist while the world's set holds them.
    if (m_body->getNumConstraintRefs() > 0)
        m_world->GetConstraints().RemoveBody(m_body);
    if (GetProxy()->IsInWorld())
        m_world->GetBulletWorld()->removeRigidBody(m_body);
    // The proxy goes before the kit body it points at.
    SetProxy(nullptr);
    delete m_body;
}

void physRIGID_OBJECT::SetCollisionLayer(int32_t layer)
{
    m_layer = uint8_t(layer);
    if (m_filterInfo == m_layer)
        return;
    m_filterInfo = m_layer;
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
    out->Set(physFromKit(lo), m3dV{1, 0, 0}, m3dV{0, 1, 0}, m3dV{0, 0, 1}, physFromKit(hi - lo));
    return true;
}

int32_t physRIGID_OBJECT::SetConstraintsActive(bool active)
{
    int32_t changed = 0;
    const m3dOBJECT* node = GetLink().GetNode(0);
    for (int i = 0; i < m_body->getNumConstraintRefs(); ++i) {
        btTypedConstraint* constraint = m_body->getConstraintRef(i);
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
    const float m = std::fmin(minUp, s);
    // No support contact is kept yet: the least speed is upward.
    if (v.y() < m)
        v.setY(m);
    m_body->activate(true);
    m_body->setLinearVelocity(v);
    btVector3 w = m_body->getAngularVelocity();
    const float turn = float(w.length());
    if (maxAngular >= 0.0f && turn > maxAngular) {
        m_body->activate(true);
        m_body->setAngularVelocity(w * btScalar(maxAngular / turn));
    }
}

void physRIGID_OBJECT::ClampVelocities() { GetProxy()->ClampVelocities(); }

void physRIGID_OBJECT::SetImpulseLimitOff(bool off)
{
    if (m_breakable)
        m_breakable->SetImpulseLimitOff(off);
}
