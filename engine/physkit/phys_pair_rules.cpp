#include "engine/physkit/phys_pair_rules.h"

#include <btBulletDynamicsCommon.h>

#include "engine/obj/obj_instance.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_set.h"
#include "engine/phys/phys_ragdoll_base.h"
#include "engine/physkit/phys_rigid_object.h"
#include "engine/physkit/phys_system.h"

namespace {

constexpr int32_t kLayerCount = 32;
// The weight class an actor with option 0x08 counts as hitting.
constexpr int32_t kHeavyWeightClass = 3;

// The actor options of a link, by their effect on the actor rule.
enum : uint8_t {
    kActorOptionNoObjects = 0x01,   // the actor keeps off objects it did not hit
    kActorOptionAllow = 0x02,       // the object lets actors touch it
    kActorOptionSoft = 0x04,        // an object a soft-contact actor touches
    kActorOptionHeavy = 0x08        // the actor counts heavy objects as hit
};

// One side of a pair: the link and its object's body set, looked up once,
// and its object's ragdoll, looked up the first time a rule asks (most
// pairs are decided without it).
struct SIDE {
    explicit SIDE(const physBODY_LINK* l) : link(l), set(l->GetOwner() ? physGetBodySet(l->GetOwner()) : nullptr) {}
    const physRAGDOLL_BASE* Ragdoll() const
    {
        if (!ragLooked) {
            rag = link->GetOwner() ? physGetRagdoll(link->GetOwner()) : nullptr;
            ragLooked = true;
        }
        return rag;
    }
    const physBODY_LINK* link;
    const physBODY_SET* set;
    mutable const physRAGDOLL_BASE* rag = nullptr;
    mutable bool ragLooked = false;
};

bool SetHas(const physBODY_SET* set, uint32_t flags) { return set && (set->GetRuntimeFlags() & flags) != 0; }

bool Excluded(const SIDE& x)
{
    return physTestBits(x.link->flags, physLINK_EXCLUDED) || SetHas(x.set, physSET_NO_COLLISIONS);
}

// An object whose ragdoll does not touch objects keeps all its bodies off
// objects and unowned bodies.
bool RagdollKeepsOff(const SIDE& x)
{
    const physRAGDOLL_BASE* rag = x.Ragdoll();
    return rag && !(rag->GetFlags() & physRAGDOLL_TOUCHES_OBJECTS);
}

bool ClosedToUnowned(const SIDE& x)
{
    return x.link->GetOwner() && (physTestBits(x.link->flags, physLINK_CLOSED_TO_UNOWNED) ||
                                  SetHas(x.set, physSET_CLOSED_TO_UNOWNED) || RagdollKeepsOff(x));
}

bool ClosedToObjects(const SIDE& x)
{
    return physTestBits(x.link->flags, physLINK_HELD) || !physTestBits(x.link->flags, physLINK_OBJECT_COLLISIONS) ||
           SetHas(x.set, physSET_NO_OBJECT_COLLISIONS) || RagdollKeepsOff(x);
}

// Two instances of one owner: bound to one entity, or the same instance.
bool SameOwner(const objINSTANCE* a, const objINSTANCE* b)
{
    return a == b || (a->GetEntity() && a->GetEntity() == b->GetEntity());
}

bool SetRulesDeny(const SIDE& a, const SIDE& b, const physPAIR_FACTS& facts)
{
    const physBODY_SET* s = a.set;
    const physBODY_SET* t = b.set;
    if (!s || !t)
        return false;
    const physRB_PARAMS& ps = s->GetParams();
    const physRB_PARAMS& pt = t->GetParams();
    if (s == t && ps.Has(physRB_NO_COLL_IF_BOTH_CONSTRAINED) && facts.bothConstrained)
        return true;
    if ((SetHas(s, physSET_NO_ACTOR_COLLISIONS) && pt.Has(physRB_SHIELD)) ||
        (SetHas(t, physSET_NO_ACTOR_COLLISIONS) && ps.Has(physRB_SHIELD)))
        return true;
    if ((ps.Has(physRB_NO_SELF_COLLISIONS) || pt.Has(physRB_NO_SELF_COLLISIONS)) &&
        !SetHas(s, physSET_SELF_COLLISIONS) && !SetHas(t, physSET_SELF_COLLISIONS) &&
        SameOwner(a.link->GetOwner(), b.link->GetOwner()))
        return true;
    return ps.collisionClass.IsValid() && ps.collisionClass == pt.collisionClass;
}

// A's set's name list against B.
bool NameListDenies(const SIDE& a, const SIDE& b)
{
    const physBODY_SET* set = a.set;
    if (!set)
        return false;
    const bool whitelist = SetHas(set, physSET_WHITELIST);
    if (!b.link->GetOwner())
        return whitelist;
    if (!whitelist && set->CountListedNames() == 0)
        return false;
    const bool listed = set->IsNameListed(b.link->GetOwner()->GetName());
    return whitelist ? !listed : listed;
}

bool ActorRuleAllows(const SIDE& a, const SIDE& b)
{
    const bool actorA = physTestBits(a.link->state, physLINK_ACTOR_BODY);
    const bool actorB = physTestBits(b.link->state, physLINK_ACTOR_BODY);
    if (!actorA && !actorB)
        return true;
    if (actorA && actorB)
        return false;
    const physBODY_LINK* act = actorA ? a.link : b.link;
    const physBODY_LINK* obj = actorA ? b.link : a.link;
    if (!act->GetOwner() || !obj->GetOwner())
        return !act->GetOwner();
    const physBODY_SET* set = actorA ? b.set : a.set;
    // Without a set only an open ragdoll window lets an actor touch the
    // object.
    if (!set) {
        const physRAGDOLL_BASE* rag = actorA ? b.Ragdoll() : a.Ragdoll();
        return rag && rag->IsCollisionWindowOpen();
    }
    const physRB_PARAMS& params = set->GetParams();
    if (SetHas(set, physSET_NO_ACTOR_COLLISIONS) || params.Has(physRB_NO_ANY_CAPSULE_COLLISION))
        return false;
    const bool hit = physTestBits(obj->flags, physLINK_HIT_BY_ACTOR) || set->IsAffected() ||
                     (physTestBits(act->actorOptions, kActorOptionHeavy) && obj->weightClass == kHeavyWeightClass);
    const bool noObjects = physTestBits(act->actorOptions, kActorOptionNoObjects);
    if (act->contactMode == 1 && physTestBits(obj->actorOptions, kActorOptionSoft) && !hit && !noObjects &&
        !params.Has(physRB_NO_SELF_COLLISIONS))
        return true;
    const bool window = set->IsActorWindowOpen();
    if (act->contactMode == 1 || act->contactMode == 2)
        return window;
    if (window)
        return false;
    if (hit)
        return true;
    if (noObjects)
        return false;
    return physTestBits(obj->actorOptions, kActorOptionAllow);
}

bool ThrownPasses(const SIDE& thrown, const SIDE& other)
{
    if (!physTestBits(thrown.link->flags, physLINK_THROWN))
        return false;
    return !other.set || !other.set->GetParams().Has(physRB_ALWAYS_COLLIDE_VS_THROWN);
}

const physBODY_LINK* LinkOf(const btCollisionObject* object)
{
    const btRigidBody* body = object ? btRigidBody::upcast(object) : nullptr;
    return body ? static_cast<const physBODY_LINK*>(body->getUserPointer()) : nullptr;
}

uint32_t WordOf(const physBODY_LINK* link)
{
    if (!link || link->kind != 0 || !link->back)
        return 0;
    return static_cast<const physRIGID_OBJECT*>(link->back)->GetFilterInfo();
}

uint32_t LayerBit(int32_t layer) { return uint32_t(1) << (layer & (kLayerCount - 1)); }

}   // namespace

bool physLinksMayCollide(const physBODY_LINK* a, const physBODY_LINK* b, const physPAIR_FACTS& facts)
{
    if (facts.joined)
        return false;
    if (!a || !b || (!a->GetOwner() && !b->GetOwner()))
        return true;
    const SIDE x(a);
    const SIDE y(b);
    if (Excluded(x) || Excluded(y))
        return false;
    if (!a->GetOwner() || !b->GetOwner()) {
        if (ClosedToUnowned(x) || ClosedToUnowned(y))
            return false;
    } else {
        if (ClosedToObjects(x) || ClosedToObjects(y))
            return false;
        if (SetRulesDeny(x, y, facts))
            return false;
    }
    if (NameListDenies(x, y) || NameListDenies(y, x))
        return false;
    if (!ActorRuleAllows(x, y))
        return false;
    if (ThrownPasses(x, y) || ThrownPasses(y, x))
        return false;
    // CanLinksCollide: the game's last word (1 by default).
    physSYSTEM* system = physGetSystem();
    return !system || system->CanLinksCollide(a, b);
}

physCOLLISION_LAYERS::physCOLLISION_LAYERS()
{
    for (uint32_t& row : m_rows)
        row = ~uint32_t(0);
}

void physCOLLISION_LAYERS::Enable(uint32_t layersA, uint32_t layersB)
{
    for (int32_t i = 0; i < kLayerCount; ++i) {
        if (layersA & LayerBit(i))
            m_rows[i] |= layersB;
        if (layersB & LayerBit(i))
            m_rows[i] |= layersA;
    }
}

void physCOLLISION_LAYERS::Disable(uint32_t layersA, uint32_t layersB)
{
    for (int32_t i = 0; i < kLayerCount; ++i) {
        if (layersA & LayerBit(i))
            m_rows[i] &= ~layersB;
        if (layersB & LayerBit(i))
            m_rows[i] &= ~layersA;
    }
}

bool physCOLLISION_LAYERS::AreEnabled(int32_t layerA, int32_t layerB) const
{
    return (m_rows[layerA & (kLayerCount - 1)] & LayerBit(layerB)) != 0;
}

bool physCOLLISION_LAYERS::Allows(uint32_t wordA, uint32_t wordB) const
{
    if (!AreEnabled(int32_t(wordA & 31), int32_t(wordB & 31)))
        return false;
    const uint32_t groupA = wordA >> 16;
    if (groupA == 0 || groupA != wordB >> 16)
        return true;
    const uint32_t idA = (wordA >> 5) & 31;
    const uint32_t idB = (wordB >> 5) & 31;
    return idA != ((wordB >> 10) & 31) && idB != ((wordA >> 10) & 31);
}

uint32_t physFilterWord(int32_t layer, int32_t systemGroup, int32_t subSystemId, int32_t subSystemDontCollide)
{
    return (uint32_t(layer) & 31) | ((uint32_t(subSystemId) & 31) << 5) |
           ((uint32_t(subSystemDontCollide) & 31) << 10) | ((uint32_t(systemGroup) & 0xFFFF) << 16);
}

struct physPAIR_FILTER::CALLBACK final : public btOverlapFilterCallback {
    explicit CALLBACK(const physPAIR_FILTER& filter) : owner(filter) {}
    bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override
    {
        if (!(a->m_collisionFilterGroup & b->m_collisionFilterMask) ||
            !(b->m_collisionFilterGroup & a->m_collisionFilterMask))
            return false;
        return owner.MayCollide(static_cast<const btCollisionObject*>(a->m_clientObject),
                                static_cast<const btCollisionObject*>(b->m_clientObject));
    }
    const physPAIR_FILTER& owner;
};

physPAIR_FILTER::physPAIR_FILTER(btDiscreteDynamicsWorld* world)
    : m_world(world), m_callback(std::make_unique<CALLBACK>(*this))
{
    m_world->getPairCache()->setOverlapFilterCallback(m_callback.get());
}

physPAIR_FILTER::~physPAIR_FILTER()
{
    if (m_world->getPairCache()->getOverlapFilterCallback() == m_callback.get())
        m_world->getPairCache()->setOverlapFilterCallback(nullptr);
}

bool physPAIR_FILTER::MayCollide(const btCollisionObject* a, const btCollisionObject* b) const
{
    const btRigidBody* bodyA = a ? btRigidBody::upcast(a) : nullptr;
    const btRigidBody* bodyB = b ? btRigidBody::upcast(b) : nullptr;
    physPAIR_FACTS facts;
    if (bodyA && bodyB) {
        bool constrainedA = false;
        bool constrainedB = false;
        for (int i = 0; i < m_world->getNumConstraints() && !facts.joined; ++i) {
            const btTypedConstraint* c = m_world->getConstraint(i);
            if (c->getConstraintType() == CONTACT_CONSTRAINT_TYPE)
                continue;
            const btRigidBody* first = &c->getRigidBodyA();
            const btRigidBody* second = &c->getRigidBodyB();
            facts.joined = (first == bodyA && second == bodyB) || (first == bodyB && second == bodyA);
            constrainedA = constrainedA || first == bodyA || second == bodyA;
            constrainedB = constrainedB || first == bodyB || second == bodyB;
        }
        facts.bothConstrained = constrainedA && constrainedB;
    }
    const physBODY_LINK* linkA = LinkOf(a);
    const physBODY_LINK* linkB = LinkOf(b);
    return physLinksMayCollide(linkA, linkB, facts) && m_layers.Allows(WordOf(linkA), WordOf(linkB));
}
